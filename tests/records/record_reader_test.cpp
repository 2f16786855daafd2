/*
 * Feeds byte strings from an in-memory file to RecordReader and compares the items, lines or
 * numbers that come back with expected ones. The table tests lay each input down as file "f" and
 * read it with a new reader for each buffer size, so a result that depends on where a refill falls
 * fails under at least one size. The later tests hold a reader themselves, to look at its state
 * after a failed read, at the end of the data or between two end tests.
 */
#include "records/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// Buffer sizes that put every byte of a short input at a refill boundary.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, kDefaultBufferSize};

class RecordReaderTest : public ::testing::Test {
 protected:
  // Loops call this again with the same name, so each call has to leave just the new bytes in "f".
  void write(std::string_view bytes) { fs_.addFile("f", std::string(bytes)); }

  // Reads items until the end test answers true.
  std::vector<std::string> items(std::size_t bufferSize) {
    RecordReader reader(files_, "f", bufferSize);
    std::vector<std::string> result;
    while (!reader.atEnd()) result.push_back(reader.readItem());
    reader.close();
    return result;
  }

  // As in items(), the loop relies on every read either taking bytes or throwing; a read that did
  // neither would keep it running for ever.
  std::vector<std::string> lines(std::size_t bufferSize) {
    RecordReader reader(files_, "f", bufferSize);
    std::vector<std::string> result;
    while (!reader.atEnd()) result.push_back(reader.readLine());
    reader.close();
    return result;
  }

  MemoryFileSystem fs_;
  // Built from fs_, so it must stay declared after it: members are constructed in this order and
  // destroyed in reverse.
  FileTable files_{fs_};
};

struct ItemCase {
  // A view made with the sv suffix carries its length, so inputs may hold NUL bytes; a plain C
  // string would stop at the first one.
  std::string_view bytes;
  std::vector<std::string> items;
  const char* why;
};

TEST_F(RecordReaderTest, ItemsByTheReadingRules) {
  const ItemCase cases[] = {
      {"a, b,c\r\n"sv, {"a", "b", "c"}, "commas split a line; the space before b is skipped"},
      {"a,\r\n"sv, {"a", ""}, "a line ending in a comma gives one more, empty, item"},
      {"\r\n"sv, {""}, "an empty line is the empty text; its CR LF is consumed"},
      {"\"x, y\""sv, {"x, y"}, "a quoted item keeps commas and spaces"},
      {"\"ab\"cd\r\n"sv, {"ab", "cd"}, "bytes after the closing quote form the next item"},
      {"\"ab\"  ,cd"sv, {"ab", "cd"}, "spaces and one comma after a closing quote are consumed"},
      {"\"ab\"\r\ncd"sv, {"ab", "cd"}, "a line end after a closing quote is consumed"},
      {"\"a\r\nb\",c"sv, {"a\r\nb", "c"}, "a quoted item runs over line ends"},
      {"\"open, to the end"sv, {"open, to the end"}, "the end of data ends a quoted item"},
      {"  ab  ,"sv, {"ab"}, "unquoted items lose surrounding spaces"},
      {"\" ab \""sv, {" ab "}, "quoted items keep them"},
      {"\t a b \t ,"sv, {"a b \t"}, "leading tabs go, trailing tabs stay"},
      {"a\nb\nc,d"sv, {"abc", "d"}, "LF bytes are dropped, so LF-only lines run together"},
      {"a\n\rb\r\n"sv, {"ab"}, "a CR right after LF bytes is dropped too"},
      {"a\rb"sv, {"a", "b"}, "a lone CR ends an item; the byte after it stays"},
      {"a\r\n\r\n"sv, {"a", ""}, "CR LF CR LF gives one more, empty, item"},
      {"last"sv, {"last"}, "a last line without a line end is read"},
      {"ab\x1a,cd"sv, {"ab"}, "a Ctrl-Z ends the data"},
      {"\x1a"
       "abc"sv,
       {},
       "a first byte 26 means the file is at its end"},
      {""sv, {}, "an empty file is at its end at once"},
      {"a\0b\r\n\0"sv, {"ab"}, "NUL bytes are dropped wherever they occur"},
      {"\"\0\0\",0\r\n"sv, {"", "0"}, "a quoted field of NULs reads back empty"},
      {"\"a\"b\"\r\n"sv, {"a", "b\""}, "a quote inside a written text splits it on reading"},
      {",,"sv, {"", ""}, "commas alone give empty items"},
      {"\"ab\"\r\n\"\"\r\n\"c,d\"\r\n"sv,
       {"ab", "", "c,d"},
       "the work files' records: quoted texts, each on its line"},
      {"\"ab\"\r\r\n"sv, {"ab", ""}, "a CR after the quote not followed by LF"},
      {"\"ab\"\r"sv, {"ab"}, "a CR after the quote at the end of the data"},
      {"\"a\x1a\"\r\n"sv, {"a"}, "a Ctrl-Z inside a quoted text ends the data"},
  };
  for (const ItemCase& c : cases) {
    for (std::size_t size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.why) + ", buffer " + std::to_string(size));
      write(c.bytes);
      EXPECT_EQ(items(size), c.items);
    }
  }
}

