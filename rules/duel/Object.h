// VOR::CObject: one card or token of a duel - the thing that sits in a zone, is tapped, attacks
// and is moved. It joins a shared card spec with the mutable state of the duel: its own
// current characteristics, owner and base controller, zone and zone history, identity, status
// flags, damage, counters, attachments, payment record and visibility. Script class "__Object".
//
// What a caller must know:
// - Zone, owner and container membership change only through the zone moves (MoveToZone and the
//   operations built on it, ObjectZoneMove.cpp). An object is made in zone 0 with no container.
// - Identity (ObjectId): a card made for an owner gets owner index bits 0-1, team bits 2-3, the
//   card spec's per-duel serial in bits 4-9 (wrapping at 64) and the card number in bits
//   10-29; an object made without an owner keeps the id it is given. The creator enters the
//   object in the duel's object map.
// - A null card spec makes a last-known-information slot: it never moves.
// - A null duel is allowed (display objects): no undo records or events are written.
// - Refused moves are silent: no event, no record, no change.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Memory.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/ActionRunState.h"
#include "rules/duel/CardModel.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/LiveCount.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/ZoneContainers.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class IStack;

namespace VOR {

class CAbility;
class CDuel;
class CFilter;
class CObjectAbilities;
class CPersonaWeights;
class CPlayer;
class CTeam;

using ObjectId = uint32_t;

// How the object was paid for; empty when every field is 0.
struct PaymentRecord {
    uint8_t whitePaid = 0;
    uint8_t bluePaid = 0;
    uint8_t blackPaid = 0;
    uint8_t redPaid = 0;
    uint8_t greenPaid = 0;
    uint8_t colourlessPaid = 0;
    uint16_t paidX = 0;
    uint8_t kickerCount = 0;
    uint8_t replicateCount = 0;
    uint8_t flashbackCount = 0;
    uint8_t buybackCount = 0;

    bool IsEmpty() const;
    // n = 1..5 white..green, 0 colourless; false for any other n.
    bool WasPaidForWithColour(int32_t n) const;
};

// Status flags, in record order.
enum ObjectStatus : int32_t {
    STATUS_TAPPED = 0,
    STATUS_SECOND = 1,
    STATUS_FACE_DOWN = 2,
    STATUS_BLOCKED_THIS_TURN = 3,
    STATUS_HELD = 4,
    STATUS_COUNT = 5,
};

class CObject : public QV::ClearMemory, public CLuaClass<CObject>, public ICharacteristicsOwner, public LiveCount<CObject> {
public:
    static constexpr uint16_t VISIBLE_TO_ALL = 0xFFFF;
    static constexpr uint32_t TOKEN_ID_BIT = 0x80000000u;
    static constexpr uint32_t SLOT_ID_BIT = 0x40000000u;

    // Every argument in this order; duel, card spec and owner may be null.
    CObject(CDuel* duel, CardSpecPtr spec, CPlayer* owner, ObjectId id, bool isCard, int32_t variant,
            bool foil);
    ~CObject() override;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // The card id of an object made for an owner (see the header note).
    static ObjectId MakeCardId(int32_t ownerUniqueId, int32_t serial, int32_t cardNumber);
    static ObjectId MakeTokenId(int32_t cardNumber, int32_t serialInSpec);
    static ObjectId MakeSlotId(int32_t slot) { return SLOT_ID_BIT | static_cast<ObjectId>(slot); }

    // ---- identity and links --------------------------------------------------------------------
    ObjectId GetId() const { return m_id; }
    CDuel* GetDuel() const { return m_duel; }
    const CCardSpec* GetSpec() const { return m_spec.get(); }
    const CardSpecPtr& GetSpecPtr() const { return m_spec; }
    // A board set up by hand (the rules tests' board builder) prints other characteristics on
    // its card: every reset to the card restores this read-only set in place of the card's own,
    // so the set-up lasts through the state-based passes. Like a card's own set it names no
    // controller (control is the base controller's). Null: the card's own set.
    void SetPrintedCharacteristics(std::shared_ptr<const CCardCharacteristics> printed)
    {
        m_printed = std::move(printed);
    }
    // The set each reset of the characteristics starts from: the printed one or the card's own;
    // null without a card.
    const CCardCharacteristics* GetResetSource() const;
    // The card's reference as scripts see it (GetRef): the case-insensitive hash of its title
    // key, shared by every object of the card; 0 without a card.
    uint32_t GetRef() const;
    bool IsCard() const { return m_isCard; }
    bool IsToken() const { return !m_isCard; }
    bool IsTokenDefinition() const { return m_spec && m_spec->IsToken(); }
    // Tokens of a token card and token copies of any card count towards the duel's live tokens.
    bool CountsAsLiveToken() const { return IsToken() || IsTokenDefinition(); }
    bool IsCopy() const { return m_isCopy; }
    // Card pointer compartments of data chests holding the object (never below 0).
    int32_t GetChestReferences() const { return m_chestReferences; }
    void AddChestReference() { ++m_chestReferences; }
    void DropChestReference()
    {
        if (m_chestReferences > 0) --m_chestReferences;
    }
    void SetIsCopy(bool on) { m_isCopy = on; }
    bool IsFoil() const { return m_foil; }
    int32_t GetVariant() const { return m_variant; }
    CPlayer* GetOwner() const { return m_owner; }
    void SetOwner(CPlayer* owner) { m_owner = owner; }
    CPlayer* GetBaseControllerPlayer() const { return m_baseController; }
    void SetBaseControllerPlayer(CPlayer* player) { m_baseController = player; }
    // The effect controller of the characteristics, else their fallback controller, else the
    // base controller, else the owner. Every player a duel object's characteristics name is one
    // of the duel's players (the characteristics' interface exists only so the card layer needs
    // no duel), so the casts are plain ones. In the header: every pass of the continuous effects
    // asks it of every object twice.
    CPlayer* GetController() const
    {
        if (ICharacteristicsPlayer* effect = m_characteristics.GetEffectController()) return static_cast<CPlayer*>(effect);
        if (ICharacteristicsPlayer* fallback = m_characteristics.GetFallbackController()) return static_cast<CPlayer*>(fallback);
        return m_baseController ? m_baseController : m_owner;
    }
    int32_t GetDeckLevel() const { return m_deckLevel; }
    void SetDeckLevel(int32_t level) { m_deckLevel = level; }

    // ---- zone and history ----------------------------------------------------------------------
    int32_t GetZone() const override { return m_zone; }
    int32_t GetErstwhileZone() const { return m_erstwhileZone; }
    int32_t GetErstwhileErstwhileZone() const { return m_erstwhileErstwhileZone; }
    int32_t GetMovingFrom() const { return m_movingFrom; }
    int32_t GetMovingTo() const { return m_movingTo; }
    int32_t GetZoneChangeStamp() const { return m_zoneChangeStamp; }
    void SetZoneChangeStamp(int32_t stamp) { m_zoneChangeStamp = stamp; }
    bool IsZoneMovePending() const { return m_zoneMovePending; }
    bool IsOnStack() const { return m_onStack; }
    void SetOnStack(bool on) { m_onStack = on; }
    // The object's index in its zone's container (0 when none); see ZoneContainers.h.
    int32_t GetZoneIndex();
    // The container of a zone for this object (the owner's for player zones); null when none.
    ObjectVector* GetZoneContainer(ZoneNumber zone) const;
    float GetLeaveTime() const { return m_leaveTime; }

