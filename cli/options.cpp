/*
 * Turns a command line into one checked Options value, or into a request for help or the version,
 * or a usage error. The parse sets the defaults, hands each option that getopt_long finds to a
 * chain of three takers, and checks the options against each other only when all are in, because
 * they may come in any order. A helper that meets a wrong value throws a Refusal from wherever it
 * stands, so code after a helper call can rely on the value. getopt_long passes its findings
 * through global variables, so only one parse may run at a time. The last functions offer the same
 * limits and names to callers that have a value and no command line.
 */
#include "cli/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "cli/quoting.hpp"

#ifndef SKYCOV_VERSION
#error "SKYCOV_VERSION must be defined by the build"
#endif

namespace cli {

namespace {

// The ids start at 1 and must stay below 58, the code of ':', because getopt_long returns them
// from the same range as -1 for the end and ':', '?' and 'h'. The order matters too: parse_run
// takes every id from option_days to option_no_j2 as an option that needs the time-domain figures,
// so a new id placed between them gets that rule.
enum OptionId : int {
  option_height = 1,
  option_inclination,
  option_step,
  option_latitudes,
  option_elevations,
  option_format,
  option_threads,
  option_evaluation,
  option_passes,
  option_plot,
  option_plot_figure,
  option_plot_format,
  option_plot_from,
  option_plot_scale,
  option_plot_mark,
  option_shard,
  option_help,
  option_version,
  // The time-domain figures, and the options that only they take (days to no_j2).
  option_revisit,
  option_days,
  option_longitudes,
  option_station_longitude,
  option_node_longitude,
  option_walker,
  option_no_j2,
  // Every pass of the window, in place of the table.
  option_pass_list,
};

// The null flag in each entry makes getopt_long return the entry's id instead of storing it. The
// last entry, all null, ends the table for getopt_long, but the range loops in this file visit it
// as well and must not use its name.
const struct option long_options[] = {
    {"height", required_argument, nullptr, option_height},
    {"inclination", required_argument, nullptr, option_inclination},
    {"step", required_argument, nullptr, option_step},
    {"latitudes", required_argument, nullptr, option_latitudes},
    {"elevations", required_argument, nullptr, option_elevations},
    {"format", required_argument, nullptr, option_format},
    {"threads", required_argument, nullptr, option_threads},
    {"evaluation", required_argument, nullptr, option_evaluation},
    {"passes", no_argument, nullptr, option_passes},
    {"plot", required_argument, nullptr, option_plot},
    {"plot-figure", required_argument, nullptr, option_plot_figure},
    {"plot-format", required_argument, nullptr, option_plot_format},
    {"plot-from", required_argument, nullptr, option_plot_from},
    {"plot-scale", required_argument, nullptr, option_plot_scale},
    {"plot-mark", required_argument, nullptr, option_plot_mark},
    {"shard", required_argument, nullptr, option_shard},
    {"help", no_argument, nullptr, option_help},
    {"version", no_argument, nullptr, option_version},
    {"revisit", no_argument, nullptr, option_revisit},
    {"days", required_argument, nullptr, option_days},
    {"longitudes", required_argument, nullptr, option_longitudes},
    {"station-longitude", required_argument, nullptr, option_station_longitude},
    {"node-longitude", required_argument, nullptr, option_node_longitude},
    {"walker", required_argument, nullptr, option_walker},
    {"no-j2", no_argument, nullptr, option_no_j2},
    {"pass-list", no_argument, nullptr, option_pass_list},
    {nullptr, 0, nullptr, 0},
};

// parse_run calls this for whatever getopt_long returned, before it is known to be an option, so
// 'h', '?' and ':' come here too and get the placeholder name. An id of 0 must not be passed: it
// would match the closing entry, which has no name.
std::string option_name(int id) {
  for (const struct option& o : long_options)
    if (o.val == id) return std::string("--") + o.name;
  return "--?";
}

// A usage error found somewhere in the parse; parse() turns it into its result.
struct Refusal {
  std::string message;
};

// The program's name is put in front here and nowhere else, so callers pass the bare message.
// Since the function never returns, a function with a result may end in a call of it.
// value_refusal cuts this prefix off again by its length.
[[noreturn]] void refuse(std::string message) { throw Refusal{"skycov: " + std::move(message)}; }

// A piece of the user's text as a message shows it: control characters as
// \xNN so that the message stays one line, and at most 64 bytes of it, cut
// between characters (then "...").
std::string shown(std::string_view text) {
  // The limit counts the bytes shown, not the bytes typed: an escaped control character takes
  // four, so sixteen of them fill it exactly and a seventeenth brings the dots.
  constexpr std::size_t most = 64;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = character_length(text, i);
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    // Four characters, a backslash, an x and two hexadecimal digits, and the closing zero.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", ch);
    const std::string_view piece = ch < 0x20 || ch == 0x7f ? std::string_view(escape) : text.substr(i, length);
    // Tested before the piece is added, so an escape or a character of several bytes is either
    // shown whole or left out. The dots come on top of the limit, which makes 67 bytes the longest
    // result.
    if (out.size() + piece.size() > most) return out + "...";
    out += piece;
    i += length;
  }
  return out;
}

std::string quoted(std::string_view text) { return "'" + shown(text) + "'"; }

// ---- Numbers

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Out of range is kept apart because 1e999 is a well-formed number that no double can hold, and
// the user should not be told that it is no number.
enum class NumberStatus { number, not_a_number, out_of_range };

struct Number {
  NumberStatus status;
  double value;
};

// The double of a text that is wholly a finite decimal number.
Number read_number(std::string_view text) {
  // std::from_chars takes a '-' but no '+'; a '+' is dropped only where a
  // digit or point follows, so "+-1" stays wrong.
  if (text.size() >= 2 && text[0] == '+' && (is_digit(text[1]) || text[1] == '.')) text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  // from_chars reads the same in every locale and skips no leading blanks, so " 5" fails, as does
  // a decimal comma.
  const std::from_chars_result read = std::from_chars(text.data(), end, value, std::chars_format::general);
  // The end of the text is tested before the range, so "1e999x" is reported as no number and not
  // as out of range.
  if (text.empty() || read.ptr != end) return {NumberStatus::not_a_number, 0.0};
  if (read.ec == std::errc::result_out_of_range) return {NumberStatus::out_of_range, 0.0};
  if (read.ec != std::errc() || !std::isfinite(value)) return {NumberStatus::not_a_number, 0.0};  // inf, nan
  return {NumberStatus::number, value};
}

// The number of an option's value, or the refusal that names the option.
double number_of(const std::string& where, std::string_view text) {
  const Number n = read_number(text);
  if (n.status == NumberStatus::not_a_number) refuse(where + ": " + quoted(text) + " is not a number");
  if (n.status == NumberStatus::out_of_range) refuse(where + ": " + quoted(text) + " is out of range");
  return n.value;
}

// The range a value must lie in; each bound is either included or not.
struct Bounds {
  // The bounds are compared with finite values only. Whether a bound is included decides both the
  // comparison and the wording of the refusal.
  double low;
  bool low_included;
  double high;
  bool high_included;
};

// to_chars without a precision gives the shortest digits that read back as the same double, so
// 180.0 appears as 180. Such digits need fewer than the 32 bytes here, which is why no error is
// looked at. value_refusal uses it for the value as well as for the bound.
std::string bound_text(double bound) {
  char text[32];
  const std::to_chars_result done = std::to_chars(text, text + sizeof text, bound);
  return std::string(text, done.ptr);
}

// Refuses a value outside its bounds, naming it as typed.
void check_bounds(const std::string& where, std::string_view text, double value, const Bounds& b) {
  // A NaN would pass both tests below, since every comparison with it is false, so callers must
  // have ruled it out: number_of does so for typed text and value_refusal for a double. An
  // elevation of 90 is refused with "is not below 90", its bound being excluded, and a latitude of
  // 91 with "is above 90".
  const std::string what = where + ": " + shown(text);
  if (b.low_included ? value < b.low : value <= b.low)
    refuse(what + (b.low_included ? " is below " : " is not above ") + bound_text(b.low));
  if (b.high_included ? value > b.high : value >= b.high)
    refuse(what + (b.high_included ? " is above " : " is not below ") + bound_text(b.high));
}

// Infinity as an included upper bound means no upper limit, because the values that arrive here
// are finite.
constexpr Bounds height_bounds = {0.0, false, HUGE_VAL, true};
constexpr Bounds inclination_bounds = {0.0, true, 180.0, true};
constexpr Bounds step_bounds = {0.0, false, 360.0, true};
constexpr Bounds latitude_bounds = {-90.0, true, 90.0, true};
constexpr Bounds elevation_bounds = {0.0, true, 90.0, false};

double bounded_number(const std::string& where, std::string_view text, const Bounds& bounds) {
  const double value = number_of(where, text);
  check_bounds(where, text, value, bounds);
  return value;
}

// A whole number from 1 to `most`.
int count_of(const std::string& where, std::string_view text, int most) {
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '+' && is_digit(digits[1])) digits.remove_prefix(1);
  long long count = 0;
  const char* end = digits.data() + digits.size();
  const std::from_chars_result read = std::from_chars(digits.data(), end, count);
  if (digits.empty() || read.ptr != end) refuse(where + ": " + quoted(text) + " is not a whole number");
  // Beyond the range of long long, the sign tells which bound it passes.
  if (read.ec == std::errc::result_out_of_range) count = digits[0] == '-' ? 0 : most + 1LL;
  // The message shows the text as typed and not count, which for an overlong text is only a value
  // just past the bound: with a limit of 1024, twenty nines give 1025, and the same with a minus
  // sign gives 0.
  if (const std::optional<std::string> reason = count_refusal(count, static_cast<unsigned long long>(most)))
    refuse(where + ": " + shown(text) + " " + *reason);
  return static_cast<int>(count);
}

