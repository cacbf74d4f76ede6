// The numeric conventions: extended evaluation, stores, faults, and the math
// functions' reactions outside their domain.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "console/streams.hpp"
#include "geometry/constants.hpp"
#include "numeric/pending_reports.hpp"
#include "numeric/real.hpp"

namespace {

using num::Fault;
using num::real;

constexpr double inf = std::numeric_limits<double>::infinity();
// The largest finite double, 2^1024 - 2^971. Its last bit is odd, which decides the tie in
// OverflowEdgeOfTheStore, and sqrt yields it for an infinite argument.
constexpr double dbl_max = std::numeric_limits<double>::max();

TEST(ExtendedFormat, RadicandAtHeightZeroIsSlightlyNegative) {
  // In doubles REARTH * REARTH - REARTH2 is exactly 0; with a 64-bit
  // significand the square keeps bits that the double REARTH2 lost.
  using geometry::REARTH;
  using geometry::REARTH2;
  real radicand = REARTH * REARTH - REARTH2;
  // The exact comparison pins every bit of the stored difference. Its sign matters as much as its
  // size: a radicand below zero is what makes num::sqrt report a DOMAIN error, where a plain 0
  // would pass silently.
  EXPECT_EQ(radicand.value(), -1.2005330063402653e-9);
}

TEST(ExtendedFormat, StoreRoundsOnceToDouble) {
  // 1 + 2^-60 survives in extended, so subtracting 1 inside the expression
  // keeps it; storing 1 + 2^-60 first loses it.
  real one = 1.0;
  real tiny = 0x1p-60;
  real kept = one + tiny - one;
  // Next to 1 a 64-bit significand reaches down to 2^-63, so the sum itself is exact. A double
  // stops at 2^-52, so storing it in `sum` gives exactly 1. The named variable is therefore the
  // point of this step; folding it into the next line would turn `lost` into `kept`.
  real sum = one + tiny;
  real lost = sum - one;
  EXPECT_EQ(kept.value(), 0x1p-60);
  EXPECT_EQ(lost.value(), 0.0);
}

// An expression that must throw num::ArithmeticFault with the given fault; a compute that returns
// normally fails the test.
struct FaultCase {
  const char* what;
  std::function<void()> compute;
  Fault fault;
};

TEST(ArithmeticFaults, EachOperationChecksItself) {
  const real zero = 0.0, one = 1.0, big = 1e200, infinity = inf;
  real r;
  // An overflow shows only when a value leaves the working format: 1e200 * 1e200 is 1e400, which
  // that format still holds, so the fault comes from the assignment to r or from passing the
  // product to num::sqrt. In the last case, 1 / 0 must throw at once; carried on as an infinity,
  // it would meet inf - inf and give invalid instead.
  const FaultCase cases[] = {
      {"0 / 0", [&] { r = zero / zero; }, Fault::invalid},
      {"inf - inf", [&] { r = infinity - infinity; }, Fault::invalid},
      {"0 * inf", [&] { r = zero * infinity; }, Fault::invalid},
      {"inf / inf", [&] { r = infinity / infinity; }, Fault::invalid},
      {"1 / 0", [&] { r = one / zero; }, Fault::divide_by_zero},
      {"-1 / -0", [&] { r = (zero - one) / (zero * (zero - one)); }, Fault::divide_by_zero},
      {"1e200 * 1e200 stored", [&] { r = big * big; }, Fault::overflow},
      {"overflow when passed to a math function", [&] { num::sqrt(big * big); }, Fault::overflow},
      {"the first fault of an expression wins", [&] { r = one / zero - infinity; }, Fault::divide_by_zero},
  };
  for (const FaultCase& c : cases) {
    try {
      c.compute();
      // Reached only when nothing was thrown, since a fault leaves the try block at the call
      // above.
      ADD_FAILURE() << c.what << ": no fault";
    } catch (const num::ArithmeticFault& caught) {
      EXPECT_EQ(caught.fault, c.fault) << c.what;
    }
  }
}

TEST(ArithmeticFaults, SilentCases) {
  const real tiny = 1e-300, denormal = 4e-320, infinity = inf, one = 1.0;
  // The product, 1e-600, lies far below the least double denormal, so the store gives 0. Underflow
  // raises no fault, unlike overflow.
  real underflow = tiny * tiny;
  EXPECT_EQ(underflow.value(), 0.0);
  real with_denormal = denormal * 2.0;
  EXPECT_EQ(with_denormal.value(), 8e-320);
  real infinite_sum = infinity + one;  // an infinity from an infinite operand is no overflow
  EXPECT_EQ(infinite_sum.value(), inf);
  real quotient = one / infinity;
  EXPECT_EQ(quotient.value(), 0.0);
}

TEST(ArithmeticFaults, OverflowEdgeOfTheStore) {
  // Values below DBL_MAX + half an ulp round to DBL_MAX; from there on to
  // infinity. 2^960 is one unit of the 64-bit significand there; every sum
  // below is exact in the working format.
  const num::extended max = dbl_max;
  // DBL_MAX is 2^1024 - 2^971, so its ulp is 2^971 and half of it 2^970. The edge is thus 2^1024 -
  // 2^970, and subtracting one unit gives the largest working value that still stores as DBL_MAX.
  const double half_ulp = 0x1p970, unit = 0x1p960;
  EXPECT_EQ(num::store(max + half_ulp - unit), dbl_max);
  EXPECT_EQ(num::store(num::extended(0.0) - max - half_ulp + unit), -dbl_max);
  // The exact midpoint already overflows: a tie goes to the even neighbour, which is 2^1024 and
  // not the odd DBL_MAX.
  EXPECT_THROW(num::store(max + half_ulp), num::ArithmeticFault);
  EXPECT_THROW(num::store(num::extended(0.0) - max - half_ulp), num::ArithmeticFault);
  EXPECT_THROW(num::store(max + half_ulp + unit), num::ArithmeticFault);
  // to_double rounds the same value to infinity without throwing; the check for overflow belongs
  // to store.
  EXPECT_EQ(num::to_double(max + half_ulp), inf);
  EXPECT_TRUE(num::overflow_edge == max + half_ulp);
  EXPECT_TRUE(num::overflow_edge > max + half_ulp - unit);
  // Infinities that were already there pass through store unchanged. Only a finite value too large
  // for a double is a fault.
  EXPECT_EQ(num::store(num::extended(-inf)), -inf);
  EXPECT_EQ(num::store(num::extended(inf)), inf);
}

// An expression and the double it must leave once stored, compared by value and by sign.
struct StoreCase {
  const char* value;
  std::function<real()> compute;
  double stored;
};

TEST(ExtendedFormat, StoreBelowTheDoubleRangeRoundsOnce) {
  // The products lie below the smallest double denormal, 2^-1074, or between
  // its multiples; the working format holds them exactly, and the store
  // rounds them once onto the grid of 2^-1074, ties to the even multiple.
  const real least = 0x1p-1074, smallest_normal = 0x1p-1022;
  // These cases catch rounding twice. Take 2^-1074 * (0.5 + 2^-60): rounded first to 53 bits it
  // would lose the 2^-60, become the tie at half a unit and end as 0, while one rounding gives
  // 2^-1074. The factor is built with num::ext because the same sum in doubles is already just
  // 0.5. In units of 2^-1074, the case 2^-1022 - 1.5 * 2^-1074 is 2^52 - 1.5, a tie that goes to
  // the even 2^52 - 2.
  const StoreCase cases[] = {
      {"2^-1074 * 0.5, the tie below the least denormal", [&] { return least * 0.5; }, 0.0},
      {"-2^-1074 * 0.5, its negative tie", [&] { return least * -0.5; }, -0.0},
      {"2^-1074 * (0.5 + 2^-60), just past the tie", [&] { return least * (num::ext(0.5) + 0x1p-60); }, 0x1p-1074},
      {"2^-1074 * 0.75", [&] { return least * 0.75; }, 0x1p-1074},
      {"2^-1074 * 1.5, a tie to the even 2", [&] { return least * 1.5; }, 0x1p-1073},
      {"2^-1074 * 2.5, a tie to the even 2", [&] { return least * 2.5; }, 0x1p-1073},
      {"2^-1022 - 2^-1076, up to the smallest normal", [&] { return smallest_normal - least / 4.0; }, 0x1p-1022},
      {"2^-1022 - 2^-1075, a tie to the even 2^-1022", [&] { return smallest_normal - least / 2.0; }, 0x1p-1022},
      {"2^-1022 - 1.5 * 2^-1074, a tie to the even 2^-1022 - 2^-1073", [&] { return smallest_normal - least * 1.5; },
       0x1p-1022 - 0x1p-1073},
      {"2^-1000 * 2^-60, a product below the double range", [&] { return real(0x1p-1000) * 0x1p-60; }, 0x1p-1060},
  };
  for (const StoreCase& c : cases) {
    const real got = c.compute();
    EXPECT_EQ(got.value(), c.stored) << c.value;
    // 0.0 and -0.0 compare equal, so only the sign bit tells the two half-unit ties apart.
    EXPECT_EQ(std::signbit(got.value()), std::signbit(c.stored)) << c.value;
  }
}

TEST(ArithmeticFaults, ReportsAndStatuses) {
  // ManualPage's message_cases expect these same lines and statuses from the real program, so a
  // change of wording or number has to be made there and in the manual page too.
  EXPECT_EQ(num::fault_report(Fault::invalid), "\nrun-time error M6101: MATH\n- floating-point error: invalid\n");
  EXPECT_EQ(num::fault_report(Fault::divide_by_zero),
            "\nrun-time error M6103: MATH\n- floating-point error: divide by 0\n");
  EXPECT_EQ(num::fault_report(Fault::overflow), "\nrun-time error M6104: MATH\n- floating-point error: overflow\n");
  EXPECT_EQ(num::fault_exit_status(Fault::invalid), 129);
  EXPECT_EQ(num::fault_exit_status(Fault::divide_by_zero), 131);
  EXPECT_EQ(num::fault_exit_status(Fault::overflow), 132);
}

// A call, the value it must yield, sign of zero included, and the exact text it must report.
struct MathCase {
  const char* call;
  std::function<real()> compute;
  double yields;
  const char* report;  // "" for none
};

TEST(MathFunctions, ReactionsAtTheDomainEdges) {
  // The edges are sharp, with no tolerance: -1e-300 is already outside sqrt's domain and one ulp
  // past 1 outside asin's. For sin and cos an argument of magnitude 2^31 is still computed, while
  // 2^31 + 1 gives 0 and a TLOSS report. A domain error yields +0, whereas sqrt(-0) keeps its sign
  // and reports nothing.
  const MathCase cases[] = {
      {"sqrt(-1)", [] { return num::sqrt(-1.0); }, 0.0, "sqrt: DOMAIN error\n"},
      {"sqrt(-1e-300)", [] { return num::sqrt(-1e-300); }, 0.0, "sqrt: DOMAIN error\n"},
      {"sqrt(-0)", [] { return num::sqrt(-0.0); }, -0.0, ""},
      {"sqrt(+inf)", [] { return num::sqrt(inf); }, dbl_max, ""},
      {"sqrt(4)", [] { return num::sqrt(4.0); }, 2.0, ""},
      {"asin(1 + ulp)", [] { return num::asin(std::nextafter(1.0, 2.0)); }, 0.0, "asin: DOMAIN error\n"},
      {"asin(-1 - ulp)", [] { return num::asin(std::nextafter(-1.0, -2.0)); }, 0.0, "asin: DOMAIN error\n"},
      {"asin(1)", [] { return num::asin(1.0); }, 1.5707963267948966, ""},
      {"acos(2)", [] { return num::acos(2.0); }, 0.0, "acos: DOMAIN error\n"},
      {"acos(-1)", [] { return num::acos(-1.0); }, 3.141592653589793, ""},
      {"atan2(0, 0)", [] { return num::atan2(0.0, 0.0); }, 0.0, "atan2: DOMAIN error\n"},
      {"atan2(-0, -0)", [] { return num::atan2(-0.0, -0.0); }, 0.0, "atan2: DOMAIN error\n"},
      {"atan2(0, -1)", [] { return num::atan2(0.0, -1.0); }, 3.141592653589793, ""},
      {"sin(2^31)", [] { return num::sin(2147483648.0); }, std::sin(2147483648.0), ""},
      {"sin(2^31 + 1)", [] { return num::sin(2147483649.0); }, 0.0, "sin: TLOSS error\n"},
      {"cos(-inf)", [] { return num::cos(-inf); }, 0.0, "cos: TLOSS error\n"},
      {"cos(-2^31 - 1)", [] { return num::cos(-2147483649.0); }, 0.0, "cos: TLOSS error\n"},
      {"tan(1e10)", [] { return num::tan(1e10); }, 0.0, "tan: TLOSS error\n"},
      {"tan(near pi/2)", [] { return num::tan(1.5707963267948966); }, std::tan(1.5707963267948966), ""},
      {"fabs(-inf)", [] { return num::fabs(-inf); }, inf, ""},
  };
  for (const MathCase& c : cases) {
    // A fresh buffer for each case keeps one call's report out of the next comparison. It is
    // declared before the sink that points to it, so it is destroyed after it.
    console::MemoryOutput reports;
    const num::ScopedReportSink sink(&reports);
    const real got = c.compute();
    EXPECT_EQ(got.value(), c.yields) << c.call;
    EXPECT_EQ(std::signbit(got.value()), std::signbit(c.yields)) << c.call;
    EXPECT_EQ(reports.text(), c.report) << c.call;
  }
}

TEST(MathFunctions, ReportsGoToTheThreadsSinkOnly) {
  console::MemoryOutput outer, inner;
  const num::ScopedReportSink outer_sink(&outer);
  {
    const num::ScopedReportSink inner_sink(&inner);
    num::sqrt(-1.0);
  }
  // The inner sink's scope has ended, so the outer one must be in force again; this report shows
  // that it was restored.
  num::asin(2.0);
  EXPECT_EQ(inner.text(), "sqrt: DOMAIN error\n");
  EXPECT_EQ(outer.text(), "asin: DOMAIN error\n");
}

// Work's reports and fault are held while it runs, then delivered in order,
// once: a second delivery hands on nothing, until the reports are cleared
// for other work.
TEST(PendingReports, HeldThenDeliveredOnceInOrder) {
  console::MemoryOutput reports;
  const num::ScopedReportSink sink(&reports);
  num::PendingReports pending;
  const real zero = 0.0;
  pending.run([&] {
    num::sqrt(-1.0);
    num::asin(2.0);
    // The division throws inside the work, but run keeps the fault instead of letting it out, so
    // the test goes on to the checks below.
    real r = 1.0 / zero;
    num::sqrt(r);  // not reached: the fault ends the work
  });
  EXPECT_EQ(reports.text(), "");
  EXPECT_TRUE(pending.reported());
  EXPECT_TRUE(pending.faulted());
  EXPECT_FALSE(pending.delivered());
  try {
    // Delivery writes the held reports first and then throws the held fault. The throw still
    // counts as a delivery, so the next call neither throws again nor repeats the text.
    pending.deliver();
    ADD_FAILURE() << "the held fault was not thrown";
  } catch (const num::ArithmeticFault& fault) {
    EXPECT_EQ(fault.fault, Fault::divide_by_zero);
  }
  EXPECT_EQ(reports.text(), "sqrt: DOMAIN error\nasin: DOMAIN error\n");
  EXPECT_TRUE(pending.delivered());
  EXPECT_NO_THROW(pending.deliver());
  EXPECT_EQ(reports.text(), "sqrt: DOMAIN error\nasin: DOMAIN error\n");

  // Clearing drops the old fault and the delivered state, so the same object can hold new work.
  // The sink's text is left alone, which is why the acos line is appended to the two earlier ones.
  pending.clear();
  pending.run([] { num::acos(-2.0); });
  EXPECT_FALSE(pending.faulted());
  EXPECT_NO_THROW(pending.deliver());
  EXPECT_EQ(reports.text(), "sqrt: DOMAIN error\nasin: DOMAIN error\nacos: DOMAIN error\n");
}

}  // namespace
