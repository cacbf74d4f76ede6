// What the batches of scan_nodes (geometry/batch.cpp) share with the vector
// evaluation's batches (geometry/vector_batch.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/band.hpp"
#include "geometry/literal.hpp"
#include "geometry/scan.hpp"

namespace geometry {

// One node position solved on its own by node_passes: for the node positions
// that a batch cannot take. Writes arcs[l * stride] (and crossed[l * stride],
// when asked for) for each circle; passes holds one pass per circle.
void solve_node(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, real* arcs, std::uint8_t* crossed,
                std::int32_t stride, PassArc* passes);

// A sound run's pass through circle l in the band, of the node position at
// dlon: the sound form, written to arc (and crossed, when asked for). sind is
// the node position's cross-track sine, formed here when it is below 0.
void take_sound_form(const LatitudeTerms& row, const ScanTerms& run, int l, double dlon, double& sind, real& arc,
                     std::uint8_t* crossed);

// The vector evaluation's batches of node positions k0 .. k1-1 of a steady
// row in a steady sound run (see scan_nodes); the node positions they cannot
// take are solved on their own by solve_node. Their crossings are kept in
// the scratch's crossings().
void scan_vector_batches(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1,
                         const ScanScratch& scratch, real* artest, std::uint8_t* crossed);

// The bytes that the vector batches' crossings of runs of up to `circles`
// circles take, whole cache lines.
std::size_t vector_batch_bytes(int circles);

}  // namespace geometry
