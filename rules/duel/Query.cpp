// The query kinds: asking, the answer paths (automation, computer copy, presentation, question
// queue), the message-box answer masks and the network default answers; and the player's query
// slots and question list.
#include "rules/duel/Query.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace VOR {

namespace {

// Network slot kinds driven by a computer (the lobby's local and remote computer slots).
constexpr int32_t NET_LOCAL_AI = 2;
// Both slot kinds are read in CQueryMana::Ask, which leaves a computer's slot out of its lock on
// submitting.
constexpr int32_t NET_REMOTE_AI = 3;

// base^exponent, saturated at the largest uint64_t.
uint64_t saturatingPower(uint64_t base, int32_t exponent)
{
    // Exponent 0 leaves this 1 for every base, 0 included; base 0 with a positive exponent gives
    // 0.
    uint64_t result = 1;
    for (int32_t i = 0; i < exponent; ++i) {
        // Dividing the limit by base first means a product that would wrap is never formed. The
        // test for base 0 keeps that division defined. With base 4 and exponent 3 the result goes
        // 4, 16, 64.
        if (base != 0 && result > std::numeric_limits<uint64_t>::max() / base) return std::numeric_limits<uint64_t>::max();
        result *= base;
    }
    return result;
}

} // namespace

// ---- base ---------------------------------------------------------------------------------------

CQueryPool* CQueryBase::pool() const { return m_duel ? &m_duel->GetQueryPool() : nullptr; }

float CQueryBase::now() const { return m_duel ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f; }

// Timers, remote counts and timeouts all hang on this test. A duel that is not the main one
// answers false even while a network game is running, so its questions never touch the network's
// clocks.
bool CQueryBase::isNetworkGameOfMainDuel() const
{
    return m_duel && m_duel->IsMainDuel() && m_duel->GetServices().network->IsNetworkGame();
}

bool CQueryBase::isTimeoutDue() const
{
    if (!isNetworkGameOfMainDuel()) return false;
    // Another machine's player's default is that machine's to take: its answer travels like any
    // other (taken here, a waiting answer in the action list would lose to it).
    if (!MayAnswerLocally()) return false;
    // pool() cannot be null here, because the network test above has already found a duel.
    IQueryNetwork* network = pool()->GetServices().network;
    if (!network || !network->IsConnected() || !network->HasTimers()) return false;
    // Either sign is enough: an action waiting in the network's list, or a query timer that has
    // run out.
    return network->PendingActionCount() > 0 || network->HasQueryTimerExpired(now());
}

// A true result also proves that the duel, the player and the automation service exist. The
// callers rely on this and use them afterwards without testing again.
bool CQueryBase::isAutomated(int32_t command) const
{
    if (!m_duel || !m_duel->IsMainDuel() || !m_player) return false;
    IQueryAutomation* automation = pool()->GetServices().automation;
    return automation && automation->CurrentCommand(m_player->GetSeatIndex()) == command;
}

// A non-null m_duel marks the query as in use: Reset and the destructors look at it. The three
// state flags start afresh here, while m_cancellable is left alone and is cleared in Reset.
void CQueryBase::SetContext(CDuel* duel, CPlayer* player, CObject* object, const ICardAbility* ability)
{
    m_duel = duel;
    m_player = player;
    m_object = object;
    m_ability = ability;
    m_answered = false;
    m_submitted = false;
    m_cancelled = false;
}

void CQueryBase::Reset()
{
    // A second Reset does nothing. The pool, the clock and the network are all reached through
    // m_duel, so it must stay set until the steps below are done.
    if (!m_duel) return;
    CQueryPool& queries = *pool();
    IQueryNetwork* network = queries.GetServices().network;
    // Counterpart of the pause in notifyNetworkTimers. It runs whether or not this query was the
    // one that paused the turn timer.
    if (m_duel->IsMainDuel() && network && network->HasTimers()) network->ResumeTurnTimer(now());
    if (m_player) m_player->GetQuerySlots().RemoveQueuedQuestion(this);
    queries.RemovePending(GetKind(), this);
    m_duel = nullptr;
    m_cancellable = false;
    m_cancelled = false;
}

