// The target query: asking (prompts, limits, automation, candidates, forced, random and
// automatic answers, order, preselection, the computer's search), the choice, the commit into the
// answer chest, the re-check of chosen targets and the network default.
#include "rules/duel/TargetQuery.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace VOR {

namespace {

constexpr int32_t NET_LOCAL_AI = 2;
constexpr int32_t NET_REMOTE_AI = 3;
// Toughness value the lethal split in answerBySearch reads as 0, so an object carrying it needs no
// extra share.
constexpr int32_t NO_TOUGHNESS = -10000;

const char* const CHOOSE_TARGET_KEY = "ChooseTarget";
const char* const NOTHING_KEY = "CARD_QUERY_NOTHING_CAN_BE_CHOSEN";

// Copies the key in upper case and cuts it at PROMPT_SIZE - 1 characters. Filling the buffer with
// zeros first both ends the string and removes the tail of a longer earlier prompt. The cast to
// unsigned char matters because toupper is undefined for negative char values.
void copyPrompt(std::array<char, CQueryTarget::PROMPT_SIZE>& buffer, const std::string& key)
{
    buffer.fill('\0');
    const size_t length = std::min(key.size(), CQueryTarget::PROMPT_SIZE - 1);
    for (size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[i])));
}

// Falls back to the owner when the object has no controller, so the side test in orderCandidates
// still has a player to compare.
const CPlayer* controllerOf(const CObject& object)
{
    return object.GetController() ? object.GetController() : object.GetOwner();
}

int32_t convertedCost(const CObject& object)
{
    return object.GetCharacteristics().GetManaCost().GetConvertedTotal();
}

// What casting the object costs as the affordability pick reads it: a spell on the stack with X
// in its cost counts the X it was paid with once per X symbol.
int32_t affordabilityCost(const CObject& object)
{
    // With a converted total of 2, one X symbol and a paid X of 3 the result is 2 + 1 * 3 = 5;
    // with two X symbols it is 8. Off the stack, or without an integer under the paid-X key, the
    // plain converted total stands. A negative stored X counts as 0, so it cannot make the spell
    // cheaper.
    int32_t cost = convertedCost(object);
    const CDataChest* chest = object.GetDataChest();
    if (object.GetZone() != ZONE_STACK || !chest || chest->GetCompartmentKind(CHEST_KEY_PAID_X) != CHEST_INT) return cost;
    const int32_t symbols = object.GetCharacteristics().GetManaCost().GetSlot(MANA_X);
    return cost + symbols * std::max(chest->GetInt(CHEST_KEY_PAID_X), 0);
}

} // namespace

CQueryTarget::CQueryTarget() : m_filter(nullptr) {}

CQueryTarget::~CQueryTarget()
{
    // Without a duel no question was set up, so nothing has to be given back. The qualified name
    // makes it plain that a destructor runs this class's Reset and no override.
    if (m_duel) CQueryTarget::Reset();
}

IQueryPresentation& CQueryTarget::presentation() const { return pool()->GetPresentation(); }

// Returns the query to its unasked state. The choices go first because dropping them also takes
// the highlight off their objects.
void CQueryTarget::Reset()
{
    ClearChoices();
    CQueryBase::Reset();
    // Gives back the recorded reference ChooseTarget took on this chest. The pointer must be
    // cleared with it, or the next ChooseTarget would release the same reference a second time.
    if (m_answerChest) m_answerChest->ReleaseRecorded();
    m_answerChest = nullptr;
    m_given.clear();
    m_hasGiven = false;
    m_candidates.clear();
    m_preselection.clear();
    m_filter.Reset(nullptr);
    m_secondPlayer = nullptr;
    m_finished = false;
    m_flags = 0;
    m_minCount = -1;
    m_maxCount = -1;
    m_goBack = {false, false};
    m_goBackValue = 0;
}

// ---- going back -----------------------------------------------------------------------------------

void CQueryTarget::SetGoBackFlag(int32_t which, bool on)
{
    if (which == 0 || which == 1) m_goBack[size_t(which)] = on;
}

bool CQueryTarget::HasGoBackFlag(int32_t which) const { return (which == 0 || which == 1) && m_goBack[size_t(which)]; }

// Only flag 0 has a value attached, so clearing flag 1 leaves m_goBackValue alone.
void CQueryTarget::ClearGoBackFlag(int32_t which)
{
    if (which != 0 && which != 1) return;
    m_goBack[size_t(which)] = false;
    if (which == 0) m_goBackValue = 0;
}

bool CQueryTarget::GoBack()
{
    // Flag 0 wins when both are set. A call uses up one flag only, so with both set a second call
    // also returns true and a third returns false.
    const int32_t which = m_goBack[0] ? 0 : m_goBack[1] ? 1
                                                        : -1;
    if (which < 0) return false;
    ClearChoices();
    ClearGoBackFlag(which);
    return true;
}

// ---- asking -------------------------------------------------------------------------------------

void CQueryTarget::fillPrompts(const std::vector<std::string>& keys, int32_t count)
{
    // The buffers are emptied first, so prompts past the filled ones read as empty strings and not
    // as text of the previous question.
    for (auto& buffer : m_prompts) buffer.fill('\0');
    const bool plain = keys.empty() || (count == 1 && keys.front().empty());
    if (plain) {
        const int32_t filled = std::clamp(count, 0, PROMPT_COUNT);
        for (int32_t i = 0; i < filled; ++i) copyPrompt(m_prompts[size_t(i)], CHOOSE_TARGET_KEY);
    } else {
        // There are as many prompts as the larger of the key count and the target count, up to
        // PROMPT_COUNT. A missing or empty key repeats the first: keys A, empty, C with a count of
        // 2 fill three prompts A, A, C, and a single key A with a count of 3 fills A, A, A.
        const int32_t filled = std::min(std::max(static_cast<int32_t>(keys.size()), count), PROMPT_COUNT);
        for (int32_t i = 0; i < filled; ++i) {
            const std::string& key = size_t(i) < keys.size() && !keys[size_t(i)].empty() ? keys[size_t(i)] : keys.front();
            copyPrompt(m_prompts[size_t(i)], key);
        }
    }
    // Runs last so that a question with nothing to choose says so even when the caller supplied a
    // first prompt.
    if (count == 0) copyPrompt(m_prompts[0], NOTHING_KEY);
}

