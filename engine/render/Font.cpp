/*
 * Turns a page image and the glyph table attached to it into a font, and keeps fonts findable by
 * file name and by number. Loading looks in the registry first, then reads the image, parses and
 * checks its table, fills in missing widths, and registers the result. Fonts, their pages and
 * their materials are reference counted, but the name map and the number table hold plain pointers
 * that add no reference. One recursive lock guards these tables and the material sets, because the
 * functions call one another while holding it. The built-in font is made once from compiled-in
 * bits and stays outside the name map.
 */
#include "engine/render/Font.h"

#include "engine/render/DefaultFontData.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/Material.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Also returned for a material set index out of range.
constexpr int ERR_NULL_FONT = 105;

// Atomic because qv_Font_Release compares against it before taking the lock.
std::atomic<qvFont*> g_default{nullptr}; // the built-in font once made; never released

struct Registry {
    std::recursive_mutex lock; // the text lock
    std::map<std::string, qvFont*> map;
    qvFont* numbers[QV_FONT_NUMBERS] = {};
    qvFontPreset presets[QV_FONT_PRESETS];
    Registry() { SetPresets(); }
    // Presets 0 to 9 get one colour on all corners, alpha in the top byte, so 0xC8000000 is black
    // at alpha 200. Preset 31 is opaque black, the alternate preset of the built-in font; the rest
    // go back to their defaults.
    void SetPresets()
    {
        for (qvFontPreset& p : presets) p = {};
        const uint32_t colours[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FFFF, 0xFF000000, 0xC8000000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFFFFFFFF};
        for (int i = 0; i < 10; ++i) std::fill(std::begin(presets[i].corners), std::end(presets[i].corners), colours[i]);
        std::fill(std::begin(presets[31].corners), std::end(presets[31].corners), 0xFF000000u);
    }
};

Registry& R()
{
    // Built on first use, so code running during static initialisation can already reach it.
    static Registry registry;
    return registry;
}

const std::vector<qvGlyph>& NoGlyphs()
{
    static const std::vector<qvGlyph> none;
    return none;
}

