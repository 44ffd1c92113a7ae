/*
 * Draws and drives a pop-up menu of text entries and separators whose look comes from a
 * configuration file. LoadConfig supplies the fonts and paddings that AddEntry measures with, so
 * it runs first; entries are then added and Open starts the fade-in. Each Render of an open menu
 * advances the fade, recomputes m_frame in Layout and paints it in Draw, which also records where
 * the entries landed for EntryAt. HandleInput moves m_selected, passes the chosen entry to the
 * services and closes. Entries stay in place through the fade-out and are reset when Render finds
 * it finished, or at once by Clear.
 */
#include "game/gfx/hud/ContextMenu.h"

#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"

#include <algorithm>

namespace GFX {

ContextMenu* ContextMenu::s_instance = nullptr;

namespace {

// Configured fonts may be null; code that reads a font's metrics directly goes through here to get
// a real one.
const qvFont* FontOrDefault(const qvFont* font)
{
    return font ? font : qv_Font_GetDefault();
}

// A colour's alpha byte scaled by the menu's opacity; red, green and blue unchanged.
uint32_t Faded(uint32_t colour, float alpha)
{
    // The added 0.5 rounds to nearest: 0xFF102030 at alpha 0.5 gives 127.5 + 0.5 = 128, so
    // 0x80102030. The clamp keeps the result within one byte.
    const float a = float(colour >> 24) * std::clamp(alpha, 0.0f, 1.0f);
    return (colour & 0x00FFFFFFu) | (uint32_t(a + 0.5f) << 24);
}

// Typed reads over the configuration: a required key missing stops the reading.
class Reader {
public:
    Reader(const QV::CConfigFile& file, float s) : m_file(file), m_s(s) {}

    // A length is written for a 1080-line screen and scaled to the real one: with 720 lines a
    // configured 30 becomes 20. The lookup's result is ignored, so a missing length does not fail
    // the load.
    float Length(const char* key) const
    {
        float v = 0.0f;
        m_file.GetFloatByNarrowKey(key, v);
        return v * m_s;
    }
    float Plain(const char* key, bool* found = nullptr) const
    {
        float v = 0.0f;
        const bool ok = m_file.GetFloatByNarrowKey(key, v);
        if (found)
            *found = ok;
        return v;
    }
    // Reads four keys made from the prefix, alpha first, so that alpha ends in the top byte: 255,
    // 16, 32, 48 pack to 0xFF102030. Out is written only once all four are found.
    bool Colour(const std::string& prefix, uint32_t& out) const
    {
        const char* parts[] = {"_A", "_R", "_G", "_B"};
        uint32_t packed = 0;
        for (const char* p : parts) {
            float v = 0.0f;
            if (!m_file.GetFloatByNarrowKey(prefix + p, v))
                return false;
            // Without the clamp a component above 255 would spill into its neighbour's byte.
            // Fractions are cut off.
            packed = (packed << 8) | uint32_t(std::clamp(v, 0.0f, 255.0f));
        }
        out = packed;
        return true;
    }
    bool Narrow(const char* key, std::string& out) const { return m_file.GetStringByNarrowKey(key, out); }
    bool Wide(const char* key, std::wstring& out) const { return m_file.GetWStringByNarrowKey(key, out); }
    // Keeps both the screen-scaled and the as-configured borders, since DrawFrame hands both sets
    // to the nine-patch call.
    void Borders(const char* prefix, std::array<float, 4>& scaled, std::array<float, 4>& read) const
    {
        const char* sides[] = {"_LEFT", "_TOP", "_RIGHT", "_BOTTOM"};
        for (size_t i = 0; i < 4; ++i) {
            read[i] = Plain((std::string(prefix) + sides[i]).c_str());
            scaled[i] = read[i] * m_s;
        }
    }

private:
    const QV::CConfigFile& m_file;
    float m_s;
};

} // namespace

// ---- the services' defaults ---------------------------------------------------------------------

float IContextMenuServices::LineHeight(qvFont* font, float scaling) const
{
    // The scale must be set before scaleY is read below, and it stays set on the font afterwards.
    // A scaling of zero or less counts as 1.
    qv_Font_SetScale(font, scaling > 0.0f ? scaling : 1.0f); // null: the default font
    const qvFont* f = FontOrDefault(font);
    return (f->lineHeight * 1.4f + f->lineSpacing) * f->scaleY * qv_Text_VerticalScale();
}

void IContextMenuServices::MeasureText(qvFont* font, float scaling, const std::wstring& text, float maxWidth,
                                       float& width, int32_t& lines) const
{
    qv_Font_SetScale(font, scaling > 0.0f ? scaling : 1.0f);
    const qvFont* f = FontOrDefault(font);
    width = qv_Font_MeasureText(f, 9, text);
    // A maxWidth of zero or less leaves the width uncapped.
    if (maxWidth > 0.0f)
        width = std::min(width, maxWidth);
    // At least one line is reported, so an entry never gets a zero height from its line count.
    lines = std::max(1, qv_Font_CountLines(f, 9, text, maxWidth));
}

void IContextMenuServices::DrawFrame(const ContextMenuImage& image, float x, float y, float w, float h,
                                     const std::array<float, 4>& b, const std::array<float, 4>& t, uint32_t colour,
                                     bool second)
{
    if (second)
        qv_Draw2D_NinePatch2(x, y, w, h, image.image, b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3], colour);
    else
        qv_Draw2D_NinePatch(x, y, w, h, image.image, b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3], colour);
}

