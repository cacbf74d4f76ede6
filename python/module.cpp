// skycov._skycov: the engine's entry for Python. It checks the arguments with
// the command line's bounds and reasons, hands the request to the engine with
// the interpreter released, and writes the cells straight into numpy arrays
// shaped (orbit, latitude, elevation); the package (skycov/__init__.py) turns
// what it returns into the result, its warnings and its exceptions.
//
// What a call does, in order:
//  1. The arguments become the request: every value checked as the command
//     line checks its options (cli::value_refusal), then the checks that need
//     the model's numbers (engine::refusal). A refusal raises ValueError, a
//     wrong type TypeError, before anything is computed.
//  2. The engine computes with the interpreter's lock released, on every CPU
//     unless `threads` says otherwise, the orbits of the shard (all of them
//     unless `shard` says otherwise); the arrays hold that part alone, and
//     the result says which indices of the sweep's orbits it holds. The math
//     functions' reports are gathered on the calling thread, each distinct
//     line with its count.
//  3. After each unit of a scan that the calling thread takes (a block of
//     some 0.3 ms of work, or in a scan of many latitudes a latitude's
//     whole row) the scan looks, at most every 10 ms, for a signal: the
//     lock is taken back for a moment and the interpreter's handlers run.
//     A handler that raises (KeyboardInterrupt for Ctrl-C) ends the
//     computation there; the scanner's threads stop once each has finished
//     the unit it is in, and the exception goes to the caller.
//  4. An arithmetic fault ends the computation; the call returns the fault's
//     code and text with the reports made before it, and no cells.
#include "module.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "console/numio.hpp"
#include "engine/engine.hpp"
#include "engine/row_scans.hpp"
#include "numeric/real.hpp"
#include "request/request.hpp"
#include "runner/ordered_blocks.hpp"

namespace skycov_python {

// ---- Arguments

std::string type_name(py::handle object) { return py::str(py::type::handle_of(object).attr("__name__")); }

// A numpy type, looked up once and kept for the life of the process.
py::handle numpy_type(const char* name) { return py::object(py::module_::import("numpy").attr(name)).release(); }

bool is_numpy_bool(py::handle object) {
  static const py::handle numpy_bool = numpy_type("bool_");
  return py::isinstance(object, numpy_bool);
}

// A numpy number of any kind (numpy.float64, numpy.complex128, numpy.bool_).
bool is_numpy_scalar(py::handle object) {
  static const py::handle numpy_generic = numpy_type("generic");
  return py::isinstance(object, numpy_generic);
}

// The kind of the numbers of a numpy scalar or array of no dimensions
// ('f', 'i', 'u', 'b', 'c', ...); nothing for anything else.
std::optional<char> scalar_kind(py::handle object) {
  if (!is_numpy_scalar(object) && !py::isinstance<py::array>(object)) return std::nullopt;
  const py::array array = py::array::ensure(object);
  if (!array || array.ndim() != 0) return std::nullopt;
  return array.dtype().kind();
}

// Bytes are not numbers, nor a sequence of them, however they are held.
bool is_bytes(py::handle object) {
  if (py::isinstance<py::bytes>(object) || PyByteArray_Check(object.ptr())) return true;
  if (!PyMemoryView_Check(object.ptr())) return false;
  std::string format = py::str(object.attr("format"));
  format.erase(0, format.find_first_not_of("@=<>!"));
  return format == "B" || format == "b" || format == "c";
}

// Numbers of these kinds are numbers here: floats, signed and unsigned
// integers.
bool holds_numbers(char kind) { return kind == 'f' || kind == 'i' || kind == 'u'; }

// The values of a numpy array of numbers as doubles, C order.
std::vector<double> doubles_of(const py::array& array) {
  const auto doubles = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!doubles) throw py::error_already_set();
  return std::vector<double>(doubles.data(), doubles.data() + doubles.size());
}

// A value as a message shows it: at most 64 characters of its str(), then
// "...", as the command line shows what was typed.
std::string shown(const std::string& text) {
  constexpr std::size_t most = 64;
  return text.size() <= most ? text : text.substr(0, most) + "...";
}

