// The extended working format held in integers, for targets whose long double
// is not the x87 double-extended format.
//
// The format. A value has a sign, a 15-bit biased exponent e (bias 16383) and
// a 64-bit significand m whose top bit is the explicit integer bit:
//
//   e = 1 .. 32766, integer bit 1   normal:   (-1)^s * m / 2^63 * 2^(e - 16383)
//   e = 0, m = 0                    zero, +0 or -0
//   e = 0, m != 0                   denormal: (-1)^s * m * 2^-16445 (the value
//                                   of e = 1 with the integer bit clear); with
//                                   the integer bit set, a pseudo-denormal,
//                                   which is read as the normal with e = 1
//   e = 32767, m = 2^63             infinity
//   e = 32767, m > 2^63             NaN (quiet when bit 62 is set)
//   e != 0, integer bit 0           unnormal, pseudo-infinity, pseudo-NaN: not
//                                   a supported operand; it acts as a NaN
//                                   everywhere, as the hardware treats it
//
// The arithmetic is that of the hardware with precision control set to the
// 64-bit significand, rounding to nearest even and every exception masked:
//
//   + - * /  the exact result rounded once to 64 significant bits; below
//            2^-16382 it is rounded once to the denormal grid 2^-16445 (so it
//            may become 0 or the smallest normal); from 2^16384 on, after
//            rounding, it is an infinity.
//   zeros    an exact zero sum of non-zero operands, and x - x, is +0;
//            (-0) + (-0) is -0; products and quotients take the exclusive or
//            of the signs, also for zeros and infinities.
//   specials inf + inf = inf, inf - inf = NaN, 0 * inf = NaN, x / 0 = +-inf
//            for x != 0, 0 / 0 = NaN, inf / inf = NaN, x / inf = +-0.
//   NaNs     an unsupported operand or an invalid operation gives the default
//            NaN (sign 1, m = 0xC000000000000000); otherwise a NaN operand is
//            passed on, made quiet; of two NaNs a quiet one, else the one
//            with the larger significand, else the positive one.
//
// to_double() rounds as a store of the extended value to a double does: to
// nearest even at 53 bits, once; below 2^-1022 once to the double denormal
// grid 2^-1074 (down to a signed zero); from DBL_MAX + 2^970 on (the half-way
// point to 2^1024, whose tie goes to the even 2^1024) an infinity.
//
// The fast paths (normal operands, results in the normal range) are inline
// here; the rest is in soft_extended.cpp. Needs a compiler with unsigned
// __int128 and __builtin_clzll (g++, clang).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// The fast paths are small, and a call costs more than their work: they are
// inlined wherever they are used.
#define SKYCOV_SOFT_INLINE inline __attribute__((always_inline))

namespace num {

class SoftExtended {
 public:
  // +0.
  constexpr SoftExtended() = default;

  // Exact: every double is an extended value. Double denormals become
  // normals; a NaN is made quiet.
  SKYCOV_SOFT_INLINE SoftExtended(double d) {  // NOLINT(google-explicit-constructor): doubles join formulas
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<unsigned>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
      *this = fraction == 0 ? infinity(negative)
                            : from_bits(negative, max_exponent, integer_bit | quiet_bit | fraction << 11);
    } else if (exponent != 0) {
      *this = from_bits(negative, static_cast<std::uint16_t>(exponent + (bias - 1023)), integer_bit | fraction << 11);
    } else if (fraction != 0) {
      // fraction * 2^-1074 = (fraction << shift) / 2^63 * 2^(-1011 - shift)
      const int shift = __builtin_clzll(fraction);
      *this = from_bits(negative, static_cast<std::uint16_t>(bias - 1011 - shift), fraction << shift);
    } else {
      *this = zero(negative);
    }
  }

  // A long double would have to be narrowed to double first, silently: not
  // taken.
  SoftExtended(long double) = delete;

