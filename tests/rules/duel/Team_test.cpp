/*
 * Checks how a team keeps life and poison, loses, wins and is ranked, through return values, undo
 * records, events and sounds. The fixture puts its recorders into the services before a test
 * builds its duel, so the duel reports to them. A two-headed setup has one shared life total per
 * team; the same setup as a free-for-all makes the team's totals sums over its players. Losing
 * happens in two stages: LoseGame or CheckLost marks the team and sets its place, and a later
 * Update does the follow-up with its cards. The last test reads a team from Lua.
 */
#include "rules/duel/Team.h"

#include "engine/script/LuaTestUtil.h"
#include "tests/rules/duel/DuelFixture.h"

#include <vector>

using namespace VOR;
using duel_test::CountRecords;
using duel_test::DuelFixture;
using duel_test::TwoHeadedConfig;
using duel_test::TwoPlayerConfig;

namespace {

class TeamTest : public DuelFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the two recorders take their places in the services.
        // Tests that look at exact event lists still clear them after Build, because building a
        // duel fires events too.
        DuelFixture::SetUp();
        soundShell.SetGeneralConfig(config.get());
        services.shell = &soundShell;
        services.events = &events;
    }
    duel_test::SoundShell soundShell;
    duel_test::RecordingEvents events;
};

TEST_F(TeamTest, SharedLifeIsClampedRecordedAndSounded)
{
    std::unique_ptr<CDuel> duel = Build(TwoHeadedConfig());
    CTeam* team = duel->GetTeamAt(0);
    ASSERT_TRUE(team->SharesLife());
    EXPECT_EQ(team->GetLifeTotal(), 30);
    events.considered.clear(); // the libraries were filled through the zone moves
    events.fired.clear();

    // Totals are held between -9999 and 9999, so 15000 is stored as 9999, and the call returns
    // what was stored rather than what was asked.
    EXPECT_EQ(team->SetLifeTotal(15000, true), 9999);
    EXPECT_EQ(soundShell.sounds, std::vector<int32_t>{SOUND_LIFE_GAIN});
    ASSERT_EQ(CountRecords(*duel, UNDO_TEAM_LIFE_TOTAL), 1);
    const CUndoRecord* record = duel->GetUndoBuffer().LastRecord();
    // The record keeps the team at offset 12, the old total at 16 and the clamped new one at 20,
    // which is what an undo needs to go back from 9999 to 30.
    EXPECT_EQ(record->TeamAt(12), team);
    EXPECT_EQ(record->Int(16), 30);
    EXPECT_EQ(record->Int(20), 9999);
    // A consider and a real event for each of the two players.
    EXPECT_EQ(events.considered, (std::vector<int32_t>{EVENT_PLAYER_LIFE_CHANGED, EVENT_PLAYER_LIFE_CHANGED}));
    EXPECT_EQ(events.fired, (std::vector<int32_t>{EVENT_PLAYER_LIFE_CHANGED, EVENT_PLAYER_LIFE_CHANGED}));

    // The same value again: nothing happens.
    EXPECT_EQ(team->SetLifeTotal(9999, true), 9999);
    EXPECT_EQ(CountRecords(*duel, UNDO_TEAM_LIFE_TOTAL), 1);
    EXPECT_EQ(soundShell.sounds.size(), 1u);

    // The lower bound works the same way, -20000 becoming -9999. The change is real, but the quiet
    // argument keeps the sound count at the one from the first gain.
    team->SetLifeTotal(-20000, true, nullptr, true); // quiet
    EXPECT_EQ(team->GetLifeTotal(), -9999);
    EXPECT_EQ(soundShell.sounds.size(), 1u);
}

TEST_F(TeamTest, NotDirectChangesGoThroughGainAndLoss)
{
    std::unique_ptr<CDuel> duel = Build(TwoHeadedConfig());
    CTeam* team = duel->GetTeamAt(1);
    team->SetLifeTotal(10, true);
    // With false as second argument the change from 10 to 7 is made as a loss of 3, yet the call
    // still returns the new total. LoseLife and GainLife return the amount instead: 7 - 2 + 4
    // gives the 9 below.
    EXPECT_EQ(team->SetLifeTotal(7, false), 7);
    EXPECT_EQ(team->LoseLife(2), 2);
    EXPECT_EQ(team->GainLife(4), 4);
    EXPECT_EQ(team->GetLifeTotal(), 9);
    EXPECT_EQ(team->GainLife(0), 0);
    // While the undo buffer replays, gains and losses do nothing and report 0, so the total is
    // still 9 afterwards.
    duel->GetUndoBuffer().SetReplaying(true);
    EXPECT_EQ(team->GainLife(5), 0);
    EXPECT_EQ(team->LoseLife(5), 0);
    duel->GetUndoBuffer().SetReplaying(false);
    EXPECT_EQ(team->GetLifeTotal(), 9);
}

