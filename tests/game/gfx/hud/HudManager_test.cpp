// The HUD manager's state side: state words by action id, the items a controller walks and
// presses, the pointer's hover and press, the game-control state table with its cached
// declaration check, the panel's ids by row, browser and table state, the ability button ids and
// the label fitting.
#include "game/gfx/hud/HudManager.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GFX::HudManager;

// Stands in for the game behind the HUD manager. The polled controls come from two sets that a
// test fills, and they stay set until the test changes them, so one entry answers yes on each
// poll. What the manager sends out is kept in call order.
class Hooks : public GFX::IHudManagerHooks {
public:
    std::set<int32_t> released, triggered;
    std::vector<int32_t> handled, scrolled;
    bool Released(int32_t c) const override { return released.count(c) > 0; }
    bool Triggered(int32_t c) const override { return triggered.count(c) > 0; }
    // Answers true so that the manager takes the press as handled; the id is kept to show which
    // item the press reached.
    bool HandleControl(int32_t id) override
    {
        handled.push_back(id);
        return true;
    }
    void ScrollTextTo(int32_t badge) override { scrolled.push_back(badge); }
};

// Several action ids share one state word, since the same button carries a different id by
// context: 44, 48, 51, 52, 60 and 61 are all play ids in the panel table further down. An ability
// button also shares with its add-on ten ids higher, as 62 with 72 and 71 with 81.
TEST(HudManager, StateWordsByActionId)
{
    Hooks hooks;
    HudManager hud(hooks);
    // Constructing a manager makes it the one that the static Get returns.
    EXPECT_EQ(HudManager::Get(), &hud);
    const std::vector<std::vector<int32_t>> groups = {
        {38}, {39}, {44, 48, 51, 52, 60, 61}, {45, 46, 49, 53, 55, 57}, {47, 50, 54, 56, 58}, {59}, {62, 72}, {71, 81}};
    // Holds the word of each group already checked. An insert that finds the pointer present
    // returns false, so two groups that shared a word would fail here.
    std::set<int32_t*> seen;
    for (const auto& group : groups) {
        int32_t* word = hud.GetButtonState(group[0]);
        // Has to stop the test: with a null word the comparisons below would pass for any id that
        // has no state at all.
        ASSERT_NE(word, nullptr) << group[0];
        for (int32_t id : group)
            EXPECT_EQ(hud.GetButtonState(id), word) << id;
        EXPECT_TRUE(seen.insert(word).second) << "one word a group";
    }
    // Ids around the groups have no word. 40 to 43 are the text area and the scroll bar parts,
    // which are picked but carry no button state; 82 is one past the last add-on, 81.
    for (int32_t id : {37, 40, 41, 42, 43, 82, 85, -1})
        EXPECT_EQ(hud.GetButtonState(id), nullptr) << id;
}

TEST(HudManager, ItemsWrapAndPress)
{
    Hooks hooks;
    HudManager hud(hooks);
    // One word more than the list can hold. The manager writes through these pointers, so the
    // vector must not be resized while the items are registered.
    std::vector<int32_t> words(16, 0);
    // Indices 0 to 14 are accepted and 15 is refused with false, which leaves the count at 15
    // rather than overwriting an entry.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(hud.RegisterItem(&words[size_t(i)], 62 + i, i), i < HudManager::MAX_ITEMS) << i;
    EXPECT_EQ(hud.ItemCount(), 15);
    hud.ClearItems();
    // The third argument, 10 to 12 here, is the number handed to ScrollTextTo when the walk has to
    // bring that item into view.
    for (int32_t i = 0; i < 3; ++i)
        hud.RegisterItem(&words[size_t(i)], 62 + i, 10 + i);
    // A hidden item is still part of the walk: it gets highlighted like the others, and its hidden
    // word is what would ask for a scroll on the way down.
    words[2] = HudManager::BUTTON_HIDDEN;
    // With nothing highlighted, Down starts at item 0. Up from 0 wraps to 2, Down from 2 wraps to
    // 0, then the walk goes on through 1 and 2 and wraps once more.
    const struct {
        int32_t control;
        int32_t highlighted;
    } walk[] = {{HudManager::CONTROL_GAME_KBD_DOWN, 0}, {HudManager::CONTROL_GAME_KBD_UP, 2}, {HudManager::CONTROL_GAME_KBD_DOWN, 0}, {HudManager::CONTROL_GAME_KBD_DOWN, 1}, {HudManager::CONTROL_GAME_KBD_DOWN, 2}, {HudManager::CONTROL_GAME_KBD_DOWN, 0}};
    for (const auto& w : walk) {
        // Assigning replaces the whole set, so exactly one control is released at each step.
        hooks.released = {w.control};
        EXPECT_TRUE(hud.OnButtonControl());
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(words[size_t(i)] == HudManager::BUTTON_HIGHLIGHTED, i == w.highlighted) << i;
    }
    // Up scrolls to every new item; down only to one that was hidden.
    EXPECT_EQ(hooks.scrolled, (std::vector<int32_t>{12}));
    // The walk control has to go first, or the call below would also see Down and could move the
    // highlight off item 0, whose id 62 is the one expected.
    hooks.released.clear();
    hooks.triggered = {HudManager::CONTROL_GAME_A};
    EXPECT_TRUE(hud.OnButtonControl());
    EXPECT_EQ(hooks.handled, (std::vector<int32_t>{62}));
    EXPECT_TRUE(hud.HasHighlightedItem());
}

// Follows one state word through hover (2), press (3) and clear (0). The words of 39 and 63 are
// set to 2 beforehand to show that a new highlight takes the old ones away.
TEST(HudManager, PointerHoverAndPress)
{
    Hooks hooks;
    HudManager hud(hooks);
    *hud.GetButtonState(39) = 2;
    *hud.GetButtonState(63) = 2;
    hud.UpdatePointerStates(true, 9, 44, false);
    EXPECT_EQ(*hud.GetButtonState(44), 2);
    EXPECT_EQ(*hud.GetButtonState(39), 0) << "a new highlight clears the others";
    EXPECT_EQ(*hud.GetButtonState(63), 0);
    // 52 shares its word with 44, so pressing the one shows as 3 when read through the other.
    hud.UpdatePointerStates(true, 9, 52, true);
    EXPECT_EQ(*hud.GetButtonState(44), 3);
    hud.UpdatePointerStates(false, 0, -1, false);
    EXPECT_EQ(*hud.GetButtonState(44), 3) << "an inactive pointer changes nothing";
    // 90 is in none of the groups that have a word, so the pointer counts as being on no button
    // and the earlier highlight is cleared.
    hud.UpdatePointerStates(true, 9, 90, false);
    EXPECT_EQ(*hud.GetButtonState(44), 0);
}

