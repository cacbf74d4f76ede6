// The vector evaluation: its math functions give the same bits at every
// width and stay within their bound of a long double reference; its scan
// gives the same bits on any number of threads and any cut of the node
// positions; its cells agree with the literal extended evaluation outside
// the band and with the model in MPFR inside it; the program refuses it
// in a build without the vector math library; and the numpy peer that the
// benchmarks time it against (bench/numpy_peer.py) computes the same model;
// the band's test in double that the vector batches take ahead of the
// extended one never rules out a pass that the extended one takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "accepted_rows.hpp"
#include "csv_reader.hpp"
#include "engine/row_scans.hpp"
#include "geometry/band.hpp"
#include "geometry/batch.hpp"
#include "geometry/constants.hpp"
#include "geometry/passes.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/vector_math.hpp"
#include "precise_model.hpp"
#include "program_runner.hpp"
#include "reference_scan.hpp"

namespace {

namespace vm = geometry::vector_math;
using num::real;

#define SKIP_WITHOUT_VECTOR_MATH() \
  if (!vm::available()) GTEST_SKIP() << "built without the vector math library (SKYCOV_VECTOR_MATH=OFF)"

std::uint64_t bits(double x) {
  std::uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The units in the last place of double between got and the long double want.
double ulps(double got, long double want) {
  if (want == 0.0L) return got == 0.0 ? 0.0 : HUGE_VAL;
  const double w = static_cast<double>(want);
  const double ulp = std::nextafter(std::fabs(w), HUGE_VAL) - std::fabs(w);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / ulp);
}

struct Function {
  const char* name;
  void (*vector)(const double*, double*, int);
  long double (*reference)(long double);
  double low, high;  // the arguments drawn
};

// The scan's arguments: node offsets and half-sums up to a few turns, the
// sines of the triangles in [-1, 1].
const Function functions[] = {
    {"cos", vm::cos, cosl, -7.0, 7.0},    {"sin", vm::sin, sinl, -7.0, 7.0},    {"tan", vm::tan, tanl, -3.2, 3.2},
    {"asin", vm::asin, asinl, -1.0, 1.0}, {"acos", vm::acos, acosl, -1.0, 1.0},
};

// The lanes of each width this machine has, the widest first.
std::vector<int> widths() {
  std::vector<int> lanes;
  for (int width : {8, 4, 1})
    if (width <= vm::widest_lanes()) lanes.push_back(width);
  return lanes;
}

// f over in at each width: the bits of each width's values, widest first.
template <class Call>
std::vector<std::vector<std::uint64_t>> at_each_width(Call call, int n) {
  std::vector<std::vector<std::uint64_t>> all;
  std::vector<double> out(static_cast<std::size_t>(n));
  for (int lanes : widths()) {
    vm::force_lanes(lanes);
    EXPECT_EQ(vm::taken_lanes(), lanes);
    call(out.data());
    std::vector<std::uint64_t> b;
    for (double x : out) b.push_back(bits(x));
    all.push_back(b);
  }
  vm::force_lanes(0);
  return all;
}

double from_bits(std::uint64_t b) {
  double x = 0.0;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Every width gives the same bits as the scalar form, at every place in the
// array (the lanes and the tail), and each value is within 1 ulp of the long
// double function's (the library's bound; the reference's own error is 2^-11
// of that).
TEST(VectorMath, WidthsAgreeBitForBitWithinTheirBound) {
  SKIP_WITHOUT_VECTOR_MATH();
  std::printf("widths: up to %d lanes\n", vm::widest_lanes());
  std::mt19937_64 random(28);
  constexpr int n = 4099;  // not a multiple of the lanes
  std::vector<double> in(n), y(n);
  for (const Function& f : functions) {
    SCOPED_TRACE(f.name);
    std::uniform_real_distribution<double> draw(f.low, f.high);
    for (double& x : in) x = draw(random);
    in[0] = 0.0, in[1] = -0.0, in[2] = f.high, in[3] = f.low;
    const auto all = at_each_width([&](double* out) { f.vector(in.data(), out, n); }, n);
    for (std::size_t w = 1; w < all.size(); ++w) ASSERT_EQ(all[w], all[0]) << "width " << widths()[w];
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
      worst = std::max(worst, ulps(from_bits(all[0][static_cast<std::size_t>(i)]), f.reference(in[i])));
    EXPECT_LE(worst, 1.0);
  }
  // atan2 over the four quadrants and the axes.
  std::uniform_real_distribution<double> draw(-2.0, 2.0);
  for (int i = 0; i < n; ++i) in[i] = draw(random), y[i] = draw(random);
  in[0] = 0.0, y[0] = 1.0, in[1] = -1.0, y[1] = 0.0, in[2] = -1.0, y[2] = -0.0;
  const auto all = at_each_width([&](double* out) { vm::atan2(y.data(), in.data(), out, n); }, n);
  for (std::size_t w = 1; w < all.size(); ++w) ASSERT_EQ(all[w], all[0]) << "atan2, width " << widths()[w];
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    worst = std::max(worst, ulps(from_bits(all[0][static_cast<std::size_t>(i)]), atan2l(y[i], in[i])));
  EXPECT_LE(worst, 1.0) << "atan2";
}

geometry::RunQuantities vector_run(double height, double inclination, double step, const std::vector<double>& e,
                                   geometry::Evaluation evaluation) {
  geometry::RunQuantities q = reference::run_quantities(height, inclination, step, {e.begin(), e.end()});
  q.evaluation = evaluation;
  return q;
}

// A row's arcs by scan_nodes, the node positions cut into pieces of
// `piece`: the bits of arc (l, k) at l * n + k, its crossing in the lowest
// bit flipped.
std::vector<std::uint64_t> cut_arcs(const geometry::LatitudeTerms& row, const geometry::ScanTerms& run, std::int32_t n,
                                    std::int32_t piece) {
  std::vector<std::uint64_t> arcs(static_cast<std::size_t>(run.circles()) * static_cast<std::size_t>(n));
  std::vector<std::byte> memory(geometry::ScanScratch::bytes(run.circles()));
  const geometry::ScanScratch scratch(memory.data(), run.circles());
  for (std::int32_t k0 = 0; k0 < n; k0 += piece) {
    const std::int32_t k1 = std::min(n, k0 + piece);
    const std::int32_t count = k1 - k0;
    std::vector<real> artest(static_cast<std::size_t>(run.circles() * count));
    std::vector<std::uint8_t> crossed(artest.size());
    geometry::scan_nodes(row, run, k0, k1, scratch, artest.data(), crossed.data());
    for (int l = 0; l < run.circles(); ++l) {
      for (std::int32_t k = k0; k < k1; ++k) {
        const std::size_t at = static_cast<std::size_t>(l * count + (k - k0));
        arcs[static_cast<std::size_t>(l) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)] =
            bits(artest[at].value()) ^ crossed[at];
      }
    }
  }
  return arcs;
}

// The same bits of every node position's arcs whatever the cut of the node
// positions and the vector width, and of every row's sums whatever the
// thread count and the way the runner cuts the work; at the singular geometries too.
TEST(VectorScan, SameBitsWhateverTheCutAndTheThreads) {
  SKIP_WITHOUT_VECTOR_MATH();
  struct Case {
    double height, inclination, step, latitude;
  } cases[] = {
      {500.0, 51.6, 0.1, 42.0},  {800.0, 98.0, 0.5, -89.9},    {35786.0, 0.0, 1.0, 0.0},
      {300.0, 90.0, 0.25, 90.0}, {1200.0, 179.999, 0.3, 1e-4}, {550.0, 53.0, 0.01, 53.0},
  };
  const std::vector<double> elevations = {0.0, 10.0, 30.0, 70.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " km, " + std::to_string(c.inclination) + " deg, step " +
                 std::to_string(c.step) + ", latitude " + std::to_string(c.latitude));
    const geometry::RunQuantities q =
        vector_run(c.height, c.inclination, c.step, elevations, geometry::Evaluation::vector);
    const geometry::ScanTerms run = geometry::scan_terms(q);
    const geometry::LatitudeTerms row = geometry::latitude_terms(geometry::RAD * std::fabs(c.latitude));
    const std::int32_t n = geometry::node_positions(q.nrsteps);
    const std::vector<std::uint64_t> whole = cut_arcs(row, run, n, n);
    for (std::int32_t piece : {1, 3, 31, 33, 1000}) EXPECT_EQ(cut_arcs(row, run, n, piece), whole) << piece;
    for (int lanes : widths()) {
      vm::force_lanes(lanes);
      EXPECT_EQ(cut_arcs(row, run, n, 33), whole) << lanes << " lanes";
    }
    vm::force_lanes(0);
    const real lat = geometry::RAD * std::fabs(c.latitude);
    const reference::ScanOutcome one = reference::scan_outcome(lat, q, engine::FastScanner(1));
    for (int threads : {2, 5, 8}) {
      for (engine::Cut cut : {engine::Cut::by_shape, engine::Cut::whole_rows, engine::Cut::blocks}) {
        const reference::ScanOutcome many = reference::scan_outcome(lat, q, engine::FastScanner(threads, nullptr, cut));
        ASSERT_EQ(many.arcrad.size(), one.arcrad.size());
        for (std::size_t l = 0; l < one.arcrad.size(); ++l)
          EXPECT_EQ(bits(many.arcrad[l]), bits(one.arcrad[l])) << threads << " threads, circle " << l;
      }
    }
  }
}

