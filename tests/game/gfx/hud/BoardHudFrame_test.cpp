// The HUD manager's frame from a presented duel's board: the card zoomed for a seat on the table
// or in its hand row, the panel's ids from the rows and the view, and the zoomed card's abilities
// with the rules' own availability; the frame drives the real HUD manager with our configuration.
#include "tests/game/gfx/PresentedBoard.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/RulesTooltipTexts.h"
#include "game/gfx/hud/RulesZoomHooks.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"

#include "rules/duel/Ability.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/TargetQuery.h"

#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using GFX::HudManager;

using LoadedHooks = gfx_test::RecordingHudHooks<gfx_test::UndrawnHudHooks>;

class BoardHudFrameTest : public gfx_test::BoardPresentationFixture {
protected:
    void SetUp() override
    {
        StartPresentedDuel();
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board("battlefield ash   shaman card=SPARKWRIGHT_SHAMAN\n"
                          "battlefield ash   m1     card=MOUNTAIN\n"
                          "hand        ash   volley card=EMBERLASH_VOLLEY\n"
                          "battlefield brine brute  card=RIDGE_BRUTE"));
        for (int i = 0; i < 10; ++i) {
            shell.AdvanceGameClock(1.0f / 30.0f);
            Work();
            presentation.Update(shell.GameClockSeconds());
        }
        const std::string config = gfx_test::HudManagerConfigText();
        ASSERT_TRUE(hud.LoadConfig(QV::CConfigFile(config.data(), config.size(), "GFX_Config_HUDManager.xml"), 720.0f / 1080.0f, 1.0f));
        frame.screenWidth = 1280.0f;
        frame.screenHeight = 720.0f;
    }
    GFX::TableView& Table() { return presentation.Table(); }
    // The frame filled for ash's seat, then one render pass of the HUD manager; the ids registered.
    std::set<int32_t> Render(const GFX::BoardHudFacts& facts = {})
    {
        GFX::FillBoardHudFrame(*duel, Table(), 0, ash, facts, frame);
        hud.Update(false, frame);
        std::set<int32_t> ids;
        for (int32_t i = 0; i < hud.ItemCount(); ++i) ids.insert(hud.Item(i).id);
        return ids;
    }
    void ZoomOnTable(VOR::CObject* object)
    {
        Table().GetSeatFocus(0).card = object ? presentation.FindCard(*object) : nullptr;
        Table().SetViewCode(*ash, object ? int32_t(GFX::TableView::STATE_TABLE_ZOOMED) : int32_t(GFX::TableView::STATE_TABLE_HIGHLIGHTED));
    }

    LoadedHooks hooks;
    HudManager hud{hooks};
    GFX::HudFrame frame;
};

