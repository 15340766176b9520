// Set-level and whole-file atomic writing through short-named temporary files, with the signal
// handler that removes temporary files in flight: the POSIX implementation.
#include "util/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <ios>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "util/Files.h"

namespace {

// ".quill" and ten random letters or digits: short enough that any legal target name works.
constexpr size_t kTemporaryNameLength = 16;
constexpr char kTemporaryPrefix[] = ".quill";
// Up to this many members keep their descriptors for one fdatasync each; a larger set is made
// durable by one sync of the whole file system, far cheaper than a journal commit per file.
constexpr size_t kMembersSyncedOneByOne = 16;
// A member this large starts going to the disk as soon as it is written; small ones wait for the
// sync, which writes them together.
constexpr size_t kEarlyWritebackSize = size_t{1} << 20;

// One temporary file as the signal handler sees it: written before it is published, cleared
// once the file is gone or renamed.
struct TemporaryEntry {
    std::atomic<bool> live{false};
    char name[kTemporaryNameLength + 1] = {};
};

// Entries are appended in fixed blocks so that a published entry never moves.
struct TemporaryBlock {
    static constexpr size_t kCapacity = 256;
    std::array<TemporaryEntry, kCapacity> entries;
    std::atomic<size_t> count{0};
    std::atomic<TemporaryBlock*> next{nullptr};
};

struct TemporaryList {
    int directory = -1;
    std::atomic<TemporaryBlock*> first{nullptr};
    // The path of a directory the writer created and has not yet filled, removed after its
    // temporary files.
    std::atomic<const char*> createdDirectory{nullptr};
};

// Every writer in progress, read by the signal handler without locks.
constexpr size_t kListSlots = 64;
std::array<std::atomic<TemporaryList*>, kListSlots> gLists{};
// Set by the signal handler before it reads gLists: from then on no list may be freed.
std::atomic<bool> gSignalArrived{false};
// Temporary files being created on any thread, and on this one: the handler lets them come into
// being (and so into its reach) before it removes what it can see.
std::atomic<int> gCreating{0};
thread_local int tCreating = 0;
// How long the handler waits for files being created on other threads.
constexpr long kLongestCreationWaitNanoseconds = 200'000'000;

void waitForCreationsElsewhere() {
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (gCreating.load() > tCreating) {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long waited = (now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec);
        if (waited > kLongestCreationWaitNanoseconds)
            return;
        sched_yield();
    }
}

// Brackets the publishing and creation of one temporary file. Once a handler has started, no
// new file is made: the thread waits for the program to end.
class CreatingTemporary {
  public:
    CreatingTemporary() {
        gCreating.fetch_add(1);
        tCreating = 1;
        while (gSignalArrived.load())
            pause();
    }
    ~CreatingTemporary() {
        tCreating = 0;
        gCreating.fetch_sub(1);
    }
    CreatingTemporary(const CreatingTemporary&) = delete;
    CreatingTemporary& operator=(const CreatingTemporary&) = delete;
};

constexpr std::array<int, 4> kCleanedSignals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
// The signals whose default action ends the program and that come from outside it or from a
// write: held back while a set is being renamed into place.
constexpr std::array<int, 6> kDeferredSignals = {SIGINT,  SIGTERM, SIGHUP,
                                                 SIGQUIT, SIGXFSZ, SIGPIPE};

void removeTemporariesAndReraise(int signalNumber) {
    int savedErrno = errno;
    gSignalArrived.store(true);
    waitForCreationsElsewhere();
    for (std::atomic<TemporaryList*>& slot : gLists) {
        TemporaryList* list = slot.load();
        if (list == nullptr)
            continue;
        for (TemporaryBlock* block = list->first.load(); block != nullptr;
             block = block->next.load()) {
            size_t count = block->count.load();
            for (size_t i = 0; i < count; ++i)
                if (block->entries[i].live.load())
                    unlinkat(list->directory, block->entries[i].name, 0);
        }
        if (const char* created = list->createdDirectory.load())
            rmdir(created);
    }
    // The default action then ends the program once the handler returns, with the signal as its
    // cause, as if no handler had been installed.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

// Installs the handler for each signal still at its default action; a signal the program was
// started with ignored (nohup, a parent ignoring SIGXFSZ) stays ignored.
void installSignalCleanup() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndReraise;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : kCleanedSignals)
            sigaddset(&action.sa_mask, signalNumber);
        action.sa_flags = SA_RESTART;
        for (int signalNumber : kCleanedSignals) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) == 0 &&
                (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
                sigaction(signalNumber, &action, nullptr);
        }
    });
}

