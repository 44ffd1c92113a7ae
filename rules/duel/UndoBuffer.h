// CUndoBuffer: the duel's history. Every change of rules state appends one fixed-shape undo record
// holding the values before and after the change, at the moment of the change, through one of the
// Record<Name> writers below. This module holds the record, the buffer with its current position,
// its replay flag and suppression depth, the write guard and the writers; moving through the
// history (undo, redo, rewinding: UndoReplay.cpp) and the byte stream (UndoStream.cpp) are built
// on top of it.
//
// What a caller must know:
// - A writer writes nothing (returns null) while the replay flag is set, while the suppression
//   depth is above 0, while a saved duel is restored without a history-keeping challenge, or while
//   a record is being appended. The change itself still happens: callers never skip their own work
//   because no record came back.
// - A record names objects, players, teams and abilities by id, never by address: an object by
//   its key, a player or team by its unique id, an ability by its id, UNDO_NONE (-1) for none.
//   Records copied into another duel (the computer opponent's copies, streams, saves) therefore
//   mean the same things there. Write references with SetObject/SetPlayer/SetTeam/SetAbility
//   and read them back with ObjectAt/PlayerAt/TeamAt, which look the id up in the owner duel.
//   Data words are addressed by their byte offset in the stored 80-byte record (At(16) ..
//   At(68)); offset 12 is the subject.
// - Kinds 13 and 14 carry an extra block (old and new order of up to 256 cards). Sixteen blocks
//   live in the buffer; more come from the general pool. The buffer frees a record's block when
//   the record is dropped.
// - One buffer per duel, used only by the thread that runs that duel.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VOR {

class CDuel;
class CObject;
class CPlayer;
class CTeam;
class CAbility;
class IStackAbility;

enum UndoKind : int32_t {
    UNDO_DUEL_START = 0,
    UNDO_ACTIONS_SETTLED = 1,
    UNDO_STEP_CHANGE = 2,
    UNDO_PHASE_BEGIN = 3,
    UNDO_TURN_BEGIN = 4,
    UNDO_ZONE_CHANGE_BEGIN = 5,
    UNDO_ZONE_CHANGE_END = 6,
    UNDO_OBJECT_FLAG = 7,
    UNDO_OBJECT_CHEST_ATTACH = 8,
    UNDO_OBJECT_CHEST_DETACH = 9,
    UNDO_STACK_PUSH = 10,
    UNDO_STACK_REMOVE = 11,
    UNDO_ACTIVATION_TALLY_CLEARED = 12,
    UNDO_LIBRARY_ORDER = 13,
    UNDO_PLANE_DECK_ORDER = 14,
    UNDO_LANDS_PLAYED = 15, // the player's lands played this turn (12 P; 16 old, 20 new)
    UNDO_LIFE_TOTAL = 16,
    UNDO_PLAYER_OUT = 17,
    UNDO_TEAM_LIFE_TOTAL = 18,
    UNDO_TEAM_WON = 19,
    UNDO_TEAM_ELIMINATED = 20,
    UNDO_ATTACK_DECLARED = 21,
    UNDO_BLOCK_DECLARED = 22,
    UNDO_ATTACK_WITHDRAWN = 23,
    UNDO_BLOCK_WITHDRAWN = 24,
    UNDO_OBJECT_DAMAGE = 25,
    UNDO_OBJECT_PARENT = 26,
    UNDO_COUNTERS = 27,
    UNDO_TEMPORARY_EFFECT_ADD = 28,
    UNDO_TEMPORARY_EFFECT_REMOVE = 29,
    UNDO_COMBAT_STATE = 30,
    UNDO_COMBAT_SUBSTEP = 31,
    UNDO_PLAY_SCORE = 32,
    UNDO_CHEST_VALUE = 33,
    UNDO_CHEST_ATTACHMENT = 34,
    UNDO_CHEST_COMPARTMENT_FLAGS = 35,
    UNDO_CHEST_COMPARTMENT_ASSIGNMENT = 36,
    UNDO_KIND_37 = 37,
    UNDO_KIND_38 = 38,
    UNDO_FIRST_STRIKE_FLAG = 39,
    UNDO_TOKEN_CREATED = 40,
    UNDO_REGENERATION_SHIELDS = 41,
    UNDO_KIND_42 = 42,
    UNDO_SUMMONING_SICKNESS = 43,
    UNDO_BASE_CONTROLLER = 44,
    UNDO_CONTROLLER = 45,
    UNDO_PAYMENT_RECORD = 46,
    UNDO_PLAY_SCORE_FRACTION = 47,
    UNDO_EXTRA_PHASE_ADDED = 48,
    UNDO_EXTRA_PHASE_TAKEN = 49,
    UNDO_EXTRA_TURN_ADDED = 50,
    UNDO_EXTRA_TURN_TAKEN = 51,
    UNDO_ATTACK_COUNT = 52,
    UNDO_BLOCKED_FLAG = 53,
    UNDO_CHEST_ACQUIRED = 54,
    UNDO_CHEST_RELEASED = 55,
    UNDO_KEYED_CHEST_ADDED = 56,
    UNDO_KEYED_CHEST_REMOVED = 57,
    UNDO_KIND_58 = 58,
    UNDO_PLANAR_DIE_ROLLS = 59,
    UNDO_TRIGGER_REGISTERED = 60,
    UNDO_TRIGGER_UNREGISTERED = 61,
    UNDO_TURN_ORDER_REVERSED = 62,
    UNDO_POISON_COUNTERS = 63,
    UNDO_TEAM_POISON_COUNTERS = 64,
    UNDO_DUEL_SLOT_USED = 65,
    UNDO_REVEAL_MASK = 66,
    UNDO_HAND_REVEALED = 67,
    UNDO_HAND_HIDDEN = 68,
    UNDO_SPELL_CAST = 69,
    UNDO_DAMAGE_DEALT = 70,
    UNDO_COMBAT_ORDER = 71,
    UNDO_EXTRA_TURN_RETURN = 72,
    UNDO_COMBAT_SETUP = 73,
    UNDO_VOID = 74,
    UNDO_KIND_COUNT = 75,
};

