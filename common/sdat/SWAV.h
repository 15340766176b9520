// SWAV: one wave of a wave archive, kept as its raw words; its 16-bit samples are decoded from
// them only when something plays the wave.
//
//   offset size content
//   0      1    waveType   0 8-bit PCM, 1 16-bit PCM, 2 IMA ADPCM
//   1      1    loop       loop flag
//   2      2    sampleRate
//   4      2    time       hardware timer value
//   6      2    loopOffset loop start in 32-bit words
//   8      4    loopLength words after the loop start
//   12     ...  data, (loopOffset + loopLength) * 4 bytes
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

struct SWAV {
    static constexpr uint8_t kPcm8 = 0;
    static constexpr uint8_t kPcm16 = 1;
    static constexpr uint8_t kAdpcm = 2;

    uint8_t waveType = kPcm8;
    uint8_t loop = 0;
    uint16_t sampleRate = 0;
    uint16_t time = 0;
    // Loop start and length in 32-bit words, as read and written back.
    uint16_t loopOffset = 0;
    uint32_t loopLength = 0;
    // Loop start and length converted to samples (left in words for an unknown wave type).
    uint32_t loopStartSamples = 0;
    uint32_t loopLengthSamples = 0;
    // The raw sample words, a run of the archive's bytes as read.
    SharedBytes data;

    // Reads the 12-byte head and the data at the reader's position, and converts the loop.
    void Read(PseudoReadFile& file);
    // Sets loopStartSamples and loopLengthSamples from the other fields.
    void ConvertLoop();
    // The decoded samples: none for an unknown wave type or an ADPCM wave with fewer than 4 data
    // bytes; an initial ADPCM step index above 88 counts as 88. Decoded from data when first
    // asked for, once, whichever thread asks first; copies of the wave share them, so data and
    // waveType must not change once they were asked for.
    const std::vector<int16_t>& Samples() const;
    // The 12-byte head and the data, as read.
    void Write(PseudoWrite& out) const;
    // Bytes the wave takes in its archive: the head and the data.
    uint32_t Size() const { return 12 + static_cast<uint32_t>(data.size()); }

  private:
    struct DecodedSamples {
        std::once_flag decoded;
        std::vector<int16_t> samples;
    };
    std::shared_ptr<DecodedSamples> decoded_ = std::make_shared<DecodedSamples>();
};
