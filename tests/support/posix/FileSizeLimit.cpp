/*
 * Lowers the process's file-size limit and sets how SIGXFSZ is handled while an object lives; the
 * destructor puts both back.
 */
#include "support/FileSizeLimit.h"

#include <signal.h>
#include <sys/resource.h>

static_assert(sizeof(struct rlimit) <= 64 && sizeof(struct sigaction) <= 512);

bool fileSizeLimitsExist() {
    return true;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes, Signal signal) {
    auto* original = reinterpret_cast<struct rlimit*>(original_);
    struct sigaction action {};
    // An ignored signal stays ignored across exec, so an oversized write in a started program
    // fails with EFBIG.
    action.sa_handler = signal == Signal::Ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, reinterpret_cast<struct sigaction*>(previousAction_));
    if (getrlimit(RLIMIT_FSIZE, original) != 0)
        return;
    struct rlimit limited = *original;
    // The hard limit stays, so the soft one can be raised again without privileges.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (active_)
        setrlimit(RLIMIT_FSIZE, reinterpret_cast<const struct rlimit*>(original_));
    sigaction(SIGXFSZ, reinterpret_cast<const struct sigaction*>(previousAction_), nullptr);
}
