// The engine: the cells of a sweep of orbits, in order, each the cell of its
// orbit computed alone and the figures of its row's sums; the shards of a
// sweep; the southern mirror; the slant range of a cell.
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/streams.hpp"
#include "geometry/cell.hpp"
#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/passes.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "reference_scan.hpp"

namespace {

using geometry::real;

// Every cell the engine hands on, with the orbit and row it came with.
struct Collected final : engine::Sink {
  struct Row {
    std::size_t orbit;
    double height_km, inclination_deg;
    std::size_t row;
    std::vector<request::Cell> cells;
  };
  std::vector<Row> rows;
  std::size_t begun = 0;
  void row_begin(const engine::Orbit&, std::size_t) override { ++begun; }
  void row(const engine::Orbit& orbit, std::size_t j, const std::vector<request::Cell>& cells) override {
    rows.push_back({orbit.index, orbit.height_km, orbit.inclination_deg, j, cells});
  }
};

request::Request request(std::vector<double> heights, std::vector<double> inclinations, double step) {
  request::Request r;
  r.orbits.heights_km = std::move(heights);
  r.orbits.inclinations_deg = std::move(inclinations);
  r.survey.latitudes_deg = {-42.0, 0.5, 64.0};
  r.survey.elevations_deg = {0.0, 10.0, 45.5};
  r.survey.step_deg = step;
  r.passes = true;
  return r;
}

Collected computed(const request::Request& r) {
  Collected sink;
  engine::compute(r, sink);
  return sink;
}

// Bits, so that a NaN equals itself.
void expect_same_bits(double got, double want, const char* what) {
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << what << ": " << got << " against " << want;
}

// A duration: none in both, or the same bits in both.
void expect_same_bits(const std::optional<double>& got, const std::optional<double>& want, const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (got) expect_same_bits(*got, *want, what);
}

TEST(Engine, ASweepIsEveryOrbitAloneHeightsOuter) {
  const request::Request sweep = request({550.0, 1200.0}, {0.0, 53.0, 98.0}, 2.0);
  const Collected all = computed(sweep);
  ASSERT_EQ(all.rows.size(), 2u * 3u * 3u);
  EXPECT_EQ(all.begun, all.rows.size());
  for (std::size_t i = 0; i < all.rows.size(); ++i) {
    const Collected::Row& got = all.rows[i];
    EXPECT_EQ(got.orbit, i / 3);
    EXPECT_EQ(got.row, i % 3);
    EXPECT_EQ(got.height_km, sweep.orbits.heights_km[got.orbit / 3]);
    EXPECT_EQ(got.inclination_deg, sweep.orbits.inclinations_deg[got.orbit % 3]);
    const Collected alone = computed(request({got.height_km}, {got.inclination_deg}, 2.0));
    const Collected::Row& want = alone.rows[got.row];
    for (std::size_t l = 0; l < got.cells.size(); ++l) {
      expect_same_bits(got.cells[l].minutes_per_day, want.cells[l].minutes_per_day, "minutes");
      expect_same_bits(got.cells[l].mean_pass_min, want.cells[l].mean_pass_min, "mean pass");
      expect_same_bits(got.cells[l].longest_pass_min, want.cells[l].longest_pass_min, "longest pass");
      expect_same_bits(got.cells[l].slant_range_km, want.cells[l].slant_range_km, "slant range");
    }
  }
}

TEST(Engine, ShardsAreNearEqualPartsOfTheSweepInOrder) {
  const struct {
    std::size_t heights, inclinations, shards;
  } cases[] = {{1, 1, 1}, {3, 4, 1}, {3, 4, 5}, {3, 4, 12}, {7, 1, 3}, {1, 10, 4}, {2, 3, 7}, {1000, 181, 64}};
  for (const auto& c : cases) {
    request::Request r = request(std::vector<double>(c.heights, 500.0), std::vector<double>(c.inclinations, 53.0), 1.0);
    const std::size_t orbits = c.heights * c.inclinations, each = orbits / c.shards;
    std::size_t next = 0;
    r.shards = c.shards;
    for (std::size_t k = 1; k <= c.shards; ++k) {
      r.shard = k;
      const engine::OrbitRange part = engine::orbit_range(r);
      SCOPED_TRACE(std::to_string(orbits) + " orbits, part " + std::to_string(k) + " of " + std::to_string(c.shards));
      EXPECT_EQ(part.first, next);  // the parts follow one another
      // The longer parts first, none more than one longer than another.
      EXPECT_EQ(part.size(), k <= orbits % c.shards ? each + 1 : each);
      next = part.end;
    }
    EXPECT_EQ(next, orbits);  // and make the whole list
  }
  request::Request bad = request({500.0}, {53.0}, 1.0);
  for (const auto& [k, n] : {std::pair<std::size_t, std::size_t>{0, 4}, {5, 4}, {1, 0}}) {
    bad.shard = k;
    bad.shards = n;
    EXPECT_THROW(engine::orbit_range(bad), std::invalid_argument) << k << "/" << n;
  }
}

TEST(Engine, AShardHandsOnItsOrbitsOfTheSweep) {
  request::Request sweep = request({550.0, 1200.0, 35786.0}, {0.0, 53.0}, 2.0);
  const Collected all = computed(sweep);
  sweep.shards = 4;  // parts of 2, 2, 1 and 1 orbits
  std::size_t next_row = 0;
  for (std::size_t k = 1; k <= sweep.shards; ++k) {
    sweep.shard = k;
    const Collected part = computed(sweep);
    ASSERT_EQ(part.rows.size(), engine::orbit_range(sweep).size() * sweep.survey.latitudes_deg.size());
    for (const Collected::Row& got : part.rows) {
      const Collected::Row& want = all.rows[next_row++];
      EXPECT_EQ(got.orbit, want.orbit);
      EXPECT_EQ(got.height_km, want.height_km);
      EXPECT_EQ(got.inclination_deg, want.inclination_deg);
      for (std::size_t l = 0; l < got.cells.size(); ++l)
        expect_same_bits(got.cells[l].minutes_per_day, want.cells[l].minutes_per_day, "minutes");
    }
  }
  EXPECT_EQ(next_row, all.rows.size());
}

TEST(Engine, ASweepAcrossStartsOfTheScannerIsEveryOrbitAlone) {
  // 4200 orbits of one row: more than one start of the scanner takes, so the
  // sweep runs on across a start's end, on several threads.
  std::vector<double> heights, inclinations;
  for (int i = 0; i < 70; ++i) heights.push_back(300.0 + 17.0 * i);
  for (int i = 0; i < 60; ++i) inclinations.push_back(3.0 * i);
  request::Request sweep = request(heights, inclinations, 30.0);
  sweep.survey.latitudes_deg = {42.0};
  sweep.threads = 4;
  const Collected all = computed(sweep);
  ASSERT_EQ(all.rows.size(), heights.size() * inclinations.size());
  for (std::size_t i = 0; i < all.rows.size(); i += 7) {
    request::Request alone = request({all.rows[i].height_km}, {all.rows[i].inclination_deg}, 30.0);
    alone.survey.latitudes_deg = {42.0};
    alone.threads = 1;
    const Collected want = computed(alone);
    for (std::size_t l = 0; l < 3; ++l) {
      expect_same_bits(all.rows[i].cells[l].minutes_per_day, want.rows[0].cells[l].minutes_per_day, "minutes");
      expect_same_bits(all.rows[i].cells[l].longest_pass_min, want.rows[0].cells[l].longest_pass_min, "longest");
    }
  }
}

TEST(Engine, AnOrbitThatFaultsEndsTheSweepAtItsTurn) {
  // The second orbit's height overflows its slant range's radicand: the
  // first orbit's rows are all handed on, then the fault comes.
  Collected sink;
  EXPECT_THROW(engine::compute(request({800.0, 1e200, 900.0}, {98.0}, 5.0), sink), num::ArithmeticFault);
  ASSERT_EQ(sink.rows.size(), 3u);
  for (const Collected::Row& row : sink.rows) EXPECT_EQ(row.orbit, 0u);
}

TEST(Engine, AnOrbitFormedAheadFaultsAtItsTurn) {
  // The orbits of a start of the scanner are formed while the start before
  // it is handed on: an orbit far into the sweep (a later start's) whose
  // height overflows still ends the sweep only at its turn, after every row
  // of every orbit before it.
  std::vector<double> heights(3000, 800.0);
  heights[2500] = 1e200;
  Collected sink;
  EXPECT_THROW(engine::compute(request(heights, {98.0}, 30.0), sink), num::ArithmeticFault);
  ASSERT_EQ(sink.rows.size(), 2500u * 3u);
  for (std::size_t i = 0; i < sink.rows.size(); ++i) ASSERT_EQ(sink.rows[i].orbit, i / 3) << "row " << i;
}

// What the calling thread's report sink holds when the sink is told of the
// orbit, of a too small step and of each row: with `stages`, a sink that
// writes between the stages of forming and delivers none of them itself.
struct Watched final : engine::Sink {
  const console::MemoryOutput& reports;
  bool stages;
  std::vector<std::string> events;
  Watched(const console::MemoryOutput& r, bool s) : reports(r), stages(s) {}
  bool orbit_in_stages(const engine::Orbit& orbit, geometry::FormedRun& run) override {
    if (!stages) return Sink::orbit_in_stages(orbit, run);
    events.push_back("stages: " + reports.text());
    return true;
  }
  bool orbit(const engine::Orbit&, const geometry::FormedRun&) override {
    events.push_back("orbit: " + reports.text());
    return true;
  }
  void step_too_small(const engine::Orbit&) override { events.push_back("step too small: " + reports.text()); }
  void row_begin(const engine::Orbit&, std::size_t j) override {
    events.push_back("row " + std::to_string(j) + ": " + reports.text());
  }
  void row(const engine::Orbit&, std::size_t, const std::vector<request::Cell>&) override {}
};

TEST(Engine, WhatFormingReportsReachesTheCallerBeforeTheRowsWhateverTheSinkDoes) {
  // At height 0 the slant range's radicand is slightly negative: sqrt
  // reports while the run is formed, and nothing faults. A step of 1e-8
  // degrees makes more than 2^31 - 1 node positions: after the step's
  // stage, nothing more is delivered or computed.
  const std::string domain = "sqrt: DOMAIN error\n";
  const struct {
    const char* what;
    double height, step;
    bool stages;
    std::vector<std::string> events;
  } cases[] = {
      {"a sink told the orbit", 0.0, 30.0, false, {"orbit: " + domain, "row 0: " + domain, "row 1: " + domain}},
      {"a sink of stages that delivers none", 0.0, 30.0, true, {"stages: ", "row 0: " + domain, "row 1: " + domain}},
      {"no reports", 800.0, 30.0, true, {"stages: ", "row 0: ", "row 1: "}},
      {"a step too small", 800.0, 1e-8, false, {"step too small: "}},
      {"a step too small before the slant range's report", 0.0, 1e-8, true, {"step too small: "}},
  };
  for (const auto& c : cases) {
    request::Request r = request({c.height}, {98.0}, c.step);
    r.survey.latitudes_deg = {0.5, 42.0};
    r.slant_ranges = false;  // the cells' own slant ranges would report at height 0 too
    console::MemoryOutput reports;
    const num::ScopedReportSink sink_of_reports(&reports);
    Watched sink(reports, c.stages);
    engine::compute(r, sink);
    EXPECT_EQ(sink.events, c.events) << c.what;
    // Delivered once, whoever delivered it.
    EXPECT_EQ(reports.text(), c.events.back().substr(c.events.back().find(": ") + 2)) << c.what;
  }
}

TEST(Engine, WhatFormingAheadReportsReachesTheCallerAtItsOrbitsTurn) {
  // The orbits of a later start are formed while the start before it is
  // handed on: the report of forming orbit 1050 (height 0) reaches the
  // caller's sink with that orbit, not while an orbit before it is handed on.
  const std::string domain = "sqrt: DOMAIN error\n";
  std::vector<double> heights(1100, 800.0);
  heights[1050] = 0.0;
  request::Request r = request(heights, {98.0}, 30.0);
  r.survey.latitudes_deg = {0.5, 42.0};
  r.slant_ranges = false;
  console::MemoryOutput reports;
  const num::ScopedReportSink sink_of_reports(&reports);
  Watched sink(reports, false);
  engine::compute(r, sink);
  ASSERT_EQ(sink.events.size(), 1100u * 3u);
  for (std::size_t e = 0; e < sink.events.size(); ++e) {
    const std::string& event = sink.events[e];
    const std::string kind = e % 3 == 0 ? "orbit: " : "row " + std::to_string(e % 3 - 1) + ": ";
    ASSERT_EQ(event, kind + (e >= 1050u * 3u ? domain : "")) << "event " << e;
  }
}

TEST(Engine, CellsAreTheFiguresOfTheRowsSums) {
  // A step of 7 degrees scans 51 node positions but divides by the real
  // 51.43; the rate takes the inclination in radians; the longest pass is
  // the widest single arc, not the sum.
  const request::Request r = request({800.0}, {98.0}, 7.0);
  const Collected got = computed(r);
  const std::vector<real> elevations(r.survey.elevations_deg.begin(), r.survey.elevations_deg.end());
  const geometry::RunQuantities q = reference::run_quantities(800.0, 98.0, 7.0, elevations);
  const real rate = geometry::relative_rate(800.0, geometry::RAD * 98.0);
  for (std::size_t j = 0; j < r.survey.latitudes_deg.size(); ++j) {
    const geometry::RowSums sums = reference::scan_sums(geometry::RAD * std::fabs(r.survey.latitudes_deg[j]), q);
    for (std::size_t l = 0; l < elevations.size(); ++l) {
      const request::Cell& cell = got.rows[j].cells[l];
      const real minutes = sums.arcrad[l] / (360.0 / 7.0) / geometry::TWOPI * 1440.0;
      expect_same_bits(cell.minutes_per_day, minutes.value(), "minutes");
      ASSERT_TRUE(cell.mean_pass_min && cell.longest_pass_min) << j << " " << l;
      const real meanarc = sums.arcrad[l] / sums.crossings[l];
      const real mean = meanarc / rate / 60.0;
      expect_same_bits(cell.mean_pass_min, mean.value(), "mean pass");
      const real longest = sums.longest[l] / rate / 60.0;
      expect_same_bits(cell.longest_pass_min, longest.value(), "longest pass");
      const real per_day = minutes / mean;
      expect_same_bits(cell.passes_per_day, per_day.value(), "passes per day");
    }
  }
}

TEST(Engine, ACellWithoutPassesHasNoDurations) {
  request::Request r = request({500.0}, {51.6}, 1.0);
  r.survey.latitudes_deg = {89.9};  // beyond the reach of every circle
  const Collected got = computed(r);
  for (const request::Cell& cell : got.rows[0].cells) {
    EXPECT_EQ(cell.minutes_per_day, 0.0);
    EXPECT_EQ(cell.passes_per_day, 0.0);
    EXPECT_FALSE(cell.mean_pass_min.has_value());
    EXPECT_FALSE(cell.longest_pass_min.has_value());
  }
}

// A row as text: its orbit, its index and the bits of every figure of its
// cells, so that two texts are equal only where every bit is.
std::string row_as_text(const engine::Orbit& orbit, std::size_t j, const std::vector<request::Cell>& cells) {
  std::string text = std::to_string(orbit.index) + " " + std::to_string(j);
  for (const request::Cell& cell : cells)
    for (const double figure : {cell.minutes_per_day, cell.slant_range_km, cell.passes_per_day,
                                cell.mean_pass_min.value_or(-1.0), cell.longest_pass_min.value_or(-1.0)}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &figure, sizeof bits);
      text += " " + std::to_string(bits);
    }
  return text + (cells.empty() || cells[0].mean_pass_min ? " p\n" : "\n");
}

