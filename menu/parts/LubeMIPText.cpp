/*
 * Draws a menu text in one or two fonts and gives scripts the methods for its words, alignment,
 * fitting and scrolling. Setters store state, and Render turns it into draw requests: one for the
 * whole text or for a single line, or one for each line of a scroll window. The anchor and the
 * layout flags both come from one table of alignments. Scrolling moves topLine between 0 and the
 * total lines less the visible ones. Changing the text, font or size doesn't clamp topLine again,
 * so set those first and the top line after them.
 */
#include "menu/parts/LubeMIPText.h"

#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextObject.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <cmath>
#include <cstring>

namespace QV {

namespace {

// The second set of flags is used while the part scrolls; the anchor is the same in both cases.
struct AlignmentRow {
    float fx, fy; // the anchor as fractions of the width and height
    uint32_t flags, windowFlags;
};

// The alignment number is the index into this table, so the order of the rows must stay. In the
// scrolling column the bottom rows share the flags of other rows: bottom_left has those of
// top_left, bottom_right those of top_right and bottom those of centre.
const AlignmentRow kAlignments[9] = {
    {0.0f, 0.0f, 0x209, 0x209}, // top_left
    {1.0f, 0.0f, 0x20A, 0x20A}, // top_right
    {0.0f, 1.0f, 0x411, 0x209}, // bottom_left
    {1.0f, 1.0f, 0x412, 0x20A}, // bottom_right
    {0.5f, 0.5f, 0x24, 0x20C},  // centre
    {0.0f, 0.5f, 0x21, 0x209},  // left
    {1.0f, 0.5f, 0x22, 0x20A},  // right
    {0.5f, 0.0f, 0x28C, 0x28C}, // top
    {0.5f, 1.0f, 0x414, 0x20C}, // bottom
};

// A number outside 0 to 8 falls back to top_left. The script setter stores any number, so this
// check is what keeps the index in range.
const AlignmentRow& Row(int32_t alignment)
{
    return kAlignments[alignment >= 0 && alignment < 9 ? alignment : 0];
}

// The alpha byte passes through unchanged. Each channel is cut to a whole number and held within 0
// to 255: at a factor of 1.5, 101 becomes 151 and 200 becomes 255.
uint32_t ScaleRgb(uint32_t colour, float factor)
{
    auto channel = [&](int shift) {
        const float v = float((colour >> shift) & 0xFF) * factor;
        return v <= 0.0f ? 0u : v >= 255.0f ? 255u
                                            : uint32_t(v);
    };
    return (colour & 0xFF000000u) | channel(16) << 16 | channel(8) << 8 | channel(0);
}

// The offset is in the part's own space and passes through its scale and turn: at a scale of 2,
// moving by 10 adds 20 to m[4].
void MoveBy(float m[6], float x, float y)
{
    m[4] += x * m[0] + y * m[2];
    m[5] += x * m[1] + y * m[3];
}

// Clearing first leaves the flag as the only value on the stack, to match the count of 1 returned.
int PushFlag(IStack& stack, bool v)
{
    stack.Clear();
    stack.PushBool(v);
    return 1;
}

// Anything but a boolean counts as false, so a call without an argument switches the option off.
bool PopFlagOrFalse(IStack& stack)
{
    bool on = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(on);
    stack.Clear();
    return on;
}

} // namespace

// ---- layout -----------------------------------------------------------------------------------

qvV2 CLubeMIPText::Anchor(int32_t alignment, float width, float height)
{
    const AlignmentRow& row = Row(alignment);
    // Adding a half and cutting rounds to whole pixels: a width of 101 at the fraction 0.5 gives
    // 50.5 + 0.5 = 51.
    return qvV2{std::trunc(width * row.fx + 0.5f), std::trunc(height * row.fy + 0.5f)};
}

uint32_t CLubeMIPText::AlignmentFlags(int32_t alignment, bool window)
{
    const AlignmentRow& row = Row(alignment);
    return window ? row.windowFlags : row.flags;
}

uint32_t CLubeMIPText::LayoutFlags(bool window) const
{
    uint32_t flags = AlignmentFlags(alignment, window);
    if (fitWidth) flags |= LUBE_TEXT_FIT_WIDTH;
    if (fitHeight) flags |= LUBE_TEXT_FIT_HEIGHT;
    if (!wordWrap) flags |= LUBE_TEXT_NO_WRAP;
    return flags;
}

// The font is looked up by name at each use and no pointer to it is kept. An empty name gives
// null.
qvTextObject* CLubeMIPText::MainFontObject() const
{
    return fontName.empty() ? nullptr : qv_Font_FindByName(fontName.c_str());
}

const qvFont* CLubeMIPText::MainFont() const
{
    const qvTextObject* object = MainFontObject();
    return object ? object->font : nullptr;
}

const qvFont* CLubeMIPText::SecondFont() const
{
    if (secondFontName.empty()) return nullptr;
    const qvTextObject* object = qv_Font_FindByName(secondFontName.c_str());
    return object ? object->font : nullptr;
}

// This is the step between drawn lines, rounded up with one pixel added: a line height of 18, a
// spacing of 1 and a scale of 0.5 give 9.5, then 10, then 11. Without a font it is 10, so the
// callers have a usable step.
float CLubeMIPText::DrawingLineHeight() const
{
    const qvFont* font = MainFont();
    if (!font) return 10.0f;
    return std::ceil((font->lineHeight + font->lineSpacing) * font->scaleY) + 1.0f;
}

// Unlike the drawing line height, this is neither scaled nor rounded. It serves only to count the
// visible lines.
float CLubeMIPText::LinePitch() const
{
    const qvFont* font = MainFont();
    return font ? font->metrics[1] + font->lineSpacing : 0.0f;
}

// Without a font the answer is 0, even when a number of lines was set. A set number above 0 wins
// over the size; otherwise a height of 100 with a pitch of 18 gives 5, as a line that fits only in
// part isn't counted.
int CLubeMIPText::VisibleLines() const
{
    if (!MainFont()) return 0;
    if (linesShown > 0) return linesShown;
    const float pitch = LinePitch();
    return pitch == 0.0f ? 0 : int(std::floor(size.y / pitch));
}

// The count uses the flags for text that doesn't scroll, whatever scrollText says, and breaks
// lines at the part's width without the half pixel Render adds.
int CLubeMIPText::TotalLines() const
{
    if (m_text.empty()) return 0;
    uint32_t flags = AlignmentFlags(alignment, false);
    if (fitWidth) flags |= LUBE_TEXT_FIT_WIDTH;
    return qv_Text_CountLines(MainFont(), SecondFont(), flags, m_text, size.x);
}

// The fade pairs belong to the old text and go with it, so a script must set the fading after the
// text.
void CLubeMIPText::SetText(const std::wstring& text)
{
    m_text = text;
    m_hasText = true;
    fade.clear();
}

// With m_hasText off, Render returns before it touches visualSize, so the last size stays. An
// empty string given to SetText instead sets it to zero at the next Render.
void CLubeMIPText::ClearText()
{
    m_text.clear();
    m_hasText = false;
    fade.clear();
}

// ---- part slots -----------------------------------------------------------------------------------

void CLubeMIPText::Render(const DrawState& state)
{
    if (!m_hasText) return;
    if (m_text.empty()) {
        visualSize = {0, 0};
        return;
    }
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    if (fontName.empty())
        if (const char* first = qv_FontList_FirstName()) fontName = first; // taken and kept
    // The part's alpha, then the draw state's (which holds it already: it counts twice).
    const uint32_t a = uint32_t(colour[3] > 0.0f ? colour[3] : 0.0f) * state.alpha;
    // This divides by 255 with rounding: 255 * 255 gives 255 again, and 128 * 128 gives 64.
    const uint32_t a8 = ((a + (a >> 8) + 128) >> 8) & 0xFF;
    if (a8 == 0) return;

    MenuTextDraw text;
    text.fontObject = MainFontObject();
    text.font = text.fontObject ? text.fontObject->font : nullptr;
    if (!secondFontName.empty()) {
        text.secondObject = qv_Font_FindByName(secondFontName.c_str());
        text.second = text.secondObject ? text.secondObject->font : nullptr;
    }
    // Brightness changes the main colour only; the second colour is passed on as it is.
    text.colour = ScaleRgb(packedColour, brightness);
    text.secondColour = packedColour;
    text.alpha = float(a8) / 255.0f;
    text.blend = state.blendMode == LUBE_BLEND_INHERIT ? 0 : state.blendMode;
    const float base[6] = {state.transform.a, state.transform.b, state.transform.c,
                           state.transform.d, state.transform.tx, state.transform.ty};
    text.flags = LayoutFlags(scrollText);
    // The request points into m_text and m_layout instead of copying them, so both must stay in
    // place while it is used.
    text.text = m_text.data();
    text.length = m_text.size();
    text.cache = &m_layout;
    const qvV2 anchor = Anchor(alignment, size.x, size.y);
    const float lh = DrawingLineHeight();
    int windowLines = 0;
    // Without scrolling the window stays at 0 lines, which selects the first two cases below. A
    // scrolling part with no set number and less than one line of height ends up there too.
    if (scrollText) windowLines = linesShown > 0 ? linesShown : (lh == 0.0f ? 0 : int(std::floor(size.y / lh)));
    if (anchor.y < 0) return;
    text.wrapWidth = size.x + 0.5f;
    const float step = std::trunc(lh);
    // The placement is copied afresh for each call because MoveBy changes it in place; otherwise
    // the offsets of earlier lines would add up. Each call also replaces visualSize, so a scroll
    // window reports what its last line returned.
    auto drawAt = [&](float x, float y, int line, bool withFade) {
        std::memcpy(text.placement, base, sizeof base);
        MoveBy(text.placement, x, y);
        text.line = line;
        text.fade = withFade && !fade.empty() ? fade.data() : nullptr;
        text.fadeCount = withFade ? int(fade.size() / 2) : 0;
        visualSize = draw->Text(text);
    };
    // An onlyLine of -1 means the whole text. This is the one case that passes the fade pairs on.
    if (windowLines == 0 && onlyLine == -1) {
        drawAt(anchor.x, anchor.y, -1, true);
    } else if (windowLines == 0) {
        drawAt(anchor.x, anchor.y - step * float(onlyLine), onlyLine, false);
    } else if (onlyLine == -1) {
        for (int i = 0; i < windowLines; ++i) {
            // Every line at the same placement: the layout puts line n at its own offset.
            drawAt(anchor.x, anchor.y - step * float(topLine), topLine + i, false);
        }
    } else {
        // The single line isn't moved here, so it keeps its own place in the layout.
        drawAt(anchor.x, anchor.y, onlyLine, false);
    }
}

void CLubeMIPText::PushToScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<CLubeMIPText>::Push(L, this);
}

