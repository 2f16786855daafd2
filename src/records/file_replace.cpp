#include "records/file_replace.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"

namespace qtally {
namespace {

// Whether a sync that failed with `error` failed because the file system or
// device cannot sync at all, which no retry or other run would mend.
bool cannotSync(int error) { return error == EINVAL || error == ENOTSUP || error == EROFS; }

// Writes `bytes` over the file `target` in place, the name `path` is
// given under in the messages. A device or pipe (`device`) that cannot be
// synced is not.
void writeInPlace(FileTable& files, const std::string& path, const std::string& target,
                  std::string_view bytes, Durability durability, bool device) {
  std::unique_ptr<File> file;
  if (int error = files.fileSystem().open(target, OpenMode::kWrite, &file)) {
    // The open of a pipe does not wait for a reader.
    if (error == ENXIO) {
      fail("cannot create " + files.describe(path),
           "it is a pipe that no program is reading, or a device that is not there");
    }
    failWithError("cannot create " + files.describe(path), error);
  }
  IoResult r = file->write(bytes.data(), bytes.size());
  if (r.error || r.bytes != bytes.size()) {
    file->close();
    failWithError("cannot write " + files.describe(path), r.error ? r.error : ENOSPC);
  }
  if (durability == Durability::kSynced) {
    if (int error = file->sync(); error != 0 && !(device && cannotSync(error))) {
      file->close();
      failWithError("cannot write " + files.describe(path), error);
    }
  }
  if (int error = file->close()) failWithError("cannot write " + files.describe(path), error);
}

// Where the bytes of a replacement go: the file that `path` finally names,
// and whether it is written in place or through a new file beside it.
struct Replacement {
  std::string target;
  bool inPlace = false;
  bool device = false;  // a device or pipe, written in place
};

// The steps of a replacement that touch no file: what `path` names and how
// it is to be replaced. Fails as replaceFile fails at them.
Replacement planReplacement(FileTable& files, const std::string& path) {
  FileSystem& fs = files.fileSystem();
  const std::string what = "cannot create " + files.describe(path);
  if (files.isOpen(path)) fail(what, "it is already open in this run");
  Replacement plan;
  if (int error = fs.resolveLinks(path, &plan.target)) failWithError(what, error);
  if (plan.target != path && files.isOpen(plan.target)) {
    fail(what, "it is already open in this run");
  }
  switch (fs.kind(plan.target)) {
    case FileKind::kDirectory:
      failWithError(what, EISDIR);
    case FileKind::kOther:
      plan.inPlace = true;
      plan.device = true;
      break;
    case FileKind::kMissing:
      break;
    case FileKind::kRegular: {
      // A file gone since (ENOENT) is created anew; one whose identity the
      // file system does not keep (ENOTSUP) is taken to have one name.
      FileIdentity identity;
      const int error = fs.identify(plan.target, &identity);
      if (error != 0 && error != ENOENT && error != ENOTSUP) failWithError(what, error);
      plan.inPlace = error == 0 && identity.links > 1;
      break;
    }
  }
  return plan;
}

}  // namespace

void replaceFile(FileTable& files, const std::string& path, std::string_view bytes,
                 Durability durability) {
  FileSystem& fs = files.fileSystem();
  const std::string what = "cannot create " + files.describe(path);
  const Replacement plan = planReplacement(files, path);
  const std::string& target = plan.target;
  if (plan.inPlace) {
    writeInPlace(files, path, target, bytes, durability, plan.device);
    return;
  }
  std::string temporary;
  std::unique_ptr<File> file;
  if (int error = fs.createSibling(target, &temporary, &file)) {
    // A new file owned by this run would lock the file's owner out of it.
    if (error == kOwnerNotKept) {
      writeInPlace(files, path, target, bytes, durability, false);
      return;
    }
    failWithError(what, error);
  }
  auto abandon = [&](std::string failed, int error) {
    if (file) file->close();
    fs.remove(temporary);
    failWithError(std::move(failed), error);
  };
  IoResult r = file->write(bytes.data(), bytes.size());
  if (r.error || r.bytes != bytes.size()) {
    abandon("cannot write " + files.describe(path), r.error ? r.error : ENOSPC);
  }
  // Renamed before its bytes are on the disk, the new file could come back
  // from a power cut empty, in place of the earlier one.
  if (durability == Durability::kSynced) {
    if (int error = file->sync()) abandon("cannot write " + files.describe(path), error);
  }
  int error = file->close();
  file.reset();
  if (error) abandon("cannot write " + files.describe(path), error);
  if (int error = fs.rename(temporary, target)) {
    abandon("cannot replace " + files.describe(path), error);
  }
  if (durability == Durability::kSynced) {
    // The rename itself reaches the disk with the directory. A file system
    // that cannot sync a directory (a network share, a read-only view)
    // keeps it as it keeps it.
    if (int error = fs.syncDirectoryOf(target); error != 0 && !cannotSync(error)) {
      fail("cannot sync the directory of " + files.describe(path),
           errorText(error) + "; the new file is in place but may not survive a power cut");
    }
  }
}

std::optional<Failure> foreseeReplaceFailure(FileTable& files, const std::string& path) {
  std::optional<Replacement> plan;
  if (std::optional<Failure> failure = catchFailure([&] { plan = planReplacement(files, path); })) {
    return failure;
  }
  // In place the file itself is opened and written; else a new file is
  // made beside it and renamed over it.
  // An empty path names no file to make one beside.
  std::string probed = plan->target;
  if (!plan->inPlace && !probed.empty()) probed += kTemporarySuffix;
  ProbeStep step = ProbeStep::kOpen;
  const int error = files.fileSystem().probeWrite(probed, &step);
  if (error == 0 || error == ENOTSUP) return std::nullopt;
  // A file written in place stays where it is.
  if (step == ProbeStep::kRemove && plan->inPlace) return std::nullopt;
  // The messages of writeInPlace and of the replacement beside the file.
  const char* what = "cannot create ";
  if (step == ProbeStep::kWrite) what = "cannot write ";
  if (step == ProbeStep::kRemove) what = "cannot replace ";
  return Failure{what + files.describe(path), errorText(error)};
}

}  // namespace qtally
