// AI::CDecisionList and AI::CLevelContent: what one player may decide at one moment of a duel
// copy, as the search holds it. A level content is nothing (combat damage and its end), a list of
// decisions, an attack search or a block search; the searches produce their decisions on demand.
//
// What a caller must know:
// - Every decision of a content belongs to the content's duel.
// - Appending to a list resets its cursor to the first entry and clears its sorted flag.
#pragma once

#include "ai/AttackSearch.h"
#include "ai/BlockSearch.h"
#include "rules/duel/AIDecision.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VOR {
class CDuel;
class CTeam;
} // namespace VOR

namespace AI {

class CDecisionList {
public:
    static constexpr size_t RESERVED = 5;

    CDecisionList() { decisions.reserve(RESERVED); }

    std::vector<VOR::CAIDecision> decisions;
    // The first entry to hand out.
    int32_t cursor = 0;
    bool sorted = false;
    // Scored results offered to the list, kept or not.
    int32_t offered = 0;
};

class CLevelContent {
public:
    enum Kind : int32_t {
        NOTHING = 0,
        DECISION_LIST = 1,
        ATTACK_SEARCH = 2,
        BLOCK_SEARCH = 3,
    };

    int32_t kind = NOTHING;
    VOR::CDuel* duel = nullptr;
    VOR::CTeam* team = nullptr;
    CDecisionList list;
    // Made on first use: most levels never hold a combat search.
    std::unique_ptr<AttackSearch> attack;
    std::unique_ptr<BlockSearch> block;
};

} // namespace AI
