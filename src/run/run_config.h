#ifndef QTALLY_RUN_RUN_CONFIG_H_
#define QTALLY_RUN_RUN_CONFIG_H_

#include <string>

namespace qtally {

class FileTable;

// The name of the configuration file, in the current directory.
inline constexpr char kConfigFileName[] = "qtally.cfg";

// The three paths of a run, exactly as written in qtally.cfg (untrimmed).
struct RunConfig {
  std::string callersLogPath;    // line 3
  std::string ansiBulletinPath;  // line 4
  std::string monoBulletinPath;  // line 5
};

// Reads the first five lines of qtally.cfg (lines 1 and 2 are not used).
// Fails when the file is missing or has fewer than five lines.
RunConfig readRunConfig(FileTable& files);

}  // namespace qtally

#endif  // QTALLY_RUN_RUN_CONFIG_H_
