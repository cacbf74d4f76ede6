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
#include <ostream>
#include <string>
#include <vector>

#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/literal.hpp"
#include "geometry/passes.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "orbit_sim.hpp"
#include "reference_scan.hpp"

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
      reference::run_quantities(orbit.height_km, orbit.inclination_deg, REPORT_STEP, model_survey().elevations);
  Cells cells;
  for (const real lat : obslat) {
    const std::vector<real> arcrad = reference::scan_row(RAD * lat, q, engine::FastScanner());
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
    const RunQuantities q =
        reference::run_quantities(c.orbit.height_km, c.orbit.inclination_deg, 7.0, model_survey().elevations);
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

// The pass figures of a cell against the passes the simulation times.
//
// The model knows, for each node position, whether the track crosses the
// circle and the arc inside it. The share of node positions that cross is the
// share of revolutions that bring a pass; the mean arc of those, turned into
// time at the satellite's rate over the turning Earth, is the mean pass; the
// widest arc the longest. Here the arcs come from the program's own node
// triangle and pass arc; the rest is done in plain double precision:
//   rate = sqrt(n^2 - 2 n OMEGA cos(incl) + OMEGA^2), n = sqrt(MU / r^3),
//   mean pass = mean arc / rate, longest = widest arc / rate,
//   passes per day = minutes per day / mean pass.
// The frozen track leaves out what the Earth's turning does during a pass:
// the ground track curves, and the satellite's speed over the ground varies
// with latitude. Both matter most where passes reach the highest latitude of
// the track, where it turns, and at a pole, where the observer stands still
// and a pass lasts arc / n, not arc / rate. The cases are therefore split:
//   inside the band: latitude + circle radius below the track's highest
//     latitude, so that no pass meets the turn;
//   reaching the turn: the others, the pole among them.
// Measured with 1500 sidereal days at 10 s, from three different starts per
// orbit (satellite phase, node longitude: 0.3/1.1, 2.0/4.0, 5.0/0.5 rad), the
// largest relative differences were
//                       passes per day   mean pass   longest pass
//   inside the band          1.23%         1.21%        0.25%
//   reaching the turn        1.85%         1.88%        1.20%
// (the largest of all at 1200 km / 53 degrees: latitude 20, elevation 0,
// inside the band; latitude 64, elevation 0, beyond the track). The figures
// of one cell move by up to 0.5% from one start to another (cells with fewer
// passes, at 30 degrees elevation), which the tolerances leave room for.
// Without the turning Earth in the rate (arc / n), the cells inside the band
// are off by 3.9% to 5.9% for the prograde orbits and by 0.85% to 1.4% for
// the retrograde ones, whose rate differs least from n; the tolerance on the
// longest pass inside the band catches that too.
struct PassTolerance {
  double passes_per_day, mean_pass, longest_pass;  // relative
};
constexpr PassTolerance INSIDE_THE_BAND = {0.015, 0.015, 0.005};
constexpr PassTolerance REACHING_THE_TURN = {0.025, 0.025, 0.015};

struct ModelPasses {
  double passes_per_day, mean_pass_min, longest_pass_min;
  bool has_passes;
};

// The program's pass figures of one orbit: [latitude][elevation].
std::vector<std::vector<ModelPasses>> model_passes(const orbit_sim::Orbit& orbit, const orbit_sim::Latitudes& latitudes,
                                                   const orbit_sim::Elevations& elevations) {
  using namespace geometry;
  std::vector<real> el;
  for (const double e : elevations) el.push_back(e);
  const RunQuantities q = reference::run_quantities(orbit.height_km, orbit.inclination_deg, REPORT_STEP, el);
  const real rate = relative_rate(orbit.height_km, q.incl);
  std::vector<real> lat;
  for (const double latitude : latitudes) lat.push_back(RAD * latitude);
  const auto rows = engine::FastScanner().start(q, lat, true);
  std::vector<std::vector<ModelPasses>> table;
  for (std::size_t j = 0; j < lat.size(); ++j) {
    const RowSums sums = rows->scan_row(static_cast<int>(j));
    std::vector<ModelPasses>& row = table.emplace_back();
    for (std::size_t l = 0; l < el.size(); ++l) {
      const real timeup = average_time(sums.arcrad[l], q.nrsteps);
      const PassFigures f = pass_figures(sums.arcrad[l], sums.crossings[l], sums.longest[l], timeup, rate);
      row.push_back({f.passes_per_day.value(), f.mean_pass_min.value(), f.longest_pass_min.value(), f.has_passes});
    }
  }
  return table;
}

// The frozen track's pass figures of one orbit, [latitude][elevation], by
// the formulas written out anew in plain double precision, beside the
// program's: the literal node triangle and pass arc, the rate from the
// simulation's constants.
std::vector<std::vector<ModelPasses>> formula_passes(const orbit_sim::Orbit& orbit,
                                                     const orbit_sim::Latitudes& latitudes,
                                                     const orbit_sim::Elevations& elevations) {
  using namespace geometry;
  std::vector<real> el;
  for (const double e : elevations) el.push_back(e);
  const RunQuantities q = reference::run_quantities(orbit.height_km, orbit.inclination_deg, REPORT_STEP, el);
  const std::int32_t n_positions = node_positions(q.nrsteps);
  const double n = orbit_sim::mean_motion(orbit.height_km);
  const double w = orbit_sim::EARTH_ROTATION;
  const double rate = std::sqrt(n * n - 2.0 * n * w * std::cos(orbit.inclination_deg * orbit_sim::PI / 180.0) + w * w);
  std::vector<std::vector<ModelPasses>> table;
  for (const double lat : latitudes) {
    std::vector<double> sum(el.size(), 0.0), widest(el.size(), 0.0);
    std::vector<std::int64_t> crossings(el.size(), 0);
    for (std::int32_t k = 0; k < n_positions; ++k) {
      const NodeTriangle node = node_triangle(k, RAD * lat, q);
      for (std::size_t l = 0; l < el.size(); ++l) {
        const PassArc pass = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
        if (!pass.crosses) continue;
        ++crossings[l];
        sum[l] += pass.artest.value();
        widest[l] = std::fmax(widest[l], pass.artest.value());
      }
    }
    std::vector<ModelPasses>& row = table.emplace_back();
    for (std::size_t l = 0; l < el.size(); ++l) {
      ModelPasses& cell = row.emplace_back(ModelPasses{0.0, 0.0, 0.0, false});
      if (crossings[l] == 0 || sum[l] == 0.0) continue;
      const double minutes_per_day = 1440.0 * sum[l] / (2.0 * orbit_sim::PI * n_positions);
      cell.mean_pass_min = sum[l] / static_cast<double>(crossings[l]) / rate / 60.0;
      cell.longest_pass_min = widest[l] / rate / 60.0;
      cell.passes_per_day = minutes_per_day / cell.mean_pass_min;
      cell.has_passes = true;
    }
  }
  return table;
}

struct PassCase {
  orbit_sim::Orbit orbit;
  const char* what;
};

// How the case shows in the test's listing.
void PrintTo(const PassCase& c, std::ostream* os) { *os << name(c.orbit) << ", " << c.what; }

class PassFigures : public testing::TestWithParam<PassCase> {};

TEST_P(PassFigures, AgreeWithTheSimulatedPasses) {
  const orbit_sim::Orbit orbit = GetParam().orbit;
  SCOPED_TRACE(GetParam().what);
  const orbit_sim::Latitudes latitudes = report_latitudes();
  const orbit_sim::Elevations elevations = {0.0, 10.0, 30.0};
  const orbit_sim::Sampling sampling = {1500, 10.0, 0.3, 1.1};
  const orbit_sim::PassTable simulated = orbit_sim::simulate_passes(orbit, sampling, latitudes, elevations);
  const auto model = model_passes(orbit, latitudes, elevations);
  const double top = std::fmin(orbit.inclination_deg, 180.0 - orbit.inclination_deg);

  const auto relative = [](double got, double want) { return (got - want) / want; };
  for (std::size_t j = 0; j < latitudes.size(); ++j)
    for (std::size_t i = 0; i < elevations.size(); ++i) {
      const ModelPasses& m = model[j][i];
      const orbit_sim::PassCell& sim = simulated.cells[j][i];
      const std::string where =
          name(orbit) + ", latitude " + std::to_string(latitudes[j]) + ", elevation " + std::to_string(elevations[i]);
      // A cell without passes has none in either.
      ASSERT_EQ(m.has_passes, sim.timed > 0) << where;
      if (!m.has_passes) continue;
      const double radius_deg = std::acos(orbit_sim::EARTH_RADIUS * std::cos(elevations[i] * orbit_sim::PI / 180.0) /
                                          (orbit_sim::EARTH_RADIUS + orbit.height_km)) *
                                    180.0 / orbit_sim::PI -
                                elevations[i];
      const bool inside = std::fabs(latitudes[j]) + radius_deg < top;
      const PassTolerance& tol = inside ? INSIDE_THE_BAND : REACHING_THE_TURN;
      const double ppd = relative(m.passes_per_day, sim.passes_per_day);
      const double mean = relative(m.mean_pass_min, sim.mean_pass_min);
      const double longest = relative(m.longest_pass_min, sim.longest_pass_min);
      std::printf(
          "%-22s latitude %5.1f elevation %4.1f %-6s: passes/day %7.3f (sim %7.3f) %+6.2f%%, mean %6.2f min "
          "(sim %6.2f) %+6.2f%%, longest %6.2f min (sim %6.2f) %+6.2f%%\n",
          name(orbit).c_str(), latitudes[j], elevations[i], inside ? "band" : "turn", m.passes_per_day,
          sim.passes_per_day, 100.0 * ppd, m.mean_pass_min, sim.mean_pass_min, 100.0 * mean, m.longest_pass_min,
          sim.longest_pass_min, 100.0 * longest);
      EXPECT_LE(std::fabs(ppd), tol.passes_per_day) << where << ": passes per day, want (simulated) "
                                                    << sim.passes_per_day << ", got (model) " << m.passes_per_day;
      EXPECT_LE(std::fabs(mean), tol.mean_pass)
          << where << ": mean pass, want (simulated) " << sim.mean_pass_min << " min, got (model) " << m.mean_pass_min;
      EXPECT_LE(std::fabs(longest), tol.longest_pass)
          << where << ": longest pass, want (simulated) " << sim.longest_pass_min << " min, got (model) "
          << m.longest_pass_min;
    }
}

// Test names after the orbits: km500_deg51_6, ...
std::string orbit_id(const testing::TestParamInfo<PassCase>& param) {
  char text[32];
  std::snprintf(text, sizeof text, "km%g_deg%g", param.param.orbit.height_km, param.param.orbit.inclination_deg);
  std::string id = text;
  for (char& ch : id)
    if (ch == '.') ch = '_';
  return id;
}

// Prograde and retrograde, low and high; 1500 sidereal days at 10 s each,
// some 10000 passes in a cell at 0 degrees elevation, 2000 at 30.
INSTANTIATE_TEST_SUITE_P(Orbits, PassFigures,
                         testing::Values(PassCase{{500.0, 51.6}, "low, prograde"},
                                         PassCase{{800.0, 98.0}, "sun-synchronous"},
                                         PassCase{{1200.0, 53.0}, "high, prograde"},
                                         PassCase{{550.0, 97.6}, "low, sun-synchronous"}),
                         orbit_id);

TEST(PassFigures, AreTheFrozenTracksFormulas) {
  // The program's figures (its scan's crossings and widest arcs, its rate)
  // against the formulas written out anew: they differ only by the ten-digit
  // PI of the model and the rounding of the two ways, far below what the
  // comparison with the simulation can see.
  const orbit_sim::Latitudes latitudes = {0.1, 20.0, 42.0, 64.0, 89.9};
  const orbit_sim::Elevations elevations = {0.0, 10.0, 30.0, 70.0};
  for (const orbit_sim::Orbit orbit : {orbit_sim::Orbit{500.0, 51.6}, orbit_sim::Orbit{800.0, 98.0}}) {
    const auto program = model_passes(orbit, latitudes, elevations);
    const auto formulas = formula_passes(orbit, latitudes, elevations);
    for (std::size_t j = 0; j < latitudes.size(); ++j)
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        const ModelPasses& p = program[j][i];
        const ModelPasses& f = formulas[j][i];
        SCOPED_TRACE(name(orbit) + " latitude " + std::to_string(latitudes[j]) + " elevation " +
                     std::to_string(elevations[i]));
        ASSERT_EQ(p.has_passes, f.has_passes);
        if (!p.has_passes) {
          EXPECT_EQ(p.passes_per_day, 0.0);
          continue;
        }
        EXPECT_NEAR(p.passes_per_day / f.passes_per_day, 1.0, 1e-8);
        EXPECT_NEAR(p.mean_pass_min / f.mean_pass_min, 1.0, 1e-8);
        EXPECT_NEAR(p.longest_pass_min / f.longest_pass_min, 1.0, 1e-8);
      }
  }
}

}  // namespace
