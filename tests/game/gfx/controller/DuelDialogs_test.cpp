// The controller's dialogs over a recording menu host: the choose-player dialog of an attack
// with all (pushed only where the layout does not fix the target, holding the attackers'
// finish while on top, dismissed with its event as they finish), and the confirmation the
// end-duel control asks for (the duel is not conceded by the key itself).
#include "game/gfx/PresentedDuel.h"
#include "game/gfx/controller/DuelDialogs.h"
#include "game/gfx/controller/PlayerController.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GFX::ControllerSeat;
using GFX::DuelDialogs;
using GFX::PlayerController;
namespace Control = GFX::Control;

struct MenuRecorder : GFX::IDuelMenuHost {
    std::vector<std::string> log;
    std::string top;
    void PushMenu(const char* path) override
    {
        log.push_back(std::string("menu ") + path);
        top = path;
    }
    void PushDialog(const char* path) override
    {
        log.push_back(std::string("dialog ") + path);
        top = path;
    }
    bool IsMenuOnTop(const char* path) const override { return top == path; }
    void RaiseEvent(const char* category, const char* name) override
    {
        log.push_back(std::string("event ") + category + " " + name);
    }
};

struct DialogHooks : GFX::IControllerHooks {
    DuelDialogs* dialogs = nullptr;
    int32_t layout = 0;
    bool canFinishAttackers = true, over = false;
    std::vector<std::string> log;
    DuelDialogs* Dialogs() const override { return dialogs; }
    int32_t BoardLayoutKind() const override { return layout; }
    bool IsDuelOver() const override { return over; }
    // Nothing else of the rules is asked (the player is the live duel's).
    bool CanInterrupt(const ControllerSeat&, bool) const override { return false; }
    bool CanFinishMain(const ControllerSeat&) const override { return false; }
    bool CanFinishDeclaringBlockers(const ControllerSeat&) const override { return false; }
    void MarkActionTime(const ControllerSeat&) override {}
    bool CanFinishDeclaringAttackers(const ControllerSeat&) const override { return canFinishAttackers; }
    void FinishDeclaringAttackers(const ControllerSeat&, bool) override { log.push_back("finish attackers"); }
    bool Concede(const ControllerSeat&) override
    {
        log.push_back("concede");
        return true;
    }
    VOR::CPlayer* target = nullptr;
    VOR::CPlayer* AttackAllTarget(const ControllerSeat&) const override { return target; }
};

class DuelDialogsTest : public gfx_test::PresentedDuelFixture {
protected:
    // The check on the duel's first presented frame, with the first player of the duel.
    template <typename Check>
    static void WithPlayer(Check check)
    {
        bool done = false;
        gfx_test::PresentedDuelHooks hooks;
        hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
            if (done)
                return;
            done = true;
            check(duel, *duel.GetPlayers()[0]);
        };
        const auto run = Play(3, 2000, hooks);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_TRUE(done);
    }
};

TEST_F(DuelDialogsTest, TheChoosePlayerDialogIsPushedOnlyWhereTheLayoutDoesNotFixTheTarget)
{
    WithPlayer([](VOR::CDuel&, VOR::CPlayer& player) {
        for (int32_t kind = 0; kind < 6; ++kind) {
            SCOPED_TRACE(kind);
            MenuRecorder menus;
            DuelDialogs dialogs(menus);
            DialogHooks hooks;
            hooks.dialogs = &dialogs;
            hooks.layout = kind;
            PlayerController controller(hooks);
            const ControllerSeat seat{0, &player, 0, 0};
            const bool pushed = controller.OnControl(seat, Control::FLOW_ATTACK_ALL, 0.0f);
            const bool fixed = kind == 0 || kind == 3;
            EXPECT_EQ(pushed, !fixed);
            EXPECT_EQ(menus.log, fixed ? std::vector<std::string>{} : std::vector<std::string>{"menu menus.dialog.choose_player_menu"});
            // Pushed once: a second press while it is on top pushes nothing more.
            controller.OnControl(seat, Control::FLOW_ATTACK_ALL, 0.0f);
            EXPECT_EQ(menus.log.size(), fixed ? 0u : 1u);
        }
    });
}

