// What the computer opponent does for its players outside the search: keeping or sending back
// the opening hand when the duel starts, and, in a network session, moving a computer player's
// flow on once the session's step timers have run out.
//
// What a caller must know:
// - Both act on the main duel's player directly, on the main thread.
// - KeepsOpeningHand is the keep rule alone, for a measured hand; DecideOpeningHand measures,
//   mulligans and measures again until the rule keeps the hand (a hand of three cards or fewer is
//   always kept, and at most 101 mulligans are taken).
#pragma once

#include <cstdint>

namespace VOR {
class CPlayer;
}

namespace AI {

// What the keep rule looks at in a hand.
struct OpeningHandMeasure {
    int32_t cards = 0;   // cards in the hand
    int32_t lands = 0;   // lands among them (a card that only makes mana is not one)
    int32_t payable = 0; // spells the hand's lands alone could pay for
    int32_t colours = 0; // different mana colours the hand's lands produce
};

constexpr int32_t MAX_OPENING_MULLIGANS = 101;

// Whether the hand is kept: its lands within the bounds for its size, enough payable spells and
// enough colours (at most as many as the deck uses). afterMulligan: the hand is not the first
// one looked at.
bool KeepsOpeningHand(const OpeningHandMeasure& hand, bool afterMulligan, int32_t deckColours);
OpeningHandMeasure MeasureOpeningHand(const VOR::CPlayer& player);
// The number of colours the player's deck uses (0 without a deck).
int32_t CountDeckColours(const VOR::CPlayer& player);
// Keeps or mulligans the player's hand; the answer is the size of the hand kept.
int32_t DecideOpeningHand(VOR::CPlayer& player);

// In a network session: a computer player of the main duel whose step timer has run out (or
// who is out of the game or leaving) finishes its main phase, attack or block declaration. A
// seat of this machine sends its Continue for it; on a client the host's answer finishes it.
void AdvanceNetworkComputerPlayer(VOR::CPlayer& player);
// In a network duel, for a seat of this machine that finishes the point of the turn it stands at
// by itself (a timer's or a watchdog's doing, not a decision's pass): its Continue goes to the
// peers (a declaration's finishes the declaration). True on a client, where the host's answer
// finishes it: the caller then leaves the seat as it is. False (nothing sent) outside one.
bool TellPeersOfFinish(VOR::CPlayer& player, bool declaration);

} // namespace AI
