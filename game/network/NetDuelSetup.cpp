// Team layouts, loading-time team sizes and lives, and rating choice by network game type.
#include "game/network/NetDuelSetup.h"

#include "engine/net/DataDist.h"
#include "engine/net/NAL.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetSlotScript.h"
#include "game/network/NetVoice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace NET {

// Turns a game type into a layout, a team count and a team size: type 3 gives four free-for-all
// teams of one, type 5 two teams of two. The count is the layout's full size, which
// NetFixTeamsForLoading later cuts to the participants present. An unlisted type returns false and
// leaves out untouched.
bool NetLayoutForGameType(int32_t gameType, NetTeamLayout& out)
{
    switch (gameType) {
    case 2:
    case 3:
    case 4: out = {VOR::GAME_TYPE_FREE_FOR_ALL, 4, 1}; return true;
    case 5:
    case 6: out = {VOR::GAME_TYPE_TWO_HEADED, 2, 2}; return true;
    case 7:
    case 8:
    case 9: out = {VOR::GAME_TYPE_PLANAR, 4, 1}; return true;
    case 10: out = {VOR::GAME_TYPE_FREE_FOR_ALL, 2, 1}; return true;
    default: return false;
    }
}

// Both loading paths call this before NetAssignTeams, which reads config.gameType to choose
// between pairs and single seats. An unknown game type changes nothing, so a layout set earlier
// stays in place.
void NetSetTeamLayout(VOR::CDuelConfig& config, int32_t gameType)
{
    NetTeamLayout l{};
    if (!NetLayoutForGameType(gameType, l)) return;
    config.gameType = l.layout;
    config.teamCount = l.teams;
    config.SetAllTeamSizes(int8_t(l.teamSize));
}

// Fits the team count to the participants: three players of type 4 give three teams of one at 20
// life, none or one still gives two teams, and five would give four. Types 5 and 6 ignore
// netPlayers and take two teams of two at 30 life. Teams beyond teamCount keep the life they had.
void NetFixTeamsForLoading(VOR::CDuelConfig& config, int32_t gameType, int32_t netPlayers)
{
    if (gameType < 2 || gameType > 10) return;
    const bool twoHeaded = gameType == 5 || gameType == 6;
    config.teamCount = twoHeaded ? 2 : std::clamp(netPlayers, 2, 4);
    config.SetAllTeamSizes(int8_t(twoHeaded ? 2 : 1));
    for (int32_t t = 0; t < config.teamCount; ++t) config.teams[size_t(t)].startingLife = twoHeaded ? 30 : 20;
}

// Free-for-all and planar types with the same number of players share a rating, so 3 and 8 both
// give 1. Type 6 has a layout but no rating here and gives -1, as do types out of range, so test
// the result before indexing with it.
int32_t NetRatingIndex(int32_t gameType)
{
    switch (gameType) {
    case 2:
    case 7: return 0;
    case 3:
    case 8: return 1;
    case 4:
    case 9: return 2;
    case 5: return 3;
    case 10: return 4;
    default: return -1;
    }
}

// Folds the planar types onto their free-for-all counterparts. The result is not a plain game
// type: 9 is returned for input 10, while input 9 gives 4.
int32_t NetRatingGameType(int32_t gameType)
{
    switch (gameType) {
    case 2:
    case 7: return 2;
    case 3:
    case 8: return 3;
    case 4:
    case 9: return 4;
    case 5: return 5;
    case 10: return 9;
    default: return -1;
    }
}

// The host seats the new participant at once in the first free slot. A client creates it with seat
// -1 after checking that some slot is free, and no slot is changed on its side.
int32_t NetAddLocalPlayer(int32_t profileSlot, bool invited, bool checkUnslotted, bool host, bool mainProfile, bool twoHeaded)
{
    if (host || checkUnslotted)
        for (const NetPlayerInfo* p : NetPlayerList())
            if (p->lobbySlot == -1) return NET_ADD_UNSLOTTED;
    int32_t seat = -1;
    auto& slots = LobbySlots();
    if (host) {
        for (LobbySlot& s : slots)
            if (!s.occupied) {
                // The slot is claimed before the participant exists because Init needs the seat's
                // index. Until Init returns and the pointer is stored below, the slot is occupied
                // with a null occupant.
                s.occupied = true;
                SetLobbySlotType(SLOT_PUBLIC_FULL, s);
                seat = s.index;
                break;
            }
        if (seat < 0) return NET_ADD_FULL;
    } else {
        bool free = false;
        for (const LobbySlot& s : slots) free = free || !s.occupied;
        if (!free) return NET_ADD_FULL;
    }
    NetPlayerInfo* p = NetPlayerInfo::Init(profileSlot, NET_LOCAL_HUMAN, nullptr, invited ? 1 : 0, seat);
    if (seat >= 0) slots[size_t(seat)].occupant = p;
    NetSetNetState(*p, 1);
    // In the two-headed layout a profile other than the main one takes the second place. This is
    // provisional: NetAssignTeams writes playerIndex again from the slot.
    p->playerIndex = twoHeaded && !mainProfile ? 1 : 0;
    if (const INetPlayerData* data = NetPlayerData(); data && data->HasProfile(profileSlot)) {
        p->isGuest = data->IsGuest(profileSlot) ? 1 : 0;
        NetRefreshOptions(*p); // the rating of the game type (types without one leave it as it was)
    }
    return NET_ADD_OK;
}

} // namespace NET

// ---- The match ------------------------------------------------------------------------------

namespace NET {

namespace {

// The rating of this machine's participants follows the game type: their details go out again.
void SendLocalDetailsForGameType()
{
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        NetRefreshOptions(*p);
        // Options are refreshed for a participant without a session player as well, but there is
        // nothing to send for it yet.
        if (p->ddPlayer) NetSendPlayerDetails(*p);
    }
}

// Shared by both sides of a match. The host decides the seed and a client copies it from the Local
// Spec; the starting team reaches a client with Start Loading. The rematch flags in it drive
// NetLobbyStep.
NetMatchRecord s_match;
// A client's Start Loading that came before what it needs (the Local Spec, every seat's
// participant and deck): held until those are here.
bool s_loadHeld = false;
// Has meaning only while s_loadHeld is set. A second Start Loading that arrives before loading
// begins replaces it.
NetStartLoadingRecord s_heldLoad;
// Layout, team sizes and seats of the duel being set up. On a client the Local Spec fills in the
// layout, which SeatsKnown counts against, and NetStartLoading then rebuilds it from the game type
// and the seated participants.
VOR::CDuelConfig s_config;
NetMatchHooks s_matchHooks;
// Set when the newest Content Spec names content this machine lacks. NetTryHeldLoading does not
// load while it is set; a later spec that matches, or NetClearDuelSetup, clears it.
bool s_contentMismatch = false;

// Null is accepted and gives false, so RemoteMembers passes over a participant whose lookup finds
// no member.
bool Remote(const qvDDMember* m) { return m && !(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED)); }

