// The duel operations by card name that the runner and the debug menu share, on a duel of our
// cards: what each finds, what it changes and what it refuses. The debug menu's chosen entries
// carry out their duel actions on the same duel.
#include "game/automation/DebugMenu.h"
#include "game/automation/DebugOperations.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <unistd.h>

namespace {

using namespace VOR;

// Input on which no control is ever released or triggered. Passing it to the menu's Update runs
// the menu's own waiting work, such as looking at an open tutor question, without any entry being
// chosen.
class ScriptedIdle : public IDebugMenuInput {
public:
    bool IsReleased(int32_t) const override { return false; }
    bool IsTriggered(int32_t) const override { return false; }
};

// The game data is loaded once for the whole suite, while SetUp builds a new duel and an empty
// save folder for each test. A test may therefore move cards and change life totals without regard
// to the tests before it.
class DebugOperationsTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }

    void SetUp() override
    {
        duel_test::LoadedGameFixture::SetUp();
        services.shell = &shell;
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder. Clearing the folder first removes what an earlier process with the same
        // id may have left.
        saves.folder = (std::filesystem::temp_directory_path() / ("brannoc_debug_saves_" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(saves.folder);
        std::filesystem::create_directories(saves.folder);
        services.saves = &saves;
        CDuelConfig setup = TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", PLAYER_KIND_LOCAL_HUMAN,
                                          PLAYER_KIND_LOCAL_HUMAN);
        auto deck = std::make_shared<CDeckDefinition>(L"operations", false, 1, L"BRANNOC_CORE");
        // The numbers in the tests come from this list: seven cards, with two copies each of
        // RIDGE_BRUTE and MOUNTAIN and one of the others. Adding or removing a card here changes
        // the expected library counts.
        for (const wchar_t* card : {L"RIDGE_BRUTE", L"RIDGE_BRUTE", L"IRONBOUND_MAUL", L"FLICKER_OF_CINDERS",
                                    L"MOUNTAIN", L"MOUNTAIN", L"FOREST"})
            deck->AddCardName(-1, card);
        // Only the first team's deck is replaced, so tests that look for these cards by name
        // search the first player.
        setup.teams[0].slots[0].deck = deck;
        std::string error;
        duel = CDuel::Create(setup, services, error);
        ASSERT_NE(duel, nullptr) << error;
        duel->StartGame(false, false, 1);
        // The tests count on all seven cards still lying in the library at this point and on an
        // empty hand. NamesLandTypesAndZones, for example, moves two cards and expects five to
        // remain.
        ASSERT_TRUE(duel->WaitUntilReady());
        // The duel owns the player, so this pointer is good only until TearDown resets the duel.
        player = duel->GetPlayers()[0];
    }
    void TearDown() override
    {
        duel.reset();
        std::filesystem::remove_all(saves.folder);
    }

    // The -1 gives no land type, so the name alone decides. The result is null when the zone holds
    // no such card.
    CObject* card(int32_t zone, const wchar_t* name) { return DebugOperations::FindInZone(*player, zone, name, -1); }
    // Zone moves settle in the duel's idle pass, as after any change.
    void toHand(const wchar_t* name)
    {
        // A copy of the card must still be in the library, as the result of the search is used
        // unchecked. Each call takes one copy away, so MOUNTAIN can be moved twice in a test but
        // not three times.
        card(ZONE_LIBRARY, name)->PutInHand();
        duel->ProcessIdle();
    }
    void toBattlefield(const wchar_t* name)
    {
        card(ZONE_LIBRARY, name)->PutOntoBattlefield(player);
        duel->ProcessIdle();
    }

    // The shell and the save host are declared before the duel because services points to both.
    // Members are destroyed in reverse order, so the duel would go before them even without
    // TearDown.
    CHeadlessShell shell;
    CHeadlessSavedDuelHost saves;
    DuelServices services;
    std::unique_ptr<CDuel> duel;
    CPlayer* player = nullptr;
};

