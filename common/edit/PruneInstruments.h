// PruneInstruments: keeps in each bank only the instruments the sequences select and in each wave
// archive only the waves those instruments play, renumbers both, and rewrites the references in
// banks and sequences. A renumbered program-change argument keeps its encoded length, so no byte
// of a sequence moves and its jump, call and open-track offsets stay valid. A track that plays
// before selecting a program plays program 0, so that one counts as selected; a bank whose
// sequences choose a program at random or from a variable keeps all its instruments unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "sdat/SDAT.h"

// The instruments pruning removed from one bank: the bank's record number and the instruments'
// numbers before renumbering, in order.
struct PrunedBank {
    uint32_t bank = 0;
    std::vector<uint32_t> instruments;
};

// The archive must be in the rebuilt layout Strip leaves. Sequence data that ends inside a
// command is scanned up to that command, which stays as it is. When pruned is given, each bank
// that lost instruments is appended to it, in bank order.
void PruneInstruments(SDAT& sdat, std::vector<PrunedBank>* pruned = nullptr);
