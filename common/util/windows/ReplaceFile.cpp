// Set-level and whole-file atomic writing through short-named temporary files on Windows: each
// member is written to a temporary file, flushed to the disk before the commit and moved over its
// old version (MoveFileEx, replacing it, written through), the console's Ctrl-C, Ctrl-Break and
// close events held off while the set is renamed into place and no temporary file left after a
// failure or one of those events.
#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <ios>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "util/Files.h"
#include "util/ReplaceFile.h"
#include "util/windows/WindowsText.h"

namespace {

// ".quill" and ten random letters or digits, as on every system.
constexpr size_t kTemporaryNameLength = 16;
constexpr char kTemporaryPrefix[] = ".quill";
// A member another program holds open (a player with the set loaded, a virus scanner having a
// look) is waited for this many times this long before the commit gives up.
constexpr int kInUseAttempts = 20;
constexpr DWORD kInUseWaitMilliseconds = 50;

// Every temporary file of the program, for the console handler. The mutex is held while a file is
// created and named here, so the handler sees each one that exists; once the handler has it, it
// keeps it until the program ends.
std::mutex gTemporariesMutex;
std::unordered_set<std::wstring>& liveTemporaries() {
    static auto* temporaries = new std::unordered_set<std::wstring>;
    return *temporaries;
}
// Directories that writers created and have not yet committed into, under the same mutex: the
// handler removes them, when empty, after the temporary files.
std::unordered_set<std::wstring>& createdDirectories() {
    static auto* directories = new std::unordered_set<std::wstring>;
    return *directories;
}

// Commits renaming their members into place, and whether a console event waits for them.
std::mutex gConsoleMutex;
std::condition_variable gCommitsDone;
int gCommitsInProgress = 0;
bool gEventPending = false;

// Called on a thread of its own for each console event. A commit in progress finishes first;
// then every temporary file goes and the program ends as Ctrl-C would have ended it.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    {
        std::unique_lock<std::mutex> lock(gConsoleMutex);
        gEventPending = true;
        gCommitsDone.wait(lock, [] { return gCommitsInProgress == 0; });
    }
    gTemporariesMutex.lock();
    for (const std::wstring& path : liveTemporaries())
        DeleteFileW(path.c_str());
    for (const std::wstring& path : createdDirectories())
        RemoveDirectoryW(path.c_str());
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void installConsoleHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(onConsoleEvent, TRUE); });
}

[[noreturn]] void throwWriteFailure(const std::string& path, std::error_code error) {
    throw std::ios_base::failure("Cannot write " + path, error);
}

std::string temporaryName() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (static_cast<uint64_t>(GetCurrentProcessId()) << 32)};
    std::string name = kTemporaryPrefix;
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    while (name.size() < kTemporaryNameLength)
        name.push_back(kAlphabet[pick(generator)]);
    return name;
}

bool writeAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD wanted = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, next, wanted, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

bool inUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

// Whether the file at path, if any, could be replaced now: no other program holds it open without
// letting it be deleted. Waits a short, bounded time for one that does. The error is that of the
// last attempt.
DWORD replaceable(const std::wstring& path) {
    for (int attempt = 0;; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return ERROR_SUCCESS;
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ERROR_SUCCESS;
        // Access denied to a file that is not held open, such as a read-only one, does not pass
        // with waiting; the rename reports it.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return ERROR_SUCCESS;
        if (attempt + 1 == kInUseAttempts)
            return error;
        Sleep(kInUseWaitMilliseconds);
    }
}

// Moves from over to, replacing it, with the same short wait for a target held open.
DWORD moveIntoPlace(const std::wstring& from, const std::wstring& to) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        DWORD error = GetLastError();
        if (!inUse(error) || attempt + 1 == kInUseAttempts)
            return error;
        Sleep(kInUseWaitMilliseconds);
    }
}

}  // namespace

