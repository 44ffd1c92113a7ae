// The deck screens' script object driven from a script state as the menus drive it: every method
// answers "none" without a player, options or record; then a constructed deck (uid 900, two copies
// of one card) and a sealed slot give the answers the screens rely on.
#include "game/decks/DeckManagerCallBack.h"

#include "game/decks/DeckManager.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"
#include "tests/rules/cards/CardDataRoot.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A script state of its own with a helper that shows every result of a call, comma separated.
class MenuScript {
public:
    // L is only borrowed from the state. It can be read here because state is declared before it
    // and so is constructed first.
    MenuScript() : L(state.GetLuaThread())
    {
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        // select('#', ...) counts nil results too, so a method returning two nils shows as nil,nil
        // and one returning nothing as an empty string. The brackets around select(i, ...) cut its
        // results to one value, since it returns everything from i onwards.
        Eval("function show(...) local out = {} for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end "
             "return table.concat(out, ',') end");
    }
    // Makes the object's methods reachable from scripts as DeckManager, the name that Call puts
    // before each method.
    void Publish(CDeckManagerCallBack& callback)
    {
        QV::CLuaStack stack(L);
        callback.Publish(stack);
    }
    // "ERR:" and the message when the chunk failed, else its first result through tostring.
    std::string Eval(const std::string& code)
    {
        // The stack is emptied before and after each chunk, so index 1 below is the chunk's own
        // result and nothing piles up between calls.
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        // A chunk that does not compile is never run. Both kinds of failure leave a status other
        // than 0 and the message on top of the stack, so they share the branch below.
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            // tostring has to lie below its argument for the call, so it is moved under the
            // chunk's result. The call then replaces both with one string.
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }
    // The results of DeckManager:<call>, comma separated.
    std::string Call(const std::string& call) { return Eval("return show(DeckManager:" + call + ")"); }

    // Must stay ahead of L: members are constructed in the order they are declared, and L is taken
    // from this object.
    QV::CLuaState state;
    lua_State* L;
};

class DeckManagerCallBackTest : public VOR::test::CardDataRoot {
protected:
    void SetUp() override
    {
        CardDataRoot::SetUp();
        qv_TextTable_Create();
        // The table outlives each test, so decks from an earlier one would otherwise still be
        // found by uid or name.
        VOR::CDeckTable::Instance().Clear();
        Card("R_OGRE", "C", "{3}{R}", "Creature");
        Card("R_WISP", "C", "{R}", "Creature");
        Card("G_ELF", "C", "{G}", "Creature");
        Card("R_BOLT", "M", "{R}", "Instant");
        Card("R_DRAGON", "R", "{4}{R}{R}", "Creature");
        // Five cards in order: R_OGRE, R_WISP twice, G_ELF and R_BOLT. The tests count on these
        // places: card 0 is the ogre and card 1 the first wisp.
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(
            R"(<Deck uid="900" description_tag="EMBER_DESC"><DeckStatistics size="3" speed="4" flex="5" syn="6"/>)"
            R"(<Card name="R_OGRE"/><Card name="R_WISP" quantity="2"/><Card name="G_ELF"/><Card name="R_BOLT"/></Deck>)",
            "EMBER.xml", -1));
        // R_DRAGON comes from the unlock list and not from the deck itself, so it shows up as the
        // deck's one locked card, with id 5.
        VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="1" deck_uid="900" content_pack="0"><Card name="R_DRAGON"/></unlocks>)",
                                                   "EMBER_UNLOCK.xml");
        // Has to follow both reads, since it joins the unlock lists to decks already in the table.
        VOR::CDeckTable::Instance().MergeUnlocks();
        player.controllerSeat = 0;
        player.userNumber = 0;
        // Stands in for the real card part: the script gets the text "part" and the card object's
        // number, so a test can tell which copy was handed out. Returning true reports that a
        // value was pushed.
        callback.hooks.pushCardPart = [](IStack& stack, const DeckCardObject& card) {
            stack.PushString("part" + std::to_string(card.number));
            return true;
        };
        menu.Publish(callback);
    }
    void TearDown() override
    {
        // The manager goes first, while the deck table and the card data it loaded from are still
        // there. The base class clears up last, the reverse of SetUp.
        manager.Close();
        VOR::CDeckTable::Instance().Clear();
        CardDataRoot::TearDown();
    }
    void Card(const std::string& file, const std::string& rarity, const std::string& cost, const std::string& type)
    {
        VOR::test::WriteFile(root / "CARDS" / (file + ".xml"),
                             "<Card_V2><FILENAME text=\"" + file + "\"/><TITLE/><RARITY metaname=\"" + rarity + "\"/><CASTING_COST cost=\"" + cost +
                                 "\"/><TYPE metaname=\"" + type + "\"/></Card_V2>\n");
    }
    // Not part of SetUp, so that a test can see the answers given without a player. The hooks hold
    // this fixture's address, and user numbers other than 0 find nobody.
    void GivePlayer()
    {
        player.options = std::make_unique<UserOptions>(&player);
        manager.hooks.seatZeroPlayer = [this] { return &player; };
        manager.hooks.activePlayer = [this] { return &player; };
        callback.hooks.playerByUserNumber = [this](int32_t n) { return n == 0 ? &player : nullptr; };
    }
    // Deck 900 as the player owns it, with a second copy of card index 1 in the main deck.
    void LoadConstructed()
    {
        GivePlayer();
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(player.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(900).get(), false));
        // The third R_WISP in the deck: the deck text already lists two. It shares card index 1
        // with the first, which the tests on repeated ids need.
        player.options->FindDeckExtra(900)->main.push_back({1, 1});
        // The current deck is chosen before the load starts, since the load works from it.
        player.options->SetU32(OptionsAt::CURRENT_DECK, 900);
        manager.StartLoad();
        // Loading runs on worker threads, so the record may be looked at only once they have
        // finished. Running out of time fails the test.
        ASSERT_TRUE(manager.WaitForWorkers(10000));
        ASSERT_NE(manager.CurrentRecord(), nullptr);
    }

    // The order of these members matters. The callback holds a reference to the manager, so it
    // comes after it, and destruction runs the other way: script state first, player last.
    Player player;
    DeckManager manager;
    CDeckManagerCallBack callback{manager};
    MenuScript menu;
};

