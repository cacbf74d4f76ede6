// Whole-program golden tests: every tests/golden/*.case file holds one run of
// the real binary, its command line and standard input and the exact
// standard output, standard error and exit status it must give (the format:
// golden_case.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden_case.hpp"
#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::GoldenCase;
using testing_support::load_case;

std::vector<fs::path> case_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(SKYCOV_GOLDEN_DIR)) {
    if (entry.path().extension() == ".case") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Golden : public ::testing::TestWithParam<fs::path> {};

TEST_P(Golden, ProgramGivesExactOutput) {
  const GoldenCase golden = load_case(GetParam());
  testing_support::ProgramOptions options;
  options.arguments = golden.arguments;
  const testing_support::ProgramRun run = testing_support::run_program(golden.input, options);
  EXPECT_EQ(run.out, golden.out);
  EXPECT_EQ(run.err, golden.err);
  EXPECT_EQ(run.status, golden.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(case_files()),
                         [](const ::testing::TestParamInfo<fs::path>& case_info) {
                           std::string name = case_info.param.stem().string();
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return name;
                         });

TEST(GoldenCases, ArePresent) { EXPECT_GE(case_files().size(), 10u); }

}  // namespace
