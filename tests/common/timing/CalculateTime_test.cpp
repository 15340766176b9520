// Timed runs under their work bound and processor-time limit, and what calculateTime finds, with
// the length and fade tags and the lines made from it, on archives built from fixture bytes.
#include "timing/CalculateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "FailingAllocation.h"
#include "TimingTestSupport.h"
#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/SystemFeatures.h"
#include "timing/RunWithinBounds.h"

namespace {

// Points the processor clock of timing runs at one that moves on by `step` seconds at every
// look, as a clock on a slow or paused machine would seem to, while it lives.
class SlowClock {
  public:
    explicit SlowClock(double step) {
        sNow = 0.0;
        sStep = step;
        sLooks = 0;
        timingCpuClock = [] {
            ++sLooks;
            return sNow += sStep;
        };
    }
    ~SlowClock() { timingCpuClock = threadCpuSeconds; }
    SlowClock(const SlowClock&) = delete;
    SlowClock& operator=(const SlowClock&) = delete;

    static int Looks() { return sLooks; }

  private:
    static inline double sNow = 0.0;
    static inline double sStep = 0.0;
    static inline int sLooks = 0;
};

// Runs with the bounds of a loop run, or the work bound given.
TimingResult boundedRun(TimerPlayer& player, uint32_t loops,
                        uint64_t workBound = timing::kLoopRunWorkBound) {
    return runWithinBounds(player, loops, workBound, timing::kLoopRunCpuSeconds);
}

TEST(RunWithinBounds, ReturnsTheResultOfARunThatEnds) {
    TimedSequence timed(SequenceBuilder().Rest(1).End().Bytes());
    timed.player->timeLimit = 60;
    TimingResult result = boundedRun(*timed.player, 2);
    EXPECT_EQ(result.seconds, ticks(5));
    EXPECT_EQ(result.oneShot, 1);
    EXPECT_EQ(timed.player->loops, 2u);
    EXPECT_FALSE(timed.player->running);
    EXPECT_FALSE(timed.player->PassedWorkBound());
    EXPECT_FALSE(timed.player->PassedCpuLimit());
    EXPECT_FALSE(timed.player->failure);
}

TEST(RunWithinBounds, RunEndingThroughAnExceptionGivesNoTimeAndKeepsIt) {
    TimedSequence timed(SequenceBuilder().Rest(1).Bytes());
    timed.player->timeLimit = 60;
    TimingResult result = boundedRun(*timed.player, 1);
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_EQ(result.oneShot, 0);
    EXPECT_FALSE(timed.player->running);
    ASSERT_TRUE(timed.player->failure);
    EXPECT_THROW(std::rethrow_exception(timed.player->failure), std::range_error);
}

// A loop of three passes, each running a hundred commands in one step, then waiting.
std::vector<uint8_t> busyLoop() {
    return SequenceBuilder()
        .Label("top")
        .LoopStart(100)
        .VariableCommand(0xB1, 0, 1)
        .LoopEnd()
        .Rest(3)
        .Jump("top")
        .Bytes();
}

TEST(RunWithinBounds, RunGetsItsTimeExactlyUpToItsWorkBound) {
    TimedSequence unbounded(busyLoop());
    unbounded.player->timeLimit = 60;
    const TimingResult expected = boundedRun(*unbounded.player, 3, UINT64_MAX);
    const uint64_t work = unbounded.player->WorkDone();
    ASSERT_GT(expected.seconds, 0.0);
    ASSERT_GT(work, 600u);
    for (uint64_t bound : {work, work + 1, 2 * work}) {
        TimedSequence timed(busyLoop());
        timed.player->timeLimit = 60;
        EXPECT_EQ(boundedRun(*timed.player, 3, bound).seconds, expected.seconds) << bound;
        EXPECT_FALSE(timed.player->PassedWorkBound()) << bound;
        EXPECT_EQ(timed.player->WorkDone(), work) << bound;
    }
    for (uint64_t bound : {work - 1, work / 2, uint64_t{1}, uint64_t{0}}) {
        TimedSequence timed(busyLoop());
        timed.player->timeLimit = 60;
        EXPECT_EQ(boundedRun(*timed.player, 3, bound).seconds, -1.0) << bound;
        EXPECT_TRUE(timed.player->PassedWorkBound()) << bound;
        EXPECT_FALSE(timed.player->running) << bound;
    }
}

TEST(RunWithinBounds, RunPastItsWorkBoundStopsAtTheSamePointWhateverTheClockDoes) {
    // A track that never loops or ends, under a time limit of 136 years of play: only the work
    // bound ends the run, after as many ticks on a slow clock as on the real one.
    const uint64_t bound = 3'000'000;
    double elapsed = -1.0;
    // At 2 s a look the clock passes 22 s, seven times the old wall-clock budget.
    for (double step : {0.0, 0.5, 2.0}) {
        SlowClock clock(step);
        TimedSequence timed(SequenceBuilder().Rest(0x0FFFFFFF).End().Bytes());
        timed.player->timeLimit = UINT32_MAX;
        EXPECT_EQ(boundedRun(*timed.player, 1, bound).seconds, -1.0) << step;
        EXPECT_TRUE(timed.player->PassedWorkBound()) << step;
        EXPECT_FALSE(timed.player->PassedCpuLimit()) << step;
        EXPECT_GE(timed.player->WorkDone(), bound) << step;
        // A tick is one unit of work.
        EXPECT_GT(timed.player->elapsed, 0.9 * bound * timing::kTickSeconds) << step;
        if (elapsed < 0.0)
            elapsed = timed.player->elapsed;
        EXPECT_EQ(timed.player->elapsed, elapsed) << step;
    }
}

TEST(RunWithinBounds, ProcessorTimeLimitIsAFarSafetyNet) {
    // On a clock that moves a second at each look, the limit of 30 s is passed at the 30th
    // look after the first, long before a bound of 2^40 units.
    SlowClock clock(1.0);
    TimedSequence timed(SequenceBuilder().Rest(0x0FFFFFFF).End().Bytes());
    timed.player->timeLimit = UINT32_MAX;
    EXPECT_EQ(boundedRun(*timed.player, 1, uint64_t{1} << 40).seconds, -1.0);
    EXPECT_TRUE(timed.player->PassedCpuLimit());
    EXPECT_FALSE(timed.player->PassedWorkBound());
    EXPECT_FALSE(timed.player->running);
    EXPECT_EQ(SlowClock::Looks(), 31);
    // The clock is looked at once in so many units; quiet ticks are counted up to a thousand at
    // once.
    const uint64_t looked = 31ull * timing::kCpuClockCheckInterval * timing::kBudgetCheckInterval;
    EXPECT_GE(timed.player->WorkDone(), looked);
    EXPECT_LT(timed.player->WorkDone(), looked + 2048);
}

// Threads of this process, as the kernel lists them.
size_t threadCount() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

TEST(RunWithinBounds, RunsOnTheCallingThreadWithoutStartingOne) {
    // A watcher thread counts the process's threads while a run uses up its whole bound.
    TimedSequence timed(SequenceBuilder().Rest(0x0FFFFFFF).End().Bytes());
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
    TimingResult result = boundedRun(*timed.player, 1, 50'000'000);
    finished = true;
    watcher.join();
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_TRUE(timed.player->PassedWorkBound());
    EXPECT_GT(most, 0u);
    EXPECT_EQ(most, before);
}

TEST(RunWithinBounds, TrackLoopingWithoutWaitingEndsLongBeforeItsBound) {
    TimedSequence timed(SequenceBuilder().Label("top").Jump("top").Bytes());
    timed.player->timeLimit = 6000;
    TimingResult result = boundedRun(*timed.player, 1);
    EXPECT_EQ(result.seconds, -1.0);
    EXPECT_TRUE(timed.player->HasStuckTrack());
    EXPECT_FALSE(timed.player->PassedWorkBound());
    EXPECT_LT(timed.player->WorkDone(), timing::kLoopRunWorkBound / 100);
}

// Program 0 of the bank plays a 16-bit wave of 1000 samples of 16384 at 2 samples per tick
// (see TimerSilence_test.cpp): a note started in step 0 sounds until tick 506 (2.64 s).
std::vector<uint8_t> bankBytes() {
    RegionBody body;
    body.noteNumber = 60;
    return buildSBNK({InstrumentDescription::Plain(1, body)});
}

std::vector<uint8_t> waveArchiveBytes(bool loop) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 1000; ++i)
        data.insert(data.end(), {0x00, 0x40});
    WaveDescription wave = WaveDescription::Make(1, data, 0, loop);
    wave.time = 43648;
    return buildSWAR({wave});
}

