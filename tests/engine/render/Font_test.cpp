// Fonts on the fake device: glyph tables of every version read from their blocks (sorted, with
// their metrics and the line-height fallbacks), refused versions and short blocks, loading a font
// file by name once, clones, colours and presets, the built-in default font, and a font baked by
// tools/fontbake from a Debian free font.
#include "ImgWriter.h"

#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextObject.h"
#include "engine/render/TextureFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace QV;

namespace {

// Checks reading, sharing, cloning, colouring and releasing of fonts, with glyph blocks made in
// memory and font files written to a temporary folder. Put, PutF and CodedBlock build a block;
// WriteFont attaches one to the first page of an image file in the folder that the fixture mounts,
// where qv_Font_Load finds it by name. Fonts, images and materials are counted in process-wide
// lists, so several tests take a count first and expect it again once the last reference is
// released.
void Put(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put(out, v);
}

// A version 7 or 8 block of glyphs for the given codes, in the order given.
std::vector<uint8_t> CodedBlock(int version, const std::vector<uint32_t>& codes, const float metrics[4])
{
    // The header is 13 words in version 7 and 14 in version 8, whose baseline comes between the
    // first and second metric. Nine words a glyph follow. The cases that patch a block by word
    // offset depend on this layout.
    std::vector<uint8_t> b;
    Put(b, uint32_t(version) << 16);
    Put(b, 0), Put(b, 0), Put(b, 0);
    // The count is at byte 16, after the version and three zero words.
    Put(b, uint32_t(codes.size()));
    PutF(b, 0), PutF(b, 0), PutF(b, 1), PutF(b, 2); // widest digit and glyph computed, spacing 1, line spacing 2
    PutF(b, metrics[0]);
    if (version == 8) PutF(b, 3); // baseline
    PutF(b, metrics[1]), PutF(b, metrics[2]), PutF(b, metrics[3]);
    // Codes are written in the caller's order and not sorted, so a test can hand the reader a
    // table out of order.
    for (uint32_t c : codes) {
        const float u = float(c % 16) / 16;
        PutF(b, u), PutF(b, u + 1.0f / 32), PutF(b, 0.25f), PutF(b, 0.5f);
        // The advance follows from the code: 'A' is 65, so 65 % 10 + 4 gives 9.
        PutF(b, float(c % 10 + 4)), PutF(b, 1), PutF(b, 2);
        Put(b, c);
        PutF(b, 0);
    }
    return b;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Image_InstallFileReaders();
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("fonts" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Fonts");
        // A failed mount skips the test body, but TearDown still runs and removes the folder.
        ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#TEXTURE"), 0);
    }
    void TearDown() override
    {
        // Unmounted before it is deleted, so the file system does not keep a folder that is gone.
        qv_FileSystem_UnmountFolder(folder.string());
        std::filesystem::remove_all(folder);
        qv_Gfx_SetDevice(nullptr);
    }
    // A font file: 64 x 64 pages, the first carrying the block.
    void WriteFont(const std::string& name, const std::vector<uint8_t>& block, int pages = 1)
    {
        qvImgFrame f;
        f.picture.width = f.picture.height = 64;
        f.picture.argb.assign(64 * 64, 0xFFFFFFFFu);
        // An empty block gives a plain picture without a glyph table, which the loader must
        // refuse.
        f.attach = !block.empty();
        f.attached = block;
        // The first frame is copied here with its block; the attachment is then cleared, so the
        // pages pushed below carry none.
        std::vector<qvImgFrame> frames{f};
        f.attach = false, f.attached.clear();
        for (int i = 1; i < pages; ++i) frames.push_back(f);
        std::vector<uint8_t> bytes;
        std::string why;
        // A fatal failure here returns from this helper alone; the test that called it goes on.
        ASSERT_TRUE(qv_Img_Write(frames, "", bytes, why)) << why;
        // The stream is a temporary, so the file is closed and complete when this statement ends.
        std::ofstream(folder / "Fonts" / (name + ".img"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    FakeGfxDevice device;
    std::filesystem::path folder;
};

TEST_F(FontTest, BlocksOfEveryVersion)
{
    const float metrics[4] = {10, 4, 12, 3};
    {
        // Version 7 out of code order: sorted on reading, found by code.
        qvFont font;
        // The expected order after reading is '1', '5', 'B', 'a', 'z', that is 49, 53, 66, 97,
        // 122.
        const std::vector<uint8_t> block = CodedBlock(7, {'z', 'B', '5', 'a', '1'}, metrics);
        ASSERT_TRUE(qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "v7"));
        EXPECT_EQ(font.kind, QV_FONT_CODED);
        ASSERT_EQ(font.Glyphs().size(), 5u);
        // Strictly rising, so the check fails on a repeated code as well as on a wrong order.
        for (size_t i = 1; i < 5; ++i) EXPECT_LT(font.Glyphs()[i - 1].code, font.Glyphs()[i].code);
        ASSERT_TRUE(qv_Font_FindGlyph(&font, 'a'));
        EXPECT_EQ(qv_Font_FindGlyph(&font, 'a')->code, uint32_t('a'));
        EXPECT_EQ(qv_Font_FindGlyph(&font, 'q'), nullptr);
        EXPECT_FLOAT_EQ(font.lineHeight, 12 + 4) << "metric 3 and the larger of 2 and 4";
        EXPECT_FLOAT_EQ(font.letterSpacing, 1);
        EXPECT_FLOAT_EQ(font.baseline, 0);
    }
    {
        qvFont font;
        const std::vector<uint8_t> block = CodedBlock(8, {'A'}, metrics);
        ASSERT_TRUE(qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "v8"));
        // The baseline sits in the middle of the metrics, so the check on the second metric shows
        // that the fields after it are still read from the right place.
        EXPECT_FLOAT_EQ(font.baseline, 3);
        EXPECT_FLOAT_EQ(font.metrics[1], 4);
    }
    {
        // Version 6 with no metrics: line height 30.
        std::vector<uint8_t> block;
        Put(block, 6u << 16);
        // Seven floats for each of 256 glyphs and the eight that follow, all zero, so nothing in
        // the table can supply a line height.
        for (int i = 0; i < 256 * 7 + 8; ++i) PutF(block, 0);
        qvFont font;
        ASSERT_TRUE(qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "v6"));
        EXPECT_EQ(font.kind, QV_FONT_V6);
        EXPECT_FLOAT_EQ(font.lineHeight, 30);
        EXPECT_EQ(font.Glyphs().size(), 256u);
    }
    {
        // Version 1: pixel cells on the page.
        std::vector<uint8_t> block;
        // The low half of the word, 12, is the cell height, which becomes the line height.
        Put(block, 1u << 16 | 12);
        // Each glyph is x, y and width in pixels. 'W' is 87, so its cell is at column 7 and row 10
        // % 4 = 2, that is x 56 and y 32, and its width of 9 is the largest in the table.
        for (int i = 0; i < 128; ++i) Put(block, uint32_t(i % 8 * 8)), Put(block, uint32_t(i / 8 % 4 * 16)), Put(block, i == 'W' ? 9 : 6);
        qvFont font;
        ASSERT_TRUE(qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "v1"));
        EXPECT_EQ(font.kind, QV_FONT_FIXED_OLD);
        EXPECT_FLOAT_EQ(font.lineHeight, 12);
        const qvGlyph* w = qv_Font_FindGlyph(&font, 'W');
        // Pixels are divided by the page size given to the reader: 9 / 64 across and 12 / 64 down.
        EXPECT_FLOAT_EQ(w->uR - w->uL, 9.0f / 64);
        EXPECT_FLOAT_EQ(w->vB - w->vT, 12.0f / 64);
        EXPECT_FLOAT_EQ(font.widestGlyph, 9);
        EXPECT_EQ(qv_Font_FindGlyph(&font, 200), nullptr) << "codes past the table draw nothing";
    }
    struct Refused {
        const char* what;
        std::vector<uint8_t> block;
    } refused[] = {
        {"version 9", CodedBlock(9, {'A'}, metrics)},
        {"a count past the block", [&] {
             std::vector<uint8_t> b = CodedBlock(7, {'A', 'B'}, metrics);
             // Turns the little-endian count into 0x7FFFFFFF. At 36 bytes a glyph the size no
             // longer fits in 32 bits, so the reader must refuse it without being misled by a
             // wrapped product.
             b[16] = 0xFF, b[17] = 0xFF, b[18] = 0xFF, b[19] = 0x7F;
             return b;
         }()},
        {"version 5 cut short", [&] {
             std::vector<uint8_t> b;
             Put(b, 5u << 16);
             // The glyphs are complete, but the floats that follow them in version 5 are absent.
             for (int i = 0; i < 256 * 7; ++i) PutF(b, 0);
             return b;
         }()},
        {"only a version word's first bytes", {0, 0}},
    };
    for (const Refused& r : refused) {
        qvFont font;
        // Sets the last error to a known text, so the check below proves that this refusal
        // reported something and did not just find the message of the case before.
        qv_Image_FileError("none");
        EXPECT_FALSE(qv_Font_ReadBlock(font, r.block.data(), r.block.size(), 64, 64, r.what)) << r.what;
        EXPECT_NE(qv_Image_LastFileError(), "none") << r.what;
    }
}

