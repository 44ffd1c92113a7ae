// Construction, identity and the plain state of a duel object.
#include "rules/duel/Object.h"

#include "rules/duel/Filter.h"

#include "rules/duel/Ability.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"

#include <algorithm>

namespace VOR {

// A record counts as non-empty when any one of these amounts is set, so an X value or a kicker
// alone is enough for ClearPaidColours to reset it.
bool PaymentRecord::IsEmpty() const
{
    return whitePaid == 0 && bluePaid == 0 && blackPaid == 0 && redPaid == 0 && greenPaid == 0 &&
           colourlessPaid == 0 && paidX == 0 && kickerCount == 0 && replicateCount == 0 && flashbackCount == 0 &&
           buybackCount == 0;
}

// Index 0 is colourless and 1 to 5 run white, blue, black, red, green; any other index answers
// false rather than failing.
bool PaymentRecord::WasPaidForWithColour(int32_t n) const
{
    switch (n) {
    case 0: return colourlessPaid != 0;
    case 1: return whitePaid != 0;
    case 2: return bluePaid != 0;
    case 3: return blackPaid != 0;
    case 4: return redPaid != 0;
    case 5: return greenPaid != 0;
    default: return false;
    }
}

// Packs four fields into one id: index in team in bits 0-1, team in bits 2-3, serial in bits 4-9,
// card number in bits 10-29. The owner's id holds both indices counted from 1, one per byte. Owner
// 0x0102, serial 3, card 100 gives 1 + 0 + 48 + 102400 = 102449. Only the low six bits of the
// serial are kept, so serial 64 packs like serial 0.
ObjectId CObject::MakeCardId(int32_t ownerUniqueId, int32_t serial, int32_t cardNumber)
{
    uint32_t indexInTeam = static_cast<uint32_t>((ownerUniqueId & 0xFF) - 1) & 3u;
    uint32_t team = static_cast<uint32_t>(((ownerUniqueId >> 8) & 0xFF) - 1) & 3u;
    uint32_t s = static_cast<uint32_t>(serial) & 0x3Fu;
    uint32_t number = static_cast<uint32_t>(cardNumber) & 0xFFFFFu;
    return indexInTeam | (team << 2) | (s << 4) | (number << 10);
}

// The low seven bits hold the serial plus one, so they start at 1. The serial is not masked: it
// must stay between 0 and 126 or it runs into the card number's bits. Card 5, serial 0 gives 640 +
// 1 = 641 under the token bit.
ObjectId CObject::MakeTokenId(int32_t cardNumber, int32_t serialInSpec)
{
    return TOKEN_ID_BIT | (static_cast<uint32_t>(cardNumber) << 7) | static_cast<uint32_t>(serialInSpec + 1);
}

CObject::CObject(CDuel* duel, CardSpecPtr spec, CPlayer* owner, ObjectId id, bool isCard, int32_t variant, bool foil)
    : m_spec(std::move(spec)), m_duel(duel), m_owner(owner), m_baseController(owner), m_variant(variant), m_foil(foil), m_isCard(isCard)
{
    if (m_spec) m_characteristics.ResetFrom(m_spec->GetCharacteristics(), this, true);
    CaptureAppearance(m_appearance[0]);
    m_appearance[1] = m_appearance[0];
    m_abilitySet = std::make_unique<CObjectAbilities>(*this);
    // An owned object builds its own id; the id passed in then serves only as the card number when
    // there is no spec. An object without an owner keeps the passed id unchanged.
    if (owner) {
        int32_t duelNumber = duel ? duel->GetDuelNumber() : 0;
        int32_t serial = m_spec ? m_spec->NextObjectSerial(duelNumber) : 0;
        int32_t number = m_spec ? m_spec->GetOrreryNumber() : static_cast<int32_t>(id);
        // A negative serial is raised to 0 here, since masking -1 in MakeCardId would give 63.
        m_id = MakeCardId(owner->GetUniqueId(), std::max(serial, 0), number);
    } else {
        m_id = id;
    }
    if (duel && m_spec) {
        // The zones in which the object's static abilities work.
        CDuelZoneState& zones = ZoneStateOf(*duel);
        for (const std::unique_ptr<CCardAbility>& ability : m_spec->GetAbilities()) {
            if (!ability || ability->kind != ABILITY_STATIC) continue;
            int32_t zone = ability->activeZone;
            // Zone 0 or 15 stands for no single zone: the ability then flags the five zones listed
            // below, and a plane's ability flags the two plane zones as well.
            bool anyZone = zone == 0 || zone == 15;
            if (anyZone && HasCardType(CARD_TYPE_PLANE)) {
                zones.FlagStaticZone(ZONE_ACTIVE_PLANES);
                zones.FlagStaticZone(ZONE_PLANE_DECK);
            }
            if (anyZone) {
                for (ZoneNumber z : {ZONE_BATTLEFIELD, ZONE_HAND, ZONE_GRAVEYARD, ZONE_LIBRARY, ZONE_STACK})
                    zones.FlagStaticZone(z);
            } else {
                zones.FlagStaticZone(static_cast<ZoneNumber>(zone));
            }
        }
    }
    m_noCardSpec = m_spec == nullptr;
    // A card shown outside a duel, or one of the main duel, gets its 3-D card; the computer
    // opponent's copies draw nothing.
    if (m_spec && (!duel || duel->IsMainDuel())) CreateCardModel();
}

CObject::~CObject() { DestroyCardModel(nullptr, false); }

// Built on first use and kept, so later calls return the same filter with whatever state it has
// gathered.
CFilter& CObject::GetFilter()
{
    if (!m_filter) m_filter = std::make_unique<CFilter>(m_duel);
    return *m_filter;
}

CAbility* CObject::FindAbility(const ICardAbility* declared) const { return m_abilitySet->Find(declared); }

CAbility* CObject::ObtainAbility(const ICardAbility* declared) { return m_abilitySet->Obtain(declared); }

// On false the three outputs are left untouched. Only the ability is checked, so object and player
// are handed over just as the effect context holds them.
bool CObject::GetScriptContext(const ICardAbility*& ability, ICharacteristicsOwner*& object,
                               ICharacteristicsPlayer*& player) const
{
    if (!m_duel) return false;
    const DuelEffectContext& context = m_duel->GetEffectContext();
    if (!context.ability) return false;
    ability = context.ability;
    object = context.object;
    player = context.controller;
    return true;
}

void CObject::CopyFrom(const CObject& source)
{
    // Only an object without a spec can take on another's state; for one with a spec, or for
    // itself, the call does nothing.
    if (m_spec || &source == this) return;
    m_characteristics.AssignRaw(source.m_characteristics);
    m_owner = source.m_owner;
    // A source caught in mid-move lends its destination, so the copy reads as already arrived.
    // With no destination set, the transition zone itself is copied.
    m_zone = source.m_zone == ZONE_TRANSITION && source.m_movingTo != 0 ? source.m_movingTo : source.m_zone;
    m_erstwhileZone = source.m_erstwhileZone;
    m_erstwhileErstwhileZone = source.m_erstwhileErstwhileZone;
    // Counters are assigned directly rather than through AddCounters, so copying them fires no
    // event and logs nothing for undo.
    m_counters = source.m_counters;
    m_payment = source.m_payment;
    m_parentObject = source.m_parentObject;
    m_parentPlayer = source.m_parentPlayer;
    m_parentKind = source.m_parentKind;
    // A script asking whom the object attacked or blocked as it left gets the answer it had.
    m_combatState = source.m_combatState;
    m_attackTargetKind = source.m_attackTargetKind;
    m_attackTargetPlayer = source.m_attackTargetPlayer;
    m_attackTargetObject = source.m_attackTargetObject;
    m_wasBlocked = source.m_wasBlocked;
    m_attackCount = source.m_attackCount;
    m_copiable = source.m_copiable;
    // The assignment above also brought the source's back pointer, which must be turned to this
    // object.
    m_copiable.object = this;
}

void CObject::ClearParentLink()
{
    m_parentObject = nullptr;
    m_parentPlayer = nullptr;
    m_parentKind = 0;
}

bool CObject::isReplaying() const { return m_duel && m_duel->GetUndoBuffer().IsReplaying(); }
// An object without a duel counts as in the main duel, which keeps this the exact opposite of
// IsInComputerCopy.
bool CObject::IsInMainDuel() const { return !m_duel || m_duel->IsMainDuel(); }
bool CObject::IsInComputerCopy() const { return m_duel && !m_duel->IsMainDuel(); }

ICharacteristicsPlayer* CObject::GetOwnerPlayer() const { return m_owner; }

uint32_t CObject::GetCardTypeMask() const
{
    const CCardType* types = m_characteristics.GetCardType();
    return types ? types->GetMask() : 0u;
}

bool CObject::IsInstantOrSorcery() const { return HasCardType(CARD_TYPE_INSTANT) || HasCardType(CARD_TYPE_SORCERY); }

// The object's own printed characteristics, when set, take precedence over the spec's. Without a
// spec the answer is null even if they are set.
const CCardCharacteristics* CObject::GetResetSource() const
{
    if (!m_spec) return nullptr;
    return m_printed ? m_printed.get() : &m_spec->GetCharacteristics();
}

void CObject::ResetCharacteristics()
{
    ResetCharacteristics(m_duel && m_duel->GetTemporaryEffects().IsApplying());
}

// Library, graveyard, hand and command lists come from the owner, whoever controls the object; the
// other listed zones are shared by the duel. The stack has no list here and gives null.
ObjectVector* CObject::GetZoneContainer(ZoneNumber zone) const
{
    switch (zone) {
    case ZONE_LIBRARY:
    case ZONE_GRAVEYARD:
    case ZONE_HAND:
    case ZONE_COMMAND: return m_owner ? m_owner->GetZoneList(zone) : nullptr;
    case ZONE_BATTLEFIELD:
    case ZONE_EXILE:
    case ZONE_CEASED:
    case ZONE_PLANE_DECK:
    case ZONE_ACTIVE_PLANES:
    case ZONE_TRANSITION: return m_duel ? m_duel->GetDuelZone(zone) : nullptr;
    default: return nullptr;
    }
}

int32_t CObject::GetZoneIndex()
{
    if (m_zone == ZONE_STACK) {
        // The stack's entries belong to the duel; an object without an entry there reads 0.
        m_onStack = false;
        return 0;
    }
    const ObjectVector* container = GetZoneContainer(static_cast<ZoneNumber>(m_zone));
    // 0 is also the answer in transition or without a container, so it does not prove that the
    // object is first in its zone.
    return (container && m_zone != ZONE_TRANSITION) ? FindObjectIndex(*container, this) : 0;
}

// Bits are only ever added here. A mask that adds nothing returns before logging, so the undo
// buffer gets no empty step.
void CObject::RevealTo(uint16_t mask)
{
    uint16_t next = static_cast<uint16_t>(m_visibility | mask);
    if (next == m_visibility) return;
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordRevealMask(this, m_visibility, next);
    m_visibility = next;
}

int32_t CObject::CountActivations(int32_t key) const
{
    auto it = m_activations.find(key);
    return it == m_activations.end() ? 0 : it->second;
}

// A count of zero or less drops the entry, matching CountActivations, which reads a missing key as
// 0.
void CObject::SetActivationCount(int32_t key, int32_t count)
{
    if (count <= 0) m_activations.erase(key);
    else m_activations[key] = count;
}

void CObject::ClearActivationTally()
{
    if (m_duel && !isReplaying()) {
        // Each tally is logged with its count before the map is cleared, while the values still
        // exist; a replay logs nothing.
        for (const auto& [key, count] : m_activations) m_duel->GetUndoBuffer().RecordActivationTallyCleared(this, key, count);
    }
    m_activations.clear();
}

namespace {

// The amount goes by pointer and the callers read it again afterwards. True means the change is
// refused.
bool considerCounters(CDuel* duel, CObject* object, int32_t* amount)
{
    return duel && duel->Events().Consider(*duel, DuelEvent::Of(EVENT_COUNTERS_CHANGED, object, nullptr, amount));
}

void fireCounters(CDuel* duel, CObject* object, int32_t change)
{
    if (duel) duel->Events().Fire(*duel, DuelEvent::Of(EVENT_COUNTERS_CHANGED, object, nullptr, &change));
}

} // namespace

int32_t CObject::GetCounterCount(int32_t type) const
{
    auto it = m_counters.find(type);
    return it == m_counters.end() ? 0 : it->second;
}

void CObject::AddCounters(int32_t type, int32_t amount)
{
    if (amount < 0) {
        // INT32_MIN has no positive counterpart, so it becomes INT32_MAX instead of overflowing.
        RemoveCounters(type, amount == INT32_MIN ? INT32_MAX : -amount);
        return;
    }
    // The ban stops additions only; a negative amount has already gone to RemoveCounters.
    if (amount == 0 || m_characteristics.GetCounter(CANT_HAVE_COUNTERS) > 0) return;
    int32_t value = amount;
    if (considerCounters(m_duel, this, &value)) return;
    value = std::min(value, MAX_COUNTERS);
    if (value <= 0) return;
    int32_t& count = m_counters[type];
    const int32_t before = count;
    count = std::min(MAX_COUNTERS, before + value);
    // The event and the undo log get the change really made: two below the cap, adding 5 reports
    // 2. It is worked out before the event fires, so the map reference is not used after listeners
    // have run.
    const int32_t change = count - before;
    if (change == 0) return;
    fireCounters(m_duel, this, change);
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordCounters(this, type, change);
}

bool CObject::RemoveCounters(int32_t type, int32_t amount)
{
    if (amount <= 0) return false;
    // Listeners see a removal as a negative amount, and the sign is turned back after they have
    // answered.
    int32_t value = -amount;
    if (considerCounters(m_duel, this, &value)) return false;
    value = std::min(-value, MAX_COUNTERS);
    // Looked up only after the listeners have been asked, so a map they altered cannot leave a
    // stale iterator.
    auto it = m_counters.find(type);
    if (it == m_counters.end() || value <= 0) return false;
    int32_t change = 0;
    if (it->second > value) {
        it->second -= value;
        change = -value;
    } else {
        // Asking for more than there is removes what there is: 5 from 3 reports -3. The entry is
        // erased, so no type is stored with zero.
        change = -it->second;
        m_counters.erase(it);
    }
    fireCounters(m_duel, this, change);
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordCounters(this, type, change);
    return true;
}

bool CObject::cancelOpposingCounters()
{
    if (!m_duel) return false;
    const int32_t plus = static_cast<int32_t>(m_duel->GetCounterTypes().PlusOnePlusOne());
    const int32_t minus = static_cast<int32_t>(m_duel->GetCounterTypes().MinusOneMinusOne());
    // The smaller count is the number of pairs: three plus and two minus counters lose two each
    // and leave one plus.
    const int32_t n = std::min(GetCounterCount(plus), GetCounterCount(minus));
    if (n < 1) return false;
    RemoveCounters(plus, n);
    RemoveCounters(minus, n);
    return true;
}

void CObject::RemoveAllCounters()
{
    // Each type goes through its own removal, so every one fires and is logged; a listener that
    // refuses a removal leaves that type, and the walk moves on.
    std::map<int32_t, int32_t> counters = m_counters;
    // The walk uses the copy because RemoveCounters erases entries from the map itself.
    for (const auto& [type, count] : counters) RemoveCounters(type, count);
}

// Applies a signed change straight to the map, with no listener asked, no event and no new log
// entry, and clamps the result between 0 and the cap.
void CObject::ReplayCounters(int32_t type, int32_t delta)
{
    const int32_t count = std::clamp(GetCounterCount(type) + delta, 0, MAX_COUNTERS);
    if (count == 0) m_counters.erase(type);
    else m_counters[type] = count;
}

// Resets the whole record, so X, kicker, replicate, flashback and buyback go along with the
// colours.
void CObject::ClearPaidColours()
{
    if (m_payment.IsEmpty()) return;
    m_payment = PaymentRecord();
}

} // namespace VOR
