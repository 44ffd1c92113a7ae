// The person's seat over a presented table of a duel in its middle (six lands and a creature on the
// person's side, creatures and lands across the table, four cards in the hand, libraries and a
// graveyard): from every entity on the table a few downs of the arrow keys, pressed through the
// seat's controller as the keyboard sends them, bring the focus into the hand, each down going on
// down the table; the hand's up takes the focus back onto the table. Whether the table has the
// seat's focus idle (21) or coming back to it (19), and whatever the seat's last arrows aimed at.
// Arrow keys pressed quickly, a frame apart, each move the reticule as slow presses do; a held
// stick's direction is paced. With a spell on the stack every arrow goes where the person sees
// that way, the spell taken where it is drawn in the stack column.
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

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Control = GFX::Control;

class TableToHand : public gfx_test::PersonSeatBoardFixture {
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
        SeatThePerson(*ash);
    }
    // An arrow key's press as the keyboard sends it, then half a second of frames (past the
    // reticule's delay between moves); whether the seat took it.
    bool Press(int32_t control) { return PersonSeatBoardFixture::Press(control, 15); }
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

// Presses a frame apart along the person's land row: each arrow key's press moves the reticule
// one step as the same presses half a second apart do (a quick person's keys were dropped inside
// the delay between moves); the stick, whose direction comes every frame it is held, still moves
// once a delay.
TEST_F(TableToHand, QuickArrowPressesEachMoveAndAHeldStickIsPaced)
{
    // The person's lands along their row, left to right.
    std::vector<GFX::TableEntity*> entities, lands;
    Table().CollectEntities(entities);
    for (GFX::TableEntity* entity : entities)
        for (const char* land : {"swamp", "island1", "island2", "island3", "plains", "island4"})
            if (entity->card && &entity->card->Object() == Get(land)) lands.push_back(entity);
    std::sort(lands.begin(), lands.end(), [](const GFX::TableEntity* a, const GFX::TableEntity* b) {
        return a->card->Position().x < b->card->Position().x;
    });
    ASSERT_EQ(lands.size(), 6u);
    const auto nameOf = [&](const GFX::TableEntity* entity) {
        const auto at = std::find(lands.begin(), lands.end(), entity);
        return Name(entity) + (at == lands.end() ? std::string() : " #" + std::to_string(at - lands.begin()));
    };
    const auto from = [&](GFX::TableEntity* start) {
        GFX::FocusTable(Table(), *ash);
        Table().SetViewCode(*ash, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
        Table().GetReticule(seat).MoveTo(start, shell.GameClockSeconds());
        for (int i = 0; i < 15; ++i) Frame();
    };
    // Where the reticule is after each press and once the frames after the last have run.
    const auto walk = [&](int32_t control, int32_t presses, int32_t framesBetween) {
        std::vector<std::string> on;
        for (int32_t p = 0; p < presses; ++p) {
            person->Controller().OnControl(person->Hooks().OwnSeat(), control, 1.0f);
            for (int32_t i = 0; i < framesBetween; ++i) Frame();
            on.push_back(nameOf(Table().GetReticule(seat).Current()));
        }
        for (int i = 0; i < 15; ++i) Frame();
        on.push_back(nameOf(Table().GetReticule(seat).Current()));
        return on;
    };
    const struct {
        const char* name;
        int32_t key;
        GFX::TableEntity* start;
    } walks[] = {{"right from the row's left end", Control::GAME_KBD_RIGHT, lands.front()},
                 {"left from the row's right end", Control::GAME_KBD_LEFT, lands.back()}};
    for (const auto& w : walks) {
        SCOPED_TRACE(w.name);
        from(w.start);
        const std::vector<std::string> slow = walk(w.key, 3, 15);
        from(w.start);
        const std::vector<std::string> quick = walk(w.key, 3, 1);
        EXPECT_EQ(quick, slow) << "the presses a frame apart ended elsewhere than half a second apart";
        EXPECT_NE(slow[0], slow[1]);
        EXPECT_NE(slow[1], slow[2]);
    }
    // The stick held three frames: one move, the next only after the delay.
    from(lands.front());
    const std::vector<std::string> held = walk(Control::GAME_RIGHT, 3, 1);
    EXPECT_NE(held[0], nameOf(lands.front()));
    EXPECT_EQ(held[1], held[0]) << "a held stick moved again inside the delay";
    EXPECT_EQ(held[2], held[0]);
}

// A creature spell of the person's on the stack, drawn in the stack column. From every entity on
// the table each arrow goes to one that is drawn that way from it as the seat looks (the spell was
// navigated from where it was last laid out, the hand it was played from), and the spell is
// reached from the person's side.
TEST_F(TableToHand, WithASpellOnTheStackEachArrowGoesWhereThePersonSeesThatWay)
{
    ASSERT_TRUE(Get("tithe")->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    for (int i = 0; i < 10 && Get("tithe")->GetZone() != VOR::ZONE_STACK; ++i) {
        Work();
        Frame();
    }
    ASSERT_EQ(Get("tithe")->GetZone(), VOR::ZONE_STACK);
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_NE(Table().Layout(), nullptr);
    std::vector<GFX::TableEntity*> entities;
    Table().CollectEntities(entities);
    GFX::TableEntity* spell = nullptr;
    for (GFX::TableEntity* entity : entities)
        if (entity->card && &entity->card->Object() == Get("tithe")) spell = entity;
    ASSERT_NE(spell, nullptr) << "the spell on the stack has no entity";
    float sx = 0.0f, sz = 0.0f;
    ASSERT_TRUE(Table().DrawnPoint(*spell, sx, sz));
    EXPECT_NEAR(sx, Table().Layout()->stackColumn, 0.01f) << "the spell is drawn in the stack column";
    const float radians = Table().GetSeatView(seat).cameraAngle * 3.14159265f / 180.0f;
    const struct {
        const char* name;
        int32_t key;
        float vx, vz;
    } arrows[] = {{"up", Control::GAME_KBD_UP, 0.0f, 1.0f},
                  {"down", Control::GAME_KBD_DOWN, 0.0f, -1.0f},
                  {"left", Control::GAME_KBD_LEFT, -1.0f, 0.0f},
                  {"right", Control::GAME_KBD_RIGHT, 1.0f, 0.0f}};
    bool reached = false;
    for (GFX::TableEntity* start : entities) {
        float x0 = 0.0f, z0 = 0.0f;
        if (!Table().DrawnPoint(*start, x0, z0)) continue;
        for (const auto& arrow : arrows) {
            GFX::FocusTable(Table(), *ash);
            Table().SetViewCode(*ash, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
            Table().GetReticule(seat).MoveTo(start, shell.GameClockSeconds());
            for (int i = 0; i < 15; ++i) Frame();
            Press(arrow.key);
            if (Area() != GFX::AREA_TABLE) continue; // into the hand
            const GFX::TableEntity* to = Table().GetReticule(seat).Current();
            if (to == nullptr || to == start) continue;
            float x1 = 0.0f, z1 = 0.0f;
            ASSERT_TRUE(Table().DrawnPoint(*to, x1, z1));
            const float dirX = arrow.vx * std::cos(radians) + arrow.vz * std::sin(radians);
            const float dirZ = -arrow.vx * std::sin(radians) + arrow.vz * std::cos(radians);
            EXPECT_GT((x1 - x0) * dirX + (z1 - z0) * dirZ, 0.0f)
                << arrow.name << " from " << Name(start) << " went to " << Name(to) << ", drawn the other way";
            reached = reached || (to == spell && Mine(*start, *ash));
        }
    }
    EXPECT_TRUE(reached) << "no arrow from the person's side reached the spell on the stack";
}

} // namespace
