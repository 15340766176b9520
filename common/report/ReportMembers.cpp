// Rows from the SDAT, and the page written to disk (see ReportMembers.h).
#include "report/ReportMembers.h"

#include <vector>

#include "report/ReportPage.h"
#include "util/ReplaceFile.h"

ReportMember reportMemberOf(const SDAT& sdat, uint32_t record) {
    const INFOSection& info = sdat.infoSection;
    const INFOEntrySEQ& entry = info.SEQrecord.entries.at(record);
    ReportMember member;
    member.record = record;
    member.label = entry.origFilename;
    member.bank = entry.bank;
    if (entry.bank < info.BANKrecord.entries.size())
        member.bankName = info.BANKrecord.entries[entry.bank].origFilename;
    member.player = entry.player;
    if (entry.player < info.PLAYERrecord.entries.size())
        member.playerName = info.PLAYERrecord.entries[entry.player].origFilename;
    member.sequenceSize = entry.fileData.size();
    return member;
}

void writeReportPage(const std::string& path, const ReportData& data) {
    std::string page = reportPage(data);
    replaceFile(path, std::vector<uint8_t>(page.begin(), page.end()),
                LinkRule::FollowToRegularFile);
}