void IContextMenuServices::DrawImage(const ContextMenuImage& image, float x, float y, float w, float h,
                                     uint32_t colour)
{
    // The image call takes a colour per corner; four equal ones give a flat tint.
    const uint32_t corners[4] = {colour, colour, colour, colour};
    qv_Draw2D_Image(corners, image.image, x, y, w, h, 0);
}

void IContextMenuServices::DrawText(qvFont* font, qvFont* symbolFont, float scaling, float symbolScaling,
                                    uint32_t colour, uint32_t symbolColour, const std::wstring& text,
                                    uint32_t alignment, float x, float y, float maxWidth)
{
    if (symbolFont) {
        qv_Font_SetScale(symbolFont, symbolScaling);
        qv_Font_SetColour(symbolFont, symbolColour);
    }
    qv_Font_SetScale(font, scaling); // null: the default font
    qv_Font_SetColour(font, colour);
    // The entry's box starts at the top of its first line (LineHeight). A font with its ascent
    // measured hangs its glyphs from the baseline: the text layer (0x20) centres the entry's
    // lines, all of them, in the entry's box (its lines' height); a font without (the built-in
    // one) is placed by its line's top.
    const qvFont* f = FontOrDefault(font);
    // Masking with ~VERTICAL keeps only the low three alignment bits, so the menu's 9 becomes 1,
    // and 0x21 once CENTRED_ON_Y is added.
    constexpr uint32_t CENTRED_ON_Y = 0x20, VERTICAL = ~0x7u;
    if (f != nullptr && f->metrics[0] > 0.0f) {
        // The y passed on is the middle of the whole block: with y 100, a line of 30 and two lines
        // it is 100 + 15 * 2 = 130. The line count must use the same text and maxWidth as AddEntry
        // did, or the text drifts from its entry's box.
        const float line = LineHeight(font, scaling);
        const int32_t lines = std::max(1, qv_Font_CountLines(f, 9, text, maxWidth));
        qv_Text_MeasureTwoFonts(f, symbolFont, text, (alignment & ~VERTICAL) | CENTRED_ON_Y, x,
                                y + line * 0.5f * float(lines), 0.0f, maxWidth);
        return;
    }
    qv_Text_MeasureTwoFonts(f, symbolFont, text, alignment & ~VERTICAL, x, y, 0.0f, maxWidth);
}

// ---- the menu -------------------------------------------------------------------------------------

ContextMenu::ContextMenu(IContextMenuServices& services) : m_services(services)
{
    // An entry's id equals its array index. Selection, m_drawnAt and EntryAt use the two
    // interchangeably, so entries must not be reordered.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].id = int32_t(i);
    s_instance = this;
}

ContextMenu::~ContextMenu()
{
    Shutdown();
}

void ContextMenu::Shutdown()
{
    for (ContextMenuEntry& e : m_entries)
        e.Reset();
    // Another menu constructed later has taken over s_instance; shutting this one down must not
    // clear that.
    if (s_instance == this)
        s_instance = nullptr;
}