std::string Upper(std::string s)
{
    // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Cuts after the last slash of either kind: "fonts/ui\small.tga" gives "small.tga". A name without
// slashes is returned whole.
std::string FilePart(const std::string& name)
{
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Puts the bytes together low first, so the result does not depend on the host's byte order or on
// alignment.
uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float Float(const uint8_t* p)
{
    const uint32_t w = Word(p);
    float f;
    std::memcpy(&f, &w, 4);
    return f; // checked whole by BadField once the block is read
}

// Pixel sizes past this are no font of ours (a page is at most 16384 wide).
constexpr float kMaxPixels = 16384.0f;

// The first value of a read glyph table that would put NaN or absurd positions into layout,
// named as "glyph 12 (code 76) advance nan", or empty when every value is in range: texture
// coordinates within [-1, 2] across and [-1, 4097] down (the integer part of vT is the page),
// every pixel size finite and within 16384.
std::string BadField(const qvFont& font)
{
    // Written by bad only when it returns true. Returning it makes a std::string copy, so the
    // buffer may end with the function.
    char text[160];
    // True when the value must be refused. Finiteness is tested first, which also picks the
    // wording of the message.
    auto bad = [&](const char* what, float v, float low, float high) {
        if (std::isfinite(v) && v >= low && v <= high) return false;
        std::snprintf(text, sizeof text, "%s %g (%s)", what, double(v), std::isfinite(v) ? "out of range" : "not a number");
        return true;
    };
    const struct {
        const char* name;
        float value;
    } fonts[] = {{"line height", font.lineHeight}, {"widest digit", font.widestDigit}, {"widest glyph", font.widestGlyph}, {"letter spacing", font.letterSpacing}, {"line spacing", font.lineSpacing}, {"baseline", font.baseline}, {"metric 1", font.metrics[0]}, {"metric 2", font.metrics[1]}, {"metric 3", font.metrics[2]}, {"metric 4", font.metrics[3]}};
    // Font-wide values may be negative but not beyond 16384 pixels either way.
    for (const auto& f : fonts)
        if (bad(f.name, f.value, -kMaxPixels, kMaxPixels)) return text;
    const std::vector<qvGlyph>& glyphs = font.Glyphs();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const qvGlyph& g = glyphs[i];
        const struct {
            const char* name;
            float value, low, high;
        } fields[] = {{"left u", g.uL, -1, 2},
                      {"right u", g.uR, -1, 2},
                      {"top v", g.vT, -1, 4097},
                      {"bottom v", g.vB, -1, 4097},
                      {"advance", g.advance, -kMaxPixels, kMaxPixels},
                      {"second width", g.width2, -kMaxPixels, kMaxPixels},
                      {"x offset", g.offsetX, -kMaxPixels, kMaxPixels},
                      {"unused value", g.unused, -kMaxPixels, kMaxPixels},
                      {"y offset", g.offsetY, -kMaxPixels, kMaxPixels},
                      {"extra value", g.extra, -kMaxPixels, kMaxPixels}};
        for (const auto& f : fields) {
            if (!bad(f.name, f.value, f.low, f.high)) continue;
            char named[220];
            std::snprintf(named, sizeof named, "glyph %zu (code %u) %s", i, g.code, text);
            return named;
        }
    }
    return {};
}

// Reports the first bad value as a file error and returns true. The font already holds the bad
// table then, so its caller must throw it away.
bool Refused(const qvFont& font, const char* name)
{
    const std::string why = BadField(font);
    if (why.empty()) return false;
    qv_Image_FileError("%s: %s", name, why.c_str());
    return true;
}

// A bounded reader of the block's 32-bit words.
struct Words {
    const uint8_t* p;
    size_t left; // words
    // F and U do not check the end themselves, so each read must be covered by an earlier Has. The
    // 64-bit count lets a caller multiply a 32-bit glyph count without wrapping.
    bool Has(uint64_t n) const { return n <= left; }
    float F()
    {
        const float f = Float(p);
        p += 4, --left;
        return f;
    }
    uint32_t U()
    {
        const uint32_t w = Word(p);
        p += 4, --left;
        return w;
    }
};

// Maps a slot number of the file onto a glyph field, 0 to 9 in the order of the array. Any higher
// slot is the character code held as a float, with negatives raised to 0.
void SetSlots(qvGlyph& g, int slot, float v)
{
    float* slots[] = {&g.uL, &g.uR, &g.vT, &g.vB, &g.advance, &g.width2, &g.offsetX, &g.unused, &g.offsetY, &g.extra};
    if (slot < 10) *slots[slot] = v;
    else g.code = uint32_t(std::max(v, 0.0f));
}

// Builds glyphs from cells of x, y and width in texels, the index being the character code. On a
// page 256 wide, a cell at x 16 of width 8 spans 16 / 256 = 0.0625 to 24 / 256 = 0.09375. The
// widest values are only ever raised, so the font should come in fresh.
void OldGlyphs(qvFont& font, const int32_t (*cells)[3], int count, int lineHeight, int W, int H)
{
    auto glyphs = std::make_shared<std::vector<qvGlyph>>(size_t(count));
    for (int i = 0; i < count; ++i) {
        qvGlyph& g = (*glyphs)[size_t(i)];
        // A negative width counts as 0, which keeps the right edge from falling left of the left
        // one.
        const float x = float(cells[i][0]), y = float(cells[i][1]), w = float(std::max(cells[i][2], 0));
        g.uL = x / float(W), g.uR = (x + w) / float(W);
        g.vT = y / float(H), g.vB = (y + float(lineHeight)) / float(H);
        g.advance = g.width2 = w;
        g.code = uint32_t(i);
        if (i >= '0' && i <= '9') font.widestDigit = std::max(font.widestDigit, w);
        font.widestGlyph = std::max(font.widestGlyph, w);
    }
    font.glyphs = glyphs;
    font.kind = QV_FONT_FIXED_OLD;
    font.lineHeight = float(lineHeight);
}

// The built-in font's cells carry no vertical metrics: they are taken from its bitmap. The
// baseline is where the capital H ends in its cell; below it lies the descent. The glyphs fill
// whole cells hung from the line's top, so:
// - a laid-out line takes the descent as its height (M4), as a baked font's lines do;
// - the centred placement, which takes half of M5 under the text layer's render options (bit 2,
//   set unless a caller clears it), puts the cell's middle on its y with M5 at two cells;
// - the top placements (M3, M6) keep the cell at the line's top, and M3 stays 0: the callers
//   that centre a font without a measured ascent by hand keep doing so.
void DefaultFontMetrics(qvFont& font)
{
    const int x0 = qv_DefaultFontGlyphs['H'][0], y0 = qv_DefaultFontGlyphs['H'][1], w = qv_DefaultFontGlyphs['H'][2];
    // Stays at the full line height if the H has no ink, which makes the descent 0.
    int baseline = QV_DEFAULT_FONT_LINE;
    // Scans the H's cell from the bottom up and stops at the first row with ink. In a line of 16
    // with the last ink in row 12, the baseline is 13 and the descent 3.
    for (int y = QV_DEFAULT_FONT_LINE - 1; y >= 0; --y) {
        bool inked = false;
        // Each row is a run of 32-bit words with the leftmost pixel in the lowest bit: x 37 is bit
        // 5 of word 1.
        for (int x = x0; x < x0 + w && !inked; ++x) inked = (qv_DefaultFontBits[y0 + y][x / 32] >> (x % 32)) & 1u;
        if (inked) {
            baseline = y + 1;
            break;
        }
    }
    font.metrics[0] = 0.0f;
    font.metrics[1] = float(QV_DEFAULT_FONT_LINE - baseline);
    font.metrics[2] = 2.0f * font.lineHeight;
    font.metrics[3] = 0.0f;
}

// Fills only widths that are still 0, so values from the file win. It must run after the glyphs
// are sorted, because the lookup in a coded font is a binary search.
void MissingMetrics(qvFont& font)
{
    const std::vector<qvGlyph>& glyphs = font.Glyphs();
    if (font.widestDigit == 0)
        for (uint32_t c = '0'; c <= '9'; ++c)
            if (const qvGlyph* g = qv_Font_FindGlyph(&font, c)) font.widestDigit = std::max(font.widestDigit, g->advance);
    if (font.widestGlyph == 0) {
        if (font.kind == QV_FONT_CODED) {
            // A coded font is measured over codes 32 to 95 alone, so its lower-case letters do not
            // count; other kinds use their first 128 glyphs.
            for (uint32_t c = 32; c <= 95; ++c)
                if (const qvGlyph* g = qv_Font_FindGlyph(&font, c); g && g->Present()) font.widestGlyph = std::max(font.widestGlyph, g->advance);
        } else {
            for (size_t i = 0; i < std::min<size_t>(glyphs.size(), 128); ++i) font.widestGlyph = std::max(font.widestGlyph, glyphs[i].advance);
        }
    }
}

} // namespace

