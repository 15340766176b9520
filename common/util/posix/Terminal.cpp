// The terminal on POSIX systems: standard error's descriptor and its window size.
#include <sys/ioctl.h>
#include <unistd.h>

#include "util/Terminal.h"

void prepareConsole() {}

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

size_t standardErrorColumns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}
