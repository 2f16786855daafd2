#ifndef QTALLY_TESTS_SUPPORT_BYTES_DIFF_H_
#define QTALLY_TESTS_SUPPORT_BYTES_DIFF_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qtally {

// `bytes` as a C++ literal would write them: printable ASCII as is, "\\" for
// a backslash, "\r", "\n", "\t", and "\xHH" (two upper-case hex digits) for
// every other byte.
std::string literalBytes(std::string_view bytes);

// Success when `actual` equals `expected` byte for byte. Otherwise a failure
// naming both sizes and the first differing offset (with its line and column
// in `expected`), and showing the bytes around it in both, made visible, with
// a caret under the first difference. Use as EXPECT_TRUE(sameBytes(e, a)).
::testing::AssertionResult sameBytes(std::string_view expected, std::string_view actual);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_BYTES_DIFF_H_