const char* CQueryTarget::GetPrompt(int32_t index) const
{
    // Clamped, so an index out of range gives the first or last prompt instead of reading past the
    // array.
    return m_prompts[size_t(std::clamp(index, 0, PROMPT_COUNT - 1))].data();
}

bool CQueryTarget::carryingOutDecision() const
{
    IQueryChooser* chooser = pool()->GetServices().chooser;
    return chooser && chooser->IsCarryingOutDecision(*m_duel);
}

// True for a computer player, in any duel copy, whoever the player is, and in the main duel while
// the chooser is carrying out a decision. The last case keeps the main duel on the same path as
// the copy in which the decision was found.
bool CQueryTarget::machineChooses() const
{
    return (m_player && m_player->IsComputer()) || !m_duel->IsMainDuel() || carryingOutDecision();
}

QueryChestRef CQueryTarget::chestReference() const
{
    // Ties the question to the target definition its answer chest belongs to. Without an answer
    // chest the reference keeps its default values.
    QueryChestRef reference;
    if (!m_answerChest) return reference;
    reference.first = m_answerChest->GetTargetDefinitionIndex();
    const CAbility* ability = m_answerChest->GetTargetDefinitionAbility();
    // The ability's place in the reference is the definition's second field: none without a first.
    reference.second = reference.first == -1 || !ability ? -1 : m_answerChest->GetPoolIndex();
    return reference;
}

// Decides whether a person gets to see a question that has nothing to choose. ChooseTarget then
// makes the question optional instead of ending it at once. Copies, computer players and network
// seats run by an AI are ruled out before the zones are looked at.
bool CQueryTarget::showAnyway() const
{
    if (!m_duel->IsMainDuel() || !m_player || m_player->IsComputer()) return false;
    if (isNetworkGameOfMainDuel()) {
        const int32_t slot = m_duel->GetServices().network->GetSlotKind(m_player->GetUniqueId());
        if (slot == NET_LOCAL_AI || slot == NET_REMOTE_AI) return false;
    }
    // A given list settles the matter alone; the filter's zone is not consulted.
    if (m_hasGiven) return !m_given.empty();
    const int32_t zone = m_filter.GetZone();
    const CPlayer* named = m_filter.GetZonePlayer();
    // Another player's hand or library is shown as soon as it holds a card, even if none of its
    // cards passes the filter.
    if (named && named != m_player && (zone == ZONE_HAND || zone == ZONE_LIBRARY)) {
        const std::vector<CObject*>* cards = named->GetZoneList(static_cast<ZoneNumber>(zone));
        if (cards && !cards->empty()) return true;
    }
    return zone == ZONE_LIBRARY && m_player->LocalOption40();
}

// Closes a question without a choice. One that may not be submitted becomes answered, any other
// becomes submitted, except that an optional one also becomes answered when optionalAnswers is
// set. ChooseTarget passes false for a count below 1 and true when no candidate was found.
void CQueryTarget::endWithNothing(bool optionalAnswers)
{
    if (!MayAnswerLocally()) return; // a remote player's query waits for the network
    if (!m_submittable || (optionalAnswers && HasFlag(TARGET_OPTIONAL))) markAnswered();
    else MarkSubmitted();
}

bool CQueryTarget::answerByAutomation()
{
    if (!m_duel->IsMainDuel() || !m_player) return false;
    IQueryAutomation* automation = pool()->GetServices().automation;
    if (!automation) return false;
    const int32_t seat = m_player->GetSeatIndex();
    const int32_t command = automation->CurrentCommand(seat);
    // COMMAND_ANSWER is left unconsumed here, because it names its target by index and so has to
    // wait until ChooseTarget has collected and ordered the candidates.
    if (command < 0 || command == IQueryAutomation::COMMAND_ANSWER) return false;
    automation->ConsumeCommand(seat);
    if (m_answerChest) m_answerChest->Clear();
    // Only these two commands ask for a player. If they yield none, the command's object is tried
    // instead, and with neither the question counts as submitted with an empty chest.
    const bool namesPlayer = command == IQueryAutomation::COMMAND_COLOUR || command == IQueryAutomation::COMMAND_PLAYER;
    CPlayer* player = namesPlayer ? automation->CommandPlayer(seat) : nullptr;
    CObject* object = player ? nullptr : automation->CommandObject(seat);
    if (!player && !object) {
        MarkSubmitted();
        return true;
    }
    if (m_answerChest) {
        if (player) m_answerChest->SetPlayerPtr(CHEST_KEY_NEW, player);
        else m_answerChest->SetCardPtr(CHEST_KEY_NEW, object);
    }
    markAnswered();
    return true;
}

// Compares object and player together. The same test keeps duplicates out while collecting and
// later checks the answers given to AnswerChoices, AnswerDistribution and Finish.
bool CQueryTarget::IsCandidate(const TargetItem& item) const
{
    return std::any_of(m_candidates.begin(), m_candidates.end(),
                       [&](const TargetCandidate& candidate) { return candidate.item == item; });
}

void CQueryTarget::addCandidate(const TargetItem& item)
{
    // The list holds no empty item and no item twice. dropCurrentHolder counts on this when it
    // takes two candidates to mean that one is left after the removal.
    if (item.IsEmpty() || IsCandidate(item)) return;
    // CompareForDisplay reads only the cached score, so it has to be refreshed before the sort.
    if (item.object) item.object->UpdateScore();
    m_candidates.push_back({item, false, false});
}

