/*
 * Merges the satellites' visibility intervals into accesses and gaps and works out their
 * statistics per station and circle. A pass generator per satellite is stepped revolution by
 * revolution, and its passes go, in order of their starts, into one Tally per circle, which keeps
 * only running sums. The longitude functions repeat this for each station longitude, building the
 * tables of revolutions once per group of circles. A summary folds several longitudes into a mean
 * and a worst case.
 */
#include "timeline/figures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <queue>
#include <utility>

#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"

namespace timeline {

Tally::Tally(double window_s) : window_(window_s) {}

void Tally::gap(double length) {
  // Zero lengths drop out here, so an access that begins at 0 or runs to the window's end leaves
  // no gap there; the negated test drops a NaN as well.
  if (!(length > 0.0)) return;
  ++gaps_;
  gap_sum_ += length;
  gap_squares_ += length * length;
  gap_max_ = std::max(gap_max_, length);
}

void Tally::close_access() {
  // The gap runs from the previous access's end, so it must be booked before covered_end_ moves.
  // With accesses [100, 200] and [500, 800], closing the second books a gap of 300 s and 300 s of
  // cover.
  gap(start_ - covered_end_);
  ++accesses_;
  covered_ += end_ - start_;
  covered_end_ = end_;
  open_ = false;
}

void Tally::add(double start_s, double end_s) {
  const double start = std::max(start_s, 0.0), end = std::min(end_s, window_);
  if (!(end > start)) return;
  // An interval that overlaps or just touches the open access extends it: [100, 200] then [150,
  // 300] gives [100, 300]. Since start_ is not moved back here, the starts must come in ascending
  // order.
  if (open_ && start <= end_) {
    end_ = std::max(end_, end);
    return;
  }
  if (open_) close_access();
  open_ = true;
  start_ = start;
  end_ = end;
}

Figures Tally::figures() {
  if (open_) close_access();
  gap(window_ - covered_end_);
  // With covered_end_ at the window's end, a second call finds a gap of length 0 and returns the
  // same figures.
  covered_end_ = window_;
  Figures f;
  const double days = window_ / DAY_S;
  f.coverage_percent = 100.0 * covered_ / window_;
  f.accesses = accesses_;
  f.gaps = gaps_;
  f.accesses_per_day = static_cast<double>(accesses_) / days;
  if (accesses_ > 0) f.mean_access_min = covered_ / static_cast<double>(accesses_) / 60.0;
  f.gaps_per_day = static_cast<double>(gaps_) / days;
  f.mean_gap_min = gaps_ > 0 ? gap_sum_ / static_cast<double>(gaps_) / 60.0 : 0.0;
  f.max_gap_min = gap_max_ / 60.0;
  // A random moment hits a gap in proportion to its length, hence the squares: gaps of 100 s and
  // 300 s in a window of 1000 s give (10000 + 90000) / 1000 = 100 s, and a mean response of 50 s.
  f.time_average_gap_min = gap_squares_ / window_ / 60.0;
  f.mean_response_min = 0.5 * f.time_average_gap_min;
  return f;
}

double visibility_circle(double height_km, double elevation_deg) {
  const geometry::real e = geometry::RAD * elevation_deg;
  return geometry::elevation_circle(height_km, e).value();
}

std::vector<double> visibility_circles(double height_km, const std::vector<double>& elevations_deg) {
  std::vector<double> circles;
  circles.reserve(elevations_deg.size());
  for (double e : elevations_deg) circles.push_back(visibility_circle(height_km, e));
  return circles;
}

std::vector<double> even_longitudes(int count) {
  std::vector<double> longitudes;
  for (int k = 0; k < count; ++k) longitudes.push_back(360.0 * k / count);
  return longitudes;
}

std::vector<Figures> station_figures(const std::vector<Motion>& satellites, const Observer& observer,
                                     const std::vector<double>& circles, double days) {
  return station_figures(satellites, observer, circles, days, {});
}

std::vector<Figures> station_figures(const std::vector<Motion>& satellites, const Observer& observer,
                                     const std::vector<double>& circles, double days,
                                     const std::vector<const RevolutionTable*>& tables) {
  const double window = days * DAY_S;
  std::vector<PassGenerator> streams;
  streams.reserve(satellites.size());
  // A list of tables shorter than the satellites leaves the rest without one, as the empty list of
  // the overload above does.
  for (std::size_t s = 0; s < satellites.size(); ++s)
    streams.emplace_back(satellites[s], observer, circles, window, s < tables.size() ? tables[s] : nullptr);
  // Per circle: the passes found and not yet tallied, earliest start first.
  const auto later = [](const Pass& x, const Pass& y) { return x.start_s > y.start_s; };
  using Pending = std::priority_queue<Pass, std::vector<Pass>, decltype(later)>;
  std::vector<Pending> pending(circles.size(), Pending(later));
  std::vector<Tally> tallies(circles.size(), Tally(window));
  std::vector<Pass> found;
  for (bool more = true; more;) {
    more = false;
    // advance() stands first so that it runs for each stream; after the || it would be skipped
    // once one stream had reported more.
    for (PassGenerator& s : streams) more = s.advance() || more;
    for (std::size_t k = 0; k < circles.size(); ++k) {
      if (streams.size() == 1) {  // one satellite's passes come in order
        found.clear();
        streams.front().take(k, found);
        for (const Pass& p : found) tallies[k].add(p.start_s, p.end_s);
        continue;
      }
      // The moment up to which all satellites are settled. If one has settled to 6000 s and
      // another has a pass open since 5400 s, that pass is still to be reported, so only passes
      // starting by 5400 s may be tallied. Finished streams report the window's end, which empties
      // the queues.
      double settled = window;
      for (PassGenerator& s : streams) {
        found.clear();
        s.take(k, found);
        for (const Pass& p : found) pending[k].push(p);
        settled = std::fmin(settled, s.settled_until(k));
      }
      // No pass found later can start before `settled`.
      for (; !pending[k].empty() && pending[k].top().start_s <= settled; pending[k].pop())
        tallies[k].add(pending[k].top().start_s, pending[k].top().end_s);
    }
  }
  std::vector<Figures> figures;
  for (Tally& t : tallies) figures.push_back(t.figures());
  return figures;
}

Figures station_figures(const std::vector<Motion>& satellites, const Observer& observer, double circle, double days) {
  return station_figures(satellites, observer, std::vector<double>{circle}, days).front();
}

Summary summarise(const std::vector<Figures>& all) {
  Summary s;
  if (all.empty()) return s;
  const double n = static_cast<double>(all.size());
  Figures& mean = s.mean;
  Figures& worst = s.worst;
  // The worst starts from real figures, as zeros would hold the least values at 0. Its mean access
  // is cleared below because the first longitude may have none.
  worst = all.front();
  mean = Figures{};
  double access_sum = 0.0;
  std::int64_t with_access = 0;
  worst.mean_access_min.reset();
  for (const Figures& f : all) {
    mean.coverage_percent += f.coverage_percent;
    mean.gaps_per_day += f.gaps_per_day;
    mean.mean_gap_min += f.mean_gap_min;
    mean.max_gap_min += f.max_gap_min;
    mean.time_average_gap_min += f.time_average_gap_min;
    mean.mean_response_min += f.mean_response_min;
    mean.accesses_per_day += f.accesses_per_day;
    mean.accesses += f.accesses;
    mean.gaps += f.gaps;
    worst.coverage_percent = std::min(worst.coverage_percent, f.coverage_percent);
    worst.gaps_per_day = std::max(worst.gaps_per_day, f.gaps_per_day);
    worst.mean_gap_min = std::max(worst.mean_gap_min, f.mean_gap_min);
    worst.max_gap_min = std::max(worst.max_gap_min, f.max_gap_min);
    worst.time_average_gap_min = std::max(worst.time_average_gap_min, f.time_average_gap_min);
    worst.mean_response_min = std::max(worst.mean_response_min, f.mean_response_min);
    worst.accesses_per_day = std::min(worst.accesses_per_day, f.accesses_per_day);
    worst.accesses = std::min(worst.accesses, f.accesses);
    worst.gaps = std::max(worst.gaps, f.gaps);
    // Tally::figures() sets the mean access only where there is an access, so this test guards the
    // dereference. Means of 8 and 12 min and a longitude without access average to 10 min, the
    // divisor being with_access and not n.
    if (f.accesses > 0) {
      access_sum += *f.mean_access_min;
      ++with_access;
      worst.mean_access_min = std::min(worst.mean_access_min.value_or(*f.mean_access_min), *f.mean_access_min);
    }
  }
  // Summed, then divided: the mean of equal figures is that figure.
  for (double* sum : {&mean.coverage_percent, &mean.gaps_per_day, &mean.mean_gap_min, &mean.max_gap_min,
                      &mean.time_average_gap_min, &mean.mean_response_min, &mean.accesses_per_day})
    *sum /= n;
  mean.mean_access_min.reset();
  if (with_access > 0) mean.mean_access_min = access_sum / static_cast<double>(with_access);
  return s;
}

std::vector<std::vector<Figures>> longitude_figures(const std::vector<Motion>& satellites, double latitude_deg,
                                                    const std::vector<double>& circles, double days, int count) {
  return longitude_figures(satellites, latitude_deg, circles, days, even_longitudes(count));
}

int table_nodes(double revolutions, std::size_t longitudes, std::size_t satellites, std::size_t circles) {
  const double served = revolutions * static_cast<double>(longitudes);
  if (satellites > 4 || circles == 0 || !(served >= 8192.0)) return 0;
  // Some 2 sqrt(served) nodes, a power of two, at most 8192 node circles.
  const double most = std::min(4096.0, 8192.0 / static_cast<double>(circles));
  // Doubling stops once nodes squared reaches twice served, or at the limit: 100000 served give
  // 512 for one circle, as 512 x 512 = 262144 is past 200000, but 256 for 20 circles, whose limit
  // is 409.6. Above 32 circles even 256 is over the limit and the result is 0.
  int nodes = 256;
  while (2.0 * nodes <= most && static_cast<double>(nodes) * nodes < 2.0 * served) nodes *= 2;
  return nodes <= most ? nodes : 0;
}

std::vector<std::vector<Figures>> longitude_figures(const std::vector<Motion>& satellites, double latitude_deg,
                                                    const std::vector<double>& circles, double days,
                                                    const std::vector<double>& longitudes_deg) {
  std::vector<std::vector<Figures>> all(circles.size());
  // The circles in groups that one generator takes.
  for (std::size_t first = 0; first < circles.size(); first += PassGenerator::MAX_CIRCLES) {
    // PassGenerator throws for more circles than MAX_CIRCLES, so the last group may be shorter but
    // none is longer.
    const std::size_t end = std::min(circles.size(), first + PassGenerator::MAX_CIRCLES);
    const std::vector<double> group(circles.begin() + static_cast<std::ptrdiff_t>(first),
                                    circles.begin() + static_cast<std::ptrdiff_t>(end));
    // The satellites' tables of revolutions, shared by the longitudes.
    std::vector<std::unique_ptr<RevolutionTable>> owned;
    // Plain pointers in the satellites' order, null where table_nodes() gives 0; owned keeps the
    // tables alive while the group runs.
    std::vector<const RevolutionTable*> tables;
    for (const Motion& m : satellites) {
      const int nodes =
          table_nodes(days * DAY_S / m.revolution_s(), longitudes_deg.size(), satellites.size(), group.size());
      owned.push_back(nodes > 0 ? std::make_unique<RevolutionTable>(m, latitude_deg, group, nodes) : nullptr);
      tables.push_back(owned.back().get());
    }
    // A table depends on the motion, the latitude and the circles but not on the longitude, so one
    // serves this whole loop.
    for (double longitude : longitudes_deg) {
      const auto figures = station_figures(satellites, {latitude_deg, longitude}, group, days, tables);
      for (std::size_t c = first; c < end; ++c) all[c].push_back(figures[c - first]);
    }
  }
  return all;
}

std::vector<Figures> longitude_figures(const std::vector<Motion>& satellites, double latitude_deg, double circle,
                                       double days, int count) {
  return longitude_figures(satellites, latitude_deg, std::vector<double>{circle}, days, count).front();
}

}  // namespace timeline