    // ---- zone moves (ObjectZoneMove.cpp) -------------------------------------------------------
    // The common move: position by the position rule, flags MoveFlags, queue forces the
    // state-based queue. Refusals are silent.
    void MoveToZone(ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags, bool queue);
    void PutOntoBattlefield(CPlayer* player);
    void EnterBattlefield(CPlayer* player);
    void PutOntoBattlefieldTapped(CPlayer* player);
    void PutInHand();
    void ReturnToOwnersHand();
    void PutInLibrary(CPlayer* player, int32_t position);
    void PutInPlaneDeck(int32_t position);
    void PutInGraveyard();
    void Exile();
    void ExileFaceDown();
    void CeaseToExist();
    void Destroy(CPlayer* player, bool allowRegeneration);
    void Discard();
    bool Sacrifice(CPlayer* player);
    // The five steps, for the state-based queue and the replay halves.
    void BeginZoneMove(const ZoneMoveRecord& record);
    void LeaveZone(const ZoneMoveRecord& record);
    void TransitionZone(const ZoneMoveRecord& record);
    void ArriveInZone(const ZoneMoveRecord& record);
    void EndZoneMove(const ZoneMoveRecord& record);
    // The two halves of a move for undo and redo.
    void MoveToZoneForReplay(ZoneNumber fromZone, ZoneNumber toZone, CPlayer* toPlayer, int32_t position,
                             int32_t formerIndex);
    void ReplayZoneChangeRecord(ZoneNumber fromZone, ZoneNumber toZone, CPlayer* toPlayer, int32_t position,
                                int32_t formerIndex);
    // The cease-to-exist rule at the end of a zone change.
    void UpdateCeaseToExistList();
    void AddToCeaseToExistList();
    void RemoveFromCeaseToExistList();

    // ---- status, sickness, reveal and control (ObjectState.cpp) ---------------------------------
    bool GetStatus(int32_t flag) const;
    // Stores one status flag when it changes and marks the characteristics changed. The tapped and
    // held flags move the acting player's tapped-permanents score by the duel's tap weight (taken
    // off again when a tap is rolled back). Logged as an object-flag record unless replaying.
    void SetStatus(int32_t flag, bool value);
    bool IsTapped() const { return m_status[STATUS_TAPPED]; }
    bool IsFaceDown() const { return m_status[STATUS_FACE_DOWN]; }
    // Taps through BECAME_TAPPED (a listener may forbid it), with the tap sound.
    void Tap();
    // Untaps through BECAME_UNTAPPED; false when a listener kept it tapped, true otherwise (also
    // when it was untapped). Neither the held flag nor "doesn't untap" is looked at: the untap
    // step applies those itself.
    bool Untap();
    // Without events or sound: true is entering tapped, false a silent untap.
    void SetTapped(bool tapped) { SetStatus(STATUS_TAPPED, tapped); }
    // The object stays tapped through its controller's next untap step.
    void Hold() { SetStatus(STATUS_HELD, true); }
    void TapAndHold();
    bool IsSummoningSick() const { return m_summoningSick; }
    // The controller's turn begins: logged unless replaying.
    void ClearSummoningSickness();
    // A change of control or an arrival: logged unless replaying.
    void MarkSummoningSick();
    // The replay setter: logged (outside replays) when the value changes.
    void SetSummoningSick(bool sick);
    // The settle step of a move: sick again, the effect controller becomes the remembered one,
    // no damage.
    void ResetArrivalState();
    // The acting player: the effect controller, else the owner.
    CPlayer* GetActingPlayer() const;
    // Combat state: 0 none, 1 and 2 attacking, 3 blocking; the was-blocked flag of an attacker.
    int32_t GetCombatState() const { return m_combatState; }
    void SetCombatState(int32_t state) { m_combatState = state; }
    bool WasBlocked() const { return IsAttacking() && m_wasBlocked; }
    void SetWasBlocked(bool blocked) { m_wasBlocked = blocked; }
    // ---- combat legality (ObjectCombatLegality.cpp) --------------------------------------------
    // What an attacker attacks: kind 0 a player, kind 2 a Starwarden; kind -1 nothing.
    static constexpr int32_t ATTACK_TARGET_NONE = -1;
    static constexpr int32_t ATTACK_TARGET_PLAYER = 0;
    static constexpr int32_t ATTACK_TARGET_STARWARDEN = 2;
    int32_t GetAttackTargetKind() const { return m_attackTargetKind; }
    // A player for kind 0, an object for kind 2; anything else clears the target.
    void SetAttackTarget(int32_t kind, CPlayer* player, CObject* starwarden);
    CPlayer* GetPlayerAttackedDirectly() const;
    CObject* GetAttackedStarwarden() const;
    // The attacked player, or the controller of the attacked Starwarden.
    CPlayer* GetAttackedPlayer() const;
    bool IsAttacking() const { return m_combatState == 1 || m_combatState == 2; }
    bool IsBlocking() const { return m_combatState == 3; }
    // A blocker's attackers, in the order it started blocking them.
    const std::vector<CObject*>& GetBlockedAttackers() const { return m_blockedAttackers; }
    CObject* GetFirstBlockedAttacker() const;
    void AddBlockedAttacker(CObject* attacker);
    void RemoveBlockedAttacker(CObject* attacker);
    bool IsBlockingAttacker(const CObject* attacker) const;
    // The raw flag of IsSummoningSick, read as the combat rules read it: only a creature on the
    // battlefield without haste is held back.
    bool IsSummoningSickCreature() const;
    // Neither "can't attack" nor defender.
    bool IsFreeToAttack() const;
    bool CanAttack(bool ignoreTutorial) const;
    bool CanAttackIgnoringTutorial() const { return CanAttack(true); }
    bool CanAttackPlayer(const CPlayer* player) const;
    bool CanAttackAnyPlayer() const;
    bool CanBlock(bool needAttacker) const;
    // reasons (optional): cleared, then one bit per refusal (CCombat::CheckBlock).
    bool CanBlockAttacker(uint64_t* reasons, const CObject* attacker) const;
    bool CanBlockAnyAttacker() const;
    // Asked of a blocker: whether its additional blocks allow one more attacker.
    bool CanBlockAnotherAttacker() const;
    // ---- object combat (ObjectCombat.cpp) -------------------------------------------------------
    // A combat pairing: kind 1 pairs a blocker with an attacker (in either's order); amount is
    // the damage the owner of the order assigns to the partner in the pass being prepared.
    struct CombatPairing {
        int32_t kind = 0;
        CObject* partner = nullptr;
        int32_t amount = 0;
        int32_t spare = 0;
    };
    static constexpr int32_t PAIRING_CREATURE = 1;
    static constexpr int32_t ASSIGNED_LETHAL_BY_DEATHTOUCH = 0xFFFF;
    // Out of combat: for a blocker only out of its block of attacker (every block without one).
    // Returns the index in the combat's attacker or blocker list that followed the object, -1
    // when it stayed in that list or was not in combat. notify tells the network peers.
    int32_t WithdrawFromCombat(CObject* attacker, bool notify);
    // Blocks the attacker; a creature that may block no more attackers moves its block first.
    void DeclareBlocker(CObject* attacker, bool fromNetwork);
    void DeclareAttackOnPlayer(CPlayer* player, bool fromNetwork);
    void DeclareAttackOnStarwarden(CObject* starwarden);
    void RegisterAttacker();
    // The regeneration replacement: tapped, out of combat, no damage, one shield used.
    void Regenerate();
    // A new controller: CONTROLLER_CHANGED, summoning sick, out of combat.
    void NotifyControllerChanged();
    // Onto the battlefield tapped and attacking, or blocking (tokens and card scripts).
    void EnterAttacking(CPlayer* player, CPlayer* attacked);
    void EnterBlocking(CPlayer* player, CObject* attacker);
    const std::vector<CombatPairing>& GetCombatOrder() const { return m_combatOrder; }
    std::vector<CombatPairing>& GetCombatOrderForCombat() { return m_combatOrder; }
    // Swaps two pairings (logged); positions outside the order change nothing.
    void TransposeCombatOrder(int32_t i, int32_t j);
    // Every creature pairing naming the creature goes.
    void RemoveFromCombatOrder(const CObject* creature);
    // Attacking, and the last pairing of its order is a creature's.
    bool IsAttackingAndBlocked() const;
    bool HasFirstStrikeOnly() const;
    bool MayDealRegularCombatDamage() const;
    bool HasDealtFirstStrikeDamage() const { return m_dealtFirstStrike; }
    void SetFirstStrikeDamageFlag(bool value);
    void ClearFirstStrikeDamageFlag() { SetFirstStrikeDamageFlag(false); }
    // Attacks this turn, logged with the controller for the undo interrogation.
    int32_t GetAttackCount() const { return m_attackCount; }
    void SetAttackCount(int32_t count);
    void IncrementAttackCount() { SetAttackCount(m_attackCount + 1); }
    void MarkBlocked();
    void ClearBlocked();
    // Damage assigned to the object in the pass being prepared (ASSIGNED_LETHAL_BY_DEATHTOUCH
    // once a deathtouch source has covered it).
    int32_t GetAssignedCombatDamage() const { return m_assignedCombatDamage; }
    void SetAssignedCombatDamage(int32_t amount) { m_assignedCombatDamage = amount; }
    // The combat damage the object deals: power (toughness for the creatures that use it) plus
    // the combat modifier, at least 0.
    int32_t GetCombatDamageAmount() const;
    // Whether the partners of its combat order deal it lethal combat damage over both passes;
    // except (optional) is left out of the regular pass.
    bool WillDieInCombat(const CObject* except) const;
    // Whether the object can save itself from dying in combat (a regeneration shield,
    // indestructible, no damage taken, its player's creatures kept alive, or an ability marked
    // for combat immunity that is static, triggered or activated and affordable). Damage
    // assignment leaves such a partner for last and the combat estimate counts it as lasting.
    bool ComputeCombatSurvivalHint() const;
    // The packed damage and toughness the computer opponent's combat estimate reads.
    void GetCombatProfile(int32_t attackBonus, int32_t defenceBonus, uint32_t& attackWord, uint32_t& defenceWord) const;
    // A filter's marked-only restriction compares this with the duel's current filter mark.
    uint32_t GetFilterMark() const { return m_filterMark; }
    void SetFilterMark(uint32_t mark) { m_filterMark = mark; }
    void MarkForFilter();
    bool IsMarkedForFilter() const;

