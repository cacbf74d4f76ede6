// The slow paths of the extended format in integers: sums that need the
// general alignment, operands that are zero, denormal, infinite or NaN, and
// results outside the normal range. Kept out of line so that the fast paths
// stay small where they are inlined.
#include "numeric/soft_extended.hpp"

namespace num {

// A sum of two finite non-zero values, in general (the fast path in the
// header takes the common case). The operand of the larger magnitude,
// placed at bits 126..63 of 128, keeps a free bit above it for the carry of
// a sum; the smaller one is shifted right by the difference of the
// exponents, and what falls off below bit 0 is folded into bit 0. A
// difference cancels at most one leading bit unless the exponents differ by
// at most 1, and then the shift loses nothing, so the sticky bit is never
// shifted up near the rounding position. Beyond 127 places only the sticky
// bit is left, and at that distance it never changes the rounded result.
SoftExtended SoftExtended::add_unpacked(Unpacked x, Unpacked y) {
  if (x.exp < y.exp || (x.exp == y.exp && x.sig < y.sig)) {
    const Unpacked t = x;
    x = y;
    y = t;
  }
  const auto distance = static_cast<unsigned>(x.exp - y.exp);
  const u128 big = static_cast<u128>(x.sig) << 63;
  u128 small = static_cast<u128>(y.sig) << 63;
  if (distance >= 128) {
    small = 1;
  } else if (distance >= 64) {
    const u128 lost = small & ((static_cast<u128>(1) << distance) - 1);
    small = (small >> distance) | (lost != 0 ? 1 : 0);
  } else {
    small >>= distance;
  }
  u128 m;
  if (x.sign == y.sign) {
    m = big + small;
  } else {
    m = big - small;
    if (m == 0) return zero(false);  // x - x is +0 when rounding to nearest
  }
  const auto high = static_cast<std::uint64_t>(m >> 64);
  const int shift = high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<std::uint64_t>(m));
  m <<= shift;
  return round(x.sign, x.exp + 1 - shift, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m));
}

// A result of exponent 32767 or more overflows to an infinity. A result below
// the normal range is shifted right onto the denormal grid (the place of
// e = 1), the bits that fall off folded into the sticky bit, and rounded
// once there; a significand that rounds up to 2^63 is the smallest normal,
// one that rounds to 0 a zero of the result's sign.
SoftExtended SoftExtended::round_outside(bool sign, int exp, u128 m) {
  if (exp >= static_cast<int>(max_exponent)) return infinity(sign);
  const int shift = 1 - exp;
  if (shift >= 128) {
    m = 1;
  } else {
    const u128 lost = m & ((static_cast<u128>(1) << shift) - 1);
    m = (m >> shift) | (lost != 0 ? 1 : 0);
  }
  auto sig = static_cast<std::uint64_t>(m >> 64);
  const auto rest = static_cast<std::uint64_t>(m);
  sig += round_up(rest, integer_bit, sig);  // the top bit was clear: no carry out
  return from_bits(sign, (sig & integer_bit) != 0 ? 1 : 0, sig);
}

// An unsupported operand gives the default NaN. Otherwise the NaN operand is
// passed on, made quiet; of two, a quiet one before a signaling one, then
// the one with the larger significand, then the positive one.
SoftExtended SoftExtended::propagate_nan(SoftExtended x, SoftExtended y) {
  const bool x_nan = x.is_nan(), y_nan = y.is_nan();
  if ((x_nan && !is_supported_nan(x)) || (y_nan && !is_supported_nan(y))) return default_nan();
  SoftExtended pick = x_nan ? x : y;
  if (x_nan && y_nan) {
    const bool x_quiet = (x.significand_ & quiet_bit) != 0, y_quiet = (y.significand_ & quiet_bit) != 0;
    if (x_quiet != y_quiet) {
      pick = x_quiet ? x : y;
    } else if (y.significand_ > x.significand_ || (y.significand_ == x.significand_ && !y.signbit())) {
      pick = y;
    }
  }
  pick.significand_ |= quiet_bit;
  return pick;
}