// The id that stands for "no object, player, team or ability" in a reference word.
constexpr int32_t UNDO_NONE = -1;

// One 32-bit word of a record: a plain integer, a float, or the id of a referenced thing (which
// words are references is fixed by the kind table).
union UndoWord {
    int32_t i;
    float f;
};

// Old and new order of a library or plane deck (kinds 13 and 14), as object keys (-1 none).
struct UndoExtraBlock {
    static constexpr int32_t MAX_CARDS = 256;
    static constexpr int32_t STORED_SIZE = 2052;
    int32_t count = 0;
    std::array<int32_t, MAX_CARDS> oldOrder = {};
    std::array<int32_t, MAX_CARDS> newOrder = {};
};

// The in-memory form of one 80-byte undo record.
struct CUndoRecord {
    static constexpr int32_t STORED_SIZE = 80;
    static constexpr int32_t SUBJECT_OFFSET = 12;
    static constexpr int32_t FIRST_DATA_OFFSET = 16;
    static constexpr int32_t LAST_DATA_OFFSET = 68;
    static constexpr int32_t DATA_WORDS = 14;

    CDuel* owner = nullptr; // the duel the record belongs to (replaced when copied into another)
    int32_t kind = UNDO_VOID;
    int32_t actionNumber = 0;
    UndoWord subject = {UNDO_NONE};
    std::array<UndoWord, DATA_WORDS> data = {};
    UndoExtraBlock* extra = nullptr; // owned by the buffer that holds the record
    int32_t index = 0;

    // The word at a stored byte offset: 12 is the subject, 16..68 the data words. Offsets outside
    // that range or not on a word boundary are refused (null).
    // In the header: the walks over the history read these for every record they pass.
    UndoWord* At(int32_t offset)
    {
        if (offset == SUBJECT_OFFSET) return &subject;
        if (offset < FIRST_DATA_OFFSET || offset > LAST_DATA_OFFSET || (offset & 3) != 0) return nullptr;
        return &data[static_cast<size_t>((offset - FIRST_DATA_OFFSET) / 4)];
    }
    const UndoWord* At(int32_t offset) const { return const_cast<CUndoRecord*>(this)->At(offset); }
    int32_t Int(int32_t offset) const // 0 for a refused offset
    {
        const UndoWord* word = At(offset);
        return word ? word->i : 0;
    }
    float Float(int32_t offset) const;
    // Two 16-bit values sharing the word at offset (the lower address is the low half).
    void SetHalves(int32_t offset, int16_t low, int16_t high);
    int16_t LowHalf(int32_t offset) const;
    int16_t HighHalf(int32_t offset) const;

