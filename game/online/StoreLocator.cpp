/*
 * Runs the store search and the place suggestions as chains of queued requests whose callbacks
 * write one shared state object. RequestGeocoding resets that state and sends the text;
 * onGeocoding passes the position to RequestStores; onStores parses the list and queues the
 * pictures, which onImage puts into the store records. Each step carries the search number, so
 * answers to an earlier search are dropped. Suggestions run beside this with their own numbers and
 * lock, and need the key that CheckPlacesKey obtains.
 */
#include "game/online/StoreLocator.h"

#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/MetricsText.h"
#include "game/online/ServiceEndpoints.h"

#include "engine/data/Xml.h"
#include "engine/render/Image.h"
#include "engine/render/ImageMap.h"
#include "menu/draw/LubeImageRegistry.h"

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace VOR::Metrics {

namespace {

StoreLocatorState g_locator;

// Only a transfer failure takes the service down, and only from the connected state. The callbacks
// call this first, so even an outdated answer reports a lost service.
void markServiceDown(int32_t result)
{
    if (result == QV::Metrics::RESULT_TRANSFER && GetServiceState(SERVICE_LOCATOR) == SERVICE_CONNECTED)
        SetServiceState(SERVICE_LOCATOR, SERVICE_DOWN);
}

// Reads the number at the front and ignores what follows: "12.5 km" gives 12.5, and text without a
// number gives 0.
float leadingNumber(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

// Collects one string for each description element. The size test comes before the append, so a
// string can pass 1024 by the rest of one piece; text of a 65th element is dropped.
class PlacesReader : public QV::XMLHandler<std::string> {
public:
    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>&) override
    {
        if (qName == "description" && results.size() < 64) {
            results.emplace_back();
            m_inside = true;
        }
    }
    void endElement(const std::string&, const std::string&, const std::string& qName) override
    {
        if (qName == "description")
            m_inside = false;
    }
    void characters(const std::string& text) override
    {
        if (m_inside && !results.empty() && results.back().size() < 1024)
            results.back() += text;
    }
    std::vector<std::string> results;

private:
    bool m_inside = false;
};

// Fills the record at storeCount as elements close and counts it only when a:Store closes, so an
// unfinished store is never counted.
class StoresReader : public QV::XMLHandler<std::string> {
public:
    explicit StoresReader(StoreLocatorState& locator) : m_state(locator) {}
    void startElement(const std::string&, const std::string&, const std::string&,
                      const QV::XMLAttributes<std::string>&) override
    {
        m_text.clear();
    }
    void endElement(const std::string&, const std::string&, const std::string& qName) override
    {
        if (m_state.storeCount >= MAX_STORES)
            return;
        StoreRecord& store = m_state.stores[static_cast<std::size_t>(m_state.storeCount)];
        if (qName == "b:string") {
            // Address lines of two characters or fewer are left out; the others are joined with
            // line breaks, without one in front of the first.
            if (m_text.size() > 2) {
                if (!store.address.empty())
                    store.address += "\n";
                store.address += m_text;
            }
        } else if (qName == "a:Name") {
            store.name = m_text;
        } else if (qName == "a:Latitude") {
            store.latitude = leadingNumber(m_text);
        } else if (qName == "a:Longitude") {
            store.longitude = leadingNumber(m_text);
        } else if (qName == "a:DistanceAwayInKilometres") {
            store.distance = m_text;
        } else if (qName == "a:Phone") {
            store.phone = m_text;
        } else if (qName == "a:LocationId") {
            store.locationId = m_text;
        } else if (qName == "a:AddressId") {
            store.addressId = m_text;
        } else if (qName == "a:OrganisationId") {
            store.organisationId = m_text;
        } else if (qName == "a:Store") {
            ++m_state.storeCount;
        }
    }
    void characters(const std::string& text) override
    {
        if (m_text.size() < 4096)
            m_text += text;
    }

private:
    StoreLocatorState& m_state;
    std::string m_text;
};

// The registry entry goes first because its name is read from the image, which may be gone after
// the release. The pointer is nulled, so a second call does nothing.
void releaseImage(qvImage*& image)
{
    if (!image)
        return;
    if (QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get(); registry && registry->HasRecord(image))
        registry->ReleaseByName(image->name);
    qv_Image_Release(image);
    image = nullptr;
}

void clearStore(StoreRecord& store)
{
    releaseImage(store.nameImage);
    releaseImage(store.addressImage);
    releaseImage(store.mapImage);
    store = StoreRecord{};
}

enum ImageKind { IMAGE_NAME = 0,
                 IMAGE_ADDRESS = 1,
                 IMAGE_MAP = 2 };
const char* const kImageKinds[3] = {"NAME", "ADDRESS", "MAP"};

// Packs the low 20 bits of the search number, the kind and the store index: search 3, map and
// index 5 give 3<<8 | 2<<4 | 5 = 805. Ten stores fit the four index bits, and 28 bits in all keep
// the result positive.
int32_t imageUser(uint32_t index, ImageKind kind)
{
    return static_cast<int32_t>((g_locator.search & 0xFFFFFu) << 8 | static_cast<uint32_t>(kind) << 4 | index);
}

// Unpacks what imageUser packed: 805 gives index 5, kind 2 and search 3. Unless these fit the
// current search and the data decodes, the field keeps what it had.
void onImage(int32_t result, int32_t length, const uint8_t* data, int32_t user)
{
    markServiceDown(result);
    // Lowered before the checks, so outdated and failed answers count as finished too. The test
    // for zero is needed because ResetStoreLocator clears the count while answers may still be on
    // their way.
    if (g_locator.pendingImages > 0)
        --g_locator.pendingImages;
    const uint32_t value = static_cast<uint32_t>(user);
    const uint32_t index = value & 15u, kind = value >> 4 & 15u;
    if ((value >> 8) != (g_locator.search & 0xFFFFFu) || index >= MAX_STORES || kind > IMAGE_MAP)
        return; // an answer for an earlier search
    if (result != QV::Metrics::RESULT_OK || !data || length <= 0)
        return;
    qvImage* image = DecodeStorePng(data, static_cast<std::size_t>(length), StoreImageName(kImageKinds[kind], index));
    if (!image)
        return;
    StoreRecord& store = g_locator.stores[index];
    qvImage*& field = kind == IMAGE_NAME ? store.nameImage : kind == IMAGE_ADDRESS ? store.addressImage
                                                                                   : store.mapImage;
    // The old image of this slot is released before the new one is registered, because both are
    // made with the same name and the registry releases by name.
    releaseImage(field);
    field = image;
    if (QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get())
        registry->AddImageRef(image);
}

// Queues the picture linked in the store's name or address text. False means that no answer will
// come and the pending count is unchanged.
bool requestLinkImage(uint32_t index, ImageKind kind)
{
    const StoreRecord& store = g_locator.stores[index];
    const std::string link = GetBracedUrl(kind == IMAGE_NAME ? store.name : store.address);
    if (link.empty())
        return false;
    if (!IsAllowedHttpsUrl(link)) {
        QV::NetLog(2, "Store locator: picture link of store %u refused (not https to an allowed host)", index);
        return false;
    }
    // Counted before queueing, so that an answer given during the call would find its own count to
    // lower.
    ++g_locator.pendingImages;
    if (QueueDownload(link, onImage, imageUser(index, kind)))
        return true;
    --g_locator.pendingImages; // refused downloads get no answer
    return false;
}

bool requestMap(uint32_t index)
{
    std::vector<std::pair<float, float>> positions;
    for (int i = 0; i < g_locator.storeCount; ++i)
        positions.emplace_back(g_locator.stores[static_cast<std::size_t>(i)].latitude,
                               g_locator.stores[static_cast<std::size_t>(i)].longitude);
    RequestPtr request = CreateStaticMapRequest(static_cast<int>(index), 256, 256, g_locator.sensor, g_locator.latitude,
                                                g_locator.longitude, positions);
    if (!request || QV::Metrics::ManagerAbsent())
        return false;
    ++g_locator.pendingImages;
    if (QV::Metrics::QueueDataRequest(imageUser(index, IMAGE_MAP), request, onImage))
        return true;
    --g_locator.pendingImages;
    return false;
}

// Parses into the records that ResetLocator emptied for this search, then asks for up to three
// pictures per store. The results of those calls can be ignored because each one corrects the
// pending count itself.
void onStores(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    markServiceDown(result);
    if (static_cast<uint32_t>(user) != g_locator.search)
        return;
    if (result == QV::Metrics::RESULT_OK && values && !values->empty()) {
        const std::string& text = (*values)[0];
        StoresReader reader(g_locator);
        if (XML2_Parse(text.c_str(), text.size(), reader, "store list") != 0)
            return;
        g_locator.searchState = LOCATOR_READY;
        for (uint32_t i = 0; i < static_cast<uint32_t>(g_locator.storeCount); ++i) {
            requestLinkImage(i, IMAGE_NAME);
            requestLinkImage(i, IMAGE_ADDRESS);
            requestMap(i);
        }
        return;
    }
    g_locator.searchState = LOCATOR_FAILED;
}

// The values come in the order of the paths given by RequestGeocoding, latitude first. They are
// read into locals, so g_locator changes only when both pass.
void onGeocoding(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    markServiceDown(result);
    if (static_cast<uint32_t>(user) != g_locator.search)
        return;
    float latitude = 0.0f, longitude = 0.0f;
    if (result == QV::Metrics::RESULT_OK && values && values->size() >= 2 && ReadCoordinate((*values)[0], true, latitude) &&
        ReadCoordinate((*values)[1], false, longitude)) {
        g_locator.latitude = latitude;
        g_locator.longitude = longitude;
        // A store request that cannot leave ends the search instead of leaving it searching.
        if (!RequestStores(latitude, longitude))
            g_locator.searchState = LOCATOR_FAILED;
        return;
    }
    g_locator.searchState = LOCATOR_FAILED;
}

void onPlacesKey(int32_t result, const std::vector<std::string>* values, int32_t)
{
    markServiceDown(result);
    if (result == QV::Metrics::RESULT_OK && values && !values->empty() && !(*values)[0].empty()) {
        g_locator.placesKey = (*values)[0];
        g_locator.keyState = KEY_OBTAINED;
    } else {
        g_locator.keyState = KEY_FAILED;
    }
}

// Answers may arrive out of order: if 5 is published before 4 arrives, 4 <= 5 drops the late one.
// A newer answer that failed or did not parse still publishes, as an empty list.
void onPlaces(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    markServiceDown(result);
    const uint32_t number = static_cast<uint32_t>(user);
    std::lock_guard<std::mutex> guard(g_locator.placesLock);
    // Only an answer newer than the one published replaces the list.
    if (number <= g_locator.placesAnswered)
        return;
    PlacesReader reader;
    if (result == QV::Metrics::RESULT_OK && values && !values->empty()) {
        std::string text = (*values)[0];
        const std::size_t declaration = text.find("?>");
        if (declaration != std::string::npos)
            text.erase(0, declaration + 2);
        if (XML2_Parse(text.c_str(), text.size(), reader, "places") != 0)
            reader.results.clear();
    }
    g_locator.placesAnswered = number;
    g_locator.placesResults = std::move(reader.results);
}

} // namespace

StoreLocatorState& StoreLocator() { return g_locator; }

std::string StoreImageName(const char* kind, uint32_t index)
{
    return MakeNumberedName(std::string("STORE_LOCATOR_") + kind + "_", index);
}

// out is written only on success. 91 fails as a latitude but passes as a longitude, and text after
// the number is ignored.
bool ReadCoordinate(const std::string& text, bool latitude, float& out)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value) || std::fabs(value) > (latitude ? 90.0 : 180.0))
        return false;
    out = static_cast<float>(value);
    return true;
}

