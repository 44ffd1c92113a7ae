// The zoom record over a scripted card: ability index arithmetic, stepping with its half-second
// gate, wrap and end of selection, activation (refusal, pump count, locked state) and the
// activator's placement and one-second flash.
#include "game/gfx/hud/ZoomRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GFX::ZoomAbility;
using GFX::ZoomRecord;

// A card of scripted abilities; every call the record makes is noted.
class FakeCard : public GFX::IZoomRecordHooks {
public:
    // Each entry is kind, has text, repeatable. The position in this list is the ability index the
    // record reports.
    std::vector<ZoomAbility> abilities;
    // Needs one entry per ability, since it is indexed without a check. Another value than 13
    // counts as a refusal; the tests use 0 and 7.
    std::vector<int32_t> availability; // per ability, 13 available
    // Indexed by badge, which counts only abilities with text, so its length is the number of
    // texts and not of abilities.
    std::vector<bool> shown;           // per badge
    float now = 10.0f;
    int32_t affordable = 3;
    bool pumpOpens = true;
    bool mayAct = true;
    bool partnerBusy = false;
    // Seat whose target query wants this card, -1 for none.
    int32_t targetQuerySeat = -1;
    // Only the calls that change something are noted, in order; the const queries leave no trace.
    // Tests compare the whole list, so an extra or reordered call fails them.
    std::vector<std::string> calls;

    float Now() const override { return now; }
    int32_t AbilityCount(const VOR::CObject&) const override { return int32_t(abilities.size()); }
    ZoomAbility Ability(const VOR::CObject&, int32_t i) const override { return abilities[size_t(i)]; }
    int32_t CheckAvailability(const VOR::CObject&, int32_t i, int32_t, bool) const override
    {
        return availability[size_t(i)];
    }
    int32_t CountAffordableActivations(const VOR::CObject&, int32_t) const override { return affordable; }
    // Bounds test for BadgeShown below, which indexes the list directly and so needs a badge that
    // exists.
    bool BadgeExists(const VOR::CObject&, int32_t badge) const override { return badge < int32_t(shown.size()); }
    bool BadgeShown(const VOR::CObject&, int32_t badge) const override { return shown[size_t(badge)]; }
    void ScrollTextTo(VOR::CObject&, int32_t badge) override { calls.push_back("scroll " + std::to_string(badge)); }
    void ScrollTextToTop(VOR::CObject&) override { calls.push_back("top"); }
    void PromptsChanged() override { calls.push_back("prompts"); }
    bool TeamPartnerBusy(int32_t) const override { return partnerBusy; }
    bool MayAct(int32_t) const override { return mayAct; }
    void ShowError(int32_t seat) override { calls.push_back("error " + std::to_string(seat)); }
    void StartActivation(VOR::CObject&, int32_t ability, int32_t count, int32_t seat) override
    {
        calls.push_back("start " + std::to_string(ability) + " x" + std::to_string(count) + " seat " +
                        std::to_string(seat));
    }
    bool HasOpenPumpQuery(int32_t) const override { return pumpOpens; }
    void SetQueryCard(VOR::CObject* card) override { calls.push_back(card ? "query card" : "no query card"); }
    void ReturnFocusToTable(int32_t seat) override { calls.push_back("table " + std::to_string(seat)); }
    void FlashEnded(VOR::CObject&) override { calls.push_back("flash ended"); }
    int32_t TargetQuerySeat(const VOR::CObject&) const override { return targetQuerySeat; }
    // Red differs for each colour (0.1, 1.0 and 0.0), so the tests can tell the activator's
    // colour, and how far it has blended, from that channel alone.
    void ActivatorColour(int32_t which, float& r, float& g, float& b) const override
    {
        r = which == 0 ? 0.1f : which == 1 ? 1.0f
                                           : 0.0f;
        g = which == 2 ? 1.0f : 0.5f;
        b = 0.0f;
    }
};

