// Hand-laid SSEQ, SBNK and SWAR fixture files.
#include "support/SoundFileBuilders.h"

#include <utility>

#include "support/ByteBuilder.h"

namespace {

// Lays out SSEQ, SBNK and SWAR files along with the bank and wave records inside them. Each file
// opens with the 16-byte header from standardHeader, followed by a DATA block. buildSSEQ knows its
// sizes up front, while buildSBNK and buildSWAR write zeros and fill in the file size at 8 and the
// block size at 20 once the data is in place. Their tables hold offsets from the start of the
// file, worked out before the data is written, so the data must follow in table order.
ByteBuilder& standardHeader(ByteBuilder& bytes, const char* type, uint32_t fileSize) {
    return bytes.Chars(type).U32(0x0100FEFF).U32(fileSize).U16(0x10).U16(1);
}

void regionBody(ByteBuilder& bytes, const RegionBody& body) {
    bytes.U16(body.swav).U16(body.swar);
    bytes.U8(body.noteNumber).U8(body.attackRate).U8(body.decayRate);
    bytes.U8(body.sustainLevel).U8(body.releaseRate).U8(body.pan);
}

// The record chooses the layout: 0 gives no bytes, 16 and 17 give notes or keys with typed
// regions, and other values give the bare body of the first region, or nothing when there are no
// regions.
std::vector<uint8_t> instrumentData(const InstrumentDescription& instrument) {
    ByteBuilder bytes;
    switch (instrument.record) {
        case 0:
            break;
        case 16:
        case 17:
            if (instrument.record == 16)
                bytes.U8(instrument.lowNote).U8(instrument.highNote);
            else
                for (uint8_t key : instrument.keys)
                    bytes.U8(key);
            // Runs for both 16 and 17, after the notes or keys. A region takes 12 bytes, 2 for its
            // sound type and 10 for its body, so a drum set with two regions is 2 + 24 = 26 bytes
            // long.
            for (const RegionSound& region : instrument.regions) {
                bytes.U16(region.record);
                regionBody(bytes, region.body);
            }
            break;
        default:
            if (!instrument.regions.empty())
                regionBody(bytes, instrument.regions.front().body);
            break;
    }
    return bytes.Take();
}

}  // namespace

std::vector<uint8_t> buildSSEQ(const std::vector<uint8_t>& commands) {
    ByteBuilder bytes;
    // The 12 bytes are the block's name, its size and the offset 28, which is where the commands
    // start (16 + 12). Five command bytes give a block of 17 and a file of 33.
    const uint32_t dataSize = 12 + static_cast<uint32_t>(commands.size());
    standardHeader(bytes, "SSEQ", 16 + dataSize);
    bytes.Chars("DATA").U32(dataSize).U32(28).Bytes(commands);
    return bytes.Take();
}

InstrumentDescription InstrumentDescription::Empty() {
    return {};
}

InstrumentDescription InstrumentDescription::Plain(uint8_t kind, const RegionBody& body) {
    InstrumentDescription instrument;
    instrument.record = kind;
    instrument.regions.push_back({kind, body});
    return instrument;
}

InstrumentDescription InstrumentDescription::DrumSet(uint8_t lowNote, uint8_t highNote,
                                                     std::vector<RegionSound> regions) {
    InstrumentDescription instrument;
    instrument.record = 16;
    instrument.lowNote = lowNote;
    instrument.highNote = highNote;
    instrument.regions = std::move(regions);
    return instrument;
}

InstrumentDescription InstrumentDescription::KeySplit(std::array<uint8_t, 8> keys,
                                                      std::vector<RegionSound> regions) {
    InstrumentDescription instrument;
    instrument.record = 17;
    instrument.keys = keys;
    instrument.regions = std::move(regions);
    return instrument;
}

