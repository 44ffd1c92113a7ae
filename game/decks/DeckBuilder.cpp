#include "game/decks/DeckBuilder.h"

#include "game/player/DeckRecord.h"
#include "game/player/UserOptions.h"

#include "rules/cards/CardSpec.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

int32_t SymbolTotal(const DeckBuildPool& pool, size_t colour)
{
    int32_t n = 0;
    for (const DeckPoolEntry& e : pool.main) n += e.cost.symbols[colour];
    return n;
}

void MoveEntry(std::vector<DeckPoolEntry>& from, size_t index, std::vector<DeckPoolEntry>& to)
{
    to.push_back(from[index]);
    from.erase(from.begin() + static_cast<ptrdiff_t>(index));
}

// Whether a card needs a colour the build has pruned (bit c+1 of its mask for colour c).
bool OfExcludedColour(const DeckBuildPool& pool, const DeckPoolEntry& e)
{
    if (!e.card) return false;
    const uint32_t mask = DeckCardColourMask(*e.card);
    for (size_t c = 0; c < 5; ++c)
        if (pool.excludedColours[c] && (mask >> (c + 1) & 1u)) return true;
    return false;
}

// A pruned colour's spells leave the deck with its lands (the player's own cards stay): left in,
// they would be spells the deck's lands can never cast.
void DropExcludedSpells(DeckBuildPool& pool)
{
    for (size_t i = pool.main.size(); i-- > 0;)
        if (!pool.main[i].kept && OfExcludedColour(pool, pool.main[i])) MoveEntry(pool.main, i, pool.candidates);
}

size_t FindEntry(const std::vector<DeckPoolEntry>& list, const DeckPoolEntry* wanted)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].card == wanted->card && list[i].kept == wanted->kept && list[i].value == wanted->value && list[i].number == wanted->number) return i;
    return list.size();
}

// How far the basic lands stray from the coloured mana the main cards ask for: the largest gap,
// over the colours, between a colour's basic lands and its share of all of them (0 while no
// card asks for a colour).
double LandGap(const DeckBuildPool& pool)
{
    std::array<int32_t, 5> symbols = {};
    int32_t asked = 0;
    for (const DeckPoolEntry& e : pool.main)
        for (size_t c = 0; c < 5; ++c) symbols[c] += e.cost.symbols[c];
    for (int32_t n : symbols) asked += n;
    if (asked == 0) return 0.0;
    int32_t lands = 0;
    for (int32_t n : pool.landCounts) lands += n;
    double gap = 0.0;
    for (size_t c = 0; c < 5; ++c) gap = std::max(gap, std::abs(pool.landCounts[c] - static_cast<double>(lands) * symbols[c] / asked));
    return gap;
}

// The gap the lands may have; a change that leaves a wider one must narrow it.
constexpr double kLandGap = 1.5;

// Trades basic lands, one at a time, from the colour with most above its share to the colour
// with most below it (an excluded colour takes none, no colour goes under its least), while the
// gap is wider than allowed and the trade narrows it. True when a land moved.
bool BalanceLands(DeckBuildPool& pool)
{
    bool moved = false;
    for (int32_t guard = 0; guard < 100; ++guard) {
        const double gap = LandGap(pool);
        if (gap <= kLandGap) break;
        std::array<int32_t, 5> symbols = {};
        int32_t asked = 0, lands = 0;
        for (const DeckPoolEntry& e : pool.main)
            for (size_t c = 0; c < 5; ++c) symbols[c] += e.cost.symbols[c];
        for (size_t c = 0; c < 5; ++c) {
            asked += symbols[c];
            lands += pool.landCounts[c];
        }
        int32_t over = -1, under = -1;
        double most = 0.0, least = 0.0;
        for (size_t c = 0; c < 5; ++c) {
            const double away = pool.landCounts[c] - static_cast<double>(lands) * symbols[c] / asked;
            if (pool.landCounts[c] > pool.minLands[c] && (over < 0 || away > most)) {
                over = static_cast<int32_t>(c);
                most = away;
            }
            if (!pool.excludedColours[c] && (under < 0 || away < least)) {
                under = static_cast<int32_t>(c);
                least = away;
            }
        }
        if (over < 0 || under < 0 || over == under) break;
        --pool.landCounts[static_cast<size_t>(over)];
        ++pool.landCounts[static_cast<size_t>(under)];
        if (LandGap(pool) >= gap) {
            ++pool.landCounts[static_cast<size_t>(over)];
            --pool.landCounts[static_cast<size_t>(under)];
            break;
        }
        moved = true;
    }
    return moved;
}

} // namespace

