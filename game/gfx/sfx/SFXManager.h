// SFXManager: plays the card special effects. It keeps the definitions (SFXDefinitions), makes a
// running copy of a definition when a rules event, a card event or a duel event calls for one,
// advances the running effects with every further rules event, and frees them once every
// emitter has started and run out.
//
// What a caller must know:
// - The manager sees the duel through ISFXWorld: the facts of an object it needs (zones, the
//   stack entry it shows, kicker, owner, its cards' effect entries) and the particle side of an
//   emitter (whether its model can play, whether it still has live particles). The presented
//   duel supplies one; tests supply their own.
// - Objects are the rules' objects, used only as keys and handed back to the world.
// - Every played duel-event name that has no definition is skipped with one log line per name.
// - ObjectLeaving takes the object out of every list, so no later event reads it.
// - An emitter whose model cannot play and that has no chain to start it counts as done, so its
//   effect finishes instead of living until StopAll.
// - Lumps and sounds go through ISFXAssets (SetAssets). Without one the manager runs on events
//   alone. With one, a model's lump is loaded once (PrepareForDuel, LoadObjectEffects), every
//   emitter of a definition keeps a clone of it, and every running emitter gets its own clone
//   of that, deleted with the running effect; an emitter without a lump cannot start. The
//   assets object must outlive the manager's lumps: Shutdown (or the destructor) frees them.
#pragma once

#include "engine/maths/Vector.h"
#include "game/gfx/sfx/AttackArrows.h"
#include "game/gfx/sfx/SFXDefinitions.h"
#include "game/gfx/sfx/SFXEmitters.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VOR {
class CObject;
class CCardAbility;
} // namespace VOR

namespace GFX {

struct SFXObjectFacts {
    bool visible = true; // its card model is shown
    uint32_t zone = 0;   // current zone id
    uint32_t previousZone = 0;
    bool kickerPaid = false;
    int32_t ownerSeat = -1;
    int32_t stackEntryId = 0; // the entry whose effects it shows (0: not on the stack)
    bool stackEntryIsAbility = false;
    uint32_t stackAbilityKind = SFX_ANY_ABILITY_KIND;
    std::vector<CardSfxEntry> entries; // of its card and granted abilities
};

struct SFXEventAbility {
    const VOR::CCardAbility* ability = nullptr;
    int32_t index = -1;  // its index in its card
    bool ownCard = true; // it belongs to the object's own card
};

class ISFXWorld {
public:
    virtual ~ISFXWorld() = default;
    virtual SFXObjectFacts Facts(const VOR::CObject* object) const = 0;
    // Whether an emitter of that model can be placed (its lump loads).
    virtual bool CanPlay(uint32_t modelHash) const = 0;
    // Live particles of a running emitter (the effect, its emitter index).
    virtual int LiveParticles(const void* effect, int emitterIndex) const = 0;
    // The same for an emitter whose lump cannot tell, knowing how long its particles take to
    // run out once it plays (ISFXAssets::RunOutSeconds).
    virtual int LiveParticlesWithin(const void* effect, int emitterIndex, float /*runOutSeconds*/) const
    {
        return LiveParticles(effect, emitterIndex);
    }
    // Whether a stack entry is on the duel's stack, with its response progress (0..1) there.
    // A world that does not say leaves it to the manager's own record of pushes and pops.
    virtual bool EntryOnStack(int32_t /*entryId*/, float& progress) const
    {
        progress = 0.0f;
        return false;
    }
    // The object's current targets (its data chest's target lists). False: the world does not
    // know them, and emitters play without target slots (no copies per target).
    virtual bool Targets(const VOR::CObject* /*object*/, std::vector<SFXTargetList>& /*lists*/) const { return false; }
    // Where the object's emitters can go: whether it has a caster and a combat partner, and the
    // duel's players that are not local human players. False: the world does not say, and
    // caster and opponents'-land emitters hang where an emitter of the object's card would.
    virtual bool PlacementFacts(const VOR::CObject* /*object*/, SFXPlacementFacts& /*facts*/) const { return false; }
    // The world position of the object's card model; false when it has none.
    virtual bool ObjectPosition(const VOR::CObject* /*object*/, qvV3& /*position*/) const { return false; }
    // The seat of the object's parent player; false when it has none.
    virtual bool ParentPlayerSeat(const VOR::CObject* /*object*/, int& /*seat*/) const { return false; }
    // While the object fights: what it fights - the card against it (point: its card's
    // position), else a player (seat: that player's seat, the point left to the manager). False
    // when it is not in combat.
    virtual bool CombatTarget(const VOR::CObject* /*object*/, qvV3& /*point*/, int& /*seat*/) const { return false; }
    // Who may rumble for an effect of the object: the duel's players with their pads, and the
    // caster, attacker and victim among them (the target is the manager's). False: no one.
    virtual bool RumbleFacts(const VOR::CObject* /*object*/, SFXRumbleFacts& /*facts*/) const { return false; }
};

// The scene side of the effects: emitter lumps and effect sounds, as opaque handles.
class ISFXAssets {
public:
    virtual ~ISFXAssets() = default;
    // A model's lump from its file, ready to be cloned (its particle emitters scanned, not
    // active); null when it does not load.
    virtual void* LoadModelLump(const std::string& modelFile) = 0;
    // A copy of a lump and everything below it; null when it cannot be made.
    virtual void* CloneLump(void* lump) = 0;
    virtual void DeleteLump(void* lump) = 0;
    // Moves the particle effect of an emitter's lump to a world point.
    virtual void PlaceLump(void* lump, const qvV3& point) = 0;
    // The same at a seat point, the particle object turned to face the seat first (-90 degrees
    // about X, then the camera's turn).
    virtual void PlaceLumpAtSeat(void* lump, const qvV3& point) { PlaceLump(lump, point); }
    // attachToFace: the lump turned to the camera (270 degrees about X, then 90 about Y, then the
    // camera's turn) and set 7 units in front of it, before it hangs.
    virtual void FaceCamera(void* /*lump*/) {}
    // A sound by name, looping or plain, streamed or in memory; null when it does not load.
    virtual void* LoadSound(const std::string& name, bool loops, bool streamed) = 0;
    virtual void ReleaseSound(void* sound) = 0;
    // Hangs a started emitter's lump where its placement says (the object's card, a target's
    // card lump, the world root ...). Every emitter that starts with a lump is hung, its copies
    // each under their own place.
    virtual void Hang(void* /*lump*/, const SFXPlacement& /*placement*/, const VOR::CObject* /*object*/, void* /*targetLump*/) {}
    // A sound that others hold: the manager forgets it without releasing it.
    virtual bool SoundShared(void* /*sound*/) const { return false; }
    // The particles alive on an emitter's lump tree, counting an emitter still emitting as one;
    // -1 when the lump cannot tell (no particle emitter on it, or none drawn yet): the world's
    // answer counts then.
    virtual int LiveParticles(void* /*lump*/) const { return -1; }
    // How long the lump's particle emitters take, from their start, to emit once and let those
    // particles die (the longest of them); -1 when the lump has no particle emitter.
    virtual float RunOutSeconds(void* /*lump*/) const { return -1.0f; }

