/*
 * Turns a message-box config file into a MessageBoxLayout, multiplying lengths by the context's
 * scale S. Reader takes values from the box's own file K and, for text styles and buttons, falls
 * back on the defaults file D. The box type is read first, since it decides which groups of keys
 * are required; sizes and background paddings follow, because text and choice widths are worked
 * out from them. A missing required key ends the read and is named in failedKey, while an image
 * that cannot be found leaves its part plain. MessageBoxLayoutFiles keeps one opened file per slot
 * and finds the one for a layout kind.
 */
#include "game/gfx/hud/MessageBoxLayout.h"

#include "game/gfx/hud/FontRegistry.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string_view>

namespace GFX {

namespace {

// Ties a button's label in the files to its key and to the control that triggers it. The keys are
// distinct single bits, so that several buttons can be combined in one set.
struct ButtonRow {
    int32_t key;
    const char* label;
    int32_t control;
};
// In the order labels are compared.
constexpr ButtonRow BUTTONS[] = {
    {1, "BUTTON_OK", 115},
    {1024, "BUTTON_FINISH_SELECTION", 115},
    {16, "BUTTON_CANCEL", 116},
    {4, "BUTTON_KEEP_HAND", 115},
    {8, "BUTTON_MULLIGAN", 119},
    {128, "BUTTON_CLOSE", 116},
    {64, "BUTTON_HIDE_INFO", 116},
    {256, "BUTTON_DONT_SHOW_AGAIN", 116},
    {32, "BUTTON_BACK", 116},
    {512, "BUTTON_RESTART", 115},
    {2048, "BUTTON_VIEW_CARD", 226},
    {4096, "BUTTON_CONFIRM_SELECTION", 227},
};

// The position is the slot number that KIND_SLOTS refers to, so inserting a row shifts the later
// kinds. One file may fill two slots: kinds 19 and 23 reach the XMANA file through slots 18 and
// 24.
constexpr const char* SLOT_FILES[MessageBoxLayoutFiles::SLOT_COUNT] = {
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MULLIGAN.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_ACTIONINFO.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_DAMAGEASSIGN.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_ERROR.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_INFO.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_HINT.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_STRONGHINT.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TUTORIAL_1.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TUTORIAL_2.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TUTORIAL_3.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TUTORIAL_4.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TUTORIAL_5.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TUTORIAL_HINT.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_COLOUR.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_PLAYER.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_CREATUREORPLAYER.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_MANA.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_XMANA.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_TEXT.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_KICKER.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_MULTIKICKER.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_CHALLENGEINTRO.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_QUERYINSTRUCTION.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_XMANA.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_MULTIPLAYER_LAST_AI_TAKEOVER.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_TW_INSTRUCTION.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MC_CHOICE.XML",
    "\\CONFIGS\\MBCONFIGS\\GFX_MBCONFIG_MANAINSTRUCTION.XML",
};

// Layout kind -> slot (-1: no file).
constexpr int32_t KIND_SLOTS[31] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, -1, 12, 14,
                                    15, 16, -1, 18, 19, 22, 23, 24, 20, 21, 25, 13, 26, 27, 28};

bool In(int32_t type, std::initializer_list<int32_t> set)
{
    for (const int32_t t : set)
        if (t == type)
            return true;
    return false;
}

// Types whose title comes from the MB_TITLE keys. Type 3 is left out because TextStyles reads
// separate left and right titles for it.
bool HasTitle(int32_t t)
{
    return In(t, {1, 2, 5, 6, 7, 18, 19}) || (t >= 9 && t <= 16) || (t >= 21 && t <= 31);
}

// Types with a single MB_BODY text. TextStyles adds 10 and 16 itself, and gives 15, 17 and 25 a
// top and a bottom body instead.
bool HasBody(int32_t t)
{
    return In(t, {1, 2, 3, 7, 9, 18, 19, 21, 22, 23}) || (t >= 11 && t <= 14) || (t >= 26 && t <= 31);
}

// Types whose choices are drawn as buttons with a text background; Choices then requires
// background images and colours for each state.
bool IsTextButtonType(int32_t t)
{
    return In(t, {7, 22, 24, 27, 30});
}

// A key made on the stack: a layout reads a few hundred, most of them longer than a string keeps
// without allocating.
struct KeyText {
    // Not necessarily ended by a zero: size marks the end. The string_view made from a KeyText
    // points into this array, so a temporary key serves for the call it is passed to but its view
    // must not be stored.
    char data[192];
    size_t size = 0;
    operator std::string_view() const { return {data, size}; }
};

// Joins up to three parts, so "MB_TITLE" and "_FONT" give "MB_TITLE_FONT" with size 13. Text
// beyond 192 characters is cut off rather than written past the array.
KeyText Cat(std::string_view a, std::string_view b, std::string_view c = {})
{
    KeyText key;
    for (const std::string_view part : {a, b, c}) {
        const size_t n = std::min(part.size(), sizeof key.data - key.size);
        std::copy_n(part.data(), n, key.data + key.size);
        key.size += n;
    }
    return key;
}

// The pattern must hold one %d for the number: "MB_CHOICE_%d_LABEL_TAG" with 2 gives
// "MB_CHOICE_2_LABEL_TAG".
KeyText Numbered(const char* pattern, int32_t n)
{
    KeyText key;
    const int written = std::snprintf(key.data, sizeof key.data, pattern, int(n));
    // snprintf returns the length the full text would have had, so a cut text is limited to the
    // 191 characters that fit before the terminator. A formatting error gives an empty key.
    key.size = written < 0 ? 0 : std::min(size_t(written), sizeof key.data - 1);
    return key;
}

// Works for a single read: it keeps references to the context and the layout, so both must outlive
// it. Its reading methods fill the layout directly, so a failed read leaves the parts read up to
// then.
class Reader {
public:
    Reader(const QV::CConfigFile* k, const QV::CConfigFile* d, const LayoutContext& c, MessageBoxLayout& l)
        : K(k), D(d), ctx(c), L(l), S(c.S())
    {
    }

