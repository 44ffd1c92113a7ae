#include "game/online/ServiceEndpoints.h"

#include "game/online/MetricsManager.h"
#include "game/online/OnlineInterfaces.h"
#include "game/online/SoapRequestBody.h"

#include <cstdio>

namespace VOR::Metrics {

const char* const ADVERT_CONTRACT_NAMESPACE =
    "http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.Advert";

namespace {

int g_serverConfig = 2;
const int kPorts[3][4] = {{4435, 4436, 4437, 4438}, {807, 808, 809, 810}, {807, 808, 809, 810}};
const char* const kPaths[4] = {"/AdvertService.svc", "/LocatorService.svc", "/MetricService.svc",
                               "/SocialService.svc"};

QV::SoapRequestBody envelope(const char* operation, const char* ns)
{
    QV::SoapRequestBody body;
    body.TagOpen("s:Envelope", {{"xmlns:s", QV::SOAP_ENVELOPE_NAMESPACE}});
    body.TagOpen("s:Body");
    body.TagOpen(operation, {{"xmlns", ns}});
    return body;
}

RequestPtr finish(QV::SoapRequestBody& body, int service, const char* action)
{
    body.CloseAll();
    auto request = std::make_unique<QV::WebRequest>();
    QV::SoapRequest_Open(*request, body, ServiceEndpoint(g_serverConfig, service).c_str(), action, false);
    return request;
}

void element(QV::SoapRequestBody& body, const char* name, const std::string& text)
{
    body.TagOpen(name);
    body.Text(text);
    body.TagClose();
}

RequestPtr get(const std::string& url)
{
    auto request = std::make_unique<QV::WebRequest>();
    QV::WebRequest_OpenForText(*request, "", QV::WebRequest::GET, url.c_str(), false);
    return request;
}

std::string mapsBase()
{
    const std::string& host = ServiceHostSettings().maps;
    return host.empty() ? std::string() : "https://" + host;
}

} // namespace

ServiceHosts& ServiceHostSettings()
{
    static ServiceHosts hosts;
    return hosts;
}

int GetServerConfig() { return g_serverConfig; }
void SetServerConfig(int index) { g_serverConfig = index; }

std::string ServiceEndpoint(int configuration, int service)
{
    if (configuration < 0 || configuration > 2 || service < 0 || service > 3)
        return "";
    const ServiceHosts& hosts = ServiceHostSettings();
    const std::string& host = configuration == 2 ? hosts.publisher : hosts.own[service];
    if (host.empty())
        return "";
    return "https://" + host + ":" + std::to_string(kPorts[configuration][service]) + kPaths[service];
}

RequestPtr CreateGetLatestAdvertRequest()
{
    QV::SoapRequestBody body = envelope("GetLatestAdvert", "Adverts");
    uint8_t client[16] = {};
    GetClientId(client);
    if (QV::Metrics::Manager* manager = QV::Metrics::Manager::Get())
        manager->WriteClientHeader(body, client, ADVERT_CONTRACT_NAMESPACE);
    bool dynamicScreens = false;
    if (PlayerProfiles().PrimaryDynamicLoadingScreens(dynamicScreens)) {
        body.TagOpen("types", {{"xmlns:a", ADVERT_CONTRACT_NAMESPACE}});
        if (dynamicScreens)
            element(body, "a:AdvertType", "ADVERTS");
        element(body, "a:AdvertType", "PROMOS");
        body.TagClose();
    }
    return finish(body, SERVICE_ADVERTS, "Adverts/IAdvertService/GetLatestAdvert");
}

RequestPtr CreateMakeTestClientRequest(const uint8_t* clientId)
{
    QV::SoapRequestBody body = envelope("MakeTestClient", "Adverts");
    element(body, "id", QV::Metrics::GuidToString(clientId));
    return finish(body, SERVICE_ADVERTS, "Adverts/IAdvertService/MakeTestClient");
}

RequestPtr CreateGetKeyRequest()
{
    QV::SoapRequestBody body = envelope("GetKey", "Locator");
    const QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    body.TagOpen("p");
    body.Stream() << (manager ? manager->platform : -1);
    body.TagClose();
    return finish(body, SERVICE_LOCATOR, "Locator/ILocatorService/GetKey");
}

RequestPtr CreateLocateStoresRequest(float latitude, float longitude)
{
    QV::SoapRequestBody body = envelope("LocateStores", "Locator");
    body.TagOpen("latitude");
    body.Stream() << latitude;
    body.TagClose();
    body.TagOpen("longitude");
    body.Stream() << longitude;
    body.TagClose();
    return finish(body, SERVICE_LOCATOR, "Locator/ILocatorService/LocateStores");
}

RequestPtr CreateGetUniqueIdRequest()
{
    QV::SoapRequestBody body = envelope("ID", "M");
    const uint8_t zero[16] = {};
    if (QV::Metrics::Manager* manager = QV::Metrics::Manager::Get())
        manager->WriteClientHeader(body, zero);
    return finish(body, SERVICE_METRICS, "M/I/ID");
}

RequestPtr CreateCheckAliveRequest(int service)
{
    static const char* const names[4] = {"Adverts", "Locator", "M", "Social"};
    static const char* const actions[4] = {"Adverts/IAdvertService/CheckAlive", "Locator/ILocatorService/CheckAlive",
                                           "M/I/CA", "Social/ISocialService/CheckAlive"};
    if (service < 0 || service > 3)
        return nullptr;
    QV::SoapRequestBody body = envelope(service == SERVICE_METRICS ? "CA" : "CheckAlive", names[service]);
    return finish(body, service, actions[service]);
}

std::string UrlEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

RequestPtr CreatePlacesAutocompleteRequest(const std::string& input, const std::string& key, bool sensor)
{
    const std::string base = mapsBase();
    // The key comes from the locator service's answer; it is encoded so it cannot add parameters.
    return get(base.empty() ? base
                            : base + "/maps/api/place/autocomplete/xml?input=" + UrlEncode(input) +
                                  "&key=" + UrlEncode(key) + "&sensor=" + (sensor ? "true" : "false") +
                                  "&types=geocode");
}

RequestPtr CreateGeocodeRequest(const std::string& address, bool sensor)
{
    const std::string base = mapsBase();
    return get(base.empty() ? base
                            : base + "/maps/api/geocode/xml?address=" + UrlEncode(address) +
                                  "&sensor=" + (sensor ? "true" : "false"));
}

RequestPtr CreateStaticMapRequest(int selected, int width, int height, bool sensor, float latitude, float longitude,
                                  const std::vector<std::pair<float, float>>& stores)
{
    const std::string base = mapsBase();
    if (base.empty())
        return get("");
    std::ostringstream url;
    url << base << "/maps/api/staticmap?"
        << "size=" << width << "x" << height << "&format=png32&"
        << "markers=color:0x00FF00%7Clabel:U%7C" << latitude << "," << longitude << "&";
    for (std::size_t i = 0; i < stores.size(); ++i) {
        if (static_cast<int>(i) == selected)
            url << "markers=color:0xFF0000%7Clabel:M%7C";
        else
            url << "markers=color:0x0000FF%7Csize:small%7C";
        url << stores[i].first << "," << stores[i].second << "&";
    }
    url << "sensor=" << (sensor ? "true" : "false");
    return get(url.str());
}

RequestPtr CreateDownloadRequest(const std::string& url)
{
    RequestPtr request = get(url);
    QV::WebRequest_AddHeader(*request, "Content-Type", "application/octet-stream; charset=utf-8");
    return request;
}

bool QueueDownload(const std::string& url, void (*done)(int32_t, int32_t, const uint8_t*, int32_t), int32_t value)
{
    RequestPtr request = CreateDownloadRequest(url);
    // A refused request is freed here (the unique pointer).
    return QV::Metrics::QueueDataRequest(value, request, done);
}

} // namespace VOR::Metrics
