// The shell's side of the network game: started with the shell, updated every frame, and the
// game flow and the duel's loading behind the network game's hooks.
#include "game/shell/Game.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/net/DataDist.h"
#include "engine/net/SteamProvider.h"
#include "engine/render/Display.h"
#include "engine/scene/Frame.h"
#include "engine/storefront/SteamStorage.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Language.h"
#include "game/campaign/CampaignManager2.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/HudPlayerSpots.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetResults.h"
#include "game/network/NetResync.h"
#include "game/network/NetScript.h"
#include "game/network/NetServices.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetTimers.h"
#include "game/network/NetVoice.h"
#include "game/network/NetWaitingOverlay.h"
#include "game/network/NetWaitingScreen.h"
#include "game/player/Player.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/GameNetworkProfiles.h"
#include "game/shell/GameSoundManager.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cstdio>

void CGame::startNetwork()
{
    NET::NetGameStartup startup;
    startup.headless = m_headless;
    startup.config = m_config.get();
    // A windowed game hosts and joins over the storefront's transport, when the storefront runs.
    const bool transport = !m_headless && qv_Steam_IsLoggedOn();
    startup.startTransport = transport;
    // A network game that cannot start leaves every local duel as it is.
    if (const int code = NET::NetGameInitialise(startup)) {
        std::fprintf(stderr, "Brannoc: the network game did not start (%d)\n", code);
        return;
    }
    m_network = true;
    m_netTransport = transport;
    // The lobby reads this machine's players from the slots: their records and the profile table.
    m_netPlayerData = std::make_unique<SlotsNetPlayerData>(*m_slots);
    m_netPlayerData->SetCombatDisplay([this] {
        const AutomationManager* automation = GetAutomation();
        const bool running = automation && automation->IsRunning();
        return CombatAnimationsShown(!m_headless, running, running && automation->GetContents().combatAnimations);
    });
    NET::NetSetPlayerData(m_netPlayerData.get());
    m_netProfiles = std::make_unique<NetLobbyProfileSync>();
    m_netProfiles->Fill(*m_slots, NET::NetLobbyProfileTable(), qv_Steam_IsLoggedOn());
    // The network's own waits (hosting, a search, a join) show the waiting screen a pass: the
    // clock goes on, the screen is drawn and presented (which pumps the window's events), and a
    // closed window or a "Quit" ends the wait, the metrics first, as the frames end the game.
    if (!m_headless) {
        m_netWaitScreen = std::make_unique<NET::CNetWaitingScreenDraw>();
        const std::string language = qv_CurrentLanguageCode() ? qv_CurrentLanguageCode() : "";
        const float width = float(qv_Display_Width()), height = float(qv_Display_Height());
        // Harness runs draw none of it.
        if (!m_automation) m_netWaitScreen->Load(language, width, height);
        m_netWaitScreen->present = [this] {
            if (m_frontEnd) m_frontEnd->UpdateBackdrop();
            qv_Frame_EndOfFrame();
            qv_Input_Update();
        };
        NET::NetWaitingScreenContext& screen = NET::NetWaitingScreen();
        m_netWaitScreen->Install(screen, language, width, height);
        screen.fade = [this] { return FadeLevel(); };
        screen.quitAsked = [this] { return exitAsked(); };
        NET::NetWaitHooks& waits = NET::NetWaitHooksTable();
        waits.quitRequested = [this] { return exitAsked(); };
        waits.waitingFrame = [this](const char* key) {
            qv_Time_FrameUpdate();
            // The screen as it is now: the mode may have changed since the start, and a switched
            // language writes in its own font.
            NET::NetWaitingScreenContext& now = NET::NetWaitingScreen();
            const char* code = qv_CurrentLanguageCode();
            if (m_netWaitScreen && code && now.language != code) {
                if (!m_automation) m_netWaitScreen->Load(code, now.width, now.height);
                m_netWaitScreen->Install(now, code, now.width, now.height);
            }
            if (qv_Display_Width() > 0 && qv_Display_Height() > 0) {
                now.width = float(qv_Display_Width());
                now.height = now.usableHeight = float(qv_Display_Height());
            }
            NET::NetWaitingScreenFrame(key);
        };
    }
    NET::NetGameHooks& hooks = NET::NetGameHooksTable();
    // An end state the network imposes is the flow's next state; ending in a duel leaves it.
    hooks.requestFlowState = [this](int32_t state) {
        const int32_t next = NET::NetFilterFlowState(state);
        m_flow.endState = next;
        m_flow.SetState(next, m_flow.inDuel ? 1 : 0);
    };
    hooks.flowChosenState = [this] { return m_flow.endState; };
    m_flow.SetPendingEndStateSource([] { return NET::NetPendingEndState(); });
    m_flow.SetStateChangedHook([this](int32_t state, int32_t value) { networkFlowStateChanged(state, value); });
    hooks.flowEvent = [this](int32_t event) { m_flow.networkEvent = event; };
    // The waiting panel of a loaded peer; headless the network game never asks for it. No duel
    // presentation runs in the shell, so none delays it.
    if (!m_headless) {
        NET::NetWaitingOverlay().Load();
        hooks.drawWaitingOverlay = [] {
            NET::NetWaitingOverlay().Draw(float(qv_Display_Width()), float(qv_Display_Height()), 0.0f);
        };
    }
    // The network game's calls into the menus go to the front end, when there is one.
    NET::NetMenuHooks& menus = NET::NetMenuHooksTable();
    menus.raiseEvent = [this](const char* category, const char* name) {
        if (m_frontEnd) m_frontEnd->RaiseMenuEvent(category, name);
    };
    menus.pushMenu = [this](const char* menu) {
        if (m_frontEnd) m_frontEnd->PushMenuByName(menu);
    };
    // The multiplayer screens mark the way a player came in the menus' own properties; the
    // network game reads them (and the lobby's options) there.
    auto menuFlag = [this](const char* property) { return m_frontEnd && m_frontEnd->MenuFlag(property); };
    auto raiseMenuFlag = [this](const char* property) {
        if (m_frontEnd) m_frontEnd->SetMenuFlag(property, true);
    };
    menus.userFlag = menuFlag;
    menus.setUserFlag = [this](const char* property, bool value) {
        if (m_frontEnd) m_frontEnd->SetMenuFlag(property, value);
    };
    // The lobby's and the network screens' objects read the same properties ("custom_match",
    // "camera_enable"...), and raise theirs there, as a computer's taking over a seat does.
    NET::NetLobbyScriptHooks& lobby = NET::NetLobbyScriptHooksTable();
    lobby.userFlag = menuFlag;
    lobby.setUserFlag = raiseMenuFlag;
    NET::NetScriptHooksTable().userFlag = menuFlag;
    NET::NetDepartureHooks& departures = NET::NetDepartureHooksTable();
    departures.raiseFlag = raiseMenuFlag;
    // A seat the computer takes over plays under its persona's name.
    departures.personaName = [](const VOR::CPlayer& player) {
        const AIPersonalityManager* personas = AIPersonalityManager::Get();
        return personas ? personas->TakeOverName(player.GetPersona()) : std::wstring();
    };
    // A seat that leaves mid-combat is let go of by the combat presentation.
    departures.playerLeft = [this](const VOR::CPlayer& player) { DuelPlayerLeft(player); };
    menus.callScript = [this](const char* object, const char* function) {
        if (m_frontEnd) m_frontEnd->CallMenuScript(object, function);
    };
    // A multiplayer campaign's match the host named becomes the current one (not started).
    NET::NetCampaignMatchHook() = [](int32_t campaign, int32_t match) {
        if (CampaignManager2* campaigns = CampaignManager2::Instance()) campaigns->StartMatch(campaign, match, false);
    };
    hooks.enterGame = [this] {
        m_flow.gameType = GameFlow::TYPE_NETWORK;
        m_flow.duelStarted = true;
    };
    hooks.runActionList = [this] {
        if (m_duel) NET::NetRunActionList(*m_duel, uint32_t(qv_Time_Milliseconds()));
    };
    hooks.playingStep = [this] {
        if (m_duel) NET::NetPlayingStep(*m_duel, uint32_t(qv_Time_Milliseconds()));
    };
    hooks.resyncStep = [this] { return NET::NetResyncStep(m_duel.get(), NET::NetView().host); };
    // A computer in the lobby shows its deck's persona by its localised name.
    NET::NetLobbyScriptHooksTable().personaName = [](int32_t deckUid) -> std::wstring {
        const auto deck = VOR::CDeckTable::Instance().FindDeckByUid(deckUid);
        AIPersonalityManager* personas = AIPersonalityManager::Get();
        if (!deck || !personas) return {};
        AIPersonality* persona = personas->ResolveDeckPersona(deck->GetPersonalityName());
        return persona ? persona->GetLocalisedName() : std::wstring();
    };
    NET::NetMatchHooksTable().loadDuel = [this] { startDuelLoading(NET::NetDuelConfig(), NET::NetMatch().seed, GameFlow::TYPE_NETWORK); };
    // An invited join loads the acting profile, a storefront guest copies the primary's options.
    InstallNetJoinProfileHooks(m_slots.get());
    NET::NetJoinHooksTable().loadProfile = [this](int32_t profile) { return LoadPlayerProfile(profile); };
}