std::string shown(py::handle object) { return shown(std::string(py::str(object))); }

// The double of a number: a float, an int, a numpy number of a real kind or a
// numpy array of no dimensions holding one, anything with __float__ or
// __index__ (Decimal, Fraction); nothing for any other object. Booleans are
// not numbers here, as "true" is not one on the command line, nor are
// complex numbers, which Python's float() refuses.
std::optional<double> number_of(py::handle object, const std::string& where) {
  if (PyBool_Check(object.ptr())) return std::nullopt;
  if (is_numpy_scalar(object) || py::isinstance<py::array>(object)) {
    const std::optional<char> kind = scalar_kind(object);
    if (!kind || !holds_numbers(*kind)) return std::nullopt;
    return doubles_of(py::array::ensure(object)).front();
  }
  if (PyFloat_Check(object.ptr())) return PyFloat_AS_DOUBLE(object.ptr());
  const bool integer = PyIndex_Check(object.ptr());
  const PyNumberMethods* number = Py_TYPE(object.ptr())->tp_as_number;
  if (!integer && (number == nullptr || number->nb_float == nullptr)) return std::nullopt;
  double value;
  if (integer) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr()));
    if (!index) throw py::error_already_set();
    value = PyLong_AsDouble(index.ptr());
  } else {
    value = PyFloat_AsDouble(object.ptr());
  }
  if (value == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    throw py::value_error(where + ": " + shown(object) + " is out of range");
  }
  return value;
}

// Whether numpy takes the object as an array of its own (a pandas Series, an
// object with __array__ or the array interfaces) rather than as a sequence.
bool is_array_like(py::handle object) {
  return py::hasattr(object, "__array__") || py::hasattr(object, "__array_interface__") ||
         py::hasattr(object, "__array_struct__");
}

// The values of an argument that is a number or a sequence of numbers (a
// list, a tuple, a range, a 1-dimensional numpy array, any iterable), each
// checked as the command line checks `quantity`; `name` names the argument
// in the messages, with the index of a value in a sequence.
std::vector<double> values_of(py::handle object, const char* name, cli::Quantity quantity) {
  const std::string what = std::string(name) + " must be a number or a sequence of numbers, not ";
  std::vector<double> values;
  bool single = false;
  if (py::isinstance<py::str>(object) || is_bytes(object)) throw py::type_error(what + type_name(object));
  // A float or an int goes straight to its number; anything else that
  // numpy takes as an array of its own is that array.
  const bool plain = PyFloat_CheckExact(object.ptr()) || PyLong_CheckExact(object.ptr());
  if (!plain && (py::isinstance<py::array>(object) || (!is_numpy_scalar(object) && is_array_like(object)))) {
    const py::array array = py::array::ensure(object);
    if (!array) throw py::type_error(what + type_name(object));
    if (!holds_numbers(array.dtype().kind()))
      throw py::type_error(what + "an array of " + std::string(py::str(array.dtype())));
    if (array.ndim() > 1) {
      throw py::value_error(std::string(name) + ": an array of " + std::to_string(array.ndim()) +
                            " dimensions; give a number or a sequence of numbers");
    }
    single = array.ndim() == 0;
    values = doubles_of(array);
  } else if (const std::optional<double> value = number_of(object, name)) {
    single = true;
    values.push_back(*value);
  } else if (py::isinstance<py::iterable>(object)) {
    for (const py::handle item : object) {
      const std::string where = std::string(name) + "[" + std::to_string(values.size()) + "]";
      const std::optional<double> number = number_of(item, where);
      if (!number) throw py::type_error(where + " must be a number, not " + type_name(item));
      values.push_back(*number);
    }
  } else {
    throw py::type_error(what + type_name(object));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (const std::optional<std::string> reason = cli::value_refusal(quantity, values[i])) {
      const std::string where = single ? std::string(name) : std::string(name) + "[" + std::to_string(i) + "]";
      throw py::value_error(where + ": " + console::format_shortest(values[i]) + " " + *reason);
    }
  }
  return values;
}

