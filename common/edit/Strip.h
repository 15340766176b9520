// Strip: makes an SDAT compact. Duplicated players, wave archives, banks and sequences are
// removed (the lowest-numbered of each group stays), sequences the filters exclude are dropped,
// only the banks, wave archives and players the remaining sequences use are kept, and every list
// is renumbered from 0 without gaps, with file IDs running through sequences, banks, then wave
// archives. The archive's offsets are recomputed at the end.
#pragma once

#include <cstdint>
#include <iostream>
#include <vector>

#include "edit/FilterList.h"
#include "sdat/SDAT.h"

// How Strip goes about it. reportStripping prints what was excluded and which duplicates were
// removed to the report stream. With applyExclusions false, sequences the filters exclude stay
// but take no part in duplicate detection.
struct StripSettings {
    bool reportStripping = false;
    bool applyExclusions = true;
};

// Throws std::runtime_error, leaving the archive unchanged, when a kept sequence names a bank the
// archive does not hold or a used bank names a missing wave archive.
void Strip(SDAT& sdat, const FilterList& filters, const StripSettings& settings,
           std::ostream& report = std::cout);

// For every sequence record, the record number of the sequence Strip with these filters keeps in
// its place as its duplicate, or its own number when it is none: absent records and sequences the
// filters exclude are their own.
std::vector<uint32_t> SequenceKeepers(const SDAT& sdat, const FilterList& filters);
