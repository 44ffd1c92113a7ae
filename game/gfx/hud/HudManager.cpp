/*
 * Keeps one state word per HUD button and decides which button is offered and highlighted.
 * Registered items point at those words, so pointer updates and keyboard moves change the same
 * states, and OnButtonControl hands the id of the highlighted item to the hooks. The control
 * getters work apart from this: they turn a snapshot of the game into a control id or code, and
 * GetButtonState links many such ids to their word. The remaining functions do the arithmetic for
 * label fitting, scroll thumbs and the drag rectangle.
 */
#include "game/gfx/hud/HudManager.h"

#include <algorithm>
#include <cmath>

namespace GFX {

HudManager* HudManager::s_instance = nullptr;

namespace {

constexpr int32_t STEP_DECLARE_ATTACKERS = 5;
constexpr int32_t STEP_DECLARE_BLOCKERS = 6;
constexpr int32_t AREA_CRP = 15;
constexpr int32_t STATE_TABLE_NORMAL = 18;

bool HalfZoom(int32_t rowState)
{
    return rowState == 7 || rowState == 8 || rowState == 15 || rowState == 16;
}

bool Playable(int32_t focus)
{
    return focus == 0 || focus == 10;
}

} // namespace

HudManager::HudManager(IHudManagerHooks& hooks) : m_hooks(hooks)
{
    s_instance = this;
}

HudManager::~HudManager()
{
    // A later instance may have taken over the pointer, so only the current holder clears it.
    if (s_instance == this)
        s_instance = nullptr;
}

// Several ids share one word because they are variants of one button: when the primary control
// changes from 44 to 61, its highlight carries over. An ability id and its add-on id with the same
// index share a word too. Unmapped ids give nullptr.
int32_t* HudManager::GetButtonState(int32_t id)
{
    switch (id) {
    case 38:
        return &m_timerState;
    case 39:
        return &m_continueState;
    case 44:
    case 48:
    case 51:
    case 52:
    case 60:
    case 61:
        return &m_primaryState;
    case 45:
    case 46:
    case 49:
    case 53:
    case 55:
    case 57:
        return &m_zoomOutState;
    case 47:
    case 50:
    case 54:
    case 56:
    case 58:
        return &m_moreInfoState;
    case 59:
        return &m_rollDieState;
    default:
        break;
    }
    if (id >= ID_ABILITY && id < ID_ABILITY + ABILITY_IDS)
        return &m_abilityStates[size_t(id - ID_ABILITY)];
    if (id >= ID_ABILITY_ADDON && id < ID_ABILITY_ADDON + ABILITY_IDS)
        return &m_abilityStates[size_t(id - ID_ABILITY_ADDON)];
    return nullptr;
}

void HudManager::ClearItems()
{
    m_items.fill(HudItem{});
}

// Takes the first slot whose state is null, so callers must pass a non-null pointer. The pointer
// is stored and not owned, and the word must outlive the registration. Returns false when the
// table is full.
bool HudManager::RegisterItem(int32_t* state, int32_t id, int32_t extra)
{
    for (HudItem& item : m_items) {
        if (item.state)
            continue;
        item = {state, id, ITEM_KIND, extra};
        return true;
    }
    return false;
}

int32_t HudManager::ItemCount() const
{
    int32_t n = 0;
    for (const HudItem& item : m_items)
        n += item.state ? 1 : 0;
    return n;
}

bool HudManager::HasHighlightedItem() const
{
    for (const HudItem& item : m_items)
        if (item.state && (*item.state == BUTTON_HIGHLIGHTED || *item.state == BUTTON_PRESSED))
            return true;
    return false;
}

void HudManager::UpdatePointerStates(bool active, int32_t hoveredKind, int32_t hoveredId, bool leftHeld)
{
    if (!active)
        return;
    std::array<int32_t*, 6 + ABILITY_SLOTS> words = {&m_timerState, &m_continueState, &m_primaryState,
                                                     &m_zoomOutState, &m_moreInfoState, &m_rollDieState};
    for (size_t i = 0; i < m_abilityStates.size(); ++i)
        words[6 + i] = &m_abilityStates[i];
    // An id in range without a word leaves all states as they are, whereas an id out of range or
    // another kind resets them all below.
    int32_t* own = hoveredKind == ITEM_KIND && hoveredId >= 37 && hoveredId <= 86 ? GetButtonState(hoveredId) : nullptr;
    if (hoveredKind != ITEM_KIND || hoveredId < 37 || hoveredId > 86) {
        for (int32_t* w : words)
            *w = BUTTON_NORMAL;
        return;
    }
    if (!own)
        return;
    const int32_t next = leftHeld ? BUTTON_PRESSED : BUTTON_HIGHLIGHTED;
    // The other words are cleared only on the step from normal to highlighted. Pressing or
    // releasing on the same button touches just its own word.
    if (*own == BUTTON_NORMAL && next == BUTTON_HIGHLIGHTED)
        for (int32_t* w : words)
            if (w != own)
                *w = BUTTON_NORMAL;
    *own = next;
}

void HudManager::MoveHighlight(bool down)
{
    // Occupied slots are packed into a dense list so that empty slots don't interrupt the
    // movement; current and next index this list, not m_items.
    std::array<int32_t, MAX_ITEMS> registered = {};
    int32_t count = 0, current = -1;
    for (int32_t i = 0; i < MAX_ITEMS; ++i) {
        const HudItem& item = m_items[size_t(i)];
        if (!item.state)
            continue;
        if (current < 0 && (*item.state == BUTTON_HIGHLIGHTED || *item.state == BUTTON_PRESSED))
            current = count;
        registered[size_t(count++)] = i;
    }
    if (count == 0)
        return;
    // With no highlight, down starts at the first item and up at the last. Otherwise the move
    // wraps: adding count - 1 steps back without going negative, so with 3 items, up from 0 gives
    // (0 + 2) % 3 = 2.
    int32_t next;
    if (current < 0)
        next = down ? 0 : count - 1;
    else
        next = (current + (down ? 1 : count - 1)) % count;
    // The old highlight must be cleared before the new one is set, because with a single item both
    // are the same word.
    if (current >= 0)
        *m_items[size_t(registered[size_t(current)])].state = BUTTON_NORMAL;
    HudItem& item = m_items[size_t(registered[size_t(next)])];
    const int32_t before = *item.state;
    *item.state = BUTTON_HIGHLIGHTED;
    // Moving up always scrolls the text to the item; moving down does so only if the item was
    // hidden.
    if (!down || before == BUTTON_HIDDEN)
        m_hooks.ScrollTextTo(item.extra);
}

bool HudManager::OnButtonControl()
{
    // The up and down keys move the highlight only outside free look, and count as handled even
    // when no item is registered.
    if (!m_hooks.FreeLook()) {
        if (m_hooks.Released(CONTROL_GAME_KBD_UP)) {
            MoveHighlight(false);
            return true;
        }
        if (m_hooks.Released(CONTROL_GAME_KBD_DOWN)) {
            MoveHighlight(true);
            return true;
        }
    }
    if (!m_hooks.Triggered(CONTROL_GAME_A))
        return false;
    for (const HudItem& item : m_items)
        if (item.state && (*item.state == BUTTON_HIGHLIGHTED || *item.state == BUTTON_PRESSED))
            return m_hooks.HandleControl(item.id);
    return false;
}

// Returns 7 once the duel is over and 0 when there is nothing to declare. Attackers use 4 to 6 and
// blockers 1 to 3: the highest means the check failed, the middle one that nothing is declared,
// the lowest that the declaration stands. Two attackers with a passing check give 4.
int32_t HudManager::GetGameControlState(const GameControlQuery& q, const std::function<bool()>& suggest)
{
    if (q.duelOver)
        return 7;
    if (q.step != STEP_DECLARE_ATTACKERS && q.step != STEP_DECLARE_BLOCKERS) {
        // Resetting to -1 makes the next declare step differ from any real count, so suggest runs
        // afresh even for zero declared.
        m_cachedAttackers = m_cachedBlockers = -1;
        m_cachedCheck = true;
        return 0;
    }
    const bool attackers = q.step == STEP_DECLARE_ATTACKERS;
    // The active team acts in the attackers step and the other team in the blockers step.
    if (q.outOfGame || q.activeTeam != attackers || q.actionWindowOpen || q.presentedCard)
        return 0;
    if (!q.canDeclare)
        return 0;
    int32_t& cached = attackers ? m_cachedAttackers : m_cachedBlockers;
    if (q.declaredCount != cached) {
        cached = q.declaredCount;
        m_cachedCheck = suggest ? suggest() : true;
    }
    if (!m_cachedCheck)
        return attackers ? 6 : 3;
    if (q.declaredCount == 0)
        return attackers ? 5 : 2;
    return attackers ? 4 : 1;
}

int32_t HudManager::GetTimerButtonState(bool canInterrupt, bool clockStopped)
{
    if (canInterrupt)
        return 0;
    return clockStopped ? 1 : -1;
}

// Hand comes first, then browser, then the card under the reticule. A selected hand card that
// yields no control falls through to the later checks. The ids returned all map to m_primaryState.
int32_t HudManager::GetPlayCardControl(const PanelQuery& q)
{
    if (!q.handRowNormal && q.handHasSelected) {
        if (HalfZoom(q.handRowState))
            return 61;
        if (Playable(q.handSelectedFocus) && q.tutorialAcceptsCard)
            return 44;
    }
    if (!q.browserRowNormal && q.queryCardOrAnswering && q.browserSelectedFocus == 0)
        return 48;
    if (q.focusArea == AREA_CRP || q.tableViewCode == STATE_TABLE_NORMAL || q.lastPlayedBySeat)
        return -1;
    if (!q.reticuleCard)
        return -1;
    // A set query card settles the result here, so 52, 60 and 61 can't be reached while it is set.
    if (q.queryCardSet)
        return q.targetAlreadyChosen ? -1 : q.tutorialPromptShown ? 51
                                                                  : -1;
    if (q.reticuleIsLibrary && Playable(q.reticuleCardFocus))
        return 52;
    if (q.tablePlacementKind == 3)
        return q.planeBit ? 60 : 61;
    return -1;
}

int32_t HudManager::GetZoomOutControl(const PanelQuery& q)
{
    if (q.handRowNormal) {
        if (!q.browserRowNormal)
            return 49;
        if (q.focusArea == AREA_CRP)
            return 55;
        if (q.tableViewCode == STATE_TABLE_NORMAL)
            return -1;
        return q.lastPlayedBySeat ? 57 : 53;
    }
    return HalfZoom(q.handRowState) ? 46 : 45;
}

// Tests the areas in the same order as GetZoomOutControl, so both buttons refer to the same area;
// half zoom makes no difference here.
int32_t HudManager::GetMoreInfoControl(const PanelQuery& q)
{
    if (!q.handRowNormal)
        return 47;
    if (!q.browserRowNormal)
        return 50;
    if (q.focusArea == AREA_CRP)
        return 56;
    if (q.tableViewCode == STATE_TABLE_NORMAL)
        return -1;
    return q.lastPlayedBySeat ? 58 : 54;
}

int32_t HudManager::ActivateAbilityButton(const HudAbility* abilities, int32_t count, int32_t n, bool blocked)
{
    // Ids 72 and up are the add-ons of the first ability buttons: the count stops at 9.
    if (blocked || !abilities || n < 0 || n >= ABILITY_IDS)
        return -1;
    // n counts only abilities of kind 2 or 4. With kinds 1, 2, 4 and n = 1, the third entry is
    // chosen and the result is ID_ABILITY + 1. If that entry can't be shown the answer is -1, not
    // the next one.
    for (int32_t i = 0, j = 0; i < count; ++i) {
        const HudAbility& a = abilities[i];
        if (a.kind != 2 && a.kind != 4)
            continue;
        if (j++ != n)
            continue;
        return a.available && a.badgeExists && a.badgeShown ? ID_ABILITY + n : -1;
    }
    return -1;
}

float HudManager::FitLabelScale(const std::function<float(float)>& measure, float scaling, float buttonWidth, float s)
{
    const float limit = buttonWidth - 30.0f * s;
    if (!measure || measure(scaling) <= limit)
        return scaling;
    float k = scaling;
    // Each percentage applies to the original scaling, so a scaling of 2 tries 1.9, then 1.86. If
    // nothing fits, the 1 percent scale is returned.
    for (int32_t percent = 95; percent >= 1; percent -= 2) {
        k = scaling * float(percent) / 100.0f;
        if (measure(k) <= limit)
            break;
    }
    return k;
}

} // namespace GFX