    // ---- an emitter at run time -----------------------------------------------------------------
    // attachToChild: hangs the lump under the first lump named childName (case ignored) of the
    // placement's parent's tree, depth first; false, with nothing hung, when there is none.
    virtual bool HangUnderChild(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump,
                                const std::string& /*childName*/)
    {
        Hang(lump, placement, object, targetLump);
        return true;
    }
    // Whether the lump pulls its particles towards a point: its own particle emitter or one of
    // its direct children's has an attractor (the child's attractor lump put back at the origin).
    virtual bool ScanAttractors(void* /*lump*/) { return false; }
    // The lump's world position; false when it has none.
    virtual bool LumpPosition(const void* /*lump*/, qvV3& /*position*/) const { return false; }
    // Every attractor emitter of the lump (its own and its direct children's) pulls towards the
    // point, with the strength its squared distance from the lump gives (SFXAttractorStrength).
    virtual void BindAttractors(void* /*lump*/, const qvV3& /*point*/) {}
    // Clears the hidden flag on the lump and everything below it.
    virtual void Reveal(void* /*lump*/) {}
    // Plays a loaded sound on a channel of its own; the channel clears *channelSlot when its
    // sound ends or is stopped. Null when no channel can be had.
    virtual void* PlaySound(void* /*sound*/, void** /*channelSlot*/) { return nullptr; }
    virtual void SetChannelVolume(void* /*channel*/, float /*volume*/) {}
    // Stops a channel (its end clears the slot it was given).
    virtual void StopChannel(void* /*channel*/) {}
    // The game's effects volume, the factor of every effect sound's volume.
    virtual float EffectsVolume() const { return 1.0f; }
    // Starts the emitter's rumble on a pad (each motor whose duration is above 0).
    virtual void RumblePad(int /*pad*/, const SFXInstance& /*emitter*/) {}
};

// The sound of a running emitter: its channel and volume fade, at a fixed address (the channel
// clears the slot when its sound ends). A channel still playing when it goes is stopped.
class SFXEmitterSound {
public:
    explicit SFXEmitterSound(ISFXAssets* assets) : m_assets(assets) {}
    SFXEmitterSound(const SFXEmitterSound&) = delete;
    SFXEmitterSound& operator=(const SFXEmitterSound&) = delete;
    ~SFXEmitterSound() { Stop(); }
    void Stop()
    {
        if (channel && m_assets) m_assets->StopChannel(channel);
        channel = nullptr;
    }
    void* channel = nullptr;
    SFXVolumeFade fade;

private:
    ISFXAssets* m_assets;
};

// A lump the manager owns: deleted through its assets when it goes.
class SFXLump {
public:
    SFXLump() = default;
    SFXLump(ISFXAssets* assets, void* lump) : m_assets(lump ? assets : nullptr), m_lump(lump) {}
    SFXLump(SFXLump&& other) noexcept : m_assets(other.m_assets), m_lump(other.m_lump) { other.m_lump = nullptr; }
    SFXLump& operator=(SFXLump&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_assets = other.m_assets;
            m_lump = other.m_lump;
            other.m_lump = nullptr;
        }
        return *this;
    }
    SFXLump(const SFXLump&) = delete;
    SFXLump& operator=(const SFXLump&) = delete;
    ~SFXLump() { Reset(); }

