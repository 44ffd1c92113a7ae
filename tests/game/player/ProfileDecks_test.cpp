// A player's decks in the profile: an edited deck and a sealed slot saved with the profile come
// back in a fresh set of slots, and the rules' deck questions answer from them.
#include "game/player/PlayerData.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "game/player/DeckFixture.h"

#include "ProfileTestKit.h"

#include "rules/duel/Player.h"
#include "tests/rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <ranges>

namespace {

class ProfileDecksTest : public deck_test::DeckFixture {};

// The first slot table is destroyed before the second is built, so what the second half finds has
// come back through the saved profile and not from objects still in memory.
TEST_F(ProfileDecksTest, EditedAndSealedDecksSurviveTheProfile)
{
    // Both slot tables below are built without naming a folder, so this one has to exist before
    // the first and last until the end of the test.
    profiletest::DataHome home;
    std::shared_ptr<VOR::CDeckDefinition> red = VOR::CDeckTable::Instance().FindDeck(L"RED");
    // Declared outside the inner scope because the expected cards must outlive the record they are
    // copied from.
    std::vector<DeckCardEntryRef> booster;
    {
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetActiveSlot(0);
        ASSERT_TRUE(slots.CreateDefaultProfile());
        Player& p = *slots.GetPlayer(0);
        ASSERT_NE(p.options, nullptr);
        ASSERT_TRUE(p.options->UnlockDeck(red.get(), false));
        DeckRecord* r = p.options->FindDeckExtra(900);
        // The argument is a card index, not a position or a count: card 0 leaves the main list and
        // cards 1, 2 and 3 stay.
        ASSERT_TRUE(r->MoveToSideboard(0));
        r->SetLandCounts({0, 0, 0, 10, 7}, true);
        // Seeds take four bytes per sealed slot, so slot 3 sits 12 bytes in. It is set before the
        // slot is unlocked, so that the boosters come from a known seed.
        p.options->SetU32(OptionsAt::SEEDS + 4 * 3, 4242);
        ASSERT_TRUE(p.options->UnlockSealedDeck(3));
        ASSERT_TRUE(p.options->OpenNextBooster(3));
        // FindDeck takes the sealed slot's number, while FindDeckExtra takes the uid of a
        // constructed deck, here 900.
        booster = p.options->FindDeck(3)->boosters[4];
        // The options go into the save slots first, and SaveChangedProfiles then writes the
        // profile. In the other order this call's data would miss that write.
        ASSERT_TRUE(p.options->SaveToSaveSlots(slots.Saves(), 0, true));
        slots.SaveChangedProfiles();
    }
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    // The profile was made in slot 0 and is loaded into slot 2, then given seat 0. The questions
    // to CPlayerData below name the seat, so code that mixed up slot and seat would find no player
    // here.
    ASSERT_TRUE(slots.LoadPlayerSlotListedProfile(2, 0));
    slots.AssignPlayerSeat(2, 0, true);
    Player& p = *slots.GetPlayer(2);
    ASSERT_NE(p.options, nullptr);
    const DeckRecord* r = p.options->FindDeckExtra(900);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->main, (DeckCardVector{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(r->sideboard, (DeckCardVector{{0, 1}}));
    const DeckRecord* sealed = p.options->FindDeck(3);
    ASSERT_NE(sealed, nullptr);
    EXPECT_EQ(sealed->SideboardSize(), 14);
    EXPECT_EQ(sealed->boosters[4], booster) << "the same boosters from the slot's seed";

    CPlayerData data(slots);
    std::shared_ptr<const VOR::CDeckDefinition> played = data.FindProfileDeck(0, *red);
    ASSERT_NE(played, nullptr);
    std::vector<std::wstring> names;
    for (const auto& [number, entry] : played->GetMainCards()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"C01", L"C03", L"U00"})) << "one copy of C01 went to the sideboard";
    std::array<int32_t, 5> lands = {};
    ASSERT_TRUE(data.GetProfileLandChoice(0, *red, lands));
    EXPECT_EQ(lands, (std::array<int32_t, 5>{0, 0, 0, 10, 7}));
    EXPECT_FALSE(data.IsDeckHighlighted(0, *red));
    EXPECT_EQ(data.FindProfileDeck(1, *red), nullptr) << "no profile on seat 1";
    // The profile does hold sealed slot 3, yet asking with this definition still has to give null.
    std::shared_ptr<VOR::CDeckDefinition> pool = VOR::CDeckTable::Instance().FindDeck(L"Q77_SEALED_POOL");
    EXPECT_EQ(data.FindProfileDeck(0, *pool), nullptr) << "no record of that deck";
}

// A person's duel with a deck of the profile: the library holds the record's cards and the lands
// the deck editor shows for the record - worked out for its cards and 60, or chosen by hand. A
// deck the profile keeps no record of plays as it was made.
class ProfileDeckDuelTest : public duel_test::DuelFixture {};

TEST_F(ProfileDeckDuelTest, TheDuelDealsTheLandsTheDeckEditorShows)
{
    struct Case {
        const char* what;
        bool unlocked;
        int32_t moved; // spells moved to the sideboard
        bool byHand;
        // Automatic lands fill the deck up to 60: 60 - 40 = 20 and 60 - 38 = 22. By hand it is 10
        // + 7 = 17, with no filling up.
        int32_t lands; // the editor's land total
    };
    const Case cases[] = {
        {"as unlocked: worked out for its 40 cards", true, 0, false, 20},
        {"two spells in the sideboard: worked out for 38", true, 2, false, 22},
        {"chosen by hand", true, 0, true, 17},
        {"no record of the deck", false, 0, false, 0},
    };
    // The order must match the indices of landCounts, since the two arrays are compared element by
    // element at the end.
    static const wchar_t* const BASIC[5] = {L"PLAINS", L"ISLAND", L"SWAMP", L"MOUNTAIN", L"FOREST"};
    auto basicLands = [](auto&& names) {
        std::array<int32_t, 5> counts = {};
        for (const std::wstring& name : names)
            for (size_t c = 0; c < 5; ++c) counts[c] += name == BASIC[c];
        return counts;
    };
    std::shared_ptr<VOR::CDeckDefinition> deck = VOR::CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
    ASSERT_NE(deck, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetActiveSlot(0);
        ASSERT_TRUE(slots.CreateDefaultProfile());
        slots.AssignPlayerSeat(0, 0, true);
        Player& p = *slots.GetPlayer(0);
        ASSERT_NE(p.options, nullptr);
        // Stays all zero for a deck without a record, which makes the final comparison demand that
        // no land was added.
        std::array<int32_t, 5> shown = {};
        std::vector<std::wstring> cards;
        if (c.unlocked) {
            ASSERT_TRUE(p.options->UnlockDeck(deck.get(), false));
            DeckRecord* r = p.options->FindDeckExtra(static_cast<uint32_t>(deck->GetUid()));
            ASSERT_NE(r, nullptr);
            // The last card is looked up again on each pass because the move before it has changed
            // the main list.
            for (int32_t i = 0; i < c.moved; ++i) ASSERT_TRUE(r->MoveToSideboard(r->main.back().card));
            if (c.byHand) r->SetLandCounts({0, 0, 0, 10, 7}, true);
            // The editor works counts not chosen by hand out each time it shows them.
            DeckRecord editor = *r;
            // Worked out on the copy, so the profile's record is left alone and the duel has to
            // arrive at the same counts by itself.
            if (!editor.manualLands) {
                ASSERT_TRUE(editor.ComputeAutomaticLands(*deck, DECK_CONSTRUCTED_SIZE));
            }
            ASSERT_EQ(editor.LandTotal(), c.lands);
            for (size_t k = 0; k < 5; ++k) shown[k] = editor.landCounts[k];
        }
        CPlayerData data(slots);
        std::shared_ptr<const VOR::CDeckDefinition> saved = data.FindProfileDeck(0, *deck);
        // Without a record FindProfileDeck gives null, and the deck as it was made supplies the
        // expected cards.
        for (const VOR::DeckCardEntry& e : (saved ? *saved : *deck).GetMainCards() | std::views::values) cards.push_back(e.name);
        ASSERT_EQ(static_cast<int32_t>(cards.size()), 40 - c.moved);

        services.playerData = &data;
        VOR::CDuelConfig setup = duel_test::TwoPlayerConfig();
        setup.teams[0].slots[0].localInfo = VOR::CPlayerLocalInfo::Create(0);
        std::unique_ptr<VOR::CDuel> duel = Build(setup);
        // The pointer refers to a local of this loop pass, so it is set only around Build. It is
        // cleared before the ASSERT, which leaves the function on failure and would otherwise
        // leave it dangling.
        services.playerData = nullptr;
        ASSERT_NE(duel, nullptr);
        const VOR::CPlayer& person = *duel->GetPlayers()[0];
        std::vector<std::wstring> library;
        for (const VOR::CObject* card : person.GetLibrary()) library.push_back(card->GetSpec()->GetKey());
        // The four cases give 40 + 20 = 60, 38 + 22 = 60, 40 + 17 = 57 and 40 + 0 = 40.
        EXPECT_EQ(static_cast<int32_t>(library.size()), static_cast<int32_t>(cards.size()) + c.lands);
        std::array<int32_t, 5> added = basicLands(library);
        const std::array<int32_t, 5> own = basicLands(cards);
        // Basic lands among the deck's own cards are taken off, leaving just those the duel added.
        for (size_t k = 0; k < 5; ++k) added[k] -= own[k];
        EXPECT_EQ(added, shown);
        EXPECT_EQ(duel->GetPlayers()[1]->GetLibraryCount(), 40) << "the other seat has no profile";
    }
}

// The games a profile has won, which the library's difficulty filter asks about: the win counters
// (statistics 1 to 21) summed, nothing else; a seat without a profile has won none.
TEST_F(ProfileDecksTest, GamesWonSumTheWinCounters)
{
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    slots.SetActiveSlot(0);
    ASSERT_TRUE(slots.CreateDefaultProfile());
    slots.AssignPlayerSeat(0, 0, true);
    Player& p = *slots.GetPlayer(0);
    CPlayerData data(slots);
    EXPECT_EQ(data.ProfileCounterTotal(0), 0) << "a new profile";
    // Statistics 0 and 22 lie directly outside the range 1 to 21, so a bound off by one at either
    // end would show in the total.
    p.AddStat(0, 40);
    p.AddStat(22, 7);
    EXPECT_EQ(data.ProfileCounterTotal(0), 0) << "other statistics do not count";
    p.AddStat(1, 1);
    // Both ends of the range count: 1 + 2 = 3, with the 40 and 7 from before still left out. The
    // total is read afresh, as data was built before any statistic was added.
    p.AddStat(21, 2);
    EXPECT_EQ(data.ProfileCounterTotal(0), 3);
    EXPECT_EQ(data.ProfileCounterTotal(1), 0) << "no profile on seat 1";
    // A negative seat has to answer 0 like an empty one, not be used as an index.
    EXPECT_EQ(data.ProfileCounterTotal(-1), 0);
}

} // namespace
