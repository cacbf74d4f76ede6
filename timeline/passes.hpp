// The passes of one satellite over one observer: the times at which the
// sub-satellite point enters and leaves the observer's visibility circles,
// solved revolution by revolution from the closed-form motion.
//
// The observer at latitude phi and Earth-fixed longitude lambda sees the
// satellite while the angle at the Earth's centre between the observer and
// the sub-satellite point is at most the circle's radius b (the mindist of an
// elevation): while g(t) >= cos b, with g the cosine of that angle. With the
// observer's longitude east of the node D(t) = lambda - node(t) and the
// argument of latitude u(t), both linear in t,
//     g = cos(phi) cos(D) cos(u) + (cos(phi) sin(D) cos(i) + sin(phi) sin(i)) sin(u)
//       = A1 cos(u - D) + A2 cos(u + D) + A3 sin(u),
// A1 = cos(phi) cos^2(i/2), A2 = cos(phi) sin^2(i/2), A3 = sin(phi) sin(i):
// three sinusoids of the rates u' - D', u' + D' and u', so that every
// derivative of g is bounded by the sum of the amplitudes times the rates'
// powers.
//
// Each revolution of the argument of latitude is one segment. A revolution
// during which the observer's distance from the orbit's plane, asin |p| with
// p = sin(phi) cos(i) - cos(phi) sin(i) sin(D) (a bound on the central angle
// from below), stays beyond b is passed over, as are all the revolutions
// before the next arc of D where |p| <= sin b, found in closed form. A
// segment is settled when one of these holds, and halved otherwise:
//  - g - cos b, bounded about the segment's middle by its slope and the bound
//    of g'', keeps one sign throughout: visible throughout or not at all;
//  - g' keeps one sign (bounded by the bound of g''): at most one crossing,
//    found where the ends differ;
//  - g'' keeps one sign (bounded by the bound of g'''): g' is monotone, so g
//    has at most one turning point and at most one crossing on either side
//    of it: ends of different states hold one crossing; ends alike and a
//    middle that differs, one in either half; else the turning point, the
//    root of g' where the ends' slopes differ, splits the segment.
// Several circles of one observer share the halvings: a piece is halved
// while some circle is not settled on it, and the turning point is found
// once for all. The halvings' points down to a 64th of a revolution take
// their sines and cosines from tables (at_step). Crossings are found by
// Newton's method kept inside their bracket, to within a few ulps of the
// time. The visible state is that of g at the points where g is evaluated,
// so entries and exits alternate whatever the rounding; a touch of the
// circle whose entry and exit round to one time is no pass. Segments shorter
// than a microsecond are settled by their ends (then a crossing's bracket is
// itself that short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "timeline/motion.hpp"

namespace timeline {

struct Observer {
  double latitude_deg;   // -90 to 90
  double longitude_deg;  // Earth-fixed, east
};

// One pass: the satellite visible from start_s to end_s (seconds from time
// 0), clipped to the window; from_start / to_end: visible at the window's
// first / last moment, so the pass may have begun before / last beyond it.
struct Pass {
  double start_s;
  double end_s;
  bool from_start;
  bool to_end;
};

class RevolutionTable;

// The passes of one satellite over one observer in the window [0, window_s]
// for one or several visibility circles, each circle's in time order. The
// circles share the revolutions' halvings, which differ between circles only
// in the tests that depend on cos b. At most 64 circles.
class PassGenerator {
 public:
  static constexpr std::size_t MAX_CIRCLES = 64;
  // circles: the visibility circles' radii b, rad (0 <= b <= pi).
  PassGenerator(const Motion& motion, const Observer& observer, const std::vector<double>& circles, double window_s,
                const RevolutionTable* table = nullptr);
  PassGenerator(const Motion& motion, const Observer& observer, double circle, double window_s)
      : PassGenerator(motion, observer, std::vector<double>{circle}, window_s) {}
  // The next pass of a circle; false when the window holds no more. Solves
  // revolutions as needed and keeps what they give the other circles until
  // asked for (so with one circle it holds one revolution's passes).
  bool next(Pass& pass, std::size_t circle = 0);
  // For a caller that takes every circle's passes as they come: solves the
  // next revolution (or passes over those the plane keeps out of reach);
  // false once the window is done.
  bool advance();
  // Moves the passes found and not yet taken of a circle to the end of into.
  void take(std::size_t circle, std::vector<Pass>& into);
  // A moment before which every pass of the circle has been found: the
  // start of the pass under way, else how far the revolutions have come.
  double settled_until(std::size_t circle) const;

