// Temporary directories and child-process runs for end-to-end tests.
#include "support/TestFiles.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "util/Files.h"
#include "util/Processes.h"

namespace fs = std::filesystem;

namespace {

// The programs' folder: the definition given to this library's build, or else bin/ beside the
// running test program's tests/ folder (build/tests/test_x runs build/bin/<program>).
std::string programDirectory() {
#ifdef QUILL_BIN_DIR
    return QUILL_BIN_DIR;
#else
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link the folder falls back to a relative path.
    if (error)
        return "bin";
    // The first parent_path drops the program's name, the second its tests/ folder.
    return (self.parent_path().parent_path() / "bin").string();
#endif
}

}  // namespace

// Tries up to 100 names. The process id keeps concurrent test programs apart, the atomic counter
// keeps objects and threads of one program apart, and the random number helps against folders left
// behind by an earlier process with the same id.
TempDirectory::TempDirectory() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("quill-test-" + std::to_string(currentProcessId()) + "-" +
                              std::to_string(counter++) + "-" + std::to_string(random() % 100000));
        std::error_code error;
        // create_directory returns true only when it made the directory itself. A name that
        // already exists gives false, so the object never adopts, and later deletes, a directory
        // it did not create.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    // A constructor that throws gets no destructor call, and none is needed here because no
    // directory was made.
    throw std::runtime_error("cannot create a temporary directory");
}

// Uses the error_code forms of the filesystem calls, since an exception leaving a destructor would
// end the test program. A directory that cannot be removed is therefore left behind silently.
TempDirectory::~TempDirectory() {
    std::error_code error;
    // Restore permissions a test may have taken away, so that removal succeeds.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from error, which the loop condition tests, so that one entry that cannot be
        // changed does not stop the walk. The iterator enters a directory only on the next
        // increment, by which time its permissions are back.
        std::error_code ignored;
        if (it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The walk visits only the contents, so the top directory is handled on its own. Deleting its
    // entries needs write access to it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

// Only composes the path; nothing is created or checked.
std::string TempDirectory::File(const std::string& name) const {
    return utf8Path((path_ / nativePath(name)).generic_u8string());
}

// Replaces an existing file's contents. The parent directory must already exist, as opening the
// stream does not create it.
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

size_t occurrencesOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    // Moving on by one character, not by the length of piece, is what counts overlaps: "aa" stands
    // twice in "aaa". An empty piece counts once more than the text has characters.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

namespace {

// Runs executable, a path or else a name looked up in PATH.
ProgramRun runChild(const std::string& executable, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory, const std::string& stdinText,
                    bool closeStdin, bool (*prepare)() = nullptr,
                    const std::function<void(int)>& meanwhile = nullptr) {
    // Holds the child's three standard streams as files and is removed on return, so the output
    // has to be copied into run before then.
    TempDirectory capture;
    std::string inPath = capture.File("stdin"), outPath = capture.File("stdout"),
                errPath = capture.File("stderr");
    // Written even when the text is empty, because the path is handed over as the child's input
    // file.
    writeFileBytes(inPath, std::vector<uint8_t>(stdinText.begin(), stdinText.end()));

    ProgramRun run;
    ProcessFiles files;
    files.input = inPath;
    files.output = outPath;
    files.error = errPath;
    files.closeInput = closeStdin;
    files.prepare = prepare;
    // Lets a caller tell a failed prepare from a normal exit, provided the program does not itself
    // use status 125.
    files.notPreparedStatus = kNotPrepared;
    // An empty function is not assigned, which leaves the field at its default.
    if (meanwhile)
        files.meanwhile = meanwhile;
    run.exitStatus = runProcess(executable, arguments, workingDirectory, files);
    // Read only after runProcess returns. readFileBytes throws if either file cannot be opened, so
    // lost output is not mistaken for empty output.
    auto outBytes = readFileBytes(outPath), errBytes = readFileBytes(errPath);
    run.out.assign(outBytes.begin(), outBytes.end());
    run.err.assign(errBytes.begin(), errBytes.end());
    return run;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory, const std::string& stdinText) {
    // The slash makes this a path, so a program of the same name in PATH is not run instead.
    return runChild(programDirectory() + "/" + program, arguments, workingDirectory, stdinText,
                    false);
}

ProgramRun runProgramPrepared(const std::string& program, const std::vector<std::string>& arguments,
                              bool (*prepare)(), const std::string& workingDirectory) {
    return runChild(programDirectory() + "/" + program, arguments, workingDirectory, "", false,
                    prepare);
}

ProgramRun runProgramWithClosedStdin(const std::string& program,
                                     const std::vector<std::string>& arguments) {
    return runChild(programDirectory() + "/" + program, arguments, "", "", true);
}

ProgramRun runProgramMeanwhile(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::function<void(int processId)>& meanwhile) {
    // The nullptr fills the place of prepare, so that meanwhile reaches the last parameter.
    return runChild(programDirectory() + "/" + program, arguments, "", "", false, nullptr,
                    meanwhile);
}

ProgramRun runCommand(const std::vector<std::string>& command,
                      const std::string& workingDirectory) {
    // Checked first because front() and begin() + 1 are undefined on an empty vector.
    if (command.empty())
        throw std::runtime_error("no command to run");
    return runChild(command.front(), {command.begin() + 1, command.end()}, workingDirectory, "",
                    false);
}
