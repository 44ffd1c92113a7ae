// The "player" object: the slot each method works on (a table of slot set-ups), the defaults
// without a slot or options, the progress bits, statistics and their names, the sealed
// tutorial's bits, the counter totals, and deck integrity by SHA-256 (good and altered digests).
#include "game/PlayerCallBack.h"

#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "menu/PropertyManager.h"

#include "tests/game/player/ProfileTestKit.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <tuple>
#include <vector>

namespace {

// The set-up the script tests share: a slot table, a Lua state and the "player" object published
// into it. A test arranges slots and options from C++ and reads them back through Eval, or has a
// script set something and looks at the slot's record, so the two sides check each other.
class PlayerObject : public ::testing::Test {
protected:
    // Order matters: the standard libraries come first because Eval calls Lua's global tostring,
    // and the object must be published before a chunk can name player.
    void SetUp() override
    {
        slots.InitPlayerSlots(ProfileConfig{});
        luaL_openlibs(state.GetLuaThread());
        qv_Lua_RegisterWideString(state.GetLuaThread());
        object.Publish(state);
        state.Clear();
    }
    // Runs a chunk and joins all its results with commas, so two empty strings give "," and a nil
    // gives "nil". A chunk that returns nothing gives "", the same as one returning a single empty
    // string; tests that must tell these apart ask select('#', ...) instead. A failure comes back
    // as text starting "error: ", which makes a plain comparison fail with the reason shown.
    std::string Eval(const std::string& code)
    {
        lua_State* L = state.GetLuaThread();
        const int base = lua_gettop(L);
        // Non-zero for a chunk that does not compile as well as for one that fails while running;
        // either way the message is on top of the stack. It is copied into a std::string before
        // the stack is cut back, since Lua's pointer holds only while the value is there.
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, base);
            return "error: " + error;
        }
        std::string out;
        // The top is read again each round, which works because every pass leaves the stack as
        // high as it found it: the function and a copy go on, one text replaces them, and that is
        // popped.
        for (int i = base + 1; i <= lua_gettop(L); ++i) {
            if (i > base + 1) out += ",";
            // Lua's own tostring also turns nil, booleans and values with a __tostring metamethod
            // into text; lua_tostring alone gives null for nil and booleans.
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
        }
        lua_settop(L, base);
        return out;
    }
    // Slot n with a profile position, a local position and (optionally) options.
    Player& Seat(int32_t n, int32_t profile, int32_t local, bool withOptions = true)
    {
        // Dereferenced unchecked, so n must be a slot the table has.
        Player& p = *slots.GetPlayer(n);
        p.userNumber = profile;
        p.controllerSeat = local;
        // The options are given the slot's own address. With withOptions false the slot keeps
        // whatever options it had.
        if (withOptions) p.options = std::make_unique<UserOptions>(&p);
        return p;
    }
    // Declared first, so it is constructed before the slots, the state and the object and
    // destroyed after them.
    profiletest::DataHome home;
    CPlayerSlots slots;
    QV::CLuaState state;
    // The object gets the table through a call, not at construction. Being the last member it is
    // destroyed first, while the Lua state and the slots still exist.
    CPlayerCallBack object{[this] { return &slots; }};
};

// The seats are laid out so that each way of choosing gives a different slot from its neighbours:
// slot 4 is the first with profile position 0, slot 5 the first with local position 0, and slot 6
// has both but comes later.
TEST_F(PlayerObject, EachWayOfChoosingFindsItsSlot)
{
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
    // PROFILE_N counts from 1: n 2 means position 1, which is slot 2, while n 0 and n 4 match
    // nobody. LOBBY with 4 finds none although slot 4 is seated, so its n is not simply a slot
    // index.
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
    for (const Case& c : cases) {
        Player* p = ChoosePlayerSlot(&slots, c.choice, c.n);
        // No slot is turned into -1 so that found and not found compare in one line.
        EXPECT_EQ(p ? p->slotIndex : -1, c.slot) << int(c.choice) << " " << c.n;
    }
    // An active number with no seated player behind it must give null, not the last good slot.
    slots.SetActiveSlot(9);
    EXPECT_EQ(ChoosePlayerSlot(&slots, PlayerSlotChoice::CURRENT), nullptr);
    EXPECT_EQ(ChoosePlayerSlot(nullptr, PlayerSlotChoice::PRIMARY_PROFILE), nullptr);
    // The chosen slot is the one the methods read: profile slot 2 (position 1) has its own deck.
    slots.GetPlayer(2)->options->SetU32(OptionsAt::CURRENT_DECK, 7101);
    // The script's number counts from 1 as PROFILE_N does: 2 reaches position 1, and 5 asks for
    // position 4, which nobody has.
    EXPECT_EQ(Eval("return player:GetPlayerDeckUID(2)"), "7101");
    EXPECT_EQ(Eval("return player:GetPlayerDeckUID(5)"), "nil");
}