void CQueryBase::addPending()
{
    // Needs SetContext first: without a duel there is no pool and the query is not listed.
    if (CQueryPool* queries = pool()) queries->AddPending(GetKind(), this);
}

void CQueryBase::notifyNetworkTimers()
{
    if (!m_duel || !m_duel->IsMainDuel()) return;
    IQueryNetwork* network = pool()->GetServices().network;
    if (!network || !network->HasTimers()) return;
    // While somebody other than the turn's player is asked, the turn timer stands still. The query
    // timer restarts in either case.
    if (m_player && !m_player->IsMyTurn()) network->PauseTurnTimer();
    network->RestartQueryTimer(now());
}

void CQueryBase::queueQuestion(const QuestionReference& reference)
{
    // The reference is kept as it was when the question was asked. Outside the main duel the time
    // is a fixed 1.0 instead of the shell's clock, and without a player nothing joins a queue.
    m_queuedReference = reference;
    m_queuedTime = m_duel && m_duel->IsMainDuel() ? now() : 1.0f;
    m_queuedRestarted = false;
    if (m_player) m_player->GetQuerySlots().QueueQuestion(this);
}

void CQueryBase::MarkSubmitted()
{
    // The flag is set in every game, but the network counts the query only in the main duel of a
    // network game and only with a player. This method does not ask IsSubmittable; Submit does.
    m_submitted = true;
    if (!isNetworkGameOfMainDuel() || !m_player) return;
    if (IQueryNetwork* network = pool()->GetServices().network) network->CountRemoteQuery(*this, *m_player);
}

void CQueryBase::Submit()
{
    if (IsSubmittable()) MarkSubmitted();
}

bool CQueryBase::Cancel()
{
    // Cancelling raises a flag and no more: no answer is stored and Complete is not called. A
    // query already answered can no longer be cancelled.
    if (!m_duel || !m_cancellable || IsAnswered()) return false;
    m_cancelled = true;
    return true;
}

bool CQueryBase::MayAnswerLocally() const
{
    // Outside the main duel of a network game anyone may answer. Inside it the player must be
    // local, and a query without a player is refused.
    if (!m_duel || !m_duel->GetServices().network->IsNetworkGame() || !m_duel->IsMainDuel()) return true;
    return m_player && m_player->IsLocal();
}

QuestionReference CQueryBase::MakeQuestionReference(int32_t questionKind, const QueryChestRef* chest) const
{
    // Missing parts have fixed marks: -1 for the seat and both chest words, 0 for the object, team
    // and ability.
    QuestionReference words = {};
    words[QUESTION_KIND] = questionKind;
    words[QUESTION_OBJECT] = m_object ? static_cast<int32_t>(m_object->GetId()) : 0;
    words[QUESTION_SEAT] = m_player ? m_player->GetSeatIndex() : -1;
    words[QUESTION_TEAM] = m_player && m_player->GetTeam() ? m_player->GetTeam()->GetUniqueId() : 0;
    words[QUESTION_ABILITY] = m_ability ? m_ability->GetIdentifier() : 0;
    words[QUESTION_CHEST_FIRST] = chest ? chest->first : -1;
    words[QUESTION_CHEST_SECOND] = chest ? chest->second : -1;
    words[QUESTION_COMPUTER] = m_player && m_player->IsComputer() ? 1 : 0;
    return words;
}

// ---- message box --------------------------------------------------------------------------------

CQueryMessageBox::~CQueryMessageBox()
{
    // m_duel is null after a Reset, so this cleans up only a query still in use. The call names
    // its class because derived overrides are out of reach in a destructor.
    if (m_duel) CQueryMessageBox::Reset();
}

// Callers must have a duel, since pool() is null without one.
IQueryPresentation& CQueryMessageBox::presentation() const { return pool()->GetPresentation(); }

