// HudManager's frame: the pointer's button states, the item list rebuilt on every render call,
// the ability anchors, the zoom-card panel (fixed buttons, ability buttons, scroll bar) and the
// selection box; the hooks' default drawing through the 2-D queue.
#include "game/gfx/hud/HudManager.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"

#include <algorithm>
#include <cmath>

namespace GFX {

namespace {

// Turns one HudFrame into drawn buttons, pickable hot spots and a fresh item list. Update applies
// the pointer to the state words on both passes; on the render pass it then clears the items, lays
// out the ability rectangles, and draws the panel and the selection box. That order matters,
// because DrawPanelButton takes colours from the state words and ability heights from the
// rectangles. PanelLabel answers the same questions for a script that draws the buttons itself, so
// its conditions must stay in step with DrawPanel and DrawAbilityButtons. Drawing goes through the
// hooks, whose defaults here use the 2-D queue.
constexpr int32_t LABEL_PLAY_CARD = 8, LABEL_CHOOSE_CARD = 9, LABEL_ZOOM_OUT = 11, LABEL_MORE_INFO = 12,
                  LABEL_ROLL_DIE = 13, LABEL_ACTIVATE_ABILITY = 14, LABEL_CAST_USING_ABILITY = 15, LABEL_CLOSE = 16;

// Measuring and drawing both go through this, so a style whose font was not found still uses one
// and the same font for both.
qvFont* FontOrDefault(qvFont* font) { return font ? font : qv_Font_GetDefault(); }

// The play button's label by its action id (play, choose, roll the die, activate); -1 for an id
// the panel shows no play button for.
int32_t PrimaryLabel(int32_t id)
{
    // Id 60 shares the roll-the-die label with the separate button that DrawPanel draws under id
    // 59.
    switch (id) {
    case 44:
    case 52: return LABEL_PLAY_CARD;
    case 48:
    case 51: return LABEL_CHOOSE_CARD;
    case 60: return LABEL_ROLL_DIE;
    case 61: return LABEL_ACTIVATE_ABILITY;
    default: return -1;
    }
}

// The zoom-out button's id closes what holds the card up rather than zooming it out: a
// half-zoomed hand card (46) and the last-played display (57) read "Close".
bool ClosesRatherThanZooms(int32_t zoomOut) { return zoomOut == 46 || zoomOut == 57; }

// The panel's column stands left of the card: the looked-at hand row is open, or the button
// closes the hand's half-zoomed card.
bool PanelShifted(const HudFrame& f, int32_t zoomOut) { return (!f.panel.handRowNormal && f.handOpen) || zoomOut == 46; }

// Only the top byte changes: 0x80FF0000 at 0.5 becomes 0x40FF0000. The clamp keeps the alpha from
// growing past its own value and overflowing the byte.
uint32_t ScaleAlpha(uint32_t colour, float f)
{
    const float a = float(colour >> 24) * std::clamp(f, 0.0f, 1.0f);
    return (uint32_t(std::lround(a)) << 24) | (colour & 0x00FFFFFFu);
}

// The colour slot of a state word: normal, highlight, pressed; anything else inactive.
size_t Slot(int32_t state)
{
    // Both the hidden state and the -1 that DrawPanelButton uses under an info box land in slot 3.
    switch (state) {
    case HudManager::BUTTON_NORMAL: return 0;
    case HudManager::BUTTON_HIGHLIGHTED: return 1;
    case HudManager::BUTTON_PRESSED: return 2;
    default: return 3;
    }
}

} // namespace

// ---- the hooks' default drawing -------------------------------------------------------------------

void IHudManagerHooks::DrawPatch(const HudImage& image, float x, float y, float w, float h,
                                 const std::array<float, 4>& b, const std::array<float, 4>& t, uint32_t colour,
                                 bool additive)
{
    // Without a picture the patch becomes a flat rectangle, and the borders, texels and additive
    // flag play no part.
    if (!image.loaded || !image.image) {
        DrawRect(x, y, w, h, colour);
        return;
    }
    if (additive)
        qv_Draw2D_NinePatch2(x, y, w, h, image.image, b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3], colour);
    else
        qv_Draw2D_NinePatch(x, y, w, h, image.image, b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3], colour);
}

