/*
 * Rates a deck snapshot by how likely its cards are to be castable and how well they fit together.
 * Prepare derives the land and size counts the other steps read, so it must run again once the
 * main list or the basic lands change. Hypergeometric terms built on Binomial give cast
 * probabilities, CardValueWith turns those into a card's value, and ScoreWith averages the values
 * and subtracts a land share penalty. The cached path keeps its terms in the analyser, while
 * synergy fractions live in the pool. Strength, RecommendedColours and ValidateLand use only
 * counts, costs and card scores.
 */
#include "game/decks/DeckAnalysis.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"

#include <algorithm>

namespace {

// The share of lands at which ScoreWith takes no penalty: 17 lands in 40 cards.
constexpr float kLandShare = 0.425f;
// Basic land subtypes by colour: Plains, Island, Swamp, Mountain, Forest.
constexpr std::array<int32_t, 5> kBasicSubtypes = {4007, 4002, 4009, 4006, 4001};

// Basic lands are only counts in the pool, with no card behind them, so this one blank spec stands
// for them all in the synergy test.
const VOR::CCardSpec& BasicLandSpec()
{
    static const VOR::CCardSpec spec(0, 0, 0);
    return spec;
}

// The land type and the subtype are passed in by hand because the blank spec carries neither.
// colour runs from 0 to 4 and indexes kBasicSubtypes.
bool LandMatches(const VOR::SealedSynergyBonus& bonus, int32_t colour)
{
    VOR::CSubType subtypes;
    subtypes.AddSubtype(kBasicSubtypes[static_cast<size_t>(colour)]);
    return VOR::CCardSpec::MatchesSynergyBonus(bonus, BasicLandSpec(), 1u << VOR::CARD_TYPE_LAND, &subtypes, 0);
}

int32_t BasicLandsOf(const std::array<int32_t, 5>& counts)
{
    int32_t n = 0;
    for (int32_t c : counts) n += c;
    return n;
}

} // namespace

bool DeckCardIsLand(const VOR::CCardSpec& card)
{
    const VOR::CCardType* t = card.GetCharacteristics().GetCardType();
    return t && t->HasType(VOR::CARD_TYPE_LAND);
}

bool DeckCardIsCreature(const VOR::CCardSpec& card)
{
    const VOR::CCardType* t = card.GetCharacteristics().GetCardType();
    return t && t->HasType(VOR::CARD_TYPE_CREATURE);
}

uint32_t DeckCardColourMask(const VOR::CCardSpec& card)
{
    VOR::CColour colour = card.GetCharacteristics().GetColour();
    if (colour.IsColourless()) colour.SetFromManaCost(card.GetCharacteristics().GetManaCost());
    // Keeps bits 1 to 5 only, so callers test colour c of 0..4 with mask >> (c + 1).
    return colour.GetMask() & 0x3Eu;
}

DeckBuildCost DeckCardBuildCost(const VOR::CCardSpec& card)
{
    const VOR::SealedHeuristics& h = card.GetSealedHeuristics();
    // A card with an activation cost is judged by the mana for that, not by its printed mana cost.
    const VOR::CManaCost& cost = h.hasActivationCost ? h.activationCost : card.GetCharacteristics().GetManaCost();
    DeckBuildCost out;
    for (int32_t c = 0; c < 5; ++c) out.symbols[static_cast<size_t>(c)] = cost.GetSlot(VOR::COLOUR_WHITE + c);
    out.converted = std::max(0, cost.GetConvertedTotal());
    return out;
}

// An entry without a card still counts towards deckSize but never as a land. Dropping the synergy
// cache matters as much as the counts, since its fractions hold only for the old deck.
void DeckColourAnalyser::Prepare(DeckBuildPool& pool)
{
    pool.landCards = 0;
    for (const DeckPoolEntry& e : pool.main)
        if (e.card && DeckCardIsLand(*e.card)) ++pool.landCards;
    pool.basicLands = 0;
    for (int32_t n : pool.landCounts) pool.basicLands += n;
    pool.deckSize = static_cast<int32_t>(pool.main.size()) + pool.basicLands;
    pool.synergyCache.clear();
    pool.score = 0.0f;
}

void DeckColourAnalyser::PrepareCosts(DeckBuildPool& pool)
{
    for (auto* list : {&pool.main, &pool.candidates}) {
        for (DeckPoolEntry& e : *list) {
            if (e.costSet || !e.card) continue;
            e.cost = DeckCardBuildCost(*e.card);
            e.costSet = true;
        }
    }
}