// Makes each row's text on the scan's threads, and throws for the row
// `throws_at` (counted over the whole computation) as it makes it.
class BitsText final : public engine::RowText {
 public:
  BitsText(std::size_t rows_per_orbit, long throws_at) : rows_per_orbit_(rows_per_orbit), throws_at_(throws_at) {}
  void text(const engine::Orbit& orbit, std::size_t j, const std::vector<request::Cell>& cells,
            std::string& out) const override {
    if (static_cast<long>(orbit.index * rows_per_orbit_ + j) == throws_at_) throw std::logic_error("row text");
    out = row_as_text(orbit, j, cells);
  }

 private:
  std::size_t rows_per_orbit_;
  long throws_at_;
};

// The rows as text: made by the scan (a sink with a text maker), or at each
// row's turn from its cells (without).
struct Texts final : engine::Sink {
  std::shared_ptr<const engine::RowText> maker;
  std::string text;
  void row(const engine::Orbit& orbit, std::size_t j, const std::vector<request::Cell>& cells) override {
    text += row_as_text(orbit, j, cells);
  }
  std::shared_ptr<const engine::RowText> text_maker() const override { return maker; }
  void row_text(const engine::Orbit&, std::size_t, const std::string& row) override { text += row; }
};

std::string texts(const request::Request& r, std::shared_ptr<const engine::RowText> maker) {
  Texts sink;
  sink.maker = std::move(maker);
  engine::compute(r, sink);
  return sink.text;
}

