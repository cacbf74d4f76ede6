#include "timeline/passes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace timeline {

namespace {

constexpr double DEGREE = M_PI / 180.0;
constexpr double SHORTEST_S = 1e-6;  // a segment this short is settled by its ends

// The root in (0, 1) of the cubic that takes the values f0, f1 and the
// slopes d0, d1 (per unit of s) at s = 0 and 1, by Newton's method from the
// chord's root; the chord's root where that leaves (0, 1).
double first_guess(double f0, double f1, double d0, double d1) {
  const double chord = f0 / (f0 - f1);
  double s = chord;
  for (int k = 0; k < 2; ++k) {
    const double s2 = s * s, s3 = s2 * s;
    const double p = (2 * s3 - 3 * s2 + 1) * f0 + (s3 - 2 * s2 + s) * d0 + (3 * s2 - 2 * s3) * f1 + (s3 - s2) * d1;
    const double dp = (6 * s2 - 6 * s) * (f0 - f1) + (3 * s2 - 4 * s + 1) * d0 + (3 * s2 - 2 * s) * d1;
    if (dp == 0.0) return chord;
    s -= p / dp;
    if (!(s > 0.0 && s < 1.0)) return chord;
  }
  return s;
}

// A root of f between lo and hi, f(lo) < 0 < f(hi) (either may be the
// larger), by Newton's method from x kept inside the bracket: eval(x) gives
// f(x) and f'(x); a step that would leave the bracket, or that does not halve
// the one before, is a bisection. It ends when a step falls within a few ulps
// of the time origin + x (and 1e-12 s, the rounding of g near time 0), or the
// bracket does, or when the error that a step leaves, below curvature (a
// bound on |f''|) times the step squared over twice the slope, does. A last
// step within the ulps is taken where polish (else x is kept).
template <class F>
double newton(const F& eval, double lo, double hi, double x, double curvature, double origin = 0.0,
              bool polish = false) {
  const auto inside = [&lo, &hi](double y) { return lo < hi ? y > lo && y < hi : y > hi && y < lo; };
  if (!inside(x)) x = 0.5 * (lo + hi);
  double before = std::fabs(hi - lo);
  for (;;) {
    const auto [f, slope] = eval(x);
    if (f == 0.0) return x;
    (f < 0.0 ? lo : hi) = x;
    const double tol = 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(origin + x) +
                       1e-12;  // s; near 0 the rounding of g itself decides
    const double step = slope != 0.0 ? f / slope : 0.0;
    const double next = x - step;
    if (slope != 0.0 && std::fabs(step) <= tol) return polish && inside(next) ? next : x;
    if (slope != 0.0 && inside(next) && std::fabs(step) <= 0.5 * before) {
      // The step's own error is below curvature step^2 / (2 |slope|).
      if (curvature * step * step <= tol * std::fabs(slope)) return next;
      before = std::fabs(step);
      x = next;
    } else {
      before = 0.5 * std::fabs(hi - lo);
      x = 0.5 * (lo + hi);
    }
    if (std::fabs(hi - lo) <= 2.0 * tol) return x;
  }
}

// A root of f between a and b, where f(a) and f(b) have opposite signs (or
// one is 0), da and db the slopes at a and b: newton() from the root of the
// cubic through the ends' values and slopes.
template <class F>
double bracketed_root(const F& eval, double a, double b, double fa, double fb, double da, double db, double curvature) {
  if (fa == 0.0) return a;
  if (fb == 0.0) return b;
  const double x = a + first_guess(fa, fb, da * (b - a), db * (b - a)) * (b - a);
  return fa < 0.0 ? newton(eval, a, b, x, curvature) : newton(eval, b, a, x, curvature);
}

// 2 pi as the sum of two doubles.
constexpr double TWO_PI_HIGH = 6.283185307179586, TWO_PI_LOW = 2.4492935982947064e-16;

// The largest angle that turn() takes.
constexpr double SMALL_TURN = 0.1;

// Turns the angle whose sine and cosine are s and c by x, |x| <= SMALL_TURN:
// sin x and cos x - 1 by their Taylor series, whose first terms left off
// (below x^13 / 13! and x^12 / 12!) are under 2e-21.
void turn(double& s, double& c, double x) {
  const double x2 = x * x;
  const double sx =
      x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800)))));
  const double cx = x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800)))));
  const double s0 = s, c0 = c;
  s = s0 + (s0 * cx + c0 * sx);
  c = c0 + (c0 * cx - s0 * sx);
}

}  // namespace

