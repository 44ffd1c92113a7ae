/*
 * Carries a decision from one duel to another. Take swaps the pointers into the source duel for
 * seat numbers, object ids and the ability's declared data, and MakeFor looks these up again in
 * the target duel.
 */
#include "ai/PortableDecision.h"

#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

namespace AI {

namespace {

int32_t seatOf(const VOR::CPlayer* player) { return player ? player->GetSeatIndex() : -1; }

// An object's id, or NO_OBJECT. Ids are unsigned: a token's carries the top bit, so the id is
// kept whole rather than read as a negative number.
int64_t idOf(const VOR::CObject* object) { return object ? static_cast<int64_t>(object->GetId()) : CPortableDecision::NO_OBJECT; }

} // namespace

void CPortableDecision::Take(const VOR::CAIDecision& decision)
{
    m_present = true;
    m_decision = decision;
    m_decidingSeat = seatOf(decision.decidingPlayer);
    m_actingSeat = seatOf(decision.actingPlayer);
    m_objectId = idOf(decision.object);
    // This address is kept and not translated, so the declared data must outlive this object.
    m_declared = decision.ability ? &decision.ability->GetDeclared() : nullptr;
    m_pairings.clear();
    for (const VOR::AIPairing& pairing : decision.pairings)
        m_pairings.push_back({idOf(pairing.object), pairing.word, seatOf(pairing.player), idOf(pairing.attacker)});
    // Cleared so that the stored copy holds no pointer into the source duel, which may change or
    // go away before MakeFor runs.
    m_decision.duel = nullptr;
    m_decision.decidingPlayer = nullptr;
    m_decision.actingPlayer = nullptr;
    m_decision.object = nullptr;
    m_decision.ability = nullptr;
    m_decision.assignedWorker = nullptr;
    m_decision.pairings.clear();
}

bool CPortableDecision::MakeFor(VOR::CDuel& duel, VOR::CAIDecision& out) const
{
    if (!m_present) return false;
    // A failed lookup does not stop the work: out is filled with null in that place and the answer
    // is false, so callers must check it. A seat of -1 or NO_OBJECT was empty from the start and
    // does not count as a failure.
    bool complete = true;
    const auto player = [&](int32_t seat) -> VOR::CPlayer* {
        if (seat < 0) return nullptr;
        VOR::CPlayer* found = duel.GetPlayerByIndex(seat);
        complete &= found != nullptr;
        return found;
    };
    const auto object = [&](int64_t id) -> VOR::CObject* {
        if (id == NO_OBJECT) return nullptr;
        // The casts keep the low 32 bits: a token id stored as 2147483649 becomes the key
        // -2147483647, with the same bits.
        VOR::CObject* found = duel.FindObjectByKey(static_cast<int32_t>(static_cast<uint32_t>(id)));
        complete &= found != nullptr;
        return found;
    };
    out = m_decision;
    out.duel = &duel;
    out.decidingPlayer = player(m_decidingSeat);
    out.actingPlayer = player(m_actingSeat);
    out.object = object(m_objectId);
    out.ability = nullptr;
    if (m_declared && out.object) {
        out.ability = out.object->FindAbility(m_declared);
        complete &= out.ability != nullptr;
    } else if (m_declared) {
        // An ability can only be found through its object, so a missing object makes the decision
        // incomplete.
        complete = false;
    }
    for (const Pairing& pairing : m_pairings)
        out.pairings.push_back({object(pairing.objectId), pairing.word, player(pairing.playerSeat), object(pairing.attackerId)});
    return complete;
}

} // namespace AI
