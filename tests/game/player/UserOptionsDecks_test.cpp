// The deck tables of the options record: sealed pools from a slot's seed, unlocks of decks and
// cards with the awards they raise, and both maps through the stored blocks and a saved profile.
#include "game/player/UserOptions.h"

#include "game/player/DeckFixture.h"
#include "game/player/Player.h"

#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class UserOptionsDecksTest : public deck_test::DeckFixture {
protected:
    // Lists the card indices booster by booster in drawn order, so a comparison also catches a
    // changed order. A slot without a record gives an empty pool.
    std::vector<std::vector<int>> Pool(UserOptions& o, int32_t slot)
    {
        std::vector<std::vector<int>> pool;
        const DeckRecord* r = o.FindDeck(slot);
        if (!r) return pool;
        for (const DeckCardVector& b : r->boosters) {
            pool.emplace_back();
            for (const DeckCardEntryRef& e : b) pool.back().push_back(e.card);
        }
        return pool;
    }
    // Seeds are 32-bit words, one a slot: slot 5 has its seed at SEEDS + 20. Set it before the
    // slot is unlocked, since unlocking draws the boosters from it.
    void SetSeed(UserOptions& o, int32_t slot, uint32_t seed) { o.SetU32(OptionsAt::SEEDS + 4 * static_cast<size_t>(slot), seed); }
};

// Nine boosters of 14 cards: ten commons (0 to 11), three uncommons (12 to 15) and one rare or
// mythic (16 and up). No card comes twice in a booster. Any change to the random sequence or to
// the order of draws breaks these tables, and with them the boosters of stored profiles, which are
// drawn again from the seed.
const std::vector<std::vector<int>> kSeed1 = {
    {0, 6, 2, 9, 7, 5, 4, 10, 8, 3, 12, 13, 15, 16},
    {0, 4, 6, 7, 1, 5, 9, 3, 10, 8, 15, 14, 12, 16},
    {10, 2, 9, 11, 7, 4, 3, 0, 1, 8, 12, 15, 13, 17},
    {8, 10, 5, 2, 11, 1, 7, 4, 6, 9, 14, 15, 13, 17},
    {5, 0, 8, 6, 1, 11, 10, 3, 9, 2, 12, 15, 13, 17},
    {8, 4, 3, 6, 9, 5, 1, 10, 0, 7, 13, 12, 15, 18},
    {6, 4, 5, 10, 3, 11, 8, 2, 9, 0, 15, 14, 12, 16},
    {10, 7, 2, 1, 8, 3, 11, 4, 0, 9, 15, 12, 14, 16},
    {5, 9, 8, 6, 0, 2, 3, 7, 1, 11, 14, 15, 12, 16},
};
const std::vector<std::vector<int>> kSeed12345 = {
    {2, 7, 9, 8, 10, 1, 5, 3, 4, 0, 13, 14, 12, 17},
    {7, 0, 4, 11, 1, 8, 2, 5, 10, 9, 13, 15, 12, 16},
    {6, 8, 10, 2, 1, 9, 0, 3, 5, 7, 12, 15, 13, 17},
    {5, 9, 10, 7, 6, 2, 3, 4, 8, 1, 12, 13, 15, 16},
    {10, 6, 7, 11, 4, 0, 5, 2, 1, 8, 15, 13, 12, 17},
    {5, 4, 9, 0, 11, 10, 6, 2, 1, 8, 14, 13, 12, 16},
    {7, 4, 11, 9, 1, 2, 8, 5, 0, 3, 12, 14, 13, 17},
    {11, 10, 1, 3, 7, 4, 6, 0, 2, 5, 14, 15, 12, 18},
    {2, 8, 3, 7, 11, 0, 5, 1, 4, 6, 15, 12, 13, 17},
};

