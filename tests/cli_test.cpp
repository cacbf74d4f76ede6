// The command-line parser: every usage error with its exact message, the good
// forms of options, lists and ranges (values compared bit for bit with the
// doubles of the same numbers typed), the orbits of a sweep and its shards,
// help and version; the checks that another front end takes, over numbers
// of its own kind.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "geometry/constants.hpp"

namespace {

// Parses the arguments after a program name.
cli::ParseResult parse_args(const std::vector<std::string>& args) {
  // The program name takes the place of argv[0], which the parser does not read as an option. The
  // arguments are copied because getopt_long takes pointers to writable characters.
  std::vector<std::string> storage = {"skycov"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once storage is complete. A later push_back could move the strings,
  // and the pointers to short ones, which lie inside the string objects, would dangle.
  for (std::string& s : storage) argv.push_back(s.data());
  // As in main, argv ends with a null pointer that the count leaves out: two arguments give a
  // count of 3 and four pointers.
  argv.push_back(nullptr);
  // storage and argv end with this function, so a result that the tests read afterwards must not
  // point into them.
  return cli::parse(static_cast<int>(storage.size()), argv.data());
}

// The representation of a double, for comparisons stricter than ==. With ==, -0.0 equals 0.0,
// while their bits differ in the sign, which the lists that begin with -0 rely on. memcpy reads
// the bytes without breaking the aliasing rules.
std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The double of a number typed as text.
double typed(const std::string& text) {
  // The text must be a plain decimal without a leading plus: from_chars takes no plus, and value
  // would stay 0.0. It rounds to the nearest double whatever the locale, which makes it a fit
  // reference for the parser's values.
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Brackets show where each argument begins and ends, so an empty one stays visible: --height with
// an empty value reads " [--height] []". The leading space lets a message put the text straight
// after a word.
std::string args_text(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += " [" + a + "]";
  return text;
}

// The options of a run that must parse.
cli::Options run_options(const std::vector<std::string>& args) {
  // A failure is recorded without stopping, since the fatal ASSERT macros return nothing and so
  // cannot stand in a function that returns a value. The caller goes on with default options and
  // may then report further mismatches that follow from the first.
  const cli::ParseResult result = parse_args(args);
  // The parser's own message comes first, as it tells why the arguments were refused; the next
  // check then names the arguments. Help or version instead of options fails only that next check.
  if (const auto* error = std::get_if<cli::UsageError>(&result)) ADD_FAILURE() << error->message;
  EXPECT_TRUE(std::holds_alternative<cli::Options>(result)) << args_text(args);
  return std::holds_alternative<cli::Options>(result) ? std::get<cli::Options>(result) : cli::Options{};
}

// Compares two lists by bits, so a value one rounding step away, or a zero of the other sign,
// fails. The parameter what names the list in the failure text.
void expect_same_values(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // Unequal sizes end this helper before the loop could index past the shorter list. Only the
  // helper returns: the test that called it goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(bits(got[i]), bits(want[i])) << what << ": value " << i << " is " << got[i] << ", want " << want[i];
}

// A command line that must be refused. The arguments leave out the program name, which parse_args
// puts in front.
struct ErrorCase {
  // A case about one bad value can leave out the required options, because a value is checked as
  // it is read and what is missing is looked for afterwards: "--step 0" alone is told that 0 is
  // not above 0, while "--step 1" alone is told that --height is required.
  std::vector<std::string> args;
  // The whole first line without its newline. Where a list makes too many values, the message
  // names the item that passes the limit: "-90:90:0.1,0" fills all 1801 places with its range and
  // blames '0', while "0,-90:90:0.1" blames the range.
  std::string message;
};

// Longer than the 64 characters that a message shows of a value, so the case that uses it expects
// the first 64 and then "...".
const std::string long_value(100, 'x');
// Sixteen control characters, shown escaped: the 64 characters a message shows of a value.
std::string sixteen_escaped_ones() {
  // The doubled backslash makes each piece four visible characters, and 16 x 4 = 64. The case
  // types 30 raw bytes, fewer than 64, and still expects the cut, so the limit counts the
  // characters after escaping.
  std::string text;
  for (int i = 0; i < 16; ++i) text += "\\x01";
  return text;
}
// Initialised when the program starts, in the order of definition within this source, so it has to
// stand above error_cases, which copies it into an expected message. The same holds for long_value
// and not_a_figure.
const std::string escaped_ones = sixteen_escaped_ones();

// Every usage error: the exact first line of its report.
// The end of the refusal of a figure's name that no plot draws.
const std::string not_a_figure =
    " is not one of minutes_per_day, passes_per_day, mean_pass_min, longest_pass_min, coverage_percent, "
    "gaps_per_day, mean_gap_min, max_gap_min, time_average_gap_min, mean_response_min, accesses_per_day, "
    "mean_access_min, nor a time-domain one of them with _worst, nor timeline";

// The rows also fix the order of the checks. "--days 0" is refused for its value although
// --revisit is missing too, and a valid "--days 10" is told that it needs --revisit only when
// --height and --inclination are there. A new row that is meant to reach a check between several
// options must therefore give valid values and the required options, or an earlier refusal takes
// its place.
const ErrorCase error_cases[] = {
    // Options that do not exist or are misused.
    {{"--hieght", "800"}, "skycov: unrecognized option '--hieght'"},
    {{"--hieght=800"}, "skycov: unrecognized option '--hieght=800'"},
    {{"--h", "800"}, "skycov: option '--h' is ambiguous (--height, --help)"},
    {{"--=5"}, "skycov: unrecognized option '--=5'"},
    {{"---height", "800"}, "skycov: unrecognized option '---height'"},
    {{"-x"}, "skycov: invalid option -- 'x'"},
    {{"-5"}, "skycov: invalid option -- '5'"},
    {{"--help=yes"}, "skycov: option '--help' doesn't allow an argument"},
    {{"--version=2"}, "skycov: option '--version' doesn't allow an argument"},
    {{"--inclination", "98", "--height"}, "skycov: option '--height' requires an argument"},
    {{"--height", "800", "--inclination", "98", "--format"}, "skycov: option '--format' requires an argument"},
    // Values that are not wholly a number, or not one a double holds.
    {{"--height", "800km"}, "skycov: --height: '800km' is not a number"},
    {{"--height", ""}, "skycov: --height: '' is an empty list"},
    {{"--height="}, "skycov: --height: '' is an empty list"},
    {{"--height", "nan"}, "skycov: --height: 'nan' is not a number"},
    {{"--height", "inf"}, "skycov: --height: 'inf' is not a number"},
    {{"--height", "-infinity"}, "skycov: --height: '-infinity' is not a number"},
    {{"--height", "0x10"}, "skycov: --height: '0x10' is not a number"},
    {{"--height", " 800"}, "skycov: --height: ' 800' is not a number"},
    {{"--height", "800 "}, "skycov: --height: '800 ' is not a number"},
    {{"--height", "+-800"}, "skycov: --height: '+-800' is not a number"},
    {{"--height", "+"}, "skycov: --height: '+' is not a number"},
    {{"--height", "8e"}, "skycov: --height: '8e' is not a number"},
    {{"--height", "1;5"}, "skycov: --height: '1;5' is not a number"},
    {{"--height", "1e999"}, "skycov: --height: '1e999' is out of range"},
    {{"--height", "1e-400"}, "skycov: --height: '1e-400' is out of range"},
    {{"--step", "-1e999"}, "skycov: --step: '-1e999' is out of range"},
    {{"--height", "8\n00"}, "skycov: --height: '8\\x0a00' is not a number"},
    {{"--height", long_value}, "skycov: --height: '" + long_value.substr(0, 64) + "...' is not a number"},
    {{"--height", std::string(30, '\x01')}, "skycov: --height: '" + escaped_ones + "...' is not a number"},
    // Numbers outside their ranges, named as typed.
    {{"--height", "0"}, "skycov: --height: 0 is not above 0"},
    {{"--height", "-0"}, "skycov: --height: -0 is not above 0"},
    {{"--height", "-6378.145"}, "skycov: --height: -6378.145 is not above 0"},
    {{"--inclination", "-1"}, "skycov: --inclination: -1 is below 0"},
    {{"--inclination", "180.5"}, "skycov: --inclination: 180.5 is above 180"},
    {{"--step", "0"}, "skycov: --step: 0 is not above 0"},
    {{"--step", "-0.1"}, "skycov: --step: -0.1 is not above 0"},
    {{"--step", "400"}, "skycov: --step: 400 is above 360"},
    {{"--step", "+3.6e2000"}, "skycov: --step: '+3.6e2000' is out of range"},
    {{"--step", "360.00000000001"}, "skycov: --step: 360.00000000001 is above 360"},
    {{"--latitudes", "91"}, "skycov: --latitudes: 91 is above 90"},
    {{"--latitudes", "0,-90.5"}, "skycov: --latitudes: -90.5 is below -90"},
    {{"--elevations", "90"}, "skycov: --elevations: 90 is not below 90"},
    {{"--elevations", "5,-1"}, "skycov: --elevations: -1 is below 0"},
    {{"--format", "xml"}, "skycov: --format: 'xml' is not one of text, csv, json"},
    {{"--format", "CSV"}, "skycov: --format: 'CSV' is not one of text, csv, json"},
    {{"--plot", ""}, "skycov: --plot: '' is not a file name"},
    {{"--plot"}, "skycov: option '--plot' requires an argument"},
    {{"--passes=yes"}, "skycov: option '--passes' doesn't allow an argument"},
    {{"--p", "x"},
     "skycov: option '--p' is ambiguous (--passes, --plot, --plot-figure, --plot-format, --plot-from, "
     "--plot-scale, --plot-mark, --pass-list)"},
    {{"--pass", "x"}, "skycov: option '--pass' is ambiguous (--passes, --pass-list)"},
    {{"--plot-figure", "minutes"}, "skycov: --plot-figure: 'minutes'" + not_a_figure},
    {{"--plot-figure", ""}, "skycov: --plot-figure: ''" + not_a_figure},
    {{"--plot-figure", "max_gap_min_mean"}, "skycov: --plot-figure: 'max_gap_min_mean'" + not_a_figure},
    {{"--threads", "0"}, "skycov: --threads: 0 is below 1"},
    {{"--threads", "-4"}, "skycov: --threads: -4 is below 1"},
    {{"--threads", "1025"}, "skycov: --threads: 1025 is above 1024"},
    {{"--threads", "99999999999999999999999"}, "skycov: --threads: 99999999999999999999999 is above 1024"},
    {{"--threads", "2.5"}, "skycov: --threads: '2.5' is not a whole number"},
    {{"--threads", ""}, "skycov: --threads: '' is not a whole number"},
    {{"--threads", "+"}, "skycov: --threads: '+' is not a whole number"},
    {{"--evaluation", "fast"}, "skycov: --evaluation: 'fast' is not one of literal, sound, vector"},
    {{"--evaluation", "Sound"}, "skycov: --evaluation: 'Sound' is not one of literal, sound, vector"},
    {{"--evaluation", ""}, "skycov: --evaluation: '' is not one of literal, sound, vector"},
    // Lists and ranges.
    {{"--latitudes", ""}, "skycov: --latitudes: '' is an empty list"},
    {{"--latitudes", "1,,2"}, "skycov: --latitudes: '1,,2' has an empty item"},
    {{"--latitudes", "1,"}, "skycov: --latitudes: '1,' has an empty item"},
    {{"--elevations", ",1"}, "skycov: --elevations: ',1' has an empty item"},
    {{"--latitudes", "10,x"}, "skycov: --latitudes: 'x' is not a number"},
    {{"--latitudes", "0:90"}, "skycov: --latitudes: '0:90' is not a range FIRST:LAST:STEP"},
    {{"--latitudes", "0:90:5:1"}, "skycov: --latitudes: '0:90:5:1' is not a range FIRST:LAST:STEP"},
    {{"--latitudes", ":"}, "skycov: --latitudes: ':' is not a range FIRST:LAST:STEP"},
    {{"--latitudes", "0:a:5"}, "skycov: --latitudes: range '0:a:5': 'a' is not a number"},
    {{"--latitudes", "0:90:"}, "skycov: --latitudes: range '0:90:': '' is not a number"},
    {{"--latitudes", "0:1e999:1"}, "skycov: --latitudes: range '0:1e999:1': '1e999' is out of range"},
    {{"--latitudes", "0:100:5"}, "skycov: --latitudes: range '0:100:5': 100 is above 90"},
    {{"--latitudes", "-95:0:5"}, "skycov: --latitudes: range '-95:0:5': -95 is below -90"},
    {{"--elevations", "0:90:5"}, "skycov: --elevations: range '0:90:5': 90 is not below 90"},
    {{"--latitudes", "0:90:0"}, "skycov: --latitudes: range '0:90:0': step 0 is not above 0"},
    {{"--latitudes", "90:0:-5"}, "skycov: --latitudes: range '90:0:-5': step -5 is not above 0"},
    {{"--latitudes", "0.1234567890123456789:1:1"},
     "skycov: --latitudes: range '0.1234567890123456789:1:1' needs more than 18 significant digits to be stepped "
     "exactly"},
    {{"--latitudes", "90:90:1e-30"},
     "skycov: --latitudes: range '90:90:1e-30' needs more than 18 significant digits to be stepped exactly"},
    // Lists of heights and inclinations: no orbit where a list is empty,
    // every value within its bounds, ranges included.
    {{"--height", ","}, "skycov: --height: ',' has an empty item"},
    {{"--inclination", "0:180:1,"}, "skycov: --inclination: '0:180:1,' has an empty item"},
    {{"--height", "500,0"}, "skycov: --height: 0 is not above 0"},
    {{"--height", "0:1500:10"}, "skycov: --height: range '0:1500:10': 0 is not above 0"},
    {{"--height", "1500:-10:10"}, "skycov: --height: range '1500:-10:10': -10 is not above 0"},
    {{"--inclination", "0:181:1"}, "skycov: --inclination: range '0:181:1': 181 is above 180"},
    {{"--inclination", "-1:180:1"}, "skycov: --inclination: range '-1:180:1': -1 is below 0"},
    {{"--inclination", "90,180.5"}, "skycov: --inclination: 180.5 is above 180"},
    // Shards.
    {{"--shard", "0/4"}, "skycov: --shard: 0/4: K is below 1"},
    {{"--shard", "5/4"}, "skycov: --shard: 5/4: K is above N"},
    {{"--shard", "1/0"}, "skycov: --shard: 1/0: N is below 1"},
    {{"--shard", "0/0"}, "skycov: --shard: 0/0: N is below 1"},
    {{"--shard", "a/b"}, "skycov: --shard: 'a/b' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "1"}, "skycov: --shard: '1' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "-1/4"}, "skycov: --shard: '-1/4' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "1/4/2"}, "skycov: --shard: '1/4/2' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "1.5/4"}, "skycov: --shard: '1.5/4' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "/4"}, "skycov: --shard: '/4' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "+2/4"}, "skycov: --shard: '+2/4' is not K/N, the K-th of N parts in whole numbers"},
    {{"--shard", "99999999999999999999999/4"}, "skycov: --shard: 99999999999999999999999/4: K is above N"},
    // Too many values: the count is known before any value is made.
    {{"--latitudes", "0:90:1e-9"}, "skycov: --latitudes: '0:90:1e-9' makes more than 1801 latitudes"},
    {{"--latitudes", "0:1:1e-30"}, "skycov: --latitudes: '0:1:1e-30' makes more than 1801 latitudes"},
    {{"--latitudes", "-90:90:0.1,0"}, "skycov: --latitudes: '0' makes more than 1801 latitudes"},
    {{"--latitudes", "0,-90:90:0.1"}, "skycov: --latitudes: '-90:90:0.1' makes more than 1801 latitudes"},
    {{"--elevations", "0:89:1,89.5"}, "skycov: --elevations: '89.5' makes more than 90 elevations"},
    {{"--height", "1:100000.5:0.5"}, "skycov: --height: '1:100000.5:0.5' makes more than 100000 heights"},
    {{"--inclination", "0:180:1e-9"}, "skycov: --inclination: '0:180:1e-9' makes more than 100000 inclinations"},
    // The window, the station longitudes and the constellation.
    {{"--days", "-1", "--revisit"}, "skycov: --days: -1 is not above 0"},
    {{"--days", "0"}, "skycov: --days: 0 is not above 0"},
    {{"--days", "nan"}, "skycov: --days: 'nan' is not a number"},
    {{"--days", "inf"}, "skycov: --days: 'inf' is not a number"},
    {{"--days", "3650.5"}, "skycov: --days: 3650.5 is above 3650"},
    {{"--days", "1e999"}, "skycov: --days: '1e999' is out of range"},
    {{"--longitudes", "0"}, "skycov: --longitudes: 0 is below 1"},
    {{"--longitudes", "3601"}, "skycov: --longitudes: 3601 is above 3600"},
    {{"--longitudes", "1.5"}, "skycov: --longitudes: '1.5' is not a whole number"},
    {{"--station-longitude", "-180.5"}, "skycov: --station-longitude: -180.5 is below -180"},
    {{"--station-longitude", "0,360.1"}, "skycov: --station-longitude: 360.1 is above 360"},
    {{"--station-longitude", "0:360:0.01"},
     "skycov: --station-longitude: '0:360:0.01' makes more than 3600 longitudes"},
    {{"--station-longitude", ""}, "skycov: --station-longitude: '' is an empty list"},
    {{"--node-longitude", "-181"}, "skycov: --node-longitude: -181 is below -180"},
    {{"--node-longitude", "400"}, "skycov: --node-longitude: 400 is above 360"},
    {{"--node-longitude", "east"}, "skycov: --node-longitude: 'east' is not a number"},
    {{"--walker", "24/5/1"}, "skycov: --walker: 24/5/1: T is not divisible by P"},
    {{"--walker", "24/3/3"}, "skycov: --walker: 24/3/3: F is not below P"},
    {{"--walker", "2/3/0"}, "skycov: --walker: 2/3/0: P is above T"},
    {{"--walker", "0/1/0"}, "skycov: --walker: 0/1/0: T is below 1"},
    {{"--walker", "24/0/0"}, "skycov: --walker: 24/0/0: P is below 1"},
    {{"--walker", "1001/1/0"}, "skycov: --walker: 1001/1/0: T is above 1000"},
    {{"--walker", "99999999999999999999999/1/0"}, "skycov: --walker: 99999999999999999999999/1/0: T is above 1000"},
    {{"--walker", "24/3"},
     "skycov: --walker: '24/3' is not T/P/F, T satellites in P planes with phasing F, in whole "
     "numbers"},
    {{"--walker", "24/3/1/0"},
     "skycov: --walker: '24/3/1/0' is not T/P/F, T satellites in P planes with phasing F, in whole numbers"},
    {{"--walker", "24/3/-1"},
     "skycov: --walker: '24/3/-1' is not T/P/F, T satellites in P planes with phasing F, in whole numbers"},
    {{"--revisit=yes"}, "skycov: option '--revisit' doesn't allow an argument"},
    {{"--no-j2=1"}, "skycov: option '--no-j2' doesn't allow an argument"},
    {{"--st", "1"}, "skycov: option '--st' is ambiguous (--step, --station-longitude)"},
    // Options of the time-domain figures without them.
    {{"--height", "550", "--inclination", "53", "--days", "10"}, "skycov: --days needs --revisit"},
    {{"--height", "550", "--inclination", "53", "--longitudes", "12"}, "skycov: --longitudes needs --revisit"},
    {{"--height", "550", "--inclination", "53", "--station-longitude", "0"},
     "skycov: --station-longitude needs --revisit"},
    {{"--height", "550", "--inclination", "53", "--node-longitude", "10"}, "skycov: --node-longitude needs --revisit"},
    {{"--height", "550", "--inclination", "53", "--walker", "24/3/1"}, "skycov: --walker needs --revisit"},
    {{"--height", "550", "--inclination", "53", "--no-j2"}, "skycov: --no-j2 needs --revisit"},
    // Arguments that are not options, and options that are missing.
    {{"--height", "800", "--inclination", "98", "extra"}, "skycov: unexpected argument 'extra'"},
    {{"--height", "800", "extra", "--inclination", "98"}, "skycov: unexpected argument 'extra'"},
    {{"--height", "800", "--", "--inclination", "98"}, "skycov: unexpected argument '--inclination'"},
    {{"--height", "800", "--inclination", "98", "-"}, "skycov: unexpected argument '-'"},
    {{"--inclination", "98"}, "skycov: --height is required"},
    {{"--step", "1"}, "skycov: --height is required"},
    {{"--height", "800"}, "skycov: --inclination is required"},
    // What takes several options: the count of orbits, in one run and in a
    // shard, and the plot's options.
    {{"--height", "300:1500:1", "--inclination", "0:180:1"},
     "skycov: --height and --inclination make 217381 orbits (1201 x 181), more than the 100000 of one run; split "
     "the sweep with --shard K/N, N at least 3"},
    {{"--height", "1:100000:1", "--inclination", "0,1"},
     "skycov: --height and --inclination make 200000 orbits (100000 x 2), more than the 100000 of one run; split "
     "the sweep with --shard K/N, N at least 2"},
    {{"--height", "300:1500:1", "--inclination", "0:180:1", "--shard", "2/2"},
     "skycov: --shard: 2/2: parts of up to 108691 of the 217381 orbits, more than the 100000 of one run; use N of "
     "at least 3"},
    {{"--height", "500,600", "--inclination", "0:10:1", "--shard", "1/23"},
     "skycov: --shard: 1/23: N is above the 22 orbits of the sweep"},
    {{"--height", "500", "--inclination", "53", "--shard", "99999999999999999999999/99999999999999999999999"},
     "skycov: --shard: 18446744073709551615/18446744073709551615: N is above the 1 orbits of the sweep"},
    {{"--height", "500", "--inclination", "53", "--plot-figure", "passes_per_day"},
     "skycov: --plot-figure needs --plot"},
    {{"--height", "500,600", "--inclination", "53", "--plot", "a.svg", "--shard", "1/2"},
     "skycov: --plot: a shard (--shard 1/2) holds a part of the sweep; draw the whole sweep in one run"},
    // The plot's file format: by its extension, or as --plot-format names it.
    {{"--height", "500", "--inclination", "53", "--plot", "map.jpg"},
     "skycov: --plot: 'map.jpg': the extension '.jpg' is not .svg, .png or .pdf; name the format with --plot-format"},
    {{"--height", "500", "--inclination", "53", "--plot", "out/map.svg.gz"},
     "skycov: --plot: 'out/map.svg.gz': the extension '.gz' is not .svg, .png or .pdf; name the format with "
     "--plot-format"},
    {{"--height", "500", "--inclination", "53", "--plot", "map.png", "--plot-format", "svg"},
     "skycov: --plot-format: svg does not agree with 'map.png', a .png file"},
    {{"--height", "500", "--inclination", "53", "--plot", "map.PDF", "--plot-format", "png"},
     "skycov: --plot-format: png does not agree with 'map.PDF', a .pdf file"},
    {{"--height", "500", "--inclination", "53", "--plot-format", "png"}, "skycov: --plot-format needs --plot"},
    {{"--plot-format", "jpeg"}, "skycov: --plot-format: 'jpeg' is not one of svg, png, pdf"},
    {{"--plot-format", "PNG"}, "skycov: --plot-format: 'PNG' is not one of svg, png, pdf"},
    {{"--plot-format", ""}, "skycov: --plot-format: '' is not one of svg, png, pdf"},
    // --plot-from: the orbits and the survey come from the file.
    {{"--plot-from", ""}, "skycov: --plot-from: '' is not a file name"},
    {{"--plot-from", "sweep.csv"}, "skycov: --plot-from needs --plot"},
    // The picture's own options.
    {{"--height", "500,600", "--inclination", "53", "--plot", "-", "--plot-scale", "one"},
     "skycov: --plot-scale: 'one' is not one of panel, shared"},
    {{"--height", "500", "--inclination", "53", "--plot-scale", "shared"}, "skycov: --plot-scale needs --plot"},
    {{"--height", "500", "--inclination", "53", "--plot", "-", "--plot-mark", "91"},
     "skycov: --plot-mark: 91 is above 90"},
    {{"--height", "500", "--inclination", "53", "--plot-mark", "51.5"}, "skycov: --plot-mark needs --plot"},
    {{"--plot-from", "sweep.csv", "--plot-figure", "passes_per_day"}, "skycov: --plot-from needs --plot"},
    {{"--plot-from", "sweep.csv", "--plot", "a.svg", "--height", "500"},
     "skycov: --plot-from: the orbits, the survey and the figures come from the file; --height is not taken with it"},
    {{"--step", "1", "--plot-from", "sweep.csv", "--plot", "a.svg", "--passes"},
     "skycov: --plot-from: the orbits, the survey and the figures come from the file; --step is not taken with it"},
    {{"--plot-from", "sweep.csv", "--plot", "a.svg", "--format", "csv"},
     "skycov: --plot-from: the orbits, the survey and the figures come from the file; --format is not taken with it"},
    {{"--plot-from", "sweep.csv", "--plot", "a.svg", "--shard", "1/2"},
     "skycov: --plot-from: the orbits, the survey and the figures come from the file; --shard is not taken with it"},
    {{"--plot-from", "sweep.csv", "--plot", "a.tiff"},
     "skycov: --plot: 'a.tiff': the extension '.tiff' is not .svg, .png or .pdf; name the format with --plot-format"},
    // The first error in the order of the arguments is the one reported.
    {{"--height", "x", "--inclination", "y"}, "skycov: --height: 'x' is not a number"},
    {{"--height", "800km", "--help"}, "skycov: --height: '800km' is not a number"},
    {{"--height", "x", "--height", "800", "--inclination", "98"}, "skycov: --height: 'x' is not a number"},
};

