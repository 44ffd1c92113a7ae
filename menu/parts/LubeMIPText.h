// CLubeMIPText: the text part. A wide text laid out in the part's rectangle with a main font
// (and optionally a second font for the two-font layout), anchored at one of nine points, with
// word wrapping, shrinking to fit, a window of whole lines with paging, a single-line mode and
// an alpha-fading table. The part always keeps its own copy of its text, so a language switch or
// a freed script string never leaves it pointing at characters that are gone; fonts are held by
// their registered names and looked up when used, so a font replaced or removed from the list
// is never reached through a stale handle. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <string>
#include <vector>

struct qvFont;
struct qvTextObject;

namespace QV {

enum LubeTextAlignment : int32_t {
    LUBE_TEXT_TOP_LEFT,
    LUBE_TEXT_TOP_RIGHT,
    LUBE_TEXT_BOTTOM_LEFT,
    LUBE_TEXT_BOTTOM_RIGHT,
    LUBE_TEXT_CENTRE,
    LUBE_TEXT_LEFT,
    LUBE_TEXT_RIGHT,
    LUBE_TEXT_TOP,
    LUBE_TEXT_BOTTOM,
};

enum : uint32_t {
    LUBE_TEXT_FIT_WIDTH = 0x1000000,
    LUBE_TEXT_FIT_HEIGHT = 0x2000000,
    LUBE_TEXT_NO_WRAP = 0x10000000,
};

class CLubeMIPText : public CLuaClass<CLubeMIPText>, public CLubeMenuItemPart {
public:
    CLubeMIPText() = default;
    ~CLubeMIPText() override = default;

    static const char* LuaClassName() { return "QV_LubeMIPText"; }
    static const LuaMethodEntry<CLubeMIPText>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void Render(const DrawState& state) override;
    void GetTypeName(const char*& name, const char*& /*subname*/) const override { name = "text"; }
    void PushToScript(IStack& stack) override;

    // ---- layout
    // The anchor point of the alignment in a W x H rectangle, and the layout flags (window mode
    // or not) before the fit and wrap bits.
    static qvV2 Anchor(int32_t alignment, float width, float height);
    static uint32_t AlignmentFlags(int32_t alignment, bool window);
    uint32_t LayoutFlags(bool window) const;
    // The drawing line height and the line pitch of the paging methods (see the fonts below).
    float DrawingLineHeight() const;
    float LinePitch() const;
    int VisibleLines() const; // V
    int TotalLines() const;   // T

    void SetText(const std::wstring& text);
    void ClearText();
    const std::wstring& Text() const { return m_text; }
    bool HasText() const { return m_hasText; }
    // The main font: the registered font of that name; null when there is none (the engine's
    // default font draws then). Drawing without a chosen font takes the first registered name.
    const qvFont* MainFont() const;
    qvTextObject* MainFontObject() const;
    const qvFont* SecondFont() const;

    // ---- script methods of the class's own
    int set_text(IStack& stack);
    int clear_text(IStack& stack);
    int get_text(IStack& stack);
    int set_font(IStack& stack);
    int set_secondary_font(IStack& stack);
    int set_text_alignment(IStack& stack);
    int set_word_wrap(IStack& stack);
    int set_scale_to_fit_x(IStack& stack);
    int get_scale_to_fit_x(IStack& stack);
    int set_scale_to_fit_xy(IStack& stack);
    int get_scale_to_fit_xy(IStack& stack);
    int set_width_as_string_width(IStack& stack);
    int get_visual_size(IStack& stack);
    int set_scroll_text(IStack& stack);
    int set_num_lines_shown(IStack& stack);
    int get_num_lines_shown(IStack& stack);
    int get_total_num_line(IStack& stack);
    int get_top_line(IStack& stack);
    int set_top_line(IStack& stack);
    int line_up(IStack& stack);
    int line_down(IStack& stack);
    int page_up(IStack& stack);
    int page_down(IStack& stack);
    int only_show_line_n(IStack& stack);
    int set_alpha_fading(IStack& stack);
    int set_registration(IStack& stack);
    int get_colour(IStack& stack);
    int set_kb_text(IStack& stack);
    int is_text_changing(IStack& stack);

    std::string fontName;       // empty: none chosen
    std::string secondFontName; // empty: no second font
    bool scrollText = false;
    int32_t linesShown = 0;
    int32_t topLine = 0;
    qvV2 visualSize{0, 0};
    int32_t alignment = LUBE_TEXT_TOP_LEFT;
    std::vector<float> fade; // pairs
    bool fitWidth = false;
    bool fitHeight = false;
    bool wordWrap = true;
    int32_t onlyLine = -1;

    // The part's layout, kept by the draw seam between frames (made again when the text, a font,
    // the size or the display change); layouts counts how often it was made.
    const MenuTextLayoutCache& LayoutCache() const { return m_layout; }

private:
    void ClampTop(int t);

    std::wstring m_text;
    bool m_hasText = false;
    MenuTextLayoutCache m_layout;
};

} // namespace QV
