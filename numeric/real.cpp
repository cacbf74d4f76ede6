#include "numeric/real.hpp"

#include <cmath>
#include <limits>

namespace num {

std::string_view fault_report(Fault fault) {
  switch (fault) {
    case Fault::invalid:
      return "\nrun-time error M6101: MATH\n- floating-point error: invalid\n";
    case Fault::divide_by_zero:
      return "\nrun-time error M6103: MATH\n- floating-point error: divide by 0\n";
    case Fault::overflow:
      return "\nrun-time error M6104: MATH\n- floating-point error: overflow\n";
  }
  return {};
}

int fault_exit_status(Fault fault) {
  switch (fault) {
    case Fault::invalid:
      return 129;
    case Fault::divide_by_zero:
      return 131;
    case Fault::overflow:
      return 132;
  }
  return 1;
}

void raise(Fault fault) { throw ArithmeticFault{fault}; }

namespace {

thread_local ReportSink* current_sink = nullptr;

// One line on the report sink: the function's name, ": ", the report text.
void report(std::string_view function, std::string_view text) {
  ReportSink* sink = current_sink;
  if (sink == nullptr) return;
  char line[32];
  std::size_t size = 0;
  for (char ch : function) line[size++] = ch;
  line[size++] = ':';
  line[size++] = ' ';
  for (char ch : text) line[size++] = ch;
  line[size++] = '\n';
  sink->write(std::string_view(line, size));
}

}  // namespace

ReportSink* report_sink() { return current_sink; }
void set_report_sink(ReportSink* sink) { current_sink = sink; }

// Reactions outside the domain:
//   sqrt   negative: "DOMAIN error", 0.0;  +inf: the largest finite double, no report
//   asin, acos  below -1 or above 1: "DOMAIN error", 0.0
//   atan2  both arguments zero: "DOMAIN error", 0.0
//   sin, cos, tan  magnitude above 2^31: "TLOSS error", 0.0
// Inside the domain each is the C library's double function.

real sqrt(real x) {
  if (!within_sqrt_domain(x.v)) {
    report("sqrt", "DOMAIN error");
    return 0.0;
  }
  if (x.v == std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::max();
  return std::sqrt(x.v);
}

namespace {

using double_function = double (*)(double);

// sin, cos and tan: inside +-2^31 the library's value.
real trigonometric(const char* name, double_function function, real x) {
  if (!within_trig_domain(x.v)) {
    report(name, "TLOSS error");
    return 0.0;
  }
  return function(x.v);
}

// asin and acos: inside [-1, 1] the library's value.
real inverse_trigonometric(const char* name, double_function function, real x) {
  if (!within_arc_domain(x.v)) {
    report(name, "DOMAIN error");
    return 0.0;
  }
  return function(x.v);
}

}  // namespace

real sin(real x) { return trigonometric("sin", bare::sin, x); }
real cos(real x) { return trigonometric("cos", bare::cos, x); }
real tan(real x) { return trigonometric("tan", bare::tan, x); }
real asin(real x) { return inverse_trigonometric("asin", bare::asin, x); }
real acos(real x) { return inverse_trigonometric("acos", bare::acos, x); }

real atan2(real y, real x) {
  if (!within_atan2_domain(y.v, x.v)) {
    report("atan2", "DOMAIN error");
    return 0.0;
  }
  return bare::atan2(y.v, x.v);
}

real fabs(real x) { return bare::fabs(x.v); }

}  // namespace num
