// SequenceTiming: what timing found for one sequence, from which its "length" and "fade" tags,
// its -v lines and its report row are all written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TimingOutcome {
    Off,                // timing was not asked for (-t 0)
    Looped,             // timed to `loops` loops
    OneShot,            // ends by itself; timed to where its sound died away (or its end)
    NoTimeWithinBound,  // no end and no loop found within the run's bound
    NoTimeNeverWaits,   // a track that never waits: the player's clock cannot advance
    Failed,             // the run itself failed (no memory, say); `failure` says what
};

struct SequenceTiming {
    TimingOutcome outcome = TimingOutcome::Off;
    // Loops the length counts (Looped only).
    uint32_t loops = 0;
    // The "length" tag's value in whole seconds (at least 1) and the "fade" tag's, when timed.
    double lengthSeconds = 0;
    uint32_t fadeSeconds = 0;
    // Seconds into the tune at which the player counted each loop, in order (Looped only).
    std::vector<double> loopMoments;
    // Seconds at which the sound died away, or the sequence ended when no silence run could
    // tell (OneShot only); silenceFound says which.
    double soundEndSeconds = 0;
    bool silenceFound = false;
    // What went wrong (Failed only).
    std::string failure;

    bool HasTime() const {
        return outcome == TimingOutcome::Looped || outcome == TimingOutcome::OneShot;
    }
};