TEST(Engine, RowsMadeAsTextByTheScanAreTheRowsOfTheirCells) {
  struct Case {
    const char* what;
    int orbits, latitudes;
    double step;
    int threads;
    bool passes;
  };
  // Many rows (whole rows on the threads), few (blocks of node positions,
  // summed and made on the calling thread), a sweep across the scanner's
  // starts, one thread.
  for (const Case& c : {Case{"90 rows", 1, 90, 0.5, 7, true}, Case{"90 rows, no passes", 1, 90, 0.5, 7, false},
                        Case{"3 rows", 1, 3, 0.05, 7, true}, Case{"4500 orbits", 4500, 1, 5.0, 4, false},
                        Case{"one thread", 2, 40, 1.0, 1, true}}) {
    std::vector<double> heights, inclinations{53.0, 98.0};
    for (int i = 0; i < (c.orbits + 1) / 2; ++i) heights.push_back(400.0 + 3.0 * i);
    request::Request r = request(heights, inclinations, c.step);
    r.passes = c.passes;
    r.threads = c.threads;
    r.survey.latitudes_deg.clear();
    for (int j = 0; j < c.latitudes; ++j) r.survey.latitudes_deg.push_back(-89.0 + 178.0 * j / c.latitudes);
    const std::string want = texts(r, nullptr);
    EXPECT_EQ(texts(r, std::make_shared<BitsText>(static_cast<std::size_t>(c.latitudes), -1)), want) << c.what;
  }
}

