// The command-line run of the real binary: the default survey gives the
// dialogue's cells, a survey of one's own gives the straightforward scan's
// cells bit for bit in every format, a sweep gives each orbit's cells alone
// and its shards put together give the whole run, a long sweep streams in a
// small address space, bad command lines are refused before anything is
// computed, and the thread count changes no byte.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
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
#include "geometry/elevation.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "golden_case.hpp"
#include "program_runner.hpp"
#include "readme_example.hpp"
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

// A picture of the README in docs/ is what the program draws.
void expect_drawn_as(const std::string& drawn, const std::string& doc) {
  std::ifstream pictured(std::string(SKYCOV_SOURCE_DIR) + "/" + doc, std::ios::binary);
  const std::string readme_picture((std::istreambuf_iterator<char>(pictured)), std::istreambuf_iterator<char>());
  EXPECT_EQ(drawn, readme_picture) << doc << " is not what the program draws";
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
  // The sound evaluation, whose cells are the straightforward scan's.
  const std::vector<std::string> survey = {
      "--height",     "800",   "--inclination", "98",   "--latitudes", "51.5,-33.9,0,90,-90",
      "--elevations", "15,25", "--evaluation",  "sound"};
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
                                                  "elevation_deg", "minutes_per_day", "slant_range_km"}));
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
      // The longest line of sight at the elevation, the same from every latitude.
      const double slant_range = geometry::slant_range(800.0, geometry::RAD * elevations[i]).value();
      EXPECT_EQ(bits(testing_support::read_back(records[r][6])), bits(slant_range));
      const nlohmann::json& cell = document["cells"][r - 1];
      EXPECT_EQ(bits(cell["latitude_deg"].get<double>()), bits(latitudes[j]));
      EXPECT_EQ(bits(cell["minutes_per_day"].get<double>()), bits(want[j][i]));
      EXPECT_EQ(bits(cell["slant_range_km"].get<double>()), bits(slant_range));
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
// nothing on standard output, status 64, whatever standard input holds. One
// case of each way a refusal reaches the user (getopt's errors, a value, a
// list or a range, the required options, a sweep, a shard, a plot, the
// model's own numbers); every message of the parser is checked in cli_test.
TEST(CommandLine, BadCommandLinesAreRefusedBeforeAnythingIsComputed) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--hieght", "800"}, "skycov: unrecognized option '--hieght'"},
      {{"--height", "800km", "--inclination", "98"}, "skycov: --height: '800km' is not a number"},
      {{"--height", "800", "--inclination", "98", "extra"}, "skycov: unexpected argument 'extra'"},
      {{"--inclination", "98"}, "skycov: --height is required"},
      // Refusals that take the model's own numbers: 2^31 node positions or
      // more, and a height so low that the slant range has no value.
      {{"--height", "800", "--inclination", "98", "--step", "1e-8"},
       "skycov: --step: 1e-08 is too small: more than 2147483647 node positions"},
      {{"--height", "800", "--inclination", "98", "--step", "1e-310"},
       "skycov: --step: 1e-310 is too small: more than 2147483647 node positions"},
      // Sweeps: lists that make no orbit or hold a value out of bounds, too
      // many orbits for one run, bad shards and plots.
      {{"--height", "0:1500:100", "--inclination", "98"}, "skycov: --height: range '0:1500:100': 0 is not above 0"},
      {{"--height", "300:1500:1", "--inclination", "0:180:1"},
       "skycov: --height and --inclination make 217381 orbits (1201 x 181), more than the 100000 of one run; split "
       "the sweep with --shard K/N, N at least 3"},
      {{"--height", "800,900", "--inclination", "98", "--shard", "1/3"},
       "skycov: --shard: 1/3: N is above the 2 orbits of the sweep"},
      {{"--height", "800", "--inclination", "98", "--plot", "-", "--plot-figure", "mean_pass"},
       "skycov: --plot-figure: 'mean_pass' is not one of minutes_per_day, passes_per_day, mean_pass_min, "
       "longest_pass_min, coverage_percent, gaps_per_day, mean_gap_min, max_gap_min, "
       "time_average_gap_min, mean_response_min, accesses_per_day, mean_access_min, nor a time-domain one of them with "
       "_worst, nor timeline"},
      {{"--height", "500,600", "--inclination", "50,60", "--plot", "-", "--latitudes", "0:60:10", "--elevations",
        "0:30:5"},
       "skycov: --plot: a heat map of 7 latitudes x 7 elevations has 49 panels, more than the 36 that fit; give "
       "fewer latitudes or elevations"},
      {{"--height", "500,600", "--inclination", "50", "--plot", "-", "--elevations", "0:30:5"},
       "skycov: --plot: a sweep's curves of 6 latitudes x 7 elevations are 42, more than the 36 that fit; give "
       "fewer latitudes or elevations"},
      // A plot to the file that standard output writes (here a pipe).
      {{"--height", "800", "--inclination", "98", "--plot", "/dev/stdout"},
       "skycov: --plot: '/dev/stdout' is standard output: use --plot - to write the plot there in place of the "
       "table"},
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
  expect_drawn_as(svg.out, "docs/coverage-500-51.6.svg");
  EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);

  const std::string path = ::testing::TempDir() + "skycov-plot-test.svg";
  std::vector<std::string> to_file = run;
  to_file.insert(to_file.end(), {"--plot=" + path, "--format", "csv"});
  const ProgramRun table = run_with(to_file);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.rfind("height_km,", 0), 0u);
  // Beside a plot the rows' text is made from the cells at each row's turn;
  // alone, on the scan's threads: the same bytes.
  std::vector<std::string> table_alone = run;
  table_alone.insert(table_alone.end(), {"--format", "csv"});
  EXPECT_EQ(run_with(table_alone).out, table.out);
  std::ifstream file(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, svg.out);
  std::remove(path.c_str());
}

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat s {};
  return ::lstat(path.c_str(), &s) == 0;
}

