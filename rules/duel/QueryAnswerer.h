// VOR::CQueryAnswerer: answers the open queries of a duel where no presentation does - the tests
// (scripted answers, in order) and the seats of a headless game (each query's sensible default:
// the first candidates in the query's own order, the lowest valid choice, the largest number,
// the colour already proposed, mana paid). Answers go through the queries' own Answer* checks,
// so an answer the query does not allow is refused and noted, never forced in.
//
// What a caller must know:
// - Answer(duel) walks the duel's pending queries once, oldest first, and answers each unanswered
//   one it can; the player code then works the answer off on its next update. Call it between
//   duel updates (a test after the step that asks; a headless game every frame).
// - A scripted answer is taken by the first pending query of its player (any player for null)
//   whose kind it fits; the rest wait for theirs. With DEFAULTS the queries no script answers get
//   their default; with WAIT they stay open. Queries of computer players are left to the
//   computer's own answers unless a script names that player.
// - The answerer holds no pointer into the duel between calls except the players and items the
//   caller gave it.
#pragma once

#include "rules/duel/TargetQuery.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace VOR {

class CDuel;
class CPlayer;
class CQueryBase;

// One query the answerer dealt with, for traces and checks.
struct AnsweredQuery {
    CPlayer* player = nullptr;
    QueryKind kind = QUERY_TARGET;
    bool scripted = false;
    bool refused = false;           // the query did not allow the answer (it stays open)
    std::vector<TargetItem> chosen; // a target query's answer
    std::string text;               // a readable line: who chose what
};

class CQueryAnswerer {
public:
    enum Unscripted { WAIT,
                      DEFAULTS };
    explicit CQueryAnswerer(Unscripted unscripted = WAIT) : m_unscripted(unscripted) {}

    // ---- scripted answers ------------------------------------------------------------------------
    void ChooseTargets(CPlayer* player, std::vector<TargetItem> items);
    void ChooseObjects(CPlayer* player, const std::vector<CObject*>& objects);
    void Distribute(CPlayer* player, std::vector<std::pair<TargetItem, int32_t>> shares);
    // A message box: the chosen choices as a mask (bit i: choice i).
    void ChooseAnswers(CPlayer* player, uint32_t mask);
    // A message box without choices (X, how many times) or a number query.
    void ChooseAmount(CPlayer* player, int32_t amount);
    void ChooseColour(CPlayer* player, int32_t colour);
    void PayMana(CPlayer* player, bool paid);
    // The player backs out of its next query (refused where it may not).
    void Cancel(CPlayer* player);
    size_t GetRemaining() const { return m_script.size(); }

    // Answers what it can; returns how many it answered (refusals not counted).
    int32_t Answer(CDuel& duel);
    const std::vector<AnsweredQuery>& GetLog() const { return m_log; }
    void ClearLog() { m_log.clear(); }

    // The default answer of one open query; false when it cannot be given.
    static bool AnswerWithDefault(CQueryBase& query);
    // The default choice of a target query: the first candidates in its order.
    static std::vector<TargetItem> DefaultTargets(const CQueryTarget& query);

private:
    enum ScriptKind { TARGETS,
                      SHARES,
                      MASK,
                      AMOUNT,
                      COLOUR,
                      MANA,
                      CANCEL };
    struct Scripted {
        CPlayer* player = nullptr;
        ScriptKind kind = TARGETS;
        std::vector<TargetItem> items;
        std::vector<std::pair<TargetItem, int32_t>> shares;
        int64_t value = 0;
    };
    static bool fits(const Scripted& answer, QueryKind kind);
    static bool apply(const Scripted& answer, CQueryBase& query);
    void note(CQueryBase& query, bool scripted, bool refused);

    Unscripted m_unscripted;
    std::deque<Scripted> m_script;
    std::vector<AnsweredQuery> m_log;
};

} // namespace VOR
