// AttackArrows and TargetMarkers: the arrow from every attacking card to the player it attacks
// or the card that blocks it, and the marker from a spell's or ability's card to each of its
// targets while it is on the stack. Both are clones of the two target models, placed and
// coloured every frame.
//
// What a caller must know:
// - They see the table through ISFXOverlayScene: cloning, deleting and posing lumps, and the
//   combat and stack facts they need. Tests supply their own.
// - Arrows and markers own their lumps: ObjectLeaving (RemoveOf) deletes those of an object,
//   each once. Clear (the duel's StopAll) forgets them without deleting: their lumps hang under
//   card models, which delete them with the duel's models.
// - A stack entry keeps 10 marker serials. An eleventh marker of an entry is refused with a
//   log line, so that every marker made can be removed with its entry.
#pragma once

#include "game/gfx/sfx/SFXDefinitions.h"
#include "game/gfx/sfx/SFXEmitters.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {
class CObject;
}

namespace GFX {

constexpr size_t SFX_MARKER_SERIALS = 10;
using SFXMarkerSerials = std::array<int32_t, SFX_MARKER_SERIALS>;

enum class SFXCombatState : int { None = 0,
                                  Attacking = 1,
                                  AttackingBlocked = 2,
                                  Blocking = 3 };

class ISFXOverlayScene {
public:
    virtual ~ISFXOverlayScene() = default;
    // ---- lumps ----------------------------------------------------------------------------------
    // A clone of the combat target model (arrows) or of the target model (markers), marked as an
    // effect lump and hung under the parent (the world root for null); null when none is made.
    virtual void* CloneCombatTarget(void* parent) = 0;
    virtual void* CloneTarget(void* parent) = 0;
    virtual void DeleteLump(void* lump) = 0;
    virtual void SetActive(void* lump, bool active) = 0;
    virtual void SetColour(void* lump, const SFXColour& colour) = 0;
    virtual qvV3 Position(void* lump) const = 0;
    // The lump's orientation and scale: its three axes in world space.
    virtual void SetAxes(void* lump, const qvV3& x, const qvV3& y, const qvV3& z) = 0;
    // ---- cards ----------------------------------------------------------------------------------
    virtual void* CardLump(const VOR::CObject* object) const = 0;
    virtual void SetArrowMark(const VOR::CObject* object) = 0;
    virtual void TintDim(const VOR::CObject* object) = 0;
    virtual int32_t Reference(const VOR::CObject* object) const = 0;
    // ---- combat ---------------------------------------------------------------------------------
    virtual SFXCombatState CombatState(const VOR::CObject* object) const = 0;
    virtual int AttackedSeat(const VOR::CObject* attacker) const = 0; // -1: none
    virtual std::vector<const VOR::CObject*> BlockedAttackers(const VOR::CObject* blocker) const = 0;
    virtual size_t CombatListSize(const VOR::CObject* attacker) const = 0;
    // The declaration is over and nobody may act, or the attacker's further combat value is set.
    virtual bool RestoresPlayerArrow(const VOR::CObject* attacker) const = 0;
    // The card a local seat (0, 1) focuses, null for none; whether its model is moving.
    virtual const VOR::CObject* Focus(int localSeat) const = 0;
    virtual bool InTransition(const VOR::CObject* object) const = 0;
    // ---- the stack ------------------------------------------------------------------------------
    virtual bool EntryOnStack(int32_t entryId) const = 0;
    // The entry's current targets (its data chest's chosen target lists).
    virtual std::vector<SFXTarget> EntryTargets(int32_t entryId) const = 0;
};

// An arrow's or marker's axes towards a point: z along the way (scaled by the distance), x level
// (scale 1), y up (scaled by width; for markers by the distance). False when the point is at the
// origin's place (squared distance 0.0001 or less): nothing changes.
bool SFXPointAxes(const qvV3& from, const qvV3& to, float yScale, bool yByDistance, qvV3& x, qvV3& y, qvV3& z);

// Whether an arrow dims, from the judgements of the two local seats' focus (1: a card in combat
// that is not the arrow's; 0: one of the arrow's; -1: nothing to judge).
bool SFXArrowDimmed(int first, int second);

struct AttackArrow {
    const VOR::CObject* attacker = nullptr;
    void* lump = nullptr;
    const VOR::CObject* blocker = nullptr;
    void* blockerLump = nullptr;
    int playerSeat = -1; // the attacked player's seat; -1 for none
    bool toPlayer = false;
    int32_t blockerRef = -1;
    int32_t attackerRef = -1;
    int serial = 0;
    bool active = true;
    bool dimmed = false;
};

class AttackArrows {
public:
    static constexpr float WIDTH = 2.0f;
    static constexpr float WIDE_WIDTH = 3.0f; // board mode 2