namespace DeckBuilder {

bool Improve(DeckColourAnalyser& analyser, DeckBuildPool& pool, bool landsOnly)
{
    const float base = analyser.Score(pool);
    std::vector<DeckPoolEntry> removals;
    std::vector<DeckPoolEntry> additions;
    if (!landsOnly) {
        for (DeckPoolEntry& e : pool.main) e.value = analyser.CardValueCached(e, pool);
        for (DeckPoolEntry& e : pool.candidates) e.value = analyser.CardValueCached(e, pool);
        // Then the card object's number, higher first; equal numbers keep the lists' order.
        std::stable_sort(pool.main.begin(), pool.main.end(), [](const DeckPoolEntry& a, const DeckPoolEntry& b) {
            if (a.kept != b.kept) return a.kept < b.kept;
            const bool la = a.card && DeckCardIsLand(*a.card);
            const bool lb = b.card && DeckCardIsLand(*b.card);
            if (la != lb) return !la;
            if (a.value != b.value) return a.value < b.value;
            return a.number > b.number;
        });
        std::stable_sort(pool.candidates.begin(), pool.candidates.end(), [](const DeckPoolEntry& a, const DeckPoolEntry& b) {
            if (a.kept != b.kept) return a.kept < b.kept;
            const bool la = a.card && DeckCardIsLand(*a.card);
            const bool lb = b.card && DeckCardIsLand(*b.card);
            if (la != lb) return la;
            if (a.value != b.value) return a.value > b.value;
            return a.number > b.number;
        });
        for (const DeckPoolEntry& e : pool.main) {
            if (removals.size() == 5) break;
            if (e.kept || (!removals.empty() && removals.back().card == e.card)) continue;
            removals.push_back(e);
        }
        for (const DeckPoolEntry& e : pool.candidates) {
            if (additions.size() == 5) break;
            if (e.kept || e.value <= 0.0f || (!additions.empty() && additions.back().card == e.card)) continue;
            if (OfExcludedColour(pool, e)) continue; // a pruned colour does not come back card by card
            additions.push_back(e);
        }
    }
    const int32_t size = pool.deckSize;
    const double startGap = LandGap(pool);
    for (int32_t i = 0; i <= 10 && (i == 0 || size >= 40); ++i) {
        // The removal of step i.
        bool removed = false;
        if (i >= 1 && i <= 5) {
            if (static_cast<size_t>(i) > removals.size()) continue;
            const size_t at = FindEntry(pool.main, &removals[static_cast<size_t>(i - 1)]);
            if (at == pool.main.size()) continue;
            MoveEntry(pool.main, at, pool.candidates);
            removed = true;
        } else if (i >= 6) {
            const size_t c = static_cast<size_t>(i - 6);
            if (pool.landCounts[c] <= pool.minLands[c]) continue;
            --pool.landCounts[c];
        }
        for (int32_t j = 0; j <= 10; ++j) {
            if (j == i) continue;
            if (j == 0 && (i == 0 || size == 40)) continue;
            if (j >= 1 && i == 0 && size >= 100) continue;
            bool added = false;
            size_t addedAt = 0;
            if (j >= 1 && j <= 5) {
                if (static_cast<size_t>(j) > additions.size()) continue;
                const size_t at = FindEntry(pool.candidates, &additions[static_cast<size_t>(j - 1)]);
                if (at == pool.candidates.size()) continue;
                MoveEntry(pool.candidates, at, pool.main);
                addedAt = pool.main.size() - 1;
                added = true;
            } else if (j >= 6) {
                const size_t c = static_cast<size_t>(j - 6);
                if (pool.excludedColours[c]) continue;
                ++pool.landCounts[c];
            }
            // The score alone would trade a colour's lands away while its spells still ask for
            // them (a card of one symbol is nearly as castable off a few sources): a change of
            // lands keeps them in proportion to the spells' mana, or brings them nearer to it.
            bool inProportion = true;
            if (i >= 6 || j >= 6) {
                const double gap = LandGap(pool);
                inProportion = gap <= kLandGap || gap < startGap;
            }
            if (inProportion && analyser.Score(pool) > base) return true;
            if (added) {
                MoveEntry(pool.main, addedAt, pool.candidates);
            } else if (j >= 6) {
                --pool.landCounts[static_cast<size_t>(j - 6)];
            }
        }
        if (removed) {
            const size_t at = FindEntry(pool.candidates, &removals[static_cast<size_t>(i - 1)]);
            if (at != pool.candidates.size()) MoveEntry(pool.candidates, at, pool.main);
        } else if (i >= 6) {
            ++pool.landCounts[static_cast<size_t>(i - 6)];
        }
    }
    DeckColourAnalyser::Prepare(pool);
    if (pool.deckSize >= 40) return false;
    int32_t open = 0;
    for (uint8_t x : pool.excludedColours) open += x ? 0 : 1;
    open = std::max(open, 1);
    const int32_t pick = static_cast<int32_t>(analyser.NextRandom() % static_cast<uint32_t>(open));
    int32_t seen = 0;
    for (size_t c = 0; c < 5; ++c) {
        if (pool.excludedColours[c]) continue;
        if (seen++ == pick) {
            ++pool.landCounts[c];
            return true;
        }
    }
    ++pool.landCounts[0];
    return true;
}

float Build(DeckColourAnalyser& analyser, DeckBuildPool& pool, bool landsOnly)
{
    // The climb scores thousands of changes over few land states: their cast sums are kept for
    // the length of the build.
    struct BuildCache {
        DeckColourAnalyser& analyser;
        explicit BuildCache(DeckColourAnalyser& a) : analyser(a) { analyser.BeginBuildCache(); }
        ~BuildCache() { analyser.EndBuildCache(); }
        BuildCache(const BuildCache&) = delete;
        BuildCache& operator=(const BuildCache&) = delete;
    } cache(analyser);
    DeckColourAnalyser::PrepareCosts(pool);
    pool.landCounts = {};
    pool.minLands = {};
    if (landsOnly) pool.excludedColours.fill(1);
    bool anySymbol = false;
    for (const DeckPoolEntry& e : pool.main) {
        for (size_t c = 0; c < 5; ++c) {
            if (e.cost.symbols[c]) anySymbol = true;
            if (e.cost.symbols[c] > pool.landCounts[c]) {
                pool.landCounts[c] = pool.minLands[c] = e.cost.symbols[c];
                pool.excludedColours[c] = 0;
            }
        }
    }
    for (int32_t& n : pool.landCounts) n *= 3;
    if (landsOnly && !anySymbol) pool.excludedColours[0] = 0;
    DeckColourAnalyser::Prepare(pool);
    if (pool.deckSize > 100) {
        pool.landCounts = pool.minLands;
        DeckColourAnalyser::Prepare(pool);
        if (pool.deckSize > 100) pool.landCounts = pool.minLands = {};
    }
    if (landsOnly) {
        DeckColourAnalyser::Prepare(pool);
        if (pool.deckSize < 40) {
            const int32_t needed = 40 - pool.deckSize + pool.basicLands;
            int32_t total = 0;
            for (size_t c = 0; c < 5; ++c) total += SymbolTotal(pool, c);
            if (total > 0) {
                for (size_t c = 0; c < 5; ++c) {
                    const int32_t target = static_cast<int32_t>(static_cast<float>(SymbolTotal(pool, c)) / static_cast<float>(total) * static_cast<float>(needed));
                    pool.landCounts[c] = std::max(pool.landCounts[c], target);
                }
            }
        }
    }
    for (int32_t rounds = 0;; ++rounds) {
        // A change is kept only when it raises the score, and lands are added only below 40
        // cards, so the climb ends; the bound keeps a damaged pool from running on.
        for (int32_t guard = 0; guard < 100000 && Improve(analyser, pool, landsOnly); ++guard) {
        }
        // The climb's card changes can leave the lands out of step with the spells' mana: they
        // are brought back into proportion and the climb goes on from there (a few rounds at
        // most, should the two keep pulling apart).
        if (rounds < 8 && BalanceLands(pool)) continue;
        std::array<float, 5> weight = {};
        for (DeckPoolEntry& e : pool.main) {
            if (!e.card) continue;
            const float v = analyser.CardValueCached(e, pool);
            const uint32_t mask = DeckCardColourMask(*e.card);
            for (size_t c = 0; c < 5; ++c)
                if (mask >> (c + 1) & 1u) weight[c] += v;
        }
        int32_t n = 0;
        int32_t weakest = -1;
        for (size_t c = 0; c < 5; ++c) {
            if (weight[c] <= 0.0f) continue;
            ++n;
            // An excluded colour is not taken again: a card of it that needs none of its mana
            // keeps a value, and pruning it once more would never end.
            if (!pool.excludedColours[c] && pool.minLands[c] == 0 && (weakest < 0 || weight[c] < weight[static_cast<size_t>(weakest)])) weakest = static_cast<int32_t>(c);
        }
        if (n > 2 && weakest >= 0) {
            pool.excludedColours[static_cast<size_t>(weakest)] = 1;
            pool.landCounts[static_cast<size_t>(weakest)] = 0;
            if (!landsOnly) DropExcludedSpells(pool);
            continue;
        }
        return analyser.Score(pool);
    }
}

DeckBuildPool PoolFromSealedRecord(const DeckRecord& record)
{
    DeckBuildPool pool;
    const std::shared_ptr<const VOR::CDeckDefinition> definition = DeckRecord::FindSealedPoolDefinition();
    if (!definition) return pool;
    const DeckCardList cards(definition.get());
    auto add = [&](std::vector<DeckPoolEntry>& to, const DeckCardVector& from, uint8_t kept) {
        for (const DeckCardEntryRef& c : from) {
            std::wstring name;
            if (!cards.GetName(c.card, name)) continue;
            DeckPoolEntry e;
            e.card = DeckRecord::FindCard(name);
            if (!e.card) continue;
            e.kept = kept;
            e.cardIndex = c.card;
            e.number = static_cast<uint32_t>(to.size());
            to.push_back(std::move(e));
        }
    };
    add(pool.main, record.main, 1);
    add(pool.candidates, record.sideboard, 0);
    for (size_t c = 0; c < 5; ++c) pool.landCounts[c] = record.landCounts[c];
    return pool;
}

int32_t SealedDeckStatus(UserOptions& options, int32_t slot)
{
    if (slot < 0 || slot >= OPTIONS_SEALED_SLOTS) return 2;
    if (!options.FindDeck(slot)) options.UnlockSealedDeck(slot);
    const DeckRecord* r = options.FindDeck(slot);
    if (!r) return slot > 1 ? 2 : 0;
    const int32_t left = r->boosterCount - r->OpenedBoosters();
    if (left == 6) return 0;
    if (left > 0 || !r->main.empty() || !r->sideboard.empty()) return 1;
    return slot > 1 ? 2 : 0;
}

bool IsSealedDeckPlayable(UserOptions& options, int32_t slot)
{
    const DeckRecord* r = options.FindDeck(slot);
    return r && !r->main.empty() && r->LandTotal() != 0 && r->MainSize() + r->LandTotal() > 39;
}

bool HasValidSealedDeck(UserOptions& options)
{
    for (int32_t s = 0; s < OPTIONS_SEALED_SLOTS; ++s)
        if (IsSealedDeckPlayable(options, s)) return true;
    return false;
}

} // namespace DeckBuilder
