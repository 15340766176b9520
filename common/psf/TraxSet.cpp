// Writing an SDAT as a TRAX set: the single file, or the library and its minis, timed on worker
// threads and written as one set.
#include "psf/TraxSet.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "psf/PSFFile.h"
#include "psf/PackProgram.h"
#include "sdat/SDAT.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"
#include "util/WorkerPool.h"

namespace {

// The longest name most file systems take for one directory entry.
constexpr size_t kLongestFileName = 255;
// "0005 - ": the record number in four hexadecimal digits before a label.
constexpr size_t kNumberPrefixLength = 7;
// Records prepared ahead of the one being written, per worker: enough to keep every worker busy
// while the memory held stays small whatever the number of records.
constexpr size_t kRecordsAheadPerWorker = 8;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The 4-byte reserved area of a single file or mini: the sequence record number.
std::vector<uint8_t> recordNumberBytes(uint32_t number) {
    return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
}

bool hasNumberPrefix(const std::string& name) {
    if (name.size() < kNumberPrefixLength || name.compare(4, 3, " - ") != 0)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        char digit = name[i];
        if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f')))
            return false;
    }
    return true;
}

// The single line on a terminal's standard error that shows how far timing has got; nothing at
// all when standard error is not a terminal.
class ProgressLine {
  public:
    explicit ProgressLine(bool wanted) : shown_(wanted && isatty(STDERR_FILENO) == 1) {
        struct winsize size {};
        if (shown_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
            width_ = size.ws_col;
    }
    ~ProgressLine() { Erase(); }

    void Show(size_t done, size_t total, const std::string& name, bool force = false) {
        if (!shown_)
            return;
        auto now = std::chrono::steady_clock::now();
        if (!force && drawn_ && now - lastDrawn_ < kProgressInterval)
            return;
        std::string line = "Timing " + std::to_string(done) + "/" + std::to_string(total);
        if (!name.empty())
            line += ": " + name;
        // One column short of the width, so the line never wraps and \r always reaches it.
        if (line.size() > width_ - 1)
            line.resize(width_ - 1);
        std::string text = "\r" + line + "\x1b[K";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        drawn_ = true;
        lastDrawn_ = now;
    }
    void Erase() {
        if (!drawn_)
            return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }

  private:
    bool shown_;
    size_t width_ = 80;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};

// One record between being tagged and being written; timed on a worker when timing is on.
struct PendingMember {
    size_t record = 0;
    const SSEQ* sequence = nullptr;
    std::string name;
    bool written = false;
    TagList tags;
    std::ostringstream messages;
    bool timed = false;
    std::exception_ptr failure;
};

// What the workers share with the writing thread.
struct TimingProgress {
    std::mutex mutex;
    std::condition_variable finished;
    size_t timedCount = 0;
    std::string lastTimed;
};

}  // namespace

std::string safeFileName(const std::string& name) {
    if (name == "." || name == "..")
        return std::string(name.size(), '_');
    std::string safe = name;
    for (char& character : safe) {
        unsigned char byte = static_cast<unsigned char>(character);
        if (character == '/' || character == '\\' || byte < 0x20 || byte == 0x7F)
            character = '_';
    }
    return safe;
}

namespace {

// The safe name cut to kLongestFileName bytes, keeping its last extensionLength bytes and a
// record-number prefix.
std::string fitName(const std::string& safe, size_t extensionLength) {
    if (safe.size() <= kLongestFileName || extensionLength >= kLongestFileName)
        return safe;
    size_t keep = hasNumberPrefix(safe) ? kNumberPrefixLength : 0;
    size_t cut = std::max(keep, kLongestFileName - extensionLength);
    // The first byte dropped must start a character, or the kept part would end inside one.
    while (cut > keep && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80)
        --cut;
    return safe.substr(0, cut) + safe.substr(safe.size() - extensionLength);
}

}  // namespace

std::string fittedFileName(const std::string& base, const std::string& extension) {
    return fitName(safeFileName(base) + extension, extension.size());
}

