/*
 * Checks the mono and ANSI bulletins byte for byte, running most tests over both through one table
 * of function pointers. Golden files anchor the ranked and the no-downloads bulletin. The empty
 * table is checked against the ranked golden file with its rows cut out, and the row tests then
 * insert hand-built lines into that empty bulletin, after its fourth line. Rows are made the way
 * the ranking makes them, so cutting and padding of names are covered too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fixed_text.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "support/bytes_diff.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// The 27 spaces in front of every box line.
constexpr std::string_view kMargin = "                           ";

// The spaces between a count field and the bar: the count's digits and
// spaces take five columns.
std::string closingSpaces(std::string_view count) {
  // The size is unsigned, so without the test a six-digit count would wrap 5 - 6 to a huge length.
  // "7  " gets two spaces, "1000" one and "54321" none.
  return std::string(count.size() < 5 ? 5 - count.size() : 0, ' ');
}

// The data row lines of each bulletin, written out piece by piece.
std::string monoRowLine(std::string_view name, std::string_view count) {
  return std::string(kMargin) + "\xB3 " + std::string(name) + " " + std::string(count) +
         closingSpaces(count) + "\xB3\r\n";
}

// The same 56 visible and line-end bytes as the mono row, plus 42 bytes of colour sequences. The
// background returns to black (40) before the CR LF, so the box colour stops at the bar.
std::string ansiRowLine(std::string_view name, std::string_view count) {
  return "\x1B[40m" + std::string(kMargin) + "\x1B[1;37;43m\xB3 \x1B[1;33m" + std::string(name) +
         "\x1B[37m " + std::string(count) + "\x1B[1;37;43m" + closingSpaces(count) +
         "\xB3\x1B[40m\r\n";
}

struct Form {
  const char* name;
  std::string (*ranked)(const DisplayRows&);
  std::string (*noDownloads)();
  std::string (*rowLine)(std::string_view name, std::string_view count);
  const char* rankedGolden;  // the three rows of kGoldenRows
  const char* noDownloadsGolden;
};

const Form kForms[] = {
    {"mono", &mono_bulletin::rankedBytes, &mono_bulletin::noDownloadsBytes, &monoRowLine,
     "mono_ranked_3.bin", "mono_no_downloads.bin"},
    {"ansi", &ansi_bulletin::rankedBytes, &ansi_bulletin::noDownloadsBytes, &ansiRowLine,
     "ansi_ranked_3.bin", "ansi_no_downloads.bin"},
};
// These two names depend on the order of the entries in kForms.
const Form& kMono = kForms[0];
const Form& kAnsi = kForms[1];

// Binary mode keeps CR LF as it is on every platform. A file that cannot be read fails the test
// with its path and gives an empty string, so the comparison after it fails as well.
std::string golden(const char* file) {
  const std::string path = std::string(QTALLY_TEST_DATA_DIR) + "/bulletins/" + file;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A row as the ranking fills it: the tally name through the 12-byte ranked
// name into the 18-byte field, the count's text into the count field.
DisplayRow rankedRow(std::string_view tallyName, std::string_view countText) {
  DisplayRow row;
  // The 12-byte step cuts before the 18-byte field pads: "PROGRAMS2024.ZIP" becomes "PROGRAMS2024"
  // and six spaces.
  row.name.assign(FixedText<12>(tallyName));
  row.count.assign(countText);
  return row;
}

// The golden files hold exactly these rows in this order, so a change here needs new ranked files
// for both forms.
const DisplayRows kGoldenRows = {rankedRow("GAME.ZIP", "3"), rankedRow("UTILITY1.ARJ", "42"),
                                 rankedRow("DOC.TXT", "1000")};

// Offset just past the first `lines` lines of `bytes`.
std::size_t afterLines(std::string_view bytes, std::size_t lines) {
  std::size_t at = 0;
  // The text must hold at least `lines` line feeds: a failed find gives npos, and npos + 1 is 0,
  // the start of the text again.
  for (std::size_t i = 0; i < lines; ++i) at = bytes.find('\n', at) + 1;
  return at;
}

std::size_t crLfCount(std::string_view bytes) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++n;
  }
  return n;
}

TEST(BulletinWriters, MatchGoldenFiles) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    EXPECT_TRUE(sameBytes(golden(form.noDownloadsGolden), form.noDownloads()));
    EXPECT_TRUE(sameBytes(golden(form.rankedGolden), form.ranked(kGoldenRows)));
  }
}

TEST(BulletinWriters, EmptyTableHasBottomBorderRightAfterSeparator) {
  // The golden ranked file with its three data rows (lines 5 to 7) cut out.
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    std::string expected = golden(form.rankedGolden);
    const std::size_t rows = afterLines(expected, 4);
    expected.erase(rows, afterLines(expected, 7) - rows);
    EXPECT_TRUE(sameBytes(expected, form.ranked({})));
  }
}

TEST(BulletinWriters, SizesAndLineCounts) {
  DisplayRows many;
  // 200 rows are as many as kTallyLimit lets the tally hold when ranking starts.
  for (int i = 1; i <= 200; ++i) {
    many.push_back(rankedRow(std::string("F").append(std::to_string(i)).append(".ZIP"), "1"));
  }
  const DisplayRows one(many.begin(), many.begin() + 1);
  struct SizeCase {
    std::string bytes;
    std::size_t size, lines;
    const char* why;
  };
  // A mono row is 27 margin bytes, 2 for bar and space, 18 for the name, 1 space, 5 for the count
  // with its closing spaces, 1 bar and CR LF: 56 in all. An ANSI row adds 42 bytes of colour
  // sequences, which makes 98. The sizes for 200 rows hold only if nothing is written between
  // rows.
  const SizeCase cases[] = {
      {kMono.ranked({}), 351, 10, "mono, no rows"},
      {kMono.ranked(one), 407, 11, "mono, one row"},
      {kMono.ranked(many), 351 + 56 * 200, 210, "mono, 200 rows, one piece"},
      {kMono.noDownloads(), 517, 12, "mono, no downloads"},
      {kAnsi.ranked({}), 498, 9, "ansi, no rows"},
      {kAnsi.ranked(one), 596, 10, "ansi, one row"},
      {kAnsi.ranked(many), 498 + 98 * 200, 209, "ansi, 200 rows, no cursor moves"},
      {kAnsi.noDownloads(), 740, 12, "ansi, no downloads"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.bytes.size(), c.size);
    EXPECT_EQ(crLfCount(c.bytes), c.lines);
    // Every line, the last included, ends with CR LF and nothing follows.
    EXPECT_EQ(static_cast<std::size_t>(std::count(c.bytes.begin(), c.bytes.end(), '\n')), c.lines);
    EXPECT_TRUE(c.bytes.ends_with("\r\n"));
  }
}

// The mono endings differ: the ranked bulletin has its blank line after @PAUSE@, the other one
// before it. Both ANSI bulletins reset the colours just before @PAUSE@.
TEST(BulletinWriters, EndingsOfEachForm) {
  EXPECT_TRUE(kMono.ranked(kGoldenRows).ends_with("\r\n@PAUSE@\r\n\r\n"));
  EXPECT_TRUE(kMono.noDownloads().ends_with("\r\n\r\n@PAUSE@\r\n"));
  EXPECT_TRUE(kAnsi.ranked(kGoldenRows).ends_with("\r\n  \r\n\x1B[0m@PAUSE@\r\n"));
  EXPECT_TRUE(kAnsi.noDownloads().ends_with("\r\n  \r\n\x1B[0m@PAUSE@\r\n"));
}

using Field = std::pair<std::string_view, std::string_view>;

struct DataRowsCase {
  std::vector<Field> rows;    // tally name and count text, in rank order
  std::vector<Field> listed;  // the 18-byte name and the count field printed, in order
  const char* why;
};

// The name that begins with a NUL needs the sv suffix, since a view made from a plain literal
// would end at that byte and be empty. An empty `listed` expects the bulletin to equal the one
// without rows.
const DataRowsCase kDataRowsCases[] = {
    {{{"UTILITY1.ARJ", "7"}},
     {{"UTILITY1.ARJ      ", "7  "}},
     "a 12-byte name fills the ranked name, then six spaces"},
    {{{"PROGRAMS2024.ZIP", "15"}},
     {{"PROGRAMS2024      ", "15 "}},
     "a longer name shows its first 12 bytes"},
    {{{"BIG.ZIP", "1000"}},
     {{"BIG.ZIP           ", "1000"}},
     "a count of four digits shows whole, before one space"},
    {{{"BIGGER.ZIP", "54321"}, {"BIG.ZIP", "999"}},
     {{"BIGGER.ZIP        ", "54321"}, {"BIG.ZIP           ", "999"}},
     "five digits reach the bar; three keep their two spaces"},
    {{{"HUGE.ZIP", "123456"}}, {{"HUGE.ZIP          ", "123456"}}, "six digits widen the row"},
    {{{"A.ZIP", "3"},
      {"\x01"
       "BAD.ZIP",
       "2"},
      {"B.ZIP", "1"}},
     {{"A.ZIP             ", "3  "}, {"B.ZIP             ", "1  "}},
     "a name starting with a control byte is left out; later rows move up"},
    {{{"\0X.ZIP"sv, "2"}, {"\x1FY.ZIP", "1"}},
     {},
     "no row passes: the bottom border follows the separator"},
    {{{"A\x1B[0pB.ZIP", "2"}, {"\x7F\x07\x08\x09X\x1F", "1"}},
     {{"A?[0pB.ZIP        ", "2  "}, {"????X?            ", "1  "}},
     "control bytes after the first, DEL first too, show as '?' in the row's width"},
    {{{"", "4"}, {"C.ZIP", "2"}},
     {{"                  ", "4  "}, {"C.ZIP             ", "2  "}},
     "an all-space name is listed with a blank name column"},
};

TEST(BulletinWriters, DataRowsFollowTheRowTestInRankOrder) {
  for (const Form& form : kForms) {
    const std::string empty = form.ranked({});
    const std::size_t rowsAt = afterLines(empty, 4);
    for (const DataRowsCase& c : kDataRowsCases) {
      SCOPED_TRACE(std::string(form.name) + ": " + c.why);
      DisplayRows rows;
      for (const auto& [name, count] : c.rows) rows.push_back(rankedRow(name, count));
      // Only the row lines may differ from the empty bulletin, so a row left out must leave no gap
      // and no change in the frame around it.
      std::string expected = empty;
      std::string lines;
      for (const auto& [name, count] : c.listed) lines += form.rowLine(name, count);
      expected.insert(rowsAt, lines);
      EXPECT_TRUE(sameBytes(expected, form.ranked(rows)));
    }
  }
}

}  // namespace
}  // namespace qtally
