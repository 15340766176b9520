// The line on a terminal's standard error that shows how far a set's timing has got.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "psf/TraxSet.h"

// Draws "Timing <done>/<total>: <name>" over itself at most every 100 ms, cut to the terminal's
// width, and erases it when timing ends; does nothing when standard error is not a terminal.
class ProgressLine : public TraxSetObserver {
  public:
    ProgressLine();
    ~ProgressLine() override;

    void TimingProgress(size_t done, size_t total, const std::string& name) override;
    void TimingEnded() override;

  private:
    bool shown_;
    size_t width_ = 80;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};
