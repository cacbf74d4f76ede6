// The model evaluated in MPFR, with 256 bits (77 significant digits) by
// default: the reference that the program's cells are held against.
//
// Every formula of the model is evaluated in the order the program takes,
// with the model's own constants as the program stores them (the ten-digit
// PI, HALFPI = PI / 2, TWOPI = 2 PI, RAD = PI / 180 and REARTH, each the
// double of the program), but without a rounding in between: the inputs are
// the doubles that the program is given, and every operation and every math
// function is rounded to the working precision only.
//
// One thing is taken from the program: the count n of node positions, the
// integer part of the program's double nrsteps, which is a count and not a
// figure (at a step of 3 the exact quotient TWOPI / scanstep lies just below
// 120, the program's double is 120.0 and the model scans 120 positions).
//
// The half-turn. PI enters the pass arc as a half-turn in the second
// crossing's supplementary angle, PI - A: the two crossings then belong to
// triangles whose angles at the crossing do not add up to a half-turn, and
// where the track passes near the observer (both angles small) Napier's
// analogy divides two cosines of nearly a quarter-turn, so that the error of
// the ten-digit PI, 4.1e-10, moves the arc by about 4e-10 / B (B the angle
// at the node), without bound as B goes to 0. `exact` takes the exact
// half-turn there, with an angle at the node beyond a half-turn taken as
// that of the mirrored track and the fold of the arc into [0, pi];
// `ten_digit` takes the model's PI, as the program's literal evaluation
// does. Everywhere else, and in both, the ten-digit constants are the
// model's: the node angle west of the observer, |PI - (A + incl)|, uses PI
// for both crossings alike, which tilts the track by 4.1e-10 and no more.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace precise {

enum class HalfTurns { ten_digit, exact };

// One node position's triangle and passes, rounded to double for a look.
struct NodePasses {
  double dlon = 0.0, tonode = 0.0, A = 0.0, ATNODE = 0.0;
  std::vector<bool> crosses;   // per circle
  std::vector<double> artest;  // per circle, 0 where the track does not cross
};

// The figures of one row, per circle.
struct Row {
  std::vector<double> minutes_per_day;  // arcrad / nrsteps / TWOPI * 1440
  std::vector<double> arcrad;           // the summed arc, rad
  std::vector<std::int64_t> crossings;  // node positions whose track crosses
  std::vector<double> longest;          // the widest arc, rad
};

// The slant range of elevation_deg (degrees) from a satellite at height
// (km), the side of the plane triangle Earth centre, observer, satellite by
// the law of cosines: sqrt((height + REARTH)^2 - REARTH2 + REARTH2 sin^2(e))
// - REARTH sin(e), e = RAD elevation_deg, with the program's doubles REARTH
// and REARTH2 = REARTH * REARTH, rounded to double only at the end. It is
// below 0 where the radicand's first two terms are (the satellite inside the
// sphere whose square radius is REARTH2).
double slant_range(double height, double elevation_deg, int bits = 256);

class Model {
 public:
  // The run: height (km), inclination and step (degrees), elevations
  // (degrees), as the program is given them; n the program's count of node
  // positions. bits: the working precision.
  Model(double height, double inclination_deg, double step_deg, const std::vector<double>& elevations_deg,
        std::int32_t n, HalfTurns half_turns, int bits = 256);
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Node position k seen from latitude (degrees; a southern latitude is
  // taken as its northern mirror, as the program takes it).
  NodePasses node(std::int32_t k, double latitude_deg) const;
  // The whole row: every node position 0 <= k < n.
  Row row(double latitude_deg) const;
  // The visibility circle radii, rounded to double.
  std::vector<double> mindist() const;
  std::int32_t node_positions() const;

  struct State;  // the run's numbers at the working precision (precise_model.cpp)

 private:
  std::unique_ptr<State> state_;
};

}  // namespace precise
