/*
 * Picks the best orbit in successive passes over the list: the extreme finite figure, then the
 * preferred orbit among its ties, then that orbit's mirror. The result holds indices into the
 * list, so stands_out and best_inclination need the same list in the same order.
 */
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

// The allowance is relative: 1000 and 1000.0000005 tie, 5e-7 apart with about 1e-6 allowed, while
// 0 ties only with 0.
bool ties(double a, double b) { return std::fabs(a - b) <= tie_tolerance * std::max(std::fabs(a), std::fabs(b)); }

BestOrbit best_orbit(const std::vector<OrbitFigure>& orbits, Best end) {
  BestOrbit best;
  double top = 0.0;  // the best figure: the largest, or the least
  bool any = false;
  for (const OrbitFigure& o : orbits) {
    if (!std::isfinite(o.figure)) continue;
    // Without `any`, the starting 0 of top would beat every positive figure when the least is
    // sought.
    if (any && (end == Best::least ? o.figure >= top : o.figure <= top)) continue;
    top = o.figure;
    any = true;
  }
  if (!any) return best;
  for (std::size_t k = 0; k < orbits.size(); ++k) {
    const OrbitFigure& o = orbits[k];
    if (!std::isfinite(o.figure) || !ties(o.figure, top)) continue;
    const bool prograde = o.inclination_deg <= PROGRADE_LIMIT;
    // A retrograde orbit met first gives way to a later prograde tie: 117 then 63 with equal
    // figures gives 63.
    if (!best.found() || (prograde && orbits[best.index].inclination_deg > PROGRADE_LIMIT)) best.index = k;
    if (prograde) break;
  }
  // The figure that set top ties itself, so best.index is set by now.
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

bool stands_out(const std::vector<OrbitFigure>& orbits, const BestOrbit& best, Best end) {
  if (!best.found()) return false;
  const double top = orbits[best.index].figure;
  // Figures that are all 0 still give a best orbit, but not one that stands out.
  if (end == Best::largest) return top > 0.0;
  return std::any_of(orbits.begin(), orbits.end(),
                     [top](const OrbitFigure& o) { return std::isfinite(o.figure) && !ties(o.figure, top); });
}

std::string best_inclination(const std::vector<OrbitFigure>& orbits, const BestOrbit& best) {
  if (!best.found()) return "";
  std::string named = console::format_shortest(orbits[best.index].inclination_deg) + "\u00b0";
  if (best.mirror != BestOrbit::none)
    named += " (" + console::format_shortest(orbits[best.mirror].inclination_deg) + "\u00b0 ties)";
  return named;
}

}  // namespace report