// Runs each row of error_cases through the parser. The message is compared whole, so a change in
// wording, quoting or the order of checks shows up here.
TEST(UsageErrors, EachHasItsMessage) {
  for (const ErrorCase& c : error_cases) {
    const cli::ParseResult result = parse_args(c.args);
    const auto* error = std::get_if<cli::UsageError>(&result);
    // error is null when the parser accepted the arguments or met help or version, and the next
    // line reads through it, so this has to be fatal. It also ends the loop, leaving the later
    // rows unchecked until this one is mended.
    ASSERT_NE(error, nullptr) << args_text(c.args);
    // A wrong message does not stop the loop, so one run lists each row whose wording differs.
    EXPECT_EQ(error->message, c.message) << args_text(c.args);
  }
}

// The table above checks the message alone; this checks what is added around it, a newline and the
// line that points to --help.
TEST(UsageErrors, ReportIsTheMessageAndTheHintOnTwoLines) {
  const cli::ParseResult result = parse_args({"--height", "800km"});
  ASSERT_TRUE(std::holds_alternative<cli::UsageError>(result));
  EXPECT_EQ(cli::usage_error_report(std::get<cli::UsageError>(result)),
            "skycov: --height: '800km' is not a number\nTry 'skycov --help'.\n");
  // The number is written out so that a changed constant fails here: calling scripts see this exit
  // status, and the help test below looks for the same 64 in the help text.
  EXPECT_EQ(cli::exit_usage, 64);
}

