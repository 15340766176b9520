// Manual pages from option tables: the sections taken from the head block, the option rows and
// the notes, the program's manual sections in their places, and the escaping that keeps help
// text from reading as markup.
#include "cli/ManPage.h"

#include <gtest/gtest.h>

namespace {

const std::vector<OptionSpec> kDemoTable = {
    {0, "", "", ArgCheck::None,
     "Quill Demo v2.0\n\nQuill Demo shows\nhow pages look.\n\nUsage:\n  quilldemo [options] "
     "<in>\n  (one more line)\n\nOptions:"},
    {1, "h", "help", ArgCheck::None, "  --help,-h \tPrint usage and exit."},
    {2, "t", "time", ArgCheck::Numeric, "  --time,-t \tLoops."},
    {3, "x", "exclude", ArgCheck::NonEmpty,
     "  --exclude=<tag> \v         -x <tag> \tExclude a \\tag.\n.starts a request"},
    {4, "n", "name", ArgCheck::NonEmpty, "  --name,-n \tA name."},
    {0, "", "", ArgCheck::None, "\nFirst note.\n\n'Second' note."},
};

TEST(ManPage, SectionsComeFromTheTableRowsAndTheManualText) {
    // Given out of order: the page puts them in the conventional one, the table's notes included.
    const ManualText text = {
        .summary = "show how pages look",
        .sections =
            {
                {"SEE ALSO", "quillarc(1)"},
                {"EXAMPLES", "Run it:\n\n  quilldemo -t 1 in\n  quilldemo --name=.x in"},
                {"WORKFLOW", "First this,\nthen that."},
                {"EXIT STATUS", "0\tDone.\n\n1\tFailed;\nsee above."},
            },
    };
    EXPECT_EQ(manPage("quilldemo", kDemoTable, text),
              ".\\\" Generated from the program's option table; do not edit.\n"
              ".TH QUILLDEMO 1 \"\" \"Quill Demo v2.0\" \"User Commands\"\n"
              ".nh\n"
              ".ad l\n"
              ".SH NAME\n"
              "quilldemo \\- show how pages look\n"
              ".SH SYNOPSIS\n"
              "quilldemo [options] <in>\n"
              ".br\n"
              "(one more line)\n"
              ".SH DESCRIPTION\n"
              ".PP\n"
              "Quill Demo shows how pages look.\n"
              ".SH OPTIONS\n"
              ".TP\n"
              "\\fB\\-\\-help\\fR, \\fB\\-h\\fR\n"
              "Print usage and exit.\n"
              ".TP\n"
              "\\fB\\-\\-time\\fR=\\fInumber\\fR, \\fB\\-t\\fR \\fInumber\\fR\n"
              "Loops.\n"
              ".TP\n"
              "\\fB\\-\\-exclude\\fR=\\fItag\\fR, \\fB\\-x\\fR \\fItag\\fR\n"
              "Exclude a \\etag.\n"
              ".PP\n"
              "\\&.starts a request\n"
              ".TP\n"
              "\\fB\\-\\-name\\fR=\\fIvalue\\fR, \\fB\\-n\\fR \\fIvalue\\fR\n"
              "A name.\n"
              ".SH EXIT STATUS\n"
              ".TP\n"
              ".B 0\n"
              "Done.\n"
              ".TP\n"
              ".B 1\n"
              "Failed; see above.\n"
              ".SH WORKFLOW\n"
              ".PP\n"
              "First this, then that.\n"
              ".SH NOTES\n"
              ".PP\n"
              "First note.\n"
              ".PP\n"
              "\\&'Second' note.\n"
              ".SH EXAMPLES\n"
              ".PP\n"
              "Run it:\n"
              ".PP\n"
              ".RS 4\n"
              ".nf\n"
              "quilldemo \\-t 1 in\n"
              "quilldemo \\-\\-name=.x in\n"
              ".fi\n"
              ".RE\n"
              ".SH SEE ALSO\n"
              ".PP\n"
              "quillarc(1)\n");
}

TEST(ManPage, CommandLinesKeepTheirIndentBeyondTheMarkAndNeverStartARequest) {
    const ManualText text = {.summary = "demo",
                             .sections = {{"EXAMPLES", "  .hidden\n    --more"}}};
    std::string page = manPage("quilldemo", kDemoTable, text);
    EXPECT_NE(page.find(".nf\n\\&.hidden\n  \\-\\-more\n.fi\n"), std::string::npos) << page;
}

}  // namespace
