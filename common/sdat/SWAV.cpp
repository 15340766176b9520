// Reading, decoding and writing of single waves.
#include "sdat/SWAV.h"

#include "sdat/ImaAdpcm.h"

void SWAV::Read(PseudoReadFile& file) {
    file.checkRange(12);
    waveType = file.read8();
    loop = file.read8();
    sampleRate = file.read16();
    time = file.read16();
    loopOffset = file.read16();
    loopLength = file.read32();
    data = file.readBytes((uint64_t{loopOffset} + loopLength) * 4);
    Decode();
}

void SWAV::Decode() {
    loopStartSamples = loopOffset;
    loopLengthSamples = loopLength;
    const size_t size = data.size();
    uint32_t factor;
    switch (waveType) {
        case kPcm8:
            samples.resize(size);
            for (size_t i = 0; i < size; ++i)
                samples[i] = static_cast<int16_t>(data[i] << 8);
            factor = 4;
            break;
        case kPcm16:
            samples.resize(size / 2);
            for (size_t i = 0; i < size / 2; ++i)
                samples[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            factor = 2;
            break;
        case kAdpcm:
            if (size < 4) {
                samples.clear();
            } else {
                samples.resize(2 * (size - 4));
                decodeImaAdpcm(data.data(), size, samples.data());
            }
            // The 4-byte header is the first word of the loop start.
            if (loopStartSamples != 0)
                --loopStartSamples;
            factor = 8;
            break;
        default:
            samples.clear();
            return;
    }
    loopStartSamples *= factor;
    loopLengthSamples *= factor;
}

void SWAV::Write(PseudoWrite& out) const {
    out.write8(waveType);
    out.write8(loop);
    out.write16(sampleRate);
    out.write16(time);
    out.write16(loopOffset);
    out.write32(loopLength);
    out.writeBytes(data);
}
