// The facts of a member's row that the SDAT itself holds, and the page written to disk.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "psf/TraxSet.h"
#include "report/ReportData.h"
#include "report/ReportOptions.h"
#include "sdat/SDAT.h"

// A row for sequence record `record` of the archive: record, label, bank and player with their
// labels ("" for a number beyond its list), and the sequence's size in bytes. The caller adds
// the file name, the SDAT number and the timing. Throws std::out_of_range for a record beyond
// the sequence list.
ReportMember reportMemberOf(const SDAT& sdat, uint32_t record);

// The same for a member the set writer put in place, with its file name and timing.
ReportMember reportMemberOf(const SDAT& sdat, const TraxSetMember& member);

// A converter's page of a set the set writer put in place, before its rows: the program, its
// input, the output directory, the options of the request, the library, the suite's version, the
// date (SOURCE_DATE_EPOCH) and the warnings printed: the command line's, then the run's.
ReportData setReportHeader(const std::string& program, const std::string& input,
                           const std::string& outputDirectory, const ReportRequest& request,
                           const TraxSetResult& result, std::vector<std::string> warnings);

// The warnings a page lists: the command line's, then those the run printed.
std::vector<std::string> reportWarnings(const ReportRequest& request,
                                        std::vector<std::string> printed);

// Writes the page to path, a name the user gave (a relative one counts from the current
// directory), through a temporary file renamed over it: path holds the old page or the whole new
// one. Throws std::ios_base::failure ("Cannot write " + path, ...) when it cannot be written.
void writeReportPage(const std::string& path, const ReportData& data);

// The same for a page already drawn (reportPage).
void writeReportPage(const std::string& path, const std::string& page);

// The page of data() drawn on a thread of its own, so that it is ready by the time the set is in
// place; when no thread can be had, it is drawn when it is taken. data runs on that thread.
std::future<std::string> drawReportPage(std::function<ReportData()> data);
