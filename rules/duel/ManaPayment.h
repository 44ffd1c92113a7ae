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
// - CManaSourceScope: while one is open for a duel on this thread, each player's sources in that
//   duel are counted once (what CCostPlan::CountAvailableMana counts, and the ways of tapping
//   them) and every later question reuses the count. It is for a pass that only asks questions
//   (the payment preview's frame): nothing may change the duel while one is open.
// - Main thread of the duel only.
#pragma once

#include "rules/cards/ManaCost.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VOR {

class CAbility;
class CDuel;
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
    // What tapping one source by hand makes towards rest: the kind of the source's (one of
    // several) that pays a symbol of its colour, else the generic part, and leaves what is left
    // payable from the player's other untapped sources (with life for Zhorrite). made receives
    // the mana, left the rest after it. False, with neither touched, when source is none of the
    // player's untapped sources or nothing it makes fits.
    static bool SourceTowards(const CPlayer& player, const CObject& source, const CManaCost& rest, CManaCost& made,
                              CManaCost& left);
    // Computes, chooses, taps and takes 2 life per Zhorrite symbol; paid (optional) receives the
    // payment. True when paid.
    static bool PayManaCost(CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost* paid,
                            const CObject* object = nullptr, const CAbility* ability = nullptr);
};

// Counts each player's mana sources of the duel once while open (see above). Scopes nest; the
// innermost one for a duel answers.
class CManaSourceScope {
public:
    explicit CManaSourceScope(const CDuel& duel);
    ~CManaSourceScope();
    CManaSourceScope(const CManaSourceScope&) = delete;
    CManaSourceScope& operator=(const CManaSourceScope&) = delete;

    // The innermost scope open on this thread for the player's duel; null when none.
    static CManaSourceScope* For(const CPlayer& player);
    // What CountAvailableMana counted for the player in this scope (untapped sources only);
    // null until it is kept.
    const CManaCost* KeptAvailable(const CPlayer& player) const;
    void KeepAvailable(const CPlayer& player, const CManaCost& available);
    // How many times a count was reused rather than made.
    int64_t Reuses() const { return m_reuses; }

    struct Counts;
    Counts& CountsOf(const CPlayer& player);
    void NoteReuse() { ++m_reuses; }

private:
    const CDuel* m_duel;
    CManaSourceScope* m_outer;
    std::vector<std::unique_ptr<Counts>> m_counts;
    mutable int64_t m_reuses = 0;
};

} // namespace VOR