// A list of the survey: at least one value and at most `most`.
std::vector<double> survey_of(py::handle object, const char* name, cli::Quantity quantity, const char* values_name,
                              std::size_t most) {
  std::vector<double> values = values_of(object, name, quantity);
  if (values.empty()) throw py::value_error(std::string(name) + ": an empty sequence has no " + values_name);
  if (values.size() > most) {
    throw py::value_error(std::string(name) + ": " + std::to_string(values.size()) + " values make more than " +
                          std::to_string(most) + " " + values_name);
  }
  return values;
}

double step_of(py::handle object) {
  const std::optional<double> step = number_of(object, "step_deg");
  if (!step) throw py::type_error("step_deg must be a number, not " + type_name(object));
  if (const std::optional<std::string> reason = cli::value_refusal(cli::Quantity::step, *step))
    throw py::value_error("step_deg: " + console::format_shortest(*step) + " " + *reason);
  return *step;
}

bool flag_of(py::handle object, const char* name) {
  if (!PyBool_Check(object.ptr()) && !is_numpy_bool(object))
    throw py::type_error(std::string(name) + " must be True or False, not " + type_name(object));
  return PyObject_IsTrue(object.ptr()) == 1;
}

// The evaluation named as the command line's --evaluation names it; None:
// the command line's default.
request::Evaluation evaluation_of(py::handle object) {
  if (object.is_none()) return cli::default_evaluation();
  if (!py::isinstance<py::str>(object))
    throw py::type_error("evaluation must be None or a str, not " + type_name(object));
  const std::variant<request::Evaluation, std::string> named = cli::evaluation_named(std::string(py::str(object)));
  if (const std::string* reason = std::get_if<std::string>(&named)) throw py::value_error("evaluation: " + *reason);
  return std::get<request::Evaluation>(named);
}

// The threads of a call, at most `threads`, that a limit on the address
// space (ulimit -v) leaves room for. On glibc a thread's first allocation
// may reserve a heap of its own, 64 MiB of address space (twice that while
// it is placed), where the program keeps one heap for all its threads; and
// glibc ends the process when a thread then finds no memory for its
// thread-local data. So each helper is counted here with such a heap, on
// top of its stack.
int threads_with_room(int threads) {
  constexpr std::size_t helper_heap_bytes = std::size_t{2} * 4 * 1024 * 1024 * sizeof(long);
  return runner::threads_with_room(threads, helper_heap_bytes);
}

// A whole number: an int, a numpy integer or a numpy array of no dimensions
// holding one, anything else with __index__ but a boolean; nothing for any
// other object (a float among them, even one without a fraction).
std::optional<py::int_> whole_number_of(py::handle object) {
  bool whole = !PyBool_Check(object.ptr()) && PyIndex_Check(object.ptr());
  if (whole && (is_numpy_scalar(object) || py::isinstance<py::array>(object))) {
    const std::optional<char> kind = scalar_kind(object);
    whole = kind && (*kind == 'i' || *kind == 'u');
  }
  if (!whole) return std::nullopt;
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr()));
  if (!index) throw py::error_already_set();
  return py::int_(index);
}

std::size_t count_of(py::handle object, const char* name, std::size_t most, const char* kind) {
  const std::optional<py::int_> whole = whole_number_of(object);
  if (!whole) throw py::type_error(std::string(name) + " must be " + kind + ", not " + type_name(object));
  if (const std::optional<std::string> reason = cli::count_refusal(*whole, most))
    throw py::value_error(std::string(name) + ": " + std::string(py::repr(*whole)) + " " + *reason);
  return whole->cast<std::size_t>();
}

// The threads asked for, or every CPU the process may use for None: as many
// of them as the address space leaves room for.
int threads_of(py::handle object) {
  if (object.is_none()) {
    // 0 for every CPU when the address space leaves room for the most.
    const int room = threads_with_room(cli::max_threads);
    return room >= cli::max_threads ? 0 : std::min(room, engine::hardware_threads());
  }
  const std::size_t count = count_of(object, "threads", cli::max_threads, "a whole number or None");
  return threads_with_room(static_cast<int>(count));
}

