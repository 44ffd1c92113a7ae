// The network game's spine: its start-up with the program, its step once per frame, the modes a
// game passes from the lobby to the duel and back, keeping the session alive (heartbeats, member
// time-outs, the host's silence) and leaving a game cleanly within a bounded wait. What it needs
// of the game flow and of the later stages of a match (deck collection, loading, the host's
// loss) goes through NetGameHooks, so a headless peer and a test drive the same code. Main
// thread only.
#pragma once

#include "game/network/NetActionList.h"

#include <cstdint>
#include <functional>
#include <vector>

struct lua_State;
struct qvDDMember;
namespace QV {
class CConfigFile;
}

namespace NET {

enum NetGameMode : int32_t {
    NET_MODE_NONE = 0,
    NET_MODE_LOBBY = 1,
    NET_MODE_COLLECTING_DECKS = 2,
    NET_MODE_DECKS_KNOWN = 3, // host only
    NET_MODE_LOADING = 4,
    NET_MODE_LOADED = 5,
    NET_MODE_PLAYING = 6,
    NET_MODE_MIGRATING = 7,
    NET_MODE_NEW_HOST_WAITING = 8,
    NET_MODE_RESYNCHRONISING = 9,
    NET_MODE_SESSION_REFUSED = 10,
};

constexpr int32_t NET_MEMBER_TIMEOUT_MS = 20000;
constexpr int32_t NET_LOADING_MEMBER_TIMEOUT_MS = 60000; // modes 4 and 5: loading is slow
constexpr int32_t NET_MARKED_HOST_LOST_MS = 5000;
constexpr int32_t NET_HEARTBEAT_MS = 1000;
constexpr uint32_t NET_LEAVE_FLUSH_MS = 3000;
constexpr int NET_TIMER_COUNT = 6;

// The game flow's end states the network imposes on a game.
enum : int32_t {
    NET_END_SESSION_CLOSED = 4,
    NET_END_HOST_GONE = 6,
    NET_END_CLIENT_QUIT = 8,
    NET_END_GRIEFING = 11,
    NET_END_LOST_CONTACT = 15,
    NET_END_KICKED = 16,
    NET_END_INVITE_FAILED = 21,
    NET_END_OPPONENT_LOST = 24,
};

// What the network game asks of the rest of the program. Every hook may be empty: an empty one
// does nothing (or answers "no").
struct NetGameHooks {
    std::function<void(int32_t state)> requestFlowState; // GameFlow::SetState
    std::function<int32_t()> flowChosenState;            // the state the game flow has chosen, 0 none
    std::function<bool()> allSlotDeckInfoReceived;       // mode 2 on the host; empty: the slots' own answer
    std::function<void()> startLoading;                  // mode 3: teams, Start Loading, mode 4
    std::function<void()> enterGame;                     // mode 5 once everyone has loaded
    std::function<void()> drawWaitingOverlay;            // mode 5, never headless
    std::function<void()> playingStep;                   // mode 6: the duel's per-frame work
    std::function<void()> migrationStep;                 // mode 7
    std::function<bool()> resyncStep;                    // mode 9: false when the resynchronisation failed
    std::function<int()> retrySession;                   // mode 10: 0, 132 refused, other failure
    std::function<void(qvDDMember& member)> memberTimedOut;
    std::function<void()> hostLost;
    std::function<void()> runActionList;          // mode 6: run and purge the received actions
    std::function<void(int32_t event)> flowEvent; // a game-flow event (22: this machine lost its seat)
};
NetGameHooks& NetGameHooksTable();

struct NetGameStartup {
    bool headless = true;
    bool startTransport = false;             // start the storefront transport first (the program)
    const QV::CConfigFile* config = nullptr; // the timers' source; null reads every timer as 0
    lua_State* script = nullptr;             // where the constant tables go (not headless)
};

// Registers the time-sync classes and the game's classes in their fixed order, reads the turn
// timers and resets the game's state; publishes the constant tables unless headless. 0, or the
// first failing registration's code.
int NetGameInitialise(const NetGameStartup& startup);
void NetGameUpdate();
void NetGameModeStep();
// Leaves the current game: flushes until the session is gone or NET_LEAVE_FLUSH_MS passed.
void NetLeaveGame(bool force);
void NetGameResetState();
// 9 (left properly) or 8 (leaving the session failed).
int NetLobbyResetFlags();

int32_t NetGetGameMode();
void NetSetGameMode(int32_t mode);
int32_t NetGetMemberTimeoutMs();
// What the silence watchdogs of playing duels did: how often one fired (a member reported to the
// time-out hook on the host, the host lost on a client), and how long the last peer it took had
// been silent.
struct NetWatchdogCounts {
    uint32_t fired = 0;
    uint32_t lastSilentMs = 0;
};
const NetWatchdogCounts& NetGetWatchdogCounts();
// A turn timer's duration in seconds, by index 0-5 (main phase, declare attack, declare blocker,
// query, interrupt, turn); 0 when its key was missing.
float NetTimerDuration(int index);
// The duration of timer slot 0-5 (NetTimers: main phase, interrupt, declare attack, query,
// declare blocker, turn) from its key.
float NetTimerSlotDuration(int slot);

// The end state the network imposes (0: none), and the state a request for the game flow's
// `requested` state yields while one is pending (7 and 20 are never overridden).
int32_t NetPendingEndState();
void NetSetPendingEndState(int32_t state);
int32_t NetFilterFlowState(int32_t requested);
// Ends the game from the network with the state, once: nothing when one is already pending or
// chosen. A client in mode 6 only remembers it.
void NetEndGameFromNetwork(int32_t state);

struct NetEndNotices {
    bool hostLost = false, connectionFailed = false, createFailed = false, cableUnplugged = false;
};
NetEndNotices& NetGetEndNotices();
// The text key the game flow shows for an end state (null for none); clears the notice shown.
const char* NetEndStateMessage(int32_t state);

// For long local work outside the frame (deck building): heartbeats to every remote
// participant now, then a flush and a service pass.
void NetKeepAlive();
// Status 8 for this machine's participants (a resynchronisation starts or is acknowledged).
void NetSetLocalStatusSyncing();
// The end of loading, once the duel is built: mode 5 and status 5 for this machine's participants.
void NetMarkLocalPlayersLoaded();

// The received network actions waiting for the duel (NetActionList.h): made by the start-up,
// headless or not, so headless peers play network duels; a resynchronisation clears them.
CNetActionList& NetActionList();
// The answers the host sent last, one by resend request class (42 targets, 44 pump, 46 colour,
// 48 multiple choice), kept to be sent again when a client asks for one it lacks: each at most
// NET_ANSWER_MAX_RESENDS times, under its backup class (the request's class + 1).
constexpr int NET_ANSWER_MAX_RESENDS = 5;
struct CNetAnswerBackup {
    std::vector<std::vector<uint8_t>> answers; // whole messages, head included
    std::vector<int> askClasses, resends;
    void Clear()
    {
        answers.clear();
        askClasses.clear();
        resends.clear();
    }
    // A newer answer of the kind replaces the kept one, with its count.
    void Keep(int askClass, std::vector<uint8_t> message);
    // The kept answer of the request's kind for the member; false when none is kept or it went
    // NET_ANSWER_MAX_RESENDS times already.
    bool Resend(int askClass, int toMember);
};
CNetAnswerBackup& NetAnswerBackup();

// Leaving bookkeeping the other network modules set.
void NetRequestLeave();                  // leave at the next frame (run level 2 or 3)
bool NetLeaveInProgress();               // this machine is leaving of its own accord
void NetSetConnectionStarted(bool mine); // this machine started the connection
bool NetConnectionStarted();
void NetSetLobbyEntered(bool entered);
bool NetLobbyEntered(); // this machine hosted or joined a lobby and has not left it

} // namespace NET
