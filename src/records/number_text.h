#ifndef QTALLY_RECORDS_NUMBER_TEXT_H_
#define QTALLY_RECORDS_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

namespace qtally {

// Counts, thresholds and positions are whole numbers held in single precision.
using Count = float;

// The print form of a number: a sign position (space or '-'), the digits in
// fixed or scientific notation (7 significant digits, half rounded up), and one
// trailing space. 3 gives " 3 ", -2 gives "-2 ", 1e7 gives " 1E+07 ".
std::string printForm(Count value);

// The record form: the same digits, a '-' for a negative number, no spaces.
std::string recordForm(Count value);

// `n` in decimal with a comma between groups of three digits, as messages
// give a count: 1234567 gives "1,234,567".
std::string withThousands(std::uint64_t n);

}  // namespace qtally

#endif  // QTALLY_RECORDS_NUMBER_TEXT_H_
