/*
 * Turns game events and elapsed time into numbered metric records for the metrics manager, and
 * keeps track of four online services. One shared state holds the event switches, service states
 * and timers; Initialise replaces it, and the regular work stops once Shutdown succeeds. Update
 * runs the manager, probes services that are down and requests a client id when the profile has
 * none. FrameTick books each frame's time to the current screen or duel, while the duel and Record
 * functions add records at single moments. Recorders build an id, test its event switch and add
 * the record under the client id.
 */
#include "game/online/GameMetrics.h"

#include "game/online/AdvertCache.h"
#include "game/online/MetricsManager.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/SocialPoster.h"
#include "game/online/StoreLocator.h"

#include "engine/system/Language.h"
#include "engine/system/Thread.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace VOR::Metrics {

namespace {

// Initialise assigns a fresh object, so the defaults here are also the values after each
// initialisation.
struct LayerState {
    bool created = false;
    bool headless = false;
    std::array<bool, METRIC_EVENT_COUNT> enabled = [] {
        std::array<bool, METRIC_EVENT_COUNT> all{};
        all.fill(true);
        return all;
    }();
    std::array<int32_t, 4> services = {};
    // Milliseconds a service has spent down since its last probe. The count stands still in the
    // other states.
    std::array<uint64_t, 4> recheck = {};
    // Counts milliseconds in its low 32 bits while a client id is missing. A value above the
    // request limit means a request is waiting for its answer; 0 starts the count again.
    uint64_t clientIdTimer = 0;
    // Milliseconds of main-duel play, counted once per frame however many players there are.
    uint32_t duelPlayTime = 0;
    std::array<uint8_t, 16> netGameId = {};
    uint64_t netGameNumber = 0;
};
LayerState g;

// These stand in while no implementation is set, so the accessors can return a reference and their
// callers need no null test.
INetworkStatus g_defaultNetwork;
IPlayerProfiles g_defaultProfiles;
// Borrowed pointers: the object must stay alive until another one, or null, is set in its place.
INetworkStatus* g_network = nullptr;
IPlayerProfiles* g_profiles = nullptr;

const char* const kIdPath = "/s:Envelope/s:Body/IDResponse/IDResult";

// Case-insensitive substring test; part is lower case. Allocates nothing (a frame's tests).
bool contains(const std::string& text, const char* part)
{
    const size_t n = std::strlen(part);
    if (n > text.size())
        return false;
    // The bound is a sum, so nothing unsigned is subtracted. With text "Main_Menu" and part "menu"
    // the last start tried is 5, since 5 + 4 = 9, and that is where the match is found. An empty
    // part matches at once.
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t j = 0;
        // tolower is undefined for negative values other than EOF, so bytes above 127 must go
        // through unsigned char first.
        while (j < n && std::tolower(static_cast<unsigned char>(text[i + j])) == part[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

// The switch belongs to the event in the low byte, whatever the other bits of the id hold. It is
// also false without a manager, so recorders that pass this test need no check of their own for
// one.
bool enabled(uint32_t id)
{
    const uint32_t event = id & 0xFF;
    return event < METRIC_EVENT_COUNT && g.enabled[event] && QV::Metrics::Manager::Get();
}

// The frame's records are built in one reused record, so that a frame whose records are
// already buffered allocates nothing (its key keeps its capacity from frame to frame).
QV::Metrics::MetricRecord& scratchRecord(uint32_t idWord, uint64_t value)
{
    // All callers share this object, so a returned record has to be filled and handed on before
    // the next call, and from one thread only.
    static QV::Metrics::MetricRecord record;
    record.idWord = idWord;
    record.value = value;
    record.key.clear();
    record.text.clear();
    record.count = 0;
    record.time = 0;
    return record;
}

// Books time under a system-wide id, with no player in it. The key is the given text plus the
// optional suffix; an empty key is allowed.
void addTime(uint32_t event, uint64_t time, const std::string& key, const char* suffix = nullptr)
{
    const uint32_t id = SystemMetricId(event);
    if (!enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    QV::Metrics::MetricRecord& record =
        scratchRecord(QV::Metrics::MakeIdWord(QV::Metrics::BEHAVIOUR_ACCUMULATE, QV::Metrics::TYPE_PACKED64, id), time);
    record.key.append(key);
    if (suffix)
        record.key.append(suffix);
    QV::Metrics::AddMetric(client, record);
}

// Packs two counters into one value, high in bits 32 to 63: high 1 and low 16 give
// 0x0000000100000010. The widening must come before the shift, as shifting a 32-bit value by 32 is
// undefined.
void addPlayer32x32(uint32_t id, uint32_t high, uint32_t low, uint32_t behaviour)
{
    if (!enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    QV::Metrics::AddMetric(client, scratchRecord(QV::Metrics::MakeIdWord(behaviour, QV::Metrics::TYPE_PACKED32x32, id),
                                                 static_cast<uint64_t>(high) << 32 | low));
}

void addPlayer64(uint32_t id, uint64_t value, uint32_t behaviour)
{
    if (!enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    QV::Metrics::AddMetric(client,
                           scratchRecord(QV::Metrics::MakeIdWord(behaviour, QV::Metrics::TYPE_PACKED64, id), value));
}

// The phase events of turn phases 0 to 4.
constexpr uint32_t kPhaseEvents[5] = {19, 22, 20, 23, 21};

bool inGame(const VOR::CPlayer& player) { return !player.IsOutOfTheGame(); }

// The null test comes first, so a view without a duel may be passed and simply gives false.
bool mainDuel(const DuelView& view) { return view.duel && view.duel->IsMainDuel(); }

// Time of a player of the duel in play: before its mulligan decision it is busy and the time
// also goes to event 26; after, it is busy while it has a query or decision open.
void accumulatePlayerTime(const DuelView& view, const VOR::CPlayer& player, uint32_t time)
{
    if (!inGame(player))
        return;
    const int32_t seat = player.GetSeatIndex();
    // A seat outside 0 to 3 has no mulligan entry; it counts as undecided, which keeps the index
    // in range and books its time as busy.
    const bool decided = seat >= 0 && seat < 4 && view.mulliganDecided[static_cast<size_t>(seat)] != 0;
    bool busy = false;
    if (!decided) {
        addPlayer64(PlayerMetricId(player, 26, view.flowGameType), time, QV::Metrics::BEHAVIOUR_ACCUMULATE);
        busy = true;
    }
    busy = busy || player.IsBusy();
    const int32_t phase = view.duel->GetTurnStructure().GetPhase();
    // Guards the five-entry event table. Outside these phases the mulligan time above is still
    // booked, but no phase time is.
    if (phase < 0 || phase > 4)
        return;
    // Busy time goes to the high half and idle time to the low half. A 16 ms frame in phase 2 adds
    // (16, 0) to event 20 for a busy player and (0, 16) for an idle one.
    addPlayer32x32(PlayerMetricId(player, kPhaseEvents[phase], view.flowGameType), busy ? time : 0, busy ? 0 : time,
                   QV::Metrics::BEHAVIOUR_ACCUMULATE);
}

int32_t cardNumber(const VOR::CCardSpec& card) { return card.GetOrreryNumber(); }

// The number is appended even to a missing title, so an untitled card 1234 still gets the distinct
// label "[Unknown Card]#1234".
std::string cardLabel(const VOR::CCardSpec& card)
{
    const std::wstring title = card.GetTitle();
    std::string label = title.empty() ? std::string("[Unknown Card]") : qv_WStrToUtf8(title);
    return label + "#" + std::to_string(cardNumber(card));
}

void recordDeckCard(uint32_t event, const VOR::CDeckDefinition* deck, const VOR::CCardSpec* card)
{
    const uint32_t id = SystemMetricId(event);
    // Tested before the label is built, so a switched-off event costs no title conversion or
    // allocation.
    if (!deck || !card || !enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    const std::string label = cardLabel(*card);
    // The card number fills the 32-bit lane. The deck's uid keeps just its low 16 bits, so 70000
    // would be recorded as 4464, and the colour flags take the last lane.
    QV::Metrics::AddMetricCreate32x16x16(client, id, static_cast<uint32_t>(cardNumber(*card)),
                                         static_cast<uint16_t>(deck->GetUid()), GetDeckColourFlags(*deck),
                                         label.c_str());
}

// Receives the answer to a probe from refreshServices, which passed the service number along. A
// failed probe puts the service back to down, so the wait for the next one begins again from zero.
void onServiceProbed(int32_t result, const std::vector<std::string>*, int32_t service)
{
    QV::NetLog(0, "Connection refresh %s", result == 0 ? "succeeded" : "failed");
    if (service >= 0 && service < 4)
        g.services[service] = result == 0 ? SERVICE_CONNECTED : SERVICE_DOWN;
}

void onUniqueId(int32_t result, const std::vector<std::string>* values, int32_t)
{
    // A transfer failure means the service was not reached, so it goes back to being probed. Only
    // a connected service is changed, which leaves a probe already under way alone.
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
    // Done for every outcome. The timer is held above its limit while a request is out, so without
    // this reset a refused answer would be the last one ever asked for.
    g.clientIdTimer = 0;
}

void refreshServices(uint32_t elapsed)
{
    for (int service = 0; service < 4; ++service) {
        // Skipping the probing state as well keeps a second probe from being sent while the first
        // is unanswered.
        if (g.services[service] != SERVICE_DOWN)
            continue;
        g.recheck[service] += elapsed;
        // The timer is not cleared here or when the manager cannot take a probe, so once the
        // interval has passed each later frame tries again until one is queued.
        if (g.recheck[service] < SERVICE_RECHECK_MS)
            continue;
        // A manager that would refuse the probe (gone, stopping, its queue full) gets none: the
        // probe's request is not built every frame only to be dropped.
        QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
        if (!manager || manager->GetState() != QV::Metrics::Manager::Running ||
            manager->QueuedCount() >= static_cast<std::size_t>(QV::Metrics::MAX_QUEUED))
            continue; // retried next frame
        RequestPtr request = CreateCheckAliveRequest(service);
        if (!request || request->state != QV::WebRequest::Ready) {
            // No probe can be made for the service (no address of it): the next try waits the
            // recheck interval rather than building it again every frame.
            g.recheck[service] = 0;
            continue;
        }
        if (!manager->QueueRequest(request, nullptr, onServiceProbed, nullptr, service))
            continue; // retried next frame
        // The state changes only after the request is queued; otherwise the service would stay in
        // probing with no answer to move it on.
        g.services[service] = SERVICE_PROBING;
        g.recheck[service] = 0;
    }
}

void updateClientIdRequest(uint32_t elapsed)
{
    // The cheap checks first: an idle frame with a sent request, or with the service not up,
    // does not ask the profile for its id.
    if ((g.clientIdTimer >> 32) || g.services[SERVICE_METRICS] != SERVICE_CONNECTED)
        return;
    uint8_t client[16];
    // Three cases: no id could be read from the profile, which ends the matter; a real id, which
    // needs no request; and an id read as all zero, which is the one that goes on. Headless runs
    // get all 0xFF bytes and so never ask.
    const bool found = GetClientId(client);
    if (!found || std::any_of(client, client + 16, [](uint8_t b) { return b != 0; }))
        return;
    // With limit L, a timer at L - 10 and a 16 ms frame reach L + 6: the request goes out and the
    // timer is set to L + 1, which fails this test until the answer writes 0. If the request
    // cannot be queued the timer returns to 0 and a whole interval passes before the next try.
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

// Null brings back the built-in default. The same holds for the profiles below.
void SetNetworkStatus(INetworkStatus* status) { g_network = status; }
void SetPlayerProfiles(IPlayerProfiles* profiles) { g_profiles = profiles; }
INetworkStatus& NetworkStatus() { return g_network ? *g_network : g_defaultNetwork; }
IPlayerProfiles& PlayerProfiles() { return g_profiles ? *g_profiles : g_defaultProfiles; }

void Initialise(bool headlessOrAutomation)
{
    // Must come first, as it wipes everything set before: event switches changed through
    // MetricEventEnabled and states set by SetServiceState have to be applied after this call.
    g = LayerState{};
    ResetAdvertCache();
    ResetStoreLocator();
    // Update's service work, FrameTick and Shutdown all depend on this flag, so when Create fails
    // they do nothing more.
    g.created = QV::Metrics::Manager::Create();
    g.headless = headlessOrAutomation;
    // Headless runs use server configuration 0 and start neither the adverts nor the URL provider;
    // Update skips the matching steps by the same flag.
    if (headlessOrAutomation) {
        SetServerConfig(0);
    } else {
        InitialiseAdverts();
        SetServerConfig(2);
        QV::Metrics::SetURLProvider(GetMetricServiceUrl);
    }
    qvDateTime now;
    qv_GetLocalDateTime(now);
    // US English reads the date month first; every other locale day first.
    const bool monthFirst = qv_CurrentLocaleKind() == QV_LOCALE_ENGLISH_US;
    QV::NetLog(1,
               "VOR::Metrics::Initialise - System Time = %02d/%02d/%d @ %02d:%02d:%02d.%03d (Day = %d of month %d; %d "
               "of year); Region=%s; Language=%s; Platform=%s",
               monthFirst ? now.month : now.day, monthFirst ? now.day : now.month, now.year, now.hour, now.minute, now.second, now.millisecond, now.day, now.month,
               now.dayOfYear, QV::Metrics::RegionName(QV::Metrics::GetRegion()),
               QV::Metrics::LanguageName(QV::Metrics::GetLanguage()),
               QV::Metrics::PlatformName(QV::Metrics::GetPlatform()));
}

// Tells whether this layer is active, while ManagerExists asks for the manager itself. The two can
// differ: Shutdown clears this flag at once, whatever the manager is still doing.
bool IsCreated() { return g.created; }
bool ManagerExists() { return QV::Metrics::Manager::Get() != nullptr; }

void Update(uint32_t elapsedMs)
{
    // Stands before the created test, so a manager that still exists keeps being updated after
    // Shutdown, while the service work below stops.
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
    static const std::string kUnknownScreen = "[UNKNOWN_SCREEN]";
    // Nothing is booked while this test screen is open, not even the overall time of event 25.
    if (!g.created || contains(view.menuPath, "cheatmenus.clienttest"))
        return;
    addTime(25, elapsedMs, "");
    if (!view.menuPath.empty())
        addTime(24, elapsedMs, view.menuPath);
    // The branches exclude each other, so a frame counts as deck manager (16), loading (18), duel
    // play or other screens (17). Their order decides overlaps: a loading screen during a duel
    // counts as loading.
    if (view.deckManagerOpen) {
        addTime(16, elapsedMs, "");
    } else if (view.loading || contains(view.menuPath, "loading_screen")) {
        addTime(18, elapsedMs, "");
    } else if (view.duelInPlay && mainDuel(view.duel) && !view.duel.duel->IsGameOver()) {
        g.duelPlayTime += elapsedMs;
        for (const VOR::CPlayer* player : view.duel.duel->GetPlayers())
            if (player)
                accumulatePlayerTime(view.duel, *player, elapsedMs);
    } else {
        addTime(17, elapsedMs, "");
        static const char* const tracked[] = {"upsell",
                                              "advert",
                                              "menus.frontend.main_menu",
                                              "menus.frontend.single_player",
                                              "menus.player_status.profile_layout_01",
                                              "redeem"};
        // The first match ends the search, so a path that holds two of these parts is still booked
        // once to event 15.
        for (const char* screen : tracked) {
            if (contains(view.menuPath, screen)) {
                addTime(15, elapsedMs, view.menuPath.empty() ? kUnknownScreen : view.menuPath, "#Default");
                break;
            }
        }
    }
}

// Returns false when the caller has to ask again, and true when the work is done or the layer was
// not active. The flag is cleared only at the end, so a refused call leaves the layer running.
bool Shutdown()
{
    if (!g.created)
        return true;
    // An advert worker still busy with the cache folder: not yet, and nothing changes (it ends
    // soon; the caller asks again). Otherwise the adverts are unmounted here.
    if (!UnmountAdverts())
        return false;
    uint8_t client[16];
    GetClientId(client);
    // The order matters: buffered records are flushed first, then the send is waited for, and only
    // then is the manager told to stop.
    QV::Metrics::FlushMetrics(client);
    QV::Metrics::WaitForSend(runLevelOne());
    QV::Metrics::StartShutdown();
    g.created = false;
    return true;
}

// The output is always written: the profile's id, 16 bytes of 0xFF in headless runs, or zeros with
// a false result. Many callers ignore the result and rely on that zero fill instead of passing on
// uninitialised bytes.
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

// At run level 3 with a known match both values come from the network. Otherwise the client id
// doubles as the game id, and a new time stamp is the number.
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

void OnDuelBegin(const DuelView& duel)
{
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    if (!manager)
        return;
    uint8_t client[16], game[16];
    uint64_t number = 0;
    GetClientId(client);
    GetGameId(game, number);
    manager->BeginGame(client, game, number);
    // Placed before the main-duel test, so any duel that begins under a manager clears the time of
    // the one before it.
    g.duelPlayTime = 0;
    if (!mainDuel(duel))
        return;
    // Every duel's time records exist from its start, even when no time is added to them.
    for (const VOR::CPlayer* player : duel.duel->GetPlayers()) {
        // A player without a deck gets none of the starting records, as the first of them is built
        // from the deck.
        if (!player || !player->GetDeck())
            continue;
        const VOR::CDeckDefinition& deck = *player->GetDeck();
        const uint32_t id9 = PlayerMetricId(*player, 9, duel.flowGameType);
        if (enabled(id9)) {
            // Deck uid, colour flags, main card count and difficulty share one record, each cut to
            // 16 bits.
            const uint16_t lanes[4] = {static_cast<uint16_t>(deck.GetUid()), GetDeckColourFlags(deck),
                                       static_cast<uint16_t>(deck.CountMainCards()),
                                       static_cast<uint16_t>(duel.duel->GetDifficulty())};
            QV::Metrics::AddMetricCreate16x4(client, id9, lanes, nullptr);
        }
        addPlayer64(PlayerMetricId(*player, 26, duel.flowGameType), 0, QV::Metrics::BEHAVIOUR_ACCUMULATE);
        for (uint32_t event : kPhaseEvents)
            addPlayer32x32(PlayerMetricId(*player, event, duel.flowGameType), 0, 0, QV::Metrics::BEHAVIOUR_ACCUMULATE);
    }
}

// State 3 depends on the player: 1 for a member of the losing team and 2 for the others, so one
// duel end can give its players different values. State 4 becomes 3, and 4 is what any unlisted
// state gives.
int32_t MapGameState(int32_t state, bool teamLost)
{
    switch (state) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return teamLost ? 1 : 2;
    case 4: return 3;
    default: return 4;
    }
}

uint32_t DuelPlayTime() { return g.duelPlayTime; }

void OnGameStateChanged(int state, const DuelView& duel)
{
    // Without a duel the player records are skipped, but the game is still ended below.
    if (duel.duel) {
        uint8_t client[16];
        GetClientId(client);
        const int32_t turn = duel.duel->GetTurnStructure().GetTurnNumber();
        for (const VOR::CPlayer* player : duel.duel->GetPlayers()) {
            if (!player)
                continue;
            const uint32_t id = PlayerMetricId(*player, 10, duel.flowGameType);
            // The play time is only read here; it keeps its value until the next OnDuelBegin.
            if (enabled(id))
                QV::Metrics::AddMetricCreate32x16x16(client, id, g.duelPlayTime,
                                                     static_cast<uint16_t>(MapGameState(state, player->HasTeamLost())),
                                                     static_cast<uint16_t>(turn), nullptr);
        }
    }
    // Comes after the player records, so these are added while the game they belong to is still
    // open.
    if (!QV::Metrics::ManagerAbsent()) {
        uint8_t client[16];
        GetClientId(client);
        QV::Metrics::EndGame(client);
    }
    g.netGameId = {};
    g.netGameNumber = 0;
}

// A number outside 0 to 3 reads as down, and SetServiceState ignores it, so neither can reach past
// the array.
int32_t GetServiceState(int service) { return service >= 0 && service < 4 ? g.services[service] : SERVICE_DOWN; }
void SetServiceState(int service, int32_t state)
{
    if (service >= 0 && service < 4)
        g.services[service] = state;
}

// True means no more than that the request was queued. The id itself arrives later in onUniqueId,
// which also releases the request timer.
bool RequestUniqueId()
{
    RequestPtr request = CreateGetUniqueIdRequest();
    const std::vector<std::string> paths = {kIdPath};
    return request && QV::Metrics::QueueValuesRequest(0, onUniqueId, paths, request);
}

// No callback is passed, so the result tells only whether the request was queued; its answer is
// not looked at here.
bool MakeTestClient()
{
    uint8_t client[16];
    GetClientId(client);
    RequestPtr request = CreateMakeTestClientRequest(client);
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    return request && manager && manager->QueueRequest(request, nullptr, nullptr, nullptr, 0);
}

// The argument is ignored: the metrics address is the only one given. The configuration is read at
// each call, so a later change takes effect, and one outside 0 to 2 gives an empty address.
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
    // The number must become unsigned 32-bit before it is widened, or a negative one would fill
    // the upper half with ones. Kind 2 with number -1 gives 0x00000002FFFFFFFF.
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
        // Five settings take a byte each and the sixth lane stays 0. The order is part of the
        // record's meaning, so a setting must not move to another lane.
        const uint8_t lanes[6] = {static_cast<uint8_t>(autoAssignDamage), static_cast<uint8_t>(aiDifficulty),
                                  static_cast<uint8_t>(hints), static_cast<uint8_t>(tips),
                                  static_cast<uint8_t>(simpleTargeting), 0};
        QV::Metrics::AddMetricBytes(client, QV::Metrics::BEHAVIOUR_DUPLICATE, id13, lanes);
    }
    // Unlike event 13, this one also depends on the screen: the difficulty is recorded only from a
    // path containing "main_menu" or "initial_difficulty".
    const uint32_t id14 = SystemMetricId(14);
    if (enabled(id14) && (contains(menuPath, "main_menu") || contains(menuPath, "initial_difficulty")))
        QV::Metrics::AddMetric64(client, QV::Metrics::BEHAVIOUR_CREATE, id14, static_cast<uint32_t>(aiDifficulty),
                                 nullptr);
}

void RecordCardToMainDeck(const VOR::CDeckDefinition* deck, const VOR::CCardSpec* card) { recordDeckCard(5, deck, card); }
void RecordCardToSideboard(const VOR::CDeckDefinition* deck, const VOR::CCardSpec* card) { recordDeckCard(6, deck, card); }

void RecordDeckReset(const VOR::CDeckDefinition* deck)
{
    const uint32_t id = SystemMetricId(7);
    // The deck is tested before anything is read from it, so a null deck records nothing.
    if (!deck || !enabled(id))
        return;
    QV::Metrics::MetricRecord record;
    record.idWord = QV::Metrics::MakeIdWord(QV::Metrics::BEHAVIOUR_CREATE, QV::Metrics::TYPE_PACKED32x32, id);
    // The deck's uid takes the high half and its colour flags the low one.
    record.value = static_cast<uint64_t>(static_cast<uint32_t>(deck->GetUid())) << 32 | GetDeckColourFlags(*deck);
    uint8_t client[16];
    GetClientId(client);
    QV::Metrics::AddMetric(client, record);
}

// Prefers the flags stored with the deck and looks at the cards only when none is set. The result
// is 0 when there is no loader or no main card shows a colour.
uint16_t GetDeckColourFlags(const VOR::CDeckDefinition& deck)
{
    // One bit per colour whichever way the flags are found: red 0x02, blue 0x04, black 0x08,
    // green 0x10, white 0x20 (the deck record keeps its flags white first).
    static constexpr uint16_t kByLandColour[5] = {0x20, 0x04, 0x08, 0x02, 0x10};
    uint16_t flags = 0;
    // The stored flags run white, blue, black, red, green, so the table translates them: flags 0
    // and 3 give 0x20 | 0x02 = 0x22.
    for (int32_t colour = 0; colour < 5; ++colour)
        if (deck.HasColourFlag(colour))
            flags |= kByLandColour[colour];
    if (flags)
        return flags;
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    if (!loader)
        return 0;
    // The slower way, as each main card is asked of the loader. A card that cannot be found is
    // skipped and the others still count.
    for (const auto& entry : deck.GetMainCards()) {
        const VOR::CardSpecPtr card = loader->GetCard(entry.second.name, VOR::CARD_LOAD_SUMMARY);
        if (!card)
            continue;
        const VOR::CColour& colour = card->GetCharacteristics().GetColour();
        if (colour.HasColour(VOR::COLOUR_RED))
            flags |= 0x02;
        if (colour.HasColour(VOR::COLOUR_BLUE))
            flags |= 0x04;
        if (colour.HasColour(VOR::COLOUR_BLACK))
            flags |= 0x08;
        if (colour.HasColour(VOR::COLOUR_GREEN))
            flags |= 0x10;
        if (colour.HasColour(VOR::COLOUR_WHITE))
            flags |= 0x20;
    }
    return flags;
}

// Campaign types 1 to 10 index the table after subtracting one, so type 9 gives 12 and type 10
// gives 9. Other matches give 10 or 11 by game type. 0 means no kind, for which
// RecordCampaignMatch fills no lane.
int32_t GetMatchKind(bool campaignMatch, int32_t campaignMatchType, int32_t mainDuelGameType)
{
    static constexpr int32_t kinds[10] = {2, 5, 3, 4, 6, 1, 7, 8, 12, 9};
    if (campaignMatch)
        return campaignMatchType >= 1 && campaignMatchType <= 10 ? kinds[campaignMatchType - 1] : 0;
    return mainDuelGameType == 0 ? 10 : mainDuelGameType == 1 ? 11
                                                              : 0;
}

void RecordCampaignMatch(int32_t progress, const std::wstring& matchName, int32_t matchNumber, int32_t matchKind,
                         const VOR::CPlayer* primary, int32_t flowGameType)
{
    // Without a primary player the id carries just the event and the flow game type, with the
    // other fields left at 0.
    auto playerId = [&](uint32_t event) {
        return primary ? PlayerMetricId(*primary, event, flowGameType)
                       : MakePlayerMetricId(event, false, false, 0, static_cast<uint32_t>(flowGameType), 0, 0, 0);
    };
    uint8_t client[16];
    GetClientId(client);
    const uint32_t id8 = playerId(8);
    if (enabled(id8)) {
        const std::string name = qv_WStrToUtf8(matchName);
        QV::Metrics::AddMetricCreate32x16x16(client, id8, static_cast<uint32_t>(matchKind),
                                             static_cast<uint16_t>(matchNumber), static_cast<uint16_t>(progress),
                                             name.empty() ? nullptr : name.c_str());
    }
    // Kinds 1-6 go to event 27, 7, 8, 9 and 12 to event 29, each in its own lane.
    int32_t event = 0, lane = -1;
    // Lanes do not simply follow the kinds: kind 5 uses lane 5 and kind 6 lane 4. Kinds such as 0,
    // 10 and 11 leave here, after their event 8 record has already been made.
    switch (matchKind) {
    case 1: event = 27, lane = 0; break;
    case 2: event = 27, lane = 1; break;
    case 3: event = 27, lane = 2; break;
    case 4: event = 27, lane = 3; break;
    case 5: event = 27, lane = 5; break;
    case 6: event = 27, lane = 4; break;
    case 7: event = 29, lane = 0; break;
    case 8: event = 29, lane = 1; break;
    case 9: event = 29, lane = 2; break;
    case 12: event = 29, lane = 3; break;
    default: return;
    }
    const uint32_t id = playerId(static_cast<uint32_t>(event));
    if (!enabled(id))
        return;
    // All lanes but one stay 0: kind 6 with match number 12 gives {0, 0, 0, 0, 12, 0}. The number
    // is cut to 8 bits.
    uint8_t lanes[6] = {};
    lanes[lane] = static_cast<uint8_t>(matchNumber);
    QV::Metrics::AddMetricBytes(client, QV::Metrics::BEHAVIOUR_MAX, id, lanes);
}

void RecordMessageBoxShown(const VOR::CPlayer& primary, const VOR::CCardSpec* focused, int32_t flowGameType)
{
    const VOR::CDuel* duel = primary.GetDuel();
    // Recorded only when a card has the focus and the player's duel is the main one, so boxes
    // shown elsewhere leave no record.
    if (!focused || !duel || !duel->IsMainDuel())
        return;
    const uint32_t id = PlayerMetricId(primary, 3, flowGameType);
    if (!enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    // Widening through a signed type keeps the sign, so a card number of -1 is recorded as all
    // ones in 64 bits.
    QV::Metrics::AddMetric64(client, QV::Metrics::BEHAVIOUR_CREATE, id,
                             static_cast<uint64_t>(static_cast<int64_t>(cardNumber(*focused))), nullptr);
}

void RecordMessageBoxClosed(int32_t layoutKind, const VOR::CPlayer& primary, const VOR::CCardSpec* focused,
                            int32_t contentNumber, int32_t button, int32_t flowGameType)
{
    const VOR::CDuel* duel = primary.GetDuel();
    // The layout kind is tested as well here, so a box that made an event 3 record when shown need
    // not make an event 2 record when closed.
    if (layoutKind != 11 || !focused || !duel || !duel->IsMainDuel())
        return;
    const uint32_t id = PlayerMetricId(primary, 2, flowGameType);
    if (!enabled(id))
        return;
    uint8_t client[16];
    GetClientId(client);
    // The last lane is 1 for button 0x100 and 0 for every other button; the content number keeps
    // its low 16 bits.
    QV::Metrics::AddMetricCreate32x16x16(client, id, static_cast<uint32_t>(cardNumber(*focused)),
                                         static_cast<uint16_t>(contentNumber), button == 0x100 ? 1 : 0, nullptr);
}

uint32_t PlayerMetricId(const VOR::CPlayer& player, uint32_t event, int32_t flowGameType)
{
    const VOR::CDuel* duel = player.GetDuel();
    // Kind 2 counts as a computer even when IsComputer says no. Negative team indices are raised
    // to 0 first, because the mask in MakePlayerMetricId would turn -1 into 3. A player without a
    // duel gets duel game type 0.
    return MakePlayerMetricId(event, player.GetKind() == 2 || player.IsComputer(), player.GetKind() == 1,
                              NetworkStatus().RunLevel(), static_cast<uint32_t>(flowGameType),
                              duel ? static_cast<uint32_t>(duel->GetGameType()) : 0u,
                              static_cast<uint32_t>(std::max(0, player.GetTeamIndex())),
                              static_cast<uint32_t>(std::max(0, player.GetIndexInTeam())));
}

// Hands out the live switch, so assigning to the result turns an event on or off. A number out of
// range gets a spare flag that is set back to false at each call, so a write to it does not last.
bool& MetricEventEnabled(int event)
{
    static bool outOfRange = false;
    outOfRange = false;
    return event >= 0 && event < METRIC_EVENT_COUNT ? g.enabled[event] : outOfRange;
}

uint32_t MakePlayerMetricId(uint32_t event, bool computer, bool remote, int runLevel, uint32_t flowGameType,
                            uint32_t duelGameType, uint32_t team, uint32_t place)
{
    // Bits 0 to 7 hold the event, 8 computer, 9 remote, 10 run level 3, 11 to 14 the flow game
    // type, 15 and 16 the duel game type, 17 and 18 the team, 19 and 20 the place; bit 22 is
    // always set. Event 26 for a computer with flow 2, duel type 1, team 1 and place 0 gives
    // 0x42911A. The masks keep a large value out of its neighbours, so flow 17 is stored as 1.
    return (event & 0xFF) | (computer ? 1u : 0u) << 8 | (remote ? 1u : 0u) << 9 | (runLevel == 3 ? 1u : 0u) << 10 |
           (flowGameType & 15u) << 11 | (duelGameType & 3u) << 15 | (team & 3u) << 17 | (place & 3u) << 19 |
           1u << 22;
}

// Gives access to the live timer: writing 0 makes updateClientIdRequest count a whole interval
// again, even while an earlier request is unanswered.
uint64_t& ClientIdRequestTimer() { return g.clientIdTimer; }

} // namespace VOR::Metrics
