#include "program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

const char* program_path() { return SKYCOV_BINARY; }
const char* emulator_path() { return SKYCOV_EMULATOR; }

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

// Standard input's two ends: the program reads `read_end`, the test writes
// `write_end`.
struct InputEnds {
  int read_end = -1;
  int write_end = -1;
  bool terminal = false;
};

// A new pseudo-terminal: the test's end, and the program's end opened by
// name. With `plain_output` the program's bytes reach the test unchanged.
void open_terminal(int& test_end, int& program_end, bool plain_output) {
  test_end = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(test_end >= 0 && ::grantpt(test_end) == 0 && ::unlockpt(test_end) == 0, "posix_openpt");
  program_end = ::open(::ptsname(test_end), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(program_end >= 0, "open the pseudo-terminal");
  if (plain_output) {
    termios mode{};
    check(::tcgetattr(program_end, &mode) == 0, "tcgetattr");
    mode.c_oflag &= ~tcflag_t(OPOST);
    check(::tcsetattr(program_end, TCSANOW, &mode) == 0, "tcsetattr");
  }
}

InputEnds open_input(const ProgramOptions& options) {
  InputEnds ends;
  if (!options.stdin_path.empty()) return ends;
  if (!options.stdin_terminal) {
    int fds[2];
    check(::pipe2(fds, O_CLOEXEC) == 0, "pipe");
    ends.read_end = fds[0];
    ends.write_end = fds[1];
    if (options.stdin_nonblocking) {
      // The flag belongs to the pipe, so the program's end has it too.
      check(::fcntl(ends.read_end, F_SETFL, ::fcntl(ends.read_end, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
    }
    return ends;
  }
  ends.terminal = true;
  open_terminal(ends.write_end, ends.read_end, false);
  termios mode{};
  check(::tcgetattr(ends.read_end, &mode) == 0, "tcgetattr");
  mode.c_lflag &= ~tcflag_t(ECHO);
  check(::tcsetattr(ends.read_end, TCSANOW, &mode) == 0, "tcsetattr");
  return ends;
}

// Ends the input: a pipe is closed; on a terminal the end-of-file key is
// typed (twice after an unfinished line, whose bytes the first one hands
// on), and the terminal stays open, since closing it would drop what the
// program has not read yet.
void end_input(InputEnds& ends, bool line_unfinished) {
  if (ends.write_end < 0) return;
  if (ends.terminal) {
    write_all(ends.write_end, "\x04\x04", line_unfinished ? 2 : 1);
  } else {
    ::close(ends.write_end);
    ends.write_end = -1;
  }
}

}  // namespace

ProgramRun run_program(const std::string& input, const ProgramOptions& options) {
  // Writes to a program that stopped reading must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  InputEnds in = open_input(options);
  int out_pipe[2], err_pipe[2];
  check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
  // err_pipe[0] is the test's end, err_pipe[1] the program's.
  if (options.stderr_terminal) {
    open_terminal(err_pipe[0], err_pipe[1], true);
  } else {
    check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_path.empty()) {
    posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO);
  } else if (options.stdin_path == "-") {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_path.c_str(), O_RDONLY, 0);
  }
  if (options.stdout_on_stderr_terminal) {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDOUT_FILENO);
  } else if (options.stdout_path.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  } else if (options.stdout_path == "-") {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_path.c_str(), O_WRONLY, 0);
  }
  if (options.stderr_closed) {
    posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  }

  // The program, started through the build's emulator when it runs on
  // another kind of processor, then its arguments.
  std::vector<std::string> words;
  const std::string emulator = emulator_path();
  for (std::size_t start = 0; start < emulator.size();) {
    std::size_t end = emulator.find('|', start);
    if (end == std::string::npos) end = emulator.size();
    words.push_back(emulator.substr(start, end - start));
    start = end + 1;
  }
  words.emplace_back(program_path());
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The limit of the file size and SIGXFSZ ignored are the program's from
  // its start (ignored signals stay ignored across exec).
  rlimit file_size_before{};
  struct sigaction xfsz_before {};
  if (options.file_size_limit > 0) {
    check(::getrlimit(RLIMIT_FSIZE, &file_size_before) == 0, "getrlimit");
    rlimit limited = file_size_before;
    limited.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
    check(::setrlimit(RLIMIT_FSIZE, &limited) == 0, "setrlimit");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &xfsz_before);
  }
  // The signal to be sent has its default disposition in the program,
  // whatever the test inherited (a shell leaves SIGINT ignored for a job in
  // the background).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.signal != 0) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, options.signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = 0;
  int spawned = 0;
  if (options.address_space_kib == 0) {
    spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  } else {
    // The limit is set in the child, between fork and exec, with the same
    // standard streams as above (only calls that are safe after fork). A
    // stream from -1 is closed. (Not with standard output on the terminal.)
    check(!options.stdout_on_stderr_terminal, "address_space_kib with stdout_on_stderr_terminal");
    const int opened_in = options.stdin_path.empty() || options.stdin_path == "-"
                              ? -1
                              : ::open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    const int opened_out = options.stdout_path.empty() || options.stdout_path == "-"
                               ? -1
                               : ::open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    const int stdin_from = options.stdin_path.empty() ? in.read_end : opened_in;
    const int stdout_from = options.stdout_path.empty() ? out_pipe[1] : opened_out;
    const int stderr_from = options.stderr_closed ? -1 : err_pipe[1];
    const rlimit limit{options.address_space_kib * 1024, options.address_space_kib * 1024};
    pid = ::fork();
    if (pid == 0) {
      const auto place = [](int from, int to) { return from < 0 ? ::close(to) == 0 : ::dup2(from, to) >= 0; };
      if (place(stdin_from, STDIN_FILENO) && place(stdout_from, STDOUT_FILENO) && place(stderr_from, STDERR_FILENO) &&
          ::setrlimit(RLIMIT_AS, &limit) == 0)
        ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    spawned = pid < 0 ? errno : 0;
    if (opened_in >= 0) ::close(opened_in);
    if (opened_out >= 0) ::close(opened_out);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (options.file_size_limit > 0) {
    ::setrlimit(RLIMIT_FSIZE, &file_size_before);
    ::sigaction(SIGXFSZ, &xfsz_before, nullptr);
  }
  if (in.read_end >= 0) ::close(in.read_end);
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

  const bool conversing = !options.conversation.empty();
  std::thread feeder;
  if (!conversing) {
    feeder = std::thread([&] {
      if (in.write_end < 0) return;
      if (options.input_generator) {
        std::string chunk;
        for (;;) {
          chunk.clear();
          const bool more = options.input_generator(chunk);
          if (!write_all(in.write_end, chunk.data(), chunk.size()) || !more) break;
        }
      } else {
        write_all(in.write_end, input.data(), input.size());
      }
      end_input(in, !input.empty() && input.back() != '\n');
    });
  }

  ProgramRun run;
  // Types each answer whose text the screen shows by now; ends the input
  // after the last.
  std::size_t shown_up_to = 0;
  auto answer_what_is_shown = [&] {
    while (run.answered < options.conversation.size()) {
      const Exchange& next = options.conversation[run.answered];
      const std::size_t at = run.out.find(next.shown, shown_up_to);
      if (at == std::string::npos) return;
      shown_up_to = at + next.shown.size();
      write_all(in.write_end, next.typed.data(), next.typed.size());
      if (++run.answered == options.conversation.size())
        end_input(in, !next.typed.empty() && next.typed.back() != '\n');
    }
  };
  if (conversing) answer_what_is_shown();

  // Sends the signal once what has come calls for it.
  bool signalled = false;
  auto signal_if_due = [&] {
    if (options.signal == 0 || signalled || !options.signal_when(run)) return;
    ::kill(pid, options.signal);
    signalled = true;
  };
  if (options.stdout_on_stderr_terminal) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 0;
  for (const pollfd& watched : fds) open_count += watched.fd >= 0 ? 1 : 0;
  char buffer[65536];
  while (open_count > 0) {
    const bool awaiting = conversing && run.answered < options.conversation.size();
    const bool signal_pending = options.signal != 0 && !signalled;
    const int ready = ::poll(fds, 2, signal_pending ? 10 : awaiting ? options.conversation_wait_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    if (ready == 0 && signal_pending) {
      signal_if_due();
      continue;
    }
    if (ready == 0) {
      // The text to answer did not come: the program waits for an answer
      // that was never asked for where it can be seen.
      ::kill(pid, SIGKILL);
      end_input(in, false);
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        if (i == 0 && options.stdout_read_limit > 0 && run.out.size() >= options.stdout_read_limit) {
          run.out.resize(options.stdout_read_limit);
          got = 0;  // the reader has what it wanted and goes
        }
        if (i == 0 && conversing) answer_what_is_shown();
        signal_if_due();
      }
      // A terminal whose program end is closed reads as an error (EIO).
      if (got == 0 || (got < 0 && errno != EINTR)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  if (feeder.joinable()) feeder.join();

  int wait_status = 0;
  rusage usage{};
  while (::wait4(pid, &wait_status, 0, &usage) < 0) check(errno == EINTR, "wait4");
  if (in.write_end >= 0) ::close(in.write_end);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  run.max_rss_kib = usage.ru_maxrss;
  return run;
}

bool address_space_limits_apply() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  return std::string(emulator_path()).empty();
}

std::size_t address_space_to_start_kib() {
  static const std::size_t found = [] {
    ProgramOptions options;
    options.arguments = {"--version"};
    const auto starts = [&](std::size_t kib) {
      options.address_space_kib = kib;
      return run_program("", options).status == 0;
    };
    // Between a limit that is too small and one that is enough, to 64 KiB.
    std::size_t low = 64, high = 1 << 20;
    if (!starts(high)) return high;
    while (high - low > 64) {
      const std::size_t middle = (low + high) / 2 / 64 * 64;
      (starts(middle) ? high : low) = middle;
    }
    return high;
  }();
  return found;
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

ProgramRun run_arguments(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  options.arguments = arguments;
  return run_program("", options);
}

}  // namespace testing_support
