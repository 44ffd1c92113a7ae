// The stack in a duel built from the shipped decks, with windows of 0.5 s and a scripted frame
// clock of 0.125 s: push positions and ids, the response window and the update on which an entry
// resolves, countering, the response progress rules, spells resolving to their destination,
// optional abilities and their question, repeats and the pops.
#include "tests/rules/duel/DuelFixture.h"

#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace VOR;
using duel_test::FindInLibrary;

// Must equal INTERRUPT_WINDOW_TIMER in CONFIG_TEXT, since the tests work out their frame counts
// and progress fractions from this constant and not from the config.
constexpr float WINDOW = 0.5f;
// 0.5 / 0.125 = 4, so an entry's timer reaches the window exactly on the fourth update. A step
// that had to be rounded in binary could land a frame early or late.
constexpr float FRAME = 0.125f; // exact in binary: four frames fill a window

// SetUp parses this text and hands it to the shell before the duel is built. Changing
// INTERRUPT_WINDOW_TIMER here means changing WINDOW and the loops of four and five updates with
// it.
const char* const CONFIG_TEXT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n"
    "  <ENTRY KEY=\"STARTING_LIFE_FREE_FOR_ALL\" TYPE=\"INTEGER\" VALUE=\"20\"/>\n"
    "  <ENTRY KEY=\"OPENING_HAND_SIZE\" TYPE=\"INTEGER\" VALUE=\"7\"/>\n"
    "  <ENTRY KEY=\"DEFAULT_STACK_SIZE\" TYPE=\"INTEGER\" VALUE=\"64\"/>\n"
    "  <ENTRY KEY=\"DEFAULT_UNDO_SIZE\" TYPE=\"INTEGER\" VALUE=\"2000\"/>\n"
    "  <ENTRY KEY=\"INTERRUPT_WINDOW_TIMER\" TYPE=\"FLOAT\" VALUE=\"0.5\"/>\n"
    "  <ENTRY KEY=\"COMBAT_DAMAGE_TIMER\" TYPE=\"FLOAT\" VALUE=\"0.5\"/>\n"
    "  <ENTRY KEY=\"DRAW_TIMER\" TYPE=\"FLOAT\" VALUE=\"0.5\"/>\n"
    "</CONFIG>\n";

// An ability with the flags a test sets; it counts its resolutions.
class TestAbility : public IStackAbility {
public:
    explicit TestAbility(int32_t kind = ABILITY_TRIGGERED) : kind(kind) {}
    int32_t GetAbilityKind() const override { return kind; }
    bool MergesRepeats() const override { return merges; }
    bool HasNoWindow() const override { return noWindow; }
    int32_t GetRepeatGroup() const override { return group; }
    // Ignores its arguments: a test makes the targets illegal by clearing the flag, without
    // needing real targets.
    bool CheckTargets(CObject*, CPlayer*, CDataChest*) override { return targetsLegal; }
    bool IsOptional() const override { return optional; }
    bool HasDecisionScript() const override { return hasScript; }
    bool RunDecisionScript(CObject*, CPlayer*, CDataChest*) override
    {
        // Counted so that a test can tell a script that ran from an answer that came from the
        // question.
        ++scriptRuns;
        return scriptAnswer;
    }
    bool AlwaysAsks() const override { return alwaysAsks; }
    bool Resolve(CStack&, CStackEntry&, ResolvingAbilityList& list, bool declined) override
    {
        ++resolutions;
        // Holds the value from the latest resolution, so a test that resolves one ability several
        // times sees the last answer and no earlier one.
        lastDeclined = declined;
        listSize = list.size();
        // True means the resolution is not finished and must be run again. With waitsFor = 2 the
        // calls return true, true, false, so the third one completes. The counter is then -1, so
        // an ability used again has to have waitsFor set again if it is to wait.
        return waitsFor-- > 0;
    }

    int32_t kind;
    bool merges = false;
    bool noWindow = false;
    int32_t group = 0;
    bool targetsLegal = true;
    bool optional = false;
    bool hasScript = false;
    // True accepts the optional effect; false reaches Resolve as declined = true.
    bool scriptAnswer = true;
    bool alwaysAsks = false;
    int waitsFor = 0; // resolutions that wait for a decision before it completes
    int resolutions = 0;
    int scriptRuns = 0;
    bool lastDeclined = false;
    size_t listSize = 0;
};

