// The table writers: exact bytes of a small table and of a sweep of orbits in
// each format, the text format against the dialogue's report, CSV read back
// by an RFC 4180 reader and JSON by a JSON parser with every number compared
// bit for bit, rows written as they come, and calls out of order refused.
#include "report/table_formats.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "csv_reader.hpp"
#include "golden_case.hpp"

namespace {

using report::OrbitHeader;
using request::Cell;
using request::TableFormat;
using testing_support::read_back;
using testing_support::read_csv;

// Compares doubles by their stored pattern, copied out with memcpy because reading a double
// through an integer pointer is undefined. Comparing with == would take -0.0 for 0.0, and so would
// miss a writer that loses the sign of the -0.0 latitude in awkward_table().
std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A table of one orbit: the header, the orbit and one row of cells per
// latitude.
struct Table {
  request::Request header;
  OrbitHeader orbit;
  // rows[j] belongs to latitudes_deg[j] of the header and rows[j][i] to elevations_deg[i]. Nothing
  // here checks the sizes: a table that doesn't match its header makes the writer throw
  // std::logic_error from row() or end().
  std::vector<std::vector<Cell>> rows;
};

// The header of a single orbit's tables.
request::Request header_of(double height, double inclination, double step, std::vector<double> latitudes,
                           std::vector<double> elevations) {
  // Only the orbit and the survey are filled in. The rest keeps the defaults of Request, which the
  // expected JSON below shows as passes false and shard 1 of 1; a change of those defaults changes
  // the expected texts.
  request::Request header;
  header.orbits.heights_km = {height};
  header.orbits.inclinations_deg = {inclination};
  header.survey.step_deg = step;
  header.survey.latitudes_deg = std::move(latitudes);
  header.survey.elevations_deg = std::move(elevations);
  return header;
}

// Takes one table through the whole order that a writer demands: begin, orbit, the rows from 0
// upwards, end. What the writer throws passes through to the caller, which
// RevisitFiguresInEachFormat relies on. The writer is given `out` to write to, so `out` is
// declared first and outlives it.
std::string written(TableFormat format, const Table& table) {
  console::MemoryOutput out;
  const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(format, out);
  writer->begin(table.header);
  writer->orbit(table.orbit);
  // The index is the latitude's place in the header. It must start at 0 and rise by one, since the
  // writers refuse a repeated or skipped row.
  for (std::size_t j = 0; j < table.rows.size(); ++j) writer->row(j, table.rows[j]);
  writer->end();
  return out.text();
}

// The pass and revisit figures stay at their defaults, which do for tables whose header asks for
// neither.
Cell cell_of(double minutes, double slant_range) {
  Cell cell(minutes);
  cell.slant_range_km = slant_range;
  return cell;
}

// Two latitudes (one southern), two elevations (one with two decimals), and
// cells whose shortest forms differ from their printed ones.
const Table small_table = {
    header_of(800.0, 98.0, 0.1, {-12.5, 42.0}, {0.0, 7.25}),
    {800.0, 98.0, 3293.1796},
    {{cell_of(53.125, 3293.1796), cell_of(0.05, 2713.5)}, {cell_of(74.46, 3293.1796), cell_of(1e-05, 2713.5)}},
};

TEST(TableFormats, SmallTableInEachFormat) {
  EXPECT_EQ(written(TableFormat::text, small_table),
            "Height 800 km, inclination 98 degrees, step 0.1 degrees\n"
            "AVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY\n"
            "Satellite mean height  800.0 Km\n"
            "Maximum slant range (at horizon) 3293.2 Km\n"
            "\n"
            " elevations         0.00        7.25\n"
            "latitudes\n"
            "  -12.5000          53.1         0.1\n"
            "   42.0000          74.5         0.0\n");
  // Two latitudes by two elevations make four records after the header, with the elevation
  // changing fastest. Each record repeats the orbit and the step so that it can be read by itself,
  // and each line, the last included, ends in CR LF.
  EXPECT_EQ(written(TableFormat::csv, small_table),
            "height_km,inclination_deg,step_deg,latitude_deg,elevation_deg,minutes_per_day,slant_range_km\r\n"
            "800,98,0.1,-12.5,0,53.125,3293.1796\r\n"
            "800,98,0.1,-12.5,7.25,0.05,2713.5\r\n"
            "800,98,0.1,42,0,74.46,3293.1796\r\n"
            "800,98,0.1,42,7.25,1e-05,2713.5\r\n");
  // One cell to a line, with the comma at the end of the line before the next cell. The last cell
  // has no comma, which a writer that takes rows as they come can only settle once it knows
  // whether another cell follows.
  EXPECT_EQ(written(TableFormat::json, small_table),
            "{\"heights_km\":[800],\"inclinations_deg\":[98],\"step_deg\":0.1,\"latitudes_deg\":[-12.5,42],"
            "\"elevations_deg\":[0,7.25],\"passes\":false,\"shard\":1,\"shards\":1,\"cells\":[\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":-12.5,\"elevation_deg\":0,"
            "\"minutes_per_day\":53.125,\"slant_range_km\":3293.1796},\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":-12.5,\"elevation_deg\":7.25,"
            "\"minutes_per_day\":0.05,\"slant_range_km\":2713.5},\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":42,\"elevation_deg\":0,"
            "\"minutes_per_day\":74.46,\"slant_range_km\":3293.1796},\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":42,\"elevation_deg\":7.25,"
            "\"minutes_per_day\":1e-05,\"slant_range_km\":2713.5}\n"
            "]}\n");
}

// A sweep: every orbit's table under its own line in the text, its records
// and cells in order in CSV and JSON, the whole sweep's inputs at the top of
// the JSON (here the second of three shards, with passes).
TEST(TableFormats, SweepOfOrbitsInEachFormat) {
  // The height and inclination given here are placeholders, replaced by the lists just below.
  request::Request header = header_of(500.0, 0.0, 1.0, {42.0}, {10.0});
  // Two heights by two inclinations make four orbits, yet only two are handed to the writer, as
  // for a shard. The writer must therefore not expect every orbit of the header before end().
  header.orbits.heights_km = {500.0, 550.0};
  header.orbits.inclinations_deg = {53.0, 97.5};
  header.passes = true;
  header.shard = 2;
  header.shards = 3;
  const OrbitHeader orbits[] = {{500.0, 97.5, 2574.5}, {550.0, 53.0, 2704.25}};
  // `second` keeps its default pass figures: no passes, and no mean or longest pass. These must
  // come out as 0 followed by "-" in the text, empty fields in CSV and null in JSON.
  Cell first = cell_of(20.5, 1200.0), second = cell_of(0.0, 1300.5);
  first.passes_per_day = 3.5;
  first.mean_pass_min = 5.75;
  first.longest_pass_min = 6.5;
  const std::vector<Cell> rows[] = {{first}, {second}};
  // Does for two orbits what written() does for one. The row index goes back to 0 with each orbit,
  // because rows are counted within an orbit's table and not over the whole sweep.
  const auto sweep = [&](TableFormat format) {
    console::MemoryOutput out;
    const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(format, out);
    writer->begin(header);
    for (std::size_t o = 0; o < 2; ++o) {
      writer->orbit(orbits[o]);
      writer->row(0, rows[o]);
    }
    writer->end();
    return out.text();
  };
  // A blank line stands between the tables but not after the last, so it has to be written with
  // the following orbit. The slant range 2704.25 is exact in binary and is expected as 2704.3:
  // halves round away from zero, where rounding to even would give 2704.2.
  EXPECT_EQ(sweep(TableFormat::text),
            "Height 500 km, inclination 97.5 degrees, step 1 degrees\n"
            "AVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY\n"
            "Satellite mean height  500.0 Km\n"
            "Maximum slant range (at horizon) 2574.5 Km\n"
            "\n"
            " elevations         10.0\n"
            "latitudes\n"
            "   42.0000          20.5\n"
            "  passes/day        3.50\n"
            "  mean min           5.8\n"
            " longest min         6.5\n"
            "\n"
            "Height 550 km, inclination 53 degrees, step 1 degrees\n"
            "AVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY\n"
            "Satellite mean height  550.0 Km\n"
            "Maximum slant range (at horizon) 2704.3 Km\n"
            "\n"
            " elevations         10.0\n"
            "latitudes\n"
            "   42.0000           0.0\n"
            "  passes/day        0.00\n"
            "  mean min             -\n"
            " longest min           -\n");
  // With passes on, three columns come between the minutes and the slant range. In the second
  // record "0,0,,,1300.5" is zero minutes, zero passes, two empty fields and the slant range, so
  // the number of fields stays the same when a figure is missing.
  EXPECT_EQ(sweep(TableFormat::csv),
            "height_km,inclination_deg,step_deg,latitude_deg,elevation_deg,minutes_per_day,passes_per_day,"
            "mean_pass_min,longest_pass_min,slant_range_km\r\n"
            "500,97.5,1,42,10,20.5,3.5,5.75,6.5,1200\r\n"
            "550,53,1,42,10,0,0,,,1300.5\r\n");
  // The lists at the top name all the heights and inclinations of the sweep, while the cells hold
  // only the two orbits that were written; the shard and shards members tell a reader why.
  EXPECT_EQ(sweep(TableFormat::json),
            "{\"heights_km\":[500,550],\"inclinations_deg\":[53,97.5],\"step_deg\":1,\"latitudes_deg\":[42],"
            "\"elevations_deg\":[10],\"passes\":true,\"shard\":2,\"shards\":3,\"cells\":[\n"
            "{\"height_km\":500,\"inclination_deg\":97.5,\"step_deg\":1,\"latitude_deg\":42,\"elevation_deg\":10,"
            "\"minutes_per_day\":20.5,\"passes_per_day\":3.5,\"mean_pass_min\":5.75,\"longest_pass_min\":6.5,"
            "\"slant_range_km\":1200},\n"
            "{\"height_km\":550,\"inclination_deg\":53,\"step_deg\":1,\"latitude_deg\":42,\"elevation_deg\":10,"
            "\"minutes_per_day\":0,\"passes_per_day\":0,\"mean_pass_min\":null,\"longest_pass_min\":null,"
            "\"slant_range_km\":1300.5}\n"
            "]}\n");
}

// The time-domain figures: after the pass figures and before the slant
// range, the means then the worsts, in the order the columns are named; a
// mean access that is none an empty field, null and "-"; what they were
// taken over at the top of the JSON.
TEST(TableFormats, RevisitFiguresInEachFormat) {
  request::Request header = header_of(550.0, 53.0, 0.1, {51.5}, {10.0, 30.0});
  header.passes = true;
  header.revisit = true;
  // 3.5 days are 3.5 * 1440 = 5040 minutes, the gap given to the unseen cell below: a station that
  // sees nothing has one gap as long as the window. The figures are set by hand, as the writer
  // prints them and doesn't work them out.
  header.window.days = 3.5;
  header.window.station_longitudes_deg = {-10.0, 20.25};
  header.window.node_longitude_deg = 7.5;
  header.window.j2 = false;
  header.constellation = {24, 3, 1};
  Cell seen = cell_of(37.9, 1815.5), unseen = cell_of(0.0, 1000.25);
  seen.passes_per_day = 5.25;
  seen.mean_pass_min = 7.125;
  seen.longest_pass_min = 9.5;
  // The values go by position: coverage, gaps per day, mean gap, longest gap, time-average gap,
  // mean response, accesses per day, mean access. They all differ within this cell's means, so two
  // figures swapped by a writer show up in the expected texts.
  seen.revisit_mean = {2.625, 5.5, 267.25, 1030.5, 727.75, 363.875, 5.125, 7.25};
  // Worst is not the same as largest: coverage and accesses go down (2.625 to 2.5, 5.125 to 5),
  // while gaps and response go up (267.25 to 273, 363.875 to 367.75).
  seen.revisit_worst = {2.5, 6.0, 273.0, 1031.0, 735.5, 367.75, 5.0, 7.0};
  // Without an access there is no mean length of one, so the last figure is nullopt and not 0. The
  // gaps still have values, which must be printed as numbers.
  unseen.revisit_mean = {0.0, 0.25, 5040.0, 5040.0, 5040.0, 2520.0, 0.0, std::nullopt};
  unseen.revisit_worst = unseen.revisit_mean;
  Table table = {header, {550.0, 53.0, 2705.25}, {{seen, unseen}}};
  // The text puts each worst under its mean, unlike CSV and JSON, which give all eight means
  // before the eight worsts. Several values are exact halves at the last printed decimal and pin
  // the rounding away from zero: 2.625 gives 2.63, 5.125 gives 5.13 and 267.25 gives 267.3.
  EXPECT_EQ(written(TableFormat::text, table),
            "Height 550 km, inclination 53 degrees, step 0.1 degrees\n"
            "AVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY\n"
            "Satellite mean height  550.0 Km\n"
            "Maximum slant range (at horizon) 2705.3 Km\n"
            "\n"
            " elevations         10.0        30.0\n"
            "latitudes\n"
            "   51.5000          37.9         0.0\n"
            "  passes/day        5.25        0.00\n"
            "  mean min           7.1           -\n"
            " longest min         9.5           -\n"
            "  coverage %        2.63        0.00\n"
            "     worst          2.50        0.00\n"
            "  gaps/day          5.50        0.25\n"
            "     worst          6.00        0.25\n"
            "  mean gap         267.3      5040.0\n"
            "     worst         273.0      5040.0\n"
            "  max gap         1030.5      5040.0\n"
            "     worst        1031.0      5040.0\n"
            "  t-avg gap        727.8      5040.0\n"
            "     worst         735.5      5040.0\n"
            "  response         363.9      2520.0\n"
            "     worst         367.8      2520.0\n"
            "  access/day        5.13        0.00\n"
            "     worst          5.00        0.00\n"
            "  mean acc           7.3           -\n"
            "     worst           7.0           -\n");
  // 26 columns: five inputs, the minutes, three pass figures, eight means, eight worsts and the
  // slant range. In the second record the missing mean access leaves an empty field at the end of
  // each group of eight.
  EXPECT_EQ(written(TableFormat::csv, table),
            "height_km,inclination_deg,step_deg,latitude_deg,elevation_deg,minutes_per_day,passes_per_day,"
            "mean_pass_min,longest_pass_min,coverage_percent,gaps_per_day,mean_gap_min,max_gap_min,"
            "time_average_gap_min,mean_response_min,accesses_per_day,mean_access_min,coverage_percent_worst,"
            "gaps_per_day_worst,mean_gap_min_worst,max_gap_min_worst,time_average_gap_min_worst,"
            "mean_response_min_worst,accesses_per_day_worst,mean_access_min_worst,slant_range_km\r\n"
            "550,53,0.1,51.5,10,37.9,5.25,7.125,9.5,2.625,5.5,267.25,1030.5,727.75,363.875,5.125,7.25,2.5,6,273,1031,"
            "735.5,367.75,5,7,1815.5\r\n"
            "550,53,0.1,51.5,30,0,0,,,0,0.25,5040,5040,5040,2520,0,,0,0.25,5040,5040,5040,2520,0,,1000.25\r\n");
  // The revisit object stands between passes and shard, and only when the request has revisit on;
  // the other tests' JSON has no such member. The constellation {24, 3, 1} appears in it as
  // "walker".
  EXPECT_EQ(written(TableFormat::json, table),
            "{\"heights_km\":[550],\"inclinations_deg\":[53],\"step_deg\":0.1,\"latitudes_deg\":[51.5],"
            "\"elevations_deg\":[10,30],\"passes\":true,\"revisit\":{\"days\":3.5,\"station_longitudes_deg\":[-10,"
            "20.25],\"node_longitude_deg\":7.5,\"walker\":[24,3,1],\"j2\":false},\"shard\":1,\"shards\":1,"
            "\"cells\":[\n"
            "{\"height_km\":550,\"inclination_deg\":53,\"step_deg\":0.1,\"latitude_deg\":51.5,\"elevation_deg\":10,"
            "\"minutes_per_day\":37.9,\"passes_per_day\":5.25,\"mean_pass_min\":7.125,\"longest_pass_min\":9.5,"
            "\"coverage_percent\":2.625,\"gaps_per_day\":5.5,\"mean_gap_min\":267.25,\"max_gap_min\":1030.5,"
            "\"time_average_gap_min\":727.75,\"mean_response_min\":363.875,\"accesses_per_day\":5.125,"
            "\"mean_access_min\":7.25,\"coverage_percent_worst\":2.5,\"gaps_per_day_worst\":6,"
            "\"mean_gap_min_worst\":273,\"max_gap_min_worst\":1031,\"time_average_gap_min_worst\":735.5,"
            "\"mean_response_min_worst\":367.75,\"accesses_per_day_worst\":5,\"mean_access_min_worst\":7,"
            "\"slant_range_km\":1815.5},\n"
            "{\"height_km\":550,\"inclination_deg\":53,\"step_deg\":0.1,\"latitude_deg\":51.5,\"elevation_deg\":30,"
            "\"minutes_per_day\":0,\"passes_per_day\":0,\"mean_pass_min\":null,\"longest_pass_min\":null,"
            "\"coverage_percent\":0,\"gaps_per_day\":0.25,\"mean_gap_min\":5040,\"max_gap_min\":5040,"
            "\"time_average_gap_min\":5040,\"mean_response_min\":2520,\"accesses_per_day\":0,"
            "\"mean_access_min\":null,\"coverage_percent_worst\":0,\"gaps_per_day_worst\":0.25,"
            "\"mean_gap_min_worst\":5040,\"max_gap_min_worst\":5040,\"time_average_gap_min_worst\":5040,"
            "\"mean_response_min_worst\":2520,\"accesses_per_day_worst\":0,\"mean_access_min_worst\":null,"
            "\"slant_range_km\":1000.25}\n"
            "]}\n");
  // Evenly spaced longitudes are told by their count; a non-finite figure is refused.
  table.header.window.station_longitudes_deg.clear();
  // The count takes the place of the list only when the list is empty, so the longitudes are
  // cleared first.
  table.header.window.longitudes = 36;
  const std::string json = written(TableFormat::json, table);
  EXPECT_NE(json.find("\"revisit\":{\"days\":3.5,\"longitudes\":36,\"node_longitude_deg\""), std::string::npos);
  // Changes the shared table for good, so it must stay after the checks that need finite figures.
  // The infinity sits in the worsts, which shows that the check covers them and not the means
  // alone.
  table.rows[0][0].revisit_worst.max_gap_min = std::numeric_limits<double>::infinity();
  EXPECT_THROW(written(TableFormat::csv, table), std::logic_error);
}

// A shard may hold no orbit: the CSV's header alone, JSON with no cells, no text.
TEST(TableFormats, NoOrbitGivesTheFrameAlone) {
  const struct {
    TableFormat format;
    const char* want;
  } cases[] = {
      {TableFormat::text, ""},
      {TableFormat::csv,
       "height_km,inclination_deg,step_deg,latitude_deg,elevation_deg,minutes_per_day,"
       "slant_range_km\r\n"},
      {TableFormat::json,
       "{\"heights_km\":[800],\"inclinations_deg\":[98],\"step_deg\":0.1,\"latitudes_deg\":[-12.5,"
       "42],\"elevations_deg\":[0,7.25],\"passes\":false,\"shard\":1,\"shards\":1,\"cells\":[]}\n"},
  };
  for (const auto& c : cases) {
    // A fresh output for each format. written() can't be used here, since it always gives the
    // writer an orbit.
    console::MemoryOutput out;
    const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(c.format, out);
    writer->begin(small_table.header);
    // end() straight after begin() is in order. It is refused only when an orbit has been started
    // and lacks rows, as CallsOutOfOrderAreRefusedAndWriteNothing checks.
    writer->end();
    EXPECT_EQ(out.text(), c.want);
    if (c.format == TableFormat::json) {
      EXPECT_TRUE(nlohmann::json::parse(out.text())["cells"].empty());
    }
  }
}

// The elevation labels take as many decimals as the elevations need, from 1 up to 4.
TEST(TableFormats, ElevationLabelDecimals) {
  // The elevation that needs the most decimals sets them for the whole line: 12.34567 is cut to
  // four, 12.3457, and makes 1.0 read 1.0000. Whole elevations still get one decimal.
  struct Case {
    std::vector<double> elevations;
    const char* labels;
  } cases[] = {
      {{0.0, 5.0, 70.0}, " elevations          0.0         5.0        70.0"},
      {{7.25}, " elevations         7.25"},
      {{12.34567, 1.0}, " elevations      12.3457      1.0000"},
      {{0.125}, " elevations        0.125"},
  };
  // Each row needs exactly one cell per elevation or the writer refuses it, so the row of default
  // cells is sized from the case.
  for (const Case& c : cases) {
    Table table = {header_of(800.0, 98.0, 1.0, {0.0}, c.elevations),
                   {800.0, 98.0, 3293.2},
                   {std::vector<Cell>(c.elevations.size())}};
    const std::string text = written(TableFormat::text, table);
    // The line feeds on both sides make this a match of the whole line, so a trailing blank or an
    // extra label fails too.
    EXPECT_NE(text.find(std::string("\n") + c.labels + "\n"), std::string::npos) << text;
  }
}

// Lines that begin with a line feed turned into lines that end with one.
std::string ending_lines(const std::string& beginning_lines) {
  // For example "\nA\nB" becomes "A\nB\n". The text must not be empty, as front() needs a
  // character; the caller's text starts at the line feed before AVERAGE.
  EXPECT_EQ(beginning_lines.front(), '\n');
  return beginning_lines.substr(1) + "\n";
}

// With the dialogue's survey, the text format lays the table out byte for
// byte as the dialogue's report, after its first line.
TEST(TableFormats, TextIsTheDialoguesReportLayout) {
  const testing_support::GoldenCase golden =
      testing_support::load_case(std::string(SKYCOV_GOLDEN_DIR) + "/report-800-98-1.case");
  // The match starts at the line feed, so the prompts before the report are dropped while the
  // report keeps the line feed that ending_lines() expects at its front.
  const std::size_t report_start = golden.out.find("\nAVERAGE");
  // Has to stop the test here, since substr() throws when given npos as its start.
  ASSERT_NE(report_start, std::string::npos);
  const std::string report = golden.out.substr(report_start);

  // The numbers as the report prints them; printed again they are the same.
  Table table = {header_of(800.0, 98.0, 1.0, {0.1, 20.0, 34.0, 42.0, 64.0, 89.9}, {0.0, 5.0, 10.0, 30.0, 70.0}),
                 {800.0, 98.0, 3293.2},
                 {}};
  // 11 is the length of "\nlatitudes\n", a line feed on each side of nine letters, so reading
  // starts at the first row of numbers.
  std::istringstream lines(report.substr(report.find("\nlatitudes\n") + 11));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    double latitude;
    // Read only to step over it: the latitudes that get printed come from the header above, and a
    // difference shows in the final comparison.
    numbers >> latitude;
    std::vector<Cell> cells;
    // The slant ranges are left at their default because the text format prints only the orbit's
    // maximum, not those of the cells.
    for (double minutes; numbers >> minutes;) cells.push_back({minutes});
    table.rows.push_back(cells);
  }
  // One row for each latitude in the header. A blank or extra line in the report would add a row,
  // and the writer would then throw instead of the test saying what is wrong.
  ASSERT_EQ(table.rows.size(), 6u);