// The whole numbers of a tuple or a list of `count` of them, `shape` as a
// message names it ("a pair (K, N)"); `name` names the argument.
std::vector<py::int_> whole_numbers_of(py::handle object, const char* name, const char* shape, std::size_t count) {
  if (!py::isinstance<py::tuple>(object) && !py::isinstance<py::list>(object)) {
    throw py::type_error(std::string(name) + " must be None or " + shape + " of whole numbers, not " +
                         type_name(object));
  }
  const auto items = py::reinterpret_borrow<py::sequence>(object);
  if (items.size() != count) {
    throw py::value_error(std::string(name) + ": " + shown(object) + " holds " + std::to_string(items.size()) +
                          " values; give " + shape);
  }
  std::vector<py::int_> numbers;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<py::int_> whole = whole_number_of(items[i]);
    if (!whole) {
      throw py::type_error(std::string(name) + "[" + std::to_string(i) + "] must be a whole number, not " +
                           type_name(items[i]));
    }
    numbers.push_back(*whole);
  }
  return numbers;
}

// Whole numbers as the command line's option has them: "24/3/1".
std::string typed(const std::vector<py::int_>& numbers) {
  std::string text;
  for (const py::int_& number : numbers) text += (text.empty() ? "" : "/") + std::string(py::repr(number));
  return text;
}

// The part of the orbits to compute: None for all of them, else a pair (K,
// N), a tuple or a list of two whole numbers, for the K-th of N near-equal
// parts of the orbit list, checked as the command line checks --shard K/N:
// 1 <= K <= N, and N at most the count of orbits, so that no part is empty.
// The message shows the pair as K/N, as the option is typed.
void shard_of(py::handle object, request::Request& request) {
  if (object.is_none()) return;
  const std::vector<py::int_> part_and_parts = whole_numbers_of(object, "shard", "a pair (K, N)", 2);
  const py::int_ &part = part_and_parts[0], &parts = part_and_parts[1];
  std::optional<std::string> reason = cli::shard_refusal(part, parts);
  if (!reason) reason = cli::parts_refusal(parts, request.orbits.count());
  if (reason) throw py::value_error("shard: " + shown(typed(part_and_parts)) + ": " + *reason);
  request.shard = part.cast<std::size_t>();
  request.shards = parts.cast<std::size_t>();
}

// A number checked as the command line checks `quantity`.
double checked_number(py::handle object, const char* name, cli::Quantity quantity) {
  const std::optional<double> value = number_of(object, name);
  if (!value) throw py::type_error(std::string(name) + " must be a number, not " + type_name(object));
  if (const std::optional<std::string> reason = cli::value_refusal(quantity, *value))
    throw py::value_error(std::string(name) + ": " + console::format_shortest(*value) + " " + *reason);
  return *value;
}

// A Walker pattern (T, P, F), a tuple or a list of three whole numbers,
// checked as the command line checks --walker T/P/F; the message shows it as
// typed there.
request::Constellation walker_of(py::handle object) {
  const std::vector<py::int_> numbers = whole_numbers_of(object, "walker", "a triple (T, P, F)", 3);
  unsigned long long tpf[3];
  const py::int_ zero(0), most(cli::max_satellites + 1);
  for (std::size_t i = 0; i < 3; ++i) {
    // Beyond the most satellites every value is refused alike; below 0 a
    // count is below 1.
    const py::int_& whole = numbers[i];
    tpf[i] = whole < zero ? 0 : whole > most ? cli::max_satellites + 1 : whole.cast<unsigned long long>();
  }
  const bool negative_phasing = numbers[2] < zero;
  const std::string where = "walker: " + shown(typed(numbers)) + ": ";
  std::optional<std::string> reason = cli::walker_refusal(tpf[0], tpf[1], tpf[2]);
  if (!reason && negative_phasing) reason = "F is below 0";
  if (reason) throw py::value_error(where + *reason);
  return {static_cast<int>(tpf[0]), static_cast<int>(tpf[1]), static_cast<int>(tpf[2])};
}

