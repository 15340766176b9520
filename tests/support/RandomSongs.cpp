// Generated songs and their instruments, from a seeded Mersenne Twister (whose output the C++
// standard fixes), reduced with plain modulo so that every platform draws the same numbers.
#include "support/RandomSongs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>

#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

class Dice {
  public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    uint32_t below(uint32_t count) { return static_cast<uint32_t>(engine_() % count); }
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<uint32_t>(high - low + 1)));
    }
    bool percent(uint32_t chance) { return below(100) < chance; }
    uint8_t byte(int low, int high) { return static_cast<uint8_t>(between(low, high)); }

  private:
    std::mt19937 engine_;
};

// Sample bytes of one of a few shapes: a saw, noise, a decay into silence, or silence.
std::vector<uint8_t> sampleBytes(Dice& dice, size_t size) {
    std::vector<uint8_t> data(size);
    const uint32_t shape = dice.below(10);
    const int step = dice.between(1, 40);
    for (size_t i = 0; i < size; ++i) {
        if (shape < 4)
            data[i] = static_cast<uint8_t>(i * step);
        else if (shape < 7)
            data[i] = static_cast<uint8_t>(dice.below(256));
        else if (shape < 9)
            data[i] = i < size / 3 ? static_cast<uint8_t>(dice.below(256)) : 0;
        else
            data[i] = 0;
    }
    return data;
}

WaveDescription randomWave(Dice& dice) {
    const uint32_t words = static_cast<uint32_t>(dice.between(2, 256));
    uint8_t type = static_cast<uint8_t>(dice.below(3));
    if (dice.percent(3))
        type = 3;  // a format no channel plays
    std::vector<uint8_t> data = sampleBytes(dice, words * 4);
    if (type == 2) {  // IMA ADPCM
        // The header: a predictor and a step index, now and then beyond the table's 88.
        int16_t predictor = static_cast<int16_t>(dice.between(-3000, 3000));
        uint16_t index =
            static_cast<uint16_t>(dice.percent(5) ? dice.between(89, 200) : dice.between(0, 88));
        data[0] = static_cast<uint8_t>(predictor);
        data[1] = static_cast<uint8_t>(static_cast<uint16_t>(predictor) >> 8);
        data[2] = static_cast<uint8_t>(index);
        data[3] = static_cast<uint8_t>(index >> 8);
    }
    const bool loop = dice.percent(60);
    const uint16_t loopOffset = static_cast<uint16_t>(dice.below(words));
    WaveDescription wave = WaveDescription::make(type, std::move(data), loopOffset, loop);
    wave.time =
        static_cast<uint16_t>(dice.percent(10) ? dice.between(16, 200) : dice.between(200, 4000));
    return wave;
}

RegionBody randomBody(Dice& dice, int waveCount) {
    RegionBody body;
    body.swav = static_cast<uint16_t>(dice.percent(4) ? waveCount + 2 : dice.below(waveCount));
    body.swar = static_cast<uint16_t>(dice.percent(4) ? dice.between(1, 5) : 0);
    body.noteNumber = dice.byte(36, 96);
    body.attackRate = dice.percent(70) ? dice.byte(110, 127) : dice.byte(0, 127);
    body.decayRate = dice.percent(5) ? dice.byte(128, 255) : dice.byte(0, 127);
    body.sustainLevel = dice.byte(0, 127);
    body.releaseRate = dice.percent(94) ? dice.byte(90, 127) : dice.byte(0, 255);
    body.pan = dice.byte(0, 127);
    return body;
}

// Sound type of a drum-set or key-split region: mostly PCM, square wave or noise.
uint16_t randomSoundType(Dice& dice) {
    uint32_t roll = dice.below(20);
    if (roll == 0)
        return 0;
    if (roll < 12)
        return 1;
    return roll < 17 ? 2 : 3;
}

InstrumentDescription randomInstrument(Dice& dice, int waveCount) {
    uint32_t roll = dice.below(100);
    if (roll < 30)
        return InstrumentDescription::plain(1, randomBody(dice, waveCount));
    if (roll < 45) {
        RegionBody body = randomBody(dice, waveCount);
        body.swav = static_cast<uint16_t>(dice.below(8));  // the duty
        return InstrumentDescription::plain(2, body);
    }
    if (roll < 55)
        return InstrumentDescription::plain(3, randomBody(dice, waveCount));
    if (roll < 72) {
        uint8_t low = dice.byte(30, 60);
        int count = dice.between(1, 8);
        std::vector<RegionSound> regions;
        for (int i = 0; i < count; ++i)
            regions.push_back({randomSoundType(dice), randomBody(dice, waveCount)});
        return InstrumentDescription::drumSet(low, static_cast<uint8_t>(low + count - 1), regions);
    }
    if (roll < 90) {
        std::array<uint8_t, 8> keys{};
        int count = dice.between(1, 8);
        int key = 20;
        std::vector<RegionSound> regions;
        for (int i = 0; i < count && key < 127; ++i) {
            key = std::min(127, key + dice.between(1, 30));
            keys[static_cast<size_t>(i)] = static_cast<uint8_t>(key);
            regions.push_back({randomSoundType(dice), randomBody(dice, waveCount)});
        }
        return InstrumentDescription::keySplit(keys, regions);
    }
    if (roll < 95)
        return InstrumentDescription::empty();
    // A plain instrument of a sound type no channel plays.
    const uint8_t kind = dice.byte(4, 15);
    return InstrumentDescription::plain(kind, randomBody(dice, waveCount));
}

