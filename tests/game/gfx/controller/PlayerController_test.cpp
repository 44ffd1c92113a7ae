// The player controller over our default bindings, fed by recorded input scripts: the consumer
// order of a seat's input, the start press and the pause-suppress flag, the held controls, the
// strongest direction, the gate of the input pass, the pending reticule move, the scroll-arrow
// grid, our flow controls against the rules' states, the HUD action table and the control prompts.
#include "game/gfx/controller/PlayerController.h"

#include "engine/input/InputTestSupport.h"
#include "game/gfx/InputScript.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/hud/HintManager.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Player.h"
#include "tests/game/gfx/hud/MessageBoxFixture.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GFX::ControllerSeat;
using GFX::PlayerController;
using gfx_test::InputScript;
namespace Control = GFX::Control;

// Records every call that leaves the controller.
class RecordingHooks : public GFX::IControllerHooks {
public:
    GFX::ControllerGate gate;
    float now = 10.0f;
    std::vector<ControllerSeat> seats{ControllerSeat{0, nullptr, 0, 0}};
    bool contextMenu = false, boxOpen = false, hintPlayer = false, hudItems = false, hudTakes = true;
    std::vector<int32_t> boxTakes; // the controls an open box consumes
    int32_t step = 0;
    bool canInterruptCancel = false, canInterrupt = false, canFinishMain = false, canFinishAttackers = false,
         canFinishBlockers = false, combatRunning = false, tutorialAllows = true;
    int32_t zoomState = 0;
    int32_t pauses = 0;
    std::vector<std::string> log;

    GFX::ControllerGate Gate() const override { return gate; }
    float Now() const override { return now; }
    void TogglePause() override { ++pauses; }
    int32_t LocalSeats(std::array<ControllerSeat, 4>& out) const override
    {
        for (size_t i = 0; i < seats.size(); ++i)
            out[i] = seats[i];
        return int32_t(seats.size());
    }
    bool IsContextMenuOpen() const override { return contextMenu; }
    void ContextMenuInput(const ControllerSeat&) override { log.push_back("context"); }
    bool HasOpenBoxFor(const ControllerSeat&) const override { return boxOpen; }
    bool MessageBoxInput(int32_t control, const ControllerSeat&) override
    {
        log.push_back("box " + std::to_string(control));
        return std::find(boxTakes.begin(), boxTakes.end(), control) != boxTakes.end();
    }
    bool IsHintPlayer(const ControllerSeat&) const override { return hintPlayer; }
    void DismissHintBox(const ControllerSeat&, bool dontShow) override { log.push_back(dontShow ? "hint never" : "hint"); }
    bool HudHasItems(const ControllerSeat&) const override { return hudItems; }
    bool HudButtonControl(const ControllerSeat&) override
    {
        log.push_back("hud");
        return hudTakes;
    }
    bool IsCombatPresentationRunning() const override { return combatRunning; }
    void SkipCombatPresentation(const ControllerSeat&) override { log.push_back("skip combat"); }
    bool assigning = false; // the person's damage assignment runs (continue ends it)
    bool CombatPanelControl(const ControllerSeat&, int32_t control) override
    {
        log.push_back("combat " + std::to_string(control));
        return control != Control::FLOW_CONTINUE || assigning;
    }
    int32_t DeclarationStep() const override { return step; }
    bool IsActiveTeam(const ControllerSeat&) const override { return true; }
    bool CanInterrupt(const ControllerSeat&, bool cancel) const override { return cancel ? canInterruptCancel : canInterrupt; }
    void Interrupt(const ControllerSeat&, bool cancel) override { log.push_back(cancel ? "interrupt cancel" : "interrupt"); }
    bool CanFinishMain(const ControllerSeat&) const override { return canFinishMain; }
    void FinishMain(const ControllerSeat&) override { log.push_back("finish main"); }
    bool CanFinishDeclaringAttackers(const ControllerSeat&) const override { return canFinishAttackers; }
    void FinishDeclaringAttackers(const ControllerSeat&, bool) override { log.push_back("finish attackers"); }
    bool CanFinishDeclaringBlockers(const ControllerSeat&) const override { return canFinishBlockers; }
    void FinishDeclaringBlockers(const ControllerSeat&, bool) override { log.push_back("finish blockers"); }
    bool TutorialAllows(int32_t, const ControllerSeat&) const override { return tutorialAllows; }
    void MarkActionTime(const ControllerSeat&) override {}
    bool HandControl(const ControllerSeat&, int32_t control, float) override
    {
        log.push_back("hand " + std::to_string(control));
        return true;
    }
    bool TableControl(const ControllerSeat&, int32_t control, float) override
    {
        log.push_back("table " + std::to_string(control));
        // Taking back a target's choice acts only while a target question has one.
        return control != Control::FLOW_REMOVE_SELECTION || choiceToTakeBack;
    }
    bool choiceToTakeBack = false;
    bool resultToShow = true;
    bool ShowEndGameResult() override
    {
        log.push_back("the result");
        return resultToShow;
    }
    void RunHudAction(const ControllerSeat&, int32_t handler, int32_t ability) override
    {
        log.push_back("action " + std::to_string(handler) + " " + std::to_string(ability));
    }
    int32_t ZoomRecordState(const ControllerSeat&) const override { return zoomState; }
    bool mulliganOpen = false;
    int32_t asker = -1;
    int32_t QueryAskerSeat() const override { return asker; }
    bool MulliganOpen() const override { return mulliganOpen; }
    bool TakeMulligan(const ControllerSeat&) override
    {
        log.push_back("mulligan");
        return true;
    }
    bool KeepHand(const ControllerSeat&) override
    {
        log.push_back("keep");
        return true;
    }
    // The played cards: the handlers compare these cards, never look into them.
    VOR::CObject* recent = nullptr;
    VOR::CObject* lastCard = nullptr;
    int32_t lastSeat = -1;
    bool lastRecent = false;
    VOR::CObject* RecentlyPlayedCard(const ControllerSeat&) const override { return recent; }
    void ClearRecentlyPlayed(const ControllerSeat&) override
    {
        log.push_back("clear recent");
        recent = nullptr;
    }
    bool ZoomInRecentlyPlayed(const ControllerSeat&) override
    {
        log.push_back("zoom recent");
        return true;
    }
    int32_t LastPlayedSeat() const override { return lastSeat; }
    VOR::CObject* LastPlayedCard() const override { return lastCard; }
    bool IsLastPlayedRecent() const override { return lastRecent; }
    bool GetLastPlayedCard(const ControllerSeat&) override
    {
        log.push_back("get last");
        return true;
    }
    bool StepLastPlayed(const ControllerSeat&, int32_t direction) override
    {
        log.push_back("step " + std::to_string(direction));
        return true;
    }
    bool ZoomOutLastPlayed(const ControllerSeat&) override
    {
        log.push_back("zoom out last");
        return true;
    }
    void PlaySound(int32_t event) override { log.push_back("sound " + std::to_string(event)); }
    bool CycleZoomAbility(const ControllerSeat&, bool backwards) override
    {
        log.push_back(backwards ? "cycle up" : "cycle down");
        return true;
    }
    bool duelOver = false;
    bool IsDuelOver() const override { return duelOver; }
};

