#include "geometry/passes.hpp"

#include "geometry/constants.hpp"

namespace geometry {

namespace {

// Below this share of n^2 + OMEGA^2 the radicand has lost digits to the
// cancellation of its terms: from there the stable form.
constexpr double rate_band = 0x1p-20;

}  // namespace

real relative_rate(real height, real incl) {
  real r = REARTH + height;
  real n = sqrt(MU / (r * r * r));
  real cosi = cos(incl);
  real radicand = n * n - 2.0 * n * OMEGA * cosi + OMEGA * OMEGA;
  if (radicand < rate_band * (n * n + OMEGA * OMEGA)) {
    real half = sin(incl / 2.0);
    radicand = (n - OMEGA) * (n - OMEGA) + 4.0 * n * OMEGA * half * half;
  }
  return sqrt(radicand);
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