void CQueryTarget::collectCandidates()
{
    // Fills the list from the caller's given objects or, without a given list, from the filter.
    // Given objects are taken as they are, with neither a filter test nor the softened second
    // walk.
    m_candidates.clear();
    if (m_hasGiven) {
        for (CObject* object : m_given) addCandidate({object, nullptr});
        return;
    }
    CPlayer* actor = m_player;
    CObject* source = m_object;
    // The filter takes plain function pointers, so the lambdas inside capture nothing and get this
    // query through the data argument. The walk is a lambda itself because it may run twice.
    auto walk = [&]() {
        if (m_filter.GetFilterType() & FILTER_TYPE_PLAYERS) {
            m_filter.ForEachMatchingPlayer(
                [](CPlayer& player, void* data, int32_t) {
                    static_cast<CQueryTarget*>(data)->addCandidate({nullptr, &player});
                    return 0;
                },
                this, -1, source, actor);
        }
        m_filter.ForEachMatchingObject(
            [](CObject& object, void* data, int32_t) {
                static_cast<CQueryTarget*>(data)->addCandidate({&object, nullptr});
                return 0;
            },
            this, -1, source, actor);
        // A stack object the walk above already delivered is dropped by addCandidate, so the
        // overlap does no harm.
        m_filter.ForEachMatchingStackObject(
            [](CStackEntry& entry, void* data, int32_t) {
                static_cast<CQueryTarget*>(data)->addCandidate({entry.GetObject(), nullptr});
                return 0;
            },
            this, -1, source, actor);
    };
    walk();
    // A hint that keeps to one side is a preference, not a rule, when that side has nothing.
    if (m_candidates.empty() && !HasFlag(TARGET_OPTIONAL) && m_filter.IsHintRestrictive()) {
        // This changes the query's own filter, so the ordering and AreChoicesLegal afterwards work
        // with the softened hint too. Testing with the strict hint would refuse the very targets
        // this second walk lets in.
        m_filter.SoftenHint();
        walk();
    }
    dropCurrentHolder();
}

// Moving an Equipment onto the creature it already sits on does nothing for its mana, so a machine
// never weighs that target while another creature may take it. The search's copies and the main
// duel drop it alike, so a searched answer's index names the same creature in both.
void CQueryTarget::dropCurrentHolder()
{
    // At least two candidates are required, so removing the holder cannot empty the list and turn
    // a real choice into none.
    if (m_hasGiven || !m_object || m_candidates.size() < 2 || !machineChooses()) return;
    if (m_filter.GetHint() != HINT_ALLIED_ONLY || !m_object->IsEquipment()) return;
    const CObject* holder = m_object->GetParentObject();
    if (!holder || m_object->GetZone() != ZONE_BATTLEFIELD) return;
    std::erase_if(m_candidates, [holder](const TargetCandidate& candidate) { return candidate.item.object == holder; });
}

bool CQueryTarget::CompareByIdentity(const TargetCandidate& a, const TargetCandidate& b)
{
    if (a.item.object && b.item.object) return a.item.object->GetId() > b.item.object->GetId();
    if (a.item.player && b.item.player) return a.item.player->GetSeatIndex() > b.item.player->GetSeatIndex();
    return false;
}

// Order of the candidates: the preferred side first, then players before objects. On the preferred
// side the higher life or score leads, on the other side the lower. With a hint for the asker's
// own side, own creatures scoring 5 and 8 and opposing ones scoring 3 and 9 come out as 8, 5, 3,
// 9. Without marks everything counts as not preferred and runs from low to high.
bool CQueryTarget::CompareForDisplay(const TargetCandidate& a, const TargetCandidate& b, bool combat)
{
    if (a.preferred != b.preferred) return a.preferred;
    const bool aPlayer = a.item.player != nullptr;
    const bool bPlayer = b.item.player != nullptr;
    if (aPlayer != bPlayer) return aPlayer;
    // Differing marks have already returned, so exactly one of these two is true from here on.
    const bool bothPreferred = a.preferred && b.preferred;
    const bool neitherPreferred = !a.preferred && !b.preferred;
    if (aPlayer) {
        const int32_t lifeA = a.item.player->GetLifeTotal();
        const int32_t lifeB = b.item.player->GetLifeTotal();
        if (lifeA != lifeB) {
            if (bothPreferred) return lifeA > lifeB;
            if (neitherPreferred) return lifeA < lifeB;
        }
        return a.item.player->GetSeatIndex() > b.item.player->GetSeatIndex();
    }
    const CObject& x = *a.item.object;
    const CObject& y = *b.item.object;
    // In the main duel's combat phase, objects with a combat state from 1 to 3 come ahead of the
    // others on their side, whatever their scores.
    if (combat) {
        const bool xFights = x.GetCombatState() >= 1 && x.GetCombatState() <= 3;
        const bool yFights = y.GetCombatState() >= 1 && y.GetCombatState() <= 3;
        if (xFights != yFights) return xFights;
    }
    if (x.GetCachedScore() != y.GetCachedScore()) {
        if (bothPreferred) return x.GetCachedScore() > y.GetCachedScore();
        if (neitherPreferred) return x.GetCachedScore() < y.GetCachedScore();
    }
    // Ids break ties so that equal scores still give one fixed order.
    return x.GetId() > y.GetId();
}

// Objects come before players. Among objects those not affordable lead, dearest first, followed by
// the affordable ones, cheapest first. With 4 mana available, costs of 2, 3, 6 and 7 are ordered
// 7, 6, 2, 3.
bool CQueryTarget::CompareByAffordability(const TargetCandidate& a, const TargetCandidate& b)
{
    const bool aObject = a.item.object != nullptr;
    const bool bObject = b.item.object != nullptr;
    if (aObject != bObject) return aObject;
    // Two players compare as equal, so the stable sort keeps them in the order they were
    // collected.
    if (!aObject) return false;
    if (a.affordable != b.affordable) return !a.affordable;
    const int32_t costA = convertedCost(*a.item.object);
    const int32_t costB = convertedCost(*b.item.object);
    if (costA != costB) return a.affordable ? costA < costB : costA > costB;
    return a.item.object->GetId() > b.item.object->GetId();
}

