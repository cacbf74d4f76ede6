// The quantities of one run, formed once from the answers and shared by
// every latitude row.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/kept.hpp"
#include "numeric/real.hpp"

namespace geometry {

using num::real;

struct RunQuantities {
  real incl;                  // orbit inclination, rad
  real scanstep;              // step of the node longitude, rad
  real nrsteps;               // TWOPI / scanstep, the real number of steps
  std::vector<real> mindist;  // visibility circle radii, rad, in the order of the elevations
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

// The same quantities with every report and a fault handed on at once, for
// a caller that writes nothing in between.
RunQuantities run_quantities(real height, real inclination, real step, const std::vector<real>& elevations);

// The count n of node positions: the integer part of nrsteps. The callers
// refuse steps for which nrsteps reaches 2^31.
std::int32_t node_positions(real nrsteps);

}  // namespace geometry
