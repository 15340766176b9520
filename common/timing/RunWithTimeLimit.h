// runWithTimeLimit: one timing run on a worker thread under a wall-clock budget.
#pragma once

#include <cstdint>

#include "timing/TimerPlayer.h"

// Runs TimerPlayer::Run on a worker thread with the player's loops set, waiting up to polls
// times kPollInterval for it to end. The worker signals its end, so a fast run returns at once.
// A run still going after the last wait is stopped and gives {-1.0, 0}, as does a worker that
// cannot be started. The player must be set up and configured; it is idle again on return.
TimingResult runWithTimeLimit(TimerPlayer& player, uint32_t loops, uint32_t polls);
