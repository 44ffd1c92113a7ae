// The HUD stand-in: the continue button's label and id by game-control state, the timer button,
// the controller and pointer reaching both, the legend rebuilt only on the prompts' change, and
// the life totals; the 23 HUD labels in our English texts.
#include "game/gfx/hud/HudStandIn.h"

#include "tests/game/gfx/PresentedBoard.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/TextTable.h"
#include "engine/system/Strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GFX::HudManager;
using GFX::HudStandIn;

// Labels from our English duel-time texts.
class Hooks : public gfx_test::RecordingHudHooks<> {
public:
    std::map<std::string, std::wstring> texts;
    std::wstring Text(const std::string& key) const override
    {
        const auto it = texts.find(key);
        return it != texts.end() ? it->second : L"[" + std::wstring(key.begin(), key.end()) + L"]";
    }
    // The pickable rectangles registered, by id.
    std::map<int32_t, GFX::HudRect> spots;
    void RegisterHotspot(int32_t id, float x, float y, float w, float h, bool active) override
    {
        if (active)
            spots[id] = {x, y, w, h};
    }
};

class Source : public GFX::IHudStandInSource {
public:
    bool present = true;
    GFX::GameControlQuery query;
    bool suggestion = true;
    int32_t suggestions = 0;
    bool canInterrupt = true, clockStopped = false;
    bool changed = true;
    std::vector<std::wstring> prompts = {L"A: Select", L"B: Back"};
    std::vector<GFX::HudStandInPlayer> players = {{L"Ash", 20, 0}, {L"Computer", 17, 2}};
    bool GameControl(GFX::GameControlQuery& out) override
    {
        out = query;
        return present;
    }
    bool SuggestDeclaration() override
    {
        ++suggestions;
        return suggestion;
    }
    bool CanInterrupt() override { return canInterrupt; }
    bool ClockStopped() override { return clockStopped; }
    bool PromptsChanged() const override { return changed; }
    void TakePrompts(std::vector<std::wstring>& lines) override
    {
        lines = prompts;
        changed = false;
    }
    int32_t PlayerCount() const override { return int32_t(players.size()); }
    GFX::HudStandInPlayer Player(int32_t i) const override { return players[size_t(i)]; }
    GFX::HudCameraFacts camera;
    GFX::HudCameraFacts Camera() const override { return camera; }
};

class HudStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = gfx_test::SourceFileText("/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml");
        table = qv_TextTable_Create();
        ASSERT_EQ(qv_TextTable_LoadBuffer(table, data.data(), data.size(), "BRANNOC_CORE"), 0);
        for (const char* key : HudManager::LABEL_KEYS)
            hooks.texts[key] = qv_TextTable_GetNarrow(key);
        const std::string config = gfx_test::HudManagerConfigText();
        QV::CConfigFile file(config.data(), config.size(), "GFX_Config_HUDManager.xml");
        ASSERT_TRUE(hud.LoadConfig(file, 720.0f / 1080.0f, 1.0f));
    }
    qvTextTable* table = nullptr;
    Hooks hooks;
    HudManager hud{hooks};
    Source source;
    HudStandIn standIn{hud, source, 1280.0f, 720.0f};

    void Frame()
    {
        hud.ClearItems();
        standIn.Update();
    }
};

TEST_F(HudStandInTest, EveryLabelKeyExists)
{
    for (int32_t i = 0; i < HudManager::LABEL_COUNT; ++i) {
        const char* key = HudManager::LABEL_KEYS[i];
        EXPECT_TRUE(qv_TextTable_ContainsNarrow(key)) << key;
        ASSERT_FALSE(hud.Label(i).empty()) << key;
        EXPECT_NE(hud.Label(i).front(), L'[') << key;
    }
    EXPECT_EQ(hud.Label(0), L"Continue");
}

