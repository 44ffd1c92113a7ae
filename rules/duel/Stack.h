// CStack and CStackEntry: the duel's spells and abilities waiting to resolve, bottom first.
// Each entry waits out its own response window (the turn structure's window duration, run on
// the shell's frame clock) while it is in front, and resolves on the update after the window ran
// out, in three stages: the target check, the optional question of a "may" ability, the effects.
//
// What a caller must know:
// - One stack per duel (CDuel::GetStack), also in every computer-opponent copy. Main thread of
//   the duel only.
// - Entries live in a vector: a CStackEntry* from GetTop/Find* is valid until the next push or
//   removal. Keep an entry's id (FindEntryById) across those.
// - Ids are unique and at least 1. A requested id (undo replay, network peers) is kept when it is
//   free; otherwise the new id is 1 + the largest id on the stack.
// - Push positions: 0 or more and -1 put the entry on top; -n (n >= 2) leaves n-1 entries above
//   it (-2 is directly under the top).
// - Abilities reach the stack through IStackAbility (what the stack asks of an ability); spells
//   are resolved through IStackSpellRules. Without spell rules set, a spell resolves as a spell
//   without effects does: a permanent card goes onto the battlefield, anything else into its
//   owner's graveyard. Either way the stack takes the entry off when the spell has resolved.
// - Data chests are counted references (DataChestRef). An ability entry holds one; a spell
//   entry never does.
// - Consider events that are overridden cancel: STACK_PUSHED a push, ABILITY_PLAYED an ability
//   push (PushAbility returns false), STACK_POPPED a pop.
#pragma once

#include "rules/duel/ActionRunState.h"
#include "rules/duel/DataChest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VOR {

class CDuel;
class CObject;
class CPlayer;
class CQueryMessageBox;
class CStack;
class CStackEntry;
class ICardAbility;

// A counted reference to a data chest: copying an entry takes one more reference.
using DataChestRef = CDataChestRef;

enum StackEntryKind : int32_t {
    STACK_ENTRY_SPELL = 1,
    STACK_ENTRY_ABILITY = 2,
};

// Resolution stages of an entry.
enum StackStage : uint32_t {
    STACK_STAGE_NOT_STARTED = 0,
    STACK_STAGE_TARGETS_CHECKED = 1,
    STACK_STAGE_QUESTION_SETTLED = 2,
};

class IStackAbility;

// One ability that runs while the entry being resolved resolves.
struct ResolvingAbility {
    bool enabled = true;
    IStackAbility* ability = nullptr;          // the ability of an ability entry
    const ICardAbility* cardAbility = nullptr; // a spell ability of a spell's object
    int32_t progress = 0;                      // for the resolution code
    int32_t step = 0;
    ActionRunState run; // where the ability's resolution-time actions stand
    bool done = false;  // resolved (a resumed resolution skips it)
};
using ResolvingAbilityList = std::vector<ResolvingAbility>;

// What the stack asks of an ability on it. The ability model implements it (the trigger store
// and activated abilities push through it). Defaults describe an ability without the flag.
class IStackAbility {
public:
    virtual ~IStackAbility() = default;
    // The ability kind numbers of the card files (1 triggered, 2 activated, 3 spell ability...).
    virtual int32_t GetAbilityKind() const = 0;
    // The ability's id, by which undo records name it (the duel finds it again through
    // CDuel::FindStackAbility); -1 for an ability the history cannot name.
    virtual int32_t GetAbilityId() const { return -1; }
    // The key its activations count under on the source's per-turn tally; -1 when they are not
    // counted. Undoing its push takes the activation off the tally, redoing it puts it back.
    virtual int32_t GetActivationTallyKey() const { return -1; }
    // The same ability put on the stack again on top of itself skips its window.
    virtual bool MergesRepeats() const { return false; }
    // The ability always resolves without a response window.
    virtual bool HasNoWindow() const { return false; }
    // Not counted as a repeat of another entry.
    virtual bool IsExcludedFromRepeats() const { return false; }
    // Abilities sharing a non-zero group repeat each other.
    virtual int32_t GetRepeatGroup() const { return 0; }
    // The skip test: true lets the entry resolve without a window (nothing to answer).
    virtual bool TestWindowSkip(CObject* source, CDataChest* chest, CPlayer* player)
    {
        (void)source;
        (void)chest;
        (void)player;
        return false;
    }
    // Whether the targets are still legal; false counters the entry.
    virtual bool CheckTargets(CObject* source, CPlayer* player, CDataChest* chest)
    {
        (void)source;
        (void)player;
        (void)chest;
        return true;
    }
    // ---- "may" abilities ----------------------------------------------------------------------
    virtual bool IsOptional() const { return false; }
    // The ability settles its optional choice itself (no question, no decision script).
    virtual bool AnswersOptionalItself() const { return false; }
    virtual bool HasDecisionScript() const { return false; }
    // The decision script: true uses the ability, false declines it.
    virtual bool RunDecisionScript(CObject* source, CPlayer* player, CDataChest* chest)
    {
        (void)source;
        (void)player;
        (void)chest;
        return true;
    }
    // A human is asked even where a script or the computer could answer.
    virtual bool AlwaysAsks() const { return false; }
    // The question's text key; empty for the general "OPTIONAL_ABILITY_QUESTION".
    virtual std::string GetQuestionKey() const { return {}; }
    // The card file's record of the ability, when it has one (queries name it).
    virtual const ICardAbility* GetCardAbility() const { return nullptr; }
    // ---- resolution ---------------------------------------------------------------------------
    // Runs the ability's effects (none when declined). True while it waits for a decision: the
    // stack calls it again on a later update. The stack erases the entry once it returns false
    // (unless the ability erased it itself through CStack::FinishAbilityEntry).
    virtual bool Resolve(CStack& stack, CStackEntry& entry, ResolvingAbilityList& abilities, bool declined) = 0;
};

