// Tests of atomic writing: whole sets replaced together, failures and signals that leave every old
// file as it was and no temporary file behind, short temporary names, links never followed.
#include "util/ReplaceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

#include "PosixCalls.h"
#include "support/FileSizeLimit.h"
#include "support/SystemFeatures.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// Dot-names are listed too, so a temporary file left behind makes any comparison with this list
// fail. The order is that of the text.
Names namesIn(const fs::path& directory) {
    Names names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Numbers are not padded, so m10 sorts before m2, and an expected list made from these names has
// to be sorted before it is compared with namesIn.
std::string memberName(size_t number) {
    std::string name = std::to_string(number);
    name.insert(name.begin(), 'm');
    return name;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Runs body with writes beyond limit bytes failing (SIGXFSZ ignored, so write gives EFBIG).
template <typename Body>
void withFileSizeLimit(uint64_t bytes, Body body) {
    // The limit lasts as long as this object, so it covers the body and ends with the function.
    FileSizeLimit limit(bytes, FileSizeLimit::Signal::Ignored);
    // A failed ASSERT leaves only this helper and the body is then not run, which is why callers
    // that expect a failure also check a flag set inside the body.
    ASSERT_TRUE(limit.Active());
    body();
}

TEST(FileSetWriter, ReplacesEveryMemberOnlyAtCommit) {
    TempDirectory directory;
    writeFileBytes(directory.File("a"), bytesOf("old a"));
    writeFileBytes(directory.File("keep"), bytesOf("kept"));
    // An unusual mode, so that finding it on the new file shows it was carried over from the old
    // one and did not come from the defaults.
    ASSERT_EQ(chmod(directory.File("a").c_str(), 0640), 0);
    {
        FileSetWriter writer(directory.Path().string());
        writer.Add("a", bytesOf("new a"));
        writer.Add("b", bytesOf("new b"));
        // Before Commit the old files stand and the new ones wait under short dot-names.
        EXPECT_EQ(readFileBytes(directory.File("a")), bytesOf("old a"));
        EXPECT_FALSE(fs::exists(directory.Path() / "b"));
        Names names = namesIn(directory.Path());
        // The two old files plus one temporary each for a and b.
        ASSERT_EQ(names.size(), 4u);
        for (const std::string& name : names)
            if (name != "a" && name != "keep") {
                EXPECT_EQ(name.front(), '.') << name;
                EXPECT_LE(name.size(), 16u) << name;
            }
        writer.Commit();
    }
    EXPECT_EQ(namesIn(directory.Path()), (Names{"a", "b", "keep"}));
    EXPECT_EQ(readFileBytes(directory.File("a")), bytesOf("new a"));
    EXPECT_EQ(readFileBytes(directory.File("b")), bytesOf("new b"));
    EXPECT_EQ(readFileBytes(directory.File("keep")), bytesOf("kept"));
    if (systemHas(SystemFeature::FileModes)) {
        struct stat status;
        ASSERT_EQ(stat(directory.File("a").c_str(), &status), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
    }
}

TEST(FileSetWriter, LargeSetIsWrittenWhole) {
    // More members than are synced one by one: the set is made durable with one sync.
    TempDirectory directory;
    FileSetWriter writer(directory.Path().string());
    Names expected;
    for (int i = 0; i < 300; ++i) {
        // Starting at 1000 gives every number four digits, so the names are already in sorted
        // order and the list can be compared as it is.
        expected.push_back("member " + std::to_string(1000 + i));
        writer.Add(expected.back(), bytesOf(expected.back()));
    }
    writer.Commit();
    // The writer still exists here, so the temporaries must be gone through Commit itself and not
    // through the destructor.
    EXPECT_EQ(namesIn(directory.Path()), expected);
    EXPECT_EQ(readFileBytes(directory.File("member 1299")), bytesOf("member 1299"));
}

TEST(FileSetWriter, WriterDroppedBeforeCommitLeavesNothingBehind) {
    TempDirectory directory;
    writeFileBytes(directory.File("a"), bytesOf("old a"));
    {
        // The inner block ends the writer's life without a commit; its destructor has to remove
        // the temporaries before the directory is listed.
        FileSetWriter writer(directory.Path().string());
        for (int i = 0; i < 40; ++i)
            writer.Add(memberName(i), bytesOf("new"));
        writer.Add("a", bytesOf("new a"));
    }
    EXPECT_EQ(namesIn(directory.Path()), (Names{"a"}));
    EXPECT_EQ(readFileBytes(directory.File("a")), bytesOf("old a"));
}

TEST(FileSetWriter, WriteFailingHalfwayLeavesEveryOldFileAndNoTemporary) {
    SKIP_WITHOUT(ResourceLimits, "Windows has no file-size or memory limits");
    // Small and large sets take different paths in the writer, so the failure is tried on both.
    for (size_t members : {3, 40}) {
        TempDirectory directory;
        // One old file belongs to the member that fails and the other to a member whose new bytes
        // were already written, so both kinds must survive.
        writeFileBytes(directory.File("lib"), bytesOf("old library"));
        writeFileBytes(directory.File("m0"), bytesOf("old m0"));
        bool failed = false;
        withFileSizeLimit(4096, [&] {
            FileSetWriter writer(directory.Path().string());
            try {
                // The comparison i + 1 < members leaves one place for the library, which comes
                // last, after the others have their temporaries.
                for (size_t i = 0; i + 1 < members; ++i)
                    writer.Add(memberName(i), bytesOf("new"));
                // The other members are three bytes each and stay under the limit of 4096, so this
                // is the one write that can fail.
                writer.Add("lib", Bytes(10000, 7));  // over the limit
                writer.Commit();
            } catch (const std::ios_base::failure& failure) {
                failed = true;
                // Finding the text at position 0 means that the message starts with it; whatever
                // follows the system's error text is left open.
                EXPECT_EQ(
                    std::string(failure.what())
                        .rfind("Cannot write " + directory.File("lib") + ": File too large", 0),
                    0u)
                    << failure.what();
            }
        });
        EXPECT_TRUE(failed) << members;
        EXPECT_EQ(namesIn(directory.Path()), (Names{"lib", "m0"})) << members;
        EXPECT_EQ(readFileBytes(directory.File("lib")), bytesOf("old library")) << members;
        EXPECT_EQ(readFileBytes(directory.File("m0")), bytesOf("old m0")) << members;
    }
}

TEST(FileSetWriter, DirectoryInTheWayFailsBeforeAnythingIsWritten) {
    TempDirectory directory;
    fs::create_directory(directory.Path() / "b");
    FileSetWriter writer(directory.Path().string());
    writer.Add("a", bytesOf("new a"));
    // A rename cannot put a file over a directory. Refusing at Add means that this cannot come up
    // halfway through the renames, when some old files would already be gone.
    EXPECT_THROW(writer.Add("b", bytesOf("new b")), std::ios_base::failure);
}

TEST(FileSetWriter, LargeSetKeepsModesAndRefusesADirectoryInTheWay) {
    SKIP_WITHOUT(FileModes, "POSIX permission bits: Windows has none");
    // A set this large looks its names up in one listing of the directory.
    TempDirectory directory;
    // This member exists with its own mode and number 35 is a directory, so the listing has to
    // supply both the mode to keep and the kind of entry.
    writeFileBytes(directory.File(memberName(30)), bytesOf("old"));
    ASSERT_EQ(chmod(directory.File(memberName(30)).c_str(), 0604), 0);
    fs::create_directory(directory.Path() / memberName(35));
    {
        FileSetWriter writer(directory.Path().string());
        // Members 0 to 34 go in first, so that the refusal comes once the set is already large.
        // The block then drops the writer, and member 30 must still hold its old bytes.
        for (size_t i = 0; i < 35; ++i)
            writer.Add(memberName(i), bytesOf("new"));
        EXPECT_THROW(writer.Add(memberName(35), bytesOf("new")), std::ios_base::failure);
    }
    EXPECT_EQ(readFileBytes(directory.File(memberName(30))), bytesOf("old"));
    fs::remove(directory.Path() / memberName(35));
    FileSetWriter writer(directory.Path().string());
    std::vector<size_t> places;
    // Reserving fixes a member's name and returns its place, and Write fills that place later. The
    // names run from m20 to m59, so they include the old m30 and the m35 whose directory was just
    // removed.
    for (size_t i = 0; i < 40; ++i)
        places.push_back(writer.Reserve(memberName(i + 20)));
    for (size_t place : places)
        writer.Write(place, bytesOf("new"));
    writer.Commit();
    EXPECT_EQ(readFileBytes(directory.File(memberName(30))), bytesOf("new"));
    struct stat status;
    ASSERT_EQ(stat(directory.File(memberName(30)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(readFileBytes(directory.File(memberName(59))), bytesOf("new"));
}

TEST(FileSetWriter, MemberThatIsALinkIsReplacedNotFollowed) {
    SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    TempDirectory directory;
    TempDirectory outside;
    writeFileBytes(outside.File("target"), bytesOf("outside"));
    // The link leads out of the directory. If it were followed, a member of the set would
    // overwrite a file elsewhere.
    fs::create_symlink(outside.Path() / "target", directory.Path() / "member");
    FileSetWriter writer(directory.Path().string());
    writer.Add("member", bytesOf("new"));
    writer.Commit();
    // The rename puts a regular file where the link was, and the target keeps its bytes.
    EXPECT_FALSE(fs::is_symlink(directory.Path() / "member"));
    EXPECT_EQ(readFileBytes(directory.File("member")), bytesOf("new"));
    EXPECT_EQ(readFileBytes(outside.File("target")), bytesOf("outside"));
}

// Uses lstat so that a link reports its own inode and not its target's. A failed EXPECT does not
// return, so the zeroed struct makes the result 0 in that case.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// A set written again: what already holds its bytes stays, inode and mode, and everything else
// is replaced as ever.
TEST(FileSetWriter, LargeSetLeavesInPlaceOnlyRegularFilesHoldingTheirBytes) {
    SKIP_WITHOUT(InodeNumbers, "files left in place are told apart by their inode numbers");
    constexpr size_t kMembers = 40;
    TempDirectory directory;
    TempDirectory outside;
    auto contents = [](size_t i) { return bytesOf("same " + std::to_string(i)); };
    // Every place reserved first, as a set writer does: the set is known to be large.
    auto writeSet = [&] {
        // Places are numbered from 0 in the order of the Reserve calls, so the loop index serves
        // as the place in Write.
        FileSetWriter writer(directory.Path().string());
        for (size_t i = 0; i < kMembers; ++i)
            writer.Reserve(memberName(i));
        for (size_t i = 0; i < kMembers; ++i)
            writer.Write(i, contents(i));
        // On the first run there is no such file, so a removal with nothing to remove must not
        // make the commit fail.
        writer.RemoveOnCommit("stale");
        writer.Commit();
    };
    // The first run creates all the members; the changes below then give members 1 to 4 one reason
    // each to be replaced.
    writeSet();
    // Same size, other bytes; another size; a link to the right bytes; a second name; a mode.
    writeFileBytes(directory.File(memberName(1)), bytesOf("SAME 1"));
    // The right bytes are there but more follow them, so comparing just the first bytes would
    // wrongly take this file as unchanged.
    writeFileBytes(directory.File(memberName(2)), bytesOf("same 2 and more"));
    writeFileBytes(outside.File("target"), contents(3));
    fs::remove(directory.Path() / memberName(3));
    // Read through the link, the bytes are right, yet a member has to be a regular file, so the
    // link must go.
    fs::create_symlink(outside.Path() / "target", directory.Path() / memberName(3));
    // Member 4 holds the right bytes but shares its inode with another name, so leaving it would
    // keep the two names tied to one file.
    fs::create_hard_link(directory.Path() / memberName(4), directory.Path() / "second name");
    // Only the mode differs here, which is no reason to replace the file: member 5 must keep both
    // its inode and 0600.
    ASSERT_EQ(chmod(directory.File(memberName(5)).c_str(), 0600), 0);
    writeFileBytes(directory.File("stale"), bytesOf("old"));
    // Taken now: a replaced file's new inode is made while its old one still stands.
    std::vector<ino_t> before;
    for (size_t i = 0; i < kMembers; ++i)
        before.push_back(inodeOf(directory.File(memberName(i))));

    writeSet();
    // The extra hard link is not a member and no removal was asked for, so it stays, while the
    // stale file must be gone.
    Names expected{"second name"};
    for (size_t i = 0; i < kMembers; ++i)
        expected.push_back(memberName(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(directory.Path()), expected);
    for (size_t i = 0; i < kMembers; ++i) {
        const std::string path = directory.File(memberName(i));
        EXPECT_EQ(readFileBytes(path), contents(i)) << i;
        // The status is taken without following links, so a link to a regular file would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << i;
        // True for member 0 and members 5 to 39, which stay in place, and false for 1 to 4, which
        // must have new inodes.
        EXPECT_EQ(inodeOf(path) == before[i], i < 1 || i > 4) << i;
    }
    EXPECT_EQ(readFileBytes(outside.File("target")), contents(3));
    // The second name keeps the old inode while member 4 has a new one, so the link between them
    // is broken.
    EXPECT_NE(inodeOf(directory.File("second name")), inodeOf(directory.File(memberName(4))));
    struct stat status {};
    ASSERT_EQ(stat(directory.File(memberName(5)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A directory at a member's name still fails, and a failure keeps every old file.
    fs::remove(directory.Path() / memberName(6));
    fs::create_directory(directory.Path() / memberName(6));
    {
        FileSetWriter writer(directory.Path().string());
        // Members 0 to 5 already hold their bytes; the directory at member 6 must be noticed all
        // the same.
        for (size_t i = 0; i < 6; ++i)
            writer.Add(memberName(i), contents(i));
        EXPECT_THROW(writer.Add(memberName(6), contents(6)), std::ios_base::failure);
    }
    bool failed = false;
    withFileSizeLimit(4096, [&] {
        FileSetWriter writer(directory.Path().string());
        try {
            // Starts after the directory that now stands at member 6. Only member 20 gets other
            // bytes, so it is the one that shows whether anything was replaced before the failure.
            for (size_t i = 7; i < kMembers; ++i)
                writer.Add(memberName(i), i == 20 ? bytesOf("changed") : contents(i));
            writer.Add("big", Bytes(10000, 7));
            writer.Commit();
        } catch (const std::ios_base::failure&) {
            failed = true;
        }
    });
    EXPECT_TRUE(failed);
    // The list still matches because it compares names alone, and the directory at member 6 has
    // the name of the file it took over from.
    EXPECT_EQ(namesIn(directory.Path()), expected);
    EXPECT_EQ(readFileBytes(directory.File(memberName(20))), contents(20));
}

TEST(FileSetWriter, MissingDirectoryFailsNamingTheMember) {
    TempDirectory directory;
    std::string missing = directory.File("missing");
    // Building the writer does not fail on a missing directory; the first Add does, so the error
    // can name the member's full path.
    FileSetWriter writer(missing);
    try {
        writer.Add("a", bytesOf("a"));
        FAIL() << "no failure";
    } catch (const std::ios_base::failure& failure) {
        // Only the start is compared, as the system's own error text follows the colon.
        EXPECT_EQ(std::string(failure.what()).rfind("Cannot write " + missing + "/a: ", 0), 0u)
            << failure.what();
    }
}

// A directory the writer is to create appears only with its first file, goes again with a set
// that is never committed or fails, stays with a committed one; one that was there stays always.
TEST(FileSetWriter, MissingDirectoryIsCreatedForTheSetAndRemovedWhenItFails) {
    using Missing = FileSetWriter::MissingDirectory;
    TempDirectory directory;
    const std::string made = directory.File("made");
    {
        FileSetWriter writer(made, Missing::IsCreated);
        // A reservation touches nothing on disk. The directory appears with the first Write, which
        // fills place 0.
        writer.Reserve("a");
        EXPECT_FALSE(fs::exists(made));
        writer.Write(0, bytesOf("a"));
        EXPECT_TRUE(fs::is_directory(made));
    }
    EXPECT_FALSE(fs::exists(made)) << "a writer dropped before its commit";

    // Windows has no file-size limit to make a write fail.
    if (systemHas(SystemFeature::ResourceLimits)) {
        withFileSizeLimit(4096, [&] {
            FileSetWriter writer(made, Missing::IsCreated);
            // The small member is written first, so the directory already exists when the large
            // one fails and there is something to take back.
            writer.Add("a", bytesOf("a"));
            EXPECT_THROW(writer.Add("big", Bytes(10000, 2)), std::ios_base::failure);
        });
        EXPECT_FALSE(fs::exists(made)) << "a write that failed";
    }

    {
        FileSetWriter writer(made, Missing::IsCreated);
        writer.Add("a", bytesOf("a"));
        writer.Commit();
    }
    // After a commit the directory outlives the writer and holds the member alone.
    EXPECT_EQ(namesIn(made), (Names{"a"}));

    const std::string existing = directory.File("existing");
    fs::create_directory(existing);
    {
        // The writer did not make this directory, so when dropped it may remove its own temporary
        // files but not the directory, even though that is left empty.
        FileSetWriter writer(existing, Missing::IsCreated);
        writer.Add("a", bytesOf("a"));
    }
    EXPECT_TRUE(fs::is_directory(existing));
    EXPECT_TRUE(fs::is_empty(existing));

    // One level only: a missing parent fails as a missing directory does.
    FileSetWriter deeper(directory.File("no/such"), Missing::IsCreated);
    EXPECT_THROW(deeper.Add("a", bytesOf("a")), std::ios_base::failure);
    EXPECT_FALSE(fs::exists(directory.File("no")));
}

// A signal that ends the program while the set is written takes the directory made for it too.
TEST(FileSetWriter, SignalRemovesTheDirectoryMadeForTheSet) {
    SKIP_WITHOUT(Signals, "POSIX signals and forked children: Windows has neither");
    TempDirectory directory;
    const std::string made = directory.File("made");
    // The signal has to end a whole process, so a child does the writing and the parent survives
    // to look at what is left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileSetWriter writer(made, FileSetWriter::MissingDirectory::IsCreated);
        for (int i = 0; i < 30; ++i)
            writer.Add(memberName(i), Bytes(100, 1));
        // The signal arrives while the temporaries and the new directory exist. No destructor runs
        // when a signal ends the process, so the cleanup has to happen on the signal's own path.
        raise(SIGTERM);
        // Reached only if the signal did not end the child. The normal exit then makes the
        // parent's WIFSIGNALED check fail, and _exit keeps the child from running the rest of the
        // test program.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_FALSE(fs::exists(made));
}

// The child writes part of a set and is then killed by the signal; the parent sees the signal as
// the cause of death and finds the old files alone.
struct SignalCase {
    // Used both for the printed parameter and as the last part of the test's name, so it must hold
    // only characters that GoogleTest accepts there.
    const char* name;
    int signalNumber;
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

// The rename hook receives only a path, so the signal to send reaches it through this global. It
// is set in the child after the fork and stays 0 in the parent.
int gSignalAtRename = 0;

class FileSetWriterSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(FileSetWriterSignal, RemovesTemporariesAndEndsByTheSignal) {
    SKIP_WITHOUT(Signals, "POSIX signals and forked children: Windows has neither");
    const SignalCase& c = GetParam();
    TempDirectory directory;
    writeFileBytes(directory.File("old"), bytesOf("old"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileSetWriter writer(directory.Path().string());
        // Enough members that the cleanup has many temporaries to find, including one that is to
        // replace an existing file.
        for (int i = 0; i < 300; ++i)
            writer.Add(memberName(i), Bytes(100, 1));
        writer.Add("old", bytesOf("new"));
        // This signal is raised by the kernel at the write that crosses the limit, not sent by
        // hand, so it strikes in the middle of a write.
        if (c.signalNumber == SIGXFSZ) {
            struct rlimit limited {};
            // The current limits are read first so that only the soft one changes; the hard limit
            // is handed back as it was.
            getrlimit(RLIMIT_FSIZE, &limited);
            limited.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limited);
            // Unlike in withFileSizeLimit, the signal is not ignored here, so the write ends the
            // process instead of returning an error.
            writer.Add("big", Bytes(10000, 2));
        } else {
            raise(c.signalNumber);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The cleanup must not turn the death into an ordinary exit or another signal: whoever waits
    // for the program has to see the real cause.
    EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    EXPECT_EQ(namesIn(directory.Path()), (Names{"old"}));
    EXPECT_EQ(readFileBytes(directory.File("old")), bytesOf("old"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FileSetWriterSignal,
    testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                    SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGXFSZ", SIGXFSZ}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Sends the signal once, at the first rename, when most of the set is not yet in place. Without
// the flag each later rename would send it again.
void raiseSignalAtTheFirstRename(const std::string&) {
    static bool raised = false;
    if (!raised) {
        raised = true;
        kill(getpid(), gSignalAtRename);
    }
}

class FileSetWriterSignalDuringCommit : public testing::TestWithParam<SignalCase> {};

TEST_P(FileSetWriterSignalDuringCommit, TakesEffectOnceTheWholeSetIsInPlace) {
    SKIP_WITHOUT(Signals, "POSIX signals and forked children: Windows has neither");
    const SignalCase& c = GetParam();
    TempDirectory directory;
    constexpr int kMembers = 40;
    // All members have old contents, so a commit cut short would leave a visible mix of old and
    // new files.
    for (int i = 0; i < kMembers; ++i)
        writeFileBytes(directory.File(memberName(i)), bytesOf("old"));
    writeFileBytes(directory.File("stale"), bytesOf("old"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        gSignalAtRename = c.signalNumber;
        // Installed in the child only, so the hook cannot affect commits in the parent's other
        // tests.
        commitRenameHookForTests = raiseSignalAtTheFirstRename;
        FileSetWriter writer(directory.Path().string());
        for (int i = 0; i < kMembers; ++i)
            writer.Add(memberName(i), bytesOf("new"));
        writer.RemoveOnCommit("stale");
        // The signal arrives inside this call. It must be held until the renames and the removal
        // are done and then end the process before Commit returns.
        writer.Commit();
        // Held back until here; the program must not get any further.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    // The stale file is not in the list: its removal belongs to the commit and has to be finished
    // as well.
    Names expected;
    for (int i = 0; i < kMembers; ++i)
        expected.push_back(memberName(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(directory.Path()), expected);
    // Every member is read, since even one old file would mean that the signal had split the set.
    for (int i = 0; i < kMembers; ++i)
        EXPECT_EQ(readFileBytes(directory.File(memberName(i))), bytesOf("new")) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FileSetWriterSignalDuringCommit,
    testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                    SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGPIPE", SIGPIPE}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST(ReplaceFile, NameOfTheLongestLegalLengthIsWritten) {
    TempDirectory directory;
    // Common file systems allow 255 bytes in a name, so a temporary name made by adding to the
    // member's own would be too long. The temporary has to be named independently.
    std::string name(255, 'x');
    replaceFile(directory.File(name), bytesOf("whole"));
    EXPECT_EQ(readFileBytes(directory.File(name)), bytesOf("whole"));
    EXPECT_EQ(namesIn(directory.Path()), (Names{name}));
}

TEST(ReplaceFile, UserNamedLinkIsFollowedToARegularFileOnly) {
    SKIP_WITHOUT(SymbolicLinks, "this system does not let the test make symbolic links");
    TempDirectory directory;
    fs::create_directory(directory.Path() / "store");
    writeFileBytes(directory.File("store/file"), bytesOf("old"));
    // The target is relative and is resolved from the link's directory, not from the working
    // directory of the test.
    fs::create_symlink("store/file", directory.Path() / "link");
    replaceFile(directory.File("link"), bytesOf("new"), LinkRule::FollowToRegularFile);
    EXPECT_TRUE(fs::is_symlink(directory.Path() / "link"));
    EXPECT_EQ(readFileBytes(directory.File("store/file")), bytesOf("new"));
    // The new bytes go to the target's directory, so this is where a forgotten temporary would
    // show.
    EXPECT_EQ(namesIn(directory.Path() / "store"), (Names{"file"}));

    // The same link given to a writer of set members is itself replaced.
    replaceFile(directory.File("link"), bytesOf("member"));
    EXPECT_FALSE(fs::is_symlink(directory.Path() / "link"));
    EXPECT_EQ(readFileBytes(directory.File("store/file")), bytesOf("new"));

    // Opening a FIFO for writing can block until a reader comes, so its type has to be found out
    // without opening it that way.
    ASSERT_EQ(mkfifo(directory.File("fifo").c_str(), 0600), 0);
    try {
        replaceFile(directory.File("fifo"), bytesOf("x"), LinkRule::FollowToRegularFile);
        FAIL() << "a FIFO was replaced";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), directory.File("fifo") + " is not a regular file");
    }
    // The refusal must come before any rename, which would have put a regular file in the FIFO's
    // place.
    EXPECT_TRUE(fs::is_fifo(directory.Path() / "fifo"));
}

}  // namespace
