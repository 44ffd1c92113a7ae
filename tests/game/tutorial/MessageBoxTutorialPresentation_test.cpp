// A lesson's boxes as the duel's message boxes, over our layout files: the layout kind, place
// and seat of each request, the texts looked up, paging, the button's state, closing by the
// lesson and by the player's press (told to the lesson once); the forced hint's glow on the
// card's model and the in-game hints' sink.
#include "game/tutorial/MessageBoxTutorialPresentation.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/TextTable.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "tests/game/gfx/PresentedBoard.h"
#include "tests/rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tutorial;

class MessageBoxTutorialPresentationTest : public mb_test::BoxFixture {
protected:
    void SetUp() override
    {
        created = qv_TextTable_Instance() == nullptr;
        if (created) qv_TextTable_Create();
        qv_TextTable_AddText(qv_TextTable_Instance(), L"LESSON_TITLE", L"The first step");
        qv_TextTable_AddText(qv_TextTable_Instance(), L"LESSON_BODY", L"Play a land.");
        screen.SetCloseListener([this](int32_t box) { closed.push_back(box); });
    }
    void TearDown() override
    {
        if (created) qv_TextTable_Destroy();
    }
    static TutorialBoxRequest Request(int32_t layout, float x = -1, float y = -1, bool paged = false)
    {
        TutorialBoxRequest r;
        r.layout = layout;
        r.title = L"LESSON_TITLE";
        r.text = L"LESSON_BODY";
        r.x = x;
        r.y = y;
        r.paged = paged;
        return r;
    }
    bool created = false;
    MessageBoxTutorialPresentation screen{manager, [] { return 0; }};
    std::vector<int32_t> closed;
};

TEST_F(MessageBoxTutorialPresentationTest, EachLayoutHasTheTutorialBoxesKindPlaceAndSeat)
{
    struct Case {
        int32_t layout;
        float x, y;
        bool paged;
        int32_t kind;
        float placeX, placeY;
        bool owned; // the tutorial seat owns it (else the prompt only takes its input)
    };
    const Case cases[] = {
        {BOX_MESSAGE, -1, -1, false, 8, 960, 540, true},
        {BOX_HINT, -1, -1, false, 27, 960, 540, true},
        {BOX_PROMPT, -1, -1, false, 9, 1440, 486, false},
        {BOX_PROMPT, -1, -1, true, 9, 1440, 378, false},
        {BOX_WIDE_PROMPT, -1, -1, false, 11, 1440, 486, false},
        {BOX_COMBAT_PROMPT, -1, -1, false, 9, 1440, 486, true},
        {BOX_WIDE_COMBAT_PROMPT, -1, -1, false, 11, 1440, 486, true},
        {BOX_ERROR, -1, -1, false, 8, 960, 540, true},
        {BOX_MESSAGE, 300, 200, false, 8, 300, 200, true},
        {BOX_MESSAGE, 300, -1, false, 8, 960, 540, true}, // both or neither
        {BOX_INFOGRAPHIC, 300, -1, false, 14, 300, 540, true},
        {5, -1, -1, false, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " at " << c.x << "," << c.y << (c.paged ? " paged" : ""));
        const TutorialBoxRequest r = Request(c.layout, c.x, c.y, c.paged);
        EXPECT_EQ(MessageBoxTutorialPresentation::KindOf(r), c.kind);
        if (c.kind < 0) {
            EXPECT_EQ(screen.ShowBox(r), 0) << "no box for a layout of no tutorial box";
            continue;
        }
        float x = 0, y = 0;
        MessageBoxTutorialPresentation::DefaultPosition(r, 1920, 1080, x, y);
        EXPECT_FLOAT_EQ(x, c.placeX);
        EXPECT_FLOAT_EQ(y, c.placeY);
        const int32_t id = screen.ShowBox(r);
        ASSERT_GT(id, 0);
        const GFX::MessageBox* box = screen.Find(id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->OwnerSeat(), c.owned ? 0 : GFX::SEAT_NONE);
        EXPECT_TRUE(screen.IsOpen(id));
    }
}

