// The POSIX calls that the tests of POSIX-only behaviour (signals, FIFOs, file modes, resource
// limits, forked children) make; on Windows the same names are stand-ins that those tests, skipped
// there, never reach.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
