// Deck analysis: card values from hypergeometric cast probabilities over the first 15 turns,
// the deck score that automatic building climbs, the strength bar, recommended colours and the
// land check. Works on a DeckBuildPool, a snapshot of the deck being edited.
//
// What a caller must know:
// - Arithmetic is single precision as written; the golden values depend on it (the project builds
//   without floating-point contraction).
// - Score caches cast probabilities by (cost, draws) and synergy fractions for the length of one
//   call; ScoreUncached is the reference that recomputes every probability.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace VOR {
class CCardSpec;
struct SealedSynergyBonus;
} // namespace VOR

// The coloured symbols (white, blue, black, red, green) and converted cost a card needs.
struct DeckBuildCost {
    std::array<uint8_t, 5> symbols = {};
    int32_t converted = 0;
};

struct DeckPoolEntry {
    std::shared_ptr<const VOR::CCardSpec> card;
    uint8_t kept = 0;
    float value = 0.0f;
    // Filled by PrepareCosts from the card's deck-building cost.
    DeckBuildCost cost;
    bool costSet = false;
    // The deck manager's card index and card object number (ties of the builder's sorts go to
    // the higher number).
    int32_t cardIndex = -1;
    uint32_t number = 0;
};

struct DeckBuildPool {
    std::vector<DeckPoolEntry> main;
    std::vector<DeckPoolEntry> candidates;
    std::array<int32_t, 5> landCounts = {};
    std::array<int32_t, 5> minLands = {};
    std::array<uint8_t, 5> excludedColours = {};
    int32_t landCards = 0;
    int32_t basicLands = 0;
    int32_t deckSize = 0;
    std::unordered_map<uint32_t, float> synergyCache;
    float score = 0.0f;
};

// Card facts the analysis reads.
bool DeckCardIsLand(const VOR::CCardSpec& card);
bool DeckCardIsCreature(const VOR::CCardSpec& card);
// Colour bits 1 (white) to 5 (green) of the card, from its mana cost when no colour is set.
uint32_t DeckCardColourMask(const VOR::CCardSpec& card);
DeckBuildCost DeckCardBuildCost(const VOR::CCardSpec& card);

class DeckColourAnalyser {
public:
    static constexpr int32_t TURN_HORIZON = 15;

    static void Prepare(DeckBuildPool& pool);
    static void PrepareCosts(DeckBuildPool& pool);
    static float Binomial(int32_t n, int32_t k);
    static float Hyp(int32_t population, int32_t successes, int32_t draws, int32_t i);
    static float AtLeast(int32_t draws, int32_t successes, int32_t population, int32_t need);
    static float CastProbability(const DeckBuildPool& pool, const DeckBuildCost& cost, int32_t draws);
    static float SynergyFraction(const VOR::SealedSynergyBonus& bonus, DeckBuildPool& pool);
    float CardValue(const DeckPoolEntry& entry, DeckBuildPool& pool);
    // The same value through the remembered terms (for a pool prepared by Prepare or Score).
    float CardValueCached(const DeckPoolEntry& entry, DeckBuildPool& pool);
    float Score(DeckBuildPool& pool);
    float ScoreUncached(DeckBuildPool& pool);
    static float Strength(DeckBuildPool& pool);
    static float ColourWeight(const DeckBuildPool& pool, int32_t colour);
    // Whether each colour (white .. green) is recommended.
    static std::array<bool, 5> RecommendedColours(const DeckBuildPool& pool);
    // 0 good, 1 empty, 2 too few lands or a card costs more than the basic lands, 3 too many
    // lands, 4 a colour lacks the lands a card's symbols need.
    static int32_t ValidateLand(DeckBuildPool& pool);

    // The analyser's own random numbers (the engine's formula, its own state).
    uint32_t NextRandom();
    uint32_t randomState = 1;

    // Between BeginBuildCache and EndBuildCache the cast sums of each land state (deck size, basic
    // lands by colour, land cards) are kept from one Score to the next: automatic building scores
    // thousands of changes of few land states. Results are the same bit for bit.
    void BeginBuildCache();
    void EndBuildCache();

private:
    float CardValueWith(const DeckPoolEntry& entry, DeckBuildPool& pool, bool cached);
    float ScoreWith(DeckBuildPool& pool, bool cached);
    // CastProbability with its hypergeometric terms remembered for the pool of one Score.
    float CastProbabilityCached(const DeckBuildPool& pool, const DeckBuildCost& cost, int32_t draws);
    // The sum of the cast probabilities of turns t0 to the horizon, by cost and first turn.
    float CastSum(const DeckBuildPool& pool, const DeckBuildCost& cost, int32_t t0);
    // A new generation of remembered terms for the pool's land state.
    void BeginTerms(const DeckBuildPool& pool);

    struct SumEntry {
        DeckBuildCost cost;
        int32_t t0 = 0;
        float sum = 0.0f;
    };
    struct LandState {
        std::array<int32_t, 5> landCounts = {};
        int32_t landCards = 0;
        int32_t deckSize = 0;
        bool operator==(const LandState&) const = default;
    };
    struct LandStateHash {
        size_t operator()(const LandState& s) const;
    };
    struct Slot {
        uint32_t generation = 0;
        float value = 0.0f;
    };
    // Terms of one Score (its generation): hypergeometric terms by (draws, i) and AtLeast by
    // (i, colour, symbols); arguments outside the tables are worked out each time.
    static constexpr int32_t MAX_DRAWS = TURN_HORIZON + 6;
    static constexpr int32_t MAX_SYMBOLS = 16;
    std::array<Slot, MAX_DRAWS* MAX_DRAWS> m_hyp = {};
    std::array<Slot, MAX_DRAWS* 5 * MAX_SYMBOLS> m_atLeast = {};
    uint32_t m_generation = 0;
    LandState m_termState;
    bool m_termsValid = false;
    std::vector<SumEntry> m_scoreSums;
    std::vector<SumEntry>* m_sums = &m_scoreSums;
    bool m_buildCache = false;
    std::unordered_map<LandState, std::vector<SumEntry>, LandStateHash> m_landSums;

public:
    DeckColourAnalyser() = default;
    DeckColourAnalyser(const DeckColourAnalyser& other);
    DeckColourAnalyser& operator=(const DeckColourAnalyser& other);
};
