// Writing and reading the SMAP-like selection file.
#include "SmapFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iomanip>
#include <ios>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "util/ReplaceFile.h"

namespace {

// Lists the sequence records of a merged archive as text and turns an edited copy of that text
// into filters. On the way out, smapText builds the listing and writeSmapFile puts it in place. On
// the way back, readSmapFile loads the text, readSmapFilters makes an include entry per active
// line, and excludeUnnamedSequences then appends exclusions for what those entries leave
// undecided, so it needs the list already filled. severalSdats has to be the same in the three
// functions that take it, as it decides both the columns and the form of a pattern.
constexpr size_t kMinimumLabelWidth = 26;

// Compares characters directly, so the result does not depend on the locale and a negative char is
// fine, which std::isspace would not accept.
bool isWhiteSpace(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n' ||
           character == '\v' || character == '\f';
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isWhiteSpace(line[at]))
            ++at;
        size_t start = at;
        while (at < line.size() && !isWhiteSpace(line[at]))
            ++at;
        // Blanks at the end of the line leave start equal to at, and no empty word is added.
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

std::string systemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Why a file of this status cannot be an SMAP file, or empty when it can.
std::string notARegularFile(const struct stat& status) {
    // A directory is not a regular file either, so it is tested first to get the system's own
    // message.
    if (S_ISDIR(status.st_mode))
        return systemMessage(EISDIR);
    if (!S_ISREG(status.st_mode))
        return "Not a regular file";
    return "";
}

// Closes the descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// One line without its line feed, or false at the end of the input. A line longer than the limit
// is an error, so that no line grows without bound.
bool readLine(std::istream& in, std::string& line, size_t lineNumber) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
        return false;
    for (;;) {
        // Kept as an int, so that a 0xFF byte is not taken for the end of the input.
        int character = buffer->sbumpc();
        if (character == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // A last line without a line feed still counts: "a\nb" gives "a", then "b", then
            // false.
            return !line.empty();
        }
        if (character == '\n')
            return true;
        // Tested before the byte is added, so a line of exactly the limit passes and one byte more
        // throws.
        if (line.size() == kMaximumSmapLineLength)
            throw std::runtime_error("line " + std::to_string(lineNumber) + " is longer than " +
                                     std::to_string(kMaximumSmapLineLength) + " bytes");
        line.push_back(static_cast<char>(character));
    }
}

}  // namespace

std::string smapPath(const std::string& outputDirectory, const std::string& value) {
    if (value.starts_with('/'))
        return value;
    return outputDirectory + "/" + value;
}

void writeSmapFile(const std::string& path, const std::string& text) {
    struct stat status;
    // stat follows links, so a link to a directory is refused here. A failing stat is no error
    // yet, since the file may simply not exist before the first write.
    if (stat(path.c_str(), &status) == 0) {
        std::string reason = notARegularFile(status);
        if (!reason.empty())
            throw std::runtime_error("Cannot write " + path + ": " + reason);
    }
    try {
        replaceFile(path, std::vector<uint8_t>(text.begin(), text.end()),
                    LinkRule::FollowToRegularFile);
    } catch (const std::ios_base::failure&) {
        // ios_base::failure derives from runtime_error, so it is caught first; otherwise the
        // handler below would replace its message with the wrong reason.
        throw;
    } catch (const std::runtime_error&) {
        // A link that leads nowhere.
        throw std::runtime_error("Cannot write " + path + ": Not a regular file");
    }
}

