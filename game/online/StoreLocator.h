// The store locator: place suggestions while the user types (the map web API's autocomplete,
// with the key the locator service hands out), and a store search: the typed place is geocoded,
// the locator service lists up to ten stores near it, and each store's static map and any
// braced name or address picture are fetched, decoded and registered in the menu image map as
// STORE_LOCATOR_MAP_nn, STORE_LOCATOR_NAME_nn and STORE_LOCATOR_ADDRESS_nn.
// Only the newest suggestion answer publishes. Picture links must be https to an allowed host,
// and PNGs are checked for their size before decoding. Geocoded positions must be finite and in
// range. A refused or failed picture download still lowers the pending count. Main thread only;
// the suggestion list is read under its lock.
#pragma once

#include "engine/system/Thread.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct qvImage;

namespace VOR::Metrics {

enum LocatorState : int32_t { LOCATOR_IDLE = 0,
                              LOCATOR_SEARCHING = 1,
                              LOCATOR_FAILED = 2,
                              LOCATOR_READY = 3 };
enum PlacesKeyState : int32_t { KEY_NONE = 0,
                                KEY_REQUESTING = 1,
                                KEY_FAILED = 2,
                                KEY_OBTAINED = 3 };

constexpr int MAX_STORES = 10;
constexpr float NO_LOCATION = 3.4028235e38f;

struct StoreRecord {
    float latitude = 0.0f, longitude = 0.0f;
    std::string name, address, distance, phone, locationId, organisationId, addressId;
    qvImage* nameImage = nullptr; // one reference each, also registered in the menu image map
    qvImage* addressImage = nullptr;
    qvImage* mapImage = nullptr;
};

struct StoreLocatorState {
    int32_t searchState = LOCATOR_IDLE;
    int32_t keyState = KEY_NONE;
    std::string placesKey;
    std::string searchText;
    float latitude = NO_LOCATION, longitude = NO_LOCATION;
    std::array<StoreRecord, MAX_STORES> stores;
    int32_t storeCount = 0;
    uint32_t pendingImages = 0;
    uint32_t placesRequested = 0;
    uint32_t placesAnswered = 0;
    std::vector<std::string> placesResults;
    std::mutex placesLock;
    bool sensor = false;
    uint32_t keyRetryMs = 0;
    uint32_t search = 0; // tells a store answer from one of an earlier search
};
StoreLocatorState& StoreLocator();

// Once a frame: asks the locator service for the map web API's key (see the .cpp).
void CheckPlacesKey(uint32_t elapsedMs);
bool RequestPlaces(const std::string& text);
bool RequestGeocoding(const std::string& text);
bool RequestStores(float latitude, float longitude);
void ResetLocator();
// Everything back to the program-start state (the key too).
void ResetStoreLocator();
std::string GetStorePageUrl(uint32_t index);
std::string StoreImageName(const char* kind, uint32_t index); // kind "MAP", "NAME", "ADDRESS"
// The suggestion at that index ("" past the end), under the lock.
std::string GetPlacesText(uint32_t index);
bool PlacesResultsReady();
void PlacesReset();
bool StoresDownloadActive();
bool StoresDownloadValid();
bool StoresDownloadFailed();
// The position text read as a number, checked: false for NaN, infinities and out-of-range
// values (latitude within ±90, longitude within ±180).
bool ReadCoordinate(const std::string& text, bool latitude, float& out);
// Decodes a PNG after checking its size against the limit; null when refused.
qvImage* DecodeStorePng(const uint8_t* data, std::size_t size, const std::string& name);

} // namespace VOR::Metrics
