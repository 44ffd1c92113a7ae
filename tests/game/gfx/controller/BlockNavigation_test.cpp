// The person defends: three of the other side's creatures attack, laid out by the real table
// layout, and the person's seat has a blocker waiting for its attacker (the block key on one of
// their creatures). Every attacker is a short walk of the arrow keys from every other and from
// the person's creatures, whichever attacker the waiting blocker was put on first; the arrows
// take the attackers where they stand, forward of their row.
#include "tests/game/gfx/PresentedBoard.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"

#include "rules/duel/Combat.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Control = GFX::Control;

class BlockNavigation : public gfx_test::PersonSeatBoardFixture {
protected:
    void SetUp() override
    {
        StartPresentedDuel();
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board("battlefield ash   brute  card=RIDGE_BRUTE ready\n"
                          "battlefield ash   golem  card=RUSTPLATE_GOLEM ready\n"
                          "battlefield ash   drake  card=DEEPCURRENT_DRAKE ready\n"
                          "battlefield ash   stay   card=RIDGE_BRUTE ready\n"
                          "battlefield ash   mount1 card=MOUNTAIN\n"
                          "battlefield ash   mount2 card=MOUNTAIN\n"
                          "battlefield ash   island card=ISLAND\n"
                          "battlefield brine wall   card=RUSTPLATE_GOLEM ready\n"
                          "battlefield brine guard  card=RIDGE_BRUTE ready\n"
                          "battlefield brine scout  card=TITHE_COLLECTOR ready\n"
                          "battlefield brine plains card=PLAINS\n"
                          "battlefield brine swamp  card=SWAMP\n"
                          "battlefield brine forest card=FOREST\n"
                          "hand        brine tide   card=BANISHING_TIDE\n"
                          "graveyard   brine gone   card=ISLAND\n"
                          "library     brine top    card=ISLAND\n"
                          "library     ash   theirs card=MOUNTAIN\n"));
        duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
        for (const char* attacker : {"brute", "golem", "drake"}) Get(attacker)->DeclareAttackOnPlayer(brine, false);
        duel->GetCombat().FinishAttackDeclaration();
        duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_BLOCKERS);
        SeatThePerson(*brine, 45); // the attackers come forward
    }
    GFX::Reticule& Reticule() { return Table().GetReticule(seat); }
    GFX::TableEntity* EntityOf(const char* label)
    {
        std::vector<GFX::TableEntity*> entities;
        Table().CollectEntities(entities);
        for (GFX::TableEntity* entity : entities)
            if (entity->card && &entity->card->Object() == Get(label)) return entity;
        return nullptr;
    }
    std::string Name(const GFX::TableEntity* entity)
    {
        if (entity == nullptr) return "nothing";
        for (const char* label : {"brute", "golem", "drake", "stay", "mount1", "mount2", "island", "wall", "guard", "scout",
                                  "plains", "swamp", "forest"})
            if (entity->card && &entity->card->Object() == Get(label)) return label;
        if (entity->card) return "another card";
        return std::string(entity->kind == GFX::TableEntity::KIND_LIBRARY ? "library" : "pile") +
               (entity->pileOwner == brine ? " (yours)" : " (theirs)");
    }
    // An arrow key as the keyboard sends it, then frames past any delay.
    bool Press(int32_t control) { return PersonSeatBoardFixture::Press(control, 15); }
    // Where each arrow goes from an entity, the reticule put there as the block key puts it.
    std::map<GFX::TableEntity*, std::vector<GFX::TableEntity*>> Steps(const std::vector<GFX::TableEntity*>& from)
    {
        std::map<GFX::TableEntity*, std::vector<GFX::TableEntity*>> steps;
        std::vector<GFX::TableEntity*> todo = from;
        while (!todo.empty()) {
            GFX::TableEntity* at = todo.back();
            todo.pop_back();
            if (steps.count(at)) continue;
            auto& next = steps[at];
            for (const int32_t key : {Control::GAME_KBD_UP, Control::GAME_KBD_DOWN, Control::GAME_KBD_LEFT, Control::GAME_KBD_RIGHT}) {
                GFX::FocusTable(Table(), *brine);
                Table().SetViewCode(*brine, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
                Reticule().MoveTo(at, shell.GameClockSeconds());
                for (int i = 0; i < 15; ++i) Frame();
                Press(key);
                GFX::TableEntity* to = Table().GetSeatFocus(seat).area == GFX::AREA_TABLE ? Reticule().Current() : nullptr;
                next.push_back(to);
                if (to != nullptr && !steps.count(to)) todo.push_back(to);
            }
        }
        return steps;
    }
};

