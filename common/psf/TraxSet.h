// TraxSet: writes one SDAT as a TRAX set, either one self-contained ".trax" file (an archive with
// exactly one sequence record) or a ".traxlib" library holding the SDAT plus one ".minitrax" per
// present sequence record; and the rule that turns names from archive content into file names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "psf/TagList.h"
#include "timing/SequenceTiming.h"

class FileSetWriter;
class SDAT;
struct SSEQ;
class INFOEntrySEQ;

// The name with "/", "\" and the control bytes 0x00-0x1F and 0x7F replaced by "_", and a whole
// name "." or ".." made "_" or "__", so that it names a file inside its directory and nothing
// else. Any other name is returned unchanged.
std::string safeFileName(const std::string& name);

// A member name that fits in a directory entry: safeFileName(base) + extension when that is at
// most 255 bytes; otherwise the base's label part is cut, on a UTF-8 character boundary, so that
// the whole name is 255 bytes or a little less, keeping a record-number prefix ("0005 - ") and
// the extension.
std::string fittedFileName(const std::string& base, const std::string& extension);

// The file name a set gives its library of that name: made safe and fitted to a directory entry
// as fittedFileName fits a member's, its extension (from its last ".") kept whole.
std::string libraryFileName(const std::string& name);

// The name of the n-th other file (n from 1) that would take fittedFileName(base, extension):
// base + "_Duplicate" + n + extension, fitted in the same way, except that the suffix stays whole
// as the extension does.
std::string duplicateFileName(const std::string& base, uint32_t n, const std::string& extension);

// The 4-byte reserved area of a single file or mini: the number of the sequence record it plays,
// u32 little-endian.
std::vector<uint8_t> recordNumberBytes(uint32_t number);
// The record number in the first four bytes of a reserved area. Throws std::runtime_error "Its
// reserved area holds no sequence number." when it holds fewer.
uint32_t recordNumberIn(std::span<const uint8_t> reserved);

// One present sequence record of a written set, in record order.
struct TraxSetMember {
    // The name of its file in the output directory.
    std::string fileName;
    // Its sequence record number, which its reserved area holds.
    uint32_t record = 0;
    // The record's label (its SSEQ's origFilename) and the sdatName of its INFO record.
    std::string label;
    std::string sdatName;
    // The member whose file stands for this record: itself, or a later record on the same
    // sequence file that took the same file name (only that one's file is written).
    size_t fileOf = 0;
    // Bytes of its file; 0 when another member's file stands for it.
    uint64_t fileSize = 0;
    // What timing found; TimingOutcome::Off when the set is not timed.
    SequenceTiming timing;

    bool Written(size_t index) const { return fileOf == index; }
};

// What TraxSet::Write put in place.
struct TraxSetResult {
    bool single = false;
    // The library's file name and size in bytes; for a single file, empty, and the size of that
    // file (which then carries the archive).
    std::string libraryName;
    uint64_t librarySize = 0;
    std::vector<TraxSetMember> members;
    // Minis of the directory outside the set whose "_lib" names the library just replaced (only
    // counted when old TRAX files are kept, see TraxSet::replaceOldTraxFiles).
    size_t otherMinisOfLibrary = 0;

    // The members whose own file was written.
    size_t WrittenCount() const;
};

// Told on the thread that calls Write how far the set's timing has got.
class TraxSetObserver {
  public:
    virtual ~TraxSetObserver() = default;
    // done of total members timed; name: the label of the last one timed, or of the one being
    // timed when members are timed one after another. Called often: drawing is the observer's
    // to pace.
    virtual void TimingProgress(size_t done, size_t total, const std::string& name) = 0;
    // Timing is over, or failed; whatever was shown should go.
    virtual void TimingEnded() = 0;
};

// The places of the sets one run writes, so that a later input whose set would go into the
// directory of an earlier one, under the same library name, is refused rather than breaking it.
class RunSets {
  public:
    // Throws std::runtime_error naming the earlier input when its set went into the same
    // directory (as the file system resolves it) with the same library name, or with any library
    // when the new set deletes the directory's other TRAX files (replacesOtherTraxFiles).
    void Check(const std::string& directory, const std::string& library,
               bool replacesOtherTraxFiles) const;
    // A set written for that input.
    void Add(const std::string& input, const std::string& directory, const std::string& library);

  private:
    struct Written {
        std::string input;
        std::string directory;
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string library;
    };
    std::vector<Written> written_;
};

// Steps of Write at which a test makes the write fail.
enum class TraxSetStep {
    TasksQueued,    // calling thread: the first members are queued, the archive not yet
    PackingQueued,  // calling thread: the archive's pieces are queued too
    WritingBuilt,   // calling thread: a built file is about to be written
    MemberBuilt,    // worker: a member's file is built
    LibraryBuilt,   // worker: the library's file is built
};
// For tests: when set, called at each step; whatever it throws is the write's failure.
extern void (*traxSetStepHookForTests)(TraxSetStep step);

