#include "timeline/culmination.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/constants.hpp"

namespace timeline {

namespace {

constexpr double DEGREE = M_PI / 180.0;

// The cosine of the angle at the Earth's centre between the observer and
// the satellite at time t, with the sines and cosines of the observer's
// latitude and the inclination, which do not change along a pass, taken
// once.
class CentralCosine {
 public:
  CentralCosine(const Motion& m, const Observer& o)
      : m_(m),
        longitude_(o.longitude_deg * DEGREE),
        cosphi_(std::cos(o.latitude_deg * DEGREE)),
        sinphi_(std::sin(o.latitude_deg * DEGREE)),
        cosincl_(std::cos(m.incl)),
        sinincl_(std::sin(m.incl)) {}
  double operator()(double t) const {
    const double d = longitude_ - (m_.node0 + m_.node_rate * t);
    const double u = m_.u0 + m_.u_rate * t;
    return cosphi_ * std::cos(d) * std::cos(u) + (cosphi_ * std::sin(d) * cosincl_ + sinphi_ * sinincl_) * std::sin(u);
  }

 private:
  const Motion& m_;
  double longitude_, cosphi_, sinphi_, cosincl_, sinincl_;
};

}  // namespace

double highest_elevation_deg(const Motion& motion, const Observer& observer, const Pass& pass) {
  const double length = pass.end_s - pass.start_s;
  const double most_step = motion.revolution_s() / 256.0;
  const int steps = std::max(8, static_cast<int>(std::ceil(length / most_step)));
  const double step = length / steps;
  const CentralCosine g(motion, observer);
  int best = 0;
  double best_g = g(pass.start_s);
  for (int k = 1; k <= steps; ++k) {
    const double v = g(k == steps ? pass.end_s : pass.start_s + step * k);
    if (v > best_g) best = k, best_g = v;
  }
  // Golden section between the best sample's neighbours.
  double lo = pass.start_s + step * std::max(best - 1, 0), hi = pass.start_s + step * std::min(best + 1, steps);
  hi = std::min(hi, pass.end_s);
  constexpr double ratio = 0.6180339887498949;
  double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
  double g1 = g(x1), g2 = g(x2);
  for (int k = 0; k < 80 && hi - lo > 1e-9; ++k) {
    if (g1 < g2) {
      lo = x1, x1 = x2, g1 = g2, x2 = lo + ratio * (hi - lo), g2 = g(x2);
    } else {
      hi = x2, x2 = x1, g2 = g1, x1 = hi - ratio * (hi - lo), g1 = g(x1);
    }
  }
  const double cosc = std::clamp(std::max({best_g, g1, g2}), -1.0, 1.0);
  const double sinc = std::sqrt(std::max(0.0, 1.0 - cosc * cosc));
  return std::atan2(cosc - geometry::REARTH.value() / motion.radius_km, sinc) / DEGREE;
}

}  // namespace timeline