// Writes the command bytes of one song. Stack use is counted so that no call or loop start is
// ever dropped for a full stack, and every pass of a loop waits at least once.
class SongWriter {
  public:
    SongWriter(Dice& dice, int instrumentCount) : dice_(dice), instruments_(instrumentCount) {}

    std::vector<uint8_t> write() {
        const int trackCount = dice_.percent(30) ? 1 : dice_.between(2, 8);
        if (dice_.percent(1))
            song_.tempo(0);  // the tracks never take a step
        else if (dice_.percent(12))
            song_.tempo(static_cast<uint16_t>(dice_.between(241, 600)));
        else if (dice_.percent(85))
            song_.tempo(static_cast<uint16_t>(dice_.between(50, 240)));
        // Most songs either loop on every track or end on every track; a few mix both.
        const uint32_t style = dice_.below(100);
        const int neverEnding = dice_.percent(2) ? static_cast<int>(dice_.below(trackCount)) : -1;
        for (int track = 0; track < trackCount; ++track) {
            if (track > 0)
                song_.label(trackLabel(track));
            Ending ending = style < 45   ? (dice_.percent(70) ? Ending::Jump : Ending::EndlessLoop)
                            : style < 90 ? Ending::End
                                         : static_cast<Ending>(dice_.below(3));
            if (track == neverEnding)
                ending = Ending::Never;
            writeTrack(track, trackCount, ending);
        }
        writeSubroutines();
        std::vector<uint8_t> bytes = song_.bytes();
        // A few songs lose their last bytes and read past their end.
        if (dice_.percent(2) && bytes.size() > 4)
            bytes.resize(bytes.size() - static_cast<size_t>(dice_.between(1, 4)));
        return bytes;
    }

  private:
    // Built by appending: g++ 12 warns falsely about literal + std::string here.
    static std::string numbered(std::string prefix, int number) {
        prefix += std::to_string(number);
        return prefix;
    }
    static std::string trackLabel(int track) { return numbered("track", track); }
    std::string newLabel() { return numbered("l", labels_++); }

    enum class Ending { Jump, EndlessLoop, End, Never };

    void writeTrack(int track, int trackCount, Ending ending) {
        noteWait_ = !dice_.percent(10);
        if (!noteWait_)
            song_.noteWait(false);
        song_.program(static_cast<uint32_t>(dice_.below(static_cast<uint32_t>(instruments_))));
        if (dice_.percent(70))
            song_.command(0xC1, {dice_.byte(40, 127)});
        if (dice_.percent(50))
            song_.command(0xC0, {dice_.byte(0, 127)});
        if (track == 0) {
            for (int opened = 1; opened < trackCount; ++opened) {
                song_.openTrack(static_cast<uint8_t>(opened), trackLabel(opened));
                if (dice_.percent(15))
                    events(dice_.between(1, 3), 0);
            }
        }
        events(dice_.between(0, 8), 0);
        if (ending == Ending::Jump) {
            std::string top = newLabel();
            song_.label(top);
            loopBody(dice_.between(3, 24), 0);
            song_.jump(top);
        } else if (ending == Ending::EndlessLoop) {
            song_.loopStart(0);
            loopBody(dice_.between(3, 24), 1);
            song_.loopEnd();
        } else if (ending == Ending::End) {
            events(dice_.between(2, 24), 0);
            song_.end();
        } else {
            // Waits far beyond any time limit: never loops, never ends.
            song_.rest(0x0FFFFFFF).end();
        }
    }

    // Events of which at least one waits on every pass.
    void loopBody(int count, int stackUsed) {
        if (!events(count, stackUsed))
            song_.rest(static_cast<uint32_t>(dice_.between(1, 48)));
    }

    uint32_t noteLength() {
        if (dice_.percent(1))
            return 0;
        static constexpr std::array<uint32_t, 6> kLengths = {3, 6, 12, 24, 48, 96};
        return dice_.percent(50) ? kLengths[dice_.below(6)]
                                 : static_cast<uint32_t>(dice_.between(1, 96));
    }

