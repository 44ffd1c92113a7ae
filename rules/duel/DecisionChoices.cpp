// The steps of a play or an activation that choose and pay: modes, alternate and optional
// costs, X, targets, the play-time actions, the payment and the finish. A question is a
// message-box query of the duel's pool in the player's slot: the step puts it and reports "not
// done", and on a later frame, once something has answered it, reads the answer and releases it.
// Targets are asked record by record through the player's target query.
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include "engine/data/TextTable.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

namespace {

// Message-box kinds of the choices.
constexpr int32_t BOX_OPTIONAL_COST = 7;
// The kind goes to both the box's Fill and askQuestion, so the two calls of one question must name
// the same one.
constexpr int32_t BOX_OPTIONAL_COUNT = 8;
// Serves the alternate cost question too, which is also a pick from a list of choices.
constexpr int32_t BOX_MODES = 9;
constexpr int32_t BOX_NUMBER = 10;

// The abilities a decision's choices come from: the spell abilities of the card played (in the
// work list's order), or the ability activated.
std::vector<CAbility*> decisionAbilities(const DecisionRecord& record)
{
    std::vector<CAbility*> abilities;
    if (!record.source) return abilities;
    if (record.kind == CPlayer::DECISION_ACTIVATE) {
        // One lookup by declaration; an activation whose ability the source does not yield gives
        // an empty list, and the steps then find nothing to choose.
        if (CAbility* ability = record.source->ObtainAbility(record.ability)) abilities.push_back(ability);
        return abilities;
    }
    // Choosing new targets goes by the spell abilities the object itself holds, so it does not
    // depend on the record's work list.
    if (record.kind == CPlayer::DECISION_NEW_TARGETS) {
        for (const std::unique_ptr<CAbility>& ability : record.source->GetAbilitySet().GetOwn())
            if (ability->GetKind() == ABILITY_SPELL) abilities.push_back(ability.get());
        return abilities;
    }
    // The order of the entries matters: chooseTargets rebuilds this list every frame and finds its
    // place in it by a plain counter.
    for (const DecisionWorkEntry& entry : record.workList)
        if (CAbility* ability = record.source->ObtainAbility(entry.ability)) abilities.push_back(ability);
    return abilities;
}

// An activated ability that lets its one single target go unchosen ("forced_skip").
bool allowsNoTarget(const CAbility& ability)
{
    // Just the low byte of option 0 counts: a value of 0x100 reads as not set, 0x101 as set.
    if (ability.GetKind() != ABILITY_ACTIVATED || (ability.GetOption(0) & 0xFF) == 0) return false;
    const std::vector<AbilityTargetRecord>& records = ability.GetTargetRecords();
    // The count looked at is the declared one, before any count script has run.
    return records.size() == 1 && records.front().count == 1;
}

// Reads the declarations of the card's spec and keeps their order, so a position in the result
// means the same ability on a later frame. An object without a spec gives an empty list.
std::vector<const CCardAbility*> utilityAbilities(const CObject& object, std::initializer_list<int32_t> kinds)
{
    std::vector<const CCardAbility*> out;
    const CCardSpec* spec = object.GetSpec();
    if (!spec) return out;
    for (const auto& ability : spec->GetAbilities())
        if (ability->kind == ABILITY_UTILITY && std::find(kinds.begin(), kinds.end(), ability->castKind) != kinds.end())
            out.push_back(ability.get());
    return out;
}

// Cuts each wide character to a single char, which suits the ASCII keys of the text table and not
// text meant for display.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

} // namespace

// ---- questions ---------------------------------------------------------------------------------------

CQueryMessageBox* CPlayer::openDecisionBox(DecisionRecord& record, const ICardAbility* ability, int32_t kind,
                                           bool cancellable)
{
    // The box stays in the player's slot until takeDecisionAnswers releases it. The caller still
    // has to fill in the choices or the item and then call askQuestion.
    CQueryMessageBox* box = m_duel->GetQueryPool().AcquireMessageBoxQuery();
    box->Fill(*m_duel, record.source, this, ability, nullptr, kind, 0);
    box->SetCancellable(cancellable);
    m_querySlots.SetMessageBoxQuery(box);
    // Sends the next pass of the step into its answer branch; without it a second box would be
    // opened over the first.
    record.asked = true;
    return box;
}

