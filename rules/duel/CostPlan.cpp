// Cost plans: what the costs of a play or activation are, whether they can be paid, how large X
// may be, and paying them entry by entry.
#include "rules/duel/CostPlan.h"

#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"

#include <algorithm>
#include <array>

namespace VOR {

namespace {

// A creature that came under its controller's control this turn, without haste, cannot pay a
// tap or untap cost with its own tapping.
bool IsSummoningSick(const CObject& object)
{
    // Only creatures are held back; a land or artifact that is not a creature passes at once.
    // countAvailableMana uses the same test to leave such creatures out as mana sources.
    return object.HasCardType(CARD_TYPE_CREATURE) && object.IsSummoningSick() &&
           !object.GetCharacteristics().HasCharacteristic(CHARACTERISTIC_HASTE);
}

int32_t HandSize(const CPlayer& player) { return static_cast<int32_t>(player.GetHand().size()); }

// The objects a chosen-item cost could take, by its kind's constraints.
int32_t CountChoosable(int32_t kind, const CObject* object, CPlayer& player)
{
    switch (kind) {
    case COST_KIND_DISCARD:
    case COST_KIND_REVEAL:
        // An object cannot be discarded or revealed to pay its own chosen cost, so it is taken off
        // the hand count when it lies there: seven cards with the object among them leave six.
        // BuildChoiceFilter excludes it from the actual choice in the same way.
        return HandSize(player) - (object && object->GetZone() == ZONE_HAND && object->GetOwner() == &player ? 1 : 0);
    case COST_KIND_TAP:
    case COST_KIND_UNTAP:
    case COST_KIND_SACRIFICE: {
        CDuel* duel = player.GetDuel();
        const std::vector<CObject*>* battlefield = duel ? duel->GetDuelZone(ZONE_BATTLEFIELD) : nullptr;
        if (!battlefield) return 0;
        return static_cast<int32_t>(std::count_if(battlefield->begin(), battlefield->end(), [&](const CObject* o) {
            // These are the conditions BuildChoiceFilter puts into the real choice: control for
            // all three kinds, untapped for a tap cost, tapped for an untap cost.
            if (o->GetController() != &player) return false;
            if (kind == COST_KIND_TAP) return !o->IsTapped();
            if (kind == COST_KIND_UNTAP) return o->IsTapped();
            return true;
        }));
    }
    default: return 0;
    }
}

const ScriptChunkHolder* Prerequisite(const AbilityCost& entry, CObject* object, const CAbility** ability)
{
    *ability = object ? object->FindAbility(entry.ability) : nullptr;
    // The ability goes back through the out parameter because the caller needs it to run the
    // script. A non-null result implies that the ability was found, so testing the result is
    // enough.
    return *ability ? (*ability)->GetCostPrerequisite(entry) : nullptr;
}

} // namespace

// ---- setting up -----------------------------------------------------------------------------------

void CCostPlan::SetUp(CPlayer* player, CObject* object, const CAbility* ability, const CManaCost* available)
{
    // A payment under way keeps its state. Pay clears m_started when it is done or refused, and
    // only then can the plan be set up again.
    if (m_started) return;
    m_player = player;
    m_object = object;
    m_ability = ability;
    m_available.Clear();
    // Records whether the mana came from the caller. A given amount has no sources to tap, so
    // manaPayable and MaxX then go by the count alone.
    m_availableGiven = available != nullptr;
    if (available) m_available = *available;
    else if (player) CountAvailableMana(*player, m_available, false);
    m_increases.Clear();
    m_reductions.Clear();
    m_collections.clear();
    // Base mana, increases and reductions are all emptied here, so they have to be set after SetUp
    // and before the first question or payment.
    m_baseMana.Clear();
    m_x = 0;
    m_manaToPay.Clear();
    m_prepared.Clear();
    m_collection = m_entry = 0;
    m_asked = false;
    m_refused = false;
}

bool CCostPlan::AddCollection(const CCostCollection& collection, int32_t count)
{
    // Collections are kept by address and must outlive their use by the plan. A count of 3 stores
    // the same pointer three times, and each one is a cost of its own. A started plan takes no
    // more, since Pay is walking the list by index.
    if (m_started) return false;
    for (int32_t i = 0; i < count; ++i) m_collections.push_back(&collection);
    return true;
}

// ---- questions ------------------------------------------------------------------------------------

bool CCostPlan::CanPayEntry(const AbilityCost& entry, CManaCost* manaToPay, CPlayer* player, CObject* object, int32_t times)
{
    if (!player) return false;
    // A count below 1 is read as 1, here as in PayEntry, so that the question and the payment
    // speak of the same multiple.
    const int32_t t = std::max(times, 1);
    if (entry.appliesToSelf) {
        if (!object) return false;
        const int32_t zone = object->GetZone();
        switch (entry.kind) {
        case COST_KIND_DISCARD:
        case COST_KIND_REVEAL: return zone == ZONE_HAND;
        case COST_KIND_TAP: return zone == ZONE_BATTLEFIELD && !object->IsTapped() && !IsSummoningSick(*object);
        case COST_KIND_UNTAP: return zone == ZONE_BATTLEFIELD && object->IsTapped() && !IsSummoningSick(*object);
        case COST_KIND_SACRIFICE: return zone == ZONE_BATTLEFIELD && object->GetController() == player;
        case COST_KIND_RETURN_TO_HAND: return zone != ZONE_HAND;
        case COST_KIND_EXILE: return zone != ZONE_EXILE;
        case COST_KIND_ADD_COUNTERS: return !object->GetCharacteristics().HasCharacteristic(CObject::CANT_HAVE_COUNTERS);
        // The whole payment must fit at once: amount 2 taken 3 times needs 6 counters on the
        // object.
        case COST_KIND_REMOVE_COUNTERS: return object->GetCounterCount(entry.counterType) >= t * entry.amount;
        default: return false; // Mana, Life, Generic and random discards are never "self"
        }
    }
    if (entry.definition >= 0) {
        // An up-to cost can be met with no items, so it is payable even when nothing matches.
        if (entry.flags & COUNT_UP_TO) return true;
        if (!object) return CountChoosable(entry.kind, object, *player) >= t * entry.itemCount;
        // This is the object's own working filter, taken by reference. BuildChoiceFilter clears
        // and refills it, so anything it held before the question is lost.
        CFilter& filter = object->GetFilter();
        BuildChoiceFilter(entry, filter, object, *player);
        const int32_t wanted = t * entry.itemCount;
        return filter.CountUpTo(wanted, object, player) >= wanted;
    }
    switch (entry.kind) {
    case COST_KIND_MANA:
        // Mana is only summed here. Whether it can be paid is decided for all entries together in
        // manaPayable; judged one at a time, two entries of 2 mana would both pass with 3
        // available.
        if (manaToPay) manaToPay->Add(entry.variableManaCost && object ? object->GetCharacteristics().GetManaCost() : entry.manaCost);
        return true;
    case COST_KIND_LIFE: return player->GetLifeTotal() >= t * entry.amount;
    case COST_KIND_DISCARD:
    case COST_KIND_DISCARD_AT_RANDOM:
    case COST_KIND_REVEAL:
        if (entry.flags & COUNT_UP_TO) return true;
        // Asking as a discard gives all three hand costs the same count, with the object itself
        // left out.
        return CountChoosable(COST_KIND_DISCARD, object, *player) >= t * entry.itemCount;
    case COST_KIND_GENERIC: {
        const CAbility* ability = nullptr;
        const ScriptChunkHolder* prerequisite = Prerequisite(entry, object, &ability);
        // The order of the tests matters: ability may be null unless a prerequisite was found. A
        // generic cost without a prerequisite script is not payable.
        return prerequisite && prerequisite->HasScript() && ability->RunCondition(*prerequisite, player, nullptr);
    }
    default: return false;
    }
}

void CCostPlan::startManaToPay()
{
    // Every question starts the sum afresh, so asking twice does not count the entries twice. The
    // same member holds the running debt of a started payment, so a question asked while Pay is
    // waiting would overwrite it.
    m_manaToPay.Clear();
    if (!m_noBaseMana) m_manaToPay = m_baseMana;
}

bool CCostPlan::entriesPayable()
{
    // Stops at the first entry that cannot be paid, which leaves m_manaToPay with only part of the
    // sum. CanPay does not look at it in that case.
    for (const CCostCollection* collection : m_collections)
        for (const std::unique_ptr<AbilityCost>& entry : *collection)
            if (!CanPayEntry(*entry, &m_manaToPay, m_player, m_object, 1)) return false;
    return true;
}

bool CCostPlan::manaPayable() const
{
    // Works on a copy, so the sum stays free of increases and reductions and can be judged again.
    // Increases go in first, so that reductions also work against the mana they add.
    CManaCost owed = m_manaToPay;
    owed.Add(m_increases);
    owed.Subtract(m_reductions);
    // The count adds every colour a source of several could make, while a tap makes one of them:
    // the player's own sources answer by the ways they can be tapped together.
    // The count is never below what a way of tapping makes, so it answers every refusal.
    if (!CManaCost::CanPay(nullptr, owed, m_available, nullptr)) return false;
    return m_availableGiven || !m_player || CManaPayment::CanPayFromSources(*m_player, owed);
}

bool CCostPlan::CanPay()
{
    startManaToPay();
    // The order is needed: entriesPayable fills the sum that manaPayable judges.
    return entriesPayable() && manaPayable();
}

bool CCostPlan::CanPayWithCopies(const CCostCollection& collection, int32_t count)
{
    if (m_started) return false;
    // The copies are added for one question and cut off again by restoring the old length, so the
    // list of costs is the same afterwards.
    const size_t before = m_collections.size();
    AddCollection(collection, count);
    const bool payable = CanPay();
    m_collections.resize(before);
    return payable;
}

bool CCostPlan::HasEnoughMana()
{
    startManaToPay();
    // Compares totals only and ignores colours and all other costs: three red mana count as enough
    // for three white. A true answer therefore does not mean that CanPay agrees.
    for (const CCostCollection* collection : m_collections) m_manaToPay.Add(collection->GetManaCost());
    CManaCost owed = m_manaToPay;
    owed.Add(m_increases);
    owed.Subtract(m_reductions);
    return m_available.GetConvertedTotal() >= owed.GetConvertedTotal();
}

int32_t CCostPlan::MaxTimes(const AbilityCost& entry, CObject* object, CPlayer* player)
{
    if (entry.appliesToSelf) {
        // Adding counters has no ceiling, removing them is bounded by those present, and any other
        // cost paid with the object itself cannot scale, so it gives 0.
        if (entry.kind == COST_KIND_ADD_COUNTERS) return UNLIMITED_TIMES;
        if (entry.kind == COST_KIND_REMOVE_COUNTERS) return object ? object->GetCounterCount(entry.counterType) : 0;
        return 0;
    }
    if (!player) return 0;
    if (entry.kind == COST_KIND_LIFE) return std::max(player->GetLifeTotal(), 0);
    if (entry.definition >= 0 && object) {
        CFilter& filter = object->GetFilter();
        BuildChoiceFilter(entry, filter, object, *player);
        // The full count is needed because the number itself is the answer, where CanPayEntry only
        // asks whether there are enough.
        return filter.Count(object, player);
    }
    return std::max(CountChoosable(entry.kind, object, *player), 0);
}

int32_t CCostPlan::MaxX()
{
    startManaToPay();
    // Each cost that grows with X can only lower the limit, so the smallest maximum wins. The flag
    // tells a limit not yet set from a real limit of 0.
    bool limited = false;
    int32_t limit = 0;
    auto lower = [&](int32_t value) {
        if (!limited || value < limit) limit = value;
        limited = true;
    };
    for (const CCostCollection* collection : m_collections) {
        for (const std::unique_ptr<AbilityCost>& entry : *collection) {
            const bool byX = entry->variableItemCount || entry->variableAmount;
            // Fixed mana is summed on the way, so that an X in the mana cost is later measured
            // against what remains.
            if (entry->kind == COST_KIND_MANA && !byX) m_manaToPay.Add(entry->manaCost);
            if (!byX) continue;
            // MaxTimes counts single objects: with 7 to choose from and 2 needed per X, the
            // division below rounds down to 3.
            int32_t times = MaxTimes(*entry, m_object, m_player);
            // An amount per X: X is at most the times the whole amount fits.
            if (entry->variableItemCount && entry->itemCount > 1) times /= entry->itemCount;
            lower(times);
        }
    }
    // Mana could only lower the limit further, so the search over sources is spared.
    if (limited && limit == 0) return 0;
    const int32_t symbols = m_manaToPay.GetSlot(MANA_X);
    if (symbols > 0) {
        CManaCost owed = m_manaToPay;
        owed.Add(m_increases);
        // What remains after the rest of the cost is shared among the X symbols: 10 available, 1
        // of reduction and 3 owed leave 8, and two symbols make X at most 4.
        const int32_t rest = m_available.GetConvertedTotal() + m_reductions.GetConvertedTotal() - owed.GetConvertedTotal();
        lower(rest / symbols);
        // The count adds every colour a source of several could make, while a tap makes one of
        // them: the total can promise an X that no way of tapping the player's sources pays, and
        // the cast would be refused at payment. Step down to the largest X they pay.
        if (!m_availableGiven && m_player) {
            // The X symbols are exchanged for generic mana of the value being tried, as Pay does
            // it: two symbols with X at 3 add 6.
            owed.ClearSlot(MANA_X);
            owed.Subtract(m_reductions);
            // Ends at the first value the sources can pay. If none down to 1 works the limit ends
            // at 0, which is returned without being tried.
            for (; limit > 0; --limit) {
                CManaCost withX = owed;
                withX.AddToSlot(MANA_GENERIC, std::min(symbols * limit, 255));
                if (CManaPayment::CanPayFromSources(*m_player, withX)) break;
            }
        }
    }
    // A plan in which nothing depends on X answers 0, not an unlimited value.
    return limited ? limit : 0;
}

std::wstring CCostPlan::ManaText(const CCostCollection* collection, int32_t count)
{
    startManaToPay();
    for (const CCostCollection* c : m_collections) m_manaToPay.Add(c->GetManaCost());
    // The extra collection is counted into the text only and is not added to the plan.
    if (collection)
        for (int32_t i = 0; i < count; ++i) m_manaToPay.Add(collection->GetManaCost());
    CManaCost shown = m_manaToPay;
    shown.Add(m_increases);
    shown.Subtract(m_reductions);
    return shown.ToText();
}

// ---- paying ---------------------------------------------------------------------------------------

bool CCostPlan::PayEntry(const AbilityCost& entry, CDataChest* chest, int32_t times)
{
    // A false result has two meanings, a question still open or a refusal, and m_refused tells Pay
    // which one it is.
    int32_t t = std::max(times, 1);
    int32_t count = entry.itemCount;
    int32_t amount = entry.amount;
    const int32_t x = chest ? chest->GetInt(PAID_X_KEY) : 0;
    if (entry.variableItemCount) {
        // An X of 0 costs nothing, so the entry counts as paid. A call without a chest ends here
        // too, since x is then 0.
        if (x < 1) return true;
        count = x;
    }
    if (entry.variableAmount) {
        if (x < 1) return true;
        amount = x;
    }
    CObject* object = m_object;
    CPlayer* player = m_player;
    if (entry.kind == COST_KIND_GENERIC) {
        // The script's actions are run and the entry counts as paid whatever they do; refusing a
        // generic cost is the task of the prerequisite in CanPayEntry.
        const CAbility* ability = object ? object->FindAbility(entry.ability) : nullptr;
        if (ability) ability->RunCostActions(entry, player, chest);
        return true;
    }
    if (entry.appliesToSelf) {
        if (!object) return true;
        switch (entry.kind) {
        case COST_KIND_DISCARD: object->Discard(); break;
        case COST_KIND_TAP: object->Tap(); break;
        case COST_KIND_UNTAP: object->Untap(); break;
        case COST_KIND_SACRIFICE: object->Sacrifice(player); break;
        case COST_KIND_RETURN_TO_HAND: object->ReturnToOwnersHand(); break;
        case COST_KIND_EXILE: object->Exile(); break;
        case COST_KIND_REVEAL: object->RevealTo(CObject::VISIBLE_TO_ALL); break;
        case COST_KIND_ADD_COUNTERS: object->AddCounters(entry.counterType, t * amount); break;
        case COST_KIND_REMOVE_COUNTERS: object->RemoveCounters(entry.counterType, t * amount); break;
        default: break;
        }
        return true;
    }
    switch (entry.kind) {
    case COST_KIND_MANA:
        // This only adds to the debt. Pay settles the sum of all mana entries in one go after the
        // last entry.
        for (int32_t i = 0; i < t; ++i)
            m_manaToPay.Add(entry.variableManaCost && object ? object->GetCharacteristics().GetManaCost() : entry.manaCost);
        return true;
    case COST_KIND_LIFE:
        if (player) player->LoseLife(t * amount);
        return true;
    case COST_KIND_DISCARD_AT_RANDOM:
        // The hand is measured again in each round because a discard is expected to shorten it,
        // and the loop ends early once no card is left.
        for (int32_t i = 0; player && i < t * count && !player->GetHand().empty(); ++i) {
            CDuel* duel = player->GetDuel();
            const int32_t last = static_cast<int32_t>(player->GetHand().size()) - 1;
            // Without a duel there is no random source and the first card is taken. The clamp
            // below keeps the index inside the hand whatever number comes back.
            const int32_t pick = duel ? duel->RandomBetween(0, last) : 0;
            player->GetHand()[size_t(std::clamp(pick, 0, last))]->Discard();
        }
        return true;
    case COST_KIND_NONE: return true; // refused before payment: CanPayEntry answers false
    // All multiples are asked for in a single choice: 2 items taken 3 times make one question for
    // 6.
    default: return payChosen(entry, chest, t * count);
    }
}

void CCostPlan::BuildChoiceFilter(const AbilityCost& entry, CFilter& filter, CObject* object, CPlayer& player)
{
    // The definition script fills its effect source's working filter, as a target definition does.
    CFilter& working = object ? object->GetFilter() : filter;
    // The filter is reused from one question to the next, so conditions of an earlier cost have to
    // go first.
    working.Clear();
    const CAbility* ability = object ? object->FindAbility(entry.ability) : nullptr;
    CDuel* duel = player.GetDuel();
    if (ability && duel && entry.definition >= 0) {
        auto it = ability->GetCostDefinitions().find(entry.definition);
        if (it != ability->GetCostDefinitions().end() && it->second.HasScript()) {
            // The chest is borrowed from the duel's scratch store for this one run of the script
            // and has to be handed back with Release.
            CDataChest* scratch = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
            scratch->SetCardPtr(-1011, object);
            ability->RunAction(it->second, &player, scratch);
            scratch->Release();
        }
    }
    FilterElementParams params;
    // Zone and control are set after the script has run, so for these kinds they hold whatever the
    // script put into the filter.
    switch (entry.kind) {
    case COST_KIND_DISCARD:
    case COST_KIND_REVEAL:
        working.SetZone(ZONE_HAND, &player);
        if (object) {
            params.op = OP_NOT;
            params.object = object;
            working.GetRoot().AddElementWithParams(FILTER_CARD_INSTANCE, params);
        }
        break;
    case COST_KIND_TAP:
    case COST_KIND_UNTAP:
    case COST_KIND_SACRIFICE:
        working.SetZone(ZONE_BATTLEFIELD);
        params.op = OP_EQUALS;
        params.player = &player;
        working.GetRoot().AddElementWithParams(FILTER_CONTROLLER, params);
        if (entry.kind != COST_KIND_SACRIFICE) {
            FilterElementParams tapped;
            // Untapping needs tapped permanents, so the condition is true for an untap cost and
            // false for a tap cost.
            tapped.wanted = entry.kind == COST_KIND_UNTAP;
            working.GetRoot().AddElementWithParams(FILTER_IS_TAPPED, tapped);
        }
        break;
    default: break;
    }
    // With an object the work was done in its own filter and is copied out to the caller's. When
    // the caller passed that same filter, as CanPayEntry does, there is nothing to copy.
    if (&working != &filter) filter = working;
}

// The items of a cost: asked for on the first pass, acted on once the answer is in.
bool CCostPlan::payChosen(const AbilityCost& entry, CDataChest* chest, int32_t items)
{
    CPlayer* player = m_player;
    CObject* object = m_object;
    CDuel* duel = player ? player->GetDuel() : nullptr;
    if (!duel || !chest || items < 1) {
        // Zero items count as paid. Without a duel or chest there is nowhere to ask the question
        // or keep the answer, so the cost is refused.
        m_refused = !duel || !chest;
        return !m_refused;
    }
    if (!m_asked) {
        CFilter filter(duel);
        BuildChoiceFilter(entry, filter, object, *player);
        // The answer list lives in the payment chest under the entry's compartment, where the
        // second pass, perhaps in a later call of Pay, looks it up again. The caller must
        // therefore pass the same chest each time.
        CDataChest* list = chest->MakeTargets(entry.compartment);
        if (!list) {
            m_refused = true;
            return false;
        }
        const CAbility* ability = object ? object->FindAbility(entry.ability) : m_ability;
        TargetQueryRequest request;
        request.source = object;
        request.ability = ability ? &ability->GetDeclared() : nullptr;
        request.filter = &filter;
        request.answer = list;
        request.count = items;
        request.prompts.assign(size_t(std::min(items, CQueryTarget::PROMPT_COUNT)), entry.queryTag);
        request.flags = entry.flags & (TARGET_OPTIONAL | TARGET_ALL);
        request.cancellable = player->CanCancelDecision(request.ability, object);
        if (!player->StartTargetQuery(request, true)) {
            m_refused = true;
            return false;
        }
        // Returning false with m_refused unset makes Pay report that it is waiting. The next call
        // comes back to this entry, skips the question because of this flag and reads the answer.
        m_asked = true;
        // A query answered on the spot (a forced choice) lets the entry be paid in the same call.
        if (duel->GetQueryPool().HasPendingQueries()) return false;
    }
    m_asked = false;
    CDataChest* list = chest->GetTargets(entry.compartment);
    std::vector<CObject*> chosen;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (CObject* item = list->GetNthCardPtr(i)) chosen.push_back(item);
    // Null items were left out above and count as not chosen. With 2 wanted and 1 chosen the cost
    // is refused, unless it is an up-to cost.
    if (static_cast<int32_t>(chosen.size()) < items && !(entry.flags & COUNT_UP_TO)) {
        // Backed out of, or fewer chosen than the cost takes: it is not paid.
        m_refused = true;
        return false;
    }
    // Nothing is moved until the number has been checked, so a refused choice leaves its own items
    // where they were.
    for (CObject* item : chosen) {
        switch (entry.kind) {
        case COST_KIND_DISCARD: item->Discard(); break;
        case COST_KIND_TAP: item->Tap(); break;
        case COST_KIND_UNTAP: item->Untap(); break;
        case COST_KIND_SACRIFICE: item->Sacrifice(player); break;
        case COST_KIND_RETURN_TO_HAND: item->ReturnToOwnersHand(); break;
        case COST_KIND_EXILE: item->Exile(); break;
        case COST_KIND_REVEAL: item->RevealTo(CObject::VISIBLE_TO_ALL); break;
        case COST_KIND_ADD_COUNTERS: item->AddCounters(entry.counterType, m_x > 0 && entry.variableAmount ? m_x : entry.amount); break;
        case COST_KIND_REMOVE_COUNTERS:
            item->RemoveCounters(entry.counterType, m_x > 0 && entry.variableAmount ? m_x : entry.amount);
            break;
        default: break;
        }
    }
    return true;
}

CostPayProgress CCostPlan::GetProgress() const
{
    // Only the position and flags are saved. The mana owed is left out because Pay works it out
    // again from the entries already passed.
    CostPayProgress progress;
    progress.started = m_started;
    progress.collection = static_cast<uint32_t>(m_collection);
    progress.entry = static_cast<uint32_t>(m_entry);
    progress.asked = m_asked;
    progress.manaAsked = m_manaAsked;
    return progress;
}

void CCostPlan::RestoreProgress(const CostPayProgress& progress)
{
    if (!progress.started) return;
    m_started = true;
    // Makes the next Pay rebuild the mana debt once. The indexes fit only if the plan has been
    // given the same collections in the same order as the one that was saved.
    m_resumed = true;
    m_collection = progress.collection;
    m_entry = progress.entry;
    m_asked = progress.asked;
    m_manaAsked = progress.manaAsked;
    m_refused = false;
}

int32_t CCostPlan::Pay(PaymentRecord* record, CDataChest* chest, int32_t times)
{
    CDuel* duel = m_player ? m_player->GetDuel() : nullptr;
    // Pay is called again and again until it stops answering PAY_WAITING. As long as a query is
    // open in the duel, nothing moves on.
    if (duel && duel->GetQueryPool().HasPendingQueries()) return PAY_WAITING;
    if (!m_started) {
        m_started = true;
        m_collection = m_entry = 0;
        m_asked = false;
        m_manaAsked = false;
        m_refused = false;
        startManaToPay();
    } else if (m_resumed) {
        // The mana entries already passed are owed again by the rebuilt plan.
        m_resumed = false;
        startManaToPay();
        // Stopped at collection 1, entry 2, this adds the mana of all of collection 0 and of
        // entries 0 and 1 of collection 1. The entry at the stop is left out, because PayEntry has
        // yet to handle it.
        for (size_t c = 0; c <= m_collection && c < m_collections.size(); ++c) {
            const CCostCollection& collection = *m_collections[c];
            const size_t end = c < m_collection ? collection.size() : std::min(m_entry, collection.size());
            for (size_t e = 0; e < end; ++e) {
                const AbilityCost& entry = *collection[e];
                // Other costs were carried out before the interruption and must not happen a
                // second time.
                if (entry.kind != COST_KIND_MANA || entry.appliesToSelf) continue;
                for (int32_t i = 0; i < std::max(times, 1); ++i)
                    m_manaToPay.Add(entry.variableManaCost && m_object ? m_object->GetCharacteristics().GetManaCost()
                                                                       : entry.manaCost);
            }
        }
    }
    // The indexes are members, so a call after a wait goes on at the same entry and those before
    // it are not paid twice. Once all entries are through, later calls fall straight to the mana
    // below.
    for (; m_collection < m_collections.size(); ++m_collection, m_entry = 0) {
        const CCostCollection& collection = *m_collections[m_collection];
        for (; m_entry < collection.size(); ++m_entry) {
            if (!PayEntry(*collection[m_entry], chest, times)) {
                if (!m_refused) return PAY_WAITING;
                // Ends the payment, so that the plan can be set up or started anew. Entries
                // already carried out are not taken back here.
                m_started = false;
                return PAY_REFUSED;
            }
            m_asked = false;
        }
    }
    // The total is worked out on a copy, because a wait for the mana answer leads through here
    // again and must find the same debt.
    CManaCost mana = m_manaToPay;
    const int32_t symbols = mana.GetSlot(MANA_X);
    mana.ClearSlot(MANA_X);
    // The symbols give way to generic mana: two of them with X at 4 add 8, and the amount is
    // capped at 255.
    if (symbols > 0 && m_x > 0) mana.AddToSlot(MANA_GENERIC, std::min(symbols * m_x, 255));
    mana.Add(m_increases);
    mana.Subtract(m_reductions);
    CManaCost paid;
    const int32_t manaPaid = payMana(mana, paid);
    // On a refusal payMana has already ended the payment; on a wait the plan stays started.
    if (manaPaid != PAY_DONE) return manaPaid;
    if (record) {
        *record = PaymentRecord();
        record->whitePaid = paid.GetSlot(MANA_WHITE);
        record->bluePaid = paid.GetSlot(MANA_BLUE);
        record->blackPaid = paid.GetSlot(MANA_BLACK);
        record->redPaid = paid.GetSlot(MANA_RED);
        record->greenPaid = paid.GetSlot(MANA_GREEN);
        record->colourlessPaid = paid.GetSlot(MANA_GENERIC);
        record->paidX = static_cast<uint16_t>(m_x & 0xFFFF);
        for (const CCostCollection* collection : m_collections) {
            const CCardAbility* owner = collection->GetOwner();
            // A cost added several times is counted each time, so a multikicker collection added
            // three times raises kickerCount by 3. The cast kind is read only from utility
            // abilities.
            const int32_t kind = owner && owner->kind == ABILITY_UTILITY ? owner->castKind : 0;
            if (kind == CAST_KIND_KICKER || kind == CAST_KIND_MULTIKICKER) ++record->kickerCount;
            else if (kind == CAST_KIND_REPLICATE) ++record->replicateCount;
            else if (kind == CAST_KIND_FLASHBACK) ++record->flashbackCount;
            else if (kind == CAST_KIND_BUYBACK) ++record->buybackCount;
        }
    }
    m_started = false;
    return PAY_DONE;
}

// The mana of a started payment: a person who pays by hand and has a real choice of sources is
// asked, and the plan waits for the answer; everyone else pays from sources chosen here.
int32_t CCostPlan::payMana(const CManaCost& mana, CManaCost& paid)
{
    paid.Clear();
    // Reductions can leave nothing to pay, and then no query is opened.
    if (mana.IsEmpty()) {
        m_manaAsked = false;
        return PAY_DONE;
    }
    if (!m_player || m_player->IsOutOfTheGame()) {
        m_started = m_manaAsked = false;
        return PAY_REFUSED;
    }
    if (m_manaAsked) {
        // The query was answered (and paid from the chosen sources) or cancelled and released.
        if (m_player->GetQuerySlots().GetManaQuery()) return PAY_WAITING;
        m_manaAsked = false;
        // The query is gone by now, so the player's record of the last payment is what tells a
        // paid one from a cancelled one.
        if (!m_player->WasLastManaPaid()) {
            m_started = false;
            return PAY_REFUSED;
        }
        paid = m_player->GetLastPaidMana();
        return PAY_DONE;
    }
    // A duel copy (the computer's search) never asks.
    const CDuel* duel = m_player->GetDuel();
    // StartManaQuery stands last because it opens a query, which must happen only after all the
    // other conditions have held.
    if (m_player->PaysByHand() && duel && duel->IsMainDuel() && m_player->StartManaQuery(m_object, m_ability ? m_ability->GetCardAbility() : nullptr, mana)) {
        CQueryMana* query = m_player->GetQuerySlots().GetManaQuery();
        if (query && !query->IsAnswered() && !query->IsCancelled()) {
            query->SetPaidFor(m_ability);
            m_manaAsked = true;
            return PAY_WAITING;
        }
        // Settled at once: nothing to choose, so the sources are chosen here.
        m_player->ReleaseManaQuery();
    }
    if (!CManaPayment::PayManaCost(*m_player, mana, 0, &paid, m_object, m_ability)) {
        m_started = false;
        return PAY_REFUSED;
    }
    return PAY_DONE;
}

// ---- available mana -------------------------------------------------------------------------------

void CCostPlan::CountAvailableMana(const CPlayer& player, CManaCost& out, bool countTapped)
{
    // An open source scope counts the untapped sources once.
    CManaSourceScope* scope = countTapped ? nullptr : CManaSourceScope::For(player);
    // The scope holds the count of untapped sources only. A count that includes tapped ones goes
    // past it in both directions, or one result would be handed out for the other.
    if (scope)
        if (const CManaCost* kept = scope->KeptAvailable(player)) {
            out = *kept;
            return;
        }
    countAvailableMana(player, out, countTapped);
    if (scope) scope->KeepAvailable(player, out);
}

void CCostPlan::countAvailableMana(const CPlayer& player, CManaCost& out, bool countTapped)
{
    out.Clear();
    CDuel* duel = player.GetDuel();
    const std::vector<CObject*>* battlefield = duel ? duel->GetDuelZone(ZONE_BATTLEFIELD) : nullptr;
    if (battlefield) {
        // The position in this array decides the mana slot: entry i feeds slot MANA_WHITE + i, so
        // both must keep the same order. Negative entries are skipped.
        const std::array<int32_t, 5> basics = BasicLandSubtypes();
        const bool permanentsBarred = player.GetCharacteristics().GetBool(PLAYER_NO_PERMANENT_ABILITIES);
        for (const CObject* object : *battlefield) {
            if (object->GetController() != &player || IsSummoningSick(*object)) continue;
            if (permanentsBarred && (object->HasCardType(CARD_TYPE_ARTIFACT) || object->HasCardType(CARD_TYPE_CREATURE) ||
                                     object->HasCardType(CARD_TYPE_ENCHANTMENT)))
                continue;
            // Being tapped rules out a land's basic types and abilities with a tap cost, while
            // mana abilities without one still count on a tapped permanent.
            const bool usable = countTapped || !object->IsTapped();
            if (object->HasCardType(CARD_TYPE_LAND) && usable) {
                // A land without sub-types (and without the every-creature flag, which no basic
                // land type falls under anyway) has none of the five: the position's score asks
                // this of every land on every evaluation.
                const CSubType* subtypes = object->GetCharacteristics().GetSubType();
                // From here on a null pointer means that the land types are dealt with, and the
                // general lookup further down is passed over.
                if (subtypes && subtypes->IsEmpty() && !subtypes->HasAllCreatureTypes()) subtypes = nullptr;
                // A land with two of the five types adds 1 to two slots, so it counts as 2 in the
                // total although one tap pays for one.
                if (subtypes && !subtypes->HasAllCreatureTypes() && subtypes->GetIds().size() <= 2) {
                    // A land has a sub-type or two: each is matched against the five, rather
                    // than the five looked up in its set.
                    for (const int32_t id : subtypes->GetIds())
                        for (size_t i = 0; i < 5; ++i)
                            if (basics[i] >= 0 && basics[i] == id) out.AddToSlot(int32_t(i) + MANA_WHITE, 1);
                    subtypes = nullptr;
                }
                for (size_t i = 0; subtypes && i < 5; ++i)
                    if (basics[i] >= 0 && subtypes->HasType(basics[i])) out.AddToSlot(int32_t(i) + MANA_WHITE, 1);
            }
            const CAbilityList* abilities = object->GetCharacteristics().GetAbilities();
            for (size_t i = 0; abilities && i < abilities->size(); ++i) {
                // The position's score counts the mana of every permanent on every evaluation:
                // the virtual question turns the other abilities away before the dearer cast.
                const ICardAbility* entry = (*abilities)[i].ability;
                if (!entry || !entry->IsManaAbility()) continue;
                const CCardAbility* ability = dynamic_cast<const CCardAbility*>(entry);
                if (!ability || ability->kind != ABILITY_MANA) continue;
                if (ability->costs.HasTapCost() && !usable) continue;
                out.Add(ability->producedMana);
            }
        }
    }
    const int32_t life = player.GetLifeTotal();
    // Half the life total, rounded down, goes into this slot: 7 life gives 3, and 1 life gives 0.
    if (life > 0) out.AddToSlot(MANA_ZHORRITE, std::min(life / 2, 255));
}

} // namespace VOR