SoftExtended SoftExtended::add_special(SoftExtended x, SoftExtended y, bool subtract) {
  if (x.is_nan() || y.is_nan()) return propagate_nan(x, y);
  const bool y_sign = y.signbit() != subtract;
  if (!x.is_finite()) {
    if (!y.is_finite() && y_sign != x.signbit()) return default_nan();  // inf - inf
    return infinity(x.signbit());
  }
  if (!y.is_finite()) return infinity(y_sign);
  if (x.is_zero() && y.is_zero()) return zero(x.signbit() && y_sign);  // -0 only for (-0) + (-0)
  Unpacked uy = y.is_zero() ? Unpacked{} : y.unpack();
  uy.sign = y_sign;
  // x + 0 and 0 + y are the non-zero operand, rounded as a result (a
  // pseudo-denormal comes out as the normal of e = 1).
  if (y.is_zero()) {
    const Unpacked ux = x.unpack();
    return round(ux.sign, ux.exp, ux.sig, 0);
  }
  if (x.is_zero()) return round(uy.sign, uy.exp, uy.sig, 0);
  return add_unpacked(x.unpack(), uy);
}

SoftExtended SoftExtended::multiply_special(SoftExtended x, SoftExtended y) {
  if (x.is_nan() || y.is_nan()) return propagate_nan(x, y);
  const bool sign = x.signbit() != y.signbit();
  if (!x.is_finite() || !y.is_finite()) return x.is_zero() || y.is_zero() ? default_nan() : infinity(sign);
  if (x.is_zero() || y.is_zero()) return zero(sign);
  return multiply_unpacked(x.unpack(), y.unpack());
}

SoftExtended SoftExtended::divide_special(SoftExtended x, SoftExtended y) {
  if (x.is_nan() || y.is_nan()) return propagate_nan(x, y);
  const bool sign = x.signbit() != y.signbit();
  if (!x.is_finite()) return y.is_finite() ? infinity(sign) : default_nan();  // inf / inf is invalid
  if (!y.is_finite()) return zero(sign);
  if (y.is_zero()) return x.is_zero() ? default_nan() : infinity(sign);  // 0 / 0 is invalid
  if (x.is_zero()) return zero(sign);
  return divide_unpacked(x.unpack(), y.unpack());
}

// The store to a double of what the fast path in the header leaves: NaNs,
// infinities, zeros, and finite values beyond the range of normal doubles.
// (The fast path takes every value with the integer bit set from 2^-1022 up
// to below 2^1024; a value with the integer bit clear and a non-zero
// exponent is an unsupported encoding, which acts as a NaN.) From 2^1024 on
// a value stores as an infinity; below 2^-1022 the significand is shifted
// straight onto the grid 2^-1074 and rounded there once.
double SoftExtended::to_double_outside() const {
  std::uint64_t bits = static_cast<std::uint64_t>(signbit()) << 63;
  constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
  constexpr std::uint64_t double_infinity = std::uint64_t{0x7FF} << 52;
  if (is_nan()) {
    // A NaN keeps its sign and the top of its fraction, made quiet; an
    // unsupported encoding stores the default NaN.
    if (!is_supported_nan(*this)) {
      bits = std::uint64_t{0xFFF8} << 48;
    } else {
      bits |= double_infinity | (((significand_ | quiet_bit) >> 11) & fraction_mask);
    }
  } else if (!is_finite()) {
    bits |= double_infinity;
  } else if (!is_zero()) {
    const Unpacked u = unpack();
    const int exp = u.exp - static_cast<int>(bias);  // the value is u.sig / 2^63 * 2^exp
    if (exp > 1023) {
      bits |= double_infinity;
    } else {  // exp < -1022
      // The value in units of 2^-1074 is u.sig * 2^(exp + 1011): drop the low
      // -(exp + 1011) > 11 bits. Dropping more than 64 leaves less than half a unit.
      const int drop = -(exp + 1011);
      if (drop <= 64) {
        std::uint64_t units = drop == 64 ? 0 : u.sig >> drop;
        const std::uint64_t rest = drop == 64 ? u.sig : u.sig & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        units += round_up(rest, half, units);  // may reach 2^52, the smallest normal
        bits |= units;
      }
    }
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace num
