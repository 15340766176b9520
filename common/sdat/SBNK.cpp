// Reading, layout and writing of instrument banks.
#include "sdat/SBNK.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {

// Converts an instrument bank between its file form and a list of instruments with their note
// regions. Read walks the table and jumps to each instrument's data through its offset, so the
// data may lie in any order; writing uses one fixed layout, the table and then the data in table
// order. instrumentShare is the size rule behind Read's budget, Size and the offsets, so it has to
// agree with the bytes Write puts out for each kind. Write stores the offsets it finds, so
// FixOffsets comes first after any change of the instruments.
const char* const kPastEnd = "PseudoReadFile position was set past the end of the data.";

// Standard header, tag, block size, reserved bytes and count: 16 + 4 + 4 + 32 + 4 = 60.
constexpr uint32_t kTableStart = 60;
constexpr uint32_t kRegionBodySize = 10;

void seekFrom(PseudoReadFile& file, uint32_t fileStart, uint32_t offset) {
    // Added in 64 bits, because a 32-bit sum could wrap round to a small position that looks
    // valid.
    const uint64_t position = uint64_t{fileStart} + offset;
    if (position > UINT32_MAX)
        throw std::range_error(kPastEnd);
    file.pos = static_cast<uint32_t>(position);
}

void readRegionBody(PseudoReadFile& file, SBNKInstrumentRange& range) {
    file.CheckRange(kRegionBodySize);
    range.swav = file.Read16();
    range.swar = file.Read16();
    range.noteNumber = file.Read8();
    range.attackRate = file.Read8();
    range.decayRate = file.Read8();
    range.sustainLevel = file.Read8();
    range.releaseRate = file.Read8();
    range.pan = file.Read8();
}

void writeRegionBody(PseudoWrite& out, const SBNKInstrumentRange& range) {
    out.Write16(range.swav);
    out.Write16(range.swar);
    out.Write8(range.noteNumber);
    out.Write8(range.attackRate);
    out.Write8(range.decayRate);
    out.Write8(range.sustainLevel);
    out.Write8(range.releaseRate);
    out.Write8(range.pan);
}

// Regions a drum set from its first to its last region's note encodes on file.
uint32_t drumSetRegionCount(const SBNKInstrument& instrument) {
    if (instrument.ranges.empty())
        return 0;
    // Counts modulo 256 as Read does: notes 36 to 39 give 4, and 250 to 3 gives 3 - 250 + 1 =
    // -246, whose low byte is 10.
    return (instrument.ranges.back().lowNote - instrument.ranges.front().lowNote + 1u) & 0xFF;
}

// Bytes the instrument adds to the DATA block: its table entry and its data.
uint32_t instrumentShare(const SBNKInstrument& instrument) {
    const uint32_t regions = static_cast<uint32_t>(instrument.ranges.size());
    // Each result includes the 4-byte table entry. A drum set adds 2 note bytes and 12 bytes per
    // region (sound type 2, body 10), a key split 8 key bytes and the same 12, any other kind one
    // bare body. Three drum regions take 12 * 3 + 6 = 42.
    switch (instrument.record) {
        case SBNKInstrument::kEmpty:
            return 4;
        case SBNKInstrument::kDrumSet:
            return 12 * regions + 6;
        case SBNKInstrument::kKeySplit:
            return 12 * regions + 12;
        default:
            return 14;
    }
}

std::string instrumentText(const SBNK& bank, size_t index) {
    return "SBNK " + bank.filename + " instrument " + std::to_string(index);
}

void checkEncodable(const SBNK& bank, size_t index) {
    const SBNKInstrument& instrument = bank.instruments[index];
    switch (instrument.record) {
        case SBNKInstrument::kEmpty:
            return;
        case SBNKInstrument::kDrumSet:
            // The file holds only the first and last note, from which Read derives the number of
            // regions; any other number would shift everything read after it.
            if (drumSetRegionCount(instrument) != instrument.ranges.size())
                throw std::runtime_error(instrumentText(bank, index) +
                                         ": drum set regions do not match their notes");
            return;
        case SBNKInstrument::kKeySplit:
            if (instrument.ranges.size() > 8)
                throw std::runtime_error(instrumentText(bank, index) +
                                         ": key split has more than 8 regions");
            return;
        default:
            // Write takes the front region of such an instrument, which must therefore exist.
            if (instrument.ranges.empty())
                throw std::runtime_error(instrumentText(bank, index) +
                                         ": instrument has no region");
            return;
    }
}

