// The context menu over our configuration with scripted services: the reading and its required
// keys, ten entries at most, the selection walk, the fades, the frame kept on screen, the hot
// spots and the menu controls.
#include "game/gfx/hud/ContextMenu.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GFX::ContextMenu;

// The shipped configuration read fresh on each call. A file that cannot be opened gives an empty
// string here, not an error.
std::string OurConfig()
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/GFX_Config_ContextMenu.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Our configuration without the line of one key.
std::string Without(const std::string& key)
{
    // The key is matched with both its quotes, so removing CM_ITEMFONT leaves CM_ITEMFONT_SCALING
    // and CM_ITEMFONT_BLENDMODE in place. The whole line goes, which relies on the file keeping
    // one key per line.
    std::istringstream in(OurConfig());
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("\"" + key + "\"") == std::string::npos)
            out += line + "\n";
    return out;
}

// Callers write *Config(OurConfig()) inside a LoadConfig call. Both temporaries, the text and the
// parsed file, live to the end of that full expression and so outlast the call.
std::unique_ptr<QV::CConfigFile> Config(const std::string& text)
{
    return std::make_unique<QV::CConfigFile>(text.data(), text.size(), "GFX_Config_ContextMenu.xml");
}

struct Spot {
    int32_t id, kind;
    float x, y, w, h;
};

// Scripted services: the tests set the clock, controls and mouse, and the menu's hot spots, draws
// and choices are recorded for them to read. The screen is 1280 × 720, so sizes written for 1080
// lines scale by S = 2/3.
class Services : public GFX::IContextMenuServices {
public:
    float now = 1.0f;
    // Keyed by control id. A control without an entry counts as not pressed, and the first
    // argument of the queries is ignored.
    std::map<int32_t, bool> released, triggered;
    bool pauseSuppress = false;
    bool mouseHeld = false;
    // These are pointers into the menu's entries, not copies, so a test must read them before the
    // entries are cleared.
    std::vector<const GFX::ContextMenuEntry*> chosen;
    int chosenCalls = 0;
    std::vector<Spot> spots;
    std::vector<std::string> draws;

    float Now() const override { return now; }
    float ScreenWidth() const override { return 1280.0f; }
    float ScreenHeight() const override { return 720.0f; }
    bool FindImage(const std::string& name, GFX::ContextMenuImage& out) override
    {
        out.width = 64.0f;
        // The height of 12 is what makes the separator 8 high when the configuration gives none;
        // the other images are 32 high.
        out.height = name.find("scroll_bar") != std::string::npos ? 12.0f : 32.0f;
        return true;
    }
    // The menu has to work with null fonts here, since the text sizes below come from the
    // character count alone.
    qvFont* FindFont(const std::wstring&) override { return nullptr; }
    float LineHeight(qvFont*, float) const override { return 20.0f; }
    void MeasureText(qvFont*, float, const std::wstring& text, float maxWidth, float& width,
                     int32_t& lines) const override
    {
        // Ten units per character, cut at maxWidth: "Attack with this" has 16 characters and
        // measures 160. A text wider than maxWidth reports two lines, however long it is.
        width = std::min(10.0f * float(text.size()), maxWidth);
        lines = 10.0f * float(text.size()) > maxWidth ? 2 : 1;
    }
    bool Released(int32_t, int32_t control) const override { return released.count(control) && released.at(control); }
    bool Triggered(int32_t, int32_t control) const override { return triggered.count(control) && triggered.at(control); }
    bool MouseLeftHeld() const override { return mouseHeld; }
    // Handed out by reference, so the menu can raise the flag and the test can read it back.
    bool& PauseSuppress() override { return pauseSuppress; }
    void HandleAction(const GFX::ContextMenuEntry* entry) override
    {
        ++chosenCalls;
        chosen.push_back(entry);
    }
    void RegisterHotspot(int32_t id, int32_t kind, float x, float y, float w, float h) override
    {
        spots.push_back({id, kind, x, y, w, h});
    }
    void DrawFrame(const GFX::ContextMenuImage&, float, float, float, float, const std::array<float, 4>&,
                   const std::array<float, 4>&, uint32_t, bool second) override
    {
        // The draws are kept in call order, which lets a test check what lies on top of what.
        draws.push_back(second ? "bar" : "frame");
    }
    void DrawImage(const GFX::ContextMenuImage&, float, float, float, float, uint32_t) override
    {
        draws.push_back("separator");
    }
    void DrawText(qvFont*, qvFont*, float, float, uint32_t, uint32_t, const std::wstring& text, uint32_t, float,
                  float, float) override
    {
        // Narrows character by character, which is exact only for the ASCII texts these tests use.
        draws.push_back(std::string(text.begin(), text.end()));
    }
};

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(menu.LoadConfig(*Config(OurConfig()))); }
    // Moves the clock by dt seconds and renders once. The recordings are emptied first, so
    // afterwards they describe this frame alone.
    void Frame(float dt)
    {
        services.now += dt;
        services.spots.clear();
        services.draws.clear();
        menu.Render();
    }
    // Makes one control the only active one, as triggered or as released, and runs the input once.
    // The maps are emptied first, or an earlier press would act again.
    void Press(int32_t control, bool trigger)
    {
        services.released.clear();
        services.triggered.clear();
        (trigger ? services.triggered : services.released)[control] = true;
        menu.HandleInput(0);
    }

    // Must stay declared before the menu, which is built with a reference to it and is destroyed
    // first.
    Services services;
    ContextMenu menu{services};
};

