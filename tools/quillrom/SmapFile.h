// The SMAP-like selection file: a listing of every sequence record of the merged archive that the
// user edits, commenting out the lines of the sequences to drop, and that a later run reads back.
//
//   # comment lines, then "# SEQ:" and a column header
//     <label padded to W> <number:6> [<SDAT#:6>] <fileID:7> <bnk:4> <vol:4> <cpr:4> <ppr:4>
//     <ply:4> <size:11> \Seq\<label>.sseq
//   and, for an index without a record, the index alone right-aligned in W + 8 characters.
//
// W is the longest sequence label, at least 26. The SDAT# column is there only when the ROM held
// more than one SDAT.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "edit/FilterList.h"
#include "sdat/SDAT.h"

// Largest SMAP file read: 65,536 lines of 255-byte labels take about 36 MiB.
constexpr size_t kMaximumSmapFileSize = size_t{48} << 20;
// Longest line read, line feed excluded; a line of 255-byte labels takes under 600 bytes.
constexpr size_t kMaximumSmapLineLength = size_t{64} << 10;

// Where an SMAP option's value names the file: an absolute path as it is, a relative one inside
// the output directory.
std::string smapPath(const std::string& outputDirectory, const std::string& value);

// The whole file for the merged archive before any stripping.
std::string smapText(const SDAT& combined, bool severalSdats);

// Replaces the file at path with the text (a link to a regular file replaces that file). Throws
// std::runtime_error "Cannot write <path>: <reason>", also when a directory or anything else but
// a regular file stands at path.
void writeSmapFile(const std::string& path, const std::string& text);

// The whole text of the file at path, which must be a regular file (or a link to one) of at most
// kMaximumSmapFileSize bytes; a FIFO or device is refused without waiting on it or reading it.
// Throws std::runtime_error "Cannot read SMAP file <path>: <reason>".
std::string readSmapFile(const std::string& path);

// The include entries of the file's active lines, in file order. A line is skipped when it is
// empty, starts with "#", has a space as its third character, or holds no word; otherwise its
// first word is the label, its second (the number) is not used and, with several SDATs, its third
// is the SDAT number, giving the pattern "<SDAT number>/<label>". Throws std::runtime_error
// ("line <n> is longer than 65536 bytes") for a line over kMaximumSmapLineLength.
FilterList readSmapFilters(std::istream& in, bool severalSdats);

// Appends an exclusion by key for every present sequence that the filters leave undecided, so
// that only the sequences named by the file stay.
void excludeUnnamedSequences(const SDAT& combined, bool severalSdats, FilterList& filters);