TEST_F(RecordReaderTest, AStopByteAnywhereInALongQuotedTextIsMet) {
  // A work file's record, "NAME" and its line end, is taken whole a word at
  // a time: a NUL, a Ctrl-Z or a quote at each place of the first words and
  // of the tail is met as the rules meet it.
  const std::string a = "ABCDEFGHIJKLMNOPQRSTU";
  const std::string b = "abcdefghijklmnopqrstu";
  // The two alphabets differ in case, so a wrong split shows: at 3 the halves are "ABC" and
  // "defg...". Ending at 20 leaves at least the "u" after the stop byte. At 21 the record's
  // closing quote would stand first in the next item and open a quoted text, which needs other
  // expected items.
  for (std::size_t at = 0; at <= 20; ++at) {
    const std::string before = a.substr(0, at);
    const std::string after = b.substr(at);
    const std::string next = "\"N.Z\"\r\n";
    // A NUL vanishes and joins the halves. A Ctrl-Z ends the data, so "N.Z" is not reached. A
    // quote closes the first item, and the rest is read as an unquoted item up to the CR, which
    // keeps the record's own closing quote as a plain byte.
    const struct {
      char stop;
      std::vector<std::string> items;
    } stops[] = {
        {'\0', {before + after, "N.Z"}},
        {'\x1a', {before}},
        {'"', {before, after + "\"", "N.Z"}},
    };
    for (const auto& stop : stops) {
      // The first record is 26 bytes: 21 letters, the stop byte, two quotes, CR and LF. A 5-byte
      // buffer can never hold it whole, while the default one takes it together with the next
      // record.
      for (std::size_t size : {std::size_t{5}, kDefaultBufferSize}) {
        SCOPED_TRACE("byte " + std::to_string(static_cast<int>(stop.stop)) + " at " +
                     std::to_string(at) + ", buffer " + std::to_string(size));
        write("\"" + before + stop.stop + after + "\"\r\n" + next);
        EXPECT_EQ(items(size), stop.items);
      }
    }
  }
  // With no stop byte inside, texts of 42 and 21 letters must come back whole, the second starting
  // right after the first one's line end.
  write("\"" + a + b + "\"\r\n\"" + a + "\"\r\n");
  EXPECT_EQ(items(kDefaultBufferSize), (std::vector<std::string>{a + b, a}));
}

struct LineCase {
  std::string_view bytes;
  std::vector<std::string> lines;
  const char* why;
};

