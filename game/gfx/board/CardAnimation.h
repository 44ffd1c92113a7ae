// Card event animations: the single entry (PlayCardAnimation) through which the board, the hand
// row and the browser start an animation of a card (played, moved, revealed, shown by the
// computer), recording on the way which card each player and seat was last shown, and the
// dispatcher (CardAnimation::Play) that moves the card model by its transitions.
//
// What a caller must know:
// - The record counts, per frame, the animations of the counted kinds; the query presentation's
//   frame hook clears it (ClearFrame).
// - GetLocalHumanPlayer caches its answer; every presentation teardown clears the cache, so a
//   player of an earlier duel is never handed out.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class GfxSettings;

struct CardAnimationRecord {
    static constexpr int32_t KIND_NONE = 39;
    int32_t kind = KIND_NONE; // the latest kind played
    float speedFactor = 1.0f; // the debug menu's
    int32_t frameCount = 0;   // counted animations this frame
    int32_t totalCount = 0;   // every animation played
    void ClearFrame() { frameCount = 0; }
};

class CardAnimation {
public:
    enum Kind : int32_t {
        KIND_PLAY_FROM_HAND = 4, // the presented kinds: 4, 5, 6, 34, 35
        KIND_CAST = 5,
        KIND_RESOLVE = 6,
        KIND_HAND_TO_ZONE = 27,
        KIND_REVEAL = 34,
        KIND_REVEAL_FROM_LIBRARY = 35,
        KIND_COUNT = 37,
    };
    static constexpr float SECONDS = 0.4f;

    // Runs the animation of kind (0..36) on the card's model towards position: a move over
    // SECONDS scaled by the record's speed factor. False when the card has no model or the kind
    // is out of range.
    static bool Play(VOR::CPlayer* owner, VOR::CPlayer* viewer, CardAnimationRecord& record, VOR::CObject& card,
                     int32_t kind, const qvV3& position);
    // Whether a kind is one the record counts per frame.
    static bool IsCountedKind(int32_t kind);
};

// Starts the animation and records the per-seat cards (playerLastCard, presentedCard, movedCard,
// computerShownCard). Nothing happens for a null owner, viewer or card, or a card with neither a
// controller nor an owner.
void PlayCardAnimation(VOR::CPlayer* owner, VOR::CPlayer* viewer, VOR::CObject* card, GfxSettings& settings,
                       int32_t kind, const qvV3& position, bool flag);

// The duel's first player who plays from this machine (cached; clearCache drops the cache).
VOR::CPlayer* GetLocalHumanPlayer(const VOR::CDuel* duel, bool clearCache = false);
// Drops the cache (the presentation teardown).
void ClearLocalHumanPlayerCache();

} // namespace GFX
