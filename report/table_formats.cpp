#include "report/table_formats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "console/numio.hpp"
#include "report/dialogue_report.hpp"

namespace report {

namespace {

// The figures of a cell, in the order of their columns: each that a plot
// may draw, as request::plot_figure_keys lists them (the pass figures and
// the time-domain figures only when the table has them), then the slant
// range, which no plot draws.
struct Figure {
  const char* key = nullptr;
  request::PlotFigure figure = request::PlotFigure::minutes_per_day;
  bool slant_range = false;

  std::optional<double> value(const request::Cell& c) const {
    if (slant_range) return c.slant_range_km;
    return request::figure_value(c, figure);
  }
};

// A constant, which has nothing to destroy: the scan's threads may still be
// making a row's text while the program ends and runs the destructors of
// its static objects.
constexpr std::array<Figure, request::plot_figure_count + 1> cell_figures = [] {
  std::array<Figure, request::plot_figure_count + 1> figures{};
  for (std::size_t k = 0; k < request::plot_figure_count; ++k)
    figures[k] = {request::plot_figure_keys[k].key, request::plot_figure_keys[k].figure, false};
  figures[request::plot_figure_count] = {"slant_range_km", request::PlotFigure::minutes_per_day, true};
  return figures;
}();

bool shown(const Figure& figure, const request::Request& header) {
  if (figure.slant_range) return true;
  if (request::is_pass_figure(figure.figure)) return header.passes;
  if (request::is_revisit_figure(figure.figure)) return header.revisit;
  return true;
}

// The figures a table of this header shows, in the order of their columns,
// chosen once for each of the four kinds of table rather than at every cell.
const std::vector<const Figure*>& shown_figures(const request::Request& header) {
  // Made once and never destroyed, for the same threads.
  static const auto& tables = *[] {
    auto* kinds_made = new std::array<std::vector<const Figure*>, 4>;
    auto& kinds = *kinds_made;
    for (int kind = 0; kind < 4; ++kind) {
      request::Request shape;
      shape.passes = (kind & 1) != 0;
      shape.revisit = (kind & 2) != 0;
      for (const Figure& f : cell_figures)
        if (shown(f, shape)) kinds[static_cast<std::size_t>(kind)].push_back(&f);
    }
    return kinds_made;
  }();
  return tables[(header.passes ? 1u : 0u) + (header.revisit ? 2u : 0u)];
}

// A JSON number: the shortest form, but negative zero as "-0.0", which JSON
// readers take as a floating-point number where "-0" would be the integer 0.
void append_json_number(std::string& out, double value) {
  // Negative zero compares equal to 0.0, so only the sign bit tells the two apart.
  if (value == 0.0 && std::signbit(value)) {
    out += "-0.0";
  } else {
    console::append_shortest(out, value);
  }
}

std::string json_number(double value) {
  std::string out;
  append_json_number(out, value);
  return out;
}

// The decimals of the shortest fixed form of a finite value.
int decimals_of(double value) {
  char text[400];  // the longest fixed form of a double has 309 integer digits or 325 decimals
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  const std::to_chars_result done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  const std::string_view fixed(text, static_cast<std::size_t>(done.ptr - text));
  const std::size_t point = fixed.find('.');
  // 7.25 is four characters with the point at position 1, which gives 4 - 1 - 1 = 2 decimals. 10
  // has no point and gives 0.
  return point == std::string_view::npos ? 0 : static_cast<int>(fixed.size() - point - 1);
}

// JSON has no way to write infinity or NaN, so such numbers are stopped here for every format. The
// second argument names the value in the message.
void require_finite(double value, const char* what) {
  if (!std::isfinite(value)) throw std::logic_error(std::string("table: ") + what + " is not finite");
}

class TextRows final : public RowFormat {
 public:
  explicit TextRows(const request::Request& header) : RowFormat(header) {}