// The suggest callback is asked again only when the declared count differs from the cached one, so
// the tests count its calls as well as the states. The order of the rows matters, because each row
// starts from the cache that the row before it left.
TEST(HudManager, GameControlStateTableAndTheCachedCheck)
{
    Hooks hooks;
    HudManager hud(hooks);
    int suggestCalls = 0;
    bool suggestion = true;
    // Captures by reference, so each row can change the answer without a new callback.
    const auto suggest = [&] {
        ++suggestCalls;
        return suggestion;
    };
    GFX::GameControlQuery attack;
    attack.step = 5;
    attack.activeTeam = true;
    // Count 0 asks once and gives 5; the second row flips the suggestion but keeps the count, so
    // there is no new call and the state stays 5. Count 1 with a true answer gives 4. Count 2 with
    // a false answer gives 6, and stays 6 when the answer turns true, since the count has not
    // moved.
    const struct {
        int32_t count;
        bool suggestion;
        int32_t state, calls;
    } attacks[] = {{0, true, 5, 1}, {0, false, 5, 1}, {1, true, 4, 2}, {1, true, 4, 2}, {2, false, 6, 3}, {2, true, 6, 3}};
    for (const auto& a : attacks) {
        attack.declaredCount = a.count;
        suggestion = a.suggestion;
        EXPECT_EQ(hud.GetGameControlState(attack, suggest), a.state) << a.count;
        EXPECT_EQ(suggestCalls, a.calls) << a.count;
    }
    // The blocking side needs step 6 and a team that is not the active one, the reverse of the
    // attacking side.
    GFX::GameControlQuery block = attack;
    block.step = 6;
    block.activeTeam = false;
    suggestCalls = 0;
    // Counts 0, 1 and 2 each cost a call, three in all, although the attack rows ended with 2
    // cached: attackers and blockers keep separate caches.
    const struct {
        int32_t count;
        bool suggestion;
        int32_t state;
    } blocks[] = {{0, true, 2}, {1, true, 1}, {2, false, 3}};
    for (const auto& b : blocks) {
        block.declaredCount = b.count;
        suggestion = b.suggestion;
        EXPECT_EQ(hud.GetGameControlState(block, suggest), b.state) << b.count;
    }
    EXPECT_EQ(suggestCalls, 3);
    GFX::GameControlQuery other;
    // A step that is neither of the two declaring ones gives 0 and resets both cached counts to
    // -1, so the next declaration asks afresh even if its count is the same as before.
    other.step = 3;
    EXPECT_EQ(hud.GetGameControlState(other, suggest), 0);
    EXPECT_EQ(hud.CachedAttackerCount(), -1);
    EXPECT_EQ(hud.CachedBlockerCount(), -1);
    // From here each query is a valid declaration with a single field changed, to show that this
    // field alone decides. The end of the duel gives its own state, 7; the other changes give 0,
    // no control.
    GFX::GameControlQuery q = attack;
    q.duelOver = true;
    EXPECT_EQ(hud.GetGameControlState(q, suggest), 7);
    q = attack;
    q.canDeclare = false;
    EXPECT_EQ(hud.GetGameControlState(q, suggest), 0);
    q = attack;
    q.activeTeam = false;
    EXPECT_EQ(hud.GetGameControlState(q, suggest), 0);
    q = block;
    q.actionWindowOpen = true;
    EXPECT_EQ(hud.GetGameControlState(q, suggest), 0);

    // The first flag wins when both are set, and -1 means that there is no button state to show.
    EXPECT_EQ(HudManager::GetTimerButtonState(true, true), 0);
    EXPECT_EQ(HudManager::GetTimerButtonState(false, true), 1);
    EXPECT_EQ(HudManager::GetTimerButtonState(false, false), -1);
}

// Which id each of the three panel buttons gets depends on where the zoomed card lies, and -1
// means that the button is not offered. The rows are near pairs: hand state 6 against 8 changes
// zoom out from 45 to 46, and placement 3 gives play id 60 with the plane bit but 61 without it.
TEST(HudManager, PanelIdsByRowBrowserAndTable)
{
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(GFX::PanelQuery&);
        int32_t play, zoomOut, moreInfo;
    } cases[] = {
        {"table zoom", [](GFX::PanelQuery& q) { q.reticuleCard = true; }, -1, 53, 54},
        {"table normal", [](GFX::PanelQuery& q) { q.tableViewCode = 18; q.reticuleCard = true; }, -1, -1, -1},
        {"hand zoomed, playable", [](GFX::PanelQuery& q) { q.handRowNormal = false; q.handRowState = 6; q.handHasSelected = true; q.handSelectedFocus = 0; }, 44, 45, 47},
        {"hand half zoomed", [](GFX::PanelQuery& q) { q.handRowNormal = false; q.handRowState = 8; q.handHasSelected = true; }, 61, 46, 47},
        {"browser with a query", [](GFX::PanelQuery& q) { q.browserRowNormal = false; q.queryCardOrAnswering = true; q.browserSelectedFocus = 0; }, 48, 49, 50},
        {"combat row", [](GFX::PanelQuery& q) { q.focusArea = 15; q.reticuleCard = true; }, -1, 55, 56},
        {"last played", [](GFX::PanelQuery& q) { q.lastPlayedBySeat = true; q.reticuleCard = true; }, -1, 57, 58},
        {"target query, prompt", [](GFX::PanelQuery& q) { q.reticuleCard = true; q.queryCardSet = true; q.tutorialPromptShown = true; }, 51, 53, 54},
        {"target already chosen", [](GFX::PanelQuery& q) { q.reticuleCard = true; q.queryCardSet = true; q.targetAlreadyChosen = true; q.tutorialPromptShown = true; }, -1, 53, 54},
        {"library top card", [](GFX::PanelQuery& q) { q.reticuleCard = true; q.reticuleIsLibrary = true; q.reticuleCardFocus = 10; }, 52, 53, 54},
        {"a plane", [](GFX::PanelQuery& q) { q.reticuleCard = true; q.tablePlacementKind = 3; q.planeBit = true; }, 60, 53, 54},
        {"placement 3", [](GFX::PanelQuery& q) { q.reticuleCard = true; q.tablePlacementKind = 3; }, 61, 53, 54},
    };
    for (const auto& c : cases) {
        // A fresh query for each row, so a row states only what differs from the defaults and
        // nothing leaks in from the row before.
        GFX::PanelQuery q;
        c.set(q);
        EXPECT_EQ(HudManager::GetPlayCardControl(q), c.play) << c.name;
        EXPECT_EQ(HudManager::GetZoomOutControl(q), c.zoomOut) << c.name;
        EXPECT_EQ(HudManager::GetMoreInfoControl(q), c.moreInfo) << c.name;
    }
}