// The camera buttons by what the camera can do: the view toggle registers 22 while the view from
// above is off and 23 while it is on, the arrows 24 and 25 while another side can be shown; each
// registered spot is where the button is drawn, apart from the others and from the stand-in's
// buttons, and shown with or without a player for the continue button.
TEST_F(HudStandInTest, CameraButtonsByTheCamerasFacts)
{
    const struct {
        GFX::HudCameraFacts facts;
        bool present;
        std::set<int32_t> ids;
    } rows[] = {
        {{false, false, false}, true, {}},
        {{true, false, false}, true, {22}},
        {{true, true, false}, true, {23}},
        {{false, false, true}, true, {24, 25}},
        {{true, false, true}, false, {22, 24, 25}},
        {{true, true, true}, true, {23, 24, 25}},
    };
    for (const auto& row : rows) {
        source.camera = row.facts;
        source.present = row.present;
        hooks.spots.clear();
        Frame();
        std::set<int32_t> ids;
        for (const auto& [id, rect] : hooks.spots)
            ids.insert(id);
        EXPECT_EQ(ids, row.ids) << row.facts.aerialView << row.facts.aerialOn << row.facts.otherSides;
        for (int32_t id = HudStandIn::SPOT_AERIAL_VIEW; id <= HudStandIn::SPOT_NEXT_PLAYER; ++id) {
            GFX::HudRect drawn;
            const bool shown = standIn.CameraSpot(id, drawn);
            ASSERT_EQ(shown, row.ids.count(id) > 0) << id;
            if (!shown)
                continue;
            const GFX::HudRect& spot = hooks.spots[id];
            EXPECT_EQ(spot.x, drawn.x);
            EXPECT_EQ(spot.y, drawn.y);
            EXPECT_EQ(spot.w, drawn.w);
            EXPECT_EQ(spot.h, drawn.h);
            EXPECT_GT(drawn.w, 0.0f);
            EXPECT_TRUE(drawn.x >= 0.0f && drawn.x + drawn.w <= 1280.0f && drawn.y >= 0.0f && drawn.y + drawn.h <= 720.0f);
            // A click there is the camera's, not the stand-in's.
            EXPECT_EQ(standIn.ButtonAt(drawn.x + drawn.w * 0.5f, drawn.y + drawn.h * 0.5f), -1) << id;
        }
    }
    // The three buttons of a row lie apart.
    source.camera = {true, false, true};
    Frame();
    GFX::HudRect previous, toggle, next;
    ASSERT_TRUE(standIn.CameraSpot(24, previous) && standIn.CameraSpot(22, toggle) && standIn.CameraSpot(25, next));
    EXPECT_LT(previous.x + previous.w, toggle.x);
    EXPECT_LT(toggle.x + toggle.w, next.x);
}

// The continue button in the declaration steps: its state, label and the ids it yields.
TEST_F(HudStandInTest, ContinueButtonByGameControlState)
{
    const struct {
        int32_t step;
        bool active;
        int32_t declared;
        bool suggestion;
        int32_t state;
        const wchar_t* label;
    } rows[] = {
        {5, true, 0, true, 5, L"No attack"},
        {5, true, 2, true, 4, L"Attack"},
        {5, true, 1, false, 6, L"Illegal attack"},
        {6, false, 0, true, 2, L"No blocks"},
        {6, false, 1, true, 1, L"Block"},
        {6, false, 2, false, 3, L"Illegal block"},
        {5, false, 0, true, 0, L"Continue"},
        {3, true, 0, true, 0, L"Continue"},
    };
    for (const auto& row : rows) {
        source.query.step = row.step;
        source.query.activeTeam = row.active;
        source.query.declaredCount = row.declared;
        source.suggestion = row.suggestion;
        Frame();
        EXPECT_EQ(standIn.GameControlState(), row.state) << row.step << " " << row.declared;
        EXPECT_EQ(standIn.ContinueLabel(), row.label) << row.state;
    }
    // The over duel shows 7 with the continue label.
    source.query.duelOver = true;
    Frame();
    EXPECT_EQ(standIn.GameControlState(), 7);
    EXPECT_EQ(standIn.ContinueLabel(), L"Continue");
}

