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

namespace VOR {
class CCardSpec;
class CDeckDefinition;
class CDuel;
class CPlayer;
} // namespace VOR

namespace VOR::Metrics {

enum ServiceState : int32_t { SERVICE_DOWN = 0,
                              SERVICE_CONNECTED = 1,
                              SERVICE_PROBING = 2 };

constexpr int METRIC_EVENT_COUNT = 30;
constexpr uint32_t SERVICE_RECHECK_MS = 5000;
constexpr uint32_t CLIENT_ID_REQUEST_MS = 60000;

// The main duel as the game flow sees it, for the duel events.
struct DuelView {
    const VOR::CDuel* duel = nullptr;            // the main duel, null when none
    int32_t flowGameType = 0;                    // the game flow's game type
    std::array<uint8_t, 4> mulliganDecided = {}; // by seat
};

// What a frame shows, for the time metrics.
struct FrameView {
    std::string menuPath; // the front end's current menu, "" when none
    bool deckManagerOpen = false;
    bool loading = false; // the application's loading flag
    // The flow is in a duel in state 0; the duel's own game-over and copy flags are checked here.
    bool duelInPlay = false;
    DuelView duel;
};

void Initialise(bool headlessOrAutomation);
void Update(uint32_t elapsedMs);
// Allocates nothing once the frame's records exist.
void FrameTick(uint32_t elapsedMs, const FrameView& view);
// False while the layer cannot stop yet; call again.
bool Shutdown();
bool IsCreated();
// The metrics manager lives on after Shutdown until its own shut-down completes in Update.
bool ManagerExists();

bool GetClientId(uint8_t out[16]);
void GetGameId(uint8_t out[16], uint64_t& number);
// Duel start: a new metrics game, and event 9 plus zero time events per player with a deck.
void OnDuelBegin(const DuelView& duel = {});
// Every new game-flow state but 5: event 10 per player, then the metrics game ends.
void OnGameStateChanged(int state, const DuelView& duel = {});

int32_t GetServiceState(int service);
void SetServiceState(int service, int32_t state);
bool RequestUniqueId();
bool MakeTestClient();
std::string GetMetricServiceUrl(int32_t reason);
void RecordAward(int32_t kind, int32_t number);
void RecordOptionsEvent(bool autoAssignDamage, int32_t aiDifficulty, bool hints, bool tips, bool simpleTargeting,
                        const std::string& menuPath);

// Deck editing (events 5, 6, 7): nothing without the deck, or for 5 and 6 without the card.
void RecordCardToMainDeck(const VOR::CDeckDefinition* deck, const VOR::CCardSpec* card);
void RecordCardToSideboard(const VOR::CDeckDefinition* deck, const VOR::CCardSpec* card);
void RecordDeckReset(const VOR::CDeckDefinition* deck);
// 0x02 red, 0x04 blue... from the deck's colour flags, else from its cards' colours.
uint16_t GetDeckColourFlags(const VOR::CDeckDefinition& deck);

// The metric match kind: from the current campaign match's type when there is one (types 1-10;
// others 0), else from the main duel's game type 0 or 1 (-1 = no main duel).
int32_t GetMatchKind(bool campaignMatch, int32_t campaignMatchType, int32_t mainDuelGameType);
// Events 8 and 27 or 29, for the primary local player (null: a player id with no seat bits).
void RecordCampaignMatch(int32_t progress, const std::wstring& matchName, int32_t matchNumber, int32_t matchKind,
                         const VOR::CPlayer* primary, int32_t flowGameType);
// Message boxes in a main duel (events 3 and 2), given the primary local player's focused card.
void RecordMessageBoxShown(const VOR::CPlayer& primary, const VOR::CCardSpec* focused, int32_t flowGameType);
void RecordMessageBoxClosed(int32_t layoutKind, const VOR::CPlayer& primary, const VOR::CCardSpec* focused,
                            int32_t contentNumber, int32_t button, int32_t flowGameType);

// A player event's id for a player of a duel.
uint32_t PlayerMetricId(const VOR::CPlayer& player, uint32_t event, int32_t flowGameType);
// Mapped game state of event 10.
int32_t MapGameState(int32_t state, bool teamLost);
uint32_t DuelPlayTime();

bool& MetricEventEnabled(int event);
// The id of a system event: 0x600000 + its number.
inline uint32_t SystemMetricId(uint32_t event) { return 0x600000u | (event & 0xFFu); }
// A player event's id from its parts (see the layer's table of bits).
uint32_t MakePlayerMetricId(uint32_t event, bool computer, bool remote, int runLevel, uint32_t flowGameType,
                            uint32_t duelGameType, uint32_t team, uint32_t place);

// The client-id request timer, for tests that shorten the wait.
uint64_t& ClientIdRequestTimer();

} // namespace VOR::Metrics
