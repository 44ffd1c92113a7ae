// Four computer players round one table, every seat searching as the tournament tool runs it
// (one worker run from the game's thread, the main job's passes and work a frame): free-for-all
// and two-headed games play to a winner without the watchdog, few decisions fall back on the
// simple ones for want of a search result, and a defending team's block declaration is carried
// out while another defending team's declaration and search are still open: a block of one
// opens the declaration of the others again, and each is served for the position it made.
#include "ComputerGameFixture.h"

#include "ai/Workers.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace {

class ComputerFourPlayerTest : public ai_test::ComputerGameFixture {
protected:
    void TearDown() override { AI::SetSingleThreaded(false); }

    static VOR::CDuelConfig FourSeats(bool twoHeaded)
    {
        static const wchar_t* const NAMES[] = {L"Ash", L"Brine", L"Cinder", L"Tide"};
        static const wchar_t* const TEAMS[] = {L"Embergrove", L"Dusktide", L"Sunward", L"Mirewater"};
        static const wchar_t* const DECKS[] = {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", L"BRANNOC_SUNWARD",
                                               L"BRANNOC_DUSKTIDE"};
        VOR::CDuelConfig setup;
        setup.Clear();
        setup.gameType = twoHeaded ? VOR::GAME_TYPE_TWO_HEADED : VOR::GAME_TYPE_FREE_FOR_ALL;
        setup.teamCount = twoHeaded ? 2 : 4;
        for (int32_t seat = 0; seat < 4; ++seat) {
            const size_t team = size_t(twoHeaded ? seat / 2 : seat);
            const size_t slot = size_t(twoHeaded ? seat % 2 : 0);
            setup.teamSizes[team] = int8_t(twoHeaded ? 2 : 1);
            setup.teams[team].name = TEAMS[team];
            setup.teams[team].slots[slot].name = NAMES[seat];
            setup.teams[team].slots[slot].kind = VOR::PLAYER_KIND_COMPUTER;
            setup.teams[team].slots[slot].deckName = DECKS[seat];
        }
        setup.teams[0].turnFlag = 1;
        return setup;
    }

    struct Played {
        VOR::HeadlessGameResult result;
        AI::ComputerOpponentTotals totals;
        // Block declarations of defending teams carried out, and those of them carried out while
        // another defending team's declaration (and the search for it) was still open.
        int32_t blocksWhileOpen = 0;
        int32_t blocks = 0;
    };

    static Played PlayFour(uint32_t seed, bool twoHeaded)
    {
        Played played;
        AI::ComputerOpponentOptions options;
        options.workers = true;
        options.schedule = true;
        options.singleThreaded = true;
        options.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
        options.searchWorkPerFrame = AI::MAIN_JOB_WORK_PER_FRAME;
        options.onExecuted = [&](const VOR::CAIDecision& d) {
            if (d.kind != VOR::CAIDecision::DECLARE_BLOCKS || !d.duel || !d.decidingPlayer) return;
            const VOR::CTeam* team = d.decidingPlayer->GetTeam();
            if (!team || d.duel->GetTurnStructure().IsActiveTeam(team)) return;
            ++played.blocks;
            // Another defending team's declaration is still open, its search with it.
            for (const VOR::CPlayer* other : d.duel->GetPlayers())
                if (other->GetTeam() != team && other->GetDeclarationMode() == VOR::COMBAT_STATE_DECLARING_BLOCKERS) {
                    ++played.blocksWhileOpen;
                    return;
                }
        };
        AI::CComputerOpponent opponent(options);
        const VOR::CDuelConfig setup = FourSeats(twoHeaded);
        VOR::HeadlessGameOptions run;
        run.setup = &setup;
        run.seed = seed;
        run.frameSeconds = 0.25f;
        run.maxFrames = 60000;
        run.computer = &opponent;
        played.result = game->Run(run);
        played.totals = opponent.GetTotals();
        return played;
    }
};

TEST_F(ComputerFourPlayerTest, EverySeatSearchingTheGamePlaysToAWinner)
{
    struct Case {
        const char* name;
        bool twoHeaded;
        uint32_t seed;
    } cases[] = {{"free-for-all", false, 21}, {"two against two", true, 22}};
    int32_t blocksWhileOpen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = PlayFour(c.seed, c.twoHeaded);
        ASSERT_TRUE(played.result.error.empty()) << played.result.error;
        EXPECT_TRUE(played.result.finished) << "frames " << played.result.frames << ", turns " << played.result.turns
                                            << ", decisions " << played.totals.decisions;
        EXPECT_FALSE(played.result.winner.empty());
        EXPECT_EQ(played.totals.watchdogPasses, 0);
        EXPECT_GT(played.totals.decisions, 0);
        EXPECT_LE(played.totals.noResultFallbacks * 100, played.totals.decisions) << "fallbacks for want of a result";
        blocksWhileOpen += played.blocksWhileOpen;
    }
    EXPECT_GT(blocksWhileOpen, 0) << "a defending team declares its blocks while another team's search is open";
}

} // namespace
