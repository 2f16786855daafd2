/*
 * Surveys small logs held in a MemoryFileSystem and checks the counts of bytes, lines and line
 * ends, the text located at given offsets, and the connect lines whose speed no marker names.
 * These tests go through survey(), which sets up a new file system on every call, and repeat it
 * for the sizes in kChunks, so an answer that hung on where a chunk stops would differ at one of
 * them. Expected values are written by hand, except in the random test, which works out its own.
 * The date search is called directly, without a log.
 */
#include "check/log_survey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_file_system.h"
#include "support/callers_log.h"

namespace qtally {
namespace {

using namespace std::string_literals;

constexpr char kLog[] = "CALLERS.LOG";
// Chunk sizes that put a chunk's edge between a CR and its LF somewhere.
constexpr std::size_t kChunks[] = {1, 2, 3, 7, 64, kSurveyChunkBytes};

// The file system ends with this call, so the result has to stand on its own and must not point
// into the log's bytes.
LogSurvey survey(const std::string& log, std::size_t chunk,
                 const std::vector<std::uint64_t>& offsets = {}) {
  MemoryFileSystem fs;
  fs.addFile(kLog, log);
  return surveyLog(fs, kLog, kLog, offsets, chunk);
}

TEST(LogSurveyTest, LinesAndTheirEndsAreCountedAsAnEditorShowsThem) {
  struct Case {
    std::string log;
    std::uint64_t lines;
    LineEnds ends;
    const char* why;
  };
  // An end counts once and a tail without an end adds a line: "a\r\nb\nc\rd" has three ends plus
  // "d", so 4 lines. The log with a NUL needs the s suffix; as a plain literal it would stop at
  // the NUL, after 5 of its 8 bytes.
  const Case kCases[] = {
      {"", 0, LineEnds::kNone, "an empty log"},
      {"one line", 1, LineEnds::kNone, "a line without a line end"},
      {"a\r\nb\r\n", 2, LineEnds::kCrLf, "CR LF throughout"},
      {"a\r\nb", 2, LineEnds::kCrLf, "a last line without an end still counts"},
      {"a\nb\nc\n", 3, LineEnds::kLfOnly, "LF only"},
      {"a\rb\r", 2, LineEnds::kCrOnly, "CR only"},
      {"a\r\nb\nc\rd", 4, LineEnds::kMixed, "all three"},
      {"\r\n\r\n", 2, LineEnds::kCrLf, "empty lines"},
      {"a\n\rb\r\n", 3, LineEnds::kMixed, "an LF, then a CR that is no CR LF"},
      {"x\x1a\r\ny\0\r\n"s, 2, LineEnds::kCrLf, "Ctrl-Z and NUL are bytes like any other"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    for (std::size_t chunk : kChunks) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk));
      const LogSurvey s = survey(c.log, chunk);
      EXPECT_EQ(s.bytes, c.log.size());
      EXPECT_EQ(s.lines, c.lines);
      EXPECT_EQ(s.lineEnds(), c.ends);
    }
  }
}

TEST(LogSurveyTest, LongStretchesCountAsByteByByte) {
  // Many bytes at a time are counted in a way of their own: against the
  // plain count, over line ends of every kind in every place.
  std::uint64_t state = 12345;
  // The fixed start value makes a failing round come again on the next run. The shift keeps the
  // high 31 bits, since the low bits of such a generator repeat after short periods.
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  // Two of the seven bytes are CR and LF, so pairs, single ends and runs of ends all turn up often
  // in a log of 1000 to 5999 bytes.
  constexpr std::string_view kBytes = "ab\r\n/1 ";
  for (int round = 0; round < 20; ++round) {
    std::string log(1000 + next() % 5000, ' ');
    for (char& c : log) c = kBytes[next() % kBytes.size()];
    std::uint64_t crLf = 0, lfOnly = 0, crOnly = 0;
    // The step over the LF keeps a pair from being counted again as a lone LF: "\r\r\n" gives one
    // CR only and one CR LF. A CR as the last byte has no LF to look at and counts as CR only.
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') {
        ++crLf;
        ++i;
      } else if (log[i] == '\r') {
        ++crOnly;
      } else if (log[i] == '\n') {
        ++lfOnly;
      }
    }
    const std::uint64_t lines =
        crLf + lfOnly + crOnly + (log.back() != '\r' && log.back() != '\n' ? 1 : 0);
    for (std::size_t chunk : kChunks) {
      SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " + std::to_string(chunk));
      const LogSurvey s = survey(log, chunk);
      EXPECT_EQ(s.crLfEnds, crLf);
      EXPECT_EQ(s.lfOnlyEnds, lfOnly);
      EXPECT_EQ(s.crOnlyEnds, crOnly);
      EXPECT_EQ(s.lines, lines);
    }
  }
}

