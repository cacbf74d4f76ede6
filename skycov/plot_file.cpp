#include "skycov/plot_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "cli/quoting.hpp"

namespace skycov {

namespace {

// The folder of a path ("." for a bare name) and the name within it.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
std::string name_in_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file beside `target`, named ".NAME.XXXXXX" (six letters and
// digits drawn at random), with the permissions that a new file gets (0666
// less the umask); the descriptor, or -1 with errno set.
int create_beside(const std::string& target, std::string& created) {
  constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The name's length within NAME_MAX, however long FILE's name is.
  const std::string stem = folder_of(target) + "/." + name_in_folder(target).substr(0, NAME_MAX - 8) + ".";
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(::getpid()) << 16)));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      if (fd >= 0) created = name;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// The name that a symbolic link leads to where nothing is at its end (a
// dangling link, or a chain of links ending so), that name being where a new
// file made through it appears; `path` itself when it is no link. False
// with errno set when the chain cannot be followed (a loop, no permission).
bool end_of_links(const std::string& path, std::string& end) {
  end = path;
  for (int hop = 0;; ++hop) {
    struct stat s {};
    if (::lstat(end.c_str(), &s) != 0) return errno == ENOENT;
    if (!S_ISLNK(s.st_mode)) return true;
    if (hop == 40) {  // as the system's own limit on a path's links
      errno = ELOOP;
      return false;
    }
    std::string to(static_cast<std::size_t>(s.st_size > 0 ? s.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlink(end.c_str(), to.data(), to.size());
    if (length < 0) return false;
    to.resize(static_cast<std::size_t>(length));
    // A relative link leads from its own folder.
    end = to.empty() || to[0] == '/' ? to : folder_of(end) + "/" + to;
  }
}

}  // namespace

PlotFile::PlotFile()
    : cleanup_([this] {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
      }) {}

bool PlotFile::names_file_of(const std::string& path, int fd) {
  // A descriptor not open for writing (standard output that the program
  // was started without) writes no file.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode == -1 || (mode & O_ACCMODE) == O_RDONLY) return false;
  struct stat named {};
  struct stat written {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &written) == 0 && named.st_dev == written.st_dev &&
         named.st_ino == written.st_ino;
}

bool PlotFile::open(const std::string& path) {
  discard();
  path_ = path;
  target_ = path;
  error_ = 0;
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    error_ = errno;
    return false;
  }
  // A dangling link stays a link: the new file is made where it leads, in
  // that folder, which must be there.
  if (!exists && !end_of_links(path, target_)) {
    error_ = errno;
    return false;
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    error_ = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A FIFO, a terminal, a device: written in place.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
    output_ = std::make_unique<console::FdOutput>(fd_, /*hold_back=*/true);
    return true;
  }
  if (exists) {
    // The new file replaces the file that FILE names: a symbolic link stays
    // and points to the new plot. A file that may not be written is not
    // replaced either.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved != nullptr) {
      target_ = resolved;
      std::free(resolved);
    }
    if (::access(target_.c_str(), W_OK) != 0) {
      error_ = errno;
      return false;
    }
  }
  // The new file's name is known to the cleanup once the file is there.
  interrupts::watch();
  {
    const auto lock = cleanup_.hold();
    fd_ = create_beside(target_, temporary_);
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
  }
  if (exists) ::fchmod(fd_, existing.st_mode & 07777);
  output_ = std::make_unique<console::FdOutput>(fd_, /*hold_back=*/true);
  return true;
}

bool PlotFile::commit() {
  if (!output_) return false;
  output_->deliver();
  if (output_->failed()) {
    error_ = output_->error();
    discard();
    return false;
  }
  output_.reset();
  // In place: closed. A new file: on the disk, closed, then renamed. (A
  // file system may tell of a full disk only here.)
  const bool synced = temporary_.empty() || ::fsync(fd_) == 0;
  if (!synced) error_ = errno;
  const bool closed = ::close(fd_) == 0;
  if (!closed && synced) error_ = errno;
  fd_ = -1;
  if (!synced || !closed) {
    discard();
    return false;
  }
  if (temporary_.empty()) return true;
  const auto lock = cleanup_.hold();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  return error_ == 0;
}

void PlotFile::discard() {
  output_.reset();
  close_file();
  const auto lock = cleanup_.hold();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void PlotFile::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string PlotFile::failure_report() const {
  return "skycov: the plot could not be written to " + cli::quoted_name(path_) + ": " + std::strerror(error_) + "\n";
}

}  // namespace skycov