const std::vector<qvGlyph>& qvFont::Glyphs() const
{
    // Gives an empty list instead of null, so callers can loop without a test.
    return glyphs ? *glyphs : NoGlyphs();
}

// Parses a glyph table of versions 0 to 8 into the font. W and H matter only to versions 0 and 1,
// whose cells are in texels. On false the font may be partly written, so callers pass a fresh one
// and drop it on failure.
bool qv_Font_ReadBlock(qvFont& font, const uint8_t* block, size_t size, int W, int H, const char* name)
{
    if (!block || size < 4) {
        qv_Image_FileError("%s: no glyph table", name);
        return false;
    }
    // The high half is the version and the low half is the line height of versions 0 and 1:
    // 0x00010014 is version 1 with lines of 20.
    const uint32_t first = Word(block), version = first >> 16;
    if (version > QV_FONT_MAX_VERSION) {
        qv_Image_FileError("%s: glyph table version %u (0 to 8 are read)", name, version);
        return false;
    }
    // Counts whole words after the first; up to three odd bytes at the end are ignored.
    Words w{block + 4, (size - 4) / 4};
    auto shortBlock = [&]() {
        qv_Image_FileError("%s: the glyph table of version %u runs past its block", name, version);
        return false;
    };
    if (version <= 1) {
        if (!w.Has(128 * 3)) return shortBlock();
        // Both are divisors of the texture coordinates, so 0 cannot be let through.
        if (W <= 0 || H <= 0) {
            qv_Image_FileError("%s: a glyph page without a size", name);
            return false;
        }
        int32_t cells[128][3];
        for (auto& c : cells)
            for (int32_t& v : c) v = int32_t(w.U());
        OldGlyphs(font, cells, 128, int(first & 0xFFFF), W, H);
        // Leaves here, so the sorting and the fallback line height at the end do not apply to
        // these versions.
        return !Refused(font, name);
    }
    auto glyphs = std::make_shared<std::vector<qvGlyph>>();
    if (version <= 5) {
        const int count = version == 5 ? 256 : 128;
        const int perGlyph = version == 2 ? 6 : 7;
        const int tail = version >= 4 ? 4 : 3;
        // One check covers the glyphs and the values after them: version 2 needs 128 * 6 + 3 = 771
        // words, version 5 needs 256 * 7 + 4 = 1796.
        if (!w.Has(uint64_t(count) * uint64_t(perGlyph) + uint64_t(tail))) return shortBlock();
        glyphs->resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            for (int s = 0; s < perGlyph; ++s) SetSlots((*glyphs)[size_t(i)], s, w.F());
            (*glyphs)[size_t(i)].code = uint32_t(i);
        }
        font.lineHeight = w.F(), font.widestDigit = w.F(), font.widestGlyph = w.F();
        if (version >= 4) font.letterSpacing = w.F();
        font.kind = QV_FONT_FIXED;
    } else if (version == 6) {
        if (!w.Has(256 * 7 + 8)) return shortBlock();
        glyphs->resize(256);
        // This version stores seven of the ten fields; the second width, the unused value and the
        // extra value keep their defaults.
        static const int slots[] = {0, 1, 2, 3, 4, 6, 8};
        for (int i = 0; i < 256; ++i) {
            for (int s : slots) SetSlots((*glyphs)[size_t(i)], s, w.F());
            (*glyphs)[size_t(i)].code = uint32_t(i);
        }
        font.widestDigit = w.F(), font.widestGlyph = w.F(), font.letterSpacing = w.F(), font.lineSpacing = w.F();
        for (float& m : font.metrics) m = w.F();
        font.kind = QV_FONT_V6;
    } else {
        // Three skipped words, the count, four widths and spacings and four metrics make 12;
        // version 8 adds the baseline.
        const uint64_t head = version == 8 ? 13 : 12;
        if (!w.Has(head)) return shortBlock();
        w.U(), w.U(), w.U();
        const uint32_t count = w.U();
        font.widestDigit = w.F(), font.widestGlyph = w.F(), font.letterSpacing = w.F(), font.lineSpacing = w.F();
        font.metrics[0] = w.F();
        if (version == 8) font.baseline = w.F();
        font.metrics[1] = w.F(), font.metrics[2] = w.F(), font.metrics[3] = w.F();
        // Tested before the resize, so a damaged count is refused instead of asking for a huge
        // allocation.
        if (!w.Has(uint64_t(count) * 9)) return shortBlock();
        glyphs->resize(count);
        // The code comes before the extra value here and is an integer, so it is read with U;
        // SetSlots would convert it from a float.
        static const int slots[] = {0, 1, 2, 3, 4, 6, 8, 10, 9};
        for (uint32_t i = 0; i < count; ++i)
            for (int s : slots) {
                if (s == 10) (*glyphs)[i].code = w.U();
                else SetSlots((*glyphs)[i], s, w.F());
            }
        font.kind = QV_FONT_CODED;
    }
    // Set before the check, as BadField reads the glyphs through the font.
    font.glyphs = glyphs;
    if (Refused(font, name)) return false;
    // Codes in versions 7 and 8 come in file order, and lookup needs them ascending. Versions 3 to
    // 6 number their glyphs by index, so the order there does not change.
    if (version >= 3) qv_Font_SortGlyphs(&font);
    // With a third metric of 20 and the second and fourth at 6 and 4, the line is 20 + 6 = 26.
    if (version >= 7) font.lineHeight = font.metrics[2] + std::max(font.metrics[1], font.metrics[3]);
    if (version == 6) qv_Font_UpdateMetrics(&font);
    if (font.lineHeight == 0) font.lineHeight = 30; // no glyph gave a height
    return true;
}