void CQueryTarget::orderCandidates()
{
    const bool combat = m_duel->IsMainDuel() && m_duel->GetTurnStructure().GetPhase() == PHASE_COMBAT;
    auto display = [combat](const TargetCandidate& a, const TargetCandidate& b) { return CompareForDisplay(a, b, combat); };
    const bool human = m_player && (m_player->GetKind() == PLAYER_KIND_LOCAL_HUMAN || m_player->GetKind() == PLAYER_KIND_REMOTE_HUMAN);
    // A presentation that orders by identity overrides hints and scores, but only for human
    // players in the main duel; copies keep the display order.
    if (human && m_duel->IsMainDuel() && presentation().OrdersTargetsByIdentity()) {
        std::stable_sort(m_candidates.begin(), m_candidates.end(), &CompareByIdentity);
        return;
    }
    const int32_t hint = m_filter.GetHint();
    // Given lists and filters without a hint have no preferred side, so no marks are set and the
    // plain display order applies.
    if (m_hasGiven || hint == HINT_NONE) {
        std::stable_sort(m_candidates.begin(), m_candidates.end(), display);
        return;
    }
    const bool allied = hint == HINT_ALLIED_ONLY || hint == HINT_ALLIED;
    for (TargetCandidate& candidate : m_candidates) {
        // A player candidate is its own side; an object belongs to its controller, or to its owner
        // without one. Only the asking player counts as the allied side here, so a teammate's
        // things fall on the other side.
        const CPlayer* side = candidate.item.player ? candidate.item.player : controllerOf(*candidate.item.object);
        candidate.preferred = allied ? side == m_player : side != m_player;
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(), display);
    // The marks only carry the side into this sort and go back to false, the value addCandidate
    // gave them.
    for (TargetCandidate& candidate : m_candidates) candidate.preferred = false;
}

// What the target's sort definition put in the duel's sorter: the candidates it weighs come first
// for a machine's choice, heaviest first; the others keep their order behind them.
void CQueryTarget::orderBySorter()
{
    const std::vector<TargetSorterEntry>& entries = m_duel->GetTargetSorter().GetEntries();
    // Without sorter entries the display order stays untouched.
    if (entries.empty()) return;
    auto weightOf = [&entries](const TargetItem& item) -> std::optional<int32_t> {
        // The first entry naming the item decides, so later entries for the same item have no
        // effect. No weight at all is kept apart from a weight of 0, because even a zero or
        // negative weight ranks ahead of an unweighed candidate.
        for (const TargetSorterEntry& entry : entries)
            if (entry.Names(item.object, item.player)) return entry.second;
        return std::nullopt;
    };
    // The weights are looked up once here rather than in the comparison, which would search the
    // entries again for each pair.
    std::vector<std::pair<std::optional<int32_t>, TargetCandidate>> weighed;
    weighed.reserve(m_candidates.size());
    for (const TargetCandidate& candidate : m_candidates) weighed.emplace_back(weightOf(candidate.item), candidate);
    // Candidates A, B, C, D with weights of 2 for B and 7 for D become D, B, A, C. Equal weights
    // and unweighed candidates compare as equal, so the stable sort leaves them in display order.
    std::stable_sort(weighed.begin(), weighed.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
        return a.first.has_value() && *a.first > *b.first;
    });
    for (size_t i = 0; i < weighed.size(); ++i) m_candidates[i] = weighed[i].second;
}

// Takes the first candidates of the final order, so it has to run after the sorting.
// AnswerOnTimeout later commits this list when the player did not answer.
void CQueryTarget::preselect()
{
    m_preselection.clear();
    if (m_candidates.empty()) return;
    if (HasFlag(TARGET_DISTRIBUTE)) {
        // For a distribution m_minCount is the amount to share out, and all of it starts on the
        // first candidate.
        m_preselection.emplace_back(m_candidates.front().item, m_minCount);
        return;
    }
    // A limit of -1 is raised to 0 before the cast; as a size_t it would become a huge number and
    // select the whole list.
    const size_t take = std::min(m_candidates.size(), static_cast<size_t>(std::max(m_minCount, 0)));
    for (size_t i = 0; i < take; ++i) m_preselection.emplace_back(m_candidates[i].item, 0);
}

void CQueryTarget::storeItem(int32_t key, const TargetItem& item, int32_t amount)
{
    if (!m_answerChest) return;
    if (item.object) m_answerChest->SetCardPtr(key, item.object);
    else m_answerChest->SetPlayerPtr(key, item.player);
    // An amount of 0 means that the caller has none to store, and the compartment's assignment is
    // not set.
    if (amount > 0 && m_answerChest->GetAssignment(key) != amount) m_answerChest->SetAssignment(key, amount);
}

void CQueryTarget::storeAll()
{
    if (!m_answerChest) return;
    for (size_t i = 0; i < m_candidates.size(); ++i) storeItem(static_cast<int32_t>(i), m_candidates[i].item, 0);
}

// Decides whether a copy puts the question to the chooser. In either of the two no-choice states
// that happens only during a replay, at depth 1 or more, and only while no target question is on
// the duel's choice list.
bool CQueryTarget::ShouldSearchAnswer() const
{
    if (!m_duel || m_duel->IsMainDuel()) return false;
    IQueryChooser* chooser = pool()->GetServices().chooser;
    if (!chooser) return false;
    const int32_t state = chooser->SearchState(*m_duel);
    if (state != IQueryChooser::SEARCH_STATE_NO_CHOICE_A && state != IQueryChooser::SEARCH_STATE_NO_CHOICE_B) return true;
    return chooser->ReplayDepth(*m_duel) >= 1 &&
           !m_duel->FindChoiceEntry(MakeQuestionReference(QUERY_TARGET, nullptr));
}