double tolerance_outside_band(double literal) { return std::max(1e-12 * std::fabs(literal), 1e-11); }
double tolerance_inside_band(double cell) { return 1e-6 * std::max(std::fabs(cell), 1.0); }

// The figures of a row's cells, circle by circle: minutes per day, then
// passes per day, mean and longest pass (minutes; NaN for a cell without
// passes).
struct CellFigures {
  std::vector<double> minutes, passes, mean, longest;
};

// Random accepted inputs, a third at the track's highest latitude and a
// third at the singular geometries, and rows of a survey at step 0.1 whose
// widest arcs come from tracks that pass near the observer: a cell figure
// (minutes per day, passes per day, the mean and the longest pass) whose
// sound value is the literal one bit for bit (no pass of it in the band)
// within 1e-12 relative or 1e-11 of the literal extended evaluation; any
// other minutes per day within 1e-6 of the model in MPFR with the exact
// half-turn.
TEST(VectorScan, CellsAgreeWithTheLiteralFormAndTheModel) {
  SKIP_WITHOUT_VECTOR_MATH();
  std::mt19937_64 random(2828);
  std::vector<testing_support::AcceptedRow> rows;
  for (int r = 0; r < 60; ++r) rows.push_back(testing_support::accepted_row(r, random));
  const struct {
    double height, inclination, latitude;
  } near_observer[] = {
      {700.0, 75.0, -60.0}, {1100.0, 45.0, -20.0},  {1500.0, 0.0, -10.0},  {1300.0, 0.0, -10.0},
      {700.0, 0.0, -20.0},  {1500.0, 180.0, -30.0}, {900.0, 120.0, -80.0}, {500.0, 30.0, 20.0},
  };
  for (const auto& c : near_observer) {
    testing_support::AcceptedRow row{c.height, c.inclination, c.latitude, 0.1, {0.0, 10.0, 30.0}, ""};
    row.text = "height " + std::to_string(c.height) + " inclination " + std::to_string(c.inclination) + " latitude " +
               std::to_string(c.latitude) + " step 0.1 elevations 0,10,30";
    rows.push_back(row);
  }
  double worst_outside = 0.0, worst_passes = 0.0, worst_inside = 0.0;
  int outside = 0, passes = 0, inside = 0;
  for (const testing_support::AcceptedRow& accepted : rows) {
    const double height = accepted.height, inclination = accepted.inclination, latitude = accepted.latitude;
    const double step = accepted.step;
    const std::vector<double>& elevations = accepted.elevations;
    SCOPED_TRACE(accepted.text);
    const real lat = geometry::RAD * std::fabs(latitude);
    const real rate = geometry::relative_rate(height, geometry::RAD * inclination);
    const auto cells = [&](geometry::Evaluation evaluation) {
      const geometry::RunQuantities q = vector_run(height, inclination, step, elevations, evaluation);
      const reference::ScanOutcome got = reference::scan_outcome(lat, q, engine::FastScanner(3));
      CellFigures cell;
      for (std::size_t l = 0; l < got.arcrad.size(); ++l) {
        const real timeup = geometry::average_time(got.arcrad[l], q.nrsteps);
        const geometry::PassFigures figures =
            geometry::pass_figures(got.arcrad[l], got.crossings[l], got.longest[l], timeup, rate);
        cell.minutes.push_back(timeup.value());
        cell.passes.push_back(figures.passes_per_day.value());
        cell.mean.push_back(figures.has_passes ? figures.mean_pass_min.value() : NAN);
        cell.longest.push_back(figures.has_passes ? figures.longest_pass_min.value() : NAN);
      }
      return cell;
    };
    const CellFigures literal = cells(geometry::Evaluation::literal);
    const CellFigures sound = cells(geometry::Evaluation::sound);
    const CellFigures vector = cells(geometry::Evaluation::vector);
    // The pass figures where the sound ones are the literal ones.
    const struct {
      const char* name;
      std::vector<double> CellFigures::*figure;
    } pass_figures[] = {{"passes per day", &CellFigures::passes},
                        {"mean pass", &CellFigures::mean},
                        {"longest pass", &CellFigures::longest}};
    for (const auto& figure : pass_figures) {
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        const double want = (literal.*figure.figure)[i];
        if (std::isnan(want) || bits((sound.*figure.figure)[i]) != bits(want)) continue;
        const double got = (vector.*figure.figure)[i];
        EXPECT_NEAR(got, want, tolerance_outside_band(want)) << figure.name << ", elevation " << elevations[i];
        worst_passes = std::max(worst_passes, std::fabs(got - want) / tolerance_outside_band(want));
        ++passes;
      }
    }
    std::vector<double> model;
    for (std::size_t i = 0; i < elevations.size(); ++i) {
      if (bits(sound.minutes[i]) == bits(literal.minutes[i])) {
        EXPECT_NEAR(vector.minutes[i], literal.minutes[i], tolerance_outside_band(literal.minutes[i]))
            << "elevation " << elevations[i];
        worst_outside = std::max(worst_outside, std::fabs(vector.minutes[i] - literal.minutes[i]) /
                                                    tolerance_outside_band(literal.minutes[i]));
        ++outside;
        continue;
      }
      if (model.empty()) {
        const geometry::RunQuantities q =
            vector_run(height, inclination, step, elevations, geometry::Evaluation::vector);
        model = precise::Model(height, inclination, step, elevations, geometry::node_positions(q.nrsteps),
                               precise::HalfTurns::exact)
                    .row(latitude)
                    .minutes_per_day;
      }
      EXPECT_NEAR(vector.minutes[i], model[i], tolerance_inside_band(model[i])) << "elevation " << elevations[i];
      worst_inside =
          std::max(worst_inside, std::fabs(vector.minutes[i] - model[i]) / std::max(std::fabs(model[i]), 1.0));
      ++inside;
    }
  }
  EXPECT_GT(outside, 80);
  EXPECT_GT(passes, 150);
  EXPECT_GT(inside, 10);
  std::printf(
      "outside the band: %d cells, worst %.2g of the bound; %d pass figures, worst %.2g of it; inside: %d cells, worst "
      "%.2g of max(cell, 1)\n",
      outside, worst_outside, passes, worst_passes, inside, worst_inside);
}

