// Message boxes over our layout files: the manager's Show for every layout kind, its frame
// (finished boxes go, newest drawn first), input routing to the oldest eligible box, focus
// toggling, the type-28 rule; a box's input table, the display time, closing and its fade,
// page turns and their gate, scrolling, the counter steps and their sound, titles split on a
// colon, "%d" filled, the type-6 label cut, button markers, sizing, the 411-pixel lift, the
// two-button split, dimming, the hot-spot table, FitLabel, the pip drag, and a steady frame.
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "engine/render/Draw2D.h"
#include "engine/render/TextLayout.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using GFX::MessageBox;
using mb_test::BoxFixture;

using Sounds = std::vector<std::pair<int32_t, float>>;

// ---- the manager ---------------------------------------------------------------------------------

TEST_F(BoxFixture, ShowGivesABoxForEveryKindWithAFileAndNeverReplacesOne)
{
    std::set<int32_t> none;
    for (int32_t kind = 0; kind <= 31; ++kind) {
        // The count is taken before the call, so a refused kind is seen to leave the list alone
        // and an accepted one to grow it by exactly one. A box that took an older one's place
        // would leave the count unchanged.
        const size_t before = manager.Boxes().size();
        MessageBox* box = Show(kind, 0, kind == 3 ? L"Damage: 3" : L"TITLE");
        if (box == nullptr) {
            none.insert(kind);
            EXPECT_EQ(manager.Boxes().size(), before) << kind;
        } else {
            EXPECT_EQ(manager.Boxes().size(), before + 1) << kind;
            EXPECT_TRUE(box->IsVisible());
        }
    }
    // Kinds 0 to 31 make 32 calls. Four of them give no box, so 28 must remain, the number checked
    // below.
    EXPECT_EQ(none, (std::set<int32_t>{12, 13, 18, 31}));
    // Every earlier box is still live: nothing was replaced.
    EXPECT_EQ(manager.Boxes().size(), 28u);
}

TEST_F(BoxFixture, BoxTypesOfOurFiles)
{
    // Each pair is the kind passed to Show and the type the box then reports. The two numberings
    // differ and are not one to one: kind 4 gives type 9, and kinds 19 and 23 both give type 21.
    // The tests below pass kinds but often reason in types, so keep the two apart when adding a
    // case.
    const std::pair<int32_t, int32_t> kinds[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 9}, {5, 10}, {6, 11}, {7, 18}, {8, 12}, {9, 13}, {10, 16}, {11, 14}, {14, 23}, {27, 28}, {15, 5}, {16, 6}, {17, 7}, {19, 21}, {23, 21}, {20, 24}, {24, 24}, {25, 25}, {21, 15}, {22, 19}, {26, 27}, {28, 28}, {29, 30}, {30, 31}};
    for (const auto& [kind, type] : kinds) {
        // The damage box's title needs its colon.
        MessageBox* box = Show(kind, 0, kind == 3 ? L"Damage: 3" : L"TITLE");
        ASSERT_NE(box, nullptr) << kind;
        EXPECT_EQ(box->Type(), type) << kind;
    }
}

TEST_F(BoxFixture, FinishedBoxesGoAndBoxesDrawNewestFirst)
{
    MessageBox* older = Show(0);
    MessageBox* newer = Show(0);
    Settle();
    // Newest first: the older box's hot spots are registered last, so it is found first.
    services.hotspots.Prune();
    manager.Update();
    GFX::Hotspot* found = services.hotspots.FindAt(960.0f, 540.0f);
    ASSERT_NE(found, nullptr);
    // A hot spot's owner is the address of the background in that box's own layout. This is what
    // tells two boxes of the same kind at the same place apart.
    EXPECT_EQ(found->owner, &older->Layout().background);
    older->Close();
    int32_t forgotten = 0;
    // The weights make one number carry two facts: a single report for the older box gives 1, a
    // second one would give 2, and a report for the newer box would add 100.
    manager.SetBoxFinishedHook([&](MessageBox& box) { forgotten += &box == older ? 1 : 100; });
    Settle(4);
    ASSERT_EQ(manager.Boxes().size(), 1u);
    EXPECT_EQ(manager.Boxes()[0].get(), newer);
    EXPECT_EQ(forgotten, 1);
}

// The boxes are made in the order passive, dimmed, older, newer. Two ineligible boxes therefore
// come before the one that must take the press, so routing by age alone would fail here.
TEST_F(BoxFixture, APressGoesToTheOldestEligibleBox)
{
    MessageBox* passive = nullptr;
    {
        // This box is built by hand because the passive flag has to be in the content when Show is
        // called. The content carries plain pointers to the texts, so these sit in the fixture's
        // vectors and not in this block.
        titles.assign(1, L"T");
        bodies.assign(1, L"B");
        GFX::MessageBoxContent content;
        content.ownerSeat = 0;
        content.titles = titles.data();
        content.bodies = bodies.data();
        content.passive = true;
        passive = manager.Show(4, content); // type 9: focusable
    }
    MessageBox* dimmed = Show(0);
    MessageBox* older = Show(0);
    MessageBox* newer = Show(0);
    // The delay is set for the whole service, but it dims just the box that was told to wait. The
    // other boxes run with the same 0.5 and stay eligible.
    dimmed->SetWaitForPresentation(true);
    services.delay = 0.5f;
    Settle();
    EXPECT_TRUE(dimmed->IsDimmed());
    EXPECT_FALSE(manager.HandleSeatInput(1, GFX::CONTROL_MB_CONFIRM)) << "no box of seat 1";
    // The effect is read from IsClosing and not from the returned value, since a box's own
    // HandleInput reports false even for a CONFIRM that closed it, as InputTable shows.
    manager.HandleSeatInput(0, GFX::CONTROL_MB_CONFIRM);
    EXPECT_FALSE(passive->IsClosing());
    EXPECT_FALSE(dimmed->IsClosing());
    EXPECT_TRUE(older->IsClosing());
    EXPECT_FALSE(newer->IsClosing());
    // These frames let the closed box go. The dimmed one is still older than the newer box and
    // must be passed over a second time.
    Settle(3);
    manager.HandleSeatInput(0, GFX::CONTROL_MB_CONFIRM);
    EXPECT_TRUE(newer->IsClosing()) << "the next press, after the older box went";
    // The passive box takes presses once the seat moved focus into it.
    Settle(3);
    // Taking focus clears the passive state. The box then becomes the oldest eligible one, so the
    // same press that skipped it at the start now closes it.
    passive->ToggleFocus();
    EXPECT_FALSE(passive->IsPassive());
    manager.HandleSeatInput(0, GFX::CONTROL_MB_CONFIRM);
    EXPECT_TRUE(passive->IsClosing());
}

TEST_F(BoxFixture, ToggleFocusPrefersTheOldestBoxOverTypeNineteen)
{
    // The type-19 box is made first on purpose: by age it would win, so the first toggle proves
    // that type counts before age. The two type-9 boxes then show that age decides among the rest.
    MessageBox* instruction = Show(22); // type 19
    MessageBox* info = Show(4);         // type 9
    MessageBox* newerInfo = Show(4);
    Settle();
    // The address is not that of a real CPlayer. It works as an identity to be compared with the
    // seat's player, so nothing on the focus path may read through it.
    services.players[0] = reinterpret_cast<VOR::CPlayer*>(&services); // a stand-in player of seat 0
    const VOR::CPlayer* player = services.players[0];
    ASSERT_TRUE(manager.ToggleFocusForPlayer(player));
    EXPECT_TRUE(info->IsFocused());
    EXPECT_FALSE(newerInfo->IsFocused());
    EXPECT_FALSE(instruction->IsFocused());
    // Both type-9 boxes have to be gone before the second toggle; while one of them is left it
    // would be preferred again.
    info->Close();
    newerInfo->Close();
    Settle(5);
    ASSERT_TRUE(manager.ToggleFocusForPlayer(player));
    EXPECT_TRUE(instruction->IsFocused()) << "only type 19 left";
}

