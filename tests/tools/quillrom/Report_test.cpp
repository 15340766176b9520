// quillrom --report end to end: the page beside the set with the SDATs found, a row for every
// member and every record not written with its reason, the pruned instruments, what the previous
// run gave and the warnings printed; no page for a failed run, and an unwritable page as the
// run's error with the set in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ReportFixtures.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A dropped record's row: its SDAT, its record within that SDAT, its label and its reason.
std::string droppedRow(const std::string& reason, int sdat, int record, const std::string& label,
                       const std::string& text) {
    return "<tr data-reason=\"" + reason + "\"><td data-v=\"" + std::to_string(sdat) + "\">" +
           std::to_string(sdat) + "<td data-v=\"" + std::to_string(record) + "\">" +
           std::to_string(record) + "<td class=\"w\">" + label + "<td class=\"w\">" + text +
           "</tr>";
}

class QuillromReport : public testing::Test {
  protected:
    void SetUp() override { writeFileBytes(work.File("game.nds"), reportRom()); }
    ProgramRun Run(const std::vector<std::string>& arguments, const std::string& answers = "") {
        return runProgram("quillrom", arguments, work.Path().string(), answers);
    }
    std::string Set(const std::string& name) const {
        return (work.Path() / "game_quillrom" / name).string();
    }

    TempDirectory work;
};

