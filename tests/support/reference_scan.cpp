#include "support/reference_scan.h"

#include <array>
#include <cstddef>

namespace qtally {
namespace {

constexpr std::size_t kTextLimit = 32767;
constexpr int kEnd = -1;

// The log as the item read sees it, one byte at a time: a byte 26 and all
// after it are absent, and a NUL is never delivered (so an LF and a CR with
// only NULs between them are next to each other).
class LogBytes {
 public:
  explicit LogBytes(std::string_view raw) : raw_(raw) {}

  int take() {
    while (at_ < raw_.size()) {
      const unsigned char c = static_cast<unsigned char>(raw_[at_]);
      if (c == 26) {
        at_ = raw_.size();
        return kEnd;
      }
      taken_ = at_++;
      if (c != 0) return c;
    }
    return kEnd;
  }

  // Puts back the byte that take() returned last.
  void putBack() { at_ = taken_; }

  bool anyLeft() {
    if (take() == kEnd) return false;
    putBack();
    return true;
  }

 private:
  std::string_view raw_;
  std::size_t at_ = 0;
  std::size_t taken_ = 0;
};

enum class ItemRead { kItem, kOnlySpaces, kTooLong };

// After the CR that ends an item: an LF right behind it goes with it.
void takeLineEnd(LogBytes& in) {
  const int c = in.take();
  if (c != '\n' && c != kEnd) in.putBack();
}

ItemRead readItem(LogBytes& in, std::string& item) {
  item.clear();
  int c = in.take();
  while (c == ' ') c = in.take();
  if (c == kEnd) return ItemRead::kOnlySpaces;
  const auto keep = [&item](int byte) {
    if (item.size() == kTextLimit) return false;
    item += static_cast<char>(byte);
    return true;
  };
  if (c == '"') {
    // Up to the next double quote, commas and line ends included.
    for (c = in.take(); c != kEnd && c != '"'; c = in.take()) {
      if (!keep(c)) return ItemRead::kTooLong;
    }
    if (c == kEnd) return ItemRead::kItem;
    // Then spaces, and one comma or one line end.
    c = in.take();
    while (c == ' ') c = in.take();
    if (c == '\r') {
      takeLineEnd(in);
    } else if (c != ',' && c != kEnd) {
      in.putBack();
    }
    return ItemRead::kItem;
  }
  bool afterLf = false;
  for (; c != kEnd; c = in.take()) {
    if (c == ',') break;
    if (c == '\n') {
      afterLf = true;  // dropped
      continue;
    }
    if (c == '\r') {
      if (afterLf) {
        afterLf = false;  // dropped too
        continue;
      }
      takeLineEnd(in);
      break;
    }
    afterLf = false;
    if (!keep(c)) return ItemRead::kTooLong;
  }
  std::size_t first = 0;
  while (first < item.size() && (item[first] == ' ' || item[first] == '\t')) ++first;
  std::size_t last = item.size();
  while (last > first && item[last - 1] == ' ') --last;
  item = item.substr(first, last - first);
  return ItemRead::kItem;
}

bool contains(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (text.substr(at, part.size()) == part) return true;
  }
  return false;
}

std::string withoutLeadingSpaces(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return std::string(text.substr(first));
}

struct Marker {
  std::string_view text;
  std::size_t tail;
};

constexpr Marker kMarkers[] = {
    {"at 1200", 39},  {"at 2400", 39},  {"at 4800", 39},  {"at 9600", 39},  {"at 12000", 40},
    {"at 14400", 40}, {"at 16800", 40}, {"at 19200", 40}, {"at 21600", 40}, {"at 24000", 40},
    {"at 26400", 40}, {"at 28800", 40}, {"at 38400", 40}, {"at 57600", 40},
};

constexpr std::size_t kSlots = 50;
constexpr std::size_t kProbes = 14;

// The name of one of today's download items, or no record (false).
bool extractName(std::string_view item, std::string& name) {
  // Slots 1 to 50; past the item's end they hold spaces.
  std::array<char, kSlots + 1> slot;
  slot.fill(' ');
  for (std::size_t s = 1; s <= kSlots && s <= item.size(); ++s) slot[s] = item[s - 1];
  int separators = 0;
  std::string kept;
  for (std::size_t c = 1; c <= kSlots; ++c) {
    if (slot[c] != ':') continue;
    for (std::size_t j = 1; j <= kProbes; ++j) {
      if (c + j > kSlots) break;  // no slot there: nothing is found
      const char b = slot[c + j];
      const bool separator = b == '.' || (j >= 2 && b == ' ');
      const int limit = j <= 6 ? 3 : 2;
      if (separator && ++separators == limit) {
        std::size_t first = 0;
        while (first < kept.size() && kept[first] == ' ') ++first;
        std::size_t last = kept.size();
        while (last > first && kept[last - 1] == ' ') --last;
        name = kept.substr(first, last - first);
        for (char& ch : name) {
          if (ch == '"') ch = '\'';
        }
        return true;
      }
      if (j < kProbes) kept += b;
    }
  }
  return false;
}

}  // namespace

ReferenceScan referenceScan(std::string_view logBytes, std::string_view todayKey) {
  ReferenceScan scan;
  LogBytes in(logBytes);
  std::string item;
  while (in.anyLeft()) {
    const ItemRead read = readItem(in, item);
    if (read == ItemRead::kOnlySpaces) break;
    if (read == ItemRead::kTooLong) {
      scan.failed = true;
      break;
    }
    scan.items.push_back(item);
    for (const Marker& m : kMarkers) {
      if (!contains(item, m.text)) continue;
      const std::string_view whole = item;
      const std::string_view tail =
          whole.size() > m.tail ? whole.substr(whole.size() - m.tail) : whole;
      scan.callDate = withoutLeadingSpaces(tail.substr(0, 8));
    }
    if (!contains(item, "Downloaded file:")) continue;
    // An empty call date lies in every key.
    if (!contains(todayKey, scan.callDate)) {
      scan.todayCount = 0;
      continue;
    }
    scan.todayCount += 1;
    scan.shown.push_back(scan.todayCount);
    std::string name;
    if (extractName(item, name)) {
      scan.downloadList += "\"" + name + "\"\r\n";
      scan.downloadListExists = true;
    }
  }
  return scan;
}

}  // namespace qtally
