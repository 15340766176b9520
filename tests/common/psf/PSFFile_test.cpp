// Tests of PSFFile: header checks, program extraction for both layouts, tag block framing and
// the writing of TRAX files.
#include "psf/PSFFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ios>
#include <stdexcept>

#include "PosixCalls.h"
#include "psf/PackProgram.h"
#include "support/ByteBuilder.h"
#include "support/FileSizeLimit.h"
#include "support/PsfBuilder.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Bytes that zlib cannot shrink much, so that streams span several inflate steps.
Bytes patternBytes(size_t count, uint32_t seed) {
    Bytes bytes(count);
    for (uint8_t& byte : bytes) {
        // The arithmetic wraps at 32 bits, and a fixed seed gives the same bytes in each run. The
        // byte is taken from bits 16 to 23 because the low bits of such a generator repeat
        // quickly: its lowest byte has a period of at most 256, which zlib would shrink well.
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// An SDAT-like program whose standard header announces announcedSize bytes.
Bytes traxProgram(size_t size, uint32_t announcedSize) {
    // The fields take 16 bytes, with the announced length at offset 8. Size must be at least 16,
    // since the unsigned subtraction below would wrap for less; size 40 gives 24 pattern bytes.
    // The announced length is written as given, so a test can make the header disagree with the
    // real size.
    ByteBuilder program;
    program.Chars("SDAT").U32(0x0100FEFF).U32(announcedSize).U16(0x40).U16(4);
    program.Bytes(patternBytes(size - program.Size(), 7));
    return program.Take();
}

// A 2SF program: load offset, length field, then the ROM piece.
Bytes twoSfProgram(size_t romSize, uint32_t announcedRomSize) {
    // The prefix is 8 bytes long and the length field counts the ROM piece alone, so the whole
    // program is romSize + 8 bytes.
    ByteBuilder program;
    program.U32(0x02000000).U32(announcedRomSize).Bytes(patternBytes(romSize, 11));
    return program.Take();
}

// Lets one test body run for both layouts: the tests speak of total lengths, and the program
// function turns them into what the layout's own length field holds.
struct LayoutCase {
    const char* name;
    const ProgramLayout* layout;
    // A program of the given total length whose own field announces announcedTotal bytes.
    std::function<Bytes(size_t total, uint64_t announcedTotal)> program;
};

const LayoutCase kTrax{"TRAX", &ProgramLayout::TRAX, [](size_t total, uint64_t announced) {
                           return traxProgram(total, static_cast<uint32_t>(announced));
                       }};
// Both lengths lose the 8 prefix bytes. A total of 300 announcing 200 becomes 292 ROM bytes with
// 192 in the field. Neither length may be below 8.
const LayoutCase kTwoSf{"TwoSF", &ProgramLayout::TwoSF, [](size_t total, uint64_t announced) {
                            return twoSfProgram(total - 8, static_cast<uint32_t>(announced - 8));
                        }};

// GoogleTest finds this overload by the parameter's type, so it has to stay in the same namespace.
// Without it, failing cases would be printed as raw bytes.
void PrintTo(const LayoutCase& layoutCase, std::ostream* out) {
    *out << layoutCase.name;
}

// Runs call and expects an exception of type E whose message is exactly message.
template <typename E, typename Call>
void expectThrowWithMessage(Call call, const std::string& message) {
    // The handler for E has to come first, since E itself derives from std::exception. It also
    // takes classes derived from E, so for std::runtime_error a std::range_error gets this far and
    // the message has to tell them apart. Comparing with a std::string compares the text and not
    // the pointers.
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& error) {
        EXPECT_EQ(error.what(), message);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "wrong exception type: " << error.what();
    }
}

// ---- Validate ----

enum class Outcome { Valid, RangeError, RuntimeError };

// The message is compared exactly for the two error outcomes and is not used for Valid.
struct ValidateCase {
    const char* what;
    Bytes file;
    uint8_t expectedVersion;
    Outcome outcome;
    std::string message;
};

void PrintTo(const ValidateCase& validateCase, std::ostream* out) {
    *out << validateCase.what;
}

// Takes the bytes by value, so the caller's vector keeps its length and can be cut again at
// another place.
Bytes truncated(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

const std::string kTooSmall = "File is too small.";

class PSFFileValidate : public testing::TestWithParam<ValidateCase> {};

// Several rows break more than one rule, and the expected error is that of the rule checked first:
// at least 4 bytes, the magic, the version, the 16 header bytes, then the two areas.
TEST_P(PSFFileValidate, ChecksInOrder) {
    const ValidateCase& c = GetParam();
    // Built outside the expectations: loading bytes does not check them, so even a file of 3 bytes
    // must get as far as Validate.
    PSFFile psf(c.file);
    switch (c.outcome) {
        case Outcome::Valid:
            EXPECT_NO_THROW(psf.Validate(c.expectedVersion));
            break;
        case Outcome::RangeError:
            expectThrowWithMessage<std::range_error>([&] { psf.Validate(c.expectedVersion); },
                                                     c.message);
            break;
        case Outcome::RuntimeError:
            expectThrowWithMessage<std::runtime_error>([&] { psf.Validate(c.expectedVersion); },
                                                       c.message);
            break;
    }
}

// The areas must satisfy 16 + R + P <= file size. "program past the end" has 16 + 4 + 11 = 31
// against 30 bytes, while the 2SF row ends exactly at 16 + 1 + 3 = 20 and is valid. In the
// wrapping row 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits and seem to fit into the 48 bytes, so
// the sum needs a wider type. The CRC field takes no part in validation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PSFFileValidate,
    testing::Values(
        ValidateCase{"3 bytes: too small before the magic check", ByteBuilder().Chars("ABC").Take(),
                     0x25, Outcome::RangeError, kTooSmall},
        ValidateCase{"wrong magic", ByteBuilder().Chars("ABC").U8(0x25).Take(), 0x25,
                     Outcome::RuntimeError, "Not a PSF file."},
        ValidateCase{"version checked before the header size",
                     ByteBuilder().Chars("PSF").U8(0x24).Take(), 0x25, Outcome::RuntimeError,
                     "Version byte of 0x24 does not equal what we were looking for (0x25)."},
        ValidateCase{"version bytes as two lowercase digits", PsfBuilder().Version(0x0a).Build(),
                     0xab, Outcome::RuntimeError,
                     "Version byte of 0x0a does not equal what we were looking for (0xab)."},
        ValidateCase{"4 bytes with the right version", ByteBuilder().Chars("PSF").U8(0x25).Take(),
                     0x25, Outcome::RangeError, kTooSmall},
        ValidateCase{"15 bytes", truncated(PsfBuilder().Build(), 15), 0x25, Outcome::RangeError,
                     kTooSmall},
        ValidateCase{"reserved area past the end even when P is 0",
                     PsfBuilder().ReservedSizeField(1000).Gap(Bytes(84)).Build(), 0x25,
                     Outcome::RangeError, kTooSmall},
        ValidateCase{
            "program past the end",
            PsfBuilder().Reserved({1, 2, 3, 4}).RawProgram(Bytes(10)).ProgramSizeField(11).Build(),
            0x25, Outcome::RangeError, kTooSmall},
        ValidateCase{"R + P wrapping past 32 bits",
                     PsfBuilder()
                         .ReservedSizeField(0xFFFFFFF0)
                         .ProgramSizeField(0x20)
                         .Gap(Bytes(32))
                         .Build(),
                     0x25, Outcome::RangeError, kTooSmall},
        ValidateCase{"16 bytes, R = P = 0", PsfBuilder().Build(), 0x25, Outcome::Valid, ""},
        ValidateCase{"2SF with both areas ending at the end",
                     PsfBuilder().Version(0x24).Reserved({9}).RawProgram({1, 2, 3}).Build(), 0x24,
                     Outcome::Valid, ""},
        ValidateCase{"wrong CRC accepted",
                     PsfBuilder().RawProgram({1, 2, 3}).CrcField(0xDEADBEEF).Build(), 0x25,
                     Outcome::Valid, ""}),
    [](const testing::TestParamInfo<ValidateCase>& info) { return testNameOf(info.param.what); });

// ---- ReadProgram ----

class PSFFileReadProgram : public testing::TestWithParam<LayoutCase> {
  protected:
    const ProgramLayout& Layout() const { return *GetParam().layout; }
    Bytes Program(size_t total, uint64_t announced) const {
        return GetParam().program(total, announced);
    }
    // Starts each file with the version byte of the layout under test, since ReadProgram refuses a
    // file of the other version.
    PsfBuilder File() const { return PsfBuilder().Version(Layout().versionByte); }
    Bytes Read(const Bytes& bytes) const { return PSFFile(bytes).ReadProgram(Layout()); }
    void ExpectError(const Bytes& bytes, const std::string& message) const {
        expectThrowWithMessage<std::runtime_error>([&] { Read(bytes); }, message);
    }
};

// A program area of zero bytes is no zlib stream at all, so it has to be answered before
// inflating; otherwise it would be reported as truncated.
TEST_P(PSFFileReadProgram, EmptyProgramGivesNothing) {
    EXPECT_TRUE(Read(File().Build()).empty());
    EXPECT_TRUE(Read(File().Reserved({1, 2, 3, 4}).Tags("a=1\n").Build()).empty());
}

TEST_P(PSFFileReadProgram, UnpacksTheWholeStream) {
    // Larger than one inflate step, behind a reserved area and followed by tags.
    Bytes plain = Program(600000, 600000);
    EXPECT_EQ(Read(File().Reserved({0, 0, 0, 0}).CompressedProgram(plain).Tags("a=1\n").Build()),
              plain);
    // The small program fits into a single step, so the stream's end is met in the very first one.
    Bytes small = Program(40, 40);
    EXPECT_EQ(Read(File().CompressedProgram(small).Build()), small);
}

// A 2SF program is exactly as long as it announces; what follows it is refused. A TRAX library's
// SDAT may be padded past the size its header gives (its file is packed whole): the program ends
// at that size and the padding is left unread.
TEST_P(PSFFileReadProgram, StreamLongerThanAnnouncedIsRefusedOrEndsAtTheAnnouncedLength) {
    uint64_t step = 256 * 1024;
    // With 200 of 300 bytes announced, the excess turns up within one step. With step + 1 against
    // step, the announced end falls on the 256 KiB boundary and a single byte follows it, which a
    // reader stopping there without a further look would miss.
    for (auto [total, announced] : {std::pair<size_t, uint64_t>{300, 200}, {step + 1, step}}) {
        Bytes plain = Program(total, announced);
        Bytes bytes = File().CompressedProgram(plain).Build();
        // tailIsPadding is what separates the layouts here: the TRAX layout cuts the result at the
        // announced length, the 2SF layout refuses the whole program.
        if (Layout().tailIsPadding)
            EXPECT_EQ(Read(bytes), Bytes(plain.begin(), plain.begin() + announced));
        else
            ExpectError(bytes, "Program section is longer than its announced length of " +
                                   std::to_string(announced) + " bytes.");
    }
}

TEST_P(PSFFileReadProgram, LongTailAfterTheProgramIsRefusedOrLeftUnreadAtItsFirstByte) {
    // 4 GiB of zeros behind a complete program, which would take seconds to decode.
    Bytes plain = Program(5000, 5000);
    Bytes packed = zlibStreamWithZeros(plain, uint64_t{4} << 30);
    // Guards the fixture itself: deflate packs zeros at about 1000 to 1, so 4 GiB take a little
    // over 4 MiB. A larger stream would mean that the zeros were not packed as intended.
    ASSERT_LT(packed.size(), size_t{8} << 20);
    if (Layout().tailIsPadding)
        EXPECT_EQ(Read(File().RawProgram(packed).Build()), plain);
    else
        ExpectError(File().RawProgram(packed).Build(),
                    "Program section is longer than its announced length of 5000 bytes.");
}

TEST_P(PSFFileReadProgram, BombIsStoppedAtItsAnnouncedLength) {
    // A program announcing 1 MiB in a stream that unpacks to 1 GiB.
    uint64_t announced = 1 << 20;
    // The 64 bytes hold the header that announces 1 MiB; the zeros added behind them fill the
    // stream up to exactly 1 GiB.
    Bytes plain = Program(64, announced);
    Bytes packed = zlibStreamWithZeros(plain, (uint64_t{1} << 30) - 64);
    if (Layout().tailIsPadding) {
        // The announced 1 MiB consists of the 64 real bytes and the first zeros of the tail, which
        // resize adds to the expected bytes.
        Bytes expected = plain;
        expected.resize(announced);
        EXPECT_EQ(Read(File().RawProgram(packed).Build()), expected);
    } else {
        ExpectError(File().RawProgram(packed).Build(),
                    "Program section is longer than its announced length of " +
                        std::to_string(announced) + " bytes.");
    }
}

// All 400 bytes decode before the damage shows. A reader that stopped as soon as it had the
// announced length would accept this stream, so even with the TRAX layout, which may leave a tail
// unread, it has to go on to the check value when nothing follows the program.
TEST_P(PSFFileReadProgram, DamagedCheckValueOfAnExactStreamIsAnError) {
    Bytes plain = Program(400, 400);
    Bytes packed = zlibCompress(plain);
    // A zlib stream ends with a 4-byte Adler-32 of the unpacked data; changing one bit there
    // leaves the data itself decodable.
    packed.back() ^= 0x01;
    ExpectError(File().RawProgram(packed).Build(),
                "Program section is damaged: its zlib stream cannot be decoded.");
}

TEST_P(PSFFileReadProgram, LengthBeyondTheLargestRomImageIsRefusedAtOnce) {
    // The first length is the smallest one refused, the second the largest that the 32-bit field
    // can express once the layout's addend is added, a sum that may need more than 32 bits. The
    // second is far beyond the 1 GiB in the stream, so the message has to come from the length
    // field and not from counting unpacked bytes.
    for (uint64_t announced : {Layout().maxLength + 1, uint64_t{0xFFFFFFFF} + Layout().sizeAddend})
        ExpectError(File().RawProgram(zlibStreamWithZeros(Program(64, announced), 1 << 30)).Build(),
                    "Program section announces a length of " + std::to_string(announced) +
                        " bytes, more than a DS ROM image can hold.");
}

TEST_P(PSFFileReadProgram, StreamWithZerosReadsBackWhole) {
    // The fixture of the tests above is one valid stream.
    Bytes plain = Program(64, 64 + 3 * (1 << 20) + 5);
    // The stream should give the 64 bytes followed by 3 MiB + 5 zeros, 3145797 in all, which is
    // also the announced length. The odd 5 keeps the end off a round block size.
    Bytes expected = plain;
    expected.resize(plain.size() + 3 * (1 << 20) + 5);
    EXPECT_EQ(Read(File().RawProgram(zlibStreamWithZeros(plain, 3 * (1 << 20) + 5)).Build()),
              expected);
}

// Three places of damage give the same message: the check value at the end, the header at the
// start, and bytes that are no zlib stream from the beginning.
TEST_P(PSFFileReadProgram, DamagedStreamIsAnError) {
    const std::string damaged = "Program section is damaged: its zlib stream cannot be decoded.";
    Bytes packed = zlibCompress(Program(5000, 5000));
    Bytes badChecksum = packed;
    badChecksum.back() ^= 0x01;
    ExpectError(File().RawProgram(badChecksum).Build(), damaged);
    // The low half of a zlib stream's first byte names the method and has to be 8 for deflate, so
    // 0x00 is refused before any data is decoded.
    Bytes badHeader = packed;
    badHeader[0] = 0x00;
    ExpectError(File().RawProgram(badHeader).Build(), damaged);
    // With seed 3 the first pattern byte is 0x53; the low half of that is 3 and not 8, so these
    // bytes fail as a zlib header too.
    ExpectError(File().RawProgram(patternBytes(64, 3)).Build(), damaged);
}

TEST_P(PSFFileReadProgram, TruncatedStreamIsAnError) {
    const std::string truncatedMessage =
        "Program section is truncated: its zlib stream ends before its end marker.";
    // RawProgram receives each shortened copy as the whole program area, so the file itself is
    // well formed. Running out of input must be told apart from damaged input, hence a message of
    // its own, and it counts as an error even if all 5000 bytes are already there.
    Bytes packed = zlibCompress(Program(5000, 5000));
    // Without its checksum the stream still holds every program byte.
    ExpectError(File().RawProgram(truncated(packed, packed.size() - 4)).Build(), truncatedMessage);
    ExpectError(File().RawProgram(truncated(packed, packed.size() / 2)).Build(), truncatedMessage);
    // The stream cut off inside the file's last bytes, with P shrunk to match.
    ExpectError(File().RawProgram(truncated(packed, 4)).Build(), truncatedMessage);
}

// The first stream is complete and intact but one byte short of its announced 101. The second ends
// one byte before the length field does, so there is no announced length to name and the message
// differs.
TEST_P(PSFFileReadProgram, StreamShorterThanAnnouncedIsAnError) {
    ExpectError(File().CompressedProgram(Program(100, 101)).Build(),
                "Program section is shorter than its announced length of 101 bytes.");
    ExpectError(File().CompressedProgram(Bytes(Layout().prefixLength - 1, 0x20)).Build(),
                "Program section is too short to hold its length.");
}

// maxLength itself is still allowed, so the limit check lets it pass and the error comes from the
// stream ending after 64 bytes. Together with the refusal of maxLength + 1 above, this fixes the
// limit to the byte.
TEST_P(PSFFileReadProgram, AnnouncedLengthFarBeyondTheStreamIsAnError) {
    uint64_t announced = Layout().maxLength;
    ExpectError(File().CompressedProgram(Program(64, announced)).Build(),
                "Program section is shorter than its announced length of " +
                    std::to_string(announced) + " bytes.");
}

INSTANTIATE_TEST_SUITE_P(Layouts, PSFFileReadProgram, testing::Values(kTrax, kTwoSf),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // The layout's name becomes the last part of the test name, so a
                             // failure tells which of the two layouts it concerns.
                             return std::string(info.param.name);
                         });