// The whole program: the same CSV bytes on one thread and on several; the
// default evaluation where the build has the vector math library, the sound
// one the default of a build without it, which refuses the vector one with
// one line naming the package.
TEST(VectorProgram, SameBytesOnAnyThreadsOrRefusedWithoutTheLibrary) {
  const std::vector<std::string> survey = {"--height", "550",      "--inclination", "53",      "--step",
                                           "0.05",     "--format", "csv",           "--passes"};
  const auto run_with = [&](std::vector<std::string> options_given) {
    testing_support::ProgramOptions options;
    options.arguments = survey;
    options.arguments.insert(options.arguments.end(), options_given.begin(), options_given.end());
    return testing_support::run_program("", options);
  };
  const auto on_threads = [&](const char* threads) {
    return run_with({"--evaluation", "vector", "--threads", threads});
  };
  const testing_support::ProgramRun single = on_threads("1");
  const testing_support::ProgramRun by_default = run_with({});
  const testing_support::ProgramRun sound = run_with({"--evaluation", "sound"});
  EXPECT_EQ(by_default.status, 0);
  EXPECT_EQ(by_default.out, vm::available() ? single.out : sound.out);
  EXPECT_NE(single.out, sound.out);
  if (!vm::available()) {
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err,
              "skycov: --evaluation: vector: this skycov was built without the vector math library (Debian package "
              "libsleef-dev)\nTry 'skycov --help'.\n");
    EXPECT_EQ(single.status, 64);
    return;
  }
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(single.err, "");
  EXPECT_GT(single.out.size(), 1000u);
  for (const char* threads : {"2", "7", "16"}) {
    const testing_support::ProgramRun got = on_threads(threads);
    EXPECT_EQ(got.out, single.out) << threads << " threads";
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
  }
}

