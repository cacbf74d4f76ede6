#include "geometry/literal.hpp"

namespace geometry {

namespace {

// Napier's analogy for the third side c of the triangle with sides a, b and
// the angles A, B opposite them: cos((A-B)/2), cos((A+B)/2), tan((a+b)/2),
// atan2, in the model's order.
real napier_side(real a, real b, real A, real B) {
  real cosdiff = cos(half_difference<Checked>(A, B));
  real cossum = cos(half_sum<Checked>(A, B));
  real tanhalf = tan(half_sum<Checked>(a, b));
  return napier_arc<Checked>(napier_product<Checked>(cossum, tanhalf), cosdiff);
}

}  // namespace

NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q) {
  real dlon = node_longitude(k, q);
  real coslat = cos(lat);
  real cosdlon = cos(dlon);
  real c = node_arc<Checked>(coslat, cosdlon);
  real sinlat = sin(lat);
  real sinc = sin(c);
  real A = asin(node_ratio<Checked>(sinlat, sinc));
  real tonode = c;
  real ATNODE = node_angle<Checked>(A, q.incl, dlon >= 0.0);
  return {dlon, tonode, sinc, A, ATNODE};
}

PassArc pass_arc(real a, real b, real B) {
  real sina = sin(a);
  real sinB = sin(B);
  real sinb = sin(b);
  PassArc pass{};
  pass.test = crossing_sine<Checked>(sina, sinB, sinb);
  pass.crosses = pass.test < 1.0;
  if (!pass.crosses) return pass;
  real A = asin(pass.test);
  pass.los = napier_side(a, b, A, B);
  A = supplement<Checked>(A);  // the second crossing
  pass.aos = napier_side(a, b, A, B);
  pass.artest = folded_arc<Checked>(pass.los, pass.aos);
  return pass;
}

}  // namespace geometry