    // References, stored as ids (UNDO_NONE for null).
    void SetObject(int32_t offset, const CObject* object);
    void SetPlayer(int32_t offset, const CPlayer* player);
    void SetTeam(int32_t offset, const CTeam* team);
    void SetAbility(int32_t offset, const IStackAbility* ability);
    // The referenced thing looked up in the owner duel; null for none, for an id the duel does
    // not hold, or without an owner.
    CObject* ObjectAt(int32_t offset) const;
    CPlayer* PlayerAt(int32_t offset) const;
    CTeam* TeamAt(int32_t offset) const;
    // The ability named there, as the record's object (word 12) has it.
    IStackAbility* AbilityAt(int32_t offset) const;
    int32_t SubjectId() const { return subject.i; }

    int32_t SerialisedSize() const; // 2132 for kinds 13 and 14, else 80
    int32_t ExtraSize() const;      // 2052 or 0
    bool HasExtraBlockKind() const { return kind == UNDO_LIBRARY_ORDER || kind == UNDO_PLANE_DECK_ORDER; }
    // Kind 74 without a block (the caller keeps or frees the block it held).
    void MakeVoid()
    {
        kind = UNDO_VOID;
        extra = nullptr;
    }
};

// The id a record stores for a thing (UNDO_NONE for null).
int32_t UndoIdOf(const CObject* object);
int32_t UndoIdOf(const CPlayer* player);
int32_t UndoIdOf(const CTeam* team);
int32_t UndoIdOf(const IStackAbility* ability);

// What the zone-move writer records (kinds 5 and 6).
struct UndoZoneChange {
    CObject* object = nullptr;
    int32_t fromZone = 0;
    CPlayer* fromPlayer = nullptr;
    int32_t toZone = 0;
    CPlayer* toPlayer = nullptr;
    int32_t positionA = 0;
    int32_t positionB = 0;
    int32_t flags = 0; // bit 1 drawn, bit 2 token
    int32_t oldTimestamp = 0;
    int32_t timestamp = 0;
    int16_t cardTypeMask = 0;
    int16_t characteristicFlags = 0;
    int16_t oldRevealMask = 0;
    int16_t revealMask = 0;
};

class CUndoBuffer {
public:
    static constexpr int32_t EMBEDDED_BLOCKS = 16;

    CUndoBuffer() = default;
    ~CUndoBuffer();
    CUndoBuffer(const CUndoBuffer&) = delete;
    CUndoBuffer& operator=(const CUndoBuffer&) = delete;

    void SetDuel(CDuel* duel) { m_duel = duel; }
    CDuel* GetDuel() const { return m_duel; }
    // The action counter stamped on new records; the duel supplies it.
    void SetActionSource(const int32_t* actionCount) { m_actionCount = actionCount; }
    // Whether a saved duel is being restored, and whether the history is kept while it is (the
    // application and the challenge manager answer).
    void SetRestoreTest(std::function<bool()> restoring) { m_restoring = std::move(restoring); }

    // ---- the write guard -----------------------------------------------------------------------
    bool CanWrite() const;
    void Suppress() { ++m_suppression; }
    void Unsuppress()
    {
        if (m_suppression > 0) --m_suppression;
    }
    bool IsSuppressed() const { return m_suppression != 0; }
    int32_t GetSuppressionDepth() const { return m_suppression; }
    void SetReplaying(bool on) { m_replaying = on; }
    bool IsReplaying() const { return m_replaying; }
    void SetBackwards(bool on) { m_backwards = on; }
    bool IsReplayingBackwards() const { return m_replaying && m_backwards; }
    bool IsUndoing() const { return m_undoing; }
    // Rewinding: replaying under the buffer's control (the zone moves and the slots ask).
    bool IsRewinding() const { return m_replaying; }
    // While a walk over many records runs (MoveToIndex, MoveTo, RewindTo, RollBackTo), the
    // re-evaluations of the continuous effects that its step changes ask for wait for the walk's
    // end, where one pass runs for the position it reached.
    bool DefersEffects() const { return m_deferEffects > 0; }
    void NoteEffectsDeferred() { m_effectsDeferred = true; }
    // Whether the step change being applied is followed, within the walk under way (one whose end
    // is known), by another step change before any turn begins or the walk stops: whatever the
    // step's entry works out for its declarers, the next entry replaces before it is read.
    bool StepIsPassedOver() const;
    // The count of passes (CStateBasedActions::GetPassCount) right after the last walk's end
    // pass; 0 when no walk has ended with one.
    uint64_t GetLastWalkPass() const { return m_lastWalkPass; }
    // Walks one after another as one: the passes their step changes ask for wait for the last
    // EndWalks, where one pass runs for the position reached. Nothing between may read the
    // characteristics.
    void BeginWalks() { beginWalk(); }
    void EndWalks() { endWalk(); }
    bool IsBusy() const { return m_busy; }

