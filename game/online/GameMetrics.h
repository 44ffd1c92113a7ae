// VOR::Metrics: the game's side of the metrics manager. It creates the manager at start-up,
// drives it each frame (requests start only at network run level 1), probes the four services
// until they answer, asks the metric service for a client id when the profile has none, turns
// frame time, awards and options into metric records keyed by the player's client id, and shuts
// the manager down at exit. Headless and automation runs use configuration 0, no URL provider
// (nothing is uploaded) and the all-0xFF client id. Main thread only.
#pragma once

#include "game/online/OnlineInterfaces.h"

#include <array>
#include <cstdint>
#include <string>

namespace VOR::Metrics {

enum ServiceState : int32_t { SERVICE_DOWN = 0,
                              SERVICE_CONNECTED = 1,
                              SERVICE_PROBING = 2 };

constexpr int METRIC_EVENT_COUNT = 30;
constexpr uint32_t SERVICE_RECHECK_MS = 5000;
constexpr uint32_t CLIENT_ID_REQUEST_MS = 60000;

// What a frame shows, for the time metrics.
struct FrameView {
    std::string menuPath; // the front end's current menu, "" when none
    bool deckManagerOpen = false;
    bool loading = false; // the application's loading flag
    bool duelInPlay = false;
};

void Initialise(bool headlessOrAutomation);
void Update(uint32_t elapsedMs);
void FrameTick(uint32_t elapsedMs, const FrameView& view);
// False while the layer cannot stop yet; call again.
bool Shutdown();
bool IsCreated();

bool GetClientId(uint8_t out[16]);
void GetGameId(uint8_t out[16], uint64_t& number);
void OnDuelBegin();
void OnGameStateChanged(int state);

int32_t GetServiceState(int service);
void SetServiceState(int service, int32_t state);
bool RequestUniqueId();
bool MakeTestClient();
std::string GetMetricServiceUrl(int32_t reason);
void RecordAward(int32_t kind, int32_t number);
void RecordOptionsEvent(bool autoAssignDamage, int32_t aiDifficulty, bool hints, bool tips, bool simpleTargeting,
                        const std::string& menuPath);

bool& MetricEventEnabled(int event);
// The id of a system event: 0x600000 + its number.
inline uint32_t SystemMetricId(uint32_t event) { return 0x600000u | (event & 0xFFu); }
// A player event's id from its parts (see the layer's table of bits).
uint32_t MakePlayerMetricId(uint32_t event, bool computer, bool remote, int runLevel, uint32_t flowGameType,
                            uint32_t duelGameType, uint32_t team, uint32_t place);

// The client-id request timer, for tests that shorten the wait.
uint64_t& ClientIdRequestTimer();

} // namespace VOR::Metrics
