/*
 * Looks each path up in a fixed set and hands the call to the inner file system if it is listed,
 * to memory if not. Calls that would change or lock a listed path get EROFS before either is
 * asked.
 */
#include "files/read_through_file_system.h"

#include <cerrno>

namespace qtally {

int ReadThroughFileSystem::open(const std::string& path, OpenMode mode,
                                std::unique_ptr<File>* file) {
  // The match is by exact spelling: with "a.dat" listed, "./a.dat" is looked for in memory.
  if (!readThrough(path)) return memory_.open(path, mode, file);
  // The files read through are never written here.
  if (mode != OpenMode::kRead) return EROFS;
  return inner_.open(path, mode, file);
}

int ReadThroughFileSystem::createSibling(const std::string& target, std::string* path,
                                         std::unique_ptr<File>* file) {
  if (readThrough(target)) return EROFS;
  return memory_.createSibling(target, path, file);
}

int ReadThroughFileSystem::findSiblings(const std::string& target, std::vector<Sibling>* found) {
  if (readThrough(target)) {
    // createSibling refuses listed targets, so none were made here; leftovers beside the real file
    // go unreported.
    found->clear();
    return 0;
  }
  return memory_.findSiblings(target, found);
}

int ReadThroughFileSystem::syncDirectoryOf(const std::string& path) {
  if (readThrough(path)) return EROFS;
  return memory_.syncDirectoryOf(path);
}

int ReadThroughFileSystem::remove(const std::string& path) {
  if (readThrough(path)) return EROFS;
  return memory_.remove(path);
}

FileKind ReadThroughFileSystem::kind(const std::string& path) {
  return readThrough(path) ? inner_.kind(path) : memory_.kind(path);
}

int ReadThroughFileSystem::probeWrite(const std::string& path, ProbeStep* step) {
  // Tells whether the inner file system would take the write; open for writing still gives EROFS.
  return readThrough(path) ? inner_.probeWrite(path, step) : memory_.probeWrite(path, step);
}

int ReadThroughFileSystem::rename(const std::string& from, const std::string& to) {
  // Both ends count: a memory file renamed to a listed path would be hidden, since open goes to
  // the inner one.
  if (readThrough(from) || readThrough(to)) return EROFS;
  return memory_.rename(from, to);
}

int ReadThroughFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) {
  if (readThrough(path)) return EROFS;
  return memory_.tryLock(path, lock);
}

int ReadThroughFileSystem::identify(const std::string& path, FileIdentity* identity) {
  return readThrough(path) ? inner_.identify(path, identity) : memory_.identify(path, identity);
}

int ReadThroughFileSystem::resolveLinks(const std::string& path, std::string* resolved) {
  // A result spelled unlike the listed paths leads later calls to memory.
  return readThrough(path) ? inner_.resolveLinks(path, resolved)
                           : memory_.resolveLinks(path, resolved);
}

}  // namespace qtally
