#include "game/shell/GameTutorial.h"

#include "game/campaign/Campaign2.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/MessageBox.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/GameDuel.h"
#include "game/shell/InGameMenu.h"
#include "game/tutorial/TutorialControllerHooks.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/TurnStructure.h"

#include "engine/data/TextTable.h"
#include "engine/maths/Random.h"
#include "engine/system/Utf.h"

#include <cstdio>

namespace {
// The campaign whose nodes are the tutorial menu's lessons, and the single-player menu a lesson
// left from the menus returns to.
constexpr int32_t LESSON_CAMPAIGN = GameFlow::TUTORIAL_CAMPAIGN;
constexpr int32_t QUIT_TO_SINGLE_PLAYER = 21;
} // namespace

void CGame::createTutorial()
{
    m_tutorialVoice = std::make_unique<tutorial::TutorialVoice>();
    m_tutorialWorld = std::make_unique<TutorialWorld>(*this);
    m_tutorialActions = std::make_unique<TutorialActions>();
    m_tutorial = std::make_unique<tutorial::TutorialManager>(*m_tutorialWorld, *m_tutorialActions);
    // No screen here: what the lesson asks of one is recorded.
    m_tutorialPresentation = std::make_unique<tutorial::RecordingTutorialPresentation>();
    m_tutorialHooks = std::make_unique<tutorial::TutorialHooks>(*m_tutorial, *m_tutorialPresentation, [this] { return m_duel.get(); });
    m_tutorialActions->hooks = m_tutorialHooks.get();
    // The campaign's tutorial matches start their lessons here.
    m_campaigns.tutorials = m_tutorial.get();
}

void CGame::destroyTutorial()
{
    dropLessonBoxes();
    m_campaigns.tutorials = nullptr;
    if (m_tutorialActions) m_tutorialActions->hooks = nullptr;
    m_tutorialHooks.reset();
    m_tutorialPresentation.reset();
    m_tutorial.reset();
    m_tutorialActions.reset();
    m_tutorialWorld.reset();
    m_tutorialVoice.reset();
}

void CGame::SetTutorialActions(tutorial::ITutorialActions* actions)
{
    if (m_tutorialActions) m_tutorialActions->installed = actions;
}

tutorial::ITutorialWorld* CGame::GetTutorialWorld() const { return m_tutorialWorld.get(); }

bool CGame::StartTutorialDuel(int32_t id, uint32_t seed)
{
    if (!m_tutorial || s_loading.load()) return false;
    tearDownDuel();
    if (!m_tutorial->SelectTutorial(id)) return false;
    const tutorial::TutorialScript& lesson = *m_tutorial->Script();
    VOR::CDuelConfig setup;
    setup.gameType = VOR::GAME_TYPE_FREE_FOR_ALL;
    setup.teamCount = 2;
    setup.teamSizes = {1, 1, 0, 0};
    for (int32_t t = 0; t < 2; ++t) {
        VOR::CDuelTeamRecord& team = setup.teams[size_t(t)];
        team.name = L"Team " + std::to_wstring(t);
        team.turnFlag = (t == 0) == lesson.humanPlaysFirst ? 1 : 0;
        VOR::CDuelPlayerSlot& slot = team.slots[0];
        slot.kind = t == 0 ? VOR::PLAYER_KIND_LOCAL_HUMAN : VOR::PLAYER_KIND_COMPUTER;
        slot.name = t == 0 ? L"Player" : L"Opponent";
        slot.deckName = t == 0 ? lesson.humanDeck : lesson.aiDeck;
        slot.playerFlag = 1;
        slot.openingHandSize = 7;
        // The learner is this machine's human, at the keyboard's controller, as in a menu duel.
        if (t == 0) slot.localInfo = MakeLocalPlayerInfo(MENU_PERSON_CONTROLLER, m_playerData.get());
        if (t == 1) slot.persona = lesson.aiPersonality;
    }
    std::string error;
    if (!setup.Validate(error)) {
        m_tutorialLoadError = error;
        m_tutorial->Reset();
        return false;
    }
    m_tutorialLoadError.clear();
    // Each lesson's duel starts with a fresh record of what it asks of the screen.
    m_tutorialActions->hooks = nullptr;
    m_tutorialHooks.reset();
    m_tutorialPresentation = std::make_unique<tutorial::RecordingTutorialPresentation>();
    m_tutorialHooks = std::make_unique<tutorial::TutorialHooks>(*m_tutorial, *m_tutorialPresentation, [this] { return m_duel.get(); });
    m_tutorialActions->hooks = m_tutorialHooks.get();
    startDuelLoading(setup, seed, TUTORIAL_GAME_TYPE);
    return s_loading.load() || m_loadedDuel != nullptr;
}

