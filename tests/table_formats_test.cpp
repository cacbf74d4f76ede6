// The table writers: exact bytes of a small table in each format, the text
// format against the dialogue's report, CSV read back by an RFC 4180 reader
// and JSON by a JSON parser with every number compared bit for bit, rows
// written as they come, and calls out of order refused.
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

using report::Cell;
using report::TableFormat;
using report::TableHeader;
using testing_support::read_back;
using testing_support::read_csv;

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A table: its header and one row of cells per latitude.
struct Table {
  TableHeader header;
  std::vector<std::vector<Cell>> rows;
};

std::string written(TableFormat format, const Table& table) {
  console::MemoryOutput out;
  const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(format, out);
  writer->begin(table.header);
  for (std::size_t j = 0; j < table.rows.size(); ++j) writer->row(j, table.rows[j]);
  writer->end();
  return out.text();
}

// Two latitudes (one southern), two elevations (one with two decimals), and
// cells whose shortest forms differ from their printed ones.
const Table small_table = {
    {800.0, 98.0, 0.1, 3293.1796, {-12.5, 42.0}, {0.0, 7.25}},
    {{{53.125}, {0.05}}, {{74.46}, {1e-05}}},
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
  EXPECT_EQ(written(TableFormat::csv, small_table),
            "height_km,inclination_deg,step_deg,latitude_deg,elevation_deg,minutes_per_day\r\n"
            "800,98,0.1,-12.5,0,53.125\r\n"
            "800,98,0.1,-12.5,7.25,0.05\r\n"
            "800,98,0.1,42,0,74.46\r\n"
            "800,98,0.1,42,7.25,1e-05\r\n");
  EXPECT_EQ(written(TableFormat::json, small_table),
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"cells\":[\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":-12.5,\"elevation_deg\":0,"
            "\"minutes_per_day\":53.125},\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":-12.5,\"elevation_deg\":7.25,"
            "\"minutes_per_day\":0.05},\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":42,\"elevation_deg\":0,"
            "\"minutes_per_day\":74.46},\n"
            "{\"height_km\":800,\"inclination_deg\":98,\"step_deg\":0.1,\"latitude_deg\":42,\"elevation_deg\":7.25,"
            "\"minutes_per_day\":1e-05}\n"
            "]}\n");
}

// The elevation labels take as many decimals as the elevations need, from 1 up to 4.
TEST(TableFormats, ElevationLabelDecimals) {
  struct Case {
    std::vector<double> elevations;
    const char* labels;
  } cases[] = {
      {{0.0, 5.0, 70.0}, " elevations          0.0         5.0        70.0"},
      {{7.25}, " elevations         7.25"},
      {{12.34567, 1.0}, " elevations      12.3457      1.0000"},
      {{0.125}, " elevations        0.125"},
  };
  for (const Case& c : cases) {
    Table table = {{800.0, 98.0, 1.0, 3293.2, {0.0}, c.elevations}, {std::vector<Cell>(c.elevations.size())}};
    const std::string text = written(TableFormat::text, table);
    EXPECT_NE(text.find(std::string("\n") + c.labels + "\n"), std::string::npos) << text;
  }
}

// Lines that begin with a line feed turned into lines that end with one.
std::string ending_lines(const std::string& beginning_lines) {
  EXPECT_EQ(beginning_lines.front(), '\n');
  return beginning_lines.substr(1) + "\n";
}

// With the dialogue's survey, the text format lays the table out byte for
// byte as the dialogue's report, after its first line.
TEST(TableFormats, TextIsTheDialoguesReportLayout) {
  const testing_support::GoldenCase golden =
      testing_support::load_case(std::string(SKYCOV_GOLDEN_DIR) + "/report-800-98-1.case");
  const std::size_t report_start = golden.out.find("\nAVERAGE");
  ASSERT_NE(report_start, std::string::npos);
  const std::string report = golden.out.substr(report_start);

  // The numbers as the report prints them; printed again they are the same.
  Table table = {{800.0, 98.0, 1.0, 3293.2, {0.1, 20.0, 34.0, 42.0, 64.0, 89.9}, {0.0, 5.0, 10.0, 30.0, 70.0}}, {}};
  std::istringstream lines(report.substr(report.find("\nlatitudes\n") + 11));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    double latitude;
    numbers >> latitude;
    std::vector<Cell> cells;
    for (double minutes; numbers >> minutes;) cells.push_back({minutes});
    table.rows.push_back(cells);
  }
  ASSERT_EQ(table.rows.size(), 6u);

  const std::string text = written(TableFormat::text, table);
  const std::size_t first_line_end = text.find('\n');
  EXPECT_EQ(text.substr(0, first_line_end), "Height 800 km, inclination 98 degrees, step 1 degrees");
  EXPECT_EQ(text.substr(first_line_end + 1), ending_lines(report));
}

// Numbers whose shortest forms are long, short, fixed or with an exponent.
Table awkward_table() {
  Table table = {{1.0 / 3.0, 97.99999999999999, 0.012, 41678.944, {-89.9, -0.0, 1e-300, 51.5}, {}}, {}};
  table.header.elevations_deg = {0.0, 1.0 / 7.0, 89.99999999999999};
  const double minutes[] = {0.0,  1439.9999999999998,  5e-324, 2.0 / 3.0, 123456.789, 1e21, 0.1 + 0.2, 7.0,
                            1e-7, 0.30000000000000004, 88.8,   1e15};
  for (std::size_t j = 0, k = 0; j < table.header.latitudes_deg.size(); ++j) {
    std::vector<Cell> row;
    for (std::size_t i = 0; i < table.header.elevations_deg.size(); ++i) row.push_back({minutes[k++ % 12]});
    table.rows.push_back(row);
  }
  return table;
}

