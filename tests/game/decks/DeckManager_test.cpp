// The deck manager over a data root of our own: a constructed deck (uid 900, with locked cards)
// and a sealed pool definition with scored cards of five colours. Loads run on the loading
// thread and builds on the worker, each taken over by Update.
#include "game/decks/DeckManager.h"

#include "game/content/ContentManager.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/maths/Random.h"
#include "engine/system/Thread.h"
#include "rules/cards/CardDataRoot.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/Deck.h"
#include "rules/duel/ScriptSystem.h"

#include "engine/script/Lua.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// One row of the test card pool, kept as text because Card() pastes the values straight into a
// card's XML. Since nothing is escaped on the way, a field must not hold XML special characters. A
// cost is written in brace notation such as {1}{R}, and a score is a decimal number in a string.
struct FixtureCard {
    const char* name;
    const char* rarity;
    const char* cost;
    const char* type;
    const char* score;
};

// The sealed pool: ten commons of each of red and green, five of each other colour, uncommons,
// rares and a mythic, each with a deck-building score.
const FixtureCard kPool[] = {
    {"R_WISP", "C", "{R}", "Creature", "2"},
    {"R_CUB", "C", "{1}{R}", "Creature", "3"},
    {"R_BRUTE", "C", "{2}{R}", "Creature", "3.5"},
    {"R_OGRE", "C", "{3}{R}", "Creature", "4"},
    {"R_BOLT", "C", "{R}", "Instant", "3"},
    {"R_RAGE", "C", "{1}{R}", "Sorcery", "1.5"},
    {"R_GIANT", "C", "{4}{R}", "Creature", "4.5"},
    {"R_RUNNER", "C", "{1}{R}", "Creature", "2.5"},
    {"R_SHAMAN", "C", "{2}{R}", "Creature", "3"},
    {"R_TORCH", "C", "{2}", "Artifact", "1"},
    {"G_ELF", "C", "{G}", "Creature", "2"},
    {"G_BEAR", "C", "{1}{G}", "Creature", "3"},
    {"G_WOLF", "C", "{2}{G}", "Creature", "3.5"},
    {"G_TROLL", "C", "{3}{G}", "Creature", "4"},
    {"G_GROWTH", "C", "{G}", "Instant", "2"},
    {"G_BOAR", "C", "{1}{G}", "Creature", "2.5"},
    {"G_WURM", "C", "{4}{G}", "Creature", "4.5"},
    {"G_SPIDER", "C", "{2}{G}", "Creature", "3"},
    {"G_OAK", "C", "{3}{G}", "Creature", "3"},
    {"G_SEEDS", "C", "{1}{G}", "Sorcery", "1"},
    {"U_DRAKE", "C", "{1}{U}{U}", "Creature", "2"},
    {"U_SPRITE", "C", "{U}", "Creature", "1"},
    {"U_CLERK", "C", "{2}{U}", "Creature", "1.5"},
    {"U_TIDE", "C", "{1}{U}", "Instant", "1"},
    {"U_EEL", "C", "{3}{U}", "Creature", "2"},
    {"W_SQUIRE", "C", "{W}", "Creature", "1.5"},
    {"W_KNIGHT", "C", "{1}{W}", "Creature", "2"},
    {"W_MONK", "C", "{2}{W}", "Creature", "1.5"},
    {"W_WARD", "C", "{W}", "Enchantment", "1"},
    {"W_ANGEL", "C", "{3}{W}{W}", "Creature", "2.5"},
    {"B_RAT", "C", "{B}", "Creature", "1"},
    {"B_GHOUL", "C", "{1}{B}", "Creature", "1.5"},
    {"B_SHADE", "C", "{2}{B}", "Creature", "2"},
    {"B_CURSE", "C", "{B}", "Sorcery", "1"},
    {"B_HORROR", "C", "{3}{B}", "Creature", "2.5"},
    {"R_CHIEF", "U", "{1}{R}{R}", "Creature", "5"},
    {"G_DRUID", "U", "{2}{G}", "Creature", "5"},
    {"U_SEER", "U", "{U}{U}", "Creature", "3"},
    {"W_CAPTAIN", "U", "{3}{W}", "Creature", "3"},
    {"B_LICH", "U", "{2}{B}", "Creature", "3"},
    {"GOLEM", "U", "{4}", "Artifact", "3"},
    {"R_DRAGON", "R", "{4}{R}{R}", "Creature", "7"},
    {"G_HYDRA", "R", "{3}{G}{G}", "Creature", "7"},
    {"U_SPHINX", "R", "{4}{U}{U}", "Creature", "6"},
    {"RG_LORD", "M", "{2}{R}{G}", "Creature", "8"},
};