    uint8_t key() { return dice_.byte(24, 108); }
    uint8_t velocity() { return dice_.percent(4) ? 0 : dice_.byte(30, 127); }
    int8_t variableIndex() { return static_cast<int8_t>(dice_.percent(3) ? 40 : dice_.below(8)); }

    // The numbers are drawn one statement at a time: the order in which a call's arguments are
    // evaluated differs between compilers.
    void writeNote(uint32_t length) {
        const uint8_t note = key();
        song_.note(note, velocity(), length);
    }
    // One of `kinds` variable commands from `first`, on a random variable, with a value of
    // -range..range.
    void writeVariableCommand(uint8_t first, uint32_t kinds, int range) {
        const uint8_t command = static_cast<uint8_t>(first + dice_.below(kinds));
        const int8_t index = variableIndex();
        song_.variableCommand(command, index, static_cast<int16_t>(dice_.between(-range, range)));
    }

    // Writes count events; true when one of them waits unconditionally.
    bool events(int count, int stackUsed) {
        bool waited = false;
        for (int i = 0; i < count; ++i)
            waited = event(stackUsed) || waited;
        return waited;
    }

    // One command that can follow an if prefix: true when it is a wait.
    bool simpleCommand() {
        switch (dice_.below(4)) {
            case 0: {
                uint32_t length = noteLength();
                writeNote(length);
                return noteWait_ && length > 0;
            }
            case 1: {
                uint32_t length = static_cast<uint32_t>(dice_.between(1, 48));
                song_.rest(length);
                return true;
            }
            case 2:
                song_.command(0xC1, {dice_.byte(0, 127)});
                return false;
            default:
                writeVariableCommand(0xB0, 7, 20);
                return false;
        }
    }

    bool event(int stackUsed) {
        uint32_t roll = dice_.below(100);
        if (roll < 40) {
            uint32_t length = noteLength();
            writeNote(length);
            return noteWait_ && length > 0;
        }
        if (roll < 50) {
            uint32_t length = dice_.percent(5) ? 0 : static_cast<uint32_t>(dice_.between(1, 96));
            song_.rest(length);
            return length > 0;
        }
        if (roll < 60) {
            static constexpr std::array<uint8_t, 6> kTrackCommands = {0xC0, 0xC1, 0xD5,
                                                                      0xC4, 0xC5, 0xC3};
            uint8_t command = kTrackCommands[dice_.below(6)];
            uint8_t value = command == 0xC3   ? static_cast<uint8_t>(dice_.between(-12, 12))
                            : command == 0xC5 ? dice_.byte(0, 24)
                                              : dice_.byte(0, 127);
            song_.command(command, {value});
            return false;
        }
        if (roll < 64) {
            switch (dice_.below(5)) {
                case 0:
                    song_.command(0xCA, {dice_.byte(0, 127)});
                    break;
                case 1:
                    song_.command(0xCB, {dice_.byte(0, 127)});
                    break;
                case 2:
                    song_.command(0xCC, {dice_.byte(0, 2)});
                    break;
                case 3:
                    song_.command(0xCD, {dice_.byte(0, 8)});
                    break;
                default:
                    song_.command(0xE0, {dice_.byte(0, 40), 0});
                    break;
            }
            return false;
        }
        if (roll < 67) {
            uint8_t value = dice_.percent(20) ? 255 : dice_.byte(0, 127);
            song_.command(static_cast<uint8_t>(0xD0 + dice_.below(4)), {value});
            return false;
        }
        if (roll < 70) {
            song_.program(
                static_cast<uint32_t>(dice_.below(static_cast<uint32_t>(instruments_ + 1))));
            return false;
        }
        if (roll < 72) {
            switch (dice_.below(4)) {
                case 0:
                    song_.command(0xC9, {key()});
                    break;
                case 1:
                    song_.command(0xCE, {dice_.byte(0, 1)});
                    break;
                case 2:
                    song_.command(0xCF, {dice_.byte(0, 60)});
                    break;
                default: {
                    uint16_t sweep = static_cast<uint16_t>(dice_.between(-600, 600));
                    song_.command(0xE3,
                                  {static_cast<uint8_t>(sweep), static_cast<uint8_t>(sweep >> 8)});
                    break;
                }
            }
            return false;
        }
        if (roll < 74) {
            song_.tie(dice_.percent(50));
            return false;
        }
        if (roll < 76) {
            uint32_t which = dice_.below(3);
            if (which == 0)
                song_.tempo(static_cast<uint16_t>(dice_.between(40, 400)));
            else if (which == 1)
                song_.command(0xC2, {dice_.byte(0, 127)});
            else
                song_.command(0xC6, {dice_.byte(0, 100)});
            return false;
        }
        if (roll < 81) {
            writeVariableCommand(0xB0, 7, 20);
            return false;
        }
        if (roll < 86) {
            // A comparison, then a command that runs only when it holds.
            writeVariableCommand(0xB8, 6, 5);
            song_.ifPrefix();
            simpleCommand();
            return false;
        }
        if (roll < 91) {
            switch (dice_.below(4)) {
                case 0: {
                    const uint8_t note = key();
                    const uint8_t noteVelocity = velocity();
                    const int16_t minimum = static_cast<int16_t>(dice_.between(-10, 10));
                    const int16_t maximum = static_cast<int16_t>(dice_.between(1, 48));
                    song_.random(note, noteVelocity, minimum, maximum);
                    break;
                }
                case 1: {
                    const int16_t minimum = static_cast<int16_t>(dice_.between(0, 60));
                    const int16_t maximum = static_cast<int16_t>(dice_.between(60, 127));
                    song_.random(0xC1, minimum, maximum);
                    break;
                }
                case 2: {
                    const int16_t minimum = static_cast<int16_t>(dice_.between(1, 10));
                    const int16_t maximum = static_cast<int16_t>(dice_.between(10, 40));
                    song_.random(0x80, minimum, maximum);
                    break;
                }
                default: {
                    const uint8_t index = static_cast<uint8_t>(variableIndex());
                    const int16_t minimum = static_cast<int16_t>(dice_.between(-8, 0));
                    const int16_t maximum = static_cast<int16_t>(dice_.between(0, 8));
                    song_.random(0xB0, index, minimum, maximum);
                    break;
                }
            }
            return false;
        }
        if (roll < 93) {
            static constexpr std::array<uint8_t, 3> kPrefixed = {0xC1, 0xC0, 0xC4};
            const uint8_t command = kPrefixed[dice_.below(3)];
            song_.variable(command, static_cast<uint8_t>(variableIndex()));
            return false;
        }
        if (roll < 97 && stackUsed < 3) {
            // A flat subroutine needs one stack entry, the others two.
            uint32_t subroutine = dice_.below(stackUsed < 2 ? 3 : 1);
            song_.call(numbered("sub", static_cast<int>(subroutine)));
            return false;
        }
        if (stackUsed < 3) {
            song_.loopStart(dice_.byte(1, 3));
            bool waited = events(dice_.between(1, 6), stackUsed + 1);
            song_.loopEnd();
            return waited;
        }
        return simpleCommand();
    }