TEST_F(TeamTest, OverriddenConsiderEventsKeepTheTotals)
{
    std::unique_ptr<CDuel> duel = Build(TwoHeadedConfig());
    CTeam* team = duel->GetTeamAt(0);
    // An overridden consider event stops the change before anything is written: the old total of
    // 30 comes back and no undo record is made.
    events.overrideKind = EVENT_PLAYER_LIFE_CHANGED;
    EXPECT_EQ(team->SetLifeTotal(12, true), 30);
    EXPECT_EQ(CountRecords(*duel, UNDO_TEAM_LIFE_TOTAL), 0);

    // Adding poison can be stopped at the gain event, while setting it is checked against the
    // change event. AddPoisonCounters returns the amount added and SetPoisonCounters the resulting
    // total, both 0 here.
    events.overrideKind = EVENT_PLAYER_GAIN_POISON;
    EXPECT_EQ(team->AddPoisonCounters(3), 0);
    EXPECT_EQ(team->GetPoisonCounters(), 0);
    events.overrideKind = EVENT_PLAYER_POISON_CHANGED;
    EXPECT_EQ(team->SetPoisonCounters(4), 0);

    // With -1 no event kind is overridden any more. The earlier attempts left no poison behind, so
    // adding 3 gives exactly 3 and a single record.
    events.overrideKind = -1;
    events.fired.clear();
    EXPECT_EQ(team->AddPoisonCounters(3), 3);
    EXPECT_EQ(team->GetPoisonCounters(), 3);
    EXPECT_EQ(CountRecords(*duel, UNDO_TEAM_POISON_COUNTERS), 1);
    // Poison changed for both players, then gained for both, with the amount gained.
    EXPECT_EQ(events.fired, (std::vector<int32_t>{EVENT_PLAYER_POISON_CHANGED, EVENT_PLAYER_POISON_CHANGED,
                                                  EVENT_PLAYER_GAIN_POISON, EVENT_PLAYER_GAIN_POISON}));
    EXPECT_EQ(events.amounts.back(), 3);
}

TEST_F(TeamTest, UnsharedTotalsAreSumsOverPlayersInTheGame)
{
    CDuelConfig setup = TwoHeadedConfig();
    // The game type alone decides whether life is shared: with the same two-player teams, a
    // free-for-all gives each player 20 and the team 40.
    setup.gameType = GAME_TYPE_FREE_FOR_ALL;
    std::unique_ptr<CDuel> duel = Build(setup);
    CTeam* team = duel->GetTeamAt(0);
    ASSERT_FALSE(team->SharesLife());
    CPlayer* a = team->GetPlayerAt(0);
    CPlayer* b = team->GetPlayerAt(1);
    EXPECT_EQ(team->GetLifeTotal(), 40);
    a->SetLifeTotalDirect(0);
    b->SetLifeTotalDirect(5);
    EXPECT_EQ(team->GetLifeTotal(), 5);
    a->SetLifeTotalDirect(3);
    b->SetLifeTotalDirect(4);
    // Players out of the game normally drop out of the sum, but when the whole team is out
    // everyone counts again, so the total is 3 + 4 = 7 and not 0.
    a->SetOutOfTheGame(true);
    b->SetOutOfTheGame(true);
    EXPECT_EQ(team->GetLifeTotal(), 7);
    a->SetOutOfTheGame(false);
    b->SetOutOfTheGame(false);

    // Setting the team's life sets each player's, with a player record each.
    EXPECT_EQ(team->SetLifeTotal(12, true), 24);
    EXPECT_EQ(a->GetLifeTotal(), 12);
    EXPECT_EQ(CountRecords(*duel, UNDO_LIFE_TOTAL), 2);
    EXPECT_EQ(team->SetPoisonCounters(2), 4);
    EXPECT_EQ(CountRecords(*duel, UNDO_POISON_COUNTERS), 2);

    // The team has players 0 and 1; an index on either side of that range gives null.
    EXPECT_EQ(team->GetPlayerAt(-1), nullptr);
    EXPECT_EQ(team->GetPlayerAt(2), nullptr);
    EXPECT_TRUE(team->IsOnlyPlayerLeft(a) == false);
    b->SetOutOfTheGame(true);
    EXPECT_TRUE(team->IsOnlyPlayerLeft(a));
    // A player of another team is never the only one left of this team, even though one of its two
    // players is now out.
    EXPECT_FALSE(team->IsOnlyPlayerLeft(duel->GetTeamAt(1)->GetPlayerAt(0)));
    EXPECT_EQ(team->GetLocalHumanPlayer(), a);
}

