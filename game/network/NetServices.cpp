// The rules' view of the network game.
#include "game/network/NetServices.h"

#include "engine/net/DataDist.h"
#include "engine/system/Clock.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGates.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetRequests.h"
#include "game/network/NetTimers.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace NET {

// Answers the rules' questions from the participants' records and turns the duel's own moves into
// network messages. A client that is not applying a received move sends its moves to the host as
// requests; in other cases the host-side senders are called. Turn progress follows the host as
// well: it sends a key on leaving a point, and a client's MayLeavePoint compares its own position
// with the key received. EnterCombatDamage must run before FinishedCombatDamage is polled for a
// pass, because both work on the same file-level timing variables.
int32_t CNetworkServices::RunLevel() const { return DDGetRunLevel(); }

bool CNetworkServices::TakeHostSeed(uint32_t& seed)
{
    NetMatchRecord& m = NetMatch();
    // False covers both a seed not yet decided and one already handed out; the caller's seed is
    // left untouched in either case.
    if (!m.seedDecided || m.seedTaken) return false;
    m.seedTaken = true;
    seed = m.seed;
    return true;
}

int32_t CNetworkServices::GetSlotKind(int32_t uniqueId) const
{
    // Ids of zero or below are rejected before the cast, since a negative one would become a large
    // unsigned key. The answer is then -1, as for an id without a participant.
    const NetPlayerInfo* p = uniqueId > 0 ? NetFindPlayerByKey(uint32_t(uniqueId)) : nullptr;
    return p ? int32_t(p->kind) : -1;
}

uint32_t CNetworkServices::GetSlotFlags(int32_t uniqueId) const
{
    const NetPlayerInfo* p = uniqueId > 0 ? NetFindPlayerByKey(uint32_t(uniqueId)) : nullptr;
    // Zero means either no options set or no participant with a state; the caller cannot tell the
    // two apart.
    return p && p->state ? p->state->optionBits : 0;
}

bool CNetworkServices::GetParticipantDeck(int32_t globalIndex, VOR::ParticipantDeck& out) const
{
    const VOR::CDuelConfig& config = NetDuelConfig();
    for (int32_t t = 0; t < config.teamCount && t < VOR::CDuelConfig::MAX_TEAMS; ++t) {
        for (int32_t k = 0; k < config.teamSizes[size_t(t)] && k < VOR::CDuelConfig::MAX_TEAM_SIZE; ++k) {
            if (config.GlobalIndex(t, k) != globalIndex) continue;
            // The key is built from one-based team and seat numbers: team 0, seat 1 gives 256 + 2
            // = 258, and team 1, seat 0 gives 512 + 1 = 513.
            const NetPlayerInfo* p = NetFindPlayerByKey(uint32_t((t + 1) * 256 + (k + 1)));
            // Only a remote participant whose card list has arrived is answered here. A local one,
            // or one with a card count of zero, gives false with out unchanged.
            if (!p || !p->state || IsLocalKind(p->kind) || !p->state->deckCardCount) return false;
            const NetPlayerState& s = *p->state;
            out = VOR::ParticipantDeck{};
            // The count was stored as it came in the deck message, so it is capped before it
            // bounds the reads of deckCards.
            const uint8_t count = std::min<uint8_t>(s.deckCardCount, NET_DECK_CARDS);
            for (uint8_t i = 0; i < count; ++i) out.cardPositions.push_back(s.deckCards[i]);
            out.hasLands = (s.deckFlags & 0x08) != 0;
            for (int c = 0; c < 5; ++c) out.lands[size_t(c)] = s.deckExtra[c];
            // Every card of the named deck in its order, without lands of its own: the deck as
            // it was made, lands included, as its owner's machine plays it.
            bool whole = !out.hasLands && s.deck && int32_t(count) == s.deck->CountMainCards();
            // With three main cards, positions 0, 1, 2 keep the deck whole, while 0, 2, 1 do not:
            // order matters as well as content.
            for (uint8_t i = 0; whole && i < count; ++i) whole = s.deckCards[i] == i;
            if (whole) out.state = VOR::ParticipantDeck::STATE_WHOLE_DECK;
            return true;
        }
    }
    return false;
}

