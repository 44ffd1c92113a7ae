// Participants who leave a running duel. When a remote participant's session player goes while
// the duel plays, its seat is either handed to this machine's computer opponent (the AI-takeover
// setting, or a computer participant: the seat keeps playing under its persona's name) or taken
// out of the duel (its objects removed, marked out of the game, its team's loss checked and a
// result position taken). The session's event only notes the departure; the duel's frame
// carries it out, so the rules never change inside a network handler. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace VOR {
class CDuel;
class CPlayer;
} // namespace VOR

namespace NET {

struct NetPlayerInfo;

// What the duel's notice display reads: the name of the last participant the computer took over
// or of the last remote human who left without a take-over, each with its flag (the front end
// clears them), and whether no remote human is left.
constexpr uint32_t NET_DEPARTURE_NOTICE_MS = 3000;
struct NetDepartureNotices {
    std::wstring takenOverName;
    bool takenOver = false;
    std::wstring leftName;
    bool playerLeft = false;
    bool noRemoteHumanLeft = false;
};
NetDepartureNotices& NetDepartureState();
// The text key of the notice to show ("NETWORK_PLAYER_TAKEN_OVER" before
// "NETWORK_PLAYER_LEFT_DUEL") and the name it is completed with; null when neither flag is set.
const char* NetDepartureNoticeKey(std::wstring* name = nullptr);

struct NetDepartureHooks {
    // The name of the computer persona a taken-over player plays with; empty keeps its name.
    std::function<std::wstring(const VOR::CPlayer& player)> personaName;
    // A script flag of the front end raised ("ai_takeover_happened"); empty: NetUserProperties.
    std::function<void(const char* flag)> raiseFlag;
};
NetDepartureHooks& NetDepartureHooksTable();

// The session player of a remote participant went while a duel runs (modes 6, 8 and 9). True
// when the participant's record stays, taken over: on the host it becomes this machine's
// computer participant, on a client a remote computer one (the host plays it from now on). False
// when the record is to be freed: the seat leaves the duel. Either way the duel's next frame
// handles the seat (NetHandleDepartures). Outside a duel false, and nothing is noted.
bool NetNoteDeparture(NetPlayerInfo& record);
// Carries out the departures noted since the last call on the duel's players with their
// network ids; the number handled.
int NetHandleDepartures(VOR::CDuel& duel);
size_t NetPendingDepartureCount();
void NetClearDepartures(); // the notes and the notices

// Takes a departed player out of the running duel: unless keepObjects, its open decisions are
// closed, its objects removed and it is marked out of the game; a team not out before checks its
// loss and the duel its end, and takes a result position when it has none. Either way the
// player counts as finished with both combat damage steps. False (nothing done) when the duel is
// over.
bool NetRemoveDepartedPlayer(VOR::CDuel& duel, VOR::CPlayer& player, bool keepObjects);
// Hands a departed player's seat to the computer opponent (on the host; a client only renames
// it): the persona's name, unique among the duel's names, the taken-over notice and
// "ai_takeover_happened". False when the player was a computer already or the duel is over.
bool NetTakeOverDepartedPlayer(VOR::CDuel& duel, VOR::CPlayer& player, bool host);
// Every team not out that holds neither a local human nor a computer (remote humans only) is
// eliminated; the number eliminated.
int NetEliminateRemainingTeams(VOR::CDuel& duel);

// ---- host migration --------------------------------------------------------------------------
// The migration's start: the mode is remembered and the game waits in mode 7.
void NetOnMigrationStarted();
int32_t NetModeBeforeMigration();
// Its end, by the layer's migration state: 12 (this machine is the new host) runs
// NetBecomeHost; 13 (a client of the new host) restores the remembered mode and continues.
void NetOnMigrationEnded(int32_t migrationState);
// This machine hosts from now on: its participants take status 6, every remote computer
// participant becomes this machine's (its seat handed to the computer opponent in the duel's next
// frame) and the game goes to mode 8, where the new host waits for everyone to play and then
// resynchronises. Without any participant the game ends instead (8 on a host, 6 on a client).
// False when it ended.
bool NetBecomeHost();
// A client of the new host: without a duel it leaves; with one participant left the game ends
// (8 on a host, 6 on a client); otherwise it plays on in the restored mode.
void NetContinueAsClient();

} // namespace NET
