// Reading, decoding on first use and writing of single waves.
#include "sdat/SWAV.h"

#include "sdat/ImaAdpcm.h"

namespace {

// Output length follows from the byte count: one sample per byte for 8-bit PCM, one per two bytes
// for 16-bit PCM (an odd last byte is dropped).
std::vector<int16_t> decodeSamples(uint8_t waveType, const SharedBytes& data) {
    const size_t size = data.size();
    std::vector<int16_t> samples;
    switch (waveType) {
        case SWAV::kPcm8:
            samples.resize(size);
            // The byte becomes the high half of the sample, so 0x80 gives -32768 and 0x7F gives
            // 32512.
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
                // Past the 4-byte header each byte holds two 4-bit codes: 12 bytes of data give 16
                // samples.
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
    file.CheckRange(12);
    waveType = file.Read8();
    loop = file.Read8();
    sampleRate = file.Read16();
    time = file.Read16();
    loopOffset = file.Read16();
    loopLength = file.Read32();
    // The sum is widened to 64 bits first, as a large loopLength would wrap in 32 bits and pass
    // for a short wave.
    data = file.ReadShared((uint64_t{loopOffset} + loopLength) * 4);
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
            // A word holds eight 4-bit codes, so a loopOffset of 5 becomes (5 - 1) * 8 = 32
            // samples.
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
    // Threads arriving during the decoding wait here until the samples are complete; if it throws,
    // the next call tries again.
    std::call_once(decoded.decoded, [&] { decoded.samples = decodeSamples(waveType, data); });
    return decoded.samples;
}

void SWAV::Write(PseudoWrite& out) const {
    out.Write8(waveType);
    out.Write8(loop);
    out.Write16(sampleRate);
    out.Write16(time);
    // The loop goes out in words; the converted sample counts never reach the file.
    out.Write16(loopOffset);
    out.Write32(loopLength);
    out.WriteBytes(data.data(), data.size());
}
