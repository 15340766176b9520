// The player clock, loop and end detection, and the track interpreter's commands, checked by the
// tick at which a hand-built sequence loops or ends. At tempo 120 the tempo counter passes 240
// in tick 4 and then every second tick, so sequencer step k carries the time of 3 + 2k ticks.
#include "timing/TimerPlayer.h"

#include <gtest/gtest.h>

#include "TimingTestSupport.h"
#include "support/SequenceBuilder.h"
#include "timing/TimingTables.h"

namespace {

// Step k of the default tempo happens after 3 + 2k ticks.
double step(int k) {
    return ticks(3 + 2 * k);
}

void expectResult(const TimingResult& result, double seconds, int oneShot) {
    EXPECT_EQ(result.seconds, seconds);
    EXPECT_EQ(result.oneShot, oneShot);
}

TEST(TimerPlayerClock, FirstStepIsInTheFourthTick) {
    TimedSequence timed(SequenceBuilder().End().Bytes());
    expectResult(timed.Run(2), ticks(3), 1);
    EXPECT_EQ(timed.player->eventLogs[0].count, 1u);
}

TEST(TimerPlayerClock, StepsEverySecondTickAtTempo120) {
    TimedSequence timed(SequenceBuilder().Rest(1).End().Bytes());
    expectResult(timed.Run(2), step(1), 1);
}

TEST(TimerPlayerClock, TempoAbove240TakesSeveralStepsInOneTick) {
    // Tempo 300 from step 0 (tick 4, counter 120 + 300): steps in ticks 5, 6, then two in tick 7
    // (counter 540 -> 300 -> 60), so steps 3 and 4 both carry 6 ticks; step 5 is in tick 8.
    struct Case {
        uint32_t rest;
        int ticksAtEnd;
    };
    for (Case test : {Case{2, 5}, Case{3, 6}, Case{4, 6}, Case{5, 7}}) {
        TimedSequence timed(SequenceBuilder().Tempo(300).Rest(test.rest).End().Bytes());
        expectResult(timed.Run(1), ticks(test.ticksAtEnd), 1);
        EXPECT_EQ(timed.player->tempo, 300);
    }
}

TEST(TimerPlayerClock, TickRulesAgreeWithTakingOneStepAtATime) {
    // The runs of quiet ticks count a tick's steps at once; Tick takes them one at a time while
    // the counter passes the step cost. Both must agree for every counter the 16 bits can hold.
    for (uint32_t counter = 0; counter <= 0xFFFF; ++counter) {
        uint32_t left = counter, steps = 0;
        while (left > timing::kStepCost) {
            left -= timing::kStepCost;
            ++steps;
        }
        ASSERT_EQ(timing::stepsInTick(counter), steps) << counter;
        if (counter <= 2 * timing::kStepCost) {
            ASSERT_EQ(timing::stepsInSlowTick(counter), steps) << counter;
        }
        ASSERT_EQ(timing::counterAfterTick(counter, steps, 300), (left + 300) & 0xFFFF) << counter;
    }
}

TEST(TimerPlayerLoops, JumpLoopTimedToTheWantedLoopCount) {
    // The jump runs in steps 2, 4, 6, ...
    for (uint32_t loops : {1u, 2u, 3u}) {
        TimedSequence timed(SequenceBuilder().Label("top").Rest(2).Jump("top").Bytes());
        expectResult(timed.Run(loops), step(2 * static_cast<int>(loops)), 0);
        EXPECT_EQ(timed.player->eventLogs[0].count, loops);
    }
}

TEST(TimerPlayerLoops, ForwardJumpCountsAsLoop) {
    TimedSequence timed(
        SequenceBuilder().Rest(1).Jump("ahead").End().Label("ahead").Rest(1000).End().Bytes());
    expectResult(timed.Run(1), step(1), 0);
}

TEST(TimerPlayerLoops, LoopStartWithCountZeroLoopsForever) {
    // The loop end runs in steps 3, 6, ...; each pass raises the loop marker.
    TimedSequence timed(SequenceBuilder().LoopStart(0).Rest(3).LoopEnd().End().Bytes());
    expectResult(timed.Run(2), step(6), 0);
}

TEST(TimerPlayerLoops, LoopStartWithCountTwoPlaysTheBodyTwice) {
    TimedSequence timed(SequenceBuilder().LoopStart(2).Rest(1).LoopEnd().End().Bytes());
    expectResult(timed.Run(2), step(2), 1);
    EXPECT_EQ(timed.player->eventLogs[0].count, 1u);  // the end only, no loop marker
}

TEST(TimerPlayerLoops, TrackEndingAtOnceAndTrackLooping) {
    SequenceBuilder sequence;
    sequence.OpenTrack(1, "second").End();
    sequence.Label("second").Rest(4).Jump("second");
    TimedSequence timed(sequence.Bytes());
    // Track 1 runs in step 0 too; its jumps are in steps 4 and 8.
    expectResult(timed.Run(2), step(8), 0);
    EXPECT_EQ(timed.player->trackCount, 2);
}

TEST(TimerPlayerLoops, EndAfterTheLoopsMakesAOneShotAndEqualTimesGoToTheLowestSlot) {
    SequenceBuilder sequence;
    sequence.OpenTrack(5, "second").Rest(20).End();
    sequence.Label("second").Rest(2).Jump("second");
    TimedSequence timed(sequence.Bytes());
    // Track 1 jumps in every even step; in step 20 track 0 ends at the same time as a jump.
    expectResult(timed.Run(2), step(20), 1);
}

TEST(TimerPlayerLoops, EachLoopCountsWhenEveryTrackHasMadeItOrEnded) {
    struct Case {
        const char* name;
        SequenceBuilder sequence;
        uint32_t loops;
        std::vector<double> moments;
    };
    SequenceBuilder uneven;
    // Track 0 jumps in steps 100, 200, 300, 400; track 1 in steps 150, 300, 450.
    uneven.OpenTrack(1, "second").Label("first").Rest(100).Jump("first");
    uneven.Label("second").Rest(150).Jump("second");
    SequenceBuilder ended;
    // Track 0 ends in step 0; track 1 jumps in steps 4, 8, 12.
    ended.OpenTrack(1, "second").End();
    ended.Label("second").Rest(4).Jump("second");
    const Case cases[] = {
        {"two tracks of unlike loops", uneven, 3, {step(150), step(300), step(450)}},
        {"a track that ended", ended, 3, {step(4), step(8), step(12)}},
        {"one loop of one track", SequenceBuilder().Label("top").Rest(7).Jump("top"), 1, {step(7)}},
    };
    for (const Case& test : cases) {
        TimedSequence timed(test.sequence.Bytes());
        expectResult(timed.Run(test.loops), test.moments.back(), 0);
        EXPECT_EQ(timed.player->loopMoments, test.moments) << test.name;
    }
}

TEST(TimerPlayerLoops, OneShotAndUntimedRunsCountNoLoops) {
    TimedSequence oneShot(SequenceBuilder().Rest(1).End().Bytes());
    expectResult(oneShot.Run(2), step(1), 1);
    EXPECT_TRUE(oneShot.player->loopMoments.empty());
    // One loop of two: the first counts, the run then finds no time.
    TimedSequence forever(SequenceBuilder().Rest(3).Jump("top").Label("top").Rest(100000).Bytes());
    expectResult(forever.Run(2, 5), -1.0, 0);
    EXPECT_EQ(forever.player->loopMoments, std::vector<double>{step(3)});
}

TEST(TimerPlayerLoops, TrackThatNeverLoopsOrEndsGivesNoTime) {
    SequenceBuilder sequence;
    sequence.OpenTrack(1, "second").Label("top").Rest(1).Jump("top");
    sequence.Label("second").Rest(100000);
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1, 5), -1.0, 0);
    EXPECT_GT(timed.player->elapsed, 5.0);
    EXPECT_LT(timed.player->elapsed, 5.0 + 2 * timing::kTickSeconds);
}