// Builds a new two-player duel for each test. The shell and the services hold plain pointers to
// the config and the event recorder, which are members declared before the duel and so are
// destroyed after it.
class StackTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The config, the frame time and the event recorder are all in place before Build, so the
        // duel is created with them.
        windows = std::make_unique<QV::CConfigFile>(CONFIG_TEXT, std::strlen(CONFIG_TEXT), "stack test config");
        shell.SetGeneralConfig(windows.get());
        shell.SetFrameSeconds(FRAME);
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        stack = &duel->GetStack();
        // Drops whatever was fired while the duel was being built, so that each test sees its own
        // events alone.
        events.Clear();
    }
    void TearDown() override
    {
        // The duel goes first, while everything the base fixture set up for it still exists. A
        // test may have reset it already; a second reset does nothing.
        duel.reset();
        DuelFixture::TearDown();
    }

    // Moves a card of the player's library onto the stack zone and pushes its spell.
    CObject* castFromLibrary(CPlayer* player, bool (*test)(const CObject&), int skip = 0)
    {
        // The skip argument passes over that many matching cards. The chosen card leaves the
        // library, so the same skip can name a different card after a cast.
        CObject* card = FindInLibrary(player, test, skip);
        if (!card) return nullptr;
        card->MoveToZone(ZONE_STACK, nullptr, 0, 0, false);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed move
        // or push is therefore reported, but the card is still returned.
        EXPECT_EQ(card->GetZone(), ZONE_STACK);
        EXPECT_TRUE(stack->PushSpell(0, card, CStack::POSITION_TOP));
        return card;
    }
    std::vector<int32_t> ids() const
    {
        // Bottom entry first and top entry last, the order in which the tests write their expected
        // ids.
        std::vector<int32_t> out;
        for (const CStackEntry& entry : stack->GetEntries()) out.push_back(entry.GetId());
        return out;
    }
    // Takes a record count noted earlier as its start, so records from before that point are left
    // out.
    std::vector<int32_t> recordKindsSince(int32_t from) { return duel_test::RecordKindsSince(*duel, from); }
    CObject* anyCard(int skip = 0)
    {
        // Looks in the library of ash whoever controls the ability. Pushing an ability leaves its
        // source card where it is, so the same skip finds the same card until something is cast or
        // drawn.
        return FindInLibrary(
            ash, [](const CObject&) { return true; }, skip);
    }
    // The state-based actions carry out queued moves; here the test does.
    void settleMoves() { PerformQueuedZoneMoves(*duel); }

    std::unique_ptr<QV::CConfigFile> windows;
    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    // Both players and the stack belong to the duel, so these pointers are dead once it is reset.
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    CStack* stack = nullptr;
};

// Type number 1 matches the bit 1 << 1 that the cast record is checked for in its card-type mask.
bool isCreature(const CObject& o) { return o.HasCardType(1); }
bool isInstantOrSorcery(const CObject& o) { return o.IsInstantOrSorcery(); }

// Fixes the answers for "not there": null for lookups, 0 for depths and counts, -1 for pops. A
// null object normally pops the top entry, but with no top that also gives -1.
TEST_F(StackTest, EmptyStackAnswersNothingAndDoesNothing)
{
    EXPECT_EQ(stack->GetTop(), nullptr);
    EXPECT_EQ(stack->GetEntryBeingResolved(), nullptr);
    EXPECT_EQ(stack->FindEntryById(1), nullptr);
    EXPECT_EQ(stack->GetTopRepeatCount(), 0);
    EXPECT_EQ(stack->GetSpellDepth(anyCard()), 0);
    EXPECT_EQ(stack->GetSpellDepth(nullptr), 0);
    EXPECT_FALSE(stack->IsTopWaiting());
    EXPECT_EQ(stack->PopSpellEntry(nullptr), -1);
    EXPECT_EQ(stack->PopAbilityEntry(nullptr, nullptr, nullptr), -1);
    // Both calls must cope with an empty stack, firing no event and leaving no resolution open.
    stack->Update();
    stack->ResolveTop();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_FALSE(stack->IsResolving());
    EXPECT_TRUE(events.fired.empty());
}

