// TwoSFSet: the members of a 2SF set (PSF version 0x24) made with the Legacy of Ys driver, the
// SDAT inside a library's ROM image, and the rebuilding of one merged SDAT that holds exactly the
// sequences the set's minis play.
//
//   mini        tags with "_lib"; program offsets 8-9: the sequence number (u16)
//   library     no tags; program: 8-byte prefix (load offset, length), then the ROM image
//   standalone  tags without "_lib": a library whose ROM image the driver patched at program
//               offset 0xD0FC8 with the sequence number (u16)
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "psf/TagList.h"
#include "sdat/SDAT.h"

// Load offset and length before the ROM image in a 2SF program section.
inline constexpr uint32_t kTwoSFPrefixSize = 8;
// Where in the program section a standalone file's sequence number sits.
inline constexpr uint32_t kStandaloneSequenceOffset = 0xD0FC8;
// The game-title field of the ROM header that the driver's sets carry.
inline constexpr char kLegacyOfYsTitle[] = "LEGACY OF YS";

// A failure whose message may hold NUL bytes (a game title as read), which what() cuts short.
class TwoSFError : public std::runtime_error {
  public:
    explicit TwoSFError(const std::string& message);
    const std::string& Message() const { return message_; }

  private:
    std::string message_;
};

// The whole message of an error: a TwoSFError's own text, else what().
std::string errorMessage(const std::exception& error);

// Tags a 2SF file may carry that never pass into a TRAX file: its library's name, its ripper's and
// its timing, which the TRAX set gives anew.
inline constexpr const char* kNeverCopiedTwoSFTags[] = {"_lib", "2sfby", "length", "fade"};

// The tags of a 2SF file that a TRAX file takes over, in their order: all but
// kNeverCopiedTwoSFTags and the excluded names, which match in any letter case.
TagList twoSfTagsToCopy(const TagList& tags, const std::vector<std::string>& excludedTags);

// One 2SF file as read: its path, unpacked program section (prefix included) and tags.
struct TwoSFFile {
    std::string path;
    std::vector<uint8_t> program;
    TagList tags;

    bool IsMini() const { return tags.Exists("_lib"); }
};

// Loads and unpacks the file. Throws the stream failure when it cannot be read, and the
// container's errors for a file that is not a well-formed 2SF.
TwoSFFile loadTwoSFFile(const std::string& path);
// The same for a file's bytes already in memory.
TwoSFFile readTwoSFFile(std::vector<uint8_t> bytes, const std::string& path);
// The u16 at program offsets 8 and 9. Throws std::runtime_error "This 2SF had no program
// section!" for an empty program, and the reader's range error when it is too short.
uint16_t miniSequenceNumber(const std::vector<uint8_t>& program);
// Reads the SDAT that starts at the first kSdatSignature in the ROM image, the bytes of program
// (a reader over a whole program section) after its prefix, under the given name; the reader's
// position and start offset are left at the SDAT. No signature: the reader's range error.
SDAT readSDATInRomImage(PseudoReadFile& program, const std::string& name, bool failOnMissingFiles);

// A sequence the set plays: the file it came from, the number it plays in its library's SDAT,
// and the file's tags.
struct MiniEntry {
    std::string path;
    uint16_t sequenceNumber = 0;
    TagList tags;
};

// What reading a set gathers and rebuilding makes of it.
struct TwoSFSetState {
    // Library file name (without directory) -> its SDAT.
    std::map<std::string, SDAT> libraries;
    // Path as listed -> its entry.
    std::map<std::string, MiniEntry> minis;
    // Given by the user, or inferred from the first tagless library read.
    std::string traxlibName;
    SDAT merged;
    // How many single-sequence SDATs went into merged.
    uint32_t rebuiltCount = 0;
};

// Classifies and records one file. Throws with a message for the user when the file cannot be
// used; nothing is recorded then. verbose prints "Processing <path>" to out first.
void ReadTwoSFFile(const std::string& path, TwoSFSetState& state, bool verbose, std::ostream& out);
// The classifying and recording step of ReadTwoSFFile, for a file already loaded.
void RecordTwoSFFile(TwoSFFile file, TwoSFSetState& state);

// A new SDAT holding sequence record sequenceNumber of library with its bank, the bank's wave
// archives (renumbered from 0 in slot order) and its player, each record present, with the
// labels of exactly these records when the library has a SYMB section. Throws
// std::runtime_error when the library lacks the sequence, its bank or a wave archive it uses.
SDAT ExtractSequenceSDAT(const SDAT& library, uint16_t sequenceNumber);

// Builds state.merged from every mini in path order: each one's sequence, with its record's
// sdatName set to the mini's path, and what it uses from its library (the one its "_lib" tag
// names, or a standalone file's own). The result, once stripped, is the archive that appending
// every mini's ExtractSequenceSDAT would give; a library record that several minis use is held
// once instead of once per mini, so that the set's wave archives are not copied per mini. A
// sequence whose player number is not below its library's player count uses no player. A mini
// whose library is not loaded, or that plays a sequence its library cannot give, is reported to
// errors as "ERROR: " + message and left out.
void BuildMergedSDAT(TwoSFSetState& state, std::ostream& errors);