    void Reset()
    {
        if (m_lump && m_assets) m_assets->DeleteLump(m_lump);
        m_lump = nullptr;
    }
    void* Get() const { return m_lump; }
    explicit operator bool() const { return m_lump != nullptr; }

private:
    ISFXAssets* m_assets = nullptr;
    void* m_lump = nullptr;
};

// One emitter as it plays.
struct SFXRunningEmitter {
    SFXInstance definition;
    SFXLump lump;       // its own clone of the definition emitter's lump (with assets)
    uint32_t state = 0; // SFX_EMITTER_STOPPING, RUNNING, STARTED, SUSPENDED
    int index = 0;
    bool fadingOut = false;
    int targetSlot = 0;
    bool copy = false;                      // made for a further target slot
    qvV3 attractor{};                       // the point its attractors pull towards
    float runOut = -1.0f;                   // its lump's run-out time (-1: not known)
    std::unique_ptr<SFXEmitterSound> sound; // while it has played a sound
};

struct SFXRunningEffect {
    uint32_t hash = 0;
    std::string name;
    const VOR::CObject* object = nullptr;
    const VOR::CCardAbility* ability = nullptr;
    int32_t stackEntryId = -1;
    bool suspended = false;
    int32_t seat = -1; // a player effect's seat
    std::vector<SFXRunningEmitter> emitters;
    std::vector<SFXRunningEmitter> pending; // copies made during a pass, moved to emitters after it
    SFXTargetSlots targets;
    bool targetsKnown = false;
};

class SFXManager {
public:
    // Event codes the manager treats apart.
    enum : uint32_t {
        CODE_ATTACKING = 11,
        CODE_STATE_BASED = 34,
        CODE_TARGETS_CHOSEN = 35,
        CODE_ZONECHANGE_END = 44,
        CODE_CARD_CONSIDERED = 52,
        CODE_PLAYER_CONSIDERED = 53,
        CODE_SPELL_ABOUT_TO_RESOLVE = 79,
        CODE_ABILITY_ABOUT_TO_RESOLVE = 80,
        CODE_COMBAT_DAMAGE_PUSHED = 82,
        ZONE_BATTLEFIELD = 1,
        ZONE_GRAVEYARD = 4,
    };

    SFXManager(SFXDefinitions& definitions, ISFXWorld& world);
    ~SFXManager();
    SFXManager(const SFXManager&) = delete;
    SFXManager& operator=(const SFXManager&) = delete;

    // ---- lumps and sounds -----------------------------------------------------------------------
    // Lumps and sounds from now on (null: none). Set it before the first PrepareForDuel; changing
    // it frees what the previous one made.
    void SetAssets(ISFXAssets* assets);
    // Loads the lumps of the duel-event definitions (a missing definition is skipped).
    void PrepareForDuel();
    // Loads the lumps, or the sounds, of the effects the object's cards name.
    void LoadObjectEffects(const VOR::CObject* object);
    void LoadObjectSounds(const VOR::CObject* object);
    // Deletes the lumps of those effects and of their models; a later load makes them again.
    void ReleaseObjectEffects(const VOR::CObject* object);
    // Deletes the lumps of the duel-event definitions and of their models (with StopAll).
    void ResetDefinitions();
    // Frees everything: running effects, every lump and sound, and the definition store.
    void Shutdown();
    // Moves the particles of every emitter of every running effect of the definition.
    void PlaceEffectsAt(const qvV3& point, uint32_t hash);

