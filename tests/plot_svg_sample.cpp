// Writes the coverage plot of one orbit to standard output: the model's
// minutes per day for the latitudes FIRST to LAST in steps of BY degrees
// (0 to 90 by 1 unless given) and the model's elevations, scanned by the
// program's engine. It gives a real plot to look at and to hand to an SVG
// renderer.
//
//   plot_svg_sample HEIGHT INCLINATION STEP [FIRST LAST BY] > plot.svg
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/streams.hpp"
#include "engine/engine.hpp"
#include "geometry/survey.hpp"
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
  report::PlotInput plot{std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]), {}, {}, {}};
  request::Request request;
  request.orbits.heights_km = {plot.height_km};
  request.orbits.inclinations_deg = {plot.inclination_deg};
  request.survey.step_deg = plot.step_deg;
  for (const geometry::real e : geometry::model_survey().elevations) request.survey.elevations_deg.push_back(e.value());
  for (int k = 0; first + k * by <= last + 1e-9 * by; ++k) request.survey.latitudes_deg.push_back(first + k * by);
  plot.latitudes = request.survey.latitudes_deg;
  plot.elevations = request.survey.elevations_deg;
  // The rows' minutes per day as the engine hands them on.
  struct Rows final : engine::Sink {
    std::vector<std::vector<double>>& values;
    explicit Rows(std::vector<std::vector<double>>& v) : values(v) {}
    void row(const engine::Orbit&, std::size_t, const std::vector<request::Cell>& cells) override {
      std::vector<double>& row = values.emplace_back();
      for (const request::Cell& cell : cells) row.push_back(cell.minutes_per_day);
    }
  } rows(plot.values);
  engine::compute(request, rows);
  console::FdOutput out(1, true);
  report::write_svg_plot(out, plot);
  out.deliver();
  return out.failed() ? 2 : 0;
}