// Each test gets a card folder on disk, a freshly filled global deck table, one player at seat 0
// and a manager whose hooks write into the containers below, so a test can check what the manager
// asked of the game. A row's position in kPool is also its card index in deck 77, which the sealed
// tests use as plain numbers: R_OGRE is 3, R_TORCH is 9 and GOLEM is 40. Inserting a row in the
// middle shifts those numbers.
class DeckManagerTest : public VOR::test::CardDataRoot {
protected:
    void SetUp() override
    {
        CardDataRoot::SetUp();
        // The deck table is one shared instance, so decks that another test read would otherwise
        // still be there and change the deck lists and the random choice.
        VOR::CDeckTable::Instance().Clear();
        std::string pool = "<Deck uid=\"77\">";
        for (const FixtureCard& c : kPool) {
            // The card file and the pool entry come from the same row in the same pass, which
            // keeps the pool order equal to the order of kPool.
            Card(c.name, c.rarity, c.cost, c.type, c.score);
            pool += std::string("<Card name=\"") + c.name + "\"/>";
        }
        pool += "</Deck>";
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(pool, "Q77_SEALED_POOL.xml", -1));
        // Written after the pool text was closed, so the land has a card file but is not in a
        // booster's pool. The empty cost makes Card() leave the casting cost element out.
        Card("MOUNTAIN", "L", "", "Land", "0");
        // Deck 900: R_OGRE (index 0, cost 4), R_WISP x2 (1, 2), G_ELF (3), R_BOLT (4); unlocks
        // R_DRAGON (5) and G_HYDRA (6).
        ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(
            R"(<Deck uid="900"><Card name="R_OGRE"/><Card name="R_WISP" quantity="2"/><Card name="G_ELF"/><Card name="R_BOLT"/></Deck>)", "EMBER.xml", -1));
        VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="1" deck_uid="900" content_pack="0">
            <Card name="R_DRAGON"/><Card name="G_HYDRA"/></unlocks>)",
                                                   "EMBER_UNLOCK.xml");
        // The unlock list names its deck by uid and is joined to it here, after both have been
        // read. From then on deck 900 has seven cards: five playable ones at 0 to 4 and the locked
        // ones at 5 and 6.
        VOR::CDeckTable::Instance().MergeUnlocks();
        player.controllerSeat = 0;
        player.options = std::make_unique<UserOptions>(&player);
        manager.hooks.seatZeroPlayer = [this] { return &player; };
        manager.hooks.activePlayer = [this] { return &player; };
        // Indexing the map creates a missing name with the value false, so a property that nobody
        // has set reads as false.
        manager.hooks.menuProperty = [this](const char* name) { return properties[name]; };
        manager.hooks.setMenuProperty = [this](const char* name, bool value) {
            properties[name] = value;
            changes.push_back(std::string(name) + (value ? " true" : " false"));
        };
        manager.hooks.menuEvent = [this](const char* name, const char*) { events.push_back(name); };
        // The two vectors are filled together, one entry each per event, so the same position in
        // both describes the same event. The first holds kind, deck uid and card index, the second
        // the deck and card names.
        manager.hooks.metricsEvent = [this](const DeckMetricsEvent& e) {
            metrics.push_back(std::string(e.kind) + " " + std::to_string(e.deckUid) + " " + std::to_string(e.card));
            metricNames.push_back(std::string(e.deckName.begin(), e.deckName.end()) + "/" + std::string(e.cardName.begin(), e.cardName.end()));
        };
    }
    void TearDown() override
    {
        // The manager is closed while the player, the recording containers and the deck table are
        // still there, and the table is emptied afterwards.
        manager.Close();
        VOR::CDeckTable::Instance().Clear();
        CardDataRoot::TearDown();
    }
    void Card(const std::string& file, const std::string& rarity, const std::string& cost, const std::string& type, const std::string& score)
    {
        VOR::test::WriteFile(root / "CARDS" / (file + ".xml"),
                             "<Card_V2><FILENAME text=\"" + file + "\"/><TITLE/><RARITY metaname=\"" + rarity + "\"/>" +
                                 (cost.empty() ? "" : "<CASTING_COST cost=\"" + cost + "\"/>") + "<TYPE metaname=\"" + type +
                                 "\"/><SEALED_HEURISTICS score_modifier=\"" + score + "\"/></Card_V2>\n");
    }
    // Loads and waits for the hand-over.
    void Load()
    {
        // IsLoading is expected to stay true after the thread has finished its work and until the
        // result has been taken over, so a test must not read the lists before the wait returns.
        // An ASSERT that fails in this helper leaves the helper alone, not the test that called
        // it.
        manager.StartLoad();
        EXPECT_TRUE(manager.IsLoading()) << "until the hand-over";
        ASSERT_TRUE(manager.WaitForWorkers(10000));
        ASSERT_FALSE(manager.IsLoading());
    }
    void LoadConstructed(bool owned)
    {
        // Unlocking puts the deck into the profile, which makes the loaded record the player's
        // own. Passing false merely skips this step: a deck the test has unlocked before stays
        // owned, as in the test of the build that outlives its deck.
        if (owned) {
            ASSERT_TRUE(player.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(900).get(), false));
        }
        player.options->SetU32(OptionsAt::CURRENT_DECK, 900);
        Load();
    }
    // A sealed slot with its boosters opened.
    void LoadSealed(int32_t opened)
    {
        // Slot 0 is unlocked the first time and reused on a later call, so a test may call this
        // again after closing the editor. Each opened booster adds 14 cards to the sideboard: two
        // opened boosters give 28.
        player.options->SetByte(OptionsAt::SEALED_SLOT, 0);
        if (!player.options->FindDeck(0)) {
            ASSERT_TRUE(player.options->UnlockSealedDeck(0));
        }
        for (int32_t i = 0; i < opened; ++i) player.options->OpenNextBooster(0);
        // The sealed record has to be chosen before the load starts, which is why CurrentRecord is
        // already checked here and not after Load.
        manager.SetupSealedDeck();
        ASSERT_NE(manager.CurrentRecord(), nullptr);
        Load();
    }
    // The two overloads bring the manager's view lists and the record's own lists to one
    // comparable form. A multiset ignores the sort order of the views but still counts copies, so
    // a lost or doubled card shows up.
    static std::multiset<int32_t> Indices(const DeckViewList& list)
    {
        std::multiset<int32_t> out;
        for (const DeckViewEntry& e : list) out.insert(e.cardIndex);
        return out;
    }
    static std::multiset<int32_t> Indices(const DeckCardVector& list)
    {
        std::multiset<int32_t> out;
        for (const DeckCardEntryRef& e : list) out.insert(e.card);
        return out;
    }
    static std::string Name(const DeckViewEntry& e)
    {
        // The wide file name is narrowed character by character, which is right for the plain
        // ASCII names of this fixture and for nothing wider.
        const std::wstring& file = e.card->Spec()->GetFileName();
        return std::string(file.begin(), file.end());
    }
    static std::vector<std::string> Names(const DeckViewList& list)
    {
        std::vector<std::string> out;
        for (const DeckViewEntry& e : list) out.push_back(Name(e));
        return out;
    }
    // Gives the position of the first entry with this name, or -1 when there is none. The position
    // belongs to the list as it stands now: a move that rebuilds the lists makes it stale, so look
    // it up again before the next move.
    int32_t FindView(const DeckViewList& list, const char* name)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (Name(list[i]) == name) return static_cast<int32_t>(i);
        return -1;
    }

    // Declared before the manager because members are destroyed in reverse order: the manager goes
    // first, while the player its hooks hand out still exists.
    Player player;
    DeckManager manager;
    std::map<std::string, bool> properties;
    // The map above keeps just the latest value of a property. This list keeps each change in
    // order, which is what lets a test count how often a flag was let go.
    std::vector<std::string> changes;
    std::vector<std::string> events;
    std::vector<std::string> metrics;
    std::vector<std::string> metricNames;
};

TEST_F(DeckManagerTest, ALoadOnTheLoadingThreadFillsTheViewListsFromTheRecord)
{
    LoadConstructed(true);
    DeckRecord* r = manager.CurrentRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(manager.IsTemporaryRecord());
    EXPECT_FALSE(manager.sealedMode);
    EXPECT_EQ(Indices(manager.MainViews()), Indices(r->main));
    EXPECT_EQ(Indices(manager.SideboardViews()), Indices(r->sideboard));
    EXPECT_EQ(Indices(manager.OtherViews()), (std::multiset<int32_t>{5, 6})) << "the locked cards";
    // Five playable cards (one R_OGRE, two R_WISP, one G_ELF, one R_BOLT) and the two locked ones,
    // with one object per copy.
    EXPECT_EQ(manager.CardObjects().size(), 7u);
    // The sum holds whether the two R_WISP copies share one key or sit under 1 and 2 separately,
    // so the check does not depend on how copies are keyed.
    EXPECT_EQ(manager.CardObjects().count(1) + manager.CardObjects().count(2), 2u);
    EXPECT_EQ(properties["refresh_deck_manager"], true);
    // The cast is unchecked and relies on the manager's view being the recording one. The
    // reference is read again after Close at the end of the test, so the view object has to
    // outlive the closing.
    const std::vector<std::string>& calls = static_cast<RecordingDeckView&>(manager.View()).calls;
    EXPECT_EQ(calls.front(), "resources loaded");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "viewport shown"), 1);

    // Two copies of one card under one key: one to each list when the record says so.
    ASSERT_TRUE(r->MoveToSideboard(1));
    // The move above went straight to the record, behind the manager's back. The card objects take
    // their new locations from the record when the lists are refreshed.
    manager.Refresh();
    int32_t main = 0, side = 0;
    for (const auto& [key, card] : manager.CardObjects()) {
        if (key != 1 && key != 2) continue;
        // The comparison adds 1 or 0, so each total counts the copies in that list. One copy in
        // main and one in the sideboard shows that the record's split is followed copy by copy and
        // not by card.
        main += card.location == DECK_LOCATION_MAIN;
        side += card.location == DECK_LOCATION_SIDEBOARD;
    }
    EXPECT_EQ(main, 1);
    EXPECT_EQ(side, 1);

    // No deck in the table has uid 4242, so finding it in the options after Close proves that it
    // came from here. While the editor was open the option held 900.
    manager.SetRestorationDeck(4242);
    manager.Close();
    EXPECT_EQ(manager.CurrentRecord(), nullptr);
    EXPECT_TRUE(manager.CardObjects().empty());
    EXPECT_TRUE(manager.MainViews().empty());
    EXPECT_EQ(player.options->U32(OptionsAt::CURRENT_DECK), 4242u);
    EXPECT_EQ(calls.back(), "resources released");
}

