// Advert banners and screens built from the mounted advert archives: a banner is a picture under
// the front-end art folder, a link key and a text key ("UI_ADVERT_BANNER_URL_<NAME>" and
// "UI_ADVERT_BANNER_TEXT_<NAME>"); a text of the form "{NAME}" names a text picture instead.
// Fullscreen screens are found by the last campaign match's kind and number, extra screens by
// index. Advert text tables are taken only for keys of the advert and brand families, and their
// texts are never used as formats. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VOR::Metrics {

extern const char* const ADVERT_FRONTEND_FOLDER; // "CONTENT\\ART_ASSETS\\FRONTEND\\"
extern const char* const DEFAULT_BANNER_NAME;    // "ADVERT_BANNER_DEFAULT"

struct AdvertBanner {
    std::string image;   // the front-end folder + the banner's upper-case base name
    std::string urlKey;  // text key of the link
    std::string textKey; // text key of the text, or of the text picture's name
};

std::string GetBaseName(std::string_view path);
// "UI_" + name with "URL_" (link) or "TEXT_" inserted after the first "BANNER_", else after the
// first "FULLSCREEN_"; "" when the name holds neither.
std::string GetBannerKey(const std::string& name, bool link);
// base + ".TDX", then + ".IMG", the first that the mounted trees hold.
bool FindAdvertImage(const std::string& baseName, std::string& out);
// True when the banner's text names a picture; out is its path ("" when it is missing).
bool GetBannerTextImage(const AdvertBanner& banner, std::string& out);
std::wstring LookupText(const std::string& key);
std::string LookupTextUtf8(const std::string& key);
AdvertBanner MakeAdvertBanner(const std::string& name);
// Appends the banners of the mounted "ADVERT_BANNER_*" pictures not listed yet.
void ScanAdvertBanners(std::vector<AdvertBanner>& banners);

// The keys advert text tables may set.
bool IsAdvertTextKey(std::wstring_view key);
// Loads one advert text table: refused whole (false, nothing changed) when it does not parse or
// sets a key outside the advert and brand families.
bool LoadAdvertTextTable(const char* data, std::size_t size, const char* sourceName);
// Every mounted file matching pattern in folder and below, through LoadAdvertTextTable. The
// number of tables taken.
int LoadTextTables(const std::string& folder, const std::string& pattern);

// The campaign match recorded last (kind 2 normal, 4 challenge, 6 sealed).
void RecordCampaignMatch(int32_t kind, uint32_t number);
std::string GetFullscreenUrlKey(uint32_t extraIndex);
std::string GetFullscreenImageName(uint32_t extraIndex);
bool GetFullscreenImage(uint32_t extraIndex, std::string& out);

} // namespace VOR::Metrics
