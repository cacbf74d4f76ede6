// The extended format in integers against the hardware's extended format
// (long double with a 64-bit significand), bit for bit: operands of every
// kind, each of + - * / and the comparisons on them, chains of operations as
// the formulas make them, and the store to double of every result.
//
// Each differential test draws its operands from a fixed seed, so a failure
// comes back on every run; it prints the operands and both results as
// sign:exponent:significand in hex. SKYCOV_SOFT_EXTENDED_ROUNDS multiplies
// the number of random cases (the slow build of this test raises it).
#include "numeric/soft_extended.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

static_assert(std::numeric_limits<long double>::digits == 64, "the reference is the x87 extended format");

// Doubles and integers join formulas implicitly; a long double, which would
// be narrowed to double on the way, and a bool do not.
static_assert(std::is_convertible_v<double, num::SoftExtended>);
static_assert(std::is_convertible_v<int, num::SoftExtended>);
static_assert(std::is_convertible_v<std::int64_t, num::SoftExtended>);
static_assert(std::is_convertible_v<std::uint64_t, num::SoftExtended>);
static_assert(!std::is_convertible_v<long double, num::SoftExtended>);
static_assert(!std::is_convertible_v<bool, num::SoftExtended>);

#ifndef SKYCOV_SOFT_EXTENDED_ROUNDS
#define SKYCOV_SOFT_EXTENDED_ROUNDS 1
#endif

