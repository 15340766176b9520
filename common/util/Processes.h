// Child processes, for the tests that run the suite's programs: one run to its end, with its
// standard streams in files.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProcessFiles {
    // Files for standard input, output and error; standard input is closed when closeInput is set.
    std::string input;
    std::string output;
    std::string error;
    bool closeInput = false;
    // Run in the child just before the program starts (POSIX only, where the child is a fork of
    // this process); one that returns false ends the child with notPreparedStatus instead. On
    // Windows, a run with one gives notPreparedStatus without starting anything.
    bool (*prepare)() = nullptr;
    int notPreparedStatus = 125;
    // Called with the child's process id as soon as it has started; the run waits for both.
    std::function<void(int processId)> meanwhile;
};

// Runs executable (a path, or a name looked up in PATH; on Windows ".exe" may be left off) with
// the arguments, in the working directory given (empty: the current one), and waits for it. Gives
// its exit status: 127 when it could not be started, and for a POSIX program that a signal ended
// 128 plus the signal's number. Throws std::runtime_error when no process can be made.
int runProcess(const std::string& executable, const std::vector<std::string>& arguments,
               const std::string& workingDirectory, const ProcessFiles& files);

// The running program's process number.
unsigned long currentProcessId();

// Sets or removes a variable of the program's environment, which the processes it starts inherit.
void setEnvironmentVariable(const std::string& name, const std::string& value);
void removeEnvironmentVariable(const std::string& name);