TEST_F(DebugOperationsTest, NamesLandTypesAndZones)
{
    toBattlefield(L"FOREST");
    toHand(L"MOUNTAIN");
    ASSERT_NE(card(ZONE_BATTLEFIELD, L"forest"), nullptr); // without regard to case
    // Land types are numbers here: 4 is the Forest and 3, used below, the Mountain. A card that is
    // no land gives -1.
    EXPECT_EQ(DebugOperations::LandType(*card(ZONE_BATTLEFIELD, L"FOREST")), 4);
    EXPECT_EQ(DebugOperations::LandType(*card(ZONE_LIBRARY, L"RIDGE_BRUTE")), -1);
    // The land type 3 picks out the Mountain in the hand. With -1 in the next call there is
    // neither a name nor a type to go by, and nothing is found.
    EXPECT_EQ(DebugOperations::FindInZone(*player, ZONE_HAND, L"", 3), card(ZONE_HAND, L"MOUNTAIN"));
    EXPECT_EQ(DebugOperations::FindInZone(*player, ZONE_HAND, L"", -1), nullptr);
    // Seven cards in the deck less the Forest and the Mountain moved above leave five.
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_LIBRARY, L""), 5);
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_LIBRARY, L"RIDGE_BRUTE"), 2);
    // The other player's battlefield is not this player's.
    EXPECT_EQ(DebugOperations::FindInZone(*duel->GetPlayers()[1], ZONE_BATTLEFIELD, L"FOREST", -1), nullptr);
}

TEST_F(DebugOperationsTest, TappingSicknessAndCounters)
{
    toBattlefield(L"RIDGE_BRUTE");
    toBattlefield(L"IRONBOUND_MAUL");
    toBattlefield(L"MOUNTAIN");
    // The only RIDGE_BRUTE on the battlefield, so the object checked below is the one that each
    // call by name must have found.
    CObject* brute = card(ZONE_BATTLEFIELD, L"RIDGE_BRUTE");
    EXPECT_TRUE(DebugOperations::SetTapped(*player, L"RIDGE_BRUTE", true));
    EXPECT_TRUE(brute->IsTapped());
    // The result tells whether a card was changed, not whether the card is now in the wanted
    // state. The one brute is already tapped, so a second call has nothing to do and returns
    // false.
    EXPECT_FALSE(DebugOperations::SetTapped(*player, L"RIDGE_BRUTE", true)); // none left to tap
    EXPECT_TRUE(DebugOperations::SetTapped(*player, L"RIDGE_BRUTE", false));
    // Lands are chosen by land type instead of by name: 3 finds the Mountain, 4 finds nothing
    // because the Forest is still in the library.
    EXPECT_TRUE(DebugOperations::SetLandTapped(*player, 3, true));
    EXPECT_FALSE(DebugOperations::SetLandTapped(*player, 4, true)); // no forest there

    // Marked by hand, so that the cleared state below is the doing of the call and not simply how
    // the creature arrived.
    brute->MarkSummoningSick();
    EXPECT_TRUE(DebugOperations::ClearSummoningSickness(*player, L"RIDGE_BRUTE"));
    EXPECT_FALSE(brute->IsSummoningSick());
    EXPECT_FALSE(DebugOperations::ClearSummoningSickness(*player, L"IRONBOUND_MAUL")); // no creature
    EXPECT_FALSE(DebugOperations::ClearSummoningSickness(*player, L"NO_SUCH_CARD"));

    // The amount is what the call adds or takes away, while after is the total of that counter
    // expected on the brute afterwards.
    struct Case {
        const wchar_t* counter;
        int32_t amount;
        int32_t after;
    };
    // The rows build on each other and their order matters: charge goes from 0 to 3, and the last
    // row takes 2 away and leaves 1. No idle pass runs between the rows, so each count is read
    // straight after its change.
    for (const Case& c : {Case{L"+1/+1", 2, 2}, Case{L"-1/-1", 1, 1}, Case{L"charge", 3, 3}, Case{L"Quest", 1, 1},
                          Case{L"charge", -2, 1}}) {
        EXPECT_TRUE(DebugOperations::ChangeCounters(*player, L"RIDGE_BRUTE", c.counter, c.amount)) << c.counter;
        // The object counts its counters by type number, so the name is first turned into the
        // number that this duel's table has for it.
        const int32_t type = int32_t(duel->GetCounterTypes().Register(c.counter));
        EXPECT_EQ(brute->GetCounterCount(type), c.after) << c.counter;
    }
    EXPECT_FALSE(DebugOperations::ChangeCounters(*player, L"RIDGE_BRUTE", L"time", 1)); // not one of the four
}

