/*
 * Keeps a player's decisions in order and changes the one at the front, and turns the whole queue
 * into a form another duel can take over. Export strips each record of its object and chest
 * pointers and writes down an id and a pool index instead. CopyFrom looks these up through the
 * caller's functions, so the new records point into the receiving duel.
 */
#include "rules/duel/DecisionQueue.h"

#include "rules/duel/Object.h"

#include <algorithm>

namespace VOR {

// A null object never matches, although a record may have a null source.
bool CDecisionQueue::HasFor(const CObject* object) const
{
    return object && std::any_of(m_records.begin(), m_records.end(),
                                 [object](const DecisionRecord& d) { return d.source == object; });
}

void CDecisionQueue::SetFrontAsked(bool asked)
{
    if (!m_records.empty()) m_records.front().asked = asked;
}

void CDecisionQueue::CancelFront()
{
    if (!m_records.empty()) m_records.front().cancelled = true;
}

void CDecisionQueue::AdvanceFront()
{
    if (m_records.empty()) return;
    DecisionRecord& front = m_records.front();
    ++front.step;
    front.asked = false;
    front.subStep = 0;
}

void CDecisionQueue::PopFront()
{
    // The records behind move up, so a pointer taken from Front earlier must not be used
    // afterwards.
    if (!m_records.empty()) m_records.erase(m_records.begin());
}

void CDecisionQueue::CopyFrom(const std::vector<DecisionCopy>& copies, const std::function<CObject*(int32_t)>& findObject,
                              const std::function<CDataChest*(int32_t, bool)>& findChest)
{
    m_records.clear();
    m_records.reserve(copies.size());
    for (const DecisionCopy& copy : copies) {
        DecisionRecord record = copy.record;
        // With id -1 or no lookup function the record is kept, with a null source.
        record.source = copy.sourceId != -1 && findObject ? findObject(copy.sourceId) : nullptr;
        CDataChest* chest = copy.chestIndex != -1 && findChest ? findChest(copy.chestIndex, copy.chestLogged) : nullptr;
        record.chest = CDataChestRef::Share(chest);
        m_records.push_back(record);
    }
}

std::vector<DecisionCopy> CDecisionQueue::Export() const
{
    std::vector<DecisionCopy> copies;
    copies.reserve(m_records.size());
    for (const DecisionRecord& record : m_records) {
        DecisionCopy copy;
        copy.record = record;
        copy.record.source = nullptr;
        // Another duel's copy names the chest by its place in the pool, never by pointer.
        copy.record.chest.reset();
        if (const CDataChest* chest = record.chest.get()) {
            copy.chestIndex = chest->GetPoolIndex();
            copy.chestLogged = chest->IsLogged();
        }
        // -1 stands for no source, and CopyFrom does not look it up.
        copy.sourceId = record.source ? static_cast<int32_t>(record.source->GetId()) : -1;
        copies.push_back(copy);
    }
    return copies;
}

} // namespace VOR
