// Passes in time: the passes solved per revolution against a brute-force
// reference that steps the motion as vectors (timeline_reference), the long
// run's share of time visible against the cells, the figures of a window at
// its edges and on intervals checked by hand, and Walker patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "request/request.hpp"
#include "timeline/figures.hpp"
#include "timeline/motion.hpp"
#include "timeline/passes.hpp"
#include "timeline_reference.hpp"

namespace {

using timeline::Figures;
using timeline::Pass;

// Every circle's passes from one generator (with the table of revolutions
// where one is given), circle after circle.
std::vector<std::vector<Pass>> solved(const timeline::Motion& motion, const timeline::Observer& observer,
                                      const std::vector<double>& circles, double window_s,
                                      const timeline::RevolutionTable* table = nullptr) {
  timeline::PassGenerator generator(motion, observer, circles, window_s, table);
  std::vector<std::vector<Pass>> all(circles.size());
  Pass p;
  for (std::size_t k = 0; k < circles.size(); ++k)
    while (generator.next(p, k)) all[k].push_back(p);
  return all;
}

std::vector<Pass> solved(const timeline::Motion& motion, const timeline::Observer& observer, double circle,
                         double window_s) {
  return solved(motion, observer, std::vector<double>{circle}, window_s).front();
}

struct OrbitCase {
  double height_km, inclination_deg, node_deg, start_deg;
  bool j2;
  std::vector<double> latitudes;
  std::vector<double> elevations;
  double days;
  const char* what;
};

// The radius of the visibility circle of an elevation, degrees, for the
// grazing cases: an observer this far beyond the track's highest latitude
// sees only the tips of the passes there.
double circle_deg(double height_km, double elevation_deg) {
  return timeline::visibility_circle(height_km, elevation_deg) * 180.0 / M_PI;
}

std::vector<OrbitCase> orbit_cases() {
  return {
      {550.0, 53.0, 0.0, 0.0, true, {51.5, 0.0, -35.0}, {0.0, 10.0, 30.0}, 2.0, "LEO 550 km, 53 degrees"},
      {550.0, 53.0, 40.0, 100.0, false, {51.5, 20.0}, {0.0, 10.0}, 2.0, "LEO 550 km, 53 degrees, two-body"},
      {700.0, 98.19, 10.0, 0.0, true, {64.0, 0.1, -80.0}, {0.0, 10.0, 45.0}, 2.0, "sun-synchronous 700 km"},
      {1200.0, 140.0, -20.0, 30.0, true, {30.0, -45.0}, {0.0, 20.0}, 2.0, "retrograde 1200 km, 140 degrees"},
      {1000.0, 90.0, 0.0, 0.0, true, {90.0, 89.999, -90.0}, {0.0, 30.0}, 2.0, "polar over the pole"},
      {1000.0, 90.0, 0.0, 0.0, false, {90.0, 45.0}, {10.0}, 2.0, "polar over the pole, two-body"},
      {700.0,
       0.0,
       0.0,
       0.0,
       true,
       {0.0, 5.0, 40.0},
       {0.0, 10.0},
       2.0,
       "equatorial over the equator, and beyond its reach"},
      {700.0, 180.0, 15.0, 0.0, false, {0.0, -3.0}, {0.0, 40.0}, 2.0, "retrograde equatorial over the equator"},
      {20200.0, 55.0, 0.0, 0.0, true, {40.0, -10.0}, {0.0, 15.0}, 3.0, "MEO 20200 km, 55 degrees"},
      {35786.0, 10.0, 0.0, 0.0, true, {30.0, 0.0}, {0.0, 30.0, 55.0}, 3.0, "GEO inclined 10 degrees"},
      {35786.0, 0.0, 0.0, 0.0, false, {0.0, 60.0}, {0.0, 20.0}, 3.0, "GEO over the equator"},
      {550.0, 53.0, 0.0, 0.0, true, {53.0 + circle_deg(550.0, 10.0) - 0.02}, {10.0}, 4.0, "grazing at the turn"},
      {800.0, 65.0, 0.0, 0.0, false, {-(65.0 + circle_deg(800.0, 10.0) - 0.005)}, {10.0}, 4.0, "grazing, two-body"},
  };
}

// Every pass found by both, entry and exit within 0.01 s: each circle solved
// on its own, all of a station's circles by one generator, and by one
// generator with a table of the revolutions (512 nodes).
TEST(Timeline, PassesMatchTheSteppedReference) {
  constexpr double TOLERANCE_S = 0.01;
  constexpr double STEP_S = 1.0;
  const double longitudes[] = {0.0, 137.0};
  double worst = 0.0;
  std::string worst_case;
  double worst_long = 0.0;  // of the passes of a minute or more
  std::size_t total = 0, grazing_short = 0;
  for (const OrbitCase& c : orbit_cases()) {
    SCOPED_TRACE(c.what);
    const timeline::Orbit orbit{c.height_km, c.inclination_deg, c.node_deg, c.j2};
    const timeline::Motion motion = timeline::motion(orbit, c.start_deg);
    const timeline_reference::Satellite satellite{c.height_km, c.inclination_deg, c.node_deg, c.start_deg, c.j2};
    const double window = c.days * timeline::DAY_S;
    for (double lat : c.latitudes)
      for (double lon : longitudes) {
        const auto reference = timeline_reference::passes(satellite, lat, lon, c.elevations, window, STEP_S);
        std::vector<double> circles;
        for (double e : c.elevations) circles.push_back(timeline::visibility_circle(c.height_km, e));
        const auto together = solved(motion, {lat, lon}, circles, window);
        const timeline::RevolutionTable table(motion, lat, circles, 512);
        // Most nodes are trusted (all but a few where a crossing's stretch
        // meets the revolution's ends; a circle barely wider than the cells'
        // margin, 40 degrees over the equator of a retrograde equatorial
        // orbit, never): the table does solve these passes.
        EXPECT_GT(table.trusted_share(), 0.4) << "latitude " << lat;
        const auto tabled = solved(motion, {lat, lon}, circles, window, &table);
        const std::size_t n = c.elevations.size();
        for (std::size_t solo = 0; solo < 3 * n; ++solo) {
          const std::size_t l = solo % n;
          const char* how = solo < n ? ", alone" : solo < 2 * n ? ", together" : ", with the table";
          SCOPED_TRACE("latitude " + std::to_string(lat) + ", longitude " + std::to_string(lon) + ", elevation " +
                       std::to_string(c.elevations[l]) + how);
          const auto got = solo < n       ? solved(motion, {lat, lon}, circles[l], window)
                           : solo < 2 * n ? together[l]
                                          : tabled[l];
          const auto& want = reference[l];
          ASSERT_EQ(got.size(), want.size());
          for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].start_s, want[k].start_s, TOLERANCE_S) << "pass " << k;
            EXPECT_NEAR(got[k].end_s, want[k].end_s, TOLERANCE_S) << "pass " << k;
            EXPECT_EQ(got[k].from_start, want[k].start_s == 0.0);
            EXPECT_EQ(got[k].to_end, want[k].end_s == window);
            if (k > 0) {
              EXPECT_GT(got[k].start_s, got[k - 1].end_s);
            }
            const double off =
                std::max(std::fabs(got[k].start_s - want[k].start_s), std::fabs(got[k].end_s - want[k].end_s));
            if (off > worst) {
              worst = off;
              worst_case = std::string(c.what) + ", latitude " + std::to_string(lat) + ", elevation " +
                           std::to_string(c.elevations[l]) + ", a pass of " +
                           std::to_string(got[k].end_s - got[k].start_s) + " s";
            }
            if (got[k].end_s - got[k].start_s < 60.0)
              ++grazing_short;
            else
              worst_long = std::max(worst_long, off);
          }
          total += got.size();
        }
      }
  }
  EXPECT_GT(grazing_short, 0u) << "no pass shorter than a minute: the grazing cases graze nothing";
  std::printf(
      "%zu passes, %zu shorter than a minute; largest difference %.3g s (%s), %.3g s of those of a minute or more\n",
      total, grazing_short, worst, worst_case.c_str(), worst_long);
}