// A glyph table holding a value that is no number, or a size no font has, is refused with the
// file and the field named; the same table with the value in range reads.
TEST_F(FontTest, NonFiniteAndOutOfRangeMetricsAreRefusedByName)
{
    const float metrics[4] = {10, 4, 12, 3};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Word offsets in a version 8 block: 5 widest digit, 7 letter spacing, 9 metric 1, 10 baseline,
    // then 9 words a glyph from 14: u left, u right, v top, v bottom, advance, x offset, y offset.
    const struct {
        const char* what;
        // For example 14 + 9 + 4 = 27 skips the header and glyph 0 and lands on the advance of
        // glyph 1, 'B', code 66.
        size_t word;
        float value;
        const char* said;
    } cases[] = {
        {"NaN advance", 14 + 9 + 4, nan, "glyph 1 (code 66) advance nan (not a number)"},
        {"infinite x offset", 14 + 5, inf, "glyph 0 (code 65) x offset inf (not a number)"},
        {"NaN left u", 14 + 9 * 2, nan, "glyph 2 (code 67) left u nan (not a number)"},
        {"huge advance", 14 + 4, 1e30f, "glyph 0 (code 65) advance 1e+30 (out of range)"},
        {"a page far down", 14 + 2, 1e6f, "glyph 0 (code 65) top v 1e+06 (out of range)"},
        {"NaN letter spacing", 7, nan, "letter spacing nan (not a number)"},
        {"infinite baseline", 10, -inf, "baseline -inf (not a number)"},
        {"NaN metric", 9, nan, "metric 1 nan (not a number)"},
        {"huge widest digit", 5, 3e5f, "widest digit 300000 (out of range)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = CodedBlock(8, {'A', 'B', 'C'}, metrics);
        // The patched word must end inside the block, or the copy below would write past it.
        ASSERT_LT(c.word * 4 + 4, block.size() + 1);
        std::memcpy(block.data() + 4 * c.word, &c.value, 4);
        qvFont font;
        EXPECT_FALSE(qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "FONTS\\bad.fnt"));
        // The whole message is compared, so file name, glyph index, code, field, printed value and
        // reason are all fixed by this test.
        EXPECT_EQ(qv_Image_LastFileError(), std::string("FONTS\\bad.fnt: ") + c.said);
    }
    // Versions 2 to 6 read their glyphs through the same check.
    for (int version : {2, 5, 6}) {
        SCOPED_TRACE(version);
        // One size serves the three versions: 1812 words after the head, where version 6 needs
        // 1800 and the others fewer. The reader therefore has to accept bytes left over at the
        // end.
        std::vector<uint8_t> block(4 + 4 * (256 * 7 + 20), 0);
        const uint32_t head = uint32_t(version) << 16;
        std::memcpy(block.data(), &head, 4);
        qvFont font;
        EXPECT_TRUE(qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "FONTS\\zero.fnt"));
        // The advance is the fifth float of a glyph in each of these versions, so the same offset
        // fits them all. A fixed table stores no codes; glyph 0 is reported as code 0.
        std::memcpy(block.data() + 4 + 4 * 4, &nan, 4); // glyph 0's advance
        qvFont bad;
        EXPECT_FALSE(qv_Font_ReadBlock(bad, block.data(), block.size(), 64, 64, "FONTS\\zero.fnt"));
        EXPECT_EQ(qv_Image_LastFileError(), "FONTS\\zero.fnt: glyph 0 (code 0) advance nan (not a number)");
    }
}

