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

// Turns a seed into a complete SDAT holding one generated song with its bank and waves. randomSong
// draws the waves first, then the instruments, then the commands through SongWriter, and last the
// settings around them. They share a single Dice, so the order of draws is part of the result:
// adding, dropping or moving one shifts the values drawn after it and gives existing seeds
// different songs. While writing, SongWriter tracks how many stack entries are in use and whether
// a wait is certain, which keeps loops and calls within the player's limits.
class Dice {
  public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    // The count must not be zero, as it is the divisor.
    uint32_t Below(uint32_t count) { return static_cast<uint32_t>(engine_() % count); }
    // Both ends are included, and high must not be below low: Between(2, 8) takes a remainder of
    // 7, which is 0 to 6, and adds 2.
    int Between(int low, int high) {
        return low + static_cast<int>(Below(static_cast<uint32_t>(high - low + 1)));
    }
    // Below(100) gives 0 to 99, so a chance of 3 holds for the values 0, 1 and 2.
    bool Percent(uint32_t chance) { return Below(100) < chance; }
    // A negative bound would wrap in the cast, so signed values are drawn with Between and cast by
    // the caller.
    uint8_t Byte(int low, int high) { return static_cast<uint8_t>(Between(low, high)); }

  private:
    std::mt19937 engine_;
};

// Sample bytes of one of a few shapes: a saw, noise, a decay into silence, or silence.
std::vector<uint8_t> sampleBytes(Dice& dice, size_t size) {
    std::vector<uint8_t> data(size);
    // Of ten values, 0 to 3 give the saw, 4 to 6 noise, 7 and 8 a burst of noise in the first
    // third followed by zeros, and 9 silence.
    const uint32_t shape = dice.Below(10);
    // Drawn for the other shapes too, though only the saw uses it. The noise shapes also take one
    // draw per noisy byte, so the size and shape decide where later draws start.
    const int step = dice.Between(1, 40);
    for (size_t i = 0; i < size; ++i) {
        if (shape < 4)
            data[i] = static_cast<uint8_t>(i * step);
        else if (shape < 7)
            data[i] = static_cast<uint8_t>(dice.Below(256));
        else if (shape < 9)
            data[i] = i < size / 3 ? static_cast<uint8_t>(dice.Below(256)) : 0;
        else
            data[i] = 0;
    }
    return data;
}

WaveDescription randomWave(Dice& dice) {
    // At least two words, so an ADPCM wave still has four bytes of data after its four-byte
    // header.
    const uint32_t words = static_cast<uint32_t>(dice.Between(2, 256));
    uint8_t type = static_cast<uint8_t>(dice.Below(3));
    if (dice.Percent(3))
        type = 3;  // a format no channel plays
    std::vector<uint8_t> data = sampleBytes(dice, words * 4);
    if (type == 2) {  // IMA ADPCM
        // The header: a predictor and a step index, now and then beyond the table's 88.
        int16_t predictor = static_cast<int16_t>(dice.Between(-3000, 3000));
        uint16_t index =
            static_cast<uint16_t>(dice.Percent(5) ? dice.Between(89, 200) : dice.Between(0, 88));
        // Written over the first four sample bytes, low byte first: a predictor of -2 becomes FE
        // FF. The index stays at 200 or below, so its high byte is 0.
        data[0] = static_cast<uint8_t>(predictor);
        data[1] = static_cast<uint8_t>(static_cast<uint16_t>(predictor) >> 8);
        data[2] = static_cast<uint8_t>(index);
        data[3] = static_cast<uint8_t>(index >> 8);
    }
    const bool loop = dice.Percent(60);
    // Stays below the word count, so the loop starts inside the data. It is drawn even when the
    // wave does not loop.
    const uint16_t loopOffset = static_cast<uint16_t>(dice.Below(words));
    WaveDescription wave = WaveDescription::Make(type, std::move(data), loopOffset, loop);
    wave.time =
        static_cast<uint16_t>(dice.Percent(10) ? dice.Between(16, 200) : dice.Between(200, 4000));
    return wave;
}