// The cells' minutes per day, from the engine at a step of 0.1 degrees.
struct CellSink final : engine::Sink {
  std::vector<std::vector<double>> minutes;  // [row][elevation]
  void row(const engine::Orbit&, std::size_t, const std::vector<request::Cell>& cells) override {
    std::vector<double>& out = minutes.emplace_back();
    for (const request::Cell& cell : cells) out.push_back(cell.minutes_per_day);
  }
};

// Over a long window the Earth's rotation brings the node to every longitude
// relative to the observer, so the share of time visible, averaged over the
// station longitudes, is the cell's minutes per day / 1440. Two-body motion,
// 30 days, 36 longitudes: measured within 0.1 min/day of the cells.
TEST(Timeline, ShareOfTimeVisibleIsTheCell) {
  constexpr double DAYS = 30.0;
  constexpr int LONGITUDES = 36;
  constexpr double TOLERANCE_MIN = 0.15;
  const std::vector<double> latitudes = {0.1, 20.0, 42.0, 64.0};
  const std::vector<double> elevations = {0.0, 10.0, 30.0};
  double worst = 0.0;
  for (const auto& [height, inclination] : {std::pair{800.0, 98.0}, {500.0, 51.6}, {1200.0, 53.0}}) {
    request::Request request;
    request.orbits.heights_km = {height};
    request.orbits.inclinations_deg = {inclination};
    request.survey.latitudes_deg = latitudes;
    request.survey.elevations_deg = elevations;
    request.survey.step_deg = 0.1;
    request.slant_ranges = false;
    request.threads = 1;
    CellSink cells;
    engine::compute(request, cells);
    ASSERT_EQ(cells.minutes.size(), latitudes.size());
    const std::vector<timeline::Motion> one = {timeline::motion({height, inclination, 0.0, false})};
    std::vector<double> circles;
    for (double e : elevations) circles.push_back(timeline::visibility_circle(height, e));
    for (std::size_t j = 0; j < latitudes.size(); ++j) {
      const auto all = timeline::longitude_figures(one, latitudes[j], circles, DAYS, LONGITUDES);
      for (std::size_t l = 0; l < elevations.size(); ++l) {
        const timeline::Summary s = timeline::summarise(all[l]);
        const double minutes = s.mean.coverage_percent / 100.0 * 1440.0;
        EXPECT_NEAR(minutes, cells.minutes[j][l], TOLERANCE_MIN)
            << height << " km at " << inclination << ", latitude " << latitudes[j] << ", elevation " << elevations[l];
        worst = std::max(worst, std::fabs(minutes - cells.minutes[j][l]));
      }
    }
  }
  std::printf("largest difference from the cells %.4f min/day\n", worst);
}

