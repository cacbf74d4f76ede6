// --pass-list: every pass of the window written as it is found, one record
// per pass, as CSV (RFC 4180, a header line) or JSON (an object holding the
// array "passes").
#pragma once

#include <string>

#include "console/streams.hpp"
#include "request/request.hpp"

namespace skycov {

// The header line of the CSV, with its line end.
std::string pass_list_header();

// Writes the request's passes (engine::list_passes) to out, CSV unless
// json; stops once out has failed.
void write_pass_list(const request::Request& request, bool json, console::Output& out);

}  // namespace skycov
