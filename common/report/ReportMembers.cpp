// Rows from the SDAT, and the page written to disk (see ReportMembers.h).
#include "report/ReportMembers.h"

#include <iterator>

#include <utility>
#include <vector>

#include "report/ReportPage.h"
#include "util/ReplaceFile.h"
#include "util/WorkerPool.h"

ReportMember reportMemberOf(const SDAT& sdat, uint32_t record) {
    const INFOSection& info = sdat.infoSection;
    const INFOEntrySEQ& entry = info.SEQrecord.entries.at(record);
    ReportMember member;
    member.record = record;
    member.label = entry.origFilename;
    member.bank = entry.bank;
    // The bank number comes from the entry and is checked before it is used as an index. The
    // number itself is kept either way, so a row without a name can still show it.
    if (entry.bank < info.BANKrecord.entries.size())
        member.bankName = info.BANKrecord.entries[entry.bank].origFilename;
    member.player = entry.player;
    if (entry.player < info.PLAYERrecord.entries.size())
        member.playerName = info.PLAYERrecord.entries[entry.player].origFilename;
    member.sequenceSize = entry.fileData.size();
    return member;
}

// Fills in what the SDAT alone cannot tell. The row's sdatNumber stays unset, which the page shows
// as no SDAT column when no other row has one.
ReportMember reportMemberOf(const SDAT& sdat, const TraxSetMember& member) {
    ReportMember row = reportMemberOf(sdat, member.record);
    row.fileName = member.fileName;
    row.timing = member.timing;
    return row;
}

ReportData setReportHeader(const std::string& program, const std::string& input,
                           const std::string& outputDirectory, const ReportRequest& request,
                           const TraxSetResult& result, std::vector<std::string> warnings) {
    ReportData data;
    data.program = program;
    data.inputs = {input};
    data.outputDirectory = outputDirectory;
    data.options = request.options;
    data.libraryFileName = result.libraryName;
    // A single file comes without a library, so no size is passed on whatever the result holds.
    data.librarySize = result.single ? 0 : result.librarySize;
    data.suiteVersion = quillSuiteVersion();
    data.writtenAt = sourceDateEpoch();
    data.warnings = reportWarnings(request, std::move(warnings));
    return data;
}

std::vector<std::string> reportWarnings(const ReportRequest& request,
                                        std::vector<std::string> printed) {
    // The request is const, so its warnings are copied; the printed ones came by value and can be
    // moved.
    std::vector<std::string> warnings = request.commandLineWarnings;
    warnings.insert(warnings.end(), std::make_move_iterator(printed.begin()),
                    std::make_move_iterator(printed.end()));
    return warnings;
}

// The whole page is drawn in memory before the file is touched, so an exception while drawing
// leaves the old page as it was.
void writeReportPage(const std::string& path, const ReportData& data) {
    writeReportPage(path, reportPage(data));
}

void writeReportPage(const std::string& path, const std::string& page) {
    replaceFile(path, std::vector<uint8_t>(page.begin(), page.end()),
                LinkRule::FollowToRegularFile);
}

// The closure owns data, but whatever data itself captured by reference has to outlive the
// drawing.
std::future<std::string> drawReportPage(std::function<ReportData()> data) {
    return startedOnAThread([data = std::move(data)] { return reportPage(data()); });
}