// The window and the constellation of the time-domain figures; without
// revisit, every argument of theirs must be None.
void window_of(const WindowArguments& a, request::Request& request) {
  request.revisit = flag_of(a.revisit, "revisit");
  const std::pair<const char*, py::handle> taken[] = {{"days", a.days},
                                                      {"walker", a.walker},
                                                      {"j2", a.j2},
                                                      {"longitudes", a.longitudes},
                                                      {"station_longitudes", a.station_longitudes},
                                                      {"node_longitude", a.node_longitude}};
  for (const auto& [name, object] : taken) {
    if (!request.revisit && !object.is_none()) throw py::value_error(std::string(name) + " needs revisit=True");
  }
  if (!request.revisit) return;
  request::Window& window = request.window;
  if (!a.days.is_none()) window.days = checked_number(a.days, "days", cli::Quantity::days);
  if (!a.walker.is_none()) request.constellation = walker_of(a.walker);
  if (!a.j2.is_none()) window.j2 = flag_of(a.j2, "j2");
  if (!a.longitudes.is_none() && !a.station_longitudes.is_none())
    throw py::value_error("longitudes and station_longitudes: give one of them, not both");
  // A count of evenly spaced station longitudes.
  if (!a.longitudes.is_none())
    window.longitudes = static_cast<int>(count_of(a.longitudes, "longitudes", cli::max_longitudes));
  if (!a.station_longitudes.is_none()) {
    window.station_longitudes_deg = survey_of(a.station_longitudes, "station_longitudes", cli::Quantity::longitude,
                                              "longitudes", cli::max_longitudes);
  }
  if (!a.node_longitude.is_none())
    window.node_longitude_deg = checked_number(a.node_longitude, "node_longitude", cli::Quantity::longitude);
}

request::Request request_of(py::handle height, py::handle inclination, py::handle latitudes, py::handle elevations,
                            py::handle step, py::handle passes, py::handle threads, py::handle shard,
                            const WindowArguments& window) {
  request::Request request;
  request.orbits.heights_km = values_of(height, "height_km", cli::Quantity::height);
  request.orbits.inclinations_deg = values_of(inclination, "inclination_deg", cli::Quantity::inclination);
  if (request.orbits.heights_km.empty()) throw py::value_error("height_km: an empty sequence makes no orbit");
  if (request.orbits.inclinations_deg.empty())
    throw py::value_error("inclination_deg: an empty sequence makes no orbit");
  if (latitudes.is_none()) {
    request.survey.latitudes_deg.assign(std::begin(cli::default_latitudes), std::end(cli::default_latitudes));
  } else {
    request.survey.latitudes_deg =
        survey_of(latitudes, "latitudes_deg", cli::Quantity::latitude, "latitudes", cli::max_latitudes);
  }
  if (elevations.is_none()) {
    request.survey.elevations_deg.assign(std::begin(cli::default_elevations), std::end(cli::default_elevations));
  } else {
    request.survey.elevations_deg =
        survey_of(elevations, "elevations_deg", cli::Quantity::elevation, "elevations", cli::max_elevations);
  }
  request.survey.step_deg = step_of(step);
  request.passes = flag_of(passes, "passes");
  window_of(window, request);
  request.threads = threads_of(threads);
  shard_of(shard, request);
  request.slant_ranges = true;
  if (const std::optional<engine::Refusal> refused = engine::refusal(request)) {
    const std::string value = console::format_shortest(refused->value);
    const char* argument = refused->subject == engine::Refusal::Subject::step ? "step_deg" : "height_km";
    throw py::value_error(std::string(argument) + ": " + value + " " + refused->reason);
  }
  return request;
}

// ---- The computation

