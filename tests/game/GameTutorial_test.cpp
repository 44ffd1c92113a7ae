// Our first lesson (data/Tutorial/TUTORIAL_GROVE.xml) played headless through the game to its
// end: the real rules, trigger store and computer opponent, the lesson's hooks deciding what the
// players may do, and a scripted player who does what each action asks (closes the boxes, plays
// the named cards, passes when the lesson lets him, attacks with what it asks for).
#include "game/Game.h"

#include "game/tutorial/TutorialKinds.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tutorial;

constexpr int32_t PLAYABLE = 13; // what CheckPlayable answers for a card that may be played now

// Widens byte by byte so the name can be compared with the action's wide card name. That is right
// for ASCII only: a UTF-8 letter of two bytes would become two wide characters and never match.
std::wstring NameOf(const VOR::CObject& object)
{
    const std::string& name = object.GetSpec()->GetCardName();
    return std::wstring(name.begin(), name.end());
}

// Everything the run writes is steered below the given folder, so the fixture can delete it in one
// go; the script and the data are read from the source tree.
GameOptions LessonOptions(const fs::path& folder)
{
    GameOptions options;
    options.mode = GameOptions::AUTOMATION;
    options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/scripts/unit_life_and_draw.xml";
    options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
    options.loadWaitMs = 0;
    options.batchTimeout = 60.0;
    options.resultsFolder = (folder / "results").string();
    return options;
}

// The player at the screen: one move a frame, only what the current action asks for.
struct ScriptedPlayer {
    // Call it once after each frame that ran. Whatever can't be done yet is left undone and tried
    // again on the next call, so no state is kept between calls except refusedOthers.
    void Act(CGame& game)
    {
        TutorialHooks& hooks = *game.GetTutorialHooks();
        RecordingTutorialPresentation& screen = *game.GetTutorialPresentation();
        VOR::CDuel* duel = game.GetDuel();
        VOR::CPlayer* me = hooks.PlayerSeat();
        VOR::CPlayer* opponent = hooks.ComputerSeat();
        TutorialAction* action = game.GetTutorial()->CurrentMainAction();
        if (!duel || !me || !opponent || !action || duel->IsGameOver()) return;
        switch (action->kind) {
        case TA_MESSAGE:
            if (action->box) screen.Press(action->box);
            break;
        case TA_PLAY_CARD: {
            // A copy, because playing a card can change the hand while the loop walks it.
            const std::vector<VOR::CObject*> hand = me->GetHand();
            for (VOR::CObject* card : hand) {
                if (NameOf(*card) != action->card) {
                    // Latches: one other card allowed turns it false for good. Only cards ahead of
                    // the one that gets played are asked about, as the loop ends there.
                    refusedOthers = refusedOthers && !hooks.AllowsPlay(*card);
                    continue;
                }
                // The lesson's leave comes first, then the rules' own answer. If one copy of the
                // named card fails either, the loop goes on to the next copy.
                if (!hooks.AllowsPlay(*card)) continue;
                if (card->CheckPlayable(me, nullptr, false, false, false, nullptr, false) != PLAYABLE) continue;
                if (card->Play(me, false, false, false, nullptr)) break;
            }
            break;
        }
        case TA_FINISH_MAIN:
            // Both the rules and the lesson must agree before the main phase is finished.
            if (me->CanFinishMain() && hooks.CanFinishMain()) me->FinishMain();
            break;
        case TA_ATTACK: {
            const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD);
            const size_t declared = duel->GetCombat().GetAttackers().size();
            // One attacker is declared a call. With numAttackers 1, the first call finds 0
            // declared and sends a creature; the next finds 1, so it falls to the branch that
            // presses the box.
            if (battlefield && declared < static_cast<size_t>(action->numAttackers)) {
                for (VOR::CObject* each : *battlefield)
                    if (each->GetController() == me && !each->IsAttacking() && each->CanAttack(false) && each->CanAttackPlayer(opponent)) {
                        each->DeclareAttackOnPlayer(opponent, false);
                        break;
                    }
            } else if (action->box && hooks.AllowsFinishAttacking(true)) {
                screen.Press(action->box);
            }
            break;
        }
        default: break;
        }
    }
    // Starts true, so it also holds when no other card was ever met in the hand.
    bool refusedOthers = true;
};

