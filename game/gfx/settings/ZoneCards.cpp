#include "game/gfx/settings/ZoneCards.h"

#include "rules/duel/Object.h"

#include <algorithm>
#include <array>
#include <functional>

namespace GFX {

namespace {

// The name order: name key, then age. Cards of one specification thus go by age; cards of two
// specifications with one name key go by age too, which keeps the order a strict weak one
// (an order that ranks one specification by age but leaves two specifications unordered is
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

// Moves the cards into groups chosen by groupOf (0..count-1) and appends the groups in the
// given order; within a group the list order holds.
template <size_t Count, typename GroupOf>
void Regroup(std::vector<SortCard>& cards, const std::array<int, Count>& order, GroupOf groupOf)
{
    std::array<std::vector<SortCard>, Count> groups;
    for (auto& card : cards)
        groups[size_t(groupOf(card))].push_back(std::move(card));
    cards.clear();
    for (int group : order)
        for (auto& card : groups[size_t(group)])
            cards.push_back(std::move(card));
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
    int count = (card.colours & SortCard::COLOUR_BIT0) ? 1 : 0;
    for (uint32_t bit : {SortCard::WHITE, SortCard::BLUE, SortCard::BLACK, SortCard::RED, SortCard::GREEN})
        count += (card.colours & bit) ? 1 : 0;
    if (count >= 3)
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

void GroupByColour(std::vector<SortCard>& cards, bool byLandType)
{
    if (!byLandType) {
        Regroup<COLOUR_GROUPS>(cards, {COLOURLESS, GREEN, BLUE, RED, WHITE, BLACK, MULTICOLOUR},
                               [](const SortCard& c) { return ColourGroupOf(c, false); });
        return;
    }
    // Two groups per colour: without and with "Blaze" counters.
    Regroup<COLOUR_GROUPS * 2>(cards, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, [](const SortCard& c) {
        return ColourGroupOf(c, true) * 2 + (c.blazeCounters > 0 ? 1 : 0);
    });
}

void GroupByRarity(std::vector<SortCard>& cards)
{
    Regroup<5>(cards, {SortCard::COMMON, SortCard::UNCOMMON, SortCard::RARE, SortCard::MYTHIC, SortCard::SPECIAL},
               [](const SortCard& c) { return c.rarity >= 0 && c.rarity <= 4 ? c.rarity : int(SortCard::SPECIAL); });
    int32_t n = 0;
    for (auto& card : cards) {
        if (card.slot != nullptr)
            *card.slot = n;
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
void Gather(std::vector<SortCard>& cards, Matches matches)
{
    std::vector<SortCard> result;
    result.reserve(cards.size());
    std::vector<bool> taken(cards.size(), false);
    for (size_t first = 0; first < cards.size(); ++first) {
        if (taken[first])
            continue;
        for (size_t i = first; i < cards.size(); ++i) {
            if (!taken[i] && (i == first || matches(cards[first], cards[i]))) {
                taken[i] = true;
                result.push_back(cards[i]);
            }
        }
    }
    cards = std::move(result);
}

// Passes over the remaining cards: cards that are not tokens move while no token has been met;
// the first token sets the key and from then on only tokens of its specification move.
void GatherTokens(std::vector<SortCard>& cards)
{
    std::vector<SortCard> result;
    result.reserve(cards.size());
    std::vector<bool> taken(cards.size(), false);
    size_t left = cards.size();
    while (left > 0) {
        const void* key = nullptr;
        bool keySet = false;
        for (size_t i = 0; i < cards.size(); ++i) {
            if (taken[i])
                continue;
            const SortCard& card = cards[i];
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
                taken[i] = true;
                result.push_back(card);
                --left;
            }
        }
    }
    cards = std::move(result);
}

} // namespace

void ZoneCards::Renumber(std::vector<SortCard>& cards, int32_t rowKind)
{
    int32_t n = 0;
    for (auto& card : cards) {
        if (rowKind != ROW_KIND_BROWSER && card.heldByBoard)
            continue;
        if (card.slot != nullptr)
            *card.slot = n;
        ++n;
    }
}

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
    bool sorted = true;
    if (flags & SORT_NAME)
        std::sort(cards.begin(), cards.end(), NameBefore);
    else if (flags & SORT_OLDEST_FIRST)
        std::sort(cards.begin(), cards.end(),
                  [](const SortCard& a, const SortCard& b) { return a.timestamp < b.timestamp; });
    else if (flags & SORT_NEWEST_FIRST)
        std::sort(cards.begin(), cards.end(),
                  [](const SortCard& a, const SortCard& b) { return a.timestamp > b.timestamp; });
    else if (flags & SORT_BLOCKERS)
        std::sort(cards.begin(), cards.end(), BlockerBefore);
    else if (flags & SORT_MANA_COST)
        std::sort(cards.begin(), cards.end(), CostBefore);
    else
        sorted = false;
    if (sorted)
        Renumber(cards, rowKind);

    if (flags & GROUP_COLOUR)
        GroupByColour(cards, false);
    if (flags & GROUP_COLOUR_LAND_TYPES)
        GroupByColour(cards, true);
    if (flags & GROUP_RARITY)
        GroupByRarity(cards);
    if (flags & GROUP_KIND_SEVEN)
        Regroup<8>(cards, {0, 1, 2, 3, 4, 5, 6, 7}, KindSevenOf);
    if (flags & GROUP_KIND_FIVE)
        Regroup<5>(cards, {1, 3, 0, 2, 4}, KindFiveOf);
    if (flags & GROUP_VIGILANCE_FIRST)
        Regroup<2>(cards, {0, 1}, [](const SortCard& c) { return c.vigilance > 0 ? 0 : 1; });
    if (flags & GROUP_STACKING)
        Gather(cards, [](const SortCard& s, const SortCard& c) { return s.stackKey != 0 && c.stackKey == s.stackKey; });
    if (flags & GROUP_TOKENS)
        GatherTokens(cards);
    if (flags & GROUP_UNTAPPED_FIRST)
        Regroup<2>(cards, {0, 1}, [](const SortCard& c) { return c.tapped ? 1 : 0; });
    if (flags & (GROUP_COLOUR | GROUP_COLOUR_LAND_TYPES))
        Renumber(cards, rowKind);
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