// The button id is 62 + n, where n counts the abilities that are not static. The ids stop at 71,
// because 72 is already the add-on of the first button.
TEST(HudManager, AbilityButtonsNeverGiveAnAddOnId)
{
    std::vector<GFX::HudAbility> abilities;
    abilities.push_back({1, true, true, true, true}); // static: no button
    for (int i = 0; i < 14; ++i)
        abilities.push_back({i % 2 ? 4 : 2, true, true, true, true});
    // The static entry at index 0 is not counted, so indices 3 and 4 are buttons 2 and 3. Both
    // give -1, yet button 4 is still 66: a gap does not renumber the abilities after it.
    abilities[3].badgeShown = false;
    abilities[4].available = false;
    const int32_t count = int32_t(abilities.size());
    // 9 is the last number with an id, 71. 10 and 13 are existing abilities that would run into
    // the add-on ids, 14 is past the fourteen that count, and -1 is out of range below.
    const struct {
        int32_t n, id;
    } cases[] = {{0, 62}, {1, 63}, {2, -1}, {3, -1}, {4, 66}, {9, 71}, {10, -1}, {13, -1}, {14, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HudManager::ActivateAbilityButton(abilities.data(), count, c.n, false), c.id) << c.n;
    // The last argument blocks the abilities as a whole, so even button 0, which gave 62 above,
    // gives -1.
    EXPECT_EQ(HudManager::ActivateAbilityButton(abilities.data(), count, 0, true), -1);
}

TEST(HudManager, LabelsShrinkInTwoPercentSteps)
{
    const float s = 1.0f;
    // A label 100 wide at scale 1 on buttons of various widths (limit = width - 30).
    const auto measure = [](float k) { return 100.0f * k; };
    // The last two rows reach the floor of 0.01. Width 30.5 leaves 0.5 and width 20 leaves -10,
    // which no positive scale could meet, so the floor is what ends the search.
    const struct {
        float width, scale;
    } cases[] = {{200.0f, 1.0f}, {130.0f, 1.0f}, {127.0f, 0.95f}, {123.0f, 0.93f}, {120.0f, 0.89f}, {30.5f, 0.01f}, {20.0f, 0.01f}};
    for (const auto& c : cases)
        EXPECT_NEAR(HudManager::FitLabelScale(measure, 1.0f, c.width, s), c.scale, 1e-5f) << c.width;
}

} // namespace

