// A file-size limit for the test process and the programs it starts, to make writes fail half-way.
#pragma once

#include <cstdint>

// Whether the system has such limits at all; Windows has none, and its tests of writes cut short
// by one are skipped there.
bool fileSizeLimitsExist();

// While alive, writes beyond the limit fail: with SIGXFSZ ignored a write gives EFBIG ("File too
// large"); at its default action the signal ends the writing process. Root is bound too. The
// limit and the signal's action are restored when it goes.
class FileSizeLimit {
  public:
    enum class Signal { Ignored, Default };

    FileSizeLimit(uint64_t bytes, Signal signal);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit could be set; tests assert it before writing.
    bool Active() const { return active_; }

  private:
    // The limit and the signal's action as they were.
    alignas(16) unsigned char original_[64]{};
    alignas(16) unsigned char previousAction_[512]{};
    bool active_ = false;
};
