/*
 * Turns a duel's rule events into calls on the effect manager and answers the manager's questions
 * about the duel's objects, such as their targets, seats, combat partners and world positions.
 * Events enter through NoteEvent, which finds the stack entry, updates the object's record of
 * zones and stack ids, and then calls the manager. The manager holds the bridge as its world and
 * can ask back during that call, so the state the queries read is set first. Update takes the
 * clock, drops stale arrows, activates markers and prunes emitter clocks. ObjectLeaving and
 * StopAll forget pointers, so they must run before the objects or the duel go.
 */
#include "game/gfx/sfx/SFXDuelBridge.h"

#include "engine/scene/Lump.h"
#include "game/gfx/settings/TargetingArrows.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

#include <algorithm>
#include <set>

namespace GFX {

// The manager gets *this while the bridge is still being built: members declared after m_manager,
// such as m_objects, do not exist yet, so the manager's constructor may keep the reference but
// must not ask it anything.
SFXDuelBridge::SFXDuelBridge(SFXDefinitions& definitions) : m_definitions(definitions), m_manager(definitions, *this) {}

// Works in a fixed order: resolve the entry and object, load what a new duel or object needs,
// bring the object's record up to date, call the manager, then add arrows. Facts and Targets read
// that record, so moving the manager's call earlier would show it the zones and entries from
// before the event.
void SFXDuelBridge::NoteEvent(VOR::CDuel& duel, int32_t entry, int32_t event, VOR::CPlayer* player, VOR::CObject* object,
                              int32_t toZone)
{
    // Codes from 0 up to but not including SFX_NO_CODE pass. The rest are dropped before they are
    // counted, and before the unsigned cast below would turn -1 into 4294967295.
    if (event < 0 || event >= static_cast<int32_t>(SFX_NO_CODE)) return;
    ++m_events;
    m_duel = &duel;
    const VOR::CStackEntry* stackEntry = entry > 0 ? duel.GetStack().FindEntryById(entry) : nullptr;
    // A spell's targets finalised by its player's choice come without the entry: the spell's own
    // entry is the one whose targets its markers show.
    if (!stackEntry && event == static_cast<int32_t>(SFX_CODE_FINALISE_STACK_OBJECT) && object) {
        stackEntry = duel.GetStack().FindSpellEntry(object);
        // The id is replaced along with the pointer, because the manager is handed the id and
        // would otherwise get the caller's value for a different or absent entry.
        if (stackEntry) entry = stackEntry->GetId();
    }
    // An event that names just an entry is treated as being about that entry's object, so it is
    // tracked and can get arrows like the others.
    if (!object && stackEntry) object = stackEntry->GetObject();
    SFXEventAbility ability;
    bool abilityEntry = false;
    if (stackEntry && stackEntry->IsAbility()) {
        // Set before the cast, so an ability entry that is not a CAbility is still reported as an
        // ability, with the description left at its defaults.
        abilityEntry = true;
        if (const auto* declared = dynamic_cast<const VOR::CAbility*>(stackEntry->GetAbility())) {
            ability.ability = &declared->GetDeclared();
            ability.index = declared->GetIndex();
            // Compares the addresses of the two specs: true when the ability is declared by the
            // very spec the object has now, false when it comes from another spec or there is no
            // object.
            ability.ownCard = object && &declared->GetDeclared().GetSpec() == object->GetSpec();
        }
    }
    const uint32_t code = static_cast<uint32_t>(event);
    // Runs once per duel, at its first event with assets set. Without assets m_prepared stays as
    // it was, so assets that arrive in mid-duel still get their seeding and loading at the next
    // event.
    if (m_assets && m_prepared != &duel) {
        m_prepared = &duel;
        // The particles' draws follow from the duel's own random state where its effects begin:
        // a seeded duel shows the same particles at the same frame in every run.
        SFXSceneAssets::SeedParticles(duel.GetRandomState());
        m_manager.PrepareForDuel();
    }
    if (object) {
        // Has to be asked before operator[] on the next line, which inserts the record and would
        // make every object look known.
        const bool fresh = m_objects.find(object) == m_objects.end();
        Tracked& t = m_objects[object];
        if (fresh && m_assets) {
            // Each model loads once for the duel, whichever object first names it.
            m_manager.LoadObjectEffects(object);
            m_manager.LoadObjectSounds(object);
        }
        t.duel = &duel;
        // Shifts the record by one move. With zone 3 recorded and the object now in zone 6,
        // previousZone becomes 3 and zone 6, and the stack ids stay; a further move to zone 4
        // gives 6 and 4 and clears the ids. An object first seen here gets previousZone 0, the
        // default.
        if (code == SFXManager::CODE_ZONECHANGE_END) {
            t.previousZone = t.zone;
            t.zone = static_cast<uint32_t>(object->GetZone());
            // Off the stack, the object shows no entry any more.
            if (t.zone != 6) t.stackIds.clear();
        }
        // Appending keeps push order, which Facts (back) and LatestEntry (reverse walk) rely on to
        // find the newest entry.
        if (code == SFX_CODE_STACK_PUSHED && stackEntry && (stackEntry->IsSpell() || stackEntry->IsAbility()))
            t.stackIds.push_back(entry);
    }
    // Comes before the manager's call because the overlay looks up entries and their targets in
    // this duel.
    if (m_overlay) m_overlay->SetDuel(&duel);
    const size_t before = m_manager.Running().size();
    const int32_t seat = player ? player->GetSeatIndex() : -1;
    // Held just for the call below and then cleared, since the entry can leave the stack
    // afterwards and the pointer would dangle.
    m_eventEntry = stackEntry; // the entry the event is about, for Targets while it runs
    // A negative toZone becomes 0 before the unsigned cast. The entry id goes on only if the entry
    // was found; an id that is no longer on the stack is passed as -1.
    m_manager.OnRulesEvent(code, object, ability, seat, static_cast<uint32_t>(std::max(toZone, 0)), stackEntry ? entry : -1, abilityEntry);
    m_eventEntry = nullptr;
    // Counts the net growth of the running list, so an effect that ends during the same call hides
    // one that starts. The test also keeps the unsigned subtraction from wrapping when the list
    // shrinks.
    if (m_manager.Running().size() > before) m_started += static_cast<int64_t>(m_manager.Running().size() - before);
    UpdateArrows(object, code);
}

// Adds arrows after the manager has seen the event. A null blocker stands for an arrow at the
// attacked player. The object's own state is checked beside the code, so an event for an object
// that is not fighting adds nothing.
void SFXDuelBridge::UpdateArrows(const VOR::CObject* object, uint32_t code)
{
    AttackArrows* arrows = m_manager.Arrows();
    if (!arrows || !object) return;
    if (code == SFXManager::CODE_ATTACKING && object->IsAttacking()) arrows->Add(object, nullptr);
    // A creature blocking two attackers gets two arrows, one per pair, with the attacker as the
    // first argument.
    if (code == CODE_BLOCKING && object->IsBlocking())
        for (const VOR::CObject* attacker : object->GetBlockedAttackers()) arrows->Add(attacker, object);
}

void SFXDuelBridge::SetPresentation(CDuelPresentation* presentation)
{
    m_presentation = presentation;
    if (m_overlay) m_overlay->SetPresentation(presentation);
}

// The manager lets go of the old overlay while that one still exists, and the new one has its
// presentation and duel before the manager can use it. The world root is not passed here but in
// SetSceneAssets, so an overlay that should get it from there must be set first.
void SFXDuelBridge::SetOverlay(SFXDuelOverlay* overlay)
{
    // Without this, setting the same overlay again would delete the arrows and markers it is
    // showing.
    if (m_overlay == overlay) return;
    m_manager.SetOverlayScene(nullptr); // the old overlay's arrows and markers are deleted
    m_overlay = overlay;
    if (!overlay) return;
    overlay->SetPresentation(m_presentation);
    overlay->SetDuel(m_duel);
    m_manager.SetOverlayScene(overlay);
}

void SFXDuelBridge::SetSceneAssets(SFXSceneAssets* assets, QV::Lump* root)
{
    m_root = root;
    // The old assets hold a callback with this bridge's pointer; it is taken back when others
    // replace them.
    if (m_assets && m_assets != assets) m_assets->parentOf = nullptr;
    m_assets = assets;
    m_manager.SetAssets(assets);
    if (!assets) return;
    assets->SetWorldRoot(root);
    // The callback captures a bare this, so the assets may call it only while the bridge lives.
    assets->parentOf = [this](const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) {
        return ParentLump(placement, object, targetLump);
    };
    if (m_overlay) m_overlay->SetWorldRoot(root);
}

// Null means the world root, whether the placement asks for it or the wanted lump cannot be found,
// so an emitter still has a place to hang.
void* SFXDuelBridge::ParentLump(const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) const
{
    // Finds a player's board entry by the player's pointer and then looks for the named lump below
    // the scene root. An empty name counts as no lump and skips the search.
    auto boardLump = [&](const VOR::CPlayer* player, bool caster) -> void* {
        if (!player || !m_presentation || !m_root) return nullptr;
        const BoardEntry* entry = m_presentation->Table().DuelBoard_FindByKey(player);
        if (!entry) return nullptr;
        const char* name = caster ? entry->casterLump : entry->landAreaLump;
        return name[0] ? qv_Lump_FindByName(name, m_root) : nullptr;
    };
    switch (placement.parent) {
    case SFXParent::ObjectCard: return TargetingArrows::CardLumpOf(object);
    case SFXParent::TargetSlot: return targetLump;
    // A creature paired in the combat order comes first; failing that, the first attacker this
    // object blocks. CombatTarget searches in the same order, so the two agree on the partner.
    case SFXParent::CombatPartner: {
        if (!object) return nullptr;
        for (const VOR::CObject::CombatPairing& pairing : object->GetCombatOrder())
            if (pairing.kind == VOR::CObject::PAIRING_CREATURE && pairing.partner) return TargetingArrows::CardLumpOf(pairing.partner);
        const VOR::CObject* blocked = object->GetFirstBlockedAttacker();
        return blocked ? TargetingArrows::CardLumpOf(blocked) : nullptr;
    }
    case SFXParent::Caster: return object ? boardLump(object->GetOwner(), true) : nullptr;
    // placement.player is an index into the duel's player list. With two players 0 and 1 resolve,
    // while -1 and 2 give null.
    case SFXParent::LandArea: {
        if (!m_duel || placement.player < 0) return nullptr;
        const auto& players = m_duel->GetPlayers();
        return static_cast<size_t>(placement.player) < players.size() ? boardLump(players[static_cast<size_t>(placement.player)], false) : nullptr;
    }
    case SFXParent::ViewerCard:
    case SFXParent::WorldRoot: return nullptr;
    }
    return nullptr;
}

int SFXDuelBridge::FaceLeaving(const VOR::CObject& object, QV::Lump* cardRoot)
{
    // Resolved once, so the overlay's lumps and the emitters are taken off the same tree.
    QV::Lump* root = cardRoot ? cardRoot : TargetingArrows::CardLumpOf(&object);
    int detached = m_overlay ? m_overlay->FaceLeaving(object, root) : 0;
    if (m_assets) detached += m_assets->DetachUnder(root);
    return detached;
}

// Walks the ids from newest to oldest and skips those no longer on the stack: with ids 4 and 9
// where 9 has resolved, it returns entry 4. It searches the duel stored in the object's record,
// not m_duel.
const VOR::CStackEntry* SFXDuelBridge::LatestEntry(const VOR::CObject* object) const
{
    const auto found = m_objects.find(object);
    if (found == m_objects.end() || !found->second.duel) return nullptr;
    for (auto id = found->second.stackIds.rbegin(); id != found->second.stackIds.rend(); ++id)
        if (const VOR::CStackEntry* entry = found->second.duel->GetStack().FindEntryById(*id)) return entry;
    return nullptr;
}

// Returning true with empty lists means the targets are known and there are none; false means they
// are not known. Callers must keep the two apart.
bool SFXDuelBridge::Targets(const VOR::CObject* object, std::vector<SFXTargetList>& lists) const
{
    lists.clear();
    if (m_viewer && m_viewer->Active() && object && object == m_viewer->OwnCard() && m_viewer->TargetCard()) {
        SFXTargetList list;
        list.chosen = true;
        SFXTarget target;
        const int location = m_viewer->PlayLocation();
        if (location == 1 || location == 3) {
            target.seat = 1;
            target.facing = true;
        } else {
            target.object = m_viewer->TargetCard();
            target.lump = TargetingArrows::CardLumpOf(target.object);
        }
        list.targets.push_back(target);
        lists.push_back(std::move(list));
        return true;
    }
    if (!m_duel || !object) return false;
    // The event's entry wins over the newest one: if an object has entries 4 and 9 and the event
    // is about 4, the manager gets the targets of 4.
    const VOR::CStackEntry* entry = m_eventEntry && m_eventEntry->GetObject() == object ? m_eventEntry : LatestEntry(object);
    // Off the stack the targets are not known: an effect keeps those it had.
    if (!entry) return false;
    lists = SFXDuelOverlay::TargetLists(entry->GetDataChest());
    return true;
}

// A null object still succeeds, with no caster and no combat partner. playersNotLocal holds
// positions in the duel's player list, the same numbering ParentLump uses for land areas, so empty
// slots are skipped without shifting the rest.
bool SFXDuelBridge::PlacementFacts(const VOR::CObject* object, SFXPlacementFacts& facts) const
{
    if (!m_duel) return false;
    facts.hasCaster = object && object->GetOwner() != nullptr;
    facts.hasCombatPartner = object && (!object->GetCombatOrder().empty() || object->GetFirstBlockedAttacker());
    facts.playersNotLocal.clear();
    const auto& players = m_duel->GetPlayers();
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i] && !players[i]->IsLocalHuman()) facts.playersNotLocal.push_back(static_cast<int>(i));
    return true;
}

