// Hand-laid SSEQ, SBNK and SWAR fixture files.
#include "support/SoundFileBuilders.h"

#include <utility>

#include "support/ByteBuilder.h"

namespace {

ByteBuilder& standardHeader(ByteBuilder& bytes, const char* type, uint32_t fileSize) {
    return bytes.chars(type).u32(0x0100FEFF).u32(fileSize).u16(0x10).u16(1);
}

void regionBody(ByteBuilder& bytes, const RegionBody& body) {
    bytes.u16(body.swav).u16(body.swar);
    bytes.u8(body.noteNumber).u8(body.attackRate).u8(body.decayRate);
    bytes.u8(body.sustainLevel).u8(body.releaseRate).u8(body.pan);
}

std::vector<uint8_t> instrumentData(const InstrumentDescription& instrument) {
    ByteBuilder bytes;
    switch (instrument.record) {
        case 0:
            break;
        case 16:
        case 17:
            if (instrument.record == 16)
                bytes.u8(instrument.lowNote).u8(instrument.highNote);
            else
                for (uint8_t key : instrument.keys)
                    bytes.u8(key);
            for (const RegionSound& region : instrument.regions) {
                bytes.u16(region.record);
                regionBody(bytes, region.body);
            }
            break;
        default:
            if (!instrument.regions.empty())
                regionBody(bytes, instrument.regions.front().body);
            break;
    }
    return bytes.take();
}

}  // namespace

std::vector<uint8_t> buildSSEQ(const std::vector<uint8_t>& commands) {
    ByteBuilder bytes;
    const uint32_t dataSize = 12 + static_cast<uint32_t>(commands.size());
    standardHeader(bytes, "SSEQ", 16 + dataSize);
    bytes.chars("DATA").u32(dataSize).u32(28).bytes(commands);
    return bytes.take();
}

InstrumentDescription InstrumentDescription::empty() {
    return {};
}

InstrumentDescription InstrumentDescription::plain(uint8_t kind, const RegionBody& body) {
    InstrumentDescription instrument;
    instrument.record = kind;
    instrument.regions.push_back({kind, body});
    return instrument;
}

InstrumentDescription InstrumentDescription::drumSet(uint8_t lowNote, uint8_t highNote,
                                                     std::vector<RegionSound> regions) {
    InstrumentDescription instrument;
    instrument.record = 16;
    instrument.lowNote = lowNote;
    instrument.highNote = highNote;
    instrument.regions = std::move(regions);
    return instrument;
}

InstrumentDescription InstrumentDescription::keySplit(std::array<uint8_t, 8> keys,
                                                      std::vector<RegionSound> regions) {
    InstrumentDescription instrument;
    instrument.record = 17;
    instrument.keys = keys;
    instrument.regions = std::move(regions);
    return instrument;
}

std::vector<uint8_t> buildSBNK(const std::vector<InstrumentDescription>& instruments) {
    std::vector<std::vector<uint8_t>> data;
    for (const InstrumentDescription& instrument : instruments)
        data.push_back(instrumentData(instrument));

    ByteBuilder bytes;
    standardHeader(bytes, "SBNK", 0);
    bytes.chars("DATA").u32(0).zeros(32).u32(static_cast<uint32_t>(instruments.size()));
    uint32_t offset = 60 + 4 * static_cast<uint32_t>(instruments.size());
    for (size_t i = 0; i < instruments.size(); ++i) {
        bytes.u8(instruments[i].record).u16(offset).u8(instruments[i].reserved);
        offset += static_cast<uint32_t>(data[i].size());
    }
    for (const std::vector<uint8_t>& block : data)
        bytes.bytes(block);
    bytes.align(4);
    bytes.put32(8, static_cast<uint32_t>(bytes.size()));
    bytes.put32(20, static_cast<uint32_t>(bytes.size() - 16));
    return bytes.take();
}

WaveDescription WaveDescription::make(uint8_t waveType, std::vector<uint8_t> data,
                                      uint16_t loopOffset, bool loop) {
    WaveDescription wave;
    wave.waveType = waveType;
    wave.loop = loop ? 1 : 0;
    while (data.size() % 4 != 0)
        data.push_back(0);
    wave.loopOffset = loopOffset;
    wave.loopLength = static_cast<uint32_t>(data.size() / 4) - loopOffset;
    wave.data = std::move(data);
    return wave;
}

std::vector<uint8_t> adpcmData(int16_t predictor, uint16_t stepIndex,
                               const std::vector<uint8_t>& codes) {
    return ByteBuilder().u16(static_cast<uint16_t>(predictor)).u16(stepIndex).bytes(codes).take();
}

std::vector<uint8_t> buildSWAV(const WaveDescription& wave) {
    ByteBuilder bytes;
    bytes.u8(wave.waveType).u8(wave.loop).u16(wave.sampleRate).u16(wave.time);
    bytes.u16(wave.loopOffset).u32(wave.loopLength).bytes(wave.data);
    return bytes.take();
}

std::vector<uint8_t> buildSWAR(const std::vector<std::optional<WaveDescription>>& waves) {
    ByteBuilder bytes;
    standardHeader(bytes, "SWAR", 0);
    bytes.chars("DATA").u32(0).zeros(32).u32(static_cast<uint32_t>(waves.size()));
    uint32_t offset = 60 + 4 * static_cast<uint32_t>(waves.size());
    std::vector<std::vector<uint8_t>> bodies;
    for (const std::optional<WaveDescription>& wave : waves) {
        if (!wave) {
            bytes.u32(0);
            continue;
        }
        bodies.push_back(buildSWAV(*wave));
        bytes.u32(offset);
        offset += static_cast<uint32_t>(bodies.back().size());
    }
    for (const std::vector<uint8_t>& body : bodies)
        bytes.bytes(body);
    bytes.put32(8, static_cast<uint32_t>(bytes.size()));
    bytes.put32(20, static_cast<uint32_t>(bytes.size() - 16));
    return bytes.take();
}
