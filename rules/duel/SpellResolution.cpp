// A spell from the end of its casting to where it goes: finishing the cast, its play-time
// actions, the legality check and resolution of its spell abilities, countering, and the rules
// the stack resolves spells by. Also the object's chest and payment script methods.
#include "rules/duel/Object.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/UndoBuffer.h"

namespace VOR {

namespace {

constexpr int32_t CHARACTERISTIC_CANT_BE_COUNTERED = 49;
constexpr int32_t MOVE_FLAG_COUNTERED = 8;
// A bit added to the countered flag, not a replacement for it: a spell countered by the other team
// moves with 8 | 32 = 40.
constexpr int32_t MOVE_FLAG_COUNTERED_BY_OPPONENT = 32;

// The pointers are borrowed from the object's ability set and are good only while that set keeps
// its abilities. The set's order is kept, which RunSpellPlayTimeActions relies on to pair
// abilities with runs.
std::vector<CAbility*> spellAbilities(CObject& object)
{
    std::vector<CAbility*> out;
    for (const std::unique_ptr<CAbility>& ability : object.GetAbilitySet().GetOwn())
        if (ability->GetKind() == ABILITY_SPELL) out.push_back(ability.get());
    return out;
}

// Decided by exclusion: an object with no card type at all also counts as a permanent.
bool isPermanentSpell(const CObject& object)
{
    return !object.HasCardType(CARD_TYPE_INSTANT) && !object.HasCardType(CARD_TYPE_SORCERY);
}

// Lets the stack call the object's spell rules through an interface. The chest argument is ignored
// because the object reads its own.
class CObjectSpellRules : public IStackSpellRules {
public:
    bool CheckTargets(CObject& spell, CDataChest*, CPlayer* player) override
    {
        return spell.CheckSpellTargetsOnResolution(player);
    }
    bool Resolve(CObject& spell, CDataChest*, CPlayer* player, ResolvingAbilityList& abilities) override
    {
        return spell.ResolveSpell(player, abilities);
    }
};

} // namespace

IStackSpellRules& CObject::SpellRules()
{
    static CObjectSpellRules rules;
    return rules;
}

// Returns true on every path, also when there is no duel or player and when a replay makes it do
// nothing.
bool CObject::FinishCasting(CPlayer* player)
{
    if (!m_duel || !player) return true;
    if (m_duel->GetUndoBuffer().IsReplaying()) return true;
    m_duel->Events().Fire(*m_duel, DuelEvent::Of(EVENT_SPELL_PLAYED, this, player));
    CStack& stack = m_duel->GetStack();
    // The top is read after the event, whose handlers may have changed the stack. It gets a fresh
    // response window and loses any resolving mark.
    if (CStackEntry* top = stack.GetTop()) top->CancelResponse();
    stack.FinaliseSpellEntry(this);
    if (m_duel->IsMainDuel() && player->CanCancelInterrupt() && player->GetTeam() && player->GetTeam()->HasLocalHuman())
        player->Interrupt(true);
    return true;
}

bool CObject::RunSpellPlayTimeActions(CPlayer* player, std::vector<ActionRunState*> runs)
{
    const std::vector<CAbility*> spells = spellAbilities(*this);
    // The nth ability goes with the nth run, and a null run skips its ability. With three
    // abilities and two runs the third is left out. The first ability that returns true ends the
    // loop.
    for (size_t i = 0; i < spells.size() && i < runs.size(); ++i)
        if (runs[i] && spells[i]->RunPlayTimeActions(GetDataChest(), player, this, *runs[i])) return true;
    return false;
}

// One failing ability makes the whole spell illegal. A spell without spell abilities, such as a
// plain creature, passes.
bool CObject::CheckSpellTargetsOnResolution(CPlayer* player)
{
    for (CAbility* spell : spellAbilities(*this))
        if (!spell->CheckTargetsOnResolution(this, player, GetDataChest())) return false;
    return true;
}

// Returns true while an ability is unfinished. The stack then keeps the entry and calls again with
// the same list, where the done marks skip what has already run.
bool CObject::ResolveSpell(CPlayer* controller, ResolvingAbilityList& work)
{
    if (!m_duel) return false;
    CDuel& duel = *m_duel;
    // A veto takes the place of the resolution: no ability runs and the resolved event is not
    // fired.
    if (duel.Events().Consider(duel, DuelEvent::Of(EVENT_SPELL_RESOLVED, this, controller))) {
        PutInGraveyard();
        SetDataChest({});
        return false;
    }
    // The chest stays while the abilities run, even when a script moves the spell.
    const CDataChestRef chest = m_dataChest;
    for (ResolvingAbility& entry : work) {
        if (entry.done || !entry.cardAbility) continue;
        // Looked up anew on each call because the set may have changed since the stack built the
        // list. A lost ability is marked done so that it cannot hold up the rest.
        const CAbility* ability = FindAbility(entry.cardAbility);
        if (!ability) {
            entry.done = true;
            continue;
        }
        if (ability->Resolve(this, chest.get(), controller, entry.run)) return true;
        entry.done = true;
    }
    // Skipped when a script has already moved the spell. Permanents are tested first, so buyback
    // matters only for instants and sorceries: a count of 1 returns a sorcery to hand, 0 sends it
    // to the graveyard.
    if (m_zone == ZONE_STACK) {
        if (isPermanentSpell(*this)) EnterBattlefield(controller);
        else if (m_payment.buybackCount != 0) PutInHand();
        else PutInGraveyard();
    }
    duel.Events().Fire(duel, DuelEvent::Of(EVENT_SPELL_RESOLVED, this, controller));
    SetDataChest({});
    return false;
}

bool CObject::QueueChooseNewTargets(CPlayer* player)
{
    if (!player || !m_duel || GetZone() != ZONE_STACK || !GetDataChest()) return false;
    // The decision gets its own reference to the chest. True means that the choice was queued, not
    // that any target has changed.
    player->QueueDecision(CPlayer::DECISION_NEW_TARGETS, this, -1, nullptr, nullptr, 1, nullptr,
                          CDataChestRef::Share(GetDataChest()));
    return true;
}

bool CObject::CounterSpell(bool force, int32_t zone)
{
    if (!m_duel || m_zone != ZONE_STACK) return false;
    CDuel& duel = *m_duel;
    // Force passes over both the can't-be-countered characteristic and the event's veto;
    // CStack::CounterEntry uses it for spells whose targets have all become illegal.
    if (!force) {
        if (m_characteristics.HasCharacteristic(CHARACTERISTIC_CANT_BE_COUNTERED)) return false;
        if (duel.Events().Consider(duel, DuelEvent::Of(EVENT_SPELL_BEING_COUNTERED, this))) return false;
    }
    int32_t flags = MOVE_FLAG_COUNTERED;
    if (const CStackEntry* resolving = duel.GetStack().GetEntryBeingResolved()) {
        const bool ownEntry = resolving->IsSpell() && resolving->GetObject() == this;
        const CPlayer* by = resolving->GetSourcePlayer();
        const CPlayer* mine = GetController();
        // Compares teams, not players, so a teammate does not count as an opponent. A spell that
        // removes itself while resolving is its own entry and gets no opponent flag.
        if (!ownEntry && by && mine && by->GetTeam() != mine->GetTeam()) flags |= MOVE_FLAG_COUNTERED_BY_OPPONENT;
    }
    MoveToZone(static_cast<ZoneNumber>(zone), m_owner, 0, flags, false);
    duel.Events().Fire(duel, DuelEvent::Of(EVENT_SPELL_BEING_COUNTERED, this));
    return true;
}

void CObject::SetDataChest(CDataChestRef chest)
{
    if (chest == m_dataChest) return;
    if (m_duel && !isReplaying()) {
        CUndoBuffer& undo = m_duel->GetUndoBuffer();
        // The old chest is logged as taken off before the new one is logged as put on: replacing
        // logged chest 4 by 7 writes two records. Chests outside the logged pool write none.
        if (m_dataChest && m_dataChest->IsLogged()) undo.RecordObjectChest(false, this, m_dataChest->GetPoolIndex());
        if (chest && chest->IsLogged()) undo.RecordObjectChest(true, this, chest->GetPoolIndex());
    }
    m_dataChest = std::move(chest);
}

// Sets the member directly and so writes no undo record, unlike SetDataChest. ReleaseDataChest
// does the same for dropping it.
void CObject::AcquireDataChest(int32_t chestId)
{
    if (!m_duel || (m_dataChest && m_dataChest->GetPoolIndex() == chestId && m_dataChest->IsLogged())) return;
    m_dataChest = CDataChestRef::Adopt(m_duel->GetLoggedChests().GetAt(chestId, CHEST_TAG_OBJECT));
}

void CObject::ReleaseDataChest() { m_dataChest.reset(); }

void CObject::MakeSpellCopy(const CDataChest* chest, const CObject* spell)
{
    SetIsCopy(true);
    if (spell) ResetPaymentRecord(spell->GetPaymentRecord());
    const CDataChest* from = chest ? chest : spell ? spell->GetDataChest()
                                                   : nullptr;
    if (!from || !m_duel) return;
    if (!m_dataChest) SetDataChest(CDataChestRef::Adopt(m_duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT)));
    CDataChest* own = m_dataChest.get();
    if (!own) return;
    own->CopyFrom(from, true);
    // Must follow CopyFrom, which brings the source chest's contents along; set earlier, the self
    // pointer could be overwritten with the original spell.
    own->SetCardPtr(TRIGGER_KEY_SELF, this);
    // The copy's effect keeps the copy, not the spell, as its source as it was.
    if (own->GetCardPtr(TRIGGER_KEY_SELF_LKI)) {
        own->SetCardPtr(TRIGGER_KEY_SELF_LKI, this);
        own->SetFlags(TRIGGER_KEY_SELF_LKI, CHEST_FLAG_LKI_SHIELD);
    }
}

