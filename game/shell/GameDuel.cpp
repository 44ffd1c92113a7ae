// The application's menu duel: the set-up of one human against the computer opponent, the seat
// that plays the human (the person's, or the interim policy), the game-over road and the
// teardown back to the menus.
#include "game/shell/GameDuel.h"

#include "game/shell/FrontEndFrame.h"
#include "game/shell/Game.h"
#include "game/shell/HudShellState.h"
#include "game/shell/InGameMenu.h"
#include "game/shell/SavedDuelFile.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/network/NetGame.h"
#include "game/player/Player.h"
#include "game/player/PlayerData.h"
#include "game/player/UserOptions.h"

#include "ai/AIPersonality.h"
#include "ai/AIPersonalityManager.h"
#include "engine/data/FileSystem.h"
#include "engine/maths/Random.h"
#include "engine/system/Utf.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {
IMenuDuel* g_menuDuel = nullptr;

// The person's dialogs over the menu duel go into the front end's menus (nothing without them).
class FrontEndMenus final : public GFX::IDuelMenuHost {
public:
    IFrontEndFrame* frame = nullptr;
    void PushMenu(const char* path) override
    {
        if (frame) frame->PushMenuByName(path);
    }
    // Over the duel the confirmation goes on the menus' stack, where the duel's menus take
    // their keys.
    void PushDialog(const char* path) override
    {
        if (frame) frame->PushMenuByName(path);
    }
    bool IsMenuOnTop(const char* path) const override { return frame && frame->IsMenuOnTop(path); }
    void RaiseEvent(const char* category, const char* name) override
    {
        if (frame) frame->RaiseMenuEvent(category, name);
    }
};
FrontEndMenus g_duelMenus;
} // namespace

IMenuDuel* IMenuDuel::Get() { return g_menuDuel; }

void IMenuDuel::Install(IMenuDuel* duel) { g_menuDuel = duel; }

bool MenuDuelHumanStarts(int32_t draw) { return int64_t(draw) * 100 < 1638350; }

std::shared_ptr<VOR::CPlayerLocalInfo> MakeLocalPlayerInfo(int32_t controller, const CPlayerData* profiles)
{
    std::shared_ptr<VOR::CPlayerLocalInfo> info = VOR::CPlayerLocalInfo::Create(controller);
    const Player* signedIn = profiles ? profiles->SeatSlot(controller) : nullptr;
    if (signedIn && signedIn->options) {
        info->SetAvatar(int32_t(signedIn->options->U32(OptionsAt::PERSONA)));
        info->SetTitleId(int32_t(signedIn->options->U32(OptionsAt::TITLE)));
    }
    return info;
}

namespace {
// The rules' live objects, on the log a watching program reads: a duel gone leaves none behind.
void printLiveObjects(const char* when)
{
    std::printf("%s: live duels %lld, players %lld, objects %lld\n", when, static_cast<long long>(VOR::LiveCount<VOR::CDuel>::Live()),
                static_cast<long long>(VOR::LiveCount<VOR::CPlayer>::Live()),
                static_cast<long long>(VOR::LiveCount<VOR::CObject>::Live()));
    std::fflush(stdout);
}

// The person's start button pauses the menu duel: the in-game menu opens for the human (the
// front end shows it over the duel) and the seat's controller waits while it is open.
bool inGameMenuOpen()
{
    const InGameMenu* menu = InGameMenu::Get();
    return menu && menu->IsOpen();
}

void toggleInGameMenu()
{
    InGameMenu* menu = InGameMenu::Get();
    IMenuDuel* duel = IMenuDuel::Get();
    if (!menu) return;
    if (menu->IsOpen()) menu->SetPlayer(nullptr);
    else if (duel) menu->SetPlayer(duel->MenuHuman());
}
} // namespace

