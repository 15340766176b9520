// Piecewise zlib compression of program sections: raw deflate pieces flushed to a byte boundary,
// joined behind one zlib header, with the pieces' Adler-32 sums combined into the trailer.
#include "psf/PackProgram.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

#include "util/WorkerPool.h"

namespace {

constexpr size_t kWindow = 32 * 1024;
// zlib's own defaults for compress2: the same matches and the same output as level 9 there.
constexpr int kLevel = 9;
constexpr int kMemoryLevel = 8;
// CMF 0x78 (deflate, 32 KiB window), FLG 0xDA (level 9, no dictionary, check bits).
constexpr uint8_t kZlibHeader[] = {0x78, 0xDA};

struct Piece {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    std::exception_ptr failure;
};

// Raw deflate of one piece, primed with the bytes before it and ended on a byte boundary (the
// last piece with the final block).
void deflatePiece(const uint8_t* begin, size_t size, const uint8_t* dictionary,
                  size_t dictionarySize, bool last, Piece& piece) {
    z_stream stream{};
    int result = deflateInit2(&stream, kLevel, Z_DEFLATED, -15, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (result != Z_OK)
        throw std::runtime_error("Program section could not be compressed.");
    struct End {
        z_stream& stream;
        ~End() { deflateEnd(&stream); }
    } end{stream};
    if (dictionarySize > 0 &&
        deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
        throw std::runtime_error("Program section could not be compressed.");
    // Room for the data, a sync marker and zlib's own block overhead.
    piece.deflated.resize(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = const_cast<Bytef*>(begin);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = piece.deflated.data();
    stream.avail_out = static_cast<uInt>(piece.deflated.size());
    result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
        throw std::runtime_error("Program section could not be compressed.");
    piece.deflated.resize(piece.deflated.size() - stream.avail_out);
    piece.adler = adler32(adler32(0, nullptr, 0), begin, static_cast<uInt>(size));
}

}  // namespace

struct ProgramPacking::Pieces {
    std::span<const uint8_t> program;
    std::vector<Piece> pieces;
    std::mutex mutex;
    std::condition_variable finished;
    size_t left = 0;

    void pack(size_t index) {
        std::span<const uint8_t> bytes = program;
        size_t begin = index * kPieceSize;
        size_t size = std::min(kPieceSize, bytes.size() - begin);
        size_t dictionary = std::min(begin, kWindow);
        Piece& piece = pieces[index];
        try {
            deflatePiece(bytes.data() + begin, size, bytes.data() + begin - dictionary, dictionary,
                         index + 1 == pieces.size(), piece);
        } catch (...) {
            piece.failure = std::current_exception();
            piece.deflated = {};
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--left == 0)
            finished.notify_all();
    }
};

ProgramPacking::ProgramPacking(std::span<const uint8_t> program, WorkerPool* pool)
    : pieces_(std::make_shared<Pieces>()) {
    pieces_->program = program;
    // An empty program is one empty final piece.
    size_t count = std::max<size_t>(1, (program.size() + kPieceSize - 1) / kPieceSize);
    pieces_->pieces.resize(count);
    pieces_->left = count;
    for (size_t i = 0; i < count; ++i) {
        if (pool == nullptr)
            pieces_->pack(i);
        else
            pool->Run([pieces = pieces_, i] { pieces->pack(i); });
    }
}

ProgramPacking::~ProgramPacking() {
    // The queued pieces read the program: they must be done before it may go away.
    std::unique_lock<std::mutex> lock(pieces_->mutex);
    pieces_->finished.wait(lock, [this] { return pieces_->left == 0; });
}

std::vector<uint8_t> ProgramPacking::Take() {
    Pieces& state = *pieces_;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.finished.wait(lock, [&state] { return state.left == 0; });
    }
    size_t total = sizeof kZlibHeader + 4;
    for (const Piece& piece : state.pieces) {
        if (piece.failure)
            std::rethrow_exception(piece.failure);
        total += piece.deflated.size();
    }
    std::vector<uint8_t> stream(std::begin(kZlibHeader), std::end(kZlibHeader));
    stream.reserve(total);
    uLong adler = adler32(0, nullptr, 0);
    const size_t programSize = state.program.size();
    for (size_t i = 0; i < state.pieces.size(); ++i) {
        Piece& piece = state.pieces[i];
        stream.insert(stream.end(), piece.deflated.begin(), piece.deflated.end());
        piece.deflated = {};
        size_t size = std::min(kPieceSize, programSize - i * kPieceSize);
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(size));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

std::vector<uint8_t> packProgram(const std::vector<uint8_t>& program) {
    size_t pieces = (program.size() + ProgramPacking::kPieceSize - 1) / ProgramPacking::kPieceSize;
    unsigned threads =
        pieces > 1 ? std::min<unsigned>(jobCount(), static_cast<unsigned>(pieces)) : 1;
    if (threads <= 1)
        return ProgramPacking(program, nullptr).Take();
    WorkerPool pool(threads);
    ProgramPacking packing(program, &pool);
    return packing.Take();
}