TEST(UsageErrors, ParserStartsAfreshAfterAnError) {
  // getopt_long's state stopped in the middle of the arguments must not leak
  // into the next parse.
  const std::vector<std::string> good = {"--height", "500", "--inclination", "51.6"};
  // Three places to stop: after a bad value with arguments still to come, inside a group of short
  // options with "yz" unread, and at the end where an argument is missing. If the position of the
  // first were kept, the next parse would begin at its third argument, --inclination, and report
  // that --height is missing.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--height", "x", "--inclination", "98", "--step", "2"},
        std::vector<std::string>{"-xyz"}, std::vector<std::string>{"--height"}}) {
    // Confirms that the bad arguments really end in an error; otherwise the parse that follows
    // would prove nothing about starting afresh.
    EXPECT_TRUE(std::holds_alternative<cli::UsageError>(parse_args(bad))) << args_text(bad);
    const cli::Options options = run_options(good);
    EXPECT_EQ(options.request.orbits.heights_km, std::vector<double>{500.0});
    // The good arguments give no --step, so the default must appear. A 2 here would be the step of
    // the first bad command line.
    EXPECT_EQ(options.request.survey.step_deg, 0.1) << "after" << args_text(bad);
  }
}

// Only the two required options are given, so whatever else is read here is a default.
TEST(GoodOptions, DefaultsAreTheDialoguesSurvey) {
  const cli::Options options = run_options({"--height", "800", "--inclination", "98"});
  EXPECT_EQ(options.request.orbits.heights_km, std::vector<double>{800.0});
  EXPECT_EQ(options.request.orbits.inclinations_deg, std::vector<double>{98.0});
  // Shard 1 of 1 stands for the whole sweep, so code that divides the orbits needs no separate
  // case for a run without --shard.
  EXPECT_EQ(options.request.shard, 1u);
  EXPECT_EQ(options.request.shards, 1u);
  EXPECT_EQ(options.plot_figure, request::PlotFigure::minutes_per_day);
  EXPECT_EQ(bits(options.request.survey.step_deg), bits(0.1));
  // The expected lists come from the geometry constants and not from numbers typed here, so the
  // parser's defaults and those tables cannot drift apart unnoticed. value() turns each
  // geometry::real into the double that is compared.
  std::vector<double> latitudes, elevations;
  for (const geometry::real& lat : geometry::obslat) latitudes.push_back(lat.value());
  for (const geometry::real& e : geometry::el) elevations.push_back(e.value());
  expect_same_values(options.request.survey.latitudes_deg, latitudes, "latitudes");
  expect_same_values(options.request.survey.elevations_deg, elevations, "elevations");
  EXPECT_EQ(options.format, request::TableFormat::text);
  // Zero can only mean that --threads was not given, because the option itself refuses numbers
  // below 1.
  EXPECT_EQ(options.request.threads, 0);
  // The command line's cells: the build's default evaluation (vector where
  // it has the vector math library, tests/vector_test.cpp), with slant
  // ranges.
  EXPECT_EQ(options.request.evaluation, cli::default_evaluation());
  // The check above would hold even if default_evaluation() returned literal; this one rules that
  // out.
  EXPECT_NE(options.request.evaluation, request::Evaluation::literal);
  EXPECT_TRUE(options.request.slant_ranges);
}

