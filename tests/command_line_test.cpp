// The command-line run of the real binary: the default survey gives the
// dialogue's cells, a survey of one's own gives the straightforward scan's
// cells bit for bit in every format, bad command lines are refused before
// anything is computed, and the thread count changes no byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "console/numio.hpp"
#include "csv_reader.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "golden_case.hpp"
#include "program_runner.hpp"
#include "reference_scan.hpp"

namespace {

using geometry::real;
using testing_support::ProgramOptions;
using testing_support::ProgramRun;

ProgramRun run_with(const std::vector<std::string>& arguments, const std::string& input = "") {
  ProgramOptions options;
  options.arguments = arguments;
  return testing_support::run_program(input, options);
}

std::uint64_t bits(double value) {
  std::uint64_t b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}

// The report part of a golden dialogue, from its heading on, as the text
// format writes it: every line ended by a line feed instead of begun by one.
std::string report_lines(const std::string& dialogue_out) {
  const std::size_t heading = dialogue_out.find("\nAVERAGE TIME");
  return dialogue_out.substr(heading + 1) + "\n";
}

TEST(CommandLine, DefaultSurveyGivesTheDialoguesReport) {
  const struct {
    const char* golden;
    std::vector<std::string> arguments;
    const char* first_line;
  } cases[] = {
      {"report-800-98-1",
       {"--height", "800", "--inclination", "98", "--step", "1"},
       "Height 800 km, inclination 98 degrees, step 1 degrees\n"},
      {"report-500-51.6-1",
       {"--height=500", "--inclination=51.6", "--step=1"},
       "Height 500 km, inclination 51.6 degrees, step 1 degrees\n"},
  };
  for (const auto& c : cases) {
    const auto golden = testing_support::load_case(std::string(SKYCOV_GOLDEN_DIR) + "/" + c.golden + ".case");
    const ProgramRun run = run_with(c.arguments);
    EXPECT_EQ(run.out, c.first_line + report_lines(golden.out)) << c.golden;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// The cells of a survey as the straightforward scan gives them with the
// command line's sound evaluation: a southern latitude is scanned as the
// northern one of the same size.
std::vector<std::vector<double>> reference_cells(double height, double inclination, double step,
                                                 const std::vector<double>& latitudes,
                                                 const std::vector<double>& elevations) {
  geometry::RunQuantities q =
      reference::run_quantities(height, inclination, step, std::vector<real>(elevations.begin(), elevations.end()));
  q.evaluation = geometry::Evaluation::sound;
  std::vector<std::vector<double>> cells;
  for (double latitude : latitudes) {
    std::vector<double> row;
    for (real sum : reference::scan_latitude(geometry::RAD * std::fabs(latitude), q))
      row.push_back(geometry::average_time(sum, q.nrsteps).value());
    cells.push_back(row);
  }
  return cells;
}

TEST(CommandLine, OwnSurveyGivesTheStraightforwardCellsInEveryFormat) {
  const std::vector<double> latitudes = {51.5, -33.9, 0.0, 90.0, -90.0};
  const std::vector<double> elevations = {15.0, 25.0};
  const std::vector<std::vector<double>> want = reference_cells(800.0, 98.0, 0.1, latitudes, elevations);
  const std::vector<std::string> survey = {
      "--height", "800", "--inclination", "98", "--latitudes", "51.5,-33.9,0,90,-90", "--elevations", "15,25"};
  // The mirror: a southern row is its northern row, bit for bit.
  EXPECT_EQ(bits(want[1][0]), bits(reference_cells(800.0, 98.0, 0.1, {33.9}, elevations)[0][0]));
  EXPECT_EQ(bits(want[3][1]), bits(want[4][1]));

  std::vector<std::string> csv_arguments = survey;
  csv_arguments.insert(csv_arguments.end(), {"--format", "csv"});
  const ProgramRun csv = run_with(csv_arguments);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto records = testing_support::read_csv(csv.out);
  ASSERT_EQ(records.size(), 1 + latitudes.size() * elevations.size());
  EXPECT_EQ(records[0], (std::vector<std::string>{"height_km", "inclination_deg", "step_deg", "latitude_deg",
                                                  "elevation_deg", "minutes_per_day"}));
  std::vector<std::string> json_arguments = survey;
  json_arguments.insert(json_arguments.end(), {"--format=json"});
  const ProgramRun json = run_with(json_arguments);
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["cells"].size(), latitudes.size() * elevations.size());
  EXPECT_EQ(bits(document["step_deg"].get<double>()), bits(0.1));

  const ProgramRun text = run_with(survey);
  ASSERT_EQ(text.status, 0) << text.err;
  for (std::size_t j = 0; j < latitudes.size(); ++j) {
    std::string row = " " + console::format_fixed(latitudes[j], 9, 4) + "  ";
    for (std::size_t i = 0; i < elevations.size(); ++i) {
      SCOPED_TRACE("latitude " + std::to_string(latitudes[j]) + " elevation " + std::to_string(elevations[i]));
      const std::size_t r = 1 + j * elevations.size() + i;
      EXPECT_EQ(bits(testing_support::read_back(records[r][3])), bits(latitudes[j]));
      EXPECT_EQ(bits(testing_support::read_back(records[r][4])), bits(elevations[i]));
      EXPECT_EQ(bits(testing_support::read_back(records[r][5])), bits(want[j][i]));
      const nlohmann::json& cell = document["cells"][r - 1];
      EXPECT_EQ(bits(cell["latitude_deg"].get<double>()), bits(latitudes[j]));
      EXPECT_EQ(bits(cell["minutes_per_day"].get<double>()), bits(want[j][i]));
      row += console::format_fixed(want[j][i], 12, 1);
    }
    EXPECT_NE(text.out.find("\n" + row + "\n"), std::string::npos) << "want the row\n" << row << "\nin\n" << text.out;
  }
}

TEST(CommandLine, ThreadCountChangesNoByte) {
  const std::vector<std::string> survey = {"--height",    "550",      "--inclination", "97.6",    "--step",   "0.05",
                                           "--latitudes", "-90:90:2", "--elevations",  "0:30:10", "--format", "csv"};
  std::vector<std::string> one = survey, four = survey;
  one.insert(one.end(), {"--threads", "1"});
  four.insert(four.end(), {"--threads", "4"});
  const ProgramRun a = run_with(one);
  const ProgramRun b = run_with(four);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(b.status, 0);
}

// Bad command lines: one line naming the option and the value, the hint,
// nothing on standard output, status 64, whatever standard input holds.
TEST(CommandLine, BadCommandLinesAreRefusedBeforeAnythingIsComputed) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--hieght", "800"}, "skycov: unrecognized option '--hieght'"},
      {{"--height"}, "skycov: option '--height' requires an argument"},
      {{"--height", "800km", "--inclination", "98"}, "skycov: --height: '800km' is not a number"},
      {{"--height", "", "--inclination", "98"}, "skycov: --height: '' is not a number"},
      {{"--height", "nan", "--inclination", "98"}, "skycov: --height: 'nan' is not a number"},
      {{"--height", "1e999", "--inclination", "98"}, "skycov: --height: '1e999' is out of range"},
      {{"--height", "0", "--inclination", "98"}, "skycov: --height: 0 is not above 0"},
      {{"--height", "800", "--inclination", "180.5"}, "skycov: --inclination: 180.5 is above 180"},
      {{"--height", "800", "--inclination", "98", "--step", "0"}, "skycov: --step: 0 is not above 0"},
      {{"--height", "800", "--inclination", "98", "--step", "400"}, "skycov: --step: 400 is above 360"},
      {{"--height", "800", "--inclination", "98", "--latitudes", "91"}, "skycov: --latitudes: 91 is above 90"},
      {{"--height", "800", "--inclination", "98", "--elevations", "90"}, "skycov: --elevations: 90 is not below 90"},
      {{"--height", "800", "--inclination", "98", "--latitudes", "0:90"},
       "skycov: --latitudes: '0:90' is not a range FIRST:LAST:STEP"},
      {{"--height", "800", "--inclination", "98", "--latitudes", "0:90:1e-9"},
       "skycov: --latitudes: '0:90:1e-9' makes more than 1801 latitudes"},
      {{"--height", "800", "--inclination", "98", "extra"}, "skycov: unexpected argument 'extra'"},
      {{"--inclination", "98"}, "skycov: --height is required"},
      // Refusals that take the model's own numbers: 2^31 node positions or
      // more, and a height so low that the slant range has no value.
      {{"--height", "800", "--inclination", "98", "--step", "1e-8"},
       "skycov: --step: 1e-08 is too small: more than 2147483647 node positions"},
      {{"--height", "800", "--inclination", "98", "--step", "1e-310"},
       "skycov: --step: 1e-310 is too small: more than 2147483647 node positions"},
      {{"--height", "9e-14", "--inclination", "98"},
       "skycov: --height: 9e-14 is too low: below about 9.4e-14 km the model's slant range has no value"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = run_with(c.arguments, "800 98 1");
    EXPECT_EQ(run.err, std::string(c.message) + "\nTry 'skycov --help'.\n") << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(run.status, 64) << c.message;
  }
}

TEST(CommandLine, HelpAndVersion) {
  const ProgramRun help = run_with({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: skycov", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  // The second line names the extended format that the build was configured with.
  const ProgramRun version = run_with({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "skycov 1.0.0\nextended format: " SKYCOV_EXTENDED_FORMAT "\n");
  EXPECT_EQ(version.err, "");
}

// The run's ends are the dialogue's: a fault with its report and status, a
// failed write with its line and status 2.
TEST(CommandLine, FaultsAndFailedWritesEndTheRunAsInTheDialogue) {
  const ProgramRun huge = run_with({"--height", "1e200", "--inclination", "98"});
  EXPECT_EQ(huge.out, "");
  EXPECT_EQ(huge.err, "\nrun-time error M6104: MATH\n- floating-point error: overflow\n");
  EXPECT_EQ(huge.status, 132);
  // The fault comes before the plot's file is made.
  const std::string plot = ::testing::TempDir() + "skycov-fault-plot.svg";
  std::remove(plot.c_str());
  EXPECT_EQ(run_with({"--height", "1e200", "--inclination", "98", "--plot", plot}).status, 132);
  EXPECT_FALSE(std::ifstream(plot).good()) << plot << " was made";

  ProgramOptions full;
  full.arguments = {"--height", "800", "--inclination", "98", "--format", "csv"};
  full.stdout_path = "/dev/full";
  const ProgramRun failed = testing_support::run_program("", full);
  EXPECT_EQ(failed.err, "skycov: the report could not be written to standard output\n");
  EXPECT_EQ(failed.status, 2);
}

// The plot: with - on standard output in the table's place, otherwise in its
// file beside the table; the README's picture is what the program draws.
TEST(CommandLine, PlotGoesToItsFileOrInsteadOfTheTable) {
  const std::vector<std::string> run = {"--height", "500", "--inclination", "51.6", "--latitudes", "-90:90:1"};
  std::vector<std::string> to_stdout = run;
  to_stdout.insert(to_stdout.end(), {"--plot", "-"});
  const ProgramRun svg = run_with(to_stdout);
  ASSERT_EQ(svg.status, 0) << svg.err;
  std::ifstream pictured(std::string(SKYCOV_SOURCE_DIR) + "/docs/coverage-500-51.6.svg", std::ios::binary);
  const std::string readme_picture((std::istreambuf_iterator<char>(pictured)), std::istreambuf_iterator<char>());
  EXPECT_EQ(svg.out, readme_picture) << "docs/coverage-500-51.6.svg is not what the program draws";
  EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);

  const std::string path = ::testing::TempDir() + "skycov-plot-test.svg";
  std::vector<std::string> to_file = run;
  to_file.insert(to_file.end(), {"--plot=" + path, "--format", "csv"});
  const ProgramRun table = run_with(to_file);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.rfind("height_km,", 0), 0u);
  std::ifstream file(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, svg.out);
  std::remove(path.c_str());

  std::vector<std::string> nowhere = run;
  nowhere.insert(nowhere.end(), {"--plot", "/nonexistent/plot.svg"});
  const ProgramRun refused = run_with(nowhere);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "skycov: --plot: '/nonexistent/plot.svg' cannot be written: No such file or directory\n");
  EXPECT_EQ(refused.status, 2);
}

// The README's example of --passes is what the program writes: its command
// line, and the lines shown before the "..." that stands for the rest.
TEST(CommandLine, ReadmeExampleOfPassesIsWhatTheProgramWrites) {
  std::ifstream readme(std::string(SKYCOV_SOURCE_DIR) + "/README.md");
  std::vector<std::string> arguments;
  std::vector<std::string> shown;
  for (std::string line; std::getline(readme, line);) {
    if (arguments.empty()) {
      if (line.rfind("    $ skycov ", 0) != 0 || line.find("--passes") == std::string::npos) continue;
      std::istringstream words(line.substr(13));
      for (std::string word; words >> word;) arguments.push_back(word);
      continue;
    }
    if (line == "    ...") break;
    ASSERT_EQ(line.rfind("    ", 0), 0u) << "the example ends without \"...\": " << line;
    shown.push_back(line.substr(4));
  }
  ASSERT_FALSE(arguments.empty()) << "README.md has no example with --passes";
  ASSERT_GE(shown.size(), 2u);
  const ProgramRun run = run_with(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream written(run.out);
  for (const std::string& want : shown) {
    std::string line;
    ASSERT_TRUE(std::getline(written, line)) << "the output ends before: " << want;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // CSV lines end with CR LF
    EXPECT_EQ(line, want);
  }
}

// --passes adds its three figures to every cell and changes no other byte.
TEST(CommandLine, PassesLeaveTheCellsAsTheyAre) {
  const std::vector<std::string> run = {"--height",    "500",         "--inclination", "51.6",
                                        "--latitudes", "42,-42,89.9", "--elevations",  "0,30"};
  for (const char* format : {"text", "csv", "json"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> plain = run, passes = run;
    plain.insert(plain.end(), {"--format", format});
    passes.insert(passes.end(), {"--format", format, "--passes"});
    const ProgramRun without = run_with(plain);
    const ProgramRun with = run_with(passes);
    ASSERT_EQ(with.status, 0) << with.err;
    if (std::string(format) == "csv") {
      const auto a = testing_support::read_csv(without.out);
      const auto b = testing_support::read_csv(with.out);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(b[0].back(), "longest_pass_min");
      for (std::size_t r = 0; r < a.size(); ++r)
        EXPECT_EQ(std::vector<std::string>(b[r].begin(), b[r].begin() + 6), a[r]) << "record " << r;
      // 89.9 degrees is beyond every circle of this orbit: no passes.
      EXPECT_EQ(std::vector<std::string>(b.back().begin() + 6, b.back().end()),
                (std::vector<std::string>{"0", "", ""}));
    } else if (std::string(format) == "json") {
      const nlohmann::json a = nlohmann::json::parse(without.out);
      const nlohmann::json b = nlohmann::json::parse(with.out);
      ASSERT_EQ(a["cells"].size(), b["cells"].size());
      for (std::size_t c = 0; c < a["cells"].size(); ++c) {
        nlohmann::json cell = b["cells"][c];
        for (const char* key : {"passes_per_day", "mean_pass_min", "longest_pass_min"}) {
          EXPECT_TRUE(cell.contains(key));
          cell.erase(key);
        }
        EXPECT_EQ(cell, a["cells"][c]) << "cell " << c;
      }
      EXPECT_TRUE(b["cells"].back()["mean_pass_min"].is_null());
    } else {
      // Each latitude's row as it was, followed by its three pass rows.
      std::string rows_only;
      std::istringstream lines(with.out);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  passes/day", 0) == 0 || line.rfind("  mean min  ", 0) == 0 ||
            line.rfind(" longest min", 0) == 0)
          continue;
        rows_only += line + "\n";
      }
      EXPECT_EQ(rows_only, without.out);
      EXPECT_NE(with.out.find("\n  mean min  " + std::string(11, ' ') + "-" + std::string(11, ' ') + "-\n"),
                std::string::npos);
    }
  }
}

}  // namespace