TEST(TableFormats, CsvReadsBackToTheSameDoubles) {
  const Table table = awkward_table();
  const auto records = read_csv(written(TableFormat::csv, table));
  const std::vector<std::string> columns = {"height_km",    "inclination_deg", "step_deg",
                                            "latitude_deg", "elevation_deg",   "minutes_per_day"};
  ASSERT_EQ(records.size(), 1 + table.header.latitudes_deg.size() * table.header.elevations_deg.size());
  EXPECT_EQ(records[0], columns);
  std::size_t r = 1;
  for (std::size_t j = 0; j < table.rows.size(); ++j) {
    for (std::size_t i = 0; i < table.rows[j].size(); ++i, ++r) {
      const TableHeader& h = table.header;
      const double want[] = {h.height_km,        h.inclination_deg,   h.step_deg,
                             h.latitudes_deg[j], h.elevations_deg[i], table.rows[j][i].minutes_per_day};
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
  const TableHeader& h = table.header;
  ASSERT_TRUE(document.is_object());
  EXPECT_EQ(document.size(), 4u);
  EXPECT_EQ(bits(document.at("height_km").get<double>()), bits(h.height_km));
  EXPECT_EQ(bits(document.at("inclination_deg").get<double>()), bits(h.inclination_deg));
  EXPECT_EQ(bits(document.at("step_deg").get<double>()), bits(h.step_deg));
  const nlohmann::json& cells = document.at("cells");
  ASSERT_EQ(cells.size(), h.latitudes_deg.size() * h.elevations_deg.size());
  std::size_t n = 0;
  for (std::size_t j = 0; j < table.rows.size(); ++j) {
    for (std::size_t i = 0; i < table.rows[j].size(); ++i, ++n) {
      const nlohmann::json& cell = cells.at(n);
      const std::pair<const char*, double> want[] = {{"height_km", h.height_km},
                                                     {"inclination_deg", h.inclination_deg},
                                                     {"step_deg", h.step_deg},
                                                     {"latitude_deg", h.latitudes_deg[j]},
                                                     {"elevation_deg", h.elevations_deg[i]},
                                                     {"minutes_per_day", table.rows[j][i].minutes_per_day}};
      EXPECT_EQ(cell.size(), 6u) << "cell " << n;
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
    const std::size_t after_begin = out.text().size();
    writer->row(0, table.rows[0]);
    const std::size_t after_first = out.text().size();
    EXPECT_GT(after_first, after_begin);
    writer->row(1, table.rows[1]);
    EXPECT_GT(out.text().size(), after_first);
    writer->end();
    EXPECT_EQ(out.text(), whole);
    // The first row stands complete before the second is given.
    const std::string first_row_text = whole.substr(after_begin, after_first - after_begin);
    EXPECT_NE(first_row_text.find(format == TableFormat::text ? "-12.5000" : "-12.5"), std::string::npos);
    EXPECT_EQ(first_row_text.find("42"), std::string::npos);
  }
}

TEST(TableFormats, CallsOutOfOrderAreRefusedAndWriteNothing) {
  const Table& t = small_table;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TableHeader no_latitudes = t.header;
  no_latitudes.latitudes_deg.clear();
  TableHeader no_elevations = t.header;
  no_elevations.elevations_deg.clear();
  TableHeader infinite_height = t.header;
  infinite_height.height_km = std::numeric_limits<double>::infinity();
  TableHeader nan_latitude = t.header;
  nan_latitude.latitudes_deg[1] = nan;

  using Calls = std::function<void(report::TableWriter&)>;
  const Calls nothing = [](report::TableWriter&) {};
  const Calls begun = [&](report::TableWriter& w) { w.begin(t.header); };
  const Calls first_row = [&](report::TableWriter& w) {
    w.begin(t.header);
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
      {"row 1 first", begun, [&](report::TableWriter& w) { w.row(1, t.rows[1]); }},
      {"a row twice", first_row, [&](report::TableWriter& w) { w.row(0, t.rows[0]); }},
      {"a row past the last", all_rows, [&](report::TableWriter& w) { w.row(2, t.rows[1]); }},
      {"a cell too few", begun, [&](report::TableWriter& w) { w.row(0, {t.rows[0][0]}); }},
      {"a cell too many", begun,
       [&](report::TableWriter& w) {
         w.row(0, {{1.0}, {2.0}, {3.0}});
       }},
      {"a cell not a number", begun,
       [&](report::TableWriter& w) {
         w.row(0, {{1.0}, {nan}});
       }},
      {"end before the last row", first_row, [&](report::TableWriter& w) { w.end(); }},
      {"a row after the end", ended, [&](report::TableWriter& w) { w.row(1, t.rows[1]); }},
      {"end twice", ended, [&](report::TableWriter& w) { w.end(); }},
  };
  for (TableFormat format : {TableFormat::text, TableFormat::csv, TableFormat::json}) {
    for (const Misuse& m : misuses) {
      console::MemoryOutput out;
      const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(format, out);
      m.before(*writer);
      const std::string before = out.text();
      EXPECT_THROW(m.refused(*writer), std::logic_error) << m.what;
      EXPECT_EQ(out.text(), before) << m.what << ": the refused call wrote";
    }
  }
}

}  // namespace
