// Times the passes in time against the brute-force reference at 1 s steps on
// the dialogue's survey: one satellite, 6 latitudes x 5 elevations x 36
// station longitudes. The solver runs the whole window; the reference runs a
// shorter one, and its time is scaled to the window (it is linear in it).
//
//     timeline_bench [HEIGHT INCLINATION [DAYS [REFERENCE_DAYS]]]
//     timeline_bench convergence
//     timeline_bench long
//
// The second prints the figures of three orbits over windows of 3 to 365
// days and 12 to 144 longitudes; the third times a window of ten years and
// a pattern of 1000 satellites (their memory: run it under /usr/bin/time).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timeline/figures.hpp"
#include "timeline/motion.hpp"
#include "timeline_reference.hpp"

namespace {

const std::vector<double> latitudes = {0.1, 20.0, 34.0, 42.0, 64.0, 89.9};
const std::vector<double> elevations = {0.0, 5.0, 10.0, 30.0, 70.0};
constexpr int LONGITUDES = 36;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void convergence() {
  const struct {
    double height, inclination, latitude, elevation;
  } orbits[] = {{550, 53, 51.5, 10}, {800, 98, 42, 10}, {1200, 87.9, 20, 30}};
  for (const auto& o : orbits) {
    const std::vector<timeline::Motion> one = {timeline::motion({o.height, o.inclination, 0.0, true})};
    const double circle = timeline::visibility_circle(o.height, o.elevation);
    std::printf("%g km at %g degrees, latitude %g, elevation %g\n", o.height, o.inclination, o.latitude, o.elevation);
    std::printf("  days    N  cov%%  worst  gaps/d  mean_gap  max_gap  worst  time_avg  acc/d  mean_acc\n");
    for (double days : {3.0, 10.0, 30.0, 100.0, 365.0})
      for (int n : {12, 36, 144}) {
        const auto s = timeline::summarise(timeline::longitude_figures(one, o.latitude, circle, days, n));
        std::printf("  %4g %4d %6.3f %6.3f %7.3f %8.2f %8.2f %8.2f %8.2f %6.3f %6.3f\n", days, n,
                    s.mean.coverage_percent, s.worst.coverage_percent, s.mean.gaps_per_day, s.mean.mean_gap_min,
                    s.mean.max_gap_min, s.worst.max_gap_min, s.mean.time_average_gap_min, s.mean.accesses_per_day,
                    s.mean.mean_access_min.value_or(std::nan("")));
      }
  }
}

void long_runs() {
  auto start = std::chrono::steady_clock::now();
  const auto pattern = timeline::walker_motions({550.0, 53.0, 0.0, true}, {1000, 50, 1});
  const auto many = timeline::station_figures(pattern, {51.5, 0.0}, timeline::visibility_circle(550.0, 10.0), 30.0);
  std::printf("1000/50/1 over 30 days: coverage %.4f %%, %lld gaps, %.3f s\n", many.coverage_percent,
              static_cast<long long>(many.gaps), seconds_since(start));
  start = std::chrono::steady_clock::now();
  const std::vector<timeline::Motion> one = {timeline::motion({550.0, 53.0, 0.0, true})};
  const auto decade = timeline::station_figures(one, {51.5, 0.0}, timeline::visibility_circle(550.0, 10.0), 3650.0);
  std::printf("one satellite over 3650 days: %lld accesses, %.3f s\n", static_cast<long long>(decade.accesses),
              seconds_since(start));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "long") {
    long_runs();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "convergence") {
    convergence();
    return 0;
  }
  const double height = argc > 2 ? std::atof(argv[1]) : 550.0;
  const double inclination = argc > 2 ? std::atof(argv[2]) : 53.0;
  const double days = argc > 3 ? std::atof(argv[3]) : 365.0;
  const double reference_days = argc > 4 ? std::atof(argv[4]) : 1.0;
  const timeline::Orbit orbit{height, inclination, 0.0, true};
  const std::vector<timeline::Motion> one = {timeline::motion(orbit)};

  auto start = std::chrono::steady_clock::now();
  double checksum = 0.0;
  std::vector<double> circles;
  for (double el : elevations) circles.push_back(timeline::visibility_circle(height, el));
  for (double lat : latitudes)
    for (const auto& longitudes : timeline::longitude_figures(one, lat, circles, days, LONGITUDES)) {
      const auto s = timeline::summarise(longitudes);
      checksum += s.mean.coverage_percent + s.worst.max_gap_min;
    }
  const double solved_s = seconds_since(start);

  start = std::chrono::steady_clock::now();
  const timeline_reference::Satellite sat{height, inclination, 0.0, 0.0, true};
  double reference_checksum = 0.0;
  for (double lat : latitudes)
    for (int k = 0; k < LONGITUDES; ++k) {
      const auto passes =
          timeline_reference::passes(sat, lat, 360.0 * k / LONGITUDES, elevations, reference_days * 86400.0, 1.0);
      // The figures of each elevation's passes (one satellite: they are its accesses).
      for (const auto& list : passes) {
        timeline::Tally tally(reference_days * 86400.0);
        for (const auto& p : list) tally.add(p.start_s, p.end_s);
        reference_checksum += tally.figures().coverage_percent;
      }
    }
  const double reference_s = seconds_since(start);
  const double reference_scaled_s = reference_s * days / reference_days;
  std::printf("%g km at %g degrees, %g days, %zu latitudes x %zu elevations x %d longitudes\n", height, inclination,
              days, latitudes.size(), elevations.size(), LONGITUDES);
  std::printf("solved per revolution: %.3f s (checksum %.6g)\n", solved_s, checksum);
  std::printf("reference at 1 s steps: %.3f s for %g days, %.1f s scaled to %g days (checksum %.6g)\n", reference_s,
              reference_days, reference_scaled_s, days, reference_checksum);
  std::printf("ratio %.0f\n", reference_scaled_s / solved_s);
}