// Leaves position untouched when it fails, which CombatTarget needs when it falls back to a seat.
bool SFXDuelBridge::ObjectPosition(const VOR::CObject* object, qvV3& position) const
{
    const QV::Lump* lump = object ? TargetingArrows::CardLumpOf(object) : nullptr;
    if (!lump) return false;
    qvM34 world;
    qv_Lump_GetRelativeMatrix(nullptr, lump, world);
    position = world.P;
    return true;
}

bool SFXDuelBridge::ParentPlayerSeat(const VOR::CObject* object, int& seat) const
{
    const VOR::CPlayer* parent = object ? object->GetParentPlayer() : nullptr;
    if (!parent) return false;
    seat = parent->GetSeatIndex();
    return true;
}

// Answers with a point or with a seat, never both, so a caller must preset seat to tell which was
// written. A partner without a card lump falls through to the attacked player; a blocker has none,
// so for it the result is false.
bool SFXDuelBridge::CombatTarget(const VOR::CObject* object, qvV3& point, int& seat) const
{
    if (!object || (!object->IsAttacking() && !object->IsBlocking())) return false;
    const VOR::CObject* against = nullptr;
    for (const VOR::CObject::CombatPairing& pairing : object->GetCombatOrder())
        if (pairing.kind == VOR::CObject::PAIRING_CREATURE && pairing.partner) {
            against = pairing.partner;
            break;
        }
    if (!against) against = object->GetFirstBlockedAttacker();
    if (against && ObjectPosition(against, point)) return true;
    const VOR::CPlayer* attacked = object->IsAttacking() ? object->GetAttackedPlayer() : nullptr;
    if (!attacked) return false;
    seat = attacked->GetSeatIndex();
    return true;
}

