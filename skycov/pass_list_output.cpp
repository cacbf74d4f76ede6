#include "skycov/pass_list_output.hpp"

#include <string>

#include "console/numio.hpp"
#include "engine/pass_list.hpp"

namespace skycov {

const char* const pass_list_header =
    "satellite,plane,slot,height_km,inclination_deg,latitude_deg,station_longitude_deg,elevation_deg,start_min,"
    "end_min,duration_min,highest_elevation_deg\r\n";

namespace {

// The fields of a record, in the header's order.
struct Fields {
  const char* name;
  std::string value;
};

class Writer final : public engine::PassListSink {
 public:
  Writer(bool json, console::Output& out) : json_(json), out_(out) {
    if (json_) {
      text_ = "{\"passes\": [";
    } else {
      text_ = pass_list_header;
    }
  }
  bool pass(const engine::ListedPass& p) override {
    const auto number = [](double v) { return console::format_shortest(v); };
    const Fields fields[] = {
        {"satellite", std::to_string(p.satellite)},
        {"plane", std::to_string(p.plane)},
        {"slot", std::to_string(p.slot)},
        {"height_km", number(p.height_km)},
        {"inclination_deg", number(p.inclination_deg)},
        {"latitude_deg", number(p.latitude_deg)},
        {"station_longitude_deg", number(p.station_longitude_deg)},
        {"elevation_deg", number(p.elevation_deg)},
        {"start_min", number(p.start_s / 60.0)},
        {"end_min", number(p.end_s / 60.0)},
        {"duration_min", number((p.end_s - p.start_s) / 60.0)},
        {"highest_elevation_deg", number(p.highest_elevation_deg)},
    };
    if (json_) text_ += first_ ? "\n  {" : ",\n  {";
    bool first_field = true;
    for (const Fields& f : fields) {
      if (!first_field) text_ += json_ ? ", " : ",";
      if (json_) text_ += std::string("\"") + f.name + "\": ";
      text_ += f.value;
      first_field = false;
    }
    text_ += json_ ? "}" : "\r\n";
    first_ = false;
    if (text_.size() >= 65536) flush();
    return !out_.failed();
  }
  void end() {
    if (json_) text_ += first_ ? "]}\n" : "\n]}\n";
    flush();
  }

 private:
  void flush() {
    out_.write(text_);
    text_.clear();
  }
  bool json_;
  console::Output& out_;
  std::string text_;
  bool first_ = true;
};

}  // namespace

void write_pass_list(const request::Request& request, bool json, console::Output& out) {
  Writer writer(json, out);
  engine::list_passes(request, writer);
  writer.end();
}

}  // namespace skycov
