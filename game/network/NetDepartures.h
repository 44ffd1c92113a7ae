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

struct qvDDMember;
struct qvDDPlayerRecord;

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

// The notice the duel shows: the text of the raised notice's key completed with the name ("%s"
// in the text takes it, else it follows the text), for NET_DEPARTURE_NOTICE_MS from when it was
// taken. Taking it clears both flags (the front end's part); a notice raised while another shows
// replaces it. Null when none shows at nowMs.
struct NetDuelNotice {
    const char* key = nullptr;
    std::wstring text;
    uint32_t fromMs = 0;
};
const NetDuelNotice* NetUpdateDuelNotice(uint32_t nowMs, const std::function<std::wstring(const char* key)>& textOf);

struct NetDepartureHooks {
    // The name of the computer persona a taken-over player plays with; empty keeps its name.
    std::function<std::wstring(const VOR::CPlayer& player)> personaName;
    // A script flag of the front end raised ("ai_takeover_happened"); empty: NetUserProperties.
    std::function<void(const char* flag)> raiseFlag;
    // A player left the running duel (taken out or not): the combat presentation lets go of it.
    std::function<void(const VOR::CPlayer& player)> playerLeft;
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
// The session says a player is leaving (its machine left): a remote human's departure is noted
// at once, as NetNoteDeparture decides it (a record taken over lets go of the session player
// now; one that goes keeps it until the player's destruction frees it), and NetNoteDeparture
// answers the same decision from then on. Computers, this machine's records, and departures
// outside a duel or during a migration wait for the destruction. The record of the player, or
// null when it has none.
NetPlayerInfo* NetOnPlayerLeaving(const qvDDPlayerRecord* player);
// The session moved a player to another machine: voice chat forgets it, and in a duel a remote
// participant's departure is noted once as above, a computer's too. The record, or null.
NetPlayerInfo* NetOnPlayerTransferred(const qvDDPlayerRecord* player);
size_t NetPendingDepartureCount();
void NetClearDepartures(); // the notes and the notices

// Takes a departed player out of the running duel: unless keepObjects, a response window it held
// restarts for the others, its open queries are closed, its objects removed, it is marked out of
// the game and an attack or block declaration it was making is finished; a team not out before
// checks its loss and the duel its end, and takes a result position when it has none. Either way
// the player counts as finished with both combat damage steps and the playerLeft hook is told.
// False (nothing done) when the duel is over.
bool NetRemoveDepartedPlayer(VOR::CDuel& duel, VOR::CPlayer& player, bool keepObjects);
// Cancels each of the player's open queries (a human's cancel outside its own turn counts towards
// the cancelled-query hint) and lets the player's service release them; the number cancelled.
int NetCloseOpenQueries(VOR::CPlayer& player);
// Hands a departed player's seat to the computer opponent (on the host; a client only renames
// it): the persona's name, unique among the duel's names, the taken-over notice and
// "ai_takeover_happened". False when the player was a computer already or the duel is over.
bool NetTakeOverDepartedPlayer(VOR::CDuel& duel, VOR::CPlayer& player, bool host);
// Every team not out that holds neither a local human nor a computer (remote humans only) is
// eliminated; the number eliminated.
int NetEliminateRemainingTeams(VOR::CDuel& duel);

// A departure the duel cannot take in at once (the host lost without a migration, the session
// closed on a client, a participant whose creation failed) asks the duel's next frame to settle:
// the participants of gone members leave, the teams of remote humans only are eliminated (when
// asked) and the duel does its idle work. NetHandleDepartures carries it out.
void NetRequestSettle(bool removeDisconnected, bool eliminateRemote);
bool NetSettlePending();

// A member is gone when the layer removed it, marked it dropped, or it is unreachable; a
// participant without a session player, or whose session player has no member, is gone too.
bool NetMemberDisconnected(const qvDDMember* member);
// NetRemoveDepartedPlayer (keeping the objects with the AI-takeover setting) for the duel player
// of every participant whose member is gone (a local participant: this machine's member); the
// number taken out.
int NetRemoveDisconnectedPlayers(VOR::CDuel& duel);
// A participant's session player went. Its seat finds it by its network id, so the seat's link
// goes with the record. On a client whose session already closed in the duel (pending end state
// 6) and that keeps at most one other participant, the duel's next frame eliminates the teams of
// remote humans only and settles.
void NetDetachDepartedPlayer(const NetPlayerInfo& record);
// Lets the duel settle after a departure: its idle work, unless it is over.
void NetSettleDuelAfterDeparture(VOR::CDuel& duel);

// ---- session events --------------------------------------------------------------------------
// The game clock the running game period started the duel on (NetOnGamePeriodStarted of the
// results), 0 before one.
uint32_t NetGamePeriodClockMs();
// The session closed: end state 4 on the host or after a voluntary leave, else 6; a migration
// under way is abandoned; a client's duel ends through the game flow (in the duel, once its frame
// is done); joinable again and mode 0.
void NetOnSessionClosed();
// This machine's session player could not be created: the create-failed notice and end state 6
// (on the host in a duel the duel settles first).
void NetOnPlayerCreateFailed();
// The host fell silent and no migration can run: in a duel the gone members' participants leave,
// the teams of remote humans only are eliminated and the duel settles; outside one the game
// flow ends at once; end state 6 either way (unless one is pending).
void NetEndAfterHostLost();
// The session events of this file go to the layer: game period started, session closed, player
// create failed, player leaving, player transferred.
void NetInstallDepartureHandlers();

// ---- host migration --------------------------------------------------------------------------
// The migration flags a duel plays with: 0x4 (migrate only with two candidates) when no
// computer participant plays and the take-over is off, else 0x2 (whenever possible).
uint32_t NetDuelMigrationFlags();
// Sets them on the layer and the session (at the duel's start).
void NetApplyDuelMigrationFlags();
// Back in the lobby a session that migrated only with two candidates does not migrate: flag 0x4
// becomes 0x1 (on the layer and the session). Nothing else changes.
constexpr uint32_t NET_MIGRATE_NEVER = 0x1;
void NetApplyLobbyMigrationFlags();
// The migration's start: the mode is remembered and the game waits in mode 7; the seats of the
// host that went are remembered, to be taken over or taken out when the migration ends.
void NetOnMigrationStarted();
int32_t NetModeBeforeMigration();
// Its end, by the layer's migration state: 12 (this machine is the new host) runs
// NetBecomeHost; 13 (a client of the new host) restores the remembered mode and continues.
// Either way the old host's seats (and departures that came during the migration) are carried
// out as departures first, and the layer's migration returns to state 0 after (a later host may
// go too).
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
