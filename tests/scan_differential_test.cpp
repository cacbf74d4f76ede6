// The shipped scan against the straightforward one: the same bytes on
// standard output and standard error, in the same interleaving, and the same
// exit status, for many inputs (reports and faults included), whatever the
// number of threads; and the same sums, bit for bit, at a fine step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/streams.hpp"
#include "differential_cases.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "reference_scan.hpp"
#include "skycov/dialogue.hpp"

namespace {

using geometry::real;

// Everything a run leaves: both streams, how their writes and deliveries
// interleave, and the exit status.
struct Transcript {
  std::string out;
  std::string err;
  std::string sequence;  // the writes of both streams, each stream change and delivery marked
  char last = 0;
  int status = -1;
};

class Recorder final : public console::Output {
 public:
  Recorder(Transcript& transcript, char stream) : transcript_(transcript), stream_(stream) {}
  void write(std::string_view text) override {
    (stream_ == 'O' ? transcript_.out : transcript_.err).append(text);
    if (transcript_.last != stream_) {
      transcript_.sequence += '\x01';
      transcript_.sequence += stream_;
      transcript_.last = stream_;
    }
    transcript_.sequence.append(text);
  }
  void deliver() override {
    transcript_.sequence +=
        "\x01"
        "D";
    transcript_.last = 'D';
  }

 private:
  Transcript& transcript_;
  char stream_;
};

Transcript run_dialogue(const std::string& input, bool interactive, const geometry::Scanner& scanner) {
  Transcript transcript;
  console::MemoryInput in(input);
  Recorder out(transcript, 'O');
  Recorder err(transcript, 'E');
  skycov::Console io{in, out, err, interactive};
  transcript.status = skycov::run(io, scanner);
  return transcript;
}

// Equal texts; else the first difference with a little context (the texts
// can be megabytes of reports, too long to show whole).
::testing::AssertionResult same_text(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 60 ? 0 : at - 60;
  return ::testing::AssertionFailure() << "first difference at byte " << at << " of " << got.size() << " (expected "
                                       << expected.size() << ")\n  got:      ..." << got.substr(from, 120)
                                       << "\n  expected: ..." << expected.substr(from, 120);
}

// Thread counts to try: one, two, an odd one, more than the machine has.
std::vector<int> thread_counts() { return {1, 2, 7, std::max(16, 2 * engine::hardware_threads())}; }

// The program's scanners to hold against the straightforward one: each
// thread count with the cut that the shape asks for and with each cut forced.
struct FastScan {
  int threads;
  engine::Cut cut;
  std::string name() const {
    const char* cuts[] = {"by shape", "whole rows", "blocks"};
    return "threads " + std::to_string(threads) + ", " + cuts[static_cast<int>(cut)];
  }
};
std::vector<FastScan> fast_scans() {
  std::vector<FastScan> scans;
  for (int threads : thread_counts()) {
    for (engine::Cut cut : {engine::Cut::by_shape, engine::Cut::whole_rows, engine::Cut::blocks})
      scans.push_back({threads, cut});
  }
  return scans;
}

void expect_same_run(const std::string& input, bool interactive) {
  SCOPED_TRACE("input \"" + input + "\"" + (interactive ? " interactive" : ""));
  const Transcript expected = run_dialogue(input, interactive, reference::ReferenceScanner());
  for (const FastScan& scan : fast_scans()) {
    if (scan.cut == engine::Cut::blocks) continue;  // the dialogue's six rows go in blocks by their shape
    SCOPED_TRACE(scan.name());
    const Transcript got = run_dialogue(input, interactive, engine::FastScanner(scan.threads, nullptr, scan.cut));
    EXPECT_TRUE(same_text(got.out, expected.out)) << "standard output";
    EXPECT_TRUE(same_text(got.err, expected.err)) << "standard error";
    EXPECT_EQ(got.status, expected.status);
    EXPECT_TRUE(same_text(got.sequence, expected.sequence)) << "interleaving";
    if (got.sequence != expected.sequence) return;
  }
}

TEST(ScanDifferential, FixedCasesGiveTheSameBytes) {
  for (const differential::Case& c : differential::fixed_cases) {
    const std::string input = std::string(c.height) + " " + c.inclination + " " + c.step;
    expect_same_run(input, false);
    expect_same_run(input, true);
  }
}

std::string number_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string pick(std::mt19937_64& random, const std::vector<std::string>& choices) {
  return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

std::string random_height(std::mt19937_64& random) {
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
      return pick(random, {"0", "-1", "-6378.145", "1e999", "-1e999", "1e155", "-4.6e-13", "-12756.29", "-20000"});
    case 1:
      return number_text(std::uniform_real_distribution<double>(-13000.0, 0.0)(random));
    default:
      return number_text(std::uniform_real_distribution<double>(0.0, 40000.0)(random));
  }
}

std::string random_inclination(std::mt19937_64& random) {
  switch (std::uniform_int_distribution<int>(0, 4)(random)) {
    case 0:
      return pick(random, {"0", "180", "90", "-90", "360", "1e12", "-1e12", "1e999", "-1e999", "2.5e11"});
    case 1:  // far outside: ATNODE around and beyond 2^31
      return number_text(std::pow(10.0, std::uniform_real_distribution<double>(3.0, 13.0)(random)));
    case 2:
      return number_text(std::uniform_real_distribution<double>(-720.0, 720.0)(random));
    default:
      return number_text(std::uniform_real_distribution<double>(0.0, 180.0)(random));
  }
}

std::string random_step(std::mt19937_64& random) {
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
      return pick(random, {"360", "400", "1e999", "7", "3", "8", "72", "5", "2", "1", "0.5"});
    case 1:  // node positions on the observer's meridian
      return number_text(360.0 / (2 * std::uniform_int_distribution<int>(0, 600)(random) + 1));
    case 2:  // fine enough for the threaded scan (4096 node positions and more)
      return number_text(std::uniform_real_distribution<double>(0.25, 0.5)(random));
    default:
      return number_text(std::uniform_real_distribution<double>(0.5, 20.0)(random));
  }
}