// The files that a plot to `path` may leave beside it: ".NAME." and six
// characters.
std::vector<std::string> left_beside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash), prefix = "." + path.substr(slash + 1) + ".";
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

// A plot written whole or not at all: a run that ends without writing all of
// it (by a signal, a fault, a full disk) leaves an earlier plot as it was and
// no new file; a whole one takes the place of the earlier one.
TEST(CommandLine, PlotIsWrittenWholeOrNotAtAll) {
  const std::string folder = ::testing::TempDir() + "skycov-whole-plot";
  ::mkdir(folder.c_str(), 0777);
  const std::string earlier = folder + "/earlier.svg", fresh = folder + "/fresh.svg";
  const std::string earlier_text = "<svg>an earlier plot</svg>\n";
  const std::vector<std::string> quick = {"--height", "800", "--inclination", "98", "--latitudes", "-90:90:1"};
  // A scan of many seconds, ended by a signal once its new file is there.
  const std::vector<std::string> slow = {"--height", "800",      "--inclination", "98",
                                         "--step",   "0.000002", "--threads",     "2"};
  const struct {
    const char* what;
    std::vector<std::string> run;
    int signal;
    long file_size_limit;
    int status;
    const char* reason;  // the end of standard error
  } cases[] = {
      {"SIGINT", slow, SIGINT, 0, 128 + SIGINT, ""},
      {"SIGTERM", slow, SIGTERM, 0, 128 + SIGTERM, ""},
      {"SIGHUP", slow, SIGHUP, 0, 128 + SIGHUP, ""},
      {"a full disk", quick, 0, 4096, 4, "': File too large\n"},
      {"a fault", {"--height", "1e200", "--inclination", "98"}, 0, 0, 132, "- floating-point error: overflow\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& path : {earlier, fresh}) {
      SCOPED_TRACE(std::string(c.what) + ", " + path);
      std::remove(fresh.c_str());
      std::ofstream(earlier, std::ios::binary) << earlier_text;
      ProgramOptions options;
      options.arguments = c.run;
      options.arguments.insert(options.arguments.end(), {"--plot", path});
      options.file_size_limit = c.file_size_limit;
      bool new_file_seen = false;
      if (c.signal != 0) {
        options.signal = c.signal;
        // (Sent after 5 s all the same, so that a run that makes no new file
        // fails the test at once.)
        const auto started = std::chrono::steady_clock::now();
        options.signal_when = [&, started](const ProgramRun&) {
          new_file_seen = !left_beside(path).empty();
          return new_file_seen || std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
        };
      }
      const ProgramRun run = testing_support::run_program("", options);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_GE(run.err.size(), std::strlen(c.reason));
      EXPECT_EQ(run.err.substr(run.err.size() - std::strlen(c.reason)), c.reason);
      if (c.signal != 0) {
        EXPECT_TRUE(new_file_seen);
      }
      EXPECT_EQ(file_text(earlier), earlier_text);
      EXPECT_FALSE(exists(fresh));
      EXPECT_EQ(left_beside(path), std::vector<std::string>{});
    }
  }

  // Whole: in the earlier plot's place, with its permissions; through a
  // symbolic link, which stays a link to the plot.
  std::vector<std::string> arguments = quick;
  arguments.insert(arguments.end(), {"--plot", "-"});
  const std::string plot = run_with(arguments).out;
  ASSERT_EQ(plot.rfind("<?xml", 0), 0u);
  const std::string link = folder + "/link.svg";
  std::remove(link.c_str());
  ASSERT_EQ(::symlink("earlier.svg", link.c_str()), 0);
  for (const std::string& path : {earlier, link}) {
    SCOPED_TRACE(path);
    std::ofstream(earlier, std::ios::binary) << earlier_text;
    ::chmod(earlier.c_str(), 0640);
    arguments = quick;
    arguments.insert(arguments.end(), {"--plot", path});
    const ProgramRun run = run_with(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(file_text(earlier), plot);
    struct stat s {};
    ASSERT_EQ(::stat(earlier.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0640u);
    ASSERT_EQ(::lstat(link.c_str(), &s), 0);
    EXPECT_TRUE(S_ISLNK(s.st_mode));
    EXPECT_EQ(left_beside(path), std::vector<std::string>{});
  }
  std::remove(link.c_str());
  std::remove(earlier.c_str());
  ::rmdir(folder.c_str());
}

// A symbolic link that leads where nothing is yet stays a link: the plot is
// made at its end, through a chain of links too, and where the folder there
// is missing the run ends with status 4 before anything is computed, the
// link as it was.
TEST(CommandLine, PlotThroughADanglingLinkIsMadeWhereTheLinkLeads) {
  const std::string folder = ::testing::TempDir() + "skycov-dangling-plot";
  const std::string sub = folder + "/sub";
  ::mkdir(folder.c_str(), 0777);
  ::mkdir(sub.c_str(), 0777);
  const std::vector<std::string> quick = {"--height", "800", "--inclination", "98", "--format", "csv"};
  std::vector<std::string> arguments = quick;
  arguments.insert(arguments.end(), {"--plot", "-"});
  const std::string plot = run_with(arguments).out;
  ASSERT_EQ(plot.rfind("<?xml", 0), 0u);
  const std::string table = run_with(quick).out;
  const std::string link = folder + "/d.svg", second = folder + "/second.svg";
  const struct {
    const char* what;
    std::string leads_to;         // the link's text
    std::string second_leads_to;  // of a second link in the chain, if any
    std::string end;              // where the plot is made ("": nowhere)
    std::string reason;           // of status 4 ("": status 0)
  } cases[] = {
      {"into a folder", "sub/none.svg", "", sub + "/none.svg", ""},
      {"beside itself", "none.svg", "", folder + "/none.svg", ""},
      {"by an absolute path", sub + "/absolute.svg", "", sub + "/absolute.svg", ""},
      {"through a second link", "second.svg", "sub/chained.svg", sub + "/chained.svg", ""},
      {"into a folder that is not there", "nowhere/none.svg", "", "", "No such file or directory"},
      {"round in a loop", "second.svg", "d.svg", "", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(link.c_str());
    std::remove(second.c_str());
    ASSERT_EQ(::symlink(c.leads_to.c_str(), link.c_str()), 0);
    if (!c.second_leads_to.empty()) {
      ASSERT_EQ(::symlink(c.second_leads_to.c_str(), second.c_str()), 0);
    }
    arguments = quick;
    arguments.insert(arguments.end(), {"--plot", link});
    const ProgramRun run = run_with(arguments);
    if (c.reason.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, table);
      EXPECT_TRUE(file_text(c.end) == plot) << c.end << " does not hold the plot";
      EXPECT_EQ(left_beside(c.end), std::vector<std::string>{});
    } else {
      EXPECT_EQ(run.status, 4);
      EXPECT_EQ(run.err, "skycov: the plot could not be written to '" + link + "': " + c.reason + "\n");
      EXPECT_EQ(run.out, "");
    }
    char text[4096];
    const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
    EXPECT_EQ(std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0), c.leads_to) << "the link changed";
    EXPECT_EQ(left_beside(link), std::vector<std::string>{});
    if (!c.end.empty()) std::remove(c.end.c_str());
  }
  std::remove(link.c_str());
  std::remove(second.c_str());
  EXPECT_EQ(::rmdir(sub.c_str()), 0);
  EXPECT_EQ(::rmdir(folder.c_str()), 0);
}

// `run` with --plot FILE and standard output sent to FILE, made empty
// before, as by skycov --plot FILE > FILE.
ProgramRun plot_to_standard_output(const std::vector<std::string>& run, const std::string& file) {
  std::ofstream(file, std::ios::binary) << "";
  ProgramOptions options;
  options.arguments = run;
  options.arguments.insert(options.arguments.end(), {"--plot", file});
  options.stdout_path = file;
  return testing_support::run_program("", options);
}

// What a plot cannot be written to: status 4 and its own line, after the
// table for a device that fails the write, before anything is computed for
// a path that cannot be opened. A device is written in place. The file that
// standard output writes is refused as a usage error.
TEST(CommandLine, PlotThatCannotBeWrittenHasItsOwnStatus) {
  const std::vector<std::string> run = {"--height", "800", "--inclination", "98", "--format", "csv"};
  const std::string table = run_with(run).out;
  const std::string folder = ::testing::TempDir();
  const struct {
    std::string path;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"/dev/full", 4, table, "skycov: the plot could not be written to '/dev/full': No space left on device\n"},
      {"/nonexistent/plot.svg", 4, "",
       "skycov: the plot could not be written to '/nonexistent/plot.svg': No such file or directory\n"},
      {folder, 4, "", "skycov: the plot could not be written to '" + folder + "': Is a directory\n"},
      {"/dev/null", 0, table, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> arguments = run;
    arguments.insert(arguments.end(), {"--plot", c.path});
    const ProgramRun failed = run_with(arguments);
    EXPECT_EQ(failed.status, c.status);
    EXPECT_EQ(failed.out, c.out);
    EXPECT_EQ(failed.err, c.err);
  }

  // skycov --plot FILE > FILE: refused, and FILE left empty as the shell
  // made it.
  const std::string same = folder + "skycov-plot-is-stdout.svg";
  const ProgramRun refused = plot_to_standard_output(run, same);
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(refused.err, "skycov: --plot: '" + same +
                             "' is standard output: use --plot - to write the plot there in place of the table\n"
                             "Try 'skycov --help'.\n");
  EXPECT_EQ(file_text(same), "");
  std::remove(same.c_str());
}

// What bash reads a word of shell text as: the bytes that `printf %s WORD`
// writes.
std::string read_by_bash(const std::string& word) {
  const std::string script = ::testing::TempDir() + "skycov-quoted-word.sh";
  std::ofstream(script, std::ios::binary) << "printf %s " << word << "\n";
  std::string text;
  if (FILE* shell = ::popen(("bash " + script).c_str(), "r")) {
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) text.append(buffer, got);
    ::pclose(shell);
  }
  std::remove(script.c_str());
  return text;
}

