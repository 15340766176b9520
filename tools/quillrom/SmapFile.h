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

#include <iosfwd>
#include <string>

#include "edit/FilterList.h"
#include "sdat/SDAT.h"

// The whole file for the merged archive before any stripping.
std::string smapText(const SDAT& combined, bool severalSdats);

// The include entries of the file's active lines, in file order. A line is skipped when it is
// empty, starts with "#", has a space as its third character, or holds no word; otherwise its
// first word is the label, its second (the number) is not used and, with several SDATs, its third
// is the SDAT number, giving the pattern "<SDAT number>/<label>".
FilterList readSmapFilters(std::istream& in, bool severalSdats);

// Appends an exclusion by key for every present sequence that the filters leave undecided, so
// that only the sequences named by the file stay.
void excludeUnnamedSequences(const SDAT& combined, bool severalSdats, FilterList& filters);
