// The gates over the participant records and the network game's view.
#include "game/network/NetGates.h"

#include "game/network/NetResync.h"

#include "engine/system/Log.h"

namespace NET {

namespace {

// Every gate in this file reads this one view. NetView() hands it out by mutable reference, so
// whoever fills it changes the gates' answers from the next call on, without any notification.
NetGameView s_view;

bool IsHost() { return s_view.host; }
// The duel itself, narrower than NetInNetworkGame(): the run level must be 3, the mode 6, and the
// duel not already ending.
bool Playing() { return NetInNetworkGame() && s_view.mode == 6 && !s_view.duelEnding; }

// A participant of this machine with its state: the rows' "Host" and "Client" columns; any
// other player gets the "Other" answer.
NetPlayerState* Local(const NetPlayerInfo* player)
{
    // Null covers three cases at once: no player, a player of another machine, and a local player
    // without a state record. Callers can't tell them apart and give one answer for all.
    return player && IsLocalKind(player->kind) && player->state ? player->state.get() : nullptr;
}

// The byte a setter writes: the host's stay 1 whatever is asked.
void Set(NetPlayerInfo* player, uint8_t NetPlayerState::*field, bool value)
{
    // Setters drop the request silently when there is nothing to write to, so callers may pass a
    // null player or call them outside a network game.
    if (!NetInNetworkGame() || !player || !player->state) return;
    player->state.get()->*field = IsHost() ? 1 : uint8_t(value ? 1 : 0);
}

// Maps a declaration kind to its permission byte. Kinds 0 and 1 share the attack byte, so clearing
// one closes the other too. Kind 3 and unlisted values yield null, which both callers test before
// use.
uint8_t NetPlayerState::*DeclarationField(int32_t kind)
{
    switch (kind) {
    case 0:
    case 1: return &NetPlayerState::CanDeclareAttack;
    case 2: return &NetPlayerState::CanDeclareBlock;
    case 4: return &NetPlayerState::CanWithdrawAttack;
    case 5: return &NetPlayerState::CanWithdrawBlock;
    default: return nullptr;
    }
}

// Members rather than addresses, so one pair can be applied to whichever player's state the caller
// holds.
struct AnswerPair {
    uint8_t NetPlayerState::*canSend;
    uint8_t NetPlayerState::*sent;
};

// Never yields null members: any kind not listed falls to the pump pair. The callers rely on this
// and dereference without a test.
AnswerPair Pair(NetAnswerKind kind)
{
    switch (kind) {
    case NET_ANSWER_MANA: return {&NetPlayerState::CanSendManaAnswer, &NetPlayerState::manaAnswerSent};
    case NET_ANSWER_COLOUR: return {&NetPlayerState::CanSendColourAnswer, &NetPlayerState::colourAnswerSent};
    case NET_ANSWER_MULTI: return {&NetPlayerState::CanSendMultiAnswer, &NetPlayerState::multiAnswerSent};
    default: return {&NetPlayerState::CanSendPumpAnswer, &NetPlayerState::pumpAnswerSent};
    }
}

bool RemoteHumanTakesPart()
{
    for (const NetPlayerInfo* p : NetPlayerList())
        if (p->kind == NET_REMOTE_HUMAN) return true;
    return false;
}

// Outside a network game the options are the local profile's.
bool ProfileFlag(int32_t localIndex, uint32_t flag)
{
    // The profile is asked only after the data source, the index and the profile's existence have
    // been checked in that order; failing any of them reads as the option being off.
    const INetPlayerData* data = NetPlayerData();
    return data && localIndex >= 0 && data->HasProfile(localIndex) && (data->OptionFlagsA(localIndex) & flag) != 0;
}

// A missing player or state record reads as the option being off, which matters to
// NetAllWantAutoResolution, where one such human makes the whole answer false.
bool Option(const NetPlayerInfo* player, uint8_t bit) { return player && player->state && (player->state->optionBits & bit) != 0; }

} // namespace

NetGameView& NetView() { return s_view; }
// Only run level 3 counts. At any other level the gates take their offline answers and the setters
// write nothing.
bool NetInNetworkGame() { return s_view.runLevel == 3; }

// ---- Permission setters --------------------------------------------------------------------------
void NetSetCanPlayCard(NetPlayerInfo* p, bool v) { Set(p, &NetPlayerState::CanPlayCard, v); }
void NetSetCanPlayAbility(NetPlayerInfo* p, bool v) { Set(p, &NetPlayerState::CanPlayAbility, v); }
void NetSetCanDeclareAttack(NetPlayerInfo* p, bool v) { Set(p, &NetPlayerState::CanDeclareAttack, v); }
void NetSetCanDeclareBlock(NetPlayerInfo* p, bool v) { Set(p, &NetPlayerState::CanDeclareBlock, v); }
void NetSetCanInterrupt(NetPlayerInfo* p, bool v) { Set(p, &NetPlayerState::CanInterrupt, v); }
void NetSetCanCancelInterrupt(NetPlayerInfo* p, bool v) { Set(p, &NetPlayerState::CanCancelInterrupt, v); }
void NetRestoreWithdrawAttack(NetPlayerInfo* p) { Set(p, &NetPlayerState::CanWithdrawAttack, true); }
void NetRestoreWithdrawBlock(NetPlayerInfo* p) { Set(p, &NetPlayerState::CanWithdrawBlock, true); }

void NetRestoreDeclaration(NetPlayerInfo* p, int32_t kind)
{
    if (auto field = DeclarationField(kind)) Set(p, field, true);
}

// True means the kind has a byte and the duel is being played, not that the byte is now 0: on the
// host Set writes 1 even here.
bool NetClearDeclaration(NetPlayerInfo* p, int32_t kind)
{
    auto field = DeclarationField(kind);
    if (!field || !Playing() || !p || !p->state) return false;
    Set(p, field, false);
    return true;
}

// ---- Shared conditions ---------------------------------------------------------------------------
bool NetAllPlayersShareStatus()
{
    // Answers true wherever there is nothing to compare, including every mode but 6 and a running
    // resynchronisation, so the gates built on it don't hold anything back then. Past this line a
    // remote human was found, so the list has a front element.
    if (!NetInNetworkGame() || s_view.mode != 6 || s_view.resynchronising || !RemoteHumanTakesPart()) return true;
    const auto& all = NetPlayerList();
    for (const NetPlayerInfo* p : all)
        if (p->step != all.front()->step) return false;
    return true;
}

// Compares each remote player's undo count with that of the first local player, taken as 0 when
// there is none or it has no state. With a local count of 2, a remote player at 1 gives false; a
// remote player without state is passed over.
bool NetRemotePlayersAtSameUndo()
{
    if (!s_view.mainDuel) return true;
    const auto& local = NetLocalPlayerList();
    const int32_t count = local.empty() || !local.front()->state ? 0 : local.front()->state->undoCount;
    for (const NetPlayerInfo* p : NetPlayerList())
        if (!IsLocalKind(p->kind) && p->state && p->state->undoCount != count) return false;
    return true;
}

// Always false on the host, whatever the counter in the view holds.
bool NetHasQueuedActions() { return NetInNetworkGame() && !IsHost() && s_view.queuedActions != 0; }

// ---- Gates ---------------------------------------------------------------------------------------
bool NetCanPlayCard(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return false;
    // The host ignores its own permission byte and instead waits until steps and undo counts
    // agree. A client needs its byte and equal steps, but does not look at undo counts.
    return IsHost() ? NetAllPlayersShareStatus() && NetRemotePlayersAtSameUndo() : s->CanPlayCard && NetAllPlayersShareStatus();
}

bool NetCanActivateAbility(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return false;
    return IsHost() ? NetAllPlayersShareStatus() && NetRemotePlayersAtSameUndo() : s->CanPlayAbility && NetAllPlayersShareStatus();
}

// A client needs all four declaration bytes at once, so clearing a single one, such as kind 4
// through NetClearDeclaration, closes this gate until that byte is restored. Steps are compared
// only on the host.
bool NetCanLocalPlayerAct(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return false;
    if (IsHost()) return NetAllPlayersShareStatus();
    return s->CanDeclareAttack && s->CanWithdrawAttack && s->CanDeclareBlock && s->CanWithdrawBlock;
}

bool NetCanDeclareAttack(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return false;
    // Unlike the card and interrupt gates, a client goes by its byte alone here, even while the
    // players' steps differ.
    return IsHost() ? NetAllPlayersShareStatus() : s->CanDeclareAttack != 0;
}

bool NetCanLocalPlayerInterrupt(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return false;
    return IsHost() ? NetAllPlayersShareStatus() : s->CanInterrupt && NetAllPlayersShareStatus();
}

bool NetCanCancelInterrupt(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return false;
    return IsHost() ? NetAllPlayersShareStatus() : s->CanCancelInterrupt && NetAllPlayersShareStatus();
}

// In a network game only the host runs the AI, and only while the steps agree; a client always
// gets false.
bool NetCanRunAI() { return !NetInNetworkGame() || (IsHost() && NetAllPlayersShareStatus()); }

// Holds back the host alone; a client gets true because it has nothing to wait for here.
bool NetCanHostAdvance() { return !NetInNetworkGame() || !IsHost() || (NetAllPlayersShareStatus() && NetRemotePlayersAtSameUndo()); }

bool NetIsInterruptIdle(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    return s && !s->interruptsExhausted;
}

void NetCountInterrupt(NetPlayerInfo* p)
{
    if (!NetInNetworkGame() || !p || !p->state) return;
    NetPlayerState& s = *p->state;
    // The count is tested before it is raised. Starting from 0, four calls leave the flag alone,
    // and the fifth finds 4, sets it and leaves the count at 5. Nothing in this function lowers
    // either again.
    if (s.interruptCount >= 4) s.interruptsExhausted = 1;
    ++s.interruptCount;
}

bool NetIsAwaitingAttackContinue(const NetPlayerInfo* p)
{
    // The awaiting flags sit in the player record itself, yet Local() still demands a state
    // record, so a player without one is never awaiting.
    return NetInNetworkGame() && !IsHost() && Local(p) && p->awaitingAttackContinue;
}

bool NetIsAwaitingBlockContinue(const NetPlayerInfo* p)
{
    return NetInNetworkGame() && !IsHost() && Local(p) && p->awaitingBlockContinue;
}

void NetSetAwaitingAttackContinue(NetPlayerInfo* p, bool v)
{
    if (NetInNetworkGame() && !IsHost() && Local(p)) p->awaitingAttackContinue = v ? 1 : 0;
}

void NetSetAwaitingBlockContinue(NetPlayerInfo* p, bool v)
{
    if (NetInNetworkGame() && !IsHost() && Local(p)) p->awaitingBlockContinue = v ? 1 : 0;
}

bool NetIsInterruptRequested(const NetPlayerInfo* p)
{
    const NetPlayerState* s = Local(p);
    return NetInNetworkGame() && s && s->interruptAnswerSent;
}

// Both flags go together; leaving the ready flag set would let NetIsInterruptAnswerReady accept
// the old answer for the next interrupt. The player need not be local.
void NetClearInterruptAnswer(NetPlayerInfo* p)
{
    if (!NetInNetworkGame() || !p || !p->state) return;
    p->state->interruptAnswerSent = 0;
    p->state->interruptAnswerReady = 0;
}

// Meant to be polled: the host's first call without an answer starts the wait, later calls measure
// it. A negative start means no wait is running, so nowMs must not be negative. A client has no
// time limit and waits until the flag is set.
bool NetIsInterruptAnswerReady(const NetPlayerInfo* p, CNetStates& states, int64_t nowMs)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return true;
    if (s->interruptAnswerReady) {
        // Ends the running wait; a start time left behind would shorten the next one.
        states.interruptWaitStartMs = -1;
        return true;
    }
    if (!IsHost()) return false;
    // The host gives a peer's answer at most four seconds.
    if (states.interruptWaitStartMs < 0) {
        states.interruptWaitStartMs = nowMs;
        return false;
    }
    // With a start at 10000, a call at 14000 still returns false and one at 14001 returns true and
    // resets the wait.
    if (nowMs - states.interruptWaitStartMs > 4000) {
        states.interruptWaitStartMs = -1;
        return true;
    }
    return false;
}