 private:
  struct Point {
    double t, g, d1, d2;  // time; g and its first two derivatives
    int step;             // the point's place in the revolution's steps, or -1
    double plane;         // p, the sine of the observer's distance from the orbit's plane
  };
  struct Circle {
    double cosb, sinb;
    bool plane_test;                             // b < pi / 2 and the station on the globe
    bool never;                                  // the plane is never within reach
    double arc_a, arc_b;                         // the arcs of D where it may be
    double band_entry = 0.0, band_until = -1.0;  // the plane's reach as last formed, and until when it holds
    bool visible = false;                        // at the last point settled
    double entry = 0.0;                          // of the pass under way
    bool entry_from_start = false;
    std::vector<Pass> found;
    std::size_t taken = 0;  // of found, handed out by next()
  };
  using Mask = std::uint64_t;  // a set of circles
  // The revolution's STEPS + 1 equally spaced points, whose u is the same in
  // every revolution (u0 + 2 pi j / STEPS) and whose D is the revolution's
  // first D turned by the same angle: their sines and cosines from tables.
  static constexpr int STEPS = 64;
  Point at(double t) const;
  Point at_step(int j) const;
  Point from_angles(double t, double su, double cu, double sd, double cd) const;
  // The first moment from t on when the plane may be within the circle's
  // reach (window_ when never; t without the plane test), and until when
  // that holds: the end of the arc where it is within reach, else the
  // moment returned.
  double band_entry(const Circle& c, double t, double& until) const;
  // Narrows a bracket whose ends differ (in the circle's state, or in the
  // sign of g' where turning) to the revolution's steps around the change.
  void narrow(Point& lo, Point& hi, bool turning, double cosb) const;
  // The crossing of cos b (the turning point, where turning) between a and b.
  double root(const Point& a, const Point& b, bool turning, double cosb) const;
  void crossing(Circle& c, const Point& a, const Point& b);
  void flip(Circle& c, double t, bool visible);
  void settle(const Point& a, const Point& b, Mask circles);
  // The circles of the revolution from rev_start_ whose crossings the
  // table gives, solved; those left to settle.
  Mask from_table(Mask circles);

  // u(t) = u0 + u_rate t; g's three sinusoids' amplitudes and rates.
  friend class RevolutionTable;
  const RevolutionTable* table_;
  double u0_, u_rate_;
  double amp_[3], rate_[3];
  double bound2_, bound3_;
  // The plane test: p = p0 - p1 sin(D), D = d0 + d_rate t.
  double p0_, p1_, d0_, d_rate_;
  std::vector<Circle> circles_;
  double window_, revolution_;
  double u_table_[STEPS + 1][2], d_table_[STEPS + 1][2];  // sin and cos: of u0 + 2 pi j / STEPS; of D's turn
  double rev_start_ = 0.0, rev_sd_ = 0.0, rev_cd_ = 1.0;  // the revolution's start; sin and cos of its D
  std::int64_t revolutions_, next_revolution_ = 0;
  double progress_ = 0.0;  // the revolutions solved reach this far
  Point last_;             // the last revolution's last point
  bool stale_ = false;     // last_ lies before a revolution hidden throughout
  bool done_ = false;
};

// The crossings of the visibility circles during one revolution of the
// argument of latitude, as functions of the station's longitude east of the
// node at the revolution's start, D0: for one satellite's motion, one
// latitude and its circles, at every longitude of the station and in every
// revolution (a revolution from u = u0 to u0 + 2 pi is the same function of
// the time since its start for the same D0, whatever the rates).
//
// The table holds N nodes D0 = 2 pi j / N, each solved by PassGenerator at
// the circle b and at the two circles whose cosines lie e = cos(phi) pi / N
// (with a margin) above and below cos b. Since |dg/dD| <= cos(phi), g of a
// revolution whose D0 lies within pi / N of the node's differs from the
// node's by less than e: it crosses cos b only where the node's g lies
// within e of it, on the stretches between the crossings of the two other
// circles. A node's circle is trusted where these stretches pair up, one
// about each crossing, and the slope of g on each keeps its sign for every
// D0 of the node's cell (bounded by the slope at the crossing, the bound of
// g'' times the stretch's length and the bound of d2g/dt dD times pi / N).
// Then each revolution of the cell has exactly one crossing in each
// stretch, found by Newton's method from the node's crossing moved to
// second order in the difference of D0, evaluated from the node's angles
// turned by that difference (no sine taken anew), kept inside the stretch.
// A circle not trusted at the node is solved by halvings as without a table.
class RevolutionTable {
 public:
  // circles: as PassGenerator takes them; nodes: N, at least 64.
  RevolutionTable(const Motion& motion, double latitude_deg, const std::vector<double>& circles, int nodes);
  // Whether the table serves a generator of this motion at this latitude.
  bool serves(const Motion& motion, double latitude_deg) const;
  // The share of nodes and circles trusted, for the measurements.
  double trusted_share() const;

 private:
  friend class PassGenerator;
  struct Crossing {
    double tau;             // s since the revolution's start, at the node
    double lo, hi;          // the stretch that holds it in every revolution of the cell
    double dtau1, dtau2;    // its first and second derivatives in D0
    double su, cu, sd, cd;  // sin and cos of u and D at the node's crossing
    bool entry;
  };
  struct Entry {
    std::uint32_t first = 0, count = 0;  // into crossings_
    bool trusted = false;
    bool visible = false;  // at the revolution's start
  };
  Motion motion_;
  double latitude_deg_;
  std::size_t circles_;
  int nodes_;
  double node_step_;            // 2 pi / N
  std::vector<Entry> entries_;  // [node * circles + circle]
  std::vector<Crossing> crossings_;
};

}  // namespace timeline