// 1 with the answers (the query released), 0 while it waits, -1 when no question is open.
int32_t CPlayer::takeDecisionAnswers(DecisionRecord& record, std::vector<int32_t>& answers)
{
    CQueryMessageBox* box = m_querySlots.GetMessageBoxQuery();
    if (!box) return -1;
    // An answer alone is not enough: while the gate holds the query back, the step keeps waiting
    // and the box stays open.
    if (!box->IsAnswered() || !passesQueryGate(*box)) return 0;
    // The answers are copied out first, since the box goes back to the pool below and may be
    // filled for another question.
    answers = box->GetAnswers();
    // The slot is emptied before the release so that it does not keep pointing at a box the pool
    // has taken back.
    m_querySlots.ClearQuerySlot(box);
    m_duel->GetQueryPool().Release(box);
    // Needed within a step as well: chooseOptionalCosts goes on to its next ability at once and
    // must find it not yet asked.
    record.asked = false;
    return 1;
}

// ---- mode, alternate cost, optional costs, X --------------------------------------------------------------

bool CPlayer::chooseModes(DecisionRecord& record)
{
    // The first ability with modes is the one asked about; a decision without one, or without a
    // chest to store the answer in, passes straight through.
    CAbility* modal = nullptr;
    for (CAbility* ability : decisionAbilities(record))
        if (ability->HasModes()) {
            modal = ability;
            break;
        }
    if (!modal || !record.chest) return true;
    const CCardAbility& declared = modal->GetDeclared();
    if (!record.asked) {
        // Starts as all the defined modes and is handed to the target check by address; whatever
        // bits are left in it afterwards decide which choices are enabled.
        uint32_t allowed = modal->GetDefinedModes();
        modal->CheckTargetsAvailable(this, nullptr, false, false, &allowed, nullptr, 0);
        CQueryMessageBox* box =
            openDecisionBox(record, &declared, BOX_MODES, CanCancelDecision(&declared, record.source));
        for (const AbilityMode& mode : declared.modes) {
            MessageBoxChoice choice;
            choice.key = narrow(mode.tag);
            // Texts are looked up for the main duel alone; in another duel the choice carries just
            // its key and its enabled flag.
            if (m_duel->IsMainDuel() && !choice.key.empty()) choice.text = qv_TextTable_GetNarrow(choice.key.c_str());
            choice.enabled = (mode.bit & allowed) != 0;
            choice.value = mode.index;
            box->CopyAnswer(choice, false);
        }
        // The lower bound is at least 1 and the upper never below modeMin: modeMin 2 with modeMax
        // 0 asks for 2 to 2.
        askQuestion(*box, nullptr, record.source, narrow(declared.modeSelectTag), BOX_MODES, std::max(declared.modeMin, 1),
                    std::max(declared.modeMax, declared.modeMin));
        return false;
    }
    std::vector<int32_t> answers;
    const int32_t state = takeDecisionAnswers(record, answers);
    if (state == 0) return false;
    if (state < 0) return refuseDecision(record, "the question of the modes went missing");
    // Each answer is a position in the declared modes and adds that mode's bit: answers 0 and 2,
    // with bits 1 and 4, give 5. Positions out of range are skipped, and a repeated one changes
    // nothing.
    uint32_t mask = 0;
    for (int32_t index : answers)
        if (index >= 0 && static_cast<size_t>(index) < declared.modes.size()) mask |= declared.modes[size_t(index)].bit;
    // chooseTargets reads this mask to drop the records of modes not chosen, so the modes have to
    // be settled before the targets.
    record.chest->SetInt(CHEST_KEY_CHOSEN_MODES, static_cast<int32_t>(mask));
    return true;
}

// The card's ALTERNATE abilities whose condition holds for the decision, in card order.
std::vector<CAbility*> CPlayer::alternateCosts(DecisionRecord& record)
{
    // The caller must have checked the source, which is dereferenced here without a test.
    std::vector<CAbility*> out;
    for (const CCardAbility* declared : utilityAbilities(*record.source, {ICardAbility::CAST_KIND_ALTERNATE})) {
        CAbility* ability = record.source->ObtainAbility(declared);
        if (!ability) continue;
        // All the scripts must hold. An ability without scripts is available, and after the first
        // that fails the rest are not run.
        bool holds = true;
        for (const ScriptChunkHolder& condition : ability->GetAvailabilityScripts())
            holds = holds && ability->RunCondition(condition, this, record.chest.get());
        if (holds) out.push_back(ability);
    }
    return out;
}