struct FileSetWriter::State {
    struct Member {
        std::string name;
        std::wstring temporary;
        HANDLE handle = INVALID_HANDLE_VALUE;
        bool written = false;
    };

    std::string directory;
    MissingDirectory missing = MissingDirectory::Fails;
    // The directory as this writer created it, until the commit; guarded by gTemporariesMutex.
    std::wstring created;
    std::once_flag directoryChecked;
    // A deque, so that a member's place stays where it is while later places are reserved.
    std::deque<Member> members;
    std::vector<std::string> removedOnCommit;

    std::string PathOf(const std::string& name) const {
        return directory.empty() ? name : directory + "/" + name;
    }

    void CloseHandles() {
        for (Member& member : members)
            if (member.handle != INVALID_HANDLE_VALUE) {
                CloseHandle(member.handle);
                member.handle = INVALID_HANDLE_VALUE;
            }
    }

    void Forget(Member& member) {
        std::lock_guard<std::mutex> lock(gTemporariesMutex);
        liveTemporaries().erase(member.temporary);
        member.temporary.clear();
    }

    void RemoveTemporaries() {
        CloseHandles();
        for (Member& member : members)
            if (!member.temporary.empty()) {
                DeleteFileW(member.temporary.c_str());
                Forget(member);
            }
        std::lock_guard<std::mutex> lock(gTemporariesMutex);
        if (!created.empty()) {
            RemoveDirectoryW(created.c_str());
            createdDirectories().erase(created);
            created.clear();
        }
    }

    // Creates the missing directory of a writer that may, once, just before its first file.
    void CreateDirectoryIfMissing() {
        std::call_once(directoryChecked, [this] {
            if (missing != MissingDirectory::IsCreated || directory.empty())
                return;
            std::wstring wide = widePath(directory);
            std::lock_guard<std::mutex> lock(gTemporariesMutex);
            if (CreateDirectoryW(wide.c_str(), nullptr)) {
                created = wide;
                createdDirectories().insert(wide);
            }
        });
    }

    void KeepDirectory() {
        std::lock_guard<std::mutex> lock(gTemporariesMutex);
        if (!created.empty())
            createdDirectories().erase(created);
        created.clear();
    }
};

void (*commitRenameHookForTests)(const std::string& name) = nullptr;

DeferredSignals::DeferredSignals() : previous_{} {
    std::lock_guard<std::mutex> lock(gConsoleMutex);
    ++gCommitsInProgress;
}

DeferredSignals::~DeferredSignals() {
    std::unique_lock<std::mutex> lock(gConsoleMutex);
    if (--gCommitsInProgress == 0)
        gCommitsDone.notify_all();
    // The handler ends the program now that the set is whole; nothing more is done meanwhile.
    if (gEventPending) {
        lock.unlock();
        for (;;)
            Sleep(INFINITE);
    }
}

FileSetWriter::FileSetWriter(const std::string& directory, MissingDirectory missing)
    : state_(std::make_unique<State>()) {
    installConsoleHandler();
    state_->directory = directory;
    state_->missing = missing;
}

FileSetWriter::~FileSetWriter() {
    state_->RemoveTemporaries();
}

size_t FileSetWriter::Size() const {
    return state_->members.size();
}

size_t FileSetWriter::Reserve(const std::string& name) {
    state_->members.emplace_back();
    state_->members.back().name = name;
    return state_->members.size() - 1;
}

void FileSetWriter::Add(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(Reserve(name), bytes);
}

