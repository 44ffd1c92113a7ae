// The small text functions of the online content (adverts, banners, the store locator, the
// script objects), the settings they share, and the one door to the storefront overlay's web
// browser. The settings hold everything that names an outside party: the hosts that images and
// links may come from (empty: none), the cache folder, the social networks' hosts and the
// product's ids there. Main thread only, apart from the pure text functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VOR::Metrics {

struct ContentSettings {
    // Hosts (lower case, no port) that store images, advert links and the browser may reach.
    std::vector<std::string> allowedHosts;
    // The advert cache folder on disk; empty: $XDG_CACHE_HOME/Brannoc/WADCACHE, else
    // ~/.cache/Brannoc/WADCACHE.
    std::string cacheFolder;
    // Social posting: the limits of a post and of a token request, in seconds.
    double postTimeoutSeconds = 10000.0;
    double tokenTimeoutSeconds = 120000.0;
    std::string facebookDialogHost; // the OAuth dialog's host ("www.example.com")
    std::string twitterApiHost;     // the authorisation page's host
    std::string facebookClientId;   // the product's 15-digit application id there
    uint64_t storefrontAppId = 0;   // the key of the storefront-made player id
    // The store-locator web page's host (its page is "http://<host>/#brand=...").
    std::string storePageHost;
    // The largest advert archive a download takes (the web client's own cap is for answers).
    std::size_t maxArchiveBytes = 64u << 20;
    // The largest picture a downloaded PNG may hold.
    uint32_t maxPngSide = 2048;
};
ContentSettings& ContentSettingsRef();

std::string NormalisePath(std::string_view path);
// True when the suffix occurs in the text and its first occurrence ends at the text's end.
bool EndsWith(const char* suffix, std::string_view text);
// prefix + n in two digits; n of 99 or more gives 99.
std::string MakeNumberedName(std::string_view prefix, uint32_t n);
// The link inside "{...}" (more than one character, braces at both ends); "" otherwise.
std::string GetBracedUrl(std::string_view text);
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
std::string ToUtf8(std::wstring_view text);
std::wstring ToWide(std::string_view text);

// A cache name is relative, holds no "." or ".." component, and only [A-Z0-9_.-] and "\".
bool IsSafeCacheName(std::string_view name);
// The URL with its scheme and host in lower case and the rest as it is; "" when it has no
// "scheme://".
std::string LowerSchemeAndHost(std::string_view url);
// The host of an http(s) URL in lower case (no port, no user part); "" when there is none.
std::string UrlHost(std::string_view url);
// https, and a host of the allowed list.
bool IsAllowedHttpsUrl(std::string_view url);
// http or https, and a host of the allowed list.
bool IsAllowedWebUrl(std::string_view url);

// Opens a page in the storefront overlay and keeps the address for inspection.
void OpenOverlayWebPage(const std::string& url);
const std::vector<std::string>& OverlayPagesOpened();
void ClearOverlayPagesOpened();

} // namespace VOR::Metrics