RegionBody randomBody(Dice& dice, int waveCount) {
    RegionBody body;
    // Valid wave numbers end at waveCount - 1, so the rare waveCount + 2 names no wave: with 3
    // waves it is 5.
    body.swav = static_cast<uint16_t>(dice.Percent(4) ? waveCount + 2 : dice.Below(waveCount));
    // Slot 0 holds the wave archive. The rare other values reach slots that are mostly empty, or 4
    // and 5, which lie past the bank's four slots.
    body.swar = static_cast<uint16_t>(dice.Percent(4) ? dice.Between(1, 5) : 0);
    body.noteNumber = dice.Byte(36, 96);
    // Mostly high values, with the full range mixed in for 30 songs' worth of regions in a hundred
    // on average.
    body.attackRate = dice.Percent(70) ? dice.Byte(110, 127) : dice.Byte(0, 127);
    body.decayRate = dice.Percent(5) ? dice.Byte(128, 255) : dice.Byte(0, 127);
    body.sustainLevel = dice.Byte(0, 127);
    // The rare branch runs up to 255, beyond the usual top of 127.
    body.releaseRate = dice.Percent(94) ? dice.Byte(90, 127) : dice.Byte(0, 255);
    body.pan = dice.Byte(0, 127);
    return body;
}

// Sound type of a drum-set or key-split region: mostly PCM, square wave or noise.
uint16_t randomSoundType(Dice& dice) {
    // Out of 20 values, one gives type 0, eleven give type 1, five give type 2 and three give type
    // 3.
    uint32_t roll = dice.Below(20);
    if (roll == 0)
        return 0;
    if (roll < 12)
        return 1;
    return roll < 17 ? 2 : 3;
}

InstrumentDescription randomInstrument(Dice& dice, int waveCount) {
    // The thresholds are cumulative: 30 percent plain type 1, 15 type 2, 10 type 3, 17 drum sets,
    // 18 key splits, 5 empty and 5 of an unplayed type.
    uint32_t roll = dice.Below(100);
    if (roll < 30)
        return InstrumentDescription::Plain(1, randomBody(dice, waveCount));
    if (roll < 45) {
        RegionBody body = randomBody(dice, waveCount);
        // Replaces the wave number already drawn, since a value of 0 to 7 is wanted here whatever
        // the number of waves.
        body.swav = static_cast<uint16_t>(dice.Below(8));  // the duty
        return InstrumentDescription::Plain(2, body);
    }
    if (roll < 55)
        return InstrumentDescription::Plain(3, randomBody(dice, waveCount));
    if (roll < 72) {
        uint8_t low = dice.Byte(30, 60);
        int count = dice.Between(1, 8);
        std::vector<RegionSound> regions;
        for (int i = 0; i < count; ++i)
            regions.push_back({randomSoundType(dice), randomBody(dice, waveCount)});
        // One region per key, both ends included: low 30 with 8 regions covers keys 30 to 37. At
        // most 67 is reached, so the cast loses nothing.
        return InstrumentDescription::DrumSet(low, static_cast<uint8_t>(low + count - 1), regions);
    }
    if (roll < 90) {
        std::array<uint8_t, 8> keys{};
        int count = dice.Between(1, 8);
        // Each split point lies 1 to 30 above the last, so the keys rise strictly from 21 or
        // higher.
        int key = 20;
        std::vector<RegionSound> regions;
        // Stops once a split reaches 127, as no higher key is left: from 110 a step of 25 is cut
        // to 127 and ends the list. Unused entries stay 0, and there are as many regions as filled
        // entries.
        for (int i = 0; i < count && key < 127; ++i) {
            key = std::min(127, key + dice.Between(1, 30));
            keys[static_cast<size_t>(i)] = static_cast<uint8_t>(key);
            regions.push_back({randomSoundType(dice), randomBody(dice, waveCount)});
        }
        return InstrumentDescription::KeySplit(keys, regions);
    }
    if (roll < 95)
        return InstrumentDescription::Empty();
    // A plain instrument of a sound type no channel plays.
    const uint8_t kind = dice.Byte(4, 15);
    return InstrumentDescription::Plain(kind, randomBody(dice, waveCount));
}

// Writes the command bytes of one song. Stack use is counted so that no call or loop start is
// ever dropped for a full stack, and every pass of a loop waits at least once.
class SongWriter {
  public:
    SongWriter(Dice& dice, int instrumentCount) : dice_(dice), instruments_(instrumentCount) {}

