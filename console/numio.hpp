// The console's rules for reading and printing numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/streams.hpp"

namespace console {

// At most this many characters are taken for one number.
constexpr std::size_t max_number_length = 64;

enum class ReadStatus {
  number,        // value holds the number read
  not_a_number,  // the characters there do not form a number
  end_of_input,  // the input ended before the answer began
  read_error,    // the input could not be read (Input::error() says why)
};

struct ReadResult {
  ReadStatus status;
  double value;
  // The characters taken for the answer after the white space before it.
  char taken[max_number_length];
  std::size_t taken_size;
  std::string_view text() const { return {taken, taken_size}; }
};

// Reads one number as "%lf" does:
//  1. white space (blank, tab, line feed, carriage return, vertical tab, form
//     feed) is skipped, across lines;
//  2. then an optional sign, digits with an optional decimal point (at least
//     one digit in all), and, only after a digit, an optional exponent of 'e'
//     or 'E', an optional sign and digits; an exponent without digits counts
//     as none ("8e" reads as 8);
//  3. every character that fits the form stays taken even when the form then
//     fails ("-x" takes the sign); the first one that does not fit stays in
//     the input, and so does everything after the first 64 characters;
//  4. there are no forms for infinity, not-a-number or hexadecimal; a value
//     too large reads as an infinity of its sign, one too small as a denormal
//     or 0 (the conversion is correctly rounded).
// The input ending before any character of the answer is end_of_input; the
// end after a sign or point alone is not_a_number. A failed read met while
// reading the answer is read_error, whatever was taken before it: the bytes
// that could not be read might have continued the number.
ReadResult read_number(Input& in);

// Prints a double in fixed notation with `decimals` decimals, right-aligned in
// a field at least `width` wide ("%6.1lf", "%12.1lf", "%9.4lf"):
//  1. the value is rounded to 16 significant digits;
//  2. that form is rounded half away from zero at the last printed decimal,
//     and any digit beyond the 16th significant one prints as 0;
//  3. a longer number widens the field, never cut;
//  4. negative zero prints as 0.0; a negative value that rounds to zero keeps
//     its minus sign (-0.04 prints as -0.0);
//  5. an infinity prints as "inf" or "-inf" in the field.
std::string format_fixed(double value, int width, int decimals);

// The shortest digits that read back as the same double (std::to_chars):
// 800, 0.05, 1e+200, -0; "inf", "-inf" or "nan" for the values that are not
// finite. For machine-readable output, where the full value matters.
std::string format_shortest(double value);
// The same appended to `out`, with no string of its own.
void append_shortest(std::string& out, double value);

}  // namespace console
