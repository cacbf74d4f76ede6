#include "geometry/passes.hpp"

#include "geometry/constants.hpp"

namespace geometry {

real relative_rate(real height, real incl) {
  real r = REARTH + height;
  real n = sqrt(MU / (r * r * r));
  real cosi = cos(incl);
  return sqrt(n * n - 2.0 * n * OMEGA * cosi + OMEGA * OMEGA);
}

PassFigures pass_figures(real arcrad, std::int64_t crossings, real longest, real timeup, real rate) {
  PassFigures figures{};
  if (crossings == 0 || !(arcrad > 0.0)) return figures;
  figures.has_passes = true;
  real meanarc = arcrad / crossings;
  figures.mean_pass_min = meanarc / rate / 60.0;
  figures.longest_pass_min = longest / rate / 60.0;
  figures.passes_per_day = timeup / figures.mean_pass_min;
  return figures;
}

}  // namespace geometry
