// The real binary with standard error on a pseudo-terminal during a long
// scan: the progress line is drawn there only where nothing else can reach
// that screen while it stands, every text reaches the screen once, and
// SIGINT and SIGTERM erase the line before they end the run by the signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.hpp"
#include "skycov/progress.hpp"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::run_program;

const std::string first_draw(skycov::ProgressLine::first_draw);
const std::string erasing(skycov::ProgressLine::erasing);

// A scan of many seconds (a step of 2e-6 degrees puts 180 million node
// positions in a row), which the tests end by a signal.
const std::vector<std::string> long_scan = {"--height", "800",         "--inclination", "98",        "--step",
                                            "0.000002", "--latitudes", "10,20",         "--threads", "2"};
const std::string long_dialogue = "800 98 0.000002\n";

bool progress_shown(const ProgramRun& so_far) { return so_far.err.find("% done") != std::string::npos; }

// Once the progress line is shown, or after 5 s all the same (so that a run
// that shows none fails the test at once).
std::function<bool(const ProgramRun&)> once_progress_is_shown() {
  const auto started = std::chrono::steady_clock::now();
  return [started](const ProgramRun& so_far) {
    return progress_shown(so_far) || std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
  };
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The screen's bytes without the progress line: each drawing from its first
// sequence to its erasing taken out.
std::string without_progress(const std::string& screen) {
  std::string text;
  std::size_t at = 0;
  for (std::size_t draw = screen.find(first_draw); draw != std::string::npos; draw = screen.find(first_draw, at)) {
    text += screen.substr(at, draw - at);
    const std::size_t erased = screen.find(erasing, draw);
    if (erased == std::string::npos) return text + "<not erased>";
    at = erased + erasing.size();
  }
  return text + screen.substr(at);
}

// Standard output and standard error on one screen: the line is drawn once
// the scan has run for a second, and the signal erases it, so that the
// screen ends with the erasing; what the screen shows besides comes once.
// (One test per case: each waits a second for the line.)
struct SignalCase {
  const char* name;
  int signal;
  std::vector<std::string> arguments;
  std::string input;
  std::string shown_once;  // the last text written before the scan, if any
};

const SignalCase signal_cases[] = {
    {"command_line_SIGINT", SIGINT, long_scan, "", ""},
    {"command_line_SIGTERM", SIGTERM, long_scan, "", ""},
    // The progress line first comes while the step's prompt is the screen's
    // last line: it stays there once.
    {"dialogue_SIGINT", SIGINT, {}, long_dialogue, "skycov:  input granularity of scan (degrees of latitude):  "},
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ErasedBeforeTheSignalEndsTheRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ErasedBeforeTheSignalEndsTheRun, OnOneScreen) {
  const SignalCase& c = GetParam();
  ProgramOptions options;
  options.arguments = c.arguments;
  options.stderr_terminal = true;
  options.stdout_on_stderr_terminal = true;
  options.signal = c.signal;
  options.signal_when = once_progress_is_shown();
  const ProgramRun run = run_program(c.input, options);
  EXPECT_EQ(run.status, 128 + c.signal);
  ASSERT_TRUE(progress_shown(run)) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - erasing.size()), erasing) << run.err;
  const std::string rest = without_progress(run.err);
  if (!c.shown_once.empty()) {
    EXPECT_EQ(count(rest, c.shown_once), 1u) << rest;
  }
  EXPECT_EQ(rest.find("skycov: latitude"), std::string::npos) << rest;
}

INSTANTIATE_TEST_SUITE_P(ProgressOnTheTerminal, ErasedBeforeTheSignalEndsTheRun, ::testing::ValuesIn(signal_cases),
                         [](const ::testing::TestParamInfo<SignalCase>& param_info) { return param_info.param.name; });

// Standard output into a pipe while a person is at the terminal (skycov |
// tee): each row goes into the pipe as it is known, and the pipe's reader
// may show it on the screen at any moment, so no line is drawn there in the
// 1.6 s before SIGTERM ends the run.
class NotDrawnWhileRowsGoIntoAPipe : public ::testing::TestWithParam<bool> {};

TEST_P(NotDrawnWhileRowsGoIntoAPipe, AtATerminal) {
  const bool dialogue = GetParam();
  ProgramOptions options;
  if (!dialogue) options.arguments = long_scan;
  options.stdin_terminal = true;
  options.stderr_terminal = true;
  options.signal = SIGTERM;
  const auto started = std::chrono::steady_clock::now();
  options.signal_when = [started](const ProgramRun&) {
    return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(1600);
  };
  const ProgramRun run = run_program(dialogue ? long_dialogue : "", options);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.err, "");
  if (dialogue) {
    EXPECT_NE(run.out.find("(degrees of latitude):  "), std::string::npos) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(ProgressOnTheTerminal, NotDrawnWhileRowsGoIntoAPipe, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "dialogue" : "command_line");
                         });

