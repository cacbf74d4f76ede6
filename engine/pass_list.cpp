/*
 * Walks each orbit in the request's range, over latitudes, station longitudes, elevations and
 * satellites, and hands each pass to the sink as it is found, so nothing is collected here. A
 * separate conversion turns a listed pass into the row layout of the pass list.
 */
#include "engine/pass_list.hpp"

#include <vector>

#include "engine/engine.hpp"
#include "timeline/culmination.hpp"
#include "timeline/figures.hpp"
#include "timeline/motion.hpp"
#include "timeline/passes.hpp"

namespace engine {

// The initialiser order must match pass_columns. Seconds become minutes: a pass from 90 s to 690 s
// gives 1.5, 11.5 and a duration of 10. The orbit index and the two window-edge flags are dropped.
PassRecord record_of(const ListedPass& p) {
  return {{p.satellite, p.plane, p.slot},
          {p.height_km, p.inclination_deg, p.latitude_deg, p.station_longitude_deg, p.elevation_deg, p.start_s / 60.0,
           p.end_s / 60.0, (p.end_s - p.start_s) / 60.0, p.highest_elevation_deg}};
}

void list_passes(const request::Request& request, PassListSink& sink) {
  const request::Window& w = request.window;
  const request::Constellation& c = request.constellation;
  const std::vector<double> longitudes = station_longitudes(w);
  const double window = w.days * timeline::DAY_S;
  // Must be at least 1, as it divides the satellite index below: with 24 satellites in 6 planes it
  // is 4, so satellite 9 is plane 2, slot 1.
  const int per_plane = c.total / c.planes;
  const OrbitRange range = orbit_range(request);
  const std::size_t inclinations = request.orbits.inclinations_deg.size();
  for (std::size_t o = range.first; o < range.end; ++o) {
    // Inclination varies fastest: with 3 inclinations, orbit 7 takes height 2 and inclination 1.
    const double height = request.orbits.heights_km[o / inclinations];
    const double inclination = request.orbits.inclinations_deg[o % inclinations];
    const std::vector<timeline::Motion> satellites =
        timeline::walker_motions({height, inclination, w.node_longitude_deg, w.j2}, {c.total, c.planes, c.phasing});
    // Indexed in step with elevations_deg, so circles[l] belongs to elevation l.
    const std::vector<double> circles = timeline::visibility_circles(height, request.survey.elevations_deg);
    for (double latitude : request.survey.latitudes_deg)
      for (double longitude : longitudes)
        for (std::size_t l = 0; l < circles.size(); ++l)
          for (std::size_t s = 0; s < satellites.size(); ++s) {
            // Asked even where no pass follows, so a sink can stop during long empty stretches.
            if (!sink.go_on()) return;
            const timeline::Observer observer{latitude, longitude};
            timeline::PassGenerator generator(satellites[s], observer, circles[l], window);
            const int index = static_cast<int>(s);
            for (timeline::Pass p{}; generator.next(p);) {
              const ListedPass listed{o,
                                      height,
                                      inclination,
                                      index,
                                      index / per_plane,
                                      index % per_plane,
                                      latitude,
                                      longitude,
                                      request.survey.elevations_deg[l],
                                      p.start_s,
                                      p.end_s,
                                      p.from_start,
                                      p.to_end,
                                      timeline::highest_elevation_deg(satellites[s], observer, p)};
              if (!sink.pass(listed)) return;
            }
          }
  }
}

}  // namespace engine