// caster, attacker and victim are indexes into facts.players, with -1 for a player not in the
// list. When the object is in no fight, attacker and victim keep the values passed in.
bool SFXDuelBridge::RumbleFacts(const VOR::CObject* object, SFXRumbleFacts& facts) const
{
    if (!m_duel) return false;
    const auto& players = m_duel->GetPlayers();
    facts.players.assign(players.size(), SFXRumblePlayer{});
    auto indexOf = [&](const VOR::CPlayer* player) -> int {
        for (size_t i = 0; i < players.size(); ++i)
            if (players[i] == player) return static_cast<int>(i);
        return -1;
    };
    for (size_t i = 0; i < players.size(); ++i) {
        if (!players[i] || !players[i]->IsLocalHuman()) continue;
        SFXRumblePlayer& p = facts.players[i];
        // padOf may have filled part of the entry before it returned false, so the entry is reset.
        if (padOf && padOf(*players[i], p)) p.localHuman = true;
        else p = SFXRumblePlayer{};
    }
    auto controllerOf = [](const VOR::CObject* o) -> const VOR::CPlayer* {
        if (!o) return nullptr;
        return o->GetController() ? o->GetController() : o->GetOwner();
    };
    facts.caster = indexOf(controllerOf(object));
    // The fight the object is in: it attacks, or it blocks an attacker.
    const VOR::CObject* attacker = object && object->IsAttacking() ? object : object ? object->GetFirstBlockedAttacker()
                                                                                     : nullptr;
    if (attacker) {
        facts.attacker = indexOf(controllerOf(attacker));
        const VOR::CObject* blocker = nullptr;
        for (const VOR::CObject::CombatPairing& pairing : attacker->GetCombatOrder())
            if (pairing.kind == VOR::CObject::PAIRING_CREATURE && pairing.partner) {
                blocker = pairing.partner;
                break;
            }
        facts.victim = blocker ? indexOf(controllerOf(blocker)) : indexOf(attacker->GetAttackedPlayer());
    }
    return true;
}

