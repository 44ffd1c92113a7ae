#include "game/online/GameMetrics.h"

#include "game/online/AdvertCache.h"
#include "game/online/MetricsManager.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/SocialPoster.h"
#include "game/online/StoreLocator.h"

#include "engine/system/Thread.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace VOR::Metrics {

namespace {

struct LayerState {
    bool created = false;
    bool headless = false;
    std::array<bool, METRIC_EVENT_COUNT> enabled = [] {
        std::array<bool, METRIC_EVENT_COUNT> all{};
        all.fill(true);
        return all;
    }();
    std::array<int32_t, 4> services = {};
    std::array<uint64_t, 4> recheck = {};
    uint64_t clientIdTimer = 0;
    uint32_t duelPlayTime = 0;
    std::array<uint8_t, 16> netGameId = {};
    uint64_t netGameNumber = 0;
};
LayerState g;

INetworkStatus g_defaultNetwork;
IPlayerProfiles g_defaultProfiles;
INetworkStatus* g_network = nullptr;
IPlayerProfiles* g_profiles = nullptr;

const char* const kIdPath = "/s:Envelope/s:Body/IDResponse/IDResult";

bool contains(const std::string& text, const char* part)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(part) != std::string::npos;
}

bool enabled(uint32_t id)
{
    const uint32_t event = id & 0xFF;
    return event < METRIC_EVENT_COUNT && g.enabled[event] && QV::Metrics::Manager::Get();
}

void addTime(uint32_t event, uint64_t time, const std::string& key)
{
    const uint32_t id = SystemMetricId(event);
    if (!enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    QV::Metrics::AddMetric64(client, QV::Metrics::BEHAVIOUR_ACCUMULATE, id, time, key.empty() ? nullptr : key.c_str());
}

void onServiceProbed(int32_t result, const std::vector<std::string>*, int32_t service)
{
    QV::NetLog(0, "Connection refresh %s", result == 0 ? "succeeded" : "failed");
    if (service >= 0 && service < 4)
        g.services[service] = result == 0 ? SERVICE_CONNECTED : SERVICE_DOWN;
}

void onUniqueId(int32_t result, const std::vector<std::string>* values, int32_t)
{
    if (result == QV::Metrics::RESULT_TRANSFER && g.services[SERVICE_METRICS] == SERVICE_CONNECTED)
        g.services[SERVICE_METRICS] = SERVICE_DOWN;
    std::array<uint8_t, 16> id = {};
    // The answer is checked before it becomes the profile's identity: anything but GUID text
    // (or the all-zero id, which means none) is refused.
    if (result == QV::Metrics::RESULT_OK && values && !values->empty() && QV::Metrics::GuidFromString((*values)[0], id) &&
        std::any_of(id.begin(), id.end(), [](uint8_t b) { return b != 0; }))
        PlayerProfiles().SetPrimaryClientId(id);
    else
        QV::NetLog(2, "VOR::Metrics::OnUniqueId - No usable client id in the answer");
    g.clientIdTimer = 0;
}

void refreshServices(uint32_t elapsed)
{
    for (int service = 0; service < 4; ++service) {
        if (g.services[service] != SERVICE_DOWN)
            continue;
        g.recheck[service] += elapsed;
        if (g.recheck[service] < SERVICE_RECHECK_MS)
            continue;
        RequestPtr request = CreateCheckAliveRequest(service);
        QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
        if (!request || !manager || !manager->QueueRequest(request, nullptr, onServiceProbed, nullptr, service))
            continue; // retried next frame
        g.services[service] = SERVICE_PROBING;
        g.recheck[service] = 0;
    }
}

void updateClientIdRequest(uint32_t elapsed)
{
    uint8_t client[16];
    const bool found = GetClientId(client);
    if (!found || std::any_of(client, client + 16, [](uint8_t b) { return b != 0; }) ||
        g.services[SERVICE_METRICS] != SERVICE_CONNECTED)
        return;
    if (g.clientIdTimer >> 32)
        return;
    if ((g.clientIdTimer & 0xFFFFFFFFu) <= CLIENT_ID_REQUEST_MS) {
        g.clientIdTimer += elapsed;
        // A sent request holds the timer above the limit until its answer resets it, so a
        // frame that lands exactly on the limit (or a zero-length frame) sends no second one.
        if (g.clientIdTimer > CLIENT_ID_REQUEST_MS - 1)
            g.clientIdTimer = RequestUniqueId() ? CLIENT_ID_REQUEST_MS + 1 : 0;
    }
}

bool runLevelOne() { return NetworkStatus().RunLevel() == 1; }

} // namespace

