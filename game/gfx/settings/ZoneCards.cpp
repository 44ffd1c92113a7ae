#include "game/gfx/settings/ZoneCards.h"

#include "rules/duel/Object.h"

#include <algorithm>
#include <array>
#include <functional>

namespace GFX {

namespace {

// The name order: name key, then age. Cards of one card spec thus go by age; cards of two
// card specs with one name key go by age too, which keeps the order a strict weak one
// (an order that ranks one card spec by age but leaves two card specs unordered is
// not, and std::sort may then run off the end of the list).
bool NameBefore(const SortCard& a, const SortCard& b)
{
    if (a.spec != b.spec || a.nameKey != b.nameKey) {
        const int order = a.nameKey.compare(b.nameKey);
        if (order != 0)
            return order < 0;
    }
    return a.timestamp < b.timestamp;
}

// Blockers first, blockers of an older attacker first, the blockers of one attacker in the
// reverse of its damage-assignment order (those not in the order before those in it), other
// ties by age.
bool BlockerBefore(const SortCard& a, const SortCard& b)
{
    if (a.attacker == nullptr)
        return false;
    if (b.attacker == nullptr)
        return true;
    if (a.attacker != b.attacker) {
        if (a.attackerTimestamp != b.attackerTimestamp)
            return a.attackerTimestamp < b.attackerTimestamp;
        return std::less<const void*>()(a.attacker, b.attacker);
    }
    const int32_t rankA = a.blockerRank < 0 ? INT32_MAX : a.blockerRank;
    const int32_t rankB = b.blockerRank < 0 ? INT32_MAX : b.blockerRank;
    if (rankA != rankB)
        return rankA > rankB;
    return a.timestamp < b.timestamp;
}

bool CostBefore(const SortCard& a, const SortCard& b)
{
    if (a.manaCost != b.manaCost)
        return a.manaCost < b.manaCost;
    return NameBefore(a, b);
}

// The sort works on pointers into the caller's row and moves the records once at the end; its
// buffers are kept from call to call (the board sorts on the main thread only), so a steady
// frame allocates nothing.
struct Scratch {
    std::vector<SortCard*> order;
    std::vector<SortCard*> next;
    std::vector<uint8_t> taken;
    std::vector<uint8_t> ranks; // per card of order: its group's place in a regrouping
    std::vector<SortCard> result;
};

Scratch& TheScratch()
{
    static Scratch scratch;
    return scratch;
}

// Moves the cards into groups chosen by groupOf (0..Count-1) and appends the groups in the
// given order; within a group the list order holds.
template <size_t Count, typename GroupOf>
void Regroup(Scratch& s, const std::array<int, Count>& order, GroupOf groupOf)
{
    std::array<int, Count> rankOf = {};
    for (size_t i = 0; i < Count; ++i)
        rankOf[size_t(order[i])] = int(i);
    // Each card's group is worked out once: one counting pass, one placing pass.
    std::array<size_t, Count + 1> start = {};
    const size_t n = s.order.size();
    s.ranks.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const auto rank = uint8_t(rankOf[size_t(groupOf(*s.order[i]))]);
        s.ranks[i] = rank;
        ++start[size_t(rank) + 1];
    }
    for (size_t i = 1; i <= Count; ++i)
        start[i] += start[i - 1];
    s.next.resize(n);
    for (size_t i = 0; i < n; ++i)
        s.next[start[s.ranks[i]]++] = s.order[i];
    s.order.swap(s.next);
}

enum ColourGroup { COLOURLESS,
                   RED,
                   GREEN,
                   BLACK,
                   BLUE,
                   WHITE,
                   MULTICOLOUR,
                   COLOUR_GROUPS };

int ColourGroupOf(const SortCard& card, bool byLandType)
{
    if ((card.types & SortCard::LAND) && card.basic) {
        if (!byLandType)
            return COLOURLESS;
        if (card.landTypes & SortCard::MOUNTAIN)
            return RED;
        if (card.landTypes & SortCard::FOREST)
            return GREEN;
        if (card.landTypes & SortCard::SWAMP)
            return BLACK;
        if (card.landTypes & SortCard::ISLAND)
            return BLUE;
        if (card.landTypes & SortCard::PLAINS)
            return WHITE;
        return COLOURLESS;
    }
    // The six colour bits (0..5): three or more make a multicolour card.
    constexpr auto bitsSet = [] {
        std::array<uint8_t, 64> table = {};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = uint8_t((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) + ((i >> 3) & 1) + ((i >> 4) & 1) + ((i >> 5) & 1));
        return table;
    }();
    if (bitsSet[card.colours & 0x3Fu] >= 3)
        return MULTICOLOUR;
    if (card.colours & SortCard::RED)
        return RED;
    if (card.colours & SortCard::GREEN)
        return GREEN;
    if (card.colours & SortCard::BLACK)
        return BLACK;
    if (card.colours & SortCard::BLUE)
        return BLUE;
    if (card.colours & SortCard::WHITE)
        return WHITE;
    return COLOURLESS;
}

void GroupByColour(Scratch& s, bool byLandType)
{
    if (!byLandType) {
        Regroup<COLOUR_GROUPS>(s, {COLOURLESS, GREEN, BLUE, RED, WHITE, BLACK, MULTICOLOUR},
                               [](const SortCard& c) { return ColourGroupOf(c, false); });
        return;
    }
    // Two groups per colour: without and with "Blaze" counters.
    Regroup<COLOUR_GROUPS * 2>(s, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, [](const SortCard& c) {
        return ColourGroupOf(c, true) * 2 + (c.blazeCounters > 0 ? 1 : 0);
    });
}

void GroupByRarity(Scratch& s)
{
    Regroup<5>(s, {SortCard::COMMON, SortCard::UNCOMMON, SortCard::RARE, SortCard::MYTHIC, SortCard::SPECIAL},
               [](const SortCard& c) { return c.rarity >= 0 && c.rarity <= 4 ? c.rarity : int(SortCard::SPECIAL); });
    int32_t n = 0;
    for (SortCard* card : s.order) {
        if (card->slot != nullptr)
            *card->slot = n;
        ++n;
    }
}

int KindSevenOf(const SortCard& c)
{
    if (c.types & SortCard::LAND)
        return c.basic ? 0 : 1;
    const uint32_t shown = c.displayedTypes;
    if (shown & SortCard::CREATURE)
        return 2;
    if (shown & SortCard::ARTIFACT)
        return 3;
    if (shown & SortCard::ENCHANTMENT)
        return 4;
    if (shown & SortCard::INSTANT)
        return 5;
    if (shown & SortCard::SORCERY)
        return 6;
    return 7;
}

int KindFiveOf(const SortCard& c)
{
    if (c.types & SortCard::CREATURE)
        return 0;
    if ((c.types & SortCard::ARTIFACT) || ((c.types & SortCard::LAND) && !c.basic))
        return 1;
    if (c.types & SortCard::ENCHANTMENT)
        return c.attached ? 2 : 3;
    return 4;
}

// Repeatedly takes the first remaining card and every later one that matches it.
template <typename Matches>
void Gather(Scratch& s, Matches matches)
{
    const size_t n = s.order.size();
    s.taken.assign(n, 0);
    s.next.clear();
    for (size_t first = 0; first < n; ++first) {
        if (s.taken[first])
            continue;
        if (!matches(*s.order[first], *s.order[first])) {
            // Matches nothing (a card that stacks with no other): it stands alone.
            s.taken[first] = 1;
            s.next.push_back(s.order[first]);
            continue;
        }
        for (size_t i = first; i < n; ++i) {
            if (!s.taken[i] && (i == first || matches(*s.order[first], *s.order[i]))) {
                s.taken[i] = 1;
                s.next.push_back(s.order[i]);
            }
        }
    }
    s.order.swap(s.next);
}

// Passes over the remaining cards: cards that are not tokens move while no token has been met;
// the first token sets the key and from then on only tokens of its card spec move.
void GatherTokens(Scratch& s)
{
    const size_t n = s.order.size();
    s.taken.assign(n, 0);
    s.next.clear();
    size_t left = n;
    while (left > 0) {
        const void* key = nullptr;
        bool keySet = false;
        for (size_t i = 0; i < n; ++i) {
            if (s.taken[i])
                continue;
            const SortCard& card = *s.order[i];
            bool move;
            if (!keySet) {
                move = true;
                if (card.token) {
                    key = card.spec;
                    keySet = true;
                }
            } else {
                move = card.token && card.spec == key;
            }
            if (move) {
                s.taken[i] = 1;
                s.next.push_back(s.order[i]);
                --left;
            }
        }
    }
    s.order.swap(s.next);
}

void RenumberOrder(const std::vector<SortCard*>& order, int32_t rowKind)
{
    int32_t n = 0;
    for (SortCard* card : order) {
        if (rowKind != ROW_KIND_BROWSER && card->heldByBoard)
            continue;
        if (card->slot != nullptr)
            *card->slot = n;
        ++n;
    }
}

} // namespace

