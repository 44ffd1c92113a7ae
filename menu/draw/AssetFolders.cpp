/*
 * Fills a folder-list variable with those folders of a source list that suit the screen. Density
 * folders are added as they are met, then the one resolution group that fits the screen height
 * best, and the default folders last. Resolution and default folders are therefore collected
 * during the scan and added only after it.
 */
#include "menu/draw/AssetFolders.h"

#include "engine/data/FileSystem.h"
#include "engine/system/Log.h"
#include "menu/draw/LubeScreenInfo.h"

#include <limits>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace QV {

namespace {

constexpr int kFirstTree = 0;
constexpr int kSecondTree = 1;

// "ui/h720" gives "h720"; a path that ends in a separator gives an empty string, which the caller
// tests for before it reads the first character.
std::string LastComponent(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The height after the "h": leading blanks and a sign allowed, digits up to the first other
// character, 0 without digits.
long HeightOf(const std::string& component)
{
    // Starts behind the "h", which the caller has already checked.
    size_t i = 1;
    while (i < component.size() && (component[i] == ' ' || component[i] == '\t')) ++i;
    bool negative = false;
    if (i < component.size() && (component[i] == '+' || component[i] == '-')) negative = component[i++] == '-';
    long value = 0;
    for (; i < component.size() && component[i] >= '0' && component[i] <= '9'; ++i) {
        // Once the value has nine digits, further ones are read but ignored, so it cannot overflow
        // even a 32-bit long: "h1234567890" gives 123456789.
        if (value < 100000000) value = value * 10 + (component[i] - '0');
    }
    return negative ? -value : value;
}

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

} // namespace

bool qv_Lube_SelectAssetFolders(const char* variable, const char* source, float screenHeight, int density,
                                int densityThreshold)
{
    if (!variable || !source) return false;
    qvTreeEntryInfo info;
    // The second tree is asked first, and the first tree only when the second has no list of that
    // name. The search stops at the first success, so info describes the list that was found.
    const bool found = (qv_FileTree_Find(kSecondTree, source, &info) && info.kind == QV_TREE_LIST) ||
                       (qv_FileTree_Find(kFirstTree, source, &info) && info.kind == QV_TREE_LIST);
    if (!found) {
        qv_ScriptLog_Printf("menu asset folders: no folder list \"%s\" for %s", source, variable);
        return false;
    }
    // The variable must exist as a folder list in both trees before it is cleared and filled.
    for (int tree : {kSecondTree, kFirstTree}) {
        qvTreeEntryInfo existing;
        if (!qv_FileTree_Find(tree, variable, &existing) || existing.kind != QV_TREE_LIST)
            qv_FileTree_Insert(tree, variable, QV_TREE_FOLDER_LIST);
    }
    qv_FileSystem_ClearFolderList(variable);

    const long height = long(screenHeight);
    // A density equal to the threshold already counts as high.
    const char* densityClass = density >= densityThreshold ? "ppi_high" : "ppi_low";
    // The best difference starts above any real one, so a folder exactly at the height wins.
    long bestDifference = std::numeric_limits<long>::max();
    long bestHeight = 0;
    long smallestHeight = std::numeric_limits<long>::max();
    bool anyResolution = false;
    // The groups and defaults point into info.folders, which must not change until they have been
    // added. Folders with the same height share a group and are all added together.
    std::map<long, std::vector<const qvFolderEntry*>> groups;
    std::vector<const qvFolderEntry*> defaults;
    for (const qvFolderEntry& entry : info.folders) {
        const std::string component = LastComponent(entry.path);
        if (SameText(entry.kind, "resolution") && !component.empty() && component[0] == 'h') {
            const long n = HeightOf(component);
            // Only heights that do not exceed the screen's compete. For a screen of 800, h480
            // differs by 320 and h720 by 80, while h1080 is too tall, so h720 wins.
            if (n <= height && height - n < bestDifference) {
                bestDifference = height - n;
                bestHeight = n;
            }
            if (n < smallestHeight) smallestHeight = n;
            anyResolution = true;
            groups[n].push_back(&entry);
        } else if (SameText(entry.kind, "ppi") && SameText(component, densityClass)) {
            qv_FileSystem_AddFolder(entry, variable);
        } else if (SameText(entry.kind, "default")) {
            defaults.push_back(&entry);
        }
    }
    if (anyResolution) {
        // An untouched best difference means that every resolution folder is taller than the
        // screen; the smallest is then used, such as h480 for a screen of 400.
        const long chosen = bestDifference == std::numeric_limits<long>::max() ? smallestHeight : bestHeight;
        for (const qvFolderEntry* entry : groups[chosen]) qv_FileSystem_AddFolder(*entry, variable);
    }
    for (const qvFolderEntry* entry : defaults) qv_FileSystem_AddFolder(*entry, variable);
    return true;
}

// Without screen info the height is 0, so when all the resolution folders have positive heights
// the smallest is taken, and 72 against 280 selects the low density class.
void qv_Lube_SelectAllAssetFolders()
{
    const LubeScreenInfo* info = qv_Lube_ScreenInfo();
    const float height = info ? info->visibleHeight : 0.0f;
    const int density = info ? info->screenDensity : 72;
    const int threshold = info ? info->densityThreshold : 280;
    qv_Lube_SelectAssetFolders(LUBE_ASSET_VARIABLE, LUBE_ASSET_SOURCE, height, density, threshold);
    qv_Lube_SelectAssetFolders(LUBE_LAYOUT_VARIABLE, LUBE_LAYOUT_SOURCE, height, density, threshold);
}

} // namespace QV
