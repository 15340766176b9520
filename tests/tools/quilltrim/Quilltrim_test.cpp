// quilltrim end to end: merging inputs, per-input errors, the same-as-output guard, filters,
// and an output that is a valid, compact SDAT replaced only once it is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "PosixCalls.h"
#include "sdat/SDAT.h"
#include "support/FileSizeLimit.h"
#include "support/HostileArchives.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

namespace {

using Strings = std::vector<std::string>;
// Fills the wave archive slots a bank leaves unused; each bank has four.
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

std::vector<uint8_t> noteSequence(uint8_t note) {
    // The note is the first byte of the sequence data, which ExpectKept reads back to identify a
    // sequence. Equal notes give byte-equal files, which quilltrim can treat as duplicates;
    // different notes keep sequences apart.
    return buildSSEQ({note, 100, 48, 0xFF});
}

std::vector<uint8_t> waveArchive(uint8_t value, size_t size = 4) {
    // One wave filled with a single value: the value decides whether two archives are duplicates,
    // and the size lets a test make the output large.
    return buildSWAR({WaveDescription::Make(0, std::vector<uint8_t>(size, value))});
}

// The wave number goes into the bank's bytes, so bank(0) and bank(1) are different files and are
// not merged with each other.
std::vector<uint8_t> bank(uint16_t swav) {
    RegionBody body;
    body.swav = swav;
    return buildSBNK({InstrumentDescription::Plain(1, body)});
}

struct SequenceEntry {
    std::string label;
    uint8_t note;
    // Index of the bank in the order archiveBuilder adds them: 0 for BANK_MAIN, 1 for BANK_OTHER.
    uint16_t bank = 0;
};

// Banks: 0 plays wave archive 0, 1 plays wave archive 1 (used by nothing unless named).
SdatBuilder archiveBuilder(const std::vector<SequenceEntry>& sequences, uint8_t waveValue = 1,
                           size_t waveSize = 4) {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE_MAIN", waveArchive(waveValue, waveSize));
    // One more than the main value, so the two wave archives of one SDAT are never duplicates of
    // each other: with the default 1 they hold 1 and 2. The cast is needed because the sum is an
    // int.
    builder.AddWaveArchive("WAVE_OTHER", waveArchive(static_cast<uint8_t>(waveValue + 1)));
    // The first number in the list is the index of a wave archive added above, so the order of the
    // AddWaveArchive calls matters.
    builder.AddBank("BANK_MAIN", bank(0), {0, kNone, kNone, kNone});
    builder.AddBank("BANK_OTHER", bank(1), {1, kNone, kNone, kNone});
    builder.AddPlayer("PLAYER_0");
    for (const SequenceEntry& sequence : sequences)
        builder.AddSequence(sequence.label, noteSequence(sequence.note), sequence.bank);
    return builder;
}

// An archive as a game holds it: nothing merged into it.
std::vector<uint8_t> archive(const std::vector<SequenceEntry>& sequences, uint8_t waveValue = 1,
                             size_t waveSize = 4) {
    return archiveBuilder(sequences, waveValue, waveSize).Build();
}

// What an earlier run of quilltrim wrote: it counts the archives merged into it.
std::vector<uint8_t> earlierOutput(const std::vector<SequenceEntry>& sequences,
                                   uint16_t mergedCount = 1) {
    SdatBuilder builder = archiveBuilder(sequences);
    // This count is the only difference from archive(), and it is what lets quilltrim replace the
    // file without --force.
    builder.layout.sdatCount = mergedCount;
    return builder.Build();
}

// Parses the written file with the SDAT class, so a test that checks labels or records also
// depends on the output being readable as an archive.
SDAT readOutput(const std::string& path) {
    PseudoReadFile file(readFileBytes(path), path);
    SDAT sdat;
    sdat.Read(path, file, true);
    return sdat;
}

// Labels come in record order and repeated ones stay repeated, so comparing with a list checks the
// order and number of sequences as well as their names.
Strings labels(const SDAT& sdat) {
    Strings result;
    for (const INFOEntrySEQ& entry : sdat.infoSection.SEQrecord.entries)
        result.push_back(entry.origFilename);
    return result;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty
// directory. The program is run with that directory passed along, which is why arguments and
// expected messages use bare relative names.
class Quilltrim : public testing::Test {
  protected:
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFileBytes(directory.File(name), bytes);
    }
    ProgramRun Run(const Strings& arguments) {
        return runProgram("quilltrim", arguments, directory.Path().string());
    }
    // Lists the top level only, with links and directories included. Tests compare it with the
    // names they made themselves to show that no temporary file or unwanted output was left
    // behind.
    Strings FilesInDirectory() const {
        Strings names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted to compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDirectory directory;
};

TEST_F(Quilltrim, MergesTwoArchivesKeepingEachDistinctSequenceOnce) {
    // SHARED has note 62 and bank 0 in both archives, which makes it a true duplicate. BGM_B in
    // b.sdat uses bank 1, so BANK_OTHER and WAVE_OTHER are needed in the output as well.
    Write("a.sdat", archive({{"BGM_A", 60}, {"SHARED", 62}}));
    Write("b.sdat", archive({{"SHARED", 62}, {"BGM_B", 64, 1}}));

    ProgramRun result = Run({"-v", "a.sdat", "b.sdat", "out.sdat"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // In each pair the name before the colon is the one kept, from the earlier input, and the
    // names after it are dropped.
    EXPECT_EQ(result.out,
              "Appended a.sdat to final SDAT.\n"
              "Appended b.sdat to final SDAT.\n"
              "The following SSEQ had duplicates, the duplicates will be removed:\n"
              "  a.sdat/SHARED: b.sdat/SHARED\n\n"
              "The following SBNKs had duplicates, the duplicates will be removed:\n"
              "  a.sdat/BANK_MAIN: b.sdat/BANK_MAIN\n"
              "  a.sdat/BANK_OTHER: b.sdat/BANK_OTHER\n\n"
              "The following SWARs had duplicates, the duplicates will be removed:\n"
              "  a.sdat/WAVE_MAIN: b.sdat/WAVE_MAIN\n"
              "  a.sdat/WAVE_OTHER: b.sdat/WAVE_OTHER\n\n"
              "The following PLAYER had duplicates, the duplicates will be removed:\n"
              "  a.sdat/PLAYER_0: b.sdat/PLAYER_0\n\n"
              "Output written to out.sdat\n");

    std::vector<uint8_t> bytes = readFileBytes(directory.File("out.sdat"));
    // A 16-bit little-endian value; the shift binds tighter than the bitwise or, so no parentheses
    // are needed.
    EXPECT_EQ(bytes.at(0x30) | bytes.at(0x31) << 8, 2);  // the number of inputs merged
    SDAT output = readOutput(directory.File("out.sdat"));
    EXPECT_EQ(labels(output), (Strings{"BGM_A", "SHARED", "BGM_B"}));
    const INFOSection& info = output.infoSection;
    // BGM_B came with b.sdat's BANK_OTHER, which was dropped as a duplicate. Its reference has to
    // end up at a.sdat's equal bank, number 1 in the output.
    EXPECT_EQ(info.SEQrecord.entries[2].bank, 1);
    EXPECT_EQ(output.symbSection.BANKrecord.entries, (Strings{"BANK_MAIN", "BANK_OTHER"}));
    EXPECT_EQ(output.symbSection.WAVEARCrecord.entries, (Strings{"WAVE_MAIN", "WAVE_OTHER"}));

    // The FILE block holds the sequences, then the banks, then the wave archives, without gaps.
    std::vector<uint16_t> fileIDs;
    // The order of these three loops is the expected order of the files: sequences 0 to 2, banks 3
    // and 4, wave archives 5 and 6.
    for (const auto& entry : info.SEQrecord.entries)
        fileIDs.push_back(entry.fileID);
    for (const auto& entry : info.BANKrecord.entries)
        fileIDs.push_back(entry.fileID);
    for (const auto& entry : info.WAVEARCrecord.entries)
        fileIDs.push_back(entry.fileID);
    EXPECT_EQ(fileIDs, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6}));
    const auto& fat = output.fatSection.records;
    // Fatal on a mismatch, because fat.back() below needs at least one record.
    ASSERT_EQ(fat.size(), 7u);
    // Each file has to begin exactly where the one before it ends; the check after the loop asks
    // that the last one ends with the SDAT itself, so nothing trails it.
    for (size_t i = 1; i < fat.size(); ++i)
        EXPECT_EQ(fat[i].offset, fat[i - 1].offset + fat[i - 1].size);
    EXPECT_EQ(fat.back().offset + fat.back().size, bytes.size());
    EXPECT_EQ(info.WAVEARCrecord.entries[0].fileData, waveArchive(1));
}

TEST_F(Quilltrim, InputSameAsOutputAbortsBeforeWriting) {
    // A_COPY duplicates A, so a run that did rewrite a.sdat would drop it and change the bytes.
    // That makes the comparison with the original meaningful.
    std::vector<uint8_t> original = archive({{"A", 60}, {"A_COPY", 60}});
    Write("a.sdat", original);
    Write("b.sdat", archive({{"B", 61}}));

    // The same-file check is made as each input comes up: b.sdat is already appended when a.sdat
    // turns out to be the output. Nothing has been written by then.
    ProgramRun result = Run({"b.sdat", "a.sdat", "a.sdat"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "Appended b.sdat to final SDAT.\n");
    EXPECT_EQ(result.err,
              "One of the inputs is the same as the output!  Aborting...\n"
              "(If you wish to force this, use -f or --force.)\n");
    EXPECT_EQ(readFileBytes(directory.File("a.sdat")), original);

    // With the clashing file as the first input, the run stops before any "Appended" line.
    ProgramRun single = Run({"a.sdat", "a.sdat"});
    EXPECT_EQ(single.exitStatus, 1);
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err, result.err);
    EXPECT_EQ(readFileBytes(directory.File("a.sdat")), original);
}

TEST_F(Quilltrim, ForceReplacesTheInputWithTheStrippedArchive) {
    Write("a.sdat", archive({{"A", 60}, {"A_COPY", 60}}));

    // --force lifts two guards here: the output is also an input, and it is an archive quilltrim
    // did not write.
    ProgramRun result = Run({"--force", "a.sdat", "a.sdat"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\nOutput written to a.sdat\n");
    // A_COPY has the same note and bank as A, so only the first of them remains.
    EXPECT_EQ(labels(readOutput(directory.File("a.sdat"))), (Strings{"A"}));
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat"}));
}

TEST_F(Quilltrim, MissingOrBadInputCostsOnlyItself) {
    Write("a.sdat", archive({{"A", 60}}));
    // Sixteen bytes, the length of the standard header, but with the wrong signature.
    Write("bad.sdat", {'N', 'O', 'P', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Well formed but without a sequence, so this input fails for its contents and not for its
    // format.
    SdatBuilder banksOnly;
    banksOnly.AddBank("BANK", bank(0));
    Write("banks.sdat", banksOnly.Build());

    ProgramRun result = Run({"missing.sdat", "bad.sdat", "banks.sdat", "a.sdat", "out.sdat"});
    // Failed inputs do not change the exit status as long as one input loads and the output may be
    // written; out.sdat does not exist yet, so there is nothing to protect.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err,
              "Error with missing.sdat: File does not exist.\n"
              "Error with bad.sdat: NDS Standard Header for SDAT invalid\n"
              "Error with banks.sdat: No SSEQ records found in SDAT\n");
    EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\nOutput written to out.sdat\n");
    SDAT output = readOutput(directory.File("out.sdat"));
    EXPECT_EQ(labels(output), (Strings{"A"}));
    // Only inputs that were merged are counted: four were named and one loaded.
    EXPECT_EQ(output.sdatCount, 1);
}

// The output typed first: the last path is an original archive, and one input is missing.
TEST_F(Quilltrim, ArgumentsInTheWrongOrderLeaveTheLastArchiveAlone) {
    Write("a.sdat", archive({{"A", 60}}));
    std::vector<uint8_t> original = archive({{"B", 61}});
    Write("b.sdat", original);

    // The intended output stands first, so it is read as an input and found missing, while b.sdat
    // at the end becomes the output.
    ProgramRun result = Run({"merged.sdat", "a.sdat", "b.sdat"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\n");
    // b.sdat is also an archive quilltrim did not write, but the failed input is the reason given,
    // so that check comes first.
    EXPECT_EQ(result.err,
              "Error with merged.sdat: File does not exist.\n"
              "Error with b.sdat: not replaced, because an input failed to load (use -f or "
              "--force to replace it)\n");
    EXPECT_EQ(readFileBytes(directory.File("b.sdat")), original);
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "b.sdat"}));

    // With --force the run goes ahead and b.sdat's own content is lost: B is not in the result
    // because b.sdat was the output, not an input.
    ProgramRun forced = Run({"--force", "merged.sdat", "a.sdat", "b.sdat"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(forced.err, "Error with merged.sdat: File does not exist.\n");
    EXPECT_EQ(labels(readOutput(directory.File("b.sdat"))), (Strings{"A"}));
}

// Whatever stands at the output path counts as a file not to replace, a dangling link too.
TEST_F(Quilltrim, FailedInputKeepsAnyExistingOutputInPlace) {
    SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    Write("a.sdat", archive({{"A", 60}}));
    // The target does not exist, so a check that follows the link would find nothing at the output
    // path. The link itself has to be noticed.
    std::filesystem::create_symlink("nowhere.sdat", directory.Path() / "dangling");
    ProgramRun result = Run({"missing.sdat", "a.sdat", "dangling"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "Error with missing.sdat: File does not exist.\n"
              "Error with dangling: not replaced, because an input failed to load (use -f or "
              "--force to replace it)\n");
    EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "dangling"));
    // The listing also shows that nowhere.sdat was not created through the link.
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "dangling"}));
}

// One row of the table below. When replaced is false the test expects the same refusal message
// each time, so rows can only describe outputs refused for being an SDAT that quilltrim did not
// write.
struct ExistingOutputCase {
    const char* description;
    std::vector<uint8_t> existing;
    // The output is a link to a file holding existing.
    bool throughLink = false;
    Strings options;
    bool replaced = false;
};

// The size has to be no larger than the data, since resize would otherwise pad with zeros. The row
// using it keeps 0x20 bytes, which ends before the merge count at 0x30, and such a file still has
// to be taken for an original.
std::vector<uint8_t> cutShort(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

class QuilltrimExistingOutput : public Quilltrim,
                                public testing::WithParamInterface<ExistingOutputCase> {};

// An existing output is replaced when it is no SDAT, when quilltrim wrote it, or with --force; an
// archive quilltrim did not write is most likely an original given where the output belongs.
TEST_P(QuilltrimExistingOutput, IsReplacedOnlyWhenNoOriginalArchiveIsLost) {
    const ExistingOutputCase& c = GetParam();
    if (c.throughLink) {
        SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    }
    Write("a.sdat", archive({{"A", 60}}));
    // Later checks read the stored file by its own name, so with a link they show what happened to
    // the file behind it.
    const std::string stored = c.throughLink ? "stored.sdat" : "out.sdat";
    Write(stored, c.existing);
    if (c.throughLink)
        std::filesystem::create_symlink(stored, directory.Path() / "out.sdat");
    Strings arguments = c.options;
    // The paths go after the row's options, because an option after the first file name is
    // refused.
    arguments.insert(arguments.end(), {"a.sdat", "out.sdat"});
    ProgramRun result = Run(arguments);
    if (c.replaced) {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The old files hold OLD and never A, so this label proves the content was replaced.
        EXPECT_EQ(labels(readOutput(directory.File(stored))), (Strings{"A"}));
    } else {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\n");
        EXPECT_EQ(result.err,
                  "Error with out.sdat: not replaced, because it is an SDAT that quilltrim did not "
                  "write (name a new output file last, or use -f or --force to replace it)\n");
        EXPECT_EQ(readFileBytes(directory.File(stored)), c.existing);
    }
    // Holds for both outcomes: a replaced output is written through its link, and a plain file
    // does not turn into one.
    EXPECT_EQ(std::filesystem::is_symlink(directory.Path() / "out.sdat"), c.throughLink);
}

// The test names are made from the descriptions, and GoogleTest needs them to be unique within the
// suite, so two rows must not share one.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuilltrimExistingOutput,
    testing::Values(
        ExistingOutputCase{
            "archive out of a game", archive({{"OLD", 40}, {"OLD_B", 41}}), false, {}, false},
        ExistingOutputCase{"archive out of a game cut short before its count",
                           cutShort(archive({{"OLD", 40}}), 0x20),
                           false,
                           {},
                           false},
        ExistingOutputCase{
            "link to an archive out of a game", archive({{"OLD", 40}}), true, {}, false},
        ExistingOutputCase{
            "archive out of a game with force", archive({{"OLD", 40}}), false, {"-f"}, true},
        ExistingOutputCase{"link to an archive out of a game with long force",
                           archive({{"OLD", 40}}),
                           true,
                           {"--force"},
                           true},
        ExistingOutputCase{"earlier output", earlierOutput({{"OLD", 40}}), false, {}, true},
        ExistingOutputCase{
            "earlier output of three inputs", earlierOutput({{"OLD", 40}}, 3), false, {}, true},
        ExistingOutputCase{
            "link to an earlier output", earlierOutput({{"OLD", 40}}), true, {}, true},
        ExistingOutputCase{"file that is no archive", {'n', 'o', 't', 'e', 's'}, false, {}, true},
        ExistingOutputCase{"empty file", {}, false, {}, true}),
    NameFromDescription());

// The archive from the README's slip: "quilltrim other.sdat full_symb.sdat" keeps full_symb.sdat,
// and a run that names the output writes one that a second run may replace.
TEST_F(Quilltrim, ForgottenOutputNameKeepsTheOriginalAndItsOwnOutputIsReplacedOnARerun) {
    Write("other.sdat", archive({{"OTHER", 50}}));
    const std::vector<uint8_t> original = archive({{"FULL_A", 60}, {"FULL_B", 61}});
    Write("full_symb.sdat", original);
    // Only other.sdat is an input here; full_symb.sdat, being last, is the output. Every input
    // loads, so the refusal rests on the output being an archive quilltrim did not write.
    ProgramRun slip = Run({"other.sdat", "full_symb.sdat"});
    EXPECT_EQ(slip.exitStatus, 1);
    EXPECT_EQ(slip.err,
              "Error with full_symb.sdat: not replaced, because it is an SDAT that quilltrim did "
              "not write (name a new output file last, or use -f or --force to replace it)\n");
    EXPECT_EQ(readFileBytes(directory.File("full_symb.sdat")), original);

    ASSERT_EQ(Run({"other.sdat", "full_symb.sdat", "out.sdat"}).exitStatus, 0);
    // No --force is given: the first run left its merge count in out.sdat. Excluding OTHER makes
    // the second result differ from the first, so the labels show that the file really was
    // replaced.
    ProgramRun again = Run({"-x", "OTHER", "other.sdat", "full_symb.sdat", "out.sdat"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(labels(readOutput(directory.File("out.sdat"))), (Strings{"FULL_A", "FULL_B"}));
}

TEST_F(Quilltrim, UnknownOptionsAreWarnedOfOnStandardErrorOnly) {
    Write("a.sdat", archive({{"A", 60}}));
    ProgramRun plain = Run({"a.sdat", "out.sdat"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    // Writes to the same out.sdat as the run before, which is allowed because quilltrim wrote it.
    // Using the same name also lets the two standard outputs be compared directly.
    ProgramRun unknown = Run({"--bogus", "-q", "a.sdat", "out.sdat"});
    EXPECT_EQ(unknown.exitStatus, 0);
    EXPECT_EQ(unknown.err,
              "Warning: unknown option --bogus ignored\nWarning: unknown option -q ignored\n");
    EXPECT_EQ(unknown.out, plain.out);
}

// The last path is written: one that spells an option is refused unless it follows "--".
TEST_F(Quilltrim, FileNameThatSpellsAnOptionIsRefusedUnlessAfterTheSeparator) {
    std::vector<uint8_t> original = archive({{"A", 60}});
    Write("a.sdat", original);
    Write("out.sdat", archive({{"OLD", 40}}));
    // An archive quilltrim did not write, kept here to show that none of the refused runs touched
    // it.
    const std::vector<uint8_t> previous = readFileBytes(directory.File("out.sdat"));
    struct Case {
        Strings arguments;
        std::string refused;
    };
    // In the last row -f comes first and is a real option, yet it does not lift the refusal. The
    // -x after a.sdat is no longer read as an option, so "A" is not its pattern, and -x is the
    // word reported.
    const Case cases[] = {
        {{"a.sdat", "out.sdat", "-v"}, "-v"},
        {{"a.sdat", "--verbose", "out.sdat"}, "--verbose"},
        {{"-f", "a.sdat", "-x", "A", "out.sdat"}, "-x"},
    };
    for (const Case& c : cases) {
        const std::string& refused = c.refused;
        ProgramRun result = Run(c.arguments);
        EXPECT_EQ(result.exitStatus, 1) << refused;
        // No "Appended" line: the arguments are refused before any input is loaded.
        EXPECT_EQ(result.out, "") << refused;
        EXPECT_EQ(result.err, "Error with " + refused +
                                  ": not taken as a file name, because it spells an option; "
                                  "options go first (put file names that start with - after "
                                  "--)\n")
            << refused;
        // Shows that no file named after the option was created, as would happen if "-v" were
        // taken as the output.
        EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "out.sdat"})) << refused;
        EXPECT_EQ(readFileBytes(directory.File("out.sdat")), previous) << refused;
    }

    // A name that starts with "-" but is no option is taken, with a warning.
    ProgramRun dashed = Run({"a.sdat", "-dashed.sdat"});
    EXPECT_EQ(dashed.exitStatus, 0) << dashed.err;
    EXPECT_EQ(dashed.err,
              "Warning: -dashed.sdat after the file name is taken as a file name; options go "
              "first\n");
    EXPECT_EQ(labels(readOutput(directory.File("-dashed.sdat"))), (Strings{"A"}));

    // After "--" even the name of a real option is a plain path, so the archive goes to a file
    // called "-v", without a warning and without turning on the verbose listing.
    ProgramRun separated = Run({"--", "a.sdat", "-v"});
    EXPECT_EQ(separated.exitStatus, 0) << separated.err;
    EXPECT_EQ(separated.err, "");
    EXPECT_EQ(separated.out, "Appended a.sdat to final SDAT.\nOutput written to -v\n");
    EXPECT_EQ(labels(readOutput(directory.File("-v"))), (Strings{"A"}));
    // a.sdat was an input in every run above, so one check at the end covers them all.
    EXPECT_EQ(readFileBytes(directory.File("a.sdat")), original);
}

TEST_F(Quilltrim, AllInputsFailingWritesNothing) {
    // Here the failure does change the exit status, because no input is left to merge.
    ProgramRun result = Run({"missing.sdat", "out.sdat"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error with missing.sdat: File does not exist.\n"
              "Unable to create out.sdat,\n  all inputs failed to load.\n");
    // The output is not created, not even as an empty file.
    EXPECT_EQ(FilesInDirectory(), Strings{});
}

// A crafted input whose million records share one record would make the run claim hundreds of
// times its size; it is refused as a bad input instead, and the good input beside it is merged.
TEST_F(Quilltrim, CraftedArchiveWhoseRecordsShareOneRecordCostsOnlyItself) {
    Write("crafted.sdat", hostileArchive(HostileShape::SharedRecord, 1000000));
    Write("good.sdat", archive({{"BGM_A", 60}}));
    ProgramRun result = Run({"crafted.sdat", "good.sdat", "out.sdat"});
    // The refusal costs nothing but its own message: out.sdat is new, so the failed input does not
    // block writing it.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err,
              "Error with crafted.sdat: SDAT INFO records do not fit in the INFO block\n");
    EXPECT_EQ(labels(readOutput(directory.File("out.sdat"))), Strings{"BGM_A"});
}

// Options and the sequences of out.sdat they keep, by label and by first byte.
struct KeptCase {
    const char* description;
    Strings options;
    Strings kept;
    // Runs parallel to kept. Labels can repeat between inputs, so the notes tell which one
    // survived: of the two XYZ sequences, 61 is from a.sdat and 71 from b.sdat.
    std::vector<uint8_t> keptNotes;
};

class QuilltrimKept : public Quilltrim, public testing::WithParamInterface<KeptCase> {
  protected:
    void ExpectKept(const KeptCase& c) {
        SDAT output = readOutput(directory.File("out.sdat"));
        EXPECT_EQ(labels(output), c.kept) << c.description;
        std::vector<uint8_t> notes;
        // Reads the sequences in output order; at() throws on empty data, so a sequence that lost
        // its content fails the test instead of reading past the end.
        for (const auto& sequence : output.SSEQs)
            notes.push_back(sequence->data.at(0));
        EXPECT_EQ(notes, c.keptNotes) << c.description;
    }
};

// A suite of its own, because GoogleTest runs every TEST_P of a suite with all of that suite's
// rows. The prefix rows need other inputs, so they have a separate class below.
class QuilltrimFilters : public QuilltrimKept {};

TEST_P(QuilltrimFilters, SelectTheSequencesKept) {
    const KeptCase& c = GetParam();
    // The lower-case label tests that patterns ignore case. The two XYZ sequences have different
    // notes, so they are not duplicates and only a filter can remove one.
    Write("a.sdat", archive({{"bgm_title", 60}, {"XYZ", 61}, {"SE_JUMP", 62, 1}}));
    Write("b.sdat", archive({{"XYZ", 71}, {"BGM_END", 72}}));
    Strings arguments = c.options;
    arguments.insert(arguments.end(), {"a.sdat", "b.sdat", "out.sdat"});

    ProgramRun result = Run(arguments);
    // An empty list of labels stands for a refused run, so the row must not go on to read
    // out.sdat.
    if (c.kept.empty()) {
        // An archive without sequences is one no reader of the suite takes: none is written.
        EXPECT_EQ(result.exitStatus, 1) << c.description;
        EXPECT_EQ(result.err, "Error: no sequence is left to write\n") << c.description;
        EXPECT_FALSE(std::filesystem::exists(directory.Path() / "out.sdat")) << c.description;
        return;
    }
    ASSERT_EQ(result.exitStatus, 0) << c.description << "\n" << result.err;
    ExpectKept(c);
}

// Patterns apply in order and the last one that matches decides. With -x * then -i BGM_*, all five
// sequences go and bgm_title and BGM_END come back; the other way round, -x * has the last word
// and nothing is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuilltrimFilters,
    testing::Values(KeptCase{"no filters",
                             {},
                             {"bgm_title", "XYZ", "SE_JUMP", "XYZ", "BGM_END"},
                             {60, 61, 62, 71, 72}},
                    KeptCase{"XYZ only from the second input",
                             {"-x", "a.sdat/XYZ"},
                             {"bgm_title", "SE_JUMP", "XYZ", "BGM_END"},
                             {60, 62, 71, 72}},
                    KeptCase{"XYZ from every input",
                             {"--exclude=*/XYZ"},
                             {"bgm_title", "SE_JUMP", "BGM_END"},
                             {60, 62, 72}},
                    KeptCase{"only BGM_ sequences, any case",
                             {"-x", "*", "-i", "BGM_*"},
                             {"bgm_title", "BGM_END"},
                             {60, 72}},
                    KeptCase{"the later pattern wins", {"-i", "BGM_*", "-x", "*"}, {}, {}}),
    NameFromDescription());

class QuilltrimSdatPrefixes : public QuilltrimKept {};

// Inputs typed with directories; a prefix names an input by its number or by its path as typed,
// which is the name the verbose listing prints.
TEST_P(QuilltrimSdatPrefixes, PickTheSequencesOfOneInput) {
    const KeptCase& c = GetParam();
    // Has to exist before the two Write calls below, which put their files in it.
    std::filesystem::create_directory(directory.Path() / "sdat");
    Write("sdat/a.sdat", archive({{"SEQ_PSG", 60}, {"BGM_A", 61}}));
    // SEQ_PSG is in both inputs, with notes 60 and 70, so both are kept unless a pattern picks one
    // by its input.
    Write("sdat/other.sdat", archive({{"SEQ_PSG", 70}, {"BGM_B", 71}}));
    Strings arguments = c.options;
    arguments.insert(arguments.end(), {"sdat/a.sdat", "sdat/other.sdat", "out.sdat"});

    ProgramRun result = Run(arguments);
    ASSERT_EQ(result.exitStatus, 0) << c.description << "\n" << result.err;
    // A pattern that matches nothing is warned of, so silence shows that every prefix found its
    // input.
    EXPECT_EQ(result.err, "") << c.description;
    ExpectKept(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuilltrimSdatPrefixes,
                         testing::Values(KeptCase{"the second input by its number",
                                                  {"-x", "2/SEQ_PSG"},
                                                  {"SEQ_PSG", "BGM_A", "BGM_B"},
                                                  {60, 61, 71}},
                                         KeptCase{"the first input by its number, long option",
                                                  {"--exclude=1/SEQ_*"},
                                                  {"BGM_A", "SEQ_PSG", "BGM_B"},
                                                  {61, 70, 71}},
                                         KeptCase{"the second input by its path",
                                                  {"-x", "sdat/other.sdat/SEQ_PSG"},
                                                  {"SEQ_PSG", "BGM_A", "BGM_B"},
                                                  {60, 61, 71}},
                                         KeptCase{"a wildcard over the directory",
                                                  {"-x", "*", "-i", "sdat/*/BGM_*"},
                                                  {"BGM_A", "BGM_B"},
                                                  {61, 71}},
                                         KeptCase{"include by number after excluding everything",
                                                  {"-x", "*", "-i", "2/*"},
                                                  {"SEQ_PSG", "BGM_B"},
                                                  {70, 71}}),
                         NameFromDescription());

TEST_F(Quilltrim, PatternThatMatchedNoSequenceIsReportedOnStandardError) {
    Write("a.sdat", archive({{"SEQ_PSG", 60}, {"BGM_A", 61}}));
    Write("b.sdat", archive({{"BGM_B", 71}}));
    // The baseline uses only the pattern that does match. The second run adds three that do not,
    // which should change nothing but standard error.
    ProgramRun plain = Run({"-v", "-x", "BGM_A", "a.sdat", "b.sdat", "plain.sdat"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.err, "");

    ProgramRun result = Run({"-v", "-x", "BGM_A", "-x", "2/SEQ_PSG", "--include=NOTHING*", "-x",
                             "3/*", "a.sdat", "b.sdat", "out.sdat"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Warnings follow the order of the command line and use the short option, so
    // --include=NOTHING* is reported as -i.
    EXPECT_EQ(result.err,
              "Warning: -x 2/SEQ_PSG matched no sequence\n"
              "Warning: -i NOTHING* matched no sequence\n"
              "Warning: -x 3/* matched no sequence\n");
    std::string expectedOut = plain.out;
    // The outputs differ only in the file name on the last line; 10 is the length of "plain.sdat".
    expectedOut.replace(expectedOut.find("plain.sdat"), 10, "out.sdat");
    EXPECT_EQ(result.out, expectedOut);
    EXPECT_EQ(readFileBytes(directory.File("out.sdat")),
              readFileBytes(directory.File("plain.sdat")));
}

TEST_F(Quilltrim, ExcludedSequencesTakeTheirUnusedBanksAndWaveArchivesAlong) {
    // DROP is the only sequence using bank 1, and that bank is the only user of wave archive 1, so
    // removing the sequence leaves both unused.
    Write("a.sdat", archive({{"KEEP", 60}, {"DROP", 61, 1}}));
    ProgramRun result = Run({"-v", "-x", "DROP", "a.sdat", "out.sdat"});
    EXPECT_EQ(result.exitStatus, 0);
    // Only the excluded sequence is listed; the bank and wave archive that go with it are not
    // mentioned.
    EXPECT_EQ(result.out,
              "Appended a.sdat to final SDAT.\n"
              "The following SSEQ were excluded by request:\n  DROP\n\n"
              "Output written to out.sdat\n");
    SDAT output = readOutput(directory.File("out.sdat"));
    EXPECT_EQ(output.symbSection.BANKrecord.entries, (Strings{"BANK_MAIN"}));
    EXPECT_EQ(output.symbSection.WAVEARCrecord.entries, (Strings{"WAVE_MAIN"}));
}

TEST_F(Quilltrim, OutputThatCannotBeWrittenLeavesTheExistingFileAndNoTemporaryFile) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    // Large enough that a file-size limit stops the write half-way.
    Write("a.sdat", archive({{"A", 60}}, 1, 8192));
    // Quilltrim's own kind of output, so the run passes the replacement guard and gets as far as
    // writing.
    std::vector<uint8_t> previous = earlierOutput({{"OLD", 40}});
    Write("out.sdat", previous);

    ProgramRun result;
    {
        // An ignored signal stays ignored in the program, so the write fails instead of killing it.
        FileSizeLimit limit(4096, FileSizeLimit::Signal::Ignored);
        // Without a working limit the program would simply succeed, so there would be nothing to
        // test.
        ASSERT_TRUE(limit.Active());
        result = Run({"a.sdat", "out.sdat"});
    }

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\n");
    // The ending is the system's text for EFBIG, the error a write gets when the limit is reached
    // and the signal is ignored.
    EXPECT_EQ(result.err, "Error with out.sdat: Cannot write out.sdat: File too large\n");
    EXPECT_EQ(readFileBytes(directory.File("out.sdat")), previous);
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "out.sdat"}));
}

TEST_F(Quilltrim, OutputPathNamingADirectoryIsAnErrorWithTheOutput) {
    Write("a.sdat", archive({{"A", 60}}));
    std::filesystem::create_directory(directory.Path() / "out.sdat");
    ProgramRun result = Run({"a.sdat", "out.sdat"});
    EXPECT_EQ(result.exitStatus, 1);
    // rfind with position 0 tests for a prefix. The rest of the message is left open, since the
    // system's wording for a directory can differ.
    EXPECT_EQ(result.err.rfind("Error with out.sdat: Cannot write out.sdat: ", 0), 0u)
        << result.err;
    EXPECT_TRUE(std::filesystem::is_directory(directory.Path() / "out.sdat"));
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "out.sdat"}));
}

