// The perspective and reveal notes: when each is drawn, its alpha over the pulse, the
// presentation's delay and the reveal's fade, its text and its plate on the screen; and the
// choice of the action-info box.
#include "game/gfx/controller/Notifications.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using GFX::NotificationDraw;
using GFX::NotificationFacts;
using GFX::Notifications;

// Game clocks where the pulse is at its top (1.0) and at its bottom (0.5).
constexpr float kPulseTop = 0.25f;
constexpr float kPulseBottom = 0.75f;

// The clock runs from 0 to 4 seconds in steps of 0.01, so the 401 samples cover four whole swings.
// Samples 25 and 75 fall on the top and the bottom themselves, which leaves the tolerance to cover
// float error alone.
TEST(Notifications, ThePulseSwingsOnceASecondBetweenHalfAndFull)
{
    // Both bounds start outside the pulse's range, so the first sample replaces each of them.
    float low = 2.0f, high = -1.0f;
    for (int i = 0; i <= 400; ++i) {
        const float p = Notifications::Pulse(float(i) / 100.0f);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    EXPECT_NEAR(low, 0.5f, 1e-4f);
    EXPECT_NEAR(high, 1.0f, 1e-4f);
    EXPECT_NEAR(Notifications::Pulse(kPulseTop), 1.0f, 1e-5f);
    EXPECT_NEAR(Notifications::Pulse(kPulseBottom), 0.5f, 1e-5f);
    // At clock zero the pulse stands midway between its ends, (0.5 + 1.0) / 2 = 0.75, and rises
    // from there to the top a quarter of a second later.
    EXPECT_NEAR(Notifications::Pulse(0.0f), 0.75f, 1e-5f);
    EXPECT_NEAR(Notifications::Pulse(1.25f), Notifications::Pulse(kPulseTop), 1e-4f); // once a second
}

// The same object serves all rows and no row sets a revealed entry, so a drawn list holds the
// perspective note alone.
TEST(Notifications, ThePerspectiveNoteShowsOnlyWhileTheCameraShowsAnotherSide)
{
    Notifications notes(L"You are watching from %s's side", L"R");
    const struct {
        const char* what;
        bool viewpoint, teamLeft, paused, endGame;
        float presentation, clock;
        // The expected value is cut down to a whole number, not rounded: at the pulse's bottom 255
        // * 0.5 = 127.5 gives 127. Half the presentation's delay gives the same at the pulse's
        // top, since this note fades out as the presentation rises, while the reveal fades in with
        // it.
        int32_t alpha; // -1: not drawn
    } cases[] = {
        {"own side", true, false, false, false, 0.0f, kPulseTop, -1},
        {"another side, pulse top", false, false, false, false, 0.0f, kPulseTop, 255},
        {"another side, pulse bottom", false, false, false, false, 0.0f, kPulseBottom, 127},
        {"half the presentation's delay", false, false, false, false, 0.5f, kPulseTop, 127},
        {"the team has left", false, true, false, false, 0.0f, kPulseTop, -1},
        {"paused", false, false, true, false, 0.0f, kPulseTop, -1},
        {"the end-game battlefield", false, false, false, true, 0.0f, kPulseTop, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh facts for each row keep a flag set by one row from reaching the next; what the row
        // does not name stays at its default.
        NotificationFacts f;
        f.localIsViewpoint = c.viewpoint;
        f.localTeamLeft = c.teamLeft;
        f.paused = c.paused;
        f.endGameViewed = c.endGame;
        f.presentation = c.presentation;
        f.gameSeconds = c.clock;
        f.localName = L"Ysolde";
        const std::vector<NotificationDraw> drawn = notes.Update(f);
        // A note that is not due is left out of the list altogether; it is not returned with alpha
        // 0.
        if (c.alpha < 0) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        // This has to stop the test on a wrong size, because the lines below index the first
        // element.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].kind, NotificationDraw::PERSPECTIVE);
        EXPECT_EQ(drawn[0].alpha, c.alpha);
        EXPECT_EQ(drawn[0].text, L"You are watching from Ysolde's side");
    }
}

// Each marker in the pattern is replaced, and the text put in is not searched again. With the name
// "100%s" a search that went back over its own output would keep finding a new marker. A pattern
// without a marker drops the name, and an empty name just removes the marker.
TEST(Notifications, ANameHoldingTheMarkerShowsAsItStands)
{
    EXPECT_EQ(Notifications::PerspectiveText(L"%s sees %s", L"100%s"), L"100%s sees 100%s");
    EXPECT_EQ(Notifications::PerspectiveText(L"no marker", L"%s"), L"no marker");
    EXPECT_EQ(Notifications::PerspectiveText(L"%s", L""), L"");
}

// The steps share one object and one set of facts, and each update carries the remembered entry
// and start time on to the next. The order of the checks is therefore part of the test, and a step
// put in between can change the results after it.
TEST(Notifications, ARevealShowsTwoSecondsFadingAfterOneAndAHalf)
{
    Notifications notes(L"%s", L"Revealed");
    // Both hold 0, so only their addresses tell the two entries apart.
    int entryA = 0, entryB = 0;
    NotificationFacts f;
    f.presentation = 1.0f; // the reveal fades in with the presentation's delay
    f.gameSeconds = kPulseTop;
    f.revealedEntry = &entryA;
    // The facts are captured by reference, so a field changed between two calls counts from the
    // next call on. The result -1 stands for an empty list, which means those checks also demand
    // that no perspective note is drawn.
    const auto alphaAt = [&](float seconds) {
        f.systemSeconds = seconds;
        const std::vector<NotificationDraw> drawn = notes.Update(f);
        if (drawn.empty())
            return -1;
        EXPECT_EQ(drawn.back().kind, NotificationDraw::REVEAL);
        EXPECT_EQ(drawn.back().text, L"Revealed");
        return drawn.back().alpha;
    };
    EXPECT_EQ(alphaAt(10.0f), 255); // starts now
    EXPECT_EQ(notes.RevealStart(), 10.0f);
    EXPECT_EQ(alphaAt(11.5f), 255);
    // The age is 11.75 - 10.0 = 1.75 seconds; of the last half second (2.0 - 1.75) / 0.5 = 0.5 is
    // left, and 255 * 0.5 is cut down to 127.
    EXPECT_EQ(alphaAt(11.75f), 127); // half
    // At an age of exactly two seconds the note is still in the list, with alpha 0; it leaves the
    // list only once the age is greater.
    EXPECT_EQ(alphaAt(12.0f), 0);
    EXPECT_EQ(alphaAt(12.01f), -1); // over
    // The entry is still set here, yet the reveal does not start again: a finished entry stays
    // remembered, and only a different one restarts the clock.
    EXPECT_EQ(alphaAt(20.0f), -1);
    // Another revealed card restarts at full alpha.
    f.revealedEntry = &entryB;
    EXPECT_EQ(alphaAt(21.0f), 255);
    EXPECT_EQ(notes.RevealEntry(), &entryB);
    // Paused: not drawn, the clock of the note runs on.
    f.paused = true;
    EXPECT_EQ(alphaAt(21.5f), -1);
    f.paused = false;
    // The age counts from 21.0 straight through the pause, 22.75 - 21.0 = 1.75, which is half
    // faded again. Had the pause stopped the clock, the alpha would still be higher.
    EXPECT_EQ(alphaAt(22.75f), 127);
    // Without a presentation delay the reveal is not seen; with no entry the state resets.
    f.presentation = 0.0f;
    // At an age of 1.8 seconds the fade alone would leave some alpha; the presentation of 0
    // multiplies it away, but the note stays in the list.
    EXPECT_EQ(alphaAt(22.8f), 0);
    f.revealedEntry = nullptr;
    EXPECT_EQ(alphaAt(22.9f), -1);
    EXPECT_EQ(notes.RevealEntry(), nullptr);
    // A start of -1 goes with the null entry and means that no reveal is running.
    EXPECT_EQ(notes.RevealStart(), -1.0f);
}

// On 1280 x 720 the scale is 720 / 1080 = 2/3: the text stands at (640, 360 + 120 = 480), and the
// plate is about 853.3 x 42.7 with its left edge at 213.3 and its top at 458.7. The plate is
// centred on the text in both directions.
TEST(Notifications, ThePlateSitsBelowTheCentreScaledToTheScreen)
{
    const struct {
        float w, h;
    } screens[] = {{1920.0f, 1080.0f}, {1280.0f, 720.0f}};
    for (const auto& s : screens) {
        const NotificationDraw note = Notifications::Place(s.w, s.h);
        // The scale comes from the height alone; the width only sets the horizontal centre.
        const float k = s.h / 1080.0f;
        EXPECT_FLOAT_EQ(note.textX, s.w / 2.0f);
        EXPECT_FLOAT_EQ(note.textY, s.h / 2.0f + 180.0f * k);
        EXPECT_FLOAT_EQ(note.plateWidth, 1280.0f * k);
        EXPECT_FLOAT_EQ(note.plateHeight, 64.0f * k);
        EXPECT_FLOAT_EQ(note.plateLeft, note.textX - 640.0f * k);
        EXPECT_FLOAT_EQ(note.plateTop, note.textY - 32.0f * k);
        EXPECT_FLOAT_EQ(note.corner, 20.0f * k);
        EXPECT_FLOAT_EQ(note.scale, k);
    }
}

// The action-info box chosen from the frame's facts: while nobody asks, or the local side asks,
// the busy players elsewhere in their order, then the network's states, then a reveal, else
// the box closes; while another side asks, its first filled slot in the order target,
// choose-item, colour, message box, pump, and nothing changes when none is filled.
TEST(ActionInfo, TheChooserTable)
{
    using GFX::ActionInfoChoice;
    using GFX::ActionInfoFacts;
    // Starts from default facts and lets the row change what it needs, so a whole case can be
    // written as one expression inside the table.
    auto facts = [](auto change) {
        ActionInfoFacts f;
        change(f);
        return f;
    };
    // Sets one flag per slot, so the order in which a row lists its slots is lost; the winner has
    // to come from the chooser's own order.
    auto slots = [](std::initializer_list<int32_t> filled) {
        std::array<bool, GFX::SLOT_COUNT> s = {};
        for (int32_t slot : filled) s[size_t(slot)] = true;
        return s;
    };
    struct Case {
        const char* name;
        ActionInfoFacts facts;
        // A row that gives only the box leaves the slot and the discard flag at their defaults,
        // and those are compared too.
        ActionInfoChoice expected;
    };
    // Rows about precedence also set facts that rank lower. The clash row, for example, has
    // network state 9, which by itself gives SYNCING, and the host migration row has a reveal
    // waiting behind it.
    const Case cases[] = {
        {"nothing", facts([](ActionInfoFacts&) {}), {ActionInfoChoice::CLOSE}},
        {"assigning", facts([](ActionInfoFacts& f) { f.assigningElsewhere = f.mulliganElsewhere = f.revealing = true; }), {ActionInfoChoice::ASSIGNMENT}},
        {"mulligan before the clash", facts([](ActionInfoFacts& f) { f.mulliganElsewhere = f.clashElsewhere = true; }), {ActionInfoChoice::MULLIGAN}},
        {"clash before the network", facts([](ActionInfoFacts& f) { f.clashElsewhere = true, f.networkState = 9; }), {ActionInfoChoice::SFX}},
        {"host migration", facts([](ActionInfoFacts& f) { f.networkState = 7, f.revealing = true; }), {ActionInfoChoice::HOST_MIGRATION}},
        {"syncing", facts([](ActionInfoFacts& f) { f.networkState = 9; }), {ActionInfoChoice::SYNCING}},
        {"another network state", facts([](ActionInfoFacts& f) { f.networkState = 3; }), {ActionInfoChoice::CLOSE}},
        {"reveal", facts([](ActionInfoFacts& f) { f.revealing = true; }), {ActionInfoChoice::REVEAL}},
        {"the local side asks", facts([&](ActionInfoFacts& f) {
             // With askingHere set the filled target slot is passed over, and the choice falls
             // through to the reveal as if nobody asked.
             f.asking = f.askingHere = true;
             f.askingSlots = slots({GFX::SLOT_TARGET});
             f.revealing = true;
         }),
         {ActionInfoChoice::REVEAL}},
        {"another side's target", facts([&](ActionInfoFacts& f) {
             f.asking = true;
             f.askingSlots = slots({GFX::SLOT_PUMP, GFX::SLOT_TARGET, GFX::SLOT_MESSAGE_BOX});
             // A busy player elsewhere would win if nobody asked; here the other side's question
             // comes first.
             f.assigningElsewhere = true;
         }),
         {ActionInfoChoice::DISCARD, GFX::SLOT_TARGET, false}},
        {"another side's choose-item", facts([&](ActionInfoFacts& f) {
             f.asking = true;
             // Choose-item shares the DISCARD box with the target slot, and the discard flag is
             // what tells the two apart.
             f.askingSlots = slots({GFX::SLOT_CHOOSE_ITEM, GFX::SLOT_COLOUR});
         }),
         {ActionInfoChoice::DISCARD, GFX::SLOT_CHOOSE_ITEM, true}},
        {"another side's colour", facts([&](ActionInfoFacts& f) {
             f.asking = true;
             f.askingSlots = slots({GFX::SLOT_COLOUR, GFX::SLOT_MESSAGE_BOX, GFX::SLOT_PUMP});
         }),
         {ActionInfoChoice::QUERY, GFX::SLOT_COLOUR}},
        {"another side's message box", facts([&](ActionInfoFacts& f) {
             f.asking = true;
             f.askingSlots = slots({GFX::SLOT_MESSAGE_BOX, GFX::SLOT_PUMP});
         }),
         {ActionInfoChoice::QUERY, GFX::SLOT_MESSAGE_BOX}},
        {"another side's pump", facts([&](ActionInfoFacts& f) {
             f.asking = true;
             f.askingSlots = slots({GFX::SLOT_PUMP});
         }),
         {ActionInfoChoice::QUERY, GFX::SLOT_PUMP}},
        {"another side, no slot filled", facts([](ActionInfoFacts& f) { f.asking = true, f.revealing = true; }), {ActionInfoChoice::UNCHANGED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionInfoChoice got = GFX::ChooseActionInfo(c.facts);
        EXPECT_EQ(got.box, c.expected.box);
        EXPECT_EQ(got.slot, c.expected.slot);
        EXPECT_EQ(got.discard, c.expected.discard);
    }
}

} // namespace
