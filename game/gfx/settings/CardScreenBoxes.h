// Card screen boxes: the on-screen rectangles of the pointer player's cards on the battlefield,
// refreshed once a frame, for picking cards under the pointer or inside a dragged rectangle; and
// per card a snapshot of its placement that tells the renderer which cards have not moved since
// the previous frame.
//
// What a caller must know:
// - A card's model stands for its lump: the snapshot is the model's position and the model of
//   its parent, and the "unmoved" answer (IsUnmoved) is what the renderer's tree flag would say.
// - The facts the rules object does not carry (the duel viewport's projection, the pointer's
//   player, the duel board's active slots, the combat presentation state, the scripts' badge
//   flag, presentation groups) come from an ICardBoxFacts the presentation supplies; without one
//   no card is on screen.
// - Boxes are unscaled pixels: 60 x 40 around a tapped (or attacking, while the combat is
//   presented) card, 40 x 60 otherwise.
// - An entry is keyed by the object and goes when the object's model is released (Forget);
//   CollectCardsAtPoint keeps at most 600 cards and does not allocate.
// - Main thread only.
#pragma once

#include "engine/maths/Vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CCard;

class ICardBoxFacts {
public:
    virtual ~ICardBoxFacts() = default;
    // Projects a world position through the duel viewport; false when it cannot.
    virtual bool WorldToScreen(const qvV3& world, float& x, float& y) const = 0;
    // The player of the controller's pointer.
    virtual const VOR::CPlayer* PointerPlayer() const = 0;
    virtual bool AnyBoardSlotActive() const { return false; }
    virtual int32_t CombatPresentationState() const { return 0; }
    // The flag the card scripts set when they change a card's costs or give it damage prevention
    // or protection (a basic land without it gets no box).
    virtual bool HasBadgeFlag(const VOR::CObject& /*object*/) const { return false; }
    // The card's model belongs to a presentation group of kind 6 of which it is neither object.
    virtual bool HiddenByGroup(const VOR::CObject& /*object*/) const { return false; }
};

struct CardScreenBox {
    bool onScreen = false;
    float screenX = 0.0f, screenY = 0.0f;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    VOR::CObject* object = nullptr;
    const VOR::CPlayer* controller = nullptr;
    const VOR::CObject* topParent = nullptr;
    const VOR::CPlayer* topParentController = nullptr;
    qvV3 lumpPosition = {};
    const CCard* lumpParent = nullptr;
    bool unmoved = false; // the snapshot matched this frame
};

class CardScreenBoxes {
public:
    static constexpr size_t MAX_PICKED = 600;
    static constexpr float WIDE_HALF_W = 30.0f, WIDE_HALF_H = 20.0f;
    static constexpr float TALL_HALF_W = 20.0f, TALL_HALF_H = 30.0f;
    static constexpr int32_t MAX_CHAIN = 64; // a parent chain longer than this is a loop

    void SetFacts(const ICardBoxFacts* facts) { m_facts = facts; }

    // Once a frame per object in the zones. refreshFilter is the settings' second card-filter
    // refresh flag (set: every card counts as moved).
    void Track(VOR::CObject& object, bool refreshFilter);
    void Update();
    bool CollectCardsAtPoint(const qvV2& a, const qvV2& b);
    VOR::CObject* FindCardByLump(const CCard* lump) const;
    bool IsUnmoved(const VOR::CObject* object) const;
    void Forget(const VOR::CObject* object);
    void Clear() { m_boxes.clear(), m_pickedCount = 0; }

    const CardScreenBox* Find(const VOR::CObject* object) const;
    size_t Count() const { return m_boxes.size(); }
    size_t PickedCount() const { return m_pickedCount; }
    VOR::CObject* Picked(size_t i) const { return i < m_pickedCount ? m_picked[i] : nullptr; }

private:
    std::map<const VOR::CObject*, CardScreenBox> m_boxes;
    std::array<VOR::CObject*, MAX_PICKED> m_picked = {};
    size_t m_pickedCount = 0;
    const ICardBoxFacts* m_facts = nullptr;
};

} // namespace GFX
