// Queries: the decisions a player owes the rules before they can go on - which of several answers
// in a message box, which colour, how large a number, whether a mana cost is paid (the target
// query comes with the targeting code). The rules take a query from the duel's pool
// (CQueryPool), fill and ask it; whoever may answer for that player writes the answer into the
// query object, and the asker polls IsAnswered / IsSubmitted on its next update, reads the
// answer and releases the query to its pool.
//
// What a caller must know:
// - Who answers: an automation script driving the seat (IQueryAutomation), the computer
//   opponent's chooser inside its duel copies (IQueryChooser), the presentation for a human at
//   this machine (IQueryPresentation: the answering interface), the network for a remote player
//   (IQueryNetwork, which also owns the query timer), or the query itself when the rules leave no
//   real choice. Each neighbour is optional: the pool's QueryServices names the ones that exist.
//   The headless presentation shows nothing and leaves the query pending until something writes
//   an answer (a test answerer, a network default).
// - Answers are written only through the Answer* operations, which refuse an answer the query
//   does not allow (and then leave it pending). Nothing is read back by the rules at once: the
//   asker sees the answer on its next poll.
// - A message box takes at most MAX_CHOICES choices. Its answer walks go over every subset of the
//   choices, which is exponential; a further choice is refused, so no walk can run long or shift
//   past 32 bits.
// - A query refers to its player, object and ability without owning them; it is live (GetDuel()
//   non-null) from its ask until its release. A pooled query never moves while its pool lives.
// - Main-thread only (a duel copy of the computer opponent uses its own pool on its own thread).
#pragma once

#include "rules/cards/ManaCost.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VOR {

class CAbility;
class CDataChest;

class CDuel;
class CObject;
class CPlayer;
class CQueryPool;
class ICardAbility;

// Kinds as the pending list numbers them.
enum QueryKind : int32_t {
    QUERY_TARGET = 0,
    QUERY_PUMP = 1,
    QUERY_MESSAGE_BOX = 2,
    QUERY_COLOUR = 3,
    QUERY_MANA = 4,
    QUERY_KIND_COUNT = 5,
};

// The eight words that name a question to the computer opponent, the duel's recorded-choice list
// and network messages: question kind (0 target, 2 message box), source object id (0 without),
// seat index, team id, ability id, the asker's chest fields 1 and 2 (-1 without chest), computer flag.
using QuestionReference = std::array<int32_t, 8>;

enum QuestionWord : size_t {
    QUESTION_KIND = 0,
    QUESTION_OBJECT = 1,
    QUESTION_SEAT = 2,
    QUESTION_TEAM = 3,
    QUESTION_ABILITY = 4,
    QUESTION_CHEST_FIRST = 5,
    QUESTION_CHEST_SECOND = 6,
    QUESTION_COMPUTER = 7,
};

// The identifying fields of the asker's data chest that go into a question reference.
struct QueryChestRef {
    int32_t first = -1;
    int32_t second = -1;
};

// ---- the neighbours that answer ----------------------------------------------------------------

class CQueryBase;
class CQueryColour;
class CQueryMana;
class CQueryMessageBox;
class CQueryPump;
struct QueryValueRecord;
struct MessageBoxChoice;

// Opaque handle of a message box the presentation shows; 0 is none.
using QueryBoxHandle = uintptr_t;

// How a message box is laid out on screen.
struct MessageBoxLayout {
    float x = 0.5f;           // fraction of the screen width
    float y = 0.5f;           // fraction of the screen height
    int32_t owner = 0;        // passed through from the asker
    int32_t data = 0;         // passed through from the asker
    bool choiceBox = false;   // every choice is shown (else a single amount)
    int32_t amount = 0;       // the amount shown by an amount box (kinds 5, 8, 10)
    int32_t layout = 0;       // the presentation's box layout (19, 20, 24, 25, 26, 29)
    uint32_t layoutFlags = 0; // LAYOUT_NO_SUBJECT when the question has no subject object
    std::wstring title;       // looked up and upper-cased
    std::wstring body;        // looked up and upper-cased; empty: none
    static constexpr uint32_t LAYOUT_NO_SUBJECT = 2048;
};

