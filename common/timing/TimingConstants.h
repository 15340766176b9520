// TimingConstants: every fixed number of the simulated sequence player in one place.
// The player's clock and its rules, stack sizes, channel set-up values and the budgets of a
// timed run.
#pragma once

#include <cstdint>

namespace timing {

// Seconds of simulated time per player tick (about 5.21 ms).
inline constexpr double kTickSeconds = 0.005209527175851559;
// Tempo-counter units that one sequencer step costs; the counter must pass this value.
inline constexpr uint16_t kStepCost = 240;
// Tempo of a new player, until a tempo command sets another.
inline constexpr uint16_t kDefaultTempo = 120;
// Tempo rate of a new player (256 = normal speed); no command changes it.
inline constexpr uint16_t kDefaultTempoRate = 256;

// Tempo-counter units that each tick adds: the tempo scaled by the tempo rate.
inline constexpr uint32_t tempoAdvance(uint16_t tempo, uint16_t tempoRate) {
    return (uint32_t{tempo} * tempoRate) >> 8;
}
// Steps that a tick with this tempo counter runs: one for every kStepCost by which the counter
// passes kStepCost, each taking kStepCost from it.
inline constexpr uint32_t stepsInTick(uint32_t counter) {
    return counter > kStepCost ? (counter - 1) / kStepCost : 0;
}
// stepsInTick for a counter of at most 2 * kStepCost, which a tick takes at most one step from.
inline constexpr uint32_t stepsInSlowTick(uint32_t counter) {
    return counter > kStepCost;
}
// The tempo counter of the next tick, after this tick's steps, as the 16-bit counter holds it.
inline constexpr uint32_t counterAfterTick(uint32_t counter, uint32_t steps, uint32_t advance) {
    return (counter - steps * kStepCost + advance) & 0xFFFF;
}

// Track slots of a player; slot 0 starts the sequence, open-track commands fill the rest.
inline constexpr int kTrackSlots = 32;
// Index of a never-used track slot, and the owner of a channel that no track owns.
inline constexpr uint8_t kNoTrack = 255;
// Entries of a track's call/loop stack.
inline constexpr int kStackDepth = 3;
// Sequence variables per player, all -1 when it is created.
inline constexpr int kVariableCount = 32;
inline constexpr int16_t kInitialVariableValue = -1;
// Added to the player priority to give a new track's priority.
inline constexpr uint8_t kTrackPriorityOffset = 64;
// Key of a track's previous note before it plays any.
inline constexpr uint8_t kInitialLastKey = 60;
// Envelope override value meaning "take the instrument's own value".
inline constexpr uint8_t kUseInstrumentEnvelope = 255;

// A track step that has run this many commands without waiting starts watching for a control
// state it has had before in the same step: then it loops without ever waiting. Real sequences
// run a few dozen commands in a step at most.
inline constexpr uint32_t kLoopWatchCommands = 1024;
// Commands one track may run in one step before it counts as stuck, far above anything music
// needs (a loop that keeps changing a variable or drawing random values never repeats a state).
inline constexpr uint32_t kStepCommandCap = 1u << 20;

// Simulated sound channels of a player.
inline constexpr int kChannelCount = 16;
// Envelope amplitude of silence (-723 dB tenths x 128); below -92543 a released note ends.
inline constexpr int32_t kSilentAmplitude = -92544;
// Lowest track volume in tenths of a decibel; the hardware volume index is offset by it.
inline constexpr int kMinimumVolumeDb = -723;
// Channel priority and loudness given to a channel taken over by a new note.
inline constexpr uint16_t kAllocatedLoudness = 2047;
// Priority of a channel put into release.
inline constexpr uint8_t kReleasePriority = 1;
// Base timer and base key of square-wave and noise notes.
inline constexpr uint16_t kPsgBaseTimer = 4766;
inline constexpr uint8_t kPsgBaseKey = 69;
// Start value of the noise shift register.
inline constexpr uint16_t kNoiseRegisterStart = 0x7FFF;
// Start positions, in samples, of a PCM note and of a square-wave or noise note.
inline constexpr double kPcmStartPosition = -3.0;
inline constexpr double kPsgStartPosition = -1.0;
// Samples advanced per tick are this value divided by the effective timer.
inline constexpr double kTimerIncrementBase = 87296.0;
// Level of a square-wave or noise output sample.
inline constexpr int16_t kPsgLevel = 32767;

// A silence run ends once the mix has been exactly zero for this many seconds.
inline constexpr double kSilenceSeconds = 20.0;
// Simulated-time limit of the loop-detection run, in seconds.
inline constexpr uint32_t kFirstRunTimeLimit = 6000;
// The silence run may go this many seconds past the first run's result.
inline constexpr double kSecondRunExtraSeconds = 30.0;
// Work bound of a run, in ticks plus track commands, so that the same input gets the same result
// however busy the machine is. 2^30 is about twice what the player does in the 3 s that the loop
// run once had of wall-clock time, and some 40,000 times the most that a timed sequence of the
// benchmark archives and the timing table needs (see the README). A silence run replays the
// loop run's commands and up to 6000 s of ticks, so it gets twice that.
inline constexpr uint64_t kLoopRunWorkBound = uint64_t{1} << 30;
inline constexpr uint64_t kSilenceRunWorkBound = uint64_t{1} << 31;
// Processor-time limits of a run, a safety net far beyond what its work bound takes.
inline constexpr double kLoopRunCpuSeconds = 30.0;
inline constexpr double kSilenceRunCpuSeconds = 60.0;
// A run looks at its work bound once in this many ticks and track commands, and at the
// processor clock once in this many of those looks: often enough to stop a run within a
// millisecond of its limit, seldom enough to cost nothing.
inline constexpr uint32_t kBudgetCheckInterval = 4096;
inline constexpr uint32_t kCpuClockCheckInterval = 64;

// Linear congruential random generator of the sequence commands: x = x * a + c (mod 2^32),
// value = (x >> 16) & 0x7FFF, restarted from kRandomSeed for every timing run.
inline constexpr uint32_t kRandomMultiplier = 214013;
inline constexpr uint32_t kRandomIncrement = 2531011;
inline constexpr uint32_t kRandomSeed = 1;

}  // namespace timing
