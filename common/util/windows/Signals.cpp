// Console events reach a Windows program on a thread of their own: the threads it starts need
// nothing held.
#include "util/Signals.h"

SignalsHeldForNewThreads::SignalsHeldForNewThreads() : previous_{} {}

SignalsHeldForNewThreads::~SignalsHeldForNewThreads() {}
