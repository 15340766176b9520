// quillarc's conversion: what it feeds into the shared TRAX set writer.
#include "Conversion.h"

#include <future>
#include <iostream>

#include "psf/TraxSet.h"
#include "report/ReportMembers.h"
#include "sdat/SDAT.h"
#include "util/Files.h"

namespace {

// The page of a written set: a row per member file, the records without one of their own.
ReportData quillarcReport(const Settings& settings, const std::string& outputDirectory,
                          const SDAT& sdat, const TraxSetResult& result,
                          const std::vector<std::string>& warnings) {
    ReportData data = setReportHeader("quillarc", settings.inputPath, outputDirectory,
                                      settings.report, result, warnings);
    for (size_t i = 0; i < result.members.size(); ++i) {
        const TraxSetMember& member = result.members[i];
        if (!member.Written(i)) {
            ReportDropped dropped;
            dropped.record = member.record;
            dropped.label = member.label;
            dropped.reason = DropReason::Duplicate;
            dropped.duplicateOf = result.members[member.fileOf].fileName;
            data.dropped.push_back(dropped);
            continue;
        }
        data.members.push_back(reportMemberOf(sdat, member));
    }
    const auto& records = sdat.infoSection.SEQrecord.entries;
    for (size_t record = 0; record < records.size(); ++record) {
        if (records[record].sseq != nullptr)
            continue;
        ReportDropped empty;
        empty.record = static_cast<uint32_t>(record);
        empty.label = records[record].origFilename;
        empty.reason = DropReason::Empty;
        data.dropped.push_back(empty);
    }
    return data;
}

// The warning for minis outside the set that will now load its new library.
std::vector<std::string> otherMinisWarnings(const TraxSetResult& result,
                                            const std::string& outputDirectory) {
    size_t others = result.otherMinisOfLibrary;
    if (others == 0)
        return {};
    return {std::string("Warning: ") + std::to_string(others) + (others == 1 ? " mini" : " minis") +
            " in " + outputDirectory + " that " + (others == 1 ? "is" : "are") +
            " not part of this set " + (others == 1 ? "names " : "name ") + result.libraryName +
            "; " + (others == 1 ? "it" : "they") + " will now load the new library"};
}

}  // namespace

void writeQuillarcSet(const Settings& settings, std::span<const uint8_t> inputBytes,
                      const std::string& outputDirectory, const SDAT& sdat, std::ostream& out,
                      std::ostream& err) {
    TraxSet set;
    set.outputDirectory = outputDirectory;
    set.libraryName = pathWithoutExtension(fileNameOfPath(settings.inputPath)) + ".traxlib";
    set.title = "Quill Arc";
    set.verbose = settings.verbose;
    // The single file carries no label: its SDAT holds just that sequence.
    set.addTags = [](TagList& tags, const SSEQ& sequence, bool single) {
        if (!single)
            tags["origFilename"] = sequence.origFilename;
    };
    timeSetMembers(set, sdat, settings, settings.verbose);
    // The sets of this run, one process.
    static RunSets runSets;
    set.runSets = &runSets;
    set.input = settings.inputPath;
    // The page is drawn from what the set will be while the set is committed, and goes in once
    // the set is in place; a page that cannot be written is the run's error, with the set
    // already written.
    std::future<std::string> page;
    if (settings.report.Wanted())
        set.beforeCommit = [&](const TraxSetResult& built) {
            page = drawReportPage([&, built] {
                return quillarcReport(settings, outputDirectory, sdat, built,
                                      otherMinisWarnings(built, outputDirectory));
            });
        };
    const TraxSetResult result = set.Write(sdat, inputBytes, out);
    for (const std::string& warning : otherMinisWarnings(result, outputDirectory))
        err << warning << "\n";
    if (settings.report.Wanted())
        writeReportPage(settings.report.path, page.get());
}