// Looks for the object on the stack first; if the entry has already been taken off, the ids
// recorded at the push still tell whose it was. If neither knows it, the manager is not called.
void SFXDuelBridge::NoteStackPopped(VOR::CDuel& duel, int32_t entry)
{
    const VOR::CStackEntry* stackEntry = duel.GetStack().FindEntryById(entry);
    const VOR::CObject* object = stackEntry ? stackEntry->GetObject() : nullptr;
    if (!object) {
        for (const auto& [o, t] : m_objects)
            if (std::find(t.stackIds.begin(), t.stackIds.end(), entry) != t.stackIds.end()) object = o;
    }
    if (!object) return;
    const auto found = m_objects.find(object);
    if (found != m_objects.end()) {
        auto& ids = found->second.stackIds;
        ids.erase(std::remove(ids.begin(), ids.end(), entry), ids.end());
    }
    m_manager.OnStackPopped(object, entry);
}

// The record is erased last, because the manager may still ask for the object's facts while it
// lets go of it.
void SFXDuelBridge::ObjectLeaving(VOR::CObject& object)
{
    // Lumps of other objects' arrows, markers and emitters come off this card before it goes.
    FaceLeaving(object);
    if (m_viewer) m_viewer->ObjectLeaving(&object);
    m_manager.ObjectLeaving(&object, nullptr);
    m_objects.erase(&object);
}

