// One node position's passes as the scan takes them, solved on its own: the
// straightforward scan's step (tests/reference_scan) and the batches' for the
// node positions they cannot take (scan_nodes in geometry/scan.hpp).
#pragma once

#include <cstdint>

#include "geometry/literal.hpp"
#include "geometry/scan.hpp"

namespace geometry {

// The bounds of steady terms (ScanTerms::steady): the largest visibility
// circle radius for which neither sin(b) nor tan((a+b)/2), with a = tonode in
// [0, PI], can leave the trigonometric domain, and the smallest sin(mindist)
// that keeps test = sin(a) sin(B) / sin(b) far from overflowing. A sound
// run's circle whose sine is below steady_sinb is a point, which no track
// crosses.
inline constexpr double steady_mindist = 1073741824.0;  // 2^30
inline constexpr double steady_sinb = 0x1p-1000;

// Node passes: the passes of node position k through every circle of the
// run, as the scan takes them, one node position on its own.
// Given:    k  node position;  row, run  the terms
// Returned: passes[l] for each circle l
// Notes:
//  1. A literal run, or a row or run that a sound run cannot take (not
//     steady): node_triangle, then pass_arc for each circle, every math
//     function called anew in the model's order, with its reports and
//     faults.
//  2. A sound run: the same values, bit for bit, for every pass outside the
//     band; the band's passes take sound_pass_arc with cross_track_sine.
//     The band is where the literal form loses its digits (docs/design.md
//     has how it was measured against the model in high precision):
//       a. the node triangle has no solution as it stands: sin(tonode) = 0
//          (the node on the observer), sin(lat) / sin(tonode) outside
//          [-1, 1] (rounding on the observer's meridian), or an ATNODE
//          beyond a half-turn (the model's 180 degrees is RAD 180 = PI,
//          4.1e-10 beyond pi, and so is PI - (A + incl) west of an observer
//          on the equator at an inclination below 4.1e-10 rad), where the
//          crossings change sides and the folded arc turns negative; all
//          passes of the node;
//       b. a pass whose test is below -1 or whose Napier side meets
//          atan2(0, 0);
//       c. a pass whose Napier side divides two cosines both below 2^-26:
//          the track runs through the observer, where the ten-digit PI of
//          the supplementary angle PI - A decides the arc;
//       d. a pass whose sensitivity to that half-turn, weighted by the node
//          positions around it that share it, could move its cell by more
//          than 3e-6 minutes per day (geometry/band.hpp).
//     No math function reports and no arithmetic faults in a sound run.
void node_passes(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, PassArc* passes);

}  // namespace geometry