// Abilities: 0 static with text, 1 activated with text, 2 triggered without text, 3 utility with
// text, 4 activated with text (repeatable), 5 static with text.
class ZoomRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Activatables are abilities 1, 3 and 4, with ordinals 0, 1 and 2. Abilities 0, 1, 3, 4
        // and 5 have text and take badges 0 to 4, so ability 4 is badge 3 and activatable 2.
        hooks.abilities = {{1, true, false}, {2, true, false}, {3, false, false}, {4, true, false}, {2, true, true}, {1, true, false}};
        hooks.availability = {0, 13, 0, 13, 13, 0};
        hooks.shown = {true, true, true, true, true};
        record.SetCard(Card());
        // Setting a new card reports changed prompts; clearing the list here lets each test start
        // from an empty one.
        hooks.calls.clear();
    }
    // An opaque address that is compared and passed on. There is no real object behind it, so
    // nothing may read through it.
    VOR::CObject* Card() { return reinterpret_cast<VOR::CObject*>(&cardStorage); }
    void Cycle(bool backwards)
    {
        // More than the half-second gate, so consecutive calls of Cycle are not refused for coming
        // too soon.
        hooks.now += 0.6f;
        record.CycleAbility(backwards);
    }

    int cardStorage = 0;
    FakeCard hooks;
    // Plays for seat 1, the seat expected in the noted calls. It is built on hooks and so has to
    // be declared after it.
    ZoomRecord record{1, hooks};
};

TEST_F(ZoomRecordTest, SelectAbilityCountsAbilitiesActivatablesAndTexts)
{
    const struct {
        int32_t index;
        bool byActivatable;
        int32_t ability, badge, activatable;
    } cases[] = {
        {0, false, 0, 0, -1},
        {1, false, 1, 1, 0},
        {2, false, 2, -1, -1},
        {3, false, 3, 2, 1},
        {4, false, 4, 3, 2},
        {5, false, 5, 4, -1},
        {6, false, -1, -1, -1},
        {-1, false, -1, -1, -1},
        {0, true, 1, 1, 0},
        {1, true, 3, 2, 1},
        {2, true, 4, 3, 2},
        {3, true, -1, -1, -1},
    };
    for (const auto& c : cases) {
        // The flag picks what the index counts: 2 is the triggered ability 2 without it, but the
        // third activatable, ability 4, with it. An index out of range clears all three values to
        // -1.
        record.SelectAbility(c.index, c.byActivatable);
        EXPECT_EQ(record.AbilityIndex(), c.ability) << c.index << " " << c.byActivatable;
        EXPECT_EQ(record.BadgeIndex(), c.badge) << c.index << " " << c.byActivatable;
        EXPECT_EQ(record.ActivatableIndex(), c.activatable) << c.index << " " << c.byActivatable;
    }
    // The last row left nothing selected, so these answers come from the argument and the card,
    // not from the selection.
    EXPECT_EQ(record.GetAbilityOrdinal(1), 3);
    EXPECT_EQ(record.GetAbilityOrdinal(3), -1);
    EXPECT_EQ(record.GetActivatableOrdinal(2), 2);
    EXPECT_EQ(record.GetActivatableOrdinal(-1), -1);
}

TEST_F(ZoomRecordTest, SetCardResetsOnlyForAnotherCard)
{
    record.SelectAbility(1, false);
    // Setting the same card again must keep the selection and stay silent. Only another address
    // resets it.
    record.SetCard(Card());
    EXPECT_EQ(record.AbilityIndex(), 1);
    EXPECT_TRUE(hooks.calls.empty());
    int other = 0;
    record.SetCard(reinterpret_cast<VOR::CObject*>(&other));
    EXPECT_EQ(record.AbilityIndex(), -1);
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"prompts"});
}

TEST_F(ZoomRecordTest, CyclingStepsOverAvailableActivatablesAndEnds)
{
    // Forwards from no selection: 1, 3, 4, then past the last available one the selection ends.
    const int32_t forwards[] = {1, 3, 4, -1, 1};
    for (int32_t expected : forwards) {
        Cycle(false);
        EXPECT_EQ(record.AbilityIndex(), expected);
    }
    // The forward run ended on ability 1, so the selection is cleared to start the backward run
    // from none.
    record.SelectAbility(-1, false);
    // Backwards from no selection wraps to the last available one.
    const int32_t backwards[] = {4, 3, 1, -1};
    for (int32_t expected : backwards) {
        // From none, backwards starts at ability 4. The step before ability 1 ends the selection
        // instead of wrapping straight round to 4.
        Cycle(true);
        EXPECT_EQ(record.AbilityIndex(), expected);
    }
}