#if defined(__SANITIZE_ADDRESS__)
#define QUILL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for __has_feature is nested and not joined with && to the line above, because a
// preprocessor without it could not parse the call.
#define QUILL_UNDER_ASAN 1
#endif
#endif

#ifndef QUILL_UNDER_ASAN
// Runs body in a child process whose address space is limited to 256 MiB (or less, if already
// lower), so that a bomb fails there; the child exits with body's result, 3 if the limit cannot
// be set.
void expectExitsZeroWithin256MiB(const std::function<int()>& body) {
    // The limit is set in a child because it would otherwise stay in force for the test program
    // and could make later tests run out of memory.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{256 << 20, 256 << 20};
        rlimit current{};
        getrlimit(RLIMIT_AS, &current);
        // A lower limit already in force is kept: a process without privileges cannot raise its
        // hard limit, so asking for 256 MiB could fail there.
        if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur < limit.rlim_cur)
            limit = current;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        // _exit ends the child without running exit handlers or flushing buffers copied from the
        // parent, which would otherwise print test output twice.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so this has to be settled before WEXITSTATUS
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: other failure (out of memory?), 2: no error or a wrong length";
}
#endif

TEST(PSFFileReadProgramMemory, HugeAnnouncedLengthNeedsLittleMemory) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
#ifdef QUILL_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#else
    // A complete stream of 64 unpacked bytes whose header announces 4 GiB.
    Bytes file = PsfBuilder().CompressedProgram(traxProgram(64, 0xFFFFFFFF)).Build();
    // Reserving the announced 4 GiB up front would fail under the limit with std::bad_alloc. That
    // is no std::runtime_error, so it lands in the last handler and gives 1, while the reader's
    // own refusal gives 0.
    expectExitsZeroWithin256MiB([&] {
        try {
            PSFFile(file).ReadProgram(ProgramLayout::TRAX);
        } catch (const std::runtime_error&) {
            return 0;
        } catch (...) {
            return 1;
        }
        return 2;
    });
