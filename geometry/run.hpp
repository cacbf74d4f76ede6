// The quantities of one run, formed once from the answers and shared by
// every latitude row.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/kept.hpp"
#include "numeric/real.hpp"

namespace geometry {

using num::real;

// How the scan evaluates the node triangle and the pass arc.
enum class Evaluation {
  // The model's formulas as they stand, every math function called in the
  // literal order, with its reports and faults: the dialogue's figures.
  literal,
  // The same bits wherever the literal formulas keep their digits; in the
  // band where they do not, the sound form of the same arc (scan.hpp), and
  // no math-function report or fault from the scan: the command line's.
  sound,
};

struct RunQuantities {
  real incl;                                    // orbit inclination, rad
  real scanstep;                                // step of the node longitude, rad
  real nrsteps;                                 // TWOPI / scanstep, the real number of steps
  std::vector<real> mindist;                    // visibility circle radii, rad, in the order of the elevations
  Evaluation evaluation = Evaluation::literal;  // set by form_run's caller
};

// A run's quantities with what forming each of them left: the math
// functions' reports and a fault, kept so that the report can hand them on
// where the straightforward program meets them, between its lines.
struct FormedRun {
  RunQuantities q;
  real mslr;                       // maximum slant range, km
  num::Kept steps;                 // forming scanstep, incl and nrsteps
  num::Kept slant_range;           // forming mslr
  std::vector<num::Kept> circles;  // forming mindist[i], one per elevation
  // Hands on what every stage left, in order, for a caller that writes
  // nothing in between: each stage's reports, and the fault that ended the
  // forming, if one did.
  void hand_on() const;
};

// Form run: all the quantities of a run, in the model's order.
// Given:    height  km;  inclination, step  degrees;  elevations  degrees
// Returned: the formed run
// Notes:
//  1. scanstep = RAD step, incl = RAD inclination, nrsteps = TWOPI / scanstep
//     (a real quotient, not rounded); then mslr; then mindist[i], the
//     elevation circle of RAD elevations[i], for i in order.
//  2. A fault ends the forming: the later quantities are not formed and
//     their Kept stay empty. Nothing is handed on here.
FormedRun form_run(real height, real inclination, real step, const std::vector<real>& elevations);

// The count n of node positions: the integer part of nrsteps, a 32-bit
// signed integer. The callers refuse steps for which nrsteps reaches
// nrsteps_limit.
std::int32_t node_positions(real nrsteps);
inline constexpr double nrsteps_limit = 2147483648.0;  // 2^31

// Node longitude: dlon of node position k, the offset of the node from the
// observer's meridian, (k scanstep) + (scanstep / 2) - PI, rad.
real node_longitude(std::int32_t k, const RunQuantities& q);

}  // namespace geometry
