// The quantities of one run, formed once from the answers and shared by
// every latitude row.
// The model's names (mindist, nrsteps, tonode, ATNODE, los, aos, artest,
// mslr, ...) are explained once in docs/design.md, "The model's names".
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/pending_reports.hpp"
#include "numeric/real.hpp"
#include "request/request.hpp"

namespace geometry {

using num::real;

// How the scan evaluates the node triangle and the pass arc: literally or
// soundly, as the request asks (the sound form of the band: scan.hpp).
using request::Evaluation;

struct RunQuantities {
  real incl;                                    // orbit inclination, rad
  real scanstep;                                // step of the node longitude, rad
  real nrsteps;                                 // TWOPI / scanstep, the real number of steps
  std::vector<real> mindist;                    // visibility circle radii, rad, in the order of the elevations
  Evaluation evaluation = Evaluation::literal;  // as form_run was asked
};

// A run's quantities with what forming each of them left: the math
// functions' reports and a fault, held so that the report can deliver them
// where the straightforward program meets them, between its lines.
struct FormedRun {
  RunQuantities q;
  real mslr;                                 // maximum slant range, km
  num::PendingReports steps;                 // forming scanstep, incl and nrsteps
  num::PendingReports slant_range;           // forming mslr
  std::vector<num::PendingReports> circles;  // forming mindist[i], one per elevation
  // Delivers what every stage left that is not delivered yet, in order:
  // each stage's reports, and the fault that ended the forming, if one did.
  void deliver();
  // Forming faulted at some stage.
  bool faulted() const;
};

// Form run: all the quantities of a run, in the model's order, for a scan of
// that evaluation.
// Given:    height  km;  inclination, step  degrees;  elevations  degrees
// Returned: the formed run
// Notes:
//  1. scanstep = RAD step, incl = RAD inclination, nrsteps = TWOPI / scanstep
//     (a real quotient, not rounded); then mslr; then mindist[i], the
//     elevation circle of RAD elevations[i], for i in order.
//  2. A fault ends the forming: the later quantities are not formed and
//     their reports stay empty. Nothing is delivered here.
FormedRun form_run(real height, real inclination, real step, const std::vector<real>& elevations,
                   Evaluation evaluation);

// The count n of node positions: the integer part of nrsteps, a 32-bit
// signed integer, so at most max_node_positions. A step for which nrsteps
// gives more (node_positions_fit false) cannot be scanned: the callers
// refuse it.
std::int32_t node_positions(real nrsteps);
inline constexpr std::int32_t max_node_positions = 2147483647;  // 2^31 - 1
bool node_positions_fit(real nrsteps);

// Node longitude: dlon of node position k, the offset of the node from the
// observer's meridian, (k scanstep) + (scanstep / 2) - PI, rad.
real node_longitude(std::int32_t k, const RunQuantities& q);

}  // namespace geometry
