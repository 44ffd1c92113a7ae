/*
 * Keeps the duel's temporary effects in one list, tests whether they have ended, and works them
 * into the objects they affect. An effect enters through Add and is then applied either whole, by
 * Apply, or in parts, by EndExpired followed by ForEachPart and ApplyPart. Outside a replay,
 * additions and endings are written to the undo buffer, and ApplyRecord turns such a record back
 * into an Add or a Remove. The pointer to the effect being applied is shared state: removal clears
 * it, which tells the running application that its effect has gone.
 */
#include "rules/duel/TemporaryEffect.h"

#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>

namespace VOR {

namespace {

// Layers run from 0 to 8, matching bits 0 to 8 of an ability's layer mask.
constexpr int32_t LAYER_COUNT = 9;
constexpr int32_t COPY_LAYER = 1;
constexpr int32_t POWER_TOUGHNESS_LAYER = 7;
constexpr int32_t SET_SUBLAYER = 2;    // "7b"
constexpr int32_t CHANGE_SUBLAYER = 3; // "7c"
// The highest sub-layer, itself included, so a loop over sub-layers has six steps.
constexpr int32_t MAX_SUBLAYER = 5;

// The index is what an undo record stores and what ApplyRecord looks up among the logged chests. A
// missing or unlogged chest gives -1.
int32_t chestIdOf(const CDataChest* chest) { return chest && chest->IsLogged() ? chest->GetPoolIndex() : -1; }

bool sameValues(const CTemporaryEffect& effect, const TemporaryEffectValues& values)
{
    return effect.GetKind() == values.kind && effect.GetAbility() == values.ability &&
           effect.GetSource() == values.source && effect.GetPlayer() == values.player &&
           effect.GetAffectedObject() == values.affectedObject && effect.GetAffectedPlayer() == values.affectedPlayer &&
           effect.GetValue() == values.value && effect.GetFilterId() == values.filterId;
}

// Working marks for the scripts, not part of the history.
void markChest(CDataChest* chest, CObject* object, CPlayer* player, bool on)
{
    // With neither an object nor a player there is nothing to mark, and compartments already in
    // the chest are left alone. Setting and clearing must therefore be called with the same object
    // and player, as the callers do.
    if (!chest || (!object && !player)) return;
    if (on) {
        chest->SetCardPtr(CHEST_KEY_ITERATED_OBJECT, object, true);
        chest->SetPlayerPtr(CHEST_KEY_ITERATED_PLAYER, player, true);
    } else {
        chest->RemoveCompartment(CHEST_KEY_ITERATED_OBJECT, true);
        chest->RemoveCompartment(CHEST_KEY_ITERATED_PLAYER, true);
    }
}

} // namespace

const LuaMethodEntry<CTemporaryEffect>* CTemporaryEffect::LuaMethods()
{
    static const LuaMethodEntry<CTemporaryEffect> methods[] = {{nullptr}};
    return methods;
}

CTemporaryEffectList::~CTemporaryEffectList() = default;

bool CTemporaryEffectList::replaying() const { return m_duel.GetUndoBuffer().IsReplaying(); }

void CTemporaryEffectList::Clear()
{
    // Destroying the effects drops their chest references. The applying pointer must not outlive
    // the effect it points to, so it is reset too.
    m_effects.clear();
    m_applying = nullptr;
}

void CTemporaryEffectList::markAffected(CTemporaryEffect& effect, bool on) const
{
    markChest(effect.chest.get(), effect.affectedObject, effect.affectedPlayer, on);
}

bool CTemporaryEffectList::HasEnded(ITemporaryEffectAbility* ability, CObject* source, CPlayer* player,
                                    CDataChest* chest)
{
    // Effects without an ability, such as the set power and toughness of a token, have no duration
    // to ask and never end by this check.
    if (!ability) return false;
    const CTurnStructure& turn = m_duel.GetTurnStructure();
    // The step is cleanup both while discarding and afterwards, so the progress test below has to
    // come before the duration is looked at.
    const bool cleanup = turn.GetStep() == STEP_CLEANUP;
    // Effects that end "at end of turn" outlive the discard to hand size.
    if (cleanup && turn.GetCleanupProgress() == CLEANUP_DISCARDING) return false;
    switch (ability->GetDuration()) {
    case DURATION_UNTIL_END_OF_TURN: return cleanup;
    // The effect lasts as long as its chest still names the source object; without a chest there
    // is nothing that could hold it.
    case DURATION_EFFECT_SOURCE: return !chest || !chest->GetCardPtr(TRIGGER_KEY_SELF);
    case DURATION_FOREVER: return false;
    default:
        // Other durations rely on the script: without one the effect counts as ended, so Add
        // refuses it. With one, true from the script means the effect goes on, which is the
        // opposite of what this method returns.
        if (!ability->HasDurationScript()) return true;
        return ability->DurationScriptHolds(m_duel, source, player, chest);
    }
}

void CTemporaryEffectList::record(int32_t kind, const CTemporaryEffect& effect) const
{
    // The offsets and the meaning of each field must stay in step with ApplyRecord, which reads
    // the same layout back. If the buffer hands out no record, nothing is written.
    CUndoRecord* record = m_duel.GetUndoBuffer().AddRecord(kind);
    if (!record) return;
    record->SetObject(12, effect.source);
    record->At(16)->i =
        effect.ability ? m_duel.GetRecordedAbilityId(effect.ability, effect.ability->GetAbilityId()) : UNDO_NONE;
    record->SetPlayer(20, effect.player);
    record->At(24)->i = chestIdOf(effect.chest.get());
    record->At(28)->i = effect.id;
    record->SetObject(32, effect.affectedObject);
    record->SetPlayer(36, effect.affectedPlayer);
    record->At(40)->i = effect.value;
    record->At(44)->i = effect.kind;
    // The record keeps the two further values as 16 bits each.
    record->SetHalves(48, static_cast<int16_t>(effect.value2), static_cast<int16_t>(effect.value3));
    // Stored from "every action" up, so a record written without it reads as every action.
    record->At(52)->i = effect.filterId - EFFECT_FILTER_EVERY;
}

CTemporaryEffect* CTemporaryEffectList::Add(const TemporaryEffectValues& values, CDataChest* chest, bool copyChest)
{
    // During undo or redo the effect is restored as it was recorded: the end check could refuse
    // it, and a new record would add to the history being replayed.
    const bool quiet = replaying();
    if (!quiet && values.ability) {
        // The duration script may look for the affected object or player in the chest, so they are
        // marked just for the check. The marks come off again before the chest is copied, which
        // keeps them out of the effect's own copy.
        markChest(chest, values.affectedObject, values.affectedPlayer, true);
        const bool ended = HasEnded(values.ability, values.source, values.player, chest);
        markChest(chest, values.affectedObject, values.affectedPlayer, false);
        if (ended) return nullptr;
    }
    auto effect = std::make_unique<CTemporaryEffect>();
    if (chest && copyChest) {
        // The copy comes from the logged chests, so the record can name it by index. Adopt takes
        // over the reference that Acquire gave, while Share below adds one to the caller's chest.
        CDataChest* own = m_duel.GetLoggedChests().Acquire(CHEST_TAG_SCRATCH);
        own->CopyFrom(chest);
        effect->chest = CDataChestRef::Adopt(own);
    } else {
        effect->chest = CDataChestRef::Share(chest);
    }
    effect->kind = values.kind;
    effect->ability = values.ability;
    effect->source = values.source;
    effect->player = values.player;
    // A replayed effect brings its recorded number along; only a zero draws a new one from the
    // duel.
    effect->id = values.id != 0 ? values.id : ZoneStateOf(m_duel).TakeZoneChangeStamp();
    effect->affectedObject = values.affectedObject;
    effect->affectedPlayer = values.affectedPlayer;
    effect->value = values.value;
    effect->value2 = values.value2;
    effect->value3 = values.value3;
    effect->filterId = values.filterId;
    if (values.ability) {
        // Remembers the ability under the id that records use, so FindAbility can find it again
        // after the effect has left the list. An id of -1 names nothing and is not stored.
        if (const int32_t id = m_duel.GetRecordedAbilityId(values.ability, values.ability->GetAbilityId()); id != -1)
            m_known[id] = values.ability;
    }
    // Recorded only once all fields are filled in, because the record takes the final id and the
    // index of the effect's own chest.
    if (!quiet) record(UNDO_TEMPORARY_EFFECT_ADD, *effect);
    m_effects.push_back(std::move(effect));
    return m_effects.back().get();
}

bool CTemporaryEffectList::Remove(int32_t chestId, const TemporaryEffectValues& values)
{
    for (auto it = m_effects.begin(); it != m_effects.end(); ++it) {
        const CTemporaryEffect& effect = **it;
        if (!sameValues(effect, values)) continue;
        const CDataChest* chest = effect.chest.get();
        // With -1 only an effect without a chest matches; otherwise the index of the chest has to
        // be equal.
        if (chestId == -1 ? chest != nullptr : chestIdOf(chest) != chestId) continue;
        if (m_applying == it->get()) m_applying = nullptr;
        m_effects.erase(it);
        return true;
    }
    return false;
}

void CTemporaryEffectList::RemoveForObject(const CObject& object, bool keepTokenValues)
{
    // In a replay the removals arrive as records of their own through ApplyRecord.
    if (replaying()) return;
    const bool token = keepTokenValues && object.IsToken();
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        // The affected object is tested separately: an effect that the token made on another
        // object is skipped anyway, and an ability's effect on the token is removed even when the
        // token is its source.
        const bool madeWith = token && !(*it)->ability && (*it)->source == &object;
        if ((*it)->affectedObject != &object || madeWith) {
            ++it;
            continue;
        }
        // The record reads the effect's fields, so it has to be written before the erase destroys
        // them.
        record(UNDO_TEMPORARY_EFFECT_REMOVE, **it);
        // Tells applyPart, which may be further up the call stack, that its effect no longer
        // exists.
        if (m_applying == it->get()) m_applying = nullptr;
        it = m_effects.erase(it);
    }
}