    // ---- presentation stamps (ObjectState.cpp) -------------------------------------------------
    // The arrival time: the game clock's seconds when the object last arrived in a zone (0 while
    // the clock does not run). The leave time is stamped the same way when it ceases to exist.
    void StampTime();
    float GetArrivalTime() const { return m_arrivalTime; }
    // The special-effect event stack the effects presentation keeps on the object: a push makes
    // the event current (the one before it previous) and deepens the stack when asked; a pop
    // goes back to the previous event, and at depth 0 empties all three.
    void PushEffectEvent(int32_t eventId, bool deeper);
    void PopEffectEvent();
    int32_t GetCurrentEffectEvent() const { return m_effectEvent; }
    int32_t GetPreviousEffectEvent() const { return m_previousEffectEvent; }
    int32_t GetEffectEventDepth() const { return m_effectEventDepth; }
    // Whether a chest in use in the duel's pools refers to the object. The answer is kept until
    // the next zone change of the duel, so a chest changed meanwhile is seen only then.
    bool IsReferencedByDataChest();

    // ---- what the queries keep on an object (TargetQuery.cpp) -----------------------------------
    // The cached worth of the object that the target query orders candidates by.
    float GetCachedScore() const { return m_cachedScore; }
    void SetCachedScore(float score) { m_cachedScore = score; }

