/*
 * Forms a run's quantities in stages, each inside its own PendingReports, which holds that stage's
 * reports and fault until deliver releases them in the order of forming.
 */
#include "geometry/run.hpp"

#include <cstdint>

#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/literal.hpp"

namespace geometry {

FormedRun form_run(real height, real inclination, real step, const std::vector<real>& elevations,
                   Evaluation evaluation) {
  FormedRun run;
  RunQuantities& q = run.q;
  q.evaluation = evaluation;
  run.steps.run([&] {
    q.scanstep = RAD * step;
    q.incl = RAD * inclination;
    q.nrsteps = TWOPI / q.scanstep;
  });
  if (run.steps.faulted()) return run;
  run.slant_range.run([&] { run.mslr = max_slant_range(height); });
  if (run.slant_range.faulted()) return run;
  q.mindist.reserve(elevations.size());
  run.circles.reserve(elevations.size());
  for (real e : elevations) {
    // The entry is added before its radius is formed, so a fault at elevation i leaves i + 1
    // entries in circles but only i radii in mindist.
    num::PendingReports& circle = run.circles.emplace_back();
    circle.run([&] { q.mindist.push_back(elevation_circle(height, RAD * e)); });
    if (circle.faulted()) return run;
  }
  return run;
}

void FormedRun::deliver() {
  steps.deliver();
  slant_range.deliver();
  for (num::PendingReports& circle : circles) circle.deliver();
}

bool FormedRun::faulted() const {
  if (steps.faulted() || slant_range.faulted()) return true;
  for (const num::PendingReports& circle : circles)
    if (circle.faulted()) return true;
  return false;
}

// The cast drops the fraction, 2879.9 giving 2879; beyond the 32-bit range it is undefined, so
// node_positions_fit must hold first.
std::int32_t node_positions(real nrsteps) { return static_cast<std::int32_t>(nrsteps.value()); }

// Anything from 0 up to but not including 2^31 truncates to at most 2^31 - 1.
bool node_positions_fit(real nrsteps) { return nrsteps < max_node_positions + 1.0; }

real node_longitude(std::int32_t k, const RunQuantities& q) { return node_offset<Checked>(k, q.scanstep); }

}  // namespace geometry
