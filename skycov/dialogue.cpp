#include "skycov/dialogue.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/numio.hpp"
#include "engine/engine.hpp"
#include "engine/row_scans.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "report/dialogue_report.hpp"
#include "request/request.hpp"
#include "skycov/progress.hpp"

namespace skycov {

namespace {

using geometry::real;

struct Question {
  const char* prompt;
  const char* not_a_number;
  const char* ended;
};

constexpr Question height_question = {
    "\nskycov:  input LEO mean height above earth (Km):  ",
    "\nheight is not a number",
    "\ninput ended before the height was given",
};
constexpr Question inclination_question = {
    "\nskycov:  input LEO inclination:  ",
    "\ninclination is not a number",
    "\ninput ended before the inclination was given",
};
constexpr Question step_question = {
    "\nskycov:  input granularity of scan (degrees of latitude):  ",
    "\nscan step is not a number",
    "\ninput ended before the scan step was given",
};

constexpr const char* refusal = "\nzero or negative scan step size is not allowed";

// Writes the prompt and reads the answer; on failure writes why and yields false.
bool ask(Console& io, const Question& question, real& answer) {
  io.out.write(question.prompt);
  if (io.interactive) io.out.deliver();
  const console::ReadResult read = console::read_number(io.in);
  switch (read.status) {
    case console::ReadStatus::number:
      answer = read.value;
      return true;
    case console::ReadStatus::not_a_number:
      io.out.write(question.not_a_number);
      return false;
    case console::ReadStatus::end_of_input:
      io.out.write(question.ended);
      return false;
    case console::ReadStatus::read_error:
      io.err.write(std::string("skycov: the answers could not be read from standard input: ") +
                   std::strerror(io.in.error()) + "\n");
      return false;
  }
  return false;
}

// The latitudes as the report labels its rows, for the progress line.
std::vector<std::string> row_labels(const std::vector<real>& latitudes) {
  std::vector<std::string> labels;
  for (real latitude : latitudes) {
    const std::string label = console::format_fixed(latitude.value(), 9, 4);
    labels.push_back(label.substr(label.find_first_not_of(' ')));
  }
  return labels;
}

// The dialogue's report, written piece by piece as the computation reaches
// it: each stage's reports and fault are delivered between the lines where
// the straightforward program meets them (the step's before any line).
class DialogueSink final : public engine::Sink {
 public:
  DialogueSink(Console& io, const geometry::Survey& survey) : io_(io), survey_(survey), report_(io.out) {}
  bool refused() const { return refused_; }

  void step_too_small(const engine::Orbit&) override {
    io_.out.write("\nscan step too small: " + engine::too_many_node_positions());
    refused_ = true;
  }

  bool orbit_in_stages(const engine::Orbit& orbit, geometry::FormedRun& run) override {
    report_.heading(orbit.height_km);
    run.slant_range.deliver();
    report_.slant_range(run.mslr.value());
    report_.elevations_label();
    for (std::size_t i = 0; i < survey_.elevations.size(); ++i) {
      report_.elevation(survey_.elevations[i].value());
      run.circles[i].deliver();
    }
    report_.latitudes_label();
    // The scanner may compute rows ahead; each row is written once it is known.
    if (io_.progress != nullptr) io_.progress->begin(row_labels(survey_.latitudes));
    return true;
  }
  void row_begin(const engine::Orbit&, std::size_t j) override { report_.row(survey_.latitudes[j].value()); }
  void row(const engine::Orbit&, std::size_t, const std::vector<request::Cell>& cells) override {
    for (const request::Cell& cell : cells) report_.cell(cell.minutes_per_day);
    if (io_.interactive) io_.out.deliver();
  }

 private:
  Console& io_;
  const geometry::Survey& survey_;
  report::DialogueReport report_;
  bool refused_ = false;
};

int dialogue(Console& io, const geometry::Scanner& scanner) {
  real height;
  real inclination;
  real step;
  if (!ask(io, height_question, height) || !ask(io, inclination_question, inclination) ||
      !ask(io, step_question, step)) {
    return io.in.error() != 0 ? exit_read_failed : exit_refused;
  }
  if (step <= 0.0) {
    io.out.write(refusal);
    return exit_refused;
  }

  const geometry::Survey survey = geometry::model_survey();
  request::Request request;
  request.orbits.heights_km = {height.value()};
  request.orbits.inclinations_deg = {inclination.value()};
  request.survey.step_deg = step.value();
  for (real latitude : survey.latitudes) request.survey.latitudes_deg.push_back(latitude.value());
  for (real elevation : survey.elevations) request.survey.elevations_deg.push_back(elevation.value());
  // The report shows no slant range per cell; forming them could only add
  // reports that the report does not have.
  request.slant_ranges = false;
  // The model's formulas as they stand, with every reaction of the math
  // functions: the dialogue's figures.
  request.evaluation = request::Evaluation::literal;
  DialogueSink sink(io, survey);
  engine::compute(request, sink, {&scanner, io.progress});
  return sink.refused() ? exit_refused : exit_report;
}

}  // namespace

int run(Console& io) { return run(io, engine::FastScanner(engine::hardware_threads(), io.progress)); }

int run(Console& io, const geometry::Scanner& scanner) {
  return run_guarded(io, [&] { return dialogue(io, scanner); });
}

}  // namespace skycov