TEST_F(Quilltrim, NoSequenceLeftRefusesAndKeepsTheOutput) {
    std::vector<uint8_t> original = archive({{"A", 60}, {"B", 61}});
    Write("a.sdat", original);
    SdatBuilder absentOnly;
    absentOnly.AddBank("BANK", bank(0));
    // Absent entries still count as sequence records, so this archive loads and is appended,
    // unlike one with banks only, which is refused as an input.
    absentOnly.AddAbsentSequence();
    absentOnly.AddAbsentSequence();
    Write("absent.sdat", absentOnly.Build());

    struct Case {
        const char* description;
        Strings arguments;
        Strings appended;
    };
    // Both rows pass -f, so the guards on the output are out of the way and only the lack of
    // sequences can stop the run. Both also name a.sdat as the output, which is why it is compared
    // after each.
    const Case cases[] = {
        {"every sequence excluded, input as output",
         {"-f", "-x", "*", "a.sdat", "a.sdat"},
         {"a.sdat"}},
        {"every sequence record absent", {"-f", "absent.sdat", "a.sdat"}, {"absent.sdat"}},
    };
    for (const Case& c : cases) {
        ProgramRun result = Run(c.arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.description;
        EXPECT_EQ(result.err, "Error: no sequence is left to write\n") << c.description;
        EXPECT_EQ(result.out, "Appended " + c.appended.front() + " to final SDAT.\n")
            << c.description;
        EXPECT_EQ(readFileBytes(directory.File("a.sdat")), original) << c.description;
        EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "absent.sdat"})) << c.description;
    }
}