void IHudManagerHooks::DrawImage(const HudImage& image, float x, float y, float w, float h, uint32_t colour)
{
    const uint32_t corners[4] = {colour, colour, colour, colour};
    qv_Draw2D_Image(corners, image.loaded ? image.image : nullptr, x, y, w, h, 0);
}

void IHudManagerHooks::DrawRect(float x, float y, float w, float h, uint32_t colour)
{
    // Position and size are each rounded to whole pixels, halves away from zero: 10.5 becomes 11.
    qv_Draw2D_Rect(colour, int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)), nullptr);
}

float IHudManagerHooks::MeasureLabel(qvFont* font, float scale, const std::wstring& text)
{
    qvFont* f = FontOrDefault(font);
    // The scale stays set on the font after the call, and DrawLabel depends on that. A scale of
    // zero or less counts as 1.
    qv_Font_SetScale(f, scale > 0.0f ? scale : 1.0f);
    return qv_Font_MeasureText(f, 0, text);
}

void IHudManagerHooks::DrawLabel(qvFont* font, float scale, uint32_t colour, const std::wstring& text, float cx, float cy)
{
    qvFont* f = FontOrDefault(font);
    // This call also sets the scale that the text is then drawn at, so it must stay ahead of the
    // draw even if the width came from elsewhere.
    const float width = MeasureLabel(f, scale, text);
    qv_Font_SetColour(f, colour);
    // A font with its ascent measured is centred by the text layer (as the message boxes place
    // their labels); a font without (the built-in one) is placed by its line's top.
    if (f->metrics[0] > 0.0f)
        qv_Text_MeasureTwoFonts(f, nullptr, text, 0x20, cx - width * 0.5f, cy, 0.0f);
    else
        qv_Text_MeasureTwoFonts(f, nullptr, text, 0, cx - width * 0.5f, cy - f->lineHeight * f->scaleY * 0.5f, 0.0f);
}

// ---- the frame --------------------------------------------------------------------------------------

void HudManager::Update(bool drawPass, const HudFrame& f)
{
    // Before the first load m_labels is empty, and DrawPanel indexes it without a check.
    if (!m_loaded)
        return;
    // Comes before any drawing so that the buttons show the state words as this frame's pointer
    // leaves them.
    UpdatePointerStates(f.pointerActive, f.hoveredKind, f.hoveredId, f.leftHeld);
    if (drawPass)
        return;
    // The items, the count and the scroll rectangles describe this frame alone. Without the reset,
    // a button no longer offered would remain in the walk of the items.
    ClearItems();
    m_panelDrawn = 0;
    m_scrollRects = {};
    LayOutAbilities(f);
    DrawPanel(f);
    DrawSelectionBox(f);
}

void HudManager::LayOutAbilities(const HudFrame& f)
{
    // -1 tells readers of the arrow position that no card is zoomed.
    m_arrowX = m_arrowY = -1.0f;
    m_abilityRects = {};
    if (!f.hudPlayer || !f.zoomedCard)
        return;
    const float width = f.cardTextWidth * m_s * m_aspect;
    // i walks all abilities, n only those with text and kind 2 or 4. DrawAbilityButtons and
    // PanelLabel number their slots by the same test; if one changed alone, rectangles, ids and
    // labels would no longer belong together.
    for (int32_t i = 0, n = 0; i < f.abilityCount && n < ABILITY_SLOTS; ++i) {
        const HudAbilityFrame& a = f.abilities[size_t(i)];
        if (!a.hasText || (a.kind != 2 && a.kind != 4))
            continue;
        // An ability without an anchor still uses up its slot but leaves a zero rectangle, which
        // DrawAbilityButtons reads as not anchored.
        if (a.anchored) {
            // The text height plus padding, but at least the style's height. With a text of 40,
            // padding 5, s = 1 and a style height of 44 it is max(50, 44) = 50, so a centre at y =
            // 300 puts the top at 300 - 25 + 5 = 280.
            const float height = std::max(a.textHeight * m_s + 2.0f * m_zoomCard.abilityPadY, m_zoomCard.abilityHeight);
            m_abilityRects[size_t(n)] = {a.x - width * 0.5f, a.y - height * 0.5f + m_zoomCard.abilityPadY, width, height};
        }
        ++n;
    }
    m_arrowX = 1070.0f;
    m_arrowY = 540.0f;
}