// Returns false at the first required key or image that is missing. Fields read up to then already
// hold their new values, so a failed load leaves the menu partly changed.
bool ContextMenu::LoadConfig(const QV::CConfigFile& file)
{
    const float s = m_services.ScreenHeight() / 1080.0f;
    const Reader r(file, s);
    m_itemSpacing = r.Length("CM_ITEM_SPACING");
    std::string name;
    if (!r.Narrow("CM_BG_IMAGE", name) || !(m_bg.loaded = m_services.FindImage(name, m_bg)))
        return false;
    // Widths and horizontal paddings also take m_scale; heights, vertical paddings and borders do
    // not.
    m_maxWidth = r.Length("CM_MAX_WIDTH") * m_scale;
    m_maxHeight = r.Length("CM_MAX_HEIGHT");
    m_minWidth = r.Length("CM_MIN_WIDTH") * m_scale;
    m_minHeight = r.Length("CM_MIN_HEIGHT");
    m_bgImagePadX = r.Length("CM_BG_IMAGE_HOR_PADDING") * m_scale;
    m_bgImagePadY = r.Length("CM_BG_IMAGE_VERT_PADDING");
    m_bgPadX = r.Length("CM_BG_HOR_PADDING") * m_scale;
    m_bgPadY = r.Length("CM_BG_VERT_PADDING");
    r.Borders("CM_BG_BORDER", m_bgBorders, m_bgBordersRead);
    if (!r.Colour("CM_BG_COLOUR", m_bgColour))
        return false;
    // Cleared first so that a reload without a highlight image does not keep the previous one;
    // Draw skips the bar when it is not loaded.
    m_hl = {};
    if (r.Narrow("CM_ITEM_HIGHLIGHT_IMAGE", name))
        m_hl.loaded = m_services.FindImage(name, m_hl); // no bar image is allowed
    m_hlImagePadX = r.Length("CM_ITEM_HIGHLIGHT_IMAGE_HOR_PADDING") * m_scale;
    m_hlImagePadY = r.Length("CM_ITEM_HIGHLIGHT_IMAGE_VERT_PADDING");
    m_hlPadX = r.Length("CM_ITEM_HIGHLIGHT_HOR_PADDING") * m_scale;
    m_hlPadY = r.Length("CM_ITEM_HIGHLIGHT_VERT_PADDING");
    r.Borders("CM_ITEM_HIGHLIGHT_BORDER", m_hlBorders, m_hlBordersRead);
    if (!r.Colour("CM_ITEM_HIGHLIGHT_COLOUR", m_hlColour) ||
        !r.Colour("CM_ITEM_HIGHLIGHT_PRESSED_COLOUR", m_hlPressedColour))
        return false;
    if (!r.Narrow("CM_ITEM_SEPARATOR_IMAGE", name) || !m_services.FindImage(name, m_sep))
        return false;
    m_sepImagePadX = r.Length("CM_ITEM_SEPARATOR_IMAGE_HOR_PADDING") * m_scale;
    m_sepImagePadY = r.Length("CM_ITEM_SEPARATOR_IMAGE_VERT_PADDING");
    m_sepPadX = r.Length("CM_ITEM_SEPARATOR_HOR_PADDING") * m_scale;
    m_sepPadY = r.Length("CM_ITEM_SEPARATOR_VERT_PADDING");
    if (!r.Colour("CM_ITEM_SEPARATOR_COLOUR", m_sepColour))
        return false;
    m_separatorHeight = r.Length("CM_ITEM_SEPARATOR_HEIGHT");
    // Without a positive configured height the separator takes its image's own height, scaled to
    // the screen.
    if (m_separatorHeight <= 0.0f)
        m_separatorHeight = m_sep.height * s;
    std::wstring font;
    if (!r.Wide("CM_ITEMFONT", font))
        return false;
    // A font that is not found does not fail the load: a null item font falls back to the default
    // when measured and drawn.
    m_itemFont = m_services.FindFont(font);
    if (!r.Colour("CM_ITEMFONT_COLOUR", m_itemColour) || !r.Colour("CM_ITEMFONT_HIGHLIGHT_COLOUR", m_itemHighlightColour))
        return false;
    bool found = false;
    m_itemScaling = r.Plain("CM_ITEMFONT_SCALING", &found);
    if (!found)
        return false;
    std::wstring blend;
    if (!r.Wide("CM_ITEMFONT_BLENDMODE", blend))
        return false;
    m_blendMode = GfxSettings::BlendModeFromName(blend);
    m_itemMaxWidth = r.Plain("CM_ITEMFONT_MAX_WIDTH", &found) * s * m_scale;
    if (!found)
        m_itemMaxWidth = m_maxWidth;
    // The wrap width leaves room for the background padding on both sides: 400 with a padding of
    // 10 gives 380. This also applies when the width fell back to m_maxWidth.
    m_itemMaxWidth -= 2.0f * m_bgPadX;
    m_alignment = 9;
    if (!r.Wide("CM_ITEMSYMBOLFONT", font))
        return false;
    m_symbolFont = m_services.FindFont(font);
    m_symbolScaling = r.Plain("CM_ITEMSYMBOLFONT_SCALING", &found);
    if (!found || !r.Colour("CM_ITEMSYMBOLFONT_COLOUR", m_symbolColour))
        return false;
    if (m_itemFont)
        qv_Font_SetBlendMode(m_itemFont, uint32_t(m_blendMode));
    if (m_symbolFont)
        qv_Font_SetBlendMode(m_symbolFont, uint32_t(m_blendMode));
    return true;
}

