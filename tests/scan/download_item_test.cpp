/*
 * Checks that an item counts as a download when it holds the exact bytes "Downloaded file:" at
 * some position, with nothing required before or after them.
 */
#include "scan/download_item.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qtally {
namespace {

using namespace std::string_view_literals;

struct DownloadCase {
  std::string_view item;
  bool expected;
  const char* why;
};

// The refused rows each break the phrase in a single respect, such as letter case, a doubled space
// or the missing colon, so a looser comparison fails on the row that names it.
constexpr DownloadCase kDownloadCases[] = {
    {"Downloaded file: FOO.ZIP (Z)"sv, true, "the phrase at the start"},
    {"12:30 Downloaded file: FOO.ZIP"sv, true, "the phrase anywhere"},
    {"Downloaded file:"sv, true, "the phrase alone"},
    {"downloaded file: FOO.ZIP"sv, false, "small d"},
    {"Downloaded File: FOO.ZIP"sv, false, "capital F"},
    {"DOWNLOADED FILE: FOO.ZIP"sv, false, "all capitals"},
    {"Downloaded file FOO.ZIP"sv, false, "no colon"},
    {"Downloaded  file: FOO.ZIP"sv, false, "two spaces inside the phrase"},
    {"Uploaded file: FOO.ZIP"sv, false, "another phrase"},
    {""sv, false, "an empty item"},
};

TEST(IsDownloadItemTest, FindsThePhraseByteForByte) {
  for (const DownloadCase& c : kDownloadCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(isDownloadItem(c.item), c.expected);
  }
}

}  // namespace
}  // namespace qtally