  const std::string text = written(TableFormat::text, table);
  // The line with height, inclination and step belongs to the table writer alone; the dialogue's
  // report starts at the AVERAGE line. The two parts are compared separately for that reason.
  const std::size_t first_line_end = text.find('\n');
  EXPECT_EQ(text.substr(0, first_line_end), "Height 800 km, inclination 98 degrees, step 1 degrees");
  EXPECT_EQ(text.substr(first_line_end + 1), ending_lines(report));
}

// Numbers whose shortest forms are long, short, fixed or with an exponent.
Table awkward_table() {
  Table table = {header_of(1.0 / 3.0, 97.99999999999999, 0.012, {-89.9, -0.0, 1e-300, 51.5}, {}),
                 {1.0 / 3.0, 97.99999999999999, 41678.944},
                 {}};
  table.header.survey.elevations_deg = {0.0, 1.0 / 7.0, 89.99999999999999};
  // Twelve values for the 4 by 3 cells, so each is used once as minutes. They include 5e-324, the
  // smallest double above zero, and 1439.9999999999998, which a writer with too few digits would
  // turn into 1440.
  const double minutes[] = {0.0,  1439.9999999999998,  5e-324, 2.0 / 3.0, 123456.789, 1e21, 0.1 + 0.2, 7.0,
                            1e-7, 0.30000000000000004, 88.8,   1e15};
  // k runs on over the rows and is not reset. The slant range is taken five places further on,
  // round the end: cell 0 gets 0.0 and 1e21, cell 11 gets 1e15 and 123456.789. Every value is thus
  // tried in both columns.
  for (std::size_t j = 0, k = 0; j < table.header.survey.latitudes_deg.size(); ++j) {
    std::vector<Cell> row;
    for (std::size_t i = 0; i < table.header.survey.elevations_deg.size(); ++i, ++k)
      row.push_back(cell_of(minutes[k % 12], minutes[(k + 5) % 12]));
    table.rows.push_back(row);
  }
  return table;
}