void HudManager::DrawPanel(const HudFrame& f)
{
    if (!f.hudPlayer || f.panelBlocked || !f.zoomedCard || f.scriptPlacement)
        return;
    const float W = f.screenWidth, H = f.screenHeight;
    // On a 1920 by 1080 screen with both scale factors 1 the column starts at 1310, 558; when
    // shifted its x is 960 - 330 = 630.
    float x = W * 0.5f + 350.0f * m_s * m_aspect, y = H * 0.5f + 18.0f * m_s;
    if (!f.gamepad) {
        const int32_t primary = GetPlayCardControl(f.panel);
        const int32_t zoomOut = GetZoomOutControl(f.panel);
        const bool shifted = PanelShifted(f, zoomOut);
        if (shifted)
            x = W * 0.5f - 330.0f * m_s * m_aspect;
        const int32_t primaryLabel = PrimaryLabel(primary);
        // y moves on only for a button that is shown, so the column has no gaps: with the play
        // button at 558 the next sits at 608, without it at 558.
        if (primaryLabel >= 0) {
            DrawPanelButton(f, m_labels[size_t(primaryLabel)], primary, &m_primaryState, x, y, shifted);
            y += 50.0f * m_s;
        }
        if (zoomOut >= 0) {
            DrawPanelButton(f, m_labels[size_t(ClosesRatherThanZooms(zoomOut) ? LABEL_CLOSE : LABEL_ZOOM_OUT)], zoomOut, &m_zoomOutState,
                            x, y, shifted);
            y += 50.0f * m_s;
        }
        // The button that closes a half-zoomed hand card (46) rules out more info, whatever the
        // frame offers.
        const int32_t moreInfo = zoomOut == 46 || !f.moreInfoOffered ? -1 : GetMoreInfoControl(f.panel);
        if (moreInfo >= 0) {
            // Keeps the column's x, shifted or not, but passes false: it appears as the slide
            // reaches 1, not as it reaches 0.
            DrawPanelButton(f, m_labels[size_t(LABEL_MORE_INFO)], moreInfo, &m_moreInfoState, x, y, false);
            y += 50.0f * m_s;
        }
        if (f.rollDieOffered) {
            DrawPanelButton(f, m_labels[size_t(LABEL_ROLL_DIE)], 59, &m_rollDieState, x, y, false);
            y += 50.0f * m_s;
        }
    }
    // y carries on below the last fixed button; with a gamepad it is still at its starting height.
    DrawAbilityButtons(f, y);
    DrawScrollBar(f);
}

std::wstring HudManager::PanelLabel(const HudFrame& f, int32_t button, int32_t n, bool& left) const
{
    left = false;
    if (!m_loaded || !f.hudPlayer || f.panelBlocked || !f.zoomedCard || f.scriptPlacement)
        return {};
    const int32_t zoomOut = GetZoomOutControl(f.panel);
    // Set before the gamepad check, so left can be true although the returned label is empty.
    left = PanelShifted(f, zoomOut);
    if (button != PANEL_ABILITY) {
        // The pad has no fixed buttons: its own controls do what they do.
        if (f.gamepad)
            return {};
        int32_t label = -1;
        if (button == PANEL_PLAY)
            label = PrimaryLabel(GetPlayCardControl(f.panel));
        else if (button == PANEL_ZOOM_OUT && zoomOut >= 0)
            label = ClosesRatherThanZooms(zoomOut) ? LABEL_CLOSE : LABEL_ZOOM_OUT;
        else if (button == PANEL_MORE_INFO && zoomOut != 46 && f.moreInfoOffered && GetMoreInfoControl(f.panel) >= 0)
            label = LABEL_MORE_INFO;
        return label >= 0 ? m_labels[size_t(label)] : std::wstring();
    }
    // Ability buttons do not take part in the shift, so the answer found above is withdrawn.
    left = false;
    if (!f.hasZoomRecord || f.abilitiesBlocked || n < 0 || n >= ABILITY_IDS)
        return {};
    // The n-th activatable ability, offered while available with its badge shown.
    for (int32_t i = 0, slot = 0; i < f.abilityCount && i < ABILITY_SLOTS; ++i) {
        const HudAbilityFrame& a = f.abilities[size_t(i)];
        if (!a.hasText || (a.kind != 2 && a.kind != 4))
            continue;
        // The slot is counted whether or not it matches. With kinds 2, 1, 4, all with text, n = 1
        // reaches the third ability and gives the cast-using label.
        if (slot++ != n)
            continue;
        // Ends the search rather than moving on: slot n has been found, and a later ability
        // belongs to another id.
        if (!a.available || !a.badgeExists || !a.badgeShown)
            return {};
        return m_labels[size_t(a.kind == 4 ? LABEL_CAST_USING_ABILITY : LABEL_ACTIVATE_ABILITY)];
    }
    return {};
}