TEST_F(DebugOperationsTest, MovesTakeTheHandFirstAndPutObjectsByCode)
{
    // One brute goes to the hand and the other to the battlefield. With both copies in play for
    // the search, the next move shows which zone is preferred.
    toHand(L"RIDGE_BRUTE");
    toBattlefield(L"RIDGE_BRUTE");
    CObject* inHand = card(ZONE_HAND, L"RIDGE_BRUTE");
    EXPECT_TRUE(DebugOperations::MoveCardToZone(*player, L"RIDGE_BRUTE", ZONE_GRAVEYARD, false));
    duel->ProcessIdle();
    EXPECT_EQ(inHand->GetZone(), ZONE_GRAVEYARD); // the hand's card went first
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_BATTLEFIELD, L"RIDGE_BRUTE"), 1);
    // The hand has no brute left after the first move, so this call has to take the one on the
    // battlefield, whose count falls from 1 to 0.
    EXPECT_TRUE(DebugOperations::MoveCardToZone(*player, L"RIDGE_BRUTE", ZONE_HAND, true));
    duel->ProcessIdle();
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_BATTLEFIELD, L"RIDGE_BRUTE"), 0);

    // The code is what PutObject is given and the zone is where the card must be after the idle
    // pass. In these rows the codes are the zone numbers themselves.
    struct Case {
        const wchar_t* card;
        int32_t code;
        int32_t zone;
    };
    // MOUNTAIN can stand in two rows because the deck has two copies: the first row takes one out
    // of the library and the second row finds the other there.
    const Case cases[] = {
        {L"MOUNTAIN", ZONE_BATTLEFIELD, ZONE_BATTLEFIELD},
        {L"MOUNTAIN", ZONE_EXILE, ZONE_EXILE},
        {L"FOREST", ZONE_GRAVEYARD, ZONE_GRAVEYARD},
        {L"IRONBOUND_MAUL", ZONE_HAND, ZONE_HAND},
    };
    for (const Case& c : cases) {
        // The library is searched before the battlefield. The other way round, the second MOUNTAIN
        // row would pick up the land that the first row has just put onto the battlefield.
        CObject* object = card(ZONE_LIBRARY, c.card);
        if (!object) object = card(ZONE_BATTLEFIELD, c.card);
        ASSERT_NE(object, nullptr) << c.code;
        EXPECT_TRUE(DebugOperations::PutObject(*duel, object, c.code)) << c.code;
        duel->ProcessIdle();
        EXPECT_EQ(object->GetZone(), c.zone) << c.code;
    }
    // A null object is refused with false, so a caller may pass on the result of a search that
    // found nothing.
    EXPECT_FALSE(DebugOperations::PutObject(*duel, nullptr, ZONE_EXILE));
}

