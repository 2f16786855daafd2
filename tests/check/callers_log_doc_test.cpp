// Every sample log of docs/callers_log.md, run through --check: each must be
// followed by the lines the report gives for it, so that the page cannot
// drift from the program.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/civil_date.h"
#include "check/check_report.h"
#include "files/memory_file_system.h"

namespace qtally {
namespace {

constexpr char kConfig[] = "Test board\r\nSysop\r\nCALLERS.LOG\r\nTODAY.ANS\r\nTODAY.BUL\r\n";

struct Sample {
  int line = 0;  // of the page, where the sample begins
  std::string log;
  std::vector<std::string> expected;
};

// The fenced blocks "callers-log" (lines ended by CR LF in the log) or
// "callers-log lf" (by LF), each with the "check" block after it.
std::vector<Sample> samplesOf(std::istream& page) {
  std::vector<Sample> samples;
  std::string text;
  int number = 0;
  enum { kProse, kLog, kCheck } in = kProse;
  std::string lineEnd;
  while (std::getline(page, text)) {
    ++number;
    if (in == kProse) {
      if (text == "```callers-log" || text == "```callers-log lf") {
        samples.push_back({number, "", {}});
        lineEnd = text == "```callers-log" ? "\r\n" : "\n";
        in = kLog;
      } else if (text == "```check") {
        if (samples.empty()) ADD_FAILURE() << "line " << number << ": a check block of no log";
        in = kCheck;
      }
    } else if (text == "```") {
      in = kProse;
    } else if (in == kLog) {
      samples.back().log += text + lineEnd;
    } else {
      samples.back().expected.push_back(text);
    }
  }
  return samples;
}

TEST(CallersLogDocTest, EverySampleGivesTheLinesThePageShows) {
  std::ifstream page(QTALLY_DOCS_DIR "/callers_log.md");
  ASSERT_TRUE(page) << "cannot read " << QTALLY_DOCS_DIR "/callers_log.md";
  const std::vector<Sample> samples = samplesOf(page);
  EXPECT_GE(samples.size(), 6u);
  for (const Sample& sample : samples) {
    SCOPED_TRACE("the sample at line " + std::to_string(sample.line));
    EXPECT_FALSE(sample.expected.empty()) << "no check block follows it";
    MemoryFileSystem fs;
    fs.addFile("qtally.cfg", kConfig);
    fs.addFile("CALLERS.LOG", sample.log);
    std::ostringstream out;
    std::ostringstream errors;
    ASSERT_EQ(runCheck(fs, FixedClock(CivilDate{2026, 12, 23}), out, errors), 0) << errors.str();
    const std::string report = "\n" + out.str();
    for (const std::string& line : sample.expected) {
      EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos)
          << "the report has no line \"" << line << "\":\n"
          << out.str();
    }
  }
}

}  // namespace
}  // namespace qtally
