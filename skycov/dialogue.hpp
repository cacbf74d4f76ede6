// The dialogue and the report: asks for the height, the inclination and the
// scan step, refuses a step that is not positive, and prints the report piece
// by piece as each is known.
#pragma once

#include "geometry/scan.hpp"
#include "skycov/program.hpp"

namespace skycov {

// Runs the whole dialogue once and returns the exit status. All text for out
// has been delivered when it returns.
int run(Console& io);
// The same with the rows scanned by `scanner` (the tests compare scanners).
int run(Console& io, const geometry::Scanner& scanner);

}  // namespace skycov