// Multiplies (n - i) / (i + 1) step by step, which avoids large factorials: for n 5 and k 2 it is
// 5/1 * 4/2 = 10. Both arguments must lie in 0..65535, as they are cut to 16 bits.
float DeckColourAnalyser::Binomial(int32_t n, int32_t k)
{
    const uint32_t un = static_cast<uint16_t>(n);
    const uint32_t uk = static_cast<uint16_t>(k);
    float r = 1.0f;
    for (uint32_t i = 0; i < uk; ++i) {
        if (i >= un) return 0.0f; // a factor (n - i) of 0: every later product stays 0
        r *= static_cast<float>(un - i) / static_cast<float>(i + 1);
    }
    return r;
}

// The chance of exactly i successes among the draws. With 17 lands in 40 cards, 3 lands in 7 draws
// is 8855 * 680 / 18643560, about 0.32. draws must not exceed population, or the divisor is 0; the
// cast probability methods make sure of that.
float DeckColourAnalyser::Hyp(int32_t population, int32_t successes, int32_t draws, int32_t i)
{
    const float top = Binomial(population - successes, draws - i) * Binomial(successes, i);
    return static_cast<float>(static_cast<double>(top) / static_cast<double>(Binomial(population, draws)));
}

float DeckColourAnalyser::AtLeast(int32_t draws, int32_t successes, int32_t population, int32_t need)
{
    float sum = 0.0f;
    // Sums whichever tail is likely to have fewer terms. For 7 draws, a need of 4 adds the chances
    // of 4 to 7, while a need of 2 takes 1 minus the chances of 0 and 1. The cast methods only ask
    // when successes cover the need.
    if (need > draws / 2) {
        for (int32_t i = need; i <= std::min(draws, successes); ++i) sum += std::min(1.0f, Hyp(population, successes, draws, i));
        return std::min(1.0f, sum);
    }
    for (int32_t i = 0; i <= std::min(need, successes) - 1; ++i) sum += std::min(1.0f, Hyp(population, successes, draws, i));
    return std::min(1.0f, 1.0f - std::min(1.0f, sum));
}

// Splits on i, the number of lands among the cards drawn, starting at the converted cost. Each
// case is weighted by the chance that those i lands hold enough of every colour needed. Land cards
// count as sources of all five colours, yet a colour still needs as many basic lands as the card
// has symbols of it.
float DeckColourAnalyser::CastProbability(const DeckBuildPool& pool, const DeckBuildCost& cost, int32_t draws)
{
    if (draws > pool.deckSize || cost.converted > pool.basicLands) return 0.0f;
    for (size_t c = 0; c < 5; ++c)
        if (pool.landCounts[c] < cost.symbols[c]) return 0.0f;
    const int32_t sources = pool.basicLands + pool.landCards;
    float sum = 0.0f;
    for (int32_t i = cost.converted; i <= std::min(draws, sources); ++i) {
        float p = std::min(1.0f, Hyp(pool.deckSize, sources, draws, i));
        for (size_t c = 0; c < 5; ++c)
            if (cost.symbols[c]) p *= AtLeast(i, pool.landCounts[c] + pool.landCards, sources, cost.symbols[c]);
        sum += p;
    }
    return std::min(1.0f, sum);
}

float DeckColourAnalyser::CastProbabilityCached(const DeckBuildPool& pool, const DeckBuildCost& cost, int32_t draws)
{
    if (draws > pool.deckSize || cost.converted > pool.basicLands) return 0.0f;
    for (size_t c = 0; c < 5; ++c)
        if (pool.landCounts[c] < cost.symbols[c]) return 0.0f;
    const int32_t sources = pool.basicLands + pool.landCards;
    // The same terms as CastProbability in the same order: the results match bit for bit.
    float sum = 0.0f;
    for (int32_t i = cost.converted; i <= std::min(draws, sources); ++i) {
        float p;
        if (draws < MAX_DRAWS && i < MAX_DRAWS) {
            // The row is draws and the column i, so with 21 to a side the last slot is 20 * 21 +
            // 20 = 440. A slot whose stamp is not the current generation is stale and is filled
            // again here.
            Slot& h = m_hyp[static_cast<size_t>(draws * MAX_DRAWS + i)];
            if (h.generation != m_generation) h = {m_generation, std::min(1.0f, Hyp(pool.deckSize, sources, draws, i))};
            p = h.value;
        } else {
            p = std::min(1.0f, Hyp(pool.deckSize, sources, draws, i));
        }
        for (size_t c = 0; c < 5; ++c) {
            const int32_t symbols = cost.symbols[c];
            if (!symbols) continue;
            const int32_t successes = pool.landCounts[c] + pool.landCards;
            if (i < MAX_DRAWS && symbols < MAX_SYMBOLS) {
                Slot& a = m_atLeast[(static_cast<size_t>(i) * 5 + c) * MAX_SYMBOLS + static_cast<size_t>(symbols)];
                if (a.generation != m_generation) a = {m_generation, AtLeast(i, successes, sources, symbols)};
                p *= a.value;
            } else {
                p *= AtLeast(i, successes, sources, symbols);
            }
        }
        sum += p;
    }
    return std::min(1.0f, sum);
}

