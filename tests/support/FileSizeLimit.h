// A file-size limit for the test process and the programs it starts, to make writes fail half-way.
#pragma once

#include <signal.h>
#include <sys/resource.h>

// While alive, writes beyond the limit fail: with SIGXFSZ ignored a write gives EFBIG ("File too
// large"); at its default action the signal ends the writing process. Root is bound too. The
// limit and the signal's action are restored when it goes.
class FileSizeLimit {
  public:
    enum class Signal { Ignored, Default };

    FileSizeLimit(rlim_t bytes, Signal signal);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit could be set; tests assert it before writing.
    bool active() const { return active_; }

  private:
    struct rlimit original_ {};
    struct sigaction previousAction_ {};
    bool active_ = false;
};
