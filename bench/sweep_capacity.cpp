// A sweep of orbits on all the CPUs against the machine's parallel capacity,
// measured the same way in the same run: 121 heights x 181 inclinations
// (300:1500:10 km, 0:180:1 degrees), latitude 42, elevations 0, 10 and 30, a
// step of 1 degree, computed by the engine as the command line asks for it.
//
//     sweep_capacity [ROUNDS]        (default 5)
//
// Each round times, one after the other:
//  1. the sweep on one thread (T1);
//  2. the sweep on the engine's default threads, every CPU the process may
//     use (Tall);
//  3. P copies of the one-thread sweep at once, each in a process of its
//     own, P being that count of CPUs (TP).
// The machine's capacity is P T1 / TP, the one-thread sweeps it does at once
// in the time of one; the sweep's share of it is (T1 / Tall) / capacity, and
// its target 80 %. The line "median" takes the median of each column over
// the rounds. Before the timing the cells of the default threads are
// compared bit for bit with those of one thread.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/row_scans.hpp"

namespace {

request::Request sweep(int threads) {
  request::Request request;
  for (int h = 300; h <= 1500; h += 10) request.orbits.heights_km.push_back(h);
  for (int i = 0; i <= 180; ++i) request.orbits.inclinations_deg.push_back(i);
  request.survey.latitudes_deg = {42.0};
  request.survey.elevations_deg = {0.0, 10.0, 30.0};
  request.survey.step_deg = 1.0;
  request.threads = threads;
  return request;
}

// Every cell's minutes per day, in order.
struct Minutes final : engine::Sink {
  std::vector<double> values;
  void row(const engine::Orbit&, std::size_t, const std::vector<request::Cell>& cells) override {
    for (const request::Cell& cell : cells) values.push_back(cell.minutes_per_day);
  }
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double timed_sweep(int threads) {
  Minutes sink;
  const Clock::time_point start = Clock::now();
  engine::compute(sweep(threads), sink);
  return seconds_since(start);
}

// `copies` one-thread sweeps at once, each in a process of its own.
double timed_copies(int copies) {
  const Clock::time_point start = Clock::now();
  std::vector<pid_t> children;
  for (int c = 0; c < copies; ++c) {
    const pid_t child = fork();
    if (child < 0) {
      std::perror("sweep_capacity: fork");
      std::exit(1);
    }
    if (child == 0) {
      Minutes sink;
      engine::compute(sweep(1), sink);
      _exit(sink.values.empty() ? 1 : 0);
    }
    children.push_back(child);
  }
  bool all_ran = true;
  for (const pid_t child : children) {
    int status = 0;
    all_ran = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all_ran;
  }
  if (!all_ran) {
    std::fprintf(stderr, "sweep_capacity: a copy of the sweep did not run to its end\n");
    std::exit(1);
  }
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string cpu_model() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "?";
}

std::string load_average() {
  std::ifstream load("/proc/loadavg");
  std::string one, five, fifteen;
  load >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "usage: sweep_capacity [ROUNDS]\n");
    return 2;
  }
  const int cpus = engine::hardware_threads();
  std::printf("machine: %d CPUs usable, %s, load average %s\n", cpus, cpu_model().c_str(), load_average().c_str());
  std::printf("sweep: 121 x 181 orbits (300:1500:10 km, 0:180:1 degrees), latitude 42, elevations 0,10,30, step 1\n");

  Minutes one, all;
  engine::compute(sweep(1), one);
  engine::compute(sweep(0), all);
  if (one.values.size() != all.values.size() ||
      std::memcmp(one.values.data(), all.values.data(), one.values.size() * sizeof(double)) != 0) {
    std::fprintf(stderr, "sweep_capacity: the cells on %d threads differ from those on one\n", cpus);
    return 1;
  }
  std::printf("cells: %zu, the same bits on one thread and on %d\n", one.values.size(), cpus);

  std::printf("%-7s %12s %12s %14s %9s %9s %7s\n", "round", "one thread", "all threads", "copies at once", "speed-up",
              "capacity", "share");
  std::vector<double> t1s, talls, tps, speedups, capacities, shares;
  for (int round = 1; round <= rounds; ++round) {
    const double t1 = timed_sweep(1), tall = timed_sweep(0), tp = timed_copies(cpus);
    const double speedup = t1 / tall, capacity = cpus * t1 / tp, share = speedup / capacity;
    t1s.push_back(t1);
    talls.push_back(tall);
    tps.push_back(tp);
    speedups.push_back(speedup);
    capacities.push_back(capacity);
    shares.push_back(share);
    std::printf("%-7d %10.3f s %10.3f s %12.3f s %8.2fx %8.2fx %6.1f%%\n", round, t1, tall, tp, speedup, capacity,
                100.0 * share);
  }
  const double share = median(shares);
  std::printf("%-7s %10.3f s %10.3f s %12.3f s %8.2fx %8.2fx %6.1f%%\n", "median", median(t1s), median(talls),
              median(tps), median(speedups), median(capacities), 100.0 * share);
  std::printf("target: at least 80%% of the capacity: %s\n", share >= 0.8 ? "met" : "not met");
  return 0;
}