[[noreturn]] void throwWriteFailure(const std::string& path, int error) {
    throw std::ios_base::failure("Cannot write " + path,
                                 std::error_code(error, std::generic_category()));
}

mode_t fileCreationMask() {
    static const mode_t mask = [] {
        mode_t current = umask(0);
        umask(current);
        return current;
    }();
    return mask;
}

mode_t newFileMode() {
    return 0666 & ~fileCreationMask();
}

void fillTemporaryName(char* name) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (static_cast<uint64_t>(getpid()) << 32)};
    size_t prefix = sizeof kTemporaryPrefix - 1;
    for (size_t i = 0; i < prefix; ++i)
        name[i] = kTemporaryPrefix[i];
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    for (size_t i = prefix; i < kTemporaryNameLength; ++i)
        name[i] = kAlphabet[pick(generator)];
    name[kTemporaryNameLength] = '\0';
}

bool writeAll(int descriptor, const std::vector<uint8_t>& bytes) {
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// EINVAL: the file system cannot sync this kind of file; its data are written all the same.
bool synced(int result) {
    return result == 0 || errno == EINVAL;
}

}  // namespace

struct FileSetWriter::State {
    struct Member {
        std::string name;
        TemporaryEntry* temporary = nullptr;
        int descriptor = -1;
        // Its file already holds its bytes and is left as it is: nothing to write or rename.
        bool standing = false;
    };

    std::string directory;
    int openError = 0;
    // Set while the directory is missing and is to be created by the first Write.
    bool createWhenWritten = false;
    std::once_flag created;
    // The path of the directory this writer created, while it may still be removed.
    std::string createdPath;
    TemporaryList list;
    TemporaryBlock* lastBlock = nullptr;
    size_t slot = kListSlots;
    // A deque, so that a member's place stays where it is while later places are reserved.
    std::deque<Member> members;
    std::vector<std::string> removedOnCommit;
    // Guards the list of temporary files, which members written on several threads extend.
    std::mutex temporariesMutex;
    // For a large set, the directory's names, read once: a name missing from them needs no
    // lookup of its own.
    std::once_flag listed;
    bool haveListing = false;
    std::unordered_set<std::string> listing;

    // A large set leaves in place a member whose file already holds its bytes: the one sync of
    // the file system makes that file durable too, where a small set would have no descriptor
    // of it to sync.
    bool KeepsStandingFiles() const { return members.size() > kMembersSyncedOneByOne; }

    // False only when the name is known not to be in the directory.
    bool MayExist(const std::string& name) {
        if (members.size() <= kMembersSyncedOneByOne)
            return true;
        std::call_once(listed, [this] { haveListing = ReadListing(); });
        return !haveListing || listing.count(name) != 0;
    }

