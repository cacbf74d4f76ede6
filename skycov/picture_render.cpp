#include "skycov/picture_render.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "cli/quoting.hpp"

extern char** environ;

namespace skycov {

namespace {

constexpr const char* renderer_name = "skycov-render";

// The folder of the running program, "" when the system does not say.
std::string own_folder() {
  char path[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return "";
  std::string exe(path, static_cast<std::size_t>(length));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string beside_program() {
  const std::string folder = own_folder();
  return folder.empty() ? "" : (folder == "/" ? "" : folder) + "/" + renderer_name;
}

// A descriptor closed once, however the run ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::string system_reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

#ifdef SKYCOV_RENDER_INSTALLED
bool renderer_built() { return true; }
std::optional<std::string> find_renderer() {
  for (const std::string& place : {beside_program(), std::string(SKYCOV_RENDER_INSTALLED)})
    if (!place.empty() && ::access(place.c_str(), X_OK) == 0) return place;
  return std::nullopt;
}
std::string renderer_places() {
  return cli::quoted_name(beside_program()) + " or " + cli::quoted_name(SKYCOV_RENDER_INSTALLED);
}
#else
bool renderer_built() { return false; }
std::optional<std::string> find_renderer() { return std::nullopt; }
std::string renderer_places() { return cli::quoted_name(beside_program()); }
#endif

namespace {

// The companion's ends of its three streams and ours, each closed once.
struct Channels {
  Descriptor to_child, child_in, from_out, child_out, from_err, child_err;
};

// The document goes through a socket, not a pipe: a companion that ends
// before it has read all of it then makes send() fail with EPIPE rather
// than end this program by SIGPIPE. "" when made, else the reason.
std::string open_channels(Channels& c) {
  int pair[2], out_pipe[2], err_pipe[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return system_reason("socketpair", errno);
  c.to_child.fd = pair[0];
  c.child_in.fd = pair[1];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return system_reason("pipe", errno);
  c.from_out.fd = out_pipe[0];
  c.child_out.fd = out_pipe[1];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return system_reason("pipe", errno);
  c.from_err.fd = err_pipe[0];
  c.child_err.fd = err_pipe[1];
  return "";
}

// Starts the companion on the channels' far ends, no shell between. The
// process id, or the reason it did not start.
std::string spawn(const std::string& renderer, std::string_view format, Channels& c, pid_t& child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, c.child_in.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, c.child_out.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, c.child_err.fd, STDERR_FILENO);
  const std::string format_text(format);
  std::vector<char*> argv{const_cast<char*>(renderer.c_str()), const_cast<char*>(format_text.c_str()), nullptr};
  const int spawned = ::posix_spawn(&child, renderer.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return system_reason(renderer.c_str(), spawned);
  c.child_in.close();
  c.child_out.close();
  c.child_err.close();
  return "";
}

// The document in, the picture and any reason out, side by side, so that
// neither end waits for the other with a full buffer. The error of poll(),
// or 0.
int exchange(Channels& c, std::string_view svg, std::string& picture, std::string& reason) {
  std::size_t sent = 0;
  for (;;) {
    if (c.to_child.fd >= 0 && sent == svg.size()) c.to_child.close();
    pollfd watched[3] = {{c.from_out.fd, POLLIN, 0}, {c.from_err.fd, POLLIN, 0}, {c.to_child.fd, POLLOUT, 0}};
    if (c.from_out.fd < 0 && c.from_err.fd < 0) return 0;
    if (::poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (watched[2].revents != 0) {
      const ssize_t put = ::send(c.to_child.fd, svg.data() + sent, svg.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) sent += static_cast<std::size_t>(put);
      // The companion stopped reading: what it says comes on its standard error.
      if (put < 0 && errno != EAGAIN && errno != EINTR) c.to_child.close();
    }
    for (int k = 0; k < 2; ++k) {
      if (watched[k].revents == 0) continue;
      Descriptor& from = k == 0 ? c.from_out : c.from_err;
      char block[65536];
      const ssize_t got = ::read(from.fd, block, sizeof block);
      if (got > 0) (k == 0 ? picture : reason).append(block, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) from.close();
    }
  }
}

// Why the companion gave no picture, from how it ended and its first line;
// "" when it gave one.
std::string verdict(int status, const std::string& reason, bool picture_empty) {
  if (WIFSIGNALED(status)) return std::string(renderer_name) + " ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return reason.empty() ? std::string(renderer_name) + " failed with status " + std::to_string(WEXITSTATUS(status))
                          : reason;
  if (picture_empty) return std::string(renderer_name) + " gave no picture";
  return "";
}

}  // namespace

Rendering render_svg(const std::string& renderer, std::string_view format, std::string_view svg) {
  Rendering result;
  Channels channels;
  pid_t child = -1;
  result.why = open_channels(channels);
  if (result.why.empty()) result.why = spawn(renderer, format, channels, child);
  if (!result.why.empty()) return result;
  std::string reason;
  const int poll_error = exchange(channels, svg, result.bytes, reason);
  channels.to_child.close();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The companion's first line, as it said it.
  reason = reason.substr(0, reason.find('\n'));
  result.why = poll_error != 0 ? system_reason("poll", poll_error) : verdict(status, reason, result.bytes.empty());
  result.done = result.why.empty();
  if (!result.done) result.bytes.clear();
  return result;
}

}  // namespace skycov
