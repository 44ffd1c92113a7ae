// TargetingArrows: a fixed pool of ten arrow models, each stretched from a source card to a
// target lump. The player controller keeps one pool for the targets a player is choosing
// (stretched 2.0 across), the board another for what the objects on the table target (1.0).
//
// What a caller must know:
// - Create gives the pool its ten lumps (made by the caller's maker, owned by the pool from then
//   on) and their colour; Release, or the destructor, destroys them.
// - Slot indexes run 0..9; any other index does nothing. A slot is shown while its lump has
//   LUMP_ACTIVE; a shown slot hangs under its source card's lump.
// - Update once a frame with a count: slots 0..count that have a target are aimed at it, every
//   other shown slot is freed, so a count of -1 frees them all.
// - The card lump of an object is asked of the lookup (by default the card model's face root);
//   the pool never reads an object through any other way, and forgets nothing by itself: the
//   duel calls RemoveArrowsOf when an object goes away.
#pragma once

#include "game/gfx/settings/GfxSettings.h"

#include "engine/maths/Matrix.h"

#include <array>
#include <cstdint>
#include <functional>

namespace QV {
class Lump;
}
namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

struct TargetArrow {
    VOR::CObject* source = nullptr; // null while the slot is free
    QV::Lump* arrowLump = nullptr;
    QV::Lump* targetLump = nullptr;
    SettingsColour colour;
};

class TargetingArrows {
public:
    static constexpr int32_t SLOT_COUNT = GfxSettings::ARROW_SLOT_COUNT;
    static constexpr float CONTROLLER_STRETCH = 2.0f;
    static constexpr float BOARD_STRETCH = 1.0f;
    static constexpr const char* ARROW_MODEL = "\\Art_Assets\\Models\\TARGET\\TARGET";
    // Board arrows are taken out of drawing and picking with this flag while free.
    static constexpr uint32_t FREE_FLAG = 0x10000000u;

    enum class Kind { CONTROLLER,
                      BOARD };
    using CardLumpLookup = std::function<QV::Lump*(const VOR::CObject*)>;
    // The lump a targeted player is pointed at (null: no arrow to that player).
    using PlayerLumpLookup = std::function<QV::Lump*(const VOR::CPlayer*)>;

    explicit TargetingArrows(Kind kind, CardLumpLookup lookup = {});
    ~TargetingArrows();
    TargetingArrows(const TargetingArrows&) = delete;
    TargetingArrows& operator=(const TargetingArrows&) = delete;

    // The card model's lump of an object (its face root); null without one.
    static QV::Lump* CardLumpOf(const VOR::CObject* object);

    // Ten lumps from the maker (a null one leaves its slot without a model), each with
    // LUMP_POSITION_ONLY, LUMP_NO_PICK over its subtree and hidden, all in the colour.
    void Create(const std::function<QV::Lump*()>& makeLump, const SettingsColour& colour);
    // Destroys every slot's lump and clears the slots.
    void Release();

    // The controller's form: the target is an object (null keeps the stored target).
    void Set(int32_t index, VOR::CObject* source, VOR::CObject* target);
    // The board's form: the target is a lump (null keeps the stored one).
    void SetToLump(int32_t index, VOR::CObject* source, QV::Lump* target);
    void Hide(int32_t index);
    void HideAll();
    // Frees every slot whose source is the object or whose target is the object's card lump.
    void RemoveArrowsOf(const VOR::CObject* object);
    void Update(int32_t count);

    bool Shown(int32_t index) const;
    int32_t ShownCount() const;
    const TargetArrow& Slot(int32_t index) const { return m_slots[size_t(index)]; }
    float Stretch() const { return m_kind == Kind::CONTROLLER ? CONTROLLER_STRETCH : BOARD_STRETCH; }

    // The arrow's matrix at from towards to: the look-at rows (up (0,1,0)) scaled (1, k, d), d
    // the distance; from and to the same point gives the scale alone at from.
    static qvM34 AimMatrix(const qvV3& from, const qvV3& to, float stretch);
    // The lump's position in the scene: the position row of qv_Lump_GetRelativeMatrix(null, lump).
    static qvV3 ScenePosition(const QV::Lump* lump);

private:
    static bool Valid(int32_t index) { return index >= 0 && index < SLOT_COUNT; }
    QV::Lump* LumpOf(const VOR::CObject* object) const;
    void Attach(TargetArrow& slot, VOR::CObject* source);
    void Free(TargetArrow& slot);

    Kind m_kind;
    CardLumpLookup m_lookup;
    std::array<TargetArrow, SLOT_COUNT> m_slots = {};
};

// Sets the board pool's slots from the duel's stack, bottom entry first: from each entry's object
// to each card its targets name (not itself; cards through the lookup, by default their card
// model's lump) and to each player they name (none without a player lookup), while slots last.
// Answers the slots set; the pool's aiming pass with that count less one frees the rest.
int32_t SetStackArrows(TargetingArrows& board, const VOR::CDuel& duel, const TargetingArrows::CardLumpLookup& cards,
                       const TargetingArrows::PlayerLumpLookup& players);

} // namespace GFX
