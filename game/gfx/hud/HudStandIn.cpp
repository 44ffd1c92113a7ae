/*
 * Draws the game control buttons, camera buttons, prompt legend and player panels from plain
 * rectangles and text. Update gathers the state from the source and the HUD manager, computes the
 * button rectangles and registers what can be picked; Render then draws from that stored state.
 * ButtonAt and CameraSpot answer from the same rectangles, so drawing and picking agree as long as
 * Update has run for the current state. Sizes are in units of 1/1080 of the screen's height.
 */
#include "game/gfx/hud/HudStandIn.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextDraw.h"
#include "engine/render/TextPlace.h"

#include <algorithm>
#include <string>

namespace GFX {

namespace {

const std::wstring& NoText()
{
    // The label getters return references, so the empty text has to outlive the call; a local
    // string would dangle.
    static const std::wstring none;
    return none;
}

// The colour slot of a state word: normal, highlight, pressed, inactive; interrupted shifts
// normal, highlight and pressed to the interrupted colours.
size_t ColourSlot(int32_t state, bool inactive, bool interrupted)
{
    size_t slot = 0;
    // Tested first, so an inactive button takes slot 3 even when interrupted.
    if (inactive)
        return 3;
    if (state == HudManager::BUTTON_HIGHLIGHTED)
        slot = 1;
    else if (state == HudManager::BUTTON_PRESSED)
        slot = 2;
    // Interrupted and pressed gives 4 + 2 = 6, the highest slot.
    return interrupted ? 4 + slot : slot;
}

// A colour of 0 counts as not given, so a style cannot ask for fully transparent black: it gets
// the fallback instead.
uint32_t OrDefault(uint32_t colour, uint32_t fallback) { return colour ? colour : fallback; }

void DrawText(qvFont* font, float scaling, uint32_t colour, const std::wstring& text, float x, float y)
{
    qvFont* f = font ? font : qv_Font_GetDefault();
    // The scale and colour stay on the font after the call, which is why each draw sets both
    // again.
    qv_Font_SetScale(f, scaling > 0.0f ? scaling : 1.0f);
    qv_Font_SetColour(f, colour);
    qv_Text_MeasureTwoFonts(f, nullptr, text, 0, x, y, 0.0f);
}

// The text layer's placement that centres a line on its y (as the message boxes place theirs).
constexpr uint32_t TEXT_CENTRED_ON_Y = 0x20;

// The text centred on (cx, cy), shrunk until it fits maxWidth.
void DrawCentred(qvFont* font, float scaling, uint32_t colour, const std::wstring& text, float cx, float cy,
                 float maxWidth)
{
    qvFont* f = font ? font : qv_Font_GetDefault();
    float scale = scaling > 0.0f ? scaling : 1.0f;
    qv_Font_SetScale(f, scale);
    float width = qv_Font_MeasureText(f, 0, text);
    // At most ten cuts of a tenth, which bottoms out near 0.35 of the starting scale (0.9 to the
    // tenth). A text more than about 2.9 times too wide therefore still overruns maxWidth, though
    // it stays centred. The width is measured again after each cut because the placement below
    // uses it.
    for (int i = 0; i < 10 && width > maxWidth && width > 0.0f; ++i) {
        scale *= 0.9f;
        qv_Font_SetScale(f, scale);
        width = qv_Font_MeasureText(f, 0, text);
    }
    // A font with its ascent measured is centred by the text layer (its glyphs hang from the
    // baseline); a font without (the built-in one) is placed by its line's top.
    if (f->metrics[0] > 0.0f) {
        qv_Font_SetColour(f, colour);
        qv_Text_MeasureTwoFonts(f, nullptr, text, TEXT_CENTRED_ON_Y, cx - width * 0.5f, cy, 0.0f);
        return;
    }
    // Half the scaled line height above cy: a line height of 20 at scaleY 2 starts 20 pixels
    // higher.
    DrawText(f, scale, colour, text, cx - width * 0.5f, cy - f->lineHeight * f->scaleY * 0.5f);
}

} // namespace

HudStandIn::HudStandIn(HudManager& hud, IHudStandInSource& source, float screenWidth, float screenHeight)
    : m_hud(hud), m_source(source), m_w(screenWidth), m_h(screenHeight), m_s(screenHeight / 1080.0f)
{
}

const std::wstring& HudStandIn::ContinueLabel() const
{
    if (!m_hud.IsLoaded())
        return NoText();
    // The clamp keeps the table index within 0 to 7 whatever state the manager returned.
    return m_hud.Label(CONTINUE_LABEL[size_t(std::clamp(m_gameControl, 0, 7))]);
}

const std::wstring& HudStandIn::TimerLabel() const
{
    if (!m_hud.IsLoaded() || m_timer < 0)
        return NoText();
    return m_hud.Label(m_timer == 0 ? LABEL_STOP_TIMER : LABEL_TIMER_STOPPED);
}

void HudStandIn::Update(const HudFrame* frame)
{
    GameControlQuery query;
    m_shown = m_source.GameControl(query);
    if (m_shown) {
        // The suggestion goes in as a callback, so the source is asked for it only if the manager
        // calls it.
        m_gameControl = m_hud.GetGameControlState(query, [this] { return m_source.SuggestDeclaration(); });
        m_timer = HudManager::GetTimerButtonState(m_source.CanInterrupt(), m_source.ClockStopped());
    } else {
        m_gameControl = 0;
        // Minus one means no timer button: registering, hit testing, drawing and the label all
        // test for it.
        m_timer = -1;
    }
    // The legend lasts across frames and is refilled only when the source reports a change, so it
    // has to be emptied first.
    if (m_source.PromptsChanged()) {
        m_legend.clear();
        m_source.TakePrompts(m_legend);
        ++m_legendRebuilds;
    }
    // Copied afresh each frame, so Render and MulliganBar read this list and not the source.
    m_players.clear();
    for (int32_t i = 0; i < m_source.PlayerCount(); ++i)
        m_players.push_back(m_source.Player(i));

    const HudButtonStyle& style = m_hud.GameControlStyle();
    // A style's own size is used unscaled; only the fallback follows the screen height. With the
    // fallback at 1920 x 1080, Continue sits at (1580, 970) and the timer above it at y = 970 - 70
    // - 12 = 888.
    const float bw = style.width > 0.0f ? style.width : 300.0f * m_s;
    const float bh = style.height > 0.0f ? style.height : 70.0f * m_s;
    const float margin = 40.0f * m_s;
    m_continueRect = {m_w - margin - bw, m_h - margin - bh, bw, bh};
    m_timerRect = {m_continueRect.x, m_continueRect.y - bh - 12.0f * m_s, bw, bh};
    // Comes before the early return, so the camera buttons keep working while no game control is
    // shown.
    PlaceCameraButtons(frame);
    if (!m_shown || !m_buttonsDrawn)
        return;
    m_hud.RegisterItem(m_hud.GetButtonState(HudManager::ID_CONTINUE), HudManager::ID_CONTINUE, -1);
    if (m_timer >= 0)
        m_hud.RegisterItem(m_hud.GetButtonState(HudManager::ID_TIMER), HudManager::ID_TIMER, -1);
}

void HudStandIn::PlaceCameraButtons(const HudFrame* frame)
{
    const HudCameraFacts camera = m_source.Camera();
    // One row at the top of the screen, centred: previous player, the view toggle, next player.
    const float h = 56.0f * m_s, arrow = h, toggle = 300.0f * m_s, gap = 10.0f * m_s, top = 24.0f * m_s;
    // At 1920 x 1080 the toggle starts at 960 - 150 = 810, the left arrow at 810 - 10 - 56 = 744
    // and the right arrow at 810 + 300 + 10 = 1120.
    const float left = m_w * 0.5f - toggle * 0.5f;
    const HudRect toggleRect{left, top, toggle, h};
    // The first two entries share one rectangle; aerialOn picks between them, so they are never
    // shown together.
    m_camera[0] = {camera.aerialView && !camera.aerialOn, toggleRect};
    m_camera[1] = {camera.aerialView && camera.aerialOn, toggleRect};
    m_camera[2] = {camera.otherSides, {left - gap - arrow, top, arrow, h}};
    m_camera[3] = {camera.otherSides, {left + toggle + gap, top, arrow, h}};
    // Clears the whole row, so the loop below registers nothing and CameraSpot fails for every id.
    if (!m_buttonsDrawn)
        m_camera = {};
    // Texts are fetched when a camera button is first needed, then kept. Only the aerial label is
    // tested, so while it comes back empty both are asked for again each frame.
    if (m_aerialLabel.empty() && (camera.aerialView || camera.otherSides)) {
        m_aerialLabel = m_hud.Hooks().Text(AERIAL_VIEW_KEY);
        m_playerLabel = m_hud.Hooks().Text(PLAYER_VIEW_KEY);
    }
    for (size_t i = 0; i < m_camera.size(); ++i) {
        CameraButton& button = m_camera[i];
        if (!button.shown)
            continue;
        const HudRect& r = button.rect;
        // Without a frame no button counts as hovered, and they all fall back to normal.
        const bool over = frame != nullptr && frame->pointerActive && r.Contains(frame->pointerX, frame->pointerY);
        button.state = !over ? HudManager::BUTTON_NORMAL : frame->leftHeld ? HudManager::BUTTON_PRESSED
                                                                           : HudManager::BUTTON_HIGHLIGHTED;
        // The id is the first spot id plus the index, and CameraSpot subtracts it again, so the
        // order of m_camera must match the order of the ids.
        m_hud.Hooks().RegisterHotspot(SPOT_AERIAL_VIEW + int32_t(i), r.x, r.y, r.w, r.h, true);
    }
}

bool HudStandIn::CameraSpot(int32_t id, HudRect& out) const
{
    // The range test has to come first, as it guards the index. On failure out is left untouched.
    if (id < SPOT_AERIAL_VIEW || id > SPOT_NEXT_PLAYER || !m_camera[size_t(id - SPOT_AERIAL_VIEW)].shown)
        return false;
    out = m_camera[size_t(id - SPOT_AERIAL_VIEW)].rect;
    return true;
}

int32_t HudStandIn::ButtonAt(float x, float y) const
{
    // The same conditions under which Update registers the buttons, so a hidden button cannot be
    // hit.
    if (!m_shown || !m_buttonsDrawn)
        return -1;
    if (m_continueRect.Contains(x, y))
        return HudManager::ID_CONTINUE;
    if (m_timer >= 0 && m_timerRect.Contains(x, y))
        return HudManager::ID_TIMER;
    return -1;
}

void HudStandIn::DrawButton(const HudRect& r, int32_t state, bool interrupted, const std::wstring& label)
{
    const HudButtonStyle& style = m_hud.GameControlStyle();
    // Any negative state means inactive; Render passes -1 for this.
    const bool inactive = state < 0;
    const size_t slot = ColourSlot(state, inactive, interrupted);
    const uint32_t bg = OrDefault(style.colours[slot], 0xE0202838);
    if (style.background.loaded && style.background.image) {
        const auto& b = style.borders;
        const auto& t = style.bordersRead;
        qv_Draw2D_NinePatch(r.x, r.y, r.w, r.h, style.background.image, b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3], bg);
        // The second layer is drawn only if its colour has some alpha: 0x00FFFFFF is skipped,
        // 0x40FFFFFF is drawn.
        if (style.addColours[slot] >> 24)
            qv_Draw2D_NinePatch2(r.x, r.y, r.w, r.h, style.background.image, b[0], b[1], b[2], b[3], t[0], t[1], t[2],
                                 t[3], style.addColours[slot]);
    } else {
        qv_Draw2D_Rect(bg, int(r.x), int(r.y), int(r.w), int(r.h), nullptr);
    }
    const size_t fontSlot = std::min<size_t>(slot, 6);
    const uint32_t text = OrDefault(style.fontColours[fontSlot], 0xFFFFFFFF);
    const float scaling = style.fontScaling > 0.0f ? style.fontScaling : 1.0f;
    // The label may fill the width less 30 units, 15 a side: a 300 pixel button at 1080 lines
    // leaves 270.
    DrawCentred(style.font, scaling * m_s * 2.4f, text, label, r.x + r.w * 0.5f, r.y + r.h * 0.5f, r.w - 30.0f * m_s);
}

