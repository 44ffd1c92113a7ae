// What one emitter does once started: where it and its copies go, seat and raised points,
// target slots, attractor strength, when it finishes, its volume fade and which pads rumble.
#include "game/gfx/sfx/SFXEmitters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace GFX;

namespace {

// Hands out distinct addresses inside one static buffer as object identities; the tests compare
// these pointers and read nothing through them. n must stay below 40, and the highest used here is
// 34, from the loop that adds 35 targets.
const VOR::CObject* Object(int n)
{
    static char storage[40];
    return reinterpret_cast<const VOR::CObject*>(&storage[n]);
}

// Writes a plan as text so that one string comparison checks order, count and flags together. A
// following copy on slot 1 becomes "slot1cf ". Each placement ends with a space, so expected
// strings do too, and an empty plan gives "".
std::string Describe(const std::vector<SFXPlacement>& plan)
{
    std::string out;
    for (const SFXPlacement& p : plan) {
        // Indexed by the numeric value of the parent, so the names must keep the order of
        // SFXParent; a value past the seventh would read outside the array.
        static const char* names[] = {"land", "caster", "partner", "slot", "viewer", "card", "world"};
        out += names[static_cast<int>(p.parent)] + std::to_string(p.targetSlot);
        // A negative player means none and is left out, while player 0 would still print as "p0".
        if (p.player >= 0) out += "p" + std::to_string(p.player);
        if (p.copy) out += "c";
        if (p.follow) out += "f";
        // Inverted on purpose: the letter marks the exception, a placement that does not keep its
        // lump visible.
        if (!p.keepVisible) out += "h";
        if (p.placeAtSeat1) out += "s";
        out += " ";
    }
    return out;
}

} // namespace

TEST(SFXEmitters, PlacementByFlag)
{
    struct Case {
        const char* what;
        SFXPlacementFacts facts;
        const char* plan;
    };
    // Baseline for the rows: an object is present and whatever is not set here keeps its default,
    // so a row shows only what matters to it.
    auto facts = [](uint32_t flags, int targets, int slot = 0) {
        SFXPlacementFacts f;
        f.flags = flags;
        f.targetCount = targets;
        f.targetSlot = slot;
        f.hasObject = true;
        return f;
    };
    SFXPlacementFacts lands = facts(SFX_EMITTER_ON_OPPONENTS_LAND, 0);
    lands.playersNotLocal = {1, 3};
    SFXPlacementFacts noCaster = facts(SFX_EMITTER_ATTACH_TO_CASTER, 0);
    SFXPlacementFacts caster = noCaster;
    caster.hasCaster = true;
    // Two targets are set, yet the expected plans hold no slot: with this code the combat partner,
    // or the world when there is none, is chosen before the targets.
    SFXPlacementFacts combat = facts(SFX_EMITTER_PLAY_ON_TARGET, 2);
    combat.code = 82;
    // Copied before the partner is set on the next line, so the two cases differ in that field
    // alone.
    SFXPlacementFacts combatAlone = combat;
    combat.hasCombatPartner = true;
    SFXPlacementFacts viewer = facts(SFX_EMITTER_PLAY_ON_TARGET, 0);
    viewer.viewerActive = viewer.viewerHasSecondCard = true;
    SFXPlacementFacts viewerSeat = viewer;
    // The second card is still set in this copy, so the row also shows that a seat location wins
    // over it.
    viewerSeat.viewerLocation = 3;
    SFXPlacementFacts hidden = facts(0, 0);
    hidden.objectVisible = false;
    SFXPlacementFacts duel = facts(0, 0);
    duel.hasObject = false;
    // In the row starting at slot 28, four targets would need slots 28 to 31; only 28 and 29 lie
    // below the limit.
    const Case cases[] = {
        {"each opponent's land area, copies after the first", lands, "land0p1 land1p3c "},
        {"no caster: nothing", noCaster, ""},
        {"the caster's board", caster, "caster0 "},
        {"combat damage: the card it fights", combat, "partner0f "},
        {"combat damage without a partner: the world", combatAlone, "world0 "},
        {"three targets: itself on 0, copies on 1 and 2", facts(SFX_EMITTER_PLAY_ON_TARGET, 3), "slot0f slot1cf slot2cf "},
        {"no targets, no viewer: nothing", facts(SFX_EMITTER_PLAY_ON_TARGET, 0), ""},
        {"slots from 30 on are dropped", facts(SFX_EMITTER_PLAY_ON_TARGET, 4, 28), "slot28f slot29cf "},
        {"the viewer's second card", viewer, "viewer0f "},
        {"the viewer's seat locations", viewerSeat, "slot0fs "},
        {"the object's card", facts(0, 3), "card0f "},
        {"a hidden card model", hidden, "card0fh "},
        {"no object: the world", duel, "world0 "},
        {"attractors: a copy per further target", facts(SFX_EMITTER_HAS_ATTRACTOR, 3), "card0f card1cf card2cf "},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(SFXPlanPlacement(c.facts)), c.plan) << c.what;
}