TEST_F(Quilltrim, OutputNamingTheInputUnderAnotherSpellingAborts) {
    SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    std::vector<uint8_t> original = archive({{"A", 60}, {"A_COPY", 60}});
    Write("a.sdat", original);
    std::filesystem::create_directory(directory.Path() / "sub");
    // A relative link target is resolved from the link's own directory, so "../a.sdat" leads from
    // sub back to the input.
    std::filesystem::create_symlink("../a.sdat", directory.Path() / "sub" / "link.sdat");
    // A hard link has no path that leads to a.sdat, so only comparing the files themselves can
    // show that the two are one.
    std::filesystem::create_hard_link(directory.Path() / "a.sdat", directory.Path() / "hard.sdat");

    // None of these equals "a.sdat" as text, so comparing the typed names would miss every one of
    // them.
    for (const char* output : {"./a.sdat", "sub/../a.sdat", "sub/link.sdat", "hard.sdat"}) {
        ProgramRun result = Run({"a.sdat", output});
        EXPECT_EQ(result.exitStatus, 1) << output;
        EXPECT_EQ(result.out, "") << output;
        EXPECT_EQ(result.err,
                  "One of the inputs is the same as the output!  Aborting...\n"
                  "(If you wish to force this, use -f or --force.)\n")
            << output;
        EXPECT_EQ(readFileBytes(directory.File("a.sdat")), original) << output;
    }
    // With --force the input is replaced through the link, which stays a link.
    ProgramRun forced = Run({"-f", "a.sdat", "sub/link.sdat"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    // The result is read under the input's own name; A_COPY being gone shows that the file behind
    // the link was replaced.
    EXPECT_EQ(labels(readOutput(directory.File("a.sdat"))), (Strings{"A"}));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "sub" / "link.sdat"));
}

