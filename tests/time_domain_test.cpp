// The report's minutes per day against a time-domain simulation of the same
// orbits: a satellite moving on its circular orbit, the Earth turning under
// it, the elevation taken from the two position vectors at every sample.
//
// The report averages the visible arc over node longitudes swept evenly
// around the observer; over a long run the orbit's motion and the Earth's
// rotation sweep those longitudes too, so the two must agree cell by cell.
// The tolerance, per cell, in minutes per day:
//  - the report at a step of 0.05 degrees lies within 0.0011 of its limit as
//    the step shrinks (taken at 0.005 degrees);
//  - the run crosses the equator northwards about 20000 times; the widest gap
//    between the node longitudes of those crossings is checked below to be at
//    most 0.5 degrees, a sweep as fine as a report at a step of 0.5 degrees,
//    which is within 0.02 of the limit for these orbits;
//  - 10 s samples cut each pass at a random point of its first and last
//    sample; over the run this averages to about 0.01;
//  - measured: the simulation started from 64 different satellite phases and
//    node longitudes per orbit came within 0.03 of the limit in every cell.
// 0.1 leaves three times the largest error seen and is still well below what
// a broken branch or sign of the scan does to a cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "orbit_sim.hpp"
#include "reference_scan.hpp"
#include "skycov/row_scans.hpp"

namespace {

constexpr double TOLERANCE = 0.1;     // minutes per day, per cell (see above)
constexpr double REPORT_STEP = 0.05;  // degrees, 7200 node positions
constexpr double WIDEST_GAP = 0.5;    // degrees of node longitude

struct OrbitCase {
  orbit_sim::Orbit orbit;
  orbit_sim::Sampling sampling;
  const char* sweep;  // how the node longitudes fill the circle
};

// 1500 sidereal days (4.1 years) at 10 s: 12.9 million samples per orbit.
const OrbitCase cases[] = {
    {{800.0, 98.0},
     {1500, 10.0, 0.0, 0.0},
     "14.236 revolutions per sidereal day; the nearest short repeat, 783 revolutions in 55 days, drifts by 0.004 "
     "revolution per cycle"},
    {{500.0, 51.6},
     {1500, 10.0, 0.0, 0.0},
     "15.178 revolutions per sidereal day; 683 revolutions in 45 days repeat the track to 0.0002 revolution, so "
     "the node longitudes bunch 0.53 degrees apart, fine enough"},
    {{1200.0, 53.0},
     {1500, 10.0, 0.0, 0.0},
     "13.124 revolutions per sidereal day; the nearest short repeat, 105 revolutions in 8 days, drifts by 0.007 "
     "revolution per cycle"},
};

std::string name(const orbit_sim::Orbit& orbit) {
  char text[64];
  std::snprintf(text, sizeof text, "%g km at %g degrees", orbit.height_km, orbit.inclination_deg);
  return text;
}

// The report's survey tables, for the simulation.
std::vector<double> degrees(const std::vector<geometry::real>& table) {
  std::vector<double> values;
  for (const geometry::real entry : table) values.push_back(entry.value());
  return values;
}

orbit_sim::Latitudes report_latitudes() { return degrees(geometry::model_survey().latitudes); }

orbit_sim::Elevations report_elevations() { return degrees(geometry::model_survey().elevations); }

// The report's cells for one orbit, from the program's own scan at a fine
// step: [latitude][elevation], minutes per day.
using Cells = std::vector<std::vector<double>>;

Cells report_cells(const orbit_sim::Orbit& orbit) {
  using namespace geometry;
  const RunQuantities q =
      run_quantities(orbit.height_km, orbit.inclination_deg, REPORT_STEP, model_survey().elevations);
  Cells cells;
  for (const real lat : obslat) {
    const std::vector<real> arcrad = reference::scan_row(RAD * lat, q, skycov::FastScanner());
    std::vector<double>& row = cells.emplace_back();
    for (const real sum : arcrad) row.push_back(average_time(sum, q.nrsteps).value());
  }
  return cells;
}

TEST(TimeDomain, SimulationSharesTheReportsSphere) {
  // The simulation is only a check of the same cells on the same sphere.
  EXPECT_EQ(orbit_sim::EARTH_RADIUS, geometry::REARTH.value());
}

TEST(TimeDomain, EveryCellAgreesWithTheSimulation) {
  const orbit_sim::Latitudes latitudes = report_latitudes();
  const orbit_sim::Elevations elevations = report_elevations();

  for (const OrbitCase& c : cases) {
    const std::string orbit = name(c.orbit);
    SCOPED_TRACE(orbit);
    // Not near a resonance: the run has swept the node evenly.
    const double gap = orbit_sim::widest_node_gap(c.orbit, c.sampling);
    ASSERT_LE(gap, WIDEST_GAP) << c.sweep;

    const Cells model = report_cells(c.orbit);
    const orbit_sim::Table simulated = orbit_sim::simulate(c.orbit, c.sampling, latitudes, elevations);

    double largest = 0.0;
    for (std::size_t j = 0; j < latitudes.size(); ++j)
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        const double diff = model[j][i] - simulated.cells[j][i];
        largest = std::fmax(largest, std::fabs(diff));
        EXPECT_NEAR(model[j][i], simulated.cells[j][i], TOLERANCE)
            << "latitude " << latitudes[j] << ", elevation " << elevations[i] << ": want (simulated) "
            << simulated.cells[j][i] << ", got (report) " << model[j][i];
      }
    std::printf("%s: widest node gap %.3f deg, largest cell difference %.4f min/day\n", orbit.c_str(), gap, largest);
  }
}

