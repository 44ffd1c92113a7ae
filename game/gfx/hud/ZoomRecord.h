// ZoomRecord: what one seat has zoomed — the card, the ability of it that is selected, and the
// activator, the small marker that sits on the card beside the selected ability's text and is
// coloured by the record's state. The player controller owns one record per seat, steps through
// the card's activatable abilities with CycleAbility and activates the selected one.
//
// What a caller must know:
// - The record reaches the card, the rules and the board through IZoomRecordHooks; the record
//   itself keeps only indices, so a card that leaves play is dropped by SetCard(nullptr) or
//   Clear, never dereferenced here.
// - Ability indices count every ability of the card in its order; the activatable index counts
//   only activated and utility abilities (kinds 2 and 4); the badge index counts the abilities
//   with a rules text before the selected one (the card model's text entries).
// - Stepping and activating are gated to one every half second per seat; the activation flash
//   lasts one second. Main thread only.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

namespace VOR {
class CObject;
} // namespace VOR

namespace GFX {

// One ability of the zoomed card as the record sees it.
struct ZoomAbility {
    int32_t kind = 0;        // the card data's ability kind (2 activated, 4 utility)
    bool hasText = false;    // it has a text key and its no-text flag is clear: a badge on the card
    bool repeatable = false; // may be activated several times in one go (a pump)
};

// The activator's look and place for one frame.
struct ActivatorPlacement {
    bool onCard = false;                 // hung on the card's model at the badge, else parked
    int32_t badge = -1;                  // the card model's text entry it sits on
    qvV3 position = {0.0f, -5.0f, 0.0f}; // where a parked activator waits: under the table
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

class IZoomRecordHooks {
public:
    virtual ~IZoomRecordHooks() = default;

    virtual float Now() const = 0;
    // ---- the card ------------------------------------------------------------------------------
    virtual int32_t AbilityCount(const VOR::CObject& card) const = 0;
    virtual ZoomAbility Ability(const VOR::CObject& card, int32_t index) const = 0;
    // The rules' availability of the ability for the seat's player (13: available). secondMode is
    // the activation's own check; the stepping uses the plain one.
    virtual int32_t CheckAvailability(const VOR::CObject& card, int32_t index, int32_t seat,
                                      bool secondMode) const = 0;
    virtual int32_t CountAffordableActivations(const VOR::CObject& card, int32_t index) const = 0;
    // ---- the card model's text -------------------------------------------------------------------
    virtual bool BadgeExists(const VOR::CObject& card, int32_t badge) const = 0;
    virtual bool BadgeShown(const VOR::CObject& card, int32_t badge) const = 0;
    virtual void ScrollTextTo(VOR::CObject& /*card*/, int32_t /*badge*/) {}
    virtual void ScrollTextToTop(VOR::CObject& /*card*/) {}
    // ---- the controller, the rules and the network ----------------------------------------------
    virtual void PromptsChanged() {}
    // Table mode 3 outside a network duel: the first other player of the seat's team is busy.
    virtual bool TeamPartnerBusy(int32_t /*seat*/) const { return false; }
    virtual bool MayAct(int32_t /*seat*/) const { return true; }
    // The seat's error box with the player's last refusal.
    virtual void ShowError(int32_t /*seat*/) {}
    // Starts the activation (locally or on the host; a client sends the request); the count is
    // how many times a repeatable ability is paid for, else 0.
    virtual void StartActivation(VOR::CObject& card, int32_t abilityIndex, int32_t count, int32_t seat) = 0;
    // The seat's player has a pump query neither completed nor submitted.
    virtual bool HasOpenPumpQuery(int32_t seat) const = 0;
    virtual void SetQueryCard(VOR::CObject* /*card*/) {}
    virtual void ReturnFocusToTable(int32_t /*seat*/) {}
    // The flash ended: the focus goes to the card's controller (its zoom closed, more info shut).
    virtual void FlashEnded(VOR::CObject& /*card*/) {}
    // Some local human has an open target query and the card has a table placement.
    virtual int32_t TargetQuerySeat(const VOR::CObject& /*card*/) const { return -1; }
    // The activator colours of the settings: off, normal select, locked (alpha always 1).
    virtual void ActivatorColour(int32_t which, float& r, float& g, float& b) const = 0;
};

class ZoomRecord {
public:
    enum State : int32_t {
        STATE_IDLE = 0,   // no ability shown
        STATE_SHOWN = 1,  // the activator sits on the selected ability
        STATE_LOCKED = 5, // an ability chosen from outside (the rules ask about it)
        STATE_FLASH = 6,  // the activation flash
    };
    static constexpr float STEP_SECONDS = 0.5f;
    static constexpr float FLASH_SECONDS = 1.0f;
    static constexpr int32_t AVAILABLE = 13;

    ZoomRecord(int32_t seat, IZoomRecordHooks& hooks) : m_seat(seat), m_hooks(hooks) {}

    void SetCard(VOR::CObject* card);
    int32_t Clear();
    // By plain ability index, or by activatable index; -1 clears the selection.
    void SelectAbility(int32_t index, bool byActivatable);
    void SelectAbilityIfChanged(int32_t index, bool byActivatable);
    // The ability chosen from outside, by its plain index; false when the card has none there.
    bool SelectAbilityObject(int32_t abilityIndex);
    int32_t ResetAbilitySelection();
    // The ability the pointer picked on the HUD is no longer pointed at: the badge and activatable
    // indices go (-1); the ability index, and with it the activator's place, stays.
    void ClearBadgeSelection();
    void CycleAbility(bool backwards);
    bool ActivateSelectedAbility();
    // One frame: colour, flash and placement.
    void Update();

    // The n-th ability's index among the card's activatable abilities, and back (-1 out of range).
    int32_t GetActivatableOrdinal(int32_t activatableIndex) const;
    int32_t GetAbilityOrdinal(int32_t activatableIndex) const;
    static bool IsActivatable(const ZoomAbility& ability) { return ability.kind == 2 || ability.kind == 4; }

    int32_t Seat() const { return m_seat; }
    VOR::CObject* Card() const { return m_card; }
    int32_t AbilityIndex() const { return m_abilityIndex; }
    int32_t BadgeIndex() const { return m_badgeIndex; }
    int32_t ActivatableIndex() const { return m_activatableIndex; }
    int32_t ActivatingAbility() const { return m_activating; }
    int32_t GetState() const { return m_state; }
    float FlashStart() const { return m_flashStart; }
    const ActivatorPlacement& Activator() const { return m_activator; }

private:
    int32_t CountAbilities() const;
    // The card model's text entry of the ability (the text-bearing abilities before it), -1 for
    // an ability without text (the card's default entry).
    int32_t BadgeOf(int32_t abilityIndex) const;
    void EndSelection();
    void PlaceActivator();

    int32_t m_seat;
    IZoomRecordHooks& m_hooks;
    VOR::CObject* m_card = nullptr;
    int32_t m_abilityIndex = -1;
    int32_t m_badgeIndex = -1;
    int32_t m_activatableIndex = -1;
    int32_t m_activating = -1;
    int32_t m_state = STATE_IDLE;
    float m_lastStepTime = -1000.0f;
    float m_flashStart = -1000.0f;
    ActivatorPlacement m_activator;
};

} // namespace GFX
