// The record samples of docs/file_formats.md, read by the record reader and
// written by the record writer: each must give the items the page shows, so
// that the page cannot drift from the program.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "records/number_text.h"
#include "records/record_reader.h"
#include "records/record_writer.h"

namespace qtally {
namespace {

struct Sample {
  int line = 0;  // of the page, where the sample begins
  bool written = false;
  std::string bytes;
  std::vector<std::string> items;  // one record a line
};

// The fenced blocks "records" and "records written" (lines ended by CR LF),
// each with the "items" block after it.
std::vector<Sample> samplesOf(std::istream& page) {
  std::vector<Sample> samples;
  std::string text;
  int number = 0;
  enum { kProse, kRecords, kItems } in = kProse;
  while (std::getline(page, text)) {
    ++number;
    if (in == kProse) {
      if (text == "```records" || text == "```records written") {
        samples.push_back({number, text == "```records written", "", {}});
        in = kRecords;
      } else if (text == "```items") {
        if (samples.empty()) ADD_FAILURE() << "line " << number << ": items of no records";
        in = kItems;
      }
    } else if (text == "```") {
      in = kProse;
    } else if (in == kRecords) {
      samples.back().bytes += text + "\r\n";
    } else {
      samples.back().items.push_back(text);
    }
  }
  return samples;
}

// `text` with \r and \n as the page writes CR and LF made the bytes.
std::string unescaped(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      bytes += text[++i] == 'r' ? '\r' : '\n';
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

struct PageItem {
  bool isNumber;
  std::string text;  // the text, or the number's record form
};

std::vector<PageItem> itemsOf(const std::string& record) {
  std::vector<PageItem> items;
  std::size_t from = 0;
  while (from <= record.size()) {
    std::size_t to = record.find("; ", from);
    if (to == std::string::npos) to = record.size();
    const std::string_view entry = std::string_view(record).substr(from, to - from);
    if (entry.substr(0, 5) == "text ") {
      items.push_back({false, unescaped(entry.substr(5))});
    } else if (entry.substr(0, 7) == "number ") {
      items.push_back({true, std::string(entry.substr(7))});
    } else {
      ADD_FAILURE() << "an item neither text nor number: " << entry;
    }
    from = to + 2;
  }
  return items;
}

std::vector<Sample> pageSamples() {
  std::ifstream page(QTALLY_DOCS_DIR "/file_formats.md");
  EXPECT_TRUE(page) << "cannot read " << QTALLY_DOCS_DIR "/file_formats.md";
  return samplesOf(page);
}

TEST(FileFormatsDocTest, EveryRecordSampleReadsAsThePageShows) {
  const std::vector<Sample> samples = pageSamples();
  ASSERT_GE(samples.size(), 2u);
  for (const Sample& sample : samples) {
    SCOPED_TRACE("the sample at line " + std::to_string(sample.line));
    MemoryFileSystem fs;
    fs.addFile("sample", sample.bytes);
    FileTable files(fs);
    RecordReader reader(files, "sample");
    for (const std::string& record : sample.items) {
      for (const PageItem& item : itemsOf(record)) {
        ASSERT_FALSE(reader.atEnd()) << "the records end before " << item.text;
        if (item.isNumber) {
          EXPECT_EQ(recordForm(reader.readNumber()), item.text);
        } else {
          EXPECT_EQ(reader.readItem(), item.text);
        }
      }
    }
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(FileFormatsDocTest, EveryWrittenSampleIsWhatTheWriterWrites) {
  int written = 0;
  for (const Sample& sample : pageSamples()) {
    if (!sample.written) continue;
    ++written;
    SCOPED_TRACE("the sample at line " + std::to_string(sample.line));
    std::string bytes;
    for (const std::string& record : sample.items) {
      const std::vector<PageItem> items = itemsOf(record);
      ASSERT_EQ(items.size(), 2u) << "a written sample's record is a text and a number";
      ASSERT_FALSE(items[0].isNumber);
      ASSERT_TRUE(items[1].isNumber);
      appendRecord(bytes, {items[0].text, static_cast<Count>(std::stod(items[1].text))});
    }
    EXPECT_EQ(bytes, sample.bytes);
  }
  EXPECT_GE(written, 1);
}

}  // namespace
}  // namespace qtally
