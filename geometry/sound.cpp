#include "geometry/sound.hpp"

namespace geometry {

using num::extended;
using num::store_unchecked;
namespace bare = num::bare;

double cross_track_of(const LatitudeTerms& row, const ScanTerms& run, double dlon) {
  const bool east = dlon >= 0.0;
  return cross_track(row.sinlat.value(), row.coslat.value(), (east ? run.sinincl : run.sinincl_west).value(),
                     (east ? run.cosincl : run.cosincl_west).value(), bare::sin(dlon));
}

SoundArc sound_arc(double sind, double b, double sinb) {
  SoundArc arc{};
  arc.test = store_unchecked(extended(sind) / sinb);
  arc.crosses = arc.test < 1.0;
  if (!arc.crosses) return arc;
  const double d = bare::asin(sind);  // sind < sinb <= 1
  const double cosd = bare::cos(d);   // d < pi/2: above 0
  const double sum = bare::sin(store_unchecked((extended(b) + d) / 2.0));
  const double diff = bare::sin(store_unchecked((extended(b) - d) / 2.0));
  // sin(h/2), as a product of roots so that circles down to 1e-300 keep
  // their digits (note 2).
  double root = diff > 0.0 ? store_unchecked(extended(bare::sqrt(sum)) * bare::sqrt(diff) / bare::sqrt(cosd)) : 0.0;
  if (root > 1.0) root = 1.0;
  arc.h = store_unchecked(2.0 * extended(bare::asin(root)));
  arc.artest = store_unchecked(2.0 * extended(arc.h));
  if (arc.artest > pi_hi) arc.artest = store_unchecked(2.0 * extended(pi_hi) - arc.artest + 2.0 * extended(pi_lo));
  return arc;
}

PassArc pass_of(const SoundArc& arc) {
  PassArc pass{};
  pass.test = arc.test;
  pass.crosses = arc.crosses;
  if (!arc.crosses) return pass;
  pass.los = -arc.h;
  pass.aos = arc.h;
  pass.artest = arc.artest;
  return pass;
}

PassArc sound_pass_arc(real sind, real b, real sinb) {
  return pass_of(sound_arc(sind.value(), b.value(), sinb.value()));
}

real node_inclination(real incl, real dlon) { return dlon >= 0.0 ? incl : real(incl - half_turn_error); }

real cross_track_sine(real lat, real incl, real dlon) {
  const real tilted = node_inclination(incl, dlon);
  return cross_track(sin(lat).value(), cos(lat).value(), sin(tilted).value(), cos(tilted).value(), sin(dlon).value());
}

}  // namespace geometry
