/*
 * Implements the changes and comparisons for three sets of type numbers, each pairing its main
 * store (a bit mask or an id set) with small flag bytes that must change in the same call.
 * Sub-types also keep a list in order of addition, so adding and removing touch three stores. Card
 * types have to be in place before sub-types are added to an owned set, because the add looks them
 * up through the owner.
 */
#include "rules/cards/CardTypeSets.h"

#include "rules/cards/CardCharacteristics.h"

#include <algorithm>

namespace VOR {

namespace {

// A position here is the index into m_fastFlags and the argument of GetFastFlag, so the order
// matters: SUBTYPE_MOUNTAIN (4006) sits at index 5.
constexpr int32_t FAST_SUBTYPE_IDS[CSubType::FAST_FLAG_COUNT] = {
    SUBTYPE_EQUIPMENT,
    SUBTYPE_FORTIFICATION,
    SUBTYPE_AURA,
    SUBTYPE_FOREST,
    SUBTYPE_ISLAND,
    SUBTYPE_MOUNTAIN,
    SUBTYPE_PLAINS,
    SUBTYPE_SWAMP,
};

int FastFlagIndex(int32_t id)
{
    for (int i = 0; i < CSubType::FAST_FLAG_COUNT; ++i)
        if (FAST_SUBTYPE_IDS[i] == id) return i;
    return -1;
}

bool IsCardTypeBit(int32_t type) { return type >= 0 && type < CARD_TYPE_MAX_COUNT; }

bool SharesAnyId(const std::set<int32_t>& a, const std::set<int32_t>& b)
{
    for (int32_t id : a)
        if (b.count(id)) return true;
    return false;
}

} // namespace

void MarkTypeSetOwner(ICharacteristicsOwner* owner)
{
    if (!owner) return;
    owner->MarkCharacteristicsChanged();
    if (owner->IsInMainDuel()) owner->RaisePresentationRefresh();
}

// ---- card types ---------------------------------------------------------------------------------

void CCardType::AddType(int32_t type)
{
    if (!IsCardTypeBit(type)) return;
    // The range check above keeps the shift below 32, and the unsigned 1u makes bit 31 valid.
    // Types 8 to 31 live in the mask alone.
    m_mask |= 1u << type;
    if (type < FLAG_COUNT) m_flags[type] = 1;
}

void CCardType::RemoveType(int32_t type)
{
    if (!IsCardTypeBit(type)) return;
    m_mask &= ~(1u << type);
    if (type < FLAG_COUNT) m_flags[type] = 0;
}

void CCardType::Clear()
{
    m_mask = 0;
    std::fill(std::begin(m_flags), std::end(m_flags), uint8_t(0));
}

// Not symmetric: an empty mask on this side matches everything, while a non-empty mask against an
// empty one gives false.
bool CCardType::Intersects(const CCardType& other) const { return m_mask == 0 || (m_mask & other.m_mask) != 0; }

bool CCardType::IsPermanent() const
{
    return m_flags[CARD_TYPE_ARTIFACT] || m_flags[CARD_TYPE_CREATURE] || m_flags[CARD_TYPE_ENCHANTMENT] ||
           m_flags[CARD_TYPE_LAND] || m_flags[CARD_TYPE_STARWARDEN];
}

// ---- sub-types ----------------------------------------------------------------------------------

void CSubType::SetFastFlag(int32_t id, uint8_t value)
{
    const int index = FastFlagIndex(id);
    if (index >= 0) m_fastFlags[index] = value;
}

uint8_t CSubType::GetFastFlag(int index) const
{
    return (index >= 0 && index < FAST_FLAG_COUNT) ? m_fastFlags[index] : 0;
}

void CSubType::AddSubtype(int32_t id)
{
    // Keeps duplicates out of m_list. With the every-creature flag on, ids 1000 to 1999 also stop
    // here and are not stored.
    if (HasType(id)) return;
    if (m_owner) {
        // A sub-type belongs to the card type of its block; an object lacking it cannot take it.
        const CCardCharacteristics* current = m_owner->GetCurrentCharacteristics();
        const CCardType* types = current ? current->GetCardType() : nullptr;
        // Integer division gives the block's card type: 4006 / 1000 = 4, so a Mountain needs
        // CARD_TYPE_LAND. A set without an owner skips this test.
        if (!types || !types->HasType(id / SUBTYPE_BLOCK_SIZE)) return;
    }
    m_ids.insert(id);
    m_list.push_back(id);
    SetFastFlag(id, 1);
}

void CSubType::RemoveSubtype(int32_t id)
{
    if (!HasType(id)) return;
    m_ids.erase(id);
    auto it = std::find(m_list.begin(), m_list.end(), id);
    // The search can miss: under the every-creature flag HasType accepts ids that were never
    // stored, and erasing end() is undefined.
    if (it != m_list.end()) m_list.erase(it);
    SetFastFlag(id, 0);
}

void CSubType::RemoveAllOfType(int32_t cardType)
{
    // Widened to 64 bits so a large card type number cannot overflow the product. Card type 4
    // covers 4000 to 4999.
    const int64_t first = int64_t(cardType) * SUBTYPE_BLOCK_SIZE;
    const int64_t last = first + SUBTYPE_BLOCK_SIZE - 1;
    auto inBlock = [&](int32_t id) { return id >= first && id <= last; };
    std::erase_if(m_ids, inBlock);
    std::erase_if(m_list, inBlock);
    // The bulk erase bypasses SetFastFlag, so the flags of the block are cleared by hand; a new
    // fast sub-type needs its line here too.
    switch (cardType) {
    case CARD_TYPE_ARTIFACT:
        SetFastFlag(SUBTYPE_EQUIPMENT, 0);
        SetFastFlag(SUBTYPE_FORTIFICATION, 0);
        break;
    case CARD_TYPE_CREATURE: m_allCreatureTypes = 0; break;
    case CARD_TYPE_ENCHANTMENT: SetFastFlag(SUBTYPE_AURA, 0); break;
    case CARD_TYPE_LAND:
        for (int32_t id : {SUBTYPE_FOREST, SUBTYPE_ISLAND, SUBTYPE_MOUNTAIN, SUBTYPE_PLAINS, SUBTYPE_SWAMP})
            SetFastFlag(id, 0);
        break;
    default: break;
    }
}

void CSubType::Clear()
{
    m_ids.clear();
    m_list.clear();
    m_allCreatureTypes = 0;
    std::fill(std::begin(m_fastFlags), std::end(m_fastFlags), uint8_t(0));
}

void CSubType::Assign(const CSubType& other)
{
    if (&other == this) return;
    m_ids = other.m_ids;
    m_list = other.m_list;
    m_allCreatureTypes = other.m_allCreatureTypes;
    std::copy(std::begin(other.m_fastFlags), std::end(other.m_fastFlags), m_fastFlags);
}

bool CSubType::SharesAny(const CSubType& other) const
{
    if (SharesAnyId(m_ids, other.m_ids)) return true;
    auto hasCreatureId = [](const std::set<int32_t>& ids) {
        // Finds the smallest id from 1000 up, which is a creature id only if below 2000: {1, 2000}
        // yields 2000, so false.
        auto it = ids.lower_bound(CREATURE_SUBTYPE_FIRST);
        return it != ids.end() && *it < CREATURE_SUBTYPE_END;
    };
    if (m_allCreatureTypes && hasCreatureId(other.m_ids)) return true;
    if (other.m_allCreatureTypes && hasCreatureId(m_ids)) return true;
    return false;
}

// ---- supertypes ---------------------------------------------------------------------------------

void CSupertype::AddSupertype(int32_t id)
{
    m_ids.insert(id);
    // Ids from 3 up are kept in the set only.
    if (id >= 0 && id < FLAG_COUNT) m_flags[id] = 1;
}

void CSupertype::RemoveSupertype(int32_t id)
{
    m_ids.erase(id);
    if (id >= 0 && id < FLAG_COUNT) m_flags[id] = 0;
}

void CSupertype::Clear()
{
    m_ids.clear();
    std::fill(std::begin(m_flags), std::end(m_flags), uint8_t(0));
}

bool CSupertype::SharesAny(const CSupertype& other) const { return SharesAnyId(m_ids, other.m_ids); }

} // namespace VOR