    std::vector<uint8_t> Write() {
        const int trackCount = dice_.Percent(30) ? 1 : dice_.Between(2, 8);
        // The chances are tried in turn, so each applies to what the earlier ones left. About 13
        // songs in 100 pass all three and get no tempo command at the start.
        if (dice_.Percent(1))
            song_.Tempo(0);  // the tracks never take a step
        else if (dice_.Percent(12))
            song_.Tempo(static_cast<uint16_t>(dice_.Between(241, 600)));
        else if (dice_.Percent(85))
            song_.Tempo(static_cast<uint16_t>(dice_.Between(50, 240)));
        // Most songs either loop on every track or end on every track; a few mix both.
        const uint32_t style = dice_.Below(100);
        // The number of the one track that will not end, or -1, which matches no track.
        const int neverEnding = dice_.Percent(2) ? static_cast<int>(dice_.Below(trackCount)) : -1;
        for (int track = 0; track < trackCount; ++track) {
            // Track 0 begins at the first byte and needs no label; the others are reached through
            // the labels that track 0 opens.
            if (track > 0)
                song_.Label(TrackLabel(track));
            // Below(3) can give Jump, EndlessLoop or End but not Never, which is reserved for the
            // track picked above.
            Ending ending = style < 45   ? (dice_.Percent(70) ? Ending::Jump : Ending::EndlessLoop)
                            : style < 90 ? Ending::End
                                         : static_cast<Ending>(dice_.Below(3));
            if (track == neverEnding)
                ending = Ending::Never;
            WriteTrack(track, trackCount, ending);
        }
        // Written even if no track calls them, so that the labels used by Call exist. They follow
        // the last track, whose ending keeps it from running into them.
        WriteSubroutines();
        std::vector<uint8_t> bytes = song_.Bytes();
        // A few songs lose their last bytes and read past their end.
        if (dice_.Percent(2) && bytes.size() > 4)
            bytes.resize(bytes.size() - static_cast<size_t>(dice_.Between(1, 4)));
        return bytes;
    }

  private:
    // Built by appending: g++ 12 warns falsely about literal + std::string here.
    static std::string Numbered(std::string prefix, int number) {
        prefix += std::to_string(number);
        return prefix;
    }
    static std::string TrackLabel(int track) { return Numbered("track", track); }
    // The counter runs across the whole song, so two jumping tracks cannot share a loop label.
    std::string NewLabel() { return Numbered("l", labels_++); }

    enum class Ending { Jump, EndlessLoop, End, Never };

    void WriteTrack(int track, int trackCount, Ending ending) {
        // Kept for the whole track because Event and SimpleCommand need it to tell whether a note
        // waits. The events themselves do not change the setting.
        noteWait_ = !dice_.Percent(10);
        if (!noteWait_)
            song_.NoteWait(false);
        song_.Program(static_cast<uint32_t>(dice_.Below(static_cast<uint32_t>(instruments_))));
        if (dice_.Percent(70))
            song_.Command(0xC1, {dice_.Byte(40, 127)});
        if (dice_.Percent(50))
            song_.Command(0xC0, {dice_.Byte(0, 127)});
        if (track == 0) {
            // Only track 0 opens the others. The occasional events in between can contain waits,
            // so that some tracks start later than their neighbours.
            for (int opened = 1; opened < trackCount; ++opened) {
                song_.OpenTrack(static_cast<uint8_t>(opened), TrackLabel(opened));
                if (dice_.Percent(15))
                    Events(dice_.Between(1, 3), 0);
            }
        }
        // Events before the loop label play once, which puts the loop's start later than the
        // song's start.
        Events(dice_.Between(0, 8), 0);
        if (ending == Ending::Jump) {
            std::string top = NewLabel();
            song_.Label(top);
            LoopBody(dice_.Between(3, 24), 0);
            song_.Jump(top);
        } else if (ending == Ending::EndlessLoop) {
            song_.LoopStart(0);
            // The endless loop holds one stack entry for as long as it plays, so the body starts
            // with 1 in use; the jump above needs none.
            LoopBody(dice_.Between(3, 24), 1);
            song_.LoopEnd();
        } else if (ending == Ending::End) {
            Events(dice_.Between(2, 24), 0);
            song_.End();
        } else {
            // Waits far beyond any time limit: never loops, never ends.
            song_.Rest(0x0FFFFFFF).End();
        }
    }