// ---- script methods -------------------------------------------------------------------------------

int CObject::LuaGetManaX(IStack& stack)
{
    // The X chosen for the object's own spell, from its own chest (the payment record's X is
    // GetPaidX): an ability's X stays with that ability's effect.
    const CDataChest* chest = m_dataChest.get();
    // The kind is checked before reading, so a missing chest or a compartment that holds no
    // integer gives 0.
    stack.PushS32(chest && chest->GetCompartmentKind(CHEST_KEY_PAID_X) == CHEST_INT ? chest->GetInt(CHEST_KEY_PAID_X) : 0);
    return 1;
}

int32_t CObject::CountTargets() const
{
    const CDataChest* chest = GetDataChest();
    if (!chest) return 0;
    int32_t count = 0;
    // Adds up the target sets until the first null one, leaving out those with a negative
    // definition index. Sets of 2, 1 and 1 with indices 0, -1 and 1 give 3.
    for (int32_t n = 0; const CDataChest* targets = chest->GetNthTargets(n); ++n)
        if (targets->GetTargetDefinitionIndex() >= 0) count += targets->Count();
    return count;
}

int CObject::LuaGetDataChest(IStack& stack)
{
    CLuaClass<CDataChest>::PushOrNil(stack, m_dataChest.get());
    return 1;
}

} // namespace VOR