bool HudManager::PanelButtonHighlighted(int32_t button, int32_t n) const
{
    const int32_t* word = button == PANEL_PLAY                                     ? &m_primaryState
                          : button == PANEL_ZOOM_OUT                               ? &m_zoomOutState
                          : button == PANEL_MORE_INFO                              ? &m_moreInfoState
                          : button == PANEL_ABILITY && n >= 0 && n < ABILITY_SLOTS ? &m_abilityStates[size_t(n)]
                                                                                   : nullptr;
    if (!word)
        return false;
    // A word keeps its state after its button went: only a registered item's counts.
    for (const HudItem& item : m_items)
        if (item.state == word)
            return *word == BUTTON_HIGHLIGHTED || *word == BUTTON_PRESSED;
    return false;
}

// Registers the item first and draws only once the button has fully slid in. A fixed button gets a
// patch, an additive patch, a label and one hot spot; an ability button, recognised by its id,
// also gets an add-on image with a hot spot of its own.
void HudManager::DrawPanelButton(const HudFrame& f, const std::wstring& label, int32_t id, int32_t* state, float x,
                                 float y, bool flagged, int32_t extra)
{
    // Under an info box the button takes the inactive colours and an inactive hot spot, while its
    // state word is left alone and shows again once the box is gone.
    const int32_t shown = f.hideInfoBox ? -1 : *state;
    const size_t slot = Slot(shown);
    // A flagged button runs against the slide: at a slide of 0.25 its fade is 0.75, and it is
    // fully in at 0.
    const float fade = flagged ? 1.0f - f.slide : f.slide;
    const HudButtonStyle& st = m_zoomCard;
    const bool ability = id >= ID_ABILITY && id < ID_ABILITY + ABILITY_IDS;
    // Must precede the return below: keys and pad walk the items even while the button slides or a
    // script draws it.
    RegisterItem(state, id, extra);
    if (fade < 1.0f || !m_drawsPanel)
        return;
    // The measure reaches what it needs through one reference, so that the function holding it
    // stays within its own storage: a steady frame allocates nothing.
    const struct {
        IHudManagerHooks& hooks;
        qvFont* font;
        const std::wstring& label;
    } measured{m_hooks, st.font, label};
    // An ability label is fitted to the same 683-unit width that its background is drawn with
    // further down.
    const float fontScale = FitLabelScale([&measured](float k) { return measured.hooks.MeasureLabel(measured.font, k, measured.label); },
                                          st.fontScaling, ability ? 683.0f * m_s * m_aspect : st.width, m_s);
    const uint32_t font = ScaleAlpha(st.fontColours[slot], fade);
    const bool active = fade >= 1.0f && shown >= 0;
    if (!ability) {
        const HudImage& image = slot == 1 ? st.selected : slot == 2 ? st.pressed
                                                                    : st.background;
        // The base patch goes first, as the additive one brightens what is already there.
        m_hooks.DrawPatch(image, x, y, st.width, st.height, st.borders, st.bordersRead, ScaleAlpha(st.colours[slot], fade),
                          false);
        m_hooks.DrawPatch(image, x, y, st.width, st.height, st.borders, st.bordersRead,
                          ScaleAlpha(st.addColours[slot], fade), true);
        m_hooks.DrawLabel(st.font, fontScale, font, label, x + st.width * 0.5f, y + st.height * 0.5f);
        m_hooks.RegisterHotspot(id, x, y, st.width, st.height, active);
        ++m_panelDrawn;
        return;
    }
    const int32_t n = id - ID_ABILITY;
    const std::array<float, 4> r = m_abilityRects[size_t(n)];
    // A slot without an anchor has a zero rectangle and falls back to the style's height.
    const float w = 683.0f * m_s * m_aspect, h = r[3] > 0.0f ? r[3] : st.abilityHeight;
    if (!f.gamepad) {
        m_hooks.DrawPatch(st.ability, x, y, w, h, st.borders, st.bordersRead, ScaleAlpha(st.abilityColours[slot], fade),
                          false);
        m_hooks.DrawPatch(st.ability, x, y, w, h, st.borders, st.bordersRead, ScaleAlpha(st.addColours[slot], fade), true);
    }
    // The add-on stands to the left and overlaps the button by 20 units: with x = 1310, a width of
    // 60 and both factors 1 it spans 1270 to 1330.
    const float ax = x - st.abilityAddWidth + 20.0f * m_s * m_aspect;
    m_hooks.DrawImage(st.abilityAdd, ax, y, st.abilityAddWidth, st.abilityAddHeight,
                      ScaleAlpha(st.abilityAddColours[slot], fade));
    // The add-on's id is the button's plus 10, so ability 64 pairs with 74.
    m_hooks.RegisterHotspot(id + (ID_ABILITY_ADDON - ID_ABILITY), ax, y, st.abilityAddWidth, st.abilityAddHeight, active);
    if (!f.gamepad)
        m_hooks.DrawLabel(st.font, fontScale, font, label, x + w * 0.5f, y + h * 0.5f);
    m_hooks.RegisterHotspot(id, x, y, w, h, active);
    ++m_panelDrawn;
}

