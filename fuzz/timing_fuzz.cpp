// libFuzzer entry point of calculateTime: the input is a sequence's command bytes after a volume
// byte. They are placed in an archive with a small bank (a PCM, an ADPCM, a square-wave and a noise
// instrument, a drum set and a key split) and its wave archive, and timed as the converters time
// a sequence, both runs included. Timing must never throw, whatever the sequence holds.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <vector>

#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SoundFileBuilders.h"
#include "timing/CalculateTime.h"
#include "timing/TrackHost.h"
#include "util/PseudoReadFile.h"

namespace {

constexpr uint32_t kLoops = 1;

std::vector<uint8_t> waveArchive() {
    std::vector<uint8_t> pcm16;
    for (int i = 0; i < 64; ++i)
        pcm16.insert(pcm16.end(), {0x00, static_cast<uint8_t>(i * 4)});
    return buildSWAR(
        {WaveDescription::Make(1, pcm16, 0, true),
         WaveDescription::Make(0, std::vector<uint8_t>(32, 0x40)),
         WaveDescription::Make(2, adpcmData(0, 10, {0x12, 0x34, 0x56, 0x78}), 1, true)});
}

std::vector<uint8_t> bank() {
    RegionBody pcm;
    pcm.attackRate = 120;
    pcm.releaseRate = 100;
    RegionBody adpcm = pcm;
    adpcm.swav = 2;
    RegionBody square = pcm;
    square.swav = 3;
    return buildSBNK({InstrumentDescription::Plain(1, pcm), InstrumentDescription::Plain(1, adpcm),
                      InstrumentDescription::Plain(2, square), InstrumentDescription::Plain(3, pcm),
                      InstrumentDescription::Empty(),
                      InstrumentDescription::DrumSet(36, 38, {{1, pcm}, {2, square}, {3, pcm}}),
                      InstrumentDescription::KeySplit({40, 80, 127, 0, 0, 0, 0, 0},
                                                      {{1, pcm}, {2, square}, {1, adpcm}})});
}

// Built once: only the sequence changes from input to input.
const std::vector<uint8_t>& waves() {
    static const std::vector<uint8_t> bytes = waveArchive();
    return bytes;
}

const std::vector<uint8_t>& instruments() {
    static const std::vector<uint8_t> bytes = bank();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", waves());
    builder.AddBank("BANK", instruments(),
                    {0, SdatBuilder::kNoWaveArc, 0, SdatBuilder::kNoWaveArc});
    builder.AddPlayer("PLAYER");
    builder.AddSequence("SEQ", buildSSEQ(std::vector<uint8_t>(data + 1, data + size)), 0, data[0]);
    PseudoReadFile file(builder.Build(), "fuzz.sdat");
    SDAT sdat;
    try {
        sdat.Read("fuzz", file, true);
    } catch (const std::exception&) {
        return 0;
    }
    // A run that fails is a finding: timing reports failure by its result only, and only when
    // something went wrong inside it. Runs end at their work bound alone, without the
    // processor-time safety net, so that a finding is found again on any machine.
    timingCpuClock = [] { return 0.0; };
    const SequenceTiming timing = calculateTime({.sdat = sdat,
                                                 .sequence = *sdat.SSEQs.front(),
                                                 .loops = kLoops,
                                                 .fadeLoop = 10,
                                                 .fadeOneShot = 1});
    if (timing.outcome == TimingOutcome::Failed)
        __builtin_trap();
    TagList tags;
    std::ostringstream messages;
    writeTimingTags(tags, timing, true);
    writeTimingLines(messages, "SEQ", timing, true);
    return 0;
}
