/*
 * Answers the menu scripts' calls on the "metrics" object. A bound method pops its arguments from
 * the script stack, asks a service function or the metrics manager, pushes its answers and returns
 * how many it pushed, so that number has to match the pushes on every path. Banner calls share one
 * layout of six values and store texts one of four, with nil and zeros filling the places that do
 * not apply. The helpers at the top build these layouts, and the method table ties script names to
 * members.
 */
#include "game/online/MetricsCallBack.h"

#include "game/online/AdvertCache.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/MetricsText.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/StoreLocator.h"

#include "engine/maths/Random.h"
#include "engine/render/Image.h"
#include "engine/render/ImageMap.h"
#include "menu/draw/LubeImageRegistry.h"

using namespace VOR::Metrics;

namespace {

// Null before the manager is created and after it is destroyed, so the result has to be tested
// before use.
QV::Metrics::Manager* manager() { return QV::Metrics::Manager::Get(); }

bool optionOn()
{
    // Adverts count as on only when the call succeeds and also sets the flag. The && makes the
    // call run before the flag is read.
    bool on = false;
    return AdvertsEnabled(on) && on;
}

// A store index from the script: 0-9, else the binding's argument error.
uint32_t storeIndex(IStack& stack)
{
    // Pops the index from the stack, so it has to run before a caller pushes its answers. The
    // callers subscript the store array with the result and make no range test of their own.
    uint32_t index = 0;
    stack.PopU32(index);
    if (index >= MAX_STORES)
        stack.Error("store index out of range");
    return index;
}

// Pushes three values in every case: picture name, width and height, or nil, 0, 0 when there is no
// image. Callers add this 3 to their own count.
int pushSized(IStack& stack, qvImage* image, const std::string& name)
{
    if (!image) {
        stack.PushNil();
        stack.PushU16(0).PushU16(0);
        return 3;
    }
    // A zero size marks a picture that is not loaded yet. The call waits for it here, since the
    // size pushed below would otherwise be 0.
    if (image->width == 0 || image->height == 0)
        qv_Image_WaitUntilLoaded(image);
    stack.PushString(name);
    stack.PushU16(static_cast<uint16_t>(image->width)).PushU16(static_cast<uint16_t>(image->height));
    return 3;
}

// Pushes four values: text, picture name, width and height. A field that holds a braced URL stands
// for a picture, so the text is nil and the picture values follow. Any other field is pushed as
// text with nil, 0, 0 after it. The address text carries the phone number on a second line.
int storeText(IStack& stack, bool address)
{
    const uint32_t index = storeIndex(stack);
    const StoreRecord& store = StoreLocator().stores[index];
    const std::string& field = address ? store.address : store.name;
    if (!GetBracedUrl(field).empty()) {
        stack.PushNil();
        // The nil already pushed plus the three values of pushSized make the same 4 as the text
        // path below.
        return 1 + pushSized(stack, address ? store.addressImage : store.nameImage,
                             StoreImageName(address ? "ADDRESS" : "NAME", index));
    }
    stack.PushWideStringAsWidestr(ToWide(address ? field + "\n" + store.phone : field));
    stack.PushNil();
    stack.PushU16(0).PushU16(0);
    return 4;
}

// Pushes the six values of a banner: image name, text, nil for the text picture, its size as 0 and
// 0, then the link. GetRandomAdvertBanner falls back to this, so both have to keep the same order
// and count.
int pushDefaultBanner(IStack& stack)
{
    const AdvertBanner banner = MakeAdvertBanner(DEFAULT_BANNER_NAME);
    const std::wstring text = LookupText(banner.textKey);
    const std::string link = LookupTextUtf8(banner.urlKey);
    stack.PushString(banner.image);
    stack.PushWideStringAsWidestr(text);
    stack.PushNil();
    stack.PushU16(0).PushU16(0);
    stack.PushString(link);
    QV::NetLog(1, "GetDefaultAdvertBanner: Advert=%s; Text=\"%s\"; URL=%s", banner.image.c_str(), ToUtf8(text).c_str(),
               link.c_str());
    return 6;
}

// Pushes exactly one string. When the caller's condition does not hold or the key is empty, the
// text lookup is skipped and the script gets an empty string instead of nil.
int pushScreenUrl(IStack& stack, const std::string& key, bool answer)
{
    stack.PushString(answer && !key.empty() ? LookupTextUtf8(key) : "");
    return 1;
}

} // namespace