// How spells resolve: the card model plugs in here.
class IStackSpellRules {
public:
    virtual ~IStackSpellRules() = default;
    virtual bool CheckTargets(CObject& spell, CDataChest* chest, CPlayer* player) = 0;
    // Runs the spell's effects and moves it to its destination; true while it waits for a decision.
    virtual bool Resolve(CObject& spell, CDataChest* chest, CPlayer* player, ResolvingAbilityList& abilities) = 0;
};

class CStackEntry {
public:
    static constexpr int32_t EFFECT_SLOTS = 10;

    CStackEntry() = default;
    CStackEntry(CDuel* duel, int32_t kind, CObject* object, CPlayer* player, IStackAbility* ability,
                DataChestRef chest);

    int32_t GetId() const { return m_id; }
    int32_t GetKind() const { return m_kind; }
    bool IsSpell() const { return m_kind == STACK_ENTRY_SPELL; }
    bool IsAbility() const { return m_kind == STACK_ENTRY_ABILITY; }
    CObject* GetObject() const { return m_object; }
    CPlayer* GetPlayer() const { return m_player; }
    IStackAbility* GetAbility() const { return m_ability; }
    // The player who put it on the stack; else the object's controller (its owner without one).
    CPlayer* GetSourcePlayer() const;
    // Ability entries: their own chest. Spells use their object's chest (null when it has none).
    CDataChest* GetDataChest() const;
    const DataChestRef& GetDataChestRef() const { return m_chest; }
    // Ability entries only (false for a spell): stores the chest, taking a reference.
    bool SetDataChest(DataChestRef chest);

    float GetTimer() const { return m_timer; }
    bool IsBeingResolved() const { return m_beingResolved; }
    uint32_t GetStage() const { return m_stage; }
    bool IsQuestionAsked() const { return m_questionAsked; }
    bool HasWindowRunOut() const { return m_windowRanOut; }
    bool GetSkipWindowFlag() const { return m_skipWindow; }
    void SetSkipWindow(bool on) { m_skipWindow = on; }
    // The skip flag, or the ability's no-window flag.
    bool IsWindowSkipped() const;
    // Ability entries not yet skipped: asks the ability's skip test; true sets the skip flag.
    bool CheckWindowSkip();
    // Clears the response timer and window flags and the being-resolved mark.
    void CancelResponse();
    // Clears the mark; the stack's resolving id too when it named this entry.
    void ClearResolvingMark();
    // Timer as a fraction of the current window duration (capped at 1; 1 for a window of 0).
    float GetTimerFraction() const;
    void SetTimerFraction(float fraction);
    // Whether entry b repeats a: b is a triggered ability (not excluded) of the same source
    // player, with the same non-zero group, or the same object and ability as a.
    static bool IsSameRepeat(const CStackEntry* a, const CStackEntry* b);

    // Special effects the presentation started for the entry (0 marks a free slot).
    const std::array<uint32_t, EFFECT_SLOTS>& GetEffectIds() const { return m_effectIds; }
    bool AddEffectId(uint32_t id);
    void ClearEffectIds() { m_effectIds.fill(0); }

private:
    friend class CStack;
    // The response window starts again: timer 0, not run out, not skipped.
    void restartWindow();

