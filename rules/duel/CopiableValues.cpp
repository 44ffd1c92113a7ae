// Copiable values and face-down objects: a copy effect keeps in a data chest the base card of
// the copied object and what its copiable values add to or take from that card's printed values,
// and applies them to the copying object at every evaluation of the continuous effects.
#include "rules/duel/Object.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <set>

namespace VOR {

namespace {

// The capture loops over type numbers 0 to 9 and tests bit 1 << number in the type masks, so a
// type numbered 10 or higher would not reach the chest unless this bound is raised.
constexpr int32_t CARD_TYPE_NUMBERS = 10; // card type numbers a copy compares
constexpr int32_t CHEST_KIND_INT = CHEST_INT;

// Takes the place of a null type set, so callers can loop over the result or look ids up in it
// without a null test. The set is static because CopySide keeps its address beyond the call.
const std::set<int32_t>& noIds()
{
    static const std::set<int32_t> none;
    return none;
}

const std::set<int32_t>& supertypeIds(const CCardCharacteristics& c)
{
    return c.GetSupertype() ? c.GetSupertype()->GetIds() : noIds();
}

const std::set<int32_t>& subtypeIds(const CCardCharacteristics& c)
{
    return c.GetSubType() ? c.GetSubType()->GetIds() : noIds();
}

bool hasAllCreatureTypes(const CCardCharacteristics& c) { return c.GetSubType() && c.GetSubType()->HasAllCreatureTypes(); }

bool isCreatureType(int32_t id) { return id >= CREATURE_SUBTYPE_FIRST && id < CREATURE_SUBTYPE_END; }

// Collects the ability pointers in list order. They are borrowed, not owned, and CopySide compares
// them by address.
std::vector<const ICardAbility*> abilityList(const CCardCharacteristics& c)
{
    std::vector<const ICardAbility*> list;
    if (const CAbilityList* abilities = c.GetAbilities())
        for (const CAbilityEntry& entry : *abilities)
            if (entry.ability) list.push_back(entry.ability);
    return list;
}

// Writes one list from its top key downward, at most COPY_LIST_SIZE entries.
class ListWriter {
public:
    // The key counts down from top, so three values added from top T land at T, T-1 and T-2.
    // readList walks the same way, and the key ranges of two lists must not overlap.
    ListWriter(CDataChest& chest, int32_t top, int32_t kind) : m_chest(chest), m_key(top), m_kind(kind) {}
    void Add(int32_t value)
    {
        // Values past the limit are dropped without a report, which stops a long list from running
        // into keys further down.
        if (m_written >= CObject::COPY_LIST_SIZE) return;
        // The kind picks the setter and with it the compartment kind that readList later demands.
        switch (m_kind) {
        case CHEST_SUPERTYPE: m_chest.SetSupertype(m_key, value); break;
        case CHEST_CARD_TYPE: m_chest.SetCardType(m_key, value); break;
        case CHEST_SUB_TYPE: m_chest.SetSubType(m_key, value); break;
        default: m_chest.SetInt(m_key, value); break;
        }
        --m_key;
        ++m_written;
    }

private:
    CDataChest& m_chest;
    int32_t m_key;
    int32_t m_kind;
    int32_t m_written = 0;
};

// Walks one list from its top key downward, stopping at a gap or a compartment of another kind.
template <class Visit>
void readList(const CDataChest& chest, int32_t top, int32_t kind, Visit visit)
{
    // The bound equals the writer's limit, so a full list ends here even when the key below its
    // last entry is taken by something of the same kind.
    for (int32_t i = 0; i < CObject::COPY_LIST_SIZE; ++i) {
        const int32_t key = top - i;
        if (chest.GetCompartmentKind(key) != kind) return;
        const DataChestCompartment* compartment = chest.FindCompartment(key);
        if (!compartment) return;
        visit(compartment->value.i);
    }
}

void listenInZone(CObject& object, bool on)
{
    // Works on the zone the object is in at the moment of the call. The zone must therefore not
    // change between switching listening off and on, or the two calls would not pair up.
    CDuel* duel = object.GetDuel();
    if (!duel || !object.GetSpec()) return;
    CTriggerStore& store = duel->GetTriggerStore();
    if (on) store.GetCardTriggers().Register(store, object, object.GetZone(), TRIGGER_EVENT_ALL);
    else store.GetCardTriggers().Unregister(store, object, object.GetZone(), TRIGGER_EVENT_ALL);
}

} // namespace

namespace {

// The values a capture compares: the copiable-values record, or a card's printed values.
struct CopySide {
    int32_t power = 0;
    int32_t toughness = 0;
    int32_t loyalty = 0;
    // Points into the record or characteristics the side was made from, so a side must not outlive
    // them or be used after they change.
    const std::set<int32_t>* supertypes = &noIds();
    uint32_t cardTypes = 0;
    const std::set<int32_t>* subtypes = &noIds();
    bool allCreatureTypes = false;
    std::vector<const ICardAbility*> abilities;