// Stable, so glyphs sharing a code keep their file order and the lookup finds the first of them.
// Call it again after changing codes in a coded font.
void qv_Font_SortGlyphs(qvFont* font)
{
    if (!font || !font->glyphs) return;
    std::stable_sort(font->glyphs->begin(), font->glyphs->end(), [](const qvGlyph& a, const qvGlyph& b) { return a.code < b.code; });
}

// Coded fonts are searched by code; the others use the code as an index. A code without a glyph
// gives null and sets no error, whereas a null font does set one.
const qvGlyph* qv_Font_FindGlyph(const qvFont* font, uint32_t code)
{
    if (!font) {
        qv_SetLastError(ERR_NULL_FONT);
        return nullptr;
    }
    const std::vector<qvGlyph>& glyphs = font->Glyphs();
    if (font->kind != QV_FONT_CODED) return code < glyphs.size() ? &glyphs[code] : nullptr;
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code, [](const qvGlyph& g, uint32_t c) { return g.code < c; });
    return it != glyphs.end() && it->code == code ? &*it : nullptr;
}

// Recomputes the line height. A version 6 font takes it from its metrics; any other kind, coded
// ones included, is measured from the first 256 glyphs on its page, and without a page the result
// is 0.
void qv_Font_UpdateMetrics(qvFont* font)
{
    if (!font) return;
    if (font->kind == QV_FONT_V6) {
        font->lineHeight = font->metrics[2] + std::max(font->metrics[1], font->metrics[3]);
        return;
    }
    const float pageHeight = font->page ? float(font->page->height) : 0.0f;
    float tallest = 0;
    const std::vector<qvGlyph>& glyphs = font->Glyphs();
    for (size_t i = 0; i < std::min<size_t>(glyphs.size(), 256); ++i) {
        const qvGlyph& g = glyphs[i];
        if (!g.Present()) continue;
        // The whole part of vT is the page number and is taken off both edges. Using the floor of
        // vB would break a glyph that ends at the page's foot: 2.75 to 3.0 must become 0.75 to
        // 1.0, not 0.75 to 0.
        const float top = g.vT - std::floor(g.vT), bottom = g.vB - std::floor(g.vT);
        // The half added here and the floor at the end round to the nearest pixel: 0.125 of a page
        // 256 high is 32.5, so 32.
        tallest = std::max(tallest, pageHeight * (bottom - top) + 0.5f);
    }
    font->lineHeight = std::floor(tallest);
}

