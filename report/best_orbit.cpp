#include "report/best_orbit.hpp"

#include <algorithm>
#include <cmath>

#include "console/numio.hpp"

namespace report {

namespace {

constexpr double PROGRADE_LIMIT = 90.0;

// Whether b is the mirror inclination of a: 180 - a but for the rounding of
// the decimals that give them.
bool mirrors(double a, double b) { return a != b && std::fabs(a + b - 180.0) <= 1e-9 * 180.0; }

}  // namespace

bool ties(double a, double b) { return std::fabs(a - b) <= tie_tolerance * std::max(std::fabs(a), std::fabs(b)); }

BestOrbit best_orbit(const std::vector<OrbitFigure>& orbits) {
  BestOrbit best;
  double largest = 0.0;
  bool any = false;
  for (const OrbitFigure& o : orbits) {
    if (!std::isfinite(o.figure) || (any && o.figure <= largest)) continue;
    largest = o.figure;
    any = true;
  }
  if (!any) return best;
  for (std::size_t k = 0; k < orbits.size(); ++k) {
    const OrbitFigure& o = orbits[k];
    if (!std::isfinite(o.figure) || !ties(o.figure, largest)) continue;
    const bool prograde = o.inclination_deg <= PROGRADE_LIMIT;
    if (!best.found() || (prograde && orbits[best.index].inclination_deg > PROGRADE_LIMIT)) best.index = k;
    if (prograde) break;
  }
  const OrbitFigure& chosen = orbits[best.index];
  for (std::size_t k = 0; k < orbits.size(); ++k) {
    const OrbitFigure& o = orbits[k];
    if (o.height_km == chosen.height_km && mirrors(chosen.inclination_deg, o.inclination_deg) &&
        std::isfinite(o.figure) && ties(o.figure, chosen.figure)) {
      best.mirror = k;
      break;
    }
  }
  return best;
}

std::string best_inclination(const std::vector<OrbitFigure>& orbits, const BestOrbit& best) {
  if (!best.found()) return "";
  std::string named = console::format_shortest(orbits[best.index].inclination_deg) + "\u00b0";
  if (best.mirror != BestOrbit::none)
    named += " (" + console::format_shortest(orbits[best.mirror].inclination_deg) + "\u00b0 ties)";
  return named;
}

}  // namespace report