// Nobody is seated here. The answers differ in kind: no value at all (the select rows giving 0),
// nil, an empty string, or a fixed value such as true for the "first time" questions. Scripts can
// tell these apart, so a changed default is a changed interface.
TEST_F(PlayerObject, WithoutASlotEachMethodAnswersItsDefault)
{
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
    slots.AssignPlayerSeat(1, 0, true);
    p.stats.assign(51, 0);
    // Each statistic is ten times its index, so a result shows which entry was read: 430 can only
    // come from entry 43.
    for (int32_t i = 0; i < 51; ++i) p.stats[size_t(i)] = i * 10;
    // Progress bits: set, read back, cleared.
    const std::pair<const char*, int32_t> bits[] = {{"FirstRun", 14}, {"FirstCampaignLoad", 21}, {"FirstSealedLoad", 25}};
    // Each name is used for both its setter and its getter, and the bit is also read straight from
    // the options; otherwise a pair agreeing on the wrong bit would pass.
    for (const auto& [name, bit] : bits) {
        EXPECT_EQ(Eval(std::string("player:Set") + name + "(true) return player:" + name + "()"), "true") << name;
        EXPECT_TRUE(p.options->IsOptionFlag(bit)) << name;
        EXPECT_EQ(Eval(std::string("player:Set") + name + "(false) return player:" + name + "()"), "false") << name;
    }
    EXPECT_EQ(Eval("player:SetRatedAppFlag(true) return player:GetRatedAppFlag()"), "true");
    EXPECT_EQ(Eval("player:SetFirstEncounterLaunch(false) return player:GetFirstEncounterLaunch()"), "false");
    EXPECT_EQ(Eval("player:SetQ76RewardScreenShown() return player:GetQ76RewardScreenShown()"), "true");
    // Checked once after all the setters above, so it shows that the slot was marked as changed,
    // not which call marked it.
    EXPECT_TRUE(p.settingsChanged);
    // Statistics and their names.
    EXPECT_EQ(Eval("return player:GetStatName(0), player:GetStatName(22), player:GetStatName(49)"),
              "VERSION,STAT_TOTAL_SPELLS_CAST_W,_UNUSED_STAT_5");
    // Names run from 0 to 49 but values from 0 to 50, and below the range they part too: index -1
    // has the name nil and the value 0.
    EXPECT_EQ(Eval("return player:GetStatName(-1), player:GetStatName(50)"), "nil,nil");
    EXPECT_EQ(Eval("return player:GetStatValue(50), player:GetStatValue(-1), player:GetStatValue(51)"), "500,0,nil");
    // These read entries 32, 34 and 43.
    EXPECT_EQ(Eval("return player:GetHighestLifeTotal(), player:GetMostCreaturesInPlay(), player:GetNumGamesPlayed()"),
              "320,340,430");
    for (int32_t i = 0; i < 50; ++i) EXPECT_NE(PlayerStatisticName(i), nullptr) << i;
    slots.SetActiveSlot(1);
    // The wins are the sum of entries 0 to 21: 10 * (0 + 1 + ... + 21) = 10 * 231 = 2310.
    EXPECT_EQ(Eval("return player:GetNumGamesWon()"), std::to_string(10 * (21 * 22 / 2)));
    EXPECT_EQ(GetPlayerCounterTotal(&p), uint32_t(10 * (21 * 22 / 2)));
    // The second argument is how many entries to add, from the first on. A count above 22 is held
    // to 22, so 40 gives 2310 again and the later statistics never enter the total.
    EXPECT_EQ(GetPlayerCounterTotal(p.stats.data(), 3), 0 + 10 + 20);
    EXPECT_EQ(GetPlayerCounterTotal(p.stats.data(), 40), GetPlayerCounterTotal(p.stats.data(), 22));
    // The sealed tutorial's bits (the slot seated as local player 0): set never clears.
    const std::string none = "false, false, false, false, false, false, false, false, false, false, false, false, false, false";
    // Fourteen flags in order, one for each bit; here bits 0, 2 and 13 are set.
    EXPECT_EQ(Eval("player:SetSealedTutorialProgress(true, false, true, false, false, false, false, false, false, false, "
                   "false, false, false, true) return player:GetSealedTutorialProgress()"),
              "true,false,true,false,false,false,false,false,false,false,false,false,false,true");
    // Passing all false leaves the stored bits alone. Index 34 answers as 2 does (34 = 32 + 2), so
    // the index wraps at 32 instead of being refused.
    EXPECT_EQ(Eval("player:SetSealedTutorialProgress(" + none + ") return player:CheckSealedTutorialProgress(2), "
                                                                "player:CheckSealedTutorialProgress(34), player:CheckSealedTutorialProgress(1)"),
              "true,true,false");
    // The flags given equal the stored ones, so nothing is new. All false against the stored 0, 2
    // and 13 answers true in the next check: a flag missing from the arguments counts as a
    // difference as well.
    EXPECT_EQ(Eval("return player:NewSealedTutorialProgress(true, false, true, false, false, false, false, false, false, "
                   "false, false, false, false, true)"),
              "false");
    EXPECT_EQ(Eval("return player:NewSealedTutorialProgress(" + none + ")"), "true");
    EXPECT_EQ(Eval("player:ClearSealedTutorialProgress() return player:CheckSealedTutorialProgress(0)"), "false");
}

