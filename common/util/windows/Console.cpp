// The Windows console: UTF-8 both ways, line feeds passed through unchanged, and the escape
// sequences of the progress line.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "util/Console.h"
#include "util/Terminal.h"
#include "util/windows/WindowsText.h"

namespace {

bool isConsole(HANDLE handle, DWORD& mode) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

void prepareConsole() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // The C runtime would turn each "\n" into "\r\n"; the programs write the bytes Linux gets.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (isConsole(error, mode))
        SetConsoleMode(error, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return isConsole(GetStdHandle(STD_ERROR_HANDLE), mode);
}

size_t standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &information))
        return 0;
    int columns = information.srWindow.Right - information.srWindow.Left + 1;
    return columns > 0 ? static_cast<size_t>(columns) : 0;
}

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return isConsole(GetStdHandle(STD_INPUT_HANDLE), mode);
}

bool standardOutputIsTerminal() {
    DWORD mode = 0;
    return isConsole(GetStdHandle(STD_OUTPUT_HANDLE), mode);
}
