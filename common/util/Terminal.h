// The console the programs talk to: set up once at the start, and asked whether standard error is
// a terminal that shows a progress line, and how wide it is.
#pragma once

#include <cstddef>

// Makes standard output and standard error carry the programs' UTF-8 text unchanged, with lines
// ending in a line feed alone, to a console, a file or a pipe alike. Nothing to do on POSIX; on
// Windows the console is switched to UTF-8 and taught the escape sequences of the progress line.
void prepareConsole();

// True when standard error is a terminal (a console window on Windows).
bool standardErrorIsTerminal();
// The width of standard error's terminal in columns, or 0 when it cannot be told.
size_t standardErrorColumns();
