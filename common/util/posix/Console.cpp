// The console on POSIX systems: the standard descriptors, and standard error's window size.
#include <sys/ioctl.h>
#include <unistd.h>

#include "util/Console.h"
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

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
