// Writes the coverage plot of one orbit to standard output: the model's
// minutes per day for the latitudes FIRST to LAST in steps of BY degrees
// (0 to 90 by 1 unless given) and the model's elevations, scanned by the
// program's own scanner. It gives a real plot to look at and to hand to an
// SVG renderer.
//
//   plot_svg_sample HEIGHT INCLINATION STEP [FIRST LAST BY] > plot.svg
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "reference_scan.hpp"
#include "report/plot_svg.hpp"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    std::fprintf(stderr, "usage: plot_svg_sample HEIGHT INCLINATION STEP [FIRST LAST BY]\n");
    return 1;
  }
  const double first = argc == 7 ? std::atof(argv[4]) : 0.0;
  const double last = argc == 7 ? std::atof(argv[5]) : 90.0;
  const double by = argc == 7 ? std::atof(argv[6]) : 1.0;
  if (!(by > 0.0) || !(first <= last) || (last - first) / by > 100000.0) {
    std::fprintf(stderr, "plot_svg_sample: FIRST must not exceed LAST, and BY must step from one to the other\n");
    return 1;
  }
  using namespace geometry;
  report::PlotInput plot{std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]), {}, {}, {}};
  const std::vector<real> elevations = model_survey().elevations;
  for (const real e : elevations) plot.elevations.push_back(e.value());
  std::vector<real> lat;
  for (int k = 0; first + k * by <= last + 1e-9 * by; ++k) {
    const double degrees = first + k * by;
    plot.latitudes.push_back(degrees);
    lat.push_back(RAD * real(degrees));
  }
  const RunQuantities q = reference::run_quantities(plot.height_km, plot.inclination_deg, plot.step_deg, elevations);
  const auto rows = engine::FastScanner().start(q, lat);
  for (std::size_t j = 0; j < lat.size(); ++j) {
    std::vector<double>& row = plot.values.emplace_back();
    for (const real sum : rows->scan_row(static_cast<int>(j)).arcrad)
      row.push_back(average_time(sum, q.nrsteps).value());
  }
  console::FdOutput out(1, true);
  report::write_svg_plot(out, plot);
  out.deliver();
  return out.failed() ? 2 : 0;
}