// Figures of intervals worked out by hand, in one day (86400 s).
TEST(Timeline, FiguresOfIntervalsByHand) {
  struct Case {
    std::vector<std::pair<double, double>> intervals;  // in order of start
    double window_s;
    Figures want;
    const char* what;
  };
  // Accesses [0, 600] (from the window's start), [3000, 4200] (two that
  // overlap), [50000, 50600], [86000, 86400] (cut by the window's end); an
  // empty interval. Gaps 2400, 45800, 35400 s.
  const double gaps1[] = {2400.0, 45800.0, 35400.0};
  const double squares1 = gaps1[0] * gaps1[0] + gaps1[1] * gaps1[1] + gaps1[2] * gaps1[2];
  // Accesses [100, 200], [300, 400] and one nested in it: gaps 100, 100
  // and 86000 at the start, between and at the end.
  const double squares2 = 100.0 * 100.0 + 100.0 * 100.0 + 86000.0 * 86000.0;
  const Case cases[] = {
      {{{0, 600}, {3000, 3600}, {3500, 4200}, {10000, 10000}, {50000, 50600}, {86000, 90000}},
       86400.0,
       {{100.0 * 2800.0 / 86400.0, 3.0, 83600.0 / 3.0 / 60.0, 45800.0 / 60.0, squares1 / 86400.0 / 60.0,
         squares1 / 86400.0 / 120.0, 4.0, 2800.0 / 4.0 / 60.0},
        4,
        3},
       "gaps between accesses at both ends"},
      {{{100, 200}, {300, 400}, {320, 380}},
       86400.0,
       {{100.0 * 200.0 / 86400.0, 3.0, 86200.0 / 3.0 / 60.0, 86000.0 / 60.0, squares2 / 86400.0 / 60.0,
         squares2 / 86400.0 / 120.0, 2.0, 100.0 / 60.0},
        2,
        3},
       "gaps at both ends"},
      {{}, 2.0 * 86400.0, {{0.0, 0.5, 2880.0, 2880.0, 2880.0, 1440.0, 0.0, std::nullopt}, 0, 1}, "no access: one gap"},
      {{{-5.0, 100.0}, {50.0, 86400.0}},
       86400.0,
       {{100.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1440.0}, 1, 0},
       "covered throughout: no gap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    timeline::Tally tally(c.window_s);
    for (const auto& [start, end] : c.intervals) tally.add(start, end);
    const Figures got = tally.figures();
    EXPECT_DOUBLE_EQ(got.coverage_percent, c.want.coverage_percent);
    EXPECT_DOUBLE_EQ(got.gaps_per_day, c.want.gaps_per_day);
    EXPECT_DOUBLE_EQ(got.mean_gap_min, c.want.mean_gap_min);
    EXPECT_DOUBLE_EQ(got.max_gap_min, c.want.max_gap_min);
    EXPECT_DOUBLE_EQ(got.time_average_gap_min, c.want.time_average_gap_min);
    EXPECT_DOUBLE_EQ(got.mean_response_min, c.want.mean_response_min);
    EXPECT_DOUBLE_EQ(got.accesses_per_day, c.want.accesses_per_day);
    ASSERT_EQ(got.mean_access_min.has_value(), c.want.mean_access_min.has_value());
    if (c.want.mean_access_min) {
      EXPECT_DOUBLE_EQ(*got.mean_access_min, *c.want.mean_access_min);
    }
    EXPECT_EQ(got.accesses, c.want.accesses);
    EXPECT_EQ(got.gaps, c.want.gaps);
  }
}

// The union of reference passes, its gaps' figures formed here on their own.
struct UnionFigures {
  double covered_s = 0.0, max_gap_s = 0.0;
  int accesses = 0, gaps = 0;
};
UnionFigures union_figures(std::vector<timeline_reference::Interval> all, double window_s) {
  std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.start_s < y.start_s; });
  std::vector<timeline_reference::Interval> merged;
  for (const auto& i : all) {
    if (!merged.empty() && i.start_s <= merged.back().end_s)
      merged.back().end_s = std::max(merged.back().end_s, i.end_s);
    else
      merged.push_back(i);
  }
  UnionFigures u;
  double free_from = 0.0;
  for (const auto& m : merged) {
    u.covered_s += m.end_s - m.start_s;
    ++u.accesses;
    if (m.start_s > free_from) {
      ++u.gaps;
      u.max_gap_s = std::max(u.max_gap_s, m.start_s - free_from);
    }
    free_from = m.end_s;
  }
  if (window_s > free_from) {
    ++u.gaps;
    u.max_gap_s = std::max(u.max_gap_s, window_s - free_from);
  }
  return u;
}

