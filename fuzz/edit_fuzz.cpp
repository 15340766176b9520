// libFuzzer entry point of the editing pipeline as the trimming and ROM tools run it: one or two
// archives read from the input, appended, stripped with filters taken from the input, optionally
// pruned and stripped again, written, and the result read back. Any step may refuse its input
// with a standard exception; an archive the pipeline wrote must read back, and write again to the
// same bytes.
//
// Input: a flags byte (bit 0: two archives, bit 1: verbose, bit 2: apply exclusions, bit 3:
// prune), a filter-text length L and L bytes of filter lines ("+pattern" includes, "-pattern"
// excludes), then, with two archives, the first archive's length as a little-endian u32 and its
// bytes, then the (last) archive's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "edit/Append.h"
#include "edit/FilterList.h"
#include "edit/PruneInstruments.h"
#include "edit/Strip.h"
#include "sdat/SDAT.h"
#include "util/PseudoReadFile.h"
#include "util/PseudoWrite.h"

namespace {

constexpr uint8_t kTwoArchives = 1;
constexpr uint8_t kVerbose = 2;
constexpr uint8_t kApplyExclusions = 4;
constexpr uint8_t kPrune = 8;

FilterList parseFilters(const std::string& text) {
    FilterList filters;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > 1 && (line[0] == '+' || line[0] == '-'))
            filters.push_back({line.substr(1), line[0] == '+'});
    return filters;
}

std::vector<uint8_t> written(SDAT& sdat) {
    std::vector<uint8_t> bytes;
    PseudoWrite out(&bytes);
    sdat.Write(out);
    return bytes;
}

[[noreturn]] void finding(const std::string& what) {
    std::cerr << "edit_fuzz: " << what << "\n";
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    const size_t filterLength = data[1];
    size_t position = 2;
    if (size - position < filterLength)
        return 0;
    FilterList filters =
        parseFilters(std::string(reinterpret_cast<const char*>(data + position), filterLength));
    position += filterLength;

    std::vector<std::vector<uint8_t>> inputs;
    if (flags & kTwoArchives) {
        if (size - position < 4)
            return 0;
        size_t first = size_t{data[position]} | size_t{data[position + 1]} << 8 |
                       size_t{data[position + 2]} << 16 | size_t{data[position + 3]} << 24;
        position += 4;
        if (first > size - position)
            first = size - position;
        inputs.emplace_back(data + position, data + position + first);
        position += first;
    }
    inputs.emplace_back(data + position, data + size);

    SDAT merged;
    size_t appended = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        PseudoReadFile file(std::move(inputs[i]), "fuzz.sdat");
        SDAT sdat;
        try {
            sdat.Read(std::to_string(i + 1), file, true);
        } catch (const std::exception&) {
            continue;
        }
        Append(merged, std::move(sdat));
        ++appended;
    }
    if (appended == 0)
        return 0;

    std::vector<uint8_t> bytes;
    try {
        std::ostringstream report;
        Strip(merged, filters,
              {.reportStripping = (flags & kVerbose) != 0,
               .applyExclusions = (flags & kApplyExclusions) != 0},
              report);
        if (flags & kPrune) {
            PruneInstruments(merged);
            Strip(merged, filters, {}, report);
        }
        // The trimming tool refuses to write an archive without sequences.
        if (merged.infoSection.SEQrecord.entries.empty())
            return 0;
        bytes = written(merged);
    } catch (const std::exception&) {
        return 0;
    }

    PseudoReadFile file(bytes, "written.sdat");
    SDAT again;
    try {
        again.Read("written", file, true);
    } catch (const std::exception& error) {
        finding(std::string("a written archive does not read back: ") + error.what());
    }
    try {
        again.FixOffsets();
    } catch (const std::exception& error) {
        finding(std::string("a written archive cannot be laid out again: ") + error.what());
    }
    if (written(again) != bytes)
        finding("a written archive does not write back to the same bytes");
    return 0;
}
