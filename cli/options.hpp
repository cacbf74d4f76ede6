// The command line: options in the manner of GNU tools (getopt_long, both
// "--name VALUE" and "--name=VALUE", unique abbreviations of the names),
// lists of heights, inclinations, latitudes and elevations with ranges, the
// shard of a sweep, and the usage errors.
//
// Rules the parser follows:
//  1. Options are read from left to right and parsing stops at the first
//     argument that is not an option; any argument left then (also one after
//     "--") is a stray argument and a usage error. There are no short options.
//  2. Each value is checked when its option is met; the first error ends the
//     parse. An option given twice counts with its last value (each value
//     must still be valid).
//  3. --help and --version act when they are met: what follows them is not
//     read, what precedes them must be valid.
//  4. A number is wholly a decimal number as std::from_chars reads it (digits
//     with an optional point and exponent, an optional sign, '+' included);
//     no white space, no hexadecimal, infinity or not-a-number forms. A value
//     whose magnitude lies beyond the largest double, or below the smallest
//     denormal one (1e-400), is out of range; denormals themselves are
//     numbers.
//  5. A LIST is items separated by commas, each a number or a range
//     FIRST:LAST:STEP (STEP above 0): FIRST, FIRST + STEP, ... up to LAST,
//     with LAST itself when the step reaches it exactly, downwards when LAST
//     is below FIRST. The values are computed in exact decimal arithmetic, so
//     0:1:0.1 gives the doubles of 0, 0.1, 0.2, ... 1 as if each were typed;
//     a range whose numbers need more than 18 significant digits at their
//     common decimal scale is refused. Values stay in the order given,
//     repetitions included.
//  6. The counts are checked before a range is expanded, so a range of
//     billions of values costs nothing.
//  7. The orbits are every height with every inclination. One run computes
//     at most max_orbits of them: its shard's part with --shard K/N, else
//     all. The checks that take several options (the count of orbits, the
//     shard against it, --plot-figure without --plot, --plot with a part of
//     a sweep) come after the last option, in that order; with --plot-from
//     only the options of the plot are taken.
//
// parse() uses getopt_long's global state and resets it on every call, so it
// may be called any number of times, but not from two threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "request/request.hpp"

namespace cli {

// Limits of the lists: every tenth of a degree from pole to pole, and every
// degree from the horizon up to 89.
constexpr std::size_t max_latitudes = 1801;
constexpr std::size_t max_elevations = 90;
// Limit of --threads.
constexpr int max_threads = 1024;
// The most orbits that one run computes, and so the most values of
// --height and of --inclination: a run of that many takes minutes at the
// default step and survey, and its plot holds one double per drawn cell
// (28.8 MB at 100000 orbits of 36 curves or panels). --shard splits a
// larger sweep into runs of its own.
constexpr std::size_t max_orbits = 100000;

// Limits of the time-domain figures: the window's days, the station
// longitudes (evenly spaced, or listed) and the satellites of a pattern.
// Their cost is linear in each, and in the survey's cells: a year of one
// satellite over the default survey and longitudes takes about a second.
constexpr double max_days = 3650.0;
constexpr std::size_t max_longitudes = 3600;
constexpr unsigned long long max_satellites = 1000;

// The timeline picture (--plot-figure timeline): the passes of the first
// timeline_days days of the window at most, a row per elevation, at most
// max_timeline_elevations rows.
constexpr double timeline_days = 3.0;
constexpr std::size_t max_timeline_elevations = 12;
inline double timeline_span_days(const request::Window& window) {
  return window.days < timeline_days ? window.days : timeline_days;
}

// The survey when no list is given: the latitudes and elevations of the
// dialogue's report, in degrees.
inline constexpr double default_latitudes[] = {0.1, 20.0, 34.0, 42.0, 64.0, 89.9};
inline constexpr double default_elevations[] = {0.0, 5.0, 10.0, 30.0, 70.0};
inline constexpr double default_step = 0.1;

// The file format of a plot.
enum class PlotFormat { svg, png, pdf };
// Each format's name, as --plot-format and a file's extension give it.
inline const char* plot_format_name(PlotFormat format) {
  constexpr const char* names[] = {"svg", "png", "pdf"};
  return names[static_cast<int>(format)];
}

// A run to make: the request, and how its tables or its plot show it. The
// numbers are the doubles of the values as typed.
struct Options {
  // The orbits: every height with every inclination, heights outer, each
  // list in the order given: heights above 0, inclinations 0 to 180, 1 to
  // max_orbits values each. The survey: latitudes -90 to 90, 1 to
  // max_latitudes values; elevations 0 to below 90, 1 to max_elevations
  // values; the step default_step unless given. The pass figures with
  // --passes (also set by a pass figure to plot); threads 1 to max_threads,
  // 0 when not given (the CPUs the process may use); --shard K/N: the K-th
  // (1 to N) of N near-equal parts of the orbits, N at most the count of
  // orbits. The evaluation is default_evaluation() unless --evaluation names
  // one.
  request::Request request;
  request::TableFormat format = request::TableFormat::text;
  std::optional<std::string> plot;  // a plot to this file; "-": to standard output instead of the table
  request::PlotFigure plot_figure = request::PlotFigure::minutes_per_day;
  // --plot-figure timeline: in place of a figure of the cells, the passes
  // in time (report/timeline_plot.hpp) of the one orbit over the one
  // latitude and the one --station-longitude, over the window's first
  // timeline_span_days; the window's options as with --revisit, which it
  // does not imply. plot_figure stays minutes_per_day.
  bool plot_timeline = false;
  // --plot-scale: a heat map's colours over each panel's figures (the
  // default) or over all panels' under one bar.
  request::PlotScale plot_scale = request::PlotScale::panel;
  // --plot-mark DEG: a latitude (a station's) marked on a picture against
  // latitude, -90 to 90.
  std::optional<double> plot_mark;
  // The plot's file format: by FILE's extension (.svg, .png or .pdf, in
  // any case), else --plot-format's, else SVG; an extension that is none of
  // these needs --plot-format, and one that --plot-format contradicts is
  // refused.
  PlotFormat plot_format = PlotFormat::svg;
  // --plot-from FILE: no computation; the orbits, the survey and the
  // figures come from FILE, the program's own CSV ("-": standard input),
  // and the plot is drawn from them. Taken with --plot (required),
  // --plot-format and --plot-figure alone. The request's orbits and survey
  // are then not set.
  std::optional<std::string> plot_from;
  // --pass-list: every pass of the window (engine/pass_list.hpp) as CSV or
  // JSON in place of the table; the window's options as with --revisit.
  bool pass_list = false;
};

struct ShowHelp {};
struct ShowVersion {};

// The command line is wrong: nothing is to be computed.
struct UsageError {
  // One line, without its line feed, beginning with "skycov: "; it names
  // the option and the value ("skycov: --height: '800km' is not a number").
  std::string message;
};

using ParseResult = std::variant<Options, ShowHelp, ShowVersion, UsageError>;

// Parses argv[1] to argv[argc - 1]; argv[0] is not used.
ParseResult parse(int argc, char* const argv[]);

// The exit status of a usage error (EX_USAGE of sysexits.h); no other
// outcome of the program uses it.
constexpr int exit_usage = 64;

// The second line of the report of a usage error.
constexpr std::string_view try_help = "Try 'skycov --help'.";

// What standard error receives for a usage error: its message and the
// try_help line, each ending with a line feed.
std::string usage_error_report(const UsageError& error);

// The text of --help, ending with a line feed.
std::string_view help_text();

// The text of --version: "skycov " and the program's version, and a line feed.
std::string version_text();

}  // namespace cli

