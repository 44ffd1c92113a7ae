/*
 * Builds the tutorial's objects, takes them down, and starts and steps a lesson's duel. The world,
 * actions, presentation, manager and hooks refer to one another by reference or pointer, so the
 * order of creation and release matters. StartTutorialDuel only hands the configured duel to the
 * loader; RunTutorialFrame is then called repeatedly until it reports a duel.
 */
#include "game/GameTutorial.h"

#include "rules/duel/DuelConfig.h"

void CGame::createTutorial()
{
    m_tutorialVoice = std::make_unique<tutorial::TutorialVoice>();
    m_tutorialWorld = std::make_unique<TutorialWorld>(*this);
    m_tutorialActions = std::make_unique<TutorialActions>();
    m_tutorial = std::make_unique<tutorial::TutorialManager>(*m_tutorialWorld, *m_tutorialActions);
    // No screen here: what the lesson asks of one is recorded.
    m_tutorialPresentation = std::make_unique<tutorial::RecordingTutorialPresentation>();
    // The duel is looked up when asked for, not captured now, so the same hooks follow whichever
    // duel is current.
    m_tutorialHooks = std::make_unique<tutorial::TutorialHooks>(*m_tutorial, *m_tutorialPresentation, [this] { return m_duel.get(); });
    m_tutorialActions->hooks = m_tutorialHooks.get();
    // The campaign's tutorial matches start their lessons here.
    m_campaigns.tutorials = m_tutorial.get();
}

// Outside pointers are cleared first, then users are released before what they refer to: the hooks
// before the presentation and manager, the manager before its actions and world.
void CGame::destroyTutorial()
{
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
    // A load already under way is left undisturbed.
    if (!m_tutorial || s_loading.load()) return false;
    // The old duel goes before the lesson is selected, so an unknown id returns false with no duel
    // left.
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
        // Exactly one team gets the flag: when the human plays first, team 0 has 1 and team 1 has
        // 0; otherwise the values swap.
        team.turnFlag = (t == 0) == lesson.humanPlaysFirst ? 1 : 0;
        VOR::CDuelPlayerSlot& slot = team.slots[0];
        slot.kind = t == 0 ? VOR::PLAYER_KIND_LOCAL_HUMAN : VOR::PLAYER_KIND_COMPUTER;
        slot.name = t == 0 ? L"Player" : L"Opponent";
        slot.deckName = t == 0 ? lesson.humanDeck : lesson.aiDeck;
        slot.playerFlag = 1;
        slot.openingHandSize = 7;
        if (t == 1) slot.persona = lesson.aiPersonality;
    }
    std::string error;
    if (!setup.Validate(error)) {
        m_tutorialLoadError = error;
        // The lesson was already selected, so a refused setup has to deselect it again.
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
    // True means that loading is under way or has finished, not that the duel is running yet.
    return s_loading.load() || m_loadedDuel != nullptr;
}

bool CGame::RunTutorialFrame()
{
    if (s_loading.load()) waitForLoader(std::chrono::milliseconds(100));
    // The loader's error is taken over only when loading has ended without a duel.
    if (!s_loading.load() && !m_loadedDuel && !m_loadError.empty()) m_tutorialLoadError = m_loadError;
    runFrame();
    return m_duel != nullptr;
}
