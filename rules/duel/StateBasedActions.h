// CStateBasedActions: the part of the duel that settles the game state whenever no player has a
// decision pending. It carries out queued zone changes in stages, deals queued damage in rounds
// (prevention, grouping, the damage events, dealing, lifelink), recomputes the characteristics
// of every object from its card, runs the state checks (losing players, dying creatures,
// illegal attachments, the legend rule, the phenomenon rule) and lets the trigger store put the
// collected triggers on the stack. The duel's idle processing calls Process.
//
// What a caller must know:
// - Process is bounded: at most 11 inner passes (state checks that keep changing something) in
//   each of at most 31 outer passes (triggers that keep going on the stack).
// - Zone changes queued for the state-based actions live in the duel's zone state
//   (CDuelZoneState::GetQueuedMoves); every move onto or off the battlefield is queued there by
//   the zone moves themselves. ProcessZoneChanges runs them in five stages and stops (true) when
//   the duel becomes busy; the records not yet finished wait for the next call.
// - Damage is queued (QueueDamage) and dealt by ResolveDamageEvents. While a round runs, the
//   working list (GetWorkingDamage) holds the round's entries: prevention, multiplication and
//   redirection (here or through "__Damage" records) act on it.
// - The three guards (zone changes, damage, continuous effects) make a nested call return at once.
// - Nothing here locks: the main duel's thread, or the worker that owns a duel copy.
#pragma once

#include "rules/duel/Damage.h"
#include "rules/duel/EffectRecords.h"
#include "rules/duel/ZoneContainers.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace VOR {

class CDuel;
class CObject;
class CPlayer;

class CStateBasedActions {
public:
    static constexpr int32_t MAX_INNER_PASSES = 11;
    static constexpr int32_t MAX_OUTER_PASSES = 31;
    static constexpr int32_t MAX_DAMAGE_ROUNDS = 10;
    static constexpr int32_t MAX_CONTROLLER_CHANGES = 500;

    explicit CStateBasedActions(CDuel& duel);
    ~CStateBasedActions();
    CStateBasedActions(const CStateBasedActions&) = delete;
    CStateBasedActions& operator=(const CStateBasedActions&) = delete;

    // ---- the loop ------------------------------------------------------------------------------
    void Process();
    // Zone changes, then (when they did not stop) the queued damage is dealt. True when a
    // decision is now needed. Used by the stack after a spell or ability resolves.
    bool ProcessPendingDamage();
    // The passes the last Process made (diagnostics and tests).
    int32_t GetLastInnerPassCount() const { return m_lastInnerPasses; }
    int32_t GetLastOuterPassCount() const { return m_lastOuterPasses; }

    // ---- zone changes --------------------------------------------------------------------------
    // Queues a move of the object (the zone moves' acceptance applies; a refused move queues
    // nothing). position is the destination position rule, flags the MoveFlags.
    void QueueZoneChange(CObject* object, ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags);
    // Runs the queued zone changes; true when it stopped because the duel is busy.
    bool ProcessZoneChanges();
    bool HasPendingWork() const;
    // Drops the queued changes (their objects may be moved again).
    void ClearQueuedZoneChanges();
    // Empties the work lists and every stage (undo resume).
    void ClearLists();

    // ---- damage --------------------------------------------------------------------------------
    // Queues damage for the next round; amounts below 1 and damage with no receiver queue nothing.
    void QueueDamage(int32_t amount, CObject* source, CObject* receivingObject, CPlayer* receivingPlayer,
                     uint32_t flags);
    bool HasPendingDamage() const;
    // Rounds while damage is queued, at most 10; with noDeal the events fire but nothing is dealt.
    // Always false: a damage round never stops for a decision.
    bool ResolveDamageEvents(bool noDeal);
    // Deals every working entry of the source (all with null) at once, without events; lifelink
    // of those sources gives their controllers life. Used by combat.
    void ApplyDamageNow(CObject* source);
    const DamageList& GetQueuedDamage() const { return m_queuedDamage; }
    // A search copy takes its main duel's queued damage as it is.
    void ReplaceQueuedDamage(DamageList damage) { m_queuedDamage = std::move(damage); }
    DamageList& GetWorkingDamage() { return m_workingDamage; }
    const std::vector<CDamage>& GetSourceTotals() const { return m_perSource; }
    const std::vector<CDamage>& GetReceiverTotals() const { return m_perReceiver; }
    const std::vector<CDamage>& GetPairTotals() const { return m_perPair; }
    void MultiplyDamage(const CDamage& filter, int32_t factor);
    int32_t PreventDamage(int32_t amount, const CDamage& filter);
    int32_t PreventAllDamage(const CDamage& filter);
    void RedirectDamage(const CDamage& filter, int32_t amount, CObject* toObject, CPlayer* toPlayer);
    void RedirectAllDamage(const CDamage& filter, CObject* toObject, CPlayer* toPlayer);

