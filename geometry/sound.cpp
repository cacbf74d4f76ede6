/*
 * Gives callers that hold real values the inline double forms, so both views share one
 * computation.
 */
#include "geometry/sound.hpp"

namespace geometry {

PassArc pass_of(const SoundArc& arc) {
  PassArc pass{};
  pass.test = arc.test;
  pass.crosses = arc.crosses;
  // Without a crossing, los, aos and artest keep their zeros.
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
  // The sign of dlon picks the tilt: -0.1 takes the western one, 0 the eastern.
  const real tilted = node_inclination(incl, dlon);
  return cross_track(sin(lat).value(), cos(lat).value(), sin(tilted).value(), cos(tilted).value(), sin(dlon).value());
}

}  // namespace geometry