    // ---- the computer opponent's worth of the object (ObjectScore.cpp) ------------------------
    // What the object is worth to the perspective player with the weights (none: the card's own
    // scoring data only). potential leaves out what keeps a creature from attacking or blocking.
    // The context value is remembered by the duel with the weights and the player.
    float CalculateScore(const CPersonaWeights* weights, CPlayer* perspective, int32_t context, bool potential);
    // The power, toughness and ability factors (each from 1) and the constant (from 0) that the
    // object's keywords give.
    void GetScoreFactors(const CPersonaWeights* weights, float& power, float& toughness, float& ability,
                         float& constant) const;
    // Refreshes the cached score, from the acting player's point of view, and both hints unless
    // the player key, the duel's change count and the search stamp are those of the last refresh.
    void UpdateScore(int32_t playerKey, const CPersonaWeights* weights);
    // The same with the duel's score weights and the first player key.
    void UpdateScore();
    // The object's custom score script for its zone run afresh: the script score from 0.
    void EvaluateCustomScore();
    // The mana cost the computer opponent weighs a card by: its converted cost, and for a spell
    // on the stack with X in its cost the X paid once per X symbol as well; never below 0.
    int32_t GetScoredManaCost() const;
    // The fingerprint of the characteristics the duel last took for the object
    // (CDuel::RefreshObjectChecksums); 0 until it first takes one.
    uint32_t GetCharacteristicsChecksum() const { return m_characteristicsChecksum; }
    void SetCharacteristicsChecksum(uint32_t checksum) { m_characteristicsChecksum = checksum; }
    // The mark the computer opponent's search writes on the objects it looks at in a copy (the
    // generation it saw them in); 0 until it writes one.
    int32_t GetSearchStamp() const { return m_searchStamp; }
    void SetSearchStamp(int32_t stamp) { m_searchStamp = stamp; }
    // The zone-change stamp the object had when the continuous-effect pass last left it in a
    // library exactly as its card prints it (-1: never so); the pass compares it to know which
    // library cards it may pass over.
    int32_t GetSettledStamp() const { return m_settledStamp; }
    void SetSettledStamp(int32_t stamp) { m_settledStamp = stamp; }
    // Nothing of the until-end-of-turn tallies or of a copy effect is on the object.
    bool HasNoEffectTallies() const { return m_eotPower == 0 && m_eotToughness == 0 && !m_copiable.inUse; }
    // ComputeCombatSurvivalHint as the latest refresh found it.
    bool GetCombatSurvivalHint() const { return m_combatSurvivalHint; }
    bool GetNoCombatDamageHint() const { return m_noCombatDamageHint; }
    // What tapping the object costs its controller: the tapping weight (none with vigilance) and
    // the combat-involvement share of the cached score.
    void UpdateTapScore();
    float GetTapScore() const { return m_tapScore; }
    // The presentation's highlight: 0 none, 1 a candidate, 2 chosen (a query raises and lowers it).
    int32_t GetHighlight() const { return m_highlight; }
    void SetHighlight(int32_t state) { m_highlight = state; }
    // A source object that forbids its target queries to be submitted early.
    bool IsNoSubmit() const { return m_noSubmit; }
    void SetNoSubmit(bool on) { m_noSubmit = on; }
    // Bit (team id - 1) per team the object is revealed to; VISIBLE_TO_ALL for every team.
    uint16_t GetVisibility() const { return m_visibility; }
    // The plain mask setter (replays and the library's own bookkeeping).
    void SetVisibility(uint16_t mask) { m_visibility = mask; }
    // Logged as a reveal-mask record unless replaying.
    void RevealTo(uint16_t mask);
    // With a team: its bit; without one: whether the object is revealed to any team.
    bool IsRevealedTo(const CTeam* team) const;
    // Sets or clears the team's bit (without a team: every bit); quiet writes no record.
    void SetRevealedTo(const CTeam* team, bool on, bool quiet);
    // A draw, the end of a move or a guided reveal: revealed to every team, shown by the
    // presentation, and - for a team without a local human, or a library-to-library move - a
    // reveal request with the two zones.
    void SetVisibility(int32_t fromZone, int32_t toZone, bool quiet);
    // The plain reveal: as SetVisibility, but the request keeps its zones.
    void Reveal();
    // Whether the player may see the object's face (any object without a player).
    bool IsVisibleTo(const CPlayer* player) const;
    // What the presentation reads and clears to show a revealed card.
    struct RevealRequest {
        bool pending = false;
        int32_t fromZone = 0;
        int32_t toZone = 0;
    };
    const RevealRequest& GetRevealRequest() const { return m_revealRequest; }
    void ClearRevealRequest() { m_revealRequest = RevealRequest(); }
    // ---- control (ObjectState.cpp) -------------------------------------------------------------
    // A control change through the characteristics, for a controller still in the game and an
    // object on the battlefield, the stack or the planes; CONTROLLER_CHANGED may forbid it.
    void ChangeController(CPlayer* controller);
    // The base controller becomes the player (logged), then ChangeController. Null does nothing.
    void SetBaseController(CPlayer* player);
    // Owner and base controller both become the player; logged unless quiet or replaying.
    void RestoreOwnership(CPlayer* player, bool quiet);
    // Counters by counter type id; each count stays within 1..MAX_COUNTERS.
    static constexpr int32_t MAX_COUNTERS = 9999;
    static constexpr int32_t CANT_HAVE_COUNTERS = 52; // the characteristic that refuses counters
    const std::map<int32_t, int32_t>& GetCounters() const { return m_counters; }
    int32_t GetCounterCount(int32_t type) const;
    // A positive amount adds (refused by the characteristic or a COUNTERS_CHANGED listener,
    // capped), a negative one removes; each change fires COUNTERS_CHANGED with the change made
    // and is logged unless replaying.
    void AddCounters(int32_t type, int32_t amount);
    // True when counters were removed.
    bool RemoveCounters(int32_t type, int32_t amount);
    // +1/+1 against -1/-1 counters: as many of each as the smaller count go; true when any went.
    // Asked of every permanent on every check: most hold no counters of two kinds, which the
    // header answers.
    bool CancelOpposingCounters() { return m_counters.size() >= 2 && cancelOpposingCounters(); }
    void RemoveAllCounters();
    // Undo and redo of a counters record: the count changes by delta, no events.
    void ReplayCounters(int32_t type, int32_t delta);
    // The score of a counter type: +1/+1 10, +1/+0 9, +0/+1 8, -1/-1 -10, any other the value of
    // its row in the duel's counter types (0 when it has none, which counts as no score).
    int32_t GetCounterTypeScore(int32_t type) const;
    // The type held with the highest score above 0 (best) or the lowest below 0 (worst), the
    // first in type order on equal scores; false when no type qualifies.
    bool GetBestOrWorstCounterType(bool best, int32_t& type) const;
    // The modes chosen for this modal spell while it is cast and on the stack (the mask its own
    // chest keeps): the text keys of the chosen modes of its last modal spell ability, in the
    // ability's mode order. False (keys emptied) when nothing is chosen or the card has no modes.
    bool GetChosenModes(std::vector<std::wstring>* keys) const;
    // The per-turn activation tally: how often each ability with a per-turn limit was activated
    // this turn, by ability key (ordered, so every peer clears it in the same order).
    void NoteActivation(int32_t key) { ++m_activations[key]; }
    int32_t CountActivations(int32_t key) const;
    void SetActivationCount(int32_t key, int32_t count); // 0 or less removes the key
    const std::map<int32_t, int32_t>& GetActivationTally() const { return m_activations; }
    // Empties the tally, one activation-tally record per key unless replaying.
    void ClearActivationTally();
    const PaymentRecord& GetPaymentRecord() const { return m_payment; }
    void ResetPaymentRecord(const PaymentRecord& record) { m_payment = record; }
    void ClearPaidColours();
    // ---- damage, regeneration and shields (ObjectDamage.cpp) -------------------------------------
    int32_t GetDamage() const { return m_damage; }
    // Logged as a damage record unless replaying.
    void SetDamage(int32_t damage);
    void ClearDamage() { SetDamage(0); }
    // Damage the state-based damage pass deals to the object: a source with infect or wither
    // puts -1/-1 counters on it instead of marking damage, and a deathtouch source puts it on the
    // duel's deathtouch list. A dealt-damage record is written unless replaying.
    void TakeDamage(const DamageEntry& damage);
    // Queues damage from this object for the next damage round (amounts below 1 and no target
    // queue nothing); the last damage dealt becomes 0 either way.
    void DealDamage(int32_t amount, CObject* targetObject, CPlayer* targetPlayer, bool combat, bool unpreventable);
    // The sum the object dealt in the last damage round that counted it (0 after DealDamage).
    int32_t GetLastDamageAmountDealt() const { return m_lastDamageDealt; }
    void SetLastDamageAmountDealt(int32_t amount) { m_lastDamageDealt = amount; }
    int32_t GetRegenerationShields() const { return m_regenerationShields; }
    // The replay setter; logged (outside replays) when the count changes.
    void SetRegenerationShields(int32_t count);
    // +1 on the battlefield only; -1; to 0. Each logged.
    void AddRegenerationShield();
    void UseRegenerationShield();
    void ClearRegenerationShields();
    // The object's damage-prevention shields; the continuous-effect pass rebuilds them.
    CDamagePreventionList& GetDamageShields() { return m_shields; }
    const CDamagePreventionList& GetDamageShields() const { return m_shields; }
    // A prevent-next shield of the amount (limited to damage from source when one is given), a
    // prevent shield, a protection shield; excludesCombat leaves combat damage alone.
    // Shields act on the sources the running script object's working filter accepts (every
    // source when it holds no element); a prevent-next shield given a source acts on that one.
    void AddPreventNextShield(int32_t amount, bool excludesCombat, CObject* source);
    void AddPreventShield(int32_t amount, bool excludesCombat);
    void AddProtectionShield();
    bool IsProtectedFrom(const CObject* source);
    // Whether assigning amount more damage is lethal: deathtouch makes any amount lethal, the
    // combat's current assignments to the object count when asked, extra raises the need. Never
    // lethal for an object with a regeneration shield, indestructible, or that receives no damage.
    bool GetLethalDamage(int32_t amount, bool deathtouch, bool countAssigned, int32_t extra) const;
    // Toughness not yet covered by marked damage (0 when covered).
    int32_t GetToughnessLeft() const;
    // False when no damage is marked; otherwise true with the toughness left.
    bool GetRemainingToughness(int32_t& amount) const;
    bool HasLethalDamageMarked() const;
    bool HasNoToughness() const;