    // ---- writing -------------------------------------------------------------------------------
    // Appends a record of the kind for the caller to fill; null when recording is off.
    CUndoRecord* AddRecord(int32_t kind);
    CUndoRecord* RecordStartOfPlay();
    CUndoRecord* RecordActionsSettled();
    CUndoRecord* RecordStepChange(int32_t oldStep, int32_t newStep);
    // begin set: UNDO_ZONE_CHANGE_BEGIN, else UNDO_ZONE_CHANGE_END.
    CUndoRecord* RecordZoneChange(bool begin, const UndoZoneChange& change);
    CUndoRecord* RecordObjectFlag(CObject* object, int32_t flag, bool value);
    // Kind 13 with the library's old and new order (at most 256 cards; nothing for an empty or a
    // larger library, whose order this format cannot hold).
    CUndoRecord* RecordLibraryOrder(CPlayer* player, const std::vector<CObject*>& oldOrder,
                                    const std::vector<CObject*>& newOrder);
    // Kind 14 with the plane deck's old and new order, on the same terms.
    CUndoRecord* RecordPlaneDeckOrder(CPlayer* player, const std::vector<CObject*>& oldOrder,
                                      const std::vector<CObject*>& newOrder);
    CUndoRecord* RecordLifeTotal(CPlayer* player, int32_t oldLife, int32_t newLife);
    CUndoRecord* RecordPlayerOut(CPlayer* player);
    CUndoRecord* RecordTeamLifeTotal(CTeam* team, int32_t oldLife, int32_t newLife, CPlayer* source);
    CUndoRecord* RecordTeamWon(CTeam* team);
    CUndoRecord* RecordTeamEliminated(CTeam* team);
    CUndoRecord* RecordObjectDamage(CObject* object, int32_t oldDamage, int32_t newDamage);
    CUndoRecord* RecordCounters(CObject* object, int32_t counterType, int32_t amount);
    CUndoRecord* RecordTokenCreated(int32_t objectKey, int32_t cardNameKey);
    CUndoRecord* RecordSummoningSickness(CObject* object, bool oldFlag, bool newFlag);
    CUndoRecord* RecordBaseController(CObject* object, CPlayer* oldController, CPlayer* newController);
    CUndoRecord* RecordController(CObject* object, CPlayer* oldController, CPlayer* newController);
    CUndoRecord* RecordPoisonCounters(CPlayer* player, int32_t oldCount, int32_t newCount);
    CUndoRecord* RecordLandsPlayed(CPlayer* player, int32_t oldCount, int32_t newCount);
    CUndoRecord* RecordTeamPoisonCounters(CTeam* team, int32_t oldCount, int32_t newCount);
    // Kind 65: 12 the slot's object, 16 the slot, then what a replay takes the snapshot from: 20
    // the object, 24 the zone the snapshot reports (above 0; 0 in records that carry no
    // object), 28 the snapshot's generation.
    CUndoRecord* RecordSlotUsed(CObject* object, int32_t slot, const CObject* source, int32_t sourceZone,
                                uint32_t generation);
    // Nothing when the masks are equal.
    CUndoRecord* RecordRevealMask(CObject* object, uint16_t oldMask, uint16_t newMask);
    CUndoRecord* RecordHandRevealed(CPlayer* viewer, CPlayer* owner);
    CUndoRecord* RecordHandHidden(CPlayer* viewer, CPlayer* owner);