bool CTemporaryEffectList::applyPart(CTemporaryEffect& effect, int32_t layer, int32_t sublayer)
{
    switch (effect.kind) {
    case TEMPORARY_EFFECT_LAYERS:
        if (!effect.ability) break;
        markAffected(effect, true);
        effect.ability->ApplyContinuousSublayer(m_duel, effect, layer, sublayer);
        // The ability's actions can remove this very effect. The applying pointer then no longer
        // matches, and the effect must not be touched again, not even to clear its marks.
        if (m_applying != &effect) return false;
        markAffected(effect, false);
        break;
    case TEMPORARY_EFFECT_COPY:
        if (effect.ability) {
            markAffected(effect, true);
            // A copy works in layer 1 whatever layer was passed in; ForEachPart offers it no
            // other.
            effect.ability->ApplyContinuousSublayer(m_duel, effect, COPY_LAYER, sublayer);
            if (m_applying != &effect) return false;
            markAffected(effect, false);
        } else if (effect.affectedObject && effect.chest) {
            // A copy made by the duel itself (token copies) carries the copied values in its chest.
            effect.affectedObject->ApplyCopiableValues(*effect.chest.get());
        }
        break;
    case TEMPORARY_EFFECT_ADD_PT:
    case TEMPORARY_EFFECT_SET_PT:
        if (CObject* object = effect.affectedObject) {
            CCardCharacteristics& characteristics = object->GetCharacteristics();
            if (effect.kind == TEMPORARY_EFFECT_ADD_PT) {
                // Adding builds on the values present at this moment, while setting replaces them.
                // That is why ForEachPart places setting in sub-layer 2 and adding in 3: with set
                // 1/1 and add 2/2 the object ends at 3/3, in the other order at 1/1.
                characteristics.AddPower(effect.value2);
                characteristics.AddToughness(effect.value3);
            } else {
                characteristics.SetPower(effect.value2);
                characteristics.SetToughness(effect.value3);
            }
        }
        break;
    default: break;
    }
    return true;
}

