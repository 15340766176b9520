// Writing an SDAT as a TRAX set: the single file, or the library and its minis, timed on worker
// threads and written as one set.
#include "psf/TraxSet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "psf/PSFFile.h"
#include "psf/PackProgram.h"
#include "sdat/SDAT.h"
#include "util/FileNames.h"
#include "util/Files.h"
#include "util/ReplaceFile.h"
#include "util/Text.h"
#include "util/WorkerPool.h"

namespace {

// The longest name most file systems take for one directory entry.
constexpr size_t kLongestFileName = 255;
// "0005 - ": the record number in four hexadecimal digits before a label.
constexpr size_t kNumberPrefixLength = 7;
// Members written per task when nothing is timed: enough to make a task's cost worth queueing.
constexpr size_t kUntimedMembersPerTask = 16;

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

// The members' numbers grouped into the tasks of the workers, in the order to queue them.
std::vector<std::vector<size_t>> memberTasks(const std::vector<const SSEQ*>& sequences,
                                             bool timed) {
    std::vector<std::vector<size_t>> tasks;
    if (!timed) {
        for (size_t k = 0; k < sequences.size(); k += kUntimedMembersPerTask) {
            tasks.emplace_back();
            for (size_t i = k; i < std::min(sequences.size(), k + kUntimedMembersPerTask); ++i)
                tasks.back().push_back(i);
        }
        return tasks;
    }
    // Longer sequences first, as they tend to take longer to time, so that no long one is left
    // for the end; a sequence whose bytes came before is likely to be timed once for both and
    // waits for that, so it goes after every first one.
    std::vector<size_t> order(sequences.size());
    std::vector<bool> repeated(sequences.size());
    std::unordered_set<std::string_view> seen;
    for (size_t k = 0; k < sequences.size(); ++k) {
        order[k] = k;
        const std::vector<uint8_t>& data = sequences[k]->data;
        repeated[k] = !seen.emplace(reinterpret_cast<const char*>(data.data()), data.size()).second;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (repeated[a] != repeated[b])
            return !repeated[a];
        return sequences[a]->data.size() > sequences[b]->data.size();
    });
    for (size_t k : order)
        tasks.push_back({k});
    return tasks;
}

void reachStep(TraxSetStep step) {
    if (traxSetStepHookForTests != nullptr)
        traxSetStepHookForTests(step);
}

}  // namespace

void (*traxSetStepHookForTests)(TraxSetStep step) = nullptr;

size_t TraxSetResult::WrittenCount() const {
    size_t count = 0;
    for (size_t k = 0; k < members.size(); ++k)
        count += members[k].Written(k) ? 1 : 0;
    return count;
}