void ContextMenu::StopFade()
{
    if (m_fade.IsActive())
        m_fade.Finish();
}

void ContextMenu::StartFade(float to, float duration)
{
    m_fadeDuration = duration;
    m_fade.Start(&m_alpha, to, duration);
    m_fade.Update(m_services.Now()); // the start time is the opening's (or closing's) moment
}

// Closes without a fade and drops the entries. Opacity is zeroed after the fade is stopped, so
// that stopping it cannot leave another value behind.
void ContextMenu::Clear()
{
    m_fading = false;
    m_closing = true;
    StopFade();
    m_open = false;
    m_alpha = 0.0f;
    for (ContextMenuEntry& e : m_entries)
        e.Reset();
}

// Takes the first unused slot and returns false when all are taken. Text is measured here, once,
// so the configuration must be loaded before entries are added.
bool ContextMenu::AddEntry(const std::wstring& text, bool separator, int32_t action)
{
    for (ContextMenuEntry& e : m_entries) {
        if (e.used)
            continue;
        e.used = true;
        // A separator ignores the text and action given; Layout and Draw take its height from
        // m_separatorHeight.
        if (separator) {
            e.separator = true;
            e.width = 0.0f;
            return true;
        }
        e.text = text;
        e.action = action;
        m_services.MeasureText(m_itemFont, m_itemScaling, text, m_itemMaxWidth, e.width, e.lines);
        e.height = m_services.LineHeight(m_itemFont, m_itemScaling) * float(e.lines);
        return true;
    }
    return false;
}

// Keeps the entries already added. The position is only a request: Layout moves it to fit the
// screen.
void ContextMenu::Open(float x, float y)
{
    StopFade();
    StartFade(1.0f, FADE_SECONDS);
    m_closing = false;
    m_open = m_fading = true;
    m_x = x;
    m_y = y;
    m_selected = 0;
}

// Only begins the closing: m_open stays true until a Render finds the fade over.
void ContextMenu::Close()
{
    m_fading = m_closing = true;
    StopFade();
    // The fade-out lasts in proportion to the current opacity, so at 0.5 it takes half of
    // FADE_SECONDS. At zero no fade is started, and Render ends the menu when it finds none
    // running.
    if (m_alpha * FADE_SECONDS > 0.0f)
        StartFade(0.0f, m_alpha * FADE_SECONDS);
}