void SetNetworkStatus(INetworkStatus* status) { g_network = status; }
void SetPlayerProfiles(IPlayerProfiles* profiles) { g_profiles = profiles; }
INetworkStatus& NetworkStatus() { return g_network ? *g_network : g_defaultNetwork; }
IPlayerProfiles& PlayerProfiles() { return g_profiles ? *g_profiles : g_defaultProfiles; }

void Initialise(bool headlessOrAutomation)
{
    g = LayerState{};
    ResetAdvertCache();
    ResetStoreLocator();
    g.created = QV::Metrics::Manager::Create();
    g.headless = headlessOrAutomation;
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    if (headlessOrAutomation) {
        SetServerConfig(0);
    } else {
        InitialiseAdverts();
        SetServerConfig(2);
        if (manager)
            manager->urlProvider = GetMetricServiceUrl;
    }
    qvDateTime now;
    qv_GetLocalDateTime(now);
    QV::NetLog(1,
               "VOR::Metrics::Initialise - System Time = %02d/%02d/%d @ %02d:%02d:%02d.%03d (Day = %d of month %d; %d "
               "of year); Region=%s; Language=%s; Platform=%s",
               now.day, now.month, now.year, now.hour, now.minute, now.second, now.millisecond, now.day, now.month,
               now.dayOfYear, QV::Metrics::RegionName(manager ? manager->region : -1),
               QV::Metrics::LanguageName(manager ? manager->language : -1),
               QV::Metrics::PlatformName(manager ? manager->platform : -1));
}

bool IsCreated() { return g.created; }

void Update(uint32_t elapsedMs)
{
    if (QV::Metrics::Manager::Get())
        QV::Metrics::Manager::UpdateAndRelease(elapsedMs, runLevelOne());
    if (!g.created)
        return;
    refreshServices(elapsedMs);
    updateClientIdRequest(elapsedMs);
    // Headless and automation runs fetch no online content.
    if (!g.headless) {
        CheckPlacesKey(elapsedMs);
        AdvertsStep();
        SocialPoster_CheckTimeout();
    }
}

void FrameTick(uint32_t elapsedMs, const FrameView& view)
{
    if (!g.created || contains(view.menuPath, "cheatmenus.clienttest"))
        return;
    addTime(25, elapsedMs, "");
    if (!view.menuPath.empty())
        addTime(24, elapsedMs, view.menuPath);
    if (view.deckManagerOpen) {
        addTime(16, elapsedMs, "");
    } else if (view.loading || contains(view.menuPath, "loading_screen")) {
        addTime(18, elapsedMs, "");
    } else if (view.duelInPlay) {
        g.duelPlayTime += elapsedMs;
    } else {
        addTime(17, elapsedMs, "");
        static const char* const tracked[] = {"upsell",
                                              "advert",
                                              "menus.frontend.main_menu",
                                              "menus.frontend.single_player",
                                              "menus.player_status.profile_layout_01",
                                              "redeem"};
        for (const char* screen : tracked) {
            if (contains(view.menuPath, screen)) {
                addTime(15, elapsedMs, (view.menuPath.empty() ? "[UNKNOWN_SCREEN]" : view.menuPath) + "#Default");
                break;
            }
        }
    }
}

bool Shutdown()
{
    if (!g.created)
        return true;
    // The advert workers only read and write the cache folder: they end soon.
    while (!UnmountAdverts())
        Sleep(1);
    uint8_t client[16];
    GetClientId(client);
    if (QV::Metrics::Manager* manager = QV::Metrics::Manager::Get()) {
        manager->FlushMetrics(client);
        manager->WaitForSend(runLevelOne());
        manager->StartShutdown();
    }
    g.created = false;
    return true;
}

bool GetClientId(uint8_t out[16])
{
    std::memset(out, 0, 16);
    if (g.headless) {
        std::memset(out, 0xFF, 16);
        return true;
    }
    std::array<uint8_t, 16> id = {};
    if (!PlayerProfiles().PrimaryClientId(id))
        return false;
    std::memcpy(out, id.data(), 16);
    return true;
}

