// Channels: allocation, note starts from the bank's instruments, envelope, modulation, sample
// output and the movement through waves.
#include "timing/TimerChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TimingTestSupport.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "timing/ChannelOutput.h"
#include "timing/TimingTables.h"

namespace {

using Kind = TimerPlayer::ChannelKind;

TEST(TimerPlayerAllocateChannel, IdleChannelsGoInTheKindsOrder) {
    TimerPlayer player;
    // Allocation leaves the channel at loudness 2047, so among channels of equal priority it ranks
    // behind the ones not handed out yet, and the next call gets 5 instead of 4 again.
    EXPECT_EQ(player.AllocateChannel(Kind::Pcm, 64), 4);
    EXPECT_EQ(player.channels[4].loudness, 2047);
    EXPECT_EQ(player.AllocateChannel(Kind::Pcm, 64), 5);  // 4 is now the louder one
    EXPECT_EQ(player.AllocateChannel(Kind::Square, 64), 8);
    EXPECT_EQ(player.AllocateChannel(Kind::Noise, 64), 14);
}

// A request takes over the channel of lowest priority its kind may use, and between equal
// priorities the one of lowest loudness. It is refused with -1 if even that channel's priority is
// above the requested one.
TEST(TimerPlayerAllocateChannel, PriorityAndLoudnessChooseTheChannelToTakeOver) {
    TimerPlayer player;
    for (TimerChannel& channel : player.channels) {
        channel.priority = 100;
        channel.loudness = 100;
    }
    EXPECT_EQ(player.AllocateChannel(Kind::Pcm, 99), -1);
    player.channels[2].loudness = 50;
    // Equal priority is enough to take over: 100 against 100. Channel 2 wins by its loudness of 50
    // against 100.
    EXPECT_EQ(player.AllocateChannel(Kind::Pcm, 100), 2);
    player.channels[13].priority = 1;  // releasing
    EXPECT_EQ(player.AllocateChannel(Kind::Pcm, 1), 13);
    // Square notes may use channel 13 as well as PCM notes. It still has priority 1 after the call
    // before, so a second request of priority 1 takes it again.
    EXPECT_EQ(player.AllocateChannel(Kind::Square, 1), 13);
    // Noise may not use channel 13, and its own channels still have priority 100, so 99 is refused
    // although a channel of priority 1 exists.
    EXPECT_EQ(player.AllocateChannel(Kind::Noise, 99), -1);
    EXPECT_EQ(player.channels[13].noteLength, -1);
}

// A bank of instruments that can and cannot be played, over one wave archive in slot 0.
class NoteStart : public ::testing::Test {
  protected:
    // The sequence is a lone end of track and is never run: the tests call the track's note
    // methods on the player directly. Each region below is a copy of the playable one with a
    // single thing changed, so a refused note has one cause.
    NoteStart() : timed(SequenceBuilder().End().Bytes()) {
        RegionBody pcm;
        pcm.noteNumber = 60;
        RegionBody missingWave = pcm;
        // The archive built below holds waves 0 and 1 only.
        missingWave.swav = 5;
        RegionBody emptySlot = pcm;
        // Slot 1 is a valid slot number, but only slot 0 is given an archive.
        emptySlot.swar = 1;
        RegionBody slotBeyondFour = pcm;
        slotBeyondFour.swar = 7;
        RegionBody unknownWaveType = pcm;
        unknownWaveType.swav = 1;
        std::vector<RegionSound> drums = {{1, pcm}, {1, pcm}, {2, pcm}};
        // The second region gets a base key of its own, so that a test can tell which region a key
        // chose.
        drums[1].body.noteNumber = 50;
        // Keys up to 40 use the first region and 41 to 80 the second. The sound types 1, 2 and 3
        // stand for PCM, square wave and noise.
        std::vector<RegionSound> split = {{1, pcm}, {3, pcm}};
        bank = readBank(buildSBNK({
            InstrumentDescription::Plain(1, pcm),              // 0
            InstrumentDescription::Plain(1, missingWave),      // 1
            InstrumentDescription::Plain(1, emptySlot),        // 2
            InstrumentDescription::Empty(),                    // 3
            InstrumentDescription::Plain(4, pcm),              // 4: no such sound type
            InstrumentDescription::DrumSet(36, 38, drums),     // 5
            InstrumentDescription::KeySplit({40, 80}, split),  // 6
            InstrumentDescription::Plain(1, slotBeyondFour),   // 7
            InstrumentDescription::Plain(1, unknownWaveType),  // 8
        }));
        WaveDescription unknownType = WaveDescription::Make(0, {1, 2, 3, 4});
        unknownType.waveType = 3;
        archive = readWaveArchive(
            buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4}, 0, true), unknownType}));
        // The player is given addresses, not copies, so the bank and the archive are members that
        // stay in place while a test starts notes.
        timed.player->bank = &bank;
        timed.player->waveArchives[0] = &archive;
        timed.player->silenceMode = true;
    }

    TimerTrack& Track() { return timed.player->tracks[0]; }
    // Looks at the control word as well as the state, because a channel that played and ended is
    // idle again but keeps its control word.
    bool AllIdle() const {
        for (const TimerChannel& channel : timed.player->channels)
            if (channel.state != TimerChannel::kIdle || channel.control != 0)
                return false;
        return true;
    }

    TimedSequence timed;
    SBNK bank;
    SWAR archive;
};

