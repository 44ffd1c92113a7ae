#pragma once
// A lesson run over a headless duel: the world the lesson sees (the running duel, whose seats are
// its local human and its computer; nothing shown, no sound), and the manager's actions forwarded
// to hooks made after it.
#include "game/tutorial/TutorialManager.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <string>

namespace tutorial_test {

class DuelWorld : public tutorial::ITutorialWorld {
public:
    void* HumanSeat() override { return seat(true); }
    void* ComputerSeat() override { return seat(false); }
    bool PresentationBusy(bool) override { return false; }
    bool DuelIdle() override { return duel && !duel->IsBusy(true, true); }
    float FrameSeconds() override { return 1.0f / 60.0f; }
    int Language() override { return 1; }
    tutorial::TutorialSound LoadSound(const std::string&) override { return nullptr; }
    void ReleaseSound(tutorial::TutorialSound) override {}
    void StopVoice() override {}
    void Log(const std::string&) override {}
    void ReportError(const std::string&) override {}
    VOR::CDuel* duel = nullptr;

private:
    void* seat(bool human) const
    {
        if (!duel) return nullptr;
        for (VOR::CPlayer* p : duel->GetPlayers())
            if (human ? p->IsLocalHuman() : p->IsComputer()) return p;
        return nullptr;
    }
};

// The manager is made before the hooks that run its actions: `to` is set once they are.
class Forward : public tutorial::ITutorialActions {
public:
    void Run(tutorial::TutorialManager& m, tutorial::TutorialAction& a, bool started) override { to->Run(m, a, started); }
    void EvaluateOptionalActions(tutorial::TutorialManager& m) override { to->EvaluateOptionalActions(m); }
    tutorial::ITutorialActions* to = nullptr;
};

} // namespace tutorial_test
