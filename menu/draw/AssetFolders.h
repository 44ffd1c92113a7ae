// Menu asset folders: menus ship art and layouts for several screen heights and densities. The
// selection fills a folder variable of the file layer ("CURRENT_LUBE_ASSET_FOLDERS") from a folder
// list of the mount table ("#LUBE_ASSET_SOURCE"): the resolution group nearest at or below the
// screen height (else the smallest), the density class's folders and the defaults last.
#pragma once

namespace QV {

constexpr const char* LUBE_ASSET_VARIABLE = "CURRENT_LUBE_ASSET_FOLDERS";
constexpr const char* LUBE_ASSET_SOURCE = "#LUBE_ASSET_SOURCE";
constexpr const char* LUBE_LAYOUT_VARIABLE = "CURRENT_LUBE_LAYOUT_FOLDERS";
constexpr const char* LUBE_LAYOUT_SOURCE = "#LUBE_LAYOUT_SOURCE";

// Fills the variable from the source list for a screen of that height (truncated toward zero)
// and density. False, with the variable unchanged and one log line, when no tree has the source
// as a folder list.
bool qv_Lube_SelectAssetFolders(const char* variable, const char* source, float screenHeight, int density,
                                int densityThreshold);

// Both selections, assets first, from the shared screen record.
void qv_Lube_SelectAllAssetFolders();

} // namespace QV
