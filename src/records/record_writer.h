#ifndef QTALLY_RECORDS_RECORD_WRITER_H_
#define QTALLY_RECORDS_RECORD_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "files/file_system.h"
#include "records/number_text.h"

namespace qtally {

class FileTable;

// One item of a written line: a text (also a FixedText, all its bytes) or a
// number. Views must stay live until the line is written.
class Item {
 public:
  Item(std::string_view text) : text_(text) {}    // NOLINT: implicit on purpose
  Item(const std::string& text) : text_(text) {}  // NOLINT
  Item(const char* text) : text_(text) {}         // NOLINT
  template <std::size_t W>
  Item(const FixedText<W>& field) : text_(field.view()) {}  // NOLINT
  Item(Count number) : isNumber_(true), number_(number) {}  // NOLINT

  bool isNumber() const { return isNumber_; }
  std::string_view text() const { return text_; }
  Count number() const { return number_; }

 private:
  std::string_view text_;
  bool isNumber_ = false;
  Count number_ = 0;
};

// Appends to `out` one line in the quoted record style, as
// RecordWriter::writeRecord writes it.
void appendRecord(std::string& out, std::initializer_list<Item> items);

enum class WriteMode {
  kWrite,   // the file is created, or emptied when it exists
  kAppend,  // created when missing; else written from the end of its data
};

// A file open for writing or appending, through a buffer. Every line ends with
// CR LF. Failures are thrown as a Failure naming the path.
class RecordWriter {
 public:
  // Opens `path`. Appending starts at the first byte 26 among the file's last
  // 128 bytes, overwriting it, or at the end of the file. Fails when the file
  // cannot be opened or is already open in this run.
  RecordWriter(FileTable& files, std::string path, WriteMode mode,
               std::size_t bufferSize = kDefaultWriteBufferSize);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  static constexpr std::size_t kDefaultWriteBufferSize = 64 * 1024;

  // One line in the quoted record style: texts in double quotes (no escape),
  // numbers in record form, a comma between items, then CR LF.
  void writeRecord(std::initializer_list<Item> items);
  // Bytes exactly as given.
  void writeBytes(std::string_view bytes);

  // Writes out the buffer and releases the file. REQUIRES: open.
  void close();
  // Writes out the buffer without closing.
  void flush();
  bool isOpen() const { return file_ != nullptr; }
  // How many bytes have reached the file, those of a write that failed
  // part-way included.
  std::uint64_t bytesWritten() const { return written_; }
  const std::string& path() const { return path_; }

 private:
  FileTable& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::string buffer_;
  std::size_t bufferSize_;
  std::uint64_t written_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_RECORDS_RECORD_WRITER_H_
