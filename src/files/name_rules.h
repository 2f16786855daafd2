#ifndef QTALLY_FILES_NAME_RULES_H_
#define QTALLY_FILES_NAME_RULES_H_

namespace qtally {

// How the machine's file system spells a path: what separates the names in
// it, and which spellings of one name name one file.
struct NameRules {
  // A '\' separates names as '/' does, and a drive ("C:") may stand in front.
  bool backslashSeparates = false;
  // A name in other letter cases (A to Z against a to z) names the same file.
  bool foldsCase = false;
  // Dots and spaces at the end of a name are dropped ("file3.dat." is
  // file3.dat).
  bool dropsTrailingDotsAndSpaces = false;
};

inline constexpr NameRules kPosixNameRules{false, false, false};
inline constexpr NameRules kWindowsNameRules{true, true, true};

// The rules of the file system the program is built for.
#ifdef _WIN32
inline constexpr NameRules kSystemNameRules = kWindowsNameRules;
#else
inline constexpr NameRules kSystemNameRules = kPosixNameRules;
#endif

}  // namespace qtally

#endif  // QTALLY_FILES_NAME_RULES_H_
