// packProgram: the zlib stream of a PSF program section, compressed in independent 256 KiB pieces
// that can run on several threads and are joined into one stream, so the bytes are the same
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

class WorkerPool;

// The compressor of each piece. By content: libdeflate for pieces that compress (sequences,
// banks, tables) and for pieces of near noise (ADPCM samples), where it is faster than zlib and
// no larger; zlib at its fastest level, primed with the 32 KiB before the piece, for pieces that
// hardly compress (PCM samples), where libdeflate's output grows. The others force one
// compressor on every piece.
enum class PieceEngine { ByContent, Zlib, Libdeflate };

// The program's pieces being compressed; Take joins them into the stream.
class ProgramPacking {
  public:
    static constexpr size_t kPieceSize = size_t{256} << 10;

    // Queues the pieces on the pool, or compresses them at once when there is none. The program
    // must stay alive and unchanged until Take returns.
    ProgramPacking(std::span<const uint8_t> program, WorkerPool* pool,
                   PieceEngine engine = PieceEngine::ByContent);
    ~ProgramPacking();
    ProgramPacking(const ProgramPacking&) = delete;
    ProgramPacking& operator=(const ProgramPacking&) = delete;

    // Waits for every piece and returns the whole zlib stream: a header, the pieces' deflate
    // data, each but the last ending in an empty stored block on a byte boundary, and the
    // Adler-32 of the program. Throws std::bad_alloc, or std::runtime_error when a compressor
    // fails; call once.
    std::vector<uint8_t> Take();

  private:
    struct Pieces;
    std::shared_ptr<Pieces> pieces_;
};

// The whole stream of the program at once, on a pool of its own for a large program (jobCount
// threads); an empty program gives a stream of no data.
std::vector<uint8_t> packProgram(const std::vector<uint8_t>& program);
