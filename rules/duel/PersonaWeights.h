// The weights with which the computer opponent judges a position: what a persona says a
// permanent, a creature's power, a keyword, a card in hand, a life point or a won game is worth.
// The rules read them to score objects and positions; the computer opponent's persona files
// fill them (ai/AIPersonality).
//
// What a caller must know:
// - A triple holds one value per relation of the subject's player to the viewing player: own,
//   opponent (another team) and teammate (another player of the same team).
// - The keyword arrays are indexed by characteristic number 0..61.
// - The hand scalars are derived: DeriveHandScalars fills them from the two limit scalars and
//   the hand mana width, which it clamps to HAND_MANA_WIDTH_MAX first.
#pragma once

#include <array>
#include <cstdint>

namespace VOR {

class CPlayer;

constexpr int32_t PERSONA_KEYWORD_COUNT = 62;
constexpr int32_t HAND_MANA_WIDTH_MAX = 5;
constexpr int32_t LIFE_BAND_COUNT = 6;
constexpr int32_t LIFE_SCORE_TABLE_SIZE = 23; // life 0..20, one point below 0, one point above 20
constexpr int32_t LIFE_SCORE_BELOW_ZERO = 21;
constexpr int32_t LIFE_SCORE_ABOVE_TWENTY = 22;

enum PersonaRelation : int32_t {
    RELATION_OWN = 0,
    RELATION_OPPONENT = 1, // a player of another team
    RELATION_TEAMMATE = 2, // another player of the same team
};

enum PersonaTriple : int32_t {
    SCORE_PERMANENT = 0,
    SCORE_PERMANENT_CONVERTED_COST,
    SCORE_LAND,
    SCORE_LAND_1, // lands of one basic land type, by how many (1, 2, 3, 4 or more)
    SCORE_LAND_2,
    SCORE_LAND_3,
    SCORE_LAND_4,
    SCORE_ARTIFACT,
    SCORE_NON_AURA_ENCHANTMENT,
    SCORE_STARWARDEN,
    SCORE_CREATURE,
    SCORE_POWER,
    SCORE_TOUGHNESS,
    SCORE_CHARGE_COUNTER,
    SCORE_QUEST_COUNTER,
    SCORE_ABILITY,
    PERSONA_TRIPLE_COUNT
};

using ScoreTriple = std::array<float, 3>;

class CPersonaWeights {
public:
    // The relation of subject (whose thing is scored) to viewer; null counts as another team.
    static PersonaRelation Relation(const CPlayer* subject, const CPlayer* viewer);

    float Triple(PersonaTriple which, PersonaRelation relation) const;
    float GraveyardTriple(PersonaRelation relation) const;
    // A keyword's ability multiplier, with 0 read as 1.
    float KeywordAbility(int32_t characteristic) const;

    // Piecewise-linear in bands of 5 life, then OPPONENT_LIFE_WEIGHTING for an enemy and the
    // life total modifier.
    float ScoreLifeTotal(int32_t life, bool enemy) const;
    void BuildLifeScoreTable(bool enemy, float (&table)[LIFE_SCORE_TABLE_SIZE]) const;
    // The scalar of a hand card costing cost with avail mana at hand: the upper scalar when it
    // is affordable, the ramp within the width, the lower scalar beyond.
    float HandScalar(int32_t cost, int32_t avail) const;
    // Clamps the width to HAND_MANA_WIDTH_MAX and fills the ramp between the limit scalars.
    void DeriveHandScalars();

    // ---- search tuning ----------------------------------------------------------------------
    float queryTimeoutFactor = 0.0f;
    float combatTimeoutFactor = 0.0f;
    float randomModifier = 0.0f;
    float futureTeamWeight = 0.0f;
    float futureOpponentWeight = 0.0f;
    float presentWeight = 0.0f; // 1 minus both future weights
    float branchDropMax = 0.0f;
    float peerDropMax = 0.0f;
    int32_t nextTurnLookahead = 0;
    int32_t maxActiveDepth = 0;
    int32_t difficultyOffset = 0;

    // ---- objects ------------------------------------------------------------------------------
    std::array<ScoreTriple, PERSONA_TRIPLE_COUNT> triples = {};
    float combatInvolved = 0.0f;
    std::array<float, PERSONA_KEYWORD_COUNT> keywordPower = {};
    std::array<float, PERSONA_KEYWORD_COUNT> keywordToughness = {};
    std::array<float, PERSONA_KEYWORD_COUNT> keywordAbility = {}; // 0 means 1
    std::array<float, PERSONA_KEYWORD_COUNT> keywordConstant = {};
    float protectionMultiplier = 0.0f;
    float tapping = 0.0f;
    float hiddenPermanent = 0.0f;

    // ---- hands, libraries and graveyards ------------------------------------------------------
    float handVisible = 0.0f;
    float handHidden = 0.0f;
    float handLowerScalar = 0.0f;
    float handUpperScalar = 0.0f;
    float permanentInHandScalar = 0.0f;
    int32_t handManaWidth = 0;
    std::array<float, HAND_MANA_WIDTH_MAX> handScalars = {};
    float hasCardsInHand = 0.0f;
    float planarDie = 0.0f;
    ScoreTriple graveyard = {};
    float libraryFull = 0.0f;
    float libraryDecayWidth = 0.0f;

    // ---- life and the outcome -----------------------------------------------------------------
    std::array<float, LIFE_BAND_COUNT> alliedLife = {}; // negative, 0-5, 5-10, 10-15, 15-20, over 20
    std::array<float, LIFE_BAND_COUNT> enemyLife = {};
    float lifeTotalModifier = 0.0f;
    float opponentWeighting = 0.0f;
    float opponentLifeWeighting = 0.0f;
    float teammateWeighting = 0.0f;
    float loseScore = 0.0f;
    float winScore = 0.0f;
};

} // namespace VOR
