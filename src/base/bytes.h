#ifndef QTALLY_BASE_BYTES_H_
#define QTALLY_BASE_BYTES_H_

namespace qtally {

// Bytes with a meaning of their own in the program's files. Classification is
// done on these, never through <cctype>, so that the locale changes nothing.
inline constexpr unsigned char kNul = 0x00;
inline constexpr unsigned char kTab = 0x09;
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kCtrlZ = 0x1A;  // end of data
inline constexpr unsigned char kEsc = 0x1B;
inline constexpr unsigned char kSpace = 0x20;
inline constexpr unsigned char kQuote = 0x22;
inline constexpr unsigned char kComma = 0x2C;
inline constexpr unsigned char kDel = 0x7F;

// The line end of every line the program writes.
inline constexpr char kLineEnd[] = "\r\n";

// The control bytes of ASCII: below the space, and DEL.
inline constexpr bool isControl(unsigned char c) { return c < kSpace || c == kDel; }

inline constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace qtally

#endif  // QTALLY_BASE_BYTES_H_