// A creature zoomed on the table: its abilities as the rules hold them (kind, text, the rules'
// availability for ash), the panel's zoom-out and more-info ids and an ability button for each
// available one; a refused ability gets no button.
TEST_F(BoardHudFrameTest, ATableCardZoomedShowsItsPanelAndAbilities)
{
    VOR::CObject* shaman = Get("shaman");
    ASSERT_NE(presentation.FindCard(*shaman), nullptr);
    EXPECT_TRUE(Render().empty()) << "nothing zoomed: no panel";
    EXPECT_FALSE(frame.zoomedCard);
    EXPECT_TRUE(frame.hudPlayer);

    ZoomOnTable(shaman);
    EXPECT_EQ(GFX::ZoomedCardOf(Table(), 0), presentation.FindCard(*shaman));
    for (bool sick : {true, false}) {
        SCOPED_TRACE(sick ? "summoning sick" : "ready");
        if (sick)
            shaman->MarkSummoningSick();
        else
            shaman->ClearSummoningSickness();
        GFX::BoardHudFacts facts;
        facts.moreInfo = [](const VOR::CObject&) { return true; };
        const std::set<int32_t> ids = Render(facts);
        ASSERT_TRUE(frame.zoomedCard);
        ASSERT_EQ(frame.abilityCount, int32_t(shaman->GetAbilitySet().GetOwn().size()));
        const VOR::CAbility& tap = *shaman->GetAbilitySet().GetOwn()[0];
        EXPECT_EQ(frame.abilities[0].kind, 2);
        EXPECT_TRUE(frame.abilities[0].hasText);
        const bool available = tap.CheckAvailability(nullptr, ash, false) == 13;
        EXPECT_EQ(frame.abilities[0].available, available);
        EXPECT_EQ(available, !sick);
        EXPECT_EQ(frame.panel.tableViewCode, int32_t(GFX::TableView::STATE_TABLE_ZOOMED));
        EXPECT_EQ(ids.count(HudManager::GetZoomOutControl(frame.panel)), 1u);
        EXPECT_EQ(HudManager::GetZoomOutControl(frame.panel), 53);
        EXPECT_EQ(ids.count(54), 1u) << "more info";
        EXPECT_EQ(ids.count(62), available ? 1u : 0u) << "the tap ability's button";
    }
    // While a row still slides (the presentation's delay above 0) the panel's buttons are not
    // drawn; at rest they are.
    for (const float delay : {1.0f, 0.25f, 0.0f}) {
        GFX::BoardHudFacts sliding;
        sliding.presentationDelay = delay;
        Render(sliding);
        EXPECT_FLOAT_EQ(frame.slide, 1.0f - delay);
        EXPECT_EQ(hud.PanelButtonsDrawn() > 0, delay == 0.0f) << "delay " << delay;
    }
    // No more-info pages: no more-info button.
    EXPECT_EQ(Render().count(54), 0u);
    // A box of the seat open, or the duel's question pending for ash: the panel waits, the
    // abilities are withheld.
    GFX::BoardHudFacts box;
    box.boxOpen = true;
    EXPECT_TRUE(Render(box).empty());
    ZoomOnTable(nullptr);
    EXPECT_EQ(GFX::ZoomedCardOf(Table(), 0), nullptr);
    EXPECT_FALSE(Render().count(53));
    // Without a HUD player nothing is filled.
    ZoomOnTable(shaman);
    GFX::FillBoardHudFrame(*duel, Table(), 0, nullptr, {}, frame);
    EXPECT_FALSE(frame.hudPlayer);
    EXPECT_FALSE(frame.zoomedCard);
}