TEST_F(DebugOperationsTest, TheDebugMenusChosenEntriesActForThePlayer)
{
    toBattlefield(L"RIDGE_BRUTE");
    toBattlefield(L"IRONBOUND_MAUL");
    toBattlefield(L"MOUNTAIN");
    CObject* brute = card(ZONE_BATTLEFIELD, L"RIDGE_BRUTE");
    CObject* maul = card(ZONE_BATTLEFIELD, L"IRONBOUND_MAUL");
    CObject* mountain = card(ZONE_BATTLEFIELD, L"MOUNTAIN");
    // The menu works on these switches by reference, which lets the rows for entries 10 and 12
    // read the flags directly after choosing.
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    auto hand = [this] { return DebugOperations::CountInZone(*player, ZONE_HAND, L""); };
    // The optional before step prepares the state that an entry needs, and after is checked once
    // the idle pass has settled the change.
    struct Case {
        int32_t entry;
        std::function<void()> before;
        std::function<bool()> after;
    };
    // Read once before any entry runs. The life rows compare with this starting value and not with
    // the row before.
    const int32_t life = player->GetLifeTotal();
    // The first row asks for the size of this file, and file_size throws when there is no file, so
    // a quick save that wrote nothing also fails the test.
    const std::filesystem::path quickSave = std::filesystem::path(saves.folder) / CDuel::QUICKSAVE_NAME;
    // The rows share one duel and must stay in this order. Life goes up by 1, back down, then up
    // by 20. Entry 17 taps just the land, 16 taps the other two as well and 7 untaps all three.
    // Entry 12 stands twice because it switches its flag on and then off again.
    const Case cases[] = {
        {0, nullptr, [&] { return std::filesystem::file_size(quickSave) > CDuel::SAVE_FIXED_SIZE; }},
        {26, nullptr, [&] { return player->GetLifeTotal() == life + 1; }},
        {27, nullptr, [&] { return player->GetLifeTotal() == life; }},
        {6, nullptr, [&] { return player->GetLifeTotal() == life + 20; }},
        {4, nullptr, [&] { return hand() == 1; }},
        {17, nullptr, [&] { return mountain->IsTapped() && !brute->IsTapped() && !maul->IsTapped(); }},
        {16, nullptr, [&] { return mountain->IsTapped() && brute->IsTapped() && maul->IsTapped(); }},
        {7, nullptr, [&] { return !mountain->IsTapped() && !brute->IsTapped() && !maul->IsTapped(); }},
        {8, [&] { brute->MarkSummoningSick(); }, [&] { return !brute->IsSummoningSick(); }},
        {10, nullptr, [&] { return switches.noHandLimit; }},
        {12, nullptr, [&] { return switches.neverEnds; }},
        {12, nullptr, [&] { return !switches.neverEnds; }},
    };
    float now = 1.0f;
    for (const Case& c : cases) {
        if (c.before) c.before();
        EXPECT_TRUE(menu.Choose(c.entry, player, now)) << c.entry;
        duel->ProcessIdle();
        EXPECT_TRUE(c.after()) << c.entry;
        EXPECT_FLOAT_EQ(menu.NotificationAlpha(now), 1.0f) << "the entry's text is the notice: " << c.entry;
        // Ten seconds on, the notice of this entry has faded. The next check then sees the notice
        // of its own entry, and the refused entries below can be expected to show none at all.
        now += 10.0f;
    }
    // What the menu cannot carry out here changes nothing.
    for (int32_t entry : {9, 13, 18, 19, 24, 28, 36, 42, 43, -1}) {
        // Entries 9, 18, 28 and 36 do succeed in PointedCardTakeoverAndDiagnosticsEntries, where
        // the menu has been given services. This menu has none, so they must return false and
        // leave no notice.
        EXPECT_FALSE(menu.Choose(entry, player, now)) << entry;
        EXPECT_FLOAT_EQ(menu.NotificationAlpha(now), 0.0f) << entry;
    }
    // Entry 4 worked above with a player. Without one it is refused, and the hand still holds the
    // single card drawn then.
    EXPECT_FALSE(menu.Choose(4, nullptr, now)) << "a duel action without a player";
    EXPECT_EQ(hand(), 1);

    // Accept on the selected entry, then the game's end from the menu.
    menu.SetOpen(true);
    // Choose is handed its player by the caller, but Update is not, so an entry accepted through
    // the input takes its player from this source.
    menu.SetLocalPlayerSource([this] { return player; });
    menu.SetSelected(1);
    // Reports control 6 as released and nothing else, which Update takes as accepting the selected
    // entry.
    class Accept : public IDebugMenuInput {
    public:
        bool IsReleased(int32_t control) const override { return control == 6; }
        bool IsTriggered(int32_t) const override { return false; }
    } accept;
    menu.Update(accept, now);
    // Entry 1 ends the game in favour of the local player's team.
    EXPECT_TRUE(player->GetTeam()->HasWon());
}