struct Archive {
    SDAT sdat;
    const SSEQ& Sequence() const { return *sdat.SSEQs.at(0); }
};

struct ArchiveOptions {
    uint16_t bank = 0;
    uint8_t volume = 127;
    bool loopingWave = false;
};

std::unique_ptr<Archive> buildArchive(const SequenceBuilder& commands,
                                      ArchiveOptions options = {}) {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", waveArchiveBytes(options.loopingWave));
    builder.AddBank("BANK", bankBytes(),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.AddSequence("SEQ", commands.Sseq(), options.bank, options.volume);
    builder.AddPlayer("PLAYER");
    PseudoReadFile file(builder.Build());
    auto archive = std::make_unique<Archive>();
    archive->sdat.Read("test.sdat", file, true);
    return archive;
}

TEST(RunWithinBounds, SilenceRunPastItsWorkBoundIsStopped) {
    // A note on a looping wave that is never released keeps the mix from ever being silent:
    // only the work bound ends the run, counted while the channels play.
    ArchiveOptions options;
    options.loopingWave = true;
    auto archive = buildArchive(SequenceBuilder().Note(60, 100, 0).Rest(1).End(), options);
    auto player = std::make_unique<TimerPlayer>();
    player->Setup(archive->Sequence());
    ASSERT_TRUE(
        attachInstruments(*player, archive->sdat, archive->sdat.infoSection.SEQrecord.entries[0]));
    player->silenceMode = true;
    player->timeLimit = UINT32_MAX;
    EXPECT_EQ(runWithinBounds(*player, 1, 100'000, timing::kSilenceRunCpuSeconds).seconds, -1.0);
    EXPECT_TRUE(player->PassedWorkBound());
    EXPECT_FALSE(player->running);
    EXPECT_GT(player->elapsed, 100.0);
    EXPECT_EQ(player->channels[4].state, TimerChannel::kSustain);
}

struct Timed {
    SequenceTiming timing;
    TagList tags;
    std::string output;
};

// calculateTime with the converters' default fades, then the tags and lines made from it.
Timed timeArchive(const Archive& archive, uint32_t loops, bool verbose = true,
                  TagList tags = TagList(), const SSEQ* sequence = nullptr) {
    Timed timed;
    timed.timing = calculateTime({.sdat = archive.sdat,
                                  .sequence = sequence != nullptr ? *sequence : archive.Sequence(),
                                  .loops = loops,
                                  .fadeLoop = 10,
                                  .fadeOneShot = 1});
    writeTimingTags(tags, timed.timing, verbose);
    timed.tags = tags;
    std::ostringstream out;
    writeTimingLines(out, "song.minitrax", timed.timing, verbose);
    timed.output = out.str();
    return timed;
}

const char* const kNote =
    "(NOTE: Was unable to detect silence at the end of the track, time may be inaccurate.)\n";

TEST(CalculateTime, LoopingSequenceNamesTheLoopCountAskedAndItsLoops) {
    // The jump runs in steps 2, 4, 6: after 7, 11 and 15 ticks.
    auto archive = buildArchive(SequenceBuilder().Label("top").Rest(2).Jump("top"));
    struct Case {
        uint32_t loops;
        const char* message;
        std::vector<double> moments;
    };
    for (const Case& test : {Case{1, "timed to 1 loop", {ticks(7)}},
                             Case{2, "timed to 2 loops", {ticks(7), ticks(11)}},
                             Case{3, "timed to 3 loops", {ticks(7), ticks(11), ticks(15)}}}) {
        Timed timed = timeArchive(*archive, test.loops);
        EXPECT_EQ(timed.tags.Get("fade"), "10");
        EXPECT_EQ(timed.tags.Get("length"), "00:01");
        EXPECT_EQ(timed.output,
                  std::string("Time for song.minitrax: 00:01 (") + test.message + ")\n");
        EXPECT_EQ(timed.timing.outcome, TimingOutcome::Looped);
        EXPECT_EQ(timed.timing.loops, test.loops);
        EXPECT_EQ(timed.timing.lengthSeconds, 1.0);
        EXPECT_EQ(timed.timing.fadeSeconds, 10u);
        EXPECT_EQ(timed.timing.loopMoments, test.moments);
    }
}

TEST(CalculateTime, LengthIsRoundedUpToWholeSeconds) {
    // The jump in step 5860 comes after 11723 ticks, 61.07 s.
    auto archive = buildArchive(SequenceBuilder().Label("top").Rest(5860).Jump("top"));
    Timed timed = timeArchive(*archive, 1);
    EXPECT_EQ(timed.tags.Get("length"), "01:02");
    EXPECT_EQ(timed.timing.lengthSeconds, 62.0);
    EXPECT_EQ(timed.timing.loopMoments, std::vector<double>{ticks(11723)});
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
            buildArchive(SequenceBuilder().NoteWait(false).Note(60, 127, 1000).End(), test.options);
        Timed timed = timeArchive(*archive, 2);
        EXPECT_EQ(timed.tags.Get("fade"), "1") << test.name;
        EXPECT_EQ(timed.tags.Get("length"), test.length) << test.name;
        EXPECT_EQ(timed.output, std::string("Time for song.minitrax: ") + test.length +
                                    " (one-shot)\n" + (test.note ? kNote : ""))
            << test.name;
        EXPECT_EQ(timed.timing.outcome, TimingOutcome::OneShot) << test.name;
        EXPECT_EQ(timed.timing.silenceFound, !test.note) << test.name;
        EXPECT_TRUE(timed.timing.loopMoments.empty()) << test.name;
        // The sound's end, before the length rounds it up; without silence, the track's end.
        EXPECT_EQ(std::max(1.0, std::ceil(timed.timing.soundEndSeconds)),
                  timed.timing.lengthSeconds)
            << test.name;
        if (test.note) {
            EXPECT_EQ(timed.timing.soundEndSeconds, ticks(3)) << test.name;
        }
    }
    auto decaying = buildArchive(SequenceBuilder().NoteWait(false).Note(60, 127, 1000).End());
    EXPECT_NEAR(timeArchive(*decaying, 2).timing.soundEndSeconds, 2.64, 0.01);
}

TEST(CalculateTime, SequenceWithoutItsRecordKeepsTheFirstRunsTime) {
    auto archive = buildArchive(SequenceBuilder().NoteWait(false).Note(60, 127, 1000).End());
    SSEQ detached = archive->Sequence();
    detached.entryNumber = -1;
    Timed timed = timeArchive(*archive, 2, true, TagList(), &detached);
    EXPECT_EQ(timed.output, std::string("Time for song.minitrax: 00:01 (one-shot)\n") + kNote);
}

TEST(CalculateTime, TagsGetFadeThenLength) {
    auto archive = buildArchive(SequenceBuilder().End());
    TagList tags;
    tags["title"] = "Song";
    Timed timed = timeArchive(*archive, 2, false, tags);
    EXPECT_EQ(timed.output, "");
    EXPECT_EQ(timed.tags.ToLines(),
              (std::vector<std::string>{"title=Song", "fade=1", "length=00:01"}));
}

TEST(CalculateTime, SequenceWithoutTimeSaysWhyItHasNone) {
    struct Case {
        const char* name;
        SequenceBuilder sequence;
        TimingOutcome outcome;
    };
    const Case cases[] = {
        {"a track looping without waiting", SequenceBuilder().Rest(10).Label("top").Jump("top"),
         TimingOutcome::NoTimeNeverWaits},
        {"no end of track", SequenceBuilder().Rest(2), TimingOutcome::NoTimeWithinBound},
        {"neither a loop nor an end within 6000 s", SequenceBuilder().Rest(0x0FFFFFFF).End(),
         TimingOutcome::NoTimeWithinBound},
    };
    for (const Case& test : cases) {
        auto archive = buildArchive(test.sequence);
        Timed timed = timeArchive(*archive, 2);
        EXPECT_EQ(timed.timing.outcome, test.outcome) << test.name;
        EXPECT_EQ(timed.output, "Unable to calculate time for song.minitrax\n") << test.name;
        EXPECT_FALSE(timed.tags.Exists("length")) << test.name;
        EXPECT_FALSE(timed.tags.Exists("fade")) << test.name;
        EXPECT_EQ(timed.timing.failure, "") << test.name;
    }
}

TEST(CalculateTime, SequenceWithoutTimeRemovesTheTagsOnlyWhenVerbose) {
    auto archive = buildArchive(SequenceBuilder().Rest(2));  // no end of track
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

// A loop of 16 steps, each running 255 x 255 passes of two commands without waiting: some 4
// million units of work per loop, 16 looks at the processor clock.
SequenceBuilder heavyLoop() {
    return commandHeavyLoop(16);
}

TEST(CalculateTime, SlowClockChangesNothingUpToTheProcessorTimeLimit) {
    auto archive = buildArchive(heavyLoop());
    const Timed expected = timeArchive(*archive, 2);
    ASSERT_EQ(expected.timing.outcome, TimingOutcome::Looped);
    // At a second per look the run seems to take half a minute, ten times the old wall-clock
    // budget, and still gets its time.
    {
        SlowClock clock(0.25);
        Timed timed = timeArchive(*archive, 2);
        EXPECT_GT(SlowClock::Looks() * 0.25, 3.0);
        EXPECT_EQ(timed.output, expected.output);
        EXPECT_EQ(timed.tags.ToLines(), expected.tags.ToLines());
        EXPECT_EQ(timed.timing.loopMoments, expected.timing.loopMoments);
    }
    // Past the limit the run fails, and says so whether verbose or not.
    for (bool verbose : {true, false}) {
        SlowClock clock(4.0);
        TagList tags;
        tags["length"] = "03:00";
        Timed timed = timeArchive(*archive, 2, verbose, tags);
        EXPECT_EQ(timed.timing.outcome, TimingOutcome::Failed);
        EXPECT_EQ(timed.timing.failure, "stopped after 30 seconds of processor time");
        EXPECT_EQ(timed.output,
                  "Timing failed for song.minitrax: stopped after 30 seconds of "
                  "processor time\n");
        EXPECT_EQ(timed.tags.Exists("length"), !verbose);
    }
}

TEST(CalculateTime, FailedAllocationIsReportedAsAFailure) {
    SKIP_WITHOUT(FailingAllocations, "the failing run does not end with mingw under Wine");
    // A one-shot sequence: the loop run's player, the silence run's player, then the samples of
    // the wave that the silence run decodes as it plays.
    auto archive = buildArchive(SequenceBuilder().NoteWait(false).Note(60, 127, 1000).End());
    for (int failing : {0, 1, 2}) {
        for (bool verbose : {true, false}) {
            SCOPED_TRACE(testing::Message() << "allocation " << failing << ", verbose " << verbose);
            TagList tags;
            tags["length"] = "03:00";
            tags["fade"] = "5";
            tFailLargeAllocation = failing;
            const SequenceTiming timing = calculateTime({.sdat = archive->sdat,
                                                         .sequence = archive->Sequence(),
                                                         .loops = 2,
                                                         .fadeLoop = 10,
                                                         .fadeOneShot = 1});
            const bool failed = tFailLargeAllocation < 0;
            tFailLargeAllocation = -1;
            ASSERT_TRUE(failed);
            EXPECT_EQ(timing.outcome, TimingOutcome::Failed);
            EXPECT_EQ(timing.failure, "out of memory");
            writeTimingTags(tags, timing, verbose);
            std::ostringstream out;
            writeTimingLines(out, "song.minitrax", timing, verbose);
            EXPECT_EQ(out.str(), "Timing failed for song.minitrax: out of memory\n");
            EXPECT_EQ(tags.Exists("length"), !verbose);
            EXPECT_EQ(tags.Exists("fade"), !verbose);
        }
    }
}

TEST(CalculateTime, TimingOffWritesNothing) {
    TagList tags;
    tags["length"] = "03:00";
    writeTimingTags(tags, SequenceTiming(), true);
    std::ostringstream out;
    writeTimingLines(out, "song.minitrax", SequenceTiming(), true);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(tags.Get("length"), "03:00");
}

}  // namespace