// "12 s", "3 min 20 s", "1 h 02 min" as seconds; -1 for other text.
double seconds_of(const std::string& text) {
  int a = 0, b = 0;
  char unit[8] = {};
  if (std::sscanf(text.c_str(), "%d h %d min", &a, &b) == 2) return a * 3600.0 + b * 60.0;
  if (std::sscanf(text.c_str(), "%d min %d s", &a, &b) == 2) return a * 60.0 + b;
  if (std::sscanf(text.c_str(), "%d %7s", &a, unit) == 2 && std::string(unit) == "s") return a;
  return -1.0;
}

// Sixteen rows alike, of some 2 s each, on four threads, whole rows per
// unit: the line comes a second after the scan began, while the threads are
// still in their first rows and no row has been handed on, and is redrawn
// from the node positions that all four compute, its share growing before
// the first row's turn; its estimate then comes near the time the run takes
// (within what the machine's load may change of its pace). A line of the
// rows handed on alone would come with the first row, late, once for that
// row, and say about four times the time.
TEST(ProgressOnTheTerminal, ComesAfterASecondWithTheTimeThatTheThreadsLeave) {
  using Clock = std::chrono::steady_clock;
  // Rows of some 2 s of one thread's work in the sound evaluation (the
  // vector one takes half of that): the extended format in software takes
  // some three times as long a node position as the hardware's.
  const char* step = std::string(SKYCOV_EXTENDED_FORMAT) == "soft" ? "0.00006" : "0.00002";
  ProgramOptions options;
  options.arguments = {"--height",  "800", "--inclination", "98",
                       "--step",    step,  "--latitudes",   "10,10,10,10,10,10,10,10,10,10,10,10,10,10,10,10",
                       "--threads", "4",   "--evaluation",  "sound"};
  options.stderr_terminal = true;
  // When standard error had how many bytes, sampled as bytes come; no
  // signal is sent.
  const Clock::time_point started = Clock::now();
  std::vector<std::pair<double, std::size_t>> samples;
  options.signal = SIGTERM;
  options.signal_when = [&](const ProgramRun& so_far) {
    if (samples.empty() || samples.back().second != so_far.err.size())
      samples.emplace_back(std::chrono::duration<double>(Clock::now() - started).count(), so_far.err.size());
    return false;
  };
  const ProgramRun run = run_program("", options);
  const double took = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_EQ(run.status, 0) << run.err;
  // Each drawing's text, and when its last byte had come.
  struct Drawing {
    std::string text;
    double at;
  };
  std::vector<Drawing> drawings;
  for (std::size_t at = run.err.find("skycov: latitude"); at != std::string::npos;
       at = run.err.find("skycov: latitude", at + 1)) {
    const std::size_t end = run.err.find('\x1b', at);
    ASSERT_NE(end, std::string::npos) << run.err;
    double came = took;
    for (const auto& sample : samples) {
      if (sample.second >= end) {
        came = sample.first;
        break;
      }
    }
    drawings.push_back({run.err.substr(at, end - at), came});
  }
  ASSERT_FALSE(drawings.empty()) << "no progress line in " << took << " s";
  EXPECT_GE(drawings[0].at, 1.0);
  EXPECT_LT(drawings[0].at, 1.45) << "the line came late (the run took " << took << " s)";
  // The drawings before the first row's turn, none with less done than the
  // one before, the last with more than the first.
  const std::string first_row = "skycov: latitude 10 (row 1 of 16), ";
  std::size_t before_turn = 0;
  int first_share = -1, last_share = -1;
  for (const Drawing& d : drawings) {
    if (d.text.rfind(first_row, 0) != 0) break;
    const int share = std::atoi(d.text.c_str() + first_row.size());
    EXPECT_GE(share, last_share) << d.text;
    if (before_turn++ == 0) first_share = share;
    last_share = share;
  }
  ASSERT_GE(before_turn, 2u) << "not redrawn before the first row's turn: " << drawings[0].text;
  EXPECT_GT(last_share, first_share) << "the share grew only with the rows' turns";
  // The last of them: the time it tells is left, from when it came.
  const Drawing& last = drawings[before_turn - 1];
  const std::size_t about = last.text.find("about "), left = last.text.find(" left");
  ASSERT_TRUE(about != std::string::npos && left != std::string::npos) << last.text;
  const double said = seconds_of(last.text.substr(about + 6, left - about - 6));
  ASSERT_GE(said, 0.0) << last.text;
  const double told_total = last.at + said;
  EXPECT_GT(told_total, 0.4 * took) << last.text << " at " << last.at << " s of " << took << " s";
  EXPECT_LT(told_total, 2.2 * took) << last.text << " at " << last.at << " s of " << took << " s";
}

}  // namespace