    bool ModelLoaded(uint32_t modelHash) const { return m_modelLumps.count(modelHash) != 0; }
    bool EmitterLoaded(uint32_t definitionHash, int emitter) const { return m_emitterLumps.count({definitionHash, emitter}) != 0; }
    size_t LoadedModelCount() const { return m_modelLumps.size(); }
    size_t LoadedEmitterCount() const { return m_emitterLumps.size(); }
    const std::map<std::string, void*>& LoadedSounds() const { return m_sounds; }
    // Bit 0 is set once a sound failed to load ("Could not load sound '...'").
    uint32_t ErrorFlags() const { return m_errorFlags; }

    // ---- events -------------------------------------------------------------------------------
    void OnRulesEvent(uint32_t code, const VOR::CObject* object, const SFXEventAbility& ability, int32_t playerSeat,
                      uint32_t zone, int32_t stackEntryId, bool abilityEntry);
    void OnStackPushed(const VOR::CObject* object, int32_t stackEntryId);
    // With the entry's marker serials, its target markers go and the serials become 0.
    void OnStackPopped(const VOR::CObject* object, int32_t stackEntryId, SFXMarkerSerials* markerSerials = nullptr);
    // The marker serials the manager keeps for a stack entry; null for none.
    const SFXMarkerSerials* EntryMarkerSerials(int32_t stackEntryId) const
    {
        const auto found = m_entrySerials.find(stackEntryId);
        return found == m_entrySerials.end() ? nullptr : &found->second;
    }
    bool StartCombatDamageEffects(const VOR::CObject* object, int amount);
    void StopCombatEffects(const VOR::CObject* object);
    void PlayPlayerEffect(size_t duelEvent, int32_t seat); // CONTINUE, STOP ...
    void PlayBuffEffect(const VOR::CObject* object);
    void PlayNerfEffect(const VOR::CObject* object);
    // Plays a definition the caller holds (the viewer's prepared copy) for the object: a running
    // effect of its name for the object begins again, else a new one is made. Its lumps and
    // sounds load first when they have not (with assets).
    void PlayDefinitionFor(const SFXEffect& definition, const VOR::CObject* object);
    // The stack wait of the object's effects is over (the viewer's timer): their running
    // stack-watching emitters that do not wait to finish stop.
    void EndStackWatch(const VOR::CObject* object);
    // While held (the viewer plays), stack-watching emitters wait for EndStackWatch instead of
    // the stack.
    void HoldStackWatch(bool held) { m_stackWatchHeld = held; }
    void AddSicknessEffect(const VOR::CObject* object);
    void RemoveSicknessEffect(const VOR::CObject* object);
    void ObjectLeaving(const VOR::CObject* object, std::vector<std::unique_ptr<SFXRunningEffect>>* handOver);
    void AttachObjectEffects(const VOR::CObject* object, std::vector<std::unique_ptr<SFXRunningEffect>>& handOver);

    // ---- arrows, markers and seats ---------------------------------------------------------------
    // The table the arrows and markers are made on (null: none are made). With one, an entry
    // finalised on the stack gets a marker per target (targets from ISFXWorld::Targets), kept
    // by serial per entry and removed with the entry's pop.
    void SetOverlayScene(ISFXOverlayScene* scene);
    AttackArrows* Arrows() { return m_arrows.get(); }
    TargetMarkers* Markers() { return m_markers.get(); }
    SFXSeatPoints& SeatPoints() { return m_seats; }
    void SetBoardMode(int mode) { m_boardMode = mode; }

    // ---- frames and duels ---------------------------------------------------------------------
    // One frame at game-clock time now (seconds; negative: the time of the last frame).
    void Update(float now = -1.0f);
    void StopAll();