    // ---- stack ---------------------------------------------------------------------------------
    // Kinds 10 and 11: 12 source object, 16 ability (none for a spell), 20 data-chest id (-1
    // none), 24 player, 28 the entry's id.
    CUndoRecord* RecordStackPush(CObject* object, const IStackAbility* ability, int32_t chestId, CPlayer* player,
                                 int32_t entryId);
    CUndoRecord* RecordStackRemove(CObject* object, const IStackAbility* ability, int32_t chestId,
                                   CPlayer* player, int32_t entryId);
    // Kind 69: 12 caster, 16 the cast object, 20 card-type bits 0-9, 24 colour bits 1-5.
    CUndoRecord* RecordSpellCast(CPlayer* caster, CObject* object, uint32_t cardTypeMask, uint32_t colourMask);
    // Kind 70 for damage dealt to a player: the source (null for none), the player, the amount
    // and whether it was combat damage.
    CUndoRecord* RecordPlayerDamage(CObject* source, CPlayer* player, int32_t amount, bool combat);
    // Kind 70 for damage dealt to an object, the same words with the object as receiver.
    CUndoRecord* RecordSourceDealsDamage(CObject* source, CObject* object, int32_t amount, bool combat);

    // ---- turn structure ------------------------------------------------------------------------
    // Only phases MAIN_1 (1), combat (2) and MAIN_2 (3) are worth returning to: others write nothing.
    CUndoRecord* RecordPhaseBegin(int32_t oldPhase, int32_t newPhase);
    // Kind 4: 16 old turn number, 20 and 24 the old and new active team, 28 and 32 the old and
    // new extra-turn id, 36 and 40 the planar controller before and after the turn's hand-over
    // (none outside a planar game).
    CUndoRecord* RecordTurnBegin(int32_t oldTurnNumber, CTeam* oldTeam, CTeam* newTeam,
                                 int32_t oldExtraTurnId, int32_t newExtraTurnId);
    CUndoRecord* RecordExtraPhaseAdded(int32_t phase);
    CUndoRecord* RecordExtraPhaseTaken(int32_t phase);
    CUndoRecord* RecordExtraTurnAdded(CTeam* team, int32_t id);
    CUndoRecord* RecordExtraTurnTaken(CTeam* team, int32_t id);
    CUndoRecord* RecordExtraTurnReturn(CTeam* oldTeam, CTeam* newTeam);
    CUndoRecord* RecordCombatSubstep(int32_t oldSubstep, int32_t newSubstep, int32_t oldProgress,
                                     int32_t newProgress);
    CUndoRecord* RecordCombatState(int32_t oldState, int32_t newState);
    // Kinds 21 (declared) and 23 (withdrawn): 12 attacker, 16 1 for a Starwarden and 0 for a
    // player, 20 what it attacks.
    CUndoRecord* RecordAttack(bool declared, CObject* attacker, CPlayer* player, CObject* starwarden);
    // Kinds 22 (declared) and 24 (withdrawn): 12 blocker, 16 1, 20 the attacker.
    CUndoRecord* RecordBlock(bool declared, CObject* blocker, CObject* attacker);
    CUndoRecord* RecordFirstStrikeFlag(CObject* object, bool oldFlag, bool newFlag);
    // Kind 52: 16 old, 20 new, 24 the object's controller.
    CUndoRecord* RecordAttackCount(CObject* object, int32_t oldCount, int32_t newCount, CPlayer* controller);
    CUndoRecord* RecordBlockedFlag(CObject* object, bool oldFlag, bool newFlag);
    // Kind 71: the two positions swapped in the object's combat order.
    CUndoRecord* RecordCombatOrder(CObject* object, int32_t i, int32_t j);
    CUndoRecord* RecordCombatSetup();
    CUndoRecord* RecordActivationTallyCleared(CObject* object, int32_t key, int32_t oldCount);
    // The turn's reset of the planar die: 16 old roll count, 20 new count (0), 24 the last roll.
    CUndoRecord* RecordPlanarDieRolls(CPlayer* player, int32_t oldCount, int32_t oldLastRoll);
    // A roll of the planar die, on the same kind: the count before and after (16, 20), the last
    // result before (24) and the outcome (28).
    CUndoRecord* RecordPlanarDieRoll(CPlayer* player, int32_t oldCount, int32_t oldLastRoll, int32_t outcome);
    CUndoRecord* RecordPlayScore(CPlayer* player, float oldScore, float newScore);
    CUndoRecord* RecordTurnOrderReversed(bool reversed);
    CUndoRecord* RecordRegenerationShields(CObject* object, int32_t oldCount, int32_t newCount);
    // Kinds 56 (added) and 57 (removed): 12 object, 16 data-chest id, 20 key.
    CUndoRecord* RecordKeyedChest(bool added, CObject* object, int32_t chestId, int32_t key);
    // An object took (acquired) or gave up its own data chest; a released record names the
    // object too, where a free chest's names none.
    CUndoRecord* RecordObjectChest(bool acquired, CObject* object, int32_t chestId);
    // The same kinds for a chest no holder's record covers: subject 0.
    CUndoRecord* RecordFreeChest(bool acquired, int32_t chestId);
    // Kind 26: the parent object, player, kind and the two attach stamps before (16, 20, 24, 40,
    // 44) and after (28, 32, 36, 48, 52).
    struct ParentLink {
        CObject* object = nullptr;
        CPlayer* player = nullptr;
        int32_t kind = 0;
        int32_t step = 0;
        int32_t turn = 0;
    };
    CUndoRecord* RecordParenthoodChanged(CObject* object, const ParentLink& before, const ParentLink& after);