    // Events of which at least one waits on every pass.
    void LoopBody(int count, int stackUsed) {
        if (!Events(count, stackUsed))
            song_.Rest(static_cast<uint32_t>(dice_.Between(1, 48)));
    }

    // Half of the lengths come from the fixed table and half from 1 to 96; one in a hundred is 0,
    // which callers do not count as a wait.
    uint32_t NoteLength() {
        if (dice_.Percent(1))
            return 0;
        static constexpr std::array<uint32_t, 6> kLengths = {3, 6, 12, 24, 48, 96};
        return dice_.Percent(50) ? kLengths[dice_.Below(6)]
                                 : static_cast<uint32_t>(dice_.Between(1, 96));
    }

    uint8_t Key() { return dice_.Byte(24, 108); }
    uint8_t Velocity() { return dice_.Percent(4) ? 0 : dice_.Byte(30, 127); }
    // Usually one of the variables 0 to 7, so that commands on different tracks often meet on the
    // same one; 40 is the rare outlier.
    int8_t VariableIndex() { return static_cast<int8_t>(dice_.Percent(3) ? 40 : dice_.Below(8)); }

    // The numbers are drawn one statement at a time: the order in which a call's arguments are
    // evaluated differs between compilers.
    void WriteNote(uint32_t length) {
        const uint8_t note = Key();
        song_.Note(note, Velocity(), length);
    }
    // One of `kinds` variable commands from `first`, on a random variable, with a value of
    // -range..range.
    void WriteVariableCommand(uint8_t first, uint32_t kinds, int range) {
        // With first 0xB0 and 7 kinds this gives 0xB0 to 0xB6; with 0xB8 and 6 kinds, 0xB8 to
        // 0xBD.
        const uint8_t command = static_cast<uint8_t>(first + dice_.Below(kinds));
        const int8_t index = VariableIndex();
        song_.VariableCommand(command, index, static_cast<int16_t>(dice_.Between(-range, range)));
    }

    // Writes count events; true when one of them waits unconditionally.
    bool Events(int count, int stackUsed) {
        bool waited = false;
        for (int i = 0; i < count; ++i)
            waited = Event(stackUsed) || waited;
        return waited;
    }

    // One command that can follow an if prefix: true when it is a wait.
    bool SimpleCommand() {
        switch (dice_.Below(4)) {
            case 0: {
                uint32_t length = NoteLength();
                WriteNote(length);
                return noteWait_ && length > 0;
            }
            case 1: {
                uint32_t length = static_cast<uint32_t>(dice_.Between(1, 48));
                song_.Rest(length);
                return true;
            }
            case 2:
                song_.Command(0xC1, {dice_.Byte(0, 127)});
                return false;
            default:
                WriteVariableCommand(0xB0, 7, 20);
                return false;
        }
    }