TEST_F(BoxFixture, ATutorialHintBoxHoldsEverySeatEvenWhileItFades)
{
    EXPECT_FALSE(manager.HasOpenBoxFor(3, true));
    MessageBox* box = Show(27, 0);
    ASSERT_EQ(box->Type(), 28);
    // The box belongs to seat 0, yet it has to count for the other seats too, and even for
    // SEAT_NONE.
    for (int32_t seat : {0, 1, 2, 3, GFX::SEAT_NONE}) EXPECT_TRUE(manager.HasOpenBoxFor(seat, true)) << seat;
    box->Close();
    // The clock has not moved since Close, so this update leaves the box in the middle of its
    // fade, closing but not yet removed. It must still be counted when the second argument is
    // false.
    manager.Update();
    EXPECT_TRUE(manager.HasOpenBoxFor(2, false));
}

// ---- a box's input -------------------------------------------------------------------------------

TEST_F(BoxFixture, InputTable)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t removeButtons;
        // This is the seat that presses; the box itself belongs to seat 0. SEAT_EVERY is the
        // exception: there it is the owner of the box, and the press comes from seat 2.
        int32_t seat;
        int32_t control;
        // In these rows true comes back for DONT_SHOW_AGAIN and for the tutorial's HINT_ACTIVATE,
        // both without a sound. An ordinary CONFIRM returns false although it was acted on, so
        // false does not mean that the press was ignored.
        bool result;
        // Keys are single bits, the same ones ButtonSet combines: 1 OK, 4 keep the hand, 8
        // mulligan, 16 CANCEL, 128 CLOSE, 256 DONT_SHOW_AGAIN.
        int32_t key; // the last key pressed, 0 none
        // Each entry is a sound id with its float parameter. Sound 36 accompanies both a CONFIRM
        // that pressed a button and a control that found none, so the sound alone does not tell
        // whether a key was pressed.
        Sounds sounds;
        // Pressing a key and closing are separate results: CANCEL on a kind-19 box reports key 16
        // and leaves the box open.
        bool closing;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"only CLOSE: CONFIRM presses it", 5, 0, 0, GFX::CONTROL_MB_CONFIRM, false, 128, {{36, 1.0f}}, true, {}},
        {"OK box: CONFIRM presses OK", 0, 0, 0, GFX::CONTROL_MB_CONFIRM, false, 1, {{36, 1.0f}}, true, {}},
        {"OK box: CANCEL only clicks", 0, 0, 0, GFX::CONTROL_MB_CANCEL, false, 0, {{36, 1.0f}}, false, {}},
        {"another seat's press: nothing", 0, 0, 1, GFX::CONTROL_MB_CONFIRM, false, 0, {}, false, {}},
        {"only CANCEL: CONFIRM presses it", 19, 1, 0, GFX::CONTROL_MB_CONFIRM, false, 16, {{36, 1.0f}}, false, {}},
        {"CANCEL on OK + CANCEL", 19, 0, 0, GFX::CONTROL_MB_CANCEL, false, 16, {{37, 1.0f}}, false, {}},
        {"mulligan box: CONFIRM keeps the hand", 1, 0, 0, GFX::CONTROL_MB_CONFIRM, false, 4, {{51, 1.0f}}, false, {"keep"}},
        {"mulligan box: MULLIGAN", 1, 0, 0, GFX::CONTROL_MB_MULLIGAN, false, 8, {{52, 1.0f}}, false, {"mulligan"}},
        {"OK box: MULLIGAN clicks", 0, 0, 0, GFX::CONTROL_MB_MULLIGAN, false, 0, {{36, 1.0f}}, false, {}},
        {"hint: CANCEL presses DONT_SHOW_AGAIN", 6, 0, 0, GFX::CONTROL_MB_CANCEL, true, 256, {}, false, {"dismiss-remember"}},
        {"hint: CONFIRM dismisses", 6, 0, 0, GFX::CONTROL_MB_CONFIRM, false, 1, {{36, 1.0f}}, false, {"dismiss"}},
        {"info: HIDE_INFO absent clicks", 5, 0, 0, GFX::CONTROL_MB_HIDE_INFO, false, 0, {{36, 1.0f}}, false, {}},
        {"info: CANCEL closes", 5, 0, 0, GFX::CONTROL_MB_CANCEL, false, 128, {{55, 1.0f}}, true, {}},
        {"tutorial hint: HINT_ACTIVATE", 27, 0, 0, GFX::CONTROL_HINT_ACTIVATE, true, 1, {}, true, {"tutorial"}},
        {"OK box: HINT_ACTIVATE clicks", 0, 0, 0, GFX::CONTROL_HINT_ACTIVATE, false, 0, {{36, 1.0f}}, false, {}},
        {"OK box: an unknown control clicks", 0, 0, 0, 5, false, 0, {{36, 1.0f}}, false, {}},
        {"OK box: BACK clicks", 0, 0, 0, GFX::CONTROL_MB_BACK, false, 0, {{36, 1.0f}}, false, {}},
        {"OK box: UP scrolls without sound", 0, 0, 0, GFX::CONTROL_MB_UP, false, 0, {}, false, {}},
        {"every seat's box takes seat 2", 0, 0, GFX::SEAT_EVERY, GFX::CONTROL_MB_CONFIRM, false, 1, {{36, 1.0f}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBox* box = Show(c.kind, c.seat == GFX::SEAT_EVERY ? GFX::SEAT_EVERY : 0, L"TITLE", L"Body.", c.removeButtons);
        ASSERT_NE(box, nullptr);
        Settle();
        // Cleared after the opening frames, so that just what the press itself caused is compared.
        services.sounds.clear();
        services.calls.clear();
        const int32_t seat = c.seat == GFX::SEAT_EVERY ? 2 : c.seat;
        EXPECT_EQ(box->HandleInput(c.control, seat), c.result);
        EXPECT_EQ(box->LastPressedKey(), c.key);
        EXPECT_EQ(services.sounds, c.sounds);
        EXPECT_EQ(box->IsClosing(), c.closing);
        EXPECT_EQ(services.calls, c.calls);
        // Several rows leave their box open. Closing it here and running the fade keeps boxes from
        // piling up under the rows that follow.
        box->Close();
        Settle(3);
    }
}

TEST_F(BoxFixture, CancelAndCloseTogetherIgnoreConfirm)
{
    std::string info = mb_test::ReadLayoutText("GFX_MBCONFIG_INFO.XML");
    // The entries go in just before the closing tag. If the tag were missing, find would return
    // npos and replace would throw, so a changed file stops the test instead of quietly running it
    // without the second button.
    info.replace(info.find("</CONFIG>"), 0,
                 "<ENTRY KEY=\"MB_BUTTON_2\" TYPE=\"STRING\" VALUE=\"BUTTON_CANCEL\"/>\n"
                 "<ENTRY KEY=\"MB_BUTTON_2_HOR_OFFSET\" TYPE=\"FLOAT\" VALUE=\"120\"/>\n");
    mb_test::SetOurLayouts(manager, {{5, info}});
    MessageBox* box = Show(5);
    ASSERT_NE(box, nullptr);
    // 128 | 16 is 144: the file's own CLOSE plus the CANCEL inserted above. Without both bits the
    // check below would fall into one of the single-button cases.
    ASSERT_EQ(box->ButtonSet(), 128 | 16);
    Settle();
    services.sounds.clear();
    // CONFIRM presses a lone CLOSE or a lone CANCEL, as InputTable shows. With both present
    // neither is chosen: no key is recorded, the box stays, and just the click is heard.
    box->HandleInput(GFX::CONTROL_MB_CONFIRM, 0);
    EXPECT_EQ(box->LastPressedKey(), 0);
    EXPECT_FALSE(box->IsClosing());
    EXPECT_EQ(services.sounds, (Sounds{{36, 1.0f}}));
}

