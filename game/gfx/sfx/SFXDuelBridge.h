// SFXDuelBridge: the card effects of the presented duel. It takes the presentation's effect
// events (IDuelEffects), turns them into the manager's calls, and answers the manager's questions
// about the duel's objects (ISFXWorld): their zones and the zone before, their kicker, owner,
// the stack entry they show and their cards' effect entries.
//
// What a caller must know:
// - Install it with CDuelPresentation::SetEffects for one duel and take it away (or StopAll)
//   when the duel goes; it keeps object pointers only while the rules say they are there.
// - An emitter whose lump cannot count its particles (not drawn yet, or looping) runs out its
//   lump's run-out time after it starts (RUN_OUT_SECONDS without a lump), by SFXRunOutReached:
//   a seeded duel stepped by a fixed frame ends it at the same frame in every run. The particles' own live count decides once a one-shot emitter has been drawn.
// - Targets: an object's current targets are those of the entry the event is about, else of its
//   latest stack entry's data chest. Off the stack they are not known, and a running effect
//   keeps the targets it had.
// - With an overlay (SetOverlay) attackers and blockers get their arrows from the ATTACKING and
//   BLOCKING events, and an arrow goes once its attacker no longer attacks; stack entries get
//   their target markers. With scene assets (SetSceneAssets) started emitters hang under the
//   card, target, caster or land-area lump their placement names, under the scene root given.
// - FaceLeaving must run before a card's lumps go (CardFaces::faceLeaving): every arrow, marker
//   and emitter lump hung in that card's tree comes off it and stays its owner's to delete.
#pragma once

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/sfx/CSFXViewer.h"
#include "game/gfx/sfx/SFXDuelOverlay.h"
#include "game/gfx/sfx/SFXManager.h"
#include "game/gfx/sfx/SFXSceneAssets.h"

#include <functional>
#include <map>
#include <utility>

namespace VOR {
class CStackEntry;
}

namespace GFX {

class SFXDuelBridge : public IDuelEffects, public ISFXWorld {
public:
    static constexpr float RUN_OUT_SECONDS = 1.0f;
    static constexpr uint32_t CODE_BLOCKING = 20;

    explicit SFXDuelBridge(SFXDefinitions& definitions);

    // ---- IDuelEffects -----------------------------------------------------------------------
    void NoteEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                   int32_t toZone) override;
    void NoteStackPopped(VOR::CDuel& duel, int32_t entry) override;
    void ObjectLeaving(VOR::CObject& object) override;
    void Update(float now) override;

    // ---- ISFXWorld --------------------------------------------------------------------------
    SFXObjectFacts Facts(const VOR::CObject* object) const override;
    bool CanPlay(uint32_t modelHash) const override { return m_definitions.FindModel(modelHash) != nullptr; }
    // Alive until RUN_OUT_SECONDS after it was first asked about.
    int LiveParticles(const void* effect, int emitterIndex) const override;
    // Alive until the run-out time after it was first asked about (the lump not drawn yet, or
    // looping): one emission of its emitters and the life of those particles.
    int LiveParticlesWithin(const void* effect, int emitterIndex, float runOutSeconds) const override;
    // The entry on the stack of the duel last seen, with the stack's response progress.
    bool EntryOnStack(int32_t entryId, float& progress) const override;
    bool Targets(const VOR::CObject* object, std::vector<SFXTargetList>& lists) const override;
    bool PlacementFacts(const VOR::CObject* object, SFXPlacementFacts& facts) const override;
    // Where its card model's lump is in the world.
    bool ObjectPosition(const VOR::CObject* object, qvV3& position) const override;
    bool ParentPlayerSeat(const VOR::CObject* object, int& seat) const override;
    // The card the object fights (its blocker, or the attacker it blocks), else the player it
    // attacks.
    bool CombatTarget(const VOR::CObject* object, qvV3& point, int& seat) const override;
    // The duel's players (each local human one with its pad from padOf), the controller (else
    // the owner) of the object as the caster, and for a fighting object the attacker's and its
    // victim's (the blocker's, else the attacked player's) controllers.
    bool RumbleFacts(const VOR::CObject* object, SFXRumbleFacts& facts) const override;
    // A local human player's pad and vibration option; false: it has none (never rumbles).
    std::function<bool(const VOR::CPlayer& player, SFXRumblePlayer& pad)> padOf;

    // ---- the table ----------------------------------------------------------------------------
    // The presentation whose board entries, combat and seat focus the lumps follow (borrowed).
    void SetPresentation(CDuelPresentation* presentation);
    // Arrows and markers on this overlay from now on (null: none); borrowed.
    void SetOverlay(SFXDuelOverlay* overlay);
    // Emitter lumps and sounds through these assets (null: none); borrowed. Their parents are
    // found by ParentLump, under root for the caster and land-area lumps and the world root.
    void SetSceneAssets(SFXSceneAssets* assets, QV::Lump* root);
    // The lump an emitter with this placement hangs under; null: the world root.
    void* ParentLump(const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) const;
    // While the viewer is active its own card's targets are the viewer's: its target card (play
    // locations 0 and 2) or the player in seat 1 (locations 1 and 3). Borrowed; null: none.
    void SetViewer(CSFXViewer* viewer) { m_viewer = viewer; }
    // The object's card lumps (cardRoot, else its model's card lump) go next: every lump of ours
    // comes off them. Returns how many.
    int FaceLeaving(const VOR::CObject& object, QV::Lump* cardRoot = nullptr);

    SFXManager& Manager() { return m_manager; }
    int64_t EventsSeen() const { return m_events; }
    int64_t EffectsStarted() const { return m_started; }
    size_t TrackedObjects() const { return m_objects.size(); }
    void StopAll();

private:
    struct Tracked {
        uint32_t zone = 0;
        uint32_t previousZone = 0;
        std::vector<int32_t> stackIds; // entries of the object on the stack, in push order
        const VOR::CDuel* duel = nullptr;
    };

    void UpdateArrows(const VOR::CObject* object, uint32_t code);
    void ShowSpellMarkers();
    const VOR::CStackEntry* LatestEntry(const VOR::CObject* object) const;

    SFXDefinitions& m_definitions;
    SFXManager m_manager;
    CDuelPresentation* m_presentation = nullptr;
    SFXDuelOverlay* m_overlay = nullptr;
    CSFXViewer* m_viewer = nullptr;
    SFXSceneAssets* m_assets = nullptr;
    QV::Lump* m_root = nullptr;
    std::map<const VOR::CObject*, Tracked> m_objects;
    mutable std::map<std::pair<const void*, int>, float> m_startTimes;
    VOR::CDuel* m_duel = nullptr;                   // the duel of the last event, until StopAll
    const VOR::CDuel* m_prepared = nullptr;         // the duel whose duel-event lumps are loaded
    const VOR::CStackEntry* m_eventEntry = nullptr; // while an event is handed on
    float m_now = 0.0f;
    int64_t m_events = 0;
    int64_t m_started = 0;
};

} // namespace GFX
