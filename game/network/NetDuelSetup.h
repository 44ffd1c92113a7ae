// The network layer's duel set-up: the team layout each network game type plays with, the team
// sizes and starting lives fixed when loading starts, and which of a player's stored ratings a
// game type uses. The set-up is one CDuelConfig the network game owns; the lobby fills its seats.
#pragma once

#include "rules/duel/DuelConfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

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

struct qvDDMember;
struct qvDDMessageInfo;

namespace NET {

struct NetPlayerInfo;

// ---- The match: the network duel set-up, the start of loading and the rematch ---------------
// The set-up record every machine fills from the participants when loading starts, and what the
// host decided for the match: the starting team and the duel seed (drawn when the session is
// created and again for a rematch), and the two set-up bytes Local Spec carries.
struct NetMatchRecord {
    uint32_t seed = 0;
    bool seedDecided = false, seedTaken = false; // the duel takes the seed once (TakeHostSeed)
    int32_t startingTeam = 0;
    uint8_t setupByte = 0, setupByte2 = 0;
    uint8_t clientId[16] = {}; // the metrics client id sent or received with Start Loading
    uint8_t guid[8] = {};
    bool specReceived = false;     // a client took the host's Local Spec
    bool rematchRequested = false; // the game flow returned to the lobby after a duel
    bool rematchPending = false;   // the rematch waits for every player to be back
};
NetMatchRecord& NetMatch();
VOR::CDuelConfig& NetDuelConfig();
// Cleared when the lobby flags are reset and at shut-down.
void NetClearDuelSetup();

// What the match asks of the program: the duel's loading once every seat is written (the
// record is NetDuelConfig(), the seed NetMatch().seed); headless peers build the duel there and
// call NetMarkLocalPlayersLoaded.
struct NetMatchHooks {
    std::function<void()> loadDuel;
    std::function<void()> contentMissing; // the host's packs are not all here: change deck
};
NetMatchHooks& NetMatchHooksTable();

// The four slots back to type 8, their occupants cleared; teams 0 0 1 1 two-headed, else 0 1 2 3.
void NetResetLobbySlots(bool twoHeaded);
// Team and seat of every seated participant: free-for-all one team a slot in slot order,
// two-headed slots 0/1 and 2/3.
void NetAssignTeams();
// One participant into its team and seat of the set-up.
void NetWriteSeat(const NetPlayerInfo& player);
// The name a participant's seat plays under: a computer participant's is its deck's persona's
// localised name (NetLobbyScriptHooks::personaName), else its own, else NET_COMPUTER_SEAT_NAME.
constexpr const wchar_t* NET_COMPUTER_SEAT_NAME = L"Computer";
std::wstring NetSeatName(const NetPlayerInfo& player);
// The start of loading on every machine: mode 4, every seat written, teams and lives by game
// type, then the duel's loading (only with a main local participant).
void NetStartLoading();
// The host starts the match from the lobby: mode 2 and every peer's deck information asked for.
void NetStartMatch();
// The host's mode-3 step: teams, Local Spec and Start Loading to every member,
// then the start of loading here.
void NetHostStartLoading();
// The game flow's return to the lobby after a duel (mode 1's step completes it): a player
// match prepares a rematch, a ranked one leaves.
void NetRequestRematch();
void NetPrepareRematch();
// Mode 1's step: the rematch bookkeeping.
void NetLobbyStep();
// A client's Start Loading held for the Local Spec or a seat still unknown (the lobby's messages
// may arrive in any order): the loading starts once everything is here. Each frame in modes 1
// and 2; nothing on the host or without a held one.
void NetTryHeldLoading();

// Senders (host only; the number of messages queued).
int NetSendLocalSpec(qvDDMember* member);
int NetSendStartLoadingGame();
int NetSendContentSpec(const NetPlayerInfo& player);
int NetSendSlotTypeToAll(int32_t slot, int32_t type);
int NetSendGameTypeToAll();
// The participant's seat to every remote member (255: none).
int NetSendSlotAssignment(const NetPlayerInfo& player);
// The seats of every seated participant to one member (a new joiner).
int NetSendSeatsTo(qvDDMember* member);

// The host's lobby key writers (nothing off the host). Two-headed: type 5, "2HG_4_PLAYER", shown.
// Free-for-all and planar (joined only): the type of the session's current maximum of players
// (2/3/4, planar 7/8/9) with its "GAME_TYPE" text, sent to the peers when it changed. The refresh
// runs the writer of the lobby's kind (none for the others) and resends this machine's details.
void NetSetLobbyGameType2HG();
void NetSetLobbyGameTypeFFA();
void NetSetLobbyGameTypePlanar();
void NetRefreshLobbyGameType();
void NetShowServer(bool shown);
// Every local participant toggles between not ready (2) and ready (3).
void NetToggleReady();
// The host takes the kick target (a participant with a session player) out of the session: a
// peer's session player goes with the dropped mark, which ends the game there with state 16; a
// seat whose kick was pending then takes the type its action asked for. False when nothing was
// kicked.
bool NetKickSelectedMember();
// Opens the storefront's invitation for the profile of the local participant (-1: the main
// one, 0), unless that profile is a guest's. No overlay runs to choose from, so while this
// machine is in a lobby every storefront friend not in it yet is invited (their storefronts
// report a join request). False when nothing opened.
bool NetInviteFriend(int32_t localIndex = -1);
// The same, saying what came of it: how many friends were invited, or one of these.
constexpr int32_t NET_INVITE_NO_PROFILE = -1; // no profile of that participant, or a guest's
constexpr int32_t NET_INVITE_NOT_LISTED = -2; // this machine is in no lobby of the storefront
int32_t NetInviteFriends(int32_t localIndex = -1);
// While joined: the participants fill the session's current maximum (true when not joined).
bool NetAllSlotsFull();

// The lobby's script properties this layer sets ("friend_team_mate_joined"), by key.
std::map<std::string, int32_t>& NetUserProperties();
// Exchanges two seats' occupants (each takes its new seat's team and place, its wish to switch
// met); slots outside 0-3 change nothing. The host tells the peers with NetSendSwitchSlots.
void NetSwapSlots(int32_t a, int32_t b);
int NetSendSwitchSlots(int32_t a, int32_t b);
// Host: the first participant that asked to switch teams (and is the only human at its machine)
// exchanges seats with the next such one on another team, or else takes the first free public
// seat of another team.
void NetSwitchTeams();
// A computer participant of this machine in the slot (the occupant already there when it has
// one); in a session it gets its session player. Removal frees the seat and that player.
NetPlayerInfo* NetAddComputerPlayer(int32_t slot);
void NetRemoveComputerPlayer(int32_t slot);
// What the return to the menus asks of the front end: script events (category, name) and the
// menus pushed, in order.
struct NetMenuHooks {
    std::function<void(const char* category, const char* name)> raiseEvent;
    std::function<void(const char* menu)> pushMenu;
    // Runs a function of a menu script object ("user", "show_force_deck_change_dialog").
    std::function<void(const char* object, const char* function)> callScript;
    // Reads a bool of the menus' user properties ("quick_match"); empty: the network game's own
    // property table is read instead.
    std::function<bool(const char* property)> userFlag;
    // Sets one ("previously_in_multiplayer_session"); empty: the network game's own table.
    std::function<void(const char* property, bool value)> setUserFlag;
};
NetMenuHooks& NetMenuHooksTable();
// A bool of the menus' user properties set by the network game: through the menus' hook, else in
// NetUserProperties (1 or 0).
void NetSetUserFlag(const char* property, bool value);
// After a network duel: the seats' types follow their occupants, the rematch marks clear, a
// client's participants are back to status 1, and the multiplayer menu opens, then the menu of
// the first of the properties "create_match", "quick_match", "find_match" set, then (a player
// match still joined) the lobby.
void NetReturnToMultiplayerMenus();
// The network layer's share of the application's shut-down: leaves a session, and clears the
// duel set-up, the participants, the seats and the properties.
void NetShutdown();

// The handlers of the match's messages, and their installation.
int NetOnStartLoading(const qvDDMessageInfo& info);
int NetOnLocalSpec(const qvDDMessageInfo& info);
// On a Local Spec: in the two-headed layout the main local player's profile slot takes the
// local-player number 0 (its first mark set to 0 when it holds another). True when it changed.
bool NetResetMainPlayerNumber();
// The first of the eight profile slots whose first local-player-number mark is the number (-1
// none, or no player data).
constexpr int32_t NET_PROFILE_SLOTS = 8;
int32_t NetProfileSlotWithNumber(int32_t number);
int NetOnContentSpec(const qvDDMessageInfo& info);
int NetOnSlotType(const qvDDMessageInfo& info);
int NetOnGameType(const qvDDMessageInfo& info);
void NetInstallMatchMessages();
// Content Spec's finding: false when the host's packs are not all present here.
bool NetContentMatchesHost();

} // namespace NET