TEST_F(NoteStart, NotesThatCannotBePlayedChangeNoChannel) {
    struct Case {
        const char* name;
        uint16_t program;
        int key;
    };
    const Case cases[] = {
        {"program beyond the bank", 9, 60},    {"missing wave", 1, 60},
        {"empty wave-archive slot", 2, 60},    {"empty instrument", 3, 60},
        {"unknown sound type", 4, 60},         {"key below the drum set", 5, 35},
        {"key above the drum set", 5, 39},     {"key above the key split", 6, 81},
        {"wave-archive slot beyond 3", 7, 60}, {"wave without decoded samples", 8, 60},
    };
    // The cases share one player, so a channel that one of them changed would also show in the
    // cases after it.
    for (const Case& test : cases) {
        Track().program = test.program;
        EXPECT_EQ(Track().NoteOn(test.key, 100, 10), -1) << test.name;
        EXPECT_TRUE(AllIdle()) << test.name;
    }
    // Program 0 is playable with the bank in place, so this refusal can only come from the missing
    // bank.
    timed.player->bank = nullptr;
    Track().program = 0;
    EXPECT_EQ(Track().NoteOn(60, 100, 10), -1) << "no bank";
    EXPECT_TRUE(AllIdle());
}

TEST_F(NoteStart, RegionsOfDrumSetsAndKeySplitsDecideTheKind) {
    Track().program = 5;
    // The drum set starts at key 36, so key 37 is its region 1, the one with base key 50.
    EXPECT_EQ(Track().NoteOn(37, 100, 10), 4);
    EXPECT_EQ(timed.player->channels[4].baseKey, 50);
    EXPECT_EQ(Track().NoteOn(38, 100, 10), 8);  // square-wave region
    // The region says 60, but a square-wave note takes the fixed base key 69.
    EXPECT_EQ(timed.player->channels[8].baseKey, 69);
    Track().program = 6;
    // Key 10 lies below the first split limit of 40 and gets the PCM region. The note goes to
    // channel 5 because the drum note above already holds 4.
    EXPECT_EQ(Track().NoteOn(10, 100, 10), 5);
    EXPECT_EQ(Track().NoteOn(41, 100, 10), 14);  // noise region
}