// One option's value in every accepted spelling.
struct SpellingCase {
  // These follow a fixed --inclination 98, so a row needs to supply a height and nothing more.
  std::vector<std::string> args;  // after --inclination 98
  // Both expected values are checked for each row; where the row gives no --step, step_deg holds
  // the default 0.1.
  double height_km;
  double step_deg;
};

// Some rows sit at the edges of what a double holds: 4.9e-324 is the smallest positive one and
// 1.7976931348623157e308 the largest. 1e-310 is accepted though it has lost precision, whereas
// 1e-400, which would round to zero, is refused as out of range in error_cases. "--hei" works
// because only --height begins so; "--h" could also be --help and is refused.
const SpellingCase spelling_cases[] = {
    {{"--height", "800"}, 800.0, 0.1},
    {{"--height=800"}, 800.0, 0.1},
    {{"--hei", "800"}, 800.0, 0.1},      // a unique abbreviation
    {{"--height", "+800"}, 800.0, 0.1},  // a leading plus
    {{"--height", "8e2"}, 800.0, 0.1},
    {{"--height", "8E+2"}, 800.0, 0.1},
    {{"--height", "800."}, 800.0, 0.1},
    {{"--height", ".5"}, 0.5, 0.1},
    {{"--height", "+.5"}, 0.5, 0.1},
    {{"--height", "000800"}, 800.0, 0.1},
    {{"--height", "1e-310"}, 1e-310, 0.1},  // a denormal is a number
    {{"--height", "1.7976931348623157e308"}, 1.7976931348623157e308, 0.1},
    {{"--height", "800", "--step", "360"}, 800.0, 360.0},
    {{"--height", "800", "--step=4.9e-324"}, 800.0, 4.9e-324},
    {{"--height", "1", "--height", "800", "--step", "7", "--step", "2"}, 800.0, 2.0},  // the last one counts
};

