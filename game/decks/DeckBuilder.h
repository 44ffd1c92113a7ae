// Automatic deck building: from a pool's main cards and candidates, climbs the deck score by
// single changes (a card or basic land out, another in), prunes the weakest of three or more
// colours, and fills lands to 40 when asked for lands only. Runs on a copy of the pool; the
// caller puts the result into the deck record.
//
// What a caller must know:
// - The analyser's random state picks the colour of a land added when no change helps, so a
//   pool and a state always give the same deck.
// - Cards the player placed (kept 1) are never taken out.
#pragma once

#include "game/decks/DeckAnalysis.h"

class DeckRecord;
class UserOptions;

namespace DeckBuilder {

// The final score.
float Build(DeckColourAnalyser& analyser, DeckBuildPool& pool, bool landsOnly);
// One kept change; false when none raised the score and the deck already has 40 cards.
bool Improve(DeckColourAnalyser& analyser, DeckBuildPool& pool, bool landsOnly);

// The pool of a sealed record as the deck editor builds from it: its main cards kept, its
// sideboard (the opened boosters' cards) the candidates, its basic lands; each entry's number is
// its place in its list. Cards the pool definition or the card data lack are left out.
DeckBuildPool PoolFromSealedRecord(const DeckRecord& record);

// A sealed slot of a player's record: 0 a new pool (slots 0 and 1 also when empty), 1 in
// progress, 2 not available. A slot with no record is unlocked first.
int32_t SealedDeckStatus(UserOptions& options, int32_t slot);
// The slot's deck has main cards and lands, and together more than 39.
bool IsSealedDeckPlayable(UserOptions& options, int32_t slot);
bool HasValidSealedDeck(UserOptions& options);

} // namespace DeckBuilder