TEST_F(ZoomRecordTest, CyclingIsGatedAndRefusedWhileLockedOrFlashing)
{
    Cycle(false);
    ASSERT_EQ(record.AbilityIndex(), 1);
    hooks.now += 0.4f;
    record.CycleAbility(false);
    EXPECT_EQ(record.AbilityIndex(), 1) << "a second step within half a second does nothing";
    // Now about 0.5 s after the first step but only 0.1 s after the refused one. The step
    // succeeds, so a refused press does not restart the gate.
    hooks.now += 0.1f;
    record.CycleAbility(false);
    EXPECT_EQ(record.AbilityIndex(), 3);

    // Selecting through this call also locks the record. The Cycle below waits long enough for the
    // gate, so it is the lock that holds the selection on 4 until the reset.
    ASSERT_TRUE(record.SelectAbilityObject(4));
    EXPECT_EQ(record.GetState(), ZoomRecord::STATE_LOCKED);
    Cycle(false);
    EXPECT_EQ(record.AbilityIndex(), 4);
    EXPECT_EQ(record.ResetAbilitySelection(), -1);
    EXPECT_EQ(record.GetState(), ZoomRecord::STATE_IDLE);
    EXPECT_EQ(record.AbilityIndex(), -1);
    // The card has six abilities, so index 9 is refused.
    EXPECT_FALSE(record.SelectAbilityObject(9));
}

TEST_F(ZoomRecordTest, CyclingWithNothingAvailableEndsAndScrollsToHiddenText)
{
    // With no ability available the search has to come to an end in both directions and leave
    // nothing selected.
    hooks.availability = {0, 0, 0, 0, 0, 0};
    Cycle(false);
    EXPECT_EQ(record.AbilityIndex(), -1);
    Cycle(true);
    EXPECT_EQ(record.AbilityIndex(), -1);

    hooks.availability = {0, 13, 0, 13, 13, 0};
    // Badge 2 is the text of ability 3. The first step lands on ability 1, whose badge is shown,
    // and does not scroll; the second lands on 3 and scrolls once.
    hooks.shown[2] = false;
    Cycle(false);
    Cycle(false);
    EXPECT_EQ(record.AbilityIndex(), 3);
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"scroll 2"});
}

TEST_F(ZoomRecordTest, ActivationTable)
{
    // The count passed to the start is 0 for an ability that is not repeatable and the affordable
    // count, 3, for one that is. A true result means the press was consumed, not that something
    // started: the row with hidden text returns true without a call.
    const struct {
        const char* name;
        int32_t ability;
        bool lock, partnerBusy, hidden, mayAct, pumpOpens;
        int32_t available;
        bool result;
        std::vector<std::string> calls;
    } cases[] = {
        {"plain", 1, false, false, false, true, true, 13, true, {"start 1 x0 seat 1", "query card", "table 1"}},
        {"repeatable: the affordable count", 4, false, false, false, true, true, 13, true, {"start 4 x3 seat 1", "query card", "table 1"}},
        {"no pump query after the start", 1, false, false, false, true, false, 13, false, {"start 1 x0 seat 1"}},
        {"locked", 1, true, false, false, true, true, 13, false, {}},
        {"partner busy", 1, false, true, false, true, true, 13, false, {}},
        {"text not shown", 1, false, false, true, true, true, 13, true, {}},
        {"not activatable", 0, false, false, false, true, true, 13, false, {}},
        {"refused: the error box", 1, false, false, false, true, true, 7, false, {"error 1"}},
        {"network refuses", 1, false, false, false, false, true, 13, false, {"error 1"}},
    };
    for (const auto& c : cases) {
        FakeCard fresh;
        fresh.abilities = hooks.abilities;
        fresh.availability = hooks.availability;
        // Sets the answer for the row's own ability. The row for ability 0 gets 13 as well, which
        // shows that its kind refuses it and not its availability.
        fresh.availability[size_t(c.ability)] = c.available;
        fresh.shown = {true, true, true, true, true};
        // Badge 1 belongs to ability 1, the ability used by the row that hides its text.
        fresh.shown[1] = !c.hidden;
        fresh.partnerBusy = c.partnerBusy;
        fresh.mayAct = c.mayAct;
        fresh.pumpOpens = c.pumpOpens;
        // A new record per row, since an activation leaves a flash and its time gate behind that
        // would swallow the next press.
        ZoomRecord r(1, fresh);
        r.SetCard(Card());
        if (c.lock)
            r.SelectAbilityObject(c.ability);
        else
            r.SelectAbility(c.ability, false);
        // Drops what SetCard and the selection noted, so only the activation's own calls are
        // compared.
        fresh.calls.clear();
        EXPECT_EQ(r.ActivateSelectedAbility(), c.result) << c.name;
        EXPECT_EQ(fresh.calls, c.calls) << c.name;
    }
}