bool CGame::StartMenuDuel(const MenuDuelSetup& wanted, std::string& error)
{
    if (!m_shell || !m_computer) {
        error = "the game content is not loaded";
        return false;
    }
    if (s_loading.load() || m_duel || m_loadedDuel) {
        error = "a duel is loading or running already";
        return false;
    }
    MenuDuelSetup setup = wanted;
    // The computer plays its persona's favoured deck, else the human's.
    if (setup.computerDeck.empty() && !setup.persona.empty()) {
        AIPersonalityManager* personas = AIPersonalityManager::Get();
        AIPersonality* persona = personas ? personas->Find(std::wstring(setup.persona.begin(), setup.persona.end())) : nullptr;
        if (!persona) {
            error = "no persona " + setup.persona;
            return false;
        }
        setup.computerDeck = persona->GetFavouredDeck();
    }
    if (setup.computerDeck.empty()) setup.computerDeck = setup.humanDeck;
    if (setup.difficulty < 0 || setup.difficulty > 3) {
        error = "the difficulty " + std::to_string(setup.difficulty) + " is not 0 to 3";
        return false;
    }
    const VOR::CDeckTable& decks = VOR::CDeckTable::Instance();
    const auto humanDeck = decks.FindDeck(setup.humanDeck);
    const auto computerDeck = decks.FindDeck(setup.computerDeck);
    if (!humanDeck || !computerDeck) {
        error = "no deck " + qv_WStrToUtf8(humanDeck ? setup.computerDeck : setup.humanDeck);
        return false;
    }
    bool humanFirst = setup.starter == 0;
    if (setup.starter < 0) humanFirst = MenuDuelHumanStarts(qv_Rng_Draw(qv_Random_Shared()));
    VOR::CDuelConfig config;
    config.gameType = setup.planar ? VOR::GAME_TYPE_PLANAR : VOR::GAME_TYPE_FREE_FOR_ALL;
    config.teamCount = 2;
    config.teamSizes = {1, 1, 0, 0};
    for (int32_t t = 0; t < 2; ++t) {
        VOR::CDuelTeamRecord& team = config.teams[size_t(t)];
        team.name = t == 0 ? L"Player" : L"Opponent";
        team.turnFlag = (t == 0) == humanFirst ? 1 : 0;
        VOR::CDuelPlayerSlot& slot = team.slots[0];
        slot.kind = t == 0 ? VOR::PLAYER_KIND_LOCAL_HUMAN : VOR::PLAYER_KIND_COMPUTER;
        slot.name = team.name;
        slot.deckName = t == 0 ? humanDeck->GetName() : computerDeck->GetName();
        slot.playerFlag = 1;
        slot.openingHandSize = 7;
        // The human is this machine's: the rules read the options, deck and lands of the
        // profile signed in at the person's controller through this record.
        if (t == 0) slot.localInfo = MakeLocalPlayerInfo(MENU_PERSON_CONTROLLER, m_playerData.get());
        if (t == 1)
            slot.persona = setup.persona.empty() ? computerDeck->GetPersonalityName()
                                                 : std::wstring(setup.persona.begin(), setup.persona.end());
    }
    if (!config.Validate(error)) return false;
    m_menuSetup = setup;
    m_menuSetup.starter = humanFirst ? 0 : 1;
    m_menuResult = MenuDuelResult{};
    m_menuDuelEnding = false;
    m_menuDuelDropped = false;
    m_endGameViewed = false;
    m_endGameAsked = false;
    m_menuState = MenuDuelState{};
    m_menuStill = 0;
    m_humanSeat = std::make_unique<VOR::CSimpleSeat>();
    m_humanAnswers = std::make_unique<VOR::CQueryAnswerer>(VOR::CQueryAnswerer::DEFAULTS);
    m_nextDuelDifficulty = setup.difficulty;
    printLiveObjects("menu duel start");
    if (m_frontEnd) m_frontEnd->ShowLoadingScreen(false);
    // -seed makes the duels of a run the same every run: the nth duel plays on seed + n.
    const uint32_t seed = m_options.hasSeed ? m_options.seed + m_menuDuels : uint32_t(qv_Rng_Draw(qv_Random_Shared()));
    ++m_menuDuels;
    startDuelLoading(config, seed, GameFlow::TYPE_MENU_DUEL);
    m_flow.active = true;
    return s_loading.load() || m_loadedDuel != nullptr;
}

bool CGame::RestartMenuDuel(std::string& error)
{
    if (m_menuSetup.humanDeck.empty()) {
        error = "no duel was set up";
        return false;
    }
    if (m_duel) {
        tearDownDuel();
        m_flow.inDuel = m_flow.duelStarted = false;
    }
    const MenuDuelSetup again = m_menuSetup;
    return StartMenuDuel(again, error);
}

