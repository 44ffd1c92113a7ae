// The campaign manager over campaigns of our own: availability by prerequisites, StartMatch by
// match type, the rewards of a won match in the seat-0 player's options (kept through a saved
// options block), the sealed shuffle by the slot seed and the random opponent.
#include "game/campaign/CampaignManager2.h"

#include "game/campaign/ChallengeManager.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "rules/cards/Deck.h"

#include <gtest/gtest.h>

namespace {

// The seven nodes differ in how they open. Nodes 1 and 6 need nothing, 2 and 4 need a win in 1,
// and 5 has only an optional prerequisite. Node 3 names no match and waits for an unlock mark, and
// 7 names only ids that the progress record has no place for.
const char* const kEmberRoad = R"(<campaign id="2" name="EMBER_ROAD">
  <node id="1" type="two player duel" always_available="true" plane="1"><unlock plane="3" promo="credits"/><achievement id="5"/></node>
  <node id="2" type="two player duel" plane="1"><prereq id="1"/><unlock campaign="3" deck="EMBER" next_plane="true" starwarden_unlock="2"/><avatar id="4"/></node>
  <node id="3" type="two player duel" plane="2"><prereq unlock="true"/></node>
  <node id="4" type="2hg duel" plane="1"><prereq id="1"/></node>
  <node id="5" type="mini duel" mini_duel_id="77" plane="1"><prereq id="2" optional="true"/></node>
  <node id="6" type="tutorial" data="9" plane="1"/>
  <node id="7" type="riftwalk" plane="1"><prereq id="0"/><prereq id="30"/></node>
</campaign>)";

// Locked as a whole, yet its sealed matches follow their own prerequisites while the plain duel
// stays shut, so both kinds are needed here.
const char* const kLockedSealed = R"(<campaign id="3" name="SEALED_ROAD" locked="true">
  <node id="1" type="sealed duel"><opponent name="A" deck="D1"/><opponent name="B" deck="D2"/><opponent name="C" deck="D3"/></node>
  <node id="2" type="sealed duel"><prereq id="1"/></node>
  <node id="3" type="two player duel"/>
</campaign>)";

// Runs a real manager over one player whose options hold the progress. The hooks append text to
// calls, so a test can compare which ones ran, with what arguments and in what order; clear it
// between starts.
class CampaignManager2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The deck table is one instance for the whole process, so it is emptied before and after
        // each test to keep decks from leaking between them.
        VOR::CDeckTable::Instance().Clear();
        // The file name gives the deck the name EMBER that node 2 unlocks, and uid 900 is what the
        // ownership check asks for later.
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(R"(<Deck uid="900"></Deck>)", "EMBER.xml", -1));
        player.controllerSeat = 0;
        player.userNumber = 0;
        player.options = std::make_unique<UserOptions>(&player);
        manager.hooks.seatZeroPlayer = [this] { return &player; };
        manager.hooks.primaryPlayer = [this] { return &player; };
        manager.hooks.setGameType = [this](int32_t type) { calls.push_back("game type " + std::to_string(type)); };
        manager.hooks.startEncounter = [this](int32_t id, bool sealed) { calls.push_back("encounter " + std::to_string(id) + (sealed ? " sealed" : "")); };
        manager.hooks.setApplicationRecord = [this](int32_t type, int32_t position) {
            calls.push_back("record " + std::to_string(type) + " " + std::to_string(position));
        };
        manager.hooks.selectPlane = [this] { calls.push_back("plane"); };
        // Reads the member at each call, so a test changes the level of the next win by assigning
        // difficulty.
        manager.hooks.aiDifficulty = [this] { return difficulty; };
        manager.hooks.requestProfileSave = [this] { ++saves; };
        manager.AddCampaign(ReadCampaignText(kEmberRoad, "ember.xml"));
        manager.AddCampaign(ReadCampaignText(kLockedSealed, "sealed.xml"));
        // Match and Record dereference the found campaign without a null check, so both campaigns
        // must be present before a test body starts.
        ASSERT_EQ(manager.Campaigns().size(), 2u);
        Awards::SetServices({});
    }
    void TearDown() override { VOR::CDeckTable::Instance().Clear(); }
    // Returns the manager's own record, not a copy, so tests may compare addresses. An unknown id
    // fails the test but still yields the first match, as a reference must refer to something; the
    // campaign itself must exist.
    CampaignMatch2& Match(int32_t campaign, int32_t id)
    {
        for (CampaignMatch2& m : manager.FindCampaign(campaign)->matches)
            if (m.id == id) return m;
        ADD_FAILURE() << "no match " << id;
        return manager.FindCampaign(campaign)->matches.front();
    }
    // Points at the live progress bytes inside the options. As the tests use them, byte 0 is the
    // campaign id, 1 its state, 2 its completion, 3 the number of matches and 4 the unspent
    // unlocks. Byte 4 + id holds a match's result and byte 29 + id its unlock mark, so match 3
    // uses bytes 7 and 32. Results are signed, with -1 for unwon.
    uint8_t* Record(int32_t campaign) { return manager.Progress(*player.options, *manager.FindCampaign(campaign)); }
    // Plays match id of campaign 2 to a win.
    void Win(int32_t id)
    {
        // An assertion here leaves only this helper, not the calling test; it keeps rewards from
        // being applied after a refused start.
        ASSERT_TRUE(manager.StartMatch(2, id, true)) << id;
        // No match is passed: the manager rewards the one it is playing, so StartMatch must come
        // first.
        manager.ApplyMatchRewards(&player);
    }

    Player player;
    CampaignManager2 manager;
    std::vector<std::string> calls;
    int32_t difficulty = 1;
    int saves = 0;
};

