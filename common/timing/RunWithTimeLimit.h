// runWithTimeLimit: one timing run under a wall-clock budget.
#pragma once

#include <cstdint>

#include "timing/TimerPlayer.h"

// Runs TimerPlayer::Run on the calling thread with the player's loops set and a budget of polls
// times kPollInterval, which the player checks as it goes. A run that has not ended within its
// budget gives {-1.0, 0}. The player must be set up and configured; it is idle again on return.
TimingResult runWithTimeLimit(TimerPlayer& player, uint32_t loops, uint32_t polls);