TEST(SFXEmitters, SeatAndRaisedPoints)
{
    // A screen-to-world of our own: x and y as they are, the depth as z.
    const SFXScreenToWorld toWorld = [](float x, float y, float depth) { return qvV3{x, y, depth}; };
    SFXSeatPoints seats;
    seats.Update(1, 4, 5, SFX_SEAT_DEPTH, toWorld);
    EXPECT_EQ(seats.Seat(1).z, 2.0f);
    seats.Update(0, 1, 1, 3.0f, toWorld);
    seats.Update(7, 9, 9, 9.0f, toWorld); // no seat of its own: changes nothing, reads seat 0
    EXPECT_EQ(seats.Seat(7).x, 1.0f);
    EXPECT_EQ(seats.Seat(-1).z, 3.0f);

    // Camera at height 10, table centre at (0, 0, 8): the seat point at depth |(0,-10,8)|, then
    // along the camera's line to height 0.3.
    const qvV3 camera{0, 10, 0}, table{0, 0, 8};
    ASSERT_TRUE(seats.UpdateRaised(2, 0, 4, camera, table, toWorld));
    const float depth = std::sqrt(164.0f);
    // Scale along the line from the camera through the seat point: -9.7 / -6 is about 1.617, and
    // 10 + 1.617 * (4 - 10) gives the height 0.3. A seat point at height 10 would make the divisor
    // zero, which is the refused case further down.
    const float t = (0.3f - 10.0f) / (4.0f - 10.0f);
    EXPECT_NEAR(seats.Raised(2).y, 0.3f, 1e-5f);
    EXPECT_NEAR(seats.Raised(2).z, depth * t, 1e-4f);
    // The plain seat point is stored as well, without the scaling.
    EXPECT_NEAR(seats.Seat(2).z, depth, 1e-4f);
    // Level with the camera: nothing stored.
    EXPECT_FALSE(seats.UpdateRaised(3, 0, 10, camera, table, toWorld));
    EXPECT_EQ(seats.Raised(3).y, 0.0f);
}

TEST(SFXEmitters, TargetSlotsFillInOrderAndStopAtThirty)
{
    SFXSeatPoints seats;
    seats.Update(1, 7, 7, 2, [](float x, float y, float d) { return qvV3{x, y, d}; });
    int lump = 0;
    SFXTargetSlots slots;
    // Three slots result: the list marked false is skipped, and so is Object(3), whose last value
    // is true. The seat entry takes a slot without an object, and Object(4) takes one although its
    // lump is null.
    slots.Fill({{false, {{Object(1), &lump}}},
                {true, {{Object(2), &lump}, {nullptr, nullptr, 1}, {Object(3), &lump, -1, true}}},
                {true, {{Object(4), nullptr}}}},
               seats);
    ASSERT_EQ(slots.count, 3);
    EXPECT_EQ(slots.objects[0], Object(2));
    EXPECT_EQ(slots.lumps[0], &lump);
    EXPECT_EQ(slots.objects[1], nullptr);
    EXPECT_EQ(slots.points[1].x, 7.0f);
    EXPECT_EQ(slots.objects[2], Object(4));

    SFXTargetList many{true, {}};
    for (int i = 0; i < 35; ++i) many.targets.push_back({Object(i), &lump});
    // Filling starts over instead of appending: after the three earlier entries, slot 29 would
    // otherwise hold Object(26).
    slots.Fill({many}, seats);
    EXPECT_EQ(slots.count, SFX_TARGET_SLOTS);
    EXPECT_EQ(slots.objects[29], Object(29));
    slots.Fill({}, seats);
    EXPECT_EQ(slots.count, 0);
}

TEST(SFXEmitters, AttractorStrengthAndFinishing)
{
    struct Strength {
        float d, expected;
    };
    // The distances sit on both sides of each step: 160 still gives 4 and 10 still gives 2.5.
    // Below 10 the second argument comes back unchanged.
    for (const Strength& s : {Strength{161, 8}, Strength{160, 4}, Strength{100, 4}, Strength{80, 2.5f}, Strength{10, 2.5f}, Strength{9, 1.5f}, Strength{0, 1.5f}})
        EXPECT_EQ(SFXAttractorStrength(s.d, 1.5f), s.expected) << s.d;

    struct Finish {
        const char* what;
        SFXFinishFacts facts;
        bool finished;
    };
    const uint32_t watch = SFX_EMITTER_WATCH_STACK_FOR_END;
    // Rows fill the facts by position, so reordering the fields of SFXFinishFacts would change
    // their meaning. A watched entry that has left the stack finishes the emitter even with 5
    // particles live, and reaching finishTime exactly counts as finished.
    const Finish cases[] = {
        {"particles still live", {0, 0, false, 1, true, 3}, false},
        {"particles run out", {0, 0, false, 1, true, 0}, true},
        {"still emitting", {0, 0, false, 1, false, 0}, false},
        {"waits to finish: particles decide", {watch | SFX_EMITTER_WAIT_TO_FINISH, 0, false, 1, false, 0}, false},
        {"entry on the stack", {watch, 0, true, 0.9f, false, 5}, false},
        {"entry left the stack", {watch, 0, false, 1, false, 5}, true},
        {"finishTime 0.5 at 0.4", {watch, 0.5f, true, 0.4f, false, 5}, false},
        {"finishTime 0.5 at half the window", {watch, 0.5f, true, 0.5f, false, 5}, true},
        {"viewer: its timer decides", {watch, 0, false, 1, false, 0, true, false}, false},
        {"viewer timer run out", {watch, 0, true, 0, false, 0, true, true}, true},
    };
    for (const Finish& c : cases) EXPECT_EQ(SFXEmitterFinished(c.facts), c.finished) << c.what;
}

