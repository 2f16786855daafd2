#include "run/bulletin_guard.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_system.h"
#include "files/file_table.h"
#include "records/number_text.h"
#include "records/record_reader.h"
#include "records/work_files.h"
#include "scan/call_date.h"

namespace qtally {
namespace {

// What every bulletin ends with, before its line end: the board's token
// that makes it wait for a key.
constexpr std::string_view kBulletinEnd = "@PAUSE@";
// How much of a file's end is looked at for kBulletinEnd: the token and
// whatever line ends and padding may follow it.
constexpr std::uint64_t kTailBytes = 64;

[[noreturn]] void failToCheck(const std::string& description, int error) {
  failWithError("cannot check " + description, error);
}

// The answer that nothing is there to look at: the operation that writes
// the bulletin later says what is wrong, if anything.
bool noFile(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

bool isSeparator(char c, const NameRules& rules) {
  return c == '/' || (rules.backslashSeparates && c == '\\');
}

// `path` cut before its last name: "a/b/c" gives "a/b/" and "c", "c" gives
// "" and "c", "C:c" gives "C:" and "c" where a drive may stand in front.
std::pair<std::string, std::string> splitLastName(const std::string& path, const NameRules& rules) {
  std::size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1], rules)) --cut;
  if (cut == 0 && rules.backslashSeparates && path.size() >= 2 && path[1] == ':') cut = 2;
  return {path.substr(0, cut), path.substr(cut)};
}

// A name as the file system tells names apart.
std::string spelling(std::string name, const NameRules& rules) {
  if (rules.dropsTrailingDotsAndSpaces) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  }
  if (rules.foldsCase) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

// Whether `directory` (as splitLastName gives it) is made of "." names and
// separators only, as in "./" or "./././": the current directory by its
// spelling alone.
bool onlyCurrentNames(const std::string& directory, const NameRules& rules) {
  if (directory.empty()) return true;
  if (isSeparator(directory.front(), rules)) return false;
  bool sawDot = false;
  for (const char c : directory) {
    if (c == '.') {
      if (sawDot) return false;  // ".." is the parent
      sawDot = true;
    } else if (isSeparator(c, rules)) {
      sawDot = false;
    } else {
      return false;
    }
  }
  return true;
}

