// The person's seat over a presented table of a duel in its middle (six lands and a creature on the
// person's side, creatures and lands across the table, four cards in the hand, libraries and a
// graveyard): from every entity on the table a few downs of the arrow keys, pressed through the
// seat's controller as the keyboard sends them, bring the focus into the hand, each down going on
// down the table; the hand's up takes the focus back onto the table. Whether the table has the
// seat's focus idle (21) or coming back to it (19), and whatever the seat's last arrows aimed at.
#include "tests/game/gfx/PresentedBoard.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace Control = GFX::Control;

class TableToHand : public gfx_test::BoardPresentationFixture {
protected:
    void SetUp() override
    {
        StartPresentedDuel();
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board("battlefield ash   swamp   card=SWAMP\n"
                          "battlefield ash   island1 card=ISLAND\n"
                          "battlefield ash   island2 card=ISLAND\n"
                          "battlefield ash   island3 card=ISLAND\n"
                          "battlefield ash   plains  card=PLAINS\n"
                          "battlefield ash   drake   card=DEEPCURRENT_DRAKE ready\n"
                          "battlefield ash   island4 card=ISLAND\n"
                          "battlefield brine brute  card=RIDGE_BRUTE ready\n"
                          "battlefield brine golem  card=RUSTPLATE_GOLEM ready\n"
                          "battlefield brine maul   card=IRONBOUND_MAUL\n"
                          "battlefield brine mount1 card=MOUNTAIN\n"
                          "battlefield brine mount2 card=MOUNTAIN\n"
                          "battlefield brine forest card=FOREST\n"
                          "hand        ash   tide   card=BANISHING_TIDE\n"
                          "hand        ash   island card=ISLAND\n"
                          "hand        ash   ripple card=RIPPLE_OF_STILLNESS\n"
                          "hand        ash   tithe  card=TITHE_COLLECTOR\n"
                          "graveyard   ash   gone   card=ISLAND\n"
                          "library     ash   top    card=ISLAND\n"
                          "library     brine theirs card=MOUNTAIN\n"));
        for (int i = 0; i < 10; ++i) Frame();
        person = std::make_unique<GFX::PersonSeat>(*duel, ash->GetSeatIndex(), 0);
        person->Attach(presentation, 0);
        for (int i = 0; i < 30; ++i) Frame(); // the cards come to their places
        seat = ash->GetSeatIndex() & 3;
    }
    void TearDown() override
    {
        person.reset();
        duel_test::CastingFixture::TearDown();
    }
    void Frame()
    {
        shell.AdvanceGameClock(1.0f / 30.0f);
        presentation.Update(shell.GameClockSeconds());
    }
    // An arrow key's press as the keyboard sends it, then half a second of frames (past the
    // reticule's delay between moves); whether the seat took it.
    bool Press(int32_t control)
    {
        const bool took = person->Controller().OnControl(person->Hooks().OwnSeat(), control, 1.0f);
        for (int i = 0; i < 15; ++i) Frame();
        return took;
    }
    GFX::TableView& Table() { return presentation.Table(); }
    int32_t Area() { return Table().GetSeatFocus(seat).area; }
    // Where an entity lies on the table (its card's, or its pile's top card's place); false for an
    // entity with no card.
    static bool DepthOf(const GFX::TableEntity& entity, float& z)
    {
        const GFX::CCard* card = entity.card ? entity.card : (entity.cards.empty() ? nullptr : entity.cards.front());
        if (card == nullptr) return false;
        z = card->Position().z;
        return true;
    }
    static bool Mine(const GFX::TableEntity& entity, const VOR::CPlayer& player)
    {
        return entity.card ? entity.card->Object().GetController() == &player : entity.pileOwner == &player;
    }
    std::string Name(const GFX::TableEntity* entity) const
    {
        if (entity == nullptr) return "nothing";
        if (entity->card) {
            const VOR::CObject& object = entity->card->Object();
            return (object.GetSpec() ? object.GetSpec()->GetCardName() : std::string("a card")) +
                   (object.GetController() == ash ? " (yours)" : " (theirs)");
        }
        return std::string(entity->kind == GFX::TableEntity::KIND_LIBRARY ? "library" : "pile") +
               (entity->pileOwner == ash ? " (yours)" : " (theirs)");
    }

    std::unique_ptr<GFX::PersonSeat> person;
    int32_t seat = 0;
};

