#include "skycov/command_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "cli/quoting.hpp"
#include "console/numio.hpp"
#include "engine/engine.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "numeric/extended.hpp"
#include "report/plot_svg.hpp"
#include "report/sweep_plot.hpp"
#include "report/table_formats.hpp"
#include "request/request.hpp"
#include "skycov/interrupts.hpp"
#include "skycov/pass_list_output.hpp"
#include "skycov/picture_render.hpp"
#include "skycov/plot_file.hpp"
#include "skycov/progress.hpp"
#include "skycov/table_input.hpp"
#include "skycov/timeline_picture.hpp"

namespace skycov {

namespace {

using geometry::real;

int usage_error(Console& io, const std::string& message) {
  io.err.write(cli::usage_error_report(cli::UsageError{message}));
  return cli::exit_usage;
}

// The figure of a cell that the plot draws (a duration without a pass: NaN).
double plotted(const request::Cell& cell, request::PlotFigure figure) {
  return request::figure_value(cell, figure).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The exit statuses of --plot-from: a file that is not one survey of the
// program's CSV (EX_DATAERR), and one that cannot be read (EX_NOINPUT).
constexpr int exit_data_error = 65;
constexpr int exit_no_input = 66;

// The picture of the request's orbits as SVG: the figure against latitude
// for a single orbit, else the sweep's picture; or the timeline of the
// passes, which takes no figure. `values` holds the figure of every orbit,
// latitude and elevation, in that order.
void write_svg_picture(console::Output& out, const request::Request& request, const cli::Options& options,
                       std::vector<double> values) {
  if (options.plot_timeline) return write_timeline_picture(out, request);
  const request::Survey& survey = request.survey;
  const request::PlotFigure figure = options.plot_figure;
  if (request.orbits.count() != 1) {
    report::SweepPlotInput plot{request.orbits, survey, figure, std::move(values)};
    plot.scale = options.plot_scale;
    report::write_svg_sweep_plot(out, plot);
    return;
  }
  report::PlotInput plot{request.orbits.heights_km[0],
                         request.orbits.inclinations_deg[0],
                         survey.step_deg,
                         survey.latitudes_deg,
                         survey.elevations_deg,
                         {},
                         figure};
  if (options.plot_mark) plot.station_latitude_deg = *options.plot_mark;
  const std::size_t elevations = survey.elevations_deg.size();
  for (std::size_t j = 0; j < survey.latitudes_deg.size(); ++j)
    plot.values.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(j * elevations),
                             values.begin() + static_cast<std::ptrdiff_t>((j + 1) * elevations));
  report::write_svg_plot(out, plot);
}

// The picture in the file format asked for, written to `out`: SVG as it is
// formed, PNG and PDF drawn from it by the companion at `renderer`. False
// when the companion could not draw it: its line is then on io.err and
// nothing is written.
bool write_picture(console::Output& out, const cli::Options& options, const std::string& renderer,
                   const request::Request& request, std::vector<double> values, Console& io) {
  if (options.plot_format == cli::PlotFormat::svg) {
    write_svg_picture(out, request, options, std::move(values));
    return true;
  }
  console::MemoryOutput svg;
  write_svg_picture(svg, request, options, std::move(values));
  const Rendering drawn = render_svg(renderer, cli::plot_format_name(options.plot_format), svg.text());
  if (!drawn.done) {
    io.err.write("skycov: --plot: the picture could not be drawn: " + drawn.why + "\n");
    return false;
  }
  out.write(drawn.bytes);
  return true;
}

// The text of the tables' rows, made on the scan's threads.
class TableRowText final : public engine::RowText {
 public:
  explicit TableRowText(std::unique_ptr<report::RowFormat> format) : format_(std::move(format)) {}
  void text(const engine::Orbit& orbit, std::size_t row, const std::vector<request::Cell>& cells,
            std::string& out) const override {
    format_->text(orbit.height_km, orbit.inclination_deg, row, cells, out);
  }

 private:
  std::unique_ptr<report::RowFormat> format_;
};

// The tables (or the plot) of one run, written as the engine hands on the
// rows: each row's records at once, nothing of them kept. A plot keeps one
// double per cell, its figure.
class TableSink final : public engine::Sink {
 public:
  TableSink(const cli::Options& options, Console& io, PlotFile& plot_file, std::string renderer)
      : options_(options), request_(options.request), io_(io), plot_file_(plot_file), renderer_(std::move(renderer)) {
    // What the plot holds through the run is had before the scan's threads
    // are counted against the memory left, and before any record is
    // written: its figures, all of them, and the thread that removes its
    // unfinished file when a signal ends the run. Memory that runs out for
    // them ends the run before it has written anything.
    if (options_.plot) {
      plot_values_.reserve(request_.orbits.count() * request_.survey.latitudes_deg.size() *
                           request_.survey.elevations_deg.size());
      if (!plot_only()) interrupts::watch();
    }
    // The progress line's labels, only for a progress line: 1801 of them
    // took a fifth of a millisecond.
    if (io_.progress == nullptr) return;
    for (double latitude : request_.survey.latitudes_deg) labels_.push_back(console::format_shortest(latitude));
  }
  int status() const { return status_; }

