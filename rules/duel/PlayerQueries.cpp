// The player's side of the queries: admission, opening the target and choose-item queries, the
// target step of casting and activating, the per-frame service that works off answered and
// cancelled queries, the computer's answers, and dropping everything.
#include "rules/duel/Player.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

namespace {

// Flags a target record gives its query (the record's bits are the query's own).
constexpr uint32_t RECORD_QUERY_FLAGS = TARGET_OPTIONAL | TARGET_RANDOM | TARGET_ALL | TARGET_DISTRIBUTE |
                                        TARGET_LETHAL_DISTRIBUTION;

} // namespace

// ---- admission ----------------------------------------------------------------------------------

bool CPlayer::MayOpenQuery() const
{
    if (!m_duel || IsOutOfTheGame()) return false;
    if (m_team && m_team->IsEliminated()) return false;
    return !(m_duel->IsMainDuel() && m_duel->IsGameOver());
}

bool CPlayer::AutoChooses() const
{
    if (!m_duel) return false;
    if (!m_duel->IsMainDuel() || IsComputer()) return true;
    return UsesSimpleTargeting();
}

bool CPlayer::CanCancelDecision(const ICardAbility* ability, const CObject* object) const
{
    if (!ability || ability->IsTriggered()) return false;
    if (!m_duel) return true;
    CStack& stack = m_duel->GetStack();
    if (!stack.IsResolving()) return true;
    const CStackEntry* resolving = stack.GetEntryBeingResolved();
    if (!resolving) return true;
    if (resolving->GetKind() != STACK_ENTRY_SPELL && resolving->GetKind() != STACK_ENTRY_ABILITY) return false;
    // Backing out of something the resolution itself asks would leave it half done.
    return resolving->GetObject() != object;
}

// ---- prompts ------------------------------------------------------------------------------------

void CPlayer::ResetItemPrompts(int32_t count)
{
    m_itemCount = count;
    m_itemPrompts.clear();
}

void CPlayer::SetItemPrompt(int32_t index, const std::string& key)
{
    if (index < 0 || index >= CQueryTarget::PROMPT_COUNT) return;
    if (m_itemPrompts.size() <= size_t(index)) m_itemPrompts.resize(size_t(index) + 1);
    m_itemPrompts[size_t(index)] = key;
}

// ---- opening ------------------------------------------------------------------------------------

bool CPlayer::StartTargetQuery(const TargetQueryRequest& request, bool startAnew)
{
    if (!MayOpenQuery() || m_querySlots.GetTargetQuery()) return false;
    TargetQueryRequest asked = request;
    asked.player = this;
    CFilter marked(m_duel);
    if (request.filter && startAnew && AutoChooses()) {
        marked = *request.filter;
        marked.SetAutomaticChoice(true);
        asked.filter = &marked;
    }
    CQueryTarget* query = m_duel->GetQueryPool().AcquireTargetQuery();
    m_querySlots.SetTargetQuery(query);
    query->ChooseTarget(*m_duel, asked);
    UpdateTargetQuery();
    return true;
}

TargetAskResult CPlayer::AskForTargets(CAbility& ability, const AbilityTargetRecord& record, CObject* source,
                                       CDataChest& decisionChest, const CFilter& filter, int32_t count, bool newTargets,
                                       bool cancellable)
{
    if (!m_duel) return TARGETS_UNAVAILABLE;
    CDataChest* compartment = decisionChest.GetTargets(record.compartment);
    if (newTargets) count = compartment ? compartment->Count() : 0;
    if (count < 1) return TARGETS_NOTHING_TO_ASK;

    ResetItemPrompts(count);
    if (!record.tag.empty()) SetItemPrompt(0, record.tag);
    if (!compartment || !newTargets) compartment = decisionChest.MakeTargets(record.compartment);
    if (!compartment) return TARGETS_UNAVAILABLE;
    if (!record.notTargeted) {
        CAbility* owner = record.definition == -1 ? nullptr : &ability;
        if (compartment->GetTargetDefinitionIndex() != record.definition || compartment->GetTargetDefinitionAbility() != owner)
            compartment->AttachTargetDefinition(owner, record.definition);
    }

    CFilter asked = filter;
    if (!record.notTargeted) asked.SetCheckTargeting(true);
    if (AutoChooses() && !newTargets) asked.SetAutomaticChoice(true);
    uint32_t flags = record.flags & RECORD_QUERY_FLAGS;
    if (newTargets) {
        flags &= ~(TARGET_DISTRIBUTE | TARGET_LETHAL_DISTRIBUTION);
        flags |= TARGET_OPTIONAL | TARGET_KEEP_EXISTING;
        if (asked.CountUpTo(count, source, this) < count) return TARGETS_UNAVAILABLE;
    }
    m_duel->GetTargetSorter().Clear();

    TargetQueryRequest request;
    request.source = source;
    request.ability = &ability.GetDeclared();
    request.filter = &asked;
    request.answer = compartment;
    request.count = count;
    request.prompts = m_itemPrompts;
    request.flags = flags;
    request.cancellable = cancellable && !newTargets;
    return StartTargetQuery(request, !newTargets) ? TARGETS_ASKED : TARGETS_UNAVAILABLE;
}