namespace {

// Reads the shipped configuration from the source tree, so the tests do not depend on the working
// directory. If the file cannot be opened the result is an empty string, and the trouble shows
// when the text is loaded.
std::string OurHudConfig()
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/GFX_Config_HUDManager.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Our configuration without the line of one key, or with one key renamed.
std::string Edited(const std::string& key, const std::string& renamed = "")
{
    std::istringstream in(OurHudConfig());
    std::string line, out;
    while (std::getline(in, line)) {
        // The quotes are part of the search, so a key that is the beginning of a longer one does
        // not match it. The edit works line by line and therefore needs each key's entry on a line
        // of its own; the + 1 below steps over the opening quote.
        const size_t at = line.find("\"" + key + "\"");
        if (at == std::string::npos)
            out += line + "\n";
        else if (!renamed.empty())
            out += line.replace(at + 1, key.size(), renamed) + "\n";
    }
    return out;
}

// Adds what loading asks for: images, texts and a place for error reports.
class LoadingHooks : public Hooks {
public:
    std::vector<std::string> reports;
    bool FindImage(const std::string& name, GFX::HudImage& out) override
    {
        // These sizes are the source of numbers expected later: the thumb is 20 wide, the arrows
        // 32 wide and 64 high, before scaling.
        out.width = name.find("scrollbar_control") != std::string::npos ? 20.0f : 32.0f;
        out.height = 64.0f;
        return true;
    }
    std::wstring Text(const std::string& key) const override { return key == "HUD_MANAGER_CONTIUNE" ? L"Continue" : L"[x]"; }
    void Report(const std::string& message) override { reports.push_back(message); }
};

// Parses from memory, so an edited text can be loaded without a file of its own. The layout scale,
// 720 / 1080, is the s that the expected values are multiplied by.
bool Load(HudManager& hud, const std::string& text)
{
    QV::CConfigFile file(text.data(), text.size(), "GFX_Config_HUDManager.xml");
    return hud.LoadConfig(file, 720.0f / 1080.0f, 1.0f);
}

// Loads the shipped file and then variants with one thing broken, to separate what stops the load
// from what is merely left at its default. Each block has its own hooks and manager, so no report
// or style carries over.
TEST(HudManagerConfig, OurFileAndBrokenVariants)
{
    const float s = 720.0f / 1080.0f;
    {
        LoadingHooks hooks;
        HudManager hud(hooks);
        ASSERT_TRUE(Load(hud, OurHudConfig()));
        EXPECT_TRUE(hud.IsLoaded());
        EXPECT_EQ(hud.Label(0), L"Continue");
        EXPECT_TRUE(hud.SelectionBoxStyle().image.loaded);
        // The top byte of a colour is its alpha, here fully opaque.
        EXPECT_EQ(hud.GameControlStyle().colours[6] >> 24, 255u);
        EXPECT_FLOAT_EQ(hud.ZoomCardStyle().padY, 6.0f * s) << "the historical key is the one read";
        EXPECT_FLOAT_EQ(hud.ZoomCardStyle().height, 44.0f * s);
        EXPECT_FLOAT_EQ(hud.ScrollBar().trackHeight, 544.0f * s);
        // The arrows are drawn at half the width of their image, while the thumb in the next check
        // keeps its full width.
        EXPECT_FLOAT_EQ(hud.ScrollBar().arrowWidth, 32.0f * s * 0.5f);
        EXPECT_FLOAT_EQ(hud.ScrollBar().thumbWidth, 20.0f * s);
        EXPECT_TRUE(hooks.reports.empty());
    }
    {
        // A missing _A in the game-control family fails the load; the zoom card stays unread.
        LoadingHooks hooks;
        HudManager hud(hooks);
        EXPECT_FALSE(Load(hud, Edited("HM_GC_BG_HIGHLIGHT_COLOUR_A")));
        EXPECT_FALSE(hud.IsLoaded());
        // One family was complete before the failing one, and reading stopped there. That is why
        // the zoom card's background below is not loaded, though its own keys are untouched.
        EXPECT_EQ(hud.FamiliesRead(), 1);
        EXPECT_FALSE(hud.ZoomCardStyle().background.loaded);
        // Stops the test if there is no report, since the next line reads the first one.
        ASSERT_EQ(hooks.reports.size(), 1u);
        EXPECT_NE(hooks.reports[0].find("HM_GC_BG_HIGHLIGHT_COLOUR_A"), std::string::npos);
    }
    {
        // No selection-box image: a flat box, and the load still succeeds.
        LoadingHooks hooks;
        HudManager hud(hooks);
        EXPECT_TRUE(Load(hud, Edited("HM_SB_BG_IMAGE")));
        EXPECT_FALSE(hud.SelectionBoxStyle().image.loaded);
    }
    {
        // The correctly spelt key is not read.
        LoadingHooks hooks;
        HudManager hud(hooks);
        EXPECT_TRUE(Load(hud, Edited("HM_ZC_BG_VERT_PADDOIMG", "HM_ZC_BG_VERT_PADDING")));
        // Without the key that is read, the padding stays 0 and the load still succeeds, so this
        // key is optional, unlike the colour parts above.
        EXPECT_EQ(hud.ZoomCardStyle().padY, 0.0f);
    }
    {
        // A scroll-bar image that does not load is reported; the rest of the panel stands.
        class NoBar : public LoadingHooks {
        public:
            bool FindImage(const std::string& name, GFX::HudImage& out) override
            {
                return name.find("arrowD") == std::string::npos && LoadingHooks::FindImage(name, out);
            }
        } hooks;
        HudManager hud(hooks);
        EXPECT_TRUE(Load(hud, OurHudConfig()));
        EXPECT_FALSE(hud.ScrollBar().down.loaded);
        EXPECT_EQ(hooks.reports.size(), 1u);
    }
}

} // namespace

namespace {

// 0.00475 is added to the text height before the division, so a text of 2.0 in a box of 1.0 gives
// 400 / 2.00475, about 199.5. Scrolled down by 1.00475, the rest of that length, the thumb ends
// exactly at the bottom of the track.
TEST(HudManagerScrollBar, ThumbAndDraggingScrollsTheText)
{
    // A text twice as tall as its box: the thumb is half the free track.
    const GFX::HudThumb top = HudManager::ThumbFor(400.0f, 2.0f, 1.0f, 0.0f);
    EXPECT_NEAR(top.length, 400.0f / 2.00475f, 1e-3f);
    EXPECT_EQ(top.offset, 0.0f);
    const GFX::HudThumb bottom = HudManager::ThumbFor(400.0f, 2.0f, 1.0f, 1.00475f);
    EXPECT_NEAR(bottom.offset, 400.0f - bottom.length, 1e-3f);
    EXPECT_EQ(HudManager::ThumbFor(400.0f, 0.5f, 1.0f, 0.0f).length, 400.0f) << "a text that fits";

    // Dragging: (t - v) x 1228 / (free - thumb) a pixel; a step every 6.14.
    GFX::HudThumbDrag drag;
    std::vector<bool> steps;
    // Three steps down succeed and the fourth is refused, as at the end of a text; steps up are
    // not limited.
    int32_t room = 3;
    const auto step = [&](bool down) {
        steps.push_back(down);
        return down ? room-- > 0 : true;
    };
    // The text height is chosen backwards: with the 0.00475 added, the part that does not fit is
    // exactly 0.01.
    const float textHeight = 1.0f - 0.00475f + 0.01f; // t - v = 0.01
    const float thumb = 200.0f, freeLength = 400.0f;  // 0.01 x 1228 / 200 = 0.0614 a pixel
    // The first call with the button held just notes where the pointer is; movement counts from
    // the next call on.
    HudManager::UpdateThumbDrag(drag, true, 100.0f, freeLength, thumb, textHeight, 1.0f, step);
    EXPECT_TRUE(drag.dragging);
    EXPECT_TRUE(steps.empty());
    HudManager::UpdateThumbDrag(drag, true, 300.5f, freeLength, thumb, textHeight, 1.0f, step); // 200.5 px: 12.31
    EXPECT_EQ(steps, (std::vector<bool>{true, true}));
    // 200.5 pixels make 12.3107, which pays for two steps of 6.14. The remainder, about 0.03, is
    // kept, so slow drags are not lost to rounding.
    EXPECT_NEAR(drag.accumulated, 12.3107f - 12.28f, 1e-3f);
    // Another 200 pixels make two more steps due. The third overall uses the last room and the
    // fourth fails, which also throws the remainder away, so pulling on past the end does not pile
    // up movement.
    HudManager::UpdateThumbDrag(drag, true, 500.5f, freeLength, thumb, textHeight, 1.0f, step);
    EXPECT_EQ(steps.size(), 4u) << "the failed step ends the run";
    EXPECT_EQ(drag.accumulated, 0.0f);
    HudManager::UpdateThumbDrag(drag, true, 300.0f, freeLength, thumb, textHeight, 1.0f, step);
    EXPECT_EQ(steps.back(), false) << "dragging up scrolls up";
    HudManager::UpdateThumbDrag(drag, false, 300.0f, freeLength, thumb, textHeight, 1.0f, step);
    EXPECT_FALSE(drag.dragging);
}

// The drag goes left and down, from 300, 200 to 100, 250, so the left edge has to come from the
// end point and the top from the start. A rectangle without width is refused even though it has a
// height of 50.
TEST(HudManagerScrollBar, SelectionRectangleIsNormalised)
{
    float l, t, w, h;
    ASSERT_TRUE(HudManager::SelectionRect(300.0f, 200.0f, 100.0f, 250.0f, l, t, w, h));
    EXPECT_EQ(l, 100.0f);
    EXPECT_EQ(t, 200.0f);
    EXPECT_EQ(w, 200.0f);
    EXPECT_EQ(h, 50.0f);
    EXPECT_FALSE(HudManager::SelectionRect(300.0f, 200.0f, 300.0f, 250.0f, l, t, w, h));
}

} // namespace

