// Child processes on POSIX: fork, the streams put in place, exec.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "util/Processes.h"

// Runs a program to its end and returns one number for how it ended; the environment helpers
// change this process, and children started later inherit the change. The child sets up its own
// streams and directory after the fork, so the caller's stay untouched, and a failed setup shows
// only as an exit status.
int runProcess(const std::string& executable, const std::vector<std::string>& arguments,
               const std::string& workingDirectory, const ProcessFiles& files) {
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = open(files.input.c_str(), O_RDONLY);
        int out = open(files.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(files.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        if (files.closeInput)
            close(0);
        dup2(out, 1);
        dup2(err, 2);
        // The stream files are open by now, so their relative paths start from the caller's
        // directory, not this one.
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(executable.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (files.prepare != nullptr && !files.prepare())
            _exit(files.notPreparedStatus);
        // Returns only on failure, so 127 follows when the program could not be started.
        execvp(executable.c_str(), argv.data());
        _exit(127);
    }
    if (files.meanwhile)
        files.meanwhile(static_cast<int>(child));
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

unsigned long currentProcessId() {
    return static_cast<unsigned long>(getpid());
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

void removeEnvironmentVariable(const std::string& name) {
    unsetenv(name.c_str());
}