bool CNetworkServices::IsParticipantDeckHighlighted(int32_t uniqueId) const
{
    const NetPlayerInfo* p = uniqueId > 0 ? NetFindPlayerByKey(uint32_t(uniqueId)) : nullptr;
    return p && p->state && (p->state->deckFlags & 0x10);
}

bool CNetworkServices::TimerHasExpired(int32_t timer) const
{
    return NetTimers().HasExpired(timer, IsNetworkGame());
}

void CNetworkServices::SendContinue(int32_t turn, int32_t step, const VOR::CPlayer& player, bool flag)
{
    const VOR::CDuel* duel = player.GetDuel();
    // A player without a duel counts as not active, which leaves step 6 as the only one where a
    // Continue can go out.
    const bool active = duel && duel->GetTurnStructure().IsActiveTeam(player.GetTeam());
    NetSendContinue(turn, step, uint32_t(player.GetUniqueId()), active, flag);
}

void CNetworkServices::SetAwaitingAttackContinue(const VOR::CPlayer& player, bool awaiting)
{
    NetSetAwaitingAttackContinue(NetFindPlayerByKey(uint32_t(player.GetUniqueId())), awaiting);
}

void CNetworkServices::SetAwaitingBlockContinue(const VOR::CPlayer& player, bool awaiting)
{
    NetSetAwaitingBlockContinue(NetFindPlayerByKey(uint32_t(player.GetUniqueId())), awaiting);
}

namespace {

// False for the host and also outside a network game, so code that branches on it treats those two
// alike.
bool ClientOfNetworkGame() { return NetInNetworkGame() && !NetRequestLinkTable().host; }

// This machine's record of the player, when this machine plays it.
NetPlayerInfo* LocalRecord(const VOR::CPlayer& player)
{
    NetPlayerInfo* p = NetFindPlayerByKey(uint32_t(player.GetUniqueId()));
    // Null for a participant played elsewhere, which keeps a client from sending requests on
    // another machine's behalf.
    return p && IsLocalKind(p->kind) ? p : nullptr;
}

} // namespace

bool CNetworkServices::FollowsHost() const { return ClientOfNetworkGame(); }

// Without the second test, a move noted while a received one is being applied would go back to the
// host as a new request.
bool CNetworkServices::HoldsBackMoves() const { return ClientOfNetworkGame() && !NetApplyingReceivedMove(); }

void CNetworkServices::NoteDieRoll(const VOR::CPlayer& player, int32_t undoPosition)
{
    // A negative position must stop here, as the record stores it unsigned.
    if (undoPosition < 0) return;
    NetDieRollRecord r;
    r.undoPosition = uint32_t(undoPosition);
    if (HoldsBackMoves()) {
        if (NetPlayerInfo* mine = LocalRecord(player)) NetSendDieRollRequest(*mine, r);
        return;
    }
    // Only the host's message needs the player filled in here; the request path hands over the
    // participant's record instead.
    r.playerId = uint32_t(player.GetUniqueId());
    NetSendHostDieRoll(r);
}

bool CNetworkServices::MayLeavePoint(const VOR::CDuel& duel) const
{
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    return NetCanPassGate(NetInNetworkGame(), NetRequestLinkTable().host, duel.IsMainDuel(), NetReceivedGateKey(),
                          turn.GetTurnNumber(), int32_t(turn.GetStep()), NetGateCounter(duel.GetUndoBuffer().GetRecordCount()));
}

void CNetworkServices::NoteLeavingPoint(const VOR::CDuel& duel)
{
    // Only the main duel announces its progress, so any other duel run on the host cannot move the
    // clients' gate.
    if (!duel.IsMainDuel() || ClientOfNetworkGame()) return;
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    NetSendHostGate(turn.GetTurnNumber(), int32_t(turn.GetStep()), duel.GetUndoBuffer().GetRecordCount());
}