    AttackArrows(ISFXOverlayScene& scene, const SFXDefinitions& definitions);

    void Add(const VOR::CObject* attacker, const VOR::CObject* blocker);
    // After a withdrawal: an attacker loses all its arrows; a blocker its arrows, the attacker's
    // arrow to the player coming back where the combat says so.
    void Refresh(const VOR::CObject* object);
    const AttackArrow* Find(const int32_t* blockerRef, int32_t attackerRef) const;
    void Hide(const VOR::CObject* attacker, const VOR::CObject* blocker);
    void Suspend();
    void Resume();
    void Update(const SFXSeatPoints& seats, int boardMode);
    void RemoveOf(const VOR::CObject* object); // lumps deleted
    // The arrow from the attacker to this blocker, its lump deleted; false when there is none.
    bool RemoveBlock(const VOR::CObject* attacker, const VOR::CObject* blocker);
    void Clear(); // lumps left to their card models

    const std::vector<AttackArrow>& Arrows() const { return m_arrows; }

private:
    void UpdateOne(AttackArrow& arrow, const SFXSeatPoints& seats, int boardMode);
    int Judge(const VOR::CObject* focus, const AttackArrow& arrow) const;
    void Erase(size_t index);

    ISFXOverlayScene& m_scene;
    const SFXDefinitions& m_definitions;
    std::vector<AttackArrow> m_arrows;
    int m_serial = 0;
    SFXSeatPoints m_seats; // of the last frame, for placing a new arrow at once
    int m_boardMode = 0;
};

struct TargetMarker {
    const VOR::CObject* source = nullptr;
    void* lump = nullptr;
    const VOR::CObject* target = nullptr;
    void* targetLump = nullptr;
    int targetSeat = -1; // a target player's seat, -1 for none
    bool targetsPlayer = false;
    int serial = 0;
    int32_t stackEntryId = -1;
    bool active = true;
};

class TargetMarkers {
public:
    explicit TargetMarkers(ISFXOverlayScene& scene);

    // For an entry finalised on the stack: one marker per target, its serial kept in the entry's
    // serials. A spell entry's markers start inactive. Returns the markers made.
    int Add(void* parentLump, const VOR::CObject* source, int32_t entryId, bool spellEntry,
            const std::vector<SFXTarget>& targets, SFXMarkerSerials& serials);
    void Activate(const SFXMarkerSerials& serials);
    void Remove(const SFXMarkerSerials& serials);
    void Update(const SFXSeatPoints& seats);
    void RemoveOf(const VOR::CObject* object); // lumps deleted
    void Clear();                              // lumps left to their card models

    const std::vector<TargetMarker>& Markers() const { return m_markers; }
    int Refused() const { return m_refused; }

private:
    void Erase(size_t index);
    void Place(TargetMarker& marker);

    ISFXOverlayScene& m_scene;
    std::vector<TargetMarker> m_markers;
    SFXSeatPoints m_seats;
    int m_serial = 0;
    int m_refused = 0;
};

} // namespace GFX