// A hand card zoomed in the seat's hand row: the primary play button (44) and the hand's
// zoom-out (45); half zoomed, the shifted panel's 61 and 46.
TEST_F(BoardHudFrameTest, AHandCardZoomedGivesThePlayButton)
{
    GFX::CardRow& hand = Table().GetHandRow(0);
    ASSERT_TRUE(hand.Begin(ash, VOR::ZONE_HAND));
    const struct {
        int32_t state, primary, zoomOut;
    } cases[] = {
        {GFX::CardRow::STATE_HAND_ZOOMED, 44, 45},
        {GFX::CardRow::STATE_HAND_HALF_ZOOMED, 61, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        hand.state = c.state;
        ASSERT_NE(hand.GetSelectedCard(), nullptr);
        EXPECT_EQ(GFX::ZoomedCardOf(Table(), 0), hand.GetSelectedCard());
        const std::set<int32_t> ids = Render();
        EXPECT_TRUE(frame.zoomedCard);
        EXPECT_FALSE(frame.panel.handRowNormal);
        EXPECT_EQ(HudManager::GetPlayCardControl(frame.panel), c.primary);
        EXPECT_EQ(HudManager::GetZoomOutControl(frame.panel), c.zoomOut);
        EXPECT_EQ(ids.count(c.zoomOut), 1u);
    }
    hand.state = GFX::CardRow::STATE_HAND;
    EXPECT_EQ(GFX::ZoomedCardOf(Table(), 0), nullptr);
}

// A seat's zoom record over the rules on the shaman: its abilities and texts as the rules hold
// them, the tap ability selected; summoning sick the activation is refused with the seat's error
// box, ready it starts through the rules (its target question opens for ash), and the frame's
// selection is the record's.
TEST_F(BoardHudFrameTest, AZoomRecordOverTheRulesActivatesTheSelectedAbility)
{
    VOR::CObject* shaman = Get("shaman");
    float now = 10.0f;
    GFX::RulesZoomHooks rules(*duel, &settings, [&now] { return now; });
    std::vector<int32_t> errors;
    rules.SetShowError([&errors](int32_t seat) { errors.push_back(seat); });
    ASSERT_EQ(rules.PlayerAt(ash->GetSeatIndex()), ash);
    EXPECT_EQ(rules.AbilityCount(*shaman), int32_t(shaman->GetAbilitySet().GetOwn().size()));
    const GFX::ZoomAbility tap = rules.Ability(*shaman, 0);
    EXPECT_EQ(tap.kind, 2);
    EXPECT_TRUE(tap.hasText);
    EXPECT_FALSE(tap.repeatable);
    EXPECT_TRUE(rules.BadgeExists(*shaman, 0));
    EXPECT_FALSE(rules.BadgeExists(*shaman, rules.AbilityCount(*shaman)));
    EXPECT_FALSE(rules.BadgeExists(*shaman, -1));
    EXPECT_FALSE(rules.HasOpenPumpQuery(ash->GetSeatIndex()));

    GFX::ZoomRecord record(ash->GetSeatIndex(), rules);
    record.SetCard(shaman);
    record.SelectAbility(0, true);
    ASSERT_EQ(record.AbilityIndex(), 0);
    ASSERT_EQ(record.BadgeIndex(), 0);

    // The card model's text scrolled so the ability's text is out of its window: the press does
    // nothing (no error, no question); clearing the record scrolls the text back to its start.
    bool inWindow = false;
    int32_t tops = 0;
    GFX::RulesZoomHooks::CardText text;
    text.shown = [&](const VOR::CObject& card, int32_t entry) {
        EXPECT_EQ(&card, shaman);
        EXPECT_EQ(entry, 0);
        return inWindow;
    };
    text.scrollToTop = [&](VOR::CObject& card) {
        EXPECT_EQ(&card, shaman);
        ++tops;
    };
    rules.SetCardText(text);
    EXPECT_FALSE(rules.BadgeShown(*shaman, 0));
    EXPECT_FALSE(rules.BadgeShown(*shaman, rules.AbilityCount(*shaman))) << "no such text";
    EXPECT_TRUE(record.ActivateSelectedAbility());
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(ash->HasOpenQuery());
    record.Clear();
    EXPECT_EQ(tops, 1);
    inWindow = true;
    EXPECT_TRUE(rules.BadgeShown(*shaman, 0));
    record.SetCard(shaman);
    record.SelectAbility(0, true);

    shaman->MarkSummoningSick();
    EXPECT_FALSE(record.ActivateSelectedAbility());
    EXPECT_EQ(errors, std::vector<int32_t>{ash->GetSeatIndex()});
    EXPECT_FALSE(ash->HasOpenQuery());

    shaman->ClearSummoningSickness();
    now += 1.0f;
    // No pump question for a plain ability: the record hands the focus on (false), the rules run it.
    EXPECT_FALSE(record.ActivateSelectedAbility());
    EXPECT_EQ(record.GetState(), GFX::ZoomRecord::STATE_FLASH);
    EXPECT_EQ(errors.size(), 1u);
    for (int i = 0; i < 10 && !ash->HasOpenQuery(); ++i) {
        shell.AdvanceGameClock(1.0f / 30.0f);
        Work();
    }
    EXPECT_TRUE(ash->HasOpenQuery() || ash->HasDecisions()) << "the tap ability's target question";

    // The frame's selection is the record's while it holds the zoomed card.
    ZoomOnTable(shaman);
    GFX::BoardHudFacts facts;
    facts.record = &record;
    GFX::FillBoardHudFrame(*duel, Table(), 0, ash, facts, frame);
    EXPECT_EQ(frame.selectedAbility, record.ActivatableIndex());
    record.SetCard(nullptr);
    GFX::FillBoardHudFrame(*duel, Table(), 0, ash, facts, frame);
    EXPECT_EQ(frame.selectedAbility, -1);
}

// The duel's HUD with the board's frame and the seat's record: the continue button alone (always
// registered) never holds the pad while the pointer is idle, so the table keeps Up and Down; the
// pointer on it does. A table card zoomed for a pad seat: the panel holds the pad, the record
// follows the card with its first ability selected and highlighted, and A presses that
// ability's button (62); the zoom ended, the pad goes back to the table.
TEST_F(BoardHudFrameTest, ThePanelHoldsThePadWhileACardIsZoomed)
{
    VOR::CObject* shaman = Get("shaman");
    shaman->ClearSummoningSickness();
    GFX::DuelHud duelHud(*duel, hooks, nullptr, 1280.0f, 720.0f);
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/GFX_Config_HUDManager.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string config = text.str();
    ASSERT_TRUE(duelHud.Load(QV::CConfigFile(config.data(), config.size(), "GFX_Config_HUDManager.xml")));
    duelHud.Source().SetPlayer(ash);
    float now = 20.0f;
    duelHud.MakeZoomRecord(
        0, &settings, [&now] { return now; }, nullptr);
    duelHud.SetBoardFrame([&](GFX::HudFrame& f) {
        GFX::CCard* zoomed = GFX::ZoomedCardOf(Table(), 0);
        duelHud.FollowZoomedCard(zoomed ? &zoomed->Object() : nullptr);
        GFX::BoardHudFacts facts;
        facts.gamepad = true;
        facts.record = duelHud.Record();
        GFX::FillBoardHudFrame(*duel, Table(), 0, ash, facts, f);
    });
    auto frameOfHud = [&] {
        now += 1.0f / 30.0f;
        duelHud.Update(now);
        duelHud.Render();
    };
    frameOfHud();
    EXPECT_GE(duelHud.Manager().ItemCount(), 1) << "the continue button is registered";
    EXPECT_FALSE(duelHud.HasPanelItems());
    EXPECT_FALSE(duelHud.HoldsPad(false));
    EXPECT_FALSE(duelHud.HoldsPad(true));
    // The pointer on the continue button.
    duelHud.Frame().pointerActive = true;
    duelHud.Frame().hoveredKind = HudManager::ITEM_KIND;
    duelHud.Frame().hoveredId = HudManager::ID_CONTINUE;
    frameOfHud();
    EXPECT_TRUE(duelHud.HoldsPad(true));
    duelHud.Frame().pointerActive = false;
    duelHud.Frame().hoveredKind = duelHud.Frame().hoveredId = -1;

    ZoomOnTable(shaman);
    frameOfHud();
    ASSERT_NE(duelHud.Record(), nullptr);
    EXPECT_EQ(duelHud.Record()->Card(), shaman);
    EXPECT_EQ(duelHud.Record()->ActivatableIndex(), 0);
    EXPECT_TRUE(duelHud.HasPanelItems());
    EXPECT_TRUE(duelHud.HoldsPad(false));
    ASSERT_NE(duelHud.Manager().GetButtonState(62), nullptr);
    EXPECT_EQ(*duelHud.Manager().GetButtonState(62), HudManager::BUTTON_HIGHLIGHTED);
    hooks.triggered = {HudManager::CONTROL_GAME_A};
    EXPECT_TRUE(duelHud.OnButtonControl());
    EXPECT_EQ(hooks.handled, std::vector<int32_t>{62});
    hooks.triggered.clear();

    ZoomOnTable(nullptr);
    frameOfHud();
    EXPECT_EQ(duelHud.Record()->Card(), nullptr);
    EXPECT_FALSE(duelHud.HoldsPad(false));
}

// The panel's facts from the rules' question: with the shaman's target question open for ash the
// query card is set (and ash answers), the brute under the reticule is not chosen until it is
// added to the choice; no plane under the reticule, no roll offered. The seat's last-played
// display and the hide-info box come from the caller.
TEST_F(BoardHudFrameTest, ThePanelsFactsFromTheRulesQuestion)
{
    VOR::CObject* shaman = Get("shaman");
    VOR::CObject* brute = Get("brute");
    shaman->ClearSummoningSickness();
    Table().GetReticule(0).MoveTo(Table().FindEntityForCard(*brute), 1.0f);
    ZoomOnTable(shaman);
    Render();
    EXPECT_FALSE(frame.panel.queryCardSet);
    EXPECT_FALSE(frame.panel.queryCardOrAnswering);
    EXPECT_FALSE(frame.panel.targetAlreadyChosen);
    EXPECT_FALSE(frame.panel.planeBit);
    EXPECT_FALSE(frame.rollDieOffered);
    EXPECT_TRUE(frame.panel.reticuleCard);

    ASSERT_TRUE(shaman->GetAbilitySet().GetOwn()[0]->Activate(ash));
    for (int i = 0; i < 10 && ash->GetQuerySlots().GetTargetQuery() == nullptr; ++i) Work();
    VOR::CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(query, nullptr);
    Render();
    EXPECT_TRUE(frame.panel.queryCardSet);
    EXPECT_TRUE(frame.panel.queryCardOrAnswering);
    EXPECT_FALSE(frame.panel.targetAlreadyChosen);
    query->AddChoice(brute);
    Render();
    EXPECT_TRUE(frame.panel.targetAlreadyChosen);
    EXPECT_EQ(HudManager::GetPlayCardControl(frame.panel), -1) << "a chosen card is not chosen again";

    const struct {
        bool lastPlayed, hideInfo;
        int32_t zoomOut;
    } cases[] = {{false, false, 53}, {true, false, 57}, {false, true, 53}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastPlayed ? "last played" : c.hideInfo ? "hide info"
                                                               : "plain");
        GFX::BoardHudFacts facts;
        facts.lastPlayedBySeat = c.lastPlayed;
        facts.hideInfoBox = c.hideInfo;
        Render(facts);
        EXPECT_EQ(frame.panel.lastPlayedBySeat, c.lastPlayed);
        EXPECT_EQ(frame.hideInfoBox, c.hideInfo);
        EXPECT_EQ(HudManager::GetZoomOutControl(frame.panel), c.zoomOut);
    }
}