// Only the header is read for the check, because a small file can unpack to a very large picture.
// The limit holds for each side: if it is 1024, 1024x1024 passes and 1025x10 does not.
qvImage* DecodeStorePng(const uint8_t* data, std::size_t size, const std::string& name)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        QV::NetLog(2, "Store locator: %s is not a PNG", name.c_str());
        return nullptr;
    }
    const uint32_t limit = ContentSettingsRef().maxPngSide;
    const bool fits = png.width <= limit && png.height <= limit;
    png_image_free(&png);
    if (!fits) {
        QV::NetLog(2, "Store locator: %s of %ux%u refused (larger than %u)", name.c_str(), png.width, png.height, limit);
        return nullptr;
    }
    return qv_Image_CreateFromPNG(data, size, name.c_str());
}

void CheckPlacesKey(uint32_t elapsedMs)
{
    // The key is asked of a locator service that has answered its probe; a failed key is asked
    // again only after the probe interval, so a service that answers without a key is not asked
    // every frame.
    if (GetServiceState(SERVICE_LOCATOR) != SERVICE_CONNECTED)
        return;
    if (g_locator.keyState == KEY_FAILED) {
        g_locator.keyRetryMs += elapsedMs;
        if (g_locator.keyRetryMs < SERVICE_RECHECK_MS)
            return;
    } else if (g_locator.keyState != KEY_NONE) {
        return;
    }
    // Starts a new wait: if this request is refused, a failed key waits the whole interval again,
    // while a key not yet asked for is tried at the next call.
    g_locator.keyRetryMs = 0;
    RequestPtr request = CreateGetKeyRequest();
    const std::vector<std::string> paths = {"/s:Envelope/s:Body/GetKeyResponse/GetKeyResult"};
    if (request && QV::Metrics::QueueValuesRequest(0, onPlacesKey, paths, request))
        g_locator.keyState = KEY_REQUESTING;
}