  bool orbit(const engine::Orbit& orbit, const geometry::FormedRun& run) override {
    if (!started_ && !start()) return false;
    if (writer_) writer_->orbit({orbit.height_km, orbit.inclination_deg, run.mslr.value()});
    if (io_.progress != nullptr) io_.progress->begin(labels_);
    return true;
  }

  void row(const engine::Orbit&, std::size_t j, const std::vector<request::Cell>& cells) override {
    if (options_.plot)
      for (const request::Cell& cell : cells) plot_values_.push_back(plotted(cell, options_.plot_figure));
    if (writer_) writer_->row(j, cells);
    if (io_.interactive) io_.out.deliver();
  }

  // The tables alone may have their rows' text made ahead; a plot takes the
  // cells' figures.
  std::shared_ptr<const engine::RowText> text_maker() const override {
    if (options_.plot) return nullptr;
    return std::make_shared<TableRowText>(report::make_row_format(options_.format, request_));
  }
  void row_text(const engine::Orbit&, std::size_t j, const std::string& text) override {
    if (writer_) writer_->write_row_text(j, text);
    if (io_.interactive) io_.out.deliver();
  }

  // After the last row: the tables' end, or the plot.
  void end() {
    if (writer_) writer_->end();
    if (!options_.plot) return;
    console::Output& out = plot_only() ? io_.out : plot_file_.out();
    if (!write_picture(out, options_, renderer_, request_, std::move(plot_values_), io_)) {
      status_ = exit_plot_failed;
      return;
    }
    if (!plot_only() && !plot_file_.commit()) {
      io_.err.write(plot_file_.failure_report());
      status_ = exit_plot_failed;
    }
  }

 private:
  bool plot_only() const { return options_.plot && *options_.plot == "-"; }

  // Before the first orbit's rows, once no fault has come from its
  // quantities: the plot's file is opened, so that a path that cannot be
  // written ends the run at once and a fault leaves no empty file behind,
  // and the tables begin.
  bool start() {
    started_ = true;
    if (options_.plot && !plot_only() && !plot_file_.open(*options_.plot)) {
      io_.err.write(plot_file_.failure_report());
      status_ = exit_plot_failed;
      return false;
    }
    // With --plot - the picture takes the tables' place on standard output.
    if (plot_only()) return true;
    writer_ = report::make_table_writer(options_.format, io_.out);
    writer_->begin(request_);
    return true;
  }

