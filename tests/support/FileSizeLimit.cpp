/*
 * Lowers only the soft RLIMIT_FSIZE, so the destructor can raise it again without privileges, and
 * swaps the SIGXFSZ action, which is put back even when no limit was set.
 */
#include "support/FileSizeLimit.h"

FileSizeLimit::FileSizeLimit(rlim_t bytes, Signal signal) {
    struct sigaction action {};
    action.sa_handler = signal == Signal::Ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, &previousAction_);
    if (getrlimit(RLIMIT_FSIZE, &original_) != 0)
        return;
    struct rlimit limited = original_;
    limited.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (active_)
        setrlimit(RLIMIT_FSIZE, &original_);
    sigaction(SIGXFSZ, &previousAction_, nullptr);
}