// Turn t sees t + 5 cards, so turn 3 means 8 draws. Many cards share a cost and first turn, and a
// short linear search finds their sum. A t0 past the horizon gives 0.
float DeckColourAnalyser::CastSum(const DeckBuildPool& pool, const DeckBuildCost& cost, int32_t t0)
{
    for (const SumEntry& e : *m_sums)
        if (e.t0 == t0 && e.cost.converted == cost.converted && e.cost.symbols == cost.symbols) return e.sum;
    float sum = 0.0f;
    for (int32_t t = t0; t <= TURN_HORIZON; ++t) sum += CastProbabilityCached(pool, cost, t + 5);
    m_sums->push_back({cost, t0, sum});
    return sum;
}

// Mixes the same seven numbers that equality compares, so equal states get equal hashes.
size_t DeckColourAnalyser::LandStateHash::operator()(const LandState& s) const
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int32_t v) { h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull; };
    for (int32_t n : s.landCounts) mix(n);
    mix(s.landCards);
    mix(s.deckSize);
    return static_cast<size_t>(h);
}

// The tables are not copied: m_sums points into its own analyser, and a memberwise copy would
// point into the other one. The copy starts with empty tables.
DeckColourAnalyser::DeckColourAnalyser(const DeckColourAnalyser& other) : randomState(other.randomState) {}

DeckColourAnalyser& DeckColourAnalyser::operator=(const DeckColourAnalyser& other)
{
    randomState = other.randomState;
    return *this;
}

void DeckColourAnalyser::BeginTerms(const DeckBuildPool& pool)
{
    // Advancing the generation makes all slots stale at once without touching them. Untouched
    // slots carry 0, so 0 must never be a current generation.
    if (++m_generation == 0) {
        // Once in four thousand million scores the stamps wrap: start the tables afresh.
        m_hyp.fill({});
        m_atLeast.fill({});
        m_generation = 1;
    }
    m_termState = LandState{pool.landCounts, pool.landCards, pool.deckSize};
    m_termsValid = true;
    m_scoreSums.clear();
    m_sums = &m_scoreSums;
    if (m_buildCache) {
        if (m_landSums.size() > 4096) m_landSums.clear(); // a bound on a long climb's memory
        // The pointer stays good while other states are added, because an unordered_map does not
        // move its elements.
        m_sums = &m_landSums[m_termState];
    }
}

float DeckColourAnalyser::CardValueCached(const DeckPoolEntry& entry, DeckBuildPool& pool)
{
    // The remembered terms belong to one land state (and the prepared counts behind it).
    if (!m_termsValid || m_termState != LandState{pool.landCounts, pool.landCards, pool.deckSize} || pool.basicLands != BasicLandsOf(m_termState.landCounts)) BeginTerms(pool);
    return CardValueWith(entry, pool, true);
}

// Takes effect at the next BeginTerms, which then points m_sums at the sums kept for that land
// state.
void DeckColourAnalyser::BeginBuildCache() { m_buildCache = true; }

void DeckColourAnalyser::EndBuildCache()
{
    m_buildCache = false;
    m_landSums.clear();
    // m_sums may have pointed into the map just cleared, so it goes back to the analyser's own
    // list, and the terms are marked invalid to make the next cached value begin afresh.
    m_sums = &m_scoreSums;
    m_termsValid = false;
}

