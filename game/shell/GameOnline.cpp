// The application's side of the online layer: it starts the game metrics with the run mode,
// lends the layer the network's run level, the content manager's busy flag and the deck
// editor's steps, gives it one step a frame with what the frame shows, tells it when a duel
// begins and when the flow changes state, and stops it before the network game at exit.
#include "game/shell/Game.h"

#include "game/content/ContentManager.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetHosting.h"
#include "game/network/NetWaitingScreen.h"
#include "game/online/AdvertCache.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/FrontEndFrame.h"

#include "engine/net/DataDist.h"
#include "engine/system/Console.h"
#include "engine/system/Thread.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <chrono>
#include <cstring>

namespace {

class NetworkStatus final : public VOR::Metrics::INetworkStatus {
public:
    int RunLevel() const override { return DDGetRunLevel(); }
    // The match the network game is loading or playing: the host's client id and the match's
    // random 8 bytes, which every peer receives with Start Loading.
    bool Match(std::array<uint8_t, 16>& id, uint64_t& number) const override
    {
        const NET::NetMatchRecord& match = NET::NetMatch();
        uint64_t value = 0;
        std::memcpy(&value, match.guid, sizeof match.guid);
        if (value == 0) return false;
        std::memcpy(id.data(), match.clientId, 16);
        number = value;
        return true;
    }
};

// The options record's flag the menus' "dynamic_loading_screens" property reads and writes.
constexpr int32_t kDynamicLoadingScreensBit = 29;

// The primary local player's profile: its client id, which keys every metric and which the
// metric service hands out when the profile has none, and its adverts option. A new id is written
// into the options record and saved with the profile on the frame's save step.
class PlayerProfiles final : public VOR::Metrics::IPlayerProfiles {
public:
    explicit PlayerProfiles(CPlayerSlots& slots) : m_slots(slots) {}
    bool PrimaryClientId(std::array<uint8_t, 16>& out) const override
    {
        const UserOptions* options = primaryOptions();
        if (!options) return false;
        out = options->ClientId();
        return true;
    }
    bool SetPrimaryClientId(const std::array<uint8_t, 16>& id) override
    {
        Player* player = primary();
        if (!player || !player->options) return false;
        player->options->SetClientId(id);
        // The options block goes into the profile's save slots; the changed settings are written
        // by the next frame's save step (a failed write is tried again there).
        if (player->loaded && !player->transient && !player->options->SaveToSaveSlots(m_slots.Saves(), player->slotIndex, true))
            qv_Console_PrintLine("ERROR: the profile's metrics client id could not be saved");
        return true;
    }
    bool PrimaryDynamicLoadingScreens(bool& on) const override
    {
        const UserOptions* options = primaryOptions();
        if (!options) return false;
        on = options->IsOptionFlag(kDynamicLoadingScreensBit);
        return true;
    }

private:
    // The first of the eight slots, in slot order, that holds the primary local player.
    Player* primary() const { return m_slots.FindPlayerSlot(0, false); }
    const UserOptions* primaryOptions() const
    {
        const Player* player = primary();
        return player ? player->options.get() : nullptr;
    }

    CPlayerSlots& m_slots;
};

// What hosting and joining wait on: the metrics manager's requests. Its updates in those loops
// count the real time since the last one.
class NetMetrics final : public NET::INetMetrics {
public:
    bool IsBusy() override { return QV::Metrics::IsBusy(); }
    void Update() override
    {
        const auto now = std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last).count();
        m_last = now;
        VOR::Metrics::Update(ms > 0 && ms < 1000 ? uint32_t(ms) : 1u);
    }
    void Terminate() override { QV::Metrics::Terminate(); }
    void ClientId(uint8_t out[16]) override { VOR::Metrics::GetClientId(out); }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

NetMetrics g_netMetrics;

} // namespace