TEST_F(NoteStart, PcmNoteTakesTheWaveAndTheTracksState) {
    Track().volume = 100;
    Track().pitchBend = -3;
    Track().pitchBendRange = 5;
    // Attack value 127 is turned into rate 0 in the channel, the rate at which the envelope
    // reaches full level in one update.
    Track().attack = 127;
    EXPECT_EQ(Track().NoteOn(62, 64, 30), 4);
    const TimerChannel& channel = timed.player->channels[4];
    EXPECT_EQ(channel.state, TimerChannel::kStart);
    EXPECT_EQ(channel.owner, 0);
    EXPECT_EQ(channel.priority, 64);
    EXPECT_EQ(channel.noteLength, 30);
    // The note starts three samples ahead of the wave's first one.
    EXPECT_EQ(channel.position, -3.0);
    EXPECT_EQ(channel.repeatMode, TimerChannel::kRepeatLoop);
    EXPECT_EQ(channel.started, 1);
    EXPECT_EQ(channel.velocityVolume, SquaredVolumeDbTable[64]);
    EXPECT_EQ(channel.trackVolume, SquaredVolumeDbTable[100]);
    // Pitch counts 64 units to a semitone: key 62 is 2 semitones above base key 60, giving 128.
    // The bend of -3 times its range 5 is halved with rounding down, giving -8, so the pitch is
    // 120.
    EXPECT_EQ(channel.pitch, 2 * 64 + ((-3 * 5) >> 1));  // -15 >> 1 = -8
    EXPECT_EQ(channel.attack, 0);
    EXPECT_EQ(channel.decay, 65535);
    EXPECT_EQ(Track().lastKey, 62);
}

TEST_F(NoteStart, PortamentoSweepsFromTheLastKey) {
    Track().modeFlags |= TimerTrack::kPortamento;
    Track().lastKey = 64;
    Track().portamentoTime = 10;
    EXPECT_EQ(Track().NoteOn(60, 100, 30), 4);
    // The sweep is the way back to the last key, (64 - 60) * 64 units.
    EXPECT_EQ(timed.player->channels[4].sweepPitch, 256);
    // 25600 / 2048 = 12.5, cut to 12: the length grows with the size of the sweep and with the
    // square of the portamento time.
    EXPECT_EQ(timed.player->channels[4].sweepLength, (256u * 10 * 10) >> 11);
    EXPECT_FALSE(timed.player->channels[4].manualSweep);
    Track().portamentoTime = 0;
    EXPECT_EQ(Track().NoteOn(62, 100, 30), 5);
    // The first note made 60 the last key, so this sweep is (60 - 62) * 64. With portamento time 0
    // it takes the note's own length of 30.
    EXPECT_EQ(timed.player->channels[5].sweepPitch, -128);
    EXPECT_TRUE(timed.player->channels[5].manualSweep);
    EXPECT_EQ(timed.player->channels[5].sweepLength, 30u);
}

// With no channel held by the track, a tie note starts one with length -1, so that no length ends
// it. With one held, it changes the key, pitch and velocity of that channel and leaves the
// envelope where it is.
TEST_F(NoteStart, TieNoteStartsANoteWithoutLengthThenRetunesIt) {
    Track().NoteOnTie(60, 100);
    const TimerChannel& channel = timed.player->channels[4];
    EXPECT_EQ(channel.state, TimerChannel::kStart);
    EXPECT_EQ(channel.noteLength, -1);
    // Set by hand, as no channel update runs here. If the second tie note restarted the channel,
    // the state would go back to kStart.
    timed.player->channels[4].state = TimerChannel::kSustain;
    Track().NoteOnTie(67, 90);
    EXPECT_EQ(timed.player->channels[5].state, TimerChannel::kIdle);
    EXPECT_EQ(channel.state, TimerChannel::kSustain);
    EXPECT_EQ(channel.key, 67);
    EXPECT_EQ(channel.pitch, 7 * 64);
    EXPECT_EQ(channel.velocityVolume, SquaredVolumeDbTable[90]);
    // The new pitch reaches the channel's timer only through this pending mark.
    EXPECT_TRUE(channel.pending & TimerChannel::kPendingTimer);
    EXPECT_EQ(Track().lastKey, 67);
    Track().ReleaseChannels();
    EXPECT_EQ(channel.state, TimerChannel::kRelease);
    // Priority 1 puts a releasing channel among the first to be taken over by new notes.
    EXPECT_EQ(channel.priority, 1);
}

