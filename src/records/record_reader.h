#ifndef QTALLY_RECORDS_RECORD_READER_H_
#define QTALLY_RECORDS_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "records/number_text.h"

namespace qtally {

class FileTable;

inline constexpr std::size_t kDefaultBufferSize = 64 * 1024;

// Told by a RecordReader before each read of its file.
class ReadWatcher {
 public:
  virtual void beforeRead() = 0;

 protected:
  ~ReadWatcher() = default;
};

// A file open for reading, item by item or line by line, by the rules of the
// record files that docs/file_formats.md describes ("Record files", "Number
// text"). A byte 26 (Ctrl-Z) ends the data; NUL bytes are dropped wherever
// they occur. Every failure (open, read, an item or line longer than a text
// can hold, a read with no data left) is thrown as a Failure naming the path.
class RecordReader {
 public:
  // Opens `path`; fails with "cannot open PATH: reason".
  RecordReader(FileTable& files, std::string path, std::size_t bufferSize = kDefaultBufferSize);
  // A reader of `source`, a file open already, read by position from
  // `offset` on; several readers may share one file so. The reads fall where
  // those of a reader from the start would: the buffer is filled from a
  // multiple of `bufferSize`, and the fill that holds `offset` is made at
  // once, told to no watcher. Fails as a read does. `path` is the file's
  // and `description` what messages call it (FileTable::describe, taken
  // beforehand: this reader may work on a thread of its own). The reader
  // never closes the file.
  RecordReader(FileTable& files, std::string path, std::string description, File& source,
               std::uint64_t offset, std::size_t bufferSize);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next item: quoted ("..." kept whole) or unquoted (up to a comma or a
  // line end, trimmed). Fails when only spaces are left before the end.
  std::string readItem();
  // The same into `item`, whose room is used again.
  void readItemInto(std::string& item);
  // As readItem, but answers false instead of failing when only spaces are
  // left before the end of the data.
  bool readItemUnlessBlank(std::string& item);
  // The next item as a number; a space ends it as a comma does.
  Count readNumber();
  // The rest of the current line. Fails when no data is left.
  std::string readLine();
  // True when no data is left; never consumes data.
  bool atEnd();

  // Where the first byte of `item` stands in the file, counted from 0: for
  // an item in the buffer (as ItemScanner hands them over), or else the item
  // readItemUnlessBlank read last (its opening double quote, if quoted).
  std::uint64_t offsetOf(std::string_view item) const;
  static constexpr std::uint64_t kNoOffset = ~std::uint64_t{0};
  // Where the byte 26 that ended the data stands, or kNoOffset.
  std::uint64_t ctrlZOffset() const { return ctrlZAt_; }
  // The double quote of a quoted item that the end of the data ended, no
  // later quote closing it; or kNoOffset.
  std::uint64_t openQuoteOffset() const { return openQuoteAt_; }
  // The start of the item that failed a read as too long for a text, or
  // kNoOffset.
  std::uint64_t tooLongItemOffset() const { return tooLongAt_; }
  // How many LFs not right after a CR the item read has met outside quoted
  // items: line ends of LF alone, which the item read does not take for
  // line ends. (Counted where the item read drops them, at no cost to a
  // log of CR LF lines.)
  std::uint64_t strayLineFeeds() const { return strayLineFeeds_; }
  // How many bytes have been read from the file.
  std::uint64_t bytesRead() const { return consumed_ + limit_; }

  // What follows the byte 26 that ended the data.
  struct AfterCtrlZ {
    std::uint64_t bytes = 0;  // of the file as it stands now
    // Whether any of them is other than a Ctrl-Z, a CR or an LF: a tail of
    // those is the padding of a DOS file, no data left unread.
    bool data = false;
  };
  // Reads on past the Ctrl-Z as far as the first byte that is not padding,
  // mostly no farther than the buffer at hand. Fails as a read does.
  // REQUIRES: open, ctrlZOffset() set.
  AfterCtrlZ readAfterCtrlZ();

  // Releases the file. REQUIRES: open.
  void close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // The buffer, for a scan that reads it in place (ItemScanner): its bytes
  // are data()[0, limit()), and the next one to be read is at position().
  // kFrontRoom bytes before it and kBackRoom bytes after the limit are
  // readable, and the byte before it is no CR. The buffer stays in place
  // while the reader is open; its bytes change only when it is filled anew.
  static constexpr std::size_t kFrontRoom = 16;
  static constexpr std::size_t kBackRoom = 128;
  const char* data() const { return buffer_; }
  std::size_t position() const { return pos_; }
  std::size_t limit() const { return limit_; }
  std::size_t capacity() const { return bufferSize_; }
  // Where data()[0] stands in the file.
  std::uint64_t bufferOffset() const { return consumed_; }
  // The file, for reads by position. REQUIRES: open.
  File& file() { return *source_; }
  // How many times the buffer has been filled.
  std::uint64_t fill() const { return fills_; }
  // True once a Ctrl-Z or the end of the file was met.
  bool dataEnded() const { return endOfData_; }
  // Moves the read position within the buffer. REQUIRES: position <=
  // limit(), at a place where the item read may go on.
  void seek(std::size_t position) { pos_ = position; }
  // After the CR that ended an item, at the read position: an LF right
  // after it is consumed (filling the buffer when it lies past it).
  void finishLineEnd();
  // readItemUnlessBlank of a quoted text and its CR LF that lie whole in
  // the buffer, with no NUL or Ctrl-Z, as a view into the buffer: valid up
  // to the next call on this reader. False, nothing read, for any other
  // item (readItemUnlessBlank then reads it).
  bool takeWholeQuotedLine(std::string_view& item);

  // Tells `watcher` before each read of the file from now on; nullptr for
  // no one.
  void watchReads(ReadWatcher* watcher) { readWatcher_ = watcher; }

 private:
  static constexpr int kEnd = -1;

  int fetch();     // next data byte, or kEnd; NUL skipped, Ctrl-Z ends
  int peek();      // fetch without consuming
  void unfetch();  // give back the one byte last fetched
  bool refill();
  // readItemUnlessBlank of a quoted text and its CR LF that lie whole in
  // the buffer, with no NUL or Ctrl-Z; false, nothing read, for any other.
  bool readWholeQuotedLine(std::string& item);
  // Appends buffer_[from, to) to an item, failing as append would.
  void appendRun(std::string& text, std::size_t from, std::size_t to);
  void append(std::string& text, unsigned char byte);
  std::string describe() const;
  [[noreturn]] void failTooLong(const char* what);
  [[noreturn]] void failNoData(const char* what);

  FileTable& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  File* source_ = nullptr;  // file_, or the file read by position
  bool byPosition_ = false;
  std::string description_;  // for a reader by position
  std::size_t bufferSize_;
  std::vector<char> storage_;  // kFrontRoom, the buffer, kBackRoom
  char* buffer_;
  std::size_t pos_ = 0;
  std::size_t limit_ = 0;
  std::uint64_t consumed_ = 0;          // bytes of the file before buffer_[0]
  ReadWatcher* readWatcher_ = nullptr;  // told before each read
  bool endOfData_ = false;              // a Ctrl-Z or the end of the file was met
  bool endFlag_ = false;                // the end test answered true
  std::uint64_t fills_ = 0;             // times the buffer was filled
  // For offsetOf and the end offsets: a store or two per item read by the
  // rules, nothing per item in the buffer.
  std::uint64_t itemStart_ = 0;  // of the item readItemUnlessBlank read last
  std::uint64_t ctrlZAt_ = kNoOffset;
  std::uint64_t openQuoteAt_ = kNoOffset;
  std::uint64_t tooLongAt_ = kNoOffset;
  std::uint64_t strayLineFeeds_ = 0;
  std::uint64_t afterDroppedCr_ = kNoOffset;  // the offset after the last CR dropped
};

}  // namespace qtally

#endif  // QTALLY_RECORDS_RECORD_READER_H_