void ZoneCards::Sort(std::vector<SortCard>& cards, uint32_t flags, int32_t rowKind)
{
    if (cards.empty())
        return;
    if (flags & NUMBER_IN_PLACE) {
        for (size_t i = 0; i < cards.size(); ++i)
            if (cards[i].slot != nullptr)
                *cards[i].slot = int32_t(i);
        return;
    }
    Scratch& s = TheScratch();
    s.order.clear();
    for (auto& card : cards)
        s.order.push_back(&card);
    auto by = [](auto less) { return [less](const SortCard* a, const SortCard* b) { return less(*a, *b); }; };
    bool sorted = true;
    if (flags & SORT_NAME)
        std::sort(s.order.begin(), s.order.end(), by(NameBefore));
    else if (flags & SORT_OLDEST_FIRST)
        std::sort(s.order.begin(), s.order.end(),
                  [](const SortCard* a, const SortCard* b) { return a->timestamp < b->timestamp; });
    else if (flags & SORT_NEWEST_FIRST)
        std::sort(s.order.begin(), s.order.end(),
                  [](const SortCard* a, const SortCard* b) { return a->timestamp > b->timestamp; });
    else if (flags & SORT_BLOCKERS)
        std::sort(s.order.begin(), s.order.end(), by(BlockerBefore));
    else if (flags & SORT_MANA_COST)
        std::sort(s.order.begin(), s.order.end(), by(CostBefore));
    else
        sorted = false;
    if (sorted)
        RenumberOrder(s.order, rowKind);

    if (flags & GROUP_COLOUR)
        GroupByColour(s, false);
    if (flags & GROUP_COLOUR_LAND_TYPES)
        GroupByColour(s, true);
    if (flags & GROUP_RARITY)
        GroupByRarity(s);
    if (flags & GROUP_KIND_SEVEN)
        Regroup<8>(s, {0, 1, 2, 3, 4, 5, 6, 7}, KindSevenOf);
    if (flags & GROUP_KIND_FIVE)
        Regroup<5>(s, {1, 3, 0, 2, 4}, KindFiveOf);
    if (flags & GROUP_VIGILANCE_FIRST)
        Regroup<2>(s, {0, 1}, [](const SortCard& c) { return c.vigilance > 0 ? 0 : 1; });
    if (flags & GROUP_STACKING)
        Gather(s, [](const SortCard& first, const SortCard& c) {
            return first.stackKey != 0 && c.stackKey == first.stackKey;
        });
    if (flags & GROUP_TOKENS)
        GatherTokens(s);
    if (flags & GROUP_UNTAPPED_FIRST)
        Regroup<2>(s, {0, 1}, [](const SortCard& c) { return c.tapped ? 1 : 0; });
    if (flags & (GROUP_COLOUR | GROUP_COLOUR_LAND_TYPES))
        RenumberOrder(s.order, rowKind);

    s.result.clear();
    for (SortCard* card : s.order)
        s.result.push_back(std::move(*card));
    cards.swap(s.result);
}

