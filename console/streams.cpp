#include "console/streams.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {

namespace {

// A descriptor that its owner made non-blocking says EAGAIN where it would
// have waited: nothing to read yet, or a pipe that is full. Wait for it as a
// blocking one would; the end of input and a broken pipe still show as such
// on the next try.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool MemoryInput::refill() {
  if (filled_) return false;
  filled_ = true;
  next_ = bytes_.data();
  end_ = bytes_.data() + bytes_.size();
  return next_ != end_;
}

bool FdInput::refill() {
  while (!ended_) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      next_ = buffer_;
      end_ = buffer_ + got;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && would_block(errno)) {
      wait_until_ready(fd_, POLLIN);
      continue;
    }
    if (got < 0) error_ = errno;
    ended_ = true;
  }
  return false;
}

void FdOutput::write(std::string_view text) {
  if (failed_) return;
  if (!hold_back_) {
    write_through(text.data(), text.size());
    return;
  }
  if (held_ + text.size() > sizeof buffer_) {
    deliver();
    if (text.size() >= sizeof buffer_) {
      write_through(text.data(), text.size());
      return;
    }
  }
  std::memcpy(buffer_ + held_, text.data(), text.size());
  held_ += text.size();
}

void FdOutput::deliver() {
  const std::size_t size = held_;
  held_ = 0;
  if (size > 0) write_through(buffer_, size);
}

void FdOutput::write_through(const char* data, std::size_t size) {
  while (size > 0 && !failed_) {
    const ssize_t put = ::write(fd_, data, size);
    if (put > 0) {
      data += put;
      size -= static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && would_block(errno)) {
      wait_until_ready(fd_, POLLOUT);
    } else {
      failed_ = true;
      error_ = put < 0 ? errno : EIO;
    }
  }
}

}  // namespace console