#endif
}

TEST(PSFFileReadProgramMemory, BombsAreStoppedWithinTheirAnnouncedLength) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
#ifdef QUILL_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#else
    // Streams of 1 GiB: announcing 1 MiB, and announcing more than a ROM image holds. The 2SF
    // ones and the oversized TRAX one are refused; the TRAX program of 1 MiB ends there.
    const uint64_t gigabyte = uint64_t{1} << 30;
    std::vector<Bytes> files;
    // Each announced length goes into one TRAX and one 2SF file. The 2SF program has 56 ROM bytes
    // behind its 8-byte prefix, so both kinds start with 64 real bytes before the zeros.
    for (uint32_t announced : {uint32_t{1} << 20, uint32_t{0xFFFFFFF0}}) {
        files.push_back(PsfBuilder()
                            .RawProgram(zlibStreamWithZeros(traxProgram(64, announced), gigabyte))
                            .Build());
        files.push_back(PsfBuilder()
                            .Version(PSFFile::TwoSFVersion)
                            .RawProgram(zlibStreamWithZeros(twoSfProgram(56, announced), gigabyte))
                            .Build());
    }
    expectExitsZeroWithin256MiB([&] {
        for (const Bytes& bytes : files) {
            try {
                PSFFile psf(bytes);
                // The version byte follows the three letters "PSF", so the file itself tells which
                // layout it was built for.
                const bool twoSf = bytes[3] == PSFFile::TwoSFVersion;
                std::vector<uint8_t> program =
                    psf.ReadProgram(twoSf ? ProgramLayout::TwoSF : ProgramLayout::TRAX);
                // Reached only if no error was raised, which is right just for a TRAX program of
                // exactly 1 MiB. A refusal goes to the empty handler below and the loop moves on
                // to the next file.
                if (twoSf || program.size() != size_t{1} << 20)
                    return 2;
            } catch (const std::runtime_error&) {
            } catch (...) {
                return 1;
            }
        }
        return 0;
    });
