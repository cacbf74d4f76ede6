#include "precise_model.hpp"

#include <mpfr.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace precise {

namespace {

// An MPFR number at the precision of the model that made it; every
// operation rounds to nearest at that precision.
class Big {
 public:
  explicit Big(mpfr_prec_t bits) { mpfr_init2(v_, bits); }
  Big(mpfr_prec_t bits, double d) : Big(bits) { mpfr_set_d(v_, d, MPFR_RNDN); }
  Big(const Big& other) : Big(mpfr_get_prec(other.v_)) { mpfr_set(v_, other.v_, MPFR_RNDN); }
  Big(Big&& other) noexcept : Big(mpfr_get_prec(other.v_)) { mpfr_swap(v_, other.v_); }
  Big& operator=(const Big& other) {
    mpfr_set(v_, other.v_, MPFR_RNDN);
    return *this;
  }
  Big& operator=(Big&& other) noexcept {
    mpfr_swap(v_, other.v_);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  mpfr_prec_t bits() const { return mpfr_get_prec(v_); }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  bool is_zero() const { return mpfr_zero_p(v_) != 0; }

 private:
  mpfr_t v_;
};

using unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

Big apply(unary f, const Big& x) {
  Big r(x.bits());
  f(r.get(), x.get(), MPFR_RNDN);
  return r;
}
Big apply(binary f, const Big& x, const Big& y) {
  Big r(x.bits());
  f(r.get(), x.get(), y.get(), MPFR_RNDN);
  return r;
}

Big operator+(const Big& x, const Big& y) { return apply(mpfr_add, x, y); }
Big operator-(const Big& x, const Big& y) { return apply(mpfr_sub, x, y); }
Big operator*(const Big& x, const Big& y) { return apply(mpfr_mul, x, y); }
Big operator/(const Big& x, const Big& y) { return apply(mpfr_div, x, y); }
Big operator*(const Big& x, double y) { return x * Big(x.bits(), y); }
Big operator/(const Big& x, double y) { return x / Big(x.bits(), y); }
Big operator*(double x, const Big& y) { return Big(y.bits(), x) * y; }
bool operator>(const Big& x, const Big& y) { return mpfr_greater_p(x.get(), y.get()) != 0; }
bool operator<(const Big& x, double y) { return mpfr_cmp_d(x.get(), y) < 0; }
bool operator>(const Big& x, double y) { return mpfr_cmp_d(x.get(), y) > 0; }
bool operator>=(const Big& x, double y) { return mpfr_cmp_d(x.get(), y) >= 0; }

Big sin(const Big& x) { return apply(mpfr_sin, x); }
Big cos(const Big& x) { return apply(mpfr_cos, x); }
Big tan(const Big& x) { return apply(mpfr_tan, x); }
Big asin(const Big& x) { return apply(mpfr_asin, x); }
Big acos(const Big& x) { return apply(mpfr_acos, x); }
Big atan2(const Big& y, const Big& x) { return apply(mpfr_atan2, y, x); }
Big abs(const Big& x) { return apply(mpfr_abs, x); }
Big exact_pi(mpfr_prec_t bits) {
  Big r(bits);
  mpfr_const_pi(r.get(), MPFR_RNDN);
  return r;
}

// The program's constants, as doubles (geometry/constants.hpp).
constexpr double PI_d = 3.141592654;
constexpr double HALFPI_d = PI_d / 2;
constexpr double TWOPI_d = 2 * PI_d;
constexpr double RAD_d = PI_d / 180;
constexpr double REARTH_d = 6378.145;

}  // namespace

double slant_range(double height, double elevation_deg, int bits) {
  const Big rearth(bits, REARTH_d);
  const Big rearth2(bits, REARTH_d * REARTH_d);
  const Big c = Big(bits, height) + rearth;
  const Big sine = sin(Big(bits, RAD_d) * elevation_deg);
  return (apply(mpfr_sqrt, c * c - rearth2 + rearth2 * sine * sine) - rearth * sine).to_double();
}

struct Model::State {
  mpfr_prec_t bits;
  HalfTurns half_turns;
  std::int32_t n;
  Big PI, HALFPI, TWOPI, RAD;
  Big half_turn, full_turn;  // of the supplementary angle, the mirror and the fold: PI and TWOPI, or pi and 2 pi
  Big scanstep, incl, nrsteps;
  std::vector<Big> mindist, sinb;