TEST(Engine, ARowTextThatThrowsEndsTheComputationAtItsTurn) {
  // Made ahead on the threads, row 37 throws: rows 0 to 36 are handed on,
  // then the exception comes, as it would from the row itself.
  request::Request r = request({800.0}, {98.0}, 0.5);
  r.threads = 7;
  r.survey.latitudes_deg.clear();
  for (int j = 0; j < 90; ++j) r.survey.latitudes_deg.push_back(-89.0 + 2.0 * j);
  const std::string all = texts(r, nullptr);
  Texts sink;
  sink.maker = std::make_shared<BitsText>(90, 37);
  EXPECT_THROW(engine::compute(r, sink), std::logic_error);
  std::size_t lines = 0, end = 0;
  while (lines < 37 && (end = all.find('\n', end)) != std::string::npos) ++lines, ++end;
  EXPECT_EQ(sink.text, all.substr(0, end));
}

TEST(Engine, AnOrbitThatFaultsEndsASweepMadeAsTextAtItsTurn) {
  Texts sink;
  sink.maker = std::make_shared<BitsText>(3, -1);
  EXPECT_THROW(engine::compute(request({800.0, 1e200, 900.0}, {98.0}, 5.0), sink), num::ArithmeticFault);
  EXPECT_EQ(sink.text, texts(request({800.0}, {98.0}, 5.0), nullptr));
}