void SFXDuelBridge::Update(float now)
{
    m_now = now;
    // An arrow goes once its attacker no longer attacks (combat over, or withdrawn).
    if (AttackArrows* arrows = m_manager.Arrows()) {
        // Attackers are collected first and removed afterwards, since removing an arrow changes
        // the list being walked.
        std::vector<const VOR::CObject*> gone;
        for (const AttackArrow& arrow : arrows->Arrows())
            if (arrow.attacker && !arrow.attacker->IsAttacking()) gone.push_back(arrow.attacker);
        for (const VOR::CObject* attacker : gone) arrows->RemoveOf(attacker);
        // A blocker withdrawn from its attacker takes its arrow; an attacker no longer blocked
        // by anything points at its player again.
        std::vector<std::pair<const VOR::CObject*, const VOR::CObject*>> unblocked;
        for (const AttackArrow& arrow : arrows->Arrows())
            if (arrow.blocker && !arrow.blocker->IsBlockingAttacker(arrow.attacker)) unblocked.emplace_back(arrow.attacker, arrow.blocker);
        for (const auto& [attacker, blocker] : unblocked) {
            arrows->RemoveBlock(attacker, blocker);
            // The attacker may have other blockers. If B and C block it and B withdraws, the arrow
            // for C remains and nothing is added; once C withdraws too, no arrow is left and the
            // one to the player returns. The init-capture is there because C++17 does not let a
            // lambda capture a structured binding directly.
            const bool kept = std::any_of(arrows->Arrows().begin(), arrows->Arrows().end(),
                                          [a = attacker](const AttackArrow& arrow) { return arrow.attacker == a; });
            if (!kept && attacker->IsAttacking() && !attacker->IsAttackingAndBlocked()) arrows->Add(attacker, nullptr);
        }
    }
    ShowSpellMarkers();
    m_manager.Update(now);
    // Run-out clocks of effects that are gone.
    std::set<const void*> live;
    for (const auto& effect : m_manager.Running()) live.insert(effect.get());
    for (const auto& effect : m_manager.Persistent()) live.insert(effect.get());
    for (auto it = m_startTimes.begin(); it != m_startTimes.end();)
        it = live.count(it->first.first) ? std::next(it) : m_startTimes.erase(it);
}