TEST(ScanDifferential, RandomInputsGiveTheSameBytes) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 150; ++i) {
    const std::string input = random_height(random) + " " + random_inclination(random) + " " + random_step(random);
    expect_same_run(input, i % 2 == 0);
  }
}

// The scan itself, with run quantities that the dialogue never makes (a zero,
// tiny, huge or infinite circle radius; a latitude of 0, beyond the domain
// of sin, negative): the sums bit for bit, the crossings and the widest
// arcs, the reports and the fault, in the literal and the sound evaluation.
void expect_same_scan(real lat, geometry::RunQuantities q) {
  for (const auto evaluation : {geometry::Evaluation::literal, geometry::Evaluation::sound}) {
    q.evaluation = evaluation;
    SCOPED_TRACE(evaluation == geometry::Evaluation::sound ? "sound" : "literal");
    const reference::ScanOutcome expected = reference::scan_outcome(lat, q, reference::ReferenceScanner());
    for (const FastScan& scan : fast_scans()) {
      SCOPED_TRACE(scan.name());
      const reference::ScanOutcome got =
          reference::scan_outcome(lat, q, engine::FastScanner(scan.threads, nullptr, scan.cut));
      ASSERT_EQ(got.arcrad.size(), expected.arcrad.size());
      for (std::size_t l = 0; l < got.arcrad.size(); ++l) {
        EXPECT_EQ(std::memcmp(&got.arcrad[l], &expected.arcrad[l], sizeof(double)), 0)
            << "arcrad[" << l << "] " << got.arcrad[l] << " against " << expected.arcrad[l];
        EXPECT_EQ(std::memcmp(&got.longest[l], &expected.longest[l], sizeof(double)), 0) << "longest[" << l << "]";
      }
      EXPECT_EQ(got.crossings, expected.crossings);
      EXPECT_TRUE(same_text(got.reports, expected.reports)) << "reports";
      EXPECT_EQ(got.fault, expected.fault);
    }
  }
}