const LuaMethodEntry<CMetricsCallBack>* CMetricsCallBack::LuaMethods()
{
    using C = CMetricsCallBack;
    // Built once, on the first call, and kept for the life of the program, so the returned pointer
    // stays valid. The entry with a null name closes the table and has to stay last. The strings
    // are the names scripts call, including the triple n in the Annnounce pair, so a changed
    // spelling breaks the menus that use it.
    static const LuaMethodEntry<C> methods[] = {{"Execute_FlushMetrics", &C::Execute_FlushMetrics},
                                                {"Execute_GetGeocoding", &C::Execute_GetGeocoding},
                                                {"Execute_GetLatestAdvert", &C::Execute_GetLatestAdvert},
                                                {"Execute_GetStorePlaces", &C::Execute_GetStorePlaces},
                                                {"Execute_GetUniqueId", &C::Execute_GetUniqueId},
                                                {"Execute_MakeTestClient", &C::Execute_MakeTestClient},
                                                {"GetDefaultAdvertBanner", &C::GetDefaultAdvertBanner},
                                                {"GetRandomAdvertBanner", &C::GetRandomAdvertBanner},
                                                {"GetAdvertScreenImage", &C::GetAdvertScreenImage},
                                                {"GetAdvertScreenUrl", &C::GetAdvertScreenUrl},
                                                {"GetAnnnounceScreenImage", &C::GetAnnnounceScreenImage},
                                                {"GetAnnnounceScreenUrl", &C::GetAnnnounceScreenUrl},
                                                {"GetExtrasScreenImage", &C::GetExtrasScreenImage},
                                                {"GetExtrasScreenUrl", &C::GetExtrasScreenUrl},
                                                {"GetLanguage", &C::GetLanguage},
                                                {"GetMaxBufferedMetrics", &C::GetMaxBufferedMetrics},
                                                {"GetNumAddresses", &C::GetNumAddresses},
                                                {"GetNumBufferedMetrics", &C::GetNumBufferedMetrics},
                                                {"GetNumMetricIds", &C::GetNumMetricIds},
                                                {"GetOptOut", &C::GetOptOut},
                                                {"GetPlacesText", &C::GetPlacesText},
                                                {"GetPlatform", &C::GetPlatform},
                                                {"GetRegion", &C::GetRegion},
                                                {"GetSucceeded", &C::GetSucceeded},
                                                {"IsConnectedLocator", &C::IsConnectedLocator},
                                                {"IsConnectedSocial", &C::IsConnectedSocial},
                                                {"IsGettingAdverts", &C::IsGettingAdverts},
                                                {"GetStoreSearchText", &C::GetStoreSearchText},
                                                {"GetStoreName", &C::GetStoreName},
                                                {"GetStoreAddress", &C::GetStoreAddress},
                                                {"GetStoreMap", &C::GetStoreMap},
                                                {"GetStoreDistance", &C::GetStoreDistance},
                                                {"GetStoreTelephone", &C::GetStoreTelephone},
                                                {"GetStoreUrl", &C::GetStoreUrl},
                                                {"PlacesResultsReady", &C::PlacesResultsReady},
                                                {"PlacesReset", &C::PlacesReset},
                                                {"StoresDownloadActive", &C::StoresDownloadActive},
                                                {"StoresDownloadFailed", &C::StoresDownloadFailed},
                                                {"StoresDownloadValid", &C::StoresDownloadValid},
                                                {"OpenBrowser", &C::OpenBrowser},
                                                {"GetServerConfig", &C::GetServerConfig},
                                                {"SetServerConfig", &C::SetServerConfig},
                                                {"SetLanguage", &C::SetLanguage},
                                                {"SetOptOut", &C::SetOptOut},
                                                {"SetPlatform", &C::SetPlatform},
                                                {"SetRegion", &C::SetRegion},
                                                {nullptr}};
    return methods;
}

// Does nothing when there is no manager, and pushes nothing, so a script cannot tell from the call
// whether an upload was queued.
int CMetricsCallBack::Execute_FlushMetrics(IStack&)
{
    // An upload the player opted out of is not made: the opt-out stays as the player set it.
    if (QV::Metrics::Manager* m = manager(); m && !QV::Metrics::OptOut()) {
        uint8_t client[16];
        GetClientId(client);
        m->FlushMetrics(client);
    }
    return 0;
}

// Converts the popped wide text to UTF-8 for the request. Returning 0 tells the binding that no
// value was pushed.
int CMetricsCallBack::Execute_GetGeocoding(IStack& stack)
{
    std::wstring text;
    stack.PopWideString(text);
    RequestGeocoding(ToUtf8(text));
    return 0;
}