    // Writes one event picked by a roll of 100 and returns true only when a wait is certain on
    // each pass. A false answer is harmless, as it merely makes LoopBody add a rest, while a wrong
    // true could leave a loop that takes no time.
    bool Event(int stackUsed) {
        uint32_t roll = dice_.Below(100);
        if (roll < 40) {
            uint32_t length = NoteLength();
            WriteNote(length);
            return noteWait_ && length > 0;
        }
        if (roll < 50) {
            uint32_t length = dice_.Percent(5) ? 0 : static_cast<uint32_t>(dice_.Between(1, 96));
            song_.Rest(length);
            return length > 0;
        }
        if (roll < 60) {
            static constexpr std::array<uint8_t, 6> kTrackCommands = {0xC0, 0xC1, 0xD5,
                                                                      0xC4, 0xC5, 0xC3};
            uint8_t command = kTrackCommands[dice_.Below(6)];
            // The signed value is stored as its two's complement byte, so -3 becomes 253.
            uint8_t value = command == 0xC3   ? static_cast<uint8_t>(dice_.Between(-12, 12))
                            : command == 0xC5 ? dice_.Byte(0, 24)
                                              : dice_.Byte(0, 127);
            song_.Command(command, {value});
            return false;
        }
        if (roll < 64) {
            switch (dice_.Below(5)) {
                case 0:
                    song_.Command(0xCA, {dice_.Byte(0, 127)});
                    break;
                case 1:
                    song_.Command(0xCB, {dice_.Byte(0, 127)});
                    break;
                case 2:
                    song_.Command(0xCC, {dice_.Byte(0, 2)});
                    break;
                case 3:
                    song_.Command(0xCD, {dice_.Byte(0, 8)});
                    break;
                default:
                    song_.Command(0xE0, {dice_.Byte(0, 40), 0});
                    break;
            }
            return false;
        }
        if (roll < 67) {
            uint8_t value = dice_.Percent(20) ? 255 : dice_.Byte(0, 127);
            song_.Command(static_cast<uint8_t>(0xD0 + dice_.Below(4)), {value});
            return false;
        }
        if (roll < 70) {
            // Goes one past the last instrument, so some program changes name an entry the bank
            // does not have.
            song_.Program(
                static_cast<uint32_t>(dice_.Below(static_cast<uint32_t>(instruments_ + 1))));
            return false;
        }
        if (roll < 72) {
            switch (dice_.Below(4)) {
                case 0:
                    song_.Command(0xC9, {Key()});
                    break;
                case 1:
                    song_.Command(0xCE, {dice_.Byte(0, 1)});
                    break;
                case 2:
                    song_.Command(0xCF, {dice_.Byte(0, 60)});
                    break;
                default: {
                    uint16_t sweep = static_cast<uint16_t>(dice_.Between(-600, 600));
                    // Low byte first: a sweep of -600 is written as A8 FD.
                    song_.Command(0xE3,
                                  {static_cast<uint8_t>(sweep), static_cast<uint8_t>(sweep >> 8)});
                    break;
                }
            }
            return false;
        }
        if (roll < 74) {
            song_.Tie(dice_.Percent(50));
            return false;
        }
        if (roll < 76) {
            uint32_t which = dice_.Below(3);
            if (which == 0)
                song_.Tempo(static_cast<uint16_t>(dice_.Between(40, 400)));
            else if (which == 1)
                song_.Command(0xC2, {dice_.Byte(0, 127)});
            else
                song_.Command(0xC6, {dice_.Byte(0, 100)});
            return false;
        }
        if (roll < 81) {
            WriteVariableCommand(0xB0, 7, 20);
            return false;
        }
        if (roll < 86) {
            // A comparison, then a command that runs only when it holds.
            WriteVariableCommand(0xB8, 6, 5);
            song_.IfPrefix();
            // The result is dropped because the command runs only when the comparison holds, so
            // even a rest here is not a certain wait.
            SimpleCommand();
            return false;
        }
        if (roll < 91) {
            switch (dice_.Below(4)) {
                case 0: {
                    const uint8_t note = Key();
                    const uint8_t noteVelocity = Velocity();
                    // The bounds are drawn independently here, so the minimum can be negative or
                    // lie above the maximum, such as 10 with 1. The other three cases keep them in
                    // order.
                    const int16_t minimum = static_cast<int16_t>(dice_.Between(-10, 10));
                    const int16_t maximum = static_cast<int16_t>(dice_.Between(1, 48));
                    song_.Random(note, noteVelocity, minimum, maximum);
                    break;
                }
                case 1: {
                    const int16_t minimum = static_cast<int16_t>(dice_.Between(0, 60));
                    const int16_t maximum = static_cast<int16_t>(dice_.Between(60, 127));
                    song_.Random(0xC1, minimum, maximum);
                    break;
                }
                case 2: {
                    const int16_t minimum = static_cast<int16_t>(dice_.Between(1, 10));
                    const int16_t maximum = static_cast<int16_t>(dice_.Between(10, 40));
                    song_.Random(0x80, minimum, maximum);
                    break;
                }
                default: {
                    const uint8_t index = static_cast<uint8_t>(VariableIndex());
                    const int16_t minimum = static_cast<int16_t>(dice_.Between(-8, 0));
                    const int16_t maximum = static_cast<int16_t>(dice_.Between(0, 8));
                    song_.Random(0xB0, index, minimum, maximum);
                    break;
                }
            }
            // Values chosen during playback are not counted as waits, whichever command was
            // written.
            return false;
        }
        if (roll < 93) {
            static constexpr std::array<uint8_t, 3> kPrefixed = {0xC1, 0xC0, 0xC4};
            const uint8_t command = kPrefixed[dice_.Below(3)];
            song_.Variable(command, static_cast<uint8_t>(VariableIndex()));
            return false;
        }
        if (roll < 97 && stackUsed < 3) {
            // A flat subroutine needs one stack entry, the others two.
            uint32_t subroutine = dice_.Below(stackUsed < 2 ? 3 : 1);
            song_.Call(Numbered("sub", static_cast<int>(subroutine)));
            // Whether the subroutine waits is not tracked, so the call counts as no wait.
            return false;
        }
        if (stackUsed < 3) {
            song_.LoopStart(dice_.Byte(1, 3));
            // The body runs at least once, so a wait inside it is a wait for the enclosing loop
            // too. Nesting ends at three levels because the count rises with each one.
            bool waited = Events(dice_.Between(1, 6), stackUsed + 1);
            song_.LoopEnd();
            return waited;
        }
        // With the stack full, the rolls meant for calls and loops end up here.
        return SimpleCommand();
    }