// `path` without the separators at its end, a root itself excepted.
std::string withoutTrailingSeparators(std::string path, const NameRules& rules) {
  while (path.size() > 1 && isSeparator(path.back(), rules) &&
         !(rules.backslashSeparates && path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

// Whether `directory` is the current directory: by its spelling, else by
// identity, else (where the file system keeps no identity of the current
// directory) by comparing it with the current directory's absolute path.
bool isCurrentDirectory(FileSystem& fs, const std::string& directory,
                        const std::string& description, const NameRules& rules) {
  if (onlyCurrentNames(directory, rules)) return true;
  const std::string named = withoutTrailingSeparators(directory, rules);
  FileIdentity there;
  const int error = fs.identify(named, &there);
  if (noFile(error)) return false;
  if (error != 0 && error != ENOTSUP) failToCheck(description, error);
  FileIdentity current;
  if (error == 0 && fs.identify(".", &current) == 0) return sameFile(there, current);
  std::string absolute;
  if (fs.currentDirectory(&absolute) != 0) return false;
  return spelling(named, rules) == spelling(withoutTrailingSeparators(absolute, rules), rules);
}

// The work file that the bulletin `path` is, or nullptr.
const char* workFileAt(FileSystem& fs, const std::string& path, const std::string& description,
                       const NameRules& rules) {
  FileIdentity identity;
  int error = fs.identify(path, &identity);
  if (error == 0) {
    for (const char* workFile : kWorkFiles) {
      FileIdentity work;
      const int workError = fs.identify(workFile, &work);
      if (workError == 0 && sameFile(work, identity)) return workFile;
      if (workError != 0 && !noFile(workError) && workError != ENOTSUP) {
        failToCheck(describeWorkFile(fs, workFile), workError);
      }
    }
  } else if (!noFile(error) && error != ENOTSUP) {
    failToCheck(description, error);
  }
  // No file there yet, or one whose identity the file system does not keep:
  // the name the path finally stands for, through any links, tells. (The
  // run creates the work files after this, in its current directory.)
  std::string target;
  error = fs.resolveLinks(path, &target);
  if (error == ELOOP) return nullptr;  // the write fails on it
  if (error != 0) failToCheck(description, error);
  const auto [directory, name] = splitLastName(target, rules);
  for (const char* workFile : kWorkFiles) {
    if (spelling(name, rules) != workFile) continue;
    return isCurrentDirectory(fs, directory, description, rules) ? workFile : nullptr;
  }
  return nullptr;
}

// Whether `tail`, the last bytes of a file, ends as a bulletin does: with
// kBulletinEnd, then line ends or padding only.
bool endsAsBulletin(std::string_view tail) {
  while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n' || tail.back() == ' ' ||
                           tail.back() == '\x1a' || tail.back() == '\0')) {
    tail.remove_suffix(1);
  }
  return tail.ends_with(kBulletinEnd);
}

// The size of the plain file `path` and its last kTailBytes bytes, or
// nothing when the run may not read it (it is then only written over).
std::optional<std::pair<std::uint64_t, std::string>> sizeAndTail(FileSystem& fs,
                                                                 const std::string& path,
                                                                 const std::string& description) {
  std::unique_ptr<File> file;
  if (int error = fs.open(path, OpenMode::kRead, &file)) {
    if (error == EACCES || error == EPERM) return std::nullopt;
    failToCheck(description, error);
  }
  auto failWith = [&](int error) {
    file->close();
    failToCheck(description, error);
  };
  std::uint64_t size = 0;
  if (int error = file->size(&size)) failWith(error);
  std::string tail;
  if (size <= kLargestBulletinBytes) {
    const std::uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
    if (from != 0) {
      if (int error = file->seek(from)) failWith(error);
    }
    tail.resize(static_cast<std::size_t>(size - from));
    std::size_t got = 0;
    while (got < tail.size()) {
      const IoResult r = file->read(tail.data() + got, tail.size() - got);
      if (r.error) failWith(r.error);
      if (r.bytes == 0) break;
      got += r.bytes;
    }
    tail.resize(got);
  }
  if (int error = file->close()) failToCheck(description, error);
  return std::make_pair(size, std::move(tail));
}

// How many connection items the plain file `path` holds, read item by item
// as the scan reads the log. An item too long for the scan ends the count.
std::uint64_t callsIn(FileSystem& fs, const std::string& path, const std::string& description) {
  FileTable files(fs);
  files.nameFile(path, description);
  std::uint64_t calls = 0;
  std::optional<RecordReader> reader;
  try {
    reader.emplace(files, path);
    std::string item;
    while (!reader->atEnd() && reader->readItemUnlessBlank(item)) {
      if (isConnectionItem(item)) ++calls;
    }
    reader->close();
  } catch (const Failure& failure) {
    if (reader && reader->tooLongItemOffset() != RecordReader::kNoOffset) return calls;
    throw Failure{"cannot check " + description, failure.reason};
  }
  return calls;
}

}  // namespace

std::optional<BulletinRefusal> findBulletinRefusal(FileSystem& fs, const RunConfig& config,
                                                   const NameRules& rules) {
  struct Bulletin {
    const std::string& path;
    std::string description;
    int line;
  };
  const Bulletin bulletins[] = {
      {config.ansiBulletinPath, describeAnsiBulletin(config), kAnsiBulletinLine},
      {config.monoBulletinPath, describeMonoBulletin(config), kMonoBulletinLine},
  };
  for (const Bulletin& b : bulletins) {
    const std::string what = "cannot write " + b.description;
    if (const char* workFile = workFileAt(fs, b.path, b.description, rules)) {
      return BulletinRefusal{
          BulletinRefusal::Kind::kWorkFile,
          b.line,
          {what, "it is the work file " + quoted(workFile) + ", which a run deletes"}};
    }
    // A device or a pipe is written in place; reading it could wait for ever.
    if (fs.kind(b.path) != FileKind::kRegular) continue;
    const auto found = sizeAndTail(fs, b.path, b.description);
    if (!found) continue;
    const auto& [size, tail] = *found;
    if (size > kLargestBulletinBytes) {
      return BulletinRefusal{
          BulletinRefusal::Kind::kTooLarge,
          b.line,
          {what, "it is " + withThousands(size) + " bytes, larger than any bulletin"}};
    }
    if (endsAsBulletin(tail)) continue;
    const std::uint64_t calls = callsIn(fs, b.path, b.description);
    if (calls == 0) continue;
    return BulletinRefusal{
        BulletinRefusal::Kind::kHoldsCalls,
        b.line,
        {what, "it holds " + withThousands(calls) + (calls == 1 ? " call" : " calls") +
                   " of a callers log; is it meant for line " + std::to_string(kCallersLogLine) +
                   "?"}};
  }
  return std::nullopt;
}

}  // namespace qtally