void ContextMenu::HandleInput(int32_t seat)
{
    if (m_services.Released(seat, CONTROL_UP))
        SelectPrevious();
    if (m_services.Released(seat, CONTROL_DOWN))
        SelectNext();
    if (m_services.Triggered(seat, CONTROL_SELECT)) {
        const bool valid = m_selected >= 0 && m_selected < MAX_ENTRIES && Selectable(m_entries[size_t(m_selected)]);
        // The handler gets null when the selection is not a selectable entry. The pointer leads
        // into m_entries, whose contents are later reset, so it must not be kept.
        m_services.HandleAction(valid ? &m_entries[size_t(m_selected)] : nullptr);
        Close();
    }
    if (m_services.Triggered(seat, CONTROL_CLOSE)) {
        Close();
        // Only the close control raises this flag; choosing an entry closes the menu without it.
        m_services.PauseSuppress() = true;
    }
}

// Tests against the places recorded by the last Draw, so the answer follows what is on screen.
// Right and bottom edges are exclusive, and the spacing between entries gives -1.
int32_t ContextMenu::EntryAt(float x, float y) const
{
    if (!m_open || x < m_frame.x || x >= m_frame.x + m_frame.width)
        return -1;
    for (const ContextMenuEntry& e : m_entries) {
        const auto& [top, height] = m_drawnAt[size_t(e.id)];
        if (Selectable(e) && height > 0.0f && y >= top && y < top + height)
            return e.id;
    }
    return -1;
}

bool ContextMenu::HasEntries() const
{
    for (const ContextMenuEntry& e : m_entries)
        if (Selectable(e))
            return true;
    return false;
}

// Walks forward remembering the last selectable entry passed. With selectable ids 0, 2 and 3,
// going back from 2 gives 0, and from 0 the walk runs to the end and wraps to 3. A selection that
// is not selectable also goes to the last.
void ContextMenu::SelectPrevious()
{
    int32_t previous = -1, last = -1;
    bool found = false;
    for (const ContextMenuEntry& e : m_entries) {
        if (!Selectable(e))
            continue;
        if (e.id == m_selected && !found) {
            found = true;
            if (previous >= 0) {
                m_selected = previous;
                return;
            }
        }
        previous = last = e.id;
    }
    if (last >= 0)
        m_selected = last;
}

void ContextMenu::SelectNext()
{
    int32_t first = -1;
    bool found = false;
    for (const ContextMenuEntry& e : m_entries) {
        if (!Selectable(e))
            continue;
        if (first < 0)
            first = e.id;
        if (found) {
            m_selected = e.id;
            return;
        }
        // Set on the selected entry, so the next selectable one is taken by the test above. If the
        // loop ends with it still set, the selection was last and wraps to the first.
        found = e.id == m_selected;
    }
    if (found)
        m_selected = first;
}

void ContextMenu::Render()
{
    if (!m_open)
        return;
    if (m_fading) {
        const bool running = m_fade.IsActive() && m_fade.Update(m_services.Now());
        if (!running) {
            m_fading = false;
            // A finished fade-in goes on to draw; a finished fade-out frees the entries and draws
            // nothing more.
            if (m_closing) {
                m_open = false;
                for (ContextMenuEntry& e : m_entries)
                    e.Reset();
                return;
            }
        }
    }
    Layout();
    Draw();
}

