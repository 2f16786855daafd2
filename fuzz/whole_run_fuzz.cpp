// Runs the whole program on a file system in memory: a fixed qtally.cfg with
// CR LF lines, the input as the callers log, earlier bulletins of known bytes,
// a screen in memory and today fixed at 23 December 2026.
//
// Input layout: bytes 0 and 1 (high byte first) give the number n of the file
// operation that is to fail with EIO, 0 for none; the rest is the callers log.
//
// What must hold for every input:
//   - the exit status is 0 or 1; on 0 nothing is reported, on 1 exactly one
//     line "qtally: ..." is;
//   - each bulletin is the earlier one, unchanged, or complete: the
//     no-downloads bulletin, or the ranked bulletin of the rows that the mono
//     one lists, byte for byte; the ANSI bulletin is replaced only after the
//     mono one and in the same form;
//   - on 0 both are replaced: the no-downloads form (mono 517 bytes, ANSI
//     740) exactly when todayCount is 0, else the ranked form with R rows,
//     R at most 200 (mono 351 + 56 R bytes, ANSI 498 + 98 R), after which
//     file1.dat to file4.dat are gone;
//   - no temporary file of a replacement (".qtally-new") is left behind;
//   - no byte of a name below 32 or equal to 127 reaches a bulletin: a
//     ranked mono bulletin holds no such byte but its line ends, and every
//     such byte of a ranked ANSI bulletin is one of its writer's own, where
//     it stands in the bulletin of the same counts under plain names.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/civil_date.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/bulletin_lines.h"
#include "bulletins/mono_bulletin.h"
#include "files/file_system.h"
#include "files/memory_file_system.h"
#include "fuzz_check.h"
#include "records/work_files.h"
#include "run/run_driver.h"
#include "support/screen_console.h"
#include "tally/display_rows.h"
#include "tally/thinner.h"

namespace qtally::fuzz {
namespace {

constexpr std::string_view kConfig =
    "Fuzz board\r\nSysop\r\nCALLERS.LOG\r\nTODAY.ANS\r\nTODAY.BUL\r\n";
constexpr char kLog[] = "CALLERS.LOG";
constexpr char kAnsi[] = "TODAY.ANS";
constexpr char kMono[] = "TODAY.BUL";
constexpr std::string_view kEarlierAnsi = "\x1B[0mYesterday's ANSI bulletin\r\n@PAUSE@";
constexpr std::string_view kEarlierMono = "Yesterday's mono bulletin\r\n@PAUSE@";

// What a bulletin file holds after a run.
enum class Form { kEarlier, kNoDownloads, kRanked, kIncomplete };

constexpr std::size_t kMonoRowBytes = 56;
constexpr std::size_t kAnsiRowBytes = 98;

// The mono bulletin's head (title, top border, column header, separator) and
// foot (bottom border to the end): the ranked form without rows.
struct MonoFrame {
  std::string head;
  std::string foot;
};

const MonoFrame& monoFrame() {
  static const MonoFrame frame = [] {
    const std::string empty = mono_bulletin::rankedBytes({});
    std::size_t end = 0;
    for (int line = 0; line < 4; ++line) end = empty.find("\r\n", end) + 2;
    return MonoFrame{empty.substr(0, end), empty.substr(end)};
  }();
  return frame;
}

// The rows of a ranked mono bulletin, read from their fixed places, when the
// bytes are exactly the ranked bulletin of those rows.
std::optional<DisplayRows> monoRows(std::string_view bytes) {
  const MonoFrame& frame = monoFrame();
  const std::size_t fixed = frame.head.size() + frame.foot.size();
  if (bytes.size() < fixed || (bytes.size() - fixed) % kMonoRowBytes != 0) return std::nullopt;
  DisplayRows rows((bytes.size() - fixed) / kMonoRowBytes);
  const std::size_t nameAt = kBoxMargin.size() + kRowOpen.size();
  const std::size_t countAt = nameAt + 18 + kNameCountGap.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string_view line =
        bytes.substr(frame.head.size() + r * kMonoRowBytes, kMonoRowBytes);
    rows[r].name.assign(line.substr(nameAt, 18));
    // The count's digits and spaces take the five columns before the bar.
    std::string_view count = line.substr(countAt, kCountColumns);
    while (count.size() > CountField::kWidth && count.back() == ' ') count.remove_suffix(1);
    rows[r].count.assign(count);
  }
  if (mono_bulletin::rankedBytes(rows) != bytes) return std::nullopt;
  return rows;
}

// The control bytes of `bytes` (below 32, or 127), each with its offset.
std::vector<std::pair<std::size_t, char>> controlBytes(std::string_view bytes) {
  std::vector<std::pair<std::size_t, char>> found;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (isControl(static_cast<unsigned char>(bytes[at]))) found.emplace_back(at, bytes[at]);
  }
  return found;
}

