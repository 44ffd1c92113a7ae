// The duel's query pools and the pending-query list.
#include "rules/duel/QueryPool.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace VOR {

// Lends out reusable query objects and keeps the list of those awaiting an answer. Each kind has a
// vector of owning pointers; acquire marks an entry as in use, and release resets it and frees it
// again. The pending list holds plain pointers and is kept separately through AddPending and
// RemovePending, so being in use and being pending are two different states. m_closing switches
// the pending bookkeeping off during destruction.
CQueryPool::CQueryPool(CDuel& duel) : m_duel(&duel)
{
    // Only the owning pointers move if a vector grows past this reserve; the query objects stay
    // where they are, so pointers already handed out remain valid.
    m_pumps.reserve(OTHER_CAPACITY);
    m_targets.reserve(TARGET_CAPACITY);
    m_messageBoxes.reserve(OTHER_CAPACITY);
    m_colours.reserve(OTHER_CAPACITY);
    m_manas.reserve(OTHER_CAPACITY);
}

CQueryPool::~CQueryPool()
{
    // The players may already be gone: a live query is dropped without Reset's work.
    m_closing = true;
    // m_closing is set before this so that AddPending and RemovePending return early and do not
    // reach the duel or the chooser during teardown.
    m_pending.clear();
    auto detachAll = [](auto& pool) {
        for (auto& query : pool) query->detach();
    };
    detachAll(m_pumps);
    detachAll(m_targets);
    detachAll(m_messageBoxes);
    detachAll(m_colours);
    detachAll(m_manas);
}

IQueryPresentation& CQueryPool::GetPresentation() const
{
    // One headless presentation, built on first use, is shared by every pool that has none of its
    // own.
    static CHeadlessQueryPresentation headless;
    return m_services.presentation ? *m_services.presentation : headless;
}

// ---- pools --------------------------------------------------------------------------------------

template <class T>
T* CQueryPool::acquire(std::vector<std::unique_ptr<T>>& pool)
{
    for (const std::unique_ptr<T>& query : pool) {
        if (query->m_inUse) continue;
        // A reused query is not cleared here; it relies on the Reset done in release.
        query->m_inUse = true;
        return query.get();
    }
    pool.push_back(std::make_unique<T>());
    T* query = pool.back().get();
    // Read after the push, so the first entry gets 1 and the third gets 3; release subtracts 1 to
    // find the position again.
    query->m_poolIndex = static_cast<int32_t>(pool.size());
    query->m_inUse = true;
    return query;
}

template <class T>
void CQueryPool::release(std::vector<std::unique_ptr<T>>& pool, T* query)
{
    // An index below 1 marks a query outside the pools. It is deleted here, so it must have been
    // created with new and must not be used afterwards.
    if (query->m_poolIndex < 1) {
        delete query;
        return;
    }
    const size_t position = static_cast<size_t>(query->m_poolIndex) - 1;
    // Another duel's query, or a stale pointer: not ours to reset.
    if (position >= pool.size() || pool[position].get() != query) return;
    // The slot is cleared before Reset, while the query still names its player. m_inUse drops
    // last, so acquire cannot hand the query out halfway through.
    if (query->m_player) query->m_player->GetQuerySlots().ClearQuerySlot(query);
    query->Reset();
    query->m_inUse = false;
}

CQueryTarget* CQueryPool::AcquireTargetQuery() { return acquire(m_targets); }
CQueryMessageBox* CQueryPool::AcquireMessageBoxQuery() { return acquire(m_messageBoxes); }
CQueryColour* CQueryPool::AcquireColourQuery() { return acquire(m_colours); }
CQueryPump* CQueryPool::AcquirePumpQuery() { return acquire(m_pumps); }
CQueryMana* CQueryPool::AcquireManaQuery() { return acquire(m_manas); }

void CQueryPool::Release(CQueryBase* query)
{
    if (!query) return;
    // The reported kind selects both the pool and the cast, so it must match the query's real
    // class.
    switch (query->GetKind()) {
    case QUERY_PUMP: release(m_pumps, static_cast<CQueryPump*>(query)); break;
    case QUERY_MESSAGE_BOX: release(m_messageBoxes, static_cast<CQueryMessageBox*>(query)); break;
    case QUERY_COLOUR: release(m_colours, static_cast<CQueryColour*>(query)); break;
    case QUERY_MANA: release(m_manas, static_cast<CQueryMana*>(query)); break;
    case QUERY_TARGET: release(m_targets, static_cast<CQueryTarget*>(query)); break;
    default: break;
    }
}