void GetGameId(uint8_t out[16], uint64_t& number)
{
    std::array<uint8_t, 16> id = {};
    if (NetworkStatus().RunLevel() == 3 && NetworkStatus().Match(id, number)) {
        std::memcpy(out, id.data(), 16);
        return;
    }
    GetClientId(out);
    number = QV::Metrics::MakeTimeStampId();
}

void OnDuelBegin()
{
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    if (!manager)
        return;
    uint8_t client[16], game[16];
    uint64_t number = 0;
    GetClientId(client);
    GetGameId(game, number);
    manager->BeginGame(client, game, number);
    g.duelPlayTime = 0;
}

void OnGameStateChanged(int)
{
    if (QV::Metrics::Manager* manager = QV::Metrics::Manager::Get()) {
        uint8_t client[16];
        GetClientId(client);
        manager->EndGame(client);
    }
    g.netGameId = {};
    g.netGameNumber = 0;
}

int32_t GetServiceState(int service) { return service >= 0 && service < 4 ? g.services[service] : SERVICE_DOWN; }
void SetServiceState(int service, int32_t state)
{
    if (service >= 0 && service < 4)
        g.services[service] = state;
}

bool RequestUniqueId()
{
    RequestPtr request = CreateGetUniqueIdRequest();
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    const std::vector<std::string> paths = {kIdPath};
    return request && manager && manager->QueueRequest(request, nullptr, onUniqueId, &paths, 0);
}

bool MakeTestClient()
{
    uint8_t client[16];
    GetClientId(client);
    RequestPtr request = CreateMakeTestClientRequest(client);
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    return request && manager && manager->QueueRequest(request, nullptr, nullptr, nullptr, 0);
}

std::string GetMetricServiceUrl(int32_t)
{
    const int configuration = GetServerConfig();
    return configuration >= 0 && configuration < 3 ? ServiceEndpoint(configuration, SERVICE_METRICS) : "";
}

void RecordAward(int32_t kind, int32_t number)
{
    const uint32_t id = SystemMetricId(12);
    if (!enabled(id))
        return;
    QV::Metrics::MetricRecord record;
    record.idWord = QV::Metrics::MakeIdWord(QV::Metrics::BEHAVIOUR_CREATE, QV::Metrics::TYPE_PACKED32x32, id);
    record.value = static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32 | static_cast<uint32_t>(number);
    uint8_t client[16];
    GetClientId(client);
    QV::Metrics::AddMetric(client, record);
}

void RecordOptionsEvent(bool autoAssignDamage, int32_t aiDifficulty, bool hints, bool tips, bool simpleTargeting,
                        const std::string& menuPath)
{
    uint8_t client[16];
    GetClientId(client);
    const uint32_t id13 = SystemMetricId(13);
    if (enabled(id13)) {
        const uint8_t lanes[6] = {static_cast<uint8_t>(autoAssignDamage), static_cast<uint8_t>(aiDifficulty),
                                  static_cast<uint8_t>(hints), static_cast<uint8_t>(tips),
                                  static_cast<uint8_t>(simpleTargeting), 0};
        QV::Metrics::AddMetricBytes(client, QV::Metrics::BEHAVIOUR_DUPLICATE, id13, lanes);
    }
    const uint32_t id14 = SystemMetricId(14);
    if (enabled(id14) && (contains(menuPath, "main_menu") || contains(menuPath, "initial_difficulty")))
        QV::Metrics::AddMetric64(client, QV::Metrics::BEHAVIOUR_CREATE, id14, static_cast<uint32_t>(aiDifficulty),
                                 nullptr);
}

bool& MetricEventEnabled(int event)
{
    static bool outOfRange = false;
    outOfRange = false;
    return event >= 0 && event < METRIC_EVENT_COUNT ? g.enabled[event] : outOfRange;
}

uint32_t MakePlayerMetricId(uint32_t event, bool computer, bool remote, int runLevel, uint32_t flowGameType,
                            uint32_t duelGameType, uint32_t team, uint32_t place)
{
    return (event & 0xFF) | (computer ? 1u : 0u) << 8 | (remote ? 1u : 0u) << 9 | (runLevel == 3 ? 1u : 0u) << 10 |
           (flowGameType & 15u) << 11 | (duelGameType & 3u) << 15 | (team & 3u) << 17 | (place & 3u) << 19 |
           1u << 22;
}

uint64_t& ClientIdRequestTimer() { return g.clientIdTimer; }

} // namespace VOR::Metrics
