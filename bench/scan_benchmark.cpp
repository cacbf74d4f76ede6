// The scan of all six latitude rows of a run (800 km, 98 degrees), as the
// dialogue asks for them: the straightforward scan against the program's, on
// one thread and on all the hardware has. "per_node" is the wall time per
// node position of one row (n node positions x 6 rows per scan).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "reference_scan.hpp"
#include "skycov/progress.hpp"

namespace {

using geometry::real;

struct Run {
  geometry::RunQuantities q{};
  std::vector<real> lat;
  std::int64_t positions = 0;  // node positions of all rows
};

Run run_for_step(double step) {
  const geometry::Survey survey = geometry::model_survey();
  Run run;
  run.q = reference::run_quantities(800.0, 98.0, step, survey.elevations);
  for (real latitude : survey.latitudes) run.lat.push_back(geometry::RAD * latitude);
  run.positions =
      static_cast<std::int64_t>(geometry::node_positions(run.q.nrsteps)) * static_cast<std::int64_t>(run.lat.size());
  return run;
}

void scan_rows(benchmark::State& state, const geometry::Scanner& scanner, double step) {
  const Run run = run_for_step(step);
  double sink = 0.0;
  for (auto _ : state) {
    const std::unique_ptr<geometry::RowScans> rows = scanner.start(run.q, run.lat);
    for (std::size_t j = 0; j < run.lat.size(); ++j) sink += rows->scan_row(static_cast<int>(j)).arcrad[0].value();
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * run.positions);
  state.counters["per_node"] = benchmark::Counter(
      static_cast<double>(run.positions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Steps in thousandths of a degree.
double step_of(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 1000.0; }

void BM_ReferenceScan(benchmark::State& state) { scan_rows(state, reference::ReferenceScanner(), step_of(state)); }

void BM_FastScanOneThread(benchmark::State& state) {
  const engine::FastScanner scanner(1);
  scan_rows(state, scanner, step_of(state));
}

void BM_FastScanAllThreads(benchmark::State& state) {
  const engine::FastScanner scanner;
  scan_rows(state, scanner, step_of(state));
}

// With the progress line of a terminal fed after every block (drawn into
// memory): what it costs the scan.
void BM_FastScanWithProgress(benchmark::State& state) {
  console::MemoryOutput terminal;
  skycov::ProgressLine progress(terminal);
  progress.begin({"0.1", "20", "34", "42", "64", "89.9"});
  const engine::FastScanner scanner(engine::hardware_threads(), &progress);
  scan_rows(state, scanner, step_of(state));
}

// Scaling: steps 0.1 and 0.001 degrees on 1, 2, 4, 8 and 15 threads.
void BM_FastScanThreads(benchmark::State& state) {
  const engine::FastScanner scanner(static_cast<int>(state.range(1)));
  scan_rows(state, scanner, step_of(state));
}

// The cut that the shape chooses, measured: R rows from 0 to 89 degrees at
// the step, scanned in whole rows and in blocks on all threads. By its
// shape the scan goes in whole rows from 4 rows per thread on.
void BM_Cut(benchmark::State& state) {
  const double step = step_of(state);
  Run run;
  run.q = reference::run_quantities(800.0, 98.0, step, geometry::model_survey().elevations);
  const auto rows = static_cast<int>(state.range(1));
  for (int j = 0; j < rows; ++j) run.lat.push_back(geometry::RAD * (89.0 * j / rows));
  run.positions = static_cast<std::int64_t>(geometry::node_positions(run.q.nrsteps)) * rows;
  const engine::FastScanner scanner(engine::hardware_threads(), nullptr,
                                    state.range(2) == 0 ? engine::Cut::whole_rows : engine::Cut::blocks);
  double sink = 0.0;
  for (auto _ : state) {
    const std::unique_ptr<geometry::RowScans> scans = scanner.start(run.q, run.lat);
    for (int j = 0; j < rows; ++j) sink += scans->scan_row(j).arcrad[0].value();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["per_node"] = benchmark::Counter(
      static_cast<double>(run.positions), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Steps 1, 0.1 and 0.01 degrees (the reference at 0.001 takes seconds).
BENCHMARK(BM_ReferenceScan)->Arg(1000)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastScanOneThread)->Arg(1000)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastScanAllThreads)->Arg(1000)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastScanWithProgress)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastScanThreads)
    ->ArgsProduct({{100, 1}, {1, 2, 4, 8, 15}})
    ->ArgNames({"step_mdeg", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_Cut)
    ->ArgsProduct({{100, 10}, {6, 15, 30, 60, 120, 240}, {0, 1}})
    ->ArgNames({"step_mdeg", "rows", "blocks"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