// Gives the request the next number, by which onPlaces orders the answers. Returns false until
// onPlacesKey has stored a key.
bool RequestPlaces(const std::string& text)
{
    if (g_locator.placesKey.empty())
        return false;
    RequestPtr request = CreatePlacesAutocompleteRequest(text, g_locator.placesKey, g_locator.sensor);
    if (!request || QV::Metrics::ManagerAbsent())
        return false;
    const uint32_t number = ++g_locator.placesRequested;
    const std::vector<std::string> paths = {""};
    return QV::Metrics::QueueValuesRequest(static_cast<int32_t>(number & 0x7FFFFFFF), onPlaces, paths, request);
}

// Raising the search number is what makes answers still on their way outdated. pendingImages
// stays, because those answers still lower it.
void ResetLocator()
{
    g_locator.searchState = LOCATOR_IDLE;
    g_locator.searchText.clear();
    g_locator.latitude = g_locator.longitude = NO_LOCATION;
    for (StoreRecord& store : g_locator.stores)
        clearStore(store);
    g_locator.storeCount = 0;
    ++g_locator.search;
}

// The search number is raised by ResetLocator rather than set back, so old answers do not match a
// new search.
void ResetStoreLocator()
{
    ResetLocator();
    g_locator.keyState = KEY_NONE;
    g_locator.keyRetryMs = 0;
    g_locator.placesKey.clear();
    g_locator.pendingImages = 0;
    std::lock_guard<std::mutex> guard(g_locator.placesLock);
    g_locator.placesRequested = g_locator.placesAnswered = 0;
    g_locator.placesResults.clear();
}

