/*
 * Gathers the passes of each elevation into a row of its own, then draws all the rows as one SVG.
 * The span that scales the picture also limits the days listed, so the two agree. Nothing is
 * written to the output until the last row is gathered.
 */
#include "skycov/timeline_picture.hpp"

#include <vector>

#include "cli/options.hpp"
#include "engine/pass_list.hpp"
#include "report/timeline_plot.hpp"

namespace skycov {

namespace {

// Keeps the passes of one row.
class RowPasses final : public engine::PassListSink {
 public:
  // Appends to the caller's vector, which must outlive the sink and stay where it is.
  explicit RowPasses(std::vector<report::TimelinePass>& into) : into_(into) {}
  bool pass(const engine::ListedPass& p) override {
    into_.push_back({p.start_s, p.end_s, p.satellite});
    return true;
  }

 private:
  std::vector<report::TimelinePass>& into_;
};

}  // namespace

void write_timeline_picture(console::Output& out, const request::Request& request) {
  const request::Window& w = request.window;
  // Reads the first entry of each list, so none of them may be empty. The span goes from days to
  // seconds: 2 days give 172800.
  report::TimelineInput in{request.orbits.heights_km[0],
                           request.orbits.inclinations_deg[0],
                           request.survey.latitudes_deg[0],
                           w.station_longitudes_deg[0],
                           request.constellation,
                           w.j2,
                           cli::timeline_span_days(w) * 86400.0,
                           request.survey.elevations_deg,
                           {}};
  // A row at a time, so that a repeated elevation is a row of its own.
  request::Request row = request;
  row.window.days = cli::timeline_span_days(w);
  // Sized once before the loop, so the reference each sink holds to its row stays valid.
  in.passes.resize(in.elevations_deg.size());
  for (std::size_t l = 0; l < in.elevations_deg.size(); ++l) {
    row.survey.elevations_deg = {in.elevations_deg[l]};
    RowPasses passes(in.passes[l]);
    engine::list_passes(row, passes);
  }
  report::write_svg_timeline(out, in);
}

}  // namespace skycov