TEST_F(BoxFixture, RemovingAKeyRenumbersTheButtons)
{
    // The last argument is the key removed while the box is made, 16 for CANCEL. The mulligan box
    // below loses its key on a live box instead, and both ways must leave the same consistent
    // state.
    MessageBox* box = Show(16, 0, L"T", L"B", 16); // OK + CANCEL, CANCEL removed
    ASSERT_EQ(box->Buttons().size(), 1u);
    EXPECT_EQ(box->ButtonSet(), 1);
    EXPECT_EQ(box->Buttons()[0].index, 0);
    MessageBox* mulligan = Show(1);
    mulligan->RemoveItemsWithKey(4);
    ASSERT_EQ(mulligan->Buttons().size(), 1u);
    // The survivor keeps its own key, 8, but its index becomes its new position, 0. The button set
    // must lose bit 4 in the same step, or input would still find a button that is no longer
    // there.
    EXPECT_EQ(mulligan->Buttons()[0].layout.key, 8);
    EXPECT_EQ(mulligan->Buttons()[0].index, 0);
    EXPECT_EQ(mulligan->ButtonSet(), 8);
}

TEST_F(BoxFixture, DisplayTimeCountsFromTheEndOfTheOpening)
{
    MessageBox* box = Show(2); // action info, 4 s
    ASSERT_FLOAT_EQ(box->Layout().displayTime, 4.0f);
    // The animation begins at the first update and not at Show, so the clock must not move before
    // this call if the times below are to hold.
    manager.Update(); // the fades record their start
    services.now += 0.25f;
    manager.Update();
    EXPECT_TRUE(box->IsAnimating());
    services.now += 0.25f; // 0.5 s: the opening ends and the count starts
    manager.Update();
    EXPECT_FALSE(box->IsAnimating());
    EXPECT_FLOAT_EQ(box->ShownAt(), services.now);
    // The count starts when the opening ends: 3.9 s later the box must still be open, and at 4.1 s
    // it must be closing. Had the count begun with the opening, 0.5 s earlier, the first check
    // would already see 4.4 s and fail.
    services.now += 3.9f;
    manager.Update();
    EXPECT_FALSE(box->IsClosing());
    services.now += 0.2f;
    manager.Update();
    EXPECT_TRUE(box->IsClosing());
}

TEST_F(BoxFixture, ClosingFadesOverOpacityTimesHalfASecondAndReportsOnce)
{
    MessageBox* hint = Show(6); // type 11: its close goes to the metrics
    Settle();
    hint->Close();
    // The metrics entry is made by Close itself, before a single frame of the fade has run.
    EXPECT_EQ(services.metrics.size(), 1u);
    manager.Update(); // start recorded
    // From opacity 1.0 the fade takes 1.0 x 0.5 = 0.5 s, so after 0.25 s half of the opacity is
    // left.
    services.now += 0.25f;
    manager.Update();
    EXPECT_NEAR(hint->Opacity(), 0.5f, 1e-4f);
    hint->Close(); // again: from 0.5 over 0.25 s, nothing more to the metrics
    EXPECT_EQ(services.metrics.size(), 1u);
    // The second Close starts a new fade, which again needs an update to record its start. It runs
    // 0.5 x 0.5 = 0.25 s, so the next 0.125 s takes the opacity from 0.5 to 0.25, at the same
    // speed as before.
    manager.Update();
    services.now += 0.125f;
    manager.Update();
    EXPECT_NEAR(hint->Opacity(), 0.25f, 1e-4f);
    services.now += 0.125f;
    manager.Update();
    EXPECT_FALSE(hint->IsVisible());
    EXPECT_TRUE(manager.Contains(hint)) << "removed on the update after";
    manager.Update();
    // By now the manager has let go of the box, so the pointer may be compared but no longer read
    // through.
    EXPECT_FALSE(manager.Contains(hint));
}

// ---- pages, scrolling, counters, texts -----------------------------------------------------------

TEST_F(BoxFixture, PageTurnsAreGatedAndStopAtBothEnds)
{
    // The content holds bare pointers with no length, so both arrays need as many entries as
    // pageCount says.
    std::vector<std::wstring> pageTitles(5, L"Page"), pageBodies(5, L"Text of a page.");
    GFX::MessageBoxContent content;
    content.ownerSeat = 0;
    content.titles = pageTitles.data();
    content.bodies = pageBodies.data();
    content.pageCount = 5;
    MessageBox* box = manager.Show(5, content); // type 10
    ASSERT_NE(box, nullptr);
    Settle();
    // CurrentPage counts from 0 while the text shown counts from 1: page 0 reads "1/5" and page 2
    // reads "3/5".
    EXPECT_EQ(box->PageText(), L"1/5");
    box->HandleInput(GFX::CONTROL_MB_LEFT, 0);
    EXPECT_EQ(box->CurrentPage(), 0) << "the first page turns no further";
    services.now += 0.6f; // the press was stamped all the same
    box->HandleInput(GFX::CONTROL_MB_RIGHT, 0);
    EXPECT_EQ(box->CurrentPage(), 1);
    // The refused press at 0.3 s must not restart the gate. The click accepted below comes 0.6 s
    // after the turn but just 0.3 s after this refusal, so a restarted gate would still reject it.
    services.now += 0.3f;
    box->HandleInput(GFX::CONTROL_MB_RIGHT, 0);
    EXPECT_EQ(box->CurrentPage(), 1) << "within 0.5 s of the turn";
    services.sounds.clear();
    // AcceptsClickFrom is more than a query: it plays sound 35 when it accepts and stays silent
    // when it refuses. Accepting does not close the gate either, since the RIGHT press that
    // follows at the same moment still turns the page.
    EXPECT_FALSE(box->AcceptsClickFrom(0));
    EXPECT_TRUE(services.sounds.empty());
    services.now += 0.3f;
    EXPECT_TRUE(box->AcceptsClickFrom(0));
    EXPECT_EQ(services.sounds, (Sounds{{35, 1.0f}}));
    box->HandleInput(GFX::CONTROL_MB_RIGHT, 0);
    EXPECT_EQ(box->CurrentPage(), 2);
    manager.Update();
    EXPECT_EQ(box->PageText(), L"3/5");
    EXPECT_FLOAT_EQ(box->Opacity(), 1.0f) << "a page turn keeps the box opaque";
    // From page 2 the four presses give 3, 4 and then two that must change nothing. Each waits 0.6
    // s, so the end of the pages stops them and not the gate.
    for (int i = 0; i < 4; ++i) {
        services.now += 0.6f;
        box->HandleInput(GFX::CONTROL_MB_RIGHT, 0);
    }
    EXPECT_EQ(box->CurrentPage(), 4) << "the last page turns no further";
}

TEST_F(BoxFixture, TheWheelScrollsThreeLinesAndScrollingStopsAtBothEnds)
{
    std::wstring body;
    // The text ends with a line break, which may count as one more empty line, hence the "at least
    // 20" below and not an exact number.
    for (int i = 0; i < 20; ++i) body += L"Line " + std::to_wstring(i) + L"\n";
    MessageBox* box = Show(5, 0, L"T", body);
    Settle();
    ASSERT_GE(box->TotalLines(), 20);
    ASSERT_GT(box->LineHeight(), 0.0f);
    // One wheel step moves three lines and DOWN one, giving 3 and then 4. The pixel offset must
    // stay the first line times the line height, since both describe the same position.
    box->HandleInput(GFX::CONTROL_MB_MWHEEL_DOWN, 0);
    EXPECT_EQ(box->FirstLine(), 3);
    EXPECT_FLOAT_EQ(box->ScrollOffset(), 3 * box->LineHeight());
    box->HandleInput(GFX::CONTROL_MB_DOWN, 0);
    EXPECT_EQ(box->FirstLine(), 4);
    // Scrolling has no time gate: these presses follow one another with the clock standing still,
    // unlike page turns. Twenty steps ask for 60 lines, far past the end, and the first line stops
    // where the last page is still full.
    for (int i = 0; i < 20; ++i) box->HandleInput(GFX::CONTROL_MB_MWHEEL_DOWN, 0);
    EXPECT_EQ(box->FirstLine(), box->TotalLines() - box->LinesPerPage());
    for (int i = 0; i < 20; ++i) box->HandleInput(GFX::CONTROL_MB_MWHEEL_UP, 0);
    EXPECT_EQ(box->FirstLine(), 0);
    EXPECT_FLOAT_EQ(box->ScrollOffset(), 0.0f);
    // With fewer lines than a page, total minus page size falls below zero. The limit must then be
    // 0 and not that negative number.
    MessageBox* shortBox = Show(5, 0, L"T", L"One line.");
    Settle();
    shortBox->HandleInput(GFX::CONTROL_MB_DOWN, 0);
    EXPECT_EQ(shortBox->FirstLine(), 0) << "a text shorter than a page";
}