  const cli::Options& options_;
  const request::Request& request_;
  Console& io_;
  PlotFile& plot_file_;
  std::string renderer_;             // of PNG and PDF
  std::vector<std::string> labels_;  // of the rows, for the progress line
  bool started_ = false;
  std::unique_ptr<report::TableWriter> writer_;
  std::vector<double> plot_values_;  // [orbit][latitude][elevation], the plot's figure
  int status_ = exit_report;
};

// A plot's file that is standard output's, or a picture that cannot be
// drawn in the format asked for by this build.
std::optional<std::string> plot_file_refusal(const cli::Options& options) {
  // The plot's file and the table's are not the same: a plot written over
  // standard output would be torn by the table, or the table by the rename.
  if (options.plot && *options.plot != "-" && PlotFile::names_file_of(*options.plot, STDOUT_FILENO))
    return "skycov: --plot: " + cli::quoted_name(*options.plot) +
           " is standard output: use --plot - to write the plot there in place of the table";
  if (options.plot && options.plot_format != cli::PlotFormat::svg && !renderer_built())
    return std::string(
        "skycov: --plot: PNG and PDF need librsvg, which this skycov was built without (Debian: "
        "librsvg2-dev)");
  return std::nullopt;
}

// The companion that draws PNG and PDF, when the plot is one: "" for SVG;
// nothing when it is not to be found (its line is then on io.err).
std::optional<std::string> find_plot_renderer(const cli::Options& options, Console& io) {
  if (!options.plot || options.plot_format == cli::PlotFormat::svg) return std::string();
  std::optional<std::string> renderer = find_renderer();
  if (!renderer)
    io.err.write("skycov: --plot: skycov-render, which draws PNG and PDF, is not at " + renderer_places() + "\n");
  return renderer;
}

// A sweep's picture that cannot show all its latitude and elevation pairs.
std::optional<std::string> pairs_refusal(const request::Request& request) {
  const std::size_t latitudes = request.survey.latitudes_deg.size(), elevations = request.survey.elevations_deg.size();
  const std::size_t pairs = latitudes * elevations;
  if (request.orbits.count() == 1 || pairs <= report::max_sweep_pairs) return std::nullopt;
  const std::string shape = std::to_string(latitudes) + " latitudes x " + std::to_string(elevations) + " elevations";
  const std::string most = std::to_string(report::max_sweep_pairs);
  if (report::is_heat_map(request.orbits.heights_km.size(), request.orbits.inclinations_deg.size()))
    return "skycov: --plot: a heat map of " + shape + " has " + std::to_string(pairs) + " panels, more than the " +
           most + " that fit; give fewer latitudes or elevations";
  return "skycov: --plot: a sweep's curves of " + shape + " are " + std::to_string(pairs) + ", more than the " + most +
         " that fit; give fewer latitudes or elevations";
}

// The checks that need the model's own numbers, as a usage error's message.
std::optional<std::string> model_refusal(const request::Request& request) {
  const std::optional<engine::Refusal> refused = engine::refusal(request);
  if (!refused) return std::nullopt;
  const std::string value = console::format_shortest(refused->value);
  const char* option = refused->subject == engine::Refusal::Subject::step ? "--step" : "--height";
  return std::string("skycov: ") + option + ": " + value + " " + refused->reason;
}

// The tables of one run. The checks that need the model's own numbers come
// before anything is written or handed on, so that a refusal leaves nothing
// but its two lines on standard error.
int table(const cli::Options& options, Console& io, const geometry::Scanner* scanner) {
  if (const std::optional<std::string> refused = plot_file_refusal(options)) return usage_error(io, *refused);
  if (options.plot)
    if (const std::optional<std::string> refused = pairs_refusal(options.request)) return usage_error(io, *refused);
  if (const std::optional<std::string> refused = model_refusal(options.request)) return usage_error(io, *refused);
  const std::optional<std::string> renderer = find_plot_renderer(options, io);
  if (!renderer) return exit_plot_failed;
  PlotFile plot_file;
  TableSink sink(options, io, plot_file, *renderer);
  engine::compute(options.request, sink, {scanner, io.progress});
  if (sink.status() != exit_report) return sink.status();
  sink.end();
  return sink.status();
}

// The whole of a file, or of standard input for "-". False with errno set
// when it cannot be read.
bool read_whole(const std::string& path, std::string& text) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  const int error = errno;
  if (!standard_input) ::close(fd);
  errno = error;
  return got == 0;
}

// --plot-from: the picture of the program's own CSV, as the run that wrote
// it (or the sweep whose shards it joins) draws it. Nothing is written
// unless the file is one whole survey.
int plot_from(const cli::Options& options, Console& io) {
  if (const std::optional<std::string> refused = plot_file_refusal(options)) return usage_error(io, *refused);
  const std::string& path = *options.plot_from;
  const std::string name = path == "-" ? "standard input" : cli::quoted_name(path);
  std::string text;
  if (!read_whole(path, text)) {
    io.err.write("skycov: --plot-from: " + name + " could not be read: " + std::strerror(errno) + "\n");
    return exit_no_input;
  }
  std::variant<TableInput, TableInputRefusal> read = read_table_csv(text, options.plot_figure);
  std::string().swap(text);
  if (const auto* refused = std::get_if<TableInputRefusal>(&read)) {
    io.err.write("skycov: --plot-from: " + name + " " + refused->reason + "\n");
    return exit_data_error;
  }
  TableInput& input = std::get<TableInput>(read);
  if (const std::optional<std::string> refused = pairs_refusal(input.request)) {
    io.err.write(*refused + " (" + name + ")\n");
    return exit_data_error;
  }
  const std::optional<std::string> renderer = find_plot_renderer(options, io);
  if (!renderer) return exit_plot_failed;
  const bool to_output = *options.plot == "-";
  PlotFile plot_file;
  if (!to_output && !plot_file.open(*options.plot)) {
    io.err.write(plot_file.failure_report());
    return exit_plot_failed;
  }
  console::Output& out = to_output ? io.out : plot_file.out();
  if (!write_picture(out, options, *renderer, input.request, std::move(input.values), io)) return exit_plot_failed;
  if (!to_output && !plot_file.commit()) {
    io.err.write(plot_file.failure_report());
    return exit_plot_failed;
  }
  return exit_report;
}

// --pass-list: the passes of the window, written as they are found.
int pass_list(const cli::Options& options, Console& io) {
  if (const std::optional<std::string> refused = model_refusal(options.request)) return usage_error(io, *refused);
  write_pass_list(options.request, options.format == request::TableFormat::json, io.out);
  return exit_report;
}

int run(int argc, char* const argv[], Console& io, const geometry::Scanner* scanner) {
  const cli::ParseResult parsed = cli::parse(argc, argv);
  if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
    io.err.write(cli::usage_error_report(*error));
    return cli::exit_usage;
  }
  return run_guarded(io, [&] {
    if (std::holds_alternative<cli::ShowHelp>(parsed)) {
      io.out.write(cli::help_text());
      return exit_report;
    }
    if (std::holds_alternative<cli::ShowVersion>(parsed)) {
      io.out.write(cli::version_text());
      // Which implementation of the extended format this build computes with.
      io.out.write(std::string("extended format: ") + num::extended_backend + "\n");
      return exit_report;
    }
    const cli::Options& options = std::get<cli::Options>(parsed);
    if (options.plot_from) return plot_from(options, io);
    if (options.pass_list) return pass_list(options, io);
    return table(options, io, scanner);
  });
}

}  // namespace

int run_command_line(int argc, char* const argv[], Console& io) { return run(argc, argv, io, nullptr); }

int run_command_line(int argc, char* const argv[], Console& io, const geometry::Scanner& scanner) {
  return run(argc, argv, io, &scanner);
}

}  // namespace skycov