TEST(DeckIntegrity, DigestsCompareByTheirSha256)
{
    std::array<uint8_t, 32> deck = {};
    // Gives 1, 8, 15 and so on up to 218, all different and within a byte, so a comparison at a
    // wrong offset would show.
    for (size_t i = 0; i < deck.size(); ++i) deck[i] = uint8_t(i * 7 + 1);
    std::array<uint8_t, 32> lastByte = deck, firstBit = deck, zero = {};
    // One digest differs only in its last byte and the other only in the lowest bit of its first,
    // so a comparison that stops short or skips an end is caught.
    lastByte[31] ^= 0xFF;
    firstBit[0] ^= 0x01;
    struct Case {
        const std::array<uint8_t, 32>& ours;
        const std::array<uint8_t, 32>& theirs;
        bool good;
    };
    const Case cases[] = {{deck, deck, true}, {zero, zero, true}, {deck, lastByte, false}, {deck, firstBit, false}, {zero, deck, false}};
    for (const Case& c : cases) EXPECT_EQ(DeckDigestsMatch(c.ours, c.theirs), c.good);
    // A participant whose state has flag bit 2 answers the pattern of -2.
    EXPECT_EQ(LobbyParticipantDeckAnswer(4, 7101), 4294967294LL);
    // 0xFB has every bit of the low byte except bit 2, so no other flag there may hide the deck's
    // number.
    EXPECT_EQ(LobbyParticipantDeckAnswer(0xFB, 7101), 7101);
}