// Stores the name in upper case, and its file part as the registry key. Name a font before
// registering it, since release looks up its entry by the current file name.
int qv_Font_SetName(qvFont* font, const char* name)
{
    if (!font) return qv_Fail(ERR_NULL_FONT);
    font->fullName = name ? Upper(name) : std::string();
    font->fileName = name ? FilePart(font->fullName) : std::string();
    return 0;
}

void qv_Font_Register(qvFont* font)
{
    if (!font || font->fileName.empty()) return;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    // A later font with the same file part replaces the earlier one, even from another folder.
    R().map[font->fileName] = font;
}

// Ignores case and folder. The result carries no new reference; for a registered clone it is the
// font the clone was made from.
qvFont* qv_Font_Find(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    auto it = R().map.find(FilePart(Upper(name)));
    if (it == R().map.end()) return nullptr;
    qvFont* font = it->second;
    return font->cloneSource ? font->cloneSource : font;
}

// Each successful call adds or creates one reference, to be given back with qv_Font_Release. The
// lock is held from the lookup to the registration, so two threads cannot load the same font
// twice.
qvFont* qv_Font_Load(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    if (qvFont* found = qv_Font_Find(name)) {
        ++found->references;
        return found;
    }
    qv_ImageLoader_PushSync(); // font pages never wait in the loader's queue
    qvImage* page = qv_Image_Load(name);
    qv_ImageLoader_PopSync();
    if (!page) return nullptr;
    if (page->attached.empty()) {
        qv_Image_FileError("%s: a font file without a glyph table", name);
        qv_Image_Release(page);
        return nullptr;
    }
    auto* font = new qvFont;
    font->page = page;
    // The font does not own the page until this succeeds, so failure has to release the page and
    // delete the font separately.
    if (!qv_Font_ReadBlock(*font, page->attached.data(), page->attached.size(), page->width, page->height, name)) {
        qv_Image_Release(page);
        delete font;
        return nullptr;
    }
    font->loadedGlyphs = font->Glyphs().size();
    MissingMetrics(*font);
    // Must come before registration, which skips a font without a file name.
    qv_Font_SetName(font, name);
    qv_Font_Register(font);
    return font;
}

