// The endpoints of the four web services (0 Adverts, 1 Locator, 2 Metrics, 3 Social) in three
// server configurations, and the builders that turn each call into a Ready WebRequest for the
// metrics manager's queue. Host names are configuration, empty by default: an empty host makes
// an empty URL, so the request fails at build time and nothing is ever sent.
#pragma once

#include "game/online/GameMetrics.h"
#include "game/online/WebRequest.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VOR::Metrics {

enum Service : int { SERVICE_ADVERTS = 0,
                     SERVICE_LOCATOR = 1,
                     SERVICE_METRICS = 2,
                     SERVICE_SOCIAL = 3 };

struct ServiceHosts {
    std::array<std::string, 4> own; // the makers' hosts per service (configurations 0 and 1)
    std::string publisher;          // one host for all services (configuration 2)
    std::string maps;               // the map web API's host
};
ServiceHosts& ServiceHostSettings();

int GetServerConfig();
void SetServerConfig(int index);
// The endpoint URL, or "" for an index out of range or an unconfigured host.
std::string ServiceEndpoint(int configuration, int service);

extern const char* const ADVERT_CONTRACT_NAMESPACE;

using RequestPtr = std::unique_ptr<QV::WebRequest>;

RequestPtr CreateGetLatestAdvertRequest();
RequestPtr CreateMakeTestClientRequest(const uint8_t* clientId);
RequestPtr CreateGetKeyRequest();
RequestPtr CreateLocateStoresRequest(float latitude, float longitude);
RequestPtr CreateGetUniqueIdRequest();
// Null for an index above 3.
RequestPtr CreateCheckAliveRequest(int service);

std::string UrlEncode(const std::string& text);
RequestPtr CreatePlacesAutocompleteRequest(const std::string& input, const std::string& key, bool sensor);
RequestPtr CreateGeocodeRequest(const std::string& address, bool sensor);
RequestPtr CreateStaticMapRequest(int selected, int width, int height, bool sensor, float latitude, float longitude,
                                  const std::vector<std::pair<float, float>>& stores);
RequestPtr CreateDownloadRequest(const std::string& url);
bool QueueDownload(const std::string& url, void (*done)(int32_t, int32_t, const uint8_t*, int32_t), int32_t value);

} // namespace VOR::Metrics
