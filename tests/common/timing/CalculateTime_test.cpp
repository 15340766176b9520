// Timed runs under the wall-clock budget, and the length and fade tags and messages of
// calculateTime on archives built from fixture bytes.
#include "timing/CalculateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "TimingTestSupport.h"
#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "timing/RunWithTimeLimit.h"

namespace {

TEST(RunWithTimeLimit, ReturnsTheResultOfARunThatEnds) {
    TimedSequence timed(SequenceBuilder().rest(1).end().bytes());
    timed.player->timeLimit = 60;
    TimingResult result = runWithTimeLimit(*timed.player, 2, 20);
    EXPECT_EQ(result.seconds, ticks(5));
    EXPECT_EQ(result.oneShot, 1);
    EXPECT_EQ(timed.player->loops, 2u);
    EXPECT_FALSE(timed.player->running);
    EXPECT_FALSE(timed.player->PassedDeadline());
}

TEST(RunWithTimeLimit, RunEndingThroughAnExceptionGivesNoTime) {
    TimedSequence timed(SequenceBuilder().rest(1).bytes());
    timed.player->timeLimit = 60;
    TimingResult result = runWithTimeLimit(*timed.player, 1, 20);
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_EQ(result.oneShot, 0);
    EXPECT_FALSE(timed.player->running);
}

TEST(RunWithTimeLimit, RunOverItsBudgetIsStopped) {
    // A track that never loops or ends, under a time limit of 136 years of play: only the
    // budget ends the run.
    TimedSequence timed(SequenceBuilder().rest(0x0FFFFFFF).end().bytes());
    timed.player->timeLimit = UINT32_MAX;
    TimingResult result = runWithTimeLimit(*timed.player, 1, 1);
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_FALSE(timed.player->running);
    EXPECT_TRUE(timed.player->PassedDeadline());
}

TEST(RunWithTimeLimit, BudgetOfNoPollsGivesNoTime) {
    TimedSequence timed(SequenceBuilder().rest(0x0FFFFFFF).end().bytes());
    timed.player->timeLimit = UINT32_MAX;
    EXPECT_EQ(runWithTimeLimit(*timed.player, 1, 0).seconds, -1.0);
    EXPECT_FALSE(timed.player->running);
}

// Threads of this process, as the kernel lists them.
size_t threadCount() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

TEST(RunWithTimeLimit, RunsOnTheCallingThreadWithoutStartingOne) {
    // A watcher thread counts the process's threads while a run uses up its whole budget.
    TimedSequence timed(SequenceBuilder().rest(0x0FFFFFFF).end().bytes());
    timed.player->timeLimit = UINT32_MAX;
    std::atomic<bool> finished{false};
    std::atomic<size_t> most{0};
    std::thread watcher([&] {
        while (!finished) {
            most = std::max(most.load(), threadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const size_t before = threadCount();
    TimingResult result = runWithTimeLimit(*timed.player, 1, 1);
    finished = true;
    watcher.join();
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_GT(most, 0u);
    EXPECT_EQ(most, before);
}

TEST(RunWithTimeLimit, TrackLoopingWithoutWaitingEndsBeforeItsBudget) {
    // With a budget of 150 s, only the player itself can end the run in time.
    TimedSequence timed(SequenceBuilder().label("top").jump("top").bytes());
    timed.player->timeLimit = 6000;
    const auto start = std::chrono::steady_clock::now();
    TimingResult result = runWithTimeLimit(*timed.player, 1, 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(100));
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_TRUE(timed.player->HasStuckTrack());
}

// Program 0 of the bank plays a 16-bit wave of 1000 samples of 16384 at 2 samples per tick
// (see TimerSilence_test.cpp): a note started in step 0 sounds until tick 506 (2.64 s).
std::vector<uint8_t> bankBytes() {
    RegionBody body;
    body.noteNumber = 60;
    return buildSBNK({InstrumentDescription::plain(1, body)});
}

std::vector<uint8_t> waveArchiveBytes(bool loop) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 1000; ++i)
        data.insert(data.end(), {0x00, 0x40});
    WaveDescription wave = WaveDescription::make(1, data, 0, loop);
    wave.time = 43648;
    return buildSWAR({wave});
}

struct Archive {
    SDAT sdat;
    const SSEQ& sequence() const { return *sdat.SSEQs.at(0); }
};

struct ArchiveOptions {
    uint16_t bank = 0;
    uint8_t volume = 127;
    bool loopingWave = false;
};

std::unique_ptr<Archive> buildArchive(const SequenceBuilder& commands,
                                      ArchiveOptions options = {}) {
    SdatBuilder builder;
    builder.addWaveArchive("WAVE", waveArchiveBytes(options.loopingWave));
    builder.addBank("BANK", bankBytes(),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.addSequence("SEQ", commands.sseq(), options.bank, options.volume);
    builder.addPlayer("PLAYER");
    PseudoReadFile file(builder.build());
    auto archive = std::make_unique<Archive>();
    archive->sdat.Read("test.sdat", file, true);
    return archive;
}

TEST(RunWithTimeLimit, SilenceRunOverItsBudgetIsStopped) {
    // A note on a looping wave that is never released keeps the mix from ever being silent:
    // only the budget ends the run, looked at while the channels play.
    ArchiveOptions options;
    options.loopingWave = true;
    auto archive = buildArchive(SequenceBuilder().note(60, 100, 0).rest(1).end(), options);
    auto player = std::make_unique<TimerPlayer>();
    player->Setup(archive->sequence());
    ASSERT_TRUE(
        attachInstruments(*player, archive->sdat, archive->sdat.infoSection.SEQrecord.entries[0]));
    player->silenceMode = true;
    player->timeLimit = UINT32_MAX;
    EXPECT_EQ(runWithTimeLimit(*player, 1, 1).seconds, -1.0);
    EXPECT_TRUE(player->PassedDeadline());
    EXPECT_FALSE(player->running);
    EXPECT_GT(player->elapsed, 1.0);
    EXPECT_EQ(player->channels[4].state, TimerChannel::kSustain);
}

struct Timed {
    TagList tags;
    std::string output;
};

Timed timeArchive(const Archive& archive, uint32_t loops, bool verbose = true,
                  TagList tags = TagList()) {
    std::ostringstream out;
    calculateTime(tags, loops, "song.minitrax", archive.sdat, archive.sequence(), verbose, 10, 1,
                  out);
    return {tags, out.str()};
}

const char* const kNote =
    "(NOTE: Was unable to detect silence at the end of the track, time may be inaccurate.)\n";

TEST(CalculateTime, LoopingSequenceNamesTheLoopCountAsked) {
    auto archive = buildArchive(SequenceBuilder().label("top").rest(2).jump("top"));
    struct Case {
        uint32_t loops;
        const char* message;
    };
    for (Case test :
         {Case{1, "timed to 1 loop"}, Case{2, "timed to 2 loops"}, Case{3, "timed to 3 loops"}}) {
        Timed timed = timeArchive(*archive, test.loops);
        EXPECT_EQ(timed.tags.Get("fade"), "10");
        EXPECT_EQ(timed.tags.Get("length"), "00:01");
        EXPECT_EQ(timed.output,
                  std::string("Time for song.minitrax: 00:01 (") + test.message + ")\n");
    }
}

TEST(CalculateTime, LengthIsRoundedUpToWholeSeconds) {
    // The jump in step 5860 comes after 11723 ticks, 61.07 s.
    auto archive = buildArchive(SequenceBuilder().label("top").rest(5860).jump("top"));
    Timed timed = timeArchive(*archive, 1);
    EXPECT_EQ(timed.tags.Get("length"), "01:02");
}

TEST(CalculateTime, OneShotLengthComesFromTheSilenceRun) {
    struct Case {
        const char* name;
        ArchiveOptions options;
        const char* length;
        bool note;
    };
    const Case cases[] = {
        // The track ends in step 0; the wave sounds until 2.64 s.
        {"decaying note", {}, "00:03", false},
        // Sequence volume 0 mutes everything: silence from the start, length at least 1 s.
        {"muted sequence", {0, 0, false}, "00:01", false},
        // No bank to play with: the first run's time stands.
        {"bank beyond the records", {5, 127, false}, "00:01", true},
        // The looping wave never ends: the silence run reaches first time + 30 s.
        {"sustained note", {0, 127, true}, "00:01", true},
    };
    for (const Case& test : cases) {
        auto archive =
            buildArchive(SequenceBuilder().noteWait(false).note(60, 127, 1000).end(), test.options);
        Timed timed = timeArchive(*archive, 2);
        EXPECT_EQ(timed.tags.Get("fade"), "1") << test.name;
        EXPECT_EQ(timed.tags.Get("length"), test.length) << test.name;
        EXPECT_EQ(timed.output, std::string("Time for song.minitrax: ") + test.length +
                                    " (one-shot)\n" + (test.note ? kNote : ""))
            << test.name;
    }
}

TEST(CalculateTime, SequenceWithoutItsRecordKeepsTheFirstRunsTime) {
    auto archive = buildArchive(SequenceBuilder().noteWait(false).note(60, 127, 1000).end());
    SSEQ detached = archive->sequence();
    detached.entryNumber = -1;
    TagList tags;
    std::ostringstream out;
    calculateTime(tags, 2, "x", archive->sdat, detached, true, 10, 1, out);
    EXPECT_EQ(out.str(), std::string("Time for x: 00:01 (one-shot)\n") + kNote);
}

TEST(CalculateTime, TagsGetFadeThenLength) {
    auto archive = buildArchive(SequenceBuilder().end());
    TagList tags;
    tags["title"] = "Song";
    Timed timed = timeArchive(*archive, 2, false, tags);
    EXPECT_EQ(timed.output, "");
    EXPECT_EQ(timed.tags.ToLines(),
              (std::vector<std::string>{"title=Song", "fade=1", "length=00:01"}));
}

TEST(CalculateTime, SequenceLoopingWithoutWaitingHasNoTime) {
    auto archive = buildArchive(SequenceBuilder().rest(10).label("top").jump("top"));
    Timed timed = timeArchive(*archive, 2);
    EXPECT_EQ(timed.output, "Unable to calculate time for song.minitrax\n");
    EXPECT_FALSE(timed.tags.Exists("length"));
    EXPECT_FALSE(timed.tags.Exists("fade"));
}

TEST(CalculateTime, SequenceWithoutTimeRemovesTheTagsOnlyWhenVerbose) {
    auto archive = buildArchive(SequenceBuilder().rest(2));  // no end of track
    TagList tags;
    tags["length"] = "03:00";
    tags["fade"] = "5";
    Timed quiet = timeArchive(*archive, 2, false, tags);
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(quiet.tags.Get("length"), "03:00");
    EXPECT_EQ(quiet.tags.Get("fade"), "5");
    Timed verbose = timeArchive(*archive, 2, true, tags);
    EXPECT_EQ(verbose.output, "Unable to calculate time for song.minitrax\n");
    EXPECT_FALSE(verbose.tags.Exists("length"));
    EXPECT_FALSE(verbose.tags.Exists("fade"));
}

}  // namespace