  // Exact for every integer type of up to 64 bits (bool excepted).
  template <class Integer,
            std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && sizeof(Integer) <= 8,
                             int> = 0>
  constexpr SoftExtended(Integer n)  // NOLINT(google-explicit-constructor): counts join formulas
      : SoftExtended(from_magnitude(
            n < 0, n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n))) {}

  static constexpr SoftExtended from_bits(bool sign, std::uint16_t biased_exponent, std::uint64_t significand) {
    SoftExtended x;
    x.significand_ = significand;
    x.sign_exponent_ = static_cast<std::uint16_t>((sign ? 0x8000u : 0u) | (biased_exponent & max_exponent));
    return x;
  }

  constexpr bool signbit() const { return (sign_exponent_ >> 15) != 0; }
  constexpr std::uint16_t biased_exponent() const { return sign_exponent_ & max_exponent; }
  constexpr std::uint64_t significand() const { return significand_; }

  constexpr bool is_nan() const {
    const unsigned e = biased_exponent();
    if (e == max_exponent) return significand_ != integer_bit;
    return e != 0 && (significand_ & integer_bit) == 0;  // unnormal
  }
  constexpr bool is_finite() const {
    const unsigned e = biased_exponent();
    return e == 0 || (e != max_exponent && (significand_ & integer_bit) != 0);
  }
  constexpr bool is_zero() const { return biased_exponent() == 0 && significand_ == 0; }

  SKYCOV_SOFT_INLINE double to_double() const {
    // Fast path: a normal value in the range of normal doubles.
    const unsigned e = biased_exponent();
    if (__builtin_expect(e - (bias - 1022) < 2046 && (significand_ & integer_bit) != 0, 1)) {
      // (e - bias + 1022) << 52 plus the integer bit at bit 52 is the double's biased exponent.
      const std::uint64_t magnitude = (static_cast<std::uint64_t>(e - (bias - 1022)) << 52) + (significand_ >> 11);
      const std::uint64_t bits =
          static_cast<std::uint64_t>(signbit()) << 63 | (magnitude + round_up(significand_ & 0x7FF, 0x400, magnitude));
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    return to_double_outside();
  }

  friend SoftExtended operator+(SoftExtended x, SoftExtended y);
  friend SoftExtended operator-(SoftExtended x, SoftExtended y);
  friend SoftExtended operator*(SoftExtended x, SoftExtended y);
  friend SoftExtended operator/(SoftExtended x, SoftExtended y);
  friend bool operator<(SoftExtended x, SoftExtended y);
  friend bool operator==(SoftExtended x, SoftExtended y);

 private:
  __extension__ typedef unsigned __int128 u128;

  static constexpr unsigned bias = 16383;
  static constexpr unsigned max_exponent = 0x7FFF;
  static constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

  static constexpr SoftExtended zero(bool sign) { return from_bits(sign, 0, 0); }
  static constexpr SoftExtended infinity(bool sign) { return from_bits(sign, max_exponent, integer_bit); }
  static constexpr SoftExtended default_nan() { return from_bits(true, max_exponent, integer_bit | quiet_bit); }

  static constexpr SoftExtended from_magnitude(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0) return zero(false);
    const int shift = __builtin_clzll(magnitude);
    return from_bits(negative, static_cast<std::uint16_t>(bias + 63 - shift), magnitude << shift);
  }

  // Normal: 1 <= e <= 32766 and the integer bit set. Both operands of an
  // operation normal is the fast path; everything else goes the slow way.
  constexpr bool is_normal() const {
    return static_cast<unsigned>(biased_exponent() - 1) < max_exponent - 1 && (significand_ & integer_bit) != 0;
  }

  // A finite non-zero value taken apart: (-1)^sign * sig / 2^63 * 2^(exp - 16383)
  // with the integer bit of sig set; denormals shifted up and exp below 1.
  struct Unpacked {
    bool sign;
    int exp;
    std::uint64_t sig;
  };
  Unpacked unpack() const;

  // Rounding. The exact result is held in 128 bits, sig (bits 127..64) and
  // rest (bits 63..0), with its top bit at bit 127, except that every bit of
  // the exact result below bit 0 is folded into bit 0 (the sticky bit): the
  // value is (sig + rest / 2^64) / 2^63 * 2^(exp - 16383). sig is the 64-bit
  // significand, rest decides the rounding: above 2^63 up, below down,
  // exactly 2^63 (the tie) to the even significand. Since the sticky bit
  // sits 64 places below the rounding position, folding the lost bits into
  // it never moves a result across a half-way point nor onto one.
  //
  // The rounding bits are as random as the operands, so the fast path
  // decides them without a branch.
  SKYCOV_SOFT_INLINE static SoftExtended round(bool sign, int exp, std::uint64_t sig, std::uint64_t rest) {
    if (__builtin_expect(exp >= 1 && exp < static_cast<int>(max_exponent), 1)) {
      sig += round_up(rest, integer_bit, sig);
      if (__builtin_expect(sig == 0, 0)) {  // 0xFF..F rounded up: 2^64, one binade higher
        sig = integer_bit;
        if (++exp == static_cast<int>(max_exponent)) return infinity(sign);
      }
      return from_bits(sign, static_cast<std::uint16_t>(exp), sig);
    }
    return round_outside(sign, exp, static_cast<u128>(sig) << 64 | rest);
  }
  // 1 when the dropped bits rest round the kept ones up: above the half, or
  // the half itself with kept odd (to even).
  static constexpr std::uint64_t round_up(std::uint64_t rest, std::uint64_t half, std::uint64_t kept) {
    return static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & kept & 1);
  }
  static SoftExtended round_outside(bool sign, int exp, u128 m);
  double to_double_outside() const;

  static SoftExtended add(SoftExtended x, SoftExtended y, bool subtract);
  static SoftExtended add_normal(Unpacked x, Unpacked y);
  static SoftExtended add_unpacked(Unpacked x, Unpacked y);
  static SoftExtended multiply_unpacked(Unpacked x, Unpacked y);
  static SoftExtended divide_unpacked(Unpacked x, Unpacked y);
  static SoftExtended add_special(SoftExtended x, SoftExtended y, bool subtract);
  static SoftExtended multiply_special(SoftExtended x, SoftExtended y);
  static SoftExtended divide_special(SoftExtended x, SoftExtended y);
  static SoftExtended propagate_nan(SoftExtended x, SoftExtended y);
  // A NaN of the supported encoding: exponent 32767, integer bit set.
  static constexpr bool is_supported_nan(SoftExtended v) {
    return v.biased_exponent() == max_exponent && (v.significand_ & integer_bit) != 0 && v.significand_ != integer_bit;
  }

  std::uint64_t significand_ = 0;
  std::uint16_t sign_exponent_ = 0;  // sign in bit 15, biased exponent in bits 14..0
};