namespace {

std::string pathIn(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

}  // namespace

void RunSets::Check(const std::string& directory, const std::string& library,
                    bool replacesOtherTraxFiles) const {
    if (written_.empty())
        return;
    auto identity = fileIdentity(directory);
    if (!identity)
        return;
    for (const Written& earlier : written_) {
        if (std::make_pair(earlier.device, earlier.inode) != *identity)
            continue;
        // A library name that differs only in letter case may be the same file.
        auto libraryFile = fileIdentity(pathIn(directory, library));
        if (earlier.library == library ||
            (libraryFile &&
             libraryFile == fileIdentity(pathIn(earlier.directory, earlier.library))))
            throw std::runtime_error("its set would replace " +
                                     pathIn(earlier.directory, earlier.library) +
                                     ", the library that " + earlier.input +
                                     " wrote earlier in this run, and break that set; nothing "
                                     "written for it");
        // A set that deletes the directory's other TRAX files would delete the earlier set.
        if (replacesOtherTraxFiles)
            throw std::runtime_error("its set would replace the set that " + earlier.input +
                                     " wrote into " + (directory.empty() ? "." : directory) +
                                     " earlier in this run; nothing written for it");
    }
}

void RunSets::Add(const std::string& input, const std::string& directory,
                  const std::string& library) {
    if (auto identity = fileIdentity(directory))
        written_.push_back({input, directory, identity->first, identity->second, library});
}

std::vector<uint8_t> recordNumberBytes(uint32_t number) {
    return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
}

uint32_t recordNumberIn(std::span<const uint8_t> reserved) {
    if (reserved.size() < 4)
        throw std::runtime_error("Its reserved area holds no sequence number.");
    return uint32_t{reserved[0]} | uint32_t{reserved[1]} << 8 | uint32_t{reserved[2]} << 16 |
           uint32_t{reserved[3]} << 24;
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

std::vector<std::string> TraxSet::MemberNames(const std::vector<INFOEntrySEQ>& records,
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

// One present record as planned: its name and tags.
struct TraxSet::PlannedMember {
    size_t record = 0;
    const INFOEntrySEQ* entry = nullptr;
    const SSEQ* sequence = nullptr;
    std::string name;
    // The member whose file stands for this one (see TraxSetMember::fileOf).
    size_t fileOf = 0;
    TagList tags;

    bool Written(size_t index) const { return fileOf == index; }
};

struct TraxSet::Plan {
    bool single = false;
    // The library's file name; empty for a single file.
    std::string library;
    std::vector<PlannedMember> members;
};

TagList TraxSet::MemberTags(const SSEQ& sequence, bool single, const std::string& library) const {
    TagList tags = startingTags ? startingTags(sequence) : TagList();
    if (!single)
        tags["_lib"] = library;
    tags["traxby"] = title;
    if (addTags)
        addTags(tags, sequence, single);
    for (const std::string& name : lastTags)
        if (tags.Exists(name)) {
            const std::string value = tags.Get(name);
            tags.Remove(name);
            tags[name] = value;
        }
    return tags;
}

TraxSet::Plan TraxSet::PlanMembers(const SDAT& sdat) const {
    const std::vector<INFOEntrySEQ>& records = sdat.infoSection.SEQrecord.entries;
    Plan plan;
    plan.single = records.size() == 1;
    if (plan.single && records.front().sseq == nullptr)
        throw std::runtime_error(
            "The only SSEQ record of the SDAT is empty, so there is no sequence to convert.");
    plan.library = plan.single ? std::string() : libraryFileName(libraryName);

    // Of the records on one sequence file that share a name only the last is written.
    const char* extension = plan.single ? ".trax" : ".minitrax";
    std::vector<size_t> present;
    std::vector<std::string> names = MemberNames(records, plan.library, extension, present);
    std::unordered_map<std::string, size_t> lastWithName;
    for (size_t k = 0; k < names.size(); ++k)
        lastWithName[fileNameKey(names[k])] = k;

    plan.members.resize(present.size());
    for (size_t k = 0; k < present.size(); ++k) {
        PlannedMember& member = plan.members[k];
        member.record = present[k];
        member.entry = &records[present[k]];
        member.sequence = records[present[k]].sseq;
        member.name = std::move(names[k]);
        member.fileOf = lastWithName[fileNameKey(member.name)];
        member.tags = MemberTags(*member.sequence, plan.single, plan.library);
    }
    return plan;
}

namespace {

// How often, at most, the writing thread wakes to tell the observer while it waits.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

// Step 2: every member timed and built, on workers or on the calling thread, and its file written
// by the calling thread as soon as it is built: files made in one directory by several threads
// at once wait on one another in the kernel. After a failure the steps still to come do nothing,
// and every failure is kept for Write to throw once every worker has stopped.
class TraxSet::Building {
  public:
    struct MemberWork {
        SequenceTiming timing;
        std::ostringstream messages;
        std::exception_ptr failure;
        size_t place = 0;
        uint64_t fileSize = 0;
    };

    Building(const TraxSet& set, Plan& plan, std::span<const uint8_t> sdatBytes,
             FileSetWriter& files)
        : set_(set), plan_(plan), sdatBytes_(sdatBytes), files_(files), work_(plan.members.size()) {
        for (size_t k = 0; k < plan.members.size(); ++k)
            if (plan.members[k].Written(k))
                work_[k].place = files.Reserve(plan.members[k].name);
        if (!plan.single)
            libraryPlace_ = files.Reserve(plan.library);
    }

    void Run() {
        const unsigned jobs = jobCount();
        const size_t total = plan_.members.size();
        // A set of one task (one sequence, a program of one piece) starts no thread at all.
        if (jobs > 1 && (total > 1 || sdatBytes_.size() > ProgramPacking::kPieceSize))
            RunParallel(jobs);
        else
            RunSerial();
    }

    // The first failure: of the writing thread, of the library, then of the members in record
    // order.
    void ThrowFailure() const {
        if (threadFailure_)
            std::rethrow_exception(threadFailure_);
        if (libraryFailure_)
            std::rethrow_exception(libraryFailure_);
        for (const MemberWork& work : work_)
            if (work.failure)
                std::rethrow_exception(work.failure);
    }

    std::vector<MemberWork>& Work() { return work_; }
    uint64_t LibrarySize() const { return librarySize_; }

  private:
    bool Timed() const { return static_cast<bool>(set_.timeSequence); }

    std::vector<uint8_t> PackedSdat() {
        return sdatBytes_.empty() ? std::vector<uint8_t>() : packing_->Take();
    }

    // Times and builds member k; false when it has no file of its own to write, or failed.
    bool BuildMember(size_t k, std::vector<uint8_t>& bytes) {
        PlannedMember& member = plan_.members[k];
        MemberWork& work = work_[k];
        try {
            if (!failed_ && Timed())
                work.timing =
                    set_.timeSequence(member.tags, member.name, *member.sequence, work.messages);
            if (!failed_ && member.Written(k)) {
                bytes = PSFFile::Build(recordNumberBytes(static_cast<uint32_t>(member.record)),
                                       plan_.single ? PackedSdat() : std::vector<uint8_t>(),
                                       member.tags.ToLines());
                reachStep(TraxSetStep::MemberBuilt);
                return true;
            }
        } catch (...) {
            work.failure = std::current_exception();
            failed_ = true;
        }
        return false;
    }

    std::vector<uint8_t> LibraryBytes() {
        std::vector<uint8_t> bytes;
        try {
            bytes = PSFFile::BuildInPlace({}, PackedSdat(), {});
            reachStep(TraxSetStep::LibraryBuilt);
        } catch (...) {
            libraryFailure_ = std::current_exception();
            failed_ = true;
        }
        return bytes;
    }

    // Writes a built file: member number total stands for the library.
    void WriteBuilt(size_t number, const std::vector<uint8_t>& bytes) {
        const bool library = number == plan_.members.size();
        try {
            reachStep(TraxSetStep::WritingBuilt);
            files_.Write(library ? libraryPlace_ : work_[number].place, bytes);
            (library ? librarySize_ : work_[number].fileSize) = bytes.size();
        } catch (...) {
            (library ? libraryFailure_ : work_[number].failure) = std::current_exception();
            failed_ = true;
        }
    }

    void ShowProgress(size_t done, const std::string& name) {
        if (set_.observer && Timed())
            set_.observer->TimingProgress(done, plan_.members.size(), name);
    }

    void RunSerial() {
        packing_.emplace(sdatBytes_, nullptr);
        if (!plan_.single) {
            std::vector<uint8_t> bytes = LibraryBytes();
            if (!failed_)
                WriteBuilt(plan_.members.size(), bytes);
        }
        for (size_t k = 0; k < plan_.members.size(); ++k) {
            ShowProgress(k, plan_.members[k].sequence->origFilename);
            std::vector<uint8_t> bytes;
            if (BuildMember(k, bytes))
                WriteBuilt(k, bytes);
        }
        if (plan_.single)
            librarySize_ = work_.front().fileSize;
    }

    // Every task queued, the pool ends only once all of them have: a piece of the archive that
    // never ran would leave the library's task, and the packing, waiting for it.
    void RunParallel(unsigned jobs) {
        WorkerPool pool(jobs);
        try {
            QueueAndWrite(pool, jobs);
        } catch (...) {
            threadFailure_ = std::current_exception();
            failed_ = true;
        }
        pool.Wait();
        if (plan_.single)
            librarySize_ = work_.front().fileSize;
    }

    // What a worker hands back: a member done (or the library), with its file when built.
    void Finish(size_t number, std::vector<uint8_t> bytes, bool built) {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            if (number == plan_.members.size())
                libraryDone_ = true;
            else
                lastTimed_ = plan_.members[number].sequence->origFilename;
            if (built)
                ready_.emplace_back(number, std::move(bytes));
        } catch (...) {
            (number == plan_.members.size() ? libraryFailure_ : work_[number].failure) =
                std::current_exception();
            failed_ = true;
        }
        if (number != plan_.members.size())
            ++finishedCount_;
        finished_.notify_one();
    }

    void QueueAndWrite(WorkerPool& pool, unsigned jobs) {
        const size_t total = plan_.members.size();
        const bool single = plan_.single;
        std::vector<const SSEQ*> sequences;
        for (const PlannedMember& member : plan_.members)
            sequences.push_back(member.sequence);
        tasks_ = memberTasks(sequences, Timed());
        auto runTask = [&](const std::vector<size_t>& task) {
            pool.Run([this, &task] {
                for (size_t k : task) {
                    std::vector<uint8_t> bytes;
                    bool built = BuildMember(k, bytes);
                    Finish(k, std::move(bytes), built);
                }
            });
        };
        auto buildLibrary = [this] {
            std::vector<uint8_t> bytes = LibraryBytes();
            Finish(plan_.members.size(), std::move(bytes), !libraryFailure_);
        };
        // The first costly members go ahead of the SDAT's pieces. The library waits for the
        // pieces: behind half of the other members, when they are timed, it finds them packed.
        // A single file's member packs the SDAT itself.
        const size_t ahead = single ? 0 : std::min<size_t>(jobs, tasks_.size());
        const size_t libraryAfter = Timed() ? ahead + (tasks_.size() - ahead) / 2 : ahead;
        for (size_t t = 0; t < ahead; ++t)
            runTask(tasks_[t]);
        reachStep(TraxSetStep::TasksQueued);
        packing_.emplace(sdatBytes_, &pool);
        reachStep(TraxSetStep::PackingQueued);
        for (size_t t = ahead; t < tasks_.size(); ++t) {
            if (t == libraryAfter && !single)
                pool.Run(buildLibrary);
            runTask(tasks_[t]);
        }
        if (libraryAfter == tasks_.size() && !single)
            pool.Run(buildLibrary);

        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (ready_.empty()) {
                if (finishedCount_ == total && (single || libraryDone_))
                    break;
                finished_.wait_for(lock, kProgressInterval);
            } else {
                std::vector<std::pair<size_t, std::vector<uint8_t>>> ready;
                ready.swap(ready_);
                lock.unlock();
                for (const auto& [number, bytes] : ready)
                    if (!failed_)
                        WriteBuilt(number, bytes);
                ready.clear();
                lock.lock();
            }
            ShowProgress(finishedCount_, lastTimed_);
        }
    }

    const TraxSet& set_;
    Plan& plan_;
    std::span<const uint8_t> sdatBytes_;
    FileSetWriter& files_;
    std::vector<MemberWork> work_;
    size_t libraryPlace_ = 0;
    uint64_t librarySize_ = 0;
    std::atomic<bool> failed_{false};
    std::exception_ptr threadFailure_;
    std::exception_ptr libraryFailure_;
    // Declared before any pool, so that its pieces have ended when it goes.
    std::optional<ProgramPacking> packing_;
    std::vector<std::vector<size_t>> tasks_;
    // What the workers share with the writing thread: how many members are done, the last one,
    // and the files built and not yet written, by member number (the library's is the members'
    // count).
    std::mutex mutex_;
    std::condition_variable finished_;
    size_t finishedCount_ = 0;
    std::string lastTimed_;
    bool libraryDone_ = false;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> ready_;
};

TraxSetResult TraxSet::Write(const SDAT& sdat, std::span<const uint8_t> sdatBytes,
                             std::ostream& progress) const {
    // A set whose library the suite's readers would refuse is never written.
    checkTraxProgram(sdatBytes);
    Plan planned = PlanMembers(sdat);
    if (runSets != nullptr)
        runSets->Check(outputDirectory, libraryFileName(libraryName), replaceOldTraxFiles);

    // The commit order: the minis in record order, then the library, so that until the last
    // rename the old minis keep their old library.
    FileSetWriter files(outputDirectory, FileSetWriter::MissingDirectory::IsCreated);
    Building building(*this, planned, sdatBytes, files);
    {
        // The observer's line goes however the building ends.
        struct EndTiming {
            const TraxSet& set;
            ~EndTiming() {
                if (set.observer && set.timeSequence)
                    set.observer->TimingEnded();
            }
        } endTiming{*this};
        building.Run();
    }
    building.ThrowFailure();
    return Commit(planned, building, files, progress);
}

TraxSetResult TraxSet::Commit(Plan& planned, Building& building, FileSetWriter& files,
                              std::ostream& progress) const {
    std::vector<Building::MemberWork>& work = building.Work();
    std::string printed;
    if (verbose && !planned.single)
        printed += "Created " + planned.library + "\n";
    for (size_t k = 0; k < planned.members.size(); ++k) {
        printed += work[k].messages.str();
        if (verbose)
            printed += "Created " + planned.members[k].name + "\n";
    }

    TraxSetResult result;
    result.single = planned.single;
    result.libraryName = planned.library;
    result.librarySize = building.LibrarySize();
    result.otherMinisOfLibrary = OtherMinisOfLibrary(planned);
    result.members.resize(planned.members.size());
    std::set<std::string> memberFiles;
    for (size_t k = 0; k < planned.members.size(); ++k) {
        const PlannedMember& member = planned.members[k];
        TraxSetMember& done = result.members[k];
        done.fileName = member.name;
        done.record = static_cast<uint32_t>(member.record);
        done.label = member.sequence->origFilename;
        done.sdatName = member.entry->sdatName;
        done.fileOf = member.fileOf;
        done.fileSize = work[k].fileSize;
        done.timing = std::move(work[k].timing);
        if (member.Written(k))
            memberFiles.insert(member.name);
    }
    if (!planned.single)
        memberFiles.insert(planned.library);

    if (beforeCommit)
        beforeCommit(result);
    RemoveOldTraxFiles(memberFiles, files);
    files.Commit();
    if (runSets != nullptr)
        runSets->Add(input, outputDirectory, libraryFileName(libraryName));
    progress << printed;
    return result;
}

size_t TraxSet::OtherMinisOfLibrary(const Plan& planned) const {
    if (planned.single || replaceOldTraxFiles ||
        !fileExists(pathIn(outputDirectory, planned.library)))
        return 0;
    std::unordered_set<std::string> members;
    for (const PlannedMember& member : planned.members)
        members.insert(member.name);
    // The names alone, without a status query each: a large set's re-run reads no member.
    size_t count = 0;
    std::error_code unreadable;
    for (std::filesystem::directory_iterator
             entry(nativePath(outputDirectory.empty() ? "." : outputDirectory), unreadable),
         end;
         !unreadable && entry != end; entry.increment(unreadable)) {
        const std::string name = utf8Path(entry->path().filename());
        if (extensionOf(name) != ".minitrax" || members.count(name) != 0)
            continue;
        try {
            PSFFile file(pathIn(outputDirectory, name));
            if (file.ReadTags(PSFFile::TRAXVersion).Get("_lib") == planned.library)
                ++count;
        } catch (const std::exception&) {
            // Not a mini that any player would load.
        }
    }
    return count;
}

void TraxSet::RemoveOldTraxFiles(const std::set<std::string>& members, FileSetWriter& files) const {
    if (!replaceOldTraxFiles)
        return;
    for (const std::string& path : listFiles(outputDirectory, {".trax", ".minitrax", ".traxlib"}))
        if (members.count(fileNameOfPath(path)) == 0)
            files.RemoveOnCommit(fileNameOfPath(path));
}
