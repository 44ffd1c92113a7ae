// Whether a participant may act now in a network duel. The duel is host-authoritative: the
// rules, the computer opponent and the presentation never read the permission bytes of
// NetPlayerState themselves but ask these gates, which answer so that a local duel is never
// held up ("yes" to every Can..., "no" to every Is...Sent or awaiting flag). In a network game a
// host's gates wait for every peer to share the turn step (and for actions, the undo position);
// a client's gates also wait for its outstanding requests. A gate asked about a participant of
// another machine, or about a player without a record, answers as for "other". Main thread only.
#pragma once

#include "game/network/NetPlayers.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace NET {

// What the gates read of the network game; the network game keeps it current each frame (a
// test sets it directly).
struct NetGameView {
    int32_t runLevel = 0; // the data-distribution run level: 3 in a network game
    bool host = false;    // this machine's host flag
    int32_t mode = 0;     // the network game mode: 6 playing, 9 resynchronising
    bool resynchronising = false;
    size_t queuedActions = 0; // the received-action list
    bool mainDuel = false;    // a main duel exists
    bool duelEnding = false;
    bool duelStarted = false;    // the lobby code's duel-started flag
    bool leftImproperly = false; // the connection status is NETWORK_SESSION_NOT_LEFT_PROPERLY
    bool automationOverride = false;
    bool tutorialOverlay = false;
    bool presentationCombatFlag = false;
    // Timers by index: present, and expired when present.
    std::array<bool, 8> timerPresent = {}, timerExpired = {};
};
NetGameView& NetView();
bool NetInNetworkGame();

// ---- Permission setters (nothing outside a network game or without a record; the host keeps 1)
void NetSetCanPlayCard(NetPlayerInfo* player, bool value);
void NetSetCanPlayAbility(NetPlayerInfo* player, bool value);
void NetSetCanDeclareAttack(NetPlayerInfo* player, bool value);
void NetSetCanDeclareBlock(NetPlayerInfo* player, bool value);
void NetSetCanInterrupt(NetPlayerInfo* player, bool value);
void NetSetCanCancelInterrupt(NetPlayerInfo* player, bool value);
void NetRestoreWithdrawAttack(NetPlayerInfo* player);
void NetRestoreWithdrawBlock(NetPlayerInfo* player);
// Declaration kinds: 0 attack a player, 1 attack a Starwarden, 2 block, 3 nothing, 4 and 5
// withdraw from combat.
void NetRestoreDeclaration(NetPlayerInfo* player, int32_t kind);
// Clears the kind's byte before a declaration is sent (set to 1 on the host); false for kinds
// that send nothing (3 and above 5) or outside a playing network game.
bool NetClearDeclaration(NetPlayerInfo* player, int32_t kind);

// ---- Shared conditions
bool NetAllPlayersShareStatus();
bool NetRemotePlayersAtSameUndo();
bool NetHasQueuedActions();

// ---- Gates
bool NetCanPlayCard(const NetPlayerInfo* player);
bool NetCanActivateAbility(const NetPlayerInfo* player);
bool NetCanLocalPlayerAct(const NetPlayerInfo* player);
bool NetCanDeclareAttack(const NetPlayerInfo* player);
bool NetCanLocalPlayerInterrupt(const NetPlayerInfo* player);
bool NetCanCancelInterrupt(const NetPlayerInfo* player);
bool NetCanRunAI();
bool NetCanHostAdvance();
bool NetIsInterruptIdle(const NetPlayerInfo* player);
void NetCountInterrupt(NetPlayerInfo* player);
bool NetIsAwaitingAttackContinue(const NetPlayerInfo* player);
bool NetIsAwaitingBlockContinue(const NetPlayerInfo* player);
void NetSetAwaitingAttackContinue(NetPlayerInfo* player, bool value);
void NetSetAwaitingBlockContinue(NetPlayerInfo* player, bool value);
bool NetIsInterruptRequested(const NetPlayerInfo* player);
void NetClearInterruptAnswer(NetPlayerInfo* player);
// The host waits at most 4 s for an answer that is not ready: the wait's start is kept in
// the caller's record (0: not waiting); nowMs is the engine's real clock.
class CNetStates; // NetResync.h
bool NetIsInterruptAnswerReady(const NetPlayerInfo* player, CNetStates& states, int64_t nowMs);

enum NetAnswerKind : int { NET_ANSWER_MANA,
                           NET_ANSWER_COLOUR,
                           NET_ANSWER_MULTI,
                           NET_ANSWER_PUMP };
bool NetMaySendAnswer(const NetPlayerInfo* player, NetAnswerKind kind);
bool NetIsAnswerSent(const NetPlayerInfo* player, NetAnswerKind kind);
void NetClearAnswerSent(NetPlayerInfo* player, NetAnswerKind kind);
bool NetIsCombatAnswerAllowed(const NetPlayerInfo* player);
void NetAllowCombatAnswer(NetPlayerInfo* player);
bool NetIsCombatStepReleased(const NetPlayerInfo* player);
void NetClearCombatStepRelease(NetPlayerInfo* player);
bool NetIsAbilityRequestClear(const NetPlayerInfo* player);
void NetClearAbilityReceived(NetPlayerInfo* player);
bool NetAllPlayersLoaded();
bool NetTimerHasExpired(int32_t index);
bool NetInterruptTimerExpired();

// Play options. Outside a network game they come from the local profile (localIndex, -1 for
// none) or, for a computer-driven player, from its nature.
bool NetWantsAutoDamage(const NetPlayerInfo* player, int32_t localIndex);
bool NetWantsCombatAnimation(const NetPlayerInfo* player, int32_t localIndex, bool havePlayer);
bool NetWantsSimpleTargeting(const NetPlayerInfo* player, int32_t localIndex, bool computer);
bool NetIsHumanPlayer(const NetPlayerInfo* player, uint32_t controllerKind);
bool NetAllWantAutoResolution(int32_t localHumanIndex);
bool NetWantsOptionalAbilities(const NetPlayerInfo* player, int32_t localIndex, bool computer);

} // namespace NET