TEST(ContextMenuConfig, OurFileAndItsRequiredKeys)
{
    // Only the first two keys may be missing; without one of the others the load must fail.
    const struct {
        const char* removed;
        bool loads;
    } cases[] = {
        {"CM_ITEM_HIGHLIGHT_IMAGE", true},
        {"CM_ITEM_SPACING", true},
        {"CM_BG_IMAGE", false},
        {"CM_BG_COLOUR_A", false},
        {"CM_ITEM_SEPARATOR_IMAGE", false},
        {"CM_ITEMFONT", false},
        {"CM_ITEMFONT_SCALING", false},
        {"CM_ITEMFONT_BLENDMODE", false},
        {"CM_ITEMSYMBOLFONT_COLOUR_B", false},
        {"CM_ITEM_HIGHLIGHT_PRESSED_COLOUR_R", false},
    };
    for (const auto& c : cases) {
        // A new menu for each case, so nothing read for one case can stand in for a key missing in
        // the next.
        Services services;
        ContextMenu menu(services);
        EXPECT_EQ(menu.LoadConfig(*Config(Without(c.removed))), c.loads) << c.removed;
    }
    // Without a separator height the separator is as high as its image × S (12 × 720/1080).
    Services services;
    ContextMenu menu(services);
    ASSERT_TRUE(menu.LoadConfig(*Config(Without("CM_ITEM_SEPARATOR_HEIGHT"))));
    EXPECT_FLOAT_EQ(menu.SeparatorHeight(), 8.0f);
    ContextMenu ours(services);
    ASSERT_TRUE(ours.LoadConfig(*Config(OurConfig())));
    // The file's own height is scaled too: 3 × 720/1080 = 2.
    EXPECT_FLOAT_EQ(ours.SeparatorHeight(), 2.0f);
    // The other menu is still alive here, so the global pointer follows the one constructed last.
    EXPECT_EQ(ContextMenu::Get(), &ours);
}

TEST_F(ContextMenuTest, TenEntriesAtMost)
{
    for (int32_t i = 0; i < ContextMenu::MAX_ENTRIES; ++i)
        EXPECT_TRUE(menu.AddEntry(L"Entry", i == 3, 40 + i)) << i;
    EXPECT_FALSE(menu.AddEntry(L"Eleventh", false, 99));
    EXPECT_TRUE(menu.Entry(3).separator);
    // A separator has no width even though it was given the text "Entry".
    EXPECT_EQ(menu.Entry(3).width, 0.0f);
    EXPECT_EQ(menu.Entry(4).action, 44);
    // One line of text at the services' line height of 20.
    EXPECT_FLOAT_EQ(menu.Entry(4).height, 20.0f);
    // Clearing frees every place, so a full menu accepts entries again.
    menu.Clear();
    EXPECT_FALSE(menu.Entry(4).used);
    EXPECT_TRUE(menu.AddEntry(L"Again", false, 1));
}