// Stands for a rules object the handlers only compare.
VOR::CObject* Card(int32_t n)
{
    static char cards[4];
    return reinterpret_cast<VOR::CObject*>(&cards[n & 3]);
}

class PlayerControllerTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        ASSERT_TRUE(gfx_test::LoadOurBindings());
        controller.Setup(0);
    }
    void TearDown() override
    {
        InputFixture::TearDown();
    }
    // Frames first..last of the script at 30 frames a second; the controls sent, frame by frame.
    std::vector<PlayerController::SentControl> Run(InputScript& script, int64_t last, int64_t first = 1)
    {
        std::vector<PlayerController::SentControl> sent;
        for (int64_t frame = first; frame <= last; ++frame) {
            script.Apply(frame);
            hooks.now += 1.0f / 30.0f;
            controller.Update();
            sent.insert(sent.end(), controller.SentThisFrame().begin(), controller.SentThisFrame().end());
        }
        return sent;
    }
    static std::vector<int32_t> Ids(const std::vector<PlayerController::SentControl>& sent)
    {
        std::vector<int32_t> ids;
        for (const auto& s : sent)
            ids.push_back(s.control);
        return ids;
    }
    RecordingHooks hooks;
    PlayerController controller{hooks};
};

TEST_F(PlayerControllerTest, EachPressGoesToTheFirstConsumerThatTakesTheSeat)
{
    const struct {
        const char* name;
        bool contextMenu, box, hint, hud;
        std::vector<std::string> log;
    } cases[] = {
        // The context menu and the HUD items read the seat every frame (three here); the press
        // reaches nothing else.
        {"context menu first", true, true, true, true, {"context", "context", "context"}},
        {"then the seat's box", false, true, true, true, {"box 115"}},
        // The hint box takes the press it answers; it holds the seat no longer: in the frames it
        // takes nothing the HUD items read the seat.
        {"then the hint box", false, false, true, true, {"box 115", "hud", "hud"}},
        {"then the HUD items", false, false, false, true, {"hud", "hud", "hud"}},
        {"then the controller's polls", false, false, false, false, {"table 139"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.log.clear();
        hooks.contextMenu = c.contextMenu;
        hooks.boxOpen = c.box;
        hooks.hintPlayer = c.hint;
        hooks.hudItems = c.hud;
        hooks.boxTakes = {Control::MB_CONFIRM};
        InputScript script("1 0 key PC_RETURN down\n2 0 key PC_RETURN up\n");
        Run(script, 3);
        EXPECT_EQ(hooks.log, c.log);
    }
}

// The hint box (passive: no box of the seat holds its input) takes its own keys: confirm (its
// OK) when no box takes it, continue, do-not-show-again (which does not also pause). Any other
// press goes on to the seat's polls as if no hint were up.
TEST_F(PlayerControllerTest, TheHintBoxTakesItsOwnKeysAndPassesTheRest)
{
    const struct {
        const char* key;
        std::vector<std::string> log;
    } cases[] = {
        {"PC_RETURN", {"box 115", "hint"}},
        {"PC_SPACE", {"hint"}},
        {"PC_ESC", {"hint never"}},
        {"PC_LEFT", {"box 113", "table 52"}}, // the box does not take the arrow: the reticule moves
        {"PC_A", {}},                         // no declaration runs: nothing to do, nothing taken
        {"PC_E", {"finish main"}},
    };
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        hooks.log.clear();
        hooks.hintPlayer = true;
        hooks.boxOpen = false;
        hooks.boxTakes.clear();
        hooks.canFinishMain = true;
        const int32_t pausesBefore = hooks.pauses;
        InputScript script;
        script.Tap(frame, 0, InputScript::DEVICE_KEY, c.key);
        Run(script, frame + 3, frame);
        EXPECT_EQ(hooks.log, c.log);
        EXPECT_EQ(hooks.pauses, pausesBefore) << "the hint's key does not also pause";
        frame += 4;
    }
}

// While the combat panel runs (no box of the seat open) its keys reach the damage assignment:
// the arrows pick the creature, up and down move a point, Return ends it; continue ends a running
// assignment, else skips the fight's animations; the table's keys do nothing meanwhile.
TEST_F(PlayerControllerTest, TheCombatPanelTakesTheDamageAssignmentKeys)
{
    const std::string continued = "combat " + std::to_string(Control::FLOW_CONTINUE);
    const struct {
        const char* key;
        bool assigning;
        std::vector<std::string> log;
    } cases[] = {
        {"PC_LEFT", true, {"combat " + std::to_string(Control::MB_LEFT)}},
        {"PC_RIGHT", true, {"combat " + std::to_string(Control::MB_RIGHT)}},
        {"PC_UP", true, {"combat " + std::to_string(Control::FLOW_ASSIGN_DAMAGE)}},
        {"PC_DOWN", true, {"combat " + std::to_string(Control::FLOW_UNASSIGN_DAMAGE)}},
        {"PC_RETURN", true, {"combat " + std::to_string(Control::FLOW_END_DAMAGE_ASSIGNMENT)}},
        {"PC_SPACE", true, {continued}},
        {"PC_SPACE", false, {continued, "skip combat"}},
        {"PC_A", true, {}},
    };
    hooks.combatRunning = true;
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.assigning ? ", assigning" : ""));
        hooks.log.clear();
        hooks.assigning = c.assigning;
        InputScript script;
        script.Tap(frame, 0, InputScript::DEVICE_KEY, c.key);
        Run(script, frame + 3, frame);
        EXPECT_EQ(hooks.log, c.log);
        frame += 4;
    }
    // A hint box shown over the fight takes its own keys (continue closes it, the fight goes on);
    // the others still reach the panel.
    const struct {
        const char* key;
        std::vector<std::string> log;
    } hinted[] = {
        {"PC_SPACE", {"hint"}},
        {"PC_ESC", {"hint never"}},
        {"PC_RETURN", {"box 115", "hint"}},
        {"PC_UP", {"combat " + std::to_string(Control::FLOW_ASSIGN_DAMAGE)}},
    };
    hooks.hintPlayer = true;
    hooks.assigning = true;
    for (const auto& c : hinted) {
        SCOPED_TRACE(std::string(c.key) + " under a hint box");
        hooks.log.clear();
        InputScript script;
        script.Tap(frame, 0, InputScript::DEVICE_KEY, c.key);
        Run(script, frame + 3, frame);
        EXPECT_EQ(hooks.log, c.log);
        frame += 4;
    }
    hooks.hintPlayer = false;
    // A box of the seat open over the panel takes its keys instead.
    hooks.log.clear();
    hooks.boxOpen = true;
    InputScript boxed;
    boxed.Tap(frame, 0, InputScript::DEVICE_KEY, "PC_RETURN");
    Run(boxed, frame + 3, frame);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"box 115"});
}