void CQueryMessageBox::Reset()
{
    // A box still on screen would answer a query that is about to serve someone else.
    if (m_presentationBox && m_duel) presentation().CloseMessageBox(m_presentationBox);
    // The base Reset below clears m_duel, and with it the way to the presentation, so the box has
    // to be closed before this point.
    m_presentationBox = 0;
    CQueryBase::Reset();
    // Gives back the recorded reference that SetAnswerChest took; merely clearing the pointer
    // would leave the chest's count too high.
    SetAnswerChest(nullptr);
    m_subject = nullptr;
    m_layout = MessageBoxLayout();
    m_choices.clear();
    m_items.clear();
    m_answers.clear();
    m_extraList.clear();
}

void CQueryMessageBox::Fill(CDuel& duel, CObject* object, CPlayer* player, const ICardAbility* ability,
                            const QueryChestRef* reference, int32_t kind, int32_t value)
{
    // The context comes first because addPending and notifyNetworkTimers find their services
    // through the duel.
    SetContext(&duel, player, object, ability);
    m_hasReference = reference != nullptr;
    m_reference = reference ? *reference : QueryChestRef{};
    m_kind = kind;
    m_value = value;
    m_submittable = true;
    // Until these limits are changed, exactly one choice must be taken.
    m_minAnswers = 1;
    m_maxAnswers = 1;
    m_presentationBox = 0;
    m_cardObject = nullptr;
    m_choices.clear();
    m_items.clear();
    m_answers.clear();
    m_extraList.clear();
    addPending();
    notifyNetworkTimers();
}

void CQueryMessageBox::SetAnswerChest(CDataChest* chest)
{
    // Setting the same chest again leaves its count unchanged. For a different one the new
    // reference is taken before the old is released.
    if (chest == m_answerChest) return;
    if (chest) chest->AddRecordedRef();
    if (m_answerChest) m_answerChest->ReleaseRecorded();
    m_answerChest = chest;
}

bool CQueryMessageBox::CopyAnswer(const MessageBoxChoice& choice, bool refresh)
{
    // A full list refuses the choice and stays as it is. The limit is also what keeps the answer
    // masks within their 32 bits.
    if (GetChoiceCount() >= MAX_CHOICES) return false;
    m_choices.push_back(choice);
    if (refresh && m_presentationBox) RefreshChoice(GetChoiceCount() - 1, choice);
    return true;
}

void CQueryMessageBox::AddItem(const MessageBoxItem& item, bool refresh)
{
    m_items.push_back(item);
    if (refresh && m_presentationBox && m_duel) {
        presentation().SetMessageBoxItemAmount(m_presentationBox, static_cast<int32_t>(m_items.size()) - 1,
                                               item.key, item.amount, item.value);
    }
}

void CQueryMessageBox::RefreshChoice(int32_t index, const MessageBoxChoice& choice)
{
    // The stored choice is replaced even when no box is on screen; only the display calls below
    // need an open box.
    if (index < 0 || index >= GetChoiceCount()) return;
    m_choices[static_cast<size_t>(index)] = choice;
    if (!m_presentationBox || !m_duel) return;
    presentation().UpdateMessageBoxItem(m_presentationBox, index, choice);
    if (choice.preselected) presentation().SelectMessageBoxItem(m_presentationBox, index);
}

void CQueryMessageBox::TrimPresentation()
{
    if (m_presentationBox && m_duel) presentation().TrimMessageBox(m_presentationBox, GetChoiceCount());
}

uint32_t CQueryMessageBox::allChoicesMask() const
{
    // At most MAX_CHOICES (16) choices, so the shift stays well inside 32 bits.
    return m_choices.empty() ? 0u : (1u << m_choices.size()) - 1u;
}

// With three choices the full mask is 7, so mask 8 names a fourth choice and gives true, while 5
// does not.
bool CQueryMessageBox::HasChoiceBeyond(uint32_t mask) const { return (mask & ~allChoicesMask()) != 0; }

