// Our duel HUD script (data/Menus/LUBE/menus/duel/hud.lua) over a HUD object of our own in a
// plain script state: what each player's panel says from the HUD's answers (its quadrant, life
// and poison as the HUD's unsigned numbers, its cards, its badges as the wide texts the HUD
// gives, what its timer waits on), a panel for no such player, the turn counter, and which of the
// HUD's buttons show; and the places: every quadrant's panel and every button inside the 1280 x
// 720 screen and clear of the person's hand and the battlefield's centre.
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "tests/engine/script/LuaRunChunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class DuelHudScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        lua_State* L = state.GetLuaThread();
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        // The badge names the HUD gives are wide texts.
        state.PushWideStringAsWidestr(L"Monarch");
        lua_setglobal(L, "WIDE_MONARCH");
        state.PushWideStringAsWidestr(L"IN_DUEL_TURN_LIMIT 2 / 5");
        lua_setglobal(L, "WIDE_COUNTER");
        state.Clear();
        // The menus' services the script names as it loads, texts as their keys.
        ASSERT_EQ(Eval("ui = {get_localised_string = function(self, key) return key end} "
                       "types = {entry_of = function() return {} end} "
                       "package.loaded['types.button'] = {} return 'ready'"),
                  "ready");
        std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/LUBE/menus/duel/hud.lua");
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty());
        ASSERT_EQ(luaL_loadbuffer(L, text.str().data(), text.str().size(), "=hud.lua"), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        lua_setglobal(L, "hud");
    }
    // A chunk's results joined by ",", or "error: ...".
    std::string Eval(const std::string& code) { return qvtest::EvalOnThread(state.GetLuaThread(), code); }
    QV::CLuaState state;
};

// The HUD object of the cases: players 0 (the person, quadrant 1) and 1 (quadrant 3); every
// answer the case's table gives.
const char* const FAKE_HUD = R"lua(
function fake_hud(t)
    local H = {}
    local function of(p, name, default) local v = t[p] and t[p][name] if v == nil then return default end return v end
    function H:GetQuadrant(p) return of(p, "quadrant", 4294967295) end
    function H:GetLifeTotal(p) return of(p, "life", 0), of(p, "poison", 0) end
    function H:IsLocalHuman(p) return of(p, "local", false) end
    function H:PlayerOutOfTheGame(p) return of(p, "out", false) end
    function H:GetCardSizes(p) return of(p, "hand", 0), of(p, "library", 0), of(p, "graveyard", 0) end
    function H:GetBadgeDescs(p) return #of(p, "badges", {}) end
    function H:GetBadgeDesc(p, n) return of(p, "badges", {})[n] end
    function H:GetHudTimers(p) return of(p, "timer", 4294967295) end
    function H:AIShouldBeThinking(p) return of(p, "thinking", false) end
    function H:ShowTurnCounter() return t.counter ~= nil end
    function H:GetTurnCounterText() return t.counter end
    function H:CanWeShowLastPlayedCard() return t.last == true end
    function H:CanWeUseHints() return t.hints == true end
    function H:IsHintActive() return t.hinting == true end
    function H:AttackAllState() return t.attack_all or 4294967295 end
    function H:ContinueButtonGetState() if t.state == nil then return nil end return t.state, t.available, t.stacked end
    function H:GetDuelTurnAndStep() return 3, t.step or 0 end
    function H:TimerButtonIsStopped() return t.timer or 4294967295 end
    function H:GetHudScreenSize() if t.screen == nil then return nil end return t.screen[1], t.screen[2] end
    function H:LastPlayedArrow(side)
        local a = t.arrows and t.arrows[side]
        if a == nil then return nil end
        return a[1], a[2], a[3], a[4]
    end
    function H:ZC_ButtonHighlighted(button, n) return t.lit ~= nil and t.lit == (n == nil and button or button .. ":" .. n) end
    game = {IsMyTurn = function() return t.mine == true end}
    return H
end
function panel(p)
    local l = hud.panel_lines(p)
    if not l then return "none" end
    return l.quadrant .. "|" .. l.who .. "|" .. l.life .. "|" .. l.cards .. "|" .. l.badges .. "|" .. l.waits
end
function buttons()
    local out = {}
    for _, b in ipairs(hud.BUTTONS) do if b.shown() then out[#out + 1] = b.key end end
    return table.concat(out, " ")
end
)lua";