TEST_F(DeckManagerCallBackTest, EveryMethodAnswersItsNoneValueWithoutAPlayerOrRecord)
{
    EXPECT_EQ(CDeckManagerCallBack::MethodCount(), 129u);
    // Constructing the fixture's callback is enough to make it the one that Instance returns.
    EXPECT_EQ(CDeckManagerCallBack::Instance(), &callback);
    const std::string none = "-1";
    const std::string uintNone = "-1"; // a uint of 4294967295 reads as -1 in scripts
    const std::string fiveFalse = "false,false,false,false,false";
    const std::string sixFalse = fiveFalse + ",false";
    // call, results
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"onHide()", ""},
        {"OnHideCardUnlock()", ""},
        {"ShowAdverts()", ""},
        {"isLoading()", "false"},
        {"ReloadingDeckManager(true)", ""},
        {"SetRestorationDeck(0)", ""},
        {"SetCheatList(false)", ""},
        {"SetPromoMode(false)", ""},
        {"UpdateCards()", ""},
        {"ResetUsedInDeckManager()", ""},
        {"CheckForAchievementsAfterBoosterUnwrap()", ""},
        {"RefreshPools()", ""},
        {"CheatAddCard()", ""},
        {"GetDeckCount()", "0"},
        {"ClearPlayerDeckList()", ""},
        {"GetCurrentDeckUID()", "1"},
        {"GetDeckNameByUID(5)", ""},
        {"GetDeckTagByUID(5)", ""},
        {"GetNonLocalisedDeckNameByUID(5)", ""},
        {"GetDeckInfoByUID(5)", ""},
        {"GetDeckNameFromChallengeID(-1)", ""},
        {"GetDeckNameFromChallengeID(3)", ""},
        {"GetUIDByDeckName('NOT_A_DECK')", ""},
        {"GetDeckColoursByIndex(0)", fiveFalse},
        {"GetDeckColoursByUID(5)", fiveFalse},
        {"GetDeckStatisticSize(5)", "0"},
        {"GetDeckStatisticSpeed(5)", "0"},
        {"GetDeckStatisticFlexibility(5)", "0"},
        {"GetDeckStatisticSynergy(5)", "0"},
        {"GetDeckStatisticTotal(5)", "0"},
        {"IsDeckUnlocked(900)", "false"},
        {"IsDeckUnlockedForSlot(1, 900)", "false"},
        {"IsDeckAvailable()", "false"},
        {"GetNumCardsUnlockedStringByUID(900)", ""},
        {"GetAvatarFromDeckUID(5, true)", ","},
        {"GetDeckDeckBoxImageByUID(5)", "nil"},
        {"GetCardPreviewImageByUID(5)", "nil"},
        {"GetDeckLargeAvatarImageByUID(5)", "nil"},
        {"GetDeckMediumAvatarImageByUID(5)", "nil"},
        {"GetDeckSmallAvatarImageByUID(5)", "nil"},
        {"GetDeckLockedAvatarImageByUID(5)", "nil"},
        {"GetDeckLobbyImageByUID(5)", "nil"},
        {"PreloadLargePersonaImages(1)", ""},
        {"UnloadLargePersonaImages()", ""},
        {"GetDeckSize()", "0"},
        {"GetDeckSideSize()", "0"},
        {"GetDeckLockedSize()", "0"},
        {"GetBoosterCount()", "0"},
        {"GetCardIDFromMainByIndex(0)", uintNone},
        {"GetCardIDFromSideboardByIndex(0)", uintNone},
        {"GetCardIDFromLockedByIndex(0)", uintNone},
        {"GetDeckLandCount()", "0"},
        {"GetDeckCreatureCount()", "0"},
        {"ColourlessCount()", "0"},
        {"CountCreatures()", "0"},
        {"CountSpells()", "0"},
        {"CalculateStats()", "0,0,0,0,0,0,0,0,0"},
        {"IsMythicCard(3)", "false"},
        {"IsCreatureCard(0, true)", "false"},
        {"GetLandCounts()", "0,0,0,0,0,0"},
        {"GetDeckStrength()", "0"},
        {"CalculateDeckStrength()", ""},
        {"ValidateLand()", "0"},
        {"GetRecommendedColours()", fiveFalse},
        {"CalculateCardSynergy(0)", "0"},
        {"GetCardsInPoolString(true, 1)", ""},
        {"MoveToSideboard(0)", "false"},
        {"MoveToMainDeck(0)", "false"},
        {"ResetDeck()", ""},
        {"ResetSealedDeck()", ""},
        {"SetDeckSavePoint()", ""},
        {"RestoreDeckSavePoint()", ""},
        {"HasSaved()", "false"},
        {"SetLandsCounts(1, 2, 3, 4, 5, 15)", ""},
        {"SetManualOrAutoLands(true, 1, 2, 3, 4, 5)", ""},
        {"HasManualLands()", "false"},
        {"GetFilterType()", "0"},
        {"GetFilterColours()", sixFalse},
        {"GetCardPart(1)", "nil,nil"},
        {"GetSideboardCardPart(1)", "nil,nil"},
        {"GetSealedCustomCard_Main(1)", "nil,nil"},
        {"GetSealedCustomCard_Sideboard(1)", "nil,nil"},
        {"GetLockedCardPart(1)", "nil"},
        {"GetCardPartByCardId(1)", "nil"},
        {"GetPromoCardCustomPart(0)", "nil"},
        {"GetBoosterCustomPart(1)", "nil,nil"},
        {"Get_booster_card(1)", "nil"},
        {"make_card_glow(nil)", ""},
        {"stop_card_glow(nil)", ""},
        {"AutoBuild_Lands()", ""},
        {"ActivateFakeEnumeration(false)", ""},
        {"DestroySealedThread()", ""},
        {"ClearSealedAutoCompleteMain()", ""},
        {"GetSealedAddedAutomatically(3)", "true"}, // not in the list kept before building
        {"GetMaxNumberOfSealedSlots()", "20"},
        {"GetCurrentSlot()", "nil"},
        {"SealedDeckName(0)", "nil"},
        {"SetSealedDeckName('X', 0)", ""},
        {"UnlockSealedDeck(0)", ""},
        {"OpenSealedBooster()", ""},
        {"GetSlotBoosterCount(0)", "0"},
        {"IsDeckPlayable(0)", "false"},
        {"HasValidSealedDeck()", "false"},
        {"GetSealedDeckColourDistribution(true)", "0,0,0,0,0,0"},
        {"GetSealedDeckColourDistribution(false)", "0,0,0,0,0,0"},
        {"GetSealedDeckColours(0)", sixFalse},
        {"GetSealedSlotBackgroundId(0)", "0"},
        {"ChooseSlotBackgroundId(0)", ""},
        {"GetSealedDeckSize(0)", "0"},
        {"GetSealedDeckStrength(0)", "0"},
        {"GetSealedDeckBox(0)", "0"},
        {"ChangeSealedDeckbox(0, 3)", ""},
        {"GetSealedMatchCompleted(0, 1)", "false"},
        {"GetSealedCampaignProgression(0, 1)", "0"},
    };
    // All calls run one after another on the same objects, so a setter has already run when a
    // later getter is asked. HasSaved, for example, follows SetDeckSavePoint and must still say
    // false, because there is no record to save.
    for (const auto& [call, expected] : cases) EXPECT_EQ(menu.Call(call), expected) << call;
    (void)none;
    // Every entry of the table is reachable by its name.
    for (const LuaMethodEntry<CDeckManagerCallBack>* m = CDeckManagerCallBack::LuaMethods(); m->name; ++m)
        EXPECT_EQ(menu.Eval(std::string("return type(DeckManager.") + m->name + ")"), "function") << m->name;
    // rfind with a start of 0 can only match at the beginning, so this asks whether the result
    // starts with "ERR:".
    EXPECT_EQ(menu.Call("GetDeckSize(1)").rfind("ERR:", 0), 0u) << "an argument a method does not take is an error";
    EXPECT_EQ(menu.Call("MoveToSideboard('x')").rfind("ERR:", 0), 0u) << "a mistyped argument raises the parameter error";
}