namespace cli {

// ---- The options' checks, for other front ends

// The quantities whose values the options check.
enum class Quantity { height, inclination, step, latitude, elevation, days, longitude };

// Why the command line refuses `value` for `quantity`, in the words that its
// usage error puts after the value ("is not above 0", "is above 180"; "is not
// a number" for an infinity or a not-a-number), or nothing when the command
// line takes it. For a front end that takes the same quantities as numbers
// (the Python module), so that both keep one set of bounds.
std::optional<std::string> value_refusal(Quantity quantity, double value);

// The evaluations, each with its name as --evaluation takes it, in the
// order that the messages list them.
struct EvaluationName {
  request::Evaluation evaluation;
  const char* name;
};
inline constexpr EvaluationName evaluation_names[] = {{request::Evaluation::literal, "literal"},
                                                      {request::Evaluation::sound, "sound"},
                                                      {request::Evaluation::vector, "vector"}};
const char* evaluation_name(request::Evaluation evaluation);

// The evaluation of a run that names none: vector in a build with the
// vector math library, else sound.
request::Evaluation default_evaluation();

// The evaluation named `text` (literal, sound or vector), or why the command
// line refuses it, in the words that its usage error puts after the option
// ("'fast' is not one of literal, sound, vector"; vector in a build without
// the vector math library).
std::variant<request::Evaluation, std::string> evaluation_named(std::string_view text);

// The checks of whole numbers below are templates over the front end's whole
// number (the command line's unsigned long long, already held at its largest
// beyond its range; the Python module's int of any size), which needs only
// construction from an integer and comparison.

// Why the command line refuses a count (--threads, --longitudes) that must
// be 1 to `most`, in the words that its usage error puts after the count
// ("is below 1", "is above 1024"), or nothing when it takes it.
template <typename Whole>
std::optional<std::string> count_refusal(const Whole& count, unsigned long long most) {
  if (count < Whole(1)) return std::string("is below 1");
  if (count > Whole(most)) return "is above " + std::to_string(most);
  return std::nullopt;
}

// Why the command line refuses the shard K/N (`part` of `parts`) on its own,
// before the orbits are known, in the words that its usage error puts after
// the shard ("K is above N"), or nothing when it takes it: 1 <= K <= N.
template <typename Whole>
std::optional<std::string> shard_refusal(const Whole& part, const Whole& parts) {
  const Whole one(1);
  if (parts < one) return std::string("N is below 1");
  if (part < one) return std::string("K is below 1");
  if (part > parts) return std::string("K is above N");
  return std::nullopt;
}

// Why the command line refuses `parts` parts of a sweep of `orbits` orbits:
// more parts than orbits leave a part empty ("N is above the 2 orbits of the
// sweep").
template <typename Whole>
std::optional<std::string> parts_refusal(const Whole& parts, std::size_t orbits) {
  if (parts > Whole(orbits)) return "N is above the " + std::to_string(orbits) + " orbits of the sweep";
  return std::nullopt;
}

// The orbits of one run, when a sweep of `orbits` in `shards` near-equal
// parts (every shard checked alike, against its largest part) gives a run
// more than max_orbits of them: that part, and the fewest shards that keep
// each part within max_orbits.
struct OrbitsBeyondOneRun {
  std::size_t part;
  std::size_t fewest_shards;
};
std::optional<OrbitsBeyondOneRun> orbits_beyond_one_run(std::size_t orbits, std::size_t shards);

// Why the command line refuses the Walker pattern T/P/F, in the words that
// its usage error puts after the pattern ("T is not divisible by P"), or
// nothing when it takes it.
std::optional<std::string> walker_refusal(unsigned long long total, unsigned long long planes,
                                          unsigned long long phasing);

}  // namespace cli
