#ifndef QTALLY_ITEMSCAN_ITEM_SCANNER_H_
#define QTALLY_ITEMSCAN_ITEM_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "itemscan/byte_marker.h"
#include "itemscan/mark_bits.h"
#include "itemscan/phrase_finder.h"
#include "records/record_reader.h"

namespace qtally {

// An item in which a wanted phrase occurs, and which of the wanted phrases
// (bit i for phrases[i]).
struct FoundItem {
  std::string_view item;
  std::uint32_t found;
};

// Receives the items of ItemScanner::scan in which a phrase occurs. It is
// told before each read of the file, once it has been handed every item that
// lies before it (ReadWatcher::beforeRead; by default nothing is done): what
// the sink holds back can be settled then in the order the plain loop would
// have it, before the read.
class ItemSink : public ReadWatcher {
 public:
  virtual ~ItemSink() = default;
  // `item` is the item as readItem gives it, valid until the call returns;
  // bit i of `found` is set when phrases[i] occurs in it and is wanted (the
  // phrases not wanted are not looked for). Answers which phrases the sink
  // wants from now on (bit i for phrases[i]): items that hold none of them
  // are passed over, unbuilt. The scan begins wanting all.
  virtual std::uint32_t onItem(std::string_view item, std::uint32_t found) = 0;
  // Several items in a row, taken in turn by onItem until one makes the
  // sink want other phrases than `wanted` (the answers limited to `all`):
  // then `wanted` becomes those, and the items after it are not taken.
  // Answers how many were taken.
  virtual std::size_t onItems(std::span<const FoundItem> items, std::uint32_t all,
                              std::uint32_t& wanted) {
    return takeInTurn(*this, items, all, wanted);
  }
  void beforeRead() override {}

 protected:
  // onItems as a sink of type Sink takes them: a final sink's onItem is
  // called directly.
  template <class Sink>
  static std::size_t takeInTurn(Sink& sink, std::span<const FoundItem> items, std::uint32_t all,
                                std::uint32_t& wanted) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::uint32_t next = sink.onItem(items[i].item, items[i].found) & all;
      if (next != wanted) {
        wanted = next;
        return i + 1;
      }
    }
    return items.size();
  }
};

// The item read over the rest of a file, building only the items in which
// a wanted phrase occurs (item_scanner.cpp tells how).
class ItemScanner {
 public:
  // REQUIRES: 1 to 32 phrases, none empty, live while the scanner is.
  ItemScanner(RecordReader& reader, std::span<const std::string_view> phrases);
  ItemScanner(const ItemScanner&) = delete;
  ItemScanner& operator=(const ItemScanner&) = delete;

  // Reads the rest of the reader's file item by item, as
  //   while (!atEnd() && readItemUnlessBlank(item)) { ... }
  // would, and hands `sink` every item in which one or more of the phrases
  // it wants occur. The other items are passed over without being built.
  // The file is read at the same points, and fails in the same way, as by
  // that loop.
  void scan(ItemSink& sink) { scan(sink, kNoStop); }
  // The same up to the first item that begins `stopAt` bytes or more into
  // the file: the scan ends before it, with the reader's position at its
  // start (where the item read would begin it).
  void scan(ItemSink& sink, std::uint64_t stopAt);
  static constexpr std::uint64_t kNoStop = ~std::uint64_t{0};

 private:
  // Where the walk of the events stands: the bits of word `word` not looked
  // at yet, the words after it that hold events (eventWords_[listed, ...)),
  // where the next item begins, and up to where the items are known to fit
  // in a text.
  struct Cursor {
    std::size_t word;
    std::uint64_t events;
    std::size_t listed;
    std::size_t itemStart;
    std::size_t checked;
  };
  // The event at hand: its place, bit `bit` of word `word`, whether it is an
  // irregular byte, and the phrases that begin there.
  struct Event {
    std::size_t at;
    std::size_t word;
    unsigned bit;
    bool irregular;
    std::uint32_t phrases;
  };
  // An item in the buffer: where it starts, the boundary that ends it, and
  // where the next item starts.
  struct ItemSpan {
    std::size_t start;
    std::size_t end;
    std::size_t next;
  };
  // The bytes of an item that readItem keeps: data[first, last).
  struct TextSpan {
    std::size_t first;
    std::size_t last;
  };
  // How walkToItem settles the item of an event.
  enum class Walk { kItem, kPassOver, kStop, kStopAtLineEnd };
  // The items settled from the marks, handed over a few at a time.
  struct Batch {
    static constexpr std::size_t kSize = 32;
    FoundItem items[kSize];
    std::size_t next[kSize];  // where the item after each begins
    std::size_t count = 0;
  };

  static constexpr std::uint64_t kNoFill = ~std::uint64_t{0};

  void want(std::uint32_t phrases);
  void startFill();
  void markUpTo(std::size_t endWord);
  void forgetMarksFrom(std::size_t word);

  bool takeMarkedItems(ItemSink& sink, std::uint32_t& wanted);
  bool takeWindowItems(Cursor& at, Batch& batch, ItemSink& sink, std::uint32_t& wanted);
  bool nextEvent(Cursor& at);
  bool takeLastItem(Cursor at, Batch& batch, ItemSink& sink, std::uint32_t& wanted);
  bool handOver(Batch& batch, ItemSink& sink, std::uint32_t& wanted);
  bool quoteInsideItem(std::size_t x, std::size_t itemStart, std::uint32_t wanted) const;
  bool windowItem(const Cursor& at, const Event& event, ItemSpan& item);
  Walk walkToItem(Cursor at, Event& event, std::uint32_t wanted, ItemSpan& item);
  TextSpan itemText(std::size_t start, std::size_t end) const;
  FoundItem foundItem(const Cursor& at, const Event& event, std::uint32_t wanted,
                      const ItemSpan& item) const;
  void moveTo(Cursor& at, std::size_t itemStart);

  std::size_t afterBoundary(std::size_t boundary) const;
  std::size_t firstLongItem(std::size_t& from, std::size_t to) const;
  bool plainAfter(std::size_t from, std::size_t to) const;

  RecordReader& reader_;
  const char* data_;  // the reader's buffer, which stays in place
  PhraseFinder phrases_;
  // Only the phrases wanted are marked; when the sink wants others, the
  // marks from the item at hand on are made anew.
  std::optional<ByteMarker> marker_;
  std::vector<Anchor> anchors_;
  std::uint32_t wanted_;

  // The marks: one bit per byte of the buffer, three words per 64 bytes
  // (Marks). They are made a stretch at a time as the scan comes to them,
  // so that the bytes and their marks are still at hand in the cache when
  // the items are taken; markedWords_ words of fill markedFill_ are marked.
  std::vector<std::uint64_t> markWords_;
  Marks marks_{};  // in markWords_
  std::uint64_t markedFill_ = kNoFill;
  std::size_t markedWords_ = 0;
  std::uint64_t stopAt_ = kNoStop;  // as scan was told
  std::size_t limit_ = 0;           // the bytes of the fill marked, up to stopAt_
  std::size_t dataWords_ = 0;       // and the words they take
  // The items that takeMarkedItems has settled and not yet handed over (a
  // member rather than a local, so that its stores are told apart from the
  // other members': they stay in registers).
  Batch batch_;
  // The marked words that hold events, in order.
  std::vector<std::uint32_t> eventWords_;
  std::size_t eventWordCount_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_ITEMSCAN_ITEM_SCANNER_H_
