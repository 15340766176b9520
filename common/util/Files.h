// File-system helpers: existence tests, splitting "/"-separated paths, listing a directory's plain
// files by extension, loading a whole file into a PseudoReadFile, and reading a file at offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class PseudoReadFile;

// Paths are UTF-8 text everywhere in the suite (on Linux, whatever bytes the names hold); these
// convert them to and from std::filesystem's own, which on Windows is UTF-16.
std::filesystem::path nativePath(const std::string& path);
std::string utf8Path(const std::filesystem::path& path);

// The path with every backslash replaced by a forward slash.
std::string toForwardSlashes(std::string path);

// True when the path names a regular file that can be opened for reading.
bool fileExists(const std::string& path);
// True when the path's status can be queried and reports a directory.
bool directoryExists(const std::string& path);
// True when anything stands at the path, whatever its kind: a file, a directory, a FIFO, a link
// that leads nowhere. A path whose status cannot be queried gives false.
bool somethingAt(const std::string& path);
// True when both paths exist and name the same file (the same device and inode, links followed),
// however they are spelt.
bool sameFile(const std::string& first, const std::string& second);
// Why a directory to work in is none, for the line that names it: "no such directory", "is not a
// directory" (something else stands there, trailing slashes aside), or the empty text when it is
// a directory.
std::string directoryProblem(const std::string& path);

// What stands at a path, links followed; Missing also when its status cannot be queried.
enum class PathKind { Missing, RegularFile, Directory, Other };
PathKind pathKind(const std::string& path);

// A small file read whole: its bytes, or the reason it could not be read.
struct BoundedRead {
    // The system's error when the file could not be opened or read.
    std::error_code error;
    // The kind of what was opened; reading happens only for a regular file.
    PathKind kind = PathKind::Missing;
    // More than the limit's bytes, at the start or while it was read.
    bool tooLarge = false;
    std::string bytes;
};
// Opens the path without waiting (a FIFO with no writer does not block), checks what it opened
// and reads a regular file to its end, never beyond limit bytes.
BoundedRead readBoundedFile(const std::string& path, size_t limit);

// True for a path that does not depend on the working directory: "/..." on POSIX; on Windows also
// "C:/...", "C:\..." and "\\server\share".
bool isAbsolutePath(const std::string& path);

// The identity of the file or directory at the path, links followed (device and inode on POSIX,
// volume and file index on Windows), or nothing when its status cannot be queried. The empty path
// is the working directory.
std::optional<std::pair<uint64_t, uint64_t>> fileIdentity(const std::string& path);

// The text after the last "/", or the whole text.
std::string fileNameOfPath(const std::string& path);
// The text from the last "." to the end, dot included, or the empty text.
std::string extensionOf(const std::string& name);
// The text before the last "." of the whole path (even one inside a directory name), or the whole
// text.
std::string pathWithoutExtension(const std::string& path);

// Full paths (directory + "/" + name) of the plain files directly inside the directory whose
// extension is exactly one of the given ones (all files when none are given), in the order the
// platform enumerates them. A directory that cannot be read gives an empty list.
std::vector<std::string> listFiles(const std::string& directory,
                                   const std::vector<std::string>& extensions);

// Replaces the reader's bytes with the whole file, in a buffer of exactly its size that is not
// zero-filled first, and resets its name, position and start offset. Runs shared out of the old
// bytes keep them. Throws std::ios_base::failure when it cannot be read.
void readWholeFile(const std::string& path, PseudoReadFile& file);

// True when the path names a regular file (links followed) that holds exactly these bytes. Reads
// only as far as the first difference; a file that cannot be read gives false.
bool fileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A regular file opened for reads at chosen offsets, with the size it had when opened. Reading
// never maps the file, so one cut short by another process meanwhile gives an error, not a fault.
class PositionedFile {
  public:
    // Throws std::ios_base::failure when the path cannot be opened as a regular file.
    explicit PositionedFile(const std::string& path);
    ~PositionedFile();
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    uint64_t Size() const { return size_; }
    const std::string& Path() const { return path_; }
    // Fills count bytes from offset on. Throws std::runtime_error when the file no longer holds
    // them, or cannot be read.
    void Read(uint64_t offset, uint8_t* into, size_t count) const;

  private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};