    // ---- parent link (ObjectState.cpp) ---------------------------------------------------------
    // Kind 1 attached (an Aura, Equipment or Fortification), kind 2 nailed; at most one of the
    // parent object and player is set. Children are kept newest first.
    static constexpr int32_t PARENT_NONE = 0;
    static constexpr int32_t PARENT_ATTACHED = 1;
    static constexpr int32_t PARENT_NAILED = 2;
    CObject* GetParentObject() const { return m_parentObject; }
    CPlayer* GetParentPlayer() const { return m_parentPlayer; }
    int32_t GetParentKind() const { return m_parentKind; }
    // The duel's step and turn when the link was last set.
    int32_t GetAttachStep() const { return m_attachStep; }
    int32_t GetAttachTurn() const { return m_attachTurn; }
    const ObjectVector& GetChildren() const { return m_children; }
    // Sets or clears the link (both parents null). Detaching from a creature asks
    // UNATTACHED_FROM_CREATURE first (a true answer changes nothing); attaching an Equipment or
    // an Aura asks EQUIPMENT_ATTACHED or AURA_ATTACHED (a true answer leaves it detached). quiet
    // is the replay: no events after the change and no record.
    void SetParent(CObject* parentObject, CPlayer* parentPlayer, int32_t kind, int32_t step, int32_t turn,
                   bool quiet);
    // The forms the rules and scripts use, stamped with the duel's current step and turn.
    void DetachFromParent();
    void AttachToPlayerParent(CPlayer* player);
    void AttachToObject(CObject* parent, int32_t kind);
    // Only an Aura, an Equipment or a Fortification is attached.
    void AttachIfAttachable(CObject* parent);
    void NailTo(CObject* parent);
    void AttachTo(CObject* parent) { AttachToObject(parent, PARENT_ATTACHED); }
    void Detach() { DetachFromParent(); }
    // ---- attachments (Attachment.cpp) ----------------------------------------------------------
    bool IsEquipment() const;
    bool IsFortification() const;
    bool IsAura() const;
    // Whether this Aura, Equipment or Fortification may be attached to the object (on the
    // battlefield, a creature for Equipment, a land for a Fortification) or to the player (in the
    // game); neither may protect itself from it.
    bool CanBeAttachedTo(CObject* target, CPlayer* player);
    // Attach only when CanBeAttachedTo allows it; otherwise nothing happens.
    void AttachWhenLegal(CObject* target);
    void AttachToPlayerWhenLegal(CPlayer* player);
    // The enchant restriction of an Aura: the target definition that its first spell ability
    // with an attach definition names, run with the attachment's controller as the current
    // player and kept until the ability or the controller changes. With reset the working filter
    // starts empty and ends holding the kept restriction. Equipment and Fortifications keep an
    // empty restriction.
    void PrepareAttachFilter(bool reset);
    // Null until a restriction was first prepared.
    const CFilter* GetAttachFilter() const { return m_attachFilter.get(); }
    // Runs one target definition of the ability into this object's working filter (emptied
    // first), with the duel's current chest (while anything still holds it) and current player;
    // null when the ability has no script for that definition.
    CFilter* RunFilterFunction(const CAbility& ability, int32_t definition);
    CFilter* RunFilterFunctionAs(const CAbility& ability, int32_t definition, CPlayer* player);
    // Fills an object without a card spec (a last-known-information slot) from a live one: its
    // characteristics, owner, zone (the destination of a move in progress), earlier zones,
    // counters, payment record, parent, combat state and attack target. An object with a card
    // spec changes nothing.
    void CopyFrom(const CObject& source);
    // The zone a snapshot reports; only an object without a card spec takes it.
    void SetSnapshotZone(int32_t zone)
    {
        if (!m_spec) m_zone = zone;
    }
    // Forgets the parent without telling it (a snapshot's parent is not its holder).
    void ClearParentLink();
    bool IsInstantOrSorcery() const;
    // An enchantment with the Aura subtype attached to nothing. Asked of every permanent on every
    // check: the header answers for what is attached or no enchantment.
    bool IsUnattachedAura() const
    {
        return !m_parentObject && !m_parentPlayer && HasCardType(CARD_TYPE_ENCHANTMENT) && hasAuraSubtype();
    }
    // One of the objects attached to it is an Aura, whatever the kind of its attachment.
    bool IsEnchanted() const;
    bool HasCardType(int32_t type) const
    {
        const CCardType* types = m_characteristics.GetCardType();
        return types && types->HasType(type);
    }
    uint32_t GetCardTypeMask() const;

    // ---- keyed chests (ObjectDuelState.cpp) --------------------------------------------------
    // Chests that scripts keep on the object under a key (an ability's linked group), shared by
    // the object's linked abilities and emptied by every zone move. The first ask makes the
    // chest from the duel's logged pool and records it; null without a duel.
    CDataChest* GetKeyedChest(int32_t key);
    CDataChest* FindKeyedChest(int32_t key) const;
    size_t CountKeyedChests() const { return m_keyedChests.size(); }
    // Undo and redo, without records: the logged pool's chest at the index under the key
    // (nothing when the key is there), and the key's chest dropped.
    void SetKeyedChest(int32_t poolIndex, int32_t key);
    void RemoveKeyedChest(int32_t key);
    // A zone move: every keyed chest is dropped, each removal recorded.
    void ClearKeyedChests();

    // ---- copiable values and face down (CopiableValues.cpp) -----------------------------------
    // A copy chest names the base card by its card number and lists what the copiable values
    // add to and take from that card's printed values; each list runs down from its top key
    // without gaps and holds at most COPY_LIST_SIZE entries.
    static constexpr int32_t COPY_KEY_BASE_CARD = -4000;
    static constexpr int32_t COPY_KEY_POWER = -4001;
    static constexpr int32_t COPY_KEY_TOUGHNESS = -4002;
    static constexpr int32_t COPY_KEY_LOYALTY = -4003;
    static constexpr int32_t COPY_KEY_SUPERTYPES_ADDED = -4100;
    static constexpr int32_t COPY_KEY_SUPERTYPES_REMOVED = -4200;
    static constexpr int32_t COPY_KEY_TYPES_ADDED = -4300;
    static constexpr int32_t COPY_KEY_TYPES_REMOVED = -4400;
    static constexpr int32_t COPY_KEY_SUBTYPES_ADDED = -4500;
    static constexpr int32_t COPY_KEY_SUBTYPES_REMOVED = -4600;
    static constexpr int32_t COPY_KEY_ABILITIES_ADDED = -4700;
    static constexpr int32_t COPY_KEY_ABILITIES_REMOVED = -4800;
    static constexpr int32_t COPY_LIST_SIZE = 100;
    static constexpr int32_t FACE_DOWN_POWER = 2;
    static constexpr int32_t FACE_DOWN_TOUGHNESS = 2;
    // Empties the chest and stores the object's copiable values in it (each store logged as any
    // chest change).
    void CaptureCopiableValues(CDataChest& chest) const;
    // The characteristics follow the chest: another base card reloads them from its printed
    // values (the controller stays), then the differences are applied.
    void ApplyCopiableValues(const CDataChest& chest);
    // What a copy of the object copies, as the last evaluation of the continuous effects left it
    // after the copy effects. While it is not in use the printed values of the card the
    // characteristics come from are the copiable values.
    struct CopiableValuesRecord {
        CObject* object = nullptr;
        bool inUse = false;
        const CCardSpec* spec = nullptr;
        int32_t power = 0; // an unset power or toughness is 0
        int32_t toughness = 0;
        int32_t loyalty = 0;
        std::set<int32_t> supertypes;
        uint32_t cardTypes = 0;
        std::set<int32_t> subtypes;
        bool allCreatureTypes = false;
        std::vector<const ICardAbility*> abilities;
    };
    const CopiableValuesRecord& GetCopiableValues() const { return m_copiable; }
    // Changed characteristics become the copiable values; unchanged ones leave the record as it
    // is. The copy effects call it once they have applied.
    void RefreshCopiableValues();
    // The characteristics go back to the object's own card.
    void RevertToPrintedCharacteristics(bool force);
    // Set or clear the face-down flag (logged as the object-flag record); no event.
    void TurnFaceDown();
    void TurnFaceUp();
    // What a face-down permanent or spell is: a 2/2 creature without colour, sub-types,
    // supertypes or abilities. The continuous-effect pass applies it after the reset.
    void ApplyFaceDownCharacteristics();

