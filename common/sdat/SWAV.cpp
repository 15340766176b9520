// Reading, decoding on first use and writing of single waves.
#include "sdat/SWAV.h"

#include "sdat/ImaAdpcm.h"

namespace {

std::vector<int16_t> decodeSamples(uint8_t waveType, const SharedBytes& data) {
    const size_t size = data.size();
    std::vector<int16_t> samples;
    switch (waveType) {
        case SWAV::kPcm8:
            samples.resize(size);
            for (size_t i = 0; i < size; ++i)
                samples[i] = static_cast<int16_t>(data[i] << 8);
            break;
        case SWAV::kPcm16:
            samples.resize(size / 2);
            for (size_t i = 0; i < size / 2; ++i)
                samples[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            break;
        case SWAV::kAdpcm:
            if (size >= 4) {
                samples.resize(2 * (size - 4));
                decodeImaAdpcm(data.data(), size, samples.data());
            }
            break;
        default:
            break;
    }
    return samples;
}

}  // namespace

void SWAV::Read(PseudoReadFile& file) {
    file.checkRange(12);
    waveType = file.read8();
    loop = file.read8();
    sampleRate = file.read16();
    time = file.read16();
    loopOffset = file.read16();
    loopLength = file.read32();
    data = file.readShared((uint64_t{loopOffset} + loopLength) * 4);
    ConvertLoop();
}

void SWAV::ConvertLoop() {
    loopStartSamples = loopOffset;
    loopLengthSamples = loopLength;
    uint32_t factor;
    switch (waveType) {
        case kPcm8:
            factor = 4;
            break;
        case kPcm16:
            factor = 2;
            break;
        case kAdpcm:
            // The 4-byte header is the first word of the loop start.
            if (loopStartSamples != 0)
                --loopStartSamples;
            factor = 8;
            break;
        default:
            return;  // left in words
    }
    loopStartSamples *= factor;
    loopLengthSamples *= factor;
}

const std::vector<int16_t>& SWAV::Samples() const {
    if (decoded_ == nullptr) {
        // Only a wave moved from has no cache, and its data went with it.
        static const std::vector<int16_t> kNoSamples;
        return kNoSamples;
    }
    DecodedSamples& decoded = *decoded_;
    std::call_once(decoded.decoded, [&] { decoded.samples = decodeSamples(waveType, data); });
    return decoded.samples;
}

void SWAV::Write(PseudoWrite& out) const {
    out.write8(waveType);
    out.write8(loop);
    out.write16(sampleRate);
    out.write16(time);
    out.write16(loopOffset);
    out.write32(loopLength);
    out.writeBytes(data.data(), data.size());
}
