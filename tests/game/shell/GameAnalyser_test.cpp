// The game's side of the undo-buffer analyser and the debug menu, on a duel our harness saved:
// the shell's services report the analyser busy from the load until the duel is left, an
// analysed history is written up beside its file, the quick load puts the quick save in the
// duel's place, and a script's player progress state 2 makes the run's slot the current one.
#include "game/shell/Game.h"

#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class GameAnalyserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("brannoc_game_analyser_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "work");
        before = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(before);
        fs::remove_all(folder);
    }
    GameOptions Options(const char* script) const
    {
        GameOptions options;
        options.mode = GameOptions::AUTOMATION;
        options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/scripts/" + script;
        options.dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
        options.loadWaitMs = 0;
        options.batchTimeout = 60.0;
        options.resultsFolder = (folder / "results").string();
        return options;
    }
    // The script's run, then its saved duel copied into the analyser's folder (the working
    // folder from here on) as "analysed.vkt".
    void RunAndKeepTheSave(CGame& game)
    {
        ASSERT_EQ(game.Run(), 0);
        fs::path saved;
        for (const auto& entry : fs::recursive_directory_iterator(folder / "results"))
            if (entry.path().extension() == ".vkt") saved = entry.path();
        ASSERT_FALSE(saved.empty()) << "the script's report saves its duel";
        fs::copy_file(saved, folder / "work" / "analysed.vkt");
        fs::current_path(folder / "work");
    }
    // Frames until the duel has loaded (a bounded wait: the load runs on its own thread).
    static bool FramesUntilLoaded(CGame& game)
    {
        for (int frame = 0; frame < 500; ++frame) {
            game.RunHeadlessFrame();
            if (game.GetDuel() && !game.IsLoading()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path folder;
    fs::path before;
};

TEST_F(GameAnalyserTest, TheShellReportsTheAnalyserBusyFromTheLoadUntilTheDuelIsLeft)
{
    CGame game(Options("duel_save_and_quit.xml"));
    RunAndKeepTheSave(game);
    UndoBufferAnalyser& analyser = *game.GetAnalyser();
    analyser.EnumerateFiles();
    ASSERT_EQ(analyser.GetFileCount(), 1);

    // Loaded only: the duel runs on, and nothing is analysed.
    ASSERT_TRUE(analyser.LoadSelectedFile(0));
    ASSERT_TRUE(FramesUntilLoaded(game));
    const VOR::IShellServices* shell = game.GetDuel()->GetServices().shell;
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(analyser.GetState(), UndoBufferAnalyser::STATE_IDLE);
    EXPECT_FALSE(shell->IsAnalysingSavedDuel());
    for (int i = 0; i < 3; ++i) game.RunHeadlessFrame();
    EXPECT_NE(game.GetDuel(), nullptr) << "a duel loaded only keeps running";
    EXPECT_FALSE(fs::exists(UndoBufferAnalyser::AnalysisFileName("analysed")));

    // Analysed: busy while loading and leaving; the frame that completes the load analyses (the
    // duel pass follows the completion), the next leaves. The write-up is beside the file.
    ASSERT_TRUE(analyser.StartUBA(0));
    EXPECT_TRUE(shell->IsAnalysingSavedDuel()) << "loading";
    ASSERT_TRUE(FramesUntilLoaded(game));
    EXPECT_EQ(analyser.GetState(), UndoBufferAnalyser::STATE_LEAVE);
    EXPECT_TRUE(shell->IsAnalysingSavedDuel()) << "analysed, to be left";
    const int32_t records = game.GetDuel()->GetUndoBuffer().GetRecordCount();
    const std::string report = Read(UndoBufferAnalyser::AnalysisFileName("analysed"));
    EXPECT_EQ(report.rfind("saved duel: analysed\nrecords: " + std::to_string(records) + " ", 0), 0u) << report;
    EXPECT_NE(report.find("turns begun: "), std::string::npos) << report;
    game.RunHeadlessFrame();
    EXPECT_EQ(analyser.GetState(), UndoBufferAnalyser::STATE_IDLE);
    EXPECT_FALSE(shell->IsAnalysingSavedDuel());
    for (int i = 0; i < 5 && game.GetDuel(); ++i) game.RunHeadlessFrame();
    EXPECT_EQ(game.GetDuel(), nullptr) << "the analysed duel is left";
}

TEST_F(GameAnalyserTest, TheQuickLoadPutsTheQuickSaveInTheDuelsPlace)
{
    CGame game(Options("duel_save_and_quit.xml"));
    RunAndKeepTheSave(game);
    UndoBufferAnalyser& analyser = *game.GetAnalyser();
    analyser.EnumerateFiles();
    ASSERT_TRUE(analyser.LoadSelectedFile(0));
    ASSERT_TRUE(FramesUntilLoaded(game));
    DebugMenu& menu = *game.GetDebugMenu();
    VOR::CPlayer* player = game.GetDuel()->GetPlayers()[0];
    EXPECT_FALSE(menu.Choose(18, player, 1.0f)) << "no quick save yet";
    EXPECT_FALSE(menu.Choose(36, player, 1.0f)) << "a network error outside a network game";
    EXPECT_FALSE(menu.Choose(39, player, 1.0f)) << "no menus headless";
    // The game's diagnostics: the computer opponent's and the metrics layer's.
    for (int32_t entry : {21, 40, 41}) ASSERT_TRUE(menu.Choose(entry, player, 1.0f)) << entry;
    const std::vector<std::string> lines = menu.DiagnosticsLines(game.GetDuel());
    for (const char* start : {"thinking: ", "decisions ", "contexts ", "duel play time: ", "services: "})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }))
            << start;

    const int32_t life = player->GetLifeTotal();
    ASSERT_TRUE(menu.Choose(0, player, 1.0f));
    ASSERT_TRUE(fs::exists(VOR::CDuel::QUICKSAVE_NAME));
    ASSERT_TRUE(menu.Choose(6, player, 1.0f));
    EXPECT_EQ(player->GetLifeTotal(), life + 20);
    const VOR::CDuel* before = game.GetDuel();
    ASSERT_TRUE(menu.Choose(18, player, 1.0f));
    EXPECT_EQ(game.GetDuel(), before) << "the duel is replaced at the next frame, not during the menu's";
    game.RunHeadlessFrame();
    ASSERT_TRUE(FramesUntilLoaded(game));
    EXPECT_EQ(game.GetDuel()->GetPlayers()[0]->GetLifeTotal(), life) << "the quick save's duel";
    EXPECT_EQ(analyser.GetState(), UndoBufferAnalyser::STATE_IDLE);
}

