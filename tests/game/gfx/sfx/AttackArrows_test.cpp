// Attack arrows and target markers over a table of our own: which exist after declarations,
// blocks, withdrawals and stack changes, how they are posed and coloured, and that every lump
// they make is deleted exactly once (or left to its card model on Clear).
#include "game/gfx/sfx/AttackArrows.h"

#include "game/gfx/sfx/SFXManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

using namespace GFX;

namespace {

// Runs the arrow and marker code against a scene held in memory and reads back what that code
// wrote to it. A test fills the scene's maps with combat states, blocks, focus and stack entries,
// calls Add, Refresh or Update, then checks the lists kept by the code under test together with
// the scene's lumps, axes and colours. One small address serves as card object, card lump and
// reference number, so the tables can be keyed by any of them. The maps must be filled before the
// call that reads them. The first three tests use the fixture's own arrows and markers, while the
// last two go through an SFXManager, which is given the scene first.
const VOR::CObject* Card(int n)
{
    // Card numbers must stay below 16, the size of this array; the highest used is 12, in the loop
    // that builds eleven targets. No CObject is built behind these addresses, so they can be
    // compared and used as keys but not read through.
    static char storage[16];
    return reinterpret_cast<const VOR::CObject*>(&storage[n]);
}

float Length(const qvV3& v) { return std::sqrt(qv_V3_LengthSq(v)); }

// The maps fall into two groups: positions, combat, blocks, listSize, focus, moving, restores and
// entries are set by the tests and answered to the code under test, while live, parents, active,
// colour, axes, marked and tinted record what that code did. A card that a test has not mentioned
// gets the neutral answer: no combat state, no blocks, size 0, not moving.
class FakeScene : public ISFXOverlayScene {
public:
    void* CloneCombatTarget(void* parent) override { return New(parent, "arrow"); }
    void* CloneTarget(void* parent) override { return New(parent, "marker"); }
    // erase returns how many elements it removed, so a live lump gives 1. A lump deleted a second
    // time, or one that New did not make, such as a card's own, gives 0 and fails the test.
    void DeleteLump(void* lump) override { EXPECT_EQ(live.erase(lump), 1u) << "lump deleted twice"; }
    void SetActive(void* lump, bool on) override { active[lump] = on; }
    void SetColour(void* lump, const SFXColour& c) override { colour[lump] = c; }
    // Card lumps are not entered by New, so a card stays at the origin until a test writes its
    // position. The lookup uses find because the method is const and must not add an entry.
    qvV3 Position(void* lump) const override
    {
        const auto found = positions.find(lump);
        return found == positions.end() ? qvV3{} : found->second;
    }
    // Index 0 holds x, 1 holds y and 2 holds z. The tests read index 1 as the width of an arrow or
    // marker and index 2 as its reach towards the target.
    void SetAxes(void* lump, const qvV3& x, const qvV3& y, const qvV3& z) override { axes[lump] = {x, y, z}; }
    // A card's lump is the card's own address, so a test places a card by writing
    // positions[CardLump(card)], and a lump's parent can be compared with the card directly.
    void* CardLump(const VOR::CObject* o) const override { return const_cast<char*>(reinterpret_cast<const char*>(o)); }
    void SetArrowMark(const VOR::CObject* o) override { marked.insert(o); }
    void TintDim(const VOR::CObject* o) override { tinted.insert(o); }
    // The byte distance from Card(0), so Card(n) has reference n: Card(2) gives 2.
    int32_t Reference(const VOR::CObject* o) const override { return static_cast<int32_t>(reinterpret_cast<const char*>(o) - reinterpret_cast<const char*>(Card(0))); }
    SFXCombatState CombatState(const VOR::CObject* o) const override
    {
        const auto found = combat.find(o);
        return found == combat.end() ? SFXCombatState::None : found->second;
    }
    // Seat 1 is the seat whose raised point SetUp fills, so an arrow to the player has a point to
    // aim at.
    int AttackedSeat(const VOR::CObject*) const override { return 1; }
    std::vector<const VOR::CObject*> BlockedAttackers(const VOR::CObject* b) const override
    {
        const auto found = blocks.find(b);
        return found == blocks.end() ? std::vector<const VOR::CObject*>{} : found->second;
    }
    size_t CombatListSize(const VOR::CObject* a) const override { return listSize.count(a) ? listSize.at(a) : 0; }
    bool RestoresPlayerArrow(const VOR::CObject* a) const override { return restores.count(a) != 0; }
    // There is no range check: the seat must be 0 or 1, the two elements of the array.
    const VOR::CObject* Focus(int seat) const override { return focus[static_cast<size_t>(seat)]; }
    bool InTransition(const VOR::CObject* o) const override { return moving.count(o) != 0; }
    bool EntryOnStack(int32_t id) const override { return entries.count(id) != 0; }
    // Both this and EntryOnStack answer from the same map. An entry stored with fewer targets is
    // still on the stack, while an erased one is off it and has no targets.
    std::vector<SFXTarget> EntryTargets(int32_t id) const override { return entries.count(id) ? entries.at(id) : std::vector<SFXTarget>{}; }