TEST(TimerChannelEnvelope, AttackValue127ReachesFullLevelAtOnce) {
    TimerChannel channel;
    // The arguments of ControlWord are the sample format, the repeat mode and the duty.
    channel.SetControlWord(TimerChannel::ControlWord(0, 1, 0));
    channel.state = TimerChannel::kStart;
    channel.attack = attackRate(127);
    // One update carries the channel through start and attack: rate 0 multiplies the amplitude to
    // 0, which is full level, and the decay state follows at once.
    channel.Update();
    EXPECT_EQ(channel.amplitude, 0);
    EXPECT_EQ(channel.state, TimerChannel::kDecay);
}

// The amplitude has 128 units to a decibel step, and an attack update multiplies it by rate / 256
// until amplitude >> 7 changes. From -92544 (step -723) one multiplication is enough, as -92182
// lies in step -721.
TEST(TimerChannelEnvelope, AttackStepsUntilTheDecibelValueChanges) {
    TimerChannel channel;
    channel.SetControlWord(TimerChannel::ControlWord(0, 1, 0));
    channel.state = TimerChannel::kStart;
    channel.attack = attackRate(0);  // 255
    channel.Update();
    EXPECT_EQ(channel.amplitude, -92182);  // -92544 * 255 / 256, toward zero
    EXPECT_EQ(channel.state, TimerChannel::kAttack);
    // Near full level one step of the multiplier moves less than one decibel bucket.
    channel.amplitude = -128;
    // Values from -128 to -1 share step -1. Each multiplication moves the amplitude by just 1 here
    // (-128 * 255 / 256 gives -127), so this one update repeats it until 0 is reached. Stopping
    // after a single multiplication would make the end of a slow attack last far longer.
    channel.Update();
    EXPECT_EQ(channel.amplitude, 0);
    EXPECT_EQ(channel.state, TimerChannel::kDecay);
}

TEST(TimerChannelEnvelope, SustainZeroDecaysFarBelowSilenceWithoutEnding) {
    TimerChannel channel;
    channel.SetControlWord(TimerChannel::ControlWord(0, 1, 0));
    channel.state = TimerChannel::kDecay;
    channel.decay = 65535;
    channel.sustain = 0;
    // The sustain level is 4194304 below full. At 65535 an update, even a start from full level
    // gets there in 65 updates, and the rest show that the level then holds.
    for (int i = 0; i < 100; ++i)
        channel.Update();
    EXPECT_EQ(channel.state, TimerChannel::kSustain);
    EXPECT_EQ(channel.amplitude, -32768 * 128);
    EXPECT_EQ(channel.volume, 0);  // volume index clamped to 0
}

// The note ends only below -92543, not at it: the first update gives -60000 - 32543 = -92543 and
// the release goes on, the second goes past it.
TEST(TimerChannelEnvelope, ReleaseEndsBelowMinus92543) {
    TimerChannel channel;
    channel.SetControlWord(TimerChannel::ControlWord(0, 1, 0));
    channel.state = TimerChannel::kRelease;
    channel.owner = 3;
    channel.amplitude = -60000;
    channel.release = 32543;
    channel.Update();
    EXPECT_EQ(channel.state, TimerChannel::kRelease);
    channel.Update();
    EXPECT_EQ(channel.state, TimerChannel::kIdle);
    // 255 means that no track owns the channel, so later changes of track 3 no longer reach it.
    EXPECT_EQ(channel.owner, 255);
    EXPECT_EQ(channel.noteLength, -1);
    EXPECT_NE(channel.control, 0u);  // the control word itself is kept
}

TEST(TimerChannelModulation, DelayOfTenFirstActsInTheEleventhUpdate) {
    TimerChannel channel;
    channel.SetControlWord(TimerChannel::ControlWord(0, 1, 0));
    channel.state = TimerChannel::kSustain;
    channel.modulationDepth = 10;
    channel.modulationRange = 1;
    channel.modulationSpeed = 16;
    channel.modulationDelay = 10;
    // The delay holds the phase for as many updates as its value, and the update after those is
    // the first to move it.
    for (int update = 1; update <= 10; ++update) {
        channel.Update();
        EXPECT_EQ(channel.modulationPhase, 0) << update;
    }
    channel.Update();
    // The phase advances by speed * 64 in an update.
    EXPECT_EQ(channel.modulationPhase, 16 * 64);
}