 private:
  void format(double, double, std::size_t j, const std::vector<request::Cell>& cells,
              std::string& line) const override {
    line += layout::row_start(header().survey.latitudes_deg[j]);
    for (const request::Cell& cell : cells) line += layout::cell(cell.minutes_per_day);
    line += "\n";
    if (header().passes) {
      // Under each latitude's row, its pass figures, labelled as wide as a
      // row's start so that they stand in the same columns.
      line += "  passes/day";
      for (const request::Cell& cell : cells) line += console::format_fixed(cell.passes_per_day, 12, 2);
      line += "\n  mean min  ";
      for (const request::Cell& cell : cells) line += duration(cell.mean_pass_min);
      line += "\n longest min";
      for (const request::Cell& cell : cells) line += duration(cell.longest_pass_min);
      line += "\n";
    }
    if (header().revisit) {
      // Then the time-domain figures, each as the mean over the station
      // longitudes and, under it, the worst.
      for (const request::RevisitFigure& r : request::revisit_figures)
        for (bool worst : {false, true}) {
          line += worst ? "     worst  " : r.label;
          for (const request::Cell& cell : cells) {
            line += duration(r.value(worst ? cell.revisit_worst : cell.revisit_mean), r.decimals);
          }
          line += "\n";
        }
    }
  }

  static std::string duration(const std::optional<double>& minutes, int decimals = 1) {
    return minutes ? console::format_fixed(*minutes, 12, decimals) : std::string(11, ' ') + "-";
  }
};

class TextWriter final : public TableWriter {
 public:
  explicit TextWriter(console::Output& out) : TableWriter(out, request::TableFormat::text) {}

 private:
  void write_begin() override {}
  void write_orbit(bool first) override {
    const request::Request& h = header();
    const OrbitHeader& o = current_orbit();
    // An empty line between two orbits' tables.
    out_.write(std::string(first ? "" : "\n") + "Height " + console::format_shortest(o.height_km) +
               " km, inclination " + console::format_shortest(o.inclination_deg) + " degrees, step " +
               console::format_shortest(h.survey.step_deg) + " degrees\n");
    out_.write(std::string(layout::heading) + "\n");
    out_.write(layout::height_line(o.height_km) + "\n");
    out_.write(layout::slant_range_line(o.max_slant_range_km) + "\n");
    int decimals = 1;
    for (double e : h.survey.elevations_deg) decimals = std::max(decimals, std::min(decimals_of(e), 4));
    std::string line = "\n" + std::string(layout::elevations_label);
    for (double e : h.survey.elevations_deg) line += layout::elevation(e, decimals);
    out_.write(line + "\n" + std::string(layout::latitudes_label) + "\n");
  }
  void write_end() override {}
};

// The inputs that every CSV record and JSON cell of an orbit repeats.
void append_input_fields(std::string& fields, const request::Request& h, double height_km, double inclination_deg,
                         bool json) {
  const std::pair<const char*, double> inputs[] = {
      {"height_km", height_km}, {"inclination_deg", inclination_deg}, {"step_deg", h.survey.step_deg}};
  bool first = true;
  for (const auto& [key, value] : inputs) {
    if (!first) fields += ',';
    first = false;
    if (json) {
      fields += '"';
      fields += key;
      fields += "\":";
      append_json_number(fields, value);
    } else {
      console::append_shortest(fields, value);
    }
  }
}

// RFC 4180 ends every record, the header's too, with CR LF.
constexpr std::string_view csv_line_end = "\r\n";

class CsvRows final : public RowFormat {
 public:
  explicit CsvRows(const request::Request& header) : RowFormat(header) {}

 private:
  void format(double height_km, double inclination_deg, std::size_t j, const std::vector<request::Cell>& cells,
              std::string& records) const override {
    const std::size_t start = records.size();
    append_input_fields(records, header(), height_km, inclination_deg, false);
    records += ',';
    console::append_shortest(records, header().survey.latitudes_deg[j]);
    records += ',';
    // Each record begins with the same fields, copied from the first.
    const std::size_t start_length = records.size() - start;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) records.append(records, start, start_length);
      console::append_shortest(records, header().survey.elevations_deg[i]);
      for (const Figure* f : shown_figures(header())) {
        const std::optional<double> value = f->value(cells[i]);
        records += ',';
        if (value) console::append_shortest(records, *value);
      }
      records += csv_line_end;
    }
  }
};

class CsvWriter final : public TableWriter {
 public:
  explicit CsvWriter(console::Output& out) : TableWriter(out, request::TableFormat::csv) {}

