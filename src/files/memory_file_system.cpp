/*
 * Keeps files as shared nodes looked up by path, and plays the part of both the running system and
 * the disk beneath it. An operation that can be made to fail passes through record first, then has
 * its path resolved by follow and checked by directoryExists, and only then changes files_.
 * Changes of file names made by operations also queue in unsynced_; syncDirectoryOf moves them to
 * onDisk_, and crashStates replays what is still queued. Open files and locks refer back to the
 * file system, so they must be destroyed before it.
 */
#include "files/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qtally {

// An open file shares its node with the file table, so it goes on working on the same bytes after
// the name is renamed or removed. It keeps the path as given to open, not the followed one, so log
// entries and failOn rules for its calls go by that path.
class MemoryFileSystem::MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<Node> node, bool readable,
             bool writable)
      : fs_(fs),
        path_(std::move(path)),
        node_(std::move(node)),
        readable_(readable),
        writable_(writable) {}

  IoResult read(char* data, std::size_t size) override {
    if (int error = fs_.record("read", path_)) return {0, error};
    if (!readable_) return {0, EBADF};
    const std::string& bytes = node_->data;
    // Covers a position that seek has put past the end as well; without it the subtraction below
    // would wrap around.
    if (position_ >= bytes.size()) return {0, 0};
    std::size_t n = std::min(size, bytes.size() - position_);
    std::memcpy(data, bytes.data() + position_, n);
    position_ += n;
    return {n, 0};
  }

  // Logged as a read: a rule or fault for reads holds for these as well.
  IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
    if (int error = fs_.record("read", path_)) return {0, error};
    if (!readable_) return {0, EBADF};
    const std::string& bytes = node_->data;
    if (offset >= bytes.size()) return {0, 0};
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(data, bytes.data() + offset, n);
    return {n, 0};
  }

  IoResult write(const char* data, std::size_t size) override {
    if (int error = fs_.record("write", path_)) return {0, error};
    if (!writable_) return {0, EBADF};
    std::size_t n = size;
    int error = 0;
    // Only growth counts against the capacity; bytes written over old ones are free. With a
    // capacity of 10, a single file of 8 bytes and position 6, a write of 6 would grow the file by
    // 4 to 12. The room is 2 and the overwrite 2, so 4 bytes are written, the file ends at 10 and
    // ENOSPC is returned along with the count of 4.
    if (fs_.capacity_) {
      std::size_t used = fs_.totalBytes();
      std::size_t growth =
          position_ + size > node_->data.size() ? position_ + size - node_->data.size() : 0;
      if (used + growth > *fs_.capacity_) {
        std::size_t room = *fs_.capacity_ > used ? *fs_.capacity_ - used : 0;
        std::size_t overwrite = node_->data.size() > position_ ? node_->data.size() - position_ : 0;
        n = std::min(size, overwrite + room);
        error = ENOSPC;
      }
    }
    std::string& bytes = node_->data;
    // A write after a seek past the end fills the gap with NUL bytes, as resize does.
    if (bytes.size() < position_ + n) bytes.resize(position_ + n);
    std::memcpy(bytes.data() + position_, data, n);
    position_ += n;
    node_->modified = fs_.now_;
    return {n, error};
  }

  // Any offset is taken, even one past the end; the file does not grow until something is written
  // there.
  int seek(std::uint64_t offset) override {
    if (int error = fs_.record("seek", path_)) return error;
    position_ = static_cast<std::size_t>(offset);
    return 0;
  }

  int size(std::uint64_t* size) override {
    if (int error = fs_.record("size", path_)) return error;
    *size = node_->data.size();
    return 0;
  }

  int sync() override {
    if (int error = fs_.record("sync", path_)) return error;
    // Puts the bytes on the disk but not the name: a newly created file can still be missing after
    // a crash until syncDirectoryOf has run for its directory.
    node_->synced = node_->data;
    return 0;
  }

  // Only logs, and gives a rule or fault the chance to fail it; the node needs no flushing, as
  // each write has already reached it.
  int close() override { return fs_.record("close", path_); }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<Node> node_;
  bool readable_;
  bool writable_;
  std::size_t position_ = 0;
};

