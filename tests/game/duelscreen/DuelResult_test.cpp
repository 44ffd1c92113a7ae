// The end of a presented duel reaches the game around it: when the rules decide a duel (a win,
// a loss, no winner), the duel's hint manager words the result, and the duel's boxes hand its
// code, text and end-of-duel menu to the game through their game checks (as the duel view wires
// them to CGame::SetGameOverImage).
#include "tests/game/gfx/PresentedBoard.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "game/gfx/board/ZoneBrowser.h"
#include "game/gfx/hud/HintManager.h"

#include "engine/data/TextTable.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Result {
    int32_t code = 0;
    std::wstring text;
    std::string menuPath;
};

// How the duel ends: who loses all their life, and the result the game is told. The texts are
// our English table's with the names filled in ({ash} the local person, {local} the signed-in
// name).
struct Ending {
    const char* name;
    bool ashLoses, brineLoses;
    int32_t code;
    const wchar_t* text;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

std::wstring Filled(std::wstring text, const std::wstring& ash)
{
    for (const auto& [from, to] : {std::pair<std::wstring, std::wstring>{L"{ash}", ash}, {L"{local}", L"Rowan"}})
        for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from)) text.replace(at, from.size(), to);
    return text;
}

// Ash, a local person, against Brine, a remote one, presented with the duel's boxes and hints.
class DuelResult : public gfx_test::BoardBoxesFixture, public ::testing::WithParamInterface<Ending> {
protected:
    void SetUp() override
    {
        PresentBoard();
        if (HasFatalFailure()) return;
        VOR::CDuelConfig setup = duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_REMOTE_HUMAN);
        setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
        StartDuel(setup);
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        boxes.Attach(*duel, presentation, settings);
        mb_test::SetOurLayouts(manager);
        hints = std::make_unique<GFX::DuelHints>(boxes, 1920.0f, 1080.0f);
        GFX::DuelHints::GameChecks checks;
        checks.localName = [] { return std::wstring(L"Rowan"); };
        checks.gameOver = [this](int32_t code, const std::wstring& text, const char* menuPath) {
            results.push_back({code, text, menuPath ? menuPath : ""});
        };
        hints->SetGameChecks(std::move(checks));
        hints->Attach(*duel, presentation);
    }
    void TearDown() override
    {
        hints.reset();
        boxes.Detach();
        CastingFixture::TearDown();
    }
    // The players lose all their life as the rules take it, then idle passes run until the duel
    // is decided (bounded).
    bool PlayToTheEnd(bool ashLoses, bool brineLoses)
    {
        if (ashLoses) ash->LoseLife(ash->GetLifeTotal());
        if (brineLoses) brine->LoseLife(brine->GetLifeTotal());
        for (int i = 0; i < 10 && !duel->GetTurnStructure().IsGameOver(); ++i) duel->ProcessIdle();
        return duel->GetTurnStructure().IsGameOver();
    }

    std::unique_ptr<GFX::DuelHints> hints;
    std::vector<Result> results;
};

// The decided duel's result reaches the game once: its code, its worded text (the winner's name
// for a win, the loser's for a loss) and the end-of-duel screen of a decided duel, won or lost.
TEST_P(DuelResult, TheDecidedDuelsResultReachesTheGame)
{
    const Ending& e = GetParam();
    ASSERT_TRUE(PlayToTheEnd(e.ashLoses, e.brineLoses));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, e.code);
    EXPECT_EQ(results[0].text, Filled(e.text, ash->GetName()));
    EXPECT_EQ(results[0].menuPath, "menus.end_game.main");
    EXPECT_EQ(hints->Hints().ResultCode(), e.code);
    EXPECT_EQ(hints->Hints().ResultText(), results[0].text);
    // Nothing more reaches the game once the duel is decided.
    duel->ProcessIdle();
    EXPECT_EQ(results.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Endings, DuelResult,
                         ::testing::Values(Ending{"victory", false, true, 1, L"{ash} wins the duel."},
                                           Ending{"defeat", true, false, 2, L"{ash} loses the duel."},
                                           Ending{"draw", true, true, 4, L"{local} wins the duel."}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

} // namespace
