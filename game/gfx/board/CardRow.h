// CardRow: a row of cards a seat looks at, its hand row or its zone-browser row over a pile or a
// list a query offers. The row keeps its cards in display order, the selected index and the fan
// offset that slides the cards as the selection moves. A row over a zone follows the zone every
// frame; a row over a list drops the cards that leave the zone they were in.
//
// What a caller must know:
// - Cards are the presentation's models, borrowed: RemoveCard drops one whose model goes.
// - Update runs once a frame with the game clock; a row with close-when-empty set closes itself
//   when its list is empty after the update.
// - The sounds go through the board's hooks; null hooks play nothing.
#pragma once

#include "game/gfx/board/BoardHooks.h"
#include "game/gfx/board/TransitionHelpers.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;
class GfxSettings;

class CardRow {
public:
    enum State : int32_t {
        STATE_CLOSED = 0,
        STATE_HAND = 1,
        STATE_HAND_HIGHLIGHT = 2,
        STATE_HAND_HIGHLIGHTED = 3,
        STATE_HAND_ZOOM = 4,
        STATE_HAND_UNZOOM = 5,
        STATE_HAND_ZOOMED = 6,
        STATE_HAND_HALF_ZOOM = 7,
        STATE_HAND_HALF_ZOOMED = 8,
        STATE_BROWSER = 9,
    };
    // The rules' play check's answer for a card that may be played now.
    static constexpr int32_t PLAYABLE = 13;
    // Sound events of the row.
    static constexpr int32_t SOUND_SELECT = 36;
    static constexpr int32_t SOUND_MODE_3 = 16;
    static constexpr int32_t SOUND_MODE_4 = 18;
    static constexpr float FAN_SPACING = 0.6f;
    static constexpr float FAN_SECONDS = 0.2f;

    explicit CardRow(IBoardHooks* hooks = nullptr) : m_hooks(hooks) { m_cards.reserve(64); }
    void SetHooks(IBoardHooks* hooks) { m_hooks = hooks; }

    // The row on a player's zone (hand, library, graveyard); false for no player, a zone the
    // player has no list for, or an empty zone.
    bool Begin(VOR::CPlayer* player, int32_t zone, int32_t parameter0 = 0, int32_t parameter1 = 0,
               uint8_t flags = 0);
    // The row over a list of objects (a query's choices); false on an empty list or one with no
    // card model.
    bool Begin(VOR::CPlayer* player, const std::vector<VOR::CObject*>& objects);

    void Update(float now);
    void SetState(int32_t state, GfxSettings* settings);
    // Moves the selection, with the row's sound and fan transition; false for an index off
    // the row.
    bool Select(int32_t index, float now);
    // Raises the play request; refused (false) while the row waits.
    bool RequestPlay();
    // The play attempt of the selected card: the rules' play check (13: playable) and then, on
    // the row's next update, the play itself (on a network client, the request to the host).
    // A refusal goes to the hooks' play error with the rules' reason words. False when there is
    // no card or the play was refused.
    bool TryPlayCard();
    // The card whose play runs on the next update, or null.
    const CCard* PendingPlay() const { return m_pendingPlay; }
    void PlayModeSound() const;
    void RemoveCard(const CCard& card);
    void Close();

    bool IsOpen() const { return state == 6 || state == 8 || state == 14 || state == 16; }
    bool IsWaiting() const { return state == 7 || state == 8 || state == 15 || state == 16; }
    bool IsStateInRanges() const { return (state >= 4 && state <= 8) || (state >= 12 && state <= 16); }
    // Busy while a request is out and the row is not held.
    bool IsBusy() const;
    CCard* GetSelectedCard() const;
    // The share of the fan's slide still to run (1 as it starts, 0 at rest): the row's part of
    // the game's presentation delay.
    float GetFanOffset() const;
    // Where the fan stands this frame, in row units (the selected card at 0).
    float GetFanPosition() const { return m_fanOffset; }
    const std::vector<CCard*>& Cards() const { return m_cards; }

    VOR::CPlayer* player = nullptr;
    int32_t state = STATE_CLOSED;
    int32_t previousState = STATE_CLOSED;
    int32_t selected = 0;
    int32_t zone = 0;
    int32_t zoneParameters[2] = {0, 0};
    uint8_t beginFlags = 0;
    int32_t modeWords[3] = {0, 0, 0};
    bool shown = false;
    bool active = false;
    bool focus = false; // the seat's focus is in this row
    bool opening = false;
    bool requestFlag = false;
    bool holdFlag = false;
    std::array<const void*, 3> requestRefs = {};
    bool focusReturned = false;
    bool closing = false;
    int32_t closeCounter = 0;
    uint8_t closeKind = 0;
    bool closeWhenEmpty = true;

private:
    void CollectZone();
    void StartFan(float now);

    IBoardHooks* m_hooks = nullptr;
    std::vector<CCard*> m_cards;
    std::vector<int32_t> m_listZones; // per card of a list row: the zone it was in
    bool m_list = false;
    float m_fanOffset = 0.0f;
    float m_fanStart = 0.0f;
    float m_fanEnd = 0.0f;
    FloatTransitionHelper m_fan;
    CCard* m_pendingPlay = nullptr;
};

} // namespace GFX