#endif
}

// Leaving a tail unread presupposes that the announced length covers at least the bytes it is read
// from. A length of 5 ends inside those 12 bytes, so this is an error even for TRAX and not a
// program of 5 bytes.
TEST(PSFFileReadProgramLength, SdatAnnouncingLessThanItsHeaderIsAnError) {
    // The 12 bytes that hold the length already pass it.
    PSFFile psf(PsfBuilder().CompressedProgram(traxProgram(40, 5)).Build());
    expectThrowWithMessage<std::runtime_error>(
        [&] { psf.ReadProgram(ProgramLayout::TRAX); },
        "Program section is longer than its announced length of 5 bytes.");
}

// Describes one program by its real size and the size in its header. The same row is given to the
// writers' check and to the reader.
struct TraxProgramCase {
    const char* description;
    size_t size;
    uint32_t announced;
    // The writers' refusal; empty when the program is written and reads back.
    std::string refusal;
};

class CheckTraxProgram : public testing::TestWithParam<TraxProgramCase> {};

constexpr uint64_t kLoweredLimit = uint64_t{1} << 20;
const std::string kUnreadable = ", so no program of the suite could read it back.";

// The writers refuse exactly what the readers refuse; the limit is lowered to 1 MiB here, so that
// no test needs the 512 MiB of the real one.
TEST_P(CheckTraxProgram, RefusesWhatTheReadersRefuse) {
    const TraxProgramCase& c = GetParam();
    // A copy is changed, so the shared TRAX layout keeps its real limit for the other tests.
    ProgramLayout lowered = ProgramLayout::TRAX;
    lowered.maxLength = kLoweredLimit;
    // traxProgram needs room for its 16 header bytes, so a shorter program is plain filler. Its
    // content does not matter, as it is refused for its length.
    const Bytes program = c.size < 16 ? Bytes(c.size, 'S') : traxProgram(c.size, c.announced);
    PSFFile psf(PsfBuilder().CompressedProgram(program).Build());
    if (c.refusal.empty()) {
        EXPECT_NO_THROW(checkTraxProgram(program, lowered));
        // Padding is accepted but not read back: 100 bytes announcing 64 give 64.
        EXPECT_EQ(psf.ReadProgram(lowered).size(), std::min<size_t>(c.size, c.announced));
    } else {
        expectThrowWithMessage<std::length_error>([&] { checkTraxProgram(program, lowered); },
                                                  c.refusal);
        // The reader words its refusals differently and uses other exception types, so just the
        // fact that it refuses is compared.
        EXPECT_ANY_THROW(psf.ReadProgram(lowered));
    }
}