TEST_F(RecordReaderTest, LinesKeepEveryByteButTheLineEnd) {
  const LineCase cases[] = {
      {"a, \"b\" \r\nc"sv, {"a, \"b\" ", "c"}, "commas, quotes and spaces are ordinary"},
      {"x\ny\r\nz"sv, {"x\ny", "z"}, "LF does not end a line"},
      {"x\n\rq\rr"sv, {"x\n\rq", "r"}, "a CR after LF bytes stays in the line; a lone CR ends it"},
      {"\r\n\r\n"sv, {"", ""}, "empty lines are empty texts"},
      {"a\0b\x1a\r\nc"sv, {"ab"}, "NULs dropped, Ctrl-Z ends the data"},
  };
  for (const LineCase& c : cases) {
    for (std::size_t size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.why) + ", buffer " + std::to_string(size));
      write(c.bytes);
      EXPECT_EQ(lines(size), c.lines);
    }
  }
}

struct NumberCase {
  std::string_view bytes;
  // EXPECT_EQ compares the elements exactly, without a tolerance, so "1.2" has to convert to the
  // same value as the literal 1.2f.
  std::vector<Count> numbers;
  const char* why;
};

TEST_F(RecordReaderTest, NumbersConvertWhatTheyCanAndIgnoreTheRest) {
  const NumberCase cases[] = {
      {"12abc,abc,\r\n"sv, {12, 0, 0}, "trailing junk ignored; no digit gives 0"},
      {" -3.5"sv, {-3.5f}, "a sign and a point"},
      {"1E3,1d2,2.5e-1"sv, {1000, 100, 0.25f}, "exponents with E or D, either case"},
      {"3 4\r\n5"sv, {3, 4, 5}, "a space ends a number as a comma does"},
      {"3 ,4"sv, {3, 4}, "spaces then one comma after a number are consumed"},
      {"\"5\",+7"sv, {0, 7}, "a double quote is an ordinary byte"},
      {"1\t2\n3,-.5"sv, {123, -0.5f}, "tabs and LFs between digits are ignored"},
      {"1E,1.2.3"sv, {1, 1.2f}, "an exponent without digits and a second point end the number"},
  };
  for (const NumberCase& c : cases) {
    for (std::size_t size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.why) + ", buffer " + std::to_string(size));
      write(c.bytes);
      RecordReader reader(files_, "f", size);
      std::vector<Count> got;
      while (!reader.atEnd()) got.push_back(reader.readNumber());
      EXPECT_EQ(got, c.numbers);
    }
  }
}

TEST_F(RecordReaderTest, TheEndTestNeverConsumesData) {
  write("ab");
  // With room for one byte, the end test must load the "a" to answer. A second call that loaded
  // again would overwrite it, and the item would come back as "b".
  RecordReader reader(files_, "f", 1);
  EXPECT_FALSE(reader.atEnd());
  EXPECT_FALSE(reader.atEnd());
  EXPECT_EQ(reader.readItem(), "ab");
  EXPECT_TRUE(reader.atEnd());
  EXPECT_TRUE(reader.atEnd());
}

TEST_F(RecordReaderTest, ReadsWithNoDataLeftFailWithTheirPath) {
  // Trailing spaces after the last line end are data for the end test, but
  // hold no item.
  write("a\r\n  ");
  RecordReader reader(files_, "f");
  EXPECT_EQ(reader.readItem(), "a");
  EXPECT_FALSE(reader.atEnd());
  EXPECT_EQ(failureOf([&] { reader.readItem(); }),
            "cannot read 'f': no data left where an item was expected");
  // The failed read has still consumed the two spaces, so the end test now answers true.
  EXPECT_TRUE(reader.atEnd());
  EXPECT_THROW(reader.readLine(), Failure);
  EXPECT_THROW(reader.readNumber(), Failure);
}

