// The software backend of the working format: the x87 double-extended format
// held in integers (numeric/soft_extended.hpp), for targets whose long double
// is some other format, and for checking on x86 that the model's figures do
// not depend on the hardware. Every operation, comparison and store gives the
// bits that the x87 unit gives at 64-bit precision, rounding to nearest even.
#pragma once

#include <cstdint>

#include "numeric/soft_extended.hpp"

namespace num {

// A value in the working format.
using extended = SoftExtended;

// Rounds to the nearest double (ties to even); beyond the largest double an
// infinity, below the smallest normal a denormal or zero, rounded once.
inline double to_double(extended x) { return x.to_double(); }

inline bool is_nan(extended x) { return x.is_nan(); }
inline bool is_finite(extended x) { return x.is_finite(); }

// The smallest magnitude that rounds to infinity when it is stored: halfway
// between the largest double and 2^1024, DBL_MAX + 2^970 = 2^1024 - 2^970
// (the tie goes to the even significand, 2^1024). Its significand is 54 ones
// followed by ten zeros, at the exponent of 2^1023.
inline constexpr extended overflow_edge = SoftExtended::from_bits(false, 16383 + 1023, 0xFFFFFFFFFFFFFC00u);

inline constexpr const char* extended_backend = "soft";

}  // namespace num
