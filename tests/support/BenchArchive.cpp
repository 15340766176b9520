// The generated benchmark archive: songs, jingles and synthesised wave archives.
#include "support/BenchArchive.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

// Fills the three wave-archive slots of each bank that stay empty.
constexpr uint16_t kNone = SdatBuilder::kNoWaveArc;
constexpr int kWaveArchives = 16;
constexpr int kWavesPerArchive = 8;

// Builds a label that is unique within one song by putting the track number first: trackLabel(2,
// "loop") gives "2loop".
std::string trackLabel(int track, const char* part) {
    return std::to_string(track) + part;
}

// A song of `tracks` tracks, each playing `bars` bars of short notes and looping back.
std::vector<uint8_t> loopingSong(std::mt19937& random, int tracks, int bars) {
    SequenceBuilder song;
    song.Tempo(static_cast<uint16_t>(90 + random() % 80));
    // The loop starts at 1 because track 0 is the one already running: it opens the others, then
    // falls through to its own label "0t". The labels named here are defined only further down.
    for (int track = 1; track < tracks; ++track)
        song.OpenTrack(static_cast<uint8_t>(track), trackLabel(track, "t"));
    for (int track = 0; track < tracks; ++track) {
        song.Label(trackLabel(track, "t")).Program(static_cast<uint32_t>(track % 4));
        song.Command(0xC1, {static_cast<uint8_t>(80 + random() % 40)});
        song.Command(0xC0, {static_cast<uint8_t>(random() % 128)});
        // The loop label comes after the program and the two setup commands, so a jump back
        // repeats the notes without the setup.
        song.Label(trackLabel(track, "loop"));
        for (int bar = 0; bar < bars; ++bar) {
            for (int beat = 0; beat < 4; ++beat) {
                uint8_t key = static_cast<uint8_t>(40 + random() % 40);
                // Gives a length of 6, 12 or 24. A bar is therefore just four notes and has no
                // fixed duration, and the tracks of a song drift apart.
                uint32_t length = 6u << (random() % 3);
                song.Note(key, static_cast<uint8_t>(70 + random() % 50), length);
                if (random() % 4 == 0)
                    song.Command(0xC4, {static_cast<uint8_t>(random() % 128)});
            }
        }
        // Takes the place of an End command: the track never finishes by itself.
        song.Jump(trackLabel(track, "loop"));
    }
    return buildSSEQ(song.Bytes());
}

// A jingle that ends by itself on decaying instruments.
std::vector<uint8_t> jingle(std::mt19937& random, int tracks, int notes) {
    SequenceBuilder song;
    song.Tempo(static_cast<uint16_t>(120 + random() % 60));
    for (int track = 1; track < tracks; ++track)
        song.OpenTrack(static_cast<uint8_t>(track), trackLabel(track, "t"));
    for (int track = 0; track < tracks; ++track) {
        // Picks programs 4 to 7, the half of benchBank whose sustain level is 0, so that held
        // notes die away. Looping songs use programs 0 to 3.
        song.Label(trackLabel(track, "t")).Program(static_cast<uint32_t>(4 + track % 4));
        for (int i = 0; i < notes; ++i)
            song.Note(static_cast<uint8_t>(48 + random() % 36),
                      static_cast<uint8_t>(80 + random() % 40), 6u << (random() % 3));
        song.End();
    }
    return buildSSEQ(song.Bytes());
}

// Signed 16-bit PCM of a few mixed partials with a little noise, like a recorded instrument.
WaveDescription pcmWave(std::mt19937& random, size_t bytes) {
    std::vector<uint8_t> data;
    data.reserve(bytes);
    const double pi = std::acos(-1.0);
    // Cycles per sample, from 0.01 to 0.0595, which is 160 to 952 Hz at the 16000 Hz set below.
    // The second partial, at three times that, stays well under half the sample rate.
    double base = 0.01 + (random() % 100) / 2000.0;
    // Stops before a sample that would not fit whole, so an odd byte count yields one byte less.
    for (size_t i = 0; data.size() + 2 <= bytes; ++i) {
        double t = static_cast<double>(i);
        // The sum stays within 9000 + 3000 + 256 = 12256 either way, so the cast to int16_t below
        // cannot overflow.
        double value = 9000 * std::sin(2 * pi * base * t) + 3000 * std::sin(6 * pi * base * t) +
                       static_cast<double>(random() % 512) - 256;
        auto sample = static_cast<int16_t>(std::lround(value * std::exp(-t / 40000.0)));
        data.push_back(static_cast<uint8_t>(sample));
        data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
    }
    WaveDescription wave = WaveDescription::Make(1, data);
    wave.sampleRate = 16000;
    wave.time = 1047;
    return wave;
}

