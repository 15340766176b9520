// Stand-ins for the POSIX calls of the tests of POSIX-only behaviour (signals, FIFOs, file modes,
// resource limits, forked children). Those tests are skipped on Windows before they make a call;
// one that is not fails here, loudly.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace posix_stand_in {
[[noreturn]] inline void unavailable(const char* call) {
    throw std::logic_error(std::string(call) + " is not available on Windows");
}
}  // namespace posix_stand_in

constexpr int SIGHUP = 1;
constexpr int SIGQUIT = 3;
constexpr int SIGKILL = 9;
constexpr int SIGPIPE = 13;
constexpr int SIGXFSZ = 25;
constexpr int SIGCONT = 18;
constexpr int SIGSTOP = 19;
constexpr int _SC_CLK_TCK = 2;
inline long sysconf(int) {
    posix_stand_in::unavailable("sysconf");
}
// Zero leaves a set of open flags unchanged when it is or-ed in.
constexpr int O_NOCTTY = 0;
constexpr int WNOHANG = 1;

using sigset_t = unsigned long long;
inline int sigemptyset(sigset_t*) {
    posix_stand_in::unavailable("sigemptyset");
}
inline int sigaddset(sigset_t*, int) {
    posix_stand_in::unavailable("sigaddset");
}
inline int sigismember(const sigset_t*, int) {
    posix_stand_in::unavailable("sigismember");
}
inline int posix_openpt(int) {
    posix_stand_in::unavailable("posix_openpt");
}
inline int grantpt(int) {
    posix_stand_in::unavailable("grantpt");
}
inline int unlockpt(int) {
    posix_stand_in::unavailable("unlockpt");
}
inline char* ptsname(int) {
    posix_stand_in::unavailable("ptsname");
}

// Takes the struct stat of <sys/stat.h>, so callers declare their buffer as on POSIX; it is not
// filled.
inline int lstat(const char*, struct stat*) {
    posix_stand_in::unavailable("lstat");
}

// Throws in the caller before there is a child, so neither the child's nor the parent's branch of
// a test runs.
inline pid_t fork() {
    posix_stand_in::unavailable("fork");
}
inline pid_t waitpid(pid_t, int*, int) {
    posix_stand_in::unavailable("waitpid");
}
inline int kill(pid_t, int) {
    posix_stand_in::unavailable("kill");
}
inline int pipe(int*) {
    posix_stand_in::unavailable("pipe");
}
// A failed POSIX execv returns -1; this one throws, so the lines after the call do not run either.
inline int execv(const char*, char* const*) {
    posix_stand_in::unavailable("execv");
}
inline unsigned geteuid() {
    posix_stand_in::unavailable("geteuid");
}
// This and the three status calls below are functions where POSIX has macros; they throw without
// looking at the status.
inline int WIFEXITED(int) {
    posix_stand_in::unavailable("WIFEXITED");
}
inline int WEXITSTATUS(int) {
    posix_stand_in::unavailable("WEXITSTATUS");
}
inline int WIFSIGNALED(int) {
    posix_stand_in::unavailable("WIFSIGNALED");
}
inline int WTERMSIG(int) {
    posix_stand_in::unavailable("WTERMSIG");
}

inline int mkfifo(const char*, int) {
    posix_stand_in::unavailable("mkfifo");
}
inline int mknod(const char*, int, unsigned) {
    posix_stand_in::unavailable("mknod");
}
inline unsigned makedev(unsigned, unsigned) {
    posix_stand_in::unavailable("makedev");
}

using rlim_t = unsigned long long;
// Has the POSIX field names so that code filling or copying limits compiles; the two calls below
// do not touch it.
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
constexpr int RLIMIT_FSIZE = 1;
constexpr int RLIMIT_AS = 9;
// Inverting a zero of the full type sets every bit; ~0 written without the type would be an int.
constexpr rlim_t RLIM_INFINITY = ~rlim_t{0};
inline int getrlimit(int, struct rlimit*) {
    posix_stand_in::unavailable("getrlimit");
}
inline int setrlimit(int, const struct rlimit*) {
    posix_stand_in::unavailable("setrlimit");
}

// Pseudo-terminals.
using tcflag_t = unsigned;
struct termios {
    unsigned c_iflag, c_oflag, c_cflag, c_lflag;
};
constexpr unsigned ECHO = 8;
constexpr int TCSANOW = 0;
// The last parameter is a const void*, so no window-size type has to be declared for it.
inline int openpty(int*, int*, char*, const struct termios*, const void*) {
    posix_stand_in::unavailable("openpty");
}
inline int tcgetattr(int, struct termios*) {
    posix_stand_in::unavailable("tcgetattr");
}
inline int tcsetattr(int, int, const struct termios*) {
    posix_stand_in::unavailable("tcsetattr");
}
// Variadic like the POSIX call, so it accepts the forms with and without a third argument.
inline int fcntl(int, int, ...) {
    posix_stand_in::unavailable("fcntl");
}