CDuelConfig FourTeams()
{
    CDuelConfig setup = TwoPlayerConfig();
    setup.teamCount = 4;
    setup.teamSizes = {1, 1, 1, 1};
    // Team 2 copies team 0, including its local human, which the update test relies on. Its
    // turnFlag is put back to 0 because that flag picks the active team.
    setup.teams[2] = setup.teams[0];
    setup.teams[2].turnFlag = 0;
    setup.teams[3] = setup.teams[1];
    return setup;
}

TEST_F(TeamTest, FinishingPlacesCountDown)
{
    std::unique_ptr<CDuel> duel = Build(FourTeams());
    ASSERT_NE(duel, nullptr);
    CTeam* t[4];
    for (int32_t i = 0; i < 4; ++i) t[i] = duel->GetTeamAt(i);
    // A losing team gets the number of teams still in before its loss as its place: 4 for the
    // first, then 3, then 2, which leaves 1 for the winner.
    EXPECT_TRUE(t[2]->LoseGame());
    EXPECT_EQ(t[2]->GetFinishingPlace(), 4);
    EXPECT_EQ(duel->GetTeamsRemaining(), 3);
    EXPECT_TRUE(t[2]->IsEliminated());
    EXPECT_EQ(t[2]->GetLossActionCount(), duel->GetActionCount());
    EXPECT_TRUE(t[2]->HasEliminationFollowUp());
    // Losing again keeps the place and the count but eliminates again.
    EXPECT_TRUE(t[2]->LoseGame());
    EXPECT_EQ(t[2]->GetFinishingPlace(), 4);
    EXPECT_EQ(duel->GetTeamsRemaining(), 3);
    // The repeated loss writes a second elimination record even though place and count stay as
    // they were.
    EXPECT_EQ(CountRecords(*duel, UNDO_TEAM_ELIMINATED), 2);

    // Neighbours skip eliminated teams.
    EXPECT_EQ(t[1]->GetNeighbourTeam(false), t[3]);
    EXPECT_EQ(t[3]->GetNeighbourTeam(true), t[1]);
    EXPECT_EQ(t[3]->GetNextTeamWrapped(), t[0]);

    // A player who cannot lose keeps the team in.
    t[0]->GetPlayerAt(0)->GetCharacteristics().SetBool(PLAYER_CANT_LOSE, true);
    // LoseGame returns false when it is refused, so a caller can't assume the team is out after
    // calling it.
    EXPECT_FALSE(t[0]->LoseGame());
    t[0]->GetPlayerAt(0)->GetCharacteristics().SetBool(PLAYER_CANT_LOSE, false);

    t[0]->GetPlayerAt(0)->SetOutOfTheGame(true);
    // CheckLost also carries out the loss it finds: with its one player out of the game, team 0 is
    // eliminated and takes place 3. Team 1 still has its player and stays in.
    EXPECT_TRUE(t[0]->CheckLost());
    EXPECT_EQ(t[0]->GetFinishingPlace(), 3);
    EXPECT_FALSE(t[1]->CheckLost());
    EXPECT_TRUE(t[1]->LoseGame());
    EXPECT_EQ(t[1]->GetFinishingPlace(), 2);

    EXPECT_TRUE(t[3]->IsLastTeamStanding());
    // HasWon is already true because the other three teams are out, before WinGame has recorded
    // anything.
    EXPECT_TRUE(t[3]->HasWon());
    EXPECT_FALSE(t[2]->IsLastTeamStanding());
    // With no other team left, the search for a neighbour comes back to the team itself.
    EXPECT_EQ(t[3]->GetNeighbourTeam(false), t[3]);
    t[3]->GetPlayerAt(0)->GetCharacteristics().SetBool(PLAYER_NO_TEAM_WIN, true);
    EXPECT_FALSE(t[3]->WinGame());
    t[3]->GetPlayerAt(0)->GetCharacteristics().SetBool(PLAYER_NO_TEAM_WIN, false);
    EXPECT_TRUE(t[3]->WinGame());
    EXPECT_EQ(t[3]->GetFinishingPlace(), 1);
    // The refused WinGame wrote no record, so the successful one accounts for the single entry.
    EXPECT_EQ(CountRecords(*duel, UNDO_TEAM_WON), 1);

    // Nothing is decided while the history is being replayed.
    t[3]->Reset();
    duel->GetUndoBuffer().SetReplaying(true);
    EXPECT_FALSE(t[3]->LoseGame());
    EXPECT_FALSE(t[3]->WinGame());
    duel->GetUndoBuffer().SetReplaying(false);
    EXPECT_FALSE(t[3]->IsEliminated());
}