    void* New(void* parent, const char* kind)
    {
        // The first lump is 0x10010, the next 0x10020, and so on. As an address is not handed out
        // twice, a stale pointer cannot match a newer lump in live and hide a double deletion.
        void* lump = reinterpret_cast<void*>(static_cast<uintptr_t>(0x10000 + ++next * 16));
        live.insert(lump);
        parents[lump] = parent;
        kinds[lump] = kind;
        positions[lump] = qvV3{0, 0, 0};
        return lump;
    }
    uintptr_t next = 0;
    // Lumps made and not yet deleted. Comparing its size with the number of arrows shows both a
    // leaked lump and one deleted too early.
    std::set<void*> live;
    std::map<void*, void*> parents;
    std::map<void*, std::string> kinds;
    std::map<void*, bool> active;
    std::map<void*, SFXColour> colour;
    std::map<void*, qvV3> positions;
    std::map<void*, std::array<qvV3, 3>> axes;
    std::set<const VOR::CObject*> marked, tinted, moving, restores;
    std::map<const VOR::CObject*, SFXCombatState> combat;
    std::map<const VOR::CObject*, std::vector<const VOR::CObject*>> blocks;
    std::map<const VOR::CObject*, size_t> listSize;
    std::array<const VOR::CObject*, 2> focus{};
    std::map<int32_t, std::vector<SFXTarget>> entries;
};

class ArrowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda passes its three floats through as a vector, so no camera is needed to work
        // out the raised point.
        seats.UpdateRaised(1, 0, 5, qvV3{0, 10, 0}, qvV3{0, 0, 8}, [](float x, float y, float d) { return qvV3{x, y, d}; });
    }
    SFXDefinitions defs;
    FakeScene scene;
    SFXSeatPoints seats;
    // Members are built in the order they are declared, so scene and defs must stay above the
    // arrows and markers that are constructed from them.
    AttackArrows arrows{scene, defs};
    TargetMarkers markers{scene};
};

} // namespace

