// The terminal line of timing progress.
#include "cli/ProgressLine.h"

#include <cstdio>

#include "util/Terminal.h"

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}

ProgressLine::ProgressLine() : shown_(standardErrorIsTerminal()) {
    // Widths of 0 and 1 keep the default of 80, because the text is cut to width_ - 1 and needs
    // room for at least one character.
    if (size_t columns = shown_ ? standardErrorColumns() : 0; columns > 1)
        width_ = columns;
}

ProgressLine::~ProgressLine() {
    TimingEnded();
}

void ProgressLine::TimingProgress(size_t done, size_t total, const std::string& name) {
    if (!shown_)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first call draws at once, and so does the first after TimingEnded, which resets drawn_.
    if (drawn_ && now - lastDrawn_ < kProgressInterval)
        return;
    std::string line = "Timing " + std::to_string(done) + "/" + std::to_string(total);
    if (!name.empty())
        line += ": " + name;
    // One column short of the width, so the line never wraps and \r always reaches it.
    if (line.size() > width_ - 1)
        line.resize(width_ - 1);
    // The escape sequence erases to the end of the line, removing what a longer earlier text left
    // behind.
    std::string text = "\r" + line + "\x1b[K";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    drawn_ = true;
    lastDrawn_ = now;
}

void ProgressLine::TimingEnded() {
    if (!drawn_)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}
