// The message boxes' neighbours on a person's seat, wired as the duel view wires them
// (GAME::SeatBoxWiring): in a presented duel whose ash seat is a person's (GFX::PersonSeat), the
// boxes' controller calls move the seat's focus on the presentation's table, its hint calls reach
// the duel's hint manager, and a lesson's box that closes is told to the lesson.
#include "tests/game/gfx/hud/MessageBoxFixture.h"
#include "tests/rules/duel/CastingFixture.h"

#include "game/MessageBoxWiring.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/tutorial/MessageBoxTutorialPresentation.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"

#include <memory>

namespace {

using GFX::CardRow;
using GFX::MessageBox;

// The sounds the seat plays itself, behind the controller's board hooks.
class SoundCounter : public GFX::IBoardHooks {
public:
    std::vector<int32_t> sounds;
    void PlaySound(int32_t id) override { sounds.push_back(id); }
};

class SeatBoxes : public duel_test::CastingFixture {
protected:
    void SetUp() override
    {
        duel_test::DuelFixture::SetUp();
        shell.SetFrameSeconds(1.0f / 30.0f);
        if (!layoutFile) {
            layoutFile = std::make_unique<QV::CConfigFile>("CONFIGS\\CARD_LAYOUT.XML");
            settings.Load(layoutFile.get());
        }
        services.presentation = &presentation;
        services.notices = &presentation;
        LoadCoreScripts();
        if (HasFatalFailure()) return;
        VOR::CDuelConfig setup = duel_test::TwoPlayerConfig();
        setup.teams[0].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(0);
        setup.teams[1].slots[0].localInfo = std::make_shared<VOR::CPlayerLocalInfo>(1);
        StartDuel(setup);
        if (HasFatalFailure()) return;
        if (!AtTheStart()) duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        boxes.Attach(*duel, presentation, settings);
        mb_test::SetOurLayouts(manager);
        seat = std::make_unique<GFX::PersonSeat>(*duel, 0, 0);
        seat->Attach(presentation, -1, &boardSounds);
        hints = std::make_unique<GFX::DuelHints>(boxes, 1920.0f, 1080.0f);
        lesson = std::make_unique<tutorial::MessageBoxTutorialPresentation>(manager, [] { return 0; });
        lesson->SetCloseListener([this](int32_t box) { lessonHeard.push_back(box); });
        wiring.Wire(boxes, *duel, presentation, seat.get(), hints.get(), lesson.get());
    }
    // The duel stays at its start, the seat's opening hand undecided.
    virtual bool AtTheStart() const { return false; }
    void TearDown() override
    {
        wiring.Unwire();
        lesson.reset();
        hints.reset();
        if (seat) seat->Detach();
        seat.reset();
        boxes.Detach();
        CastingFixture::TearDown();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            shell.AdvanceGameClock(1.0f / 30.0f);
            presentation.Update(shell.GameClockSeconds());
            manager.Update();
            wiring.AfterBoxesUpdate();
        }
    }
    GFX::TableView& Table() { return presentation.Table(); }
    CardRow& AshHand() { return Table().GetHandRow(ash->GetSeatIndex() & 3); }
    int32_t AshArea() { return Table().GetSeatFocus(ash->GetSeatIndex() & 3).area; }
    int32_t AshViewCode() { return Table().GetSeatView(ash->GetSeatIndex() & 3).code; }
    int32_t RowIndexOf(const char* label)
    {
        const std::vector<GFX::CCard*>& cards = AshHand().Cards();
        for (size_t i = 0; i < cards.size(); ++i)
            if (&cards[i]->Object() == Get(label)) return int32_t(i);
        return -1;
    }
    const char* HandBoard() const
    {
        return "hand        ash   first  card=MOUNTAIN\n"
               "hand        ash   volley card=EMBERLASH_VOLLEY\n"
               "battlefield ash   m1     card=MOUNTAIN\n"
               "battlefield brine brute  card=RIDGE_BRUTE";
    }

    std::unique_ptr<QV::CConfigFile> layoutFile;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation{settings};
    mb_test::Images images;
    GFX::LayoutContext context = [this] {
        GFX::LayoutContext c;
        c.images = &images;
        return c;
    }();
    GFX::DuelMessageBoxes boxes{context};
    GFX::MessageBoxHost& host = boxes.Host();
    GFX::MessageBoxManager& manager = boxes.Manager();
    std::unique_ptr<GFX::PersonSeat> seat;
    std::unique_ptr<GFX::DuelHints> hints;
    std::unique_ptr<tutorial::MessageBoxTutorialPresentation> lesson;
    std::vector<int32_t> lessonHeard;
    SoundCounter boardSounds;
    GAME::SeatBoxWiring wiring;
};

