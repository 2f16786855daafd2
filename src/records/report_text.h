#ifndef QTALLY_RECORDS_REPORT_TEXT_H_
#define QTALLY_RECORDS_REPORT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "records/number_text.h"

namespace qtally {

// `bytes` with each byte below 32 and byte 127 written as \xNN (two
// upper-case hexadecimal digits), so that a log item's CR, LF, tab, NUL or
// escape byte shows in a report line. Every other byte is kept as it is.
std::string visibleBytes(std::string_view bytes);

// `text` in single quotes, made visible as by visibleBytes (a path in a
// message is quoted as it is, by quoted).
std::string quotedVisible(std::string_view text);

// "1 line" or "3 lines": `n` with thousands separators and the noun, with an
// "s" unless `n` is 1.
std::string countOf(std::uint64_t n, std::string_view noun);

}  // namespace qtally

#endif  // QTALLY_RECORDS_REPORT_TEXT_H_