// The cells, written where they belong in the arrays (orbit, latitude,
// elevation), C order, whose first orbit is the first of the request's part.
class ArraySink final : public engine::Sink {
 public:
  struct Figures {
    double* slant_range_km;
    // Each figure of request::plot_figure_keys, in their order: null where
    // the request does not ask for it.
    std::array<double*, request::plot_figure_count> by_key{};
  };
  ArraySink(const request::Request& request, const Figures& figures)
      : first_orbit_(engine::orbit_range(request).first),
        latitudes_(request.survey.latitudes_deg.size()),
        elevations_(request.survey.elevations_deg.size()),
        figures_(figures) {}

  void row(const engine::Orbit& orbit, std::size_t j, const std::vector<request::Cell>& cells) override {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();  // a duration without a pass
    const std::size_t first = ((orbit.index - first_orbit_) * latitudes_ + j) * elevations_;
    for (std::size_t l = 0; l < cells.size(); ++l) {
      const request::Cell& cell = cells[l];
      figures_.slant_range_km[first + l] = cell.slant_range_km;
      for (std::size_t f = 0; f < request::plot_figure_count; ++f) {
        if (double* figure = figures_.by_key[f]; figure != nullptr)
          figure[first + l] = request::figure_value(cell, request::plot_figure_keys[f].figure).value_or(none);
      }
    }
  }

 private:
  std::size_t first_orbit_;
  std::size_t latitudes_;
  std::size_t elevations_;
  Figures figures_;
};

// The math functions' reports of one call: each distinct line once, in the
// order of its first report, with the count of its reports. A scan may report
// once per node position, millions of times.
class Reports final : public num::ReportSink {
 public:
  void write(std::string_view text) override {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    for (auto& [line, count] : lines_) {
      if (line == text) {
        ++count;
        return;
      }
    }
    lines_.emplace_back(std::string(text), 1);
  }
  const std::vector<std::pair<std::string, std::size_t>>& lines() const { return lines_; }

 private:
  std::vector<std::pair<std::string, std::size_t>> lines_;
};

// The figure of every cell of the request's part of the orbits.
py::array_t<double> cells_array(const request::Request& request) {
  return py::array_t<double>({static_cast<py::ssize_t>(engine::orbit_range(request).size()),
                              static_cast<py::ssize_t>(request.survey.latitudes_deg.size()),
                              static_cast<py::ssize_t>(request.survey.elevations_deg.size())});
}

py::array_t<double> array_of(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// The code and the one-line text of a fault: "M6104" and "run-time error
// M6104: MATH - floating-point error: overflow", from the lines that the
// program writes.
std::pair<std::string, std::string> fault_text(num::Fault fault) {
  std::string text(num::fault_report(fault));
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, " ");
  const std::string_view lead = "run-time error ";
  const std::size_t code_end = text.find(':');
  return {text.substr(lead.size(), code_end - lead.size()), text};
}

// The inputs of the time-domain figures, as the program's JSON names them.
py::object window_inputs(const request::Request& request) {
  if (!request.revisit) return py::none();
  const request::Window& w = request.window;
  const request::Constellation& c = request.constellation;
  py::dict inputs;
  inputs["days"] = w.days;
  inputs["longitudes"] = w.station_longitudes_deg.empty() ? py::object(py::int_(w.longitudes)) : py::none();
  inputs["station_longitudes_deg"] =
      w.station_longitudes_deg.empty() ? py::object(py::none()) : py::object(array_of(w.station_longitudes_deg));
  inputs["node_longitude_deg"] = w.node_longitude_deg;
  inputs["walker"] = py::make_tuple(c.total, c.planes, c.phasing);
  inputs["j2"] = w.j2;
  return std::move(inputs);
}

