// Small fixture files and archive helpers shared by the editing tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"

constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;

// A one-track sequence playing one note; different notes give different files of equal size.
inline std::vector<uint8_t> noteSequence(uint8_t note) {
    return buildSSEQ({note, 100, 48, 0xFF});
}

// A bank of one PCM instrument playing the given wave through slot 0.
inline std::vector<uint8_t> oneWaveBank(uint16_t swav) {
    RegionBody body;
    body.swav = swav;
    return buildSBNK({InstrumentDescription::Plain(1, body)});
}

// A wave archive of one 8-bit wave whose bytes are all value.
inline std::vector<uint8_t> oneWaveArchive(uint8_t value) {
    return buildSWAR({WaveDescription::Make(0, {value, value, value, value})});
}

inline SDAT readSdat(const std::vector<uint8_t>& bytes, const std::string& name = "test.sdat") {
    PseudoReadFile file(bytes, name);
    SDAT sdat;
    sdat.Read(name, file, true);
    return sdat;
}

// Writes the archive and reads the bytes back.
inline SDAT writeAndReread(SDAT& sdat, const std::string& name = "written.sdat") {
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    sdat.Write(out);
    return readSdat(bytes, name);
}

inline std::vector<std::string> sequenceLabels(const SDAT& sdat) {
    std::vector<std::string> labels;
    for (const INFOEntrySEQ& entry : sdat.infoSection.SEQrecord.entries)
        labels.push_back(entry.origFilename);
    return labels;
}

inline std::vector<std::string> bankLabels(const SDAT& sdat) {
    std::vector<std::string> labels;
    for (const INFOEntryBANK& entry : sdat.infoSection.BANKrecord.entries)
        labels.push_back(entry.origFilename);
    return labels;
}

inline std::vector<std::string> waveArchiveLabels(const SDAT& sdat) {
    std::vector<std::string> labels;
    for (const INFOEntryWAVEARC& entry : sdat.infoSection.WAVEARCrecord.entries)
        labels.push_back(entry.origFilename);
    return labels;
}
