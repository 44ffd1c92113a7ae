// The game's side of the debug menu: the card the person points at reaches the menu's card
// entries, the card highlight toggles a board model's highlight, and the computer opponent's
// switches reach the game's opponent.
#include "game/shell/Game.h"

#include "tests/game/shell/MenuDuelGame.h"

#include "ai/ComputerOpponent.h"
#include "game/automation/DebugMenu.h"
#include "game/frontend/GameCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/settings/GfxSettings.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(GameDebug, TheHighlightTogglesTheBoardModelOfTheObject)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const VOR::DuelServices before = VOR::StandaloneServices();
    VOR::DuelServices services = before;
    services.presentation = &presentation;
    VOR::SetStandaloneServices(services);
    VOR::CObject object(nullptr, nullptr, nullptr, 1, true, 0, false);
    EXPECT_FALSE(CGame::DebugToggleCardHighlight(&object)) << "no model yet";
    object.CreateCardModel();
    auto* model = dynamic_cast<GFX::CCard*>(object.GetCardModel());
    ASSERT_NE(model, nullptr);
    ASSERT_FALSE(model->Highlighted());
    EXPECT_TRUE(CGame::DebugToggleCardHighlight(&object));
    EXPECT_TRUE(model->Highlighted());
    EXPECT_EQ(model->HighlightSeat(), -1) << "every seat sees it";
    EXPECT_TRUE(CGame::DebugToggleCardHighlight(&object));
    EXPECT_FALSE(model->Highlighted());
    EXPECT_FALSE(CGame::DebugToggleCardHighlight(nullptr));
    // The debug looks of entries 33 and 34, the same way.
    EXPECT_FALSE(model->FoilLook()) << "not foil in its deck";
    EXPECT_TRUE(CGame::DebugToggleCardFoil(&object));
    EXPECT_TRUE(model->FoilLook());
    EXPECT_TRUE(CGame::DebugToggleCardWatermark(&object));
    EXPECT_TRUE(model->WatermarkLook());
    EXPECT_TRUE(CGame::DebugToggleCardWatermark(&object));
    EXPECT_FALSE(model->WatermarkLook());
    EXPECT_FALSE(CGame::DebugToggleCardFoil(nullptr));
    object.DestroyCardModel(nullptr, false);
    VOR::SetStandaloneServices(before);
}

// The controls as left alone: nothing pressed.
class NoInput : public IDebugMenuInput {
public:
    bool IsReleased(int32_t) const override { return false; }
    bool IsTriggered(int32_t) const override { return false; }
};

// A game after its script run, with a menu duel of the person's seat on a presentation.
class GameDebugDuel : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = game_test::MakeGameFolder("brannoc_game_debug");
        game = std::make_unique<CGame>(game_test::LifeAndDrawOptions(folder));
        ASSERT_EQ(game->Run(), 0);
    }
    void TearDown() override
    {
        game.reset();
        fs::remove_all(folder);
    }
    bool RunUntilLoaded() { return game_test::RunUntilMenuDuelLoaded(*game); }
    // A menu duel of the person's seat on the fixture's presentation, the human's first deck
    // against the persona's, the human starting.
    void StartPersonDuel()
    {
        game->SetMenuPersonPresentation(&presentation);
        game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
        MenuDuelSetup setup;
        setup.humanDeck = CGameCallBack::PlayableDeckName(1);
        setup.starter = 0;
        std::string error;
        ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
        ASSERT_TRUE(RunUntilLoaded());
    }
    fs::path folder;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    std::unique_ptr<CGame> game;
};

TEST_F(GameDebugDuel, ThePointedCardReachesTheMenusCardEntriesAndTheSwitchesTheOpponent)
{
    StartPersonDuel();
    if (HasFatalFailure()) return;
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_FALSE(human->GetHand().empty());
    VOR::CObject* card = human->GetHand().front();

    EXPECT_EQ(game->PointedCard(), nullptr) << "nothing under the reticule or the pointer";
    settings.hoveredCard = card;
    EXPECT_EQ(game->PointedCard(), card);
    DebugMenu& menu = *game->GetDebugMenu();
    menu.SetOptionValue(9, VOR::ZONE_GRAVEYARD);
    EXPECT_TRUE(menu.Choose(9, human, 1.0f));
    EXPECT_EQ(card->GetZone(), VOR::ZONE_GRAVEYARD);
    VOR::CObject other(nullptr, nullptr, nullptr, 1, true, 0, false);
    settings.hoveredCard = &other;
    EXPECT_EQ(game->PointedCard(), nullptr) << "a card of no duel";
    settings.hoveredCard = nullptr;

    // The switches reach the game's computer opponent.
    EXPECT_TRUE(menu.Choose(20, human, 2.0f));
    EXPECT_TRUE(game->GetComputerOpponent()->GetNoTimeOut());
    EXPECT_TRUE(menu.Choose(20, human, 3.0f));
    EXPECT_FALSE(game->GetComputerOpponent()->GetNoTimeOut());

    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
    game->EndMenuDuel();
    game->SetMenuPersonPresentation(nullptr);
}

