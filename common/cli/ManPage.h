// The manual page of a program in man(7) markup, made from the same option table as its usage
// text, so that the two never disagree, and the program's manual text for what the table does not
// say.
#pragma once

#include <string>
#include <vector>

#include "cli/OptionParser.h"

// A section of a manual page beyond what the option table gives. Its text is paragraphs between
// blank lines: a paragraph whose lines start with two spaces is shown as typed (commands), one
// with a '\t' is a tagged paragraph whose tag is the text before the tab, any other is running
// text, its lines joined.
struct ManualSection {
    std::string title;
    std::string text;
};

// What a program's bash completion offers for its non-option arguments.
enum class CompletionInput { Files, Directories };

// A program's manual text, kept beside its option table in tools/<program>/Manual.cpp.
struct ManualText {
    // The one line of NAME after the program's name and the dash.
    std::string summary;
    // In the order of man-pages(7) (EXIT STATUS, ENVIRONMENT, FILES, then after the table's NOTES
    // EXAMPLES and SEE ALSO); other titles stand before NOTES in the order given.
    std::vector<ManualSection> sections;
    // Non-option arguments: files with this extension (and directories on the way to them; no
    // extension: any file), or directories.
    CompletionInput input = CompletionInput::Files;
    std::string inputExtension = "";
};

// The ENVIRONMENT text of the converters, which share their worker threads' variable.
inline constexpr const char kConverterJobs[] =
    "QUILL_JOBS\tThe number of worker threads that time the sequences and pack the library: a "
    "positive number, at most 1024; by default the number of processor cores. QUILL_JOBS=1 does "
    "everything on one thread. The set and everything printed are the same whatever the number.";

// The ENVIRONMENT text of a program with --report.
inline constexpr const char kReportDateEpoch[] =
    "SOURCE_DATE_EPOCH\tA decimal number of seconds since 1970 that the page of --report shows as "
    "its date; without it the page carries no date, so that the same run gives the same page.";

// The FILES text of a program with --report, after the page's FILE and a tab: what the page
// shows and how it is written.
inline constexpr const char kReportPageFile[] =
    "A relative FILE is taken in the current directory. It is written once the set is in place, "
    "in the same way; a failed run writes none. A page that cannot be written is an error "
    "(status 1), with the set already in place.";

// The ENVIRONMENT text of a program that works on one thread.
inline std::string singleThreadJobs(const std::string& program) {
    return "QUILL_JOBS\tThe number of worker threads of the converters quillarc, quillrom and "
           "quillset; " +
           program + " works on one thread and does not read it.";
}

// Defined by each program in tools/<program>/Manual.cpp, which only its page writer links.
const ManualText& manualText();

// The page of program (its command name) for section 1: the head row gives the title line, the
// description and the synopsis (the lines after "Usage:"), each option row an entry of OPTIONS
// (its cell lines as the tag, its description as the text; an option that takes an argument shows
// it, "number" for a numeric one and "value" for another, where its cell names none), the rows
// after the options NOTES; the manual text gives NAME and the further sections.
std::string manPage(const std::string& program, const std::vector<OptionSpec>& table,
                    const ManualText& text);
