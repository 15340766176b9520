// Temporary directories and program runs for tests that work with real files and programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDirectory {
  public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Full path of a name inside the directory, with forward slashes.
    std::string File(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFileBytes(const std::string& path);
// The file's bytes as text.
std::string readFileText(const std::string& path);
// How many times piece stands in text, overlapping ones included.
size_t occurrencesOf(const std::string& text, const std::string& piece);

struct ProgramRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs one of the suite's programs from the build's bin/ folder with the given arguments, in the
// working directory given (empty: the current one), feeding it stdinText on standard input.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = "", const std::string& stdinText = "");
// The same, with prepare run in the child just before the program starts, to restrict what the
// program may do. A prepare that returns false ends the child with kNotPrepared instead.
inline constexpr int kNotPrepared = 125;
ProgramRun runProgramPrepared(const std::string& program, const std::vector<std::string>& arguments,
                              bool (*prepare)(), const std::string& workingDirectory = "");
// The same with standard input closed.
ProgramRun runProgramWithClosedStdin(const std::string& program,
                                     const std::vector<std::string>& arguments);
// runProgram with empty standard input, calling meanwhile with the program's process id as soon
// as it has started; the program's result once both have ended.
ProgramRun runProgramMeanwhile(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::function<void(int processId)>& meanwhile);
// Runs any command (its first word a path, or a name looked up in PATH) with empty standard
// input, in the working directory given (empty: the current one).
ProgramRun runCommand(const std::vector<std::string>& command,
                      const std::string& workingDirectory = "");