// Gives each test a data home of its own and puts the process's environment back afterwards.
class GameTutorialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("brannoc_lesson_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const char* before = std::getenv("XDG_DATA_HOME");
        // Copied, since the pointer from getenv may not survive the setenv below.
        if (before) savedXdg = before;
        // Tells a variable that was unset from one set to an empty string, so TearDown restores
        // the right one.
        hadXdg = before != nullptr;
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
    }
    void TearDown() override
    {
        if (hadXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        // The game is a local of the test body, so it is already destroyed when its folder goes.
        fs::remove_all(folder);
    }
    fs::path folder;
    std::string savedXdg;
    bool hadXdg = false;
};

TEST_F(GameTutorialTest, TheFirstLessonPlaysToItsEndWithAScriptedPlayer)
{
    CGame game(LessonOptions(folder));
    ASSERT_EQ(game.Run(), 0);
    TutorialManager& lessons = *game.GetTutorial();
    ASSERT_TRUE(game.StartTutorialDuel(1, 7u)) << game.TutorialLoadError();
    ASSERT_NE(lessons.Script(), nullptr);
    std::vector<int32_t> expected;
    for (const TutorialAction& a : lessons.Script()->actions) expected.push_back(a.kind);
    ASSERT_EQ(expected.size(), 15u);

    ScriptedPlayer player;
    std::vector<int32_t> seen;
    // No action has this index, so the first one, at 0, counts as a change and is recorded.
    int32_t index = -1;
    constexpr int32_t MAX_FRAMES = 30 * 60 * 10; // ten minutes of game time
    int32_t frames = 0;
    // Passes spent loading count towards the limit too, so a load that never ends also stops the
    // loop.
    for (; frames < MAX_FRAMES; ++frames) {
        if (!game.RunTutorialFrame()) {
            // No frame and no error means the lesson isn't ready yet; an error text fails the test
            // at once instead of using up the limit.
            ASSERT_TRUE(game.TutorialLoadError().empty()) << game.TutorialLoadError();
            continue;
        }
        const int32_t now = lessons.Script()->currentIndex;
        // Records an action once, however many frames it lasts. One that came and went between two
        // looks is missed: indices 0, 1, 3 give no kind for 2, and the comparison with expected
        // then fails.
        if (now != index) {
            index = now;
            if (const TutorialAction* a = lessons.CurrentMainAction()) seen.push_back(a->kind);
        }
        // A finished duel is not enough, as actions may still follow it; leaving here keeps frames
        // below the limit.
        if (game.GetDuel()->IsGameOver() && !lessons.CurrentMainAction()) break;
        player.Act(game);
    }
    EXPECT_LT(frames, MAX_FRAMES) << "stalled at action " << index << " in step "
                                  << int(game.GetDuel()->GetTurnStructure().GetStep()) << " of turn "
                                  << game.GetDuel()->GetTurnStructure().GetTurnNumber();
    EXPECT_EQ(seen, expected) << "every action in order, none skipped";
    // The index ends one past the last action, 15 for the 15 actions.
    EXPECT_EQ(lessons.Script()->currentIndex, int32_t(expected.size())) << "no action left waiting";
    EXPECT_FALSE(lessons.Lockstep());
    VOR::CDuel& duel = *game.GetDuel();
    ASSERT_NE(duel.GetWinner(), nullptr);
    EXPECT_EQ(duel.GetWinner(), game.GetTutorialHooks()->PlayerSeat()->GetTeam());
    EXPECT_TRUE(player.refusedOthers) << "while a play action runs only its card may be played";
    // The computer player, directed by the lesson, played nothing; the creature hit it once.
    VOR::CPlayer* computer = game.GetTutorialHooks()->ComputerSeat();
    EXPECT_EQ(computer->GetLifeTotal(), 19);
    // What the lesson asked of the screen: its two messages, the prompts and the attack prompt.
    const auto& boxes = game.GetTutorialPresentation()->Boxes();
    // Also guards front() below, which must not be called on an empty list.
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(boxes.front().request.layout, BOX_MESSAGE);
    EXPECT_EQ(boxes.front().request.text, L"TUT_GROVE_WELCOME");
    // Closed boxes stay in the list, so this covers each box shown during the lesson.
    for (const auto& box : boxes) EXPECT_FALSE(box.open) << "box " << box.id << " left open";
}

} // namespace