// The sections share one AttackArrows and build on each other's leftovers, so moving one changes
// the serials and counts that later checks expect.
TEST_F(ArrowsTest, DeclarationsBlocksAndWithdrawals)
{
    const VOR::CObject *attacker = Card(1), *blocker = Card(2);
    arrows.Add(attacker, nullptr);
    // Declaring the same attack twice must leave one arrow and use up no second serial.
    arrows.Add(attacker, nullptr);
    ASSERT_EQ(arrows.Arrows().size(), 1u);
    EXPECT_TRUE(arrows.Arrows()[0].toPlayer);
    EXPECT_EQ(scene.parents[arrows.Arrows()[0].lump], scene.CardLump(attacker));
    EXPECT_TRUE(scene.marked.count(attacker));
    // Find takes the blocker's reference by pointer, and null asks for the arrow to the player.
    // The references are therefore kept in variables whose address can be passed.
    const int32_t attackerRef = scene.Reference(attacker), blockerRef = scene.Reference(blocker);
    EXPECT_NE(arrows.Find(nullptr, attackerRef), nullptr);

    // The blocker replaces the arrow to the player.
    arrows.Add(attacker, blocker);
    ASSERT_EQ(arrows.Arrows().size(), 1u);
    EXPECT_EQ(arrows.Arrows()[0].blocker, blocker);
    // The arrow to the player took serial 1 and its repeat took none, so the blocker's arrow gets
    // 2.
    EXPECT_EQ(arrows.Arrows()[0].serial, 2);
    EXPECT_EQ(arrows.Find(nullptr, attackerRef), nullptr);
    EXPECT_NE(arrows.Find(&blockerRef, attackerRef), nullptr);
    // One live lump means that the replaced arrow's lump was deleted and not just dropped from the
    // list.
    EXPECT_EQ(scene.live.size(), 1u);
    // The attack declared again once blocked (the attacking event comes after the blocking
    // one), and a second blocker: the blockers' arrows alone, never one to the player beside them.
    arrows.Add(attacker, nullptr);
    arrows.Add(attacker, Card(6));
    arrows.Add(attacker, nullptr);
    EXPECT_EQ(arrows.Find(nullptr, attackerRef), nullptr);
    ASSERT_EQ(arrows.Arrows().size(), 2u);
    EXPECT_EQ(scene.live.size(), 2u);
    // Takes down the arrows to both blockers at once, so that the withdrawal cases start with a
    // single blocker again.
    arrows.RemoveOf(attacker);
    arrows.Add(attacker, blocker);

    // The blocker withdrawn: the player arrow comes back only with one entry left in the
    // attacker's combat list and a restoring state.
    struct Case {
        const char* what;
        size_t listSize;
        bool restores;
        bool playerArrow;
    };
    // The first case meets both conditions and gets the player arrow back. The other two each
    // break one: a list size of 2, then no restoring state.
    for (const Case& c : {Case{"one left, nobody may act", 1, true, true}, Case{"two left", 2, true, false}, Case{"one left, actions open", 1, false, false}}) {
        // Puts the blocker's arrow back for this pass. In the second pass it also replaces the
        // player arrow that the first pass restored.
        arrows.Add(attacker, blocker);
        // The scene still reports the blocker as blocking, and which attacker it blocks, when
        // Refresh runs. Refresh needs this to find the attacker whose arrow may come back.
        scene.combat[blocker] = SFXCombatState::Blocking;
        scene.blocks[blocker] = {attacker};
        scene.listSize[attacker] = c.listSize;
        if (c.restores)
            scene.restores.insert(attacker);
        else
            scene.restores.erase(attacker);
        arrows.Refresh(blocker);
        EXPECT_EQ(arrows.Find(&blockerRef, attackerRef), nullptr) << c.what;
        EXPECT_EQ(arrows.Find(nullptr, attackerRef) != nullptr, c.playerArrow) << c.what;
        EXPECT_EQ(scene.live.size(), arrows.Arrows().size()) << c.what;
    }

    // An attacker withdrawn loses its arrow; hide, suspend and resume.
    arrows.Add(Card(3), nullptr);
    scene.combat[Card(3)] = SFXCombatState::Attacking;
    arrows.Hide(Card(3), nullptr);
    // The arrow just added is the last in the list. Hiding switches its lump off but keeps the
    // arrow, so Resume can switch the same lump on again.
    EXPECT_FALSE(scene.active[arrows.Arrows().back().lump]);
    arrows.Resume();
    EXPECT_TRUE(scene.active[arrows.Arrows().back().lump]);
    arrows.Refresh(Card(3));
    EXPECT_EQ(arrows.Find(nullptr, scene.Reference(Card(3))), nullptr);
    EXPECT_EQ(scene.live.size(), arrows.Arrows().size());
    // Withdrawn while two creatures block it: both of its arrows go, each lump once, and the
    // other attackers' arrows stay.
    const size_t others = arrows.Arrows().size();
    arrows.Add(Card(3), Card(8));
    arrows.Add(Card(3), Card(9));
    ASSERT_EQ(arrows.Arrows().size(), others + 2);
    // The state differs from the plain Attacking used above; Refresh has to treat both as an
    // attacker being withdrawn.
    scene.combat[Card(3)] = SFXCombatState::AttackingBlocked;
    arrows.Refresh(Card(3));
    EXPECT_TRUE(std::none_of(arrows.Arrows().begin(), arrows.Arrows().end(), [](const AttackArrow& a) { return a.attacker == Card(3); }));
    EXPECT_EQ(arrows.Arrows().size(), others);
    EXPECT_EQ(scene.live.size(), others);

    // Leaving deletes lumps; Clear leaves them to the card models and restarts the serials.
    arrows.Add(Card(4), nullptr);
    arrows.RemoveOf(attacker);
    // The lump still alive is the one of Card(4), whose arrow RemoveOf for another attacker must
    // not touch.
    EXPECT_EQ(scene.live.size(), 1u);
    arrows.Clear();
    EXPECT_TRUE(arrows.Arrows().empty());
    // The list is empty, yet the lump is still counted: Clear makes no DeleteLump call, as the
    // card model that is its parent owns it.
    EXPECT_EQ(scene.live.size(), 1u);
    arrows.Add(Card(5), nullptr);
    EXPECT_EQ(arrows.Arrows()[0].serial, 1);
}

