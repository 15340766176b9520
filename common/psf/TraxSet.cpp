// Writing an SDAT as a TRAX set: the single file, or the library and its minis, timed on worker
// threads and written as one set.
#include "psf/TraxSet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "psf/PSFFile.h"
#include "psf/PackProgram.h"
#include "sdat/SDAT.h"
#include "util/FileNames.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"
#include "util/Terminal.h"
#include "util/Text.h"
#include "util/WorkerPool.h"

namespace {

// The longest name most file systems take for one directory entry.
constexpr size_t kLongestFileName = 255;
// "0005 - ": the record number in four hexadecimal digits before a label.
constexpr size_t kNumberPrefixLength = 7;
// Members written per task when nothing is timed: enough to make a task's cost worth queueing.
constexpr size_t kUntimedMembersPerTask = 16;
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
    explicit ProgressLine(bool wanted) : shown_(wanted && standardErrorIsTerminal()) {
        if (size_t columns = shown_ ? standardErrorColumns() : 0; columns > 1)
            width_ = columns;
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

// What the workers share with the writing thread.
struct TimingProgress {
    std::mutex mutex;
    std::condition_variable finished;
    size_t finishedCount = 0;
    std::string lastTimed;
    // Files built and not yet written, by member number; the library's number is the members'
    // count.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> built;
    bool libraryDone = false;
};

}  // namespace

// One record between being tagged and being written; timed and written on a worker when there
// are several.
struct TraxSet::PendingMember {
    size_t record = 0;
    const SSEQ* sequence = nullptr;
    std::string name;
    bool written = false;
    size_t place = 0;
    TagList tags;
    std::ostringstream messages;
    std::exception_ptr failure;
};

std::vector<std::vector<size_t>> TraxSet::memberTasks(const std::vector<PendingMember>& members,
                                                      bool timed) {
    std::vector<std::vector<size_t>> tasks;
    if (!timed) {
        for (size_t k = 0; k < members.size(); k += kUntimedMembersPerTask) {
            tasks.emplace_back();
            for (size_t i = k; i < std::min(members.size(), k + kUntimedMembersPerTask); ++i)
                tasks.back().push_back(i);
        }
        return tasks;
    }
    // Longer sequences first, as they tend to take longer to time, so that no long one is left
    // for the end; a sequence whose bytes came before is likely to be timed once for both and
    // waits for that, so it goes after every first one.
    std::vector<size_t> order(members.size());
    std::vector<bool> repeated(members.size());
    std::unordered_set<std::string_view> seen;
    for (size_t k = 0; k < members.size(); ++k) {
        order[k] = k;
        const std::vector<uint8_t>& data = members[k].sequence->data;
        repeated[k] = !seen.emplace(reinterpret_cast<const char*>(data.data()), data.size()).second;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (repeated[a] != repeated[b])
            return !repeated[a];
        return members[a].sequence->data.size() > members[b].sequence->data.size();
    });
    for (size_t k : order)
        tasks.push_back({k});
    return tasks;
}

std::string safeFileName(const std::string& name) {
    if (name == "." || name == "..")
        return std::string(name.size(), '_');
    std::string safe = name;
    for (char& character : safe) {
        unsigned char byte = static_cast<unsigned char>(character);
        if (character == '/' || character == '\\' || byte < 0x20 || byte == 0x7F)
            character = '_';
    }
    return windowsFileNames() ? windowsSafeName(safe) : safe;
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

std::string libraryFileName(const std::string& name) {
    const std::string safe = safeFileName(name);
    return fitName(safe, extensionOf(safe).size());
}

std::string duplicateFileName(const std::string& base, uint32_t n, const std::string& extension) {
    const std::string tail = "_Duplicate" + stringify(n) + extension;
    return fitName(safeFileName(base) + tail, tail.size());
}

std::vector<std::string> TraxSet::memberNames(const std::vector<INFOEntrySEQ>& records,
                                              const std::string& library,
                                              const std::string& extension,
                                              std::vector<size_t>& present) const {
    std::vector<std::string> bases;
    std::vector<std::string> names;
    // Names compare as the system's file names do: on Windows, two that differ only in case are
    // one file.
    std::unordered_set<std::string> taken;
    if (!library.empty())
        taken.insert(fileNameKey(library));
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].sseq == nullptr)
            continue;
        const SSEQ& sequence = *records[i].sseq;
        bases.push_back(memberBaseName ? memberBaseName(sequence) : sequence.filename);
        names.push_back(fittedFileName(bases.back(), extension));
        taken.insert(fileNameKey(names.back()));
        present.push_back(i);
    }
    // The first record with a name keeps it, and so do the later ones on its sequence file; a
    // record on another file takes the next free duplicate name, shared in turn by its file.
    std::unordered_map<std::string, uint16_t> fileOfName;
    std::map<std::pair<std::string, uint16_t>, std::string> nameOfFile;
    std::unordered_map<std::string, uint32_t> lastDuplicate;
    for (size_t k = 0; k < names.size(); ++k) {
        const uint16_t file = records[present[k]].fileID;
        const std::string key = fileNameKey(names[k]);
        const bool libraryName = !library.empty() && key == fileNameKey(library);
        auto owner = fileOfName.emplace(key, file).first;
        if (!libraryName && owner->second == file)
            continue;
        auto [given, isNew] = nameOfFile.emplace(std::make_pair(key, file), std::string());
        if (isNew) {
            uint32_t& n = lastDuplicate[key];
            do
                given->second = duplicateFileName(bases[k], ++n, extension);
            while (taken.count(fileNameKey(given->second)) != 0);
            taken.insert(fileNameKey(given->second));
        }
        names[k] = given->second;
    }
    return names;
}