    bool Run();

private:
    // Returns false so that a caller can fail and return in one statement. The first key recorded
    // stays; code that tolerates a failure must therefore restore failedKey, or the stale key
    // would hide a later real one.
    bool Fail(std::string_view key)
    {
        if (L.failedKey.empty())
            L.failedKey = std::string(key);
        return false;
    }
    // This and the next three treat a null file like one without the key, which is why K or D may
    // be null.
    static bool Int(const QV::CConfigFile* f, std::string_view key, int& out) { return f != nullptr && f->GetIntByNarrowKey(key, out); }
    static bool Float(const QV::CConfigFile* f, std::string_view key, float& out) { return f != nullptr && f->GetFloatByNarrowKey(key, out); }
    static bool Str(const QV::CConfigFile* f, std::string_view key, std::wstring& out) { return f != nullptr && f->GetWStringByNarrowKey(key, out); }
    static bool Narrow(const QV::CConfigFile* f, std::string_view key, std::string& out) { return f != nullptr && f->GetStringByNarrowKey(key, out); }
    // K, then D.
    bool FloatKD(std::string_view key, float& out) const { return Float(K, key, out) || Float(D, key, out); }
    bool StrKD(std::string_view key, std::wstring& out) const { return Str(K, key, out) || Str(D, key, out); }
    // For optional lengths: a missing key is no failure and counts as 0. D is not asked, so
    // defaults there have no effect on these keys.
    float Scaled(std::string_view key) const
    {
        float v = 0.0f;
        Float(K, key, v);
        return v * S;
    }
    // For lengths the layout cannot do without. On failure out keeps its former value.
    bool RequiredScaled(std::string_view key, float& out)
    {
        float v = 0.0f;
        if (!Float(K, key, v))
            return Fail(key);
        out = v * S;
        return true;
    }
    // Keeps each border both as written in the file and multiplied by S, in the order top, bottom,
    // left, right. A missing side counts as 0.
    void ReadBorders(std::string_view prefix, Borders& b) const
    {
        const char* sides[4] = {"_TOP", "_BOTTOM", "_LEFT", "_RIGHT"};
        for (size_t i = 0; i < 4; ++i) {
            float v = 0.0f;
            Float(K, Cat(prefix, sides[i]), v);
            b.read[i] = v;
            b.scaled[i] = v * S;
        }
    }
    // An image by the name under nameKey, sized by the image size rule.
    bool Image(std::string_view nameKey, std::string_view widthKey, std::string_view heightKey, LayoutImage& out,
               const QV::CConfigFile* file = nullptr, bool required = true)
    {
        // Without a file argument the image keys come from K. Name and sizes are read from the
        // same file.
        const QV::CConfigFile* f = file != nullptr ? file : K;
        std::string name;
        // What required governs is a missing name, or a context without an image source. A name
        // whose image cannot be found does not fail the layout either way.
        if (!Narrow(f, nameKey, name))
            return required ? Fail(nameKey) : true;
        float w = 0.0f, h = 0.0f;
        uint32_t handle = 0;
        // Both the key and the image name go into failedKey, since here the key was present and
        // the image source was not.
        if (ctx.images == nullptr)
            return required ? Fail(std::string(nameKey) + " (" + name + ")") : true;
        if (!ctx.images->FindImage(name, handle, w, h) || handle == 0) {
            // A named image that is not there: the part is drawn plain at its given size.
            handle = 0, w = h = 0.0f;
            // Each name is listed once per layout, even when several parts use it.
            if (std::find(L.missingImages.begin(), L.missingImages.end(), name) == L.missingImages.end())
                L.missingImages.push_back(name);
        }
        out.image = handle;
        float given = 0.0f;
        // A size above 0 in the file wins over the image's own, and S applies to both. With S 0.5,
        // an image 64 wide becomes 32, or 20 if the file gives 40. An empty key always takes the
        // image's size.
        out.width = (!widthKey.empty() && Float(f, widthKey, given) && given > 0.0f ? given : w) * S;
        given = 0.0f;
        out.height = (!heightKey.empty() && Float(f, heightKey, given) && given > 0.0f ? given : h) * S;
        return true;
    }
    // Four integer components "<prefix>_COLOUR_R" ... "_A", each from file, then fallback.
    bool Colour(std::string_view prefix, uint32_t& out, const QV::CConfigFile* file, const QV::CConfigFile* fallback)
    {
        // Each component is looked up by itself, so with a fallback a colour may take its red from
        // one file and its alpha from the other. Callers that must not mix files pass a null
        // fallback.
        const char* parts[4] = {"_COLOUR_R", "_COLOUR_G", "_COLOUR_B", "_COLOUR_A"};
        int v[4] = {};
        // The four keys are made in one buffer: a layout reads hundreds of colours.
        char key[128];
        // Leaves room for the suffix, which is 9 characters long: a prefix is cut to 118, and the
        // longest key is 127 of the 128.
        const size_t n = std::min(prefix.size(), sizeof key - 10);
        std::copy_n(prefix.data(), n, key);
        for (size_t i = 0; i < 4; ++i) {
            const size_t partLength = std::char_traits<char>::length(parts[i]);
            std::copy_n(parts[i], partLength, key + n);
            const std::string_view name(key, n + partLength);
            if (!Int(file, name, v[i]) && !Int(fallback, name, v[i]))
                return Fail(std::string(name));
        }
        // Packed as alpha, red, green, blue from the top byte down, so R 255, G 128, B 0, A 255
        // gives 0xFFFF8000. Only the low 8 bits of a component count: 256 becomes 0. out is
        // written once all four are found.
        out = (uint32_t(v[3] & 0xFF) << 24) | (uint32_t(v[0] & 0xFF) << 16) | (uint32_t(v[1] & 0xFF) << 8) | uint32_t(v[2] & 0xFF);
        return true;
    }
    bool RequiredColour(std::string_view prefix, uint32_t& out) { return Colour(prefix, out, K, nullptr); }
    // Null when there is no font registry. Callers store the result as it is, so an unresolved
    // font does not fail the layout.
    qvFont* Font(const std::wstring& name) const { return ctx.fonts != nullptr ? ctx.fonts->FindFontW(name.c_str()) : nullptr; }
    // Each padding counts on both sides: a width of 600 with paddings of 10 and 5 leaves 570. The
    // paddings must have been read by Background before.
    void LessPaddings(float& width, float& height) const
    {
        if (L.type == 10)
            return;
        width -= 2.0f * L.bgPaddingH + 2.0f * L.bgImagePaddingH;
        height -= 2.0f * L.bgPaddingV + 2.0f * L.bgImagePaddingV;
    }

    bool Style(std::string_view prefix, int32_t alignment, MessageBoxTextStyle& s);
    bool Background();
    bool CloseButton();
    bool ScrollBar();
    bool PageArrows();
    bool LabelArrows(bool withBackground);
    bool TextStyles();
    void Buttons();
    bool Choices();
    bool Offsets();