TEST_F(Quilltrim, OutputThatIsNotARegularFileIsNeverReplaced) {
    SKIP_WITHOUT(Fifos, "FIFOs are POSIX-only");
    Write("a.sdat", archive({{"A", 60}}));
    // Opening a FIFO for writing normally waits for a reader, so a program that opened it before
    // looking at its type could hang here.
    ASSERT_EQ(mkfifo(directory.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo", directory.Path() / "fifo-link");
    // No input fails in this test, so the dangling link is refused for not being a regular file,
    // not with the message about a failed input.
    std::filesystem::create_symlink("missing", directory.Path() / "dangling");
    std::filesystem::create_directory(directory.Path() / "dir");
    std::filesystem::create_symlink("dir", directory.Path() / "dir-link");
    Strings outputs = {"fifo", "fifo-link", "dangling", "dir-link"};
    // A device node of the kind of /dev/null, where the system lets us make one.
    if (mknod(directory.File("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        outputs.push_back("null");
    // Taken after all the special files are made, so the final comparison shows that no run added
    // or removed a name.
    Strings before = FilesInDirectory();

    for (const std::string& output : outputs) {
        // symlink_status does not follow links, so for the link rows it is the link itself that
        // has to keep its type.
        std::filesystem::file_status status =
            std::filesystem::symlink_status(directory.Path() / output);
        ProgramRun result = Run({"a.sdat", output});
        EXPECT_EQ(result.exitStatus, 1) << output;
        EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\n") << output;
        EXPECT_EQ(result.err, "Error with " + output + ": " + output + " is not a regular file\n")
            << output;
        EXPECT_EQ(std::filesystem::symlink_status(directory.Path() / output).type(), status.type())
            << output;
    }
    EXPECT_EQ(FilesInDirectory(), before);
    // Nothing was written into the directory through dir-link either.
    EXPECT_TRUE(std::filesystem::is_empty(directory.Path() / "dir"));
}

TEST_F(Quilltrim, OutputLinkToARegularFileReplacesTheFileAndKeepsTheLink) {
    SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    Write("a.sdat", archive({{"A", 60}}));
    std::filesystem::create_directory(directory.Path() / "store");
    // An earlier output of quilltrim, so the run may replace it without --force.
    std::vector<uint8_t> previous = earlierOutput({{"OLD", 40}});
    writeFileBytes(directory.File("store/target.sdat"), previous);
    std::filesystem::create_symlink("store/target.sdat", directory.Path() / "out.sdat");

    ProgramRun result = Run({"a.sdat", "out.sdat"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "Appended a.sdat to final SDAT.\nOutput written to out.sdat\n");
    EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "out.sdat"));
    // The link's text has to stay as it was, relative path included; a link made anew with an
    // absolute path would fail this.
    EXPECT_EQ(std::filesystem::read_symlink(directory.Path() / "out.sdat"), "store/target.sdat");
    EXPECT_EQ(labels(readOutput(directory.File("store/target.sdat"))), (Strings{"A"}));
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "out.sdat", "store"}));
    // FilesInDirectory does not look into store, so its content is listed here, to show that no
    // temporary file stays beside the target.
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path() / "store"))
        stored.push_back(entry.path().filename().string());
    EXPECT_EQ(stored, (Strings{"target.sdat"}));
}

