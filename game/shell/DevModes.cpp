/*
 * Looks on disk for a leftover export request and warns when the command line did not ask for one.
 */
#include "game/shell/DevModes.h"

#include <filesystem>
#include <system_error>

namespace DevModes {

bool HasSfxExportRequest(const std::string& folder)
{
    std::error_code error;
    // An empty folder means the working folder.
    const std::filesystem::path path = (folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder)) /
                                       SFX_EXPORT_REQUEST_FILE;
    // A lookup that fails counts as no file instead of throwing.
    return std::filesystem::is_regular_file(path, error) && !error;
}

bool WarnOfIgnoredSfxExportRequest(const std::string& folder, bool exportAsked, std::FILE* log)
{
    if (exportAsked || !HasSfxExportRequest(folder)) return false;
    // A null log drops only the text; the result is still true.
    if (log)
        std::fprintf(log,
                     "Brannoc: warning: %s is there but the effects export was not asked for (%s); "
                     "the game runs as usual\n",
                     SFX_EXPORT_REQUEST_FILE, SFX_EXPORT_SWITCH);
    return true;
}

} // namespace DevModes
