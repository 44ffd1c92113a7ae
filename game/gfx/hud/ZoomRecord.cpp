/*
 * Tracks one card and the ability selected on it, and derives the marker's place and colour from
 * that selection and a small state machine. The selection methods set the ability, badge and
 * activatable indices; Update then ends a finished flash, lets PlaceActivator settle the state and
 * colours the marker. Activation starts the flash, and m_flashStart also serves as its repeat gate
 * and as the window in which Update looks for a target query. The card's abilities are asked for
 * through the hooks on each call, so nothing about them is cached except the indices.
 */
#include "game/gfx/hud/ZoomRecord.h"

#include <cmath>

namespace GFX {

int32_t ZoomRecord::CountAbilities() const
{
    return m_card ? m_hooks.AbilityCount(*m_card) : 0;
}

// Counts the abilities with text before this one. With text on abilities 0 and 2 but not on 1,
// ability 2 gives badge 1 and ability 1 gives -1.
int32_t ZoomRecord::BadgeOf(int32_t abilityIndex) const
{
    if (!m_card || abilityIndex < 0 || abilityIndex >= CountAbilities())
        return -1;
    int32_t texts = 0;
    for (int32_t i = 0; i < abilityIndex; ++i)
        texts += m_hooks.Ability(*m_card, i).hasText ? 1 : 0;
    return m_hooks.Ability(*m_card, abilityIndex).hasText ? texts : -1;
}

// Setting the same card again keeps the selection. For a new one the indices are reset before the
// hook runs, so it sees the new card with nothing selected. The state is not touched here;
// PlaceActivator settles it on the next Update.
void ZoomRecord::SetCard(VOR::CObject* card)
{
    if (card == m_card)
        return;
    m_card = card;
    m_abilityIndex = m_badgeIndex = m_activatableIndex = -1;
    m_hooks.PromptsChanged();
}

int32_t ZoomRecord::Clear()
{
    // Has to come before the pointer is dropped, as the hook needs the card.
    if (m_card)
        m_hooks.ScrollTextToTop(*m_card);
    m_card = nullptr;
    m_abilityIndex = m_badgeIndex = m_activatableIndex = -1;
    m_activating = -1;
    m_state = STATE_IDLE;
    PlaceActivator();
    return -1;
}

void ZoomRecord::EndSelection()
{
    m_abilityIndex = m_badgeIndex = m_activatableIndex = -1;
}

// Finds all three indices in one walk, with counters that hold what came before ability i. For
// kinds 1, 2, 4 where the first two have text, activatable index 1 selects ability 2 with badge
// -1, and activatable index 0 selects ability 1 with badge 1. An index that matches nothing leaves
// the selection empty.
void ZoomRecord::SelectAbility(int32_t index, bool byActivatable)
{
    m_badgeIndex = m_activatableIndex = -1;
    if (!m_card || index == -1) {
        m_abilityIndex = -1;
        return;
    }
    const int32_t count = CountAbilities();
    int32_t activatable = 0, texts = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ZoomAbility ability = m_hooks.Ability(*m_card, i);
        const bool isActivatable = IsActivatable(ability);
        if (byActivatable ? (isActivatable && activatable == index) : i == index) {
            m_abilityIndex = i;
            m_badgeIndex = ability.hasText ? texts : -1;
            m_activatableIndex = isActivatable ? activatable : -1;
            return;
        }
        activatable += isActivatable ? 1 : 0;
        texts += ability.hasText ? 1 : 0;
    }
    m_abilityIndex = -1;
}

// The shortcut covers activatable indices only; a plain index is selected again each time. After
// ClearBadgeSelection the stored index is -1, so picking the same ability again restores its
// badge.
void ZoomRecord::SelectAbilityIfChanged(int32_t index, bool byActivatable)
{
    if (!m_card || (byActivatable && index == m_activatableIndex))
        return;
    SelectAbility(index, byActivatable);
}

