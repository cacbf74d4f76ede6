#include "geometry/node_passes.hpp"

#include "geometry/band.hpp"
#include "geometry/sound.hpp"

namespace geometry {

namespace {

// The literal node triangle of a sound run's node position, each argument
// shown inside the domain of its function, or a division by zero ruled out,
// first; not solved where it has no solution as it stands (band a).
struct SoundRunNode {
  bool solved;
  real c, sinc, ATNODE, sinB;
  double weight;  // band_weight
};

SoundRunNode solve_triangle(real dlon, const LatitudeTerms& row, const ScanTerms& run) {
  SoundRunNode node{};
  const real cosdlon = cos(dlon);
  node.c = node_arc<Checked>(row.coslat, cosdlon);
  node.sinc = sin(node.c);
  node.solved = node.sinc != 0.0;
  const real ratio = node.solved ? node_ratio<Checked>(row.sinlat, node.sinc) : real(0.0);
  node.solved = node.solved && num::within_arc_domain(ratio.value());
  if (!node.solved) return node;
  const real A = asin(ratio);
  node.ATNODE = node_angle<Checked>(A, run.q.incl, dlon >= 0.0);
  node.solved = num::within_trig_domain(node.ATNODE.value()) && !beyond_half_turn(node.ATNODE.value());
  if (!node.solved) return node;
  node.weight = band_weight(node.ATNODE.value(), row.sinlat.value(), row.coslat.value(), cosdlon.value(),
                            node.sinc.value(), run.q.scanstep.value());
  node.sinB = sin(node.ATNODE);
  return node;
}

// The literal pass arc of a solved node through the circle of radius b (see
// pass_arc), each argument likewise shown inside its domain first. False
// where the pass is in the band (b to d), which leaves pass as it is.
bool literal_pass(const SoundRunNode& node, real b, real sinb, const ScanTerms& run, PassArc& pass) {
  const real test = crossing_sine<Checked>(node.sinc, node.sinB, sinb);
  if (!(test < 1.0)) {
    pass = PassArc{test, false, 0.0, 0.0, 0.0};
    return true;
  }
  if (!num::within_arc_domain(test.value())) return false;
  real A = asin(test);
  const real tanhalf = tan(half_sum<Checked>(node.c, b));
  NapierSide side[2];
  real arc[2];
  for (int crossing = 0; crossing < 2; ++crossing) {
    if (crossing == 1) A = supplement<Checked>(A);  // the second crossing
    const real cosdiff = cos(half_difference<Checked>(A, node.ATNODE));
    const real cossum = cos(half_sum<Checked>(A, node.ATNODE));
    const real y = napier_product<Checked>(cossum, tanhalf);
    side[crossing] = {cosdiff.value(), cossum.value(), y.value()};
    if (!num::within_atan2_domain(y.value(), cosdiff.value())) return false;
    arc[crossing] = napier_arc<Checked>(y, cosdiff);
  }
  if (in_band(side[0], side[1], tanhalf.value(), test.value(), node.sinB.value(), node.weight, run.band_limit.value()))
    return false;
  pass = PassArc{test, true, arc[0], arc[1], folded_arc<Checked>(arc[0], arc[1])};
  return true;
}

}  // namespace

void node_passes(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, PassArc* passes) {
  const RunQuantities& q = run.q;
  const real dlon = node_longitude(k, q);
  if (!(run.sound && row.steady && num::within_trig_domain(dlon.value()))) {
    const NodeTriangle node = node_triangle(k, row.lat, q);
    for (int l = 0; l < run.circles(); ++l) passes[l] = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
    return;
  }
  // A sound run: the literal pass where it keeps its digits, else the sound
  // one, with the cross-track sine formed once, when a pass first asks for
  // it; a circle whose sine is below steady_sinb is a point.
  const SoundRunNode node = solve_triangle(dlon, row, run);
  double sind = -1.0;
  for (int l = 0; l < run.circles(); ++l) {
    const real sinb = run.sinb[l];
    if (!(num::bare::fabs(sinb.value()) >= steady_sinb)) {
      passes[l] = PassArc{};
    } else if (!(node.solved && literal_pass(node, q.mindist[l], sinb, run, passes[l]))) {
      if (sind < 0.0) sind = cross_track_of(row, run, dlon.value());
      passes[l] = pass_of(sound_arc(sind, q.mindist[l].value(), sinb.value()));
    }
  }
}

}  // namespace geometry