// Checks where Push inserts an entry and how its id is chosen.
TEST_F(StackTest, PushPositionsAndIds)
{
    TestAbility ability;
    // A negative position counts from the top: -1 is the top, and -3 leaves two entries above the
    // new one, giving 1, 4, 2, 3. Zero and positive positions also mean the top, and a count past
    // the bottom, such as -99, stops at the bottom.
    struct Case {
        int32_t position;
        std::vector<int32_t> order; // ids bottom first after pushing id 4 onto 1, 2, 3
    } cases[] = {
        {-1, {1, 2, 3, 4}},
        {0, {1, 2, 3, 4}},
        {7, {1, 2, 3, 4}},
        {-2, {1, 2, 4, 3}},
        {-3, {1, 4, 2, 3}},
        {-4, {4, 1, 2, 3}},
        {-99, {4, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        while (!stack->IsEmpty()) stack->RemoveEntry(stack->GetTop());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(i), nullptr));
        // Ids come from the entries present, so they start again at 1 once the stack has been
        // emptied. The fixed id lists in the cases depend on this.
        EXPECT_EQ(ids(), (std::vector<int32_t>{1, 2, 3})) << c.position;
        // Built by hand, as PushAbility takes no position. The entry asks for no id, so Push gives
        // it 1 + 3 = 4.
        CStackEntry entry(duel.get(), STACK_ENTRY_ABILITY, anyCard(3), ash, &ability, nullptr);
        ASSERT_TRUE(stack->Push(entry, c.position));
        EXPECT_EQ(ids(), c.order) << "position " << c.position;
    }
    // Ids: a free requested id is kept, a taken one gives 1 + the largest.
    EXPECT_EQ(stack->MakeEntryId(0), 5);
    // MakeEntryId reserves nothing: after this call 40 is still free and the next answer is again
    // 5, since the last case left ids 1 to 4 on the stack.
    EXPECT_EQ(stack->MakeEntryId(40), 40);
    EXPECT_EQ(stack->MakeEntryId(2), 5);
    ASSERT_TRUE(stack->PushAbility(40, brine, &ability, anyCard(5), nullptr));
    // 40 is now taken, so this entry gets 1 + 40 = 41.
    ASSERT_TRUE(stack->PushAbility(40, brine, &ability, anyCard(6), nullptr));
    EXPECT_EQ(stack->GetTop()->GetId(), 41);
    // A free id is kept even when it is below the largest, so ids need not rise towards the top.
    ASSERT_TRUE(stack->PushAbility(9, brine, &ability, anyCard(7), nullptr));
    EXPECT_EQ(stack->GetTop()->GetId(), 9);
    EXPECT_TRUE(stack->ContainsEntryId(9));
    EXPECT_EQ(stack->FindEntryById(40)->GetObject(), anyCard(5));
}

TEST_F(StackTest, PushesAreRecordedAndVetoesChangeNothing)
{
    TestAbility ability;
    // The cast also moves the card to the stack zone, which may write records of its own, so the
    // checks below look at the last two kinds and not at a fixed count.
    const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
    CObject* creature = castFromLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    std::vector<int32_t> kinds = recordKindsSince(mark);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[kinds.size() - 2], UNDO_STACK_PUSH);
    EXPECT_EQ(kinds.back(), UNDO_SPELL_CAST);
    const CUndoRecord* cast = duel->GetUndoBuffer().LastRecord();
    // The arguments are positions inside the record: the player at 12, the card at 16 and the type
    // mask at 20.
    EXPECT_EQ(cast->PlayerAt(12), ash);
    EXPECT_EQ(cast->ObjectAt(16), creature);
    EXPECT_NE(cast->Int(20) & (1 << 1), 0) << "creature bit of the card-type mask";
    EXPECT_EQ(stack->GetTop()->GetSourcePlayer(), ash) << "a spell's source is its controller";
    EXPECT_TRUE(events.WasFired(EVENT_STACK_PUSHED));

    // The recorder vetoes events of this one kind. Setting another kind replaces it, so the second
    // push below gets past STACK_PUSHED and is stopped by ABILITY_PLAYED.
    events.overrideKind = EVENT_STACK_PUSHED;
    EXPECT_FALSE(stack->PushAbility(0, ash, &ability, creature, nullptr));
    events.overrideKind = EVENT_ABILITY_PLAYED;
    EXPECT_FALSE(stack->PushAbility(0, ash, &ability, creature, nullptr));
    TestAbility staticAbility(ABILITY_STATIC);
    EXPECT_TRUE(stack->PushAbility(0, ash, &staticAbility, creature, nullptr))
        << "only triggered and activated abilities ask ABILITY_PLAYED";
    // The creature spell and the static ability; neither vetoed push left an entry behind.
    EXPECT_EQ(stack->GetSize(), 2u);
}