// What a command prints on its standard output, and its exit status.
std::string command_output(const std::string& command, int& status) {
  std::string out;
  status = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    status = ::pclose(pipe);
  }
  return out;
}

// A CSV's rows of numbers, the header left out.
std::vector<std::vector<double>> csv_numbers(const std::string& text) {
  std::vector<std::vector<double>> rows;
  const std::vector<std::vector<std::string>> records = testing_support::read_csv(text);
  for (std::size_t r = 1; r < records.size(); ++r) {
    rows.emplace_back();
    for (const std::string& field : records[r]) rows.back().push_back(testing_support::read_back(field));
  }
  return rows;
}

// The numpy peer of the benchmarks, the model's formulas over arrays in
// double precision, writes the literal evaluation's CSV within 1e-9 in
// every field, over the shapes the benchmarks time: several latitudes,
// negative ones, many elevations, a sweep of heights and inclinations with
// the equatorial and the retrograde orbits.
TEST(NumpyPeer, WritesTheLiteralEvaluationsFigures) {
  const std::string python = "/usr/bin/python3";
  int status = 0;
  command_output(python + " -c 'import numpy' 2>/dev/null", status);
  if (status != 0) GTEST_SKIP() << "numpy is missing (Debian package python3-numpy)";
  const std::vector<std::vector<std::string>> surveys = {
      {"--height", "800", "--inclination", "98", "--step", "0.5"},
      {"--height", "550", "--inclination", "53", "--latitudes", "-90:90:7.5", "--elevations", "0:85:5", "--step", "1"},
      {"--height", "300:1500:400", "--inclination", "0:180:30", "--step", "2"},
      {"--height", "35786", "--inclination", "0.1", "--latitudes", "0.5,45,81", "--step", "0.25"},
  };
  for (const std::vector<std::string>& survey : surveys) {
    std::string words;
    for (const std::string& word : survey) words += " " + word;
    SCOPED_TRACE(words);
    testing_support::ProgramOptions options;
    options.arguments = survey;
    options.arguments.insert(options.arguments.end(), {"--format", "csv", "--evaluation", "literal"});
    const testing_support::ProgramRun program = testing_support::run_program("", options);
    ASSERT_EQ(program.status, 0);
    ASSERT_EQ(program.err, "");
    const std::string peer = command_output(python + " " SKYCOV_SOURCE_DIR "/bench/numpy_peer.py" + words, status);
    ASSERT_EQ(status, 0);
    const auto want = csv_numbers(program.out), got = csv_numbers(peer);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GE(want.size(), 15u);
    double worst = 0.0;
    for (std::size_t r = 0; r < want.size(); ++r) {
      ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r;
      for (std::size_t f = 0; f < want[r].size(); ++f) {
        EXPECT_NEAR(got[r][f], want[r][f], 1e-9) << "row " << r << ", field " << f;
        worst = std::max(worst, std::fabs(got[r][f] - want[r][f]));
      }
    }
    std::printf("%s: %zu rows, worst difference %.2g\n", words.c_str(), want.size(), worst);
  }
}

