// A sweep of many small orbits given to the scanner in one start: 121
// heights (300 to 1500 km by 10) times 181 inclinations (0 to 180 degrees by
// 1), one latitude (42 degrees), three elevations (0, 10, 20 degrees), step
// 1 degree: 21,901 rows of 360 node positions.
//
// Each round times, in this process, the scan of all rows on one thread
// (T1), N such single-thread scans at once on N threads (TN: the machine's
// parallel capacity is N T1 / TN), and the scan on N threads (Td); it
// prints the speed-up T1 / Td and its share of the capacity, then the
// medians over the rounds. The rows are also scanned with one start per
// orbit, as a front end that starts each orbit alone would. The sums of the
// threaded scan are checked against the single thread's, bit for bit.
//
//     sweep_benchmark [ROUNDS [THREADS]]   (default 5 rounds, every CPU)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"

namespace {

using geometry::real;
using Clock = std::chrono::steady_clock;

struct Sweep {
  std::vector<geometry::RunQuantities> runs;
  std::vector<geometry::ScanRow> rows;
};

Sweep sweep() {
  Sweep s;
  const std::vector<real> elevations = {0.0, 10.0, 20.0};
  for (int h = 0; h <= 120; ++h) {
    for (int i = 0; i <= 180; ++i) {
      geometry::FormedRun run =
          geometry::form_run(300.0 + 10.0 * h, static_cast<double>(i), 1.0, elevations, geometry::Evaluation::literal);
      s.rows.push_back({static_cast<int>(s.runs.size()), geometry::RAD * 42.0});
      s.runs.push_back(std::move(run.q));
    }
  }
  return s;
}

// The scan of every row in one start; the sums of all rows, one after the
// other.
std::vector<double> scan(const Sweep& s, int threads) {
  const engine::FastScanner scanner(threads);
  const std::unique_ptr<geometry::RowScans> rows = scanner.start(s.runs, s.rows);
  std::vector<double> sums;
  sums.reserve(s.rows.size() * 3);
  for (std::size_t j = 0; j < s.rows.size(); ++j) {
    for (real sum : rows->scan_row(static_cast<int>(j)).arcrad) sums.push_back(sum.value());
  }
  return sums;
}

// One start per orbit: each orbit's single row is too small to share.
double scan_orbit_by_orbit(const Sweep& s, int threads) {
  const engine::FastScanner scanner(threads);
  double total = 0.0;
  for (const geometry::ScanRow& row : s.rows) {
    total += scanner.start(s.runs[static_cast<std::size_t>(row.run)], {row.lat})->scan_row(0).arcrad[0].value();
  }
  return total;
}

template <typename Work>
double milliseconds(Work work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `copies` single-thread scans at once, started together.
double at_once(const Sweep& s, int copies) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < copies; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      scan(s, 1);
    });
  }
  while (ready.load() < copies) std::this_thread::yield();
  const auto start = Clock::now();
  go = true;
  for (std::thread& t : threads) t.join();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : engine::hardware_threads();
  const Sweep s = sweep();
  const std::vector<double> alone = scan(s, 1);
  if (scan(s, threads) != alone) {
    std::fprintf(stderr, "sweep_benchmark: the threaded scan's sums differ from one thread's\n");
    return 1;
  }
  std::printf("sweep of %zu orbits, one row each, 360 node positions x 3 circles; %d threads\n", s.rows.size(),
              threads);
  std::printf("%6s %10s %10s %10s %10s %9s %9s %9s\n", "round", "T1 ms", "TN ms", "Td ms", "orbit ms", "capacity",
              "speed-up", "share");
  std::vector<double> capacities, speedups, shares, by_orbit;
  for (int round = 0; round < rounds; ++round) {
    const double one = milliseconds([&] { scan(s, 1); });
    const double many = at_once(s, threads);
    const double all = milliseconds([&] { scan(s, threads); });
    const double orbits = milliseconds([&] { scan_orbit_by_orbit(s, threads); });
    const double capacity = threads * one / many;
    capacities.push_back(capacity);
    speedups.push_back(one / all);
    shares.push_back(one / all / capacity);
    by_orbit.push_back(one / orbits);
    std::printf("%6d %10.1f %10.1f %10.1f %10.1f %9.2f %9.2f %8.0f%%\n", round, one, many, all, orbits, capacity,
                one / all, 100.0 * one / all / capacity);
  }
  std::printf("median: capacity %.2f, speed-up %.2f, share of the capacity %.0f%%, one start per orbit %.2f\n",
              median(capacities), median(speedups), 100.0 * median(shares), median(by_orbit));
  return 0;
}
