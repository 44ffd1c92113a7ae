#include "game/GameTutorial.h"

void CGame::createTutorial()
{
    m_tutorialVoice = std::make_unique<tutorial::TutorialVoice>();
    m_tutorialWorld = std::make_unique<TutorialWorld>(*this);
    m_tutorialActions = std::make_unique<TutorialActions>();
    m_tutorial = std::make_unique<tutorial::TutorialManager>(*m_tutorialWorld, *m_tutorialActions);
}

void CGame::destroyTutorial()
{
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