TEST_F(ContextMenuTest, SelectionWrapsAndSkipsSeparators)
{
    // 0 text, 1 separator, 2 text, 3 separator, 4 text.
    menu.AddEntry(L"Attack", false, 1);
    menu.AddEntry(L"", true, 0);
    menu.AddEntry(L"Zoom", false, 2);
    menu.AddEntry(L"", true, 0);
    menu.AddEntry(L"More info", false, 3);
    menu.Open(100.0f, 100.0f);
    EXPECT_EQ(menu.Selected(), 0);
    const struct {
        bool next;
        int32_t selected;
    } walk[] = {{true, 2}, {true, 4}, {true, 0}, {false, 4}, {false, 2}, {false, 0}, {false, 4}};
    // Each step starts from the selection the previous one left, so the order of the rows matters.
    // Going on from 4 wraps to 0, going back from 0 wraps to 4, and indexes 1 and 3 are never
    // selected.
    for (const auto& w : walk) {
        w.next ? menu.SelectNext() : menu.SelectPrevious();
        EXPECT_EQ(menu.Selected(), w.selected);
    }
    // Through the controls: down, up (released this frame).
    Press(ContextMenu::CONTROL_DOWN, false);
    EXPECT_EQ(menu.Selected(), 0);
    Press(ContextMenu::CONTROL_UP, false);
    EXPECT_EQ(menu.Selected(), 4);
}

TEST_F(ContextMenuTest, ChoosingAndClosingByControls)
{
    menu.AddEntry(L"Attack", false, 41);
    menu.AddEntry(L"Zoom", false, 42);
    menu.Open(100.0f, 100.0f);
    // Moves from entry 0 to entry 1, whose action is the 42 expected below.
    menu.SelectNext();
    Press(ContextMenu::CONTROL_SELECT, true);
    ASSERT_EQ(services.chosen.size(), 1u);
    ASSERT_NE(services.chosen[0], nullptr);
    // Still readable, because choosing only starts the fade-out and no frame has run to end it.
    EXPECT_EQ(services.chosen[0]->action, 42);
    EXPECT_TRUE(menu.IsClosing());
    EXPECT_FALSE(services.pauseSuppress);

    // Reopening during the fade-out works with the same entries, as no frame has cleared them.
    menu.Open(100.0f, 100.0f);
    Press(ContextMenu::CONTROL_CLOSE, true);
    EXPECT_TRUE(menu.IsClosing());
    EXPECT_TRUE(services.pauseSuppress) << "the close press never also pauses";
}