// Reads each registered font again into the same object, so pointers held elsewhere stay valid, as
// do its references, number, scale and colours. If the file cannot be read, the font is left
// without page and glyphs.
void qv_Font_ReloadAll()
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    for (auto& [file, font] : R().map) {
        if (font->cloneSource) continue;
        // The materials go first, because they were built on the page image released next.
        qv_Font_FreeMaterialSets(font);
        qv_Image_Release(font->page);
        font->page = nullptr;
        font->glyphs.reset();
        font->loadedGlyphs = 0;
        qv_ImageLoader_PushSync();
        qvImage* page = qv_Image_Load(font->fullName.c_str());
        qv_ImageLoader_PopSync();
        if (!page) continue;
        // Parsing into a separate font keeps a failed read from leaving half a table behind, and
        // starts the widest values afresh.
        qvFont fresh;
        if (page->attached.empty() || !qv_Font_ReadBlock(fresh, page->attached.data(), page->attached.size(), page->width, page->height, font->fullName.c_str())) {
            qv_Image_Release(page);
            continue;
        }
        font->kind = fresh.kind, font->glyphs = fresh.glyphs, font->lineHeight = fresh.lineHeight;
        std::copy(std::begin(fresh.metrics), std::end(fresh.metrics), font->metrics);
        font->widestDigit = fresh.widestDigit, font->widestGlyph = fresh.widestGlyph;
        font->letterSpacing = fresh.letterSpacing, font->lineSpacing = fresh.lineSpacing, font->baseline = fresh.baseline;
        font->page = page;
        font->loadedGlyphs = font->Glyphs().size();
        MissingMetrics(*font);
    }
}

// Copies the font, or the built-in one for null, with its own reference count of 1. The clone
// holds a reference on its source and on the page, so both outlive it. It is not entered in the
// name map.
qvFont* qv_Font_Clone(qvFont* font, int number)
{
    if (!font) font = qv_Font_GetDefault();
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    auto* clone = new qvFont(*font);
    clone->references = 1;
    clone->cloneSource = font;
    ++font->references;
    if (clone->page) qv_Image_AddRef(clone->page);
    // The copied number belongs to the source; a number out of range leaves the clone without one.
    clone->number = -1;
    if (number >= 0 && number < QV_FONT_NUMBERS) {
        clone->number = number;
        R().numbers[number] = clone;
    }
    return clone;
}

// Drops one reference and frees the font at zero. Null and the built-in font are ignored.
void qv_Font_Release(qvFont* font)
{
    if (!font || font == g_default.load()) return;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    if (--font->references > 0) return;
    // Gives back the reference taken by the clone; this can free the source in turn, along a chain
    // of clones.
    if (font->cloneSource) qv_Font_Release(font->cloneSource);
    qv_Font_FreeMaterialSets(font);
    qv_Image_Release(font->page);
    // The slot may have passed to another font since, so it is cleared only while it still points
    // here; the name map is treated the same way.
    if (font->number >= 0 && font->number < QV_FONT_NUMBERS && R().numbers[font->number] == font) R().numbers[font->number] = nullptr;
    if (!font->cloneSource) {
        auto it = R().map.find(font->fileName);
        if (it != R().map.end() && it->second == font) R().map.erase(it);
    }
    delete font;
}

void qv_Font_SetScale(qvFont* font, float factor)
{
    qv_Font_SetScaleXY(font, factor, factor);
}

void qv_Font_SetScaleXY(qvFont* font, float fx, float fy)
{
    if (!font) font = qv_Font_GetDefault();
    // Scales from the native size, not the current one, so repeated calls do not add up: native 2
    // with factor 1.5 gives 3 every time.
    font->scaleX = font->nativeScaleX * fx;
    font->scaleY = font->nativeScaleY * fy;
}

void qv_Font_SetColour(qvFont* font, uint32_t colour)
{
    if (!font) font = qv_Font_GetDefault();
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    // Leaving a preset must change the colour alone, so its blend mode is copied into the font
    // first.
    if (font->preset >= 0 && font->preset < QV_FONT_PRESETS) font->blend = R().presets[font->preset].blend;
    std::fill(std::begin(font->corners), std::end(font->corners), colour);
    font->preset = -1;
}

void qv_Font_SetColourAndAlpha(qvFont* font, uint32_t rgb, float alpha)
{
    // Clamped, then rounded: 0.5 * 255 = 127.5 becomes 128. Any alpha already in the top byte of
    // rgb is dropped.
    const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    qv_Font_SetColour(font, a << 24 | (rgb & 0xFFFFFFu));
}