// A file's name in a message is quoted as for a shell and stays on the
// message's one line: 'NAME' as before where it needs nothing more, "NAME"
// with a ', control characters and bytes of no character escaped in $'...'
// between the quoted pieces. Bash reads each back as the name's own bytes.
// Both messages that name the plot's file: its failure (a folder that is not
// there) and its refusal as standard output's file.
TEST(CommandLine, FileNamesInMessagesAreQuotedAsAShellReadsThem) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"plot.svg", "'plot.svg'"},
      {"two words.svg", "'two words.svg'"},
      {"\xc3\xa9t\xc3\xa9.svg", "'\xc3\xa9t\xc3\xa9.svg'"},
      {"a\nb.svg", "'a'$'\\n''b.svg'"},
      {"tab\tand\nline", "'tab'$'\\t''and'$'\\n''line'"},
      {"\x1b[31mred.svg", "$'\\033''[31mred.svg'"},
      {"end\r", "'end'$'\\015'"},
      {"del\x7f", "'del'$'\\177'"},
      {"it's.svg", "\"it's.svg\""},
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"$HOME's", "'$HOME'\\''s'"},
      {"'", "\"'\""},
      {"\xff\xfe.svg", "$'\\377\\376''.svg'"},
      {"next\xc2\x85line", "'next'$'\\302\\205''line'"},
      {"half\xc3", "'half'$'\\303'"},
  };
  // The name after a folder whose name needs no escaping: the folder goes
  // into the first quoted piece, or before the first escaped one.
  const auto after = [](const std::string& folder, const std::string& shown) {
    return shown[0] == '$' ? "'" + folder + "/'" + shown : shown.substr(0, 1) + folder + "/" + shown.substr(1);
  };
  const std::string folder = ::testing::TempDir() + "skycov-quoted-names";
  ASSERT_EQ(folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"),
            std::string::npos);
  ::mkdir(folder.c_str(), 0777);
  const std::vector<std::string> run = {"--height", "800", "--inclination", "98", "--format", "csv"};
  const std::string failure = "skycov: the plot could not be written to ", reason = ": No such file or directory\n";
  const std::string refusal = "skycov: --plot: ",
                    refused =
                        " is standard output: use --plot - to write the plot there in place of the table\n"
                        "Try 'skycov --help'.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(read_by_bash(c.shown), c.name) << "bash does not read the shown name as the name";

    std::vector<std::string> arguments = run;
    arguments.insert(arguments.end(), {"--plot", folder + "/none/" + c.name});
    const ProgramRun failed = run_with(arguments);
    EXPECT_EQ(failed.status, 4);
    EXPECT_EQ(failed.err, failure + after(folder + "/none", c.shown) + reason);
    if (failed.err.size() > failure.size() + reason.size()) {
      const std::string quoted = failed.err.substr(failure.size(), failed.err.size() - failure.size() - reason.size());
      EXPECT_EQ(read_by_bash(quoted), folder + "/none/" + c.name);
    }

    const std::string same = folder + "/" + c.name;
    const ProgramRun refusing = plot_to_standard_output(run, same);
    EXPECT_EQ(refusing.status, 64);
    EXPECT_EQ(refusing.err, refusal + after(folder, c.shown) + refused);
    std::remove(same.c_str());
  }
  EXPECT_EQ(::rmdir(folder.c_str()), 0);
}