void CGame::startOnline()
{
    m_onlineNetwork = std::make_unique<NetworkStatus>();
    VOR::Metrics::SetNetworkStatus(m_onlineNetwork.get());
    if (m_slots) {
        m_onlineProfiles = std::make_unique<PlayerProfiles>(*m_slots);
        VOR::Metrics::SetPlayerProfiles(m_onlineProfiles.get());
    }
    VOR::Metrics::AdvertHooksRef().contentBusy = [] {
        const ContentManager* content = ContentManager::Instance();
        return (content && content->IsBusy()) || s_loading.load();
    };
    VOR::Metrics::AdvertHooksRef().chooseLoadingScreen = [] {
        if (CGame* game = CGame::Get()) game->chooseLoadingScreen();
    };
    VOR::Metrics::Initialise(m_headless || m_automation != 0);
    m_onlineStarted = true;
    NET::NetSetMetrics(&g_netMetrics);
    // A quit asked for on the network's waiting screen ends the layer first (its buffered records
    // are sent); the manager finishes in the frames of the game's own shut-down.
    NET::NetWaitingScreen().shutMetricsDown = [] {
        // Not yet while an advert worker is busy with the cache folder: it ends within moments.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!VOR::Metrics::Shutdown() && std::chrono::steady_clock::now() < limit) Sleep(1);
    };
    // The content is enumerated by now: the adverts learn whether they may run.
    VOR::Metrics::UpdateAdverts();
    // Every state the flow enters but 5 (the flow leaves that one out), before a duel is left.
    m_flow.SetMetricsHook([this](int32_t state) {
        if (m_onlineStarted) VOR::Metrics::OnGameStateChanged(state, onlineDuelView());
    });
    // A campaign match's results: its number, the progress count and its name tag (the same in
    // every language). The primary local player is the duel's first local human, if any.
    m_campaigns.hooks.metricsMatch = [this](int32_t match, int32_t count, const std::wstring& nameTag) {
        const CampaignMatch2* playing = m_campaigns.PlayingMatch();
        const int32_t kind = VOR::Metrics::GetMatchKind(playing != nullptr, playing ? playing->type : 0,
                                                        m_duel && m_duel->IsMainDuel() ? m_duel->GetGameType() : -1);
        const VOR::CPlayer* primary = nullptr;
        if (m_duel)
            for (const VOR::CPlayer* player : m_duel->GetPlayers())
                if (player && player->IsLocalHuman() && !primary) primary = player;
        VOR::Metrics::RecordCampaignMatch(count, nameTag, match, kind, primary, m_flow.gameType);
    };
    // The deck editor's moves and resets, by deck uid and card name.
    m_decks->hooks.metricsEvent = [](const DeckMetricsEvent& event) {
        const std::shared_ptr<VOR::CDeckDefinition> deck = VOR::CDeckTable::Instance().FindDeckByUid(event.deckUid);
        if (!std::strcmp(event.kind, "reset")) {
            VOR::Metrics::RecordDeckReset(deck.get());
            return;
        }
        VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
        const VOR::CardSpecPtr card =
            loader && !event.cardName.empty() ? loader->GetCard(event.cardName, VOR::CARD_LOAD_SUMMARY) : nullptr;
        if (!std::strcmp(event.kind, "move_to_main"))
            VOR::Metrics::RecordCardToMainDeck(deck.get(), card.get());
        else if (!std::strcmp(event.kind, "move_to_sideboard"))
            VOR::Metrics::RecordCardToSideboard(deck.get(), card.get());
    };
}

VOR::Metrics::DuelView CGame::onlineDuelView() const
{
    VOR::Metrics::DuelView view;
    view.duel = m_duel.get();
    view.flowGameType = m_flow.gameType;
    view.mulliganDecided = m_flow.mulliganDecided;
    return view;
}

void CGame::onlineFrame(float seconds)
{
    if (!m_onlineStarted) return;
    const uint32_t elapsed = seconds > 0.0f ? uint32_t(seconds * 1000.0f + 0.5f) : 0u;
    // One view kept from frame to frame: its menu path keeps its capacity.
    static VOR::Metrics::FrameView view;
    view.menuPath.clear();
    if (const char* menu = s_menuPath ? s_menuPath() : nullptr) view.menuPath.assign(menu);
    view.deckManagerOpen = m_decks && !m_decks->HeldDataSet().empty();
    view.loading = s_loading.load();
    view.duelInPlay = m_flow.inDuel && m_flow.state == 0 && !view.loading;
    view.duel = onlineDuelView();
    VOR::Metrics::FrameTick(elapsed, view);
    VOR::Metrics::Update(elapsed);
}

void CGame::onlineInactiveFrame(float seconds)
{
    if (!m_onlineStarted) return;
    VOR::Metrics::Update(seconds > 0.0f ? uint32_t(seconds * 1000.0f + 0.5f) : 0u);
}

void CGame::chooseLoadingScreen()
{
    m_loadingScreenPicture = VOR::Metrics::ChooseLoadingScreenPicture();
    if (m_frontEnd) m_frontEnd->SetMenuText("loading_screen_image", m_loadingScreenPicture);
}

void CGame::onlineDuelBegun()
{
    if (m_onlineStarted) VOR::Metrics::OnDuelBegin(onlineDuelView());
}

void CGame::stopOnline()
{
    if (!m_onlineStarted) return;
    // The layer stops once its cache workers are done with local files; the manager then sends
    // what it holds and shuts down within a few frames (5 s at most).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!VOR::Metrics::Shutdown() && std::chrono::steady_clock::now() < limit) Sleep(1);
    while (VOR::Metrics::ManagerExists() && std::chrono::steady_clock::now() < limit) {
        VOR::Metrics::Update(1);
        Sleep(1);
    }
    m_onlineStarted = false;
    NET::NetSetMetrics(nullptr);
    NET::NetWaitingScreen().shutMetricsDown = nullptr;
    if (m_decks) m_decks->hooks.metricsEvent = nullptr;
    m_campaigns.hooks.metricsMatch = nullptr;
    VOR::Metrics::AdvertHooksRef() = VOR::Metrics::AdvertHooks{};
    VOR::Metrics::SetNetworkStatus(nullptr);
    VOR::Metrics::SetPlayerProfiles(nullptr);
    m_onlineNetwork.reset();
    m_onlineProfiles.reset();
}
