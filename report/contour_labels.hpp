// Contour lines labelled with their values: a label set on the line, the
// line broken under it, as a reader of a map expects.
#pragma once

#include <vector>

#include "report/contour_bands.hpp"

namespace report::contour {

// A label's place: its centre on the line and the line's direction there,
// degrees clockwise from the x axis, within -90 to 90 so that it reads
// upright.
struct Label {
  Point at;
  double angle;
};

// The place a label takes, which a later label keeps clear of.
struct Taken {
  Point at;
  double half_width;
};

struct Labelled {
  std::vector<std::vector<Point>> pieces;  // the lines with the gaps cut out
  std::vector<Label> labels;
};

// Labels the polylines (in pixels), each at most once, with a label `width`
// pixels long: at the middle of its length, else at a third or two thirds,
// the first of them that keeps `margin` pixels inside the box from (left,
// top) to (right, bottom) and clear of every place taken; a line shorter
// than twice the width has no label. The line is cut from half the width
// before the label's centre to half the width after it (along the line).
Labelled labelled(const std::vector<std::vector<Point>>& lines, double width, double left, double top, double right,
                  double bottom, double margin, std::vector<Taken>& taken);

}  // namespace report::contour