// A value in a usage error is shown to 64 bytes, then "...": cut between
// characters, never inside one of several bytes; a byte of no character
// counts alone.
TEST(CommandLine, LongValuesInMessagesAreCutBetweenCharacters) {
  const std::string x61(61, 'x'), x62(62, 'x'), x63(63, 'x');
  const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {x63 + e_acute, x63 + "..."},                  // 65 bytes: the two-byte character would end at 65
      {x62 + e_acute + "y", x62 + e_acute + "..."},  // it ends at 64
      {x62 + euro, x62 + "..."},
      {x61 + euro + "y", x61 + euro + "..."},
      {x61 + clef, x61 + "..."},
      {x63 + "\xc3" + "y", x63 + "\xc3" + "..."},  // a lone lead byte is a character of its own
      {x63 + "\xa9\xa9", x63 + "\xa9" + "..."},
      {std::string(63, '\xc3') + e_acute, std::string(63, '\xc3') + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const ProgramRun run = run_with({"--height", c.value, "--inclination", "98"});
    EXPECT_EQ(run.err, "skycov: --height: '" + c.shown + "' is not a number\nTry 'skycov --help'.\n");
    EXPECT_EQ(run.status, 64);
  }
}

// The README's example of --passes is what the program writes: its command
// line in the sound evaluation, whose figures the README says it shows, and
// the lines shown before the "..." that stands for the rest.
TEST(CommandLine, ReadmeExampleOfPassesIsWhatTheProgramWrites) {
  const testing_support::ReadmeExample example =
      testing_support::readme_example(std::string(SKYCOV_SOURCE_DIR) + "/README.md", "--passes");
  ASSERT_FALSE(example.arguments.empty()) << "README.md has no example with --passes";
  ASSERT_TRUE(example.cut) << "the example ends without \"...\"";
  const std::vector<std::string>& shown = example.shown;
  ASSERT_GE(shown.size(), 2u);
  for (const std::string& line : shown) ASSERT_FALSE(line.empty()) << "an empty line in the example";
  std::vector<std::string> arguments = example.arguments;
  arguments.insert(arguments.end(), {"--evaluation", "sound"});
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
      EXPECT_EQ(std::vector<std::string>(b[0].begin() + 6, b[0].end()),
                (std::vector<std::string>{"passes_per_day", "mean_pass_min", "longest_pass_min", "slant_range_km"}));
      for (std::size_t r = 0; r < a.size(); ++r) {
        std::vector<std::string> without_passes = b[r];
        without_passes.erase(without_passes.begin() + 6, without_passes.begin() + 9);
        EXPECT_EQ(without_passes, a[r]) << "record " << r;
      }
      // 89.9 degrees is beyond every circle of this orbit: no passes.
      EXPECT_EQ(std::vector<std::string>(b.back().begin() + 6, b.back().begin() + 9),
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

// The lines of a run's output that hold JSON cells, without the comma that
// separates one from the next.
std::vector<std::string> json_cells(const std::string& json) {
  std::vector<std::string> cells;
  std::istringstream lines(json);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"height_km\":", 0) != 0) continue;
    if (line.back() == ',') line.pop_back();
    cells.push_back(line);
  }
  return cells;
}

