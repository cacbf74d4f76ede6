// The plain types of a request, made once by a front end (the command line's
// parser, the dialogue, the Python module) and taken as they are by the
// engine that computes it and by the writers that show it: the orbits, their
// survey, the evaluation, what to compute, the figures of a cell, and the
// choices of how a table or a plot shows them, with the table of the
// time-domain figures that every front end and writer takes. Plain data, no
// behaviour beyond counting the orbits and finding a figure; every room may
// include it.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

namespace request {

// The orbits: every height with every inclination, heights outer, each list
// in the order given (repeats allowed).
struct Orbits {
  std::vector<double> heights_km;        // above the Earth's surface
  std::vector<double> inclinations_deg;  // of the orbit plane to the equator
  // The count of orbits, heights times inclinations; orbit o is
  // heights_km[o / inclinations] with inclinations_deg[o % inclinations].
  std::size_t count() const { return heights_km.size() * inclinations_deg.size(); }
};

// The survey of every orbit: the rows (latitudes) and the columns
// (elevations) of its cells, and the step of the ascending node's longitude
// between the node positions scanned, in degrees.
struct Survey {
  std::vector<double> latitudes_deg;   // north positive
  std::vector<double> elevations_deg;  // above the horizon
  double step_deg = 0.0;               // above 0: each front end gives its own
};

// How the scan evaluates the node triangle and the pass arc.
enum class Evaluation {
  // The model's formulas as they stand, every math function called in the
  // literal order, with its reports and faults: the dialogue's figures.
  literal,
  // The same bits wherever the literal formulas keep their digits; in the
  // band where they do not, the sound form of the same arc, and no
  // math-function report or fault from the scan: the command line's.
  sound,
  // The sound evaluation's band, and outside it the literal formulas in
  // double precision with the vector math library, many node positions at
  // once (geometry/vector_math.hpp).
  vector,
};

// The window of the time-domain figures and the station longitudes they are
// taken over.
struct Window {
  double days = 30.0;  // the window's length, days of 86400 s, above 0
  // Without station longitudes, `longitudes` evenly spaced ones, 360 k / N
  // degrees east of the node's meridian at time 0; else those given.
  int longitudes = 36;
  std::vector<double> station_longitudes_deg;
  double node_longitude_deg = 0.0;  // Earth-fixed longitude of the first plane's ascending node at time 0
  bool j2 = true;                   // the secular J2 rates; false: two-body motion
};

// A Walker delta pattern T/P/F of the orbit's height and inclination:
// `total` satellites in `planes` planes, phasing `phasing`; 1/1/0 is the
// single satellite.
struct Constellation {
  int total = 1;
  int planes = 1;
  int phasing = 0;
};

// What to compute, in the units a user types.
struct Request {
  Orbits orbits;
  Survey survey;
  // The figures of every cell besides its minutes per day.
  bool passes = false;       // the pass figures
  bool slant_ranges = true;  // the slant range at the cell's elevation
  bool revisit = false;      // the time-domain figures of the window over the constellation
  Window window;
  Constellation constellation;
  Evaluation evaluation = Evaluation::sound;
  int threads = 0;  // of the scan; 0: every CPU the process may use
  // The part of the orbits to compute: the shard-th (1 to shards) of
  // `shards` near-equal parts of the orbit list, in order; 1 of 1 is all.
  std::size_t shard = 1;
  std::size_t shards = 1;
};

// The time-domain figures of a station over the window, from the union of
// the constellation's visibility intervals (timeline/figures.hpp defines
// them); minutes where not percent or per day.
struct Revisit {
  double coverage_percent = 0.0;
  double gaps_per_day = 0.0;
  double mean_gap_min = 0.0;
  double max_gap_min = 0.0;
  double time_average_gap_min = 0.0;
  double mean_response_min = 0.0;
  double accesses_per_day = 0.0;
  std::optional<double> mean_access_min;  // none without an access
};

// The figures of one orbit, latitude and elevation.
struct Cell {
  Cell() = default;
  Cell(double minutes) : minutes_per_day(minutes) {}  // NOLINT(google-explicit-constructor): {minutes}