    // ---- positions and records -----------------------------------------------------------------
    int32_t GetPosition() const { return m_position; }
    int32_t GetRecordCount() const { return static_cast<int32_t>(m_records.size()); }
    int32_t GetStartOfPlayPosition() const { return m_startOfPlay; }
    CUndoRecord* RecordAt(int32_t index);
    const CUndoRecord* RecordAt(int32_t index) const;
    CUndoRecord* LastRecord();
    CUndoRecord* CurrentRecord();
    // The record n places from the current position; null when that is the end or outside.
    CUndoRecord* RecordAtOffset(int32_t n);
    bool IsAtEnd() const { return m_position == GetRecordCount(); }
    bool IsAtStart() const { return m_position == 0; }
    void SetPositionToEnd() { m_position = GetRecordCount(); }
    // Backwards from the record before fromIndex (from the end when fromIndex is negative or not
    // below the count): the first record of the kind about the subject id (any with UNDO_NONE).
    CUndoRecord* FindLastRecord(int32_t kind, int32_t subjectId, int32_t fromIndex, int32_t* actionNumber = nullptr);
    int32_t GetLastStepChangePosition() const;
    // The last zone-change begin of the object (any object when null); false when none.
    bool FindLastZoneChangeBegin(const CObject* object, int32_t& actionNumber, int32_t& fromZone,
                                 CPlayer*& fromPlayer) const;
    // The ability of the entry just taken off the stack (the second-to-last record a removal
    // whose object is marked as a removed ability's source); null otherwise.
    IStackAbility* GetLastRemovedStackAbility() const;
    // (position - start of play) / (count - start of play); 0 when there is nothing after it.
    float GetReplayProgress() const;
    // Reserves room, renumbers every record from 0 and moves the position to the end. False
    // (nothing renumbered) when the room cannot be had.
    bool ReserveAndRenumber(int32_t capacity);
    size_t GetCapacity() const { return m_records.capacity(); }

    // ---- moving through the history (UndoReplay.cpp) -------------------------------------------
    // One record backwards or forwards; the duel's action counter becomes the record's action
    // number - 1 (Undo) or its action number (Redo).
    void Undo(CUndoRecord& record);
    void Redo(CUndoRecord& record);
    void StepForward();
    void StepBack();
    // Whether the history may be moved now (no query, trigger, busy count or pending decision,
    // a duel in progress); when true the replay flag is left set, until Resume.
    bool IsDuelIdle();
    // Undoes down to position and drops the records after it. False (nothing done) when the
    // position is not behind the current one or the duel is not idle. The replay flag stays set.
    bool RewindTo(int32_t position);
    // Undoes or redoes towards the position (never past the start of play), then idle processing.
    void MoveToIndex(int32_t index);
    // Undoes back towards target; with recheck, a stop inside combat goes back to the start of
    // the combat and replays forward to target, so combat is entered through its own records.
    void StepBackTo(int32_t target, bool recheck, bool stopAtCombatStart = false);
    // Brackets a walk: the outermost one's end runs the one pass its step changes put off.
    void beginWalk();
    void endWalk();
    // Drops every record from the position on (their blocks are freed); on the main duel the
    // computer opponent starts again from the shorter history.
    void TruncateAt(int32_t position);
    void DropRedoTail();
    void ReplayToEnd();
    // Ends a replay: with processIdle the rest of the history is redone and idle processing runs;
    // the step's windows start again and the computer opponent resumes.
    void Resume(bool processIdle);
    // The duel-side roll-back: back to position (a record count), records after it dropped,
    // without the idle checks of RewindTo (the caller has cancelled what was pending).
    void RollBackTo(int32_t position);

