/*
 * Derives banner records, text keys and picture names from base names, and looks them up in the
 * mounted file trees and the global text table. A scan finds pictures, MakeAdvertBanner turns each
 * base name into its keys, and a text in braces leads on to a second picture lookup. Text tables
 * pass one gate that checks their keys before the first text is added. The last campaign match
 * sits in two file-level variables, so RecordCampaignMatch has to run before the fullscreen names
 * for index 0 can be anything but empty.
 */
#include "game/online/AdvertBanner.h"

#include "game/online/MetricsText.h"
#include "game/online/WebRequest.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Memory.h"

#include <algorithm>

namespace VOR::Metrics {

const char* const ADVERT_FRONTEND_FOLDER = "CONTENT\\ART_ASSETS\\FRONTEND\\";
const char* const DEFAULT_BANNER_NAME = "ADVERT_BANNER_DEFAULT";

namespace {
// Kind 0 belongs to no family, so until a match is recorded the fullscreen names for index 0 come
// out empty.
int32_t g_matchKind = 0;
uint32_t g_matchNumber = 0;

const char* fullscreenFamily(int32_t kind)
{
    switch (kind) {
    case 2: return "NORMAL_";
    case 4: return "CHALLENGE_";
    case 6: return "SEALED_";
    default: return nullptr;
    }
}
} // namespace

// Cuts after the last slash of either kind, then at the first dot of what is left: "A\B.C.TDX"
// gives "B".
std::string GetBaseName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view tail = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(tail.substr(0, tail.find('.')));
}

std::string GetBannerKey(const std::string& name, bool link)
{
    const std::string upper = ToUpper(name);
    const char* insert = link ? "URL_" : "TEXT_";
    // For "ADVERT_BANNER_DEFAULT" the mark is found at 7 and is 7 long, so the cut falls at 14 and
    // the link key becomes "UI_ADVERT_BANNER_URL_DEFAULT".
    std::size_t at = upper.find("BANNER_");
    std::size_t length = 7;
    if (at == std::string::npos) {
        at = upper.find("FULLSCREEN_");
        length = 11;
    }
    if (at == std::string::npos)
        return "";
    return "UI_" + upper.substr(0, at + length) + insert + upper.substr(at + length);
}

bool FindAdvertImage(const std::string& baseName, std::string& out)
{
    for (const char* extension : {".TDX", ".IMG"}) {
        const std::string name = baseName + extension;
        // Both trees are asked for one extension before the next is tried, so a .TDX in either
        // tree wins over an .IMG.
        if (qv_FileTree_Find(1, name) || qv_FileTree_Find(0, name)) {
            out = name;
            return true;
        }
    }
    out.clear();
    return false;
}

bool GetBannerTextImage(const AdvertBanner& banner, std::string& out)
{
    const std::string link = GetBracedUrl(LookupTextUtf8(banner.textKey));
    if (link.empty()) {
        out.clear();
        return false;
    }
    // The result is not passed on: a missing picture shows as true with an empty out, the pair
    // that MakeAdvertBanner and ScanAdvertBanners test for.
    FindAdvertImage(link, out);
    return true;
}

std::wstring LookupText(const std::string& key)
{
    const std::wstring wide = ToWide(key);
    // An empty key, no text table and an unknown key all give an empty text, so callers cannot
    // tell them from a text that is itself empty.
    if (key.empty() || !qv_TextTable_Instance() || !qv_TextTable_Contains(wide))
        return L"";
    return qv_TextTable_Get(std::wstring_view(wide));
}

std::string LookupTextUtf8(const std::string& key) { return ToUtf8(LookupText(key)); }

AdvertBanner MakeAdvertBanner(const std::string& name)
{
    AdvertBanner banner;
    // Upper case makes the image path comparable, which the duplicate test in ScanAdvertBanners
    // relies on.
    const std::string base = ToUpper(GetBaseName(name));
    banner.urlKey = GetBannerKey(base, true);
    banner.textKey = GetBannerKey(base, false);
    banner.image = ADVERT_FRONTEND_FOLDER + base;
    std::string picture;
    // Only logged here: the banner is still returned, and it is ScanAdvertBanners that leaves it
    // out.
    if (GetBannerTextImage(banner, picture) && picture.empty())
        QV::NetLog(2, "ERROR: Advert banner %s text image doesn't exist - removing banner", banner.image.c_str());
    return banner;
}