    bool ReadListing() {
        int descriptor = openat(list.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        DIR* stream = fdopendir(descriptor);
        if (stream == nullptr) {
            close(descriptor);
            return false;
        }
        errno = 0;
        while (const dirent* entry = readdir(stream))
            listing.emplace(entry->d_name);
        bool complete = errno == 0;
        closedir(stream);
        return complete;
    }

    // Creates the missing directory on the first call.
    void CreateDirectory() {
        std::call_once(created, [this] {
            const char* path = directory.empty() ? "." : directory.c_str();
            const bool made = mkdir(path, 0777) == 0;
            if (!made && errno != EEXIST) {
                openError = errno;
                return;
            }
            int descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (descriptor < 0) {
                openError = errno;
                return;
            }
            openError = 0;
            list.directory = descriptor;
            if (made) {
                createdPath = path;
                list.createdDirectory.store(createdPath.c_str());
            }
        });
    }

    std::string PathOf(const std::string& name) const {
        return directory.empty() ? name : directory + "/" + name;
    }

    TemporaryEntry& NewTemporary() {
        std::lock_guard<std::mutex> lock(temporariesMutex);
        if (lastBlock == nullptr || lastBlock->count.load() == TemporaryBlock::kCapacity) {
            auto* block = new TemporaryBlock;
            if (lastBlock == nullptr)
                list.first.store(block);
            else
                lastBlock->next.store(block);
            lastBlock = block;
        }
        size_t index = lastBlock->count.load();
        TemporaryEntry& entry = lastBlock->entries[index];
        fillTemporaryName(entry.name);
        entry.live.store(true);
        lastBlock->count.store(index + 1);
        return entry;
    }

    void CloseDescriptors() {
        for (Member& member : members)
            if (member.descriptor >= 0) {
                close(member.descriptor);
                member.descriptor = -1;
            }
    }

    void RemoveTemporaries() {
        CloseDescriptors();
        for (Member& member : members)
            if (member.temporary != nullptr && member.temporary->live.load()) {
                unlinkat(list.directory, member.temporary->name, 0);
                member.temporary->live.store(false);
            }
    }
};

void (*commitRenameHookForTests)(const std::string& name) = nullptr;

static_assert(sizeof(sigset_t) <= sizeof(DeferredSignals::Saved));

DeferredSignals::DeferredSignals() {
    sigset_t deferred;
    sigemptyset(&deferred);
    for (int signalNumber : kDeferredSignals)
        sigaddset(&deferred, signalNumber);
    pthread_sigmask(SIG_BLOCK, &deferred, reinterpret_cast<sigset_t*>(previous_.bytes));
}

DeferredSignals::~DeferredSignals() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_.bytes), nullptr);
}

FileSetWriter::FileSetWriter(const std::string& directory, MissingDirectory missing)
    : state_(std::make_unique<State>()) {
    installSignalCleanup();
    state_->directory = directory;
    const char* opened = directory.empty() ? "." : directory.c_str();
    state_->list.directory = open(opened, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state_->list.directory < 0) {
        state_->openError = errno;
        if (errno != ENOENT || missing != MissingDirectory::IsCreated)
            return;
        state_->createWhenWritten = true;
    }
    for (size_t slot = 0; slot < kListSlots; ++slot) {
        TemporaryList* expected = nullptr;
        if (gLists[slot].compare_exchange_strong(expected, &state_->list)) {
            state_->slot = slot;
            break;
        }
    }
}