bool CGame::LoadPlayerProfile(int32_t profile)
{
    Player* player = m_slots ? m_slots->GetPlayer(profile) : nullptr;
    if (!player) return false;
    if (player->loaded) return true;
    if (qv_Steam_IsLoggedOn()) {
        if (!m_cloudStorage) {
            auto storage = QV::CSteamStorage::Create();
            if (storage->Initialise() == 0) m_cloudStorage = std::move(storage);
        }
        std::wstring persona;
        qv_Steam_GetPersonaName(persona);
        if (m_cloudStorage &&
            BindStorefrontProfile(*m_slots, profile, m_cloudStorage.get(), qv_Steam_GetSteamID(), persona, qv_Steam_IsLoggedOn()))
            return true;
    }
    return m_slots->LoadPlayerSlotProfile(profile);
}

void CGame::networkFrame()
{
    if (!m_network) return;
    if (m_netProfiles) m_netProfiles->Fill(*m_slots, NET::NetLobbyProfileTable(), qv_Steam_IsLoggedOn());
    NET::NetGameUpdate();
    networkLobbyEnded();
    UpdateDuelNotices();
}

void CGame::networkLobbyEnded()
{
    // A duel (loading or played) takes the end in itself and leaves through networkDuelLeft.
    if (m_headless || !m_frontEnd || m_duel || m_loadedDuel || s_loading.load()) return;
    const int32_t end = NET::NetPendingEndState();
    if (end == 0 || !NET::NetLobbyEntered() || NET::NetLeaveInProgress()) return;
    const char* reason = NET::NetEndStateMessage(end);
    const std::string key = reason ? reason : "FE_MP_SESSION_ENDED";
    std::printf("network: the lobby's session ended (end state %d): %s\n", int(end), key.c_str());
    std::fflush(stdout);
    NET::NetLeaveGame(true);
    NET::NetSetLobbyEntered(false);
    // The end was this session's: the next session's ends are its own.
    NET::NetSetPendingEndState(0);
    m_flow.endState = 0;
    m_frontEnd->SetMenuText("net_end_message", key);
    m_frontEnd->ShowMainMenu(1);
    m_frontEnd->PushMenuByName("menus.frontend.multiplayer_menu");
}