// The answering interface: what the presentation does for a human at this machine. It shows a
// query and later writes the player's answer through the query's Answer* operations. The headless
// form (CHeadlessQueryPresentation) shows nothing, so the query stays pending.
class IQueryPresentation {
public:
    virtual ~IQueryPresentation() = default;
    virtual QueryBoxHandle OpenMessageBox(CQueryMessageBox& query, const MessageBoxLayout& layout) = 0;
    virtual void UpdateMessageBoxItem(QueryBoxHandle box, int32_t index, const MessageBoxChoice& choice) = 0;
    virtual void SelectMessageBoxItem(QueryBoxHandle box, int32_t index) = 0;
    virtual void SetMessageBoxItemAmount(QueryBoxHandle box, int32_t index, int32_t key, int32_t amount,
                                         int32_t value) = 0;
    // Items from count on are removed from the box.
    virtual void TrimMessageBox(QueryBoxHandle box, int32_t count) = 0;
    virtual void CloseMessageBox(QueryBoxHandle box) = 0;
    // Closes the hint, more-info and query boxes and clears the controller's query state.
    virtual void CloseQueryBoxes() = 0;
    // A colour, number or mana query that a player at this machine answers (shown in the HUD).
    virtual void ShowQuery(CQueryBase& query) = 0;
    // The box's choices of that key go and the rest are renumbered (a question the player may not
    // back out of loses the box's own cancel choice, CANCEL_CHOICE_KEY).
    static constexpr int32_t CANCEL_CHOICE_KEY = 16;
    virtual void RemoveMessageBoxItemsWithKey(QueryBoxHandle /*box*/, int32_t /*key*/) {}
    // The presentation's identity-order option: a human's target candidates are shown in object-id
    // order instead of by preference.
    virtual bool OrdersTargetsByIdentity() const { return false; }
};

class CHeadlessQueryPresentation : public IQueryPresentation {
public:
    QueryBoxHandle OpenMessageBox(CQueryMessageBox&, const MessageBoxLayout&) override { return 0; }
    void UpdateMessageBoxItem(QueryBoxHandle, int32_t, const MessageBoxChoice&) override {}
    void SelectMessageBoxItem(QueryBoxHandle, int32_t) override {}
    void SetMessageBoxItemAmount(QueryBoxHandle, int32_t, int32_t, int32_t, int32_t) override {}
    void TrimMessageBox(QueryBoxHandle, int32_t) override {}
    void CloseMessageBox(QueryBoxHandle) override {}
    void CloseQueryBoxes() override {}
    void ShowQuery(CQueryBase&) override {}
};

// The automation harness's current command for a seat it drives.
class IQueryAutomation {
public:
    static constexpr int32_t COMMAND_ANSWER = 27; // the script answers the open question
    static constexpr int32_t COMMAND_COLOUR = 10; // the script names a colour
    static constexpr int32_t NO_COLOUR = 9;       // a colour field that names none
    virtual ~IQueryAutomation() = default;
    // The kind of the seat's current command; -1 when the seat is not driven or has none.
    virtual int32_t CurrentCommand(int32_t seat) const = 0;
    // Command 27: the answer index among count answers (count 0 for a box without choices).
    virtual int32_t AnswerIndex(int32_t seat, int32_t count) = 0;
    // Command 27: the script's colour; command 10: the command's colour field.
    virtual int32_t AnswerColour(int32_t seat) = 0;
    // Command 27 for a number: the answer record's stored value (0 once it noted the maximum).
    virtual int32_t AnswerNumber(int32_t seat, int32_t maximum) = 0;
    // A command that picks (kinds 10 and 20 name a player, others an object); null when none.
    virtual CObject* CommandObject(int32_t) const { return nullptr; }
    virtual CPlayer* CommandPlayer(int32_t) const { return nullptr; }
    static constexpr int32_t COMMAND_PLAYER = 20; // a further command that names a player
    virtual void ConsumeCommand(int32_t seat) = 0;
    // Command 27 chose a target: the object or the player taken (a solver reports them).
    virtual void NoteChosenTarget(int32_t /*seat*/, CObject* /*object*/, CPlayer* /*player*/) {}
};

// A decision of the computer opponent's search for one question.
struct QueryDecision {
    int32_t alternative = 0;     // the search's alternative number
    int32_t counter = 0;         // moves on after each alternative found invalid
    std::vector<int32_t> chosen; // the choice indices taken
};