// The CSV without its header line.
std::string csv_records(const std::string& csv) { return csv.substr(csv.find("\r\n") + 2); }

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Every orbit of a sweep, in the order of the sweep (heights outer), is the
// same bytes as the orbit run alone: CSV records, JSON cells and text tables.
TEST(CommandLine, ASweepIsEachOrbitRunAloneByteForByte) {
  const std::vector<std::string> heights = {"550", "1200", "550"}, inclinations = {"0", "53", "97.6"};
  const std::vector<std::string> survey = {"--step",       "1",         "--latitudes", "-42,0.5,64,89.9",
                                           "--elevations", "0,10,45.5", "--passes"};
  for (const char* format : {"csv", "json", "text"}) {
    SCOPED_TRACE(format);
    const ProgramRun sweep =
        run_with(with(survey, {"--height", "550,1200,550", "--inclination", "0,53,97.6", "--format", format}));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    EXPECT_EQ(sweep.err, "");
    std::string csv, text;
    std::vector<std::string> cells;
    for (const std::string& height : heights) {
      for (const std::string& inclination : inclinations) {
        const ProgramRun alone =
            run_with(with(survey, {"--height", height, "--inclination", inclination, "--format", format}));
        ASSERT_EQ(alone.status, 0) << alone.err;
        csv += std::string(format) == "csv" ? csv_records(alone.out) : "";
        text += (text.empty() ? "" : "\n") + alone.out;
        for (const std::string& cell : json_cells(alone.out)) cells.push_back(cell);
      }
    }
    if (std::string(format) == "csv") {
      EXPECT_EQ(csv_records(sweep.out), csv);
      EXPECT_EQ(testing_support::read_csv(sweep.out).size(), 1 + 9 * 4 * 3u);
    } else if (std::string(format) == "json") {
      EXPECT_EQ(json_cells(sweep.out), cells);
      ASSERT_EQ(cells.size(), 9 * 4 * 3u);
      const nlohmann::json document = nlohmann::json::parse(sweep.out);
      EXPECT_EQ(document["heights_km"], nlohmann::json::parse("[550,1200,550]"));
      EXPECT_EQ(document["inclinations_deg"], nlohmann::json::parse("[0,53,97.6]"));
      EXPECT_EQ(document["cells"].size(), cells.size());
    } else {
      EXPECT_EQ(sweep.out, text);
    }
  }
}