TEST(TableFormats, CsvReadsBackToTheSameDoubles) {
  const Table table = awkward_table();
  const auto records = read_csv(written(TableFormat::csv, table));
  const std::vector<std::string> columns = {"height_km",     "inclination_deg", "step_deg",      "latitude_deg",
                                            "elevation_deg", "minutes_per_day", "slant_range_km"};
  // The header and 4 * 3 cells make 13 records. The loops below index the records without a check,
  // so a wrong count must stop the test.
  ASSERT_EQ(records.size(), 1 + table.header.survey.latitudes_deg.size() * table.header.survey.elevations_deg.size());
  EXPECT_EQ(records[0], columns);
  // Starts after the header record and goes up with each cell, which also tests the order:
  // latitudes outside, elevations inside.
  std::size_t r = 1;
  for (std::size_t j = 0; j < table.rows.size(); ++j) {
    for (std::size_t i = 0; i < table.rows[j].size(); ++i, ++r) {
      const request::Request& h = table.header;
      const OrbitHeader& o = table.orbit;
      // In the same order as `columns`, since the two are matched by index.
      const double want[] = {o.height_km,
                             o.inclination_deg,
                             h.survey.step_deg,
                             h.survey.latitudes_deg[j],
                             h.survey.elevations_deg[i],
                             table.rows[j][i].minutes_per_day,
                             table.rows[j][i].slant_range_km};
      // Stops the test on a short record, before the loop reads a field that isn't there.
      ASSERT_EQ(records[r].size(), columns.size()) << "record " << r;
      for (std::size_t c = 0; c < columns.size(); ++c)
        EXPECT_EQ(bits(read_back(records[r][c])), bits(want[c])) << columns[c] << " of record " << r;
    }
  }
}