// Leaves its result in castingAbility: null means the mana cost, otherwise the alternate that
// buildDecisionPlan charges in its place. On the first pass it prices every way on offer, then
// either decides by itself or opens a question.
bool CPlayer::chooseAlternateCost(DecisionRecord& record)
{
    // A card cast through a utility ability, or free, has its way of paying chosen already.
    if (record.castingAbility || record.kind != DECISION_PLAY || !record.source || record.source->IsForcedCast()) return true;
    // A card that declares no alternate leaves here, before a script is run or a plan is built.
    if (utilityAbilities(*record.source, {ICardAbility::CAST_KIND_ALTERNATE}).empty()) return true;
    const std::vector<CAbility*> alternates = alternateCosts(record);
    if (record.asked) {
        std::vector<int32_t> answers;
        const int32_t state = takeDecisionAnswers(record, answers);
        if (state == 0) return false;
        if (state < 0 || answers.empty()) return refuseDecision(record, "the question of the cost went missing");
        // Read against the list stored when the question was put, not the one just computed,
        // because a condition may have changed since. With choices mana, A, B an answer of 2 takes
        // alternateChoices[1], which is B; 0 leaves castingAbility null.
        const int32_t chosen = answers.front();
        // The choices were the mana cost, then the alternates in this order.
        if (chosen >= 1 && static_cast<size_t>(chosen) <= record.alternateChoices.size())
            record.castingAbility = record.alternateChoices[size_t(chosen - 1)];
        record.alternateChoices.clear();
        return true;
    }
    // No casting ability is set yet, so this plan prices the ordinary mana cost, without X.
    CCostPlan plan;
    buildDecisionPlan(record, plan, false);
    MessageBoxChoice normal;
    normal.key = "PAY_MANA_COST";
    if (m_duel->IsMainDuel())
        normal.text = qv_TextTable_Find(L"PAY_MANA_COST") + L" " + record.source->GetCharacteristics().GetManaCost().ToText();
    normal.enabled = plan.CanPay();
    std::vector<MessageBoxChoice> choices{normal};
    record.alternateChoices.clear();
    const bool computer = DecidesUnasked();
    // A computer player that can pay the mana cost looks no further; the alternates are priced for
    // it only when that fails.
    if (!normal.enabled || !computer) {
        for (CAbility* alternate : alternates) {
            CCostPlan instead;
            // Priced on its own: the alternate's costs with no base mana, since it stands in place
            // of the mana cost.
            instead.SetUp(this, record.source, alternate, nullptr);
            instead.SetNoBaseMana(true);
            instead.AddCollection(alternate->GetCosts(), 1);
            MessageBoxChoice choice;
            choice.key = alternate->GetDeclared().tag;
            if (m_duel->IsMainDuel() && !choice.key.empty()) choice.text = qv_TextTable_GetNarrow(choice.key.c_str());
            choice.enabled = instead.CanPay();
            choices.push_back(choice);
            // Pushed together with its choice, which keeps choices[i] and alternateChoices[i - 1]
            // the same ability; both the answer and the unasked pick rely on it.
            record.alternateChoices.push_back(&alternate->GetDeclared());
            // Deciding unasked takes the first alternate that can be paid, so pricing the others
            // would be wasted.
            if (computer && choice.enabled) break;
        }
    }
    if (computer || choices.size() == 1) {
        // Nothing to show: the first way that can be paid (the mana cost when none can).
        for (size_t i = 1; i < choices.size(); ++i)
            if (choices[i].enabled && !choices[0].enabled) {
                // Example: mana cost and A not payable, B payable. The loop stops at i = 2 and
                // takes alternateChoices[1], which is B.
                record.castingAbility = record.alternateChoices[i - 1];
                break;
            }
        // The list only has meaning while a question is open.
        record.alternateChoices.clear();
        return true;
    }
    const std::vector<CAbility*> spells = decisionAbilities(record);
    // Without a spell ability the box is opened with a null ability.
    const ICardAbility* spell = spells.empty() ? nullptr : &spells.front()->GetDeclared();
    CQueryMessageBox* box = openDecisionBox(record, spell, BOX_MODES, CanCancelDecision(spell, record.source));
    for (const MessageBoxChoice& choice : choices) box->CopyAnswer(choice, false);
    static const std::string instruction = "CHOOSE_ALTERNATE_COST_INSTRUCTION";
    askQuestion(*box, &instruction, record.source, "CHOOSE_ALTERNATE_COST", BOX_MODES, 1, 1);
    return false;
}

