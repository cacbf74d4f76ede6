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

// A read that fails ends the input as its end does, and says why; the end of
// a pipe is no failure.
TEST(FdInput, AFailedReadEndsTheInputAndSaysWhy) {
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  int ended_pipe[2];
  ASSERT_EQ(::pipe2(ended_pipe, O_CLOEXEC), 0);
  ::close(ended_pipe[1]);
  // Opened last, so that nothing here reuses its number once it is closed.
  const int closed = ::dup(directory);
  ASSERT_GE(closed, 0);
  ::close(closed);
  const struct {
    const char* what;
    int fd;
    int error;
  } cases[] = {
      {"a directory", directory, EISDIR},
      {"a descriptor that is not open", closed, EBADF},
      {"a pipe whose writer has gone", ended_pipe[0], 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::FdInput in(c.fd);
    EXPECT_EQ(in.error(), 0) << "before any read";
    EXPECT_EQ(in.peek(), -1);
    EXPECT_EQ(in.error(), c.error);
    EXPECT_EQ(console::read_number(in).status, c.error == 0 ? ReadStatus::end_of_input : ReadStatus::read_error);
  }
  ::close(directory);
  ::close(ended_pipe[0]);
}

// A pipe whose both ends do not block: a read finds nothing yet (EAGAIN), a
// write finds it full. Neither is the end of input or a failed write.
struct NonBlockingPipe {
  int read_end = -1;
  int write_end = -1;
  NonBlockingPipe() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    read_end = ends[0];
    write_end = ends[1];
  }
  ~NonBlockingPipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

TEST(FdInput, WaitsForAnswersOnANonBlockingPipe) {
  NonBlockingPipe pipe;
  ASSERT_GE(pipe.read_end, 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string answers = "800 98\n1";
    ASSERT_EQ(::write(pipe.write_end, answers.data(), answers.size()), ssize_t(answers.size()));
    ::close(pipe.write_end);
    pipe.write_end = -1;
  });
  console::FdInput in(pipe.read_end);
  const console::ReadResult height = console::read_number(in);
  const console::ReadResult inclination = console::read_number(in);
  const console::ReadResult step = console::read_number(in);
  writer.join();
  ASSERT_EQ(height.status, ReadStatus::number);
  ASSERT_EQ(inclination.status, ReadStatus::number);
  ASSERT_EQ(step.status, ReadStatus::number);
  EXPECT_EQ(height.value, 800.0);
  EXPECT_EQ(inclination.value, 98.0);
  EXPECT_EQ(step.value, 1.0);
  EXPECT_EQ(console::read_number(in).status, ReadStatus::end_of_input);
}

TEST(FdOutput, WaitsForAReaderOnAFullNonBlockingPipe) {
  NonBlockingPipe pipe;
  ASSERT_GE(pipe.read_end, 0);
  // Far more than a pipe holds, in lines like the math reports on standard error.
  std::string sent;
  for (int i = 0; sent.size() < 1 << 20; ++i) sent += "sin: TLOSS error " + std::to_string(i) + "\n";
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(pipe.read_end, buffer, sizeof buffer);
      if (got > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        break;
      }
    }
  });
  {
    console::FdOutput err(pipe.write_end, /*hold_back=*/false);
    for (std::size_t at = 0; at < sent.size();) {
      const std::size_t end = sent.find('\n', at) + 1;
      err.write(std::string_view(sent).substr(at, end - at));
      at = end;
    }
    EXPECT_FALSE(err.failed()) << "errno " << err.error();
  }
  ::close(pipe.write_end);
  pipe.write_end = -1;
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

}  // namespace
