// Zone containers: the small list machinery every zone shares. An object vector is an ordered
// list of objects (a zone, a player's zone list, a list of objects); index 0 is the front, and
// the front of a library is its top. This module finds, removes and inserts objects with the
// position rule, shuffles with a kept top, picks a random object, walks one list or one zone of
// every player (CZoneIterator), and holds the zone-move record and the duel's zone bookkeeping
// (zone-change counter, cease-to-exist list, queued moves, static-ability zone table).
//
// What a caller must know:
// - Position rule: 0 the front, -1 the back, n > 0 index n (the back when beyond the size),
//   n < -1 counted from the back (index size + n + 1, the front when that is below 0).
// - A missing object gives index 0 (the same as the front); removing a missing object and
//   inserting an object already present change nothing.
// - A zone iterator hands out positions in the live vector: do not move objects into or out of
//   the walked list while iterating. An iterator is a plain value (it allocates nothing); one
//   that walks every player holds one of the duel's player-walk slots until it runs out of
//   players or is released.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace VOR {

// Zone numbers of the rules.
enum ZoneNumber : int32_t {
    ZONE_ANY = 0,
    ZONE_BATTLEFIELD = 1,
    ZONE_EXILE = 2,
    ZONE_LIBRARY = 3,
    ZONE_GRAVEYARD = 4,
    ZONE_HAND = 5,
    ZONE_STACK = 6,
    ZONE_CEASED = 7,
    ZONE_PLANE_DECK = 8,
    ZONE_ACTIVE_PLANES = 9,
    ZONE_COMMAND = 10,
    ZONE_TRANSITION = 11,
    ZONE_COUNT = 12,
};

class CDuel;
class CObject;
class CPlayer;
struct PlayerIterator;

using ObjectVector = std::vector<CObject*>;

// ---- object vectors ----------------------------------------------------------------------------

// Index of the first occurrence; 0 when absent.
int32_t FindObjectIndex(const ObjectVector& vector, const CObject* object);
// True and the index of the first occurrence; false when absent.
bool FindObjectPosition(const ObjectVector& vector, const CObject* object, int32_t& index);
// Erases the first occurrence keeping the order of the rest; its former index, 0 when absent.
int32_t RemoveObjectFromVector(ObjectVector& vector, const CObject* object);
// The index the position rule gives in a vector of that size.
size_t ResolveInsertIndex(size_t size, int32_t position);
// Inserts by the position rule unless the object is already there; true when inserted.
bool InsertObjectUnique(ObjectVector& vector, CObject* object, int32_t position);
// Inserts by the position rule without looking for the object first: for a caller that knows it
// is not there (an object arriving from the transition zone is in no other container).
void InsertObject(ObjectVector& vector, CObject* object, int32_t position);
// The n-th element from the front or from the back; null outside the vector.
CObject* NthObject(const ObjectVector& vector, int32_t n);
CObject* NthObjectFromBack(const ObjectVector& vector, int32_t n);

// A random number between lo and hi inclusive (the duel's generator, or a test's).
using RandomBetweenFn = std::function<int32_t(int32_t lo, int32_t hi)>;

// The first min(keep, size) elements stay in front in their order; the rest are drawn one at a
// time at random and placed behind them in the order drawn. keep <= 0 shuffles everything.
void ShuffleObjectVector(ObjectVector& vector, int32_t keep, const RandomBetweenFn& randomBetween);
// The same with the duel's random numbers (CDuel::RandomBetween).
void ShuffleObjectVector(ObjectVector& vector, int32_t keep, CDuel& duel);

// Null for an empty vector; the first element inside a computer-opponent copy; otherwise the
// element at an index from the engine's generator (reseeded to the network game's shared seed
// in a network game, so every peer draws the same index).
CObject* RandomObjectOf(const ObjectVector& vector, CDuel* duel);

// ---- zone moves --------------------------------------------------------------------------------

enum MoveFlags : int32_t {
    MOVE_LAND_PLAY = 1,
    MOVE_DRAWN = 2,
    MOVE_TOKEN_DEFINITION = 4,
    MOVE_SACRIFICE = 16,
};