// The distinct members of the remote participants.
std::vector<qvDDMember*> RemoteMembers()
{
    // Participants at one machine share a member. Without the duplicate check a broadcast would
    // reach that machine once per participant; three remote participants on two machines give two
    // entries.
    std::vector<qvDDMember*> out;
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (IsLocalKind(p->kind)) continue;
        qvDDMember* m = NetGetPlayerHandle(*p);
        if (Remote(m) && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
    return out;
}

// One whole message of a game class to a member; the data is copied from byte 2 (fixed
// classes) or 4.
bool SendTo(int index, qvDDMember* member, const uint8_t* message, size_t length)
{
    return NetSendToMember(index, member, message, length);
}

// Returns the number of members sent to. Zero can mean that there is no remote member as well as
// that the sends failed.
int SendToAll(int index, const uint8_t* message, size_t length)
{
    int sent = 0;
    for (qvDDMember* m : RemoteMembers()) sent += SendTo(index, m, message, length) ? 1 : 0;
    return sent;
}

// The match-settings record of Start Loading: the starting team and the lobby's selectors.
void WriteMatchSettings(uint8_t out[8])
{
    // Bytes 4 to 7 go out as zero. The starting team is cut to two bits, 0 to 3, and
    // ApplyMatchSettings cuts it the same way on arrival.
    std::memset(out, 0, 8);
    out[0] = uint8_t(s_match.startingTeam & 3);
    out[1] = uint8_t(NetGameType);
    out[2] = uint8_t(NetMatchType);
    out[3] = uint8_t(NetSetType);
}

// A selector out of range is ignored and this machine's value stays: a type byte of 12 changes
// nothing, 10 is taken. This must run before NetStartLoading, which picks the layout from
// NetGameType and sets the turn flag from startingTeam.
void ApplyMatchSettings(const uint8_t in[8])
{
    s_match.startingTeam = in[0] & 3;
    if (in[1] >= 2 && in[1] <= 10) NetGameType = in[1];
    if (in[2] <= 1) NetMatchType = in[2];
    if (in[3] == 1 || in[3] == 2) NetSetType = in[3];
}

// A participant of this machine's profile, and a profile slot that holds the local-player number
// 0 (the main local player; NetResetMainPlayerNumber gives it in the two-headed layout).
bool HasMainLocalPlayer()
{
    // A machine with computer participants alone gives false. Without the profile data a local
    // human is enough; with it, some profile slot must also hold number 0.
    bool human = false;
    for (const NetPlayerInfo* p : NetLocalPlayerList()) human = human || p->kind == NET_LOCAL_HUMAN;
    if (!human) return false;
    const INetPlayerData* data = NetPlayerData();
    return !data || NetProfileSlotWithNumber(0) >= 0;
}

} // namespace

NetMatchRecord& NetMatch() { return s_match; }
VOR::CDuelConfig& NetDuelConfig() { return s_config; }
NetMatchHooks& NetMatchHooksTable() { return s_matchHooks; }

// Resets the decisions but not the whole match record: the seed value, the setup bytes and the ids
// keep their old contents. Dropping the held Start Loading keeps it from starting once a later
// Local Spec arrives.
void NetClearDuelSetup()
{
    s_config.Clear();
    s_match.seedDecided = s_match.seedTaken = false;
    s_match.specReceived = false;
    s_match.rematchRequested = s_match.rematchPending = false;
    s_loadHeld = false;
    NetClearPendingSeats();
    s_contentMismatch = false;
}

bool NetContentMatchesHost() { return !s_contentMismatch; }

// The two-headed layout pairs neighbouring slots: 0 and 1 are team 0, 2 and 3 are team 1.
// Otherwise a slot is its own team. The index is written after the reset because other functions
// use it to get from a slot back to its place in the array.
void NetResetLobbySlots(bool twoHeaded)
{
    auto& slots = LobbySlots();
    NetSlots().twoHeaded = twoHeaded;
    for (int i = 0; i < 4; ++i) {
        LobbySlot& s = slots[size_t(i)];
        ResetLobbySlot(s);
        s.index = i;
        s.team = twoHeaded ? i / 2 : i;
        s.kickPending = false;
        s.pendingAction = 0;
    }
}

// Turns lobby seats into duel seats in slot order, so peers with the same seating reach the same
// teams. In the two-headed layout slot 3 is team 1, player 1. Otherwise empty slots are closed up:
// with slots 0 and 2 taken, their occupants get teams 0 and 1. The layout must be in s_config
// already.
void NetAssignTeams()
{
    const bool twoHeaded = s_config.gameType == VOR::GAME_TYPE_TWO_HEADED;
    int32_t team = 0;
    for (LobbySlot& s : LobbySlots()) {
        NetPlayerInfo* p = s.occupied ? s.occupant : nullptr;
        if (!p) continue;
        if (twoHeaded) {
            p->teamIndex = s.index / 2;
            p->playerIndex = s.index % 2;
        } else {
            p->teamIndex = team++;
            p->playerIndex = 0;
        }
    }
}

std::wstring NetSeatName(const NetPlayerInfo& p)
{
    if (p.kind != NET_LOCAL_AI && p.kind != NET_REMOTE_AI) return p.name;
    // A computer participant plays under its deck's persona, which every peer finds alike from
    // the deck; without one under the participant's own name, else a fixed one.
    const uint32_t deck = p.state ? p.state->deckUid : NET_NO_DECK_UID;
    const auto& persona = NetLobbyScriptHooksTable().personaName;
    std::wstring name = deck != NET_NO_DECK_UID && persona ? persona(int32_t(deck)) : std::wstring();
    if (name.empty()) name = p.name;
    return name.empty() ? std::wstring(NET_COMPUTER_SEAT_NAME) : name;
}