namespace {

// <0: a first, >0: b first, 0: no difference.
int CompareDeckCriterion(int32_t code, const SortCard& a, const SortCard& b)
{
    auto has = [](bool x, bool y) { return x == y ? 0 : (x ? -1 : 1); };
    switch (code) {
    case 8:
        for (uint32_t bit : {SortCard::WHITE, SortCard::BLUE, SortCard::BLACK, SortCard::RED, SortCard::GREEN,
                             SortCard::COLOUR_BIT0})
            if (int r = has(a.colours & bit, b.colours & bit))
                return r;
        return 0;
    case 16:
        return a.manaCost == b.manaCost ? 0 : (a.manaCost < b.manaCost ? -1 : 1);
    case 32: {
        const bool basicA = (a.types & SortCard::LAND) && a.basic, basicB = (b.types & SortCard::LAND) && b.basic;
        if (int r = has(basicA, basicB))
            return r;
        if (int r = has((a.types & SortCard::LAND) != 0, (b.types & SortCard::LAND) != 0))
            return r;
        for (uint32_t type : {SortCard::CREATURE, SortCard::ARTIFACT, SortCard::ENCHANTMENT, SortCard::INSTANT,
                              SortCard::SORCERY})
            if (int r = has(a.types & type, b.types & type))
                return r;
        return 0;
    }
    case 0x4000:
        return a.rarity == b.rarity ? 0 : (a.rarity > b.rarity ? -1 : 1);
    default:
        return 0;
    }
}

} // namespace