TEST_F(PlayerControllerTest, WhileAQueryIsPendingOnlyItsHumanAskerPolls)
{
    const struct {
        const char* name;
        int32_t asker, kind;
        bool polls;
    } cases[] = {
        {"no query", -1, 0, true},
        {"the seat asks", 0, 0, true},
        {"another seat asks", 1, 0, false},
        {"a computer seat asks", 0, 2, false},
        {"a computer seat, no query", -1, 2, true},
    };
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.asker = c.asker;
        hooks.seats = {ControllerSeat{0, nullptr, c.kind, 0}};
        InputScript script;
        script.Tap(frame, 0, InputScript::DEVICE_KEY, "PC_RETURN");
        EXPECT_EQ(!Run(script, frame + 1, frame).empty(), c.polls);
        frame += 2;
    }
}

TEST_F(PlayerControllerTest, ACancelTakenByABoxDoesNotAlsoPause)
{
    hooks.boxOpen = true;
    hooks.boxTakes = {Control::MB_CANCEL};
    InputScript script("1 0 key PC_ESC down\n2 0 key PC_ESC up\n");
    Run(script, 3);
    EXPECT_EQ(hooks.pauses, 0);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"box 116"});
    EXPECT_FALSE(hooks.PauseSuppress()); // cleared by the same frame's start handling

    hooks.boxTakes.clear(); // the box is gone: the next press pauses
    InputScript again("4 0 key PC_ESC down\n5 0 key PC_ESC up\n");
    Run(again, 6, 4);
    EXPECT_EQ(hooks.pauses, 1);
}

TEST_F(PlayerControllerTest, HeldZoomAndMoreInfo)
{
    // Z held for (frames) → the controls sent: zoom-in at the press, zoom-out after a hold of
    // more than 1.0 s.
    const struct {
        int64_t heldFrames;
        std::vector<int32_t> sent;
    } cases[] = {
        {15, {Control::FLOW_ZOOM_IN}},
        {29, {Control::FLOW_ZOOM_IN}},
        {32, {Control::FLOW_ZOOM_IN, Control::FLOW_ZOOM_OUT}},
        {60, {Control::FLOW_ZOOM_IN, Control::FLOW_ZOOM_OUT}},
    };
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heldFrames);
        InputScript script;
        script.Add({frame, 0, InputScript::DEVICE_KEY, "PC_Z", 1.0f});
        script.Add({frame + c.heldFrames, 0, InputScript::DEVICE_KEY, "PC_Z", 0.0f});
        EXPECT_EQ(Ids(Run(script, frame + c.heldFrames + 1, frame)), c.sent);
        frame += c.heldFrames + 2;
    }

    // More info held over 1.0 s while a box opens passes HIDE_INFO to the box.
    hooks.log.clear();
    InputScript info;
    info.Add({frame, 0, InputScript::DEVICE_KEY, "PC_I", 1.0f});
    info.Add({frame + 40, 0, InputScript::DEVICE_KEY, "PC_I", 0.0f});
    Run(info, frame + 5, frame);
    hooks.boxOpen = true;
    Run(info, frame + 41, frame + 6);
    EXPECT_EQ(hooks.log.back(), "box " + std::to_string(Control::MB_HIDE_INFO));
    EXPECT_FALSE(controller.GetHeldTimer(PlayerController::HELD_MORE_INFO, 0).held);
}

// A seat whose input slot stays idle is read without asking the control layer from its second
// idle frame on: a press after idle frames is sent on its frame, a key let go is read as released
// on the first idle frame after it, and a hold begun after idle frames is timed from its press.
TEST_F(PlayerControllerTest, PressesAndReleasesAfterIdleFramesAreEachSeenOnTheirFrame)
{
    const struct {
        const char* key;
        int64_t downFrames;
        std::vector<std::pair<int64_t, int32_t>> sent; // (frame after the idle ones, control)
    } cases[] = {
        {"PC_RETURN", 1, {{0, Control::FLOW_PLAY}}},
        {"PC_LEFT", 1, {{1, Control::GAME_KBD_LEFT}}}, // sent as it is let go
        {"PC_LEFT", 3, {{3, Control::GAME_KBD_LEFT}}},
        {"PC_Z", 40, {{0, Control::FLOW_ZOOM_IN}, {40, Control::FLOW_ZOOM_OUT}}},
    };
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " down " + std::to_string(c.downFrames));
        InputScript script;
        const int64_t pressAt = frame + 6; // six idle frames first
        script.Add({pressAt, 0, InputScript::DEVICE_KEY, c.key, 1.0f});
        script.Add({pressAt + c.downFrames, 0, InputScript::DEVICE_KEY, c.key, 0.0f});
        std::vector<std::pair<int64_t, int32_t>> seen;
        const int64_t last = pressAt + c.downFrames + 6;
        for (int64_t f = frame; f <= last; ++f)
            for (const PlayerController::SentControl& sent : Run(script, f, f)) seen.emplace_back(f - pressAt, sent.control);
        EXPECT_EQ(seen, c.sent);
        frame = last + 1;
    }
}