TEST_F(FontTest, FilesLoadOnceClonesAndColours)
{
    const float metrics[4] = {10, 4, 12, 3};
    WriteFont("Title", CodedBlock(8, {'A', 'B', 'C'}, metrics));
    WriteFont("Bad", CodedBlock(9, {'A'}, metrics));
    WriteFont("Plain", {});
    // Taken before the first load, so the counts below measure just the pages these fonts hold.
    const size_t images = qv_Image_Count();
    qvFont* a = qv_Font_Load("Fonts\\Title");
    ASSERT_TRUE(a) << qv_Image_LastFileError();
    // Folder and name differ in case and still lead to the same record, with one more reference
    // and no second read.
    qvFont* b = qv_Font_Load("fonts\\TITLE");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(a->fileName, "TITLE");
    EXPECT_EQ(qv_Font_Find("other\\title"), a) << "found by its file name";
    EXPECT_EQ(qv_Font_Load("Fonts\\Bad"), nullptr);
    EXPECT_EQ(qv_Font_Load("Fonts\\Plain"), nullptr) << "no glyph table";
    // Three files were tried and one was accepted; its single page is the one image added.
    EXPECT_EQ(qv_Image_Count(), images + 1) << "the refused fonts' pages are released";

    qvFont* clone = qv_Font_Clone(a, 5);
    EXPECT_EQ(qv_Font_ByNumber(5), clone);
    // The pointer is the same: a clone shares its source's glyph table and does not copy it.
    EXPECT_EQ(clone->glyphs, a->glyphs);
    qv_Font_Release(a);
    // This gives back the second of the two load references, so from here the clone alone holds
    // the source.
    qv_Font_Release(b);
    EXPECT_EQ(qv_Font_Find("Title"), a) << "the clone keeps its source alive";
    // Releasing the clone also drops the source it held, and its number becomes free.
    qv_Font_Release(clone);
    EXPECT_EQ(qv_Font_Find("Title"), nullptr);
    EXPECT_EQ(qv_Font_ByNumber(5), nullptr);

    // Reloading reads the file again into the same record.
    qvFont* again = qv_Font_Load("Fonts\\Title");
    ASSERT_TRUE(again);
    // Overwrites the file with a fourth glyph while the font is loaded, so that the reload has a
    // visible effect.
    WriteFont("Title", CodedBlock(8, {'A', 'B', 'C', 'D'}, metrics));
    qv_Font_ReloadAll();
    // The record keeps its address over a reload, so pointers held elsewhere stay valid while the
    // glyphs behind them change.
    EXPECT_EQ(qv_Font_Find("Title"), again);
    EXPECT_EQ(again->Glyphs().size(), 4u);
    EXPECT_EQ(again->loadedGlyphs, 4u);
    qv_Font_Release(again);
    EXPECT_EQ(qv_Image_Count(), images);

    // Colours: preset 4 keeps its blend mode when a colour is set; blend copies preset colours.
    qvFont font;
    font.preset = 4;
    // A value unlike the preset's, so the check below can tell whether the preset's blend replaced
    // it.
    font.blend = 7;
    qv_Font_SetColour(&font, 0xFF123456);
    // Setting a colour takes the font off its preset, which -1 stands for, and writes the colour
    // to the corners.
    EXPECT_EQ(font.preset, -1);
    EXPECT_EQ(font.blend, qv_Font_Preset(4).blend);
    EXPECT_EQ(font.corners[2], 0xFF123456u);
    qv_Font_SetColourAndAlpha(&font, 0xABCDEF, 0.5f);
    // An alpha of 0.5 becomes 0x80: 127.5 is rounded up here, not cut off.
    EXPECT_EQ(font.corners[0], 0x80ABCDEFu);
    font.preset = 1;
    qv_Font_SetBlendMode(&font, 3);
    // Choosing a blend mode while preset 1 is active first copies that preset's colours into the
    // corners, so the text keeps its colour.
    EXPECT_EQ(font.corners[1], 0xFFFF0000u);
    EXPECT_EQ(font.blend, 3u);
    EXPECT_EQ(qv_Font_Preset(4).corners[0], 0xC8000000u);
    EXPECT_EQ(qv_Font_Preset(31).corners[3], 0xFF000000u);
}

