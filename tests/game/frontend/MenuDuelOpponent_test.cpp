// The computer opponent of a duel started from the menus plays its cards: under each of the
// opponent's settings the game offers (its search on the game's thread or on worker threads, each
// difficulty, a case each) it casts spells and attacks, counted from the duel itself frame by
// frame.
#include "game/shell/Game.h"

#include "game/frontend/GameCallBack.h"
#include "game/shell/GameDuel.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "tests/game/shell/MenuDuelGame.h"

#include "BrannocSourceDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct OpponentPlay {
    std::set<int32_t> spells;    // the computer's spells seen on the stack
    std::set<int32_t> creatures; // the computer's creatures seen on the battlefield
    std::set<int32_t> attackers; // the computer's creatures seen attacking
    int32_t turns = 0;
    bool ended = false;
};

// A game in automation mode (headless, the fake clock, -seed 1) whose menu duels are started
// from the test; the human's seat is the interim auto-played one.
std::unique_ptr<CGame> MakeGame(const fs::path& folder, bool aiThreads)
{
    GameOptions options = game_test::LifeAndDrawOptions(folder);
    options.aiThreads = aiThreads;
    auto game = std::make_unique<CGame>(options);
    if (game->Run() != 0) return nullptr;
    return game;
}

// Plays a menu duel against the computer at the difficulty for at most maxFrames frames.
OpponentPlay PlayMenuDuel(CGame& game, int32_t difficulty, int32_t maxFrames)
{
    OpponentPlay play;
    MenuDuelSetup setup;
    setup.humanDeck = CGameCallBack::PlayableDeckName(1);
    setup.difficulty = difficulty;
    setup.starter = 1;
    std::string error;
    EXPECT_TRUE(game.StartMenuDuel(setup, error)) << error;
    game_test::RunUntilMenuDuelLoaded(game);
    VOR::CDuel* duel = game.MenuDuel();
    EXPECT_NE(duel, nullptr);
    if (duel == nullptr) return play;
    VOR::CPlayer* human = game.MenuHuman();
    for (int32_t frame = 0; frame < maxFrames && game.MenuDuel() == duel; ++frame) {
        play.turns = duel->GetTurnStructure().GetTurnNumber() + 1;
        for (const VOR::CStackEntry& entry : duel->GetStack().GetEntries()) {
            if (entry.IsSpell() && entry.GetObject() && entry.GetSourcePlayer() != human)
                play.spells.insert(entry.GetObject()->GetId());
        }
        if (const auto* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD)) {
            for (const VOR::CObject* object : *battlefield) {
                if (object == nullptr || object->GetController() == human) continue;
                const VOR::CCardType* types = object->GetCharacteristics().GetCardType();
                if (types && types->HasType(VOR::CARD_TYPE_CREATURE)) play.creatures.insert(object->GetId());
                if (object->IsAttacking()) play.attackers.insert(object->GetId());
            }
        }
        game.RunHeadlessFrame();
    }
    play.ended = game.MenuDuel() == nullptr;
    if (!play.ended) game.EndMenuDuel();
    return play;
}

// The opponent's settings: its search on worker threads or not, and the difficulty.
struct OpponentSetting {
    bool threads;
    int32_t difficulty;
};

class MenuDuelOpponent : public ::testing::TestWithParam<OpponentSetting> {
protected:
    void SetUp() override
    {
        folder = game_test::MakeGameFolder("brannoc_menu_opponent");
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// One duel a case, side by side. Ten minutes of the fake clock at most a duel.
TEST_P(MenuDuelOpponent, CastsCreaturesAndAttacksAtTheDifficulty)
{
    const OpponentSetting setting = GetParam();
    std::unique_ptr<CGame> game = MakeGame(folder, setting.threads);
    ASSERT_NE(game, nullptr);
    ASSERT_GE(CGameCallBack::PlayableDeckCount(), 2);
    const OpponentPlay play = PlayMenuDuel(*game, setting.difficulty, int32_t(600.0f / CGame::FRAME_SECONDS));
    EXPECT_GT(play.spells.size(), 0u);
    EXPECT_GT(play.creatures.size(), 0u);
    EXPECT_GT(play.attackers.size(), 0u);
    EXPECT_TRUE(play.ended) << "turn " << play.turns;
}

// Every difficulty on the game's thread; on worker threads (real time, slower here) the default
// one and the automation row.
INSTANTIATE_TEST_SUITE_P(SearchThreads, MenuDuelOpponent,
                         ::testing::Values(OpponentSetting{false, 0}, OpponentSetting{false, 1}, OpponentSetting{false, 2},
                                           OpponentSetting{false, 3}, OpponentSetting{true, 1}, OpponentSetting{true, 3}),
                         [](const ::testing::TestParamInfo<OpponentSetting>& info) {
                             return std::string(info.param.threads ? "Threaded" : "OneThread") + "Difficulty" +
                                    std::to_string(info.param.difficulty);
                         });

} // namespace