void CTemporaryEffectList::ForEachPart(const CTemporaryEffect& effect, int32_t layer,
                                       const std::function<void(int32_t sublayer)>& part)
{
    switch (effect.kind) {
    case TEMPORARY_EFFECT_LAYERS:
        if (!effect.ability || !(effect.ability->GetLayerMask() & (1u << layer))) return;
        // Sub-layers are visited in ascending order. A mask of 12 has bits 2 and 3 set, so part is
        // called with 2 and then with 3.
        for (int32_t sublayer = 0; sublayer <= MAX_SUBLAYER; ++sublayer)
            if (effect.ability->GetSublayerMask(layer) & (1u << sublayer)) part(sublayer);
        return;
    case TEMPORARY_EFFECT_COPY:
        if (layer == COPY_LAYER) part(0);
        return;
    case TEMPORARY_EFFECT_SET_PT:
        if (layer == POWER_TOUGHNESS_LAYER) part(SET_SUBLAYER);
        return;
    case TEMPORARY_EFFECT_ADD_PT:
        if (layer == POWER_TOUGHNESS_LAYER) part(CHANGE_SUBLAYER);
        return;
    default: return;
    }
}

// Works one effect through all its layers, lowest first, before the next effect gets its turn. The
// applying pointer stays set throughout, so objects changed meanwhile can ask about the duration,
// and the loop ends as soon as a removal clears it.
void CTemporaryEffectList::applyOne(CTemporaryEffect& effect)
{
    m_applying = &effect;
    for (int32_t layer = 0; layer < LAYER_COUNT && m_applying == &effect; ++layer) {
        bool gone = false;
        ForEachPart(effect, layer, [&](int32_t sublayer) {
            if (!gone) gone = !applyPart(effect, layer, sublayer);
        });
        if (gone) break;
    }
    m_applying = nullptr;
}