bool CGame::LoadGraphicalTestScene(std::string& error, const std::string& folder)
{
    if (s_loading.load() || m_duel || m_loadedDuel) {
        error = "a duel loads or runs";
        return false;
    }
    std::string root = folder;
    if (root.empty()) root = m_options.artRoot.empty() ? GFX::BoardArtRoot() : m_options.artRoot;
    std::string relative = VOR::CDuel::TEST_SCENE_NAME;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::error_code io;
    std::string found;
    if (!std::filesystem::is_regular_file(root + relative, io) && !qv_FileSystem_ResolveDataPath(VOR::CDuel::TEST_SCENE_NAME, found)) {
        error = "no graphical test scene " + root + relative;
        return false;
    }
    // The scene is a menu duel of nobody's: no set-up to start again, no result yet.
    m_menuSetup = MenuDuelSetup{};
    m_menuResult = MenuDuelResult{};
    m_menuDuelEnding = false;
    m_menuDuelDropped = false;
    m_menuState = MenuDuelState{};
    m_menuStill = 0;
    if (m_frontEnd) m_frontEnd->ShowLoadingScreen(false);
    const bool started = loadRestoredDuel(
        [root](const VOR::DuelServices& services, std::string& why) { return RestoreGraphicalTestScene(root, services, why); },
        GameFlow::TYPE_MENU_DUEL, -1, true);
    if (!started) {
        error = "a duel loads already";
        if (m_frontEnd) m_frontEnd->ShowMainMenu(GameFlow::QUIT_TO_MAIN_MENU);
        return false;
    }
    m_testScene = true;
    m_flow.active = true;
    printLiveObjects("graphical test scene start");
    return true;
}

void CGame::QuitMenuDuel()
{
    // A lesson from the tutorial menu is left unfinished: nothing of it is kept.
    if (m_menuLesson) {
        LeaveMenuLesson();
        return;
    }
    // Conceding a network duel alone would end this machine's duel and no other: the person
    // leaves the game, and the peers see the seat depart.
    if (!MenuHuman() && NetworkPerson()) {
        NET::NetLeaveGame(true);
        LeaveDuel();
        return;
    }
    VOR::CPlayer* human = MenuHuman();
    // Quitting leaves the ended duel's battlefield too.
    m_endGameViewed = false;
    // The test scene has no human: its Concede leaves it, and nobody wins.
    if (m_duel && !human && m_testScene && MenuDuel()) {
        m_menuResult.conceded = true;
        m_duel->GetTurnStructure().ArmGameOverTimer();
        return;
    }
    if (!m_duel || !human) return;
    VOR::CTurnStructure& turn = m_duel->GetTurnStructure();
    if (!turn.IsGameOver() && !m_menuResult.conceded) {
        m_menuResult.conceded = true;
        if (VOR::CTeam* team = human->GetTeam()) team->LoseGame();
        // The game is decided now: the rules' own check runs only once nobody owes a decision,
        // and a duel waiting on one (or on the person's opening hand) would never reach it.
        m_duel->CheckForGameOver();
    }
    turn.ArmGameOverTimer();
}

void CGame::EndMenuDuel()
{
    if (m_menuLesson) {
        LeaveMenuLesson();
        return;
    }
    // A duel still loading is dropped as soon as it has loaded.
    if (IsDuelLoading()) m_menuDuelDropped = true;
    m_endGameViewed = false;
    if (m_duel && m_flow.gameType == GameFlow::TYPE_MENU_DUEL) {
        noteMenuDuelResult();
        m_menuDuelEnding = false;
        m_flow.SetState(GameFlow::STATE_LEAVE_DUEL, 1);
        tearDownDuel();
        m_leavePending = false;
    }
    m_flow.active = false;
    m_testScene = false;
    const int32_t destination = m_flow.TakeQuitDestination();
    if (m_frontEnd) m_frontEnd->ShowMainMenu(destination);
}

VOR::CDuel* CGame::MenuDuel() { return m_flow.gameType == GameFlow::TYPE_MENU_DUEL ? m_duel.get() : nullptr; }

VOR::CDuel* CGame::PersonDuel()
{
    const bool personal = m_flow.gameType == GameFlow::TYPE_MENU_DUEL || m_flow.gameType == GameFlow::TYPE_NETWORK;
    return personal ? m_duel.get() : nullptr;
}

