// The file-descriptor streams against real terminals, pipes and files.
#include "console/streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/numio.hpp"

namespace {

using console::ReadStatus;

// Both ends of a new pseudo-terminal in its default (canonical) mode.
struct Terminal {
  int master = -1;
  int slave = -1;
  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  void type(const std::string& keys) const {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  }
};

// On a terminal the end of input is a read of 0 bytes that the user makes
// with the end-of-file key; the terminal goes on reading afterwards. Once the
// program has met that end it must not ask the terminal again: the answers
// typed after it are not the dialogue's.
TEST(FdInput, EndOfInputOnATerminalStaysEnded) {
  const Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  // "80", the key that hands it on without a line end, the key again for the
  // end of input, then more that must stay unread.
  tty.type(
      "80\x04\x04"
      "98 1\n");
  console::FdInput in(tty.slave);
  const console::ReadResult height = console::read_number(in);
  ASSERT_EQ(height.status, ReadStatus::number);
  EXPECT_EQ(height.value, 80.0);
  EXPECT_EQ(console::read_number(in).status, ReadStatus::end_of_input);
  EXPECT_EQ(console::read_number(in).status, ReadStatus::end_of_input);
}

}  // namespace