TEST_F(DeckManagerTest, ADeckThePlayerDoesNotOwnIsATemporaryRecordThatRefusesMoves)
{
    LoadConstructed(false);
    ASSERT_TRUE(manager.IsTemporaryRecord());
    EXPECT_EQ(manager.MainViews().size(), 5u);
    // Both directions are refused on a temporary record, and a refused move must not send a
    // metrics event either, which the empty list below checks.
    EXPECT_FALSE(manager.MoveViewToSideboard(0));
    EXPECT_FALSE(manager.MoveViewToMain(0));
    EXPECT_TRUE(metrics.empty());
    int saves = 0;
    manager.hooks.requestProfileSave = [&](DeckRecord&) { ++saves; };
    manager.SetSavePoint();
    EXPECT_EQ(saves, 0) << "no profile holds it";
    manager.Close();
    EXPECT_FALSE(manager.IsTemporaryRecord());
    EXPECT_TRUE(player.options->OwnedDecks().empty()) << "nothing of it went into the profile";

    // No definition at all: the editor stays empty and says why.
    player.options->SetU32(OptionsAt::CURRENT_DECK, 12345);
    Load();
    EXPECT_TRUE(manager.CardObjects().empty());
    EXPECT_EQ(manager.Log().back(), "Don't know what deck to fill");
}

TEST_F(DeckManagerTest, SortsCycleAndTheMainListGoesByManaCost)
{
    LoadConstructed(true);
    EXPECT_EQ(manager.SideboardSort(), DeckSort::RARITY);
    // The steps start from rarity, the sort after a load, and come back to it after four. An
    // argument of 0 means one step onward. The main list's sort is checked on each step because
    // cycling must leave it at cost.
    const int32_t cycle[] = {DeckSort::TYPE, DeckSort::COLOUR, DeckSort::COST, DeckSort::RARITY};
    for (int32_t expected : cycle) {
        manager.CycleSort(0);
        EXPECT_EQ(manager.SideboardSort(), expected);
        EXPECT_EQ(manager.MainSort(), DeckSort::COST);
    }
    // Both R_WISP, G_ELF and R_BOLT cost one mana. The creatures come before the instant, and
    // among the creatures red comes before green. R_OGRE costs four and ends the list.
    EXPECT_EQ(Names(manager.MainViews()), (std::vector<std::string>{"R_WISP", "R_WISP", "G_ELF", "R_BOLT", "R_OGRE"}))
        << "cost, then type (creatures first), then colour";
    EXPECT_EQ(DeckSort::Priority(DeckSort::RARITY), (std::array<int32_t, 4>{0x4000, 8, 16, 32}));
    EXPECT_EQ(DeckSort::Priority(DeckSort::COLOUR), (std::array<int32_t, 4>{8, 16, 0x4000, 32}));
    EXPECT_EQ(DeckSort::Priority(DeckSort::TYPE), (std::array<int32_t, 4>{32, 16, 8, 0x4000}));

    // The sideboard by rarity: higher first.
    DeckRecord* r = manager.CurrentRecord();
    // Index 5 is R_DRAGON, one of the two locked cards. Once unlocked it turns up in the
    // sideboard, beside the R_BOLT moved there by the next line.
    ASSERT_TRUE(r->UnlockCard(0, 5, true));
    ASSERT_TRUE(r->MoveToSideboard(4));
    manager.Refresh();
    EXPECT_EQ(Names(manager.SideboardViews()), (std::vector<std::string>{"R_DRAGON", "R_BOLT"}));
    // Naming a sort selects it directly instead of stepping. The order proves it: one step from
    // rarity would be type, which keeps the creature R_DRAGON first, whereas cost puts R_BOLT (1)
    // before R_DRAGON (6).
    manager.CycleSort(DeckSort::COST);
    EXPECT_EQ(Names(manager.SideboardViews()), (std::vector<std::string>{"R_BOLT", "R_DRAGON"}));
}

TEST_F(DeckManagerTest, ColourAndTypeFiltersOfTheSideboard)
{
    LoadConstructed(true);
    DeckRecord* r = manager.CurrentRecord();
    // The record's move takes a card index in the deck's list, not a position in main. After this
    // line main has four entries, yet index 4 on the next line still finds R_BOLT. The manager's
    // own moves differ: they take positions in a view list.
    ASSERT_TRUE(r->MoveToSideboard(0)); // R_OGRE: red creature
    ASSERT_TRUE(r->MoveToSideboard(4)); // R_BOLT: red instant
    ASSERT_TRUE(r->MoveToSideboard(3)); // G_ELF: green creature
    // A colourless creature beside them.
    r->sideboard.push_back({255, 0});
    manager.Refresh();
    struct Case {
        int32_t type;
        // Flag 3 is red, flag 4 green and flag 5 colourless. With no flag set the colours do not
        // filter at all, so an empty initialiser means any colour, not none.
        std::array<bool, 6> colours;
        std::set<std::string> passing;
    } cases[] = {
        {0, {}, {"R_OGRE", "R_BOLT", "G_ELF"}},
        {1, {false, false, false, true, false, false}, {"R_OGRE"}},
        {0, {false, false, false, true, false, false}, {"R_OGRE", "R_BOLT"}},
        {1, {}, {"R_OGRE", "G_ELF"}},
        {2, {}, {"R_BOLT"}},
        {0, {false, false, false, false, true, false}, {"G_ELF"}},
        {0, {false, false, false, false, false, true}, {}},
    };
    for (const Case& c : cases) {
        // Filters stay in the manager from one case to the next, so both are set each time. A card
        // must pass the two together: type 1 with red keeps R_OGRE, drops R_BOLT for its type and
        // G_ELF for its colour.
        manager.SetFilterType(c.type);
        manager.SetFilterColours(c.colours);
        const std::vector<std::string> names = Names(manager.FilteredViews());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.passing) << "type " << c.type;
    }
    // Type 5 is the last filter type: one step from it wraps round to 0, which lets each type
    // through.
    manager.SetFilterType(5);
    manager.CycleFilterType();
    EXPECT_EQ(manager.FilterType(), 0);
    EXPECT_EQ(manager.Log().back(), "DeckManager : Filter Type = 0");
}

TEST_F(DeckManagerTest, ColourlessCardsPassTheColourlessFlag)
{
    player.options->SetByte(OptionsAt::SEALED_SLOT, 0);
    ASSERT_TRUE(player.options->UnlockSealedDeck(0));
    DeckRecord* r = player.options->FindDeck(0);
    // With no boosters left in the record, the three cards placed below are the whole sealed deck,
    // and none turns up as an unopened card.
    r->boosterCount = 0;
    for (int i = 0; i < DECK_BOOSTERS; ++i) r->boosters[static_cast<size_t>(i)].clear();
    // R_OGRE (3) and GOLEM (40), both creatures or artifacts, in the sideboard.
    r->sideboard = {{3, 0}, {40, 0}, {9, 0}};
    manager.SetupSealedDeck();
    Load();
    struct Case {
        std::array<bool, 6> colours;
        std::set<std::string> passing;
    } cases[] = {
        {{false, false, false, true, false, false}, {"R_OGRE"}},
        {{false, false, false, true, false, true}, {"R_OGRE", "GOLEM", "R_TORCH"}},
        {{false, false, false, false, false, true}, {"GOLEM", "R_TORCH"}},
    };
    for (const Case& c : cases) {
        manager.SetFilterColours(c.colours);
        const std::vector<std::string> names = Names(manager.FilteredViews());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.passing);
    }
    // Type and colour work together here too: R_OGRE passes the red flag but is no artifact, which
    // leaves GOLEM and R_TORCH.
    manager.SetFilterType(4);
    manager.SetFilterColours({false, false, false, true, false, true});
    EXPECT_EQ(Names(manager.FilteredViews()).size(), 2u) << "the two artifacts";
    // Stays 0 although two colourless cards lie in the sideboard, because nothing has been put in
    // main. The next line counts the sideboard instead: one red and two colourless. R_OGRE is in
    // that count even though the artifact filter still hides it.
    EXPECT_EQ(manager.ColourlessCount(), 0);
    EXPECT_EQ(manager.ViewColourCounts(), (std::array<int32_t, 6>{0, 0, 0, 1, 0, 2}));
}

