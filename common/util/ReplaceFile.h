// Atomic file writing for every writer of the suite: FileSetWriter replaces a whole set of files
// in one directory together, and replaceFile one file; a failure or an interruption never leaves a
// damaged file, nor a temporary file, behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How the final name of a written path is treated when it is a symbolic link.
enum class LinkRule {
    // The link itself is replaced by the new file; used for names made from archive content,
    // which must never lead outside their directory.
    ReplaceLink,
    // A path the user named: a link to a regular file replaces that file, in its own directory,
    // and the link stays. A link to anything else, and anything but a regular file or a
    // directory, is refused (std::runtime_error "<path> is not a regular file").
    FollowToRegularFile,
};

// Writes a set of files into one directory so that they replace their old versions together:
// Add writes each to a temporary file in the directory (a dot-name of 16 bytes), Commit makes all
// of them durable at once (one file-system sync for a large set, fdatasync for a few), renames
// each into place in the order added, deletes the files given to RemoveOnCommit and syncs the
// directory, with the signals of DeferredSignals held back from the first rename to the sync.
// Until Commit, every old file stays as it was; a writer destroyed without Commit, or a failure,
// removes its temporary files, and so does SIGINT, SIGTERM, SIGHUP or SIGXFSZ arriving at any
// other time, before the signal ends the program as it would have.
//
// In a large set (more places reserved than members synced one by one when the member is
// written), a member whose name already holds
// exactly its bytes, as a regular file of no other name, is left as it is: it stays a member, but
// nothing is written or renamed for it, so that a set written again unchanged costs no more than
// a new one.
//
// Members may also be written on several threads: Reserve every member's place in the commit
// order first, on one thread, then Write the places, each once, from any threads.
class FileSetWriter {
  public:
    // What a missing directory means: a failure of the first Write, or a directory to create (one
    // level) just before the first file goes into it. A directory so created is removed again,
    // when empty, by a writer destroyed without Commit and by the signals named above.
    enum class MissingDirectory { Fails, IsCreated };

    explicit FileSetWriter(const std::string& directory,
                           MissingDirectory missing = MissingDirectory::Fails);
    ~FileSetWriter();
    FileSetWriter(const FileSetWriter&) = delete;
    FileSetWriter& operator=(const FileSetWriter&) = delete;

    // Writes the future contents of directory + "/" + name, a name without "/" given at most
    // once. The new file takes the permission bits of the regular file it replaces. Throws
    // std::ios_base::failure ("Cannot write " + path, with the system error) when the temporary
    // file cannot be written, or when a directory stands at the name. Reserve and Write in one.
    void Add(const std::string& name, const std::vector<uint8_t>& bytes);
    // The next place in the commit order, for the member of that name.
    size_t Reserve(const std::string& name);
    // Writes the member of a reserved place, as Add does; safe on several threads at once for
    // different places once every place is reserved.
    void Write(size_t place, const std::vector<uint8_t>& bytes);
    // A file of the directory to delete once every member is in place; a missing one is no error.
    void RemoveOnCommit(const std::string& name);
    // Puts every added file in place. Throws std::ios_base::failure naming the failing file; a
    // failure before the first rename leaves every old file of the set untouched. Throws
    // std::logic_error when a reserved place was never written.
    void Commit();

    size_t Size() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// While it lives, the calling thread holds back SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ and
// SIGPIPE; one that arrives meanwhile takes effect when it goes. On Windows it holds back Ctrl-C,
// Ctrl-Break and the closing of the console window in the same way.
class DeferredSignals {
  public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

    // Room for the system's record of what was held before.
    struct Saved {
        alignas(16) unsigned char bytes[256];
    };

  private:
    Saved previous_;
};

// For tests that interrupt a commit: when set, called before each rename with the member's name.
extern void (*commitRenameHookForTests)(const std::string& name);

// Writes the bytes to a new temporary file in the target's directory, syncs it and renames it over
// path, so that path holds either the old file or the complete new one. On failure the temporary
// file is removed and std::ios_base::failure ("Cannot write " + path, with the system error) is
// thrown.
void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes,
                 LinkRule links = LinkRule::ReplaceLink);

// The path that replaceFile with FollowToRegularFile writes: path itself, or for a symbolic link
// to a regular file the link's target. Throws std::runtime_error "<path> is not a regular file"
// for anything but a regular file, a directory or a missing name.
std::string resolveUserOutputPath(const std::string& path);