// The computer opponent as the queries see it.
class IQueryChooser {
public:
    static constexpr int32_t SEARCH_STATE_NO_CHOICE_A = 7;
    static constexpr int32_t SEARCH_STATE_NO_CHOICE_B = 9;
    virtual ~IQueryChooser() = default;
    // In a duel copy: the search state and the replay depth.
    virtual int32_t SearchState(const CDuel& duel) const = 0;
    virtual int32_t ReplayDepth(const CDuel& duel) const = 0;
    // Whether a decision of the computer opponent is being carried out on the main duel.
    virtual bool IsCarryingOutDecision(const CDuel& duel) const = 0;
    // The decision for a question, or null when the search has none.
    virtual QueryDecision* Choose(CDuel& duel, const QuestionReference& question, CQueryBase& query) = 0;
    virtual void HandBack(CDuel& duel, QueryDecision* decision) = 0;
    // The main duel's pending queries changed: think afresh.
    virtual void Restart(CDuel& duel) = 0;
    // In a duel copy: whether the search's current step looks for a particular target, whether a
    // chosen item (an object, or a player) is the one it looks for, and the mark that a target
    // query chose it.
    virtual bool SearchStepComparesTargets(const CDuel&) const { return false; }
    virtual bool IsSearchedItem(const CDuel&, const CObject*, const CPlayer*) const { return false; }
    virtual void MarkSearchedItemChosen(CDuel&) {}
};

// The network layer as the queries see it, with its query timer (3) and the turn timer (5) that
// pauses while a player outside the active side answers.
class IQueryNetwork {
public:
    virtual ~IQueryNetwork() = default;
    virtual bool IsConnected() const = 0;
    virtual bool HasTimers() const = 0;
    virtual int32_t PendingActionCount() const = 0;
    virtual void RestartQueryTimer(float now) = 0;
    virtual bool HasQueryTimerExpired(float now) const = 0;
    virtual void PauseTurnTimer() = 0;
    virtual void ResumeTurnTimer(float now) = 0;
    // The participant's network record: whether it has one, its stage and its state flags.
    virtual bool HasParticipant(const CPlayer& player) const = 0;
    virtual int32_t ParticipantStage(const CPlayer& player) const = 0;
    virtual uint32_t ParticipantFlags(const CPlayer& player) const = 0;
    // A submitted query of a remote human is counted in its participant's state.
    virtual void CountRemoteQuery(const CQueryBase& query, const CPlayer& player) = 0;
    static constexpr int32_t STAGE_LOCKED = 4;               // beyond it a human's mana query is not submittable
    static constexpr uint32_t FLAG_AUTO_ORDERS_DAMAGE = 0x4; // the rules order its combat damage
    static constexpr uint32_t FLAG_SELF_PAYS = 0x10;         // the participant pays its mana here
    // The gate of the query's kind in a network duel: true when its answer (or its cancelling) may
    // be worked off this frame. A local answer is sent to the peer first; a remote player's must
    // have arrived. Until then the asker leaves the query as it is.
    virtual bool PassesQueryGate(const CQueryBase&) { return true; }
};

// ---- the base ------------------------------------------------------------------------------------

class CQueryBase {
public:
    CQueryBase() = default;
    virtual ~CQueryBase() = default;
    CQueryBase(const CQueryBase&) = delete;
    CQueryBase& operator=(const CQueryBase&) = delete;

    virtual QueryKind GetKind() const = 0;
    // Back to idle: the turn timer resumes, the pending entry goes (which may wake the computer
    // opponent), the duel is forgotten. Kinds drop their answers as well.
    virtual void Reset();
    virtual void Complete() { m_answered = true; }
    virtual bool IsAnswered() const { return m_answered; }
    virtual bool IsSubmitted() const { return m_submitted; }
    virtual bool IsSubmittable() const { return true; }

    // Sets submitted when the query allows it; a network game counts a remote human's submission.
    void Submit();
    // The player backs out of a query the asker made cancellable; the asker's per-frame service
    // releases it and unwinds what it was asked for. False (nothing changed) when not allowed.
    bool Cancel();
    bool IsCancellable() const { return m_cancellable; }
    void SetCancellable(bool on) { m_cancellable = on; }
    bool IsCancelled() const { return m_cancelled; }
    // The rules cancel a query whatever the asker allowed (the game is over).
    void ForceCancel() { m_cancelled = true; }
    // Outside a network game, in a duel copy, or for a player this machine controls.
    bool MayAnswerLocally() const;
    void MarkSubmitted();

