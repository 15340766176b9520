// packProgram: the zlib stream of a PSF program section, compressed in independent 1 MiB pieces
// (each primed with the 32 KiB before it) that can run on several threads and are joined into one
// stream, so the bytes are the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

class WorkerPool;

// The program's pieces being compressed; Take joins them into the stream.
class ProgramPacking {
  public:
    static constexpr size_t kPieceSize = size_t{1} << 20;

    // Queues the pieces on the pool, or compresses them at once when there is none. The program
    // must stay alive and unchanged until Take returns.
    ProgramPacking(std::span<const uint8_t> program, WorkerPool* pool);
    ~ProgramPacking();
    ProgramPacking(const ProgramPacking&) = delete;
    ProgramPacking& operator=(const ProgramPacking&) = delete;

    // Waits for every piece and returns the whole zlib stream: a level-9 header, the pieces'
    // deflate data and the Adler-32 of the program. Throws std::bad_alloc, or
    // std::runtime_error when zlib fails; call once.
    std::vector<uint8_t> Take();

  private:
    struct Pieces;
    std::shared_ptr<Pieces> pieces_;
};

// The whole stream of the program at once, on a pool of its own for a large program (jobCount
// threads); an empty program gives a stream of no data.
std::vector<uint8_t> packProgram(const std::vector<uint8_t>& program);