// Where two rules are broken, the order of checks decides the message. For limit + 1 the real
// size, 1048577, is named before the equal length in the header. A header of 600 MiB over 64 bytes
// exceeds both the limit and the bytes present, and the limit is named.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckTraxProgram,
    testing::Values(
        TraxProgramCase{"exact length", 64, 64, ""},
        TraxProgramCase{"padding after the archive", 100, 64, ""},
        TraxProgramCase{"the largest length", kLoweredLimit, kLoweredLimit, ""},
        TraxProgramCase{"one byte beyond the largest length", kLoweredLimit + 1, kLoweredLimit + 1,
                        "The SDAT is 1048577 bytes long, more than a DS ROM image can hold (1 "
                        "MiB)" +
                            kUnreadable},
        TraxProgramCase{"header beyond the largest length", 64, 600 << 20,
                        "The SDAT's header gives a length of 629145600 bytes, more than a DS ROM "
                        "image can hold (1 MiB)" +
                            kUnreadable},
        TraxProgramCase{
            "header beyond the bytes", 64, 100,
            "The SDAT's header gives a length of 100 bytes, but it holds only 64" + kUnreadable},
        TraxProgramCase{"header shorter than itself", 64, 5,
                        "The SDAT's header gives a length of 5 bytes, too short for its own "
                        "header" +
                            kUnreadable},
        TraxProgramCase{"too short to hold its length", 8, 0,
                        "The SDAT is only 8 bytes long, too short to hold its length."}),
    NameFromDescription());

// Called without a layout, the check uses the real limit. The 600 MiB stand in the header alone,
// so the program needs no more than 64 bytes of memory.
TEST(CheckTraxProgram, TheLimitIsTheReadersLargestRomImage) {
    expectThrowWithMessage<std::length_error>(
        [] { checkTraxProgram(traxProgram(64, 600 << 20)); },
        "The SDAT's header gives a length of 629145600 bytes, more than a DS ROM image can hold "
        "(512 MiB)" +
            kUnreadable);
    EXPECT_NO_THROW(checkTraxProgram(traxProgram(64, 64)));
}

// ReadProgram takes the expected version from the layout and checks it before touching the stream;
// the program itself is intact, so nothing else could be complained about.
TEST(PSFFileReadProgramVersion, TraxFileWithTwoSfLayoutNamesBothBytes) {
    PSFFile psf(PsfBuilder().CompressedProgram(traxProgram(40, 40)).Build());
    expectThrowWithMessage<std::runtime_error>(
        [&] { psf.ReadProgram(ProgramLayout::TwoSF); },
        "Version byte of 0x25 does not equal what we were looking for (0x24).");
}