TEST_F(DeckManagerTest, MovesSavePointsAndTheCardLimit)
{
    LoadConstructed(true);
    DeckRecord* r = manager.CurrentRecord();
    // A save point of the player's own deck asks for the profile holding it to be written.
    std::vector<DeckRecord*> saves;
    manager.hooks.requestProfileSave = [&](DeckRecord& record) { saves.push_back(&record); };
    manager.SetSavePoint();
    EXPECT_TRUE(manager.IsSaved());
    EXPECT_EQ(saves, (std::vector<DeckRecord*>{r}));
    // The moves take a position in the list that is shown, so the card is looked up by name first.
    // R_OGRE is last in the cost order, while the metrics event below carries its card index, 0.
    const int32_t ogre = FindView(manager.MainViews(), "R_OGRE");
    ASSERT_TRUE(manager.MoveViewToSideboard(ogre));
    EXPECT_FALSE(manager.IsSaved());
    EXPECT_EQ(metrics.back(), "move_to_sideboard 900 0");
    EXPECT_EQ(manager.MainViews().size(), 4u) << "lists rebuilt at once";
    EXPECT_EQ(Names(manager.FilteredViews()), (std::vector<std::string>{"R_OGRE"}));
    // A constructed deck's lists wait for the next Refresh after a move to main.
    ASSERT_TRUE(manager.MoveViewToMain(0));
    EXPECT_EQ(metrics.back(), "move_to_main 900 0");
    EXPECT_EQ(manager.MainViews().size(), 4u);
    EXPECT_EQ(r->MainSize(), 5);
    manager.Refresh();
    EXPECT_EQ(manager.MainViews().size(), 5u);
    EXPECT_FALSE(manager.MoveViewToMain(7)) << "no such entry";

    ASSERT_TRUE(manager.MoveViewToSideboard(0));
    EXPECT_TRUE(r->HasChangedSinceSavePoint());
    // Going back to the save point undoes the move just made, so both the manager and the record
    // report no change. The view lists are refreshed separately below, before the next position is
    // used.
    manager.RestoreSavePoint();
    EXPECT_TRUE(manager.IsSaved());
    EXPECT_FALSE(r->HasChangedSinceSavePoint());

    // Over 99: 55 main cards and 45 lands.
    manager.Refresh();
    ASSERT_TRUE(manager.MoveViewToSideboard(0));
    while (r->MainSize() < 55) r->main.push_back({3, 1}); // copies of G_ELF, whose one object stays in main
    // The limit looks at the total before the move. With 55 cards and 45 lands that is 100 and the
    // move is refused. With one card fewer it is 99 and the move is accepted, although it brings
    // the deck to 100.
    r->SetLandCounts({0, 0, 0, 45, 0}, true);
    manager.Refresh();
    EXPECT_FALSE(manager.MoveViewToMain(0));
    r->main.pop_back();
    EXPECT_TRUE(manager.MoveViewToMain(0)) << "54 + 45 is not over";

    manager.ClearMain();
    EXPECT_TRUE(r->main.empty());
    // A reset starts again from the deck's definition, so it fills main with the five defined
    // cards even after it was emptied. It also drops the 45 lands and the mark that says the lands
    // were set by hand. Its event has card -1, since it concerns no single card.
    manager.ResetDeck();
    EXPECT_EQ(r->MainSize(), 5);
    EXPECT_EQ(r->LandTotal(), 0);
    EXPECT_EQ(r->flags & DECK_FLAG_MANUAL_LANDS, 0);
    EXPECT_EQ(metrics.back(), "reset 900 -1");
    // Each event names the deck and the card the index stands for in the deck's own list.
    EXPECT_EQ(metricNames.front(), "EMBER/R_OGRE");
    EXPECT_EQ(metricNames.back(), "EMBER/") << "a reset names no card";
}

TEST_F(DeckManagerTest, ALoadKeepsThePeersAliveClearsInputAndACloseReleasesTheWorkersScripts)
{
    int32_t beats = 0, clears = 0, releases = 0;
    // The hooks are set before the load, because the calls to be counted happen while it runs. The
    // beats are checked with a lower bound, so extra steps in a load do not break the test, while
    // the other two counts must be exact.
    manager.hooks.keepAlive = [&] { ++beats; };
    manager.hooks.clearInput = [&] { ++clears; };
    manager.hooks.releaseWorkerScripts = [&] { ++releases; };
    LoadConstructed(true);
    EXPECT_GE(beats, 3) << "before, between and after the steps";
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(releases, 0);
    manager.Close();
    EXPECT_EQ(releases, 1);
    manager.Close();
    EXPECT_EQ(releases, 1) << "nothing loaded, nothing to release";
}

TEST_F(DeckManagerTest, ALoadRunsTheRulesFunctionFilesInEveryScriptState)
{
    // The script adds one to a global each time it runs, starting from nil as 0. Its value is
    // therefore the number of runs in one script state, and the states can be compared slot by
    // slot.
    VOR::test::WriteFile(root / "Functions" / "DECKLOAD.LUA", "DECK_LOADS = (DECK_LOADS or 0) + 1\n");
    VOR::CScriptSystem scripts(2);
    scripts.RegisterRulesClasses();
    // Reads the counter from one state. The value -1 means that the global is missing or no
    // number, which keeps it apart from a real count. The pop puts the Lua stack back as it was,
    // since lua_getglobal pushes a value even for an unknown name.
    auto loads = [&](int32_t slot) {
        lua_State* L = scripts.GetState(slot)->Thread();
        lua_getglobal(L, "DECK_LOADS");
        const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
        return value;
    };
    LoadConstructed(true);
    EXPECT_EQ(loads(0), 1.0);
    EXPECT_EQ(loads(1), 1.0);
    manager.Close();
    Load();
    // No release hook is set in this test, so the worker's state survives the close and the second
    // load adds to its count: 1 becomes 2. With the release hook of the next test a worker would
    // start from nothing again.
    EXPECT_EQ(loads(1), 2.0) << "every load brings the functions up to date";
    for (const VOR::RulesClassEntry& e : VOR::CScriptSystem::RulesClassTable()) {
        // Table entries without a fill function are passed over, and no metatable is expected for
        // them.
        if (e.fill) {
            EXPECT_TRUE(VOR::CScriptSystem::HasClassMetatable(scripts.GetState(1)->Thread(), e.scriptName)) << e.scriptName;
        }
    }
}

// The game's release after a close: the workers' states are made afresh (what the editor left
// in them goes) with the rules classes and the function files; the main duel's state stays.
TEST_F(DeckManagerTest, TheGamesReleaseMakesTheWorkersScriptStatesAfresh)
{
    VOR::test::WriteFile(root / "Functions" / "DECKLOAD.LUA", "DECK_LOADS = (DECK_LOADS or 0) + 1\n");
    VOR::CScriptSystem scripts(3);
    scripts.RegisterRulesClasses();
    auto global = [&](int32_t slot, const char* name) {
        // The state is fetched anew on each call. A thread pointer kept from before the renewal
        // would belong to a state that has been replaced.
        lua_State* L = scripts.GetState(slot)->Thread();
        lua_getglobal(L, name);
        const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
        return value;
    };
    for (int32_t slot = 0; slot < 3; ++slot) {
        lua_State* L = scripts.GetState(slot)->Thread();
        lua_pushnumber(L, 7);
        // A marker that no script file sets. It can survive only in a state that is kept, so its
        // absence proves that a worker's state was replaced and not just run again.
        lua_setglobal(L, "LEFT_BEHIND");
    }
    manager.hooks.releaseWorkerScripts = [] { DeckManager::RenewWorkerScriptStates(); };
    LoadConstructed(true);
    manager.Close();
    EXPECT_EQ(global(0, "LEFT_BEHIND"), 7.0) << "the main duel's state is kept";
    // One run came from the load and one from the renewal. The workers show 1 below, because the
    // count from the load went away with their old states and the renewal ran the file once in the
    // new ones.
    EXPECT_EQ(global(0, "DECK_LOADS"), 2.0) << "it runs the functions again";
    for (int32_t slot = 1; slot < 3; ++slot) {
        ASSERT_NE(scripts.GetState(slot), nullptr) << slot;
        EXPECT_EQ(global(slot, "LEFT_BEHIND"), -1.0) << slot;
        EXPECT_EQ(global(slot, "DECK_LOADS"), 1.0) << slot;
        for (const VOR::RulesClassEntry& e : VOR::CScriptSystem::RulesClassTable()) {
            if (e.fill) {
                EXPECT_TRUE(VOR::CScriptSystem::HasClassMetatable(scripts.GetState(slot)->Thread(), e.scriptName)) << e.scriptName;
            }
        }
    }
    EXPECT_EQ(scripts.ClaimCounter(), -1) << "the next main duel claims from the start";
}

