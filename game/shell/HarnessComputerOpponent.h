// The computer opponent as a scripted duel sees it: every call goes to the real opponent, except
// while the harness drives every seat. The opponent makes no decision for a seat the harness
// drives, so its thinking state would hold the scripted duel in its step for good, and its
// per-frame search would look for plays nobody makes: the turn structure does not wait for it
// and its frame does not run. Once the script relinquishes control it plays as usual (every
// change of the duel since has restarted its decisions).
#pragma once

#include "rules/duel/DuelServices.h"

#include <functional>

class CHarnessComputerOpponent : public VOR::IComputerOpponent {
public:
    // driven: whether the harness drives every seat now.
    CHarnessComputerOpponent(VOR::IComputerOpponent& real, std::function<bool()> driven)
        : m_real(real), m_driven(std::move(driven))
    {
    }

    bool Available() const override { return m_real.Available(); }
    bool CreateContext(VOR::CDuel& duel) override { return m_real.CreateContext(duel); }
    void DestroyContext(VOR::CDuel& duel) override { m_real.DestroyContext(duel); }
    bool WaitForWorkersIdle(VOR::CDuel& duel, int32_t timeoutMs) override
    {
        return m_real.WaitForWorkersIdle(duel, timeoutMs);
    }
    void DecideOpeningMulligan(VOR::CPlayer& player) override { m_real.DecideOpeningMulligan(player); }
    void AdvanceNetworkStep(VOR::CPlayer& player) override { m_real.AdvanceNetworkStep(player); }
    void Update(VOR::CDuel& duel) override
    {
        if (!m_driven()) m_real.Update(duel);
    }
    float ElapsedThinkSeconds(const VOR::CDuel& duel) const override { return m_real.ElapsedThinkSeconds(duel); }
    bool SearchesOnOneThread(const VOR::CDuel& duel) const override { return m_real.SearchesOnOneThread(duel); }
    float GetProgress(const VOR::CDuel& duel, float& detail) const override { return m_real.GetProgress(duel, detail); }
    bool IsThinking(const VOR::CDuel& duel) const override { return !m_driven() && m_real.IsThinking(duel); }
    void BeginThinking(VOR::CDuel& duel) override { m_real.BeginThinking(duel); }
    void StartDecisionTimer(VOR::CDuel& duel) override { m_real.StartDecisionTimer(duel); }
    void Restart(VOR::CDuel& duel, int32_t seen) override { m_real.Restart(duel, seen); }
    void NoteHistoryCutBack(VOR::CDuel& duel) override { m_real.NoteHistoryCutBack(duel); }
    void RefreshDuelView(VOR::CDuel& duel) override { m_real.RefreshDuelView(duel); }
    bool DeclaresCombat(const VOR::CDuel& duel) const override { return m_real.DeclaresCombat(duel); }
    bool SearchesQuestions(const VOR::CDuel& duel) const override { return m_real.SearchesQuestions(duel); }
    bool IsWaiting(const VOR::CDuel& duel) const override { return m_real.IsWaiting(duel); }
    bool ExecuteDecision(VOR::CDuel& duel, const VOR::CAIDecision& decision) override
    {
        return m_real.ExecuteDecision(duel, decision);
    }
    void StopAllWorkers(VOR::CDuel& duel) override { m_real.StopAllWorkers(duel); }
    void NotePlayerChanged(VOR::CDuel& copy, VOR::CPlayer& player) override { m_real.NotePlayerChanged(copy, player); }
    void NotePlayerAffected(VOR::CDuel& copy, VOR::CPlayer& player) override
    {
        m_real.NotePlayerAffected(copy, player);
    }
    bool IsNotingChanges(const VOR::CDuel& copy) const override { return m_real.IsNotingChanges(copy); }
    void NoteObjectChanged(VOR::CDuel& copy, VOR::CObject& object) override { m_real.NoteObjectChanged(copy, object); }
    bool GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const override
    {
        return m_real.GetDifficultyRow(row, out, overrideTime);
    }
    const VOR::CTeam* GetSearchingTeam(const VOR::CDuel& duel) const override { return m_real.GetSearchingTeam(duel); }
    VOR::CPlayer* GetSearchPerspective(const VOR::CDuel& duel) const override
    {
        return m_real.GetSearchPerspective(duel);
    }
    int32_t GetSearchStamp(const VOR::CDuel& duel) const override { return m_real.GetSearchStamp(duel); }
    bool GetPersonaPlanarRollValue(const VOR::CDuel& duel, const VOR::CPlayer& player, float& value) const override
    {
        return m_real.GetPersonaPlanarRollValue(duel, player, value);
    }

private:
    VOR::IComputerOpponent& m_real;
    std::function<bool()> m_driven;
};