bool ZoomRecord::SelectAbilityObject(int32_t abilityIndex)
{
    if (!m_card || abilityIndex < 0 || abilityIndex >= CountAbilities()) {
        m_abilityIndex = -1;
        return false;
    }
    SelectAbility(abilityIndex, false);
    // The locked state blocks CycleAbility and ActivateSelectedAbility until it is reset or the
    // selection is lost.
    m_state = STATE_LOCKED;
    return true;
}

int32_t ZoomRecord::ResetAbilitySelection()
{
    if (m_state != STATE_LOCKED)
        return -1;
    m_state = STATE_IDLE;
    EndSelection();
    // Called at once so that the marker is parked without waiting for the next Update.
    PlaceActivator();
    return -1;
}

void ZoomRecord::ClearBadgeSelection()
{
    m_badgeIndex = m_activatableIndex = -1;
}

int32_t ZoomRecord::GetActivatableOrdinal(int32_t activatableIndex) const
{
    return GetAbilityOrdinal(activatableIndex) < 0 ? -1 : activatableIndex;
}

// Walks the abilities and counts the activatable ones: for kinds 1, 2, 4 the activatable index 1
// is ability 2.
int32_t ZoomRecord::GetAbilityOrdinal(int32_t activatableIndex) const
{
    if (!m_card || activatableIndex < 0)
        return -1;
    const int32_t count = CountAbilities();
    for (int32_t i = 0, n = 0; i < count; ++i) {
        if (!IsActivatable(m_hooks.Ability(*m_card, i)))
            continue;
        if (n++ == activatableIndex)
            return i;
    }
    return -1;
}

// Steps through the abilities with "nothing selected" as a stop between the last and the first.
// With three available abilities, going forwards gives 0, 1, 2, none, 0; going backwards from none
// starts at 2.
void ZoomRecord::CycleAbility(bool backwards)
{
    const int32_t count = CountAbilities();
    const float now = m_hooks.Now();
    if (count == 0 || m_state == STATE_FLASH || m_state == STATE_LOCKED || now - m_lastStepTime < STEP_SECONDS)
        return;
    // Recorded before the search, so a step that finds no available ability also uses up the half
    // second.
    m_lastStepTime = now;
    const int32_t start = m_abilityIndex;
    const int32_t d = backwards ? -1 : 1;
    int32_t index = start + d;
    if (index == -1 || index == count) {
        EndSelection();
        return;
    }
    if (index < -1 || index > count)
        index = backwards ? count - 1 : 0; // from no selection: the last (or first) ability
    const int32_t first = index;
    for (;;) {
        const ZoomAbility ability = m_hooks.Ability(*m_card, index);
        // Unavailable abilities are passed over in the direction of travel; running off either end
        // clears the selection.
        if (IsActivatable(ability) && m_hooks.CheckAvailability(*m_card, index, m_seat, false) == AVAILABLE)
            break;
        index += d;
        if (index < 0 || index >= count || index == first) {
            EndSelection();
            return;
        }
    }
    if (index == start) {
        EndSelection();
        return;
    }
    SelectAbility(index, false);
    // Scrolls only for a badge that exists but is out of view, so text already visible does not
    // move.
    if (m_badgeIndex >= 0 && m_hooks.BadgeExists(*m_card, m_badgeIndex) && !m_hooks.BadgeShown(*m_card, m_badgeIndex))
        m_hooks.ScrollTextTo(*m_card, m_badgeIndex);
}