TEST_F(DeckManagerTest, DeckBoxAndLargeAvatarImagesLoadOnceAndAreReleased)
{
    auto& table = VOR::CDeckTable::Instance();
    ASSERT_TRUE(table.ReadDeckText(R"(<Deck uid="901" deck_box_image="BOX_A"/>)", "CHALLENGE_ONE_AI.xml", -1));
    // Deck 902 differs from 901 in belonging to a content pack, which is what mode 3 selects by in
    // the cases below. Deck 903 is there for the availability rule, and 904 has a box image but no
    // avatar.
    ASSERT_TRUE(table.ReadDeckText(R"(<Deck uid="902" deck_box_image="BOX_B" content_pack="3"/>)", "CHALLENGE_TWO_AI.xml", -1));
    ASSERT_TRUE(table.ReadDeckText(R"(<Deck uid="903" deck_box_image="BOX_C" never_available="true"/>)", "CHALLENGE_HIDDEN_AI.xml", -1));
    ASSERT_TRUE(table.ReadDeckText(R"(<Deck uid="904" deck_box_image="BOX_D"/>)", "CHALLENGE_NO_AVATAR.xml", -1));
    static char storage[64];
    std::vector<std::string> loads;
    // A multiset, because the load list is cleared for each case and its count starts over: an
    // avatar can get the same address as a box image still held. Releasing erases through the
    // iterator, which removes one entry; erasing by value would drop both.
    std::multiset<qvImage*> live;
    manager.hooks.loadImage = [&](const char* name) {
        loads.push_back(name);
        // The attempt is recorded before the null return. That is how a case can expect
        // MISSING_TWO among the loads while not counting it among the kept images.
        if (std::string(name).find("MISSING") != std::string::npos) return static_cast<qvImage*>(nullptr);
        qvImage* image = reinterpret_cast<qvImage*>(storage + loads.size());
        live.insert(image);
        return image;
    };
    manager.hooks.releaseImage = [&](qvImage* image) {
        auto it = live.find(image);
        ASSERT_NE(it, live.end()) << "released once, and only what was loaded";
        live.erase(it);
    };
    manager.hooks.largeAvatarImage = [](const VOR::CDeckDefinition& d) {
        return d.GetName() == L"CHALLENGE_ONE_AI" ? std::wstring(L"AV_ONE") : d.GetName() == L"CHALLENGE_TWO_AI" ? std::wstring(L"MISSING_TWO")
                                                                                                                 : std::wstring();
    };

    manager.LoadDeckBoxImages();
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "Art_Assets\\Textures\\Decks\\BOX_A"), 1);
    EXPECT_EQ(std::count(loads.begin(), loads.end(), "Art_Assets\\Textures\\Decks\\BOX_C"), 0) << "never available";
    EXPECT_EQ(manager.DeckBoxImageCount(), 3u) << "A, B and D; decks without a box name load nothing";
    const size_t boxLoads = loads.size();
    manager.LoadDeckBoxImages();
    EXPECT_EQ(loads.size(), boxLoads) << "kept images are not loaded again";

    struct Case {
        int32_t mode;
        std::vector<std::string> loaded; // after the box images
        size_t kept;
    };
    const Case cases[] = {
        {1, {"AV_ONE", "MISSING_TWO"}, 1}, // challenge AI decks, whatever their availability
        {3, {"MISSING_TWO"}, 0},           // only a content pack's
        {0, {"AV_ONE", "MISSING_TWO"}, 1}, // every available deck that has an avatar
    };
    for (const Case& c : cases) {
        loads.clear();
        manager.PreloadLargePersonaImages(c.mode);
        EXPECT_EQ(loads, c.loaded) << "mode " << c.mode;
        EXPECT_EQ(manager.PersonaImageCount(), c.kept) << "mode " << c.mode;
        // While something is kept, a second call loads nothing more, not even the image that
        // failed the first time. When nothing is kept, as in mode 3, that rule has nothing to go
        // by, so the repeat is left out.
        if (c.kept > 0) {
            manager.PreloadLargePersonaImages(c.mode);
            EXPECT_EQ(loads, c.loaded) << "once while kept, mode " << c.mode;
        }
        manager.UnloadLargePersonaImages();
        EXPECT_EQ(manager.PersonaImageCount(), 0u);
    }
    EXPECT_EQ(manager.Log().back(), "DM: Preloading image, MISSING_TWO");
    EXPECT_EQ(live.size(), 3u) << "the deck boxes still held";
    manager.ReleaseDeckBoxImages();
    EXPECT_TRUE(live.empty());
    manager.LoadDeckBoxImages();
    EXPECT_EQ(manager.DeckBoxImageCount(), 3u) << "loaded again after a release";
    manager.ReleaseDeckBoxImages();
}

TEST_F(DeckManagerTest, TheEditedDecksDataSetIsInUseOnceWhileItIsEdited)
{
    VOR::test::WriteFile(root / "DataSets" / "SETS.XML",
                         "<DataSets><DATASET_DEFINITION name=\"EXTRA\"><CARDS filename=\"R_OGRE\"/><TEXT filename=\"EDIT\"/></DATASET_DEFINITION>"
                         "<DATASET_DEFINITION name=\"OTHER\"><CARDS filename=\"G_ELF\"/></DATASET_DEFINITION></DataSets>");
    VOR::test::WriteFile(root / "TEXT_DUELTIME" / "EDIT.xml", "<TextTable><Text key=\"EDIT_KEY\">Edit text</Text></TextTable>");
    // The sets are loaded, and the two decks naming them are read, before the editor below opens
    // either deck.
    sets.LoadDataSets();
    VOR::CDataSet* extra = sets.FindDataSet(L"EXTRA");
    VOR::CDataSet* other = sets.FindDataSet(L"OTHER");
    ASSERT_TRUE(extra && other);
    auto& table = VOR::CDeckTable::Instance();
    ASSERT_TRUE(table.ReadDeckText(R"(<Deck uid="910"><Dataset name="EXTRA"/><Card name="R_OGRE"/></Deck>)", "SET_A.xml", -1));
    ASSERT_TRUE(table.ReadDeckText(R"(<Deck uid="911"><Dataset name="OTHER"/><Card name="G_ELF"/></Deck>)", "SET_B.xml", -1));
    {
        // A manager of its own instead of the fixture's, inside a block, so that its destructor
        // has run by the time the last use count is read.
        DeckManager editor; // released before the sets go
        editor.hooks.seatZeroPlayer = [this] { return &player; };
        editor.hooks.activePlayer = [this] { return &player; };
        auto load = [&](int32_t uid) {
            player.options->SetU32(OptionsAt::CURRENT_DECK, static_cast<uint32_t>(uid));
            editor.StartLoad();
            ASSERT_TRUE(editor.WaitForWorkers(10000));
            EXPECT_EQ(editor.CardObjects().size(), 1u);
        };
        load(910);
        EXPECT_EQ(extra->GetUseCount(), 1);
        // The text is found only through the set's text file, so finding it shows that the set was
        // brought into use together with its texts.
        EXPECT_EQ(qv_TextTable_Find(L"EDIT_KEY"), L"Edit text");
        // A text the editing changed is read again from its file when the editor closes.
        qvTextTable* texts = qv_TextTable_Instance();
        ASSERT_NE(texts, nullptr);
        // Setting the mode returns the previous one, which is put back right after the text is
        // added. Otherwise later texts would go in under the card mode.
        const int mode = qv_TextTable_SetMode(texts, QV_TEXT_MODE_CARDS);
        qv_TextTable_AddText(texts, L"EDIT_KEY", L"changed");
        qv_TextTable_SetMode(texts, mode);
        editor.Close();
        EXPECT_EQ(qv_TextTable_Find(L"EDIT_KEY"), L"Edit text");
        load(910);
        EXPECT_EQ(extra->GetUseCount(), 1) << "a second load of the same deck takes no second use";
        editor.Close();
        // The use moves along with the deck: the new set gets its use and the old one drops to 0.
        // Counting both sets catches a use that is never given back as well as one that is given
        // back twice.
        load(911);
        EXPECT_EQ(other->GetUseCount(), 1);
        EXPECT_EQ(extra->GetUseCount(), 0) << "the last deck's set is given back once the next is in use";
        EXPECT_EQ(editor.HeldDataSet(), L"OTHER");
        editor.Close();
    }
    EXPECT_EQ(other->GetUseCount(), 0) << "the manager gives its use back when it goes";
}

