/*
 * Checks the exact bytes a RecordWriter leaves in a file and what happens when opening, writing or
 * deleting fails. The tests write records through a FileTable laid over an in-memory file system,
 * then compare the stored contents. Output is buffered, so the bytes and any write error show up
 * at close or destruction, and most checks come after that point. The FileTable also tracks which
 * files are open and keeps a failure that a destructor could not throw.
 */
#include "records/record_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "records/record_reader.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

class RecordWriterTest : public ::testing::Test {
 protected:
  // The placeholder keeps a file that was never created distinct from one that exists but is
  // empty.
  std::string bytes(const std::string& path) { return fs_.contents(path).value_or("<missing>"); }

  MemoryFileSystem fs_;
  // Declared after fs_ because it is built on it, and so destroyed before it.
  FileTable files_{fs_};
};

TEST_F(RecordWriterTest, QuotedRecords) {
  // Left unassigned, it is written as 12 NUL bytes, whereas the 8 characters of GAME.ZIP are
  // padded with 4 spaces. The expected text needs the sv suffix, or the first NUL would end it.
  FixedText<12> neverAssigned;
  FixedText<12> name("GAME.ZIP");
  {
    RecordWriter writer(files_, "f", WriteMode::kWrite);
    writer.writeRecord({"FOO.ZIP", Count{5}});
    writer.writeRecord({neverAssigned, Count{0}});
    writer.writeRecord({name, Count{1000}});
    writer.writeRecord({"say \"hi\""});
    writer.close();
  }
  EXPECT_EQ(bytes("f"),
            "\"FOO.ZIP\",5\r\n"
            "\"\0\0\0\0\0\0\0\0\0\0\0\0\",0\r\n"
            "\"GAME.ZIP    \",1000\r\n"
            "\"say \"hi\"\"\r\n"sv);
}

TEST_F(RecordWriterTest, WhatIsWrittenReadsBackByTheItemRules) {
  {
    RecordWriter writer(files_, "f", WriteMode::kWrite);
    writer.writeRecord({FixedText<12>(), Count{0}});
    writer.writeRecord({"say \"hi\""});
    writer.close();
  }
  RecordReader reader(files_, "f");
  EXPECT_EQ(reader.readItem(), "");
  EXPECT_EQ(reader.readItem(), "0");
  // No escape for a quote inside a text: it comes back split there.
  EXPECT_EQ(reader.readItem(), "say ");
  // After the split the item no longer starts with a quote, so it runs to the line end and keeps
  // both remaining quotes.
  EXPECT_EQ(reader.readItem(), "hi\"\"");
  EXPECT_TRUE(reader.atEnd());
}

struct AppendCase {
  std::string_view before;
  std::string_view after;
  const char* why;
};

TEST_F(RecordWriterTest, AppendingWritesOverAnEndOfDataMark) {
  const std::string far(200, 'x');
  // In the fourth case the 5 new bytes start at offset 2 and cover the mark and 0123, leaving
  // 456789. Its literal is split because the hex escape would otherwise take in the digits.
  const AppendCase cases[] = {
      {""sv, "\"N\"\r\n"sv, "an empty file"},
      {"\"A\"\r\n"sv, "\"A\"\r\n\"N\"\r\n"sv, "after the last line"},
      {"\"A\"\r\n\x1a"sv, "\"A\"\r\n\"N\"\r\n"sv, "over a final byte 26"},
      {"ab\x1a"
       "0123456789"sv,
       "ab\"N\"\r\n456789"sv,
       "over the byte 26; bytes behind it are overwritten as far as the new data reaches"},
      {"a\x1a\x1a"sv, "a\"N\"\r\n"sv, "from the first of several"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.why);
    fs_.addFile("f", std::string(c.before));
    RecordWriter writer(files_, "f", WriteMode::kAppend);
    writer.writeRecord({"N"});
    writer.close();
    EXPECT_EQ(bytes("f"), c.after);
  }
  // A byte 26 more than 128 bytes before the end is data like any other.
  std::string old = "\x1a" + far;
  fs_.addFile("f", old);
  RecordWriter writer(files_, "f", WriteMode::kAppend);
  writer.writeRecord({"N"});
  writer.close();
  EXPECT_EQ(bytes("f"), old + "\"N\"\r\n");
}

