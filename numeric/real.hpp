// The numeric conventions of the model, in one place.
//
// Every quantity of the model is a double when it is stored (`real`), but the
// arithmetic inside one assignment is carried out in the extended format with
// a 64-bit significand (`ext`) and rounded to double only when the result is
// stored into a variable or passed to a math function. So a formula written
// with `real` operands reads like the geometry and is evaluated the way the
// model fixes it:
//
//     real c = height + REARTH;          // sum in extended, rounded on store
//     real A = asin(sin(C) * a / c);     // quotient rounded when passed to asin
//
// Each operation checks its own result: an invalid operation, a division of a
// non-zero number by zero and a finite result too large for a double when it
// is stored throw `ArithmeticFault` right there. Underflow, inexact results and
// denormal operands pass silently. Nothing here depends on the floating-point
// status flags, on signal handlers or on optimisation flags.
//
// The math functions of the model (sqrt, sin, cos, tan, asin, acos, atan2,
// fabs) take and return doubles; outside their domain they write a one-line
// report ("asin: DOMAIN error") to the thread's report sink and yield a fixed
// value, as the table in real.cpp says.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include "numeric/extended.hpp"

namespace num {

static_assert(std::numeric_limits<double>::is_iec559, "doubles must be IEEE 754 binary64");

// The arithmetic faults that end a run.
enum class Fault {
  invalid,         // 0/0, inf - inf, 0 * inf: code M6101, exit status 129
  divide_by_zero,  // a non-zero number divided by zero: M6103, exit status 131
  overflow,        // a finite result too large for a double when stored: M6104, exit status 132
};

struct ArithmeticFault {
  Fault fault;
};

// The three lines written to standard error for a fault, and the run's exit status.
std::string_view fault_report(Fault fault);
int fault_exit_status(Fault fault);

[[noreturn]] void raise(Fault fault);

// Rounds an extended value to double as a store does: a finite value that
// rounds beyond the largest double is the overflow fault. Infinities stay.
inline double store(extended x) {
  if ((x >= overflow_edge || x <= -overflow_edge) && is_finite(x)) raise(Fault::overflow);
  return to_double(x);
}

// For code that has shown every operand finite and bounded, so that no
// operation can fault: the working format `extended` itself, and the same
// rounding to double on store without the checks.
inline double store_unchecked(extended x) { return to_double(x); }

struct real;

// A value in the extended working format, alive only inside one assignment.
struct ext {
  extended v;
  ext(extended x) : v(x) {}  // NOLINT(google-explicit-constructor): intermediate values
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  ext(T x) : v(x) {}  // NOLINT(google-explicit-constructor): literals and counts join in, exactly
  ext(real r);        // NOLINT(google-explicit-constructor): stored operands join in
};

// A stored quantity of the model: a double.
struct real {
  double v = 0.0;
  constexpr real() = default;
  constexpr real(double d) : v(d) {}  // NOLINT(google-explicit-constructor): literals and table entries
  real(ext x) : v(store(x.v)) {}      // NOLINT(google-explicit-constructor): the store rounds to double
  constexpr double value() const { return v; }
  real& operator+=(ext x);
};

inline ext::ext(real r) : v(r.v) {}

// No operand is ever a NaN (every operation that could make one faults at
// once), so a NaN result means the operation itself was invalid.
inline ext checked(extended r) {
  if (is_nan(r)) raise(Fault::invalid);
  return r;
}

inline ext operator+(ext x, ext y) { return checked(x.v + y.v); }
inline ext operator-(ext x, ext y) { return checked(x.v - y.v); }
inline ext operator*(ext x, ext y) { return checked(x.v * y.v); }
inline ext operator/(ext x, ext y) {
  if (y.v == 0.0) raise(x.v == 0.0 ? Fault::invalid : Fault::divide_by_zero);
  return checked(x.v / y.v);
}
inline bool operator<(ext x, ext y) { return x.v < y.v; }
inline bool operator>(ext x, ext y) { return x.v > y.v; }
inline bool operator<=(ext x, ext y) { return x.v <= y.v; }
inline bool operator>=(ext x, ext y) { return x.v >= y.v; }
inline bool operator==(ext x, ext y) { return x.v == y.v; }
inline bool operator!=(ext x, ext y) { return x.v != y.v; }

inline real& real::operator+=(ext x) { return *this = *this + x; }

// Receives the math functions' reports, each a whole line with its line feed.
class ReportSink {
 public:
  virtual void write(std::string_view text) = 0;

 protected:
  ~ReportSink() = default;
};

// The report sink of the calling thread; reports are lost while none is set.
ReportSink* report_sink();
void set_report_sink(ReportSink* sink);

// Sets the thread's report sink for a scope and restores the previous one.
class ScopedReportSink {
 public:
  explicit ScopedReportSink(ReportSink* sink) : previous_(report_sink()) { set_report_sink(sink); }
  ~ScopedReportSink() { set_report_sink(previous_); }
  ScopedReportSink(const ScopedReportSink&) = delete;
  ScopedReportSink& operator=(const ScopedReportSink&) = delete;

 private:
  ReportSink* previous_;
};

// The domains of the math functions, stated once: the functions below report
// and yield their fixed value outside them, and code that calls the library
// directly (num::bare) shows its arguments inside them first.
//
// sin, cos and tan lose all significance beyond 2^31 in magnitude (infinities
// included): there they report a total loss of precision and yield 0.0.
inline constexpr double trig_limit = 2147483648.0;
inline bool within_trig_domain(double x) { return x <= trig_limit && x >= -trig_limit; }
// asin and acos: [-1, 1].
inline bool within_arc_domain(double x) { return x >= -1.0 && x <= 1.0; }
// atan2: any pair but (0, 0).
inline bool within_atan2_domain(double y, double x) { return !(y == 0.0 && x == 0.0); }
// sqrt: [0, +inf); +inf itself yields the largest double.
inline bool within_sqrt_domain(double x) { return x >= 0.0; }

// The C library's functions themselves, for arguments that the caller has
// shown inside the domains above: no report, no fixed value, the library's
// result. (fabs has no domain.)
namespace bare {
inline double sin(double x) { return std::sin(x); }
inline double cos(double x) { return std::cos(x); }
inline double tan(double x) { return std::tan(x); }
inline double asin(double x) { return std::asin(x); }
inline double acos(double x) { return std::acos(x); }
inline double atan2(double y, double x) { return std::atan2(y, x); }
inline double sqrt(double x) { return std::sqrt(x); }
inline double fabs(double x) { return std::fabs(x); }
}  // namespace bare

// The math functions with the model's reactions outside their domain.
real sqrt(real x);
real sin(real x);
real cos(real x);
real tan(real x);
real asin(real x);
real acos(real x);
real atan2(real y, real x);
real fabs(real x);

}  // namespace num