// The part's own rows come first, so a row with the name of a common method hides it. The base
// call is qualified because a virtual one would end up here again.
int CLubeMIPText::CallMethodById(int methodNumber, IStack& stack)
{
    const char* name = qv_Lube_PartMethodName(methodNumber);
    if (!name) return -1;
    for (const LuaMethodEntry<CLubeMIPText>* m = LuaMethods(); m->name; ++m)
        if (std::strcmp(m->name, name) == 0) return m->method ? (this->*m->method)(stack) : m->function(*this, stack);
    return CLubeMenuItemPart::CallMethodById(methodNumber, stack);
}

// ---- script methods -------------------------------------------------------------------------------

namespace {

// Two script names, get_text and get_text_displayed, share one handler. The null row must stay
// last, since the table is passed on without a length.
const LuaMethodEntry<CLubeMIPText>* OwnMethods()
{
    using T = CLubeMIPText;
    static const LuaMethodEntry<T> methods[] = {
        {"set_text", &T::set_text},
        {"clear_text", &T::clear_text},
        {"get_text", &T::get_text},
        {"get_text_displayed", &T::get_text},
        {"set_font", &T::set_font},
        {"set_secondary_font", &T::set_secondary_font},
        {"set_text_alignment", &T::set_text_alignment},
        {"set_word_wrap", &T::set_word_wrap},
        {"set_scale_to_fit_x", &T::set_scale_to_fit_x},
        {"get_scale_to_fit_x", &T::get_scale_to_fit_x},
        {"set_scale_to_fit_xy", &T::set_scale_to_fit_xy},
        {"get_scale_to_fit_xy", &T::get_scale_to_fit_xy},
        {"set_width_as_string_width", &T::set_width_as_string_width},
        {"get_visual_size", &T::get_visual_size},
        {"set_scroll_text", &T::set_scroll_text},
        {"set_num_lines_shown", &T::set_num_lines_shown},
        {"get_num_lines_shown", &T::get_num_lines_shown},
        {"get_total_num_line", &T::get_total_num_line},
        {"get_top_line", &T::get_top_line},
        {"set_top_line", &T::set_top_line},
        {"line_up", &T::line_up},
        {"line_down", &T::line_down},
        {"page_up", &T::page_up},
        {"page_down", &T::page_down},
        {"only_show_line_n", &T::only_show_line_n},
        {"set_alpha_fading", &T::set_alpha_fading},
        {"set_registration", &T::set_registration},
        {"get_colour", &T::get_colour},
        {"set_kb_text", &T::set_kb_text},
        {"is_text_changing", &T::is_text_changing},
        {nullptr},
    };
    return methods;
}

} // namespace

