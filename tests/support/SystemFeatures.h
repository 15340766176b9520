// What the system under test offers, for the tests of behaviour that only some systems have: each
// such test starts with SKIP_WITHOUT(Feature, "reason") and is skipped, with the reason, elsewhere.
// The macro is GoogleTest's GTEST_SKIP, for the test files that include gtest.
#pragma once

enum class SystemFeature {
    // POSIX signals and children forked without exec.
    Signals,
    Fifos,
    // Device files such as /dev/zero.
    DeviceFiles,
    // Symbolic links that a test may make (Windows allows them only to some users).
    SymbolicLinks,
    // POSIX permission bits, and directories that refuse new files by them.
    FileModes,
    // RLIMIT_FSIZE and RLIMIT_AS.
    ResourceLimits,
    // Pseudo-terminals for a program's standard error.
    Terminals,
    // Names that differ only in letter case are different files.
    CaseSensitiveNames,
    // A backslash is a character of a file name, not a separator.
    BackslashInNames,
    // The process's own counts of write calls (Linux's /proc/self/io).
    WriteCallCounts,
    // Opens that share a file with no one, so that it can be neither replaced nor deleted while
    // another program holds it (Windows).
    ExclusiveOpens,
    // A test's own global operator new that fails chosen allocations (with mingw under Wine the
    // failing run does not end; not yet understood).
    FailingAllocations,
    // Files with inode numbers that lstat reads, by which a test tells whether a file was left in
    // place or replaced; the set writer leaves unchanged members in place by the same rules.
    InodeNumbers,
    // bash, man, gzip and the installed layout of a POSIX system.
    PosixInstall,
};

bool systemHas(SystemFeature feature);

#define SKIP_WITHOUT(feature, reason)        \
    if (systemHas(SystemFeature::feature)) { \
    } else                                   \
        GTEST_SKIP() << (reason)