// The tutor asks the rules' target question over the library; once answered the card goes into
// the hand, a cancelled one moves nothing, and one question is open at a time.
TEST_F(DebugOperationsTest, TheTutorPutsTheChosenLibraryCardIntoTheHand)
{
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    ScriptedIdle idle;
    // Taken before the question is opened, as the later checks are relative to it: one card fewer
    // after the answer, and still one fewer after the cancelled question.
    const int32_t library = DebugOperations::CountInZone(*player, ZONE_LIBRARY, L"");
    ASSERT_TRUE(menu.Choose(3, player, 1.0f));
    CQueryTarget* query = menu.GetPendingTutor();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetCandidates().size(), size_t(library)) << "every card of the library";
    EXPECT_FALSE(menu.Choose(3, player, 1.0f)) << "one question at a time";
    EXPECT_FALSE(menu.Choose(13, player, 1.0f)) << "no partner";
    // An Update while the question is open must leave it in place. Comparing with the same pointer
    // also shows that the refused choices above did not put another question in its stead.
    menu.Update(idle, 1.0f);
    EXPECT_EQ(menu.GetPendingTutor(), query) << "not answered yet";

    CObject* maul = card(ZONE_LIBRARY, L"IRONBOUND_MAUL");
    // Answering only records the choice. The card moves when the next Update finds the question
    // answered, and the idle pass then settles the move.
    ASSERT_TRUE(query->AnswerChoices({TargetItem{maul, nullptr}}));
    menu.Update(idle, 1.0f);
    duel->ProcessIdle();
    EXPECT_EQ(menu.GetPendingTutor(), nullptr);
    EXPECT_EQ(maul->GetZone(), ZONE_HAND);
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_LIBRARY, L""), library - 1);
    // The menu has to hand the question back to the duel's pool as well as drop its own pointer,
    // or the duel would go on waiting for an answer.
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries()) << "the question is released";

    // Cancelled: nothing moves and the question goes.
    ASSERT_TRUE(menu.Choose(3, player, 1.0f));
    ASSERT_TRUE(menu.GetPendingTutor()->Cancel());
    menu.Update(idle, 1.0f);
    EXPECT_EQ(menu.GetPendingTutor(), nullptr);
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_LIBRARY, L""), library - 1);
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());

    // The duel goes first: the question is forgotten, never touched.
    ASSERT_TRUE(menu.Choose(3, player, 1.0f));
    // The question is still open here. ForgetDuel only drops the menu's pointer, since in real use
    // the duel that owned the question may already be gone.
    menu.ForgetDuel();
    EXPECT_EQ(menu.GetPendingTutor(), nullptr);
}