// ---------------------------------------------------------------------------
// The fast paths, inline; the rest in soft_extended.cpp.

SKYCOV_SOFT_INLINE SoftExtended::Unpacked SoftExtended::unpack() const {
  const unsigned e = biased_exponent();
  if (e != 0) return {signbit(), static_cast<int>(e), significand_};
  // Denormal, m * 2^-16445: shifted so that its top bit is the integer bit.
  const int shift = __builtin_clzll(significand_);
  return {signbit(), 1 - shift, significand_ << shift};
}

// The fast path of a sum: operands less than 64 binades apart whose exact
// sum or difference keeps a bit in the upper word (every other case goes to
// add_unpacked). The larger magnitude sits at bits 126..63 of two 64-bit
// words, high (bits 127..64) and low (63..0), which leaves a free bit for
// the carry of a sum; the smaller one is shifted right by the difference of
// the exponents and loses nothing.
SKYCOV_SOFT_INLINE SoftExtended SoftExtended::add_normal(Unpacked x, Unpacked y) {
  if (x.exp < y.exp || (x.exp == y.exp && x.sig < y.sig)) {
    const Unpacked t = x;
    x = y;
    y = t;
  }
  const auto distance = static_cast<unsigned>(x.exp - y.exp);
  if (__builtin_expect(distance >= 64, 0)) return add_unpacked(x, y);
  const std::uint64_t big_high = x.sig >> 1, big_low = x.sig << 63;
  const std::uint64_t small_high = (y.sig >> 1) >> distance, small_low = y.sig << (63 - distance);
  std::uint64_t high, low;
  if (x.sign == y.sign) {
    low = big_low + small_low;
    high = big_high + small_high + static_cast<std::uint64_t>(low < big_low);
  } else {
    low = big_low - small_low;
    high = big_high - small_high - static_cast<std::uint64_t>(big_low < small_low);
    if (__builtin_expect(high == 0, 0)) return add_unpacked(x, y);  // cancelled into the low word, or to zero
  }
  const int shift = __builtin_clzll(high);
  high = high << shift | (low >> 1) >> (63 - shift);
  low <<= shift;
  return round(x.sign, x.exp + 1 - shift, high, low);
}

// Product: the 128-bit product of the significands lies in [2^126, 2^128),
// exact; one shift puts its top bit at 127.
SKYCOV_SOFT_INLINE SoftExtended SoftExtended::multiply_unpacked(Unpacked x, Unpacked y) {
  const u128 m = static_cast<u128>(x.sig) * y.sig;
  auto high = static_cast<std::uint64_t>(m >> 64);
  auto low = static_cast<std::uint64_t>(m);
  const auto shift = 1 - (high >> 63);
  high = high << shift | ((low >> 63) & shift);
  low <<= shift;
  return round(x.sign != y.sign, x.exp + y.exp - static_cast<int>(bias) + 1 - static_cast<int>(shift), high, low);
}