    CPlayer* GetPlayer() const { return m_player; }
    CObject* GetObject() const { return m_object; }
    const ICardAbility* GetAbility() const { return m_ability; }
    CDuel* GetDuel() const { return m_duel; }
    // The pool position counted from 0; -1 for a query no pool holds.
    int32_t GetIndex() const { return m_poolIndex - 1; }
    // Sets the position (counted from 0) and frees the query.
    void SetIndex(int32_t index)
    {
        m_poolIndex = index + 1;
        m_inUse = false;
    }
    int32_t GetPoolIndex() const { return m_poolIndex; }
    bool IsInUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }
    // The four context fields; answered and submitted cleared.
    void SetContext(CDuel* duel, CPlayer* player, CObject* object, const ICardAbility* ability);

    // The eight words naming this question (kind 0 target, 2 message box).
    QuestionReference MakeQuestionReference(int32_t questionKind, const QueryChestRef* chest) const;
    // Where the question waits on its player's list for the computer opponent: its reference and
    // the game time it was queued (1 in a duel copy).
    const QuestionReference& GetQueuedReference() const { return m_queuedReference; }
    float GetQueuedTime() const { return m_queuedTime; }
    void CountQueuedFrame() { m_queuedTime += 1.0f; }
    // The computer opponent was restarted to think about this question (once a question).
    bool IsQueuedRestarted() const { return m_queuedRestarted; }
    void MarkQueuedRestarted() { m_queuedRestarted = true; }

protected:
    // The pool's network hooks: restart the query timer, pause the turn timer for a player
    // outside the active side.
    void notifyNetworkTimers();
    void addPending();
    void queueQuestion(const QuestionReference& reference);
    // Drops the duel without any of Reset's work (the pool is going away).
    void detach() { m_duel = nullptr; }
    CQueryPool* pool() const;
    bool isNetworkGameOfMainDuel() const;
    // A network default answer is due: a running network game of the main duel, the network
    // connected with its timers, and the action list holding entries or the query timer run out.
    bool isTimeoutDue() const;
    bool isAutomated(int32_t command) const;
    float now() const;

    CPlayer* m_player = nullptr;
    CObject* m_object = nullptr;
    const ICardAbility* m_ability = nullptr;
    CDuel* m_duel = nullptr;
    bool m_answered = false;
    bool m_submitted = false;
    bool m_inUse = false;
    bool m_cancellable = false;
    bool m_cancelled = false;
    int32_t m_poolIndex = -1;
    QuestionReference m_queuedReference = {};
    float m_queuedTime = 0.0f;
    bool m_queuedRestarted = false;

    friend class CQueryPool;
};

// ---- message box ---------------------------------------------------------------------------------

struct MessageBoxChoice {
    std::string key;         // the answer's text key
    std::wstring text;       // its display text (looked up, or given ready); empty: none
    std::string image;       // an image shown with it (empty: none)
    CObject* card = nullptr; // a card shown with it (not owned)
    bool enabled = true;
    bool preselected = false;
    int32_t value = 0;
};

struct MessageBoxItem {
    int32_t key = 0;
    int32_t amount = 0;
    int32_t value = 0;
    int32_t extra = 0;
};

class CQueryMessageBox : public CQueryBase {
public:
    // The answer walks go over every subset of the choices: more are refused.
    static constexpr int32_t MAX_CHOICES = 16;
    // Kinds with their own layout.
    static constexpr int32_t KIND_AMOUNT = 5;    // shows the first item's amount
    static constexpr int32_t KIND_SUM = 8;       // shows the sum of the items' amounts
    static constexpr int32_t KIND_SUM_HIGH = 10; // likewise, placed higher
    static constexpr int32_t KIND_OPTIONAL = 9;  // an optional ability's yes/no question

    CQueryMessageBox() = default;
    ~CQueryMessageBox() override;

    QueryKind GetKind() const override { return QUERY_MESSAGE_BOX; }
    void Reset() override;
    bool IsSubmittable() const override { return m_submittable; }
    void SetSubmittable(bool on) { m_submittable = on; }

    // Fills the query for a new question (one answer, no choices yet) and puts it on the pending
    // list. reference may be null.
    void Fill(CDuel& duel, CObject* object, CPlayer* player, const ICardAbility* ability,
              const QueryChestRef* reference, int32_t kind, int32_t value);
    // Appends a choice (and updates a shown box); false and nothing added beyond MAX_CHOICES.
    bool CopyAnswer(const MessageBoxChoice& choice, bool refresh = true);
    void AddItem(const MessageBoxItem& item, bool refresh = true);
    void RefreshChoice(int32_t index, const MessageBoxChoice& choice);
    void TrimPresentation();
    void Clear()
    {
        m_choices.clear();
        m_items.clear();
    }
    void SetAnswerRange(int32_t minAnswers, int32_t maxAnswers)
    {
        m_minAnswers = minAnswers;
        m_maxAnswers = maxAnswers;
    }