void TraxSet::Write(const SDAT& sdat, std::span<const uint8_t> sdatBytes,
                    std::ostream& progress) const {
    // A set whose library the suite's readers would refuse is never written.
    checkTraxProgram(sdatBytes);
    const std::vector<INFOEntrySEQ>& records = sdat.infoSection.SEQrecord.entries;
    const bool single = records.size() == 1;
    if (single && records.front().sseq == nullptr)
        throw std::runtime_error(
            "The only SSEQ record of the SDAT is empty, so there is no sequence to convert.");

    const std::string library = single ? std::string() : libraryFileName(libraryName);

    // Every present record and its file name; of the records on one sequence file that share a
    // name only the last is written.
    const char* extension = single ? ".trax" : ".minitrax";
    std::vector<size_t> present;
    std::vector<std::string> names = memberNames(records, library, extension, present);
    std::unordered_map<std::string, size_t> lastWithName;
    for (size_t k = 0; k < names.size(); ++k)
        lastWithName[fileNameKey(names[k])] = k;
    const size_t total = present.size();

    // Every member is named and tagged first, on this thread and in record order. Tags in file
    // order: the starting tags, "_lib" for minis, "traxby", the driver's, timing.
    std::vector<PendingMember> members(total);
    for (size_t k = 0; k < total; ++k) {
        PendingMember& member = members[k];
        member.record = present[k];
        member.sequence = records[present[k]].sseq;
        member.name = names[k];
        member.written = lastWithName[fileNameKey(names[k])] == k;
        const SSEQ& sequence = *member.sequence;
        member.tags = startingTags ? startingTags(sequence) : TagList();
        if (!single)
            member.tags["_lib"] = library;
        member.tags["traxby"] = title;
        if (addTags)
            addTags(member.tags, sequence, single);
    }

    // The commit order: the minis in record order, then the library, so that until the last
    // rename the old minis keep their old library.
    FileSetWriter files(outputDirectory);
    std::set<std::string> memberFiles;
    for (PendingMember& member : members)
        if (member.written) {
            member.place = files.Reserve(member.name);
            memberFiles.insert(member.name);
        }
    const size_t libraryPlace = single ? 0 : files.Reserve(library);
    if (!single)
        memberFiles.insert(library);

    // Each member is timed and built on a worker, or on this thread, and written by this thread:
    // files made in one directory by several threads at once wait on one another in the kernel.
    // After a failure the steps still to come do nothing.
    TimingProgress timing;
    std::atomic<bool> failed{false};
    std::exception_ptr libraryFailure;
    std::optional<ProgramPacking> packing;
    auto packedSdat = [&] { return sdatBytes.empty() ? std::vector<uint8_t>() : packing->Take(); };
    auto buildMember = [&](PendingMember& member, std::vector<uint8_t>& bytes) {
        try {
            if (!failed && timeSequence)
                timeSequence(member.tags, member.name, *member.sequence, member.messages);
            if (!failed && member.written) {
                bytes = PSFFile::Build(recordNumberBytes(static_cast<uint32_t>(member.record)),
                                       single ? packedSdat() : std::vector<uint8_t>(),
                                       member.tags.ToLines());
                return true;
            }
        } catch (...) {
            member.failure = std::current_exception();
            failed = true;
        }
        return false;
    };
    // The library file; a failure is kept for the end and stops what is left.
    auto libraryBytes = [&] {
        std::vector<uint8_t> bytes;
        try {
            bytes = PSFFile::BuildInPlace({}, packedSdat(), {});
        } catch (...) {
            libraryFailure = std::current_exception();
            failed = true;
        }
        return bytes;
    };
    // Writes a built file: member number total stands for the library.
    auto writeBuilt = [&](size_t number, const std::vector<uint8_t>& bytes) {
        try {
            files.Write(number == total ? libraryPlace : members[number].place, bytes);
        } catch (...) {
            (number == total ? libraryFailure : members[number].failure) = std::current_exception();
            failed = true;
        }
    };

    ProgressLine progressLine(static_cast<bool>(timeSequence));
    const unsigned jobs = jobCount();
    // A set of one task (one sequence, a program of one piece) starts no thread at all.
    const bool parallel = jobs > 1 && (total > 1 || sdatBytes.size() > ProgramPacking::kPieceSize);
    std::vector<std::vector<size_t>> tasks;
    // Declared after everything its tasks touch, so that its threads end first.
    std::optional<WorkerPool> pool;
    if (!parallel) {
        packing.emplace(sdatBytes, nullptr);
        if (!single) {
            std::vector<uint8_t> bytes = libraryBytes();
            if (!failed)
                writeBuilt(total, bytes);
        }
        for (size_t k = 0; k < total; ++k) {
            if (timeSequence)
                progressLine.Show(k, total, members[k].sequence->origFilename);
            std::vector<uint8_t> bytes;
            if (buildMember(members[k], bytes))
                writeBuilt(k, bytes);
        }
    } else {
        pool.emplace(jobs);
        tasks = memberTasks(members, static_cast<bool>(timeSequence));
        auto runTask = [&](const std::vector<size_t>& task) {
            pool->Run([&] {
                for (size_t k : task) {
                    std::vector<uint8_t> bytes;
                    bool built = buildMember(members[k], bytes);
                    std::lock_guard<std::mutex> lock(timing.mutex);
                    timing.lastTimed = members[k].sequence->origFilename;
                    ++timing.finishedCount;
                    if (built)
                        timing.built.emplace_back(k, std::move(bytes));
                    timing.finished.notify_one();
                }
            });
        };
        auto buildLibrary = [&] {
            std::vector<uint8_t> bytes = libraryBytes();
            std::lock_guard<std::mutex> lock(timing.mutex);
            timing.libraryDone = true;
            if (!libraryFailure)
                timing.built.emplace_back(total, std::move(bytes));
            timing.finished.notify_one();
        };
        // The first costly members go ahead of the SDAT's pieces. The library waits for the
        // pieces: behind half of the other members, when they are timed, it finds them packed.
        // A single file's member packs the SDAT itself.
        const size_t ahead = single ? 0 : std::min<size_t>(jobs, tasks.size());
        const size_t libraryAfter = timeSequence ? ahead + (tasks.size() - ahead) / 2 : ahead;
        for (size_t t = 0; t < ahead; ++t)
            runTask(tasks[t]);
        packing.emplace(sdatBytes, &*pool);
        for (size_t t = ahead; t < tasks.size(); ++t) {
            if (t == libraryAfter && !single)
                pool->Run(buildLibrary);
            runTask(tasks[t]);
        }
        if (libraryAfter == tasks.size() && !single)
            pool->Run(buildLibrary);

        std::unique_lock<std::mutex> lock(timing.mutex);
        for (;;) {
            if (timing.built.empty()) {
                if (timing.finishedCount == total && (single || timing.libraryDone))
                    break;
                timing.finished.wait_for(lock, kProgressInterval);
            } else {
                std::vector<std::pair<size_t, std::vector<uint8_t>>> ready;
                ready.swap(timing.built);
                lock.unlock();
                for (const auto& [number, bytes] : ready)
                    if (!failed)
                        writeBuilt(number, bytes);
                ready.clear();
                lock.lock();
            }
            progressLine.Show(timing.finishedCount, total, timing.lastTimed);
        }
        lock.unlock();
        pool->Wait();
        pool.reset();
    }
    progressLine.Erase();

    if (libraryFailure)
        std::rethrow_exception(libraryFailure);
    std::string printed;
    if (verbose && !single)
        printed += "Created " + library + "\n";
    for (const PendingMember& member : members) {
        if (member.failure)
            std::rethrow_exception(member.failure);
        printed += member.messages.str();
        if (verbose)
            printed += "Created " + member.name + "\n";
    }

    removeOldTraxFiles(memberFiles, files);
    files.Commit();
    progress << printed;
}

void TraxSet::removeOldTraxFiles(const std::set<std::string>& members, FileSetWriter& files) const {
    if (!replaceOldTraxFiles)
        return;
    for (const std::string& path : listFiles(outputDirectory, {".trax", ".minitrax", ".traxlib"}))
        if (members.count(fileNameOfPath(path)) == 0)
            files.RemoveOnCommit(fileNameOfPath(path));
}
