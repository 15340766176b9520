// The timing of 1,200 generated songs (tests/support/RandomSongs) against a table recorded
// with an earlier player: the tags and messages calculateTime gives each song, and the exact
// result of each of its runs. Any change to the player that changes a result shows here.
//
// After a deliberate change of results, rewrite the table with the disabled test:
//   test_common_timing --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Rewrite'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psf/TagList.h"
#include "sdat/PseudoReadFile.h"
#include "sdat/SDAT.h"
#include "support/RandomSongs.h"
#include "timing/CalculateTime.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"

namespace {

constexpr uint32_t kSongCount = 1200;
constexpr uint32_t kShardSize = 100;
constexpr uint32_t kFirstSeed = 20261224;

std::filesystem::path tablePath() {
    return std::filesystem::path(__FILE__).parent_path() / "data" / "TimingTable.txt";
}

std::string exact(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

std::string runText(const TimingResult& result) {
    return exact(result.seconds) + "/" + std::to_string(result.oneShot);
}

// One run on this thread, configured as calculateTime configures its runs.
TimingResult runPlayer(TimerPlayer& player, uint32_t loops, uint32_t timeLimit, bool silence) {
    player.timeLimit = timeLimit;
    player.loops = loops;
    player.silenceMode = silence;
    player.running = true;
    player.Run();
    return player.result;
}

// The runs of calculateTime without its work bound: "run1=" the loop-detection result,
// "run2=" the silence-detection result ("-" when there is none).
std::string directRuns(const SDAT& sdat, const SSEQ& sequence, uint32_t loops) {
    TimerPlayer first;
    first.Setup(sequence);
    TimingResult loopRun = runPlayer(first, loops, timing::kFirstRunTimeLimit, false);
    std::string text = "run1=" + runText(loopRun) + " run2=";
    const auto& records = sdat.infoSection.SEQrecord.entries;
    if (static_cast<int>(loopRun.seconds) == -1 || loopRun.oneShot != 1 ||
        sequence.entryNumber < 0 || static_cast<size_t>(sequence.entryNumber) >= records.size())
        return text + "-";
    const INFOEntrySEQ& record = records[static_cast<size_t>(sequence.entryNumber)];
    TimerPlayer second;
    second.sequenceVolume = volumeDb(record.volume);
    second.Setup(sequence);
    if (!attachInstruments(second, sdat, record))
        return text + "-";
    uint32_t limit = static_cast<uint32_t>(loopRun.seconds + timing::kSecondRunExtraSeconds);
    return text + runText(runPlayer(second, loops, limit, true));
}

// One line of the table: the song's number, its loops, the direct runs, the tags calculateTime
// sets and the messages it prints (lines joined with " / ").
std::string tableRow(uint32_t index) {
    RandomSong song = randomSong(kFirstSeed + index);
    PseudoReadFile file(song.sdat);
    SDAT sdat;
    sdat.Read("song.sdat", file, true);
    const SSEQ& sequence = *sdat.SSEQs.at(0);

    char number[8];
    std::snprintf(number, sizeof number, "%04u", index);
    std::string row = std::string(number) + " loops=" + std::to_string(song.loops) + " " +
                      directRuns(sdat, sequence, song.loops);

    const SequenceTiming timing = calculateTime({.sdat = sdat,
                                                 .sequence = sequence,
                                                 .loops = song.loops,
                                                 .fadeLoop = song.fadeLoop,
                                                 .fadeOneShot = song.fadeOneShot});
    TagList tags;
    writeTimingTags(tags, timing, true);
    std::ostringstream out;
    writeTimingLines(out, "song" + std::string(number), timing, true);
    for (const char* tag : {"fade", "length"})
        row += std::string(" ") + tag + "=" + (tags.Exists(tag) ? tags[tag] : std::string("-"));
    std::string messages = out.str();
    for (size_t at = messages.find('\n'); at != std::string::npos; at = messages.find('\n', at))
        messages.replace(at, 1, " / ");
    return row + " | " + messages;
}

std::vector<std::string> readTable() {
    std::ifstream in(tablePath());
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    return rows;
}

class TimingTable : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TimingTable, EverySongTimesAsRecorded) {
    static const std::vector<std::string> table = readTable();
    ASSERT_EQ(table.size(), kSongCount) << "missing or short table " << tablePath();
    const uint32_t first = GetParam() * kShardSize;
    for (uint32_t index = first; index < first + kShardSize; ++index)
        EXPECT_EQ(tableRow(index), table[index]);
}

INSTANTIATE_TEST_SUITE_P(Songs, TimingTable, ::testing::Range(0u, kSongCount / kShardSize),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "songs%04uto%04u",
                                           info.param * kShardSize,
                                           (info.param + 1) * kShardSize - 1);
                             return std::string(name);
                         });

// The loops of every looping song, counted as the length is: one moment per loop, in order, the
// last one the time that the length rounds up.
TEST(TimingTable, LoopMomentsEndAtTheLength) {
    uint32_t looping = 0;
    for (uint32_t index = 0; index < kSongCount; index += 4) {
        RandomSong song = randomSong(kFirstSeed + index);
        PseudoReadFile file(song.sdat);
        SDAT sdat;
        sdat.Read("song.sdat", file, true);
        const SequenceTiming timing = calculateTime({.sdat = sdat,
                                                     .sequence = *sdat.SSEQs.at(0),
                                                     .loops = song.loops,
                                                     .fadeLoop = song.fadeLoop,
                                                     .fadeOneShot = song.fadeOneShot});
        if (timing.outcome != TimingOutcome::Looped) {
            EXPECT_TRUE(timing.loopMoments.empty()) << index;
            continue;
        }
        ++looping;
        const std::vector<double>& moments = timing.loopMoments;
        ASSERT_EQ(moments.size(), song.loops) << index;
        EXPECT_TRUE(std::is_sorted(moments.begin(), moments.end())) << index;
        EXPECT_GT(moments.front(), 0.0) << index;
        EXPECT_EQ(std::max(1.0, std::ceil(moments.back())), timing.lengthSeconds) << index;
    }
    EXPECT_GT(looping, 0u);
}

TEST(TimingTable, DISABLED_Rewrite) {
    std::ofstream out(tablePath());
    for (uint32_t index = 0; index < kSongCount; ++index)
        out << tableRow(index) << "\n";
    ASSERT_TRUE(out.good());
}

}  // namespace
