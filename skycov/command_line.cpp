#include "skycov/command_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "console/numio.hpp"
#include "engine/engine.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "numeric/extended.hpp"
#include "report/plot_svg.hpp"
#include "report/table_formats.hpp"
#include "skycov/progress.hpp"

namespace skycov {

namespace {

using geometry::real;

report::TableFormat table_format(cli::Format format) {
  switch (format) {
    case cli::Format::csv:
      return report::TableFormat::csv;
    case cli::Format::json:
      return report::TableFormat::json;
    case cli::Format::text:
      break;
  }
  return report::TableFormat::text;
}

int usage_error(Console& io, const std::string& message) {
  io.err.write(cli::usage_error_report(cli::UsageError{message}));
  return cli::exit_usage;
}

// The file of a plot: created (or emptied) when it is opened, its text held
// back and written when it is closed.
struct PlotFile {
  int fd = -1;
  int error = 0;
  std::unique_ptr<console::FdOutput> output;

  bool open(const std::string& path) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      return false;
    }
    output = std::make_unique<console::FdOutput>(fd, /*hold_back=*/true);
    return true;
  }
  console::Output& out() { return *output; }
  bool close() {
    output->deliver();
    const bool written = !output->failed();
    if (!written) error = output->error();
    output.reset();
    if (::close(fd) != 0 && written) {
      error = errno;
      fd = -1;
      return false;
    }
    fd = -1;
    return written;
  }
  ~PlotFile() {
    output.reset();
    if (fd >= 0) ::close(fd);
  }
};

// The table (or the plot) of one run, written as the engine hands on the
// rows.
class TableSink final : public engine::Sink {
 public:
  TableSink(const cli::Options& options, Console& io, PlotFile& plot_file)
      : options_(options), io_(io), plot_file_(plot_file) {}
  int status() const { return status_; }

  bool orbit(const engine::Orbit& orbit, const geometry::FormedRun& run) override {
    run.hand_on();
    // The plot's file is opened before the scan, once no fault can come from
    // the run's quantities, so that a path that cannot be written ends the
    // run at once and a fault leaves no empty file behind.
    if (options_.plot && !plot_only() && !plot_file_.open(*options_.plot)) {
      io_.err.write("skycov: --plot: '" + *options_.plot + "' cannot be written: " + std::strerror(plot_file_.error) +
                    "\n");
      status_ = exit_write_failed;
      return false;
    }
    report::TableHeader header;
    header.height_km = orbit.height_km;
    header.inclination_deg = orbit.inclination_deg;
    header.step_deg = options_.step_deg;
    header.max_slant_range_km = run.mslr.value();
    header.latitudes_deg = options_.latitudes_deg;
    header.elevations_deg = options_.elevations_deg;
    header.passes = options_.passes;
    // With --plot - the picture takes the table's place on standard output.
    if (!plot_only()) {
      writer_ = report::make_table_writer(table_format(options_.format), io_.out);
      writer_->begin(header);
    }
    plot_ = report::PlotInput{orbit.height_km,        orbit.inclination_deg,   options_.step_deg,
                              options_.latitudes_deg, options_.elevations_deg, {}};
    if (io_.progress != nullptr) {
      std::vector<std::string> labels;
      for (double latitude : options_.latitudes_deg) labels.push_back(console::format_shortest(latitude));
      io_.progress->begin(labels);
    }
    return true;
  }

  void row(const engine::Orbit&, std::size_t j, const std::vector<engine::Cell>& cells) override {
    std::vector<double>& minutes = plot_.minutes.emplace_back();
    std::vector<report::Cell> row(cells.size());
    for (std::size_t l = 0; l < cells.size(); ++l) {
      const engine::Cell& cell = cells[l];
      row[l].minutes_per_day = cell.minutes_per_day;
      minutes.push_back(cell.minutes_per_day);
      if (!options_.passes) continue;
      row[l].passes_per_day = cell.passes_per_day;
      if (cell.has_passes) {
        row[l].mean_pass_min = cell.mean_pass_min;
        row[l].longest_pass_min = cell.longest_pass_min;
      }
    }
    if (writer_) writer_->row(j, row);
    if (io_.interactive) io_.out.deliver();
  }

  // After the last row: the table's end, or the plot.
  void end() {
    if (writer_) writer_->end();
    if (plot_only()) {
      report::write_svg_plot(io_.out, plot_);
    } else if (options_.plot) {
      report::write_svg_plot(plot_file_.out(), plot_);
      if (!plot_file_.close()) {
        io_.err.write("skycov: --plot: '" + *options_.plot +
                      "' could not be written: " + std::strerror(plot_file_.error) + "\n");
        status_ = exit_write_failed;
      }
    }
  }

 private:
  bool plot_only() const { return options_.plot && *options_.plot == "-"; }

  const cli::Options& options_;
  Console& io_;
  PlotFile& plot_file_;
  std::unique_ptr<report::TableWriter> writer_;
  report::PlotInput plot_;
  int status_ = exit_report;
};

// The table of one run. The checks that need the model's own numbers come
// before anything is written or handed on, so that a refusal leaves nothing
// but its two lines on standard error.
int table(const cli::Options& options, Console& io, const geometry::Scanner* scanner) {
  engine::Request request;
  request.heights_km = {options.height_km};
  request.inclinations_deg = {options.inclination_deg};
  request.latitudes_deg = options.latitudes_deg;
  request.elevations_deg = options.elevations_deg;
  request.step_deg = options.step_deg;
  request.passes = options.passes;
  request.threads = options.threads.value_or(0);
  if (const std::optional<engine::Refusal> refused = engine::refusal(request)) {
    const std::string value = console::format_shortest(refused->value);
    if (refused->subject == engine::Refusal::Subject::step)
      return usage_error(io, "skycov: --step: " + value + " " + refused->reason);
    return usage_error(io, "skycov: --latitudes: " + value + " with --step " +
                               console::format_shortest(options.step_deg) + ": " + refused->reason);
  }
  PlotFile plot_file;
  TableSink sink(options, io, plot_file);
  engine::compute(request, sink, {scanner, io.progress});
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