CQueryTarget* CPlayer::StartChooseItemQuery(const std::vector<CObject*>& objects, CFilter* filter, uint32_t flags)
{
    if (!m_duel || IsOutOfTheGame() || (m_team && m_team->IsEliminated()) || m_querySlots.GetChooseItemQuery())
        return nullptr;
    if (filter) filter->SetZone(ZONE_HAND, this);
    CDataChest* chest = GetDataChest();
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

std::vector<CObject*> CPlayer::GetChosenItems()
{
    std::vector<CObject*> chosen;
    const CDataChest* chest = FindDataChest();
    const CDataChest* list = chest ? chest->GetTargets(CHOOSE_ITEM_KEY) : nullptr;
    if (!list) return chosen;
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
    if (IsComputer() || !m_duel->IsMainDuel()) AnswerForComputer();
    UpdateTargetQuery();
    UpdateChooseItemQuery();
}

void CPlayer::UpdateTargetQuery()
{
    CQueryTarget* query = m_querySlots.GetTargetQuery();
    if (!query || !m_duel) return;
    if (m_duel->IsMainDuel() && m_duel->IsGameOver()) query->ForceCancel();
    if (query->IsCancelled()) {
        CObject* source = query->GetObject();
        ReleaseTargetQuery();
        if (source && source == GetFrontSource()) m_decisionQueue.CancelFront();
        return;
    }
    if (query->IsSubmitted() && !query->IsAnswered()) query->Complete();
    if (query->IsAnswered()) {
        ReleaseTargetQuery();
        return;
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

void CPlayer::UpdateChooseItemQuery()
{
    CQueryTarget* query = m_querySlots.GetChooseItemQuery();
    if (!query || !m_duel) return;
    if (m_duel->IsMainDuel() && m_duel->IsGameOver() && !query->IsAnswered()) query->Complete();
    if (query->IsCancelled()) {
        CObject* source = query->GetObject();
        ReleaseItemQuery();
        if (source && source == GetFrontSource()) m_decisionQueue.CancelFront();
        return;
    }
    if (query->IsSubmitted() && !query->IsAnswered()) query->Complete();
    if (query->IsAnswered()) {
        ReleaseItemQuery();
        return;
    }
    if (m_kind == PLAYER_KIND_LOCAL_HUMAN) query->AnswerOnTimeout();
}

void CPlayer::ReleaseTargetQuery()
{
    if (CQueryTarget* query = m_querySlots.GetTargetQuery()) {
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

void CPlayer::CancelQueries()
{
    if (!m_duel) return;
    CQueryPool& pool = m_duel->GetQueryPool();
    ReleaseTargetQuery();
    ReleaseItemQuery();
    for (CQueryBase* query : std::initializer_list<CQueryBase*>{m_querySlots.GetColourQuery(),
                                                                m_querySlots.GetMessageBoxQuery(),
                                                                m_querySlots.GetManaQuery()})
        pool.Release(query);
    while (!m_decisionQueue.IsEmpty()) PopFrontDecision();
}

// ---- the computer's answers ---------------------------------------------------------------------

void CPlayer::AnswerForComputer()
{
    if (!m_duel) return;
    const std::vector<CQueryBase*>& questions = m_querySlots.GetQueuedQuestions();
    if (questions.empty()) return;
    CQueryBase* query = questions.front();
    if (query->IsAnswered()) return;
    const bool main = m_duel->IsMainDuel();
    const float now = main ? m_duel->GetServices().shell->GameClockSeconds() : 0.0f;
    const ChoiceEntry* recorded = m_duel->FindChoiceEntry(query->GetQueuedReference());
    if (!recorded) {
        if (main && now - query->GetQueuedTime() <= COMPUTER_ANSWER_SECONDS) return;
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
        if (recorded) {
            for (int32_t index : recorded->answer)
                if (index >= 0 && size_t(index) < target->GetCandidates().size())
                    items.push_back(target->GetCandidates()[size_t(index)].item);
        }
        bool done = recorded && target->AnswerChoices(items);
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
    if (recorded) m_duel->RemoveChoiceEntry(query->GetQueuedReference(), false);
    m_querySlots.RemoveQueuedQuestion(query);
}

} // namespace VOR
