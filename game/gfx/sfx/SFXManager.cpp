/*
 * Plays card and duel effects: it matches rules events to definitions, builds running effects from
 * them, and steps these once a frame until they are done. OnRulesEvent starts new effects through
 * StartCardEffects and then passes the event to the running ones through Advance, while Update
 * ends emitters, moves them after their targets and removes finished effects. m_running owns the
 * effects and m_combat points into it, so an effect must leave m_combat before it is destroyed.
 * m_stack records the pushed entries and decides which effects are held. With assets set, a
 * definition's lumps and sounds must be loaded before it plays, since Make clones lumps that are
 * already there.
 */
#include "game/gfx/sfx/SFXManager.h"

#include "game/gfx/sfx/SFXEmitters.h"

#include "engine/system/Console.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cstdio>

namespace GFX {

namespace {

// An emitter with one of these flags waits for its effect's creation or for another emitter, so
// Triggers does not let a rules event start a definition through it.
constexpr uint32_t CHAINED = SFX_EMITTER_START_ON_STOP | SFX_EMITTER_START_ON_CREATE | SFX_EMITTER_START_ON_START;

template <class List, class Test>
void EraseIf(List& list, Test test)
{
    // remove_if applies the test once to an element and keeps the order of the rest.
    // StopCombatEffects relies on that, as its test also stops emitters.
    list.erase(std::remove_if(list.begin(), list.end(), test), list.end());
}

void AddOnce(std::vector<const VOR::CObject*>& list, const VOR::CObject* object)
{
    if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

bool ZonePairMatches(const SFXTriggerSpec& spec, const SFXObjectFacts& facts)
{
    // The first pair whose destination is the object's present zone gives the answer. A source
    // zone of 0 accepts whatever zone the object came from.
    for (uint32_t i = 0; i < spec.zonePairCount && i < SFX_MAX_ZONE_PAIRS; ++i)
        if (spec.toZones[i] == facts.zone) return spec.fromZones[i] == 0 || spec.fromZones[i] == facts.previousZone;
    return false;
}

} // namespace

SFXManager::SFXManager(SFXDefinitions& definitions, ISFXWorld& world) : m_definitions(definitions), m_world(world)
{
    m_running.reserve(15);
    m_combat.reserve(15);
    m_persistent.reserve(5);
    m_stack.reserve(5);
    m_inPlay.reserve(50);
    m_damaged.reserve(15);
}

SFXManager::~SFXManager()
{
    // Running lumps first, then the definitions' and the models', while the assets still hold.
    StopAll();
    ReleaseAllLumps();
}

// ---- lumps and sounds -----------------------------------------------------------------------------
void SFXManager::SetAssets(ISFXAssets* assets)
{
    // Setting the same assets again must not cut off what is playing. For new assets, everything
    // made by the old ones is given back while m_assets still points at them.
    if (assets == m_assets) return;
    StopAll();
    ReleaseAllLumps();
    m_assets = assets;
}

// Without assets the world alone decides, so effects can run with no lumps. With assets an emitter
// also needs a lump of its own.
bool SFXManager::Playable(const SFXRunningEmitter& e) const
{
    if (!m_world.CanPlay(e.definition.modelHash)) return false;
    return !m_assets || static_cast<bool>(e.lump);
}

// Lumps are kept in two layers: one per model hash, and a clone of it per definition and emitter
// index, from which Make clones again for a running emitter. Lumps already present are skipped, so
// loading twice costs little.
void SFXManager::LoadDefinitionLumps(const SFXEffect& d)
{
    if (!m_assets) return;
    for (size_t i = 0; i < d.emitters.size(); ++i) {
        const SFXInstance& e = d.emitters[i];
        const SFXInstance* model = m_definitions.FindModel(e.modelHash);
        if (!model) continue;
        auto found = m_modelLumps.find(e.modelHash);
        if (found == m_modelLumps.end()) {
            void* lump = m_assets->LoadModelLump(model->modelFile);
            if (!lump) continue; // tried again by the next load
            found = m_modelLumps.emplace(e.modelHash, SFXLump(m_assets, lump)).first;
        }
        const std::pair<uint32_t, int> key{d.hash, static_cast<int>(i)};
        if (m_emitterLumps.count(key)) continue;
        if (void* clone = m_assets->CloneLump(found->second.Get())) m_emitterLumps.emplace(key, SFXLump(m_assets, clone));
    }
}

// The model's lump is dropped even if another definition uses the same model. That definition
// keeps its entries in m_emitterLumps, and the model is loaded again when a later load needs it.
void SFXManager::ReleaseDefinitionLumps(const SFXEffect& d)
{
    for (size_t i = 0; i < d.emitters.size(); ++i) {
        m_emitterLumps.erase({d.hash, static_cast<int>(i)});
        m_modelLumps.erase(d.emitters[i].modelHash);
    }
}

void SFXManager::ReleaseAllLumps()
{
    m_emitterLumps.clear();
    m_modelLumps.clear();
}

// A shared sound belongs to someone else: it leaves the map without being released.
void SFXManager::ReleaseSounds()
{
    for (auto& [name, sound] : m_sounds)
        if (m_assets && !m_assets->SoundShared(sound)) m_assets->ReleaseSound(sound);
    m_sounds.clear();
}

template <class Visit>
void SFXManager::ForEachObjectDefinition(const VOR::CObject* object, Visit visit)
{
    if (!object) return;
    // An entry whose hash has no definition is passed over, so a card may name effects that do not
    // exist.
    const SFXObjectFacts facts = m_world.Facts(object);
    for (const CardSfxEntry& entry : facts.entries)
        if (const SFXEffect* d = m_definitions.Find(entry.hash)) visit(*d);
}

void SFXManager::PrepareForDuel()
{
    for (size_t i = 0; i < SFX_DUEL_EVENTS; ++i)
        if (const SFXEffect* d = m_definitions.Find(m_definitions.DuelEventHash(i))) LoadDefinitionLumps(*d);
}

void SFXManager::LoadObjectEffects(const VOR::CObject* object)
{
    ForEachObjectDefinition(object, [&](const SFXEffect& d) { LoadDefinitionLumps(d); });
}

void SFXManager::LoadDefinitionSounds(const SFXEffect& d)
{
    if (!m_assets) return;
    for (const SFXInstance& e : d.emitters) {
        // Sounds are shared by name, so the first emitter to load a name settles whether it loops
        // or streams. A failed sound is not stored and is tried again by the next load.
        if (e.soundName.empty() || m_sounds.count(e.soundName)) continue;
        if (void* sound = m_assets->LoadSound(e.soundName, e.soundLoops, e.soundStreamed))
            m_sounds.emplace(e.soundName, sound);
        else
            qv_ReportError(m_errorFlags, "Could not load sound '%s'", e.soundName.c_str());
    }
}

void SFXManager::LoadObjectSounds(const VOR::CObject* object)
{
    ForEachObjectDefinition(object, [&](const SFXEffect& d) { LoadDefinitionSounds(d); });
}

void SFXManager::ReleaseObjectEffects(const VOR::CObject* object)
{
    ForEachObjectDefinition(object, [&](const SFXEffect& d) { ReleaseDefinitionLumps(d); });
}

void SFXManager::ResetDefinitions()
{
    for (size_t i = 0; i < SFX_DUEL_EVENTS; ++i)
        if (const SFXEffect* d = m_definitions.Find(m_definitions.DuelEventHash(i))) ReleaseDefinitionLumps(*d);
}

// Running effects and lumps go before the definitions they were made from. Clearing
// m_missingReported lets a missing duel event be reported again after a restart.
void SFXManager::Shutdown()
{
    StopAll();
    ReleaseAllLumps();
    m_definitions.Clear();
    m_missingReported.clear();
}

void SFXManager::PlaceEffectsAt(const qvV3& point, uint32_t hash)
{
    if (!m_assets) return;
    for (auto& effect : m_running) {
        if (effect->hash != hash) continue;
        for (SFXRunningEmitter& e : effect->emitters)
            if (e.lump) m_assets->PlaceLump(e.lump.Get(), point);
    }
}

size_t SFXManager::SuspendedCount() const
{
    return static_cast<size_t>(std::count_if(m_running.begin(), m_running.end(), [](const auto& e) { return e->suspended; }));
}

// ---- making and starting ----------------------------------------------------------------------
std::unique_ptr<SFXRunningEffect> SFXManager::Make(const SFXEffect& d, const VOR::CObject* object)
{
    // Builds the effect with nothing started; the caller adds it to a list and then calls Begin.
    // The definition is copied into the emitter because its flags change during a run:
    // HAS_ATTRACTOR may be added here and the stack watch is cleared later, and the shared
    // definition must not see that.
    auto effect = std::make_unique<SFXRunningEffect>();
    effect->hash = d.hash;
    effect->name = d.name;
    effect->object = object;
    effect->emitters.reserve(d.emitters.size());
    for (const SFXInstance& e : d.emitters) {
        SFXRunningEmitter running;
        running.definition = e;
        // The index equals the emitter's position in the list. Chains compare their chainIndex
        // with it, and it is half of the key to the definition's lumps.
        running.index = static_cast<int>(effect->emitters.size());
        if (m_assets) {
            const auto lump = m_emitterLumps.find({d.hash, running.index});
            if (lump != m_emitterLumps.end()) running.lump = SFXLump(m_assets, m_assets->CloneLump(lump->second.Get()));
            if (running.lump) running.runOut = m_assets->RunOutSeconds(running.lump.Get());
            // An emitter whose lump pulls its particles towards a point follows its target by
            // its attractors (one placed on its target does not).
            if (running.lump && !(e.flags & SFX_EMITTER_PLAY_ON_TARGET) && m_assets->ScanAttractors(running.lump.Get()))
                running.definition.flags |= SFX_EMITTER_HAS_ATTRACTOR;
        }
        effect->emitters.push_back(std::move(running));
    }
    RefreshTargets(*effect);
    return effect;
}

void SFXManager::RefreshTargets(SFXRunningEffect& effect)
{
    std::vector<SFXTargetList> lists;
    // When there is no object or the world gives no lists, the slots found earlier and
    // targetsKnown stay as they are.
    if (!effect.object || !m_world.Targets(effect.object, lists)) return;
    effect.targets.Fill(lists, m_seats);
    effect.targetsKnown = true;
}

void SFXManager::FlushPending(SFXRunningEffect& effect)
{
    // Copies wait in pending because adding them to emitters at once could reallocate the vector
    // while StartEmitter and its callers hold references into it. They are appended in order,
    // which makes the index given by MakeCopies come true.
    for (SFXRunningEmitter& e : effect.pending) effect.emitters.push_back(std::move(e));
    effect.pending.clear();
}

void SFXManager::Begin(SFXRunningEffect& effect)
{
    // Emitters that have already started are left alone, so a second Begin on a running effect
    // does not restart them.
    for (SFXRunningEmitter& e : effect.emitters)
        if ((e.definition.flags & SFX_EMITTER_START_ON_CREATE) && !(e.state & SFX_EMITTER_STARTED)) StartEmitter(effect, e);
    FlushPending(effect);
}

void SFXManager::StartEmitter(SFXRunningEffect& effect, SFXRunningEmitter& e)
{
    if (!Playable(e)) return; // cannot be placed: never runs
    // An emitter its effect's suspension holds starts (hung, its sound and chains) and is held
    // again at once: the resumption runs it.
    const bool wasSuspended = (e.state & SFX_EMITTER_SUSPENDED) != 0;
    const uint32_t targeted = SFX_EMITTER_PLAY_ON_TARGET | SFX_EMITTER_HAS_ATTRACTOR;
    const uint32_t placedElsewhere = SFX_EMITTER_ATTACH_TO_CASTER | SFX_EMITTER_ON_OPPONENTS_LAND;
    // Targets count only when the world has supplied them and no flag sends the emitter to the
    // caster or to the opponents' land.
    const bool perTarget = effect.targetsKnown && (e.definition.flags & targeted) && !(e.definition.flags & placedElsewhere);
    // A copy is not planned again, or it would make copies of its own. Without assets just the
    // per-target emitters are planned, so that they still get a copy per target.
    if (!e.copy && (perTarget || (m_assets && e.lump))) {
        SFXPlacementFacts facts;
        if (perTarget) {
            facts.flags = e.definition.flags & targeted;
            facts.targetCount = effect.targets.count;
        } else {
            // The world gave no targets: a targeted emitter plays on its own card.
            const bool known = m_world.PlacementFacts(effect.object, facts);
            facts.flags = known ? e.definition.flags & placedElsewhere : 0;
            facts.targetCount = 0;
            facts.objectVisible = !effect.object || m_world.Facts(effect.object).visible;
        }
        facts.targetSlot = e.targetSlot;
        facts.hasObject = effect.object != nullptr;
        const std::vector<SFXPlacement> plan = SFXPlanPlacement(facts);
        if (plan.empty()) {
            // STARTED without RUNNING tells Done that the emitter's turn has passed. The return
            // comes before the chain loop, so nothing chained to its start follows.
            e.state = SFX_EMITTER_STARTED; // nowhere to play (no caster, no target): done without running
            return;
        }
        // Copies are cloned from the emitter's lump, so they are made before HangLump gives that
        // lump its own place.
        MakeCopies(effect, e, plan);
        e.targetSlot = plan[0].targetSlot;
        if (!HangLump(effect, e, plan[0])) {
            // Its child is not there: stopped at once, and nothing chained to it starts.
            e.state = SFX_EMITTER_STOPPING | SFX_EMITTER_STARTED;
            return;
        }
    }
    // The assignment also drops the suspended bit, which is why wasSuspended was read at the top.
    e.state = SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED;
    e.fadingOut = false;
    PlayEmitterSound(e);
    Rumble(effect, e);
    // Emitters chained to this one's start.
    for (SFXRunningEmitter& other : effect.emitters)
        if (&other != &e && (other.definition.flags & SFX_EMITTER_START_ON_START) && other.definition.chainIndex == e.index &&
            !(other.state & SFX_EMITTER_STARTED))
            StartEmitter(effect, other);
    if (wasSuspended) {
        // These are the same state bits that OnStackPushed leaves, so OnStackPopped resumes the
        // emitter like the others of its effect.
        e.state = (e.state & ~(SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED)) | SFX_EMITTER_STOPPING | SFX_EMITTER_SUSPENDED;
        FadeOut(e);
    }
}

void SFXManager::MakeCopies(SFXRunningEffect& effect, const SFXRunningEmitter& e, const std::vector<SFXPlacement>& plan)
{
    // Entry 0 is the emitter's own placement, so copies begin at 1.
    for (size_t i = 1; i < plan.size(); ++i) {
        SFXRunningEmitter copy;
        copy.definition = e.definition;
        // Pending copies are counted too, since they will follow the present emitters: with 3
        // emitters and 1 pending, the next copy gets index 4.
        copy.index = static_cast<int>(effect.emitters.size() + effect.pending.size());
        copy.targetSlot = plan[i].targetSlot;
        copy.copy = true;
        // A copy is born running without passing through StartEmitter, so it adds no second sound,
        // rumble or start chain.
        copy.state = SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED;
        copy.runOut = e.runOut;
        if (m_assets && e.lump) {
            copy.lump = SFXLump(m_assets, m_assets->CloneLump(e.lump.Get()));
            if (copy.lump && !HangLump(effect, copy, plan[i])) copy.state = SFX_EMITTER_STOPPING | SFX_EMITTER_STARTED;
        }
        effect.pending.push_back(std::move(copy));
    }
}

bool SFXManager::HangLump(SFXRunningEffect& effect, SFXRunningEmitter& e, const SFXPlacement& placement)
{
    // With nothing to hang the emitter still counts as placed. False is returned just when an
    // emitter meant for a child lump does not find it.
    if (!m_assets || !e.lump) return true;
    const int slot = placement.targetSlot;
    // A slot outside 0 to 29 has no target lump, and the null is passed on to the assets.
    void* targetLump = slot >= 0 && slot < SFX_TARGET_SLOTS ? effect.targets.lumps[static_cast<size_t>(slot)] : nullptr;
    // A changed copy is used because ATTACH_TO_WORLD overrides the planned parent, while the seat
    // check at the end still needs the parent that was planned.
    SFXPlacement where = placement;
    if (e.definition.flags & SFX_EMITTER_ATTACH_TO_WORLD) where.parent = SFXParent::WorldRoot;
    if (e.definition.flags & SFX_EMITTER_ATTACH_TO_CHILD)
        return m_assets->HangUnderChild(e.lump.Get(), where, effect.object, targetLump, e.definition.childName);
    if ((e.definition.flags & SFX_EMITTER_ATTACH_TO_FACE) && !(e.definition.flags & SFX_EMITTER_ATTACH_TO_WORLD))
        m_assets->FaceCamera(e.lump.Get());
    m_assets->Hang(e.lump.Get(), where, effect.object, targetLump);
    // Played on a seat it faces (the viewer's seat target), it starts there, turned.
    if ((e.definition.flags & SFX_EMITTER_PLAY_ON_TARGET) && placement.parent == SFXParent::TargetSlot && slot >= 0 &&
        slot < SFX_TARGET_SLOTS && effect.targets.facing[static_cast<size_t>(slot)])
        m_assets->PlaceLumpAtSeat(e.lump.Get(), effect.targets.points[static_cast<size_t>(slot)]);
    return true;
}

void SFXManager::PlayEmitterSound(SFXRunningEmitter& e)
{
    if (!m_assets || e.definition.soundName.empty()) return;
    const auto found = m_sounds.find(e.definition.soundName);
    if (found == m_sounds.end()) return; // it did not load: reported then
    // A sound of an earlier start stops with its record.
    e.sound = std::make_unique<SFXEmitterSound>(m_assets);
    // The record lives on the heap, so the address of its channel and the volume its fade writes
    // to stay put when the emitter is moved between vectors.
    void* channel = m_assets->PlaySound(found->second, &e.sound->channel);
    if (!channel) {
        char text[192];
        std::snprintf(text, sizeof text, "SFX:: ERROR! Failed to play sound in emitter %s (#%i)", e.definition.name.c_str(), e.index);
        m_definitions.Message(text);
        // Dropping the record keeps later frames from treating the emitter as one that has a
        // sound.
        e.sound.reset();
        return;
    }
    e.sound->channel = channel;
    e.sound->fade.SetVolume(e.definition.volume);
    // The definition's volume is scaled by the player's effects volume here, and FollowTargets
    // repeats the product each frame with the faded volume.
    m_assets->SetChannelVolume(channel, m_assets->EffectsVolume() * e.definition.volume);
}

void SFXManager::Rumble(const SFXRunningEffect& effect, const SFXRunningEmitter& e)
{
    if (!m_assets || e.definition.rumbleTarget == SFXRumbleTarget::None) return;
    SFXRumbleFacts facts;
    if (!m_world.RumbleFacts(effect.object, facts)) return;
    facts.target = e.definition.rumbleTarget;
    for (const int pad : SFXRumblePads(facts)) m_assets->RumblePad(pad, e.definition);
}

void SFXManager::FadeOut(SFXRunningEmitter& e)
{
    e.fadingOut = true;
    // The fade starts from the present volume, so a sound already half faded does not jump back
    // up. FollowTargets steps it and stops the channel at 0.
    if (e.sound && e.sound->channel) e.sound->fade.FadeTo(e.sound->fade.Volume(), 0.0f);
}

void SFXManager::StopEmitter(SFXRunningEffect& effect, SFXRunningEmitter& e)
{
    // An emitter that is not running is left as it is, so stopping one twice does not fire its
    // stop chains twice.
    if (!(e.state & SFX_EMITTER_RUNNING)) return;
    e.state = (e.state & ~SFX_EMITTER_RUNNING) | SFX_EMITTER_STOPPING;
    FadeOut(e);
    for (SFXRunningEmitter& other : effect.emitters)
        if (&other != &e && (other.definition.flags & SFX_EMITTER_START_ON_STOP) && other.definition.chainIndex == e.index &&
            !(other.state & SFX_EMITTER_STARTED))
            StartEmitter(effect, other);
}

bool SFXManager::Done(const SFXRunningEffect& effect, const SFXRunningEmitter& e) const
{
    // A held emitter has lost its STARTED bit and may show no particles, yet it must outlive the
    // hold to be resumed.
    if (e.state & SFX_EMITTER_SUSPENDED) return false;
    if (!(e.state & SFX_EMITTER_STARTED)) {
        // An emitter that can never run: its model cannot play, or it waits on a chain whose
        // source cannot run either.
        if (!Playable(e)) return true;
        if (e.definition.flags & (SFX_EMITTER_START_ON_STOP | SFX_EMITTER_START_ON_START)) {
            const int source = e.definition.chainIndex;
            // A chain to an index that does not exist, or to the emitter itself, can never fire,
            // so there is nothing to wait for.
            if (source < 0 || source >= static_cast<int>(effect.emitters.size()) || source == e.index) return true;
            const SFXRunningEmitter& from = effect.emitters[static_cast<size_t>(source)];
            // A source that has run and stopped (or could not run) never fires the chain again.
            if (from.state & SFX_EMITTER_STARTED) return !(from.state & (SFX_EMITTER_RUNNING | SFX_EMITTER_SUSPENDED));
            // The source has not started yet, so this emitter waits as long as the source may
            // still run.
            return Done(effect, from);
        }
        // An emitter waiting for a rules event keeps its whole effect alive until that event
        // comes.
        return false;
    }
    // An emitter that has run dry is done even while marked running, unless it watches the stack:
    // that one has to wait for its entry, however few particles it shows.
    if (e.state & SFX_EMITTER_RUNNING) return LiveParticles(effect, e) <= 0 && !(e.definition.flags & SFX_EMITTER_WATCH_STACK_FOR_END);
    return LiveParticles(effect, e) <= 0;
}

int SFXManager::LiveParticles(const SFXRunningEffect& effect, const SFXRunningEmitter& e) const
{
    if (m_assets && e.lump)
        if (const int live = m_assets->LiveParticles(e.lump.Get()); live >= 0) return live;
    // The lump cannot tell (not drawn yet, or looping): the world times it by the lump's run-out.
    if (e.runOut > 0.0f) return m_world.LiveParticlesWithin(&effect, e.index, e.runOut);
    // The world is asked by the effect's address and the emitter's index. The address holds
    // because the lists keep effects by unique_ptr, so a growing list does not move them.
    return m_world.LiveParticles(&effect, e.index);
}

const SFXEffect* SFXManager::DuelEvent(size_t index)
{
    const SFXEffect* d = m_definitions.Find(m_definitions.DuelEventHash(index));
    // insert reports whether the index was new, so a missing definition is logged once and not at
    // each attempt to play it.
    if (!d && m_missingReported.insert(index).second)
        m_definitions.Message(std::string("SFX:: no definition for ") + SFXDefinitions::DUEL_EVENT_NAMES[index] + ", not played");
    return d;
}

// ---- rules events -------------------------------------------------------------------------------
bool SFXManager::SpecMatches(const SFXTriggerSpec& spec, uint32_t code, const SFXObjectFacts* facts, bool abilityEntry,
                             bool spellPushed, bool startedOnce, bool isStart) const
{
    // For a zone change, zone pairs take the place of the code list. With no pairs, or no facts,
    // the codes below decide.
    if (code == CODE_ZONECHANGE_END && spec.zonePairCount > 0 && facts) return ZonePairMatches(spec, *facts);
    // A start code does not match again once the emitter has started, while a finish code may
    // match at any time.
    if (spec.codeCount == 0 || (isStart && startedOnce)) return false;
    if (code == SFX_CODE_ABILITY_PLAYED && spec.abilityKind != SFX_ANY_ABILITY_KIND)
        return spec.codes[0] == code && facts && facts->stackEntryIsAbility && facts->stackAbilityKind == spec.abilityKind;
    // An emitter marked as spell-pushed ignores the finalising of an ability's entry.
    if (code == SFX_CODE_FINALISE_STACK_OBJECT && spellPushed) return spec.HasCode(code) && !abilityEntry;
    return spec.HasCode(code);
}

bool SFXManager::Triggers(const SFXEffect& d, const SFXObjectFacts& facts, uint32_t code, bool abilityEntry) const
{
    const bool onStack = facts.stackEntryId != 0;
    for (const SFXInstance& e : d.emitters) {
        // A chained emitter ends the search, so a definition that begins with one is not started
        // by rules events.
        if (e.flags & CHAINED) return false;
        // A kicked value of 2 accepts both cases, 1 needs the kicker paid and other values need it
        // unpaid. Zone pairs are matched without this test.
        const bool kickerOk = e.kicked == 2 || (e.kicked == 1) == facts.kickerPaid;
        bool match = false;
        if (code == CODE_ZONECHANGE_END && e.start.zonePairCount > 0) match = ZonePairMatches(e.start, facts);
        if (!match && kickerOk && e.start.HasCode(code)) {
            match = true;
            if (code == SFX_CODE_ABILITY_PLAYED && e.start.abilityKind != SFX_ANY_ABILITY_KIND)
                match = facts.stackEntryIsAbility && facts.stackAbilityKind == e.start.abilityKind;
            if (code == SFX_CODE_FINALISE_STACK_OBJECT && (e.flags & SFX_EMITTER_SPELL_PUSHED) && abilityEntry) match = false;
        }
        if (match) return true;
        // Away from the stack the first emitter alone decides. For an object on the stack the
        // following ones are tried too, up to the first chained one.
        if (!onStack) break;
    }
    return false;
}

bool SFXManager::StartCardEffects(const VOR::CObject* object, const SFXEventAbility& ability, uint32_t code, int32_t seatFilter,
                                  int amount, bool abilityEntry, int32_t stackEntryId)
{
    const SFXObjectFacts facts = m_world.Facts(object);
    // A negative seat filter lets everyone through. An object on the stack passes the filter
    // whoever owns it.
    if (seatFilter >= 0 && facts.ownerSeat != seatFilter && facts.stackEntryId == 0) return false;
    bool started = false;
    for (const CardSfxEntry& entry : facts.entries) {
        const SFXEffect* d = m_definitions.Find(entry.hash);
        if (!d || !Triggers(*d, facts, code, abilityEntry)) continue;
        if (facts.stackEntryId != 0 || code == SFX_CODE_ABILITY_RESOLVED) {
            // On the stack, or when an ability resolves, several events may match the same
            // definition; one running instance per object is enough.
            const bool running = std::any_of(m_running.begin(), m_running.end(), [&](const auto& r) { return r->hash == d->hash && r->object == object; });
            if (running) continue;
        }
        if (ability.ability) {
            // An entry with index -1 belongs to the card as a whole. For ability 2, entries with
            // index 2 play, those with index 1 do not, and those with -1 play when the ability is
            // the card's own. With no ability, just the -1 entries play.
            if (entry.abilityIndex != -1 && entry.abilityIndex != ability.index) continue;
            if (entry.abilityIndex == -1 && !ability.ownCard) continue;
        } else if (entry.abilityIndex != -1) {
            continue;
        }
        if ((code == CODE_ATTACKING || code == CODE_COMBAT_DAMAGE_PUSHED) && entry.powerBoundaryMin != -1) {
            // Both bounds are inclusive: with 3 and 5 the entry plays for amounts 3, 4 and 5. A
            // maximum of -1 leaves the range open upwards.
            if (amount < entry.powerBoundaryMin) continue;
            if (entry.powerBoundaryMax != -1 && amount > entry.powerBoundaryMax) continue;
        }
        auto effect = Make(*d, object);
        effect->ability = ability.ability;
        effect->stackEntryId = stackEntryId;
        SFXRunningEffect* raw = effect.get();
        m_running.push_back(std::move(effect));
        // This is a plain pointer into an effect owned by m_running. Update, ObjectLeaving and
        // StopAll take it out again when the effect goes.
        if (code == CODE_ATTACKING || code == CODE_COMBAT_DAMAGE_PUSHED) m_combat.push_back(raw);
        // Begin starts the emitters that run from creation. Those that wait for the event itself
        // start in the Advance that the caller runs afterwards.
        Begin(*raw);
        started = true;
    }
    return started;
}

void SFXManager::Advance(SFXRunningEffect& effect, uint32_t code, const SFXObjectFacts* facts, uint32_t zone, bool abilityEntry)
{
    if (effect.suspended) {
        // A held effect ignores events until its stack entry is on top again, except when its
        // object goes to the graveyard: then it is ended for good. STARTED is set so that Done can
        // report its emitters finished.
        if (code == CODE_ZONECHANGE_END && zone == ZONE_GRAVEYARD) {
            for (SFXRunningEmitter& e : effect.emitters) {
                e.state = (e.state & ~(SFX_EMITTER_SUSPENDED | SFX_EMITTER_RUNNING)) | SFX_EMITTER_STOPPING | SFX_EMITTER_STARTED;
                FadeOut(e);
            }
            effect.suspended = false;
        }
        return;
    }
    if (code == SFX_CODE_FINALISE_STACK_OBJECT || code == SFX_CODE_SPELL_PLAYED || code == SFX_CODE_ABILITY_PLAYED ||
        code == CODE_SPELL_ABOUT_TO_RESOLVE || code == CODE_ABILITY_ABOUT_TO_RESOLVE)
        RefreshTargets(effect);
    std::vector<uint32_t> models;
    for (SFXRunningEmitter& e : effect.emitters) {
        // The first emitter of a model answers the event for all that share the model hash. Copies
        // carry the hash of their original, so they are passed over here.
        if (std::find(models.begin(), models.end(), e.definition.modelHash) != models.end()) continue;
        models.push_back(e.definition.modelHash);
        const bool pushed = (e.definition.flags & SFX_EMITTER_SPELL_PUSHED) != 0;
        if (SpecMatches(e.definition.start, code, facts, abilityEntry, pushed, (e.state & SFX_EMITTER_STARTED) != 0, true) &&
            !(e.state & SFX_EMITTER_RUNNING))
            StartEmitter(effect, e);
        // The finish is tested after the start, so an emitter that names the same event in both
        // starts and stops at once, firing both kinds of chain.
        if (SpecMatches(e.definition.finish, code, facts, abilityEntry, pushed, false, false)) StopEmitter(effect, e);
    }
    FlushPending(effect);
}

void SFXManager::OnRulesEvent(uint32_t code, const VOR::CObject* object, const SFXEventAbility& ability, int32_t playerSeat,
                              uint32_t zone, int32_t stackEntryId, bool abilityEntry)
{
    if (code == CODE_STATE_BASED || code == CODE_TARGETS_CHOSEN || code == CODE_CARD_CONSIDERED || code == CODE_PLAYER_CONSIDERED) return;
    // Effects of older entries are held before this event starts new ones, so the new ones are not
    // caught by the hold.
    if (code == SFX_CODE_STACK_PUSHED && object) OnStackPushed(object, stackEntryId);
    if (code == SFX_CODE_FINALISE_STACK_OBJECT && object && stackEntryId > 0 && m_markers) {
        std::vector<SFXTargetList> lists;
        if (m_world.Targets(object, lists)) {
            std::vector<SFXTarget> targets;
            for (const SFXTargetList& list : lists)
                if (list.chosen) targets.insert(targets.end(), list.targets.begin(), list.targets.end());
            // m_overlay is set whenever m_markers exists, as SetOverlayScene makes both together.
            // The serials are kept under the entry's id, so that OnStackPopped can remove the
            // markers later.
            if (!targets.empty())
                m_markers->Add(m_overlay->CardLump(object), object, stackEntryId, !abilityEntry, targets, m_entrySerials[stackEntryId]);
        }
    }
    SFXObjectFacts facts;
    if (object) facts = m_world.Facts(object);
    if (object) {
        bool start = true;
        if (code == CODE_ZONECHANGE_END) {
            // A card that is not visible starts no effect from its zone change, but effects
            // already running on it still get the event below.
            start = facts.visible;
            if (zone == ZONE_BATTLEFIELD && facts.visible) AddOnce(m_inPlay, object);
        }
        if (start) StartCardEffects(object, ability, code, -1, 0, abilityEntry, stackEntryId);
        // Effects already running receive combat damage through StartCombatDamageEffects, not
        // through the loop below.
        if (code == CODE_COMBAT_DAMAGE_PUSHED) return;
    } else {
        if (code == CODE_COMBAT_DAMAGE_PUSHED) return;
        // An event without an object is offered to the cards known to be in play, narrowed by the
        // player's seat. The walk uses a copy of the list.
        const std::vector<const VOR::CObject*> inPlay = m_inPlay;
        for (const VOR::CObject* o : inPlay) StartCardEffects(o, SFXEventAbility{}, code, playerSeat, 0, false, -1);
    }
    // Effects started just above are in this list too, so their emitters that wait for this event
    // start now.
    for (size_t i = 0; i < m_running.size(); ++i) {
        SFXRunningEffect& effect = *m_running[i];
        if (object && effect.object != object) continue;
        // Abilities are compared when both sides name one. An effect or event without an ability
        // is not filtered out here.
        if (effect.ability && ability.ability && effect.ability != ability.ability) continue;
        Advance(effect, code, object ? &facts : nullptr, zone, abilityEntry);
    }
}

void SFXManager::OnStackPushed(const VOR::CObject* object, int32_t stackEntryId)
{
    for (auto& effect : m_running) {
        if (effect->suspended || effect->stackEntryId < 0) continue;
        // The new entry joins m_stack after this loop, so what is held are the effects of entries
        // that were there before it.
        const bool onStack = std::any_of(m_stack.begin(), m_stack.end(), [&](const StackPair& p) { return p.id == effect->stackEntryId; });
        if (!onStack) continue;
        for (SFXRunningEmitter& e : effect->emitters)
            if (e.state & SFX_EMITTER_RUNNING) {
                // STARTED is cleared as well; the suspended bit alone now keeps Done from
                // reporting the emitter finished.
                e.state = (e.state & ~(SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED)) | SFX_EMITTER_STOPPING | SFX_EMITTER_SUSPENDED;
                FadeOut(e);
            }
        effect->suspended = true;
    }
    m_stack.push_back({object, stackEntryId});
}

void SFXManager::SetOverlayScene(ISFXOverlayScene* scene)
{
    // The arrows and markers were built on the old scene, so they are destroyed before m_overlay
    // changes. A null scene leaves none, and the code checks for that before using them.
    m_arrows.reset();
    m_markers.reset();
    m_entrySerials.clear();
    m_overlay = scene;
    if (!scene) return;
    m_arrows = std::make_unique<AttackArrows>(*scene, m_definitions);
    m_markers = std::make_unique<TargetMarkers>(*scene);
}

void SFXManager::OnStackPopped(const VOR::CObject* object, int32_t stackEntryId, SFXMarkerSerials* markerSerials)
{
    if (markerSerials && (*markerSerials)[0] != 0) {
        if (m_markers) m_markers->Remove(*markerSerials);
        // Zeroing the caller's serials keeps a second pop from removing the same markers again.
        markerSerials->fill(0);
    }
    const auto kept = m_entrySerials.find(stackEntryId);
    if (kept != m_entrySerials.end()) {
        if (m_markers) m_markers->Remove(kept->second);
        m_entrySerials.erase(kept);
    }
    if (!object) return;
    // The newest effect comes first, and the search ends at the first one in which a
    // stack-watching emitter was stopped. Older effects of the entry end in CheckFinished, which
    // no longer finds it on the stack.
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
        SFXRunningEffect& effect = **it;
        if (effect.stackEntryId != stackEntryId) continue;
        bool any = false;
        for (SFXRunningEmitter& e : effect.emitters)
            if ((e.state & SFX_EMITTER_RUNNING) && (e.definition.flags & SFX_EMITTER_WATCH_STACK_FOR_END) &&
                !(e.definition.flags & SFX_EMITTER_WAIT_TO_FINISH)) {
                StopEmitter(effect, e);
                // The stack watch ends here: it no longer holds the emitter.
                e.definition.flags &= ~SFX_EMITTER_WATCH_STACK_FOR_END;
                any = true;
            }
        if (any) break;
    }
    EraseIf(m_stack, [&](const StackPair& p) { return p.id == stackEntryId; });
    if (m_stack.empty()) return;
    // The popped entry is already gone, so the last one is the new top, and its effects alone
    // resume. With entries 5, 8 and 9 pushed in that order, popping 9 resumes those of 8 while
    // those of 5 stay held.
    const int32_t resume = m_stack.back().id;
    for (auto& effect : m_running) {
        if (!effect->suspended || effect->stackEntryId != resume) continue;
        for (SFXRunningEmitter& e : effect->emitters)
            if (e.state & SFX_EMITTER_SUSPENDED) {
                e.state = SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED;
                e.fadingOut = false;
                // A sound still fading out comes back up.
                if (e.sound && e.sound->channel) e.sound->fade.FadeTo(e.sound->fade.Volume(), e.definition.volume);
            }
        effect->suspended = false;
    }
}

// ---- combat -------------------------------------------------------------------------------------
bool SFXManager::StartCombatDamageEffects(const VOR::CObject* object, int amount)
{
    // New effects are started before the running ones are advanced, so they get this damage event
    // as well. The amount picks the entries whose power bounds contain it.
    const bool started = StartCardEffects(object, SFXEventAbility{}, CODE_COMBAT_DAMAGE_PUSHED, -1, amount, false, -1);
    AddOnce(m_inPlay, object);
    AddOnce(m_damaged, object);
    const SFXObjectFacts facts = m_world.Facts(object);
    const std::vector<SFXRunningEffect*> combat = m_combat;
    for (SFXRunningEffect* effect : combat)
        if (effect->object == object) Advance(*effect, CODE_COMBAT_DAMAGE_PUSHED, &facts, 0, false);
    return started;
}

void SFXManager::StopCombatEffects(const VOR::CObject* object)
{
    // The effect leaves m_combat but stays in m_running, where its particles and sound die away
    // until Update removes it.
    EraseIf(m_combat, [&](SFXRunningEffect* effect) {
        if (effect->object != object) return false;
        for (SFXRunningEmitter& e : effect->emitters) {
            StopEmitter(*effect, e);
            e.state |= SFX_EMITTER_STARTED; // what never ran will not run now
        }
        return true;
    });
}

// ---- duel and player effects ---------------------------------------------------------------------
void SFXManager::PlayObjectEffect(size_t duelEvent, const VOR::CObject* object)
{
    const SFXEffect* d = DuelEvent(duelEvent);
    if (!d) return;
    // An effect already running for this object is not doubled: Begin just starts what has not
    // started yet.
    for (auto& effect : m_running)
        if (effect->hash == d->hash && effect->object == object) {
            Begin(*effect);
            return;
        }
    m_running.push_back(Make(*d, object));
    Begin(*m_running.back());
}

void SFXManager::PlayDefinitionFor(const SFXEffect& d, const VOR::CObject* object)
{
    // Any definition may be played this way, not only those of the object's cards: its lumps
    // and sounds load now when they have not.
    LoadDefinitionLumps(d);
    LoadDefinitionSounds(d);
    for (auto& effect : m_running)
        if (effect->hash == d.hash && effect->object == object) {
            Begin(*effect);
            return;
        }
    m_running.push_back(Make(d, object));
    Begin(*m_running.back());
}

void SFXManager::EndStackWatch(const VOR::CObject* object)
{
    for (auto& effect : m_running) {
        if (effect->object != object) continue;
        // This ends the watch for the object without waiting for its entry to leave the stack.
        // Emitters that also have WAIT_TO_FINISH go on until their particles run out.
        for (SFXRunningEmitter& e : effect->emitters)
            if ((e.state & SFX_EMITTER_RUNNING) && (e.definition.flags & SFX_EMITTER_WATCH_STACK_FOR_END) &&
                !(e.definition.flags & SFX_EMITTER_WAIT_TO_FINISH)) {
                StopEmitter(*effect, e);
                e.definition.flags &= ~SFX_EMITTER_WATCH_STACK_FOR_END;
            }
    }
}

void SFXManager::PlayPlayerEffect(size_t duelEvent, int32_t seat)
{
    PlayObjectEffect(duelEvent, nullptr);
    const uint32_t hash = m_definitions.DuelEventHash(duelEvent);
    // The effect was made without an object, so it is found again by its hash to be given the
    // seat.
    for (auto& effect : m_running)
        if (effect->hash == hash) effect->seat = seat;
}

// The numbers passed here are positions in the list of duel events.
void SFXManager::PlayBuffEffect(const VOR::CObject* object) { PlayObjectEffect(1, object); }
void SFXManager::PlayNerfEffect(const VOR::CObject* object) { PlayObjectEffect(2, object); }

void SFXManager::AddSicknessEffect(const VOR::CObject* object)
{
    // One such effect per object. It lives in m_persistent, where rules events and the frame's
    // finish check do not reach it.
    if (std::any_of(m_persistent.begin(), m_persistent.end(), [&](const auto& e) { return e->object == object; })) return;
    const SFXEffect* d = DuelEvent(0);
    if (!d) return;
    m_persistent.push_back(Make(*d, object));
    Begin(*m_persistent.back());
}

void SFXManager::RemoveSicknessEffect(const VOR::CObject* object)
{
    EraseIf(m_persistent, [&](const auto& e) { return e->object == object; });
}

// ---- objects leaving and coming back ----------------------------------------------------------
void SFXManager::Forget(const VOR::CObject* object)
{
    EraseIf(m_inPlay, [&](const VOR::CObject* o) { return o == object; });
    EraseIf(m_damaged, [&](const VOR::CObject* o) { return o == object; });
    EraseIf(m_stack, [&](const StackPair& p) { return p.object == object; });
}

void SFXManager::ObjectLeaving(const VOR::CObject* object, std::vector<std::unique_ptr<SFXRunningEffect>>* handOver)
{
    // The test reads the effects through plain pointers, so it must run before the loop below
    // destroys or hands over those effects.
    EraseIf(m_combat, [&](SFXRunningEffect* e) { return e->object == object; });
    for (auto it = m_running.begin(); it != m_running.end();) {
        if ((*it)->object != object) {
            ++it;
            continue;
        }
        // With a list given, the effects move to it for AttachObjectEffects to hang on another
        // object. With null they are destroyed by the erase.
        if (handOver) handOver->push_back(std::move(*it));
        it = m_running.erase(it);
    }
    RemoveSicknessEffect(object);
    Forget(object);
    if (m_arrows) m_arrows->RemoveOf(object);
    if (m_markers) m_markers->RemoveOf(object);
}

void SFXManager::AttachObjectEffects(const VOR::CObject* object, std::vector<std::unique_ptr<SFXRunningEffect>>& handOver)
{
    const SFXObjectFacts facts = m_world.Facts(object);
    for (auto& effect : handOver) {
        effect->object = object;
        // Clearing these bits lets the start events match again, so the Advance below restarts the
        // emitters that wait for the finalise code, now on the new object.
        for (SFXRunningEmitter& e : effect->emitters) e.state &= ~(SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED);
        m_running.push_back(std::move(effect));
        Advance(*m_running.back(), SFX_CODE_FINALISE_STACK_OBJECT, &facts, 0, false);
    }
    handOver.clear();
}

// The finish check of every running emitter, once a frame: a stack-watching one ends when its
// entry leaves the stack, or once its finishTime share of the entry's response window has passed
// (an effect of no entry: at the first frame); any other when its particles have run out. A
// finished emitter stops, which starts the emitters chained to its stop.
void SFXManager::CheckFinished(SFXRunningEffect& effect)
{
    for (size_t i = 0; i < effect.emitters.size(); ++i) {
        SFXRunningEmitter& e = effect.emitters[i];
        const uint32_t flags = e.definition.flags;
        if (!(e.state & SFX_EMITTER_RUNNING)) continue;
        SFXFinishFacts facts;
        facts.flags = flags;
        facts.finishTime = e.definition.finishTime;
        const bool watches = (flags & SFX_EMITTER_WATCH_STACK_FOR_END) && !(flags & SFX_EMITTER_WAIT_TO_FINISH);
        if (watches) {
            // While the watch is held, stack-watching emitters run on whatever the stack says.
            if (m_stackWatchHeld) continue;
            if (effect.stackEntryId >= 0) {
                facts.entryOnStack = m_world.EntryOnStack(effect.stackEntryId, facts.responseProgress);
                if (!facts.entryOnStack) {
                    // The world does not know the entry, so our own record decides whether it is
                    // on the stack. Progress is set to 0 because the default of 1 would satisfy a
                    // finish time such as 0.5 and end the emitter early.
                    facts.responseProgress = 0.0f;
                    facts.entryOnStack = std::any_of(m_stack.begin(), m_stack.end(), [&](const StackPair& p) { return p.id == effect.stackEntryId; });
                }
            }
        } else {
            facts.liveParticles = LiveParticles(effect, e);
            facts.particlesStopped = facts.liveParticles <= 0;
        }
        if (!SFXEmitterFinished(facts)) continue;
        // A chain may start an emitter that makes copies. They wait in pending until the loop is
        // over, so the list keeps its size here.
        StopEmitter(effect, effect.emitters[i]);
        if (watches) effect.emitters[i].definition.flags &= ~SFX_EMITTER_WATCH_STACK_FOR_END;
    }
    FlushPending(effect);
}

// ---- following targets ------------------------------------------------------------------------
bool SFXManager::SlotPoint(SFXRunningEffect& effect, const SFXRunningEmitter& e, qvV3& point, bool reveal)
{
    // The caller must already have checked that there are assets and a lump, as both are used here
    // without a test.
    if (e.targetSlot < 0 || e.targetSlot >= SFX_TARGET_SLOTS) return false;
    if (effect.targets.count == 0) {
        RefreshTargets(effect); // used from the next frame
        return false;
    }
    // A pull towards a target shows, even from under a card that is not shown.
    if (reveal) m_assets->Reveal(e.lump.Get());
    // A slot beyond the targets there are counts as the first.
    const auto slot = static_cast<size_t>(e.targetSlot < effect.targets.count ? e.targetSlot : 0);
    if (void* lump = effect.targets.lumps[slot]) {
        qvV3 at;
        if (!m_assets->LumpPosition(lump, at)) return false;
        // A lump at x = 0, z = 0 is not placed yet: the point stays where it was, if it was set.
        if (at.x == 0.0f && at.z == 0.0f && !(e.attractor.x == 0.0f && e.attractor.z == 0.0f)) at = e.attractor;
        point = at;
        return true;
    }
    point = effect.targets.points[slot];
    return true;
}

void SFXManager::FollowTargets(SFXRunningEffect& effect, SFXRunningEmitter& e)
{
    if (!m_assets) return;
    // The fade is stepped before the running check, because a stopped emitter must still bring its
    // sound down to 0.
    if (e.sound && e.sound->channel) {
        e.sound->fade.Update(m_now);
        m_assets->SetChannelVolume(e.sound->channel, m_assets->EffectsVolume() * e.sound->fade.Volume());
        if (e.sound->fade.Silent()) e.sound->Stop();
    }
    if (!(e.state & SFX_EMITTER_RUNNING) || !e.lump || !effect.object) return;
    const uint32_t flags = e.definition.flags;
    qvV3 point{};
    // An emitter that watches its object's move follows its fight while there is one: its
    // attractors pull to what the object fights, or it is placed there.
    int seat = -1;
    if ((flags & SFX_EMITTER_WATCH_STACK_FOR_MOVE) && m_world.CombatTarget(effect.object, point, seat)) {
        // A player under attack is reported as a seat, and its seat point replaces the point.
        // Otherwise the point from the world is used as it is.
        if (seat >= 0) point = m_seats.Seat(seat);
        if (flags & SFX_EMITTER_HAS_ATTRACTOR) {
            e.attractor = point;
            m_assets->BindAttractors(e.lump.Get(), point);
            return;
        }
        if (flags & SFX_EMITTER_PLAY_ON_TARGET) {
            if (seat >= 0)
                m_assets->PlaceLumpAtSeat(e.lump.Get(), point);
            else
                m_assets->PlaceLump(e.lump.Get(), point);
            return;
        }
    }
    // The combat question may have written a seat even though it was not answered, so it is
    // cleared before the other sources are asked.
    seat = -1;
    if (flags & SFX_EMITTER_HAS_ATTRACTOR) {
        bool known = false;
        if (flags & SFX_EMITTER_SELF_TARGET)
            known = m_world.ObjectPosition(effect.object, point);
        else if (flags & SFX_EMITTER_ATTRACT_TO_PARENT_PLAYER)
            known = m_world.ParentPlayerSeat(effect.object, seat);
        else
            known = SlotPoint(effect, e, point, true);
        // With no target known this frame, the attractors keep the point they were last bound to.
        if (!known) return;
        if (seat >= 0) point = m_seats.Seat(seat);
        // The point is remembered because SlotPoint falls back on it while a target's lump is not
        // placed yet.
        e.attractor = point;
        m_assets->BindAttractors(e.lump.Get(), point);
        return;
    }
    if (flags & SFX_EMITTER_PLAY_ON_TARGET) {
        if (SlotPoint(effect, e, point)) {
            // This must be the same choice of slot as in SlotPoint, or the facing flag of one
            // target would be used with the point of another.
            const auto slot = static_cast<size_t>(e.targetSlot < effect.targets.count ? e.targetSlot : 0);
            if (!effect.targets.lumps[slot] && effect.targets.facing[slot])
                m_assets->PlaceLumpAtSeat(e.lump.Get(), point);
            else
                m_assets->PlaceLump(e.lump.Get(), point);
        }
    } else if (flags & SFX_EMITTER_PLAY_ON_PARENT_PLAYER) {
        if (m_world.ParentPlayerSeat(effect.object, seat)) m_assets->PlaceLump(e.lump.Get(), m_seats.Seat(seat));
    }
}

// ---- frames -------------------------------------------------------------------------------------
void SFXManager::Update(float now)
{
    // A negative time leaves the clock where it was, so a frame can be run without moving the
    // fades on.
    if (now >= 0.0f) m_now = now;
    // An effect goes once every emitter is done and no sound of it is still fading out.
    auto finished = [&](const std::unique_ptr<SFXRunningEffect>& effect) {
        for (const SFXRunningEmitter& e : effect->emitters)
            if (!Done(*effect, e) || (e.sound && e.sound->channel && e.sound->fade.Fading())) return false;
        return true;
    };
    for (auto& effect : m_running) {
        // Copies left from earlier calls join the list first, so they are checked and moved in
        // this same frame.
        FlushPending(*effect);
        CheckFinished(*effect);
        for (SFXRunningEmitter& e : effect->emitters) FollowTargets(*effect, e);
    }
    for (auto& effect : m_persistent)
        for (SFXRunningEmitter& e : effect->emitters) FollowTargets(*effect, e);
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (!finished(*it)) {
            ++it;
            continue;
        }
        SFXRunningEffect* raw = it->get();
        // The pointer is taken out of m_combat before the erase below destroys the effect.
        EraseIf(m_combat, [&](SFXRunningEffect* e) { return e == raw; });
        it = m_running.erase(it);
    }
    EraseIf(m_persistent, finished);
    if (m_arrows) m_arrows->Update(m_seats, m_boardMode);
    if (m_markers) m_markers->Update(m_seats);
}

void SFXManager::StopAll()
{
    // Effects are dropped without StopEmitter, so no stop chains start and no fades run. The
    // sounds are released after the lists whose emitters play them.
    m_running.clear();
    m_combat.clear();
    m_persistent.clear();
    m_inPlay.clear();
    m_damaged.clear();
    m_stack.clear();
    // Lumps stay loaded but sounds do not, so they must be loaded again before a later effect can
    // be heard.
    ReleaseSounds();
    if (m_arrows) m_arrows->Clear();
    if (m_markers) m_markers->Clear();
    m_entrySerials.clear();
}

} // namespace GFX