TEST_F(DuelDialogsTest, WhileTheDialogIsOnTopTheAttackersAreNotFinishedAndFinishingDismissesIt)
{
    WithPlayer([](VOR::CDuel&, VOR::CPlayer& player) {
        MenuRecorder menus;
        DuelDialogs dialogs(menus);
        DialogHooks hooks;
        hooks.dialogs = &dialogs;
        hooks.layout = 1;
        PlayerController controller(hooks);
        const ControllerSeat seat{0, &player, 0, 0};
        ASSERT_TRUE(controller.OnControl(seat, Control::FLOW_ATTACK_ALL, 0.0f));
        controller.SetAllOutAttack(0, true);
        controller.SetAllOutAttack(2, true);
        for (int32_t control : {Control::FLOW_FINISHED_DECLARING_ATTACKERS, Control::FLOW_SKIP_ATTACKING})
            EXPECT_FALSE(controller.OnControl(seat, control, 0.0f));
        EXPECT_FALSE(controller.HandleControl(seat, 39)); // the HUD's continue
        EXPECT_TRUE(hooks.log.empty());
        EXPECT_TRUE(controller.IsAllOutAttack(0));
        // The script closes the dialog once a player is chosen; then the declaration finishes,
        // the flags go and the script is told.
        menus.top = "menus.duel.status";
        EXPECT_TRUE(controller.OnControl(seat, Control::FLOW_FINISHED_DECLARING_ATTACKERS, 0.0f));
        EXPECT_EQ(hooks.log, std::vector<std::string>{"finish attackers"});
        EXPECT_EQ(menus.log.back(), "event user dimiss_choose_player_menu");
        for (int32_t s = 0; s < PlayerController::SEATS; ++s)
            EXPECT_FALSE(controller.IsAllOutAttack(s)) << s;
    });
}

TEST_F(DuelDialogsTest, TheEndDuelControlAsksBeforeTheDuelIsLeft)
{
    WithPlayer([](VOR::CDuel&, VOR::CPlayer& player) {
        const ControllerSeat seat{0, &player, 0, 0};
        {
            // Without menus the key concedes at once.
            DialogHooks hooks;
            PlayerController controller(hooks);
            EXPECT_TRUE(controller.OnControl(seat, Control::FLOW_END_DUEL, 0.0f));
            EXPECT_EQ(hooks.log, std::vector<std::string>{"concede"});
        }
        MenuRecorder menus;
        DuelDialogs dialogs(menus);
        DialogHooks hooks;
        hooks.dialogs = &dialogs;
        PlayerController controller(hooks);
        // Still in the duel: the confirmation shows, nothing is conceded by the key; once.
        EXPECT_TRUE(controller.OnControl(seat, Control::FLOW_END_DUEL, 0.0f));
        EXPECT_TRUE(controller.OnControl(seat, Control::FLOW_END_DUEL, 0.0f));
        EXPECT_EQ(menus.log, std::vector<std::string>{"dialog menus.dialog.dlg_confirm_exit"});
        EXPECT_TRUE(hooks.log.empty());
        // The duel over: nothing.
        menus = MenuRecorder{};
        hooks.over = true;
        EXPECT_FALSE(controller.OnControl(seat, Control::FLOW_END_DUEL, 0.0f));
        EXPECT_TRUE(menus.log.empty());
        // The player has left the game: the confirmation is pushed all the same.
        hooks.over = false;
        player.MarkOutOfGame();
        ASSERT_TRUE(player.IsOutOfTheGame());
        EXPECT_TRUE(controller.OnControl(seat, Control::FLOW_END_DUEL, 0.0f));
        EXPECT_EQ(menus.log, std::vector<std::string>{"dialog menus.dialog.dlg_confirm_exit"});
        EXPECT_TRUE(hooks.log.empty());
    });
}

} // namespace