// Needs the indexes from NetAssignTeams; one out of range writes nothing. The team takes the name
// of the first seat written to it, so the team records must be cleared beforehand or a name from
// the previous duel would stay.
void NetWriteSeat(const NetPlayerInfo& p)
{
    if (p.teamIndex < 0 || p.teamIndex >= VOR::CDuelConfig::MAX_TEAMS || p.playerIndex < 0 ||
        p.playerIndex >= VOR::CDuelConfig::MAX_TEAM_SIZE)
        return;
    VOR::CDuelTeamRecord& team = s_config.teams[size_t(p.teamIndex)];
    team.turnFlag = p.teamIndex == s_match.startingTeam ? 1 : 0;
    team.startingLife = NetGameType == 5 ? 30 : 20;
    VOR::CDuelPlayerSlot& seat = team.slots[size_t(p.playerIndex)];
    // The seat is replaced whole so that nothing of an earlier occupant, such as the computer
    // flag, survives. The name is then cut to 128 wide characters.
    seat = VOR::CDuelPlayerSlot{};
    seat.name = NetSeatName(p).substr(0, 128);
    if (team.name.empty()) team.name = seat.name;
    switch (p.kind) {
    case NET_LOCAL_HUMAN: seat.kind = VOR::PLAYER_KIND_LOCAL_HUMAN; break;
    case NET_LOCAL_AI: seat.kind = VOR::PLAYER_KIND_COMPUTER; break;
    // A peer's computer participant is a remote seat on this machine, and the computer flag is
    // what tells it from a remote human.
    case NET_REMOTE_AI:
        seat.kind = VOR::PLAYER_KIND_REMOTE_HUMAN;
        seat.computer = true;
        break;
    default: seat.kind = VOR::PLAYER_KIND_REMOTE_HUMAN; break;
    }
    if (p.state) seat.deckName = p.state->deckName;
}

// Host and clients enter loading here, from NetHostStartLoading and NetTryHeldLoading. Changing
// the mode early also ends the acceptance of further Start Loading messages, which are taken in
// the lobby and deck collection modes only.
void NetStartLoading()
{
    DDSetOption(0, 20, 21);
    if (DDIsHost()) qv_Steam_SetLobbyData("GAME_STATE", "IN_GAME");
    NetSetGameMode(NET_MODE_LOADING);
    NetSetPendingEndState(0);
    // The new duel's opening hands are decided afresh, and its ready points counted afresh (the
    // last match's counters, kept notices and marks say nothing of this duel).
    NetMulligans().Reset();
    NetReadyForResolution().Clear();
    for (NetPlayerInfo* p : NetPlayerList())
        if (p->state) p->state->readyForResolution = 0;
    // The seats are written afresh: team names and flags come from the participants.
    for (VOR::CDuelTeamRecord& t : s_config.teams) t = VOR::CDuelTeamRecord{};
    // The order matters from here: assignment reads the layout, NetWriteSeat reads the assigned
    // indexes, and NetFixTeamsForLoading comes last to replace the full team count with that of
    // the seated participants. Three seated players of type 4 go from four teams to three.
    NetSetTeamLayout(s_config, NetGameType);
    NetAssignTeams();
    int32_t players = 0;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->lobbySlot < 0) continue;
        NetWriteSeat(*p);
        ++players;
    }
    NetFixTeamsForLoading(s_config, NetGameType, players);
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        // This comes before the test for a main local participant, so a machine that loads nothing
        // still reports state 4 for its computer participants.
        NetSetNetState(*p, 4);
        NetSendPlayerStatus(*p);
    }
    // Without a main local participant there is nothing to load here.
    if (!HasMainLocalPlayer()) return;
    if (s_matchHooks.loadDuel) s_matchHooks.loadDuel();
}

// The host's step from the lobby to deck collection; loading itself is left to
// NetHostStartLoading. A remote participant in state 2 stops it before anything changes, and the
// mode test makes a repeated call do nothing.
void NetStartMatch()
{
    if (!DDIsHost() || NetGetGameMode() != NET_MODE_LOBBY) return;
    // A peer that cannot load the host's content (or is not ready) holds the match back.
    for (const NetPlayerInfo* p : NetPlayerList())
        if (!IsLocalKind(p->kind) && p->netState == 2) return;
    NetSetGameMode(NET_MODE_COLLECTING_DECKS);
    if (NetGameType == 5) {
        // Team mates who chose the same deck: the one with the deck mark picks again.
        auto& slots = LobbySlots();
        for (int team = 0; team < 2; ++team) {
            NetPlayerInfo* a = slots[size_t(team * 2)].occupant;
            NetPlayerInfo* b = slots[size_t(team * 2 + 1)].occupant;
            if (!a || !b || !a->state || !b->state || a->state->deckUid != b->state->deckUid) continue;
            // Flag 0x40 on either deck lets both team mates keep it. Otherwise the one whose deck
            // has flag 0x10 picks again: the first seat's if both have it, and nobody if neither
            // has, so the duplicate then stays.
            if ((a->state->deckFlags | b->state->deckFlags) & 0x40) continue;
            NetPlayerInfo* pick = (a->state->deckFlags & 0x10) ? a : (b->state->deckFlags & 0x10) ? b
                                                                                                  : nullptr;
            if (!pick) continue;
            // A participant of this machine picks again now; a peer's is asked to with its
            // deck-request flag.
            if (IsLocalKind(pick->kind))
                pick->state->ChooseDeck(-2, 0, int32_t(a == pick ? b->state->deckUid : a->state->deckUid));
            else
                pick->state->deckRequestFlag = 1;
        }
    }
    // The request goes out while the deck-request flags are still set, since they mark the peers
    // that must pick again. The loop after it clears them so that the next request does not ask
    // again.
    NetSendRequestDeckInfo();
    for (NetPlayerInfo* p : NetPlayerList())
        if (p->state) p->state->deckRequestFlag = 0;
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        NetSendDeckInfo(*p, true);
        if (p->state) p->state->deckInfoReceived = 1;
    }
}