TEST(TableFormats, JsonParsesToTheSameDoubles) {
  const Table table = awkward_table();
  const std::string text = written(TableFormat::json, table);
  EXPECT_EQ(text.back(), '\n');
  const nlohmann::json document = nlohmann::json::parse(text);  // throws on bad JSON
  const request::Request& h = table.header;
  const OrbitHeader& o = table.orbit;
  ASSERT_TRUE(document.is_object());
  // The two orbit lists, the step, the two survey lists, passes, shard, shards and cells. A
  // request with revisit on would have a tenth.
  EXPECT_EQ(document.size(), 9u);
  EXPECT_EQ(bits(document.at("heights_km").at(0).get<double>()), bits(o.height_km));
  EXPECT_EQ(bits(document.at("inclinations_deg").at(0).get<double>()), bits(o.inclination_deg));
  EXPECT_EQ(bits(document.at("step_deg").get<double>()), bits(h.survey.step_deg));
  for (std::size_t j = 0; j < h.survey.latitudes_deg.size(); ++j)
    EXPECT_EQ(bits(document.at("latitudes_deg").at(j).get<double>()), bits(h.survey.latitudes_deg[j])) << j;
  for (std::size_t i = 0; i < h.survey.elevations_deg.size(); ++i)
    EXPECT_EQ(bits(document.at("elevations_deg").at(i).get<double>()), bits(h.survey.elevations_deg[i])) << i;
  const nlohmann::json& cells = document.at("cells");
  ASSERT_EQ(cells.size(), h.survey.latitudes_deg.size() * h.survey.elevations_deg.size());
  // Counts the cells over all rows, because the JSON holds them in one flat array and not in an
  // array per latitude.
  std::size_t n = 0;
  for (std::size_t j = 0; j < table.rows.size(); ++j) {
    for (std::size_t i = 0; i < table.rows[j].size(); ++i, ++n) {
      const nlohmann::json& cell = cells.at(n);
      const std::pair<const char*, double> want[] = {{"height_km", o.height_km},
                                                     {"inclination_deg", o.inclination_deg},
                                                     {"step_deg", h.survey.step_deg},
                                                     {"latitude_deg", h.survey.latitudes_deg[j]},
                                                     {"elevation_deg", h.survey.elevations_deg[i]},
                                                     {"minutes_per_day", table.rows[j][i].minutes_per_day},
                                                     {"slant_range_km", table.rows[j][i].slant_range_km}};
      // Seven members when neither passes nor revisit is on. The count catches an extra member,
      // which looking up the wanted keys alone would let through.
      EXPECT_EQ(cell.size(), 7u) << "cell " << n;
      for (const auto& [key, value] : want)
        EXPECT_EQ(bits(cell.at(key).get<double>()), bits(value)) << key << " of cell " << n;
    }
  }
}