FileSetWriter::~FileSetWriter() {
    State& state = *state_;
    state.RemoveTemporaries();
    if (const char* created = state.list.createdDirectory.load())
        rmdir(created);
    if (state.slot < kListSlots)
        gLists[state.slot].store(nullptr);
    // A handler that has started may still be reading the list; the program is ending then.
    if (gSignalArrived.load()) {
        state_.release();
        return;
    }
    for (TemporaryBlock* block = state.list.first.load(); block != nullptr;) {
        TemporaryBlock* next = block->next.load();
        delete block;
        block = next;
    }
    if (state.list.directory >= 0)
        close(state.list.directory);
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
    if (state.createWhenWritten)
        state.CreateDirectory();
    if (state.openError != 0)
        throwWriteFailure(path, state.openError);
    const int directory = state.list.directory;

    struct stat status;
    mode_t mode = newFileMode();
    if (state.MayExist(member.name) &&
        fstatat(directory, member.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        // No rename can put a file where a directory stands; find out before anything is written.
        if (S_ISDIR(status.st_mode))
            throwWriteFailure(path, EISDIR);
        if (S_ISREG(status.st_mode)) {
            mode = status.st_mode & 07777;
            // A file with another name besides would, replaced, stop being shared with it.
            if (state.KeepsStandingFiles() && status.st_nlink == 1 &&
                static_cast<uint64_t>(status.st_size) == bytes.size() &&
                fileHoldsBytes(path, bytes)) {
                member.standing = true;
                return;
            }
        }
    }

    for (;;) {
        int error = 0;
        {
            CreatingTemporary creating;
            member.temporary = &state.NewTemporary();
            member.descriptor = openat(directory, member.temporary->name,
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            error = errno;
        }
        if (member.descriptor >= 0)
            break;
        member.temporary->live.store(false);
        member.temporary = nullptr;
        if (error != EEXIST)
            throwWriteFailure(path, error);
    }
    // The umask may have taken bits of the replaced file's mode. A file system without
    // permission bits keeps the temporary file's mode.
    if ((mode & fileCreationMask()) != 0)
        static_cast<void>(fchmod(member.descriptor, mode));
    if (!writeAll(member.descriptor, bytes))
        throwWriteFailure(path, errno);
    // A large set is made durable by one sync of the file system: its descriptors need not stay,
    // and the file's data can go to the disk at once, ahead of that sync.
    if (state.members.size() > kMembersSyncedOneByOne) {
        if (bytes.size() >= kEarlyWritebackSize)
            static_cast<void>(sync_file_range(member.descriptor, 0, 0, SYNC_FILE_RANGE_WRITE));
        int descriptor = member.descriptor;
        member.descriptor = -1;
        if (close(descriptor) != 0)
            throwWriteFailure(path, errno);
    }
}

void FileSetWriter::RemoveOnCommit(const std::string& name) {
    state_->removedOnCommit.push_back(name);
}

void FileSetWriter::Commit() {
    State& state = *state_;
    for (const State::Member& member : state.members)
        if (member.temporary == nullptr && !member.standing)
            throw std::logic_error("FileSetWriter: " + member.name + " was never written");
    if (state.members.empty())
        return;
    const int directory = state.list.directory;
    errno = 0;
    if (state.members.size() <= kMembersSyncedOneByOne) {
        for (State::Member& member : state.members) {
            bool ok = synced(fdatasync(member.descriptor));
            int error = errno;
            ok = close(member.descriptor) == 0 && ok;
            if (!ok && error == 0)
                error = errno;
            member.descriptor = -1;
            if (!ok)
                throwWriteFailure(state.PathOf(member.name), error != 0 ? error : EIO);
        }
    } else {
        for (State::Member& member : state.members)
            if (member.descriptor >= 0) {
                int descriptor = member.descriptor;
                member.descriptor = -1;
                if (close(descriptor) != 0)
                    throwWriteFailure(state.PathOf(member.name), errno);
            }
        if (!synced(syncfs(directory)))
            throwWriteFailure(state.PathOf(state.members.front().name), errno);
    }
    // From the first rename to the directory's sync the set is part old, part new: a signal that
    // would end the program takes effect once the whole new set is in place.
    DeferredSignals deferred;
    for (State::Member& member : state.members) {
        if (member.standing)
            continue;
        if (commitRenameHookForTests != nullptr)
            commitRenameHookForTests(member.name);
        if (renameat(directory, member.temporary->name, directory, member.name.c_str()) != 0)
            throwWriteFailure(state.PathOf(member.name), errno);
        member.temporary->live.store(false);
    }
    // The directory now holds the set, whatever comes.
    state.list.createdDirectory.store(nullptr);
    for (const std::string& name : state.removedOnCommit)
        unlinkat(directory, name.c_str(), 0);
    if (!synced(fsync(directory)))
        throwWriteFailure(state.PathOf(state.members.back().name), errno);
}

void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, LinkRule links) {
    const std::string target =
        links == LinkRule::FollowToRegularFile ? resolveUserOutputPath(path) : path;
    size_t slash = target.rfind('/');
    std::string directory;
    if (slash == 0)
        directory.push_back('/');
    else if (slash != std::string::npos)
        directory = target.substr(0, slash);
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
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode))
        return path;
    struct stat target;
    if (S_ISLNK(entry.st_mode) && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    throw std::runtime_error(path + " is not a regular file");
}
