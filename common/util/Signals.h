// Signals and threads: the threads a program starts leave the signals that end it to the thread
// that started them.
#pragma once

// While it lives, the calling thread holds back SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, so
// that a thread started meanwhile inherits that mask and never takes them; the mask is restored
// when it goes. On Windows, where console events come on a thread of their own, it does nothing.
class SignalsHeldForNewThreads {
  public:
    SignalsHeldForNewThreads();
    ~SignalsHeldForNewThreads();
    SignalsHeldForNewThreads(const SignalsHeldForNewThreads&) = delete;
    SignalsHeldForNewThreads& operator=(const SignalsHeldForNewThreads&) = delete;

  private:
    alignas(16) unsigned char previous_[256];
};