request::TableFormat format_of(const std::string& where, std::string_view text) {
  if (text == "text") return request::TableFormat::text;
  if (text == "csv") return request::TableFormat::csv;
  if (text == "json") return request::TableFormat::json;
  refuse(where + ": " + quoted(text) + " is not one of text, csv, json");
}

request::PlotFigure plot_figure_of(const std::string& where, std::string_view text) {
  std::string names;
  // The names for the refusal are gathered while searching, so they are complete exactly when
  // nothing matched. The worst-longitude figures are accepted but left out of the list, which the
  // message makes up for in words. The name timeline never reaches this loop, because
  // take_picture_option handles it first.
  for (const request::PlotFigureKey& k : request::plot_figure_keys) {
    if (text == k.key) return k.figure;
    if (!request::is_worst_figure(k.figure)) names += (names.empty() ? "" : ", ") + std::string(k.key);
  }
  refuse(where + ": " + quoted(text) + " is not one of " + names +
         ", nor a time-domain one of them with _worst, nor timeline");
}

request::PlotScale plot_scale_of(const std::string& where, std::string_view text) {
  if (text == "panel") return request::PlotScale::panel;
  if (text == "shared") return request::PlotScale::shared;
  refuse(where + ": " + quoted(text) + " is not one of panel, shared");
}

// The format of that name, exactly as written.
std::optional<PlotFormat> plot_format_named(std::string_view text) {
  // Comparing with plot_format_name keeps the spelling in one place, shared by the option, the
  // file extension and the messages.
  for (PlotFormat format : {PlotFormat::svg, PlotFormat::png, PlotFormat::pdf})
    if (text == plot_format_name(format)) return format;
  return std::nullopt;
}

// The format of a file's extension, in any case.
std::optional<PlotFormat> plot_format_of_extension(std::string_view text) {
  std::string lower(text);
  // Only A to Z are changed, whatever the locale, so .PNG and .Png both mean png.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return plot_format_named(lower);
}

// The evaluation named by --evaluation (evaluation_refusal).
request::Evaluation evaluation_of(const std::string& where, std::string_view text) {
  const std::variant<request::Evaluation, std::string> named = evaluation_named(text);
  if (const std::string* reason = std::get_if<std::string>(&named)) refuse(where + ": " + *reason);
  return std::get<request::Evaluation>(named);
}

PlotFormat plot_format_of(const std::string& where, std::string_view text) {
  if (const std::optional<PlotFormat> named = plot_format_named(text)) return *named;
  refuse(where + ": " + quoted(text) + " is not one of svg, png, pdf");
}