TEST_F(DeckManagerCallBackTest, SortsPathsAndTextsAnswerAsTheScreensShowThem)
{
    LoadConstructed();
    EXPECT_EQ(menu.Call("GetDeckSort()"), "1") << "rarity at first";
    // Moves on from the sort in force, so the result depends on the one before. The numbers are 1
    // for rarity, 2 for cost and 3 for type.
    menu.Call("SortDeck()");
    EXPECT_EQ(menu.Call("GetDeckSort()"), "3") << "type follows rarity";
    menu.Call("SortDeckByRarity()");
    EXPECT_EQ(menu.Call("GetDeckSort()"), "1");
    menu.Call("SortDeckByCost()");
    EXPECT_EQ(menu.Call("GetDeckSort()"), "2");

    // The three numbers fix the padding: a constant 0 and then at least two digits, so 5 gives
    // 005, 12 gives 012 and 123 gives 0123 with four.
    for (const auto& [n, tail] : std::vector<std::pair<int, std::string>>{{5, "persona_005"}, {12, "persona_012"}, {123, "persona_0123"}}) {
        const std::string path = menu.Call("GetSealedDeckBoxImage(" + std::to_string(n) + ")");
        EXPECT_EQ(path, "Art_Assets\\Textures\\personas\\deckboxes\\deckbox_" + tail) << n;
    }

    qvTextTable* table = qv_TextTable_Instance();
    // The texts are added by the test itself, so the expected strings do not depend on any
    // language file. Each %s is replaced in order by the next argument.
    qv_TextTable_AddText(table, L"UI_SEALED_DECK_MANAGER_CARDS_IN_DECK", L"%s of %s cards");
    qv_TextTable_AddText(table, L"UI_DECK_MANAGER_NUM_CARDS_IN_DECK", L"%s/%s/%s/%s");
    qv_TextTable_AddText(table, L"UI_SEALED_DECK_TUTORIAL_09", L"%s %s and %s %s");
    // The leading flag picks the text: true takes the sealed one with two places, false the one
    // with four.
    EXPECT_EQ(menu.Call("GetCardsInPoolString(true, 12, 40)"), "12 of 40 cards");
    EXPECT_EQ(menu.Call("GetCardsInPoolString(false, 1, 2, 3, 4)"), "1/2/3/4");
    EXPECT_EQ(menu.Call("GetCardsInPoolString(false, 1, 2)"), "1/2/%s/%s") << "markers without a number stay";
    EXPECT_EQ(menu.Call("GetCardsInPoolString(12, 40)"), "") << "two arguments";
    // The flag and five numbers are one more than the longest form accepted above, the flag and
    // four numbers.
    EXPECT_EQ(menu.Call("GetCardsInPoolString(true, 1, 2, 3, 4, 5)"), "") << "six arguments";
    EXPECT_EQ(menu.Call("GetSealedTutorialString(2, 'red', 3, 'green')"), "2 red and 3 green");
}

