// Times whole runs of a program: starts it `runs` times, one after the other,
// with standard input from a file and standard output and standard error to
// /dev/null, optionally pinned to one CPU, and prints the fastest, the median
// and the mean wall time from start to exit, in milliseconds. With
// --parallel N each run is N copies started at once, timed until the last
// has ended: N single-thread runs at once against one alone measure what
// the machine's CPUs give together.
//
//     time-runs [--cpu N] [--parallel N] RUNS INPUT PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr, "usage: time-runs [--cpu N] [--parallel N] RUNS INPUT PROGRAM [ARGUMENTS...]\n");
  return 2;
}

// Starts one copy of the program; -1 when it could not be started.
pid_t start_copy(char** program, const char* input, int cpu) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (cpu >= 0) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    if (sched_setaffinity(0, sizeof only, &only) != 0) _exit(126);
  }
  const int in = open(input, O_RDONLY);
  const int sink = open("/dev/null", O_WRONLY);
  if (in < 0 || sink < 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(sink, STDOUT_FILENO);
  dup2(sink, STDERR_FILENO);
  execv(program[0], program);
  _exit(127);
}

// One run of `copies` copies at once; false when a copy could not be started
// or did not exit.
bool run_once(char** program, const char* input, int cpu, int copies, double& milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  bool ran = true;
  for (int i = 0; i < copies; ++i) {
    const pid_t child = start_copy(program, input, cpu);
    if (child < 0) {
      ran = false;
      break;
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) ran = false;
  }
  milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return ran;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  int cpu = -1;
  int copies = 1;
  for (;;) {
    if (arg + 1 < argc && std::strcmp(argv[arg], "--cpu") == 0) {
      cpu = std::atoi(argv[arg + 1]);
    } else if (arg + 1 < argc && std::strcmp(argv[arg], "--parallel") == 0) {
      copies = std::atoi(argv[arg + 1]);
    } else {
      break;
    }
    arg += 2;
  }
  if (copies < 1) return usage();
  if (argc - arg < 3) return usage();
  const int runs = std::atoi(argv[arg]);
  const char* input = argv[arg + 1];
  char** program = argv + arg + 2;
  if (runs < 1) return usage();

  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    double milliseconds = 0.0;
    if (!run_once(program, input, cpu, copies, milliseconds)) {
      std::fprintf(stderr, "time-runs: %s did not run to its end\n", program[0]);
      return 1;
    }
    times.push_back(milliseconds);
  }
  std::sort(times.begin(), times.end());
  const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
  std::printf("%.3f %.3f %.3f\n", times.front(), times[times.size() / 2], mean);
  return 0;
}
