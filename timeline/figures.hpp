// The figures of a window: how much of it a station is covered by at least
// one satellite, and how the uncovered time falls into gaps.
//
// Over the window [0, W] the union of the satellites' visibility intervals
// splits into accesses (maximal covered intervals) and gaps (maximal
// uncovered ones), each of positive length:
//   coverage_percent      100 (sum of accesses) / W
//   accesses_per_day      accesses / days;  mean_access_min  their mean (none without one)
//   gaps_per_day          gaps / days;  mean_gap_min, max_gap_min  (0 without one)
//   time_average_gap_min  sum of squared gaps / W: the length of the gap that
//                         a random moment of the window falls in (0 when covered)
//   mean_response_min     half of it: the mean wait from a random moment to
//                         the end of its gap
// The ends of the window: an access or a gap cut by either end counts whole,
// with the length it has inside the window. A window with no access is one
// gap the window long; one covered throughout has no gap. The wait from a
// moment of a gap that runs to the window's end is taken to end there.
// A day is 86400 s.
#pragma once

#include <cstdint>
#include <vector>

#include "request/request.hpp"
#include "timeline/motion.hpp"
#include "timeline/passes.hpp"

namespace timeline {

inline constexpr double DAY_S = 86400.0;

// The figures a request's cells carry (mean_access_min none without an
// access), and the counts they come from.
struct Figures : request::Revisit {
  std::int64_t accesses = 0;
  std::int64_t gaps = 0;
};

// The figures of a stream of visibility intervals in the window [0, W]:
// add() takes intervals in order of their starts, overlapping or not, and
// forms their union as they come; figures() ends the window.
class Tally {
 public:
  explicit Tally(double window_s);
  void add(double start_s, double end_s);  // clipped to the window; empty ones ignored
  Figures figures();

 private:
  void close_access();
  void gap(double length);
  double window_;
  bool open_ = false;  // an access under way
  double start_ = 0.0, end_ = 0.0;
  double covered_end_ = 0.0;  // where the last access ended (the next gap begins)
  double covered_ = 0.0;      // sum of accesses
  double gap_sum_ = 0.0, gap_squares_ = 0.0, gap_max_ = 0.0;
  std::int64_t accesses_ = 0, gaps_ = 0;
};

// The radius of the visibility circle of an elevation, the cells' mindist,
// as a double: rad.
double visibility_circle(double height_km, double elevation_deg);
// The visibility circle of each elevation, in their order: rad.
std::vector<double> visibility_circles(double height_km, const std::vector<double>& elevations_deg);

// The evenly spaced station longitudes 360 k / count degrees east, k = 0 ..
// count - 1.
std::vector<double> even_longitudes(int count);

// The figures of one station over a window of days for the union of the
// satellites, one per circle: the satellites' passes taken revolution by
// revolution and handed to each circle's tally in order of their starts, as
// far as every satellite has settled them (memory in the count of
// satellites and circles, not in the window's length).
std::vector<Figures> station_figures(const std::vector<Motion>& satellites, const Observer& observer,
                                     const std::vector<double>& circles, double days);
// The same with a table of each satellite's revolutions at the observer's
// latitude for these circles (tables[s], or none where null).
std::vector<Figures> station_figures(const std::vector<Motion>& satellites, const Observer& observer,
                                     const std::vector<double>& circles, double days,
                                     const std::vector<const RevolutionTable*>& tables);
Figures station_figures(const std::vector<Motion>& satellites, const Observer& observer, double circle, double days);

// Figures over several station longitudes: the mean of each figure and the
// worst (the least coverage, accesses per day and mean access, the most of
// every gap figure). The mean access is the mean and the least over the
// longitudes that have one (none when none has). The counts of the mean are
// the sums over the longitudes, those of the worst the least accesses and
// the most gaps.
struct Summary {
  Figures mean;
  Figures worst;
};
Summary summarise(const std::vector<Figures>& figures);

// The nodes of the table of revolutions (RevolutionTable) that the
// longitude figures take for a satellite whose window holds this many
// revolutions at this many station longitudes, for this many circles, or 0
// for none. A node costs about as much as three revolutions solved, and the
// wider a node's cell the fewer of its circles it trusts: some
// 2 sqrt(revolutions x longitudes) nodes, a power of two from 256, where
// that serves at least 8192 revolutions; at most 8192 nodes times circles
// (a table then holds some 1.4 MB) and only for patterns of at most 4
// satellites, one table each.
int table_nodes(double revolutions, std::size_t longitudes, std::size_t satellites, std::size_t circles);

// The longitudes 360 k / count degrees, k = 0 .. count - 1, at one latitude:
// [circle][longitude].
std::vector<std::vector<Figures>> longitude_figures(const std::vector<Motion>& satellites, double latitude_deg,
                                                    const std::vector<double>& circles, double days, int count);
std::vector<Figures> longitude_figures(const std::vector<Motion>& satellites, double latitude_deg, double circle,
                                       double days, int count);
// The same at the listed station longitudes, degrees east, in their order.
std::vector<std::vector<Figures>> longitude_figures(const std::vector<Motion>& satellites, double latitude_deg,
                                                    const std::vector<double>& circles, double days,
                                                    const std::vector<double>& longitudes_deg);

}  // namespace timeline
