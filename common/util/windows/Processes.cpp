// Child processes on Windows: CreateProcess with the standard handles given, its command line
// quoted as the C runtime splits it again.
#include <stdlib.h>

#include <stdexcept>

#include "util/Processes.h"
#include "util/windows/WindowsText.h"

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: in quotes when it holds a
// space, a tab or a quote, backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument) {
    // An empty argument goes on to become a pair of quotes, since it would otherwise vanish from
    // the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    size_t backslashes = 0;
    for (wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n + 1, the last one escaping the quote:
        // a\"b becomes "a\\\"b". Before other characters the run stays as it is.
        if (character == L'"')
            result.append(2 * backslashes + 1, L'\\');
        else
            result.append(backslashes, L'\\');
        backslashes = 0;
        result.push_back(character);
    }
    result.append(2 * backslashes, L'\\');
    result.push_back(L'"');
    return result;
}

HANDLE inheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(widePath(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Returns the child's exit status, or 126 when a standard file cannot be opened and 127 when the
// process cannot be started; a child may itself exit with either.
int runProcess(const std::string& executable, const std::vector<std::string>& arguments,
               const std::string& workingDirectory, const ProcessFiles& files) {
    std::wstring commandLine = quoted(wideText(executable));
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wideText(argument));

    HANDLE in = files.closeInput ? INVALID_HANDLE_VALUE : inheritable(files.input, false);
    HANDLE out = inheritable(files.output, true);
    HANDLE err = inheritable(files.error, true);
    auto closeAll = [&] {
        for (HANDLE handle : {in, out, err})
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
    };
    if ((!files.closeInput && in == INVALID_HANDLE_VALUE) || out == INVALID_HANDLE_VALUE ||
        err == INVALID_HANDLE_VALUE) {
        closeAll();
        return 126;
    }
    // With a prepare function nothing is started; by now the output and error files have been
    // created or emptied.
    if (files.prepare != nullptr) {
        closeAll();
        return files.notPreparedStatus;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring directory = wideText(workingDirectory);
    // With no application name given, the executable is taken from the start of the command line,
    // which CreateProcessW may modify and so gets as a writable buffer.
    BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    // A started child has its own inherited copies, so the parent's handles go in either case.
    closeAll();
    if (!started)
        return 127;
    // Runs while the process handle is still open, so the id cannot pass to another process
    // meanwhile.
    if (files.meanwhile)
        files.meanwhile(static_cast<int>(process.dwProcessId));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Statuses from 0x80000000 up turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(status);
}

unsigned long currentProcessId() {
    return GetCurrentProcessId();
}

// The C runtime's environment, which getenv reads, and the system's, which children inherit,
// change together.
void setEnvironmentVariable(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void removeEnvironmentVariable(const std::string& name) {
    _putenv_s(name.c_str(), "");
}
