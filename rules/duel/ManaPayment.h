// VOR::CManaPayment: paying a mana cost from a player's own sources without asking - which mana
// pays which symbol (colours first, colourless next, then the generic rest), which untapped
// permanents are tapped for it and in which order, and Zhorrite symbols paid with 2 life each.
//
// What a caller must know:
// - Nothing changes unless the whole cost can be paid: a payment that the sources cannot make
//   taps nothing and takes no life.
// - A land with several basic land types is one source of any one of those colours; the source
//   choice takes it for a colour the payment still needs.
// - Main thread of the duel only.
#pragma once

#include "rules/cards/ManaCost.h"

#include <cstdint>
#include <vector>

namespace VOR {

class CObject;
class CPlayer;

class CManaPayment {
public:
    // The mana that pays the cost: its coloured part matched symbol by symbol, then the generic
    // rest from colourless mana and the colours left. parameter steps the generic part to another
    // distribution (0 the first). genericChoice: a generic part had to be distributed. False, with
    // a copy of the cost as the payment, when the cost cannot be paid.
    static bool ComputePayment(const CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost& payment,
                               bool& genericChoice);
    // The permanents to tap for the payment, in the order they are tapped; true when they make all
    // of it but its Zhorrite part.
    static bool ChooseSources(const CPlayer& player, CManaCost payment, std::vector<CObject*>& sources);
    // Computes, chooses, taps and takes 2 life per Zhorrite symbol; paid (optional) receives the
    // payment. True when paid.
    static bool PayManaCost(CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost* paid);
};

} // namespace VOR
