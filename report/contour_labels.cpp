/*
 * Each polyline is measured once into a table of cumulative lengths, and positions on it are then
 * plain distances from its first point, turned back into points by interpolation. The table and
 * its polyline must stay paired, index for index. Places are claimed in input order through the
 * caller's list, so earlier lines, and whatever the list already holds, win over later ones.
 */
#include "report/contour_labels.hpp"

#include <cmath>
#include <cstddef>

namespace report::contour {

namespace {

constexpr double LABEL_HEIGHT = 12.0;  // pixels a label's line of text takes across the line
constexpr double PI = 3.14159265358979323846;

// The lengths along a polyline at each of its points.
std::vector<double> lengths(const std::vector<Point>& line) {
  std::vector<double> at = {0.0};
  for (std::size_t k = 1; k < line.size(); ++k)
    at.push_back(at.back() + std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y));
  return at;
}

// The point at length s along the polyline.
Point point_at(const std::vector<Point>& line, const std::vector<double>& at, double s) {
  // Needs at least two points. The search stops at the last piece, so a length rounded slightly
  // past the end still gets a point.
  std::size_t k = 1;
  while (k + 1 < line.size() && at[k] < s) ++k;
  const double piece = at[k] - at[k - 1];
  // Repeated points make a piece of zero length; its first point is used instead of dividing by
  // zero.
  const double share = piece > 0.0 ? (s - at[k - 1]) / piece : 0.0;
  return {line[k - 1].x + (line[k].x - line[k - 1].x) * share, line[k - 1].y + (line[k].y - line[k - 1].y) * share};
}

// The part of the polyline from length s0 to s1.
std::vector<Point> part(const std::vector<Point>& line, const std::vector<double>& at, double s0, double s1) {
  std::vector<Point> piece = {point_at(line, at, s0)};
  // Strict comparisons keep a vertex lying exactly at either end from appearing twice.
  for (std::size_t k = 0; k < line.size(); ++k)
    if (at[k] > s0 && at[k] < s1) piece.push_back(line[k]);
  piece.push_back(point_at(line, at, s1));
  return piece;
}

bool clear(const Point& p, double half_width, const std::vector<Taken>& taken) {
  for (const Taken& t : taken)
    if (std::fabs(p.x - t.at.x) < half_width + t.half_width + 2.0 && std::fabs(p.y - t.at.y) < LABEL_HEIGHT)
      return false;
  return true;
}

}  // namespace

Labelled labelled(const std::vector<std::vector<Point>>& lines, double width, double left, double top, double right,
                  double bottom, double margin, std::vector<Taken>& taken) {
  Labelled out;
  const double half = width / 2.0;
  for (const std::vector<Point>& line : lines) {
    const std::vector<double> at = lengths(line);
    const double total = at.back();
    bool placed = false;
    // Twice the width leaves line on both sides even at a third: width 30 and total 60 give a
    // centre at 20 and a gap from 5 to 35.
    if (line.size() >= 2 && total >= 2.0 * width) {
      for (const double share : {0.5, 1.0 / 3.0, 2.0 / 3.0}) {
        const double s = total * share;
        const Point p = point_at(line, at, s);
        if (p.x < left + margin + half || p.x > right - margin - half || p.y < top + margin || p.y > bottom - margin ||
            !clear(p, half, taken))
          continue;
        const Point a = point_at(line, at, s - half), b = point_at(line, at, s + half);
        double angle = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / PI;
        // Turning by half a circle keeps the slope: 135 becomes -45.
        if (angle > 90.0) angle -= 180.0;
        if (angle < -90.0) angle += 180.0;
        out.labels.push_back({p, angle});
        taken.push_back({p, half});
        out.pieces.push_back(part(line, at, 0.0, s - half));
        out.pieces.push_back(part(line, at, s + half, total));
        placed = true;
        break;
      }
    }
    if (!placed) out.pieces.push_back(line);
  }
  return out;
}

}  // namespace report::contour