    CDuel* m_duel = nullptr;
    int32_t m_kind = 0;
    CObject* m_object = nullptr;
    CPlayer* m_player = nullptr;
    IStackAbility* m_ability = nullptr;
    float m_timer = 0.0f;
    bool m_beingResolved = false;
    uint32_t m_stage = STACK_STAGE_NOT_STARTED;
    bool m_questionAsked = false;
    bool m_windowRanOut = false;
    DataChestRef m_chest;
    int32_t m_id = 0;
    bool m_skipWindow = false;
    bool m_declined = false; // the optional question was answered no
    std::array<uint32_t, EFFECT_SLOTS> m_effectIds = {};
};

// A walk over the entries from the bottom (CStack::CreateIterator).
struct CStackIterator {
    CDuel* duel = nullptr;
    size_t position = 0;
    // The next entry, or null at the end (also when the stack shrank under the walk).
    CStackEntry* Next();
};

// The answer to an optional ability's question, as the stack reads it.
enum StackQuestionState : int32_t {
    STACK_QUESTION_OPEN = 0, // asked, not answered yet
    STACK_QUESTION_ACCEPTED = 1,
    STACK_QUESTION_DECLINED = 2,
};

class CStack;
StackQuestionState qv_Stack_AskOptionalQuestion(CStack& stack, CStackEntry& entry, bool open);

// An optional ability's question to its source player, while it waits for the answer.
// The question itself is a message-box query of the duel's query pool (kind 9, two choices:
// yes first); the stack keeps the question's text key with it for the presentation.
struct StackQuestion {
    int32_t entryId = -1; // the entry asking; -1 when no question is open
    CPlayer* player = nullptr;
    std::string textKey;
    CQueryMessageBox* query = nullptr; // in use while the question is open
};

class CStack {
public:
    explicit CStack(CDuel& duel);
    ~CStack();
    CStack(const CStack&) = delete;
    CStack& operator=(const CStack&) = delete;

    static constexpr int32_t POSITION_TOP = -1;
    static constexpr int32_t POSITION_UNDER_TOP = -2;
    static constexpr int32_t COUNTDOWN_SOUND = 7; // "TIMER_COUNTDOWN"

    // ---- pushing -----------------------------------------------------------------------------
    // Inserts a copy of the entry at the position; false when STACK_PUSHED was overridden.
    bool Push(const CStackEntry& entry, int32_t position);
    // A spell of the object (already moved to the stack zone); false when the push was vetoed.
    bool PushSpell(int32_t requestedId, CObject* object, int32_t position);
    // An ability entry on top. False when ABILITY_PLAYED or STACK_PUSHED was overridden: the
    // caller then keeps its chest reference.
    bool PushAbility(int32_t requestedId, CPlayer* player, IStackAbility* ability, CObject* object,
                     DataChestRef chest);
    // Drops every entry without events or records, releasing their chests (the duel's teardown,
    // before its chest pools go).
    void Clear() { m_entries.clear(); }
    // The id a push with that request would get.
    int32_t MakeEntryId(int32_t requestedId) const;

    // ---- running -----------------------------------------------------------------------------
    // Once per duel update: advances the window of the entry in front and resolves it once the
    // window has run out.
    void Update();
    // The next stage of the entry being resolved, or starts the top entry.
    void ResolveTop();
    // 0 holds the window, 1 or more resolves now, between them the elapsed fraction.
    float GetResponseProgress(const CStackEntry& entry) const;
    bool IsTopWaiting() const;
    // The duration the windows run now: the draw step's during DRAW, the interrupt window's
    // otherwise.
    float GetCurrentWindowDuration() const;

    // ---- taking entries off ------------------------------------------------------------------
    // Takes an entry off without resolving it (a spell goes to its owner's graveyard, unless it
    // can't be countered or a listener stops it; one whose targets all failed always goes).
    void CounterEntry(CStackEntry* entry, int32_t reason, bool targetsFailed);
    // The object's ability entry (null object: the top entry). Returns its index, -1 when none
    // was found or STACK_POPPED was overridden.
    int32_t PopAbilityEntry(CObject* object, IStackAbility* ability, CPlayer* player);
    int32_t PopSpellEntry(CObject* object);
    // Erases the entry (counting it when it was being resolved); its index, -1 for a stranger.
    int32_t RemoveEntry(const CStackEntry* entry);
    // The end of an ability's resolution: ABILITY_RESOLVED, the undo record, STACK_POPPED, erase.
    void FinishAbilityEntry(int32_t id);
    // A spell that left the stack zone takes its entry with it (every zone move out of the stack
    // calls this).
    void OnSpellLeftStack(CObject* object);

    // Replay of the undo history: an entry put back on top, or taken off, as its record says -
    // without events, windows or records. DropEntry is false when no entry has the id.
    void RestoreEntry(int32_t kind, int32_t id, CObject* object, CPlayer* player, IStackAbility* ability,
                      DataChestRef chest);
    bool DropEntry(int32_t id);

