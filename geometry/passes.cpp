#include "geometry/passes.hpp"

#include "geometry/constants.hpp"

namespace geometry {

real relative_rate(real height, real incl) {
  real r = REARTH + height;
  real n = sqrt(MU / (r * r * r));
  // n^2 - 2 n OMEGA cos(incl) + OMEGA^2 = (n - OMEGA)^2 + 4 n OMEGA sin^2(incl / 2).
  // The left form's terms cancel when n is near OMEGA and incl near 0: its
  // error, a few units of the extended format in n^2, stays below 1e-11 of
  // the radicand while n and OMEGA differ by more than a ten-thousandth;
  // nearer synchrony the right form, whose terms are both positive, takes
  // over (n - OMEGA is then exact).
  real gap = n - OMEGA;
  if (fabs(gap) < 1e-4 * OMEGA) {
    real sinhalf = sin(incl / 2.0);
    return sqrt(gap * gap + 4.0 * n * OMEGA * sinhalf * sinhalf);
  }
  real cosi = cos(incl);
  return sqrt(n * n - 2.0 * n * OMEGA * cosi + OMEGA * OMEGA);
}

PassFigures pass_figures(real arcrad, std::int64_t crossings, real longest, real timeup, real rate) {
  PassFigures figures{};
  if (crossings == 0 || !(arcrad > 0.0) || !(rate > 0.0)) return figures;
  figures.has_passes = true;
  real meanarc = arcrad / crossings;
  figures.mean_pass_min = meanarc / rate / 60.0;
  figures.longest_pass_min = longest / rate / 60.0;
  figures.passes_per_day = timeup / figures.mean_pass_min;
  return figures;
}

}  // namespace geometry