void CTemporaryEffectList::ApplyPart(CTemporaryEffect& effect, int32_t layer, int32_t sublayer)
{
    // An action may have ended effects (this one too) since the pass collected it.
    if (!Contains(&effect)) return;
    // Set for this single part only, because between parts the pass may be working on other
    // effects or abilities.
    m_applying = &effect;
    applyPart(effect, layer, sublayer);
    m_applying = nullptr;
}

bool CTemporaryEffectList::Contains(const CTemporaryEffect* effect) const
{
    // Compares addresses only and reads nothing through the pointer passed in.
    return std::any_of(m_effects.begin(), m_effects.end(), [effect](const auto& e) { return e.get() == effect; });
}

void CTemporaryEffectList::EndExpired()
{
    if (replaying()) return;
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        CTemporaryEffect& effect = **it;
        // Copies and power and toughness effects are not end-checked; they stay until something
        // removes them.
        if (effect.kind != TEMPORARY_EFFECT_LAYERS) {
            ++it;
            continue;
        }
        markAffected(effect, true);
        const bool ended = HasEnded(effect.ability, effect.source, effect.player, effect.chest.get());
        markAffected(effect, false);
        if (!ended) {
            ++it;
            continue;
        }
        record(UNDO_TEMPORARY_EFFECT_REMOVE, effect);
        it = m_effects.erase(it);
    }
}

void CTemporaryEffectList::Apply()
{
    // A replay still applies the effects, since the characteristics have to be worked out again;
    // only the end check and its record are left out.
    const bool quiet = replaying();
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        CTemporaryEffect& effect = **it;
        if (effect.kind == TEMPORARY_EFFECT_LAYERS && !quiet) {
            markAffected(effect, true);
            // Checked right before its own application, so the check can see what earlier effects
            // in the list have just changed. EndExpired instead checks all effects before any is
            // applied.
            const bool ended = HasEnded(effect.ability, effect.source, effect.player, effect.chest.get());
            markAffected(effect, false);
            if (ended) {
                record(UNDO_TEMPORARY_EFFECT_REMOVE, effect);
                it = m_effects.erase(it);
                continue;
            }
        }
        // An action may end effects (its own too): the walk goes on from the next one.
        auto next = std::next(it);
        applyOne(effect);
        it = next;
    }
}

bool CTemporaryEffectList::IsApplyingUntilEndOfTurn(const CObject&) const
{
    // The duration of the ability being applied decides for every object it changes.
    return m_applying && m_applying->ability && m_applying->ability->GetDuration() == DURATION_UNTIL_END_OF_TURN;
}

ITemporaryEffectAbility* CTemporaryEffectList::FindAbility(CObject* source, int32_t id)
{
    if (id == UNDO_NONE) return nullptr;
    // Abilities that effects here have used come first, so they are found even when the record
    // names no source object.
    if (auto it = m_known.find(id); it != m_known.end()) return it->second;
    return source ? m_duel.GetTriggerStore().GetCardTriggers().FindEffectAbility(*source, id) : nullptr;
}

void CTemporaryEffectList::ApplyRecord(const CUndoRecord& record, bool backwards)
{
    if (record.kind != UNDO_TEMPORARY_EFFECT_ADD && record.kind != UNDO_TEMPORARY_EFFECT_REMOVE) return;
    TemporaryEffectValues values;
    values.source = record.ObjectAt(12);
    values.ability = FindAbility(values.source, record.Int(16));
    values.player = record.PlayerAt(20);
    const int32_t chestId = record.Int(24);
    values.id = record.Int(28);
    values.affectedObject = record.ObjectAt(32);
    values.affectedPlayer = record.PlayerAt(36);
    values.value = record.Int(40);
    values.kind = record.Int(44);
    values.value2 = record.LowHalf(48);
    values.value3 = record.HighHalf(48);
    values.filterId = record.Int(52) + EFFECT_FILTER_EVERY;
    // Undoing an addition removes and undoing a removal adds. For an add record, forwards gives
    // true != false, so add; backwards gives true != true, so remove.
    const bool add = (record.kind == UNDO_TEMPORARY_EFFECT_ADD) != backwards;
    if (!add) {
        Remove(chestId, values);
        return;
    }
    CDataChest* chest = chestId >= 0 ? m_duel.GetLoggedChests().GetAt(chestId, CHEST_TAG_SCRATCH) : nullptr;
    // The effect shares the recorded chest rather than copying it, so its index still matches when
    // a later record looks for the effect.
    Add(values, chest, false);
    if (chest) chest->Release(); // the effect holds its own reference now
}

} // namespace VOR