    // ---- appearance and likeness (ObjectAppearance.cpp) ----------------------------------------
    // What the card model shows of the object. Capturing and comparing do nothing in a computer
    // opponent's copy, where nothing is drawn.
    struct ObjectAppearance {
        uint32_t cardTypes = 0;
        std::set<int32_t> subtypes;
        std::set<int32_t> supertypes;
        std::array<uint8_t, 3> supertypeFlags = {};
        uint32_t colour = 0;
        int32_t artNumber = 0;
        uint32_t abilitySignature = 1; // the product of (ability id + 23) over the abilities
    };
    enum AppearanceDifference : uint32_t {
        APPEARANCE_ART = 0x1,
        APPEARANCE_CARD_TYPES = 0x2,
        APPEARANCE_SUBTYPES = 0x4,
        APPEARANCE_SUPERTYPES = 0x8,
        APPEARANCE_COLOUR = 0x10,
        APPEARANCE_ABILITIES = 0x20,
    };
    void CaptureAppearance(ObjectAppearance& record) const;
    // The parts that differ, in the order of the bits; without all only the first of them.
    uint32_t CompareAppearance(const ObjectAppearance& first, const ObjectAppearance& second, bool all) const;
    // The two records the object keeps, both captured when it is made: 0 what its card model
    // shows now, 1 how the card is printed.
    ObjectAppearance& GetAppearance(int32_t which) { return m_appearance[which == 1 ? 1 : 0]; }

    // ---- the card model (ObjectCardModel.cpp) -----------------------------------------------------
    // The object's 3-D card, made by the presentation; null in the computer opponent's copies and
    // when the application runs without card models. Every step here does nothing in a copy.
    ICardModel* GetCardModel() const { return m_cardModel.get(); }
    // A new model for the object: frame, illustration, and the highlight of a human owner's
    // marked deck. The construction makes it; a replaced model goes through Destroy first.
    void CreateCardModel();
    // Rebuilds what changed since the model was built: new art replaces the model (its running
    // effects move over); colour rebuilds the frame; types the power and toughness box; abilities
    // the text (and a token's or basic land's frame). The continuous-effect pass calls it.
    void UpdateCardModel();
    // With endEffects the object's special effects end (or move into effects when given), the
    // presentation forgets it and its reticules are detached; then the model goes.
    void DestroyCardModel(CardModelEffectList* effects, bool endEffects);
    // The frame and illustration again, on the existing model.
    void RefreshCardModelArt();
    // The model's running transitions end at once and its layout starts afresh: a played card
    // before it goes to the stack, a plane as it moves.
    void FinishCardModelTransitions();
    // The object's illustration paths, written into the path record of its model's display kind.
    CardIllustrationPaths& GetIllustrationPath();
    // Whether the shown appearance differs from the printed one: an update that finds them equal
    // again clears it.
    bool AppearanceDiffers() const { return m_appearanceDiffers; }
    void SetAppearanceDiffers(bool on) { m_appearanceDiffers = on; }
    // Whether the two may be shown and treated as one group: same controller, owner and zone,
    // the same card (for lands the same first basic land type), and the same state in every
    // respect a player could tell apart. In a computer opponent's copy two objects its side
    // (team, else the searching team) has not seen are alike.
    bool IsInterchangeableWith(const CTeam* team, const CObject* other) const;
    bool HasSameCounters(const CObject& other) const;
    bool HasSameDamageShields(const CObject& other) const;

    // ---- characteristics -----------------------------------------------------------------------
    CCardCharacteristics& GetCharacteristics() { return m_characteristics; }
    const CCardCharacteristics& GetCharacteristics() const { return m_characteristics; }
    // Reset from the card spec's set.
    void ResetCharacteristics();
    // The same from a caller that knows whether any temporary effect is being applied now (the
    // continuous-effect pass asks once for every object it resets): the quick reset, in the
    // header, takes the zone, base controller and hold at hand, and the full one runs where it
    // cannot (an until-end-of-turn effect can only be applying while an effect is).
    void ResetCharacteristics(bool effectApplying)
    {
        if (!m_spec) return;
        const CCardCharacteristics& source = m_printed ? *m_printed : m_spec->GetCharacteristics();
        if (!m_characteristics.QuickResetFrom(source, this, m_zone != ZONE_GRAVEYARD, CObject::GetBaseController(),
                                              CObject::IsHeld(), effectApplying))
            m_characteristics.ResetFrom(source, this, true);
        // What until-end-of-turn effects add is counted again as they apply again after the
        // reset; kept, it would grow with every pass of the continuous effects.
        m_eotPower = 0;
        m_eotToughness = 0;
        // Back to its own card: until a copy effect applies again its card is what it copies.
        m_copiable.inUse = false;
    }

    // ---- ICharacteristicsOwner -----------------------------------------------------------------
    bool HasNoCardSpec() const override { return m_noCardSpec; }
    // A temporary effect of an until-end-of-turn ability is being applied (ObjectDuelState.cpp).
    bool IsApplyingUntilEndOfTurnEffect() const override;
    void AddUntilEndOfTurnPower(int32_t amount) override { m_eotPower += amount; }
    void AddUntilEndOfTurnToughness(int32_t amount) override { m_eotToughness += amount; }
    void ClearUntilEndOfTurnPower() override { m_eotPower = 0; }
    void ClearUntilEndOfTurnToughness() override { m_eotToughness = 0; }
    ICharacteristicsPlayer* GetBaseController() const override { return m_baseController; }
    ICharacteristicsPlayer* GetOwnerPlayer() const override;
    const CCardCharacteristics* GetCurrentCharacteristics() const override { return &m_characteristics; }
    void MarkCharacteristicsChanged() override { m_characteristics.MarkChanged(); }
    void RaisePresentationRefresh() override {}
    bool IsInMainDuel() const override;
    bool IsInComputerCopy() const override;
    bool IsHeld() const override { return m_status[STATUS_HELD]; }
    // The must-attack test of the characteristics: CanAttackPlayer for a player of this duel.
    bool CanAttackPlayer(const ICharacteristicsPlayer* player) const override;
    // The duel's running card script: its ability, object and controller; false when none runs.
    bool GetScriptContext(const ICardAbility*& ability, ICharacteristicsOwner*& object,
                          ICharacteristicsPlayer*& player) const override;
    // A triggered ability granted to the object listens in the object's zone from now on.
    void AnnounceGrantedTrigger(const ICardAbility& ability) override;

    // ---- the working filter --------------------------------------------------------------------
    // The filter the object's scripts build (shields and questions copy it); made on the first ask.
    CFilter& GetFilter();
    bool HasFilter() const { return m_filter != nullptr; }
    int LuaGetFilter(IStack& stack);
    int LuaClearFilter(IStack& stack);

    // ---- abilities (Ability.h) -------------------------------------------------------------------
    // The object's abilities: its card's, made with it, and those granted to it, made when first
    // used. FindAbility only looks (null for one not made yet); ObtainAbility makes the ability
    // of another card's declaration that the object is about to use.
    CObjectAbilities& GetAbilitySet() { return *m_abilitySet; }
    CAbility* FindAbility(const ICardAbility* declared) const;
    CAbility* ObtainAbility(const ICardAbility* declared);

