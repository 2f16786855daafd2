#ifndef QTALLY_RECORDS_RECORD_READER_H_
#define QTALLY_RECORDS_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "files/file_system.h"
#include "records/number_text.h"

namespace qtally {

class ByteMarker;
class FileTable;
class PhraseFinder;

inline constexpr std::size_t kDefaultBufferSize = 64 * 1024;

// An item in which a wanted phrase occurs, and which of the wanted phrases
// (bit i for phrases[i]).
struct FoundItem {
  std::string_view item;
  std::uint32_t found;
};

// Receives the items of RecordReader::scanItems in which a phrase occurs.
class ItemSink {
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
  // Called before each read of the file, once the sink has been handed
  // every item that lies before it: what the sink holds back can be settled
  // in the order the plain loop would have it, before the read.
  virtual void beforeRead() {}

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

// A file open for reading, item by item or line by line. A byte 26 (Ctrl-Z)
// ends the data; NUL bytes are dropped wherever they occur. Every failure
// (open, read, an item or line longer than a text can hold, a read with no
// data left) is thrown as a Failure naming the path.
class RecordReader {
 public:
  // Opens `path`; fails with "cannot open PATH: reason".
  RecordReader(FileTable& files, std::string path, std::size_t bufferSize = kDefaultBufferSize);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next item: quoted ("..." kept whole) or unquoted (up to a comma or a
  // line end, trimmed). Fails when only spaces are left before the end.
  std::string readItem();
  // As readItem, but answers false instead of failing when only spaces are
  // left before the end of the data.
  bool readItemUnlessBlank(std::string& item);
  template <std::size_t W>
  void readItem(FixedText<W>& field) {
    field.assign(readItem());
  }
  // Reads the rest of the file item by item, as
  //   while (!atEnd() && readItemUnlessBlank(item)) { ... }
  // would, and hands `sink` every item in which one or more of the phrases
  // it wants occur. The other items are passed over without being built:
  // the bytes that can end an item or change how it is read are found many
  // at a time, and the item rules are applied in full only around them. The
  // file is read at the same points, and fails in the same way, as by that
  // loop. REQUIRES: 1 to 32 phrases, none empty.
  void scanItems(std::span<const std::string_view> phrases, ItemSink& sink);
  // The next item as a number; a space ends it as a comma does.
  Count readNumber();
  // The rest of the current line. Fails when no data is left.
  std::string readLine();
  // True when no data is left; never consumes data.
  bool atEnd();

  // Releases the file. REQUIRES: open.
  void close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  static constexpr int kEnd = -1;
  // Room around the buffer: the byte before it is read (never a CR) when the
  // marks of its first byte are made, and the marks and phrase tests read a
  // little past its end.
  static constexpr std::size_t kFrontRoom = 16;
  static constexpr std::size_t kBackRoom = 128;

  int fetch();     // next data byte, or kEnd; NUL skipped, Ctrl-Z ends
  int peek();      // fetch without consuming
  void unfetch();  // give back the one byte last fetched
  bool refill();
  // After the CR that ended an item: an LF right after it is consumed.
  void finishLineEnd();
  // Appends buffer_[from, to) to an item, failing as append would.
  void appendRun(std::string& text, std::size_t from, std::size_t to);
  void append(std::string& text, unsigned char byte);
  [[noreturn]] void failTooLong(const char* what);
  [[noreturn]] void failNoData(const char* what);

  // scanItems, in record_reader_scan.cpp.
  void markUpTo(const ByteMarker& marker, std::size_t endWord);
  bool takeMarkedItems(const ByteMarker& marker, const PhraseFinder& phrases, ItemSink& sink,
                       std::uint32_t& wanted);
  void forgetMarksFrom(std::size_t word);
  bool windowItem(const ByteMarker& marker, const std::uint64_t* boundary,
                  const std::uint64_t* irregular, std::size_t endWord, std::size_t w, unsigned bit,
                  std::size_t cur, std::size_t& start, std::size_t& end, std::size_t& next);
  enum class ItemWalk { kItem, kPassOver, kStop, kStopAtLineEnd };
  ItemWalk walkToItem(const ByteMarker& marker, const PhraseFinder& phrases, std::uint32_t wanted,
                      std::size_t w, unsigned bit, bool irregular, std::size_t cur,
                      std::size_t& checked, std::uint32_t& atX, std::size_t& start,
                      std::size_t& end, std::size_t& next, std::size_t& stopAt);
  std::size_t afterBoundary(std::size_t boundary) const;
  std::size_t firstLongItem(std::size_t& from, std::size_t to) const;
  bool plainAfter(std::size_t from, std::size_t to) const;

  FileTable& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::size_t bufferSize_;
  std::vector<char> storage_;  // kFrontRoom, the buffer, kBackRoom
  char* buffer_;
  std::size_t pos_ = 0;
  std::size_t limit_ = 0;
  std::uint64_t consumed_ = 0;       // bytes of the file before buffer_[0]
  ItemSink* readWatcher_ = nullptr;  // told before each read, in scanItems
  bool endOfData_ = false;           // a Ctrl-Z or the end of the file was met
  bool endFlag_ = false;             // the end test answered true

  // The marks of scanItems: one bit per byte of the buffer, three words per
  // 64 bytes. They are made a stretch at a time as the scan comes to them,
  // so that the bytes and their marks are still at hand in the cache when
  // the items are taken; markedWords_ words of this fill are marked
  // (`fills_` counts the fills, `markedFill_` is the one marked).
  std::vector<std::uint64_t> marks_;
  std::uint64_t fills_ = 0;
  std::uint64_t markedFill_ = 0;
  std::size_t markedWords_ = 0;
  // The marked words that hold events, in order.
  std::vector<std::uint32_t> eventWords_;
  std::size_t eventWordCount_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_RECORDS_RECORD_READER_H_
