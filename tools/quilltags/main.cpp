// quilltags: copies the tags of a 2SF set onto the matching files of a TRAX set.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "Options.h"
#include "edit/ProgramChanges.h"
#include "psf/PSFFile.h"
#include "psf/TraxSet.h"
#include "psf/TwoSFSet.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"
#include "util/Text.h"

namespace {

const char* const kNeverCopiedTags[] = {"_lib", "2sfby", "length", "fade"};
constexpr uint32_t kPsfHeaderSize = 16;

// A sequence's program changes and the hash of everything else. Pruning instruments renumbers
// program changes, so a set made that way plays sequences that are only equal apart from them.
// Data that end inside a command are scanned up to it; a scan that fails sets nothing apart, so
// that data match byte for byte.
struct SequenceShape {
    std::vector<ProgramChange> changes;
    bool scanned = false;
    uint64_t hash = 0;
};

SequenceShape shapeOf(const std::vector<uint8_t>& data) {
    SequenceShape shape;
    try {
        shape.changes = ScanProgramChanges(data);
        shape.scanned = true;
    } catch (const std::exception&) {
        // Nothing is set apart: only the very same bytes match.
        shape.changes.clear();
    }
    shape.hash = HashApartFromProgramChanges(data, shape.changes);
    return shape;
}

struct TwoSFMini {
    uint16_t sequenceNumber = 0;
    TagList tags;
    // The sequence it plays, in its library's SDAT; none when that cannot be resolved.
    const SSEQ* sseq = nullptr;
    // That sequence's shape, once it is resolved.
    SequenceShape shape;
};

struct TraxEntry {
    uint32_t sequenceNumber = 0;
    TagList tags;
    // File name of the TRAX file whose SDAT the number refers to: a mini's "_lib", a single
    // file's own name.
    std::string library;
    // A single file's bytes up to the end of its program section; empty for a mini.
    std::vector<uint8_t> headAndProgram;
    bool single() const { return !headAndProgram.empty(); }
};

// The present sequence record's SSEQ, or none.
const SSEQ* sequenceOf(const SDAT& sdat, uint32_t number) {
    const auto& entries = sdat.infoSection.SEQrecord.entries;
    return number < entries.size() ? entries[number].sseq : nullptr;
}

uint32_t readLE32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

class TagCopy {
  public:
    explicit TagCopy(const Settings& settings) : settings_(settings) {}

    void readTwoSFSet() {
        for (const std::string& path :
             listFiles(settings_.twoSfDirectory, {".2sf", ".mini2sf", ".2sflib"})) {
            try {
                readTwoSFFile(path);
            } catch (const std::exception& error) {
                std::cerr << "ERROR: " << path << ": " << errorMessage(error) << "\n";
            }
        }
    }

    bool haveTwoSFLibraries() const { return !twoSfLibraries_.empty(); }

    void resolveTwoSFMinis() {
        for (auto& [path, mini] : twoSfMinis_) {
            auto library = twoSfLibraries_.find(mini.tags.Get("_lib"));
            if (library != twoSfLibraries_.end())
                mini.sseq = sequenceOf(library->second, mini.sequenceNumber);
            if (mini.sseq == nullptr)
                continue;
            mini.shape = shapeOf(mini.sseq->data);
            twoSfMinisByShape_[mini.shape.hash].push_back({&path, &mini});
        }
    }

    void readTraxSet() {
        for (const std::string& path :
             listFiles(settings_.traxDirectory, {".trax", ".minitrax", ".traxlib"})) {
            try {
                readTraxFile(path);
            } catch (const std::exception& error) {
                // It is no part of the set, so it gets no tags: the user hears of it.
                std::cerr << "Warning: skipping " << path << ": " << errorMessage(error) << "\n";
            }
        }
    }

    void copyTags() {
        for (const auto& [path, entry] : traxEntries_) {
            auto library = traxSdats_.find(entry.library);
            if (library == traxSdats_.end())
                continue;
            const SSEQ* sequence = sequenceOf(library->second, entry.sequenceNumber);
            if (sequence == nullptr)
                continue;
            if (const TwoSFMiniRef* match = matchOf(path, *sequence))
                rewrite(path, entry, *match->path, *match->mini);
        }
    }

  private:
    struct TwoSFMiniRef {
        const std::string* path;
        const TwoSFMini* mini;
    };