// The table is built on the first call and then kept, so the pointer returned stays valid.
const LuaMethodEntry<CLubeMIPText>* CLubeMIPText::LuaMethods()
{
    static const std::vector<LuaMethodEntry<CLubeMIPText>> table = [] {
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<CLubeMIPText>(names, count, OwnMethods());
    }();
    return table.data();
}

// Takes a wide or a plain string; any other argument leaves the text and its fading as they were.
int CLubeMIPText::set_text(IStack& stack)
{
    if (stack.Size() > 0 && stack.IsWidestr(1)) {
        std::wstring text;
        stack.PopWideString(text);
        SetText(text);
    } else if (stack.Size() > 0 && stack.IsString(1)) {
        const char* narrow = nullptr;
        stack.PopText(narrow);
        // The cast to unsigned char keeps bytes above 127 positive, so 0xE9 becomes character
        // 0xE9. Nothing is decoded: a character made of two bytes turns into two characters.
        std::wstring text;
        // Each byte widened to one character.
        for (const char* c = narrow; c && *c; ++c) text.push_back(wchar_t(static_cast<unsigned char>(*c)));
        SetText(text);
    }
    stack.Clear();
    return 0;
}

int CLubeMIPText::clear_text(IStack& stack)
{
    stack.Clear();
    ClearText();
    return 0;
}