TEST_F(RecordWriterTest, OpeningForWritingEmptiesAndAppendingCreates) {
  fs_.addFile("old", std::string(1000, 'o'));
  RecordWriter(files_, "old", WriteMode::kWrite).close();
  EXPECT_EQ(bytes("old"), "");
  RecordWriter(files_, "new", WriteMode::kAppend).close();
  EXPECT_EQ(bytes("new"), "");
}

TEST_F(RecordWriterTest, OutputIsBufferedUntilCloseAndWrittenOnce) {
  RecordWriter writer(files_, "f", WriteMode::kWrite);
  for (int i = 0; i < 100; ++i) writer.writeRecord({"NAME.ZIP", Count{1}});
  EXPECT_EQ(bytes("f"), "");
  writer.close();
  std::size_t writes = 0;
  for (const std::string& op : fs_.operations()) writes += op == "write f";
  EXPECT_EQ(writes, 1u);
  // Each record takes 14 bytes: 10 for the quoted name, 2 for the comma and digit, 2 for CR LF.
  EXPECT_EQ(bytes("f").size(), 100u * 14);
}

TEST_F(RecordWriterTest, AFileOpenInThisRunCannotBeOpenedForWritingOrDeleted) {
  fs_.addFile("f", "x");
  RecordReader reader(files_, "f");
  EXPECT_EQ(failureOf([&] { RecordWriter writer(files_, "f", WriteMode::kAppend); }),
            "cannot open 'f' for appending: it is already open in this run");
  EXPECT_THROW(RecordWriter(files_, "f", WriteMode::kWrite), Failure);
  EXPECT_THROW(deleteFile(files_, "f"), Failure);
  reader.close();
  // Succeeds only because the refused attempts above left no entry for the file behind.
  deleteFile(files_, "f");
  EXPECT_FALSE(fs_.exists("f"));
  EXPECT_EQ(failureOf([&] { deleteFile(files_, "f"); }),
            "cannot delete 'f': No such file or directory");
}

TEST_F(RecordWriterTest, AFailedWriteReleasesTheFileAndSaysWhy) {
  fs_.failOn("write", "f", ENOSPC);
  RecordWriter writer(files_, "f", WriteMode::kWrite);
  // Does not throw despite the injected error, since the record only reaches the buffer here.
  writer.writeRecord({"A"});
  EXPECT_EQ(failureOf([&] { writer.close(); }), "cannot write 'f': No space left on device");
  EXPECT_FALSE(writer.isOpen());
  EXPECT_FALSE(files_.anyOpen());
}

TEST_F(RecordWriterTest, AWriterLeftOpenByAFailureIsWrittenOutAsItGoes) {
  try {
    RecordWriter writer(files_, "f", WriteMode::kWrite);
    writer.writeRecord({"A"});
    fail("something else failed");
  } catch (const Failure&) {
  }
  EXPECT_EQ(bytes("f"), "\"A\"\r\n");
  EXPECT_FALSE(files_.takeCloseFailure().has_value());

  fs_.failOn("write", "g", EIO);
  try {
    RecordWriter writer(files_, "g", WriteMode::kWrite);
    writer.writeRecord({"A"});
    fail("something else failed");
  } catch (const Failure&) {
  }
  // The writer's destructor ran while the first Failure was unwinding, so its own write error is
  // held in the table for collection here.
  auto closeFailure = files_.takeCloseFailure();
  ASSERT_TRUE(closeFailure.has_value());
  EXPECT_EQ(closeFailure->message(), "cannot write 'g': Input/output error");
}

}  // namespace
}  // namespace qtally
