/*
 * Links every search level to its context and its stack index at construction.
 */
#include "ai/SearchContext.h"

#include "rules/duel/Duel.h"

namespace AI {

CSearchContext::CSearchContext()
{
    results.decisions.reserve(RESULTS_RESERVED);
    for (int32_t i = 0; i < LEVELS; ++i) {
        levels[i].owner = this;
        levels[i].depth = i;
    }
}

// Defined here because destroying duelCopy needs CDuel complete.
CSearchContext::~CSearchContext() = default;

} // namespace AI