// Goes through the optional abilities one at a time and records each payment as an entry in
// optionalCosts. A later ability is therefore priced on top of those already accepted.
bool CPlayer::chooseOptionalCosts(DecisionRecord& record)
{
    if (!record.source) return true;
    const std::vector<const CCardAbility*> optional = utilityAbilities(
        *record.source, {CAST_KIND_KICKER, CAST_KIND_MULTIKICKER, CAST_KIND_REPLICATE, CAST_KIND_BUYBACK});
    // The sub-step walks the optional abilities; each is asked once.
    while (record.subStep < static_cast<int32_t>(optional.size())) {
        const CCardAbility& ability = *optional[size_t(record.subStep)];
        // Counted costs are answered with a number of payments, the others with yes or no.
        const bool counted = ability.castKind == CAST_KIND_MULTIKICKER || ability.castKind == CAST_KIND_REPLICATE;
        if (record.asked) {
            std::vector<int32_t> answers;
            const int32_t state = takeDecisionAnswers(record, answers);
            if (state == 0) return false;
            int32_t times = 0;
            // For a yes or no cost, 0 is the decline choice added first and 1 the pay choice. A
            // question gone missing counts as declined here, and the decision goes on.
            if (state > 0 && !answers.empty()) times = counted ? std::max(answers.front(), 0) : (answers.front() == 1 ? 1 : 0);
            // One entry per payment: a multikicker answered with 3 is pushed three times, and
            // buildDecisionPlan then adds its costs three times.
            for (int32_t i = 0; i < times; ++i) record.optionalCosts.push_back(&ability);
            ++record.subStep;
            continue;
        }
        // How often it could be paid on top of what is chosen so far.
        int32_t payable = 0;
        // Tries 1, 2, 3 copies and stops at the first number that fails: if 4 cannot be paid,
        // payable is 3. Counted costs stop at 20 in any case, the others at 1.
        for (int32_t n = 1; n <= (counted ? 20 : 1); ++n) {
            CCostPlan plan;
            buildDecisionPlan(record, plan, false);
            if (!plan.CanPayWithCopies(ability.costs, n)) break;
            payable = n;
        }
        // Someone who has to be shown the question still gets it, with nothing payable; a player
        // deciding unasked skips it.
        if (payable == 0 && DecidesUnasked()) {
            ++record.subStep;
            continue;
        }
        const int32_t kind = counted ? BOX_OPTIONAL_COUNT : BOX_OPTIONAL_COST;
        CQueryMessageBox* box = openDecisionBox(record, &ability, kind, true);
        if (counted) {
            MessageBoxItem item;
            // The item carries the highest number that can be paid.
            item.amount = payable;
            box->AddItem(item, false);
            static const std::string body = "OUT_OF_PUMPS";
            askQuestion(*box, &body, record.source,
                        ability.castKind == CAST_KIND_REPLICATE ? "UI_REPLICATE_QUESTION_TITLE"
                                                                : "UI_MULTIKICKER_QUESTION_TITLE",
                        kind, 1, 1);
            return false;
        }
        MessageBoxChoice decline;
        decline.key = ability.secondaryTag;
        MessageBoxChoice pay;
        pay.key = ability.tag;
        // The pay choice stays in the list when it cannot be paid, only disabled, so the answers
        // keep their positions.
        pay.enabled = payable > 0;
        if (m_duel->IsMainDuel()) {
            // Each answer says what the spell costs with it: the plan so far, and with this cost added.
            CCostPlan plan;
            buildDecisionPlan(record, plan, false);
            decline.text = qv_TextTable_GetNarrow(decline.key.c_str()) + L" " + plan.ManaText(nullptr, 0);
            pay.text = qv_TextTable_GetNarrow(pay.key.c_str()) + L" " + plan.ManaText(&ability.costs, 1);
        }
        box->CopyAnswer(decline, false);
        box->CopyAnswer(pay, false);
        askQuestion(*box, nullptr, record.source,
                    ability.castKind == CAST_KIND_BUYBACK ? "UI_BUYBACK_QUESTION_TITLE" : "UI_KICKER_QUESTION_TITLE",
                    kind, 1, 1);
        return false;
    }
    return true;
}