    // ---- the undo stream and synchronisation (UndoStream.cpp) ----------------------------------
    // The stream: a 280-byte header (signature, version 1, total size, record count, position,
    // flags, 256 reserved bytes), then the records of 80 bytes each, a kind-13 or kind-14 record
    // followed by its 2052-byte block. Every word little-endian; references are ids (-1 none).
    static constexpr uint32_t STREAM_SIGNATURE = 0x554E444F; // "ODNU" in file order
    static constexpr uint32_t STREAM_VERSION = 1;
    static constexpr uint32_t STREAM_HEADER_SIZE = 280;
    static constexpr uint32_t STREAM_OPPOSITE_ORDER = 0x80000000u; // flags bit 31
    static constexpr size_t OUTPUT_AREA_STEP = 65536;
    static constexpr int32_t OUTPUT_AREAS = 2;

    // Writes the stream of the first min(limit, count) records (all with -1) into output area 0
    // or 1 and returns its start (null for another area). writtenSize and writtenCount say what
    // a previous call to this area wrote: only the records after them are written again, unless
    // the history no longer starts with what was written, when the stream is written whole.
    const uint8_t* Serialise(int32_t limit, uint32_t& writtenSize, int32_t& writtenCount, int32_t area);
    size_t GetOutputAreaCapacity(int32_t area) const;
    // FNV-1 over the 32-bit kinds of the first count records (all for -1, 0 or more than there
    // are); 0xFFFFFFFF for an empty history.
    uint32_t ComputeHash(int32_t count) const;
    // The bytes of the records from position on (never the first record); lastRecordSize gets the
    // size of the last record. 0 and 0 with one record or none.
    int32_t GetSerialisedSizeAfter(int32_t position, int32_t& lastRecordSize) const;
    // Writes that tail so that it ends at buffer + size; false (nothing written) when it does not
    // fit.
    bool SerialiseTail(uint8_t* buffer, size_t size, int32_t position) const;
    // Appends the records of a stream of size bytes to the history without applying them (the
    // caller moves through them). readOffset 0 starts afresh: this history is erased first;
    // otherwise reading goes on at readOffset after the readCount records already read. The
    // records appended are not applied: the position stays where it was, before them, until the
    // caller redoes them. With a work flag the load stops as soon as the flag is clear; with a
    // record limit of 0 or more, after that many records. A load stopped either way keeps what
    // it read, moves readOffset and readCount past it and returns false with IsStreamCancelled
    // set: the next load goes on from there, and records read but not yet redone are kept (the
    // copy's own records after readCount are undone and dropped as before). A stream that is
    // not one, or runs short of its counts, is refused (false, the history as it was;
    // GetStreamError says why). savedPosition, when given, receives the stream's saved
    // position (the writer's position then).
    bool LoadStream(const uint8_t* data, size_t size, uint32_t& readOffset, int32_t& readCount,
                    const std::atomic<bool>* workFlag = nullptr, int32_t* savedPosition = nullptr,
                    int32_t recordLimit = -1);
    const std::string& GetStreamError() const { return m_streamError; }
    // The last LoadStream stopped early (work flag or record limit) rather than failing.
    bool IsStreamCancelled() const { return m_streamCancelled; }
    // Whether size bytes hold a whole stream (header, sizes, counts, every record and block, known
    // kinds), without reading it into any duel; false with the reason.
    static bool CheckStream(const uint8_t* data, size_t size, std::string& why);
    // Of a stream CheckStream passed: the index of its first record of the kind, -1 when none.
    static int32_t FindStreamRecord(const uint8_t* data, size_t size, int32_t kind);
    // The byte offset in a stream at which its record of the index begins (the index of every
    // record: its end), for a LoadStream that goes on from there; false outside the stream.
    static bool FindStreamOffset(const uint8_t* data, size_t size, int32_t records, uint32_t& offset);
    // A peer's tail (count records in size bytes) applied at position: the duel goes back there,
    // the records are appended and redone. False when the duel could not go back, or the tail is
    // malformed (nothing applied).
    bool ReceiveRecords(const uint8_t* records, size_t size, int32_t count, int32_t position);
    // Copies the records from position to the end into out (count: its room on entry, the
    // number copied on return); ordering records become UNDO_VOID, for the copies carry no
    // blocks. False with count 0 when they do not fit or the position is outside the history.
    bool CopyRecordsAfter(int32_t position, CUndoRecord* out, int32_t& count) const;
    // Appends copies of the records to this duel's history and redoes each as it comes.
    void AppendAndReplay(const CUndoRecord* records, int32_t count);
    // Redoes up to position (when the duel is idle), then idle processing.
    void MoveTo(int32_t position);
    // Restoring a saved duel of version 1: an ability id the duel does not know is looked for
    // among the subject object's abilities.
    void SetOldVersionSwitch(bool on) { m_oldVersion = on; }
    // Restoring a saved duel: a record that names an object, player, team, token kind or ability
    // this duel lacks, or holds a zone, flag or state no rule has, fails the load, and the stream
    // error names the record and what it names, instead of loading a history that would replay
    // without it. Other readers (peers, the computer opponent's copies) load such a record as
    // one that applies nothing.
    void SetStrictReferences(bool on) { m_strictReferences = on; }
    bool IsOldVersionSwitchSet() const { return m_oldVersion; }
    // The object key with the card part of an old card key replaced by its new one.
    static int32_t RemapRestoredKey(int32_t key);

