// RandomSongs: small archives holding one generated song each, for timing identity checks:
// random tracks, tempos, loops, calls, variables and random prefixes, played on PCM, ADPCM,
// square-wave and noise instruments with random envelopes. A seed always gives the same song.
#pragma once

#include <cstdint>
#include <vector>

struct RandomSong {
    // A whole SDAT with one wave archive, one bank and one sequence.
    std::vector<uint8_t> sdat;
    // Loops to time the song to, and the fades to write (1..3, 5..15, 0..3).
    uint32_t loops = 2;
    uint32_t fadeLoop = 10;
    uint32_t fadeOneShot = 1;
};

// Every loop of the song waits at least once per pass, so no run depends on the wall-clock
// budget; a few songs never loop or end, or read past their data, and give no time.
RandomSong randomSong(uint32_t seed);
