// VOR::CManaPayment: paying a mana cost from a player's own sources without asking - which mana
// pays which symbol (colours first, colourless next, then the generic rest), which untapped
// permanents are tapped for it and in which order, and Zhorrite symbols paid with 2 life each.
//
// What a caller must know:
// - Nothing changes unless the whole cost can be paid: a payment that the sources cannot make
//   taps nothing and takes no life.
// - A land with several basic land types, or a permanent with several mana abilities, is one
//   source of any one of those colours: the payment and the source choice try the ways of tapping
//   such sources together, so a cost is payable exactly when some way of tapping pays it.
// - The generic rest keeps back the fixed colours of the castable cards in the player's hand and
//   of the activated abilities available now (at most MAX_RESERVE of them, smallest first) while
//   the mana left still pays the cost.
// - Main thread of the duel only.
#pragma once

#include "rules/cards/ManaCost.h"

#include <cstdint>
#include <vector>

namespace VOR {

class CAbility;
class CObject;
class CPlayer;

class CManaPayment {
public:
    // Costs whose colours the generic rest keeps back, at most.
    static constexpr size_t MAX_RESERVE = 10;

    // The mana that pays the cost: its coloured part matched symbol by symbol, then the generic
    // rest from colourless mana and the colours left. parameter steps the generic part to another
    // distribution (0 the first). genericChoice: a generic part had to be distributed. False, with
    // a copy of the cost as the payment, when the cost cannot be paid.
    // object and ability: what is being paid for (null when none); they are not kept back for.
    static bool ComputePayment(const CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost& payment,
                               bool& genericChoice, const CObject* object = nullptr, const CAbility* ability = nullptr);
    // Whether some way of tapping the player's untapped sources (with life for Zhorrite) pays the
    // cost: what playability asks, so that a card offered can be paid.
    static bool CanPayFromSources(const CPlayer& player, const CManaCost& cost);
    // The permanents to tap for the payment, in the order they are tapped; true when they make all
    // of it but its Zhorrite part.
    static bool ChooseSources(const CPlayer& player, CManaCost payment, std::vector<CObject*>& sources);
    // Computes, chooses, taps and takes 2 life per Zhorrite symbol; paid (optional) receives the
    // payment. True when paid.
    static bool PayManaCost(CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost* paid,
                            const CObject* object = nullptr, const CAbility* ability = nullptr);
};

} // namespace VOR
