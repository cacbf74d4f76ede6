// What the batches of scan_nodes (geometry/batch.cpp) share with the vector
// evaluation's batches (geometry/vector_batch.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/band.hpp"
#include "geometry/literal.hpp"
#include "geometry/scan.hpp"

namespace geometry {

// One node position solved on its own by node_passes: for the node positions
// that a batch cannot take. Writes arcs[l * stride] (and crossed[l * stride],
// when asked for) for each circle; passes holds one pass per circle.
void solve_node(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, real* arcs, std::uint8_t* crossed,
                std::int32_t stride, std::vector<PassArc>& passes);

// A sound run's pass through circle l in the band, of the node position at
// dlon: the sound form, written to arc (and crossed, when asked for). sind is
// the node position's cross-track sine, formed here when it is below 0.
void take_sound_form(const LatitudeTerms& row, const ScanTerms& run, int l, double dlon, double& sind, real& arc,
                     std::uint8_t* crossed);

// The band's sensitivity S of a pass (in_band) in double: how far the pass's
// arc moves with the half-turn's error, and with any error of the literal
// form's angles near a quarter-turn, per unit of that error.
inline double sensitivity_in_double(const NapierSide& los, const NapierSide& aos, double tanhalf, double test,
                                    double sinB) {
  const double r2los = los.cosdiff * los.cosdiff + los.y * los.y;
  const double r2aos = aos.cosdiff * aos.cosdiff + aos.y * aos.y;
  const double p = num::bare::fabs(tanhalf) * (num::bare::fabs(test) + num::bare::fabs(sinB));
  return p * (1.0 / r2los + 1.0 / r2aos);
}

// Whether the band's test (in_band) might take a pass: a superset of the
// passes it takes, in double, so that in_band in the extended format runs
// only on the few passes near or in the band.
// Notes:
//  1. The Napier sides' test c is in_band's own (comparisons are exact).
//  2. Where every intermediate value is a normal double (r2 of each side,
//     the product p and the sensitivity s at least 2^-1000: a square below
//     that adds under 2^-75 of the side's r2 as a subnormal) and finite,
//     each of the at most 8 roundings on the path to s W errs by at most
//     u = 2^-53, so s W here is within (1 + u)^8 - 1 < 2^-49.9 of the exact
//     value, and in_band's own (64-bit significand) within 2^-60.9 of it:
//     the two differ by under 2^-49 of the exact value. s W <= limit (1 -
//     2^-40) here then means in_band's is below limit: the pass is not in
//     the band. Anything else (an infinite weight, an overflow, a NaN, a
//     small intermediate) is left to in_band.
inline bool may_be_in_band(const NapierSide& los, const NapierSide& aos, double tanhalf, double test, double sinB,
                           double weight, double limit) {
  const auto zero = [](const NapierSide& side) {
    return (num::bare::fabs(side.cosdiff) < napier_zero) & (num::bare::fabs(side.cossum) < napier_zero);
  };
  constexpr double smallest = 0x1p-1000;
  const double r2los = los.cosdiff * los.cosdiff + los.y * los.y;
  const double r2aos = aos.cosdiff * aos.cosdiff + aos.y * aos.y;
  const double p = num::bare::fabs(tanhalf) * (num::bare::fabs(test) + num::bare::fabs(sinB));
  const double s = sensitivity_in_double(los, aos, tanhalf, test, sinB);
  const bool normal = (r2los >= smallest) & (r2aos >= smallest) & (p >= smallest) & (s >= smallest);
  // An infinite weight makes s W infinite, never below the limit.
  return zero(los) | zero(aos) | !normal | !(s * weight <= limit * (1.0 - 0x1p-40));
}

// The vector evaluation's batches of node positions k0 .. k1-1 of a steady
// row in a steady sound run (see scan_nodes); the node positions they cannot
// take are solved on their own by solve_node.
void scan_vector_batches(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1, real* artest,
                         std::uint8_t* crossed, std::vector<PassArc>& passes);

}  // namespace geometry