TEST_F(DuelHudScript, EachPanelSaysWhatTheHudAnswers)
{
    ASSERT_EQ(Eval(std::string(FAKE_HUD) + " return 'ok'"), "ok");
    const struct {
        const char* hud; // the fake's table
        int player;
        const char* panel;
    } cases[] = {
        {"{[0] = {quadrant = 1, life = 20, ['local'] = true, hand = 7, library = 33}}", 0,
         "1|FE_STATUS_YOU|FE_STATUS_LIFE 20|FE_STATUS_HAND 7  FE_STATUS_LIBRARY 33  FE_STATUS_GRAVEYARD 0||"},
        // A life below 0 comes as 2^32 less it; poison shows once there is some.
        {"{[1] = {quadrant = 3, life = 4294967293, poison = 4}}", 1,
         "3|FE_STATUS_OPPONENT|FE_STATUS_LIFE -3   FE_STATUS_POISON 4|FE_STATUS_HAND 0  FE_STATUS_LIBRARY 0  FE_STATUS_GRAVEYARD 0||"},
        // Badges are the HUD's wide texts, joined; the timer's kind says what the player waits on.
        {"{[1] = {quadrant = 3, life = 12, badges = {WIDE_MONARCH, WIDE_MONARCH}, timer = 4}}", 1,
         "3|FE_STATUS_OPPONENT|FE_STATUS_LIFE 12|FE_STATUS_HAND 0  FE_STATUS_LIBRARY 0  FE_STATUS_GRAVEYARD 0|Monarch, Monarch|"
         "FE_HUD_WAIT_ATTACKERS"},
        {"{[1] = {quadrant = 3, thinking = true, out = true}}", 1,
         "3|FE_STATUS_OPPONENT - FE_HUD_OUT|FE_STATUS_LIFE 0|FE_STATUS_HAND 0  FE_STATUS_LIBRARY 0  FE_STATUS_GRAVEYARD 0||"
         "FE_HUD_WAIT_THINKING"},
        // No such player (the HUD's "none"), or no quadrant while the duel is not drawn.
        {"{}", 2, "none"},
        {"{[0] = {quadrant = 7}}", 0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hud);
        ASSERT_EQ(Eval(std::string("HUD = fake_hud(") + c.hud + ") return 'ok'"), "ok");
        EXPECT_EQ(Eval("return panel(" + std::to_string(c.player) + ")"), c.panel);
    }
    // Without a HUD object at all nothing fails: no panel.
    EXPECT_EQ(Eval("HUD = nil return panel(0)"), "none");
}

