// IMA ADPCM decoding of wave data: a 4-byte header (initial predictor as signed 16 bits, initial
// step index as unsigned 16 bits), then two 4-bit codes per byte, low nibble first.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes size bytes (at least 4) into out, which holds 2 * (size - 4) samples. The header's
// predictor is not a sample; a step index above 88 counts as 88.
void decodeImaAdpcm(const uint8_t* bytes, size_t size, int16_t* out);

// The same result without processor-specific instructions; decodeImaAdpcm uses it where SSE2 is
// not available.
void decodeImaAdpcmPortable(const uint8_t* bytes, size_t size, int16_t* out);
