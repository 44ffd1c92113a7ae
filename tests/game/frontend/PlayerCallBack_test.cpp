// The "player" object: the slot each method works on (a table of slot set-ups), the defaults
// without a slot or options, the progress bits, statistics and their names, the sealed
// tutorial's bits, the counter totals, and deck integrity by SHA-256 (good and altered digests).
#include "game/frontend/PlayerCallBack.h"

#include "game/campaign/Campaign2.h"
#include "game/campaign/CampaignManager2.h"
#include "game/shell/GameFlow.h"

#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "menu/system/PropertyManager.h"

#include "tests/engine/script/LuaRunChunk.h"
#include "tests/game/player/ProfileTestKit.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The text goes into the table that qv_TextTable_Create returns, and the tests read it back
// through player methods that are never handed that table, so the helper relies on one shared
// table.
void setText(const wchar_t* key, const wchar_t* text) { qv_TextTable_AddText(qv_TextTable_Create(), key, text); }

// Runs Lua snippets against a published "player" object over a real set of slots. A test seats
// players and sets record bytes directly in C++, then checks what the script methods answer, or
// goes the other way and checks the record after a script call.
class PlayerObject : public ::testing::Test {
protected:
    // The slots are initialised before the object is published, because the methods reach them as
    // soon as a script runs. The standard libraries are opened for the snippets' own use of
    // functions such as select.
    void SetUp() override
    {
        slots.InitPlayerSlots(ProfileConfig{});
        luaL_openlibs(state.GetLuaThread());
        qv_Lua_RegisterWideString(state.GetLuaThread());
        object.Publish(state);
        state.Clear();
    }
    // Results come back as one string, joined by commas, with nil written as "nil". An empty
    // string and no result at all look the same in it, so tests that care about the difference
    // count the results with select('#', ...). A script error comes back as its message.
    std::string Eval(const std::string& code) { return qvtest::EvalOnThread(state.GetLuaThread(), code); }
    // Slot n with a profile position, a local position and (optionally) options.
    Player& Seat(int32_t n, int32_t profile, int32_t local, bool withOptions = true)
    {
        // The pointer is dereferenced unchecked, so n must be a slot that InitPlayerSlots has
        // made.
        Player& p = *slots.GetPlayer(n);
        p.userNumber = profile;
        p.controllerSeat = local;
        // The options are given their owning player. Seating the same slot again replaces them, so
        // a pointer taken from the earlier ones would no longer be valid.
        if (withOptions) p.options = std::make_unique<UserOptions>(&p);
        return p;
    }
    // Members are built in this order and destroyed in reverse, so the data home is in place
    // before the slots exist and outlives them.
    profiletest::DataHome home;
    CPlayerSlots slots;
    QV::CLuaState state;
    // The slots are fetched through a function at the time of use, so a seat or active slot
    // changed after Publish is seen by the next call. Declared after the slots, the object is also
    // destroyed before them.
    CPlayerCallBack object{[this] { return &slots; }};
};

TEST_F(PlayerObject, EachWayOfChoosingFindsItsSlot)
{
    // The arguments are slot, profile position and local position. They are chosen to differ from
    // one another, so a lookup that mixed up two of the three numbers would find the wrong slot.
    Seat(2, 1, 3);
    Seat(4, 0, 1);
    Seat(5, 2, 0);
    Seat(6, 0, 0); // later than slot 4 and 5: never the first
    slots.SetActiveSlot(6);
    struct Case {
        PlayerSlotChoice choice;
        int32_t n;
        int32_t slot; // -1 none
    };
    // PROFILE_N and LOBBY count from one: n = 2 means profile position 1, which is slot 2, and n =
    // 3 means position 2, which is slot 5. LOBBY with 4 finds nobody although slot 4 is taken, so
    // n is not a slot index. n = 0 would be position -1 and must match no slot.
    const Case cases[] = {
        {PlayerSlotChoice::PRIMARY_PROFILE, 0, 4},
        {PlayerSlotChoice::PRIMARY_LOCAL, 0, 5},
        {PlayerSlotChoice::PROFILE_N, 1, 4},
        {PlayerSlotChoice::PROFILE_N, 2, 2},
        {PlayerSlotChoice::PROFILE_N, 3, 5},
        {PlayerSlotChoice::PROFILE_N, 4, -1},
        {PlayerSlotChoice::PROFILE_N, 0, -1},
        {PlayerSlotChoice::CURRENT, 0, 6},
        {PlayerSlotChoice::LOBBY, 2, 2},
        {PlayerSlotChoice::LOBBY, 4, -1},
    };
    // The slot index is compared instead of the pointer, with -1 for no slot, so a failed case
    // prints which slot was picked.
    for (const Case& c : cases) {
        Player* p = ChoosePlayerSlot(&slots, c.choice, c.n);
        EXPECT_EQ(p ? p->slotIndex : -1, c.slot) << int(c.choice) << " " << c.n;
    }
    // An active slot number with no player behind it must give null, and so must a null slot
    // table. The script methods depend on this to fall back to their defaults.
    slots.SetActiveSlot(9);
    EXPECT_EQ(ChoosePlayerSlot(&slots, PlayerSlotChoice::CURRENT), nullptr);
    EXPECT_EQ(ChoosePlayerSlot(nullptr, PlayerSlotChoice::PRIMARY_PROFILE), nullptr);
    // The chosen slot is the one the methods read: profile slot 2 (position 1) has its own deck.
    slots.GetPlayer(2)->options->SetU32(OptionsAt::CURRENT_DECK, 7101);
    // The script's number is one-based as well: 2 reads profile position 1, and 5 would need
    // position 4, where nobody sits, so the answer is nil.
    EXPECT_EQ(Eval("return player:GetPlayerDeckUID(2)"), "7101");
    EXPECT_EQ(Eval("return player:GetPlayerDeckUID(5)"), "nil");
}

