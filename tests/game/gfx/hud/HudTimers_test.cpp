// The HUD timer values (alphas, windows, the timer kind table), the player spots with their hot
// spots and parked effect groups, and the seat quadrants by table layout.
#include "game/gfx/hud/HudPlayerSpots.h"
#include "game/gfx/hud/HudTimers.h"

#include "game/gfx/settings/GfxSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using GFX::HudTimer;
using GFX::HudTimerInputs;
using GFX::HudTimerPlayer;

// Checks the HUD's timer values, player spots and seat positions on hand-filled data, without a
// graphics device. The timer functions work on a HudTimerInputs record and, for some, a player; a
// test sets the fields that matter and leaves the rest at their defaults, which the expected
// results therefore rely on. Rows that set several conditions at once fix which one wins. The
// Timer helper makes a running record by clearing stopped.
GFX::DuelTimerRecord Timer(float duration, float elapsed)
{
    GFX::DuelTimerRecord t;
    t.stopped = false;
    t.duration = duration;
    t.elapsed = elapsed;
    return t;
}

TEST(HudTimer, AlphaOfATimer)
{
    // Alpha is 255 * elapsed / duration: 5 of 20 gives 63.75. At or past the end it drops to 0
    // rather than staying at 255, and a duration of 0 or less gives 0 too.
    const struct {
        float duration, elapsed, alpha;
    } cases[] = {
        {20.0f, 5.0f, 63.75f},
        {20.0f, 0.0f, 0.0f},
        {20.0f, 20.0f, 0.0f},
        {20.0f, 25.0f, 0.0f},
        {10.0f, 9.9f, 252.45f},
        {0.0f, 0.0f, 0.0f},
        {0.0f, 3.0f, 0.0f},
        {-1.0f, 3.0f, 0.0f},
    };
    for (const auto& c : cases) {
        HudTimerInputs in;
        in.timers[5] = Timer(c.duration, c.elapsed);
        const float alpha = HudTimer::GetAlpha(in, 5);
        EXPECT_NEAR(alpha, c.alpha, 1e-3f) << c.duration << " " << c.elapsed;
        // Only NaN differs from itself; the row with both values 0 would give it through 0 / 0 if
        // the division were made.
        EXPECT_FALSE(alpha != alpha) << "never NaN";
    }
    HudTimerInputs in;
    EXPECT_EQ(HudTimer::GetAlpha(in, -1), 0.0f);
    EXPECT_EQ(HudTimer::GetAlpha(in, 8), 0.0f);
}

TEST(HudTimer, CurrentAlphaFollowsTheDuelsState)
{
    HudTimerInputs base;
    // With a duration of 255 the alpha equals the elapsed value, so the result tells which timer
    // was picked.
    for (int32_t i = 1; i < HudTimerInputs::TIMER_COUNT; ++i)
        base.timers[size_t(i)] = Timer(255.0f, float(i)); // timer i reads alpha i
    // The timer-1 flag beats a query (1, not 3), a query beats the attackers step (3, not 2), and
    // the blockers step beats a clear seat flag (4, not 6). The setters capture nothing, so they
    // convert to plain function pointers.
    const struct {
        const char* name;
        void (*set)(HudTimerInputs&);
        float alpha;
    } cases[] = {
        {"timer-1 flag", [](HudTimerInputs& in) { in.timer1Flag = true; in.currentQuery = true; }, 1.0f},
        {"a query", [](HudTimerInputs& in) { in.currentQuery = true; in.step = 5; }, 3.0f},
        {"declare attackers", [](HudTimerInputs& in) { in.step = 5; }, 2.0f},
        {"declare blockers", [](HudTimerInputs& in) { in.step = 6; in.seatFlagsSet = 0; }, 4.0f},
        {"a seat flag clear", [](HudTimerInputs& in) { in.seatFlagsSet = 3; }, 6.0f},
        {"assigning damage", [](HudTimerInputs& in) { in.combatPresentationState = 1; }, 7.0f},
        {"nothing", [](HudTimerInputs&) {}, 0.0f},
    };
    for (const auto& c : cases) {
        HudTimerInputs in = base;
        c.set(in);
        EXPECT_FLOAT_EQ(HudTimer::GetCurrentAlpha(in), c.alpha) << c.name;
    }
}