// Turns the number of the alternative the chooser wants tried into a set of targets. Alternatives
// count from 1 and walk through windows of k neighbouring candidates. For optional and distributed
// questions k shrinks by one after each full round of m alternatives.
bool CQueryTarget::answerBySearch()
{
    if (!ShouldSearchAnswer()) return false;
    IQueryChooser& chooser = *pool()->GetServices().chooser;
    const QueryChestRef reference = chestReference();
    QueryDecision* decision = chooser.Choose(*m_duel, MakeQuestionReference(QUERY_TARGET, &reference), *this);
    // No decision object means that there is nothing to vary, so all candidates are stored.
    if (!decision) {
        storeAll();
        markAnswered();
        return true;
    }
    decision->chosen.clear();
    const int32_t m = static_cast<int32_t>(m_candidates.size());
    const int32_t n = std::max(decision->alternative, 1);
    const bool spread = HasFlag(TARGET_OPTIONAL) || HasFlag(TARGET_DISTRIBUTE);
    // With 3 candidates and a count of 2 in an optional question, alternatives 1 to 3 give the
    // places 0 1, 1 2 and 2 0, alternatives 4 to 6 give 0, 1 and 2 alone, and alternative 7 gives
    // k = 0, the empty answer. Otherwise k stays at m_minCount and only the starting place moves.
    const int32_t k = spread ? m_minCount - (n - 1) / std::max(m, 1) : m_minCount;
    if (m_answerChest) m_answerChest->Clear();
    // The empty answer is the end of the numbering, so the decision is handed back. Leaving here
    // also keeps the modulo below from dividing by zero.
    if (k < 1 || m == 0) {
        chooser.HandBack(*m_duel, decision);
        markAnswered();
        return true;
    }
    // Each of the k targets gets 1, and this is what remains to be shared out on top.
    int32_t left = m_minCount - k;
    for (int32_t j = 0; j < k; ++j) {
        const int32_t index = (n - 1 + j) % m;
        const TargetItem& item = m_candidates[size_t(index)].item;
        int32_t amount = 0;
        if (HasFlag(TARGET_DISTRIBUTE)) {
            int32_t extra = 0;
            if (j == k - 1) {
                // The last target takes the whole rest, so the shares add up to m_minCount. For 4
                // to share among 2 candidates, alternative 5 gives k = 2 and left = 2: the first
                // gets 1 + 1, the second 1 + 1.
                extra = left;
            } else if (HasFlag(TARGET_LETHAL_DISTRIBUTION)) {
                int32_t lethal = 0;
                if (item.object) {
                    const int32_t toughness = item.object->GetCharacteristics().GetToughness();
                    // Damage already marked lowers what is needed, and an object damaged beyond
                    // its toughness needs 0 rather than a negative amount.
                    lethal = std::max((toughness == NO_TOUGHNESS ? 0 : toughness) - item.object->GetDamage(), 0);
                } else {
                    lethal = item.player->GetLifeTotal();
                }
                extra = left >= lethal ? lethal : 0;
            } else {
                extra = (m_minCount - k) / k;
            }
            left -= extra;
            amount = 1 + extra;
        }
        storeItem(j, item, amount);
        // What is recorded is the place in the ordered candidate list, not the object. A change to
        // collecting or ordering therefore changes what a recorded answer means.
        decision->chosen.push_back(index);
    }
    // Recognises the final alternative. A fixed-size choice ends when the window covers the whole
    // list or starts at the last candidate; a distribution ends when the whole amount lies on the
    // last candidate. An optional choice without distribution ends at the empty answer above.
    // TARGET_AI_FIRST_FINAL makes whichever alternative is tried the final one.
    const bool last = (!spread && (m == k || m == n)) ||
                      (HasFlag(TARGET_DISTRIBUTE) && k == 1 && (n - 1) % m == m - 1) || HasFlag(TARGET_AI_FIRST_FINAL);
    if (last) chooser.HandBack(*m_duel, decision);
    markAnswered();
    return true;
}

// The answer of a machine asked without a source object. It marks what the player's available mana
// would pay for, sorts by CompareByAffordability and takes the first m_maxCount candidates without
// a search or a queued question.
void CQueryTarget::answerAffordable()
{
    CManaCost available;
    if (m_player) CCostPlan::CountAvailableMana(*m_player, available, false);
    const int32_t total = std::max(available.GetConvertedTotal(), 0);
    for (TargetCandidate& candidate : m_candidates) {
        // Players have no cost; they stay unmarked and sort behind the objects.
        if (!candidate.item.object) continue;
        const CObject& object = *candidate.item.object;
        candidate.affordable = total >= affordabilityCost(object);
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(), &CompareByAffordability);
    if (m_answerChest) {
        const size_t take = std::min(m_candidates.size(), static_cast<size_t>(std::max(m_maxCount, 0)));
        for (size_t i = 0; i < take; ++i) storeItem(static_cast<int32_t>(i), m_candidates[i].item, 0);
    }
    markAnswered();
}