PassGenerator::PassGenerator(const Motion& motion, const Observer& observer, const std::vector<double>& circles,
                             double window_s, const RevolutionTable* table)
    : table_(table != nullptr && table->serves(motion, observer.latitude_deg) && table->circles_ == circles.size()
                 ? table
                 : nullptr),
      window_(window_s),
      revolution_(motion.revolution_s()) {
  const double phi = observer.latitude_deg * DEGREE;
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  const double half = 0.5 * motion.incl;
  const double ch = std::cos(half), sh = std::sin(half);
  const double ci = std::cos(motion.incl), si = std::sin(motion.incl);
  u0_ = std::remainder(motion.u0, 2.0 * M_PI);
  u_rate_ = motion.u_rate;
  d0_ = std::remainder(observer.longitude_deg * DEGREE - motion.node0, 2.0 * M_PI);
  d_rate_ = -motion.node_rate;
  amp_[0] = cphi * ch * ch;
  amp_[1] = cphi * sh * sh;
  amp_[2] = sphi * si;
  rate_[0] = u_rate_ - d_rate_;
  rate_[1] = u_rate_ + d_rate_;
  rate_[2] = u_rate_;
  bound2_ = bound3_ = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double r = std::fabs(rate_[k]);
    bound2_ += std::fabs(amp_[k]) * r * r;
    bound3_ += std::fabs(amp_[k]) * r * r * r;
  }
  p0_ = sphi * ci;
  p1_ = cphi * si;
  if (circles.size() > MAX_CIRCLES) throw std::invalid_argument("more than 64 circles");
  for (const double b : circles) {
    Circle& c = circles_.emplace_back();
    c.cosb = std::cos(b);
    c.sinb = std::sin(b);
    c.plane_test = b < 0.5 * M_PI && p1_ >= 0.0;  // p1 < 0 only beyond the poles
    // |p| <= sin b where sin(D) lies within [lo, hi]: on the arcs [A, B]
    // and [pi - B, pi - A] of D. An orbit in the equator's plane keeps
    // p = sin(phi): always or never.
    const double margin = c.sinb + 1e-12;
    if (p1_ > 0.0) {
      const double lo = (p0_ - margin) / p1_, hi = (p0_ + margin) / p1_;
      c.never = hi < -1.0 || lo > 1.0;
      c.arc_a = std::asin(std::fmax(std::fmin(lo, 1.0), -1.0));
      c.arc_b = std::asin(std::fmin(std::fmax(hi, -1.0), 1.0));
    } else {
      c.never = std::fabs(p0_) > margin;
      c.arc_a = -0.5 * M_PI;
      c.arc_b = 0.5 * M_PI;
    }
  }
  revolutions_ = window_s > 0.0 ? static_cast<std::int64_t>(std::ceil(window_s / revolution_)) : 0;
  for (int j = 0; j <= STEPS; ++j) {
    ::sincos(u0_ + 2.0 * M_PI * j / STEPS, &u_table_[j][0], &u_table_[j][1]);
    ::sincos(d_rate_ * (revolution_ / STEPS * j), &d_table_[j][0], &d_table_[j][1]);
  }
  last_ = at(0.0);
  for (Circle& c : circles_) {
    c.visible = last_.g >= c.cosb;
    c.entry_from_start = c.visible;
  }
  done_ = !(window_s > 0.0);
  if (done_) progress_ = window_;
}

PassGenerator::Point PassGenerator::at(double t) const {
  double su, cu, sd, cd;
  ::sincos(u0_ + u_rate_ * t, &su, &cu);
  ::sincos(d0_ + d_rate_ * t, &sd, &cd);
  return from_angles(t, su, cu, sd, cd);
}

