// The 64-bit millisecond count that the 32-bit Windows build makes of
// GetTickCount on Windows XP, across its wraps.

#include "run/tick_widener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qtally {
namespace {

// A reading lower than the one before it counts as one wrap; an equal reading, such as 10 after
// 10, adds nothing. So 3000000000 then 1 widens to 0x100000001, and a later 3000000000 stays in
// that second turn until the next drop.
TEST(TickWidenerTest, EachWrapOfTheCountAddsTwoToTheThirtySecond) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> readings;
    std::vector<std::uint64_t> widened;
  };
  const std::vector<Case> cases = {
      {"no wrap", {0, 10, 10, 4000000000u}, {0, 10, 10, 4000000000u}},
      {"one wrap", {0xFFFFFFF0u, 0xFFFFFFFFu, 5}, {0xFFFFFFF0u, 0xFFFFFFFFu, 0x100000005ull}},
      {"a wrap to the very value before it",
       {0x80000000u, 0x7FFFFFFFu},
       {0x80000000u, 0x17FFFFFFFull}},
      {"three wraps",
       {3000000000u, 1, 3000000000u, 2, 3000000000u, 3},
       {3000000000u, 0x100000001ull, 0x100000000ull + 3000000000u, 0x200000002ull,
        0x200000000ull + 3000000000u, 0x300000003ull}},
  };
  for (const Case& c : cases) {
    // A new widener for each case, since wraps already counted would carry over into the next row.
    TickWidener widener;
    std::vector<std::uint64_t> got;
    for (std::uint32_t reading : c.readings) got.push_back(widener.widen(reading));
    EXPECT_EQ(got, c.widened) << c.what;
  }
}

}  // namespace
}  // namespace qtally
