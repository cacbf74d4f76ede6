// The program's scanner: the node positions of the rows, in units that fit
// the survey's shape (whole rows, or blocks within rows when there are few),
// computed on several threads; each row's sums, reports and fault taken in
// order on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/scan.hpp"

namespace engine {

using geometry::real;

// The threads that the hardware runs at once (those this process may use).
int hardware_threads();

// Told how far the scan has come: at the rows' turns, and by the threads as
// they compute.
class ScanProgress {
 public:
  // Row `row` has `done` of its `total` node positions in its sums: on the
  // calling thread, after each unit that the sums took in.
  virtual void advanced(int row, std::int64_t done, std::int64_t total) = 0;
  // Of the scan's `total` node positions, `done` are computed, on all its
  // threads together (a unit computed again counts again): told by any
  // thread of the scan, one at a time, at most every 10 ms, also while the
  // calling thread waits for a row; never once the scan is gone. By default
  // nothing.
  virtual void computed(std::int64_t done, std::int64_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }

 protected:
  ~ScanProgress() = default;
};

// What is made of each row's sums where they are formed: on the thread
// that scanned the row, ahead of its turn, when the rows are whole units of
// the scan's threads; else on the calling thread at the row's turn. Shared
// with the scan's threads, which may still make a row after the scan is
// gone.
class RowFinish {
 public:
  virtual ~RowFinish() = default;
  // Slots 0 .. count - 1 hold what is made: called once, before any make().
  virtual void hold(int count) = 0;
  // Called once on the calling thread, after hold() and before any make(),
  // while the scan's helpers start.
  virtual void prepare() {}
  // Makes row j's product from its sums into slot `slot`, on any thread of
  // the scan, several slots at once. What the math functions report and a
  // fault reach the calling thread at the row's turn, after the scan's own.
  virtual void make(int j, const geometry::RowSums& sums, int slot) = 0;
  // Row j's turn, on the calling thread: its product is in slot `slot`, and
  // stays there until the next row's turn.
  virtual void take(int j, int slot) = 0;
};

// How the scan cuts its rows into units of work, and how the runner hands
// their results back (runner::Intake).
enum class Cut {
  by_shape,  // as the survey's shape asks (below)
  // One row per unit, summed by the thread that computes it; the calling
  // thread takes each row's sums at its turn (Intake::taken: take, release).
  whole_rows,
  // Blocks of node positions within the rows, each row a chain of blocks:
  // whichever thread finds the next block of a row finished adds it to the
  // row's sums (Intake::absorbed: absorb_in_turn, BlockWork::absorb).
  blocks,
};

// The program's scan, on `threads` threads (the calling one among them),
// rows computed ahead of the one asked for; scans too small to gain from
// threads stay on the calling thread. By its shape, a survey of many rows
// goes a whole row per unit and one of few rows in blocks within its rows.
// The sums, the reports and a fault are the same bytes whatever the count
// of threads and the cut.
class FastScanner final : public geometry::Scanner {
 public:
  explicit FastScanner(int threads = hardware_threads(), ScanProgress* progress = nullptr, Cut cut = Cut::by_shape);
  int threads() const { return threads_; }
  // As start(), with `finish` making each row's product from its sums
  // before scan_row(j) returns them (RowFinish::take).
  std::unique_ptr<geometry::RowScans> start_finishing(std::vector<geometry::RunQuantities> runs,
                                                      std::vector<geometry::ScanRow> rows, bool count_crossings,
                                                      std::shared_ptr<RowFinish> finish) const;

 private:
  std::unique_ptr<geometry::RowScans> begin(std::vector<geometry::RunQuantities> runs,
                                            std::vector<geometry::ScanRow> rows, bool count_crossings) const override;
  int threads_;
  ScanProgress* progress_;
  Cut cut_;
};

}  // namespace engine
