// Fuzz target of the command line: the input bytes, split at NUL bytes, are
// the arguments after the program's name. Whatever they are, the parse must
// end without a crash and its result must keep the parser's promises:
//  1. a usage error is one line that begins with "skycov: ", without control
//     characters and of a bounded length;
//  2. a run has 1 to 100000 heights above 0 and inclinations of 0 to 180, a
//     shard K/N with 1 <= K <= N <= the count of orbits and at most 100000
//     orbits in its part, a step above 0 and at most 360, 1 to 1801
//     latitudes of -90 to 90, 1 to 90 elevations of 0 to below 90, all
//     finite, a thread count of 1 to 1024 if any, and the pass figures
//     whenever a pass figure is to be plotted; a window of above 0 to 3650
//     days, 1 to 3600 evenly spaced longitudes or up to 3600 listed ones of
//     -180 to 360, a node longitude of -180 to 360, a Walker pattern T/P/F
//     with 1 <= P <= T <= 1000, P dividing T and 0 <= F < P, and all of
//     these at their defaults without the time-domain figures, the pass
//     list and the timeline, which take them; the timeline of one orbit,
//     one latitude, one station longitude and at most 12 elevations;
//  3. the arguments are left as they were, and a second parse of them gives
//     the same result bit for bit (getopt_long's state is reset).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "cli/options.hpp"

namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_result(const cli::ParseResult& a, const cli::ParseResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* error = std::get_if<cli::UsageError>(&a))
    return error->message == std::get<cli::UsageError>(b).message;
  if (const auto* options = std::get_if<cli::Options>(&a)) {
    const request::Request& run = options->request;
    const request::Request& other = std::get<cli::Options>(b).request;
    return same_bits(run.orbits.heights_km, other.orbits.heights_km) &&
           same_bits(run.orbits.inclinations_deg, other.orbits.inclinations_deg) && run.shard == other.shard &&
           run.shards == other.shards && options->plot_figure == std::get<cli::Options>(b).plot_figure &&
           options->plot_timeline == std::get<cli::Options>(b).plot_timeline &&
           same_bits(run.survey.step_deg, other.survey.step_deg) &&
           same_bits(run.survey.latitudes_deg, other.survey.latitudes_deg) &&
           same_bits(run.survey.elevations_deg, other.survey.elevations_deg) &&
           options->format == std::get<cli::Options>(b).format && run.threads == other.threads &&
           run.revisit == other.revisit && same_bits(run.window.days, other.window.days) &&
           run.window.longitudes == other.window.longitudes &&
           same_bits(run.window.station_longitudes_deg, other.window.station_longitudes_deg) &&
           same_bits(run.window.node_longitude_deg, other.window.node_longitude_deg) &&
           run.window.j2 == other.window.j2 && run.constellation.total == other.constellation.total &&
           run.constellation.planes == other.constellation.planes &&
           run.constellation.phasing == other.constellation.phasing;
  }
  return true;
}

void check_list(const std::vector<double>& values, std::size_t most, double low, double high, bool high_included) {
  FUZZ_CHECK(!values.empty() && values.size() <= most);
  for (double v : values) {
    FUZZ_CHECK(std::isfinite(v));
    FUZZ_CHECK(v >= low);
    FUZZ_CHECK(high_included ? v <= high : v < high);
  }
}

void check_result(const cli::ParseResult& result) {
  if (const auto* error = std::get_if<cli::UsageError>(&result)) {
    const std::string& m = error->message;
    FUZZ_CHECK(m.rfind("skycov: ", 0) == 0);
    FUZZ_CHECK(m.size() < 400);
    for (char ch : m) FUZZ_CHECK(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f);
    return;
  }
  if (const auto* options = std::get_if<cli::Options>(&result)) {
    const request::Request& run = options->request;
    check_list(run.orbits.heights_km, cli::max_orbits, 0.0, HUGE_VAL, true);
    for (double h : run.orbits.heights_km) FUZZ_CHECK(h > 0.0);
    check_list(run.orbits.inclinations_deg, cli::max_orbits, 0.0, 180.0, true);
    const std::size_t orbits = run.orbits.count();
    FUZZ_CHECK(run.shard >= 1 && run.shard <= run.shards && run.shards <= orbits);
    FUZZ_CHECK((orbits + run.shards - 1) / run.shards <= cli::max_orbits);
    FUZZ_CHECK(!request::is_pass_figure(options->plot_figure) || run.passes);
    FUZZ_CHECK(!request::is_revisit_figure(options->plot_figure) || run.revisit);
    FUZZ_CHECK(run.survey.step_deg > 0.0 && run.survey.step_deg <= 360.0);
    check_list(run.survey.latitudes_deg, cli::max_latitudes, -90.0, 90.0, true);
    check_list(run.survey.elevations_deg, cli::max_elevations, 0.0, 90.0, false);
    FUZZ_CHECK(run.threads == 0 || (run.threads >= 1 && run.threads <= cli::max_threads));
    // The vector evaluation only in a build that has it (and so takes it by
    // default).
    FUZZ_CHECK(run.evaluation != request::Evaluation::vector ||
               cli::default_evaluation() == request::Evaluation::vector);
    const request::Window& w = run.window;
    const request::Constellation& c = run.constellation;
    FUZZ_CHECK(w.days > 0.0 && w.days <= cli::max_days);
    FUZZ_CHECK(w.longitudes >= 1 && static_cast<std::size_t>(w.longitudes) <= cli::max_longitudes);
    if (!w.station_longitudes_deg.empty())
      check_list(w.station_longitudes_deg, cli::max_longitudes, -180.0, 360.0, true);
    FUZZ_CHECK(w.node_longitude_deg >= -180.0 && w.node_longitude_deg <= 360.0);
    FUZZ_CHECK(c.planes >= 1 && c.planes <= c.total && static_cast<unsigned long long>(c.total) <= cli::max_satellites);
    FUZZ_CHECK(c.total % c.planes == 0 && c.phasing >= 0 && c.phasing < c.planes);
    if (options->plot_timeline) {
      FUZZ_CHECK(orbits == 1 && run.survey.latitudes_deg.size() == 1 && w.station_longitudes_deg.size() == 1);
      FUZZ_CHECK(run.survey.elevations_deg.size() <= cli::max_timeline_elevations && options->plot);
    }
    if (!run.revisit && !options->pass_list && !options->plot_timeline) {
      const request::Request defaults;
      FUZZ_CHECK(same_bits(w.days, defaults.window.days) && w.longitudes == defaults.window.longitudes);
      FUZZ_CHECK(w.station_longitudes_deg.empty() && same_bits(w.node_longitude_deg, 0.0) && w.j2);
      FUZZ_CHECK(c.total == 1 && c.planes == 1 && c.phasing == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::current_input = bytes;

  std::vector<std::string> args = {"skycov"};
  for (std::size_t from = 0;;) {
    const std::size_t nul = bytes.find('\0', from);
    args.emplace_back(bytes.substr(from, nul == std::string_view::npos ? nul : nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }
  const std::vector<std::string> given = args;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::vector<char*> pointers = argv;
  const int argc = static_cast<int>(args.size());

  const cli::ParseResult first = cli::parse(argc, argv.data());
  check_result(first);
  FUZZ_CHECK(argv == pointers && args == given);
  const cli::ParseResult second = cli::parse(argc, argv.data());
  FUZZ_CHECK(same_result(first, second));
  return 0;
}