// The person's reticule on the seat's own table comes before the mouse pointer: the card it rests
// on is the pointed card. Another seat's reticule, a pile, an empty reticule and a card of no duel
// under it leave the choice to the pointer.
TEST_F(GameDebugDuel, TheSeatsReticuleComesBeforeThePointer)
{
    StartPersonDuel();
    if (HasFatalFailure()) return;
    GFX::PersonSeat* seat = game->MenuPersonSeat();
    ASSERT_NE(seat, nullptr);
    ASSERT_TRUE(seat->Attached());
    ASSERT_EQ(seat->Presentation(), &presentation);
    GFX::TableView* table = &presentation.Table();
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_GE(human->GetHand().size(), 2u);
    VOR::CObject* aimed = human->GetHand()[0];
    VOR::CObject* hovered = human->GetHand()[1];
    const int32_t own = seat->Hooks().Seat();

    // Models of no presentation: nothing else learns of them.
    GFX::CCard aimedModel(*aimed, nullptr);
    GFX::TableEntity aimedEntity;
    aimedEntity.Set(&aimedModel, GFX::TableEntity::KIND_CARD);
    VOR::CObject stray(nullptr, nullptr, nullptr, 1, true, 0, false);
    GFX::CCard strayModel(stray, nullptr);
    GFX::TableEntity strayEntity;
    strayEntity.Set(&strayModel, GFX::TableEntity::KIND_CARD);
    GFX::TableEntity pile;
    pile.SetPile(human, GFX::TableEntity::PILE_LIBRARY, GFX::TableEntity::KIND_LIBRARY);

    settings.hoveredCard = hovered;
    struct Case {
        const char* what;
        int32_t seat;
        GFX::TableEntity* entity;
        VOR::CObject* expected;
    };
    const Case cases[] = {
        {"the person's reticule on a card", own, &aimedEntity, aimed},
        {"another seat's reticule", (own + 1) & 3, &aimedEntity, hovered},
        {"the person's reticule on a pile", own, &pile, hovered},
        {"the person's reticule on a card of no duel", own, &strayEntity, hovered},
        {"the person's reticule off the table", own, nullptr, hovered},
    };
    for (const Case& c : cases) {
        for (int32_t s = 0; s < GFX::TableView::SEATS; ++s) table->GetReticule(s).MoveTo(nullptr, 0.0f);
        table->GetReticule(c.seat).MoveTo(c.entity, 0.0f);
        EXPECT_EQ(game->PointedCard(), c.expected) << c.what;
    }
    // The reticule's card still wins with nothing under the pointer; the debug menu's card entries
    // act on it.
    table->GetReticule(own).MoveTo(&aimedEntity, 0.0f);
    settings.hoveredCard = nullptr;
    EXPECT_EQ(game->PointedCard(), aimed);
    DebugMenu& menu = *game->GetDebugMenu();
    menu.SetOptionValue(9, VOR::ZONE_GRAVEYARD);
    EXPECT_TRUE(menu.Choose(9, human, 1.0f));
    EXPECT_EQ(aimed->GetZone(), VOR::ZONE_GRAVEYARD);
    EXPECT_EQ(hovered->GetZone(), VOR::ZONE_HAND);

    // A seat that has gone leaves only the pointer.
    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
    game->EndMenuDuel();
    EXPECT_EQ(game->PointedCard(), nullptr);
    for (int32_t s = 0; s < GFX::TableView::SEATS; ++s) presentation.Table().GetReticule(s).MoveTo(nullptr, 0.0f);
    game->SetMenuPersonPresentation(nullptr);
}