    const QV::CConfigFile* K;
    const QV::CConfigFile* D;
    const LayoutContext& ctx;
    MessageBoxLayout& L;
    float S;
};

// Reads one text style, with D standing in where K has no value. Font name, colour, scaling and
// blend mode are required; the size limits are not. Fields are written as they are read, so a
// failed style may be partly filled.
bool Reader::Style(std::string_view prefix, int32_t alignment, MessageBoxTextStyle& s)
{
    std::wstring fontName;
    if (!StrKD(Cat(prefix, "_FONT"), fontName))
        return Fail(Cat(prefix, "_FONT"));
    s.font = Font(fontName);
    // All four components from K when K has all four, else all four from D.
    uint32_t colour = 0;
    // The try on K records its missing component in failedKey. Restoring the saved text before
    // trying D means a failure there is reported by the key D lacks, and a success leaves no
    // trace.
    const std::string saved = L.failedKey;
    if (!Colour(Cat(prefix, "_FONT"), colour, K, nullptr)) {
        L.failedKey = saved;
        if (!Colour(Cat(prefix, "_FONT"), colour, D, nullptr))
            return false;
    }
    s.colour = colour;
    float scaling = 0.0f;
    if (!FloatKD(Cat(prefix, "_FONT_SCALING"), scaling))
        return Fail(Cat(prefix, "_FONT_SCALING"));
    s.scaling = scaling * S;
    std::wstring blend;
    if (!StrKD(Cat(prefix, "_FONT_BLENDMODE"), blend))
        return Fail(Cat(prefix, "_FONT_BLENDMODE"));
    s.blendMode = GfxSettings::BlendModeFromName(blend);
    float v = 0.0f;
    s.hasMaxWidth = FloatKD(Cat(prefix, "_MAX_WIDTH"), v);
    // Without a limit of its own the text may fill the box's current width. The paddings are then
    // taken off in both cases, so a given limit is reduced too.
    s.maxWidth = s.hasMaxWidth ? v * S : L.currentWidth;
    v = 0.0f;
    s.hasMaxHeight = FloatKD(Cat(prefix, "_MAX_HEIGHT"), v);
    s.maxHeight = s.hasMaxHeight ? v * S : L.currentHeight;
    LessPaddings(s.maxWidth, s.maxHeight);
    v = 0.0f;
    FloatKD(Cat(prefix, "_MIN_WIDTH"), v);
    s.minWidth = v * S;
    v = 0.0f;
    FloatKD(Cat(prefix, "_MIN_HEIGHT"), v);
    s.minHeight = v * S;
    // An alignment of 0 means the caller has no preference, and 36 is used.
    s.alignment = alignment != 0 ? alignment : 36;
    return true;
}

// Must run before TextStyles and Choices, which subtract the paddings set here from their widths.
// The extra parts depend on the type: 10 gets a close button, scroll bar and page arrows, 5 and 6
// label arrows with a background, 21 and 25 the arrows alone.
bool Reader::Background()
{
    if (!Image("MB_BG_IMAGE", "", "", L.background))
        return false;
    L.bgImagePaddingH = Scaled("MB_BG_IMAGE_HOR_PADDING");
    L.bgImagePaddingV = Scaled("MB_BG_IMAGE_VERT_PADDING");
    L.bgPaddingH = Scaled("MB_BG_HOR_PADDING");
    L.bgPaddingV = Scaled("MB_BG_VERT_PADDING");
    ReadBorders("MB_BG_BORDER", L.backgroundBorders);
    if (!RequiredColour("MB_BG", L.background.colour))
        return false;
    if (L.type == 10)
        return CloseButton() && ScrollBar() && PageArrows();
    if (L.type == 5 || L.type == 6)
        return LabelArrows(true);
    if (L.type == 21 || L.type == 25)
        return LabelArrows(false);
    return true;
}

// The checks stop at the first missing part, so failedKey names that one. The glow colours are
// stored as 0 normal, 1 highlighted, 2 pressed.
bool Reader::CloseButton()
{
    return Image("MB_BG_X_IMAGE", "MB_BG_X_WIDTH", "MB_BG_X_HEIGHT", L.closeButton) && RequiredColour("MB_BG_X", L.closeButton.colour) &&
           Image("MB_BG_X_GLOW_IMAGE", "MB_BG_X_GLOW_WIDTH", "MB_BG_X_GLOW_HEIGHT", L.closeGlow) &&
           RequiredColour("MB_BG_X_GLOW_NORMAL", L.closeGlowColours[0]) && RequiredColour("MB_BG_X_GLOW_HIGHLIGHT", L.closeGlowColours[1]) &&
           RequiredColour("MB_BG_X_GLOW_PRESSED", L.closeGlowColours[2]);
}

bool Reader::ScrollBar()
{
    if (!Image("MB_SCROLL_BG_IMAGE_NAME", "MB_SCROLL_BG_WIDTH", "MB_SCROLL_BG_HEIGHT", L.scrollBackground) ||
        !Image("MB_SCROLL_PIP_IMAGE_NAME", "MB_SCROLL_PIP_WIDTH", "MB_SCROLL_PIP_HEIGHT", L.scrollPip) ||
        !Image("MB_SCROLL_BAR_IMAGE_NAME", "MB_SCROLL_BAR_WIDTH", "MB_SCROLL_BAR_HEIGHT", L.scrollBar))
        return false;
    // Kept exactly as in the file, without S, and optional.
    Float(K, "MB_SCROLL_PIP_TOPANDBOTTOM", L.scrollPipEnds);
    ReadBorders("MB_SCROLL_BORDER", L.scrollBorders);
    for (size_t i = 0; i < 4; ++i) {
        // The two forms are limited separately: with S 0.5 a border of 40 scales to 20 and stays,
        // while its unscaled form drops to 27.
        L.scrollBorders.scaled[i] = std::min(L.scrollBorders.scaled[i], 24.0f);
        L.scrollBorders.read[i] = std::min(L.scrollBorders.read[i], 27.0f);
    }
    return RequiredColour("MB_SCROLL_BG", L.scrollBackground.colour) && RequiredColour("MB_SCROLL_PIP", L.scrollPip.colour) &&
           RequiredColour("MB_SCROLL_BAR", L.scrollBar.colour);
}

// The slider's borders are optional and missing sides become 0, but each of the three images and
// colours is required.
bool Reader::PageArrows()
{
    if (!Image("MB_ARROW_LEFT_IMAGE_NAME", "MB_ARROW_LEFT_WIDTH", "MB_ARROW_LEFT_HEIGHT", L.arrowLeft) ||
        !Image("MB_ARROW_RIGHT_IMAGE_NAME", "MB_ARROW_RIGHT_WIDTH", "MB_ARROW_RIGHT_HEIGHT", L.arrowRight) ||
        !Image("MB_PAGE_SLIDER_IMAGE_NAME", "MB_PAGE_SLIDER_WIDTH", "MB_PAGE_SLIDER_HEIGHT", L.pageSlider))
        return false;
    ReadBorders("MB_PAGE_SLIDER_BORDER", L.pageSliderBorders);
    return RequiredColour("MB_PAGE_SLIDER", L.pageSlider.colour) && RequiredColour("MB_ARROW_LEFT", L.arrowLeft.colour) &&
           RequiredColour("MB_ARROW_RIGHT", L.arrowRight.colour);
}

// The vertical arrow offsets are required in both forms. The horizontal ones are read only with a
// background, so types 21 and 25 leave those fields untouched, as they do the background's
// paddings and minimum width.
bool Reader::LabelArrows(bool withBackground)
{
    if (!Image("MB_CHOICE_LABEL_ARROW_LEFT_IMAGE_NAME", "MB_CHOICE_LABEL_ARROW_LEFT_WIDTH", "MB_CHOICE_LABEL_ARROW_LEFT_HEIGHT", L.labelArrowLeft) ||
        !Image("MB_CHOICE_LABEL_ARROW_RIGHT_IMAGE_NAME", "MB_CHOICE_LABEL_ARROW_RIGHT_WIDTH", "MB_CHOICE_LABEL_ARROW_RIGHT_HEIGHT", L.labelArrowRight))
        return false;
    if (withBackground) {
        if (!Image("MB_CHOICE_LABEL_BG_IMAGE_NAME", "MB_CHOICE_LABEL_BG_WIDTH", "MB_CHOICE_LABEL_BG_HEIGHT", L.labelBackground) ||
            !RequiredScaled("MB_CHOICE_LABEL_ARROW_RIGHT_HOR_OFFSET", L.labelArrowRightX) ||
            !RequiredScaled("MB_CHOICE_LABEL_ARROW_LEFT_HOR_OFFSET", L.labelArrowLeftX))
            return false;
    }
    if (!RequiredScaled("MB_CHOICE_LABEL_ARROW_RIGHT_VERT_OFFSET", L.labelArrowRightY) ||
        !RequiredScaled("MB_CHOICE_LABEL_ARROW_LEFT_VERT_OFFSET", L.labelArrowLeftY))
        return false;
    if (withBackground) {
        L.labelBgPaddingH = Scaled("MB_CHOICE_LABEL_BG_HOR_PADDING");
        L.labelBgPaddingV = Scaled("MB_CHOICE_LABEL_BG_VERT_PADDING");
        L.labelBgMinWidth = Scaled("MB_CHOICE_LABEL_BG_MIN_WIDTH");
        ReadBorders("MB_CHOICE_LABEL_BG_BORDER", L.labelBgBorders);
        if (!RequiredColour("MB_CHOICE_LABEL_BG", L.labelBackground.colour))
            return false;
    }
    return RequiredColour("MB_CHOICE_LABEL_ARROW_LEFT", L.labelArrowLeft.colour) &&
           RequiredColour("MB_CHOICE_LABEL_ARROW_RIGHT", L.labelArrowRight.colour);
}

// Chooses the style groups by type. A main title or body style that cannot be read fails the
// layout, whereas the symbol and italic variants may be missing.
bool Reader::TextStyles()
{
    const int32_t t = L.type;
    auto optional = [this](std::string_view prefix, int32_t alignment, MessageBoxTextStyle& s) {
        // Without this restore, a missing symbol font would remain in failedKey and hide the key
        // of a required style that fails later.
        const std::string saved = L.failedKey;
        if (!Style(prefix, alignment, s))
            L.failedKey = saved; // an optional style's failure is ignored
    };
    if (HasTitle(t)) {
        // Type 10 asks for its own title alignment; 0 leaves the others at Style's default.
        const int32_t a = t == 10 ? 33 : 0;
        if (!Style("MB_TITLE", a, L.title))
            return false;
        optional("MB_TITLE_SYMBOL", a, L.titleSymbol);
        optional("MB_TITLE_SECONDSYMBOL", a, L.titleSecondSymbol);
    }
    // The left title goes into the ordinary title fields, so the right one is all that needs
    // fields of its own.
    if (t == 3) {
        if (!Style("MB_L_TITLE", 34, L.title))
            return false;
        optional("MB_L_TITLE_SYMBOL", 34, L.titleSymbol);
        optional("MB_L_TITLE_SECONDSYMBOL", 34, L.titleSecondSymbol);
        if (!Style("MB_R_TITLE", 33, L.rightTitle))
            return false;
        optional("MB_R_TITLE_SYMBOL", 33, L.rightTitleSymbol);
        optional("MB_R_TITLE_SECONDSYMBOL", 33, L.rightTitleSecondSymbol);
    }
    if (HasBody(t) || t == 10 || t == 16) {
        const int32_t a = t == 10 ? 9 : t == 26 ? 12
                                                : 0;
        if (!Style("MB_BODY", a, L.body))
            return false;
        optional("MB_BODY_SYMBOL", a, L.bodySymbol);
        optional("MB_BODY_SECONDSYMBOL", a, L.bodySecondSymbol);
        optional("MB_BODY_ITALIC", a, L.bodyItalic);
    }
    // The top text uses the ordinary body fields. That causes no clash, because none of these
    // three types takes the single-body branch above.
    if (t == 15 || t == 17 || t == 25) {
        if (!Style("MB_T_BODY", 0, L.body))
            return false;
        optional("MB_T_BODY_SYMBOL", 0, L.bodySymbol);
        optional("MB_T_BODY_SECONDSYMBOL", 0, L.bodySecondSymbol);
        optional("MB_T_BODY_ITALIC", 0, L.bodyItalic);
        if (!Style("MB_B_BODY", 0, L.bottomBody))
            return false;
        optional("MB_B_BODY_SYMBOL", 0, L.bottomBodySymbol);
        optional("MB_B_BODY_SECONDSYMBOL", 0, L.bottomBodySecondSymbol);
        optional("MB_B_BODY_ITALIC", 0, L.bottomBodyItalic);
    }
    if (t == 10 && !Style("MB_PAGE_SLIDER", 0, L.pageSliderText))
        return false;
    return true;
}

// Has no failing path: what neither file gives stays at zero, empty or null, and the layout still
// counts as valid.
void Reader::Buttons()
{
    // Read once and copied into each button. D can supply them here, which is why ReadBorders,
    // limited to K, is not used.
    Borders shared;
    const char* sides[4] = {"_TOP", "_BOTTOM", "_LEFT", "_RIGHT"};
    for (size_t i = 0; i < 4; ++i) {
        float v = 0.0f;
        FloatKD(Cat("MB_BUTTON_LABEL_BG_BORDER", sides[i]), v);
        shared.read[i] = v;
        shared.scaled[i] = v * S;
    }
    std::array<float, 6> offsets = {};
    const char* offsetKeys[6] = {"MB_BUTTON_TEXT_CENTRE_HOR_OFFSET", "MB_BUTTON_TEXT_CENTRE_VERT_OFFSET",
                                 "MB_BUTTON_TEXT_LEFT_HOR_OFFSET", "MB_BUTTON_TEXT_LEFT_VERT_OFFSET",
                                 "MB_BUTTON_TEXT_RIGHT_HOR_OFFSET", "MB_BUTTON_TEXT_RIGHT_VERT_OFFSET"};
    for (size_t i = 0; i < 6; ++i) {
        float v = 0.0f;
        FloatKD(offsetKeys[i], v);
        offsets[i] = v * S;
    }
    // Compares the room beside the main viewport with the full width from the file, not with the
    // reduced one. With a screen of 1280 and a viewport width of 300 the room is 340, so a box 400
    // wide is narrow and one 320 wide is not.
    const bool narrow = L.type == 1 && ctx.teamGameOrNoDuel && ctx.screenWidth * 0.5f - ctx.mainViewportVisibleWidth < L.width;
    // Buttons are numbered from 1 without gaps: if K has 1, 2 and 4, the loop ends at 3 and button
    // 4 is not read. D fills in details but cannot add a button.
    for (int32_t n = 1;; ++n) {
        const std::string base = "MB_BUTTON_" + std::to_string(n);
        LayoutButton b;
        if (!Str(K, base, b.label))
            break;
        b.number = n;
        // The label is narrowed one character at a time, which suits the plain ASCII names in
        // BUTTONS. A label not found there gives key 0.
        b.key = ButtonKeyFromLabel(std::string(b.label.begin(), b.label.end()));
        b.labelBorders = shared;
        b.textOffsets = offsets;
        std::string text;
        // Just the name is kept for the main image, up to 255 characters; the other images are
        // looked up here and stored as handles.
        if (Narrow(K, Cat(base, "_IMAGE"), text) || Narrow(D, Cat(base, "_IMAGE"), text))
            b.image = text.substr(0, 255);
        auto image = [&](const char* suffix) -> uint32_t {
            std::string name;
            float w = 0, h = 0;
            uint32_t handle = 0;
            // Goes straight to the image source instead of through Image, so a button image that
            // is not found gives handle 0 and is not listed in missingImages.
            if ((Narrow(K, Cat(base, suffix), name) || Narrow(D, Cat(base, suffix), name)) && ctx.images != nullptr)
                ctx.images->FindImage(name, handle, w, h);
            return handle;
        };
        auto length = [&](const char* suffix) {
            float v = 0.0f;
            FloatKD(Cat(base, suffix), v);
            return v * S;
        };
        b.highlightImage = image("_IMAGE_HIGHLIGHT");
        if (Narrow(K, Cat(base, "_IMAGE_HIGHLIGHT"), text) || Narrow(D, Cat(base, "_IMAGE_HIGHLIGHT"), text))
            b.highlightImageName = text.substr(0, 255);
        b.imageWidth = length("_IMAGE_WIDTH");
        b.imageHeight = length("_IMAGE_HEIGHT");
        b.textBg = image("_TEXT_BG");
        b.textBgSelected = image("_TEXT_BG_SELECTED");
        b.textBgPressed = image("_TEXT_BG_PRESSED");
        b.padTextBg = image("_XBOX_TEXT_BG");
        // A narrow box takes 48 scaled units off the background, 24 when S is 0.5. The pad variant
        // below keeps its full width.
        b.textBgWidth = length("_TEXT_BG_WIDTH") - (narrow ? 48.0f * S : 0.0f);
        b.padTextBgWidth = length("_XBOX_TEXT_BG_WIDTH");
        b.textBgHeight = length("_TEXT_BG_HEIGHT");
        b.padTextBgHeight = length("_XBOX_TEXT_BG_HEIGHT");
        std::wstring name;
        if (StrKD(Cat(base, "_TEXT_FONT"), name))
            b.font = Font(name);
        name.clear();
        if (StrKD(Cat(base, "_TEXT_SYMBOL_FONT"), name))
            b.symbolFont = Font(name);
        b.textScale = length("_TEXT_SCALE");
        b.symbolScale = length("_TEXT_SYMBOL_SCALE");
        float v = 0.0f;
        // The reduction for narrow boxes applies to a limit from K; a limit from D is used
        // unreduced.
        if (Float(K, Cat(base, "_TEXT_MAX_WIDTH"), v)) {
            b.hasMaxWidth = true;
            b.textMaxWidth = v * S - (narrow ? 48.0f * S : 0.0f);
        } else if (Float(D, Cat(base, "_TEXT_MAX_WIDTH"), v)) {
            b.hasMaxWidth = true;
            b.textMaxWidth = v * S;
        }
        std::wstring blend;
        StrKD(Cat(base, "_TEXT_FONT_BLENDMODE"), blend);
        b.blendMode = GfxSettings::BlendModeFromName(blend);
        Str(K, Cat(base, "_TEXT_TAG"), b.textTag) || Str(D, Cat(base, "_TEXT_TAG"), b.textTag);
        // The MB_FC_ offsets are read first and then overwritten by the plain ones where present.
        // A plain offset found only in D thus still replaces an MB_FC_ offset from K.
        const std::string fc = "MB_FC_BUTTON_" + std::to_string(n);
        float x = 0.0f, y = 0.0f;
        FloatKD(Cat(fc, "_HOR_OFFSET"), x);
        FloatKD(Cat(fc, "_VERT_OFFSET"), y);
        FloatKD(Cat(base, "_HOR_OFFSET"), x);
        FloatKD(Cat(base, "_VERT_OFFSET"), y);
        b.x = x * S;
        b.y = y * S;
        const std::string imageBase = "MB_BUTTON_IMAGE_" + std::to_string(n);
        x = y = 0.0f;
        FloatKD(Cat(imageBase, "_HOR_OFFSET"), x);
        FloatKD(Cat(imageBase, "_VERT_OFFSET"), y);
        b.imageX = x * S;
        b.imageY = y * S;
        const char* colours[13] = {"MB_BUTTON_%d", "MB_BUTTON_%d_HIGHLIGHT", "MB_BUTTON_%d_LABEL_TEXT", "MB_BUTTON_%d_LABEL_TEXT_SYMBOL",
                                   "MB_BUTTON_%d_XBOX_LABEL_BG", "MB_BUTTON_%d_LABEL_BG", "MB_BUTTON_%d_LABEL_BG_HIGHLIGHT",
                                   "MB_BUTTON_%d_LABEL_BG_PRESSED", "MB_BUTTON_%d_LABEL_BG_INACTIVE", "MB_BUTTON_%d_LABEL_BG_ADD",
                                   "MB_BUTTON_%d_LABEL_BG_ADD_HIGHLIGHT", "MB_BUTTON_%d_LABEL_BG_ADD_PRESSED",
                                   "MB_BUTTON_%d_LABEL_BG_ADD_INACTIVE"};
        const std::string saved = L.failedKey;
        for (size_t i = 0; i < 13; ++i)
            if (!Colour(Numbered(colours[i], n), b.colours[i], K, D))
                b.colours[i] = 0;
        L.failedKey = saved; // a button colour that is missing everywhere stays 0
        // Adds the button's bit to the set: keys 1 and 16 together make 17. A button with key 0
        // changes nothing here but is still added to the list.
        L.buttonSet |= b.key;
        L.buttons.push_back(std::move(b));
    }
}

// Reads the choices from K alone, so a key missing there is not filled from D. Fonts, colours,
// scalings and blend modes are required for each choice that is present, unlike in Buttons.
bool Reader::Choices()
{
    int h = 0;
    // Horizontal unless the file says otherwise: a missing key gives true, and 0 or a negative
    // number gives false.
    L.choicesHorizontal = !Int(K, "MB_CHOICES_HORIZONTAL", h) || h > 0;
    L.choiceSpacingX = Scaled("MB_CHOICE_HOR_SPACING");
    L.choiceSpacingY = Scaled("MB_CHOICE_VERT_SPACING");
    ReadBorders("MB_CHOICE_BORDER", L.choiceBorders);
    const bool textButton = IsTextButtonType(L.type);
    // As with the buttons, the first missing number ends the list. A box without MB_CHOICE_1 has
    // no choices and is still valid.
    for (int32_t n = 1;; ++n) {
        std::wstring present;
        if (!Str(K, Numbered("MB_CHOICE_%d", n), present))
            break;
        LayoutChoice c;
        c.number = n;
        auto key = [n](const char* pattern) { return Numbered(pattern, n); };
        c.x = Scaled(key("MB_CHOICE_%d_HOR_OFFSET"));
        c.y = Scaled(key("MB_CHOICE_%d_VERT_OFFSET"));
        c.labelX = Scaled(key("MB_CHOICE_%d_LABEL_HOR_OFFSET"));
        c.labelY = Scaled(key("MB_CHOICE_%d_LABEL_VERT_OFFSET"));
        std::wstring font;
        if (!Str(K, key("MB_CHOICE_%d_TEXT_FONT"), font))
            return Fail(key("MB_CHOICE_%d_TEXT_FONT"));
        c.text.font = Font(font);
        if (!RequiredColour(key("MB_CHOICE_%d_TEXT_FONT"), c.text.colour))
            return false;
        if (textButton && (!RequiredColour(key("MB_CHOICE_%d_TEXT_FONT_HIGHLIGHT"), c.highlightColour) ||
                           !RequiredColour(key("MB_CHOICE_%d_TEXT_FONT_INACTIVE"), c.inactiveColour)))
            return false;
        if (!RequiredScaled(key("MB_CHOICE_%d_TEXT_FONT_SCALING"), c.text.scaling))
            return false;
        std::wstring blend;
        if (!Str(K, key("MB_CHOICE_%d_TEXT_FONT_BLENDMODE"), blend))
            return Fail(key("MB_CHOICE_%d_TEXT_FONT_BLENDMODE"));
        c.text.blendMode = GfxSettings::BlendModeFromName(blend);
        c.text.alignment = 36;
        float v = 0.0f;
        c.text.hasMaxWidth = Float(K, key("MB_CHOICE_%d_TEXT_FONT_MAX_WIDTH"), v);
        // Same rule as in Style: the choice's own limit or the current box width, with the
        // paddings taken off afterwards except for type 10. Only the width is limited here.
        c.text.maxWidth = c.text.hasMaxWidth ? v * S : L.currentWidth;
        if (L.type != 10)
            c.text.maxWidth -= 2.0f * L.bgPaddingH + 2.0f * L.bgImagePaddingH;
        if (!Str(K, key("MB_CHOICE_%d_TEXT_SYMBOLFONT"), font))
            return Fail(key("MB_CHOICE_%d_TEXT_SYMBOLFONT"));
        c.symbol.font = Font(font);
        if (!RequiredColour(key("MB_CHOICE_%d_TEXT_SYMBOLFONT"), c.symbol.colour) ||
            !RequiredScaled(key("MB_CHOICE_%d_TEXT_SYMBOLFONT_SCALING"), c.symbol.scaling))
            return false;
        // Emptied so that the text font's blend mode cannot carry over to the symbols.
        blend.clear();
        if (!Str(K, key("MB_CHOICE_%d_TEXT_SYMBOLFONT_BLENDMODE"), blend))
            return Fail(key("MB_CHOICE_%d_TEXT_SYMBOLFONT_BLENDMODE"));
        c.symbol.blendMode = GfxSettings::BlendModeFromName(blend);
        if (textButton) {
            // The selected and pressed images pass no size keys and so take their own size; only
            // the normal background can be given one.
            if (!Image(key("MB_CHOICE_%d_TEXT_BG_IMAGE"), key("MB_CHOICE_%d_TEXT_BG_WIDTH"), key("MB_CHOICE_%d_TEXT_BG_HEIGHT"), c.background) ||
                !Image(key("MB_CHOICE_%d_TEXT_BG_IMAGE_SELECTED"), "", "", c.backgroundSelected) ||
                !Image(key("MB_CHOICE_%d_TEXT_BG_IMAGE_PRESSED"), "", "", c.backgroundPressed))
                return false;
            c.backgroundPaddingH = Scaled(key("MB_CHOICE_%d_TEXT_BG_HOR_PADDING"));
            c.backgroundPaddingV = Scaled(key("MB_CHOICE_%d_TEXT_BG_VERT_PADDING"));
            if (!RequiredColour(key("MB_CHOICE_%d_TEXT_BG"), c.background.colour) ||
                !RequiredColour(key("MB_CHOICE_%d_TEXT_BG_HIGHLIGHT"), c.backgroundHighlight) ||
                !RequiredColour(key("MB_CHOICE_%d_TEXT_BG_INACTIVE"), c.backgroundInactive))
                return false;
        } else if (L.type == 5 || L.type == 6) {
            if (!Image(key("MB_CHOICE_%d_IMAGE"), key("MB_CHOICE_%d_IMAGE_WIDTH"), key("MB_CHOICE_%d_IMAGE_HEIGHT"), c.image))
                return false;
            c.imagePaddingH = Scaled(key("MB_CHOICE_%d_IMAGE_HOR_PADDING"));
            c.imagePaddingV = Scaled(key("MB_CHOICE_%d_IMAGE_VERT_PADDING"));
            float scale = 0.0f;
            // A missing, zero or negative scale becomes 1, so a picture cannot vanish or flip
            // through a bad value.
            c.minFocusScale = Float(K, key("MB_CHOICE_%d_IMAGE_MIN_FOCUS_SCALE"), scale) && scale > 0.0f ? scale : 1.0f;
            scale = 0.0f;
            c.maxFocusScale = Float(K, key("MB_CHOICE_%d_IMAGE_MAX_FOCUS_SCALE"), scale) && scale > 0.0f ? scale : 1.0f;
            if (!RequiredColour(key("MB_CHOICE_%d_IMAGE"), c.image.colour) ||
                !Image(key("MB_CHOICE_%d_IMAGE_HIGHLIGHT"), key("MB_CHOICE_%d_IMAGE_HIGHLIGHT_WIDTH"), key("MB_CHOICE_%d_IMAGE_HIGHLIGHT_HEIGHT"), c.imageHighlight) ||
                !RequiredColour(key("MB_CHOICE_%d_IMAGE_HIGHLIGHT"), c.imageHighlight.colour) ||
                !Image(key("MB_CHOICE_%d_IMAGE_SELECTED"), key("MB_CHOICE_%d_IMAGE_SELECTED_WIDTH"), key("MB_CHOICE_%d_IMAGE_SELECTED_HEIGHT"), c.imageSelected) ||
                !RequiredColour(key("MB_CHOICE_%d_IMAGE_SELECTED"), c.imageSelected.colour) ||
                !RequiredColour(key("MB_CHOICE_%d_IMAGE_INACTIVE"), c.imageInactiveColour))
                return false;
        }
        // An optional tag: the result is ignored, and without the key the label stays empty.
        Str(K, key("MB_CHOICE_%d_LABEL_TAG"), c.labelTag);
        c.textButton = textButton;
        c.counter21 = L.type == 21;
        c.counter25 = L.type == 25;
        L.choices.push_back(std::move(c));
    }
    return true;
}

bool Reader::Offsets()
{
    // For type 10 each offset is required and the method returns early; for the other types a
    // missing offset means 0.
    if (L.type == 10) {
        float* targets[4] = {&L.titleX, &L.titleY, &L.bodyX, &L.bodyY};
        const char* keys[4] = {"MB_FC_TITLE_HOR_OFFSET", "MB_FC_TITLE_VERT_OFFSET", "MB_FC_BODY_HOR_OFFSET", "MB_FC_BODY_VERT_OFFSET"};
        for (size_t i = 0; i < 4; ++i)
            if (!RequiredScaled(keys[i], *targets[i]))
                return false;
        const char* parts[6] = {"SCROLL_BAR", "SCROLL_BG", "SCROLL_PIP", "PAGE_SLIDER", "PAGE_SLIDER_ARROW_LEFT", "PAGE_SLIDER_ARROW_RIGHT"};
        // Horizontal and vertical offsets alternate: part 3, PAGE_SLIDER, goes to places 6 and 7.
        // Reordering the names would move each offset to the wrong part.
        for (size_t i = 0; i < 6; ++i)
            if (!RequiredScaled(Cat("MB_FC_", parts[i], "_HOR_OFFSET"), L.scrollOffsets[2 * i]) ||
                !RequiredScaled(Cat("MB_FC_", parts[i], "_VERT_OFFSET"), L.scrollOffsets[2 * i + 1]))
                return false;
        return true;
    }
    L.titleX = Scaled("MB_TITLE_HOR_OFFSET");
    L.titleY = Scaled("MB_TITLE_VERT_OFFSET");
    L.bodyX = Scaled("MB_BODY_HOR_OFFSET");
    L.bodyY = Scaled("MB_BODY_VERT_OFFSET");
    L.bottomBodyX = Scaled("MB_B_BODY_HOR_OFFSET");
    L.bottomBodyY = Scaled("MB_B_BODY_VERT_OFFSET");
    if (L.type == 15) {
        const char* keys[6] = {"MB_FC_PANTS_HOR_OFFSET", "MB_FC_PANTS_VERT_OFFSET", "MB_FC_LEFT_PANTS_HOR_OFFSET",
                               "MB_FC_LEFT_PANTS_VERT_OFFSET", "MB_FC_RIGHT_PANTS_HOR_OFFSET", "MB_FC_RIGHT_PANTS_VERT_OFFSET"};
        for (size_t i = 0; i < 6; ++i)
            L.pantsOffsets[i] = Scaled(keys[i]);
    }
    return true;
}

// The steps depend on their order: the type selects the keys, the width and Background's paddings
// feed the text limits, and the final shrinking needs the title and body already read.
bool Reader::Run()
{
    int type = -1;
    if (!Int(K, "MB_TYPE", type))
        return Fail("MB_TYPE");
    // The unsigned comparison covers both ends: -1 turns into a huge number and is refused like
    // 33, so 0 to 32 remain. The value is added to the failure text because the key itself was
    // found.
    if (uint32_t(type) > 32u)
        return Fail("MB_TYPE (" + std::to_string(type) + ")");
    L.type = type;
    int fixed = 0;
    L.fixedWidth = Int(K, "MB_FIXED_WIDTH", fixed) && fixed > 0;
    fixed = 0;
    L.fixedHeight = Int(K, "MB_FIXED_HEIGHT", fixed) && fixed > 0;
    // width keeps the size from the file, which Buttons compares against; currentWidth is the one
    // reduced or enlarged below.
    L.width = L.currentWidth = Scaled("MB_WIDTH");
    L.height = L.currentHeight = Scaled("MB_HEIGHT");
    L.minWidth = Scaled("MB_MIN_WIDTH");
    L.minHeight = Scaled("MB_MIN_HEIGHT");
    if (ctx.teamGameOrNoDuel && In(type, {1, 2, 9, 26})) {
        // The room left between half the screen and the main viewport: 1920 * 0.5 - 660 gives 300,
        // so a box 400 wide is cut to 300.
        const float limit = ctx.screenWidth * 0.5f - ctx.mainViewportVisibleWidth;
        if (limit < L.currentWidth)
            L.currentWidth = limit;
    }
    // Comes after the limit and so overrules it: with a limit of 300 and a minimum of 350 the
    // width ends at 350.
    if (L.minWidth > L.currentWidth)
        L.currentWidth = L.minWidth;
    // The three paddings are read as whole numbers and then scaled. Each starts again from 0, so
    // one missing key does not inherit the padding before it.
    int padding = 0;
    Int(K, "MB_TITLE_BODY_PADDING", padding);
    L.titleBodyPadding = float(padding) * S;
    padding = 0;
    Int(K, "MB_BODY_BUTTON_PADDING", padding);
    L.bodyButtonPadding = float(padding) * S;
    padding = 0;
    Int(K, "MB_BODY_CHOICE_PADDING", padding);
    L.bodyChoicePadding = float(padding) * S;
    Float(K, "MB_DISPLAY_TIME", L.displayTime);
    if (!Background() || !TextStyles())
        return false;
    Buttons();
    if (!Choices() || !Offsets())
        return false;
    // For a fixed width larger than the screen. With a screen of 1280 and a width of 1600, k is
    // 0.8, so a height of 500 becomes 400. k has to be worked out before currentWidth is replaced
    // by the screen width plus the paddings on both sides.
    if (L.fixedWidth && ctx.screenWidth < L.currentWidth) {
        const float k = ctx.screenWidth / L.currentWidth;
        L.currentWidth = ctx.screenWidth + 2.0f * L.bgImagePaddingH + 2.0f * L.bgPaddingH;
        L.currentHeight *= k;
        L.titleY *= k;
        L.bodyY *= k;
        L.title.scaling *= k;
        L.body.scaling *= k;
    }
    return true;
}

} // namespace