// The format of the plot's file: by the extension of its name (the part of
// its last component after the last dot, a leading dot not counting), else
// as --plot-format says, else SVG.
PlotFormat plot_file_format(const std::string& file, const std::optional<PlotFormat>& asked) {
  // The directory part is cut off first, so that the dot in "a.b/sweep" is not taken for the start
  // of an extension.
  const std::size_t slash = file.rfind('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Standard output, "sweep" and ".svg" all count as names without an extension: they take the
  // format asked for, or SVG. A name that ends in a dot does not belong here; its empty extension
  // is treated as an unknown one below.
  if (file == "-" || dot == std::string::npos || dot == 0) return asked.value_or(PlotFormat::svg);
  const std::string extension = name.substr(dot + 1);
  const std::optional<PlotFormat> named = plot_format_of_extension(extension);
  // An unknown extension is accepted only when the option names the format: "sweep.dat" is refused
  // alone and becomes a PNG with --plot-format png.
  if (!named) {
    if (asked) return *asked;
    refuse("--plot: " + quoted(file) + ": the extension " + quoted("." + extension) +
           " is not .svg, .png or .pdf; name the format with --plot-format");
  }
  // When a known extension and the option disagree, neither wins, so a file never gets contents
  // that its name contradicts.
  if (asked && *asked != *named) {
    refuse(std::string("--plot-format: ") + plot_format_name(*asked) + " does not agree with " + quoted(file) +
           ", a ." + plot_format_name(*named) + " file");
  }
  return *named;
}

// A whole number of digits alone; one beyond the range of unsigned long long
// is taken as its largest value, which is above every bound it meets.
bool whole_number(std::string_view text, unsigned long long& value) {
  // The empty text needs its own test, because all_of holds for an empty range. Once only digits
  // are left, no sign can get through and from_chars consumes everything, so going out of range is
  // the one failure still possible. When the result is false, value is left as it was.
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return false;
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec == std::errc::result_out_of_range) value = std::numeric_limits<unsigned long long>::max();
  return true;
}

// --shard K/N: the K-th of N parts, 1 <= K <= N.
void shard_of(const std::string& where, std::string_view text, request::Request& request) {
  const std::size_t slash = text.find('/');
  unsigned long long part = 0, parts = 0;
  // Only the first slash divides the text. In "1/2/3" the second piece is "2/3", which is not all
  // digits, so extra slashes are refused here without a test of their own.
  if (slash == std::string_view::npos || !whole_number(text.substr(0, slash), part) ||
      !whole_number(text.substr(slash + 1), parts))
    refuse(where + ": " + quoted(text) + " is not K/N, the K-th of N parts in whole numbers");
  // This looks at K and N alone, and must come before the casts. The count of orbits is not known
  // yet, since --height or --inclination may still follow, so check_orbits sets N against it after
  // the parse.
  if (const std::optional<std::string> reason = shard_refusal(part, parts))
    refuse(where + ": " + shown(text) + ": " + *reason);
  request.shard = static_cast<std::size_t>(part);
  request.shards = static_cast<std::size_t>(parts);
}

// ---- The window and the constellation

constexpr Bounds days_bounds = {0.0, false, max_days, true};
// Wide enough for both usual ways to count longitudes, so a station at 90 degrees west may be
// given as -90 or as 270.
constexpr Bounds longitude_bounds = {-180.0, true, 360.0, true};

// --walker T/P/F: T satellites in P planes, phasing F (walker_refusal).
void walker_of(const std::string& where, std::string_view text, request::Constellation& walker) {
  const std::size_t slash = text.find('/');
  // Without a first slash the search must not go on: npos + 1 wraps round to 0 and would search
  // the text from its start. As it stands, second is npos whenever either slash is absent, and the
  // test below needs to look at second alone.
  const std::size_t second = slash == std::string_view::npos ? slash : text.find('/', slash + 1);
  unsigned long long t = 0, p = 0, f = 0;
  if (second == std::string_view::npos || !whole_number(text.substr(0, slash), t) ||
      !whole_number(text.substr(slash + 1, second - slash - 1), p) || !whole_number(text.substr(second + 1), f))
    refuse(where + ": " + quoted(text) + " is not T/P/F, T satellites in P planes with phasing F, in whole numbers");
  // The limits are checked while the numbers are still unsigned long long, before they are
  // narrowed to int. For example, 12/3/1 passes and means four satellites in each of three planes.
  if (const std::optional<std::string> reason = walker_refusal(t, p, f))
    refuse(where + ": " + shown(text) + ": " + *reason);
  walker = {static_cast<int>(t), static_cast<int>(p), static_cast<int>(f)};
}

// ---- Lists and ranges

// A decimal number digits x 10^exponent, with |digits| below 10^18.
struct Decimal {
  long long digits;
  int exponent;
};

constexpr long long digits_limit = 1000000000000000000LL;  // 10^18

// The exact decimal of a text that read_number took as a finite number;
// false when it has more than 18 significant digits. The value is the one
// that read_number read, however many digits spell it: the places of the
// digits and the written exponent are counted in full (the written exponent
// up to 10^17, far beyond what any text's digits can offset into the range
// of a double).
bool decimal_of(std::string_view text, Decimal& out) {
  std::size_t i = 0;
  bool negative = false;
  // Traced for "12.50e1": the digits collected are 1250 with exponent -2, the written exponent
  // makes it -1, and dropping the final zero gives 125 with exponent 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string significant;  // the digits from the first non-zero one on
  long long exponent = 0;
  bool in_fraction = false;
  for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      in_fraction = true;
      continue;
    }
    // Leading zeros are not kept, yet after the point they still lower the exponent: "0.05" gives
    // the digit 5 with exponent -2.
    if (!significant.empty() || text[i] != '0') significant += text[i];
    if (in_fraction) --exponent;
  }
  if (i < text.size()) {  // 'e' or 'E', then an exponent that from_chars accepted
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    constexpr long long written_limit = 100000000000000000LL;  // 10^17
    long long written = 0;
    // The cap is applied after each digit, so the product never goes beyond about 10^18 and cannot
    // overflow, however long the exponent is written.
    for (; i < text.size(); ++i) written = std::min(written * 10 + (text[i] - '0'), written_limit);
    exponent += exponent_negative ? -written : written;
  }
  // Final zeros move into the exponent, so that "1000" is 1 x 10^3. They then neither use up the
  // 18 digits nor make the common scale of a range finer than it has to be.
  while (!significant.empty() && significant.back() == '0') {
    significant.pop_back();
    ++exponent;
  }
  // Zero has one form whatever exponent was written with it, and its sign is lost. expand_range
  // therefore keeps the first value as typed instead of building it from these digits.
  if (significant.empty()) {
    out = {0, 0};
    return true;
  }
  // A finite double's digits lie within some 350 places of the point.
  if (significant.size() > 18 || exponent < -1000 || exponent > 1000) return false;
  long long digits = 0;
  for (char ch : significant) digits = digits * 10 + (ch - '0');
  out = {negative ? -digits : digits, static_cast<int>(exponent)};
  return true;
}

// digits x 10^(exponent - scale) as an integer below 10^18 in magnitude.
bool scaled(const Decimal& d, int scale, long long& out) {
  long long value = d.digits;
  // The caller passes a scale no larger than the exponent of a non-zero number; 5 x 10^-1 at scale
  // -2 becomes 50. A zero may have an exponent below the scale, and then the loop does nothing,
  // which is still right for zero.
  for (int e = d.exponent; e > scale; --e) {
    // Tested before the multiplication: from 10^17 on, one more factor of ten would reach the
    // limit.
    if (value >= digits_limit / 10 || value <= -digits_limit / 10) return false;
    value *= 10;
  }
  out = value;
  return true;
}

