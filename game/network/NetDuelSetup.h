// The network layer's duel set-up: the team layout each network game type plays with, the team
// sizes and starting lives fixed when loading starts, and which of a player's stored ratings a
// game type uses. The set-up is one CDuelConfig the network game owns; the lobby fills its seats.
#pragma once

#include "rules/duel/DuelConfig.h"

#include <cstdint>

namespace NET {

struct NetTeamLayout {
    int32_t layout; // CDuelConfig game type: 0 free-for-all, 1 two-headed, 2 planar
    int32_t teams, teamSize;
};
// The layout of a network game type (2-10); false for any other.
bool NetLayoutForGameType(int32_t gameType, NetTeamLayout& out);
// Layout, team count and team size of the set-up from the game type (others keep the set-up).
void NetSetTeamLayout(VOR::CDuelConfig& config, int32_t gameType);
// At the start of loading: two teams of two for the two-headed types, else one seat a team for
// each of the players (kept within 2 and 4); 30 life in the two-headed types, 20 otherwise.
void NetFixTeamsForLoading(VOR::CDuelConfig& config, int32_t gameType, int32_t netPlayers);
// Which of the five stored ratings a game type uses (0-4), or -1 for one without a rating.
int32_t NetRatingIndex(int32_t gameType);
// The game type whose stored rating (UserOptions::GetRating) a participant of this machine
// carries: planar games share the free-for-all ratings, sealed uses type 9's; -1 (type 6 and
// any other) leaves the participant's rating as it was.
int32_t NetRatingGameType(int32_t gameType);

// Adds a local profile's participant to the lobby: 0, 25 while a participant still waits for a
// seat (on the host, or when checkUnslotted asks), 17 when every seat is taken. The host seats it
// in the first free seat as public and full; a client adds it without a seat. A profile other
// than the main one sits second in its team in a two-headed game.
constexpr int32_t NET_ADD_OK = 0, NET_ADD_FULL = 17, NET_ADD_UNSLOTTED = 25;
int32_t NetAddLocalPlayer(int32_t profileSlot, bool invited, bool checkUnslotted, bool host, bool mainProfile, bool twoHeaded);

} // namespace NET
