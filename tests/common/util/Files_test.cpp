// Path splitting, existence tests, directory listing and whole-file loading on a real directory.
#include "util/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/SystemFeatures.h"
#include "support/TestFiles.h"
#include "util/PseudoReadFile.h"

namespace {

// Directory listings come in no fixed order, so a result is sorted before it is compared with a
// list written out in order.
std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(PathText, SplitsAtForwardSlashesAndDots) {
    EXPECT_EQ(toForwardSlashes("C:\\music\\snd.sdat"), "C:/music/snd.sdat");
    EXPECT_EQ(fileNameOfPath("a/b/c.nds"), "c.nds");
    EXPECT_EQ(fileNameOfPath("c.nds"), "c.nds");
    // A backslash is an ordinary character here, so a Windows path has to go through
    // toForwardSlashes before it is split.
    EXPECT_EQ(fileNameOfPath("a\\b\\c.nds"), "a\\b\\c.nds");
    EXPECT_EQ(fileNameOfPath("dir/"), "");
    EXPECT_EQ(extensionOf("song.mini.trax"), ".trax");
    EXPECT_EQ(extensionOf("song"), "");
    // A leading dot starts an extension like any other dot, unlike std::filesystem, which gives
    // such a name no extension.
    EXPECT_EQ(extensionOf(".hidden"), ".hidden");
    EXPECT_EQ(pathWithoutExtension("snd.sdat"), "snd");
    EXPECT_EQ(pathWithoutExtension("snd"), "snd");
    // The cut falls at the last dot of the whole path, so a dot in a directory name counts when
    // the file name has none.
    EXPECT_EQ(pathWithoutExtension("./a.b/rom"), "./a");
    EXPECT_EQ(pathWithoutExtension("roms/set.2/game"), "roms/set");
}

// Gives each test a fresh directory, since GoogleTest builds a new fixture object per test. The
// names are near misses for one another: a longer extension, another case, no extension, and a
// directory named like a wanted file.
class FilesInDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a.trax", "b.minitrax", "a.traxlib", "a.TRAX", "a", ".hidden"})
            writeFileBytes(directory.File(name), {1, 2, 3});
        std::filesystem::create_directory(directory.Path() / "b.trax");
    }
    // The generic form uses forward slashes on Windows too, so paths built by appending to it can
    // be compared as text with what listFiles returns.
    std::string Dir() const { return directory.Path().generic_string(); }
    TempDirectory directory;
};

TEST_F(FilesInDirectory, ListsPlainFilesWithTheExactExtensions) {
    std::vector<std::string> expected = {Dir() + "/a.trax", Dir() + "/b.minitrax"};
    EXPECT_EQ(sorted(listFiles(Dir(), {".trax", ".minitrax"})), expected);
    // A slash already at the end must not be doubled in the returned paths.
    EXPECT_EQ(sorted(listFiles(Dir() + "/", {".trax", ".minitrax"})), expected);
}

TEST_F(FilesInDirectory, EmptyExtensionListGivesEveryPlainFile) {
    SKIP_WITHOUT(CaseSensitiveNames, "names differing only in case are one file on Windows");
    std::vector<std::string> expected;
    // This order is the byte order that sorted produces: a dot comes before letters, capitals
    // before small letters, and a name before its longer forms.
    for (const char* name : {".hidden", "a", "a.TRAX", "a.trax", "a.traxlib", "b.minitrax"})
        expected.push_back(Dir() + "/" + name);
    EXPECT_EQ(sorted(listFiles(Dir(), {})), expected);
}

TEST_F(FilesInDirectory, MissingDirectoryGivesNothing) {
    EXPECT_TRUE(listFiles(Dir() + "/nowhere", {}).empty());
    // A plain file given as the directory also yields an empty list and no exception.
    EXPECT_TRUE(listFiles(Dir() + "/a.trax", {}).empty());
}

TEST_F(FilesInDirectory, ExistenceTellsFilesFromDirectories) {
    EXPECT_TRUE(fileExists(Dir() + "/a.trax"));
    EXPECT_FALSE(fileExists(Dir() + "/b.trax"));
    EXPECT_FALSE(fileExists(Dir() + "/missing"));
    EXPECT_TRUE(directoryExists(Dir() + "/b.trax"));
    EXPECT_TRUE(directoryExists(Dir()));
    EXPECT_FALSE(directoryExists(Dir() + "/a.trax"));
    EXPECT_FALSE(directoryExists(Dir() + "/missing"));
}