    // ---- playing the card (ObjectPlay.cpp) -------------------------------------------------------
    // Whether the player may play the object now: 13, or the refusal's code (Ability.h's codes).
    // mana: while a cost is being paid, the mana owed; castingAbility: a utility ability of the
    // card that casts it another way. With collectReasons the player's reason mask says why.
    int32_t CheckPlayable(CPlayer* player, const CManaCost* mana, bool fromAnywhere, bool free, bool ignoreTiming,
                          const CAbility* castingAbility, bool collectReasons);
    // The play's costs; cause (optional): 1 the mana totals would do, 2 an additional cost was
    // added and its mana could be paid, 0 neither.
    bool CanPayPlayCosts(CPlayer& player, const CAbility* castingAbility, bool free, int32_t* cause);
    // Cost adjustments cleared, then CONSIDERED_FOR_CAST asked; false when a listener refused.
    bool ConsiderForCast(CPlayer& player);
    // Starts playing the object: a land goes onto the battlefield at once, a spell becomes a play
    // decision of the player. False when it may not be played or SPELL_PLAYED refuses it.
    bool Play(CPlayer* player, bool fromAnywhere, bool free, bool ignoreTiming, const CAbility* castingAbility);
    // Granted by a card: the object may be played as though it had flash.
    // Cast without choice (played free by an effect): its player may not back out of the play,
    // and the play pays no mana cost.
    bool IsForcedCast() const { return m_forcedCast; }
    void SetForcedCast(bool on) { m_forcedCast = on; }
    bool HasPseudoFlash() const { return m_pseudoFlash; }
    void SetPseudoFlash(bool on) { m_pseudoFlash = on; }
    // Counters the object's spell on the stack and moves it to the zone; false when it is not a
    // spell on the stack, cannot be countered, or SPELL_BEING_COUNTERED refuses.
    bool CounterSpell(ZoneNumber destination);
    // What card scripts added to the computer opponent's worth of the object.
    int32_t GetScriptScore() const { return m_scriptScore; }
    void AddScriptScore(int32_t amount) { m_scriptScore += amount; }
    // The objects attached (parent kind 1) with the sub-type.
    int32_t CountAttachedWithSubtype(int32_t subtype) const;

    // ---- casting and resolving a spell (SpellResolution.cpp) -------------------------------------
    // The spell's own data chest: the one its play decision took, holding its targets, modes and
    // X while it is on the stack (null otherwise). Setting one takes a reference; the history
    // records the chest the object gives up and the one it takes (a logged chest only).
    CDataChest* GetDataChest() const { return m_dataChest.get(); }
    void SetDataChest(CDataChestRef chest);
    // The history's side: the chest of the pool index becomes the object's own (nothing when it
    // already is), or the object gives its own up. Neither writes a record.
    void AcquireDataChest(int32_t chestId);
    void ReleaseDataChest();
    // The targets the own chest records: over its target lists that carry a target definition,
    // the sum of their compartments (0 without a chest). The NumTargets filter element reads it.
    int32_t CountTargets() const;
    // Makes this object a copy of the spell: the copied spell's payment, and a chest of its own
    // copied from the chest given (else the spell's own), naming this object as the effect's
    // source. Nothing more without either chest.
    void MakeSpellCopy(const CDataChest* chest, const CObject* spell);
    // The last step of a play decision, once the costs are paid: SPELL_PLAYED and the stack's
    // finalising event for the spell's entry.
    bool FinishCasting(CPlayer* player);
    // Each spell ability's play-time actions, with its work-list entry's run state; true while
    // one of them waits for a decision.
    bool RunSpellPlayTimeActions(CPlayer* player, std::vector<ActionRunState*> runs);
    // The spell abilities resolve in turn (a resumed resolution skips the done ones); then a
    // permanent spell enters the battlefield and any other goes to its owner's graveyard (its
    // hand with buyback paid). True while an ability waits for a decision.
    bool ResolveSpell(CPlayer* controller, ResolvingAbilityList& work);
    // Every spell ability still has a legal target (those that were chosen and are now illegal
    // leave their lists); false counters the spell.
    bool CheckSpellTargetsOnResolution(CPlayer* player);
    // Counters the spell on the stack into the zone for its owner; unless forced, a spell that
    // can't be countered or whose SPELL_BEING_COUNTERED consider event is overridden stays.
    // True when it was countered.
    bool CounterSpell(bool force, int32_t zone = ZONE_GRAVEYARD);
    // The player is asked for new targets of this spell: a choose-new-targets decision queued at
    // the current undo position. Only for an object on the stack that keeps its targets in its own
    // chest; false (nothing queued) otherwise.
    bool QueueChooseNewTargets(CPlayer* player);
    // The rules of the stack for spells (the duel plugs them into its stack).
    static IStackSpellRules& SpellRules();

