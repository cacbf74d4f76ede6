/*
 * Turns the text of a CSV back into a request and one figure per cell, or into the reason why it
 * cannot. read_table_csv matches the first line against the headers that the program's own writer
 * gives, finds the wanted column, and hands each line in file order to a Reader. The Reader checks
 * every field, takes the survey from the first orbit and holds later orbits to it. After the last
 * record, finish splits that survey into latitudes and elevations, checks the grid of orbits and
 * puts the values in sweep order. Refusals inside travel as a thrown Refused.
 */
#include "skycov/table_input.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "cli/options.hpp"
#include "console/numio.hpp"
#include "console/streams.hpp"
#include "report/plot_svg.hpp"
#include "report/table_formats.hpp"

namespace skycov {

namespace {

// The columns before the cells' figures.
enum Column : std::size_t { height, inclination, step, latitude, elevation, first_figure };

// The columns of the program's CSV of a request with or without the pass
// figures and the time-domain figures: its header line and the name of each
// column.
struct Header {
  bool passes;
  bool revisit;
  std::string line;
  std::vector<std::string> names;
};

// Runs the CSV writer's own begin on a one-cell sample, so the header expected here follows the
// writer when its columns change. The line keeps its CR LF, while the names are cut from the part
// before the CR.
Header header_of(bool passes, bool revisit) {
  request::Request sample;
  sample.passes = passes;
  sample.revisit = revisit;
  sample.survey.latitudes_deg = {0.0};
  sample.survey.elevations_deg = {0.0};
  sample.survey.step_deg = 1.0;
  console::MemoryOutput out;
  const std::unique_ptr<report::TableWriter> writer = report::make_table_writer(request::TableFormat::csv, out);
  writer->begin(sample);
  Header header{passes, revisit, out.text(), {}};
  const std::string_view names(header.line.data(), header.line.find('\r'));
  // The bound is <= so that the last name, which no comma follows, is still taken: for "a,b" start
  // goes 0, 2, 4 and stops past size 3.
  for (std::size_t start = 0; start <= names.size();) {
    const std::size_t comma = std::min(names.find(',', start), names.size());
    header.names.emplace_back(names.substr(start, comma - start));
    start = comma + 1;
  }
  return header;
}

// Whether a figure's column may be empty: a duration that is none, as the
// pictures take it.
bool may_be_empty(std::string_view name) {
  for (const request::PlotFigureKey& k : request::plot_figure_keys)
    if (name == k.key) return report::figure_names(k.figure).may_be_none;
  return false;
}

// A field as the program writes a number: the shortest form of a double.
std::optional<double> number_field(std::string_view field) {
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars stops at the first character it cannot use and also reads "inf" and "nan", so the
  // whole field must be consumed and the value be finite.
  if (field.empty() || read.ec != std::errc() || read.ptr != field.data() + field.size() || !std::isfinite(value))
    return std::nullopt;
  // Writing the value again catches other spellings of the same double: "1.50" reads as 1.5 but is
  // refused.
  if (console::format_shortest(value) != field) return std::nullopt;
  return value;
}

// Compares representations, so 0 and -0 differ here although == holds them equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The quantity of each input column, for the command line's bounds.
constexpr cli::Quantity input_quantities[] = {cli::Quantity::height, cli::Quantity::inclination, cli::Quantity::step,
                                              cli::Quantity::latitude, cli::Quantity::elevation};
constexpr const char* input_names[] = {"height_km", "inclination_deg", "step_deg", "latitude_deg", "elevation_deg"};

// Thrown from any depth of the Reader and caught in read_table_csv, which moves the reason into
// the result.
struct Refused {
  std::string reason;
};

// The records read, an orbit at a time.
class Reader {
 public:
  Reader(Header header, std::size_t figure)
      : passes_(header.passes),
        revisit_(header.revisit),
        names_(std::move(header.names)),
        columns_(names_.size()),
        figure_(figure),
        fields_(columns_) {
    for (const std::string& name : names_) may_be_empty_.push_back(may_be_empty(name));
  }