// Quotient: the dividend's significand shifted left by 63 or 64 places so
// that the quotient q of the 128-by-64-bit division has exactly 64 bits,
// and the remainder r < divisor tells the rest exactly: r = 0 exact,
// 2r = divisor the tie, 2r > divisor above half. (A quotient of two 64-bit
// significands is never exactly a tie, but the denormal grid needs the
// comparison.) The rest is encoded in bits 63..0 as 0, 1 (below half),
// 2^63 (half) or 2^63 + 1 (above half), which rounds correctly at bit 64 and
// at every position above it.
//
// A divisor that is a power of two (the halves of the formulas) gives
// q = x.sig and r = 0 without the division, which is slow in software.
SKYCOV_SOFT_INLINE SoftExtended SoftExtended::divide_unpacked(Unpacked x, Unpacked y) {
  if (y.sig == integer_bit) return round(x.sign != y.sign, x.exp - y.exp + static_cast<int>(bias), x.sig, 0);
  const int ge = x.sig >= y.sig;
  const u128 dividend = static_cast<u128>(x.sig) << (64 - ge);
  const auto q = static_cast<std::uint64_t>(dividend / y.sig);
  const std::uint64_t r = static_cast<std::uint64_t>(dividend) - q * y.sig;  // below 2^64, so exact mod 2^64
  const std::uint64_t other = y.sig - r;  // 2r > divisor exactly when r > divisor - r
  const std::uint64_t rest =
      static_cast<std::uint64_t>(r >= other) << 63 | static_cast<std::uint64_t>(r != 0 && r != other);
  const int exp = x.exp - y.exp + static_cast<int>(bias) - 1 + ge;
  return round(x.sign != y.sign, exp, q, rest);
}

SKYCOV_SOFT_INLINE SoftExtended SoftExtended::add(SoftExtended x, SoftExtended y, bool subtract) {
  if (x.is_normal() && y.is_normal()) {
    return add_normal({x.signbit(), x.biased_exponent(), x.significand_},
                      {y.signbit() != subtract, y.biased_exponent(), y.significand_});
  }
  return add_special(x, y, subtract);
}

// Negation flips the sign alone, exactly, whatever the value (a NaN too).
inline SoftExtended operator-(SoftExtended x) {
  return SoftExtended::from_bits(!x.signbit(), x.biased_exponent(), x.significand());
}

SKYCOV_SOFT_INLINE SoftExtended operator+(SoftExtended x, SoftExtended y) { return SoftExtended::add(x, y, false); }
SKYCOV_SOFT_INLINE SoftExtended operator-(SoftExtended x, SoftExtended y) { return SoftExtended::add(x, y, true); }

SKYCOV_SOFT_INLINE SoftExtended operator*(SoftExtended x, SoftExtended y) {
  if (x.is_normal() && y.is_normal()) {
    return SoftExtended::multiply_unpacked({x.signbit(), x.biased_exponent(), x.significand_},
                                           {y.signbit(), y.biased_exponent(), y.significand_});
  }
  return SoftExtended::multiply_special(x, y);
}

SKYCOV_SOFT_INLINE SoftExtended operator/(SoftExtended x, SoftExtended y) {
  if (x.is_normal() && y.is_normal()) {
    return SoftExtended::divide_unpacked({x.signbit(), x.biased_exponent(), x.significand_},
                                         {y.signbit(), y.biased_exponent(), y.significand_});
  }
  return SoftExtended::divide_special(x, y);
}

// Comparisons: a NaN (or an unsupported encoding) is unordered with
// everything, itself included; -0 equals +0. Magnitudes order as the pairs
// (max(e, 1) - 1, m): a denormal, and a pseudo-denormal, counts as e = 1.
inline bool operator<(SoftExtended x, SoftExtended y) {
  if (x.is_nan() || y.is_nan()) return false;
  using u128 = SoftExtended::u128;
  const auto magnitude = [](SoftExtended v) {
    const unsigned e = v.biased_exponent();
    return static_cast<u128>(e == 0 ? 0 : e - 1) << 64 | v.significand_;
  };
  const u128 mx = magnitude(x), my = magnitude(y);
  if (x.signbit() != y.signbit()) return x.signbit() && (mx != 0 || my != 0);
  return x.signbit() ? my < mx : mx < my;
}
inline bool operator==(SoftExtended x, SoftExtended y) {
  if (x.is_nan() || y.is_nan()) return false;
  if (x.is_zero() && y.is_zero()) return true;
  return !(x < y) && !(y < x);
}
inline bool operator>(SoftExtended x, SoftExtended y) { return y < x; }
inline bool operator<=(SoftExtended x, SoftExtended y) { return x < y || x == y; }
inline bool operator>=(SoftExtended x, SoftExtended y) { return y < x || x == y; }
inline bool operator!=(SoftExtended x, SoftExtended y) { return !(x == y); }

}  // namespace num
