// Whole-program runs under a limit on the address space (as by ulimit -v):
// where one thread can finish, the default threads finish too, with the
// same bytes; where memory runs out, the run ends with one line on standard
// error and status 71, its standard output the records written until then,
// each whole. Never an uncaught exception, never a record cut short.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::run_program;

const std::string out_of_memory = "skycov: out of memory\n";

// The command line's largest survey, 1801 latitudes and 90 elevations, at a
// coarse step: enough work for every thread, and the most memory a survey
// asks for.
std::vector<std::string> largest_survey(const char* step) {
  return {"--height",    "800",        "--inclination", "98",     "--step",   step,
          "--latitudes", "-90:90:0.1", "--elevations",  "0:89:1", "--format", "csv"};
}

ProgramRun run_with(std::vector<std::string> arguments, std::size_t limit_kib, const char* threads = nullptr) {
  ProgramOptions options;
  options.arguments = std::move(arguments);
  if (threads != nullptr) options.arguments.insert(options.arguments.end(), {"--threads", threads});
  options.address_space_kib = limit_kib;
  return run_program("", options);
}

TEST(AddressSpaceLimit, SixtyMegabytesRunTheLargestSurveyOnAllThreads) {
  if (!testing_support::address_space_limits_apply()) GTEST_SKIP() << "a limit here bounds more than the program";
  const ProgramRun one = run_with(largest_survey("1"), 0, "1");
  ASSERT_EQ(one.status, 0) << one.err;
  const ProgramRun limited = run_with(largest_survey("1"), 60000);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.err, "");
  EXPECT_TRUE(limited.out == one.out) << "standard output differs from --threads 1 (" << limited.out.size()
                                      << " bytes against " << one.out.size() << ")";
}

// A sweep of 5551 orbits with its picture: the picture's figures are held
// through the whole run, and its file is removed by a thread of its own
// when a signal ends the run.
std::vector<std::string> sweep_with_plot(const std::string& plot) {
  return {"--height", "300:1500:20", "--inclination", "0:180:2", "--latitudes", "42", "--elevations", "0,10,30",
          "--step",   "1",           "--format",      "csv",     "--plot",      plot};
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// Each limit from where the program can start to where the survey has room:
// every run ends either with 0 and the whole table (and the whole picture),
// or with 71, the line on standard error and whole records (and no
// picture); and the default threads finish wherever one thread does.
TEST(AddressSpaceLimit, EveryLimitEndsTheRunWholeOrWithStatus71AfterWholeRecords) {
  if (!testing_support::address_space_limits_apply()) GTEST_SKIP() << "a limit here bounds more than the program";
  const std::string plot = ::testing::TempDir() + "skycov-memory-test-plot.svg";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t range_kib, step_kib;  // of the limits above the start
    bool some_run_out;                // the lowest limits leave too little
  } surveys[] = {
      {"the largest survey", largest_survey("20"), 8192, 512, true},
      {"a sweep with its picture", sweep_with_plot(plot), 16384, 256, false},
  };
  const std::size_t start = testing_support::address_space_to_start_kib();
  for (const auto& survey : surveys) {
    SCOPED_TRACE(survey.name);
    std::remove(plot.c_str());
    const ProgramRun whole = run_with(survey.arguments, 0, "1");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string whole_plot = file_text(plot);
    int finished = 0, ran_out = 0;
    bool one_thread_finished = false;
    for (std::size_t limit = start; limit <= start + survey.range_kib; limit += survey.step_kib) {
      for (const char* threads : {"1", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " KiB, threads " + (threads != nullptr ? threads : "default"));
        std::remove(plot.c_str());
        const ProgramRun run = run_with(survey.arguments, limit, threads);
        ASSERT_TRUE(run.status == 0 || run.status == 71) << "status " << run.status << "\n" << run.err;
        if (run.status == 0) {
          ++finished;
          EXPECT_EQ(run.err, "");
          EXPECT_TRUE(run.out == whole.out) << "a finished run's table differs";
          EXPECT_TRUE(file_text(plot) == whole_plot) << "a finished run's picture differs";
        } else {
          ++ran_out;
          EXPECT_EQ(run.err, out_of_memory);
          EXPECT_EQ(whole.out.compare(0, run.out.size(), run.out), 0) << "not the start of the table";
          if (!run.out.empty()) {
            EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n") << "a record cut short";
          }
          EXPECT_FALSE(file_exists(plot)) << "a picture left by a run that ran out of memory";
        }
        if (threads != nullptr) {
          one_thread_finished = run.status == 0;
        } else {
          EXPECT_TRUE(run.status == 0 || !one_thread_finished)
              << "one thread finished where the default threads did not";
        }
      }
    }
    // The limits reach where the survey has room, and for the largest
    // survey also where it has not.
    EXPECT_GT(finished, 0);
    if (survey.some_run_out) {
      EXPECT_GT(ran_out, 0);
    }
  }
  std::remove(plot.c_str());
}

}  // namespace