// One zone move, as the five steps and the state-based queue pass it on.
struct ZoneMoveRecord {
    CObject* object = nullptr;
    int32_t sourceZone = 0;
    CPlayer* sourceController = nullptr;
    int32_t formerIndex = 0;
    int32_t stamp = 0; // the object's zone-change stamp before the move
    uint32_t cardTypeMask = 0;
    int32_t destinationZone = 0;
    CPlayer* destinationPlayer = nullptr;
    int32_t position = 0;
    int32_t flags = 0;
};

// The duel's side of the zones that the zone moves keep: the zone-change counter, the list of
// objects that cease to exist, the moves queued for the state-based actions and the zones in
// which static abilities work. One per duel (ZoneStateOf).
class CDuelZoneState {
public:
    int32_t TakeZoneChangeStamp() { return m_zoneChangeCounter++; }
    int32_t GetZoneChangeCounter() const { return m_zoneChangeCounter; }

    ObjectVector& GetCeaseToExistList() { return m_ceaseToExist; }
    const ObjectVector& GetCeaseToExistList() const { return m_ceaseToExist; }

    // Moves queued by the state-based actions, in queue order.
    std::vector<ZoneMoveRecord>& GetQueuedMoves() { return m_queued; }
    const std::vector<ZoneMoveRecord>& GetQueuedMoves() const { return m_queued; }

    // The static-ability zone table: one flag per zone 0..11 with the lowest and highest flagged.
    void FlagStaticZone(ZoneNumber zone);
    bool IsStaticZoneFlagged(ZoneNumber zone) const;
    int32_t GetLowestStaticZone() const { return m_lowestStatic; }
    int32_t GetHighestStaticZone() const { return m_highestStatic; }

    void Clear();

private:
    int32_t m_zoneChangeCounter = 0;
    ObjectVector m_ceaseToExist;
    std::vector<ZoneMoveRecord> m_queued;
    std::array<bool, 12> m_staticZones = {};
    int32_t m_lowestStatic = 12;
    int32_t m_highestStatic = -1;
};

// The zone state of a duel (the duel holds it).
CDuelZoneState& ZoneStateOf(const CDuel& duel);

// Performs every queued move of the duel, phase by phase (all beginnings, all leavings, all
// transitions, all arrivals, all ends), in queue order, and empties the queue. Moves queued while
// these run wait for the next call. Returns the number of moves performed. (The state-based
// actions run the same queue in stages that stop when a decision is needed: ProcessZoneChanges.)
int32_t PerformQueuedZoneMoves(CDuel& duel);
// Drops every queued move of the duel, so its objects may be moved again; the number dropped.
int32_t CancelQueuedZoneMoves(CDuel& duel);

// ---- zone iterator -----------------------------------------------------------------------------

class CZoneIterator {
public:
    CZoneIterator() = default;
    ~CZoneIterator() { Release(); }
    CZoneIterator(const CZoneIterator&) = delete;
    CZoneIterator& operator=(const CZoneIterator&) = delete;
    CZoneIterator(CZoneIterator&& other) noexcept;
    CZoneIterator& operator=(CZoneIterator&& other) noexcept;

    // With a list: walk that list. Without one: walk the zone's list of every player of the duel
    // (library 3, graveyard 4, hand 5, command zone 10 only); false when no walk can be set up.
    bool Init(CDuel* duel, ZoneNumber zone, const ObjectVector* list, CPlayer* player);
    // Walk one player's list for the zone (or the list given).
    bool BindPlayerZone(CDuel* duel, CPlayer* player, ZoneNumber zone, const ObjectVector* list = nullptr);

    // The next object; null at the end or for a stack walk.
    CObject* NextObject();
    // Frees the player walk when held; the iterator can be set up again afterwards.
    void Release();

    bool IsActive() const { return m_list != nullptr; }
    int32_t GetZone() const { return m_zone; }
    CPlayer* GetPlayer() const { return m_player; }

private:
    bool advancePlayer();

    CDuel* m_duel = nullptr;
    int32_t m_zone = 0;
    int32_t m_index = 0;
    CPlayer* m_player = nullptr;
    const ObjectVector* m_list = nullptr;
    size_t m_position = 0;
    PlayerIterator* m_players = nullptr;
};

} // namespace VOR