void CGame::networkInvitedJoin()
{
    if (m_headless || !m_network || !m_frontEnd) return;
    // Ready: the main menu is there and so is the player who joins (the primary local player).
    const auto& profiles = NET::NetLobbyProfileTable().slots;
    const bool player = std::any_of(profiles.begin(), profiles.end(), [](const NET::NetLobbyProfile& p) { return p.kind == 0; });
    const bool ready = m_contentReady && m_mainMenuShown && player;
    const bool busy = m_duel || m_loadedDuel || s_loading.load() || NET::NetLobbyEntered() || DDGetRunLevel() == 3;
    const NET::NetInvitedJoinOutcome outcome = NET::NetFrontEndInvitedJoin(ready, busy);
    if (outcome == NET::NET_INVITE_NONE) return;
    if (outcome == NET::NET_INVITE_PUT_ASIDE) {
        std::printf("network: an invitation to another lobby was put aside: this machine is in a match\n");
        std::fflush(stdout);
        return;
    }
    // A join that left an end state (a sealed lobby without a sealed deck) goes back through the
    // lobby's end (networkLobbyEnded), which says why.
    if (outcome == NET::NET_INVITE_FAILED && NET::NetPendingEndState() != 0) return;
    std::printf("network: the invited lobby %s (status %d)\n", outcome == NET::NET_INVITE_JOINED ? "was joined" : "could not be joined",
                int(NET::NetJoinStatus));
    std::fflush(stdout);
    m_frontEnd->ShowMainMenu(1);
    if (outcome == NET::NET_INVITE_FAILED) m_frontEnd->SetMenuText("net_end_message", NET::NetJoinStatusText(NET::NetJoinStatus));
    m_frontEnd->RaiseMenuEvent("user", "get_multiplayer_menu");
    m_frontEnd->PushMenuByName("menus.frontend.multiplayer_menu");
    if (outcome != NET::NET_INVITE_JOINED) return;
    m_frontEnd->RaiseMenuEvent("user", "get_multiplayer_lobby");
    m_frontEnd->PushMenuByName("menus.multiplayer.multiplayer_lobby");
}

