// ItemScanner: the item read over a whole file, building only the items
// that hold a phrase.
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
// buffer, or one that may be too long for a text is read by the reader's
// readItemUnlessBlank, byte rule by byte rule. The buffer is refilled only
// there, when the item read needs the next byte, so reads happen at the same
// points as in the plain loop and a failure strikes at the same item.

#include "itemscan/item_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/text.h"

namespace qtally {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint32_t kAllPhrases = ~std::uint32_t{0};

// How many words are marked at a time: 8 KiB of the buffer, whose bytes and
// marks stay in the first-level cache while its items are taken.
constexpr std::size_t kMarkStretch = 128;

// The kinds of marks of a buffer (Marks), one after the other in markWords_.
constexpr std::size_t kMarkKinds = 3;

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

// The marks read the byte before the buffer, and up to the rest of the
// data's last word and kMaxOffset bytes past the limit; a phrase test reads
// kReach bytes from a place before it.
static_assert(RecordReader::kFrontRoom >= 1);
static_assert(RecordReader::kBackRoom >= kBytesPerMarkWord + ByteMarker::kMaxOffset);
static_assert(RecordReader::kBackRoom >= PhraseFinder::kReach);

ItemScanner::ItemScanner(RecordReader& reader, std::span<const std::string_view> phrases)
    : reader_(reader), data_(reader.data()), phrases_(phrases), wanted_(phrases_.all()) {
  const std::size_t words = (reader.capacity() + kBytesPerMarkWord - 1) / kBytesPerMarkWord;
  markWords_.assign(kMarkKinds * words, 0);
  marks_ = Marks{markWords_.data(), markWords_.data() + words, markWords_.data() + 2 * words};
  // (One more than the words, so that the entry after the last may be read.)
  eventWords_.assign(words + 1, 0);
}

void ItemScanner::scan(ItemSink& sink, std::uint64_t stopAt) {
  stopAt_ = stopAt;
  struct Watching {
    RecordReader& reader;
    ~Watching() { reader.watchReads(nullptr); }
  } watching{reader_};
  reader_.watchReads(&sink);
  const std::uint32_t all = phrases_.all();
  want(all);
  std::string item;
  for (;;) {
    // The reader's position is where the next item begins.
    if (stopAt != kNoStop && reader_.bufferOffset() + reader_.position() >= stopAt) return;
    if (marker_ && !reader_.dataEnded() && reader_.position() < reader_.limit()) {
      if (markedFill_ != reader_.fill()) startFill();
      std::uint32_t next = wanted_;
      if (takeMarkedItems(sink, next)) {
        want(next);
        continue;
      }
      // The marks may have taken every item up to the stop.
      if (stopAt != kNoStop && reader_.bufferOffset() + reader_.position() >= stopAt) return;
    }
    // One item by the rules: one that the marks cannot settle, or the first
    // of a new buffer.
    if (!reader_.readItemUnlessBlank(item)) return;
    if (const std::uint32_t found = phrases_.findIn(item) & wanted_; found != 0) {
      if (const std::uint32_t next = sink.onItem(item, found) & all; next != wanted_) want(next);
    }
  }
}

// Looks for `phrases` from the item at hand on.
void ItemScanner::want(std::uint32_t phrases) {
  wanted_ = phrases & phrases_.all();
  marker_.reset();
  if (phrases_.anchorsOf(wanted_, &anchors_)) marker_.emplace(anchors_);
  forgetMarksFrom(wordOf(reader_.position()));
}

// A new fill of the buffer: marked from the word of the read position on,
// since the bytes before it are taken already.
void ItemScanner::startFill() {
  markedFill_ = reader_.fill();
  markedWords_ = wordOf(reader_.position());
  eventWordCount_ = 0;
  limit_ = reader_.limit();
  // The marks end where the scan does: an item that runs on past there is
  // the last, read by the rules like one that runs on past the buffer.
  if (const std::uint64_t offset = reader_.bufferOffset(); stopAt_ - offset < limit_) {
    limit_ = static_cast<std::size_t>(stopAt_ - offset);
  }
  dataWords_ = (limit_ + kBytesPerMarkWord - 1) / kBytesPerMarkWord;
}

// Marks the words of this fill up to `endWord` (not included), a stretch of
// kMarkStretch words at least.
[[gnu::noinline]] void ItemScanner::markUpTo(std::size_t endWord) {
  endWord = std::min(dataWords_, std::max(endWord, markedWords_ + kMarkStretch));
  if (endWord <= markedWords_) return;
  const Marks all = marks_;
  const std::size_t first = markedWords_;
  eventWordCount_ += marker_->mark(
      data_ + first * kBytesPerMarkWord, endWord - first,
      Marks{all.boundary + first, all.irregular + first, all.event + first},
      EventWordList{eventWords_.data() + eventWordCount_, static_cast<std::uint32_t>(first)});
  markedWords_ = endWord;
  // Bytes past the data are whatever an earlier fill left: no marks there.
  if (endWord == dataWords_) {
    if (const unsigned used = bitOf(limit_); used != 0) {
      all.boundary[endWord - 1] &= bitsBelow(used);
      all.irregular[endWord - 1] &= bitsBelow(used);
      all.event[endWord - 1] &= bitsBelow(used);
    }
  }
}

// Drops the marks of the words from `word` on, to be made anew.
void ItemScanner::forgetMarksFrom(std::size_t word) {
  if (word >= markedWords_) return;
  markedWords_ = word;
  while (eventWordCount_ > 0 && eventWords_[eventWordCount_ - 1] >= word) --eventWordCount_;
}

// Where the next item begins after the item ended by the comma or CR at
// `boundary`, or kNone when that is not settled yet: after a CR an LF is
// consumed, and the byte that tells may lie past a NUL or past the buffer.
// Without branches: the byte after the buffer's last is readable.
std::size_t ItemScanner::afterBoundary(std::size_t boundary) const {
  const bool cr = static_cast<unsigned char>(data_[boundary]) == kCr;  // else a comma
  const unsigned char next = static_cast<unsigned char>(data_[boundary + 1]);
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
std::size_t ItemScanner::firstLongItem(std::size_t& from, std::size_t to) const {
  const std::uint64_t* boundary = marks_.boundary;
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
bool ItemScanner::plainAfter(std::size_t from, std::size_t to) const {
  const std::uint64_t* irregular = marks_.irregular;
  for (std::size_t at = nextMark(irregular, from, to); at < to;
       at = nextMark(irregular, at + 1, to)) {
    if (static_cast<unsigned char>(data_[at]) != kQuote) return false;
  }
  return true;
}

// REQUIRES: the read position at the start of an item (the item before it
// and its line end consumed) and before the limit, marker_ marking the
// anchors of `wanted`. Takes the items that the marks settle and leaves the
// read position at the start of the first one they do not. Answers true,
// with `wanted` changed and the read position at the next item, when the
// sink comes to want other phrases.
bool ItemScanner::takeMarkedItems(ItemSink& sink, std::uint32_t& wanted) {
  // The events (irregular bytes and possible phrases) are walked word by
  // word, from one word that holds events to the next.
  const std::size_t position = reader_.position();
  const std::size_t w = wordOf(position);
  if (w >= markedWords_) markUpTo(w + 1);
  Cursor at{w, marks_.event[w] & bitsFrom(bitOf(position)), 0, position, position};
  const std::uint32_t* const eventWords = eventWords_.data();
  at.listed = static_cast<std::size_t>(
      std::upper_bound(eventWords, eventWords + eventWordCount_, w) - eventWords);
  // The items are handed over a few at a time. Those after the one that
  // makes the sink want other phrases are not handed over: the read
  // position goes back to the item after it, and they are taken again with
  // the new marks. Every return hands over what is held, before the buffer
  // may change.
  Batch& batch = batch_;
  batch.count = 0;
  for (;;) {
    // Most events are settled by the marks of their words alone, in a loop
    // of their own; the others, one at a time, here.
    if (takeWindowItems(at, batch, sink, wanted)) return true;
    // The next event; every item before the one holding it is plain and
    // phrase-free, and is passed over.
    if (!nextEvent(at)) return takeLastItem(at, batch, sink, wanted);
    Event event;
    event.bit = static_cast<unsigned>(std::countr_zero(at.events));
    at.events &= at.events - 1;
    event.word = at.word;
    event.at = at.word * kBytesPerMarkWord + event.bit;
    event.irregular = (marks_.irregular[at.word] >> event.bit) & 1;
    // An anchor that begins no phrase, or none that is wanted, is passed
    // over like any other byte.
    event.phrases = event.irregular ? 0 : phrases_.matchAt(data_, event.at, limit_, kAllPhrases);
    if (!event.irregular && (event.phrases & wanted) == 0) continue;
    if (event.irregular && static_cast<unsigned char>(data_[event.at]) == kQuote &&
        quoteInsideItem(event.at, at.itemStart, wanted)) {
      continue;
    }
    // The item holding the event: where it starts, the boundary that ends
    // it, and where the next one starts. Mostly the marks of the words
    // around it settle it at once; else they are walked as far as it takes.
    ItemSpan item;
    if (event.irregular || event.at - at.checked > kMaxTextLength || !windowItem(at, event, item)) {
      switch (walkToItem(at, event, wanted, item)) {
        case Walk::kItem:
          break;
        case Walk::kPassOver:
          continue;
        case Walk::kStop:
          reader_.seek(item.start);
          return handOver(batch, sink, wanted);
        case Walk::kStopAtLineEnd:
          if (handOver(batch, sink, wanted)) return true;
          reader_.seek(item.start);
          reader_.finishLineEnd();
          return false;
      }
    }
    const FoundItem found = foundItem(at, event, wanted, item);
    moveTo(at, item.next);
    if (found.found != 0) {
      batch.items[batch.count] = found;
      batch.next[batch.count] = item.next;
      if (++batch.count == Batch::kSize && handOver(batch, sink, wanted)) return true;
    }
  }
}

// The events that the marks settle, taken as takeMarkedItems
// takes them but in a loop of their own, which keeps the walk in
// registers: a place where no wanted phrase begins and a double quote inside
// an item are passed over, and a wanted phrase is taken when its item lies
// in its word and the words on either side, as windowItem settles it, with
// no other event after it in the item. Stops at the first event that needs
// more (left in the cursor), or when the events of the data are all
// taken, marking on as needed. True, as handOver, when the sink comes to
// want other phrases.
bool ItemScanner::takeWindowItems(Cursor& at, Batch& batch, ItemSink& sink, std::uint32_t& wanted) {
  const char* const data = data_;
  const std::uint64_t* const boundary = marks_.boundary;
  const std::uint64_t* const eventMarks = marks_.event;
  const std::uint64_t* const irregular = marks_.irregular;
  const std::uint32_t* const eventWords = eventWords_.data();
  std::size_t listedEnd = eventWordCount_;
  // Words 1 to markedWords_ - 2, w - 1 below this, have a marked word on
  // either side. Marking on lists more words, and moves this on.
  std::size_t windows = 0;
  const auto marked = [&] {
    listedEnd = eventWordCount_;
    windows = markedWords_ >= 2 ? markedWords_ - 2 : 0;
  };
  marked();
  const std::size_t limit = limit_;
  const std::uint32_t want = wanted;
  // (The cursor's item start and how far the items are checked are one
  // place here, as moveTo leaves them.)
  std::size_t w = at.word;
  std::uint64_t events = at.events;
  std::size_t listed = at.listed;
  std::size_t itemStart = at.itemStart;
  std::size_t count = batch.count;
  for (;;) {
    if (events == 0) {
      if (listed == listedEnd) {
        if (markedWords_ >= dataWords_) break;
        markUpTo(markedWords_ + 1);
        marked();
        continue;
      }
      w = eventWords[listed++];
      events = eventMarks[w];
      continue;
    }
    const std::uint64_t event = events & (0 - events);
    const std::size_t x = lowest(w, events);
    if ((irregular[w] & event) != 0) {
      if (static_cast<unsigned char>(data[x]) != kQuote || !quoteInsideItem(x, itemStart, want)) {
        break;
      }
      events ^= event;
      continue;
    }
    const std::uint32_t phrases = phrases_.matchAt(data, x, limit, want);
    if (phrases == 0) {
      events ^= event;
      continue;
    }
    if (w - 1 >= windows) {
      if (w == 0 || w + 1 >= dataWords_) break;
      markUpTo(w + 2);
      marked();
    }
    if (x - itemStart > kMaxTextLength) break;
    // The item starts after the last boundary before x, in this word or
    // the one before, unless the item start lies after it ...
    const std::uint64_t here = boundary[w];
    const std::uint64_t below = here & (event - 1);
    const std::uint64_t before = below != 0 ? below : boundary[w - 1];
    std::size_t start = itemStart;
    if (before != 0) {
      const std::size_t b = highest(below != 0 ? w : w - 1, before);
      if (b >= itemStart) {
        start = b + 1 +
                static_cast<std::size_t>((static_cast<unsigned char>(data[b]) == kCr) &
                                         (static_cast<unsigned char>(data[b + 1]) == kLf));
        if (start > x) break;
      }
    } else if (itemStart < (w - 1) * kBytesPerMarkWord) {
      break;
    }
    // ... and ends at the first boundary after x, in this word or the
    // next. No event lies after x up to the byte after that boundary
    // (every irregular byte is one): so the next item starts before the
    // next event, which is found from the marks without waiting for it.
    const std::uint64_t above = here & (0 - (event << 1));
    const std::uint64_t after = above != 0 ? above : boundary[w + 1];
    if (after == 0) break;
    const std::size_t end = lowest(above != 0 ? w : w + 1, after);
    const std::size_t through = end + 1;
    const std::uint64_t upTo = ~bitsAfter(bitOf(through));
    const std::uint64_t rest = events ^ event;
    const std::size_t throughWord = wordOf(through);
    if (throughWord > w + 1 ||
        (throughWord == w ? rest & upTo : rest | (eventMarks[w + 1] & upTo)) != 0) {
      break;
    }
    // As afterBoundary: the boundary lies before the limit, and the byte
    // after it is readable.
    const bool cr = static_cast<unsigned char>(data[end]) == kCr;
    const unsigned char following = static_cast<unsigned char>(data[end + 1]);
    if (cr && (end + 1 >= limit || following == kNul)) break;
    const std::size_t next = end + 1 + static_cast<std::size_t>(cr & (following == kLf));
    const auto [first, last] = itemText(start, end);
    const std::uint32_t found = phrases_.within(phrases, x, first, last);
    batch.items[count] = FoundItem{std::string_view(data + first, last - first), found};
    batch.next[count] = next;
    count += found != 0 ? 1 : 0;
    // The cursor moves on to the next item, and to the events after x:
    // those of this word, then of the words listed, all after its start.
    itemStart = next;
    events = rest;
    if (count == Batch::kSize) {
      batch.count = count;
      if (handOver(batch, sink, wanted)) return true;
      count = 0;
    }
  }
  at = Cursor{w, events, listed, itemStart, itemStart};
  batch.count = count;
  return false;
}

// Moves the cursor to the next event, marking on as needed: false when
// there is none left in the data.
[[gnu::always_inline]] inline bool ItemScanner::nextEvent(Cursor& at) {
  while (at.events == 0) {
    if (at.listed < eventWordCount_) {
      // (The last word's events may all lie past the data.)
      at.word = eventWords_[at.listed++];
      at.events = marks_.event[at.word];
      continue;
    }
    if (markedWords_ >= dataWords_) return false;
    markUpTo(markedWords_ + 1);
  }
  return true;
}

// No event is left: the item at the last boundary runs on past the buffer
// (or the buffer ends with a boundary), and is read by the rules; so is an
// item before it that may be too long for a text.
[[gnu::noinline]] bool ItemScanner::takeLastItem(Cursor at, Batch& batch, ItemSink& sink,
                                                 std::uint32_t& wanted) {
  std::size_t checked = at.checked;
  if (limit_ - checked > kMaxTextLength) {
    if (const std::size_t start = firstLongItem(checked, limit_); start != kNone) {
      reader_.seek(start);
      return handOver(batch, sink, wanted);
    }
  }
  if (handOver(batch, sink, wanted)) return true;
  const std::size_t before = lastMark(marks_.boundary, at.itemStart, limit_);
  reader_.seek(at.itemStart);
  if (before != kNone) {
    const std::size_t start = afterBoundary(before);
    if (start != kNone) {
      reader_.seek(start);
    } else {
      // Its LF is looked for in the next buffer, as the item read does.
      reader_.seek(before + 1);
      reader_.finishLineEnd();
    }
  }
  return false;
}

// Hands the batch to the sink. True, with `wanted` changed and the read
// position at the item after the one that changed it, when the sink comes
// to want other phrases.
bool ItemScanner::handOver(Batch& batch, ItemSink& sink, std::uint32_t& wanted) {
  if (batch.count == 0) return false;
  std::uint32_t next = wanted;
  const std::size_t taken =
      sink.onItems(std::span<const FoundItem>(batch.items, batch.count), phrases_.all(), next);
  const std::size_t resume = batch.next[taken - 1];
  batch.count = 0;
  if (next == wanted) return false;
  wanted = next;
  reader_.seek(resume);
  return true;
}

// True for a double quote after a byte of its item, with only spaces
// between: it is not the item's first byte after its spaces, so it is a byte
// like any other, passed over unless a wanted phrase begins there. The byte
// before the spaces belongs to the item unless it is a boundary or the LF
// after one. (Every irregular byte before it is taken already, so none lies
// between.)
[[gnu::always_inline]] inline bool ItemScanner::quoteInsideItem(std::size_t x,
                                                                std::size_t itemStart,
                                                                std::uint32_t wanted) const {
  std::size_t p = x;
  while (p > itemStart && static_cast<unsigned char>(data_[p - 1]) == kSpace) --p;
  const unsigned char before = p > itemStart ? static_cast<unsigned char>(data_[p - 1]) : kCr;
  return before != kComma && before != kCr && before != kLf &&
         phrases_.matchAt(data_, x, limit_, wanted) == 0;
}

// The item holding a phrase at the event, from the marks of the words
// around it alone: true, with its span, when it starts at the cursor's item
// start or after a boundary in the word before or the event's, ends in the
// event's word or the next, and holds no irregular byte after the event.
// Else false: the marks are to be walked. The common cases are told apart
// without branches. REQUIRES: the event is not irregular, no irregular byte
// but a passed-over double quote between the item start and the event, the
// words up to the event's marked.
[[gnu::always_inline]] inline bool ItemScanner::windowItem(const Cursor& at, const Event& event,
                                                           ItemSpan& item) {
  const std::size_t w = event.word;
  const unsigned bit = event.bit;
  if (w == 0 || w + 1 >= dataWords_) return false;
  if (w + 1 >= markedWords_) markUpTo(w + 2);
  const std::uint64_t* const boundary = marks_.boundary;
  const std::uint64_t* const irregular = marks_.irregular;
  // The last boundary before the event, counted from the start of word w - 1.
  const std::size_t base = (w - 1) * kBytesPerMarkWord;
  const int inWord = 63 - std::countl_zero(boundary[w] & bitsBelow(bit));
  const int inPrevious = 63 - std::countl_zero(boundary[w - 1]);
  const int before = inWord >= 0 ? 64 + inWord : inPrevious;  // -1 for none
  if (before < 0 || base + static_cast<std::size_t>(before) < at.itemStart) {
    // None after the item start: the item starts there, if it lies in
    // these words.
    if (at.itemStart < base) return false;
    item.start = at.itemStart;
  } else {
    // Where the item after that boundary begins: after a CR, the LF that
    // follows it is consumed. The byte after the boundary lies before the
    // event, so it is in the buffer and no NUL (none is left before it).
    const std::size_t b = base + static_cast<std::size_t>(before);
    item.start = b + 1 +
                 static_cast<std::size_t>((static_cast<unsigned char>(data_[b]) == kCr) &
                                          (static_cast<unsigned char>(data_[b + 1]) == kLf));
    if (item.start > event.at) return false;
  }
  // The first boundary after the event, counted from the start of word w.
  const int inThis = std::countr_zero(boundary[w] & bitsAfter(bit));
  const int inNext = std::countr_zero(boundary[w + 1]);
  const int after = inThis < 64 ? inThis : 64 + inNext;  // 128 for none
  if (after >= 128) return false;
  item.end = w * kBytesPerMarkWord + static_cast<std::size_t>(after);
  const std::uint64_t toEnd = bitsBelow(static_cast<unsigned>(after) & 63);
  const std::uint64_t irregularAfter =
      (irregular[w] & bitsAfter(bit) & (after < 64 ? toEnd : kAll)) |
      (irregular[w + 1] & (after < 64 ? 0 : toEnd));
  if (irregularAfter != 0) return false;
  item.next = afterBoundary(item.end);
  return item.next != kNone;
}

// The item holding the event, settled by walking the marks as far as it
// takes, where windowItem cannot settle it: kItem with its span; kPassOver
// for a double quote inside an item that begins no phrase wanted; else the
// item at item.start is to be read by the rules, once the line end there is
// finished for kStopAtLineEnd. A double quote inside an item becomes an
// event of the phrases that begin there. (The cursor is the walk's own
// copy: how far the items are known to fit moves on within the walk alone,
// and the item taken moves the cursor past it anyway.)
ItemScanner::Walk ItemScanner::walkToItem(Cursor at, Event& event, std::uint32_t wanted,
                                          ItemSpan& item) {
  const std::size_t w = event.word;
  const unsigned bit = event.bit;
  const std::size_t x = event.at;
  // The item holding x begins after the last boundary before x.
  item.start = at.itemStart;
  {
    const std::uint64_t below = marks_.boundary[w] & bitsBelow(bit);
    const std::size_t before = below != 0
                                   ? highest(w, below)
                                   : lastMark(marks_.boundary, at.itemStart, w * kBytesPerMarkWord);
    if (before != kNone && before >= at.itemStart) {
      item.start = afterBoundary(before);
      if (item.start == kNone) {
        // The item before ends at a CR whose LF is to be looked for past
        // a NUL: as the item read does it.
        item.start = before + 1;
        return Walk::kStopAtLineEnd;
      }
    }
  }
  if (event.irregular && static_cast<unsigned char>(data_[x]) == kQuote &&
      skipSpaces(data_, item.start, x) != x) {
    // A double quote opens a quoted item only as the item's first byte
    // after its spaces; elsewhere it is a byte like any other, and may
    // begin a phrase.
    event.phrases = phrases_.matchAt(data_, x, limit_, kAllPhrases);
    if ((event.phrases & wanted) == 0) return Walk::kPassOver;
    event.irregular = false;
  }
  // The items before the one at item.start end before x: none may be too
  // long.
  if (x - at.checked > kMaxTextLength) {
    if (const std::size_t start = firstLongItem(at.checked, x);
        start != kNone && start < item.start) {
      item.start = start;
      return Walk::kStop;
    }
  }
  if (event.irregular) {
    // The item at item.start is quoted, or holds a NUL, a Ctrl-Z or a
    // stray LF: it is read by the rules.
    return Walk::kStop;
  }
  // A phrase at x, in the item from item.start to the next boundary.
  item.end = limit_;
  std::uint64_t irregularAfter = 0;  // between x and the end
  {
    const std::uint64_t above = bitsAfter(bit);
    std::uint64_t boundaries = marks_.boundary[w] & above;
    std::uint64_t irregulars = marks_.irregular[w] & above;
    for (std::size_t v = w;;) {
      if (boundaries != 0) {
        item.end = lowest(v, boundaries);
        irregularAfter |= irregulars & bitsBelow(bitOf(item.end));
        break;
      }
      irregularAfter |= irregulars;
      if (++v >= dataWords_) break;
      if (v >= markedWords_) markUpTo(v + 1);
      boundaries = marks_.boundary[v];
      irregulars = marks_.irregular[v];
    }
  }
  const bool plain = irregularAfter == 0 || plainAfter(x + 1, item.end);
  // (The item read skips the spaces before the item; what it keeps of the
  // rest must fit in a text.)
  item.next = item.end == limit_ ? kNone : afterBoundary(item.end);
  if (item.next == kNone || !plain || item.end - item.start > kMaxTextLength) return Walk::kStop;
  return Walk::kItem;
}

// The bytes of the item data[start, end) that readItem keeps: leading
// spaces and tabs, and trailing spaces, removed.
[[gnu::always_inline]] inline ItemScanner::TextSpan ItemScanner::itemText(std::size_t start,
                                                                          std::size_t end) const {
  const unsigned char lead = static_cast<unsigned char>(data_[start]);
  const std::size_t first = lead == kSpace || lead == kTab ? skipBlanks(data_, start, end) : start;
  std::size_t last = end;
  while (last > first && data_[last - 1] == ' ') --last;
  return {first, last};
}

// The item holding a phrase at the event as readItem gives it, with its
// wanted phrases.
[[gnu::always_inline]] inline FoundItem ItemScanner::foundItem(const Cursor& at, const Event& event,
                                                               std::uint32_t wanted,
                                                               const ItemSpan& item) const {
  const auto [first, last] = itemText(item.start, item.end);
  // The one at the event, and those at the events after it.
  std::uint32_t found = phrases_.within(event.phrases & wanted, event.at, first, last);
  // Every place where a wanted phrase begins is an event, and none before
  // this one lies in this item: the events after it in the item may begin
  // more. Mostly there are none, told at once when the item ends in the
  // event's word or the next.
  const std::size_t w = event.word;
  const std::size_t endW = wordOf(item.end);
  bool others = true;
  if (endW <= w + 1 && w + 1 < markedWords_) {
    const bool sameWord = endW == w;
    const std::uint64_t toEnd = bitsBelow(bitOf(item.end));
    others = ((at.events & (sameWord ? toEnd : kAll)) |
              (sameWord ? 0 : marks_.event[w + 1] & toEnd)) != 0;
  }
  for (std::size_t v = w; others;) {
    std::uint64_t more = v == w ? at.events : marks_.event[v];
    if (v == endW) more &= bitsBelow(bitOf(item.end));
    for (; more != 0; more &= more - 1) {
      const std::size_t a = lowest(v, more);
      found |= phrases_.within(phrases_.matchAt(data_, a, limit_, wanted), a, first, last);
    }
    if (v++ == endW) break;
  }
  return FoundItem{std::string_view(data_ + first, last - first), found};
}

// Moves the cursor on to the item that begins at `itemStart`.
[[gnu::always_inline]] inline void ItemScanner::moveTo(Cursor& at, std::size_t itemStart) {
  at.itemStart = at.checked = itemStart;
  at.word = wordOf(itemStart);
  at.events = 0;
  if (at.word < dataWords_) {
    if (at.word >= markedWords_) markUpTo(at.word + 1);
    at.events = marks_.event[at.word] & bitsFrom(bitOf(itemStart));
  }
  while (at.listed < eventWordCount_ && eventWords_[at.listed] <= at.word) ++at.listed;
}

}  // namespace qtally
