// Piecewise compression of program sections: raw deflate pieces, each ending on a byte boundary,
// joined behind one zlib header, with the pieces' Adler-32 sums combined into the trailer.
#include "psf/PackProgram.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "util/WorkerPool.h"

namespace {

constexpr size_t kWindow = 32 * 1024;
// zlib's fastest level loses little on samples, where matches are few and short anyway.
constexpr int kZlibLevel = 1;
constexpr int kZlibMemoryLevel = 8;
// libdeflate's best level before its slow near-optimal parsing.
constexpr int kLibdeflateLevel = 9;
// Bits of order-0 entropy per byte between which a piece goes to zlib: PCM samples lie there,
// sequence data and tables well below, ADPCM samples above.
constexpr double kZlibFromBitsPerByte = 7.0;
constexpr double kZlibBelowBitsPerByte = 7.8;
// CMF 0x78 (deflate, 32 KiB window), FLG 0xDA (maximum compression, no dictionary, check bits).
constexpr uint8_t kZlibHeader[] = {0x78, 0xDA};
// A TRAX header with no reserved area.
constexpr size_t kRoomForFileHeader = 16;
// The body of an empty stored block after its header: LEN 0, NLEN 0xFFFF.
constexpr uint8_t kEmptyStoredBlock[] = {0x00, 0x00, 0xFF, 0xFF};

[[noreturn]] void throwCompressionFailure() {
    throw std::runtime_error("Program section could not be compressed.");
}

struct Piece {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    std::exception_ptr failure;
};

// What compressing one piece needs: a buffer of the worst-case size, grown but never freed (the
// piece keeps only what was written: no fresh zeroed pages, no oversized pieces held), and
// libdeflate's compressor. Each piece borrows one from a shared pool and gives it back, so there
// are as many as pieces compressed at once. Not thread_local objects: a thread's exit on mingw
// can free their storage before their destructors run.
struct Workspace {
    std::vector<uint8_t> scratch;
    libdeflate_compressor* compressor = nullptr;
    ~Workspace() { libdeflate_free_compressor(compressor); }

    uint8_t* ScratchOfSize(size_t size) {
        if (scratch.size() < size)
            scratch.resize(size);
        return scratch.data();
    }
};

class BorrowedWorkspace {
  public:
    BorrowedWorkspace() {
        std::lock_guard<std::mutex> lock(PoolMutex());
        std::vector<std::unique_ptr<Workspace>>& free = Pool();
        if (free.empty()) {
            workspace_ = std::make_unique<Workspace>();
        } else {
            workspace_ = std::move(free.back());
            free.pop_back();
        }
    }
    ~BorrowedWorkspace() {
        std::lock_guard<std::mutex> lock(PoolMutex());
        Pool().push_back(std::move(workspace_));
    }
    BorrowedWorkspace(const BorrowedWorkspace&) = delete;
    BorrowedWorkspace& operator=(const BorrowedWorkspace&) = delete;

    Workspace* operator->() { return workspace_.get(); }

  private:
    static std::mutex& PoolMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::unique_ptr<Workspace>>& Pool() {
        static std::vector<std::unique_ptr<Workspace>> workspaces;
        return workspaces;
    }

    std::unique_ptr<Workspace> workspace_;
};

double bitsPerByte(const uint8_t* begin, size_t size) {
    // Four tallies, so that runs of one byte value do not wait on one counter.
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][begin[i]];
        ++counts[1][begin[i + 1]];
        ++counts[2][begin[i + 2]];
        ++counts[3][begin[i + 3]];
    }
    for (; i < size; ++i)
        ++counts[0][begin[i]];
    double total = static_cast<double>(size);
    double bits = 0;
    for (int value = 0; value < 256; ++value) {
        uint32_t count = counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value];
        if (count != 0) {
            double share = static_cast<double>(count) / total;
            bits -= share * std::log2(share);
        }
    }
    return bits;
}

// Throws if deflateInit2 or inflateInit2 failed: out of memory, or for any other reason.
void checkStreamStart(int result) {
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (result != Z_OK)
        throwCompressionFailure();
}

// Frees a started stream's state however its function is left.
template <int (*End)(z_streamp)>
struct StreamEnd {
    z_stream& stream;
    ~StreamEnd() { End(&stream); }
};