TEST_F(TeamTest, ActiveTeamAndNames)
{
    CDuelConfig setup = TwoPlayerConfig();
    setup.teams[1].name.clear();
    // The turn flags are swapped before Build, which makes team 1 the active team from the start.
    setup.teams[0].turnFlag = 0;
    setup.teams[1].turnFlag = 1;
    std::unique_ptr<CDuel> duel = Build(setup);
    EXPECT_TRUE(duel->GetTeamAt(1)->IsActive());
    EXPECT_FALSE(duel->GetTeamAt(0)->IsActive());
    EXPECT_EQ(duel->GetTeamAt(0)->GetDisplayName(), L"Embergrove");
    // The name of team 1 was cleared in the setup, so its display name has to come from a
    // fallback.
    EXPECT_EQ(duel->GetTeamAt(1)->GetDisplayName(), L"Brine");
    EXPECT_EQ(duel->GetTeamAt(1)->GetIndex(), 1);
}

// Stands in for the presentation with two switches that a test can flip between updates. Both
// start off, so by itself it holds nothing up.
class BusyPresentation : public CHeadlessPresentation {
public:
    bool IsPlayerPresentationBusy(const CPlayer*) const override { return busy; }
    bool IsInGameMenuOpen() const override { return menu; }
    bool busy = false;
    bool menu = false;
};

TEST_F(TeamTest, UpdateWaitsUntilNothingHoldsTheDuelThenClearsTheFollowUp)
{
    // Declared before the duel, so it is destroyed after it and the service pointer stays good for
    // the duel's whole life.
    BusyPresentation presentation;
    services.presentation = &presentation;
    // Four teams are needed: after one loss three are still playing, and the game goes on. With
    // two teams the loss would end it, and the cards would stay.
    std::unique_ptr<CDuel> duel = Build(FourTeams());
    ASSERT_NE(duel, nullptr);
    CTeam* team = duel->GetTeamAt(2);
    ASSERT_TRUE(team->HasLocalHuman());
    ASSERT_TRUE(team->LoseGame());
    ASSERT_TRUE(team->HasEliminationFollowUp());

    // Each case turns on one reason to wait, so a reason that Update stopped checking would show
    // up under its own name.
    struct Hold {
        const char* what;
        bool busy, menu;
        int32_t scripts;
    };
    const Hold holds[] = {
        {"the local player's presentation animates", true, false, 0},
        {"the in-game menu is open", false, true, 0},
        {"a card script runs", false, false, 1},
    };
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.what);
        presentation.busy = hold.busy;
        presentation.menu = hold.menu;
        for (int32_t i = 0; i < hold.scripts; ++i) duel->IncrementBusy();
        team->Update();
        EXPECT_TRUE(team->HasEliminationFollowUp());
        // The busy count has to return to where it was, or the hold would carry over and the final
        // Update would wait as well.
        for (int32_t i = 0; i < hold.scripts; ++i) duel->DecrementBusy();
    }
    presentation.busy = presentation.menu = false;
    CPlayer* out = team->GetPlayerAt(0);
    // Without cards in the library at this point, the count of 0 after the update would prove
    // nothing.
    ASSERT_GT(out->GetLibraryCount(), 0);
    team->Update();
    EXPECT_FALSE(team->HasEliminationFollowUp());
    // The eliminated team's cards are gone; the others keep theirs.
    EXPECT_EQ(out->GetLibraryCount(), 0);
    EXPECT_GT(duel->GetTeamAt(0)->GetPlayerAt(0)->GetLibraryCount(), 0);
    // A team still in the game has nothing to follow up.
    duel->GetTeamAt(0)->Update();
    EXPECT_FALSE(duel->GetTeamAt(0)->IsEliminated());
}

TEST_F(TeamTest, AfterTheGameIsOverTheLosersCardsStay)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CTeam* team = duel->GetTeamAt(1);
    ASSERT_TRUE(team->LoseGame());
    // With two teams one loss ends the game. Update then still clears the follow-up but leaves the
    // library as it is, unlike in a game that goes on.
    ASSERT_TRUE(duel->IsGameOver());
    const int32_t library = team->GetPlayerAt(0)->GetLibraryCount();
    team->Update();
    EXPECT_FALSE(team->HasEliminationFollowUp());
    EXPECT_EQ(team->GetPlayerAt(0)->GetLibraryCount(), library);
}