PassGenerator::Point PassGenerator::at_step(int j) const {
  const double sturn = d_table_[j][0], cturn = d_table_[j][1];
  Point p = from_angles(rev_start_ + revolution_ / STEPS * j, u_table_[j][0], u_table_[j][1],
                        rev_sd_ * cturn + rev_cd_ * sturn, rev_cd_ * cturn - rev_sd_ * sturn);
  p.step = j;
  return p;
}

PassGenerator::Point PassGenerator::from_angles(double t, double su, double cu, double sd, double cd) const {
  const double c1 = cu * cd + su * sd, s1 = su * cd - cu * sd;  // of u - D
  const double c2 = cu * cd - su * sd, s2 = su * cd + cu * sd;  // of u + D
  const double a1 = amp_[0] * rate_[0], a2 = amp_[1] * rate_[1], a3 = amp_[2] * rate_[2];
  Point p;
  p.t = t;
  p.step = -1;
  p.plane = p0_ - p1_ * sd;
  p.g = amp_[0] * c1 + amp_[1] * c2 + amp_[2] * su;
  p.d1 = -a1 * s1 - a2 * s2 + a3 * cu;
  p.d2 = -a1 * rate_[0] * c1 - a2 * rate_[1] * c2 - a3 * rate_[2] * su;
  return p;
}

double PassGenerator::band_entry(const Circle& c, double t, double& until) const {
  until = std::numeric_limits<double>::infinity();
  if (!c.plane_test) return t;
  if (c.never) return window_;
  const double d = d0_ + d_rate_ * t;
  double next = d + 2.0 * M_PI;  // no later than a turn of D from here
  for (const double start : {c.arc_a, M_PI - c.arc_b}) {
    const double into = d - start - 2.0 * M_PI * std::floor((d - start) / (2.0 * M_PI));  // in [0, 2 pi)
    if (into <= c.arc_b - c.arc_a) {                                                      // on the arc
      until = t + (c.arc_b - c.arc_a - into) / d_rate_;
      return t;
    }
    next = std::fmin(next, d + (2.0 * M_PI - into));
  }
  until = t + (next - d) / d_rate_;
  return until;
}

void PassGenerator::narrow(Point& lo, Point& hi, bool turning, double cosb) const {
  const double unit = revolution_ / STEPS;
  int j0 = lo.step >= 0 ? lo.step + 1 : static_cast<int>(std::floor((lo.t - rev_start_) / unit)) + 1;
  int j1 = hi.step >= 0 ? hi.step - 1 : static_cast<int>(std::ceil((hi.t - rev_start_) / unit)) - 1;
  j0 = std::max(j0, 0);
  j1 = std::min(j1, STEPS);
  const bool side = turning ? hi.d1 > 0.0 : hi.g >= cosb;
  while (j0 <= j1) {
    const int j = j0 + (j1 - j0) / 2;
    const Point m = at_step(j);
    if (!(m.t > lo.t && m.t < hi.t)) break;
    if ((turning ? m.d1 > 0.0 : m.g >= cosb) == side) {
      hi = m;
      j1 = j - 1;
    } else {
      lo = m;
      j0 = j + 1;
    }
  }
}

double PassGenerator::root(const Point& a, const Point& b, bool turning, double cosb) const {
  Point lo = a, hi = b;
  narrow(lo, hi, turning, cosb);
  const auto eval = [this, turning, cosb](double t) {
    const Point p = at(t);
    return turning ? std::pair{p.d1, p.d2} : std::pair{p.g - cosb, p.d1};
  };
  return turning ? bracketed_root(eval, lo.t, hi.t, lo.d1, hi.d1, lo.d2, hi.d2, bound3_)
                 : bracketed_root(eval, lo.t, hi.t, lo.g - cosb, hi.g - cosb, lo.d1, hi.d1, bound2_);
}

void PassGenerator::crossing(Circle& c, const Point& a, const Point& b) {
  const bool visible = b.g >= c.cosb;
  if (visible != c.visible) flip(c, root(a, b, false, c.cosb), visible);
}