TEST_F(FilesInDirectory, SomethingAtCountsEveryKindOfEntry) {
    SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    std::filesystem::create_symlink(directory.Path() / "nowhere", directory.Path() / "dangling");
    EXPECT_TRUE(somethingAt(Dir() + "/a.trax"));
    EXPECT_TRUE(somethingAt(Dir() + "/b.trax"));
    // The target does not exist, so a check that follows links would find nothing; the link itself
    // still occupies the name.
    EXPECT_TRUE(somethingAt(Dir() + "/dangling"));
    EXPECT_FALSE(somethingAt(Dir() + "/missing"));
    // A path that runs through a plain file cannot name an entry, and the system's error for it
    // counts as absence.
    EXPECT_FALSE(somethingAt(Dir() + "/a.trax/below"));
}

TEST_F(FilesInDirectory, ReadWholeFileReplacesTheReaderState) {
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    writeFileBytes(directory.File("big.bin"), bytes);
    // The old buffer is larger than the new file and filled with another value, so leftover bytes
    // would change the size or the contents.
    PseudoReadFile file(std::vector<uint8_t>(1 << 20, 0xEE), "old");
    // Both offsets start off zero because a stale one would make the next read begin in the wrong
    // place.
    file.pos = 9;
    file.startOffset = 3;
    // A file read out of the old bytes keeps them: the new ones go into a buffer of their own.
    const SharedBytes oldBytes = file.data.Slice(100, 16);
    readWholeFile(directory.File("big.bin"), file);
    EXPECT_EQ(file.name, directory.File("big.bin"));
    EXPECT_EQ(file.data, bytes);
    EXPECT_EQ(oldBytes, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(file.pos, 0u);
    EXPECT_EQ(file.startOffset, 0u);
}

TEST_F(FilesInDirectory, EmptyFileLoadsAsEmptyBuffer) {
    writeFileBytes(directory.File("empty"), {});
    PseudoReadFile file(std::vector<uint8_t>{1, 2});
    readWholeFile(directory.File("empty"), file);
    EXPECT_TRUE(file.data.empty());
}

TEST_F(FilesInDirectory, UnreadablePathsRaiseStreamFailures) {
    PseudoReadFile file;
    EXPECT_THROW(readWholeFile(Dir() + "/missing", file), std::ios_base::failure);
    // Linux lets a directory be opened for reading and fails only at the read, so an error at
    // either step must surface as the same exception.
    EXPECT_THROW(readWholeFile(Dir() + "/b.trax", file), std::ios_base::failure);
}

TEST_F(FilesInDirectory, PositionedReadsTakeTheBytesAtTheirOffsets) {
    writeFileBytes(directory.File("rom"), {10, 11, 12, 13, 14, 15});
    PositionedFile file(directory.File("rom"));
    EXPECT_EQ(file.Size(), 6u);
    struct Read {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    // The offsets go forwards and then back, so no read may depend on where the last one ended. A
    // read of no bytes at offset 6, the very end, is valid.
    for (const Read& read :
         {Read{0, {10, 11}}, Read{3, {13, 14, 15}}, Read{6, {}}, Read{5, {15}}}) {
        std::vector<uint8_t> got(read.bytes.size(), 0);
        file.Read(read.offset, got.data(), got.size());
        EXPECT_EQ(got, read.bytes) << read.offset;
    }
}

TEST_F(FilesInDirectory, PositionedReadsPastAFileCutShortAreErrors) {
    writeFileBytes(directory.File("rom"), {10, 11, 12, 13, 14, 15});
    PositionedFile file(directory.File("rom"));
    // The file shrinks after it was opened, so the size of 6 taken at opening no longer holds.
    std::filesystem::resize_file(directory.File("rom"), 4);
    std::vector<uint8_t> got(4, 0);
    file.Read(0, got.data(), 4);
    EXPECT_EQ(got, (std::vector<uint8_t>{10, 11, 12, 13}));
    try {
        // Bytes 2 to 4 lie within the 6 known at opening but beyond the 4 that remain, so only the
        // read itself can notice. The message quotes the size from opening.
        file.Read(2, got.data(), 3);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot read " + directory.File("rom") +
                      ": it became shorter than 6 bytes while it was read");
    }
}

TEST_F(FilesInDirectory, PositionedFilesOpenOnlyRegularFiles) {
    EXPECT_THROW(PositionedFile(Dir() + "/missing"), std::ios_base::failure);
    EXPECT_THROW(PositionedFile(Dir() + "/b.trax"), std::ios_base::failure);
}

}  // namespace