TEST_F(StackTest, AbilityEntriesHoldTheirChestAndRecordItsIndex)
{
    TestAbility ability;
    CDataChest* chest = duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL);
    const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
    // Adopt takes over the reference that Acquire gave and adds none, which is why the count below
    // is 1 and the test has nothing to release.
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), DataChestRef::Adopt(chest)));
    EXPECT_EQ(stack->GetTop()->GetDataChest(), chest);
    EXPECT_EQ(chest->GetReferences(), 1); // the entry's own, handed over
    // For an ability the push record comes last; a spell adds its cast record after it.
    const CUndoRecord* push = duel->GetUndoBuffer().LastRecord();
    ASSERT_EQ(push->kind, UNDO_STACK_PUSH);
    EXPECT_EQ(push->Int(20), chest->GetPoolIndex());
    {
        // Copying an entry shares its chest and adds a reference, which the end of this scope
        // gives back. Without that the chest would stay in use after the real entry had gone.
        CStackEntry copy = *stack->GetTop();
        EXPECT_EQ(chest->GetReferences(), 2);
    }
    EXPECT_EQ(chest->GetReferences(), 1);
    // Puts a value in the chest, so that the count of 0 at the end shows it was emptied on its
    // return to the pool.
    chest->SetInt(0, 3);
    stack->CounterEntry(stack->GetTop(), 0, false);
    EXPECT_TRUE(stack->IsEmpty());
    bool removed = false;
    // Countering may write other records as well, so the removal is searched for from the mark on.
    for (int32_t i = mark; i < duel->GetUndoBuffer().GetRecordCount(); ++i) {
        const CUndoRecord* record = duel->GetUndoBuffer().RecordAt(i);
        if (record->kind != UNDO_STACK_REMOVE) continue;
        removed = true;
        EXPECT_EQ(record->Int(20), chest->GetPoolIndex());
    }
    // Without this check the test would pass when no removal was recorded, because the comparison
    // inside the loop would never run.
    EXPECT_TRUE(removed);
    EXPECT_FALSE(chest->IsInUse()); // the last reference went with the entry
    EXPECT_EQ(chest->Count(), 0);
}

// A duel that ends with entries on its stack releases their chests while its pools still exist
// (the sanitizer run shows a release into freed pools).
TEST_F(StackTest, ADuelEndingWithEntriesReleasesTheirChestsFirst)
{
    TestAbility ability;
    // One chest from each pool, since an entry can hold either sort and both must be given back
    // before their pool goes.
    for (CDataChestPool* pool : {&duel->GetLoggedChests(), &duel->GetScratchChests()}) {
        CDataChest* chest = pool->Acquire(CHEST_TAG_DUEL);
        chest->SetInt(1, 5);
        ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), DataChestRef::Adopt(chest)));
    }
    // The stack is part of the duel, so the pointer is cleared before the reset leaves it
    // dangling.
    stack = nullptr;
    duel.reset();
}

TEST_F(StackTest, EntryWaitsOutItsWindowAndResolvesOneUpdateLater)
{
    // Checks that the duel took its window from the config. If it did not, this stops the test
    // before the frame counts below fail for a less obvious reason.
    ASSERT_FLOAT_EQ(duel->GetTurnStructure().GetWindowDuration(), WINDOW);
    CObject* creature = castFromLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    const int32_t id = stack->GetTop()->GetId();
    // Progress after these frames is 0.25, 0.5 and 0.75: the window is still open and the entry
    // must stay.
    for (int frame = 1; frame <= 3; ++frame) {
        stack->Update();
        ASSERT_TRUE(stack->ContainsEntryId(id)) << frame;
        EXPECT_FLOAT_EQ(stack->GetResponseProgress(*stack->GetTop()), frame * FRAME / WINDOW) << frame;
        EXPECT_FALSE(stack->IsTopWaiting()) << frame;
    }
    stack->Update(); // the window runs out on the fourth frame
    ASSERT_TRUE(stack->ContainsEntryId(id));
    EXPECT_TRUE(stack->IsTopWaiting());
    EXPECT_FLOAT_EQ(stack->GetTop()->GetTimerFraction(), 1.0f);
    // The update that fills the window only marks the entry as waiting; the resolution and its
    // events belong to the next update.
    EXPECT_FALSE(events.WasFired(EVENT_SPELL_ABOUT_TO_RESOLVE));
    stack->Update(); // and the entry resolves on the next one
    EXPECT_FALSE(stack->ContainsEntryId(id));
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_FALSE(stack->IsResolving());
    EXPECT_EQ(stack->GetResolvedCount(), 1);
    EXPECT_TRUE(events.WasFired(EVENT_SPELL_ABOUT_TO_RESOLVE));
    EXPECT_TRUE(events.WasFired(EVENT_SPELL_RESOLVED));
    EXPECT_TRUE(events.WasFired(EVENT_STACK_POPPED));
}

