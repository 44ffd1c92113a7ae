// The duel's side of the computer opponent's judgement: the weights it scores with, the
// life-score tables the combat searches look life changes up in, and the static evaluation of a
// position for one team.
#include "rules/duel/Duel.h"

#include <algorithm>
#include <iterator>

namespace VOR {

namespace {

constexpr float WIN_THRESHOLD_SHARE = 0.9f;

} // namespace

void CDuel::SetScoreWeights(const CPersonaWeights* weights)
{
    m_scoreWeights = weights;
    m_tapWeight = weights ? weights->tapping : 0.0f;
    BuildAILifeTables();
}

void CDuel::BuildAILifeTables()
{
    if (!m_scoreWeights) {
        for (auto& table : m_aiLifeTables) std::fill(std::begin(table), std::end(table), 0.0f);
        m_aiWinThreshold = 0.0f;
        return;
    }
    m_scoreWeights->BuildLifeScoreTable(false, m_aiLifeTables[0]);
    m_scoreWeights->BuildLifeScoreTable(true, m_aiLifeTables[1]);
    m_aiWinThreshold = WIN_THRESHOLD_SHARE * m_scoreWeights->winScore;
}

} // namespace VOR