namespace GFX {

HudThumb HudManager::ThumbFor(float freeLength, float textHeight, float visible, float scroll)
{
    const float t = textHeight + 0.00475f;
    HudThumb thumb;
    // Text that fits, or an empty view, gives a thumb as long as the track. Otherwise the length
    // shrinks in proportion: t = 2, visible 0.5 and track 1 give 0.25, and a scroll of 0.75 out of
    // 1.5 puts the offset at 0.375.
    thumb.length = t < visible || visible <= 0.0f ? freeLength : freeLength / (t / visible);
    const float range = t - visible;
    const float share = range > 0.0f ? scroll / range : 0.0f;
    thumb.offset = std::clamp((freeLength - thumb.length) * share, 0.0f, freeLength);
    return thumb;
}

// The first call on the thumb only records the position; later calls turn movement into whole
// scroll steps. Leaving the thumb discards the drag and any partial step.
void HudManager::UpdateThumbDrag(HudThumbDrag& drag, bool onThumb, float pointerY, float freeLength,
                                 float thumbLength, float textHeight, float visible,
                                 const std::function<bool(bool)>& step)
{
    if (!onThumb) {
        drag = {};
        return;
    }
    if (!drag.dragging) {
        drag.dragging = true;
        drag.startY = pointerY;
        drag.accumulated = 0.0f;
        return;
    }
    const float travel = pointerY - drag.startY;
    // Moving the start each time makes travel the distance since the last call, since earlier
    // movement is already in accumulated.
    drag.startY = pointerY;
    const float span = freeLength - thumbLength;
    // A thumb that fills the track has no room to move, and the division below would be by zero.
    if (span <= 0.0f)
        return;
    const float t = textHeight + 0.00475f;
    // Scales thumb travel to text travel, the reverse of the offset worked out in ThumbFor.
    drag.accumulated += travel * (t - visible) * THUMB_FACTOR / span;
    // A fraction is kept for the next call: 2.5 steps make two calls and leave half a step. A
    // refused step drops the rest, so dragging back responds without first working off the excess.
    while (drag.accumulated >= THUMB_STEP) {
        if (!step || !step(true)) {
            drag.accumulated = 0.0f;
            break;
        }
        drag.accumulated -= THUMB_STEP;
    }
    while (drag.accumulated <= -THUMB_STEP) {
        if (!step || !step(false)) {
            drag.accumulated = 0.0f;
            break;
        }
        drag.accumulated += THUMB_STEP;
    }
}

// Works for a drag in any direction: from (5, 8) to (2, 10) gives left 2, top 8, width 3, height
// 2. The outputs are written even when the result is false for a zero width or height.
bool HudManager::SelectionRect(float pressX, float pressY, float x, float y, float& left, float& top, float& w,
                               float& h)
{
    left = std::min(pressX, x);
    top = std::min(pressY, y);
    w = std::fabs(x - pressX);
    h = std::fabs(y - pressY);
    return w > 0.0f && h > 0.0f;
}

} // namespace GFX
