// The file of a plot (--plot FILE), written whole or not at all. A regular
// file, or a path where nothing is yet, is written to a new file in the same
// folder, which takes FILE's place (a rename) only once every byte of it is
// written and on the disk; a run that fails or is ended by a signal before
// that leaves FILE as it was and no new file behind. Anything else that
// FILE may name (a FIFO, a terminal, a device such as /dev/null) is written
// in place, as it comes.
#pragma once

#include <memory>
#include <string>

#include "console/streams.hpp"
#include "skycov/interrupts.hpp"

namespace skycov {

// The exit status of a run whose plot could not be written (the table, if
// any, was written all the same).
constexpr int exit_plot_failed = 4;

class PlotFile {
 public:
  PlotFile();
  // Discards what was not committed.
  ~PlotFile() { discard(); }
  PlotFile(const PlotFile&) = delete;
  PlotFile& operator=(const PlotFile&) = delete;

  // Whether `path` names the file that descriptor `fd` writes (standard
  // output: `--plot /dev/stdout`, or the file that standard output was sent
  // to), where the plot and the table would run into each other.
  static bool names_file_of(const std::string& path, int fd);

  // Makes the file that the plot is written to: for a regular file a new
  // one in its folder, named after it with a leading dot, which a signal
  // that ends the run removes; FILE itself is not touched. False when that
  // cannot be (error() says why: no such folder, no permission, a folder
  // given as FILE, ...).
  bool open(const std::string& path);
  // Where the plot's text goes (held back, written in blocks).
  console::Output& out() { return *output_; }
  // Writes what is held back; then the new file is put on the disk and
  // renamed over FILE (which keeps the permissions of the file it replaces),
  // or the file written in place is closed. False when some of it could not
  // be written (a full disk: error() says why); the new file is then
  // removed and FILE is as it was.
  bool commit();
  // Removes the new file, or closes the file written in place.
  void discard();

  int error() const { return error_; }
  // The line for standard error when the plot could not be written:
  // "skycov: the plot could not be written to 'FILE': " and the system's
  // reason, such as "No space left on device"; FILE quoted as a shell
  // reads it (cli::quoted_name), so that the line stays one.
  std::string failure_report() const;

 private:
  void close_file();

  std::string path_;       // FILE as given
  std::string target_;     // the file that the new one replaces (a link's target)
  std::string temporary_;  // the new file, until it is renamed or removed; "" when written in place
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<console::FdOutput> output_;
  // Removes the new file when a signal ends the run.
  interrupts::Cleanup cleanup_;
};

}  // namespace skycov