TEST_F(ArrowsTest, PoseWidthAndDimmingByTwoSeatsFocus)
{
    const VOR::CObject *attacker = Card(1), *blocker = Card(2), *other = Card(3), *otherBlocker = Card(4);
    arrows.Add(attacker, blocker);
    void* lump = arrows.Arrows()[0].lump;
    // The arrow's lump and the attacker are at the origin, so the arrow must reach 6 units along
    // z.
    scene.positions[scene.CardLump(blocker)] = qvV3{0, 0, 6};
    arrows.Update(seats, 0);
    EXPECT_NEAR(Length(scene.axes[lump][1]), AttackArrows::WIDTH, 1e-5f);
    EXPECT_NEAR(Length(scene.axes[lump][2]), 6.0f, 1e-5f);
    // The second argument affects the width alone: with 0 it is WIDTH, with 2 it is 3, and the
    // reach stays 6 in both cases.
    arrows.Update(seats, 2);
    EXPECT_NEAR(Length(scene.axes[lump][1]), 3.0f, 1e-5f);
    EXPECT_NEAR(scene.axes[lump][2].z, 6.0f, 1e-5f);

    // Two separate fights are set up. Only the first has an arrow here, so a focus on the second
    // tests whether that arrow gives way to a fight it has no part in.
    scene.combat = {{attacker, SFXCombatState::AttackingBlocked}, {blocker, SFXCombatState::Blocking}, {other, SFXCombatState::Attacking}, {otherBlocker, SFXCombatState::Blocking}};
    scene.blocks[blocker] = {attacker};
    scene.blocks[otherBlocker] = {other};
    struct Case {
        const char* what;
        const VOR::CObject* first;
        const VOR::CObject* second;
        bool moving;
        bool dimmed;
    };
    // The arrow dims when a seat focuses a card of another fight and no seat focuses this arrow's
    // attacker or blocker. A focused card that is outside combat or in transition counts as no
    // focus. So {other, blocker} stays bright, because one of the two seats looks at this fight.
    const Case cases[] = {
        {"nobody focuses", nullptr, nullptr, false, false},
        {"one seat on another fight", other, nullptr, false, true},
        {"the other seat on another fight", nullptr, otherBlocker, false, true},
        {"both on another fight", other, otherBlocker, false, true},
        {"one on the attacker", attacker, other, false, false},
        {"one on the blocker", other, blocker, false, false},
        {"a card not in combat", Card(7), nullptr, false, false},
        {"a moving card", other, nullptr, true, false},
    };
    for (const Case& c : cases) {
        scene.focus = {c.first, c.second};
        // The set only gathers cards, so without this a tint from an earlier case would be counted
        // again.
        scene.tinted.clear();
        if (c.moving)
            scene.moving.insert(other);
        else
            scene.moving.clear();
        arrows.Update(seats, 0);
        EXPECT_EQ(arrows.Arrows()[0].dimmed, c.dimmed) << c.what;
        // Both cards of the fight are tinted or neither is: the two counts add up to 2 when dimmed
        // and to 0 otherwise.
        EXPECT_EQ(scene.tinted.count(attacker) + scene.tinted.count(blocker), c.dimmed ? 2u : 0u) << c.what;
        EXPECT_EQ(scene.colour[lump], c.dimmed ? defs.DimArrowToBlockerColour() : defs.ArrowToBlockerColour()) << c.what;
    }

    // A player arrow aims at the raised seat point.
    arrows.Add(Card(5), nullptr);
    arrows.Update(seats, 0);
    // This is the second arrow of the list. Its lump is at the origin, so the axis from it to the
    // target has the same y as the raised point.
    const qvV3& z = scene.axes[arrows.Arrows()[1].lump][2];
    EXPECT_NEAR(z.y, seats.Raised(1).y, 1e-4f);
}

