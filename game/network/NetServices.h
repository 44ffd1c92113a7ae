// What the rules ask of the network game (VOR::INetworkServices), answered from the network
// game's own records: the run level, the host's seed (taken once per match), the kind and play
// options of the participant seated as a duel player (its unique id is the participant's
// network id), and the deck a remote participant sent. Installed in the duel's services when the
// network game starts its duel. Main thread only.
#pragma once

#include "rules/duel/DuelServices.h"

namespace NET {

class CNetworkServices final : public VOR::INetworkServices {
public:
    int32_t RunLevel() const override;
    bool TakeHostSeed(uint32_t& seed) override;
    int32_t GetSlotKind(int32_t uniqueId) const override;
    uint32_t GetSlotFlags(int32_t uniqueId) const override;
    bool GetParticipantDeck(int32_t globalIndex, VOR::ParticipantDeck& out) const override;
    bool IsParticipantDeckHighlighted(int32_t uniqueId) const override;
    bool TimerHasExpired(int32_t timer) const override;
    void SendContinue(int32_t turn, int32_t step, const VOR::CPlayer& player, bool flag) override;
    void SetAwaitingAttackContinue(const VOR::CPlayer& player, bool awaiting) override;
    void SetAwaitingBlockContinue(const VOR::CPlayer& player, bool awaiting) override;
    // The host's own plays and activations go to the peers as instructions.
    void NotePlay(const VOR::CObject& card, const VOR::CPlayer& player, int32_t undoPosition, int32_t zone,
                  const VOR::CAbility* casting) override;
    void NoteActivation(const VOR::CAbility& ability, const VOR::CPlayer& player, int32_t undoPosition,
                        int32_t count) override;
    void NoteDeclaration(const VOR::CObject& creature, int32_t kind, int32_t target) override;
    // A client's own moves go to the host as requests, and its duel leaves a point of the turn
    // only behind the host's gate key; the host sends that key as it leaves each point.
    void NoteDieRoll(const VOR::CPlayer& player, int32_t undoPosition) override;
    bool HoldsBackMoves() const override;
    bool FollowsHost() const override;
    bool MayLeavePoint(const VOR::CDuel& duel) const override;
    void NoteLeavingPoint(const VOR::CDuel& duel) override;
    // The clash marks of the pass cleared; this machine's players' combat-finished notices sent
    // (once a pass) and every human participant's mark asked for.
    void EnterCombatDamage(const VOR::CDuel& duel) override;
    bool FinishedCombatDamage(const VOR::CDuel& duel) override;
};

// A Continue for the player's part of the step, in a network game only: sent in steps 3, 5, 6
// and 9 of the active team's turn and in step 6 of the other team's (the host to every peer, a
// client to the host), under this machine's stamp. False when nothing was sent.
bool NetSendContinue(int32_t turn, int32_t step, uint32_t playerId, bool activeTeam, bool flag);

// The combat damage passes this machine's main duel finished in network games since the last
// reset: how many, how many of them waited for a peer's notice (a frame or more), and the longest
// such wait.
struct NetClashCounts {
    uint32_t passes = 0, waited = 0, longestWaitMs = 0;
};
const NetClashCounts& NetGetClashCounts();
void NetResetClashCounts();

// The network game's instance.
CNetworkServices& NetServices();

} // namespace NET