// A running lesson's say over the primary button: the hand's zoomed card plays (44) only when
// the lesson lets it, and with ash's target question open the card under the reticule is chosen
// by the button (51) only when it shows the lesson's target prompt; no lesson: every card plays
// and no card shows a prompt. The lesson is asked about the card it decides on.
TEST_F(BoardHudFrameTest, TheLessonDecidesWhatThePrimaryButtonPlaysAndChooses)
{
    VOR::CObject* volley = Get("volley");
    VOR::CObject* shaman = Get("shaman");
    VOR::CObject* brute = Get("brute");
    enum Say { NO_LESSON,
               YES,
               NO };
    std::vector<const VOR::CObject*> asked;
    auto factsFor = [&asked](Say play, Say prompt) {
        GFX::BoardHudFacts facts;
        if (play != NO_LESSON)
            facts.lessonAllowsPlay = [&asked, play](const VOR::CObject& card) { return asked.push_back(&card), play == YES; };
        if (prompt != NO_LESSON)
            facts.lessonPrompt = [&asked, prompt](const VOR::CObject& card) { return asked.push_back(&card), prompt == YES; };
        return facts;
    };

    GFX::CardRow& hand = Table().GetHandRow(0);
    ASSERT_TRUE(hand.Begin(ash, VOR::ZONE_HAND));
    hand.state = GFX::CardRow::STATE_HAND_ZOOMED;
    ASSERT_NE(hand.GetSelectedCard(), nullptr);
    ASSERT_EQ(&hand.GetSelectedCard()->Object(), volley);
    const struct {
        Say say;
        int32_t primary;
    } plays[] = {{NO_LESSON, 44}, {YES, 44}, {NO, -1}};
    for (const auto& c : plays) {
        SCOPED_TRACE(c.say);
        asked.clear();
        Render(factsFor(c.say, NO_LESSON));
        EXPECT_EQ(HudManager::GetPlayCardControl(frame.panel), c.primary);
        EXPECT_EQ(asked, c.say == NO_LESSON ? std::vector<const VOR::CObject*>{} : std::vector<const VOR::CObject*>{volley});
    }
    hand.state = GFX::CardRow::STATE_HAND;

    shaman->ClearSummoningSickness();
    Table().GetReticule(0).MoveTo(Table().FindEntityForCard(*brute), 1.0f);
    ZoomOnTable(shaman);
    // No question open: a prompt is no choice.
    Render(factsFor(NO_LESSON, YES));
    EXPECT_FALSE(frame.panel.tutorialPromptShown);
    EXPECT_EQ(HudManager::GetPlayCardControl(frame.panel), -1);
    ASSERT_TRUE(shaman->GetAbilitySet().GetOwn()[0]->Activate(ash));
    for (int i = 0; i < 10 && ash->GetQuerySlots().GetTargetQuery() == nullptr; ++i) Work();
    ASSERT_NE(ash->GetQuerySlots().GetTargetQuery(), nullptr);
    const struct {
        Say say;
        int32_t primary;
    } prompts[] = {{NO_LESSON, -1}, {YES, 51}, {NO, -1}};
    for (const auto& c : prompts) {
        SCOPED_TRACE(c.say);
        asked.clear();
        Render(factsFor(NO_LESSON, c.say));
        EXPECT_EQ(frame.panel.tutorialPromptShown, c.say == YES);
        EXPECT_EQ(HudManager::GetPlayCardControl(frame.panel), c.primary);
        EXPECT_EQ(asked, c.say == NO_LESSON ? std::vector<const VOR::CObject*>{} : std::vector<const VOR::CObject*>{brute});
    }
}

