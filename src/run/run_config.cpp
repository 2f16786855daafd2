/*
 * Reads the leading lines of qtally.cfg into a RunConfig and words how messages name its three
 * files. The same line constants pick the paths and appear in the messages, so the two cannot
 * disagree.
 */
#include "run/run_config.h"

#include <string>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "records/record_reader.h"

namespace qtally {
namespace {

// The mono bulletin's line is the last one needed. A path placed on a later line must raise this
// too, or the array below would be indexed past its end.
constexpr int kConfigLines = kMonoBulletinLine;

}  // namespace

namespace {

std::string describeConfiguredPath(const char* what, const std::string& path, int line) {
  return std::string(what) + " " + quoted(path) + " (" + kConfigFileName + " line " +
         std::to_string(line) + ")";
}

}  // namespace

std::string describeCallersLog(const RunConfig& config) {
  return describeConfiguredPath("the callers log", config.callersLogPath, kCallersLogLine);
}

std::string describeAnsiBulletin(const RunConfig& config) {
  return describeConfiguredPath("the ANSI bulletin", config.ansiBulletinPath, kAnsiBulletinLine);
}

std::string describeMonoBulletin(const RunConfig& config) {
  return describeConfiguredPath("the mono bulletin", config.monoBulletinPath, kMonoBulletinLine);
}

RunConfig readRunConfig(FileTable& files) {
  // A pipe or a device would hold the read up, or never end it.
  if (files.fileSystem().kind(kConfigFileName) == FileKind::kOther) {
    fail("cannot read " + quoted(kConfigFileName), "it is not a regular file");
  }
  RecordReader reader(files, kConfigFileName);
  std::string lines[kConfigLines];
  bool sawLf = false;
  for (int i = 0; i < kConfigLines; ++i) {
    if (reader.atEnd()) {
      // Here i is the number of lines already read, so an empty file is told as "it has 0 lines
      // where 5 are needed".
      std::string reason = "it has " + std::to_string(i) + (i == 1 ? " line" : " lines") +
                           " where " + std::to_string(kConfigLines) + " are needed";
      // A file with LF line ends reads as one long line.
      if (sawLf) reason += "; its lines must end with CR LF (DOS text), not LF alone";
      fail("cannot read " + quoted(kConfigFileName), reason);
    }
    lines[i] = reader.readLine();
    // An LF left inside a line shows that LF alone did not end it; this is kept only to explain a
    // shortage of lines.
    if (lines[i].find('\n') != std::string::npos) sawLf = true;
  }
  reader.close();
  return RunConfig{lines[kCallersLogLine - 1], lines[kAnsiBulletinLine - 1],
                   lines[kMonoBulletinLine - 1]};
}

}  // namespace qtally