// The bytes come back as they stand in the file, not turned into a number, and a file without a
// reserved area gives an empty result and no error.
TEST(PSFFileReadReserved, GivesTheReservedBytes) {
    Bytes reserved{7, 0, 0, 0};
    EXPECT_EQ(PSFFile(PsfBuilder().Reserved(reserved).Tags("a=1\n").Build()).ReadReserved(0x25),
              reserved);
    EXPECT_TRUE(PSFFile(PsfBuilder().Tags("a=1\n").Build()).ReadReserved(0x25).empty());
}

// ---- ReadTags ----

TEST(PSFFileReadTags, FileWithoutTagBlockGivesNoTags) {
    // Without a marker the result is an empty set of tags and not an error, both when the file
    // ends with its header and when it ends with its program.
    EXPECT_TRUE(PSFFile(PsfBuilder().Build()).ReadTags(0x25).Empty());
    EXPECT_TRUE(PSFFile(PsfBuilder().Reserved({1, 2, 3, 4}).RawProgram({5, 6}).Build())
                    .ReadTags(0x25)
                    .Empty());
}

TEST(PSFFileReadTags, ParsesTheBlockAfterTheProgramToTheEnd) {
    PSFFile psf(PsfBuilder()
                    .Version(0x24)
                    .CompressedProgram(twoSfProgram(8, 8))
                    .Tags("_lib=set.2sflib\ntitle=Song\r\nyear=2014")
                    .Build());
    // The carriage return before a line feed is dropped with it. The last line, year=2014, has no
    // line feed after it and is not taken as a tag.
    EXPECT_EQ(psf.ReadTags(0x24).ToLines(), (Lines{"_lib=set.2sflib", "title=Song"}));
}

// The search for the marker has to start at 16 + R + P. Starting earlier would find the fake block
// first, and in the last file, which has no real block, it would report tags that are program
// data. The program bytes are no valid stream, so reading tags must not unpack them either.
TEST(PSFFileReadTags, MarkerInsideReservedAreaOrProgramIsData) {
    Bytes inReserved = ByteBuilder().Chars("[TAG]fake=1\n").Take();
    Bytes inProgram = ByteBuilder().U8(0x78).Chars("[TAG]fake=2\n").Take();
    Lines real{"title=real"};
    EXPECT_EQ(PSFFile(PsfBuilder().Reserved(inReserved).Tags("title=real\n").Build())
                  .ReadTags(0x25)
                  .ToLines(),
              real);
    EXPECT_EQ(PSFFile(PsfBuilder().RawProgram(inProgram).Tags("title=real\n").Build())
                  .ReadTags(0x25)
                  .ToLines(),
              real);
    EXPECT_TRUE(PSFFile(PsfBuilder().Reserved(inReserved).RawProgram(inProgram).Build())
                    .ReadTags(0x25)
                    .Empty());
}

// The marker need not stand right at the program's end: three bytes lie between them here, and the
// block is still found.
TEST(PSFFileReadTags, BytesBetweenProgramAndMarkerAreSkipped) {
    PSFFile psf(PsfBuilder().RawProgram({1, 2, 3}).Gap({0, 0, 0}).Tags("a=1\n").Build());
    EXPECT_EQ(psf.ReadTags(0x25).ToLines(), Lines{"a=1"});
}

// The tag block is intact, so the error shows that the version is checked even by a reader that
// wants nothing but the tags.
TEST(PSFFileReadTags, ChecksTheHeaderFirst) {
    expectThrowWithMessage<std::runtime_error>(
        [] { PSFFile(PsfBuilder().Tags("a=1\n").Build()).ReadTags(0x24); },
        "Version byte of 0x25 does not equal what we were looking for (0x24).");
}

// ---- Loading and Write ----

TEST(PSFFileLoad, MissingFileRaisesTheStreamFailure) {
    TempDirectory directory;
    // The constructor taking a path reads the file itself, so the failure arrives there and not at
    // the first read call.
    EXPECT_THROW(PSFFile(directory.File("missing.minitrax")), std::ios_base::failure);
}

uint32_t le32At(const Bytes& bytes, size_t offset) {
    // Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would not fit. The caller has to make sure that four bytes are there.
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

TEST(PSFFileWrite, RoundTripsAndLaysOutTheFile) {
    TempDirectory directory;
    std::string path = directory.File("song.trax");
    Bytes reserved{3, 0, 0, 0};
    Bytes program = traxProgram(5000, 5000);
    Lines lines{"traxby=Quill Arc", "comment=one", "comment=two"};
    PSFFile::Write(path, reserved, program, lines);

    PSFFile psf(path);
    EXPECT_EQ(psf.ReadProgram(ProgramLayout::TRAX), program);
    EXPECT_EQ(psf.ReadReserved(0x25), reserved);
    EXPECT_EQ(psf.ReadTags(0x25).ToLines(), lines);

    Bytes bytes = readFileBytes(path);
    // Stops the test here if the file is too short, since the header fields below are read without
    // a bounds check.
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'P', 'S', 'F', 0x25}));
    EXPECT_EQ(le32At(bytes, 4), 4u);
    uint32_t packedSize = le32At(bytes, 8);
    // The 20 are the 16 header bytes and the 4 reserved ones. The 46 are the marker's 5 and the
    // lines with their line feeds, 17 + 12 + 12.
    ASSERT_EQ(bytes.size(), 20u + packedSize + 46u);
    const uint8_t* packed = bytes.data() + 20;
    // The CRC covers the packed bytes as they stand in the file, not the unpacked program.
    EXPECT_EQ(le32At(bytes, 12), crc32(crc32(0, nullptr, 0), packed, packedSize));
    // Level 9 output of the same program.
    uLongf expectedSize = compressBound(program.size());
    Bytes expected(expectedSize);
    // compress2 is given the buffer's capacity in expectedSize and puts the real length there,
    // which is why the vector is cut afterwards. Comparing the packed bytes checks the compression
    // level too, which a mere round trip would not show.
    ASSERT_EQ(compress2(expected.data(), &expectedSize, program.data(), program.size(), 9), Z_OK);
    expected.resize(expectedSize);
    EXPECT_EQ(Bytes(packed, packed + packedSize), expected);
    std::string tail(bytes.begin() + 20 + packedSize, bytes.end());
    EXPECT_EQ(tail, "[TAG]traxby=Quill Arc\ncomment=one\ncomment=two\n");
}