// The double of value x 10^scale, read as if typed: from the text
// "<value>e<scale>". The text is written with to_chars, not snprintf, whose
// format machinery made the range -90:90:0.1 take a quarter of a millisecond.
double double_of(long long value, int scale) {
  char text[48];
  char* end = std::to_chars(text, text + 24, value).ptr;  // at most 20 characters
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, scale).ptr;
  double result = 0.0;
  // Reading the decimal text gives the double nearest to the decimal value: 3 at scale -1 is read
  // from "3e-1" and equals a typed 0.3, while 3 * 0.1 in doubles gives 0.30000000000000004.
  std::from_chars(text, end, result);
  return result;
}

struct ListKind {
  const char* values;  // "latitudes", "elevations", ...
  Bounds bounds;
  // The limit holds for the whole list, over all its items and ranges together, and not for each
  // range.
  std::size_t most;
};

constexpr ListKind height_list = {"heights", height_bounds, max_orbits};
constexpr ListKind inclination_list = {"inclinations", inclination_bounds, max_orbits};
constexpr ListKind latitude_list = {"latitudes", latitude_bounds, max_latitudes};
constexpr ListKind elevation_list = {"elevations", elevation_bounds, max_elevations};
constexpr ListKind station_longitude_list = {"longitudes", longitude_bounds, max_longitudes};

void refuse_count(const std::string& where, std::string_view item, const ListKind& kind) {
  refuse(where + ": " + quoted(item) + " makes more than " + std::to_string(kind.most) + " " + kind.values);
}

// Appends the values of one range FIRST:LAST:STEP.
void expand_range(const std::string& where, std::string_view item, const ListKind& kind, std::vector<double>& values) {
  std::string_view part[3];
  std::size_t parts = 0;
  // Pieces after the third are counted but not stored, so "1:2:3:4" ends with four parts and is
  // refused below without writing past the array.
  for (std::size_t from = 0;; ++parts) {
    const std::size_t colon = item.find(':', from);
    if (parts < 3) part[parts] = item.substr(from, colon == std::string_view::npos ? colon : colon - from);
    if (colon == std::string_view::npos) {
      ++parts;
      break;
    }
    from = colon + 1;
  }
  if (parts != 3) refuse(where + ": " + quoted(item) + " is not a range FIRST:LAST:STEP");

  const std::string in_range = where + ": range " + quoted(item);
  const double first = number_of(in_range, part[0]);
  const double last = number_of(in_range, part[1]);
  const double step = number_of(in_range, part[2]);
  // Every value of the range lies between FIRST and LAST, so checking these two covers them all.
  // The step is a distance and not a value of this kind, so it only has to be positive.
  check_bounds(in_range, part[0], first, kind.bounds);
  check_bounds(in_range, part[1], last, kind.bounds);
  if (!(step > 0.0)) refuse(in_range + ": step " + shown(part[2]) + " is not above 0");

  // Exactly: the three as integers at the finest decimal place among them
  // (a zero has none), each below 10^18 in magnitude.
  Decimal d_first{}, d_last{}, d_step{};
  long long i_first = 0, i_last = 0, i_step = 0;
  bool exact = decimal_of(part[0], d_first) && decimal_of(part[1], d_last) && decimal_of(part[2], d_step);
  // For 0:1:0.25 the step is 25 x 10^-2 and the scale becomes -2. The ends turn into 0 and 100 and
  // the step into 25, which makes 100 / 25 + 1 = 5 values with no rounding anywhere. The step is
  // above 0 here, so its exponent is a meaningful start.
  int scale = d_step.exponent;
  if (d_first.digits != 0) scale = std::min(scale, d_first.exponent);
  if (d_last.digits != 0) scale = std::min(scale, d_last.exponent);
  exact = exact && scaled(d_first, scale, i_first) && scaled(d_last, scale, i_last);
  if (!exact) {
    // A clear excess of the count is the better message.
    if (std::fabs(last - first) / step > static_cast<double>(kind.most)) refuse_count(where, item, kind);
    refuse(in_range + " needs more than 18 significant digits to be stepped exactly");
  }
  // The smaller end is subtracted from the larger, so the span is never negative and the division
  // below rounds down in both directions. For 10:0:4 the span is 10 and the count 10 / 4 + 1 = 3,
  // giving 10, 6 and 2; LAST is left out when the steps miss it.
  const long long span = i_last >= i_first ? i_last - i_first : i_first - i_last;  // below 2 x 10^18
  // A step too large for the scale is larger than any span: FIRST alone.
  const long long count = scaled(d_step, scale, i_step) ? span / i_step + 1 : 1;
  // Tested before anything is added, so a huge range is refused without taking memory for it. The
  // subtraction cannot wrap, because each addition to the list is checked first and the size never
  // passes the limit.
  if (static_cast<unsigned long long>(count) > kind.most - values.size()) refuse_count(where, item, kind);

  const long long direction = i_last >= i_first ? 1 : -1;
  values.push_back(first);  // as typed, so that "-0" stays negative zero
  // Each value is computed from its index and not from the value before it, so no error builds up
  // along the range. The product stays within the span and so cannot overflow.
  for (long long k = 1; k < count; ++k) values.push_back(double_of(i_first + direction * k * i_step, scale));
}