 private:
  void write_begin() override {
    std::string line = "height_km,inclination_deg,step_deg,latitude_deg,elevation_deg";
    for (const Figure* f : shown_figures(header())) {
      line += ',';
      line += f->key;
    }
    out_.write(line + std::string(csv_line_end));
  }
  void write_orbit(bool) override {}
  void write_end() override {}
};

// Each cell after a comma and a line feed: the writer leaves out the comma
// before the first cell of all.
class JsonRows final : public RowFormat {
 public:
  explicit JsonRows(const request::Request& header) : RowFormat(header) {}

 private:
  void format(double height_km, double inclination_deg, std::size_t j, const std::vector<request::Cell>& cells,
              std::string& text) const override {
    const std::size_t start = text.size();
    text += ",\n{";
    append_input_fields(text, header(), height_km, inclination_deg, true);
    text += ",\"latitude_deg\":";
    append_json_number(text, header().survey.latitudes_deg[j]);
    // Each cell begins with the same keys, copied from the first.
    const std::size_t start_length = text.size() - start;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text.append(text, start, start_length);
      text += ",\"elevation_deg\":";
      append_json_number(text, header().survey.elevations_deg[i]);
      for (const Figure* f : shown_figures(header())) {
        const std::optional<double> value = f->value(cells[i]);
        text += ",\"";
        text += f->key;
        text += "\":";
        if (value) {
          append_json_number(text, *value);
        } else {
          text += "null";
        }
      }
      text += '}';
    }
  }
};

class JsonWriter final : public TableWriter {
 public:
  explicit JsonWriter(console::Output& out) : TableWriter(out, request::TableFormat::json) {}

 private:
  // The inputs at the top, lists in full.
  void write_begin() override {
    const request::Request& h = header();
    std::string top = "{";
    const std::pair<const char*, const std::vector<double>*> lists[] = {
        {"heights_km", &h.orbits.heights_km}, {"inclinations_deg", &h.orbits.inclinations_deg}};
    for (const auto& [key, values] : lists) top += "\"" + std::string(key) + "\":" + json_list(*values) + ",";
    top += "\"step_deg\":" + json_number(h.survey.step_deg) +
           ",\"latitudes_deg\":" + json_list(h.survey.latitudes_deg) +
           ",\"elevations_deg\":" + json_list(h.survey.elevations_deg) +
           ",\"passes\":" + (h.passes ? "true" : "false") + revisit_inputs(h) +
           ",\"shard\":" + std::to_string(h.shard) + ",\"shards\":" + std::to_string(h.shards) + ",\"cells\":[";
    out_.write(top);
  }
  void write_orbit(bool) override {}
  void write_row(const std::string& text) override {
    out_.write(any_cell_ || text.empty() ? std::string_view(text) : std::string_view(text).substr(1));
    any_cell_ = any_cell_ || !text.empty();
  }
  void write_end() override { out_.write(any_cell_ ? "\n]}\n" : "]}\n"); }

  // With the time-domain figures, what they were taken over.
  static std::string revisit_inputs(const request::Request& h) {
    if (!h.revisit) return "";
    const request::Window& w = h.window;
    const request::Constellation& c = h.constellation;
    std::string inputs = ",\"revisit\":{\"days\":" + json_number(w.days);
    if (w.station_longitudes_deg.empty()) {
      inputs += ",\"longitudes\":" + std::to_string(w.longitudes);
    } else {
      inputs += ",\"station_longitudes_deg\":" + json_list(w.station_longitudes_deg);
    }
    return inputs + ",\"node_longitude_deg\":" + json_number(w.node_longitude_deg) + ",\"walker\":[" +
           std::to_string(c.total) + "," + std::to_string(c.planes) + "," + std::to_string(c.phasing) +
           "],\"j2\":" + (w.j2 ? "true" : "false") + "}";
  }
  static std::string json_list(const std::vector<double>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i) list += (i == 0 ? "" : ",") + json_number(values[i]);
    return list + "]";
  }

  // Whether some cell has been written, which decides both the comma and the form of the ending.
  bool any_cell_ = false;
};

