// RecordReader::scanItems: the item read over a whole file, building only
// the items that hold a phrase.
//
// As the scan comes to a stretch of the buffer, a ByteMarker marks in one
// pass the bytes where an unquoted item may end (comma, CR), the bytes that
// the item rules treat in a way of their own (double quote, NUL, Ctrl-Z, an
// LF that does not follow a CR) and the places where a phrase may begin.
// Between irregular bytes the item rules reduce to this: an item runs from
// the end of the one before (after its comma, or after its CR and the LF
// behind it) to the next comma or CR, less the spaces around it. So the items
// between two places worth a look are passed over in one step; an item with
// a phrase is measured from the marks and tested where it lies in the
// buffer; and an item with an irregular byte, one that runs on past the
// buffer, or one that may be too long for a text is read by
// readItemUnlessBlank, byte rule by byte rule. The buffer is refilled only
// there, when the item read needs the next byte, so reads happen at the same
// points as in the plain loop and a failure strikes at the same item.

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/text.h"
#include "itemscan/byte_marker.h"
#include "itemscan/phrase_finder.h"
#include "records/record_reader.h"

namespace qtally {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint32_t kAllPhrases = ~std::uint32_t{0};

// How many words are marked at a time: 8 KiB of the buffer, whose bytes and
// marks stay in the first-level cache while its items are taken.
constexpr std::size_t kMarkStretch = 128;

// The kinds of marks of a buffer, one after the other in marks_.
constexpr std::size_t kMarkKinds = 3;
struct Marks {
  const std::uint64_t* boundary;
  const std::uint64_t* irregular;
  const std::uint64_t* event;  // irregular, or where an anchor begins
};

Marks marksOf(const std::vector<std::uint64_t>& marks) {
  const std::size_t words = marks.size() / kMarkKinds;
  return Marks{marks.data(), marks.data() + words, marks.data() + 2 * words};
}

// Bits from `bit` on, below `bit`, and after `bit`, of a word. REQUIRES:
// bit < 64.
constexpr std::uint64_t bitsFrom(unsigned bit) { return kAll << bit; }
constexpr std::uint64_t bitsBelow(unsigned bit) { return ~(kAll << bit); }
constexpr std::uint64_t bitsAfter(unsigned bit) { return (kAll << bit) << 1; }

std::size_t wordOf(std::size_t at) { return at / kBytesPerMarkWord; }
unsigned bitOf(std::size_t at) { return static_cast<unsigned>(at % kBytesPerMarkWord); }
std::size_t lowest(std::size_t w, std::uint64_t word) {
  return w * kBytesPerMarkWord + static_cast<std::size_t>(std::countr_zero(word));
}
std::size_t highest(std::size_t w, std::uint64_t word) {
  return w * kBytesPerMarkWord + 63 - static_cast<std::size_t>(std::countl_zero(word));
}

// The first position in [from, to) whose bit is set, or `to`. The words up
// to the one of `to - 1` must be marked.
std::size_t nextMark(const std::uint64_t* bits, std::size_t from, std::size_t to) {
  if (from >= to) return to;
  std::size_t w = wordOf(from);
  std::uint64_t word = bits[w] & bitsFrom(bitOf(from));
  const std::size_t last = wordOf(to - 1);
  while (word == 0) {
    if (w == last) return to;
    word = bits[++w];
  }
  return std::min(lowest(w, word), to);
}

// The last position in [from, before) whose bit is set, or kNone.
std::size_t lastMark(const std::uint64_t* bits, std::size_t from, std::size_t before) {
  if (before <= from) return kNone;
  std::size_t w = wordOf(before - 1);
  std::uint64_t word = bits[w] & ~bitsAfter(bitOf(before - 1));
  const std::size_t first = wordOf(from);
  while (word == 0) {
    if (w == first) return kNone;
    word = bits[--w];
  }
  const std::size_t at = highest(w, word);
  return at >= from ? at : kNone;
}

// The first position in [from, to) whose byte is neither a space nor a tab,
// or `to`. Eight bytes at a time. REQUIRES: the 8 bytes from every position
// before `to` are readable.
std::size_t skipBlanks(const char* data, std::size_t from, std::size_t to) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    // The high bit of each byte that is not zero.
    const auto nonzero = [](std::uint64_t t) { return (((t & kLow7) + kLow7) | t) & kHigh; };
    for (; from < to; from += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + from, sizeof word);
      const std::uint64_t other = nonzero(word ^ (kOnes * kSpace)) & nonzero(word ^ (kOnes * kTab));
      if (other != 0) {
        return std::min(from + static_cast<std::size_t>(std::countr_zero(other)) / 8, to);
      }
    }
    return to;
  } else {
    while (from < to && (data[from] == ' ' || data[from] == '\t')) ++from;
    return from;
  }
}