    static CopySide Of(const CCardCharacteristics& c)
    {
        CopySide side;
        side.power = c.GetPower();
        side.toughness = c.GetToughness();
        side.loyalty = c.GetLoyalty();
        side.supertypes = &supertypeIds(c);
        side.cardTypes = c.GetCardType() ? c.GetCardType()->GetMask() : 0u;
        side.subtypes = &subtypeIds(c);
        side.allCreatureTypes = hasAllCreatureTypes(c);
        side.abilities = abilityList(c);
        return side;
    }
    static CopySide Of(const CObject::CopiableValuesRecord& r)
    {
        CopySide side;
        side.power = r.power;
        side.toughness = r.toughness;
        side.loyalty = r.loyalty;
        side.supertypes = &r.supertypes;
        side.cardTypes = r.cardTypes;
        side.subtypes = &r.subtypes;
        side.allCreatureTypes = r.allCreatureTypes;
        side.abilities = r.abilities;
        return side;
    }
    // An ability counts as shared only when both sides hold the very same definition object. An
    // equal one at another address would be written to both the added and the removed list.
    bool HasAbility(const ICardAbility* ability) const
    {
        return std::find(abilities.begin(), abilities.end(), ability) != abilities.end();
    }
};

// An ability definition by its identifier: the card number in the high bits names the card.
const ICardAbility* findAbilityDefinition(int32_t identifier)
{
    // Shifting right by 7 strips the low seven bits: identifier 12805 gives card 100, since 100 *
    // 128 is 12800, with 5 left over. The whole identifier is then matched against that card's
    // abilities. When nothing is found the result is null, which callers must test. The returned
    // definition is owned by its card.
    CDataLoader* loader = CDataLoader::Instance();
    const CardSpecPtr spec = loader ? loader->FindCardByNumber(identifier >> 7) : nullptr;
    if (!spec) return nullptr;
    for (const std::unique_ptr<CCardAbility>& ability : spec->GetAbilities())
        if (ability && ability->GetIdentifier() == identifier) return ability.get();
    return nullptr;
}

} // namespace

void CObject::RefreshCopiableValues()
{
    m_copiable.object = this;
    // Unchanged characteristics leave the record as it was, inUse included. While inUse is false,
    // CaptureCopiableValues works from printed values instead.
    if (!m_characteristics.IsChanged()) return;
    const CCardCharacteristics& c = m_characteristics;
    m_copiable.inUse = true;
    // The card the characteristics are based on goes before the object's own, so once a copy was
    // applied the record names the copied card, and a copy of this copy starts from there.
    m_copiable.spec = c.GetCardSpec() ? c.GetCardSpec() : m_spec.get();
    m_copiable.power = c.GetPower();
    m_copiable.toughness = c.GetToughness();
    m_copiable.loyalty = c.GetLoyalty();
    m_copiable.supertypes = supertypeIds(c);
    m_copiable.cardTypes = c.GetCardType() ? c.GetCardType()->GetMask() : 0u;
    m_copiable.subtypes = subtypeIds(c);
    m_copiable.allCreatureTypes = hasAllCreatureTypes(c);
    m_copiable.abilities = abilityList(c);
}

void CObject::CaptureCopiableValues(CDataChest& chest) const
{
    // Cleared first because absence carries meaning: an omitted number is a zero difference and a
    // gap ends a list, so leftovers of an earlier capture would be read as part of this one.
    // Without a card to start from, the chest stays empty.
    chest.Clear();
    const CCardSpec* charSpec = m_characteristics.GetCardSpec() ? m_characteristics.GetCardSpec() : m_spec.get();
    // The base is the record's card while the record is in use, then the object's own card, then
    // that of the characteristics. With no record in use, the values compared below are the
    // printed ones of charSpec, not the object's current ones.
    const CCardSpec* base = m_copiable.inUse && m_copiable.spec ? m_copiable.spec : m_spec ? m_spec.get()
                                                                                           : charSpec;
    if (!base || (!charSpec && !m_copiable.inUse)) return;
    const CopySide s = m_copiable.inUse ? CopySide::Of(m_copiable) : CopySide::Of(charSpec->GetCharacteristics());
    const CopySide b = CopySide::Of(base->GetCharacteristics());
    chest.SetInt(COPY_KEY_BASE_CARD, base->GetOrreryNumber());
    // Only the difference is stored: printed power 2 and copiable power 5 give 3, and applying the
    // chest to the same card makes 2 + 3 = 5 again. A loss is stored as a negative number.
    if (const int32_t d = s.power - b.power; d != 0) chest.SetInt(COPY_KEY_POWER, d);
    if (const int32_t d = s.toughness - b.toughness; d != 0) chest.SetInt(COPY_KEY_TOUGHNESS, d);
    if (const int32_t d = s.loyalty - b.loyalty; d != 0) chest.SetInt(COPY_KEY_LOYALTY, d);

    ListWriter superAdded(chest, COPY_KEY_SUPERTYPES_ADDED, CHEST_SUPERTYPE);
    ListWriter superRemoved(chest, COPY_KEY_SUPERTYPES_REMOVED, CHEST_SUPERTYPE);
    // The sets are compared both ways: what only the object has is added, what only the card has
    // is removed, and ids found in both are not written.
    for (int32_t id : *s.supertypes)
        if (!b.supertypes->count(id)) superAdded.Add(id);
    for (int32_t id : *b.supertypes)
        if (!s.supertypes->count(id)) superRemoved.Add(id);

    ListWriter typesAdded(chest, COPY_KEY_TYPES_ADDED, CHEST_CARD_TYPE);
    ListWriter typesRemoved(chest, COPY_KEY_TYPES_REMOVED, CHEST_CARD_TYPE);
    for (int32_t type = 0; type < CARD_TYPE_NUMBERS; ++type) {
        const uint32_t bit = 1u << type;
        if ((s.cardTypes & bit) && !(b.cardTypes & bit)) typesAdded.Add(type);
        if ((b.cardTypes & bit) && !(s.cardTypes & bit)) typesRemoved.Add(type);
    }

    // A card with every creature type has none of them to add or lose one by one.
    ListWriter subAdded(chest, COPY_KEY_SUBTYPES_ADDED, CHEST_SUB_TYPE);
    ListWriter subRemoved(chest, COPY_KEY_SUBTYPES_REMOVED, CHEST_SUB_TYPE);
    // The every-creature flag excuses only ids in the creature range; other subtypes are still
    // compared one by one.
    for (int32_t id : *s.subtypes)
        if (!b.subtypes->count(id) && !(isCreatureType(id) && b.allCreatureTypes)) subAdded.Add(id);
    for (int32_t id : *b.subtypes)
        if (!s.subtypes->count(id) && !(isCreatureType(id) && s.allCreatureTypes)) subRemoved.Add(id);

    ListWriter abilitiesAdded(chest, COPY_KEY_ABILITIES_ADDED, CHEST_KIND_INT);
    ListWriter abilitiesRemoved(chest, COPY_KEY_ABILITIES_REMOVED, CHEST_KIND_INT);
    // The chest gets the integer identifier, not the pointer; findAbilityDefinition turns it back
    // into a definition when the chest is applied.
    for (const ICardAbility* ability : s.abilities)
        if (!b.HasAbility(ability)) abilitiesAdded.Add(ability->GetIdentifier());
    for (const ICardAbility* ability : b.abilities)
        if (!s.HasAbility(ability)) abilitiesRemoved.Add(ability->GetIdentifier());
}

void CObject::ApplyCopiableValues(const CDataChest& chest)
{
    // Listening stops before the abilities change and starts again once the new list is complete,
    // so the order of these steps must be kept. The differences below are added to what is there:
    // if the base card is already current the reset is skipped, and the caller must have brought
    // the characteristics back to that card's values beforehand.
    listenInZone(*this, false);
    const CCardSpec* current = m_characteristics.GetCardSpec() ? m_characteristics.GetCardSpec() : m_spec.get();
    CardSpecPtr base;
    // The kind is tested as well as the value, so a chest that a capture left empty keeps the
    // current card. So does a lookup that finds nothing.
    if (chest.GetCompartmentKind(COPY_KEY_BASE_CARD) == CHEST_KIND_INT && chest.GetInt(COPY_KEY_BASE_CARD) != 0)
        if (CDataLoader* loader = CDataLoader::Instance()) base = loader->FindCardByNumber(chest.GetInt(COPY_KEY_BASE_CARD));
    if (base && base.get() != current) {
        // The characteristics become the base card's printed ones; who controls the object does
        // not change with what it copies.
        m_characteristics.ResetFrom(base->GetCharacteristics(), this, true);
        // Naming the base card lets RefreshCopiableValues record it below and lets a later
        // application see that this card is already in place.
        m_characteristics.SetCardSpec(base.get());
        m_characteristics.MarkChanged();
        if (m_zone != ZONE_GRAVEYARD) m_characteristics.SetController(m_baseController);
        m_shields.Clear();
    }
    m_characteristics.AddPower(chest.GetInt(COPY_KEY_POWER));
    m_characteristics.AddToughness(chest.GetInt(COPY_KEY_TOUGHNESS));
    if (const int32_t loyalty = chest.GetInt(COPY_KEY_LOYALTY); loyalty != 0 && !m_noCardSpec) {
        m_characteristics.SetLoyalty(m_characteristics.GetLoyalty() + loyalty);
        m_characteristics.MarkChanged();
    }
    // A capture puts an id in at most one of the two lists of a kind, so it does not matter that
    // additions run before removals.
    readList(chest, COPY_KEY_SUPERTYPES_ADDED, CHEST_SUPERTYPE, [this](int32_t id) {
        if (CSupertype* set = m_characteristics.GetWritableSupertype()) set->AddSupertype(id);
    });
    readList(chest, COPY_KEY_SUPERTYPES_REMOVED, CHEST_SUPERTYPE, [this](int32_t id) {
        if (CSupertype* set = m_characteristics.GetWritableSupertype()) set->RemoveSupertype(id);
    });
    readList(chest, COPY_KEY_TYPES_ADDED, CHEST_CARD_TYPE, [this](int32_t type) {
        if (CCardType* set = m_characteristics.GetWritableCardType()) set->AddType(type);
    });
    readList(chest, COPY_KEY_TYPES_REMOVED, CHEST_CARD_TYPE, [this](int32_t type) {
        if (CCardType* set = m_characteristics.GetWritableCardType()) set->RemoveType(type);
    });
    readList(chest, COPY_KEY_SUBTYPES_ADDED, CHEST_SUB_TYPE, [this](int32_t id) {
        if (CSubType* set = m_characteristics.GetWritableSubType()) set->AddSubtype(id);
    });
    readList(chest, COPY_KEY_SUBTYPES_REMOVED, CHEST_SUB_TYPE, [this](int32_t id) {
        if (CSubType* set = m_characteristics.GetWritableSubType()) set->RemoveSubtype(id);
    });
    readList(chest, COPY_KEY_ABILITIES_ADDED, CHEST_KIND_INT, [this](int32_t id) {
        if (const ICardAbility* ability = findAbilityDefinition(id)) m_characteristics.AddAbility(ability, false, nullptr, nullptr);
    });
    readList(chest, COPY_KEY_ABILITIES_REMOVED, CHEST_KIND_INT, [this](int32_t id) {
        // An identifier that resolves to no definition is skipped and marks nothing as changed.
        const ICardAbility* ability = findAbilityDefinition(id);
        if (!ability || m_noCardSpec) return;
        m_characteristics.RemoveAbility(ability);
        m_characteristics.MarkChanged();
    });
    // Abilities of another card listen through abilities of this object made for them.
    if (const CAbilityList* abilities = m_characteristics.GetAbilities())
        for (const CAbilityEntry& entry : *abilities)
            if (entry.ability) ObtainAbility(entry.ability);
    listenInZone(*this, true);
    // Taken last, so that the record holds the base card together with all differences.
    RefreshCopiableValues();
}

void CObject::RevertToPrintedCharacteristics(bool force)
{
    // Undoes the card change of ApplyCopiableValues: the values come from m_printed where it is
    // set, otherwise from the object's own card, and that card is named again. An object without a
    // card is left as it is.
    if (!m_spec) return;
    m_characteristics.ResetFrom(m_printed ? *m_printed : m_spec->GetCharacteristics(), this, force);
    m_characteristics.SetCardSpec(m_spec.get());
}

// ---- face down ---------------------------------------------------------------------------------

void CObject::TurnFaceDown()
{
    // Only the status changes here; the face-down values themselves are written by
    // ApplyFaceDownCharacteristics. A second call does nothing.
    if (IsFaceDown()) return;
    SetStatus(STATUS_FACE_DOWN, true);
    m_characteristics.MarkChanged();
}

void CObject::TurnFaceUp()
{
    if (!IsFaceDown()) return;
    // Clearing the status brings no characteristic back; that takes a reset such as
    // RevertToPrintedCharacteristics.
    SetStatus(STATUS_FACE_DOWN, false);
    m_characteristics.MarkChanged();
}

void CObject::ApplyFaceDownCharacteristics()
{
    // Overwrites the values without keeping the old ones, so it cannot be reversed from here.
    m_characteristics.SetPower(FACE_DOWN_POWER);
    m_characteristics.SetToughness(FACE_DOWN_TOUGHNESS);
    if (CCardType* types = m_characteristics.GetWritableCardType()) {
        types->Clear();
        types->AddType(CARD_TYPE_CREATURE);
    }
    if (CSubType* subtypes = m_characteristics.GetWritableSubType()) {
        subtypes->Clear();
        // The flag is switched off along with the ids, because it grants creature types that no id
        // in the set names.
        subtypes->SetAllCreatureTypes(false);
    }
    if (CSupertype* supertypes = m_characteristics.GetWritableSupertype()) supertypes->Clear();
    m_characteristics.SetColour(CColour());
    m_characteristics.LoseAllAbilities();
}

// ---- script methods ----------------------------------------------------------------------------

namespace {

// A chest argument: the bound chest, or null for nil (consumed either way).
CDataChest* popChestOrNil(IStack& stack)
{
    // An empty stack gives null with nothing taken off, so a script call without an argument does
    // nothing, as with nil.
    if (stack.Size() < 1) return nullptr;
    return qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
}

} // namespace

int CObject::LuaStoreCopiableValues(IStack& stack)
{
    if (CDataChest* chest = popChestOrNil(stack)) CaptureCopiableValues(*chest);
    return 0;
}

int CObject::LuaUseCopiableValues(IStack& stack)
{
    if (CDataChest* chest = popChestOrNil(stack)) ApplyCopiableValues(*chest);
    return 0;
}

int CObject::LuaTurnFaceDown(IStack&)
{
    TurnFaceDown();
    return 0;
}

int CObject::LuaTurnFaceUp(IStack&)
{
    TurnFaceUp();
    return 0;
}

} // namespace VOR