TEST_F(PlayerControllerTest, OnlyTheStrongestDirectionIsSent)
{
    hooks.seats = {ControllerSeat{0, nullptr, 0, 1}}; // a pad at input slot 1
    const struct {
        float up, down, left, right;
        int32_t sent;
    } cases[] = {
        {0.5f, 0.0f, 0.7f, 0.0f, Control::GAME_LEFT},
        {0.9f, 0.0f, 0.7f, 0.0f, Control::GAME_UP},
        {0.6f, 0.0f, 0.6f, 0.0f, Control::GAME_UP}, // equal: the lower id
        {0.0f, 0.3f, 0.0f, 0.3f, Control::GAME_DOWN},
        {0.0f, 0.0f, 0.0f, 1.0f, Control::GAME_RIGHT},
    };
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        InputScript script;
        const std::pair<const char*, float> axes[] = {{"DPAD_UP", c.up}, {"DPAD_DOWN", c.down}, {"DPAD_LEFT", c.left}, {"DPAD_RIGHT", c.right}};
        for (const auto& [name, value] : axes) {
            script.Add({frame, 1, InputScript::DEVICE_PAD, name, value});
            script.Add({frame + 1, 1, InputScript::DEVICE_PAD, name, 0.0f});
        }
        const auto sent = Run(script, frame, frame);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].control, c.sent);
        Run(script, frame + 1, frame + 1);
        frame += 2;
    }
}

TEST_F(PlayerControllerTest, TheInputPassWaitsForThePlayingState)
{
    const struct {
        const char* name;
        GFX::ControllerGate gate;
        bool runs;
    } cases[] = {
        {"playing", {}, true},
        {"duel flag off", {false, 0, false, false, false, false}, false},
        {"flow state 1", {true, 1, false, false, false, false}, false},
        {"paused", {true, 0, true, false, false, false}, false},
        {"debug menu", {true, 0, false, true, false, false}, false},
        {"attack-all dialogue", {true, 0, false, false, false, true}, false},
    };
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.gate = c.gate;
        InputScript script;
        script.Tap(frame, 0, InputScript::DEVICE_KEY, "PC_RETURN");
        EXPECT_EQ(Run(script, frame + 1, frame).empty(), !c.runs);
        frame += 2;
    }
}

TEST_F(PlayerControllerTest, APendingReticuleMoveWaitsForItsDelay)
{
    GFX::TableView table;
    PlayerController onTable(hooks, &table);
    GFX::TableEntity first, second;
    GFX::Reticule& reticule = table.GetReticule(0);
    reticule.MoveTo(&first, hooks.now);
    reticule.SetPending(&second);
    hooks.now += 0.30f;
    onTable.Update();
    EXPECT_EQ(reticule.Current(), &first);
    hooks.now += 0.06f; // 0.36 s since the last move
    onTable.Update();
    EXPECT_EQ(reticule.Current(), &second);
    EXPECT_EQ(reticule.Previous(), &first);
    EXPECT_FALSE(reticule.MovePending());
}

TEST_F(PlayerControllerTest, ScrollArrowsSitOnTheGrid)
{
    EXPECT_EQ(PlayerController::ArrowHotspotIds(PlayerController::ARROWS_LAST_PLAYED), std::make_pair(29, 30));
    EXPECT_EQ(PlayerController::ArrowHotspotIds(PlayerController::ARROWS_HAND), std::make_pair(31, 32));
    EXPECT_EQ(PlayerController::ArrowHotspotIds(PlayerController::ARROWS_BROWSER), std::make_pair(33, 34));
    EXPECT_EQ(PlayerController::ArrowHotspotIds(PlayerController::ARROWS_NONE), std::make_pair(29, 30));
    const struct {
        float w, h;
        int32_t dx, dy;
        float x, y;
    } cases[] = {
        {1440, 1080, -600, 200, 120, 740},
        {1920, 1080, 720, -90, 1920, 450},
        {1280, 720, 144, 108, 768, 432},
    };
    for (const auto& c : cases) {
        const auto [x, y] = PlayerController::ArrowPoint(c.w, c.h, c.dx, c.dy);
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
    }
}

TEST_F(PlayerControllerTest, FlowControlsGiveTheStepOfTheContinueAction)
{
    const ControllerSeat seat{0, nullptr, 0, 0};
    const struct {
        const char* name;
        int32_t control;
        bool interruptCancel, finishMain, finishAttackers, finishBlockers, tutorial;
        bool acted;
        std::vector<std::string> log;
    } cases[] = {
        {"finish main", Control::FLOW_FINISH_MAIN, false, true, false, false, true, true, {"finish main"}},
        {"finish main answers an interrupt first", Control::FLOW_FINISH_MAIN, true, true, false, false, true, true, {"interrupt cancel"}},
        {"finish main refused", Control::FLOW_FINISH_MAIN, false, false, true, true, true, false, {}},
        {"a lesson holds the step", Control::FLOW_FINISH_MAIN, false, true, false, false, false, true, {}},
        {"finished attacking", Control::FLOW_FINISHED_DECLARING_ATTACKERS, false, true, true, false, true, true, {"finish attackers"}},
        {"skip attacking", Control::FLOW_SKIP_ATTACKING, false, false, true, false, true, true, {"finish attackers"}},
        {"attackers not finishable", Control::FLOW_FINISHED_DECLARING_ATTACKERS, false, true, false, true, true, false, {}},
        {"finished blocking", Control::FLOW_FINISHED_DECLARING_BLOCKERS, false, false, false, true, true, true, {"finish blockers"}},
        {"skip blocking", Control::FLOW_SKIP_BLOCKING, false, false, false, true, true, true, {"finish blockers"}},
        {"blockers not finishable", Control::FLOW_SKIP_BLOCKING, false, false, true, false, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.log.clear();
        hooks.canInterruptCancel = c.interruptCancel;
        hooks.canFinishMain = c.finishMain;
        hooks.canFinishAttackers = c.finishAttackers;
        hooks.canFinishBlockers = c.finishBlockers;
        hooks.tutorialAllows = c.tutorial;
        EXPECT_EQ(controller.OnControl(seat, c.control, 0.0f), c.acted);
        EXPECT_EQ(hooks.log, c.log);
    }

    // Polled from the pad: R2 finishes the main phase; in the declare-attackers step the same
    // button finishes the declaration and nothing else.
    hooks.log.clear();
    hooks.canInterruptCancel = false;
    hooks.canFinishMain = true;
    hooks.tutorialAllows = true;
    hooks.seats = {ControllerSeat{0, nullptr, 0, 1}};
    InputScript script;
    script.Tap(1, 1, InputScript::DEVICE_PAD, "R2");
    Run(script, 2);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"finish main"});
    hooks.log.clear();
    hooks.step = 1;
    hooks.canFinishAttackers = true;
    InputScript declare;
    declare.Tap(3, 1, InputScript::DEVICE_PAD, "R2");
    Run(declare, 4, 3);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"finish attackers"});
}

