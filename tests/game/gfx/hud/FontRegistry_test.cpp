// The font registry: the definition file by language, our own US and Japanese files (every name
// found without regard to case, slots from 10, duplicates cloned, spacing, offset and internal
// scaling applied), a table of small definition files for the reading rules, the ruby tie, the
// slot table's end, and missing or malformed files giving an empty registry; every character our
// shipped texts use has its glyph in every text font we ship (a missing one would be drawn as a
// fallback glyph, the type line's dash as "M").
#include "game/gfx/hud/FontRegistry.h"

#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/system/Language.h"
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

using GFX::FontRegistry;

namespace {

// Two roots: the data kept with the sources, and the art folder that the build writes.
const std::string g_data = std::string(BRANNOC_SOURCE_DIR) + "/data";
const std::string g_art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";

// Runs the registry on a fake graphics device but with the real font files. Device, language and
// mounted folders are global, so each test sets them up and TearDown puts them back.
class FontRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Image_InstallFileReaders();
        qv_FileSystem_SetDataRoot(g_data);
        // A folder that fails to mount ends the set-up with a fatal failure, and the test body is
        // then not run.
        ASSERT_EQ(qv_FileSystem_MountFolder(g_data + "/Menus", "#TEXTURE"), 0);
        // The boxes' own fonts are baked into the built art folder.
        ASSERT_EQ(qv_FileSystem_MountFolder(g_art, "#TEXTURE"), 0);
        // Remembered because several tests switch the language, which would otherwise carry over
        // into later tests.
        language = qv_CurrentLanguage();
    }
    void TearDown() override
    {
        // Cleared by hand because the registry's destructor runs only after TearDown, when the
        // folders are unmounted and the device is unset. It also lets the next line check that no
        // reference to the body font is left, neither the registry's nor the test's.
        registry.Clear();
        EXPECT_EQ(qv_Font_Find("Fonts\\UI_Body_18"), nullptr) << "every reference is released";
        qv_SetLanguage(language);
        qv_FileSystem_UnmountFolder(g_data + "/Menus");
        qv_FileSystem_UnmountFolder(g_art);
        qv_Gfx_SetDevice(nullptr);
    }
    // A definition file from FONT elements.
    static std::string File(const std::string& fonts) { return "<FONT_DEFINITIONS>" + fonts + "</FONT_DEFINITIONS>"; }

    // Declared before the registry so that it is destroyed after it.
    QV::FakeGfxDevice device;
    FontRegistry registry;
    int language = 0;
};