// Holds the lock for as long as the object lives. The path must already be followed, since locked
// and tryLock look up the followed name.
class MemoryFileSystem::MemoryLock : public FileLock {
 public:
  MemoryLock(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
    ++fs_.locks_[path_];
  }
  ~MemoryLock() override {
    // The entry has to go at zero, because locked and tryLock test whether the key is present, not
    // its count.
    if (--fs_.locks_[path_] == 0) fs_.locks_.erase(path_);
  }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;

 private:
  MemoryFileSystem& fs_;
  std::string path_;
};

namespace {

// The most symbolic links followed in one chain before it counts as a loop.
constexpr int kMostLinksInChain = 40;

// The directory part of `path` with its slash ("" for a bare name).
std::string directoryPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Each node gets a fresh inode number, by which identify tells files apart, and starts out owned
// by the process and stamped with the current clock.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::makeNode() {
  auto node = std::make_shared<Node>();
  node->inode = nextInode_++;
  node->owner = processOwner_;
  node->modified = now_;
  return node;
}

// Enters the file straight into onDisk_ with its bytes synced, so it survives a crash without any
// sync. An existing file of that name gets a new node, and files already open on the old one keep
// the old bytes. Here as elsewhere, a name is kept in files_ or symlinks_, not in both.
void MemoryFileSystem::addFile(const std::string& path, std::string contents,
                               unsigned permissions) {
  auto node = makeNode();
  node->data = std::move(contents);
  node->synced = node->data;
  node->permissions = permissions;
  symlinks_.erase(path);
  onDisk_[path] = node;
  files_[path] = std::move(node);
}

// Give the path without a closing slash: directoryExists cuts the slash off before it looks here,
// so "a/b" needs the entry "a".
void MemoryFileSystem::addDirectory(const std::string& path) { directories_.insert(path); }

// Links play no part in crash states, so the name simply leaves onDisk_.
void MemoryFileSystem::addSymlink(const std::string& path, std::string target) {
  files_.erase(path);
  onDisk_.erase(path);
  symlinks_[path] = std::move(target);
}

void MemoryFileSystem::addHardLink(const std::string& path, const std::string& existing) {
  symlinks_.erase(path);
  // Both names now share one node, so bytes, permissions and owner changed through one show
  // through the other. at() throws when `existing` is no file.
  files_[path] = files_.at(existing);
  onDisk_[path] = files_[path];
}

std::optional<std::string> MemoryFileSystem::linkTarget(const std::string& path) const {
  auto it = symlinks_.find(path);
  if (it == symlinks_.end()) return std::nullopt;
  return it->second;
}

// The time is compared with the total of all pauses, including those before this call: 500 set
// after 200 ms of pauses leaves 300 to wait.
void MemoryFileSystem::holdLockElsewhere(const std::string& path, int milliseconds) {
  locksElsewhere_[follow(path).value_or(path)] = milliseconds;
}

bool MemoryFileSystem::locked(const std::string& path) const {
  return locks_.count(follow(path).value_or(path)) > 0;
}

bool MemoryFileSystem::heldElsewhere(const std::string& path) const {
  auto it = locksElsewhere_.find(path);
  // The lock ends once the total reaches the limit: with 100, pauses of 60 and 40 free it.
  return it != locksElsewhere_.end() && (it->second < 0 || paused_ < it->second);
}

// Resolves one link per round. A relative target is taken from the directory of the link, so
// "/d/l" pointing to "x" becomes "/d/x", while an absolute one replaces the whole path. A path
// that is no link comes back as it is, whether or not it exists. A chain of 40 links still
// resolves; a 41st counts as a loop.
std::optional<std::string> MemoryFileSystem::follow(const std::string& path) const {
  std::string current = path;
  for (int followed = 0;; ++followed) {
    auto it = symlinks_.find(current);
    if (it == symlinks_.end()) return current;
    if (followed == kMostLinksInChain) return std::nullopt;
    const std::string& target = it->second;
    std::size_t slash = current.rfind('/');
    if (target.empty() || target[0] == '/' || slash == std::string::npos) {
      current = target;
    } else {
      current.resize(slash + 1);
      current += target;
    }
  }
}