TEST_F(ArrowsTest, MarkersFollowTheEntrysTargets)
{
    const VOR::CObject *source = Card(1), *first = Card(2), *second = Card(3);
    SFXMarkerSerials serials{};
    const std::vector<SFXTarget> two{{first, scene.CardLump(first)}, {second, scene.CardLump(second)}};
    scene.entries[7] = two;
    // The arguments are the parent lump, the source card, the stack entry, whether it is a spell,
    // the targets and the serials to fill. The result is the number of markers made.
    EXPECT_EQ(markers.Add(scene.CardLump(source), source, 7, false, two, serials), 2);
    ASSERT_EQ(markers.Markers().size(), 2u);
    EXPECT_EQ(serials[0], 1);
    EXPECT_EQ(serials[1], 2);
    // Serials start at 1, so 0 marks a slot that holds no marker.
    EXPECT_EQ(serials[2], 0);
    EXPECT_TRUE(scene.marked.count(source) && scene.marked.count(first) && scene.marked.count(second));
    // The distance from the origin is the root of 3*3 + 4*4, which is 5. Unlike an arrow, the
    // marker has its y axis scaled to that distance as well as its z axis.
    scene.positions[scene.CardLump(second)] = qvV3{3, 0, 4};
    markers.Update(seats);
    const auto& axes = scene.axes[markers.Markers()[1].lump];
    EXPECT_NEAR(Length(axes[1]), 5.0f, 1e-5f);
    EXPECT_NEAR(Length(axes[2]), 5.0f, 1e-5f);

    // Retargeted to one: the other goes on the next frame. The entry gone: all go.
    scene.entries[7] = {two[1]};
    markers.Update(seats);
    ASSERT_EQ(markers.Markers().size(), 1u);
    EXPECT_EQ(markers.Markers()[0].target, second);
    scene.entries.erase(7);
    markers.Update(seats);
    EXPECT_TRUE(markers.Markers().empty());
    EXPECT_TRUE(scene.live.empty());

    // A spell's markers wait for the board; removed by their serials.
    SFXMarkerSerials spell{};
    // The second target has no object and no lump but names seat 1, which makes it a player
    // target.
    scene.entries[8] = {{first, scene.CardLump(first)}, {nullptr, nullptr, 1}};
    markers.Add(nullptr, source, 8, true, scene.entries[8], spell);
    EXPECT_FALSE(scene.active[markers.Markers()[0].lump]);
    markers.Activate(spell);
    EXPECT_TRUE(scene.active[markers.Markers()[0].lump] && scene.active[markers.Markers()[1].lump]);
    EXPECT_TRUE(markers.Markers()[1].targetsPlayer);
    markers.Remove(spell);
    EXPECT_TRUE(scene.live.empty());

    // Targeting its own card: no target, inactive at once, removed by the next update.
    SFXMarkerSerials self{};
    // The entry names its own source as the target. The marker is still made and listed, but
    // without a target, and it goes even though the entry stays on the stack.
    scene.entries[9] = {{source, scene.CardLump(source)}};
    markers.Add(scene.CardLump(source), source, 9, false, scene.entries[9], self);
    ASSERT_EQ(markers.Markers().size(), 1u);
    EXPECT_EQ(markers.Markers()[0].target, nullptr);
    EXPECT_FALSE(markers.Markers()[0].active);
    markers.Update(seats);
    EXPECT_TRUE(markers.Markers().empty());

    // An eleventh marker of one entry is refused; every marker made can go with its entry.
    SFXMarkerSerials many{};
    std::vector<SFXTarget> eleven;
    // Runs from 2 to 12, which makes eleven targets and leaves out Card(1), the source.
    for (int i = 2; i < 13; ++i) eleven.push_back({Card(i), scene.CardLump(Card(i))});
    EXPECT_EQ(markers.Add(nullptr, source, 10, false, eleven, many), 10);
    EXPECT_EQ(markers.Refused(), 1);
    // With ten markers made, no slot is 0: the serials have room for every marker that Add
    // accepts, so Remove can reach them all.
    EXPECT_TRUE(std::none_of(many.begin(), many.end(), [](int32_t s) { return s == 0; }));
    markers.Remove(many);
    EXPECT_TRUE(scene.live.empty());

    // Leaving deletes; Clear leaves lumps to the card models.
    SFXMarkerSerials last{};
    markers.Add(nullptr, source, 11, false, two, last);
    markers.RemoveOf(first);
    // Only the marker aimed at the card that left is deleted; the one aimed at the second card
    // remains.
    EXPECT_EQ(scene.live.size(), 1u);
    markers.Clear();
    EXPECT_EQ(scene.live.size(), 1u);
}

namespace {

class EmptyWorld : public ISFXWorld {
public:
    SFXObjectFacts Facts(const VOR::CObject*) const override { return {}; }
    bool CanPlay(uint32_t) const override { return true; }
    int LiveParticles(const void*, int) const override { return 0; }
    bool Targets(const VOR::CObject* object, std::vector<SFXTargetList>& lists) const override
    {
        // The caller's lists stay untouched when the object has no targets recorded.
        if (!targets.count(object)) return false;
        lists = targets.at(object);
        return true;
    }
    std::map<const VOR::CObject*, std::vector<SFXTargetList>> targets;
};

} // namespace

