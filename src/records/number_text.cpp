#include "records/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace qtally {
namespace {

constexpr int kSignificantDigits = 7;
// The whole numbers below this have at most kSignificantDigits digits.
constexpr double kWholeLimit = 1e7;

// A float is m * 2^e with |m| < 2^24 and e >= -149, so its exact decimal
// expansion never needs more than about 112 significant digits; with 120 the
// digits that std::to_chars hands back are the exact ones, and rounding them
// half up ourselves cannot be spoilt by an earlier rounding.
constexpr int kExactPrecision = 120;

// The magnitude rounded to 7 significant digits with the trailing zeros
// dropped: `digits` holds n digits (1 to 7), `places` is p, the number of
// digit places before the decimal point (0 or negative below 1).
struct Rounded {
  std::array<char, kSignificantDigits> digits{};
  int count = 0;
  int places = 0;
};

Rounded roundMagnitude(double magnitude) {
  Rounded r;
  if (magnitude == 0) {
    r.digits[0] = '0';
    r.count = 1;
    r.places = 1;
    return r;
  }

  // Scientific form "d.ddd...de[+-]xx": the first digit, the point, the rest.
  std::array<char, kExactPrecision + 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific, kExactPrecision);
  const char* const end = result.ptr;
  const char* exponentMark = buffer.data();
  while (exponentMark != end && *exponentMark != 'e') ++exponentMark;
  int exponent = 0;
  std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), end, exponent);

  // Digit i of the exact expansion; the point after the first is skipped.
  auto digitAt = [&](int i) { return buffer[i == 0 ? 0 : i + 1]; };

  for (int i = 0; i < kSignificantDigits; ++i) r.digits[i] = digitAt(i);
  r.places = exponent + 1;

  // A half is rounded up: the eighth digit alone decides, since the digits
  // behind it can only add to it.
  if (digitAt(kSignificantDigits) >= '5') {
    int i = kSignificantDigits - 1;
    while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
    if (i >= 0) {
      ++r.digits[i];
    } else {
      // 9999999.5 and the like carry into a new leading digit.
      r.digits[0] = '1';
      ++r.places;
    }
  }

  r.count = kSignificantDigits;
  while (r.count > 1 && r.digits[r.count - 1] == '0') --r.count;
  return r;
}

void appendExponent(std::string& out, int exponent) {
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  std::array<char, 8> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
  out.append(buffer.data(), result.ptr);
}

// The digits of the number text of `magnitude`, without sign or spaces.
std::string digitText(double magnitude) {
  if (!std::isfinite(magnitude)) {
    // Never met in the program's data; spelt as the library spells them.
    std::array<char, 8> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    return std::string(buffer.data(), result.ptr);
  }

  if (magnitude < kWholeLimit && magnitude == std::floor(magnitude)) {
    // A whole number of at most 7 digits is its own digits: what the
    // rounding below gives for it, without the long expansion. Counts are
    // mostly such numbers, and one is shown for every download of the day.
    std::array<char, kSignificantDigits> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<std::uint32_t>(magnitude));
    return std::string(buffer.data(), result.ptr);
  }

  const Rounded r = roundMagnitude(magnitude);
  const int n = r.count;
  const int p = r.places;
  const char* const digits = r.digits.data();
  std::string out;

  if (p <= kSignificantDigits && n - p <= kSignificantDigits) {
    if (p >= n) {
      out.append(digits, n);
      out.append(static_cast<std::size_t>(p - n), '0');
    } else if (p >= 1) {
      out.append(digits, p);
      out += '.';
      out.append(digits + p, n - p);
    } else {
      // No zero before the point: 0.5 is ".5".
      out += '.';
      out.append(static_cast<std::size_t>(-p), '0');
      out.append(digits, n);
    }
    return out;
  }

  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, n - 1);
  }
  out += 'E';
  appendExponent(out, p - 1);
  return out;
}

}  // namespace

std::string printForm(Count value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude < kWholeLimit && magnitude == std::floor(magnitude)) {
    // A count, the usual case (one is shown for every download of the
    // day): the sign position, its digits and the space, put together at
    // once. -0 is not below 0, so it gets the space like every other zero.
    std::array<char, kSignificantDigits + 2> buffer{};
    buffer[0] = value < 0 ? '-' : ' ';
    char* const end = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size() - 1,
                                    static_cast<std::uint32_t>(magnitude))
                          .ptr;
    *end = ' ';
    return std::string(buffer.data(), end + 1);
  }
  // -0 is not below 0, so it gets the space like every other zero.
  std::string out(1, value < 0 ? '-' : ' ');
  out += digitText(std::fabs(static_cast<double>(value)));
  out += ' ';
  return out;
}

std::string recordForm(Count value) {
  std::string out = value < 0 ? "-" : "";
  out += digitText(std::fabs(static_cast<double>(value)));
  return out;
}

std::string withThousands(std::uint64_t n) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;
  const std::string_view plain(digits, static_cast<std::size_t>(end - digits));
  std::string text;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i != 0 && (plain.size() - i) % 3 == 0) text += ',';
    text += plain[i];
  }
  return text;
}

}  // namespace qtally