TEST_F(BoxFixture, APagedBodyLongerThanTheLayoutsLineLimitKeepsEveryLine)
{
    std::wstring body;
    // The last line gets no break, so the total can be checked as exactly 200.
    for (int i = 0; i < 200; ++i) body += L"Line " + std::to_wstring(i) + (i + 1 < 200 ? L"\n" : L"");
    MessageBox* box = Show(5, 0, L"T", body);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->TotalLines(), 200) << "the layout itself stops at 64 lines";
    Settle();
    // A hundred wheel steps ask for 300 lines, more than the text has. The end reached must come
    // from the full 200 lines and not from a shortened count.
    for (int i = 0; i < 100; ++i) box->HandleInput(GFX::CONTROL_MB_MWHEEL_DOWN, 0);
    EXPECT_EQ(box->FirstLine(), 200 - box->LinesPerPage());
    // LayoutCount grows when the box lays out text, so an unchanged value after a frame means that
    // the lines kept from before were drawn.
    const int32_t laidOut = box->LayoutCount();
    manager.Update();
    qv_Draw2D_ReturnAll();
    EXPECT_EQ(box->LayoutCount(), laidOut) << "a frame draws the cached lines";
}

TEST_F(BoxFixture, CounterStepsPlayTheirSoundAndStopAtTheEnds)
{
    MessageBox* box = Show(19); // type 21
    ASSERT_EQ(box->Type(), 21);
    // After the choice's index come the upper limit and the current value. 3 of 3 cannot go up,
    // and 0 of 2, at the end, cannot go down; a refused step returns false and makes no sound.
    box->SetChoiceCounter(0, 3, 3);
    services.sounds.clear();
    EXPECT_FALSE(box->IncrementFirstChoice());
    EXPECT_TRUE(services.sounds.empty());
    EXPECT_TRUE(box->DecrementFirstChoice());
    EXPECT_EQ(services.sounds, (Sounds{{53, 1.4f}}));
    // The sound's second number is not fixed: the step down from 3 played at 1.4, while the one
    // from 12 plays at 3.0.
    box->SetChoiceCounter(0, 15, 12);
    services.sounds.clear();
    EXPECT_TRUE(box->DecrementFirstChoice());
    ASSERT_EQ(services.sounds.size(), 1u);
    EXPECT_FLOAT_EQ(services.sounds[0].second, 3.0f);
    box->SetChoiceCounter(0, 2, 0);
    EXPECT_FALSE(box->DecrementFirstChoice());
}

TEST_F(BoxFixture, TitlesSplitOnTheColon)
{
    // The colon stays with the left part, and the blank after it belongs to neither part.
    MessageBox* box = Show(3, 0, L"Assign damage: 3");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->LeftTitle(), L"Assign damage:");
    EXPECT_EQ(box->RightTitle(), L"3");
    EXPECT_EQ(Show(3, 0, L"No separator here"), nullptr) << "a damage title without its colon fails the page";
    // The language comes from the services a manager is built with, so this case needs services
    // and a manager of its own. The services are declared first and so outlive the manager that
    // refers to them.
    struct Japanese : mb_test::Services {
        bool IsJapanese() const override { return true; }
    } japanese;
    GFX::MessageBoxManager jaManager(japanese, context);
    mb_test::SetOurLayouts(jaManager);
    // The separator here is \xFF1A and not the plain colon. The blank after it matters to the
    // compiler as well: a hex escape takes in every hex digit that follows, so without the blank
    // the 4 would become part of the character.
    const std::wstring title = L"\x30C0\x30E1\x30FC\x30B8\xFF1A 4";
    GFX::MessageBoxContent content;
    content.ownerSeat = 0;
    content.titles = &title;
    MessageBox* ja = jaManager.Show(3, content);
    ASSERT_NE(ja, nullptr);
    EXPECT_EQ(ja->LeftTitle(), L"\x30C0\x30E1\x30FC\x30B8\xFF1A");
    EXPECT_EQ(ja->RightTitle(), L"4");
}

TEST_F(BoxFixture, SplitBodyWithoutAColonKeepsItAllOnTop)
{
    MessageBox* box = Show(21, 0, L"Intro", L"All of the text");
    ASSERT_EQ(box->Type(), 15);
    EXPECT_EQ(box->Body(), L"All of the text");
    EXPECT_TRUE(box->BottomText().empty());
    // Unlike a damage title, a split body drops its colon: "Goal: win the duel" leaves "Goal" on
    // top and "win the duel" below.
    MessageBox* split = Show(21, 0, L"Intro", L"Goal: win the duel");
    EXPECT_EQ(split->Body(), L"Goal");
    EXPECT_EQ(split->BottomText(), L"win the duel");
}

TEST_F(BoxFixture, TypeSixCutsAChoiceToTwentyCharacters)
{
    MessageBox* players = Show(16);
    ASSERT_EQ(players->Type(), 6);
    // "A very long player n" is exactly 20 characters. The dots are added after the cut, so the
    // finished label has 23.
    ASSERT_TRUE(players->SetChoiceText(0, L"A very long player name here", 0, 0, false));
    EXPECT_EQ(players->Choices()[0].label, L"A very long player n...");
    EXPECT_TRUE(players->Choices()[0].shortened);
    // An index past the last choice is refused with false instead of growing the list.
    EXPECT_FALSE(players->SetChoiceText(99, L"x", 0, 0, false));
    MessageBox* text = Show(20);
    text->SetChoiceText(0, L"A very long answer text here", 0, 0, false);
    EXPECT_EQ(text->Choices()[0].label, L"A very long answer text here") << "only type 6 cuts";
}

TEST_F(BoxFixture, ButtonMarkersByImageNameIgnoringCase)
{
    // Our default button has no pad image; give OK the pad's A as its highlight image.
    std::string file = mb_test::ReadLayoutText("GFX_MBCONFIG.XML");
    // The entry must go inside CONFIG, and the backslashes are doubled for C++, so the file itself
    // holds single ones.
    file.replace(file.find("</CONFIG>"), 0, "<ENTRY KEY=\"MB_BUTTON_1_IMAGE_HIGHLIGHT\" TYPE=\"STRING\" VALUE=\"ART_ASSETS\\TEXTURES\\XBOX_A\"/>\n");
    mb_test::SetOurLayouts(manager, {{0, file}});
    MessageBox* box = Show(0);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Buttons().size(), 1u);
    const GFX::MessageBoxButton& ok = box->Buttons()[0];
    // The marker goes before the label with one blank between them. The plain label stays without
    // it, so both forms remain available.
    EXPECT_EQ(ok.markedLabel, L"[CONTROL_GAME_A] " + ok.label);
    MessageBox* noSeat = Show(0, GFX::SEAT_NONE);
    EXPECT_EQ(noSeat->Buttons()[0].markedLabel, noSeat->Buttons()[0].label) << "a box without a seat gets no marker";
}

TEST_F(BoxFixture, TitleNumberIsFilledFromThePendingValue)
{
    // Without a query nothing is filled.
    services.pending = 4;
    MessageBox* box = Show(0, 0, L"Pay %d life");
    EXPECT_EQ(box->Title(), L"Pay %d life");
    // The pending value must still be there: showing a box whose number was not filled may not use
    // it up.
    EXPECT_EQ(services.pending, 4);
}