TEST_F(UserOptionsDecksTest, SealedPoolsFollowTheSlotSeed)
{
    // Seed 0 shares the table of seed 1: a slot whose seed was never set draws as if it were 1.
    struct Case {
        uint32_t seed;
        const std::vector<std::vector<int>>* golden;
    } cases[] = {{0, &kSeed1}, {1, &kSeed1}, {12345, &kSeed12345}};
    for (const Case& c : cases) {
        Player owner;
        // 99 is 0x63, so a deck box taken from this number instead of the persona could not pass
        // for the 0x34 expected below.
        owner.cloudNumber = 99;
        UserOptions o(&owner);
        o.SetU32(OptionsAt::PERSONA, 0x1234);
        SetSeed(o, 5, c.seed);
        SetSeed(o, 9, c.seed);
        ASSERT_TRUE(o.UnlockSealedDeck(5));
        ASSERT_TRUE(o.UnlockSealedDeck(9));
        EXPECT_EQ(Pool(o, 5), *c.golden) << "seed " << c.seed;
        EXPECT_EQ(Pool(o, 9), Pool(o, 5)) << "two slots of one seed";
        const DeckRecord* r = o.FindDeck(5);
        // Nine boosters are drawn at once but only six are granted at first; wins raise the count
        // later.
        EXPECT_EQ(r->boosterCount, 6);
        EXPECT_EQ(r->deckBox, 0x34) << "the low byte of the persona";
        EXPECT_EQ(o.Byte(OptionsAt::LAST_BOOSTER), 255) << "no booster opened yet";
        EXPECT_TRUE(o.IsSealedSlotUnlocked(9));
        EXPECT_FALSE(o.UnlockSealedDeck(5)) << "a slot is unlocked once";
    }
    UserOptions o(nullptr);
    EXPECT_FALSE(o.UnlockSealedDeck(40));
    EXPECT_FALSE(o.UnlockSealedDeck(-1));
}

// The pool's split by rarity is kept from one draw to the next only while the pool definition
// is the one in use: a new one read in its place is split again.
TEST_F(UserOptionsDecksTest, ANewPoolDefinitionIsSplitAfresh)
{
    UserOptions o(nullptr);
    SetSeed(o, 5, 1);
    ASSERT_TRUE(o.UnlockSealedDeck(5));
    EXPECT_EQ(Pool(o, 5), kSeed1);
    // Drawing again for a slot that has its boosters replaces them with the same ones, since the
    // seed is unchanged.
    ASSERT_TRUE(o.GenerateSealedPool(5));
    EXPECT_EQ(Pool(o, 5), kSeed1) << "drawn again from the kept split";
    VOR::CDeckTable::Instance().ReadDeckText(
        R"(<Deck uid="78" version="2"><Card name="C00"/><Card name="C01"/><Card name="U00"/><Card name="R00"/></Deck>)",
        "Q77_SEALED_POOL.xml", -1);
    // The new definition has the uid and file name of the old one but only two commons where ten
    // are needed. If the earlier split were still in use, this draw would succeed.
    EXPECT_FALSE(o.GenerateSealedPool(5)) << "the new pool is short of commons";
}

// A pool short of a rarity is refused (two uncommons cannot give three different ones a booster:
// the draw would never end); a pool with rares but no mythic, or the reverse, gives every booster
// its last card from the list it has.
TEST_F(UserOptionsDecksTest, APoolIsDrawnFromTheRaritiesItHas)
{
    // Ten commons and three uncommons are exactly what one booster takes, so the cases that draw
    // also show that the smallest sufficient pool is accepted.
    const std::string commons = R"(<Card name="C00"/><Card name="C01"/><Card name="C02"/><Card name="C03"/><Card name="C04"/>
        <Card name="C05"/><Card name="C06"/><Card name="C07"/><Card name="C08"/><Card name="C09"/>)";
    const std::string uncommons = R"(<Card name="U00"/><Card name="U01"/><Card name="U02"/>)";
    struct Case {
        const char* what;
        std::string cards;
        const char* fault; // null: boosters are drawn
        const char* last;  // the card every booster ends with
    } cases[] = {
        {"two uncommons", commons + R"(<Card name="U00"/><Card name="U01"/><Card name="R00"/><Card name="M00"/>)", "2 uncommon cards, 3 needed",
         nullptr},
        {"nine commons", R"(<Card name="C00"/><Card name="C01"/>)" + uncommons + R"(<Card name="R00"/>)", "2 common cards, 10 needed", nullptr},
        {"neither rare nor mythic", commons + uncommons, "no rare or mythic card", nullptr},
        {"no mythic", commons + uncommons + R"(<Card name="R00"/>)", nullptr, "R00"},
        {"no rare", commons + uncommons + R"(<Card name="M00"/>)", nullptr, "M00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that a pool definition read earlier cannot be found in place
        // of this one.
        VOR::CDeckTable::Instance().Clear();
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText("<Deck uid=\"78\" version=\"2\">" + c.cards + "</Deck>", "Q77_SEALED_POOL.xml", -1));
        const auto pool = DeckRecord::FindSealedPoolDefinition();
        ASSERT_NE(pool, nullptr);
        UserOptions o(nullptr);
        // Unlocking succeeds even when the pool is refused: the slot gets its record, its boosters
        // stay empty and the reason goes to DeckReports.
        ASSERT_TRUE(o.UnlockSealedDeck(2));
        const DeckRecord* r = o.FindDeck(2);
        if (c.fault) {
            EXPECT_EQ(r->BoosterSize(0), 0);
            ASSERT_FALSE(o.DeckReports().empty());
            EXPECT_NE(o.DeckReports().back().find(c.fault), std::string::npos) << o.DeckReports().back();
            continue;
        }
        EXPECT_TRUE(o.DeckReports().empty());
        for (const DeckCardVector& b : r->boosters) {
            ASSERT_EQ(b.size(), 14u);
            std::wstring name;
            // Compared by name, because R00 and M00 are each the fourteenth card listed in their
            // own case, and a position alone would not tell them apart.
            ASSERT_TRUE(DeckCardList(pool.get()).GetName(b.back().card, name));
            // Widens the name character by character, which is enough for plain ASCII card names.
            EXPECT_EQ(name, std::wstring(c.last, c.last + std::strlen(c.last)));
        }
    }
}