namespace {
// Running totals: a new combat pass resets the two variables below but leaves these, which only
// NetResetClashCounts clears.
NetClashCounts g_clashes;
// The pass being waited for: when this machine finished showing it (-1: none open), and
// whether it was counted.
int32_t g_passShownMs = -1;
bool g_passCounted = false;
} // namespace

const NetClashCounts& NetGetClashCounts() { return g_clashes; }
void NetResetClashCounts()
{
    g_clashes = NetClashCounts{};
    g_passShownMs = -1;
    g_passCounted = false;
}

void CNetworkServices::EnterCombatDamage(const VOR::CDuel&)
{
    // Marks left from an earlier pass could make the new one look finished, so they go before the
    // first poll.
    NetClearCombatStates();
    g_passShownMs = -1;
    g_passCounted = false;
}

bool CNetworkServices::FinishedCombatDamage(const VOR::CDuel& duel)
{
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t pass = turn.GetCombatSubstep();
    const int32_t nowMs = qv_Time_Milliseconds();
    const float now = float(nowMs) / 1000.0f;
    // Only the first poll of a pass sets the start time; later polls measure from it.
    if (g_passShownMs < 0) g_passShownMs = nowMs;
    // Once a pass (the notice keeps its own mark); the repeat after a silence is the game
    // update's.
    for (NetPlayerInfo* p : NetLocalPlayerList())
        if (p->state && !p->state->combatNoticeSent) NetSendCombatFinished(*p, pass, now);
    // A seat nobody plays any more (out of the duel, or gone from it) is not waited for.
    for (NetPlayerInfo* p : NetPlayerList()) {
        const VOR::CPlayer* seat = duel.FindPlayerByUniqueId(int32_t(p->NetworkId()));
        // This has to come before the check below, or a player who has left would hold up the pass
        // for good.
        if (!seat || seat->IsOutOfTheGame()) NetSetFinishedCurrentCombat(*p, pass, true);
    }
    const bool allDone = NetAllPlayersFinishedClashes(NetInNetworkGame(), int32_t(turn.GetStep()), pass, nullptr);
    if (!allDone) return false;
    if (g_passShownMs >= 0 && !g_passCounted) {
        // Shown at 5000 ms and finished at 5120 ms gives a wait of 120. A pass done on its first
        // poll gives 0 and raises passes but not waited.
        const uint32_t waited = uint32_t(std::max(0, nowMs - g_passShownMs));
        ++g_clashes.passes;
        if (waited > 0) ++g_clashes.waited;
        g_clashes.longestWaitMs = std::max(g_clashes.longestWaitMs, waited);
        // Further polls of the same finished pass still return true but add nothing to the totals.
        g_passCounted = true;
    }
    return true;
}

void CNetworkServices::NotePlay(const VOR::CObject& card, const VOR::CPlayer& player, int32_t undoPosition, int32_t zone,
                                const VOR::CAbility* casting)
{
    const uint32_t castingId = casting ? uint32_t(casting->GetIdentifier()) : 0;
    if (HoldsBackMoves()) {
        NetPlayerInfo* mine = LocalRecord(player);
        if (!mine || undoPosition < 0) return;
        NetPlayRecord r;
        r.undoPosition = uint32_t(undoPosition);
        r.objectId = uint32_t(card.GetId());
        r.zone = uint8_t(zone);
        // This flag tells the host whether abilityId means anything; without a casting ability
        // both are 0.
        r.alternative = casting ? 1 : 0;
        r.abilityId = castingId;
        NetSendPlayRequest(*mine, r);
        return;
    }
    NetSendHostPlay(uint32_t(player.GetUniqueId()), uint32_t(card.GetId()), undoPosition, zone,
                    casting ? &castingId : nullptr);
}