// The layout is worked out first because the Local Spec is built from s_config, and the spec is
// sent before Start Loading because a client holds the latter until it has the former.
// NetStartLoading then redoes the layout for this machine and writes the seats.
void NetHostStartLoading()
{
    if (!DDIsHost()) return;
    NetSetTeamLayout(s_config, NetGameType);
    NetAssignTeams();
    NetFixTeamsForLoading(s_config, NetGameType, int32_t(NetPlayerList().size()));
    for (qvDDMember* m : RemoteMembers()) NetSendLocalSpec(m);
    NetSendStartLoadingGame();
    NetStartLoading();
}

// Only raises the flag; NetLobbyStep starts the rematch once the participants are back in a lobby
// state.
void NetRequestRematch() { s_match.rematchRequested = true; }

// The host draws the new seed first because the Local Spec sent further down carries it. The
// host's participants return to state 1 while a client's keep their state; on both sides the
// current deck is chosen again and announced. Setting rematchPending leaves the rest to
// NetLobbyStep.
void NetPrepareRematch()
{
    if (DDIsHost()) {
        s_match.seed = NetRandom15();
        s_match.seedDecided = true;
        s_match.seedTaken = false;
    }
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        if (DDIsHost()) NetSetNetState(*p, 1);
        if (p->state) p->state->ChooseDeck(p->state->deckUid, 0, -1);
        NetSendPlayerDetails(*p);
        NetSendDeckInfo(*p, false);
        NetSendPlayerStatus(*p);
    }
    if (DDIsHost())
        for (qvDDMember* m : RemoteMembers()) NetSendLocalSpec(m);
    s_match.rematchPending = true;
}

void NetLobbyStep()
{
    // The host leaves its own participants out of the test, while a client counts everyone in its
    // list, itself included. With nobody to count the test passes, so a host without remote
    // participants does not wait.
    auto counted = [](auto ok) {
        for (const NetPlayerInfo* p : NetPlayerList()) {
            if (DDIsHost() && IsLocalKind(p->kind)) continue;
            if (!ok(p->netState)) return false;
        }
        return true;
    };
    // The request waits until those counted are in states 1 to 3, so a participant still in state
    // 4, set when loading starts, delays it. With match type 1 there is no rematch and the session
    // is left instead.
    if (s_match.rematchRequested && counted([](int32_t s) { return s >= 1 && s <= 3; })) {
        s_match.rematchRequested = false;
        DDSetOption(1, 20, 21);
        if (NetMatchType == 1) {
            NetLeaveGame(false);
            return;
        }
        NetPrepareRematch();
        if (DDIsHost()) qv_Steam_SetLobbyData("GAME_STATE", "LOBBY");
    }
    // This can follow in the same call as the step above if the states allow it. The host's
    // participants and computers go straight to 3; a client's human goes to 2 and has to become
    // ready again, for example through NetToggleReady.
    if (s_match.rematchPending && counted([](int32_t s) { return s >= 1 && s <= 3; })) {
        s_match.rematchPending = false;
        for (NetPlayerInfo* p : NetPlayerList())
            if (DDIsHost() && !IsLocalKind(p->kind)) NetSendContentSpec(*p);
        for (NetPlayerInfo* p : NetLocalPlayerList()) {
            NetSetNetState(*p, DDIsHost() || p->kind == NET_LOCAL_AI ? 3 : 2);
            NetSendPlayerStatus(*p);
        }
    }
}

void NetSetLobbyGameType2HG()
{
    if (!DDIsHost()) return;
    NetGameType = 5;
    NetSlots().twoHeaded = true;
    qv_Steam_SetLobbyData("GAME_TYPE", NetGameTypeText(5));
    qv_Steam_SetLobbyData("DISPLAY_SERVER", "YES");
    NetSendGameTypeToAll();
    NetSetUserFlag("friend_team_mate_joined", true);
}

namespace {

// The game type follows the seat limit: first stands for two players, and one is added for each
// further seat. Planar with a limit of three gives 7 + 3 - 2 = 8. Limits outside 2 to 4 are
// clamped to that range.
void SetCountedType(int32_t first)
{
    if (!DDIsHost() || DDGetRunLevel() != 3) return;
    const int32_t players = std::clamp(NetSlots().currentMaxPlayers, 2, 4);
    const int32_t type = first + players - 2;
    const bool changed = type != NetGameType;
    NetGameType = type;
    if (const char* text = NetGameTypeText(type)) qv_Steam_SetLobbyData("GAME_TYPE", text);
    // The lobby data above is written again on each call, but peers are told, and local ratings
    // refreshed, only when the type really changes.
    if (changed) {
        NetSendGameTypeToAll();
        SendLocalDetailsForGameType();
    }
}

} // namespace

void NetSetLobbyGameTypeFFA() { SetCountedType(2); }
void NetSetLobbyGameTypePlanar() { SetCountedType(7); }

// Works the type out again from the current seat limit: type 2 becomes 4 when the limit is four.
// Types 5, 6 and 10 stay as they are. The decks and details of local participants are refreshed in
// either case, on a client too.
void NetRefreshLobbyGameType()
{
    if (NetGameType >= 2 && NetGameType <= 4) NetSetLobbyGameTypeFFA();
    else if (NetGameType >= 7 && NetGameType <= 9) NetSetLobbyGameTypePlanar();
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        if (p->state) p->state->ChooseDeck(int32_t(p->state->deckUid), 0, -1);
        NetRefreshOptions(*p);
        NetSendPlayerDetails(*p);
    }
}

void NetShowServer(bool shown)
{
    if (DDIsHost()) qv_Steam_SetLobbyData("DISPLAY_SERVER", shown ? "YES" : "NO");
}

// Each local participant flips on its own: 3 becomes 2 and other states become 3. Two participants
// in states 3 and 2 therefore trade states instead of ending up alike.
void NetToggleReady()
{
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        NetSetNetState(*p, p->netState == 3 ? 2 : 3);
        NetSendPlayerStatus(*p);
    }
}

bool NetKickSelectedMember()
{
    NetPlayerInfo* target = NetSlots().kickTarget;
    if (!target || !DDIsHost()) return false;
    // The selected participant may have been freed since it was chosen, so the pointer is looked
    // up in the current list before it is read.
    const std::vector<NetPlayerInfo*>& list = NetPlayerList();
    if (std::find(list.begin(), list.end(), target) == list.end() || !target->ddPlayer) return false;
    qvDDPlayerRecord* record = target->ddPlayer;
    if (record->member) record->flags |= NET_PLAYER_DROPPED;
    // Outside run level 3, or without a provider that can destroy players, the drop flag set above
    // is the whole kick and counts as success. Otherwise the result is the provider's.
    if (DDGetRunLevel() != 3) return true;
    const qvNALProvider* provider = DDGetProvider();
    if (!provider || !provider->DestroyPlayer) return true;
    qvNetworkPlayerDesc description;
    description.handle = record->id;
    description.flags |= QV_NETPLAYER_FLAGGED;
    return provider->DestroyPlayer(&description) == 0;
}