// The entries on the card under the pointer, the quick load, the computer's takeover of the
// seat and the diagnostics, on the same duel.
TEST_F(DebugOperationsTest, PointedCardTakeoverAndDiagnosticsEntries)
{
    toBattlefield(L"RIDGE_BRUTE");
    toHand(L"FOREST");
    toHand(L"MOUNTAIN");
    CObject* brute = card(ZONE_BATTLEFIELD, L"RIDGE_BRUTE");
    CObject* forest = card(ZONE_HAND, L"FOREST");
    CObject* mountain = card(ZONE_HAND, L"MOUNTAIN");
    CPlayer* opponent = duel->GetPlayers()[1];
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    menu.SetLocalPlayerSource([this] { return player; });
    // The service below captures this variable by reference, so each row changes what lies under
    // the pointer by assigning it.
    CObject* pointed = nullptr;
    int32_t quickLoads = 0;
    // This local hides the fixture's member of the same name, which holds the duel's services and
    // has another type.
    DebugMenuServices services;
    services.pointedCard = [&] { return pointed; };
    services.quickLoad = [&] {
        ++quickLoads;
        return true;
    };
    services.computerDiagnostics = [](CDuel&) { return std::vector<std::string>{"thinking: no"}; };
    int32_t networkErrors = 0;
    // True on the first call only, so the two rows for entry 36 see a success and then a refusal.
    // The counter still reaches 2, which shows that the menu did ask the second time.
    services.reportNetworkError = [&] { return ++networkErrors == 1; }; // the second: no network game
    int32_t guides = 0;
    services.toggleMenuGuide = [&] { return ++guides > 0; };
    services.metricsTimers = [] { return std::vector<std::string>{"duel play time: 1.0 s"}; };
    services.metricsDiagnostics = [] { return std::vector<std::string>{"services: 0 0 0 0"}; };
    menu.SetServices(services);
    // Here done is both the expected result of Choose and whether a notice must appear. A refused
    // entry still has its after check, to show that it changed nothing.
    struct Case {
        int32_t entry;
        CObject* card;
        int32_t zone; // entry 9's zone (0: as it is)
        bool done;
        std::function<bool()> after;
        const char* what;
    };
    // The rows follow on from each other: the brute is tapped, refused, untapped, then given to
    // the opponent and taken back. The second row for entry 37 works only because the first one
    // has handed the seat over.
    const Case cases[] = {
        {28, brute, 0, true, [&] { return brute->IsTapped(); }, "tapped"},
        {28, brute, 0, false, [&] { return brute->IsTapped(); }, "already tapped"},
        {29, brute, 0, true, [&] { return !brute->IsTapped(); }, "untapped"},
        {28, forest, 0, false, [&] { return !forest->IsTapped(); }, "a card in the hand is not tapped"},
        {30, brute, 0, true, [&] { return brute->GetController() == opponent; }, "the player's card goes to the other team"},
        {30, brute, 0, true, [&] { return brute->GetController() == player; }, "another's card comes to the player"},
        {30, forest, 0, false, [&] { return forest->GetZone() == ZONE_HAND; }, "control of a card in the hand"},
        {9, forest, ZONE_BATTLEFIELD, true, [&] { return forest->GetZone() == ZONE_BATTLEFIELD; }, "onto the battlefield"},
        {9, mountain, ZONE_GRAVEYARD, true, [&] { return mountain->GetZone() == ZONE_GRAVEYARD; }, "into the graveyard"},
        {14, brute, 0, false, [&] { return brute->GetZone() == ZONE_BATTLEFIELD; }, "no partner in a duel of two"},
        {29, nullptr, 0, false, nullptr, "nothing under the pointer"},
        {18, nullptr, 0, true, [&] { return quickLoads == 1; }, "the game's quick load"},
        {36, nullptr, 0, true, [&] { return networkErrors == 1; }, "the network's error"},
        {36, nullptr, 0, false, [&] { return networkErrors == 2; }, "outside a network game"},
        {39, nullptr, 0, true, [&] { return guides == 1; }, "the menus' guide area"},
        {37, nullptr, 0, true, [&] { return player->IsComputer() && player->IsHandedOver() && player->GetTeam()->HasComputer(); },
         "the computer takes the seat"},
        {37, nullptr, 0, true, [&] { return player->IsLocalHuman() && !player->IsHandedOver() && player->GetTeam()->HasLocalHuman(); },
         "and hands it back"},
    };
    float now = 1.0f;
    for (const Case& c : cases) {
        pointed = c.card;
        // Entry 9 reads its target zone from its option value, so the value must be set before the
        // entry is chosen.
        if (c.zone != 0) menu.SetOptionValue(9, c.zone);
        EXPECT_EQ(menu.Choose(c.entry, player, now), c.done) << c.what;
        duel->ProcessIdle();
        if (c.after) {
            EXPECT_TRUE(c.after()) << c.what;
        }
        EXPECT_FLOAT_EQ(menu.NotificationAlpha(now), c.done ? 1.0f : 0.0f) << c.what;
        now += 10.0f;
    }
    opponent->HandOverToAI(false);
    EXPECT_FALSE(menu.Choose(37, opponent, now)) << "only the local human's seat is taken over, and only it is handed back";

    // The diagnostics show while on, the menu closed or open, and go when chosen again.
    class Lines : public IDebugMenuCanvas {
    public:
        void DrawText(float x, float, uint32_t colour, float, const std::string& text) override
        {
            if (x == 10.0f && colour == DebugMenu::DIAGNOSTICS_COLOUR) lines.push_back(text);
        }
        std::vector<std::string> lines;
    } canvas;
    for (int32_t entry : {21, 23, 40, 41}) EXPECT_TRUE(menu.Choose(entry, player, now)) << entry;
    // Drawn ten seconds later, when the notices of the four entries have faded.
    menu.Render(canvas, now + 10.0f);
    const std::vector<std::string> expected = {"AI diagnostics", "thinking: no", "DataChest diagnostics", "scratch chests: ",
                                               "logged chests: ", "Metrics in-game timers", "duel play time: 1.0 s",
                                               "Metrics diagnostics", "services: 0 0 0 0"};
    ASSERT_EQ(canvas.lines.size(), expected.size());
    // The expected texts are only beginnings: rfind from position 0 gives 0 exactly when the line
    // starts with the text. The numbers after the chest headings may therefore vary.
    for (size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(canvas.lines[n].rfind(expected[n], 0), 0u) << canvas.lines[n];
    EXPECT_EQ(menu.EntryText(21), "AI diagnostics (show)");
    // Without a duel only the metrics lines show.
    menu.SetLocalPlayerSource([] { return nullptr; });
    canvas.lines.clear();
    menu.Render(canvas, now + 10.0f);
    // Two headings with one line each from the two metrics services. The AI and DataChest blocks
    // need a duel and are left out.
    EXPECT_EQ(canvas.lines.size(), 4u);
    // Choosing the same four entries again switches them off, after which nothing is drawn.
    for (int32_t entry : {21, 23, 40, 41}) EXPECT_TRUE(menu.Choose(entry, player, now)) << entry;
    canvas.lines.clear();
    menu.Render(canvas, now + 10.0f);
    EXPECT_TRUE(canvas.lines.empty());
}

// Entry 14 in a two-headed duel: the partner's pointed card goes to the chosen zone of the
// partner (the hand, the graveyard); the player's own card (it would land in the player's zone)
// and a card of another duel are refused.
TEST_F(DebugOperationsTest, ThePartnerMoveGivesThePointedCardToThePartnersZone)
{
    CDuelConfig setup = TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", PLAYER_KIND_LOCAL_HUMAN,
                                      PLAYER_KIND_LOCAL_HUMAN);
    setup.gameType = GAME_TYPE_TWO_HEADED;
    // Two teams of two. The fixture's configuration fills only one slot in each team, so the loop
    // below copies it into the second slot and changes the name to keep the two players apart.
    setup.teamSizes = {2, 2, 0, 0};
    for (CDuelTeamRecord& team : setup.teams) {
        team.slots[1] = team.slots[0];
        team.slots[1].name += L" 2";
    }
    std::string error;
    std::unique_ptr<CDuel> twoHeaded = CDuel::Create(setup, services, error);
    ASSERT_NE(twoHeaded, nullptr) << error;
    twoHeaded->StartGame(false, false, 1);
    ASSERT_TRUE(twoHeaded->WaitUntilReady());
    CPlayer* me = twoHeaded->GetSeat(0);
    CPlayer* partner = nullptr;
    for (CPlayer* other : me->GetTeam()->GetPlayers())
        if (other != me) partner = other;
    ASSERT_NE(partner, nullptr);
    const ObjectVector* library = partner->GetZoneList(ZONE_LIBRARY);
    ASSERT_NE(library, nullptr);
    // The front and back cards are different objects only if the library has at least two. Both
    // are picked before any move, because moving a card changes the list.
    ASSERT_GE(library->size(), 2u);
    CObject* first = library->front();
    CObject* second = library->back();

    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    CObject* pointed = nullptr;
    DebugMenuServices menuServices;
    menuServices.pointedCard = [&] { return pointed; };
    menu.SetServices(menuServices);
    const struct {
        CObject* card;
        int32_t zone;
    } cases[] = {{first, ZONE_HAND}, {second, ZONE_GRAVEYARD}};
    for (const auto& c : cases) {
        pointed = c.card;
        menu.SetOptionValue(14, c.zone);
        EXPECT_TRUE(menu.Choose(14, me, 1.0f)) << c.zone;
        twoHeaded->ProcessIdle();
        EXPECT_EQ(c.card->GetZone(), c.zone);
        // The zone number alone does not tell whose hand or graveyard the card is in, so the
        // partner's own list is searched for it.
        const ObjectVector* list = partner->GetZoneList(ZoneNumber(c.zone));
        ASSERT_NE(list, nullptr);
        EXPECT_NE(std::find(list->begin(), list->end(), c.card), list->end()) << "in the partner's zone " << c.zone;
    }
    CObject* mine = me->GetZoneList(ZONE_LIBRARY)->front();
    pointed = mine;
    EXPECT_FALSE(menu.Choose(14, me, 2.0f));
    EXPECT_EQ(mine->GetZone(), ZONE_LIBRARY);
    // The name is found in the fixture's duel, so the pointer is a real card, but not one of the
    // duel that the player passed to Choose belongs to.
    pointed = card(ZONE_LIBRARY, L"RIDGE_BRUTE"); // a card of the fixture's other duel
    EXPECT_FALSE(menu.Choose(14, me, 2.0f));
}

} // namespace