TEST_F(DeckManagerCallBackTest, AConstructedDeckAnswersFromItsRecordAndHandsOutEachPartOnce)
{
    LoadConstructed();
    // Five cards from the deck text and the extra R_WISP. The locked dragon is counted apart.
    EXPECT_EQ(menu.Call("GetDeckSize()"), "6");
    EXPECT_EQ(menu.Call("GetDeckLockedSize()"), "1");
    // Places count from 0, so 5 is the last card: the wisp added at the end, whose id is 1 like
    // that of the first.
    EXPECT_EQ(menu.Call("GetCardIDFromMainByIndex(5)"), "1");
    EXPECT_EQ(menu.Call("GetCardIDFromMainByIndex(6)"), "-1") << "4294967295 past the end";
    EXPECT_EQ(menu.Call("GetCardIDFromLockedByIndex(0)"), "5");
    EXPECT_EQ(menu.Call("GetCardIDFromLockedByIndex(1)"), "-1");
    // The ogre, three wisps and the elf; R_BOLT is the one other spell.
    EXPECT_EQ(menu.Call("CountCreatures()"), "5");
    EXPECT_EQ(menu.Call("CountSpells()"), "1");
    // Three wisps, the elf and the bolt cost one each, which gives the 5 at place 1. The ogre's
    // {3}{R} is the 1 at place 4.
    EXPECT_EQ(menu.Call("CalculateStats()"), "0,5,0,0,1,0,0,5,1") << "curve 0-6 (five one-cost cards), creatures, the rest";
    EXPECT_EQ(menu.Call("IsDeckUnlocked(900)"), "true");
    EXPECT_EQ(menu.Call("IsDeckUnlocked(-1)"), "false");
    EXPECT_EQ(menu.Call("IsDeckAvailable()"), "true");
    EXPECT_EQ(menu.Call("GetCurrentDeckUID()"), "900");
    // The sum of the four statistics in the deck text: 3 + 4 + 5 + 6.
    EXPECT_EQ(menu.Call("GetDeckStatisticTotal(900)"), "18");
    EXPECT_EQ(menu.Call("GetDeckStatisticFlexibility(900)"), "5");
    // No text was added for this key, so it comes back in square brackets.
    EXPECT_EQ(menu.Call("GetDeckInfoByUID(900)"), "[EMBER_DESC]") << "the description key through the text tables";
    // The name comes from the file name EMBER.xml without its ending, and upper and lower case do
    // not matter.
    EXPECT_EQ(menu.Call("GetUIDByDeckName('ember')"), "900");
    EXPECT_EQ(menu.Call("GetPlayerDeckUIDByIndex(0)"), "900");
    const std::string count = menu.Call("GetDeckCount()");
    // Valid places run from 0 to one below the count, so the count itself is the first one past
    // the end and must give the empty answer.
    EXPECT_EQ(menu.Call("GetDeckColoursByIndex(" + count + ")"), "false,false,false,false,false") << "n equal to the count";
    // The deck's own five cards out of six with the unlock. The extra wisp is in the record but
    // does not raise the 5.
    EXPECT_EQ(menu.Call("GetNumCardsUnlockedStringByUID(900)"), "5/6 [NUM_CARDS_UNLOCKED]") << "the locked dragon is not found";

    // Card index 1 is in the main deck twice: id 2 names it.
    const std::string first = menu.Call("GetCardPartByCardId(2)");
    // Same id, different object: the first copy was marked as used when it was handed out, so the
    // search goes on to the next one.
    const std::string second = menu.Call("GetCardPartByCardId(2)");
    EXPECT_EQ(first.rfind("part", 0), 0u);
    EXPECT_EQ(second.rfind("part", 0), 0u);
    EXPECT_NE(first, second) << "the two copies in turn";
    EXPECT_EQ(menu.Call("GetCardPartByCardId(2)"), "nil") << "both handed out";
    // Without this the copies stay marked and no later call would find them.
    menu.Call("ResetUsedInDeckManager()");
    EXPECT_EQ(menu.Call("GetCardPartByCardId(2)"), first) << "the flags cleared";

    const size_t mainViews = manager.ConstructedMainViews().size();
    // Scripts count these places from 1, so the size of the list is the last valid number and one
    // more gives nothing.
    EXPECT_EQ(menu.Call("GetCardPart(" + std::to_string(mainViews + 1) + ")"), "nil,nil");
    EXPECT_EQ(menu.Call("GetCardPart(" + std::to_string(mainViews) + ")"), "part0,0") << "by cost: the four-cost card last";
    EXPECT_EQ(menu.Call("GetLockedCardPart(1)").rfind("part", 0), 0u);

    // Land counts: no argument and two arguments both mean uid -1.
    menu.Call("SetManualOrAutoLands(true, 1, 2, 3, 4, 5)");
    // Comparing the masked value with the flag itself works whichever bit the flag is.
    EXPECT_EQ(manager.CurrentRecord()->flags & DECK_FLAG_MANUAL_LANDS, DECK_FLAG_MANUAL_LANDS);
    EXPECT_EQ(menu.Call("HasManualLands()"), "true");
    EXPECT_EQ(menu.Call("GetLandCounts()"), menu.Call("GetLandCounts(7, 8)"));
    // Going back to automatic lands clears the flag but still stores the counts passed in, as the
    // 9 at index 3 shows.
    menu.Call("SetManualOrAutoLands(false, 0, 0, 0, 9, 8)");
    EXPECT_EQ(manager.CurrentRecord()->flags & DECK_FLAG_MANUAL_LANDS, 0);
    EXPECT_EQ(menu.Call("HasManualLands()"), "false");
    EXPECT_EQ(manager.CurrentRecord()->landCounts[3], 9);

    // Moves and the save point.
    menu.Call("SetDeckSavePoint()");
    EXPECT_EQ(menu.Call("HasSaved()"), "true");
    // The move changes the deck after the save point was set, so HasSaved turns false until a new
    // one is set. Restoring brings the card back to the main deck, which empties the sideboard
    // again.
    EXPECT_EQ(menu.Call("MoveToSideboard(0)"), "true");
    EXPECT_EQ(menu.Call("GetDeckSideSize()"), "1");
    EXPECT_EQ(menu.Call("HasSaved()"), "false");
    menu.Call("RestoreDeckSavePoint()");
    EXPECT_EQ(menu.Call("GetDeckSideSize()"), "0");

    // Glow through a card object the script holds.
    const std::string glow = "local o = DeckManager:Get_booster_card(1) DeckManager:make_card_glow(o) return 'ok'";
    EXPECT_EQ(menu.Eval(glow), "ok") << "no booster: nil object, nothing happens";
    menu.Call("onHide()");
    // Hiding the screen leaves a request on the manager, and that flag is what is checked here.
    EXPECT_TRUE(manager.closeRequested);
}