void SortDeckCards(const int32_t (&criteria)[4], std::vector<SortCard>& cards)
{
    std::sort(cards.begin(), cards.end(), [&criteria](const SortCard& a, const SortCard& b) {
        for (int32_t code : criteria)
            if (int r = CompareDeckCriterion(code, a, b))
                return r < 0;
        return a.uniqueId < b.uniqueId;
    });
}

void PlayedCardRing::Record(VOR::CObject* card, VOR::CAbility* ability, bool flag)
{
    while (m_entries.size() >= CAPACITY)
        m_entries.pop_front();
    m_entries.push_back(PlayedCardEntry{ability, card, flag});
}

void PlayedCardRing::Forget(const VOR::CObject* card)
{
    std::erase_if(m_entries, [card](const PlayedCardEntry& e) { return e.card == card; });
}

bool PlayedCardRing::IsEligible(const PlayedCardEntry& entry)
{
    if (entry.card == nullptr)
        return false;
    switch (entry.card->GetZone()) {
    case 1:
    case 4:
    case 6:
    case 8:
    case 9:
        return true;
    case 3:
    case 5:
        return entry.flag;
    default:
        return false;
    }
}

namespace {

bool SameEntry(const PlayedCardEntry& a, const PlayedCardEntry* b)
{
    return b != nullptr && a.ability == b->ability && a.card == b->card && a.flag == b->flag;
}

} // namespace

bool PlayedCardRing::Step(int32_t direction, PlayedCardEntry& out, const PlayedCardEntry* current) const
{
    if (m_entries.empty())
        return false;
    const PlayedCardEntry* result = nullptr;
    if (direction == 0) {
        for (auto it = m_entries.rbegin(); it != m_entries.rend() && result == nullptr; ++it)
            if (it->ability == nullptr && IsEligible(*it))
                result = &*it;
    } else if (direction == 1) {
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (SameEntry(*it, current))
                break;
            if (IsEligible(*it))
                result = &*it;
        }
    } else if (direction == -1) {
        // Stepping back past the oldest eligible entry finds nothing: an older ineligible entry
        // (a card since exiled) is never the answer.
        bool met = false;
        for (auto it = m_entries.rbegin(); it != m_entries.rend() && result == nullptr; ++it) {
            if (!IsEligible(*it))
                continue;
            if (met)
                result = &*it;
            else if (SameEntry(*it, current))
                met = true;
        }
    } else {
        return false;
    }
    if (result == nullptr || SameEntry(*result, current))
        return false;
    out = *result;
    return true;
}

} // namespace GFX