// The wiring fills the host's three seams, and takes them back.
TEST_F(SeatBoxes, TheHostIsWiredToTheSeatTheHintsAndTheLesson)
{
    EXPECT_EQ(host.Controller(), wiring.Controller());
    ASSERT_NE(host.Controller(), nullptr);
    EXPECT_EQ(host.HintBoxes(), &hints->Hints());
    wiring.Unwire();
    EXPECT_EQ(host.Controller(), nullptr);
    EXPECT_EQ(host.HintBoxes(), nullptr);
}

// The zoom to a question's card: a card in the hand is selected in the seat's hand row and
// zoomed (asked for: the row's zoom; at a box's opening: half zoomed); a card on the table takes
// the seat's table focus with the close look; another player's call does nothing; the hand-back
// after the question unzooms an open row and steps a close look back to the table look.
TEST_F(SeatBoxes, TheZoomAndTheHandBackMoveTheSeatsFocus)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    host.ReturnFocusToTable(ash);
    ASSERT_EQ(AshArea(), GFX::AREA_TABLE);
    host.ZoomCard(brine, Get("volley"), true);
    EXPECT_NE(AshArea(), GFX::AREA_HAND) << "brine is not the seat's player";

    host.ZoomCard(ash, Get("volley"), true);
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
    ASSERT_GE(RowIndexOf("volley"), 0) << "the hand row shows ash's hand";
    EXPECT_EQ(AshHand().selected, RowIndexOf("volley"));
    EXPECT_EQ(AshHand().state, CardRow::STATE_HAND_ZOOM);
    EXPECT_EQ(AshHand().previousState, CardRow::STATE_HAND_HIGHLIGHTED);
    host.ZoomCard(ash, Get("first"), false);
    EXPECT_EQ(AshHand().selected, RowIndexOf("volley")) << "at a box's opening a zooming row is left alone";

    AshHand().SetState(CardRow::STATE_HAND_ZOOMED, nullptr);
    host.RestoreFocusAfterQuery(ash, Get("volley"));
    EXPECT_EQ(AshHand().state, CardRow::STATE_HAND_UNZOOM) << "the open row unzooms";
    AshHand().SetState(CardRow::STATE_HAND_HIGHLIGHTED, nullptr);
    host.ZoomCard(ash, Get("first"), false);
    EXPECT_EQ(AshHand().selected, RowIndexOf("first"));
    EXPECT_EQ(AshHand().state, CardRow::STATE_HAND_HALF_ZOOM);
    EXPECT_EQ(AshHand().previousState, CardRow::STATE_HAND_ZOOMED);

    host.ZoomCard(ash, Get("brute"), true);
    EXPECT_EQ(AshArea(), GFX::AREA_TABLE);
    EXPECT_EQ(AshViewCode(), 22);
    ASSERT_NE(host.Controller()->FocusedCard(), nullptr);
    EXPECT_EQ(host.Controller()->FocusedCard(), Get("brute")->GetSpec());
    Table().SetViewCode(*ash, 24);
    host.RestoreFocusAfterQuery(ash, Get("brute"));
    EXPECT_EQ(AshViewCode(), 23);

    host.FocusHand(ash);
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
    EXPECT_EQ(host.Controller()->FocusedCard(), AshHand().GetSelectedCard()->Object().GetSpec());
    host.ReturnFocusToTable(ash);
    EXPECT_EQ(AshArea(), GFX::AREA_TABLE);
    EXPECT_TRUE(AshHand().focusReturned);

    EXPECT_FALSE(host.IsHandSelecting(ash));
    AshHand().requestFlag = true;
    EXPECT_TRUE(host.IsHandSelecting(ash));
    AshHand().holdFlag = true;
    EXPECT_FALSE(host.IsHandSelecting(ash)) << "a held row is not choosing";
    EXPECT_FALSE(host.IsHandSelecting(brine));
}

