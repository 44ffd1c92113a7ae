// CQueryPool: the duel's pooled query objects, one pool per kind, and the list of queries waiting
// for an answer. A pending query holds the duel: no step advances and the duel is not idle while
// any waits. One per duel (duel copies of the computer opponent have their own).
//
// What a caller must know:
// - Acquire* hands out the first free query of the kind, or appends a new one (pool index = its
//   position counted from 1); a pool only grows. Release resets a pooled query and frees it; a
//   query no pool holds (index -1) is deleted.
// - Pooled queries never move while the pool lives, but a query is referred to only while it is
//   in use: after its release the next Acquire may hand the same object to another asker.
// - The asking operations put their query on the pending list themselves; Release removes it.
// - The neighbours that answer (presentation, automation, computer opponent, network) are given
//   with SetServices; a missing presentation is the headless one, the others are absent.
#pragma once

#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace VOR {

class CDuel;
class CPlayer;

struct QueryServices {
    IQueryPresentation* presentation = nullptr; // null: the headless presentation
    IQueryAutomation* automation = nullptr;     // null: no automation script
    IQueryChooser* chooser = nullptr;           // null: no computer opponent
    IQueryNetwork* network = nullptr;           // null: no network layer (and no network timers)
};

struct PendingQuery {
    float time = 0.0f; // game-clock seconds when it was asked
    QueryKind kind = QUERY_TARGET;
    CQueryBase* query = nullptr;
};

class CQueryPool {
public:
    static constexpr size_t TARGET_CAPACITY = 5;
    static constexpr size_t OTHER_CAPACITY = 2;

    explicit CQueryPool(CDuel& duel);
    ~CQueryPool();
    CQueryPool(const CQueryPool&) = delete;
    CQueryPool& operator=(const CQueryPool&) = delete;

    CDuel& GetDuel() const { return *m_duel; }

    // ---- pools ----
    CQueryTarget* AcquireTargetQuery();
    CQueryMessageBox* AcquireMessageBoxQuery();
    CQueryColour* AcquireColourQuery();
    CQueryPump* AcquirePumpQuery();
    CQueryMana* AcquireManaQuery();
    // Any kind; null is ignored.
    void Release(CQueryBase* query);
    // Entries of a kind's pool (in use or free) and the room it has before it grows.
    size_t GetPoolSize(QueryKind kind) const;
    size_t GetPoolCapacity(QueryKind kind) const;

    // ---- the pending list ----
    void AddPending(QueryKind kind, CQueryBase* query);
    // Removes the first entry of that kind for the query; a change on the running main duel
    // restarts the computer opponent's thinking.
    void RemovePending(QueryKind kind, const CQueryBase* query);
    bool HasPendingQueries() const { return !m_pending.empty(); }
    void ClearPendingQueries() { m_pending.clear(); }
    bool HasPendingQueryOf(const CPlayer* player) const;
    const std::list<PendingQuery>& GetPending() const { return m_pending; }
    // Network: every pending query is submitted (pump, colour, mana only when submittable).
    void MarkAllSubmitted();
    // Network: each pending query that is still unanswered takes its default answer when the
    // query timer ran out (or the network action list holds entries). Returns how many answered.
    int32_t AnswerTimedOutQueries();

    // ---- neighbours ----
    void SetServices(const QueryServices& services) { m_services = services; }
    const QueryServices& GetServices() const { return m_services; }
    IQueryPresentation& GetPresentation() const;

private:
    template <class T>
    T* acquire(std::vector<std::unique_ptr<T>>& pool);
    template <class T>
    void release(std::vector<std::unique_ptr<T>>& pool, T* query);

    CDuel* m_duel;
    std::list<PendingQuery> m_pending;
    std::vector<std::unique_ptr<CQueryPump>> m_pumps;
    std::vector<std::unique_ptr<CQueryTarget>> m_targets;
    std::vector<std::unique_ptr<CQueryMessageBox>> m_messageBoxes;
    std::vector<std::unique_ptr<CQueryColour>> m_colours;
    std::vector<std::unique_ptr<CQueryMana>> m_manas;
    QueryServices m_services;
    bool m_closing = false;
};

} // namespace VOR
