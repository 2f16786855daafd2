/*
 * Turns items into quoted, comma-separated lines and carries them to a file through a buffer. The
 * constructor opens the file, settles where writing starts and marks the path open in the
 * FileTable; writeRecord and writeBytes fill the buffer, and flush empties it once it reaches its
 * limit. close, or a flush that fails, releases the file and marks the path closed again.
 */
#include "records/record_writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/bytes.h"
#include "base/failure.h"
#include "files/file_table.h"

namespace qtally {
namespace {

// Appending starts over the first Ctrl-Z among the file's last bytes, as
// editors of the old days ended text files with one.
constexpr std::size_t kCtrlZWindow = 128;

}  // namespace

RecordWriter::RecordWriter(FileTable& files, std::string path, WriteMode mode,
                           std::size_t bufferSize)
    : files_(files), path_(std::move(path)), bufferSize_(bufferSize == 0 ? 1 : bufferSize) {
  const bool append = mode == WriteMode::kAppend;
  const std::string what = (append ? "cannot open " : "cannot create ") + files_.describe(path_) +
                           (append ? " for appending" : "");
  if (files_.isOpen(path_)) fail(what, "it is already open in this run");
  FileSystem& fs = files_.fileSystem();
  std::unique_ptr<File> file;
  if (int error = fs.open(path_, append ? OpenMode::kUpdate : OpenMode::kWrite, &file)) {
    failWithError(what, error);
  }
  if (append) {
    // A constructor that throws never reaches the destructor, so the file is closed here first;
    // the path has not been marked open yet.
    auto abandon = [&](int error) {
      file->close();
      failWithError(what, error);
    };
    std::uint64_t size = 0;
    if (int error = file->size(&size)) abandon(error);
    // With 300 bytes, start is 172 and a Ctrl-Z at tail[100] puts position at 272; with 50 bytes,
    // start is 0 and the whole file is searched.
    std::uint64_t start = size > kCtrlZWindow ? size - kCtrlZWindow : 0;
    std::uint64_t position = size;
    if (size > 0) {
      char tail[kCtrlZWindow];
      std::size_t have = 0;
      const std::size_t want = static_cast<std::size_t>(size - start);
      if (int error = file->seek(start)) abandon(error);
      // A read may return fewer bytes than asked; the search below covers only the `have` bytes
      // really read.
      while (have < want) {
        IoResult r = file->read(tail + have, want - have);
        if (r.error) abandon(r.error);
        if (r.bytes == 0) break;
        have += r.bytes;
      }
      for (std::size_t i = 0; i < have; ++i) {
        if (static_cast<unsigned char>(tail[i]) == kCtrlZ) {
          position = start + i;
          break;
        }
      }
    }
    if (int error = file->seek(position)) abandon(error);
  }
  file_ = std::move(file);
  files_.markOpen(path_);
  buffer_.reserve(bufferSize_ < 4096 ? bufferSize_ : 4096);
}

// A destructor must not throw, so the Failure is handed to the table instead.
RecordWriter::~RecordWriter() {
  if (!file_) return;
  try {
    close();
  } catch (Failure& failure) {
    files_.noteCloseFailure(std::move(failure));
  }
}

void appendRecord(std::string& out, std::initializer_list<Item> items) {
  bool first = true;
  for (const Item& item : items) {
    if (!first) out += ',';
    first = false;
    if (item.isNumber()) {
      out += recordForm(item.number());
    } else {
      // One append of the quoted text (a record is written for every
      // download of the day).
      const std::string_view text = item.text();
      const std::size_t at = out.size();
      out.resize(at + text.size() + 2);
      char* const field = out.data() + at;
      field[0] = '"';
      std::memcpy(field + 1, text.data(), text.size());
      field[text.size() + 1] = '"';
    }
  }
  out += kLineEnd;
}

void RecordWriter::writeRecord(std::initializer_list<Item> items) {
  appendRecord(buffer_, items);
  if (buffer_.size() >= bufferSize_) flush();
}

void RecordWriter::writeBytes(std::string_view bytes) {
  buffer_ += bytes;
  // The limit is tested after appending, so the buffer may outgrow bufferSize_ and each call's
  // bytes stay together in one write.
  if (buffer_.size() >= bufferSize_) flush();
}

void RecordWriter::flush() {
  if (buffer_.empty()) return;
  IoResult r = file_->write(buffer_.data(), buffer_.size());
  written_ += r.bytes;
  int error = r.error;
  // A short write without an error code is treated as a full disk.
  if (!error && r.bytes != buffer_.size()) error = ENOSPC;
  buffer_.clear();
  if (error) {
    // The file is released and what could not be written is lost.
    file_->close();
    file_.reset();
    files_.markClosed(path_);
    failWithError("cannot write " + files_.describe(path_), error);
  }
}

void RecordWriter::close() {
  // If this throws, flush has already released the file and cleared the path's mark, so the steps
  // below must not run.
  flush();
  int error = file_->close();
  file_.reset();
  files_.markClosed(path_);
  if (error) failWithError("cannot close " + files_.describe(path_), error);
}

}  // namespace qtally