int CMetricsCallBack::Execute_GetLatestAdvert(IStack&)
{
    // Only raises a flag in the advert cache; this call starts no download itself.
    Adverts().resetRequested = true;
    return 0;
}

int CMetricsCallBack::Execute_GetStorePlaces(IStack& stack)
{
    std::wstring text;
    stack.PopWideString(text);
    RequestPlaces(ToUtf8(text));
    return 0;
}

int CMetricsCallBack::Execute_GetUniqueId(IStack&)
{
    RequestUniqueId();
    return 0;
}

int CMetricsCallBack::Execute_MakeTestClient(IStack&)
{
    MakeTestClient();
    return 0;
}

int CMetricsCallBack::GetDefaultAdvertBanner(IStack& stack) { return pushDefaultBanner(stack); }

// Picks one cached banner at random and pushes the six values described at pushDefaultBanner. Each
// fallback to the default banner is taken before anything is pushed here, since the default pushes
// a full set of its own and a mixture would shift the values the script reads.
int CMetricsCallBack::GetRandomAdvertBanner(IStack& stack)
{
    AdvertCache& cache = Adverts();
    QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get();
    if (cache.state != adComplete || !optionOn() || cache.banners.empty() || !registry)
        return pushDefaultBanner(stack);
    // The empty test above keeps the upper bound from becoming -1. With three banners the index is
    // asked for between 0 and 2.
    const AdvertBanner& banner =
        cache.banners[static_cast<std::size_t>(qv_RandomInt(0, static_cast<int>(cache.banners.size()) - 1))];
    // The picture is there when the mounted archives hold it or the menus already have it; the
    // image map's own "missing" answer only knows pictures loaded so far.
    std::string file;
    const bool present = FindAdvertImage(banner.image, file) || !registry->IsImageMissing(banner.image);
    // RequestImage is matched by ReleaseByName on each way out once it has returned a picture. A
    // new early return below this point needs that release too.
    qvImage* picture = present ? registry->RequestImage(banner.image) : nullptr;
    if (!picture)
        return pushDefaultBanner(stack);
    // Waits for a picture that has no size yet, so the sizes logged below are the real ones.
    if (picture->width == 0 || picture->height == 0)
        qv_Image_WaitUntilLoaded(picture);
    const std::string link = LookupTextUtf8(banner.urlKey);
    std::string textPicturePath;
    qvImage* textPicture = nullptr;
    if (GetBannerTextImage(banner, textPicturePath)) {
        // The text picture is only looked up, not requested, so it has no release of its own here.
        // When it cannot be found the banner picture is given back before falling to the default.
        textPicture = registry->FindImage(textPicturePath);
        if (!textPicture) {
            registry->ReleaseByName(banner.image);
            return pushDefaultBanner(stack);
        }
        if (textPicture->width == 0 || textPicture->height == 0)
            qv_Image_WaitUntilLoaded(textPicture);
        stack.PushString(banner.image);
        QV::NetLog(1, "GetRandomAdvertBanner: Advert=%s[%dx%d]; Text=%s[%dx%d]; URL=%s", banner.image.c_str(),
                   picture->width, picture->height, textPicturePath.c_str(), textPicture->width, textPicture->height,
                   link.c_str());
        // The banner's wording is inside a picture in this case: the text place is nil and the
        // picture's path and size follow. The other branch does the reverse, with the text first
        // and then nil, 0, 0.
        stack.PushNil();
        stack.PushString(textPicturePath);
        stack.PushU16(static_cast<uint16_t>(textPicture->width)).PushU16(static_cast<uint16_t>(textPicture->height));
    } else {
        const std::wstring text = LookupText(banner.textKey);
        stack.PushString(banner.image);
        QV::NetLog(1, "GetRandomAdvertBanner: Advert=%s[%dx%d]; Text=\"%s\"; URL=%s", banner.image.c_str(),
                   picture->width, picture->height, ToUtf8(text).c_str(), link.c_str());
        stack.PushWideStringAsWidestr(text);
        stack.PushNil();
        stack.PushU16(0).PushU16(0);
    }
    stack.PushString(link);
    // The script receives names and sizes, never the image pointer, so the reference can be given
    // back here.
    registry->ReleaseByName(banner.image);
    return 6;
}

// Pushes the path of fullscreen image 0. The path stays empty, but is still pushed, while the
// adverts are not complete or the option is off.
int CMetricsCallBack::GetAdvertScreenImage(IStack& stack)
{
    std::string path;
    if (Adverts().state == adComplete && optionOn())
        GetFullscreenImage(0, path);
    stack.PushString(path);
    return 1;
}