// zlib's raw deflate of one piece, primed with the bytes before it and ended on a byte boundary
// by a sync flush (the last piece with the final block).
void zlibDeflatePiece(const uint8_t* begin, size_t size, const uint8_t* dictionary,
                      size_t dictionarySize, bool last, Piece& piece) {
    z_stream stream{};
    int result =
        deflateInit2(&stream, kZlibLevel, Z_DEFLATED, -15, kZlibMemoryLevel, Z_DEFAULT_STRATEGY);
    checkStreamStart(result);
    StreamEnd<deflateEnd> end{stream};
    if (dictionarySize > 0 &&
        deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
        throwCompressionFailure();
    // Room for the data, a sync marker and zlib's own block overhead.
    const size_t room = deflateBound(&stream, static_cast<uLong>(size)) + 16;
    BorrowedWorkspace workspace;
    uint8_t* out = workspace->ScratchOfSize(room);
    stream.next_in = const_cast<Bytef*>(begin);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(room);
    result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
        throwCompressionFailure();
    piece.deflated.assign(out, out + (room - stream.avail_out));
}

// Where the last block of a complete raw deflate stream starts and where its end code ends, in
// bits from the stream's start, found by decoding the stream block by block.
struct FinalBlock {
    uint64_t startBit = 0;
    uint64_t endBit = 0;
};

FinalBlock findFinalBlock(const std::vector<uint8_t>& deflated) {
    z_stream stream{};
    int result = inflateInit2(&stream, -15);
    checkStreamStart(result);
    StreamEnd<inflateEnd> end{stream};
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    // inflate keeps its own window, so the output can go to the same small buffer again and again.
    uint8_t scratch[16 * 1024];
    FinalBlock block;
    for (;;) {
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        result = inflate(&stream, Z_BLOCK);
        if (result != Z_OK)
            throwCompressionFailure();
        // Stopped at a block boundary (128), after the final block (64), with the low bits
        // counting the unused bits of the last input byte.
        if ((stream.data_type & 128) != 0) {
            uint64_t bit = uint64_t{stream.total_in} * 8 - (stream.data_type & 7);
            if ((stream.data_type & 64) != 0) {
                block.endBit = bit;
                return block;
            }
            block.startBit = bit;
        }
    }
}

// libdeflate's deflate of one piece, a stream of its own whose final block becomes an ordinary
// one followed by an empty stored block, as a sync flush ends (the last piece stays final).
void libdeflateDeflatePiece(const uint8_t* begin, size_t size, bool last, Piece& piece) {
    BorrowedWorkspace workspace;
    libdeflate_compressor*& compressor = workspace->compressor;
    if (compressor == nullptr) {
        compressor = libdeflate_alloc_compressor(kLibdeflateLevel);
        if (compressor == nullptr)
            throw std::bad_alloc();
    }
    const size_t tail = 1 + sizeof kEmptyStoredBlock;
    const size_t room = libdeflate_deflate_compress_bound(compressor, size) + tail;
    uint8_t* out = workspace->ScratchOfSize(room);
    size_t written = libdeflate_deflate_compress(compressor, begin, size, out, room);
    if (written == 0)
        throwCompressionFailure();
    piece.deflated.reserve(written + tail);
    piece.deflated.assign(out, out + written);
    if (last)
        return;
    FinalBlock block = findFinalBlock(piece.deflated);
    size_t used = static_cast<size_t>((block.endBit + 7) / 8);
    if (used != written)
        throwCompressionFailure();
    piece.deflated[block.startBit / 8] &= static_cast<uint8_t>(~(1u << (block.startBit % 8)));
    unsigned endBits = static_cast<unsigned>(block.endBit % 8);
    if (endBits != 0)
        piece.deflated.back() &= static_cast<uint8_t>((1u << endBits) - 1);
    // The stored block's 3 header bits are zeros: they fit in the last byte's padding or take a
    // byte of their own, and the block's body starts on the next byte boundary.
    unsigned paddingBits = endBits == 0 ? 0 : 8 - endBits;
    if (paddingBits < 3)
        piece.deflated.push_back(0);
    piece.deflated.insert(piece.deflated.end(), std::begin(kEmptyStoredBlock),
                          std::end(kEmptyStoredBlock));
}

}  // namespace

struct ProgramPacking::Pieces {
    std::span<const uint8_t> program;
    PieceEngine engine = PieceEngine::ByContent;
    std::vector<Piece> pieces;
    std::mutex mutex;
    std::condition_variable finished;
    size_t left = 0;

    void Pack(size_t index) {
        std::span<const uint8_t> bytes = program;
        size_t begin = index * kPieceSize;
        size_t size = std::min(kPieceSize, bytes.size() - begin);
        size_t dictionary = std::min(begin, kWindow);
        bool last = index + 1 == pieces.size();
        Piece& piece = pieces[index];
        try {
            const uint8_t* data = bytes.data() + begin;
            PieceEngine chosen = engine;
            if (chosen == PieceEngine::ByContent) {
                double bits = bitsPerByte(data, size);
                chosen = bits >= kZlibFromBitsPerByte && bits < kZlibBelowBitsPerByte
                             ? PieceEngine::Zlib
                             : PieceEngine::Libdeflate;
            }
            // An empty program is one empty final zlib block.
            if (chosen == PieceEngine::Libdeflate && size > 0)
                libdeflateDeflatePiece(data, size, last, piece);
            else
                zlibDeflatePiece(data, size, data - dictionary, dictionary, last, piece);
            piece.adler = libdeflate_adler32(1, data, size);
        } catch (...) {
            piece.failure = std::current_exception();
            piece.deflated = {};
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--left == 0)
            finished.notify_all();
    }
};

ProgramPacking::ProgramPacking(std::span<const uint8_t> program, WorkerPool* pool,
                               PieceEngine engine)
    : pieces_(std::make_shared<Pieces>()) {
    pieces_->program = program;
    pieces_->engine = engine;
    // An empty program is one empty final piece.
    size_t count = std::max<size_t>(1, (program.size() + kPieceSize - 1) / kPieceSize);
    pieces_->pieces.resize(count);
    pieces_->left = count;
    for (size_t i = 0; i < count; ++i) {
        if (pool == nullptr)
            pieces_->Pack(i);
        else
            pool->Run([pieces = pieces_, i] { pieces->Pack(i); });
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
    // Room for a file's header too, so that the file can be built in the stream's storage.
    stream.reserve(total + kRoomForFileHeader);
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