// Material sets: a material a page, named after the font, with the set's flags (0x10004 on, 0x8
// off), the font's blend on its first slot; made on demand in the current set; copied as
// "font_clone" without 0x200; all released with the font. A clone has sets of its own.
TEST_F(FontTest, PageMaterialSets)
{
    const float metrics[4] = {10, 4, 12, 3};
    WriteFont("Paged", CodedBlock(8, {'A', 'B'}, metrics), 2);
    // A baseline for the counts below, which show when materials are made, replaced and released.
    const size_t materials = qv_Material_Count();
    qvFont* font = qv_Font_Load("Fonts\\Paged");
    ASSERT_TRUE(font && font->page && font->page->nextFrame) << qv_Image_LastFileError();
    font->blend = 2;
    // Code 105 answers both a null font and a set number out of range; 5 is already too high.
    EXPECT_EQ(qv_Font_PrepareMaterialSet(nullptr, 0, 0, 0), 105);
    EXPECT_EQ(qv_Font_PrepareMaterialSet(font, 5, 0, 0), 105);
    ASSERT_EQ(qv_Font_PrepareMaterialSet(font, 2, 0x300, 0x2000), 0);
    ASSERT_TRUE(font->materials.sets[2]);
    // A reference into the set, so the replacement made by qv_Font_CloneMaterialSet further down
    // is seen through it.
    const auto& pages = font->materials.sets[2]->pages;
    ASSERT_EQ(pages.size(), 2u);
    const qvImage* images[2] = {font->page, font->page->nextFrame};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Material* m = pages[size_t(i)].second;
        ASSERT_TRUE(m);
        EXPECT_EQ(pages[size_t(i)].first, images[i]);
        EXPECT_EQ(m->name, font->fullName);
        ASSERT_FALSE(m->textureSlots.empty());
        EXPECT_EQ(m->textureSlots[0].image, images[i]);
        EXPECT_EQ(m->textureSlots[0].blendMode, 2);
        // 0x10304 is the set's own 0x10004 together with the 0x300 passed in.
        EXPECT_EQ(m->drawFlags & 0x10304u, 0x10304u);
        EXPECT_EQ(m->drawFlags & 0x8u, 0u);
        EXPECT_NE(m->buildFlags & 0x2000u, 0u);
    }
    // Asking again for a prepared set succeeds and adds nothing.
    ASSERT_EQ(qv_Font_PrepareMaterialSet(font, 2, 0x300, 0x2000), 0);
    EXPECT_EQ(font->materials.sets[2]->pages.size(), 2u) << "pages with a material keep it";

    // On demand in the current set (0): its own material, made once; no third page.
    Material* second = qv_Font_GetPageMaterial(font, 1);
    ASSERT_TRUE(second);
    // The current set is still 0, so this material is separate from the one set 2 has for the same
    // page.
    EXPECT_NE(second, pages[1].second);
    EXPECT_EQ(qv_Font_GetPageMaterial(font, 1), second);
    EXPECT_EQ(qv_Font_GetPageMaterial(font, 2), nullptr);
    // Changing the current set changes what the page lookup returns, without making new materials
    // for pages that have one.
    qv_Font_SetMaterialSet(font, 2);
    EXPECT_EQ(qv_Font_GetPageMaterial(font, 0), pages[0].second);
    // Two from set 2 and one made on demand in set 0, whose first page was never asked for.
    EXPECT_EQ(qv_Material_Count(), materials + 3);

    // Kept for comparing addresses only; the copy takes this material's place in the set, so it
    // must not be read afterwards.
    const Material* before = pages[0].second;
    qv_Font_CloneMaterialSet(font, 2);
    EXPECT_NE(pages[0].second, before);
    EXPECT_EQ(pages[0].second->name, "font_clone");
    // 0x200 was among the flags given to the set, so its absence shows that the copy clears it.
    EXPECT_EQ(pages[0].second->drawFlags & 0x200u, 0u);
    EXPECT_EQ(pages[0].second->textureSlots[0].image, font->page);
    EXPECT_EQ(qv_Material_Count(), materials + 3) << "each copy replaces its material";

    qvFont* clone = qv_Font_Clone(font, -1);
    EXPECT_FALSE(clone->materials.sets[2]) << "a clone makes its own";
    EXPECT_TRUE(qv_Font_GetPageMaterial(clone, 0));
    qv_Font_Release(clone);
    qv_Font_Release(font);
    // Clone and source have both gone by now, and the materials of their sets with them.
    EXPECT_EQ(qv_Material_Count(), materials);
}

