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
#include "geometry/constants.hpp"
#include "geometry/passes.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "numeric/extended.hpp"
#include "report/plot_svg.hpp"
#include "report/table_formats.hpp"
#include "skycov/progress.hpp"
#include "skycov/row_scans.hpp"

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

// The latitude at which a row is scanned, rad. A southern observer sees the
// tracks of a northern one at the same latitude mirrored in the equator,
// with the ascending node turned by half a circle; over all node positions
// they are the same tracks, so a southern row is the northern row of the
// same latitude. (The node triangle itself is solved for northern
// latitudes: sin(lat) / sin(tonode) is the sine of an angle at the node.)
real scan_latitude(double latitude_deg) { return geometry::RAD * real(std::fabs(latitude_deg)); }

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

// The table of one run. The checks that need the model's own numbers (the
// count of node positions, a slant range with no value) come before anything
// is written or handed on, so that a refusal leaves nothing but its two lines
// on standard error.
int table(const cli::Options& options, Console& io, const geometry::Scanner* scanner) {
  const std::vector<real> elevations(options.elevations_deg.begin(), options.elevations_deg.end());
  geometry::FormedRun run =
      geometry::form_run(options.height_km, options.inclination_deg, options.step_deg, elevations);
  // The sound evaluation: the dialogue's bits outside the band, the model's
  // sound value and no math-function report inside it.
  run.q.evaluation = geometry::Evaluation::sound;
  const geometry::RunQuantities& q = run.q;
  // A step so small that RAD step underflows or TWOPI / scanstep overflows
  // faults as it is formed: too small as well.
  if (run.steps.faulted() || q.nrsteps >= geometry::nrsteps_limit)
    return usage_error(io, "skycov: --step: " + console::format_shortest(options.step_deg) +
                               " is too small: more than 2147483647 node positions");
  // Below about 9.4e-14 km the model's slant range has no value: the
  // radicand (height + REARTH)^2 - REARTH2, with the double REARTH2, is
  // negative there, and sqrt reports.
  if (run.slant_range.reported())
    return usage_error(io, "skycov: --height: " + console::format_shortest(options.height_km) +
                               " is too low: below about 9.4e-14 km the model's slant range has no value");
  std::vector<real> lat;
  for (double latitude : options.latitudes_deg) lat.push_back(scan_latitude(latitude));

  run.hand_on();

  // The plot's file is opened before the scan, once no fault can come from
  // the run's quantities, so that a path that cannot be written ends the run
  // at once and a fault leaves no empty file behind.
  const bool plot_only = options.plot && *options.plot == "-";
  PlotFile plot_file;
  if (options.plot && !plot_only && !plot_file.open(*options.plot)) {
    io.err.write("skycov: --plot: '" + *options.plot + "' cannot be written: " + std::strerror(plot_file.error) + "\n");
    return exit_write_failed;
  }

  report::TableHeader header;
  header.height_km = options.height_km;
  header.inclination_deg = options.inclination_deg;
  header.step_deg = options.step_deg;
  header.max_slant_range_km = run.mslr.value();
  header.latitudes_deg = options.latitudes_deg;
  header.elevations_deg = options.elevations_deg;
  header.passes = options.passes;

  // With --plot - the picture takes the table's place on standard output.
  std::unique_ptr<report::TableWriter> writer;
  if (!plot_only) {
    writer = report::make_table_writer(table_format(options.format), io.out);
    writer->begin(header);
  }
  report::PlotInput plot{options.height_km,     options.inclination_deg, options.step_deg,
                         options.latitudes_deg, options.elevations_deg,  {}};
  const FastScanner threaded(options.threads.value_or(hardware_threads()), io.progress);
  if (io.progress != nullptr) {
    std::vector<std::string> labels;
    for (double latitude : options.latitudes_deg) labels.push_back(console::format_shortest(latitude));
    io.progress->begin(labels);
  }
  // The rate over the turning Earth that makes arcs into durations: once per
  // run, outside the scan.
  const real rate = options.passes ? geometry::relative_rate(options.height_km, q.incl) : real(0.0);
  const std::unique_ptr<geometry::RowScans> rows =
      (scanner != nullptr ? *scanner : threaded).start(q, lat, options.passes);
  std::vector<report::Cell> cells(elevations.size());
  for (std::size_t j = 0; j < lat.size(); ++j) {
    const geometry::RowSums sums = rows->scan_row(static_cast<int>(j));
    std::vector<double>& minutes = plot.minutes.emplace_back();
    for (std::size_t l = 0; l < cells.size(); ++l) {
      const real timeup = geometry::average_time(sums.arcrad[l], q.nrsteps);
      cells[l].minutes_per_day = timeup.value();
      minutes.push_back(cells[l].minutes_per_day);
      if (!options.passes) continue;
      const geometry::PassFigures figures =
          geometry::pass_figures(sums.arcrad[l], sums.crossings[l], sums.longest[l], timeup, rate);
      cells[l].passes_per_day = figures.passes_per_day.value();
      cells[l].mean_pass_min = figures.has_passes ? std::optional(figures.mean_pass_min.value()) : std::nullopt;
      cells[l].longest_pass_min = figures.has_passes ? std::optional(figures.longest_pass_min.value()) : std::nullopt;
    }
    if (writer) writer->row(j, cells);
    if (io.interactive) io.out.deliver();
  }
  if (writer) writer->end();
  if (plot_only) {
    report::write_svg_plot(io.out, plot);
  } else if (options.plot) {
    report::write_svg_plot(plot_file.out(), plot);
    if (!plot_file.close()) {
      io.err.write("skycov: --plot: '" + *options.plot + "' could not be written: " + std::strerror(plot_file.error) +
                   "\n");
      return exit_write_failed;
    }
  }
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
    return table(std::get<cli::Options>(parsed), io, scanner);
  });
}

}  // namespace

int run_command_line(int argc, char* const argv[], Console& io) { return run(argc, argv, io, nullptr); }

int run_command_line(int argc, char* const argv[], Console& io, const geometry::Scanner& scanner) {
  return run(argc, argv, io, &scanner);
}

}  // namespace skycov
