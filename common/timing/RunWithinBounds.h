// runWithinBounds: one timing run under its work bound and its processor-time limit.
#pragma once

#include <cstdint>

#include "timing/TimerPlayer.h"

// Runs TimerPlayer::Run on the calling thread with the player's loops set, stopping it after
// workBound ticks and track commands or about cpuSeconds of the thread's processor time. A run that
// has not ended within them gives {-1.0, 0}; the player tells which bound it passed. The player
// must be set up and configured; it is idle again on return.
TimingResult runWithinBounds(TimerPlayer& player, uint32_t loops, uint64_t workBound,
                             double cpuSeconds);
