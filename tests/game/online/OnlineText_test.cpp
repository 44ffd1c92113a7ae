// The small text functions of the online content as tables of cases: URL encoding, path
// normalising, suffix tests, numbered names, braced links, cache-name checks, the browser's
// lower-casing, banner keys, base names, cache names of advert entries and coordinates.
#include "game/online/AdvertBanner.h"
#include "game/online/AdvertCache.h"
#include "game/online/MetricsText.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/StoreLocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VOR::Metrics;

// Runs pure text functions on fixed inputs and compares exact results, mostly through local tables
// walked by a loop. Two of the tests also change shared state, the content settings and the
// recorded campaign match, and reset it in their closing lines. The checks are EXPECT macros, so a
// failed row does not stop the test before that reset.
TEST(OnlineText, EncodingNormalisingAndNaming)
{
    // The o-umlaut is two UTF-8 bytes and each is encoded by itself. A space becomes a plus, and
    // even the hyphen is encoded.
    EXPECT_EQ(UrlEncode("K\xC3\xB6ln Mitte-1"), "K%C3%B6ln+Mitte%2D1");
    EXPECT_EQ(UrlEncode("a&b=c"), "a%26b%3Dc");
    // Letters go to upper case, slashes turn into backslashes and a run of separators shrinks to
    // one: the three backslashes of the next case leave one.
    EXPECT_EQ(NormalisePath("adverts//promo1/x.wad"), "ADVERTS\\PROMO1\\X.WAD");
    EXPECT_EQ(NormalisePath("a\\\\\\b"), "A\\B");

    // A text holding the suffix twice is refused although it ends with it, and a null suffix
    // matches nothing.
    struct {
        const char* suffix;
        const char* text;
        bool result;
    } ends[] = {
        {".SHA", "PROMO.SHA", true},
        {".SHA", "PROMO.SHA.SHA", false},
        {".SHA", "PROMO.SHAX", false},
        {".WAD", "", false},
        {nullptr, "X", false},
    };
    for (const auto& c : ends)
        EXPECT_EQ(EndsWith(c.suffix, c.text), c.result) << (c.suffix ? c.suffix : "null") << " " << c.text;

    // Two digits, capped at 99, so 99, 120 and the largest 32-bit value share one name.
    struct {
        uint32_t n;
        const char* name;
    } numbers[] = {{0, "ADVERT_WAD_00"}, {7, "ADVERT_WAD_07"}, {98, "ADVERT_WAD_98"}, {99, "ADVERT_WAD_99"}, {120, "ADVERT_WAD_99"}, {4294967295u, "ADVERT_WAD_99"}};
    for (const auto& c : numbers)
        EXPECT_EQ(GetAdvertWadName(c.n), c.name);
    EXPECT_EQ(StoreImageName("MAP", 120), "STORE_LOCATOR_MAP_99");

    // Both braces are needed. An empty result stands for a missing brace as well as for an empty
    // pair.
    struct {
        const char* text;
        const char* link;
    } braces[] = {
        {"{https://a/b.png}", "https://a/b.png"}, {"{}", ""}, {"{", ""}, {"plain", ""}, {"{x", ""}};
    for (const auto& c : braces)
        EXPECT_EQ(GetBracedUrl(c.text), c.link) << c.text;
}