// Each row is written by its own call, before the next row is known.
TEST(TableFormats, RowsAreWrittenAsTheyCome) {
  const Table table = small_table;
  for (TableFormat format : {TableFormat::text, TableFormat::csv, TableFormat::json}) {
    const std::string whole = written(format, table);
    console::MemoryOutput out;
    const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(format, out);
    writer->begin(table.header);
    writer->orbit(table.orbit);
    // Taken after orbit() as well as begin(), so that the heading lines of the text format don't
    // count as part of the first row.
    const std::size_t after_begin = out.text().size();
    writer->row(0, table.rows[0]);
    const std::size_t after_first = out.text().size();
    EXPECT_GT(after_first, after_begin);
    writer->row(1, table.rows[1]);
    EXPECT_GT(out.text().size(), after_first);
    writer->end();
    // Reading the output between the calls must not change it: the bytes are those that written()
    // gave for the same table.
    EXPECT_EQ(out.text(), whole);
    // The first row stands complete before the second is given.
    const std::string first_row_text = whole.substr(after_begin, after_first - after_begin);
    // The text format prints latitudes with four decimals, the others in their shortest form.
    EXPECT_NE(first_row_text.find(format == TableFormat::text ? "-12.5000" : "-12.5"), std::string::npos);
    // "42" occurs only in the second latitude: no other number of small_table contains these
    // digits. A new value such as 142.0 in the first row would make this fail without any fault in
    // the writer.
    EXPECT_EQ(first_row_text.find("42"), std::string::npos);
  }
}