TEST(SouthernMirror, ASouthernRowIsTheNorthernRow) {
  for (double latitude : {0.1, 20.0, 42.0, 89.9, 90.0}) {
    EXPECT_EQ(geometry::scan_latitude(-latitude).value(), geometry::scan_latitude(latitude).value()) << latitude;
    const real lat = geometry::RAD * latitude;
    EXPECT_EQ(geometry::scan_latitude(latitude).value(), lat.value()) << latitude;
  }
  const Collected got = computed(request({800.0}, {98.0}, 1.0));
  request::Request north = request({800.0}, {98.0}, 1.0);
  north.survey.latitudes_deg = {42.0};
  const Collected want = computed(north);
  for (std::size_t l = 0; l < 3; ++l)
    expect_same_bits(got.rows[0].cells[l].minutes_per_day, want.rows[0].cells[l].minutes_per_day, "minutes");
}

TEST(SlantRange, AtTheHorizonIsTheMaximumAndRisesToTheHeight) {
  for (double height : {1e-3, 550.0, 800.0, 35786.0, 1e6}) {
    // At elevation 0 the report's figure, bit for bit.
    EXPECT_EQ(geometry::slant_range(height, 0.0).value(), geometry::max_slant_range(height).value()) << height;
    // The law of sines in the triangle of the elevation circle: s / sin(B) =
    // c / sin(C), with B the circle's radius and C = e + 90 degrees.
    for (double e_deg : {5.0, 30.0, 70.0, 89.0}) {
      if (height < 1.0) {
        // So near the ground the Earth is flat: s = height / sin(e), to within
        // height / (REARTH sin^2(e)), 2e-5 at 5 degrees.
        const double flat = height / std::sin(e_deg * M_PI / 180.0);
        EXPECT_NEAR(geometry::slant_range(height, geometry::RAD * e_deg).value() / flat, 1.0, 3e-5) << e_deg;
        continue;
      }
      const double e = e_deg * M_PI / 180.0;
      const double c = height + 6378.145;
      const double B = M_PI - (std::asin(std::sin(e + M_PI / 2) * 6378.145 / c) + e + M_PI / 2);
      const double want = c * std::sin(B) / std::sin(e + M_PI / 2);
      // RAD's ten-digit pi moves the elevation by 1e-10 of itself.
      EXPECT_NEAR(geometry::slant_range(height, geometry::RAD * e_deg).value() / want, 1.0, 1e-9)
          << height << " km at " << e_deg;
    }
  }
  // Straight up the range is the height.
  EXPECT_NEAR(geometry::slant_range(800.0, geometry::HALFPI).value(), 800.0, 1e-6);
}

}  // namespace