TEST_F(DeckManagerTest, ASealedDeckShowsItsUnopenedBoostersAsOtherCards)
{
    LoadSealed(2);
    ASSERT_TRUE(manager.sealedMode);
    DeckRecord* r = manager.CurrentRecord();
    EXPECT_EQ(r->boosterCount, 6);
    EXPECT_EQ(r->OpenedBoosters(), 2);
    std::multiset<int32_t> unopened;
    // Boosters 0 and 1 are open, so 2 to 5 are left: four times 14 makes the 56 other cards, and
    // the two opened ones make the 28 in the sideboard.
    for (int b = 2; b <= 5; ++b)
        for (const DeckCardEntryRef& e : r->boosters[static_cast<size_t>(b)]) unopened.insert(e.card);
    EXPECT_EQ(Indices(manager.OtherViews()), unopened);
    EXPECT_EQ(manager.OtherViews().size(), 56u);
    EXPECT_EQ(manager.SideboardViews().size(), 28u);
    EXPECT_TRUE(manager.MainViews().empty());

    // A sealed move to main rebuilds the lists at once and the save point reaches the profile.
    ASSERT_TRUE(manager.MoveViewToMain(0));
    EXPECT_EQ(manager.MainViews().size(), 1u);
    EXPECT_EQ(manager.SideboardViews().size(), 27u);
    // With a single card in main the two counts cannot add up to more than one, since the
    // colourless cards of the pool are artifacts and not creatures. Which card lies first depends
    // on the draw, so no exact value is asked for.
    EXPECT_EQ(manager.CreatureCount() + manager.ColourlessCount() <= 1, true);
    manager.SetSavePoint();
    EXPECT_EQ(player.options->FindDeck(0)->MainSize(), 1);
}

TEST_F(DeckManagerTest, DeckListsAndRandomDecks)
{
    ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(R"(<Deck uid="901" never_available="true"><Card name="R_CUB"/></Deck>)", "HIDDEN.xml", -1));
    // The mixed case of the file name is deliberate input: a land pool has to be recognised by
    // name without regard to case.
    ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(R"(<Deck uid="902"><Card name="MOUNTAIN"/></Deck>)", "Red_Land_Pool.xml", -1));
    auto uids = [&] {
        std::set<int32_t> out;
        for (const auto& d : manager.DeckList()) out.insert(d->GetUid());
        return out;
    };
    ASSERT_TRUE(VOR::CDeckTable::Instance().FindDeckByUid(901)->IsNeverAvailable());
    manager.BuildDeckList();
    const std::set<int32_t> plain = uids();
    EXPECT_TRUE(plain.count(900));
    EXPECT_FALSE(plain.count(901));
    manager.cheatList = true;
    // The flag takes effect when the list is built, so the list is made again after setting it.
    manager.BuildDeckList();
    EXPECT_TRUE(uids().count(901)) << "the cheat list holds never-available decks";
    EXPECT_FALSE(uids().count(902)) << "but no land pool, in any case";

    // Without an owned deck the answer is 0, which callers must not take for a uid. Later, with
    // deck 900 as the one owned deck, each draw must give 900. Passing true drops the ownership
    // condition, but the hidden deck 901 is still not accepted.
    EXPECT_EQ(manager.SelectRandomDeck(false), 0) << "nothing owned";
    ASSERT_TRUE(player.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(900).get(), false));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(manager.SelectRandomDeck(false), 900);
    const int32_t forced = manager.SelectRandomDeck(true);
    EXPECT_TRUE(forced == 900 || forced == 902 || forced == 77) << forced;

    EXPECT_EQ(DeckManager::SealedDeckBoxImagePath(5), "Art_Assets\\Textures\\personas\\deckboxes\\deckbox_persona_005");
    EXPECT_EQ(DeckManager::SealedDeckBoxImagePath(12), "Art_Assets\\Textures\\personas\\deckboxes\\deckbox_persona_012");
}

TEST_F(DeckManagerTest, HighlightsAndGlow)
{
    LoadConstructed(true);
    auto& calls = static_cast<RecordingDeckView&>(manager.View()).calls;
    // Drops the calls made while loading, so the counts below cover the highlight pass alone. In
    // that pass a locked card is set to locked twice, while the last call belongs to the last
    // locked entry, index 6.
    calls.clear();
    manager.UpdateCardHighlights();
    // Every card locked first, the deck's cards normal, the locked entries locked again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "look 5 locked"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "look 0 normal"), 1);
    EXPECT_EQ(calls.back(), "look 6 locked");
    // The manager hands its cards out as const, and the cast is needed to set the flag that
    // MakeGlow is expected to clear.
    DeckCardObject& card = const_cast<DeckCardObject&>(manager.CardObjects().begin()->second);
    card.glowUsed = true;
    manager.MakeGlow(card);
    EXPECT_FALSE(card.glowUsed);
    EXPECT_EQ(calls.back(), "look 0 glow");
}

// ---- automatic building ---------------------------------------------------------------------------

