// The highest elevation of a pass: where the angle at the Earth's centre
// between the observer and the sub-satellite point is least.
//
// At the least central angle c the satellite, at radius a, stands above the
// observer's horizon at
//     elevation = atan2(cos c - R / a, sin c),   R = REARTH,
// the elevation of a point at angle c on the sphere of radius a seen from
// the sphere of radius R.
#pragma once

#include "timeline/motion.hpp"
#include "timeline/passes.hpp"

namespace timeline {

// The highest elevation during the pass, degrees: the greatest cosine of
// the central angle over [start_s, end_s], sampled at least every
// 1/256 revolution, then found by golden-section search in the bracket of
// the best sample.
double highest_elevation_deg(const Motion& motion, const Observer& observer, const Pass& pass);

}  // namespace timeline
