// File names that the system can store: what Windows refuses besides what every system refuses,
// and how names compare on the system the programs run on.
#pragma once

#include <string>

// True when the programs make names that Windows can store and compare names as Windows does
// (the Windows build); the POSIX build keeps the names of earlier versions, which stored sets and
// the matching of previous runs rely on.
bool windowsFileNames();

// The name with what Windows cannot store replaced by "_", byte for byte: the characters
// < > : " | ? *, a byte that is not part of a well-formed UTF-8 character (labels are often
// Shift-JIS), a final dot or space, and every character of a reserved device name (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, in any case, before the first dot and any spaces before it).
// Separators and control characters are the caller's to replace.
std::string windowsSafeName(const std::string& name);

// The form in which two names are one file on this system: the name itself on POSIX, its
// upper case on Windows, whose file systems ignore case.
std::string fileNameKey(const std::string& name);