// IMA ADPCM codes, which pack audio about as tightly as zlib could.
WaveDescription adpcmWave(std::mt19937& random, size_t bytes) {
    std::vector<uint8_t> codes(bytes);
    // % binds tighter than &, so the mask applies to the random byte. About one byte in eight gets
    // 0x77, which clears the sign bit of both its 4-bit codes.
    for (uint8_t& code : codes)
        code = static_cast<uint8_t>(random() % 256 & (random() % 8 == 0 ? 0x77 : 0xFF));
    WaveDescription wave = WaveDescription::Make(2, adpcmData(0, 0, codes));
    wave.sampleRate = 16000;
    wave.time = 1047;
    return wave;
}

// Instruments 0 to 3 hold their level for looping songs; 4 to 7 decay to silence for jingles.
// Within each half the kinds run 1, 1, 2, 3.
std::vector<uint8_t> benchBank(uint16_t waveArchive) {
    std::vector<InstrumentDescription> instruments;
    for (int i = 0; i < 8; ++i) {
        RegionBody body;
        // Index into the bank's own four slots, not an archive number: benchArchive puts the
        // matching archive in slot 0.
        body.swar = 0;
        body.swav = static_cast<uint16_t>(i % kWavesPerArchive);
        body.noteNumber = 60;
        body.attackRate = 127;
        body.decayRate = static_cast<uint8_t>(i < 4 ? 127 : 100 + i);
        body.sustainLevel = static_cast<uint8_t>(i < 4 ? 110 : 0);
        body.releaseRate = static_cast<uint8_t>(100 + i);
        uint8_t kind = i % 4 == 2 ? 2 : (i % 4 == 3 ? 3 : 1);
        if (kind == 2)
            body.swav = 3;  // square-wave duty
        instruments.push_back(InstrumentDescription::Plain(kind, body));
    }
    static_cast<void>(waveArchive);
    return buildSBNK(instruments);
}

}  // namespace

std::vector<uint8_t> benchArchive(size_t sequences, size_t megabytes) {
    // One generator feeds the waves first and the sequences after them, so another wave size also
    // changes the notes of the songs.
    std::mt19937 random(20261224);
    SdatBuilder sdat;
    // Sequences take about 4 KB each; the wave archives fill the rest.
    size_t sequenceBytes = sequences * 4096;
    size_t target = megabytes * 1024 * 1024;
    // Guards the unsigned subtraction, which would wrap when the sequences alone exceed the
    // target. For 100 sequences and 8 megabytes, 8388608 - 409600 leaves 7979008 bytes, or 62336
    // for each of the 128 waves.
    size_t waveBytes = target > sequenceBytes ? target - sequenceBytes : 0;
    size_t perWave = std::max<size_t>(64, waveBytes / (kWaveArchives * kWavesPerArchive));
    for (int archive = 0; archive < kWaveArchives; ++archive) {
        std::vector<std::optional<WaveDescription>> waves;
        for (int wave = 0; wave < kWavesPerArchive; ++wave)
            waves.push_back(wave % 2 == 0 ? pcmWave(random, perWave) : adpcmWave(random, perWave));
        sdat.AddWaveArchive("WAVE_" + std::to_string(archive), buildSWAR(waves));
        sdat.AddBank("BANK_" + std::to_string(archive), benchBank(static_cast<uint16_t>(archive)),
                     {static_cast<uint16_t>(archive), kNone, kNone, kNone});
    }
    sdat.AddPlayer("PLAYER_BGM");
    for (size_t i = 0; i < sequences; ++i) {
        auto bank = static_cast<uint16_t>(i % kWaveArchives);
        // Two songs, then one jingle: sequence 4 loops on 8 tracks, sequence 5 is a jingle of 45
        // notes per track.
        bool looping = i % 3 != 2;
        std::vector<uint8_t> bytes = looping ? loopingSong(random, 4 + static_cast<int>(i % 5), 64)
                                             : jingle(random, 4, 40 + static_cast<int>(i % 40));
        std::string label = (looping ? "BGM_SONG_" : "ME_JINGLE_") + std::to_string(i);
        sdat.AddSequence(label, bytes, bank, 100);
    }
    return sdat.Build();
}
