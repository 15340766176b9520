// Fixture bytes for the files an SDAT holds (SSEQ, SBNK, SWAR and its SWAV waves), laid out by
// hand in their canonical layout so that tests do not depend on the classes that read them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// An SSEQ file: standard header, then a DATA block whose command bytes start at offset 28.
std::vector<uint8_t> buildSSEQ(const std::vector<uint8_t>& commands);

// The 10-byte body of a bank's note region.
struct RegionBody {
    uint16_t swav = 0;
    uint16_t swar = 0;
    uint8_t noteNumber = 60;
    uint8_t attackRate = 127;
    uint8_t decayRate = 127;
    uint8_t sustainLevel = 127;
    uint8_t releaseRate = 127;
    uint8_t pan = 64;
};

// A region of a drum set or key split: its sound type (1 PCM, 2 square wave, 3 noise) and body.
struct RegionSound {
    uint16_t record = 1;
    RegionBody body;
};

// One entry of a bank's instrument table and its data. Build one with the named constructors.
struct InstrumentDescription {
    uint8_t record = 0;
    uint8_t reserved = 0;
    // Drum set: the two note bytes, written as given.
    uint8_t lowNote = 0;
    uint8_t highNote = 0;
    // Key split: the eight key bytes, written as given.
    std::array<uint8_t, 8> keys{};
    // Written in order after the notes or keys (all of them, however many the notes or keys
    // announce); a plain instrument writes only the body of the first.
    std::vector<RegionSound> regions;

    static InstrumentDescription Empty();
    // kind is the instrument's record and the region's sound type (1 PCM, 2 square, 3 noise).
    static InstrumentDescription Plain(uint8_t kind, const RegionBody& body);
    static InstrumentDescription DrumSet(uint8_t lowNote, uint8_t highNote,
                                         std::vector<RegionSound> regions);
    static InstrumentDescription KeySplit(std::array<uint8_t, 8> keys,
                                          std::vector<RegionSound> regions);
};

// An SBNK file: the table, then each instrument's data in table order (an empty instrument
// gets the offset of the data after it), zeros up to a multiple of 4; header fileSize and DATA
// size match the bytes.
std::vector<uint8_t> buildSBNK(const std::vector<InstrumentDescription>& instruments);

// One wave of a wave archive, written as given (loopOffset and loopLength are not derived
// from the data unless made with Make()).
struct WaveDescription {
    uint8_t waveType = 0;
    uint8_t loop = 0;
    uint16_t sampleRate = 32000;
    uint16_t time = 523;
    uint16_t loopOffset = 0;
    uint32_t loopLength = 0;
    std::vector<uint8_t> data;

    // A wave whose loopLength covers the words of data after loopOffset; data is padded with
    // zeros to whole words.
    static WaveDescription Make(uint8_t waveType, std::vector<uint8_t> data,
                                uint16_t loopOffset = 0, bool loop = false);
};

// IMA ADPCM data: the 4-byte header (predictor, step index), then the code bytes (low nibble
// first).
std::vector<uint8_t> adpcmData(int16_t predictor, uint16_t stepIndex,
                               const std::vector<uint8_t>& codes);

// The 12-byte head of a wave followed by its data.
std::vector<uint8_t> buildSWAV(const WaveDescription& wave);

// A SWAR file; an empty entry writes offset 0 (no wave at that index). The waves follow the
// offset table in order; header fileSize and DATA size match the bytes.
std::vector<uint8_t> buildSWAR(const std::vector<std::optional<WaveDescription>>& waves);
