// INFOEntry and its four kinds: the INFO records of sequences, banks, wave archives and players.
// Each entry carries its record's fields, its file's bytes (shared with the other entries that
// name the same file), its label, the name of the archive it came from and, for the three kinds
// with a file, a link to the file object. The link does not own: the SDAT owns its SSEQ, SBNK and
// SWAR objects. Entries are plain copyable values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdat/FileBytes.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

struct SSEQ;
struct SBNK;
struct SWAR;

class INFOEntry {
  public:
    virtual ~INFOEntry() = default;

    // The reader stands at the record.
    virtual void Read(PseudoReadFile& file) = 0;
    // Size of the record in the file: fixed for each kind.
    virtual uint32_t Size() const = 0;
    virtual void Write(PseudoWrite& out) const = 0;

    // origFilename, or sdatName + "/" + origFilename when withSdatName is set.
    std::string FullName(bool withSdatName) const;

    // The bytes of the entry's file; empty for players and absent entries.
    FileBytes fileData;
    // The SYMB name, or the generated label.
    std::string origFilename;
    // filename of the SDAT the entry was read from.
    std::string sdatName;

  protected:
    INFOEntry() = default;
    INFOEntry(const INFOEntry&) = default;
    INFOEntry(INFOEntry&&) = default;
    INFOEntry& operator=(const INFOEntry&) = default;
    INFOEntry& operator=(INFOEntry&&) = default;
};

// 12 bytes: fileID, reserved1, bank, volume, channelPriority, playerPriority, player, reserved2.
class INFOEntrySEQ : public INFOEntry {
  public:
    static constexpr uint32_t kRecordSize = 12;

    void Read(PseudoReadFile& file) override;
    uint32_t Size() const override { return kRecordSize; }
    void Write(PseudoWrite& out) const override;

    uint16_t fileID = 0;
    uint16_t reserved1 = 0;
    uint16_t bank = 0;
    uint8_t volume = 0;
    uint8_t channelPriority = 0;
    uint8_t playerPriority = 0;
    uint8_t player = 0;
    std::array<uint8_t, 2> reserved2{};
    // Null for an absent entry.
    SSEQ* sseq = nullptr;
};

// 12 bytes: fileID, reserved1, four wave-archive entry indices (0xFFFF: none in that slot).
class INFOEntryBANK : public INFOEntry {
  public:
    static constexpr uint32_t kRecordSize = 12;
    static constexpr uint16_t kNoWaveArc = 0xFFFF;

    void Read(PseudoReadFile& file) override;
    uint32_t Size() const override { return kRecordSize; }
    void Write(PseudoWrite& out) const override;

    uint16_t fileID = 0;
    uint16_t reserved1 = 0;
    std::array<uint16_t, 4> waveArcs{};
    // Null for an absent entry.
    SBNK* sbnk = nullptr;
};

// 4 bytes: fileID, reserved1.
class INFOEntryWAVEARC : public INFOEntry {
  public:
    static constexpr uint32_t kRecordSize = 4;

    void Read(PseudoReadFile& file) override;
    uint32_t Size() const override { return kRecordSize; }
    void Write(PseudoWrite& out) const override;

    uint16_t fileID = 0;
    uint16_t reserved1 = 0;
    // Null for an absent entry.
    SWAR* swar = nullptr;
};

// 8 bytes: maxSequences, channelMask, heapSize. Players have no file.
class INFOEntryPLAYER : public INFOEntry {
  public:
    static constexpr uint32_t kRecordSize = 8;

    void Read(PseudoReadFile& file) override;
    uint32_t Size() const override { return kRecordSize; }
    void Write(PseudoWrite& out) const override;

    uint16_t maxSequences = 0;
    uint16_t channelMask = 0;
    uint32_t heapSize = 0;
};