// X is asked for when the decision's mana, the mana cost of the card played or a cost of one of
// its abilities is variable. The answer lands in chosenX, which payDecisionCost hands to the plan.
bool CPlayer::chooseX(DecisionRecord& record)
{
    bool variable = record.manaCost.HasX();
    if (record.kind == DECISION_PLAY && record.source && record.source->GetCharacteristics().GetManaCost().HasX())
        variable = true;
    for (CAbility* ability : decisionAbilities(record))
        for (const auto& cost : ability->GetCosts())
            variable = variable || cost->variableManaCost || cost->manaCost.HasX();
    if (!variable) return true;
    if (!record.asked) {
        CCostPlan plan;
        buildDecisionPlan(record, plan, false);
        // The limit leaves room for the alternate and optional costs already recorded, so those
        // have to be chosen before X.
        const int32_t most = plan.MaxX();
        // Nothing above 0 can be paid, so X is 0 and no question is put.
        if (most < 1) {
            record.chosenX = 0;
            return true;
        }
        CQueryMessageBox* box = openDecisionBox(record, record.ability, BOX_NUMBER, true);
        MessageBoxItem item;
        item.amount = most;
        box->AddItem(item, false);
        static const std::string body = "OUT_OF_LANDS";
        askQuestion(*box, &body, record.source, "NUM_LANDS", BOX_NUMBER, 1, 1);
        return false;
    }
    std::vector<int32_t> answers;
    const int32_t state = takeDecisionAnswers(record, answers);
    if (state == 0) return false;
    if (state < 0 || answers.empty()) return refuseDecision(record, "the question of X went missing");
    // The limit is worked out anew, as it may have changed while the question was open.
    CCostPlan plan;
    buildDecisionPlan(record, plan, false);
    // With a limit of 4, an answer of 7 becomes 4 and -1 becomes 0. The inner max keeps the upper
    // bound from dropping below 0, which std::clamp does not allow.
    record.chosenX = std::clamp(answers.front(), 0, std::max(plan.MaxX(), 0));
    if (record.chest && record.chosenX > 0) record.chest->SetInt(CHEST_KEY_PAID_X, record.chosenX);
    return true;
}

// ---- targets ---------------------------------------------------------------------------------------------------