TEST(ScanDifferential, UnusualRunQuantitiesGiveTheSameScan) {
  std::mt19937_64 random(5);
  // 0.405..., 0.155... and 0.0132...: acos(cos(lat)) < lat, so on the
  // observer's meridian sin(lat) / sin(c) rounds above 1 and asin reports.
  const double lats[] = {0.0,
                         1e-300,
                         0.0017453292522222223,
                         0.7,
                         1.5707963267948966,
                         1.569,
                         3e9,
                         -0.5,
                         1e300,
                         0.40535698989610364,
                         0.1554823595000641,
                         0.013264382694221574};
  const double radii[] = {0.0, 1e-320, 1e-300, -0.3, 0.4, 1.2, 2.0, 3.5, 2e9, 1.5e9, INFINITY};
  const double incls[] = {1.7, 0.0, -2.0, 5.0, 2.2e9, 1e300, INFINITY, -INFINITY};
  for (int i = 0; i < 60; ++i) {
    geometry::RunQuantities q{};
    q.incl = incls[std::uniform_int_distribution<std::size_t>(0, std::size(incls) - 1)(random)];
    // From one node position to a few thousand: both sides of the threaded
    // scan; an odd count of whole steps puts a node position on the meridian.
    const int positions = std::uniform_int_distribution<int>(0, 4500)(random) * 2 + 1;
    q.scanstep = geometry::TWOPI.value() / (i % 2 == 0 ? positions : positions + 0.5);
    q.nrsteps = geometry::TWOPI / q.scanstep;
    q.mindist.resize(5);
    for (real& b : q.mindist) {
      b = std::uniform_int_distribution<int>(0, 2)(random) == 0
              ? radii[std::uniform_int_distribution<std::size_t>(0, std::size(radii) - 1)(random)]
              : std::uniform_real_distribution<double>(0.0, 1.6)(random);
    }
    const double lat = lats[std::uniform_int_distribution<std::size_t>(0, std::size(lats) - 1)(random)];
    SCOPED_TRACE("case " + std::to_string(i) + " lat " + number_text(lat) + " incl " + number_text(q.incl.value()) +
                 " positions " + std::to_string(positions));
    expect_same_scan(lat, q);
  }
}

TEST(ScanDifferential, NodeOnTheMeridianAtLatitudeZeroFaults) {
  // One node position at dlon = TWOPI / 2 - PI = 0: c = acos(1) = 0, and
  // sin(lat) / sin(c) is 0/0.
  geometry::RunQuantities q{};
  q.incl = 1.7;
  q.scanstep = geometry::TWOPI;
  q.nrsteps = 1.0;
  q.mindist.assign(5, 0.3);
  EXPECT_EQ(reference::scan_outcome(0.0, q, engine::FastScanner(1)).fault, num::Fault::invalid);
  expect_same_scan(0.0, q);
}