    // ---- extra blocks --------------------------------------------------------------------------
    UndoExtraBlock* AllocateExtraBlock();
    void FreeExtraBlock(UndoExtraBlock* block);
    int32_t CountEmbeddedBlocksInUse() const;
    // Copies a record (and its extra block into a block of this buffer) onto the end.
    CUndoRecord& AppendCopy(const CUndoRecord& source);

private:
    CUndoRecord* writeRecord(int32_t kind, int32_t subjectId);
    CUndoRecord* recordOrder(int32_t kind, CPlayer* player, const std::vector<CObject*>& oldOrder,
                             const std::vector<CObject*>& newOrder);
    // unresolved (when given and still empty) receives what the record names that this duel
    // lacks, or why its values are out of range.
    bool resolveReferences(CUndoRecord& record, bool remap, std::string* unresolved = nullptr);
    int32_t resolveObject(int32_t key, bool remap) const;
    bool readRecords(const uint8_t* data, size_t size, size_t offset, int32_t count, bool swap, bool remap,
                     const std::atomic<bool>* workFlag, size_t* endOffset);
    void apply(CUndoRecord& record, bool forward);
    void applyZoneEnd(CUndoRecord& record, bool forward);
    void applyStackEntry(CUndoRecord& record, bool push);
    void applyActivationTally(const CUndoRecord& record, bool forward);
    void undoAt(int32_t index);
    void redoAt(int32_t index);

    CDuel* m_duel = nullptr;
    const int32_t* m_actionCount = nullptr;
    std::function<bool()> m_restoring;
    bool m_busy = false;
    std::array<UndoExtraBlock, EMBEDDED_BLOCKS> m_blocks;
    std::array<bool, EMBEDDED_BLOCKS> m_blockInUse = {};
    int32_t m_position = 0;
    int32_t m_startOfPlay = 0;
    std::vector<CUndoRecord> m_records;
    // The computer opponent's workers poll the main duel's flag from their own threads.
    std::atomic<bool> m_replaying{false};
    int32_t m_suppression = 0;
    bool m_backwards = false;
    bool m_undoing = false;
    int32_t m_deferEffects = 0; // walks under way, one within another
    // The index the walk under way stops at (-1: not known) and whether it stops before a step
    // change into the beginning of combat.
    int32_t m_walkTarget = -1;
    bool m_walkStopsAtCombatStart = false;
    friend struct WalkBound;
    bool m_effectsDeferred = false;
    uint64_t m_lastWalkPass = 0;
    bool m_oldVersion = false;
    bool m_strictReferences = false;
    std::array<std::vector<uint8_t>, OUTPUT_AREAS> m_areas;
    std::string m_streamError;
    bool m_streamCancelled = false;
};

// Raises the suppression depth for a scope (work that must not be recorded).
class UndoSuppressScope {
public:
    explicit UndoSuppressScope(CUndoBuffer& buffer) : m_buffer(buffer) { m_buffer.Suppress(); }
    ~UndoSuppressScope() { m_buffer.Unsuppress(); }
    UndoSuppressScope(const UndoSuppressScope&) = delete;
    UndoSuppressScope& operator=(const UndoSuppressScope&) = delete;

private:
    CUndoBuffer& m_buffer;
};

} // namespace VOR