// The share of the whole deck that matches the bonus: 6 matching cards and 8 matching Forests in
// 40 cards give 0.35. The result is remembered under bonus.key until Prepare clears it.
float DeckColourAnalyser::SynergyFraction(const VOR::SealedSynergyBonus& bonus, DeckBuildPool& pool)
{
    auto it = pool.synergyCache.find(bonus.key);
    if (it != pool.synergyCache.end()) return it->second;
    int32_t n = 0;
    for (const DeckPoolEntry& e : pool.main) {
        if (!e.card) continue;
        const VOR::CCardCharacteristics& ch = e.card->GetCharacteristics();
        const uint32_t types = ch.GetCardType() ? ch.GetCardType()->GetMask() : 0;
        if (VOR::CCardSpec::MatchesSynergyBonus(bonus, *e.card, types, ch.GetSubType(), DeckCardColourMask(*e.card))) ++n;
    }
    for (int32_t c = 0; c < 5; ++c)
        if (pool.landCounts[static_cast<size_t>(c)] > 0 && LandMatches(bonus, c)) n += pool.landCounts[static_cast<size_t>(c)];
    const float fraction = pool.deckSize == 0 ? 0.0f : static_cast<float>(n) / static_cast<float>(pool.deckSize);
    pool.synergyCache.emplace(bonus.key, fraction);
    return fraction;
}

float DeckColourAnalyser::CardValueWith(const DeckPoolEntry& entry, DeckBuildPool& pool, bool cached)
{
    if (!entry.card) return 0.0f;
    const DeckBuildCost cost = entry.costSet ? entry.cost : DeckCardBuildCost(*entry.card);
    const VOR::SealedHeuristics& h = entry.card->GetSealedHeuristics();
    int32_t t0 = std::max(0, entry.card->GetCharacteristics().GetManaCost().GetConvertedTotal());
    // Removal and combat tricks count from turn 6 at the earliest, however cheap they are. The
    // first turn comes from the printed mana cost even when cost holds an activation cost.
    if (t0 < 6 && (h.isRemoval || h.isCombatTrick)) t0 = 6;
    float sum = 0.0f;
    if (cached) {
        sum = CastSum(pool, cost, t0);
    } else {
        for (int32_t t = t0; t <= TURN_HORIZON; ++t) sum += CastProbability(pool, cost, t + 5);
    }
    // Divides by the full horizon, not by the turns summed, so late cards are worth less. If
    // castable for certain, a card of cost 2 gets 14/15, and a removal spell of cost 2 gets 10/15.
    const float average = sum / static_cast<float>(TURN_HORIZON);
    if (average <= 0.0f) return 0.0f;
    const float base = DeckCardIsLand(*entry.card) ? 1.0f : h.score;
    float synergy = 0.0f;
    // The bonus grows with the matching share and is full at densityCap, which must not be 0. With
    // a cap of 0.25 and a bonus of 2, a share of 0.1 adds 0.8 and a share of 0.35 adds 2.
    for (const VOR::SealedSynergyBonus& bonus : h.synergyBonuses)
        synergy += std::min(SynergyFraction(bonus, pool), bonus.densityCap) / bonus.densityCap * bonus.scoreBonus;
    return (base + synergy) * average;
}

float DeckColourAnalyser::CardValue(const DeckPoolEntry& entry, DeckBuildPool& pool) { return CardValueWith(entry, pool, false); }

// Prepare comes first because BeginTerms takes its land state from the counts. Each entry's value
// is overwritten along the way. Basic lands add no value but do count in the divisor.
float DeckColourAnalyser::ScoreWith(DeckBuildPool& pool, bool cached)
{
    Prepare(pool);
    if (cached) BeginTerms(pool);
    float sum = 0.0f;
    for (DeckPoolEntry& e : pool.main) {
        e.value = CardValueWith(e, pool, cached);
        sum += e.value;
    }
    float average = 0.0f;
    float landShare = 0.0f;
    if (pool.deckSize > 0) {
        average = sum / static_cast<float>(pool.deckSize);
        landShare = static_cast<float>(pool.basicLands + pool.landCards) / static_cast<float>(pool.deckSize);
    }
    // The penalty grows with the square of the distance: 16 lands in 40 cards are 0.025 off and
    // cost about 6.25 points. An empty deck has a share of 0 and scores about -1806.
    const double off = static_cast<double>(landShare) - static_cast<double>(kLandShare);
    pool.score = static_cast<float>(static_cast<double>(average) - off * off * 10000.0);
    return pool.score;
}

float DeckColourAnalyser::Score(DeckBuildPool& pool) { return ScoreWith(pool, true); }
float DeckColourAnalyser::ScoreUncached(DeckBuildPool& pool) { return ScoreWith(pool, false); }

