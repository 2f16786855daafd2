#ifndef QTALLY_RECORDS_RECORD_READER_H_
#define QTALLY_RECORDS_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/file_system.h"
#include "records/fixed_text.h"
#include "records/number_text.h"

namespace qtally {

class FileTable;

inline constexpr std::size_t kDefaultBufferSize = 64 * 1024;

// A file open for reading, item by item or line by line. A byte 26 (Ctrl-Z)
// ends the data; NUL bytes are dropped wherever they occur. Every failure
// (open, read, an item or line longer than a text can hold, a read with no
// data left) is thrown as a Failure naming the path.
class RecordReader {
 public:
  // Opens `path`; fails with "cannot open PATH: reason".
  RecordReader(FileTable& files, std::string path,
               std::size_t bufferSize = kDefaultBufferSize);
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

  int fetch();            // next data byte, or kEnd; NUL skipped, Ctrl-Z ends
  int peek();             // fetch without consuming
  void unfetch(int byte); // push back the one byte last fetched
  bool refill();
  void append(std::string& text, unsigned char byte);
  [[noreturn]] void failTooLong(const char* what);
  [[noreturn]] void failNoData(const char* what);

  FileTable& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t limit_ = 0;
  std::uint64_t consumed_ = 0;  // bytes of the file before buffer_[0]
  int pushedBack_ = kEnd;
  bool hasPushedBack_ = false;
  bool endOfData_ = false;  // a Ctrl-Z or the end of the file was met
  bool endFlag_ = false;    // the end test answered true
};

}  // namespace qtally

#endif  // QTALLY_RECORDS_RECORD_READER_H_