// may_be_in_band takes every pass that in_band_exact takes (the extended test is
// the reference), over passes drawn over many orders of magnitude, with
// weights of 1, large and infinite, sides near Napier's zero, and passes
// whose weighted sensitivity lies within a few units of 2^-50 of the limit
// on either side; and it rules out the passes well below the limit.
TEST(VectorBand, TheTestInDoubleTakesEveryPassTheExtendedOneTakes) {
  std::mt19937_64 random(4096);
  const auto log_uniform = [&](double low, double high) {
    return std::exp(std::uniform_real_distribution<double>(std::log(low), std::log(high))(random));
  };
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto side = [&] {
    const double scale = random() % 4 == 0 ? log_uniform(1e-12, 1e-6) : 1.0;
    return geometry::NapierSide{unit(random) * scale, unit(random) * scale, 0.0};
  };
  int taken = 0, near_taken = 0, near_left = 0, ruled_out = 0, below = 0;
  for (int r = 0; r < 200000; ++r) {
    geometry::NapierSide los = side(), aos = side();
    const double tanhalf = (random() % 2 == 0 ? 1.0 : -1.0) * log_uniform(1e-9, 1e16);
    los.y = los.cossum * tanhalf;
    aos.y = aos.cossum * tanhalf;
    const double test = unit(random), sinB = std::fabs(unit(random));
    const double limit = 32.0 * log_uniform(1.0, 1e9);
    // The sensitivity as in_band_exact forms it, in long double, to place the
    // weight near the limit.
    const long double r2los =
        static_cast<long double>(los.cosdiff) * los.cosdiff + static_cast<long double>(los.y) * los.y;
    const long double r2aos =
        static_cast<long double>(aos.cosdiff) * aos.cosdiff + static_cast<long double>(aos.y) * aos.y;
    const long double sensitivity = std::fabs(static_cast<long double>(tanhalf)) *
                                    (std::fabs(static_cast<long double>(test)) + sinB) * (1.0L / r2los + 1.0L / r2aos);
    double weight = 1.0;
    const bool near = r % 3 == 0 && sensitivity > 0.0L;
    switch (r % 6) {
      case 1:
        weight = log_uniform(1.0, 1e12);
        break;
      case 2:
        weight = HUGE_VAL;
        break;
      default:
        break;
    }
    if (near) weight = static_cast<double>(limit / sensitivity * (1.0L + (random() % 9 - 4.0L) * 0x1p-50L));
    const bool extended = geometry::in_band_exact(los, aos, tanhalf, test, sinB, weight, limit);
    const bool in_double =
        geometry::may_be_in_band(los, aos, geometry::sensitivity_terms(los, aos, tanhalf, test, sinB), weight, limit);
    if (extended) {
      ++taken;
      EXPECT_TRUE(in_double) << r;
    }
    if (near) ++(extended ? near_taken : near_left);
    if (!near && weight < HUGE_VAL && sensitivity * weight < limit * 0.5L) {
      ++below;
      ruled_out += in_double ? 0 : 1;
    }
  }
  EXPECT_GT(near_taken, 1000);
  EXPECT_GT(near_left, 1000);
  EXPECT_GT(ruled_out, below * 9 / 10);
  std::printf("taken %d (near the limit %d, left %d); ruled out %d of %d well below\n", taken, near_taken, near_left,
              ruled_out, below);
}

}  // namespace