TEST_F(CampaignManager2Test, AvailabilityFollowsThePrerequisites)
{
    // Asking for the record of a campaign not yet played gives one already filled in with its
    // starting values.
    const uint8_t* r = Record(2);
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 3) << "not locked: available";
    EXPECT_EQ(r[3], 7);
    // The bytes are unsigned, so an unwon -1 is stored as 255 and must be cast back before
    // comparing.
    EXPECT_EQ(static_cast<int8_t>(r[2]), -1);
    EXPECT_EQ(Record(3)[1], 1) << "locked";
    // match, available
    const std::vector<std::pair<int32_t, bool>> before = {{1, true}, {2, false}, {3, false}, {4, false}, {5, true}, {6, true}, {7, true}};
    for (const auto& [id, available] : before) EXPECT_EQ(manager.IsMatchAvailable(Match(2, id)), available) << id;
    EXPECT_EQ(manager.GetMatchState(Match(2, 2)), -1);

    EXPECT_FALSE(manager.IsMatchAvailable(Match(3, 3))) << "a locked campaign's duel";
    EXPECT_TRUE(manager.IsMatchAvailable(Match(3, 1))) << "a locked campaign's sealed match goes on";
    EXPECT_FALSE(manager.IsMatchAvailable(Match(3, 2))) << "its prerequisite needs a won sealed match";
    // Wins in a sealed campaign are counted in the slot's sealed deck, not in the progress bytes,
    // so the deck has to exist before its mask can be set.
    ASSERT_TRUE(player.options->UnlockSealedDeck(0));
    // Bit number equals match id: 0b10 is 1 << 1, a win in match 1, which is what match 2 asks
    // for.
    player.options->FindDeck(0)->matchesWon = 0b10;
    EXPECT_TRUE(manager.IsMatchAvailable(Match(3, 2))) << "bit 1 of the sealed deck's wins";
}

TEST_F(CampaignManager2Test, StartMatchHandsTheGameTypeByMatchType)
{
    EXPECT_FALSE(manager.StartMatch(2, 2, true)) << "not available";
    EXPECT_EQ(manager.PlayingMatch(), nullptr);
    EXPECT_FALSE(manager.StartMatch(9, 1, true));
    EXPECT_TRUE(manager.StartMatch(2, 1, true));
    // The comparison is by address: the manager points at the match inside its campaign list.
    EXPECT_EQ(manager.PlayingMatch(), &Match(2, 1));
    EXPECT_EQ(manager.CurrentMatch(), &Match(2, 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"game type 2", "plane"}));
    calls.clear();

    // Writes the result byte directly, at index 5, as if match 1 had been won at level 1, so no
    // rewards are applied and no other byte changes.
    Record(2)[4 + 1] = 1; // match 1 won: match 4 opens
    EXPECT_TRUE(manager.StartMatch(2, 4, true)) << "a 2hg duel";
    EXPECT_EQ(calls, (std::vector<std::string>{"plane"})) << "no game type for it";
    calls.clear();
    EXPECT_TRUE(manager.StartMatch(2, 5, true));
    // The mini duel passes its mini_duel_id to the encounter hook, and no game type is set for it.
    EXPECT_EQ(calls, (std::vector<std::string>{"encounter 77", "plane"}));
    calls.clear();
    campaign::ChallengeManager challenges;
    // The attached manager holds no encounters, so 77 cannot be selected. With false as the last
    // argument the id goes to the application record instead of the encounter hook.
    manager.challenges = &challenges;
    EXPECT_TRUE(manager.StartMatch(2, 5, false)) << "a mini duel without its encounter still starts";
    EXPECT_EQ(calls, (std::vector<std::string>{"record -1 77", "plane"}));
    EXPECT_FALSE(challenges.IsActive());
    calls.clear();
    // A refused start clears the playing match but has already moved the current one, so the two
    // pointers differ from here on.
    EXPECT_FALSE(manager.StartMatch(2, 6, true)) << "a tutorial without the tutorial manager";
    EXPECT_EQ(manager.PlayingMatch(), nullptr);
    EXPECT_EQ(manager.CurrentMatch(), &Match(2, 6)) << "the current match stays";
    EXPECT_TRUE(manager.StartMatch(2, 7, true)) << "prerequisites outside the record are skipped";
    // calls was last cleared before the refused tutorial, so this exact list also shows that the
    // refusal ran no recording hook.
    EXPECT_EQ(calls, (std::vector<std::string>{"game type 11", "plane"}));
}