// The comparison is exact, including case. 0 stands for a label that is not in the table.
int32_t ButtonKeyFromLabel(const std::string& label)
{
    for (const ButtonRow& row : BUTTONS)
        if (label == row.label)
            return row.key;
    return 0;
}

// Key 2 has no label row but shares control 115. A combined set such as 17 matches no row and
// gives -1, so keys must be passed one at a time.
int32_t ControlForButtonKey(int32_t key)
{
    if (key == 2)
        return 115;
    for (const ButtonRow& row : BUTTONS)
        if (row.key == key)
            return row.control;
    return -1;
}

// Resets just the result fields; buttons and choices are appended to what the layout already
// holds, so pass a fresh one. On false the layout is partly filled and failedKey names the first
// key that stopped it.
bool ReadMessageBoxLayout(const QV::CConfigFile* K, const QV::CConfigFile* D, const LayoutContext& context,
                          MessageBoxLayout& layout, const char* fileName)
{
    layout.valid = false;
    layout.failedKey.clear();
    layout.missingImages.clear();
    Reader reader(K, D, context, layout);
    layout.valid = reader.Run();
    // Each missing image is told once a run, however many boxes name it (main thread only).
    static std::set<std::string> reported;
    for (const std::string& name : layout.missingImages)
        if (reported.insert(name).second)
            qv_ScriptLog_Printf("message-box layout %s: no image %s; its part is drawn plain", fileName != nullptr ? fileName : "(unnamed)",
                                name.c_str());
    if (!layout.valid)
        qv_ScriptLog_Printf("message-box layout %s: %s", fileName != nullptr ? fileName : "(unnamed)", layout.failedKey.c_str());
    return layout.valid;
}

