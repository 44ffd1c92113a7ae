// The set-up record the duel benchmarks build on: two teams of `perTeam` seats, each with an
// empty deck of its own, the first team starting.
#pragma once

#include "rules/cards/Deck.h"
#include "rules/duel/DuelConfig.h"

#include <memory>

namespace bench {

inline VOR::CDuelConfig BenchConfig(int perTeam = 1)
{
    VOR::CDuelConfig config;
    config.Clear();
    config.teamCount = 2;
    config.teamSizes = {static_cast<int8_t>(perTeam), static_cast<int8_t>(perTeam), 0, 0};
    config.teams[0].turnFlag = 1;
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < perTeam; ++k) {
            VOR::CDuelPlayerSlot& slot = config.teams[t].slots[k];
            slot.name = L"Bench";
            slot.deck = std::make_shared<VOR::CDeckDefinition>(L"BENCH", false, 1, L"");
        }
    }
    return config;
}

} // namespace bench
