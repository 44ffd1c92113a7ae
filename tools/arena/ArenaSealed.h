// Decks that "Build for me" makes, for the arena: a deck named "SEALED:<seed>" on the command line
// is the deck automatic building makes from a sealed slot whose seed is <seed> (the shipped pool's
// six boosters, all opened, nothing placed by hand), entered into the deck table before the games.
//
// What a caller must know:
// - The data must be loaded first (the pool definition and the card data).
// - The deck is entered under the name "BUILT_SEALED_<seed>", which the games then play.
#pragma once

#include <cstdint>
#include <string>

namespace arena {

// True when the text names a built deck ("SEALED:" and a number), with its seed.
bool ParseSealedDeck(const std::string& text, uint32_t& seed);
// The deck-table name of a built deck.
std::wstring SealedDeckName(uint32_t seed);
// Builds the deck of a sealed slot of that seed and enters it into the deck table; its cards and
// lands in the deck file's form go to text. False with the reason when no deck could be made.
bool EnterSealedDeck(uint32_t seed, std::string& text, std::string& error);

} // namespace arena