// For a loop the lookup falls back to `path`, which is then itself a link and so not in files_,
// giving nothing.
std::optional<std::string> MemoryFileSystem::contents(const std::string& path) const {
  auto it = files_.find(follow(path).value_or(path));
  if (it == files_.end()) return std::nullopt;
  return it->second->data;
}

std::optional<unsigned> MemoryFileSystem::permissions(const std::string& path) const {
  auto it = files_.find(follow(path).value_or(path));
  if (it == files_.end()) return std::nullopt;
  return it->second->permissions;
}

std::optional<MemoryFileSystem::Owner> MemoryFileSystem::owner(const std::string& path) const {
  auto it = files_.find(follow(path).value_or(path));
  if (it == files_.end()) return std::nullopt;
  return it->second->owner;
}

// Throws when `path` leads to no file. The owner belongs to the node, so all hard links to the
// file change with it.
void MemoryFileSystem::setOwner(const std::string& path, Owner owner) {
  files_.at(follow(path).value_or(path))->owner = owner;
}

// Starts from the names on the disk and applies the queued changes one at a time, recording three
// variants of the unsynced bytes after each step. A file synced as "ab" that now holds "abcdef"
// comes back as "ab", as "abc" or as six NUL bytes. The set merges equal states, such as the three
// variants when everything is synced.
std::vector<MemoryFileSystem::DiskState> MemoryFileSystem::crashStates() const {
  enum class Unsynced { kLastSynced, kHalf, kNulBytes };
  std::set<DiskState> states;
  std::map<std::string, std::shared_ptr<Node>> names = onDisk_;
  for (std::size_t kept = 0;; ++kept) {
    for (Unsynced how : {Unsynced::kLastSynced, Unsynced::kHalf, Unsynced::kNulBytes}) {
      DiskState state;
      for (const auto& [name, node] : names) {
        std::string bytes = node->data;
        if (node->synced != node->data) {
          switch (how) {
            case Unsynced::kLastSynced:
              bytes = node->synced;
              break;
            case Unsynced::kHalf:
              bytes.resize(bytes.size() / 2);
              break;
            case Unsynced::kNulBytes:
              bytes.assign(bytes.size(), '\0');
              break;
          }
        }
        state.emplace(name, std::move(bytes));
      }
      states.insert(std::move(state));
    }
    // Tested after the states are recorded, so that the one with all changes applied is included
    // and unsynced_ is not read past its end.
    if (kept == unsynced_.size()) break;
    for (const auto& [name, node] : unsynced_[kept]) {
      if (node) {
        names[name] = node;
      } else {
        names.erase(name);
      }
    }
  }
  return {states.begin(), states.end()};
}

std::vector<std::string> MemoryFileSystem::fileNames() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : files_) names.push_back(name);
  return names;
}

// `n` counts log entries from the start, pauses included, not from this call; 0 disarms the fault.
void MemoryFileSystem::failOperation(std::size_t n, int error) {
  faultAt_ = n;
  faultError_ = error;
}

void MemoryFileSystem::failOn(std::string operation, std::string path, int error) {
  rules_.push_back({std::move(operation), std::move(path), error});
}

// Logs before deciding, so a failed operation is counted too and the log size is the number of the
// current one. A crash wins over the numbered fault, and that over the rules, of which the first
// match in the order added decides. Callers must call this before they change any file, so that a
// failure leaves the files as they were.
int MemoryFileSystem::record(std::string_view operation, const std::string& path) {
  const std::lock_guard<std::mutex> hold(recordLock_);
  log_.push_back(std::string(operation) + " " + path);
  if (crashAfter_ != 0 && log_.size() > crashAfter_) return EIO;
  if (faultAt_ != 0 && log_.size() == faultAt_) return faultError_;
  for (const Rule& rule : rules_) {
    if (rule.operation == operation && (rule.path.empty() || rule.path == path)) {
      return rule.error;
    }
  }
  return 0;
}

// Tells whether the directory that is to hold `path` exists, not whether `path` is one. Bare names
// and names directly under the root need no entry.
bool MemoryFileSystem::directoryExists(const std::string& path) const {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  if (slash == 0) return true;
  return directories_.count(path.substr(0, slash)) > 0;
}

std::size_t MemoryFileSystem::totalBytes() const {
  std::size_t total = 0;
  for (const auto& [name, node] : files_) total += node->data.size();
  return total;
}

int MemoryFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  // Indexed by the mode's value, so the names must stand in the order of OpenMode.
  static constexpr std::string_view kNames[] = {"open-read", "open-write", "open-update"};
  if (int error = record(kNames[static_cast<int>(mode)], path)) return error;
  const std::optional<std::string> followed = follow(path);
  if (!followed) return ELOOP;
  const std::string& name = *followed;
  if (name.empty()) return ENOENT;
  if (directories_.count(name)) return EISDIR;
  if (!directoryExists(name)) return ENOENT;
  auto it = files_.find(name);
  if (mode == OpenMode::kRead) {
    if (it == files_.end()) return ENOENT;
    *file = std::make_unique<MemoryFile>(*this, path, it->second, true, false);
    return 0;
  }
  if (it == files_.end()) {
    // Created under the followed name, so opening a dangling link for writing makes its target.
    it = files_.emplace(name, makeNode()).first;
    changeNames({{name, it->second}});
  } else if (mode == OpenMode::kWrite) {
    // Emptied in place: the node keeps its synced bytes, so a crash before the next sync can bring
    // the old contents back.
    it->second->data.clear();
    it->second->modified = now_;
  }
  *file = std::make_unique<MemoryFile>(*this, path, it->second, mode == OpenMode::kUpdate, true);
  return 0;
}

int MemoryFileSystem::createSibling(const std::string& target, std::string* path,
                                    std::unique_ptr<File>* file) {
  if (int error = record("create-sibling", target)) return error;
  if (target.empty() || !directoryExists(target)) return ENOENT;
  auto node = makeNode();
  if (auto it = files_.find(follow(target).value_or(target)); it != files_.end()) {
    // Refused before anything is created, as the new file could not be given the owner of the one
    // it stands beside. A missing target leaves the defaults of makeNode.
    if (it->second->owner != processOwner_ && !mayChangeOwner_) return kOwnerNotKept;
    node->permissions = it->second->permissions;
    node->owner = it->second->owner;
  }
  // The count goes up on every try, so a taken name is passed over and a tag is not used again
  // after its file is gone.
  do {
    *path = target + "." + std::to_string(++siblingCount_) + std::string(kTemporarySuffix);
  } while (files_.count(*path) || symlinks_.count(*path) || directories_.count(*path));
  files_[*path] = node;
  changeNames({{*path, node}});
  *file = std::make_unique<MemoryFile>(*this, *path, node, false, true);
  return 0;
}

int MemoryFileSystem::findSiblings(const std::string& target, std::vector<Sibling>* found) {
  found->clear();
  if (int error = record("find-siblings", target)) return error;
  if (target.empty() || !directoryExists(target)) return ENOENT;
  const std::string prefix = directoryPrefix(target);
  const std::string name = target.substr(prefix.size());
  for (const auto& [path, node] : files_) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(path).substr(prefix.size());
    // A bare target has an empty prefix, which every path matches; the test for a slash keeps out
    // files in other directories.
    if (rest.find('/') != std::string_view::npos || !isSiblingName(name, rest)) continue;
    // The age is held at 0 when the clock has been set back behind the file's stamp.
    found->push_back({path, std::max<std::int64_t>(now_ - node->modified, 0)});
  }
  return 0;
}

int MemoryFileSystem::syncDirectoryOf(const std::string& path) {
  if (int error = record("sync-directory", path)) return error;
  if (path.empty() || !directoryExists(path)) return ENOENT;
  // The names of this directory go to the disk, and with them every change
  // made before the last of them, as the disk takes changes in order.
  const std::string prefix = directoryPrefix(path);
  // With queued changes to a/x, b/y, a/z and b/w, syncing directory a gives 3: b/y reaches the
  // disk as well, and b/w stays queued.
  std::size_t through = 0;
  for (std::size_t i = 0; i < unsynced_.size(); ++i) {
    for (const auto& [name, node] : unsynced_[i]) {
      if (directoryPrefix(name) == prefix) through = i + 1;
    }
  }
  for (std::size_t i = 0; i < through; ++i) {
    for (const auto& [name, node] : unsynced_[i]) {
      if (node) {
        onDisk_[name] = node;
      } else {
        onDisk_.erase(name);
      }
    }
  }
  unsynced_.erase(unsynced_.begin(), unsynced_.begin() + static_cast<std::ptrdiff_t>(through));
  return 0;
}