// The phase has a table index above its low eight fraction bits. It wraps at index 128, which is
// 0x8000, and keeps the fraction.
TEST(TimerChannelModulation, PhaseWrapsAfter128Steps) {
    TimerChannel channel;
    channel.SetControlWord(TimerChannel::ControlWord(0, 1, 0));
    channel.state = TimerChannel::kSustain;
    channel.modulationDepth = 1;
    channel.modulationSpeed = 255;
    channel.modulationPhase = 0x7FF0;
    channel.Update();
    // 0x7FF0 + 255 * 64 = 0xBFB0: index (0xBF mod 128) = 0x3F, fraction 0xB0.
    EXPECT_EQ(channel.modulationPhase, 0x3FB0);
}

TEST(TimerChannelModulation, TypeChangeMarksTheOldAndNewTargets) {
    TimedSequence timed(SequenceBuilder().End().Bytes());
    TimerChannel& channel = timed.player->channels[4];
    channel.owner = 0;
    channel.state = TimerChannel::kSustain;
    TimerTrack& track = timed.player->tracks[0];
    track.modulationType = 2;
    track.updateFlags = TimerTrack::kUpdateModulation;
    timed.player->ApplyTrackChanges();
    // The old modulation acted on the pitch, so the timer must be set once more without it, and
    // the pan must take up the new one. Marking only the new target would leave the last pitch
    // offset in the timer.
    EXPECT_EQ(channel.pending, TimerChannel::kPendingTimer | TimerChannel::kPendingPan);
    EXPECT_EQ(channel.modulationType, 2);
    // The flags are cleared once applied, so a change is handed to the channels a single time.
    EXPECT_EQ(track.updateFlags, 0u);
}

// A note's length counts sequencer steps of its owner, not calls of ApplyTrackChanges. A call
// counts only if the track has set kUpdateRan since the last one, which is why the test raises the
// flag again before the second step.
TEST(TimerChannelNoteLength, CountsTheOwnersStepsAndReleasesAtZero) {
    TimedSequence timed(SequenceBuilder().End().Bytes());
    TimerChannel& counted = timed.player->channels[4];
    TimerChannel& endless = timed.player->channels[5];
    for (TimerChannel* channel : {&counted, &endless}) {
        channel->owner = 0;
        channel->state = TimerChannel::kSustain;
        channel->priority = 64;
    }
    counted.noteLength = 2;
    endless.noteLength = 0;  // counts down to -1, -2, ... and is never released by its length
    TimerTrack& track = timed.player->tracks[0];
    track.updateFlags = TimerTrack::kUpdateRan;
    timed.player->ApplyTrackChanges();
    EXPECT_EQ(counted.noteLength, 1);
    timed.player->ApplyTrackChanges();  // the track did not run: nothing counted
    EXPECT_EQ(counted.noteLength, 1);
    track.updateFlags = TimerTrack::kUpdateRan;
    timed.player->ApplyTrackChanges();
    // The length went 2, 1, 0. On reaching 0 the channel is released and its length becomes -1,
    // while the endless note passed 0 on its first count.
    EXPECT_EQ(counted.state, TimerChannel::kRelease);
    EXPECT_EQ(counted.noteLength, -1);
    EXPECT_EQ(counted.priority, 1);
    EXPECT_EQ(endless.state, TimerChannel::kSustain);
    EXPECT_EQ(endless.noteLength, -2);
}

TEST(TimerChannelOutput, SquareWaveFollowsItsDutyAndLowChannelsStaySilent) {
    TimerChannel channel;
    channel.number = 9;
    channel.SetControlWord(TimerChannel::ControlWord(TimerChannel::kFormatPsg, 0, 2));
    // With duty 2 the wave is low for five of its eight phases and then high for three.
    const int expected[] = {-32767, -32767, -32767, -32767, -32767, 32767, 32767, 32767};
    for (int i = 0; i < 16; ++i) {
        // The half shows that the fraction is dropped, and 16 phases show that the period repeats.
        channel.position = i + 0.5;
        EXPECT_EQ(channel.GetSample(), expected[i % 8]) << i;
    }
    // Before the start of the note, at a negative position, the output is silent.
    channel.position = -0.5;
    EXPECT_EQ(channel.GetSample(), 0);
    // Position 6 is a high phase on channel 9, so the 0 comes from the channel number: below 8
    // there is no square wave.
    channel.number = 3;
    channel.position = 6.0;
    EXPECT_EQ(channel.GetSample(), 0);
}

