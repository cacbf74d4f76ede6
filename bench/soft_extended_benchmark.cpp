// The extended format in integers (SoftExtended) against the hardware's
// (long double), in nanoseconds per operation ("per_op"):
//
// - each of + - * / with the store of its result to double, over 1024
//   independent operand pairs of the model's magnitudes (throughput);
// - the same operation in a dependent chain, each result an operand of the
//   next (latency);
// - the formula shapes of the scan: k * s + s / 2 - p, (a * b) / c and
//   (a + b) / 2, stored;
// - the arithmetic of one node position and its five passes as the scan
//   forms it, with the math library's calls between the operations
//   ("per_node": nanoseconds per node position), the figure that decides
//   what a soft build costs against the x87 one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/soft_extended.hpp"

namespace {

using num::SoftExtended;

double store(long double x) { return static_cast<double>(x); }
double store(SoftExtended x) { return x.to_double(); }

constexpr int pairs = 1024;

struct Operands {
  std::vector<double> a, b, c;
  std::vector<std::int32_t> k;
};

// Magnitudes as in the model: angles, sines and ratios between 1e-3 and 1e1.
const Operands& operands() {
  static const Operands o = [] {
    Operands r;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-3.0, 1.0);
    for (int i = 0; i < pairs; ++i) {
      const auto value = [&] { return ((rng() & 1) ? 1.0 : -1.0) * std::pow(10.0, exponent(rng)); };
      r.a.push_back(value());
      r.b.push_back(value());
      r.c.push_back(value());
      r.k.push_back(static_cast<std::int32_t>(rng() % 3600000));
    }
    return r;
  }();
  return o;
}

void per_operation(benchmark::State& state, std::int64_t operations_per_iteration) {
  state.counters["per_op"] =
      benchmark::Counter(static_cast<double>(operations_per_iteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class T, class Operation>
void throughput(benchmark::State& state, Operation operation) {
  const Operands& o = operands();
  std::vector<double> out(pairs);
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) out[i] = store(operation(T(o.a[i]), T(o.b[i])));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_operation(state, pairs);
}

// Each result, stored, is the next left operand; the right operands keep
// the chain's values bounded (a + b - b, a * b / b).
template <class T, class Operation>
void latency(benchmark::State& state, Operation operation) {
  const Operands& o = operands();
  double x = 1.0;
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) x = store(operation(T(x), T(o.b[i])));
    benchmark::DoNotOptimize(x);
  }
  per_operation(state, pairs);
}

template <class T>
void add(benchmark::State& state) {
  throughput<T>(state, [](T a, T b) { return a + b; });
}
template <class T>
void subtract(benchmark::State& state) {
  throughput<T>(state, [](T a, T b) { return a - b; });
}
template <class T>
void multiply(benchmark::State& state) {
  throughput<T>(state, [](T a, T b) { return a * b; });
}
template <class T>
void divide(benchmark::State& state) {
  throughput<T>(state, [](T a, T b) { return a / b; });
}
template <class T>
void add_chain(benchmark::State& state) {
  latency<T>(state, [](T a, T b) { return a + b - b; });
}
template <class T>
void multiply_chain(benchmark::State& state) {
  latency<T>(state, [](T a, T b) { return a * b / b; });
}

// The formula shapes: the operations of one formula counted as one each.
template <class T>
void formulas(benchmark::State& state) {
  const Operands& o = operands();
  std::vector<double> out(3 * pairs);
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) {
      out[3 * i] = store(T(o.k[i]) * o.a[i] + T(o.a[i]) / T(2) - o.c[i]);
      out[3 * i + 1] = store(T(o.a[i]) * o.b[i] / o.c[i]);
      out[3 * i + 2] = store((T(o.a[i]) + o.b[i]) / T(2));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_operation(state, 9 * pairs);
}

// One row of node positions at latitude 42 degrees for 800 km and 98
// degrees, step 0.1: each node triangle and each of its five passes with the
// extended operations and the math calls in the order the scan makes them.
template <class T>
void node_positions(benchmark::State& state) {
  constexpr double PI = 3.14159265358979323846;
  const double step = PI / 1800.0, incl = 98.0 * PI / 180.0, lat = 42.0 * PI / 180.0;
  const double coslat = std::cos(lat), sinlat = std::sin(lat);
  const double mindist[5] = {0.4767, 0.3968, 0.3307, 0.1692, 0.0403};
  double sinb[5];
  for (int l = 0; l < 5; ++l) sinb[l] = std::sin(mindist[l]);
  constexpr int n = 3600;
  std::int64_t operations = 0;
  for (auto _ : state) {
    double sum[5] = {};
    operations = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      const double dlon = store(T(k) * step + T(step) / T(2) - PI);
      const double tonode = std::acos(store(T(coslat) * std::cos(dlon)));
      const double sinc = std::sin(tonode);
      const double A = std::asin(store(T(sinlat) / sinc));
      const double B = dlon >= 0.0 ? std::fabs(store(T(A) - incl)) : std::fabs(store(T(PI) - (T(A) + incl)));
      const double sinB = std::sin(B);
      operations += 10;
      for (int l = 0; l < 5; ++l) {
        const double test = store(T(sinc) * sinB / sinb[l]);
        operations += 2;
        if (!(test < 1.0)) continue;
        double a1 = std::asin(test);
        const double tanhalf = std::tan(store((T(tonode) + mindist[l]) / T(2)));
        double y = store(T(std::cos(store((T(a1) + B) / T(2)))) * tanhalf);
        const double los = store(T(2) * std::atan2(y, std::cos(store((T(a1) - B) / T(2)))));
        a1 = store(T(PI) - a1);
        y = store(T(std::cos(store((T(a1) + B) / T(2)))) * tanhalf);
        const double aos = store(T(2) * std::atan2(y, std::cos(store((T(a1) - B) / T(2)))));
        double artest = std::fabs(store(T(aos) - los));
        if (artest > PI) artest = store(T(2 * PI) - artest);
        sum[l] = store(T(sum[l]) + artest);
        operations += 18;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_node"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ops_per_node"] = static_cast<double>(operations) / n;
}

#define SKYCOV_BOTH(function)                                                \
  BENCHMARK_TEMPLATE(function, long double)->Name(#function "/long_double"); \
  BENCHMARK_TEMPLATE(function, SoftExtended)->Name(#function "/soft")

SKYCOV_BOTH(add);
SKYCOV_BOTH(subtract);
SKYCOV_BOTH(multiply);
SKYCOV_BOTH(divide);
SKYCOV_BOTH(add_chain);
SKYCOV_BOTH(multiply_chain);
SKYCOV_BOTH(formulas);
SKYCOV_BOTH(node_positions);

}  // namespace

BENCHMARK_MAIN();