TEST_F(BlockNavigation, EveryAttackerIsAShortWalkFromEveryOtherAndFromTheBlockers)
{
    for (const char* attacker : {"brute", "golem", "drake"}) ASSERT_TRUE(Get(attacker)->IsAttacking()) << attacker;
    ASSERT_FALSE(Get("stay")->IsAttacking());
    // The block key on the person's creature: the reticule goes to an attacker, the blocker waits.
    for (const char* blocker : {"wall", "guard", "scout"}) {
        SCOPED_TRACE(std::string("blocker ") + blocker);
        GFX::FocusTable(Table(), *brine);
        Table().SetViewCode(*brine, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
        Reticule().MoveTo(EntityOf(blocker), shell.GameClockSeconds());
        for (int i = 0; i < 15; ++i) Frame();
        ASSERT_TRUE(Press(Control::FLOW_DECLARE_BLOCKER));
        ASSERT_NE(Reticule().PendingBlocker(), nullptr) << "the blocker does not wait for its attacker";
        const std::string first = Name(Reticule().Current());
        ASSERT_TRUE(first == "brute" || first == "golem" || first == "drake") << first;
        const std::vector<GFX::TableEntity*> starts = {EntityOf("brute"), EntityOf("golem"), EntityOf("drake"), EntityOf(blocker)};
        const auto steps = Steps(starts);
        // Breadth first: the fewest presses from each start to each attacker.
        for (GFX::TableEntity* start : starts) {
            std::map<GFX::TableEntity*, int> depth{{start, 0}};
            std::vector<GFX::TableEntity*> frontier{start};
            while (!frontier.empty()) {
                std::vector<GFX::TableEntity*> next;
                for (GFX::TableEntity* at : frontier)
                    for (GFX::TableEntity* to : steps.at(at))
                        if (to != nullptr && !depth.count(to)) {
                            depth[to] = depth[at] + 1;
                            next.push_back(to);
                        }
                frontier = next;
            }
            // Between attackers a press or two; from the blocker's own place (the reticule comes
            // back there when the block is let go) across the table and back.
            const int most = start == EntityOf(blocker) ? 6 : 2;
            for (const char* attacker : {"brute", "golem", "drake"}) {
                const auto at = depth.find(EntityOf(attacker));
                EXPECT_TRUE(at != depth.end() && at->second <= most)
                    << "from " << Name(start) << " the arrows "
                    << (at == depth.end() ? std::string("never reach ") : "take " + std::to_string(at->second) + " presses to ")
                    << attacker;
            }
        }
        // The waiting blocker let go for the next.
        Reticule().MoveTo(EntityOf(blocker), shell.GameClockSeconds());
        Reticule().SetPendingBlocker(nullptr);
        for (int i = 0; i < 5; ++i) Frame();
    }
}

// The attackers stand forward of their row, nearer the person: a press towards the person from
// the attacking side's creature that stayed home goes to the attacker standing in front of it, not
// across the table to the person's lands (the arrows took every card where it was laid out, the
// attackers in the row they left).
TEST_F(BlockNavigation, AnArrowTakesTheAttackersWhereTheyStand)
{
    const struct {
        const char* from;
        int32_t key;
        const char* to;
    } cases[] = {
        {"stay", Control::GAME_KBD_DOWN, "drake"},
        {"drake", Control::GAME_KBD_UP, "stay"},
        {"golem", Control::GAME_KBD_LEFT, "drake"},
        {"drake", Control::GAME_KBD_RIGHT, "golem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        GFX::FocusTable(Table(), *brine);
        Table().SetViewCode(*brine, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
        Reticule().MoveTo(EntityOf(c.from), shell.GameClockSeconds());
        for (int i = 0; i < 15; ++i) Frame();
        Press(c.key);
        EXPECT_EQ(Name(Reticule().Current()), c.to);
    }
}

} // namespace