TEST(TimerPlayerRun, DataEndingWithoutEndOfTrackGivesNoTime) {
    TimedSequence timed(SequenceBuilder().Rest(2).Bytes());
    expectResult(timed.Run(1), -1.0, 0);
    // The run has ended, and says so.
    EXPECT_FALSE(timed.player->running);
}

TEST(TimerPlayerRun, StoppedRunGivesNoTime) {
    TimedSequence timed(SequenceBuilder().End().Bytes());
    timed.player->timeLimit = 60;
    timed.player->loops = 1;
    timed.player->running = false;
    timed.player->Run();
    expectResult(timed.player->result, -1.0, 0);
    EXPECT_EQ(timed.player->elapsed, 0.0);
}

// Tracks that loop without ever waiting end the run at once, on the test's thread with no
// wall-clock budget: the result of an exhausted budget, with the clock still at the first step.
struct StuckCase {
    const char* name;
    SequenceBuilder sequence;
};

std::vector<StuckCase> stuckCases() {
    std::vector<StuckCase> cases;
    cases.push_back({"jump to itself", SequenceBuilder().Label("top").Jump("top")});
    cases.push_back({"endless loop without a wait",
                     SequenceBuilder().LoopStart(0).Command(0xC1, {100}).LoopEnd()});
    cases.push_back({"call and return",
                     SequenceBuilder().Label("top").Call("sub").Jump("top").Label("sub").Ret()});
    cases.push_back({"notes of length 0",
                     SequenceBuilder().Label("top").Note(60, 100, 0).Note(64, 100, 0).Jump("top")});
    cases.push_back({"notes without note-wait",
                     SequenceBuilder().NoteWait(false).Label("top").Note(60, 100, 30).Jump("top")});
    // Its state repeats only after the variable wraps around, 65536 passes later.
    cases.push_back({"loop counting a variable up",
                     SequenceBuilder().Label("top").VariableCommand(0xB1, 0, 1).Jump("top")});
    // Never the same state twice: only the command cap ends it.
    cases.push_back({"loop drawing random values",
                     SequenceBuilder().Label("top").VariableCommand(0xB6, 0, 1000).Jump("top")});
    SequenceBuilder secondTrack;
    secondTrack.OpenTrack(1, "stuck").Label("top").Rest(1).Jump("top");
    secondTrack.Label("stuck").LoopStart(0).LoopEnd();
    cases.push_back({"second track of a looping song", secondTrack});
    return cases;
}

