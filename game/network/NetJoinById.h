// Joining a lobby by its id (an accepted invitation or "+connect"): the storefront's lobby hooks,
// taking a requested lobby up into the join description, the join itself once the front end is
// ready, the storefront guest team mate of a two-headed lobby, and the countdown the join's
// waits run on. Main thread only.
//
// What a caller must know:
// - The join description is the invited session entry's (NetInvitedSession), so the menus'
//   joining of entry NET_INVITED_ENTRY uses the same lobby.
// - Lobby data comes from any host: the name is read as text within its 128 bytes and the rest
//   through the session layer's bounded lobby reader; a lobby that fails it is joined with what
//   the take-up wrote (its id and game server), as the storefront has nothing better.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct qvDDSessionDesc;

namespace NET {

struct NetSessionEntry;

// A countdown in seconds, advanced by the engine clock's milliseconds since its start (0 while
// it is stopped). The same countdown continues while its value is the one stored last; a step
// over 1000 ms (a stall, a breakpoint) counts as 100 ms. True once it reached 0.
struct NetCountdown {
    float seconds = 0;
};
bool NetCountDownSeconds(NetCountdown& countdown);
// Tests: the clock the countdown reads (empty: qv_Time_RealMilliseconds).
std::function<int32_t()>& NetCountdownClock();

// The join's state.
extern uint64_t PendingLobbyId; // "+connect"'s lobby, taken up when the hooks are installed
extern uint64_t JoinLobbyId;    // the lobby taken up last
extern bool NetAwaitingLobbyData;
extern bool JoinDescriptionReady;
extern int32_t NetJoinStatus; // a connection status for the front end
qvDDSessionDesc& JoinDescription();

constexpr float NET_LOBBY_DATA_WAIT_SECONDS = 5.0f;
constexpr float NET_MEMBER_LIST_WAIT_SECONDS = 10.0f;
constexpr int32_t NET_ERROR_SEALED_DECK_MISSING = 26; // the join's status
constexpr int32_t NET_END_STATE_SEALED_DECK = 21;     // the pending end state it leaves
constexpr int32_t NET_GUEST_NAME_MAX = 64;

// What the join calls; empty hooks take the network game's and the storefront's own operations.
struct NetJoinHooks {
    std::function<bool(int32_t profile)> loadProfile;                // the application's profile load
    std::function<void()> notifyControllers;                         // the front end's controller list
    std::function<bool(int32_t guest, int32_t primary)> copyOptions; // the guest takes the options
    std::function<bool()> sealedDeckValid;                           // default: the player data's check
    std::function<int(NetSessionEntry& entry)> joinSession;          // default NetJoinSession
    std::function<int()> memberCount;                                // default DDGetSessionMemberCount
    std::function<void()> networkUpdate;                             // default NetGameUpdate
    std::function<void()> runCallbacks;                              // default qv_Steam_RunCallbacks
};
NetJoinHooks& NetJoinHooksTable();

// Installs the session layer's three lobby hooks (created, join requested, data updated); a
// "+connect" lobby is taken up at once, and the storefront is asked to pass invitations on.
void InstallLobbyHooks();
// False while an invitation is being taken up; otherwise the lobby is taken up.
bool OnLobbyJoinRequested(uint64_t lobby);
void OnLobbyDataUpdated();
// Reads the lobby's name and game type and its game server into the join description (version
// word, host id, name, lobby id) and marks the description ready. Always true.
bool TakeUpLobby(uint64_t lobby);
// The join of the lobby taken up: true when joined; else NetJoinStatus says why.
bool JoinInvitedLobby();
// The front end's step for a lobby taken up ("+connect" or an invitation), once a frame.
// Nothing while no join description is ready or the front end is not ready for it (its main
// menu not reached yet); a lobby taken up while this machine is busy (in a session or a duel)
// is put aside; otherwise the lobby is joined. Either way the invitation is then over, so the
// next one is taken up. A failed join leaves the session it may have entered, unless it left an
// end state (a sealed lobby without a sealed deck), whose own way back leaves it.
enum NetInvitedJoinOutcome : int {
    NET_INVITE_NONE = 0,
    NET_INVITE_JOINED = 1,
    NET_INVITE_FAILED = 2, // NetJoinStatus says why
    NET_INVITE_PUT_ASIDE = 3,
};
NetInvitedJoinOutcome NetFrontEndInvitedJoin(bool frontEndReady, bool busy);
// The text key the menus show for a join's status.
const char* NetJoinStatusText(int32_t status);
// The primary profile's storefront guest, as the second local player. False when none is made.
bool CreateGuestTeamMate();
// The network game's own voice chat object when none is installed (not in headless runs, which
// the automation harness and headless peers are).
void NetCreateVoiceChat();
// Forgets the join description's texts and the taken-up lobby, and frees the voice chat object
// NetCreateVoiceChat made (the network layer's shut-down).
void ReleaseJoinStrings();

} // namespace NET