TEST_F(RecordReaderTest, NothingIsReadAfterACtrlZ) {
  // The bytes after the Ctrl-Z are still in the buffer; a quoted record
  // among them is not data either.
  for (std::string_view bytes : {"a\x1a\"b\"\r\n"sv, "\"a\"\x1a\"b\"\r\n"sv}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
    write(bytes);
    // The default buffer takes the whole input in one read, so stopping at the Ctrl-Z can't come
    // from running out of buffered bytes.
    RecordReader reader(files_, "f");
    EXPECT_EQ(reader.readItem(), "a");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_THROW(reader.readItem(), Failure);
    std::string item = "kept";
    // At the end of the data this call answers false where readItem throws.
    EXPECT_FALSE(reader.readItemUnlessBlank(item));
  }
}

TEST_F(RecordReaderTest, AnItemMustFitInOneText) {
  // The first item has the greatest length allowed and the second is one byte over. At 1000 bytes
  // a buffer, each spans many refills, so the length must be counted across them.
  write(std::string(32767, 'x') + "," + std::string(32768, 'y'));
  RecordReader reader(files_, "f", 1000);
  EXPECT_EQ(reader.readItem().size(), 32767u);
  const std::string failure = failureOf([&] { reader.readItem(); });
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(failure.rfind("cannot read 'f': ", 0), 0u) << failure;
  EXPECT_NE(failure.find("longer than 32767 bytes"), std::string::npos) << failure;
}

TEST_F(RecordReaderTest, AQuotedItemMustFitInOneText) {
  for (const std::size_t size : {std::size_t{1000}, kDefaultBufferSize}) {
    SCOPED_TRACE(size);
    write("\"" + std::string(32767, 'x') + "\"\r\n\"" + std::string(32768, 'y') + "\"\r\n");
    RecordReader reader(files_, "f", size);
    EXPECT_EQ(reader.readItem().size(), 32767u);
    EXPECT_NE(failureOf([&] { reader.readItem(); }).find("longer than 32767 bytes"),
              std::string::npos);
    // The first record takes 32767 letters plus two quotes, CR and LF, so it fills offsets 0 to
    // 32770. The offset reported is that of the second record's opening quote, not of the byte
    // where the text grew too long.
    EXPECT_EQ(reader.tooLongItemOffset(), 32767u + 4);
  }
}

TEST_F(RecordReaderTest, ALineMustFitInOneText) {
  write(std::string(32768, 'z'));
  RecordReader reader(files_, "f");
  EXPECT_THROW(reader.readLine(), Failure);
}

TEST_F(RecordReaderTest, ReadsThroughTheBufferNotByteByByte) {
  std::string log;
  while (log.size() < 100 * 1024) log += "item,\r\n";
  write(log);
  // Each 7-byte line gives two items, "item" and the empty one after its comma. The log stops at
  // 102403 bytes, which is 14629 lines and 29258 items.
  EXPECT_EQ(items(kDefaultBufferSize).size(), log.size() / 7 * 2);
  std::size_t reads = 0;
  // Each comparison adds 0 or 1. The fixture is new for every test, so no other test's reads are
  // counted.
  for (const std::string& op : fs_.operations()) reads += op.rfind("read ", 0) == 0;
  EXPECT_EQ(reads, 3u) << "two full buffers and the read that meets the end";
}

TEST_F(RecordReaderTest, OpenAndReadFailuresNameTheOperationAndPath) {
  EXPECT_EQ(failureOf([&] { RecordReader reader(files_, "missing.log"); }),
            "cannot open 'missing.log': No such file or directory");
  write("abc");
  fs_.failOn("read", "f", EIO);
  EXPECT_EQ(failureOf([&] {
              RecordReader reader(files_, "f");
              reader.atEnd();
            }),
            "cannot read 'f': Input/output error");
  // Neither reader was closed by a call: the first failed while being constructed, and the second
  // was destroyed as the exception left the lambda. The table must hold no open file after either.
  EXPECT_FALSE(files_.anyOpen());
}

}  // namespace
}  // namespace qtally