// The pad's B takes back a target question's last choice; a press that took one back is spent
// (the browser's close, the way back to the hand and GAME_B do not read it), one that found none
// goes on to them. The keyboard's Delete does only the taking back.
TEST_F(PlayerControllerTest, APressThatTookBackATargetIsSpent)
{
    hooks.seats = {ControllerSeat{0, nullptr, 0, 1}};
    const auto sentBy = [&](const char* device, const char* input, bool choice) {
        hooks.choiceToTakeBack = choice;
        InputScript script;
        static int64_t frame = 1;
        frame += 4;
        script.Tap(frame, device == std::string("pad") ? 1 : 0, device == std::string("pad") ? InputScript::DEVICE_PAD : InputScript::DEVICE_KEY,
                   input);
        return Ids(Run(script, frame + 1, frame));
    };
    const auto has = [](const std::vector<int32_t>& ids, int32_t control) { return std::count(ids.begin(), ids.end(), control) > 0; };
    const std::vector<int32_t> spent = sentBy("pad", "BUT_B", true);
    EXPECT_TRUE(has(spent, Control::FLOW_REMOVE_SELECTION));
    for (const int32_t control : {Control::FLOW_RESET_RETICULE, Control::FLOW_CLOSE_BROWSER, Control::GAME_B})
        EXPECT_FALSE(has(spent, control)) << control;
    const std::vector<int32_t> passed = sentBy("pad", "BUT_B", false);
    EXPECT_TRUE(has(passed, Control::FLOW_REMOVE_SELECTION));
    EXPECT_TRUE(has(passed, Control::FLOW_RESET_RETICULE)) << "no choice to take back: the reticule goes back to the hand";
    const std::vector<int32_t> key = sentBy("keys", "PC_DELETE", true);
    EXPECT_EQ(key, std::vector<int32_t>{Control::FLOW_REMOVE_SELECTION});
}

