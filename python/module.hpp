// What the extension's calls share: the arguments of the orbits, the survey
// and the window made into a request, checked as skycov.coverage checks them
// (module.cpp), the check for signals while the interpreter's lock is
// released, and the arrays of the inputs. module.cpp computes the cells
// (skycov.coverage), passes.cpp lists the passes (skycov.passes).
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "request/request.hpp"

namespace skycov_python {

namespace py = pybind11;

// The name of an object's type, as the messages show it.
std::string type_name(py::handle object);

// A whole number as the counts take it (not a float nor a boolean), or
// nothing.
std::optional<py::int_> whole_number_of(py::handle object);

// A count from 1 to `most`, checked as the command line checks its counts
// (cli::count_refusal): TypeError, naming the argument and what it `kind`
// must be, for anything but a whole number, ValueError with the command
// line's reason for one out of bounds.
std::size_t count_of(py::handle object, const char* name, std::size_t most, const char* kind = "a whole number");

// True or False (a numpy boolean too); anything else is a TypeError that
// names the argument.
bool flag_of(py::handle object, const char* name);

// The arguments of the time-domain figures, each None when not given.
struct WindowArguments {
  py::handle revisit, days, walker, j2, longitudes, station_longitudes, node_longitude;
};

// The request of the arguments, each checked as the command line checks its
// option: ValueError with the command line's reason, TypeError for a wrong
// type, before anything is computed.
request::Request request_of(py::handle height, py::handle inclination, py::handle latitudes, py::handle elevations,
                            py::handle step, py::handle passes, py::handle threads, py::handle shard,
                            const WindowArguments& window);

py::array_t<double> array_of(const std::vector<double>& values);

// Thrown from a computation when a signal handler raised: the exception is
// left set in the interpreter for the caller.
struct Interrupted {};

// Runs the interpreter's signal handlers, at most every 10 ms, from a
// computation that runs without the interpreter's lock: between blocks of a
// scan (advanced), or between the passes of a list (check).
class SignalCheck final : public engine::ScanProgress {
 public:
  void advanced(int, std::int64_t, std::int64_t) override { check(); }
  void check() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(10);
    const py::gil_scoped_acquire lock;
    if (PyErr_CheckSignals() != 0) throw Interrupted{};
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// skycov._skycov.pass_list (passes.cpp).
void define_pass_list(py::module_& module);

}  // namespace skycov_python
