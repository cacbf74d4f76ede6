/*
 * Forms the trigonometric terms that stay fixed over a run or a latitude row, each only after its
 * argument has passed a range test, and records the outcome in flags.
 */
#include "geometry/scan.hpp"

#include "geometry/band.hpp"
#include "geometry/node_passes.hpp"
#include "geometry/sound.hpp"

namespace geometry {

ScanTerms scan_terms(const RunQuantities& q) {
  ScanTerms run{};
  run.q = q;
  run.steady = true;
  for (real b : q.mindist) {
    if (!(b <= steady_mindist && b >= -steady_mindist)) run.steady = false;
  }
  // Leaves sound and vector false from the zero initialisation, whatever evaluation was asked for.
  if (!run.steady) return run;
  for (real b : q.mindist) {
    run.sinb.push_back(sin(b));
    // A tiny sine clears steady without ending the work, so a run can be sound but not steady.
    if (!(num::bare::fabs(run.sinb.back().value()) >= steady_sinb)) run.steady = false;
  }
  run.sound = (q.evaluation == Evaluation::sound || q.evaluation == Evaluation::vector) &&
              num::within_trig_domain(q.incl.value());
  run.vector = run.sound && q.evaluation == Evaluation::vector;
  if (run.sound) {
    run.sinincl = sin(q.incl);
    run.cosincl = cos(q.incl);
    // Any negative dlon selects the western inclination.
    const real west = node_inclination(q.incl, -1.0);
    run.sinincl_west = sin(west);
    run.cosincl_west = cos(west);
    run.band_limit = num::store_unchecked(num::extended(band_sensitivity) * q.nrsteps.value());
  }
  return run;
}

LatitudeTerms latitude_terms(real lat) {
  LatitudeTerms row{};
  row.lat = lat;
  row.steady = num::within_trig_domain(lat.value());
  if (row.steady) {
    row.coslat = cos(lat);
    row.sinlat = sin(lat);
  }
  return row;
}

}  // namespace geometry
