// quillarc --report end to end: the page beside the set with a row for every member and every
// record not written, a relative name taken in the current directory, no page for a failed run,
// and an unwritable page as the run's error with the set in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/PsfBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Two looping sequences and a one-shot, record 2 absent.
Bytes reportArchive() {
    SdatBuilder sdat;
    sdat.AddBank("BANK_BGM", buildSBNK({}));
    sdat.AddPlayer("PLAYER_BGM");
    // The jump back to its own label makes the sequence endless, which the page must call looped;
    // the next one reaches its end and is a one-shot.
    Bytes looping = buildSSEQ(SequenceBuilder().Label("top").Note(60, 100, 48).Jump("top").Bytes());
    sdat.AddSequence("BGM_TITLE", looping);
    // A name made of markup: copied into the page as it stands, it would close its table cell and
    // start a script.
    sdat.AddSequence("</td><script>alert(1)</script>",
                     buildSSEQ(SequenceBuilder().Note(60, 100, 48).End().Bytes()));
    // The absent record still takes number 2, so BGM_FIELD becomes record 3 and its file name
    // starts with 0003.
    sdat.AddAbsentSequence();
    sdat.AddSequence("BGM_FIELD",
                     buildSSEQ(SequenceBuilder().Label("a").Note(62, 90, 96).Jump("a").Bytes()));
    return sdat.Build();
}

TEST(QuillarcReport, PageHoldsEveryMemberAndEveryRecordNotWritten) {
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), reportArchive());
    ProgramRun run =
        runProgram("quillarc", {"--report=page.html", "snd.sdat"}, work.Path().string());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Relative to the current directory, not the output directory.
    ASSERT_TRUE(fs::exists(work.Path() / "page.html"));
    EXPECT_FALSE(fs::exists(work.Path() / "snd_quillarc" / "page.html"));

    std::string page = readFileText(work.File("page.html"));
    // Four records, three of them written: the absent one has a row of another kind, marked with
    // data-reason, and must not be counted here.
    EXPECT_EQ(occurrencesOf(page, " data-record=\""), 3u);
    // Rows carry the record's number in the archive, not their position on the page, so the third
    // member is 3 and not 2.
    for (const char* row : {"data-record=\"0\" data-outcome=\"looped\"",
                            "data-record=\"1\" data-outcome=\"one-shot\"",
                            "data-record=\"3\" data-outcome=\"looped\""})
        EXPECT_NE(page.find(row), std::string::npos) << row;
    EXPECT_NE(page.find(">0000 - BGM_TITLE.minitrax<"), std::string::npos);
    EXPECT_NE(page.find("&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // Both of these belong to the page itself. The escaped name holds "&lt;script", which this
    // search does not match, so a third hit would mean that the name got in unescaped somewhere.
    EXPECT_EQ(occurrencesOf(page, "<script"), 2u);
    // Record 2 is listed with the reason it was not written, its number both as the cell's data-v
    // value and as its text.
    EXPECT_NE(page.find("<tr data-reason=\"empty\"><td data-v=\"2\">2"), std::string::npos);
    EXPECT_NE(page.find("\"program\":\"quillarc\""), std::string::npos);
    // The option's value is recorded as it was typed, not as a resolved path.
    EXPECT_NE(page.find("\"options\":[{\"name\":\"--report\",\"value\":\"page.html\"}]"),
              std::string::npos);
    EXPECT_NE(page.find("\"library\":{\"fileName\":\"snd.traxlib\""), std::string::npos);
    EXPECT_NE(page.find("BANK_BGM (0)"), std::string::npos);

    // The same run gives the same page, written over the old one.
    ProgramRun again =
        runProgram("quillarc", {"--report=page.html", "snd.sdat"}, work.Path().string());
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    // Equality of the whole text means that nothing in the page may vary between runs, such as a
    // time of day. The second run also finds the first one's set in place, and that must not add a
    // warning.
    EXPECT_EQ(readFileText(work.File("page.html")), page);
}

// The page lists every warning the run printed, those of the command line included, in the
// order they were printed.
TEST(QuillarcReport, PageListsTheCommandLinesWarningsFirst) {
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), reportArchive());
    // Made before the run, so that quillarc finds files already in its output directory.
    fs::create_directory(work.Path() / "snd_quillarc");
    // An earlier library, and a mini outside the set that names it.
    writeFileBytes(work.File("snd_quillarc/snd.traxlib"), PsfBuilder().Build());
    // Its _lib tag names the library this run replaces, and its own name is not one the new set
    // uses, so it stays behind and is the 1 mini counted in the warning.
    writeFileBytes(work.File("snd_quillarc/old.minitrax"),
                   PsfBuilder().Tags("_lib=snd.traxlib\n").Build());
    ProgramRun run =
        runProgram("quillarc", {"--bogus", "--report=page.html", "snd.sdat"}, work.Path().string());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string unknown = "Warning: unknown option --bogus ignored";
    const std::string others =
        "Warning: 1 mini in snd_quillarc that is not part of this set "
        "names snd.traxlib; it will now load the new library";
    // The whole of standard error is compared, so a further warning or another order fails. The
    // unknown option comes first, and it does not stop the run or change its exit status.
    EXPECT_EQ(run.err, unknown + "\n" + others + "\n");
    std::string page = readFileText(work.File("page.html"));
    // The page holds the same two texts in the same order, without their line ends.
    EXPECT_NE(page.find("\"warnings\":[\"" + unknown + "\",\"" + others + "\"]"), std::string::npos)
        << page.substr(page.find("\"warnings\""), 300);
}