TEST(LogSurveyTest, OffsetsAreLocatedOnTheirLines) {
  // The lines start at offsets 0, 7, 14 and 20. Offset 5 is the CR of the first line and still
  // belongs to it, and 25 is the log's last byte. The text found leaves out the line end.
  const std::string log = "first\r\nsecond\nthird\rfourth";
  // Offsets asked out of order come back in the order asked.
  const std::vector<std::uint64_t> offsets = {21, 0, 7, 14, 5, 25};
  for (std::size_t chunk : kChunks) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    const LogSurvey s = survey(log, chunk, offsets);
    ASSERT_EQ(s.located.size(), offsets.size());
    const std::uint64_t lines[] = {4, 1, 2, 3, 1, 4};
    const char* texts[] = {"fourth", "first", "second", "third", "first", "fourth"};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      SCOPED_TRACE("offset " + std::to_string(offsets[i]));
      EXPECT_EQ(s.located[i].offset, offsets[i]);
      EXPECT_EQ(s.located[i].line, lines[i]);
      EXPECT_EQ(s.located[i].text, texts[i]);
    }
  }
}

TEST(LogSurveyTest, CallsAtSpeedsNoMarkerNamesAreFound) {
  const std::string log = connectLine("2400", "12/23/26") +       // line 1: a marker
                          connectLine("300", "12/23/26") +        // 2: unknown
                          connectLine("115200", "12/23/26") +     // 3: unknown
                          connectLine("24001", "12/23/26") +      // 4: holds "at 2400"
                          "Connected 9600 baud 12/23/26\r\n" +    // 5: no "at "
                          "   Logoff at 12:05 on 12/23/26\r\n" +  // 6: a time, no speed
                          connectLine("300", "12/22/26") +        // 7: unknown again
                          "Connected at 300, no date\r\n";        // 8: no date
  for (std::size_t chunk : kChunks) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    const LogSurvey s = survey(log, chunk);
    EXPECT_EQ(s.lookAlikeLines, 4u);
    ASSERT_EQ(s.lookAlikes.size(), 4u);
    EXPECT_EQ(s.lookAlikes[0].line, 2u);
    EXPECT_EQ(s.lookAlikes[0].speed, "300");
    EXPECT_EQ(s.lookAlikes[1].line, 3u);
    EXPECT_EQ(s.lookAlikes[2].line, 5u);
    EXPECT_EQ(s.lookAlikes[2].speed, "");
    EXPECT_EQ(s.lookAlikes[3].line, 7u);
    ASSERT_EQ(s.unknownSpeeds.size(), 2u);
    EXPECT_EQ(s.unknownSpeeds[0].speed, "300");
    EXPECT_EQ(s.unknownSpeeds[0].lines, 2u);
    EXPECT_EQ(s.unknownSpeeds[0].firstLine, 2u);
    EXPECT_EQ(s.unknownSpeeds[1].speed, "115200");
    EXPECT_EQ(s.unknownSpeeds[1].lines, 1u);
  }
}

TEST(LogSurveyTest, ADateIsTwoDigitsThreeTimesBetweenSlashes) {
  EXPECT_EQ(findLogDate("at 2400  12/23/26 x"), 9u);
  // The three candidates fail on a one-digit month, a one-digit day and a letter in the year.
  EXPECT_EQ(findLogDate("1/2/26 12/3/26 12/23/2x"), std::string_view::npos);
  EXPECT_EQ(findLogDate("/12/23/26"), 1u);
  EXPECT_EQ(findLogDate("12/23/26"), 0u);
}

}  // namespace
}  // namespace qtally