VOR::CPlayer* CGame::MenuHuman()
{
    VOR::CDuel* duel = MenuDuel();
    if (!duel) return nullptr;
    for (VOR::CPlayer* player : duel->GetPlayers())
        if (player->GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN) return player;
    return nullptr;
}

// Loading, or loaded and not yet handed over (the next frame does, or the person's continue past
// the match's intro): a duel left in between is dropped too. The loader's duel is read only once
// its flag is down.
bool CGame::IsDuelLoading() const
{
    if (m_flow.gameType != GameFlow::TYPE_MENU_DUEL) return false;
    return s_loading.load() || m_loadedDuel != nullptr;
}

void CGame::noteMenuDuelResult()
{
    if (!m_duel) return;
    m_menuResult.ended = true;
    m_menuResult.turns = m_duel->GetTurnStructure().GetTurnNumber() + 1;
    const VOR::CTeam* winner = m_duel->GetWinner();
    m_menuResult.winner = winner ? winner->GetName() : std::wstring();
    VOR::CPlayer* human = MenuHuman();
    m_menuResult.humanPlayed = human != nullptr;
    m_menuResult.humanWon = winner && human && human->GetTeam() == winner;
}

HudShellState& TheHudShell()
{
    static HudShellState shell;
    return shell;
}

bool CGame::MenuHumanSeatIsPerson() const
{
    if (m_options.humanSeat != GameOptions::HUMAN_SEAT_DEFAULT) return m_options.humanSeat == GameOptions::HUMAN_SEAT_PERSON;
    // A lesson from the command line is the person's, seeded or not.
    return m_options.windowed && (!m_options.hasSeed || m_options.mode == GameOptions::LESSON);
}

bool CGame::AutoPlaysHuman() const { return m_personSeat == nullptr; }

bool CGame::AttachMenuPersonSeat(GFX::CDuelPresentation& presentation, GFX::IBoardHooks* next)
{
    VOR::CPlayer* human = MenuHuman();
    const bool network = !human && (human = NetworkPerson()) != nullptr;
    if (!human || m_personSeat || !MenuHumanSeatIsPerson()) return false;
    // The seat reads the controls of the human's controller (a duel restored from a save
    // without a record: the keyboard's).
    const int32_t input = human->HasLocalInput() ? human->GetInputIndex() : MENU_PERSON_CONTROLLER;
    m_personSeat = std::make_unique<GFX::PersonSeat>(*m_duel, human->GetSeatIndex(), input);
    m_personSeat->Attach(presentation, 0, next);
    m_personSeat->Hooks().SetPauseHandler(&inGameMenuOpen, &toggleInGameMenu);
    m_personSeat->Hooks().SetEndGameViewHandler([this] { return m_endGameViewed; });
    // The end-game menu control: once the ended duel's result is decided, its end-of-duel
    // screen comes now (the browsers close; the rest of the game-over time is not waited out).
    m_personSeat->Hooks().SetEndGameLeaveHandler([this] {
        if (!MenuDuel() || m_menuDuelEnding || m_endGameAsked || !m_duel->GetTurnStructure().IsGameOver()) return false;
        CloseZoneBrowser(true);
        ViewEndGameBattlefield(false);
        m_endGameAsked = true;
        std::printf("duel result asked for\n");
        std::fflush(stdout);
        return true;
    });
    // The HUD script's attack-all dialogue holds the seat's input while it is open.
    TheHudShell().attackAllDialogue = false;
    TheHudShell().endGameControlsHidden = false;
    m_personSeat->Hooks().SetScriptDialogue([] { return TheHudShell().attackAllDialogue; });
    if (network) {
        // A network duel is never paused: the peers play on, so the start key holds nothing and
        // opens no pause screen (the status screen's Concede still leaves the game).
        m_personSeat->Hooks().SetPauseHandler([] { return false; }, [] {});
        attachNetworkPersonSeat();
        g_duelMenus.frame = m_frontEnd.get();
        if (m_frontEnd) m_personSeat->Hooks().SetMenuHost(&g_duelMenus);
        return true;
    }
    // The person at the table pays by hand when the lands give a choice (the tapping
    // instruction's confirm pays).
    human->SetPaysByHand(true);
    // The person's own concession (the end-duel control) is the menus' Concede: the result
    // keeps it for the end-of-duel screen.
    m_personSeat->Hooks().SetConcedeHandler([this](const GFX::ControllerSeat&) {
        QuitMenuDuel();
        return m_menuResult.conceded;
    });
    // With the menus, the end-duel control asks before the duel is left.
    g_duelMenus.frame = m_frontEnd.get();
    if (m_frontEnd) m_personSeat->Hooks().SetMenuHost(&g_duelMenus);
    return true;
}