TEST_F(ArrowsTest, TheManagerUpdatesRemovesAndStopsThem)
{
    EmptyWorld world;
    SFXManager manager(defs, world);
    manager.SetOverlayScene(&scene);
    // The manager has arrows to hand out once it has been given the overlay scene, so the scene is
    // set before anything is added.
    ASSERT_NE(manager.Arrows(), nullptr);
    manager.Arrows()->Add(Card(1), nullptr);
    manager.Arrows()->Add(Card(2), Card(3));
    SFXMarkerSerials serials{};
    scene.entries[4] = {{Card(3), scene.CardLump(Card(3))}};
    manager.Markers()->Add(scene.CardLump(Card(1)), Card(1), 4, false, scene.entries[4], serials);
    SFXMarkerSerials other{};
    scene.entries[5] = {{Card(2), scene.CardLump(Card(2))}};
    manager.Markers()->Add(nullptr, Card(4), 5, false, scene.entries[5], other);
    // Two arrows and two markers, each with a lump of its own.
    EXPECT_EQ(scene.live.size(), 4u);

    // The blocker's card leaves: its arrow and the marker aimed at it go, each lump once.
    manager.ObjectLeaving(Card(3), nullptr);
    EXPECT_EQ(manager.Arrows()->Arrows().size(), 1u);
    EXPECT_EQ(manager.Markers()->Markers().size(), 1u);
    // Of the four lumps, the arrow to Card(3) and the marker aimed at it are gone. The arrow of
    // Card(1) and the marker aimed at Card(2) remain.
    EXPECT_EQ(scene.live.size(), 2u);

    // The pop takes the entry's markers and clears its serials.
    manager.OnStackPopped(Card(4), 5, &other);
    EXPECT_TRUE(manager.Markers()->Markers().empty());
    // The pop was handed the address of these serials, so it could reset the caller's copy too; a
    // stale serial would otherwise point at a marker that no longer exists.
    EXPECT_EQ(other[0], 0);
    manager.Update();
    EXPECT_EQ(manager.Arrows()->Arrows().size(), 1u);

    manager.StopAll();
    EXPECT_TRUE(manager.Arrows()->Arrows().empty());
    EXPECT_EQ(scene.live.size(), 1u); // left to the attacker's card model
}

TEST_F(ArrowsTest, AFinalisedEntryGetsItsMarkersAndThePopTakesThem)
{
    EmptyWorld world;
    SFXManager manager(defs, world);
    manager.SetOverlayScene(&scene);
    const VOR::CObject* spell = Card(1);
    // Two target lists are given, the first flagged true and the second false. The two markers
    // expected below come from the first list alone; Card(3) gets none.
    world.targets[spell] = {{true, {{Card(2), scene.CardLump(Card(2))}, {nullptr, nullptr, 1}}}, {false, {{Card(3), nullptr}}}};
    // The stack entry must list the same targets, since the update compares markers with it and
    // drops those it no longer finds.
    scene.entries[6] = world.targets[spell][0].targets;
    manager.OnRulesEvent(SFX_CODE_FINALISE_STACK_OBJECT, spell, {}, -1, 6, 6, false);
    ASSERT_EQ(manager.Markers()->Markers().size(), 2u);
    EXPECT_EQ(scene.parents[manager.Markers()->Markers()[0].lump], scene.CardLump(spell));
    // The manager keeps the serials of an entry it made markers for under the entry's number, so
    // here the test passes in no serials of its own.
    ASSERT_NE(manager.EntryMarkerSerials(6), nullptr);
    EXPECT_EQ((*manager.EntryMarkerSerials(6))[1], 2);
    EXPECT_FALSE(manager.Markers()->Markers()[0].active); // a spell's wait for its card on the stack
    manager.Markers()->Activate(*manager.EntryMarkerSerials(6));
    manager.Update();
    EXPECT_EQ(manager.Markers()->Markers().size(), 2u);
    manager.OnStackPopped(spell, 6);
    EXPECT_TRUE(manager.Markers()->Markers().empty());
    // The pop was given no serials, so it used the manager's own record for entry 6 and then
    // dropped that record.
    EXPECT_EQ(manager.EntryMarkerSerials(6), nullptr);
    EXPECT_TRUE(scene.live.empty());
}
