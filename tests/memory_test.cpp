// Whole-program runs under a limit on the address space (as by ulimit -v):
// where one thread can finish, the default threads finish too, with the
// same bytes; where memory runs out, the run ends with one line on standard
// error and status 71, its standard output the records written until then,
// each whole. Never an uncaught exception, never a record cut short.
#include <gtest/gtest.h>

#include <cstddef>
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

// Each limit from where the program can start to where the survey has room:
// every run ends either with 0 and the whole table, or with 71, the line on
// standard error and whole records; and the default threads finish wherever
// one thread does.
TEST(AddressSpaceLimit, EveryLimitEndsTheRunWholeOrWithStatus71AfterWholeRecords) {
  if (!testing_support::address_space_limits_apply()) GTEST_SKIP() << "a limit here bounds more than the program";
  const std::vector<std::string> survey = largest_survey("20");
  const ProgramRun whole = run_with(survey, 0, "1");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::size_t start = testing_support::address_space_to_start_kib();
  int finished = 0, ran_out = 0;
  bool one_thread_finished = false;
  for (std::size_t limit = start; limit <= start + 8192; limit += 512) {
    for (const char* threads : {"1", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + " KiB, threads " + (threads != nullptr ? threads : "default"));
      const ProgramRun run = run_with(survey, limit, threads);
      ASSERT_TRUE(run.status == 0 || run.status == 71) << "status " << run.status << "\n" << run.err;
      if (run.status == 0) {
        ++finished;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out == whole.out) << "a finished run's table differs";
      } else {
        ++ran_out;
        EXPECT_EQ(run.err, out_of_memory);
        EXPECT_EQ(whole.out.compare(0, run.out.size(), run.out), 0) << "not the start of the table";
        if (!run.out.empty()) {
          EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n") << "a record cut short";
        }
      }
      if (threads != nullptr) {
        one_thread_finished = run.status == 0;
      } else {
        EXPECT_TRUE(run.status == 0 || !one_thread_finished) << "one thread finished where the default threads did not";
      }
    }
  }
  // The limits reach both ends: some too small for the survey, some enough.
  EXPECT_GT(finished, 0);
  EXPECT_GT(ran_out, 0);
}

}  // namespace
