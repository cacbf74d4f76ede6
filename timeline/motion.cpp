/*
 * Reduces a circular orbit to start angles and constant rates, and builds a Walker pattern by
 * calling motion() once per satellite with its own offsets. walker_motions() divides by the
 * pattern's counts, so a pattern must first pass walker_refusal().
 */
#include "timeline/motion.hpp"

#include <cmath>

#include "geometry/constants.hpp"

namespace timeline {

namespace {

constexpr double DEGREE = M_PI / 180.0;  // the full-precision degree of the time domain

}  // namespace

double Motion::revolution_s() const { return 2.0 * M_PI / u_rate; }

Motion motion(const Orbit& orbit, double u0_deg, double node_offset_deg) {
  Motion m{};
  const double earth = geometry::REARTH.value();
  m.radius_km = earth + orbit.height_km;
  m.incl = orbit.inclination_deg * DEGREE;
  const double n = std::sqrt(geometry::MU.value() / (m.radius_km * m.radius_km * m.radius_km));
  double node_inertial = 0.0;
  m.u_rate = n;
  if (orbit.j2) {
    const double ratio = earth / m.radius_km;
    const double k = 1.5 * J2 * ratio * ratio;
    const double c = std::cos(m.incl);
    node_inertial = -k * n * c;
    // At an inclination of 60 degrees 4 c^2 is 1, so the correction vanishes and the rate stays n.
    m.u_rate = n * (1.0 + k * (4.0 * c * c - 1.0));
  }
  m.node_rate = node_inertial - geometry::OMEGA.value();
  m.u0 = u0_deg * DEGREE;
  m.node0 = (orbit.node_longitude_deg + node_offset_deg) * DEGREE;
  return m;
}

std::optional<std::string> walker_refusal(const Walker& w) {
  // P is tested first because the remainder below divides by it.
  if (w.planes < 1) return "P must be at least 1";
  if (w.total < w.planes) return "T must be at least P";
  if (w.total % w.planes != 0) return "T must be divisible by P";
  if (w.phasing < 0 || w.phasing >= w.planes) return "F must be at least 0 and below P";
  return std::nullopt;
}

std::vector<Motion> walker_motions(const Orbit& orbit, const Walker& w) {
  std::vector<Motion> motions;
  const int per_plane = w.total / w.planes;
  motions.reserve(static_cast<std::size_t>(w.total));
  for (int p = 0; p < w.planes; ++p)
    for (int s = 0; s < per_plane; ++s) {
      // With T = 6, P = 3 and F = 1, satellite 1 of plane 2 starts at 180 + 120 = 300 degrees.
      const double u0 = 360.0 * s / per_plane + 360.0 * w.phasing * p / w.total;
      motions.push_back(motion(orbit, u0, 360.0 * p / w.planes));
    }
  return motions;
}

}  // namespace timeline