// The ability buttons sit on the zoomed card's texts where the board places them: the shaman's
// tap ability's text entry (entry 0) at its projected centre, as wide as the text box and as
// high as the larger of the entry and the button; an entry outside the text window hides the
// button (still registered); without a place the button stands in the panel's column.
TEST_F(BoardHudFrameTest, AbilityButtonsSitOnTheCardsTexts)
{
    VOR::CObject* shaman = Get("shaman");
    shaman->ClearSummoningSickness();
    ZoomOnTable(shaman);
    std::vector<int32_t> asked;
    GFX::HudEntryAnchor place;
    place.x = 700.0f, place.y = 400.0f, place.height = 90.0f, place.width = 500.0f;
    GFX::BoardHudFacts facts;
    facts.anchor = [&](const GFX::CCard& card, int32_t entry, GFX::HudEntryAnchor& out) {
        EXPECT_EQ(&card.Object(), shaman);
        asked.push_back(entry);
        out = place;
        return true;
    };
    EXPECT_EQ(Render(facts).count(62), 1u);
    EXPECT_EQ(asked, std::vector<int32_t>{0});
    ASSERT_TRUE(frame.abilities[0].anchored);
    const float s = 720.0f / 1080.0f;
    const std::array<float, 4> r = hud.AbilityRect(0);
    EXPECT_NEAR(r[2], 500.0f * s, 1e-3f) << "as wide as the text box";
    EXPECT_NEAR(r[0], 700.0f - 0.5f * r[2], 1e-3f);
    EXPECT_GE(r[3], 90.0f * s);
    EXPECT_GE(r[1], 400.0f - 0.5f * r[3]) << "centred on the entry, lowered by the padding";
    EXPECT_LE(r[1], 400.0f);
    EXPECT_FLOAT_EQ(hud.DefaultArrowX(), 1070.0f);

    place.shown = false;
    EXPECT_EQ(Render(facts).count(62), 1u) << "registered, hidden";
    EXPECT_FALSE(frame.abilities[0].badgeShown);
    ASSERT_NE(hud.GetButtonState(62), nullptr);
    EXPECT_EQ(*hud.GetButtonState(62), HudManager::BUTTON_HIDDEN);

    facts.anchor = [](const GFX::CCard&, int32_t, GFX::HudEntryAnchor&) { return false; };
    EXPECT_EQ(Render(facts).count(62), 1u);
    EXPECT_FALSE(frame.abilities[0].anchored);
    EXPECT_EQ(hud.AbilityRect(0)[2], 0.0f) << "in the panel's column";
}