void CGame::networkFlowStateChanged(int32_t state, int32_t value)
{
    const bool networkDuel = m_flow.gameType == GameFlow::TYPE_NETWORK;
    NET::NetOnFlowStateChanged(m_duel.get(), state, value, networkDuel);
    // The network's end (the host lost, too few players left...) is the flow's state in place of
    // whatever was asked, the duel's own leave included: entered in the duel, it leaves the duel,
    // as state 4 does. Once the duel is gone the lobby's end path shows why and leaves the session.
    const int32_t end = NET::NetPendingEndState();
    if (!networkDuel || !m_duel || value != 1 || end == 0 || state != end || state == GameFlow::STATE_LEAVE_DUEL) return;
    m_flow.inDuel = false;
    m_flow.duelStarted = false;
    beginLeavingDuel();
}

void CGame::UpdateDuelNotices()
{
    const NET::NetDuelNotice* notice =
        NET::NetUpdateDuelNotice(uint32_t(qv_Time_Milliseconds()), [](const char* key) { return qv_TextTable_GetNarrow(key); });
    m_duelNotice = notice ? notice->text : std::wstring();
}

void CGame::networkDuelLoaded(bool loaded)
{
    if (!m_network || m_flow.gameType != GameFlow::TYPE_NETWORK) return;
    if (!loaded) {
        // The peers wait for a duel this machine will never have: it leaves.
        NET::NetLeaveGame(true);
        return;
    }
    // The duel exists: heartbeats go to the peers, and they hear this machine has loaded. Its
    // queries wait on the network's timers and gates.
    if (m_duel) {
        VOR::QueryServices queries = m_duel->GetQueryPool().GetServices();
        queries.network = &NET::NetQueryNetwork();
        m_duel->GetQueryPool().SetServices(queries);
    }
    NET::NetView().mainDuel = true;
    m_netDuelEnding = false;
    NET::NetTimers().CreateAll();
    NET::NetMarkLocalPlayersLoaded();
}

