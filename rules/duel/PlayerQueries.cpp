// The player's side of the queries: admission, opening the target and choose-item queries, the
// target step of casting and activating, the per-frame service that works off answered and
// cancelled queries, the computer's answers, and dropping everything.
#include "rules/duel/Player.h"

#include "engine/data/TextTable.h"
#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Filter.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cwctype>

namespace VOR {

namespace {

// Flags a target record gives its query (the record's bits are the query's own).
constexpr uint32_t RECORD_QUERY_FLAGS = TARGET_OPTIONAL | TARGET_RANDOM | TARGET_ALL | TARGET_DISTRIBUTE |
                                        TARGET_LETHAL_DISTRIBUTION;

} // namespace

// ---- admission ----------------------------------------------------------------------------------

bool CPlayer::MayOpenQuery() const
{
    // Gate shared by the target, pump, colour and mana queries. The choose-item and message box
    // starts make their own, looser checks, so a new condition here does not reach them.
    if (!m_duel || IsOutOfTheGame()) return false;
    if (m_team && m_team->IsEliminated()) return false;
    // A finished game closes the door in the main duel only; a duel copy may still open queries
    // after its game is over.
    return !(m_duel->IsMainDuel() && m_duel->IsGameOver());
}

// In a duel copy the answer is yes even for a human player, since nobody is there to click. In the
// main duel a human gets automatic choice only with simple targeting on.
bool CPlayer::AutoChooses() const
{
    if (!m_duel) return false;
    if (!m_duel->IsMainDuel() || IsComputer()) return true;
    return UsesSimpleTargeting();
}

// Decides whether the player may back out of paying for or choosing for an ability. A missing or
// triggered ability cannot be cancelled. With an empty or idle stack the rest can, apart from a
// forced spell.
bool CPlayer::CanCancelDecision(const ICardAbility* ability, const CObject* object) const
{
    if (!ability || ability->IsTriggered()) return false;
    // A forced cast binds only the spell ability itself; another ability of the same object goes
    // on to the stack checks below.
    if (object && object->IsForcedCast()) {
        const auto* card = dynamic_cast<const CCardAbility*>(ability);
        if (card && card->kind == ABILITY_SPELL) return false;
    }
    if (!m_duel) return true;
    CStack& stack = m_duel->GetStack();
    // From here on something is resolving. If spell A asks on behalf of A the result is false, but
    // casting B while A resolves gives true, because the objects differ.
    if (!stack.IsResolving()) return true;
    const CStackEntry* resolving = stack.GetEntryBeingResolved();
    if (!resolving) return true;
    if (resolving->GetKind() != STACK_ENTRY_SPELL && resolving->GetKind() != STACK_ENTRY_ABILITY) return false;
    // Backing out of something the resolution itself asks would leave it half done.
    return resolving->GetObject() != object;
}

// Busy covers more than an open question: holding the interrupt, being on the active team in a
// main phase with an empty stack, or being in a declaration mode all count. The slots are tested
// first, so an open query counts even without a duel.
bool CPlayer::IsBusy() const
{
    if (m_querySlots.HasOpenQuery()) return true;
    if (!m_duel) return false;
    const CTurnStructure& turn = m_duel->GetTurnStructure();
    if (turn.GetInterruptHolder() == this) return true;
    const TurnStep step = turn.GetStep();
    // The team is tested for null first, or a player without a team would match a turn that has no
    // active team.
    if (m_team && m_team == turn.GetActiveTeam() && m_duel->GetStack().IsEmpty() &&
        (step == STEP_MAIN_1 || step == STEP_MAIN_2))
        return true;
    return m_declarationMode != 0;
}

// ---- prompts ------------------------------------------------------------------------------------

void CPlayer::ResetItemPrompts(int32_t count)
{
    // Count and prompts stay in the player until the next reset and are read when a query opens.
    // Resetting after setting prompts loses them, so the count comes first.
    m_itemCount = count;
    m_itemPrompts.clear();
}

// Prompts may arrive in any order, as the list grows to fit: index 2 on an empty list makes three
// entries, with 0 and 1 left empty. An index outside the prompt range is ignored.
void CPlayer::SetItemPrompt(int32_t index, const std::string& key)
{
    if (index < 0 || index >= CQueryTarget::PROMPT_COUNT) return;
    if (m_itemPrompts.size() <= size_t(index)) m_itemPrompts.resize(size_t(index) + 1);
    m_itemPrompts[size_t(index)] = key;
}

// ---- opening ------------------------------------------------------------------------------------

bool CPlayer::StartTargetQuery(const TargetQueryRequest& request, bool startAnew)
{
    // One target query at a time: with one already open the call fails and leaves that one
    // untouched.
    if (!MayOpenQuery() || m_querySlots.GetTargetQuery()) return false;
    TargetQueryRequest asked = request;
    asked.player = this;
    // The automatic mark goes on a local copy, so the filter the caller passed in keeps its own
    // setting.
    CFilter marked(m_duel);
    if (request.filter && startAnew && AutoChooses()) {
        marked = *request.filter;
        marked.SetAutomaticChoice(true);
        asked.filter = &marked;
    }
    CQueryTarget* query = m_duel->GetQueryPool().AcquireTargetQuery();
    // The slot must be filled before the update below, which finds its query there. A query that
    // is already answered or cancelled after setup is released at once, so a true result does not
    // promise that a query is still open.
    m_querySlots.SetTargetQuery(query);
    query->ChooseTarget(*m_duel, asked);
    UpdateTargetQuery();
    return true;
}

// Turns an ability's target record into a query in two modes. Normally it makes a fresh
// compartment and asks for count targets; with newTargets it keeps the targets already chosen and
// lets the player replace them. The result tells apart a question asked, nothing to ask and a
// question that cannot be asked.
TargetAskResult CPlayer::AskForTargets(CAbility& ability, const AbilityTargetRecord& record, CObject* source,
                                       CDataChest& decisionChest, const CFilter& filter, int32_t count, bool newTargets,
                                       bool cancellable, uint32_t extraFlags)
{
    if (!m_duel) return TARGETS_UNAVAILABLE;
    CDataChest* compartment = decisionChest.GetTargets(record.compartment);
    // When targets are rechosen, the number already held replaces the caller's count. A missing
    // compartment counts as 0 and ends as nothing to ask.
    if (newTargets) count = compartment ? compartment->Count() : 0;
    if (count < 1) return TARGETS_NOTHING_TO_ASK;

    ResetItemPrompts(count);
    if (!record.tag.empty()) SetItemPrompt(0, record.tag);
    // An existing compartment is kept only for new targets, where its content is what may be
    // changed; otherwise one is made for this question.
    if (!compartment || !newTargets) compartment = decisionChest.MakeTargets(record.compartment);
    if (!compartment) return TARGETS_UNAVAILABLE;
    if (!record.notTargeted) {
        CAbility* owner = record.definition == -1 ? nullptr : &ability;
        // A definition of -1 has no owning ability. Comparing both parts first leaves a
        // compartment that is already bound to the right definition alone.
        if (compartment->GetTargetDefinitionIndex() != record.definition || compartment->GetTargetDefinitionAbility() != owner)
            compartment->AttachTargetDefinition(owner, record.definition);
    }

    CFilter asked = filter;
    if (!record.notTargeted) asked.SetCheckTargeting(true);
    // Rechoosing is left out of automatic choice here, and the last line passes !newTargets to
    // StartTargetQuery so that it is not marked there either.
    if (AutoChooses() && !newTargets) asked.SetAutomaticChoice(true);
    // Only the five listed bits pass from the record; any other bit has to come in through
    // extraFlags.
    uint32_t flags = (record.flags & RECORD_QUERY_FLAGS) | extraFlags;
    if (newTargets) {
        // Rechoosing changes who is targeted and not how an amount is split, so the distribution
        // bits go. The player may also keep what was there, hence optional and keep-existing.
        flags &= ~(TARGET_DISTRIBUTE | TARGET_LETHAL_DISTRIBUTION);
        flags |= TARGET_OPTIONAL | TARGET_KEEP_EXISTING;
        // Every held target needs a possible candidate: with two targets held and one object or
        // player matching, the question is not asked.
        if (asked.CountUpTo(count, source, this) < count) return TARGETS_UNAVAILABLE;
    }
    // Cleared even when this compartment has no sort definition, so that weights left by an
    // earlier question cannot steer this choice. It must come before the sort action runs.
    m_duel->GetTargetSorter().Clear();
    // The compartment's sort definition weighs the candidates for a machine's choice.
    const std::map<int32_t, ScriptChunkHolder>& sorts = ability.GetTargetSortDefinitions();
    if (auto sort = sorts.find(record.compartment); sort != sorts.end()) ability.RunAction(sort->second, this, &decisionChest);

    TargetQueryRequest request;
    request.source = source;
    request.ability = &ability.GetDeclared();
    request.filter = &asked;
    request.answer = compartment;
    request.count = count;
    request.prompts = m_itemPrompts;
    request.flags = flags;
    // Rechoosing is never cancellable; declining is covered by the optional flag set above.
    request.cancellable = cancellable && !newTargets;
    return StartTargetQuery(request, !newTargets) ? TARGETS_ASKED : TARGETS_UNAVAILABLE;
}

// Asks the player to pick from the given objects, with the count and prompts set beforehand
// through ResetItemPrompts and SetItemPrompt. Source and ability come from the running effect, so
// it belongs inside one. The result is null when no query was opened.
CQueryTarget* CPlayer::StartChooseItemQuery(const std::vector<CObject*>& objects, CFilter* filter, uint32_t flags)
{
    if (!m_duel || IsOutOfTheGame() || (m_team && m_team->IsEliminated()) || m_querySlots.GetChooseItemQuery())
        return nullptr;
    // This changes the caller's own filter, which stays tied to this player's hand afterwards.
    if (filter) filter->SetZone(ZONE_HAND, this);
    CDataChest* chest = GetDataChest();
    // The answer compartment is obtained before a query is taken from the pool, so the early
    // return below has nothing to give back.
    CDataChest* answer = chest ? chest->MakeTargets(CHOOSE_ITEM_KEY) : nullptr;
    if (!answer) return nullptr;
    CQueryTarget* query = m_duel->GetQueryPool().AcquireTargetQuery();
    m_querySlots.SetChooseItemQuery(query);
    TargetQueryRequest request;
    request.player = this;
    request.source = m_duel->GetEffectContext().object;
    request.ability = m_duel->GetEffectContext().ability;
    request.filter = filter;
    request.given = &objects;
    request.answer = answer;
    request.count = m_itemCount;
    request.prompts = m_itemPrompts;
    request.flags = flags;
    query->ChooseTarget(*m_duel, request);
    return query;
}

// Reads the compartment that StartChooseItemQuery had filled, so it works after the query itself
// is released. An empty result means either that nothing was chosen or that there is no such
// compartment.
std::vector<CObject*> CPlayer::GetChosenItems()
{
    std::vector<CObject*> chosen;
    const CDataChest* chest = FindDataChest();
    const CDataChest* list = chest ? chest->GetTargets(CHOOSE_ITEM_KEY) : nullptr;
    if (!list) return chosen;
    // The list has no separate count here; the first null entry ends it.
    for (int32_t n = 0;; ++n) {
        CObject* object = list->GetNthCardPtr(n);
        if (!object) break;
        chosen.push_back(object);
    }
    return chosen;
}

// ---- the per-frame service ----------------------------------------------------------------------

void CPlayer::UpdateQueries()
{
    if (!m_duel) return;
    // Answers come before the updates below, so a question answered here can be worked off in the
    // same frame. In a duel copy this covers human players too.
    if (IsComputer() || !m_duel->IsMainDuel()) AnswerForComputer();
    // The pump query is serviced in the main duel only, unlike the other kinds below.
    if (m_duel->IsMainDuel()) UpdatePumpQuery();
    UpdateTargetQuery();
    UpdateColourQuery();
    UpdateMessageBoxQuery();
    UpdateChooseItemQuery();
    UpdateManaQuery();
}

// Matched by source object, and only while the front decision is marked as having asked. A query
// without an object never matches.
bool CPlayer::isFrontDecisionQuestion(const CQueryBase* query) const
{
    const DecisionRecord* front = m_decisionQueue.Front();
    return front && front->asked && query && query->GetObject() && query->GetObject() == front->source;
}

// While this is false the callers return and leave the query in its slot, so the same check is
// made again on a later update. Duel copies and duels without a query network always pass.
bool CPlayer::passesQueryGate(const CQueryBase& query) const
{
    if (!m_duel || !m_duel->IsMainDuel()) return true;
    // A message box of the copy kind skips the network check altogether.
    if (query.GetKind() == QUERY_MESSAGE_BOX &&
        static_cast<const CQueryMessageBox&>(query).GetMessageKind() == MESSAGE_KIND_COPY)
        return true;
    IQueryNetwork* network = m_duel->GetQueryPool().GetServices().network;
    return !network || network->PassesQueryGate(query);
}

// The chosen targets of an answered query: revealed when the query asks for it, and in a duel copy
// held against the target the search's step looks for.
void CPlayer::noteChosenTargets(const CQueryTarget& query)
{
    const CDataChest* answer = query.GetAnswerChest();
    if (!answer) return;
    if (m_duel->IsMainDuel()) {
        if (query.HasFlag(TARGET_REVEAL))
            for (int32_t i = 0; CObject* chosen = answer->GetNthCardPtr(i); ++i) chosen->Reveal();
        return;
    }
    IQueryChooser* chooser = m_duel->GetQueryPool().GetServices().chooser;
    if (!chooser || !chooser->SearchStepComparesTargets(*m_duel)) return;
    // Objects and players are both searched before anything is reported, so several matches still
    // mark the searched item just once.
    bool found = false;
    for (int32_t i = 0; CObject* chosen = answer->GetNthCardPtr(i); ++i)
        found = found || chooser->IsSearchedItem(*m_duel, chosen, nullptr);
    for (int32_t i = 0; CPlayer* chosen = answer->GetNthPlayerPtr(i); ++i)
        found = found || chooser->IsSearchedItem(*m_duel, nullptr, chosen);
    if (found) chooser->MarkSearchedItemChosen(*m_duel);
}

// Works the query off in a fixed order: game over cancels it, a cancelled one is dropped, a
// submitted one is completed, an answered one is released, and only a query still waiting can time
// out.
void CPlayer::UpdateTargetQuery()
{
    CQueryTarget* query = m_querySlots.GetTargetQuery();
    if (!query || !m_duel) return;
    if (m_duel->IsMainDuel() && m_duel->IsGameOver()) query->ForceCancel();
    if (query->IsCancelled()) {
        if (!passesQueryGate(*query)) return;
        // The source is read before the release, because the query goes back to the pool there and
        // must not be used afterwards.
        CObject* source = query->GetObject();
        ReleaseTargetQuery();
        // Only a decision whose source asked this query is cancelled with it; a query from another
        // object leaves the queue as it is.
        if (source && source == GetFrontSource()) m_decisionQueue.CancelFront();
        return;
    }
    // Completing falls through to the answered check below, so a submitted query need not wait
    // another frame.
    if (query->IsSubmitted() && !query->IsAnswered()) query->Complete();
    if (query->IsAnswered()) {
        if (!passesQueryGate(*query)) return;
        noteChosenTargets(*query);
        ReleaseTargetQuery();
        return;
    }
    // The time-out is applied only for the human at this machine; computer and remote players get
    // their answers by other ways.
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

void CPlayer::UpdateChooseItemQuery()
{
    CQueryTarget* query = m_querySlots.GetChooseItemQuery();
    if (!query || !m_duel) return;
    // Game over completes this query instead of cancelling it as the target query does, so the
    // front decision is not cancelled merely because the game ended.
    if (m_duel->IsMainDuel() && m_duel->IsGameOver() && !query->IsAnswered()) query->Complete();
    if (query->IsCancelled()) {
        if (!passesQueryGate(*query)) return;
        CObject* source = query->GetObject();
        ReleaseItemQuery();
        if (source && source == GetFrontSource()) m_decisionQueue.CancelFront();
        return;
    }
    if (query->IsSubmitted() && !query->IsAnswered()) query->Complete();
    if (query->IsAnswered()) {
        if (!passesQueryGate(*query)) return;
        ReleaseItemQuery();
        return;
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

void CPlayer::ReleaseTargetQuery()
{
    if (CQueryTarget* query = m_querySlots.GetTargetQuery()) {
        // The slot is emptied before the query goes back, so the player never points at a query
        // the pool may hand out again.
        m_querySlots.SetTargetQuery(nullptr);
        if (m_duel) m_duel->GetQueryPool().Release(query);
    }
}

void CPlayer::ReleaseItemQuery()
{
    if (CQueryTarget* query = m_querySlots.GetChooseItemQuery()) {
        m_querySlots.SetChooseItemQuery(nullptr);
        if (m_duel) m_duel->GetQueryPool().Release(query);
    }
}

// Drops questions at once, without waiting for the network gate. The message box is released
// directly and not through StoreChoiceAnswers, so a half-given answer does not reach a chest.
// Pending decisions are popped after the queries.
void CPlayer::CancelQueries()
{
    if (!m_duel) return;
    ReleaseTargetQuery();
    ReleaseItemQuery();
    ReleaseColourQuery();
    ReleaseMessageBoxQuery();
    ReleaseManaQuery();
    while (!m_decisionQueue.IsEmpty()) PopFrontDecision();
}

// ---- the computer's answers ---------------------------------------------------------------------

// A waiting question of the main duel can get a recorded choice only from a decision the opponent
// carries out, so only an opponent that searches for answers is waited for, and only up to the
// difficulty row's time-out. Restarting it while it waits makes it think about the question
// itself (its time-up rule then ends the thinking short of the time-out); once a question is
// enough, or every frame of the wait would start the thinking again.
bool CPlayer::isComputerAnswerDue(CQueryBase& query, float now)
{
    IComputerOpponent& computer = *m_duel->GetServices().computer;
    if (!computer.SearchesQuestions(*m_duel)) return true;
    // Both times are in seconds of the game clock. Past the team's time-out the answer is due even
    // if the opponent is still searching.
    if (now - query.GetQueuedTime() > m_duel->GetAnswerTimeout(m_team)) return true;
    if (!query.IsQueuedRestarted() && computer.IsWaiting(*m_duel)) {
        query.MarkQueuedRestarted();
        computer.Restart(*m_duel, m_duel->GetActionCount());
        computer.StartDecisionTimer(*m_duel);
    }
    return false;
}

// True from the moment isComputerAnswerDue restarted the opponent for a queued question until that
// question is answered.
bool CPlayer::HasRestartedQuestion() const
{
    for (const CQueryBase* query : m_querySlots.GetQueuedQuestions())
        if (query->IsQueuedRestarted() && !query->IsAnswered()) return true;
    return false;
}

// Deals with the front question only, so two queued questions need two calls. The choice comes
// from a recorded entry first, then a scripted target, then the query's own default; only the
// default has to wait.
void CPlayer::AnswerForComputer()
{
    if (!m_duel) return;
    const std::vector<CQueryBase*>& questions = m_querySlots.GetQueuedQuestions();
    if (questions.empty()) return;
    CQueryBase* query = questions.front();
    if (query->IsAnswered()) return;
    const bool main = m_duel->IsMainDuel();
    // A copy has no use for the clock: its queued time is a frame count, tested further down.
    const float now = main ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    const ChoiceEntry* recorded = m_duel->FindChoiceEntry(query->GetQueuedReference());
    // A lesson's scripted play names its target: it takes the place of a recorded choice.
    CObject* scripted = nullptr;
    if (!recorded && main && query->GetKind() == QUERY_TARGET) {
        ITutorialServices* tutorial = m_duel->GetServices().tutorial;
        const CObject* named = tutorial && tutorial->IsRunning() ? tutorial->GetAiPlay2Target() : nullptr;
        // The named object counts only if it is among the query's candidates; otherwise the
        // question is treated like an unscripted one and the tutorial is not told.
        if (named)
            for (const TargetCandidate& candidate : static_cast<CQueryTarget*>(query)->GetCandidates())
                if (candidate.item.object == named) scripted = candidate.item.object;
        if (scripted) tutorial->OnAiPlay2TargetTaken();
    }
    if (!recorded && !scripted) {
        if (main && !isComputerAnswerDue(*query, now)) return;
        // Only an unrecorded question waits here; it is answered once its count is above 2. A
        // recorded choice is played in the first call that finds it.
        if (!main && query->GetQueuedTime() <= 2.0f) {
            // A copy counts frames instead of seconds.
            query->CountQueuedFrame();
            return;
        }
    }
    switch (query->GetKind()) {
    case QUERY_TARGET: {
        auto* target = static_cast<CQueryTarget*>(query);
        std::vector<TargetItem> items;
        if (scripted) items.push_back({scripted, nullptr});
        if (recorded) {
            // Recorded numbers are positions in the candidate list. With three candidates, a
            // recorded 0 and 5 yield just the first candidate; the 5 is dropped.
            for (int32_t index : recorded->answer)
                if (index >= 0 && size_t(index) < target->GetCandidates().size())
                    items.push_back(target->GetCandidates()[size_t(index)].item);
        }
        bool done = (recorded || scripted) && target->AnswerChoices(items);
        // Reached with no choice to play, and also when AnswerChoices turned the given one down,
        // so the query does not stay open on a stale choice.
        if (!done) {
            // The query's own default: what it showed chosen.
            for (const auto& [item, amount] : target->GetPreselection()) {
                if (item.object) target->AddChoice(item.object);
                else target->AddPlayerChoice(item.player);
                if (target->HasFlag(TARGET_DISTRIBUTE))
                    for (int32_t i = 1; i < amount; ++i) target->AddChoice(item.object);
            }
            target->Complete();
        }
        break;
    }
    case QUERY_MESSAGE_BOX: {
        auto* box = static_cast<CQueryMessageBox*>(query);
        // A box without choices asks for an amount; one with choices is answered by a mask further
        // down.
        if (box->GetChoiceCount() == 0) {
            // A number box: the recorded answer is the amount. Unrecorded, the computer pays the
            // most the box allows rather than nothing (an X spell cast for X = 0 is a card lost).
            const int32_t most = box->GetItems().empty() ? 0 : std::max(box->GetItems().front().amount, 0);
            const int32_t amount = recorded && !recorded->answer.empty() ? recorded->answer.front() : most;
            // With a most of 4, a recorded 7 becomes 4, a recorded -1 becomes 0, and no record
            // gives 4.
            box->AnswerAmount(std::clamp(amount, 0, most));
            break;
        }
        // One bit for each chosen answer: recorded answers 0 and 2 give 1 + 4 = 5. Numbers outside
        // 0 to 31 do not fit the mask and are skipped.
        uint32_t mask = 0;
        if (recorded)
            for (int32_t index : recorded->answer)
                if (index >= 0 && index < 32) mask |= 1u << index;
        if (!recorded || !box->AnswerMask(mask)) {
            box->SetDefaultAnswer();
            box->Complete();
        }
        break;
    }
    default: query->Complete(); break;
    }
    // The entry is taken out once used, so it cannot answer a later question with the same
    // reference. This must precede the removal below, while the query is still the queued one.
    if (recorded) m_duel->RemoveChoiceEntry(query->GetQueuedReference(), false);
    // This leaves the queue only. The query keeps its slot, and the update of its kind stores or
    // releases it.
    m_querySlots.RemoveQueuedQuestion(query);
}

// ---- message boxes ------------------------------------------------------------------------------

bool CPlayer::StartMessageBoxQuery(bool cancellable, CObject* source, const ICardAbility* ability,
                                   CDataChest* answerChest, int32_t kind)
{
    // Only opens and fills the box. Choices are appended next, and AskMessageBoxQuestion then
    // builds it, so both of those calls need this one to have succeeded. An open box makes it
    // fail.
    if (!m_duel || m_querySlots.GetMessageBoxQuery()) return false;
    CQueryMessageBox* query = m_duel->GetQueryPool().AcquireMessageBoxQuery();
    m_querySlots.SetMessageBoxQuery(query);
    QueryChestRef reference;
    if (answerChest) reference = {answerChest->GetPoolIndex(), answerChest->GetTargetDefinitionIndex()};
    query->Fill(*m_duel, source, this, ability, answerChest ? &reference : nullptr, kind, 0);
    // StoreChoiceAnswers writes the result to this chest; with null it falls back to the player's
    // own.
    query->SetAnswerChest(answerChest);
    query->SetCancellable(cancellable);
    return true;
}

namespace {

// A question's title and body keys are upper-cased before they are looked up (the text tables'
// keys are upper case, a script may name them in any case).
std::wstring lookUpKey(const std::string& key)
{
    // Each byte becomes one wide character, which fits plain ASCII keys.
    std::wstring wide(key.begin(), key.end());
    for (wchar_t& c : wide) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return qv_TextTable_Find(wide);
}

} // namespace

// Kinds with a layout of their own ignore the answer count. For the others, at most one answer
// gives 20 and a maximum of 3 gives 29.
int32_t CPlayer::MessageBoxLayoutFor(int32_t kind, int32_t maxAnswers)
{
    switch (kind) {
    case MESSAGE_KIND_OPTIONAL_COST: return 24;
    case MESSAGE_KIND_HOW_MANY: return 25;
    case MESSAGE_KIND_NUMBER: return 19;
    case MESSAGE_KIND_COPY: return 26;
    default: return maxAnswers <= 1 ? 20 : 29;
    }
}

void CPlayer::askQuestion(CQueryMessageBox& query, const std::string* bodyKey, CObject* subject,
                          const std::string& titleKey, int32_t kind, int32_t minAnswers, int32_t maxAnswers)
{
    // Subject and answer range are set before Build, which puts the box together from what the
    // query holds by then.
    query.SetSubject(subject);
    query.SetAnswerRange(minAnswers, maxAnswers);
    MessageBoxLayout layout;
    // Nobody sees a box in a duel copy, so the text lookups and the position are skipped and one
    // fixed layout is used.
    if (!m_duel->IsMainDuel()) {
        layout.layout = 20;
    } else {
        if (!titleKey.empty()) layout.title = lookUpKey(titleKey);
        // An optional cost box gets no body text, even when a body key is passed.
        if (bodyKey && !bodyKey->empty() && kind != MESSAGE_KIND_OPTIONAL_COST) layout.body = lookUpKey(*bodyKey);
        layout.x = 0.5f;
        layout.y = 0.45f;
        layout.layout = MessageBoxLayoutFor(kind, maxAnswers);
        if (!subject) layout.layoutFlags |= MessageBoxLayout::LAYOUT_NO_SUBJECT;
    }
    query.Build(&layout);
    query.RemoveCancelChoice();
}

void CPlayer::AskMessageBoxQuestion(const std::string* bodyKey, CObject* subject, CObject* source,
                                    const std::string& titleKey, int32_t kind, int32_t minAnswers, int32_t maxAnswers)
{
    CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery();
    if (!query || !m_duel) return;
    // A remote human's peer asks its own player; the answer comes over the network.
    if (source && m_kind == PLAYER_KIND_REMOTE_HUMAN && m_duel->IsMainDuel()) return;
    askQuestion(*query, bodyKey, subject, titleKey, kind, minAnswers, maxAnswers);
}

// Must be called between opening the box and asking. False means that no box is open or that the
// query did not take the choice. The text is looked up in the main duel only; a copy works with
// the key alone.
bool CPlayer::AppendChoiceAnswer(const std::string& key, bool enabled)
{
    CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery();
    if (!query) return false;
    MessageBoxChoice choice;
    choice.key = key;
    if (!key.empty() && m_duel && m_duel->IsMainDuel()) choice.text = qv_TextTable_GetNarrow(key.c_str());
    choice.enabled = enabled;
    return query->CopyAnswer(choice);
}

// For text that is already in its final form: there is no key and no lookup, so the text is stored
// in a duel copy as well.
bool CPlayer::AppendChoiceAnswerText(const std::wstring& text, bool enabled)
{
    CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery();
    if (!query) return false;
    MessageBoxChoice choice;
    choice.text = text;
    choice.enabled = enabled;
    return query->CopyAnswer(choice);
}

int32_t CPlayer::GetChoiceAnswerCount() const
{
    const CDataChest* chest = FindDataChest();
    return chest ? chest->GetInt(CHEST_KEY_ANSWER_COUNT) : 0;
}

// Answers lie under keys that count down: the first under CHEST_KEY_FIRST_ANSWER, the third under
// that key minus 2. The index is not checked against the count, and 0 may mean either answer 0 or
// no chest, so callers should compare with GetChoiceAnswerCount.
int32_t CPlayer::GetChoiceAnswer(int32_t i) const
{
    const CDataChest* chest = FindDataChest();
    return chest ? chest->GetInt(CHEST_KEY_FIRST_ANSWER - i) : 0;
}

namespace {

// Writes count answers (index i from answer(i)) under the answer keys, freeing the keys of a
// longer previous answer.
template <class Answer>
void writeAnswers(CDataChest& chest, int32_t count, Answer answer)
{
    // The old count is read before it is overwritten. Going from three answers to one removes the
    // second and third keys, so an old answer cannot be read as a new one.
    const int32_t before = chest.GetInt(CPlayer::CHEST_KEY_ANSWER_COUNT);
    for (int32_t k = count; k < before; ++k) chest.RemoveCompartment(CPlayer::CHEST_KEY_FIRST_ANSWER - k);
    chest.SetInt(CPlayer::CHEST_KEY_ANSWER_COUNT, count);
    for (int32_t i = 0; i < count; ++i) chest.SetInt(CPlayer::CHEST_KEY_FIRST_ANSWER - i, answer(i));
}

} // namespace

// Records an answer without opening a box: the player's own chest then reads as if one answer had
// been given. An answer chest of an open box is not touched.
void CPlayer::SetSingleChoiceAnswer(int32_t index)
{
    CDataChest* chest = GetDataChest();
    if (!chest) return;
    writeAnswers(*chest, 1, [index](int32_t) { return index; });
}

void CPlayer::StoreChoiceAnswers()
{
    CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery();
    if (!query) return;
    // A box without an object is released with nothing stored, so earlier answers stay in the
    // chest.
    if (query->GetObject()) {
        // This refers to the query's own list, so the answers have to be written before the
        // release at the end.
        const std::vector<int32_t>& answers = query->GetAnswers();
        CDataChest* chest = query->GetAnswerChest() ? query->GetAnswerChest() : GetDataChest();
        if (chest)
            writeAnswers(*chest, static_cast<int32_t>(answers.size()), [&](int32_t i) { return answers[size_t(i)]; });
    }
    ReleaseMessageBoxQuery();
}

void CPlayer::ReleaseMessageBoxQuery()
{
    if (CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery()) {
        m_querySlots.SetMessageBoxQuery(nullptr);
        if (m_duel) m_duel->GetQueryPool().Release(query);
    }
}

// ---- numbers, colours, mana ---------------------------------------------------------------------

bool CPlayer::StartPumpQuery(CObject* object, const ICardAbility* ability, int32_t limit, int32_t start)
{
    if (!MayOpenQuery() || m_querySlots.GetPumpQuery()) return false;
    // The record is a member and outlives the query, so the number can still be read after the
    // release. It begins with the start value as its answer.
    m_pumpRecord = QueryValueRecord();
    m_pumpRecord.answer = start;
    m_pumpRecord.maximum = limit;
    CQueryPump* query = m_duel->GetQueryPool().AcquirePumpQuery();
    m_querySlots.SetPumpQuery(query);
    query->Ask(m_pumpRecord, start, this, *m_duel, object, ability);
    return true;
}

bool CPlayer::StartColourQuery(const std::string& prompt, CDataChest* chest, CObject* source,
                               const ICardAbility* ability, bool opponentDefault)
{
    if (!MayOpenQuery() || m_querySlots.GetColourQuery()) return false;
    CQueryColour* query = m_duel->GetQueryPool().AcquireColourQuery();
    m_querySlots.SetColourQuery(query);
    // Without a chest from the caller, the colour goes to the player's own chest.
    query->Ask(*m_duel, chest ? chest : GetDataChest(), source, prompt, this, ability, opponentDefault);
    return true;
}

bool CPlayer::StartManaQuery(CObject* object, const ICardAbility* ability, const CManaCost& cost)
{
    if (!MayOpenQuery() || m_querySlots.GetManaQuery()) return false;
    CQueryMana* query = m_duel->GetQueryPool().AcquireManaQuery();
    m_querySlots.SetManaQuery(query);
    // The last payment's result is wiped on opening, so a caller that looks too early sees unpaid
    // and not the success of an earlier cost.
    m_lastPaidMana.Clear();
    m_lastManaPaid = false;
    query->Ask(*m_duel, object, this, ability, cost, true);
    // Here the query works out for itself whether it may be cancelled, while the target and
    // message box starts take that from their caller.
    query->SetCancellable(CanCancelDecision(ability, object));
    return true;
}

// The three releases are harmless with an empty slot, as releaseSlot returns on null.
void CPlayer::ReleasePumpQuery() { releaseSlot(m_querySlots.GetPumpQuery()); }
void CPlayer::ReleaseColourQuery() { releaseSlot(m_querySlots.GetColourQuery()); }
void CPlayer::ReleaseManaQuery() { releaseSlot(m_querySlots.GetManaQuery()); }

// ---- per-frame service of the other kinds --------------------------------------------------------

// A cancelled query: released, and the front decision that asked it unwinds.
void CPlayer::dropCancelled(CQueryBase* query)
{
    // With the gate closed nothing changes: the query stays cancelled in its slot and is tried
    // again on the next update.
    if (!passesQueryGate(*query)) return;
    CObject* source = query->GetObject();
    releaseSlot(query);
    if (source && source == GetFrontSource()) m_decisionQueue.CancelFront();
}

void CPlayer::releaseSlot(CQueryBase* query)
{
    if (!query) return;
    // ClearQuerySlot finds the slot from the query itself, which lets one routine serve several
    // kinds. It comes before the release, while the query still belongs to the player.
    m_querySlots.ClearQuerySlot(query);
    if (m_duel) m_duel->GetQueryPool().Release(query);
}

void CPlayer::UpdatePumpQuery()
{
    CQueryPump* query = m_querySlots.GetPumpQuery();
    if (!query || !m_duel) return;
    if (m_duel->IsMainDuel() && m_duel->IsGameOver()) query->ForceCancel();
    if (query->IsCancelled()) return dropCancelled(query);
    // Submitted is enough here, with no Complete step as for targets. After a cancel forced by
    // game over, the branch above has already taken the query.
    if (query->IsAnswered() || query->IsSubmitted()) {
        if (passesQueryGate(*query)) ReleasePumpQuery();
        return;
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

void CPlayer::UpdateColourQuery()
{
    CQueryColour* query = m_querySlots.GetColourQuery();
    if (!query || !m_duel) return;
    if (m_duel->IsMainDuel() && m_duel->IsGameOver()) query->ForceCancel();
    if (query->IsCancelled()) return dropCancelled(query);
    if (query->IsAnswered() || query->IsSubmitted()) {
        if (passesQueryGate(*query)) ReleaseColourQuery();
        return;
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

// Differs from the other updates in two ways: a cancelled box still stores its answers, and a box
// asked by the front decision is left alone, time-out included, until that decision's own step
// reads it. Cancelling is handled before that exception, so it works for both.
void CPlayer::UpdateMessageBoxQuery()
{
    CQueryMessageBox* query = m_querySlots.GetMessageBoxQuery();
    if (!query || !m_duel) return;
    if (m_duel->IsMainDuel() && m_duel->IsGameOver()) query->ForceCancel();
    if (query->IsCancelled()) {
        if (!passesQueryGate(*query)) return;
        CObject* source = query->GetObject();
        // This also releases the box, so the source is read first and the query must not be used
        // after it.
        StoreChoiceAnswers();
        if (source && source == GetFrontSource()) m_decisionQueue.CancelFront();
        return;
    }
    // A question of the front decision is read by the decision's own step.
    if (isFrontDecisionQuestion(query)) return;
    if (query->IsAnswered() || query->IsSubmitted()) {
        if (passesQueryGate(*query)) StoreChoiceAnswers();
        return;
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

namespace {

// The ability a payment is for, while its object still holds it (a granted ability may have gone
// while the payment was open); null otherwise.
const CAbility* HeldAbility(CObject* object, const CAbility* ability)
{
    if (!object || !ability) return nullptr;
    // The pointer is compared with the abilities the object holds and is not followed, so one that
    // has already gone does no harm.
    const CObjectAbilities& set = object->GetAbilitySet();
    for (const auto* list : {&set.GetOwn(), &set.GetGranted()})
        for (const std::unique_ptr<CAbility>& held : *list)
            if (held.get() == ability) return ability;
    return nullptr;
}

} // namespace

// Finishes a mana payment as all or nothing. The outcome is left in m_lastManaPaid and
// m_lastPaidMana, which stay readable after the query is released.
void CPlayer::UpdateManaQuery()
{
    CQueryMana* query = m_querySlots.GetManaQuery();
    if (!query || !m_duel) return;
    // Game over ends only a payment that may be backed out of; one that may not stays open until
    // it is answered.
    if (m_duel->IsMainDuel() && m_duel->IsGameOver() && query->IsCancellable()) query->ForceCancel();
    if (query->IsCancelled()) {
        // What the player tapped by hand for a payment backed out of comes back untapped.
        if (passesQueryGate(*query)) query->UntapSources();
        // dropCancelled tests the gate again, so with the gate closed neither the untapping nor
        // the release happens and both are tried later.
        return dropCancelled(query);
    }
    if (query->IsAnswered()) {
        if (!passesQueryGate(*query)) return;
        // Cleared here as well as on opening, so an answered but unpaid query ends with no mana
        // and false.
        m_lastPaidMana.Clear();
        m_lastManaPaid = false;
        if (query->IsPaid()) {
            // The sources tapped by hand paid their part; the rest is paid from sources chosen
            // here, for the object and ability being paid for, as a payment not asked would be.
            CManaCost rest;
            // A cost covered in full by hand leaves an empty rest, so no further payment is tried
            // and nothing more is tapped.
            m_lastManaPaid = query->GetRest().IsEmpty() ||
                             CManaPayment::PayManaCost(*this, query->GetRest(), 0, &rest, query->GetObject(),
                                                       HeldAbility(query->GetObject(), query->GetPaidFor()));
            if (m_lastManaPaid) {
                // The total is the mana tapped by hand plus what the automatic part paid: two by
                // hand and one automatic give three.
                m_lastPaidMana = query->GetTappedMana();
                m_lastPaidMana.Add(rest);
            }
        }
        // This covers both an answer without payment and a rest that could not be paid. Either way
        // the sources tapped by hand are given back before the query goes.
        if (!m_lastManaPaid) query->UntapSources();
        return ReleaseManaQuery();
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

// ---- script methods -------------------------------------------------------------------------------

namespace {

// Looks at the first stack position only, so earlier arguments must be popped already. A value of
// another type stays on the stack and the fallback is returned.
bool popOptionalBool(IStack& stack, bool fallback)
{
    bool value = fallback;
    if (stack.Size() >= 1 && stack.IsBool(1)) stack.PopBool(value);
    return value;
}

// The running action's chest when it holds anything, else none (the player's own is used).
CDataChest* runningChest(const CDuel* duel)
{
    // An empty chest counts as none, which sends both the writing and the reading of answers to
    // the player's own chest.
    CDataChest* chest = duel ? duel->GetEffectContext().chest : nullptr;
    return chest && chest->Count() > 0 ? chest : nullptr;
}

} // namespace

// Opens a choice box for the running effect; the script then adds its answers. The argument is
// popped even without a duel, and a box that is already open makes the call do nothing.
int CPlayer::LuaBeginNewMultipleChoice(IStack& stack)
{
    const bool cancellable = popOptionalBool(stack, false);
    if (!m_duel) return 0;
    const DuelEffectContext& running = m_duel->GetEffectContext();
    StartMessageBoxQuery(cancellable, running.object, running.ability, runningChest(m_duel), MESSAGE_KIND_CHOICE);
    return 0;
}

int CPlayer::LuaBeginNewNumericalChoice(IStack& stack)
{
    const bool cancellable = popOptionalBool(stack, false);
    if (!m_duel) return 0;
    const DuelEffectContext& running = m_duel->GetEffectContext();
    // Like the multiple choice but with the number kind; the script adds no answers, and the
    // result is an amount.
    StartMessageBoxQuery(cancellable, running.object, running.ability, runningChest(m_duel), MESSAGE_KIND_NUMBER);
    return 0;
}

int CPlayer::LuaAddMultipleChoiceAnswer(IStack& stack)
{
    std::string key;
    stack.PopString(key);
    // The key is popped first, which moves the optional flag to the first position where
    // popOptionalBool looks. Without a flag the answer is enabled.
    const bool enabled = popOptionalBool(stack, true);
    AppendChoiceAnswer(key, enabled);
    return 0;
}

int CPlayer::LuaGetMultipleChoiceResult(IStack& stack)
{
    int32_t i = 0;
    // Without a number the first answer is returned. A script that passes 2 reads the third.
    if (stack.Size() >= 1 && stack.IsNumber(1)) stack.PopS32(i);
    // The chest is picked by the same test as when the box was opened, so the result is looked for
    // in the running chest first.
    const CDataChest* chest = runningChest(m_duel);
    stack.PushS32(chest ? chest->GetInt(CHEST_KEY_FIRST_ANSWER - i) : GetChoiceAnswer(i));
    return 1;
}

int CPlayer::LuaChooseColour(IStack& stack)
{
    std::string prompt;
    bool opponent = false;
    stack.PopString(prompt);
    // The flag is read after the prompt has been popped. Left out, it is false and the colour
    // query gets no opponent default.
    opponent = popOptionalBool(stack, false);
    if (!m_duel) return 0;
    const DuelEffectContext& running = m_duel->GetEffectContext();
    StartColourQuery(prompt, runningChest(m_duel), running.object, running.ability, opponent);
    return 0;
}

int CPlayer::LuaSetItemCount(IStack& stack)
{
    int32_t count = 0;
    stack.PopS32(count);
    // This also clears the prompts, so a script sets the count before it names any of them.
    ResetItemPrompts(count);
    return 0;
}

int CPlayer::LuaSetCustomQueryInstructionValue(IStack& stack)
{
    // The value is kept in the player until a script sets it again.
    stack.PopS32(m_customInstructionValue);
    return 0;
}

int CPlayer::LuaSetCustomQueryInstructionCardPtr(IStack& stack)
{
    // Calling it without an argument clears the card, as does passing nil, so an old one need not
    // linger.
    m_customInstructionCard = stack.Size() >= 1 ? qv_Lua_PopTableObjectOrNil<CObject>(stack) : nullptr;
    return 0;
}

} // namespace VOR
