// fuzz_seeds: writes the starting corpora of the fuzzers, valid inputs laid out with the
// test-support builders, into <directory>/sdat, /edit, /timing, /psf, /psf_roundtrip, /tags,
// /twosf and /smap. Crafted archives whose many records share one record, name or file are among
// them, large enough that a reader which multiplies its input shows it under the fuzzers' memory
// limits.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/HostileArchives.h"
#include "support/PsfBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TwoSFBuilder.h"

namespace {

// Creates the directory on first use. A second run replaces seeds of the same name but leaves
// other files in the corpus alone; binary mode keeps line-end bytes as they are.
void writeSeed(const std::filesystem::path& directory, const std::string& name,
               const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> waveArchive() {
    std::vector<uint8_t> pcm16;
    // Each sample is a low byte of 0 and a high byte of i * 4, a rising ramp: 0x7C00 at i = 31,
    // then 0x8000 at i = 32, which as a signed sample jumps to the lowest value.
    for (int i = 0; i < 64; ++i)
        pcm16.insert(pcm16.end(), {0x00, static_cast<uint8_t>(i * 4)});
    std::vector<uint8_t> pcm8(32, 0x40);
    // The four slots hold a 16-bit wave, nothing, an 8-bit wave and an ADPCM wave. The gap in slot
    // 1 makes a reader cope with an absent wave while later ones keep their numbers.
    return buildSWAR(
        {WaveDescription::Make(1, pcm16, 0, true), std::nullopt, WaveDescription::Make(0, pcm8),
         WaveDescription::Make(2, adpcmData(0, 10, {0x12, 0x34, 0x56, 0x78}), 1, true)});
}

// The sequences below select these instruments by position: the looping one uses programs 0, 4 and
// 5, the one-shot 0, 1 and 2. Inserting or reordering entries changes what they play.
std::vector<uint8_t> bank() {
    RegionBody body;
    body.attackRate = 120;
    body.releaseRate = 100;
    RegionBody square = body;
    square.swav = 3;
    RegionBody secondWave = body;
    secondWave.swav = 2;
    // The drum set has one region for each of its keys 36 and 37. The key split uses three of its
    // eight bounds, one per region, so note 50 of the looping sequence falls in the range that
    // ends at 80 and plays the square wave.
    return buildSBNK({InstrumentDescription::Plain(1, body),
                      InstrumentDescription::Plain(2, square),
                      InstrumentDescription::Plain(3, body), InstrumentDescription::Empty(),
                      InstrumentDescription::DrumSet(36, 37, {{1, body}, {1, secondWave}}),
                      InstrumentDescription::KeySplit({40, 80, 127, 0, 0, 0, 0, 0},
                                                      {{1, body}, {2, square}, {1, secondWave}})});
}

// A looping two-track sequence using most kinds of commands.
std::vector<uint8_t> loopingSequence() {
    // The first track jumps back to "top" for good, so the code after the jump is reached by other
    // ways: "sub" through the call, which its Ret ends, and "second" through OpenTrack. IfPrefix
    // acts on the command right after it, here the rest. With NoteWait off a note takes no time of
    // its own, which is why the second track adds rests.
    return SequenceBuilder()
        .OpenTrack(1, "second")
        .Tempo(150)
        .Program(0)
        .Label("top")
        .Note(60, 100, 48)
        .LoopStart(2)
        .Note(64, 90, 24)
        .LoopEnd()
        .Call("sub")
        .Random(0x80, 10, 40)
        .VariableCommand(0xB0, 0, 5)
        .VariableCommand(0xB8, 0, 5)
        .IfPrefix()
        .Rest(12)
        .Jump("top")
        .Label("sub")
        .Command(0xC1, {100})
        .Command(0xC0, {80})
        .Command(0xCA, {20})
        .Note(67, 80, 12)
        .Ret()
        .Label("second")
        .Program(4)
        .NoteWait(false)
        .Note(36, 127, 24)
        .Rest(24)
        .Program(5)
        .Tie(true)
        .Note(50, 70, 24)
        .Tie(false)
        .Rest(96)
        .End()
        .Sseq();
}

// A one-shot sequence whose notes die away, for the silence run.
std::vector<uint8_t> oneShotSequence() {
    // Notes wait for their own length here, so the end comes after 96 + 48 + 48 + 48 = 240 steps.
    return SequenceBuilder()
        .Program(0)
        .Note(60, 127, 96)
        .Program(1)
        .Note(69, 100, 48)
        .Program(2)
        .Note(69, 100, 48)
        .Rest(48)
        .End()
        .Sseq();
}

// The callers vary the layout alone, so the archives differ in how the same records are laid out
// or named. The bank and the sequences refer to earlier records by index 0, and the bank names the
// one wave archive in two of its four slots.
std::vector<uint8_t> fullArchive(const SdatBuilder::Layout& layout) {
    SdatBuilder sdat;
    sdat.layout = layout;
    sdat.AddWaveArchive("WAVE_A", waveArchive());
    sdat.AddBank("BANK_A", bank(), {0, SdatBuilder::kNoWaveArc, 0, SdatBuilder::kNoWaveArc});
    sdat.AddSequence("SEQ_LOOP", loopingSequence(), 0, 100, 0);
    sdat.AddSequence("SEQ_ONESHOT", oneShotSequence(), 0, 127, 1);
    sdat.AddSequenceSharingFile("SEQ_SHARED", 1);
    sdat.AddAbsentSequence();
    sdat.AddPlayer("PLAYER_BGM");
    sdat.AddPlayer("PLAYER_SE", 2, 0x00FF, 0x1000);
    return sdat.Build();
}

// The smallest case: one sequence, no names, and neither a bank nor a wave archive added.
std::vector<uint8_t> smallArchive() {
    SdatBuilder sdat;
    sdat.layout.symb = false;
    sdat.AddSequence("", SequenceBuilder().Note(60, 127, 10).End().Sseq());
    return sdat.Build();
}

// The command bytes of a sequence file laid out by SequenceBuilder, after its 28 header bytes.
std::vector<uint8_t> commandsOf(const std::vector<uint8_t>& sseq) {
    // The 28 bytes are a 16-byte file header, the block's tag and size, and the offset of the
    // commands. A shorter input would put the start past the end, so callers pass whole sequence
    // files.
    return std::vector<uint8_t>(sseq.begin() + 28, sseq.end());
}

// An input of the editing fuzzer: flags, filter lines, then one or two archives.
std::vector<uint8_t> editInput(uint8_t flags, const std::string& filters,
                               const std::vector<std::vector<uint8_t>>& archives) {
    ByteBuilder input;
    // Bit 0 follows from the number of archives, so callers leave it out: 0x0E with two archives
    // is written as 0x0F. The filter length has one byte, which limits the text to 255 bytes.
    input.U8(flags | (archives.size() > 1 ? 1 : 0)).U8(static_cast<uint32_t>(filters.size()));
    input.Chars(filters);
    // Just the first of two archives carries a length; the last one runs to the end of the input.
    // The list must hold one or two archives, since anything between the first and the last would
    // not be written.
    if (archives.size() > 1)
        input.U32(static_cast<uint32_t>(archives[0].size())).Bytes(archives[0]);
    input.Bytes(archives.back());
    return input.Take();
}

// An input of the TRAX round-trip fuzzer: reserved area, tags, program.
std::vector<uint8_t> roundTripInput(const std::vector<uint8_t>& reserved,
                                    const std::vector<std::pair<std::string, std::string>>& tags,
                                    const std::vector<uint8_t>& program) {
    ByteBuilder input;
    input.U8(static_cast<uint32_t>(reserved.size())).Bytes(reserved);
    input.U8(static_cast<uint32_t>(tags.size()));
    for (const auto& [name, value] : tags) {
        // The fuzzer reads a length as byte % 32 + 1 for names and byte % 64 + 1 for values, so
        // "_lib" is stored as 3. Names need 1 to 32 characters and values 1 to 64 to come back
        // whole.
        input.U8(static_cast<uint32_t>(name.size() - 1))
            .U8(static_cast<uint32_t>(value.size() - 1));
        // The fuzzer maps each byte b to the printable character 0x21 + b % 0x5E.
        for (char c : name)
            input.U8(static_cast<uint8_t>(c - 0x21));
        // "0" is 0x30, stored as 0x0F and mapped back to 0x30. A space would be stored as 0xFF and
        // come back as "d", so the tags given here contain none.
        for (char c : value)
            input.U8(static_cast<uint8_t>(c - 0x21));
    }
    // The program has no length of its own: the fuzzer takes whatever is left, which may be
    // nothing.
    input.Bytes(program);
    return input.Take();
}

std::vector<uint8_t> twoSFProgram() {
    ByteBuilder program;
    // A load address, the size and then the data, 24 bytes in all; the size has to match the 16
    // bytes that follow.
    program.U32(0x02000000).U32(16).Bytes(std::vector<uint8_t>(16, 0xAB));
    return program.Take();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: fuzz_seeds <corpus directory>\n";
        return 1;
    }
    std::filesystem::path root = argv[1];

    SdatBuilder::Layout canonical;
    SdatBuilder::Layout loose;
    loose.looseBlocks = true;
    loose.shuffledFiles = true;
    loose.otherLists = true;
    loose.sdatCount = 2;
    SdatBuilder::Layout fewNames;
    fewNames.symbNames = {1, 0, 0, 1};
    // Later seeds pick from this list by index: 0 is the plain layout, 1 the loose one, 2 the one
    // with few names and 3 the small archive.
    std::vector<std::vector<uint8_t>> archives = {fullArchive(canonical), fullArchive(loose),
                                                  fullArchive(fewNames), smallArchive()};
    for (size_t i = 0; i < archives.size(); ++i)
        writeSeed(root / "sdat", "archive" + std::to_string(i), archives[i]);

    // Crafted archives, each well under the fuzzers' 1 MiB inputs.
    const std::vector<std::pair<HostileShape, uint32_t>> hostile = {
        {HostileShape::SharedRecord, 60000},   {HostileShape::SharedFile, 20000},
        {HostileShape::AbsentRecords, 200000}, {HostileShape::SharedName, 20000},
        {HostileShape::AbsentNames, 200000},   {HostileShape::SharedWaveArchive, 20000}};
    for (const auto& [shape, records] : hostile) {
        std::vector<uint8_t> bytes = hostileArchive(shape, records);
        writeSeed(root / "sdat", "hostile_" + hostileShapeName(shape), bytes);
        // 0x0E is 2 + 4 + 8: verbose, exclusions applied and pruning, so the crafted records pass
        // through the whole pipeline, including the second strip.
        writeSeed(root / "edit", "hostile_" + hostileShapeName(shape),
                  editInput(0x0E, "", {bytes}));
    }

    writeSeed(root / "edit", "one", editInput(0x06, "", {archives[0]}));
    // The pattern matches SEQ_ONESHOT and leaves the other names, so pruning runs on an archive
    // that has just lost a sequence.
    writeSeed(root / "edit", "pruned", editInput(0x0E, "-SEQ_ONE*\n", {archives[0]}));
    writeSeed(root / "edit", "two", editInput(0x06, "", {archives[0], archives[1]}));
    // The fuzzer reads the two archives under the names "1" and "2", which the prefixes in the
    // patterns refer to. The first line excludes everything and the next two bring sequences back.
    writeSeed(root / "edit", "two_filtered",
              editInput(0x0E, "-*\n+1/SEQ_*\n+2/*SHARED\n", {archives[2], archives[3]}));
    // Bit 2 is clear in 0x02, so the exclusion is parsed but the strip runs without applying it.
    writeSeed(root / "edit", "not_applied", editInput(0x02, "-SEQ_LOOP\n", {archives[1]}));

    // The input is one leading byte followed by bare commands, without the sequence file's header.
    writeSeed(root / "timing", "looping", [] {
        std::vector<uint8_t> input{100};
        std::vector<uint8_t> commands = commandsOf(loopingSequence());
        input.insert(input.end(), commands.begin(), commands.end());
        return input;
    }());
    writeSeed(root / "timing", "one_shot", [] {
        std::vector<uint8_t> input{127};
        std::vector<uint8_t> commands = commandsOf(oneShotSequence());
        input.insert(input.end(), commands.begin(), commands.end());
        return input;
    }());

    writeSeed(root / "psf_roundtrip", "library", roundTripInput({}, {}, archives[0]));
    // With an empty program the fuzzer skips writing the size at offset 8, which it does from 12
    // bytes on.
    writeSeed(root / "psf_roundtrip", "mini",
              roundTripInput({1, 0, 0, 0}, {{"_lib", "set.traxlib"}, {"length", "0:30"}}, {}));
    writeSeed(root / "psf_roundtrip", "single",
              roundTripInput({}, {{"title", "Title"}, {"fade", "10"}}, archives[3]));

    // Covers a repeated name, spaces around a name and its value, and a last line with neither "="
    // nor a line break.
    const std::string tagText =
        "_lib=set.traxlib\ntitle=Title\ncomment=line one\ncomment=line two\n  length = 1:02.5 \n"
        "fade=10\nunfinished";
    writeSeed(root / "tags", "tags0", std::vector<uint8_t>(tagText.begin(), tagText.end()));
    // Mixes both kinds of line ends with a blank line, a line without a name and one without "=".
    const std::string crlf = "a=1\r\nb=2\r\n\r\n=empty\nnovalue\n";
    writeSeed(root / "tags", "tags1", std::vector<uint8_t>(crlf.begin(), crlf.end()));

    // SMAP-like files: the first byte chooses several SDATs.
    const std::string smap =
        "\x01# SEQ:\n# label number SDAT# fileID\n  SEQ_A    0     1      0   0 127\n"
        "                                 1\n  #SEQ_B   2     2\n   SEQ_C\n  SEQ_?\r\n\t\n  SEQ_D";
    // The escape \x01 ends at "#", which is no hex digit, so the first byte is 1 and the text
    // starts right after it.
    writeSeed(root / "smap", "smap0", std::vector<uint8_t>(smap.begin(), smap.end()));

    writeSeed(root / "psf", "trax_lib", PsfBuilder().CompressedProgram(archives[3]).Build());
    writeSeed(root / "psf", "trax_mini",
              PsfBuilder().Reserved({1, 0, 0, 0}).Tags("_lib=set.traxlib\nlength=0:30\n").Build());
    writeSeed(root / "psf", "trax_single",
              PsfBuilder().CompressedProgram(archives[3]).Tags(tagText).Build());
    // The version byte 0x24 makes the PSF fuzzer choose the 2SF layout; the seeds above take the
    // TRAX one.
    writeSeed(root / "psf", "twosf",
              PsfBuilder()
                  .Version(0x24)
                  .CompressedProgram(twoSFProgram())
                  .Gap({0, 0})
                  .Tags("_lib=game.2sflib\n")
                  .Build());

    // 2SF set members: a library whose image holds an SDAT at an odd offset, and a standalone
    // file patched with its sequence number.
    for (size_t i = 0; i < archives.size(); ++i)
        writeSeed(root / "twosf", "library" + std::to_string(i),
                  twoSFLibrary(
                      romImage("LEGACY OF YS", archives[i], 0x41, 0x41 + archives[i].size() + 3)));
    // The small archive has a single sequence, so the number patched in is 0.
    writeSeed(root / "twosf", "standalone",
              twoSFStandalone(romImage("LEGACY OF YS", archives[3], 0x101, kTwoSFStandaloneOffset),
                              0, {{"title", "Seed"}}));
    return 0;
}