TEST_F(CampaignManager2Test, RewardsOfAWonMatchLandInTheOptionsAndSurviveASave)
{
    Win(1);
    // This pointer stays in use through the wins below, so its checks see each change as it lands
    // in the options.
    const uint8_t* r = Record(2);
    EXPECT_EQ(static_cast<int8_t>(r[5]), 1) << "won at the AI difficulty";
    EXPECT_EQ(static_cast<int8_t>(r[2]), -1) << "other matches unwon";
    EXPECT_EQ(player.options->Byte(CampaignAt::PLANE_JUST_UNLOCKED), 3);
    EXPECT_EQ(player.options->Byte(CampaignAt::PENDING_PROMO), 19) << "promo credits";
    EXPECT_TRUE(player.achievementsChanged) << "achievement 5";
    EXPECT_EQ(saves, 1);

    // Match 2 can start only because match 1 was just won; swapping the two wins would fail inside
    // Win.
    Win(2);
    EXPECT_EQ(Record(3)[1], 3) << "campaign 3 unlocked";
    EXPECT_EQ(player.options->Byte(CampaignAt::CAMPAIGN_JUST_UNLOCKED), 3);
    EXPECT_TRUE(player.options->IsDeckOwned(900)) << "deck EMBER unlocked";
    // Match 2 is on plane 1 and match 3 on plane 2. The win sets the mark at 29 + 3 = 32, which
    // satisfies a prerequisite that names no match.
    EXPECT_EQ(r[29 + 3], 1) << "next_plane opens match 3 of the other plane";
    EXPECT_EQ(player.options->Byte(CampaignAt::PLANE_JUST_UNLOCKED), 2);
    EXPECT_TRUE(manager.IsMatchAvailable(Match(2, 3)));
    EXPECT_EQ(Record(2)[4], 1) << "starwarden_unlock 2: one unspent unlock";

    // A second win at a lower level keeps the higher result.
    difficulty = 2;
    Win(1);
    EXPECT_EQ(static_cast<int8_t>(r[5]), 2);
    difficulty = 0;
    Win(1);
    EXPECT_EQ(static_cast<int8_t>(r[5]), 2) << "the higher result stays";
    // With code 19 marked as awarded and the pending byte cleared by hand, any value seen after
    // the next win could only come from that win.
    player.options->SetRewardAwarded(19, true);
    player.options->SetByte(CampaignAt::PENDING_PROMO, 0);
    Win(1);
    EXPECT_EQ(player.options->Byte(CampaignAt::PENDING_PROMO), 0) << "an awarded promo is not pending again";

    // The options block as a profile keeps it.
    UserOptions restored(&player);
    // SlotData carries just a size and a pointer, so the snapshot needs a named variable that
    // outlives the restore.
    const std::vector<uint8_t> saved = player.options->SnapshotOptions();
    ASSERT_TRUE(restored.RestoreOptions(SlotData{static_cast<uint32_t>(saved.size()), saved.data()}));
    const uint8_t* again = manager.Progress(restored, *manager.FindCampaign(2));
    EXPECT_EQ(static_cast<int8_t>(again[5]), 2);
    EXPECT_EQ(again[29 + 3], 1);
    EXPECT_EQ(restored.Byte(CampaignAt::CAMPAIGN_JUST_UNLOCKED), 3);

    // Completion: every match won at 2 or better gives 2.
    for (int32_t id = 2; id <= 7; ++id) Record(2)[4 + id] = 3;
    difficulty = 1;
    Win(1); // not better: no recompute
    EXPECT_EQ(static_cast<int8_t>(Record(2)[2]), -1);
    // Completion is worked out only when a result improves. With 2 in byte 5, the win at level 1
    // changed nothing; putting back -1 makes the win at level 2 an improvement. The results are
    // then 2 for match 1 and 3 for the rest, and the lowest, 2, becomes the completion.
    Record(2)[5] = static_cast<uint8_t>(-1);
    difficulty = 2;
    Win(1);
    EXPECT_EQ(Record(2)[2], 2);

    // Spending the unlock.
    Record(2)[29 + 4] = 0;
    EXPECT_EQ(manager.GetUnspentUnlocks(Match(2, 4)), 1);
    EXPECT_TRUE(manager.SpendUnlock(Match(2, 4)));
    EXPECT_FALSE(manager.SpendUnlock(Match(2, 4))) << "spent once";
    EXPECT_EQ(Record(2)[29 + 4], 1);
}

