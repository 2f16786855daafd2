#ifndef QTALLY_TESTS_SUPPORT_RANDOM_H_
#define QTALLY_TESTS_SUPPORT_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qtally {

// The seeded random source of the tests, fuzzers and benchmarks: splitmix64,
// small, fast, and the same numbers from a seed on every platform and with
// every standard library (the standard distributions are not). Needs nothing
// but the standard library, so that all three can include it.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1. REQUIRES: n > 0.
  template <typename Integer>
  Integer below(Integer n) {
    return static_cast<Integer>(next() % static_cast<std::uint64_t>(n));
  }
  // `low` to `high`, both included. REQUIRES: low <= high.
  template <typename Integer>
  Integer between(Integer low, Integer high) {
    return static_cast<Integer>(low + below(high - low + 1));
  }
  // True about once in `n` times.
  template <typename Integer>
  bool oneIn(Integer n) {
    return below(n) == 0;
  }
  // From 0 up to, not including, 1, in steps of 2^-53.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // One element of a non-empty array, vector or other indexed range.
  template <typename Items>
  const auto& pick(const Items& items) {
    return items[below(std::size(items))];
  }
  // The elements of `items` in an order drawn at random (Fisher-Yates).
  template <typename Items>
  void shuffle(Items& items) {
    for (std::size_t i = std::size(items); i > 1; --i) {
      using std::swap;
      swap(items[i - 1], items[below(i)]);
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_RANDOM_H_