int CMetricsCallBack::GetAdvertScreenUrl(IStack& stack)
{
    // The key is worked out whatever the state, as it is an argument; the condition only decides
    // whether its text is looked up.
    return pushScreenUrl(stack, GetFullscreenUrlKey(0), Adverts().state == adComplete && optionOn());
}

// Unlike the advert and extras screens, this one does not wait for the advert cache to be
// complete. It looks for a fixed picture name and needs only the option to be on.
int CMetricsCallBack::GetAnnnounceScreenImage(IStack& stack)
{
    std::string path;
    if (optionOn())
        FindAdvertImage(std::string(ADVERT_FRONTEND_FOLDER) + "ANNOUNCE", path);
    stack.PushString(path);
    return 1;
}

int CMetricsCallBack::GetAnnnounceScreenUrl(IStack& stack)
{
    return pushScreenUrl(stack, "UI_ADVERT_ANNOUNCEMENT_URL", optionOn());
}

// Works as GetAdvertScreenImage does, with the index taken from the script; index 0 gives the same
// picture as that method.
int CMetricsCallBack::GetExtrasScreenImage(IStack& stack)
{
    uint32_t index = 0;
    stack.PopU32(index);
    std::string path;
    if (Adverts().state == adComplete && optionOn())
        GetFullscreenImage(index, path);
    stack.PushString(path);
    return 1;
}

int CMetricsCallBack::GetExtrasScreenUrl(IStack& stack)
{
    uint32_t index = 0;
    stack.PopU32(index);
    return pushScreenUrl(stack, GetFullscreenUrlKey(index), Adverts().state == adComplete && optionOn());
}

int CMetricsCallBack::GetLanguage(IStack& stack)
{
    // With no manager the getter gives -1, which the cast turns into 4294967295. A script sees
    // that number, not a negative one; platform and region behave alike.
    stack.PushU32(static_cast<uint32_t>(QV::Metrics::GetLanguage()));
    return 1;
}

int CMetricsCallBack::GetMaxBufferedMetrics(IStack& stack)
{
    // The size of the record buffer, 256 by default, or 0 when there is no manager.
    stack.PushS32(static_cast<int32_t>(QV::Metrics::GetBufferCapacity()));
    return 1;
}

int CMetricsCallBack::GetNumAddresses(IStack& stack)
{
    stack.PushS32(StoreLocator().storeCount);
    return 1;
}

int CMetricsCallBack::GetNumBufferedMetrics(IStack& stack)
{
    stack.PushS32(static_cast<int32_t>(QV::Metrics::GetBufferedCount()));
    return 1;
}

int CMetricsCallBack::GetNumMetricIds(IStack& stack)
{
    stack.PushU32(METRIC_EVENT_COUNT);
    return 1;
}

int CMetricsCallBack::GetOptOut(IStack& stack)
{
    // The opt-out is kept outside the manager, so this answer holds even when no manager exists.
    stack.PushBool(QV::Metrics::OptOut());
    return 1;
}

int CMetricsCallBack::GetPlacesText(IStack& stack)
{
    uint32_t index = 0;
    stack.PopU32(index);
    // The namespace has to be written out: inside this member the bare name would find the member
    // itself. The same goes for the other methods here that share a name with the function they
    // call.
    stack.PushWideStringAsWidestr(ToWide(VOR::Metrics::GetPlacesText(index)));
    return 1;
}

int CMetricsCallBack::GetPlatform(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(QV::Metrics::GetPlatform()));
    return 1;
}

int CMetricsCallBack::GetRegion(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(QV::Metrics::GetRegion()));
    return 1;
}

int CMetricsCallBack::GetSucceeded(IStack& stack)
{
    // Pushes the number 1 or 0, not a boolean. Lua treats 0 as true, so a script has to compare
    // the value.
    stack.PushU32(QV::Metrics::GetLastResult() == QV::Metrics::RESULT_OK ? 1u : 0u);
    return 1;
}

int CMetricsCallBack::IsConnectedLocator(IStack& stack)
{
    // Any state other than SERVICE_CONNECTED reads as not connected, including one still on its
    // way there.
    stack.PushBool(GetServiceState(SERVICE_LOCATOR) == SERVICE_CONNECTED);
    return 1;
}

int CMetricsCallBack::IsConnectedSocial(IStack& stack)
{
    stack.PushBool(GetServiceState(SERVICE_SOCIAL) == SERVICE_CONNECTED);
    return 1;
}

int CMetricsCallBack::IsGettingAdverts(IStack& stack)
{
    stack.PushBool(VOR::Metrics::IsGettingAdverts());
    return 1;
}

