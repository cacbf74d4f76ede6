// The two arithmetics that the scan's formulas are written over, so that each
// formula is one function for every path that evaluates it:
//   Checked    the model's own: `real`, every operation checked for its faults
//              and every math function with its reports and fixed values
//              (numeric/real.hpp);
//   Unchecked  `double`: the same operations in the same extended format and
//              the same rounding to double on every store, without the
//              checks, and the library's math functions themselves
//              (num::bare), for code that has shown every operand finite and
//              bounded and every argument inside its function's domain.
// A formula written as F::store(W(x) op y ...) with W = F::wide rounds the
// same values at the same places in both, so it gives the same bits; the
// faults and the reports are the Checked one's alone. Each gives the math
// functions that the formulas call; the callers call the others themselves,
// in their own order.
#pragma once

#include "numeric/real.hpp"

namespace geometry {

struct Checked {
  using value = num::real;
  using wide = num::ext;
  static value store(wide x) { return x; }
  static value acos(value x) { return num::acos(x); }
  static value atan2(value y, value x) { return num::atan2(y, x); }
  static value fabs(value x) { return num::fabs(x); }
};

struct Unchecked {
  using value = double;
  using wide = num::extended;
  static value store(wide x) { return num::store_unchecked(x); }
  static value acos(value x) { return num::bare::acos(x); }
  static value atan2(value y, value x) { return num::bare::atan2(y, x); }
  static value fabs(value x) { return num::bare::fabs(x); }
};

// Plain: `double` with every operation rounded to double, for the vector
// evaluation (geometry/vector_math.hpp), whose math functions the callers
// call over arrays themselves.
struct Plain {
  using value = double;
  using wide = double;
  static value store(wide x) { return x; }
  static value fabs(value x) { return num::bare::fabs(x); }
};

// A formula over an arithmetic: small, and called in the batches' inner
// loops, so always inlined, as the soft format's own operations are (g++
// left the formulas as calls in the soft build, which made its scan slower).
#define SKYCOV_FORMULA inline __attribute__((always_inline))

// A loop of the batches or the sums compiled also for the wider vector
// units, taken at run time: each operation correctly rounded (no
// contraction), so the same bits at every width.
#if defined(__x86_64__)
#define SKYCOV_WIDEST __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define SKYCOV_WIDEST
#endif

// The stored value of arithmetic F: real or double.
template <class F>
using Value = typename F::value;

}  // namespace geometry