    // ---- answers (a mask: bit i chooses choice i) ----
    // Between min and max bits set, every chosen choice exists and is enabled.
    bool IsValidAnswer(uint32_t mask) const;
    // No larger mask (up to all choices) is valid.
    bool IsLastValidAnswer(uint32_t mask) const;
    // When nothing is answered yet: the lowest valid mask (index 0 for a box without choices).
    void SetDefaultAnswer();
    // The computer opponent's estimate of how many answers to try: the first item's amount for a
    // box without choices, else the sum over k from min to max of (n - k)^k / (k + 1)^k.
    int32_t CountAnswers() const;
    bool HasChoiceBeyond(uint32_t mask) const;

    // Shows or answers the filled query (automation, computer copy, presentation, question queue).
    void Build(const MessageBoxLayout* layout = nullptr);
    // A box shown for a question the player may not back out of loses its cancel choice.
    void RemoveCancelChoice();
    // Writes a chosen mask as the answer; false (nothing changed) for a mask IsValidAnswer refuses.
    bool AnswerMask(uint32_t mask);
    // The answer of a box without choices (an amount).
    bool AnswerAmount(int32_t amount);
    // The network default on the query timer; true when it answered.
    bool AnswerOnTimeout();

    int32_t GetMessageKind() const { return m_kind; }
    int32_t GetValue() const { return m_value; }
    int32_t GetMinAnswers() const { return m_minAnswers; }
    int32_t GetMaxAnswers() const { return m_maxAnswers; }
    int32_t GetChoiceCount() const { return static_cast<int32_t>(m_choices.size()); }
    const std::vector<MessageBoxChoice>& GetChoices() const { return m_choices; }
    std::vector<MessageBoxChoice>& GetChoices() { return m_choices; }
    const std::vector<MessageBoxItem>& GetItems() const { return m_items; }
    const std::vector<int32_t>& GetAnswers() const { return m_answers; }
    std::vector<std::array<int32_t, 3>>& GetExtraList() { return m_extraList; }
    const QueryChestRef* GetReference() const { return m_hasReference ? &m_reference : nullptr; }
    // Where the asker wants the chosen indices stored (referenced while the query lives; null:
    // the player's data chest).
    CDataChest* GetAnswerChest() const { return m_answerChest; }
    void SetAnswerChest(CDataChest* chest);
    // The object the question is about (null: none), and what the asker put in the layout.
    CObject* GetSubject() const { return m_subject; }
    void SetSubject(CObject* object) { m_subject = object; }
    const MessageBoxLayout& GetLayout() const { return m_layout; }
    QueryBoxHandle GetPresentationBox() const { return m_presentationBox; }
    CObject* GetCardObject() const { return m_cardObject; }
    void SetCardObject(CObject* object) { m_cardObject = object; }

private:
    uint32_t allChoicesMask() const;
    void appendMask(uint32_t mask, std::vector<int32_t>* also);
    bool answerByAutomation();
    bool answerInCopy();
    bool openPresentation(const MessageBoxLayout* layout);
    IQueryPresentation& presentation() const;

    bool m_submittable = false;
    QueryChestRef m_reference;
    bool m_hasReference = false;
    int32_t m_kind = 0;
    int32_t m_value = 0;
    int32_t m_minAnswers = 1;
    int32_t m_maxAnswers = 1;
    std::vector<MessageBoxChoice> m_choices;
    std::vector<MessageBoxItem> m_items;
    std::vector<int32_t> m_answers;
    std::vector<std::array<int32_t, 3>> m_extraList;
    QueryBoxHandle m_presentationBox = 0;
    CObject* m_cardObject = nullptr;
    CDataChest* m_answerChest = nullptr;
    CObject* m_subject = nullptr;
    MessageBoxLayout m_layout;
};

// ---- colour --------------------------------------------------------------------------------------

class CQueryColour : public CQueryBase {
public:
    ~CQueryColour() override;
    QueryKind GetKind() const override { return QUERY_COLOUR; }
    void Reset() override;