TEST(HudTimer, WindowsAndInterruptAlpha)
{
    HudTimerInputs in;
    EXPECT_FALSE(HudTimer::IsResponseWindowRunning(in));
    // A window runs strictly between 0 and 1; at 1.0 it is over.
    in.interruptWindowProgress = 0.5f;
    EXPECT_TRUE(HudTimer::IsResponseWindowRunning(in));
    in.interruptWindowProgress = 1.0f;
    EXPECT_FALSE(HudTimer::IsResponseWindowRunning(in));
    // With an entry on the stack its own progress counts: the window runs at 0.25 although the
    // interrupt progress still stands at 1.0.
    in.stackHasEntry = true;
    in.stackResponseProgress = 0.25f;
    EXPECT_TRUE(HudTimer::IsResponseWindowRunning(in));

    // With an entry on the stack, true gives 255 * 0.25 = 63.75 from the stack's progress and
    // false gives 0. Without one it is the reverse, and false gives 255 * 0.5 = 127.5 from this
    // value.
    in.windowTimerProgress = 0.5f;
    EXPECT_FLOAT_EQ(HudTimer::GetInterruptAlpha(in, true), 63.75f);
    EXPECT_EQ(HudTimer::GetInterruptAlpha(in, false), 0.0f) << "0 whenever the stack holds an entry";
    in.stackHasEntry = false;
    EXPECT_EQ(HudTimer::GetInterruptAlpha(in, true), 0.0f);
    EXPECT_FLOAT_EQ(HudTimer::GetInterruptAlpha(in, false), 127.5f);
    in.windowTimerProgress = 1.0f;
    EXPECT_EQ(HudTimer::GetInterruptAlpha(in, false), 0.0f);

    float progress = 0.0f;
    // The alpha is 255 * 0.2 = 51; the raw progress comes back through the second argument.
    in.aiProgress = 0.2f;
    EXPECT_FLOAT_EQ(HudTimer::GetAIThinkingAlpha(in, progress), 51.0f);
    EXPECT_FLOAT_EQ(progress, 0.2f);
}

TEST(HudTimer, TimerKindTable)
{
    HudTimerPlayer local{true, 0, true, false, false};
    HudTimerPlayer computer{true, 2, false, false, false};
    // A kind of -1 means no timer. Hold time hides even an open interrupt window, the window (1)
    // beats a stopped clock (0), and that beats a working computer (6). At time scale 2, progress
    // 0.5 shows the computer's timer and 0.4 doesn't; a long think turns 6 into 10. On a network
    // the timer-1 flag comes before a query, and a query before the step.
    const struct {
        const char* name;
        void (*set)(HudTimerInputs&);
        const HudTimerPlayer* player;
        int32_t kind;
    } cases[] = {
        {"hold time", [](HudTimerInputs& in) { in.holdTime = 1.0f; in.interruptWindowOpen = true; }, &local, -1},
        {"interrupt window", [](HudTimerInputs& in) { in.interruptWindowOpen = true; in.clockStopped = true; }, &local, 1},
        {"clock stopped", [](HudTimerInputs& in) { in.clockStopped = true; in.aiWorking = true; }, &local, 0},
        {"computer works: local", [](HudTimerInputs& in) { in.aiWorking = true; }, &local, 6},
        {"computer works: computer", [](HudTimerInputs& in) { in.aiWorking = true; }, &computer, -1},
        {"computer thinks on its turn",
         [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; in.step = 3; },
         &computer, 6},
        {"a long think",
         [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; in.longThink = true; },
         &computer, 10},
        {"computer's turn, declare blockers",
         [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; in.step = 6; },
         &computer, -1},
        {"person's turn, the computer blocks",
         [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.step = 6; }, &computer, 6},
        {"too little progress",
         [](HudTimerInputs& in) { in.aiProgress = 0.4f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; },
         &computer, -1},
        {"a tutorial",
         [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; in.tutorialOrScript = true; },
         &computer, -1},
        {"combat damage step",
         [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; in.step = 7; },
         &computer, -1},
        {"not a computer", [](HudTimerInputs& in) { in.aiProgress = 0.5f; in.aiTimeScale = 2.0f; in.activeTeamFirstIsComputer = true; }, &local, -1},
        {"network: timer-1", [](HudTimerInputs& in) { in.network = true; in.timer1Flag = true; in.currentQuery = true; }, &local, 0},
        {"network: query", [](HudTimerInputs& in) { in.network = true; in.currentQuery = true; in.step = 5; }, &local, 5},
        {"network: attackers", [](HudTimerInputs& in) { in.network = true; in.step = 5; }, &local, 4},
        {"network: blockers", [](HudTimerInputs& in) { in.network = true; in.step = 6; }, &local, 3},
        {"network: seats", [](HudTimerInputs& in) { in.network = true; in.seatFlagsSet = 2; }, &local, 8},
        {"network: damage", [](HudTimerInputs& in) { in.network = true; in.combatPresentationState = 1; }, &local, 9},
        {"network: nothing", [](HudTimerInputs& in) { in.network = true; }, &local, -1},
    };
    for (const auto& c : cases) {
        HudTimerInputs in;
        c.set(in);
        EXPECT_EQ(HudTimer::GetTimerKind(in, *c.player), c.kind) << c.name;
    }
}

