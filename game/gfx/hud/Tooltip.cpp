/*
 * Lays out, animates and draws a hover panel whose content is captured once, at stage 0, and then
 * revealed in steps. SetContent(0) copies the texts, measures the four stage sizes and starts the
 * first fades; Render later calls SetContent for the higher stages, which only retarget the
 * transitions at sizes already measured. The transitions write straight into m_size, m_y,
 * m_opacity and m_alpha, and Render reads those back to clamp and draw. LoadConfig has to run
 * before content is set, because Measure works from its fonts and paddings. Measure and Render
 * walk the same vertical layout, so a change to one needs the same change in the other.
 */
#include "game/gfx/hud/Tooltip.h"

#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"

#include <algorithm>

namespace GFX {

// Non-owning: the most recently constructed Tooltip, or null once that one has shut down.
Tooltip* Tooltip::s_instance = nullptr;

namespace {

const qvFont* FontOrDefault(const qvFont* font)
{
    return font ? font : qv_Font_GetDefault();
}

// Scales only the alpha byte, the top eight bits, and leaves the colour bytes as they are. Adding
// 0.5 rounds to nearest: alpha 255 at k 0.5 gives 127.5, stored as 128. The clamp keeps the result
// within a byte.
uint32_t Faded(uint32_t colour, float k)
{
    const float a = float(colour >> 24) * std::clamp(k, 0.0f, 1.0f);
    return (colour & 0x00FFFFFFu) | (uint32_t(a + 0.5f) << 24);
}

// Builds the colour from four float keys in the order A, R, G, B, shifting earlier parts up: 255,
// 16, 32, 0 becomes 0xFF102000. A missing part returns false and leaves out untouched, since
// packed is copied only at the end.
bool ReadColour(const QV::CConfigFile& file, const std::string& prefix, uint32_t& out)
{
    uint32_t packed = 0;
    for (const char* part : {"_A", "_R", "_G", "_B"}) {
        float v = 0.0f;
        if (!file.GetFloatByNarrowKey(prefix + part, v))
            return false;
        // Clamped before the cast, because converting a negative float to an unsigned integer is
        // undefined and a value above 255 would spill into the neighbouring channel.
        packed = (packed << 8) | uint32_t(std::clamp(v, 0.0f, 255.0f));
    }
    out = packed;
    return true;
}

} // namespace

// ---- the services' defaults ---------------------------------------------------------------------

float ITooltipServices::TextWidth(const TooltipFont& style, float scale, const std::wstring& text) const
{
    // The scale is state on the font object, not an argument of the measuring call, so it has to
    // be set first; another style sharing the font may have left a different one.
    qv_Font_SetScale(style.font, style.scaling * scale); // null: the default font
    return qv_Font_MeasureText(FontOrDefault(style.font), style.alignment, text);
}

int32_t ITooltipServices::TextLines(const TooltipFont& style, float scale, const std::wstring& text) const
{
    qv_Font_SetScale(style.font, style.scaling * scale);
    return qv_Font_CountLines(FontOrDefault(style.font), style.alignment, text, style.maxWidth);
}

float ITooltipServices::LineHeight(const TooltipFont& style, float scale) const
{
    qv_Font_SetScale(style.font, style.scaling * scale);
    const qvFont* f = FontOrDefault(style.font);
    // Reads scaleY after the scale was set above, so the height follows the requested scale;
    // lineSpacing is added unscaled.
    return f->lineHeight * f->scaleY * qv_Text_VerticalScale() + f->lineSpacing;
}

void ITooltipServices::DrawRect(float x, float y, float w, float h, uint32_t colour)
{
    // Adding 0.5 before the truncating cast rounds positive coordinates and sizes to the nearest
    // pixel.
    qv_Draw2D_Rect(colour, int(x + 0.5f), int(y + 0.5f), int(w + 0.5f), int(h + 0.5f), nullptr); // untextured
}

void ITooltipServices::DrawText(const TooltipFont& style, float scale, uint32_t colour, qvFont* symbolFont,
                                qvFont* italicsFont, const std::wstring& text, float x, float y)
{
    qv_Font_SetScale(style.font, style.scaling * scale);
    qv_Font_SetColour(style.font, colour);
    qv_Font_SetBlendMode(style.font, uint32_t(style.blendMode));
    // The order matters: the delimiter pair at index i of open and close belongs to fonts[i + 1],
    // so braces select the symbol font and bars the italics font.
    const qvFont* fonts[5] = {FontOrDefault(style.font), symbolFont, italicsFont, nullptr, nullptr};
    const wchar_t open[] = L"{|", close[] = L"}|";
    const int count = italicsFont ? 3 : symbolFont ? 2
                                                   : 1;
    if (count == 2 || count == 3)
        qv_Text_Draw(text, fonts, open, close, count, style.alignment, x, y, 0.0f, 0, style.maxWidth);
    else
        qv_Font_DrawText(text, fonts[0], style.alignment, x, y, 0.0f, style.maxWidth);
}

// ---- the panel ----------------------------------------------------------------------------------

Tooltip::Tooltip(ITooltipServices& services) : m_services(services)
{
    s_instance = this;
}

Tooltip::~Tooltip()
{
    Shutdown();
}

void Tooltip::Shutdown()
{
    // Can run more than once, as the destructor calls it again after an explicit call. The
    // instance check keeps an older tooltip from unregistering a newer one.
    m_lines.clear();
    m_name.clear();
    m_cost.clear();
    m_typeLine.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

// Reads the look and converts lengths written for a screen 1080 high into pixels: at height 720 a
// value of 300 becomes 200. The factor is applied here once, so a new screen height needs another
// load. It stops at the first missing colour, font, scaling or blend mode and returns false, with
// the values read so far already stored.
bool Tooltip::LoadConfig(const QV::CConfigFile& file)
{
    const float s = m_services.ScreenHeight() / 1080.0f;
    m_fontScale = 1.0f;
    // The result of the lookup is ignored and v starts at 0, so a missing length does not make the
    // load fail.
    const auto length = [&](const std::string& key) {
        float v = 0.0f;
        file.GetFloatByNarrowKey(key, v);
        return v * s;
    };
    m_maxWidth = length("OT_BG_MAX_WIDTH");
    m_padH = length("OT_BG_HOR_PADDING");
    m_padV = length("OT_BG_VERT_PADDING");
    if (!ReadColour(file, "OT_BG_COLOUR", m_bgColour))
        return false;
    m_textPadV = length("OT_TEXT_VERT_PADDING");
    // The bare prefix is the key of the font's name; the other settings add a suffix to it. A font
    // that is not found is no failure here: the pointer stays null and the default font is used
    // when measuring and drawing.
    const auto style = [&](const std::string& prefix, TooltipFont& out, uint32_t alignment, bool withColour) {
        std::wstring name, blend;
        if (!file.GetWStringByNarrowKey(prefix, name))
            return false;
        out.font = m_services.FindFont(name);
        out.alignment = alignment;
        if (withColour && !ReadColour(file, prefix + "_COLOUR", out.colour))
            return false;
        float scaling = 0.0f;
        if (!file.GetFloatByNarrowKey(prefix + "_SCALING", scaling))
            return false;
        out.scaling = scaling * s;
        if (!file.GetWStringByNarrowKey(prefix + "_BLENDMODE", blend))
            return false;
        out.blendMode = GfxSettings::BlendModeFromName(blend);
        out.maxWidth = length(prefix + "_MAX_WIDTH");
        return true;
    };
    if (!style("OT_NAMEFONT", m_nameFont, 9, true) || !style("OT_COSTFONT", m_costFont, 10, true) ||
        !style("OT_TYPEFONT", m_typeFont, 9, true) || !style("OT_RULE0FONT", m_rule0Font, 9, true))
        return false;
    std::wstring symbol;
    if (!file.GetWStringByNarrowKey("OT_RULE0SYMBOLFONT", symbol))
        return false;
    m_symbolFont = m_services.FindFont(symbol);
    m_italicsFont = m_services.FindFont(L"ITALICS");
    if (!style("OT_RULE1FONT", m_rule1Font, 9, false))
        return false;
    // The second rule font was loaded with withColour false, so its colour has to be copied after
    // the first one's has been read.
    m_rule1Font.colour = m_rule0Font.colour;
    return true;
}

// Depends on m_fontScale, so heights stored from it go stale when the scale changes; Measure must
// then run again.
float Tooltip::TextHeight(const TooltipFont& style, const std::wstring& text) const
{
    return float(m_services.TextLines(style, m_fontScale, text)) * m_services.LineHeight(style, m_fontScale);
}

void Tooltip::Measure()
{
    m_stageW[0] = m_services.TextWidth(m_nameFont, m_fontScale, m_name) + 2.0f * m_padV;
    m_nameHeight = TextHeight(m_nameFont, m_name);
    m_stageH[0] = m_nameHeight + 2.0f * m_padH;
    m_stageW[1] = m_maxWidth;
    m_stageH[1] = m_stageH[0];
    m_typeHeight = TextHeight(m_typeFont, m_typeLine);
    m_stageW[2] = m_maxWidth;
    m_stageH[2] = m_typeHeight + m_stageH[0] + m_textPadV;
    // Starts from the type line stage; the loop then adds each non-empty line's block and one gap.
    m_stageH[3] = m_stageH[2];
    for (Line& line : m_lines) {
        if (line.text.empty())
            continue;
        const TooltipFont& style = line.secondFont ? m_rule1Font : m_rule0Font;
        line.lineHeight = m_services.LineHeight(style, m_fontScale);
        line.count = m_services.TextLines(style, m_fontScale, line.text);
        // Kept in the line because Render steps down by it without measuring again.
        line.blockHeight = float(line.count) * line.lineHeight;
        m_stageH[3] += line.blockHeight + m_textPadV;
    }
    m_stageW[3] = m_maxWidth;
}

// Resets the content and fade values for a new stage 0. The font scale goes back to 1 so that a
// long earlier text does not leave the next panel small, and zero opacities give the fades their
// starting point.
void Tooltip::Clear()
{
    m_fontScale = 1.0f;
    m_hiding = m_hiding2 = false;
    m_name.clear();
    m_cost.clear();
    m_typeLine.clear();
    m_lines.clear();
    m_opacity = 0.0f;
    m_alpha = {};
}

// Stage 0 captures new content; stages 1 to 3 reveal more of it. The pointer and combat checks
// apply to the later stages too: when they refuse one, m_stage stays put and Render asks again
// next frame.
bool Tooltip::SetContent(int32_t stage, bool textMode)
{
    const TooltipPointer pointer = m_services.Pointer();
    if (!textMode && (pointer.busy || (pointer.card && !pointer.cardOnBattlefield)))
        return false;
    if (textMode && !pointer.busy)
        return false;
    if (m_services.CombatPresentationRunning())
        return false;
    m_visible = true;
    m_textMode = textMode;
    const float s = m_services.ScreenHeight() / 1080.0f;
    const float now = m_services.Now();
    if (stage == 0) {
        Clear();
        if (textMode) {
            m_text = pointer.text;
            m_card = nullptr;
            if (!m_text)
                return false;
            m_x = pointer.x + 16.0f * s;
            m_y = pointer.y - 32.0f * s;
            m_name = m_text->title;
            m_lines.push_back({m_text->body, false});
        } else {
            m_card = pointer.card;
            m_text = nullptr;
            TooltipCardTexts texts;
            if (!m_card || !m_services.CardTexts(m_card, texts))
                return false;
            m_x = pointer.x + 16.0f * s;
            m_y = pointer.y + 32.0f * s;
            m_name = texts.name;
            m_cost = texts.cost;
            m_typeLine = texts.typeLine;
            for (const auto& badge : texts.badges)
                m_lines.push_back({badge.first, badge.second});
        }
        // The zero point for the delays Render measures before it reveals more.
        m_shownTime = now;
        m_stage = 0;
        Measure();
        // Shrink the fonts until the whole panel fits; a panel whose paddings alone are too tall
        // stops at the smallest scale.
        for (int32_t round = 0; round < MAX_SHRINK_ROUNDS && m_stageH[3] > m_services.UsableHeight() &&
                                m_fontScale - FONT_STEP >= MIN_FONT_SCALE - 1e-4f;
             ++round) {
            m_fontScale -= FONT_STEP;
            Measure();
        }
        // Set directly, so the panel opens at the name's size instead of growing into it. Both
        // names are references into m_size, which m_sizeFade animates later.
        m_width = m_stageW[0];
        m_height = m_stageH[0];
        m_opacityFade.Start(&m_opacity, 1.0f, FADE_SECONDS);
        // Start takes no time, so the first Update right after it supplies the current one.
        m_opacityFade.Update(now);
        m_partFade.Start(&m_alpha[0], 1.0f, FADE_SECONDS);
        m_partFade.Update(now);
        return true;
    }
    // Without an earlier stage 0, or with a stage out of range, there is nothing to advance; that
    // counts as success.
    if (m_stage < 0 || stage < 1 || stage > 3)
        return true;
    m_stage = stage;
    // m_partFade is shared by the four parts. Finishing it before it is pointed at the next alpha
    // brings the previous part to its end value; otherwise that part would stay half faded.
    for (GenericTransitionHelper* t : std::initializer_list<GenericTransitionHelper*>{&m_sizeFade, &m_partFade, &m_slide})
        if (t->IsActive())
            t->Finish();
    m_sizeFade.Start(&m_size, {m_stageW[size_t(stage)], m_stageH[size_t(stage)]}, FADE_SECONDS);
    m_sizeFade.Update(now);
    m_partFade.Start(&m_alpha[size_t(stage)], 1.0f, FADE_SECONDS);
    m_partFade.Update(now);
    // Text mode jumps from stage 0 to 3, so the alphas of parts 1 and 2 stay 0, which is harmless
    // as cost and type line are empty. The panel moves up because y grows downwards.
    if (textMode && stage == 3) {
        m_slide.Start(&m_y, m_y - s * m_stageH[3], FADE_SECONDS);
        m_slide.Update(now);
    }
    return true;
}

// Freezes the movement and fades out from the current opacity. m_partFade is left running, and
// Render counts it when deciding whether the panel is finished.
void Tooltip::Hide()
{
    m_hiding = m_hiding2 = true;
    // The size and the slide stop where they are: each ends on its current value.
    if (m_sizeFade.IsActive()) {
        m_sizeFade.Start(&m_size, m_size, 0.0f);
        m_sizeFade.Finish();
    }
    if (m_slide.IsActive()) {
        m_slide.Start(&m_y, m_y, 0.0f);
        m_slide.Finish();
    }
    if (m_opacityFade.IsActive()) {
        m_opacityFade.Start(&m_opacity, m_opacity, 0.0f);
        m_opacityFade.Finish();
    }
    // Proportional to the opacity reached, so the fade speed is constant: from 0.4 it takes 0.2
    // seconds. At zero no fade starts and the panel can vanish as soon as nothing else runs. The
    // opacity must be frozen above before it is read here.
    m_fadeDuration = m_opacity * FADE_SECONDS;
    if (m_fadeDuration > 0.0f) {
        m_opacityFade.Start(&m_opacity, 0.0f, m_fadeDuration);
        m_opacityFade.Update(m_services.Now());
    }
}

// Compares addresses, not wording. Both pointers must agree, so a card tooltip also stops matching
// when the pointer starts to report a text. A tooltip with neither matches nothing.
bool Tooltip::Matches(const TooltipPointer& pointer) const
{
    if (!m_card && !m_text)
        return false;
    if (pointer.card != m_card || pointer.text != m_text)
        return false;
    return m_textMode ? pointer.busy : !pointer.busy;
}

// Clamps with the current, possibly still growing size: with a right edge of 1920 and a width of
// 300, x 1700 becomes 1620.
void Tooltip::Place(float& x, float& y) const
{
    const std::array<float, 4> r = m_services.VisibleRect();
    if (x < r[0])
        x = r[0];
    else if (x + m_width > r[1])
        x = r[1] - m_width;
    if (y < r[2])
        y = r[2];
    else if (y + m_height > r[3])
        y = r[3] - m_height;
}

void Tooltip::Render()
{
    if (!m_visible)
        return;
    const TooltipPointer pointer = m_services.Pointer();
    // The m_hiding test lets the fade-out start once; without it a mismatch would restart it each
    // frame.
    if ((!Matches(pointer) || !pointer.active) && !m_hiding)
        Hide();
    const float now = m_services.Now();
    const float t = now - m_shownTime;
    if (!m_hiding) {
        if (!m_textMode) {
            // The else chain allows one stage per call: if a long frame leaves t at 3.5 with stage
            // 0, the stages follow over three frames, each still getting its own part fade.
            if (t > 1.0f && m_stage < 1)
                SetContent(1, false);
            else if (t > 2.0f && m_stage < 2)
                SetContent(2, false);
            else if (t > 3.0f && m_stage < 3)
                SetContent(3, false);
        } else if (t > 1.0f && m_stage < 1) {
            SetContent(3, true);
        }
    }
    bool running = false;
    for (GenericTransitionHelper* h :
         std::initializer_list<GenericTransitionHelper*>{&m_sizeFade, &m_opacityFade, &m_partFade, &m_slide})
        if (h->IsActive())
            running = h->Update(now) || running;
    // Runs after the updates, so the panel goes away only when no transition is left.
    if (!running && m_hiding && m_hiding2) {
        m_visible = false;
        return;
    }
    float x = m_x, y = m_y;
    Place(x, y);
    // The clamped position is stored, so a slide started later sets off from where the panel is
    // really drawn.
    m_x = x;
    m_y = y;
    m_services.DrawRect(x, y, m_width, m_height, Faded(m_bgColour, m_opacity));
    const float nameX = x + m_padV, nameY = y + m_padH;
    // A part's own fade multiplies with the panel's: 0.5 and 0.5 give a quarter of the style's
    // alpha.
    const auto colour = [&](const TooltipFont& f, int32_t part) { return Faded(f.colour, m_alpha[size_t(part)] * m_opacity); };
    m_services.DrawText(m_nameFont, m_fontScale, colour(m_nameFont, 0), nullptr, nullptr, m_name, nameX, nameY);
    // Anchored to the final width, not the animated m_width, so the cost stays in place while the
    // panel widens.
    if (m_stage >= 1 && !m_cost.empty())
        m_services.DrawText(m_costFont, m_fontScale, colour(m_costFont, 1), m_symbolFont, nullptr, m_cost,
                            x + m_stageW[1] - m_padV, nameY);
    const float typeY = nameY + m_nameHeight + m_textPadV;
    if (m_stage >= 2 && !m_typeLine.empty())
        m_services.DrawText(m_typeFont, m_fontScale, colour(m_typeFont, 2), nullptr, nullptr, m_typeLine, nameX, typeY);
    if (m_stage < 3)
        return;
    // Advances past the type line even when it is empty, because Measure counted its height and
    // gap as well.
    float lineY = typeY + m_typeHeight + m_textPadV;
    for (const Line& line : m_lines) {
        // Must skip the same lines as Measure, which gave them no block height and no gap.
        if (line.text.empty())
            continue;
        const TooltipFont& f = line.secondFont ? m_rule1Font : m_rule0Font;
        m_services.DrawText(f, m_fontScale, colour(f, 3), m_symbolFont, m_italicsFont, line.text, nameX, lineY);
        lineY += line.blockHeight + m_textPadV;
    }
}

} // namespace GFX