// The zoomed card's rules text longer than its window gets the scroll bar, its thumb placed by
// the text's scroll; a text that fits, or none known, gets none.
TEST_F(BoardHudFrameTest, ALongCardTextGetsTheScrollBar)
{
    ZoomOnTable(Get("shaman"));
    const struct {
        bool known;
        float height, scroll;
        bool bar;
    } cases[] = {{false, 0.0f, 0.0f, false}, {true, 0.2f, 0.0f, false}, {true, 0.6f, 0.0f, true}, {true, 0.6f, 0.3f, true}};
    float thumbAtTop = -1.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        GFX::BoardHudFacts facts;
        facts.text = [&c](const GFX::CCard&, float& height, float& visible, float& scroll) {
            height = c.height, visible = 0.26f, scroll = c.scroll;
            return c.known;
        };
        Render(facts);
        EXPECT_FLOAT_EQ(frame.textHeight, c.known ? c.height : 0.0f);
        const auto& rects = hud.ScrollBarRects();
        EXPECT_EQ(rects[0][2] > 0.0f, c.bar) << "the track";
        if (c.bar && c.scroll == 0.0f)
            thumbAtTop = rects[3][1];
        if (c.bar && c.scroll > 0.0f) {
            EXPECT_GT(rects[3][1], thumbAtTop) << "scrolled, the thumb moves down";
        }
    }
}