// Each sample steps the register by how far the position has moved past the remembered one. A
// position at or below it takes no step but is remembered, so counting goes on from there and the
// register is never wound back.
TEST(TimerChannelOutput, NoiseStepsOnlyForwardAndRepeatsItsLastOutput) {
    // From 0x7FFF the register gives 14 low outputs, then high ones.
    TimerChannel channel;
    channel.number = 14;
    channel.SetControlWord(TimerChannel::ControlWord(TimerChannel::kFormatPsg, 0, 0));
    channel.noiseRegister = 0x7FFF;
    // Fourteen steps at once from remembered position 0, up to the last low output.
    channel.position = 14.0;
    EXPECT_EQ(channel.GetSample(), -32767);
    channel.position = 3.0;  // not above the remembered position: no step
    EXPECT_EQ(channel.GetSample(), -32767);
    EXPECT_EQ(channel.noisePosition, 3u);
    channel.position = 4.0;  // one step: the 15th
    EXPECT_EQ(channel.GetSample(), 32767);
}

TEST(TimerChannelOutput, NoiseStepsManyAtOnceAsOneByOne) {
    // The register stepped one step at a time, as the hardware does.
    auto stepOnce = [](uint16_t& reg, int16_t& output) {
        // The bit shifted out decides both the feedback and the output: a one gives low, a zero
        // gives high.
        if (reg & 1) {
            reg = static_cast<uint16_t>((reg >> 1) ^ 0x6000);
            output = -32767;
        } else {
            reg = static_cast<uint16_t>(reg >> 1);
            output = 32767;
        }
    };
    // 0xFFFF has a bit above the 15 that the register uses; the first shift moves it down and
    // nothing refills it.
    for (uint16_t start :
         {uint16_t{0x7FFF}, uint16_t{0x0001}, uint16_t{0x4A5B}, uint16_t{0xFFFF}}) {
        // The counts run from a single step to several times the register's 15 bits, so short and
        // long jumps are both compared.
        for (uint32_t steps = 1; steps <= 100; ++steps) {
            uint16_t reg = start;
            int16_t output = 0;
            for (uint32_t i = 0; i < steps; ++i)
                stepOnce(reg, output);
            TimerChannel channel;
            channel.noiseRegister = start;
            channel.StepNoise(steps);
            ASSERT_EQ(channel.noiseRegister, reg) << start << " " << steps;
            ASSERT_EQ(channel.noiseOutput, output) << start << " " << steps;
        }
    }
}

// The loop covers positions 10 to 15. Steps past the end must go back by as many loop lengths as
// needed: 14.5 + 7 = 21.5, less twice 5, is 11.5.
TEST(TimerChannelOutput, LoopingWaveStepsBackByItsLoopLength) {
    TimerChannel channel;
    channel.SetControlWord(TimerChannel::ControlWord(1, TimerChannel::kRepeatLoop, 0));
    channel.state = TimerChannel::kSustain;
    channel.playingLoopLength = 5;
    channel.playingTotalLength = 15;
    channel.position = 14.5;
    channel.increment = 7.0;
    channel.Advance();
    EXPECT_EQ(channel.position, 11.5);
    channel.increment = 5000.25;
    channel.Advance();
    // 11.5 + 5000.25 = 5011.75, less 1000 loops of 5. The fraction must survive, or the pitch
    // would drift.
    EXPECT_EQ(channel.position, 11.75);
    EXPECT_EQ(channel.state, TimerChannel::kSustain);
}