TEST_F(FontRegistryTest, TheFileFollowsTheLanguage)
{
    // Japanese, Korean and Russian have files of their own; German stands for the languages that
    // share the US file with English.
    const struct {
        int language;
        const char* file;
    } cases[] = {
        {QV_LANGUAGE_JAPANESE, "\\CONTENT\\CONFIGS\\FONT_DEFINITION_JA.XML"},
        {QV_LANGUAGE_KOREAN, "\\CONTENT\\CONFIGS\\FONT_DEFINITION_KO.XML"},
        {QV_LANGUAGE_RUSSIAN, "\\CONTENT\\CONFIGS\\FONT_DEFINITION_RU.XML"},
        {QV_LANGUAGE_GERMAN, "\\CONTENT\\CONFIGS\\FONT_DEFINITION_US.XML"},
        {QV_LANGUAGE_ENGLISH, "\\CONTENT\\CONFIGS\\FONT_DEFINITION_US.XML"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontRegistry::FileNameFor(c.language), c.file) << c.language;
    EXPECT_EQ(FontRegistry::Get(), &registry);
    {
        // A second registry takes over the global pointer while it lives. Its end sets the pointer
        // to null and does not hand it back to the first registry, which still exists.
        FontRegistry second;
        EXPECT_EQ(FontRegistry::Get(), &second);
    }
    EXPECT_EQ(FontRegistry::Get(), nullptr) << "the destructor clears the global pointer";
}

TEST_F(FontRegistryTest, OurUsFileLoadsEveryFont)
{
    qv_SetLanguage(QV_LANGUAGE_ENGLISH);
    registry.Load();
    ASSERT_TRUE(registry.Reports().empty()) << registry.Reports().front();
    ASSERT_EQ(registry.Definitions().size(), 5u);
    // Nine names over five definitions: a definition can carry several reference names.
    for (const char* name : {"BODY", "MB_BODY", "HM_ZC_FONT", "TITLE", "CARD_NAME", "BUTTON", "ITALICS", "SYMBOLS", "MB_SYMBOL"})
        EXPECT_NE(registry.FindFont(name), nullptr) << name;
    EXPECT_EQ(registry.FindFont("card_name"), registry.FindFont("CARD_NAME")) << "names ignore case";
    EXPECT_EQ(registry.FindFontW(L"hm_zc_font"), registry.FindFont("HM_ZC_FONT"));
    EXPECT_EQ(registry.FindFont("NOT_A_FONT"), nullptr);
    // A null name is answered with null, like an unknown one.
    EXPECT_EQ(registry.FindFont(nullptr), nullptr);

    const auto& d = registry.Definitions();
    // Slots are given in file order from 10, and the engine's number table must hold the same font
    // under the same number.
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i]->slot, int32_t(10 + i)) << i;
        EXPECT_EQ(qv_Font_ByNumber(int(10 + i)), d[i]->font) << i;
    }
    // The body font is loaded; the button font is a clone of it sharing its glyphs.
    qvFont* body = registry.FindFont("BODY");
    qvFont* button = registry.FindFont("BUTTON");
    ASSERT_TRUE(body && button);
    EXPECT_NE(body, button);
    // A clone is a font object of its own that points to the glyphs of its source. That is how the
    // button font can have a scale of 0.9 over the body font's glyphs.
    EXPECT_EQ(button->cloneSource, body);
    EXPECT_EQ(button->glyphs, body->glyphs);
    EXPECT_FLOAT_EQ(body->lineSpacing, 2.0f);
    EXPECT_FLOAT_EQ(registry.FindFont("TITLE")->letterSpacing, 1.0f);
    EXPECT_FLOAT_EQ(button->nativeScaleX, 0.9f);
    EXPECT_FLOAT_EQ(button->scaleY, 0.9f);
    // A definition's vertical offset ends up in the font's baseline.
    EXPECT_FLOAT_EQ(registry.FindFont("ITALICS")->baseline, 1.0f);
    EXPECT_EQ(registry.FindFont("CARD_NAME")->rubyFont, nullptr) << "the ruby tie is Japanese only";
}

// The characters of our texts (the text tables, the cards, the menus' scripts and texts), each
// with a file that uses it.
std::map<char32_t, std::string> CharactersOfOurTexts()
{
    // Filled with emplace, which keeps the first file found for a character. One file is enough
    // for the failure message to point to.
    std::map<char32_t, std::string> used;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(g_data)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".xml" && ext != ".XML" && ext != ".lua" && ext != ".txt")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // One invalid sequence leaves out the whole file, not only the bad bytes.
        if (!qv_Utf8IsValid(text)) continue; // not text
        for (const char *p = text.data(), *end = p + text.size(); p < end;) {
            // This call moves p to the next character; the loop has no step of its own.
            const char32_t c = qv_Utf8Next(p, end);
            // Leaves out control characters such as tabs and line ends, and U+FEFF, the byte order
            // mark a file may begin with.
            if (c >= 0x20 && c != 0xFEFF) used.emplace(c, entry.path().string());
        }
    }
    return used;
}