// Where a sound run's band is busy: inclinations at and near 0, 90 and 180
// degrees, observers at and near the equator, the pole and the track's
// highest latitude, odd counts of node positions (one on the meridian),
// circles from a point to wider than a hemisphere; threaded where the scan
// is long enough.
TEST(ScanDifferential, SingularGeometriesGiveTheSameScan) {
  std::mt19937_64 random(16);
  const double incls[] = {0.0, 1e-300, 1e-9, 3e-10, 1.5707963267948966, 1.570796327, 3.141592654, 3.14159265, 0.3, 2.5};
  for (int i = 0; i < 60; ++i) {
    geometry::RunQuantities q{};
    q.incl = incls[std::uniform_int_distribution<std::size_t>(0, std::size(incls) - 1)(random)];
    const int positions = std::uniform_int_distribution<int>(0, 4500)(random) * 2 + (i % 3 == 0 ? 0 : 1);
    q.scanstep = geometry::TWOPI.value() / std::max(positions, 1);
    q.nrsteps = geometry::TWOPI / q.scanstep;
    q.mindist.resize(4);
    for (real& b : q.mindist) {
      b = std::uniform_int_distribution<int>(0, 3)(random) == 0
              ? std::vector<double>{0.0, 2.5e-7, 1e-16,
                                    1.5707963272}[std::uniform_int_distribution<std::size_t>(0, 3)(random)]
              : std::uniform_real_distribution<double>(0.0, 1.5)(random);
    }
    const double incl = q.incl.value();
    const double lats[] = {0.0,
                           1e-300,
                           1e-9,
                           incl,
                           3.141592654 - incl,
                           1.570796327,
                           1.5707963,
                           incl + 1e-7,
                           std::uniform_real_distribution<double>(0.0, 1.570796327)(random)};
    const double lat =
        std::min(lats[std::uniform_int_distribution<std::size_t>(0, std::size(lats) - 1)(random)], 1.570796327);
    SCOPED_TRACE("case " + std::to_string(i) + " lat " + number_text(lat) + " incl " + number_text(incl) +
                 " positions " + std::to_string(positions));
    expect_same_scan(lat, q);
  }
}

TEST(ScanDifferential, FineStepSumsDoNotDependOnTheThreadCount) {
  // 800 km, 98 degrees, step 0.002 degrees: 180000 node positions.
  const geometry::RunQuantities q = reference::run_quantities(800.0, 98.0, 0.002, geometry::model_survey().elevations);
  ASSERT_EQ(geometry::node_positions(q.nrsteps), 180000);
  expect_same_scan(geometry::RAD * 42.0, q);
}

// The scan of many rows, of one run or of several, taken row after row as
// the front ends take them: each row's sums bit for bit (the crossings and
// widest arcs too), each report between the rows where it belongs, and a
// fault at its row.
class TextSink final : public num::ReportSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

std::string bits_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, " %a", value);
  return text;
}

std::string scan_transcript(const geometry::Scanner& scanner, const std::vector<geometry::RunQuantities>& runs,
                            const std::vector<geometry::ScanRow>& rows, bool count_crossings) {
  TextSink sink;
  const num::ScopedReportSink reports(&sink);
  try {
    const std::unique_ptr<geometry::RowScans> scans = scanner.start(runs, rows, count_crossings);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const geometry::RowSums sums = scans->scan_row(static_cast<int>(j));
      std::string line = "row " + std::to_string(j) + ":";
      for (real sum : sums.arcrad) line += bits_text(sum.value());
      for (std::int64_t crossings : sums.crossings) line += " " + std::to_string(crossings);
      for (real arc : sums.longest) line += bits_text(arc.value());
      sink.text() += line + "\n";
    }
  } catch (const num::ArithmeticFault& fault) {
    sink.text() += "fault " + std::to_string(static_cast<int>(fault.fault)) + "\n";
  }
  return sink.text();
}

// A survey: its runs and its rows, each row naming its run.
struct Survey {
  std::string what;
  std::vector<geometry::RunQuantities> runs;
  std::vector<geometry::ScanRow> rows;
  bool count_crossings;
  std::vector<const char*> shows;  // what the straightforward scan's transcript holds: what the case is for
};

std::vector<real> elevations(double first, double last, double step) {
  std::vector<real> values;
  for (double e = first; e <= last; e += step) values.push_back(e);
  return values;
}

// The run's quantities as the program forms them; what forming them
// reports is not the scan's and is left out.
geometry::RunQuantities formed(double height, double inclination, double step, const std::vector<real>& elevations) {
  return geometry::form_run(height, inclination, step, elevations, geometry::Evaluation::literal).q;
}