    // sub0 is flat; sub1 holds a finite loop; sub2 calls sub0.
    void writeSubroutines() {
        song_.label("sub0");
        events(dice_.between(1, 6), 3);
        song_.ret();
        song_.label("sub1");
        song_.loopStart(dice_.byte(1, 4));
        events(dice_.between(1, 4), 3);
        song_.loopEnd().ret();
        song_.label("sub2");
        events(dice_.between(0, 3), 3);
        song_.call("sub0");
        events(dice_.between(0, 3), 3);
        song_.ret();
    }

    Dice& dice_;
    int instruments_;
    SequenceBuilder song_;
    int labels_ = 0;
    bool noteWait_ = true;
};

}  // namespace

RandomSong randomSong(uint32_t seed) {
    Dice dice(seed);
    RandomSong song;
    const int waveCount = dice.between(1, 6);
    std::vector<std::optional<WaveDescription>> waves;
    for (int i = 0; i < waveCount; ++i)
        waves.push_back(randomWave(dice));
    const int instrumentCount = dice.between(1, 10);
    std::vector<InstrumentDescription> instruments;
    for (int i = 0; i < instrumentCount; ++i)
        instruments.push_back(randomInstrument(dice, waveCount));
    std::vector<uint8_t> commands = SongWriter(dice, instrumentCount).write();

    SdatBuilder sdat;
    sdat.addWaveArchive("WAVE", buildSWAR(waves));
    std::array<uint16_t, 4> waveArcs = {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc,
                                        SdatBuilder::kNoWaveArc};
    if (dice.percent(30))
        waveArcs[1] = 0;
    sdat.addBank("BANK", buildSBNK(instruments), waveArcs);
    uint16_t bank = dice.percent(2) ? 3 : 0;  // now and then a bank number naming no bank
    uint8_t volume = dice.percent(3) ? 0 : dice.byte(40, 127);
    sdat.addSequence("SONG", buildSSEQ(commands), bank, volume);
    sdat.addPlayer("PLAYER");
    song.sdat = sdat.build();
    song.loops = static_cast<uint32_t>(dice.between(1, 3));
    song.fadeLoop = static_cast<uint32_t>(dice.between(5, 15));
    song.fadeOneShot = static_cast<uint32_t>(dice.between(0, 3));
    return song;
}