TEST_F(DeckManagerCallBackTest, SealedSlotsAndTheirCampaignProgression)
{
    GivePlayer();
    ASSERT_TRUE(player.options->UnlockSealedDeck(0));
    DeckRecord* record = player.options->FindDeck(0);
    ASSERT_NE(record, nullptr);
    // The slot just unlocked is also the current one; without a player the same call gives nil.
    EXPECT_EQ(menu.Call("GetCurrentSlot()"), "0");
    menu.Call("SetSealedDeckName('My pool', 0)");
    EXPECT_EQ(menu.Call("SealedDeckName(0)"), "My pool");
    menu.Call("SetSealedDeckName('" + std::string(80, 'x') + "', 0)");
    EXPECT_EQ(menu.Call("SealedDeckName(0)"), std::string(63, 'x')) << "a long name is cut to 63 characters";
    // 259 is 256 + 3, so keeping the low 8 bits leaves 3.
    menu.Call("ChangeSealedDeckbox(0, 259)");
    EXPECT_EQ(menu.Call("GetSealedDeckBox(0)"), "3") << "the low 8 bits";

    // Matches 0 and 1 on plane 1 are counted; match 2 (plane 2) won counts as won; the boss ends it.
    record->matchesWon = 0b101;
    callback.hooks.campaignMatches = [](int32_t id, std::vector<DeckCampaignMatch>& matches) {
        if (id != 4) return false;
        // Each entry is a match number, its plane and whether it is the boss. Match 3 comes after
        // the boss and is left out of the count.
        matches = {{0, 1, false}, {2, 2, false}, {1, 1, true}, {3, 1, false}};
        return true;
    };
    EXPECT_EQ(menu.Call("GetSealedMatchCompleted(0, 2)"), "true");
    EXPECT_EQ(menu.Call("GetSealedMatchCompleted(0, 8)"), "false");
    EXPECT_EQ(menu.Call("GetSealedCampaignProgression(0, 4)"), "100") << "two won of two counted";
    record->matchesWon = 0b001;
    // Match 2 lies on plane 2 and adds to the wins but not to the total. Without its bit the wins
    // drop from 2 to 1 while the total stays 2, hence 50.
    EXPECT_EQ(menu.Call("GetSealedCampaignProgression(0, 4)"), "50");
    EXPECT_EQ(menu.Call("GetSealedCampaignProgression(0, 5)"), "0") << "no campaign of that id";
    EXPECT_EQ(menu.Call("GetSealedCampaignProgression(1, 4)"), "0") << "no record for the slot";

    // Lobby slots: a computer participant may use any deck; a person needs the deck.
    callback.hooks.lobbySlot = [](int32_t slot) {
        DeckLobbySlot s;
        // Slot 2 alone is a computer; the others keep the kind a new DeckLobbySlot starts with.
        if (slot == 2) s.kind = DeckLobbySlot::COMPUTER;
        return s;
    };
    // No deck has uid 12345, so the answer comes from the kind of participant and not from looking
    // the deck up.
    EXPECT_EQ(menu.Call("IsDeckUnlockedForSlot(2, 12345)"), "true");
    // Asked before the UnlockDeck below, so the player does not own deck 900 yet.
    EXPECT_EQ(menu.Call("IsDeckUnlockedForSlot(1, 900)"), "false");
    ASSERT_TRUE(player.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(900).get(), false));
    EXPECT_EQ(menu.Call("IsDeckUnlockedForSlot(4, 900)"), "true") << "slot 4 takes the primary player";

    // With flag 10 off, ShowAdverts picks screen 10 and leaves it waiting in the options.
    player.options->SetOptionFlag(10, false);
    menu.Call("ShowAdverts()");
    EXPECT_EQ(player.options->pendingPromotionScreen, 10);
}