std::vector<uint8_t> buildSBNK(const std::vector<InstrumentDescription>& instruments) {
    // Each instrument's bytes are built first, because the table needs their sizes before any of
    // them is written.
    std::vector<std::vector<uint8_t>> data;
    for (const InstrumentDescription& instrument : instruments)
        data.push_back(instrumentData(instrument));

    ByteBuilder bytes;
    standardHeader(bytes, "SBNK", 0);
    bytes.Chars("DATA").U32(0).Zeros(32).U32(static_cast<uint32_t>(instruments.size()));
    // The data starts after the header (16), name and size (8), zeros (32), count (4) and 4 bytes
    // per table entry: with two instruments, at 68.
    uint32_t offset = 60 + 4 * static_cast<uint32_t>(instruments.size());
    for (size_t i = 0; i < instruments.size(); ++i) {
        // An entry is 4 bytes with a 16-bit offset in the middle, so each instrument's data has to
        // start below 65,536.
        bytes.U8(instruments[i].record).U16(offset).U8(instruments[i].reserved);
        offset += static_cast<uint32_t>(data[i].size());
    }
    for (const std::vector<uint8_t>& block : data)
        bytes.Bytes(block);
    // Must come before the sizes are filled in, so that they count the padding.
    bytes.Align(4);
    bytes.Put32(8, static_cast<uint32_t>(bytes.Size()));
    bytes.Put32(20, static_cast<uint32_t>(bytes.Size() - 16));
    return bytes.Take();
}

WaveDescription WaveDescription::Make(uint8_t waveType, std::vector<uint8_t> data,
                                      uint16_t loopOffset, bool loop) {
    WaveDescription wave;
    wave.waveType = waveType;
    wave.loop = loop ? 1 : 0;
    // Pads before loopLength is worked out, since that counts 4-byte words. Ten bytes become 12,
    // or 3 words, and a loopOffset of 1 then leaves a loopLength of 2.
    while (data.size() % 4 != 0)
        data.push_back(0);
    wave.loopOffset = loopOffset;
    // loopOffset must not exceed the number of words, as the unsigned subtraction would wrap
    // around.
    wave.loopLength = static_cast<uint32_t>(data.size() / 4) - loopOffset;
    wave.data = std::move(data);
    return wave;
}

std::vector<uint8_t> adpcmData(int16_t predictor, uint16_t stepIndex,
                               const std::vector<uint8_t>& codes) {
    return ByteBuilder().U16(static_cast<uint16_t>(predictor)).U16(stepIndex).Bytes(codes).Take();
}

std::vector<uint8_t> buildSWAV(const WaveDescription& wave) {
    ByteBuilder bytes;
    bytes.U8(wave.waveType).U8(wave.loop).U16(wave.sampleRate).U16(wave.time);
    bytes.U16(wave.loopOffset).U32(wave.loopLength).Bytes(wave.data);
    return bytes.Take();
}

std::vector<uint8_t> buildSWAR(const std::vector<std::optional<WaveDescription>>& waves) {
    ByteBuilder bytes;
    standardHeader(bytes, "SWAR", 0);
    bytes.Chars("DATA").U32(0).Zeros(32).U32(static_cast<uint32_t>(waves.size()));
    uint32_t offset = 60 + 4 * static_cast<uint32_t>(waves.size());
    std::vector<std::vector<uint8_t>> bodies;
    for (const std::optional<WaveDescription>& wave : waves) {
        // An absent wave keeps its place in the table, so later waves keep their index, but it
        // adds no body and does not move the offset.
        if (!wave) {
            bytes.U32(0);
            continue;
        }
        bodies.push_back(buildSWAV(*wave));
        // With three entries the data starts at 72. If the first wave takes 20 bytes and the
        // second is absent, the table reads 72, 0, 92.
        bytes.U32(offset);
        offset += static_cast<uint32_t>(bodies.back().size());
    }
    for (const std::vector<uint8_t>& body : bodies)
        bytes.Bytes(body);
    bytes.Put32(8, static_cast<uint32_t>(bytes.Size()));
    bytes.Put32(20, static_cast<uint32_t>(bytes.Size() - 16));
    return bytes.Take();
}