void CNetworkServices::NoteActivation(const VOR::CAbility& ability, const VOR::CPlayer& player, int32_t undoPosition,
                                      int32_t count)
{
    const VOR::CObject& source = ability.GetObject();
    if (HoldsBackMoves()) {
        NetPlayerInfo* mine = LocalRecord(player);
        if (!mine || undoPosition < 0) return;
        NetAbilityRecord r;
        r.undoPosition = uint32_t(undoPosition);
        r.objectId = uint32_t(source.GetId());
        r.zone = uint32_t(source.GetZone());
        r.abilityId = uint32_t(ability.GetIdentifier());
        // The record holds the count in one byte: 0 is sent as 1, and 300 as 255 instead of
        // wrapping to 44. The host's path below passes the count on unclamped.
        r.activations = uint8_t(std::clamp(count, 1, 255));
        NetSendAbilityRequest(*mine, r);
        return;
    }
    NetSendHostActivation(uint32_t(player.GetUniqueId()), uint32_t(source.GetId()), source.GetZone(),
                          uint32_t(ability.GetIdentifier()), undoPosition, count);
}

void CNetworkServices::NoteDeclaration(const VOR::CObject& creature, int32_t kind, int32_t target)
{
    const VOR::CPlayer* controller = creature.GetController();
    const VOR::CDuel* duel = creature.GetDuel();
    if (!controller || !duel || kind < 0) return;
    if (HoldsBackMoves()) {
        NetPlayerInfo* mine = LocalRecord(*controller);
        if (!mine) return;
        NetAttackBlockRecord r;
        r.objectId = uint32_t(creature.GetId());
        // A negative target keeps its bit pattern through the cast, so -1 travels as 0xFFFFFFFF.
        r.target = uint32_t(target);
        r.kind = uint8_t(kind);
        r.step = uint8_t(duel->GetTurnStructure().GetStep());
        r.zone = uint8_t(VOR::ZONE_BATTLEFIELD);
        NetSendDeclarationRequest(*mine, r);
        return;
    }
    NetSendHostDeclaration(uint32_t(creature.GetId()), uint32_t(controller->GetUniqueId()), uint8_t(kind), uint32_t(target),
                           int32_t(duel->GetTurnStructure().GetStep()));
}

bool NetSendContinue(int32_t turn, int32_t step, uint32_t playerId, bool activeTeam, bool flag)
{
    if (!NetInNetworkGame()) return false;
    // Step 6 is the one step in which both teams' players send; in steps 3, 5 and 9 the non-active
    // team's call returns false.
    const bool due = activeTeam ? (step == 3 || step == 5 || step == 6 || step == 9) : step == 6;
    const NetRequestLink& link = NetRequestLinkTable();
    if (!due || !link.send) return false;
    // A client's participant has one Continue of a step outstanding at a time: the asker calls
    // again every frame until the host's answer has applied here.
    NetPlayerInfo* p = NetFindPlayerByKey(playerId);
    NetPlayerState* state = p ? p->state.get() : nullptr;
    // After a send for turn 4, step 6, repeated calls for that step return false, while step 9 of
    // the same turn may send again. The host is exempt from this check, and so is a player without
    // a state.
    if (!link.host && state && state->ContinueSent && state->continueTurn == turn && state->continueStep == step) return false;
    NetContinueRecord r;
    r.stamp = link.nextStamp ? link.nextStamp() : 0;
    r.playerId = playerId;
    r.turn = uint16_t(turn);
    r.step = uint16_t(step);
    r.finished = flag ? 1 : 0;
    // The record starts at byte 4; the four bytes before it stay zero here.
    std::vector<uint8_t> m(4 + NET_LEN_CONTINUE, 0);
    NetWriteContinue(m.data() + 4, r);
    link.send(NET_MSG_CONTINUE, link.host ? -1 : NET_TO_HOST, m);
    NetNoteRequestSent(NET_MSG_CONTINUE, playerId);
    // Noted only once the message has been handed to the link, so a call that returned early does
    // not block a later attempt.
    if (state) {
        state->ContinueSent = 1;
        state->continueTurn = turn;
        state->continueStep = step;
    }
    return true;
}

CNetworkServices& NetServices()
{
    // Created on the first call and shared by every caller after that.
    static CNetworkServices services;
    return services;
}

} // namespace NET