TEST(TimerChannelOutput, WaveEndEndsAOneShotAndALoopWithoutLength) {
    for (uint8_t repeat : {TimerChannel::kRepeatOneShot, TimerChannel::kRepeatLoop}) {
        TimerChannel channel;
        channel.SetControlWord(TimerChannel::ControlWord(1, repeat, 0));
        channel.state = TimerChannel::kSustain;
        // A loop of length 0 offers nothing to step back by, so it has to end like a one-shot
        // instead of stepping forever.
        channel.playingLoopLength = repeat == TimerChannel::kRepeatLoop ? 0 : 10;
        channel.playingTotalLength = 10;
        channel.position = 8.0;
        // 8 + 2 lands exactly on the total length of 10, which already counts as the end.
        channel.increment = 2.0;
        channel.Advance();
        EXPECT_EQ(channel.state, TimerChannel::kIdle);
    }
}

// The wave claims a loop of 100 samples but holds data for four. Positions 4 to 99 are inside the
// loop, so the note goes on, yet reading there must give 0 and not touch memory past the data.
TEST(TimerChannelOutput, PositionBeyondTheDecodedSamplesIsSilent) {
    SWAV wave;
    wave.waveType = SWAV::kPcm16;
    wave.loop = 1;
    wave.loopLengthSamples = 100;
    wave.data = {0xE8, 0x03, 0xD0, 0x07, 0xB8, 0x0B, 0xA0, 0x0F};  // 1000, 2000, 3000, 4000
    TimerChannel channel;
    channel.wave = &wave;
    channel.loopLength = 100;
    channel.SetControlWord(TimerChannel::ControlWord(1, TimerChannel::kRepeatLoop, 0));
    channel.state = TimerChannel::kStart;
    // The update takes the wave over for playing, so the position is set only after it.
    channel.Update();
    // Samples are not interpolated: 3.9 reads sample 3.
    channel.position = 3.9;
    EXPECT_EQ(channel.GetSample(), 4000);
    channel.position = 4.0;
    EXPECT_EQ(channel.GetSample(), 0);
    channel.position = 99.0;
    EXPECT_EQ(channel.GetSample(), 0);
}