bool CQueryMessageBox::IsValidAnswer(uint32_t mask) const
{
    // This test comes first so that the loop below, which looks only at existing choices, covers
    // every set bit. With three enabled choices and limits of 1 to 2, mask 5 (choices 0 and 2)
    // passes, while 0 and 7 fail on their number of bits.
    if (HasChoiceBeyond(mask)) return false;
    const int32_t chosen = std::popcount(mask);
    if (chosen < m_minAnswers || chosen > m_maxAnswers) return false;
    for (size_t i = 0; i < m_choices.size(); ++i)
        if ((mask >> i) & 1u && !m_choices[i].enabled) return false;
    return true;
}

bool CQueryMessageBox::IsLastValidAnswer(uint32_t mask) const
{
    // The walk uses 64 bits so that adding 1 to the largest 32-bit mask does not wrap to 0.
    // answerInCopy tries masks in the same rising order, so true here means it would find no
    // further answer after this one.
    const uint64_t last = allChoicesMask();
    for (uint64_t next = static_cast<uint64_t>(mask) + 1; next <= last; ++next)
        if (IsValidAnswer(static_cast<uint32_t>(next))) return false;
    return true;
}

void CQueryMessageBox::appendMask(uint32_t mask, std::vector<int32_t>* also)
{
    // Indexes are added lowest first: mask 5 adds 0 and then 2. Earlier entries of m_answers stay,
    // so callers wanting a fresh answer clear the list themselves.
    for (int32_t i = 0; i < GetChoiceCount(); ++i) {
        if (!((mask >> i) & 1u)) continue;
        m_answers.push_back(i);
        if (also) also->push_back(i);
    }
}

void CQueryMessageBox::SetDefaultAnswer()
{
    // A real answer already stored is kept.
    if (!m_answers.empty() && m_answers.front() != -1) return;
    if (m_choices.empty()) {
        m_answers.assign(1, 0);
        return;
    }
    // The lowest valid mask wins. With three choices, the first disabled and exactly one to take,
    // mask 0 has too few bits, mask 1 names the disabled choice, and mask 2 gives answer 1. If no
    // mask is valid, m_answers stays unchanged.
    const uint64_t last = allChoicesMask();
    for (uint64_t mask = 0; mask <= last; ++mask) {
        if (!IsValidAnswer(static_cast<uint32_t>(mask))) continue;
        // The -1 mark means "no answer yet": the default replaces it.
        m_answers.clear();
        appendMask(static_cast<uint32_t>(mask), nullptr);
        return;
    }
}