TEST_F(ZoomRecordTest, ActivatorSitsOnTheTextAndFlashesForASecond)
{
    // With nothing selected the activator is parked off the card at y = -5 in colour 0.
    record.Update();
    EXPECT_FALSE(record.Activator().onCard);
    EXPECT_EQ(record.Activator().position.y, -5.0f);
    EXPECT_FLOAT_EQ(record.Activator().r, 0.1f);

    record.SelectAbility(3, false);
    record.Update();
    EXPECT_TRUE(record.Activator().onCard);
    // Ability 3 is the third one with text, hence badge 2.
    EXPECT_EQ(record.Activator().badge, 2);
    EXPECT_EQ(record.GetState(), ZoomRecord::STATE_SHOWN);
    EXPECT_FLOAT_EQ(record.Activator().r, 1.0f);

    ASSERT_TRUE(record.ActivateSelectedAbility());
    EXPECT_EQ(record.GetState(), ZoomRecord::STATE_FLASH);
    hooks.calls.clear();
    const struct {
        float t, red;
        int32_t state;
    } frames[] = {{0.0f, 1.0f, 6}, {0.25f, 0.5f, 6}, {0.5f, 0.0f, 6}, {0.75f, 0.5f, 6}, {1.0f, 1.0f, 1}};
    const float start = record.FlashStart();
    for (const auto& f : frames) {
        hooks.now = start + f.t;
        record.Update();
        EXPECT_NEAR(record.Activator().r, f.red, 1e-5f) << f.t;
        EXPECT_EQ(record.GetState(), f.state) << f.t;
        EXPECT_TRUE(record.Activator().onCard) << f.t;
    }
    // Reported once over all five frames.
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"flash ended"});
    // Within half a second of the flash a second press is swallowed.
    hooks.now = start + 0.2f;
    hooks.calls.clear();
    EXPECT_TRUE(record.ActivateSelectedAbility());
    EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(ZoomRecordTest, ThePointerLeavingDropsTheBadgeButNotTheActivatorsPlace)
{
    // Picked by the HUD's third ability button (activatable 2: ability 4, the fourth text).
    record.SelectAbility(2, true);
    record.Update();
    ASSERT_EQ(record.Activator().badge, 3);
    // Clears the badge and the activatable but keeps the ability. Update places the activator from
    // the ability, which is why it stays on badge 3.
    record.ClearBadgeSelection();
    EXPECT_EQ(record.AbilityIndex(), 4);
    EXPECT_EQ(record.BadgeIndex(), -1);
    EXPECT_EQ(record.ActivatableIndex(), -1);
    record.Update();
    EXPECT_TRUE(record.Activator().onCard);
    EXPECT_EQ(record.Activator().badge, 3) << "the activator stays on the ability's text";
    EXPECT_EQ(record.GetState(), ZoomRecord::STATE_SHOWN);
    // Nothing is pointed at: no activation; pointed at again, the same button selects again.
    EXPECT_FALSE(record.ActivateSelectedAbility());
    // The ability index is still 4 here, so comparing that alone would find no change. The cleared
    // badge and activatable have to be filled in again.
    record.SelectAbilityIfChanged(2, true);
    EXPECT_EQ(record.BadgeIndex(), 3);
    EXPECT_EQ(record.ActivatableIndex(), 2);
    // An ability without text sits on the card's default entry.
    record.SelectAbility(2, false);
    record.Update();
    EXPECT_EQ(record.Activator().badge, -1);
}

TEST_F(ZoomRecordTest, TargetQueryTakesTheCardDuringTheFlash)
{
    record.SelectAbility(1, false);
    ASSERT_TRUE(record.ActivateSelectedAbility());
    // Seat 2 differs from the record's own seat 1, so the list shows that focus goes to the seat
    // that has the query.
    hooks.targetQuerySeat = 2;
    hooks.calls.clear();
    hooks.now += 0.5f;
    record.Update();
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"query card", "table 2"}));
    hooks.calls.clear();
    // 1.1 s after the activation. The query is still set, yet the card is not handed over a second
    // time; only the end of the flash is noted.
    hooks.now += 0.6f;
    record.Update();
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"flash ended"});
}

TEST_F(ZoomRecordTest, ClearParksTheActivatorAndScrollsBack)
{
    record.SelectAbility(1, false);
    record.Update();
    EXPECT_EQ(record.Clear(), -1);
    EXPECT_EQ(record.Card(), nullptr);
    EXPECT_FALSE(record.Activator().onCard);
    EXPECT_EQ(record.GetState(), ZoomRecord::STATE_IDLE);
    // Selecting and updating noted nothing, since the badge was already shown. The scroll to the
    // top is the only call Clear makes.
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"top"});
    // The scripted abilities are still available and the gate has passed, so only the missing card
    // stops the step.
    Cycle(false);
    EXPECT_EQ(record.AbilityIndex(), -1) << "no card, no stepping";
}

} // namespace