// RunShortRelease may decline a case, and then must leave the channel untouched. When it accepts,
// the channel and the two sums must match those of RunRelease bit for bit. Random channels are put
// through both.
TEST(TimerChannelOutput, ShortReleaseGivesWhatTheFullReleasePathGives) {
    // Notes in release on every kind of channel, near the end of the wave and of the envelope.
    SWAV wave;
    wave.waveType = SWAV::kPcm16;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 64; ++i) {
        // A sawtooth from -24000 to 21000 over 16 samples, so neighbouring positions give
        // different values.
        const auto value = static_cast<uint16_t>((i % 16 - 8) * 3000);
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    wave.data = bytes;
    // The fixed seed makes every run draw the same rounds, so a failing round number can be
    // repeated.
    std::mt19937 random(2024);
    int shortened = 0, wrapped = 0;
    for (int round = 0; round < 20000; ++round) {
        const uint8_t number = static_cast<uint8_t>(random() % 16);
        const bool psg = number >= 8 && random() % 2 == 0;
        const bool loop = random() % 2 == 0;
        TimerChannel channel;
        channel.number = number;
        channel.wave = psg ? nullptr : &wave;
        channel.loopStart = 8;
        // A one-shot ends at 8 + 56 = 64, the number of samples in the data. Loops draw 0 to 56,
        // which includes the loop without length.
        channel.loopLength = loop ? static_cast<uint32_t>(random() % 57) : 56;
        channel.SetControlWord(TimerChannel::ControlWord(
            psg ? TimerChannel::kFormatPsg : uint8_t{1},
            loop ? TimerChannel::kRepeatLoop : TimerChannel::kRepeatOneShot,
            static_cast<uint8_t>(random() % 8)));
        // The start goes through Update so that the wave is taken over as for a real note. The
        // values set afterwards replace what the start left in the channel.
        channel.state = TimerChannel::kStart;
        channel.Update();
        channel.state = TimerChannel::kRelease;
        channel.release = static_cast<uint16_t>(random() % 3 == 0 ? 65535 : random() % 4000);
        // The range reaches slightly past -92543, where a release ends.
        channel.amplitude = -static_cast<int32_t>(random() % 92600);
        channel.velocityVolume = static_cast<int16_t>(-static_cast<int>(random() % 200));
        channel.trackVolume = static_cast<int16_t>(-static_cast<int>(random() % 300));
        channel.SetControlWord((channel.control & ~0xFFu) | (random() % 128) |
                               ((random() % 4) << TimerChannel::kDividerShift) |
                               ((random() % 128) << TimerChannel::kPanShift));
        // From -2 to 67.875: before the wave, inside it and beyond its 64 samples. Eighths, like
        // the 256ths of the increment, are exact in binary.
        channel.position = static_cast<double>(random() % 70) - 2.0 + (random() % 8) / 8.0;
        channel.increment = (random() % 4000) / 256.0;
        // Never 0, as a register of 0 would stay 0 and give the same output forever.
        channel.noiseRegister = static_cast<uint16_t>(random() % 0x7FFF + 1);
        channel.noisePosition = static_cast<uint32_t>(random() % 80);
        const int count = 1 + static_cast<int>(random() % 12);

        TimerChannel shortPath, fullPath;
        // Copied as bytes, because the comparisons below are by bytes too and an ordinary copy
        // need not carry over padding.
        std::memcpy(&shortPath, &channel, sizeof(TimerChannel));
        std::memcpy(&fullPath, &channel, sizeof(TimerChannel));
        int32_t shortLeft = 7, shortRight = -7;
        std::array<int32_t, 12> left{}, right{};
        // Both paths start from the same values other than 0, so replacing a sum where the other
        // path adds to it would show. Only the last of the count entries is compared.
        left[count - 1] = 7;
        right[count - 1] = -7;
        if (!shortPath.RunShortRelease(shortLeft, shortRight, count)) {
            // A declined channel still has to go through the full path, so not even one byte may
            // have changed.
            ASSERT_EQ(std::memcmp(&shortPath, &channel, sizeof(TimerChannel)), 0) << round;
            continue;
        }
        ++shortened;
        // A position lower than before shows that the wave went back through its loop.
        wrapped += shortPath.position < channel.position;
        ASSERT_EQ(fullPath.RunRelease(left.data(), right.data(), 0, count, count - 1), count);
        ASSERT_EQ(std::memcmp(&shortPath, &fullPath, sizeof(TimerChannel)), 0) << round;
        ASSERT_EQ(shortLeft, left[count - 1]) << round;
        ASSERT_EQ(shortRight, right[count - 1]) << round;
    }
    // Without these floors the test would also pass if the short path declined nearly every round
    // and nothing was compared.
    EXPECT_GT(shortened, 3000);
    EXPECT_GT(wrapped, 500);
}

// One channel plays all the notes in turn, so anything kept from the wave before would show. The
// order covers a change to a shorter wave, the same wave twice, and no wave after a wave.
TEST(TimerChannelOutput, EachNoteStartPlaysItsOwnWave) {
    // 1000, 2000 and 3000, 4000, 5000: notes on a wave, on another, on the first again, on none.
    std::array<SWAV, 2> waves;
    waves[0].waveType = waves[1].waveType = SWAV::kPcm16;
    waves[0].data = std::vector<uint8_t>{0xE8, 0x03, 0xD0, 0x07};
    waves[1].data = std::vector<uint8_t>{0xB8, 0x0B, 0xA0, 0x0F, 0x88, 0x13};
    TimerChannel channel;
    const std::array<const SWAV*, 6> notes = {&waves[0], &waves[1], &waves[0],
                                              &waves[0], nullptr,   &waves[1]};
    for (const SWAV* wave : notes) {
        channel.wave = wave;
        channel.SetControlWord(TimerChannel::ControlWord(1, TimerChannel::kRepeatOneShot, 0));
        channel.state = TimerChannel::kStart;
        channel.Update();
        channel.position = 1.0;
        const int32_t expected = wave == nullptr ? 0 : wave == &waves[0] ? 2000 : 4000;
        EXPECT_EQ(channel.GetSample(), expected);
        channel.position = 2.0;
        // Position 2 is past the two samples of the first wave but is the last sample of the
        // second, so 5000 here for a note on the first wave would mean that old data is still in
        // use.
        EXPECT_EQ(channel.GetSample(), wave == &waves[1] ? 5000 : 0);
    }
}

}  // namespace
