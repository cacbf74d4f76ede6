// Byte streams of the dialogue: the answers come from an Input, the report and
// the reports on standard error go to Outputs. The program binds them to its
// file descriptors; tests and fuzzers bind them to memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "numeric/real.hpp"

namespace console {

// A source of bytes read one at a time, with one byte of look-ahead.
class Input {
 public:
  virtual ~Input() = default;

  // The next byte (0 to 255) without taking it, or -1 at the end of input.
  int peek() {
    if (next_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(*next_);
  }
  // Takes the byte that peek() showed.
  void advance() { ++next_; }
  // The errno of a read that failed, or 0 while none has. A failed read ends
  // the input as its end does: peek() gives -1 from then on.
  int error() const { return error_; }

 protected:
  // Points next_/end_ at fresh bytes; false at the end of input or when the
  // bytes could not be read (error_ then says why).
  virtual bool refill() = 0;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  int error_ = 0;
};

class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  // What has not been taken yet.
  std::string_view rest() const { return filled_ ? std::string_view(next_, end_ - next_) : bytes_; }

 private:
  bool refill() override;
  std::string_view bytes_;
  bool filled_ = false;
};

// Reads a file descriptor in blocks. A read that fails (a directory, a closed
// descriptor, an I/O error) ends the input and sets error(). The end, once
// met, stays: a terminal would go on reading after the end-of-file key, but
// those bytes are not the dialogue's.
class FdInput final : public Input {
 public:
  explicit FdInput(int fd) : fd_(fd) {}

 private:
  bool refill() override;
  int fd_;
  bool ended_ = false;
  char buffer_[65536];
};

// A sink of text. write() may hold text back; deliver() hands all of it on.
class Output : public num::ReportSink {
 public:
  virtual ~Output() = default;
  void write(std::string_view text) override = 0;
  virtual void deliver() {}
  // True once some text could not be written; later text is dropped.
  virtual bool failed() const { return false; }
};

class MemoryOutput final : public Output {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes to a file descriptor, either at once (standard error) or held back in
// a block until it is full or delivered (standard output).
class FdOutput final : public Output {
 public:
  FdOutput(int fd, bool hold_back) : fd_(fd), hold_back_(hold_back) {}
  ~FdOutput() override { deliver(); }
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  void write(std::string_view text) override;
  void deliver() override;
  bool failed() const override { return failed_; }
  // The errno of the first failed write.
  int error() const { return error_; }

 private:
  void write_through(const char* data, std::size_t size);
  int fd_;
  bool hold_back_;
  bool failed_ = false;
  int error_ = 0;
  std::size_t held_ = 0;
  char buffer_[8192];
};

}  // namespace console