// The settings of one set. Each converter fills in its title, library name and hooks and calls
// Write; members are named and tagged in the order the hooks are listed.
//
// Threads: memberBaseName, startingTags and addTags run on the thread that calls Write, in record
// order, for every record before anything is timed. timeSequence runs on worker threads (QUILL_JOBS
// of them, the number of cores by default; with QUILL_JOBS=1, or for a set of one sequence whose
// archive packs in one piece, on the calling thread, with no thread started), for several records
// at once and the longest sequences first: it must only read the archive and write to the tags
// and the stream it is given. Each call gets a stream of its own, and the streams are printed in
// record order, so what a set prints does not depend on the number of threads. The files are
// written by the calling thread, each as soon as it is built.
struct TraxSet {
    // Members are written here, joined to their names with "/". Created (one level) when missing,
    // just before the first file goes into it, and removed again when the set then fails.
    std::string outputDirectory;
    // File name of the library, extension included; used for the file and the "_lib" tag.
    std::string libraryName;
    // The "traxby" tag: the writing program's title.
    std::string title;
    // Print "Created <name>" for every file written.
    bool verbose = false;

    // Name of a sequence's file without extension; unset: the sequence's display name.
    std::function<std::string(const SSEQ&)> memberBaseName;
    // Tags a member starts from, before "_lib" and "traxby" are set; unset: none.
    std::function<TagList(const SSEQ&)> startingTags;
    // The driver's tags after "_lib" and "traxby"; single is set for the one-file set.
    std::function<void(TagList&, const SSEQ&, bool single)> addTags;
    // Tags moved to the end, in this order, once the driver's are added (before timing's).
    std::vector<std::string> lastTags;
    // Sets the timing tags, writing its messages to out, and returns what it found; unset when
    // timing is off. fileName is the member's file name. May run on several threads at once (see
    // above).
    std::function<SequenceTiming(TagList&, const std::string& fileName, const SSEQ&,
                                 std::ostream& out)>
        timeSequence;
    // Shown how far timing has got; may be null.
    std::shared_ptr<TraxSetObserver> observer;
    // When set, called on the thread that calls Write with what the set will be once every file
    // is built and before the first is put in place, so that work on it (a report page) can go
    // on while the set is committed. Every Write that returns has called it, and returns the same
    // result.
    std::function<void(const TraxSetResult&)> beforeCommit;
    // When set, the ".trax", ".minitrax" and ".traxlib" files of the output directory that are
    // not members of the new set are deleted once the new set is in place, so that a run that
    // fails leaves the previous set as it was.
    bool replaceOldTraxFiles = false;
    // When set, the set is refused (RunSets::Check) before anything is written if an earlier
    // input of the run wrote its set to the same place, and recorded under input once written.
    RunSets* runSets = nullptr;
    std::string input;

    // Writes the set of the archive whose bytes are sdatBytes. Every record is named, tagged and
    // timed. Records on one and the same sequence file that get the same file name share it, and
    // only the last one's file is written; a record on another file whose name is taken (by an
    // earlier record, another record's own name or the library) takes the first free
    // duplicateFileName.
    // The files are written as a whole (FileSetWriter): either every member is in place or, after
    // a failure, every old file of the directory is as it was. The progress lines (timing
    // messages, "Created <name>") go to progress in record order once the set is in place.
    // Throws std::runtime_error when the archive's only sequence record is absent, the write
    // failure of FileSetWriter when a file cannot be written, and any other failure of building
    // the set (no memory, say) as it arose, once every worker has stopped.
    TraxSetResult Write(const SDAT& sdat, std::span<const uint8_t> sdatBytes,
                        std::ostream& progress) const;

  private:
    struct PlannedMember;
    struct Plan;
    class Building;
    // Step 1: every present record's file name and tags, on this thread and in record order.
    Plan PlanMembers(const SDAT& sdat) const;
    // The file name of every present record, in record order, whose numbers go to present.
    std::vector<std::string> MemberNames(const std::vector<INFOEntrySEQ>& records,
                                         const std::string& library, const std::string& extension,
                                         std::vector<size_t>& present) const;
    // The tags of one member, in file order: the starting tags, "_lib" for minis, "traxby", the
    // driver's, then lastTags moved to the end.
    TagList MemberTags(const SSEQ& sequence, bool single, const std::string& library) const;
    // Step 3: the old files to delete, the commit, then the progress lines.
    TraxSetResult Commit(Plan& plan, Building& building, FileSetWriter& files,
                         std::ostream& progress) const;
    // The minis of the directory outside the set that name its library, when it is
    // replaced and old files are kept.
    size_t OtherMinisOfLibrary(const Plan& plan) const;
    // Gives the writer the old set's files that the new one does not replace, to delete.
    void RemoveOldTraxFiles(const std::set<std::string>& members, FileSetWriter& files) const;
};
