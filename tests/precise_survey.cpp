// The measurement of docs/design.md ("The band"): random rows of the command
// line's range, each scanned by the program in the literal and in the sound
// evaluation and by the model in MPFR (tests/precise_model, exact
// half-turn); one line per row with the largest error of each evaluation
// over its cells, relative to max(cell, 1 min/day), and whether the sound
// evaluation changed the row's bits, then the summary.
//
//     precise_survey SEED STEP ROWS
//     precise_survey HEIGHT INCLINATION STEP LATITUDE      (one row)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "precise_model.hpp"
#include "reference_scan.hpp"

namespace {

struct Summary {
  int rows = 0, changed = 0, reports = 0, literal_misses = 0, sound_misses = 0;
  double literal_worst = 0.0, sound_worst = 0.0;
};

// The largest error of a row's cells against the model's; infinite where
// the scan faulted.
double worst_error(const reference::ScanOutcome& got, const precise::Row& want, double nrsteps) {
  if (got.fault) return INFINITY;
  double worst = 0.0;
  for (std::size_t l = 0; l < got.arcrad.size(); ++l) {
    const double cell = geometry::average_time(got.arcrad[l], nrsteps).value();
    const double model = want.minutes_per_day[l];
    worst = std::max(worst, std::fabs(cell - model) / std::max(std::fabs(model), 1.0));
  }
  return worst;
}

void survey_row(double height, double inclination, double step, double latitude, Summary& summary) {
  const std::vector<double> elevations = {0.0, 5.0, 10.0, 30.0, 70.0, 89.0};
  geometry::RunQuantities q = reference::run_quantities(height, inclination, step,
                                                        std::vector<num::real>(elevations.begin(), elevations.end()));
  const precise::Model model(height, inclination, step, elevations, geometry::node_positions(q.nrsteps),
                             precise::HalfTurns::exact);
  const precise::Row want = model.row(latitude);
  const num::real lat = geometry::RAD * std::fabs(latitude);
  const reference::ScanOutcome literal = reference::scan_outcome(lat, q, engine::FastScanner(4));
  q.evaluation = geometry::Evaluation::sound;
  const reference::ScanOutcome sound = reference::scan_outcome(lat, q, engine::FastScanner(4));
  const double literal_error = worst_error(literal, want, q.nrsteps.value());
  const double sound_error = worst_error(sound, want, q.nrsteps.value());
  const bool changed = literal.fault || literal.arcrad != sound.arcrad;
  std::printf("%-12.9g %-12.9g %-10.6g %-14.9g literal %8.1e sound %8.1e %s%s\n", height, inclination, step, latitude,
              literal_error, sound_error, changed ? "changed" : "same bits", sound.reports.empty() ? "" : " REPORTS");
  ++summary.rows;
  summary.changed += changed;
  summary.reports += !sound.reports.empty() || sound.fault.has_value();
  summary.literal_misses += !(literal_error <= 1e-6);
  summary.sound_misses += !(sound_error <= 1e-6);
  summary.literal_worst = std::max(summary.literal_worst, literal_error);
  summary.sound_worst = std::max(summary.sound_worst, sound_error);
}

}  // namespace

int main(int argc, char** argv) {
  Summary summary;
  if (argc == 5) {
    survey_row(std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), summary);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: precise_survey SEED STEP ROWS | precise_survey HEIGHT INCLINATION STEP LATITUDE\n");
    return 2;
  }
  std::mt19937_64 random(std::strtoull(argv[1], nullptr, 10));
  const double step = std::atof(argv[2]);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  for (int r = std::atoi(argv[3]); r > 0; --r) {
    const double inclination = uniform(0.0, 180.0);
    const double latitude = uniform(-90.0, 90.0);
    const double height = std::exp(uniform(std::log(200.0), std::log(40000.0)));
    survey_row(height, inclination, step, latitude, summary);
  }
  std::printf(
      "rows %d: literal worst %.2g, %d above 1e-6; sound worst %.2g, %d above 1e-6; %d changed; %d with reports\n",
      summary.rows, summary.literal_worst, summary.literal_misses, summary.sound_worst, summary.sound_misses,
      summary.changed, summary.reports);
}
