// The tutorial lessons over the game: the driver's world (the running duel's seats and idle
// state, the voice channel, the console) and the action set the driver runs each action through.
// Seen by the game's own sources only.
#pragma once

#include "game/shell/Game.h"

#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <cstdio>
#include <string>

class CGame::TutorialWorld : public tutorial::ITutorialWorld {
public:
    explicit TutorialWorld(CGame& game) : m_game(game) {}

    void* HumanSeat() override { return seat(true); }
    void* ComputerSeat() override { return seat(false); }
    // Headless there is no presentation to wait for.
    bool PresentationBusy(bool) override { return false; }
    bool DuelIdle() override { return m_game.m_duel && !m_game.m_duel->IsBusy(true, true); }
    float FrameSeconds() override { return FRAME_SECONDS; }
    int Language() override
    {
        if (m_game.m_tutorialLanguage > 0) return m_game.m_tutorialLanguage;
        const int language = qv_CurrentLanguage();
        return language > 0 ? language : 1;
    }
    tutorial::TutorialSound LoadSound(const std::string& path) override { return m_game.m_tutorialVoice->Load(path); }
    void ReleaseSound(tutorial::TutorialSound sound) override { m_game.m_tutorialVoice->Release(sound); }
    void StopVoice() override { m_game.m_tutorialVoice->Stop(); }
    bool PlayVoice(tutorial::TutorialSound sound) override { return m_game.m_tutorialVoice->Play(sound); }
    void Log(const std::string& line) override { qv_Console_PrintLine("%s", line.c_str()); }
    void ReportError(const std::string& line) override
    {
        qv_Console_PrintLine("%s", line.c_str());
        std::fprintf(stderr, "Brannoc: %s\n", line.c_str());
    }

private:
    void* seat(bool human)
    {
        if (!m_game.m_duel) return nullptr;
        for (VOR::CPlayer* player : m_game.m_duel->GetPlayers())
            if (human ? player->IsLocalHuman() : player->IsComputer()) return player;
        return nullptr;
    }
    CGame& m_game;
};

// The lesson's own hooks run every action unless another action set is installed.
class CGame::TutorialActions : public tutorial::ITutorialActions {
public:
    void Run(tutorial::TutorialManager& manager, tutorial::TutorialAction& action, bool started) override
    {
        if (tutorial::ITutorialActions* set = installed ? installed : hooks) set->Run(manager, action, started);
    }
    void EvaluateOptionalActions(tutorial::TutorialManager& manager) override
    {
        if (tutorial::ITutorialActions* set = installed ? installed : hooks) set->EvaluateOptionalActions(manager);
    }
    tutorial::ITutorialActions* installed = nullptr;
    tutorial::ITutorialActions* hooks = nullptr;
};