// Without a pool definition every sealed slot of every profile read is reported as having no
// boosters, but the script log says so once a run, not once a slot and load.
TEST_F(UserOptionsDecksTest, AMissingPoolIsReportedForEachSlotAndLoggedOnce)
{
    const std::filesystem::path log = root / "SCRIPT_LOG.TXT";
    ASSERT_TRUE(qv_ScriptLog_SetPath(log.string().c_str()));
    VOR::CDeckTable::Instance().Clear();
    UserOptions o(nullptr);
    ASSERT_TRUE(o.UnlockSealedDeck(0));
    ASSERT_TRUE(o.UnlockSealedDeck(1));
    EXPECT_EQ(o.FindDeck(1)->BoosterSize(0), 0);
    // Copies the deck records into the stored blocks. A snapshot taken without this call would not
    // hold the two slots just unlocked.
    o.WriteDeckTables();
    const std::vector<uint8_t> progress = o.SnapshotProgress();
    for (int load = 0; load < 2; ++load) {
        // A new object for each load: the reports start afresh with it, while the limit of one log
        // line has to hold across objects.
        UserOptions back(nullptr);
        ASSERT_TRUE(back.RestoreProgress({static_cast<uint32_t>(progress.size()), progress.data()}));
        back.ReadDeckTables();
        EXPECT_EQ(back.DeckReports(), (std::vector<std::string>{"no sealed pool definition: slot 0 has no boosters",
                                                                "no sealed pool definition: slot 1 has no boosters"}));
    }
    qv_ScriptLog_Close();
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) lines += line.find("no sealed pool definition") != std::string::npos;
    // Two reports come from the unlocks above and two from each of the two loads.
    EXPECT_EQ(lines, 1) << "six reports, one line";
}

