#include "run/path_collision.h"

#include <cerrno>
#include <string>
#include <utility>

#include "files/file_system.h"
#include "records/work_files.h"

namespace qtally {
namespace {

// A file's identity, or nothing when the path names no file (nothing there,
// a file where a directory should be, a chain of links that loops: the
// operation on the file itself later says what is wrong) or the file system
// keeps no identities; any other error is kept in `failure`.
std::optional<FileIdentity> identityOf(FileSystem& fs, const std::string& path,
                                       const std::string& description,
                                       std::optional<Failure>& failure) {
  FileIdentity identity;
  const int error = fs.identify(path, &identity);
  if (error == 0) return identity;
  const bool noFile = error == ENOENT || error == ENOTDIR || error == ELOOP;
  if (!noFile && error != ENOTSUP && !failure) {
    failure = Failure{"cannot check " + description, errorText(error)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Failure> findPathCollision(FileSystem& fs, const RunConfig& config) {
  std::optional<Failure> failure;
  const std::optional<FileIdentity> configFile =
      identityOf(fs, kConfigFileName, quoted(kConfigFileName), failure);
  if (failure) return failure;
  const std::optional<FileIdentity> log =
      identityOf(fs, config.callersLogPath, describeCallersLog(config), failure);
  if (failure) return failure;
  // The reset at the start of a run empties and deletes every work file: a
  // log that is one of them would be lost.
  for (const char* workFile : kWorkFiles) {
    if (!log) break;
    const std::optional<FileIdentity> identity =
        identityOf(fs, workFile, describeWorkFile(fs, workFile), failure);
    if (failure) return failure;
    if (identity && sameFile(*identity, *log)) {
      return Failure{"cannot read " + describeCallersLog(config),
                     "it is the work file " + quoted(workFile) + ", which a run deletes"};
    }
  }
  const std::pair<const std::string&, std::string> bulletins[] = {
      {config.ansiBulletinPath, describeAnsiBulletin(config)},
      {config.monoBulletinPath, describeMonoBulletin(config)},
  };
  for (const auto& [path, description] : bulletins) {
    const std::optional<FileIdentity> identity = identityOf(fs, path, description, failure);
    if (failure) return failure;
    if (!identity) continue;
    if (log && sameFile(*identity, *log)) {
      return Failure{"cannot write " + description, "it is the callers log"};
    }
    if (configFile && sameFile(*identity, *configFile)) {
      return Failure{"cannot write " + description, std::string("it is ") + kConfigFileName};
    }
  }
  return std::nullopt;
}

}  // namespace qtally