TEST(UnlockNotices, HeadingsAreFormattedSafelyAndCut)
{
    struct Case {
        const wchar_t* format;
        std::vector<std::wstring> arguments;
        const wchar_t* text;
    };
    // The arguments are already text, so %d puts in "3" as it stands. A conversion that is kept as
    // written uses up no argument, which is why "safe" still reaches the %s after three of them.
    const Case cases[] = {
        {L"A card from %s", {L"Ashgrove"}, L"A card from Ashgrove"},
        {L"%ls: %d copies", {L"Ashgrove", L"3"}, L"Ashgrove: 3 copies"},
        {L"100%% sure", {}, L"100% sure"},
        {L"%s and %s", {L"one"}, L"one and "},     // a missing argument is empty
        {L"%n%x%p %s", {L"safe"}, L"%n%x%p safe"}, // other conversions are kept as written
        {L"end %", {}, L"end %"},
    };
    // The message shows the format's first four characters, so a new row needs a format at least
    // that long; the shortest here has five.
    for (const Case& c : cases) EXPECT_EQ(FormatUnlockText(c.format, c.arguments), c.text) << std::string(c.format, c.format + 4);
    const std::wstring longName(400, L'x');
    // The limit is on the finished text: 400 characters from an argument and 300 from the format
    // itself are both cut to 255.
    EXPECT_EQ(FormatUnlockText(L"%s", {longName}).size(), 255u);
    EXPECT_EQ(FormatUnlockText(std::wstring(300, L'y'), {}).size(), 255u);
    // The key is built from three choices: GENERIC outside the campaign, then SIDEBOARD, then
    // PLURAL. The plural starts at 2; a count of 0 takes the singular key.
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
    // Nobody is seated yet: the numbers are zeros, the title is nil, and the card text is two
    // empty strings, which Eval joins to ",".
    EXPECT_EQ(Eval("return player:GetJustUnlockedCardInfo()"), "0,0,0");
    EXPECT_EQ(Eval("return player:GetJustUnlockedTitle(0)"), "nil");
    EXPECT_EQ(Eval("return player:GetJustUnlockedCardText()"), ",");
    Player& p = Seat(3, 0, 0);
    // The getter returns the three values in the reverse of the order the setter takes them.
    EXPECT_EQ(Eval("player:SetJustUnlockedCardInfo(4242, 7, 2) return player:GetJustUnlockedCardInfo()"), "2,7,4242");
    // Only the low 16 bits are kept: 70001 - 65536 = 4465.
    EXPECT_EQ(Eval("player:SetJustUnlockedDeck(70001) return player:GetJustUnlockedDeck()"), std::to_string(70001 & 0xFFFF));
    EXPECT_EQ(Eval("return player:GetJustUnlockedTitle(0), player:GetJustUnlockedTitle(64)"), "false,false");
    // Number n is kept in bit n - 1, wrapped at 64. Avatars 0 and 64 therefore both read bit 63,
    // while avatar 63 reads bit 62 and stays false.
    p.options->SetMaskBit64(OptionsAt::JUST_AVATARS, 63);
    p.options->SetMaskBit64(752, 4); // achievement 5
    EXPECT_EQ(Eval("return player:GetJustUnlockedAvatar(0), player:GetJustUnlockedAvatar(64), player:GetJustUnlockedAvatar(63)"),
              "true,true,false");
    EXPECT_EQ(Eval("return player:GetJustUnlockedAchievement(5)"), "true");
    // Achievement 0 is true although only bit 4 was set, so unlike avatar 0 it does not stand for
    // bit 63. It also shows that clearing the avatars leaves the achievements' mask alone.
    EXPECT_EQ(Eval("player:ClearJustUnlockedAvatars() return player:GetJustUnlockedAvatar(0), player:GetJustUnlockedAchievement(0)"),
              "false,true");
    EXPECT_EQ(Eval("player:ClearJustUnlockedAchievements() return player:GetJustUnlockedAchievement(0)"), "false");
    // No duel: no card name.
    const std::string text = Eval("local h, n = player:GetJustUnlockedCardText() return n");
    EXPECT_EQ(text, "");
}

// A key that is not kept as an option bit answers -1, as the volume does, which is a number and
// not a switch.
TEST(OptionsExchange, TheOptionBitsOfTheKeys)
{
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
    // The limit lies above 3:2: 1920x1280 and 1500x1000 are exactly 1.5 and not wide, while 16:9
    // is. A height of 0 answers false.
    const std::tuple<int32_t, int32_t, bool> sizes[] = {{1920, 1280, false}, {1920, 1080, true}, {1500, 1000, false}, {1280, 720, true}, {1024, 768, false}, {800, 0, false}};
    for (const auto& [w, h, wide] : sizes) EXPECT_EQ(OptionsWidescreen(w, h), wide) << w << "x" << h;
}

// Adds a current player with options in slot 0, and services that record in the members below what
// the exchange asks for, so no real display, sound or duel is touched.
class OptionsExchangeTest : public PlayerObject {
protected:
    void SetUp() override
    {
        // Must come first: the slots have to be set up before one is seated, and the object
        // published before its services matter to a script.
        PlayerObject::SetUp();
        Player& p = Seat(0, 0, 0);
        slots.SetActiveSlot(0);
        // Borrowed from the slot, which owns it; seating slot 0 again would leave this pointer
        // dangling.
        options = p.options.get();
        OptionsExchangeServices services;
        services.property = [this](const char* name) { return properties.GetProperty(name); };
        // The exchange gets the member itself, so what it writes to the display shows up in the
        // test.
        services.display = [this] { return &display; };
        services.chooseDisplayMode = [this](const FrontEndDisplaySettings& d) { chosen.push_back(d); };
        services.volumes = [this](float music, float effects) { volumes = {music, effects}; };
        services.duelDifficulty = [this](int32_t d) { difficulty = d; };
        object.SetOptionsServices(std::move(services));
        display.width = 1280;
        display.height = 720;
        // Detail 2 and effects off are the opposite of what the exchange later sets (1 and on), so
        // the change can be seen.
        display.levelOfDetail = 2;
        display.sfxDetail = false;
    }
    QV::CLubeProperties properties;
    FrontEndDisplaySettings display;
    std::vector<FrontEndDisplaySettings> chosen;
    // Negative volumes and a difficulty of -1 mean that the service has not been called.
    std::pair<float, float> volumes = {-1.0f, -1.0f};
    int32_t difficulty = -1;
    UserOptions* options = nullptr;
};

