// The tournament tool's pieces: its Wilson intervals, the rotation of policies through the seats
// and of decks under them, the result lines between its processes, and each count of its bad-play
// watch on a fixed duel (a board built from text, combat declared and dealt through the rules),
// whole games of the tool's own that play to their end and count, and the comparison of two
// rows' decisions on the positions of one game.
#include "tools/arena/ArenaCompare.h"
#include "tools/arena/ArenaGame.h"

#include "ai/AIPersonalityManager.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "rules/duel/Combat.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"
#include "tests/rules/duel/DuelFixture.h"
#include "tests/rules/duel/LoadedGameFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using arena::BadPlay;

// Tests a tool that plays tournaments between game-playing policies, working up from its
// arithmetic to whole games. The first tests need no duel: win-rate intervals, the seating of
// policies and decks, and the text line that carries a result. The watch tests then build small
// boards, drive combat step by step and read how many bad plays a watch, fed by frames and by
// fired events, has written into the shared result. The last tests load the game data once for the
// suite, play seeded games and replay positions to compare two rows' decisions.
TEST(ArenaIntervals, WilsonBoundsOfKnownTallies)
{
    // The bounds are Wilson score bounds at 95 %, with z squared about 3.8415. For 0 wins in 10
    // games the upper bound is 3.8415 / 13.8415 = 0.27753, and 10 of 10 mirrors it with a lower
    // bound of 1 - 0.27753 = 0.72247.
    struct Case {
        int32_t wins, games;
        double low, high;
    } cases[] = {
        {0, 10, 0.0, 0.27753},
        {10, 10, 0.72247, 1.0},
        {50, 100, 0.40383, 0.59617},
        {312, 400, 0.73685, 0.81783},
        {300, 400, 0.70532, 0.78992},
        {388, 400, 0.9483, 0.98276},
        {1, 1, 0.20655, 1.0},
        {936, 1200, 0.75569, 0.80252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wins) + "/" + std::to_string(c.games));
        const arena::Interval i = arena::Wilson(c.wins, c.games);
        EXPECT_NEAR(i.share, double(c.wins) / c.games, 1e-12);
        EXPECT_NEAR(i.low, c.low, 5e-5);
        EXPECT_NEAR(i.high, c.high, 5e-5);
        EXPECT_LE(i.low, i.share);
        EXPECT_GE(i.high + 1e-12, i.share);
    }
    // Without games there is no share to divide out, so the text says so. The second tally rounds
    // the table's 0.73685 and 0.81783 to 73.7 and 81.8.
    EXPECT_EQ(arena::WilsonText(0, 0), "no games");
    EXPECT_EQ(arena::WilsonText(312, 400), "312/400 = 78.0 % (95 % interval 73.7-81.8 %)");
}