    // Asks for a colour; the default (the predominant colour of the player's lands, or an
    // opponent's) is stored at once, so a query answered without a choice still holds one.
    void Ask(CDuel& duel, CDataChest* answerChest, CObject* object, const std::string& prompt,
             CPlayer* player, const ICardAbility* ability, bool useOpponent);
    // Colour numbers 0 (colourless) to 5; false for any other.
    bool AnswerColour(int32_t colour);
    bool AnswerOnTimeout();

    CDataChest* GetAnswerChest() const { return m_answerChest; }
    const std::string& GetPrompt() const { return m_prompt; }
    // The colour mask stored under the answer key (0 without a chest).
    uint32_t GetAnswerMask() const;

private:
    void storeColour(int32_t colour);

    CDataChest* m_answerChest = nullptr;
    std::string m_prompt;
};

// ---- pump (a number) -----------------------------------------------------------------------------

// The asker's record of a number question; the answer is written into answer and answerCopy.
struct QueryValueRecord {
    CPlayer* player = nullptr;
    CObject* object = nullptr;
    const ICardAbility* ability = nullptr;
    int32_t parameter = 0;
    int32_t answer = 0;
    int32_t answerCopy = 0;
    int32_t maximum = 0;
};

class CQueryPump : public CQueryBase {
public:
    ~CQueryPump() override;
    QueryKind GetKind() const override { return QUERY_PUMP; }
    void Reset() override;

    // record must outlive the query's use. A maximum of at most 1 for a player who answers here is
    // answered at once (nothing to choose).
    void Ask(QueryValueRecord& record, int32_t parameter, CPlayer* player, CDuel& duel, CObject* object,
             const ICardAbility* ability);
    // 0 to the record's maximum; false for any other.
    bool AnswerNumber(int32_t value);
    bool AnswerOnTimeout();

    QueryValueRecord* GetRecord() const { return m_record; }
    int32_t GetParameter() const { return m_parameter; }

private:
    void answer(int32_t value);

    QueryValueRecord* m_record = nullptr;
    int32_t m_parameter = 0;
};

// ---- mana ----------------------------------------------------------------------------------------

class CQueryMana : public CQueryBase {
public:
    ~CQueryMana() override;
    QueryKind GetKind() const override { return QUERY_MANA; }
    void Reset() override;
    bool IsSubmittable() const override { return m_submittable; }

    // Asks the player to pay cost. It is completed at once when nothing is left to choose: the
    // player's mana cannot pay it, it pays it with nothing left over, or the player does not answer
    // here (a computer, a duel copy, a remote participant).
    void Ask(CDuel& duel, CObject* object, CPlayer* player, const ICardAbility* ability, const CManaCost& cost,
             bool submittable);
    bool AnswerPaid(bool paid);
    bool AnswerOnTimeout();

    // The mana the player's untapped sources give, one use each (as the payment counts it).
    static CManaCost CountAvailableMana(const CPlayer& player);

    bool IsPaid() const { return m_paid; }
    const CManaCost& GetCost() const { return m_cost; }
    int32_t GetResult() const { return m_result; }

    // ---- sources tapped by hand ----------------------------------------------------------------
    // While the query is open the player may tap its sources into the payment one at a time (see
    // CManaPayment::SourceTowards for what a source pays). A payment left with nothing to pay is
    // answered paid; a confirmed one pays its rest from sources chosen by the rules. False, with
    // nothing tapped, for what cannot be tapped into the payment.
    bool TapSource(CObject& source);
    // Untaps what was tapped by hand (the payment was cancelled or failed): each source still on
    // the battlefield and tapped.
    void UntapSources();
    const CManaCost& GetRest() const { return m_rest; }
    const CManaCost& GetTappedMana() const { return m_tappedMana; }
    const std::vector<CObject*>& GetTappedSources() const { return m_tapped; }
    // The ability being paid for, given to the payment of the rest (what it keeps back).
    void SetPaidFor(const CAbility* ability) { m_paidFor = ability; }
    const CAbility* GetPaidFor() const { return m_paidFor; }

private:
    bool playerPaysHere() const;

    bool m_paid = false;
    CManaCost m_cost;
    CManaCost m_rest;
    CManaCost m_tappedMana;
    std::vector<CObject*> m_tapped;
    const CAbility* m_paidFor = nullptr;
    int32_t m_result = 0;
    bool m_submittable = false;
};

} // namespace VOR