TEST_F(PlayerObject, WithoutASlotEachMethodAnswersItsDefault)
{
    // No seat is taken here. The rows counted with select('#', ...) separate a method that returns
    // nothing from one that returns nil. For statistics the range still matters without a slot:
    // name 50 and value 51 are past the end and give nil, while index 3 is in range and gives an
    // empty result. The sealed tutorial still returns its fourteen values, so a script that
    // unpacks them keeps its positions.
    const std::pair<const char*, const char*> cases[] = {
        {"select('#', player:GetRatedAppFlag())", "0"},
        {"player:FirstRun()", "true"},
        {"player:FirstCampaignLoad()", "true"},
        {"player:FirstSealedLoad()", "true"},
        {"player:GetFirstEncounterLaunch()", "true"},
        {"player:GetVoiceEnabled()", "false"},
        {"player:GetQ76RewardScreenShown()", "false"},
        {"player:GetDifficulty()", "nil"},
        {"player:GetAvatarID()", "nil"},
        {"player:GetPlayerCurrentDeck()", "nil"},
        {"player:isThisTitleLocked(3)", "true"},
        {"player:isThisAvatarLocked(0)", "true"},
        {"player:GetStatValue(3)", ""},
        {"player:GetStatName(3)", ""},
        {"player:GetStatName(50)", "nil"},
        {"player:GetStatValue(51)", "nil"},
        {"select('#', player:GetNumGamesPlayed())", "0"},
        {"player:GetNumGamesWon()", "0"},
        {"player:CheckSealedTutorialProgress(3)", "false"},
        {"player:IsPlayerValid()", "true"},
        {"player:SeenBioScreen(2)", "false"},
        {"player:GetAndroidID()", ""},
        {"select('#', player:GetSealedTutorialProgress())", "14"},
        {"player:NewSealedTutorialProgress()", "false"},
    };
    for (const auto& [call, answer] : cases) EXPECT_EQ(Eval(std::string("return ") + call), answer) << call;
    // Without options nothing is popped: flags given then are left over, which the binding reports.
    EXPECT_NE(Eval("return player:NewSealedTutorialProgress(true)").find("parameter"), std::string::npos);
}

TEST_F(PlayerObject, ProgressBitsStatisticsAndTheSealedTutorial)
{
    // Profile position 0, seated as local player 0.
    Player& p = Seat(1, 0, -1);
    // The seat goes through the slot table's own call, not by writing the field, because the
    // sealed tutorial methods further down look for the slot seated as local player 0.
    slots.AssignPlayerSeat(1, 0, true);
    // There are 51 counters and each holds ten times its index, so an answer tells which counter
    // was read: 320 is counter 32 and 430 is counter 43.
    p.stats.assign(51, 0);
    for (int32_t i = 0; i < 51; ++i) p.stats[size_t(i)] = i * 10;
    // Progress bits: set, read back, cleared.
    const std::pair<const char*, int32_t> bits[] = {{"FirstRun", 14}, {"FirstCampaignLoad", 21}, {"FirstSealedLoad", 25}};
    // The raw bit is checked between setting and clearing. A setter and getter that agreed on a
    // wrong bit would pass the script check alone, but would misread profiles already stored.
    for (const auto& [name, bit] : bits) {
        EXPECT_EQ(Eval(std::string("player:Set") + name + "(true) return player:" + name + "()"), "true") << name;
        EXPECT_TRUE(p.options->IsOptionFlag(bit)) << name;
        EXPECT_EQ(Eval(std::string("player:Set") + name + "(false) return player:" + name + "()"), "false") << name;
    }
    EXPECT_EQ(Eval("player:SetRatedAppFlag(true) return player:GetRatedAppFlag()"), "true");
    EXPECT_EQ(Eval("player:SetFirstEncounterLaunch(false) return player:GetFirstEncounterLaunch()"), "false");
    EXPECT_EQ(Eval("player:SetQ76RewardScreenShown() return player:GetQ76RewardScreenShown()"), "true");
    // The setters must also ask for a save, or the changed bits would be lost with the session.
    EXPECT_TRUE(slots.PendingSave());
    // Statistics and their names.
    EXPECT_EQ(Eval("return player:GetStatName(0), player:GetStatName(22), player:GetStatName(49)"),
              "VERSION,STAT_TOTAL_SPELLS_CAST_W,_UNUSED_STAT_5");
    // Names run from 0 to 49, one fewer than the counters, so 50 has a value but no name.
    EXPECT_EQ(Eval("return player:GetStatName(-1), player:GetStatName(50)"), "nil,nil");
    // The two ends differ: a negative index answers 0, while one past the last counter answers
    // nil. Index 50 is the last valid one and gives 50 * 10 = 500.
    EXPECT_EQ(Eval("return player:GetStatValue(50), player:GetStatValue(-1), player:GetStatValue(51)"), "500,0,nil");
    EXPECT_EQ(Eval("return player:GetHighestLifeTotal(), player:GetMostCreaturesInPlay(), player:GetNumGamesPlayed()"),
              "320,340,430");
    // A null here would mean a gap in the name table within the range that scripts may ask for.
    for (int32_t i = 0; i < 50; ++i) EXPECT_NE(PlayerStatisticName(i), nullptr) << i;
    // The games won are read from the current slot, so one has to be active before the next call.
    slots.SetActiveSlot(1);
    // The total covers counters 0 to 21. Their indices add up to 21 * 22 / 2 = 231, which times
    // ten is 2310.
    EXPECT_EQ(Eval("return player:GetNumGamesWon()"), std::to_string(10 * (21 * 22 / 2)));
    EXPECT_EQ(GetPlayerCounterTotal(&p), uint32_t(10 * (21 * 22 / 2)));
    // The overload with a count adds just that many counters from the start, here the first three.
    EXPECT_EQ(GetPlayerCounterTotal(p.stats.data(), 3), 0 + 10 + 20);
    // A count above 22 is cut to 22. Otherwise the counters from 22 on, which hold other
    // statistics such as spells cast, would be added to the games.
    EXPECT_EQ(GetPlayerCounterTotal(p.stats.data(), 40), GetPlayerCounterTotal(p.stats.data(), 22));
    // The sealed tutorial's bits (the slot seated as local player 0): set never clears.
    const std::string none = "false, false, false, false, false, false, false, false, false, false, false, false, false, false";
    // Flags 0, 2 and 13 are set, so both ends of the fourteen positions are covered and a shift by
    // one would show.
    EXPECT_EQ(Eval("player:SetSealedTutorialProgress(true, false, true, false, false, false, false, false, false, false, "
                   "false, false, false, true) return player:GetSealedTutorialProgress()"),
              "true,false,true,false,false,false,false,false,false,false,false,false,false,true");
    // Passing fourteen false flags leaves the stored ones as they were. Index 34 answers like
    // index 2 (34 - 32 = 2), so a large index wraps round and is not refused, while index 1 shows
    // that an unset bit still reads false.
    EXPECT_EQ(Eval("player:SetSealedTutorialProgress(" + none + ") return player:CheckSealedTutorialProgress(2), "
                                                                "player:CheckSealedTutorialProgress(34), player:CheckSealedTutorialProgress(1)"),
              "true,true,false");
    // The flags given are compared with the stored ones and nothing is written. The same three
    // flags answer false, and the all-false set, which differs from them, answers true.
    EXPECT_EQ(Eval("return player:NewSealedTutorialProgress(true, false, true, false, false, false, false, false, false, "
                   "false, false, false, false, true)"),
              "false");
    EXPECT_EQ(Eval("return player:NewSealedTutorialProgress(" + none + ")"), "true");
    // As setting never removes a bit, this call is the way back to an empty record.
    EXPECT_EQ(Eval("player:ClearSealedTutorialProgress() return player:CheckSealedTutorialProgress(0)"), "false");
}

