// The rules' questions to a local human seat, answered through boxes in a presented duel: the
// duel's presentation is the board presentation, its query pool shows message-box questions
// through MessageBoxQueryPresentation, and the boxes run on the real host (MessageBoxHost) over
// the duel, all attached as the duel's builder attaches them (DuelMessageBoxes). The seat is the test's own: it plays a card, then answers by pressing controls into
// the message-box manager; the rules wait for the answer and read it on their next update.
#include "tests/game/gfx/PresentedBoard.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/settings/GfxSettings.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"

namespace {

using GFX::MessageBox;

// A test seat: the controller calls the boxes make, recorded.
struct Controller : GFX::IBoxController {
    void FocusHand(VOR::CPlayer*) override { calls.push_back("focus-hand"); }
    void RestoreFocusAfterQuery(VOR::CPlayer*, VOR::CObject*) override { calls.push_back("restore-focus"); }
    void ClearActingPlayerOverrides() override { calls.push_back("clear-overrides"); }
    void ZoomCard(VOR::CPlayer*, VOR::CObject* card, bool onRequest) override { zooms.emplace_back(card, onRequest); }
    std::vector<std::string> calls;
    std::vector<std::pair<VOR::CObject*, bool>> zooms;
};

struct Hints : GFX::IHintBoxes {
    void CloseInstructionBox() override { calls.push_back("close-instruction"); }
    void CloseActionInfoBox() override { calls.push_back("close-action-info"); }
    void ForgetFinishedBox(const GFX::MessageBox&) override { ++forgotten; }
    std::vector<std::string> calls;
    int forgotten = 0;
};

class PresentedQuestions : public gfx_test::BoardBoxesFixture {
protected:
    void SetUp() override
    {
        // The duel is built over the board presentation, with a local input for each seat.
        StartPresentedDuel(true);
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        boxes.Attach(*duel, presentation, settings);
        controller = Controller();
        host.SetController(&controller);
        hints = Hints();
        host.SetHintBoxes(&hints);
        host.SetSoundOutput([this](int32_t event, float) { sounds.push_back(event); });
        mb_test::SetOurLayouts(manager);
    }
    void TearDown() override
    {
        boxes.Detach();
        CastingFixture::TearDown();
    }