TEST_F(CampaignManager2Test, SealedCampaignsShuffleBySlotSeedAndKeepTheirOpponent)
{
    // Ten sealed matches and a boss, in file order 10..1 then the boss.
    Campaign2 sealed;
    sealed.id = 4;
    // Descending ids make sure the shuffle sorts before it draws; otherwise the expected order
    // would depend on the file.
    for (int32_t id = 10; id >= 1; --id) {
        CampaignMatch2 m;
        m.campaign_id = 4;
        m.id = id;
        m.type = id == 5 ? MATCH_SEALED_MINI_DUEL : MATCH_SEALED_DUEL;
        // Even ids carry a booster, which sorting puts at positions 1, 3, 5, 7 and 9. The award
        // belongs to the position: after the shuffle match 3 stands at position 3 and gains it,
        // while match 10 at position 2 loses it.
        m.sealed_booster = id % 2 == 0;
        // Gives every match an old prerequisite, so the checks below prove that the shuffle
        // replaces or removes it.
        m.prereqs.push_back({});
        sealed.matches.push_back(m);
    }
    CampaignMatch2 boss;
    boss.campaign_id = 4;
    boss.id = 11;
    boss.type = MATCH_SEALED_DUEL;
    // Marks the match that must stay last: the expected order ends with 11 whatever the seed does
    // to the other ten.
    boss.sealed_boss_fight = true;
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        CampaignMatch2AI ai;
        ai.name = name;
        ai.deck = L"DECK";
        boss.opponents.push_back(ai);
    }
    sealed.matches.push_back(boss);
    manager.AddCampaign(sealed);
    Campaign2& c = *manager.FindCampaign(4);
    player.options->SetU32(OptionsAt::SEEDS, 0); // slot 0's seed 0 reads as seed 1
    manager.RandomiseCampaign(c);
    std::vector<int32_t> order;
    for (const CampaignMatch2& m : c.matches) order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<int32_t>{9, 2, 10, 3, 1, 6, 8, 4, 5, 7, 11})) << "seed 1: the order worked out by hand from the generator's steps";
    EXPECT_TRUE(c.matches.front().prereqs.empty());
    // Each match must name the one now before it: 2 needs 9, 10 needs 2. The mini duel, id 5,
    // needs nothing, but the chain still runs through it, so 7 needs 5 and the boss needs 7.
    for (size_t i = 1; i < c.matches.size(); ++i) {
        if (c.matches[i].type == MATCH_SEALED_MINI_DUEL) {
            EXPECT_TRUE(c.matches[i].prereqs.empty());
            continue;
        }
        ASSERT_EQ(c.matches[i].prereqs.size(), 1u);
        EXPECT_EQ(c.matches[i].prereqs[0].id, c.matches[i - 1].id);
    }
    // Booster awards stay with the positions of the sorted list: ids 2, 4, ... at positions 1, 3, ...
    for (size_t i = 0; i < c.matches.size(); ++i) EXPECT_EQ(c.matches[i].slot_sealed_booster, i < 10 && (i + 1) % 2 == 0) << i;

    // The random opponent is drawn once for the slot's deck.
    EXPECT_EQ(manager.GetRandomOpponent(c.matches.back()), -1) << "no sealed deck";
    // The draw is kept in the slot's sealed deck, which is why the question had no answer until
    // this deck existed.
    ASSERT_TRUE(player.options->UnlockSealedDeck(0));
    const int32_t first = manager.GetRandomOpponent(c.matches.back());
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 2);
    // Equality alone could be luck with three opponents, so the stored index is compared as well.
    EXPECT_EQ(manager.GetRandomOpponent(c.matches.back()), first);
    EXPECT_EQ(player.options->FindDeck(0)->opponentIndex, first);
}

// Pieces 1 to 7 map to 10 plus their number, so piece 7 gives 17, and piece 8 gives 0 rather than
// running on to 18. Matching is case-sensitive, and an unknown or empty word gives 0, meaning no
// promo.
TEST(CampaignPromoTest, WordsGiveTheirCodes)
{
    const std::vector<std::pair<const wchar_t*, int32_t>> cases = {
        {L"sealed_market_final", 3}, {L"deckbuilder_promo", 10}, {L"campaign_piece_1", 11}, {L"campaign_piece_7", 17}, {L"credits", 19}, {L"Credits", 0}, {L"campaign_piece_8", 0}, {L"", 0}};
    for (const auto& [word, code] : cases) EXPECT_EQ(CampaignPromoCode(word), code);
}

} // namespace
