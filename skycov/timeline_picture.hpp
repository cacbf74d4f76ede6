// --plot-figure timeline: the passes of the window's first days over the
// station, gathered from the pass list a row at a time, drawn by the report
// room's timeline.
#pragma once

#include "console/streams.hpp"
#include "request/request.hpp"

namespace skycov {

// Writes the timeline of the request's one orbit over its one latitude and
// station longitude (the parser's checks of --plot-figure timeline): a row
// per elevation over the first cli::timeline_span_days of the window. Holds
// the picture's passes alone.
void write_timeline_picture(console::Output& out, const request::Request& request);

}  // namespace skycov