namespace {

// The frame: what is drawn, registered and picked, recorded instead of drawn.
class FrameHooks : public LoadingHooks {
public:
    // One registered hot spot. The tests compare these in the order of registration, so a change
    // of that order in the manager shows as a failure.
    struct Spot {
        int32_t id;
        float x, y, w, h;
        bool active;
    };
    std::vector<Spot> spots;
    std::vector<std::wstring> labels;
    int32_t patches = 0, images = 0, rects = 0, stepsDown = 0, stepsUp = 0;
    // What ScrollTextStep answers; false would make the text act as if it had reached its end.
    bool stepMoves = true;
    void RegisterHotspot(int32_t id, float x, float y, float w, float h, bool active) override
    {
        spots.push_back({id, x, y, w, h, active});
    }
    bool ScrollTextStep(bool down) override
    {
        // The conditional picks the counter itself, not a copy, so the increment lands in the
        // member.
        ++(down ? stepsDown : stepsUp);
        return stepMoves;
    }
    void DrawPatch(const GFX::HudImage&, float, float, float, float, const std::array<float, 4>&,
                   const std::array<float, 4>&, uint32_t, bool) override
    {
        ++patches;
    }
    void DrawImage(const GFX::HudImage&, float, float, float, float, uint32_t) override { ++images; }
    void DrawRect(float, float, float, float, uint32_t) override { ++rects; }
    // Ten units a character at scale 1, growing in step with the scale, which gives the label
    // fitting a predictable width without a real font.
    float MeasureLabel(qvFont*, float scale, const std::wstring& text) override { return 10.0f * scale * float(text.size()); }
    void DrawLabel(qvFont*, float, uint32_t, const std::wstring& text, float, float) override { labels.push_back(text); }
    // Returns the key as the text, so the expected labels name the key that was looked up and do
    // not depend on a translation.
    std::wstring Text(const std::string& key) const override { return std::wstring(key.begin(), key.end()); }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const Spot& s : spots)
            ids.push_back(s.id);
        return ids;
    }
    // Empties what one frame recorded. The step counters, the handled ids and the pressed controls
    // are left alone, so a test that needs those reset must do it itself.
    void Clear()
    {
        spots.clear();
        labels.clear();
        patches = images = rects = 0;
    }
};

// A zoomed creature on the table: a static ability, then two activated ones; its text overflows.
GFX::HudFrame ZoomedCreature()
{
    GFX::HudFrame f;
    f.screenWidth = 1280.0f;
    f.screenHeight = 720.0f;
    f.hudPlayer = f.zoomedCard = f.hasZoomRecord = true;
    f.moreInfoOffered = true;
    f.panel.reticuleCard = true;
    f.abilityCount = 3;
    // Kind 1 is the static ability, so the two after it are buttons 0 and 1. Their anchors lie at
    // x 640, the middle of the screen, with one at 400 and the other at 460 down.
    f.abilities[0] = {1, true, false, true, true, false, 0.0f, 0.0f, 0.0f};
    f.abilities[1] = {2, true, true, true, true, true, 640.0f, 400.0f, 40.0f};
    f.abilities[2] = {2, true, true, true, true, true, 640.0f, 460.0f, 40.0f};
    f.cardTextWidth = 600.0f;
    f.textKind0 = true;
    // Three times the visible height, which is what brings up the scroll bar and its hot spots.
    f.textHeight = 3.0f;
    f.visibleHeight = 1.0f;
    return f;
}

class HudFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Load(hud, OurHudConfig())); }
    // Must stay declared before the manager, which is built on it: members are constructed in this
    // order and destroyed in the reverse one, so the hooks outlive the manager.
    FrameHooks hooks;
    HudManager hud{hooks};
};

