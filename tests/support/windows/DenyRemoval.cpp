// Windows has no seccomp; the tests that need the filter are skipped there.
#include "support/DenyRemoval.h"

bool denyFileRemoval() {
    return false;
}