void SFXDuelBridge::ShowSpellMarkers()
{
    // A spell's markers wait until its card is shown on the stack: in the stack zone, no longer
    // moving there.
    TargetMarkers* markers = m_manager.Markers();
    if (!markers || !m_duel || !m_overlay) return;
    // Remembers the entry just activated: its serials cover its markers in one call, so the
    // following markers of that entry are skipped.
    int32_t shown = -1;
    for (const TargetMarker& m : markers->Markers()) {
        if (m.active || m.stackEntryId == shown) continue;
        const VOR::CStackEntry* entry = m_duel->GetStack().FindEntryById(m.stackEntryId);
        const VOR::CObject* card = entry && entry->IsSpell() ? entry->GetObject() : nullptr;
        // A card still on its way leaves its markers inactive; they are looked at again at the
        // next update.
        if (!card || card->GetZone() != VOR::ZONE_STACK || m_overlay->InTransition(card)) continue;
        const SFXMarkerSerials* serials = m_manager.EntryMarkerSerials(m.stackEntryId);
        if (!serials) continue;
        shown = m.stackEntryId;
        markers->Activate(*serials); // flags only: the list itself is unchanged
    }
}

// The manager stops first, while the lumps its arrows and markers use still exist. Clearing
// m_prepared makes the next event seed and load again, even if a new duel sits at the old one's
// address. The event counters run on.
void SFXDuelBridge::StopAll()
{
    m_manager.StopAll();
    // The arrows and markers forgot their lumps: the overlay deletes what is left of them.
    if (m_overlay) m_overlay->Release();
    m_objects.clear();
    m_startTimes.clear();
    m_duel = nullptr;
    m_prepared = nullptr;
}

bool SFXDuelBridge::EntryOnStack(int32_t entryId, float& progress) const
{
    progress = 0.0f;
    if (!m_duel || entryId <= 0) return false;
    const VOR::CStackEntry* entry = m_duel->GetStack().FindEntryById(entryId);
    if (!entry) return false;
    progress = m_duel->GetStack().GetResponseProgress(*entry);
    return true;
}

// An object without a record keeps the default previous zone and entry. If the newest id is no
// longer on the stack, its id is still reported but the ability facts stay at their defaults.
SFXObjectFacts SFXDuelBridge::Facts(const VOR::CObject* object) const
{
    SFXObjectFacts facts;
    if (!object) return facts;
    facts.visible = object->GetCardModel() != nullptr;
    facts.zone = static_cast<uint32_t>(std::max(object->GetZone(), 0));
    facts.kickerPaid = object->GetPaymentRecord().kickerCount != 0;
    facts.ownerSeat = object->GetOwner() ? object->GetOwner()->GetSeatIndex() : -1;
    if (const VOR::CCardSpec* spec = object->GetSpec()) facts.entries = spec->GetEffectRecords();
    const auto found = m_objects.find(object);
    if (found != m_objects.end()) {
        facts.previousZone = found->second.previousZone;
        if (!found->second.stackIds.empty()) {
            facts.stackEntryId = found->second.stackIds.back();
            if (found->second.duel)
                if (const VOR::CStackEntry* entry = found->second.duel->GetStack().FindEntryById(facts.stackEntryId)) {
                    facts.stackEntryIsAbility = entry->IsAbility();
                    if (entry->GetAbility()) facts.stackAbilityKind = static_cast<uint32_t>(entry->GetAbility()->GetAbilityKind());
                }
        }
    }
    return facts;
}

int SFXDuelBridge::LiveParticles(const void* effect, int emitterIndex) const
{
    return LiveParticlesWithin(effect, emitterIndex, RUN_OUT_SECONDS);
}

int SFXDuelBridge::LiveParticlesWithin(const void* effect, int emitterIndex, float runOutSeconds) const
{
    const auto key = std::make_pair(effect, emitterIndex);
    auto found = m_startTimes.find(key);
    if (found == m_startTimes.end()) found = m_startTimes.emplace(key, m_now).first;
    return SFXRunOutReached(m_now, found->second, runOutSeconds) ? 0 : 1;
}

} // namespace GFX
