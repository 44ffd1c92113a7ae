// Fonts (qvFont): a table of glyph records mapping character codes to rectangles of glyph-page
// images, with the metrics, colours, scales and blend mode that text layout needs. A font file is
// an image (image map or texture file, loaded by name) whose attached block holds the glyph
// table, in versions 0 to 8; the image is the first page and its next frames the further ones.
// Fonts are shared by name through the font map with a reference count; a clone shares its
// source's pages and glyphs and holds a reference to it. The default font is built in (a
// 256 x 64 page of 128 cells baked by tools/fontbake). Every reader checks each count against
// the bytes of the block: a short or hostile block gives no font and a log line.
// Fonts are made and changed on the main thread and loading threads; the text lock (one
// recursive mutex) guards the map, the numbers and the presets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct qvImage;
namespace QV {
class Material;
}

struct qvGlyph {
    float uL = 0, uR = 0; // texture coordinates on the page
    float vT = 0, vB = 0; // the integer part of vT is the page number
    float advance = 0;    // pixels
    float width2 = 0;     // the second width of versions 0 to 5
    float offsetX = 0;
    float unused = 0;
    float offsetY = 0;
    float extra = 0; // versions 7 and 8
    uint32_t code = 0;
    bool Present() const { return uL != uR; }
};

enum : int {
    QV_FONT_FIXED = 0,     // versions 2 to 5: 128 or 256 glyphs by index
    QV_FONT_FIXED_OLD = 1, // versions 0 and 1, and the default font
    QV_FONT_V6 = 2,
    QV_FONT_CODED = 3, // versions 7 and 8: glyphs carry their codes, sorted
};

constexpr int QV_FONT_PRESETS = 32;
constexpr int QV_FONT_NUMBERS = 32;
constexpr uint32_t QV_FONT_MAX_VERSION = 8;

struct qvFontPreset {
    uint32_t corners[4] = {};
    uint32_t blend = 0;
};

constexpr int QV_FONT_MATERIAL_SETS = 5;
// The material-flag words a page material gets on top of its set's: 0x10004 on, 0x8 off.
constexpr uint32_t QV_FONT_MATERIAL_FLAGS_ON = 0x10004, QV_FONT_MATERIAL_FLAGS_OFF = 0x8;

// One material set: a material for each glyph page (the page image and its next frames), made
// on demand, each holding the set's creation reference.
struct qvFontMaterialSet {
    uint32_t flags = 0, flags2 = 0; // the words the set was prepared with
    std::vector<std::pair<const qvImage*, QV::Material*>> pages;
};
// A font's five sets; a copied font record (a clone) starts without any.
struct qvFontMaterialSets {
    std::unique_ptr<qvFontMaterialSet> sets[QV_FONT_MATERIAL_SETS];
    qvFontMaterialSets() = default;
    qvFontMaterialSets(const qvFontMaterialSets&) {}
    qvFontMaterialSets& operator=(const qvFontMaterialSets&) { return *this; }
};

struct qvFont {
    int kind = QV_FONT_FIXED;
    float lineHeight = 0; // 0: computed on first use
    float metrics[4] = {};
    float widestDigit = 0, widestGlyph = 0;
    qvImage* page = nullptr; // one reference held
    int preset = 0;          // -1: the font's own colours
    int alternatePreset = 4; // drop shadows
    uint32_t corners[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t blend = 0;
    float letterSpacing = 0, scaleX = 1, lineSpacing = 0, scaleY = 1, baseline = 0;
    float nativeScaleX = 1, nativeScaleY = 1;
    int number = -1;
    int shadowX = 6, shadowY = 6;
    qvFont* cloneSource = nullptr;
    std::shared_ptr<std::vector<qvGlyph>> glyphs; // shared with clones
    size_t loadedGlyphs = 0;
    std::string fullName, fileName;
    int references = 1;
    int materialSet = 0; // the current material set, 0 to 4
    // Made on demand, also through a const font (drawing asks for a page's material), under the
    // font lock.
    mutable qvFontMaterialSets materials;
    // Ruby texts (small readings over a base) are laid out in the ruby font when there is one.
    qvFont* rubyFont = nullptr;
    float rubyFactor = 1.0f;
    float rubyOffset = 0.0f;

    const std::vector<qvGlyph>& Glyphs() const;
};

// The glyph table of a font-file block into font (its kind, metrics and glyphs); false with a log
// line for a version above 8 or a block too short for its version and counts. pageWidth and
// pageHeight turn the pixel rectangles of versions 0 and 1 into coordinates.
bool qv_Font_ReadBlock(qvFont& font, const uint8_t* block, size_t size, int pageWidth, int pageHeight, const char* name);

// The font system's set-up when the display's device is made: the colour presets to their
// defaults and the number table cleared (fonts already loaded stay in the map).
void qv_Font_SetUpSystem();
qvFont* qv_Font_Load(const char* name);
qvFont* qv_Font_Find(const char* name);
qvFont* qv_Font_GetDefault();
qvFont* qv_Font_Clone(qvFont* font, int number);
void qv_Font_Release(qvFont* font);
// Reads every font of the map again into its own record (after the device or the language
// changed); a font whose file no longer loads keeps only its record.
void qv_Font_ReloadAll();
void qv_Font_SortGlyphs(qvFont* font);
int qv_Font_SetName(qvFont* font, const char* name);
void qv_Font_Register(qvFont* font);
void qv_Font_UpdateMetrics(qvFont* font);
// The glyph of a code: by index for kinds 0 to 2, by binary search for kind 3; none past the table.
const qvGlyph* qv_Font_FindGlyph(const qvFont* font, uint32_t code);
void qv_Font_SetScale(qvFont* font, float factor);
void qv_Font_SetScaleXY(qvFont* font, float fx, float fy);
void qv_Font_SetColour(qvFont* font, uint32_t colour);
void qv_Font_SetColourAndAlpha(qvFont* font, uint32_t rgb, float alpha);
void qv_Font_SetBlendMode(qvFont* font, uint32_t mode);
const qvFontPreset& qv_Font_Preset(int index);
// The font registered under a number (0..31), or none.
qvFont* qv_Font_ByNumber(int number);
// Registers a font under a number (0..31), replacing what held it; false for a number outside
// the table (nothing changes).
bool qv_Font_SetNumber(qvFont* font, int number);
size_t qv_Font_MapSize();

// Material sets. Preparing set n (0 to 4) makes the set when missing and, for every page without
// a material, one named after the font's full name with the page as its texture, the flags
// (with 0x10004 on and 0x8 off) ORed into its draw flags and flags2 into its build flags, the
// font's blend mode on its first pass, and rebuilt. 0, or 105 for no font or a set out of range.
int qv_Font_PrepareMaterialSet(qvFont* font, int set, uint32_t flags, uint32_t flags2);
// The material of page n (0: the page image, n: its n-th next frame) in the current set, made on
// demand with the set's flags; none when the font has no such page (or no font is given).
QV::Material* qv_Font_GetPageMaterial(const qvFont* font, int page);
// Every material of the set becomes a copy named "font_clone", its flag 0x200 cleared, rebuilt.
void qv_Font_CloneMaterialSet(qvFont* font, int set);
// Chooses the current set (0 to 4; others are ignored).
void qv_Font_SetMaterialSet(qvFont* font, int set);
// Frees the five sets: each material loses the set's reference.
void qv_Font_FreeMaterialSets(const qvFont* font);