// Follows the options both ways: loading copies the record and the display into the script's
// properties, while updating and saving copy the properties back.
TEST_F(OptionsExchangeTest, LoadEditSaveRoundTrip)
{
    options->SetU32(OptionsAt::PERSONA, 12);
    options->SetOptionFlag(38, true);
    options->SetOptionFlag(12, true);
    options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.25f);
    // Set beforehand so that loading can be seen to reset it; it has no option bit to be loaded
    // from.
    properties.GetProperty("force_ai_throttling")->SetBool(true);
    EXPECT_EQ(Eval("return select('#', player:LoadUserOptions())"), "0");
    EXPECT_EQ(properties.GetProperty("persona_id")->GetU32(), 12u);
    EXPECT_TRUE(properties.GetProperty("facebook_status")->GetBool());
    EXPECT_TRUE(properties.GetProperty("Hints")->GetBool());
    EXPECT_FALSE(properties.GetProperty("force_ai_throttling")->GetBool());
    EXPECT_FLOAT_EQ(properties.GetProperty("music_volume")->GetFloat(), 0.25f);
    EXPECT_EQ(properties.GetProperty("level_of_detail")->GetS32(), 2);
    EXPECT_EQ(properties.GetProperty("screen_width")->GetS32(), 1280);
    // Loading also passes the volumes on, so the sound follows the record at once.
    EXPECT_FLOAT_EQ(volumes.first, 0.25f);

    // Pulled back unchanged: the record is the same, the display's detail as the exchange sets it.
    const auto before = options->OptionsBlock();
    EXPECT_EQ(Eval("return select('#', player:UpdateUserOptions())"), "0");
    EXPECT_TRUE(options->OptionsBlock() == before);
    // The display held 2 and false before the update, and 1280x720 counts as wide.
    EXPECT_EQ(display.levelOfDetail, 1);
    EXPECT_TRUE(display.sfxDetail);
    EXPECT_TRUE(display.widescreen);
    // Loading and updating together have chosen a mode once; the count below builds on this.
    ASSERT_EQ(chosen.size(), 1u);

    // A script edits; saving with apply writes the record back and chooses the display mode again.
    properties.GetProperty("persona_id")->SetU32(3);
    // This edit has a side effect: at difficulty 2 saving clears the hints, in the record and in
    // the property, although they were loaded as on.
    properties.GetProperty("ai_difficulty")->SetU8(2);
    // 1920x1280 is exactly 3:2, so the saved mode must turn widescreen off again.
    properties.GetProperty("screen_width")->SetS32(1920);
    properties.GetProperty("screen_height")->SetS32(1280);
    properties.GetProperty("Tips")->SetBool(true);
    properties.GetProperty("SFX_volume")->SetFloat(0.5f);
    EXPECT_EQ(Eval("return select('#', player:SaveUserOptions(true))"), "0");
    EXPECT_EQ(options->U32(OptionsAt::PERSONA), 3u);
    EXPECT_EQ(options->Byte(OptionsAt::AI_DIFFICULTY), 2);
    EXPECT_TRUE(options->IsOptionFlag(11));
    EXPECT_FALSE(options->IsOptionFlag(12)) << "difficulty 2 turns the hints off";
    EXPECT_FALSE(properties.GetProperty("Hints")->GetBool());
    EXPECT_FLOAT_EQ(options->Float(OptionsAt::SFX_VOLUME), 0.5f);
    EXPECT_EQ(difficulty, 2);
    // An assertion that stops the test, since the next lines index the second entry.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].width, 1920);
    EXPECT_FALSE(chosen[1].widescreen);
    EXPECT_TRUE(slots.GetPlayer(0)->settingsChanged);

    // Without apply nothing is read.
    properties.GetProperty("persona_id")->SetU32(9);
    EXPECT_EQ(Eval("return select('#', player:SaveUserOptions(false))"), "0");
    // The 9 stays in the property alone; the record keeps the 3 saved before, and no further mode
    // is chosen.
    EXPECT_EQ(options->U32(OptionsAt::PERSONA), 3u);
    EXPECT_EQ(chosen.size(), 2u);
    // Without a current slot neither way changes anything.
    slots.SetActiveSlot(-1);
    // Bit 11 was set by the save above, so a pull that still reached the record would clear it.
    properties.GetProperty("Tips")->SetBool(false);
    // Called directly because its result tells whether anything was pulled, while the script's
    // method returns no value.
    EXPECT_FALSE(object.PullUserOptions());
    EXPECT_TRUE(options->IsOptionFlag(11));
}

} // namespace