size_t CQueryPool::GetPoolSize(QueryKind kind) const
{
    switch (kind) {
    case QUERY_PUMP: return m_pumps.size();
    case QUERY_TARGET: return m_targets.size();
    case QUERY_MESSAGE_BOX: return m_messageBoxes.size();
    case QUERY_COLOUR: return m_colours.size();
    case QUERY_MANA: return m_manas.size();
    default: return 0;
    }
}

size_t CQueryPool::GetPoolCapacity(QueryKind kind) const
{
    switch (kind) {
    case QUERY_PUMP: return m_pumps.capacity();
    case QUERY_TARGET: return m_targets.capacity();
    case QUERY_MESSAGE_BOX: return m_messageBoxes.capacity();
    case QUERY_COLOUR: return m_colours.capacity();
    case QUERY_MANA: return m_manas.capacity();
    default: return 0;
    }
}

// ---- the pending list ---------------------------------------------------------------------------

void CQueryPool::AddPending(QueryKind kind, CQueryBase* query)
{
    if (!query || m_closing) return;
    // Asked twice without a release: one entry, or the second would outlive the release and hold
    // the duel for ever.
    for (const PendingQuery& entry : m_pending)
        if (entry.kind == kind && entry.query == query) return;
    // Appending keeps the list in the order of asking, which CQueryAnswerer::Answer follows. A
    // repeated request returned above, so the first entry keeps its original time.
    m_pending.push_back({m_duel->GetServices().shell->GameClockSeconds(), kind, query});
}

void CQueryPool::RemovePending(QueryKind kind, const CQueryBase* query)
{
    auto found = std::find_if(m_pending.begin(), m_pending.end(),
                              [&](const PendingQuery& entry) { return entry.kind == kind && entry.query == query; });
    if (found == m_pending.end()) return;
    m_pending.erase(found);
    // The closing test comes first so that the duel is not touched during destruction. The entry
    // is already erased, so a restarted chooser sees the list without it.
    if (m_closing || !m_duel->IsMainDuel() || !m_duel->IsRunning()) return;
    if (m_services.chooser) m_services.chooser->Restart(*m_duel);
}

bool CQueryPool::HasPendingQueryOf(const CPlayer* player) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingQuery& entry) {
        // Answered queries count too for as long as their entry stays on the list.
        return entry.kind >= QUERY_TARGET && entry.kind < QUERY_KIND_COUNT && entry.query->GetPlayer() == player;
    });
}

void CQueryPool::MarkAllSubmitted()
{
    for (const PendingQuery& entry : m_pending) {
        // Target and message box queries are marked without asking IsSubmittable; a colour query
        // that is not submittable stays unmarked.
        const bool always = entry.kind == QUERY_TARGET || entry.kind == QUERY_MESSAGE_BOX;
        if (always || entry.query->IsSubmittable()) entry.query->MarkSubmitted();
    }
}

int32_t CQueryPool::AnswerTimedOutQueries()
{
    // Answering never removes entries, but walk a copy: an answer may be read back by a neighbour.
    std::vector<PendingQuery> entries(m_pending.begin(), m_pending.end());
    int32_t answered = 0;
    for (const PendingQuery& entry : entries) {
        if (entry.query->IsAnswered()) continue;
        bool done = false;
        // The cast follows the kind recorded by AddPending, not the query's own GetKind, so
        // callers must pass the true kind there.
        switch (entry.kind) {
        case QUERY_MESSAGE_BOX: done = static_cast<CQueryMessageBox*>(entry.query)->AnswerOnTimeout(); break;
        case QUERY_COLOUR: done = static_cast<CQueryColour*>(entry.query)->AnswerOnTimeout(); break;
        case QUERY_PUMP: done = static_cast<CQueryPump*>(entry.query)->AnswerOnTimeout(); break;
        case QUERY_MANA: done = static_cast<CQueryMana*>(entry.query)->AnswerOnTimeout(); break;
        case QUERY_TARGET: done = static_cast<CQueryTarget*>(entry.query)->AnswerOnTimeout(); break;
        default: break;
        }
        // Only queries that report success are counted; one whose AnswerOnTimeout returns false
        // keeps its entry and is tried again on the next call if still unanswered.
        if (done) ++answered;
    }
    return answered;
}

} // namespace VOR
