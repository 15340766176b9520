// Windows, and Wine: symbolic links exist for some users only, so they are tried; exclusive opens
// are Windows' own; the rest is POSIX's alone.
#include <filesystem>

#include "support/SystemFeatures.h"
#include "support/TestFiles.h"

namespace {

bool canMakeSymbolicLinks() {
    static const bool can = [] {
        TempDirectory directory;
        std::error_code error;
        std::filesystem::create_symlink("target", directory.Path() / "link", error);
        return !error;
    }();
    return can;
}

}  // namespace

bool systemHas(SystemFeature feature) {
    if (feature == SystemFeature::ExclusiveOpens)
        return true;
    return feature == SystemFeature::SymbolicLinks && canMakeSymbolicLinks();
}
