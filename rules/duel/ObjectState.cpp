// The changes of an object's state other than its zone: status flags with tapping, untapping and
// holding, summoning sickness, the filter mark and the counter-type scores.
#include "rules/duel/Object.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

namespace VOR {

namespace {

// Game sound events of the shell.
constexpr int32_t SOUND_UNTAP = 2;
constexpr int32_t SOUND_TAP = 3;

// The counter types whose score is fixed; every other type scores by its registry row.
constexpr int32_t SCORE_PLUS_ONE_PLUS_ONE = 10;
constexpr int32_t SCORE_PLUS_ONE_PLUS_ZERO = 9;
constexpr int32_t SCORE_PLUS_ZERO_PLUS_ONE = 8;
constexpr int32_t SCORE_MINUS_ONE_MINUS_ONE = -10;

} // namespace

CPlayer* CObject::GetActingPlayer() const
{
    if (ICharacteristicsPlayer* effect = m_characteristics.GetEffectController())
        if (auto* player = dynamic_cast<CPlayer*>(effect)) return player;
    return m_owner;
}

bool CObject::GetStatus(int32_t flag) const
{
    return flag >= 0 && flag < STATUS_COUNT && m_status[static_cast<size_t>(flag)];
}

void CObject::SetStatus(int32_t flag, bool value)
{
    if (flag < 0 || flag >= STATUS_COUNT || m_status[static_cast<size_t>(flag)] == value) return;
    m_status[static_cast<size_t>(flag)] = value;
    if ((flag == STATUS_TAPPED || flag == STATUS_HELD) && m_duel) {
        // Forward play adds the weight for a tap or a hold; rolling a tap back takes it off, and
        // neither an untap nor the roll-back of one moves the score.
        const bool undoing = m_duel->GetUndoBuffer().IsReplayingBackwards();
        const CDuel* main = CDuel::MainDuel();
        const float weight = (main ? main : m_duel)->GetTapWeight();
        CPlayer* player = GetActingPlayer();
        if (value != undoing && weight != 0.0f && player) player->AddTappedPermanentsScore(undoing ? -weight : weight);
    }
    m_characteristics.MarkChanged();
    if (m_duel && !isReplaying()) m_duel->GetUndoBuffer().RecordObjectFlag(this, flag, value);
}

void CObject::Tap()
{
    if (IsTapped()) return;
    const DuelEvent event = DuelEvent::Of(EVENT_BECAME_TAPPED, this);
    if (m_duel && m_duel->Events().Consider(*m_duel, event)) return;
    SetStatus(STATUS_TAPPED, true);
    if (!m_duel) return;
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_TAP, 1.0f);
    m_duel->Events().Fire(*m_duel, event);
}

bool CObject::Untap()
{
    if (!IsTapped()) return true;
    const DuelEvent event = DuelEvent::Of(EVENT_BECAME_UNTAPPED, this);
    if (m_duel && m_duel->Events().Consider(*m_duel, event)) return false;
    SetStatus(STATUS_TAPPED, false);
    if (!m_duel) return true;
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->PlaySound(SOUND_UNTAP, 1.0f);
    m_duel->Events().Fire(*m_duel, event);
    return true;
}

void CObject::TapAndHold()
{
    Tap();
    Hold();
}

void CObject::ClearSummoningSickness()
{
    if (!m_summoningSick || isReplaying()) return;
    if (m_duel) m_duel->GetUndoBuffer().RecordSummoningSickness(this, true, false);
    m_summoningSick = false;
}

void CObject::MarkSummoningSick()
{
    if (m_summoningSick || isReplaying()) return;
    if (m_duel) m_duel->GetUndoBuffer().RecordSummoningSickness(this, false, true);
    m_summoningSick = true;
}

void CObject::SetSummoningSick(bool sick)
{
    if (sick == m_summoningSick) return;
    if (m_duel) m_duel->GetUndoBuffer().RecordSummoningSickness(this, m_summoningSick, sick);
    m_summoningSick = sick;
}

void CObject::ResetArrivalState()
{
    if (!isReplaying()) {
        MarkSummoningSick();
        m_characteristics.RememberController();
    }
    SetDamage(0);
}

void CObject::MarkForFilter()
{
    if (m_duel) m_filterMark = m_duel->GetFilterMark();
}

bool CObject::IsMarkedForFilter() const { return m_duel && m_filterMark == m_duel->GetFilterMark(); }

// ---- counter-type scores -----------------------------------------------------------------------

int32_t CObject::GetCounterTypeScore(int32_t type) const
{
    if (!m_duel) return 0;
    const CCounterTypeRegistry& types = m_duel->GetCounterTypes();
    const uint32_t id = static_cast<uint32_t>(type);
    if (id == types.PlusOnePlusOne()) return SCORE_PLUS_ONE_PLUS_ONE;
    if (id == types.PlusOnePlusZero()) return SCORE_PLUS_ONE_PLUS_ZERO;
    if (id == types.PlusZeroPlusOne()) return SCORE_PLUS_ZERO_PLUS_ONE;
    if (id == types.MinusOneMinusOne()) return SCORE_MINUS_ONE_MINUS_ONE;
    const CounterTypeEntry* entry = types.Find(id);
    return entry ? entry->value : 0;
}

bool CObject::GetBestOrWorstCounterType(bool best, int32_t& type) const
{
    bool found = false;
    int32_t chosenScore = 0;
    for (const auto& [counterType, count] : m_counters) {
        if (count <= 0) continue;
        const int32_t score = GetCounterTypeScore(counterType);
        if (score == 0 || (best ? score < 0 : score > 0)) continue;
        if (found && (best ? score <= chosenScore : score >= chosenScore)) continue;
        found = true;
        chosenScore = score;
        type = counterType;
    }
    return found;
}

} // namespace VOR
