// make_demo_sdat: composes a small demo sound archive with the fixture builders and writes it to
// the path given: looping tunes on the square-wave and PCM channels and one-shot jingles whose
// instruments decay, so that a conversion shows both kinds of timing.
//
//   make_demo_sdat <output path> [sequence count]
//
// With a count above the four demo sequences, the four are repeated with numbered labels (an
// archive of any size for benchmarks).
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TestFiles.h"

namespace {

constexpr uint32_t kQuarter = 48;  // sequencer steps per quarter note
constexpr uint8_t kRest = 0;
constexpr uint8_t kVolume = 0xC1;
constexpr uint8_t kPan = 0xC0;

// Instruments of the demo bank.
constexpr uint8_t kSquareLead = 0;
constexpr uint8_t kPcmBell = 1;
constexpr uint8_t kSquareBlip = 2;

struct Note {
    uint8_t key;  // kRest for a rest
    uint32_t length;
};

void play(SequenceBuilder& commands, const std::vector<Note>& notes, uint8_t velocity) {
    for (const Note& note : notes) {
        if (note.key == kRest)
            commands.Rest(note.length);
        else
            commands.Note(note.key, velocity, note.length);
    }
}

// A square-wave melody: a one-bar pick-up, then four bars that repeat forever.
std::vector<uint8_t> squareTheme() {
    SequenceBuilder commands;
    commands.Tempo(132).Program(kSquareLead).Command(kVolume, {110});
    play(commands, {{67, kQuarter}, {69, kQuarter}, {71, kQuarter}, {74, kQuarter}}, 100);
    commands.Label("loop");
    play(commands,
         {{72, kQuarter},
          {76, kQuarter},
          {79, kQuarter},
          {76, kQuarter},
          {77, kQuarter},
          {81, kQuarter},
          {79, 2 * kQuarter},
          {76, kQuarter},
          {72, kQuarter},
          {74, kQuarter},
          {71, kQuarter},
          {72, 3 * kQuarter},
          {kRest, kQuarter}},
         100);
    commands.Jump("loop");
    return buildSSEQ(commands.Bytes());
}

// A fanfare on the decaying PCM bell that ends by itself; its last chord rings on after the end.
std::vector<uint8_t> bellFanfare() {
    SequenceBuilder commands;
    commands.Tempo(150).Program(kPcmBell).Command(kVolume, {120}).NoteWait(false);
    for (uint8_t key : {60, 64, 67, 72}) {
        commands.Note(key, 110, kQuarter / 2);
        commands.Rest(kQuarter / 2);
    }
    for (uint8_t key : {60, 64, 67, 72})
        commands.Note(key, 100, 2 * kQuarter);
    commands.Rest(2 * kQuarter).End();
    return buildSSEQ(commands.Bytes());
}

// Two looping tracks: a square-wave tune over a PCM bass line of the same length.
std::vector<uint8_t> duet() {
    SequenceBuilder commands;
    commands.OpenTrack(1, "bass");
    commands.Tempo(112).Program(kSquareLead).Command(kVolume, {90}).Command(kPan, {40});
    commands.Label("tune loop");
    play(commands,
         {{64, kQuarter},
          {67, kQuarter},
          {69, 2 * kQuarter},
          {67, kQuarter},
          {64, kQuarter},
          {62, 2 * kQuarter}},
         90);
    commands.Jump("tune loop");
    commands.Label("bass").Program(kPcmBell).Command(kVolume, {100}).Command(kPan, {88});
    commands.Label("bass loop");
    play(commands, {{48, 2 * kQuarter}, {43, 2 * kQuarter}, {45, 2 * kQuarter}, {43, 2 * kQuarter}},
         100);
    commands.Jump("bass loop");
    return buildSSEQ(commands.Bytes());
}

// A short two-note sound effect on a square wave that fades out at once.
std::vector<uint8_t> coinBlip() {
    SequenceBuilder commands;
    commands.Tempo(120).Program(kSquareBlip).Command(kVolume, {100});
    play(commands, {{83, kQuarter / 4}, {88, kQuarter}}, 110);
    commands.End();
    return buildSSEQ(commands.Bytes());
}

// One cycle of a soft bell-like wave as signed 8-bit PCM, looped over its whole length.
WaveDescription bellWave() {
    std::vector<uint8_t> samples;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 32; ++i) {
        double phase = 2 * pi * i / 32;
        double value = 90 * std::sin(phase) + 25 * std::sin(3 * phase);
        samples.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(value))));
    }
    WaveDescription wave = WaveDescription::Make(0, samples, 0, true);
    // 32 samples per cycle at middle C.
    wave.sampleRate = 8372;
    wave.time = 2001;
    return wave;
}

std::vector<uint8_t> demoBank() {
    RegionBody lead;
    lead.swav = 3;  // square-wave duty 50 %
    lead.noteNumber = 69;
    lead.attackRate = 127;
    lead.decayRate = 127;
    lead.sustainLevel = 110;
    lead.releaseRate = 118;

    RegionBody bell;
    bell.swav = 0;
    bell.swar = 0;
    bell.noteNumber = 60;
    bell.attackRate = 127;
    bell.decayRate = 90;  // falls to silence in about two seconds
    bell.sustainLevel = 0;
    bell.releaseRate = 100;

    RegionBody blip = lead;
    blip.swav = 1;  // a thin 25 % pulse
    blip.decayRate = 105;
    blip.sustainLevel = 0;
    blip.releaseRate = 105;

    return buildSBNK({InstrumentDescription::Plain(2, lead), InstrumentDescription::Plain(1, bell),
                      InstrumentDescription::Plain(2, blip)});
}

struct DemoSequence {
    const char* label;
    std::vector<uint8_t> (*compose)();
};

const DemoSequence kDemoSequences[] = {
    {"BGM_SQUARE_THEME", squareTheme},
    {"ME_BELL_FANFARE", bellFanfare},
    {"BGM_DUET", duet},
    {"SE_COIN", coinBlip},
};

std::vector<uint8_t> demoArchive(size_t sequenceCount) {
    SdatBuilder sdat;
    sdat.AddWaveArchive("WAVE_DEMO", buildSWAR({bellWave()}));
    sdat.AddBank("BANK_DEMO", demoBank(),
                 {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    sdat.AddPlayer("PLAYER_DEMO");
    const size_t kinds = std::size(kDemoSequences);
    const bool numbered = sequenceCount > kinds;
    for (size_t i = 0; i < sequenceCount; ++i) {
        const DemoSequence& kind = kDemoSequences[i % kinds];
        std::string label = kind.label;
        if (numbered) {
            label += '_';
            label += std::to_string(i / kinds + 1);
        }
        sdat.AddSequence(label, kind.compose(), /*bank=*/0, /*volume=*/100);
    }
    return sdat.Build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "Usage: make_demo_sdat <output path> [sequence count]\n";
        return 1;
    }
    size_t count = std::size(kDemoSequences);
    if (argc == 3) {
        try {
            size_t used = 0;
            unsigned long value = std::stoul(argv[2], &used);
            if (used != std::string(argv[2]).size() || value == 0 || value > 0xFFFF)
                throw std::invalid_argument(argv[2]);
            count = value;
        } catch (const std::exception&) {
            std::cerr << "Error: the sequence count must be a number from 1 to 65535.\n";
            return 1;
        }
    }
    try {
        writeFileBytes(argv[1], demoArchive(count));
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    std::cout << "Wrote " << argv[1] << " with " << count << " sequences.\n";
    return 0;
}