// The result does not say whether an activation started. It is true when the badge is out of view,
// when the press comes within half a second of the last activation, or when the activation opened
// a pump query; a started activation without such a query returns false.
bool ZoomRecord::ActivateSelectedAbility()
{
    if (m_state == STATE_LOCKED || !m_card)
        return false;
    if (m_hooks.TeamPartnerBusy(m_seat))
        return false;
    if (m_badgeIndex < 0 || !m_hooks.BadgeExists(*m_card, m_badgeIndex))
        return false;
    if (!m_hooks.BadgeShown(*m_card, m_badgeIndex))
        return true;
    if (m_abilityIndex < 0 || m_abilityIndex >= CountAbilities())
        return false;
    // Stored before the remaining checks, so it keeps this index even if the activation is refused
    // below.
    m_activating = m_abilityIndex;
    const ZoomAbility ability = m_hooks.Ability(*m_card, m_abilityIndex);
    if (!IsActivatable(ability))
        return false;
    if (m_hooks.CheckAvailability(*m_card, m_abilityIndex, m_seat, true) != AVAILABLE || !m_hooks.MayAct(m_seat)) {
        m_hooks.ShowError(m_seat);
        return false;
    }
    const float now = m_hooks.Now();
    // The flash state itself does not block: a press between 0.5 and 1 second after the last one
    // activates again and restarts the flash.
    if (now - m_flashStart < STEP_SECONDS)
        return true;
    const int32_t count = ability.repeatable ? m_hooks.CountAffordableActivations(*m_card, m_abilityIndex) : 0;
    m_flashStart = now;
    m_state = STATE_FLASH;
    m_hooks.StartActivation(*m_card, m_abilityIndex, count, m_seat);
    if (!m_hooks.HasOpenPumpQuery(m_seat))
        return false;
    m_hooks.SetQueryCard(m_card);
    m_hooks.ReturnFocusToTable(m_seat);
    return true;
}

// Without a selection the marker is parked and a locked or shown state falls back to idle, while a
// flash is left to run out. With one, idle becomes shown; locked and flash are kept.
void ZoomRecord::PlaceActivator()
{
    if (m_abilityIndex < 0 || !m_card) {
        m_activator.onCard = false;
        m_activator.badge = -1;
        m_activator.position = {0.0f, -5.0f, 0.0f};
        if (m_state != STATE_FLASH)
            m_state = STATE_IDLE;
        return;
    }
    if (m_state == STATE_IDLE)
        m_state = STATE_SHOWN;
    m_activator.onCard = true;
    // Found from the ability itself: the pointer leaving the HUD drops the badge index, not the
    // activator's place.
    m_activator.badge = BadgeOf(m_abilityIndex);
}

void ZoomRecord::Update()
{
    const float now = m_hooks.Now();
    const float t = now - m_flashStart;
    // Comes before PlaceActivator, so that an ability still selected goes from flash through idle
    // to shown within the same frame.
    if (m_state == STATE_FLASH && t >= FLASH_SECONDS) {
        m_state = STATE_IDLE;
        if (m_card)
            m_hooks.FlashEnded(*m_card);
    }
    PlaceActivator();
    switch (m_state) {
    case STATE_SHOWN:
        m_hooks.ActivatorColour(1, m_activator.r, m_activator.g, m_activator.b);
        break;
    case STATE_LOCKED:
        m_hooks.ActivatorColour(2, m_activator.r, m_activator.g, m_activator.b);
        break;
    case STATE_FLASH: {
        m_hooks.ActivatorColour(1, m_activator.r, m_activator.g, m_activator.b);
        // Dims to black and back over the one-second flash: 1 at t 0, 0.5 at 0.25, 0 at 0.5 and 1
        // again at 1. The formula relies on FLASH_SECONDS being 1.
        const float k = std::fabs(1.0f - 2.0f * t);
        m_activator.r *= k;
        m_activator.g *= k;
        m_activator.b *= k;
        break;
    }
    default:
        m_hooks.ActivatorColour(0, m_activator.r, m_activator.g, m_activator.b);
        break;
    }
    m_activator.a = 1.0f;
    // Tests the time, not the state, so a target query is still picked up when the record was
    // locked during the flash. This repeats each frame of that second while a seat is reported.
    if (m_card && t < FLASH_SECONDS) {
        const int32_t seat = m_hooks.TargetQuerySeat(*m_card);
        if (seat >= 0) {
            m_hooks.SetQueryCard(m_card);
            m_hooks.ReturnFocusToTable(seat);
        }
    }
}

} // namespace GFX