// Sets up the question and carries it as far as it can go at once. Each early return leaves it
// answered, submitted or waiting for a remote player; only a question that passes all of them is
// queued for the machine or shown to the local player. The order matters: limits need the flags,
// candidates need the filter, and preselection and search need the final order.
void CQueryTarget::ChooseTarget(CDuel& duel, const TargetQueryRequest& request)
{
    // 1-2: context and prompts.
    SetContext(&duel, request.player, request.source, request.ability);
    m_secondPlayer = request.secondPlayer;
    fillPrompts(request.prompts, request.count);
    ClearChoices();
    m_candidates.clear();
    m_preselection.clear();
    SetCancellable(request.cancellable);

    // 3: who may submit early.
    m_submittable = request.submittable && !(request.source && request.source->IsNoSubmit());
    // In a network game a person whose participant stage is already past STAGE_LOCKED may no
    // longer submit early. AI seats are exempt.
    if (m_submittable && isNetworkGameOfMainDuel() && m_player) {
        const int32_t slot = duel.GetServices().network->GetSlotKind(m_player->GetUniqueId());
        IQueryNetwork* network = pool()->GetServices().network;
        if (slot != NET_LOCAL_AI && slot != NET_REMOTE_AI && network && network->HasParticipant(*m_player) &&
            network->ParticipantStage(*m_player) > IQueryNetwork::STAGE_LOCKED)
            m_submittable = false;
    }

    // 4-7: options, filter, given list, pending entry, chests.
    m_flags = request.flags;
    if (request.filter) m_filter = *request.filter;
    else m_filter.Reset(&duel);
    // A filter that came without a duel is replaced by an empty one bound to this duel. The may
    // option and the filter type are still read from the request.
    if (!m_filter.GetDuel()) m_filter.Reset(&duel);
    if (request.filter && request.filter->GetMay()) m_flags |= TARGET_OPTIONAL;
    // The pointer decides, not the content: an empty given list means no candidates, not a return
    // to the filter.
    m_hasGiven = request.given != nullptr;
    m_given.clear();
    if (request.given)
        for (CObject* object : *request.given)
            if (object) m_given.push_back(object);
    addPending();
    m_finished = false;
    m_filterType = request.filter ? request.filter->GetFilterType() : FILTER_TYPE_OBJECTS;
    // The previous question's chest is released before the pointer is overwritten, since nothing
    // else here remembers it.
    if (m_answerChest) m_answerChest->ReleaseRecorded();
    m_answerChest = request.answer;
    if (m_answerChest) {
        // Held until Reset or the next ChooseTarget releases it.
        m_answerChest->AddRecordedRef();
        if (!HasFlag(TARGET_KEEP_EXISTING)) m_answerChest->Clear();
    }

    // 8-9: limits, and nothing to choose.
    const bool shown = showAnyway();
    if (HasFlag(TARGET_ALL)) {
        // The real limits are set once the candidates are counted.
        m_minCount = m_maxCount = -1;
    } else {
        m_minCount = m_maxCount = request.count;
        if (request.count < 1) {
            if (!shown) {
                endWithNothing(false);
                return;
            }
            // Nothing can be picked, so the person must be able to close the question without a
            // choice.
            m_flags |= TARGET_OPTIONAL;
        }
    }

    // 10: an automation script driving the seat names the answer.
    if (answerByAutomation()) return;

    // 11-13: candidates and whether there is a real choice.
    collectCandidates();
    const int32_t found = static_cast<int32_t>(m_candidates.size());
    if (HasFlag(TARGET_ALL)) {
        m_minCount = m_maxCount = found;
        if (found == 0) {
            // A remote player's question stays open even without candidates, because its answer
            // has to arrive over the network.
            const bool waitsForNetwork = isNetworkGameOfMainDuel() && (!m_player || !m_player->IsLocal());
            if (!waitsForNetwork) markAnswered();
            return;
        }
    }
    // A count of 2 with 3 candidates is a choice; with 2 candidates it is not. A distribution is
    // one from the first candidate on.
    const bool realChoice = request.count < found || (HasFlag(TARGET_DISTRIBUTE) && found >= 1);
    if (!realChoice) {
        // Lowers the minimum to what exists: with a count of 3 and one candidate, picking that one
        // is enough to finish. The maximum stays as requested.
        m_minCount = found;
        if (found == 0 && (request.count != 0 || HasFlag(TARGET_ALL))) {
            if (!shown) {
                endWithNothing(true);
                return;
            }
            m_flags |= TARGET_OPTIONAL;
        }
        // 14: a forced choice that a machine (or a player who lets the rules choose) makes at once.
        const bool automatic = machineChooses() || m_filter.GetAutomaticChoice();
        // Optional questions are kept out because choosing fewer is still a decision, and
        // TARGET_KEEP_EXISTING because storeAll would overwrite what the chest holds. A target
        // question already on the duel's choice list also prevents the shortcut.
        if (!HasFlag(TARGET_OPTIONAL) && !HasFlag(TARGET_KEEP_EXISTING) && automatic &&
            !duel.FindChoiceEntry(MakeQuestionReference(QUERY_TARGET, nullptr))) {
            storeAll();
            markAnswered();
            AnswerOnTimeout();
            return;
        }
    }

    // 15: at random.
    if (HasFlag(TARGET_RANDOM) && !HasFlag(TARGET_KEEP_EXISTING) && found > 0) {
        // The number is drawn before the player's kind is looked at, so the draw also happens
        // where a remote player's answer is awaited. One candidate is stored, whatever the count.
        const int32_t pick = duel.RandomBetween(0, found - 1);
        const int32_t kind = m_player ? m_player->GetKind() : PLAYER_KIND_LOCAL_HUMAN;
        if (kind == PLAYER_KIND_LOCAL_HUMAN || kind == PLAYER_KIND_COMPUTER) {
            storeItem(0, m_candidates[size_t(pick)].item, 0);
            markAnswered();
        }
        return;
    }

    // 16: order; a computer without a source object takes the affordable pick instead (24).
    const bool humanOnMain = m_player && !m_player->IsComputer() && duel.IsMainDuel() && !carryingOutDecision();
    if (!m_object && !humanOnMain) {
        answerAffordable();
        return;
    }
    orderCandidates();
    // Must follow orderCandidates: the sorter's stable sort keeps the display order among
    // candidates of equal or no weight.
    if (machineChooses()) orderBySorter();

    // 17: a tutorial script's answer.
    if (isAutomated(IQueryAutomation::COMMAND_ANSWER)) {
        IQueryAutomation& automation = *pool()->GetServices().automation;
        const int32_t index = automation.AnswerIndex(m_player->GetSeatIndex(), found);
        if (m_answerChest) m_answerChest->Clear();
        // An index outside the list leaves the chest empty, and the question still counts as
        // answered.
        if (index >= 0 && index < found) {
            // The one named target gets the full m_minCount as its amount, which for a
            // distribution is the whole sum.
            storeItem(0, m_candidates[size_t(index)].item, m_minCount);
            automation.NoteChosenTarget(m_player->GetSeatIndex(), m_candidates[size_t(index)].item.object,
                                        m_candidates[size_t(index)].item.player);
        }
        markAnswered();
        return;
    }

    // 18: what is shown chosen at first.
    preselect();

    // 19-20: the computer opponent's search answers in its copies.
    if (answerBySearch()) return;

    // 21: a computer's question waits on its list.
    if (machineChooses()) {
        // Reached by a computer in the main duel and by copies whose chooser did not take the
        // question. A remote person's question is neither queued nor shown here.
        const QueryChestRef reference = chestReference();
        queueQuestion(MakeQuestionReference(QUERY_TARGET, &reference));
    } else if (m_player && m_player->IsLocal() && duel.IsMainDuel()) {
        presentation().ShowQuery(*this);
    }

    // 22-23.
    notifyNetworkTimers();
    AnswerOnTimeout();
}