TEST_F(ContextMenuTest, FadesInAndOutAndEndsClosed)
{
    menu.AddEntry(L"Attack", false, 41);
    menu.Open(100.0f, 100.0f);
    Frame(0.05f);
    EXPECT_NEAR(menu.Alpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(menu.IsFading());
    // 0.11 s in all, past the 0.1 s fade-in, so alpha stops at exactly 1.
    Frame(0.06f);
    EXPECT_FLOAT_EQ(menu.Alpha(), 1.0f);
    EXPECT_FALSE(menu.IsFading());
    EXPECT_TRUE(menu.IsOpen());

    // Closing fades out over alpha × 0.1 s: 0.1 s from full opacity.
    menu.Close();
    EXPECT_NEAR(menu.FadeDuration(), 0.1f, 1e-5f);
    Frame(0.05f);
    EXPECT_NEAR(menu.Alpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(menu.IsOpen());
    Frame(0.06f);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_FALSE(menu.Entry(0).used) << "entries go when the fade-out ends";
    EXPECT_TRUE(services.draws.empty());

    // A close during the fade-in first stops the fade at its end value.
    menu.AddEntry(L"Attack", false, 41);
    menu.Open(100.0f, 100.0f);
    Frame(0.03f);
    menu.Close();
    // At 0.03 s alpha would be about 0.3. Closing jumps it to 1 first, so the fade-out lasts the
    // full 0.1 s and not 0.03 s.
    EXPECT_FLOAT_EQ(menu.Alpha(), 1.0f);
    EXPECT_NEAR(menu.FadeDuration(), 0.1f, 1e-5f);
    // A close from nothing visible ends at the next frame.
    menu.Clear();
    menu.AddEntry(L"Attack", false, 41);
    menu.Open(100.0f, 100.0f);
    menu.Clear();
    // Clear takes effect at once, with no fade and no frame needed, unlike Close.
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(menu.Alpha(), 0.0f);
}

TEST_F(ContextMenuTest, FrameIsKeptOnScreenAndRegistersItsHotspots)
{
    menu.AddEntry(L"Attack with this", false, 41); // 160 wide
    menu.AddEntry(L"", true, 0);
    menu.AddEntry(L"Zoom", false, 42);
    // Ten units from the right edge and twenty from the bottom, so the menu fits on neither axis
    // and must be moved on both.
    menu.Open(1280.0f - 10.0f, 700.0f);
    menu.SelectNext();
    // Longer than the fade-in, so the colours below are at full opacity.
    Frame(0.2f);
    const GFX::ContextMenuFrame& f = menu.LastFrame();
    const float s = 720.0f / 1080.0f;
    // Widest text 160 (at least the min width 160 × S), plus both paddings on both sides.
    EXPECT_FLOAT_EQ(f.width, 160.0f + 2.0f * (6.0f + 10.0f) * s);
    EXPECT_FLOAT_EQ(f.x + f.width, 1280.0f) << "the right edge on the screen's";
    EXPECT_FLOAT_EQ(f.y + f.height, 720.0f);
    // The separator (3 + its spacing 4), the two text lines with one spacing, and the padding
    // above and below: 4.67 + 42.67 + 18.67 = 66, which puts the top at 654.
    const float expectedHeight = (0.0f + 3.0f * s + 4.0f * s) + (20.0f + 20.0f + 4.0f * s) + 2.0f * (8.0f + 6.0f) * s;
    EXPECT_FLOAT_EQ(f.height, expectedHeight);
    // The bar sits on the third entry: past a text entry (spacing + height) and a separator.
    EXPECT_FLOAT_EQ(f.highlightY, f.contentY - 2.0f * s + (4.0f * s + 20.0f) + (4.0f * s + 3.0f * s));
    EXPECT_FLOAT_EQ(f.highlightHeight, 2.0f * 2.0f * s + 20.0f);
    EXPECT_EQ(f.background >> 24, 230u);
    // One spot with id 26 and kind 7 comes first, then one for each text entry from id 27 on, of
    // kind 8. The separator gets none.
    ASSERT_EQ(services.spots.size(), 3u);
    EXPECT_EQ(services.spots[0].id, 26);
    EXPECT_EQ(services.spots[0].kind, 7);
    EXPECT_EQ(services.spots[1].id, 27);
    EXPECT_EQ(services.spots[1].kind, 8);
    EXPECT_FLOAT_EQ(services.spots[2].w, f.width);
    // The bar comes before the texts, so the selected entry's text is drawn over it.
    EXPECT_EQ(services.draws, (std::vector<std::string>{"frame", "bar", "Attack with this", "separator", "Zoom"}));

    // The entries under a point, where they were drawn: each text entry's hot spot, nothing on
    // the separator, nor beside the menu.
    for (size_t i : {size_t(1), size_t(2)}) {
        const auto& spot = services.spots[i];
        // EntryAt answers with the entry's index, separators counted, so the second text entry is
        // 2 and not 1.
        EXPECT_EQ(menu.EntryAt(spot.x + spot.w * 0.5f, spot.y + spot.h * 0.5f), i == 1 ? 0 : 2);
    }
    EXPECT_EQ(menu.EntryAt(f.x + 5.0f, services.spots[1].y + services.spots[1].h + 4.0f * s + 1.0f), -1) << "the separator";
    EXPECT_EQ(menu.EntryAt(f.x - 1.0f, services.spots[1].y + 1.0f), -1);

    services.mouseHeld = true;
    // No time passes, so the held button is the only thing that can change the highlight.
    Frame(0.0f);
    EXPECT_EQ(menu.LastFrame().highlight >> 24, 255u) << "the pressed colour while the left button is held";
}

TEST_F(ContextMenuTest, ColoursFadeWithTheMenu)
{
    menu.AddEntry(L"Attack", false, 41);
    menu.Open(50.0f, 50.0f);
    Frame(0.05f);
    const GFX::ContextMenuFrame& f = menu.LastFrame();
    // Half of the 230 the background has at full opacity. Only the top byte fades; red, green and
    // blue keep their configured 30, 34 and 48.
    EXPECT_EQ(f.background >> 24, 115u);
    EXPECT_EQ(f.background & 0xFFFFFFu, (30u << 16) | (34u << 8) | 48u);
    // Half of 255 is not a whole number, so the tolerance accepts rounding either way.
    EXPECT_NEAR(double(f.item >> 24), 127.5, 1.0);
}

} // namespace
