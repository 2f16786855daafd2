#include "tally/tally_builder.h"

#include <cstring>
#include <utility>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "records/record_reader.h"
#include "records/record_writer.h"
#include "records/work_files.h"

namespace qtally {
namespace {

constexpr std::size_t kFirstSlotCount = 1024;
constexpr std::uint64_t kIndexMask = 0xFFFF'FFFFu;

// Names are mostly a dozen bytes or fewer: they are mixed a word at a time.
// Both halves of the result are used (the slot, and the check above the
// index), so the last mix spreads every byte over all the bits.
std::uint64_t hashOf(std::string_view name) {
  constexpr std::uint64_t kMul = 0x9E37'79B9'7F4A'7C15u;
  std::uint64_t h = name.size() * kMul;
  const char* p = name.data();
  std::size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    h = (h ^ word) * kMul;
    h ^= h >> 29;
  }
  // The last bytes are loaded whole, not one by one (a word stored a byte
  // at a time and then loaded stalls): the last eight of a longer name, or
  // two words of four that overlap, or three single bytes.
  if (left != 0) {
    std::uint64_t word;
    if (name.size() >= 8) {
      std::memcpy(&word, name.data() + name.size() - 8, sizeof word);
    } else if (left >= 4) {
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, p, sizeof low);
      std::memcpy(&high, p + left - 4, sizeof high);
      word = low | std::uint64_t{high} << 32;
    } else {
      const auto byte = [&](std::size_t i) {
        return std::uint64_t{static_cast<unsigned char>(p[i])};
      };
      word = byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
    }
    h = (h ^ word) * kMul;
  }
  h ^= h >> 32;
  h *= 0xBF58'476D'1CE4'E5B9u;
  h ^= h >> 29;
  return h;
}

std::uint64_t slotFor(std::uint64_t hash, std::size_t index) {
  return (hash & ~kIndexMask) | (static_cast<std::uint64_t>(index) + 1);
}

}  // namespace

void TallyBuilder::grow() {
  const std::size_t count = slots_.empty() ? kFirstSlotCount : slots_.size() * 2;
  slots_.assign(count, 0);
  const std::size_t mask = count - 1;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    const std::uint64_t hash = hashOf(entries_[index].name);
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slotFor(hash, index);
  }
}

bool TallyBuilder::countName(std::string_view name) { return countName(name, hashOf(name)); }

void TallyBuilder::prefetchSlot(std::uint64_t hash) const {
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
#else
  (void)hash;
#endif
}

bool TallyBuilder::countName(std::string_view name, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if ((slot & ~kIndexMask) != (hash & ~kIndexMask)) continue;
    Entry& entry = entries_[(slot & kIndexMask) - 1];
    if (entry.name == name) {
      entry.count += 1;
      return false;
    }
  }
  // The index half of a slot holds 32 bits; a list with that many distinct
  // names could not be held in memory anyway.
  if (entries_.size() >= kIndexMask) {
    fail("cannot count " + quoted(kDownloadList), "too many distinct names");
  }
  slots_[at] = slotFor(hash, entries_.size());
  entries_.push_back({std::string(name), 1});
  if (entries_.size() * 2 > slots_.size()) grow();
  return true;
}

void TallyBuilder::buildUniqueList() {
  entries_.clear();
  slots_.clear();
  grow();
  built_ = true;
  // The scan creates the download list with its first name, so no list means
  // that no name was extracted: the tally is then empty, not a failure.
  downloadListExisted_ = files_.fileSystem().kind(kDownloadList) != FileKind::kMissing;
  if (!downloadListExisted_) {
    RecordWriter unique(files_, kUniqueList, WriteMode::kWrite);
    unique.close();
    return;
  }
  RecordReader downloads(files_, kDownloadList);
  // The first name is read without an end test: an existing list holds at
  // least one record, and an empty one fails here, before file2.dat is made.
  countName(downloads.readItem());
  RecordWriter unique(files_, kUniqueList, WriteMode::kWrite);
  unique.writeRecord({entries_.back().name});
  // One name read into the same text each time; a name met for the first
  // time is copied into the tally.
  std::string name;
  // Mostly a whole record in the reader's buffer, counted where it lies (a
  // record there means the list is not at its end). Each such name is
  // counted once the next one has been taken and its slot asked for: the
  // buffer stays as it is until the reader reads on, which it does only
  // after the name held back is counted.
  std::string_view held;
  std::uint64_t heldHash = 0;
  bool holding = false;
  const auto count = [&](std::string_view text, std::uint64_t hash) {
    if (countName(text, hash)) unique.writeRecord({entries_.back().name});
  };
  for (;;) {
    std::string_view taken;
    if (downloads.takeWholeQuotedLine(taken)) {
      const std::uint64_t hash = hashOf(taken);
      prefetchSlot(hash);
      if (holding) count(held, heldHash);
      held = taken;
      heldHash = hash;
      holding = true;
      continue;
    }
    if (holding) count(held, heldHash);
    holding = false;
    if (downloads.atEnd()) break;
    downloads.readItemInto(name);
    count(name, hashOf(name));
  }
  unique.close();
  downloads.close();
}

void TallyBuilder::buildTally() {
  if (!built_) buildUniqueList();
  // Appended, as one record per name was appended before the counting was
  // done in memory; the reset has removed any earlier tally file.
  RecordWriter tally(files_, kTallyFile, WriteMode::kAppend);
  for (const Entry& entry : entries_) tally.writeRecord({entry.name, entry.count});
  tally.close();
}

}  // namespace qtally
