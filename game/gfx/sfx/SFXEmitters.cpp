/*
 * Works out where an emitter plays, what it pulls towards, when it ends and which pads it shakes,
 * from values passed in. Seat points have to be updated before target slots are filled, because a
 * player's slot copies its seat point as it stands then. The number of filled slots feeds the
 * placement plan, where entry 0 is the emitter itself and later entries are copies. Seat points,
 * slots and the volume fade keep state between calls; the other functions work from their
 * arguments alone.
 */
#include "game/gfx/sfx/SFXEmitters.h"

#include <algorithm>
#include <cmath>

namespace GFX {

// The limits are squared distances, so no root is needed: a distance of 10 gives 100 and a
// strength of 4. The comparisons are strict, so exactly 9 keeps the current strength.
float SFXAttractorStrength(float distanceSq, float current)
{
    if (distanceSq > 160.0f) return 8.0f;
    if (distanceSq > 80.0f) return 4.0f;
    if (distanceSq > 9.0f) return 2.5f;
    return current;
}

// ---- seat points ------------------------------------------------------------------------------
void SFXSeatPoints::Update(int seat, float anchorX, float anchorY, float depth, const SFXScreenToWorld& toWorld)
{
    if (seat < 0 || seat >= SFX_SEATS || !toWorld) return;
    m_seat[static_cast<size_t>(seat)] = toWorld(anchorX, anchorY, depth);
}

bool SFXSeatPoints::UpdateRaised(int seat, float anchorX, float anchorY, const qvV3& camera, const qvV3& tableCentre,
                                 const SFXScreenToWorld& toWorld)
{
    if (seat < 0 || seat >= SFX_SEATS || !toWorld) return false;
    qvV3 toTable;
    qv_V3_Sub(tableCentre, camera, toTable);
    // This overwrites the seat point as well, and it stays overwritten when the level check below
    // returns false.
    Update(seat, anchorX, anchorY, std::sqrt(qv_V3_LengthSq(toTable)), toWorld);
    const qvV3& point = m_seat[static_cast<size_t>(seat)];
    if (point.y == camera.y) return false;
    // With the camera at height 10, the table centre at 0 and the seat point at 5, t = (0 + 0.3 -
    // 10) / (5 - 10) = 1.94, so the raised point lies beyond the seat point. The check above keeps
    // the divisor from being 0.
    const float t = (tableCentre.y + SFX_RAISED_HEIGHT - camera.y) / (point.y - camera.y);
    qvV3 along;
    qv_V3_Sub(point, camera, along);
    qv_V3_Scale(along, t, along);
    qv_V3_Add(camera, along, m_raised[static_cast<size_t>(seat)]);
    return true;
}

// ---- target slots -----------------------------------------------------------------------------
void SFXTargetSlots::Fill(const std::vector<SFXTargetList>& lists, const SFXSeatPoints& seats)
{
    count = 0;
    for (const SFXTargetList& list : lists) {
        if (!list.chosen || list.targets.empty()) continue;
        // Old slots are wiped when a usable list turns up, not before. With no chosen list the
        // count is 0 but the arrays keep their earlier contents, so readers must go by the count.
        if (count == 0) {
            objects.fill(nullptr);
            lumps.fill(nullptr);
            points.fill(qvV3{});
            facing.fill(false);
        }
        for (const SFXTarget& target : list.targets) {
            if (count >= SFX_TARGET_SLOTS) return;
            if (target.object && target.excluded) continue;
            const auto slot = static_cast<size_t>(count++);
            objects[slot] = target.object;
            lumps[slot] = target.object ? target.lump : nullptr;
            points[slot] = target.object ? qvV3{} : seats.Seat(target.seat);
            facing[slot] = !target.object && target.facing;
        }
    }
}

// ---- placement --------------------------------------------------------------------------------
std::vector<SFXPlacement> SFXPlanPlacement(const SFXPlacementFacts& f)
{
    std::vector<SFXPlacement> out;
    const int base = f.targetSlot;
    // The branches are tried in order and the first flag that applies settles the plan: land
    // areas, then the caster, then the targets, then the object's own card or the world root.
    if (f.flags & SFX_EMITTER_ON_OPPONENTS_LAND) {
        for (size_t k = 0; k < f.playersNotLocal.size(); ++k) {
            SFXPlacement p;
            p.parent = SFXParent::LandArea;
            p.player = f.playersNotLocal[k];
            p.targetSlot = base + static_cast<int>(k);
            p.copy = k > 0;
            out.push_back(p);
        }
        return out;
    }
    if (f.flags & SFX_EMITTER_ATTACH_TO_CASTER) {
        if (f.hasCaster) out.push_back({SFXParent::Caster, base, -1, false, false, true, false});
        return out;
    }
    if (f.flags & SFX_EMITTER_PLAY_ON_TARGET) {
        if (f.hasObject && f.code == 82) {
            if (f.hasCombatPartner)
                out.push_back({SFXParent::CombatPartner, base, -1, false, true, true, false});
            else
                out.push_back({SFXParent::WorldRoot, base, -1, false, false, true, false});
            return out;
        }
        const bool viewer = f.viewerActive && f.viewerHasSecondCard;
        int n = std::min(f.targetCount, SFX_TARGET_SLOTS);
        if (n == 0 && viewer) n = 1;
        for (int i = 0; i < n; ++i) {
            const int slot = base + i;
            // With base 28 and 5 targets, slots 28 and 29 are planned and 30 to 32 are dropped.
            if (slot >= SFX_TARGET_SLOTS) continue;
            SFXPlacement p;
            p.targetSlot = slot;
            p.copy = i > 0;
            p.follow = true;
            if (viewer && f.viewerLocation != 1 && f.viewerLocation != 3) {
                p.parent = SFXParent::ViewerCard;
            } else {
                p.parent = SFXParent::TargetSlot;
                p.placeAtSeat1 = viewer;
            }
            out.push_back(p);
        }
        return out;
    }
    SFXPlacement own;
    own.targetSlot = base;
    if (f.hasObject) {
        own.parent = SFXParent::ObjectCard;
        own.follow = true;
        own.keepVisible = f.objectVisible;
    }
    out.push_back(own);
    // The emitter already covers its own slot, so copies begin at 1: three targets from base 0
    // give the emitter on slot 0 and copies on 1 and 2.
    if ((f.flags & SFX_EMITTER_HAS_ATTRACTOR) && f.targetCount > 1) {
        const int n = std::min(f.targetCount, SFX_TARGET_SLOTS);
        for (int i = 1; i < n; ++i) {
            if (base + i >= SFX_TARGET_SLOTS) break;
            SFXPlacement copy = own;
            copy.targetSlot = base + i;
            copy.copy = true;
            out.push_back(copy);
        }
    }
    return out;
}

// ---- finishing ----------------------------------------------------------------------------------
bool SFXEmitterFinished(const SFXFinishFacts& f)
{
    const bool watches = (f.flags & SFX_EMITTER_WATCH_STACK_FOR_END) && !(f.flags & SFX_EMITTER_WAIT_TO_FINISH);
    if (!watches) return f.particlesStopped && f.liveParticles <= 0;
    // An active viewer's timer decides before the stack is looked at, so a missing entry does not
    // end the emitter while the viewer is up.
    if (f.viewerActive) return f.viewerTimerOut;
    if (!f.entryOnStack) return true;
    // A finish time of 0 means no early end. With 0.5, the emitter ends once the response progress
    // reaches 0.5.
    return f.finishTime > 0.0f && f.finishTime <= f.responseProgress;
}

bool SFXRunOutReached(float now, float start, float runOutSeconds)
{
    // An emitter whose run-out was a whole number of frames ended a frame early or late from
    // one run to the next: its end is taken within the clock's rounding.
    return now - start >= runOutSeconds - SFX_CLOCK_SLACK_SECONDS;
}

// ---- sound ------------------------------------------------------------------------------------
void SFXVolumeFade::FadeTo(float from, float to)
{
    // The old fade is finished before the start volume is set; the other way round its end value
    // would overwrite that start volume.
    if (m_fading) m_fade.Finish();
    m_volume = from;
    // The helper writes through the address of m_volume, so this object must not move while a fade
    // runs.
    m_fade.Start(&m_volume, to, SFX_FADE_SECONDS, 0.0f, UTL_EASE_SINE, UTL_EASE_OUT);
    m_fading = true;
}

void SFXVolumeFade::Update(float now)
{
    if (m_fading && !m_fade.Update(now)) m_fading = false;
}

// ---- rumble -----------------------------------------------------------------------------------
std::vector<int> SFXRumblePads(const SFXRumbleFacts& f)
{
    std::vector<int> pads;
    auto rumble = [&](int index) {
        if (index < 0 || static_cast<size_t>(index) >= f.players.size()) return;
        const SFXRumblePlayer& p = f.players[static_cast<size_t>(index)];
        if (!p.localHuman || !p.vibrationOn || p.inputType != SFX_INPUT_PAD || p.pad < 0) return;
        // Two players on one pad, or an attacker and a victim with the same controller, give that
        // pad one entry.
        if (std::find(pads.begin(), pads.end(), p.pad) == pads.end()) pads.push_back(p.pad);
    };
    switch (f.target) {
    case SFXRumbleTarget::Everyone:
        for (size_t i = 0; i < f.players.size(); ++i) rumble(static_cast<int>(i));
        break;
    case SFXRumbleTarget::Caster: rumble(f.caster); break;
    case SFXRumbleTarget::AttackerAndVictim:
        rumble(f.attacker);
        rumble(f.victim);
        break;
    case SFXRumbleTarget::None: break;
    }
    return pads;
}

} // namespace GFX