void ContextMenu::Layout()
{
    ContextMenuFrame& f = m_frame;
    float widest = 0.0f, textHeights = 0.0f;
    int32_t texts = 0, separators = 0;
    for (const ContextMenuEntry& e : m_entries) {
        if (!e.used)
            continue;
        if (e.separator) {
            ++separators;
            continue;
        }
        widest = std::max(widest, e.width);
        textHeights += e.height;
        ++texts;
    }
    widest = std::max(widest, m_minWidth);
    f.width = widest + 2.0f * (m_bgImagePadX + m_bgPadX);
    f.highlightWidth = f.width - 2.0f * m_bgPadX;
    // Spacing counts only the gaps between texts. Three texts of 30 with spacing 5, one separator
    // totalling 10 and vertical paddings of 10 and 6 give 10 + 90 + 10 + 32 = 142.
    f.height = (m_sepImagePadY + m_separatorHeight + m_sepPadY) * float(separators) + textHeights +
               m_itemSpacing * float(std::max(0, texts - 1)) + 2.0f * (m_bgPadY + m_bgImagePadY);
    const bool selected = m_selected >= 0 && m_selected < MAX_ENTRIES && m_entries[size_t(m_selected)].used;
    f.highlightHeight = selected ? 2.0f * m_hlPadY + m_entries[size_t(m_selected)].height : 0.0f;

    const float screenW = m_services.ScreenWidth(), screenH = m_services.ScreenHeight();
    m_x = std::max(m_x, 1.0f);
    // The far edge is applied last and so wins over the minimum of 1. At x 1800, a 230-wide menu
    // on a 1920 screen moves to 1690, and the moved position is kept in m_x.
    if (m_x + f.width > screenW)
        m_x = screenW - f.width;
    m_y = std::max(m_y, 1.0f);
    if (m_y + f.height > screenH)
        m_y = screenH - f.height;
    f.x = m_x;
    f.y = m_y;
    f.contentX = m_x + m_bgImagePadX + m_bgPadX;
    f.contentY = m_y + m_bgImagePadY + m_bgPadY;
    f.highlightX = m_x + m_bgPadX;
    f.highlightY = f.contentY - m_hlPadY - m_hlImagePadY;
    // Must advance by the same steps as the cursor in Draw, or the bar leaves its entry. With
    // contentY 100, highlight paddings 3 and 2, a first entry of 30 and spacing 5, selecting the
    // second gives 95 + 35 = 130, five above its text at 135.
    for (int32_t i = 0; selected && i < m_selected; ++i) {
        const ContextMenuEntry& e = m_entries[size_t(i)];
        if (!e.used)
            continue;
        f.highlightY += e.separator ? m_sepPadY + m_separatorHeight : m_itemSpacing + e.height;
    }
    f.background = Faded(m_bgColour, m_alpha);
    f.separator = Faded(m_sepColour, m_alpha);
    f.item = Faded(m_itemColour, m_alpha);
    f.itemHighlight = Faded(m_itemHighlightColour, m_alpha);
    f.symbol = Faded(m_symbolColour, m_alpha);
    f.highlight = Faded(m_services.MouseLeftHeld() ? m_hlPressedColour : m_hlColour, m_alpha);
}

void ContextMenu::Draw()
{
    const ContextMenuFrame& f = m_frame;
    // The filter is shared drawing state, so the previous one is put back at the end.
    const int previousFilter = qv_Draw2D_SetFilter(1);
    if (f.width != 0.0f) {
        m_services.DrawFrame(m_bg, f.x, f.y, f.width, f.height, m_bgBorders, m_bgBordersRead, f.background, false);
        m_services.RegisterHotspot(HOTSPOT_MENU_ID, HOTSPOT_MENU_KIND, f.x, f.y, f.width, f.height);
    }
    // Drawn after the background and before the entries, so that the bar lies under the text.
    if (f.highlightHeight > 0.0f && f.highlightWidth != 0.0f && m_hl.loaded)
        m_services.DrawFrame(m_hl, f.highlightX, f.highlightY, f.highlightWidth, f.highlightHeight, m_hlBorders,
                             m_hlBordersRead, f.highlight, true);
    float cursor = f.contentY;
    // Emptied on each draw so that EntryAt cannot hit a place left by an entry no longer shown;
    // separators keep a zero height here.
    m_drawnAt = {};
    for (const ContextMenuEntry& e : m_entries) {
        if (!e.used)
            continue;
        if (e.separator) {
            m_services.DrawImage(m_sep, f.contentX - m_bgPadX, cursor, f.width, m_separatorHeight, f.separator);
            cursor += m_sepPadY + m_separatorHeight;
            continue;
        }
        const uint32_t colour = e.id == m_selected ? f.itemHighlight : f.item;
        m_services.DrawText(m_itemFont, m_symbolFont, m_itemScaling, m_symbolScaling, colour, f.symbol, e.text,
                            m_alignment, f.contentX, cursor, m_itemMaxWidth);
        m_services.RegisterHotspot(HOTSPOT_ENTRY_ID, HOTSPOT_ENTRY_KIND, f.contentX - m_bgPadX, cursor, f.width,
                                   e.height);
        m_drawnAt[size_t(e.id)] = {cursor, e.height};
        cursor += m_itemSpacing + e.height;
    }
    qv_Draw2D_SetFilter(previousFilter);
}

} // namespace GFX
