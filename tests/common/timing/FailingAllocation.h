// Allocation failures on demand, for tests of what timing does when memory runs out.
#pragma once

// While a thread sets this to n >= 0, its n-th next allocation of at least 1 KiB fails (counting
// from 0) with std::bad_alloc, and the count ends at -1: as when memory runs out for a player or
// a wave's samples.
extern thread_local int tFailLargeAllocation;