TEST(PSFFileWrite, EmptyProgramAndNoTagsWriteOnlyHeaderAndReservedArea) {
    TempDirectory directory;
    std::string mini = directory.File("a.minitrax"), library = directory.File("a.traxlib");
    // An empty program must not be packed: even an empty zlib stream has several bytes, and the
    // size field would no longer be 0.
    PSFFile::Write(mini, {2, 0, 0, 0}, {}, {});
    EXPECT_EQ(readFileBytes(mini),
              ByteBuilder().Chars("PSF").U8(0x25).U32(4).U32(0).U32(0).U32(2).Take());
    PSFFile::Write(mini, {2, 0, 0, 0}, {}, {"_lib=a.traxlib"});
    // 16 header bytes and 4 reserved ones, then the marker's 5 and the 15 of "_lib=a.traxlib" with
    // its line feed.
    EXPECT_EQ(readFileBytes(mini).size(), 20u + 5 + 15);

    Bytes program = traxProgram(100, 100);
    PSFFile::Write(library, {}, program, {});
    Bytes bytes = readFileBytes(library);
    EXPECT_EQ(le32At(bytes, 4), 0u);
    // With no reserved area and no tags the file is just the header and the packed program.
    EXPECT_EQ(bytes.size(), 16u + le32At(bytes, 8));
    EXPECT_EQ(PSFFile(library).ReadProgram(ProgramLayout::TRAX), program);
}

std::vector<std::string> namesIn(const TempDirectory& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to make the comparison
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PSFFileWrite, ReplacesAnExistingFileWholeKeepingItsPermissions) {
    SKIP_WITHOUT(FileModes, "POSIX permission bits: Windows has none");
    TempDirectory directory;
    std::string path = directory.File("song.minitrax");
    // The old file is much longer than the 35 bytes that replace it, so anything left of it would
    // show in the size.
    writeFileBytes(path, Bytes(5000, 0xEE));
    // The usual mode of a new file is 0644, so 0640 would be lost if the replacement did not take
    // over the old permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    PSFFile::Write(path, {1, 0, 0, 0}, {}, {"title=new"});
    EXPECT_EQ(PSFFile(path).ReadTags(0x25).ToLines(), Lines{"title=new"});
    EXPECT_EQ(readFileBytes(path).size(), 20u + 5 + 10);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // st_mode also holds the file type; the mask leaves just the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // A temporary file left beside the new one would show up here as a second name.
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"song.minitrax"});
}

// The existing file's bytes, the failure raised and a directory without leftovers.
void expectFailedWriteLeavesFile(const TempDirectory& directory, const std::string& path,
                                 const Bytes& before) {
    try {
        // The pattern bytes hardly shrink, so the packed program is far larger than the 1000 bytes
        // that the size-limit test allows.
        PSFFile::Write(path, {1, 0, 0, 0}, patternBytes(200000, 5), {"title=new"});
        ADD_FAILURE() << "the write did not fail";
    } catch (const std::ios_base::failure& error) {
        // rfind from position 0 tests for a prefix. The text after the colon comes from the
        // failure at hand and differs between the two callers, so it is not compared.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot write " + path + ": ", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"song.minitrax"});
}

TEST(PSFFileWriteFailure, UnwritableDirectoryLeavesExistingFileUntouched) {
    SKIP_WITHOUT(FileModes, "POSIX permission bits: Windows has none");
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root; see the size-limit test";
    TempDirectory directory;
    std::string path = directory.File("song.minitrax");
    Bytes before = PsfBuilder().Reserved({1, 0, 0, 0}).Tags("title=edited\n").Build();
    writeFileBytes(path, before);
    // Mode 0500 forbids creating files in the directory, but the existing file could still be
    // opened and overwritten. The failure therefore also shows that the write goes through a new
    // file. Listing and reading, needed for the checks, stay possible.
    ASSERT_EQ(chmod(directory.Path().string().c_str(), 0500), 0);
    expectFailedWriteLeavesFile(directory, path, before);
}

TEST(PSFFileWriteFailure, WriteFailingMidwayLeavesExistingFileUntouched) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    // A file-size limit binds root too: the new file fails after its first bytes.
    TempDirectory directory;
    std::string path = directory.File("song.minitrax");
    Bytes before = PsfBuilder().Reserved({1, 0, 0, 0}).Tags("title=edited\n").Build();
    writeFileBytes(path, before);
    // Growing a file past this limit normally sends SIGXFSZ, which would end the test program.
    // With the signal ignored, the write call fails and the error can be reported.
    FileSizeLimit limit(1000, FileSizeLimit::Signal::Ignored);
    ASSERT_TRUE(limit.Active());
    expectFailedWriteLeavesFile(directory, path, before);
}