TEST_F(Quilltrim, OutputNameOfTheLongestLegalLengthIsWritten) {
    Write("a.sdat", archive({{"A", 60}}));
    // 255 bytes is the usual limit for one file name. A temporary name formed by adding to the
    // output's name would go over it, even when the output's own name is legal.
    for (size_t length : {249, 250, 255}) {
        // ".sdat" takes five characters, so a length of 249 means 244 times "n" and the suffix.
        std::string output = std::string(length - 5, 'n') + ".sdat";
        ProgramRun result = Run({"a.sdat", output});
        EXPECT_EQ(result.exitStatus, 0) << length << ": " << result.err;
        EXPECT_EQ(labels(readOutput(directory.File(output))), (Strings{"A"})) << length;
        // Removed so that the listing shows only what the run left over, and the next length
        // starts clean.
        std::filesystem::remove(directory.Path() / output);
        EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat"})) << length;
    }
}

TEST_F(Quilltrim, WriteKilledByTheFileSizeLimitLeavesTheOldOutputAndNoTemporaryFile) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    // The wave alone is 8192 bytes, twice the limit below, so the write cannot finish.
    Write("a.sdat", archive({{"A", 60}}, 1, 8192));
    std::vector<uint8_t> previous = earlierOutput({{"OLD", 40}});
    Write("out.sdat", previous);

    ProgramRun result;
    {
        // The signal at its default action: the program is killed by it in the middle of the write.
        FileSizeLimit limit(4096, FileSizeLimit::Signal::Default);
        ASSERT_TRUE(limit.Active());
        result = Run({"a.sdat", "out.sdat"});
    }

    // A program ended by a signal is reported as 128 plus the signal number, as shells do. This
    // also proves that the run died and did not exit with an error of its own.
    EXPECT_EQ(result.exitStatus, 128 + SIGXFSZ);
    EXPECT_EQ(readFileBytes(directory.File("out.sdat")), previous);
    // A killed process gets no chance to clean up, so unfinished data must not have had a name in
    // this directory when the signal came.
    EXPECT_EQ(FilesInDirectory(), (Strings{"a.sdat", "out.sdat"}));
}

}  // namespace