TEST_F(StackTest, PushingOnTopRestartsTheWindowOfTheOldTop)
{
    TestAbility ability;
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(0), nullptr));
    // Exactly four updates: the window has run out but nothing has resolved. A fifth would resolve
    // the entry before the second push.
    for (int i = 0; i < 4; ++i) stack->Update();
    ASSERT_TRUE(stack->IsTopWaiting());
    const int32_t first = stack->GetTop()->GetId();
    ASSERT_TRUE(stack->PushAbility(0, brine, &ability, anyCard(1), nullptr));
    const CStackEntry* old = stack->FindEntryById(first);
    // The player who could respond to the old top gets a full window again once it is back on top,
    // however much of it had passed.
    EXPECT_EQ(old->GetTimer(), 0.0f);
    EXPECT_FALSE(old->HasWindowRunOut());
    // The new top resolves first, after its own full window.
    for (int i = 0; i < 5; ++i) stack->Update();
    // Four updates fill the new top's window and the fifth resolves it. Both entries share one
    // ability, so a count of 1 shows that the lower one has not resolved too.
    EXPECT_EQ(ids(), std::vector<int32_t>{first});
    EXPECT_EQ(ability.resolutions, 1);
}

TEST_F(StackTest, ResolvingSpellsGoToTheirDestination)
{
    struct Case {
        const char* what;
        bool (*pick)(const CObject&);
        int32_t zone;
    } cases[] = {
        {"a creature card enters the battlefield", isCreature, ZONE_BATTLEFIELD},
        {"an instant or sorcery goes to the graveyard", isInstantOrSorcery, ZONE_GRAVEYARD},
    };
    for (const Case& c : cases) {
        CObject* card = castFromLibrary(ash, c.pick);
        ASSERT_NE(card, nullptr) << c.what;
        // Called directly, ResolveTop does not wait for the window, so no updates are needed here.
        stack->ResolveTop();
        // The resolution queues the card's move. Until the queue is carried out the card's zone is
        // not yet its destination.
        settleMoves();
        EXPECT_EQ(card->GetZone(), c.zone) << c.what;
        EXPECT_EQ(stack->FindSpellEntry(card), nullptr) << c.what;
        EXPECT_TRUE(stack->IsEmpty()) << c.what;
    }
    EXPECT_EQ(stack->GetResolvedCount(), 2);
}

TEST_F(StackTest, APermanentThatComesIntoPlayTappedEntersTapped)
{
    CObject* creature = castFromLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    const int32_t tapped = CCardCharacteristics::FindCharacteristic("CHARACTERISTIC_COMES_INTO_PLAY_TAPPED");
    // Set on the card itself while it is still on the stack, because the resolution has to find it
    // when the creature enters.
    creature->GetCharacteristics().SetCharacteristic(tapped, true);
    stack->ResolveTop();
    settleMoves();
    EXPECT_EQ(creature->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_TRUE(creature->IsTapped());
    EXPECT_EQ(creature->GetController(), ash);
}

TEST_F(StackTest, CounteredEntriesLeaveWithoutResolving)
{
    CObject* creature = castFromLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    // A creature that would have entered the battlefield goes to the graveyard instead, so the
    // zone tells countering apart from resolving.
    stack->CounterEntry(stack->FindSpellEntry(creature), 0, false);
    settleMoves();
    EXPECT_EQ(creature->GetZone(), ZONE_GRAVEYARD);
    EXPECT_TRUE(stack->IsEmpty());

    // An ability whose targets are gone is taken off at the target check: no effect runs.
    TestAbility ability;
    ability.targetsLegal = false;
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), nullptr));
    // Taken after the push, so that the removal record found below comes from the failed target
    // check.
    const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
    // Clears the events of the earlier steps, or the check that nothing was about to resolve could
    // not be trusted.
    events.Clear();
    stack->ResolveTop();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_FALSE(stack->IsResolving());
    EXPECT_EQ(ability.resolutions, 0);
    EXPECT_FALSE(events.WasFired(EVENT_ABILITY_ABOUT_TO_RESOLVE));
    std::vector<int32_t> kinds = recordKindsSince(mark);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), UNDO_STACK_REMOVE), kinds.end());
    // A vetoed STACK_POPPED keeps a countered ability on the stack.
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), nullptr));
    // CounterEntry asks before it removes, so a veto leaves the entry in place.
    events.overrideKind = EVENT_STACK_POPPED;
    stack->CounterEntry(stack->GetTop(), 0, false);
    EXPECT_EQ(stack->GetSize(), 1u);
}