TEST(TimerPlayerStuckTrack, LoopWithoutWaitEndsTheRunAtOnceWithoutTime) {
    for (const StuckCase& test : stuckCases()) {
        for (bool silence : {false, true}) {
            SCOPED_TRACE(testing::Message() << test.name << (silence ? ", silence run" : ""));
            TimedSequence timed(test.sequence.Bytes());
            expectResult(timed.Run(2, 6000, silence), -1.0, 0);
            EXPECT_TRUE(timed.player->HasStuckTrack());
            EXPECT_FALSE(timed.player->running);
            EXPECT_EQ(timed.player->elapsed, ticks(3));
        }
    }
}

TEST(TimerPlayerStuckTrack, ManyCommandsInAStepThatThenWaitsAreNoLoop) {
    // 255 passes of 8 commands without a wait, far more than a real step holds, then a wait.
    SequenceBuilder sequence;
    sequence.LoopStart(255);
    for (int i = 0; i < 7; ++i)
        sequence.VariableCommand(0xB1, 0, 1);
    sequence.LoopEnd().Rest(1).End();
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1), step(1), 1);
    EXPECT_FALSE(timed.player->HasStuckTrack());
    EXPECT_EQ(timed.player->variables[0], -1 + 255 * 7);
}

TEST(TimerTrackCalls, FourthNestedCallIsIgnored) {
    SequenceBuilder sequence;
    sequence.Call("a").End();
    sequence.Label("a").Call("b").Ret();
    sequence.Label("b").Call("c").Ret();
    sequence.Label("c").Call("d").Rest(1).Ret();
    sequence.Label("d").Rest(7).Ret();
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1), step(1), 1);
}

TEST(TimerTrackCalls, ReturnAndLoopEndOfTheWrongKindDoNothing) {
    SequenceBuilder sequence;
    sequence.Ret().LoopEnd().Call("sub").End();
    sequence.Label("sub").LoopEnd().Rest(3).Ret();
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1), step(3), 1);
}

TEST(TimerTrackOpenTrack, TracksTakeConsecutiveSlotsAndNeverMoreThan32) {
    SequenceBuilder sequence;
    for (int i = 0; i < 40; ++i)
        sequence.OpenTrack(static_cast<uint8_t>(40 - i), "child");
    sequence.End();
    sequence.Label("child").Rest(1).End();
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1), step(1), 1);
    EXPECT_EQ(timed.player->trackCount, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(timed.player->tracks[i].index, i);
        EXPECT_EQ(timed.player->eventLogs[i].count, 1u);
    }
}

TEST(TimerTrackVariables, IfPrefixRunsOrSkipsTheNextCommand) {
    SequenceBuilder sequence;
    sequence.VariableCommand(0xB0, 0, 5);                       // var0 = 5
    sequence.VariableCommand(0xB8, 0, 5).IfPrefix().Rest(10);   // true: rests 10 steps
    sequence.VariableCommand(0xB8, 0, 6).IfPrefix().Rest(300);  // false: skipped
    sequence.End();
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1), step(10), 1);
}