TEST(PSFFileWriteFailure, MissingDirectoryRaisesTheStreamFailure) {
    TempDirectory directory;
    EXPECT_THROW(PSFFile::Write(directory.File("no/such.minitrax"), {}, {}, {"a=1"}),
                 std::ios_base::failure);
}

}  // namespace

namespace {

// BuildInPlace has to give what Build gives whatever the capacity of the vector it takes over. The
// loops cover each mix of with and without a reserved area and tags, since the room needed before
// and after the packed bytes depends on them.
TEST(PSFFileBuildInPlace, GivesTheBytesOfBuildWithOrWithoutRoom) {
    const Bytes reserved = {1, 2, 3, 4};
    const Lines tags = {"_lib=a.traxlib", "title=x"};
    Bytes packed(1000);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<uint8_t>(i * 7);
    for (const Lines& lines : {Lines{}, tags})
        for (const Bytes& area : {Bytes{}, reserved}) {
            const Bytes expected = PSFFile::Build(area, packed, lines);
            Bytes tight = packed;
            // Without spare capacity the file cannot fit into the vector's storage and has to go
            // elsewhere; just the bytes are compared, not the address.
            tight.shrink_to_fit();
            EXPECT_EQ(PSFFile::BuildInPlace(area, std::move(tight), lines), expected);
            Bytes roomy = packed;
            // Room for the whole file is enough to avoid a second buffer. With both extras that is
            // 16 + 4 + 1000 + 5 + 15 + 8 = 1048 bytes, and the packed bytes are shifted within the
            // storage to make way for the header.
            roomy.reserve(expected.size());
            // Noted before the move, after which roomy can no longer be asked. Moving a vector
            // hands over its storage, so an equal address afterwards means that nothing was
            // reallocated.
            const uint8_t* storage = roomy.data();
            Bytes built = PSFFile::BuildInPlace(area, std::move(roomy), lines);
            EXPECT_EQ(built, expected);
            EXPECT_EQ(built.data(), storage);
        }
    EXPECT_EQ(PSFFile::BuildInPlace(reserved, Bytes(), tags), PSFFile::Build(reserved, {}, tags));
}

TEST(PSFFileBuildInPlace, LibraryIsBuiltInThePackedStreamsStorage) {
    // Three full pieces and 5 bytes more, so the packed stream is put together from several
    // pieces, the last one short.
    Bytes program(3 * ProgramPacking::kPieceSize + 5);
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    // Nothing is reserved here, unlike in the test above: the vector from Take has to bring enough
    // spare capacity for the 16 header bytes itself, or the address check at the end fails.
    Bytes packed = ProgramPacking(program, nullptr).Take();
    const Bytes expected = PSFFile::Build({}, packed, {});
    const uint8_t* storage = packed.data();
    Bytes built = PSFFile::BuildInPlace({}, std::move(packed), {});
    EXPECT_EQ(built, expected);
    EXPECT_EQ(built.data(), storage);
}

// A file retagged keeps every byte up to its program's end, the header's CRC field included even
// when it is wrong, loses what stood after the program, and carries the new block alone.
TEST(PSFFileBuildWithTags, KeepsHeadAndProgramAndReplacesTheTagBlock) {
    const Bytes packed = zlibCompress(patternBytes(300, 7));
    struct Case {
        const char* name;
        PsfBuilder file;
        Lines lines;
        std::string block;
    };
    PsfBuilder base;
    // The CRC field is deliberately not the one of these bytes, so a rebuilding that computed it
    // anew would give a different header.
    base.Reserved({5, 0, 0, 0}).RawProgram(packed).CrcField(0x12345678);
    std::vector<Case> cases = {
        {"old block replaced",
         PsfBuilder(base).Tags("title=old\nartist=x\n"),
         {"title=new"},
         "[TAG]title=new\n"},
        {"bytes before the old block dropped",
         PsfBuilder(base).Gap({1, 2, 3}).Tags("a=b\n"),
         {"a=c", "a=d"},
         "[TAG]a=c\na=d\n"},
        {"no lines, no block", PsfBuilder(base).Tags("a=b\n"), {}, ""},
        {"a file without tags gains them", PsfBuilder(base), {"x=1"}, "[TAG]x=1\n"},
    };
    for (Case& c : cases) {
        const Bytes original = c.file.Build();
        // The 16 header bytes, the 4 reserved ones and the packed program make up what must be
        // carried over unchanged.
        const size_t programEnd = 16 + 4 + packed.size();
        PSFFile file(original, c.name);
        const Bytes built = file.BuildWithTags(PSFFile::TRAXVersion, c.lines);
        // Expected is the untouched head plus the new block, so neither the gap bytes nor an old
        // line may appear. With no lines the file ends at the program, without even a marker.
        Bytes expected(original.begin(), original.begin() + programEnd);
        expected.insert(expected.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(built, expected) << c.name;
    }
    // It is the container's reader that refuses a file of the other format.
    PSFFile twoSf(PsfBuilder().Version(0x24).Build(), "x.2sf");
    EXPECT_THROW(twoSf.BuildWithTags(PSFFile::TRAXVersion, {"a=b"}), std::runtime_error);
}

}  // namespace