void FileSetWriter::Write(size_t place, const std::vector<uint8_t>& bytes) {
    State& state = *state_;
    State::Member& member = state.members.at(place);
    const std::string path = state.PathOf(member.name);
    const std::string folder = state.directory.empty() ? "." : state.directory;
    state.CreateDirectoryIfMissing();
    if (pathKind(folder) != PathKind::Directory) {
        DWORD attributes = GetFileAttributesW(widePath(folder).c_str());
        throwWriteFailure(path, attributes == INVALID_FILE_ATTRIBUTES
                                    ? lastWindowsError()
                                    : std::error_code(ENOTDIR, std::generic_category()));
    }
    // No rename can put a file where a directory stands; find out before anything is written.
    DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throwWriteFailure(path, std::error_code(EISDIR, std::generic_category()));

    for (;;) {
        std::wstring temporary = widePath(state.PathOf(temporaryName()));
        DWORD error = ERROR_SUCCESS;
        {
            std::lock_guard<std::mutex> lock(gTemporariesMutex);
            // Shared for deletion, so that the console handler can remove it while it is open.
            member.handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (member.handle != INVALID_HANDLE_VALUE)
                liveTemporaries().insert(temporary);
            else
                error = GetLastError();
        }
        if (member.handle != INVALID_HANDLE_VALUE) {
            member.temporary = temporary;
            break;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throwWriteFailure(path, windowsError(error));
    }
    if (!writeAll(member.handle, bytes))
        throwWriteFailure(path, lastWindowsError());
    member.written = true;
}

void FileSetWriter::RemoveOnCommit(const std::string& name) {
    state_->removedOnCommit.push_back(name);
}

void FileSetWriter::Commit() {
    State& state = *state_;
    for (const State::Member& member : state.members)
        if (!member.written)
            throw std::logic_error("FileSetWriter: " + member.name + " was never written");
    if (state.members.empty())
        return;
    // Every member on the disk before any old one goes.
    for (State::Member& member : state.members) {
        bool flushed = FlushFileBuffers(member.handle) != 0;
        DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
        if (!CloseHandle(member.handle) && flushed) {
            flushed = false;
            error = GetLastError();
        }
        member.handle = INVALID_HANDLE_VALUE;
        if (!flushed)
            throwWriteFailure(state.PathOf(member.name), windowsError(error));
    }
    // A member held open elsewhere would fail half-way through the renames; it is found before
    // the first, so that the old set stays whole.
    for (const State::Member& member : state.members)
        if (DWORD error = replaceable(widePath(state.PathOf(member.name))); error != ERROR_SUCCESS)
            throwWriteFailure(state.PathOf(member.name), windowsError(error));
    DeferredSignals deferred;
    for (State::Member& member : state.members) {
        if (commitRenameHookForTests != nullptr)
            commitRenameHookForTests(member.name);
        DWORD error = moveIntoPlace(member.temporary, widePath(state.PathOf(member.name)));
        if (error != ERROR_SUCCESS)
            throwWriteFailure(state.PathOf(member.name), windowsError(error));
        state.Forget(member);
    }
    for (const std::string& name : state.removedOnCommit)
        DeleteFileW(widePath(state.PathOf(name)).c_str());
    state.KeepDirectory();
}

void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, LinkRule links) {
    const std::string target =
        links == LinkRule::FollowToRegularFile ? resolveUserOutputPath(path) : path;
    size_t slash = target.find_last_of("/\\");
    std::string directory;
    if (slash != std::string::npos) {
        directory = target.substr(0, slash);
        // The root of a drive, or of the current one.
        if (directory.empty() || directory.back() == ':')
            directory.push_back('/');
    }
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    try {
        FileSetWriter writer(directory);
        writer.Add(name, bytes);
        writer.Commit();
    } catch (const std::ios_base::failure& failure) {
        // Name the file as the caller did.
        throw std::ios_base::failure("Cannot write " + path, failure.code());
    }
}

std::string resolveUserOutputPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status entry = fs::symlink_status(nativePath(path), error);
    if (error || !fs::exists(entry) || fs::is_regular_file(entry) || fs::is_directory(entry))
        return path;
    if (fs::is_symlink(entry) && fs::is_regular_file(fs::status(nativePath(path), error))) {
        fs::path resolved = fs::canonical(nativePath(path), error);
        if (!error)
            return utf8Path(resolved);
    }
    throw std::runtime_error(path + " is not a regular file");
}