// Offsets of the instruments laid out one after the other behind the table, unwrapped.
// Throws when one of them does not fit the 16-bit table field.
std::vector<uint16_t> layOutOffsets(const SBNK& bank) {
    std::vector<uint16_t> offsets;
    offsets.reserve(bank.instruments.size());
    // The table comes before all data, so two instruments put the first data at 60 + 8 = 68.
    uint64_t running = kTableStart + 4 * uint64_t{bank.instruments.size()};
    for (const SBNKInstrument& instrument : bank.instruments) {
        // Only the start of an instrument has to fit; the data of the last one may run beyond
        // 0xFFFF.
        if (running > 0xFFFF)
            throw std::runtime_error("SBNK " + bank.filename +
                                     " too large: instrument offsets do not fit in 16 bits");
        offsets.push_back(static_cast<uint16_t>(running));
        // The table entry's 4 bytes are already in the starting value.
        running += instrumentShare(instrument) - 4;
    }
    return offsets;
}

}  // namespace

void SBNK::Read(PseudoReadFile& file, bool failOnMissingFiles) {
    const uint32_t fileStart = file.pos;
    // Instrument data lie side by side inside the bank, so together they never take more bytes
    // than the data hold from its start; table entries pointing many times at one large drum set
    // would otherwise let a small file claim any amount of memory.
    const uint64_t byteBudget = file.Remaining();
    uint64_t instrumentBytes = 0;
    header.Read(file);
    try {
        header.Verify("SBNK");
    } catch (const std::runtime_error&) {
        if (failOnMissingFiles)
            throw;
        count = 0;
        instruments.clear();
        return;
    }
    if (file.ReadChars() != "DATA")
        throw std::runtime_error("SBNK DATA structure invalid");
    // Covers the block size, the reserved bytes and the count at once, since moving pos by hand
    // checks nothing.
    file.CheckRange(4 + 32 + 4);
    file.pos += 4 + 32;
    count = file.Read32();
    // Bounds the allocation below by the data present. Dividing avoids the overflow of count * 4,
    // which for 0x40000001 would wrap to 4.
    if (count > file.Remaining() / 4)
        throw std::range_error(kPastEnd);

    instruments.assign(count, SBNKInstrument{});
    for (SBNKInstrument& instrument : instruments) {
        instrument.record = file.Read8();
        instrument.offset = file.Read16();
        instrument.reserved = file.Read8();
        const uint32_t nextEntry = file.pos;
        seekFrom(file, fileStart, instrument.offset);

        switch (instrument.record) {
            case SBNKInstrument::kEmpty:
                break;
            case SBNKInstrument::kDrumSet: {
                const uint8_t low = file.Read8();
                const uint8_t high = file.Read8();
                const uint32_t regions = (high - low + 1u) & 0xFF;
                // Low 36 with high 35 gives 0 regions. So does low 0 with high 255, whose 256 the
                // mask cuts to 0.
                if (regions == 0)
                    instrument.emptyDrumSetLowNote = low;
                // Checked before the resize, so that regions are allocated only when their bytes
                // are there.
                file.CheckRange(size_t{regions} * (2 + kRegionBodySize));
                instrument.ranges.resize(regions);
                for (uint32_t j = 0; j < regions; ++j) {
                    SBNKInstrumentRange& range = instrument.ranges[j];
                    range.record = file.Read16();
                    readRegionBody(file, range);
                    range.lowNote = range.highNote = static_cast<uint8_t>(low + j);
                }
                break;
            }
            case SBNKInstrument::kKeySplit: {
                std::array<uint8_t, 8> keys;
                file.ReadArray(keys);
                // A zero key ends the list early, but the regions still start after all 8 key
                // bytes.
                for (size_t j = 0; j < keys.size() && keys[j] != 0; ++j) {
                    SBNKInstrumentRange range;
                    range.record = file.Read16();
                    readRegionBody(file, range);
                    // Keys are the regions' high notes: 47, 59, 127, 0 give the regions 0 to 47,
                    // 48 to 59 and 60 to 127.
                    range.lowNote = j == 0 ? 0 : static_cast<uint8_t>(keys[j - 1] + 1);
                    range.highNote = keys[j];
                    instrument.ranges.push_back(range);
                }
                break;
            }
            default: {
                SBNKInstrumentRange range;
                range.lowNote = 0;
                range.highNote = 127;
                // This kind has no sound type in its data; the table's record byte stands for it.
                range.record = instrument.record;
                readRegionBody(file, range);
                instrument.ranges.push_back(range);
                break;
            }
        }
        // Counts data without the table entry. A drum set of 60 regions takes 722 bytes, so two
        // entries pointing at it exceed a budget of 1000. Checking after each instrument limits
        // the excess to one instrument.
        instrumentBytes += instrumentShare(instrument) - 4;
        if (instrumentBytes > byteBudget)
            throw std::runtime_error("SBNK instruments share their data too often");
        file.pos = nextEntry;
    }
}

