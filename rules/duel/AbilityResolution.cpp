// The run of an ability's action lists, its resolution with the temporary effects it leaves, the
// legality check of its targets before it resolves and the test whether its targets can be
// chosen at all.
#include "rules/duel/Ability.h"

#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"

#include <algorithm>

namespace VOR {

namespace {

// Carries an ability from target choice to resolution. Scripts build filters in the object's
// working filter, and those filters say which targets can be chosen, which are still legal and
// which objects or players an action runs on. The action lists run as a resumable state machine
// whose position lives in the caller's ActionRunState, so a run that stops for an open query goes
// on from there when called again with the same state. Once the resolution list has finished,
// Resolve registers temporary effects for the continuous actions. The chest carries chosen modes,
// targets and iterated objects between these steps.
bool runCondition(const ScriptChunkHolder& holder, const CAbility& ability, CObject* object, CPlayer* player,
                  CDataChest* chest)
{
    if (!holder.HasScript()) return true;
    CDuel* duel = object ? object->GetDuel() : ability.GetObject().GetDuel();
    return duel && duel->RunScriptCondition(object, player, chest, holder.chunk.get(), &ability.GetDeclared());
}

void runScript(const ScriptChunkHolder& holder, const CAbility& ability, CObject* object, CPlayer* player,
               CDataChest* chest)
{
    // The duel comes from the object when there is one and from the ability's own object
    // otherwise, so a script can run for an object other than the one holding the ability.
    CDuel* duel = object ? object->GetDuel() : ability.GetObject().GetDuel();
    if (duel && holder.HasScript()) duel->RunScriptAction(chest, &ability.GetDeclared(), holder.chunk.get(), object, player);
}

uint32_t chosenModes(const CDataChest* chest)
{
    // A missing chest, or a compartment that is not an integer, reads as no modes chosen. Actions
    // with a mode mask are then skipped, while those with mask 0 still run.
    if (!chest || chest->GetCompartmentKind(CHEST_KEY_CHOSEN_MODES) != CHEST_INT) return 0;
    return static_cast<uint32_t>(chest->GetInt(CHEST_KEY_CHOSEN_MODES));
}

// A query left open, or (outside a replacement query's own run) a duel too busy to go on.
bool shouldSuspend(CDuel& duel, const CAbility* ability)
{
    // An open query suspends even a replacement query's own run; only the busy test below is
    // waived for it.
    if (duel.GetQueryPool().HasPendingQueries()) return true;
    const bool replacementQuery = ability && ability->GetDeclared().replacementQuery;
    return !replacementQuery && duel.IsBusyCounting();
}

void sortTargets(FilterTargetList& list)
{
    // Gives a fixed order that does not depend on how the filter found its matches: objects before
    // players, then higher ids or seats first. Objects 3 and 9 with seats 0 and 1 come out as 9,
    // 3, seat 1, seat 0. Each entry must hold an object or a player, as the last comparison reads
    // the player unchecked.
    std::stable_sort(list.begin(), list.end(), [](const FilterTarget& a, const FilterTarget& b) {
        if ((a.first != nullptr) != (b.first != nullptr)) return a.first != nullptr;
        if (a.first) return a.first->GetId() > b.first->GetId();
        return a.second->GetSeatIndex() > b.second->GetSeatIndex();
    });
}

} // namespace

// ---- the action lists ----------------------------------------------------------------------------

void CActionList::AddAction(AbilityActionRecord action)
{
    // A list number outside 0 to 3 is stored in list 3 rather than dropped.
    const int32_t list = action.list >= 0 && action.list < 4 ? action.list : 3;
    m_lists[size_t(list)].push_back(std::move(action));
}

const std::vector<AbilityActionRecord>& CActionList::Get(int32_t list) const
{
    // The empty list is static so that the returned reference stays valid for an unknown list
    // number.
    static const std::vector<AbilityActionRecord> none;
    return list >= 0 && list < 4 ? m_lists[size_t(list)] : none;
}

bool CActionList::matchesContinuous(const AbilityActionRecord& action, int32_t filterKey, int32_t layer,
                                    int32_t sublayer) const
{
    return action.filterId == filterKey && action.layerNumber == layer && action.sublayer == sublayer;
}

int32_t CActionList::nextContinuous(size_t from, int32_t filterKey, int32_t layer, int32_t sublayer) const
{
    // Records of one filter, layer and sublayer may lie scattered among others, so the search
    // walks on from the given index and answers -1 when no further match exists.
    const std::vector<AbilityActionRecord>& list = m_lists[ACTION_RUN_CONTINUOUS];
    for (size_t i = from; i < list.size(); ++i)
        if (matchesContinuous(list[i], filterKey, layer, sublayer)) return static_cast<int32_t>(i);
    return -1;
}

// The return value says whether the run must suspend, and again says whether the same action is to
// run once more. A skipped action reports false for both, so the caller simply moves on.
bool CActionList::RunAction(const AbilityActionRecord& action, CObject* object, const CAbility* ability,
                            CDataChest* chest, CPlayer* player, ActionRunState& run, uint32_t modes, bool& again)
{
    again = false;
    // ACTION_IF runs while the flag is clear and ACTION_ELSE while it is set.
    if (action.conditional == ACTION_IF && run.conditionFlag) return false;
    if (action.conditional == ACTION_ELSE && !run.conditionFlag) return false;
    // Mask 0 belongs to all modes; otherwise one shared bit is enough. Mask 6 runs with modes 2
    // and is skipped with modes 1.
    if (action.modeMask != 0 && (action.modeMask & modes) == 0) return false;
    CDuel* duel = object ? object->GetDuel() : ability ? ability->GetObject().GetDuel()
                                                       : nullptr;
    if (!duel || !ability) return false;
    // The script sees this run's repetition count and flag through the duel. The previous pair is
    // put back afterwards, so an enclosing run finds its own values again and the duel keeps no
    // pointer to this flag.
    const std::pair<int32_t, bool*> outer = duel->SetActionRun(run.repetitions, &run.conditionFlag);
    if (action.repeating) {
        // The script of a repeating action is run as a condition, and its answer decides whether
        // the action comes round again.
        again = runCondition(action.script, *ability, object, player, chest);
        if (again) ++run.repetitions;
    } else {
        runScript(action.script, *ability, object, player, chest);
    }
    duel->SetActionRun(outer.first, outer.second);
    return shouldSuspend(*duel, ability);
}

// Works through one list as a state machine. True means suspended: call again with the same run
// state to go on. False means that this phase has nothing more to do, or that the state belongs to
// another phase. Filter key, layer and sublayer select records in the continuous list only.
bool CActionList::Run(CObject* object, const CAbility* ability, CPlayer* player, int32_t phase, ActionRunState& run,
                      CDataChest* chest, FilterTargetCache* cache, int32_t filterKey, int32_t layer, int32_t sublayer,
                      uint32_t modes) const
{
    CDuel* duel = object ? object->GetDuel() : ability ? ability->GetObject().GetDuel()
                                                       : nullptr;
    if (!duel) return false;
    // A fresh state for a later phase starts at that phase.
    if (run.state == ACTION_STATE_PLAY_TIME_NEW && phase == ACTION_RUN_RESOLUTION_TIME) run.state = ACTION_STATE_RESOLUTION_NEW;
    if (run.state == ACTION_STATE_PLAY_TIME_NEW && phase == ACTION_RUN_CONTINUOUS) run.state = ACTION_STATE_CONTINUOUS_NEW;
    // A query already open on entry does not keep the loop from starting; one that opens during
    // the run does end it.
    const bool queryAtStart = duel->GetQueryPool().HasPendingQueries();
    while (queryAtStart || !duel->GetQueryPool().HasPendingQueries()) {
        switch (run.state) {
        case ACTION_STATE_PLAY_TIME_NEW:
        case ACTION_STATE_RESOLUTION_NEW: {
            const int32_t list = run.state == ACTION_STATE_PLAY_TIME_NEW ? 0 : 1;
            if (phase != list) return false;
            if (m_lists[size_t(list)].empty()) {
                // The states come in consecutive pairs, new then running, for each list. Adding 2
                // therefore passes an empty list and lands on the next list's new state, while
                // adding 1 enters the running state.
                run.state += 2;
                return false;
            }
            run.index = 0;
            run.repetitions = 0;
            ++run.state;
            break;
        }
        case ACTION_STATE_CONTINUOUS_NEW: {
            if (phase != ACTION_RUN_CONTINUOUS) return false;
            const int32_t first = nextContinuous(0, filterKey, layer, sublayer);
            if (first < 0) {
                run.state = ACTION_STATE_FINISHED;
                return false;
            }
            run.index = first;
            run.repetitions = 0;
            run.state = ACTION_STATE_CONTINUOUS_RUNNING;
            break;
        }
        case ACTION_STATE_PLAY_TIME_RUNNING:
        case ACTION_STATE_RESOLUTION_RUNNING:
        case ACTION_STATE_CONTINUOUS_RUNNING: {
            // Maps a running state back to its list number, which relies on the same pairing of
            // states.
            const int32_t list = (run.state - 1) / 2;
            if (phase != list) return false;
            const std::vector<AbilityActionRecord>& actions = m_lists[size_t(list)];
            if (run.index < 0 || static_cast<size_t>(run.index) >= actions.size()) {
                run.state = list == ACTION_RUN_CONTINUOUS ? ACTION_STATE_FINISHED : run.state + 1;
                return false;
            }
            const AbilityActionRecord& action = actions[size_t(run.index)];
            bool again = false;
            bool suspended = false;
            const FilterTargetList* targets = nullptr;
            // Filter targets apply only at resolution and only when the caller supplies a cache.
            // An action with filter id -1 runs once without iterating.
            if (list == ACTION_RUN_RESOLUTION_TIME && action.filterId != -1 && cache && ability)
                targets = ability->GetFilterTargets(action.filterId, object, player, chest, *cache);
            if (targets) {
                // Once per match of the FILTER, each published under -1008 and -1009 while it runs.
                for (const FilterTarget& target : *targets) {
                    if (chest && (target.first || target.second)) {
                        chest->SetCardPtr(CHEST_KEY_ITERATED_OBJECT, target.first);
                        chest->SetPlayerPtr(CHEST_KEY_ITERATED_PLAYER, target.second);
                    }
                    bool more = false;
                    suspended = RunAction(action, object, ability, chest, player, run, modes, more);
                    // If one target asks for a repeat, the whole action comes round again for the
                    // full target list.
                    again = again || more;
                    if (chest) {
                        // The compartments are taken out after each target, so that a later action
                        // without a filter does not find a stale one.
                        chest->RemoveCompartment(CHEST_KEY_ITERATED_OBJECT);
                        chest->RemoveCompartment(CHEST_KEY_ITERATED_PLAYER);
                    }
                    if (suspended) break;
                }
            } else if (list == ACTION_RUN_RESOLUTION_TIME && action.filterId != -1 && cache) {
                // A filter id whose FILTER is missing or matches nothing runs the action no time.
            } else {
                suspended = RunAction(action, object, ability, chest, player, run, modes, again);
            }
            // While again is set the index stays put, so the next pass runs the same record with
            // its repetition count kept. Moving on resets the count for the next record.
            if (!again) {
                run.repetitions = 0;
                if (list == ACTION_RUN_CONTINUOUS) {
                    const int32_t next = nextContinuous(size_t(run.index) + 1, filterKey, layer, sublayer);
                    // The list size stands for "no further match". With five records and matches
                    // at 0 and 3, the index goes 0, 3, 5, and 5 counts as exhausted.
                    run.index = next < 0 ? static_cast<int32_t>(actions.size()) : next;
                } else {
                    ++run.index;
                }
            }
            const bool exhausted = static_cast<size_t>(run.index) >= actions.size();
            if (list == ACTION_RUN_RESOLUTION_TIME && !suspended) {
                // What the action queued happens before the next one reads the board.
                if (!duel->GetStateBasedActions().ProcessPendingDamage()) duel->GetStateBasedActions().ResolveDamageEvents(false);
            }
            // The state moves on before the suspended return. When the last action suspends, the
            // next call therefore finds the list finished and does not run that action twice.
            if (exhausted) run.state = list == ACTION_RUN_CONTINUOUS ? ACTION_STATE_FINISHED : run.state + 1;
            if (suspended) return true;
            if (exhausted) return false;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// ---- the ability's runs ----------------------------------------------------------------------------

bool CAbility::RunPlayTimeActions(CDataChest* chest, CPlayer* player, CObject* object, ActionRunState& run) const
{
    // The condition flag is cleared for a fresh run but kept on a resumed one, where later
    // ACTION_IF and ACTION_ELSE records still depend on it.
    run.conditionFlag = run.state == ACTION_STATE_PLAY_TIME_NEW ? false : run.conditionFlag;
    return m_actionList.Run(object, this, player, ACTION_RUN_PLAY_TIME, run, chest, nullptr, -1, 0, 0,
                            chosenModes(chest));
}

const FilterTargetList* CAbility::GetFilterTargets(int32_t filterId, CObject* object, CPlayer* player,
                                                   CDataChest* chest, FilterTargetCache& cache) const
{
    // Within one cache a filter is evaluated once, so actions sharing it work on the same targets
    // even if an earlier action changed the board.
    if (auto it = cache.find(filterId); it != cache.end()) return &it->second;
    auto filter = m_filters.find(filterId);
    // A missing filter, script or object gives null, while a filter that matches nothing gives an
    // empty list. In Run both lead to the action being run no time.
    if (filter == m_filters.end() || !filter->second.script.HasScript() || !object) return nullptr;
    CFilter& working = object->GetFilter();
    working.Clear();
    runScript(filter->second.script, *this, object, player, chest);
    FilterTargetList list;
    std::vector<CObject*> objects;
    std::vector<CPlayer*> players;
    if (working.GetFilterType() & FILTER_TYPE_OBJECTS) working.EvaluateObjects(object, player, &objects);
    if (working.GetFilterType() & FILTER_TYPE_PLAYERS) working.EvaluatePlayers(object, player, &players);
    for (CObject* o : objects) list.emplace_back(o, nullptr);
    for (CPlayer* p : players) list.emplace_back(nullptr, p);
    sortTargets(list);
    return &cache.emplace(filterId, std::move(list)).first->second;
}

bool CAbility::Resolve(CObject* object, CDataChest* chest, CPlayer* player, ActionRunState& run) const
{
    CDuel* duel = object ? object->GetDuel() : m_object.GetDuel();
    if (!duel) return false;
    // The cache lives for this call only, so a resolution resumed after a suspension evaluates its
    // filters again.
    FilterTargetCache cache;
    // Holds a share of the chest until the method returns, as the scripts run below work with it.
    const CDataChestRef hold = CDataChestRef::Share(chest);
    const uint32_t modes = chosenModes(chest);
    // The computer opponent's copies resolve from the decisions and stack the main duel has now.
    duel->RefreshComputerView();
    const bool suspended =
        m_actionList.Run(object, this, player, ACTION_RUN_RESOLUTION_TIME, run, chest, &cache, -1, 0, 0, modes);
    // Temporary effects wait until the resolution list is finished. A suspended run leaves before
    // adding them, so resuming does not register them twice.
    if (suspended || !object) return suspended;
    const std::vector<AbilityActionRecord>& continuous = m_actionList.Get(ACTION_RUN_CONTINUOUS);
    // An ability with neither continuous actions nor a duration script leaves nothing behind.
    if (continuous.empty() && !m_duration.HasScript()) return false;
    ITemporaryEffectAbility* effect = duel->GetTriggerStore().GetCardTriggers().FindEffectAbility(*object, GetIdentifier());
    if (!effect) return false;
    CTemporaryEffectList& effects = duel->GetTemporaryEffects();
    TemporaryEffectValues values;
    values.kind = TEMPORARY_EFFECT_LAYERS;
    values.source = object;
    values.player = player;
    values.ability = effect;
    values.filterId = EFFECT_FILTER_NONE;
    const bool unfiltered = std::any_of(continuous.begin(), continuous.end(),
                                        [](const AbilityActionRecord& a) { return a.filterId == -1; });
    // One effect without a filter covers all continuous actions with filter id -1. It is also
    // added when there are no continuous actions and just a duration script.
    if (chest && (unfiltered || continuous.empty())) effects.Add(values, chest, false);
    for (const auto& [id, filter] : m_filters) {
        // Filters used solely by other action lists get no effect.
        if (std::none_of(continuous.begin(), continuous.end(), [id = id](const AbilityActionRecord& a) { return a.filterId == id; }))
            continue;
        TemporaryEffectValues filtered = values;
        filtered.filterId = id;
        // A re-evaluating filter gets a single effect with no fixed target. Otherwise the matches
        // are frozen now, one effect each: three matching creatures give three effects, and a
        // creature arriving later is not included.
        if (filter.reevaluates) {
            effects.Add(filtered, chest, false);
            continue;
        }
        // The cache is the one the resolution actions used, so a filter they already evaluated
        // yields the same targets here.
        if (const FilterTargetList* targets = GetFilterTargets(id, object, player, chest, cache)) {
            for (const FilterTarget& target : *targets) {
                TemporaryEffectValues fixed = filtered;
                fixed.affectedObject = target.first;
                fixed.affectedPlayer = target.second;
                effects.Add(fixed, chest, false);
            }
        }
    }
    return false;
}

bool CAbility::Resolve(CStack&, CStackEntry& entry, ResolvingAbilityList& abilities, bool declined)
{
    if (declined || !entry.GetObject()) return false;
    // The entry's object runs its own copy of the ability (records name abilities by id, and
    // objects of one card share the id).
    CObject* object = entry.GetObject();
    const CAbility* own = object->FindAbility(&m_declared);
    // Falls back to this ability when the object has no copy of it, for instance because it no
    // longer holds the ability.
    if (!own) own = this;
    ResolvingAbility* slot = nullptr;
    // The slot keeps the run state between calls, which is what lets a suspended ability resume.
    // Done slots are passed over, so an ability listed twice gets a run of its own for each; among
    // several open slots the last one is taken.
    for (ResolvingAbility& candidate : abilities)
        if (candidate.ability == this && !candidate.done) slot = &candidate;
    ActionRunState fresh;
    ActionRunState& run = slot ? slot->run : fresh;
    const bool suspended = own->Resolve(object, entry.GetDataChest(), entry.GetSourcePlayer(), run);
    if (!suspended && slot) slot->done = true;
    return suspended;
}

bool CAbility::RunDecisionScript(CObject* source, CPlayer* player, CDataChest* chest)
{
    // Without a script the decision passes, as runCondition answers true.
    return runCondition(m_may, *this, source, player, chest);
}

bool CAbility::ShouldAutoSkip(CObject* object, CDataChest* chest, CPlayer* player) const
{
    const CCardAbility& a = m_declared;
    if (a.autoSkipAlways) return true;
    // Each flag skips the ability when the object it needs is absent from the chest. Without a
    // chest these flags cannot be judged, and only autoSkipAlways can skip.
    if (chest) {
        if (a.autoSkipNoEffectSource && !chest->GetCardPtr(-1011)) return true;
        if (a.autoSkipNoTriggerObject && !chest->GetCardPtr(-1000)) return true;
        if (a.autoSkipNoSecondaryObject && !chest->GetCardPtr(-1002)) return true;
    }
    // The script must be tested for here, because runCondition answers true when there is none and
    // would skip the ability.
    if (!m_autoSkip.HasScript() || !object || !chest) return false;
    return runCondition(m_autoSkip, *this, object, player, chest);
}

// ---- targets -----------------------------------------------------------------------------------------

bool CAbility::PrepareTargetFilter(const AbilityTargetRecord& record, CObject& object, CPlayer* player,
                                   CDataChest* chest) const
{
    // The return value tells callers whether the working filter was built. On false the filter is
    // untouched and may still hold an earlier definition, so it must not be used.
    if (!m_targetDefinitions.count(record.definition)) return false;
    RunTargetDefinition(record.definition, &object, player, chest);
    CFilter& filter = object.GetFilter();
    filter.SetCheckTargeting(!record.notTargeted);
    if (auto it = GetTargetingHints().find(record.compartment); it != GetTargetingHints().end()) filter.SetHint(it->second);
    return true;
}

void CAbility::RunTargetDefinition(int32_t definition, CObject* object, CPlayer* player, CDataChest* chest) const
{
    if (!object) return;
    CFilter& filter = object->GetFilter();
    // The filter is cleared even when the definition is unknown, which leaves it empty instead of
    // holding the previous definition.
    filter.Clear();
    auto it = m_targetDefinitions.find(definition);
    if (it != m_targetDefinitions.end()) runScript(it->second, *this, object, player, chest);
}

uint32_t CAbility::GetStackTargetMarks(CPlayer* player) const
{
    // A negative value means not yet computed. The first result is kept and returned from then on,
    // whichever player asks later.
    if (m_stackTargetMarks >= 0) return static_cast<uint32_t>(m_stackTargetMarks);
    uint32_t marks = 0;
    // The definitions build into the object's working filter, which a query of the object may
    // still be using: it is given back as it was.
    const CFilter kept(m_object.GetFilter());
    for (const AbilityTargetRecord& record : m_targets) {
        const CFilter* filter = m_object.RunFilterFunctionAs(*this, record.definition, player);
        if (!filter || !(filter->GetFilterType() & FILTER_TYPE_OBJECTS)) continue;
        const int32_t zone = filter->GetZone();
        // ZONE_ANY sets both marks, since such a target may be on the stack or on the battlefield.
        if (zone == ZONE_STACK || zone == ZONE_ANY) marks |= STACK_TARGET_FIRST;
        if (zone == ZONE_BATTLEFIELD || zone == ZONE_ANY) marks |= STACK_TARGET_SECOND;
    }
    if (!m_targets.empty()) m_object.GetFilter().CopyFrom(kept);
    m_stackTargetMarks = static_cast<int32_t>(marks);
    return marks;
}

int32_t CAbility::RunTargetCountScript(const AbilityTargetRecord& record, CObject* object, CPlayer* player,
                                       CDataChest* chest) const
{
    if (!record.script.HasScript() || !chest) return record.count;
    constexpr int32_t COUNT_KEY = TARGET_COUNT_KEY;
    const bool had = chest->FindCompartment(COUNT_KEY) != nullptr;
    // The script finds the record's own count in the chest and may overwrite it; if it leaves the
    // value alone, that count is returned. The compartment is removed afterwards unless the chest
    // already had one.
    chest->SetInt(COUNT_KEY, record.count, true);
    runScript(record.script, *this, object, player, chest);
    const int32_t count = chest->GetInt(COUNT_KEY);
    if (!had) chest->RemoveCompartment(COUNT_KEY, true);
    return count;
}

bool CAbility::CheckTargetsAvailable(CPlayer* player) const
{
    return CheckTargetsAvailable(player, nullptr, false, false, nullptr, nullptr, 0);
}

bool CAbility::CheckTargetsAvailable(CPlayer* player, CDataChest* chest, bool automatic, bool collect,
                                     uint32_t* modesOut, uint64_t* xMask, int32_t firstRecord) const
{
    CDuel* duel = m_object.GetDuel();
    uint32_t modes = GetDefinedModes();
    // Modes already chosen replace the full set of defined modes, so records of modes not picked
    // are not tested.
    if (chest && chest->FindCompartment(CHEST_KEY_CHOSEN_MODES)) modes = chosenModes(chest);
    bool result = true;
    uint64_t reportedX = 0;
    if (!m_targets.empty() && duel) {
        // The records are tried on a scratch chest, because trial targets and X values are written
        // into it and must not reach the caller's chest. It has to be released on leaving this
        // block.
        CDataChest* scratch = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
        if (chest) {
            scratch->CopyFromSilently(chest);
        } else {
            FillEffectChest(*scratch, m_object);
        }
        const size_t first = static_cast<size_t>(std::max(firstRecord, 0));
        if (!m_declared.targetsDependOnX) {
            result = CheckTargetRecords(first, &m_object, player, scratch, automatic, 0, modes, collect);
        } else if (scratch->FindCompartment(CHEST_KEY_PAID_X)) {
            result = CheckTargetRecords(first, &m_object, player, scratch, automatic, 0, modes, collect);
            const int32_t x = scratch->GetInt(CHEST_KEY_PAID_X);
            // X is reported as a bit: 3 gives 1 << 3 = 8. A value outside 0 to 63 has no bit of
            // its own and reports all of them.
            reportedX = x >= 0 && x < 64 ? uint64_t(1) << x : ~uint64_t(0);
        } else {
            // With no X paid yet, each wanted value is tried in turn. A mask of 5 tries X = 0 and
            // X = 2 and keeps the bits of those with targets; without a mask only X = 0 is tried.
            const uint64_t wanted = xMask && *xMask ? *xMask : 1;
            for (int32_t bit = 0; bit < 64; ++bit) {
                if (!(wanted & (uint64_t(1) << bit))) continue;
                scratch->SetInt(CHEST_KEY_PAID_X, bit, true);
                // Each X starts from a copy of the modes, because the record check strikes out
                // modes that lack targets.
                uint32_t tried = modes;
                if (CheckTargetRecords(0, &m_object, player, scratch, automatic, 0, tried, false))
                    reportedX |= uint64_t(1) << bit;
            }
            // For an unpaid X the outcome travels through xMask, not through the return value.
            result = true;
        }
        scratch->Release();
    }
    // A modal ability left without any mode cannot be used, even if no single record failed.
    if (HasModes() && modes == 0) result = false;
    if (modesOut) *modesOut = modes;
    if (xMask) *xMask = reportedX;
    return result;
}

// Walks the target records from first on and answers whether all of them can be filled. Records
// that others depend on are tried candidate by candidate, calling this method again for the
// records after them; plain records are only counted. On the way, modes loses those whose targets
// are lacking.
bool CAbility::CheckTargetRecords(size_t first, CObject* object, CPlayer* player, CDataChest* chest, bool automatic,
                                  uint32_t wantedModes, uint32_t& modes, bool collect) const
{
    (void)automatic;
    if (!object) return false;
    for (size_t i = first; i < m_targets.size(); ++i) {
        const AbilityTargetRecord& record = m_targets[i];
        if (record.modeMask != 0 && (record.modeMask & modes) == 0) continue;
        if (record.dependency) {
            // Candidates are written into the chest during the search, so a missing chest or a
            // logged one is refused.
            if (!chest || chest->IsLogged()) return false;
            CDataChest* list = chest->GetTargets(record.compartment);
            if (!list) list = chest->MakeTargets(record.compartment);
            const int32_t count = RunTargetCountScript(record, object, player, chest);
            if (count <= 0) continue;
            // The search places one candidate at a time, so a dependency record with two or more
            // targets is answered with false.
            if (count >= 2) return false;
            if (!PrepareTargetFilter(record, *object, player, chest)) return false;
            CFilter& filter = object->GetFilter();
            // The candidates are gathered up front because the nested calls rebuild the object's
            // working filter for later records.
            std::vector<CObject*> objects;
            std::vector<CPlayer*> players;
            if (filter.GetFilterType() & FILTER_TYPE_OBJECTS) filter.EvaluateObjects(object, player, &objects);
            if (filter.GetFilterType() & FILTER_TYPE_PLAYERS) filter.EvaluatePlayers(object, player, &players);
            bool any = false;
            uint32_t unionModes = 0;
            auto attempt = [&](CObject* o, CPlayer* p) {
                // Puts one candidate, or none, into the record's target list and tests the
                // remaining records against it. The modes are copied so that a failed attempt does
                // not spoil the next one.
                list->Clear();
                if (o) list->SetCardPtr(0, o, true);
                if (p) list->SetPlayerPtr(0, p, true);
                uint32_t tried = modes;
                const bool ok = CheckTargetRecords(i + 1, object, player, chest, automatic, wantedModes, tried, false);
                if (ok) {
                    any = true;
                    unionModes |= tried;
                    // When collecting, a candidate is marked only if the later records can be
                    // filled with it in place. The nested call gets collect as false, so just the
                    // first dependency record reached marks its candidates.
                    if (collect && o) o->MarkForFilter();
                    if (collect && p && object->GetDuel()) p->SetFilterMark(object->GetDuel()->GetFilterMark());
                }
                return ok;
            };
            // An "up to" record may stay empty, so choosing nothing is tried first. Without
            // collect, the first success ends the search; with collect, all candidates are tried.
            if ((record.flags & COUNT_UP_TO) && attempt(nullptr, nullptr) && !collect) return true;
            for (CObject* o : objects)
                if (attempt(o, nullptr) && !collect) return true;
            for (CPlayer* p : players)
                if (attempt(nullptr, p) && !collect) return true;
            // Removes the last trial candidate, then passes on the modes that at least one
            // candidate left possible, or 0 if none worked.
            list->Clear();
            modes = any ? unionModes : 0;
            return any;
        }
        // Choosing no target satisfies an "up to" record, so there is nothing to count.
        if (record.flags & COUNT_UP_TO) continue;
        int32_t count = RunTargetCountScript(record, object, player, chest);
        // A divided amount can go to a single target in full, so one legal target is enough: a
        // count of 3 becomes 1.
        if ((record.flags & TARGET_DIVIDES) && count >= 2) count = 1;
        if (count <= 0) continue;
        bool enough = false;
        if (PrepareTargetFilter(record, *object, player, chest))
            enough = object->GetFilter().CountUpTo(count, object, player) >= count;
        if (enough) continue;
        // A record tied to modes strikes those modes out instead of failing the ability. With
        // modes 3, a failing record of mask 1 leaves 2 and the check goes on. If wantedModes were
        // 1, nothing wanted would remain and the answer would be false.
        if (HasModes() && record.modeMask != 0) {
            modes &= ~record.modeMask;
            const uint32_t remaining = wantedModes ? modes & wantedModes : modes;
            if (remaining != 0) continue;
        }
        return false;
    }
    return true;
}

bool CAbility::CheckTargetsOnResolution(CObject* object, CPlayer* player, CDataChest* chest) const
{
    // Without a chest or an object there are no stored targets to judge, so the ability may
    // resolve.
    if (!chest || !object) return true;
    bool hadTargets = false;
    bool anyLegal = false;
    for (const AbilityTargetRecord& record : m_targets) {
        CDataChest* list = chest->GetTargets(record.compartment);
        if (!list) continue;
        if (!PrepareTargetFilter(record, *object, player, chest)) continue;
        object->GetFilter().SetCheckTargeting(!record.notTargeted);
        const CFilter& filter = object->GetFilter();
        // The keys are copied first because illegal targets are removed in the loop below, which
        // would shift the numbering GetNthKey walks by.
        std::vector<int32_t> keys;
        for (int32_t n = 0, key = 0; list->GetNthKey(n, key); ++n) keys.push_back(key);
        for (int32_t key : keys) {
            const int32_t kind = list->GetCompartmentKind(key);
            // Compartments of other kinds are not targets and must not count towards hadTargets.
            if (kind != CHEST_CARD && kind != CHEST_PLAYER) continue;
            hadTargets = true;
            CObject* target = kind == CHEST_CARD ? list->GetCardPtr(key) : nullptr;
            CPlayer* targetPlayer = kind == CHEST_PLAYER ? list->GetPlayerPtr(key) : nullptr;
            bool legal = false;
            if (target) legal = filter.Test(target, nullptr, object, player, nullptr);
            else if (targetPlayer) legal = !targetPlayer->IsOutOrLeaving() && filter.Test(nullptr, targetPlayer, object, player, nullptr);
            // An illegal target is taken out of the list, so the ability resolves on those that
            // remain. A card compartment whose pointer is null counts as illegal too.
            if (legal) anyLegal = true;
            else list->RemoveCompartment(key);
        }
    }
    // Resolution fails only when there were targets and none is legal any more. With two targets
    // and one still legal it goes on with that one, and an ability that had none is unaffected.
    if (hadTargets && !anyLegal) return false;
    // The intervening condition is looked at after the targets, with illegal ones already removed
    // from the chest its script reads.
    if (GetKind() == ABILITY_TRIGGERED && !m_declared.ignoreResolutionCheck && m_interveningIf.HasScript())
        return runCondition(m_interveningIf, *this, object, player, chest);
    return true;
}

// ---- the effect chest -----------------------------------------------------------------------------------

void CAbility::FillEffectChest(CDataChest& chest, CObject& object) const
{
    chest.SetCardPtr(-1011, &object);
    // The object is stored a second time under its own key with the shield flag, so that the plain
    // reference under -1011 stays unflagged.
    if (StoresEffectSourceLKI()) {
        chest.SetCardPtr(-1014, &object);
        chest.OrFlags(-1014, CHEST_FLAG_LKI_SHIELD);
    }
    // Key -1 means that the ability belongs to no linked group. Otherwise the object's keyed chest
    // is shared, not copied, with a reference added before it is handed over, so what is written
    // there is seen through both.
    if (m_linkedGroupKey != -1) {
        if (CDataChest* keyed = object.GetKeyedChest(m_linkedGroupKey)) {
            keyed->AddRef();
            chest.SetSharedChest(-1013, keyed);
        }
    }
}

} // namespace VOR