    // The first 2SF mini in path order that plays the very same bytes; failing that, the first
    // that plays them apart from the values of their program changes.
    const TwoSFMiniRef* matchOf(const std::string& traxPath, const SSEQ& sequence) const {
        const SequenceShape shape = shapeOf(sequence.data);
        auto bucket = twoSfMinisByShape_.find(shape.hash);
        if (bucket == twoSfMinisByShape_.end())
            return nullptr;
        for (const TwoSFMiniRef& candidate : bucket->second)
            if (candidate.mini->sseq->data == sequence.data)
                return &candidate;
        if (!shape.scanned)
            return nullptr;
        std::vector<const TwoSFMiniRef*> alike;
        for (const TwoSFMiniRef& candidate : bucket->second) {
            const TwoSFMini& mini = *candidate.mini;
            if (mini.shape.scanned &&
                SameApartFromProgramChanges(mini.sseq->data, mini.shape.changes, sequence.data,
                                            shape.changes))
                alike.push_back(&candidate);
        }
        if (alike.empty())
            return nullptr;
        if (settings_.verbose && !sameTagsToCopy(alike)) {
            std::cout << "The sequence of " << traxPath
                      << " matches several 2SF minis with different tags apart from its program "
                         "changes; the first is taken:\n";
            for (const TwoSFMiniRef* candidate : alike)
                std::cout << "  " << *candidate->path << "\n";
        }
        return alike.front();
    }

    bool sameTagsToCopy(const std::vector<const TwoSFMiniRef*>& minis) const {
        const std::vector<std::string> first = tagsToCopy(*minis.front()->mini).ToLines();
        for (const TwoSFMiniRef* mini : minis)
            if (tagsToCopy(*mini->mini).ToLines() != first)
                return false;
        return true;
    }

    TagList tagsToCopy(const TwoSFMini& mini) const {
        TagList copied = mini.tags;
        for (const char* name : kNeverCopiedTags)
            copied.Remove(name);
        for (const std::string& name : settings_.excludedTags)
            copied.Remove(name);
        return copied;
    }

    void readTwoSFFile(const std::string& path) {
        TwoSFFile file = loadTwoSFFile(path);
        if (file.isMini()) {
            uint16_t sequenceNumber = miniSequenceNumber(file.program);
            TwoSFMini& mini = twoSfMinis_[path];
            mini.sequenceNumber = sequenceNumber;
            mini.tags = std::move(file.tags);
            return;
        }
        PseudoReadFile image(std::move(file.program), path);
        twoSfLibraries_.insert_or_assign(fileNameOfPath(path),
                                         readSDATInRomImage(image, path, false));
    }

    void readTraxFile(const std::string& path) {
        PSFFile file(path);
        std::vector<uint8_t> program = file.ReadProgram(ProgramLayout::TRAX);
        TagList tags = file.ReadTags(PSFFile::TRAXVersion);
        if (program.empty()) {
            std::vector<uint8_t> reserved = file.ReadReserved(PSFFile::TRAXVersion);
            if (reserved.size() < 4)
                throw std::runtime_error("Its reserved area holds no sequence number.");
            TraxEntry entry;
            entry.sequenceNumber = readLE32(reserved, 0);
            entry.library = tags.Get("_lib");
            entry.tags = std::move(tags);
            traxEntries_[path] = std::move(entry);
            return;
        }
        PseudoReadFile reader(std::move(program), path);
        SDAT sdat;
        sdat.Read(path, reader, true);
        traxSdats_.insert_or_assign(fileNameOfPath(path), std::move(sdat));
        if (tags.Empty())
            return;
        // A single file: its own SDAT, its only record.
        const SharedBytes& bytes = file.file.data;
        const size_t programEnd = kPsfHeaderSize + readLE32(bytes, 4) + readLE32(bytes, 8);
        TraxEntry entry;
        entry.library = fileNameOfPath(path);
        entry.tags = std::move(tags);
        entry.headAndProgram.assign(bytes.begin(), bytes.begin() + programEnd);
        traxEntries_[path] = std::move(entry);
    }

