/*
 * Puts a qtally.cfg into an in-memory file system, reads it through a FileTable and compares the
 * three paths or the failure message. One table holds contents that must be read exactly, the
 * other contents that must be refused. Both tests end by checking that the reader left no file
 * open, whether it returned or failed.
 */
#include "run/run_config.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

struct ConfigCase {
  std::string_view bytes;
  RunConfig expected;
  const char* why;
};

TEST(RunConfigTest, ReadsLinesThreeToFiveExactly) {
  // The sv suffix keeps the full length of each literal, so the NUL in the fifth case reaches the
  // reader. The Ctrl-Z literal is split in two because a 6 straight after \x1a would be taken into
  // the escape.
  const ConfigCase cases[] = {
      {"n\r\ns\r\nC.LOG\r\nB.ANS\r\nB.BUL\r\n"sv, {"C.LOG", "B.ANS", "B.BUL"}, "CR LF lines"},
      {"n\rs\rC.LOG\rB.ANS\rB.BUL"sv,
       {"C.LOG", "B.ANS", "B.BUL"},
       "CR lines; the fifth needs no line end"},
      {"\r\n\r\nC.LOG \r\n\"B.ANS\"\r\na,b\r\nmore\r\nlines"sv,
       {"C.LOG ", "\"B.ANS\"", "a,b"},
       "paths untrimmed, quotes and commas kept, later lines ignored"},
      {"1\r\n2\r\n3\r\n4\r\n\n"sv, {"3", "4", "\n"}, "a fifth line of one LF is that LF"},
      {"1\r\n2\r\n\r\nC\0D\r\n\r\n"sv, {"", "CD", ""}, "empty lines are empty paths; NULs go"},
      {"1\r\n2\r\n3\r\n4\r\n5\x1a"
       "6\r\n"sv,
       {"3", "4", "5"},
       "nothing after a Ctrl-Z is read"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile("qtally.cfg", std::string(c.bytes));
    RunConfig config = readRunConfig(files);
    EXPECT_EQ(config.callersLogPath, c.expected.callersLogPath);
    EXPECT_EQ(config.ansiBulletinPath, c.expected.ansiBulletinPath);
    EXPECT_EQ(config.monoBulletinPath, c.expected.monoBulletinPath);
    EXPECT_FALSE(files.anyOpen());
  }
}

struct BadConfigCase {
  std::string_view bytes;  // "<none>" for no file at all
  const char* message;
};

TEST(RunConfigTest, AMissingOrShortFileFailsWithAReason) {
  // Lines are counted by their CR: the text with LF alone has none and so is 1 line, not 5, and a
  // Ctrl-Z straight after the fourth CR leaves 4.
  const BadConfigCase cases[] = {
      {"<none>"sv, "cannot open 'qtally.cfg': No such file or directory"},
      {"1\r\n2\r\n3\r\n4\r\n"sv, "cannot read 'qtally.cfg': it has 4 lines where 5 are needed"},
      {"1\r\n2\r\n3\r\n4\r\x1a\r\n"sv,
       "cannot read 'qtally.cfg': it has 4 lines where 5 are needed"},
      {""sv, "cannot read 'qtally.cfg': it has 0 lines where 5 are needed"},
      {"1\n2\n3\n4\n5\n"sv,
       "cannot read 'qtally.cfg': it has 1 line where 5 are needed; its lines must end with "
       "CR LF (DOS text), not LF alone"},
  };
  for (const BadConfigCase& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryFileSystem fs;
    FileTable files(fs);
    // With no file the open itself fails, while an empty file opens and gives 0 lines.
    if (c.bytes != "<none>") fs.addFile("qtally.cfg", std::string(c.bytes));
    EXPECT_EQ(failureOf([&] { readRunConfig(files); }), c.message);
    EXPECT_FALSE(files.anyOpen());
  }
}

}  // namespace
}  // namespace qtally