// Checks that no control byte of a name reached the ranked mono bulletin
// `mono`, whose rows are `rows`, or the ranked ANSI bulletin `ansi` of the
// same rows, if there is one.
void checkNoControlOfAName(const DisplayRows& rows, std::string_view mono,
                           const std::string* ansi) {
  for (const DisplayRow& row : rows) {
    for (const char byte : row.name.view()) {
      check(!isControl(static_cast<unsigned char>(byte)),
            "no control byte of a name reaches the bulletins' name column");
    }
  }
  for (const auto& [at, byte] : controlBytes(mono)) {
    check(byte == '\r' || byte == '\n', "the mono bulletin holds no control byte but CR and LF");
  }
  if (ansi == nullptr) return;
  DisplayRows plain = rows;
  for (DisplayRow& row : plain) row.name.assign(std::string_view("PLAIN"));
  check(controlBytes(*ansi) == controlBytes(ansi_bulletin::rankedBytes(plain)),
        "the ANSI bulletin's control bytes are its writer's own");
}

void runOne(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::size_t faultAt = static_cast<std::size_t>(data[0]) << 8 | data[1];
  const std::string log(reinterpret_cast<const char*>(data + 2), size - 2);

  MemoryFileSystem fs;
  fs.addFile("qtally.cfg", std::string(kConfig));
  fs.addFile(kLog, log);
  fs.addFile(kAnsi, std::string(kEarlierAnsi));
  fs.addFile(kMono, std::string(kEarlierMono));
  if (faultAt != 0) fs.failOperation(faultAt, EIO);

  ScreenConsole screen;
  FixedClock clock(CivilDate{2026, 12, 23});
  std::ostringstream errors;
  RunDriver driver(fs, screen, clock, errors);
  const int status = driver.run();

  check(status == 0 || status == 1, "the exit status is 0 or 1");
  const std::string message = errors.str();
  if (status == 0) {
    // Only warnings, one line each, no two alike (one per kind), and no
    // more than the log's kinds (the bulletin paths here end in no blank,
    // and the screen takes every write).
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < message.size();) {
      const std::size_t end = message.find('\n', at);
      check(end != std::string::npos, "every warning ends with a line end");
      if (end == std::string::npos) break;
      lines.push_back(std::string_view(message).substr(at, end - at));
      at = end + 1;
    }
    check(lines.size() <= 4, "a run that ends normally warns at most once of each kind of the log");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      check(lines[i].starts_with("qtally: warning: "), "a run that ends normally only warns");
      for (std::size_t j = 0; j < i; ++j) check(lines[i] != lines[j], "no warning twice");
    }
  } else {
    check(message.rfind("qtally: ", 0) == 0 && message.find('\n') == message.size() - 1,
          "a failed run reports exactly one qtally: line");
  }

  for (const std::string& name : fs.fileNames()) {
    check(!std::string_view(name).ends_with(kTemporarySuffix),
          "no temporary file of a replacement remains");
  }

  const std::optional<std::string> mono = fs.contents(kMono);
  const std::optional<std::string> ansi = fs.contents(kAnsi);
  check(mono && ansi, "both bulletins exist after every run");

  std::optional<DisplayRows> rows;
  Form monoForm = Form::kIncomplete;
  if (*mono == kEarlierMono) {
    monoForm = Form::kEarlier;
  } else if (*mono == mono_bulletin::noDownloadsBytes()) {
    monoForm = Form::kNoDownloads;
  } else if ((rows = monoRows(*mono))) {
    monoForm = Form::kRanked;
  }
  // The ANSI bulletin is written after the mono one, from the same rows.
  Form ansiForm = Form::kIncomplete;
  if (*ansi == kEarlierAnsi) {
    ansiForm = Form::kEarlier;
  } else if (*ansi == ansi_bulletin::noDownloadsBytes()) {
    ansiForm = Form::kNoDownloads;
  } else if (rows && *ansi == ansi_bulletin::rankedBytes(*rows)) {
    ansiForm = Form::kRanked;
  }

  check(monoForm != Form::kIncomplete, "the mono bulletin is the earlier one or complete");
  check(ansiForm != Form::kIncomplete,
        "the ANSI bulletin is the earlier one or complete, with the mono one's rows");
  check(ansiForm == Form::kEarlier || ansiForm == monoForm,
        "the ANSI bulletin is replaced only after the mono one, in the same form");
  if (monoForm == Form::kRanked) {
    checkNoControlOfAName(*rows, *mono, ansiForm == Form::kRanked ? &*ansi : nullptr);
  }
  if (status == 1) return;

  check(monoForm != Form::kEarlier && ansiForm != Form::kEarlier,
        "a run that ends normally replaces both bulletins");
  if (monoForm == Form::kNoDownloads) {
    check(mono->size() == 517 && ansi->size() == 740, "the no-downloads bulletins' sizes");
    check(driver.todayCount() == 0, "the no-downloads form is written when todayCount is 0");
    return;
  }
  const std::size_t r = rows->size();
  check(mono->size() == 351 + kMonoRowBytes * r && ansi->size() == 498 + kAnsiRowBytes * r,
        "the ranked bulletins' sizes");
  check(r <= kTallyLimit, "at most 200 rows are listed");
  check(driver.todayCount() != 0, "the ranked form is written when todayCount is not 0");
  for (const char* work : {kDownloadList, kUniqueList, kTallyFile, kRankedFile}) {
    check(!fs.exists(work), "a ranked run removes file1.dat to file4.dat");
  }
}

}  // namespace
}  // namespace qtally::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qtally::fuzz::runOne(data, size);
  return 0;
}
