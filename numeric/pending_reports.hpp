// What a piece of work left for the report streams: the math functions'
// reports and an arithmetic fault, held until the work's turn comes and then
// delivered once. Work may so be done ahead of its turn (on another thread,
// or before the text that precedes it has been written) without moving a
// report or a fault.
#pragma once

#include <string>
#include <string_view>

#include "numeric/real.hpp"

namespace num {

class PendingReports final : public ReportSink {
 public:
  // Runs work() with the calling thread's reports held here; a fault that
  // work() throws is held too, and ends it.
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

  // Writes the held reports to the calling thread's sink, one write per
  // line, in the order they were made; then throws the held fault, if any.
  // Once: after the first call, deliver() hands on nothing until clear().
  void deliver();

  bool faulted() const { return faulted_; }
  // Some math function reported while the work ran.
  bool reported() const { return !text_.empty(); }
  bool delivered() const { return delivered_; }
  void clear() {
    text_.clear();
    faulted_ = false;
    delivered_ = false;
  }
  void write(std::string_view line) override { text_.append(line); }

 private:
  std::string text_;
  bool faulted_ = false;
  bool delivered_ = false;
  Fault fault_ = Fault::invalid;
};

}  // namespace num