// Over a multiple of seats x decks games every policy sits in every seat and plays every deck
// equally often, and partners of a team always share their policy.
TEST(ArenaRotation, PoliciesMeetEverySeatAndDeckEquallyOften)
{
    struct Case {
        const char* name;
        int32_t players;
        bool teams;
        std::vector<int32_t> seatPolicy;
        size_t decks;
    } cases[] = {
        {"a duel, two decks", 2, false, {0, 1}, 2},
        {"a duel, three decks", 2, false, {0, 1}, 3},
        {"four seats, two policies alternating", 4, false, {0, 1, 0, 1}, 2},
        {"four seats, four policies", 4, false, {0, 1, 2, 3}, 4},
        {"two teams of two", 4, true, {0, 0, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arena::Tournament t;
        t.players = c.players;
        t.teams = c.teams;
        t.decks.assign(c.decks, L"DECK");
        // The shares can come out exactly equal over a multiple of seats times decks. The factor 2
        // makes it two rounds: a duel with three decks plays 2 * 3 * 2 = 12 games.
        const uint32_t games = uint32_t(c.players) * uint32_t(c.decks) * 2;
        const std::vector<arena::GameSpec> specs = arena::MakeGames(t, c.seatPolicy, 7001, games);
        ASSERT_EQ(specs.size(), games);
        std::map<int32_t, int32_t> seatsOfPolicy; // how many seats the policy holds in a game
        for (int32_t p : c.seatPolicy) ++seatsOfPolicy[p];
        std::map<std::pair<int32_t, int32_t>, int32_t> bySeat, byDeck;
        for (uint32_t g = 0; g < games; ++g) {
            const arena::GameSpec& spec = specs[g];
            EXPECT_EQ(spec.index, int32_t(g));
            EXPECT_EQ(spec.seed, 7001 + g);
            ASSERT_EQ(spec.policyOfSeat.size(), size_t(c.players));
            std::map<int32_t, int32_t> seatsNow;
            for (int32_t seat = 0; seat < c.players; ++seat) {
                ++seatsNow[spec.policyOfSeat[size_t(seat)]];
                ++bySeat[{spec.policyOfSeat[size_t(seat)], seat}];
                ++byDeck[{spec.policyOfSeat[size_t(seat)], spec.deckOfSeat[size_t(seat)]}];
            }
            EXPECT_EQ(seatsNow, seatsOfPolicy) << "game " << g;
            if (c.teams) {
                EXPECT_EQ(spec.policyOfSeat[0], spec.policyOfSeat[1]) << "game " << g;
                EXPECT_EQ(spec.policyOfSeat[2], spec.policyOfSeat[3]) << "game " << g;
            }
        }
        for (const auto& [policy, seats] : seatsOfPolicy) {
            // Both quotas divide evenly, since games is a multiple of players and of decks. Two
            // policies alternating over four seats with two decks play 16 games: each policy sits
            // in a given seat 16 * 2 / 4 = 8 times and holds a given deck 16 * 2 / 2 = 16 times.
            const int32_t perSeat = int32_t(games) * seats / c.players;
            const int32_t perDeck = int32_t(games) * seats / int32_t(c.decks);
            for (int32_t seat = 0; seat < c.players; ++seat)
                EXPECT_EQ((bySeat[{policy, seat}]), perSeat) << "policy " << policy << " seat " << seat;
            for (int32_t deck = 0; deck < int32_t(c.decks); ++deck)
                EXPECT_EQ((byDeck[{policy, deck}]), perDeck) << "policy " << policy << " deck " << deck;
        }
    }
    arena::Tournament wrong;
    wrong.players = 2;
    wrong.decks = {L"DECK"};
    EXPECT_TRUE(arena::MakeGames(wrong, {0}, 1, 4).empty()) << "a policy for each seat, or no games";
}

TEST(ArenaResults, ALineCarriesAResultAndAGarbledOneIsRefused)
{
    arena::GameResult r;
    r.index = 17;
    r.finished = true;
    r.winnerTeam = 2;
    r.turns = 23;
    // The ending contains a space although the fields of a line are separated by spaces, so the
    // encoding has to bring such text back whole.
    r.ending = "life gone";
    r.decisions = 120;
    r.fallbacks = 3;
    r.noResult = 1;
    r.teamDecisions = {60, 0, 60, 0};
    r.teamThinkTimes[0] = {20000, 25000};
    r.teamThinkTimes[2] = {5};
    r.bad[1][arena::BAD_WASTED_CREATURE] = 4;
    r.example[1][arena::BAD_WASTED_CREATURE] = "7001:5";
    const std::string line = arena::EncodeResult(r);
    arena::GameResult back;
    ASSERT_TRUE(arena::DecodeResult(line, back)) << line;
    EXPECT_EQ(back.index, 17);
    EXPECT_TRUE(back.finished);
    EXPECT_EQ(back.winnerTeam, 2);
    EXPECT_EQ(back.turns, 23);
    EXPECT_EQ(back.ending, "life gone");
    EXPECT_EQ(back.noResult, 1);
    EXPECT_EQ(back.teamDecisions, r.teamDecisions);
    EXPECT_EQ(back.teamThinkTimes, r.teamThinkTimes);
    EXPECT_EQ(back.bad[1][arena::BAD_WASTED_CREATURE], 4);
    EXPECT_EQ(back.example[1][arena::BAD_WASTED_CREATURE], "7001:5");
    EXPECT_TRUE(back.error.empty());

    // The refused lines are an empty one, one with another leading letter, a valid one cut in half
    // and one that ends in a number too large for 32 bits.
    for (const std::string& bad : {std::string(), std::string("X 1 2 3"), line.substr(0, line.size() / 2),
                                   std::string("R 1 1 0 5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 99999999999")}) {
        arena::GameResult garbled;
        EXPECT_FALSE(arena::DecodeResult(bad, garbled)) << bad;
    }
}

// ---- the bad plays on a fixed duel -------------------------------------------------------------------

// A duel of Ash (policy 0) against Brine (policy 1) whose fired events reach the watch, with a
// board from text; combat is declared and dealt through the rules.
class ArenaWatchTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The event sink is set before a duel is built and passes what it hears to the watch. The
        // watch writes into the fixture's own result, which Count reads.
        services.events = &events;
        t.players = 2;
        t.decks = {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE"};
        spec.seed = 4242;
        spec.policyOfSeat = {0, 1};
        spec.deckOfSeat = {0, 1};
        watch = std::make_unique<arena::BadPlayWatch>(t, spec, result);
        events.watch = watch.get();
    }
    void TearDown() override
    {
        // The sink lets go of the watch first, so events fired while the duel is taken down no
        // longer reach it. The board was made from the duel and goes before it.
        events.watch = nullptr;
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    // Builds and starts the duel, then lays out the cards described in the text. It returns false
    // when either building step fails, so callers assert on it before using board or duel.
    // State-based actions run once at the end, so their effect on the fresh board is over before
    // the watch first looks.
    bool Board(const std::string& text)
    {
        duel = Build(duel_test::TwoPlayerConfig());
        if (!duel) return false;
        duel->StartGame(false, false, 1);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        if (!board->Build(text)) return false;
        duel->GetStateBasedActions().Process();
        return true;
    }
    void Frame(VOR::TurnStep step)
    {
        duel->GetTurnStructure().EnterStep(step);
        watch->Frame(*duel);
    }
    // Ash's attackers go for Brine, Brine's "blocker>attacker" pairs block, and the damage is
    // dealt; the dead go to their graveyards and the turn moves on to the end of combat. The
    // watch looks at the duel as a game's frames would: once the attack declaration has begun,
    // once the blocks are declared, and at the end of combat.
    void Fight(const std::string& attackers, const std::string& blocks, const std::string& removed = "")
    {
        watch->Frame(*duel);
        Frame(VOR::STEP_DECLARE_ATTACKERS);
        std::istringstream names(attackers);
        // Names are split at white space, so an empty string declares no attacker, and the same
        // goes for the blocks below.
        for (std::string name; names >> name;) board->Get(name)->DeclareAttackOnPlayer(board->Seat("brine"), false);
        VOR::CCombat& combat = duel->GetCombat();
        combat.FinishAttackDeclaration();
        Frame(VOR::STEP_DECLARE_BLOCKERS);
        std::istringstream pairs(blocks);
        for (std::string pair; pairs >> pair;) {
            // In small>big the sign is at position 5, giving the blocker small and the attacker
            // big. Without the sign both halves would be the whole word, so a pair must contain
            // it.
            const size_t at = pair.find('>');
            board->Get(pair.substr(0, at))->DeclareBlocker(board->Get(pair.substr(at + 1)), false);
        }
        combat.FinishBlockDeclaration(nullptr, true);
        // Advances combat past the declarations. The limit of four keeps a combat that does not
        // reach the none state from looping forever.
        for (int32_t i = 0; i < 4 && combat.GetState() != VOR::COMBAT_STATE_NONE; ++i) combat.Update();
        watch->Frame(*duel);
        // A spell takes a creature away before the damage.
        if (!removed.empty()) {
            // The watch has just seen this creature blocking. Leaving the battlefield only queues
            // the move, so the queue must run now for the creature to be gone before damage.
            board->Get(removed)->PutInGraveyard();
            VOR::PerformQueuedZoneMoves(*duel);
        }
        duel->GetTurnStructure().SetCombatDamageState(VOR::COMBAT_SUBSTEP_REGULAR, VOR::DAMAGE_PROGRESS_ENTERED);
        combat.PrepareDamage();
        combat.DealDamage();
        combat.PresentAndApplyDamage();
        // Creatures with lethal damage are found by the state-based actions and leave through the
        // queue, so both run before the watch takes its last look.
        duel->GetStateBasedActions().Process();
        VOR::PerformQueuedZoneMoves(*duel);
        Frame(VOR::STEP_END_OF_COMBAT);
    }
    int32_t Count(int32_t policy, BadPlay kind) { return result.bad.count(policy) ? result.bad[policy][size_t(kind)] : 0; }

    arena::Tournament t;
    arena::GameSpec spec;
    arena::GameResult result;
    arena::ArenaEvents events;
    std::unique_ptr<arena::BadPlayWatch> watch;
    std::unique_ptr<VOR::CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
};

TEST_F(ArenaWatchTest, CreaturesThatDieAndKillNothingAndLosingGangBlocksAreCounted)
{
    // The sums decide the expected counts. A 1/1 blocking a 3/3 dies and deals 1, too little to
    // kill, so Brine wasted a creature. In the losing gang row a 1/1 and a 1/4 deal 2 together
    // against toughness 5: one blocker dies for nothing, which counts as a waste and as a losing
    // gang block. With powers 2 and 1 against toughness 3 the attacker dies, so neither counts.
    struct Case {
        const char* name;
        const char* board;
        const char* attackers;
        const char* blocks;
        int32_t wastedAsh, wastedBrine, gangBrine;
        // Names a creature taken away between the blocks and the damage; rows without one rely on
        // the empty default. If small is removed, it did not die in combat. If wall is removed,
        // small blocks alone at damage time, so its death is a waste but no gang block.
        const char* removed = "";
    } cases[] = {
        {"a blocker dies and kills nothing",
         "battlefield ash big types=creature power=3 toughness=3 ready\n"
         "battlefield brine small types=creature power=1 toughness=1",
         "big", "small>big", 0, 1, 0},
        {"an attacker dies and kills nothing",
         "battlefield ash small types=creature power=2 toughness=2 ready\n"
         "battlefield brine big types=creature power=4 toughness=4",
         "small", "big>small", 1, 0, 0},
        {"a trade counts nothing",
         "battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield brine b types=creature power=2 toughness=2",
         "a", "b>a", 0, 0, 0},
        {"nobody dies",
         "battlefield ash a types=creature power=1 toughness=4 ready\n"
         "battlefield brine b types=creature power=1 toughness=4",
         "a", "b>a", 0, 0, 0},
        {"a gang block loses a blocker and kills nothing",
         "battlefield ash big types=creature power=3 toughness=5 ready\n"
         "battlefield brine small types=creature power=1 toughness=1\n"
         "battlefield brine wall types=creature power=1 toughness=4",
         "big", "small>big wall>big", 0, 1, 1},
        {"a gang block that kills its attacker",
         "battlefield ash big types=creature power=3 toughness=3 ready\n"
         "battlefield brine small types=creature power=2 toughness=1\n"
         "battlefield brine wall types=creature power=1 toughness=4",
         "big", "small>big wall>big", 0, 0, 0},
        {"a blocker a spell removed before the damage did not die in the fight",
         "battlefield ash big types=creature power=3 toughness=5 ready\n"
         "battlefield brine small types=creature power=1 toughness=1\n"
         "battlefield brine wall types=creature power=1 toughness=4",
         "big", "small>big wall>big", 0, 0, 0, "small"},
        {"a gang whose other blocker a spell took away before the damage: the one left died alone",
         "battlefield ash big types=creature power=3 toughness=5 ready\n"
         "battlefield brine small types=creature power=1 toughness=1\n"
         "battlefield brine wall types=creature power=1 toughness=4",
         "big", "small>big wall>big", 0, 1, 0, "wall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty result and a new watch, so counts from the row before
        // cannot leak in. The sink must be pointed at the new watch before the next board is
        // built, because the old watch is already gone.
        result = arena::GameResult();
        watch = std::make_unique<arena::BadPlayWatch>(t, spec, result);
        events.watch = watch.get();
        ASSERT_TRUE(Board(c.board));
        Fight(c.attackers, c.blocks, c.removed);
        EXPECT_EQ(Count(0, arena::BAD_WASTED_CREATURE), c.wastedAsh);
        EXPECT_EQ(Count(1, arena::BAD_WASTED_CREATURE), c.wastedBrine);
        EXPECT_EQ(Count(1, arena::BAD_LOSING_GANG_BLOCK), c.gangBrine);
        if (c.wastedBrine > 0) {
            EXPECT_EQ(result.example[1][arena::BAD_WASTED_CREATURE].rfind("4242:", 0), 0u);
        }
        board.reset();
        duel.reset();
    }
}

// A chump block that stood between its player and the end is no waste.
TEST_F(ArenaWatchTest, AChumpBlockAgainstLethalDamageIsNoWaste)
{
    ASSERT_TRUE(Board("battlefield ash big types=creature power=5 toughness=5 ready\n"
                      "battlefield brine small types=creature power=1 toughness=1"));
    // At 4 life an unblocked attacker with power 5 would leave -1, so the block was needed. The
    // life total still being 4 afterwards shows that the blocker took the whole attack.
    board->Seat("brine")->SetLifeTotalDirect(4);
    Fight("big", "small>big");
    EXPECT_EQ(Count(1, arena::BAD_WASTED_CREATURE), 0);
    EXPECT_EQ(board->Seat("brine")->GetLifeTotal(), 4);
}

// A loss counts as savable only when the idle creatures' blocks would have kept the player alive.
TEST_F(ArenaWatchTest, ALossIsSavableWhenTheIdleBlockersWouldHaveKeptThePlayerAlive)
{
    // A row is savable when blocks by the idle creatures would have left the damage below the life
    // total. Two attackers of power 2 against 3 life deal 4, and blocking one leaves 2, so the
    // player lives at 1. Attackers of power 5 and 4 leave at least 4 after a block, still lethal.
    struct Case {
        const char* name;
        const char* board;
        const char* attackers;
        // In the flying row the idle creature can stop only the power 1 attacker, and the flyer's
        // 4 still takes all 4 life. Trample carries over what exceeds the blocker's toughness: 5 -
        // 1 = 4 kills at 3 life, while the wall lets through 5 - 4 = 1.
        int32_t life;
        int32_t savable;
    } cases[] = {
        {"an idle creature could have chump-blocked the one attacker",
         "battlefield ash big types=creature power=5 toughness=5 ready\n"
         "battlefield brine idle types=creature power=1 toughness=1",
         "big", 3, 1},
        {"blocking either of two attackers leaves the other's damage lethal",
         "battlefield ash big types=creature power=5 toughness=5 ready\n"
         "battlefield ash other types=creature power=4 toughness=4 ready\n"
         "battlefield brine idle types=creature power=1 toughness=1",
         "big other", 3, 0},
        {"blocking one of two small attackers leaves the player alive",
         "battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield ash b types=creature power=2 toughness=2 ready\n"
         "battlefield brine idle types=creature power=1 toughness=1",
         "a b", 3, 1},
        {"the idle creature cannot block the flyer that is lethal alone",
         "battlefield ash flyer types=creature power=4 toughness=4 keywords=flying ready\n"
         "battlefield ash small types=creature power=1 toughness=1 ready\n"
         "battlefield brine idle types=creature power=1 toughness=1",
         "flyer small", 4, 0},
        {"a trampler's damage past the chump blocker is still lethal",
         "battlefield ash big types=creature power=5 toughness=5 keywords=trample ready\n"
         "battlefield brine idle types=creature power=1 toughness=1",
         "big", 3, 0},
        {"a wall soaks up enough of the trampler's damage",
         "battlefield ash big types=creature power=5 toughness=5 keywords=trample ready\n"
         "battlefield brine wall types=creature power=0 toughness=4",
         "big", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result = arena::GameResult();
        watch = std::make_unique<arena::BadPlayWatch>(t, spec, result);
        events.watch = watch.get();
        ASSERT_TRUE(Board(c.board));
        VOR::CPlayer* brine = board->Seat("brine");
        brine->SetLifeTotalDirect(c.life);
        Fight(c.attackers, "");
        // The player really has to be at 0 or less, or the row would say nothing about a loss.
        // Ended then receives the losing players.
        ASSERT_LE(brine->GetLifeTotal(), 0);
        watch->Ended(*duel, {brine});
        EXPECT_EQ(Count(1, arena::BAD_SAVABLE_LOSS), c.savable);
        board.reset();
        duel.reset();
    }
}

TEST_F(ArenaWatchTest, ALethalAttackLeftUndeclaredIsCounted)
{
    // Brine has 3 life in all rows. Attackers of power 2 and 1 could deal 3 together, so declaring
    // only the first leaves a lethal attack unused, while a lone power 2 creature never had one.
    // With a wall on the other side the attack could be blocked and is not counted.
    struct Case {
        const char* name;
        const char* board;
        const char* attackers;
        int32_t expected;
    } cases[] = {
        {"the lethal attack declared", "battlefield ash a types=creature power=3 toughness=3 ready", "a", 0},
        {"no attack", "battlefield ash a types=creature power=3 toughness=3 ready", "", 1},
        {"too little declared",
         "battlefield ash a types=creature power=2 toughness=2 ready\n"
         "battlefield ash b types=creature power=1 toughness=1 ready",
         "a", 1},
        {"a blocker could stop it",
         "battlefield ash a types=creature power=3 toughness=3 ready\n"
         "battlefield brine wall types=creature power=0 toughness=4",
         "", 0},
        {"not enough power", "battlefield ash a types=creature power=2 toughness=2 ready", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        result = arena::GameResult();
        watch = std::make_unique<arena::BadPlayWatch>(t, spec, result);
        events.watch = watch.get();
        ASSERT_TRUE(Board(c.board));
        board->Seat("brine")->SetLifeTotalDirect(3);
        watch->Frame(*duel);
        Frame(VOR::STEP_DECLARE_ATTACKERS);
        ASSERT_EQ(duel->GetCombat().GetState(), VOR::COMBAT_STATE_DECLARING_ATTACKERS);
        std::istringstream names(c.attackers);
        for (std::string name; names >> name;) board->Get(name)->DeclareAttackOnPlayer(board->Seat("brine"), false);
        duel->GetCombat().FinishAttackDeclaration();
        // No frame is shown to the watch after the declaration, so it must have learned of its end
        // through a fired event.
        EXPECT_EQ(Count(0, arena::BAD_UNDECLARED_LETHAL), c.expected);
        board.reset();
        duel.reset();
    }
}

// ---- whole games of the tool -------------------------------------------------------------------------

class ArenaGamesTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite()
    {
        LoadGame(VOR::CScriptSystem::MAX_STATES);
        // The personalities are loaded only when the game data itself loaded. The suite's tests
        // share both, since this setup runs once for all of them.
        if (loaded) AIPersonalityManager::Create().Load();
    }
    static void TearDownTestSuite()
    {
        AIPersonalityManager::Destroy();
        DropGame();
    }
    static std::unique_ptr<QV::CConfigFile> GeneralConfig()
    {
        std::vector<uint8_t> bytes;
        std::string why;
        if (!qv_File_ReadAll(qv_File_ResolvePath("CONFIGS\\GENERAL_CONFIG.XML"), bytes, 1u << 20, why)) return nullptr;
        return std::make_unique<QV::CConfigFile>(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "GENERAL_CONFIG.XML");
    }
};

// Simple seats against each other play to a winner, and over a few games their blocks lose
// creatures that kill nothing: the count counts where the tool runs.
TEST_F(ArenaGamesTest, SimpleSeatsPlayToAWinnerAndTheirWastedCreaturesAreCounted)
{
    const std::unique_ptr<QV::CConfigFile> config = GeneralConfig();
    ASSERT_NE(config, nullptr);
    arena::Tournament t;
    t.players = 2;
    arena::Policy simple;
    ASSERT_TRUE(arena::ParsePolicy("simple", simple));
    t.policies = {simple};
    t.decks = {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE"};
    int32_t wasted = 0;
    for (const arena::GameSpec& spec : arena::MakeGames(t, {0, 0}, 5101, 6)) {
        SCOPED_TRACE(spec.seed);
        const arena::GameResult r = arena::PlayGame(t, spec, *config);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_TRUE(r.finished);
        EXPECT_GE(r.winnerTeam, 0);
        // A game without bad plays may have no entry for the policy, and at() throws on a missing
        // key, so the entry is looked for first.
        if (r.bad.count(0)) wasted += r.bad.at(0)[arena::BAD_WASTED_CREATURE];
    }
    EXPECT_GT(wasted, 0);
}

// A searching seat's short game against the simple policy (the comparison replays it once for
// each of the seat's decisions, so it is kept to a few turns).
arena::Tournament searchAgainstSimple(int32_t row)
{
    arena::Tournament t;
    t.players = 2;
    t.maxTurns = 8;
    arena::Policy search;
    arena::Policy simple;
    // EXPECT is used because ASSERT returns from the function without a value and so cannot stand
    // in one that returns a tournament. The order of the policies matters: 0 is the searching one
    // and 1 the simple one, and the tests below use these numbers.
    EXPECT_TRUE(arena::ParsePolicy("search:" + std::to_string(row), search));
    EXPECT_TRUE(arena::ParsePolicy("simple", simple));
    t.policies = {search, simple};
    t.decks = {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE"};
    return t;
}

// A hook hears each decision the search carries out, numbered in order with the deciding team
// and the text of the decision, and its false ends the game right there.
TEST_F(ArenaGamesTest, AHookHearsEachDecisionAndEndsTheGameWhenItSaysSo)
{
    const std::unique_ptr<QV::CConfigFile> config = GeneralConfig();
    ASSERT_NE(config, nullptr);
    const arena::Tournament t = searchAgainstSimple(1);
    const arena::GameSpec spec = arena::MakeGames(t, {0, 1}, 7301, 1).front();
    std::vector<arena::DecisionNote> heard;
    arena::GameHooks hooks;
    hooks.executed = [&](VOR::CDuel& duel, const arena::DecisionNote& note) {
        heard.push_back(note);
        EXPECT_EQ(note.turn, duel.GetTurnStructure().GetTurnNumber());
        return true;
    };
    const arena::GameResult whole = arena::PlayGame(t, spec, *config, &hooks);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    // The hook must be called once for each decision counted in the result. More than six are
    // needed so that ending at the fifth really cuts the game short.
    ASSERT_EQ(int64_t(heard.size()), whole.decisions);
    ASSERT_GT(heard.size(), 6u);
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].index, int64_t(i));
        EXPECT_EQ(heard[i].team, arena::TeamOfSeat(t, 0)) << "only the searching seat's decisions are the search's";
        EXPECT_EQ(heard[i].text.rfind("seat 0: ", 0), 0u) << heard[i].text;
    }
    // Ended at the fifth decision: the game stops there, unfinished, having heard the same five.
    std::vector<std::string> again;
    hooks.executed = [&](VOR::CDuel&, const arena::DecisionNote& note) {
        again.push_back(note.text);
        // Indices start at 0, so 0 to 3 answer true and the fifth decision, index 4, answers
        // false. That decision has been heard and counted already, which makes five of each.
        return note.index < 4;
    };
    const arena::GameResult cut = arena::PlayGame(t, spec, *config, &hooks);
    EXPECT_FALSE(cut.finished);
    EXPECT_EQ(cut.decisions, 5);
    ASSERT_EQ(again.size(), 5u);
    // The same seed and seats must lead to the same decisions, so the cut game's texts match the
    // start of the whole game.
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], heard[i].text);
}

// The comparison asks another row on the base game's own positions: asked of the same row it
// finds every decision the same and none diverged (each replay reaches the position), and asked
// of a row that judges otherwise (Novice's spread and shorter think time) it finds decisions
// that differ, each on the position the base game took its own at.
TEST_F(ArenaGamesTest, AnotherRowIsAskedOnTheBaseGamesOwnPositions)
{
    const std::unique_ptr<QV::CConfigFile> config = GeneralConfig();
    ASSERT_NE(config, nullptr);
    const arena::Tournament t = searchAgainstSimple(1);
    const std::vector<arena::GameSpec> specs = arena::MakeGames(t, {0, 1}, 7301, 2);
    // Row 1 is also the base game's own row, so asking it again has to agree throughout; a
    // difference would come from the replay and not from judgement.
    const struct {
        int32_t otherRow;
        bool expectDifferences;
    } cases[] = {{1, false}, {0, true}};
    for (const auto& c : cases) {
        int32_t differing = 0;
        for (const arena::GameSpec& spec : specs) {
            SCOPED_TRACE(testing::Message() << "seed " << spec.seed << ", row " << c.otherRow);
            int32_t team = -1;
            // The seat of the searching policy changes with the rotation, so its team is looked up
            // for each game.
            for (int32_t seat = 0; seat < t.players; ++seat)
                if (spec.policyOfSeat[size_t(seat)] == 0) team = arena::TeamOfSeat(t, seat);
            const arena::Comparison cmp = arena::CompareRows(t, spec, *config, team, c.otherRow);
            ASSERT_TRUE(cmp.error.empty()) << cmp.error;
            EXPECT_EQ(cmp.ownRow, 1);
            EXPECT_EQ(cmp.diverged, 0);
            ASSERT_GT(cmp.decisions.size(), 6u);
            EXPECT_EQ(cmp.otherBetter + cmp.otherWorse + cmp.alike, cmp.differing);
            // Own and other answer must belong to the same decision index, turn and step, or the
            // two texts would describe different positions.
            for (const arena::ComparedDecision& d : cmp.decisions) {
                EXPECT_EQ(d.other.index, d.own.index);
                EXPECT_EQ(d.other.turn, d.own.turn);
                EXPECT_EQ(d.other.step, d.own.step);
                EXPECT_EQ(d.differs, d.other.text != d.own.text) << d.own.text << " / " << d.other.text;
            }
            differing += cmp.differing;
        }
        if (c.expectDifferences) EXPECT_GT(differing, 0);
        else EXPECT_EQ(differing, 0);
    }
}

} // namespace