void qv_Font_SetBlendMode(qvFont* font, uint32_t mode)
{
    if (!font) font = qv_Font_GetDefault();
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    // The mirror of SetColour: the preset's corner colours are kept while the blend mode changes.
    if (font->preset >= 0 && font->preset < QV_FONT_PRESETS) std::copy(std::begin(R().presets[font->preset].corners), std::end(R().presets[font->preset].corners), font->corners);
    font->blend = mode;
    font->preset = -1;
}

// Resets the presets, empties the number table and makes sure the built-in font exists. Numbered
// fonts are not released, and the name map is left alone.
void qv_Font_SetUpSystem()
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    R().SetPresets();
    std::fill(std::begin(R().numbers), std::end(R().numbers), nullptr);
    qv_Font_GetDefault();
}

const qvFontPreset& qv_Font_Preset(int index)
{
    static const qvFontPreset none;
    // A bad index gives a default preset, not an error.
    return index >= 0 && index < QV_FONT_PRESETS ? R().presets[index] : none;
}

qvFont* qv_Font_ByNumber(int number)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    return number >= 0 && number < QV_FONT_NUMBERS ? R().numbers[number] : nullptr;
}

// Frees the font's old slot if it still holds it, then takes the new one from whatever font was
// there. No reference is added.
bool qv_Font_SetNumber(qvFont* font, int number)
{
    if (!font || number < 0 || number >= QV_FONT_NUMBERS) return false;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    if (font->number >= 0 && font->number < QV_FONT_NUMBERS && R().numbers[font->number] == font) R().numbers[font->number] = nullptr;
    font->number = number;
    R().numbers[number] = font;
    return true;
}

size_t qv_Font_MapSize()
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    return R().map.size();
}

namespace {

// Page n is n steps along the chain of frames; a negative page or one past the end gives null.
const qvImage* PageImage(const qvFont* font, int page)
{
    const qvImage* image = font->page;
    for (int i = 0; i < page && image; ++i) image = image->nextFrame;
    return page < 0 ? nullptr : image;
}

// Returns the set's material for this page, making it on first use. Flags and blend mode are read
// only then, so later changes do not reach a material already made; free the sets to have them
// applied.
QV::Material* PageMaterial(const qvFont* font, qvFontMaterialSet& set, const qvImage* page)
{
    for (auto& [image, material] : set.pages)
        if (image == page) return material;
    auto* m = new QV::Material(font->fullName.c_str());
    qv_MaterialSlot_SetImage(m->textureSlots[0], const_cast<qvImage*>(page));
    // The forced-on flags win over the set's own, and the forced-off ones win over both.
    m->drawFlags = ((m->drawFlags | set.flags) | QV_FONT_MATERIAL_FLAGS_ON) & ~QV_FONT_MATERIAL_FLAGS_OFF;
    m->buildFlags |= set.flags2;
    m->textureSlots[0].blendMode = uint8_t(font->blend);
    qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    set.pages.emplace_back(page, m);
    return m;
}

} // namespace

int qv_Font_PrepareMaterialSet(qvFont* font, int set, uint32_t flags, uint32_t flags2)
{
    if (!font || set < 0 || set >= QV_FONT_MATERIAL_SETS) return qv_Fail(ERR_NULL_FONT);
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    auto& slot = font->materials.sets[set];
    if (!slot) slot = std::make_unique<qvFontMaterialSet>();
    // Stored before the loop, as PageMaterial takes them for each page it still has to make.
    slot->flags = flags, slot->flags2 = flags2;
    for (const qvImage* page = font->page; page; page = page->nextFrame) PageMaterial(font, *slot, page);
    return 0;
}

QV::Material* qv_Font_GetPageMaterial(const qvFont* font, int page)
{
    if (!font) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    const qvImage* image = PageImage(font, page);
    if (!image) return nullptr;
    // The set index is clamped, so a value out of range still picks an existing slot.
    const int current = std::clamp(font->materialSet, 0, QV_FONT_MATERIAL_SETS - 1);
    auto& slot = font->materials.sets[current];
    // A set nobody prepared is made here with its default flags.
    if (!slot) slot = std::make_unique<qvFontMaterialSet>();
    return PageMaterial(font, *slot, image);
}