// The reset comes first, since it clears searchText and gives the search its number; text must
// therefore not refer to g_locator.searchText itself. If no request can be built, the state stays
// idle.
bool RequestGeocoding(const std::string& text)
{
    ResetLocator();
    g_locator.searchText = text;
    RequestPtr request = CreateGeocodeRequest(text, g_locator.sensor);
    if (!request)
        return false;
    g_locator.searchState = LOCATOR_SEARCHING;
    const std::vector<std::string> paths = {"/GeocodeResponse/result/geometry/location/lat",
                                            "/GeocodeResponse/result/geometry/location/lng"};
    if (QV::Metrics::QueueValuesRequest(static_cast<int32_t>(g_locator.search & 0x7FFFFFFF), onGeocoding, paths, request))
        return true;
    g_locator.searchState = LOCATOR_FAILED; // a refused request gets no answer
    return false;
}

// Sent under the current search number, so it continues the search that geocoding began;
// searchState is left to the caller.
bool RequestStores(float latitude, float longitude)
{
    RequestPtr request = CreateLocateStoresRequest(latitude, longitude);
    const std::vector<std::string> paths = {""};
    return request &&
           QV::Metrics::QueueValuesRequest(static_cast<int32_t>(g_locator.search & 0x7FFFFFFF), onStores, paths, request);
}

std::string GetStorePageUrl(uint32_t index)
{
    const std::string& host = ContentSettingsRef().storePageHost;
    if (index >= MAX_STORES || host.empty())
        return "";
    const StoreRecord& store = g_locator.stores[index];
    return "http://" + host + "/#brand=voran&a=location&p=" + UrlEncode(g_locator.searchText) +
           "&loc=" + UrlEncode(store.locationId) + "&orgid=" + UrlEncode(store.organisationId) +
           "&addrid=" + UrlEncode(store.addressId);
}

std::string GetPlacesText(uint32_t index)
{
    std::lock_guard<std::mutex> guard(g_locator.placesLock);
    return index < g_locator.placesResults.size() ? g_locator.placesResults[index] : "";
}

// The test for zero is needed because both counters start equal. With 3 asked and 2 answered the
// result is false until answer 3 arrives.
bool PlacesResultsReady()
{
    std::lock_guard<std::mutex> guard(g_locator.placesLock);
    return g_locator.placesRequested == g_locator.placesAnswered && g_locator.placesRequested != 0;
}

// Makes PlacesResultsReady false at least until the next RequestPlaces; the old texts stay in the
// list.
void PlacesReset()
{
    std::lock_guard<std::mutex> guard(g_locator.placesLock);
    g_locator.placesRequested = g_locator.placesAnswered = 0;
}

// Pictures still on their way keep this true after the list is ready, and after ResetLocator as
// well.
bool StoresDownloadActive() { return g_locator.searchState == LOCATOR_SEARCHING || g_locator.pendingImages > 0; }
bool StoresDownloadValid() { return g_locator.searchState == LOCATOR_READY && g_locator.pendingImages == 0; }
bool StoresDownloadFailed() { return g_locator.searchState == LOCATOR_FAILED; }

} // namespace VOR::Metrics