TEST_F(StackTest, ResponseProgressRules)
{
    TestAbility plain;
    TestAbility noWindow;
    noWindow.noWindow = true;
    ASSERT_TRUE(stack->PushAbility(0, ash, &plain, anyCard(0), nullptr));
    stack->Update();
    const CStackEntry& entry = *stack->GetTop();
    EXPECT_FLOAT_EQ(stack->GetResponseProgress(entry), FRAME / WINDOW) << "main duel: the timer's fraction";

    // While the interrupt is held, progress reads 0 although the timer already stands at 0.125.
    ASSERT_TRUE(duel->GetTurnStructure().BeginInterrupt(brine));
    EXPECT_EQ(stack->GetResponseProgress(*stack->GetTop()), 0.0f) << "an interrupt holds the window";
    stack->Update();
    // Two updates at 0.125 make 0.25. The timer and the reported progress are separate: the
    // interrupt hides the first from the second but does not stop it.
    EXPECT_FLOAT_EQ(stack->GetTop()->GetTimer(), 2 * FRAME) << "the timer runs on underneath";
    EXPECT_EQ(stack->GetResponseProgress(*stack->GetTop()), 0.0f);
    duel->GetTurnStructure().RestartInterruptWindow();

    ASSERT_TRUE(stack->PushAbility(0, ash, &noWindow, anyCard(1), nullptr));
    // The full progress comes from the ability's flag and not from its timer, as no update has run
    // since the push.
    EXPECT_EQ(stack->GetResponseProgress(*stack->GetTop()), 1.0f) << "a skipped window resolves now";

    // The entry being resolved always goes on, even while an interrupt is held.
    TestAbility waiting;
    // One wait keeps the entry marked as being resolved after ResolveTop returns, which is the
    // state this part needs.
    waiting.waitsFor = 1;
    ASSERT_TRUE(stack->PushAbility(0, ash, &waiting, anyCard(2), nullptr));
    stack->ResolveTop();
    ASSERT_TRUE(stack->IsResolving());
    ASSERT_TRUE(duel->GetTurnStructure().BeginInterrupt(brine));
    EXPECT_EQ(stack->GetResponseProgress(*stack->GetEntryBeingResolved()), 1.0f);
    duel->GetTurnStructure().RestartInterruptWindow();
}

TEST_F(StackTest, ResolutionThatWaitsRepeatsOnLaterUpdates)
{
    TestAbility ability;
    // Two waits mean three calls to Resolve before the entry leaves the stack.
    ability.waitsFor = 2;
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), nullptr));
    const int32_t id = stack->GetTop()->GetId();
    for (int i = 0; i < 5; ++i) stack->Update(); // the window, then the first resolution
    EXPECT_EQ(ability.resolutions, 1);
    EXPECT_EQ(stack->GetResolvingId(), id);
    EXPECT_TRUE(stack->GetTop()->IsBeingResolved());
    EXPECT_EQ(stack->GetTop()->GetStage(), STACK_STAGE_QUESTION_SETTLED);
    EXPECT_EQ(ability.listSize, 1u) << "the resolving list names the ability";
    // Each update goes on with the marked entry, without a new window.
    stack->Update();
    EXPECT_EQ(ability.resolutions, 2);
    stack->Update();
    EXPECT_EQ(ability.resolutions, 3);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_FALSE(stack->IsResolving());
    // Counted once for the entry, not once for each of its three resolutions.
    EXPECT_EQ(stack->GetResolvedCount(), 1);
    EXPECT_TRUE(events.WasFired(EVENT_ABILITY_RESOLVED));

    // Rolled back mid-resolution: the top starts over.
    ability.waitsFor = 1;
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), nullptr));
    stack->ResolveTop();
    ASSERT_TRUE(stack->IsResolving());
    // Takes back the mark but leaves the entry on the stack, and returns it so that the caller can
    // go on with it.
    CStackEntry* top = stack->CancelTopResolution();
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->IsBeingResolved());
    EXPECT_FALSE(stack->IsResolving());
    EXPECT_EQ(stack->GetEntryBeingResolved(), nullptr);
}