TEST_F(UserOptionsDecksTest, BoostersOpenAndWinsAreRecordedOnce)
{
    UserOptions o(nullptr);
    ASSERT_TRUE(o.UnlockSealedDeck(4));
    ASSERT_TRUE(o.OpenNextBooster(4));
    ASSERT_TRUE(o.OpenNextBooster(4));
    // The pointer is kept across the calls below, so recording a win must change the record in
    // place and not replace it.
    DeckRecord* r = o.FindDeck(4);
    EXPECT_EQ(r->SideboardSize(), 28);
    // Opened boosters are appended to the sideboard in order: the first fills places 0 to 13, so
    // place 14 holds the first card of the second.
    EXPECT_EQ(r->sideboard[14].card, r->boosters[1][0].card);
    EXPECT_EQ(o.GetLastOpenedBooster(4), 1);
    // The cases run in order on one record. Matches are 0 to 7, so 8 and -1 are refused. The first
    // win of match 0 raises the count from 6 to 7, the same win again adds nothing, and match 7 is
    // recorded without a booster.
    struct Case {
        int32_t match;
        bool addBooster, result;
        int boosters;
    } cases[] = {{8, true, false, 6}, {0, true, true, 7}, {0, true, false, 7}, {7, false, true, 7}, {-1, true, false, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(o.RecordSealedWin(4, c.match, c.addBooster), c.result) << c.match;
        EXPECT_EQ(r->boosterCount, c.boosters) << c.match;
    }
    EXPECT_TRUE(o.IsSealedMatchWon(4, 7));
    EXPECT_FALSE(o.IsSealedMatchWon(4, 8));
    EXPECT_FALSE(o.RecordSealedWin(30, 0, true)) << "no record for the slot";
    EXPECT_EQ(o.Byte(OptionsAt::LAST_BOOSTER), 1);
}

TEST_F(UserOptionsDecksTest, UnlocksTakeEveryLeadingCopyAndRaiseAwards)
{
    // One list holds every kind of award: achievements keep their id, other kinds get it negated.
    // Deck unlocks are kept only for deck 900, so those of other decks do not disturb the counts.
    std::vector<std::pair<int32_t, float>> awards;
    UserOptions::SetAwardHook([&awards](Player*, DeckAward kind, int32_t id, float progress) {
        if (kind != DeckAward::DeckUnlocked || id == 900) awards.emplace_back(kind == DeckAward::Achievement ? id : -id, progress);
    });
    UserOptions o(nullptr);
    std::shared_ptr<VOR::CDeckDefinition> red = VOR::CDeckTable::Instance().FindDeck(L"RED");
    // Drops whatever creating the options raised, since the constructor itself can unlock decks.
    awards.clear();
    ASSERT_TRUE(o.UnlockDeck(red.get(), false));
    EXPECT_EQ(qv_Player_ReadU16(o.OptionsBlock().data() + OptionsAt::JUST_DECK), 900);
    EXPECT_FALSE(o.UnlockDeck(red.get(), false));
    // The new deck is reported once, for the unlock metrics (an owned one is not).
    EXPECT_EQ(std::count(awards.begin(), awards.end(), std::pair<int32_t, float>{-900, 0.0f}), 1);
    // UnlockNextCard works on the current deck, so this has to be set first.
    o.SetU32(OptionsAt::CURRENT_DECK, 900);
    awards.clear();
    ASSERT_TRUE(o.UnlockNextCard());
    const DeckRecord* r = o.FindDeckExtra(900);
    // Both copies of R00 (indices 4 and 5) come in; M00 is another card and waits.
    EXPECT_EQ(r->MainSize(), 6);
    EXPECT_EQ(r->main[4], (DeckCardEntryRef{4, 1}));
    EXPECT_EQ(r->main[5], (DeckCardEntryRef{5, 1}));
    EXPECT_EQ(r->lockedGroups[0], (DeckCardVector{{6, 0}}));
    // Copies are counted, not distinct cards: one unlock of R00 adds 2, which gives the progress 2
    // / 50 checked below.
    EXPECT_EQ(r->unlockedCount, 2);
    EXPECT_EQ(o.JustUnlocked(), (std::array<uint8_t, 2>{1, 0}));
    EXPECT_EQ(o.U32(OptionsAt::JUST_CARD_DECK), 900u);
    EXPECT_EQ(o.Byte(OptionsAt::JUST_CARD_INDEX), 4);
    EXPECT_EQ(o.Byte(OptionsAt::JUST_CARD_COUNT), 2);
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_EQ(awards[0], (std::pair<int32_t, float>{-15, 2.0f / 50.0f})) << "progress towards 50 cards";

    // The promo group (2) leaves the just-unlocked fields empty.
    ASSERT_TRUE(o.UnlockCardGroup(900, 4, nullptr));
    EXPECT_EQ(o.U32(OptionsAt::JUST_CARD_DECK), 0u);
    EXPECT_EQ(o.Byte(OptionsAt::JUST_CARD_MARKER), 1);
    EXPECT_EQ(o.Byte(OptionsAt::JUST_CARD_INDEX), 0);
    EXPECT_EQ(o.Byte(OptionsAt::JUST_CARD_COUNT), 0);
    EXPECT_TRUE(r->ContainsCard(7));

    // Thresholds: 30 cards in one deck, 50 over all decks.
    DeckRecord* w = o.FindDeckExtra(900);
    // One more card makes 50. The deck jumps past 30 without ever standing at it, so award 6 has
    // to be raised at 30 or more, not at exactly 30.
    w->unlockedCount = 49;
    w->lockedGroups[0] = {{6, 0}};
    awards.clear();
    ASSERT_TRUE(o.UnlockNextCard());
    EXPECT_EQ(awards, (std::vector<std::pair<int32_t, float>>{{6, 0.0f}, {15, 0.0f}}));
    // M00 was the last card of the locked group, so the call now reports that it did nothing.
    EXPECT_FALSE(o.UnlockNextCard()) << "nothing left to unlock";
}

TEST_F(UserOptionsDecksTest, TenBaseDecksAndPackWins)
{
    std::vector<int32_t> awards;
    UserOptions::SetAwardHook([&awards](Player*, DeckAward kind, int32_t id, float) {
        if (kind == DeckAward::Achievement) awards.push_back(id);
    });
    // Read before the options are created, since the constructor looks for the always-available
    // deck in the table. Only deck 1000 is marked so; the others have to be unlocked.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText("<Deck uid=\"" + std::to_string(1000 + i) + "\"" +
                                                                 (i == 0 ? " always_available=\"true\"" : "") + "><Card name=\"C00\"/></Deck>",
                                                             "BASE" + std::to_string(i) + ".xml", 0));
    UserOptions o(nullptr);
    EXPECT_EQ(o.U32(OptionsAt::CURRENT_DECK), 1000u) << "the always-available deck becomes current";
    EXPECT_TRUE(o.FindDeckExtra(1000)->flags & DECK_FLAG_ALWAYS);
    EXPECT_EQ(qv_Player_ReadU16(o.OptionsBlock().data() + OptionsAt::JUST_DECK), 0) << "always-available leaves it alone";
    // Nine unlocks and deck 1000, owned from the start, make ten: the always-available deck counts
    // towards the award.
    for (int i = 1; i < 10; ++i) o.UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(1000 + i).get(), false);
    EXPECT_EQ(awards, std::vector<int32_t>{20}) << "at the tenth base deck";
    for (int i = 0; i < 10; ++i) o.FindDeckExtra(static_cast<uint32_t>(1000 + i))->flags |= DECK_FLAG_WON;
    EXPECT_TRUE(o.HasWonWithAllPackDecks(0));
    o.UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(1010).get(), false);
    o.FindDeckExtra(1010)->flags |= DECK_FLAG_WON;
    // The count must match exactly: an eleventh deck makes the answer false although it is won
    // too. The award list below also stays at one entry.
    EXPECT_FALSE(o.HasWonWithAllPackDecks(0)) << "eleven base decks are not the ten";
    EXPECT_EQ(awards, std::vector<int32_t>{20});
    // Each pack has its own number of decks: 5 for pack 1, 8 for pack 2 and 23 for pack 5. One
    // deck fewer is not enough, even with every owned deck won.
    struct Case {
        int32_t pack, decks;
        bool won;
    } cases[] = {{1, 5, true}, {1, 4, false}, {2, 8, true}, {5, 23, true}, {5, 22, false}};
    for (const Case& c : cases) {
        UserOptions p(nullptr);
        // Pack decks by hand: the records the stored tables would give.
        p.ReleaseDecks();
        for (int i = 0; i < c.decks; ++i) {
            DeckRecord r;
            r.kind = DECK_KIND_CONSTRUCTED;
            r.uid = 5000 + i;
            r.contentPack = static_cast<uint16_t>(c.pack);
            r.flags = DECK_FLAG_WON;
            p.ImportDeck(r);
        }
        EXPECT_EQ(p.HasWonWithAllPackDecks(c.pack), c.won) << c.pack << " " << c.decks;
    }
    UserOptions empty(nullptr);
    empty.ReleaseDecks();
    // Owning no deck must not pass as having won with all of them.
    EXPECT_FALSE(empty.HasWonWithAllPackDecks(0));
}