TEST(HudTimer, ShouldAIBeThinkingBySideAndStep)
{
    // Off its turn the computer thinks in a running window, though not at step 0, and at step 6
    // with combatState 2 even without one. On its turn it needs no window at step 3, nor at step 6
    // with combatState 0; step 7 gives false despite a window.
    const struct {
        int32_t kind;
        bool activeTeam;
        int32_t step, combatState;
        bool window, expected;
    } cases[] = {
        {2, false, 0, 0, true, false},
        {2, false, 1, 0, true, true},
        {2, false, 1, 0, false, false},
        {2, false, 6, 2, false, true},
        {2, false, 6, 0, false, false},
        {2, true, 3, 0, false, true},
        {2, true, 6, 0, false, true},
        {2, true, 6, 1, false, false},
        {2, true, 4, 0, true, true},
        {2, true, 7, 0, true, false},
        {1, true, 5, 0, false, true},
    };
    for (const auto& c : cases) {
        HudTimerInputs in;
        in.step = c.step;
        in.combatState = c.combatState;
        in.interruptWindowProgress = c.window ? 0.5f : 0.0f;
        HudTimerPlayer player{true, c.kind, c.activeTeam, false, false};
        EXPECT_EQ(HudTimer::ShouldAIBeThinking(in, player), c.expected)
            << c.kind << " active " << c.activeTeam << " step " << c.step;
    }
    // At step 3 of its own turn the computer would think, so each refusal below comes from the one
    // thing changed.
    HudTimerInputs in;
    in.step = 3;
    HudTimerPlayer computer{true, 2, true, false, false};
    in.seatFlagsSet = 3;
    EXPECT_FALSE(HudTimer::ShouldAIBeThinking(in, computer)) << "a seat flag clear";
    // All four seat flags are set again, leaving outOfGame as the only cause of the next refusal.
    in.seatFlagsSet = 4;
    computer.outOfGame = true;
    EXPECT_FALSE(HudTimer::ShouldAIBeThinking(in, computer));
    HudTimerPlayer remote{true, 1, true, false, true};
    EXPECT_FALSE(HudTimer::ShouldAIBeThinking(in, remote)) << "its own seat flag set";
    // For a local player the turn and step don't count; aiWorking alone turns the answer to true.
    HudTimerPlayer local{true, 0, true, false, false};
    EXPECT_FALSE(HudTimer::ShouldAIBeThinking(in, local));
    in.aiWorking = true;
    EXPECT_TRUE(HudTimer::ShouldAIBeThinking(in, local));
    EXPECT_FALSE(HudTimer::ShouldAIBeThinking(in, HudTimerPlayer{}));
}