    // ---- state --------------------------------------------------------------------------------
    const std::vector<std::unique_ptr<SFXRunningEffect>>& Running() const { return m_running; }
    const std::vector<std::unique_ptr<SFXRunningEffect>>& Persistent() const { return m_persistent; }
    const std::vector<const VOR::CObject*>& InPlay() const { return m_inPlay; }
    const std::vector<const VOR::CObject*>& Damaged() const { return m_damaged; }
    size_t SuspendedCount() const;
    size_t CombatCount() const { return m_combat.size(); }
    size_t StackDepth() const { return m_stack.size(); }

private:
    bool StartCardEffects(const VOR::CObject* object, const SFXEventAbility& ability, uint32_t code, int32_t seatFilter,
                          int amount, bool abilityEntry, int32_t stackEntryId);
    bool Triggers(const SFXEffect& d, const SFXObjectFacts& facts, uint32_t code, bool abilityEntry) const;
    void Advance(SFXRunningEffect& effect, uint32_t code, const SFXObjectFacts* facts, uint32_t zone, bool abilityEntry);
    bool SpecMatches(const SFXTriggerSpec& spec, uint32_t code, const SFXObjectFacts* facts, bool abilityEntry,
                     bool spellPushed, bool startedOnce, bool isStart) const;
    std::unique_ptr<SFXRunningEffect> Make(const SFXEffect& d, const VOR::CObject* object);
    void Begin(SFXRunningEffect& effect);
    void StartEmitter(SFXRunningEffect& effect, SFXRunningEmitter& e);
    // Copies of the emitter for the placements after the first, each hung where its own says;
    // they join the effect's pending emitters.
    void MakeCopies(SFXRunningEffect& effect, const SFXRunningEmitter& e, const std::vector<SFXPlacement>& plan);
    // Hangs the emitter's (or a copy's) lump for its placement; false when an attachToChild
    // name is not under its parent.
    bool HangLump(SFXRunningEffect& effect, SFXRunningEmitter& e, const SFXPlacement& placement);
    // The started emitter's sound and rumble.
    void PlayEmitterSound(SFXRunningEmitter& e);
    void Rumble(const SFXRunningEffect& effect, const SFXRunningEmitter& e);
    static void FadeOut(SFXRunningEmitter& e);
    // The per-frame update of an emitter: its sound's fade, then for a running one its
    // attractors or its place at its target.
    void FollowTargets(SFXRunningEffect& effect, SFXRunningEmitter& e);
    // The point of the emitter's target slot; false when it has none this frame.
    // With reveal, the emitter's lump tree loses its hidden flag once the slot has a target.
    bool SlotPoint(SFXRunningEffect& effect, const SFXRunningEmitter& e, qvV3& point, bool reveal = false);
    void StopEmitter(SFXRunningEffect& effect, SFXRunningEmitter& e);
    bool Done(const SFXRunningEffect& effect, const SFXRunningEmitter& e) const;
    // The emitter's own lump's count where it knows, else the world's.
    int LiveParticles(const SFXRunningEffect& effect, const SFXRunningEmitter& e) const;
    const SFXEffect* DuelEvent(size_t index);
    void PlayObjectEffect(size_t duelEvent, const VOR::CObject* object);
    void Forget(const VOR::CObject* object);
    bool Playable(const SFXRunningEmitter& e) const;
    void CheckFinished(SFXRunningEffect& effect);
    void RefreshTargets(SFXRunningEffect& effect);
    static void FlushPending(SFXRunningEffect& effect);
    void LoadDefinitionLumps(const SFXEffect& d);
    void ReleaseDefinitionLumps(const SFXEffect& d);
    void LoadDefinitionSounds(const SFXEffect& d);
    void ReleaseSounds();
    void ReleaseAllLumps();
    template <class Visit>
    void ForEachObjectDefinition(const VOR::CObject* object, Visit visit);

    SFXDefinitions& m_definitions;
    ISFXWorld& m_world;
    std::vector<std::unique_ptr<SFXRunningEffect>> m_running;
    std::vector<SFXRunningEffect*> m_combat;
    std::vector<std::unique_ptr<SFXRunningEffect>> m_persistent;
    struct StackPair {
        const VOR::CObject* object;
        int32_t id;
    };
    std::vector<StackPair> m_stack;
    std::vector<const VOR::CObject*> m_inPlay;
    std::vector<const VOR::CObject*> m_damaged;
    std::set<size_t> m_missingReported;
    ISFXAssets* m_assets = nullptr;
    std::map<uint32_t, SFXLump> m_modelLumps;                   // by model hash
    std::map<std::pair<uint32_t, int>, SFXLump> m_emitterLumps; // by definition hash, emitter
    std::map<std::string, void*> m_sounds;
    uint32_t m_errorFlags = 0;
    bool m_stackWatchHeld = false;
    float m_now = 0.0f;
    SFXSeatPoints m_seats;
    int m_boardMode = 0;
    ISFXOverlayScene* m_overlay = nullptr;
    std::map<int32_t, SFXMarkerSerials> m_entrySerials; // marker serials of each stack entry
    std::unique_ptr<AttackArrows> m_arrows;
    std::unique_ptr<TargetMarkers> m_markers;
};

} // namespace GFX