int CLubeMIPText::get_text(IStack& stack)
{
    stack.Clear();
    stack.PushWideStringAsWidestr(m_text);
    return 1;
}

// A name that no font has empties fontName, and the next Render that draws text takes the first
// font of the list. Anything but a string changes nothing.
int CLubeMIPText::set_font(IStack& stack)
{
    if (stack.Size() > 0 && stack.IsString(1)) {
        const char* name = nullptr;
        stack.PopText(name);
        fontName = name && qv_Font_FindByName(name) ? name : "";
    }
    stack.Clear();
    return 0;
}

// An unknown name here means no second font; nothing is put in its place.
int CLubeMIPText::set_secondary_font(IStack& stack)
{
    if (stack.Size() > 0 && stack.IsString(1)) {
        const char* name = nullptr;
        stack.PopText(name);
        secondFontName = name && qv_Font_FindByName(name) ? name : "";
    }
    stack.Clear();
    return 0;
}

int CLubeMIPText::set_text_alignment(IStack& stack)
{
    stack.PopS32(alignment);
    stack.Clear();
    return 0;
}

// Anything but a boolean keeps the current setting, unlike the fit and scroll flags, which it
// switches off.
int CLubeMIPText::set_word_wrap(IStack& stack)
{
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(wordWrap);
    stack.Clear();
    return 0;
}

int CLubeMIPText::set_scale_to_fit_x(IStack& stack)
{
    fitWidth = PopFlagOrFalse(stack);
    return 0;
}

int CLubeMIPText::get_scale_to_fit_x(IStack& stack) { return PushFlag(stack, fitWidth); }

// Sets both directions, while set_scale_to_fit_x changes the width alone: switching x off after xy
// leaves the height fit on.
int CLubeMIPText::set_scale_to_fit_xy(IStack& stack)
{
    fitWidth = fitHeight = PopFlagOrFalse(stack);
    return 0;
}

int CLubeMIPText::get_scale_to_fit_xy(IStack& stack) { return PushFlag(stack, fitWidth && fitHeight); }

int CLubeMIPText::set_width_as_string_width(IStack& stack)
{
    stack.Clear();
    const qvFont* font = MainFont();
    // Before the first Render the part may have no font name yet, so the first font of the list is
    // measured, the same one Render would take.
    if (!font) font = qv_FontList_FirstFont();
    // Only the first line counts. Without a line break, find gives npos and substr takes the whole
    // text.
    const size_t end = m_text.find(L'\n');
    const std::wstring_view first = std::wstring_view(m_text).substr(0, end);
    const float width = first.empty() ? 0.0f : qv_Font_MeasureText(font, 0, first);
    // A transition still running on the width would overwrite the measured value.
    RemoveTransition(&size.x);
    size.x = width;
    stack.PushScalar(width);
    return 1;
}