TEST(QuillarcReport, FailedRunWritesNoPageAndLeavesTheOldOne) {
    TempDirectory work;
    writeFileBytes(work.File("bad.sdat"),
                   Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'S', 'D', 'A', 'T'});
    // Known content under the page's name shows whether a failed run touched the file.
    writeFileBytes(work.File("old.html"), Bytes{'o', 'l', 'd'});
    ProgramRun run =
        runProgram("quillarc", {"--report=old.html", "bad.sdat"}, work.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with "Error: ".
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    EXPECT_EQ(readFileText(work.File("old.html")), "old");
    // The same failure with a page name not yet in use: not even an empty file may appear.
    ProgramRun fresh =
        runProgram("quillarc", {"--report=new.html", "bad.sdat"}, work.Path().string());
    EXPECT_EQ(fresh.exitStatus, 1);
    EXPECT_FALSE(fs::exists(work.Path() / "new.html"));
}

TEST(QuillarcReport, UnwritablePageIsAnErrorWithTheSetInPlace) {
    TempDirectory work;
    writeFileBytes(work.File("snd.sdat"), reportArchive());
    // The directory "missing" is not created, so the page cannot be opened for writing, while the
    // archive itself is good.
    ProgramRun run = runProgram("quillarc", {"-t", "0", "--report=missing/page.html", "snd.sdat"},
                                work.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("missing/page.html"), std::string::npos) << run.err;
    // The library and the member of the last record are both there, so the failure of the page
    // does not undo the set.
    EXPECT_TRUE(fs::exists(work.Path() / "snd_quillarc" / "snd.traxlib"));
    EXPECT_TRUE(fs::exists(work.Path() / "snd_quillarc" / "0003 - BGM_FIELD.minitrax"));
}

TEST(QuillarcReport, OnePageDescribesOneSet) {
    TempDirectory work;
    // Both archives are good, so the error can come only from giving two inputs with one page.
    writeFileBytes(work.File("a.sdat"), reportArchive());
    writeFileBytes(work.File("b.sdat"), reportArchive());
    ProgramRun run =
        runProgram("quillarc", {"--report=page.html", "a.sdat", "b.sdat"}, work.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Error: --report describes one set; give one input file\n");
    // The refusal comes before any work: even the first input has no output directory.
    EXPECT_FALSE(fs::exists(work.Path() / "a_quillarc"));
    EXPECT_FALSE(fs::exists(work.Path() / "page.html"));
}

}  // namespace