VOR::CPlayer* CGame::NetworkPerson() const
{
    if (!m_network || !m_duel || m_flow.gameType != GameFlow::TYPE_NETWORK) return nullptr;
    for (VOR::CPlayer* player : m_duel->GetPlayers())
        if (player && player->IsLocalHuman()) return player;
    return nullptr;
}

void CGame::attachNetworkPersonSeat()
{
    GFX::PersonSeatHooks& hooks = m_personSeat->Hooks();
    m_netPersonDecision = -1;
    // The seat's box asks while the network's step has the seat deciding (or waiting for the
    // host's answer to its mulligan); the box's keep and mulligan go to the step, which applies
    // them on every machine in the host's order.
    GFX::PersonSeatHooks* seat = &hooks;
    hooks.SetOpeningHandRoute({[seat] {
                                   const NET::CNetMulliganStep& step = NET::NetMulligans();
                                   const VOR::CPlayer* player = seat->Player();
                                   if (!player || step.Over()) return false;
                                   return !step.Active() || step.Deciding(*player) || step.AwaitingHost(*player);
                               },
                               [this, seat](bool mulligan) {
                                   const VOR::CPlayer* player = seat->Player();
                                   if (m_netPersonDecision >= 0 || !player || !NET::NetMulligans().Deciding(*player)) return false;
                                   m_netPersonDecision = mulligan ? 1 : 0;
                                   return true;
                               }});
    // The person's concession leaves the game, as the status screen's Concede does (QuitMenuDuel).
    hooks.SetConcedeHandler([this](const GFX::ControllerSeat&) {
        QuitMenuDuel();
        return true;
    });
}

void CGame::networkDuelAfterUpdate()
{
    if (m_headless || !m_network || !m_duel || m_flow.gameType != GameFlow::TYPE_NETWORK || m_netDuelEnding) return;
    VOR::CTurnStructure& turn = m_duel->GetTurnStructure();
    if (!turn.IsGameOver()) return;
    if (!turn.IsGameOverTimerArmed()) turn.ArmGameOverTimer();
    if (turn.GetGameOverTimer() >= 0.0f && m_duel->IsRunning()) return;
    m_netDuelEnding = true;
    // A duel the network ended (the host lost, too few players left) has no rematch: it is left
    // for the end's way back to the menus.
    if (NET::NetPendingEndState() != 0) {
        LeaveDuel();
        return;
    }
    NET::NetSetGameMode(NET::NET_MODE_LOBBY);
    for (NET::NetPlayerInfo* info : NET::NetLocalPlayerList()) {
        NET::NetSetNetState(*info, 1);
        NET::NetSendPlayerStatus(*info);
    }
    NET::NetRequestRematch();
    LeaveDuel();
}

void CGame::networkDuelLeft()
{
    if (!m_network) return;
    // The flow's end was this duel's: a later duel (or the lobby after it) ends on its own.
    m_flow.endState = 0;
    if (!m_frontEnd) return;
    m_frontEnd->ShowMainMenu(1);
    NET::NetReturnToMultiplayerMenus();
}

bool CGame::networkDuelHeld()
{
    if (!m_network || !m_duel || m_flow.gameType != GameFlow::TYPE_NETWORK) return false;
    // A decided game is never held: its game-over time runs in the rules' update.
    if (m_duel->GetTurnStructure().IsGameOver()) return false;
    // A host change, a new host gathering its participants, a resynchronisation: the history
    // stays still.
    if (NET::NetDuelHeldForResync()) return true;
    // The person at this machine decides on the opening hands of its seats: the person seat's
    // through its mulligan box, any other local human seat with the keep and mulligan controls at
    // its input slot; the duel waits for them. Without a person (headless, or a run that plays
    // the seats itself) this machine's seats keep their hands. The other peers' seats decide on
    // their own machines.
    static const NET::CNetMulliganStep::Decider keep = [](VOR::CPlayer&, int32_t) { return 0; };
    const bool byPerson = !m_headless && MenuHumanSeatIsPerson();
    if (!byPerson) return NET::NetMulliganFrame(*m_duel, uint32_t(qv_Time_Milliseconds()), keep);
    GameSoundManager* sound = m_sound.get();
    const NET::CNetMulliganStep::Decider keys = NET::NetPersonMulliganDecider(
        [](int32_t control, int32_t slot) { return qv_Control_IsTriggered(control, slot) != 0; },
        [sound](int32_t event) {
            if (sound) sound->PlaySoundEvent(event);
        });
    const VOR::CPlayer* boxed = m_personSeat && m_personSeat->Attached() ? m_personSeat->Hooks().Player() : nullptr;
    const NET::CNetMulliganStep::Decider person = [&](VOR::CPlayer& player, int32_t taken) {
        if (&player != boxed) return keys(player, taken);
        // The box played its own sound as the person decided.
        const int32_t decision = m_netPersonDecision;
        m_netPersonDecision = -1;
        return int(decision);
    };
    return NET::NetMulliganFrame(*m_duel, uint32_t(qv_Time_Milliseconds()), person);
}

