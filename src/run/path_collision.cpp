#include "run/path_collision.h"

#include <cerrno>
#include <string>

#include "files/file_system.h"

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
  const std::optional<FileIdentity> log = identityOf(
      fs, config.callersLogPath,
      describeConfiguredPath("the callers log", config.callersLogPath, kCallersLogLine), failure);
  if (failure) return failure;
  struct Bulletin {
    const char* what;
    const std::string& path;
    int line;
  } bulletins[] = {
      {"the ANSI bulletin", config.ansiBulletinPath, kAnsiBulletinLine},
      {"the mono bulletin", config.monoBulletinPath, kMonoBulletinLine},
  };
  for (const Bulletin& bulletin : bulletins) {
    const std::string description =
        describeConfiguredPath(bulletin.what, bulletin.path, bulletin.line);
    const std::optional<FileIdentity> identity =
        identityOf(fs, bulletin.path, description, failure);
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