// CANCEL on the choice box over ash's target question backs out of it through the real seat:
// the question is submitted as it stands and the seat's focus goes to the hand.
TEST_F(SeatBoxes, BackingOutOfATargetQuestionFocusesTheSeatsHand)
{
    ASSERT_TRUE(Board(HandBoard()));
    Frames(2);
    host.ReturnFocusToTable(ash);
    ASSERT_EQ(AshArea(), GFX::AREA_TABLE);
    std::vector<VOR::CObject*> given(ash->GetHand().begin(), ash->GetHand().end());
    VOR::CQueryTarget* target = duel->GetQueryPool().AcquireTargetQuery();
    VOR::TargetQueryRequest request;
    request.player = ash;
    request.given = &given;
    request.count = 1;
    request.flags = VOR::TARGET_SUBMITTABLE;
    request.prompts = {"CHOOSE"};
    target->ChooseTarget(*duel, request);
    GFX::MessageBoxContent content;
    GFX::MessageBoxContent_Init(content);
    content.ownerPlayer = ash;
    const std::wstring title = L"CHOOSE";
    content.titles = &title;
    MessageBox* box = manager.Show(29, content);
    ASSERT_NE(box, nullptr);
    box->SetTargetQuery(target);
    Frames(20);
    box->OnButton(GFX::MB_KEY_CANCEL, 0);
    EXPECT_TRUE(box->IsClosing());
    EXPECT_TRUE(target->IsAnswered() || target->IsSubmitted());
    EXPECT_EQ(AshArea(), GFX::AREA_HAND);
    duel->GetQueryPool().Release(target);
}

// A lesson's box that the player closes is told to the lesson once, after the boxes' frame; one
// the lesson closes itself is told once too.
TEST_F(SeatBoxes, TheLessonHearsOfItsBoxesClosingOnce)
{
    tutorial::TutorialBoxRequest request;
    request.layout = tutorial::BOX_MESSAGE;
    request.title = L"LESSON";
    request.text = L"Play a land.";
    const int32_t first = lesson->ShowBox(request);
    const int32_t second = lesson->ShowBox(request);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    Frames(20);
    MessageBox* box = lesson->Find(first);
    ASSERT_NE(box, nullptr);
    box->Close();
    EXPECT_TRUE(lessonHeard.empty()) << "not from inside the box's close";
    Frames(1);
    EXPECT_EQ(lessonHeard, (std::vector<int32_t>{first}));
    lesson->CloseBox(second);
    Frames(2);
    EXPECT_EQ(lessonHeard, (std::vector<int32_t>{first, second}));
}

class SeatBoxesAtTheStart : public SeatBoxes {
protected:
    bool AtTheStart() const override { return true; }
};

// The mulligan box's buttons decide the seat's opening hand; the box plays its sound, once.
TEST_F(SeatBoxesAtTheStart, TheMulliganBoxDecidesTheSeatsOpeningHand)
{
    // A seat made once ash holds an opening hand.
    ASSERT_TRUE(Board("hand ash h1 card=MOUNTAIN\n"
                      "hand ash h2 card=MOUNTAIN\n"
                      "hand ash h3 card=MOUNTAIN\n"
                      "hand ash h4 card=EMBERLASH_VOLLEY"));
    wiring.Unwire();
    seat->Detach();
    seat = std::make_unique<GFX::PersonSeat>(*duel, 0, 0);
    seat->Attach(presentation, -1, &boardSounds);
    wiring.Wire(boxes, *duel, presentation, seat.get(), hints.get(), lesson.get());
    ASSERT_TRUE(seat->Hooks().MulliganOpen()) << "turn " << duel->GetTurnStructure().GetTurnNumber() << ", hand "
                                              << ash->GetHand().size();
    boardSounds.sounds.clear();
    const size_t hand = ash->GetHand().size();
    host.TakeMulligan(brine);
    EXPECT_EQ(ash->GetHand().size(), hand) << "brine is not the seat's player";
    host.TakeMulligan(ash);
    EXPECT_EQ(ash->GetHand().size(), hand - 1);
    EXPECT_EQ(seat->Hooks().MulligansTaken(), 1);
    EXPECT_TRUE(seat->Hooks().MulliganOpen());
    host.KeepHand(ash);
    EXPECT_FALSE(seat->Hooks().MulliganOpen());
    EXPECT_TRUE(boardSounds.sounds.empty()) << "the seat plays no opening-hand sound of its own for a box";
    EXPECT_TRUE(seat->Controller().SentThisFrame().empty());
}

} // namespace