void PassGenerator::flip(Circle& c, double t, bool visible) {
  if (visible) {
    c.entry = t;
    c.entry_from_start = false;
  } else if (t > c.entry) {
    c.found.push_back({c.entry, t, c.entry_from_start, false});
  }
  c.visible = visible;
}

void PassGenerator::settle(const Point& a, const Point& b, Mask circles) {
  const double half = 0.5 * (b.t - a.t);
  const auto each = [&](Mask set, const auto& act) {
    for (Mask rest = set; rest != 0; rest &= rest - 1) act(circles_[static_cast<std::size_t>(__builtin_ctzll(rest))]);
  };
  if (half * 2.0 < SHORTEST_S) return each(circles, [&](Circle& c) { crossing(c, a, b); });
  const bool steps = a.step >= 0 && b.step >= 0 && (b.step - a.step) % 2 == 0;
  const Point m = steps ? at_step((a.step + b.step) / 2) : at(a.t + half);
  // The circles that the bounds settle: the plane beyond the circle's reach
  // throughout, or g - cos b of one sign throughout.
  const double spread = std::fabs(m.d1) * half + 0.5 * bound2_ * half * half;
  const double plane = std::fabs(m.plane) - p1_ * d_rate_ * half;
  Mask open = 0;
  for (Mask rest = circles; rest != 0; rest &= rest - 1) {
    const int k = __builtin_ctzll(rest);
    const Circle& c = circles_[static_cast<std::size_t>(k)];
    const bool va = a.g >= c.cosb, vb = b.g >= c.cosb;
    if (!va && !vb && ((c.plane_test && plane > c.sinb + 1e-12) || m.g - c.cosb + spread < 0.0)) continue;
    if (va && vb && m.g - c.cosb - spread >= 0.0) continue;
    open |= Mask{1} << k;
  }
  if (open == 0) return;
  if (std::fabs(m.d1) > bound2_ * half) return each(open, [&](Circle& c) { crossing(c, a, b); });  // g monotone
  if (std::fabs(m.d2) > bound3_ * half) {  // g' monotone: one turning point at most
    // Ends that differ hold one crossing; ends alike and a middle that
    // differs, one on either side of it; ends alike whose tangents meet on
    // their side none (g lies below its tangents where it is concave, above
    // them where convex); else the turning point splits the stretch.
    const bool turns = (a.d1 > 0.0 && b.d1 < 0.0) || (a.d1 < 0.0 && b.d1 > 0.0);
    const double meet = turns ? a.g + a.d1 * ((b.g - a.g - b.d1 * (b.t - a.t)) / (a.d1 - b.d1)) : 0.0;
    Mask split = 0;
    for (Mask rest = open; rest != 0; rest &= rest - 1) {
      const int k = __builtin_ctzll(rest);
      Circle& c = circles_[static_cast<std::size_t>(k)];
      const bool visible = a.g >= c.cosb;
      if (visible != (b.g >= c.cosb)) {
        crossing(c, a, b);
      } else if (visible != (m.g >= c.cosb)) {
        crossing(c, a, m);
        crossing(c, m, b);
      } else if (turns && !(m.d2 < 0.0 ? !visible && meet < c.cosb : visible && meet >= c.cosb)) {
        split |= Mask{1} << k;
      }
    }
    if (split != 0) {
      const double t = root(a, b, true, 0.0);
      if (t > a.t && t < b.t) {
        const Point turn = at(t);
        return each(split, [&](Circle& c) {
          crossing(c, a, turn);
          crossing(c, turn, b);
        });
      }
      each(split, [&](Circle& c) { crossing(c, a, b); });
    }
    return;
  }
  settle(a, m, open);
  settle(m, b, open);
}