// The N shards' CSV outputs, each after the first without its header line,
// put together are the whole run's CSV byte for byte; so are their JSON
// cells, each shard recorded at the top of its document.
TEST(CommandLine, ShardsPutTogetherAreTheWholeRun) {
  const std::vector<std::string> sweep = {"--height",    "300:1500:300", "--inclination", "0:90:45", "--step",  "2",
                                          "--latitudes", "42,-64",       "--elevations",  "0,10",    "--passes"};
  const ProgramRun whole = run_with(with(sweep, {"--format", "csv"}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const ProgramRun whole_json = run_with(with(sweep, {"--format", "json"}));
  ASSERT_EQ(whole_json.status, 0) << whole_json.err;
  for (int shards : {1, 2, 4, 7, 15}) {  // 15 orbits: up to a shard each
    SCOPED_TRACE(std::to_string(shards) + " shards");
    std::string joined;
    std::vector<std::string> cells;
    for (int k = 1; k <= shards; ++k) {
      const std::string shard = std::to_string(k) + "/" + std::to_string(shards);
      const ProgramRun part = run_with(with(sweep, {"--shard", shard, "--format", "csv"}));
      ASSERT_EQ(part.status, 0) << part.err;
      EXPECT_EQ(part.err, "");
      joined += k == 1 ? part.out : csv_records(part.out);
      const ProgramRun part_json = run_with(with(sweep, {"--shard=" + shard, "--format=json"}));
      ASSERT_EQ(part_json.status, 0) << part_json.err;
      const nlohmann::json document = nlohmann::json::parse(part_json.out);
      EXPECT_EQ(document["shard"], k);
      EXPECT_EQ(document["shards"], shards);
      for (const std::string& cell : json_cells(part_json.out)) cells.push_back(cell);
    }
    EXPECT_EQ(joined, whole.out);
    EXPECT_EQ(cells, json_cells(whole_json.out));
  }
}

// 100000 orbits of CSV (31 MB) and JSON (98 MB) stream through a program
// whose whole address space is 16 MiB: no output of an orbit is held once its
// rows are written. (Not under the sanitizers, whose shadow memory takes a
// vast address space, nor under an emulator.)
TEST(CommandLine, AHundredThousandOrbitsStreamInASmallAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
#endif
  if (*testing_support::emulator_path() != '\0') GTEST_SKIP() << "an emulator takes more address space";
  ProgramOptions limited;
  limited.address_space_kib = 16384;
  limited.arguments = {"--height",    "300:1299.99:0.01", "--inclination", "53",      "--step",   "360",
                       "--latitudes", "0.1,42",           "--elevations",  "0,10,30", "--format", "csv"};
  const ProgramRun csv = testing_support::run_program("", limited);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  EXPECT_GT(csv.out.size(), 16384u * 1024u);  // more than the whole address space
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 100000 * 6);
  const std::size_t last = csv.out.rfind("\r\n", csv.out.size() - 3);
  EXPECT_EQ(csv.out.substr(last + 2, 18), "1299.99,53,360,42,");
  limited.arguments.back() = "json";
  const ProgramRun json = testing_support::run_program("", limited);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_GT(json.out.size(), 4u * 16384u * 1024u);
  EXPECT_EQ(json_cells(json.out).size(), 100000u * 6u);
  EXPECT_EQ(json.out.substr(json.out.size() - 5), "}\n]}\n");
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// A time-domain figure of --plot-figure brings the time-domain figures to
// the table; the README's picture of the longest gap at 51.5 degrees is what
// the program draws, its best orbit the one of the least gap.
TEST(CommandLine, APictureOfAWaitBringsTheTimeDomainFigures) {
  const std::vector<std::string> maxgap = {
      "--height", "400:1200:50", "--inclination", "50:100:2.5", "--latitudes",   "51.5",       "--elevations", "10",
      "--days",   "3",           "--longitudes",  "8",          "--plot-figure", "max_gap_min"};
  std::vector<std::string> drawn = maxgap;
  drawn.insert(drawn.end(), {"--plot", "-"});
  const ProgramRun picture = run_with(drawn);
  ASSERT_EQ(picture.status, 0) << picture.err;
  expect_drawn_as(picture.out, "docs/max-gap-51.5.svg");
  // The table beside the picture: the same figures as with --revisit.
  std::vector<std::string> tabled = maxgap, revisit = maxgap;
  tabled.insert(tabled.end(), {"--plot", "/dev/null", "--format", "csv"});
  revisit.erase(revisit.end() - 2, revisit.end());
  revisit.insert(revisit.end(), {"--revisit", "--format", "csv"});
  const ProgramRun table = run_with(tabled), reference = run_with(revisit);
  ASSERT_EQ(table.status, 0) << table.err;
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_NE(table.out.find(",max_gap_min,"), std::string::npos);
  EXPECT_EQ(table.out, reference.out);
  // The least max gap of the CSV is the one the picture names.
  const auto records = testing_support::read_csv(reference.out);
  const std::size_t column =
      static_cast<std::size_t>(std::find(records.at(0).begin(), records[0].end(), "max_gap_min") - records[0].begin());
  double least = HUGE_VAL;
  std::string best;
  for (std::size_t k = 1; k < records.size(); ++k) {
    const auto& record = records[k];
    const double figure = testing_support::read_back(record.at(column));
    if (figure < least) {
      least = figure;
      best = "best " + record[0] + " km, " + record[1] + "\u00b0: ";
    }
  }
  EXPECT_NE(picture.out.find(best), std::string::npos) << best;
}

// A sweep over height and inclination draws a heat map, a sweep over one of
// them curves; --plot-figure picks the figure and brings the pass figures to
// the table. The README's sweep picture is what the program draws.
TEST(CommandLine, ASweepsPictureIsAHeatMapOrCurvesOfTheFigureAsked) {
  // The README's picture, drawn from the sound evaluation's figures (the
  // vector ones move a few of its coordinates in their last digit).
  const ProgramRun heat_map =
      run_with({"--height", "300:1500:20", "--inclination", "0:180:2", "--latitudes", "42", "--elevations", "0,10,30",
                "--step", "1", "--plot", "-", "--evaluation", "sound"});
  ASSERT_EQ(heat_map.status, 0) << heat_map.err;
  expect_drawn_as(heat_map.out, "docs/sweep-42.svg");
  EXPECT_EQ(occurrences(heat_map.out, "<g class=\"panel\""), 3u);
  EXPECT_EQ(occurrences(heat_map.out, "<g class=\"colour-bar\">"), 3u);  // one per panel
  // One bar for all three with --plot-scale shared; the station's latitude
  // marked on a picture against latitude with --plot-mark.
  const ProgramRun shared =
      run_with({"--height", "300:1500:100", "--inclination", "0:180:10", "--latitudes", "42", "--elevations", "0,10,30",
                "--step", "5", "--plot", "-", "--plot-scale", "shared"});
  ASSERT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(occurrences(shared.out, "<g class=\"panel\""), 3u);
  EXPECT_EQ(occurrences(shared.out, "<g class=\"colour-bar\">"), 1u);
  const ProgramRun marked = run_with({"--height", "500", "--inclination", "51.6", "--latitudes", "-90:90:5", "--step",
                                      "5", "--plot", "-", "--plot-mark", "51.5"});
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(occurrences(marked.out, "<g class=\"station\" data-latitude=\"51.5\">"), 1u) << marked.out;
  EXPECT_NE(heat_map.out.find(">best 1500 km, 66\u00b0 (114\u00b0 ties): 160.3 min/day<"), std::string::npos);

  const std::string path = ::testing::TempDir() + "skycov-sweep-plot-test.svg";
  const ProgramRun curves =
      run_with({"--height", "300:1500:100", "--inclination", "53", "--latitudes", "42,64", "--elevations", "0,10",
                "--step", "2", "--plot", path, "--plot-figure", "passes_per_day", "--format", "csv"});
  ASSERT_EQ(curves.status, 0) << curves.err;
  const auto records = testing_support::read_csv(curves.out);
  ASSERT_EQ(records.size(), 1 + 13 * 2 * 2u);
  EXPECT_EQ(records[0][6], "passes_per_day");  // implied by the figure
  std::ifstream file(path, std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(occurrences(svg, "<g class=\"panel\""), 2u);
  EXPECT_EQ(occurrences(svg, "<path class=\"curve\""), 4u);
  EXPECT_EQ(occurrences(svg, "colour-bar"), 0u);
  EXPECT_NE(svg.find(">Passes per day above each elevation against height: inclination 53\u00b0, scan step 2\u00b0<"),
            std::string::npos);
}

}  // namespace
