// AI::CPortableDecision: a decision of one duel held by ids (seats, object ids, the ability's
// declaration from its card), so another thread can make it for its own duel without touching the
// duel it was found in. Worker 0 takes the best decisions this way for the main thread's fetch,
// and hands searches to other workers this way.
//
// What a caller must know:
// - Take reads the decision's duel: call it on the thread that owns that duel, while it holds
//   still. MakeFor reads only the duel it is given.
// - Copies are deep and own nothing else; the ability's declaration belongs to the card data,
//   which every duel shares and which outlives them.
#pragma once

#include "rules/duel/AIDecision.h"

#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class ICardAbility;
} // namespace VOR

namespace AI {

class CPortableDecision {
public:
    static constexpr int64_t NO_OBJECT = -1; // object ids run over the whole unsigned range
    // Takes the decision, its references turned into ids.
    void Take(const VOR::CAIDecision& decision);
    void Clear() { *this = CPortableDecision(); }
    bool IsEmpty() const { return !m_present; }
    // The decision made for the duel (its players by seat, its objects by id, the ability by its
    // declaration); false when there is none or the duel lacks one of them.
    bool MakeFor(VOR::CDuel& duel, VOR::CAIDecision& out) const;

private:
    struct Pairing {
        int64_t objectId = NO_OBJECT;
        int32_t word = 0;
        int32_t playerSeat = -1;
        int64_t attackerId = NO_OBJECT;
    };

    bool m_present = false;
    // The decision with every reference cleared.
    VOR::CAIDecision m_decision;
    int32_t m_decidingSeat = -1;
    int32_t m_actingSeat = -1;
    int64_t m_objectId = NO_OBJECT;
    const VOR::ICardAbility* m_declared = nullptr;
    std::vector<Pairing> m_pairings;
};

} // namespace AI
