// The x87 backend of the working format: long double, where it is the x87
// double-extended format (a 64-bit significand with an explicit integer bit,
// a 15-bit exponent). The hardware rounds every operation to nearest even at
// 64 bits (Linux runs the x87 unit at extended precision) and rounds to
// double once when a value is converted.
#pragma once

#include <cmath>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384,
              "the x87 backend needs long double in the x87 extended format: configure with SKYCOV_EXTENDED=soft");

namespace num {

// A value in the working format.
using extended = long double;

// Rounds to the nearest double (ties to even); beyond the largest double an
// infinity, below the smallest normal a denormal or zero, rounded once.
inline double to_double(extended x) { return static_cast<double>(x); }

inline bool is_nan(extended x) { return x != x; }
inline bool is_finite(extended x) { return std::isfinite(x); }

// The smallest magnitude that rounds to infinity when it is stored: halfway
// between the largest double and 2^1024 (the tie goes to the even
// significand, 2^1024).
inline constexpr extended overflow_edge = static_cast<extended>(std::numeric_limits<double>::max()) + 0x1p970L;

inline constexpr const char* extended_backend = "x87";

}  // namespace num
