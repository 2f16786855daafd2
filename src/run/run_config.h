#ifndef QTALLY_RUN_RUN_CONFIG_H_
#define QTALLY_RUN_RUN_CONFIG_H_

#include <string>

namespace qtally {

class FileTable;

// The name of the configuration file, in the current directory.
inline constexpr char kConfigFileName[] = "qtally.cfg";

// The lines of qtally.cfg that hold the three paths of a run, counted from 1.
inline constexpr int kCallersLogLine = 3;
inline constexpr int kAnsiBulletinLine = 4;
inline constexpr int kMonoBulletinLine = 5;

// The three paths of a run, exactly as written in qtally.cfg (untrimmed).
struct RunConfig {
  std::string callersLogPath;    // kCallersLogLine
  std::string ansiBulletinPath;  // kAnsiBulletinLine
  std::string monoBulletinPath;  // kMonoBulletinLine
};

// How messages name the files of `config`: what each is, its path in quotes
// and its line, as in "the callers log 'CALLERS.LOG' (qtally.cfg line 3)".
std::string describeCallersLog(const RunConfig& config);
std::string describeAnsiBulletin(const RunConfig& config);
std::string describeMonoBulletin(const RunConfig& config);

// Reads the first five lines of qtally.cfg (lines 1 and 2 are not used).
// Fails when the file is missing, is no regular file (a pipe or a device) or
// has fewer than five lines.
RunConfig readRunConfig(FileTable& files);

}  // namespace qtally

#endif  // QTALLY_RUN_RUN_CONFIG_H_