TEST_F(QuillromReport, PageHoldsEveryMemberAndEveryRecordNotWritten) {
    ProgramRun run = this->Run(
        {"-a", "-t", "2", "-x", "SEQ_DROP", "-x", "NOPE", "--report=page.html", "game.nds"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The warning is printed as ever, and kept on the page.
    EXPECT_EQ(run.err, "Warning: -x NOPE matched no sequence\n");
    ASSERT_TRUE(fs::exists(work.Path() / "page.html"));
    EXPECT_FALSE(fs::exists(work.Path() / "game_quillrom" / "page.html"));

    std::string page = readFileText(work.File("page.html"));
    EXPECT_EQ(occurrencesOf(page, " data-record=\""), 4u);
    for (const char* file : {">0000 - BGM_TITLE.minitrax<", ">0001 - BGM_FIELD.minitrax<",
                             ">0002 - SE_JINGLE.minitrax<", ">0004 - BGM_TITLE.minitrax<"})
        EXPECT_NE(page.find(file), std::string::npos) << file;
    EXPECT_EQ(occurrencesOf(page, "<tr data-reason=\""), 3u);
    for (const std::string& row :
         {droppedRow("empty", 1, 2, "", "empty"),
          droppedRow("duplicate", 1, 4, "BGM_COPY", "duplicate of 1/BGM_TITLE (record 0)"),
          droppedRow("excluded", 1, 5, "SEQ_DROP", "excluded by -x SEQ_DROP")})
        EXPECT_NE(page.find(row), std::string::npos) << row;
    // The archives start after the 0x200-byte header and a gap of 4, and 8 after the first.
    EXPECT_NE(page.find("\"sdats\":[{\"number\":1,\"offset\":516,\"sequences\":5},"
                        "{\"number\":2,\"offset\":1540,\"sequences\":1}]"),
              std::string::npos);
    // The sequences play programs 0 to 2 of BANK_MAIN's four instruments.
    EXPECT_NE(page.find("\"prunedInstruments\":[{\"bank\":0,\"bankName\":\"BANK_MAIN\","
                        "\"instruments\":[3]}]"),
              std::string::npos);
    EXPECT_NE(page.find("\"warnings\":[\"Warning: -x NOPE matched no sequence\"]"),
              std::string::npos);
    EXPECT_NE(page.find("\"program\":\"quillrom\""), std::string::npos);
    EXPECT_NE(page.find("\"library\":{\"fileName\":\"NTR-QRPT-USA.traxlib\""), std::string::npos);
    EXPECT_EQ(occurrencesOf(page, "\"sdat\":1,"), 6u);
    EXPECT_EQ(occurrencesOf(page, "\"sdat\":2,"), 1u);
    EXPECT_EQ(occurrencesOf(page, "\"previousTags\":true"), 0u);

    // The page changes nothing else the run prints or writes.
    TempDirectory plain;
    writeFileBytes(plain.File("game.nds"), reportRom());
    ProgramRun without =
        runProgram("quillrom", {"-a", "-t", "2", "-x", "SEQ_DROP", "-x", "NOPE", "game.nds"},
                   plain.Path().string());
    ASSERT_EQ(without.exitStatus, 0) << without.err;
    EXPECT_EQ(without.out, run.out);
    EXPECT_EQ(without.err, run.err);
    for (const fs::directory_entry& entry : fs::directory_iterator(work.Path() / "game_quillrom"))
        EXPECT_EQ(
            readFileBytes(entry.path().string()),
            readFileBytes((plain.Path() / "game_quillrom" / entry.path().filename()).string()))
            << entry.path();
}

TEST_F(QuillromReport, PreviousRunAndTheRunsOwnDecisions) {
    ASSERT_EQ(Run({"-a", "-t", "0", "game.nds"}).exitStatus, 0);
    // A later version of the game adds a sequence the set does not hold.
    writeFileBytes(work.File("game.nds"), reportRom(true));
    ProgramRun again = Run({"-a", "-t", "0", "--report=again.html", "game.nds"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    std::string page = readFileText(work.File("again.html"));
    EXPECT_NE(
        page.find(droppedRow("not-in-previous-set", 2, 1, "BGM_NEW", "not in the previous set")),
        std::string::npos);
    EXPECT_EQ(occurrencesOf(page, " data-record=\""), 5u);
    EXPECT_EQ(occurrencesOf(page, "\"previousTags\":true,\"previousName\":true"), 5u);
    EXPECT_NE(page.find("<td class=\"w\">0004 - BGM_TITLE.minitrax<td>tags<td>name</tr>"),
              std::string::npos);

    // Asked, without the previous run: the first answer is no, the end of the input keeps the
    // rest.
    ProgramRun asked = Run({"-n", "-t", "0", "--report=asked.html", "game.nds"}, "n\n");
    ASSERT_EQ(asked.exitStatus, 0) << asked.err;
    page = readFileText(work.File("asked.html"));
    EXPECT_NE(page.find(droppedRow("answered-no", 1, 0, "BGM_TITLE", "answered no")),
              std::string::npos);
    EXPECT_EQ(occurrencesOf(page, "<tr data-reason=\"answered-no\""), 1u);
    EXPECT_EQ(occurrencesOf(page, "\"previousTags\":true"), 0u);
    EXPECT_EQ(page.find("<section id=\"previous\""), std::string::npos);
}

TEST_F(QuillromReport, SmapExclusionNamesTheFile) {
    // Creating the file writes no set, and so no page.
    ASSERT_EQ(Run({"-s", "list.smap", "--report=page.html", "game.nds"}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(work.Path() / "page.html"));
    std::string smap = readFileText(Set("list.smap"));
    size_t line = smap.find("\n  SEQ_DROP ");
    ASSERT_NE(line, std::string::npos) << smap;
    smap[line + 1] = '#';
    writeFileBytes(Set("list.smap"), Bytes(smap.begin(), smap.end()));

    ProgramRun run = this->Run({"-t", "0", "-S", "list.smap", "--report=page.html", "game.nds"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(readFileText(work.File("page.html"))
                  .find(droppedRow("excluded", 1, 5, "SEQ_DROP",
                                   "excluded by the SMAP file game_quillrom/list.smap (no active "
                                   "line)")),
              std::string::npos);
}

TEST_F(QuillromReport, FailedRunWritesNoPageAndLeavesTheOldOne) {
    writeFileBytes(work.File("bad.nds"), Bytes(1024, 0));
    writeFileBytes(work.File("old.html"), Bytes{'o', 'l', 'd'});
    const std::vector<std::vector<std::string>> failures = {
        {"-a", "bad.nds"},
        {"-S", "missing.smap", "game.nds"},
    };
    for (const std::vector<std::string>& failure : failures) {
        for (const char* page : {"old.html", "new.html"}) {
            std::vector<std::string> arguments = {std::string("--report=") + page};
            arguments.insert(arguments.end(), failure.begin(), failure.end());
            ProgramRun failed = Run(arguments);
            EXPECT_EQ(failed.exitStatus, 1) << failure.back();
            EXPECT_EQ(failed.err.rfind("Error: ", 0), 0u) << failed.err;
        }
        EXPECT_EQ(readFileText(work.File("old.html")), "old");
        EXPECT_FALSE(fs::exists(work.Path() / "new.html"));
    }
}

TEST_F(QuillromReport, UnwritablePageIsAnErrorWithTheSetInPlace) {
    ProgramRun run = this->Run({"-a", "-t", "0", "--report=missing/page.html", "game.nds"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("missing/page.html"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(Set("NTR-QRPT-USA.traxlib")));
    EXPECT_TRUE(fs::exists(Set("0004 - BGM_TITLE.minitrax")));
}

TEST_F(QuillromReport, OnePageDescribesOneSet) {
    writeFileBytes(work.File("other.nds"), reportRom());
    ProgramRun run = this->Run({"-a", "--report=page.html", "game.nds", "other.nds"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Error: --report describes one set; give one input file\n");
    EXPECT_FALSE(fs::exists(work.Path() / "game_quillrom"));
    EXPECT_FALSE(fs::exists(work.Path() / "page.html"));
}

}  // namespace