void CGame::DetachMenuPersonSeat()
{
    if (!m_personSeat) return;
    if (m_options.zoomTrace && m_personSeat->Attached() && m_personSeat->Hooks().ZoomTrace() != nullptr &&
        !m_personSeat->Hooks().ZoomTrace()->WriteTrace())
        std::fprintf(stderr, "zoom trace: %s could not be written\n", GFX::ZoomEntity::TRACE_FILE);
    m_personSeat->Detach();
    m_personSeat.reset();
}

bool CGame::menuDuelHeld() const
{
    // A decided game is never held: its game-over time runs in the rules' update.
    return m_personSeat && m_duel && m_flow.gameType == GameFlow::TYPE_MENU_DUEL && m_personSeat->HoldsDuel() &&
           !m_duel->GetTurnStructure().IsGameOver();
}

VOR::IPresentationServices* CGame::undrawnDuelPresentation(int32_t gameType)
{
    if (gameType == GameFlow::TYPE_AUTOMATION || gameType == GameFlow::TYPE_ANALYSER) return nullptr;
    return &InGameMenu::HeadlessPresentation();
}

void CGame::menuDuelBeforeUpdate()
{
    VOR::CPlayer* human = MenuHuman();
    if (!human || m_duel->GetTurnStructure().IsGameOver()) return;
    // The in-game menu holds the duel: nobody plays the human's seat meanwhile.
    if (InGameMenu::HoldsInput()) return;
    if (m_personSeat) {
        // The person plays: only the questions no presenter shows yet get their defaults.
        m_personSeat->BeforeUpdate();
        const size_t seat = size_t(human->GetSeatIndex() & 3);
        m_flow.mulliganDecided[seat] = m_personSeat->HoldsDuel() ? 0 : 1;
        return;
    }
    // The interim seat: the simple policy plays the human, its questions get their defaults.
    m_humanSeat->Act(*m_duel, *human);
    m_humanAnswers->Answer(*m_duel);
    m_humanAnswers->ClearLog();
}

namespace {

int32_t landsOf(const VOR::CDuel& duel, const VOR::CPlayer& player)
{
    int32_t lands = 0;
    if (const std::vector<VOR::CObject*>* field = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const VOR::CObject* object : *field)
            if (object && object->GetController() == &player && object->HasCardType(VOR::CARD_TYPE_LAND)) ++lands;
    return lands;
}

// Frames of a running duel in which nothing moves before the state is reported (a minute).
constexpr int64_t STILL_FRAMES_REPORTED = 3600;

} // namespace

void CGame::noteMenuDuelState()
{
    VOR::CPlayer* human = MenuHuman();
    if (!human) return;
    const VOR::CTurnStructure& turn = m_duel->GetTurnStructure();
    MenuDuelState now;
    now.turn = turn.GetTurnNumber() + 1;
    now.step = int32_t(turn.GetStep());
    now.humanActive = turn.GetActiveTeam() == human->GetTeam();
    now.hand = int32_t(human->GetHand().size());
    now.lands = landsOf(*m_duel, *human);
    now.handKept = !m_personSeat || !m_personSeat->HoldsDuel();
    now.actions = m_duel->GetActionCount();
    const bool moved = now.actions != m_menuState.actions;
    if (now.turn != m_menuState.turn || now.step != m_menuState.step || now.humanActive != m_menuState.humanActive ||
        now.hand != m_menuState.hand || now.lands != m_menuState.lands || now.handKept != m_menuState.handKept) {
        // One line a change: the turn, its step, the human's hand and lands (the log a watching
        // program reads).
        std::printf("menu duel state: turn %d, step %d, %s active, hand %d, lands %d, %s\n", now.turn, now.step,
                    now.humanActive ? "human" : "computer", now.hand, now.lands, now.handKept ? "hand kept" : "opening hand");
        std::fflush(stdout);
        m_menuStill = 0;
    } else if (!moved && !turn.IsGameOver() && ++m_menuStill == STILL_FRAMES_REPORTED) {
        // A duel that stands still says what it waits on, once.
        uint64_t busy = 0;
        m_duel->IsBusy(true, true, &busy);
        size_t decisions = 0;
        for (const VOR::CPlayer* player : m_duel->GetPlayers()) decisions += player->GetDecisions().size();
        std::fprintf(stderr,
                     "Brannoc: the menu duel has not moved for %lld frames: turn %d step %d, busy 0x%llx, queries %zu, "
                     "decisions %zu, stack %s, pause %d, computer thinking %d, waiting for it %d, presentation busy %d, "
                     "held %d, window %.2f, %s seat\n",
                     static_cast<long long>(STILL_FRAMES_REPORTED), now.turn, now.step, static_cast<unsigned long long>(busy),
                     m_duel->GetQueryPool().GetPending().size(), decisions, m_duel->GetStack().GetTop() ? "busy" : "empty",
                     int(m_duel->IsPresentationPauseRunning()), int(m_duel->GetServices().computer->IsThinking(*m_duel)),
                     int(turn.IsWaitingForComputer()), int(m_duel->IsLocalPresentationBusy()), int(m_duel->IsHeldByShell()),
                     double(turn.GetInterruptWindowProgress()), m_personSeat ? "the person's" : "the interim");
    }
    if (moved) m_menuStill = 0;
    m_menuState = now;
}

