#include "ai/ComputerPlayer.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Deck.h"
#include "rules/cards/ManaCost.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <array>

namespace AI {

namespace {

struct HandBounds {
    int32_t landsFrom;
    int32_t landsUpTo;
    int32_t payable;
    int32_t colours;
};

HandBounds boundsFor(int32_t cards, bool afterMulligan)
{
    if (cards <= 3) return {0, cards, 0, 0};
    if (cards <= 5) return {1, 4, 0, 1};
    if (cards == 6) return {2, 4, 0, 2};
    if (cards == 7) return afterMulligan ? HandBounds{2, 5, 1, 2} : HandBounds{3, 4, 1, 2};
    return {2, cards - 2, 1, 3};
}

} // namespace

bool KeepsOpeningHand(const OpeningHandMeasure& hand, bool afterMulligan, int32_t deckColours)
{
    const HandBounds bounds = boundsFor(hand.cards, afterMulligan);
    // A deck of one colour cannot be asked for two among its lands.
    const int32_t colours = std::min(bounds.colours, std::max(deckColours, 0));
    return hand.lands >= bounds.landsFrom && hand.lands <= bounds.landsUpTo && hand.payable >= bounds.payable &&
           hand.colours >= colours;
}

namespace {

bool isLand(const VOR::CObject& card) { return card.HasCardType(VOR::CARD_TYPE_LAND); }

// The mana colour (1..5) a land's first basic type gives, or 0 for a land of no basic type.
int32_t landColour(const VOR::CObject& card, const std::array<int32_t, 5>& basicTypes)
{
    const VOR::CSubType* subtypes = card.GetCharacteristics().GetSubType();
    if (!subtypes) return 0;
    for (size_t i = 0; i < basicTypes.size(); ++i)
        if (basicTypes[i] >= 0 && subtypes->HasType(basicTypes[i])) return static_cast<int32_t>(i) + 1;
    return 0;
}

} // namespace

// Only the lands in the hand count as its mana: a creature or an artifact that makes mana is a
// spell that needs lands itself, so a hand whose only sources are such cards cannot start.
OpeningHandMeasure MeasureOpeningHand(const VOR::CPlayer& player)
{
    const std::array<int32_t, 5> basicTypes = VOR::BasicLandSubtypes();
    OpeningHandMeasure hand;
    hand.cards = static_cast<int32_t>(player.GetHand().size());
    VOR::CManaCost mana;
    int32_t anyColour = 0; // lands of no basic type, each counted as a colour of its own
    std::array<bool, 6> seen = {};
    for (const VOR::CObject* card : player.GetHand()) {
        if (!isLand(*card)) continue;
        ++hand.lands;
        const int32_t colour = landColour(*card, basicTypes);
        if (colour == 0) {
            ++anyColour;
            ++hand.colours;
            continue;
        }
        mana.AddToSlot(colour, 1);
        if (!seen[static_cast<size_t>(colour)]) {
            seen[static_cast<size_t>(colour)] = true;
            ++hand.colours;
        }
    }
    for (const VOR::CObject* card : player.GetHand()) {
        if (isLand(*card)) continue;
        // Cards of the two sub-types the castable count leaves out are left out here too.
        const VOR::CSubType* subtypes = card->GetCharacteristics().GetSubType();
        if (subtypes && (subtypes->HasType(45) || subtypes->HasType(47))) continue;
        VOR::CManaCost available = mana;
        if (anyColour > 0) {
            // A land of no basic type pays the spell's own colour.
            int32_t own = VOR::MANA_GENERIC;
            const VOR::CColour& colour = card->GetCharacteristics().GetColour();
            for (int32_t c = 1; c <= 5 && own == VOR::MANA_GENERIC; ++c)
                if (colour.HasColour(c)) own = c;
            available.AddToSlot(own, anyColour);
        }
        if (VOR::CManaCost::CanPay(nullptr, card->GetCharacteristics().GetManaCost(), available, nullptr))
            ++hand.payable;
    }
    return hand;
}

int32_t CountDeckColours(const VOR::CPlayer& player)
{
    const VOR::CDeckDefinition* deck = player.GetDeck().get();
    if (!deck) return 0;
    int32_t colours = 0;
    for (int32_t c = 0; c < 5; ++c) colours += deck->HasColourFlag(c) ? 1 : 0;
    return colours;
}

int32_t DecideOpeningHand(VOR::CPlayer& player)
{
    const int32_t deckColours = CountDeckColours(player);
    for (int32_t mulligans = 0;; ++mulligans) {
        const OpeningHandMeasure hand = MeasureOpeningHand(player);
        if (hand.cards <= 3 || mulligans >= MAX_OPENING_MULLIGANS || KeepsOpeningHand(hand, mulligans > 0, deckColours))
            return hand.cards;
        // The first mulligan is free: the new hand has as many cards as the first.
        player.Mulligan(mulligans == 0);
    }
}

bool TellPeersOfFinish(VOR::CPlayer& player, bool declaration)
{
    VOR::CDuel* duel = player.GetDuel();
    if (!duel || !duel->IsMainDuel() || !player.IsLocal()) return false;
    VOR::INetworkServices& network = *duel->GetServices().network;
    if (!network.IsNetworkGame()) return false;
    const VOR::CTurnStructure& turn = duel->GetTurnStructure();
    network.SendContinue(turn.GetTurnNumber(), turn.GetStep(), player, declaration);
    if (declaration) {
        if (duel->GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS) network.SetAwaitingAttackContinue(player, true);
        else network.SetAwaitingBlockContinue(player, true);
    }
    return network.HoldsBackMoves();
}

void AdvanceNetworkComputerPlayer(VOR::CPlayer& player)
{
    VOR::CDuel* duel = player.GetDuel();
    if (!duel || !duel->IsMainDuel() || player.GetKind() != VOR::PLAYER_KIND_COMPUTER) return;
    const VOR::INetworkServices& network = *duel->GetServices().network;
    if (!network.IsNetworkGame()) return;
    const bool active = duel->GetTurnStructure().IsOnActiveTeam(&player);
    const int32_t combat = duel->GetCombat().GetState();
    const bool mayMoveOn = network.TimerHasExpired(VOR::INetworkServices::TIMER_STEP) ||
                           (active && combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS &&
                            network.TimerHasExpired(VOR::INetworkServices::TIMER_ATTACKS)) ||
                           (!active && combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS &&
                            network.TimerHasExpired(VOR::INetworkServices::TIMER_BLOCKS)) ||
                           player.IsOutOrLeaving();
    if (!mayMoveOn) return;
    // What a seat of this machine finishes its peers hear of, as a pass of the seat's own does: a
    // client's Continue goes to the host, which applies it and sends it back, so a client leaves
    // the finishing to that answer (sending again is a no-op while it is outstanding); the host's
    // goes to the clients and the host finishes at once. Finished here alone, the seat would
    // have passed on this machine only, and the peers would wait on each other for good. Only a
    // main phase at rest is passed so; every other moment goes by on the turn's own windows alike
    // on every peer.
    const VOR::TurnStep step = duel->GetTurnStructure().GetStep();
    const bool mainAtRest = (step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && duel->GetStack().IsEmpty();
    if (player.CanFinishMain() && !(mainAtRest && TellPeersOfFinish(player, false))) player.FinishMain();
    // A declaration's Continue names the declaration under way (finishing one may move the turn on).
    if (player.CanFinishDeclaringAttackers(false) &&
        !(duel->GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS && TellPeersOfFinish(player, true)))
        player.FinishDeclaringAttackers(false);
    if (player.CanFinishDeclaringBlockers(false) &&
        !(duel->GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_BLOCKERS && TellPeersOfFinish(player, true)))
        player.FinishDeclaringBlockers(false);
}

} // namespace AI
