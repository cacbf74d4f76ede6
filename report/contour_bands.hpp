// Contours and filled bands of a figure given at the nodes of a grid, by
// marching squares: the lines at each level and the regions between two
// levels come from the one interpolation, so that the edges of the filled
// regions lie on the lines.
#pragma once

#include <cstddef>
#include <vector>

namespace report::contour {

// A figure at the nodes of a grid: z at row r (ys[r]) and column c (xs[c])
// is z[r * xs.size() + c]; not a number is none. xs and ys ascend, with at
// least two values each.
struct Grid {
  std::vector<double> xs, ys;
  std::vector<double> z;
  double at(std::size_t r, std::size_t c) const { return z[r * xs.size() + c]; }
};

struct Point {
  double x, y;
};

// The state of a figure among ascending levels: how many of them it is at
// or above.
int state(double value, const std::vector<double>& levels);

// The contour at `level` as polylines, in the grid's values.
// Notes:
//  1. In each square of four nodes the line crosses each edge whose two
//     nodes lie on either side of the level (a node at the level counts as
//     above it) where the linear interpolation along the edge gives the
//     level. A square whose opposite corners are above (a saddle) is decided
//     by the mean of its four corners: at or above the level the line cuts
//     off the two low corners, else the two high ones.
//  2. A square with a corner that is none has no line. The pieces of the
//     squares are joined where they meet on an edge: a polyline ends at the
//     grid's border or at a square without a line, and one that closes on
//     itself repeats its first point at its end.
std::vector<std::vector<Point>> lines(const Grid& grid, double level);

// The regions of the grid by state (levels ascending): regions[s] holds the
// polygons where the figure is at or above s of the levels and below the
// rest, and regions[levels.size() + 1] those that are none.
// Notes:
//  1. The polygons tile the rectangle of the grid's nodes. Their edges
//     inside a square are the pieces of lines() at their levels; along the
//     grid's edges they follow the linear interpolation.
//  2. A square with a corner that is none is split into four quarters at its
//     middle, each of its corner's state (or none).
//  3. The polygons of a state are merged into outlines, counterclockwise
//     (a hole clockwise: filled by the nonzero rule), without the points
//     along a straight grid line between two others.
std::vector<std::vector<std::vector<Point>>> regions(const Grid& grid, const std::vector<double>& levels);

}  // namespace report::contour
