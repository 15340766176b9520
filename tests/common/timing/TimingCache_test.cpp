// Timing reuse: records that play the same sequence with the same bank, volume and player are
// measured once and give every record the same timing, tags and messages, on one thread or
// several.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "timing/CalculateTime.h"

namespace {

// Also the number of the first record that differs, since records are numbered in the order they
// are added. The threaded test stays below it, so its records are all alike.
constexpr size_t kSharingRecords = 200;

// A PCM note that dies away: both a loop run and a silence run.
std::vector<uint8_t> bankBytes() {
    RegionBody body;
    body.noteNumber = 60;
    body.decayRate = 100;
    body.sustainLevel = 0;
    return buildSBNK({InstrumentDescription::Plain(1, body)});
}

// Each sample is the little-endian pair 00 40, which is 0x4000 or 16384. The level is constant and
// the wave loops from its start, so the sound ends through the note's envelope and not because the
// samples run out.
std::vector<uint8_t> waveArchiveBytes() {
    std::vector<uint8_t> data;
    for (int i = 0; i < 1000; ++i)
        data.insert(data.end(), {0x00, 0x40});
    return buildSWAR({WaveDescription::Make(1, data, 0, true)});
}

// Records 0..199 share one file; 200 plays it louder, 201 with the other bank, 202 is another
// sequence.
SDAT sharingArchive() {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", waveArchiveBytes());
    builder.AddBank("BANK_A", bankBytes(),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    // The same bytes as BANK_A, so only the bank number sets OTHER_BANK apart from the shared
    // group, and it still counts as a measurement of its own.
    builder.AddBank("BANK_B", bankBytes(),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.AddSequence("SHARED_0", SequenceBuilder().Note(60, 100, 48).End().Sseq(), 0, 100);
    for (size_t i = 1; i < kSharingRecords; ++i)
        builder.AddSequenceSharingFile("SHARED_" + std::to_string(i), 0, 0, 100);
    builder.AddSequenceSharingFile("LOUDER", 0, 0, 127);
    builder.AddSequenceSharingFile("OTHER_BANK", 0, 1, 100);
    // Added last because the first test finds this record at records - 1.
    builder.AddSequence(
        "LOOPING", SequenceBuilder().Label("top").Note(64, 100, 96).Jump("top").Sseq(), 0, 100);
    PseudoReadFile file(builder.Build());
    SDAT sdat;
    sdat.Read("sharing.sdat", file, true);
    return sdat;
}

struct Timed {
    SequenceTiming timing;
    std::vector<std::string> tags;
    std::string messages;
};

// A null cache measures the record by itself, which gives the baseline for the cached runs. The
// sequence is reached through the record, so records that share a file still print their own
// number and name.
Timed timeRecord(const SDAT& sdat, size_t record, TimingCache* cache) {
    const SSEQ& sequence = *sdat.infoSection.SEQrecord.entries.at(record).sseq;
    Timed timed{calculateTime({.sdat = sdat,
                               .sequence = sequence,
                               .loops = 2,
                               .fadeLoop = 10,
                               .fadeOneShot = 1,
                               .cache = cache}),
                {},
                {}};
    TagList tags;
    writeTimingTags(tags, timed.timing, true);
    std::ostringstream out;
    writeTimingLines(out, sequence.filename, timed.timing, true);
    timed.tags = tags.ToLines();
    timed.messages = out.str();
    return timed;
}

// Every field of what timing found.
void expectSameTiming(const SequenceTiming& found, const SequenceTiming& expected, size_t record) {
    EXPECT_EQ(found.outcome, expected.outcome) << record;
    EXPECT_EQ(found.loops, expected.loops) << record;
    EXPECT_EQ(found.lengthSeconds, expected.lengthSeconds) << record;
    EXPECT_EQ(found.fadeSeconds, expected.fadeSeconds) << record;
    EXPECT_EQ(found.loopMoments, expected.loopMoments) << record;
    EXPECT_EQ(found.soundEndSeconds, expected.soundEndSeconds) << record;
    EXPECT_EQ(found.silenceFound, expected.silenceFound) << record;
    EXPECT_EQ(found.failure, expected.failure) << record;
}

TEST(TimingCache, AlikeRecordsAreMeasuredOnceWithTheSameResults) {
    SDAT sdat = sharingArchive();
    const size_t records = sdat.infoSection.SEQrecord.entries.size();
    std::vector<Timed> alone;
    for (size_t i = 0; i < records; ++i)
        alone.push_back(timeRecord(sdat, i, nullptr));

    TimingCache cache;
    for (size_t i = 0; i < records; ++i) {
        Timed reused = timeRecord(sdat, i, &cache);
        expectSameTiming(reused.timing, alone[i].timing, i);
        EXPECT_EQ(reused.tags, alone[i].tags) << i;
        // The messages carry the record's own number and name, so this fails if reuse hands out
        // the text of the record that was measured first.
        EXPECT_EQ(reused.messages, alone[i].messages) << i;
    }
    // The shared group, the louder record, the other bank and the other sequence.
    EXPECT_EQ(cache.MeasuredCount(), 4u);
    // Without this, the comparisons above would also pass if timing set no tags at all.
    EXPECT_NE(alone[0].tags, (std::vector<std::string>{}));
    // rfind from position 0 returns 0 only if the text starts with the prefix. The number is in
    // hex: 199 = 12 * 16 + 7, so 00c7.
    EXPECT_EQ(alone[kSharingRecords - 1].messages.rfind("Time for 00c7 - SHARED_199: ", 0), 0u)
        << alone[kSharingRecords - 1].messages;
    // The looping record's two loops come back with it.
    EXPECT_EQ(alone[records - 1].timing.outcome, TimingOutcome::Looped);
    EXPECT_EQ(alone[records - 1].timing.loopMoments.size(), 2u);
}

TEST(TimingCache, ThreadsTimingAlikeRecordsAtOnceShareOneMeasurement) {
    SDAT sdat = sharingArchive();
    Timed expected = timeRecord(sdat, 0, nullptr);
    TimingCache cache;
    // Sized before the threads start, so no write reallocates it, and each thread writes only its
    // own elements, so no lock is needed.
    std::vector<Timed> results(kSharingRecords);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread 3 takes records 3, 11, ... 195. The eight threads thus begin on records 0 to
            // 7, which are alike, while there may be no finished measurement to reuse.
            for (size_t i = t; i < kSharingRecords; i += 8)
                results[i] = timeRecord(sdat, i, &cache);
        });
    // The threads use locals by reference, so all must finish before the results and the count are
    // read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(cache.MeasuredCount(), 1u);
    for (size_t i = 0; i < kSharingRecords; ++i) {
        expectSameTiming(results[i].timing, expected.timing, i);
        EXPECT_EQ(results[i].tags, expected.tags) << i;
    }
}

}  // namespace