TEST_F(DeckManagerTest, AutomaticBuildingOfASixBoosterPoolGivesTheGoldenDeck)
{
    // The same deck whether the player has finished placing cards or not: the pool is taken from
    // the main view list either way, and those cards are kept.
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "sealed_complete" : "not complete");
        if (!complete) {
            // The first pass left a built deck in slot 0. Its lists and lands are emptied, and the
            // manual mark is taken off, after the editor has closed, so that both passes start
            // alike and can be held to the same golden list.
            manager.Close();
            DeckRecord* slot = player.options->FindDeck(0);
            slot->main.clear();
            slot->sideboard.clear();
            slot->SetLandCounts({}, false);
        }
        LoadSealed(6);
        properties["sealed_complete"] = complete;
        events.clear();
        // The player's own two cards: the first two red commons of the sideboard.
        for (const char* name : {"R_WISP", "R_CUB"}) {
            // Looked up afresh for each name, because a sealed move rebuilds the lists and shifts
            // the positions.
            const int32_t n = FindView(manager.FilteredViews(), name);
            ASSERT_GE(n, 0) << name;
            ASSERT_TRUE(manager.MoveViewToMain(n));
        }
        const std::multiset<int32_t> placed = Indices(manager.MainViews());
        ContentManager content(root.string());
        manager.SetContentManager(&content);
        // The golden list holds for this starting value of the random state. It is set again in
        // each pass, because the first build has moved it on.
        manager.Analyser().randomState = 1;
        changes.clear();
        manager.StartAutoBuild();
        // The busy flag is taken inside StartAutoBuild itself, not later by the worker, so a
        // content scan started straight afterwards is already refused.
        EXPECT_TRUE(content.IsBusy());
        EXPECT_EQ(events, (std::vector<std::string>{"show_auto_building_enumeration"}));
        EXPECT_FALSE(content.StartEnumeration()) << "a scan waits for the build";
        ASSERT_TRUE(manager.WaitForWorkers(60000));
        EXPECT_FALSE(content.IsBusy());
        EXPECT_EQ(changes.front(), "currently_enumerating true");
        EXPECT_EQ(std::count(changes.begin(), changes.end(), "currently_enumerating false"), 1);
        // The thread object stays after the build has been taken over and goes when it is
        // destroyed explicitly. Waiting for the workers is not enough to remove it.
        EXPECT_TRUE(manager.HasBuildThread());
        manager.DestroySealedThread();
        EXPECT_FALSE(manager.HasBuildThread());

        DeckRecord* r = manager.CurrentRecord();
        EXPECT_EQ(r->MainSize() + r->LandTotal(), 40);
        EXPECT_EQ(r->manualLands, 1);
        EXPECT_NE(r->flags & DECK_FLAG_MANUAL_LANDS, 0);
        EXPECT_TRUE(manager.IsSealedDeckPlayable(0));
        // The golden deck: its cards by name and its lands.
        std::map<std::string, int> cards;
        // Copies are counted by name, and the map sorts the names, so the text below depends
        // neither on the view order nor on which copy of a card was drawn. The counts add up to 23
        // cards, which with 17 lands makes the 40 checked above.
        for (const DeckViewEntry& e : manager.MainViews()) ++cards[Name(e)];
        std::string listed;
        for (const auto& [name, n] : cards) listed += name + " " + std::to_string(n) + ", ";
        EXPECT_EQ(listed, "GOLEM 1, G_BEAR 2, G_DRUID 3, G_HYDRA 1, G_TROLL 2, RG_LORD 1, R_BOLT 3, R_CHIEF 1, R_CUB 3, R_DRAGON 2, R_OGRE 2, R_SHAMAN 1, R_WISP 1, ");
        // Its lands in proportion to the red and green mana its spells ask for.
        EXPECT_EQ(r->landCounts, (std::array<uint8_t, 5>{0, 0, 0, 10, 7}));
        std::set<int32_t> colours;
        for (size_t c = 0; c < 5; ++c)
            if (r->landCounts[c]) colours.insert(static_cast<int32_t>(c));
        EXPECT_EQ(colours.size(), 2u);
        // The player's cards stay and are not counted as added.
        for (int32_t index : placed) {
            EXPECT_TRUE(r->ContainsCard(static_cast<uint8_t>(index)));
            EXPECT_FALSE(manager.IsAddedAutomatically(index));
        }
        const int32_t added = manager.MainViews().front().cardIndex;
        // The first card of the main list may be one the player placed, depending on the sort, and
        // such a card must not be marked as added.
        if (!placed.count(added)) {
            EXPECT_TRUE(manager.IsAddedAutomatically(added));
        }
        EXPECT_GT(manager.Strength(), 0.5f);
    }
}

TEST_F(DeckManagerTest, ABuildWaitsForAContentScanAndLandsOnlyRunAtOnce)
{
    LoadSealed(2);
    ContentManager content(root.string());
    manager.SetContentManager(&content);
    // A scan of the packs holds the flag while its worker runs (a quick scan may be done before
    // the build is asked for; the claim below holds the flag for certain).
    VOR::test::WriteFile(root / "packs" / "Data_DLC_EMPTY" / "Header.xml", "<header/>");
    ContentManager scanning((root / "packs").string());
    manager.SetContentManager(&scanning);
    ASSERT_TRUE(scanning.StartEnumeration());
    // The scan may already be over, so the refusal is checked only if it is still running. A
    // refused build leaves no trace: nothing is building, no event is sent and the property is not
    // touched.
    if (scanning.IsBusy()) {
        manager.StartAutoBuild();
        EXPECT_FALSE(manager.IsBuilding());
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(std::count(changes.begin(), changes.end(), "currently_enumerating true"), 0);
    }
    // Closing the thread reports false until the scan is finished, so it is tried once per
    // millisecond, at most 5000 times.
    for (int i = 0; i < 5000 && !scanning.CloseEnumerationThread(); ++i) Sleep(1);
    EXPECT_FALSE(scanning.IsBusy());
    manager.SetContentManager(&content);
    ASSERT_TRUE(content.TryClaimBusy()); // the same flag held by another claim
    manager.StartAutoBuild();
    EXPECT_FALSE(manager.IsBuilding());
    EXPECT_TRUE(events.empty());
    content.ReleaseBusy();

    // Lands only: the red cards the player placed get red lands up to 40.
    properties["sealed_complete"] = true;
    // At most 23 cards, which leaves room for 17 lands. A sealed move rebuilds the lists at once,
    // so position 0 is a new card each time. The loop ends early when the two opened boosters hold
    // fewer red cards.
    for (int i = 0; i < 23 && !manager.FilteredViews().empty(); ++i) {
        manager.SetFilterColours({false, false, false, true, false, false});
        if (manager.FilteredViews().empty()) break;
        ASSERT_TRUE(manager.MoveViewToMain(0));
    }
    DeckRecord* r = manager.CurrentRecord();
    bool onlyRed = true;
    // The mask's red bit is bit 4, one above red's place in the filter flags and land counts,
    // which is 3. Comparing for equality rules out a card that has a second colour, for which
    // other lands would be right too.
    for (const DeckViewEntry& e : manager.MainViews()) onlyRed = onlyRed && DeckCardColourMask(*e.card->Spec()) == (1u << 4);
    manager.AutoBuildLands();
    // With at most 23 cards in main the lands fill up to exactly 40. The maximum covers a main
    // deck that is already larger, which gets no lands.
    EXPECT_EQ(r->MainSize() + r->LandTotal(), std::max(40, r->MainSize()));
    if (onlyRed) {
        EXPECT_EQ(r->LandTotal(), r->landCounts[3]);
    }
    EXPECT_FALSE(manager.IsBuilding());

    // The fake enumeration holds the same flag.
    manager.ActivateFakeEnumeration(true);
    EXPECT_TRUE(content.IsBusy());
    EXPECT_EQ(events.back(), "show_fake_enumeration");
    manager.ActivateFakeEnumeration(false);
    EXPECT_FALSE(content.IsBusy());
    EXPECT_FALSE(properties["currently_enumerating"]);
}

// A build still running when its deck closes: the deck opened next keeps its cards and lands,
// the sealed deck keeps what the player put in, and the build's flag is let go all the same.
TEST_F(DeckManagerTest, ABuildOutlivingItsDeckLeavesTheNextDeckAlone)
{
    LoadSealed(2);
    properties["sealed_complete"] = true;
    ASSERT_TRUE(manager.MoveViewToMain(0));
    DeckRecord* sealed = manager.CurrentRecord();
    // Copies, because the record itself lives on in the profile and would show a late change on
    // both sides of the comparison.
    const DeckCardVector sealedMain = sealed->main, sealedSideboard = sealed->sideboard;
    ASSERT_TRUE(player.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeckByUid(900).get(), false));
    const DeckRecord before = *player.options->FindDeckExtra(900);
    changes.clear();
    manager.StartAutoBuild();
    ASSERT_TRUE(manager.IsBuilding());
    // Closed on purpose while the build runs. Its result must then be thrown away and not written
    // into whichever record is current when it arrives.
    manager.Close();
    LoadConstructed(false);
    ASSERT_TRUE(manager.WaitForWorkers(60000));
    manager.DestroySealedThread();
    const DeckRecord* r = manager.CurrentRecord();
    // The same record object as in the profile, not a temporary copy, so the comparisons below
    // would catch cards or lands that the late build wrote into the player's deck.
    ASSERT_EQ(r, player.options->FindDeckExtra(900));
    EXPECT_EQ(r->main, before.main);
    EXPECT_EQ(r->sideboard, before.sideboard);
    EXPECT_EQ(r->manualLands, before.manualLands);
    EXPECT_EQ(r->landCounts, before.landCounts);
    EXPECT_EQ(Indices(manager.MainViews()), Indices(r->main));
    EXPECT_EQ(sealed->main, sealedMain);
    EXPECT_EQ(sealed->sideboard, sealedSideboard);
    // Let go once and no more: a flag left set would block later builds and scans, even though the
    // deck that started this build is gone.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), "currently_enumerating false"), 1);
    EXPECT_FALSE(manager.IsBuilding());
}