TEST(TableFormats, CallsOutOfOrderAreRefusedAndWriteNothing) {
  const Table& t = small_table;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  request::Request no_latitudes = t.header;
  no_latitudes.survey.latitudes_deg.clear();
  request::Request no_elevations = t.header;
  no_elevations.survey.elevations_deg.clear();
  request::Request infinite_height = t.header;
  // Put after a valid height, so that a check of the first height alone doesn't pass.
  infinite_height.orbits.heights_km.push_back(std::numeric_limits<double>::infinity());
  request::Request nan_latitude = t.header;
  nan_latitude.survey.latitudes_deg[1] = nan;
  OrbitHeader infinite_slant_range = t.orbit;
  infinite_slant_range.max_slant_range_km = std::numeric_limits<double>::infinity();

  using Calls = std::function<void(report::TableWriter&)>;
  // The steps from here on build on one another: begun opens an orbit, first_row calls begun,
  // all_rows calls first_row and ended calls all_rows. Each leaves a writer in one state of its
  // order, from which a single wrong call is then made.
  const Calls nothing = [](report::TableWriter&) {};
  const Calls header_only = [&](report::TableWriter& w) { w.begin(t.header); };
  const Calls begun = [&](report::TableWriter& w) {
    w.begin(t.header);
    w.orbit(t.orbit);
  };
  const Calls first_row = [&](report::TableWriter& w) {
    begun(w);
    w.row(0, t.rows[0]);
  };
  const Calls all_rows = [&](report::TableWriter& w) {
    first_row(w);
    w.row(1, t.rows[1]);
  };
  const Calls ended = [&](report::TableWriter& w) {
    all_rows(w);
    w.end();
  };
  // One wrong call and the state it is made from. The two are kept apart so that a throw in the
  // preparation isn't taken for the refusal under test.
  struct Misuse {
    const char* what;
    Calls before;   // calls that are in order
    Calls refused;  // the call that must throw
  };
  const Misuse misuses[] = {
      {"a row before begin", nothing, [&](report::TableWriter& w) { w.row(0, t.rows[0]); }},
      {"end before begin", nothing, [&](report::TableWriter& w) { w.end(); }},
      {"no latitudes", nothing, [&](report::TableWriter& w) { w.begin(no_latitudes); }},
      {"no elevations", nothing, [&](report::TableWriter& w) { w.begin(no_elevations); }},
      {"an infinite height", nothing, [&](report::TableWriter& w) { w.begin(infinite_height); }},
      {"a latitude not a number", nothing, [&](report::TableWriter& w) { w.begin(nan_latitude); }},
      {"begin twice", begun, [&](report::TableWriter& w) { w.begin(t.header); }},
      {"an orbit before begin", nothing, [&](report::TableWriter& w) { w.orbit(t.orbit); }},
      {"a row before its orbit", header_only, [&](report::TableWriter& w) { w.row(0, t.rows[0]); }},
      {"an infinite slant range", header_only, [&](report::TableWriter& w) { w.orbit(infinite_slant_range); }},
      {"an orbit before the last row", first_row, [&](report::TableWriter& w) { w.orbit(t.orbit); }},
      {"an orbit after the end", ended, [&](report::TableWriter& w) { w.orbit(t.orbit); }},
      {"row 1 first", begun, [&](report::TableWriter& w) { w.row(1, t.rows[1]); }},
      {"a row twice", first_row, [&](report::TableWriter& w) { w.row(0, t.rows[0]); }},
      {"a row past the last", all_rows, [&](report::TableWriter& w) { w.row(2, t.rows[1]); }},
      {"a cell too few", begun, [&](report::TableWriter& w) { w.row(0, {t.rows[0][0]}); }},
      {"a cell too many", begun,
       [&](report::TableWriter& w) {
         // Three cells where small_table has two elevations.
         w.row(0, {{1.0}, {2.0}, {3.0}});
       }},
      {"a cell not a number", begun,
       [&](report::TableWriter& w) {
         // The bad value is in the second cell, so a writer that checks each cell just before
         // printing it would already have written the first. The whole row has to be checked
         // before any of it goes out.
         w.row(0, {{1.0}, {nan}});
       }},
      {"a slant range not a number", begun,
       [&](report::TableWriter& w) {
         // The minutes are finite and only the slant range is not. The text format must refuse
         // this too, although it doesn't print the slant range of a cell.
         w.row(0, {{1.0}, cell_of(2.0, nan)});
       }},
      {"end before the last row", first_row, [&](report::TableWriter& w) { w.end(); }},
      {"a row after the end", ended, [&](report::TableWriter& w) { w.row(1, t.rows[1]); }},
      {"end twice", ended, [&](report::TableWriter& w) { w.end(); }},
  };
  for (TableFormat format : {TableFormat::text, TableFormat::csv, TableFormat::json}) {
    for (const Misuse& m : misuses) {
      // A new writer and output for every pair of format and misuse, as the calls made so far
      // decide what is refused next.
      console::MemoryOutput out;
      const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(format, out);
      m.before(*writer);
      // Taken after the calls that are in order, which may have written something; the refused
      // call must add nothing to it.
      const std::string before = out.text();
      EXPECT_THROW(m.refused(*writer), std::logic_error) << m.what;
      EXPECT_EQ(out.text(), before) << m.what << ": the refused call wrote";
    }
  }
}

}  // namespace