TEST_F(FontRegistryTest, EveryCharacterOfOurTextsHasItsGlyphInEveryTextFont)
{
    qv_SetLanguage(QV_LANGUAGE_ENGLISH);
    registry.Load();
    ASSERT_TRUE(registry.Reports().empty()) << registry.Reports().front();
    const std::map<char32_t, std::string> used = CharactersOfOurTexts();
    // Guards against a scan that finds little or nothing, with which the glyph loop below would
    // pass without checking much.
    ASSERT_GT(used.size(), 60u);
    EXPECT_EQ(used.count(U'\u2014'), 1u) << "the type lines' dash";
    std::vector<std::pair<std::string, qvFont*>> fonts;
    // Fonts found by name belong to the registry and are not released here, unlike those loaded by
    // path below.
    for (const char* name : {"BODY", "TITLE", "ITALICS"}) fonts.emplace_back(name, registry.FindFont(name));
    // The menus' title font and the card faces' fonts, loaded by their paths.
    std::vector<qvFont*> loaded;
    for (const char* path : {"Fonts\\UI_Title_32", "Art_Assets\\fonts\\card_sans", "Art_Assets\\fonts\\card_serif"}) {
        // Each load by path takes a reference that this test must give back itself, so the fonts
        // are also kept in a list of their own.
        loaded.push_back(qv_Font_Load(path));
        fonts.emplace_back(path, loaded.back());
    }
    for (const auto& [name, font] : fonts) {
        SCOPED_TRACE(name);
        ASSERT_NE(font, nullptr);
        for (const auto& [c, file] : used) {
            if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') continue;
            // Finding a record is not enough: it must also be marked present to count as a glyph.
            const qvGlyph* glyph = qv_Font_FindGlyph(font, uint32_t(c));
            EXPECT_TRUE(glyph != nullptr && glyph->Present()) << "U+" << std::hex << uint32_t(c) << " of " << file;
        }
    }
    // Has to happen before TearDown, which clears only the registry's references. A font that did
    // not load is null and is skipped.
    for (qvFont* font : loaded)
        if (font) qv_Font_Release(font);
}

// With the Japanese file the card name's font points to the ruby font. The same 0.8 must show up
// as the ruby factor of both fonts and as the ruby font's own horizontal scale.
TEST_F(FontRegistryTest, JapaneseTiesTheCardNameToItsRuby)
{
    qv_SetLanguage(QV_LANGUAGE_JAPANESE);
    registry.Load();
    ASSERT_TRUE(registry.Reports().empty()) << registry.Reports().front();
    qvFont* name = registry.FindFont("CARD_NAME");
    qvFont* ruby = registry.FindFont("CARD_NAME_RUBY");
    ASSERT_TRUE(name && ruby);
    EXPECT_EQ(name->rubyFont, ruby);
    EXPECT_FLOAT_EQ(name->rubyFactor, 0.8f);
    EXPECT_FLOAT_EQ(ruby->rubyFactor, 0.8f);
    EXPECT_FLOAT_EQ(ruby->nativeScaleX, 0.8f);
}

