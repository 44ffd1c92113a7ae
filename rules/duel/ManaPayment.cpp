// Paying mana from a player's sources: the payment, the order of the sources tapped for it, and
// the payment itself.
#include "rules/duel/ManaPayment.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Ability.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace VOR {

namespace {

constexpr uint32_t MARK_SETTLED = 1; // not about to leave the battlefield
constexpr uint32_t MARK_CREATURE = 2;
constexpr uint32_t MARK_ATTACHED = 4;
constexpr uint32_t MARK_IN_CHEST = 8;

struct Candidate {
    CObject* object = nullptr;
    int32_t amount = 0;
    std::array<bool, MANA_KIND_COUNT> kinds = {}; // the colours it can make (one of them per tap)
    int32_t firstKind = MANA_GENERIC;
    uint32_t marks = 0;
};

bool IsSummoningSick(const CObject& object)
{
    return object.HasCardType(CARD_TYPE_CREATURE) && object.IsSummoningSick() &&
           !object.GetCharacteristics().HasCharacteristic(CHARACTERISTIC_HASTE);
}

// Whether a before b in the tapping order; the order decides ties, so every peer taps alike.
bool TappedBefore(const Candidate& a, const Candidate& b)
{
    if ((a.marks == 0) != (b.marks == 0)) return a.marks == 0;
    for (uint32_t mark : {MARK_SETTLED, MARK_CREATURE, MARK_ATTACHED, MARK_IN_CHEST}) {
        if ((a.marks & mark) != (b.marks & mark)) return (a.marks & mark) == 0;
    }
    if (a.firstKind != b.firstKind) return a.firstKind < b.firstKind;
    if (a.amount != b.amount) return a.amount > b.amount;
    return a.object->GetZoneChangeStamp() > b.object->GetZoneChangeStamp();
}

std::vector<Candidate> Candidates(const CPlayer& player)
{
    std::vector<Candidate> out;
    const CDuel* duel = player.GetDuel();
    const std::vector<CObject*>* battlefield = duel ? duel->GetDuelZone(ZONE_BATTLEFIELD) : nullptr;
    if (!battlefield) return out;
    const std::array<int32_t, 5> basics = BasicLandSubtypes();
    const bool permanentsBarred = player.GetCharacteristics().GetBool(PLAYER_NO_PERMANENT_ABILITIES);
    for (CObject* object : *battlefield) {
        if (object->GetController() != &player || object->IsTapped() || IsSummoningSick(*object)) continue;
        if (permanentsBarred && (object->HasCardType(CARD_TYPE_ARTIFACT) || object->HasCardType(CARD_TYPE_CREATURE) ||
                                 object->HasCardType(CARD_TYPE_ENCHANTMENT)))
            continue;
        Candidate candidate;
        candidate.object = object;
        if (object->HasCardType(CARD_TYPE_LAND)) {
            const CSubType* subtypes = object->GetCharacteristics().GetSubType();
            for (size_t i = 0; subtypes && i < 5; ++i) {
                if (basics[i] < 0 || !subtypes->HasType(basics[i])) continue;
                if (candidate.amount == 0) candidate.firstKind = int32_t(i) + MANA_WHITE;
                candidate.amount = 1;
                candidate.kinds[i + MANA_WHITE] = true;
            }
        }
        if (candidate.amount == 0) {
            // The last mana ability that produces anything decides what the source makes.
            const CAbilityList* abilities = object->GetCharacteristics().GetAbilities();
            for (size_t i = 0; abilities && i < abilities->size(); ++i) {
                const CCardAbility* ability = dynamic_cast<const CCardAbility*>((*abilities)[i].ability);
                if (!ability || ability->kind != ABILITY_MANA) continue;
                for (int32_t kind = 0; kind < MANA_KIND_COUNT; ++kind) {
                    if (ability->producedMana.GetSlot(kind) == 0) continue;
                    candidate.amount = ability->producedMana.GetSlot(kind);
                    candidate.kinds = {};
                    candidate.kinds[size_t(kind)] = true;
                    candidate.firstKind = kind;
                    break;
                }
            }
        }
        if (candidate.amount == 0) continue;
        if (!object->IsZoneMovePending()) candidate.marks |= MARK_SETTLED;
        if (object->HasCardType(CARD_TYPE_CREATURE)) candidate.marks |= MARK_CREATURE;
        if (!object->GetChildren().empty()) candidate.marks |= MARK_ATTACHED;
        if (object->GetChestReferences() > 0) candidate.marks |= MARK_IN_CHEST;
        out.push_back(candidate);
    }
    std::stable_sort(out.begin(), out.end(), TappedBefore);
    return out;
}

} // namespace

bool CManaPayment::ComputePayment(const CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost& payment,
                                  bool& genericChoice)
{
    genericChoice = false;
    payment = cost;
    CManaCost available;
    CCostPlan::CountAvailableMana(player, available, false);
    CManaCost rest;
    CManaCost coloured;
    if (!CManaCost::CanPay(&rest, cost, available, &coloured)) return false;
    available.Subtract(coloured);
    const int32_t colourless = std::min<int32_t>(rest.GetSlot(MANA_GENERIC), available.GetSlot(MANA_GENERIC));
    if (colourless > 0) {
        available.RemoveFromSlot(MANA_GENERIC, colourless);
        rest.RemoveFromSlot(MANA_GENERIC, colourless);
        coloured.AddToSlot(MANA_GENERIC, colourless);
    }
    if (rest.IsEmpty()) {
        payment = coloured;
        return true;
    }
    genericChoice = true;
    CManaCost generic;
    if (!generic.Assign(available, rest)) return false;
    for (int32_t step = 0; step < std::abs(parameter); ++step) {
        if (!rest.HasHybrid() && !rest.HasZhorrite()) generic.NextDistribution(available, parameter > 0, false);
        else CManaCost::AdjustUntilPayable(generic, rest, available, parameter > 0, true);
    }
    payment = coloured;
    payment.Add(generic);
    return true;
}

bool CManaPayment::ChooseSources(const CPlayer& player, CManaCost payment, std::vector<CObject*>& sources)
{
    sources.clear();
    payment.ClearSlot(MANA_ZHORRITE); // paid with life
    for (const Candidate& candidate : Candidates(player)) {
        // A land of several basic types is tapped for the first of its colours still needed.
        int32_t kind = -1;
        for (int32_t k = 0; k < MANA_KIND_COUNT && kind < 0; ++k)
            if (candidate.kinds[size_t(k)] && payment.GetSlot(k) > 0) kind = k;
        if (kind < 0 || candidate.amount < 1) continue;
        payment.RemoveFromSlot(kind, candidate.amount);
        sources.push_back(candidate.object);
    }
    return payment.IsEmpty();
}

bool CManaPayment::PayManaCost(CPlayer& player, const CManaCost& cost, int32_t parameter, CManaCost* paid)
{
    CManaCost payment;
    bool genericChoice = false;
    if (!ComputePayment(player, cost, parameter, payment, genericChoice)) return false;
    std::vector<CObject*> sources;
    if (!ChooseSources(player, payment, sources)) return false;
    for (CObject* source : sources) source->Tap();
    if (const int32_t zhorrite = payment.GetSlot(MANA_ZHORRITE)) player.LoseLife(2 * zhorrite);
    if (paid) *paid = payment;
    return true;
}

} // namespace VOR