    // sub0 is flat; sub1 holds a finite loop; sub2 calls sub0.
    void WriteSubroutines() {
        song_.Label("sub0");
        Events(dice_.Between(1, 6), 3);
        song_.Ret();
        song_.Label("sub1");
        // A finite loop ends by its count, so it needs no forced rest.
        song_.LoopStart(dice_.Byte(1, 4));
        Events(dice_.Between(1, 4), 3);
        song_.LoopEnd().Ret();
        song_.Label("sub2");
        Events(dice_.Between(0, 3), 3);
        song_.Call("sub0");
        Events(dice_.Between(0, 3), 3);
        song_.Ret();
    }

    // Held by reference, so the draws made here carry on the caller's sequence and randomSong
    // continues after them.
    Dice& dice_;
    int instruments_;
    SequenceBuilder song_;
    int labels_ = 0;
    bool noteWait_ = true;
};

}  // namespace

// Bank, sequence and wave archive refer to each other by number, and being the first of their kind
// they are all number 0.
RandomSong randomSong(uint32_t seed) {
    Dice dice(seed);
    RandomSong song;
    const int waveCount = dice.Between(1, 6);
    std::vector<std::optional<WaveDescription>> waves;
    for (int i = 0; i < waveCount; ++i)
        waves.push_back(randomWave(dice));
    const int instrumentCount = dice.Between(1, 10);
    std::vector<InstrumentDescription> instruments;
    for (int i = 0; i < instrumentCount; ++i)
        instruments.push_back(randomInstrument(dice, waveCount));
    // Drawn before the archive is put together, as the length of the song decides where the draws
    // below start.
    std::vector<uint8_t> commands = SongWriter(dice, instrumentCount).Write();

    SdatBuilder sdat;
    sdat.AddWaveArchive("WAVE", buildSWAR(waves));
    std::array<uint16_t, 4> waveArcs = {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc,
                                        SdatBuilder::kNoWaveArc};
    // Slot 1 then names the same archive as slot 0, so regions that ask for slot 1 find waves
    // instead of an empty slot.
    if (dice.Percent(30))
        waveArcs[1] = 0;
    sdat.AddBank("BANK", buildSBNK(instruments), waveArcs);
    uint16_t bank = dice.Percent(2) ? 3 : 0;  // now and then a bank number naming no bank
    uint8_t volume = dice.Percent(3) ? 0 : dice.Byte(40, 127);
    sdat.AddSequence("SONG", buildSSEQ(commands), bank, volume);
    sdat.AddPlayer("PLAYER");
    song.sdat = sdat.Build();
    // These three come after the archive is built, so changing their ranges leaves the bytes of
    // the song untouched.
    song.loops = static_cast<uint32_t>(dice.Between(1, 3));
    song.fadeLoop = static_cast<uint32_t>(dice.Between(5, 15));
    song.fadeOneShot = static_cast<uint32_t>(dice.Between(0, 3));
    return song;
}
