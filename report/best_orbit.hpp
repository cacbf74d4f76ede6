// The best orbit of a set of orbits: the largest figure (or the least, for
// a wait), where figures that differ by no more than rounding are ties and a
// tie goes to the prograde orbit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace report {

// Figures whose difference is at most this share of the larger are ties.
// The figures of an orbit at i and at 180 - i are the same but for the
// rounding of the scan, some 1e-12 of the figure; a real difference between
// two orbits of a sweep is many orders larger. A best orbit picked without
// this allowance flips between mirror orbits by rounding noise alone.
inline constexpr double tie_tolerance = 1e-9;

// Whether two finite figures are ties.
bool ties(double a, double b);

// One orbit and its figure (not a number when it has none).
struct OrbitFigure {
  double height_km, inclination_deg, figure;
};

// The best of a set of orbits.
struct BestOrbit {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t index = none;   // the best, none when no figure is finite
  std::size_t mirror = none;  // the orbit at the same height and 180 - i, when it ties the best
  bool found() const { return index != none; }
};

// Which end of the figures is best: the largest (more minutes, passes,
// coverage) or the least (a shorter wait).
enum class Best { largest, least };

// The best orbit: of those whose figure ties the largest (or the least)
// finite figure, the first prograde one (inclination at most 90: the cheaper
// launch), else the first; and its mirror when that is among the orbits and
// ties it.
BestOrbit best_orbit(const std::vector<OrbitFigure>& orbits, Best end = Best::largest);

// Whether the best orbit stands out from the others: for the largest, its
// figure is above 0 (some orbit sees the station at all); for the least,
// some finite figure does not tie it (not every orbit waits alike).
bool stands_out(const std::vector<OrbitFigure>& orbits, const BestOrbit& best, Best end = Best::largest);

// The best orbit's inclination as a label names it: "63°", or "63° (117°
// ties)" when its mirror ties it.
std::string best_inclination(const std::vector<OrbitFigure>& orbits, const BestOrbit& best);

}  // namespace report
