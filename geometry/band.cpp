/*
 * Decides which passes leave the literal arc for the sound form. A weight is formed once per node
 * position, then scales the sensitivity of each of its passes against the limit. Neither step
 * keeps state.
 */
#include "geometry/band.hpp"

#include <limits>

namespace geometry {

using num::extended;
using num::store_unchecked;
namespace bare = num::bare;

double band_weight(double ATNODE, double sinlat, double coslat, double cosdlon, double sinc, double scanstep) {
  const double other = bare::fabs(store_unchecked(extended(PI.value()) - ATNODE));
  // Distance to the nearer of 0 and the half-turn: an ATNODE of 3.14 gives about 0.0016, inside
  // band_heading.
  const double heading = other < ATNODE ? other : ATNODE;
  if (!(heading < band_heading)) return 1.0;
  const double rate =
      store_unchecked(extended(bare::fabs(store_unchecked(extended(sinlat) * coslat * cosdlon))) * scanstep);
  // On the equator sinlat is 0, so this return keeps the division below from a zero divisor.
  if (rate == 0.0) return std::numeric_limits<double>::infinity();
  return store_unchecked(1.0 + extended(heading) * sinc * sinc / rate);
}

bool in_band(const NapierSide& los, const NapierSide& aos, double tanhalf, double test, double sinB, double weight,
             double limit) {
  // Must precede the reciprocals below, since such a side can have an r2 of zero.
  for (const NapierSide* side : {&los, &aos}) {
    if (bare::fabs(side->cosdiff) < napier_zero && bare::fabs(side->cossum) < napier_zero) return true;
  }
  const extended r2los = extended(los.cosdiff) * los.cosdiff + extended(los.y) * los.y;
  const extended r2aos = extended(aos.cosdiff) * aos.cosdiff + extended(aos.y) * aos.y;
  const extended sensitivity =
      extended(bare::fabs(tanhalf)) * (extended(bare::fabs(test)) + bare::fabs(sinB)) * (1.0 / r2los + 1.0 / r2aos);
  // Decided without the product, because zero times infinity is NaN.
  if (weight == std::numeric_limits<double>::infinity()) return sensitivity > 0.0;
  return sensitivity * weight > limit;
}

}  // namespace geometry