TEST_F(HudStandInTest, ButtonsReachTheController)
{
    source.query.step = 5;
    source.query.activeTeam = true;
    source.query.declaredCount = 1;
    Frame();
    ASSERT_EQ(standIn.GameControlState(), 4);
    // Registered as items: the pad walks them and A presses the highlighted one.
    EXPECT_EQ(hud.ItemCount(), 2);
    hooks.released = {HudManager::CONTROL_GAME_KBD_DOWN};
    EXPECT_TRUE(hud.OnButtonControl());
    hooks.released.clear();
    hooks.triggered = {HudManager::CONTROL_GAME_A};
    EXPECT_TRUE(hud.OnButtonControl());
    EXPECT_EQ(hooks.handled, (std::vector<int32_t>{39}));
    // The pointer: each button's rectangle gives its id.
    const GFX::HudRect c = standIn.ContinueRect(), t = standIn.TimerRect();
    EXPECT_EQ(standIn.ButtonAt(c.x + 2.0f, c.y + 2.0f), HudManager::ID_CONTINUE);
    EXPECT_EQ(standIn.ButtonAt(t.x + t.w - 2.0f, t.y + t.h - 2.0f), HudManager::ID_TIMER);
    EXPECT_EQ(standIn.ButtonAt(10.0f, 10.0f), -1);
    EXPECT_LE(c.x + c.w, 1280.0f);
    EXPECT_LE(t.y + t.h, c.y) << "the timer above the continue button";
    // Timer states: may stop the clock, stopped by someone, neither (hidden, not registered).
    const struct {
        bool canInterrupt, stopped;
        int32_t state;
        const wchar_t* label;
        int32_t items;
    } timers[] = {{true, false, 0, L"Stop the clock", 2}, {false, true, 1, L"Clock stopped", 2}, {false, false, -1, L"", 1}};
    for (const auto& row : timers) {
        source.canInterrupt = row.canInterrupt;
        source.clockStopped = row.stopped;
        Frame();
        EXPECT_EQ(standIn.TimerState(), row.state);
        EXPECT_EQ(standIn.TimerLabel(), row.label);
        EXPECT_EQ(hud.ItemCount(), row.items);
        EXPECT_EQ(standIn.ButtonAt(t.x + 2.0f, t.y + 2.0f), row.state >= 0 ? HudManager::ID_TIMER : -1);
    }
    // No player: nothing shown, nothing registered, nothing hit.
    source.present = false;
    Frame();
    EXPECT_FALSE(standIn.ButtonsShown());
    EXPECT_EQ(hud.ItemCount(), 0);
    EXPECT_EQ(standIn.ButtonAt(c.x + 2.0f, c.y + 2.0f), -1);
}

// Where the HUD script draws the continue, timer and camera buttons, the stand-in still reads
// their states (the script's call-backs ask it) but registers, hits and places none of them.
TEST_F(HudStandInTest, ButtonsLeftToTheScriptAreReadButNeitherRegisteredNorHit)
{
    source.query.step = 5;
    source.query.activeTeam = true;
    source.query.declaredCount = 1;
    source.camera = {true, false, true};
    standIn.SetButtonsDrawn(false);
    hooks.spots.clear();
    Frame();
    EXPECT_TRUE(standIn.ButtonsShown());
    EXPECT_EQ(standIn.GameControlState(), 4);
    EXPECT_EQ(standIn.TimerState(), 0);
    EXPECT_EQ(hud.ItemCount(), 0);
    EXPECT_TRUE(hooks.spots.empty());
    const GFX::HudRect c = standIn.ContinueRect(), t = standIn.TimerRect();
    EXPECT_EQ(standIn.ButtonAt(c.x + 2.0f, c.y + 2.0f), -1);
    EXPECT_EQ(standIn.ButtonAt(t.x + 2.0f, t.y + 2.0f), -1);
    for (int32_t id = HudStandIn::SPOT_AERIAL_VIEW; id <= HudStandIn::SPOT_NEXT_PLAYER; ++id) {
        GFX::HudRect drawn;
        EXPECT_FALSE(standIn.CameraSpot(id, drawn)) << id;
    }
    // Given back, they are the stand-in's again.
    standIn.SetButtonsDrawn(true);
    Frame();
    EXPECT_EQ(hud.ItemCount(), 2);
    EXPECT_EQ(standIn.ButtonAt(c.x + 2.0f, c.y + 2.0f), HudManager::ID_CONTINUE);
    EXPECT_EQ(hooks.spots.size(), 3u);
}

TEST_F(HudStandInTest, LegendFollowsTheChangedFlag)
{
    Frame();
    EXPECT_EQ(standIn.LegendRebuilds(), 1);
    EXPECT_EQ(standIn.Legend(), source.prompts);
    source.prompts = {L"X: Zoom in"};
    Frame();
    Frame();
    EXPECT_EQ(standIn.LegendRebuilds(), 1) << "unchanged prompts keep the legend";
    EXPECT_EQ(standIn.Legend().size(), 2u);
    source.changed = true;
    Frame();
    EXPECT_EQ(standIn.LegendRebuilds(), 2);
    EXPECT_EQ(standIn.Legend(), (std::vector<std::wstring>{L"X: Zoom in"}));
    EXPECT_FALSE(source.changed) << "taking the prompts clears the flag";
}

} // namespace
