// The object's state that lives in the duel's lists: its keyed chests (per-key chests of its
// linked abilities, with their undo records) and the temporary effect being applied to it.
#include "rules/duel/Object.h"

#include "rules/duel/Duel.h"
#include "rules/duel/TemporaryEffect.h"

namespace VOR {

bool CObject::IsApplyingUntilEndOfTurnEffect() const
{
    return m_duel && m_duel->GetTemporaryEffects().IsApplyingUntilEndOfTurn(*this);
}

CDataChest* CObject::FindKeyedChest(int32_t key) const
{
    auto it = m_keyedChests.find(key);
    return it == m_keyedChests.end() ? nullptr : it->second.get();
}

CDataChest* CObject::GetKeyedChest(int32_t key)
{
    if (CDataChest* chest = FindKeyedChest(key)) return chest;
    if (!m_duel) return nullptr;
    CDataChest* chest = m_duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT_KEYED);
    m_keyedChests[key] = CDataChestRef::Adopt(chest);
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordKeyedChest(true, this, chest->GetPoolIndex(), key);
    return chest;
}

void CObject::SetKeyedChest(int32_t poolIndex, int32_t key)
{
    if (!m_duel || m_keyedChests.count(key)) return;
    CDataChest* chest = m_duel->GetLoggedChests().GetAt(poolIndex, CHEST_TAG_OBJECT_KEYED);
    if (chest) m_keyedChests[key] = CDataChestRef::Adopt(chest);
}

void CObject::RemoveKeyedChest(int32_t key) { m_keyedChests.erase(key); }

void CObject::ClearKeyedChests()
{
    if (m_keyedChests.empty()) return;
    std::map<int32_t, CDataChestRef> chests;
    chests.swap(m_keyedChests);
    if (!m_duel || isReplaying()) return;
    for (const auto& [key, chest] : chests)
        m_duel->GetUndoBuffer().RecordKeyedChest(false, this, chest ? chest->GetPoolIndex() : -1, key);
}

} // namespace VOR