// Four tests give up to 3 points each: lands, creatures, colours and deck size. A deck of 41 cards
// with 16 lands, 15 creatures and two colours gets 1 + 3 + 3 + 1 = 8 of 12, about 0.67.
float DeckColourAnalyser::Strength(DeckBuildPool& pool)
{
    PrepareCosts(pool);
    Prepare(pool);
    if (pool.deckSize == 0) return 0.0f;
    int32_t points = 0;
    const int32_t sources = pool.basicLands + pool.landCards;
    if (sources == 17 || sources == 18) points += 3;
    else if (sources == 16 || sources == 19) points += 1;
    int32_t creatures = 0;
    std::array<int32_t, 5> colours = {};
    for (const DeckPoolEntry& e : pool.main) {
        if (!e.card) continue;
        if (DeckCardIsCreature(*e.card)) ++creatures;
        const uint32_t mask = DeckCardColourMask(*e.card);
        for (int32_t c = 0; c < 5; ++c)
            if (mask >> (c + 1) & 1u) ++colours[static_cast<size_t>(c)];
    }
    if (creatures >= 14 && creatures <= 17) points += 3;
    else if (creatures >= 12 && creatures <= 23) points += 1;
    int32_t n = 0;
    int32_t m = 0;
    for (int32_t count : colours) {
        if (count == 0) continue;
        ++n;
        // m ends as the smallest colour's card count; 0 can mean "not set yet" because colours
        // without cards are skipped. Colour counts of 10, 8 and 2 still earn the points below, but
        // 10, 8 and 3 do not.
        m = m == 0 ? count : std::min(m, count);
    }
    if (n <= 2 || (n == 3 && m <= 2)) points += 3;
    if (pool.deckSize == 40) points += 3;
    else if (pool.deckSize == 41 || pool.deckSize == 42) points += 1;
    return static_cast<float>(std::clamp(points, 0, 12)) / 12.0f;
}

// colour is the mask bit, 1 to 5, not an index from 0. A card scoring 6 at converted cost 3 adds
// 2.
float DeckColourAnalyser::ColourWeight(const DeckBuildPool& pool, int32_t colour)
{
    float weight = 0.0f;
    for (const auto* list : {&pool.main, &pool.candidates}) {
        for (const DeckPoolEntry& e : *list) {
            if (!e.card || !(DeckCardColourMask(*e.card) >> colour & 1u)) continue;
            const DeckBuildCost cost = e.costSet ? e.cost : DeckCardBuildCost(*e.card);
            // Cards that cost nothing are left out, which also keeps the division below from
            // meeting 0.
            if (cost.converted < 1) continue;
            weight += e.card->GetSealedHeuristics().score / static_cast<float>(cost.converted);
        }
    }
    return weight;
}

std::array<bool, 5> DeckColourAnalyser::RecommendedColours(const DeckBuildPool& pool)
{
    float best = 0.0f;
    float second = 0.0f;
    int32_t bestColour = 0;
    int32_t secondColour = 0;
    for (int32_t c = 0; c < 5; ++c) {
        const float w = ColourWeight(pool, c + 1);
        // A new best hands its old place down to second. Weights of 2, 5 and 3 for white, blue and
        // black end with blue and black. Both comparisons are strict, so the earlier colour wins a
        // tie.
        if (w > best) {
            second = best;
            secondColour = bestColour;
            best = w;
            bestColour = c;
        } else if (w > second) {
            second = w;
            secondColour = c;
        }
    }
    std::array<bool, 5> out = {};
    out[static_cast<size_t>(bestColour)] = true;
    out[static_cast<size_t>(secondColour)] = true;
    return out;
}

// Returns the first problem found, so the land share is judged before single cards. In 40 cards,
// 13 lands give 2, 14 to 26 pass the share tests and 27 give 3. PrepareCosts must run first
// because the loop reads e.cost directly.
int32_t DeckColourAnalyser::ValidateLand(DeckBuildPool& pool)
{
    PrepareCosts(pool);
    Prepare(pool);
    if (pool.deckSize == 0) return 1;
    const float share = static_cast<float>(pool.basicLands + pool.landCards) / static_cast<float>(pool.deckSize);
    if (share < 0.333f) return 2;
    if (share > 0.666f) return 3;
    for (const DeckPoolEntry& e : pool.main) {
        if (e.cost.converted > pool.basicLands) return 2;
        for (size_t c = 0; c < 5; ++c)
            if (pool.landCounts[c] < e.cost.symbols[c]) return 4;
    }
    return 0;
}

// The state wraps modulo 2^32 and the result is 15 bits of its upper half, 0 to 32767. From the
// starting state 1 the first number is 2745024 >> 16 = 41.
uint32_t DeckColourAnalyser::NextRandom()
{
    randomState = randomState * 214013u + 2531011u;
    return randomState >> 16 & 0x7FFFu;
}
