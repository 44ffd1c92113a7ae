// Message-box layouts: each of our 28 files gives a valid layout of its type with its buttons
// and choices; the slot table; and one table of broken or edge variants of our files (the type
// out of range or missing, a required image or key missing, a colour completed from the default
// file, a gap in the buttons, vertical choices, the fixed-width fit, scroll borders capped, the
// image size rule, the narrow mulligan box), each failure naming its first failing key.
#include "game/gfx/hud/MessageBoxLayout.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

using GFX::MessageBoxLayout;
using GFX::MessageBoxLayoutFiles;

// Parses a layout text together with a default text through GFX::ReadMessageBoxLayout and checks
// the layout that comes back. One test reads the files as they are, another edits their text in
// memory and expects either a named failing key or particular values. The slot table and the
// mapping from button label to key to control are tested separately. The fixture's image source
// decides which images exist, and its context sets the screen size that lengths scale with.
const std::string g_configs = std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/MBCONFIGS/";

// Returns an empty string when the file cannot be opened, so a test that needs the file has to
// check for that.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every image is 64 x 32 pixels, except the ones a case removes.
struct Images : GFX::IMessageBoxImages {
    bool FindImage(const std::string& name, uint32_t& handle, float& width, float& height) override
    {
        // Returns before writing to the outputs, so the caller's handle and sizes stay as they
        // were.
        if (missing.count(name) != 0)
            return false;
        // The lowest bit is set so that a found image never has handle 0, the value the checks
        // take as no image.
        handle = uint32_t(std::hash<std::string>()(name) | 1u);
        width = 64.0f;
        height = 32.0f;
        return true;
    }
    // Used as a set: any entry makes its name fail to load, whatever number is stored with it.
    std::map<std::string, int> missing;
};

// Replaces the entry of a key (or removes it with an empty replacement).
std::string WithEntry(std::string text, const std::string& key, const std::string& entry)
{
    // The prefix and the closing quote make the match exact: MB_WIDTH finds neither MB_MIN_WIDTH
    // nor a longer key that starts with MB_WIDTH.
    const std::string needle = "KEY=\"" + key + "\"";
    const size_t at = text.find(needle);
    // An absent key is added just before the closing tag, so the text must contain </CONFIG>; with
    // an empty entry only a line break is added.
    if (at == std::string::npos)
        return text.replace(text.find("</CONFIG>"), 0, entry + "\n");
    // Widens the match to the whole element, from the '<' before the key to just past the next
    // "/>". This relies on entries being self-closing and on no value containing "/>".
    const size_t start = text.rfind('<', at), end = text.find("/>", at) + 2;
    return text.replace(start, end - start, entry);
}
std::string Entry(const std::string& key, const char* type, const std::string& value)
{
    // Key and value go in unescaped, so they must not contain quotes or other characters special
    // to XML.
    return "<ENTRY KEY=\"" + key + "\" TYPE=\"" + type + "\" VALUE=\"" + value + "\"/>";
}

struct Fixture : ::testing::Test {
    MessageBoxLayout Read(const std::string& text, const GFX::LayoutContext& context, const std::string& defaultText = "")
    {
        // An empty default text means the default file from disk, so a caller cannot test a truly
        // empty default this way.
        const std::string d = defaultText.empty() ? ReadText(g_configs + "GFX_MBCONFIG.XML") : defaultText;
        // Both configs exist only during this call; the tests work on the layout returned by
        // value.
        QV::CConfigFile K(text.c_str(), text.size(), "case.xml");
        QV::CConfigFile D(d.c_str(), d.size(), "GFX_MBCONFIG.XML");
        MessageBoxLayout layout;
        GFX::ReadMessageBoxLayout(&K, &D, context, layout);
        return layout;
    }
    // At 1080 lines a length comes out as written in the file, so expectations can use the file's
    // own numbers; 720 lines scales it by two thirds.
    GFX::LayoutContext Context(float w = 1920, float h = 1080)
    {
        GFX::LayoutContext c;
        c.screenWidth = w;
        c.screenHeight = h;
        c.images = &images;
        return c;
    }
    Images images;
};