TEST_F(FontTest, RegisteredTextObjects)
{
    const float metrics[4] = {10, 4, 12, 3};
    std::filesystem::create_directories(folder / "Art_Assets" / "Fonts");
    for (const char* name : {"Title", "Other"}) {
        // WriteFont writes into Fonts, so the file is made there under a passing name and then
        // moved to the folder that registered fonts load from.
        WriteFont("x", CodedBlock(8, {'A'}, metrics));
        std::filesystem::rename(folder / "Fonts" / "x.img", folder / "Art_Assets" / "Fonts" / (std::string(name) + ".img"));
    }
    // Without an acquired list this call does nothing, which is why the list must be acquired
    // before fonts are registered.
    qv_Font_Add("title", "Title", 1, 1);
    EXPECT_EQ(qv_Font_FindByName("title"), nullptr) << "no list, no registration";
    qv_FontList_Acquire();
    // Must come before registration, since the bare name "Title" is looked up in this folder.
    qv_Font_SetFontFolder();
    EXPECT_STREQ(qv_Font_GetFontFolder(), "Art_Assets\\Fonts");
    qv_Font_Add("title", "Title", 1, 2);
    ASSERT_TRUE(qv_Font_FindByName("title"));
    ASSERT_TRUE(qv_Font_FindByName("title")->font) << qv_Image_LastFileError();
    EXPECT_TRUE(qv_Font_Find("Title"));
    qv_Font_Add("title", "Other", 3, 4);
    EXPECT_EQ(qv_FontList_Count(), 1u) << "the second registration replaces the first";
    // Looked up again after the second registration, because the first object was replaced.
    qvTextObject* object = qv_Font_FindByName("title");
    EXPECT_FLOAT_EQ(object->width, 3);
    EXPECT_EQ(qv_Font_Find("Title"), nullptr) << "the first object's font was released";
    EXPECT_EQ(qv_Font_FindByName("TITLE"), nullptr) << "names are compared with their case";
    qv_TextObject_SetColour(object, 0xFFFFFF81, 0.5f);
    // Each colour channel is halved and cut off: 255 gives 127 (0x7F) and 0x81, 129, gives 64
    // (0x40). The alpha byte stays 0xFF.
    EXPECT_EQ(object->colour, 0xFF7F7F40u);
    // Copies the object's size and colour to its font: the height of 4 given at registration
    // becomes the vertical scale.
    qv_Text_ApplyFontScale(object);
    EXPECT_FLOAT_EQ(object->font->scaleY, 4);
    EXPECT_EQ(object->font->corners[0], 0xFF7F7F40u);
    EXPECT_EQ(qv_FontList_FirstFont(), object->font);
    // This is the last reference, so the list goes with its objects and their fonts, and object
    // may not be used after it.
    qv_FontList_Release();
    EXPECT_FALSE(qv_FontList_Exists());
    EXPECT_EQ(qv_Font_Find("Other"), nullptr);
}