void CGame::menuDuelAfterUpdate()
{
    if (!MenuDuel() || m_menuDuelEnding) return;
    VOR::CTurnStructure& turn = m_duel->GetTurnStructure();
    noteMenuDuelState();
    if (!turn.IsGameOver()) {
        // A concession the rules refused (a player who cannot lose, the cheat that never ends a
        // game) still leaves the duel: the person asked to go.
        if (!m_menuResult.conceded) return;
        if (!m_testScene) std::fprintf(stderr, "Brannoc: the rules did not end the conceded duel; it is left all the same\n");
        noteMenuDuelResult();
        m_menuDuelEnding = true;
        m_flow.SetState(GameFlow::STATE_LEAVE_DUEL, 1);
        return;
    }
    // Nobody presses a quit button when the duel ends by itself: the end arms the timer.
    if (!turn.IsGameOverTimerArmed()) turn.ArmGameOverTimer();
    if (turn.GetGameOverTimer() >= 0.0f && m_duel->IsRunning() && !m_endGameAsked) return;
    // The person still looks at the battlefield of the ended duel.
    if (m_endGameViewed) return;
    noteMenuDuelResult();
    m_menuDuelEnding = true;
    m_flow.SetState(GameFlow::STATE_LEAVE_DUEL, 1);
}

bool CGame::dropLoadedMenuDuel()
{
    if (!m_menuDuelDropped || m_flow.gameType != GameFlow::TYPE_MENU_DUEL) return false;
    m_menuDuelDropped = false;
    tearDownDuel();
    m_flow.inDuel = m_flow.duelStarted = false;
    m_humanSeat.reset();
    m_humanAnswers.reset();
    return true;
}

bool CGame::ViewEndGameBattlefield(bool on)
{
    VOR::CDuel* duel = MenuDuel();
    if (!on) m_endGameViewed = false;
    else if (duel && duel->GetTurnStructure().IsGameOver() && !m_menuDuelEnding) m_endGameViewed = true;
    // The HUD's end-game controls (the result's: look at the battlefield) are hidden while the
    // battlefield is looked at; its way back shows instead.
    TheHudShell().endGameControlsHidden = m_endGameViewed;
    return m_endGameViewed;
}

void CGame::menuDuelLeft()
{
    m_menuDuelEnding = false;
    m_endGameViewed = false;
    m_flow.active = false;
    m_humanSeat.reset();
    m_humanAnswers.reset();
    printLiveObjects("menu duel left");
    const bool scene = std::exchange(m_testScene, false);
    // A test scene that did not load goes back to the main menu; one that ran ends as a duel does.
    if (scene && !m_menuResult.ended) {
        std::fprintf(stderr, "Brannoc: the graphical test scene did not load; back to the main menu\n");
        if (m_frontEnd) m_frontEnd->ShowMainMenu(m_flow.TakeQuitDestination());
        return;
    }
    if (m_frontEnd) m_frontEnd->RaiseMenuEvent("duel_over");
}