TEST_F(StackTest, OptionalAbilityOfAHumanAsksAndWaitsForTheAnswer)
{
    struct Case {
        // The index of the choice: 0 is yes and 1 is no, in the order in which the query lists
        // them.
        int32_t answer;
        bool declined;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        TestAbility ability;
        ability.optional = true;
        // The question is put to a local human, so the rest of the case rests on this.
        ASSERT_TRUE(ash->IsLocalHuman());
        ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), nullptr));
        const int32_t id = stack->GetTop()->GetId();
        stack->ResolveTop();
        const StackQuestion& question = stack->GetQuestion();
        ASSERT_EQ(question.entryId, id) << c.answer;
        EXPECT_EQ(question.player, ash);
        EXPECT_EQ(question.textKey, "OPTIONAL_ABILITY_QUESTION");
        ASSERT_NE(question.query, nullptr);
        EXPECT_EQ(question.query->GetMessageKind(), 9);
        EXPECT_EQ(question.query->GetPlayer(), ash);
        ASSERT_EQ(question.query->GetChoiceCount(), 2);
        EXPECT_EQ(question.query->GetChoices()[0].key, "UI_CONDITIONAL_QUESTION_YES");
        EXPECT_EQ(question.query->GetChoices()[1].key, "UI_CONDITIONAL_QUESTION_NO");
        EXPECT_TRUE(duel->GetQueryPool().HasPendingQueries()) << "the question holds the duel";
        EXPECT_TRUE(stack->GetTop()->IsQuestionAsked());
        // ResolveTop stops at the question: the effect must not run before the player has chosen.
        EXPECT_EQ(ability.resolutions, 0);
        stack->Update(); // no answer yet: still waiting
        EXPECT_EQ(ability.resolutions, 0);
        EXPECT_TRUE(stack->ContainsEntryId(id));
        // Choices are numbered from 0, so 2 is out of range. The refusal leaves the question open,
        // as the valid answer that follows is still accepted.
        EXPECT_FALSE(stack->AnswerQuestion(2)) << "there are two choices";
        ASSERT_TRUE(stack->AnswerQuestion(c.answer));
        EXPECT_FALSE(stack->AnswerQuestion(c.answer)) << "answered once";
        stack->Update();
        EXPECT_EQ(ability.resolutions, 1) << c.answer;
        // Declining does not skip Resolve: the ability is still called once and is told through
        // the flag.
        EXPECT_EQ(ability.lastDeclined, c.declined) << c.answer;
        EXPECT_FALSE(stack->ContainsEntryId(id));
        EXPECT_EQ(stack->GetQuestion().entryId, -1);
        EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries()) << "the query went back to its pool";
    }
}

TEST_F(StackTest, OptionalAbilityWithADecisionScriptDoesNotAsk)
{
    for (bool answer : {true, false}) {
        TestAbility ability;
        ability.optional = true;
        ability.hasScript = true;
        // The answer reaches Resolve inverted: true from the script means not declined.
        ability.scriptAnswer = answer;
        ASSERT_TRUE(stack->PushAbility(0, ash, &ability, anyCard(), nullptr));
        // One call is enough here, as the script settles the choice at once and no answer has to
        // be waited for.
        stack->ResolveTop();
        EXPECT_EQ(stack->GetQuestion().entryId, -1);
        EXPECT_EQ(ability.scriptRuns, 1);
        EXPECT_EQ(ability.resolutions, 1);
        EXPECT_EQ(ability.lastDeclined, !answer);
    }
}

