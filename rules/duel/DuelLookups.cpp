/*
 * Answers the duel's lookups: walks over players, teams, lists and zones, searches by index or id,
 * the registries of objects and abilities, the choice list, random draws, and the pool of object
 * snapshots. A walk borrows a slot from a fixed array through a Begin call, is advanced by the
 * matching Next call until null, and must be given back through the matching End call, or the
 * array runs out and Begin returns null. The snapshot pool registers its objects with the duel
 * under reserved keys and keeps a copy of an object whose references must outlive its move. Main
 * duels and search copies take different paths in several places, so IsMainDuel matters
 * throughout.
 */
#include "engine/system/Clock.h"
#include "engine/system/Strings.h"
#include "rules/duel/Duel.h"

#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"

namespace VOR {

namespace {

// Slot 0 first, then the lowest free one; null when every slot is taken.
template <class Slot, size_t N>
Slot* takeSlot(std::array<Slot, N>& slots)
{
    for (Slot& slot : slots) {
        // The duel pointer doubles as the taken mark, and it is not set here: the caller must fill
        // it in at once, or the next Begin gets the same slot.
        if (!slot.duel) return &slot;
    }
    return nullptr;
}

bool equalsNoCase(const std::wstring& a, const std::wstring& b) { return qv_WStrCompare(a, b, 0) == 0; }

} // namespace

// ---- player walks ----------------------------------------------------------------------------------

PlayerIterator* CDuel::BeginPlayerIteration(CTeam* team)
{
    PlayerIterator* it = takeSlot(m_playerIterators);
    if (!it) return nullptr;
    it->duel = this;
    // A null team makes the walk cover all the duel's players.
    it->team = team;
    it->next = 0;
    it->current = nullptr;
    return it;
}

// The walk keeps an index and reads the size afresh on each step, so a player appended during the
// walk is still reached, while removing an earlier one makes the walk skip a player.
CPlayer* CDuel::NextIteratedPlayer(PlayerIterator* it)
{
    if (!it || !it->duel) return nullptr;
    const std::vector<CPlayer*>& players = it->team ? it->team->GetPlayers() : m_players;
    if (it->next < 0 || static_cast<size_t>(it->next) >= players.size()) {
        it->current = nullptr;
        return nullptr;
    }
    it->current = players[static_cast<size_t>(it->next++)];
    return it->current;
}

// Clearing the duel pointer is what frees the slot. The iterator must not be used afterwards,
// since the next Begin may hand the same slot to another walk.
void CDuel::EndPlayerIteration(PlayerIterator* it)
{
    if (!it) return;
    it->current = nullptr;
    it->team = nullptr;
    it->next = 0;
    it->duel = nullptr;
}

int32_t CDuel::CountFreePlayerIterators() const
{
    int32_t free = 0;
    for (const PlayerIterator& it : m_playerIterators) free += it.duel ? 0 : 1;
    return free;
}

TeamIterator* CDuel::BeginTeamIteration()
{
    TeamIterator* it = takeSlot(m_teamIterators);
    if (!it) return nullptr;
    it->duel = this;
    it->current = nullptr;
    it->started = false;
    return it;
}

// The started flag tells a fresh walk from a finished one, as current is null in both. Without it
// a call after the last team would begin again at the first.
CTeam* CDuel::NextIteratedTeam(TeamIterator* it)
{
    if (!it || !it->duel) return nullptr;
    it->current = it->started ? (it->current ? it->current->GetNextTeam() : nullptr) : m_firstTeam;
    it->started = true;
    return it->current;
}

void CDuel::EndTeamIteration(TeamIterator* it)
{
    if (!it) return;
    it->current = nullptr;
    it->started = false;
    it->duel = nullptr;
}

// Only the list's address is kept, so the list must outlive the walk. A null list is accepted and
// simply yields no objects.
ListIterator* CDuel::BeginListIteration(const std::vector<CObject*>* list)
{
    ListIterator* it = takeSlot(m_listIterators);
    if (!it) return nullptr;
    it->duel = this;
    it->list = list;
    it->position = 0;
    return it;
}

CObject* CDuel::NextListObject(ListIterator* it)
{
    if (!it || !it->duel || !it->list || it->position >= it->list->size()) return nullptr;
    return (*it->list)[it->position++];
}

void CDuel::EndListIteration(ListIterator* it)
{
    if (!it) return;
    it->list = nullptr;
    it->position = 0;
    it->duel = nullptr;
}

// ---- players -----------------------------------------------------------------------------------------

CPlayer* CDuel::GetNextPlayerWrapped(const CPlayer* player) const
{
    for (size_t i = 0; i < m_players.size(); ++i) {
        // The remainder leads from the last player back to the first: with three players, index 2
        // gives (2 + 1) % 3 = 0. A lone player is their own successor, and a player not in the
        // list gives null.
        if (m_players[i] == player) return m_players[(i + 1) % m_players.size()];
    }
    return nullptr;
}

CPlayer* CDuel::GetSeat(int32_t index) const
{
    if (index < 0 || index >= CDuelConfig::MAX_SEATS) return nullptr;
    return m_seats[static_cast<size_t>(index)];
}

// Searches the player list by global index, where GetSeat reads the seat array directly.
CPlayer* CDuel::GetPlayerByIndex(int32_t index) const
{
    if (index < 0 || index >= CDuelConfig::MAX_SEATS) return nullptr;
    for (CPlayer* player : m_players) {
        if (player->GetGlobalIndex() == index) return player;
    }
    return nullptr;
}

CPlayer* CDuel::FindPlayerByUniqueId(int32_t id) const
{
    for (CPlayer* player : m_players) {
        if (player->GetUniqueId() == id) return player;
    }
    return nullptr;
}

CPlayer* CDuel::FindPlayerByNetworkIndex(int32_t controllerIndex) const
{
    for (CPlayer* player : m_players) {
        // A player handed to the computer opponent still counts by the kind it had before.
        const bool human = player->GetKind() == PLAYER_KIND_LOCAL_HUMAN ||
                           (player->GetKind() == PLAYER_KIND_COMPUTER && player->GetPreviousKind() == PLAYER_KIND_LOCAL_HUMAN &&
                            player->HasLocalInput());
        if (!human) continue;
        // A human without local info is compared as NO_INPUT_INDEX, so searching for that value
        // finds the first such player.
        const int32_t index = player->GetLocalInfo() ? player->GetLocalInfo()->GetControllerIndex() : CPlayer::NO_INPUT_INDEX;
        if (index == controllerIndex) return player;
    }
    return nullptr;
}

int32_t CDuel::GetTotalPlayerCount() const
{
    return m_config.CountPlayers();
}

// Without includeOut, a player is left out either for being out of the game or for belonging to an
// eliminated team. A player without a team is judged by the first test alone.
uint8_t CDuel::CountPlayers(bool includeOut) const
{
    uint8_t count = 0;
    for (const CPlayer* player : m_players) {
        if (includeOut) {
            ++count;
            continue;
        }
        const CTeam* team = player->GetTeam();
        if (!player->IsOutOfTheGame() && !(team && team->IsEliminated())) ++count;
    }
    return count;
}

// The position counts from 0 over players still in the game. If the first of three is out, n = 1
// gives the third. Team elimination is not looked at here, unlike in CountPlayers.
CPlayer* CDuel::GetNthPlayerInGame(int32_t n) const
{
    if (m_players.empty() || n < 0) return nullptr;
    int32_t seen = 0;
    for (size_t i = 0; i < m_players.size(); ++i) {
        CPlayer* player = m_players[i];
        if (player->IsOutOfTheGame()) continue;
        if (seen++ == n) return player;
    }
    return nullptr;
}

void CDuel::ResetPlayerNames()
{
    // Computer players keep the names they were given (their persona's).
    for (CPlayer* player : m_players) {
        if (player->GetKind() == PLAYER_KIND_COMPUTER) continue;
        player->SetNames(player->GetName(), false);
    }
}

// Gives players with equal names different endings. m_nameSuffix holds, per position in m_players,
// the index of the ending given, or -1 for none yet. Names are compared without regard to case.
void CDuel::MakePlayerNamesUnique()
{
    // Only entries added by the resize become -1; endings given by an earlier call stay in force.
    m_nameSuffix.resize(m_players.size(), -1);
    for (size_t p = 0; p < m_players.size(); ++p) {
        CPlayer* player = m_players[p];
        std::array<bool, 4> free = {true, true, true, true};
        bool clash = false;
        for (size_t q = 0; q < m_players.size(); ++q) {
            if (q == p || !equalsNoCase(m_players[q]->GetName(), player->GetName())) continue;
            if (m_nameSuffix[q] != -1) {
                free[static_cast<size_t>(m_nameSuffix[q])] = false;
                clash = true;
            }
        }
        // The first holder of a name takes index 0, the empty ending, unless another player of
        // that name already has an ending recorded.
        if (m_nameSuffix[p] == -1 && !clash) m_nameSuffix[p] = 0;
        if (m_nameSuffix[p] != -1) free[static_cast<size_t>(m_nameSuffix[p])] = false;
        for (size_t g = 0; g < m_players.size(); ++g) {
            if (g == p || !equalsNoCase(m_players[g]->GetDisplayName(), player->GetDisplayName())) continue;
            // An ending recorded earlier is used again. Otherwise the lowest free one is taken:
            // when three players show the same name and none has an ending, the first keeps it
            // plain and the others get (1) and (2).
            int32_t index = m_nameSuffix[g];
            if (index == -1) {
                index = 0;
                while (index < 3 && !free[static_cast<size_t>(index)]) ++index;
            }
            static const wchar_t* const SUFFIXES[4] = {L"", L" (1)", L" (2)", L" (3)"};
            m_players[g]->SetNames(m_players[g]->GetDisplayName() + SUFFIXES[index], false);
            m_nameSuffix[g] = index;
            free[static_cast<size_t>(index)] = false;
        }
    }
}

// ---- zones and objects -----------------------------------------------------------------------------

std::vector<CObject*>* CDuel::GetDuelZone(ZoneNumber zone)
{
    // Null for a zone held by the players rather than the duel. GetZoneList and
    // BeginPlayerZoneIteration use that answer to tell the two kinds apart.
    switch (zone) {
    case ZONE_BATTLEFIELD: return &m_battlefield;
    case ZONE_EXILE: return &m_exile;
    case ZONE_CEASED: return &m_ceased;
    case ZONE_PLANE_DECK: return &m_planeDeck;
    case ZONE_ACTIVE_PLANES: return &m_activePlanes;
    case ZONE_TRANSITION: return &m_transition;
    default: return nullptr;
    }
}

const std::vector<CObject*>* CDuel::GetDuelZone(ZoneNumber zone) const
{
    // Casting const away is harmless here, because the other overload only picks an address and
    // changes nothing.
    return const_cast<CDuel*>(this)->GetDuelZone(zone);
}

void CDuel::ClearActivationTallies()
{
    // Exile and the libraries keep their tallies: an object leaving them settles in a new zone,
    // which empties its tally anyway.
    for (const auto& [key, object] : m_objects) {
        (void)key;
        const int32_t zone = object->GetZone();
        if (zone == ZONE_BATTLEFIELD || zone == ZONE_GRAVEYARD || zone == ZONE_HAND || zone == ZONE_STACK)
            object->ClearActivationTally();
    }
}

// The map and m_objectIndex must hold the same entries, so both are written here and both erased
// in UnregisterObject. A key already present is pointed at the new object.
void CDuel::RegisterObject(int32_t key, CObject* object)
{
    if (!object) return;
    m_objects[key] = object;
    m_objectIndex.Set(key, object);
}

void CDuel::UnregisterObject(int32_t key)
{
    m_objects.erase(key);
    m_objectIndex.Erase(key);
}

CAbility* CDuel::FindAbilityById(int32_t id) const
{
    auto it = m_abilities.find(id);
    return it == m_abilities.end() ? nullptr : it->second;
}

// A linear search in the opposite direction to FindAbilityById; -1 means null or not registered.
int32_t CDuel::FindAbilityId(const CAbility* ability) const
{
    if (!ability) return -1;
    for (const auto& [id, registered] : m_abilities)
        if (registered == ability) return id;
    return -1;
}

// A search copy's call is ignored, so this registry is filled only for a main duel.
void CDuel::RegisterAbility(int32_t id, CAbility* ability)
{
    if (ability && IsMainDuel()) m_abilities[id] = ability;
}

int32_t CDuel::GetRecordedAbilityId(const void* ability, int32_t ownId)
{
    if (ownId != -1 || !ability) return ownId;
    auto [it, added] = m_unnamedAbilities.try_emplace(ability, m_nextUnnamedAbility);
    if (added) --m_nextUnnamedAbility;
    return it->second;
}

int32_t CDuel::GetRecordedStackAbilityId(const IStackAbility* ability)
{
    if (!ability) return -1;
    const int32_t own = ability->GetAbilityId();
    if (own != -1) return own;
    const int32_t id = GetRecordedAbilityId(ability, own);
    // The lookups hand out the ability to change it, as every registered one.
    m_stackAbilities[{-1, id}] = const_cast<IStackAbility*>(ability);
    return id;
}

namespace {

// First half of the m_stackAbilities key. -1 marks an ability filed without an object, and the
// wider type holds it beside the object ids.
int64_t stackAbilityOwner(const CObject* object) { return object ? static_cast<int64_t>(object->GetId()) : -1; }

} // namespace

// Abilities without an id are not filed here; GetRecordedStackAbilityId deals with those.
void CDuel::RegisterStackAbility(IStackAbility* ability, const CObject* object)
{
    if (ability && ability->GetAbilityId() != -1)
        m_stackAbilities[{stackAbilityOwner(object), ability->GetAbilityId()}] = ability;
}

// An entry without an owner wins. Failing that, the first entry with this id under any object is
// returned, so an id shared by several objects needs the overload that takes the object.
IStackAbility* CDuel::FindStackAbility(int32_t id) const
{
    if (auto it = m_stackAbilities.find({-1, id}); it != m_stackAbilities.end()) return it->second;
    for (const auto& [key, ability] : m_stackAbilities)
        if (key.second == id) return ability;
    return nullptr;
}

// Looks from the nearest place outwards: the object's own ability set, then entries filed under
// the object, then those without an owner. An entry filed only under another object is not
// returned.
IStackAbility* CDuel::FindStackAbility(int32_t id, CObject* object) const
{
    if (!object) return FindStackAbility(id);
    if (id == -1) return nullptr;
    if (CAbility* ability = object->GetAbilitySet().FindById(id)) return ability;
    if (auto it = m_stackAbilities.find({stackAbilityOwner(object), id}); it != m_stackAbilities.end()) return it->second;
    auto it = m_stackAbilities.find({-1, id});
    return it == m_stackAbilities.end() ? nullptr : it->second;
}

// The player narrows the count on the battlefield by controller and selects the list for library,
// graveyard, hand and command, where null gives 0. For the other duel zones counted here the
// player is ignored, and zones not listed give 0.
int32_t CDuel::CountZoneObjects(ZoneNumber zone, const CPlayer* player) const
{
    switch (zone) {
    case ZONE_BATTLEFIELD: {
        if (!player) return static_cast<int32_t>(m_battlefield.size());
        int32_t count = 0;
        // GetController falls back to the owner itself.
        for (const CObject* object : m_battlefield) count += object->GetController() == player ? 1 : 0;
        return count;
    }
    case ZONE_EXILE:
    case ZONE_CEASED:
    case ZONE_PLANE_DECK:
    case ZONE_ACTIVE_PLANES: return static_cast<int32_t>(GetDuelZone(zone)->size());
    case ZONE_LIBRARY:
    case ZONE_GRAVEYARD:
    case ZONE_HAND:
    case ZONE_COMMAND: {
        const ObjectVector* list = player ? player->GetZoneList(zone) : nullptr;
        return list ? static_cast<int32_t>(list->size()) : 0;
    }
    default: return 0;
    }
}

// ---- choice list -----------------------------------------------------------------------------------

namespace {

// 2: exact (w0, w1, w2, w4, w6 and w5), 1: partial (all but w5), 0: none.
int matchChoice(const std::array<int32_t, 8>& entry, const std::array<int32_t, 8>& question)
{
    // Words 3 and 7 of the question take no part in the match.
    for (size_t w : {0u, 1u, 2u, 4u, 6u}) {
        if (entry[w] != question[w]) return 0;
    }
    return entry[5] == question[5] ? 2 : 1;
}

} // namespace

// Walks from the back, so the exact match nearest the end wins at once. A partial match is
// overwritten as the walk goes on, which leaves the one nearest the front. The pointer leads into
// m_choices and must not be kept across a change to the list.
const ChoiceEntry* CDuel::FindChoiceEntry(const std::array<int32_t, 8>& question) const
{
    const ChoiceEntry* partial = nullptr;
    for (size_t i = m_choices.size(); i-- > 0;) {
        const int match = matchChoice(m_choices[i].question, question);
        if (match == 2) return &m_choices[i];
        if (match == 1) partial = &m_choices[i];
    }
    return partial;
}

// Returns the index the removed entry had, or the list's size if nothing was removed. Compare it
// with the size taken before the call: removing the last of three returns 2, which is also the new
// size.
size_t CDuel::RemoveChoiceEntry(const std::array<int32_t, 8>& question, bool exactOnly)
{
    size_t chosen = m_choices.size();
    for (size_t i = 0; i < m_choices.size(); ++i) {
        const int match = matchChoice(m_choices[i].question, question);
        if (match == 2) {
            chosen = i;
            // An exact match satisfies exactOnly, so clearing the flag lets the shared test below
            // refuse only partial matches.
            exactOnly = false;
            break;
        }
        if (match == 1) chosen = i;
    }
    if (chosen == m_choices.size() || exactOnly) return m_choices.size();
    m_choices.erase(m_choices.begin() + static_cast<std::ptrdiff_t>(chosen));
    return chosen;
}

// ---- random numbers --------------------------------------------------------------------------------

bool CDuel::advancesRandom() const
{
    // A search copy reads its numbers and never draws them, whichever thread runs it.
    return IsMainDuel() && m_services.shell->IsRulesThread();
}

// The draw is reported to the state-based actions, when there are any, before it is made. Where
// advancesRandom is false, repeated calls return the same number.
uint32_t CDuel::NextRandom()
{
    if (m_stateBased) m_stateBased->NoteReadBeyondPosition();
    return m_random.Next(advancesRandom());
}

int32_t CDuel::RandomBetween(int32_t a, int32_t b)
{
    if (m_stateBased) m_stateBased->NoteReadBeyondPosition();
    return m_random.Between(a, b, advancesRandom());
}

uint32_t CDuel::MakeSeed() const
{
    const double clock = qv_Time_PreciseSeconds();
    // A reading that is not positive becomes 0, since converting a negative double to an unsigned
    // type is undefined. The fraction is dropped: 12.9 gives 12.
    const uint64_t reading = clock > 0.0 ? static_cast<uint64_t>(clock) : 0u;
    return CDuelRandom::MakeSeed(m_services.shell->CalendarSeconds(), reading);
}

// ---- zone walks ------------------------------------------------------------------------------------

CZoneIterator* CDuel::BeginZoneIteration(ZoneNumber zone, const std::vector<CObject*>* list, CPlayer* player)
{
    for (size_t i = 0; i < m_zoneIterators.size(); ++i) {
        if (m_zoneInUse[i]) continue;
        CZoneIterator& it = m_zoneIterators[i];
        // A given list is walked directly; without one, Init sets the walk up from the zone and
        // player.
        const bool bound = list ? it.BindPlayerZone(this, player, zone, list) : it.Init(this, zone, nullptr, player);
        // A failed bind leaves the slot free. Null from this method can therefore mean a failed
        // bind as well as no free slot.
        if (!bound) {
            it.Release();
            return nullptr;
        }
        m_zoneInUse[i] = true;
        return &it;
    }
    return nullptr;
}

CZoneIterator* CDuel::GetZoneList(ZoneNumber zone)
{
    if (std::vector<CObject*>* list = GetDuelZone(zone)) return BeginZoneIteration(zone, list, nullptr);
    switch (zone) {
    case ZONE_LIBRARY:
    case ZONE_GRAVEYARD:
    case ZONE_HAND:
    case ZONE_COMMAND: return BeginZoneIteration(zone, nullptr, nullptr);
    default: return nullptr;
    }
}

// For a zone the duel holds, the player is ignored. Library, graveyard and hand without a player
// give the same walk as GetZoneList, but the command zone without a player gives null.
CZoneIterator* CDuel::BeginPlayerZoneIteration(ZoneNumber zone, CPlayer* player)
{
    if (std::vector<CObject*>* list = GetDuelZone(zone)) return BeginZoneIteration(zone, list, nullptr);
    switch (zone) {
    case ZONE_LIBRARY:
    case ZONE_GRAVEYARD:
    case ZONE_HAND:
        if (!player) return BeginZoneIteration(zone, nullptr, nullptr);
        return BeginZoneIteration(zone, player->GetZoneList(zone), player);
    case ZONE_COMMAND:
        return player ? BeginZoneIteration(zone, player->GetZoneList(zone), player) : nullptr;
    default: return nullptr;
    }
}

CObject* CDuel::NextZoneObject(CZoneIterator* it)
{
    return it ? it->NextObject() : nullptr;
}

// Objects of other controllers are consumed on the way, so one iterator cannot serve two players'
// objects in turn.
CObject* CDuel::NextControlledObject(CZoneIterator* it, const CPlayer* player)
{
    while (CObject* object = NextZoneObject(it)) {
        if (object->GetController() == player) return object;
    }
    return nullptr;
}

// Matches by address, so a pointer that is not from m_zoneIterators is ignored.
void CDuel::EndZoneIteration(CZoneIterator* it)
{
    if (!it) return;
    for (size_t i = 0; i < m_zoneIterators.size(); ++i) {
        if (&m_zoneIterators[i] != it) continue;
        it->Release();
        m_zoneInUse[i] = false;
        return;
    }
}

int32_t CDuel::CountFreeZoneIterators() const
{
    int32_t free = 0;
    for (bool used : m_zoneInUse) free += used ? 0 : 1;
    return free;
}

// ---- object slots ----------------------------------------------------------------------------------

CObjectSlotPool::CObjectSlotPool() = default;

CObjectSlotPool::~CObjectSlotPool()
{
    // This calls back into the duel to unregister the slots, so the duel's object registries must
    // still exist when the pool is destroyed.
    DestroyAll();
}

void CObjectSlotPool::Create(CDuel& duel)
{
    // Must run before m_duel is replaced, because the old objects have to be unregistered from the
    // duel they were created for.
    DestroyAll();
    m_duel = &duel;
    for (int32_t i = 0; i < SLOTS; ++i) {
        const int32_t key = CDuel::OBJECT_SLOT_KEY + i;
        m_objects[static_cast<size_t>(i)] = std::make_unique<CObject>(&duel, nullptr, nullptr, static_cast<ObjectId>(key),
                                                                      false, 0, false);
        duel.RegisterObject(key, m_objects[static_cast<size_t>(i)].get());
    }
    m_inUse = {};
    m_flagBytes = {};
    m_generations = {};
    m_nextGeneration = 1;
    m_cursor = 0;
    m_ready = true;
}

// Searches round-robin from where the last search stopped, so a slot just freed is not normally
// the next one given out. It does not mark the slot it returns; -1 means one full round found
// none.
int32_t CObjectSlotPool::FindFree()
{
    for (int32_t tries = 0; tries < SLOTS; ++tries) {
        const int32_t slot = static_cast<int32_t>(m_cursor % SLOTS);
        ++m_cursor;
        // A search copy decides by the flag bytes, a main duel by m_inUse.
        const bool taken = m_duel && !m_duel->IsMainDuel() ? m_flagBytes[static_cast<size_t>(slot)]
                                                           : m_inUse[static_cast<size_t>(slot)];
        if (m_objects[static_cast<size_t>(slot)] && !taken) return slot;
    }
    return -1;
}

void CObjectSlotPool::SetInUse(int32_t slot, bool inUse)
{
    if (slot < 0 || slot >= SLOTS) return;
    m_inUse[static_cast<size_t>(slot)] = inUse;
}

bool CObjectSlotPool::IsInUse(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS && m_inUse[static_cast<size_t>(slot)];
}

bool CObjectSlotPool::Use(int32_t slot, const CObject& object, int32_t sourceZone)
{
    if (slot < 0 || slot >= SLOTS || !m_objects[static_cast<size_t>(slot)] || !m_duel) return false;
    // A negative source zone stands for the zone the object is in now.
    const int32_t zone = sourceZone >= 0 ? sourceZone : object.GetZone();
    // The snapshot comes first because noteUse records the generation that it assigns.
    takeSnapshot(slot, object, zone);
    noteUse(slot, object, zone);
    return true;
}

void CObjectSlotPool::takeSnapshot(int32_t slot, const CObject& object, int32_t sourceZone)
{
    CObject& held = *m_objects[static_cast<size_t>(slot)];
    held.CopyFrom(object);
    held.SetSnapshotZone(sourceZone);
    // A new number for each snapshot lets a record tell this content of the slot from earlier
    // ones.
    m_generations[static_cast<size_t>(slot)] = m_nextGeneration++;
}

void CObjectSlotPool::noteUse(int32_t slot, const CObject& object, int32_t sourceZone)
{
    m_duel->GetStateBasedActions().NoteReadBeyondPosition();
    CUndoBuffer& undo = m_duel->GetUndoBuffer();
    // Nothing is recorded during a rewind.
    if (!undo.IsRewinding())
        undo.RecordSlotUsed(m_objects[static_cast<size_t>(slot)].get(), slot, &object, sourceZone,
                            m_generations[static_cast<size_t>(slot)]);
    if (!m_duel->IsMainDuel()) m_flagBytes[static_cast<size_t>(slot)] = true;
}

// Restores a recorded snapshot under its recorded generation instead of a new one, and writes no
// undo record.
void CObjectSlotPool::ReplayUse(int32_t slot, const CObject& object, int32_t sourceZone, uint32_t generation)
{
    if (slot < 0 || slot >= SLOTS || !m_objects[static_cast<size_t>(slot)]) return;
    CObject& held = *m_objects[static_cast<size_t>(slot)];
    held.CopyFrom(object);
    held.SetSnapshotZone(sourceZone);
    m_generations[static_cast<size_t>(slot)] = generation;
    // Snapshots taken here afterwards (a search copy playing on) never reuse a recorded one.
    m_nextGeneration = std::max(m_nextGeneration, generation + 1);
}

uint32_t CObjectSlotPool::GetGeneration(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_generations[static_cast<size_t>(slot)] : 0;
}

int32_t CObjectSlotPool::SlotOf(const CObject* object) const
{
    // An empty slot holds null, so without this test a null object would match it.
    if (!object) return -1;
    for (int32_t i = 0; i < SLOTS; ++i)
        if (m_objects[static_cast<size_t>(i)].get() == object) return i;
    return -1;
}

bool CObjectSlotPool::GetFlagByte(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS && m_flagBytes[static_cast<size_t>(slot)];
}

void CObjectSlotPool::SetFlagByte(int32_t slot, bool on)
{
    if (slot >= 0 && slot < SLOTS) m_flagBytes[static_cast<size_t>(slot)] = on;
}

// Copies the main duel's marks into the bytes that FindFree reads in a search copy.
void CObjectSlotPool::SnapshotInUse() { m_flagBytes = m_inUse; }

void CObjectSlotPool::DetachFrom(const CObject* parent)
{
    if (!parent) return;
    for (int32_t i = 0; i < SLOTS; ++i) {
        CObject* held = m_objects[static_cast<size_t>(i)].get();
        if (held && m_inUse[static_cast<size_t>(i)] && held->GetParentObject() == parent) held->ClearParentLink();
    }
}

// Called for an object that is changing zones: references to it in other chests are moved to a
// snapshot. An object no chest refers to needs none.
void CObjectSlotPool::StoreDeparture(CObject& object, int32_t sourceZone)
{
    if (!m_ready || !m_duel || object.GetChestReferences() <= 0) return;
    const bool copy = !m_duel->IsMainDuel();
    // A slot is taken while a chest names it. A roll-back that brings back a compartment naming
    // a freed slot takes it again here, before a free one is looked for.
    for (int32_t i = 0; i < SLOTS; ++i) {
        const CObject* held = m_objects[static_cast<size_t>(i)].get();
        const bool named = held && held->GetChestReferences() > 0;
        m_inUse[static_cast<size_t>(i)] = named;
        if (copy) m_flagBytes[static_cast<size_t>(i)] = named;
    }
    // With every slot taken there is no replacement, and the chests below are told to forget the
    // object with null in its place.
    const int32_t slot = FindFree();
    CObject* replacement = slot >= 0 ? m_objects[static_cast<size_t>(slot)].get() : nullptr;
    // The snapshot (and its generation) comes before the compartments are pointed at it, so
    // their records name the slot with the generation they see.
    if (replacement) takeSnapshot(slot, object, sourceZone);
    // The object's own chest goes on naming it: it is the same object in its new zone.
    CDataChestPool& logged = m_duel->GetLoggedChests();
    for (int32_t i = 0; i < logged.Size(); ++i) {
        CDataChest* chest = logged.PeekAt(i);
        if (chest && chest->IsInUse() && chest != object.GetDataChest()) chest->ForgetObject(&object, replacement, false);
    }
    m_duel->GetTriggerStore().UpdatePendingTriggerChests(object, replacement);
    // If nothing came to refer to the snapshot, for instance because only the object's own chest
    // names it, the slot stays free and no use is recorded.
    if (!replacement || replacement->GetChestReferences() <= 0) return;
    m_inUse[static_cast<size_t>(slot)] = true;
    noteUse(slot, object, sourceZone);
}

CObject* CObjectSlotPool::Get(int32_t slot) const
{
    if (slot < 0 || slot >= SLOTS) return nullptr;
    return m_objects[static_cast<size_t>(slot)].get();
}

void CObjectSlotPool::DestroyAll()
{
    for (int32_t i = 0; i < SLOTS; ++i) {
        if (!m_objects[static_cast<size_t>(i)]) continue;
        // Unregistering comes before the reset, so the duel's registries never hold a pointer to a
        // destroyed object.
        if (m_duel) m_duel->UnregisterObject(CDuel::OBJECT_SLOT_KEY + i);
        m_objects[static_cast<size_t>(i)].reset();
    }
    m_ready = false;
}

} // namespace VOR