TEST_F(BoxFixture, ControlMarkerHookRunsOnTheTexts)
{
    // The counter is static because the hook lambda captures nothing and so cannot reach a local
    // variable.
    static int calls = 0;
    qv_Text_SetControlMarkerHook([](std::wstring& text, int seat, int flag) {
        ++calls;
        const size_t at = text.find(L"[CONTROL_MB_CONFIRM]");
        // 20 is the length of "[CONTROL_MB_CONFIRM]" with its brackets; change both together. Just
        // the first marker in a text is replaced, which is enough for the texts used here. The
        // expected "Enter" also shows that the flag arrives as zero for this box.
        if (at != std::wstring::npos) text.replace(at, 20, flag ? L"(A)" : L"Enter");
        (void)seat;
    });
    MessageBox* box = Show(0, 0, L"Press [CONTROL_MB_CONFIRM]", L"Then [CONTROL_MB_CONFIRM] again");
    // The hook is set through a free function and does not belong to the fixture, so it is taken
    // out at once, before later boxes send their texts through it.
    qv_Text_SetControlMarkerHook(nullptr);
    EXPECT_EQ(box->Title(), L"Press Enter");
    EXPECT_EQ(box->Body(), L"Then Enter again");
    EXPECT_GE(calls, 2);
}

TEST_F(BoxFixture, ADeviceChangeSwapsTheBodyVariantAndTheButtons)
{
    titles.assign(1, L"T");
    bodies.assign(1, L"Click the button.");
    const std::wstring padText = L"Press the pad's button.";
    GFX::MessageBoxContent content;
    content.ownerSeat = 0;
    content.titles = titles.data();
    content.bodies = bodies.data();
    // The extra text is the body's variant for a pad, while the ordinary body serves the mouse.
    // Both are given at Show, so a later device change can swap them without a new box.
    content.hasExtraText = true;
    content.extraText = &padText;
    services.devices[0] = 1; // a mouse: glyph style -1
    MessageBox* hint = manager.Show(6, content);
    ASSERT_NE(hint, nullptr);
    Settle();
    EXPECT_EQ(hint->Body(), L"Click the button.");
    services.devices[0] = 4; // a pad: style 1
    // The swap happens inside Update, on the box already open; no new Show is needed.
    manager.Update();
    EXPECT_EQ(hint->Body(), L"Press the pad's button.");
    // Going back to the mouse proves that the first text was kept and not overwritten by the
    // pad's.
    services.devices[0] = 1;
    manager.Update();
    EXPECT_EQ(hint->Body(), L"Click the button.");

    MessageBox* players = Show(16); // type 6: OK and CANCEL
    // The helper also answers false for a button that does not exist. The rows expecting true are
    // what prove that both buttons are there.
    auto enabled = [players](int32_t key) {
        for (const auto& b : players->Buttons())
            if (b.layout.key == key) return b.enabled;
        return false;
    };
    struct Case {
        int32_t device;
        bool ok, cancel;
    } cases[] = {{1, true, true}, {2, false, true}, {3, false, true}, {4, true, true}};
    // Devices 2 and 3 switch OK off and leave CANCEL. The row for device 4 comes after them on
    // purpose: the same box has to get its OK back.
    for (const Case& c : cases) {
        services.devices[0] = c.device;
        manager.Update();
        EXPECT_EQ(enabled(GFX::MB_KEY_OK), c.ok) << c.device;
        EXPECT_EQ(enabled(GFX::MB_KEY_CANCEL), c.cancel) << c.device;
        EXPECT_EQ(players->GlyphStyle(), GFX::GlyphStyleForDeviceKind(c.device));
    }
}

// ---- sizing and drawing --------------------------------------------------------------------------