TEST_F(UserOptionsDecksTest, TablesRoundTripThroughTheBlocks)
{
    UserOptions o(nullptr);
    std::shared_ptr<VOR::CDeckDefinition> red = VOR::CDeckTable::Instance().FindDeck(L"RED");
    ASSERT_TRUE(o.UnlockDeck(red.get(), false));
    DeckRecord* owned = o.FindDeckExtra(900);
    // Given out of order on purpose. The stored table keeps a bit for each card and so loses the
    // order; the lists come back in rising index.
    owned->main = {{3, 1}, {1, 1}};
    owned->sideboard = {{2, 1}, {0, 1}};
    owned->SetLandCounts({0, 0, 0, 17, 1}, true);
    // Set before the unlock, and again by hand in the object that reads the tables back.
    SetSeed(o, 3, 777);
    ASSERT_TRUE(o.UnlockSealedDeck(3));
    o.OpenNextBooster(3);
    DeckRecord* sealed = o.FindDeck(3);
    sealed->MoveToMain(sealed->sideboard[5].card);
    // The character lies above U+FFFF, so it takes two UTF-16 units but one 32-bit wchar_t. A name
    // cut or converted unit by unit would not come back equal.
    sealed->SetName(L"Ember \U0001F525 pool");
    sealed->SetLandCounts({0, 0, 0, 8, 9}, true);
    // 0.625 is 5/8, exact in a float, so the comparison after reading can ask for equality.
    sealed->strength = 0.625f;
    sealed->backgroundArtId = 501;
    const std::vector<std::vector<int>> boosters = Pool(o, 3);
    o.WriteDeckTables();
    // An entry with boosterCount 0 is empty whatever else it holds.
    std::vector<uint8_t> progress = o.SnapshotProgress();
    progress[ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * 7 + 128] = 4;
    progress[ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * 7 + 129] = 1;
    const std::vector<uint8_t> options = o.SnapshotOptions();

    UserOptions back(nullptr);
    // Seeds belong to the options block, and only the progress block is restored here. Without
    // this line the slot would draw the boosters of seed 0 and not those of 777.
    SetSeed(back, 3, 777);
    ASSERT_TRUE(back.RestoreProgress({static_cast<uint32_t>(progress.size()), progress.data()}));
    back.ReadDeckTables();
    const DeckRecord* r = back.FindDeckExtra(900);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->main, (DeckCardVector{{1, 1}, {3, 1}})) << "lists come back sorted";
    EXPECT_EQ(r->sideboard, (DeckCardVector{{0, 1}, {2, 1}}));
    EXPECT_EQ(r->landCounts, (std::array<uint8_t, 5>{0, 0, 0, 17, 1}));
    EXPECT_EQ(r->manualLands, 1);
    // Cards 4 to 7 of RED were never unlocked, so they return to the locked groups and not to the
    // main deck or sideboard.
    EXPECT_EQ(r->LockedSize(), 4);
    const DeckRecord* s = back.FindDeck(3);
    ASSERT_NE(s, nullptr);
    // One booster of 14 was opened and one card moved to the main deck, which leaves 13.
    EXPECT_EQ(s->MainSize(), 1);
    EXPECT_EQ(s->SideboardSize(), 13);
    for (const DeckCardEntryRef& e : s->sideboard) EXPECT_EQ(e.unlocked, 1) << "sealed cards read back unlocked";
    EXPECT_EQ(std::wstring(s->Name()), L"Ember \U0001F525 pool");
    // The one card of the main deck and 8 + 9 lands; the sideboard is not counted.
    EXPECT_EQ(s->totalCards, 18);
    EXPECT_EQ(s->strength, 0.625f);
    EXPECT_EQ(s->backgroundArtId, 501);
    EXPECT_EQ(s->boosterCount, 6);
    EXPECT_EQ(Pool(back, 3), boosters) << "boosters come again from the seed";
    EXPECT_EQ(back.FindDeck(7), nullptr);
    // Each deck read back stands at its save point: unchanged, and Revert keeps it as read.
    for (DeckRecord* read : {back.FindDeckExtra(900), back.FindDeck(3)}) {
        EXPECT_FALSE(read->HasChangedSinceSavePoint()) << read->uid;
        // Copied before the restore, which may rewrite the record's own lists.
        const DeckCardVector main = read->main, sideboard = read->sideboard;
        const std::array<uint8_t, 5> lands = read->landCounts;
        read->RestoreSavePoint();
        EXPECT_EQ(read->main, main) << read->uid;
        EXPECT_EQ(read->sideboard, sideboard) << read->uid;
        EXPECT_EQ(read->landCounts, lands) << read->uid;
    }

    // The summaries alone give the owned deck back, with the cards unlocked into it.
    std::vector<uint8_t> withUnlocks = options;
    withUnlocks[6] = 2; // the first summary's unlockedCount: both copies of R00
    // Restored from the options block only, so no deck table is at hand: card lists have to come
    // from the deck definitions, and the unlocked cards from the count.
    UserOptions summaries(nullptr);
    ASSERT_TRUE(summaries.RestoreOptions({static_cast<uint32_t>(withUnlocks.size()), withUnlocks.data()}));
    summaries.RebuildFromSummaries();
    ASSERT_NE(summaries.FindDeckExtra(900), nullptr);
    EXPECT_TRUE(summaries.FindDeckExtra(900)->ContainsCard(4));
    EXPECT_TRUE(summaries.FindDeckExtra(900)->ContainsCard(5));
    // A count of 2 is used up by the two copies of R00, so M00 stays locked.
    EXPECT_FALSE(summaries.FindDeckExtra(900)->ContainsCard(6));
    EXPECT_NE(summaries.FindDeck(3), nullptr) << "the unlocked sealed slot";
}