TEST(TimerTrackVariables, IfPrefixSkipsPrefixedAndMultiByteCommands) {
    // The condition starts false, so every command after 0xA2 is stepped over whole.
    SequenceBuilder sequence;
    sequence.IfPrefix().Note(60, 100, 200);
    sequence.IfPrefix().Random(0x3C, 100, 1, 500);
    sequence.IfPrefix().Variable(0xB0, 3, 0);
    sequence.IfPrefix().Variable(0x80, 0);
    sequence.IfPrefix().Tempo(30);
    sequence.IfPrefix().Call("never");
    sequence.End();
    sequence.Label("never").Rest(50).End();
    TimedSequence timed(sequence.Bytes());
    expectResult(timed.Run(1), step(0), 1);
    EXPECT_EQ(timed.player->tempo, 120);
    EXPECT_EQ(timed.player->variables[3], -1);
}

TEST(TimerTrackVariables, OperationsWrapAt16Bits) {
    struct Case {
        uint8_t command;
        int16_t start, value, expected;
    };
    const Case cases[] = {
        {0xB0, 3, -7, -7},          {0xB1, 32767, 1, -32768}, {0xB2, -32768, 1, 32767},
        {0xB3, 300, 300, 24464},    {0xB4, -7, 2, -3},        {0xB4, 9, 0, 9},
        {0xB4, -32768, -1, -32768}, {0xB5, 3, 4, 48},         {0xB5, -64, -3, -8},
        {0xB5, -5, -1, -3},         {0xB5, -1, -20, -1},      {0xB5, 1, 16, 0},
        {0xB5, 5, 33, 10},          {0xB5, 100, -36, 6},      {0xB6, 77, 9, 1},
        {0xB6, 77, -9, -1},         {0xB6, 77, 0, 0},
    };
    // The first random value of a run is 41.
    for (const Case& test : cases) {
        TimedSequence timed(SequenceBuilder()
                                .VariableCommand(0xB0, 7, test.start)
                                .VariableCommand(test.command, 7, test.value)
                                .End()
                                .Bytes());
        timed.Run(1);
        EXPECT_EQ(timed.player->variables[7], test.expected)
            << std::hex << int(test.command) << std::dec << " " << test.start << " " << test.value;
    }
}

TEST(TimerTrackVariables, ComparisonsAreSigned) {
    struct Case {
        uint8_t command;
        int16_t variable, value;
        bool expected;
    };
    const Case cases[] = {
        {0xB8, -1, -1, true}, {0xB8, -1, 1, false}, {0xB9, -1, 1, false},
        {0xB9, 1, 1, true},   {0xBA, 2, -3, true},  {0xBA, 1, 1, false},
        {0xBB, -3, 2, true},  {0xBB, 3, 2, false},  {0xBC, -32768, 32767, true},
        {0xBC, 1, 1, false},  {0xBD, 4, 5, true},   {0xBD, 5, 5, false},
    };
    for (const Case& test : cases) {
        TimedSequence timed(SequenceBuilder()
                                .VariableCommand(0xB0, 2, test.variable)
                                .VariableCommand(test.command, 2, test.value)
                                .IfPrefix()
                                .Rest(4)
                                .End()
                                .Bytes());
        expectResult(timed.Run(1), step(test.expected ? 4 : 0), 1);
    }
}

TEST(TimerTrackVariables, VariablePrefixReplacesTheLastArgument) {
    // var0 = 7; the rest takes var0 and reads no length of its own, so 0xFF follows directly.
    TimedSequence timed(
        SequenceBuilder().VariableCommand(0xB0, 0, 7).Variable(0x80, 0).End().Bytes());
    expectResult(timed.Run(1), step(7), 1);
}

TEST(TimerTrackVariables, VariablePrefixOnAVariableCommandUsesItsExtraAsIndex) {
    // 0xA1 0xB0 extra=4 index=1: var4 = var1 (9).
    TimedSequence timed(
        SequenceBuilder().VariableCommand(0xB0, 1, 9).Variable(0xB0, 4, 1).End().Bytes());
    timed.Run(1);
    EXPECT_EQ(timed.player->variables[4], 9);
}

TEST(TimerTrackVariables, IndexOutsideTheVariablesReadsZeroAndIgnoresWrites) {
    // An unset variable is -1, which as a rest would never end; index 40 reads as 0.
    TimedSequence timed(SequenceBuilder()
                            .VariableCommand(0xB0, 40, 5)
                            .VariableCommand(0xB0, -1, 5)
                            .Variable(0x80, 40)
                            .End()
                            .Bytes());
    expectResult(timed.Run(1), step(0), 1);
    for (int16_t value : timed.player->variables)
        EXPECT_EQ(value, -1);
}

