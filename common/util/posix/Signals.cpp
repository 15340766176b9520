// The signal mask that new threads inherit.
#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "util/Signals.h"

// previous_ serves as raw storage for a sigset_t through casts, hence a bound on its size.
static_assert(sizeof(sigset_t) <= 256);

SignalsHeldForNewThreads::SignalsHeldForNewThreads() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous_));
}

SignalsHeldForNewThreads::~SignalsHeldForNewThreads() {
    // Puts back the whole saved mask instead of unblocking the signals, so one that was blocked
    // beforehand stays blocked.
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr);
}