// The first position in [from, to) whose byte is not a space, or `to`.
std::size_t skipSpaces(const char* data, std::size_t from, std::size_t to) {
  while (from < to && static_cast<unsigned char>(data[from]) == kSpace) ++from;
  return from;
}

}  // namespace

void RecordReader::scanItems(std::span<const std::string_view> phraseList, ItemSink& sink) {
  struct Watching {
    RecordReader& reader;
    ~Watching() { reader.readWatcher_ = nullptr; }
  } watching{*this};
  readWatcher_ = &sink;
  const PhraseFinder phrases(phraseList);
  const std::uint32_t all = phrases.all();
  const std::size_t words = (bufferSize_ + kBytesPerMarkWord - 1) / kBytesPerMarkWord;
  if (marks_.size() != kMarkKinds * words) marks_.assign(kMarkKinds * words, 0);
  // (One more than the words, so that the entry after the last may be read.)
  if (eventWords_.size() != words + 1) eventWords_.assign(words + 1, 0);
  std::uint32_t wanted = all;
  // Only the phrases wanted are marked; when the sink wants others, the
  // marks from the item at hand on are made anew.
  std::optional<ByteMarker> marker;
  std::vector<Anchor> anchors;
  const auto want = [&](std::uint32_t phrasesWanted) {
    wanted = phrasesWanted & all;
    marker.reset();
    if (phrases.anchorsOf(wanted, &anchors)) marker.emplace(anchors);
    forgetMarksFrom(wordOf(pos_));
  };
  want(all);
  std::string item;
  for (;;) {
    if (marker && !endOfData_ && pos_ < limit_) {
      if (markedFill_ != fills_) {
        // From the word of pos_ on: the bytes before it are taken already.
        markedFill_ = fills_;
        markedWords_ = wordOf(pos_);
        eventWordCount_ = 0;
      }
      std::uint32_t next = wanted;
      if (takeMarkedItems(*marker, phrases, sink, next)) {
        want(next);
        continue;
      }
    }
    // One item by the rules: one that the marks cannot settle, or the first
    // of a new buffer.
    if (!readItemUnlessBlank(item)) return;
    if (const std::uint32_t found = phrases.findIn(item) & wanted; found != 0) {
      if (const std::uint32_t next = sink.onItem(item, found) & all; next != wanted) want(next);
    }
  }
}

// Marks the words of this fill up to `endWord` (not included), a stretch of
// kMarkStretch words at least.
void RecordReader::markUpTo(const ByteMarker& marker, std::size_t endWord) {
  const std::size_t words = marks_.size() / kMarkKinds;
  const std::size_t dataWords = (limit_ + kBytesPerMarkWord - 1) / kBytesPerMarkWord;
  endWord = std::min(dataWords, std::max(endWord, markedWords_ + kMarkStretch));
  if (endWord <= markedWords_) return;
  std::uint64_t* boundary = marks_.data();
  std::uint64_t* irregular = boundary + words;
  std::uint64_t* event = irregular + words;
  const std::size_t first = markedWords_;
  eventWordCount_ += marker.mark(
      buffer_ + first * kBytesPerMarkWord, endWord - first,
      MarkWords{boundary + first, irregular + first, event + first,
                eventWords_.data() + eventWordCount_, static_cast<std::uint32_t>(first)});
  markedWords_ = endWord;
  // Bytes past the data are whatever an earlier fill left: no marks there.
  if (endWord == dataWords) {
    if (const unsigned used = bitOf(limit_); used != 0) {
      boundary[endWord - 1] &= bitsBelow(used);
      irregular[endWord - 1] &= bitsBelow(used);
      event[endWord - 1] &= bitsBelow(used);
    }
  }
}

// Drops the marks of the words from `word` on, to be made anew.
void RecordReader::forgetMarksFrom(std::size_t word) {
  if (word >= markedWords_) return;
  markedWords_ = word;
  while (eventWordCount_ > 0 && eventWords_[eventWordCount_ - 1] >= word) --eventWordCount_;
}