TEST_F(TeamTest, ActivePlayerAndTeamLossFlag)
{
    CDuelConfig setup = TwoHeadedConfig();
    setup.gameType = GAME_TYPE_FREE_FOR_ALL;
    std::unique_ptr<CDuel> duel = Build(setup);
    CTeam* team = duel->GetTeamAt(0);
    CPlayer* a = team->GetPlayerAt(0);
    CPlayer* b = team->GetPlayerAt(1);
    EXPECT_EQ(team->GetActivePlayer(), a); // none marked: the first
    b->SetActive(true);
    EXPECT_EQ(team->GetActivePlayer(), b);

    // One player out is not enough, unless its leaving makes the team lose.
    a->SetOutOfTheGame(true);
    EXPECT_FALSE(team->CheckLost());
    // Player b is still in the game, so it is this flag on a, who is already out, that turns the
    // answer of CheckLost from false to true.
    a->SetLosesForTeam(true);
    EXPECT_TRUE(team->CheckLost());
    EXPECT_TRUE(team->IsEliminated());
}

TEST_F(TeamTest, UnsharedGainAndLossGoThroughEachPlayer)
{
    CDuelConfig setup = TwoHeadedConfig();
    setup.gameType = GAME_TYPE_FREE_FOR_ALL;
    std::unique_ptr<CDuel> duel = Build(setup);
    CTeam* team = duel->GetTeamAt(0);
    CPlayer* a = team->GetPlayerAt(0);
    CPlayer* b = team->GetPlayerAt(1);
    b->SetLifeTotalDirect(7);
    // The return value is the sum of what the players gained, 3 + 3 = 6; each total moves from its
    // own start, 20 to 23 and 7 to 10.
    EXPECT_EQ(team->GainLife(3), 6);
    EXPECT_EQ(a->GetLifeTotal(), 23);
    EXPECT_EQ(b->GetLifeTotal(), 10);
    b->SetOutOfTheGame(true);
    // A player out of the game is skipped, so the loss of 5 falls on a alone, b keeps 10 and the
    // team's total is a's 18.
    EXPECT_EQ(team->LoseLife(5), 5);
    EXPECT_EQ(a->GetLifeTotal(), 18);
    EXPECT_EQ(b->GetLifeTotal(), 10);
    EXPECT_EQ(team->GetLifeTotal(), 18);

    // Poison adds to each player's own count.
    b->SetOutOfTheGame(false);
    a->SetPoisonCountersDirect(2);
    // Again the sum of the additions is returned, 1 + 1 = 2, and not the new count, which is 3 + 1
    // = 4.
    EXPECT_EQ(team->AddPoisonCounters(1), 2);
    EXPECT_EQ(a->GetPoisonCounters(), 3);
    EXPECT_EQ(b->GetPoisonCounters(), 1);
}

// Joins the duel fixture with the Lua one, so a real team can be put into a script state and
// questioned by expressions.
class TeamScriptTest : public TeamTest, public qvtest::ScriptFixture {};

TEST_F(TeamScriptTest, ScriptMethods)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoHeadedConfig());
    // The class metatables have to exist before objects are pushed. The one for players is needed
    // because GetNthPlayer hands out player proxies.
    qv_Lua_NewClassMetatable(L, LuaClassTraits<CTeam>::Name());
    CLuaClass<CTeam>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, "__Player");
    // Drops whatever making the metatables left on the stack, so the push below starts from an
    // empty one.
    lua_settop(L, 0);
    CLuaClass<CTeam>::Push(L, duel->GetTeamAt(1));
    lua_setglobal(L, "team");
    // The unique ID is counted from 1: the team at index 1 answers 2.
    EXPECT_EQ(Number("team:GetUniqueID()"), 2);
    EXPECT_EQ(Number("team:GetNumberOfPlayers()"), 2);
    EXPECT_EQ(Text("team:IsSharedLifeTotal()"), "true");
    EXPECT_EQ(Text("type(team:GetNthPlayer(0))"), "table");
    EXPECT_EQ(Text("team:GetNthPlayer(0) == team:GetNthPlayer(0)"), "true"); // one proxy per player
    EXPECT_EQ(Text("team:GetNthPlayer(0) == team:GetNthPlayer(1)"), "false");
    EXPECT_EQ(Text("team:GetNthPlayer(-1)"), "nil");
    EXPECT_EQ(Text("team:GetNthPlayer(2)"), "nil");
}

} // namespace
