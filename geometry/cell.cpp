/*
 * Turns a row's summed arc into minutes per day and, on request, pass figures.
 */
#include "geometry/cell.hpp"

#include "geometry/constants.hpp"
#include "geometry/scan.hpp"

namespace geometry {

real scan_latitude(real latitude) { return RAD * fabs(latitude); }

CellFigures cell_figures(real arcrad, std::int64_t crossings, real longest, real nrsteps, real rate, bool passes) {
  CellFigures figures{};
  figures.minutes_per_day = average_time(arcrad, nrsteps);
  // Minutes come first because pass_figures divides them by the mean pass.
  if (passes) figures.passes = pass_figures(arcrad, crossings, longest, figures.minutes_per_day, rate);
  return figures;
}

}  // namespace geometry
