#ifndef QTALLY_BASE_FIXED_TEXT_H_
#define QTALLY_BASE_FIXED_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace qtally {

// A text field of exactly W bytes. Until first assigned it holds W bytes of
// code 0. Assignment copies the first W bytes of the source, or the whole
// source followed by spaces up to W. Intentionally copyable.
template <std::size_t W>
class FixedText {
 public:
  FixedText() = default;
  explicit FixedText(std::string_view source) { assign(source); }

  void assign(std::string_view source) {
    const std::size_t n = std::min(source.size(), W);
    std::copy_n(source.data(), n, bytes_.data());
    std::fill(bytes_.begin() + n, bytes_.end(), ' ');
  }
  template <std::size_t V>
  void assign(const FixedText<V>& source) {
    assign(source.view());
  }

  // All W bytes, filling spaces and code-0 bytes included; lives as long as
  // this field and until its next assignment.
  std::string_view view() const { return {bytes_.data(), W}; }

  void exchange(FixedText& other) { bytes_.swap(other.bytes_); }

  static constexpr std::size_t width() { return W; }

  friend bool operator==(const FixedText&, const FixedText&) = default;

 private:
  std::array<char, W> bytes_{};
};

}  // namespace qtally

#endif  // QTALLY_BASE_FIXED_TEXT_H_
