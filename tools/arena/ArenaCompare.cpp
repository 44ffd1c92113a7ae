/*
 * Drives PlayGame through its decision hook. A first run records the note of each executed
 * decision; then one replay for each compared decision finds its place by the note's index,
 * switches the team's row just before it and back just after, and ends the game early by returning
 * false. The tallies are made from the recorded winner and the replay's.
 */
#include "tools/arena/ArenaCompare.h"

#include "rules/duel/Duel.h"

namespace arena {

Comparison CompareRows(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig, int32_t team,
                       int32_t otherRow)
{
    Comparison out;
    out.team = team;
    out.otherRow = otherRow;
    for (int32_t seat = 0; seat < t.players; ++seat) {
        const Policy& policy = t.policies[size_t(game.policyOfSeat[size_t(seat)])];
        // With two searching seats in the team the later seat's row stands, as it does in
        // PlayGame, which sets the team's row seat by seat.
        if (TeamOfSeat(t, seat) == team && policy.kind == Kind::SEARCH) out.ownRow = policy.row;
    }
    std::vector<DecisionNote> base;
    GameHooks record;
    record.executed = [&](VOR::CDuel&, const DecisionNote& note) {
        base.push_back(note);
        return true;
    };
    const GameResult played = PlayGame(t, game, generalConfig, &record);
    if (!played.error.empty()) {
        out.error = played.error;
        return out;
    }
    out.baseWinner = played.winnerTeam;
    for (const DecisionNote& own : base) {
        if (own.team != team || own.index == 0) continue;
        ComparedDecision compared;
        compared.own = own;
        compared.ownWinner = played.winnerTeam;
        bool reached = false;
        GameHooks replay;
        replay.executed = [&](VOR::CDuel& duel, const DecisionNote& note) {
            // For the decision with index 5, notes 0 to 3 pass unchecked, note 4 is compared and
            // switches the row, and note 5 is the other row's answer.
            if (note.index < own.index - 1) return true;
            if (note.index == own.index - 1) {
                // The replay stands where the base game stood: the other row takes the next decision.
                if (note.text != base[size_t(note.index)].text) return false;
                reached = true;
                duel.SetTeamDifficulty(team, otherRow);
                return true;
            }
            if (note.index == own.index) {
                compared.other = note;
                // The next decision fell to another team, so the position was not the same after
                // all and the replay counts as diverged.
                if (note.team != team) {
                    reached = false;
                    return false;
                }
                compared.differs = note.text != own.text;
                duel.SetTeamDifficulty(team, out.ownRow);
                // Going on after the same choice would only repeat the base game, so the replay
                // stops there.
                return compared.differs;
            }
            return true;
        };
        const GameResult again = PlayGame(t, game, generalConfig, &replay);
        compared.diverged = !reached;
        if (compared.diverged) {
            ++out.diverged;
        } else if (compared.differs) {
            ++out.differing;
            // An unfinished replay has no winner and so counts as not won: worse if the base game
            // was won, alike if it was not.
            compared.otherWinner = again.finished ? again.winnerTeam : -1;
            const bool ownWon = played.winnerTeam == team;
            const bool otherWon = compared.otherWinner == team;
            if (otherWon && !ownWon) ++out.otherBetter;
            else if (ownWon && !otherWon) ++out.otherWorse;
            else ++out.alike;
        }
        out.decisions.push_back(compared);
    }
    return out;
}

} // namespace arena
