#include "skycov/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace skycov {

namespace {

// A descriptor on which every use that `fd` is meant for fails: /dev/null
// opened the other way, or, where there is no /dev/null, the other end of a
// new pipe. -1 when neither can be had.
int unusable_for(int fd) {
  const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  if (opened >= 0) return opened;
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const int kept = fd == STDIN_FILENO ? ends[1] : ends[0];
  ::close(kept == ends[0] ? ends[1] : ends[0]);
  return kept;
}

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Mostly `fd` itself, the lowest free number.
    const int opened = unusable_for(fd);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace skycov
