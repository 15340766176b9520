// SdatBuilder: lays out whole SDAT archives by hand for fixtures: the header, an optional SYMB
// block, the INFO block with its lists, the FAT and the FILE block holding the files given as
// bytes (see SoundFileBuilders.h for building those). By default the archive is canonical, laid
// out exactly as the model writes it after recomputing its offsets; the layout switches give the
// looser layouts of real archives.
//
//   SdatBuilder sdat;
//   sdat.AddWaveArchive("WAVE_SE", swarBytes);
//   sdat.AddBank("BANK_SE", sbnkBytes, {0, 0xFFFF, 0xFFFF, 0xFFFF});
//   sdat.AddSequence("SEQ_TITLE", sseqBytes, /*bank=*/0);
//   sdat.AddPlayer("PLAYER_BGM");
//   std::vector<uint8_t> bytes = sdat.Build();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SdatBuilder {
  public:
    static constexpr uint16_t kNoWaveArc = 0xFFFF;

    // One INFO entry of each kind. An absent entry has no record (entry offset 0); file is the
    // index of the entry's file among the files added, and fileID, when set, is written instead
    // of the file's FAT index (for IDs that point anywhere).
    struct Sequence {
        std::string label;
        bool absent = false;
        size_t file = 0;
        std::optional<uint16_t> fileID;
        uint16_t reserved1 = 0;
        uint16_t bank = 0;
        uint8_t volume = 127;
        uint8_t channelPriority = 64;
        uint8_t playerPriority = 32;
        uint8_t player = 0;
        std::array<uint8_t, 2> reserved2{};
    };
    struct Bank {
        std::string label;
        bool absent = false;
        size_t file = 0;
        std::optional<uint16_t> fileID;
        uint16_t reserved1 = 0;
        std::array<uint16_t, 4> waveArcs{kNoWaveArc, kNoWaveArc, kNoWaveArc, kNoWaveArc};
    };
    struct WaveArchive {
        std::string label;
        bool absent = false;
        size_t file = 0;
        std::optional<uint16_t> fileID;
        uint16_t reserved1 = 0;
    };
    struct Player {
        std::string label;
        bool absent = false;
        uint16_t maxSequences = 1;
        uint16_t channelMask = 0xFFFF;
        uint32_t heapSize = 0;
    };

    struct Layout {
        // With a SYMB block holding the labels; without, the header's SYMB offset is 0.
        bool symb = true;
        // Non-empty sequence-archive, group, stream-player and stream lists in SYMB and INFO, and
        // a sequence-archive file and a stream file in the FAT and FILE blocks.
        bool otherLists = false;
        // FAT records numbered wave archives first, then banks, then sequences; the files placed
        // in the FILE block in the reverse order of their records, each aligned to 32 bytes;
        // non-zero reserved bytes in the FAT.
        bool shuffledFiles = false;
        // Blocks aligned to 32 bytes with gaps between them (the SYMB block at 0x60), the INFO
        // records placed players first, unnamed entries with SYMB name offset 0, and the header's
        // SYMB size not rounded up.
        bool looseBlocks = false;
        // The value at 0x30.
        uint16_t sdatCount = 0;
        // How many names each SYMB list (sequences, banks, wave archives, players) holds; unset
        // gives one per entry.
        std::array<std::optional<uint32_t>, 4> symbNames{};
    };

    // Each add returns the entry's index in its list.
    size_t AddSequence(const std::string& label, std::vector<uint8_t> sseq, uint16_t bank = 0,
                       uint8_t volume = 127, uint8_t player = 0);
    // A sequence entry using the same file as sequence otherSequence.
    size_t AddSequenceSharingFile(const std::string& label, size_t otherSequence, uint16_t bank = 0,
                                  uint8_t volume = 127, uint8_t player = 0);
    size_t AddBank(const std::string& label, std::vector<uint8_t> sbnk,
                   std::array<uint16_t, 4> waveArcs = {kNoWaveArc, kNoWaveArc, kNoWaveArc,
                                                       kNoWaveArc});
    size_t AddWaveArchive(const std::string& label, std::vector<uint8_t> swar);
    size_t AddPlayer(const std::string& label, uint16_t maxSequences = 1,
                     uint16_t channelMask = 0xFFFF, uint32_t heapSize = 0);
    size_t AddAbsentSequence();
    size_t AddAbsentBank();
    size_t AddAbsentWaveArchive();
    size_t AddAbsentPlayer();

    // The entries as added, for setting unusual field values before Build().
    Sequence& SequenceAt(size_t index) { return sequences_.at(index); }
    Bank& BankAt(size_t index) { return banks_.at(index); }
    WaveArchive& WaveArchiveAt(size_t index) { return waveArchives_.at(index); }
    Player& PlayerAt(size_t index) { return players_.at(index); }

    Layout layout;

    std::vector<uint8_t> Build() const;

  private:
    size_t AddFile(std::vector<uint8_t> bytes);

    std::vector<std::vector<uint8_t>> files_;
    std::vector<Sequence> sequences_;
    std::vector<Bank> banks_;
    std::vector<WaveArchive> waveArchives_;
    std::vector<Player> players_;
};