// The promotional card view from the script: promo mode, a load, then the cards by their running
// number (key, not key - 1), each handed out once until the used flags are cleared.
TEST_F(DeckManagerCallBackTest, ThePromoViewHandsOutEachPromotionalCardOnceByItsNumber)
{
    // The dragon is listed first but has the higher unlockOrderId, so the order checked at the end
    // can only come from the ids and not from the file.
    VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="2" deck_uid="900" content_pack="0" game_mode="2">
        <Card name="R_DRAGON" unlockOrderId="2"/><Card name="G_ELF" unlockOrderId="1"/></unlocks>)",
                                               "EMBER_PROMO.xml");
    // SetUp has merged once already; the new list needs a merge of its own before the load can see
    // it.
    VOR::CDeckTable::Instance().MergeUnlocks();
    GivePlayer();
    // Has to come before the load, which then builds the promotional cards in place of a deck.
    menu.Call("SetPromoMode(true)");
    menu.Call("load()");
    ASSERT_TRUE(manager.WaitForWorkers(10000));
    EXPECT_EQ(menu.Call("isLoading()"), "false");
    const std::string first = menu.Call("GetPromoCardCustomPart(0)");
    const std::string second = menu.Call("GetPromoCardCustomPart(1)");
    EXPECT_EQ(first.rfind("part", 0), 0u);
    EXPECT_EQ(second.rfind("part", 0), 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(menu.Call("GetPromoCardCustomPart(0)"), "nil") << "handed out already";
    // Numbers start at 0, so with two cards 2 is the first one past the end.
    EXPECT_EQ(menu.Call("GetPromoCardCustomPart(2)"), "nil") << "two promotional cards";
    menu.Call("ResetUsedInDeckManager()");
    EXPECT_EQ(menu.Call("GetPromoCardCustomPart(0)"), first);
    std::vector<std::string> names;
    for (const auto& [key, card] : manager.CardObjects()) {
        const std::wstring& file = card.Spec()->GetFileName();
        // Copying wide characters one by one into a narrow string works because the fixture names
        // are plain ASCII.
        names.push_back(std::to_string(key) + " " + std::string(file.begin(), file.end()));
    }
    // The keys start at 0 and match the numbers passed to GetPromoCardCustomPart, so number 0 is
    // the elf.
    EXPECT_EQ(names, (std::vector<std::string>{"0 G_ELF", "1 R_DRAGON"})) << "by unlock order";
    menu.Call("SetPromoMode(false)");
    EXPECT_FALSE(manager.promoMode);
}

} // namespace
