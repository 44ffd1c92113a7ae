// The results of a network duel: the result position of every team (departures take the duel's
// counter and count it down, the teams still in at the end share the counter's value), the
// host's four result bytes to the session service at the end of a game period, and the rating
// change of a ranked match. The rating is computed and returned, never stored here: keeping it
// belongs to the player data. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace VOR {
class CDuel;
class CTeam;
} // namespace VOR

namespace NET {

// The shell's rating rule for two ratings, the side that lost first: the loser gives up
// K * its expected score and the winner gains the same, K 16 below 3 teams, else 8, on the
// 400-point logistic curve; both rounded to integers.
void UpdateEloRatings(int32_t& loser, int32_t& winner, int32_t teams);

// What the results read of a duel: the counter of result positions and, per team in duel order,
// its position (-1 until assigned), whether it is out, whether it holds a local human or a
// computer player, and its seats (network id, local human, rating).
struct NetResultSeat {
    uint32_t id = 0; // the duel player's unique id, the participant's network id
    bool localHuman = false;
    int32_t rating = 0;
};
struct NetResultTeam {
    int32_t position = -1;
    bool out = false;
    bool holdsLocalOrComputer = false;
    std::vector<NetResultSeat> seats;
};
struct NetResultDuel {
    int32_t counter = 0;
    std::vector<NetResultTeam> teams;
};
// The view of a duel: ratings from the participants' records (the duel set-up copies the
// stored rating into them); seats without a record rate 0.
NetResultDuel NetResultView(const VOR::CDuel& duel);

// Flags the results keep between a duel's start and its end.
struct NetResultFlags {
    bool resultsAssigned = false;
    bool gamePeriodRunning = false;
    bool rankedResultsPending = false;
    bool mentorJoin = false;
};
NetResultFlags& NetResultState();

// What the report and the ratings ask of the session; every empty hook takes the running
// session's answer (the data-distribution layer and the connection provider).
struct NetResultHooks {
    std::function<bool()> isHost;
    std::function<int()> gamePeriodState; // 3 while a game period runs
    std::function<int()> runLevel;        // 3 while joined
    // The provider's end-of-game-period operation; false when the provider has none.
    std::function<bool(const uint8_t* payload, size_t length)> endGamePeriod;
};
NetResultHooks& NetResultHooksTable();

// A departing team without a position takes the counter's value and the counter counts down
// (never below 0); a team that has one keeps it and the counter stays. The position. Over a
// duel the team's human participants' records take the position too.
int32_t NetTakeDeparturePosition(int32_t& counter, int32_t& position);
void NetTakeDeparturePosition(VOR::CTeam& team);

// The game clock a game period starts the duel on: the period's start plus 1000 ms, rounded up to
// a multiple of 40 ms. The started event marks the game period running.
uint32_t NetGamePeriodClock(uint32_t periodStartMs);
uint32_t NetOnGamePeriodStarted(uint32_t periodStartMs);

// Teams without a position take the counter's value (not counted down); every human
// participant's record of a team (kinds 0 and 1) takes the position as its result byte.
void NetAssignPositions(NetResultDuel& view);
// The same over a duel (positions written back into its teams); sets the results-assigned flag,
// and does nothing more without a duel.
void NetAssignResultSlots(VOR::CDuel* duel);
// One result byte per lobby slot 0-3 from the participants' records (0 for an empty slot; slots
// outside 0-3 never reach it).
std::array<uint8_t, 4> NetResultPayload();
// Assigns, then on the host while a game period runs hands the payload to the provider; clears
// the game-period-running flag. True when the payload went.
bool NetReportMatchResults(VOR::CDuel* duel);

// The rating result of a ranked match from the view: sides A and B, their averages through
// UpdateEloRatings (side B as the loser), the local side's new value. Nothing with one team or a
// side whose rating sum is not positive. hostGone: the game flow's chosen state is 6.
std::optional<int32_t> NetComputeMatchRating(const NetResultDuel& view, bool conceded, bool hostGone);
// The game flow's call in a ranked match: nothing (and no longer pending) while joined with a
// mentor join; else only in a ranked match with results pending, which a computed result clears.
std::optional<int32_t> NetUpdateMatchRatings(VOR::CDuel* duel, bool conceded);

// Whether entering the flow state (with the value SetState passes) leaves the duel: state 4, or
// one of the network's end states (4, 6, 8, 11, 15, 16, 21, 24), with value 1.
bool NetFlowStateLeavesDuel(int32_t state, int32_t value);
// The game flow's state changes: in a ranked match the positions and the rating on every
// change; leaving a network duel, by its own leave or by an end state the network imposed,
// reports the positions first, while the duel still stands. The rating, when one was computed.
std::optional<int32_t> NetOnFlowStateChanged(VOR::CDuel* duel, int32_t state, int32_t value, bool networkDuel);

} // namespace NET