TEST_F(HudFrameTest, ZoomPanelButtonsAbilitiesAndScrollBar)
{
    const GFX::HudFrame f = ZoomedCreature();
    hud.Update(false, f);
    // Zoom out (53), more info (54), the two abilities with their add-ons, the text area and the bar.
    EXPECT_EQ(hooks.Ids(), (std::vector<int32_t>{53, 54, 40, 72, 62, 73, 63, 40, 42, 43, 41}));
    EXPECT_EQ(hooks.labels, (std::vector<std::wstring>{L"HUD_MANAGER_ZOOM_OUT", L"HUD_MANAGER_MORE_INFO",
                                                       L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_ACTIVATE_ABILITY"}));
    for (const auto& s : hooks.spots)
        EXPECT_TRUE(s.active) << s.id;
    // The items: the fixed buttons, then the abilities with their text entries (the static one is 0).
    ASSERT_EQ(hud.ItemCount(), 4);
    const int32_t ids[] = {53, 54, 62, 63}, extras[] = {-1, -1, 1, 2};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hud.Item(i).id, ids[i]);
        EXPECT_EQ(hud.Item(i).extra, extras[i]);
    }
    // The fixed buttons right of the card; the abilities on their anchored text.
    const float s = 720.0f / 1080.0f;
    // Positions count from the screen's middle, 640, 360. The second button sits 50 units below
    // the first, which matches the style's height of 44 plus its padding of 6.
    EXPECT_FLOAT_EQ(hooks.spots[0].x, 640.0f + 350.0f * s);
    EXPECT_FLOAT_EQ(hooks.spots[0].y, 360.0f + 18.0f * s);
    EXPECT_FLOAT_EQ(hooks.spots[1].y, 360.0f + 68.0f * s);
    const auto r = hud.AbilityRect(0);
    EXPECT_FLOAT_EQ(r[0], 640.0f - 300.0f * s);
    EXPECT_FLOAT_EQ(r[2], 600.0f * s);
    EXPECT_FLOAT_EQ(hooks.spots[4].x, r[0]);
    EXPECT_FLOAT_EQ(hooks.spots[4].w, 683.0f * s);
    EXPECT_FLOAT_EQ(hud.DefaultArrowX(), 1070.0f);
    EXPECT_FLOAT_EQ(hud.DefaultArrowY(), 540.0f);
    // The scroll bar left of the card; the thumb a third of the free track.
    const auto& bar = hud.ScrollBarRects();
    EXPECT_FLOAT_EQ(bar[0][0], 640.0f - (350.0f * s + 75.0f * s));
    EXPECT_FLOAT_EQ(bar[0][3], 544.0f * s);
    // The free track is what two arrows of 64 leave of 544, so 416 x s or about 277.3. Divided by
    // 3.00475 it gives a thumb of about 92.3.
    EXPECT_NEAR(bar[3][3], (544.0f * s - 2.0f * 64.0f * s) / ((3.0f + 0.00475f) / 1.0f), 1e-3f);

    // The pad walks the panel's items and presses the highlighted one.
    hooks.released = {HudManager::CONTROL_GAME_KBD_DOWN};
    EXPECT_TRUE(hud.OnButtonControl());
    hooks.released.clear();
    hooks.triggered = {HudManager::CONTROL_GAME_A};
    EXPECT_TRUE(hud.OnButtonControl());
    EXPECT_EQ(hooks.handled, (std::vector<int32_t>{53}));
    // The update pass leaves the items of the last render.
    hud.Update(true, GFX::HudFrame{});
    EXPECT_EQ(hud.ItemCount(), 4);
}

TEST_F(HudFrameTest, PanelCases)
{
    const struct {
        const char* name;
        void (*edit)(GFX::HudFrame&);
        std::vector<int32_t> spots;
        // Counted apart from the spots because the two can differ. A hidden badge loses its spots
        // 73 and 63 but keeps its item, so 4 remain; an unavailable ability loses its item too,
        // leaving 3. While the panel is still sliding there are 2 items and no spots.
        int32_t items;
    } rows[] = {
        {"no zoomed card", [](GFX::HudFrame& f) { f.zoomedCard = false; }, {}, 0},
        {"a box open", [](GFX::HudFrame& f) { f.panelBlocked = true; }, {}, 0},
        {"the scripts' placement", [](GFX::HudFrame& f) { f.scriptPlacement = true; }, {}, 0},
        {"gamepad: abilities only", [](GFX::HudFrame& f) { f.gamepad = true; }, {40, 72, 62, 73, 63, 40, 42, 43, 41}, 2},
        {"no more info", [](GFX::HudFrame& f) { f.moreInfoOffered = false; }, {53, 40, 72, 62, 73, 63, 40, 42, 43, 41}, 3},
        {"a hidden badge", [](GFX::HudFrame& f) { f.abilities[2].badgeShown = false; }, {53, 54, 40, 72, 62, 40, 42, 43, 41}, 4},
        {"unavailable", [](GFX::HudFrame& f) { f.abilities[1].available = false; }, {53, 54, 40, 73, 63, 40, 42, 43, 41}, 3},
        {"abilities blocked", [](GFX::HudFrame& f) { f.abilitiesBlocked = true; }, {53, 54, 40, 42, 43, 41}, 2},
        {"text fits", [](GFX::HudFrame& f) { f.textHeight = 0.5f; }, {53, 54, 72, 62, 73, 63}, 4},
        {"a plane to roll", [](GFX::HudFrame& f) { f.rollDieOffered = true, f.abilityCount = 0, f.textHeight = 0.0f; }, {53, 54, 59}, 3},
        {"a half-zoomed hand closes", [](GFX::HudFrame& f) {
             // Shifted left of the card, its buttons fade in as the rows slide out (1 - f).
             f.panel.handRowNormal = false, f.panel.handRowState = 7, f.abilityCount = 0, f.textHeight = 0.0f;
             // A slide of 0 makes 1 - f equal to 1, so the button is fully faded in and can be
             // picked. The next row stops halfway at 0.5, where nothing can be picked yet.
             f.slide = 0.0f;
         },
         {46},
         1},
        {"still sliding in", [](GFX::HudFrame& f) { f.slide = 0.5f, f.abilityCount = 0, f.textHeight = 0.0f; }, {}, 2},
    };
    for (const auto& row : rows) {
        GFX::HudFrame f = ZoomedCreature();
        row.edit(f);
        // The manager and the hooks are shared by all rows, so the spots of the previous row have
        // to go first.
        hooks.Clear();
        hud.Update(false, f);
        EXPECT_EQ(hooks.Ids(), row.spots) << row.name;
        EXPECT_EQ(hud.ItemCount(), row.items) << row.name;
    }
    // The half-zoomed hand's button reads "close" and sits left of the card.
    GFX::HudFrame f = ZoomedCreature();
    f.panel.handRowNormal = false, f.panel.handRowState = 7, f.handOpen = true;
    f.slide = 0.0f;
    hooks.Clear();
    hud.Update(false, f);
    ASSERT_FALSE(hooks.labels.empty());
    EXPECT_EQ(hooks.labels[0], L"HUD_MANAGER_CLOSE");
    // Left of the middle by 330 x s, which is 220, so the button starts at 420.
    EXPECT_FLOAT_EQ(hooks.spots.front().x, 640.0f - 330.0f * 720.0f / 1080.0f);
    EXPECT_TRUE(hooks.spots.front().active);
    // A box offering hide-info: the buttons inactive, their hot spots not pickable.
    f = ZoomedCreature();
    f.hideInfoBox = true;
    hooks.Clear();
    hud.Update(false, f);
    EXPECT_FALSE(hooks.spots.front().active);
    // No zoomed card: the default arrow stays (-1, -1).
    f.zoomedCard = false;
    hud.Update(false, f);
    EXPECT_FLOAT_EQ(hud.DefaultArrowX(), -1.0f);
}

// Where the duel screen's script draws the panel: the program lays it out and keeps the items the
// pad walks (and the text's scroll bar), but draws and picks none of its buttons; the labels the
// script shows are the ones the program's own panel would, by case.
TEST_F(HudFrameTest, AScriptDrawnPanelKeepsItsItemsAndLabelsButDrawsNoButton)
{
    // From here the list is the one of the drawn panel without 53, 54 and the abilities' ids; the
    // items and the ability rectangles do not change.
    hud.SetPanelDrawn(false);
    hud.Update(false, ZoomedCreature());
    EXPECT_EQ(hooks.Ids(), (std::vector<int32_t>{40, 40, 42, 43, 41})) << "the text area and the scroll bar only";
    EXPECT_TRUE(hooks.labels.empty());
    EXPECT_EQ(hud.PanelButtonsDrawn(), 0);
    ASSERT_EQ(hud.ItemCount(), 4);
    EXPECT_GT(hud.AbilityRect(1)[2], 0.0f) << "the abilities are still placed on their text";
    using P = HudManager::PanelButton;
    const struct {
        const char* name;
        void (*edit)(GFX::HudFrame&);
        std::wstring play, zoomOut, moreInfo, ability0, ability1;
        // Whether the fixed buttons belong on the left of the card, as they do for the half-zoomed
        // hand.
        bool left;
    } rows[] = {
        {"a zoomed table creature", [](GFX::HudFrame&) {}, L"", L"HUD_MANAGER_ZOOM_OUT", L"HUD_MANAGER_MORE_INFO",
         L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_ACTIVATE_ABILITY", false},
        {"no zoomed card", [](GFX::HudFrame& f) { f.zoomedCard = false; }, L"", L"", L"", L"", L"", false},
        {"a box open", [](GFX::HudFrame& f) { f.panelBlocked = true; }, L"", L"", L"", L"", L"", false},
        {"the scripts' placement", [](GFX::HudFrame& f) { f.scriptPlacement = true; }, L"", L"", L"", L"", L"", false},
        {"the pad: abilities only", [](GFX::HudFrame& f) { f.gamepad = true; }, L"", L"", L"", L"HUD_MANAGER_ACTIVATE_ABILITY",
         L"HUD_MANAGER_ACTIVATE_ABILITY", false},
        {"no more info", [](GFX::HudFrame& f) { f.moreInfoOffered = false; }, L"", L"HUD_MANAGER_ZOOM_OUT", L"",
         L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_ACTIVATE_ABILITY", false},
        {"a hidden badge", [](GFX::HudFrame& f) { f.abilities[2].badgeShown = false; }, L"", L"HUD_MANAGER_ZOOM_OUT",
         L"HUD_MANAGER_MORE_INFO", L"HUD_MANAGER_ACTIVATE_ABILITY", L"", false},
        {"a cast-using ability, the other unavailable",
         [](GFX::HudFrame& f) { f.abilities[1].kind = 4, f.abilities[2].available = false; }, L"", L"HUD_MANAGER_ZOOM_OUT",
         L"HUD_MANAGER_MORE_INFO", L"HUD_MANAGER_CAST_USING_ABILITY", L"", false},
        {"abilities blocked", [](GFX::HudFrame& f) { f.abilitiesBlocked = true; }, L"", L"HUD_MANAGER_ZOOM_OUT",
         L"HUD_MANAGER_MORE_INFO", L"", L"", false},
        {"a half-zoomed hand card selected", [](GFX::HudFrame& f) {
             f.panel.handRowNormal = false, f.panel.handRowState = 7, f.panel.handHasSelected = true;
         },
         L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_CLOSE", L"", L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_ACTIVATE_ABILITY", true},
        {"a half-zoomed hand card", [](GFX::HudFrame& f) { f.panel.handRowNormal = false, f.panel.handRowState = 7; }, L"", L"HUD_MANAGER_CLOSE", L"", L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_ACTIVATE_ABILITY", true},
        // The last-played display's card: its zoom out closes the display.
        {"the last-played display's card", [](GFX::HudFrame& f) { f.panel.lastPlayedBySeat = true; }, L"", L"HUD_MANAGER_CLOSE", L"HUD_MANAGER_MORE_INFO", L"HUD_MANAGER_ACTIVATE_ABILITY", L"HUD_MANAGER_ACTIVATE_ABILITY", false},
    };
    for (const auto& row : rows) {
        GFX::HudFrame f = ZoomedCreature();
        f.panel.tableViewCode = 22;
        row.edit(f);
        hud.Update(false, f);
        // The two flags start out opposite to each other. The one for abilities starts true, so
        // the check below proves that PanelLabel writes false to it even in the rows where it
        // returns an empty label.
        bool left = false, abilityLeft = true;
        EXPECT_EQ(hud.PanelLabel(f, P::PANEL_PLAY, -1, left), row.play) << row.name;
        EXPECT_EQ(hud.PanelLabel(f, P::PANEL_ZOOM_OUT, -1, left), row.zoomOut) << row.name;
        // Has to come before the more info call, which is handed the same flag and may write it
        // again.
        EXPECT_EQ(left, row.left && !row.zoomOut.empty()) << row.name;
        EXPECT_EQ(hud.PanelLabel(f, P::PANEL_MORE_INFO, -1, left), row.moreInfo) << row.name;
        EXPECT_EQ(hud.PanelLabel(f, P::PANEL_ABILITY, 0, abilityLeft), row.ability0) << row.name;
        EXPECT_EQ(hud.PanelLabel(f, P::PANEL_ABILITY, 1, abilityLeft), row.ability1) << row.name;
        EXPECT_FALSE(abilityLeft) << row.name;
        EXPECT_EQ(hud.PanelLabel(f, P::PANEL_ABILITY, 2, abilityLeft), L"") << row.name << ": only two activatable abilities";
        // Nothing is cleared between the rows, so this also catches a label drawn by any earlier
        // one.
        EXPECT_EQ(hooks.labels, std::vector<std::wstring>{}) << row.name;
    }
}

// The walk of a script-drawn panel's items (the keys' Up and Down) lights one button at a time
// for the script: zoom out, more info, each ability, and round again; a pointer on none of them
// takes the light off; a word left highlighted by a button that is no longer offered lights
// nothing.
TEST_F(HudFrameTest, TheWalkOfAScriptDrawnPanelLightsOneButtonAtATime)
{
    using P = HudManager::PanelButton;
    hud.SetPanelDrawn(false);
    const GFX::HudFrame f = ZoomedCreature();
    hud.Update(false, f);
    ASSERT_EQ(hud.ItemCount(), 4);
    // Collects every lit button instead of looking for the expected one, so a second light left on
    // would show. Ability 15 is beyond what the card has and must read as not lit.
    const auto lit = [&] {
        std::vector<std::string> on;
        const struct {
            int32_t button, n;
            const char* name;
        } buttons[] = {{P::PANEL_PLAY, -1, "play"}, {P::PANEL_ZOOM_OUT, -1, "zoom out"}, {P::PANEL_MORE_INFO, -1, "more info"}, {P::PANEL_ABILITY, 0, "ability 0"}, {P::PANEL_ABILITY, 1, "ability 1"}, {P::PANEL_ABILITY, 15, "ability 15"}};
        for (const auto& b : buttons)
            if (hud.PanelButtonHighlighted(b.button, b.n)) on.push_back(b.name);
        return on;
    };
    EXPECT_EQ(lit(), std::vector<std::string>{});
    const struct {
        int32_t control;
        const char* lit;
    } walk[] = {{HudManager::CONTROL_GAME_KBD_DOWN, "zoom out"}, {HudManager::CONTROL_GAME_KBD_DOWN, "more info"}, {HudManager::CONTROL_GAME_KBD_DOWN, "ability 0"}, {HudManager::CONTROL_GAME_KBD_DOWN, "ability 1"}, {HudManager::CONTROL_GAME_KBD_DOWN, "zoom out"}, {HudManager::CONTROL_GAME_KBD_UP, "ability 1"}};
    for (const auto& step : walk) {
        hooks.released = {step.control};
        EXPECT_TRUE(hud.OnButtonControl());
        // Each render builds the items anew, so this shows that the highlight survives it: the
        // state is kept in the button's word, not in the list.
        hud.Update(false, f);
        EXPECT_EQ(lit(), std::vector<std::string>{step.lit}) << step.lit;
    }
    // The highlighted ability is no longer offered (its badge hidden): its word lights nothing.
    GFX::HudFrame hidden = f;
    // Index 2 is ability 1, the one that the walk's last step, Up from zoom out, left highlighted.
    hidden.abilities[2].badgeShown = false;
    hud.Update(false, hidden);
    EXPECT_EQ(lit(), std::vector<std::string>{});
    // The pointer on the table (no HUD button) clears the walk's light.
    hud.Update(false, f);
    hooks.released = {HudManager::CONTROL_GAME_KBD_DOWN};
    EXPECT_TRUE(hud.OnButtonControl());
    hud.UpdatePointerStates(true, -1, -1, false);
    EXPECT_EQ(lit(), std::vector<std::string>{});
}

TEST_F(HudFrameTest, ThumbDragScrollsAndSelectionBox)
{
    GFX::HudFrame f = ZoomedCreature();
    f.pointerActive = true;
    f.hoveredKind = HudManager::ITEM_KIND;
    f.hoveredId = 41;
    f.leftHeld = true;
    // The first held frame over the thumb, 41, starts the drag here and does not scroll; the next
    // frame's position is measured against it.
    f.pointerY = 400.0f;
    hud.Update(false, f);
    EXPECT_TRUE(hud.ThumbDrag().dragging);
    f.pointerY = 420.0f; // 20 px of a short free track: many steps down
    hud.Update(false, f);
    // By the drag rule it is about 13.3 a pixel, so 20 pixels make about 266, or 43 steps of 6.14.
    EXPECT_GT(hooks.stepsDown, 0);
    EXPECT_EQ(hooks.stepsUp, 0);
    f.leftHeld = false;
    hud.Update(false, f);
    EXPECT_FALSE(hud.ThumbDrag().dragging);
    // The selection box: a drag of mode 3 with the button held draws the style's box.
    f = GFX::HudFrame{};
    f.screenWidth = 1280.0f, f.screenHeight = 720.0f;
    f.pointerActive = f.leftHeld = true;
    f.dragMode = 3;
    f.pressX = 300.0f, f.pressY = 300.0f, f.pointerX = 200.0f, f.pointerY = 250.0f;
    hooks.Clear();
    hud.Update(false, f);
    // The sum accepts the box either way, as a patch from the style's image or as a flat
    // rectangle, but exactly once.
    EXPECT_EQ(hooks.patches + hooks.rects, 1);
    f.pointerX = 300.0f; // empty
    hooks.Clear();
    hud.Update(false, f);
    EXPECT_EQ(hooks.patches + hooks.rects, 0);
}

// The same frame that fills the panel in the tests above, given to a manager that has loaded no
// configuration: it registers no hot spot and lists no item.
TEST(HudFrame, NothingWhileNotLoaded)
{
    FrameHooks hooks;
    HudManager hud(hooks);
    hud.Update(false, ZoomedCreature());
    EXPECT_TRUE(hooks.spots.empty());
    EXPECT_EQ(hud.ItemCount(), 0);
}

} // namespace