TEST_F(StackTest, RepeatsCountAndSkipTheirWindows)
{
    TestAbility trigger;
    CObject* source = anyCard();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(stack->PushAbility(0, ash, &trigger, source, nullptr));
    // Counts the equal entries below the top and not the top itself, so three pushes give 2.
    EXPECT_EQ(stack->GetTopRepeatCount(), 2);
    // The first of the series still gets its window; the skip is given to the next one when this
    // one has resolved.
    EXPECT_FALSE(stack->GetTop()->IsWindowSkipped());
    stack->ResolveTop();
    ASSERT_EQ(stack->GetSize(), 2u);
    EXPECT_TRUE(stack->GetTop()->IsWindowSkipped()) << "the next repeat resolves without a window";
    EXPECT_EQ(stack->GetResponseProgress(*stack->GetTop()), 1.0f);

    // Another player's trigger is no repeat; an activated ability never is.
    TestAbility activated(ABILITY_ACTIVATED);
    ASSERT_TRUE(stack->PushAbility(0, brine, &trigger, source, nullptr));
    // The ability and the source are the same as those of the entry beneath, so it is the
    // controller alone that breaks the series.
    EXPECT_EQ(stack->GetTopRepeatCount(), 0);
    ASSERT_TRUE(stack->PushAbility(0, ash, &activated, source, nullptr));
    ASSERT_TRUE(stack->PushAbility(0, ash, &activated, source, nullptr));
    EXPECT_EQ(stack->GetTopRepeatCount(), 0);

    // A merging ability pushed onto itself lets the old top skip its window.
    TestAbility merging;
    merging.merges = true;
    ASSERT_TRUE(stack->PushAbility(0, ash, &merging, source, nullptr));
    const int32_t lower = stack->GetTop()->GetId();
    ASSERT_TRUE(stack->PushAbility(0, ash, &merging, source, nullptr));
    EXPECT_FALSE(stack->FindEntryById(lower)->GetSkipWindowFlag())
        << "the push that follows resets the old top's window";
}

TEST_F(StackTest, PopsFindTheirEntries)
{
    TestAbility ability;
    // Both cards are picked before the cast, which takes a card out of the library and could
    // change what anyCard finds.
    CObject* first = anyCard(0);
    CObject* second = anyCard(1);
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, first, nullptr));
    CObject* spell = castFromLibrary(ash, isCreature);
    ASSERT_NE(spell, nullptr);
    ASSERT_TRUE(stack->PushAbility(0, brine, &ability, second, nullptr));
    // Depth counts like a push position: -1 would be the top, and the spell has one entry above
    // it. 0 means not on the stack.
    EXPECT_EQ(stack->GetSpellDepth(spell), -2);
    EXPECT_EQ(stack->FindAbilityEntry(first, &ability, ash)->GetObject(), first);
    // The controller is part of the match, so the same card and ability under the other player are
    // not found.
    EXPECT_EQ(stack->FindAbilityEntry(first, &ability, brine), nullptr);

    events.overrideKind = EVENT_STACK_POPPED;
    // A vetoed pop gives the same -1 as an entry that is not there; the unchanged size shows which
    // of the two it was.
    EXPECT_EQ(stack->PopAbilityEntry(first, &ability, ash), -1);
    EXPECT_EQ(stack->GetSize(), 3u);
    // -1 matches none of the event kinds used here, so pops go through again.
    events.overrideKind = -1;
    // This entry lies at the bottom with two others above it: a pop with an object given is not
    // limited to the top.
    EXPECT_EQ(stack->PopAbilityEntry(first, &ability, ash), 0);
    EXPECT_EQ(stack->PopSpellEntry(spell), 0);
    EXPECT_EQ(stack->PopSpellEntry(spell), -1);
    EXPECT_EQ(stack->PopAbilityEntry(nullptr, nullptr, nullptr), 0) << "a null object takes the top";
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetResolvedCount(), 0) << "only entries being resolved are counted";

    // The iterator walks from the bottom.
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, first, nullptr));
    ASSERT_TRUE(stack->PushAbility(0, ash, &ability, second, nullptr));
    std::unique_ptr<CStackIterator> it = stack->CreateIterator();
    EXPECT_EQ(it->Next()->GetObject(), first);
    EXPECT_EQ(it->Next()->GetObject(), second);
    // The end is reported as null, so a loop can run until Next returns it.
    EXPECT_EQ(it->Next(), nullptr);
}

} // namespace