// A negative index means profile 0; a missing or guest profile cannot invite. The overlay opens
// before the lobby id is checked, so NET_INVITE_NOT_LISTED can follow an overlay already
// requested. Otherwise the result counts the invitations sent, and friends already in the lobby
// are skipped.
int32_t NetInviteFriends(int32_t localIndex)
{
    const int32_t profile = localIndex < 0 ? 0 : localIndex;
    const INetPlayerData* data = NetPlayerData();
    if (!data || !data->HasProfile(profile) || data->IsGuest(profile)) return NET_INVITE_NO_PROFILE;
    qv_Steam_ShowOverlay(6); // "LobbyInvite"
    const uint64_t lobby = qv_Steam_CurrentLobby();
    if (!QV::qv_Storefront_IsLobbyId(lobby)) return NET_INVITE_NOT_LISTED;
    std::vector<uint64_t> members;
    for (int i = 0, n = qv_Steam_GetNumLobbyMembers(lobby); i < n; ++i) members.push_back(qv_Steam_GetLobbyMemberByIndex(lobby, i));
    int32_t invited = 0;
    for (const uint64_t user : qv_Steam_GetFriends())
        if (std::find(members.begin(), members.end(), user) == members.end() && qv_Steam_InviteUserToLobby(lobby, user)) ++invited;
    return invited;
}

// Gives false for a missing or guest profile. An unlisted lobby, or a call that invited nobody,
// still gives true.
bool NetInviteFriend(int32_t localIndex) { return NetInviteFriends(localIndex) != NET_INVITE_NO_PROFILE; }

// Counts as full outside run level 3. The count takes in participants that have no seat yet.
bool NetAllSlotsFull()
{
    if (DDGetRunLevel() != 3) return true;
    return int32_t(NetPlayerList().size()) >= NetSlots().currentMaxPlayers;
}

// Built from s_config, so the layout must be set before the call. The team count travels as one
// less, four teams as 3, and NetOnLocalSpec adds the one back. Type 10 uses a free-for-all layout
// like types 2 to 4, and the sealed byte marks it out.
int NetSendLocalSpec(qvDDMember* member)
{
    if (!DDIsHost()) return 0;
    NetLocalSpec r;
    r.matchMode = uint8_t(std::clamp(s_config.gameType, 0, 2));
    r.countMinusOne = uint8_t(std::clamp(s_config.teamCount, 1, 4) - 1);
    for (int i = 0; i < 4; ++i) r.teamSizes[i] = uint8_t(std::clamp<int>(s_config.teamSizes[size_t(i)], 0, 3));
    r.seed = s_match.seed;
    r.setupByte = s_match.setupByte;
    r.sealed = NetGameType == 10 ? 1 : 0;
    r.setupByte2 = s_match.setupByte2;
    uint8_t m[NET_LEN_LOCAL_SPEC] = {};
    NetWriteLocalSpec(m, r);
    return SendTo(NET_MSG_LOCAL_SPEC, member, m, sizeof m) ? 1 : 0;
}

int NetSendStartLoadingGame()
{
    if (!DDIsHost()) return 0;
    NetStartLoadingRecord r;
    WriteMatchSettings(r.matchSettings);
    const qvDDSessionDesc* s = DDGetSession();
    r.reservedPlayers = s ? int16_t(s->reservedPlayers) : 0;
    r.playersInGame = s ? int16_t(s->playersInGame) : 0;
    r.memberLimit = s ? int16_t(s->memberLimit) : 0;
    // The primary profile's metrics client id (all 0xFF without the online layer).
    NetMetricsClientId(r.clientId);
    for (int i = 0; i < 4; ++i) {
        // One draw supplies 15 bits, one short of the 16 copied, so a second draw shifted by 15
        // fills the top bit on a little-endian machine. Four rounds give eight bytes.
        const uint32_t v = NetRandom15() | (NetRandom15() << 15);
        std::memcpy(r.guid + 2 * i, &v, 2);
    }
    // The host keeps the ids it sends and a client stores them in NetTryHeldLoading, so both sides
    // hold the same values for the match.
    std::memcpy(s_match.clientId, r.clientId, sizeof r.clientId);
    std::memcpy(s_match.guid, r.guid, sizeof r.guid);
    uint8_t m[NET_LEN_START_LOADING] = {};
    NetWriteStartLoading(m, r);
    // To each member on its own stream, after its Local Spec.
    return SendToAll(NET_MSG_START_LOADING, m, sizeof m);
}

int NetSendContentSpec(const NetPlayerInfo& player)
{
    if (!DDIsHost() || IsLocalKind(player.kind)) return 0;
    const INetPlayerData* data = NetPlayerData();
    // Without profile data the mask is zero. It then asks nothing of the peer, because
    // NetOnContentSpec looks only for host bits that are missing.
    const std::array<uint32_t, 4> mask = data ? data->PackMask() : std::array<uint32_t, 4>{};
    uint8_t m[NET_LEN_CONTENT_SPEC] = {};
    NetWriteContentSpec(m, mask.data());
    return SendTo(NET_MSG_CONTENT_SPEC, NetGetPlayerHandle(player), m, sizeof m) ? 1 : 0;
}

int NetSendSlotTypeToAll(int32_t slot, int32_t type)
{
    if (!DDIsHost() || slot < 0 || slot > 3) return 0;
    uint8_t m[NET_LEN_SETTING] = {};
    NetWriteSlotType(m, uint16_t(slot), uint16_t(type));
    return SendToAll(NET_MSG_SLOT_TYPE, m, sizeof m);
}

int NetSendGameTypeToAll()
{
    if (!DDIsHost()) return 0;
    uint8_t m[NET_LEN_SETTING] = {};
    NetWriteWord(m, uint32_t(NetGameType));
    return SendToAll(NET_MSG_GAME_TYPE, m, sizeof m);
}

