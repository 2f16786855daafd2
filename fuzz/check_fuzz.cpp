// Runs `qtally --check` and then a real run on two boards in memory made
// alike: the input as the callers log, today fixed at 23 December 2026.
//
// Input layout: byte 0 picks the board, the rest is the callers log.
//   bits 0-1: the mono bulletin's path (line 5): TODAY.BUL, a file in a
//             directory that does not exist, a directory, or empty;
//   bits 2-3: the ANSI bulletin's path (line 4), from the same four;
//   bit 4:    the board directory refuses to make file1.dat (EROFS);
//   bit 5:    the callers log is the work file file1.dat.
//
// What must hold for every input:
//   - --check exits 0 or 1; on 1 it prints nothing and reports one line
//     "qtally: ..."; on 0 nothing on standard error, and a report of lines
//     whose bytes are all visible, the verdict last;
//   - --check creates, changes and removes no file and takes no lock;
//   - the verdict foresees the run: when the run fails, the verdict says a
//     run fails, and one that says "a run fails at once: " gives the run's
//     message after it; when the run writes its bulletins, no verdict says
//     it fails;
//   - --check's count is the run's, and the number of rows it says the
//     bulletins list is that of the run's mono bulletin.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/civil_date.h"
#include "bulletins/mono_bulletin.h"
#include "check/check_report.h"
#include "files/memory_file_system.h"
#include "fuzz_check.h"
#include "run/run_driver.h"
#include "support/screen_console.h"

namespace qtally::fuzz {
namespace {

constexpr std::string_view kFailsAtOnce = "a run fails at once: ";
constexpr std::size_t kMonoRowBytes = 56;

std::string bulletinPath(unsigned choice, const char* name) {
  switch (choice & 3) {
    case 0:
      return name;
    case 1:
      return std::string("NODIR/") + name;
    case 2:
      return "BULLDIR";
    default:
      return "";
  }
}

void makeBoard(MemoryFileSystem& fs, unsigned options, const std::string& log) {
  const bool logIsWorkFile = (options & 32) != 0;
  const std::string logPath = logIsWorkFile ? "file1.dat" : "CALLERS.LOG";
  fs.addFile("qtally.cfg", "Fuzz board\r\nSysop\r\n" + logPath + "\r\n" +
                               bulletinPath(options >> 2, "TODAY.ANS") + "\r\n" +
                               bulletinPath(options, "TODAY.BUL") + "\r\n");
  fs.addFile(logPath, log);
  fs.addDirectory("BULLDIR");
  if ((options & 16) != 0) {
    fs.failOn("probe-write", "file1.dat", EROFS);
    fs.failOn("open-write", "file1.dat", EROFS);
  }
}

std::map<std::string, std::string> filesOf(const MemoryFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fs.fileNames()) files[name] = fs.contents(name).value_or("");
  return files;
}

void runOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const unsigned options = data[0];
  const std::string log(reinterpret_cast<const char*>(data + 1), size - 1);
  const FixedClock clock(CivilDate{2026, 12, 23});

  MemoryFileSystem checkFs;
  makeBoard(checkFs, options, log);
  const std::map<std::string, std::string> before = filesOf(checkFs);
  std::ostringstream out;
  std::ostringstream errors;
  CheckFindings findings;
  const int status = runCheck(checkFs, clock, out, errors, &findings);
  const std::string report = out.str();
  const std::string message = errors.str();
  check(status == 0 || status == 1, "--check exits 0 or 1");
  check(filesOf(checkFs) == before, "--check creates, changes and removes no file");
  for (const std::string& op : checkFs.operations()) {
    check(op.rfind("lock", 0) != 0, "--check takes no lock");
  }

  MemoryFileSystem runFs;
  makeBoard(runFs, options, log);
  ScreenConsole screen;
  std::ostringstream runErrors;
  RunDriver driver(runFs, screen, clock, runErrors);
  const int runStatus = driver.run();

  if (status == 1) {
    check(report.empty(), "a --check that fails prints no report");
    check(message.rfind("qtally: ", 0) == 0 && message.find('\n') == message.size() - 1,
          "a --check that fails reports exactly one qtally: line");
    // It fails where the run cannot read its input either.
    check(runStatus == 1, "--check fails only where the run fails");
    return;
  }
  check(message.empty(), "a --check that reports says nothing on standard error");
  check(!report.empty() && report.back() == '\n', "the report ends with a line end");
  for (const char c : report) {
    const auto b = static_cast<unsigned char>(c);
    check(c == '\n' || (b >= 32 && b != 127), "every byte of the report is visible");
  }
  const std::size_t last = report.rfind('\n', report.size() - 2);
  const std::string verdict = report.substr(last == std::string::npos ? 0 : last + 1);
  check(verdict.rfind("verdict: ", 0) == 0, "the verdict is the report's last line");

  const std::size_t atOnce = verdict.find(kFailsAtOnce);
  if (runStatus != 0) {
    check(verdict.find("a run fails") != std::string::npos, "the verdict foresees the failure");
    if (atOnce != std::string::npos) {
      check("qtally: " + verdict.substr(atOnce + kFailsAtOnce.size()) == runErrors.str(),
            "the verdict gives the run's own message");
    }
    return;
  }
  check(verdict.find("a run fails") == std::string::npos,
        "no failure is foreseen for a run that writes its bulletins");
  check(findings.todayCount == driver.todayCount(), "--check's count is the run's");
  const std::string mono = runFs.contents(bulletinPath(options, "TODAY.BUL")).value_or("");
  if (driver.todayCount() == 0) {
    check(mono == mono_bulletin::noDownloadsBytes(), "no downloads: the no-downloads bulletin");
    return;
  }
  const std::size_t frame = mono_bulletin::rankedBytes({}).size();
  check(mono.size() >= frame && (mono.size() - frame) % kMonoRowBytes == 0,
        "the run's mono bulletin is a ranked one");
  const std::size_t rows = (mono.size() - frame) / kMonoRowBytes;
  check(findings.listed.size() == rows, "--check's rows are those the bulletin lists");
  check(verdict.find("; the bulletins would list " + std::to_string(rows) + "\n") !=
            std::string::npos,
        "the verdict gives the number of rows the bulletin lists");
}

}  // namespace
}  // namespace qtally::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qtally::fuzz::runOne(data, size);
  return 0;
}