bool NetMaySendAnswer(const NetPlayerInfo* p, NetAnswerKind kind)
{
    if (!NetInNetworkGame() || IsHost()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return true;
    // Queued actions open the gate for a client even when its permission byte is 0.
    return NetHasQueuedActions() || s->*Pair(kind).canSend;
}

bool NetIsAnswerSent(const NetPlayerInfo* p, NetAnswerKind kind)
{
    const NetPlayerState* s = Local(p);
    return NetInNetworkGame() && !IsHost() && s && s->*Pair(kind).sent;
}

void NetClearAnswerSent(NetPlayerInfo* p, NetAnswerKind kind)
{
    // Only the sent mark is cleared; the permission byte of the same pair keeps its value.
    if (NetInNetworkGame() && !IsHost() && Local(p)) p->state.get()->*Pair(kind).sent = 0;
}

bool NetIsCombatAnswerAllowed(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    if (!s) return true;
    if (!IsHost()) return s->CanSendCombatAnswer != 0;
    const auto& all = NetPlayerList();
    // The host requires equal gate values: 3, 3 and 4 give false. Players without a state are
    // skipped, and if the first one has none, nothing is compared and the answer is true.
    for (const NetPlayerInfo* q : all)
        if (q->state && all.front()->state && q->state->gateValue != all.front()->state->gateValue) return false;
    return true;
}

void NetAllowCombatAnswer(NetPlayerInfo* p)
{
    if (!NetInNetworkGame() || IsHost() || !Local(p)) return;
    p->state->combatAnswerSent = 0;
    p->state->CanSendCombatAnswer = 1;
}

bool NetIsCombatStepReleased(const NetPlayerInfo* p)
{
    if (!NetInNetworkGame()) return true;
    const NetPlayerState* s = Local(p);
    // A player that isn't local, or has no state, counts as released, so nothing waits on it.
    return !s || s->combatStepReleased;
}

void NetClearCombatStepRelease(NetPlayerInfo* p)
{
    if (NetInNetworkGame() && Local(p)) p->state->combatStepReleased = 0;
}

bool NetIsAbilityRequestClear(const NetPlayerInfo* p)
{
    const NetPlayerState* s = Local(p);
    // Answers false outside a network game, the reverse of most gates here.
    return NetInNetworkGame() && s && s->AbilityRequestClear;
}

void NetClearAbilityReceived(NetPlayerInfo* p)
{
    if (!NetInNetworkGame() || !p || !p->state) return;
    p->state->AbilityRequestClear = 1;
    p->state->abilityReceivedPending = 0;
    qv_DebugPrintf("Clearing ability has been received message");
}

bool NetAllPlayersLoaded()
{
    if (!NetInNetworkGame() || !s_view.duelStarted) return true;
    // A host whose view has this flag set stops waiting for the others to load.
    if (IsHost() && s_view.leftImproperly) return true;
    const auto& all = NetPlayerList();
    // A lone participant isn't waited for, even if its own loaded flag is still unset.
    if (all.size() == 1) return true;
    for (const NetPlayerInfo* p : all)
        if (!p->loaded) return false;
    return true;
}

bool NetTimerHasExpired(int32_t index)
{
    if (!NetInNetworkGame()) return false;
    // A timer that is out of range or not present counts as expired, so nobody waits for one that
    // can't run out. The range tests must come first, as they guard the indexing.
    if (index < 0 || index >= int32_t(s_view.timerPresent.size()) || !s_view.timerPresent[size_t(index)]) return true;
    return s_view.timerExpired[size_t(index)];
}

// Index 1 follows the slot order, where interrupt comes second; in the index order of
// NetTimerDuration it would be 4.
bool NetInterruptTimerExpired() { return NetTimerHasExpired(1); }

// ---- Play options --------------------------------------------------------------------------------
bool NetWantsAutoDamage(const NetPlayerInfo* p, int32_t localIndex)
{
    if (!NetInNetworkGame()) return ProfileFlag(localIndex, NET_OPTA_AUTO_DAMAGE);
    return Local(p) ? Option(p, NET_OPT_AUTO_DAMAGE) : false;
}

bool NetWantsCombatAnimation(const NetPlayerInfo* p, int32_t localIndex, bool havePlayer)
{
    if (!NetInNetworkGame()) {
        // The overlay wins over the profile, so the player's own setting isn't read while it is
        // up.
        if (s_view.tutorialOverlay) return true;
        const INetPlayerData* data = NetPlayerData();
        return ProfileFlag(localIndex, NET_OPTA_COMBAT_ANIMATION) && data && data->CombatAnimationDisplayed();
    }
    // Must precede any use of p: without a player the view's presentation flag decides.
    if (!havePlayer) return s_view.presentationCombatFlag;
    return Local(p) ? Option(p, NET_OPT_COMBAT_ANIMATION) : false;
}

bool NetWantsSimpleTargeting(const NetPlayerInfo* p, int32_t localIndex, bool computer)
{
    if (!NetInNetworkGame()) return !computer && ProfileFlag(localIndex, NET_OPTA_SIMPLE_TARGETING);
    return Local(p) ? Option(p, NET_OPT_SIMPLE_TARGETING) : false;
}

bool NetIsHumanPlayer(const NetPlayerInfo* p, uint32_t controllerKind)
{
    if (!NetInNetworkGame()) return controllerKind != NET_LOCAL_AI;
    // The controller kind counts only offline. In a network game a local player's option bit
    // decides, and a remote or stateless player is taken as human.
    return Local(p) ? Option(p, NET_OPT_HUMAN) : true;
}

bool NetAllWantAutoResolution(int32_t localHumanIndex)
{
    if (!NetInNetworkGame()) return !s_view.automationOverride && ProfileFlag(localHumanIndex, NET_OPTA_AUTO_RESOLUTION);
    // AI participants have no say; every human, local or remote, must have the option on. The
    // override in the view applies only offline.
    for (const NetPlayerInfo* p : NetPlayerList())
        if ((p->kind == NET_LOCAL_HUMAN || p->kind == NET_REMOTE_HUMAN) && !Option(p, NET_OPT_AUTO_RESOLUTION)) return false;
    return true;
}

bool NetWantsOptionalAbilities(const NetPlayerInfo* p, int32_t localIndex, bool computer)
{
    // Tested before the network check, so a computer player gets true in both cases.
    if (computer) return true;
    if (!NetInNetworkGame()) return ProfileFlag(localIndex, NET_OPTA_OPTIONAL_ABILITIES);
    return Local(p) ? Option(p, NET_OPT_OPTIONAL_ABILITIES) : false;
}

} // namespace NET