namespace {

void WriteAssignment(uint8_t* m, const NetPlayerInfo& p)
{
    NetSlotAssignment r;
    r.slot = p.lobbySlot >= 0 && p.lobbySlot < 4 ? uint8_t(p.lobbySlot) : NET_NO_SLOT;
    // The session id travels one higher, so id 3 is sent as 4. The value 255 is written when there
    // is no session player.
    r.sessionIdPlusOne = p.ddPlayer ? uint8_t(p.ddPlayer->id + 1) : 255;
    NetWriteSlotAssigning(m, r);
}

} // namespace

int NetSendSlotAssignment(const NetPlayerInfo& player)
{
    if (!DDIsHost() || !player.ddPlayer) return 0;
    uint8_t m[NET_LEN_SLOT_ASSIGNING] = {};
    WriteAssignment(m, player);
    return SendToAll(NET_MSG_SLOT_ASSIGNING, m, sizeof m);
}

// Brings one member up to date with the game type, the slot types and then the seating. The result
// counts messages: with four slots and three seated session players, full success is 1 + 4 + 3 =
// 8.
int NetSendSeatsTo(qvDDMember* member)
{
    if (!DDIsHost()) return 0;
    int sent = 0;
    uint8_t m[NET_LEN_SETTING] = {};
    NetWriteWord(m, uint32_t(NetGameType));
    sent += SendTo(NET_MSG_GAME_TYPE, member, m, sizeof m) ? 1 : 0;
    for (const LobbySlot& s : LobbySlots()) {
        uint8_t t[NET_LEN_SETTING] = {};
        NetWriteSlotType(t, uint16_t(s.index), uint16_t(s.type));
        sent += SendTo(NET_MSG_SLOT_TYPE, member, t, sizeof t) ? 1 : 0;
    }
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->lobbySlot < 0 || !p->ddPlayer) continue;
        uint8_t a[NET_LEN_SLOT_ASSIGNING] = {};
        WriteAssignment(a, *p);
        sent += SendTo(NET_MSG_SLOT_ASSIGNING, member, a, sizeof a) ? 1 : 0;
    }
    return sent;
}

namespace {

// Every seat the Local Spec counts has its participant here, each with its deck.
bool SeatsKnown()
{
    // Seats are summed over the teams in use: two teams of two need four seated participants. A
    // remote one whose deck has not arrived fails the test at once, while a local one is not asked
    // for its deck. A layout without seats counts as not known.
    int32_t seats = 0, known = 0;
    for (int t = 0; t < s_config.teamCount && t < VOR::CDuelConfig::MAX_TEAMS; ++t) seats += s_config.teamSizes[size_t(t)];
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->lobbySlot < 0) continue;
        if (!IsLocalKind(p->kind) && (!p->state || !p->state->deckInfoReceived)) return false;
        ++known;
    }
    return seats > 0 && known >= seats;
}

} // namespace

// A call made before the conditions are met leaves the record held, so this can be tried again as
// further messages arrive.
void NetTryHeldLoading()
{
    if (!s_loadHeld || DDIsHost()) return;
    // Loading starts once, from the lobby's deck collection, after the Local Spec and once every
    // seat is known (the messages of the lobby may come in any order).
    const int32_t mode = NetGetGameMode();
    if (mode != NET_MODE_LOBBY && mode != NET_MODE_COLLECTING_DECKS) {
        // The lobby phase has passed, so the record is dropped and cannot start loading in a later
        // lobby.
        s_loadHeld = false;
        return;
    }
    if (!s_match.specReceived || !SeatsKnown()) return;
    s_loadHeld = false;
    const NetStartLoadingRecord r = s_heldLoad;
    std::memcpy(s_match.clientId, r.clientId, sizeof r.clientId);
    std::memcpy(s_match.guid, r.guid, sizeof r.guid);
    if (qvDDSessionDesc* s = DDGetSession(); s && DDGetRunLevel() == 3) {
        // The reserved count is updated first because the range for players in game depends on it.
        // With a limit of 4 and 1 reserved, counts of 3 and 4 are taken and others ignored.
        const int limit = s->playerLimit;
        if (r.reservedPlayers > 0 && r.reservedPlayers <= limit) s->reservedPlayers = uint16_t(r.reservedPlayers);
        // Kept in the session record only: the provider's option 22 is the private-slot count,
        // which a count of players in game must not overwrite.
        if (r.playersInGame >= limit - s->reservedPlayers && r.playersInGame <= limit) s->playersInGame = uint16_t(r.playersInGame);
        if (r.memberLimit > 0) s->memberLimit = uint16_t(r.memberLimit);
    }
    ApplyMatchSettings(r.matchSettings);
    // Loading a duel whose content this machine lacks would break both: the player changes deck.
    if (s_contentMismatch) return;
    // The spec is used up here, so the next Start Loading has to wait for a Local Spec of its own.
    s_match.specReceived = false;
    NetStartLoading();
}

// An unreadable message is refused, while one that reaches a host or arrives in another mode is
// dropped with 0. The record is stored first and then tried at once, so the case where everything
// is already here needs no path of its own.
int NetOnStartLoading(const qvDDMessageInfo& info)
{
    NetStartLoadingRecord r;
    if (!NetReadStartLoading(info.message, info.length, r)) return NetRefuseMessage(NET_MSG_START_LOADING);
    if (DDIsHost()) return 0;
    const int32_t mode = NetGetGameMode();
    if (mode != NET_MODE_LOBBY && mode != NET_MODE_COLLECTING_DECKS) return 0;
    s_heldLoad = r;
    s_loadHeld = true;
    NetTryHeldLoading();
    return 0;
}

int NetOnLocalSpec(const qvDDMessageInfo& info)
{
    NetLocalSpec r;
    // Match modes are 0 to 2; team sizes must fit the teams they name.
    if (!NetReadLocalSpec(info.message, info.length, r) || r.matchMode > 2) return NetRefuseMessage(NET_MSG_LOCAL_SPEC);
    if (DDIsHost()) return 0;
    s_config.gameType = r.matchMode;
    s_config.teamCount = r.countMinusOne + 1;
    for (int i = 0; i < 4; ++i) s_config.teamSizes[size_t(i)] = int8_t(r.teamSizes[i]);
    // A negative result means no type was found for the record, and NetGameType stays. On a change
    // the local details go out again because the rating follows the type.
    const int32_t type = NetGameTypeFromSpec(r);
    if (type >= 0 && type != NetGameType) {
        NetGameType = type;
        SendLocalDetailsForGameType();
    }
    s_match.seed = r.seed;
    s_match.seedDecided = true;
    s_match.seedTaken = false;
    s_match.setupByte = r.setupByte;
    s_match.setupByte2 = r.setupByte2;
    s_match.specReceived = true;
    // Comes after the layout has been stored, because it acts only when s_config says two-headed.
    NetResetMainPlayerNumber();
    return 0;
}

