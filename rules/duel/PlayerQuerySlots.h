// The queries a player is answering: one slot for each kind of open query, and the questions
// waiting for the computer opponent.
//
// What a caller must know:
// - The duel's query pool owns the queries; a slot only names one (null when none is open). The
//   asker fills a slot after asking and the pool empties it when it releases the query.
// - A query is queued as a question once and leaves the list when it is released.
#pragma once

#include <vector>

namespace VOR {

class CQueryBase;
class CQueryColour;
class CQueryMana;
class CQueryMessageBox;
class CQueryPump;
class CQueryTarget;

class CPlayerQuerySlots {
public:
    CQueryPump* GetPumpQuery() const { return m_pumpQuery; }
    void SetPumpQuery(CQueryPump* query) { m_pumpQuery = query; }
    CQueryTarget* GetTargetQuery() const { return m_targetQuery; }
    void SetTargetQuery(CQueryTarget* query) { m_targetQuery = query; }
    CQueryTarget* GetChooseItemQuery() const { return m_chooseItemQuery; }
    void SetChooseItemQuery(CQueryTarget* query) { m_chooseItemQuery = query; }
    CQueryColour* GetColourQuery() const { return m_colourQuery; }
    void SetColourQuery(CQueryColour* query) { m_colourQuery = query; }
    CQueryMessageBox* GetMessageBoxQuery() const { return m_messageBoxQuery; }
    void SetMessageBoxQuery(CQueryMessageBox* query) { m_messageBoxQuery = query; }
    CQueryMana* GetManaQuery() const { return m_manaQuery; }
    void SetManaQuery(CQueryMana* query) { m_manaQuery = query; }
    // Any of the six slots filled.
    bool HasOpenQuery() const
    {
        return m_pumpQuery || m_targetQuery || m_chooseItemQuery || m_colourQuery || m_messageBoxQuery || m_manaQuery;
    }
    // Empties every slot that names the query.
    void ClearQuerySlot(const CQueryBase* query);

    // Questions waiting for the computer opponent, oldest first.
    const std::vector<CQueryBase*>& GetQueuedQuestions() const { return m_questions; }
    void QueueQuestion(CQueryBase* query);
    bool RemoveQueuedQuestion(const CQueryBase* query);

private:
    CQueryPump* m_pumpQuery = nullptr;
    CQueryTarget* m_targetQuery = nullptr;
    CQueryTarget* m_chooseItemQuery = nullptr;
    CQueryColour* m_colourQuery = nullptr;
    CQueryMessageBox* m_messageBoxQuery = nullptr;
    CQueryMana* m_manaQuery = nullptr;
    std::vector<CQueryBase*> m_questions;
};

} // namespace VOR
