#include "timeline_reference.hpp"

#include <cmath>
#include <cstddef>

namespace timeline_reference {

namespace {

constexpr double GM = 398600.4418;       // km^3/s^2
constexpr double RADIUS = 6378.145;      // km
constexpr double SPIN = 7.2921159e-5;    // rad/s
constexpr double ZONAL = 1.08262668e-3;  // J2
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double BISECT_S = 1e-7;  // bisection down to this bracket

struct Vec {
  double x, y, z;
};

Vec minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The satellite and the observer, in the inertial frame whose x axis is the
// Earth's prime meridian at time 0.
struct Scene {
  double a, incl, node0, node_rate, u0, u_rate;
  Vec observer0;  // Earth-fixed observer, km
  Scene(const Satellite& s, double lat, double lon) {
    a = RADIUS + s.height_km;
    incl = s.inclination_deg * DEG;
    const double n = std::sqrt(GM / (a * a * a));
    const double j = s.j2 ? 1.5 * ZONAL * (RADIUS / a) * (RADIUS / a) : 0.0;
    node_rate = -j * n * std::cos(incl);
    u_rate = n * (1.0 + j * (4.0 * std::cos(incl) * std::cos(incl) - 1.0));
    node0 = s.node_longitude_deg * DEG;
    u0 = s.start_deg * DEG;
    observer0 = {RADIUS * std::cos(lat * DEG) * std::cos(lon * DEG), RADIUS * std::cos(lat * DEG) * std::sin(lon * DEG),
                 RADIUS * std::sin(lat * DEG)};
  }
  // sin of the elevation at t.
  double sine(double t) const {
    const double node = node0 + node_rate * t, u = u0 + u_rate * t;
    // In-plane: r = a (cos u P + sin u Q), P towards the node, Q 90 degrees ahead.
    const Vec p{std::cos(node), std::sin(node), 0.0};
    const Vec q{-std::sin(node) * std::cos(incl), std::cos(node) * std::cos(incl), std::sin(incl)};
    const Vec sat{a * (std::cos(u) * p.x + std::sin(u) * q.x), a * (std::cos(u) * p.y + std::sin(u) * q.y),
                  a * (std::cos(u) * p.z + std::sin(u) * q.z)};
    const double turn = SPIN * t;
    const Vec obs{observer0.x * std::cos(turn) - observer0.y * std::sin(turn),
                  observer0.x * std::sin(turn) + observer0.y * std::cos(turn), observer0.z};
    const Vec line = minus(sat, obs);
    return dot(line, obs) / (std::sqrt(dot(line, line)) * RADIUS);
  }
};

template <class F>
double bisect(const F& above, double lo, double hi) {  // above(lo) != above(hi)
  const bool at_lo = above(lo);
  while (hi - lo > BISECT_S) {
    const double mid = 0.5 * (lo + hi);
    (above(mid) == at_lo ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// The extreme of f on [lo, hi] by golden-section search (largest when sign
// is 1, smallest when -1): its place.
template <class F>
double extreme(const F& f, double lo, double hi, double sign) {
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  double f1 = sign * f(x1), f2 = sign * f(x2);
  while (hi - lo > BISECT_S) {
    if (f1 > f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = sign * f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = sign * f(x2);
    }
  }
  return 0.5 * (lo + hi);
}

}  // namespace

double elevation(const Satellite& satellite, double latitude_deg, double longitude_deg, double t) {
  return std::asin(Scene(satellite, latitude_deg, longitude_deg).sine(t));
}

std::vector<std::vector<Interval>> passes(const Satellite& satellite, double latitude_deg, double longitude_deg,
                                          const std::vector<double>& elevations_deg, double window_s, double step_s) {
  const Scene scene(satellite, latitude_deg, longitude_deg);
  std::vector<std::vector<Interval>> result(elevations_deg.size());
  std::vector<double> level;
  for (double e : elevations_deg) level.push_back(std::sin(e * DEG));
  const auto count = static_cast<long long>(std::ceil(window_s / step_s));
  const auto time = [&](long long k) { return k >= count ? window_s : static_cast<double>(k) * step_s; };
  const auto margin = [&](double t) { return scene.sine(t); };
  // The last two samples and, per elevation, the pass under way.
  std::vector<double> entry(level.size(), 0.0);
  std::vector<bool> in(level.size());
  double t_prev = 0.0, s_prev = margin(0.0), t_prev2 = 0.0, s_prev2 = s_prev;
  for (std::size_t l = 0; l < level.size(); ++l) in[l] = s_prev >= level[l];
  const auto enter = [&](std::size_t l, double t) {
    entry[l] = t;
    in[l] = true;
  };
  const auto leave = [&](std::size_t l, double t) {
    if (t > entry[l]) result[l].push_back({entry[l], t});
    in[l] = false;
  };
  for (long long k = 1; k <= count; ++k) {
    const double t = time(k), s = margin(t);
    for (std::size_t l = 0; l < level.size(); ++l) {
      const auto above = [&](double x) { return margin(x) >= level[l]; };
      const bool now = s >= level[l];
      if (now != in[l]) {
        const double cross = bisect(above, t_prev, t);
        now ? enter(l, cross) : leave(l, cross);
      } else if (k >= 2) {
        // A peak or dip of the margin at the middle sample: search the two
        // steps around it for a pass (or a break of one) between samples.
        const bool peak = s_prev > s_prev2 && s_prev > s && !in[l];
        const bool dip = s_prev < s_prev2 && s_prev < s && in[l];
        if (peak || dip) {
          const double x = extreme(margin, t_prev2, t, peak ? 1.0 : -1.0);
          if (above(x) == peak) {
            // The three samples lie on the other side: one crossing on
            // either side of x within the two steps.
            const double first = bisect(above, t_prev2, x);
            const double second = bisect(above, x, t);
            if (peak) {
              result[l].push_back({first, second});
            } else {
              leave(l, first);
              enter(l, second);
            }
          }
        }
      }
    }
    t_prev2 = t_prev;
    s_prev2 = s_prev;
    t_prev = t;
    s_prev = s;
  }
  for (std::size_t l = 0; l < level.size(); ++l)
    if (in[l]) leave(l, window_s);
  return result;
}

}  // namespace timeline_reference
