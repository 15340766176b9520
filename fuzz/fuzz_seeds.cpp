// fuzz_seeds: writes the starting corpora of the fuzzers, small valid inputs laid out with the
// test-support builders, into <directory>/sdat, /timing, /psf, /tags, /twosf and /smap.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/PsfBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TwoSFBuilder.h"

namespace {

void writeSeed(const std::filesystem::path& directory, const std::string& name,
               const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> waveArchive() {
    std::vector<uint8_t> pcm16;
    for (int i = 0; i < 64; ++i)
        pcm16.insert(pcm16.end(), {0x00, static_cast<uint8_t>(i * 4)});
    std::vector<uint8_t> pcm8(32, 0x40);
    return buildSWAR(
        {WaveDescription::make(1, pcm16, 0, true), std::nullopt, WaveDescription::make(0, pcm8),
         WaveDescription::make(2, adpcmData(0, 10, {0x12, 0x34, 0x56, 0x78}), 1, true)});
}

std::vector<uint8_t> bank() {
    RegionBody body;
    body.attackRate = 120;
    body.releaseRate = 100;
    RegionBody square = body;
    square.swav = 3;
    RegionBody secondWave = body;
    secondWave.swav = 2;
    return buildSBNK({InstrumentDescription::plain(1, body),
                      InstrumentDescription::plain(2, square),
                      InstrumentDescription::plain(3, body), InstrumentDescription::empty(),
                      InstrumentDescription::drumSet(36, 37, {{1, body}, {1, secondWave}}),
                      InstrumentDescription::keySplit({40, 80, 127, 0, 0, 0, 0, 0},
                                                      {{1, body}, {2, square}, {1, secondWave}})});
}

// A looping two-track sequence using most kinds of commands.
std::vector<uint8_t> loopingSequence() {
    return SequenceBuilder()
        .openTrack(1, "second")
        .tempo(150)
        .program(0)
        .label("top")
        .note(60, 100, 48)
        .loopStart(2)
        .note(64, 90, 24)
        .loopEnd()
        .call("sub")
        .random(0x80, 10, 40)
        .variableCommand(0xB0, 0, 5)
        .variableCommand(0xB8, 0, 5)
        .ifPrefix()
        .rest(12)
        .jump("top")
        .label("sub")
        .command(0xC1, {100})
        .command(0xC0, {80})
        .command(0xCA, {20})
        .note(67, 80, 12)
        .ret()
        .label("second")
        .program(4)
        .noteWait(false)
        .note(36, 127, 24)
        .rest(24)
        .program(5)
        .tie(true)
        .note(50, 70, 24)
        .tie(false)
        .rest(96)
        .end()
        .sseq();
}

// A one-shot sequence whose notes die away, for the silence run.
std::vector<uint8_t> oneShotSequence() {
    return SequenceBuilder()
        .program(0)
        .note(60, 127, 96)
        .program(1)
        .note(69, 100, 48)
        .program(2)
        .note(69, 100, 48)
        .rest(48)
        .end()
        .sseq();
}

std::vector<uint8_t> fullArchive(const SdatBuilder::Layout& layout) {
    SdatBuilder sdat;
    sdat.layout = layout;
    sdat.addWaveArchive("WAVE_A", waveArchive());
    sdat.addBank("BANK_A", bank(), {0, SdatBuilder::kNoWaveArc, 0, SdatBuilder::kNoWaveArc});
    sdat.addSequence("SEQ_LOOP", loopingSequence(), 0, 100, 0);
    sdat.addSequence("SEQ_ONESHOT", oneShotSequence(), 0, 127, 1);
    sdat.addSequenceSharingFile("SEQ_SHARED", 1);
    sdat.addAbsentSequence();
    sdat.addPlayer("PLAYER_BGM");
    sdat.addPlayer("PLAYER_SE", 2, 0x00FF, 0x1000);
    return sdat.build();
}

std::vector<uint8_t> smallArchive() {
    SdatBuilder sdat;
    sdat.layout.symb = false;
    sdat.addSequence("", SequenceBuilder().note(60, 127, 10).end().sseq());
    return sdat.build();
}

std::vector<uint8_t> twoSFProgram() {
    ByteBuilder program;
    program.u32(0x02000000).u32(16).bytes(std::vector<uint8_t>(16, 0xAB));
    return program.take();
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
    std::vector<std::vector<uint8_t>> archives = {fullArchive(canonical), fullArchive(loose),
                                                  fullArchive(fewNames), smallArchive()};
    for (size_t i = 0; i < archives.size(); ++i) {
        writeSeed(root / "sdat", "archive" + std::to_string(i), archives[i]);
        writeSeed(root / "timing", "archive" + std::to_string(i), archives[i]);
    }

    const std::string tagText =
        "_lib=set.traxlib\ntitle=Title\ncomment=line one\ncomment=line two\n  length = 1:02.5 \n"
        "fade=10\nunfinished";
    writeSeed(root / "tags", "tags0", std::vector<uint8_t>(tagText.begin(), tagText.end()));
    const std::string crlf = "a=1\r\nb=2\r\n\r\n=empty\nnovalue\n";
    writeSeed(root / "tags", "tags1", std::vector<uint8_t>(crlf.begin(), crlf.end()));

    // SMAP-like files: the first byte chooses several SDATs.
    const std::string smap =
        "\x01# SEQ:\n# label number SDAT# fileID\n  SEQ_A    0     1      0   0 127\n"
        "                                 1\n  #SEQ_B   2     2\n   SEQ_C\n  SEQ_?\r\n\t\n  SEQ_D";
    writeSeed(root / "smap", "smap0", std::vector<uint8_t>(smap.begin(), smap.end()));

    writeSeed(root / "psf", "trax_lib", PsfBuilder().compressedProgram(archives[3]).build());
    writeSeed(root / "psf", "trax_mini",
              PsfBuilder().reserved({1, 0, 0, 0}).tags("_lib=set.traxlib\nlength=0:30\n").build());
    writeSeed(root / "psf", "trax_single",
              PsfBuilder().compressedProgram(archives[3]).tags(tagText).build());
    writeSeed(root / "psf", "twosf",
              PsfBuilder()
                  .version(0x24)
                  .compressedProgram(twoSFProgram())
                  .gap({0, 0})
                  .tags("_lib=game.2sflib\n")
                  .build());

    // 2SF set members: a library whose image holds an SDAT at an odd offset, and a standalone
    // file patched with its sequence number.
    for (size_t i = 0; i < archives.size(); ++i)
        writeSeed(root / "twosf", "library" + std::to_string(i),
                  twoSFLibrary(
                      romImage("LEGACY OF YS", archives[i], 0x41, 0x41 + archives[i].size() + 3)));
    writeSeed(root / "twosf", "standalone",
              twoSFStandalone(romImage("LEGACY OF YS", archives[3], 0x101, kTwoSFStandaloneOffset),
                              0, {{"title", "Seed"}}));
    return 0;
}