  double minutes_per_day = 0.0;  // average minutes per day above the elevation
  double slant_range_km = 0.0;   // the longest line of sight at the elevation (with slant ranges)
  // With passes: passes per day (0 when no node position's track crosses
  // the circle), and the mean and the longest pass in minutes, none when
  // there is no pass.
  double passes_per_day = 0.0;
  std::optional<double> mean_pass_min;
  std::optional<double> longest_pass_min;
  // With revisit: the mean of the figures over the station longitudes and
  // the worst (the least coverage, accesses per day and mean access, the
  // most of every gap figure).
  Revisit revisit_mean;
  Revisit revisit_worst;
};

// How the tables of a request are written (report/table_formats.hpp).
enum class TableFormat { text, csv, json };

// The figure of the cells that a plot draws: the minutes per day, a pass
// figure, or a time-domain figure, of the mean over the station longitudes
// or (the _worst ones) of the worst.
enum class PlotFigure {
  minutes_per_day,
  passes_per_day,
  mean_pass_min,
  longest_pass_min,
  coverage_percent,
  gaps_per_day,
  mean_gap_min,
  max_gap_min,
  time_average_gap_min,
  mean_response_min,
  accesses_per_day,
  mean_access_min,
  coverage_percent_worst,
  gaps_per_day_worst,
  mean_gap_min_worst,
  max_gap_min_worst,
  time_average_gap_min_worst,
  mean_response_min_worst,
  accesses_per_day_worst,
  mean_access_min_worst,
};

// A field of a station's time-domain figures, as the table below reads it.
template <auto field>
std::optional<double> revisit_value(const Revisit& r) {
  return r.*field;
}

// The time-domain figures of a station, in the order of their columns and
// of PlotFigure from coverage_percent: each a column of the mean over the
// station longitudes and one of the worst, whose key ends in "_worst". How
// the tables, the pictures, the CSV read back and the Python module name,
// read and show each of them.
struct RevisitFigure {
  const char* key;        // of the mean's column: "max_gap_min"
  const char* worst_key;  // of the worst's: "max_gap_min_worst"
  std::optional<double> (*value)(const Revisit&);
  const char* label;   // of its line in the text table, 12 wide as a row's start
  int decimals;        // in the text table
  const char* title;   // the start of a picture's title: "Max gap in minutes"
  const char* axis;    // the label of a picture's axis: "max gap (minutes)"
  const char* unit;    // "min"
  bool least_is_best;  // a wait: the best orbit has the least figure, not the largest
  bool may_be_none;    // none without an access (the mean access)
  bool of_gaps;        // a figure of the gaps, 0 where the station is always seen
};
inline constexpr RevisitFigure revisit_figures[] = {
    {"coverage_percent", "coverage_percent_worst", revisit_value<&Revisit::coverage_percent>, "  coverage %", 2,
     "Coverage in percent", "coverage (percent)", "%", false, false, false},
    {"gaps_per_day", "gaps_per_day_worst", revisit_value<&Revisit::gaps_per_day>, "  gaps/day  ", 2, "Gaps per day",
     "gaps per day", "gaps/day", false, false, true},
    {"mean_gap_min", "mean_gap_min_worst", revisit_value<&Revisit::mean_gap_min>, "  mean gap  ", 1,
     "Mean gap in minutes", "mean gap (minutes)", "min", true, false, true},
    {"max_gap_min", "max_gap_min_worst", revisit_value<&Revisit::max_gap_min>, "  max gap   ", 1, "Max gap in minutes",
     "max gap (minutes)", "min", true, false, true},
    {"time_average_gap_min", "time_average_gap_min_worst", revisit_value<&Revisit::time_average_gap_min>,
     "  t-avg gap ", 1, "Time-average gap in minutes", "time-average gap (minutes)", "min", true, false, true},
    {"mean_response_min", "mean_response_min_worst", revisit_value<&Revisit::mean_response_min>, "  response  ", 1,
     "Mean response in minutes", "mean response (minutes)", "min", true, false, true},
    {"accesses_per_day", "accesses_per_day_worst", revisit_value<&Revisit::accesses_per_day>, "  access/day", 2,
     "Accesses per day", "accesses per day", "accesses/day", false, false, false},
    {"mean_access_min", "mean_access_min_worst", revisit_value<&Revisit::mean_access_min>, "  mean acc  ", 1,
     "Mean access in minutes", "mean access (minutes)", "min", false, true, false},
};
inline constexpr std::size_t revisit_figure_count = std::size(revisit_figures);
static_assert(static_cast<std::size_t>(PlotFigure::mean_access_min_worst) -
                      static_cast<std::size_t>(PlotFigure::coverage_percent) + 1 ==
                  2 * revisit_figure_count,
              "a figure of the mean and one of the worst for each time-domain figure");

// Whether a figure is a pass figure, or a time-domain figure (of the mean
// or of the worst station longitude).
inline bool is_pass_figure(PlotFigure figure) {
  return figure == PlotFigure::passes_per_day || figure == PlotFigure::mean_pass_min ||
         figure == PlotFigure::longest_pass_min;
}
inline bool is_revisit_figure(PlotFigure figure) { return figure >= PlotFigure::coverage_percent; }
inline bool is_worst_figure(PlotFigure figure) { return figure >= PlotFigure::coverage_percent_worst; }

// The row of a time-domain figure, of the mean or of the worst.
inline const RevisitFigure& revisit_figure_of(PlotFigure figure) {
  const std::size_t k = static_cast<std::size_t>(figure) - static_cast<std::size_t>(PlotFigure::coverage_percent);
  return revisit_figures[k % revisit_figure_count];
}

// The figure of a cell, the member it is held in (none: a mean or longest
// pass without a pass, a mean access without an access). The tables' columns
// and the pictures take it.
inline std::optional<double> figure_value(const Cell& cell, PlotFigure figure) {
  switch (figure) {
    case PlotFigure::minutes_per_day:
      return cell.minutes_per_day;
    case PlotFigure::passes_per_day:
      return cell.passes_per_day;
    case PlotFigure::mean_pass_min:
      return cell.mean_pass_min;
    case PlotFigure::longest_pass_min:
      return cell.longest_pass_min;
    default:
      break;
  }
  return revisit_figure_of(figure).value(is_worst_figure(figure) ? cell.revisit_worst : cell.revisit_mean);
}

// Each figure a plot may draw and its name, the key of its table column, in
// the order of the columns: the cell's own figures, then the time-domain
// figures' means and their worsts.
struct PlotFigureKey {
  PlotFigure figure = PlotFigure::minutes_per_day;
  const char* key = nullptr;
};
inline constexpr std::size_t plot_figure_count = static_cast<std::size_t>(PlotFigure::mean_access_min_worst) + 1;
inline constexpr std::array<PlotFigureKey, plot_figure_count> plot_figure_keys = [] {
  std::array<PlotFigureKey, plot_figure_count> keys{{
      {PlotFigure::minutes_per_day, "minutes_per_day"},
      {PlotFigure::passes_per_day, "passes_per_day"},
      {PlotFigure::mean_pass_min, "mean_pass_min"},
      {PlotFigure::longest_pass_min, "longest_pass_min"},
  }};
  const std::size_t first = static_cast<std::size_t>(PlotFigure::coverage_percent);
  for (std::size_t k = 0; k < revisit_figure_count; ++k) {
    keys[first + k] = {static_cast<PlotFigure>(first + k), revisit_figures[k].key};
    keys[first + revisit_figure_count + k] = {static_cast<PlotFigure>(first + revisit_figure_count + k),
                                              revisit_figures[k].worst_key};
  }
  return keys;
}();

// The key of a figure: "max_gap_min_worst".
inline const char* plot_figure_key(PlotFigure figure) { return plot_figure_keys[static_cast<int>(figure)].key; }

// How the colours of a heat map's panels are scaled: over the figures of
// every panel, under one colour bar (shared), or over each panel's own, each
// with its bar (panel), so that a panel whose figures span a small part of
// the others' range still shows its bands.
enum class PlotScale { shared, panel };

}  // namespace request