  explicit State(mpfr_prec_t b, HalfTurns turns)
      : bits(b),
        half_turns(turns),
        n(0),
        PI(b, PI_d),
        HALFPI(b, HALFPI_d),
        TWOPI(b, TWOPI_d),
        RAD(b, RAD_d),
        half_turn(turns == HalfTurns::exact ? exact_pi(b) : Big(b, PI_d)),
        full_turn(half_turn * 2.0),
        scanstep(b),
        incl(b),
        nrsteps(b) {}

  Big make(double d) const { return Big(bits, d); }

  // Napier's analogy for the third side c of the triangle with sides a, b
  // and their opposite angles A, B.
  static Big napier_side(const Big& a, const Big& b, const Big& A, const Big& B) {
    return 2.0 * atan2(cos((A + B) / 2.0) * tan((a + b) / 2.0), cos((A - B) / 2.0));
  }
};

Model::Model(double height, double inclination_deg, double step_deg, const std::vector<double>& elevations_deg,
             std::int32_t n, HalfTurns half_turns, int bits)
    : state_(std::make_unique<State>(bits, half_turns)) {
  State& s = *state_;
  s.n = n;
  s.scanstep = s.RAD * step_deg;
  s.incl = s.RAD * inclination_deg;
  s.nrsteps = s.TWOPI / s.scanstep;
  const Big a = s.make(REARTH_d);
  const Big c = s.make(height) + a;
  for (double e : elevations_deg) {
    // The elevation circle: the plane triangle Earth centre, observer,
    // satellite (law of sines, then the angle sum with the ten-digit PI).
    const Big C = s.RAD * e + s.HALFPI;
    const Big A = asin(sin(C) * a / c);
    s.mindist.push_back(s.PI - (A + C));
    s.sinb.push_back(sin(s.mindist.back()));
  }
}

Model::~Model() = default;

std::int32_t Model::node_positions() const { return state_->n; }

std::vector<double> Model::mindist() const {
  std::vector<double> radii;
  for (const Big& b : state_->mindist) radii.push_back(b.to_double());
  return radii;
}

// Node position k at latitude lat (rad): its triangle, rounded for a look,
// and each circle's arc at full precision (0 where the track does not cross).
struct Solved {
  NodePasses look;
  std::vector<Big> arcs;
};

static Solved solve(const Model::State& s, std::int32_t k, const Big& lat);

NodePasses Model::node(std::int32_t k, double latitude_deg) const {
  const State& s = *state_;
  return solve(s, k, s.RAD * std::fabs(latitude_deg)).look;
}

Row Model::row(double latitude_deg) const {
  const State& s = *state_;
  const Big lat = s.RAD * std::fabs(latitude_deg);
  const std::size_t circles = s.mindist.size();
  std::vector<Big> sums(circles, s.make(0.0));
  Row row;
  row.crossings.assign(circles, 0);
  row.longest.assign(circles, 0.0);
  for (std::int32_t k = 0; k < s.n; ++k) {
    const Solved node = solve(s, k, lat);
    for (std::size_t l = 0; l < circles; ++l) {
      if (!node.look.crosses[l]) continue;
      sums[l] = sums[l] + node.arcs[l];
      ++row.crossings[l];
      if (node.look.artest[l] > row.longest[l]) row.longest[l] = node.look.artest[l];
    }
  }
  for (std::size_t l = 0; l < circles; ++l) {
    row.arcrad.push_back(sums[l].to_double());
    row.minutes_per_day.push_back((sums[l] / s.nrsteps / s.TWOPI * 1440.0).to_double());
  }
  return row;
}

static Solved solve(const Model::State& s, std::int32_t k, const Big& lat) {
  const bool exact = s.half_turns == HalfTurns::exact;
  const Big dlon = s.make(static_cast<double>(k)) * s.scanstep + s.scanstep / 2.0 - s.PI;
  const Big c = acos(cos(lat) * cos(dlon));
  // The node on the observer (c = 0): the angle at the node has no value,
  // and every track through the node passes overhead; A = 0 stands for any.
  const Big A = c.is_zero() ? s.make(0.0) : asin(sin(lat) / sin(c));
  const bool east = dlon >= 0.0;
  // The angle at the node, B, with the model's PI west of the observer,
  // and with the exact half-turn also its complement to the half-turn,
  // Bc = pi - B, formed where it keeps its digits: west of the observer,
  // with A + incl up to PI, Bc = A + incl - (PI - pi).
  const Big west_sum = A + s.incl;
  Big B = east ? abs(A - s.incl) : abs(s.PI - west_sum);
  Big Bc = !east && !(west_sum > s.PI) ? west_sum - (s.PI - s.half_turn) : s.half_turn - B;
  if (exact && Bc < 0.0) {
    // An angle at the node beyond a half-turn (an inclination above pi: the
    // model's 180 degrees is RAD 180 = PI) is the angle 2 pi - B of the
    // mirrored track, which crosses the circle the same way.
    Bc = abs(Bc);
    B = s.half_turn - Bc;
  }
  Solved out;
  out.look.dlon = dlon.to_double();
  out.look.tonode = c.to_double();
  out.look.A = A.to_double();
  out.look.ATNODE = B.to_double();
  const Big sina = sin(c);
  const Big sinB = exact && B > 1.0 ? sin(Bc) : sin(B);
  for (std::size_t l = 0; l < s.mindist.size(); ++l) {
    const Big& b = s.mindist[l];
    const Big test = sina * sinB / s.sinb[l];
    const bool crosses = test < 1.0;
    out.look.crosses.push_back(crosses);
    if (!crosses) {
      out.arcs.push_back(s.make(0.0));
      out.look.artest.push_back(0.0);
      continue;
    }
    const Big A0 = asin(test);
    Big los(s.bits), aos(s.bits);
    if (!exact) {
      los = Model::State::napier_side(c, b, A0, B);
      aos = Model::State::napier_side(c, b, s.half_turn - A0, B);
    } else {
      // Napier's analogy, 2 atan2(cos((A+B)/2) tan((a+b)/2), cos((A-B)/2)),
      // with the cosines of angles near a quarter-turn written as sines of
      // their small complements, which hold every digit: at the second
      // crossing (A = pi - A0) cos((A-B)/2) = sin((A0+B)/2) and
      // cos((A+B)/2) = sin((A0-B)/2); at the first, for B near a half-turn,
      // cos((A0+B)/2) = sin((Bc-A0)/2) and cos((A0-B)/2) = sin((A0+Bc)/2).
      const Big t = tan((c + b) / 2.0);
      const bool wide = B > 1.0;
      const Big losy = wide ? sin((Bc - A0) / 2.0) : cos((A0 + B) / 2.0);
      const Big losx = wide ? sin((A0 + Bc) / 2.0) : cos((A0 - B) / 2.0);
      const Big aosy = sin((A0 - B) / 2.0);
      const Big aosx = sin((A0 + B) / 2.0);
      // Both are 0/0 only where the track runs along the arc from the node
      // through the observer, B = 0 (or Bc = 0) with A0 = 0; the limit as B
      // goes there, with A0 = kappa B (kappa = sin a / sin b), is finite.
      const Big kappa = sina / s.sinb[l];
      const Big one = s.make(1.0);
      los =
          losx.is_zero() && losy.is_zero() ? 2.0 * atan2((one - kappa) * t, kappa + one) : 2.0 * atan2(losy * t, losx);
      aos =
          aosx.is_zero() && aosy.is_zero() ? 2.0 * atan2((kappa - one) * t, kappa + one) : 2.0 * atan2(aosy * t, aosx);
    }
    Big arc = abs(aos - los);
    if (arc > s.half_turn) arc = s.full_turn - arc;
    out.look.artest.push_back(arc.to_double());
    out.arcs.push_back(std::move(arc));
  }
  return out;
}

}  // namespace precise