TEST(OnlineText, CacheNamesAndBrowserAddresses)
{
    // Parts are split by single backslashes and may not be empty, which refuses a leading, doubled
    // or trailing one. A dot inside a part passes, but a part that is only "." or ".." does not.
    struct {
        const char* name;
        bool safe;
    } names[] = {
        {"ADVERTS\\PROMO1", true},
        {"ANNOUNCE", true},
        {"A-B_C.D", true},
        {"..\\ESCAPE", false},
        {"ADVERTS\\..\\X", false},
        {"\\ABSOLUTE", false},
        {"C:\\X", false},
        {"lower", false},
        {"BAD NAME", false},
        {"A\\\\B", false},
        {"", false},
        {"X\\", false},
        {".\\X", false},
    };
    for (const auto& c : names)
        EXPECT_EQ(IsSafeCacheName(c.name), c.safe) << c.name;

    // Only scheme and host lose their case; path and query may be case-sensitive and stay as
    // written.
    EXPECT_EQ(LowerSchemeAndHost("HTTPS://Shop.Example.COM/Path/Of/Page?Q=AB"), "https://shop.example.com/Path/Of/Page?Q=AB");
    EXPECT_EQ(LowerSchemeAndHost("no scheme"), "");
    ContentSettingsRef().allowedHosts = {"shop.example.com"};
    // The host must match whole, ignoring case and port. In the row with "@", the listed name is
    // only user information and the real host follows it, so the address is refused.
    struct {
        const char* url;
        bool web, https;
    } urls[] = {
        {"https://shop.example.com/a", true, true},
        {"http://shop.example.com:8080/a", true, false},
        {"https://SHOP.example.com", true, true},
        {"https://evil.example.com/", false, false},
        {"https://shop.example.com@evil.test/", false, false},
        {"ftp://shop.example.com/", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const auto& c : urls) {
        EXPECT_EQ(IsAllowedWebUrl(c.url), c.web) << c.url;
        EXPECT_EQ(IsAllowedHttpsUrl(c.url), c.https) << c.url;
    }
    // Back to the defaults first, so the address that passed above is now refused.
    ContentSettingsRef() = ContentSettings{};
    EXPECT_FALSE(IsAllowedHttpsUrl("https://shop.example.com/a")); // nothing is allowed by default
}

TEST(OnlineText, AdvertEntriesBannersAndCoordinates)
{
    // The stem loses only a .wad or .sha ending, in either case. The cache name joins the last
    // folder to the file name up to its first dot, so a/b.c.d gives A\B, while a file name
    // starting with Announce gives plain ANNOUNCE.
    struct {
        const char* url;
        const char* stem;
        const char* cacheName;
    } entries[] = {
        {"https://cdn.example.com/adverts/promo1.wad", "https://cdn.example.com/adverts/promo1", "ADVERTS\\PROMO1"},
        {"https://cdn.example.com/adverts/promo1.SHA", "https://cdn.example.com/adverts/promo1", "ADVERTS\\PROMO1"},
        {"https://cdn.example.com/x/Announce_Spring", "https://cdn.example.com/x/Announce_Spring", "ANNOUNCE"},
        {"https://cdn.example.com/a/b.c.d", "https://cdn.example.com/a/b.c.d", "A\\B"},
    };
    for (const auto& c : entries) {
        const AdvertEntry entry = GetAdvertFileNames("", c.url);
        EXPECT_EQ(entry.urlStem, c.stem);
        EXPECT_EQ(GetAnnounceWadName(nullptr, entry), c.cacheName);
    }
    EXPECT_EQ(GetAnnounceWadName(".sha", GetAdvertFileNames("ADVERTS\\PROMO1.SHA", "")), "ADVERTS\\PROMO1.SHA");

    // Either separator ends a folder, and the name stops at its first dot.
    EXPECT_EQ(GetBaseName("A\\B/ADVERT_BANNER_SALE.TDX"), "ADVERT_BANNER_SALE");
    EXPECT_EQ(GetBaseName("A/B\\C.D.E"), "C");
    // URL or TEXT goes in after the kind of advert; an unknown prefix gives an empty key.
    struct {
        const char* name;
        const char* link;
        const char* text;
    } keys[] = {
        {"ADVERT_BANNER_SALE", "UI_ADVERT_BANNER_URL_SALE", "UI_ADVERT_BANNER_TEXT_SALE"},
        {"ADVERT_BANNER_DEFAULT", "UI_ADVERT_BANNER_URL_DEFAULT", "UI_ADVERT_BANNER_TEXT_DEFAULT"},
        {"ADVERT_FULLSCREEN_NORMAL_03", "UI_ADVERT_FULLSCREEN_URL_NORMAL_03", "UI_ADVERT_FULLSCREEN_TEXT_NORMAL_03"},
        {"SOMETHING", "", ""},
    };
    for (const auto& c : keys) {
        EXPECT_EQ(GetBannerKey(c.name, true), c.link);
        EXPECT_EQ(GetBannerKey(c.name, false), c.text);
    }
    const AdvertBanner sale = MakeAdvertBanner("ADVERT_BANNER_SALE.TDX");
    EXPECT_EQ(sale.image, "CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_BANNER_SALE");

    // Index 0 depends on the recorded match: 4 and 7 give CHALLENGE_07. Higher indexes give EXTRA
    // names, capped at 99.
    RecordCampaignMatch(4, 7);
    EXPECT_EQ(GetFullscreenUrlKey(0), "UI_ADVERT_FULLSCREEN_URL_CHALLENGE_07");
    EXPECT_EQ(GetFullscreenUrlKey(3), "UI_ADVERT_FULLSCREEN_URL_EXTRA_03");
    EXPECT_EQ(GetFullscreenUrlKey(250), "UI_ADVERT_FULLSCREEN_URL_EXTRA_99");
    EXPECT_EQ(GetFullscreenImageName(0), "CONTENT\\ART_ASSETS\\FRONTEND\\ADVERT_FULLSCREEN_CHALLENGE_07");
    // With 3 as the first value, index 0 has no key at all.
    RecordCampaignMatch(3, 1);
    EXPECT_EQ(GetFullscreenUrlKey(0), "");
    RecordCampaignMatch(0, 0);

    // The limits, 90 for latitude and 180 for longitude, are themselves accepted. 1e40 is a valid
    // number but too large for a float.
    struct {
        const char* text;
        bool latitude;
        bool ok;
        float value;
    } coordinates[] = {
        {"51.5", true, true, 51.5f},
        {"-0.12", false, true, -0.12f},
        {"90", true, true, 90.0f},
        {"90.01", true, false, 0},
        {"-180", false, true, -180.0f},
        {"181", false, false, 0},
        {"nan", true, false, 0},
        {"inf", false, false, 0},
        {"-Infinity", true, false, 0},
        {"", true, false, 0},
        {"abc", true, false, 0},
        {"1e40", false, false, 0},
    };
    for (const auto& c : coordinates) {
        float out = 0.0f;
        EXPECT_EQ(ReadCoordinate(c.text, c.latitude, out), c.ok) << c.text;
        // Refused rows carry a filler 0, so their output is not compared.
        if (c.ok) {
            EXPECT_FLOAT_EQ(out, c.value) << c.text;
        }
    }
}