    // ---- script class "__Object" ---------------------------------------------------------------
    static const char* LuaClassName() { return "__Object"; }
    static const LuaMethodEntry<CObject>* LuaMethods();
    // The zone-move methods (ObjectScript.cpp); an optional player argument may be nil.
    int LuaQueueZoneChange(IStack& stack);
    int LuaPutInGraveyard(IStack& stack);
    int LuaExile(IStack& stack);
    int LuaExileFaceDown(IStack& stack);
    int LuaReturnToOwnersHand(IStack& stack);
    int LuaPutInHand(IStack& stack);
    int LuaPutInLibrary(IStack& stack);
    int LuaPutOnTopOfLibrary(IStack& stack);
    int LuaPutOnBottomOfLibrary(IStack& stack);
    int LuaPutInPlaneDeck(IStack& stack);
    int LuaPutOntoBattlefield(IStack& stack);
    int LuaPutOntoBattlefieldTapped(IStack& stack);
    int LuaPutOntoBattlefieldAttachedTo(IStack& stack);
    int LuaDiscard(IStack& stack);
    int LuaDestroy(IStack& stack);
    int LuaDestroyWithoutRegenerate(IStack& stack);
    // State, counters and damage (ObjectScript.cpp).
    int LuaTap(IStack& stack);
    int LuaUntap(IStack& stack);
    int LuaHold(IStack& stack);
    int LuaTapAndHold(IStack& stack);
    int LuaIsTapped(IStack& stack);
    int LuaEntersBattlefieldTapped(IStack& stack);
    int LuaAddCounters(IStack& stack);
    int LuaRemoveCounters(IStack& stack);
    int LuaCountCounters(IStack& stack);
    int LuaGetBestOrWorstCounterType(IStack& stack);
    int LuaMarkForFilter(IStack& stack);
    int LuaReveal(IStack& stack);
    int LuaGuidedReveal(IStack& stack);
    int LuaSetController(IStack& stack);
    int LuaSetBaseController(IStack& stack);
    int LuaRemoveFromParent(IStack& stack);
    int LuaNailOnto(IStack& stack);
    int LuaGetParent(IStack& stack);
    int LuaGetParentPlayer(IStack& stack);
    // Identity and characteristics read by card conditions (ObjectScriptQueries.cpp).
    int LuaGetOwner(IStack& stack);
    int LuaGetController(IStack& stack);
    int LuaGetPlayer(IStack& stack);
    int LuaGetCardType(IStack& stack);
    int LuaGetZone(IStack& stack);
    int LuaGetErstwhileZone(IStack& stack);
    int LuaIsToken(IStack& stack);
    int LuaGetCurrentCharacteristics(IStack& stack);
    int LuaGetManaX(IStack& stack);
    int LuaGetDataChest(IStack& stack);
    int LuaGetDamage(IStack& stack);
    int LuaClearDamage(IStack& stack);
    int LuaDealDamageTo(IStack& stack);
    int LuaDealUnpreventableDamageTo(IStack& stack);
    int LuaGetLastDamageAmountDealt(IStack& stack);
    int LuaPreventDamage(IStack& stack);
    int LuaPreventNextDamage(IStack& stack);
    int LuaProtection(IStack& stack);
    int LuaGiveRegeneration(IStack& stack);
    // Attachments (Attachment.cpp): Enchant, Fortificate and Attach are one operation.
    int LuaCanAttachTo(IStack& stack);
    int LuaAttach(IStack& stack);
    int LuaAttachToPlayer(IStack& stack);
    int LuaLoadTargetDefinition(IStack& stack);
    int LuaLoadTargetDefinitionFromDC(IStack& stack);
    // Copiable values and face down (CopiableValues.cpp).
    int LuaStoreCopiableValues(IStack& stack);
    int LuaUseCopiableValues(IStack& stack);
    int LuaTurnFaceDown(IStack& stack);
    int LuaTurnFaceUp(IStack& stack);
    // Characteristics, costs, payment, combat and playing (ObjectScriptQueries.cpp).
    int LuaGetSuperType(IStack& stack);
    int LuaGetSubType(IStack& stack);
    int LuaGetErstwhileErstwhileZone(IStack& stack);
    int LuaGetColour(IStack& stack);
    int LuaGetCurrentPower(IStack& stack);
    int LuaGetCurrentToughness(IStack& stack);
    int LuaGetConvertedManaCost(IStack& stack);
    int LuaGetRef(IStack& stack);
    int LuaGetSpec(IStack& stack);
    int LuaGetCardName(IStack& stack);
    int LuaCountAttachedAuras(IStack& stack);
    int LuaCountAttachedEquipment(IStack& stack);
    int LuaCounterSpell(IStack& stack);
    int LuaIncreaseCost(IStack& stack);
    int LuaDecreaseCost(IStack& stack);
    int LuaIncreaseColouredCost(IStack& stack);
    int LuaDecreaseColouredCost(IStack& stack);
    int LuaIsBlocking(IStack& stack);
    int LuaIsAttacking(IStack& stack);
    int LuaIsBlocked(IStack& stack);
    int LuaWasBlocked(IStack& stack);
    int LuaGetBlockVictim(IStack& stack);
    int LuaGetPlayerAttacked(IStack& stack);
    int LuaNumAttacksThisTurn(IStack& stack);
    int LuaPutOntoBattlefieldTappedAndAttacking(IStack& stack);
    int LuaPutOntoBattlefieldBlocking(IStack& stack);
    int LuaGetStarwardenAttacked(IStack& stack);
    int LuaWasCast(IStack& stack);
    int LuaCanBePlayed(IStack& stack);
    int LuaPlayFreeFromAnywhere(IStack& stack);
    int LuaGrantPseudoFlash(IStack& stack);
    int LuaIsEnchanted(IStack& stack);
    int LuaWasKicked(IStack& stack);
    int LuaGetKickedCount(IStack& stack);
    int LuaWasPaidForWithColour(IStack& stack);
    int LuaGetPaidX(IStack& stack);
    int LuaAddScore(IStack& stack);
    int LuaCalcScore(IStack& stack);
    int LuaCalcPotentialScore(IStack& stack);

private:
    bool cancelOpposingCounters();
    bool hasAuraSubtype() const;
    friend class CZoneMover;
    bool isReplaying() const;
    bool acceptMove(ZoneNumber& zone, CPlayer*& player, int32_t& flags, bool& queue, bool exile);
    // The acceptance, then the move at once or into the state-based queue.
    void acceptAndMove(ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags, bool queue, bool exile);
    void runMove(ZoneMoveRecord& record);
    void settleInZone(int32_t source, int32_t destination);
    // The object ceased to exist: its registrations, pending triggers and the temporary effects
    // that apply to it go.
    void leaveDuel();
    ZoneMoveRecord buildRecord(ZoneNumber zone, CPlayer* player, int32_t position, int32_t flags);
    void writeZoneRecord(bool begin, const ZoneMoveRecord& record, uint16_t visibility);

    CardSpecPtr m_spec;
    std::shared_ptr<const CCardCharacteristics> m_printed; // see SetPrintedCharacteristics
    CDuel* m_duel = nullptr;
    CPlayer* m_owner = nullptr;
    CPlayer* m_baseController = nullptr;
    ObjectId m_id = 0;
    int32_t m_variant = 0;
    int32_t m_deckLevel = -1;
    bool m_foil = false;
    bool m_summoningSick = true;
    bool m_isCard = false;
    bool m_isCopy = false;
    int32_t m_chestReferences = 0;
    bool m_onStack = false;
    bool m_noCardSpec = false;
    bool m_zoneMovePending = false;
    bool m_wasBlocked = false;
    int32_t m_attackTargetKind = ATTACK_TARGET_NONE;
    CPlayer* m_attackTargetPlayer = nullptr;
    CObject* m_attackTargetObject = nullptr;
    std::vector<CObject*> m_blockedAttackers;
    std::vector<CombatPairing> m_combatOrder;
    bool m_dealtFirstStrike = false;
    int32_t m_attackCount = 0;
    int32_t m_assignedCombatDamage = 0;
    std::array<bool, STATUS_COUNT> m_status = {};
    int32_t m_zone = 0;
    int32_t m_erstwhileZone = 0;
    int32_t m_erstwhileErstwhileZone = 0;
    int32_t m_movingFrom = 0;
    int32_t m_movingTo = 0;
    int32_t m_zoneChangeStamp = 0;
    int32_t m_settledStamp = -1;
    int32_t m_transitionDepth = 0;
    int32_t m_combatState = 0;
    uint32_t m_filterMark = 0;
    float m_arrivalTime = 0.0f;
    int32_t m_effectEvent = 0;
    int32_t m_previousEffectEvent = 0;
    int32_t m_effectEventDepth = 0;
    int32_t m_chestReferenceCounter = -1; // the zone-change counter the cached answer was taken at
    bool m_referencedByChest = false;
    float m_cachedScore = 0.0f;
    int32_t m_scoreKey = 1;
    int32_t m_scoreChangeCount = -1; // the first refresh always computes
    int32_t m_scoreSearchStamp = 0;
    uint32_t m_characteristicsChecksum = 0;
    int32_t m_searchStamp = 0;
    bool m_combatSurvivalHint = false;
    bool m_noCombatDamageHint = false;
    float m_tapScore = 0.0f;
    int32_t m_highlight = 0;
    bool m_noSubmit = false;
    int32_t m_damage = 0;
    int32_t m_regenerationShields = 0;
    int32_t m_lastDamageDealt = 0;
    CDamagePreventionList m_shields;
    std::unique_ptr<CFilter> m_filter; // the working filter, made on the first ask
    std::unique_ptr<CFilter> m_attachFilter;
    int32_t m_attachFilterStamp = 0; // the definition stamp of the ability that built it
    CPlayer* m_attachFilterController = nullptr;
    int32_t m_eotPower = 0;
    int32_t m_eotToughness = 0;
    int32_t m_parentKind = 0;
    CObject* m_parentObject = nullptr;
    CPlayer* m_parentPlayer = nullptr;
    int32_t m_attachStep = 0;
    int32_t m_attachTurn = 0;
    RevealRequest m_revealRequest;
    ObjectVector m_children;
    std::map<int32_t, int32_t> m_counters;
    std::map<int32_t, int32_t> m_activations;
    std::map<int32_t, CDataChestRef> m_keyedChests;
    CDataChestRef m_dataChest;
    PaymentRecord m_payment;
    uint16_t m_visibility = 0;
    float m_leaveTime = 0.0f;
    CCardCharacteristics m_characteristics;
    CopiableValuesRecord m_copiable;
    std::array<ObjectAppearance, 2> m_appearance;
    std::unique_ptr<ICardModel> m_cardModel;
    bool m_appearanceDiffers = false;
    std::unique_ptr<CObjectAbilities> m_abilitySet;
    bool m_pseudoFlash = false;
    bool m_forcedCast = false;
    int32_t m_scriptScore = 0;
};

} // namespace VOR