    // The name the TRAX file at path takes after its 2SF mini, with "_Duplicate" + n when taken,
    // each fitted to a directory entry as every writer of the suite fits its names. A file that
    // already bears one of these names keeps it, so that a repeated run renames nothing.
    std::string renamedPath(const std::string& path, const std::string& twoSfPath,
                            const std::string& extension) const {
        std::string directory = settings_.traxDirectory;
        if (directory.empty() || directory.back() != '/')
            directory += "/";
        const std::string base = fileNameOfPath(pathWithoutExtension(twoSfPath));
        if (path.starts_with(directory) && isNameOf(base, path.substr(directory.size()), extension))
            return path;
        std::string renamed = directory + fittedFileName(base, extension);
        // Whatever stands at the name takes it: a FIFO or a dangling link as much as a file. A name
        // whose status cannot be read is left for the write to report.
        for (uint32_t n = 1; somethingAt(renamed); ++n)
            renamed = directory + duplicateFileName(base, n, extension);
        return renamed;
    }

    // Whether name is one that the rename gives after base: the plain name or a numbered
    // duplicate.
    static bool isNameOf(const std::string& base, const std::string& name,
                         const std::string& extension) {
        if (name == fittedFileName(base, extension))
            return true;
        const std::string marker = "_Duplicate";
        const size_t at = name.rfind(marker);
        if (at == std::string::npos || !name.ends_with(extension) ||
            at + marker.size() + extension.size() > name.size())
            return false;
        const char* first = name.data() + at + marker.size();
        const char* last = name.data() + name.size() - extension.size();
        uint32_t n = 0;
        const auto [end, error] = std::from_chars(first, last, n);
        return error == std::errc() && end == last && n >= 1 &&
               name == duplicateFileName(base, n, extension);
    }

    void rewrite(const std::string& path, const TraxEntry& entry, const std::string& twoSfPath,
                 const TwoSFMini& mini) {
        std::string newPath = path;
        if (settings_.rename)
            newPath = renamedPath(path, twoSfPath, entry.single() ? ".trax" : ".minitrax");
        if (settings_.verbose)
            std::cout << "Copying tags from " << twoSfPath << "\n  to " << newPath << "\n";

        TagList tags = entry.tags;
        tags.AddTags(tagsToCopy(mini));

        if (entry.single()) {
            // The reserved area and the packed SDAT stay exactly as they were.
            std::vector<uint8_t> bytes = entry.headAndProgram;
            const std::vector<std::string> lines = tags.ToLines();
            if (!lines.empty()) {
                const char marker[] = "[TAG]";
                bytes.insert(bytes.end(), marker, marker + 5);
                for (const std::string& line : lines) {
                    bytes.insert(bytes.end(), line.begin(), line.end());
                    bytes.push_back('\n');
                }
            }
            replaceFile(newPath, bytes);
        } else {
            const uint32_t n = entry.sequenceNumber;
            PSFFile::Write(newPath,
                           {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)},
                           {}, tags.ToLines());
        }
        // Only once the new file stands is the old one given up. When it stays, the tune stands
        // twice in the set.
        std::error_code error;
        if (newPath != path && !std::filesystem::remove(nativePath(path), error) && error)
            throw std::runtime_error("Cannot remove " + path + " after writing its tags to " +
                                     newPath + ": " + error.message());
    }

    const Settings& settings_;
    std::map<std::string, SDAT> twoSfLibraries_;
    std::map<std::string, TwoSFMini> twoSfMinis_;
    // The minis that play a sequence, by the hash of its shape; each list in path order.
    std::unordered_map<uint64_t, std::vector<TwoSFMiniRef>> twoSfMinisByShape_;
    std::map<std::string, SDAT> traxSdats_;
    std::map<std::string, TraxEntry> traxEntries_;
};

}  // namespace

int main(int argc, char** argv) {
    CommandLine commandLine(optionTable(), argc, argv, kHelpOption, kInputRule);
    if (auto status = commandLine.exitStatus())
        return *status;
    return runReportingErrors([&] {
        Settings settings = readSettings(commandLine);
        for (const std::string& directory : {settings.twoSfDirectory, settings.traxDirectory})
            if (const std::string problem = directoryProblem(directory); !problem.empty()) {
                std::cerr << "Error: " << directory << ": " << problem << "\n";
                return 1;
            }
        TagCopy copy(settings);
        copy.readTwoSFSet();
        if (!copy.haveTwoSFLibraries()) {
            std::cerr << "ERROR: No SDAT found in the 2SFs, for some reason...\n";
            return 1;
        }
        copy.resolveTwoSFMinis();
        copy.readTraxSet();
        copy.copyTags();
        return 0;
    });
}
