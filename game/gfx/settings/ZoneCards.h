// The display order of a row of cards and the last-played ring. ZoneCards::Sort puts the cards
// of one shown row (a zone row of the table, a hand row, the zone browser) into display order
// by the row's flag word and gives each card its slot number; the ring remembers the twenty
// latest plays, moves and activations so that a player can page through them.
//
// The sort works on SortCard records, the facts of each card that an ordering reads; the board
// fills them from the duel's objects and their card models (SortCardFromObject), and tests
// fill them directly. Each record carries the card's slot number by pointer, which the sort
// writes. Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace VOR {
class CAbility;
class CObject;
} // namespace VOR

namespace GFX {

// The row flag word.
enum ZoneSortFlag : uint32_t {
    SORT_OLDEST_FIRST = 0x1,
    SORT_NEWEST_FIRST = 0x2,
    SORT_BLOCKERS = 0x4,              // blockers by their attackers
    GROUP_COLOUR = 0x8,               // basic lands with the colourless cards
    SORT_MANA_COST = 0x10,            // converted mana cost, then name
    GROUP_KIND_SEVEN = 0x20,          // basic lands, other lands, creatures ... sorceries, the rest
    GROUP_KIND_FIVE = 0x40,           // artifacts and lands, enchantments, creatures, auras, the rest
    GROUP_UNTAPPED_FIRST = 0x80,      // tapped cards last
    GROUP_STACKING = 0x100,           // cards that stack together side by side
    GROUP_TOKENS = 0x200,             // identical tokens together
    SORT_NAME = 0x400,                // by name key (one card spec by age)
    NUMBER_IN_PLACE = 0x800,          // number the cards as they stand and do nothing else
    GROUP_COLOUR_LAND_TYPES = 0x1000, // basic lands by land type, "Blaze" cards last in a group
    GROUP_VIGILANCE_FIRST = 0x2000,
    GROUP_RARITY = 0x4000,
};

// Row kinds: table and hand rows take no number for a card a board record holds.
constexpr int32_t ROW_KIND_TABLE = 20;
constexpr int32_t ROW_KIND_BROWSER = 2;

struct SortCard {
    enum Type : uint32_t { ARTIFACT = 1,
                           CREATURE = 2,
                           ENCHANTMENT = 4,
                           INSTANT = 8,
                           LAND = 16,
                           SORCERY = 32 };
    enum LandType : uint32_t { FOREST = 1,
                               ISLAND = 2,
                               MOUNTAIN = 4,
                               PLAINS = 8,
                               SWAMP = 16 };
    // Colour bits: bit 0 and the five colours.
    enum Colour : uint32_t { COLOUR_BIT0 = 1,
                             WHITE = 2,
                             BLUE = 4,
                             BLACK = 8,
                             RED = 16,
                             GREEN = 32 };
    enum Rarity : int32_t { COMMON = 0,
                            UNCOMMON = 1,
                            RARE = 2,
                            SPECIAL = 3,
                            MYTHIC = 4 };

    const void* card = nullptr; // the object, for identity only
    const void* spec = nullptr; // the card spec, for identity only
    std::wstring_view nameKey;  // borrowed from the card spec
    int64_t timestamp = 0;      // zone-change counter: later arrivals are larger
    bool tapped = false;
    int32_t vigilance = 0;
    uint32_t types = 0;          // the object's own current types
    uint32_t displayedTypes = 0; // the types of the object its card model shows
    bool basic = false;
    uint32_t landTypes = 0;
    uint32_t colours = 0;
    bool attached = false; // has a parent object
    // The first attacker it blocks (null for none), that attacker's timestamp, and its place in
    // the attacker's damage-assignment order (-1 when it is not in it).
    const void* attacker = nullptr;
    int64_t attackerTimestamp = 0;
    int32_t blockerRank = -1;
    int32_t blazeCounters = 0;
    int32_t rarity = COMMON;
    bool token = false;
    int32_t manaCost = 0;
    int32_t uniqueId = 0;
    bool heldByBoard = false; // a board record holds the card: it keeps its slot in table rows
    uint64_t stackKey = 0;    // cards with the same non-zero key stack together in a row
    int32_t* slot = nullptr;  // the card model's slot number; may be null
};

class ZoneCards {
public:
    // Reorders the row in place and numbers it. rowKind: ROW_KIND_TABLE or ROW_KIND_BROWSER.
    // Main thread only: the sort keeps its buffers from call to call.
    static void Sort(std::vector<SortCard>& cards, uint32_t flags, int32_t rowKind);
};

// The deck manager's order: up to four criterion codes (8 colour, 16 mana cost, 32 card kind,
// 0x4000 rarity), then the unique id.
void SortDeckCards(const int32_t (&criteria)[4], std::vector<SortCard>& cards);

// One ring entry: a card play or move (ability null), or an activation.
struct PlayedCardEntry {
    VOR::CAbility* ability = nullptr;
    VOR::CObject* card = nullptr;
    bool flag = false; // recorded because the card was revealed
};

class PlayedCardRing {
public:
    static constexpr size_t CAPACITY = 20;

    void Record(VOR::CObject* card, VOR::CAbility* ability, bool flag);
    // Direction 0: the newest eligible card entry; 1: the nearest newer eligible entry than
    // current; -1: the nearest older one. False when there is none or it is current itself.
    bool Step(int32_t direction, PlayedCardEntry& out, const PlayedCardEntry* current) const;
    // Drops every entry of a card (its model is being released).
    void Forget(const VOR::CObject* card);
    static bool IsEligible(const PlayedCardEntry& entry);

    const std::deque<PlayedCardEntry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::deque<PlayedCardEntry> m_entries; // oldest at the front
};

} // namespace GFX