// Where the next item begins after the item ended by the comma or CR at
// `boundary`, or kNone when that is not settled yet: after a CR an LF is
// consumed, and the byte that tells may lie past a NUL or past the buffer.
// Without branches: the byte after the buffer's last is readable.
std::size_t RecordReader::afterBoundary(std::size_t boundary) const {
  const bool cr = static_cast<unsigned char>(buffer_[boundary]) == kCr;  // else a comma
  const unsigned char next = static_cast<unsigned char>(buffer_[boundary + 1]);
  const bool unsettled = cr & ((boundary + 1 >= limit_) | (next == kNul));
  const std::size_t after = boundary + 1 + static_cast<std::size_t>(cr & (next == kLf));
  return unsettled ? kNone : after;
}

// The start of the first item from `from` (an item's start) on, up to `to`,
// that may be too long for a text: its bytes up to its comma or CR, or up to
// `to` for the last one, do not fit. kNone when there is none; `from` is
// then moved on to the start of that last item, so that no stretch is
// measured twice. Items here hold no irregular byte but double quotes, so
// they run from boundary to boundary; only the gaps between boundaries are
// measured, which may take an item for longer than it is (its spaces in
// front are not kept) but never for shorter.
std::size_t RecordReader::firstLongItem(std::size_t& from, std::size_t to) const {
  const std::uint64_t* boundary = marksOf(marks_).boundary;
  std::size_t gap = from;  // the first byte after the last boundary
  std::size_t last = kNone;
  const auto startAfterLast = [&] {
    if (last == kNone) return from;
    const std::size_t start = afterBoundary(last);
    return start == kNone ? last + 1 : start;
  };
  for (std::size_t w = wordOf(from); w * kBytesPerMarkWord < to; ++w) {
    std::uint64_t word = boundary[w];
    if (w == wordOf(from)) word &= bitsFrom(bitOf(from));
    if ((w + 1) * kBytesPerMarkWord > to) word &= bitsBelow(bitOf(to));
    if (word == 0) continue;
    if (lowest(w, word) - gap > kMaxTextLength) return startAfterLast();
    last = highest(w, word);
    gap = last + 1;
  }
  if (to - gap > kMaxTextLength) return startAfterLast();
  if (last != kNone) {
    if (const std::size_t start = afterBoundary(last); start != kNone) from = start;
  }
  return kNone;
}

// True when data[from, to), the rest of an unquoted item, holds no byte that
// changes how it is read: double quotes there are bytes like any other.
bool RecordReader::plainAfter(std::size_t from, std::size_t to) const {
  const std::uint64_t* irregular = marksOf(marks_).irregular;
  for (std::size_t at = nextMark(irregular, from, to); at < to;
       at = nextMark(irregular, at + 1, to)) {
    if (static_cast<unsigned char>(buffer_[at]) != kQuote) return false;
  }
  return true;
}