void HudStandIn::Render()
{
    // The camera buttons: the view toggle labelled by what it does, the arrows by their way. The
    // shared font is left as they found it (its scale and colour), for the texts drawn after.
    if (m_hud.IsLoaded()) {
        // The same choice DrawCentred makes when the style has no font, so the values saved here
        // belong to the font the buttons will change.
        qvFont* font = m_hud.GameControlStyle().font ? m_hud.GameControlStyle().font : qv_Font_GetDefault();
        struct Kept {
            float scaleX = 1.0f, scaleY = 1.0f;
            int preset = 0;
            uint32_t blend = 0;
            std::array<uint32_t, 4> corners{};
        } kept;
        if (font)
            kept = {font->scaleX, font->scaleY, font->preset, font->blend, {font->corners[0], font->corners[1], font->corners[2], font->corners[3]}};
        static const std::wstring previous = L"<", next = L">";
        // In the order of m_camera: entry 0 shows while the aerial view is off and offers it,
        // entry 1 offers the way back.
        const std::wstring* labels[] = {&m_aerialLabel, &m_playerLabel, &previous, &next};
        for (size_t i = 0; i < m_camera.size(); ++i)
            if (m_camera[i].shown)
                DrawButton(m_camera[i].rect, m_camera[i].state, false, *labels[i]);
        if (font) {
            font->scaleX = kept.scaleX, font->scaleY = kept.scaleY;
            font->preset = kept.preset, font->blend = kept.blend;
            std::copy(kept.corners.begin(), kept.corners.end(), font->corners);
        }
    }
    if (m_shown && m_buttonsDrawn && m_hud.IsLoaded()) {
        // The illegal declarations (3 and 6) are drawn inactive; pressing still asks the rules.
        const int32_t* word = m_hud.GetButtonState(HudManager::ID_CONTINUE);
        const bool illegal = m_gameControl == 3 || m_gameControl == 6;
        // A missing state word counts as 0. The illegal case changes only the colours, as the
        // label still comes from m_gameControl.
        DrawButton(m_continueRect, illegal ? -1 : (word ? *word : 0), false, ContinueLabel());
        if (m_timer >= 0) {
            const int32_t* timerWord = m_hud.GetButtonState(HudManager::ID_TIMER);
            // A timer state of 1 selects the interrupted colours, slots 4 to 6.
            DrawButton(m_timerRect, timerWord ? *timerWord : 0, m_timer == 1, TimerLabel());
        }
    }
    // The prompt legend: bottom left, one line a prompt, the newest last.
    const float line = 34.0f * m_s;
    // Starts high enough for the last line to end 40 units above the bottom. Three prompts at 1080
    // lines start at 1080 - 40 - 102 = 938, then 972 and 1006.
    float y = m_h - 40.0f * m_s - line * float(m_legend.size());
    for (const std::wstring& text : m_legend) {
        qv_Draw2D_Rect(0x90101018, int(30.0f * m_s), int(y), int(360.0f * m_s), int(line - 4.0f * m_s), nullptr);
        DrawText(nullptr, 1.2f * m_s * 1.5f, 0xFFF0E8D0, text, 40.0f * m_s, y + 4.0f * m_s);
        y += line;
    }
    if (!m_playersDrawn) return;
    // Life totals: one panel a player down the left edge.
    float py = 40.0f * m_s;
    for (const HudStandInPlayer& p : m_players) {
        qv_Draw2D_Rect(0xC0182030, int(30.0f * m_s), int(py), int(300.0f * m_s), int(80.0f * m_s), nullptr);
        DrawText(nullptr, 1.2f * m_s * 1.5f, 0xFFE0E0E0, p.name, 44.0f * m_s, py + 8.0f * m_s);
        std::wstring life = std::to_wstring(p.life);
        // A life of 20 with 3 poison reads "20  (3 poison)"; without poison the number stands
        // alone.
        if (p.poison > 0)
            life += L"  (" + std::to_wstring(p.poison) + L" poison)";
        DrawText(nullptr, 1.6f * m_s * 1.5f, p.life > 0 ? 0xFFFFFFFF : 0xFFFF6060, life,
                 44.0f * m_s, py + 30.0f * m_s);
        // A panel of 80 plus a gap of 12. MulliganBar repeats this step and the starting 40, so
        // change them together.
        py += 92.0f * m_s;
    }
    // A deciding seat's mulligan timer: a bar along its panel's foot that fades in as the time
    // runs (the timer's alpha).
    for (size_t i = 0; i < m_players.size(); ++i) {
        const HudRect bar = MulliganBar(i);
        if (bar.w <= 0.0f)
            continue;
        // Clamped before the cast, because converting a negative float to unsigned is undefined
        // and a value above 255 would lose its high bits in the shift. An alpha of 128 gives
        // 0x80FFB040.
        const uint32_t alpha = uint32_t(std::clamp(m_players[i].mulliganAlpha, 0.0f, 255.0f));
        qv_Draw2D_Rect(0x80000000, int(bar.x), int(bar.y), int(bar.w), int(bar.h), nullptr);
        qv_Draw2D_Rect((alpha << 24) | 0x00FFB040u, int(bar.x), int(bar.y), int(bar.w), int(bar.h), nullptr);
    }
}

HudRect HudStandIn::MulliganBar(size_t index) const
{
    // An empty rectangle, whose zero width Render takes as no bar, covers both a bad index and a
    // seat that is not deciding.
    if (index >= m_players.size() || !m_players[index].deciding)
        return {};
    // For index 1 at 1080 lines the panel runs from 132 to 212, and the bar from 132 + 68 = 200 to
    // 208, just inside its foot.
    const float top = 40.0f * m_s + 92.0f * m_s * float(index);
    return {44.0f * m_s, top + 68.0f * m_s, 272.0f * m_s, 8.0f * m_s};
}

} // namespace GFX