// The tooltip's card texts from the rules, through the services as the tooltip asks for them (the
// card model): the shaman's title, cost, type line and its tap ability's rules text; a land's
// basic mana ability has no text line.
TEST_F(BoardHudFrameTest, TooltipCardTextsFromTheRules)
{
    GFX::RulesTooltipServices services({});
    GFX::TooltipCardTexts texts;
    ASSERT_TRUE(services.CardTexts(presentation.FindCard(*Get("shaman")), texts));
    EXPECT_EQ(texts.name, L"Sparkwright Shaman");
    EXPECT_EQ(texts.cost, L"{2}{R}");
    EXPECT_NE(texts.typeLine.find(L"Creature"), std::wstring::npos) << std::string(texts.typeLine.begin(), texts.typeLine.end());
    ASSERT_EQ(texts.badges.size(), 1u);
    EXPECT_EQ(texts.badges[0].first, L"{T}: Sparkwright Shaman deals 1 damage to target creature or player.");
    EXPECT_FALSE(texts.badges[0].second);
    ASSERT_TRUE(services.CardTexts(presentation.FindCard(*Get("m1")), texts));
    EXPECT_EQ(texts.name, L"Mountain");
    EXPECT_TRUE(texts.cost.empty() || texts.cost == L"{0}") << std::string(texts.cost.begin(), texts.cost.end());
    EXPECT_FALSE(services.CardTexts(nullptr, texts));
}

} // namespace