// The end-game menu control asks for the ended duel's result now, only once the duel is over;
// polled at the duel's end from the keyboard's Return, not while its table is looked at (the
// seat's input waits then).
TEST_F(PlayerControllerTest, TheEndGameMenuControlAsksForTheEndedDuelsResult)
{
    const ControllerSeat seat{0, nullptr, 0, 0};
    const struct {
        const char* name;
        bool over, result, acted;
        size_t asked;
    } cases[] = {
        {"the duel over, its result decided", true, true, true, 1},
        {"over, no result to show yet", true, false, false, 1},
        {"the duel goes on", false, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.log.clear();
        hooks.duelOver = c.over;
        hooks.resultToShow = c.result;
        EXPECT_EQ(controller.OnControl(seat, Control::FLOW_END_GAME_MENU, 0.0f), c.acted);
        EXPECT_EQ(hooks.log.size(), c.asked);
    }
    hooks.duelOver = true;
    hooks.resultToShow = true;
    hooks.seats = {seat};
    for (const bool viewed : {false, true}) {
        SCOPED_TRACE(viewed ? "its table looked at" : "over");
        hooks.log.clear();
        hooks.gate.endGameViewed = viewed;
        InputScript script;
        static int64_t frame = 1;
        frame += 4;
        script.Tap(frame, 0, InputScript::DEVICE_KEY, "PC_RETURN");
        Run(script, frame + 1, frame);
        EXPECT_EQ(hooks.log, viewed ? std::vector<std::string>{} : std::vector<std::string>{"the result"});
    }
}

// The legend lives for the controller's frame: the declaration's prompt (attack with all) is gone
// by the end of the first frame after its step, never left over into the second main phase; it
// names the keyboard's keys for a seat at the keyboard and the pad's button for a seat on a pad.
TEST_F(PlayerControllerTest, TheLegendLastsItsFrameAndNamesTheDeviceInUse)
{
    controller.Prompts().SetTextLookup([](const std::string& name) { return L"<" + std::wstring(name.begin() + 8, name.end()) + L">"; });
    const auto lines = [&] {
        std::vector<std::wstring> out;
        controller.Prompts().Lines(out);
        return out;
    };
    InputScript idle;
    hooks.step = 1; // declaring attackers, at the keyboard's slot
    Run(idle, 2);
    EXPECT_FALSE(controller.Prompts().Gamepad());
    EXPECT_EQ(lines(), std::vector<std::wstring>{L"Ctrl+A: <FLOW_ATTACK_ALL>"});
    hooks.step = 0; // the second main phase
    Run(idle, 3, 3);
    EXPECT_TRUE(lines().empty()) << "a declaration's prompt left over";
    // The pointer moved: the mouse's words (attack-all has no click: its keys), until a key goes
    // down; a key held from before changes nothing.
    hooks.step = 1;
    controller.Pointer().moved = true;
    Run(idle, 4, 4);
    controller.Pointer().moved = false;
    EXPECT_EQ(controller.Prompts().GetDevice(), GFX::ControlPrompts::DEVICE_MOUSE);
    EXPECT_EQ(lines(), std::vector<std::wstring>{L"Ctrl+A: <FLOW_ATTACK_ALL>"});
    Run(idle, 6, 5);
    EXPECT_EQ(controller.Prompts().GetDevice(), GFX::ControlPrompts::DEVICE_MOUSE) << "no key went down";
    InputScript key;
    key.Tap(7, 0, InputScript::DEVICE_KEY, "PC_J"); // nothing of the duel's
    Run(key, 8, 7);
    EXPECT_EQ(controller.Prompts().GetDevice(), GFX::ControlPrompts::DEVICE_KEYBOARD);
    hooks.step = 0;
    Run(idle, 10, 9);
    // A seat on the pad's slot: its button.
    hooks.seats = {ControllerSeat{0, nullptr, 0, 1}};
    hooks.step = 1;
    InputScript pad;
    pad.Tap(12, 1, InputScript::DEVICE_PAD, "L1"); // nothing of the duel's: the pad in use
    Run(pad, 14, 11);
    EXPECT_TRUE(controller.Prompts().Gamepad());
    EXPECT_EQ(lines(), std::vector<std::wstring>{L"RB: <FLOW_ATTACK_ALL>"});
}

TEST_F(PlayerControllerTest, TheHudActionTable)
{
    using P = PlayerController;
    std::vector<int32_t> expected(P::HUD_ACTION_COUNT, -1);
    auto set = [&](int32_t first, int32_t last, int32_t handler) {
        for (int32_t id = first; id <= last; ++id)
            expected[size_t(id - 38)] = handler;
    };
    set(38, 38, P::HUD_TIMER);
    set(39, 39, P::HUD_CONTINUE);
    set(40, 41, P::HUD_NONE);
    set(42, 42, P::HUD_SCROLL_UP);
    set(43, 43, P::HUD_SCROLL_DOWN);
    set(44, 44, P::HUD_PLAY_CARD);
    set(45, 46, P::HUD_ZOOM_OUT_HAND);
    set(47, 47, P::HUD_MORE_INFO_HAND);
    set(48, 48, P::HUD_CHOOSE_BROWSER_CARD);
    set(49, 49, P::HUD_ZOOM_OUT_BROWSER);
    set(50, 50, P::HUD_MORE_INFO_BROWSER);
    set(51, 52, P::HUD_ACTIVATE);
    set(53, 53, P::HUD_ZOOM_OUT_TABLE);
    set(54, 54, P::HUD_MORE_INFO_TABLE);
    set(55, 55, P::HUD_ZOOM_OUT_RECENT);
    set(56, 56, P::HUD_MORE_INFO_RECENT);
    set(57, 57, P::HUD_ZOOM_OUT_LAST_PLAYED);
    set(58, 58, P::HUD_MORE_INFO_LAST_PLAYED);
    set(59, 60, P::HUD_PLANAR_DIE);
    set(61, 61, P::HUD_ACTIVATE_SELECTED);
    set(62, 81, P::HUD_ABILITY);
    set(82, 83, P::HUD_NONE);
    set(84, 84, P::HUD_BLOCK_AND_ZOOM_OUT);
    set(85, 85, P::HUD_BLOCK_AND_RETURN);
    const ControllerSeat seat{0, nullptr, 0, 0};
    for (int32_t id = 38; id <= 85; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(P::HudHandlerOf(id), expected[size_t(id - 38)]);
        hooks.log.clear();
        const bool result = controller.HandleControl(seat, id);
        // 38 and 39 find nothing to do here (no interrupt, no step to finish).
        const bool none = expected[size_t(id - 38)] == P::HUD_NONE || id == 38 || id == 39;
        EXPECT_EQ(result, !none);
    }
    for (int32_t id : {0, 37, 86, 139, 233})
        EXPECT_FALSE(controller.HandleControl(seat, id)) << id;
    for (int32_t id : {62, 72}) {
        hooks.log.clear();
        controller.HandleControl(seat, id);
        EXPECT_EQ(hooks.log, std::vector<std::string>{"action " + std::to_string(P::HUD_ABILITY) + " 0"});
    }
    hooks.log.clear();
    controller.HandleControl(seat, 81);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"action " + std::to_string(P::HUD_ABILITY) + " 9"});
    hooks.zoomState = 6; // a busy zoom record activates nothing
    EXPECT_FALSE(controller.HandleControl(seat, 61));
    EXPECT_FALSE(controller.HandleControl(seat, 70));
    hooks.zoomState = 0;

    // 38 interrupts when the seat may; 39 ends the person's damage assignment, else skips a
    // running combat presentation, first.
    hooks.log.clear();
    hooks.canInterrupt = true;
    EXPECT_TRUE(controller.HandleControl(seat, 38));
    hooks.combatRunning = true;
    hooks.canFinishMain = true;
    EXPECT_TRUE(controller.HandleControl(seat, 39));
    const std::string continued = "combat " + std::to_string(Control::FLOW_CONTINUE);
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"interrupt", continued, "skip combat"}));
    hooks.log.clear();
    hooks.assigning = true;
    EXPECT_TRUE(controller.HandleControl(seat, 39));
    EXPECT_EQ(hooks.log, std::vector<std::string>{continued});
    hooks.assigning = false;

    // Once the duel is over 39 is taken and reaches neither the combat presentation nor a step.
    hooks.log.clear();
    hooks.duelOver = true;
    EXPECT_TRUE(controller.HandleControl(seat, 39));
    EXPECT_TRUE(hooks.log.empty());
    hooks.duelOver = hooks.combatRunning = hooks.canFinishMain = hooks.canInterrupt = false;
}