// A card played by name for a seat: made of its card definition, on the seat's battlefield under
// its player and ready; an unknown name or seat makes nothing.
TEST_F(DebugOperationsTest, ACardPlayedByNameForASeat)
{
    // Counted first and compared as a difference, so the check does not depend on what is already
    // on the battlefield.
    const int32_t before = DebugOperations::CountInZone(*player, ZONE_BATTLEFIELD, L"RIDGE_BRUTE");
    CObject* brute = DebugOperations::PlayNamedCard(*duel, player->GetSeatIndex(), L"RIDGE_BRUTE");
    ASSERT_NE(brute, nullptr);
    EXPECT_EQ(brute->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(brute->GetController(), player);
    // Unlike the brute in the tests above, which is marked and cleared by hand, a card played this
    // way must arrive ready.
    EXPECT_FALSE(brute->IsSummoningSick());
    EXPECT_EQ(DebugOperations::CountInZone(*player, ZONE_BATTLEFIELD, L"RIDGE_BRUTE"), before + 1);
    CPlayer* other = duel->GetPlayers()[1];
    CObject* maul = DebugOperations::PlayNamedCard(*duel, other->GetSeatIndex(), L"IRONBOUND_MAUL");
    ASSERT_NE(maul, nullptr);
    EXPECT_EQ(maul->GetController(), other);

    // The size of the duel's whole battlefield, not of one player's part, so a card made by
    // mistake for either seat would be noticed.
    const size_t objects = duel->GetDuelZone(ZONE_BATTLEFIELD)->size();
    EXPECT_EQ(DebugOperations::PlayNamedCard(*duel, player->GetSeatIndex(), L"NO_SUCH_CARD"), nullptr);
    EXPECT_EQ(DebugOperations::PlayNamedCard(*duel, player->GetSeatIndex(), L""), nullptr);
    // Seat 7 does not exist in a duel of two, and the result is null just as for an unknown card
    // name.
    EXPECT_EQ(DebugOperations::PlayNamedCard(*duel, 7, L"RIDGE_BRUTE"), nullptr);
    EXPECT_EQ(duel->GetDuelZone(ZONE_BATTLEFIELD)->size(), objects) << "nothing made";
}