bool CPlayer::chooseTargets(DecisionRecord& record, bool newTargets)
{
    if (!record.chest || !record.source) return true;
    // The target query of the record asked last is still open.
    if (m_querySlots.GetTargetQuery()) return false;
    CDataChest& chest = *record.chest.get();
    // No modes stored reads as 0, which lets the records of every mode through.
    const uint32_t modes = chest.GetCompartmentKind(CHEST_KEY_CHOSEN_MODES) == CHEST_INT
                               ? static_cast<uint32_t>(chest.GetInt(CHEST_KEY_CHOSEN_MODES))
                               : 0;
    CObject& source = *record.source;
    // Flattened afresh on each call; subStep is an index into it, so the order of abilities and
    // records must not change between frames.
    std::vector<std::pair<CAbility*, const AbilityTargetRecord*>> records;
    for (CAbility* ability : decisionAbilities(record))
        for (const AbilityTargetRecord& target : ability->GetTargetRecords()) records.emplace_back(ability, &target);
    // The sub-step counts the records; one asked and since answered moves it on.
    while (record.subStep < static_cast<int32_t>(records.size())) {
        auto [ability, target] = records[size_t(record.subStep)];
        // Getting here with the flag set means the query is gone from the slot, so this record is
        // dealt with.
        if (record.asked) {
            record.asked = false;
            ++record.subStep;
            continue;
        }
        // With modes 5 a record of mask 2 is skipped and one of mask 4 is asked; a record of mask
        // 0 belongs to every mode. New targets leave out the records marked as not targeting.
        if ((modes != 0 && target->modeMask != 0 && (target->modeMask & modes) == 0) ||
            (newTargets && target->notTargeted)) {
            ++record.subStep;
            continue;
        }
        // New targets replace as many as the spell holds; the count script has had its say.
        const int32_t count = newTargets ? 1 : ability->RunTargetCountScript(*target, &source, this, &chest);
        // A count script may ask for no targets at all, and the record is then passed over.
        if (count < 1) {
            ++record.subStep;
            continue;
        }
        // Has to come before AskForTargets, which is given the source's filter.
        if (!ability->PrepareTargetFilter(*target, source, this, &chest))
            return refuseDecision(record, "nothing says what the targets may be");
        // Choosing new targets cannot be cancelled, whatever the ability allows.
        const bool cancellable = !newTargets && CanCancelDecision(&ability->GetDeclared(), &source);
        const uint32_t extra = record.kind == DECISION_ACTIVATE && allowsNoTarget(*ability) ? uint32_t(TARGET_OPTIONAL) : 0u;
        switch (AskForTargets(*ability, *target, &source, chest, source.GetFilter(), count, newTargets, cancellable, extra)) {
        case TARGETS_NOTHING_TO_ASK: ++record.subStep; break;
        case TARGETS_UNAVAILABLE:
            return refuseDecision(record, newTargets ? "too few legal targets to choose new ones"
                                                     : "the targets cannot be asked for");
        case TARGETS_ASKED:
            record.asked = true;
            // If no query is left open, the loop runs on and the branch above moves to the next
            // record in the same frame.
            if (m_querySlots.GetTargetQuery()) return false;
            break;
        }
    }
    // Reached once all records are through, even when none had to be asked.
    fireTargetingEvents(record);
    return true;
}

void CPlayer::fireTargetingEvents(DecisionRecord& record)
{
    if (isReplaying() || !record.chest || !record.source) return;
    CDuel& duel = *m_duel;
    if (record.kind == DECISION_PLAY) duel.Events().Fire(duel, DuelEvent::Of(EVENT_TARGETS_CHOSEN, record.source, this));
    const bool spell = record.kind == DECISION_PLAY || record.kind == DECISION_NEW_TARGETS;
    const int32_t kind = spell ? EVENT_BECAME_TARGET_OF_SPELL : EVENT_BECAME_TARGET_OF_ABILITY;
    // Both loops end at the first null. Each entry fires its own event, so an object chosen for
    // two records is announced twice.
    for (int32_t n = 0; CDataChest* list = record.chest->GetNthTargets(n); ++n) {
        for (int32_t i = 0; CObject* target = list->GetNthCardPtr(i); ++i) {
            DuelEvent event = DuelEvent::Of(kind, target, this);
            event.secondObject = record.source;
            event.flags |= DUEL_EVENT_SECOND_OBJECT;
            duel.Events().Fire(duel, event);
        }
    }
}

// ---- play-time actions, payment, finish ----------------------------------------------------------------------

bool CPlayer::runPlayTimeActions(DecisionRecord& record)
{
    // The run calls return true while actions are still under way, hence the negation: the step is
    // done when they return false.
    if (!record.source) return true;
    if (record.kind == DECISION_PLAY) {
        // The run states live in the record's work list, so actions that wait go on from there
        // next frame. The pointers hold only as long as that list is not resized.
        std::vector<ActionRunState*> runs;
        for (DecisionWorkEntry& entry : record.workList) runs.push_back(&entry.run);
        return !record.source->RunSpellPlayTimeActions(this, runs);
    }
    CAbility* ability = record.source->ObtainAbility(record.ability);
    if (!ability || record.workList.empty()) return true;
    return !ability->RunPlayTimeActions(record.chest.get(), this, record.source, record.workList.front().run);
}