TEST(DeckIntegrity, DigestsCompareByTheirSha256)
{
    std::array<uint8_t, 32> deck = {};
    // The largest value is 31 * 7 + 1 = 218, so it fits a byte without wrapping and all 32 bytes
    // differ. Bytes swapped or read from the wrong place could not pass unnoticed.
    for (size_t i = 0; i < deck.size(); ++i) deck[i] = uint8_t(i * 7 + 1);
    // One copy differs in the whole last byte and one in a single bit of the first, so a
    // comparison that stops early or skips an end would fail.
    std::array<uint8_t, 32> lastByte = deck, firstBit = deck, zero = {};
    lastByte[31] ^= 0xFF;
    firstBit[0] ^= 0x01;
    // The cases hold references to the arrays above, which therefore have to outlive the table.
    struct Case {
        const std::array<uint8_t, 32>& ours;
        const std::array<uint8_t, 32>& theirs;
        bool good;
    };
    // Two all-zero digests count as equal like any other equal pair: zero has no special meaning
    // to the comparison.
    const Case cases[] = {{deck, deck, true}, {zero, zero, true}, {deck, lastByte, false}, {deck, firstBit, false}, {zero, deck, false}};
    for (const Case& c : cases) EXPECT_EQ(DeckDigestsMatch(c.ours, c.theirs), c.good);
    // A participant whose state has flag bit 2 answers the pattern of -2.
    EXPECT_EQ(LobbyParticipantDeckAnswer(4, 7101), 4294967294LL);
    // 0xFB has every bit of the byte set except bit 2 (value 4), so no other flag may change the
    // answer from the deck's own number. The -2 above is read as an unsigned 32-bit number: 2^32 -
    // 2 = 4294967294.
    EXPECT_EQ(LobbyParticipantDeckAnswer(0xFB, 7101), 7101);
}