// Each row loads a small definition file and runs its own check on the result. The checks are
// lambdas without captures, as the function pointer requires, so they see only the registry passed
// to them. A fatal assertion leaves just that lambda, and the remaining rows still run.
TEST_F(FontRegistryTest, ReadingRules)
{
    // Two different font files, so a check can tell which definition a name was resolved to.
    const std::string body = "<PATH string=\"Fonts\\UI_Body_18\"/>";
    const std::string title = "<PATH string=\"Fonts\\UI_Title_32\"/>";
    struct Case {
        const char* what;
        std::string file;
        // Checks on the loaded registry.
        void (*check)(const FontRegistry&);
    } cases[] = {
        {"a definition without a path takes no slot", File("<FONT><REF_NAME n=\"A\"/>" + body + "</FONT><FONT><REF_NAME n=\"B\"/></FONT><FONT><REF_NAME n=\"C\"/>" + title + "</FONT>"),
         [](const FontRegistry& r) {
             // The definition without a path stays in the list with slot -1, but uses up no
             // number: the next one gets 11, not 12.
             ASSERT_EQ(r.Definitions().size(), 3u);
             EXPECT_EQ(r.Definitions()[0]->slot, 10);
             EXPECT_EQ(r.Definitions()[1]->slot, -1);
             EXPECT_EQ(r.FindFont("B"), nullptr);
             EXPECT_EQ(r.Definitions()[2]->slot, 11);
         }},
        {"a duplicate of a font not loaded yet loads it", File("<FONT><REF_NAME n=\"A\"/><PATH string=\"Fonts\\UI_Body_18\" duplicate=\"1\"/></FONT>"),
         [](const FontRegistry& r) {
             ASSERT_NE(r.FindFont("A"), nullptr);
             // With nothing loaded to clone from, the font is an original and has no source.
             EXPECT_EQ(r.FindFont("A")->cloneSource, nullptr);
         }},
        {"duplicate 0 is no duplicate", File("<FONT><REF_NAME n=\"A\"/>" + body + "</FONT><FONT><REF_NAME n=\"B\"/><PATH string=\"Fonts\\UI_Body_18\" duplicate=\"0\"/></FONT>"),
         [](const FontRegistry& r) { EXPECT_EQ(r.FindFont("A"), r.FindFont("B")) << "the shared font"; }},
        {"internal scaling with one axis changes nothing", File("<FONT><REF_NAME n=\"A\"/>" + body + "<INTERNAL_SCALING h=\"0.5\"/></FONT>"),
         [](const FontRegistry& r) { EXPECT_FLOAT_EQ(r.FindFont("A")->nativeScaleX, 1.0f); }},
        {"spacing applies per axis given", File("<FONT><REF_NAME n=\"A\"/>" + body + "<SPACING v=\"3\"/></FONT>"),
         [](const FontRegistry& r) {
             // Each axis has its own flag. Only v was given, so only the line spacing changes.
             EXPECT_TRUE(r.Definitions()[0]->spacingVSet);
             EXPECT_FALSE(r.Definitions()[0]->spacingHSet);
             EXPECT_FLOAT_EQ(r.FindFont("A")->lineSpacing, 3.0f);
         }},
        {"a vertical offset of 0 and a horizontal offset change nothing", File("<FONT><REF_NAME n=\"A\"/>" + body + "<OFFSET h=\"5\" v=\"0\"/></FONT>"),
         [](const FontRegistry& r) {
             // The horizontal offset is read and recorded, yet the font's baseline stays at 0.
             EXPECT_TRUE(r.Definitions()[0]->offsetHSet);
             EXPECT_FLOAT_EQ(r.FindFont("A")->baseline, 0.0f);
         }},
        {"the first definition of a name wins", File("<FONT><REF_NAME n=\"A\"/>" + body + "</FONT><FONT><REF_NAME n=\"a\"/>" + title + "</FONT>"),
         [](const FontRegistry& r) { EXPECT_EQ(r.FindFont("A"), r.Definitions()[0]->font); }},
        {"elements before the first FONT and without attributes change nothing", File("<REF_NAME n=\"A\"/>" + body + "<FONT><REF_NAME/><REF_NAME n=\"B\"/>" + body + "<PATH/></FONT>"),
         [](const FontRegistry& r) {
             // The name and path ahead of the first FONT belong to no definition, so A is unknown.
             // Inside it, the empty REF_NAME adds no name and the empty PATH does not undo the
             // path already read.
             ASSERT_EQ(r.Definitions().size(), 1u);
             EXPECT_EQ(r.Definitions()[0]->referenceNames.size(), 1u);
             EXPECT_EQ(r.FindFont("A"), nullptr);
             EXPECT_NE(r.FindFont("B"), nullptr);
         }},
        {"element and attribute names ignore case", "<font_definitions><Font><ref_name N=\"A\"/><path STRING=\"Fonts\\UI_Body_18\"/><spacing H=\"4\"/></Font></font_definitions>",
         [](const FontRegistry& r) { ASSERT_NE(r.FindFont("A"), nullptr); EXPECT_FLOAT_EQ(r.FindFont("A")->letterSpacing, 4.0f); }},
        {"a font file that does not load leaves its names null", File("<FONT><REF_NAME n=\"A\"/><PATH string=\"Fonts\\NO_SUCH_FONT\"/></FONT>"),
         [](const FontRegistry& r) {
             // The failed load is reported once, with the path in the message, and looking up the
             // name gives null.
             EXPECT_EQ(r.FindFont("A"), nullptr);
             ASSERT_EQ(r.Reports().size(), 1u);
             EXPECT_NE(r.Reports()[0].find("NO_SUCH_FONT"), std::string::npos);
         }},
        {"without the root nothing is read", "<FONTS><FONT><REF_NAME n=\"A\"/>" + body + "</FONT></FONTS>",
         [](const FontRegistry& r) { EXPECT_TRUE(r.Definitions().empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share the fixture's registry. Each load replaces what the previous row left, so
        // the rows do not affect one another.
        registry.LoadText(c.file, "case.xml", QV_LANGUAGE_ENGLISH);
        c.check(registry);
    }
}

// Loading again replaces the earlier definitions and does not add to them: old names are gone, and
// the font only the old file used is released, not just hidden.
TEST_F(FontRegistryTest, ASecondLoadKeepsOnlyTheNewFile)
{
    registry.LoadText(File("<FONT><REF_NAME n=\"OLD\"/><PATH string=\"Fonts\\UI_Body_18\"/></FONT>"), "one.xml", QV_LANGUAGE_ENGLISH);
    ASSERT_NE(registry.FindFont("OLD"), nullptr);
    registry.LoadText(File("<FONT><REF_NAME n=\"NEW\"/><PATH string=\"Fonts\\UI_Title_32\"/></FONT>"), "two.xml", QV_LANGUAGE_ENGLISH);
    EXPECT_EQ(registry.Definitions().size(), 1u);
    EXPECT_EQ(registry.FindFont("OLD"), nullptr);
    EXPECT_NE(registry.FindFont("NEW"), nullptr);
    EXPECT_EQ(qv_Font_Find("Fonts\\UI_Body_18"), nullptr) << "the first file's font was released";
}

TEST_F(FontRegistryTest, SlotsPastTheEngineTableAreReportedNotWritten)
{
    std::string fonts;
    // Two definitions more than there are slots from FIRST_SLOT to the table's end. With a table
    // of 32 that is 32 - 10 + 2 = 24 definitions: indexes 0 to 21 take slots 10 to 31, and 22 and
    // 23 get none.
    const int count = QV_FONT_NUMBERS - FontRegistry::FIRST_SLOT + 2;
    for (int i = 0; i < count; ++i)
        fonts += "<FONT><REF_NAME n=\"F" + std::to_string(i) + "\"/><PATH string=\"Fonts\\UI_Body_18\" duplicate=\"1\"/></FONT>";
    registry.LoadText(File(fonts), "many.xml", QV_LANGUAGE_ENGLISH);
    const auto& d = registry.Definitions();
    ASSERT_EQ(d.size(), size_t(count));
    // The third from last is the last that fits, and it takes the table's final number.
    EXPECT_EQ(d[size_t(count - 3)]->slot, QV_FONT_NUMBERS - 1);
    EXPECT_EQ(qv_Font_ByNumber(QV_FONT_NUMBERS - 1), d[size_t(count - 3)]->font);
    EXPECT_EQ(d[size_t(count - 1)]->slot, -1);
    EXPECT_NE(d[size_t(count - 1)]->font, nullptr) << "the font itself still loads";
    // One report for each definition without a slot. The first names the file and the first number
    // past the table's end.
    ASSERT_EQ(registry.Reports().size(), 2u);
    EXPECT_NE(registry.Reports()[0].find("many.xml"), std::string::npos);
    EXPECT_NE(registry.Reports()[0].find("slot 32"), std::string::npos);
}

TEST_F(FontRegistryTest, MissingOrMalformedFilesGiveAnEmptyRegistry)
{
    // A file that does not exist gives no definitions and one report with its name, and lookups
    // still work and return null.
    registry.LoadFile("\\CONTENT\\CONFIGS\\FONT_DEFINITION_XX.XML");
    EXPECT_TRUE(registry.Definitions().empty());
    EXPECT_EQ(registry.FindFont("BODY"), nullptr);
    ASSERT_EQ(registry.Reports().size(), 1u);
    EXPECT_NE(registry.Reports()[0].find("FONT_DEFINITION_XX.XML"), std::string::npos);

    // The closing root tag is missing although the FONT element itself is complete. The definition
    // must be dropped all the same.
    registry.LoadText("<FONT_DEFINITIONS><FONT><REF_NAME n=\"A\"/><PATH string=\"Fonts\\UI_Body_18\"/></FONT>", "cut.xml", QV_LANGUAGE_ENGLISH);
    EXPECT_TRUE(registry.Definitions().empty()) << "a cut file leaves no half-read definitions";
    EXPECT_EQ(registry.FindFont("A"), nullptr);
    // Still one and not two: each load starts its reports afresh.
    ASSERT_EQ(registry.Reports().size(), 1u);
    EXPECT_NE(registry.Reports()[0].find("cut.xml"), std::string::npos);
}

} // namespace