void CGame::drawNetworkPortraits()
{
    if (!m_network || !m_duel || m_flow.gameType != GameFlow::TYPE_NETWORK) return;
    const float width = float(qv_Display_Width()), height = float(qv_Display_Height());
    const GFX::HudPlayerSpots spots(width, height);
    const float size = 96.0f * height / 1080.0f;
    int32_t nextLocal = 0, nextOther = 0;
    NET::NetDrawParticipantPortraits(*m_duel, [&](const VOR::CPlayer&, bool local, float& x, float& y, float& w, float& h) {
        // The four corner spots: this machine's players from the first on, the others from the
        // last back.
        const int32_t spot = local ? nextLocal++ : 3 - nextOther++;
        if (spot < 0 || spot > 3 || nextLocal + nextOther > 4) return false;
        const qvV2& centre = spots.DefaultSpot(spot);
        x = centre.x - size / 2.0f, y = centre.y - size / 2.0f, w = h = size;
        return true;
    });
}

void CGame::networkDuelGone()
{
    if (!m_network) return;
    NET::NetView().mainDuel = false;
    NET::NetTimers().FreeAll();
}

void CGame::stopNetwork()
{
    if (!m_network) return;
    NET::NetMenuHooksTable() = {};
    NET::NetCampaignMatchHook() = nullptr;
    NET::NetView().mainDuel = false;
    m_flow.SetStateChangedHook(nullptr);
    m_flow.SetPendingEndStateSource(nullptr);
    NET::NetShutdown();
    if (m_netTransport) qv_Steam_StopTransport();
    m_netTransport = false;
    NET::NetSetPlayerData(nullptr);
    m_netPlayerData.reset();
    m_netProfiles.reset();
    NET::NetLobbyProfileTable() = NET::NetLobbyProfiles{};
    NET::NetWaitHooksTable() = NET::NetWaitHooks{};
    NET::NetWaitingScreenContext& screen = NET::NetWaitingScreen();
    screen.sink = nullptr;
    screen.fade = nullptr;
    screen.quitAsked = nullptr;
    screen.backgroundHeight = 0;
    screen.panelAndFont = false;
    m_netWaitScreen.reset();
    NET::NetWaitingOverlay().Release();
    NET::NetGameHooksTable() = NET::NetGameHooks{};
    NET::NetMatchHooksTable() = NET::NetMatchHooks{};
    NET::NetLobbyScriptHooks& lobby = NET::NetLobbyScriptHooksTable();
    lobby.personaName = nullptr;
    lobby.userFlag = nullptr;
    lobby.setUserFlag = nullptr;
    NET::NetScriptHooksTable().userFlag = nullptr;
    NET::NetDepartureHooksTable() = NET::NetDepartureHooks{};
    InstallNetJoinProfileHooks(nullptr);
    m_network = false;
}

VOR::INetworkServices* CGame::networkServices(int32_t gameType)
{
    return m_network && gameType == GameFlow::TYPE_NETWORK ? &NET::NetServices() : nullptr;
}
