// ScanProgramChanges: finds the program-change commands (0x81) of a sequence's command bytes.
// ScanProgramUse: the same scan, also telling which programs play without such a command.
// SameApartFromProgramChanges: equality of two sequences whose programs may have been renumbered,
// and HashApartFromProgramChanges, a hash that agrees with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ProgramChange {
    // The instrument number selected (the low 16 bits of the argument).
    uint16_t program = 0;
    // Offset of the command's variable-length argument within the command bytes.
    uint32_t offset = 0;
};

struct ProgramUse {
    // As ScanProgramChanges gives them.
    std::vector<ProgramChange> changes;
    // A note comes before any program change of its track, so that track plays program 0.
    bool playsProgramZero = false;
    // A program change under a random (0xA0) or variable (0xA1) prefix selects a program that is
    // only known while playing.
    bool choosesProgramWhilePlaying = false;
};

// Every program change that can execute, in byte order. Two walks are joined: the linear one
// from offset 0 until as many tracks have ended (0xFF) as were opened (the first track plus every
// 0x93) or the data ends, and one that follows the commands as tracks run them, from offset 0 and
// every open-track target through jumps and calls (and past commands an 0xA2 condition may skip),
// visiting each offset once. The second finds code the first never reaches, such as subroutines
// placed after the last end of track; where the first sees all code the result is the first's.
// Arguments of other commands are stepped over by ArgSizeTable. Data that ends inside a command
// ends the walk or path that reads it, as a player stops there; that command counts for nothing.
std::vector<ProgramChange> ScanProgramChanges(const std::vector<uint8_t>& data);

// The same walks. A track's body starts at offset 0 or at the target of an open-track command; a
// note (prefixed or not) met after such a start and before the next program change counts as
// playing program 0.
ProgramUse ScanProgramUse(const std::vector<uint8_t>& data);

// Bytes taken by the variable-length value at offset: every byte with its top bit set is followed
// by another (cut short by the end of the data).
size_t encodedArgumentLength(const std::vector<uint8_t>& data, size_t offset);

// True when the two command data, with their ScanProgramChanges results, hold the same number of
// program changes and are byte-equal apart from the program-change arguments, whose values and
// encoded lengths may differ.
bool SameApartFromProgramChanges(const std::vector<uint8_t>& a,
                                 const std::vector<ProgramChange>& changesOfA,
                                 const std::vector<uint8_t>& b,
                                 const std::vector<ProgramChange>& changesOfB);

// A hash of the command data that ignores the program-change arguments: two data that
// SameApartFromProgramChanges holds equal, with their ScanProgramChanges results, hash alike, so
// that a large number of sequences can be matched that way through a hash table.
uint64_t HashApartFromProgramChanges(const std::vector<uint8_t>& data,
                                     const std::vector<ProgramChange>& changes);