bool CGame::RunTutorialFrame()
{
    if (s_loading.load()) waitForLoader(std::chrono::milliseconds(100));
    if (!s_loading.load() && !m_loadedDuel && !m_loadError.empty()) m_tutorialLoadError = m_loadError;
    runFrame();
    return m_duel != nullptr;
}

bool CGame::AttachLessonPersonSeat(GFX::CDuelPresentation& presentation)
{
    if (!m_tutorial || !m_tutorial->IsActive() || !m_tutorialHooks || !m_duel || m_personSeat || !MenuHumanSeatIsPerson())
        return false;
    // The lesson learns its seats on its first frame; until then its player is the duel's local
    // human.
    VOR::CPlayer* human = m_tutorialHooks->PlayerSeat();
    if (!human)
        for (VOR::CPlayer* each : m_duel->GetPlayers())
            if (!human && each->IsLocalHuman()) human = each;
    if (!human || human->GetDuel() != m_duel.get()) return false;
    // The human's controller, as a menu duel's person has; the presses go past the lesson.
    tutorial::TutorialHooks& lesson = *m_tutorialHooks;
    const int32_t input = human->HasLocalInput() ? human->GetInputIndex() : MENU_PERSON_CONTROLLER;
    m_personSeat = std::make_unique<GFX::PersonSeat>(
        *m_duel, human->GetSeatIndex(), input, [&lesson](VOR::CDuel& duel, GFX::TableView* table, int32_t seat, int32_t input) {
            return std::make_unique<tutorial::TutorialControllerHooks>(duel, table, lesson, seat, input);
        });
    m_personSeat->Attach(presentation, 0);
    // The start key pauses the lesson as it does a menu duel: the in-game menu opens for the
    // person and holds the duel. No pause screen shows over a lesson, so the next start press
    // ends the pause.
    VOR::CPlayer* person = human;
    m_personSeat->Hooks().SetPauseHandler(
        [] {
            const InGameMenu* menu = InGameMenu::Get();
            return menu && menu->IsOpen();
        },
        [person] {
            InGameMenu* menu = InGameMenu::Get();
            if (menu) menu->SetPlayer(menu->IsOpen() ? nullptr : person);
        });
    m_personSeat->Hooks().SetStartResumes(true);
    return true;
}