TEST_F(DuelHudScript, TheTurnCounterAndTheButtonsFollowTheirCallBacks)
{
    ASSERT_EQ(Eval(std::string(FAKE_HUD) + " return 'ok'"), "ok");
    const struct {
        const char* hud;
        const char* counter;
        const char* buttons;
    } cases[] = {
        {"{}", "", ""},
        {"{counter = WIDE_COUNTER, last = true}", "IN_DUEL_TURN_LIMIT 2 / 5", "FE_HUD_LAST_PLAYED"},
        {"{hints = true}", "", "FE_HUD_HINT"},
        {"{hints = true, hinting = true}", "", ""},
        {"{attack_all = 0}", "", "FE_HUD_ATTACK_ALL"},
        {"{attack_all = 1, hints = true}", "", "FE_HUD_HINT FE_HUD_WITHDRAW_ALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hud);
        ASSERT_EQ(Eval(std::string("HUD = fake_hud(") + c.hud + ") return 'ok'"), "ok");
        EXPECT_EQ(Eval("return hud.turn_counter()"), c.counter);
        EXPECT_EQ(Eval("return buttons()"), c.buttons);
    }
}

// The continue button's label says what a click does now, by its state, whether the person has
// something to finish, a waiting stack entry, whose turn and the step; the timer button's says
// whether the clock runs, and both hide (empty) when the HUD answers nothing.
TEST_F(DuelHudScript, TheContinueAndTimerLabelsFollowTheStep)
{
    ASSERT_EQ(Eval(std::string(FAKE_HUD) + " return 'ok'"), "ok");
    const struct {
        const char* hud;
        const char* continueKey; // "" when hidden
        const char* timer;
    } cases[] = {
        {"{}", "", ""},
        // The person's main phases (steps 3 and 9) end; another of its steps goes on.
        {"{state = 0, available = true, mine = true, step = 3}", "FE_HUD_END_MAIN", ""},
        {"{state = 0, available = true, mine = true, step = 9, timer = 0}", "FE_HUD_END_MAIN", "FE_HUD_STOP_TIMER"},
        {"{state = 0, available = true, mine = true, step = 2}", "FE_HUD_CONTINUE", ""},
        // A stack entry waiting for an answer, or the other side's turn: the person passes.
        {"{state = 0, available = true, stacked = true, mine = true, step = 3, timer = 1}", "FE_HUD_PASS",
         "FE_HUD_TIMER_STOPPED"},
        {"{state = 0, available = true, step = 3}", "FE_HUD_PASS", ""},
        {"{state = 0, available = false, mine = true, step = 3}", "FE_HUD_CONTINUE", ""},
        // The declarations name their finish, whatever the rest says.
        {"{state = 4, available = true, mine = true, step = 5}", "FE_HUD_ATTACK", ""},
        {"{state = 5, available = true, mine = true, step = 5}", "FE_HUD_NO_ATTACK", ""},
        {"{state = 6, available = true, mine = true, step = 5}", "FE_HUD_ILLEGAL_ATTACK", ""},
        {"{state = 1, available = true, step = 6}", "FE_HUD_BLOCK", ""},
        {"{state = 2, available = true, step = 6}", "FE_HUD_NO_BLOCKS", ""},
        {"{state = 3, available = true, step = 6}", "FE_HUD_ILLEGAL_BLOCK", ""},
        {"{state = 7}", "FE_HUD_CONTINUE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hud);
        ASSERT_EQ(Eval(std::string("HUD = fake_hud(") + c.hud + ") return 'ok'"), "ok");
        EXPECT_EQ(Eval("return hud.continue_label()"), c.continueKey);
        EXPECT_EQ(Eval("return hud.timer_label()"), c.timer);
    }
    EXPECT_EQ(Eval("HUD = nil return hud.continue_label() .. '|' .. hud.timer_label()"), "|");
}

// Every place the script puts something lies on the 1280 x 720 screen and off the person's
// hand and the battlefield's centre (its two regions), for every quadrant and every button.
// The last-played display's arrows where the HUD places them (its screen's pixels back on the
// menus' 1280 x 720, centred on the place), with their alpha and whether a click steps; the zoom
// panel's column starts under the newer card's arrow while it shows; and which panel button the
// walk of the items lights.
TEST_F(DuelHudScript, TheLastPlayedArrowsStandWhereTheHudSaysAndThePanelsColumnClearsThem)
{
    ASSERT_EQ(Eval(FAKE_HUD), "");
    const auto arrow = R"lua(
local function rect(side)
    local a = hud.lp_arrow(side)
    if not a then return "none" end
    return string.format("%.0f,%.0f,%d,%d,%d,%s", a.x, a.y, a.w, a.h, a.alpha, tostring(a.active))
end
return rect(0) .. "|" .. rect(1) .. "|" .. hud.zc_column_top()
)lua";
    const struct {
        const char* hud;
        const char* expected;
    } cases[] = {
        {"{screen = {1280, 720}}", "none|none|372"},
        {"{}", "none|none|372"}, // no screen size: nothing placed
        {"{screen = {1280, 720}, arrows = {[0] = {346, 360, 255, true}}}", "324,328,44,64,255,true|none|372"},
        {"{screen = {1280, 720}, arrows = {[0] = {346, 360, 120, false}, [1] = {933, 360, 120, false}}}",
         "324,328,44,64,120,false|911,328,44,64,120,false|400"},
        {"{screen = {1920, 1080}, arrows = {[1] = {1400, 540, 255, true}}}", "none|911,328,44,64,255,true|400"},
        {"{screen = {1280, 720}, arrows = {[1] = {933, 100, 255, true}}}", "none|911,68,44,64,255,true|372"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Eval(std::string("HUD = fake_hud(") + c.hud + ") return 'ok'"), "ok");
        EXPECT_EQ(Eval(arrow), c.expected) << c.hud;
    }
    const auto lit = "return tostring(hud.zc_highlighted('play')) .. tostring(hud.zc_highlighted('zoom_out')) .. "
                     "tostring(hud.zc_highlighted('more_info')) .. tostring(hud.zc_highlighted('ability', 1))";
    const struct {
        const char* hud;
        const char* expected;
    } lights[] = {
        {"{}", "falsefalsefalsefalse"},
        {"{lit = 1}", "falsetruefalsefalse"},
        {"{lit = 2}", "falsefalsetruefalse"},
        {"{lit = '3:1'}", "falsefalsefalsetrue"},
    };
    for (const auto& c : lights) {
        ASSERT_EQ(Eval(std::string("HUD = fake_hud(") + c.hud + ") return 'ok'"), "ok");
        EXPECT_EQ(Eval(lit), c.expected) << c.hud;
    }
}

TEST_F(DuelHudScript, EveryPlaceIsOnTheScreenAndOffTheHandAndTheCentre)
{
    const std::string check = R"lua(
local function meets(a, b) return a.x < b.x + b.w and b.x < a.x + a.w and a.y < b.y + b.h and b.y < a.y + a.h end
local bad = {}
local places = {}
for q = 0, 3 do
    local p = hud.QUADRANT_PLACES[q]
    places[#places + 1] = {name = "quadrant " .. q, x = p.x, y = p.y, w = hud.PANEL_W, h = hud.PANEL_H}
end
for _, b in ipairs(hud.BUTTONS) do places[#places + 1] = {name = b.key, x = b.x or 1110, y = b.y, w = b.w or 150, h = 40} end
for _, e in ipairs(hud.entries()) do
    if e.x < 0 or e.y < 0 or e.x + e.w > 1280 or e.y + e.h > 720 then bad[#bad + 1] = "entry off the screen" end
    places[#places + 1] = {name = "entry", x = e.x, y = e.y, w = e.w, h = e.h}
end
for _, p in ipairs(places) do
    if p.x < 0 or p.y < 0 or p.x + p.w > 1280 or p.y + p.h > 720 then bad[#bad + 1] = p.name .. " off the screen" end
    if meets(p, hud.HAND) then bad[#bad + 1] = p.name .. " on the hand" end
    if meets(p, hud.CENTRE) then bad[#bad + 1] = p.name .. " on the centre" end
end
return #places .. ":" .. table.concat(bad, ", ")
)lua";
    EXPECT_EQ(Eval(check), "51:");
}

} // namespace
