#include "skycov/program.hpp"

#include <functional>
#include <new>

#include "numeric/real.hpp"

namespace skycov {

int run_guarded(Console& io, const std::function<int()>& body) {
  const num::ScopedReportSink reports(&io.err);
  int status;
  try {
    status = body();
  } catch (const num::ArithmeticFault& fault) {
    io.err.write(num::fault_report(fault.fault));
    status = num::fault_exit_status(fault.fault);
  } catch (const std::bad_alloc&) {
    // The rows already written stay: each goes out whole or not at all.
    io.err.write(out_of_memory_line);
    status = exit_out_of_memory;
  }
  io.out.deliver();
  if (io.out.failed()) {
    io.err.write("skycov: the report could not be written to standard output\n");
    if (status == exit_report) status = exit_write_failed;
  }
  return status;
}

}  // namespace skycov