// The checks of a header that every table makes before it is begun.
void require_table(const request::Request& header) {
  if (header.survey.latitudes_deg.empty() || header.survey.elevations_deg.empty())
    throw std::logic_error("table: no latitudes or no elevations");
  for (double h : header.orbits.heights_km) require_finite(h, "a height");
  for (double i : header.orbits.inclinations_deg) require_finite(i, "an inclination");
  require_finite(header.survey.step_deg, "the step");
  for (double lat : header.survey.latitudes_deg) require_finite(lat, "a latitude");
  for (double e : header.survey.elevations_deg) require_finite(e, "an elevation");
}

}  // namespace

void RowFormat::text(double height_km, double inclination_deg, std::size_t j, const std::vector<request::Cell>& cells,
                     std::string& out) const {
  if (j >= header_.survey.latitudes_deg.size())
    throw std::logic_error("table: row " + std::to_string(j) + " out of order");
  if (cells.size() != header_.survey.elevations_deg.size()) throw std::logic_error("table: a cell per elevation");
  require_finite(height_km, "the height");
  require_finite(inclination_deg, "the inclination");
  for (const request::Cell& cell : cells)
    for (const Figure* f : shown_figures(header_)) {
      const std::optional<double> value = f->value(cell);
      if (value) require_finite(*value, "a cell");
    }
  out.clear();
  format(height_km, inclination_deg, j, cells, out);
}

std::string RowFormat::text(double height_km, double inclination_deg, std::size_t j,
                            const std::vector<request::Cell>& cells) const {
  std::string out;
  text(height_km, inclination_deg, j, cells, out);
  return out;
}

std::unique_ptr<RowFormat> make_row_format(request::TableFormat format, const request::Request& header) {
  require_table(header);
  switch (format) {
    case request::TableFormat::text:
      return std::unique_ptr<RowFormat>(new TextRows(header));
    case request::TableFormat::csv:
      return std::unique_ptr<RowFormat>(new CsvRows(header));
    case request::TableFormat::json:
      return std::unique_ptr<RowFormat>(new JsonRows(header));
  }
  throw std::logic_error("table: unknown format");
}

void TableWriter::begin(const request::Request& header) {
  if (stage_ != Stage::before) throw std::logic_error("table: begin after begin");
  rows_ = make_row_format(format_, header);
  header_ = header;
  stage_ = Stage::orbits;
  write_begin();
}

void TableWriter::orbit(const OrbitHeader& orbit) {
  if (stage_ != Stage::orbits || (in_orbit_ && next_row_ != header_.survey.latitudes_deg.size()))
    throw std::logic_error("table: orbit before the last row of the orbit before");
  require_finite(orbit.height_km, "the height");
  require_finite(orbit.inclination_deg, "the inclination");
  require_finite(orbit.max_slant_range_km, "the slant range");
  orbit_ = orbit;
  in_orbit_ = true;
  next_row_ = 0;
  write_orbit(orbits_++ == 0);
}

void TableWriter::require_turn(std::size_t j) const {
  if (stage_ != Stage::orbits || !in_orbit_ || j != next_row_ || j >= header_.survey.latitudes_deg.size())
    throw std::logic_error("table: row " + std::to_string(j) + " out of order");
}

void TableWriter::row(std::size_t j, const std::vector<request::Cell>& cells) {
  require_turn(j);  // before the cells' checks, as it always came
  write_row_text(j, rows_->text(orbit_.height_km, orbit_.inclination_deg, j, cells));
}

// Checks the turn itself as well, so that text handed to it directly keeps to the same order.
void TableWriter::write_row_text(std::size_t j, const std::string& text) {
  require_turn(j);
  // Raised before the write, so a row whose write throws still counts as taken.
  ++next_row_;
  write_row(text);
}

void TableWriter::end() {
  if (stage_ != Stage::orbits || (in_orbit_ && next_row_ != header_.survey.latitudes_deg.size()))
    throw std::logic_error("table: end before the last row");
  stage_ = Stage::ended;
  write_end();
}

std::unique_ptr<TableWriter> make_table_writer(request::TableFormat format, console::Output& out) {
  switch (format) {
    case request::TableFormat::text:
      return std::unique_ptr<TableWriter>(new TextWriter(out));
    case request::TableFormat::csv:
      return std::unique_ptr<TableWriter>(new CsvWriter(out));
    case request::TableFormat::json:
      return std::unique_ptr<TableWriter>(new JsonWriter(out));
  }
  throw std::logic_error("table: unknown format");
}

}  // namespace report