std::string readSmapFile(const std::string& path) {
    auto failure = [&path](const std::string& reason) {
        return std::runtime_error("Cannot read SMAP file " + path + ": " + reason);
    };
    // Without O_NONBLOCK a FIFO would wait for a writer before its status could be checked.
    FileDescriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        throw failure(systemMessage(errno));
    struct stat status;
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (fstat(file.fd, &status) != 0)
        throw failure(systemMessage(errno));
    std::string reason = notARegularFile(status);
    if (!reason.empty())
        throw failure(reason);
    const std::string tooLarge =
        "Larger than " + std::to_string(kMaximumSmapFileSize >> 20) + " MiB";
    if (static_cast<uint64_t>(status.st_size) > kMaximumSmapFileSize)
        throw failure(tooLarge);
    std::string text(static_cast<size_t>(status.st_size), '\0');
    size_t length = 0;
    // The file may change while it is read: it is read to its end, but never beyond the limit.
    for (;;) {
        // A full buffer has to grow before the next read, as a read of zero bytes would look like
        // the end of the file. For a 10,000-byte file the first read can fill the buffer, which
        // grows to 20,000, and the next read returns 0 and ends the loop.
        if (length == text.size()) {
            if (text.size() > kMaximumSmapFileSize)
                throw failure(tooLarge);
            // The cap is one byte above the limit: a file of exactly 48 MiB then reaches its end,
            // while a larger one fills the extra byte and is refused.
            text.resize(std::min(kMaximumSmapFileSize + 1, std::max<size_t>(4096, 2 * length)));
        }
        ssize_t count = read(file.fd, text.data() + length, text.size() - length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw failure(systemMessage(errno));
        if (count == 0)
            break;
        length += static_cast<size_t>(count);
    }
    if (length > kMaximumSmapFileSize)
        throw failure(tooLarge);
    text.resize(length);
    return text;
}

std::string smapText(const SDAT& combined, bool severalSdats) {
    const INFORecord<INFOEntrySEQ>& record = combined.infoSection.SEQrecord;
    size_t width = kMinimumLabelWidth;
    for (size_t i = 0; i < record.entries.size(); ++i)
        if (record.isPresent(i))
            width = std::max(width, record.entries[i].origFilename.size());
    const int w = static_cast<int>(width);

    std::ostringstream out;
    out << "# NOTE: This SMAP is not identical to SMAPs generated by other tools.\n"
           "#       It is meant for use with quillrom.\n\n"
           "# To exclude an SSEQ from the final TRAX set, you can put a '#' symbol\n"
           "# in front of the SSEQ's label.\n\n";
    if (combined.symbOffset == 0)
        out << "# NOTE: This SDAT did not have a SYMB section. Labels were generated.\n\n";
    out << "# SEQ:\n";
    // The space after a heading belongs to the next column: "number" fills 6 characters, " SDAT#"
    // 6 and " fileID" 7.
    out << "# " << std::left << std::setw(w) << "label" << std::right << "number "
        << (severalSdats ? "SDAT# " : "") << "fileID bnk vol cpr ppr ply       size name\n";
    const std::vector<FATRecord>& files = combined.fatSection.records;
    for (size_t i = 0; i < record.entries.size(); ++i) {
        if (!record.isPresent(i)) {
            // W + 8 is the indent of 2, the label and the number column of 6, so the index lines
            // up with the other numbers.
            out << std::setw(w + 8) << i << "\n";
            continue;
        }
        const INFOEntrySEQ& entry = record.entries[i];
        // A fileID beyond the FAT has no record to give a size, so the data held by the entry is
        // measured instead.
        size_t size =
            entry.fileID < files.size() ? files[entry.fileID].size : entry.fileData.size();
        out << "  " << std::left << std::setw(w) << entry.origFilename << std::right << std::setw(6)
            << i;
        if (severalSdats)
            out << std::setw(6) << entry.sdatName;
        // The conversions to unsigned make the stream print numbers, where a character-sized field
        // would come out as a character.
        out << std::setw(7) << entry.fileID << std::setw(4) << entry.bank << std::setw(4)
            << unsigned{entry.volume} << std::setw(4) << unsigned{entry.channelPriority}
            << std::setw(4) << unsigned{entry.playerPriority} << std::setw(4)
            << unsigned{entry.player} << std::setw(11) << size << " \\Seq\\" << entry.origFilename
            << ".sseq\n";
    }
    return out.str();
}

FilterList readSmapFilters(std::istream& in, bool severalSdats) {
    FilterList filters;
    std::string line;
    for (size_t lineNumber = 1; readLine(in, line, lineNumber); ++lineNumber) {
        // smapText indents by two spaces, so a label starts at the third character. A space there
        // means an index without a record, whose number stands much further right.
        if (line.empty() || line[0] == '#' || (line.size() >= 3 && line[2] == ' '))
            continue;
        std::vector<std::string> words = wordsOf(line);
        // A line of blanks only, such as the "\r" of an empty CRLF line, gets this far and has no
        // first word to take.
        if (words.empty())
            continue;
        std::string pattern = words[0];
        // With label BGM_A, number 12 and SDAT number 1, the pattern is "1/BGM_A".
        if (severalSdats)
            pattern = (words.size() > 2 ? words[2] : std::string()) + "/" + pattern;
        filters.push_back({pattern, true});
    }
    return filters;
}

void excludeUnnamedSequences(const SDAT& combined, bool severalSdats, FilterList& filters) {
    const INFORecord<INFOEntrySEQ>& record = combined.infoSection.SEQrecord;
    FilterIndex filterIndex(filters);
    for (size_t i = 0; i < record.entries.size(); ++i) {
        const INFOEntrySEQ& entry = record.entries[i];
        if (!record.isPresent(i) || entry.sseq == nullptr)
            continue;
        if (filterIndex.Apply(entry.sdatName, entry.sseq->origFilename, FilterUndecided) ==
            FilterUndecided) {
            filters.push_back({entry.FullName(severalSdats), false});
            // Keeps the index in step with the list, so later records are judged with this
            // exclusion too.
            filterIndex.Add(filters.back());
        }
    }
}