bool PassGenerator::advance() {
  if (done_) return false;
  const double start = static_cast<double>(next_revolution_) * revolution_;
  ++next_revolution_;
  const bool last = next_revolution_ >= revolutions_;
  const double end = last ? window_ : static_cast<double>(next_revolution_) * revolution_;
  if (end > start) {
    // The circles whose plane may come within reach during the revolution
    // (from a second early, for the rounding of its time), and the first
    // moment when another may.
    Mask open = 0;
    double reach = window_;
    for (std::size_t k = 0; k < circles_.size(); ++k) {
      Circle& c = circles_[k];
      // The band's entry as last formed holds until its end.
      if (!c.visible && !(start < c.band_until)) c.band_entry = band_entry(c, start, c.band_until);
      const double entry = c.visible ? start : (c.band_entry > start ? c.band_entry : start) - 1.0;
      if (entry <= end)
        open |= Mask{1} << k;
      else
        reach = std::fmin(reach, entry);
    }
    if (open == 0) {
      stale_ = true;  // hidden throughout: the next revolution begins afresh,
      // and none before the plane comes within reach
      next_revolution_ = std::max(next_revolution_, static_cast<std::int64_t>(std::floor(reach / revolution_)));
      next_revolution_ = std::min(next_revolution_, revolutions_ - 1);
    } else {
      rev_start_ = start;
      if (table_ != nullptr && !last) open = from_table(open);
      if (open == 0) {
        stale_ = true;  // the table's revolution leaves no point to the next
      } else {
        ::sincos(d0_ + d_rate_ * start, &rev_sd_, &rev_cd_);
        Point from = stale_ ? at_step(0) : last_;
        from.step = 0;
        stale_ = false;
        last_ = last ? at(end) : at_step(STEPS);
        settle(from, last_, open);
      }
    }
  }
  progress_ = std::min(static_cast<double>(next_revolution_) * revolution_, window_);
  if (last) {
    for (Circle& c : circles_)
      if (c.visible && window_ > c.entry) c.found.push_back({c.entry, window_, c.entry_from_start, true});
    done_ = true;
    progress_ = window_;
  }
  return true;
}

bool PassGenerator::next(Pass& pass, std::size_t circle) {
  Circle& c = circles_[circle];
  while (c.taken == c.found.size()) {
    c.found.clear();
    c.taken = 0;
    if (!advance()) return false;
  }
  pass = c.found[c.taken++];
  return true;
}

void PassGenerator::take(std::size_t circle, std::vector<Pass>& into) {
  Circle& c = circles_[circle];
  into.insert(into.end(), c.found.begin() + static_cast<std::ptrdiff_t>(c.taken), c.found.end());
  c.found.clear();
  c.taken = 0;
}

double PassGenerator::settled_until(std::size_t circle) const {
  const Circle& c = circles_[circle];
  return c.visible && !done_ ? c.entry : progress_;
}

PassGenerator::Mask PassGenerator::from_table(Mask circles) {
  const RevolutionTable& table = *table_;
  // D0 = node j's + delta, |delta| <= pi / N, and u at the revolution's
  // start u0 + omega (mod 2 pi), formed with the roundings of the products
  // and the sum kept, since D0 and u' t reach thousands of radians.
  const double turned = d_rate_ * rev_start_, turned_error = std::fma(d_rate_, rev_start_, -turned);
  const double d = d0_ + turned, d_error = (d0_ - (d - (d - d0_))) + (turned - (d - d0_)) + turned_error;
  const double x = std::floor(d / table.node_step_ + 0.5);
  const double xs = x * table.node_step_;
  const double delta = (d - xs) + (d_error - std::fma(x, table.node_step_, -xs));
  const double whole = std::nearbyint(rev_start_ / revolution_);  // revolutions
  const double q = u_rate_ * rev_start_, turns = whole * TWO_PI_HIGH;
  const double omega =
      (q - turns) + (std::fma(u_rate_, rev_start_, -q) - std::fma(whole, TWO_PI_HIGH, -turns) - whole * TWO_PI_LOW);
  // The table's margin of 1e-9 in g covers a phase of at most 1e-10 rad (a
  // few 1e-11 after ten years of revolutions).
  if (!(std::fabs(omega) <= 1e-10)) return circles;
  const auto nodes = static_cast<std::int64_t>(table.nodes_);
  const std::int64_t j = ((static_cast<std::int64_t>(x) % nodes) + nodes) % nodes;
  const RevolutionTable::Entry* entries = &table.entries_[static_cast<std::size_t>(j) * table.circles_];
  Mask rest = 0;
  for (; circles != 0; circles &= circles - 1) {
    const int k = __builtin_ctzll(circles);
    const RevolutionTable::Entry& e = entries[k];
    Circle& c = circles_[static_cast<std::size_t>(k)];
    if (!e.trusted || e.visible != c.visible) {
      rest |= Mask{1} << k;
      continue;
    }
    for (std::uint32_t i = e.first; i < e.first + e.count; ++i) {
      const RevolutionTable::Crossing& x_ = table.crossings_[i];
      // g at dt from the node's crossing: its angles turned by u' dt and by
      // delta + D' dt.
      const auto eval = [&](double dt) {
        double su = x_.su, cu = x_.cu, sd = x_.sd, cd = x_.cd;
        turn(su, cu, u_rate_ * dt + omega);
        turn(sd, cd, delta + d_rate_ * dt);
        const Point p = from_angles(0.0, su, cu, sd, cd);
        return std::pair{p.g - c.cosb, p.d1};
      };
      const double lo = x_.lo - x_.tau, hi = x_.hi - x_.tau;  // f(lo) and f(hi) of the crossing's signs
      const double guess = delta * (x_.dtau1 + 0.5 * delta * x_.dtau2);
      const double origin = rev_start_ + x_.tau;
      const double dt = x_.entry ? newton(eval, lo, hi, guess, bound2_, origin, true)
                                 : newton(eval, hi, lo, guess, bound2_, origin, true);
      flip(c, rev_start_ + (x_.tau + dt), x_.entry);
    }
  }
  return rest;
}