void HudManager::DrawAbilityButtons(const HudFrame& f, float& y)
{
    if (!f.hasZoomRecord || f.abilitiesBlocked)
        return;
    const float W = f.screenWidth, H = f.screenHeight;
    // Text taller than its window makes an area over the card pickable under id 40, the id
    // DrawScrollBar also gives the track.
    if (f.textHeight > f.visibleHeight)
        m_hooks.RegisterHotspot(40, W * 0.5f - 315.0f * m_s, H * 0.5f + 130.0f, 630.0f * m_s, 290.0f * m_s,
                                f.slide >= 1.0f);
    const float panelX = W * 0.5f + 350.0f * m_s * m_aspect;
    for (int32_t i = 0, text = 0, n = 0; i < f.abilityCount; ++i) {
        const HudAbilityFrame& a = f.abilities[size_t(i)];
        if (!a.hasText)
            continue;
        // Counts every ability with text, activatable or not, because the item stores the text
        // entry to scroll to. If abilities of kinds 1, 4 and 2 all have text, the last two get
        // entries 1 and 2 but slots 0 and 1.
        const int32_t index = text++;
        if (a.kind != 2 && a.kind != 4)
            continue;
        // Taken before the availability check, so an unavailable ability leaves its id unused and
        // the later ones keep theirs.
        const int32_t slot = n++;
        if (slot >= ABILITY_IDS)
            break; // ids 72 and up are the add-ons
        if (!a.available || !a.badgeExists)
            continue;
        int32_t& state = m_abilityStates[size_t(slot)];
        // With a gamepad the zoom record's selection decides the highlight. A pressed state on an
        // unselected slot is left as it is.
        if (f.gamepad) {
            if (slot == f.selectedAbility)
                state = BUTTON_HIGHLIGHTED;
            else if (state == BUTTON_HIGHLIGHTED)
                state = BUTTON_NORMAL;
        }
        // Comes after the gamepad step so that a badge not shown wins over the highlight. When the
        // badge returns, the button starts from normal.
        if (!a.badgeShown)
            state = BUTTON_HIDDEN;
        else if (state == BUTTON_HIDDEN)
            state = BUTTON_NORMAL;
        // A hidden button keeps its place in the item list but is not drawn and takes no row.
        if (state == BUTTON_HIDDEN) {
            RegisterItem(&state, ID_ABILITY + slot, index);
            continue;
        }
        const std::array<float, 4> r = m_abilityRects[size_t(slot)];
        const bool anchored = r[2] > 0.0f;
        const std::wstring& label = m_labels[size_t(a.kind == 4 ? LABEL_CAST_USING_ABILITY : LABEL_ACTIVATE_ABILITY)];
        // An anchored button sits beside its text on the card; the others stack in the column at
        // y.
        DrawPanelButton(f, label, ID_ABILITY + slot, &state, anchored ? r[0] : panelX, anchored ? r[1] : y, false, index);
        y += 50.0f * m_s;
    }
}