// In a duel of the menus the quick save takes the duel's place as a menu duel: its human, the
// interim seat that plays it and the end of the duel stay the menus'.
TEST_F(GameAnalyserTest, AMenuDuelsQuickLoadStaysAMenuDuel)
{
    CGame game(Options("unit_life_and_draw.xml"));
    ASSERT_EQ(game.Run(), 0);
    fs::current_path(folder / "work");
    MenuDuelSetup setup;
    setup.humanDeck = L"BRANNOC_EMBERGROVE";
    setup.computerDeck = L"BRANNOC_DUSKTIDE";
    setup.difficulty = 1;
    std::string error;
    ASSERT_TRUE(game.StartMenuDuel(setup, error)) << error;
    ASSERT_TRUE(FramesUntilLoaded(game));
    ASSERT_NE(game.MenuDuel(), nullptr);
    VOR::CPlayer* human = game.MenuHuman();
    ASSERT_NE(human, nullptr);
    DebugMenu& menu = *game.GetDebugMenu();
    const int32_t life = human->GetLifeTotal();
    ASSERT_TRUE(menu.Choose(0, human, 1.0f));
    ASSERT_TRUE(menu.Choose(6, human, 1.0f));
    ASSERT_TRUE(menu.Choose(18, human, 1.0f));
    game.RunHeadlessFrame();
    ASSERT_TRUE(FramesUntilLoaded(game));
    ASSERT_NE(game.MenuDuel(), nullptr) << "still a duel of the menus";
    ASSERT_NE(game.MenuHuman(), nullptr);
    EXPECT_EQ(game.MenuHuman()->GetLifeTotal(), life);
    EXPECT_EQ(game.MenuDuel()->GetDifficulty(), 1) << "the replaced duel's difficulty";
    // It plays on, and the menus end it as their own.
    for (int i = 0; i < 30; ++i) game.RunHeadlessFrame();
    ASSERT_NE(game.MenuDuel(), nullptr);
    game.QuitMenuDuel();
    for (int i = 0; i < 600 && game.MenuDuel(); ++i) game.RunHeadlessFrame();
    EXPECT_EQ(game.MenuDuel(), nullptr);
    EXPECT_TRUE(game.LastResult().conceded);
}

TEST_F(GameAnalyserTest, ProgressStateTwoMakesTheRunsSlotCurrentWithFreshOptions)
{
    CGame game(Options("unit_life_and_draw.xml"));
    ASSERT_EQ(game.Run(), 0);
    CPlayerSlots* slots = game.GetPlayerSlots();
    ASSERT_NE(slots, nullptr);
    for (int32_t n = 0; n < PLAYER_SLOT_COUNT; ++n)
        if (Player* player = slots->GetPlayer(n)) {
            player->options = std::make_unique<UserOptions>(player);
            player->options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.25f);
        }
    const struct {
        int32_t state;
        bool current;
        bool fresh;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        slots->SetActiveSlot(-1);
        game.ApplyPlayerProfile(c.state);
        const int32_t slot = game.GetAutomationSlot();
        ASSERT_GE(slot, 0) << c.state;
        EXPECT_EQ(slots->ActiveSlot() == slot, c.current) << c.state;
        const UserOptions& options = *slots->GetPlayer(slot)->options;
        EXPECT_EQ(options.Float(OptionsAt::MUSIC_VOLUME) != 0.25f, c.fresh) << c.state;
        slots->GetPlayer(slot)->options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.25f);
    }
}

} // namespace