TEST(TimeDomain, EachNodePositionAgreesWithOneRevolution) {
  // The averages cannot tell an orbit from its mirror image in the
  // observer's meridian (inclination i and 180 - i give the same minutes per
  // day), so a node triangle solved for the wrong side of the meridian would
  // pass the test above. Here each node position stands alone: the observers
  // held still dlon east of the node, one revolution in 36000 samples of 0.01
  // degree, against the pass arc of that node position (each arc cut to
  // within one sample at either end). A 7 degree step gives 51 positions
  // with no two mirror images among them and none on the observer's
  // meridian, where the node triangle degenerates.
  constexpr int SAMPLES = 36000;
  constexpr double ARC_TOLERANCE = 0.02;  // degrees
  const orbit_sim::Latitudes latitudes = report_latitudes();
  const orbit_sim::Elevations elevations = report_elevations();

  using namespace geometry;
  for (const OrbitCase& c : cases) {
    SCOPED_TRACE(name(c.orbit));
    const RunQuantities q = run_quantities(c.orbit.height_km, c.orbit.inclination_deg, 7.0, model_survey().elevations);
    // A broken triangle spoils most of the 1530 arcs: report the count and
    // the first few.
    int wrong = 0;
    std::string first;
    for (std::int32_t k = 0; k < node_positions(q.nrsteps); ++k) {
      const double dlon = node_triangle(k, RAD * obslat[0], q).dlon.value();
      const orbit_sim::Table arcs = orbit_sim::revolution_arcs(c.orbit, dlon, SAMPLES, latitudes, elevations);
      for (std::size_t j = 0; j < latitudes.size(); ++j) {
        const NodeTriangle node = node_triangle(k, RAD * obslat[j], q);
        for (std::size_t l = 0; l < elevations.size(); ++l) {
          const PassArc pass = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
          const double arc = pass.crosses ? pass.artest.value() / RAD.value() : 0.0;
          if (std::fabs(arc - arcs.cells[j][l]) <= ARC_TOLERANCE) continue;
          if (++wrong <= 5)
            first += "\n  dlon " + std::to_string(dlon / RAD.value()) + ", latitude " + std::to_string(latitudes[j]) +
                     ", elevation " + std::to_string(elevations[l]) + ": want (one revolution) " +
                     std::to_string(arcs.cells[j][l]) + " deg, got (pass arc) " + std::to_string(arc) + " deg";
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "arcs off by more than " << ARC_TOLERANCE << " degree; the first:" << first;
  }
}

}  // namespace
