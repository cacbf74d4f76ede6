/*
 * Replays held text to the current sink, cut after each line feed, before raising a held fault.
 */
#include "numeric/pending_reports.hpp"

namespace num {

void PendingReports::deliver() {
  if (delivered_) return;
  // Set first, because raise() below leaves by exception.
  delivered_ = true;
  ReportSink* sink = report_sink();
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = text_.find('\n', start);
    end = end == std::string::npos ? text_.size() : end + 1;
    if (sink != nullptr) sink->write(std::string_view(text_).substr(start, end - start));
    start = end;
  }
  if (faulted_) raise(fault_);
}

}  // namespace num