TEST_F(TableToHand, DownsFromEveryEntityOnTheTableReachTheHandAndUpGoesBack)
{
    // From the person's side: the creature row, the land row, the library, the hand.
    constexpr int32_t MOST_FROM_MINE = 3;
    // From across the table: their two rows and the other entity below them, then the above.
    constexpr int32_t MOST_FROM_THEIRS = 6;
    std::vector<GFX::TableEntity*> entities;
    Table().CollectEntities(entities);
    std::vector<GFX::TableEntity*> starts;
    for (GFX::TableEntity* entity : entities)
        if (float z = 0.0f; DepthOf(*entity, z)) starts.push_back(entity);
    ASSERT_GE(starts.size(), 16u) << "the board's cards and piles";
    ASSERT_EQ(ash->GetHand().size(), 4u);
    // The walk begins on the entity, or one press to its side (the seat's arrows last aimed
    // elsewhere, or a fresh run of downs begins there).
    const struct {
        const char* how;
        int32_t first; // 0: none
    } walks[] = {{"at once", 0}, {"after a left", Control::GAME_KBD_LEFT}, {"after a right", Control::GAME_KBD_RIGHT}};
    for (const int32_t code : {GFX::TableView::STATE_TABLE_HIGHLIGHT, GFX::TableView::STATE_TABLE_HIGHLIGHTED}) {
        for (const auto& walk : walks)
            for (GFX::TableEntity* start : starts) {
                SCOPED_TRACE("from " + Name(start) + " " + walk.how + " with the table at " + std::to_string(code));
                // The seat's focus comes to the table with the reticule on the entity, as a play or
                // the pointer puts it there.
                GFX::FocusTable(Table(), *ash);
                Table().SetViewCode(*ash, code);
                Table().GetReticule(seat).MoveTo(start, shell.GameClockSeconds());
                for (int i = 0; i < 15; ++i) Frame();
                ASSERT_EQ(Area(), GFX::AREA_TABLE);
                if (walk.first != 0) Press(walk.first);
                ASSERT_EQ(Area(), GFX::AREA_TABLE);
                const bool mine = Mine(*Table().GetReticule(seat).Current(), *ash);
                bool passedMine = mine;
                int32_t presses = 0;
                while (Area() != GFX::AREA_HAND && presses < MOST_FROM_THEIRS + 1) {
                    const GFX::TableEntity* from = Table().GetReticule(seat).Current();
                    EXPECT_TRUE(Press(Control::GAME_KBD_DOWN)) << "down " << presses + 1 << " from " << Name(from) << " did nothing";
                    ++presses;
                    if (Area() == GFX::AREA_HAND) break;
                    const GFX::TableEntity* to = Table().GetReticule(seat).Current();
                    float before = 0.0f, after = 0.0f;
                    ASSERT_NE(to, nullptr);
                    ASSERT_TRUE(DepthOf(*from, before) && DepthOf(*to, after));
                    EXPECT_LT(after, before - 0.1f) << "down " << presses << " went from " << Name(from) << " to " << Name(to);
                    passedMine = passedMine || Mine(*to, *ash);
                }
                EXPECT_EQ(Area(), GFX::AREA_HAND) << "not in the hand after " << presses << " downs, on " << Name(Table().GetReticule(seat).Current());
                EXPECT_LE(presses, mine ? MOST_FROM_MINE : MOST_FROM_THEIRS);
                EXPECT_TRUE(passedMine) << "a down from across the table went into the hand";
                // The hand's up: back onto the table.
                EXPECT_TRUE(Press(Control::GAME_KBD_UP));
                EXPECT_EQ(Area(), GFX::AREA_TABLE) << "the hand's up";
            }
    }
}

} // namespace
