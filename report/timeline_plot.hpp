// The timeline of a station's passes: time from 0 across, a row per
// elevation, a bar per pass from its entry into the elevation's visibility
// circle to its exit, so that the gaps between passes stand out as white;
// a self-contained SVG document.
#pragma once

#include <cstddef>
#include <vector>

#include "console/streams.hpp"
#include "request/request.hpp"

namespace report {

// One pass of a row: seconds from time 0, within the picture's span, and
// the satellite (from 0, plane by plane, as the pass list numbers it).
struct TimelinePass {
  double start_s;
  double end_s;
  int satellite;
};

// The most satellites that get a lane and a colour each; a larger pattern's
// passes share one lane and one colour.
inline constexpr int timeline_coloured_satellites = 10;

// What the timeline shows, in plain numbers.
struct TimelineInput {
  double height_km;        // for the title
  double inclination_deg;  // for the title
  double latitude_deg;     // the station's, for the title
  double longitude_deg;    // the station's, for the title
  request::Constellation constellation;
  bool j2 = true;                                 // the title says "two-body" without
  double span_s = 0.0;                            // the time axis runs from 0 to span_s, above 0
  std::vector<double> elevations_deg;             // a row each
  std::vector<std::vector<TimelinePass>> passes;  // [elevation]: the row's passes, in any order
};

// Writes the timeline with one write to `out`.
// Notes:
//  1. The plot area is its <rect class="plot-area">; time runs linearly
//     from 0 at its left edge to span_s at its right. The time axis is in
//     hours with ticks every 1, 2, 3, 6, 12, 24 or 48 hours (at most 12
//     parts), or in minutes (svg::nice_ticks) for a span under 3 hours;
//     from a span over a day on, a dashed line marks each whole day and
//     "day N" names each day's part above the plot area.
//  2. The rows stand in ascending elevation from the bottom up (repeated
//     elevations keep their order), each a <g class="row"> with its
//     data-elevation, labelled left of the plot area ("10°"), split from
//     the next by a grey line.
//  3. A pass is a <rect class="pass"> whose x and width are its start and
//     end on the time axis (two decimals), with its data-satellite; a
//     stroke of its own colour, one pixel wide, keeps the shortest pass in
//     sight without moving its edges; it fills its lane but for a pixel
//     above and below. With at most
//     timeline_coloured_satellites satellites each has a lane of its own in
//     every row, satellite 0 at the top, in the colour of curve s
//     (svg::curve_colour), and a legend names them (plane and slot); a
//     single satellite or a larger pattern has one lane in one colour.
//  4. The title names the span, the orbit and the station (and the pattern
//     and two-body motion where they apply); a line under it says how to
//     read the bars. The same input always gives the same bytes.
void write_svg_timeline(console::Output& out, const TimelineInput& in);

}  // namespace report