TEST(UnlockNotices, HeadingsAreFormattedSafelyAndCut)
{
    // Arguments are already text, even for %d, so the formatter only inserts strings and never
    // reads a number or a pointer from an argument list.
    struct Case {
        const wchar_t* format;
        std::vector<std::wstring> arguments;
        const wchar_t* text;
    };
    // Arguments are used up from left to right by %s, %ls and %d. A doubled percent sign gives one
    // and takes no argument, and a lone one at the very end stays as it is. In the row with %n%x%p
    // the kept conversions take no argument either, so "safe" still reaches the %s behind them.
    const Case cases[] = {
        {L"A card from %s", {L"Ashgrove"}, L"A card from Ashgrove"},
        {L"%ls: %d copies", {L"Ashgrove", L"3"}, L"Ashgrove: 3 copies"},
        {L"100%% sure", {}, L"100% sure"},
        {L"%s and %s", {L"one"}, L"one and "},     // a missing argument is empty
        {L"%n%x%p %s", {L"safe"}, L"%n%x%p safe"}, // other conversions are kept as written
        {L"end %", {}, L"end %"},
    };
    // The failure label is the first four characters of the format, so a format added to the table
    // needs at least four.
    for (const Case& c : cases) EXPECT_EQ(FormatUnlockText(c.format, c.arguments), c.text) << std::string(c.format, c.format + 4);
    const std::wstring longName(400, L'x');
    // The limit of 255 characters applies to the finished text, so a single long argument is cut
    // as well.
    EXPECT_EQ(FormatUnlockText(L"%s", {longName}).size(), 255u);
    // Plain text without any conversion meets the same limit.
    EXPECT_EQ(FormatUnlockText(std::wstring(300, L'y'), {}).size(), 255u);
    // Given its whole length (a profile notice's file names), nothing is cut.
    EXPECT_EQ(FormatUnlockText(L"kept as %s.", {longName}, std::wstring::npos), L"kept as " + longName + L".");
    // The key is built from three choices. A campaign leaves out GENERIC, the sideboard adds its
    // part before the plural, and PLURAL starts at two, so a count of 0 uses the singular wording.
    const std::tuple<bool, int32_t, bool, const wchar_t*> keys[] = {
        {true, 1, false, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD"},
        {true, 2, false, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_PLURAL"},
        {true, 1, true, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_SIDEBOARD"},
        {true, 5, true, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_SIDEBOARD_PLURAL"},
        {false, 0, false, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC"},
        {false, 2, false, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC_PLURAL"},
        {false, 1, true, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC_SIDEBOARD"},
        {false, 3, true, L"UI_UNLOCK_SCREEN_UNLOCKED_CARD_GENERIC_SIDEBOARD_PLURAL"},
    };
    for (const auto& [campaign, count, sideboard, key] : keys)
        EXPECT_STREQ(UnlockCardHeadingKey(campaign, count, sideboard), key) << campaign << count << sideboard;
}

TEST_F(PlayerObject, UnlockNoticesAreSetReadAndCleared)
{
    // Before anyone is seated the notices have their own defaults: three zeros for a card, nil for
    // a title, and two empty texts, which join to a single comma.
    EXPECT_EQ(Eval("return player:GetJustUnlockedCardInfo()"), "0,0,0");
    EXPECT_EQ(Eval("return player:GetJustUnlockedTitle(0)"), "nil");
    EXPECT_EQ(Eval("return player:GetJustUnlockedCardText()"), ",");
    Player& p = Seat(3, 0, 0);
    // The setter takes deck, card index and count, while the getter returns them in the reverse
    // order: count, index, deck.
    EXPECT_EQ(Eval("player:SetJustUnlockedCardInfo(4242, 7, 2) return player:GetJustUnlockedCardInfo()"), "2,7,4242");
    // The deck number is kept in two bytes, so 70001 comes back as 70001 - 65536 = 4465.
    EXPECT_EQ(Eval("player:SetJustUnlockedDeck(70001) return player:GetJustUnlockedDeck()"), std::to_string(70001 & 0xFFFF));
    EXPECT_EQ(Eval("return player:GetJustUnlockedTitle(0), player:GetJustUnlockedTitle(64)"), "false,false");
    // Avatar n is held in bit n - 1, so bit 63 is avatar 64, the last one the mask can hold.
    p.options->SetMaskBit64(OptionsAt::JUST_AVATARS, 63);
    p.options->SetMaskBit64(752, 4); // achievement 5
    // Number 0 does not name an avatar but asks whether there is any. Avatar 63 would be bit 62,
    // which is clear, so it catches an offset by one.
    EXPECT_EQ(Eval("return player:GetJustUnlockedAvatar(0), player:GetJustUnlockedAvatar(64), player:GetJustUnlockedAvatar(63)"),
              "true,true,false");
    EXPECT_EQ(Eval("return player:GetJustUnlockedAchievement(5)"), "true");
    // Clearing the avatars must leave the achievements alone: question 0 still answers true
    // because of achievement 5.
    EXPECT_EQ(Eval("player:ClearJustUnlockedAvatars() return player:GetJustUnlockedAvatar(0), player:GetJustUnlockedAchievement(0)"),
              "false,true");
    EXPECT_EQ(Eval("player:ClearJustUnlockedAchievements() return player:GetJustUnlockedAchievement(0)"), "false");
    // No duel: no card name.
    const std::string text = Eval("local h, n = player:GetJustUnlockedCardText() return n");
    EXPECT_EQ(text, "");
}

TEST(PlayerPromotions, TheNextScreenSkipsTheUnseenTheGroupAndThePackScreen)
{
    // The promotion lookup needs only the seen bits, so options without an owning player are
    // enough.
    UserOptions options(nullptr);
    for (int32_t b : {1, 3, 5, 8, 9}) options.SetRewardAwarded(b, true);
    // The function stands in for the state of a content pack: pack 1 is in state 1 and the others
    // in state 0.
    const auto packOne = [](int32_t pack) { return pack == 1 ? 1 : 0; };
    const auto noPack = [](int32_t) { return 0; };
    struct Case {
        int32_t current;
        bool backwards;
        bool pack;
        int32_t next;
    };
    // The search steps from the current screen to the nearest seen one in the given direction.
    // From 3 without the pack it passes 4 (unseen), 5 (needs the pack), 6 and 7 (unseen) and stops
    // at 8. When nothing qualifies, it returns the current screen, so a caller never receives an
    // invalid number.
    const Case cases[] = {
        {7, false, false, 7}, // 8 and 9 are of its own group, 10 is not seen
        {6, false, false, 8},
        {0, false, false, 1},
        {1, false, false, 3},
        {3, false, false, 8}, // 5 only with content pack 1 in state 1
        {3, false, true, 5},
        {8, true, false, 3},
        {1, true, false, 1},  // nothing before it
        {10, true, false, 9}, // from outside the group its members count
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextPromoMenu(&options, c.current, c.backwards, c.pack ? std::function<int32_t(int32_t)>(packOne) : noPack), c.next)
            << c.current << " " << c.backwards << " " << c.pack;
    // Without options nothing can be known as seen, so the current screen is returned.
    EXPECT_EQ(NextPromoMenu(nullptr, 4, false, packOne), 4);
}

TEST(PlayerStatistics, TheLeadingColourOfSpellsCastAndLandsTapped)
{
    struct Case {
        std::array<int32_t, 5> spells, lands;
        uint32_t sum;
        int32_t leading;
    };
    // Spells and lands are added per colour before the highest is chosen. In the second row the
    // last colour has 1 + 2 = 3, level with the first, and the lower index wins. If all are zero
    // there is no leader and the answer is -1, not colour 0.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, -1},
        {{3, 0, 0, 0, 1}, {0, 0, 0, 0, 2}, 6, 0}, // W and G tie: W
        {{0, 1, 0, 4, 0}, {0, 0, 0, 0, 0}, 5, 3},
        {{0, 0, 0, 0, 0}, {0, 0, 7, 0, 0}, 7, 2},
    };
    for (const Case& c : cases) {
        Player p;
        p.stats.assign(51, 0);
        for (size_t i = 0; i < 5; ++i) {
            // Spells cast lie in counters 22 to 26 and lands tapped in 27 to 31, in the same
            // colour order, so the two halves of a colour are five apart.
            p.stats[22 + i] = c.spells[i];
            p.stats[27 + i] = c.lands[i];
        }
        const SpellsAndLands r = SpellsCastAndLandsTapped(p);
        EXPECT_EQ(r.sum, c.sum);
        EXPECT_EQ(r.leading, c.leading);
        EXPECT_EQ(r.totals[0], uint32_t(c.spells[0] + c.lands[0]));
    }
}

// A campaign 6 of seven tutorial matches (ids 1 to 7) for the tutorial-campaign methods.
Campaign2 TutorialCampaign()
{
    Campaign2 campaign;
    campaign.id = 6;
    // The name is a text key, not the text shown. The heading tests look it up in the text table.
    campaign.name = L"CAMPAIGN_NAME_6";
    for (int32_t i = 0; i < 7; ++i) {
        CampaignMatch2 match;
        match.campaign_id = 6;
        // Ids start at 1 while the list starts at 0, so the two must not be mixed: the match with
        // id 6 is matches[5].
        match.id = i + 1;
        // Two opponents make 0 and 1 the valid opponent numbers.
        match.opponents.resize(2);
        campaign.matches.push_back(match);
    }
    return campaign;
}

TEST_F(PlayerObject, ProfilesPromotionsStatisticsAndTheTutorialCampaign)
{
    Player& p = Seat(1, 0, 0);
    slots.SetActiveSlot(1);
    p.stats.assign(51, 0);
    // Each counter holds its own index, so an expected sum below is simply the sum of the indices
    // the method should read.
    for (int32_t i = 0; i < 51; ++i) p.stats[size_t(i)] = i;
    // Promotion screens.
    EXPECT_EQ(Eval("return player:SecondRun()"), "true");
    // Having seen screen 2 is what ends the second run.
    p.options->SetRewardAwarded(2, true);
    EXPECT_EQ(Eval("return player:SecondRun()"), "false");
    p.options->SetByte(CampaignAt::PENDING_PROMO, 12);
    // Lowered so that the check for a pending save below is answered by the clearing call and not
    // by the setup.
    p.settingsChanged = false;
    EXPECT_EQ(Eval("return player:GetCurrentPromoMenu()"), "12");
    EXPECT_EQ(Eval("player:ClearCurrentPromoMenu() return player:GetCurrentPromoMenu()"), "0");
    EXPECT_TRUE(slots.PendingSave());
    p.options->SetRewardAwarded(4, true);
    // Screens 2 and 4 are seen. Without an argument the search starts from the pending screen,
    // which is 0 after the clear, and finds 2. From 3 it finds 4, and backwards from 4 it passes
    // the unseen 3 and finds 2.
    EXPECT_EQ(Eval("return player:GetNextPromoMenu(), player:GetNextPromoMenu(3), player:GetNextPromoMenu(4, true)"), "2,4,2");

    // Sums of counters by the kind of game running.
    PlayerCallBackServices services;
    // -1 means no network game. The service reads the variable at each call, so the loop can
    // change it without setting the services again.
    int32_t netType = -1;
    services.networkGameType = [&] { return netType; };
    std::vector<int32_t> awarded;
    services.awardColour = [&](Player*, int32_t colour) { awarded.push_back(colour); };
    object.SetServices(services);
    // The flow is not handed to the object: the methods find it while it exists, so it has to stay
    // alive through the loop.
    GameFlow flow;
    // The kind of game may come from the network type or, with none, from the flow's type. If
    // neither matches, the method answers nil and not 0, so a script can tell "not this kind of
    // game" from "no wins yet".
    const struct {
        int32_t net, flowType;
        const char* riftwalk;
        const char* twoHeaded;
    } kinds[] = {
        {-1, 0, "nil", "nil"},
        {8, 0, "108", "nil"}, // 4+5+6+11+12+13+18+19+20
        {-1, 11, "108", "nil"},
        {5, 0, "nil", "42"}, // 7+14+21
        {-1, 3, "nil", "42"},
        {-1, 6, "nil", "42"},
    };
    for (const auto& k : kinds) {
        netType = k.net;
        flow.gameType = k.flowType;
        EXPECT_EQ(Eval("return player:GetNumberOfRiftwalkGamesWon(), player:GetNum2HGGamesWon()"),
                  std::string(k.riftwalk) + "," + k.twoHeaded)
            << k.net << " " << k.flowType;
    }
    // Spells and lands: W totals 22+27, G 26+31 is the highest.
    EXPECT_EQ(Eval("return player:GetNumOfSpellsCastAndLandsTapped()"), "265,49,51,53,55,57,false,false,false,false,true");
    // Asking for the totals also reports the leading colour to the award service, so this query
    // has a side effect; one call reports once.
    EXPECT_EQ(awarded, std::vector<int32_t>{4});
    // Without a duel nobody is out of the game; a planar-die cost of nobody changes nothing.
    EXPECT_EQ(Eval("return player:IsOutOfGame()"), "nil");
    EXPECT_EQ(Eval("return select('#', player:UpdatePlanarDieRollCost(0))"), "0");

    // The tutorial campaign.
    EXPECT_EQ(Eval("return player:HasPlayerBeatenTavika()"), "false") << "no campaign";
    // The manager is not passed to the object either. From here on the methods find it and the
    // campaign added to it.
    CampaignManager2 campaigns;
    campaigns.hooks.seatZeroPlayer = [&] { return &p; };
    campaigns.AddCampaign(TutorialCampaign());
    // The campaign is fetched back from the manager, because the checks below must look at the one
    // the methods change, not at the value that was passed in.
    Campaign2& campaign = *campaigns.FindCampaign(6);
    uint8_t* record = campaigns.Progress(*p.options, campaign);
    ASSERT_NE(record, nullptr);
    // A match's state is a signed byte at 4 plus its id, so id 6 is byte 10 of the record.
    record[4 + 6] = uint8_t(int8_t(-1)); // the sixth match (id 6) not beaten
    EXPECT_EQ(Eval("return player:HasPlayerBeatenTavika()"), "false");
    // The result is not looked at here. The record checks below are what prove that the call ran.
    Eval("player:SkipTutorialMatches()");
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(int8_t(record[4 + campaign.matches[i].id]), i == 6 ? -1 : 2) << i; // the seventh keeps its state
    EXPECT_EQ(Eval("return player:HasPlayerBeatenTavika()"), "true");
    // At difficulty 1 only the first match is open from the start, and at 2 all seven are. The
    // second call must also open matches that the first one closed.
    p.options->SetByte(OptionsAt::AI_DIFFICULTY, 1);
    Eval("player:SetupTutorialMatchAvailability()");
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(campaign.matches[i].always_available, i == 0) << i;
    p.options->SetByte(OptionsAt::AI_DIFFICULTY, 2);
    Eval("player:SetupTutorialMatchAvailability()");
    for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(campaign.matches[i].always_available) << i;
    // A computer opponent of match 3 gets a new name and deck; out-of-range ones change nothing.
    Eval("player:ChangeSinglePlayerCampaignAIDeck(6, 3, 1, widestr('Brine'), widestr('DECK_BRINE'))");
    // The script's match number is a position in the list, not an id: 3 is the match whose id is
    // 4.
    EXPECT_EQ(campaign.matches[3].opponents[1].name, L"Brine");
    EXPECT_EQ(campaign.matches[3].opponents[1].deck, L"DECK_BRINE");
    // One bad number per call: opponent 2 of two, match 9 of seven, and campaign 4, which was
    // never added. The final 1 shows that the script went on to its end without an error.
    EXPECT_EQ(Eval("player:ChangeSinglePlayerCampaignAIDeck(6, 3, 2, widestr('X'), widestr('Y')) "
                   "player:ChangeSinglePlayerCampaignAIDeck(6, 9, 0, widestr('X'), widestr('Y')) "
                   "player:ChangeSinglePlayerCampaignAIDeck(4, 0, 0, widestr('X'), widestr('Y')) return 1"),
              "1");

    // Details of profile slot n: name, no deck, no persona picture, the slot index.
    p.SetDisplayName(u"Ash");
    EXPECT_EQ(Eval("return player:GetPlayerDetails(1)"), "Ash,nil,nil,1");
    // Nobody sits at the second profile position, and all four results are still returned, as nil.
    EXPECT_EQ(Eval("return player:GetPlayerDetails(2)"), "nil,nil,nil,nil");
}

TEST_F(PlayerObject, BoosterPlaneAndCampaignNoticesAndTheirTexts)
{
    EXPECT_EQ(Eval("return player:GetJustUnlockedBooster(), player:GetJustUnlockedPlane(), player:GetJustUnlockedCampaign()"), "0,nil,0");
    EXPECT_EQ(Eval("return player:GetJustUnlockedPlaneText(), player:GetJustUnlockedCampaignText()"), ",");
    EXPECT_EQ(Eval("return player:GetSpecificPlayersJustUnlockedCardInfo(1)"), "0,0,0");
    Seat(2, 0, 0);
    Player& second = Seat(3, 1, 1);
    // The booster is kept in one byte, so 259 comes back as 259 - 256 = 3.
    EXPECT_EQ(Eval("player:SetJustUnlockedBooster(259) return player:GetJustUnlockedBooster()"), "3");
    EXPECT_EQ(Eval("player:SetJustUnlockedPlane(7) return player:GetJustUnlockedPlane()"), "7");
    EXPECT_EQ(Eval("player:SetJustUnlockedCampaign(2) return player:GetJustUnlockedCampaign()"), "2");
    // The other player's notices through its lobby slot.
    second.options->SetByte(OptionsAt::JUST_CARD_MARKER, 1);
    second.options->SetByte(OptionsAt::JUST_CARD_COUNT, 2);
    second.options->SetByte(OptionsAt::JUST_CARD_INDEX, 5);
    second.options->SetU32(OptionsAt::JUST_CARD_DECK, 77);
    // The deck's low byte comes first: 0x34 followed by 0x12 reads as 0x1234, which is 4660.
    second.options->SetByte(OptionsAt::JUST_DECK, 0x34);
    second.options->SetByte(OptionsAt::JUST_DECK + 1, 0x12);
    EXPECT_EQ(Eval("return player:GetSpecificPlayersJustUnlockedCardInfo(2)"), "2,5,77");
    EXPECT_EQ(Eval("return player:GetSpecificPlayersJustUnlockedDeck(2), player:GetSpecificPlayersJustUnlockedDeck(4)"), "4660,0");
    // Texts: the campaign notice names its opponent character; a plane without a manager naming it
    // has no name, one it names is looked up (an explicit plane beats the stored one).
    setText(L"UI_UNLOCK_SCREEN_UNLOCKED_REVENGE_CAMPAIGN", L"%s is back");
    setText(L"UI_UNLOCK_SCREEN_UNLOCKED_RIFTWALK_CAMPAIGN", L"Walk with %ls");
    setText(L"OPPONENT_CHARACTER_1_PLAYER_NAME", L"Voran");
    setText(L"OPPONENT_CHARACTER_2_PLAYER_NAME", L"Thessal");
    setText(L"PLANE_NAME_3", L"Ashgrove");
    EXPECT_EQ(Eval("return player:GetJustUnlockedCampaignText()"), "Voran is back");
    // The stored campaign value selects both the wording and the character: 2 gave the revenge
    // text with character 1, and 0 gives the riftwalk text with character 2. Zero is therefore a
    // real value here, although the getter also answers 0 without a slot.
    EXPECT_EQ(Eval("player:SetJustUnlockedCampaign(0) return player:GetJustUnlockedCampaignText()"), "Walk with Thessal");
    EXPECT_EQ(Eval("return player:GetJustUnlockedPlaneText()"), "");
    PlayerCallBackServices services;
    // An empty key means that the plane has no name, which is the case for the stored plane 7.
    services.planeNameKey = [](int32_t plane) { return plane == 3 ? std::wstring(L"PLANE_NAME_3") : std::wstring(); };
    object.SetServices(services);
    EXPECT_EQ(Eval("return player:GetJustUnlockedPlaneText(3), player:GetJustUnlockedPlaneText()"), "Ashgrove,");
    // The card's record needs the main duel: nil without it.
    EXPECT_EQ(Eval("return player:GetJustUnlockedCard()"), "nil");
    // A deck heading names the current campaign; without one both texts are empty.
    EXPECT_EQ(Eval("player:SetJustUnlockedDeck(5) return player:GetJustUnlockedDeckText()"), ",");
    CampaignManager2 campaigns;
    campaigns.AddCampaign(TutorialCampaign());
    setText(L"CAMPAIGN_NAME_6", L"The Grove");
    setText(L"UI_UNLOCK_SCREEN_UNLOCKED_DECK", L"A deck from %s");
    setText(L"UI_UNLOCK_SCREEN_UNLOCKED_CARD", L"A card from %s");
    // Selecting a match is what makes its campaign the current one, and the headings take their
    // name from there.
    campaigns.SelectMatch(&campaigns.FindCampaign(6)->matches[0]);
    EXPECT_EQ(Eval("local h, n = player:GetJustUnlockedDeckText() return h"), "A deck from The Grove");
    // A count of 1 picks the singular heading. The second text, the card's name, stays empty
    // because no duel is running.
    EXPECT_EQ(Eval("player:SetJustUnlockedCardInfo(1, 0, 1) local h, n = player:GetJustUnlockedCardText() return h, n"),
              "A card from The Grove,");
}

TEST(OptionsExchange, TheOptionBitsOfTheKeys)
{
    // -1 marks a key that is not stored as an option bit: the music volume is a float elsewhere in
    // the record. Callers have to check for it before using the number as a bit.
    const std::pair<const char*, int32_t> cases[] = {
        {"Vibration", 0},
        {"hold_priority", 1},
        {"enable_voice", 2},
        {"push_to_talk", 3},
        {"camera_enable", 4},
        {"browse_entire_library", 6},
        {"combat_anim", 7},
        {"auto_assign_damage", 8},
        {"simple_targeting", 9},
        {"zoom_played_cards", 10},
        {"Tips", 11},
        {"Hints", 12},
        {"auto_resolution", 18},
        {"enable_foils", 20},
        {"opt_out_of_metrics", 26},
        {"show_subtitles", 27},
        {"enable_card_animations", 28},
        {"dynamic_loading_screens", 29},
        {"always_use_optional_abilities", 30},
        {"facebook_status", 38},
        {"force_ai_throttling", -1},
        {"music_volume", -1},
    };
    for (const auto& [key, bit] : cases) EXPECT_EQ(OptionBitOfKey(key), bit) << key;
    // The width must be more than 1.5 times the height. 1920x1280 and 1500x1000 are exactly 1.5
    // and do not count, while 1280x720 is about 1.78. A height of 0 must answer false and not
    // divide.
    const std::tuple<int32_t, int32_t, bool> sizes[] = {{1920, 1280, false}, {1920, 1080, true}, {1500, 1000, false}, {1280, 720, true}, {1024, 768, false}, {800, 0, false}};
    for (const auto& [w, h, wide] : sizes) EXPECT_EQ(OptionsWidescreen(w, h), wide) << w << "x" << h;
}

// Adds the options exchange to the player object. Its services are small recorders, so a test can
// see which value went to the display, the volumes, the duel or the metrics, and how often.
class OptionsExchangeTest : public PlayerObject {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the seat below needs initialised slots.
        PlayerObject::SetUp();
        Player& p = Seat(0, 0, 0);
        slots.SetActiveSlot(0);
        // A plain pointer to the options that the slot owns. It is valid only as long as slot 0
        // keeps them.
        options = p.options.get();
        OptionsExchangeServices services;
        services.property = [this](const char* name) { return properties.GetProperty(name); };
        services.display = [this] { return &display; };
        services.chooseDisplayMode = [this](const FrontEndDisplaySettings& d) { chosen.push_back(d); };
        services.volumes = [this](float music, float effects) { volumes = {music, effects}; };
        services.duelDifficulty = [this](int32_t d) { difficulty = d; };
        services.metricsOptOut = [this](bool optOut) { optOuts.push_back(optOut); };
        services.metricsOptions = [this](bool autoAssign, int32_t ai, bool hints, bool tips, bool simple) {
            snapshots.push_back({autoAssign, ai, hints, tips, simple});
        };
        object.SetOptionsServices(std::move(services));
        display.width = 1280;
        display.height = 720;
        // Both detail values differ from what the exchange later writes (1 and true), so the round
        // trip can tell that they were really set.
        display.levelOfDetail = 2;
        display.sfxDetail = false;
    }
    QV::CLubeProperties properties;
    FrontEndDisplaySettings display;
    std::vector<FrontEndDisplaySettings> chosen;
    // -1 is no possible volume, so it shows that the service has not been called yet.
    std::pair<float, float> volumes = {-1.0f, -1.0f};
    int32_t difficulty = -1;
    UserOptions* options = nullptr;
    struct Snapshot {
        bool autoAssign;
        int32_t ai;
        bool hints, tips, simple;
    };
    std::vector<bool> optOuts;
    std::vector<Snapshot> snapshots;
};

TEST_F(OptionsExchangeTest, TheMetricsSeeTheOptOutAndTheOptionsBeforeTheyAreStored)
{
    // The bit is set in the record before loading, so the first report to the metrics can only
    // have come from there.
    options->SetOptionFlag(OptionBitOfKey("opt_out_of_metrics"), true);
    EXPECT_EQ(Eval("return select('#', player:LoadUserOptions())"), "0");
    EXPECT_EQ(optOuts, std::vector<bool>{true});
    EXPECT_TRUE(snapshots.empty()) << "loading into the menus records nothing";
    // The menus' values as they are saved: the snapshot reads them, not the record.
    properties.GetProperty("opt_out_of_metrics")->SetBool(false);
    properties.GetProperty("auto_assign_damage")->SetBool(true);
    properties.GetProperty("ai_difficulty")->SetU8(3);
    properties.GetProperty("Hints")->SetBool(true);
    properties.GetProperty("Tips")->SetBool(false);
    properties.GetProperty("simple_targeting")->SetBool(true);
    // Saving with apply reports the opt-out again, now from the menu's value, and takes one
    // snapshot before the record is written.
    EXPECT_EQ(Eval("return select('#', player:SaveUserOptions(true))"), "0");
    EXPECT_EQ(optOuts, (std::vector<bool>{true, false}));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(snapshots[0].autoAssign);
    EXPECT_EQ(snapshots[0].ai, 3);
    EXPECT_TRUE(snapshots[0].hints) << "read before difficulty 3 turns the hints off";
    EXPECT_FALSE(snapshots[0].tips);
    EXPECT_TRUE(snapshots[0].simple);
    // The bit was set at the start, so this proves that the menu's value reached the record.
    EXPECT_FALSE(options->IsOptionFlag(OptionBitOfKey("opt_out_of_metrics")));
}

TEST_F(OptionsExchangeTest, LoadEditSaveRoundTrip)
{
    options->SetU32(OptionsAt::PERSONA, 12);
    options->SetOptionFlag(38, true);
    options->SetOptionFlag(12, true);
    options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.25f);
    // This key has no option bit to load from. It is raised first to show that loading resets it
    // to false and does not leave an old value.
    properties.GetProperty("force_ai_throttling")->SetBool(true);
    EXPECT_EQ(Eval("return select('#', player:LoadUserOptions())"), "0");
    EXPECT_EQ(properties.GetProperty("persona_id")->GetU32(), 12u);
    EXPECT_TRUE(properties.GetProperty("facebook_status")->GetBool());
    EXPECT_TRUE(properties.GetProperty("Hints")->GetBool());
    EXPECT_FALSE(properties.GetProperty("force_ai_throttling")->GetBool());
    EXPECT_FLOAT_EQ(properties.GetProperty("music_volume")->GetFloat(), 0.25f);
    EXPECT_EQ(properties.GetProperty("level_of_detail")->GetS32(), 2);
    EXPECT_EQ(properties.GetProperty("screen_width")->GetS32(), 1280);
    EXPECT_FLOAT_EQ(volumes.first, 0.25f);

    // Pulled back unchanged: the record is the same, the display's detail as the exchange sets it.
    const auto before = options->OptionsBlock();
    // This pulls the menu values into the record without asking for a save option. As they have
    // just been loaded, any difference afterwards would be a value lost or rounded on the way.
    EXPECT_EQ(Eval("return select('#', player:UpdateUserOptions())"), "0");
    EXPECT_TRUE(options->OptionsBlock() == before);
    EXPECT_EQ(display.levelOfDetail, 1);
    EXPECT_TRUE(display.sfxDetail);
    EXPECT_TRUE(display.widescreen);
    // Loading chose no display mode; the one choice comes from the pull.
    ASSERT_EQ(chosen.size(), 1u);

    // A script edits; saving with apply writes the record back and chooses the display mode again.
    properties.GetProperty("persona_id")->SetU32(3);
    properties.GetProperty("ai_difficulty")->SetU8(2);
    // 1920x1280 is exactly 1.5, so the display has to change from widescreen to not widescreen
    // when this is saved.
    properties.GetProperty("screen_width")->SetS32(1920);
    properties.GetProperty("screen_height")->SetS32(1280);
    properties.GetProperty("Tips")->SetBool(true);
    properties.GetProperty("SFX_volume")->SetFloat(0.5f);
    EXPECT_EQ(Eval("return select('#', player:SaveUserOptions(true))"), "0");
    EXPECT_EQ(options->U32(OptionsAt::PERSONA), 3u);
    EXPECT_EQ(options->Byte(OptionsAt::AI_DIFFICULTY), 2);
    EXPECT_TRUE(options->IsOptionFlag(11));
    EXPECT_FALSE(options->IsOptionFlag(12)) << "difficulty 2 turns the hints off";
    // The property is changed together with the record, so the menu does not go on showing hints
    // as switched on.
    EXPECT_FALSE(properties.GetProperty("Hints")->GetBool());
    EXPECT_FLOAT_EQ(options->Float(OptionsAt::SFX_VOLUME), 0.5f);
    EXPECT_EQ(difficulty, 2);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].width, 1920);
    EXPECT_FALSE(chosen[1].widescreen);
    EXPECT_TRUE(slots.PendingSave());

    // Without apply nothing is read.
    properties.GetProperty("persona_id")->SetU32(9);
    // The argument decides only whether the menu values are read: the persona stays 3 instead of 9
    // and no display mode is chosen.
    EXPECT_EQ(Eval("return select('#', player:SaveUserOptions(false))"), "0");
    EXPECT_EQ(options->U32(OptionsAt::PERSONA), 3u);
    EXPECT_EQ(chosen.size(), 2u);
    // Without a current slot neither way changes anything.
    slots.SetActiveSlot(-1);
    properties.GetProperty("Tips")->SetBool(false);
    EXPECT_FALSE(object.PullUserOptions());
    EXPECT_TRUE(options->IsOptionFlag(11));
}

// Each script route that saves a profile: what it changed is in the profile the next load reads,
// once the frame's save step has run, and the pending save lasts until then.
TEST_F(OptionsExchangeTest, WhatTheScriptsSaveIsReadByTheNextLoadOfTheProfile)
{
    // A route is the script to run, the edit made before it, and the check on the options that a
    // later load has read.
    struct Route {
        const char* script;
        std::function<void()> change;
        std::function<bool(const UserOptions&)> kept;
    };
    const Route routes[] = {
        {"player:SaveUserOptions(true)", [this] { properties.GetProperty("persona_id")->SetU32(21); },
         [](const UserOptions& o) { return o.U32(OptionsAt::PERSONA) == 21u; }},
        {"player:SaveUserOptions(false)", [this] { options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.125f); },
         [](const UserOptions& o) { return o.Float(OptionsAt::MUSIC_VOLUME) == 0.125f; }},
        {"player:SetQ76RewardScreenShown()", [] {}, [](const UserOptions& o) { return o.IsOptionFlag(22); }},
        {"player:ClearCurrentPromoMenu()", [] {},
         [](const UserOptions& o) { return o.Byte(CampaignAt::PENDING_PROMO) == 0 && o.Byte(CampaignAt::PENDING_PROMO + 1) == 0; }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.script);
        // Each route gets its own data home and slots, so the profile listed first at the end is
        // the one this route saved.
        profiletest::DataHome own;
        CPlayerSlots mine;
        mine.InitPlayerSlots(ProfileConfig{});
        Player* p = mine.CreatePlayerProfileInSlot(0, u"Scripted");
        ASSERT_NE(p, nullptr);
        mine.LoadPlayerSlotProfile(0);
        mine.SetActiveSlot(0);
        mine.AssignPlayerSeat(0, 0, false);
        ASSERT_NE(p->options, nullptr);
        // A promo code other than 0 is stored first. Otherwise the route that clears it would pass
        // without changing anything.
        p->options->SetByte(CampaignAt::PENDING_PROMO, 6);
        UserOptions* before = options;
        // The edits in the route table go through the member pointer, so it is turned to this
        // route's profile for as long as the route runs.
        options = p->options.get();
        CPlayerCallBack scripted{[&mine] { return &mine; }};
        OptionsExchangeServices services;
        services.property = [this](const char* name) { return properties.GetProperty(name); };
        services.display = [this] { return &display; };
        scripted.SetOptionsServices(std::move(services));
        QV::CLuaState menus;
        luaL_openlibs(menus.GetLuaThread());
        scripted.Publish(menus);
        // The properties are shared by all routes. Loading them from this profile keeps values of
        // the route before from being saved into it.
        ASSERT_TRUE(scripted.PushUserOptions());
        mine.RequestProfileSave(); // the new profile as it starts, promo code and all
        // With the starting state saved and nothing pending, a pending save seen later can only be
        // the script's doing.
        mine.SaveChangedProfiles();
        EXPECT_FALSE(mine.PendingSave());
        route.change();
        ASSERT_EQ(luaL_dostring(menus.GetLuaThread(), route.script), 0) << lua_tostring(menus.GetLuaThread(), -1);
        EXPECT_TRUE(mine.PendingSave());
        mine.SaveChangedProfiles();
        EXPECT_FALSE(mine.PendingSave());
        // Turned back before this route's slots are destroyed at the end of the loop body, as the
        // pointer would otherwise refer to freed options.
        options = before;

        // A second set of slots reads the profile from storage, so the check cannot be answered
        // from memory that the script changed.
        CPlayerSlots next;
        next.InitPlayerSlots(ProfileConfig{});
        next.RefreshProfileList();
        ASSERT_TRUE(next.LoadPlayerSlotListedProfile(0, 0));
        ASSERT_NE(next.GetPlayer(0)->options, nullptr);
        EXPECT_TRUE(route.kept(*next.GetPlayer(0)->options));
    }
}

} // namespace
