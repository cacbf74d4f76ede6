// What a piece of work left for the report streams: the math functions'
// reports and an arithmetic fault, kept so that they can be handed on when
// the work's turn comes. Work may so be done ahead of its turn (on another
// thread, or before the text that precedes it has been written) without
// moving a report or a fault.
#pragma once

#include <string>
#include <string_view>

#include "numeric/real.hpp"

namespace num {

class Kept final : public ReportSink {
 public:
  // Runs work() with the calling thread's reports kept here; a fault that
  // work() throws is kept too, and ends it.
  template <class Work>
  void run(Work&& work) {
    const ScopedReportSink reports(this);
    try {
      work();
    } catch (const ArithmeticFault& caught) {
      faulted_ = true;
      fault_ = caught.fault;
    }
  }

  // Writes the kept reports to the calling thread's sink, one write per line,
  // in the order they were made; then throws the kept fault, if any.
  void hand_on() const;

  bool faulted() const { return faulted_; }
  // Some math function reported while the work ran.
  bool reported() const { return !text_.empty(); }
  void clear() {
    text_.clear();
    faulted_ = false;
  }
  void write(std::string_view line) override { text_.append(line); }

 private:
  std::string text_;
  bool faulted_ = false;
  Fault fault_ = Fault::invalid;
};

}  // namespace num