int CLubeMIPText::get_visual_size(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(visualSize.x).PushScalar(visualSize.y);
    return 2;
}

int CLubeMIPText::set_scroll_text(IStack& stack)
{
    scrollText = PopFlagOrFalse(stack);
    return 0;
}

int CLubeMIPText::set_num_lines_shown(IStack& stack)
{
    stack.PopS32(linesShown);
    stack.Clear();
    return 0;
}

// Reports the number worked out from the font and the size, not just the one a script has set.
int CLubeMIPText::get_num_lines_shown(IStack& stack)
{
    stack.Clear();
    stack.PushU32(uint32_t(VisibleLines()));
    return 1;
}

int CLubeMIPText::get_total_num_line(IStack& stack)
{
    stack.Clear();
    stack.PushU32(uint32_t(TotalLines()));
    return 1;
}

// Scripts count lines from 1, topLine from 0.
int CLubeMIPText::get_top_line(IStack& stack)
{
    stack.Clear();
    stack.PushU32(uint32_t(topLine + 1));
    return 1;
}

// With 10 lines in all and 4 visible the last top line is 6: a t of 8 gives 6, and -1 gives 0.
// When the whole text fits, last is 0 or less and the result is 0, which is why the lower limit is
// applied second.
void CLubeMIPText::ClampTop(int t)
{
    const int last = TotalLines() - VisibleLines();
    if (t >= last) t = last;
    topLine = t < 1 ? 0 : t;
}

int CLubeMIPText::set_top_line(IStack& stack)
{
    int32_t line = 0;
    stack.PopS32(line);
    stack.Clear();
    ClampTop(line - 1);
    return 0;
}

int CLubeMIPText::line_up(IStack& stack)
{
    stack.Clear();
    if (topLine > 0) --topLine;
    return 0;
}

int CLubeMIPText::line_down(IStack& stack)
{
    stack.Clear();
    // This is the same limit as in ClampTop, so one step can't go past the last full window.
    if (topLine < TotalLines() - VisibleLines()) ++topLine;
    return 0;
}

int CLubeMIPText::page_up(IStack& stack)
{
    stack.Clear();
    const int t = topLine - VisibleLines() + 1;
    topLine = t < 1 ? 0 : t;
    return 0;
}

int CLubeMIPText::page_down(IStack& stack)
{
    stack.Clear();
    // The same overlap applies downwards, from 0 to 3 with 4 visible; near the end the clamp
    // shortens the step.
    ClampTop(topLine + VisibleLines() - 1);
    return 0;
}

// The number is stored as given and counts from 0, unlike the top line methods; -1 shows all lines
// again.
int CLubeMIPText::only_show_line_n(IStack& stack)
{
    stack.PopS32(onlyLine);
    stack.Clear();
    return 0;
}

// Pairs popped as a then b, each stored as (b, a); an odd count keeps the whole pairs and then
// raises the parameter error for the missing value.
int CLubeMIPText::set_alpha_fading(IStack& stack)
{
    // The number of pairs is taken before the loop because each pop shrinks the stack: five values
    // give two pairs and leave one over.
    const int pairs = stack.Size() / 2;
    fade.clear();
    fade.reserve(size_t(pairs) * 2);
    for (int i = 0; i < pairs; ++i) {
        float a = 0, b = 0;
        stack.PopScalar(a).PopScalar(b);
        fade.push_back(b);
        fade.push_back(a);
    }
    if (stack.Size() > 0) {
        float a = 0, b = 0;
        stack.PopScalar(a).PopScalar(b); // raises for the missing b
    }
    return 0;
}

int CLubeMIPText::set_registration(IStack& stack)
{
    uint32_t code = 0;
    stack.PopU32(code);
    stack.Clear();
    registration = int32_t(code);
    return 0;
}

// The colour comes from packedColour, so brightness doesn't show in the three values.
int CLubeMIPText::get_colour(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(packedColour >> 16 & 0xFF));
    stack.PushS32(int32_t(packedColour >> 8 & 0xFF));
    stack.PushS32(int32_t(packedColour & 0xFF));
    return 3;
}

int CLubeMIPText::set_kb_text(IStack& stack)
{
    stack.Clear();
    return 0;
}

int CLubeMIPText::is_text_changing(IStack& stack) { return PushFlag(stack, false); }

} // namespace QV
