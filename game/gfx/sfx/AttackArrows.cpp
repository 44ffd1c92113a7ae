/*
 * Keeps two lists of lumps that point from card to target: combat arrows from attackers to players
 * or blockers, and markers from stack entries to their targets. Add clones a lump through the
 * scene interface and records it, and each Update aims the active ones with SFXPointAxes. Both
 * lists store the seat points of the last Update, so that Add can aim a new lump without waiting
 * for the next one. Arrows are also dimmed by what the two focus objects have to do with them,
 * while markers are checked against the stack at each Update and erased once their entry or target
 * is gone.
 */
#include "game/gfx/sfx/AttackArrows.h"

#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>

namespace GFX {

// Builds the axes that stretch a lump from one point to the other: x stays unit length, z is as
// long as the distance, y is yScale or the distance. From (0,0,0) to (0,0,4) gives x (1,0,0), z
// (0,0,4) and y (0,4,0) by distance.
bool SFXPointAxes(const qvV3& from, const qvV3& to, float yScale, bool yByDistance, qvV3& x, qvV3& y, qvV3& z)
{
    qvV3 way;
    qv_V3_Sub(to, from, way);
    const float distanceSq = qv_V3_LengthSq(way);
    // Points within 0.01 of each other give no usable direction. The outputs are left unwritten,
    // so callers must skip SetAxes on false, and the lump keeps its last axes.
    if (distanceSq <= 0.0001f) return false;
    const float distance = std::sqrt(distanceSq);
    qvV3 forward;
    qv_V3_Scale(way, 1.0f / distance, forward);
    qvV3 side;
    qv_V3_Cross(qvV3{0, 1, 0}, forward, side);
    const float sideLength = std::sqrt(qv_V3_LengthSq(side));
    if (sideLength < 1e-6f)
        side = qvV3{1, 0, 0}; // straight up or down: any level axis
    else
        qv_V3_Scale(side, 1.0f / sideLength, side);
    qvV3 up;
    qv_V3_Cross(forward, side, up);
    x = side;
    qv_V3_Scale(up, yByDistance ? distance : yScale, y);
    qv_V3_Scale(forward, distance, z);
    return true;
}

// Takes two Judge results. An arrow dims when at least one focus is unrelated to it (1) and
// neither concerns it (0): (1,-1) dims, while (1,0) and (-1,-1) do not.
bool SFXArrowDimmed(int first, int second)
{
    return (first == 1 && second == 1) || (first == 1 && second == -1) || (first == -1 && second == 1);
}

// ---- attack arrows ------------------------------------------------------------------------------
AttackArrows::AttackArrows(ISFXOverlayScene& scene, const SFXDefinitions& definitions) : m_scene(scene), m_definitions(definitions)
{
    m_arrows.reserve(50);
}

// Later entries move down by one, so loops that go on after an erase run from the back.
void AttackArrows::Erase(size_t index)
{
    if (m_arrows[index].lump) m_scene.DeleteLump(m_arrows[index].lump);
    m_arrows.erase(m_arrows.begin() + static_cast<std::ptrdiff_t>(index));
}

void AttackArrows::Add(const VOR::CObject* attacker, const VOR::CObject* blocker)
{
    if (!attacker) return;
    // One arrow to the player per attacker, and none while a blocker's arrow stands in for it
    // (an attack declared again after the blocks keeps the blockers' arrows alone).
    if (!blocker && std::any_of(m_arrows.begin(), m_arrows.end(), [&](const AttackArrow& a) {
            return a.attacker == attacker && (a.toPlayer || a.blocker);
        }))
        return;
    // Cloning comes before any erase: when it fails, the attacker's existing arrows stay as they
    // were.
    void* lump = m_scene.CloneCombatTarget(m_scene.CardLump(attacker));
    if (!lump) return;
    m_scene.SetArrowMark(attacker);
    AttackArrow arrow;
    arrow.attacker = attacker;
    arrow.lump = lump;
    arrow.attackerRef = m_scene.Reference(attacker);
    if (blocker) {
        // A blocker's arrow replaces the attacker's arrow to the player and any earlier arrow for
        // the same pair. Arrows to other blockers stay, so a double block shows two.
        for (size_t i = m_arrows.size(); i-- > 0;)
            if (m_arrows[i].attacker == attacker && (m_arrows[i].toPlayer || m_arrows[i].blocker == blocker)) Erase(i);
        arrow.blocker = blocker;
        arrow.blockerLump = m_scene.CardLump(blocker);
        arrow.blockerRef = m_scene.Reference(blocker);
        m_scene.SetColour(lump, m_definitions.ArrowToBlockerColour());
    } else {
        arrow.toPlayer = true;
        arrow.playerSeat = m_scene.AttackedSeat(attacker);
        m_scene.SetColour(lump, m_definitions.ArrowToPlayerColour());
    }
    arrow.serial = ++m_serial;
    // Must follow SetColour. UpdateOne recolours only when the dimmed state changes, so a bright
    // colour set after it would cover the dim one until the next change.
    UpdateOne(arrow, m_seats, m_boardMode);
    m_arrows.push_back(arrow);
}

void AttackArrows::Refresh(const VOR::CObject* object)
{
    const SFXCombatState state = m_scene.CombatState(object);
    if (state == SFXCombatState::Attacking || state == SFXCombatState::AttackingBlocked) {
        // Every arrow of the attacker goes: one blocked by two creatures has an arrow to each,
        // and a withdrawn attacker points at nothing.
        for (size_t i = m_arrows.size(); i-- > 0;)
            if (m_arrows[i].attacker == object) Erase(i);
    } else if (state == SFXCombatState::Blocking) {
        for (const VOR::CObject* attacker : m_scene.BlockedAttackers(object)) {
            const auto found = std::find_if(m_arrows.begin(), m_arrows.end(),
                                            [&](const AttackArrow& a) { return a.attacker == attacker && a.blocker == object; });
            // The pair's arrow has to go before Add is called, because Add refuses a player arrow
            // while any blocker's arrow of that attacker is left.
            if (found != m_arrows.end()) Erase(static_cast<size_t>(found - m_arrows.begin()));
            if (m_scene.CombatListSize(attacker) == 1 && m_scene.RestoresPlayerArrow(attacker)) Add(attacker, nullptr);
        }
    }
}

// A null blockerRef asks for the arrow to the player. The result points into the vector, so it
// holds only until an arrow is added or erased.
const AttackArrow* AttackArrows::Find(const int32_t* blockerRef, int32_t attackerRef) const
{
    for (const AttackArrow& a : m_arrows)
        if (a.attackerRef == attackerRef && (blockerRef ? (a.blocker && a.blockerRef == *blockerRef) : a.toPlayer)) return &a;
    return nullptr;
}

void AttackArrows::Hide(const VOR::CObject* attacker, const VOR::CObject* blocker)
{
    for (AttackArrow& a : m_arrows)
        if (a.attacker == attacker && (blocker ? a.blocker == blocker : a.toPlayer)) {
            // The record stays, so Add still counts this arrow as present, and UpdateOne passes
            // over it while it is inactive.
            a.active = false;
            m_scene.SetActive(a.lump, false);
            return;
        }
}

void AttackArrows::Suspend()
{
    for (AttackArrow& a : m_arrows) {
        a.active = false;
        m_scene.SetActive(a.lump, false);
    }
}

// Shows every arrow, including one put away by Hide, since both use the same active flag.
void AttackArrows::Resume()
{
    for (AttackArrow& a : m_arrows) {
        a.active = true;
        m_scene.SetActive(a.lump, true);
    }
}

// Answers -1 when the focus has no say (none, out of combat or in transition), 0 when the arrow
// concerns it and 1 when it does not. A blocker is concerned with all arrows of the attackers it
// blocks: if B1 and B2 both block A, focusing B1 gives 0 for the arrow from A to B2.
int AttackArrows::Judge(const VOR::CObject* focus, const AttackArrow& arrow) const
{
    if (!focus) return -1;
    const SFXCombatState state = m_scene.CombatState(focus);
    if (state == SFXCombatState::None || m_scene.InTransition(focus)) return -1;
    if (focus == arrow.attacker || focus == arrow.blocker) return 0;
    if (state == SFXCombatState::Blocking) {
        const auto blocked = m_scene.BlockedAttackers(focus);
        if (std::find(blocked.begin(), blocked.end(), arrow.attacker) != blocked.end()) return 0;
    }
    return 1;
}

void AttackArrows::UpdateOne(AttackArrow& arrow, const SFXSeatPoints& seats, int boardMode)
{
    // Without a blocker's lump or a valid seat there is nothing to aim at, and the dimming is left
    // alone too.
    if (!arrow.active || (!arrow.blockerLump && !(arrow.toPlayer && arrow.playerSeat >= 0))) return;
    const qvV3 target = arrow.blockerLump ? m_scene.Position(arrow.blockerLump) : seats.Raised(arrow.playerSeat);
    qvV3 x, y, z;
    if (SFXPointAxes(m_scene.Position(arrow.lump), target, boardMode == 2 ? WIDE_WIDTH : WIDTH, false, x, y, z))
        m_scene.SetAxes(arrow.lump, x, y, z);
    const bool dim = SFXArrowDimmed(Judge(m_scene.Focus(0), arrow), Judge(m_scene.Focus(1), arrow));
    if (dim) {
        // The cards are tinted on every pass while dim, whereas the arrow's colour is set only
        // when the state flips.
        m_scene.TintDim(arrow.attacker);
        if (arrow.blocker) m_scene.TintDim(arrow.blocker);
    }
    if (dim != arrow.dimmed) {
        arrow.dimmed = dim;
        if (arrow.blocker)
            m_scene.SetColour(arrow.lump, dim ? m_definitions.DimArrowToBlockerColour() : m_definitions.ArrowToBlockerColour());
        else
            m_scene.SetColour(arrow.lump, dim ? m_definitions.DimArrowToPlayerColour() : m_definitions.ArrowToPlayerColour());
    }
}

void AttackArrows::Update(const SFXSeatPoints& seats, int boardMode)
{
    // Kept for Add, which aims its new arrow with these values.
    m_seats = seats;
    m_boardMode = boardMode;
    for (AttackArrow& arrow : m_arrows) UpdateOne(arrow, seats, boardMode);
}

// The object must not be null: arrows to players have no blocker and would all match.
void AttackArrows::RemoveOf(const VOR::CObject* object)
{
    for (size_t i = m_arrows.size(); i-- > 0;)
        if (m_arrows[i].attacker == object || m_arrows[i].blocker == object) Erase(i);
}

bool AttackArrows::RemoveBlock(const VOR::CObject* attacker, const VOR::CObject* blocker)
{
    // The test on blocker keeps a null one from matching an arrow to the player. One match is
    // enough, as Add keeps a single arrow per pair.
    for (size_t i = 0; i < m_arrows.size(); ++i)
        if (m_arrows[i].attacker == attacker && m_arrows[i].blocker == blocker && blocker) {
            Erase(i);
            return true;
        }
    return false;
}

void AttackArrows::Clear()
{
    m_arrows.clear();
    m_serial = 0;
}

// ---- target markers -----------------------------------------------------------------------------
TargetMarkers::TargetMarkers(ISFXOverlayScene& scene) : m_scene(scene) { m_markers.reserve(15); }

int TargetMarkers::Add(void* parentLump, const VOR::CObject* source, int32_t entryId, bool spellEntry,
                       const std::vector<SFXTarget>& targets, SFXMarkerSerials& serials)
{
    int made = 0;
    for (const SFXTarget& target : targets) {
        // A zero marks a free place in the caller's list. Once the list is full, each further
        // target is counted as refused, logged and skipped.
        const auto place = std::find(serials.begin(), serials.end(), 0);
        if (place == serials.end()) {
            ++m_refused;
            qv_ScriptLog_Printf("SFX:: stack entry %d has %zu target markers already; no more are shown", static_cast<int>(entryId),
                                SFX_MARKER_SERIALS);
            continue;
        }
        void* lump = m_scene.CloneTarget(parentLump);
        if (!lump) continue;
        TargetMarker marker;
        marker.source = source;
        marker.lump = lump;
        marker.stackEntryId = entryId;
        marker.serial = ++m_serial;
        if (target.object) {
            void* card = m_scene.CardLump(target.object);
            // An object whose card is the parent lump itself would have a marker of no length. It
            // gets neither target nor player, so Place hides it and the next Update erases it.
            if (card != parentLump) {
                marker.target = target.object;
                marker.targetLump = card;
                m_scene.SetArrowMark(target.object);
            }
        } else {
            marker.targetsPlayer = true;
            marker.targetSeat = target.seat;
        }
        *place = marker.serial;
        // Markers of a spell entry start hidden, and Place leaves them unaimed until Activate has
        // been called with their serials.
        if (spellEntry) {
            marker.active = false;
            m_scene.SetActive(lump, false);
        }
        Place(marker);
        m_markers.push_back(marker);
        ++made;
    }
    if (made > 0 && source) m_scene.SetArrowMark(source);
    return made;
}

void TargetMarkers::Place(TargetMarker& marker)
{
    if (!marker.active) return;
    if (!marker.target && !marker.targetsPlayer) {
        marker.active = false;
        m_scene.SetActive(marker.lump, false);
        return;
    }
    const qvV3 point = marker.targetsPlayer ? m_seats.Raised(marker.targetSeat) : m_scene.Position(marker.targetLump);
    qvV3 x, y, z;
    // The 0.0f is ignored because y goes by distance: a marker spanning 4 is 4 along both y and z
    // but still 1 along x.
    if (SFXPointAxes(m_scene.Position(marker.lump), point, 0.0f, true, x, y, z)) m_scene.SetAxes(marker.lump, x, y, z);
}

void TargetMarkers::Activate(const SFXMarkerSerials& serials)
{
    for (int32_t serial : serials) {
        // Add fills the list from the front, so the first zero ends it. Shown markers are aimed at
        // the next Update.
        if (serial == 0) break;
        for (TargetMarker& m : m_markers)
            if (m.serial == serial) {
                m.active = true;
                m_scene.SetActive(m.lump, true);
            }
    }
}

void TargetMarkers::Erase(size_t index)
{
    if (m_markers[index].lump) m_scene.DeleteLump(m_markers[index].lump);
    m_markers.erase(m_markers.begin() + static_cast<std::ptrdiff_t>(index));
}

void TargetMarkers::Remove(const SFXMarkerSerials& serials)
{
    // The zero test keeps a marker from matching the list's free places. The caller's list is not
    // changed, so its places stay taken until the caller zeroes them.
    for (size_t i = m_markers.size(); i-- > 0;)
        if (m_markers[i].serial != 0 && std::find(serials.begin(), serials.end(), m_markers[i].serial) != serials.end()) Erase(i);
}

void TargetMarkers::Update(const SFXSeatPoints& seats)
{
    m_seats = seats;
    for (size_t i = m_markers.size(); i-- > 0;) {
        TargetMarker& m = m_markers[i];
        if (!m_scene.EntryOnStack(m.stackEntryId)) {
            Erase(i);
            continue;
        }
        const std::vector<SFXTarget> targets = m_scene.EntryTargets(m.stackEntryId);
        // An entry can stay on the stack while its targets change, so the marker must still find
        // its own object, or its player's seat, among the current ones.
        const bool still = std::any_of(targets.begin(), targets.end(), [&](const SFXTarget& t) {
            return (m.target && t.object == m.target) || (m.targetsPlayer && !t.object && t.seat == m.targetSeat);
        });
        if (!still) {
            Erase(i);
            continue;
        }
        Place(m);
    }
}

void TargetMarkers::RemoveOf(const VOR::CObject* object)
{
    for (size_t i = m_markers.size(); i-- > 0;)
        if (m_markers[i].source == object || m_markers[i].target == object) Erase(i);
}

void TargetMarkers::Clear()
{
    m_markers.clear();
    // Numbering restarts at 1, so serial lists filled before this must not be used afterwards:
    // they could match new markers.
    m_serial = 0;
}

} // namespace GFX