    // ---- characteristics and state checks ------------------------------------------------------
    void ReevaluateContinuousEffects();
    // Counts the passes run so far (a pass asked for while one runs is none).
    uint64_t GetPassCount() const { return m_passCount; }
    // A pass's scripts read the undo history (whose redo tail a walk's end still holds), draw
    // random numbers or take object slots: what a second pass on the same position would read is
    // then not the position alone. Each such read is counted here.
    void NoteReadBeyondPosition() { ++m_readsBeyondPosition; }
    // In a search copy, the pass the search asks for once it has walked its history back (since:
    // GetPassCount before the walks). When the last walk ended with a pass after since, no pass
    // ran after it, that pass read nothing but the position and no zone change waits, the
    // position is what that pass made of it: a second pass would find every characteristic as it
    // is, so only its noting of what changed is done. Anything else gets the whole pass.
    void ReevaluateAfterWalk(uint64_t since);
    // True when anything changed.
    bool CheckStateBasedActions();
    void SetStateChecksEnabled(bool on) { m_checksEnabled = on; }
    bool AreStateChecksEnabled() const { return m_checksEnabled; }
    // Lethal damage and script destruction: destroyed (or regenerated) by the next state check.
    void MarkForDestruction(CObject* object);
    // An object dealt damage by a deathtouch source: the next battlefield check destroys it (once,
    // however often it was hit).
    void AddDeathtouchVictim(CObject* object);
    const std::vector<CObject*>& GetDeathtouchVictims() const { return m_deathtouchVictims; }
    const std::vector<CObject*>& GetControllerChanges() const { return m_controllerChanges; }

    // The uniqueness rules: two permanents of one controller of which only one may stay - legendary
    // objects of one card name, or Starwardens that share a Starwarden subtype. The state checks
    // queue the legend-rule decision by this test and the decision buries by the same test.
    static bool AreUniquenessDuplicates(const CObject& a, const CObject& b);

private:
    // The zone-change stages after the queue.
    enum Stage { STAGE_BEGUN,
                 STAGE_TRANSITION,
                 STAGE_ARRIVED,
                 STAGE_FINISH,
                 STAGE_COUNT };

    bool isReplaying() const;
    bool isBusy() const;
    bool runZoneStages();
    void runDamageRound(bool noDeal);
    void filterWorkingDamage();
    void applyPreventionFlags();
    void applyShields();
    void groupWorkingDamage();
    void fireDamageEvents(bool consider);
    void dealDamage(const DamageEntry& entry);
    void grantLifelink(const std::vector<CDamage>& totals);
    bool isPreventedByFlags(const DamageEntry& entry) const;

    bool checkPlayerLosses();
    bool checkBattlefield();
    bool removeCeasedObjects();
    bool checkPhenomenon();
    void updateTopCardReveal();
    void collectLegendRule(const std::vector<CObject*>& permanents);
    void queueLegendDecision(CObject* object);
    bool moveToNextPlane(CObject* phenomenon);
    bool isNamedByPendingWork(const CObject* object) const;
    void resetObjectCharacteristics(CObject* object, bool effectApplying);
    // The layers of the pass, each collected, ordered and applied in turn.
    void applyLayers(const std::vector<CObject*>& objects);
    // A library card the continuous-effect pass may pass over (see the pass).
    bool isSettledInLibrary(const CObject* object, bool libraryStatics) const;
    bool isSettledInGraveyard(const CObject* object, bool graveyardStatics) const;
    void settleInLibrary(CObject* object) const;

    CDuel* m_duel;

    // Battlefield check work lists.
    std::vector<CObject*> m_legendsSeen;
    std::vector<CObject*> m_legendDuplicates;
    std::vector<CObject*> m_starwardenDuplicates;
    std::vector<CObject*> m_toGraveyard;
    std::vector<CObject*> m_toDestroy;
    std::vector<CObject*> m_illegallyAttached;
    std::vector<CObject*> m_deathtouchVictims;

    std::vector<ZoneMoveRecord> m_stages[STAGE_COUNT];
    bool m_inZoneChanges = false;

    bool m_inDamage = false;
    DamageList m_queuedDamage;
    DamageList m_workingDamage;
    std::vector<CDamage> m_perSource;
    std::vector<CDamage> m_perReceiver;
    std::vector<CDamage> m_perPair;

    std::vector<CObject*> m_controllerChanges;
    // The continuous-effect pass's lists, kept to spare their allocations: the objects it
    // evaluates, the library cards and (in a search copy) the hand cards among them, and the
    // controllers before it.
    std::vector<CObject*> m_passObjects;
    std::vector<CObject*> m_passLibraryObjects;
    std::vector<CObject*> m_passAppliedTo; // the objects the pass's records applied to, once each
    std::vector<CObject*> m_passSettlingObjects;
    std::vector<CPlayer*> m_passControllers;
    // The places in the pass's list of the objects that had static abilities when last looked.
    std::vector<uint32_t> m_passStaticPlaces;
    // The graveyard cards a search copy's pass left out, with their controllers then.
    std::vector<std::pair<CObject*, CPlayer*>> m_passSettledGraveyard;
    CEffectRecords m_effectRecords;
    bool m_checksEnabled = true;
    bool m_inContinuousEffects = false;
    uint64_t m_passCount = 0;
    uint64_t m_readsBeyondPosition = 0;
    // Whether the last pass read only the position, with no zone change waiting.
    bool m_lastPassOnPositionAlone = false;

    int32_t m_lastInnerPasses = 0;
    int32_t m_lastOuterPasses = 0;
};

} // namespace VOR