std::vector<Survey> surveys() {
  std::vector<Survey> all;
  {
    // The command line's largest survey at a coarse step: 1801 rows of 18
    // node positions and 90 circles.
    Survey s{"1801 latitudes, 90 elevations",
             {formed(800.0, 98.0, 20.0, elevations(0.0, 89.0, 1.0))},
             {},
             true,
             {"row 1800:"}};
    for (int i = 0; i <= 1800; ++i) s.rows.push_back({0, geometry::RAD * std::fabs(-90.0 + 0.1 * i)});
    all.push_back(std::move(s));
  }
  {
    // The README's plot run at step 1: 181 rows, five circles.
    Survey s{"181 latitudes", {formed(550.0, 53.0, 1.0, geometry::model_survey().elevations)}, {}, false, {"row 180:"}};
    for (int i = 0; i <= 180; ++i) s.rows.push_back({0, geometry::RAD * std::fabs(-90.0 + i)});
    all.push_back(std::move(s));
  }
  {
    // A sweep of orbits, two latitudes each, rows in the order of the
    // orbits: among them inclinations whose scans report (TLOSS beyond 2^31
    // radians, asin outside 0 to 180 degrees) and heights at and below 0.
    Survey s{"a sweep of 60 orbits", {}, {}, true, {"row 119:", "sin: TLOSS error", "asin: DOMAIN error"}};
    const double heights[] = {300.0, 800.0, 1500.0, 0.0, -1.0};
    const double inclinations[] = {0.0, 53.0, 98.0, 180.0, 270.0, -30.0, 1.3e11, 2.5e11, 1e12, 45.0, 120.0, 89.9};
    for (double height : heights) {
      for (double inclination : inclinations) {
        const int run = static_cast<int>(s.runs.size());
        s.runs.push_back(formed(height, inclination, 3.0, elevations(0.0, 20.0, 10.0)));
        s.rows.push_back({run, geometry::RAD * 42.0});
        s.rows.push_back({run, geometry::RAD * 0.1});
      }
    }
    all.push_back(std::move(s));
  }
  {
    // Runs of different steps (n = 0, 1, 51, 360, 720), their rows in no
    // order of run, some runs never scanned.
    Survey s{"runs of several steps", {}, {}, true, {"row 89:"}};
    for (double step : {400.0, 360.0, 7.0, 1.0, 0.5, 2.0})
      s.runs.push_back(formed(700.0, 63.4, step, geometry::model_survey().elevations));
    for (int i = 0; i < 90; ++i) s.rows.push_back({(i * 7) % 5, geometry::RAD * (i * 0.99)});
    all.push_back(std::move(s));
  }
  {
    // A fault in the middle of many rows: at latitude 0 a step of 360/9
    // degrees puts a node position on the observer, 0/0. The rows before it
    // are handed back, the ones after it never.
    Survey s{
        "a fault at row 37", {formed(800.0, 98.0, 40.0, elevations(0.0, 45.0, 5.0))}, {}, false, {"row 36:", "fault"}};
    for (int i = 0; i < 100; ++i) s.rows.push_back({0, i == 37 ? real(0.0) : real(geometry::RAD * (1.0 + i * 0.8))});
    all.push_back(std::move(s));
  }
  return all;
}

TEST(ScanDifferential, ManyRowsAndRunsGiveTheSameSumsReportsAndFaults) {
  for (const Survey& survey : surveys()) {
    SCOPED_TRACE(survey.what);
    const std::string expected =
        scan_transcript(reference::ReferenceScanner(), survey.runs, survey.rows, survey.count_crossings);
    for (const char* text : survey.shows) EXPECT_NE(expected.find(text), std::string::npos) << "no " << text;
    for (const FastScan& scan : fast_scans()) {
      SCOPED_TRACE(scan.name());
      const std::string got = scan_transcript(engine::FastScanner(scan.threads, nullptr, scan.cut), survey.runs,
                                              survey.rows, survey.count_crossings);
      EXPECT_TRUE(same_text(got, expected));
    }
  }
}

}  // namespace
