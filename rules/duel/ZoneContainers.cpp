// Object vectors, the zone iterator and the duel's zone bookkeeping.
#include "rules/duel/ZoneContainers.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <memory>

namespace VOR {

// ---- object vectors ----------------------------------------------------------------------------

bool FindObjectPosition(const ObjectVector& vector, const CObject* object, int32_t& index)
{
    // On a miss the caller's index is left untouched, which is how FindObjectIndex tells nothing
    // found from a hit at 0.
    auto it = std::find(vector.begin(), vector.end(), object);
    if (it == vector.end()) return false;
    index = static_cast<int32_t>(it - vector.begin());
    return true;
}

int32_t FindObjectIndex(const ObjectVector& vector, const CObject* object)
{
    int32_t index = 0;
    return FindObjectPosition(vector, object, index) ? index : 0;
}

int32_t RemoveObjectFromVector(ObjectVector& vector, const CObject* object)
{
    auto it = std::find(vector.begin(), vector.end(), object);
    // The 0 returned here looks the same as removal from the front; a caller that must tell them
    // apart has to use FindObjectPosition first.
    if (it == vector.end()) return 0;
    int32_t index = static_cast<int32_t>(it - vector.begin());
    vector.erase(it);
    return index;
}

// The result lies in 0..size, so the insert functions can add it to begin() without a further
// check. With size 5, position 9 gives 5, -2 gives 5 - 2 + 1 = 4 (just before the last element)
// and -7 gives -1, raised to 0.
size_t ResolveInsertIndex(size_t size, int32_t position)
{
    if (position == 0) return 0;
    if (position == -1) return size;
    if (position > 0) return std::min(size, static_cast<size_t>(position));
    // Signed 64-bit arithmetic lets the sum go below zero; in size_t it would wrap to a huge
    // index.
    int64_t index = static_cast<int64_t>(size) + position + 1;
    return index < 0 ? 0 : static_cast<size_t>(index);
}

void InsertObject(ObjectVector& vector, CObject* object, int32_t position)
{
    vector.insert(vector.begin() + static_cast<std::ptrdiff_t>(ResolveInsertIndex(vector.size(), position)), object);
}

bool InsertObjectUnique(ObjectVector& vector, CObject* object, int32_t position)
{
    // The search covers the whole vector, so an object already present keeps its old place
    // whatever position was asked for.
    if (std::find(vector.begin(), vector.end(), object) != vector.end()) return false;
    vector.insert(vector.begin() + static_cast<std::ptrdiff_t>(ResolveInsertIndex(vector.size(), position)), object);
    return true;
}

CObject* NthObject(const ObjectVector& vector, int32_t n)
{
    return (n >= 0 && static_cast<size_t>(n) < vector.size()) ? vector[static_cast<size_t>(n)] : nullptr;
}

CObject* NthObjectFromBack(const ObjectVector& vector, int32_t n)
{
    return (n >= 0 && static_cast<size_t>(n) < vector.size()) ? vector[vector.size() - 1 - static_cast<size_t>(n)]
                                                              : nullptr;
}

// Draws from a shrinking remainder: with A B C D, keep 1 and draws 2, 0, 0, A stays, then D, B and
// C follow, giving A D B C. The generator is called once per shuffled element, even for the last
// one, where the bounds are 0 and 0.
void ShuffleObjectVector(ObjectVector& vector, int32_t keep, const RandomBetweenFn& randomBetween)
{
    ObjectVector result;
    result.reserve(vector.size());
    if (keep > 0) {
        size_t kept = std::min(static_cast<size_t>(keep), vector.size());
        result.assign(vector.begin(), vector.begin() + static_cast<std::ptrdiff_t>(kept));
        vector.erase(vector.begin(), vector.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    while (!vector.empty()) {
        int32_t last = static_cast<int32_t>(vector.size()) - 1;
        // Without a generator the front is taken each time, so the order does not change.
        int32_t i = randomBetween ? randomBetween(0, last) : 0;
        i = std::clamp(i, 0, last); // a generator out of range must not read past the list
        result.push_back(vector[static_cast<size_t>(i)]);
        vector.erase(vector.begin() + i);
    }
    // The source is empty by now, so the swap hands over the complete new order.
    vector.swap(result);
}

void ShuffleObjectVector(ObjectVector& vector, int32_t keep, CDuel& duel)
{
    ShuffleObjectVector(vector, keep, [&duel](int32_t lo, int32_t hi) { return duel.RandomBetween(lo, hi); });
}

CObject* RandomObjectOf(const ObjectVector& vector, CDuel* duel)
{
    if (vector.empty()) return nullptr;
    // Returns before any draw, so a pick outside the main duel does not call the random generator.
    if (!duel || !duel->IsMainDuel()) return vector.front();
    int32_t i = duel->RandomBetween(0, static_cast<int32_t>(vector.size()) - 1);
    return vector[static_cast<size_t>(std::clamp(i, 0, static_cast<int32_t>(vector.size()) - 1))];
}

// ---- the duel's zone state ---------------------------------------------------------------------

void CDuelZoneState::FlagStaticZone(ZoneNumber zone)
{
    if (zone < 0 || zone >= 12) return;
    m_staticZones[static_cast<size_t>(zone)] = true;
    // The bounds start at 12 and -1, so the first flag sets both: flagging 4 gives 4..4, then
    // flagging 1 gives 1..4.
    m_lowestStatic = std::min<int32_t>(m_lowestStatic, zone);
    m_highestStatic = std::max<int32_t>(m_highestStatic, zone);
}

bool CDuelZoneState::IsStaticZoneFlagged(ZoneNumber zone) const
{
    return zone >= 0 && zone < 12 && m_staticZones[static_cast<size_t>(zone)];
}

// Assigning a fresh state also sets the zone-change counter back to 0 and drops queued moves, the
// cease-to-exist list and the static zone flags.
void CDuelZoneState::Clear() { *this = CDuelZoneState(); }

CDuelZoneState& ZoneStateOf(const CDuel& duel) { return duel.GetZoneState(); }

// ---- zone iterator -----------------------------------------------------------------------------

CZoneIterator::CZoneIterator(CZoneIterator&& other) noexcept { *this = std::move(other); }

CZoneIterator& CZoneIterator::operator=(CZoneIterator&& other) noexcept
{
    if (this == &other) return *this;
    // Ends this iterator's own player walk while m_duel still names the duel it belongs to;
    // overwriting the fields first would lose the slot.
    Release();
    m_duel = other.m_duel;
    m_zone = other.m_zone;
    m_index = other.m_index;
    m_player = other.m_player;
    m_list = other.m_list;
    m_position = other.m_position;
    m_players = other.m_players;
    // The walk now has one owner; with these pointers null, the source's destructor does not end
    // it a second time.
    other.m_players = nullptr;
    other.m_list = nullptr;
    other.m_duel = nullptr;
    return *this;
}

bool CZoneIterator::Init(CDuel* duel, ZoneNumber zone, const ObjectVector* list, CPlayer* player)
{
    Release();
    m_duel = duel;
    m_zone = zone;
    m_index = 0;
    m_position = 0;
    // A given list takes precedence over the zone: m_players stays null, so NextObject stops at
    // the end of this list, and duel may be null.
    if (list) {
        m_list = list;
        m_player = player;
        return true;
    }
    if (!duel || (zone != ZONE_LIBRARY && zone != ZONE_GRAVEYARD && zone != ZONE_HAND && zone != ZONE_COMMAND))
        return false;
    m_players = duel->BeginPlayerIteration(nullptr);
    if (!m_players) return false;
    m_player = duel->NextIteratedPlayer(m_players);
    // No player to walk: Release gives the slot back at once.
    if (!m_player) {
        Release();
        return false;
    }
    m_list = m_player->GetZoneList(zone);
    return m_list != nullptr;
}

bool CZoneIterator::BindPlayerZone(CDuel* duel, CPlayer* player, ZoneNumber zone, const ObjectVector* list)
{
    Release();
    // The list given wins over the player's own; with neither a list nor a player the iterator
    // stays released.
    if (!list && player) list = player->GetZoneList(zone);
    if (!list) return false;
    m_duel = duel;
    m_zone = zone;
    m_player = player;
    m_list = list;
    m_position = 0;
    return true;
}

bool CZoneIterator::advancePlayer()
{
    if (!m_players || !m_duel) return false;
    CPlayer* next = m_duel->NextIteratedPlayer(m_players);
    if (!next) {
        // The slot is freed as soon as the players run out, and the null m_players keeps Release
        // from ending the walk again. m_list and m_position stay at the end of the last list, so
        // further NextObject calls keep returning null.
        m_duel->EndPlayerIteration(m_players);
        m_players = nullptr;
        return false;
    }
    m_player = next;
    m_index = 0;
    m_list = next->GetZoneList(static_cast<ZoneNumber>(m_zone));
    m_position = 0;
    return m_list != nullptr;
}

CObject* CZoneIterator::NextObject()
{
    if (!m_list || m_zone == ZONE_STACK) return nullptr;
    // A loop rather than a single test, because the next player's list may be empty too. The size
    // is read afresh from the live vector on each call.
    while (m_position >= m_list->size()) {
        if (!advancePlayer()) return nullptr;
    }
    return (*m_list)[m_position++];
}

void CZoneIterator::Release()
{
    // Needs m_duel, so it comes before the fields are cleared. Repeated calls do nothing more, and
    // m_player and m_zone keep their last values.
    if (m_players && m_duel) m_duel->EndPlayerIteration(m_players);
    m_players = nullptr;
    m_list = nullptr;
    m_position = 0;
    m_duel = nullptr;
}

} // namespace VOR