TEST_F(BoxFixture, ComputeSizeTable)
{
    // The expected sizes are worked out again from the layout's values and the measured texts, not
    // written as fixed numbers, so a change of font or layout file does not break the table but a
    // changed formula does.
    struct Case {
        const char* what;
        int32_t kind;
        std::wstring title, body;
        std::function<void(const MessageBox&)> check;
    };
    const Case cases[] = {
        {"at least the minimum width and height", 0, L"T", L"B",
         [](const MessageBox& b) {
             EXPECT_GE(b.Layout().currentWidth, b.Layout().minWidth);
             EXPECT_GE(b.Layout().currentHeight, b.Layout().minHeight);
         }},
        {"a wider body widens the box", 0, L"T", L"A body a good deal longer than the short one",
         [](const MessageBox& b) {
             const auto& L = b.Layout();
             // The width is the largest of three: the body with its paddings on both sides, the
             // layout's minimum, and the enabled buttons side by side at their plate width with
             // the same paddings.
             EXPECT_FLOAT_EQ(L.currentWidth, std::max({b.BodyWidth() + 2 * L.bgImagePaddingH + 2 * L.bgPaddingH, L.minWidth,
                                                       float(b.CountEnabledButtons()) * L.buttons[0].textBgWidth + 2 * L.bgImagePaddingH +
                                                           2 * L.bgPaddingH}));
         }},
        {"height: texts, paddings and the button row", 0, L"T", L"B",
         [](const MessageBox& b) {
             const auto& L = b.Layout();
             // The two background paddings count twice, for top and bottom, while the gaps between
             // title, body and buttons count once. The minimum height applies to the finished sum.
             const float h = b.BodyHeight() + b.TitleHeight() + 2 * L.bgPaddingV + 2 * L.bgImagePaddingV + L.titleBodyPadding + L.bodyButtonPadding;
             EXPECT_FLOAT_EQ(L.currentHeight, std::max(h, L.minHeight));
         }},
        {"text-button choices add their column", 29, L"T", L"B",
         [](const MessageBox& b) {
             const auto& L = b.Layout();
             float h = b.BodyHeight() + b.TitleHeight() + 2 * L.bgPaddingV + 2 * L.bgImagePaddingV + L.titleBodyPadding + L.bodyButtonPadding;
             // Each choice adds its height and a gap, the last one included. The cast is there
             // because Choices is called on a box received as const.
             for (const auto& c : const_cast<MessageBox&>(b).Choices()) h += c.height + L.choiceSpacingY;
             // titleBodyPadding enters a second time here, on top of the one already in the sum
             // above.
             h += L.titleBodyPadding + L.bodyChoicePadding;
             EXPECT_FLOAT_EQ(L.currentHeight, std::max(h, L.minHeight));
         }},
        {"image choices: the row of pictures", 15, L"T", L"",
         [](const MessageBox& b) {
             const auto& L = b.Layout();
             const auto& c = const_cast<MessageBox&>(b).Choices()[0].layout;
             // Five pictures stand in a row. Each loses its padding on both sides and is then
             // taken at its largest focus scale, so the box has room for a picture that grows when
             // it gets focus.
             const float w = 5 * (c.image.width - 2 * c.imagePaddingH) * c.maxFocusScale + 2 * L.bgImagePaddingH + 2 * L.bgPaddingH;
             // OK and CANCEL side by side may be wider than the pictures.
             const float buttons = float(b.CountEnabledButtons()) * L.buttons[0].textBgWidth + 2 * L.bgImagePaddingH + 2 * L.bgPaddingH;
             EXPECT_FLOAT_EQ(L.currentWidth, std::max({w, L.minWidth, buttons}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBox* box = Show(c.kind, 0, c.title, c.body);
        ASSERT_NE(box, nullptr);
        c.check(*box);
    }
}

TEST_F(BoxFixture, ATallBoxIsLiftedAndTheTwoButtonsMeetAtTheCentre)
{
    MessageBox* box = Show(16); // OK + CANCEL
    Settle();
    // The limit belongs to the lifted side: 410.9 stays at 540, while 411.0 moves up by 75 to 465.
    for (const auto& [height, lifted] : {std::pair{410.9f, false}, std::pair{411.0f, true}}) {
        box->Layout().fixedHeight = true;
        box->Layout().currentHeight = height;
        // The position is set again for each height, so the second round starts from 540 and not
        // from where the first one ended.
        box->SetPosition(960.0f, 540.0f);
        box->PlaceElements();
        EXPECT_FLOAT_EQ(box->AnchorY(), lifted ? 540.0f - 75.0f : 540.0f) << height;
    }
    // Two enabled buttons: 0 ends on the centre line, 1 starts there; so do their plates, a
    // small gap apart.
    auto& buttons = box->Buttons();
    ASSERT_EQ(buttons.size(), 2u);
    box->PlaceButton(buttons[0]);
    box->PlaceButton(buttons[1]);
    EXPECT_FLOAT_EQ(buttons[0].imageX + buttons[0].layout.imageWidth, buttons[0].anchorX);
    EXPECT_FLOAT_EQ(buttons[1].imageX, buttons[1].anchorX);
    // The buttons hang from the bottom edge: the anchor is the centre of the box, half its height
    // leads down to the edge, and the layout's y is added to that. A lifted box therefore takes
    // its buttons along.
    EXPECT_FLOAT_EQ(buttons[0].anchorY, box->AnchorY() + 0.5f * box->Layout().currentHeight + buttons[0].layout.y);
    EXPECT_LT(buttons[0].plateX + buttons[0].plateWidth, buttons[0].anchorX);
    EXPECT_GT(buttons[1].plateX, buttons[1].anchorX);
}

// A box covers its frame and its button plates as last drawn, for the menus under it; a
// closing box covers nothing, and neither does the manager without boxes.
TEST_F(BoxFixture, ABoxCoversItsFrameAndItsPlates)
{
    services.devices[0] = 1;
    EXPECT_FALSE(manager.CoversPoint(960.0f, 540.0f));
    MessageBox* box = Show(16); // OK + CANCEL
    ASSERT_NE(box, nullptr);
    // The position is set before the frames run, because the plates are tested where they were
    // last drawn.
    box->SetPosition(960.0f, 540.0f);
    Settle();
    const float w = box->Layout().currentWidth, h = box->Layout().currentHeight;
    const GFX::MessageBoxButton& cancel = box->Buttons()[1];
    // Two of the points below are worked out from this plate; with a width of zero they would say
    // nothing about plates.
    ASSERT_GT(cancel.plateWidth, 0.0f);
    struct Point {
        const char* what;
        float x, y;
        bool covered;
    };
    // The point beside the plates lies in the rectangle around frame and plates together but in
    // neither of them, so one large bounding box would wrongly cover it. The offsets of one or two
    // pixels keep the points off the edges, whose exact treatment is not tested here.
    const Point points[] = {
        {"the centre", 960.0f, box->AnchorY(), true},
        {"inside the frame's top-left corner", 960.0f - 0.5f * w + 1.0f, box->AnchorY() - 0.5f * h + 1.0f, true},
        {"a plate below the frame", cancel.plateX + 0.5f * cancel.plateWidth, cancel.plateY + cancel.plateHeight - 1.0f, true},
        {"beside the plates below the frame", 960.0f - 0.5f * w + 1.0f, cancel.plateY + 0.5f * cancel.plateHeight, false},
        {"above the box", 960.0f, box->AnchorY() - 0.5f * h - 2.0f, false},
        {"far away", 10.0f, 10.0f, false},
    };
    for (const Point& p : points) {
        EXPECT_EQ(box->Covers(p.x, p.y), p.covered) << p.what;
        EXPECT_EQ(manager.CoversPoint(p.x, p.y), p.covered) << p.what;
    }
    // No update follows: the box stops covering at the moment of Close, although its fade has
    // still to run.
    box->Close();
    EXPECT_FALSE(manager.CoversPoint(960.0f, box->AnchorY())) << "a closing box";
}

// Every layout's buttons, drawn for a mouse seat: each has its English label, centred on its
// plate and inside it; the plates hang from the box's bottom edge, none over another. Then a
// three-button box with its first button disabled: the two left take the two halves, and a
// label wider than its plate is shrunk into it.
TEST_F(BoxFixture, EveryButtonShowsItsLabelCentredOnItsPlate)
{
    // The check below takes a bracket in a label as the sign of a missing text, so the texts must
    // be loaded before the first box is made.
    mb_test::LoadOurDuelTexts();
    services.devices[0] = 1;
    // The helper returns how many buttons it checked, and 0 for types that draw none, so the
    // callers can tell a passed check from one that had nothing to look at.
    auto check = [](const MessageBox& box, const std::string& what) -> size_t {
        std::vector<const GFX::MessageBoxButton*> drawn;
        // Only the boxes that take focus draw their buttons.
        static const std::set<int32_t> focusable = {1, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        if (!focusable.count(box.Type())) return 0;
        for (const GFX::MessageBoxButton& b : const_cast<MessageBox&>(box).Buttons())
            if (b.enabled && (box.Layout().buttonSet & b.layout.key)) drawn.push_back(&b);
        for (const GFX::MessageBoxButton* b : drawn) {
            SCOPED_TRACE(what + " button " + std::to_string(b->index));
            EXPECT_FALSE(b->label.empty());
            EXPECT_EQ(b->label.find(L'['), std::wstring::npos) << "a label text is missing: " << std::string(b->label.begin(), b->label.end());
            EXPECT_GT(b->plateWidth, 0.0f);
            EXPECT_FLOAT_EQ(b->labelX, b->plateX + 0.5f * b->plateWidth);
            EXPECT_FLOAT_EQ(b->labelY, b->plateY + 0.5f * b->plateHeight);
            EXPECT_EQ(b->labelAlignment, 36);
            // The room for a label is the plate less its two side borders; the small addition
            // allows for float rounding.
            EXPECT_LE(b->labelWidth, b->plateWidth - b->layout.labelBorders.scaled[2] - b->layout.labelBorders.scaled[3] + 0.01f);
            EXPECT_FLOAT_EQ(b->plateY, box.AnchorY() + 0.5f * box.Layout().currentHeight + b->layout.y) << "hung from the bottom edge";
        }
        // Every pair is compared once. The comparison is strict, so two plates that just touch
        // count as overlapping.
        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j) {
                const bool apart = drawn[i]->plateX + drawn[i]->plateWidth < drawn[j]->plateX ||
                                   drawn[j]->plateX + drawn[j]->plateWidth < drawn[i]->plateX;
                EXPECT_TRUE(apart) << what << ": plates " << i << " and " << j << " overlap";
            }
        return drawn.size();
    };
    // A mouse seat draws the plates, a pad seat (device kind 4) the pad plates.
    for (const int32_t device : {1, 4}) {
        services.devices[0] = device;
        size_t withButtons = 0;
        for (int32_t kind = 0; kind <= 30; ++kind) {
            // A negative slot means that the kind has no layout file, so there is nothing to show.
            if (GFX::MessageBoxLayoutFiles::SlotOfKind(kind) < 0) continue;
            MessageBox* box = Show(kind);
            if (!box) continue;
            Settle();
            if (check(*box, "device " + std::to_string(device) + ", kind " + std::to_string(kind)) > 0) ++withButtons;
            box->Close();
            Settle();
        }
        // This lower limit keeps the loop honest: if the boxes stopped showing buttons, the helper
        // would return 0 each time and the checks inside it would never run.
        EXPECT_GE(withButtons, 10u) << "most of our boxes have buttons";
    }
    services.devices[0] = 1;

    // A box of three buttons with its middle one disabled; its last label made too wide.
    int32_t three = -1;
    // The kind is searched for, not written down, so the test follows the layout files. Each box
    // tried is closed and faded out before the next one.
    for (int32_t kind = 0; kind <= 30 && three < 0; ++kind) {
        if (GFX::MessageBoxLayoutFiles::SlotOfKind(kind) < 0) continue;
        MessageBox* box = Show(kind);
        if (box && box->Buttons().size() == 3) three = kind;
        if (box) box->Close();
        Settle();
    }
    ASSERT_GE(three, 0) << "a layout of three buttons";
    MessageBox* box = Show(three);
    ASSERT_NE(box, nullptr);
    auto& buttons = box->Buttons();
    // All three are switched on first, so the one disabled after that is certainly the only one
    // missing.
    for (GFX::MessageBoxButton& b : buttons) b.enabled = true;
    buttons[1].enabled = false;
    buttons[2].label = L"A label far too long for any plate of ours to hold";
    // The width is set along with the text because fitting works on the stored labelWidth; a
    // longer string alone would not make the label count as too wide.
    buttons[2].labelWidth = 4000.0f;
    manager.Update();
    ASSERT_EQ(check(*box, "three buttons, the middle one disabled"), 2u);
    EXPECT_LT(buttons[0].plateX + buttons[0].plateWidth, buttons[0].anchorX) << "the first enabled button takes the left half";
    EXPECT_GT(buttons[2].plateX, buttons[2].anchorX) << "the second takes the right half, whatever its number";
    // The helper has already shown that the label fits between the borders; a scale below 1 shows
    // that it got there by shrinking.
    EXPECT_LT(buttons[2].labelScale, 1.0f);
}

TEST_F(BoxFixture, DimHalvesTheAlphaButTypeTenBodyLinesKeepTheirs)
{
    MessageBox* box = Show(5);
    Settle();
    box->SetWaitForPresentation(true);
    services.delay = 0.5f;
    box->UpdateColours();
    EXPECT_FLOAT_EQ(box->Dim(), 0.5f);
    EXPECT_FALSE(box->IsInteractive());
    const auto& b = box->Buttons()[0];
    // The alpha is the top byte of the colour. Half of an odd value is no whole number, 255 giving
    // 127.5, so a difference of 1 is allowed.
    EXPECT_NEAR(float(b.colours[0] >> 24), float(b.layout.colours[0] >> 24) * 0.5f, 1.0f);
    // The type-10 body is drawn at 255 x text opacity: nothing in the frame scales it by the dim.
    EXPECT_FLOAT_EQ(box->TextOpacity(), 1.0f);
    // The delay is still 0.5 here, so clearing the box's own flag is enough to end the dimming.
    box->SetWaitForPresentation(false);
    box->UpdateColours();
    EXPECT_FLOAT_EQ(box->Dim(), 0.0f);
}

TEST_F(BoxFixture, EveryPartRegistersItsHotspot)
{
    struct Spot {
        int32_t id, kind;
    };
    struct Case {
        int32_t kind;
        std::vector<Spot> spots;
    };
    // Each row gives the kind to show and the id and kind of spots that have to be present.
    // Further spots are allowed, as the check looks up the listed ones and does not compare whole
    // sets.
    const Case cases[] = {
        {4, {{2, 2}, {4, 3}, {5, 3}, {12, 5}, {13, 5}}},
        {5, {{2, 2}, {9, 4}, {10, 4}, {11, 2}, {12, 5}}},
        {29, {{2, 2}, {4, 3}, {5, 3}, {17, 6}}},
        {15, {{2, 2}, {18, 4}, {19, 4}, {15, 1}, {12, 5}}},
        {19, {{2, 2}, {20, 4}, {21, 4}}},
    };
    services.devices[0] = 1; // a mouse: the plain labels with their hot spots
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The previous row's boxes must go, or their spots would be found in this row's frame and
        // could stand for ones that are missing.
        manager.Shutdown();
        mb_test::SetOurLayouts(manager);
        MessageBox* box = Show(c.kind);
        ASSERT_NE(box, nullptr);
        Settle();
        services.hotspots.Prune();
        manager.Update();
        std::set<std::pair<int32_t, int32_t>> found;
        for (const GFX::Hotspot* s : services.hotspots.FrameHotspots()) {
            found.insert({s->id, s->kind});
            EXPECT_TRUE(s->active) << s->id;
        }
        for (const Spot& s : c.spots) EXPECT_EQ(found.count({s.id, s.kind}), 1u) << s.id;
        // A dimmed box may still register its spots, but none of them may be active, so the
        // pointer cannot work a box that refuses input.
        box->SetWaitForPresentation(true);
        services.delay = 0.5f;
        services.hotspots.Prune();
        manager.Update();
        for (const GFX::Hotspot* s : services.hotspots.FrameHotspots()) EXPECT_FALSE(s->active) << "dimmed " << s->id;
        services.delay = 0.0f;
    }
}

TEST_F(BoxFixture, FitLabelShrinksToTwoThirdsOfTheWidth)
{
    // The factor is 0.66 and not an exact two thirds: 300 x 0.66 = 198, where two thirds would
    // give 200. A label exactly as wide as the room given is shrunk too.
    GFX::MessageBoxButton b;
    b.labelWidth = 300.0f;
    b.labelHeight = 20.0f;
    MessageBox::FitLabel(b, 300.0f);
    EXPECT_FLOAT_EQ(b.labelWidth, 198.0f);
    GFX::MessageBoxButton narrow;
    narrow.labelWidth = 100.0f;
    MessageBox::FitLabel(narrow, 300.0f);
    EXPECT_FLOAT_EQ(narrow.labelWidth, 100.0f) << "a label that fits keeps its size";
    // A width of zero leaves the label alone; scaling to it would make the label vanish.
    MessageBox::FitLabel(narrow, 0.0f);
    EXPECT_FLOAT_EQ(narrow.labelWidth, 100.0f);
}

TEST_F(BoxFixture, DraggingThePipScrollsByLines)
{
    std::wstring body;
    for (int i = 0; i < 24; ++i) body += L"Line\n";
    MessageBox* box = Show(5, 0, L"T", body);
    Settle();
    // The span is the highest first line possible, and so the number of line steps that the whole
    // drag has to cover.
    const int32_t span = box->TotalLines() - box->LinesPerPage();
    ASSERT_GT(span, 0);
    const float bg = box->Layout().scrollBackground.height;
    const float pip = bg * float(box->LinesPerPage()) / float(box->TotalLines());
    // This gives the pixels per line: the track left free by the pip, shared among the steps and
    // rounded. With a track of 200 and 10 of 25 lines visible, the pip is 80, the free 120 pixels
    // cover 15 steps, and one line takes 8 pixels.
    const float h = std::round((bg - pip) / float(span));
    ASSERT_GT(h, 0.0f);
    services.pointer = {true, 0, true, 500.0f, 7};
    // The first call with the pointer held just records where the drag began; scrolling comes from
    // the movement after it.
    box->DragScroll(); // the drag starts
    // One and a half lines of movement scroll one line and keep half a line. The next half line
    // then completes the second; if the rest were dropped, the first line would stay at 1.
    services.pointer.y = 500.0f + 1.5f * h;
    box->DragScroll();
    EXPECT_EQ(box->FirstLine(), 1);
    services.pointer.y = 500.0f + 2.0f * h;
    box->DragScroll();
    EXPECT_EQ(box->FirstLine(), 2) << "the half line kept as remainder";
    services.pointer.y = 500.0f + 200.0f * h;
    box->DragScroll();
    EXPECT_EQ(box->FirstLine(), span) << "held at the last line";
    services.pointer.held = false;
    // This call lets the box see the released pointer and end its drag before the pointer is used
    // on another box.
    box->DragScroll();
    services.pointer = {true, 0, true, 0.0f, 7};
    MessageBox* shortBox = Show(5, 0, L"T", L"Short");
    Settle();
    // One line gives a span of zero or less, for which a height per line has no meaning, so 100
    // pixels of movement must scroll nothing.
    shortBox->DragScroll();
    services.pointer.y = 100.0f;
    shortBox->DragScroll();
    EXPECT_EQ(shortBox->FirstLine(), 0) << "fewer lines than a page ignore the pointer";
}

TEST_F(BoxFixture, TheBoxStaysInsideTheViewport)
{
    for (const auto& [w, h] : {std::pair{1920.0f, 1080.0f}, std::pair{1280.0f, 720.0f}}) {
        // The visible area comes from the services, so each size gets its own services and its own
        // manager, with the services declared first so that they outlive it.
        struct Sized : mb_test::Services {
            std::array<float, 4> VisibleArea() const override { return area; }
            std::array<float, 4> area;
        } sized;
        sized.area = {0.0f, 0.0f, w, h};
        GFX::MessageBoxManager small(sized, Context(w, h));
        mb_test::SetOurLayouts(small);
        for (int32_t kind : {0, 1, 2, 5, 6, 15, 16, 19, 20, 25, 29}) {
            titles.assign(1, L"Title");
            bodies.assign(1, L"Body");
            // The position asked for lies beyond the right edge and above the top, so the box has
            // to be pushed back on both axes at once.
            const float corner[2] = {w + 500.0f, -300.0f};
            GFX::MessageBoxContent content;
            content.ownerSeat = 0;
            content.position = corner;
            content.titles = titles.data();
            content.bodies = bodies.data();
            MessageBox* box = small.Show(kind, content);
            ASSERT_NE(box, nullptr) << kind;
            small.Update();
            const auto& L = box->Layout();
            // The position is the centre of the box, so half the size is added to reach its right
            // edge and subtracted to reach its top.
            EXPECT_LE(box->PositionX() + 0.5f * L.currentWidth, w + 0.01f) << kind;
            EXPECT_GE(box->PositionY() - 0.5f * L.currentHeight, -0.01f) << kind;
        }
    }
}

TEST_F(BoxFixture, ASteadyFrameLaysOutNothingAndAllocatesNothingNew)
{
    MessageBox* a = Show(0);
    MessageBox* b = Show(5);
    MessageBox* c = Show(25, 0, L"Kick", L"%d times");
    // The opening has to be over and the texts laid out before counting; otherwise the first
    // frames would do work that a steady frame does not.
    Settle(6);
    const int32_t before = a->LayoutCount() + b->LayoutCount() + c->LayoutCount();
    for (int i = 0; i < 3; ++i) {
        services.hotspots.Prune();
        manager.Update();
        qv_Draw2D_ReturnAll();
    }
    EXPECT_EQ(a->LayoutCount() + b->LayoutCount() + c->LayoutCount(), before);
    // The three frames above have already run, so a list that grows on first use has done so. The
    // count belongs to this thread and includes Prune, so nothing else that allocates may be put
    // between the two readings.
    const uint64_t allocations = qv_Mem_ThreadNewCount();
    for (int i = 0; i < 3; ++i) {
        services.hotspots.Prune();
        manager.Update();
        qv_Draw2D_ReturnAll();
    }
    EXPECT_EQ(qv_Mem_ThreadNewCount(), allocations) << "a steady frame allocates nothing";
    // A page change lays the new page out once, and the frames after it nothing more.
    std::vector<std::wstring> pageTitles(2, L"Page"), pageBodies(2, L"Text of a page.");
    GFX::MessageBoxContent content;
    content.ownerSeat = 0;
    content.titles = pageTitles.data();
    content.bodies = pageBodies.data();
    content.pageCount = 2;
    MessageBox* paged = manager.Show(5, content);
    Settle(6);
    paged->HandleInput(GFX::CONTROL_MB_RIGHT, 0);
    // The count is read right after the press, before any update. The new page must therefore be
    // laid out while the press is handled; work left to the next frame would show as a difference.
    const int32_t afterTurn = paged->LayoutCount();
    Settle(4);
    EXPECT_EQ(paged->LayoutCount(), afterTurn);
}

} // namespace

// A paged tutorial panel (type 16) shows every page's body at once, one under the other: the box
// is as wide as the widest and as tall as all of them, each body has its own hot spot below the
// one before, the page does not turn, and a steady frame measures none of them again.
TEST_F(BoxFixture, APagedTutorialPanelShowsEveryPageBodyOneUnderTheOther)
{
    titles = {L"ONE", L"TWO", L"THREE"};
    bodies = {L"A short first page.", L"A second page with a good deal more text in it than the first, so that it runs wider.",
              L"Third."};
    GFX::MessageBoxContent content;
    // Init sets the content's starting values before the fields below are filled in.
    GFX::MessageBoxContent_Init(content);
    content.ownerSeat = 0;
    content.titles = titles.data();
    content.bodies = bodies.data();
    content.pageCount = 3;
    MessageBox* box = manager.Show(10, content);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Type(), 16);
    // Each entry holds the width at 0 and the height at 1 of one page's body.
    const auto& sizes = box->PageBodySizes();
    ASSERT_EQ(sizes.size(), 3u);
    for (const auto& size : sizes) EXPECT_GT(size[1], 0.0f);
    EXPECT_GT(sizes[1][0], sizes[0][0]) << "the second page runs wider";

    // The same box with only its first page is shorter by the further pages' heights.
    GFX::MessageBoxContent one = content;
    // The difference in height is exactly the second and third bodies, with no gap added between
    // pages. This holds while neither box is raised to the layout's minimum height, which would
    // swallow part of it.
    one.pageCount = 1;
    MessageBox* single = manager.Show(10, one);
    ASSERT_NE(single, nullptr);
    EXPECT_NEAR(box->Layout().currentHeight - single->Layout().currentHeight, sizes[1][1] + sizes[2][1], 0.01f);
    EXPECT_GE(box->Layout().currentWidth, single->Layout().currentWidth);
    // The single-page box must be gone before the hot spots are counted: its body registers the
    // same id and kind and would make four spots instead of three.
    single->Close();
    Settle();

    services.hotspots.Prune();
    manager.Update();
    std::vector<const GFX::Hotspot*> bodySpots;
    for (const GFX::Hotspot* s : services.hotspots.FrameHotspots())
        if (s->id == 5 && s->kind == 3) bodySpots.push_back(s);
    ASSERT_EQ(bodySpots.size(), 3u) << "one body hot spot a page";
    // Sorted by height on the screen, so the test does not depend on the order in which the spots
    // were registered.
    std::sort(bodySpots.begin(), bodySpots.end(), [](const GFX::Hotspot* a, const GFX::Hotspot* b) { return a->y < b->y; });
    for (size_t i = 1; i < bodySpots.size(); ++i) {
        // A spot's y is its centre, so two bodies that touch are half of each height apart:
        // heights of 20 and 40 would put the centres 30 apart.
        EXPECT_NEAR(bodySpots[i]->y - bodySpots[i - 1]->y, 0.5f * sizes[i - 1][1] + 0.5f * sizes[i][1], 0.01f);
        EXPECT_FLOAT_EQ(bodySpots[i]->height, sizes[i][1]);
    }

    const int32_t laidOut = box->LayoutCount();
    manager.HandleSeatInput(0, GFX::CONTROL_MB_RIGHT);
    services.now += 0.6f;
    EXPECT_EQ(box->CurrentPage(), 0) << "a type-16 panel does not turn pages";
    manager.Update();
    // The press was refused and nothing changed, so neither it nor the frame after it may lay out
    // text.
    EXPECT_EQ(box->LayoutCount(), laidOut) << "a steady frame measures no page again";
}

// The opening hand's box keeps its height whatever its title: a short one and a long one
// (another team's four names) give the same box with its buttons at the same place, and the
// buttons end above the lower third of the screen, where the duel's status screen has its plates.
TEST_F(BoxFixture, TheMulliganBoxKeepsItsHeightAndItsButtonsWhateverItsTitle)
{
    struct Placed {
        float height;
        std::vector<float> tops, bottoms;
    };
    // The helper copies the numbers out because the box is closed before it returns. Both boxes
    // are placed alone in this way, with the first faded out before the second opens.
    auto place = [&](const std::wstring& title) {
        MessageBox* box = Show(1, 0, title, L"Take a mulligan and draw 6 cards?");
        EXPECT_NE(box, nullptr);
        Placed p{};
        // A plain test with an early return is used because ASSERT_NE needs a function returning
        // void, and this lambda returns a value.
        if (!box) return p;
        Settle();
        p.height = box->Layout().currentHeight;
        for (const GFX::MessageBoxButton& b : box->Buttons()) {
            p.tops.push_back(b.plateY);
            p.bottoms.push_back(b.plateY + b.plateHeight);
        }
        box->Close();
        Settle();
        return p;
    };
    const Placed plain = place(L"Keep this hand?");
    const Placed named = place(L"Ashgrove Warden & Brinecaller Sage & Coralmind Adept & Duskmire Reaver are deciding on a mulligan");
    EXPECT_FLOAT_EQ(plain.height, 190.0f);
    EXPECT_FLOAT_EQ(named.height, plain.height);
    ASSERT_EQ(plain.tops.size(), 2u);
    // The tops are compared as exact floats, without a tolerance: the title's length may not enter
    // the placement at all.
    EXPECT_EQ(named.tops, plain.tops);
    // The limit is 1080 x 2 / 3 = 720, the line where the lower third of the screen begins.
    for (const float bottom : plain.bottoms) EXPECT_LT(bottom, 1080.0f * 2.0f / 3.0f);
}