std::vector<double> list_of(const std::string& where, std::string_view text, const ListKind& kind) {
  if (text.empty()) refuse(where + ": '' is an empty list");
  std::vector<double> values;
  // Items are handled from left to right, and values are neither sorted nor freed of duplicates:
  // "0:90:5,51.5" gives the 19 values of the range and then 51.5.
  for (std::size_t from = 0;;) {
    const std::size_t comma = text.find(',', from);
    const std::string_view item = text.substr(from, comma == std::string_view::npos ? comma : comma - from);
    // The loop ends only after an item that no comma follows, so a comma at the end, as in "1,2,",
    // leaves an empty last item that is refused here.
    if (item.empty()) refuse(where + ": " + quoted(text) + " has an empty item");
    if (item.find(':') != std::string_view::npos) {
      expand_range(where, item, kind, values);
    } else {
      const double value = bounded_number(where, item, kind.bounds);
      if (values.size() >= kind.most) refuse_count(where, item, kind);
      values.push_back(value);
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return values;
}

// ---- getopt_long's errors

// The message for what getopt_long refused in `element`.
[[noreturn]] void refuse_option(int got, const char* element) {
  const bool long_form = std::strncmp(element, "--", 2) == 0;
  // The order of the tests tells the cases apart. A missing value comes back as ':' with the
  // option's id in optopt. The other errors come back as '?', where optopt holds the id for a
  // value given to an option that takes none and 0 for a long name that is unknown or ambiguous.
  if (got == ':') refuse("option '" + option_name(optopt) + "' requires an argument");
  // The wrong letter is always the first after the dash. The one valid short option is h, and it
  // ends the parse before any letter behind it is looked at.
  if (!long_form) refuse("invalid option -- '" + shown(std::string_view(&element[1], 1)) + "'");
  if (optopt != 0) refuse("option '" + option_name(optopt) + "' doesn't allow an argument");
  const std::string_view typed(element + 2, std::strcspn(element + 2, "="));
  std::string candidates;
  int matches = 0;
  for (const struct option& o : long_options) {
    if (o.name != nullptr && std::strncmp(o.name, typed.data(), typed.size()) == 0) {
      candidates += std::string(matches++ == 0 ? "" : ", ") + "--" + o.name;
    }
  }
  // "--he" begins both --height and --help, so it is ambiguous and both are listed. An empty name,
  // as in "--=5", begins every option and would list the whole table, so it is reported as
  // unrecognized instead.
  if (matches > 1 && !typed.empty()) refuse("option '--" + shown(typed) + "' is ambiguous (" + candidates + ")");
  refuse("unrecognized option " + quoted(element));
}

// The count of orbits against the shards and against what one run computes.
void check_orbits(const request::Request& request) {
  const std::size_t heights = request.orbits.heights_km.size(), inclinations = request.orbits.inclinations_deg.size();
  const std::size_t orbits = request.orbits.count();  // at most max_orbits^2, 10^10
  const std::string shard = std::to_string(request.shard) + "/" + std::to_string(request.shards);
  if (const std::optional<std::string> reason = parts_refusal(request.shards, orbits))
    refuse("--shard: " + shard + ": " + *reason);
  const std::optional<OrbitsBeyondOneRun> beyond = orbits_beyond_one_run(orbits, request.shards);
  if (!beyond) return;
  const std::string fewest = std::to_string(beyond->fewest_shards);
  // With a single part the way out is to split the sweep, and with several it is a larger N, so
  // the two messages give different advice around the same smallest count.
  if (request.shards == 1)
    refuse("--height and --inclination make " + std::to_string(orbits) + " orbits (" + std::to_string(heights) + " x " +
           std::to_string(inclinations) + "), more than the " + std::to_string(max_orbits) +
           " of one run; split the sweep with --shard K/N, N at least " + fewest);
  refuse("--shard: " + shard + ": parts of up to " + std::to_string(beyond->part) + " of the " +
         std::to_string(orbits) + " orbits, more than the " + std::to_string(max_orbits) +
         " of one run; use N of at least " + fewest);
}

// What the parse has met so far, beyond the options themselves.
struct Parse {
  Options options;
  bool have_height = false;
  bool have_inclination = false;
  // The figure has a usable value even when the option is absent, so only this flag can tell that
  // it was given.
  bool have_plot_figure = false;
  bool help = false;
  bool version = false;
  std::string needs_revisit;  // the last option met that only the time-domain figures take
  std::string needs_plot;     // the last option met that only a picture takes
  // Kept here and not in the options, because --plot may come later and its extension has a say.
  // plot_file_format settles the two once the parse is over.
  std::optional<PlotFormat> plot_format;
  // The first option given that takes part in a computation, for --plot-from.
  std::string computing_option;
  const char* element = nullptr;  // the argument that holds the option being taken
};

// The options of the picture: true when `got` is one of them.
bool take_picture_option(int got, const std::string& where, Parse& p) {
  Options& options = p.options;
  switch (got) {
    case option_plot:
      if (*optarg == '\0') refuse(where + ": '' is not a file name");
      options.plot = optarg;
      return true;
    case option_plot_figure:
      // The timeline is not one of the table's figures, so it has a flag of its own. The figure is
      // then set back to minutes_per_day, or an earlier --plot-figure max_gap_min would still
      // switch on the time-domain figures in check_run.
      options.plot_timeline = std::strcmp(optarg, "timeline") == 0;
      options.plot_figure =
          options.plot_timeline ? request::PlotFigure::minutes_per_day : plot_figure_of(where, optarg);
      p.have_plot_figure = true;
      return true;
    case option_plot_format:
      p.plot_format = plot_format_of(where, optarg);
      return true;
    case option_plot_from:
      if (*optarg == '\0') refuse(where + ": '' is not a file name");
      options.plot_from = optarg;
      return true;
    case option_plot_scale:
      options.plot_scale = plot_scale_of(where, optarg);
      // Only noted, not refused, because --plot may still follow on the command line. check_run
      // looks at it at the end.
      p.needs_plot = where;
      return true;
    case option_plot_mark:
      options.plot_mark = bounded_number(where, optarg, latitude_bounds);
      p.needs_plot = where;
      return true;
    default:
      return false;
  }
}

// The options of the time-domain figures: true when `got` is one of them;
// any other is refused.
bool take_window_option(int got, const std::string& where, Parse& p) {
  request::Request& request = p.options.request;
  switch (got) {
    case option_revisit:
      request.revisit = true;
      return true;
    case option_days:
      request.window.days = bounded_number(where, optarg, days_bounds);
      return true;
    case option_longitudes:
      request.window.longitudes = count_of(where, optarg, static_cast<int>(max_longitudes));
      // Drops a list given earlier, so that after --station-longitude 10 --longitudes 36 the
      // evenly spaced stations are the ones left.
      request.window.station_longitudes_deg.clear();
      return true;
    case option_station_longitude:
      request.window.station_longitudes_deg = list_of(where, optarg, station_longitude_list);
      return true;
    case option_node_longitude:
      request.window.node_longitude_deg = bounded_number(where, optarg, longitude_bounds);
      return true;
    case option_walker:
      walker_of(where, optarg, request.constellation);
      return true;
    case option_no_j2:
      request.window.j2 = false;
      return true;
    case option_pass_list:
      p.options.pass_list = true;
      return true;
    default:
      // The last link of the chain: whatever neither of the other takers knew ends here, including
      // the '?' and ':' with which getopt_long reports its errors.
      refuse_option(got, p.element);
  }
}

// Takes option `got` with its value (optarg). False at --help or --version,
// which end the parse.
bool take_option(int got, const std::string& where, Parse& p) {
  // Each case overwrites what an earlier use of the same option left, lists included, so the last
  // one given counts.
  request::Request& request = p.options.request;
  switch (got) {
    case option_height:
      request.orbits.heights_km = list_of(where, optarg, height_list);
      p.have_height = true;
      break;
    case option_inclination:
      request.orbits.inclinations_deg = list_of(where, optarg, inclination_list);
      p.have_inclination = true;
      break;
    case option_step:
      request.survey.step_deg = bounded_number(where, optarg, step_bounds);
      break;
    case option_latitudes:
      request.survey.latitudes_deg = list_of(where, optarg, latitude_list);
      break;
    case option_elevations:
      request.survey.elevations_deg = list_of(where, optarg, elevation_list);
      break;
    case option_format:
      p.options.format = format_of(where, optarg);
      break;
    case option_threads:
      request.threads = count_of(where, optarg, max_threads);
      break;
    case option_evaluation:
      request.evaluation = evaluation_of(where, optarg);
      break;
    case option_passes:
      request.passes = true;
      break;
    case option_shard:
      shard_of(where, optarg, request);
      break;
    // Ending the parse here skips the checks of the whole, so help needs no --height. Options
    // before it have already been checked: "--height x --help" is refused, while "--help --height
    // x" shows the help.
    case option_help:
    case 'h':
      p.help = true;
      return false;
    case option_version:
      p.version = true;
      return false;
    default:
      // The order is fixed: the picture options return false for an id that is not theirs, while
      // the window options refuse it, so they must come last.
      return take_picture_option(got, where, p) || take_window_option(got, where, p);
  }
  return true;
}

// --pass-list writes passes in place of the table, as CSV or JSON.
void check_pass_list(const Options& options) {
  if (options.request.revisit)
    refuse("--pass-list writes the passes in place of the table; it is not taken with --revisit");
  if (options.plot) refuse("--pass-list writes the passes in place of the table; it is not taken with --plot");
  if (options.request.passes)
    refuse("--pass-list writes the passes in place of the table; it is not taken with --passes");
  // Text is the default format, so --pass-list alone is refused too and --format has to be given
  // with it.
  if (options.format == request::TableFormat::text)
    refuse("--pass-list writes CSV or JSON, not text: give --format csv or --format json");
}

// --plot-figure timeline draws the passes of one orbit over one station, a
// row per elevation.
void check_timeline(const Options& options) {
  const request::Request& request = options.request;
  const std::string what = "--plot-figure timeline draws ";
  if (request.orbits.count() != 1)
    refuse(what + "one orbit's passes: --height and --inclination make " + std::to_string(request.orbits.count()) +
           " orbits");
  const std::size_t latitudes = request.survey.latitudes_deg.size();
  if (latitudes != 1)
    refuse(what + "one station's passes: give one latitude with --latitudes (the survey has " +
           std::to_string(latitudes) + ")");
  const std::size_t longitudes = request.window.station_longitudes_deg.size();
  // list_of never returns an empty list, so none here means that --station-longitude was not
  // given, or that a later --longitudes cleared it. The spaced longitudes do not count as a
  // station.
  if (longitudes == 0) refuse(what + "one station's passes: give its longitude with --station-longitude");
  if (longitudes != 1)
    refuse(what + "one station's passes: give one longitude with --station-longitude (it has " +
           std::to_string(longitudes) + ")");
  const std::size_t elevations = request.survey.elevations_deg.size();
  if (elevations > max_timeline_elevations)
    refuse(what + "a row per elevation: " + std::to_string(elevations) + " elevations are more than the " +
           std::to_string(max_timeline_elevations) + " that fit");
}

// The checks that take the options together, once all are taken.
void check_run(Parse& p) {
  Options& options = p.options;
  request::Request& request = options.request;
  // Drawing from a file is settled in this block and returns, so the orbits required below are not
  // asked for.
  if (options.plot_from) {
    // Options such as --format and --threads are refused here as well, since anything that draws()
    // does not name counts as computing. The message names the first one met.
    if (!p.computing_option.empty())
      refuse("--plot-from: the orbits, the survey and the figures come from the file; " + p.computing_option +
             " is not taken with it");
    if (!options.plot) refuse("--plot-from needs --plot");
    if (options.plot_timeline)
      refuse(
          "--plot-from: the file holds the cells' figures, not the passes; --plot-figure timeline is not taken "
          "with it");
    options.plot_format = plot_file_format(*options.plot, p.plot_format);
    return;
  }
  if (!p.have_height) refuse("--height is required");
  if (!p.have_inclination) refuse("--inclination is required");
  check_orbits(request);
  if (p.have_plot_figure && !options.plot) refuse("--plot-figure needs --plot");
  if (options.plot && request.shards > 1)
    refuse("--plot: a shard (--shard " + std::to_string(request.shard) + "/" + std::to_string(request.shards) +
           ") holds a part of the sweep; draw the whole sweep in one run");
  if (p.plot_format && !options.plot) refuse("--plot-format needs --plot");
  if (!p.needs_plot.empty() && !options.plot) refuse(p.needs_plot + " needs --plot");
  if (options.plot) options.plot_format = plot_file_format(*options.plot, p.plot_format);
  // Both checks come before the lines below that switch on the time-domain and pass figures by
  // themselves, so they judge only what was typed.
  if (options.pass_list) check_pass_list(options);
  if (options.plot_timeline) check_timeline(options);
  // Must precede the next test: with --plot-figure max_gap_min --days 10 the figure itself brings
  // the time-domain figures, and --days is then accepted without --revisit.
  if (request::is_revisit_figure(options.plot_figure)) request.revisit = true;
  if (!p.needs_revisit.empty() && !request.revisit && !options.pass_list && !options.plot_timeline)
    refuse(p.needs_revisit + " needs --revisit");
  // The durations and the passes per day come from the pass figures (the
  // waits, coverage and accesses from the time-domain figures, above).
  if (request::is_pass_figure(options.plot_figure)) request.passes = true;
}

// The options that draw rather than compute, which --plot-from takes.
bool draws(int got) {
  // A new option for the picture has to be added here, or --plot-from will refuse it as one that
  // computes. Help and version are listed although they end the parse anyway.
  return got == option_plot || got == option_plot_figure || got == option_plot_format || got == option_plot_from ||
         got == option_plot_scale || got == option_plot_mark || got == option_help || got == 'h' ||
         got == option_version;
}

Options parse_run(int argc, char* const argv[], bool& help, bool& version) {
  Parse p;
  request::Request& request = p.options.request;
  // The defaults go in before the first option is read, so an option that is given replaces them
  // whole and never adds to them.
  request.survey.latitudes_deg.assign(std::begin(default_latitudes), std::end(default_latitudes));
  request.survey.elevations_deg.assign(std::begin(default_elevations), std::end(default_elevations));
  request.survey.step_deg = default_step;
  request.evaluation = default_evaluation();
  optind = 0;  // glibc: start afresh, also after an earlier parse stopped early
  opterr = 0;  // the messages are ours
  for (;;) {
    // Taken before the call, because getopt_long moves optind past the option and its value. An
    // optind of 0 asks for a fresh start, and the first argument then read is number 1.
    const int element = optind == 0 ? 1 : optind;
    // '+': stop at the first argument that is not an option, whatever the
    // environment says; ':': a missing value is told apart from the rest.
    const int got = getopt_long(argc, argv, "+:h", long_options, nullptr);
    // Reached at the end, at "--" or at the first argument that is not an option. In the last case
    // optind still points to it, and the test after the loop refuses it.
    if (got == -1) break;
    const std::string where = option_name(got);
    if (p.computing_option.empty() && !draws(got) && got > 0) p.computing_option = where;
    // Relies on the order of the ids. --revisit and --pass-list lie outside this range because
    // they are what makes these options allowed.
    if (got >= option_days && got <= option_no_j2) p.needs_revisit = where;
    p.element = argv[element];
    if (!take_option(got, where, p)) {
      help = p.help;
      version = p.version;
      return p.options;
    }
  }
  if (optind < argc) refuse("unexpected argument " + quoted(argv[optind]));
  check_run(p);
  return p.options;
}

}  // namespace

ParseResult parse(int argc, char* const argv[]) {
  // Only a Refusal becomes a result. Anything else that is thrown, such as std::bad_alloc while a
  // long list grows, goes on to the caller.
  try {
    bool help = false;
    bool version = false;
    Options options = parse_run(argc, argv, help, version);
    if (help) return ShowHelp{};
    if (version) return ShowVersion{};
    return options;
  } catch (Refusal& refusal) {
    return UsageError{std::move(refusal.message)};
  }
}

std::string usage_error_report(const UsageError& error) { return error.message + "\n" + std::string(try_help) + "\n"; }

// The whole text of --help in one literal, as it is shown (it reads better
// whole than cut into pieces).
std::string_view help_text() {
  // The text begins right after the opening parenthesis and ends with a line break, so it can be
  // written as it is. Its limits and defaults are typed out and not taken from the constants, so a
  // change of max_orbits, of a bound or of a default needs the same change here.
  return R"(Usage: skycov
  or:  skycov --height LIST --inclination LIST [OPTION]...
Average minutes per day that a satellite in a circular orbit stays above
given elevations, seen from given latitudes and averaged over all longitudes.
Without arguments, skycov asks for the height, the inclination and the step
on standard input and prints its report of six latitudes and five elevations.

  --height LIST        mean heights of the orbit above the Earth, km, above 0
                         (required)
  --inclination LIST   inclinations of the orbit, 0 to 180 (required)
  --step DEG           step of the scan of the node's longitude, above 0 and
                         at most 360 (default 0.1: every cell within 0.004
                         min/day of its fine-step limit; 1 for a quick look,
                         within 0.08; use a step that divides 360)
  --latitudes LIST     observer latitudes, -90 to 90, at most 1801
                         (default 0.1,20,34,42,64,89.9)
  --elevations LIST    elevations, 0 to below 90, at most 90
                         (default 0,5,10,30,70)
  --format FORMAT      text, csv or json (default text)
  --threads N          threads of the scan, 1 to 1024
                         (default: the CPUs the process may use)
  --evaluation NAME    literal, sound or vector (default vector where this
                         skycov has the vector math library, else sound):
                         literal, the model's formulas as they stand in the
                         extended format, gives the dialogue's figures; sound
                         takes a sound form where they lose their digits, the
                         same figures in every build; vector, that in double
                         precision with vector math, many node positions at
                         once
  --passes             add to every cell the passes per day and the mean and
                         the longest pass in minutes
  --plot FILE          also write a picture to FILE, which a run that fails
                         or is interrupted leaves as it was; with - the
                         picture goes to standard output instead of the table
  --plot-format FORMAT svg, png or pdf: the picture's format where FILE's
                         extension (.svg, .png, .pdf) does not say it
  --plot-figure NAME   the figure that --plot draws: minutes_per_day
                         (default), passes_per_day, mean_pass_min or
                         longest_pass_min (these three imply --passes), or a
                         --revisit column (coverage_percent, max_gap_min,
                         max_gap_min_worst, ...; these imply --revisit, and
                         for a gap or the response the best orbit is the
                         least), or timeline: one orbit's passes over one
                         latitude and one --station-longitude in time, a
                         bar per pass and a row per elevation (at most 12),
                         over the window's first 3 days at most
  --plot-scale SCALE   a heat map's colours: panel (default; each panel's
                         own colour bar) or shared (one bar for all)
  --plot-mark DEG      mark the latitude DEG, -90 to 90 (a station's), on a
                         picture against latitude
  --plot-from CSV      compute nothing: draw the picture of the program's own
                         CSV (a sweep's shards joined, in any order), as the
                         run that wrote it draws it; with the --plot... options
                         alone
  --shard K/N          compute only the K-th of N near-equal parts of the
                         orbits, in order (N at most the count of orbits)
  --revisit            add the passes in time over a window: per cell the
                         coverage_percent, gaps_per_day, mean_gap_min,
                         max_gap_min, time_average_gap_min, mean_response_min,
                         accesses_per_day and mean_access_min, as their mean
                         over the station longitudes and, with _worst, the
                         worst longitude's
  --days D             the window, days from time 0, above 0 and at most
                         3650 (default 30)
  --longitudes N       evenly spaced station longitudes, 1 to 3600
                         (default 36)
  --station-longitude LIST
                       station longitudes instead, -180 to 360, at most 3600
  --node-longitude DEG longitude of the ascending node at time 0, -180 to 360
                         (default 0)
  --walker T/P/F       a Walker delta pattern: T satellites (at most 1000) in
                         P planes, phasing F; T divisible by P, 0 <= F < P
                         (default 1/1/0)
  --no-j2              two-body motion, without the secular J2 rates
  --pass-list          in place of the table, every pass of the window at
                         each station longitude, elevation and satellite:
                         satellite, plane, slot, orbit, station, elevation,
                         start_min, end_min, duration_min and
                         highest_elevation_deg; CSV or JSON (--format)
  -h, --help           show this help and exit
  --version            show the version and exit

The orbits are every height with every inclination, heights outer, each in
the order given; one run computes at most 100000 (its part with --shard).
Every cell of an orbit is the same, bit for bit, in a sweep or alone. The
CSV (header line, then a record per orbit, latitude and elevation) and the
JSON carry slant_range_km, the longest line of sight at the elevation, as
the last figure; the text has a table per orbit. The N shards' CSV outputs,
each after the first without its header line, make the whole run's CSV.

With --revisit the satellites (--walker) are followed in time: at time 0 the
first plane's node lies at --node-longitude with a satellite on it, the
height is the mean semi-major axis minus the Earth's radius, and a station
sees a satellite while it is inside the cell's visibility circle. Accesses
are the times some satellite is seen, gaps the times none is; one cut by an
end of the window counts whole with its length inside it, so a station out
of reach has one gap the window long and no mean access (an empty field).
The other options of the window need --revisit, --pass-list or
--plot-figure timeline.

The picture: minutes per day against latitude for one orbit; with several
heights or several inclinations, the figure against them, a panel per
latitude and a curve per elevation; with both, a heat map of inclination
across and height up, a panel per latitude and elevation. A sweep's picture
shows at most 36 latitude and elevation pairs and needs the whole sweep, or
its shards' CSV joined and drawn with --plot-from. PNG and PDF are the SVG
drawn by skycov-render, where this skycov was built with librsvg. With
--plot-figure timeline the picture is the passes in time instead: hours
across, a row per elevation, a bar per pass from its entry to its exit, and
for up to 10 satellites a lane and a colour for each.

Examples:
  skycov --height 550 --inclination 53 --latitudes 51.5 --elevations 10,25
  skycov --height 300:1500:20 --inclination 0:180:2 --latitudes 51.5 \
      --elevations 10 --step 1 --plot sweep.svg --format csv > sweep.csv

A LIST is numbers and ranges FIRST:LAST:STEP separated by commas, for
example 0:90:5,51.5. A range runs from FIRST by STEP (above 0) towards LAST,
downwards when LAST is below FIRST, and holds LAST when the step reaches it;
its values are exact decimals, as if typed. Values keep the order given.
"--name VALUE" and "--name=VALUE" are alike; an option given twice counts
with its last value.

Exit status:
  0    the table was written
  1    without arguments: the dialogue refused an answer
  2    standard output could not be written
  3    without arguments: standard input could not be read
  4    the plot could not be written to its FILE (the table was written)
  65   --plot-from: the file is not one whole survey of skycov's CSV
  66   --plot-from: the file could not be read
  64   the command line is wrong, or asks for what the model cannot take
       (the reason goes to standard error)
  71   memory ran out (skycov: out of memory); the rows written before stay
  129, 131, 132
       an arithmetic fault (M6101, M6103, M6104; see the manual page)
)";
}

std::string version_text() { return std::string("skycov ") + SKYCOV_VERSION + "\n"; }

}  // namespace cli

