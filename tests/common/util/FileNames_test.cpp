// Windows' rules for file names, which the Windows build applies and every build tests, and the
// comparison of names as the system makes it.
#include "util/FileNames.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsSafeName, ReplacesWhatWindowsCannotStore) {
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"0005 - BGM_TITLE", "0005 - BGM_TITLE"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {"caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 ~!#%&",
         "caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0 ~!#%&"},
        // Shift-JIS bytes, a lone continuation byte, an overlong form, a surrogate and a cut
        // character: each byte outside a well-formed UTF-8 character.
        {"\x83\x65\x83\x58\x83\x67", "_e_X_g"},
        {"a\x80z", "a_z"},
        {"\xc0\xaf", "__"},
        {"\xed\xa0\x80", "___"},
        {"end\xe3\x82", "end__"},
        {"song.", "song_"},
        {"song ", "song_"},
        {"...", ".._"},
        {"CON", "___"},
        {"con", "___"},
        {"Nul.txt", "___.txt"},
        {"aux .minitrax", "___ .minitrax"},
        {"COM1", "____"},
        {"lpt9.x", "____.x"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"0001 - CON", "0001 - CON"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsSafeName(c.name), c.expected) << c.name;
}

TEST(FileNameKey, NamesDifferingInCaseAreOneFileOnWindowsOnly) {
    EXPECT_EQ(fileNameKey("Tune.minitrax") == fileNameKey("TUNE.MINITRAX"), windowsFileNames());
    EXPECT_EQ(fileNameKey("caf\xc3\xa9") == fileNameKey("CAF\xc3\x89"), windowsFileNames());
    EXPECT_NE(fileNameKey("a.minitrax"), fileNameKey("b.minitrax"));
}

}  // namespace