TEST_F(FontTest, TheDefaultFontAndABakedOne)
{
    qvFont* font = qv_Font_GetDefault();
    ASSERT_TRUE(font && font->page);
    // The page is made by the program itself, so this part of the test needs no font file.
    EXPECT_EQ(font->page->name, "DefaultFont");
    EXPECT_EQ(font->page->width, 256);
    EXPECT_EQ(font->page->height, 64);
    EXPECT_EQ(font->page->pixelType, QV_IMAGE_ARGB1555);
    EXPECT_EQ(font->Glyphs().size(), 128u);
    EXPECT_FLOAT_EQ(font->lineHeight, 15);
    EXPECT_EQ(font->shadowX, 2);
    EXPECT_EQ(font->alternatePreset, 31);
    EXPECT_FLOAT_EQ(qv_Font_FindGlyph(font, 'M')->advance, 8);
    // A 15 pixel cell on a page 64 high, in agreement with the line height above.
    EXPECT_FLOAT_EQ(qv_Font_FindGlyph(font, 'M')->vB - qv_Font_FindGlyph(font, 'M')->vT, 15.0f / 64);

    // A font baked by the tool from a free font that Debian ships, when both are there.
    const char* ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string tool = std::string(BRANNOC_BINARY_DIR) + "/tools/fontbake/fontbake";
    // The skip comes after the checks of the built-in font, so those run on machines without the
    // tool or the font too.
    if (!std::filesystem::exists(ttf) || !std::filesystem::exists(tool)) GTEST_SKIP() << "fonts-dejavu-core or fontbake missing";
    // One version for each kind of layout: fixed cells, the 256-glyph table, and glyphs with
    // codes.
    for (int version : {0, 6, 8}) {
        const std::string out = (folder / "Fonts" / ("Baked" + std::to_string(version) + ".img")).string();
        const std::string command = tool + " " + ttf + " " + out + " --size 14 --version " + std::to_string(version) + (version == 6 ? " --page 256x256" : version == 0 ? " --cell 16x16 --page 256x128"
                                                                                                                                                                        : "") +
                                    " > /dev/null";
        // Only the tool's normal output is discarded; its error messages still reach the test log.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        qvFont* baked = qv_Font_Load(("Fonts\\Baked" + std::to_string(version)).c_str());
        ASSERT_TRUE(baked) << qv_Image_LastFileError();
        const qvGlyph* m = qv_Font_FindGlyph(baked, 'M');
        ASSERT_TRUE(m);
        // An 'M' wider than an 'i' shows that the advances were measured from the font and
        // survived the file, even in the fixed-cell version.
        EXPECT_GT(m->advance, qv_Font_FindGlyph(baked, 'i')->advance) << version;
        EXPECT_GT(baked->lineHeight, 10) << version;
        qv_Font_Release(baked);
    }
}

} // namespace