RevolutionTable::RevolutionTable(const Motion& motion, double latitude_deg, const std::vector<double>& circles,
                                 int nodes)
    : motion_(motion),
      latitude_deg_(latitude_deg),
      circles_(circles.size()),
      nodes_(nodes),
      node_step_(2.0 * M_PI / nodes) {
  const double phi = latitude_deg * DEGREE;
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  const double ch = std::cos(0.5 * motion.incl), sh = std::sin(0.5 * motion.incl);
  const double amp[3] = {cphi * ch * ch, cphi * sh * sh, sphi * std::sin(motion.incl)};
  const double u_rate = motion.u_rate, d_rate = -motion.node_rate;
  const double rate[3] = {u_rate - d_rate, u_rate + d_rate, u_rate};
  double bound2 = 0.0;
  for (int k = 0; k < 3; ++k) bound2 += std::fabs(amp[k]) * rate[k] * rate[k];
  // How much g and its slope may differ from the node's within a cell (with
  // margins for the rounding of D0 and of u at a revolution's start).
  const double cell = 0.5 * node_step_ * 1.01;
  const double g_margin = std::fabs(cphi) * cell + 1e-9;
  const double slope_margin = (std::fabs(amp[0] * rate[0]) + std::fabs(amp[1] * rate[1])) * cell + 1e-9 * bound2;
  const double revolution = motion.revolution_s();
  const double fastest = std::fmax(std::fabs(u_rate), std::fabs(d_rate));
  // Each circle with the two about it: b, then the wider, then the narrower.
  std::vector<double> triples;
  for (const double b : circles) {
    const double cosb = std::cos(b);
    triples.insert(triples.end(),
                   {b, std::acos(std::fmax(cosb - g_margin, -1.0)), std::acos(std::fmin(cosb + g_margin, 1.0))});
  }
  constexpr std::size_t PER_GENERATOR = PassGenerator::MAX_CIRCLES / 3;
  entries_.resize(static_cast<std::size_t>(nodes) * circles_);
  std::vector<Pass> passes[3];
  std::vector<double> crossings[3];
  bool start[3], end[3];
  for (int j = 0; j < nodes; ++j) {
    Motion m = motion;
    m.node0 = -node_step_ * j;  // D0 = 2 pi j / N at the station's longitude 0
    for (std::size_t first = 0; first < circles_; first += PER_GENERATOR) {
      const std::size_t last = std::min(circles_, first + PER_GENERATOR);
      PassGenerator generator(m, {latitude_deg, 0.0},
                              std::vector<double>(triples.begin() + static_cast<std::ptrdiff_t>(3 * first),
                                                  triples.begin() + static_cast<std::ptrdiff_t>(3 * last)),
                              revolution);
      while (generator.advance()) {
      }
      for (std::size_t k = first; k < last; ++k) {
        for (int w = 0; w < 3; ++w) {
          passes[w].clear();
          generator.take(3 * (k - first) + static_cast<std::size_t>(w), passes[w]);
          crossings[w].clear();
          start[w] = !passes[w].empty() && passes[w].front().from_start;
          end[w] = !passes[w].empty() && passes[w].back().to_end;
          for (const Pass& p : passes[w]) {
            if (!p.from_start) crossings[w].push_back(p.start_s);
            if (!p.to_end) crossings[w].push_back(p.end_s);
          }
        }
        Entry& e = entries_[static_cast<std::size_t>(j) * circles_ + k];
        e.first = static_cast<std::uint32_t>(crossings_.size());
        e.visible = start[0];
        bool trusted = start[0] == start[1] && start[0] == start[2] && end[0] == end[1] && end[0] == end[2] &&
                       crossings[0].size() == crossings[1].size() && crossings[0].size() == crossings[2].size();
        double before = 0.0;  // where the last stretch ended
        for (std::size_t i = 0; trusted && i < crossings[0].size(); ++i) {
          Crossing x{};
          x.entry = (i % 2 == 0) != start[0];
          x.tau = crossings[0][i];
          // An entry rises through the wider circle's level first, an exit
          // through the narrower's.
          x.lo = x.entry ? crossings[1][i] : crossings[2][i];
          x.hi = x.entry ? crossings[2][i] : crossings[1][i];
          const double u = motion.u0 + u_rate * x.tau, d = -m.node0 + d_rate * x.tau;
          ::sincos(u, &x.su, &x.cu);
          ::sincos(d, &x.sd, &x.cd);
          const double c1 = x.cu * x.cd + x.su * x.sd, s1 = x.su * x.cd - x.cu * x.sd;  // of u - D
          const double c2 = x.cu * x.cd - x.su * x.sd, s2 = x.su * x.cd + x.cu * x.sd;  // of u + D
          // The partial derivatives of g in the time and in D0.
          const double gt = -amp[0] * rate[0] * s1 - amp[1] * rate[1] * s2 + amp[2] * rate[2] * x.cu;
          const double gd = amp[0] * s1 - amp[1] * s2;
          const double gtt =
              -amp[0] * rate[0] * rate[0] * c1 - amp[1] * rate[1] * rate[1] * c2 - amp[2] * rate[2] * rate[2] * x.su;
          const double gtd = amp[0] * rate[0] * c1 - amp[1] * rate[1] * c2;
          const double gdd = -amp[0] * c1 - amp[1] * c2;
          const double length = x.hi - x.lo;
          trusted = x.lo > before && x.lo < x.tau && x.tau < x.hi && x.hi < revolution && (gt > 0.0) == x.entry &&
                    std::fabs(gt) > bound2 * length + slope_margin && length * fastest + cell <= SMALL_TURN;
          x.dtau1 = -gd / gt;
          x.dtau2 = -(gdd + 2.0 * gtd * x.dtau1 + gtt * x.dtau1 * x.dtau1) / gt;
          before = x.hi;
          crossings_.push_back(x);
        }
        if (!trusted) crossings_.resize(e.first);
        e.trusted = trusted;
        e.count = static_cast<std::uint32_t>(crossings_.size()) - e.first;
      }
    }
  }
}

bool RevolutionTable::serves(const Motion& motion, double latitude_deg) const {
  return latitude_deg == latitude_deg_ && motion.incl == motion_.incl && motion.u_rate == motion_.u_rate &&
         motion.node_rate == motion_.node_rate &&
         std::remainder(motion.u0, 2.0 * M_PI) == std::remainder(motion_.u0, 2.0 * M_PI);
}

double RevolutionTable::trusted_share() const {
  std::size_t trusted = 0;
  for (const Entry& e : entries_) trusted += e.trusted ? 1 : 0;
  return entries_.empty() ? 0.0 : static_cast<double>(trusted) / static_cast<double>(entries_.size());
}

}  // namespace timeline