// Null for a slot outside the table.
const char* MessageBoxLayoutFiles::SlotFile(int32_t slot)
{
    return slot >= 0 && slot < SLOT_COUNT ? SLOT_FILES[slot] : nullptr;
}

// Kinds without a file and kinds outside 0 to 30 both give -1, so callers need a single test.
int32_t MessageBoxLayoutFiles::SlotOfKind(int32_t kind)
{
    return kind >= 0 && kind <= 30 ? KIND_SLOTS[kind] : -1;
}

MessageBoxLayoutFiles::MessageBoxLayoutFiles() = default;
// Defined here, where CConfigFile is a complete type, as deleting the files held by the slots
// requires.
MessageBoxLayoutFiles::~MessageBoxLayoutFiles() = default;

// Opens each slot's file anew and returns how many could be read. Files from an earlier call are
// destroyed, so pointers obtained through GetLayout must not be kept across a call.
int32_t MessageBoxLayoutFiles::Load()
{
    int32_t read = 0;
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        m_files[size_t(slot)].reset();
        std::string resolved;
        const bool found = qv_FileSystem_ResolveDataPath(SLOT_FILES[slot], resolved);
        // This slot stays null and is not counted.
        if (slot == EMPTY_SLOT)
            continue;
        // If the path cannot be resolved, the unresolved name is tried. The slot receives an
        // object even when reading fails, so IsRead, not a null test, tells whether there is
        // content.
        m_files[size_t(slot)] = std::make_unique<QV::CConfigFile>(found ? resolved.c_str() : SLOT_FILES[slot]);
        read += m_files[size_t(slot)]->IsRead() ? 1 : 0;
    }
    return read;
}

// Null for a kind without a file, for the empty slot and before Load. ReadMessageBoxLayout accepts
// that null and reports MB_TYPE as the failed key. The file still belongs to this object.
const QV::CConfigFile* MessageBoxLayoutFiles::GetLayout(int32_t kind) const
{
    const int32_t slot = SlotOfKind(kind);
    return slot >= 0 ? m_files[size_t(slot)].get() : nullptr;
}

} // namespace GFX