void TraxSet::Write(const SDAT& sdat, std::span<const uint8_t> sdatBytes,
                    std::ostream& progress) const {
    const std::vector<INFOEntrySEQ>& records = sdat.infoSection.SEQrecord.entries;
    const bool single = records.size() == 1;
    if (single && records.front().sseq == nullptr)
        throw std::runtime_error(
            "The only SSEQ record of the SDAT is empty, so there is no sequence to convert.");

    // Every present record and its file name; of records sharing a name only the last is written.
    const char* extension = single ? ".trax" : ".minitrax";
    std::vector<size_t> present;
    std::vector<std::string> names;
    std::unordered_map<std::string, size_t> lastWithName;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].sseq == nullptr)
            continue;
        const SSEQ& sequence = *records[i].sseq;
        names.push_back(fittedFileName(
            memberBaseName ? memberBaseName(sequence) : sequence.filename, extension));
        lastWithName[names.back()] = present.size();
        present.push_back(i);
    }
    const std::string safeLibrary = safeFileName(libraryName);
    const std::string library =
        single ? std::string() : fitName(safeLibrary, extensionOf(safeLibrary).size());

    // Everything the workers touch is declared before the pool, so that it outlives them.
    TimingProgress timing;
    std::deque<std::unique_ptr<PendingMember>> pending;
    const unsigned jobs = jobCount();
    WorkerPool pool(jobs > 1 ? jobs : 0);
    WorkerPool* workers = pool.threads() > 0 ? &pool : nullptr;
    // The SDAT is compressed alongside the timing: its pieces are queued first.
    ProgramPacking packing(sdatBytes, workers);
    std::optional<std::vector<uint8_t>> packedSdat;
    auto takePackedSdat = [&]() -> const std::vector<uint8_t>& {
        if (!packedSdat)
            packedSdat = sdatBytes.empty() ? std::vector<uint8_t>() : packing.Take();
        return *packedSdat;
    };

    FileSetWriter files(outputDirectory);
    std::string printed;
    std::set<std::string> members;
    bool libraryAdded = single;
    auto addLibrary = [&] {
        if (libraryAdded)
            return;
        files.Add(library, PSFFile::Build({}, takePackedSdat(), {}));
        members.insert(library);
        if (verbose)
            printed += "Created " + library + "\n";
        libraryAdded = true;
    };

    ProgressLine progressLine(static_cast<bool>(timeSequence));
    const size_t total = present.size();
    auto timeMember = [this, &timing](PendingMember& member) {
        try {
            timeSequence(member.tags, member.name, *member.sequence, member.messages);
        } catch (...) {
            member.failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(timing.mutex);
        member.timed = true;
        ++timing.timedCount;
        timing.lastTimed = member.sequence->origFilename;
        timing.finished.notify_all();
    };

    // Waits for the oldest pending record and writes it: messages, file, "Created" line.
    auto finishOldest = [&] {
        PendingMember& member = *pending.front();
        if (timeSequence) {
            std::unique_lock<std::mutex> lock(timing.mutex);
            while (!member.timed) {
                timing.finished.wait_for(lock, kProgressInterval);
                progressLine.Show(timing.timedCount, total, timing.lastTimed);
            }
            progressLine.Show(timing.timedCount, total, timing.lastTimed);
        }
        if (member.failure)
            std::rethrow_exception(member.failure);
        printed += member.messages.str();
        if (member.written) {
            const std::vector<uint8_t> noProgram;
            const std::vector<uint8_t>& program = single ? takePackedSdat() : noProgram;
            files.Add(member.name,
                      PSFFile::Build(recordNumberBytes(static_cast<uint32_t>(member.record)),
                                     program, member.tags.ToLines()));
            members.insert(member.name);
        }
        if (verbose)
            printed += "Created " + member.name + "\n";
        pending.pop_front();
    };

    const size_t ahead = std::max<size_t>(16, kRecordsAheadPerWorker * jobs);
    for (size_t k = 0; k < present.size(); ++k) {
        auto member = std::make_unique<PendingMember>();
        member->record = present[k];
        member->sequence = records[present[k]].sseq;
        member->name = names[k];
        member->written = lastWithName[names[k]] == k;
        // Tags in file order: the starting tags, "_lib" for minis, "traxby", the driver's,
        // timing.
        const SSEQ& sequence = *member->sequence;
        member->tags = startingTags ? startingTags(sequence) : TagList();
        if (!single)
            member->tags["_lib"] = library;
        member->tags["traxby"] = title;
        if (addTags)
            addTags(member->tags, sequence, single);
        PendingMember& queued = *member;
        pending.push_back(std::move(member));
        if (timeSequence) {
            if (workers != nullptr) {
                workers->Run([timeMember, &queued] { timeMember(queued); });
            } else {
                progressLine.Show(k, total, sequence.origFilename);
                timeMember(queued);
            }
        }
        // The library goes first, once the first records are on their way to the workers.
        if (pending.size() >= ahead || k + 1 == present.size())
            addLibrary();
        while (pending.size() > ahead)
            finishOldest();
    }
    addLibrary();
    while (!pending.empty())
        finishOldest();
    progressLine.Erase();

    files.Commit();
    progress << printed;
    removeOldTraxFiles(members);
}

void TraxSet::removeOldTraxFiles(const std::set<std::string>& members) const {
    if (!replaceOldTraxFiles)
        return;
    for (const std::string& path : listFiles(outputDirectory, {".trax", ".minitrax", ".traxlib"}))
        if (members.count(fileNameOfPath(path)) == 0)
            std::remove(path.c_str());
}
