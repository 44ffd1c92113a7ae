// DevModes: the developer-only roads of the shell that ordinary runs must not take by accident.
//
// What a caller must know:
// - The card effects' development export runs only when asked for on the command line. A
//   request file left in the working folder ("sfx_output/output_sfx_please.txt") starts nothing:
//   the shell says once, at start-up, that it was ignored, and runs as it would without it.
#pragma once

#include <cstdio>
#include <string>

namespace DevModes {

// The export's request file, under the working folder.
constexpr const char* SFX_EXPORT_REQUEST_FILE = "sfx_output/output_sfx_please.txt";
// The command-line switch that alone asks for the export.
constexpr const char* SFX_EXPORT_SWITCH = "-sfx-export";

// Whether folder holds the export's request file (a regular file; a folder of that name is not one).
bool HasSfxExportRequest(const std::string& folder);
// Writes the one warning to log when folder holds the request file and the export was not asked
// for; true when it warned.
bool WarnOfIgnoredSfxExportRequest(const std::string& folder, bool exportAsked, std::FILE* log);

} // namespace DevModes