  // The fields are views into `text`, kept in one vector that each record overwrites.
  void record(std::size_t line, std::string_view text) {
    std::size_t count = 0;
    std::vector<std::string_view>& fields = fields_;
    for (std::size_t start = 0;;) {
      const std::size_t comma = text.find(',', start);
      // Checked before the store, since fields has exactly columns_ places.
      if (count == columns_) refuse(line, "has more than " + std::to_string(columns_) + " fields");
      fields[count++] = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // A short record would otherwise leave the previous record's views in the last fields. An
    // empty line counts as one empty field and is refused here too.
    if (count != columns_)
      refuse(line, "has " + std::to_string(count) + " fields, not the " + std::to_string(columns_) + " of the header");
    double inputs[first_figure];
    for (std::size_t k = 0; k < first_figure; ++k) {
      const std::optional<double> value = number_field(fields[k]);
      if (!value) refuse(line, not_a_number(k, fields[k]));
      if (cli::value_refusal(input_quantities[k], *value))
        refuse(line, std::string(input_names[k]) + " " + std::string(fields[k]) + " " +
                         *cli::value_refusal(input_quantities[k], *value));
      inputs[k] = *value;
    }
    // Stays not a number when the chosen figure's field is empty.
    double value = std::numeric_limits<double>::quiet_NaN();
    // All figures are checked, not just the chosen one, so a bad number in another column also
    // refuses the file.
    for (std::size_t k = first_figure; k < columns_; ++k) {
      // The durations of a cell without a pass (or an access) are empty.
      if (may_be_empty_[k] && fields[k].empty()) continue;
      const std::optional<double> figure = number_field(fields[k]);
      if (!figure) refuse(line, not_a_number(k, fields[k]));
      if (k == figure_) value = *figure;
    }

    if (line == 2) step_ = inputs[step];
    if (!same_bits(inputs[step], step_))
      refuse(line, "step_deg " + std::string(fields[step]) + " is not the " + console::format_shortest(step_) +
                       " of the first record");
    const bool same_orbit = !orbits_.empty() && same_bits(inputs[height], orbits_.back().height) &&
                            same_bits(inputs[inclination], orbits_.back().inclination);
    // A later orbit that has reached the survey's length ends there even if the next record has
    // the same height and inclination; that record begins a second orbit, which finish reports as
    // a repeat. The first orbit has no known length yet, so its records go on until the height or
    // inclination changes.
    if (orbits_.empty() || !same_orbit || (!in_first() && at_ == survey_.size())) begin_orbit(line, inputs);
    if (in_first()) {
      survey_.push_back({inputs[latitude], inputs[elevation]});
    } else {
      // at_ is in range: the test above starts a new orbit, and so sets at_ to 0, as soon as it
      // equals the survey's size.
      const auto& [lat, elev] = survey_[at_];
      if (!same_bits(inputs[latitude], lat) || !same_bits(inputs[elevation], elev))
        refuse(line, "latitude " + std::string(fields[latitude]) + " elevation " + std::string(fields[elevation]) +
                         " is not the first orbit's record " + std::to_string(at_ + 1) + ", latitude " +
                         console::format_shortest(lat) + " elevation " + console::format_shortest(elev));
    }
    ++at_;
    values_.push_back(value);
  }

  // After the last record.
  TableInput finish(std::size_t lines) {
    if (orbits_.empty()) throw Refused{"holds the header and no records"};
    end_orbit(lines);
    TableInput result;
    request::Request& r = result.request;
    r.passes = passes_;
    r.revisit = revisit_;
    r.survey.step_deg = step_;
    // The fewest elevations that the first orbit's records repeat in turn,
    // each latitude over them alike.
    const std::size_t n = survey_.size();
    // For latitude and elevation pairs (0,10) (0,30) (5,10) (5,30), e = 1 fails because 30 is not
    // 10; e = 2 fits and gives elevations 10, 30 and latitudes 0, 5. Trying e upwards finds the
    // fewest.
    for (std::size_t e = 1; e <= n; ++e) {
      if (n % e != 0) continue;
      bool fits = true;
      for (std::size_t k = 0; k < n && fits; ++k)
        fits = same_bits(survey_[k].second, survey_[k % e].second) &&
               same_bits(survey_[k].first, survey_[k - k % e].first);
      if (!fits) continue;
      for (std::size_t k = 0; k < e; ++k) r.survey.elevations_deg.push_back(survey_[k].second);
      for (std::size_t k = 0; k < n; k += e) r.survey.latitudes_deg.push_back(survey_[k].first);
      break;
    }
    // The grid: every height with every inclination, each once.
    std::vector<double>& heights = r.orbits.heights_km;
    std::vector<double>& inclinations = r.orbits.inclinations_deg;
    // The pointers stay good because orbits_ no longer grows once finish runs.
    std::map<std::pair<double, double>, const Orbit*> seen;
    for (const Orbit& o : orbits_) {
      const auto [at, fresh] = seen.emplace(std::make_pair(o.height, o.inclination), &o);
      if (!fresh)
        throw Refused{"has the orbit of height " + console::format_shortest(o.height) + " inclination " +
                      console::format_shortest(o.inclination) + " twice, from line " +
                      std::to_string(at->second->line) + " and from line " + std::to_string(o.line)};
      heights.push_back(o.height);
      inclinations.push_back(o.inclination);
    }
    // Sorting comes first because unique drops only neighbouring equals.
    for (std::vector<double>* list : {&heights, &inclinations}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    const std::size_t whole = r.orbits.count();
    // The keys of seen are distinct and all lie on the grid, so a smaller count means that some
    // pair is absent.
    if (seen.size() < whole) {
      const std::pair<double, double>* first_missing = nullptr;
      std::pair<double, double> missing;
      // Heights outer and inclinations inner is the sweep order; first_missing serves as the flag
      // that keeps the first gap found.
      for (double h : heights)
        for (double i : inclinations)
          if (first_missing == nullptr && seen.count({h, i}) == 0) {
            missing = {h, i};
            first_missing = &missing;
          }
      throw Refused{"misses " + std::to_string(whole - seen.size()) + " of " + std::to_string(whole) +
                    " orbits, the first height " + console::format_shortest(missing.first) + " inclination " +
                    console::format_shortest(missing.second)};
    }
    // The figures in sweep order.
    result.values.reserve(values_.size());
    for (double h : heights)
      for (double i : inclinations) {
        // at() finds every pair, since a gap was refused above, and each orbit has exactly n
        // values because end_orbit checked its length. With n = 6, an orbit that came second in
        // the file but sorts first has its values 6 to 11 copied before 0 to 5.
        const Orbit& o = *seen.at({h, i});
        result.values.insert(result.values.end(), values_.begin() + static_cast<std::ptrdiff_t>(o.first_value),
                             values_.begin() + static_cast<std::ptrdiff_t>(o.first_value + n));
      }
    return result;
  }

  // Does not return, which is why callers may use an optional's value right after the check that
  // refuses.
  [[noreturn]] static void refuse(std::size_t line, const std::string& why) {
    throw Refused{"line " + std::to_string(line) + " " + why};
  }

 private:
  struct Orbit {
    double height;
    double inclination;
    std::size_t line;         // its first record's
    std::size_t first_value;  // in values_
  };

  bool in_first() const { return orbits_.size() == 1; }

  std::string not_a_number(std::size_t column, std::string_view field) const {
    return names_[column] + " " + cli_quoted(field) + " is not a number as skycov writes it";
  }
  // Keeps the reason on one line and short: control characters become '?', and a field over 40
  // bytes is cut. The cast keeps bytes from 0x80 up from counting as negative, and so as control
  // characters.
  static std::string cli_quoted(std::string_view field) {
    std::string text = "'";
    for (char c : field.substr(0, 40)) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return text + (field.size() > 40 ? "...'" : "'");
  }

  // The first orbit is exempt, as it defines the length. `line` is the line where the next orbit
  // starts, or the one after the last record.
  void end_orbit(std::size_t line) {
    if (orbits_.size() > 1 && at_ != survey_.size())
      refuse(line, "ends the orbit of height " + console::format_shortest(orbits_.back().height) + " inclination " +
                       console::format_shortest(orbits_.back().inclination) + " after " + std::to_string(at_) +
                       " of its " + std::to_string(survey_.size()) + " records");
  }
  // end_orbit must run before the push and the reset, because it reads the finished orbit's at_
  // and back(). The record's value is not yet in values_, so its size is the new orbit's first
  // index.
  void begin_orbit(std::size_t line, const double* inputs) {
    if (!orbits_.empty()) end_orbit(line);
    orbits_.push_back({inputs[height], inputs[inclination], line, values_.size()});
    at_ = 0;
  }

  bool passes_;
  bool revisit_;
  std::vector<std::string> names_;  // of the columns, as the header names them
  std::vector<bool> may_be_empty_;  // of each column
  // Declared after names_ and before fields_: members are initialised in this order, and each
  // takes its size from the one before.
  std::size_t columns_;
  std::size_t figure_;                    // the column of the figure read
  std::vector<std::string_view> fields_;  // of the record read
  double step_ = 0.0;
  std::vector<std::pair<double, double>> survey_;  // the first orbit's latitude and elevation of each record
  std::vector<Orbit> orbits_;
  std::size_t at_ = 0;  // the current orbit's records so far
  std::vector<double> values_;
};

}  // namespace

std::variant<TableInput, TableInputRefusal> read_table_csv(std::string_view text, request::PlotFigure figure) {
  constexpr std::string_view line_end = "\r\n";
  std::optional<Header> header;
  for (bool passes : {false, true})
    for (bool revisit : {false, true}) {
      Header h = header_of(passes, revisit);
      // The compared line includes its line end, so a header with fewer columns does not match the
      // start of a longer one.
      if (text.substr(0, h.line.size()) == h.line) header = std::move(h);
    }
  if (!header) return TableInputRefusal{"is not skycov's CSV: its first line is not the header of skycov's CSV"};
  const std::string key = request::plot_figure_key(figure);
  const std::size_t column =
      static_cast<std::size_t>(std::find(header->names.begin(), header->names.end(), key) - header->names.begin());
  if (column == header->names.size())
    return TableInputRefusal{"has no " + key + " column (written without " +
                             (request::is_revisit_figure(figure) ? "--revisit" : "--passes") +
                             "), which --plot-figure asks for"};
  // Taken before the header is moved into the Reader.
  std::size_t at = header->line.size();
  try {
    Reader reader(std::move(*header), column);
    std::size_t line = 1;
    while (at < text.size()) {
      ++line;
      const std::size_t end = text.find(line_end, at);
      const std::size_t feed = text.find('\n', at);
      // In a proper line the line feed is one past `end`. An earlier one is a bare LF, as in
      // "1,2\n3,4\r\n" where feed is 3 and end is 7; a last line without CR LF has no `end` at
      // all.
      if (end == std::string_view::npos || feed < end)
        Reader::refuse(line, "does not end with CR LF, as every line of skycov's CSV does");
      reader.record(line, text.substr(at, end - at));
      at = end + line_end.size();
    }
    return reader.finish(line + 1);
  } catch (Refused& refused) {
    return TableInputRefusal{std::move(refused.reason)};
  }
}

}  // namespace skycov