// The item holding the phrase at x, bit `bit` of word w, from the marks of
// words w - 1 to w + 1 alone: true, with where it starts, the boundary that
// ends it and where the next item starts, when it starts at `cur` (an item's
// start) or after a boundary in those words, ends in word w or w + 1, and
// holds no irregular byte after x. Else false: the marks are to be walked.
// The common cases are told apart without branches. REQUIRES: x is not
// irregular, cur <= x, no irregular byte but a passed-over double quote in
// [cur, x), the words up to w marked; endWord the number of words of data.
[[gnu::always_inline]] inline bool RecordReader::windowItem(
    const ByteMarker& marker, const std::uint64_t* boundary, const std::uint64_t* irregular,
    std::size_t endWord, std::size_t w, unsigned bit, std::size_t cur, std::size_t& start,
    std::size_t& end, std::size_t& next) {
  if (w == 0 || w + 1 >= endWord) return false;
  if (w + 1 >= markedWords_) markUpTo(marker, w + 2);
  // The last boundary before x, counted from the start of word w - 1.
  const std::size_t base = (w - 1) * kBytesPerMarkWord;
  const int inWord = 63 - std::countl_zero(boundary[w] & bitsBelow(bit));
  const int inPrevious = 63 - std::countl_zero(boundary[w - 1]);
  const int before = inWord >= 0 ? 64 + inWord : inPrevious;  // -1 for none
  if (before < 0 || base + static_cast<std::size_t>(before) < cur) {
    // None after cur: the item starts at cur, if cur lies in these words.
    if (cur < base) return false;
    start = cur;
  } else {
    // Where the item after that boundary begins: after a CR, the LF that
    // follows it is consumed. The byte after the boundary lies before x, so
    // it is in the buffer and no NUL (none is left before x).
    const std::size_t b = base + static_cast<std::size_t>(before);
    start = b + 1 +
            static_cast<std::size_t>((static_cast<unsigned char>(buffer_[b]) == kCr) &
                                     (static_cast<unsigned char>(buffer_[b + 1]) == kLf));
    if (start > w * kBytesPerMarkWord + bit) return false;
  }
  // The first boundary after x, counted from the start of word w.
  const int inThis = std::countr_zero(boundary[w] & bitsAfter(bit));
  const int inNext = std::countr_zero(boundary[w + 1]);
  const int after = inThis < 64 ? inThis : 64 + inNext;  // 128 for none
  if (after >= 128) return false;
  end = w * kBytesPerMarkWord + static_cast<std::size_t>(after);
  const std::uint64_t toEnd = bitsBelow(static_cast<unsigned>(after) & 63);
  const std::uint64_t odd = (irregular[w] & bitsAfter(bit) & (after < 64 ? toEnd : kAll)) |
                            (irregular[w + 1] & (after < 64 ? 0 : toEnd));
  if (odd != 0) return false;
  next = afterBoundary(end);
  return next != kNone;
}

// The item holding the event x, bit `bit` of word w, settled by walking the
// marks as far as it takes, where windowItem cannot settle it: kItem with
// where it starts, the boundary that ends it and where the next one starts;
// kPassOver for a double quote inside an item that begins no phrase
// wanted; else the item at `stopAt` is to be read by the rules, once the
// line end at stopAt is finished for kStopAtLineEnd. `checked` and `atX` as
// in takeMarkedItems.
RecordReader::ItemWalk RecordReader::walkToItem(
    const ByteMarker& marker, const PhraseFinder& phrases, std::uint32_t wanted, std::size_t w,
    unsigned bit, bool irregular, std::size_t cur, std::size_t& checked, std::uint32_t& atX,
    std::size_t& start, std::size_t& end, std::size_t& next, std::size_t& stopAt) {
  const Marks marks = marksOf(marks_);
  const std::size_t endWord = (limit_ + kBytesPerMarkWord - 1) / kBytesPerMarkWord;
  const std::size_t x = w * kBytesPerMarkWord + bit;
  // The item holding x begins after the last boundary before x.
  start = cur;
  {
    const std::uint64_t below = marks.boundary[w] & bitsBelow(bit);
    const std::size_t before =
        below != 0 ? highest(w, below) : lastMark(marks.boundary, cur, w * kBytesPerMarkWord);
    if (before != kNone && before >= cur) {
      start = afterBoundary(before);
      if (start == kNone) {
        // The item before ends at a CR whose LF is to be looked for past
        // a NUL: as the item read does it.
        stopAt = before + 1;
        return ItemWalk::kStopAtLineEnd;
      }
    }
  }
  if (irregular && static_cast<unsigned char>(buffer_[x]) == kQuote &&
      skipSpaces(buffer_, start, x) != x) {
    // A double quote opens a quoted item only as the item's first byte
    // after its spaces; elsewhere it is a byte like any other, and may
    // begin a phrase.
    atX = phrases.matchAt(buffer_, x, limit_, kAllPhrases);
    if ((atX & wanted) == 0) return ItemWalk::kPassOver;
    irregular = false;
  }
  // The items before the one at `start` end before x: none may be too long.
  if (x - checked > kMaxTextLength) {
    if (const std::size_t at = firstLongItem(checked, x); at != kNone && at < start) {
      stopAt = at;
      return ItemWalk::kStop;
    }
  }
  if (irregular) {
    // The item at `start` is quoted, or holds a NUL, a Ctrl-Z or a stray
    // LF: it is read by the rules.
    stopAt = start;
    return ItemWalk::kStop;
  }
  // A phrase at x, in the item from `start` to the next boundary.
  end = limit_;
  std::uint64_t odd = 0;  // irregular bytes between x and the end
  {
    const std::uint64_t above = bitsAfter(bit);
    std::uint64_t boundaries = marks.boundary[w] & above;
    std::uint64_t irregulars = marks.irregular[w] & above;
    for (std::size_t v = w;;) {
      if (boundaries != 0) {
        end = lowest(v, boundaries);
        odd |= irregulars & bitsBelow(bitOf(end));
        break;
      }
      odd |= irregulars;
      if (++v >= endWord) break;
      if (v >= markedWords_) markUpTo(marker, v + 1);
      boundaries = marks.boundary[v];
      irregulars = marks.irregular[v];
    }
  }
  const bool plain = odd == 0 || plainAfter(x + 1, end);
  // (The item read skips the spaces before the item; what it keeps of the
  // rest must fit in a text.)
  next = end == limit_ ? kNone : afterBoundary(end);
  if (next == kNone || !plain || end - start > kMaxTextLength) {
    stopAt = start;
    return ItemWalk::kStop;
  }
  return ItemWalk::kItem;
}