// A card another player played, shown to the seat: zoom in is the zoom request's, dismiss lets it
// go (sounds 39 and 8, pause-suppress) and passes the press on, an interrupt the rules allow
// responds and passes it on; within 0.6 s of a change of the last-played display both are
// refused and the press is spent; without a shown card every control passes on. HUD actions 38
// and 39 interrupt on it and dismiss it before their other steps.
TEST_F(PlayerControllerTest, TheRecentlyPlayedCardsControls)
{
    const ControllerSeat seat{0, nullptr, 0, 0};
    const struct {
        const char* name;
        bool shown, tooSoon, canInterrupt;
        int32_t control;
        bool consumed, suppress;
        std::vector<std::string> log;
    } cases[] = {
        {"no card shown", false, false, true, Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED, false, false, {}},
        {"zoom in", true, false, false, Control::FLOW_ZOOM_IN, true, false, {"zoom recent"}},
        {"dismiss", true, false, false, Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED, false, true, {"sound 39", "sound 8", "clear recent"}},
        {"dismiss too soon", true, true, false, Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED, true, false, {}},
        {"interrupt", true, false, true, Control::FLOW_INTERRUPT, false, false, {"interrupt", "clear recent"}},
        {"interrupt refused", true, false, false, Control::FLOW_INTERRUPT, true, false, {}},
        {"interrupt too soon", true, true, true, Control::FLOW_INTERRUPT, true, false, {}},
        {"zoom out while not zoomed", true, false, false, Control::FLOW_ZOOM_OUT, true, false, {}},
        {"another control", true, false, true, Control::FLOW_PLAY, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.log.clear();
        hooks.recent = c.shown ? Card(0) : nullptr;
        hooks.lastRecent = c.tooSoon;
        hooks.canInterrupt = c.canInterrupt;
        hooks.PauseSuppress() = false;
        EXPECT_EQ(controller.HandleRecentlyPlayedControl(seat, c.control), c.consumed);
        EXPECT_EQ(hooks.log, c.log);
        EXPECT_EQ(hooks.PauseSuppress(), c.suppress);
    }
    hooks.lastRecent = false;
    hooks.canInterrupt = true;
    hooks.canFinishMain = true;
    for (const auto& [id, log] : {std::pair<int32_t, std::vector<std::string>>{38, {"interrupt", "clear recent"}},
                                  {39, {"sound 39", "sound 8", "clear recent"}}}) {
        hooks.log.clear();
        hooks.recent = Card(0);
        EXPECT_TRUE(controller.HandleControl(seat, id)) << id;
        EXPECT_EQ(hooks.log, log) << id;
    }
    hooks.PauseSuppress() = false;
}

// The last-played display: while it is open for the seat every control in 46..189 goes to its
// handler (left and right step to the older and newer card, L opens or closes, X zooms it out with
// pause-suppress, Enter activates the selected ability outside a question), and no other handler
// sees it; while it is open for another seat, changed within 0.6 s or the seat's table zooms,
// nothing acts. Closed, the arrows go to the table again and L opens it.
TEST_F(PlayerControllerTest, TheLastPlayedDisplaysControls)
{
    const ControllerSeat seat{0, nullptr, 0, 0};
    const std::string activate = "action " + std::to_string(PlayerController::HUD_ACTIVATE_SELECTED) + " -1";
    const struct {
        const char* name;
        int32_t openBy; // -1 closed
        bool tooSoon;
        int32_t asker;
        int32_t control;
        std::vector<std::string> log;
        int32_t recordState = 0;
    } cases[] = {
        {"left steps older", 0, false, -1, Control::GAME_KBD_LEFT, {"step -1"}},
        {"the stick's right steps newer", 0, false, -1, Control::GAME_RIGHT, {"step 1"}},
        {"the free-look left steps older", 0, false, -1, Control::GAME_KBD_FREE_LOOK_LEFT, {"step -1"}},
        {"L closes", 0, false, -1, Control::GAME_LAST_PLAYED_CARD, {"get last"}},
        {"X zooms it out", 0, false, -1, Control::FLOW_ZOOM_OUT, {"zoom out last"}},
        {"Enter activates", 0, false, -1, Control::FLOW_PLAY, {activate}},
        {"Enter with a question presented", 0, false, 0, Control::FLOW_PLAY, {}},
        {"Enter while the played ability is only shown", 0, false, -1, Control::FLOW_PLAY, {}, 5},
        {"up steps to the previous ability", 0, false, -1, Control::GAME_KBD_UP, {"cycle up"}},
        {"the stick's down to the next", 0, false, -1, Control::GAME_DOWN, {"cycle down"}},
        {"the free-look up too", 0, false, -1, Control::GAME_FREE_LOOK_UP, {"cycle up"}},
        {"up too soon", 0, true, -1, Control::GAME_KBD_UP, {}},
        {"another control is spent", 0, false, -1, Control::FLOW_DECLARE_ATTACKER, {}},
        {"outside 46..189 nothing", 0, false, -1, Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED, {}},
        {"too soon", 0, true, -1, Control::GAME_KBD_LEFT, {}},
        {"another seat's display", 1, false, -1, Control::GAME_LAST_PLAYED_CARD, {}},
        {"closed: the table", -1, false, -1, Control::GAME_KBD_LEFT, {"table 52"}},
        {"closed: L opens", -1, false, -1, Control::GAME_LAST_PLAYED_CARD, {"get last"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.log.clear();
        hooks.lastSeat = c.openBy;
        hooks.lastCard = c.openBy >= 0 ? Card(1) : nullptr;
        hooks.lastRecent = c.tooSoon;
        hooks.asker = c.asker;
        hooks.zoomState = c.recordState;
        hooks.PauseSuppress() = false;
        controller.SetFocusMode(0, GFX::AREA_TABLE, -1);
        controller.OnControl(seat, c.control, 1.0f);
        EXPECT_EQ(hooks.log, c.log);
        EXPECT_EQ(hooks.PauseSuppress(), c.control == Control::FLOW_ZOOM_OUT && !c.log.empty());
    }
    hooks.lastSeat = -1;
    hooks.lastCard = nullptr;
    hooks.lastRecent = false;
    hooks.asker = -1;
    hooks.zoomState = 0;
    hooks.PauseSuppress() = false;
}

// Tab lets the recently played card go (the press then passes on); Alt+Tab and Shift+Tab, which
// leave the window or walk its focus, leave it shown. Pressed on our default keys.
TEST_F(PlayerControllerTest, TabDismissesTheRecentlyPlayedCardButAltTabAndShiftTabDoNot)
{
    const struct {
        const char* name;
        const char* modifier; // held around the Tab press (null: none)
        bool dismissed;
    } cases[] = {
        {"Tab", nullptr, true},
        {"Alt+Tab", "PC_LALT", false},
        {"Shift+Tab", "PC_LSHIFT", false},
    };
    controller.SetFocusMode(0, GFX::AREA_CRP, -1);
    int64_t frame = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.log.clear();
        hooks.recent = Card(0);
        InputScript script;
        if (c.modifier) script.Add({frame, 0, InputScript::DEVICE_KEY, c.modifier, 1.0f});
        script.Tap(frame + 1, 0, InputScript::DEVICE_KEY, "PC_TAB");
        if (c.modifier) script.Add({frame + 3, 0, InputScript::DEVICE_KEY, c.modifier, 0.0f});
        Run(script, frame + 4, frame);
        frame += 5;
        EXPECT_EQ(hooks.recent == nullptr, c.dismissed);
        const bool cleared = std::find(hooks.log.begin(), hooks.log.end(), "clear recent") != hooks.log.end();
        EXPECT_EQ(cleared, c.dismissed);
    }
    hooks.recent = nullptr;
    controller.SetFocusMode(0, GFX::NO_AREA, -1);
}

TEST_F(PlayerControllerTest, KeepAndMulliganReachTheSeat)
{
    hooks.mulliganOpen = true;
    InputScript script;
    script.Tap(1, 0, InputScript::DEVICE_KEY, "PC_G");
    Run(script, 2);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"mulligan"});
    hooks.log.clear();
    const ControllerSeat seat{0, nullptr, 0, 0};
    EXPECT_TRUE(controller.OnControl(seat, Control::FLOW_CLOSE_MULLIGAN, 0.0f));
    EXPECT_EQ(hooks.log, std::vector<std::string>{"keep"});
    const ControllerSeat remote{1, nullptr, 1, 1}; // a remote seat is never served
    EXPECT_FALSE(controller.OnControl(remote, Control::FLOW_CLOSE_MULLIGAN, 0.0f));
}

} // namespace