void HudManager::DrawScrollBar(const HudFrame& f)
{
    if (!f.textKind0 || !m_scrollBar.track.loaded || !m_scrollBar.up.loaded || !m_scrollBar.down.loaded ||
        !m_scrollBar.thumb.loaded)
        return;
    const HudScrollBar& b = m_scrollBar;
    const float W = f.screenWidth, H = f.screenHeight;
    // Centred on the screen's middle line, left of the card.
    const float x = W * 0.5f - (350.0f * m_s * m_aspect + 75.0f * m_s), y = H * 0.5f - b.trackHeight * 0.5f;
    // The run between the two arrows: a track of 544 with arrows of 32 leaves 480. The floor of
    // zero covers arrows taller than the track.
    const float freeLength = std::max(0.0f, b.trackHeight - 2.0f * b.arrowHeight);
    HudThumb thumb = ThumbFor(freeLength, f.textHeight, f.visibleHeight, f.textScroll);
    // Id 41 is the thumb's hot spot, registered at the end of this method, so the hover can only
    // come from an earlier registration.
    const bool onThumb = f.pointerActive && f.hoveredKind == ITEM_KIND && f.hoveredId == 41 && f.leftHeld;
    // Runs before the check that the text overflows, so the drag record is updated even in a frame
    // where no bar is drawn.
    UpdateThumbDrag(m_thumbDrag, onThumb, f.pointerY, freeLength, thumb.length, f.textHeight, f.visibleHeight,
                    [this](bool down) { return m_hooks.ScrollTextStep(down); });
    // Update has already zeroed the rectangles, so leaving here reports the bar as not drawn.
    if (f.textHeight <= f.visibleHeight)
        return;
    const float alpha = 255.0f * std::clamp(f.slide, 0.0f, 1.0f);
    // Both colours share the slide's alpha: a slide of 0.5 gives 128, hence 0x80000000 for the
    // track and 0x80FFFFFF for arrows and thumb.
    const uint32_t black = uint32_t(std::lround(alpha)) << 24, white = black | 0x00FFFFFFu;
    const bool active = f.slide >= 1.0f;
    m_scrollRects[0] = {x, y, b.trackWidth, b.trackHeight};
    m_scrollRects[1] = {x, y, b.arrowWidth, b.arrowHeight};
    m_scrollRects[2] = {x, y + b.trackHeight - b.arrowHeight, b.arrowWidth, b.arrowHeight};
    // The thumb's offset counts from the lower edge of the up arrow, not from the top of the
    // track.
    m_scrollRects[3] = {x + 3.0f * m_s, y + b.arrowHeight + thumb.offset, b.thumbWidth, thumb.length};
    m_hooks.DrawImage(b.track, x, y, b.trackWidth, b.trackHeight, black);
    // The pickable strip is 14 units wider than the picture on each side, as it is for the arrows
    // below.
    m_hooks.RegisterHotspot(40, x - 14.0f * m_s, y, b.trackWidth + 28.0f * m_s, b.trackHeight, active);
    for (int32_t i = 1; i <= 2; ++i) {
        const auto& r = m_scrollRects[size_t(i)];
        m_hooks.DrawImage(i == 1 ? b.up : b.down, r[0], r[1], r[2], r[3], white);
        // The up arrow is id 42 and the down arrow 43.
        m_hooks.RegisterHotspot(41 + i, r[0] - 14.0f * m_s, r[1], r[2] + 28.0f * m_s, r[3], active);
    }
    const auto& t = m_scrollRects[3];
    m_hooks.DrawImage(b.thumb, t[0], t[1], t[2], t[3], white);
    m_hooks.RegisterHotspot(41, t[0], t[1], t[2], t[3], active);
}

void HudManager::DrawSelectionBox(const HudFrame& f)
{
    if (!f.pointerActive || !f.leftHeld || f.dragMode != 3)
        return;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    // The pointer may be left of or above the press point. From 300, 200 to 100, 150 the box
    // starts at 100, 150 and measures 200 by 50.
    if (!SelectionRect(f.pressX, f.pressY, f.pointerX, f.pointerY, x, y, w, h))
        return;
    const HudSelectionBoxStyle& st = m_selectionBox;
    // Decided here, so hooks that replace DrawPatch are not handed a selection box without an
    // image.
    if (st.image.loaded && st.image.image)
        m_hooks.DrawPatch(st.image, x, y, w, h, st.borders, st.bordersRead, st.colour, false);
    else
        m_hooks.DrawRect(x, y, w, h, st.colour);
}

} // namespace GFX