TEST_F(UserOptionsDecksTest, DamagedCountsAreClampedAndReported)
{
    UserOptions o(nullptr);
    std::vector<uint8_t> progress = o.SnapshotProgress();
    // The table has room for 23 decks, so a count of 200 must be cut down before any entry is
    // read.
    qv_Player_WriteU32(progress.data() + ProgressAt::OWNED_COUNT, 200);
    for (int k = 0; k < 23; ++k) {
        uint8_t* e = progress.data() + ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * static_cast<size_t>(k);
        qv_Player_WriteU32(e, static_cast<uint32_t>(2000 + k));
        e[6] = 255; // more entries than bits: only the set bits come back
        // 0x81 has bits 0 and 7 set, so the main deck reads back as cards 0 and 7, whatever the
        // count of 255 claims.
        e[9] = 0x81;
        e[29] = 0x81;
    }
    o.SetByte(OptionsAt::SEALED_SLOT, 200);
    o.SetByte(OptionsAt::OWNED_DECK_COUNT, 90);
    // Restoring the progress leaves the two damaged option bytes above as they are, so
    // ReadDeckTables meets all the damage at once.
    ASSERT_TRUE(o.RestoreProgress({static_cast<uint32_t>(progress.size()), progress.data()}));
    o.ReadDeckTables();
    EXPECT_EQ(o.OwnedDecks().size(), 23u);
    EXPECT_EQ(o.FindDeckExtra(2000)->main, (DeckCardVector{{0, 1}, {7, 1}}));
    EXPECT_EQ(o.Byte(OptionsAt::SEALED_SLOT), 0);
    EXPECT_EQ(o.Byte(OptionsAt::OWNED_DECK_COUNT), 23);
    // One report for each of the three fields cut down: 200 owned decks, sealed slot 200 and deck
    // count 90. The 255 in the entries adds none.
    EXPECT_EQ(o.DeckReports().size(), 3u);
    o.ReadDeckTables();
    // Reading replaces the records. If it added to them, the second read would give 46.
    EXPECT_EQ(o.OwnedDecks().size(), 23u) << "a second read gives the same";

    // Card indices past the 80-card bitset and a 24th deck are left out of the tables, reported.
    UserOptions w(nullptr);
    for (int k = 0; k < 24; ++k) {
        DeckRecord r;
        r.kind = DECK_KIND_CONSTRUCTED;
        r.uid = 3000 + k;
        // 79 is the last index the bitset holds and 80 the first beyond it.
        r.main = {{80, 1}, {79, 1}};
        w.ImportDeck(r);
    }
    w.WriteDeckTables();
    // Looks at the low byte of the count only, which is enough for a number this small.
    EXPECT_EQ(w.SnapshotProgress()[ProgressAt::OWNED_COUNT], 23);
    // The 23 decks written each report card 80, and the deck that found no room is reported once:
    // 23 + 1.
    EXPECT_EQ(w.DeckReports().size(), 24u);
    UserOptions wb(nullptr);
    std::vector<uint8_t> wp = w.SnapshotProgress();
    wb.RestoreProgress({static_cast<uint32_t>(wp.size()), wp.data()});
    wb.ReadDeckTables();
    EXPECT_EQ(wb.FindDeckExtra(3000)->main, (DeckCardVector{{79, 1}}));
}

} // namespace