// ---- the choice ---------------------------------------------------------------------------------

bool CQueryTarget::CanSubmit() const
{
    // One pick is enough for a distribution because Complete gives the undistributed rest to the
    // last item picked.
    if (HasFlag(TARGET_DISTRIBUTE)) return !m_chosen.empty();
    return HasFlag(TARGET_OPTIONAL) || HasFlag(TARGET_SUBMITTABLE);
}

// Accepts any object, even one picked before, since repeated picks are how a distribution builds
// up shares. Whether it is a candidate is tested in Finish.
void CQueryTarget::AddChoice(CObject* object)
{
    if (!object) return;
    m_chosen.push_back({object, nullptr});
    object->SetHighlight(2);
}

void CQueryTarget::AddPlayerChoice(CPlayer* player)
{
    if (player) m_chosen.push_back({nullptr, player});
}

bool CQueryTarget::IsChosen(const CObject* object) const
{
    // In a distribution nothing reports as chosen, as an object already picked may be picked again
    // for a larger share.
    if (!object || HasFlag(TARGET_DISTRIBUTE)) return false;
    return std::any_of(m_chosen.begin(), m_chosen.end(), [&](const TargetItem& item) { return item.object == object; });
}

bool CQueryTarget::IsPlayerChosen(const CPlayer* player) const
{
    if (!player || HasFlag(TARGET_DISTRIBUTE)) return false;
    return std::any_of(m_chosen.begin(), m_chosen.end(), [&](const TargetItem& item) { return item.player == player; });
}

// Removes one pick, the earliest of that object, and lowers the highlight by one step instead of
// clearing it, so other picks of the same object keep theirs.
void CQueryTarget::RemoveChoice(const CObject* object)
{
    auto found = std::find_if(m_chosen.begin(), m_chosen.end(), [&](const TargetItem& item) { return item.object == object; });
    if (found == m_chosen.end()) return;
    if (found->object && found->object->GetHighlight() > 0) found->object->SetHighlight(found->object->GetHighlight() - 1);
    m_chosen.erase(found);
}

void CQueryTarget::RemoveLastChoice(bool lowerHighlight)
{
    if (m_chosen.empty()) return;
    CObject* object = m_chosen.back().object;
    if (lowerHighlight && object && object->GetHighlight() > 0) object->SetHighlight(object->GetHighlight() - 1);
    m_chosen.pop_back();
}

void CQueryTarget::ClearChoices()
{
    for (const TargetItem& item : m_chosen)
        if (item.object) item.object->SetHighlight(0);
    m_chosen.clear();
}

// Commits the picks to the answer chest under the keys 0, 1, 2 and so on. It checks neither
// candidates nor limits, which is left to Finish, AnswerChoices and AnswerDistribution. A second
// call does nothing.
void CQueryTarget::Complete()
{
    if (IsAnswered()) return;
    if (!HasFlag(TARGET_DISTRIBUTE) || HasFlag(TARGET_KEEP_EXISTING)) {
        // When existing content is kept, it is overwritten only by at least as many picks as the
        // chest holds; with fewer, the chest stays as it was.
        const bool enough = !HasFlag(TARGET_KEEP_EXISTING) ||
                            (m_answerChest && static_cast<int32_t>(m_chosen.size()) >= m_answerChest->Count());
        if (enough && m_answerChest) {
            for (size_t i = 0; i < m_chosen.size(); ++i) {
                const int32_t key = static_cast<int32_t>(i);
                // The amount is read before the item is stored and put back if storing changed it,
                // so a replaced target inherits the share its key had.
                const int32_t amount = m_answerChest->GetAssignment(key);
                storeItem(key, m_chosen[i], 0);
                if (m_answerChest->GetAssignment(key) != amount) m_answerChest->SetAssignment(key, amount);
            }
        }
    } else if (m_answerChest) {
        // Each distinct item once, with how often it was chosen; the last one chosen also takes
        // what is left of the amount.
        const int32_t remaining = m_minCount - static_cast<int32_t>(m_chosen.size());
        const TargetItem last = m_chosen.empty() ? TargetItem{} : m_chosen.back();
        std::vector<std::pair<TargetItem, int32_t>> merged;
        // With 5 to share and the picks A, B, A, two are left over and A was last: merging gives A
        // 2 and B 1, and the rest makes A 4, so the stored amounts add up to 5.
        for (const TargetItem& item : m_chosen) {
            auto found = std::find_if(merged.begin(), merged.end(), [&](const auto& entry) { return entry.first == item; });
            if (found == merged.end()) merged.emplace_back(item, 1);
            else ++found->second;
        }
        int32_t key = 0;
        for (auto& [item, amount] : merged) {
            if (item == last && remaining > 0) amount += remaining;
            storeItem(key++, item, amount);
        }
    }
    ClearChoices();
    m_answered = true;
}