void ScanAdvertBanners(std::vector<AdvertBanner>& banners)
{
    qvFileList files;
    qv_FileSystem_FindFiles(files, "ADVERT_BANNER_*", ADVERT_FRONTEND_FOLDER, true);
    for (const qvFileListEntry& file : files) {
        AdvertBanner banner = MakeAdvertBanner(file.name);
        std::string picture;
        if (GetBannerTextImage(banner, picture) && picture.empty())
            continue;
        // The image path carries no extension, so a picture present as both .TDX and .IMG is
        // listed once.
        if (std::none_of(banners.begin(), banners.end(),
                         [&](const AdvertBanner& listed) { return listed.image == banner.image; }))
            banners.push_back(std::move(banner));
    }
}

bool IsAdvertTextKey(std::wstring_view key)
{
    return key.rfind(L"UI_ADVERT_", 0) == 0 || key.rfind(L"BRAND_", 0) == 0;
}

bool LoadAdvertTextTable(const char* data, std::size_t size, const char* sourceName)
{
    std::vector<qvTextEntry> entries;
    std::string error;
    if (!qv_TextTable_ParseXml(data, size, sourceName, entries, &error)) {
        QV::NetLog(2, "Adverts: text table %s refused: %s", sourceName, error.c_str());
        return false;
    }
    // Checked in a pass of its own, because texts already added would stay behind if a later key
    // were refused.
    for (const qvTextEntry& entry : entries) {
        if (!IsAdvertTextKey(entry.key)) {
            QV::NetLog(2, "Adverts: text table %s refused: it sets %s", sourceName, ToUtf8(entry.key).c_str());
            return false;
        }
    }
    qvTextTable* table = qv_TextTable_Instance();
    if (!table)
        return false;
    for (const qvTextEntry& entry : entries)
        qv_TextTable_AddText(table, entry.key, entry.text);
    return true;
}

int LoadTextTables(const std::string& folder, const std::string& pattern)
{
    qvFileList files;
    qv_FileSystem_FindFiles(files, pattern, folder, true);
    int taken = 0;
    for (const qvFileListEntry& file : files) {
        std::size_t size = 0;
        void* data = qv_File_LoadWhole(file.path, &size, QV_TEXT_MAX_FILE_BYTES);
        if (!data)
            continue;
        taken += LoadAdvertTextTable(static_cast<const char*>(data), size, file.name.c_str()) ? 1 : 0;
        qv_Mem_Free(data);
    }
    return taken;
}

void RecordCampaignMatch(int32_t kind, uint32_t number)
{
    g_matchKind = kind;
    g_matchNumber = number;
}

std::string GetFullscreenUrlKey(uint32_t extraIndex)
{
    if (extraIndex > 0)
        return MakeNumberedName("UI_ADVERT_FULLSCREEN_URL_EXTRA_", extraIndex);
    const char* family = fullscreenFamily(g_matchKind);
    return family ? MakeNumberedName(std::string("UI_ADVERT_FULLSCREEN_URL_") + family, g_matchNumber) : "";
}

std::string GetFullscreenImageName(uint32_t extraIndex)
{
    const std::string folder = std::string(ADVERT_FRONTEND_FOLDER) + "ADVERT_FULLSCREEN_";
    if (extraIndex > 0)
        return MakeNumberedName(folder + "EXTRA_", extraIndex);
    const char* family = fullscreenFamily(g_matchKind);
    return family ? MakeNumberedName(folder + family, g_matchNumber) : "";
}

bool GetFullscreenImage(uint32_t extraIndex, std::string& out)
{
    const std::string name = GetFullscreenImageName(extraIndex);
    // An empty name has to stop here, or the search would go on for a bare ".TDX".
    if (name.empty()) {
        out.clear();
        return false;
    }
    return FindAdvertImage(name, out);
}

} // namespace VOR::Metrics