// Rebuilds the whole plan from the record on each call and keeps nothing between calls, so a
// choice shows up in the price as soon as it is stored in the record.
void CPlayer::buildDecisionPlan(const DecisionRecord& record, CCostPlan& plan, bool withX)
{
    CObject* source = record.source;
    const CAbility* activated = record.kind == DECISION_ACTIVATE && source ? source->ObtainAbility(record.ability) : nullptr;
    const CAbility* casting = source && record.castingAbility ? source->ObtainAbility(record.castingAbility) : nullptr;
    // The activated ability takes precedence over the one the card is cast through; with neither,
    // the plan is set up without an ability.
    plan.SetUp(this, source, activated ? activated : casting, nullptr);
    // What is owed: the card's mana cost (a land's is empty), the decision's own mana cost and
    // the abilities' costs.
    CManaCost owed = record.manaCost;
    if (record.kind == DECISION_PLAY && source && !source->HasCardType(CARD_TYPE_LAND))
        owed.Add(source->GetCharacteristics().GetManaCost());
    plan.SetBaseMana(owed);
    // A forced cast drops the base mana, while the costs of abilities and optional costs are still
    // added below.
    if (record.kind == DECISION_PLAY && source && source->IsForcedCast()) plan.SetNoBaseMana(true);
    if (casting && casting->GetKind() == ABILITY_UTILITY) {
        plan.AddCollection(casting->GetCosts(), 1);
        const int32_t kind = casting->GetCastKind();
        // Retrace and a normal cast are paid on top of the mana cost; any other way of casting
        // replaces it.
        if (kind != CAST_KIND_RETRACE && kind != CAST_KIND_NORMAL_CAST) plan.SetNoBaseMana(true);
    }
    for (CAbility* ability : decisionAbilities(record)) plan.AddCollection(ability->GetCosts(), 1);
    for (const ICardAbility* optional : record.optionalCosts)
        if (const auto* card = dynamic_cast<const CCardAbility*>(optional)) plan.AddCollection(card->costs, 1);
    if (source && record.kind == DECISION_PLAY && source->GetCharacteristics().IsManaCostAdjusted()) {
        plan.AddIncrease(source->GetCharacteristics().GetCostIncrease());
        plan.AddReduction(source->GetCharacteristics().GetCostReduction());
    }
    // Only the payment asks for this; the choosing steps price the plan with X left out, and
    // chooseX takes its limit from such a plan.
    if (withX) plan.SetX(record.chosenX);
}

bool CPlayer::payDecisionCost(DecisionRecord& record)
{
    CCostPlan plan;
    buildDecisionPlan(record, plan, true);
    // The plan is a local built anew each frame, so the items already chosen have to be put back
    // before Pay goes on.
    plan.RestoreProgress(record.payment);
    PaymentRecord paid;
    const int32_t result = plan.Pay(&paid, record.chest.get());
    // Saved before the result is looked at, since a waiting payment resumes from it on a later
    // frame.
    record.payment = plan.GetProgress();
    switch (result) {
    case CCostPlan::PAY_WAITING: return false;
    case CCostPlan::PAY_REFUSED: return refuseDecision(record, "the costs cannot be paid");
    default: break;
    }
    // For an activation the source's own payment record is left as it was.
    if (record.kind != DECISION_ACTIVATE && record.source) record.source->ResetPaymentRecord(paid);
    return true;
}

// For a play this finishes the casting; a land is not cast and needs nothing more. An activation
// either resolves at once or is announced on the stack.
bool CPlayer::finishDecision(DecisionRecord& record)
{
    CObject* source = record.source;
    if (!source) return true;
    if (record.kind == DECISION_PLAY) {
        if (!source->HasCardType(CARD_TYPE_LAND)) source->FinishCasting(this);
        return true;
    }
    CAbility* ability = source->ObtainAbility(record.ability);
    if (!ability) return true;
    if (ability->GetDeclared().replacementQuery) {
        // Resolve keeps its progress in a work list entry, so one is added if the list is empty.
        if (record.workList.empty()) record.workList.emplace_back();
        // True means it is still resolving: the step reports not done and calls again with the
        // same run state.
        if (ability->Resolve(source, record.chest.get(), this, record.workList.front().run)) return false;
        if (record.chest) record.chest->Clear();
        record.chest.reset();
        return true;
    }
    // A replay does not announce the ability again. A count below 1 is announced as 1.
    if (!isReplaying()) ability->AnnounceOnStack(source, this, std::max(record.count, 1));
    return true;
}

} // namespace VOR