int32_t NetProfileSlotWithNumber(int32_t number)
{
    const INetPlayerData* data = NetPlayerData();
    for (int32_t slot = 0; data && slot < NET_PROFILE_SLOTS; ++slot)
        if (data->LocalPlayerNumber(slot) == number) return slot;
    return -1;
}

// True means that the number was changed. False covers another layout, missing profile data, no
// main profile and a number that is already 0.
bool NetResetMainPlayerNumber()
{
    INetPlayerData* data = NetPlayerData();
    if (!data || s_config.gameType != VOR::GAME_TYPE_TWO_HEADED) return false;
    const int32_t slot = data->MainProfileSlot();
    if (slot < 0 || data->LocalPlayerNumber(slot) == 0) return false;
    data->SetLocalPlayerNumber(slot, 0);
    return true;
}

int NetOnContentSpec(const qvDDMessageInfo& info)
{
    uint32_t host[4] = {};
    if (!NetReadContentSpec(info.message, info.length, host)) return NetRefuseMessage(NET_MSG_CONTENT_SPEC);
    if (DDIsHost()) return 0;
    const INetPlayerData* data = NetPlayerData();
    const std::array<uint32_t, 4> local = data ? data->PackMask() : std::array<uint32_t, 4>{};
    bool missing = false;
    // The host's bits must be a subset of the local ones. Host 0110 against local 0010 is missing
    // one; against local 1111 nothing is missing, since extra local content does not matter.
    for (int i = 0; i < 4; ++i) missing = missing || (local[size_t(i)] & host[i]) != host[i];
    s_contentMismatch = missing;
    if (!missing) return 0;
    // Not ready until the player picks a deck both can load.
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        NetSetNetState(*p, 2);
        NetSendPlayerStatus(*p);
    }
    if (s_matchHooks.contentMissing) s_matchHooks.contentMissing();
    return 0;
}

int NetOnSlotType(const qvDDMessageInfo& info)
{
    uint16_t slot = 0, type = 0;
    if (!NetReadSlotType(info.message, info.length, slot, type)) return NetRefuseMessage(NET_MSG_SLOT_TYPE);
    if (DDIsHost()) return 0;
    LobbySlot& s = LobbySlots()[slot];
    s.type = type;
    s.changed = true;
    NetLobbySlotMarks().changed[slot] = true;
    return 0;
}

int NetOnGameType(const qvDDMessageInfo& info)
{
    uint32_t type = 0;
    if (!NetReadWord(info.message, info.length, type) || type > 10) return NetRefuseMessage(NET_MSG_GAME_TYPE);
    if (DDIsHost()) return 0;
    const bool changed = NetGameType != int32_t(type);
    NetGameType = int32_t(type);
    NetSlots().twoHeaded = type == 5;
    // NetSendSeatsTo may repeat a type already known here; sending details only on a change avoids
    // needless traffic.
    if (changed) SendLocalDetailsForGameType();
    return 0;
}

void NetInstallMatchMessages()
{
    NetSetGameHandler(NET_MSG_START_LOADING, NetOnStartLoading);
    NetSetGameHandler(NET_MSG_LOCAL_SPEC, NetOnLocalSpec);
    NetSetGameHandler(NET_MSG_CONTENT_SPEC, NetOnContentSpec);
    NetSetGameHandler(NET_MSG_SLOT_TYPE, NetOnSlotType);
    NetSetGameHandler(NET_MSG_GAME_TYPE, NetOnGameType);
}

std::map<std::string, int32_t>& NetUserProperties()
{
    static std::map<std::string, int32_t> table;
    return table;
}

void NetSwapSlots(int32_t a, int32_t b)
{
    if (a == b || a < 0 || a > 3 || b < 0 || b > 3) return;
    auto& slots = LobbySlots();
    LobbySlot& x = slots[size_t(a)];
    LobbySlot& y = slots[size_t(b)];
    // Both occupants are read before the loop, because its first pass already overwrites the
    // occupant of x.
    NetPlayerInfo* first = x.occupant;
    NetPlayerInfo* second = y.occupant;
    std::swap(x.name, y.name);
    // Each occupant takes its new seat's team and place, and its wish to switch is met.
    for (auto [slot, player] : {std::pair{&x, second}, std::pair{&y, first}}) {
        if (player) {
            SetSlotOccupant(*slot, player);
            player->wantsTeamSwitch = 0;
        } else {
            // With one seat empty the exchange is a move, and the seat left behind is cleared
            // here. Its type is matched to the empty seat after the occupant is gone.
            slot->occupant = nullptr;
            slot->occupantPlayer = nullptr;
            slot->occupied = false;
            SyncSlotTypeWithOccupant(*slot);
            slot->changed = true;
        }
        NetLobbySlotMarks().changed[size_t(slot->index)] = true;
    }
}

// Only tells the members about the exchange. The host's own slots are swapped separately, as
// MoveSeat does.
int NetSendSwitchSlots(int32_t a, int32_t b)
{
    if (!DDIsHost() || a < 0 || a > 3 || b < 0 || b > 3) return 0;
    uint8_t m[NET_LEN_SWITCH_SLOTS] = {};
    NetWriteSwitchSlots(m, uint8_t(a), uint8_t(b));
    return SendToAll(NET_MSG_SWITCH_SLOTS, m, sizeof m);
}

namespace {

// The participant is the only human at its machine (this machine's, or its member's).
bool AloneAtItsMachine(const NetPlayerInfo& p)
{
    // A local participant is compared with the other local humans, a remote one with the humans of
    // the same member. Computer participants do not count.
    const bool local = IsLocalKind(p.kind);
    const qvDDMember* member = p.ddPlayer ? p.ddPlayer->member : nullptr;
    for (const NetPlayerInfo* other : NetPlayerList()) {
        if (other == &p || (other->kind != NET_LOCAL_HUMAN && other->kind != NET_REMOTE_HUMAN)) continue;
        if (local ? other->kind == NET_LOCAL_HUMAN : (other->ddPlayer && other->ddPlayer->member == member)) return false;
    }
    return true;
}

void MoveSeat(int32_t from, int32_t to)
{
    NetSwapSlots(from, to);
    NetSendSwitchSlots(from, to);
}

} // namespace

