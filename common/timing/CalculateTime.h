// calculateTime: times one sequence of an archive with the simulated player and stores the
// result as the "length" and "fade" tags of the file being written.
#pragma once

#include <cstdint>
#include <iostream>
#include <string>

class SDAT;
class TagList;
class TimerPlayer;
class INFOEntrySEQ;
struct SSEQ;

// A loop-detection run timed to `loops` loops (callers pass 1 or more); for a sequence that ends
// by itself, a silence-detection run with the bank and wave archives of the sequence's INFO
// record finds where the sound dies away. With a time, sets "fade" (fadeOneShot or fadeLoop
// seconds) and "length" (whole seconds, at least 1); without one, removes both only when
// verbose. Messages go to out when verbose. Never throws.
void calculateTime(TagList& tags, uint32_t loops, const std::string& name, const SDAT& sdat,
                   const SSEQ& sequence, bool verbose, uint32_t fadeLoop, uint32_t fadeOneShot,
                   std::ostream& out = std::cout);

// Gives the player the sequence's bank and the bank's wave archives for a silence run. A
// wave-archive number that names no loaded archive leaves its slot empty (its notes are not
// played); without a loaded bank nothing could sound, so false is returned.
bool attachInstruments(TimerPlayer& player, const SDAT& sdat, const INFOEntrySEQ& record);