// Replaces each material of a set by a copy of its own. The old one is released only once the copy
// exists; if cloning fails, the original stays in use.
void qv_Font_CloneMaterialSet(qvFont* font, int set)
{
    if (!font || set < 0 || set >= QV_FONT_MATERIAL_SETS) return;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    if (!font->materials.sets[set]) return;
    for (auto& [image, material] : font->materials.sets[set]->pages) {
        QV::Material* copy = qv_Material_Clone("font_clone", material);
        if (!copy) continue;
        copy->drawFlags &= ~0x200u;
        qv_Material_Rebuild(copy, 0x80);
        qv_Material_Release(material);
        material = copy;
    }
}

void qv_Font_SetMaterialSet(qvFont* font, int set)
{
    if (font && set >= 0 && set < QV_FONT_MATERIAL_SETS) font->materialSet = set;
}

// Releases the materials and drops the sets with their flags. A later request for a page starts a
// new set with default flags, unless it is prepared again.
void qv_Font_FreeMaterialSets(const qvFont* font)
{
    if (!font) return;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    for (auto& slot : font->materials.sets) {
        if (!slot) continue;
        for (auto& entry : slot->pages) qv_Material_Release(entry.second);
        slot.reset();
    }
}

qvFont* qv_Font_GetDefault()
{
    // The initialiser runs once, and threads arriving meanwhile wait for it to finish.
    static qvFont* font = [] {
        auto* f = new qvFont;
        qvImage* page = qv_Image_NewRecord("DefaultFont");
        page->width = QV_DEFAULT_FONT_WIDTH, page->height = QV_DEFAULT_FONT_HEIGHT;
        page->pixelType = QV_IMAGE_ARGB1555;
        page->flags1 |= QV_IMG1_NO_COMPRESSION | QV_IMG1_ONE_BIT_ALPHA;
        page->flags2 |= QV_IMG2_FULL_SIZE;
        bool made = false;
        if (qv_Gfx_Device()) {
            page->flags1 |= QV_IMG1_TEXTURE;
            // If the device cannot make the texture, the page falls back to CPU pixels, just as
            // without a device.
            made = qv_Image_CreateDeviceObjects(page) == 0 && page->texture;
        }
        if (!made) {
            // Without a device the page is kept as CPU pixels for a later upload.
            page->flags1 = uint8_t(page->flags1 & ~QV_IMG1_TEXTURE);
            page->flags3 |= QV_IMG3_CPU;
            page->format = qv_Image_TableFormat(QV_IMAGE_ARGB1555, QV_USE_CPU, false, true, false);
            page->bytesPerPixel = 2;
            // Two bytes per pixel, matching ARGB1555.
            page->cpuPixels.assign(size_t(QV_DEFAULT_FONT_WIDTH) * QV_DEFAULT_FONT_HEIGHT * 2, 0);
        }
        // Should the lock fail, the page stays blank but the font is still returned with its
        // glyphs.
        if (qv_LockImgMap(page, -1) == 0) {
            for (int y = 0; y < QV_DEFAULT_FONT_HEIGHT; ++y)
                for (int x = 0; x < QV_DEFAULT_FONT_WIDTH; ++x) {
                    const bool on = (qv_DefaultFontBits[y][x / 32] >> (x % 32)) & 1u;
                    // Ink becomes opaque white, so the draw colour can tint it; the rest is fully
                    // transparent.
                    qv_Image_SetPixel(page, x, y, on ? 255 : 0, on ? 255 : 0, on ? 255 : 0, on ? 255 : 0);
                }
            qv_Image_Unlock(page, -1);
        }
        int32_t cells[128][3];
        for (int i = 0; i < 128; ++i)
            for (int k = 0; k < 3; ++k) cells[i][k] = qv_DefaultFontGlyphs[i][k];
        OldGlyphs(*f, cells, 128, QV_DEFAULT_FONT_LINE, QV_DEFAULT_FONT_WIDTH, QV_DEFAULT_FONT_HEIGHT);
        // Has to follow OldGlyphs, whose line height it doubles for the third metric.
        DefaultFontMetrics(*f);
        f->page = page;
        f->loadedGlyphs = 128;
        f->lineSpacing = f->lineHeight;
        f->shadowX = f->shadowY = 2;
        f->alternatePreset = 31;
        f->number = -1;
        f->references = 1 << 30; // lives for the process
        f->fullName = f->fileName = "DEFAULTFONT";
        g_default = f;
        return f;
    }();
    return font;
}