TEST(HudPlayerSpots, DefaultsSpotsAndHotspots)
{
    GFX::HudPlayerSpots spots(1440.0f, 1080.0f);
    EXPECT_FLOAT_EQ(spots.DefaultSpot(0).x, 720.0f + 592.0f);
    EXPECT_FLOAT_EQ(spots.DefaultSpot(0).y, 540.0f + 360.0f);
    EXPECT_FLOAT_EQ(spots.DefaultSpot(9).x, 720.0f - 552.0f);
    EXPECT_FLOAT_EQ(spots.DefaultSpot(9).y, 540.0f - 380.0f);
    // Horizontal offsets scale with width / 1440: 592 becomes about 526.2, which puts spot 1 near
    // x = 113.8.
    GFX::HudPlayerSpots wide(1280.0f, 720.0f);
    EXPECT_FLOAT_EQ(wide.DefaultSpot(1).x, 640.0f - 592.0f * 1280.0f / 1440.0f);

    EXPECT_FALSE(spots.Reported());
    // A position of (0, 0) doesn't count as a report.
    spots.SetSpot(1, 0.0f, 0.0f);
    EXPECT_FALSE(spots.Reported());
    spots.SetSpot(1, 100.0f, 200.0f);
    spots.SetSpot(7, 5.0f, 5.0f);
    EXPECT_TRUE(spots.Reported());
    ASSERT_NE(spots.GetSpot(1), nullptr);
    EXPECT_EQ(spots.GetSpot(1)->y, 200.0f);
    EXPECT_EQ(spots.GetSpot(4), nullptr);
    EXPECT_EQ(spots.GetSpot(-1), nullptr);

    GFX::GfxSettings settings;
    // Only the addresses matter, as owners to compare; seats 2 and 3 stay empty.
    int players[2] = {};
    const std::array<const void*, 4> owners = {&players[0], &players[1], nullptr, nullptr};
    spots.Update(settings, owners, false, true);
    const GFX::Hotspot* hit = settings.FindHotspotAt(100.0f, 200.0f);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->owner, &players[1]);
    EXPECT_EQ(hit->kind, 10);
    EXPECT_EQ(hit->id, 0);
    EXPECT_FLOAT_EQ(hit->width, 200.0f);
    EXPECT_NE(settings.FindHotspotAt(195.0f, 200.0f), nullptr);
    settings.PruneHotspots();
    // The third argument halves the spot from 200 to 100 wide. Pruning first matters, as the
    // search must find this spot and not the earlier one.
    spots.Update(settings, owners, true, true);
    const GFX::Hotspot* small = settings.FindHotspotAt(100.0f, 200.0f);
    ASSERT_NE(small, nullptr);
    EXPECT_FLOAT_EQ(small->width, 100.0f);
    EXPECT_EQ(settings.FindHotspotAt(1000.0f, 1000.0f), nullptr) << "no spot for an empty seat";
}

TEST(HudPlayerSpots, ParkEffectsParksEachGroupOnce)
{
    GFX::HudPlayerSpots spots(1280.0f, 720.0f);
    std::vector<int32_t> parked;
    const auto place = [&](int32_t group, const qvV3& at) {
        EXPECT_EQ(at.x, 5000.0f);
        EXPECT_EQ(at.z, 5000.0f);
        parked.push_back(group);
    };
    spots.ParkEffects(place);
    // The second call must place nothing: the list holds groups 0 to 8 once.
    spots.ParkEffects(place);
    EXPECT_EQ(parked, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(spots.EffectParked(8));
}

TEST(SeatPosition, ByLayout)
{
    // Flags left out of a row take their defaults. In layout 3 with the first flag set, players 1
    // and 3 share position 1; with it clear, players 2 and 3 get their own index. The unlisted
    // layout 7 falls back to 0.
    const struct {
        GFX::SeatPositionQuery q;
        int32_t position;
    } cases[] = {
        {{0, 0, true}, 1},
        {{0, 2, true}, 1},
        {{0, 1, false}, 3},
        {{1, 0, true}, 0},
        {{1, 1, false, true, false}, 2},
        {{1, 1, false, false, true}, 3},
        {{1, 1, false, false, false}, 0},
        {{2, 0, true}, 0},
        {{2, 1, false, true, true}, 1},
        {{2, 1, false, false, true, true}, 3},
        {{2, 2, false, false, false, true}, 2},
        {{2, 2, false}, 0},
        {{3, 1, true}, 1},
        {{3, 3, true}, 1},
        {{3, 0, true}, 0},
        {{3, 2, false}, 2},
        {{3, 3, false}, 3},
        {{7, 3, true}, 0},
    };
    // Rows with the same layout and player print the same message, as the three for layout 1 and
    // player 1 do; their expected positions 2, 3 and 0 tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(GFX::GetSeatPosition(c.q), c.position) << c.q.layoutKind << " " << c.q.playerIndex;
}

} // namespace