// REQUIRES: pos_ at the start of an item (the item before it and its line end
// consumed), pos_ < limit_, `marker` marking the anchors of `wanted`. Takes
// the items that the marks settle and leaves pos_ at the start of the first
// one they do not. Answers true, with `wanted` changed and pos_ at the next
// item, when the sink comes to want other phrases.
bool RecordReader::takeMarkedItems(const ByteMarker& marker, const PhraseFinder& phrases,
                                   ItemSink& sink, std::uint32_t& wanted) {
  const Marks marks = marksOf(marks_);
  const std::size_t endWord = (limit_ + kBytesPerMarkWord - 1) / kBytesPerMarkWord;
  // The events (irregular bytes and possible phrases) are walked word by
  // word: `events` holds the bits of word w not looked at yet, and the
  // words after w that hold events are eventWords_[nextWord, ...).
  std::size_t w = wordOf(pos_);
  if (w >= markedWords_) markUpTo(marker, w + 1);
  std::uint64_t events = marks.event[w] & bitsFrom(bitOf(pos_));
  const std::uint32_t* const eventWords = eventWords_.data();  // (never resized here)
  std::size_t nextWord = static_cast<std::size_t>(
      std::upper_bound(eventWords, eventWords + eventWordCount_, w) - eventWords);
  std::size_t cur = pos_;     // where the next item begins
  std::size_t checked = cur;  // the items before it fit in a text
  // The items are handed over a few at a time. Those after the one that
  // makes the sink want other phrases are not handed over: pos_ goes back
  // to the item after it, and they are taken again with the new marks.
  // Every return hands over what is held, before the buffer may change.
  constexpr std::size_t kBatch = 32;
  FoundItem batch[kBatch];
  std::size_t batchNext[kBatch];  // where the item after each begins
  std::size_t batched = 0;
  const auto handOver = [&]() -> bool {
    if (batched == 0) return false;
    std::uint32_t next = wanted;
    const std::size_t taken =
        sink.onItems(std::span<const FoundItem>(batch, batched), phrases.all(), next);
    const std::size_t resume = batchNext[taken - 1];
    batched = 0;
    if (next == wanted) return false;
    wanted = next;
    pos_ = resume;
    return true;
  };
  for (;;) {
    // The next event; every item before the one holding it is plain and
    // phrase-free, and is passed over.
    while (events == 0) {
      if (nextWord < eventWordCount_) {
        // (The last word's events may all lie past the data.)
        w = eventWords[nextWord++];
        events = marks.event[w];
        continue;
      }
      if (markedWords_ < endWord) {
        markUpTo(marker, markedWords_ + 1);
        continue;
      }
      // None left: the item at the last boundary runs on past the buffer
      // (or the buffer ends with a boundary), and is read by the rules.
      if (limit_ - checked > kMaxTextLength) {
        if (const std::size_t start = firstLongItem(checked, limit_); start != kNone) {
          pos_ = start;
          return handOver();
        }
      }
      if (handOver()) return true;
      const std::size_t before = lastMark(marks.boundary, cur, limit_);
      pos_ = cur;
      if (before != kNone) {
        pos_ = afterBoundary(before);
        if (pos_ == kNone) {
          // Its LF is looked for in the next buffer, as the item read does.
          pos_ = before + 1;
          finishLineEnd();
        }
      }
      return false;
    }
    const unsigned bit = static_cast<unsigned>(std::countr_zero(events));
    events &= events - 1;
    const std::size_t x = w * kBytesPerMarkWord + bit;
    bool irregular = (marks.irregular[w] >> bit) & 1;
    // An anchor that begins no phrase, or none that is wanted, is passed
    // over like any other byte.
    std::uint32_t atX = irregular ? 0 : phrases.matchAt(buffer_, x, limit_, kAllPhrases);
    if (!irregular && (atX & wanted) == 0) continue;
    if (irregular && static_cast<unsigned char>(buffer_[x]) == kQuote) {
      // A double quote after a byte of its item, with only spaces between,
      // is not the item's first byte after its spaces: a byte like any
      // other, passed over unless a wanted phrase begins there. The byte
      // before the spaces belongs to the item unless it is a boundary or the
      // LF after one. (Every irregular byte before x is taken already, so
      // none lies between.)
      std::size_t at = x;
      while (at > cur && static_cast<unsigned char>(buffer_[at - 1]) == kSpace) --at;
      const unsigned char before = at > cur ? static_cast<unsigned char>(buffer_[at - 1]) : kCr;
      if (before != kComma && before != kCr && before != kLf &&
          phrases.matchAt(buffer_, x, limit_, wanted) == 0) {
        continue;
      }
    }
    // The item holding x: where it starts, the boundary that ends it, and
    // where the next one starts. Mostly the marks of the words around x
    // settle it at once; else they are walked as far as it takes.
    std::size_t start;
    std::size_t end;
    std::size_t next;
    if (irregular || x - checked > kMaxTextLength ||
        !windowItem(marker, marks.boundary, marks.irregular, endWord, w, bit, cur, start, end,
                    next)) {
      std::size_t stopAt = 0;
      switch (walkToItem(marker, phrases, wanted, w, bit, irregular, cur, checked, atX, start, end,
                         next, stopAt)) {
        case ItemWalk::kItem:
          break;
        case ItemWalk::kPassOver:
          continue;
        case ItemWalk::kStop:
          pos_ = stopAt;
          return handOver();
        case ItemWalk::kStopAtLineEnd:
          if (handOver()) return true;
          pos_ = stopAt;
          finishLineEnd();
          return false;
      }
    }
    // The item as readItem gives it: leading spaces and tabs, and trailing
    // spaces, removed.
    const unsigned char lead = static_cast<unsigned char>(buffer_[start]);
    const std::size_t first =
        lead == kSpace || lead == kTab ? skipBlanks(buffer_, start, end) : start;
    std::size_t last = end;
    while (last > first && buffer_[last - 1] == ' ') --last;
    // The wanted phrases of the item: the one at x, and those at the
    // events after it.
    std::uint32_t found = phrases.within(atX & wanted, x, first, last);
    // Every place where a wanted phrase begins is an event, and none before
    // x lies in this item: the events after x in it may begin more. Mostly
    // there are none, told at once when the item ends in word w or w + 1.
    const std::size_t endW = wordOf(end);
    bool others = true;
    if (endW <= w + 1 && w + 1 < markedWords_) {
      const bool sameWord = endW == w;
      const std::uint64_t toEnd = bitsBelow(bitOf(end));
      others =
          ((events & (sameWord ? toEnd : kAll)) | (sameWord ? 0 : marks.event[w + 1] & toEnd)) != 0;
    }
    for (std::size_t v = w; others;) {
      std::uint64_t more = v == w ? events : marks.event[v];
      if (v == endW) more &= bitsBelow(bitOf(end));
      for (; more != 0; more &= more - 1) {
        const std::size_t a = lowest(v, more);
        found |= phrases.within(phrases.matchAt(buffer_, a, limit_, wanted), a, first, last);
      }
      if (v++ == endW) break;
    }
    cur = checked = pos_ = next;
    w = wordOf(cur);
    events = 0;
    if (w < endWord) {
      if (w >= markedWords_) markUpTo(marker, w + 1);
      events = marks.event[w] & bitsFrom(bitOf(cur));
    }
    while (nextWord < eventWordCount_ && eventWords[nextWord] <= w) ++nextWord;
    if (found != 0) {
      batch[batched] = FoundItem{std::string_view(buffer_ + first, last - first), found};
      batchNext[batched] = next;
      if (++batched == kBatch && handOver()) return true;
    }
  }
}

}  // namespace qtally