TEST(TimerTrackVariables, RandomOperationOnAMissingVariableStillDrawsItsValue) {
    // 0xB6 on index 40 takes the first random value (41) and stores it nowhere; the rest then
    // gets the second one, 18467 % 100 = 67.
    TimedSequence timed(
        SequenceBuilder().VariableCommand(0xB6, 40, 9).Random(0x80, 0, 99).End().Bytes());
    expectResult(timed.Run(1), step(67), 1);
    for (int16_t value : timed.player->variables)
        EXPECT_EQ(value, -1);
}

TEST(TimerTrackRandom, RangePrefixDrawsFromTheRunsGenerator) {
    // The generator gives 41, 18467, ... from the start of every run: 10 + 41 % 10 = 11.
    TimedSequence timed(SequenceBuilder().Random(0x80, 10, 19).End().Bytes());
    expectResult(timed.Run(1), step(11), 1);
}

TEST(TimerTrackRandom, NoteUnderTheRandomPrefixUsesTheMaximumAndDrawsNothing) {
    // The note's length (in note-wait mode, its wait) is the maximum 5; the following rest gets
    // the first random value, 41 % 100.
    TimedSequence timed(
        SequenceBuilder().Random(0x3C, 0x64, 1, 5).Random(0x80, 0, 99).End().Bytes());
    expectResult(timed.Run(1), step(5 + 41), 1);
}

TEST(TimerTrackRandom, EmptyRangeGivesTheMinimum) {
    TimedSequence timed(SequenceBuilder().Random(0x80, 5, 4).End().Bytes());
    expectResult(timed.Run(1), step(5), 1);
}

TEST(TimerTrackCommands, ReadOnlyCommandsConsumeTheirBytesUnderAPrefix) {
    // Tempo reads its own bytes even with a value pending: 0xA0 0xE1 [range] then 0xE1's 16 bits.
    // Tempo 240 from step 0 (tick 4) gives one step per tick, so step 3 is in tick 7.
    TimedSequence timed(
        SequenceBuilder().Random(0xE1, 0, 0).Command(0xF0, {0x00}).Rest(3).End().Bytes());
    expectResult(timed.Run(1), ticks(6), 1);
    EXPECT_EQ(timed.player->tempo, 0x00F0);
}

TEST(TimerTrackCommands, MasterVolumeReachesEveryLiveTrack) {
    SequenceBuilder sequence;
    sequence.OpenTrack(1, "second").Command(0xC2, {64}).End();
    sequence.Label("second").End();
    TimedSequence timed(sequence.Bytes());
    timed.Run(1);
    EXPECT_EQ(timed.player->masterVolume, SquaredVolumeDbTable[64]);
    EXPECT_TRUE(timed.player->tracks[1].updateFlags & TimerTrack::kUpdateVolume);
}

TEST(TimerTrackCommands, MasterVolumeFromANegativeVariableStaysInTheTable) {
    // An unset variable (-1) taken as the command's byte is 255, which counts as 127.
    TimedSequence timed(SequenceBuilder().Command(0xC2, {10}).Variable(0xC2, 0).End().Bytes());
    timed.Run(1);
    EXPECT_EQ(timed.player->masterVolume, 0);
}

TEST(TimerTrackCommands, TrackStateCommands) {
    TimedSequence timed(SequenceBuilder()
                            .Command(0xC0, {0})     // pan -64
                            .Command(0xC3, {0xFE})  // transpose -2
                            .Command(0xC6, {10})    // priority
                            .Command(0xC9, {50})    // portamento key 50 - 2
                            .Command(0xE3, {0x00, 0x80})
                            .Command(0xD6, {0xFF})
                            .Command(0xFE, {0xFF, 0xFF})
                            .Command(0x85)
                            .Program(300)
                            .End()
                            .Bytes());
    timed.Run(1);
    const TimerTrack& track = timed.player->tracks[0];
    EXPECT_EQ(track.pan, -64);
    EXPECT_EQ(track.transpose, -2);
    EXPECT_EQ(track.priority, 10);
    EXPECT_EQ(track.lastKey, 48);
    EXPECT_TRUE(track.modeFlags & TimerTrack::kPortamento);
    EXPECT_EQ(track.sweepPitch, -32768);
    EXPECT_EQ(track.program, 300);
    EXPECT_TRUE(track.updateFlags & TimerTrack::kUpdatePan);
}

TEST(TimerTrackCommands, NoteWaitOffLetsNotesPassWithoutWaiting) {
    TimedSequence timed(SequenceBuilder().NoteWait(false).Note(60, 100, 50).Rest(2).End().Bytes());
    expectResult(timed.Run(1), step(2), 1);
}

}  // namespace
