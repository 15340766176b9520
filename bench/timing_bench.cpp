// Speed of timing on realistic sequences: a looping 8-track song with a note every few steps
// (loop detection), a one-shot jingle on PCM, square-wave and noise instruments (silence
// detection) and 300 generated songs, each reported as simulated seconds per CPU second, and
// calculateTime end to end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "psf/TagList.h"
#include "sdat/SDAT.h"
#include "support/RandomSongs.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "timing/CalculateTime.h"
#include "timing/RunWithinBounds.h"
#include "timing/TimerPlayer.h"
#include "timing/TimingConstants.h"
#include "timing/TimingTables.h"
#include "util/PseudoReadFile.h"

namespace {

std::string trackLabel(int track) {
    std::string label = std::to_string(track);
    label.push_back('t');
    return label;
}

// Eight tracks at tempo 140, each looping 64 bars of short notes (6 to 24 steps) with volume,
// pan and pitch-bend changes and a call to a shared fill.
std::vector<uint8_t> loopingSong() {
    SequenceBuilder song;
    song.Tempo(140);
    for (int track = 1; track < 8; ++track)
        song.OpenTrack(static_cast<uint8_t>(track), trackLabel(track));
    for (int track = 0; track < 8; ++track) {
        std::string name = trackLabel(track);
        song.Label(name).Program(static_cast<uint32_t>(track)).Command(0xC1, {100});
        song.Command(0xC0, {static_cast<uint8_t>(16 * track)});
        song.Label(name + "loop");
        for (int bar = 0; bar < 64; ++bar) {
            for (int beat = 0; beat < 4; ++beat) {
                uint8_t key = static_cast<uint8_t>(48 + (track * 5 + bar * 3 + beat * 7) % 24);
                uint32_t length = 6u << ((bar + beat + track) % 3);  // 6, 12 or 24 steps
                song.Note(key, static_cast<uint8_t>(80 + beat * 10), length);
                if (beat == 2)
                    song.Command(0xC4, {static_cast<uint8_t>(bar * 4)});
            }
            if (bar % 8 == 7)
                song.Call("fill");
            song.Command(0xD5, {static_cast<uint8_t>(90 + bar % 30)});
        }
        song.Jump(name + "loop");
    }
    song.Label("fill").Note(72, 100, 6).Rest(6).Note(74, 100, 6).Ret();
    return song.Bytes();
}

// Four tracks of a fanfare: PCM lead and bass, a square-wave arpeggio and noise percussion, all
// ending by themselves and releasing over a second or so. 24 notes a track last about 3 s.
std::vector<uint8_t> jingle(int notes) {
    SequenceBuilder song;
    song.Tempo(150);
    for (int track = 1; track < 4; ++track)
        song.OpenTrack(static_cast<uint8_t>(track), trackLabel(track));
    for (int track = 0; track < 4; ++track) {
        song.Label(trackLabel(track)).Program(static_cast<uint32_t>(track));
        song.Command(0xD3, {static_cast<uint8_t>(100 + track * 5)});  // release
        for (int i = 0; i < notes; ++i) {
            uint8_t key = static_cast<uint8_t>(55 + (i * (track + 3)) % 17);
            song.Note(key, 110, track == 3 ? 3u : 6u);
            if (track == 3)
                song.Rest(3);
        }
        song.Note(67, 127, 48).End();
    }
    return song.Bytes();
}

std::vector<uint8_t> waveBytes(int samples) {
    std::vector<uint8_t> data;
    for (int i = 0; i < samples; ++i) {
        int16_t value = static_cast<int16_t>((i % 32 - 16) * 1500);
        data.push_back(static_cast<uint8_t>(value));
        data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
    return data;
}

std::vector<uint8_t> bankBytes() {
    RegionBody lead;
    lead.noteNumber = 60;
    lead.attackRate = 120;
    lead.decayRate = 100;
    lead.sustainLevel = 100;
    lead.releaseRate = 110;
    RegionBody bass = lead;
    bass.swav = 1;
    RegionBody square = lead;
    square.swav = 2;  // duty
    RegionBody noise = lead;
    std::vector<InstrumentDescription> instruments = {
        InstrumentDescription::Plain(1, lead), InstrumentDescription::Plain(1, bass),
        InstrumentDescription::Plain(2, square), InstrumentDescription::Plain(3, noise)};
    for (int i = 4; i < 8; ++i)
        instruments.push_back(InstrumentDescription::Plain(1, lead));
    return buildSBNK(instruments);
}

std::vector<uint8_t> waveArchiveBytes() {
    WaveDescription looped = WaveDescription::Make(1, waveBytes(2048), 64, true);
    looped.time = 1046;
    WaveDescription oneShot = WaveDescription::Make(1, waveBytes(8192), 0, false);
    oneShot.time = 523;
    return buildSWAR({looped, oneShot});
}

std::unique_ptr<SDAT> archiveWith(const std::vector<uint8_t>& commands) {
    SdatBuilder builder;
    builder.AddWaveArchive("WAVE", waveArchiveBytes());
    builder.AddBank("BANK", bankBytes(),
                    {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
    builder.AddSequence("SEQ", buildSSEQ(commands), 0, 100);
    builder.AddPlayer("PLAYER");
    PseudoReadFile file(builder.Build());
    auto sdat = std::make_unique<SDAT>();
    sdat->Read("bench.sdat", file, true);
    return sdat;
}

// One run of the player under its work bound and processor-time limit, as calculateTime makes
// it.
TimingResult runPlayer(const SDAT& sdat, bool silence, uint32_t timeLimit, double* simulated) {
    TimerPlayer player;
    const SSEQ& sequence = *sdat.SSEQs[0];
    player.Setup(sequence);
    if (silence) {
        const INFOEntryBANK& bank = sdat.infoSection.BANKrecord.entries[0];
        player.bank = bank.sbnk;
        player.waveArchives[0] = sdat.infoSection.WAVEARCrecord.entries[bank.waveArcs[0]].swar;
        player.sequenceVolume = -25;
    }
    player.timeLimit = timeLimit;
    player.silenceMode = silence;
    TimingResult result =
        silence ? runWithinBounds(player, 2, timing::kSilenceRunWorkBound,
                                  timing::kSilenceRunCpuSeconds)
                : runWithinBounds(player, 2, timing::kLoopRunWorkBound, timing::kLoopRunCpuSeconds);
    *simulated += player.elapsed;
    return result;
}

void BM_LoopDetectionEightTrackSong(benchmark::State& state) {
    auto sdat = archiveWith(loopingSong());
    double simulated = 0.0;
    for (auto _ : state) {
        TimingResult result = runPlayer(*sdat, false, 6000, &simulated);
        if (result.seconds < 0 || result.oneShot != 0)
            state.SkipWithError("song not timed");
    }
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    // Simulated seconds per CPU second.
    state.counters["x_realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

// The argument is the number of notes per track; the last 20 s of every run are silence.
void BM_SilenceDetectionJingle(benchmark::State& state) {
    auto sdat = archiveWith(jingle(static_cast<int>(state.range(0))));
    double simulated = 0.0;
    for (auto _ : state) {
        TimingResult result = runPlayer(*sdat, true, 60, &simulated);
        if (result.seconds < 0 || result.oneShot != 1)
            state.SkipWithError("no silence found");
    }
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

// Wall-clock time of calculateTime: both runs under their bounds, tags and all; the
// argument is the number of notes per track (240 notes: about 30 s of music, 50 s simulated).
void BM_CalculateTimeJingle(benchmark::State& state) {
    auto sdat = archiveWith(jingle(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        TagList tags;
        writeTimingTags(tags,
                        calculateTime({.sdat = *sdat,
                                       .sequence = *sdat->SSEQs[0],
                                       .loops = 2,
                                       .fadeLoop = 10,
                                       .fadeOneShot = 1}),
                        false);
        if (!tags.Exists("length"))
            state.SkipWithError("jingle not timed");
    }
}

void BM_CalculateTimeEightTrackSong(benchmark::State& state) {
    auto sdat = archiveWith(loopingSong());
    for (auto _ : state) {
        TagList tags;
        writeTimingTags(tags,
                        calculateTime({.sdat = *sdat,
                                       .sequence = *sdat->SSEQs[0],
                                       .loops = 2,
                                       .fadeLoop = 10,
                                       .fadeOneShot = 1}),
                        false);
        if (!tags.Exists("length"))
            state.SkipWithError("song not timed");
    }
}

// Both runs of 300 generated songs (tests/support/RandomSongs: random tracks, tempos, loops and
// instruments), as calculateTime makes them but on this thread: the mix a whole game gives.
void BM_GeneratedSongs(benchmark::State& state) {
    struct Song {
        std::unique_ptr<SDAT> sdat;
        uint32_t loops;
    };
    std::vector<Song> songs;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        RandomSong song = randomSong(20261224 + seed);
        PseudoReadFile file(song.sdat);
        auto sdat = std::make_unique<SDAT>();
        sdat->Read("song.sdat", file, true);
        songs.push_back({std::move(sdat), song.loops});
    }
    double simulated = 0.0;
    for (auto _ : state) {
        for (const Song& song : songs) {
            const SSEQ& sequence = *song.sdat->SSEQs[0];
            TimingResult first;
            {
                TimerPlayer player;
                player.Setup(sequence);
                player.timeLimit = 6000;
                player.loops = song.loops;
                player.running = true;
                player.Run();
                simulated += player.elapsed;
                first = player.result;
            }
            if (first.seconds < 0 || first.oneShot != 1)
                continue;
            const INFOEntrySEQ& record = song.sdat->infoSection.SEQrecord.entries[0];
            TimerPlayer player;
            player.sequenceVolume = volumeDb(record.volume);
            player.Setup(sequence);
            if (!attachInstruments(player, *song.sdat, record))
                continue;
            player.timeLimit = static_cast<uint32_t>(first.seconds + 30.0);
            player.loops = song.loops;
            player.silenceMode = true;
            player.running = true;
            player.Run();
            simulated += player.elapsed;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LoopDetectionEightTrackSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedSongs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilenceDetectionJingle)->Arg(24)->Arg(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateTimeJingle)->Arg(24)->Arg(240)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalculateTimeEightTrackSong)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