namespace {

// What a scan's progress was told: each telling of the threads' work with
// the count of the rows' turns told before it.
class ProgressRecord final : public engine::ScanProgress {
 public:
  struct Told {
    std::int64_t done, total, turns;
  };
  void advanced(int, std::int64_t, std::int64_t) override { ++turns_; }
  void computed(std::int64_t done, std::int64_t total) override {
    EXPECT_FALSE(telling_.exchange(true)) << "told by two threads at once";
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      told_.push_back({done, total, turns_.load()});
    }
    telling_ = false;
  }
  std::vector<Told> told() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return told_;
  }

 private:
  std::atomic<std::int64_t> turns_{0};
  std::atomic<bool> telling_{false};
  std::mutex mutex_;
  std::vector<Told> told_;
};

// Rows of about 900000 node positions (a step of 0.0004 degrees), some 0.1 s
// of a thread's work each.
constexpr double long_row_step = 0.0004;
constexpr std::int64_t long_row_positions = 900000;  // 360 / 0.0004, give or take one

// The threads tell what they compute while the calling thread still waits
// for the first row, one at a time, in counts that only grow, against all
// the node positions of the scan; once the scan is gone, nothing more, also
// from a helper still computing.
TEST(ScanProgress, TheThreadsTellTheirWorkBeforeTheRowsTurnsAndNotAfterTheScan) {
  const geometry::FormedRun run =
      geometry::form_run(800.0, 98.0, long_row_step, {0.0, 10.0, 30.0}, request::Evaluation::sound);
  const int rows = 8;
  std::vector<geometry::ScanRow> scan_rows;
  for (int j = 0; j < rows; ++j) scan_rows.push_back({0, geometry::RAD * (10.0 + j)});
  ProgressRecord record;
  const engine::FastScanner scanner(2, &record, engine::Cut::whole_rows);
  std::unique_ptr<geometry::RowScans> scans = scanner.start({run.q}, scan_rows, false);
  scans->scan_row(0);
  scans->scan_row(1);
  scans.reset();  // a helper may still be in a row
  const std::size_t told_in_the_scan = record.told().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<ProgressRecord::Told> told = record.told();
  EXPECT_EQ(told.size(), told_in_the_scan) << "told after the scan was gone";
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0].turns, 0) << "nothing told before the first row's turn";
  EXPECT_GT(told[0].done, 0);
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_GE(told[i].total, rows * (long_row_positions - 1));
    EXPECT_LE(told[i].total, rows * long_row_positions);
    if (i > 0) {
      EXPECT_EQ(told[i].total, told[0].total);
      EXPECT_GE(told[i].done, told[i - 1].done);
    }
  }
}