// An emitter timed by the clock (its lump not drawn yet, or looping) runs out at the same
// frame after its start, whenever it starts: the game clock of a picture run is a float of the
// frames since the program started, and how many frames ran before the duel varies with loading.
TEST(SFXEmitters, AClockRunOutEndsAtTheSameFrameWhateverTheStart)
{
    struct RunOut {
        float frameSeconds, runOut;
        int frames; // frames the emitter stays alive
    };
    const RunOut cases[] = {
        {1.0f / 30.0f, 1.6f, 48},
        {1.0f / 30.0f, 0.9f, 27},
        {1.0f / 30.0f, 0.8f, 24},
        {1.0f / 30.0f, 1.0f, 30},
        {1.0f / 30.0f, 0.85f, 26},
        {1.0f / 60.0f, 0.4f, 24},
        {1.0f / 60.0f, 1.6f, 96},
    };
    for (const RunOut& c : cases) {
        // Rounded to float once per frame, so the error in a difference of two times depends on
        // the start; near 600 s neighbouring floats are about 0.00006 s apart.
        const auto clock = [&](int frame) { return float(double(frame) * double(c.frameSeconds)); };
        int wrong = 0, firstWrong = -1;
        for (int start = 0; start < 20000; ++start) {
            // Counts the frames before the run-out, so 0.85 s at 30 frames a second is 25.5 and
            // rounds up to 26. The loop gives up one frame past the expected count, which is
            // enough to show a late end.
            int alive = 0;
            while (alive <= c.frames && !SFXRunOutReached(clock(start + alive), clock(start), c.runOut)) ++alive;
            if (alive != c.frames && wrong++ == 0) firstWrong = start;
        }
        EXPECT_EQ(wrong, 0) << c.runOut << " s at frames of " << c.frameSeconds << " s: first from frame " << firstWrong;
    }
}

TEST(SFXEmitters, SoundFadesOverFourTenthsOnASine)
{
    SFXVolumeFade fade;
    fade.FadeTo(1.0f, 0.0f);
    fade.Update(10.0f); // the first update records the start
    fade.Update(10.2f);
    const float half = fade.Volume();
    // Halfway through, the sine is about 0.707, leaving a volume near 0.293; a linear fade would
    // give 0.5.
    EXPECT_NEAR(half, 1.0f - std::sin(0.5f * 3.14159265f / 2.0f), 1e-3f); // sine ease-out
    EXPECT_TRUE(fade.Fading());
    fade.Update(10.41f);
    EXPECT_FALSE(fade.Fading());
    EXPECT_TRUE(fade.Silent());

    // A fade under way ends at its end value before the next one starts.
    fade.FadeTo(0.0f, 1.0f);
    fade.Update(20.0f);
    fade.Update(20.1f);
    fade.FadeTo(0.8f, 0.0f);
    // The new fade begins at its own start value, not at the level the interrupted one had
    // reached.
    EXPECT_FLOAT_EQ(fade.Volume(), 0.8f);
    // Only records the start of the new fade, so the next update is 0.5 s into it and past its
    // end.
    fade.Update(21.0f);
    fade.Update(21.5f);
    EXPECT_TRUE(fade.Silent());
}

TEST(SFXEmitters, RumbleOnlyPadsWithVibrationOn)
{
    SFXRumbleFacts f;
    // Only the first player qualifies: the second is not on a pad, and the third and fourth each
    // have one flag off. Results are pad numbers, so player 0 shows up as 2.
    f.players = {{true, true, SFX_INPUT_PAD, 2}, {true, true, 0, 0}, {true, false, SFX_INPUT_PAD, 1}, {false, true, SFX_INPUT_PAD, 3}};
    f.target = SFXRumbleTarget::Everyone;
    EXPECT_EQ(SFXRumblePads(f), std::vector<int>{2});
    f.target = SFXRumbleTarget::Caster;
    f.caster = 1;
    EXPECT_TRUE(SFXRumblePads(f).empty());
    f.caster = 0;
    EXPECT_EQ(SFXRumblePads(f), std::vector<int>{2});
    f.target = SFXRumbleTarget::AttackerAndVictim;
    f.attacker = 0;
    f.victim = 0;
    EXPECT_EQ(SFXRumblePads(f), std::vector<int>{2}); // each pad once
    // The victim's pad 3 is left out because that player's first flag is off; the attacker's pad
    // still rumbles.
    f.victim = 3;
    EXPECT_EQ(SFXRumblePads(f), std::vector<int>{2});
    f.target = SFXRumbleTarget::None;
    EXPECT_TRUE(SFXRumblePads(f).empty());
}