TEST_F(MessageBoxTutorialPresentationTest, TextsPagesButtonsAndClosing)
{
    TutorialBoxRequest paged = Request(BOX_PROMPT, -1, -1, true);
    paged.pageTitles = {L"LESSON_TITLE", L"MISSING_TITLE", L""};
    paged.pageTexts = {L"LESSON_BODY", L"MISSING_BODY", L""};
    paged.pagesLeft = 2;
    const int32_t id = screen.ShowBox(paged);
    GFX::MessageBox* box = screen.Find(id);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->PageCount(), 2) << "the empty third page is none";
    EXPECT_EQ(box->Title(), L"The first step");
    Settle();
    screen.PageBox(id, 1);
    EXPECT_EQ(box->CurrentPage(), 1);
    EXPECT_EQ(box->Title(), L"MISSING_TITLE") << "a key without a text shows as itself";
    screen.PageBox(id, -5);
    EXPECT_EQ(box->CurrentPage(), 0);

    // The lesson closes its box: told at once, once; the box closes on screen.
    screen.CloseBox(id);
    EXPECT_TRUE(box->IsClosing());
    EXPECT_FALSE(screen.IsOpen(id));
    screen.CloseBox(id);
    screen.Update();
    EXPECT_EQ(closed, std::vector<int32_t>{id});

    // The player's press closes a message box: the next update tells the lesson, once.
    const int32_t message = screen.ShowBox(Request(BOX_MESSAGE));
    GFX::MessageBox* m = screen.Find(message);
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(m->Buttons().empty());
    screen.SetFirstItemEnabled(message, false);
    EXPECT_FALSE(m->Buttons().front().enabled);
    screen.SetFirstItemEnabled(message, true);
    Settle();
    m->Close(); // as the box's button does
    EXPECT_TRUE(screen.IsClosing(message));
    screen.Update();
    screen.Update();
    EXPECT_EQ(closed, (std::vector<int32_t>{id, message}));
    Settle(8);
    EXPECT_EQ(screen.Find(message), nullptr) << "gone once it finished closing";
}

} // namespace

// The forced hint's card glows on its board model, and goes dark again; the in-game hints reach
// the sink with the lesson's player, the menu events the menus' sink. All stay in the record as
// well.
TEST_F(MessageBoxTutorialPresentationTest, TheForcedHintAndTheFiguresLightOnTheCardsModelAndHintsAndEventsReachTheirSinks)
{
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    const VOR::DuelServices before = VOR::StandaloneServices();
    VOR::DuelServices services = before;
    services.presentation = &presentation;
    VOR::SetStandaloneServices(services);
    VOR::CObject object(nullptr, nullptr, nullptr, 1, true, 0, false);
    object.CreateCardModel();
    auto* model = dynamic_cast<GFX::CCard*>(object.GetCardModel());
    ASSERT_NE(model, nullptr);
    screen.SetForcedCardLook(&object, true);
    EXPECT_TRUE(model->HoverGlow());
    EXPECT_EQ(screen.glowingCard, &object);
    screen.SetForcedCardLook(&object, false);
    EXPECT_FALSE(model->HoverGlow());
    VOR::CObject bare(nullptr, nullptr, nullptr, 2, true, 0, false);
    screen.SetForcedCardLook(&bare, true); // no model: only the record
    EXPECT_EQ(screen.glowingCard, &bare);
    // The power and toughness figures light on the model; the clear takes both off every object.
    screen.HighlightFigure(&object, GFX::CCard::FIGURE_TOUGHNESS);
    EXPECT_TRUE(model->FigureHighlighted(GFX::CCard::FIGURE_TOUGHNESS));
    EXPECT_FALSE(model->FigureHighlighted(GFX::CCard::FIGURE_POWER));
    screen.HighlightFigure(&object, GFX::CCard::FIGURE_POWER);
    screen.HighlightFigure(&bare, GFX::CCard::FIGURE_POWER);
    EXPECT_TRUE(model->FigureHighlighted(GFX::CCard::FIGURE_POWER));
    screen.ClearFigureHighlights({&bare, &object});
    EXPECT_FALSE(model->FigureHighlighted(GFX::CCard::FIGURE_POWER));
    EXPECT_FALSE(model->FigureHighlighted(GFX::CCard::FIGURE_TOUGHNESS));
    EXPECT_EQ(screen.Requests().back(), "highlights cleared");

    std::vector<std::pair<const VOR::CPlayer*, int32_t>> hints;
    screen.ShowInGameHint(5, nullptr); // no sink yet
    screen.inGameHint = [&](const VOR::CPlayer* player, int32_t hint) { hints.emplace_back(player, hint); };
    const auto* seat = reinterpret_cast<const VOR::CPlayer*>(&object);
    screen.ShowInGameHint(7, seat);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].first, seat);
    EXPECT_EQ(hints[0].second, 7);

    std::vector<std::string> events;
    screen.RaiseMenuEvent("before_the_sink");
    screen.menuEvent = [&](const std::string& name) { events.push_back(name); };
    screen.RaiseMenuEvent("hide_tutorial_arrows");
    EXPECT_EQ(events, std::vector<std::string>{"hide_tutorial_arrows"});
    const std::vector<std::string>& record = screen.Requests();
    EXPECT_NE(std::find(record.begin(), record.end(), "event user before_the_sink"), record.end());
    EXPECT_NE(std::find(record.begin(), record.end(), "event user hide_tutorial_arrows"), record.end());
    object.DestroyCardModel(nullptr, false);
    VOR::SetStandaloneServices(before);
}