// Makes at most one exchange or move per call. If slots 0, 1 and 2 of a two-headed lobby want to
// switch, 0 is remembered, 1 is passed over as its team mate, and 0 and 2 are exchanged.
// Participants who share a machine with another human are left out, since a switch would move just
// one of them.
void NetSwitchTeams()
{
    if (!DDIsHost()) return;
    auto& slots = LobbySlots();
    int32_t found = -1;
    for (LobbySlot& s : slots) {
        NetPlayerInfo* p = s.occupant;
        if (!p || !p->wantsTeamSwitch || !AloneAtItsMachine(*p)) continue;
        if (found < 0) {
            found = s.index;
            continue;
        }
        if (s.team != slots[size_t(found)].team) {
            MoveSeat(found, s.index);
            return;
        }
    }
    if (found < 0) return;
    // Nobody to exchange with: the first free public seat of another team.
    for (LobbySlot& s : slots) {
        if (s.team == slots[size_t(found)].team || s.type != SLOT_PUBLIC_WAITING || s.occupant) continue;
        MoveSeat(found, s.index);
        return;
    }
}

// A taken slot returns its present occupant, human or computer, so the result is not proof that a
// computer was added. Null means a slot outside 0 to 3.
NetPlayerInfo* NetAddComputerPlayer(int32_t slot)
{
    if (slot < 0 || slot > 3) return nullptr;
    LobbySlot& s = LobbySlots()[size_t(slot)];
    if (s.occupant) return s.occupant;
    NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_LOCAL_AI, nullptr, 1, slot);
    p->isGuest = 0;
    p->netState = 1;
    SetSlotOccupant(s, p);
    // In a session the peers hear of it as of any participant of this machine.
    if (DDGetRunLevel() == 3) NetCreatePlayerRecord(*p);
    return p;
}

void NetRemoveComputerPlayer(int32_t slot)
{
    if (slot < 0 || slot > 3) return;
    LobbySlot& s = LobbySlots()[size_t(slot)];
    NetPlayerInfo* p = s.occupant;
    if (!p || p->kind != NET_LOCAL_AI) return;
    // The slot lets go of the participant before it is removed, so it does not keep a pointer to
    // freed data. Its type is synchronised at the end, when the seat is empty.
    s.occupant = nullptr;
    s.occupantPlayer = nullptr;
    s.occupied = false;
    // Its session player goes too; the departure finds no participant left to free.
    if (p->ddPlayer && DDGetRunLevel() == 3) {
        const int id = p->ddPlayer->id;
        p->ddPlayer = nullptr;
        DDDestroyPlayer(id);
    }
    NetRemovePlayer(p);
    SyncSlotTypeWithOccupant(s);
    s.changed = true;
}

NetMenuHooks& NetMenuHooksTable()
{
    static NetMenuHooks hooks;
    return hooks;
}

// With a hook installed the value does not reach the property table, so a reader has to ask the
// hook first, as NetReturnToMultiplayerMenus does.
void NetSetUserFlag(const char* property, bool value)
{
    const NetMenuHooks& menus = NetMenuHooksTable();
    if (menus.setUserFlag) menus.setUserFlag(property, value);
    else NetUserProperties()[property] = value ? 1 : 0;
}

// Rebuilds the menu stack from the bottom: the multiplayer menu, then one submenu, then the lobby
// if run level 3 still holds and the match type is not 1. When several flags are set, create goes
// before quick and quick before find.
void NetReturnToMultiplayerMenus()
{
    auto& props = NetUserProperties();
    const NetMenuHooks& menus = NetMenuHooksTable();
    auto flag = [&props, &menus](const char* key) {
        if (menus.userFlag) return menus.userFlag(key);
        const auto it = props.find(key);
        return it != props.end() && it->second != 0;
    };
    const bool quick = flag("quick_match"), create = flag("create_match"), find = flag("find_match");
    for (LobbySlot& s : LobbySlots()) {
        SyncSlotTypeWithOccupant(s);
        s.changed = true;
    }
    if (!NetLocalPlayerList().empty()) {
        // A rematch asked for or under way is dropped, so NetLobbyStep does not continue it after
        // the return to the menus.
        s_match.rematchRequested = false;
        s_match.rematchPending = false;
        if (!DDIsHost())
            for (NetPlayerInfo* p : NetLocalPlayerList()) NetSetNetState(*p, 1);
    }
    const NetMenuHooks& h = NetMenuHooksTable();
    auto open = [&h](const char* event, const char* menu) {
        if (h.raiseEvent) h.raiseEvent("user", event);
        if (h.pushMenu) h.pushMenu(menu);
    };
    open("get_multiplayer_menu", "menus.frontend.multiplayer_menu");
    if (create) open("get_multiplayer_create_menu", "menus.frontend.multiplayer_host_menu");
    else if (quick) open("get_multiplayer_quick_menu", "menus.frontend.multiplayer_quick_play_menu");
    else if (find) open("get_multiplayer_find_menu", "menus.frontend.multiplayer_custom_menu");
    if (NetMatchType != 1 && DDGetRunLevel() == 3) open("get_multiplayer_lobby", "menus.multiplayer.multiplayer_lobby");
}

void NetShutdown()
{
    // Leaving comes first, while the participants, slots and hooks it may need still exist. The
    // steps after it clear them, and the match record is replaced whole because NetClearDuelSetup
    // leaves the seed and ids in place.
    if (DDGetRunLevel() >= 2) NetLeaveGame(true);
    NetClearDuelSetup();
    NetMatch() = NetMatchRecord{};
    NetClearPlayers();
    NetResetAllSlots();
    NetUserProperties().clear();
    NetMenuHooksTable() = NetMenuHooks{};
    ReleaseJoinStrings();
    NetReleaseScriptObjects();
    NetSetPortraitMask(nullptr);
    NetSetGameMode(NET_MODE_NONE);
}

} // namespace NET