py::dict compute(py::handle height, py::handle inclination, py::handle latitudes, py::handle elevations,
                 py::handle step, py::handle passes, py::handle threads, py::handle shard, py::handle revisit,
                 py::handle days, py::handle walker, py::handle j2, py::handle longitudes,
                 py::handle station_longitudes, py::handle node_longitude, py::handle evaluation) {
  request::Request request = request_of(height, inclination, latitudes, elevations, step, passes, threads, shard,
                                        {revisit, days, walker, j2, longitudes, station_longitudes, node_longitude});
  request.evaluation = evaluation_of(evaluation);
  const engine::OrbitRange part = engine::orbit_range(request);
  py::dict result;
  result["shard"] = py::make_tuple(request.shard, request.shards);
  result["orbits"] = py::make_tuple(part.first, part.end);
  result["heights_km"] = array_of(request.orbits.heights_km);
  result["inclinations_deg"] = array_of(request.orbits.inclinations_deg);
  result["latitudes_deg"] = array_of(request.survey.latitudes_deg);
  result["elevations_deg"] = array_of(request.survey.elevations_deg);
  result["step_deg"] = request.survey.step_deg;
  result["passes"] = request.passes;
  result["revisit"] = window_inputs(request);
  result["evaluation"] = cli::evaluation_name(request.evaluation);

  py::array_t<double> slant_range = cells_array(request);
  ArraySink::Figures figures{slant_range.mutable_data()};
  // Each figure's array, or None where the request does not ask for it.
  std::array<py::object, request::plot_figure_count> arrays;
  for (std::size_t f = 0; f < request::plot_figure_count; ++f) {
    const request::PlotFigure figure = request::plot_figure_keys[f].figure;
    const bool asked =
        request::is_revisit_figure(figure) ? request.revisit : !request::is_pass_figure(figure) || request.passes;
    if (!asked) {
      arrays[f] = py::none();
      continue;
    }
    py::array_t<double> array = cells_array(request);
    figures.by_key[f] = array.mutable_data();
    arrays[f] = std::move(array);
  }

  ArraySink sink(request, figures);
  Reports reports;
  SignalCheck signals;
  std::optional<num::Fault> fault;
  bool interrupted = false;
  {
    const py::gil_scoped_release unlocked;
    const num::ScopedReportSink gathered(&reports);
    try {
      engine::compute(request, sink, {nullptr, &signals});
    } catch (const num::ArithmeticFault& caught) {
      fault = caught.fault;
    } catch (const Interrupted&) {
      interrupted = true;
    }
  }
  if (interrupted) throw py::error_already_set();

  py::list lines;
  for (const auto& [line, count] : reports.lines()) lines.append(py::make_tuple(line, count));
  result["reports"] = lines;
  if (fault) {
    const auto [code, text] = fault_text(*fault);
    result["fault"] = py::make_tuple(code, text);
    return result;
  }
  result["fault"] = py::none();
  result["slant_range_km"] = slant_range;
  for (std::size_t f = 0; f < request::plot_figure_count; ++f) result[request::plot_figure_keys[f].key] = arrays[f];
  return result;
}

}  // namespace skycov_python

using namespace skycov_python;

PYBIND11_MODULE(_skycov, m) {
  m.doc() = "The engine of skycov for the package skycov: use skycov.coverage and skycov.passes.";
  m.def("compute", &compute, py::arg("height_km"), py::arg("inclination_deg"), py::arg("latitudes_deg"),
        py::arg("elevations_deg"), py::arg("step_deg"), py::arg("passes"), py::arg("threads"), py::arg("shard"),
        py::arg("revisit"), py::arg("days"), py::arg("walker"), py::arg("j2"), py::arg("longitudes"),
        py::arg("station_longitudes"), py::arg("node_longitude"), py::arg("evaluation"),
        "The cells of a request as a dict of numpy arrays, with the math functions' reports and the fault, if any;\n"
        "'orbits' holds the first and the end of the indices of the shard's orbits in the sweep.\n"
        "Checks the arguments as skycov.coverage documents; use skycov.coverage.");
  py::list revisit_names;
  for (const request::RevisitFigure& figure : request::revisit_figures) revisit_names.append(figure.key);
  m.attr("revisit_figures") = py::tuple(revisit_names);
  m.attr("default_evaluation") = cli::evaluation_name(cli::default_evaluation());
  m.def("hardware_threads", &engine::hardware_threads,
        "The CPUs that this process may use: threads=None uses them all.");
  define_pass_list(m);
}
