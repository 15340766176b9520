// A file held open the way a player or a virus scanner may hold it on Windows.
#pragma once

#include <string>

// While alive, the file is open for reading and shared with no one: on Windows it can be neither
// written, replaced nor deleted meanwhile. POSIX has no such opens; Held() is false there.
class ExclusiveFileHold {
  public:
    explicit ExclusiveFileHold(const std::string& path);
    ~ExclusiveFileHold();
    ExclusiveFileHold(const ExclusiveFileHold&) = delete;
    ExclusiveFileHold& operator=(const ExclusiveFileHold&) = delete;

    bool Held() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;
};
