// Deck records: moves, the save point, booster counts, the card limit with worked-out lands,
// unlocks into locked groups, land totals of sealed decks and the default name.
#include "game/player/DeckRecord.h"

#include "game/player/DeckFixture.h"

#include "engine/data/TextTable.h"

#include <gtest/gtest.h>

namespace {

class DeckRecordTest : public deck_test::DeckFixture {};

// Builds a list of entries that share one unlocked flag, which is 1 unless the caller passes
// another value.
DeckCardVector Cards(std::initializer_list<int> indices, uint8_t unlocked = 1)
{
    DeckCardVector v;
    for (int i : indices) v.push_back({static_cast<uint8_t>(i), unlocked});
    return v;
}

TEST_F(DeckRecordTest, MovesTakeTheFirstCopyAndAppend)
{
    DeckRecord r;
    r.main = Cards({1, 2});
    r.sideboard = Cards({5, 7, 5});
    // Marks the first of the two copies of card 5 as locked, so the flag shows which copy was
    // moved.
    r.sideboard[0].unlocked = 0;
    ASSERT_TRUE(r.MoveToMain(5));
    EXPECT_EQ(r.main, (DeckCardVector{{1, 1}, {2, 1}, {5, 0}})) << "the first copy, with its flag, at the end";
    EXPECT_EQ(r.sideboard, Cards({7, 5}));
    // A card that is not in the sideboard gives false and moves nothing.
    EXPECT_FALSE(r.MoveToMain(9));
    EXPECT_TRUE(r.MoveToSideboard(1));
    EXPECT_EQ(r.sideboard, Cards({7, 5, 1}));
    // Changes the flag of the entry already in the main list; the card keeps its place.
    r.MarkUnlocked(5);
    EXPECT_EQ(r.main.back().unlocked, 1);
}

TEST_F(DeckRecordTest, SavePointIgnoresOrder)
{
    DeckRecord r;
    r.main = Cards({1, 2, 3});
    r.sideboard = Cards({4});
    r.SetSavePoint();
    r.MoveToSideboard(1);
    EXPECT_TRUE(r.HasChangedSinceSavePoint());
    r.MoveToMain(1);
    EXPECT_FALSE(r.HasChangedSinceSavePoint()) << "same cards in another order";
    r.SetLandCounts({1, 0, 0, 0, 0}, true);
    EXPECT_TRUE(r.HasChangedSinceSavePoint());
    // The land counts return to their saved values, but the manual flag set along with them does
    // not.
    r.RestoreSavePoint();
    EXPECT_FALSE(r.HasChangedSinceSavePoint());
    EXPECT_EQ(r.flags & DECK_FLAG_MANUAL_LANDS, DECK_FLAG_MANUAL_LANDS) << "restoring leaves the flags";
}

TEST_F(DeckRecordTest, BoosterCountsAndAccessorsOutOfRange)
{
    // A booster holds 14 cards, so 28 + 14 cards mean 3 opened. With only 2 boosters in the record
    // the number left stops at 0 instead of going negative, and 13 cards do not yet count as an
    // opened booster.
    struct Case {
        int main, side, boosterCount, opened, left;
    } cases[] = {{28, 14, 6, 3, 3}, {28, 14, 2, 3, 0}, {0, 0, 6, 0, 6}, {13, 0, 1, 0, 1}};
    for (const Case& c : cases) {
        DeckRecord r;
        r.main.assign(static_cast<size_t>(c.main), {1, 1});
        r.sideboard.assign(static_cast<size_t>(c.side), {2, 0});
        r.boosterCount = static_cast<uint8_t>(c.boosterCount);
        EXPECT_EQ(r.OpenedBoosters(), c.opened) << c.main << "+" << c.side;
        EXPECT_EQ(r.BoostersLeft(), c.left) << c.main << "+" << c.side;
    }
    DeckRecord r;
    r.main = Cards({4});
    r.lockedGroups[1] = Cards({8}, 0);
    r.lockedGroups[2] = Cards({9}, 0);
    // Out-of-range positions give -1 for a card and 0 for a flag, size or count, so callers need
    // no bounds check before these queries.
    EXPECT_EQ(DeckRecord::CardAt(r.main, 1), -1);
    EXPECT_EQ(DeckRecord::UnlockedAt(r.main, -1), 0);
    EXPECT_EQ(r.BoosterCardAt(9, 0), -1);
    EXPECT_EQ(r.BoosterSize(9), 0);
    // Positions run on across the locked groups: card 8 in group 1 is position 0, card 9 in group
    // 2 is position 1, and 2 is past the end.
    EXPECT_EQ(r.LockedCardAt(1), 9);
    EXPECT_EQ(r.LockedCardAt(2), -1);
    EXPECT_EQ(r.LandCount(5), 0);
    EXPECT_EQ(r.ColourCount(6), 0);
    EXPECT_TRUE(r.HasNoLands());
}

TEST_F(DeckRecordTest, CardLimitCountsWorkedOutLands)
{
    // Deck 900's cards are red and green: 55 of them want lands for a deck of 60.
    struct Case {
        int main;
        bool over;
    } cases[] = {{55, true}, {54, false}};
    for (const Case& c : cases) {
        DeckRecord r;
        r.kind = DECK_KIND_CONSTRUCTED;
        r.uid = 900;
        r.main.assign(static_cast<size_t>(c.main), {0, 1});
        r.SetManualLands(true);
        // With 45 lands the totals are 100 and 99, one on each side of the limit.
        r.SetLandCounts({0, 0, 0, 45, 0}, true);
        EXPECT_EQ(r.IsOverCardLimit(), c.over) << c.main;
    }
    DeckRecord automatic;
    automatic.kind = DECK_KIND_CONSTRUCTED;
    automatic.uid = 900;
    automatic.main = Cards({1, 3});
    EXPECT_FALSE(automatic.IsOverCardLimit());
    // No lands were set by hand. Two cards leave 58 places, and both cards are red, so red gets
    // every land.
    EXPECT_EQ(automatic.LandTotal(), 58) << "lands fill the deck to 60";
    EXPECT_EQ(automatic.LandCount(VOR::LAND_RED), 58);
    EXPECT_EQ(automatic.manualLands, 0);
    DeckRecord missing;
    missing.uid = 12345;
    EXPECT_TRUE(missing.IsOverCardLimit()) << "no definition to work lands out from";
}

TEST_F(DeckRecordTest, DefinitionGivesMainAndLockedGroups)
{
    std::shared_ptr<VOR::CDeckDefinition> red = VOR::CDeckTable::Instance().FindDeck(L"RED");
    ASSERT_NE(red, nullptr);
    DeckRecord r;
    ASSERT_TRUE(r.InitFromDefinition(*red));
    EXPECT_EQ(r.kind, DECK_KIND_CONSTRUCTED);
    // The definition's four default cards start in the main list as unlocked, while the unlockable
    // ones wait in groups 0 and 2 with flag 0.
    EXPECT_EQ(r.main, Cards({0, 1, 2, 3}));
    EXPECT_EQ(r.lockedGroups[0], Cards({4, 5, 6}, 0));
    EXPECT_EQ(r.lockedGroups[2], Cards({7}, 0));
    bool side = true;
    // Takes card 5 out of locked group 0 and adds it at the end of the main list. A second try
    // fails because the group no longer holds it.
    ASSERT_TRUE(r.UnlockCard(0, 5, false, &side));
    EXPECT_FALSE(side);
    EXPECT_EQ(r.main.back(), (DeckCardEntryRef{5, 0}));
    EXPECT_EQ(r.unlockedCount, 1);
    EXPECT_FALSE(r.UnlockCard(0, 5, false));
    // A deck already over 99 cards takes an unlocked card into the sideboard.
    r.SetLandCounts({0, 0, 0, 99, 0}, true);
    // Five main cards and 99 lands make 104, so card 6 goes to the sideboard and the last argument
    // reports that.
    ASSERT_TRUE(r.UnlockCard(0, 6, false, &side));
    EXPECT_TRUE(side);
    EXPECT_EQ(r.sideboard.back().card, 6);
    // A locked entry left in the lists is dropped and the default cards come back.
    r.RebuildLockedGroups();
    EXPECT_EQ(r.main, Cards({0, 1, 2, 3}));
    // Cards 5 and 6 still carried flag 0 in the main list and sideboard, so both return to their
    // group beside card 4.
    EXPECT_EQ(r.lockedGroups[0], Cards({4, 5, 6}, 0));
    r.MoveToSideboard(0);
    r.MoveToSideboard(2);
    ASSERT_TRUE(r.ResetToDefault());
    EXPECT_EQ(r.main, Cards({0, 1, 2, 3})) << "main goes to the sideboard, then the default list comes back in its order";
    EXPECT_TRUE(r.sideboard.empty());
}

TEST_F(DeckRecordTest, SealedTotalsAndProfileCopy)
{
    DeckRecord r;
    r.InitSealed(3);
    EXPECT_EQ(r.flags, DECK_FLAG_MANUAL_LANDS);
    // 23 cards and 17 lands give the total of 40; the card in locked group 1 is not part of it.
    r.main.assign(23, {1, 0});
    r.SetLandCounts({8, 0, 0, 9, 0}, true);
    r.lockedGroups[1] = Cards({2});
    r.UpdateSealedLandCounts();
    EXPECT_EQ(r.totalCards, 40);
    r.UpdateColourDistribution();
    EXPECT_EQ(r.ColourCount(3), 23) << "card 1 of the pool is red";
    // The copy keeps the main list but drops the locked groups and the worked-out total, so
    // neither may be relied on after copying.
    const DeckRecord copy = r.CopyForProfile();
    EXPECT_EQ(copy.kind, DECK_KIND_COPY);
    EXPECT_TRUE(copy.lockedGroups[1].empty());
    EXPECT_EQ(copy.main, r.main);
    EXPECT_EQ(copy.totalCards, 0);
}

TEST_F(DeckRecordTest, DefaultNameIsCutTo63Characters)
{
    qv_TextTable_AddText(qv_TextTable_Instance(), L"UI_DEFAULT_DECK_NAME", std::wstring(80, L'n'));
    DeckRecord r;
    EXPECT_EQ(std::wstring(r.Name()), std::wstring(63, L'n'));
    qv_TextTable_AddText(qv_TextTable_Instance(), L"UI_DEFAULT_DECK_NAME", L"My deck");
    // Asks a new record, so the answer cannot come from a name that the first one already holds.
    EXPECT_EQ(std::wstring(DeckRecord().Name()), L"My deck");
}

TEST_F(DeckRecordTest, BackgroundPrefersAnUnusedRare)
{
    DeckRecord r;
    r.InitSealed(0);
    // Indices 16, 17 and 18 are R00, R01 and M00 with art ids 501, 502 and 601. Card 0 is a common
    // and adds no id, while the "M" card counts as a rare.
    r.boosters[0] = Cards({16, 0, 17});
    r.boosters[1] = Cards({18});
    EXPECT_EQ(r.RareArtIds(), (std::vector<int32_t>{501, 502, 601}));
    r.ChooseBackground({});
    EXPECT_EQ(r.backgroundArtId, 501);
    // The list names backgrounds already in use. 501 and 502 are both in it, so 601 is the one
    // rare left.
    r.ChooseBackground({0, 501, 502});
    EXPECT_EQ(r.backgroundArtId, 601);
    // Clears the earlier choice so that the counts alone decide: 501 is used once, 502 and 601
    // twice each.
    r.backgroundArtId = 0;
    r.ChooseBackground({501, 502, 502, 601, 601});
    EXPECT_EQ(r.backgroundArtId, 501) << "the least used when every rare is taken";
    r.ChooseBackground({501, 502, 601});
    EXPECT_EQ(r.backgroundArtId, 501) << "a chosen background stays";
}

} // namespace
