// LineCapture: everything reaches the stream behind it unchanged, and only whole lines that
// begin with the prefix are kept.
#include "report/LineCapture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(LineCapture, PassesEverythingOnAndKeepsTheLinesThatBeginWithThePrefix) {
    std::ostringstream target;
    LineCapture capture(target, "Warning: ");
    std::ostream out(&capture);
    out << "Warning: "
        << "-x "
        << "NOPE"
        << " matched no sequence\n";
    out << "Created game.traxlib\n";
    out.put('W');
    out << "arning: split " << 2 << "\n";
    out << "  Warning: indented\nWarning:no space\n";
    out << "Warning: without its line end";
    out.flush();
    EXPECT_EQ(target.str(),
              "Warning: -x NOPE matched no sequence\nCreated game.traxlib\nWarning: split 2\n"
              "  Warning: indented\nWarning:no space\nWarning: without its line end");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Warning: -x NOPE matched no sequence",
                                                         "Warning: split 2"}));
}

}  // namespace
