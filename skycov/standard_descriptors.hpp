// Standard input, output and error that the program was started without.
#pragma once

namespace skycov {

// Opens each of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later (the signal pipe, a plot's file) takes its number and
// becomes standard input or output by chance. Each is opened on /dev/null in
// the direction it is not used in: standard input for writing only, standard
// output and error for reading only. So it stays as unusable as it was: a
// read of standard input and a write to standard output or error still fail
// with EBADF ("Bad file descriptor"), and the run ends as it ends with the
// descriptor closed. To be called first, before anything is opened.
void open_closed_standard_descriptors();

}  // namespace skycov