void CGame::lessonDuelLoaded()
{
    if (!m_personPresentation || !AttachLessonPersonSeat(*m_personPresentation)) return;
    attachDuelMessageBoxes();
    GFX::MessageBoxManager* manager = duelBoxManager();
    if (!manager || !m_tutorialHooks) return;
    // The boxes name the keys or the clicks of the device the person is using.
    m_lessonBoxes = std::make_unique<tutorial::MessageBoxTutorialPresentation>(
        *manager, [this] { return m_personSeat ? m_personSeat->Hooks().Seat() : GFX::SEAT_NONE; },
        [] { return int32_t(qv_GetCurrentInputMethod()); });
    // A lesson says which boxes it showed, for whoever watches the run.
    if (m_options.mode == GameOptions::LESSON || m_menuLesson)
        m_lessonBoxes->onShown = [](int32_t, const tutorial::TutorialBoxRequest& request) {
            std::printf("lesson box shown: %s\n", qv_WStrToUtf8(request.text.empty() ? request.title : request.text).c_str());
            std::fflush(stdout);
        };
    // The lesson's in-game hints are the table's.
    m_lessonBoxes->inGameHint = [this](const VOR::CPlayer* player, int32_t hint) {
        if (m_personPresentation) m_personPresentation->ShowInGameHint(player, hint);
    };
    // The libraries' piles on the table pulse and show as it asks.
    m_lessonBoxes->libraryPulse = [this](const VOR::CPlayer* player, bool on) { PulseDuelLibrary(player, on); };
    m_lessonBoxes->librariesShown = [this](bool shown) { ShowDuelLibraries(shown); };
    // Its menu events are the menus' own (the tutorial arrows' "hide_tutorial_arrows").
    m_lessonBoxes->menuEvent = [this](const std::string& name) {
        if (m_frontEnd) m_frontEnd->RaiseMenuEvent("user", name.c_str());
    };
    m_tutorialHooks->SetPresentation(*m_lessonBoxes);
    wireDuelBoxes(m_lessonBoxes.get());
}

void CGame::lessonFrame()
{
    if (m_options.mode != GameOptions::LESSON || !m_contentReady) return;
    auto stop = [this](const char* what) {
        std::printf("the lesson %d %s%s%s\n", m_options.lesson, what, m_tutorialLoadError.empty() ? "" : ": ",
                    m_tutorialLoadError.c_str());
        std::fflush(stdout);
        RequestExit(3);
    };
    if (!m_lessonStarted) {
        m_lessonStarted = true;
        if (!StartTutorialDuel(m_options.lesson, m_options.hasSeed ? m_options.seed : 1u)) stop("did not start");
        return;
    }
    if (s_loading.load() || m_loadedDuel) return;
    const auto finished = [this] {
        m_lessonSeen = false;
        m_lessonDecided = false;
        const bool kept = RecordLessonFinished(m_options.lesson);
        std::printf("lesson finished%s\n", lessonKeptWords(kept));
        std::fflush(stdout);
        RequestExit(0);
    };
    if (!m_duel) {
        // The lesson's end may take its duel away; a lesson that never ran did not load.
        if (!m_lessonSeen) stop("did not load");
        else if (m_lessonDecided) finished();
        return;
    }
    // The lesson is over once its duel is decided and nothing of it is left to run (it stays
    // active until its duel goes).
    const bool over = m_duel->GetTurnStructure().IsGameOver();
    if (m_tutorial && m_tutorial->IsActive()) {
        m_lessonSeen = true;
        m_lessonDecided = over && m_tutorial->CurrentMainAction() == nullptr;
        if (!m_lessonDecided) return;
    }
    if (m_lessonSeen && over) finished();
}

void CGame::lessonBeforeUpdate()
{
    if (m_personSeat) m_personSeat->BeforeUpdate();
    if (m_lessonBoxes) m_lessonBoxes->Update();
    // The fight on the table: the lesson reads its state (a pause_combat holds it at the state it
    // read), and while it runs Skip is refused and its hold keeps the fight where it is.
    if (m_personPresentation && m_tutorial && m_tutorialHooks) {
        GFX::CombatPresenter& combat = m_personPresentation->Combat();
        if (tutorial::RecordingTutorialPresentation* shown = m_lessonBoxes ? m_lessonBoxes.get() : m_tutorialPresentation.get())
            shown->clashState = combat.GetState();
        combat.SetTutorial(m_tutorial->IsActive(), m_tutorialHooks->IsCombatPausedAt(combat.GetState()));
    }
}

void CGame::dropLessonBoxes()
{
    if (!m_lessonBoxes) return;
    // The boxes' host hears no more of a lesson about to go.
    wireDuelBoxes(nullptr);
    if (m_tutorialHooks && m_tutorialPresentation) m_tutorialHooks->SetPresentation(*m_tutorialPresentation);
    m_lessonBoxes.reset();
}

