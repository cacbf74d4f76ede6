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
#include "skycov/plot_file.hpp"
#include "skycov/progress.hpp"

namespace skycov {

namespace {

using geometry::real;

int usage_error(Console& io, const std::string& message) {
  io.err.write(cli::usage_error_report(cli::UsageError{message}));
  return cli::exit_usage;
}

// The figure of a cell that the plot draws (a duration without a pass: NaN).
double plotted(const request::Cell& cell, request::PlotFigure figure) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  switch (figure) {
    case request::PlotFigure::passes_per_day:
      return cell.passes_per_day;
    case request::PlotFigure::mean_pass_min:
      return cell.mean_pass_min.value_or(none);
    case request::PlotFigure::longest_pass_min:
      return cell.longest_pass_min.value_or(none);
    case request::PlotFigure::minutes_per_day:
      break;
  }
  return cell.minutes_per_day;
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
  TableSink(const cli::Options& options, Console& io, PlotFile& plot_file)
      : options_(options), request_(options.request), io_(io), plot_file_(plot_file) {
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
    if (request_.orbits.count() == 1) {
      write_latitude_plot(out);
    } else {
      report::SweepPlotInput plot{request_.orbits, request_.survey, options_.plot_figure, std::move(plot_values_)};
      report::write_svg_sweep_plot(out, plot);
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

  // The plot of a single orbit: the figure against latitude.
  void write_latitude_plot(console::Output& out) {
    const request::Survey& survey = request_.survey;
    report::PlotInput plot{request_.orbits.heights_km[0],
                           request_.orbits.inclinations_deg[0],
                           survey.step_deg,
                           survey.latitudes_deg,
                           survey.elevations_deg,
                           {},
                           options_.plot_figure};
    const std::size_t elevations = survey.elevations_deg.size();
    for (std::size_t j = 0; j < survey.latitudes_deg.size(); ++j)
      plot.values.emplace_back(plot_values_.begin() + static_cast<std::ptrdiff_t>(j * elevations),
                               plot_values_.begin() + static_cast<std::ptrdiff_t>((j + 1) * elevations));
    report::write_svg_plot(out, plot);
  }

  const cli::Options& options_;
  const request::Request& request_;
  Console& io_;
  PlotFile& plot_file_;
  std::vector<std::string> labels_;  // of the rows, for the progress line
  bool started_ = false;
  std::unique_ptr<report::TableWriter> writer_;
  std::vector<double> plot_values_;  // [orbit][latitude][elevation], the plot's figure
  int status_ = exit_report;
};

// A sweep's picture that cannot show all its latitude and elevation pairs.
std::optional<std::string> plot_refusal(const cli::Options& options) {
  // The plot's file and the table's are not the same: a plot written over
  // standard output would be torn by the table, or the table by the rename.
  if (options.plot && *options.plot != "-" && PlotFile::names_file_of(*options.plot, STDOUT_FILENO))
    return "skycov: --plot: " + cli::quoted_name(*options.plot) +
           " is standard output: use --plot - to write the plot there in place of the table";
  const request::Request& request = options.request;
  const std::size_t latitudes = request.survey.latitudes_deg.size(), elevations = request.survey.elevations_deg.size();
  const std::size_t pairs = latitudes * elevations;
  if (!options.plot || request.orbits.count() == 1 || pairs <= report::max_sweep_pairs) return std::nullopt;
  const std::string shape = std::to_string(latitudes) + " latitudes x " + std::to_string(elevations) + " elevations";
  const std::string most = std::to_string(report::max_sweep_pairs);
  if (report::is_heat_map(request.orbits.heights_km.size(), request.orbits.inclinations_deg.size()))
    return "skycov: --plot: a heat map of " + shape + " has " + std::to_string(pairs) + " panels, more than the " +
           most + " that fit; give fewer latitudes or elevations";
  return "skycov: --plot: a sweep's curves of " + shape + " are " + std::to_string(pairs) + ", more than the " + most +
         " that fit; give fewer latitudes or elevations";
}

// The tables of one run. The checks that need the model's own numbers come
// before anything is written or handed on, so that a refusal leaves nothing
// but its two lines on standard error.
int table(const cli::Options& options, Console& io, const geometry::Scanner* scanner) {
  if (const std::optional<std::string> refused = plot_refusal(options)) return usage_error(io, *refused);
  if (const std::optional<engine::Refusal> refused = engine::refusal(options.request)) {
    const std::string value = console::format_shortest(refused->value);
    const char* option = refused->subject == engine::Refusal::Subject::step ? "--step" : "--height";
    return usage_error(io, std::string("skycov: ") + option + ": " + value + " " + refused->reason);
  }
  PlotFile plot_file;
  TableSink sink(options, io, plot_file);
  engine::compute(options.request, sink, {scanner, io.progress});
  if (sink.status() != exit_report) return sink.status();
  sink.end();
  return sink.status();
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
    return table(std::get<cli::Options>(parsed), io, scanner);
  });
}

}  // namespace

int run_command_line(int argc, char* const argv[], Console& io) { return run(argc, argv, io, nullptr); }

int run_command_line(int argc, char* const argv[], Console& io, const geometry::Scanner& scanner) {
  return run(argc, argv, io, &scanner);
}

}  // namespace skycov