int32_t CQueryMessageBox::CountAnswers() const
{
    if (m_choices.empty()) return m_items.empty() ? 0 : m_items.front().amount;
    if (m_minAnswers > m_maxAnswers) return 0;
    const int32_t n = GetChoiceCount();
    // Sizes above n add nothing: |n - k| < k + 1 there, so each quotient truncates to 0. Negative
    // sizes choose nothing either.
    const int32_t from = std::max(m_minAnswers, 0);
    // This bound also keeps n - k from going negative before its cast to an unsigned type.
    const int32_t to = std::min(m_maxAnswers, n);
    uint64_t total = 0;
    for (int32_t k = from; k <= to; ++k) {
        // For five choices and sizes 1 to 2, size 1 gives 4 / 2 = 2 and size 2 gives 9 / 9 = 1, so
        // the total is 3. Size 0 adds 1 / 1 = 1.
        const uint64_t divisor = saturatingPower(static_cast<uint64_t>(k) + 1, k);
        const uint64_t dividend = saturatingPower(static_cast<uint64_t>(n - k), k);
        total += dividend / divisor;
        if (total >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(total);
}

bool CQueryMessageBox::answerByAutomation()
{
    // COMMAND_ANSWER is not consumed here. With no choices the stored amount is 0.
    if (!isAutomated(IQueryAutomation::COMMAND_ANSWER)) return false;
    IQueryAutomation& automation = *pool()->GetServices().automation;
    const int32_t index = automation.AnswerIndex(m_player->GetSeatIndex(), GetChoiceCount());
    m_answers.push_back(m_choices.empty() ? 0 : index);
    Complete();
    return true;
}

bool CQueryMessageBox::answerInCopy()
{
    // The main duel is left to the presentation or the question queue.
    if (m_duel->IsMainDuel()) return false;
    IQueryChooser* chooser = pool()->GetServices().chooser;
    if (chooser) {
        const int32_t state = chooser->SearchState(*m_duel);
        const bool choosing = state != IQueryChooser::SEARCH_STATE_NO_CHOICE_A &&
                              state != IQueryChooser::SEARCH_STATE_NO_CHOICE_B;
        // In a state without choosing, and with no replay under way, the chooser is not asked.
        // Build then goes on to queue the question.
        if (!choosing && chooser->ReplayDepth(*m_duel) <= 0) return false;
    }
    QueryDecision* decision = chooser ? chooser->Choose(*m_duel, MakeQuestionReference(2, GetReference()), *this) : nullptr;
    QueryDecision none;
    QueryDecision& taken = decision ? *decision : none;
    if (m_choices.empty()) {
        // A chooser that answers with the amount itself puts it in the chosen list; otherwise
        // the alternative number is the amount.
        m_answers.push_back(taken.chosen.empty() ? taken.alternative : taken.chosen.front());
    } else {
        const uint64_t last = allChoicesMask();
        // Alternatives count from 1, so alternative 6 starts at mask 5, and 0 or less starts at
        // mask 0. Each invalid mask passed over raises the counter: with two enabled choices and
        // one to take, alternative 1 skips mask 0, counts one, and takes mask 1.
        uint64_t mask = taken.alternative > 0 ? static_cast<uint64_t>(taken.alternative) - 1 : 0;
        while (mask <= last && !IsValidAnswer(static_cast<uint32_t>(mask))) {
            ++mask;
            ++taken.counter;
        }
        if (mask > last) {
            // No valid mask was left, so the decision goes back to the chooser. The query still
            // completes, with no answer added.
            if (decision) chooser->HandBack(*m_duel, decision);
            decision = nullptr;
        } else {
            // The decision gets the same indexes as m_answers, so it records what was really
            // taken.
            appendMask(static_cast<uint32_t>(mask), decision ? &decision->chosen : nullptr);
        }
    }
    Complete();
    return true;
}

bool CQueryMessageBox::openPresentation(const MessageBoxLayout* layout)
{
    // False means that no box was opened, and Build queues the question instead.
    if (!m_duel->IsMainDuel() || !m_player || m_player->IsComputer()) return false;
    IQueryChooser* chooser = pool()->GetServices().chooser;
    if (chooser && chooser->IsCarryingOutDecision(*m_duel)) return false;

    const bool sumBox = m_kind == KIND_SUM || m_kind == KIND_SUM_HIGH;
    MessageBoxLayout shown;
    if (layout) shown = *layout;
    else shown.y = sumBox ? 0.4f : 0.5f;
    // The layout is kept before the amount and the choiceBox flag are filled in below, so m_layout
    // holds only the placement asked for.
    m_layout = shown;
    shown.choiceBox = false;
    if (m_kind == KIND_AMOUNT) {
        shown.amount = m_items.empty() ? 0 : m_items.front().amount;
    } else if (sumBox) {
        // Adding in 64 bits and clamping afterwards keeps large amounts from overflowing. The
        // total replaces the first item's amount, which CountAnswers reads when there are no
        // choices: items of 2, 3 and 4 leave 9 there.
        int64_t sum = 0;
        for (const MessageBoxItem& item : m_items) sum += item.amount;
        sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        if (!m_items.empty()) m_items.front().amount = static_cast<int32_t>(sum);
        shown.amount = static_cast<int32_t>(sum);
    } else {
        shown.choiceBox = true;
    }
    m_presentationBox = presentation().OpenMessageBox(*this, shown);
    if (shown.choiceBox) TrimPresentation();
    return true;
}

void CQueryMessageBox::Build(const MessageBoxLayout* layout)
{
    if (!m_duel || IsAnswered()) return;
    if (layout) m_layout = *layout;
    // The order decides who answers: automation first, then the search in a duel copy, then a box
    // on screen. The first two complete the query at once, while an open box waits for AnswerMask
    // or AnswerAmount.
    if (answerByAutomation() || answerInCopy() || openPresentation(layout)) return;
    queueQuestion(MakeQuestionReference(2, GetReference()));
}

void CQueryMessageBox::RemoveCancelChoice()
{
    // This changes the display alone; m_choices is not shortened, so the bits of the answer mask
    // keep their meaning.
    if (!m_presentationBox || !m_duel || IsCancellable()) return;
    presentation().RemoveMessageBoxItemsWithKey(m_presentationBox, IQueryPresentation::CANCEL_CHOICE_KEY);
}

bool CQueryMessageBox::AnswerMask(uint32_t mask)
{
    // A refused mask changes nothing, so the player can go on choosing.
    if (!m_duel || IsAnswered() || !IsValidAnswer(mask)) return false;
    m_answers.clear();
    appendMask(mask, nullptr);
    Complete();
    return true;
}

bool CQueryMessageBox::AnswerAmount(int32_t amount)
{
    // A box with choices must be answered through AnswerMask.
    if (!m_duel || IsAnswered() || !m_choices.empty()) return false;
    m_answers.assign(1, amount);
    Complete();
    return true;
}

bool CQueryMessageBox::AnswerOnTimeout()
{
    if (!isTimeoutDue()) return false;
    SetDefaultAnswer();
    Complete();
    IQueryPresentation& shown = presentation();
    if (m_presentationBox) shown.CloseMessageBox(m_presentationBox);
    // Clearing the number keeps a later Reset from closing the same box again.
    m_presentationBox = 0;
    shown.CloseQueryBoxes();
    return true;
}

// ---- colour -------------------------------------------------------------------------------------

CQueryColour::~CQueryColour()
{
    if (m_duel) CQueryColour::Reset();
}

void CQueryColour::Reset()
{
    CQueryBase::Reset();
    m_answerChest = nullptr;
    m_prompt.clear();
}

void CQueryColour::storeColour(int32_t colour)
{
    // Colour n is bit n (as CColour keeps it); a number that names no bit stores no colour.
    const uint32_t mask = colour >= 0 && colour < 32 ? 1u << colour : 0u;
    // Colour 3 is stored as mask 8. Without an answer chest the colour is dropped, and
    // GetAnswerMask then gives 0.
    if (m_answerChest) m_answerChest->SetColour(CHEST_KEY_COLOUR_ANSWER, static_cast<int32_t>(mask));
}

uint32_t CQueryColour::GetAnswerMask() const
{
    return m_answerChest ? static_cast<uint32_t>(m_answerChest->GetColour(CHEST_KEY_COLOUR_ANSWER)) : 0u;
}

void CQueryColour::Ask(CDuel& duel, CDataChest* answerChest, CObject* object, const std::string& prompt,
                       CPlayer* player, const ICardAbility* ability, bool useOpponent)
{
    // Unless automation answers, a colour is stored here before anyone has chosen. That stored
    // default is what a computer, a duel copy or a timeout ends up with, and AnswerColour
    // overwrites it.
    SetContext(&duel, player, object, ability);
    m_answerChest = answerChest;
    m_prompt = prompt;
    IQueryAutomation* automation = pool()->GetServices().automation;
    if (isAutomated(IQueryAutomation::COMMAND_ANSWER)) {
        storeColour(automation->AnswerColour(player->GetSeatIndex()));
        Complete();
    } else if (isAutomated(IQueryAutomation::COMMAND_COLOUR) &&
               automation->AnswerColour(player->GetSeatIndex()) != IQueryAutomation::NO_COLOUR) {
        storeColour(automation->AnswerColour(player->GetSeatIndex()));
        // COMMAND_COLOUR is used up by one question, unlike COMMAND_ANSWER above. It must be
        // consumed after the colour has been read.
        automation->ConsumeCommand(player->GetSeatIndex());
        Complete();
    } else {
        // If the opponent is asked for but there is none, the player's own predominant colour
        // serves; with no player at all it is colourless.
        CPlayer* source = player;
        if (useOpponent && player && player->GetOpponent()) source = player->GetOpponent();
        storeColour(source ? source->GetPredominantColour() : COLOUR_COLOURLESS);
    }
    addPending();
    IQueryChooser* chooser = pool()->GetServices().chooser;
    if ((player && player->IsComputer()) || !duel.IsMainDuel() || (chooser && chooser->IsCarryingOutDecision(duel)))
        Complete();
    notifyNetworkTimers();
}

bool CQueryColour::AnswerColour(int32_t colour)
{
    if (!m_duel || IsAnswered() || colour < COLOUR_COLOURLESS || colour > COLOUR_GREEN) return false;
    storeColour(colour);
    Complete();
    return true;
}

bool CQueryColour::AnswerOnTimeout()
{
    if (!isTimeoutDue()) return false;
    // The colour stored when it was asked (or chosen since) stands.
    Complete();
    return true;
}

// ---- pump ---------------------------------------------------------------------------------------

CQueryPump::~CQueryPump()
{
    if (m_duel) CQueryPump::Reset();
}

void CQueryPump::Reset()
{
    CQueryBase::Reset();
    m_record = nullptr;
    m_parameter = 0;
}

void CQueryPump::answer(int32_t value)
{
    // Both fields of the record change together, and without a record nothing is stored.
    if (!m_record) return;
    m_record->answer = value;
    m_record->answerCopy = value;
}

void CQueryPump::Ask(QueryValueRecord& record, int32_t parameter, CPlayer* player, CDuel& duel, CObject* object,
                     const ICardAbility* ability)
{
    SetContext(&duel, player, object, ability);
    // The query keeps a pointer to the caller's record and writes the answer into it, so the
    // record must outlive the question or the next Reset.
    m_record = &record;
    m_parameter = parameter;
    record.player = player;
    record.object = object;
    record.ability = ability;
    record.parameter = parameter;
    record.answer = 0;
    record.answerCopy = 0;
    // A maximum of 0 or 1 is settled without asking, except in a network game when the player is
    // not local. There the query stays open for that player's own machine.
    if (isAutomated(IQueryAutomation::COMMAND_ANSWER)) {
        answer(pool()->GetServices().automation->AnswerNumber(player->GetSeatIndex(), record.maximum));
        Complete();
    } else if (record.maximum <= 1 && ((player && player->IsLocal()) || !duel.GetServices().network->IsNetworkGame())) {
        // Nothing to choose: the largest allowed number (1, or 0 when nothing may be chosen).
        answer(std::clamp(record.maximum, 0, 1));
        Complete();
    }
    notifyNetworkTimers();
    addPending();
}

bool CQueryPump::AnswerNumber(int32_t value)
{
    // A maximum of 3 accepts 0 to 3. A negative maximum counts as 0, so 0 is still accepted.
    if (!m_duel || !m_record || IsAnswered() || value < 0 || value > std::max(m_record->maximum, 0)) return false;
    answer(value);
    Complete();
    return true;
}

bool CQueryPump::AnswerOnTimeout()
{
    if (!isTimeoutDue()) return false;
    // The default is the smallest step, not the largest: a maximum of 5 gives 1, and a maximum of
    // 0 gives 0.
    answer(m_record ? std::clamp(m_record->maximum, 0, 1) : 1);
    Complete();
    return true;
}

// ---- mana ---------------------------------------------------------------------------------------

CQueryMana::~CQueryMana()
{
    if (m_duel) CQueryMana::Reset();
}

void CQueryMana::Reset()
{
    // Reset forgets the tapped sources without untapping them, so UntapSources has to run before
    // it if the payment is to be taken back.
    CQueryBase::Reset();
    m_cost.Clear();
    m_rest.Clear();
    m_tappedMana.Clear();
    m_tapped.clear();
    m_paidFor = nullptr;
    m_paid = false;
    m_result = 0;
}

CManaCost CQueryMana::CountAvailableMana(const CPlayer& player)
{
    // What the payment itself counts: basic land types as well as mana abilities, and no
    // creature that cannot tap yet.
    CManaCost available;
    CCostPlan::CountAvailableMana(player, available, false);
    return available;
}

bool CQueryMana::playerPaysHere() const
{
    // The duel must be set, since it is used here without a test. In a network game a registered
    // participant pays here only with FLAG_SELF_PAYS; a player who is no participant pays here as
    // in a local game.
    if (!m_player || m_player->IsComputer() || !m_duel->IsMainDuel()) return false;
    if (!m_duel->GetServices().network->IsNetworkGame()) return true;
    IQueryNetwork* network = pool()->GetServices().network;
    if (!network || !network->HasParticipant(*m_player)) return true;
    return (network->ParticipantFlags(*m_player) & IQueryNetwork::FLAG_SELF_PAYS) != 0;
}

void CQueryMana::Ask(CDuel& duel, CObject* object, CPlayer* player, const ICardAbility* ability,
                     const CManaCost& cost, bool submittable)
{
    SetContext(&duel, player, object, ability);
    m_cost = cost;
    m_rest = cost;
    m_tappedMana.Clear();
    m_tapped.clear();
    m_paidFor = nullptr;
    m_submittable = submittable;
    // A participant past STAGE_LOCKED cannot submit this query, whatever the caller asked for,
    // unless a computer holds the slot.
    if (isNetworkGameOfMainDuel() && player) {
        const int32_t slot = duel.GetServices().network->GetSlotKind(player->GetUniqueId());
        IQueryNetwork* network = pool()->GetServices().network;
        if (slot != NET_LOCAL_AI && slot != NET_REMOTE_AI && network && network->HasParticipant(*player) &&
            network->ParticipantStage(*player) > IQueryNetwork::STAGE_LOCKED) {
            m_submittable = false;
        }
    }
    addPending();
    // Cleared before any Complete below, so a query closed within Ask reads as unpaid.
    m_paid = false;
    m_result = 0;
    if (!playerPaysHere()) {
        Complete();
        return;
    }
    const CManaCost available = CountAvailableMana(*player);
    CManaCost remaining;
    CManaCost used;
    if (!CManaCost::CanPay(&remaining, m_cost, available, &used) || remaining.IsEmpty()) Complete();
}

bool CQueryMana::AnswerPaid(bool paid)
{
    if (!m_duel || IsAnswered()) return false;
    m_paid = paid;
    Complete();
    return true;
}

bool CQueryMana::TapSource(CObject& source)
{
    if (!m_duel || !m_player || IsAnswered() || IsCancelled() || IsSubmitted()) return false;
    CManaCost made;
    CManaCost left;
    // The source is measured against what is still owed before it is tapped, so one that does not
    // help stays untapped.
    if (!CManaPayment::SourceTowards(*m_player, source, m_rest, made, left)) return false;
    source.Tap();
    // A tap the rules prevented pays nothing.
    if (!source.IsTapped()) return false;
    // The books change only after the tap has taken effect. If two mana are owed and each source
    // makes one that fits, the first leaves one owing and the second empties m_rest, which
    // completes the query as paid.
    m_tapped.push_back(&source);
    m_tappedMana.Add(made);
    m_rest = left;
    if (m_rest.IsEmpty()) AnswerPaid(true);
    return true;
}

void CQueryMana::UntapSources()
{
    // A source that has left the battlefield or is already untapped is passed over. The whole cost
    // is owed again afterwards, and payment can start anew.
    for (CObject* source : m_tapped)
        if (source->GetZone() == ZONE_BATTLEFIELD && source->IsTapped()) source->Untap();
    m_tapped.clear();
    m_tappedMana.Clear();
    m_rest = m_cost;
}

bool CQueryMana::AnswerOnTimeout()
{
    // Running out of time counts as not paying, even if some sources have been tapped towards the
    // cost.
    if (!isTimeoutDue()) return false;
    m_paid = false;
    Complete();
    return true;
}

} // namespace VOR