TEST_F(DeckManagerTest, SealedSlotsThroughTheSeatZeroPlayer)
{
    // Asking for the status of a usable slot also unlocks it, as the next line checks. The status
    // turns from 0 to 1 once a booster has been opened, and a slot number out of range gives 2.
    EXPECT_EQ(manager.SealedDeckStatus(0), 0);
    ASSERT_NE(player.options->FindDeck(0), nullptr) << "unlocked on the way";
    player.options->OpenNextBooster(0);
    EXPECT_EQ(manager.SealedDeckStatus(0), 1);
    EXPECT_EQ(manager.SealedDeckStatus(40), 2);
    EXPECT_FALSE(manager.HasValidSealedDeck());
    // Without a player the slot number is still checked first: slot 1 is valid and reads as 0,
    // slot 2 is past the end and reads as 2.
    manager.hooks.seatZeroPlayer = nullptr;
    EXPECT_EQ(manager.SealedDeckStatus(1), 0);
    EXPECT_EQ(manager.SealedDeckStatus(2), 2);
}

// A sealed deck edited as the editor does it (cards to the main deck, the save point, the next
// booster opened) comes back from the profile's blocks: the same lists, and the boosters not yet
// opened drawn again from the slot's seed, each with its rare or mythic last.
TEST_F(DeckManagerTest, AnEditedSealedDeckComesBackFromTheProfileWithItsBoosters)
{
    const std::map<std::wstring, std::string> rarity = [] {
        std::map<std::wstring, std::string> out;
        for (const FixtureCard& c : kPool) out[std::wstring(c.name, c.name + std::strlen(c.name))] = c.rarity;
        return out;
    }();
    // The seed has to be in the options before LoadSealed unlocks the slot, because the boosters
    // are drawn from it.
    player.options->SetU32(OptionsAt::SEEDS, 34);
    LoadSealed(2);
    // Ten cards go to main and one comes back, which leaves 9 there and 28 - 10 + 1 = 19 in the
    // sideboard. Opening the third booster then brings the sideboard to 33.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(manager.MoveViewToMain(0)) << i;
    ASSERT_TRUE(manager.MoveViewToSideboard(0));
    EXPECT_EQ(manager.MainViews().size(), 9u);
    EXPECT_EQ(manager.SideboardViews().size(), 19u);
    manager.SetSavePoint();
    ASSERT_TRUE(player.options->OpenNextBooster(0));
    DeckRecord* r = player.options->FindDeck(0);
    ASSERT_EQ(r->OpenedBoosters(), 3);
    const std::multiset<int32_t> main = Indices(r->main), sideboard = Indices(r->sideboard);
    EXPECT_EQ(main.size(), 9u);
    EXPECT_EQ(sideboard.size(), 33u) << "the third booster's 14 cards joined the sideboard";
    std::multiset<int32_t> unopened;
    const DeckCardList pool(DeckRecord::FindSealedPoolDefinition().get());
    int32_t mythics = 0;
    for (int32_t b = 0; b < r->boosterCount; ++b) {
        const DeckCardVector& booster = r->boosters[static_cast<size_t>(b)];
        ASSERT_EQ(booster.size(), 14u) << b;
        std::wstring name;
        ASSERT_TRUE(pool.GetName(booster[13].card, name));
        EXPECT_TRUE(rarity.at(name) == "R" || rarity.at(name) == "M") << "booster " << b << " ends on a rare or mythic";
        mythics += rarity.at(name) == "M";
        // Three boosters are open by now, so 3 to 5 are the ones whose cards must come back as
        // other cards after the restore.
        if (b >= 3)
            for (const DeckCardEntryRef& e : booster) unopened.insert(e.card);
    }
    EXPECT_EQ(mythics, 3) << "seed 34 draws the mythic in three of its six boosters";
    manager.Close();

    // The deck tables are written into the profile blocks before the snapshots are taken;
    // otherwise the copies would not hold the edited deck. The restore goes the other way round:
    // both blocks first, then the tables are read from them.
    player.options->WriteDeckTables();
    const std::vector<uint8_t> options = player.options->SnapshotOptions();
    const std::vector<uint8_t> progress = player.options->SnapshotProgress();
    Player back;
    back.controllerSeat = 0;
    back.options = std::make_unique<UserOptions>(&back);
    ASSERT_TRUE(back.options->RestoreOptions({static_cast<uint32_t>(options.size()), options.data()}));
    ASSERT_TRUE(back.options->RestoreProgress({static_cast<uint32_t>(progress.size()), progress.data()}));
    back.options->ReadDeckTables();
    EXPECT_TRUE(back.options->DeckReports().empty());
    // From here the manager works on the restored player alone, so what it shows cannot come from
    // the first player's records still in memory.
    manager.hooks.seatZeroPlayer = [&back] { return &back; };
    manager.hooks.activePlayer = [&back] { return &back; };
    manager.SetupSealedDeck();
    ASSERT_EQ(manager.CurrentRecord(), back.options->FindDeck(0));
    Load();
    ASSERT_TRUE(manager.sealedMode);
    EXPECT_EQ(Indices(manager.MainViews()), main);
    EXPECT_EQ(Indices(manager.SideboardViews()), sideboard);
    EXPECT_EQ(Indices(manager.OtherViews()), unopened) << "boosters 3-5, drawn again from the seed";
    // Closed while the restored player still exists: it is local to this test, and both the hooks
    // and the current record refer to it.
    manager.Close();
}

// The promotional view: no deck, the cards of every promotional unlock list (game mode 2) in their
// unlock order, keyed by a running number; the deck's ordinary unlocks are not among them.
TEST_F(DeckManagerTest, ThePromoViewShowsThePromotionalUnlocksInTheirOrder)
{
    ASSERT_TRUE(VOR::CDeckTable::Instance().ReadDeckText(R"(<Deck uid="903"><Card name="G_BEAR"/></Deck>)", "GROVE.xml", -1));
    VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="2" deck_uid="900" content_pack="0" game_mode="2">
        <Card name="RG_LORD" unlockOrderId="3"/><Card name="R_CHIEF" unlockOrderId="0"/></unlocks>)",
                                               "EMBER_PROMO.xml");
    VOR::CDeckTable::Instance().ReadUnlockText(R"(<unlocks uid="3" deck_uid="903" content_pack="0" game_mode="2">
        <Card name="G_DRUID" unlockOrderId="3"/><Card name="G_WURM" unlockOrderId="12"/></unlocks>)",
                                               "GROVE_PROMO.xml");
    VOR::CDeckTable::Instance().MergeUnlocks();
    // Set before the load, which decides by it what to show. No current deck is chosen in this
    // test, since the view does not need one.
    manager.promoMode = true;
    Load();
    std::vector<std::pair<int32_t, std::string>> shown;
    for (const auto& [key, card] : manager.CardObjects()) {
        ASSERT_NE(card.Spec(), nullptr);
        const std::wstring& file = card.Spec()->GetFileName();
        shown.emplace_back(key, std::string(file.begin(), file.end()));
        EXPECT_EQ(card.cardIndex, key);
    }
    // Order 0 first, then order 3 deck by deck; order 12 is past the last order shown.
    const std::vector<std::pair<int32_t, std::string>> expected = {{0, "R_CHIEF"}, {1, "RG_LORD"}, {2, "G_DRUID"}};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(manager.MainViews().empty());
    EXPECT_TRUE(manager.SideboardViews().empty());
    EXPECT_EQ(manager.OtherViews().size(), 3u) << "shown as cards of no list";
    manager.Close();
    manager.promoMode = false;
}

} // namespace