uint32_t SBNK::Size() const {
    // Tag, block size, reserved bytes and count; the 16-byte standard header is not part of the
    // block.
    uint32_t size = 44;
    for (const SBNKInstrument& instrument : instruments)
        size += instrumentShare(instrument);
    return size;
}

void SBNK::FixOffsets() {
    // All offsets are computed before the first is stored, so a throw leaves the bank unchanged.
    const std::vector<uint16_t> offsets = layOutOffsets(*this);
    for (size_t i = 0; i < instruments.size(); ++i)
        instruments[i].offset = offsets[i];
}

void SBNK::Write(PseudoWrite& out) const {
    if (count != instruments.size())
        throw std::runtime_error("SBNK " + filename + ": instrument count " +
                                 std::to_string(count) + " does not match its " +
                                 std::to_string(instruments.size()) + " instruments");
    // Called only for its exception. This and the checks around it come before the first output,
    // so a refused bank leaves out untouched.
    layOutOffsets(*this);
    for (size_t i = 0; i < instruments.size(); ++i)
        checkEncodable(*this, i);

    const uint32_t size = Size();
    // A bank with one single-region instrument has size 44 + 14 = 58, padded to 60.
    const uint32_t paddedSize = (size + 3) & ~3u;
    header.Write(out);
    out.WriteChars("DATA");
    out.Write32(paddedSize);
    const std::array<uint32_t, 8> reserved{};
    out.WriteArray(reserved);
    out.Write32(count);
    for (const SBNKInstrument& instrument : instruments) {
        out.Write8(instrument.record);
        out.Write16(instrument.offset);
        out.Write8(instrument.reserved);
    }
    for (const SBNKInstrument& instrument : instruments) {
        switch (instrument.record) {
            case SBNKInstrument::kEmpty:
                break;
            case SBNKInstrument::kDrumSet:
                if (instrument.ranges.empty()) {
                    out.Write8(instrument.emptyDrumSetLowNote);
                    // High one below low makes Read find 0 regions again; for low 0 the cast gives
                    // 255, which does the same.
                    out.Write8(static_cast<uint8_t>(instrument.emptyDrumSetLowNote - 1));
                    break;
                }
                out.Write8(instrument.ranges.front().lowNote);
                out.Write8(instrument.ranges.back().lowNote);
                for (const SBNKInstrumentRange& range : instrument.ranges) {
                    out.Write16(range.record);
                    writeRegionBody(out, range);
                }
                break;
            case SBNKInstrument::kKeySplit:
                // Unused keys are zero, which ends the list for Read. Low notes are not stored, as
                // Read rebuilds each from the key before it.
                for (size_t j = 0; j < 8; ++j)
                    out.Write8(j < instrument.ranges.size() ? instrument.ranges[j].highNote : 0);
                for (const SBNKInstrumentRange& range : instrument.ranges) {
                    out.Write16(range.record);
                    writeRegionBody(out, range);
                }
                break;
            default:
                writeRegionBody(out, instrument.ranges.front());
                break;
        }
    }
    for (uint32_t i = size; i < paddedSize; ++i)
        out.Write8(0);
}