    // One frame of the presented duel: the clock, the rules' players and stack, the board and
    // the boxes.
    void Frame()
    {
        shell.AdvanceGameClock(1.0f / 30.0f);
        Work();
        if (!OpenBox()) {
            bool decisions = false;
            for (VOR::CPlayer* player : duel->GetPlayers()) decisions = decisions || player->HasDecisions();
            VOR::CStack& stack = duel->GetStack();
            if (!decisions) {
                if (duel->GetTriggerStore().HasPendingTriggers(*duel)) duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
                if (!stack.IsEmpty()) stack.ResolveTop();
                VOR::PerformQueuedZoneMoves(*duel);
                duel->ProcessIdle();
            }
        }
        presentation.Update(shell.GameClockSeconds());
        manager.Update();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Presses of ash's seat, frames past the page-turn gate between them; the frames after the
    // last are the caller's (a box that closed is gone after its fade).
    void Press(const std::vector<int32_t>& controls)
    {
        for (size_t i = 0; i < controls.size(); ++i) {
            if (i > 0) Frames(18);
            manager.HandleSeatInput(0, controls[i]);
        }
    }
    MessageBox* AshBox() const
    {
        for (const auto& box : manager.Boxes())
            if (box->OwnerSeat() == 0 && box->IsVisible() && !box->IsClosing()) return box.get();
        return nullptr;
    }
    const char* VolleyBoard() const
    {
        return "hand        ash   volley card=EMBERLASH_VOLLEY\n"
               "battlefield ash   m1     card=MOUNTAIN\n"
               "battlefield ash   m2     card=MOUNTAIN\n"
               "battlefield ash   m3     card=MOUNTAIN\n"
               "battlefield ash   m4     card=MOUNTAIN\n"
               "battlefield brine brute  card=RIDGE_BRUTE";
    }
    int32_t TappedMountains()
    {
        int32_t n = 0;
        for (const char* label : {"m1", "m2", "m3", "m4"}) n += Get(label)->IsTapped() ? 1 : 0;
        return n;
    }

    GFX::MessageBoxQueryPresentation& queries = boxes.Queries();
    Controller controller;
    Hints hints;
    std::vector<int32_t> sounds;
};

// The kicker question of a spell cast from the hand opens a two-choice box for ash's seat; the
// rules wait on it, take the answer made with the seat's presses, and the spell resolves as
// answered (kicked: four mountains and the brute dies; declined: two and the brute lives).
TEST_F(PresentedQuestions, TheKickerQuestionIsAnsweredThroughTheBox)
{
    struct Case {
        const char* name;
        std::vector<int32_t> presses;
        int32_t tapped;
        bool bruteDies;
    };
    const Case cases[] = {
        {"kicked", {GFX::CONTROL_MB_DOWN, GFX::CONTROL_MB_CONFIRM}, 4, true},
        {"declined", {GFX::CONTROL_MB_CONFIRM}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Board(VolleyBoard()));
        AnswerTargets(ash, {{Get("brute"), nullptr}});
        ASSERT_TRUE(Get("volley")->Play(ash, false, false, false, nullptr));
        Frames(30);
        VOR::CQueryMessageBox* question = OpenBox();
        ASSERT_NE(question, nullptr) << ash->GetLastDecisionRefusal();
        MessageBox* box = AshBox();
        ASSERT_NE(box, nullptr) << "the question opened a box for ash's seat";
        EXPECT_EQ(box->Query(), question);
        EXPECT_EQ(box->Type(), 24);
        ASSERT_EQ(box->Choices().size(), 2u);
        EXPECT_EQ(controller.zooms, (std::vector<std::pair<VOR::CObject*, bool>>{{Get("volley"), false}}))
            << "the box opened zoomed to the card its question is about";
        Frames(60);
        EXPECT_EQ(OpenBox(), question) << "the rules wait on the box";
        EXPECT_EQ(Get("volley")->GetZone(), VOR::ZONE_STACK);
        Press(c.presses);
        EXPECT_EQ(box->Query(), nullptr) << "answered, the box lets the question go";
        EXPECT_TRUE(box->IsClosing());
        Frames(60);
        EXPECT_EQ(OpenBox(), nullptr);
        EXPECT_EQ(TappedMountains(), c.tapped);
        EXPECT_EQ(Get("brute")->GetZone(), c.bruteDies ? VOR::ZONE_GRAVEYARD : VOR::ZONE_BATTLEFIELD);
        EXPECT_TRUE(manager.Boxes().empty()) << "the faded box went";
        EXPECT_EQ(hints.forgotten, 1) << "and the hint manager was told first";
        EXPECT_FALSE(sounds.empty()) << "the presses played through the host's sound output";
    }
}

// CANCEL on the question's box backs out of the cast: the rules roll the play back to where it
// started (the card in the hand, nothing tapped), and the box closes.
TEST_F(PresentedQuestions, CancellingTheQuestionBacksOutOfTheCast)
{
    ASSERT_TRUE(Board(VolleyBoard()));
    AnswerTargets(ash, {{Get("brute"), nullptr}});
    ASSERT_TRUE(Get("volley")->Play(ash, false, false, false, nullptr));
    Frames(30);
    MessageBox* box = AshBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->CanCancel()) << "a cast from the hand may be backed out of";
    Press({GFX::CONTROL_MB_CANCEL});
    EXPECT_TRUE(box->IsClosing());
    Frames(60);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(Get("volley")->GetZone(), VOR::ZONE_HAND);
    EXPECT_EQ(TappedMountains(), 0);
    EXPECT_TRUE(duel->GetStack().IsEmpty());
}

// The host over the duel: the clock is the duel's, seats map to the duel's players, images are
// loaded once by name, and the presented question's boxes close with it.
TEST_F(PresentedQuestions, TheHostServesTheBoxesFromTheDuel)
{
    shell.AdvanceGameClock(2.5f);
    EXPECT_FLOAT_EQ(host.Now(), shell.GameClockSeconds());
    EXPECT_EQ(host.PlayerOfSeat(0), ash);
    EXPECT_EQ(host.PlayerOfSeat(1), brine);
    EXPECT_EQ(host.PlayerOfSeat(2), nullptr);
    EXPECT_EQ(host.SeatOf(brine), 1);
    EXPECT_EQ(host.DeviceKind(0), -1) << "no controls wired";
    host.SetDeviceKinds([](int32_t seat) { return seat == 0 ? 3 : -1; });
    EXPECT_EQ(host.DeviceKind(0), 3);
    EXPECT_EQ(host.Hotspots(), &settings.hotspots);
    host.SetPendingValue(ash, 4);
    EXPECT_EQ(host.TakePendingValue(*ash), 4);
    EXPECT_EQ(host.TakePendingValue(*ash), 0) << "taken once";
    uint32_t handle = 0;
    float w = 0.0f, h = 0.0f;
    EXPECT_FALSE(host.FindImage("\\Art_Assets\\Hud\\no_such_picture", handle, w, h));
    EXPECT_EQ(host.ImageCount(), 0u);
    EXPECT_FALSE(host.ApplyRewind()) << "no decision was taken for a player: the rules revert nothing";

    // Detached, the duel's questions go back to the headless presentation.
    EXPECT_EQ(&duel->GetQueryPool().GetPresentation(), &queries);
    boxes.Detach();
    EXPECT_NE(&duel->GetQueryPool().GetPresentation(), &queries);
    EXPECT_EQ(host.Duel(), nullptr);
    EXPECT_FLOAT_EQ(host.Now(), 0.0f);
}

// The settings' presented question: CloseQueryMessageBoxes does nothing without one; with one,
// the acting-player overrides and the hint boxes go, every visible box closes and the question
// goes back to the pool, no box referring to it any more. The hand-over to the next question
// closes the previous one's box.
TEST_F(PresentedQuestions, ThePresentedQuestionClosesWithItsBoxes)
{
    GFX::MessageBoxContent content;
    GFX::MessageBoxContent_Init(content);
    content.ownerSeat = 0;
    const std::wstring title = L"TITLE", body = L"Body.";
    content.titles = &title;
    content.bodies = &body;
    MessageBox* info = manager.Show(5, content);
    ASSERT_NE(info, nullptr);
    manager.CloseQueryMessageBoxes();
    EXPECT_FALSE(info->IsClosing()) << "no presented question: nothing closes";
    EXPECT_TRUE(hints.calls.empty());

    auto present = [&] {
        VOR::CQueryMessageBox* q = duel->GetQueryPool().AcquireMessageBoxQuery();
        q->Fill(*duel, nullptr, ash, nullptr, nullptr, 0, 0);
        for (int i = 0; i < 2; ++i) {
            VOR::MessageBoxChoice choice;
            choice.key = "CHOICE";
            choice.text = L"Choice " + std::to_wstring(i);
            q->CopyAnswer(choice, false);
        }
        VOR::MessageBoxLayout shown;
        shown.layout = 20;
        shown.title = L"QUESTION";
        q->Build(&shown);
        manager.HandOverPresentedQuestion(q);
        return q;
    };
    VOR::CQueryMessageBox* first = present();
    MessageBox* firstBox = queries.Find(first->GetPresentationBox());
    ASSERT_NE(firstBox, nullptr);
    VOR::CQueryMessageBox* second = present();
    EXPECT_TRUE(firstBox->IsClosing()) << "the previous question's box closed at the hand-over";
    EXPECT_EQ(firstBox->Query(), nullptr);
    EXPECT_FALSE(first->IsInUse()) << "and the previous question went back to the pool";
    EXPECT_EQ(settings.openQueryBox, second);
    MessageBox* secondBox = queries.Find(second->GetPresentationBox());
    ASSERT_NE(secondBox, nullptr);

    manager.CloseQueryMessageBoxes();
    EXPECT_TRUE(info->IsClosing());
    EXPECT_TRUE(secondBox->IsClosing());
    EXPECT_EQ(secondBox->Query(), nullptr);
    EXPECT_EQ(settings.openQueryBox, nullptr);
    EXPECT_FALSE(second->IsInUse());
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"clear-overrides"}));
    EXPECT_EQ(hints.calls, (std::vector<std::string>{"close-instruction", "close-action-info"}));
}