TEST(GoodOptions, NumbersInEverySpelling) {
  for (const SpellingCase& c : spelling_cases) {
    std::vector<std::string> args = {"--inclination", "98"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const cli::Options options = run_options(args);
    // Fatal, because the next line reads the first height and the default options returned after a
    // failed parse may hold none.
    ASSERT_EQ(options.request.orbits.heights_km.size(), 1u) << args_text(args);
    // Compared by bits, so a spelling such as "8E+2" must give the very double of 800.0 and not a
    // neighbour.
    EXPECT_EQ(bits(options.request.orbits.heights_km[0]), bits(c.height_km)) << args_text(args);
    EXPECT_EQ(bits(options.request.survey.step_deg), bits(c.step_deg)) << args_text(args);
  }
}

// Repeated options and inclusive bounds. --format and --threads are given twice, in both the "="
// form and the separate form, and the later one must replace the earlier.
TEST(GoodOptions, EnumsThreadsAndBounds) {
  const cli::Options options = run_options(
      {"--height=0.001", "--inclination=180", "--format=csv", "--threads", "16", "--format", "json", "--threads=+3"});
  // 180 is itself allowed; error_cases has 180.5 refused.
  EXPECT_EQ(options.request.orbits.inclinations_deg, std::vector<double>{180.0});
  EXPECT_EQ(options.format, request::TableFormat::json);
  // The later "+3" replaces 16, and its plus sign is accepted for a whole number too. A shard's
  // numbers are stricter: "+2/4" is refused.
  EXPECT_EQ(options.request.threads, 3);
  EXPECT_EQ(run_options({"--height=1", "--inclination=0", "--format=text"}).format, request::TableFormat::text);
  EXPECT_EQ(run_options({"--height=1", "--inclination=0", "--format", "csv"}).format, request::TableFormat::csv);
  // The upper bound is inclusive: 1024 passes here and 1025 is refused in error_cases.
  EXPECT_EQ(run_options({"--height=1", "--inclination=0", "--threads", "1024"}).request.threads, 1024);
  // Minus zero is not below 0, so an inclination of -0 passes, while a height of -0 is refused
  // because it has to be above 0. The comparison uses ==, for which -0.0 and 0.0 are equal, so the
  // sign of the result is left open.
  EXPECT_EQ(run_options({"--height=1", "--inclination=-0"}).request.orbits.inclinations_deg, std::vector<double>{0.0});
}

// Each evaluation by its name, and the name that another front end shows for
// it (cli::evaluation_name); vector only where the build has it, the default
// there.
TEST(GoodOptions, EvaluationsByName) {
  // One name serves both directions: it is expected back from evaluation_name and then typed as
  // the value of --evaluation.
  const struct {
    const char* name;
    request::Evaluation evaluation;
  } cases[] = {{"literal", request::Evaluation::literal},
               {"sound", request::Evaluation::sound},
               {"vector", request::Evaluation::vector}};
  for (const auto& c : cases) {
    // Checked before the skip below, so the name of vector is tested even in a build that lacks
    // it.
    EXPECT_STREQ(cli::evaluation_name(c.evaluation), c.name);
    // The default evaluation tells whether the build has vector, since it is the default exactly
    // there. Elsewhere the row is skipped, as run_options would record a failure if the parser
    // refused the name.
    if (c.evaluation == request::Evaluation::vector && cli::default_evaluation() != c.evaluation) continue;
    const std::vector<std::string> args = {"--height=800", "--inclination=98", "--evaluation", c.name};
    EXPECT_EQ(run_options(args).request.evaluation, c.evaluation) << c.name;
  }
}

// Follows the plot's options from their defaults through the pass figures to the timeline,
// including which figures switch on other parts of the request.
TEST(GoodOptions, PassesAndPlot) {
  const cli::Options plain = run_options({"--height=1", "--inclination=0"});
  EXPECT_FALSE(plain.request.passes);
  EXPECT_FALSE(plain.plot.has_value());
  // The second --plot replaces the first. Its "-" is kept as typed; nothing is opened while
  // parsing.
  const cli::Options both = run_options({"--height=1", "--inclination=0", "--passes", "--plot", "a.svg", "--plot=-"});
  EXPECT_TRUE(both.request.passes);
  // plot is an optional, and an empty one compares unequal to a string, so this also checks that a
  // name is present.
  EXPECT_EQ(both.plot, "-");
  // A pass figure to plot brings the pass figures; minutes per day do not.
  const struct {
    const char* name;
    request::PlotFigure figure;
    bool passes;
  } figures[] = {
      {"minutes_per_day", request::PlotFigure::minutes_per_day, false},
      {"passes_per_day", request::PlotFigure::passes_per_day, true},
      {"mean_pass_min", request::PlotFigure::mean_pass_min, true},
      {"longest_pass_min", request::PlotFigure::longest_pass_min, true},
  };
  for (const auto& f : figures) {
    // --plot has to be there, since --plot-figure without it is a usage error. --passes is left
    // out on purpose: the figure alone must switch the passes on.
    const cli::Options options =
        run_options({"--height=1", "--inclination=0", "--plot-figure", f.name, "--plot", "a.svg"});
    EXPECT_EQ(options.plot_figure, f.figure) << f.name;
    EXPECT_EQ(options.request.passes, f.passes) << f.name;
  }
  // The picture's scale and mark, which --plot-from takes too.
  EXPECT_EQ(plain.plot_scale, request::PlotScale::panel);
  // Empty when the option is not given, so a mark at latitude 0 can be told from no mark at all.
  EXPECT_FALSE(plain.plot_mark.has_value());
  const cli::Options drawn =
      run_options({"--height=1", "--inclination=0", "--plot=-", "--plot-scale=shared", "--plot-mark", "-33.9"});
  EXPECT_EQ(drawn.plot_scale, request::PlotScale::shared);
  // Fatal, because the next check reads the value inside the optional.
  ASSERT_TRUE(drawn.plot_mark.has_value());
  EXPECT_EQ(bits(*drawn.plot_mark), bits(-33.9));
  // Neither --height nor --inclination is given: with --plot-from the orbits come from the file,
  // and giving --height as well is refused in error_cases.
  const cli::Options from = run_options({"--plot-from", "s.csv", "--plot", "s.svg", "--plot-scale", "shared"});
  EXPECT_EQ(from.plot_scale, request::PlotScale::shared);
  // The timeline takes the window's options without the time-domain
  // figures; the last --plot-figure counts.
  const std::vector<std::string> station = {"--height=1", "--inclination=0", "--latitudes=5", "--station-longitude",
                                            "10",         "--days=0.5",      "--plot=-"};
  // The arguments grow from step to step below, and each parse sees what the earlier steps added.
  // As the last of a repeated option counts, each addition overrides what stands before it.
  std::vector<std::string> timeline = station;
  timeline.insert(timeline.end(), {"--plot-figure", "timeline"});
  const cli::Options passes = run_options(timeline);
  EXPECT_TRUE(passes.plot_timeline);
  // The timeline is kept in a flag of its own and not as a PlotFigure, so plot_figure stays at its
  // default. Code that picks what to draw has to look at plot_timeline first.
  EXPECT_EQ(passes.plot_figure, request::PlotFigure::minutes_per_day);
  // --days and --station-longitude are on this command line although --revisit is not. Without the
  // timeline that is refused, and the timeline must lift the refusal without switching the
  // time-domain figures on.
  EXPECT_FALSE(passes.request.revisit);
  EXPECT_FALSE(passes.request.passes);
  EXPECT_EQ(bits(passes.request.window.days), bits(0.5));
  // Half a day is drawn as it is; the next step shows that a long window is not.
  EXPECT_EQ(bits(cli::timeline_span_days(passes.request.window)), bits(0.5));
  timeline.insert(timeline.end(), {"--days", "30"});
  // The later --days 30 replaces 0.5, yet the span is 3 days: the timeline covers a shorter time
  // than the window asks for. The window itself is not checked here, only the span derived from
  // it.
  EXPECT_EQ(bits(cli::timeline_span_days(run_options(timeline).request.window)), bits(3.0));
  // max_gap_min follows timeline and replaces it. The window's options are still there without
  // --revisit and the arguments must still parse, so a time-domain figure is enough to permit
  // them.
  timeline.insert(timeline.end(), {"--plot-figure", "max_gap_min"});
  const cli::Options gaps = run_options(timeline);
  // The flag has to be cleared again by the later figure; if it stayed set, both the timeline and
  // the figure would seem to be asked for.
  EXPECT_FALSE(gaps.plot_timeline);
  EXPECT_EQ(gaps.plot_figure, request::PlotFigure::max_gap_min);
  EXPECT_FALSE(plain.plot_timeline);
}

// The time-domain options: their defaults, their limits, and the two ways to give station
// longitudes, which exclude each other.
TEST(GoodOptions, WindowAndConstellation) {
  // Copies the request out of the temporary options, so it stays valid after this statement.
  const request::Request plain = run_options({"--height=1", "--inclination=0"}).request;
  EXPECT_FALSE(plain.revisit);
  const request::Request defaults = run_options({"--height=1", "--inclination=0", "--revisit"}).request;
  EXPECT_TRUE(defaults.revisit);
  EXPECT_EQ(defaults.window.days, 30.0);
  EXPECT_EQ(defaults.window.longitudes, 36);
  // An empty list means that none were listed, and the evenly spaced longitudes, 36 by default,
  // are used instead.
  EXPECT_TRUE(defaults.window.station_longitudes_deg.empty());
  EXPECT_EQ(defaults.window.node_longitude_deg, 0.0);
  EXPECT_TRUE(defaults.window.j2);
  // 1/1/0 is a single satellite, so a run without --walker needs no special case.
  EXPECT_EQ(defaults.constellation.total, 1);
  EXPECT_EQ(defaults.constellation.planes, 1);
  EXPECT_EQ(defaults.constellation.phasing, 0);

  // Mostly values at their limits: 3650 days, a node at -180 and 1000 satellites. 1000/50/49 meets
  // the rules of the pattern: 50 divides 1000, and 49 is the largest phasing below 50 planes.
  // --revisit stands last, which shows that the options depending on it may come before it.
  const request::Request given =
      run_options({"--height=1", "--inclination=0", "--days", "3650", "--walker", "1000/50/49", "--no-j2",
                   "--node-longitude=-180", "--station-longitude", "-180,0:360:120", "--revisit"})
          .request;
  EXPECT_EQ(given.window.days, 3650.0);
  EXPECT_FALSE(given.window.j2);
  EXPECT_EQ(given.window.node_longitude_deg, -180.0);
  // The range 0:360:120 gives 0, 120, 240 and 360 after the single -180. 0 and 360 name the same
  // meridian and both are kept, as are all values in the order typed.
  expect_same_values(given.window.station_longitudes_deg, {-180.0, 0.0, 120.0, 240.0, 360.0}, "station longitudes");
  EXPECT_EQ(given.constellation.total, 1000);
  EXPECT_EQ(given.constellation.planes, 50);
  EXPECT_EQ(given.constellation.phasing, 49);
  // Evenly spaced longitudes and listed ones: the last given counts.
  const request::Request spaced = run_options({"--height=1", "--inclination=0", "--revisit", "--station-longitude",
                                               "10", "--longitudes", "3600", "--days=1e-3"})
                                      .request;
  // The later --longitudes has to empty the list that --station-longitude made. A list left there
  // would hide the 3600, because an empty list is what marks the even spacing.
  EXPECT_TRUE(spaced.window.station_longitudes_deg.empty());
  EXPECT_EQ(spaced.window.longitudes, 3600);
  EXPECT_EQ(bits(spaced.window.days), bits(1e-3));
  const request::Request listed = run_options({"--height=1", "--inclination=0", "--revisit", "--longitudes", "7",
                                               "--station-longitude", "10", "--walker", "3/3/2"})
                                      .request;
  // The opposite order: the list comes last and must be present, whatever the 7 before it set.
  expect_same_values(listed.window.station_longitudes_deg, {10.0}, "station longitude");
  // 3/3/2 is one satellite in each plane with the largest phasing that three planes allow.
  EXPECT_EQ(listed.constellation.phasing, 2);
}

// The plot's file format: the extension of the file's name (its last
// component's, a leading dot not counting, in any case) decides; where it
// has none, --plot-format does, else SVG; an unknown extension takes the
// format only from --plot-format.
TEST(GoodOptions, PlotFormatByExtensionOrAsNamed) {
  using cli::PlotFormat;
  // "a.png/map" gives SVG because the dot belongs to the directory, and ".png" because a leading
  // dot starts a name and not an extension. The rows that give --plot-format before --plot show
  // that the two are matched only after all the arguments are read. A name that disagrees with
  // --plot-format is refused, so "map.png" appears here only with png.
  const struct {
    std::vector<std::string> plot;
    PlotFormat format;
  } cases[] = {
      {{"--plot", "map.svg"}, PlotFormat::svg},
      {{"--plot", "map.png"}, PlotFormat::png},
      {{"--plot", "map.pdf"}, PlotFormat::pdf},
      {{"--plot", "MAP.PNG"}, PlotFormat::png},
      {{"--plot", "a.b/map.Pdf"}, PlotFormat::pdf},
      {{"--plot", "map"}, PlotFormat::svg},
      {{"--plot", "a.png/map"}, PlotFormat::svg},
      {{"--plot", ".png"}, PlotFormat::svg},
      {{"--plot", "dir/.pdf"}, PlotFormat::svg},
      {{"--plot", "-"}, PlotFormat::svg},
      {{"--plot", "-", "--plot-format", "png"}, PlotFormat::png},
      {{"--plot-format", "pdf", "--plot", "-"}, PlotFormat::pdf},
      {{"--plot", "map", "--plot-format", "pdf"}, PlotFormat::pdf},
      {{"--plot", "map.jpg", "--plot-format", "png"}, PlotFormat::png},
      {{"--plot", "/dev/stdout", "--plot-format", "svg"}, PlotFormat::svg},
      {{"--plot", "map.png", "--plot-format", "png"}, PlotFormat::png},
      {{"--plot", "map.svg", "--plot-format", "svg"}, PlotFormat::svg},
      {{"--plot-format", "png", "--plot-format", "pdf", "--plot", "x"}, PlotFormat::pdf},
  };
  for (const auto& c : cases) {
    // Each row runs twice, once with orbits on the command line and once with a sweep read from a
    // file, since the rules for the format have to be the same on both ways in.
    for (const bool from_file : {false, true}) {
      std::vector<std::string> args = from_file ? std::vector<std::string>{"--plot-from", "sweep.csv"}
                                                : std::vector<std::string>{"--height=500", "--inclination=53"};
      args.insert(args.end(), c.plot.begin(), c.plot.end());
      const cli::Options options = run_options(args);
      EXPECT_EQ(options.plot_format, c.format) << args_text(args);
      // Guards the loop itself: plot_from must be set in just the runs that passed it.
      EXPECT_EQ(options.plot_from.has_value(), from_file) << args_text(args);
    }
  }
  // "-" is accepted for the input and the output at once, and kept as typed.
  EXPECT_EQ(run_options({"--plot-from", "-", "--plot", "-"}).plot_from, "-");
}

// Lists of heights and inclinations as the other lists, and shards.
TEST(GoodOptions, SweepsAndShards) {
  // Both options mix a range with a single value, one before and one after it, so the order of the
  // items can be seen in the result.
  const cli::Options sweep = run_options({"--height", "300:1500:400,550", "--inclination", "98,0:1:0.5"});
  // 300:1500:400 gives 300, 700, 1100 and 1500, then 550 follows as typed: the list is not sorted.
  expect_same_values(sweep.request.orbits.heights_km, {300.0, 700.0, 1100.0, 1500.0, 550.0}, "heights");
  expect_same_values(sweep.request.orbits.inclinations_deg, {98.0, 0.0, 0.5, 1.0}, "inclinations");
  // Each height is paired with each inclination: 5 x 4 = 20.
  EXPECT_EQ(sweep.request.orbits.count(), 20u);
  // The largest sweeps of one run.
  for (const std::vector<std::string>& largest :
       {std::vector<std::string>{"--height=1:100000:1", "--inclination=53"},
        std::vector<std::string>{"--height=300:1299:1", "--inclination=0:9.9:0.1"},
        std::vector<std::string>{"--height=300:1500:1", "--inclination=0:180:1", "--shard=3/3"}}) {
    // The three make 100000 x 1, 1000 x 100 and 1201 x 181 orbits. The last, 217381, is beyond one
    // run and passes only because it is split in three.
    const cli::Options options = run_options(largest);
    // Adding shards - 1 before the division rounds up, which gives the size of the largest part:
    // 217381 orbits in 3 shards are (217381 + 2) / 3 = 72461. Rounding down would miss a part that
    // holds one orbit too many.
    EXPECT_LE((options.request.orbits.count() + options.request.shards - 1) / options.request.shards, cli::max_orbits)
        << args_text(largest);
  }
  const struct {
    const char* shard;
    // The sweep below has (1250 - 300) / 50 + 1 = 20 orbits, so 20/20 is the largest N it allows.
    // "007" is 7: leading zeros are taken, unlike a sign.
    std::size_t k, n;
  } shards[] = {{"1/1", 1, 1}, {"3/7", 3, 7}, {"7/7", 7, 7}, {"20/20", 20, 20}, {"007/20", 7, 20}};
  for (const auto& c : shards) {
    const std::vector<std::string> args = {"--height=300:1250:50", "--inclination=53", "--shard", c.shard};
    const cli::Options options = run_options(args);
    EXPECT_EQ(options.request.shard, c.k) << c.shard;
    EXPECT_EQ(options.request.shards, c.n) << c.shard;
  }
}

// A list and the values it stands for, as typed one by one.
struct ListCase {
  // The list as given to --latitudes, so its values must lie from -90 to 90.
  const char* list;
  // Kept as text and turned into doubles by typed(), so the expected value is the nearest double
  // of the decimal and not the outcome of arithmetic.
  std::vector<const char*> values;
};

// Adding steps in doubles would fail here: 0.1 + 0.2 is 0.30000000000000004 and not the double of
// 0.3, so ranges have to be stepped as decimals. A range downwards still has a positive step;
// "10:0:4" gives 10, 6 and 2, and the next, -2, would pass LAST. In the last row FIRST is
// 123456789012345678 steps of 1e-16, which is 18 digits; a number of 19 is refused in error_cases.
const ListCase latitude_cases[] = {
    {"42", {"42"}},
    {"0:1:0.1", {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}},
    {"0:90:15,51.5", {"0", "15", "30", "45", "60", "75", "90", "51.5"}},
    {"0:10:3", {"0", "3", "6", "9"}},  // the step does not reach LAST
    {"10:0:4", {"10", "6", "2"}},      // downwards
    {"-90:-60:10", {"-90", "-80", "-70", "-60"}},
    {"-0.3:0.3:0.15", {"-0.3", "-0.15", "0", "0.15", "0.3"}},
    {"5:5:1", {"5"}},
    {"5:5:1e30", {"5"}},  // a step far larger than any span
    {"0:1:7", {"0"}},
    {"-0,0", {"-0", "0"}},    // negative zero as typed
    {"-0:1:1", {"-0", "1"}},  // FIRST as typed
    {"1e1:2e1:0.5e1", {"10", "15", "20"}},
    {"+1:+2:+0.25", {"1", "1.25", "1.5", "1.75", "2"}},
    {"89.9,0.1,89.9", {"89.9", "0.1", "89.9"}},  // the order given, repetitions kept
    {"0.1:0.30000000000000004:0.1", {"0.1", "0.2", "0.3"}},
    {"12.3456789012345678:12.3456789012345679:0.0000000000000001",
     {"12.3456789012345678", "12.3456789012345679"}},  // 18 digits at the common scale
};

// The checks of whole numbers that another front end takes with numbers of
// its own kind: signed here, as a Python int may be, and beyond the
// command line's own range.
TEST(SharedChecks, WholeNumbersOfAnotherFrontEnd) {
  // An empty optional stands for a number that is accepted; otherwise the optional holds the
  // reason, without the option's name or the value, which the command line adds itself.
  const std::optional<std::string> none;
  const struct {
    // N is checked before K, so -1 of -2 is refused for its N although K is wrong too. The same
    // order shows in error_cases for 0/0.
    long long part, parts;
    std::optional<std::string> reason;
  } shards[] = {{-1, -2, "N is below 1"},
                {5, 0, "N is below 1"},
                {-1, 2, "K is below 1"},
                {0, 2, "K is below 1"},
                {3, 2, "K is above N"},
                {1, 1, none},
                {2, 2, none},
                {LLONG_MAX, LLONG_MAX, none}};
  for (const auto& c : shards) EXPECT_EQ(cli::shard_refusal(c.part, c.parts), c.reason) << c.part << "/" << c.parts;
  const struct {
    long long count;
    // The limit is unsigned and the count signed. A plain comparison would turn LLONG_MIN into
    // 2^63 and call it too large, so the sign has to be dealt with first: the expected reason is
    // "is below 1".
    unsigned long long most;
    std::optional<std::string> reason;
  } counts[] = {{LLONG_MIN, 1024, "is below 1"}, {0, 1024, "is below 1"},           {1, 1024, none}, {1024, 1024, none},
                {1025, 1024, "is above 1024"},   {LLONG_MAX, 3600, "is above 3600"}};
  for (const auto& c : counts) EXPECT_EQ(cli::count_refusal(c.count, c.most), c.reason) << c.count;
  // One part more than there are orbits would leave a part with nothing in it.
  EXPECT_EQ(cli::parts_refusal(23LL, 22), "N is above the 22 orbits of the sweep");
  EXPECT_EQ(cli::parts_refusal(LLONG_MAX, 1), "N is above the 1 orbits of the sweep");
  // As many parts as orbits is still accepted: one orbit each.
  EXPECT_EQ(cli::parts_refusal(22LL, 22), none);
}

// The largest part of a sweep in N shards against the orbits of one run, and
// the fewest shards that keep every part within them.
TEST(SharedChecks, OrbitsBeyondOneRun) {
  // The last row needs a 64-bit size_t, as 10000000000 does not fit in 32 bits.
  const struct {
    std::size_t orbits, shards;
    // Both numbers are divisions rounded up. 200001 orbits in 2 shards make parts of up to 100001,
    // one too many, and 200001 / 100000 rounded up gives 3 shards at least. 200000 in 2 are
    // exactly 100000 each, which is within one run.
    std::size_t part, fewest;  // 0: within one run
  } cases[] = {
      {100000, 1, 0, 0},      {100001, 1, 100001, 2}, {200000, 2, 0, 0}, {200001, 2, 100001, 3},
      {217381, 2, 108691, 3}, {217381, 3, 0, 0},      {1, 1, 0, 0},      {10000000000, 1, 10000000000, 100000}};
  for (const auto& c : cases) {
    const std::optional<cli::OrbitsBeyondOneRun> beyond = cli::orbits_beyond_one_run(c.orbits, c.shards);
    // part is 0 in the rows that must give no result, so it also says whether one is expected. The
    // check is fatal because the lines below read through the optional.
    ASSERT_EQ(beyond.has_value(), c.part != 0) << c.orbits << " in " << c.shards;
    if (!beyond) continue;
    EXPECT_EQ(beyond->part, c.part) << c.orbits << " in " << c.shards;
    EXPECT_EQ(beyond->fewest_shards, c.fewest) << c.orbits << " in " << c.shards;
  }
}

// Runs each row of latitude_cases through the whole parser and compares by bits, so the sign of a
// typed -0 has to survive as well.
TEST(GoodLists, ValuesAreTheDoublesOfTheNumbersTyped) {
  for (const ListCase& c : latitude_cases) {
    std::vector<double> want;
    for (const char* v : c.values) want.push_back(typed(v));
    const cli::Options options = run_options({"--height=800", "--inclination=98", "--latitudes", c.list});
    expect_same_values(options.request.survey.latitudes_deg, want, c.list);
  }
}

// Range numbers spelt with many more digits than their value needs, far
// more than 100000 in places: each is stepped as the number it is, the
// value that the same text stands for alone.
TEST(GoodLists, NumbersOfManyDigitsStepAsTheirValues) {
  // The zeros make the texts far longer than the value needs, so a parser that counted characters
  // instead of significant digits would refuse them, and one that kept the exponent apart from the
  // digits too long could overflow.
  const std::string zeros(100000, '0');
  const std::string more_zeros(250000, '0');
  // 1 followed by 100000 zeros is 10^100000, and the exponent -100001 brings it down to 10^-1.
  const std::string tenth = "1" + zeros + "e-100001";                        // 0.1
  // The 1 stands at decimal place 100001, so it is 10^-100001 before the exponent 100001 brings it
  // up to 1.
  const std::string one = "0." + zeros + "1e100001";                         // 1
  // Here the exponent is long as well: its 250000 leading zeros change nothing, and e-250000
  // cancels the zeros after the 5.
  const std::string five = "5" + more_zeros + "e-" + more_zeros + "250000";  // 5
  // The 5 stands at decimal place 250001, so 5 x 10^-250001 x 10^250000 = 0.5.
  const std::string half = "0." + more_zeros + "5e250000";                   // 0.5
  // The exponent is a long run of zeros and nothing else, so the number is 2 x 10^0.
  const std::string two = "2e" + zeros + "0";                                // 2
  // The long numbers take each place of a range in turn, FIRST, LAST and STEP, with a minus sign
  // and downwards too; the last row uses them as single items. From 0.1 in steps of 1 the values
  // end at 4.1, because 5.1 would pass 5.
  const struct {
    std::string list;
    std::vector<const char*> values;
  } cases[] = {
      {tenth + ":5:1", {"0.1", "1.1", "2.1", "3.1", "4.1"}},
      {"0:0.3:" + tenth, {"0", "0.1", "0.2", "0.3"}},
      {"0:" + one + ":0.25", {"0", "0.25", "0.5", "0.75", "1"}},
      {"-" + one + ":" + tenth + ":0.5", {"-1", "-0.5", "0"}},
      {five + ":3:" + half, {"5", "4.5", "4", "3.5", "3"}},
      {"1:" + two + ":" + "0.25" + zeros, {"1", "1.25", "1.5", "1.75", "2"}},
      {tenth + "," + one, {"0.1", "1"}},
  };
  for (const auto& c : cases) {
    std::vector<double> want;
    for (const char* v : c.values) want.push_back(typed(v));
    // A failure text that held the whole list would run to hundreds of thousands of characters, so
    // only the beginning and the length are shown.
    const std::string shown = c.list.substr(0, 24) + "... (" + std::to_string(c.list.size()) + " characters)";
    // Calls parse_args and not run_options, which would print the arguments in full on a failure.
    const cli::ParseResult result = parse_args({"--height=800", "--inclination=98", "--latitudes", c.list});
    if (const auto* error = std::get_if<cli::UsageError>(&result)) {
      // The message is cut as well, in case it quotes the list. The loop then goes on with the
      // next row, as there are no options to read.
      ADD_FAILURE() << shown << ": " << error->message.substr(0, 200);
      continue;
    }
    // Errors are dealt with above; this catches help or version, for which the std::get below
    // would throw.
    ASSERT_TRUE(std::holds_alternative<cli::Options>(result)) << shown;
    expect_same_values(std::get<cli::Options>(result).request.survey.latitudes_deg, want, shown);
  }
}

// The second --elevations replaces the first as a whole: 1 and 2 must not remain in front of the
// new values. 89.99 lies just under the bound of 90, which is itself refused.
TEST(GoodLists, ElevationsAndLastListWins) {
  const cli::Options options = run_options(
      {"--height=800", "--inclination=98", "--elevations=1,2", "--elevations", "0:30:10,89.99", "--latitudes=-45"});
  expect_same_values(options.request.survey.elevations_deg, {0.0, 10.0, 20.0, 30.0, 89.99}, "elevations");
  expect_same_values(options.request.survey.latitudes_deg, {-45.0}, "latitudes");
}

// Lists that are exactly as long as the limits allow. 180 / 0.1 steps and the first value make
// 1801 latitudes, and 0 to 89 makes 90 elevations; error_cases shows that one more value is
// refused.
TEST(GoodLists, LargestListsAreAccepted) {
  const cli::Options options =
      run_options({"--height=800", "--inclination=98", "--latitudes=-90:90:0.1", "--elevations=0:89:1"});
  // Fatal, because the checks below read fixed places up to the last one.
  ASSERT_EQ(options.request.survey.latitudes_deg.size(), cli::max_latitudes);
  ASSERT_EQ(options.request.survey.elevations_deg.size(), cli::max_elevations);
  EXPECT_EQ(options.request.survey.latitudes_deg[1800], 90.0);
  // Place 1200 is -90 + 120 = 30, which must come out as the exact double.
  EXPECT_EQ(bits(options.request.survey.latitudes_deg[1200]), bits(30.0));
  // Place 901 is -90 + 90.1 = 0.1. In doubles, numbers near 90 lie about 1.4e-14 apart, so the
  // difference could not come out as the double nearest 0.1; only decimal stepping passes here.
  EXPECT_EQ(bits(options.request.survey.latitudes_deg[901]), bits(0.1));
  EXPECT_EQ(options.request.survey.elevations_deg[89], 89.0);
}

// Ranges of random decimals against the numbers written out in decimal by
// the test itself: every value is the double of its own text.
TEST(GoodLists, RandomRangesMatchTheirDecimalTexts) {
  // The fixed seed draws the same ranges on each run with a given standard library, so a failure
  // can be repeated.
  std::mt19937 random(1801);
  // Whole thousandths, so -90000 to 90000 covers the latitudes from -90 to 90 and the reference is
  // stepped in integers without rounding.
  std::uniform_int_distribution<int> thousandths(-90000, 90000);
  // Steps from 0.001 to 20. Zero is left out because the parser refuses it.
  std::uniform_int_distribution<int> step_thousandths(1, 20000);
  auto text_of = [](long long thousandths_value) {
    char text[32];
    // The sign is set apart before the division, or it would be lost for values between -1 and 0:
    // -500 / 1000 is 0, while the text has to be "-0.500".
    const long long magnitude = thousandths_value < 0 ? -thousandths_value : thousandths_value;
    // The fraction is padded to three digits; without that, 5 thousandths would read "0.5" instead
    // of "0.005".
    std::snprintf(text, sizeof text, "%s%lld.%03lld", thousandths_value < 0 ? "-" : "", magnitude / 1000,
                  magnitude % 1000);
    return std::string(text);
  };
  for (int round = 0; round < 2000; ++round) {
    const long long first = thousandths(random);
    const long long last = thousandths(random);
    const long long step = step_thousandths(random);
    // A range of a single point, with last equal to first, counts as upwards and gives one value.
    const long long direction = last >= first ? 1 : -1;
    std::vector<double> want;
    // Multiplying by direction lets one test serve both ways: the loop ends once v has passed
    // last. From 1000 to -500 in steps of 700 it gives 1000, 300 and -400; the next, -1100, would
    // pass -500.
    for (long long v = first; direction * (last - v) >= 0; v += direction * step) want.push_back(typed(text_of(v)));
    // The parser refuses longer lists, so such a draw is no case for this test. It has already
    // taken its three numbers, so skipping it does not shift the later draws.
    if (want.size() > cli::max_latitudes) continue;
    // The step is written without a sign for ranges downwards too, since the parser takes the
    // direction from FIRST and LAST and refuses a negative step.
    const std::string range = text_of(first) + ":" + text_of(last) + ":" + text_of(step);
    expect_same_values(
        run_options({"--height=800", "--inclination=98", "--latitudes", range}).request.survey.latitudes_deg, want,
        range);
  }
}

// Help and version end the parse where they are met: the unknown --bogus after them is not
// reported, the required options may be missing, and of the two the first one given counts. An
// error in front of them still wins, as "--height 800km --help" in error_cases shows.
TEST(HelpAndVersion, ActWhenMet) {
  EXPECT_TRUE(std::holds_alternative<cli::ShowHelp>(parse_args({"--help"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowHelp>(parse_args({"--hel"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowHelp>(parse_args({"-h"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowHelp>(parse_args({"--height", "800", "-h", "--bogus"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowVersion>(parse_args({"--version"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowHelp>(parse_args({"--height", "800", "--help", "--bogus", "x"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowVersion>(parse_args({"--version", "--help"})));
  EXPECT_TRUE(std::holds_alternative<cli::ShowHelp>(parse_args({"--help", "--version"})));
}

TEST(HelpAndVersion, Texts) {
  // The literals are joined by the compiler, so SKYCOV_VERSION has to be defined as a string
  // literal by the build.
  EXPECT_EQ(cli::version_text(), "skycov " SKYCOV_VERSION "\n");
  const std::string help(cli::help_text());
  // Fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n');
  // With the position 0, rfind looks only at the very beginning, so this tests for a prefix
  // without searching the rest.
  EXPECT_EQ(help.rfind("Usage: skycov\n", 0), 0u);
  // Every option, every limit and every default that the parser uses.
  for (const char* text : {"--height LIST",
                           "--inclination LIST",
                           "--step DEG",
                           "--latitudes LIST",
                           "--elevations LIST",
                           "--format FORMAT",
                           "--threads N",
                           "--passes",
                           "--plot FILE",
                           "--plot-figure NAME",
                           "--shard K/N",
                           "--help",
                           "--version",
                           "(default 0.1:",
                           "(default 0.1,20,34,42,64,89.9)",
                           "(default 0,5,10,30,70)",
                           "at most 1801",
                           "at most 90",
                           "at most 100000",
                           "1 to 1024",
                           "FIRST:LAST:STEP",
                           "minutes_per_day",
                           "passes_per_day",
                           "mean_pass_min",
                           "longest_pass_min",
                           "slant_range_km",
                           "--revisit",
                           "--days D",
                           "--longitudes N",
                           "--station-longitude LIST",
                           "--node-longitude DEG",
                           "--walker T/P/F",
                           "--no-j2",
                           "3650 (default 30)",
                           "1 to 3600",
                           "(default 36)",
                           "at most 1000",
                           "-180 to 360",
                           "coverage_percent",
                           "gaps_per_day",
                           "mean_gap_min",
                           "max_gap_min",
                           "time_average_gap_min",
                           "mean_response_min",
                           "accesses_per_day",
                           "mean_access_min",
                           "_worst",
                           "  64   ",
                           "  71   "}) {
    // Each text has to stand in the help in one piece, so wrapping a line inside one of them fails
    // here. The spaces around 64 keep it from matching the 64 in the default latitudes.
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  // Lines that fit a terminal of 80 columns.
  std::size_t start = 0;
  // end is the place of the newline, so end - start is the length of the line without it. The help
  // ends with a newline, as checked above, so the last line is measured too. The length is counted
  // in bytes.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

}  // namespace