    // Room for that many entries up front (the general configuration's head start). False when
    // the room cannot be had.
    bool Reserve(int32_t entries);
    size_t GetCapacity() const { return m_entries.capacity(); }

    // ---- finding -----------------------------------------------------------------------------
    bool IsEmpty() const { return m_entries.empty(); }
    size_t GetSize() const { return m_entries.size(); }
    CStackEntry* GetTop();
    const CStackEntry* GetTop() const;
    const std::vector<CStackEntry>& GetEntries() const { return m_entries; }
    CStackEntry* GetEntryAt(size_t index);
    CStackEntry* FindSpellEntry(const CObject* object);
    // -1 for the top, -2 under it...; 0 when absent or for a null object.
    int32_t GetSpellDepth(const CObject* object) const;
    CStackEntry* FindAbilityEntry(const CObject* object, const IStackAbility* ability, const CPlayer* player);
    CStackEntry* FindEntryById(int32_t id);
    bool ContainsEntryId(int32_t id) const;
    int32_t GetTopRepeatCount() const;
    std::unique_ptr<CStackIterator> CreateIterator() const;

    // ---- the entry being resolved ------------------------------------------------------------
    // -1 when no entry is being resolved.
    int32_t GetResolvingId() const { return m_resolvingId; }
    bool IsResolving() const { return m_resolvingId != -1; }
    CStackEntry* GetEntryBeingResolved();
    // Rollback: the top's timer and flags cleared, nothing resolving; returns the top.
    CStackEntry* CancelTopResolution();
    // Moves the mark to the entry with the id, then copies the resolving abilities into list
    // (or empties them without one).
    void SetResolvingId(int32_t id, ResolvingAbilityList* list);
    const ResolvingAbilityList& GetResolvingAbilities() const { return m_resolvingAbilities; }
    int32_t GetResolvedCount() const { return m_resolvedCount; }
    void SetResolvedCount(int32_t count) { m_resolvedCount = count; }
    void FinaliseSpellEntry(CObject* object);
    bool IsCountdownSoundPlaying() const { return m_countdownSound; }

    // ---- the optional question -------------------------------------------------------------
    // The question an optional ability's resolution has open (entryId -1: none).
    const StackQuestion& GetQuestion() const { return m_question; }
    // Answers the open question for its player: choice 0 uses the ability, 1 declines. False
    // when no question is open, it is answered already or the choice does not exist.
    bool AnswerQuestion(int32_t choice);

    // ---- plugging in -------------------------------------------------------------------------
    // Null: spells resolve as spells without effects.
    void SetSpellRules(IStackSpellRules* rules) { m_spellRules = rules; }

private:
    friend class CStackEntry;
    friend StackQuestionState qv_Stack_AskOptionalQuestion(CStack& stack, CStackEntry& entry, bool open);
    bool pushEntry(CStackEntry entry, int32_t position);
    void beginResolution(CStackEntry& entry);
    bool decideOptional(CStackEntry& entry, bool& declined);
    bool runSpell(CStackEntry& entry);
    bool runAbility(CStackEntry& entry, bool declined);
    void afterAbilityResolved(const CStackEntry& resolved);
    void restartTurnWindow();
    bool isNetworkClient() const;
    void eraseAt(size_t index, bool count);
    int32_t popEntry(CStackEntry* entry, bool counted);
    int32_t indexOf(const CStackEntry* entry) const;
    void fire(int32_t kind, const CStackEntry* entry) const;
    bool consider(int32_t kind, const CStackEntry* entry) const;
    void writeRemoveRecord(const CStackEntry& entry);
    void closeQuestion();

    CDuel* m_duel;
    std::vector<CStackEntry> m_entries;
    int32_t m_resolvingId = -1;
    ResolvingAbilityList m_resolvingAbilities;
    bool m_countdownSound = false;
    int32_t m_resolvedCount = 0;
    IStackSpellRules* m_spellRules = nullptr;
    StackQuestion m_question;
};

// Asks the source player whether to use an optional ability. With open set it poses the question
// (a message-box query of kind 9 with the answers "UI_CONDITIONAL_QUESTION_YES" and
// "UI_CONDITIONAL_QUESTION_NO"; text key the ability's, else "OPTIONAL_ABILITY_QUESTION") and
// reports it open; otherwise it reads the answer to the question posed and, once answered,
// returns the query to its pool. A question that went missing counts as declined.
StackQuestionState qv_Stack_AskOptionalQuestion(CStack& stack, CStackEntry& entry, bool open);

} // namespace VOR