// In a sweep whose orbits share a start of the scanner, each telling is of
// one orbit's node positions, of the orbit whose turn it is.
TEST(ScanProgress, ASweepTellsTheWorkOfTheOrbitWhoseTurnItIs) {
  request::Request r = request({800.0, 900.0, 1000.0}, {98.0}, long_row_step);
  r.survey.latitudes_deg = {10.0, 20.0, 30.0, 40.0};
  r.passes = false;
  // One thread computes each row at its turn, so that the third orbit's rows
  // are computed, and told, after its first row's turn, however loaded the
  // machine (with helpers they may all be done before it).
  r.threads = 1;
  ProgressRecord record;
  Collected sink;
  engine::compute(r, sink, {nullptr, &record});
  ASSERT_EQ(sink.rows.size(), 12u);
  const std::vector<ProgressRecord::Told> told = record.told();
  ASSERT_FALSE(told.empty());
  for (const ProgressRecord::Told& t : told) {
    EXPECT_GE(t.total, 4 * (long_row_positions - 1));
    EXPECT_LE(t.total, 4 * long_row_positions);
    EXPECT_GE(t.done, 0);
    EXPECT_LE(t.done, t.total);
  }
  // The last orbit's work is told as its own, from nothing: some telling
  // after its first row's turn counts less than the whole orbit.
  bool third_orbit_told = false;
  for (const ProgressRecord::Told& t : told) third_orbit_told = third_orbit_told || (t.turns > 8 && t.done < t.total);
  EXPECT_TRUE(third_orbit_told);
}

}  // namespace