// Takes a whole answer at once. All checks come before ClearChoices, so a refused answer leaves
// the current picks and highlights untouched. Distributions go through AnswerDistribution instead.
bool CQueryTarget::AnswerChoices(const std::vector<TargetItem>& items)
{
    if (!m_duel || IsAnswered() || IsCancelled() || HasFlag(TARGET_DISTRIBUTE)) return false;
    // An optional or submittable question accepts even an empty list.
    const int32_t least = HasFlag(TARGET_OPTIONAL) || HasFlag(TARGET_SUBMITTABLE) ? 0 : m_minCount;
    const int32_t size = static_cast<int32_t>(items.size());
    if (size < least || size > m_maxCount) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!IsCandidate(items[i])) return false;
        for (size_t j = 0; j < i; ++j)
            if (items[j] == items[i]) return false;
    }
    ClearChoices();
    for (const TargetItem& item : items) {
        if (item.object) AddChoice(item.object);
        else AddPlayerChoice(item.player);
    }
    Complete();
    return true;
}

bool CQueryTarget::AnswerDistribution(const std::vector<std::pair<TargetItem, int32_t>>& shares)
{
    if (!m_duel || IsAnswered() || IsCancelled() || !HasFlag(TARGET_DISTRIBUTE) || shares.empty()) return false;
    // Summed in 64 bits so that several large shares cannot overflow and slip under the limit.
    int64_t total = 0;
    for (size_t i = 0; i < shares.size(); ++i) {
        if (shares[i].second < 1 || !IsCandidate(shares[i].first)) return false;
        for (size_t j = 0; j < i; ++j)
            if (shares[j].first == shares[i].first) return false;
        total += shares[i].second;
    }
    // Less than the full amount is accepted. With 5 to share, A 2 and B 1 become the picks A, A,
    // B, and Complete raises B to 3.
    if (total > m_minCount) return false;
    ClearChoices();
    // Each share is that many picks; the commit gives the last item what is left.
    for (const auto& [item, amount] : shares)
        for (int32_t i = 0; i < amount; ++i) m_chosen.push_back(item);
    // Highlights each object once, apart from the loop that repeats picks.
    for (const auto& [item, amount] : shares)
        if (item.object) item.object->SetHighlight(2);
    Complete();
    return true;
}

// Ends picking one by one. AddChoice and AddPlayerChoice take anything, so the candidate test and
// the limits are applied here; on false the picks stay and the player can go on.
bool CQueryTarget::Finish()
{
    if (!m_duel || IsAnswered() || IsCancelled()) return false;
    for (const TargetItem& item : m_chosen)
        if (!IsCandidate(item)) return false;
    const int32_t size = static_cast<int32_t>(m_chosen.size());
    if (HasFlag(TARGET_DISTRIBUTE)) {
        if (size < 1 || size > m_minCount) return false;
    } else {
        if (size > m_maxCount) return false;
        // Too few picks pass only if the question may be submitted early or is optional.
        if (size < m_minCount && !CanSubmit()) return false;
    }
    Complete();
    return true;
}

// Tests stored targets again by the question's present filter. Compartments of other kinds and
// those whose pointer reads null are passed over, so a chest without targets counts as legal,
// while a missing chest does not.
bool CQueryTarget::AreChoicesLegal(const CDataChest* chest) const
{
    if (!chest) return false;
    for (int32_t n = 0;; ++n) {
        int32_t key = 0;
        if (!chest->GetNthKey(n, key)) break;
        const int32_t kind = chest->GetCompartmentKind(key);
        if (kind != CHEST_CARD && kind != CHEST_PLAYER) continue;
        CObject* object = kind == CHEST_CARD ? chest->GetCardPtr(key) : nullptr;
        CPlayer* player = kind == CHEST_PLAYER ? chest->GetPlayerPtr(key) : nullptr;
        if (!object && !player) continue;
        if (m_hasGiven) {
            // Given objects were never filtered, so membership in the list is their test, and a
            // player can never pass it.
            if (!object || std::find(m_given.begin(), m_given.end(), object) == m_given.end()) return false;
            continue;
        }
        if (!m_filter.Test(object, player, m_object, m_player, nullptr)) return false;
    }
    return true;
}

// ---- the network default ------------------------------------------------------------------------

bool CQueryTarget::AnswerOnTimeout()
{
    // Does nothing until the timeout is due, which is why ChooseTarget can call it at the end of
    // asking.
    if (!isTimeoutDue()) return false;
    if (!HasFlag(TARGET_OPTIONAL) && !HasFlag(TARGET_SUBMITTABLE) && m_answerChest) {
        int32_t key = 0;
        for (const auto& [item, amount] : m_preselection) {
            // Compartments already holding the expected kind are kept and only gaps are filled.
            // With two targets needed and a card under key 0 only, the second preselected item
            // goes to key 1. The key advances either way, so it stays in step with the
            // preselection.
            const int32_t kind = m_answerChest->GetCompartmentKind(key);
            const int32_t wanted = item.object ? CHEST_CARD : CHEST_PLAYER;
            if (kind != wanted) storeItem(key, item, amount);
            ++key;
        }
    }
    // Unfinished picks are dropped, not committed; for a required target the preselection above
    // stands in for them.
    ClearChoices();
    markAnswered();
    presentation().CloseQueryBoxes();
    return true;
}

} // namespace VOR
