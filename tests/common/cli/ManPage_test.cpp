// Manual pages from option tables: the sections taken from the head block, the option rows and
// the notes, and the escaping that keeps help text from reading as markup.
#include "cli/ManPage.h"

#include <gtest/gtest.h>

namespace {

TEST(ManPage, SectionsComeFromTheTableRows) {
    std::vector<OptionSpec> table = {
        {0, 0, "", "", ArgCheck::None,
         "Quill Demo v2.0\n\nQuill Demo shows\nhow pages look.\n\nUsage:\n  quilldemo [options] "
         "<in>\n  (one more line)\n\nOptions:"},
        {1, 0, "h", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
        {2, 0, "x", "exclude", ArgCheck::NonEmpty,
         "  --exclude=<tag> \v         -x <tag> \tExclude a \\tag.\n.starts a request"},
        {0, 0, "", "", ArgCheck::None, "\nFirst note.\n\n'Second' note."},
        {0, 0, nullptr, nullptr, nullptr, ""},
    };
    EXPECT_EQ(manPage("quilldemo", table),
              ".\\\" Generated from the program's option table; do not edit.\n"
              ".TH QUILLDEMO 1 \"\" \"Quill Demo v2.0\" \"User Commands\"\n"
              ".SH NAME\n"
              "quilldemo \\- Quill Demo shows how pages look.\n"
              ".SH SYNOPSIS\n"
              "quilldemo [options] <in>\n"
              ".br\n"
              "(one more line)\n"
              ".SH DESCRIPTION\n"
              ".PP\n"
              "Quill Demo shows how pages look.\n"
              ".SH OPTIONS\n"
              ".TP\n"
              ".B \\-\\-help,\\-h\n"
              "Print usage and exit.\n"
              ".TP\n"
              ".B \\-\\-exclude=<tag>, \\-x <tag>\n"
              "Exclude a \\etag.\n"
              ".PP\n"
              "\\&.starts a request\n"
              ".SH NOTES\n"
              ".PP\n"
              "First note.\n"
              ".PP\n"
              "\\&'Second' note.\n");
}

}  // namespace
