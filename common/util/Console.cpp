// The console queries, on POSIX descriptors.
#include "util/Console.h"

#include <unistd.h>

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool standardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
