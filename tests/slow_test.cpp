// Whole-program runs that take seconds rather than milliseconds (CTest label
// "slow").
#include <gtest/gtest.h>

#include <string>

#include "golden_case.hpp"
#include "program_runner.hpp"

namespace {

using testing_support::GoldenCase;
using testing_support::ProgramOptions;
using testing_support::ProgramRun;

// A gigabyte of white space before the first answer streams through the
// program: the answers after it give the worked report, and the program's
// memory stays what it is without the white space.
TEST(LongInput, GigabyteOfWhiteSpaceBeforeTheFirstAnswer) {
  const GoldenCase plain = testing_support::load_case(std::string(SKYCOV_GOLDEN_DIR) + "/report-800-98-1.case");
  const ProgramRun baseline = testing_support::run_program(plain.input);
  ProgramOptions options;
  options.input_generator = testing_support::white_space_then(plain.input, 1024);
  const ProgramRun run = testing_support::run_program("", options);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);
  EXPECT_EQ(run.status, plain.status);
  EXPECT_LT(run.max_rss_kib, baseline.max_rss_kib + 8 * 1024)
      << "peak memory " << run.max_rss_kib << " KiB against " << baseline.max_rss_kib << " KiB without the white space";
}

}  // namespace

// The scan's threads may still be making a row's text when the program ends
// and destroys its static objects: nothing they use may be destroyed. Many
// short sweeps, each ending while its helpers may be finishing; every run
// whole and clean (a use after free was seen in about 1 of 100 runs under
// the address sanitizer, a crash in 1 of 1000 without it).
TEST(ProgramEnd, HelpersStillFinishingRowsTouchNothingDestroyed) {
  ProgramOptions options;
  options.arguments = {"--height", "300:1500:300", "--inclination", "0:180:45", "--latitudes", "0,42", "--step", "1",
                       "--format", "csv"};
  const ProgramRun first = testing_support::run_program("", options);
  ASSERT_EQ(first.status, 0) << first.err;
  for (int run = 0; run < 200; ++run) {
    const ProgramRun again = testing_support::run_program("", options);
    ASSERT_EQ(again.status, 0) << "run " << run << ": " << again.err;
    ASSERT_EQ(again.err, "") << "run " << run;
    ASSERT_EQ(again.out, first.out) << "run " << run;
  }
}
