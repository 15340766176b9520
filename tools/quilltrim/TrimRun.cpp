// quilltrim's run: each input is read and appended on its own, so a bad one costs only itself.
#include "TrimRun.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "edit/Append.h"
#include "edit/Strip.h"
#include "psf/PSFFile.h"
#include "sdat/NDSStdHeader.h"
#include "sdat/SDAT.h"
#include "util/Files.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"
#include "util/ReplaceFile.h"

namespace {

// "-f or --force", as the messages suggest it.
std::string forceOptionText() {
    return std::string("-") + kForceShortName + " or --" + kForceLongName;
}

// What stands at the output path, as far as replacing it goes.
enum class ExistingOutput { Replaceable, ForeignArchive, Unreadable };

// quilltrim counts the archives merged into its output at 0x30 of the header, where an archive
// out of a game holds zeros: an SDAT with a count there is one of its own outputs. Whatever is
// not an SDAT may be replaced; what is not a regular file is refused later, by the writing.
ExistingOutput existingOutput(const std::string& path) {
    constexpr size_t kSdatCountOffset = 0x30;
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return ExistingOutput::Replaceable;
    try {
        PositionedFile file(path);
        std::vector<uint8_t> head(
            static_cast<size_t>(std::min<uint64_t>(file.Size(), kSdatCountOffset + 2)));
        file.Read(0, head.data(), head.size());
        if (head.size() < NDSStdHeader::kSize)
            return ExistingOutput::Replaceable;
        PseudoReadFile reader(std::move(head), path);
        NDSStdHeader header;
        header.Read(reader);
        if (header.type != "SDAT" || header.magic != NDSStdHeader::kMagic)
            return ExistingOutput::Replaceable;
        // An SDAT cut short before its count is no output of quilltrim's either.
        if (reader.data.size() < kSdatCountOffset + 2)
            return ExistingOutput::ForeignArchive;
        reader.pos = kSdatCountOffset;
        return reader.Read16() != 0 ? ExistingOutput::Replaceable : ExistingOutput::ForeignArchive;
    } catch (const std::exception&) {
        return ExistingOutput::Unreadable;
    }
}

}  // namespace

int runTrim(const Settings& settings, std::ostream& out, std::ostream& err) {
    // Each input is read under its path as typed, so a numeric prefix counts through the paths.
    FilterList filters;
    for (const FilterArgument& filter : settings.filters)
        filters.push_back({filter.pattern, filter.include, settings.inputPaths});
    SDAT merged;
    size_t failedInputs = 0;
    for (const std::string& input : settings.inputPaths) {
        // The same file under another spelling (./a.sdat, a link) is the same as the output too.
        bool sameAsOutput = input == settings.outputPath || sameFile(input, settings.outputPath);
        if (sameAsOutput && !settings.force) {
            err << "One of the inputs is the same as the output!  Aborting...\n"
                << "(If you wish to force this, use " << forceOptionText() << ".)\n";
            return 1;
        }
        try {
            if (!fileExists(input))
                throw std::runtime_error("File does not exist.");
            PseudoReadFile file;
            readWholeFile(input, file);
            SDAT sdat;
            sdat.Read(input, file, true);
            Append(merged, std::move(sdat));
            out << "Appended " << input << " to final SDAT.\n";
        } catch (const std::exception& error) {
            err << "Error with " << input << ": " << error.what() << "\n";
            ++failedInputs;
        }
    }
    if (failedInputs == settings.inputPaths.size()) {
        err << "Unable to create " << settings.outputPath << ",\n  all inputs failed to load.\n";
        return 1;
    }
    for (size_t unmatched : unmatchedFilters(filters, merged))
        err << "Warning: " << filterOptionText(filters[unmatched]) << " matched no sequence\n";
    // A failed input may be an output path typed first: the file at the last path may then be an
    // original archive, never to be replaced by a merge without it unless asked for.
    if (failedInputs != 0 && !settings.force && somethingAt(settings.outputPath)) {
        err << "Error with " << settings.outputPath
            << ": not replaced, because an input failed to load (use " << forceOptionText()
            << " to replace it)\n";
        return 1;
    }
    // An archive quilltrim did not write is most likely an original that was meant as an input,
    // its output name forgotten ("quilltrim other.sdat full.sdat").
    if (!settings.force) {
        const ExistingOutput existing = existingOutput(settings.outputPath);
        if (existing == ExistingOutput::ForeignArchive) {
            err << "Error with " << settings.outputPath
                << ": not replaced, because it is an SDAT that quilltrim did not write (name a new "
                   "output file last, or use "
                << forceOptionText() << " to replace it)\n";
            return 1;
        }
        if (existing == ExistingOutput::Unreadable) {
            err << "Error with " << settings.outputPath
                << ": not replaced, because it cannot be read to tell whether quilltrim wrote it "
                   "(use "
                << forceOptionText() << " to replace it)\n";
            return 1;
        }
    }

    try {
        Strip(merged, filters, {.reportStripping = settings.verbose}, out);
        // An archive without sequences is one that no program of the suite reads back.
        bool anySequence = false;
        for (const INFOEntrySEQ& record : merged.infoSection.SEQrecord.entries)
            anySequence = anySequence || record.sseq != nullptr;
        if (!anySequence) {
            err << "Error: no sequence is left to write\n";
            return 1;
        }
        // The archive is laid out in memory first; the output is replaced only once it is whole.
        // The output path is the user's: a link to a regular file has that file replaced, and
        // anything else that is not a regular file (a device, a pipe) is never replaced.
        std::vector<uint8_t> bytes;
        PseudoWrite writer(&bytes);
        merged.Write(writer);
        // quillarc packs the archive unchanged; one that its set's readers would refuse is not
        // written either.
        checkTraxProgram(bytes);
        replaceFile(settings.outputPath, bytes, LinkRule::FollowToRegularFile);
        out << "Output written to " << settings.outputPath << "\n";
        return 0;
    } catch (const std::exception& error) {
        err << "Error with " << settings.outputPath << ": " << error.what() << "\n";
        return 1;
    }
}
