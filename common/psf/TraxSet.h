// TraxSet: writes one SDAT as a TRAX set, either one self-contained ".trax" file (an archive with
// exactly one sequence record) or a ".traxlib" library holding the SDAT plus one ".minitrax" per
// present sequence record; and the rule that turns names from archive content into file names.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "psf/TagList.h"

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
    // Members are written here, joined to their names with "/".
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
    // Sets the timing tags, writing its messages to out; unset when timing is off. fileName is
    // the member's file name. May run on several threads at once (see above).
    std::function<void(TagList&, const std::string& fileName, const SSEQ&, std::ostream& out)>
        timeSequence;
    // When set, the ".trax", ".minitrax" and ".traxlib" files of the output directory that are
    // not members of the new set are deleted once the new set is in place, so that a run that
    // fails leaves the previous set as it was.
    bool replaceOldTraxFiles = false;

    // Writes the set of the archive whose bytes are sdatBytes. Every record is named, tagged and
    // timed. Records on one and the same sequence file that get the same file name share it, and
    // only the last one's file is written; a record on another file whose name is taken (by an
    // earlier record, another record's own name or the library) takes the first free
    // duplicateFileName.
    // The files are written as a whole (FileSetWriter): either every member is in place or, after
    // a failure, every old file of the directory is as it was. The progress lines (timing
    // messages, "Created <name>") go to progress in record order once the set is in place. When
    // standard error is a terminal, a line there shows how far timing has got. Throws
    // std::runtime_error when the archive's only sequence record is absent, and the write failure
    // of FileSetWriter when a file cannot be written.
    void Write(const SDAT& sdat, std::span<const uint8_t> sdatBytes, std::ostream& progress) const;

  private:
    struct PendingMember;
    // The members' numbers grouped into the tasks of the workers, in the order to queue them.
    static std::vector<std::vector<size_t>> memberTasks(const std::vector<PendingMember>& members,
                                                        bool timed);
    // The file name of every present record, in record order, whose numbers go to present.
    std::vector<std::string> memberNames(const std::vector<INFOEntrySEQ>& records,
                                         const std::string& library, const std::string& extension,
                                         std::vector<size_t>& present) const;
    // Gives the writer the old set's files that the new one does not replace, to delete.
    void removeOldTraxFiles(const std::set<std::string>& members, FileSetWriter& files) const;
};
