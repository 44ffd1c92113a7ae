// The game's side of the debug menu: the card the person points at reaches the menu's card
// entries, the card highlight toggles a board model's highlight, and the computer opponent's
// switches reach the game's opponent.
#include "game/Game.h"

#include "ai/ComputerOpponent.h"
#include "game/GameCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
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
#include <thread>

namespace {

namespace fs = std::filesystem;

// The toggle's return value says whether there was a model to act on, not the new state: it is
// true both when the highlight goes on and when it goes off again, and false for an object without
// a model or for null. The model's own Highlighted() tells the state.
TEST(GameDebug, TheHighlightTogglesTheBoardModelOfTheObject)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    // A copy of the services is kept because the set is shared beyond this test, and the changed
    // one points at a local presentation.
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
    // The model goes while the presentation is still installed; only then are the saved services
    // put back, so they don't keep a pointer to a local.
    object.DestroyCardModel(nullptr, false);
    VOR::SetStandaloneServices(before);
}

// A game after its script run, with a menu duel of the person's seat on a presentation.
class GameDebugDuel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("brannoc_game_debug_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
        GameOptions options;
        options.mode = GameOptions::AUTOMATION;
        options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/scripts/unit_life_and_draw.xml";
        options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
        options.loadWaitMs = 0;
        options.batchTimeout = 60.0;
        options.hasSeed = true;
        options.seed = 1;
        options.resultsFolder = (folder / "results").string();
        game = std::make_unique<CGame>(options);
        // The script has to run through first; the same game object then takes the menu duel.
        ASSERT_EQ(game->Run(), 0);
    }
    void TearDown() override
    {
        // The game goes before the folder that holds its results.
        game.reset();
        fs::remove_all(folder);
    }
    // Steps the game until the menu duel exists, at most 600 frames. The 10 ms sleep applies only
    // while loading, so the waits add up to about 6 s; false means there is still no duel.
    bool RunUntilLoaded()
    {
        for (int i = 0; i < 600 && !game->MenuDuel(); ++i) {
            game->RunHeadlessFrame();
            if (game->IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return game->MenuDuel() != nullptr;
    }
    fs::path folder;
    std::unique_ptr<CGame> game;
};

TEST_F(GameDebugDuel, ThePointedCardReachesTheMenusCardEntriesAndTheSwitchesTheOpponent)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    // The presentation and the person's seat are set before the duel starts. The test keeps hold
    // of the settings behind the presentation, so writing hoveredCard there stands for pointing at
    // a card.
    game->SetMenuPersonPresentation(&presentation);
    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_PERSON);
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.starter = 0;
    std::string error;
    ASSERT_TRUE(game->StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(RunUntilLoaded());
    ASSERT_NE(game->MenuPersonSeat(), nullptr);
    VOR::CPlayer* human = game->MenuHuman();
    ASSERT_NE(human, nullptr);
    ASSERT_FALSE(human->GetHand().empty());
    VOR::CObject* card = human->GetHand().front();

    EXPECT_EQ(game->PointedCard(), nullptr) << "nothing under the reticule or the pointer";
    settings.hoveredCard = card;
    EXPECT_EQ(game->PointedCard(), card);
    DebugMenu& menu = *game->GetDebugMenu();
    // The option's value is the zone the entry moves the pointed card to: here from the hand to
    // the graveyard.
    menu.SetOptionValue(9, VOR::ZONE_GRAVEYARD);
    EXPECT_TRUE(menu.Choose(9, human, 1.0f));
    EXPECT_EQ(card->GetZone(), VOR::ZONE_GRAVEYARD);
    // A real object, but in no duel: being hovered is not enough for PointedCard to hand it on.
    VOR::CObject other(nullptr, nullptr, nullptr, 1, true, 0, false);
    settings.hoveredCard = &other;
    EXPECT_EQ(game->PointedCard(), nullptr) << "a card of no duel";
    settings.hoveredCard = nullptr;

    // The switches reach the game's computer opponent.
    EXPECT_TRUE(menu.Choose(20, human, 2.0f));
    // The same entry chosen twice switches on, then off, and needs no pointed card.
    EXPECT_TRUE(game->GetComputerOpponent()->GetNoTimeOut());
    EXPECT_TRUE(menu.Choose(20, human, 3.0f));
    EXPECT_FALSE(game->GetComputerOpponent()->GetNoTimeOut());

    // The duel ends while its presentation is still set. The pointer is cleared last, since the
    // game lives on until TearDown and the presentation does not.
    game->SetMenuHumanSeat(GameOptions::HUMAN_SEAT_DEFAULT);
    game->EndMenuDuel();
    game->SetMenuPersonPresentation(nullptr);
}

} // namespace
