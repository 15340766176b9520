// A way to make file removal fail for a program under test, which works for root too (a
// read-only directory does not stop root).
#pragma once

// From now on every removal of a file or directory by this process and the programs it starts
// fails with EPERM (a seccomp filter, which cannot be lifted again: call it in a child only).
// False when the system does not allow the filter.
bool denyFileRemoval();