bool CGame::StartMenuLesson(int32_t lessonId)
{
    if (m_menuLesson || s_loading.load() || m_loadedDuel) return false;
    const uint32_t seed = m_options.hasSeed ? m_options.seed : uint32_t(qv_Rng_Draw(qv_Random_Shared()));
    if (m_frontEnd) m_frontEnd->ShowLoadingScreen(false);
    if (!StartTutorialDuel(lessonId, seed)) {
        std::printf("the lesson %d did not start%s%s\n", lessonId, m_tutorialLoadError.empty() ? "" : ": ", m_tutorialLoadError.c_str());
        std::fflush(stdout);
        if (m_frontEnd) m_frontEnd->ShowMainMenu(GameFlow::QUIT_TO_MAIN_MENU);
        return false;
    }
    m_menuLesson = true;
    m_menuLessonSeen = false;
    m_menuLessonId = lessonId;
    m_flow.active = true;
    if (!m_flow.SetQuitDestination(QUIT_TO_SINGLE_PLAYER)) m_flow.SetQuitDestination(GameFlow::QUIT_TO_MAIN_MENU);
    std::printf("lesson %d started from the menus\n", lessonId);
    std::fflush(stdout);
    return true;
}

void CGame::LeaveMenuLesson()
{
    if (!m_menuLesson) return;
    m_menuLesson = false;
    m_menuLessonSeen = false;
    m_campaigns.ClearPlayingMatch();
    // A lesson still loading is dropped once it has loaded (the loader owns it until then).
    if (m_duel) {
        m_flow.SetState(GameFlow::STATE_LEAVE_DUEL, 1);
        tearDownDuel();
    }
    m_flow.inDuel = m_flow.duelStarted = false;
    m_flow.active = false;
    const int32_t destination = m_flow.TakeQuitDestination();
    if (m_frontEnd) m_frontEnd->ShowMainMenu(destination);
}

const char* CGame::lessonKeptWords(bool kept) const
{
    if (kept) return ", kept in the profile";
    const Player* player = m_slots ? m_slots->FindPlayerSlot(0, false) : nullptr;
    return player && player->loaded ? ", not kept: the profile has no such lesson" : ", not kept: no profile is signed in";
}

bool CGame::RecordLessonFinished(int32_t lessonId)
{
    Campaign2* lessons = m_campaigns.FindCampaign(LESSON_CAMPAIGN);
    Player* player = m_slots ? m_slots->FindPlayerSlot(0, false) : nullptr;
    if (!lessons || !player || !player->loaded || !player->options) return false;
    for (CampaignMatch2& match : lessons->matches) {
        if (match.type != MATCH_TUTORIAL || match.data != lessonId) continue;
        // The node's win is the lesson kept: its result in the lessons' progress record.
        CampaignMatch2* playing = m_campaigns.PlayingMatch();
        m_campaigns.SelectMatch(&match);
        m_campaigns.ApplyMatchRewards(player);
        const bool kept = m_campaigns.GetMatchState(match) >= 0;
        if (playing && playing != &match) m_campaigns.SelectMatch(playing);
        else m_campaigns.ClearPlayingMatch();
        m_slots->RequestProfileSave();
        return kept;
    }
    return false;
}

void CGame::menuLessonFrame()
{
    if (!m_menuLesson || s_loading.load() || m_loadedDuel) return;
    if (!m_duel) {
        // The duel did not load (its reason was printed by the loader).
        if (!m_menuLessonSeen) LeaveMenuLesson();
        return;
    }
    const bool over = m_duel->GetTurnStructure().IsGameOver();
    if (m_tutorial && m_tutorial->IsActive()) {
        m_menuLessonSeen = true;
        if (!over || m_tutorial->CurrentMainAction() != nullptr) return;
    }
    if (!m_menuLessonSeen || !over) return;
    const bool kept = RecordLessonFinished(m_menuLessonId);
    std::printf("lesson %d finished from the menus%s\n", m_menuLessonId, lessonKeptWords(kept));
    std::fflush(stdout);
    LeaveMenuLesson();
}