int CMetricsCallBack::GetStoreSearchText(IStack& stack)
{
    stack.PushWideStringAsWidestr(ToWide(StoreLocator().searchText));
    return 1;
}

int CMetricsCallBack::GetStoreName(IStack& stack) { return storeText(stack, false); }
int CMetricsCallBack::GetStoreAddress(IStack& stack) { return storeText(stack, true); }

int CMetricsCallBack::GetStoreMap(IStack& stack)
{
    // The index is popped once and serves both the image and its name, so the two always belong to
    // the same store.
    const uint32_t index = storeIndex(stack);
    return pushSized(stack, StoreLocator().stores[index].mapImage, StoreImageName("MAP", index));
}

int CMetricsCallBack::GetStoreDistance(IStack& stack)
{
    storeIndex(stack);
    stack.PushWideStringAsWidestr(L"");
    return 1;
}

int CMetricsCallBack::GetStoreTelephone(IStack& stack)
{
    const uint32_t index = storeIndex(stack);
    stack.PushWideStringAsWidestr(ToWide(StoreLocator().stores[index].phone));
    return 1;
}

int CMetricsCallBack::GetStoreUrl(IStack& stack)
{
    const uint32_t index = storeIndex(stack);
    stack.PushString(GetStorePageUrl(index));
    return 1;
}

int CMetricsCallBack::PlacesResultsReady(IStack& stack)
{
    stack.PushBool(VOR::Metrics::PlacesResultsReady());
    return 1;
}

int CMetricsCallBack::PlacesReset(IStack&)
{
    VOR::Metrics::PlacesReset();
    return 0;
}

int CMetricsCallBack::StoresDownloadActive(IStack& stack)
{
    stack.PushBool(VOR::Metrics::StoresDownloadActive());
    return 1;
}

int CMetricsCallBack::StoresDownloadFailed(IStack& stack)
{
    stack.PushBool(VOR::Metrics::StoresDownloadFailed());
    return 1;
}

int CMetricsCallBack::StoresDownloadValid(IStack& stack)
{
    stack.PushBool(VOR::Metrics::StoresDownloadValid());
    return 1;
}

// Opens a page only when lowering gives a non-empty address and that address is on the allowed
// list. The lowered string is both the one tested and the one opened, so the two cannot differ. A
// refusal is logged with the text as the script gave it, and the script gets no answer either way.
int CMetricsCallBack::OpenBrowser(IStack& stack)
{
    std::string url;
    stack.PopString(url);
    const std::string lowered = LowerSchemeAndHost(url);
    if (!lowered.empty() && IsAllowedWebUrl(lowered))
        OpenOverlayWebPage(lowered);
    else
        QV::NetLog(2, "OpenBrowser - Invalid URL \"%s\"", url.c_str());
    return 0;
}

int CMetricsCallBack::GetServerConfig(IStack& stack)
{
    stack.PushU32(static_cast<uint32_t>(VOR::Metrics::GetServerConfig()));
    return 1;
}

int CMetricsCallBack::SetServerConfig(IStack& stack)
{
    uint32_t value = 0;
    stack.PopU32(value);
    // Values above 2 are dropped without an error, and the earlier configuration stays in force.
    if (value <= 2)
        VOR::Metrics::SetServerConfig(static_cast<int>(value));
    return 0;
}

int CMetricsCallBack::SetLanguage(IStack& stack)
{
    uint32_t value = 0;
    stack.PopU32(value);
    // The bound equals the number of language names the manager knows, 0 to 8. A new language
    // needs both changed together.
    if (value < 9)
        QV::Metrics::SetLanguage(static_cast<int32_t>(value));
    return 0;
}

// Stores the flag and nothing more: records already in the buffer stay there, while the timed
// upload and the script's own flush are held back as long as it is set.
int CMetricsCallBack::SetOptOut(IStack& stack)
{
    bool value = false;
    stack.PopBool(value);
    QV::Metrics::SetOptOut(value);
    return 0;
}

int CMetricsCallBack::SetPlatform(IStack& stack)
{
    uint32_t value = 0;
    stack.PopU32(value);
    // Five platforms, 0 to 4: 4 is stored and 5 is ignored, leaving the old setting.
    if (value < 5)
        QV::Metrics::SetPlatform(static_cast<int32_t>(value));
    return 0;
}

int CMetricsCallBack::SetRegion(IStack& stack)
{
    uint32_t value = 0;
    stack.PopU32(value);
    // Six regions, 0 to 5, in the order of the manager's region names. Larger values are ignored.
    if (value < 6)
        QV::Metrics::SetRegion(static_cast<int32_t>(value));
    return 0;
}