// Checks what open for writing would check, but creates and empties nothing; a missing file in an
// existing directory passes.
int MemoryFileSystem::probeWrite(const std::string& path, ProbeStep* step) {
  *step = ProbeStep::kOpen;
  if (int error = record("probe-write", path)) return error;
  const std::optional<std::string> followed = follow(path);
  if (!followed) return ELOOP;
  if (followed->empty()) return ENOENT;
  if (directories_.count(*followed)) return EISDIR;
  if (!directoryExists(*followed)) return ENOENT;
  return 0;
}

int MemoryFileSystem::remove(const std::string& path) {
  if (int error = record("remove", path)) return error;
  if (directories_.count(path)) return EISDIR;
  // A link goes alone, leaving its target, and queues no change because crash states hold files
  // only.
  if (symlinks_.erase(path) != 0) return 0;
  if (files_.erase(path) == 0) return ENOENT;
  changeNames({{path, nullptr}});
  return 0;
}

// Not logged, so it cannot be made to fail and does not shift operation numbers. A loop of links
// is looked up as the empty name.
FileKind MemoryFileSystem::kind(const std::string& path) {
  const std::string name = follow(path).value_or("");
  if (directories_.count(name)) return FileKind::kDirectory;
  if (files_.count(name)) return FileKind::kRegular;
  return FileKind::kMissing;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  // Logged with both paths, so a failOn rule for one rename must give "from to" as its path.
  if (int error = record("rename", from + " " + to)) return error;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (directories_.count(to)) return EISDIR;
  if (!directoryExists(to)) return ENOENT;
  auto node = it->second;
  files_.erase(it);
  symlinks_.erase(to);
  files_[to] = node;
  // Both names go into one change, so a crash state shows the file under the old name or the new
  // one, not under both or neither.
  changeNames({{to, std::move(node)}, {from, nullptr}});
  return 0;
}

int MemoryFileSystem::tryLock(const std::string& path, std::unique_ptr<FileLock>* lock) {
  if (int error = record("lock", path)) return error;
  const std::optional<std::string> followed = follow(path);
  if (!followed) return ELOOP;
  if (directories_.count(*followed) == 0 && files_.count(*followed) == 0) return ENOENT;
  // Looked up by followed name, so a file locked through a link is also locked under its own name.
  if (locks_.count(*followed) || heldElsewhere(*followed)) return EWOULDBLOCK;
  *lock = std::make_unique<MemoryLock>(*this, *followed);
  return 0;
}

void MemoryFileSystem::pause(int milliseconds) {
  // Takes a number in the log like other operations, which matters to failOperation and
  // crashAfter. Only paused_ moves on, not the clock that stamps files.
  log_.push_back("pause " + std::to_string(milliseconds));
  paused_ += milliseconds;
}

int MemoryFileSystem::identify(const std::string& path, FileIdentity* identity) {
  if (int error = record("identify", path)) return error;
  const std::optional<std::string> followed = follow(path);
  if (!followed) return ELOOP;
  if (directories_.count(*followed)) {
    // Directories have numbers of their own, far from those of files.
    const auto dir = directories_.find(*followed);
    *identity = {1, (std::uint64_t{1} << 32) + std::distance(directories_.begin(), dir), 1};
    return 0;
  }
  auto it = files_.find(*followed);
  if (it == files_.end()) return ENOENT;
  std::uint64_t links = 0;
  // Counts the names that share the node: a file with one further hard link gives 2.
  for (const auto& [name, node] : files_) links += node == it->second;
  *identity = {1, it->second->inode, links};
  return 0;
}

int MemoryFileSystem::resolveLinks(const std::string& path, std::string* resolved) {
  if (int error = record("resolve", path)) return error;
  const std::optional<std::string> followed = follow(path);
  if (!followed) return ELOOP;
  *resolved = *followed;
  return 0;
}

int MemoryFileSystem::currentDirectory(std::string* path) {
  *path = currentDirectory_;
  return 0;
}

}  // namespace qtally