namespace {

using num::SoftExtended;
using Wide = long double;

constexpr long rounds = SKYCOV_SOFT_EXTENDED_ROUNDS;
constexpr int bias = 16383;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
__extension__ typedef unsigned __int128 u128;

// ---------------------------------------------------------------------------
// Encodings.

struct Encoding {
  bool sign;
  std::uint16_t exponent;
  std::uint64_t significand;
  bool operator==(const Encoding& o) const {
    return sign == o.sign && exponent == o.exponent && significand == o.significand;
  }
};

Encoding encoding(Wide x) {
  unsigned char bytes[sizeof(Wide)];
  std::memcpy(bytes, &x, sizeof x);
  Encoding e{};
  std::uint16_t sign_exponent;
  std::memcpy(&e.significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  e.sign = (sign_exponent >> 15) != 0;
  e.exponent = sign_exponent & 0x7FFF;
  return e;
}

Encoding encoding(SoftExtended x) { return {x.signbit(), x.biased_exponent(), x.significand()}; }

Wide wide_from_bits(bool sign, std::uint16_t exponent, std::uint64_t significand) {
  unsigned char bytes[sizeof(Wide)] = {};
  const auto sign_exponent = static_cast<std::uint16_t>((sign ? 0x8000u : 0u) | (exponent & 0x7FFFu));
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  Wide x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

SoftExtended soft(Wide x) {
  const Encoding e = encoding(x);
  return SoftExtended::from_bits(e.sign, e.exponent, e.significand);
}

std::uint64_t bits_of(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

double double_from_bits(std::uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

std::string hex(Encoding e) {
  char text[48];
  std::snprintf(text, sizeof text, "%c%04x:%016" PRIx64, e.sign ? '-' : '+', e.exponent, e.significand);
  return text;
}

std::string hex(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%016" PRIx64 " (%a)", bits_of(d), d);
  return text;
}

std::string hex(std::initializer_list<Wide> operands) {
  std::string text;
  for (Wide x : operands) text += (text.empty() ? "" : ", ") + hex(encoding(x));
  return text;
}

// The hardware's NaNs compare as NaNs only: their payloads are no part of
// the contract.
bool is_nan(Wide x) { return x != x; }
bool same(Wide want, SoftExtended got) { return encoding(want) == encoding(got); }
bool same(double want, double got) { return bits_of(want) == bits_of(got); }

// ---------------------------------------------------------------------------
// The checker: holds a result of the hardware against the soft one, with the
// store of both to double and the queries on the soft result. Mismatches are
// counted; the first few are reported in full.

class Differential {
 public:
  ~Differential() {
    EXPECT_EQ(mismatches_, 0) << "mismatches among " << checks_ << " checks (the first ones are reported above)";
  }

  void result(const char* expression, std::initializer_list<Wide> operands, Wide want, SoftExtended got) {
    ++checks_;
    if (!same(want, got)) {
      mismatch(expression, operands, "result " + hex(encoding(want)), "result " + hex(encoding(got)));
      return;
    }
    const double want_double = static_cast<double>(want);
    const double got_double = got.to_double();
    if (!same(want_double, got_double)) {
      mismatch(expression, operands, "stored " + hex(want_double), "stored " + hex(got_double));
      return;
    }
    const bool queries_agree = got.is_nan() == is_nan(want) && got.is_finite() == std::isfinite(want) &&
                               got.is_zero() == (want == 0.0L) && got.signbit() == std::signbit(want);
    if (!queries_agree) mismatch(expression, operands, "queries of " + hex(encoding(want)), "other queries");
  }

  void truth(const char* expression, std::initializer_list<Wide> operands, bool want, bool got) {
    ++checks_;
    if (want != got) mismatch(expression, operands, want ? "true" : "false", got ? "true" : "false");
  }

  long checks() const { return checks_; }

 private:
  void mismatch(const char* expression, std::initializer_list<Wide> operands, const std::string& want,
                const std::string& got) {
    if (++mismatches_ <= 10) {
      ADD_FAILURE() << expression << " of " << hex(operands) << ": hardware " << want << ", soft " << got;
    }
  }

  long checks_ = 0;
  long mismatches_ = 0;
};

// The operations, each on both formats.
struct BinaryOperation {
  const char* expression;
  Wide (*wide)(Wide, Wide);
  SoftExtended (*soft)(SoftExtended, SoftExtended);
};

const BinaryOperation operations[] = {
    {"a + b", [](Wide a, Wide b) { return a + b; }, [](SoftExtended a, SoftExtended b) { return a + b; }},
    {"a - b", [](Wide a, Wide b) { return a - b; }, [](SoftExtended a, SoftExtended b) { return a - b; }},
    {"a * b", [](Wide a, Wide b) { return a * b; }, [](SoftExtended a, SoftExtended b) { return a * b; }},
    {"a / b", [](Wide a, Wide b) { return a / b; }, [](SoftExtended a, SoftExtended b) { return a / b; }},
};

struct Relation {
  const char* expression;
  bool (*wide)(Wide, Wide);
  bool (*soft)(SoftExtended, SoftExtended);
};

const Relation relations[] = {
    {"a < b", [](Wide a, Wide b) { return a < b; }, [](SoftExtended a, SoftExtended b) { return a < b; }},
    {"a > b", [](Wide a, Wide b) { return a > b; }, [](SoftExtended a, SoftExtended b) { return a > b; }},
    {"a <= b", [](Wide a, Wide b) { return a <= b; }, [](SoftExtended a, SoftExtended b) { return a <= b; }},
    {"a >= b", [](Wide a, Wide b) { return a >= b; }, [](SoftExtended a, SoftExtended b) { return a >= b; }},
    {"a == b", [](Wide a, Wide b) { return a == b; }, [](SoftExtended a, SoftExtended b) { return a == b; }},
    {"a != b", [](Wide a, Wide b) { return a != b; }, [](SoftExtended a, SoftExtended b) { return a != b; }},
};

// Every operation and relation on (a, b) and on (b, a), with the stores,
// and the negation of each operand.
void check_pair(Differential& check, Wide a, Wide b) {
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    check.result("-a", {x}, -x, -soft(x));
    for (const BinaryOperation& op : operations)
      check.result(op.expression, {x, y}, op.wide(x, y), op.soft(soft(x), soft(y)));
    for (const Relation& r : relations) check.truth(r.expression, {x, y}, r.wide(x, y), r.soft(soft(x), soft(y)));
  }
}

// ---------------------------------------------------------------------------
// Operands.

using Rng = std::mt19937_64;

std::uint64_t uniform(Rng& rng, std::uint64_t lo, std::uint64_t hi) {
  return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
}
int uniform_int(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// A finite extended value (-1)^sign * significand / 2^63 * 2^exponent, the
// integer bit set: a normal, or below 2^-16382 the denormal with the bits
// that still fit (down to zero), or beyond the range an infinity.
Wide finite(bool sign, int exponent, std::uint64_t significand) {
  significand |= integer_bit;
  if (exponent > 16383) return wide_from_bits(sign, 0x7FFF, integer_bit);
  if (exponent >= -16382) return wide_from_bits(sign, static_cast<std::uint16_t>(exponent + bias), significand);
  const int shift = -16382 - exponent;
  return wide_from_bits(sign, 0, shift >= 64 ? 0 : significand >> shift);
}

// n * 2^scale for a non-zero 64-bit integer n (truncated below 2^-16445).
Wide scaled_integer(bool sign, std::uint64_t n, int scale) {
  const int shift = __builtin_clzll(n);
  return finite(sign, 63 - shift + scale, n << shift);
}

// An exponent for the result of an operation: mostly of moderate size, now
// and then in the range of the extended denormals or just above it.
int result_exponent(Rng& rng) {
  return rng() % 4 == 0 ? uniform_int(rng, -16382 - 70, -16380) : uniform_int(rng, -60, 60);
}

// A significand whose low bits run in long strings of ones or zeros, or a
// random one: the strings reach the carries and the ties that random bits
// seldom do.
std::uint64_t significand(Rng& rng) {
  std::uint64_t m = rng();
  switch (rng() % 4) {
    case 0:
      m |= (std::uint64_t{1} << (rng() % 64)) - 1;
      break;
    case 1:
      m &= ~((std::uint64_t{1} << (rng() % 64)) - 1);
      break;
    default:
      break;
  }
  return m | integer_bit;
}

// Any encoding at all: mostly normals of every exponent, and now and then a
// zero, a denormal, a pseudo-denormal, an infinity, a NaN or an unsupported
// encoding (unnormal, pseudo-infinity, pseudo-NaN).
Wide any_encoding(Rng& rng) {
  const bool sign = (rng() & 1) != 0;
  const std::uint64_t m = significand(rng);
  switch (rng() % 32) {
    case 0:
      return wide_from_bits(sign, 0, 0);
    case 1:
      return wide_from_bits(sign, 0, m & ~integer_bit);
    case 2:
      return wide_from_bits(sign, 0, m);
    case 3:
      return wide_from_bits(sign, 0x7FFF, (rng() & 1) != 0 ? integer_bit : m);
    case 4:
      return wide_from_bits(sign, static_cast<std::uint16_t>(rng() % 0x8000), m & ~integer_bit);
    default:
      return wide_from_bits(sign, static_cast<std::uint16_t>(1 + rng() % 0x7FFE), m);
  }
}

// ---------------------------------------------------------------------------
// The operations on operand pairs of each kind.

TEST(SoftExtendedOperations, RandomDoubleBitPatterns) {
  // Doubles of the whole range, denormals, infinities and NaNs included;
  // the soft operands come through the constructor from double.
  Differential check;
  Rng rng(1);
  for (long i = 0; i < 400000 * rounds; ++i) {
    const double a = double_from_bits(rng()), b = double_from_bits(rng());
    check.result("SoftExtended(double)", {a}, a, SoftExtended(a));
    check.result("SoftExtended(double)", {b}, b, SoftExtended(b));
    check_pair(check, a, b);
  }
}

TEST(SoftExtendedOperations, RandomEncodings) {
  // Operands of every exponent: sums that keep only the larger operand,
  // products and quotients that overflow or underflow the extended range.
  Differential check;
  Rng rng(2);
  for (long i = 0; i < 300000 * rounds; ++i) check_pair(check, any_encoding(rng), any_encoding(rng));
}

TEST(SoftExtendedOperations, NearbyExponents) {
  // Exponents up to 130 apart, so that the smaller operand of a sum is
  // shifted through every position of the 128 bits and past them; a few at
  // the ends of the extended range, where the results overflow or become
  // denormal.
  Differential check;
  Rng rng(3);
  for (long i = 0; i < 400000 * rounds; ++i) {
    int ea = uniform_int(rng, -40, 40);
    if (rng() % 8 == 0) ea = (rng() & 1) ? uniform_int(rng, -16382, -16250) : uniform_int(rng, 16250, 16383);
    const int eb = ea + uniform_int(rng, -130, 130);
    const auto clamp = [](int e) { return e < -16382 ? -16382 : e > 16383 ? 16383 : e; };
    check_pair(check, finite(rng() & 1, clamp(ea), significand(rng)), finite(rng() & 1, clamp(eb), significand(rng)));
  }
}

TEST(SoftExtendedOperations, CancellingOperands) {
  // b a few units of the last place from a (or from 2a or a/2): the
  // difference cancels up to all 64 bits and is normalised by a long shift.
  Differential check;
  Rng rng(4);
  for (long i = 0; i < 400000 * rounds; ++i) {
    const int e = uniform_int(rng, -16382 + 70, 16000);
    const std::uint64_t m = significand(rng);
    const std::uint64_t delta = uniform(rng, 0, 1000) << (rng() % 4 == 0 ? rng() % 60 : 0);
    const std::uint64_t n = (rng() & 1) ? m + delta : m - delta;
    const int eb = (n & integer_bit) != 0 ? e + uniform_int(rng, -1, 1) : e;
    check_pair(check, finite(false, e, m), finite(false, eb, n));
  }
}

TEST(SoftExtendedOperations, TiesAtSixtyFourBits) {
  // Sums: b is R units of 2^-s of a's last place, with R's low s bits one of
  // the patterns about the half (exactly half is a tie); or b lies up to 130
  // binades below a with a significand of the half bit alone, the half bit
  // and a last bit far below it (only the sticky bit tells it from a tie),
  // all ones, or random. Products: integers p and q whose product has 65 to
  // 67 bits, so that its rounding bits are a tie or next to one. Quotients
  // cannot tie at 64 bits; the dividend is chosen so that the quotient lies
  // within about 2^-64 of a half-way point. Products and quotients also land
  // on the denormal grid, where the half-way points lie higher.
  Differential check;
  Rng rng(5);
  for (long i = 0; i < 150000 * rounds; ++i) {
    const int s = uniform_int(rng, 1, 12);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    const std::uint64_t patterns[] = {half, half - 1, half + 1, 0, 2 * half - 1};
    const std::uint64_t r = ((rng() >> (s + rng() % 50)) << s) | patterns[rng() % 5];
    const int e = uniform_int(rng, -16382 + 80, 16383);
    const Wide a = finite(rng() & 1, e, significand(rng));
    if (r != 0) check_pair(check, a, scaled_integer(rng() & 1, r, e - 63 - s));
    const std::uint64_t far_patterns[] = {integer_bit, integer_bit | 1, ~std::uint64_t{0}, significand(rng)};
    check_pair(check, a, finite(rng() & 1, e - uniform_int(rng, 1, 130), far_patterns[rng() % 4]));

    const std::uint64_t p = uniform(rng, std::uint64_t{1} << 31, (std::uint64_t{1} << 32) - 1) | (rng() & 1);
    const int bits = uniform_int(rng, 65, 67);
    const auto q_lo = static_cast<std::uint64_t>(((static_cast<u128>(1) << (bits - 1)) + p - 1) / p);
    const auto q_hi = static_cast<std::uint64_t>(((static_cast<u128>(1) << bits) - 1) / p);
    const std::uint64_t q = uniform(rng, q_lo, q_hi);
    const int product = result_exponent(rng);  // of p * q
    const int ep = product / 2 + uniform_int(rng, -60, 60);
    check_pair(check, scaled_integer(rng() & 1, p, ep), scaled_integer(rng() & 1, q, product - ep - bits + 1));

    // a / b near (Q + 1/2) 2^-63: a = b (Q + 1/2) / 2^64, rounded, give or
    // take one (which may wrap to zero, skipped).
    const std::uint64_t b = significand(rng), big_q = significand(rng);
    const u128 t = static_cast<u128>(b) * big_q + (b >> 1);
    const std::uint64_t a_sig = static_cast<std::uint64_t>((t + integer_bit) >> 64) + uniform(rng, 0, 2) - 1;
    const int quotient = result_exponent(rng);
    const int ea = quotient / 2 + uniform_int(rng, -60, 60);
    if (a_sig != 0) check_pair(check, scaled_integer(false, a_sig, ea), finite(rng() & 1, ea - quotient, b));
  }
}

TEST(SoftExtendedOperations, ResultsOnTheDenormalGrid) {
  // Products and quotients of random significands whose results fall below
  // 2^-16382, most of them in the top binades of the denormals, where few
  // bits are dropped and a tie is frequent; and products and quotients of a
  // significand with a tie pattern at the grid by 2^k or 2^k (1 + 2^-63),
  // whose last bit is the sticky bit below a tie.
  Differential check;
  Rng rng(10);
  for (long i = 0; i < 200000 * rounds; ++i) {
    const int result = -16382 - (rng() % 2 == 0 ? uniform_int(rng, 0, 8) : uniform_int(rng, 0, 70));
    const int ea = result / 2 + uniform_int(rng, -60, 60);
    check_pair(check, finite(rng() & 1, ea, significand(rng)), finite(rng() & 1, result - ea, significand(rng)));
    check_pair(check, finite(rng() & 1, ea, significand(rng)), finite(rng() & 1, ea - result, significand(rng)));

    const int drop = uniform_int(rng, 1, 64);  // bits of the significand below the grid at exponent result
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const std::uint64_t patterns[] = {half, half - 1, half + 1, 0};
    const std::uint64_t low_mask = drop == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << drop) - 1;
    const std::uint64_t m = (significand(rng) & ~low_mask) | patterns[rng() % 4];
    const int at = -16382 - drop;  // the exponent at which drop bits fall below the grid
    const int scale = uniform_int(rng, 100, 4000);
    const std::uint64_t factor = (rng() & 1) ? integer_bit : integer_bit | 1;
    check_pair(check, finite(rng() & 1, at + scale, m), finite(false, -scale, factor));
    check_pair(check, finite(rng() & 1, at + scale, m), finite(false, scale, factor));
  }
}

// Values that a formula meets at the edges: zeros, the ends of the double
// and the extended range, the double overflow edge DBL_MAX + 2^970 and one
// extended unit (2^960) either side, infinities, NaNs, unsupported encodings.
std::vector<Wide> edge_values() {
  const Wide overflow_edge = finite(false, 1023, 0xFFFFFFFFFFFFFC00);
  std::vector<Wide> values = {
      0.0L,
      1.0L,
      3.0L,
      0.5L,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      0x1p970L,
      0x1p960L,
      0x1p-54L,
      1.0L + 0x1p-63L,
      1.0L - 0x1p-64L,
      overflow_edge,
      finite(false, 1023, 0xFFFFFFFFFFFFFBFF),
      finite(false, 1023, 0xFFFFFFFFFFFFFC01),
      finite(false, -1023, 0xFFFFFFFFFFFFFFFF),
      finite(false, -1075, integer_bit),
      std::numeric_limits<Wide>::max(),
      std::numeric_limits<Wide>::min(),
      std::numeric_limits<Wide>::denorm_min(),
      wide_from_bits(false, 0, 0x7FFFFFFFFFFFFFFF),  // the largest denormal
      wide_from_bits(false, 0, integer_bit),         // a pseudo-denormal
      std::numeric_limits<Wide>::infinity(),
      std::numeric_limits<Wide>::quiet_NaN(),
      wide_from_bits(false, 0x7FFF, integer_bit | 1),     // signaling NaN
      wide_from_bits(false, 0x3FFF, 0x4000000000000000),  // unnormal
      wide_from_bits(false, 0x7FFF, 0),                   // pseudo-infinity
  };
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  return values;
}

TEST(SoftExtendedOperations, EdgeValuesPairwise) {
  Differential check;
  const std::vector<Wide> values = edge_values();
  for (Wide a : values) {
    for (Wide b : values) check_pair(check, a, b);
  }
}

TEST(SoftExtendedOperations, SignedZerosAndSpecialResults) {
  // The cases where the result's sign or kind is set by a rule rather than
  // by rounding, each with the result the hardware gives.
  struct Case {
    const char* what;
    Wide a, b;
    int operation;  // index into operations
  };
  constexpr Wide inf = std::numeric_limits<Wide>::infinity();
  const Case cases[] = {
      {"x - x is +0", 1.5L, 1.5L, 1},         {"-x + x is +0", -1.5L, 1.5L, 0},
      {"(-0) + (-0) is -0", -0.0L, -0.0L, 0}, {"(-0) - (+0) is -0", -0.0L, 0.0L, 1},
      {"(+0) + (-0) is +0", 0.0L, -0.0L, 0},  {"-0 times 3 is -0", -0.0L, 3.0L, 2},
      {"3 over -0 is -inf", 3.0L, -0.0L, 3},  {"0 over 0 is NaN", 0.0L, 0.0L, 3},
      {"inf over inf is NaN", inf, -inf, 3},  {"0 times inf is NaN", 0.0L, inf, 2},
      {"inf - inf is NaN", inf, inf, 1},      {"inf + inf is inf", inf, inf, 0},
      {"-1 over inf is -0", -1.0L, inf, 3},   {"inf over -0 is -inf", inf, -0.0L, 3},
  };
  Differential check;
  for (const Case& c : cases) {
    const BinaryOperation& op = operations[c.operation];
    const SoftExtended got = op.soft(soft(c.a), soft(c.b));
    check.result(c.what, {c.a, c.b}, op.wide(c.a, c.b), got);
  }
}

// ---------------------------------------------------------------------------
// The store to double.

TEST(SoftExtendedStore, TiesAtFiftyThreeBitsAndTheDenormalGrid) {
  // Significands whose bits below the double's last place are a tie or next
  // to one, over the whole range of double exponents and below it, where the
  // last place is that of the denormal grid 2^-1074; and the same values
  // made by a sum of a double and half its last place.
  Differential check;
  Rng rng(6);
  for (long i = 0; i < 500000 * rounds; ++i) {
    const int e = uniform_int(rng, -1140, 1025);
    const int drop = e >= -1022 ? 11 : std::min(64, 11 + (-1022 - e));  // bits below the double's last place
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const std::uint64_t patterns[] = {half, half - 1, half + 1, 0, 2 * half - 1};
    const std::uint64_t low_mask = drop == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << drop) - 1;
    const std::uint64_t m = (significand(rng) & ~low_mask) | (patterns[rng() % 5] & low_mask);
    const Wide x = finite(rng() & 1, e, m);
    check.result("stored", {x}, x, soft(x));

    const double d = double_from_bits(rng() & 0x7FEFFFFFFFFFFFFF);
    const double half_ulp = (std::nextafter(d, HUGE_VAL) - d) / 2;
    check_pair(check, d, half_ulp);
  }
}

TEST(SoftExtendedStore, OverflowEdge) {
  // Around DBL_MAX + 2^970, the smallest magnitude that stores as infinity:
  // every extended value within 64 units of it, and the sums that reach it.
  Differential check;
  for (std::uint64_t m = 0xFFFFFFFFFFFFFC00 - 64; m <= 0xFFFFFFFFFFFFFC00 + 64; ++m) {
    for (bool sign : {false, true}) {
      const Wide x = finite(sign, 1023, m);
      check.result("stored", {x}, x, soft(x));
    }
  }
  const double dbl_max = std::numeric_limits<double>::max();
  for (double part : {0x1p970, std::nextafter(0x1p970, 0.0), std::nextafter(0x1p970, HUGE_VAL), 0x1p971, 0x1p969}) {
    check_pair(check, dbl_max, part);
    check_pair(check, -dbl_max, -part);
  }
}

// ---------------------------------------------------------------------------
// Constructors.

TEST(SoftExtendedConstruction, Integers) {
  Differential check;
  const std::int64_t edges[] = {0,
                                1,
                                -1,
                                2,
                                3,
                                std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t n : edges) check.result("SoftExtended(int64)", {}, static_cast<Wide>(n), SoftExtended(n));
  const std::uint64_t unsigned_max = std::numeric_limits<std::uint64_t>::max();
  check.result("SoftExtended(uint64)", {}, static_cast<Wide>(unsigned_max), SoftExtended(unsigned_max));
  Rng rng(7);
  for (long i = 0; i < 100000 * rounds; ++i) {
    const std::uint64_t r = rng() >> (rng() % 64);
    const auto n32 = static_cast<std::int32_t>(r);
    const auto n64 = static_cast<std::int64_t>(r);
    const auto n16 = static_cast<short>(r);
    check.result("SoftExtended(int32)", {}, static_cast<Wide>(n32), SoftExtended(n32));
    check.result("SoftExtended(int64)", {}, static_cast<Wide>(n64), SoftExtended(n64));
    check.result("SoftExtended(uint64)", {}, static_cast<Wide>(r), SoftExtended(r));
    check.result("SoftExtended(short)", {}, static_cast<Wide>(n16), SoftExtended(n16));
  }
}

// ---------------------------------------------------------------------------
// Chains of operations without a store between them, as the formulas make
// them, on stored (double) operands and counts.

struct Formula {
  const char* expression;
  Wide (*wide)(double, double, double);
  SoftExtended (*soft)(double, double, double);
};

const Formula formulas[] = {
    {"(a * b) / c", [](double a, double b, double c) { return Wide(a) * b / c; },
     [](double a, double b, double c) { return SoftExtended(a) * b / c; }},
    {"a * b - c", [](double a, double b, double c) { return Wide(a) * b - c; },
     [](double a, double b, double c) { return SoftExtended(a) * b - c; }},
    {"(a + b) / 2", [](double a, double b, double) { return (Wide(a) + b) / 2.0L; },
     [](double a, double b, double) { return (SoftExtended(a) + b) / 2.0; }},
    {"(a - b) / 2", [](double a, double b, double) { return (Wide(a) - b) / 2.0L; },
     [](double a, double b, double) { return (SoftExtended(a) - b) / 2.0; }},
    {"c - (a + b)", [](double a, double b, double c) { return Wide(c) - (Wide(a) + b); },
     [](double a, double b, double c) { return SoftExtended(c) - (SoftExtended(a) + b); }},
    {"a * b / c * a", [](double a, double b, double c) { return Wide(a) * b / c * a; },
     [](double a, double b, double c) { return SoftExtended(a) * b / c * a; }},
    {"2 * a - b", [](double a, double b, double) { return 2.0L * a - b; },
     [](double a, double b, double) { return 2.0 * SoftExtended(a) - b; }},
};

// A double of moderate size (the model's quantities), of any size, or one
// near the other operand.
double chain_operand(Rng& rng, double near) {
  switch (rng() % 4) {
    case 0:
      return double_from_bits(rng());
    case 1:
      return near * (1.0 + std::ldexp(static_cast<double>(uniform(rng, 0, 64)) - 32.0, -52));
    default:
      return std::ldexp(static_cast<double>(rng() >> 11), uniform_int(rng, -60, -40)) * ((rng() & 1) ? 1 : -1);
  }
}

TEST(SoftExtendedChains, FormulasOfStoredOperands) {
  Differential check;
  Rng rng(8);
  for (long i = 0; i < 300000 * rounds; ++i) {
    const double a = chain_operand(rng, 1.0);
    const double b = chain_operand(rng, a);
    const double c = chain_operand(rng, b);
    for (const Formula& f : formulas) check.result(f.expression, {a, b, c}, f.wide(a, b, c), f.soft(a, b, c));
  }
}

TEST(SoftExtendedChains, CountsTimesSteps) {
  // k * s + s / 2 - p with a 32-bit count k, as the node longitudes are
  // formed; the count joins as an integer, the half as an integer and as a
  // double.
  Differential check;
  Rng rng(9);
  for (long i = 0; i < 300000 * rounds; ++i) {
    const auto k = static_cast<std::int32_t>(rng() >> (32 + rng() % 32));
    const double s = chain_operand(rng, 0.01);
    const double p = chain_operand(rng, s * k);
    check.result("k * s + s / 2 - p", {Wide(k), s, p}, Wide(k) * s + Wide(s) / 2 - p,
                 k * SoftExtended(s) + SoftExtended(s) / 2 - p);
    check.result("k * s", {Wide(k), s}, Wide(k) * s, SoftExtended(k) * s);
    check.result("s / 2.0 + k", {Wide(k), s}, Wide(s) / 2.0L + k, SoftExtended(s) / 2.0 + k);
  }
}

}  // namespace
