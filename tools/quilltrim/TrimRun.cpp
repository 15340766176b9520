// quilltrim's run: each input is read and appended on its own, so a bad one costs only itself.
#include "TrimRun.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "edit/Append.h"
#include "edit/Strip.h"
#include "sdat/PseudoReadFile.h"
#include "sdat/PseudoWrite.h"
#include "sdat/SDAT.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"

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
                << "(If you wish to force this, use -f or --force.)\n";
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
            << ": not replaced, because an input failed to load (use -f or --force to replace "
               "it)\n";
        return 1;
    }

    try {
        Strip(merged, filters, settings.verbose, true, out);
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
        replaceFile(settings.outputPath, bytes, LinkRule::FollowToRegularFile);
        out << "Output written to " << settings.outputPath << "\n";
        return 0;
    } catch (const std::exception& error) {
        err << "Error with " << settings.outputPath << ": " << error.what() << "\n";
        return 1;
    }
}