// ---- a lesson over the duel's own boxes ----------------------------------------------------------

namespace {

// The duel's message boxes with the duel's hints attached, as the game builds them, and the
// lesson's boxes on the same box manager; the game says a lesson runs.
class LessonOverDuelBoxes : public gfx_test::DuelHintsFixture {
protected:
    void SetUp() override
    {
        DuelHintsFixture::SetUp();
        if (HasFatalFailure()) return;
        GFX::DuelHints::GameChecks checks;
        checks.lessonState = [this] { return lessonState; };
        hints.SetGameChecks(std::move(checks));
        for (const auto& [key, text] : std::vector<std::pair<std::wstring, std::wstring>>{
                 {L"IN_GAME_HINT_TITLE_5", L"Unblockable"},
                 {L"IN_GAME_HINT_BODY_5", L"Nothing can block it."},
                 {L"ERROR_TITLE_TEXT_20", L"Error 20"},
                 {L"ERROR_BODY_TEXT_20", L"Why 20"},
                 {L"COMBAT_ERROR_TITLE_TEXT_3", L"Combat 3"},
                 {L"COMBAT_ERROR_BODY_TEXT_3", L"Why combat 3"},
                 {L"LESSON_ATTACK_TITLE", L"Attack with two"},
                 {L"LESSON_ATTACK_BODY", L"Pick two creatures to attack."}})
            qv_TextTable_AddText(qv_TextTable_Create(), key, text);
        lesson.inGameHint = [this](const VOR::CPlayer* player, int32_t hint) {
            VOR::IPresentationServices& rules = presentation;
            rules.ShowInGameHint(player, hint);
        };
        ash = duel->GetTeamAt(0)->GetPlayerAt(0);
    }
    MessageBoxTutorialPresentation lesson{boxes.Manager(), [] { return 0; }};
    int32_t lessonState = 2;
    VOR::CPlayer* ash = nullptr;
};

// While the lesson runs the duel's own refusal boxes and hints wait, but the lesson's own boxes
// show: its attack-error box (the plain box the lesson opens when too few attack) and, while the
// lesson forces it, its in-game hint.
TEST_F(LessonOverDuelBoxes, TheLessonsOwnBoxesShowWhileTheDuelsOwnWait)
{
    hints.Hints().ShowError(ash, nullptr, 1u << 20, false);
    hints.Hints().ShowCombatError(ash, 1u << 3);
    EXPECT_FALSE(hints.Hints().HasErrorBoxFor(ash)) << "the duel's error boxes wait in a lesson";
    VOR::IPresentationServices& rules = presentation;
    rules.ShowInGameHint(ash, 5);
    EXPECT_EQ(hints.Hints().HintBoxOf(ash), nullptr) << "a rules hint waits in a lesson";

    TutorialBoxRequest attackError;
    attackError.layout = BOX_ERROR;
    attackError.title = L"LESSON_ATTACK_TITLE";
    attackError.text = L"LESSON_ATTACK_BODY";
    attackError.x = 960.0f;
    attackError.y = 0.35f * 1080.0f;
    const int32_t id = lesson.ShowBox(attackError);
    ASSERT_NE(id, 0) << "the lesson's attack-error box opens";
    GFX::MessageBox* box = lesson.Find(id);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(boxes.Manager().Contains(box));
    EXPECT_EQ(box->Title(), L"Attack with two");
    EXPECT_FALSE(hints.Hints().HasErrorBoxFor(ash));
    lesson.CloseBox(id);
    for (int i = 0; i < 6; ++i) boxes.Update();

    // The lesson forces its hint: the game says so while it asks, and the hint shows.
    lessonState = 1;
    lesson.ShowInGameHint(5, ash);
    lessonState = 2;
    GFX::MessageBox* hint = hints.Hints().HintBoxOf(ash);
    ASSERT_NE(hint, nullptr) << "the lesson's forced hint shows";
    EXPECT_EQ(hint->Title(), L"Unblockable");
}

} // namespace