// While the menu is open the card under the pointer is marked with its highlight, so that the
// developer sees which card "this card" is: the mark follows the pointer, a card highlighted before
// keeps its highlight once the pointer leaves it, closing the menu takes the mark away, a duel that
// goes takes its mark with it untouched. Entries 33 and 34 flip the pointed card's foil and
// watermark looks. The game's menu reaches the board models (none in this undrawn duel: nothing is
// marked); a menu of the test's own records the flips on the duel's real cards.
TEST_F(GameDebugDuel, TheOpenMenuMarksThePointedCardAndFlipsItsLooks)
{
    StartPersonDuel();
    if (HasFatalFailure()) return;
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_GE(human->GetHand().size(), 2u);
    VOR::CObject* first = human->GetHand()[0];
    VOR::CObject* second = human->GetHand()[1];
    NoInput input;
    settings.hoveredCard = first;
    DebugMenu& gameMenu = *game->GetDebugMenu();
    gameMenu.SetOpen(true);
    gameMenu.Update(input, 0.5f);
    EXPECT_EQ(gameMenu.GetMarkedCard(), nullptr) << "no board model to highlight";
    EXPECT_FALSE(gameMenu.Choose(33, human, 0.6f));
    gameMenu.SetOpen(false);
    gameMenu.Update(input, 0.7f);

    std::map<VOR::CObject*, bool> highlighted, foil, watermark;
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    DebugMenuServices services;
    services.pointedCard = [this] { return game->PointedCard(); };
    auto flip = [](std::map<VOR::CObject*, bool>& looks) {
        return [&looks](VOR::CObject& card) {
            looks[&card] = !looks[&card];
            return true;
        };
    };
    services.toggleHighlight = flip(highlighted);
    services.toggleFoil = flip(foil);
    services.toggleWatermark = flip(watermark);
    menu.SetServices(services);

    menu.Update(input, 1.0f);
    EXPECT_FALSE(highlighted[first]) << "a closed menu marks nothing";
    menu.SetOpen(true);
    menu.Update(input, 1.1f);
    EXPECT_TRUE(highlighted[first]);
    EXPECT_EQ(menu.GetMarkedCard(), first);
    menu.Update(input, 1.2f);
    EXPECT_TRUE(highlighted[first]) << "a steady pointer leaves the mark as it is";
    highlighted[second] = true; // highlighted by the duel before the pointer comes
    settings.hoveredCard = second;
    menu.Update(input, 1.3f);
    EXPECT_FALSE(highlighted[first]) << "the mark follows the pointer";
    EXPECT_FALSE(highlighted[second]) << "toggled";
    settings.hoveredCard = first;
    menu.Update(input, 1.4f);
    EXPECT_TRUE(highlighted[second]) << "its own highlight back";
    EXPECT_TRUE(highlighted[first]);
    menu.SetOpen(false);
    menu.Update(input, 1.5f);
    EXPECT_FALSE(highlighted[first]) << "the closed menu takes its mark away";
    EXPECT_EQ(menu.GetMarkedCard(), nullptr);

    // The looks: flipped on the card under the pointer, and back.
    EXPECT_TRUE(menu.Choose(33, human, 2.0f));
    EXPECT_TRUE(foil[first]);
    EXPECT_TRUE(menu.Choose(34, human, 2.1f));
    EXPECT_TRUE(watermark[first]);
    EXPECT_TRUE(menu.Choose(33, human, 2.2f));
    EXPECT_FALSE(foil[first]);
    EXPECT_FALSE(watermark[second]);
    settings.hoveredCard = nullptr;
    EXPECT_FALSE(menu.Choose(33, human, 2.4f)) << "no card under the pointer";
    EXPECT_FALSE(menu.Choose(34, human, 2.5f));

    // The duel goes while a card is marked: the mark is forgotten, nothing of the duel touched.
    settings.hoveredCard = first;
    menu.SetOpen(true);
    menu.Update(input, 3.0f);
    ASSERT_EQ(menu.GetMarkedCard(), first);
    settings.hoveredCard = nullptr;
    menu.ForgetDuel();
    EXPECT_EQ(menu.GetMarkedCard(), nullptr);
    EXPECT_TRUE(highlighted[first]) << "left as it was";
    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
    game->EndMenuDuel();
    game->SetMenuPersonPresentation(nullptr);
}

} // namespace