// VIEW_CARD zooms to the card the player's pending question is about: the message-box question's
// own card, or the card of the player's open target question when it names one.
TEST_F(PresentedQuestions, ViewCardZoomsToTheCardOfThePendingQuestion)
{
    ASSERT_TRUE(Board(VolleyBoard()));
    GFX::MessageBoxContent content;
    GFX::MessageBoxContent_Init(content);
    content.ownerSeat = 0;
    const std::wstring title = L"TITLE", body = L"Body.";
    content.titles = &title;
    content.bodies = &body;
    MessageBox* info = manager.Show(5, content);
    ASSERT_NE(info, nullptr);
    Frames(20);
    controller.zooms.clear();

    info->OnButton(GFX::MB_KEY_VIEW_CARD, 0);
    EXPECT_TRUE(controller.zooms.empty()) << "no pending question: no card";

    VOR::CQueryMessageBox* question = duel->GetQueryPool().AcquireMessageBoxQuery();
    question->Fill(*duel, Get("volley"), ash, nullptr, nullptr, 0, 0);
    ash->GetQuerySlots().SetMessageBoxQuery(question);
    info->OnButton(GFX::MB_KEY_VIEW_CARD, 0);

    std::vector<VOR::CObject*> given = {Get("brute")};
    VOR::CQueryTarget* target = duel->GetQueryPool().AcquireTargetQuery();
    VOR::TargetQueryRequest request;
    request.player = ash;
    request.source = Get("m1");
    request.given = &given;
    request.prompts = {"CHOOSE"};
    target->ChooseTarget(*duel, request);
    ash->GetQuerySlots().SetTargetQuery(target);
    info->OnButton(GFX::MB_KEY_VIEW_CARD, 0);
    target->Complete();
    info->OnButton(GFX::MB_KEY_VIEW_CARD, 0);

    const std::vector<std::pair<VOR::CObject*, bool>> expected = {
        {Get("volley"), true}, {Get("m1"), true}, {Get("volley"), true}};
    EXPECT_EQ(controller.zooms, expected) << "the question's card; the open target question's; the question's again once it is answered";
    ash->GetQuerySlots().SetTargetQuery(nullptr);
    ash->GetQuerySlots().SetMessageBoxQuery(nullptr);
    duel->GetQueryPool().Release(target);
    duel->GetQueryPool().Release(question);
}

} // namespace