namespace cli {

std::optional<std::string> value_refusal(Quantity quantity, double value) {
  // Must come first: check_bounds would let a NaN through, and an infinite height would meet its
  // included infinite bound.
  if (!std::isfinite(value)) return std::string("is not a number");
  const Bounds* bounds = &height_bounds;
  switch (quantity) {
    case Quantity::height:
      break;
    case Quantity::inclination:
      bounds = &inclination_bounds;
      break;
    case Quantity::step:
      bounds = &step_bounds;
      break;
    case Quantity::latitude:
      bounds = &latitude_bounds;
      break;
    case Quantity::elevation:
      bounds = &elevation_bounds;
      break;
    case Quantity::days:
      bounds = &days_bounds;
      break;
    case Quantity::longitude:
      bounds = &longitude_bounds;
      break;
  }
  // The options' own check, on the value in its shortest digits: its message
  // is "skycov: " + where + ": " + value + " " + the reason.
  const std::string typed = bound_text(value);
  try {
    check_bounds("", typed, value, *bounds);
  } catch (const Refusal& refusal) {
    // For a step of 0 the message is "skycov: : 0 is not above 0"; cutting the 10 characters of
    // the prefix, the one of the value and a space leaves "is not above 0". This holds because
    // shown() returns such short plain digits unchanged, and it depends on the exact wording in
    // refuse and check_bounds.
    return refusal.message.substr(std::string("skycov: : ").size() + typed.size() + 1);
  }
  return std::nullopt;
}

request::Evaluation default_evaluation() {
  // The macro is used as a value and not tested with #ifdef, so every build has to define it, as 0
  // where the library is absent.
  return SKYCOV_VECTOR_MATH ? request::Evaluation::vector : request::Evaluation::sound;
}

const char* evaluation_name(request::Evaluation evaluation) {
  for (const EvaluationName& e : evaluation_names)
    if (e.evaluation == evaluation) return e.name;
  return "";  // not reached: every evaluation has its name
}

std::variant<request::Evaluation, std::string> evaluation_named(std::string_view text) {
  // Reasons are returned without the program's name or the option, which evaluation_of adds, so
  // this can serve a caller that has no option to name. A vector evaluation that this build lacks
  // gets a reason of its own, since the name itself is right.
  std::string names;
  for (const EvaluationName& e : evaluation_names) {
    names += (names.empty() ? "" : ", ") + std::string(e.name);
    if (text != e.name) continue;
    if (e.evaluation == request::Evaluation::vector && !SKYCOV_VECTOR_MATH)
      return std::string(e.name) +
             ": this skycov was built without the vector math library (Debian package libsleef-dev)";
    return e.evaluation;
  }
  return quoted(text) + " is not one of " + names;
}

std::optional<OrbitsBeyondOneRun> orbits_beyond_one_run(std::size_t orbits, std::size_t shards) {
  // Both divisions round up, because the largest part decides. With a limit of 100000, 250000
  // orbits in 2 shards make a part of 125000, which is too many, and the fewest shards that fit
  // are 3. shards must not be 0.
  const std::size_t part = (orbits + shards - 1) / shards;
  if (part <= max_orbits) return std::nullopt;
  return OrbitsBeyondOneRun{part, (orbits + max_orbits - 1) / max_orbits};
}

// T satellites in P planes, phasing F: T divisible by P, 0 <= F < P, T at
// most max_satellites.
std::optional<std::string> walker_refusal(unsigned long long t, unsigned long long p, unsigned long long f) {
  if (t < 1) return std::string("T is below 1");
  if (t > max_satellites) return "T is above " + std::to_string(max_satellites);
  // A P of 0 has to be refused before the remainder below divides by it. P above T is tested
  // before divisibility too, so that 3/5/0 gets the plainer reason.
  if (p < 1) return std::string("P is below 1");
  if (p > t) return std::string("P is above T");
  if (t % p != 0) return std::string("T is not divisible by P");
  if (f >= p) return std::string("F is not below P");
  return std::nullopt;
}

}  // namespace cli
