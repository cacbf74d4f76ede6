// skycov._skycov.pass_list: every pass of the window, as the command line's
// --pass-list writes them, in numpy arrays, one per column of its CSV.
//
// What a call does, in order:
//  1. The arguments become the request as skycov.coverage's do with
//     revisit=True (request_of), then the command line's bound on the orbits
//     of one run, the bound on the passes (max_passes) and as_frame are
//     checked: ValueError or TypeError before anything is computed.
//  2. The list is made with the interpreter's lock released, on the calling
//     thread (engine::list_passes, which the command line runs too), each
//     pass's record (engine::PassRecord) held until the list ends. One pass
//     beyond max_passes ends it, and the call raises ValueError.
//  3. Between the passes, and before each satellite's passes over a station
//     at an elevation are sought, the interpreter's signal handlers run, at
//     most every 10 ms; a handler that raises (KeyboardInterrupt for Ctrl-C)
//     ends the list and the exception goes to the caller.
//  4. The records are copied into the arrays: the satellite, plane and slot
//     as int64, the rest as float64.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>

#include "cli/options.hpp"
#include "engine/pass_list.hpp"
#include "module.hpp"
#include "request/request.hpp"

namespace skycov_python {

namespace {

// The largest max_passes: a pass takes 88 bytes while the list is made and
// 96 in the arrays, so 100 million take some 18 GB at the end of a call.
constexpr std::size_t most_passes = 100000000;

// The command line's bound on the orbits of one run: the sweep's, or with a
// shard the largest part's, at most cli::max_orbits.
void check_orbit_count(const request::Request& request) {
  const std::size_t orbits = request.orbits.count();
  const std::optional<cli::OrbitsBeyondOneRun> over = cli::orbits_beyond_one_run(orbits, request.shards);
  if (!over) return;
  const std::string beyond = "more than the " + std::to_string(cli::max_orbits) + " of one call";
  const std::string fewest = std::to_string(over->fewest_shards);
  if (request.shards == 1) {
    throw py::value_error("height_km and inclination_deg make " + std::to_string(orbits) + " orbits (" +
                          std::to_string(request.orbits.heights_km.size()) + " x " +
                          std::to_string(request.orbits.inclinations_deg.size()) + "), " + beyond +
                          "; split the sweep with shard=(K, N), N at least " + fewest);
  }
  throw py::value_error("shard: " + std::to_string(request.shard) + "/" + std::to_string(request.shards) +
                        ": parts of up to " + std::to_string(over->part) + " of the " + std::to_string(orbits) +
                        " orbits, " + beyond + "; use N of at least " + fewest);
}

// The records of the passes, at most `most` of them; one more ends the list.
class Records final : public engine::PassListSink {
 public:
  Records(std::size_t most, SignalCheck& signals) : most_(most), signals_(signals) {}
  bool pass(const engine::ListedPass& pass) override {
    if (records_.size() == most_) {
      beyond_ = true;
      return false;
    }
    records_.push_back(engine::record_of(pass));
    signals_.check();
    return true;
  }
  bool go_on() override {
    signals_.check();
    return true;
  }
  bool beyond() const { return beyond_; }
  const std::deque<engine::PassRecord>& records() const { return records_; }

 private:
  std::size_t most_;
  SignalCheck& signals_;
  std::deque<engine::PassRecord> records_;
  bool beyond_ = false;
};

// One column of the records: entry c of their wholes or, from
// PassRecord::wholes on, of their figures.
template <typename T>
py::array_t<T> column(const std::deque<engine::PassRecord>& records, std::size_t c) {
  py::array_t<T> array(static_cast<py::ssize_t>(records.size()));
  T* at = array.mutable_data();
  for (const engine::PassRecord& r : records)
    *at++ = c < r.wholes ? static_cast<T>(r.whole[c]) : static_cast<T>(r.figure[c - r.wholes]);
  return array;
}

py::dict pass_list(py::handle height, py::handle inclination, py::handle latitudes, py::handle elevations,
                   py::handle station_longitudes, py::handle days, py::handle walker, py::handle j2,
                   py::handle node_longitude, py::handle longitudes, py::handle shard, py::handle max_passes,
                   py::handle as_frame) {
  const request::Request request = request_of(
      height, inclination, latitudes, elevations, py::float_(cli::default_step), py::bool_(false), py::none(), shard,
      {py::bool_(true), days, walker, j2, longitudes, station_longitudes, node_longitude});
  check_orbit_count(request);
  const std::size_t most = count_of(max_passes, "max_passes", most_passes);
  flag_of(as_frame, "as_frame");

  SignalCheck signals;
  Records records(most, signals);
  bool interrupted = false;
  {
    const py::gil_scoped_release unlocked;
    try {
      engine::list_passes(request, records);
    } catch (const Interrupted&) {
      interrupted = true;
    }
  }
  if (interrupted) throw py::error_already_set();
  if (records.beyond()) {
    throw py::value_error("max_passes: the list holds more than " + std::to_string(most) +
                          " passes; ask for fewer days, satellites, latitudes, elevations, station longitudes or "
                          "orbits, or a larger max_passes (at most " +
                          std::to_string(most_passes) + ")");
  }
  py::dict columns;
  for (std::size_t c = 0; c < std::size(engine::pass_columns); ++c) {
    const char* name = engine::pass_columns[c];
    if (c < engine::PassRecord::wholes) {
      columns[name] = column<std::int64_t>(records.records(), c);
    } else {
      columns[name] = column<double>(records.records(), c);
    }
  }
  return columns;
}

}  // namespace

void define_pass_list(py::module_& module) {
  module.def("pass_list", &pass_list, py::arg("height_km"), py::arg("inclination_deg"), py::arg("latitudes_deg"),
             py::arg("elevations_deg"), py::arg("station_longitudes"), py::arg("days"), py::arg("walker"),
             py::arg("j2"), py::arg("node_longitude"), py::arg("longitudes"), py::arg("shard"), py::arg("max_passes"),
             py::arg("as_frame"),
             "Every pass of the window as a dict of numpy arrays, one per column of the program's --pass-list\n"
             "CSV. Checks the arguments as skycov.passes documents; use skycov.passes.");
  py::list names;
  for (const char* name : engine::pass_columns) names.append(name);
  module.attr("pass_columns") = py::tuple(names);
}

}  // namespace skycov_python