TEST_F(PlayerControllerTest, TheCaptionsComeFromTheTextTableAtSetup)
{
    // The captions by key, the copies and the second look-ups, and our own last one.
    qvTextTable* table = qv_TextTable_Create();
    ASSERT_NE(table, nullptr);
    qv_TextTable_AddText(table, L"HUD_MANAGER_PLAY_CARD", L"Play");
    qv_TextTable_AddText(table, L"HUD_MANAGER_CONTIUNE", L"Continue");
    qv_TextTable_AddText(table, L"HUD_MANAGER_PLAYER_VIEW", L"Player view");
    controller.Setup(-1);
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_PLAY_CARD), L"Play");
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_CONTINUE), L"Continue");
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_CONTINUE_COPY), L"Continue");
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_PLAYER_VIEW), L"Player view");
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_PLAYER_VIEW_AGAIN), L"Player view");
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_ZOOM_VIEW), L"Zoom view");
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_OPEN_BROWSER), L"[CONTEXT_MENU_OPEN_BROWSER]") << "a missing key";
    EXPECT_EQ(controller.GetText(PlayerController::TEXT_COUNT), L"");
    EXPECT_EQ(controller.GetText(-1), L"");
    qv_TextTable_Destroy();
}

// Answers the seat pass asks once and reuses later in the frame (the duel's end, the declaration
// step, the local seats) are asked anew once a control was sent: a stick move whose table
// control opens the attackers' declaration shows attack-all the same frame, and the instruction
// pass sees the seat list the move changed; with no input they are not asked again.
class DeclaringOnMoveHooks : public RecordingHooks {
public:
    mutable int32_t stepAsks = 0, seatAsks = 0;
    mutable std::vector<int32_t> instructedSeats;
    bool TableControl(const ControllerSeat& seat, int32_t control, float value) override
    {
        step = 1;
        seats.push_back(ControllerSeat{1, nullptr, 0, -1});
        return RecordingHooks::TableControl(seat, control, value);
    }
    int32_t DeclarationStep() const override
    {
        ++stepAsks;
        return RecordingHooks::DeclarationStep();
    }
    int32_t LocalSeats(std::array<ControllerSeat, 4>& out) const override
    {
        ++seatAsks;
        return RecordingHooks::LocalSeats(out);
    }
    VOR::CQueryBase* InstructedQuery(const ControllerSeat& seat) const override
    {
        instructedSeats.push_back(seat.seat);
        return nullptr;
    }
};

TEST_F(PlayerControllerTest, AnswersReusedInAFrameAreAskedAnewAfterASend)
{
    DeclaringOnMoveHooks moving;
    // A pad at input slot 1 and a person's player of its own (the table prompts ask the step for
    // a seat with a player, the chosen-modes pass reads its kind); the focus on the table, no
    // entity under the reticule.
    VOR::CPlayer person(nullptr, VOR::PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
    moving.seats = {ControllerSeat{0, &person, 0, 1}};
    GFX::TableView table;
    PlayerController pad{moving, &table};
    pad.Setup(1);
    // A hint manager, so that the instruction and chosen-modes passes ask for the seats.
    mb_test::Images images;
    mb_test::Services boxServices;
    GFX::LayoutContext context;
    context.screenWidth = 1920.0f;
    context.screenHeight = 1080.0f;
    context.images = &images;
    GFX::MessageBoxManager boxes{boxServices, context};
    GFX::IHintServices hintServices;
    GFX::HintManager hints{boxes, hintServices};
    auto attackAllShown = [&] {
        for (int32_t glyph = 0; glyph < 7; ++glyph)
            if (pad.Prompts().ShownControl(glyph, 0) == Control::FLOW_ATTACK_ALL) return true;
        return false;
    };
    InputScript script;
    script.Add({3, 1, InputScript::DEVICE_PAD, "DPAD_LEFT", 1.0f});
    script.Add({4, 1, InputScript::DEVICE_PAD, "DPAD_LEFT", 0.0f});
    for (int64_t frame = 1; frame <= 2; ++frame) {
        script.Apply(frame);
        pad.Update();
    }
    // Idle frames: the seats asked once a frame (the seat pass's list serves the rest).
    moving.seatAsks = 0;
    pad.Update();
    EXPECT_EQ(moving.seatAsks, 1);
    EXPECT_FALSE(attackAllShown());

    script.Apply(3);
    moving.seatAsks = moving.stepAsks = 0;
    moving.instructedSeats.clear();
    pad.Update();
    ASSERT_EQ(pad.SentThisFrame().size(), 1u);
    EXPECT_EQ(pad.SentThisFrame()[0].control, Control::GAME_LEFT);
    EXPECT_TRUE(attackAllShown());
    EXPECT_EQ(moving.stepAsks, 2); // the prompts' ask, and the flow polls' after the send
    EXPECT_EQ(moving.instructedSeats, (std::vector<int32_t>{0, 1}));
}