// The edges of a window: no pass at all, always visible, a window shorter
// than a revolution that begins or ends during a pass; and a constellation's
// union, against the reference's passes of every satellite merged here.
TEST(Timeline, WindowsAtTheirEdgesAndConstellations) {
  struct Case {
    timeline::Orbit orbit;
    timeline::Walker walker;
    timeline::Observer observer;
    double elevation_deg, days;
    int accesses, gaps;  // -1: as the reference has them
    const char* what;
  };
  const Case cases[] = {
      {{550.0, 53.0, 0.0, true}, {}, {80.0, 10.0}, 10.0, 3.0, 0, 1, "beyond the orbit's reach: one gap"},
      {{35786.0, 0.0, 0.0, true}, {}, {0.0, 0.0}, 0.0, 3.0, 1, 0, "GEO over the equator at 0: always visible"},
      {{550.0, 53.0, 0.0, true}, {}, {0.0, 0.0}, 0.0, 0.02, 1, 1, "shorter than a revolution, overhead at the start"},
      // Overhead 1200 s after the start, the window ends 269 s later.
      {{550.0, 53.0, 0.0, true}, {}, {50.5, 61.2}, 0.0, 0.017, 1, 1, "shorter than a revolution, ending in a pass"},
      {{550.0, 53.0, 0.0, true}, {24, 3, 1}, {51.5, 0.0}, 10.0, 2.0, -1, -1, "Walker 24/3/1"},
      {{1200.0, 87.9, 30.0, true}, {12, 4, 3}, {-30.0, 77.0}, 20.0, 2.0, -1, -1, "Walker 12/4/3"},
      {{700.0, 98.19, 0.0, false}, {2, 2, 1}, {70.0, 200.0}, 5.0, 2.0, -1, -1, "Walker 2/2/1, two-body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(timeline::walker_refusal(c.walker));
    const auto satellites = timeline::walker_motions(c.orbit, c.walker);
    ASSERT_EQ(satellites.size(), static_cast<std::size_t>(c.walker.total));
    // The case's elevation and one 20 degrees higher, taken together.
    const std::vector<double> elevations = {c.elevation_deg, c.elevation_deg + 20.0};
    std::vector<double> circles;
    for (double e : elevations) circles.push_back(timeline::visibility_circle(c.orbit.height_km, e));
    const double window = c.days * timeline::DAY_S;
    // The reference's satellites, from the pattern's rule written out here.
    std::vector<std::vector<timeline_reference::Interval>> all(elevations.size());
    const int per_plane = c.walker.total / c.walker.planes;
    for (int p = 0; p < c.walker.planes; ++p)
      for (int s = 0; s < per_plane; ++s) {
        const timeline_reference::Satellite sat{
            c.orbit.height_km, c.orbit.inclination_deg, c.orbit.node_longitude_deg + 360.0 * p / c.walker.planes,
            360.0 * s / per_plane + 360.0 * c.walker.phasing * p / c.walker.total, c.orbit.j2};
        const auto found =
            timeline_reference::passes(sat, c.observer.latitude_deg, c.observer.longitude_deg, elevations, window, 1.0);
        for (std::size_t e = 0; e < elevations.size(); ++e)
          all[e].insert(all[e].end(), found[e].begin(), found[e].end());
      }
    if (c.walker.total == 1 && !all[0].empty()) {
      const auto passes = solved(satellites[0], c.observer, circles[0], window);
      ASSERT_EQ(passes.size(), all[0].size());
      EXPECT_EQ(passes.front().from_start, all[0].front().start_s == 0.0);
      EXPECT_EQ(passes.back().to_end, all[0].back().end_s == window);
    }
    const std::vector<Figures> together = timeline::station_figures(satellites, c.observer, circles, c.days);
    ASSERT_EQ(together.size(), elevations.size());
    for (std::size_t e = 0; e < elevations.size(); ++e) {
      SCOPED_TRACE("elevation " + std::to_string(elevations[e]));
      const UnionFigures want = union_figures(all[e], window);
      const Figures alone = timeline::station_figures(satellites, c.observer, circles[e], c.days);
      for (const Figures& got : {alone, together[e]}) {
        EXPECT_EQ(got.accesses, want.accesses);
        EXPECT_EQ(got.gaps, want.gaps);
        if (c.accesses >= 0 && e == 0) {
          EXPECT_EQ(got.accesses, c.accesses);
          EXPECT_EQ(got.gaps, c.gaps);
        }
        EXPECT_NEAR(got.coverage_percent, 100.0 * want.covered_s / window, 1e-6);
        EXPECT_NEAR(got.max_gap_min, want.max_gap_s / 60.0, 1e-4);
        if (got.accesses == 0) {
          EXPECT_FALSE(got.mean_access_min.has_value());
          EXPECT_EQ(got.coverage_percent, 0.0);
          EXPECT_DOUBLE_EQ(got.max_gap_min, c.days * 1440.0);
        }
        if (got.gaps == 0) {
          EXPECT_EQ(got.coverage_percent, 100.0);
          EXPECT_EQ(got.max_gap_min, 0.0);
          EXPECT_EQ(got.time_average_gap_min, 0.0);
        }
      }
    }
  }
}

// The pattern's rule: T divisible by P, 0 <= F < P; and where its satellites
// stand.
TEST(Timeline, WalkerPatterns) {
  const struct {
    timeline::Walker walker;
    bool valid;
  } rules[] = {{{1, 1, 0}, true},   {{24, 3, 1}, true},  {{24, 3, 2}, true},
               {{24, 5, 1}, false}, {{24, 3, 3}, false}, {{24, 3, -1}, false},
               {{0, 0, 0}, false},  {{2, 4, 0}, false},  {{1000, 1000, 999}, true}};
  for (const auto& r : rules)
    EXPECT_EQ(!timeline::walker_refusal(r.walker), r.valid)
        << r.walker.total << "/" << r.walker.planes << "/" << r.walker.phasing;
  // 6/3/1: S = 2; plane p's node at 20 + 120 p, satellite s at 180 s + 60 p.
  const auto six = timeline::walker_motions({550.0, 53.0, 20.0, true}, {6, 3, 1});
  const double want[6][2] = {{0, 20}, {180, 20}, {60, 140}, {240, 140}, {120, 260}, {300, 260}};
  ASSERT_EQ(six.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(six[k].u0, want[k][0] * M_PI / 180.0, 1e-15) << k;
    EXPECT_NEAR(six[k].node0, want[k][1] * M_PI / 180.0, 1e-15) << k;
    EXPECT_EQ(six[k].u_rate, six[0].u_rate);
  }
}

}  // namespace