TEST_F(Fixture, EveryOneOfOurFilesIsValid)
{
    const struct {
        const char* suffix;
        // The type comes from the file's MB_TYPE and is not the kind used by the slot table: kind
        // 29 has type 30. Two files may share a type, as _MC_TEXT and _MC_KICKER do with 24.
        int32_t type;
        size_t buttons, choices;
        // The keys of the box's buttons combined as bits: 17 is 1 for BUTTON_OK plus 16 for
        // BUTTON_CANCEL, and 1041 adds 1024 for BUTTON_FINISH_SELECTION.
        int32_t buttonSet;
    } files[] = {
        {"", 0, 1, 0, 1},
        {"_MULLIGAN", 1, 2, 0, 12},
        {"_ACTIONINFO", 2, 0, 0, 0},
        {"_DAMAGEASSIGN", 3, 0, 0, 0},
        {"_ERROR", 9, 1, 0, 1},
        {"_INFO", 10, 1, 0, 128},
        {"_HINT", 11, 2, 0, 257},
        {"_STRONGHINT", 18, 1, 0, 1},
        {"_TUTORIAL_1", 12, 1, 0, 1},
        {"_TUTORIAL_2", 13, 1, 0, 1},
        {"_TUTORIAL_3", 16, 1, 0, 1},
        {"_TUTORIAL_4", 14, 1, 0, 1},
        {"_TUTORIAL_5", 23, 1, 0, 1},
        {"_TUTORIAL_HINT", 28, 0, 0, 0},
        {"_MC_COLOUR", 5, 2, 5, 17},
        {"_MC_PLAYER", 6, 2, 4, 17},
        {"_MC_CREATUREORPLAYER", 7, 2, 2, 17},
        {"_MC_MANA", 31, 0, 0, 0},
        {"_MC_XMANA", 21, 2, 1, 17},
        {"_MC_TEXT", 24, 2, 3, 17},
        {"_MC_KICKER", 24, 2, 2, 17},
        {"_MC_MULTIKICKER", 25, 2, 1, 17},
        {"_CHALLENGEINTRO", 15, 1, 0, 1},
        {"_QUERYINSTRUCTION", 19, 0, 0, 0},
        {"_MC_MULTIPLAYER_LAST_AI_TAKEOVER", 27, 1, 2, 1},
        {"_TW_INSTRUCTION", 28, 0, 0, 0},
        {"_MC_CHOICE", 30, 3, 6, 1041},
        {"_MANAINSTRUCTION", 31, 0, 0, 0},
    };
    ASSERT_EQ(std::size(files), 28u);
    // Every button names its label's text, and our English duel-time texts hold it.
    const std::string texts = ReadText(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml");
    // Loaded before the loop because qv_TextTable_Contains is given only a tag and no table.
    qvTextTable* table = qv_TextTable_Create();
    ASSERT_EQ(qv_TextTable_LoadBuffer(table, texts.data(), texts.size(), "BRANNOC_CORE"), 0);
    for (const auto& f : files) {
        SCOPED_TRACE(f.suffix);
        const std::string text = ReadText(g_configs + "GFX_MBCONFIG" + f.suffix + ".XML");
        // Without a text the checks below mean nothing, so a missing file ends the test here,
        // whereas a wrong value lets the remaining files be checked.
        ASSERT_FALSE(text.empty());
        // No default text is passed, so GFX_MBCONFIG.XML serves as the default, even for the first
        // row, which is that same file.
        const MessageBoxLayout l = Read(text, Context());
        EXPECT_TRUE(l.valid) << l.failedKey;
        EXPECT_EQ(l.type, f.type);
        EXPECT_EQ(l.buttons.size(), f.buttons);
        EXPECT_EQ(l.choices.size(), f.choices);
        EXPECT_EQ(l.buttonSet, f.buttonSet);
        // Choices of the other types, such as 5, 6, 21 and 25, must not be text buttons; a layout
        // without choices passes trivially.
        for (const auto& c : l.choices)
            EXPECT_EQ(c.textButton, f.type == 7 || f.type == 24 || f.type == 27 || f.type == 30);
        for (const auto& b : l.buttons) {
            EXPECT_FALSE(b.textTag.empty()) << "button " << b.number;
            EXPECT_TRUE(qv_TextTable_Contains(b.textTag)) << std::string(b.textTag.begin(), b.textTag.end());
        }
    }
}

TEST_F(Fixture, TheSlotTable)
{
    // 12, 13 and 18 lie within the range of kinds but have no slot; 31, 40 and -1 lie outside it.
    // All give -1, as 0 could be a real slot.
    for (const int32_t kind : {12, 13, 18, 31, 40, -1})
        EXPECT_EQ(MessageBoxLayoutFiles::SlotOfKind(kind), -1) << kind;
    EXPECT_STREQ(MessageBoxLayoutFiles::SlotFile(MessageBoxLayoutFiles::SlotOfKind(19)), MessageBoxLayoutFiles::SlotFile(MessageBoxLayoutFiles::SlotOfKind(23)));
    EXPECT_NE(MessageBoxLayoutFiles::SlotOfKind(19), MessageBoxLayoutFiles::SlotOfKind(23)) << "two copies of one file";
    EXPECT_EQ(MessageBoxLayoutFiles::SlotOfKind(29), 27);

    // Load finds its files through the data root, so this has to come first. The root is not part
    // of the files object, hence the call at the end that sets it to "data" for whatever runs
    // next.
    qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core");
    MessageBoxLayoutFiles files;
    EXPECT_EQ(files.Load(), 28) << "every slot but the empty one, MC_XMANA twice";
    EXPECT_EQ(files.GetLayout(18), nullptr);
    EXPECT_EQ(files.GetLayout(12), nullptr);
    // Checked first because the next comparison would also pass if only this layout were null.
    ASSERT_NE(files.GetLayout(19), nullptr);
    // Kinds 19 and 23 name one file but are parsed into two separate objects.
    EXPECT_NE(files.GetLayout(19), files.GetLayout(23));
    EXPECT_EQ(files.GetLayout(0), files.Default());
    // Starts at a value other than the expected 30, so a read that leaves it untouched cannot
    // pass.
    int type = -1;
    EXPECT_TRUE(files.GetLayout(29)->GetInt(L"MB_TYPE", type));
    EXPECT_EQ(type, 30);
    qv_FileSystem_SetDataRoot("data");
}

TEST_F(Fixture, BrokenAndEdgeVariants)
{
    const std::string error = ReadText(g_configs + "GFX_MBCONFIG_ERROR.XML");
    const std::string info = ReadText(g_configs + "GFX_MBCONFIG_INFO.XML");
    const std::string mulligan = ReadText(g_configs + "GFX_MBCONFIG_MULLIGAN.XML");
    // Handed to Read for every case, which spares it from loading the default file again each
    // time.
    const std::string fallback = ReadText(g_configs + "GFX_MBCONFIG.XML");
    // One variant: text is parsed after prepare has adjusted the context or the images. Both
    // functions may be null, and check runs only for a case that expects a valid layout.
    struct Case {
        const char* what;
        std::string text;
        std::function<void(GFX::LayoutContext&, Images&)> prepare;
        const char* failedKey; // null: valid
        std::function<void(const MessageBoxLayout&)> check;
    };
    // WithEntry edits a copy, so the base texts stay intact between rows. In the gap row, 17 is
    // the length of KEY="MB_BUTTON_2". Its offset comes from the unedited mulligan text and still
    // fits, because the new MB_BUTTON_3 goes in at the end. Buttons 1, 3 and 9 are then present,
    // reading stops at the missing 2, and only key 4 remains in the set.
    const Case cases[] = {
        {"type 33", WithEntry(error, "MB_TYPE", Entry("MB_TYPE", "INTEGER", "33")), nullptr, "MB_TYPE (33)", nullptr},
        {"type -1", WithEntry(error, "MB_TYPE", Entry("MB_TYPE", "INTEGER", "-1")), nullptr, "MB_TYPE (-1)", nullptr},
        {"no type", WithEntry(error, "MB_TYPE", ""), nullptr, "MB_TYPE", nullptr},
        {"a required image's name missing", WithEntry(error, "MB_BG_IMAGE", ""), nullptr, "MB_BG_IMAGE", nullptr},
        {"a named image that does not load leaves its part plain", error, [](GFX::LayoutContext&, Images& i) { i.missing["Art_Assets\\Hud\\MessageBox\\frame"] = 1; },
         nullptr, [](const MessageBoxLayout& l) {
             // An image that is named but does not load leaves handle 0 and is listed in
             // missingImages, while the layout stays valid; a missing name key makes it invalid.
             EXPECT_EQ(l.background.image, 0u);
             ASSERT_EQ(l.missingImages.size(), 1u);
             EXPECT_EQ(l.missingImages[0], "Art_Assets\\Hud\\MessageBox\\frame"); }},
        {"a required key missing", WithEntry(info, "MB_FC_SCROLL_PIP_VERT_OFFSET", ""), nullptr, "MB_FC_SCROLL_PIP_VERT_OFFSET", nullptr},
        {"a required colour incomplete", WithEntry(error, "MB_BG_COLOUR_A", ""), nullptr, "MB_BG_COLOUR_A", nullptr},
        {"a title colour with three components in K takes all four from D",
         WithEntry(WithEntry(WithEntry(error, "MB_TITLE_FONT_COLOUR_R", Entry("MB_TITLE_FONT_COLOUR_R", "INTEGER", "1")), "MB_TITLE_FONT_COLOUR_G",
                             Entry("MB_TITLE_FONT_COLOUR_G", "INTEGER", "2")),
                   "MB_TITLE_FONT_COLOUR_B", Entry("MB_TITLE_FONT_COLOUR_B", "INTEGER", "3")),
         nullptr, nullptr, [](const MessageBoxLayout& l) { EXPECT_EQ(l.title.colour, 0xFFECE4CEu); }},
        {"a gap in the buttons ends them", WithEntry(mulligan, "MB_BUTTON_3", Entry("MB_BUTTON_3", "STRING", "BUTTON_CANCEL")).replace(mulligan.find("KEY=\"MB_BUTTON_2\""), 17, "KEY=\"MB_BUTTON_9\""),
         nullptr, nullptr, [](const MessageBoxLayout& l) { EXPECT_EQ(l.buttons.size(), 1u); EXPECT_EQ(l.buttonSet, 4); }},
        {"choices vertical with 0", ReadText(g_configs + "GFX_MBCONFIG_MC_TEXT.XML"), nullptr, nullptr,
         [](const MessageBoxLayout& l) { EXPECT_FALSE(l.choicesHorizontal); }},
        {"choices horizontal when missing", ReadText(g_configs + "GFX_MBCONFIG_MC_COLOUR.XML"), nullptr, nullptr,
         [](const MessageBoxLayout& l) { EXPECT_TRUE(l.choicesHorizontal); EXPECT_FLOAT_EQ(l.choices[0].minFocusScale, 0.9f); }},
        {"fixed width 2400 on 1920", WithEntry(WithEntry(error, "MB_WIDTH", Entry("MB_WIDTH", "FLOAT", "2400")), "MB_FIXED_WIDTH", Entry("MB_FIXED_WIDTH", "INTEGER", "1")),
         nullptr, nullptr, [](const MessageBoxLayout& l) {
             // The scale is 1920 / 2400 = 0.8 and applies to height, offsets and text: 240 becomes
             // 192 and 8 becomes 6.4. The width is instead the screen's 1920 plus 20 and 48, which
             // is 1988.
             EXPECT_TRUE(l.fixedWidth);
             EXPECT_FLOAT_EQ(l.currentWidth, 1920.0f + 2 * 10 + 2 * 24);
             EXPECT_FLOAT_EQ(l.currentHeight, 240.0f * 0.8f);
             EXPECT_FLOAT_EQ(l.bodyY, 8.0f * 0.8f);
             EXPECT_FLOAT_EQ(l.title.scaling, 1.0f * 0.8f);
         }},
        {"fixed width 0 is not fixed", WithEntry(WithEntry(error, "MB_WIDTH", Entry("MB_WIDTH", "FLOAT", "2400")), "MB_FIXED_WIDTH", Entry("MB_FIXED_WIDTH", "INTEGER", "0")), nullptr, nullptr, [](const MessageBoxLayout& l) { EXPECT_FLOAT_EQ(l.currentWidth, 2400.0f); }},
        {"scroll borders of 30 are capped", WithEntry(info, "MB_SCROLL_BORDER_TOP", Entry("MB_SCROLL_BORDER_TOP", "FLOAT", "30")), nullptr, nullptr, [](const MessageBoxLayout& l) { EXPECT_FLOAT_EQ(l.scrollBorders.scaled[0], 24.0f); EXPECT_FLOAT_EQ(l.scrollBorders.read[0], 27.0f); }},
        {"the image size rule at 720 lines", info, [](GFX::LayoutContext& c, Images&) { c.screenWidth = 1280, c.screenHeight = 720; }, nullptr, [](const MessageBoxLayout& l) {
             // All lengths scale by 720 / 1080: the image's 64 gives about 42.7, the bar's 14
             // about 9.3 and the box's 820 about 546.7.
             EXPECT_FLOAT_EQ(l.scrollPip.width, 64.0f * 720 / 1080) << "no width key: the image's own";
             EXPECT_FLOAT_EQ(l.scrollBar.width, 14.0f * 720 / 1080) << "the key's value";
             EXPECT_FLOAT_EQ(l.width, 820.0f * 720 / 1080); }},
        {"a width key of 0 takes the image's own", WithEntry(info, "MB_SCROLL_BAR_WIDTH", Entry("MB_SCROLL_BAR_WIDTH", "FLOAT", "0")), nullptr, nullptr, [](const MessageBoxLayout& l) { EXPECT_FLOAT_EQ(l.scrollBar.width, 64.0f); }},
        {"min width over width", WithEntry(WithEntry(error, "MB_MIN_WIDTH", Entry("MB_MIN_WIDTH", "FLOAT", "900")), "MB_WIDTH", Entry("MB_WIDTH", "FLOAT", "500")), nullptr, nullptr, [](const MessageBoxLayout& l) { EXPECT_FLOAT_EQ(l.currentWidth, 900.0f); }},
        {"a narrow mulligan box in a team game", mulligan, [](GFX::LayoutContext& c, Images&) { c.teamGameOrNoDuel = true, c.mainViewportVisibleWidth = 300; }, nullptr, [](const MessageBoxLayout& l) {
             // Half the screen less the visible width, 960 - 300 = 660. The label background
             // shrinks by 48, from 240 to 192.
             EXPECT_FLOAT_EQ(l.currentWidth, 1920 * 0.5f - 300);
             EXPECT_FLOAT_EQ(l.buttons[0].textBgWidth, 240.0f - 48.0f);
             EXPECT_FLOAT_EQ(l.buttons[0].textMaxWidth, 327.0f) << "a value from the default file is not reduced"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's images are shared by all cases, so an image removed for one row would
        // otherwise stay missing in the following ones.
        images.missing.clear();
        // A new context for each case, since prepare may change the screen size or the team-game
        // values.
        GFX::LayoutContext context = Context();
        // Calling an empty std::function throws, so rows without a prepare step are skipped here.
        if (c.prepare)
            c.prepare(context, images);
        const MessageBoxLayout l = Read(c.text, context, fallback);
        if (c.failedKey != nullptr) {
            EXPECT_FALSE(l.valid);
            EXPECT_EQ(l.failedKey, c.failedKey);
        } else {
            EXPECT_TRUE(l.valid) << l.failedKey;
            if (c.check)
                c.check(l);
        }
    }
}

TEST(MessageBoxButtons, KeysAndControls)
{
    const struct {
        const char* label;
        // Each known key is a single bit, so that several fit into one button set. An unknown
        // label gives key 0, and matching is case-sensitive, as the button_ok row shows.
        int32_t key, control;
    } rows[] = {
        {"BUTTON_OK", 1, 115},
        {"BUTTON_KEEP_HAND", 4, 115},
        {"BUTTON_MULLIGAN", 8, 119},
        {"BUTTON_CANCEL", 16, 116},
        {"BUTTON_BACK", 32, 116},
        {"BUTTON_HIDE_INFO", 64, 116},
        {"BUTTON_CLOSE", 128, 116},
        {"BUTTON_DONT_SHOW_AGAIN", 256, 116},
        {"BUTTON_RESTART", 512, 115},
        {"BUTTON_FINISH_SELECTION", 1024, 115},
        {"BUTTON_VIEW_CARD", 2048, 226},
        {"BUTTON_CONFIRM_SELECTION", 4096, 227},
        {"BUTTON_UNKNOWN", 0, -1},
        {"button_ok", 0, -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GFX::ButtonKeyFromLabel(r.label), r.key) << r.label;
        // Looks up the control by the expected key, not by the result above, so a wrong label
        // mapping does not also fail this check.
        EXPECT_EQ(GFX::ControlForButtonKey(r.key), r.control) << r.label;
    }
    // Key 2 has no label among the rows, yet it has a control.
    EXPECT_EQ(GFX::ControlForButtonKey(2), 115);
    // 3 combines keys 1 and 2. Both map to 115 on their own, but a combination is not a key and
    // gives -1.
    EXPECT_EQ(GFX::ControlForButtonKey(3), -1);
}

} // namespace
