#include "program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

const char* program_path() { return SKYCOV_BINARY; }

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// False once the program has stopped reading.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

ProgramRun run_program(const std::string& input, const ProgramOptions& options) {
  // Writes to a program that stopped reading must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  check(::pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
  check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
  check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  if (options.stdin_nonblocking) {
    // The flag belongs to the pipe, so the program's end has it too.
    check(::fcntl(in_pipe[0], F_SETFL, ::fcntl(in_pipe[0], F_GETFL) | O_NONBLOCK) == 0, "fcntl");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  if (options.stdout_path.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  } else if (options.stdout_path == "-") {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_path.c_str(), O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  char* argv[] = {const_cast<char*>(program_path()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program_path(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    errno = spawned;
    check(false, "posix_spawn");
  }
  // The program waits for its answers, so it has written nothing yet.
  if (options.stdout_reader_gone) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  std::thread feeder([&] {
    if (options.input_generator) {
      std::string chunk;
      for (;;) {
        chunk.clear();
        const bool more = options.input_generator(chunk);
        if (!write_all(in_pipe[1], chunk.data(), chunk.size()) || !more) break;
      }
    } else {
      write_all(in_pipe[1], input.data(), input.size());
    }
    ::close(in_pipe[1]);
  });

  ProgramRun run;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 0;
  for (const pollfd& watched : fds) open_count += watched.fd >= 0 ? 1 : 0;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  feeder.join();

  int wait_status = 0;
  rusage usage{};
  while (::wait4(pid, &wait_status, 0, &usage) < 0) check(errno == EINTR, "wait4");
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  run.max_rss_kib = usage.ru_maxrss;
  return run;
}

std::function<bool(std::string& chunk)> white_space_then(const std::string& answers, std::size_t mebibytes) {
  auto sent = std::make_shared<std::size_t>(0);
  return [answers, mebibytes, sent](std::string& chunk) {
    if (*sent == mebibytes) {
      chunk = answers;
      return false;
    }
    static const char kinds[] = " \t\n\r\v\f";
    chunk.resize(std::size_t{1} << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = kinds[(i * 7 + *sent) % 6];
    ++*sent;
    return true;
  };
}

}  // namespace testing_support
