/*
 * Gathers the moves a team could make now (playing cards, activating abilities, rolling the planar
 * die) into a ranked decision list that a search level holds. CLevelContent::SetGeneral starts the
 * list with a default decision, asks ResponseMode how freely the team may answer the stack, and
 * has GenerateCandidateDecisions append the rest. HandOut then gives single entries to workers,
 * and CollectWorkerResults puts their results in place of those entries, with TranslateDecision
 * re-pointing them at the level's own duel. Sort orders the list by RanksBefore. A level may hold
 * a prepared attack or block search instead; its kind says which of the three is read, so a Set
 * method must run before any reading.
 */
#include "ai/CandidateDecisions.h"

#include "ai/RulesNames.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/ManaCost.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>

namespace AI {

namespace {

constexpr int32_t READY = 13; // the rules' "allowed"
// The planar die behaviours of a plane card ("AlwaysRoll" is 0).
constexpr int32_t NEVER_ROLL = 1;
constexpr int32_t IF_LOSING_ROLL = 2;
constexpr int32_t IF_WINNING_ROLL = 3;

bool isLand(const CObject* object) { return object && object->HasCardType(VOR::CARD_TYPE_LAND); }

// Falls back to the owner, so that an object without a controller still belongs to a seat. The
// result can still be null, and callers test for it.
CPlayer* controllerOf(const CObject& object)
{
    CPlayer* controller = object.GetController();
    return controller ? controller : object.GetOwner();
}

bool isHumanKind(const CPlayer& player)
{
    return player.GetKind() == VOR::PLAYER_KIND_LOCAL_HUMAN || player.GetKind() == VOR::PLAYER_KIND_REMOTE_HUMAN;
}

// Null gives 0. RanksBefore thereby puts a decision without an object ahead of one with a higher
// id, and namesExcluded treats 0 as naming nothing.
uint32_t idOf(const CObject* object) { return object ? object->GetId() : 0; }

// The no-response mark of a stack entry: the entry resolves without a response window.
bool hasNoResponseMark(const VOR::CStackEntry& entry) { return entry.IsWindowSkipped(); }

// The default decision's kind for the duel's combat declaration.
int32_t defaultKind(const CDuel& duel)
{
    // While attackers or blockers are being declared the default is a declaration with no pairings
    // added, since the duel waits for one; at other times it is a pass.
    switch (duel.GetCombat().GetState()) {
    case VOR::COMBAT_STATE_DECLARING_ATTACKERS: return CAIDecision::DECLARE_ATTACKS;
    case VOR::COMBAT_STATE_DECLARING_BLOCKERS: return CAIDecision::DECLARE_BLOCKS;
    default: return CAIDecision::PASS;
    }
}

CAIDecision makeDefault(CDuel& duel, CPlayer* player)
{
    CAIDecision decision;
    decision.Reset(player, &duel, defaultKind(duel), CAIDecision::STATE_NEW);
    return decision;
}

// Objects and pairs the generator has listed already (the first few only).
class InterchangeableTable {
public:
    // The remembered candidate the object (and ability) is alike to, else null.
    bool Matches(const CTeam* team, const CObject& object, const VOR::ICardAbility* ability) const
    {
        // Abilities are compared by address, and plays are remembered with a null ability, so
        // playing a card and activating one of its abilities do not stand in for each other.
        for (const Entry& entry : m_entries) {
            if (entry.ability != ability) continue;
            if (entry.object == &object || object.IsInterchangeableWith(team, entry.object)) return true;
        }
        return false;
    }
    void Remember(const CObject& object, const VOR::ICardAbility* ability)
    {
        // Once the table is full, later candidates are not remembered. Look-alikes of those are
        // then listed separately, which costs search time but loses no move.
        if (static_cast<int32_t>(m_entries.size()) < INTERCHANGEABLE_TABLE_SIZE) m_entries.push_back({&object, ability});
    }

private:
    // Holds bare pointers: the table lives only for one GenerateCandidateDecisions call, during
    // which the objects must stay alive.
    struct Entry {
        const CObject* object = nullptr;
        const VOR::ICardAbility* ability = nullptr;
    };
    std::vector<Entry> m_entries;
};

// With restrictByKind the human flag picks which kind of seat counts. Without it computer seats
// count, and other seats only in a hint search on a duel that is not the main one.
bool eligiblePlayer(const CandidateRequest& request, const CPlayer& player)
{
    if (player.GetTeam() != request.team || player.IsOutOfTheGame()) return false;
    if (request.restrictByKind) return isHumanKind(player) == request.human;
    return player.GetKind() == VOR::PLAYER_KIND_COMPUTER || (!request.duel->IsMainDuel() && request.hintSearch);
}

// Whether the previous record of the history is the push of the object's pump ability: the pump
// was just used, and the search repeats it itself.
bool justPumped(const CDuel& duel, const CObject& object)
{
    const VOR::CUndoBuffer& undo = duel.GetUndoBuffer();
    const int32_t count = undo.GetRecordCount();
    // With 5 records the one looked at is index 3. Fewer than two records leave nothing before the
    // last one, and the index would become negative.
    if (count < 2) return false;
    const VOR::CUndoRecord* record = undo.RecordAt(count - 2);
    if (!record || record->kind != VOR::UNDO_STACK_PUSH || record->ObjectAt(12) != &object) return false;
    // The cast gives null for a missing ability or one of another class, and the answer is then
    // false.
    const auto* ability = dynamic_cast<const VOR::CAbility*>(record->AbilityAt(16));
    return ability && ability->GetDeclared().firebreathing;
}

// The decision's stack-target flags, from the marks of the target entries behind it; only while
// something is on the stack to answer.
void setStackTargetFlags(CAIDecision& decision, const CDuel& duel, uint32_t marks)
{
    if (duel.GetStack().IsEmpty()) return;
    decision.stackTarget[0] = (marks & VOR::CAbility::STACK_TARGET_FIRST) != 0;
    decision.stackTarget[1] = (marks & VOR::CAbility::STACK_TARGET_SECOND) != 0;
}

// The marks of the target entries of the card's spell.
uint32_t spellStackTargetMarks(CObject& card, CPlayer* player)
{
    // A card may have several spell abilities; their marks are joined, so one ability that targets
    // the stack is enough to set the flag.
    uint32_t marks = 0;
    for (const auto& ability : card.GetAbilitySet().GetOwn())
        if (ability->GetKind() == VOR::ABILITY_SPELL) marks |= ability->GetStackTargetMarks(player);
    return marks;
}

// Compares addresses, so only this very ability of this very object counts. Another copy of the
// card may still activate its own while the first one waits on the stack.
bool abilityOnStack(const CDuel& duel, const CObject& object, const VOR::CAbility& ability)
{
    for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
        if (entry.IsAbility() && entry.GetObject() == &object && entry.GetAbility() == &ability) return true;
    }
    return false;
}

// An Equipment's move onto a creature of its own side, when the only such creature is the one it
// already sits on: paying for it changes nothing, so it is no candidate.
bool equipsOnlyItsHolder(const CDuel& duel, const CObject& object, const VOR::CCardAbility& declared)
{
    // An unattached Equipment stays a candidate. With the holder as its side's only creature the
    // move is dropped; as soon as a second creature arrives under the same controller, none_of
    // fails and it is offered again.
    const CObject* holder = object.GetParentObject();
    if (!holder || object.GetZone() != VOR::ZONE_BATTLEFIELD || !object.IsEquipment()) return false;
    const bool allied = std::any_of(declared.simplifiedTargeting.begin(), declared.simplifiedTargeting.end(),
                                    [](const auto& hint) { return hint.second == VOR::HINT_ALLIED_ONLY; });
    if (!allied) return false;
    const CPlayer* controller = object.GetController();
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    return std::none_of(battlefield->begin(), battlefield->end(), [&](const CObject* other) {
        return other != holder && other->GetController() == controller && other->HasCardType(VOR::CARD_TYPE_CREATURE);
    });
}

// A spell that helps a creature of its own side (its targeting is for allies only) while that
// side has no creature: the targeting would fall back on an opponent's creature, so casting it
// gives the opponent the help. It is no candidate then.
bool helpsOnlyAnOpponent(const CDuel& duel, CObject& card, const CPlayer& player)
{
    // One allied-only hint on any of the card's spell abilities is enough to trigger the test.
    // Creatures are then counted by team, so a teammate's creature keeps the spell in the list,
    // unlike the Equipment test, which compares controllers.
    bool allied = false;
    for (const auto& ability : card.GetAbilitySet().GetOwn()) {
        if (ability->GetKind() != VOR::ABILITY_SPELL) continue;
        for (const auto& hint : ability->GetTargetingHints()) allied |= hint.second == VOR::HINT_ALLIED_ONLY;
    }
    if (!allied) return false;
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    return std::none_of(battlefield->begin(), battlefield->end(), [&](const CObject* other) {
        const CPlayer* controller = other->GetController();
        return controller && controller->GetTeam() == player.GetTeam() && other->HasCardType(VOR::CARD_TYPE_CREATURE);
    });
}

void addPlays(const CandidateRequest& request, InterchangeableTable& table, bool& armed)
{
    CDuel& duel = *request.duel;
    for (CPlayer* player : duel.GetPlayers()) {
        if (!eligiblePlayer(request, *player)) continue;
        // Graveyard cards go in unfiltered because CheckPlayable decides below whether one may be
        // played from there. The hand comes first, so of two alike cards the one in hand is
        // listed.
        std::vector<CObject*> cards(player->GetHand().begin(), player->GetHand().end());
        cards.insert(cards.end(), player->GetGraveyard().begin(), player->GetGraveyard().end());
        // A player who may play the top card of the library has it offered too.
        if (player->GetCharacteristics().GetBool(VOR::PLAYER_PLAYS_TOP_CARD) && !player->GetLibrary().empty())
            cards.push_back(player->GetLibrary().front());
        for (CObject* card : cards) {
            // Cards the searching team may not see are passed over, so the search does not plan
            // with hidden knowledge.
            if (!card->IsRevealedTo(request.team)) continue;
            if (request.landsOnly && !isLand(card)) continue;
            const VOR::CCardSpec* spec = card->GetSpec();
            // Mode 1 means the team would answer its own activated ability. Only cards marked to
            // hold priority are offered then, and a card without a spec counts as unmarked.
            if (request.responseMode == 1 && !(spec && spec->GetHoldPriority())) continue;
            if (table.Matches(request.team, *card, nullptr)) continue;
            if (card->CheckPlayable(player, nullptr, false, false, false, nullptr, false) != READY) continue;
            if (helpsOnlyAnOpponent(duel, *card, *player)) continue;
            // Remembered only after every test has passed. If a card that was turned down were
            // remembered, a look-alike that is playable would be skipped as a duplicate.
            table.Remember(*card, nullptr);
            CAIDecision decision;
            decision.Reset(player, &duel, CAIDecision::PLAY_CARD, CAIDecision::STATE_NEW);
            decision.object = card;
            decision.onBehalf = request.human;
            decision.alwaysUse = spec && spec->GetAlwaysUse();
            if (!duel.GetStack().IsEmpty()) setStackTargetFlags(decision, duel, spellStackTargetMarks(*card, player));
            // One such decision anywhere arms the flag, and the generator then cuts the list down
            // to the alwaysUse entries after all sources have been gathered.
            armed |= decision.alwaysUse;
            request.out->Append(decision);
        }
    }
}

// Lists what one object offers, after settling who would activate it. The decider is normally the
// controller. With restrictByKind, the team's active player steps in when the controller is on
// another team or of the wrong kind; without it, he steps in for a human teammate outside hint
// searches.
void addActivationsOf(const CandidateRequest& request, CObject& object, InterchangeableTable& table, bool& armed)
{
    CDuel& duel = *request.duel;
    if (!object.IsRevealedTo(request.team)) return;
    CPlayer* controller = controllerOf(object);
    if (!controller) return;
    CPlayer* active = request.team->GetActivePlayer();
    CPlayer* decider = controller;
    if (!request.restrictByKind) {
        if (!request.hintSearch && isHumanKind(*controller) && controller->GetTeam() == request.team) decider = active;
    } else if (controller->GetTeam() != request.team || isHumanKind(*controller) != request.human) {
        decider = active;
    }
    if (!decider) return;
    const bool forOther = decider != controller;
    const bool teamHasKind = request.human ? request.team->HasLocalHuman() : request.team->HasComputer();
    auto consider = [&](VOR::CAbility& ability) {
        if (!ability.IsActivatedOrUtility()) return;
        const VOR::CCardAbility& declared = ability.GetDeclared();
        // Someone other than the controller may use an ability only when it is open to any player
        // or to the origin's controller, and only when the team has a player of the requested kind
        // to do it.
        if (forOther && (!teamHasKind || !(declared.availability.anyPlayer || declared.originControllerCanUse))) return;
        // The hold-priority limit covers the team's own objects only; abilities of other sides'
        // objects pass this test unchanged.
        if (request.responseMode == 1 && controller->GetTeam() == request.team && !declared.holdPriority) return;
        if (table.Matches(request.team, object, &declared)) return;
        if (declared.firebreathing && justPumped(duel, object)) return;
        if (equipsOnlyItsHolder(duel, object, declared)) return;
        // Availability is asked for the decider, not the controller, since the decider is the one
        // who would activate it.
        if (ability.CheckAvailability(nullptr, decider, false) != READY) return;
        if (abilityOnStack(duel, object, ability)) return;
        table.Remember(object, &declared);
        CAIDecision decision;
        decision.Reset(decider, &duel, CAIDecision::ACTIVATE_ABILITY, CAIDecision::STATE_NEW);
        decision.object = &object;
        decision.ability = &ability;
        decision.onBehalf = request.human;
        // A pump is offered once with a count instead of as many separate entries: 4 affordable
        // activations give repeatCount 4. The lower bound keeps the count at 1 or more, as
        // CheckAvailability has already allowed one activation.
        if (request.countRepeats && declared.firebreathing)
            decision.repeatCount = std::clamp(ability.CountAffordableActivations(), 1, VOR::CAbility::MAX_AFFORDABLE_ACTIVATIONS);
        decision.alwaysUse = declared.alwaysUse;
        if (!duel.GetStack().IsEmpty()) setStackTargetFlags(decision, duel, ability.GetStackTargetMarks(decider));
        armed |= decision.alwaysUse;
        request.out->Append(decision);
    };
    // Abilities granted by other effects are tried after the object's own, under the same rules
    // and with the same table.
    VOR::CObjectAbilities& abilities = object.GetAbilitySet();
    for (const auto& ability : abilities.GetOwn()) consider(*ability);
    for (const auto& ability : abilities.GetGranted()) consider(*ability);
}

void addActivations(const CandidateRequest& request, InterchangeableTable& table, bool& armed)
{
    CDuel& duel = *request.duel;
    // All zones are joined into one list first. The order matters: where two objects are
    // interchangeable the first one met is kept, so battlefield objects take precedence over
    // graveyards, exile and hands.
    std::vector<CObject*> objects;
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        objects.insert(objects.end(), battlefield->begin(), battlefield->end());
    for (CPlayer* player : duel.GetPlayers())
        objects.insert(objects.end(), player->GetGraveyard().begin(), player->GetGraveyard().end());
    if (const std::vector<CObject*>* exile = duel.GetDuelZone(VOR::ZONE_EXILE))
        objects.insert(objects.end(), exile->begin(), exile->end());
    for (CPlayer* player : duel.GetPlayers()) {
        // Hands are limited to the players being decided for, while graveyards and exile are taken
        // from everybody, because an ability there may be open to other players.
        if (eligiblePlayer(request, *player)) objects.insert(objects.end(), player->GetHand().begin(), player->GetHand().end());
    }
    for (CObject* object : objects) addActivationsOf(request, *object, table, armed);
}

void addPlanarRolls(const CandidateRequest& request)
{
    CDuel& duel = *request.duel;
    // Rolls are offered only to the computer's own seats, so a search for a human or one without
    // restrictByKind gets none.
    if (!request.restrictByKind || request.human || !duel.HasPlanes()) return;
    const CObject* plane = duel.GetActivePlane();
    if (!plane || !plane->GetSpec()) return;
    const int32_t behaviour = plane->GetSpec()->GetPlanarDieBehaviour();
    CPlayer* active = request.team->GetActivePlayer();
    if (behaviour == NEVER_ROLL || !active) return;
    // The position is evaluated only for the two behaviours that depend on it. A value of exactly
    // 0 stops neither, so both roll in an even position.
    if (behaviour == IF_LOSING_ROLL || behaviour == IF_WINNING_ROLL) {
        const float value = duel.EvaluatePosition(active, request.weights);
        // The names run opposite to the sign test, as the card files use them.
        if (behaviour == IF_LOSING_ROLL && value < 0.0f) return;
        if (behaviour == IF_WINNING_ROLL && value > 0.0f) return;
    }
    VOR::CManaCost one;
    one.AddToSlot(VOR::MANA_GENERIC, 1);
    // Each teammate is tested and listed separately, since each pays the one generic mana from his
    // own sources.
    for (CPlayer* player : request.team->GetPlayers()) {
        if (player->IsOutOfTheGame() || !player->CanPayFromAvailableMana(false, one)) continue;
        CAIDecision decision;
        decision.Reset(player, &duel, CAIDecision::ROLL_PLANAR_DIE, CAIDecision::STATE_NEW);
        request.out->Append(decision);
    }
}

// The outcome comparison: -1 when a goes first, 1 when b does, 0 when it cannot tell.
int32_t compareOutcome(const CAIDecision& a, const CAIDecision& b, float w)
{
    // An evaluated decision goes ahead of an unevaluated one whatever its score. Two unevaluated
    // ones tie here, because their scores mean nothing yet, and RanksBefore falls through to its
    // later rules.
    const bool aDone = a.searchState >= CAIDecision::STATE_EVALUATED;
    const bool bDone = b.searchState >= CAIDecision::STATE_EVALUATED;
    if (aDone != bDone) return aDone ? -1 : 1;
    if (!aDone) return 0;
    // Each repeat costs one point, so spending more mana must pay for itself: a score of 20 with 3
    // repeats counts 17, the same as 18 with 1 repeat, and 19 with 1 repeat beats both.
    const float repeatA = static_cast<float>(a.repeatCount), repeatB = static_cast<float>(b.repeatCount);
    const float a1 = a.score - repeatA, a2 = a.secondScore - repeatA;
    const float b1 = b.score - repeatB, b2 = b.secondScore - repeatB;
    // The second score is used only when both sides are settled. Otherwise the adjusted first
    // scores decide alone.
    if (a.searchState != CAIDecision::STATE_SETTLED || b.searchState != CAIDecision::STATE_SETTLED) {
        if (a1 != b1) return a1 > b1 ? -1 : 1;
        return 0;
    }
    // A win or loss needs both scores past the threshold. With w at 100, adjusted scores 120 and
    // 110 are a win, while 150 and 90 are not and rank below it despite the higher first score.
    const bool aWins = a1 > w && a2 > w, bWins = b1 > w && b2 > w;
    const bool aLoses = a1 < -w && a2 < -w, bLoses = b1 < -w && b2 < -w;
    if (aWins != bWins) return aWins ? -1 : 1;
    if (aLoses != bLoses) return aLoses ? 1 : -1;
    // Two lost lines are not compared by how badly they lose; the tie passes to the later rules.
    if (aLoses && bLoses) return 0;
    // Between settled decisions of the same class the second score decides, and the first no
    // longer matters here.
    if (a2 != b2) return a2 > b2 ? -1 : 1;
    return 0;
}

bool namesExcluded(const CAIDecision& decision, const ExcludedDecisions& excluded)
{
    // Id 0 stands for no object, so a pass is not excluded through a 0 in the tried list.
    auto tried = [&](uint32_t id) {
        return id != 0 && std::find(excluded.triedObjects.begin(), excluded.triedObjects.end(), id) != excluded.triedObjects.end();
    };
    if (tried(idOf(decision.object))) return true;
    const int32_t seat = decision.GetSeat();
    // Only a mark of 2 excludes a seat. The range check keeps a decision without a valid seat from
    // reading outside the four marks.
    if (seat >= 0 && seat < 4 && excluded.playerMarks[seat] == 2) return true;
    // The choices are looked into only when the decision targets something on the stack; otherwise
    // its object and seat alone decide.
    if (!decision.stackTarget[0] && !decision.stackTarget[1]) return false;
    // A choice entry names the object its question is about and the seat that answers it.
    for (const VOR::ChoiceEntry& entry : decision.choices) {
        if (tried(static_cast<uint32_t>(entry.question[VOR::QUESTION_OBJECT]))) return true;
        const int32_t answering = entry.question[VOR::QUESTION_SEAT];
        if (answering >= 0 && answering < 4 && excluded.playerMarks[answering] == 2) return true;
    }
    return false;
}

} // namespace

// ---- translation -----------------------------------------------------------------------------

bool TranslateDecision(const CAIDecision& from, CDuel& into, CAIDecision& out)
{
    // Copies everything first and then replaces what points into the other duel. Scores, choices
    // and flags thus carry over unchanged, while the worker is cleared because the copy is
    // assigned to nobody.
    out = from;
    out.duel = &into;
    out.assignedWorker = nullptr;
    if (from.duel == &into) return true;
    // Turns false when a player, object or ability has no counterpart. That pointer becomes null
    // and the rest is still translated, so on false the caller holds a partial decision. A pointer
    // that was null to begin with is no failure.
    bool complete = true;
    auto player = [&](CPlayer* p) -> CPlayer* {
        if (!p) return nullptr;
        CPlayer* found = out.TranslatePlayer(p);
        complete &= found != nullptr;
        return found;
    };
    auto object = [&](CObject* o) -> CObject* {
        if (!o) return nullptr;
        CObject* found = into.FindObjectByKey(static_cast<int32_t>(o->GetId()));
        complete &= found != nullptr;
        return found;
    };
    out.decidingPlayer = player(from.decidingPlayer);
    out.actingPlayer = player(from.actingPlayer);
    out.object = object(from.object);
    out.ability = nullptr;
    if (from.ability && out.object) {
        // The declared ability serves as the key: it finds the ability instance that belongs to
        // the translated object, since the source's instance belongs to the other duel.
        out.ability = out.object->FindAbility(&from.ability->GetDeclared());
        complete &= out.ability != nullptr;
    }
    for (VOR::AIPairing& pairing : out.pairings) {
        pairing.object = object(pairing.object);
        pairing.attacker = object(pairing.attacker);
        pairing.player = player(pairing.player);
    }
    return complete;
}

// ---- the list ------------------------------------------------------------------------------------

void CDecisionList::Clear()
{
    decisions.clear();
    cursor = 0;
    sorted = false;
    offered = 0;
}

// Restores the rule that listIndex equals the position; needed after each sort, insertion or
// removal.
void CDecisionList::renumber()
{
    for (size_t i = 0; i < decisions.size(); ++i) decisions[i].listIndex = static_cast<int32_t>(i);
}

// The returned reference holds only until the list next grows, shrinks or is sorted. The cursor
// returns to the start, as the new entry may belong anywhere in the order.
CAIDecision& CDecisionList::Append(const CAIDecision& decision)
{
    decisions.push_back(decision);
    decisions.back().listIndex = static_cast<int32_t>(decisions.size() - 1);
    cursor = 0;
    sorted = false;
    return decisions.back();
}

// The other list must not be this one, since appending would grow the vector being walked.
void CDecisionList::AppendAll(const CDecisionList& other)
{
    for (const CAIDecision& decision : other.decisions) Append(decision);
}

void CDecisionList::FillFrom(const CDecisionList& other, int32_t searchState)
{
    Clear();
    AppendAll(other);
    for (CAIDecision& decision : decisions) decision.searchState = searchState;
}

// Offers a place to a newly found result, and returns null when it is refused. The count is tested
// before it is raised, so a limit of 10 would take eleven offers and stop at the twelfth. Refused
// scores use up the budget too. The caller fills in the choices of the entry it gets.
CAIDecision* CDecisionList::OfferResult(float score, float winThreshold, bool& stop)
{
    stop = offered > OFFER_LIMIT;
    if (stop) return nullptr;
    CAIDecision* entry = nullptr;
    if (static_cast<int32_t>(decisions.size()) <= APPEND_LIMIT) {
        // A new entry starts as a copy of the first, which gives it the same player, kind and
        // object; only its choices and score are replaced below.
        const CAIDecision model = decisions.empty() ? CAIDecision() : decisions.front();
        entry = &Append(model);
    } else {
        // When the list is full the last entry in ranking order is the one to give up. An equal
        // score does not displace it, so the earlier find stays.
        if (!sorted) Sort(true, winThreshold);
        CAIDecision& worst = decisions.back();
        if (worst.score >= score) {
            ++offered;
            return nullptr;
        }
        entry = &worst;
        // The replaced entry has a new score but still stands last, so the next offer must sort
        // again before it reads the back of the list.
        sorted = false;
    }
    ++offered;
    entry->choices.clear();
    entry->score = score;
    return entry;
}

void CDecisionList::Sort(bool passFirst, float winThreshold)
{
    // A stable sort keeps entries that rank equal in the order they were listed, which keeps the
    // result repeatable.
    std::stable_sort(decisions.begin(), decisions.end(), [&](const CAIDecision& a, const CAIDecision& b) {
        return RanksBefore(a, b, passFirst, winThreshold);
    });
    renumber();
    cursor = 0;
    sorted = true;
}

void CDecisionList::KeepAlwaysUse()
{
    // Without a marked entry the list must stay whole, as the removal below would empty it.
    // Removal keeps the relative order, so the sorted flag need not change.
    if (std::none_of(decisions.begin(), decisions.end(), [](const CAIDecision& d) { return d.alwaysUse; })) return;
    std::erase_if(decisions, [](const CAIDecision& d) { return !d.alwaysUse; });
    renumber();
    cursor = 0;
}

void CDecisionList::MarkAllSettled()
{
    for (CAIDecision& decision : decisions) decision.searchState = CAIDecision::STATE_SETTLED;
}

int32_t CDecisionList::RemoveExcluded(const ExcludedDecisions& excluded)
{
    const size_t before = decisions.size();
    // Works for any list order and returns how many entries went, so the caller can tell whether
    // anything is left to try.
    std::erase_if(decisions, [&](const CAIDecision& d) { return namesExcluded(d, excluded); });
    renumber();
    cursor = 0;
    return static_cast<int32_t>(before - decisions.size());
}

CAIDecision* CDecisionList::HandOut(int32_t searchState, CSearchContext* worker)
{
    for (CAIDecision& decision : decisions) {
        if (decision.searchState != searchState) continue;
        decision.assignedWorker = worker;
        // The new state records which round the work belongs to: 2 for a first evaluation, 4 for a
        // deeper one. CollectWorkerResults reads it back to choose the state of the results. The
        // change also keeps the same entry from being handed out twice.
        decision.searchState = searchState < CAIDecision::STATE_EVALUATED ? 2 : 4;
        return &decision;
    }
    return nullptr;
}

int32_t CDecisionList::CountInState(int32_t searchState) const
{
    return static_cast<int32_t>(std::count_if(decisions.begin(), decisions.end(),
                                              [&](const CAIDecision& d) { return d.searchState == searchState; }));
}

bool CDecisionList::CollectWorkerResults(IWorkerResults& workers, CDuel& duel)
{
    bool changed = false;
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < decisions.size(); ++i) {
            const CSearchContext* worker = decisions[i].assignedWorker;
            if (!worker) continue;
            const CDecisionList* results = workers.FinishedResults(worker);
            if (!results) continue;
            const int32_t state = decisions[i].searchState == 2 ? CAIDecision::STATE_EVALUATED : CAIDecision::STATE_SETTLED;
            std::vector<CAIDecision> made;
            // The results name objects of the worker's duel, so each is translated into this one.
            // The copying is done before MarkCollected, after which the worker's list is not read
            // again.
            for (const CAIDecision& result : results->GetDecisions()) {
                CAIDecision copy;
                TranslateDecision(result, duel, copy);
                copy.searchState = state;
                copy.assignedWorker = nullptr;
                made.push_back(std::move(copy));
            }
            workers.MarkCollected(worker);
            decisions[i].assignedWorker = nullptr;
            if (made.size() == 1) {
                decisions[i] = std::move(made.front());
            } else if (!made.empty()) {
                // A worker may split one decision into several, which take its place: three
                // results for entry 2 become entries 2 to 4, and the old entry 3 moves to 5.
                decisions.erase(decisions.begin() + static_cast<std::ptrdiff_t>(i));
                decisions.insert(decisions.begin() + static_cast<std::ptrdiff_t>(i), made.begin(), made.end());
            }
            renumber();
            sorted = false;
            // Positions may have shifted, so the scan starts over. It ends because each round
            // clears one assigned worker and the inserted results carry none.
            changed = again = true;
            break;
        }
    }
    return changed;
}

CAIDecision* CDecisionList::Current()
{
    return cursor >= 0 && static_cast<size_t>(cursor) < decisions.size() ? &decisions[static_cast<size_t>(cursor)] : nullptr;
}

bool CDecisionList::Advance()
{
    // The cursor stops one past the last entry, so further calls keep returning false until
    // something resets it.
    if (static_cast<size_t>(cursor) < decisions.size()) ++cursor;
    return Current() != nullptr;
}

// ---- ranking -------------------------------------------------------------------------------------

bool RanksBefore(const CAIDecision& a, const CAIDecision& b, bool passFirst, float winThreshold)
{
    // Orders two decisions by the first rule that tells them apart: pass (if asked for), outcome,
    // land play, pass again, score, then ids and pairings. The last rules carry no judgement; they
    // make the order repeatable.
    const bool aPass = a.kind == CAIDecision::PASS, bPass = b.kind == CAIDecision::PASS;
    if (passFirst && aPass != bPass) return aPass;
    if (const int32_t outcome = compareOutcome(a, b, winThreshold); outcome != 0) return outcome < 0;
    const bool aLand = a.kind == CAIDecision::PLAY_CARD && isLand(a.object);
    const bool bLand = b.kind == CAIDecision::PLAY_CARD && isLand(b.object);
    // With outcomes tied, a land play goes ahead of the rest, and a pass comes next.
    if (aLand != bLand) return aLand;
    if (aPass != bPass) return aPass;
    if (a.score != b.score) return a.score > b.score;
    if (idOf(a.object) != idOf(b.object)) return idOf(a.object) < idOf(b.object);
    if (a.pairings.size() != b.pairings.size()) return a.pairings.size() < b.pairings.size();
    for (size_t i = 0; i < a.pairings.size(); ++i) {
        const VOR::AIPairing& p = a.pairings[i];
        const VOR::AIPairing& q = b.pairings[i];
        if (idOf(p.object) != idOf(q.object)) return idOf(p.object) < idOf(q.object);
        // A pairing without an attacker is ordered by the seat it names. With neither, -1 becomes
        // the largest unsigned value and sorts last.
        const uint32_t pOther = p.attacker ? idOf(p.attacker) : static_cast<uint32_t>(p.player ? p.player->GetSeatIndex() : -1);
        const uint32_t qOther = q.attacker ? idOf(q.attacker) : static_cast<uint32_t>(q.player ? q.player->GetSeatIndex() : -1);
        if (pOther != qOther) return pOther < qOther;
    }
    // Equal decisions must give false both ways, as the sort requires of its comparison.
    return false;
}

// ---- the response rule ---------------------------------------------------------------------------

int32_t ResponseMode(const CDuel& duel, const CTeam* team)
{
    // Returns 2 when every candidate may be considered, 1 when only those marked to hold priority
    // may, and 0 when the team should not respond. An empty stack leaves nothing to respond to and
    // gives 2.
    const VOR::CStackEntry* top = duel.GetStack().GetTop();
    if (!top) return 2;
    CPlayer* controller = top->GetPlayer();
    // For a spell or ability the present controller of its object counts, not the player recorded
    // on the entry.
    if ((top->IsSpell() || top->IsAbility()) && top->GetObject()) controller = controllerOf(*top->GetObject());
    if (controller && controller->GetTeam() == team) {
        if (top->IsSpell()) return 2;
        const VOR::IStackAbility* ability = top->GetAbility();
        // Answering one's own activated ability is narrowed to hold-priority candidates, which
        // keeps the search from piling activations on each other. One's own spell may be answered
        // freely.
        if (ability && ability->GetAbilityKind() == VOR::ABILITY_ACTIVATED) return 1;
        if (ability && ability->GetAbilityKind() == VOR::ABILITY_TRIGGERED) return hasNoResponseMark(*top) ? 0 : 2;
        return 2;
    }
    return hasNoResponseMark(*top) ? 0 : 2;
}

// ---- the generator -------------------------------------------------------------------------------

void GenerateCandidateDecisions(const CandidateRequest& request)
{
    if (!request.duel || !request.out || !request.team) return;
    // One table serves plays and activations alike, so its limited room is shared, with plays
    // filling it first.
    InterchangeableTable table;
    bool armed = false;
    addPlays(request, table, armed);
    if (!request.landsOnly) addActivations(request, table, armed);
    addPlanarRolls(request);
    // The cut applies to the whole output list, so entries the caller put in earlier, such as the
    // default pass, go as well unless they are marked themselves.
    if (armed) request.out->KeepAlwaysUse();
}

bool IsDuelQuiet(const CDuel& duel)
{
    if (!duel.GetStack().IsEmpty() || duel.IsBusy(true, true) || duel.IsSpecialActionUnderway()) return false;
    if (duel.GetCombat().GetState() != VOR::COMBAT_STATE_NONE) return false;
    const int32_t step = duel.GetTurnStructure().GetStep();
    // The untap and declare-blockers steps count as not quiet even when combat reports no state
    // and the stack is empty.
    return step != VOR::STEP_UNTAP && step != VOR::STEP_DECLARE_BLOCKERS;
}

// ---- level content -------------------------------------------------------------------------------

AttackSearch& CLevelContent::GetAttackSearch()
{
    // Created on first use and kept when the level is set again; Prepare then refills the same
    // object.
    if (!attack) attack = std::make_unique<AttackSearch>();
    return *attack;
}

BlockSearch& CLevelContent::GetBlockSearch()
{
    if (!block) block = std::make_unique<BlockSearch>();
    return *block;
}

void CLevelContent::reset(CDuel& in, CTeam* forTeam, int32_t newKind)
{
    // Only the list is emptied. An attack or block search may still hold old results, which are
    // not read because the kind no longer selects it.
    kind = newKind;
    duel = &in;
    team = forTeam;
    list.Clear();
}

void CLevelContent::SetNothing(CDuel& in, CTeam* forTeam) { reset(in, forTeam, NOTHING); }

void CLevelContent::SetDefault(CDuel& in, CPlayer* player)
{
    reset(in, player ? player->GetTeam() : nullptr, DECISION_LIST);
    list.Append(makeDefault(in, player));
}

void CLevelContent::SetGiven(CDuel& in, const CAIDecision& decision)
{
    // The team is not known until the decision has been translated, so it is filled in afterwards
    // and stays null when the deciding player has no counterpart here.
    reset(in, nullptr, DECISION_LIST);
    CAIDecision made;
    TranslateDecision(decision, in, made);
    team = made.decidingPlayer ? made.decidingPlayer->GetTeam() : nullptr;
    list.Append(made);
}

void CLevelContent::SetGeneral(CDuel& in, CTeam& forTeam, const GeneralOptions& options)
{
    SetDefault(in, forTeam.GetActivePlayer());
    // SetDefault derives the team from the active player and would leave null when there is none;
    // the team is known here, so it is set again.
    team = &forTeam;
    // The team has no computer player to choose for, so the default stands alone and is marked
    // settled, which leaves nothing to search.
    if (options.restrictByKind && !forTeam.HasComputer() && !options.human) {
        list.MarkAllSettled();
        return;
    }
    if (options.sharedWork) {
        const int32_t mode = ResponseMode(in, &forTeam);
        if (mode != 0) {
            CandidateRequest request;
            request.duel = &in;
            request.out = &list;
            request.team = &forTeam;
            request.restrictByKind = options.restrictByKind;
            request.responseMode = mode;
            request.human = options.human;
            request.countRepeats = options.countRepeats;
            request.hintSearch = options.hintSearch;
            request.weights = options.weights;
            GenerateCandidateDecisions(request);
        }
    }
    // A lone pass in a quiet duel has no alternative and needs no search. In combat or with
    // something on the stack it stays unsettled.
    if (list.Size() == 1 && list[0].kind == CAIDecision::PASS && IsDuelQuiet(in)) list.MarkAllSettled();
}

void CLevelContent::SetAttacks(CDuel& in, CTeam& forTeam, const AttackSearch::Options& options)
{
    reset(in, &forTeam, ATTACK_SEARCH);
    AttackSearch& search = GetAttackSearch();
    search.Prepare(in, forTeam, options);
    // Without possible attacks the level turns into a settled one-entry list. SetDefault also
    // changes the kind, so readers do not look into the empty search.
    if (search.GetGroups().empty()) {
        SetDefault(in, forTeam.GetActivePlayer());
        list.MarkAllSettled();
    }
}

void CLevelContent::SetBlocks(CDuel& in, CTeam& forTeam, const BlockSearch::Options& options)
{
    reset(in, &forTeam, BLOCK_SEARCH);
    BlockSearch& search = GetBlockSearch();
    // The null list makes the search use the duel's declared attackers. It is only prepared here;
    // running it is left to whoever drives the level.
    search.Prepare(in, forTeam, nullptr, options);
    if (search.GetAttackers().empty()) {
        SetDefault(in, forTeam.GetActivePlayer());
        list.MarkAllSettled();
    }
}

// A list gives a copy of its n-th entry, while a search builds the decision from its n-th result.
// False means there is no such entry, which lets a caller count up from 0 until it fails.
bool CLevelContent::TakeDecision(int32_t n, CAIDecision& out) const
{
    switch (kind) {
    case DECISION_LIST:
        if (n < 0 || static_cast<size_t>(n) >= list.Size()) return false;
        out = list[static_cast<size_t>(n)];
        return true;
    case ATTACK_SEARCH: return attack && attack->MakeDecision(n, out);
    case BLOCK_SEARCH: return block && block->MakeDecision(n, out);
    default: return false;
    }
}

CAIDecision* CLevelContent::Current() { return kind == DECISION_LIST ? list.Current() : nullptr; }

bool CLevelContent::Advance() { return kind == DECISION_LIST && list.Advance(); }

CAIDecision* CLevelContent::OfferResult(float score, float winThreshold, bool& stop)
{
    stop = false;
    if (kind != DECISION_LIST) return nullptr;
    return list.OfferResult(score, winThreshold, stop);
}

void CLevelContent::Sort(bool passFirst, float winThreshold)
{
    if (kind == DECISION_LIST) list.Sort(passFirst, winThreshold);
}

bool CLevelContent::CollectWorkerResults(IWorkerResults& workers)
{
    // The duel is required because the workers' results are translated into it.
    if (kind == DECISION_LIST) return duel && list.CollectWorkerResults(workers, *duel);
    return false;
}

void CLevelContent::GetStatus(int32_t& lowest, int32_t& highest) const
{
    // Both bounds start at the opposite end so that the first state taken sets them: states 0 and
    // 3 give lowest 0 and highest 3.
    lowest = CAIDecision::STATE_SETTLED;
    highest = 0;
    auto take = [&](int32_t state) {
        lowest = std::min(lowest, state);
        highest = std::max(highest, state);
    };
    if (kind == DECISION_LIST) {
        for (const CAIDecision& decision : list.GetDecisions()) take(decision.searchState);
    } else if (kind == ATTACK_SEARCH && attack) {
        // Search results below state 3 are reported as 0, so intermediate states do not show.
        for (const SearchResult& result : attack->GetResults()) take(result.searchState < 3 ? 0 : result.searchState);
    } else if (kind == BLOCK_SEARCH && block) {
        for (const SearchResult& result : block->GetResults()) take(result.searchState < 3 ? 0 : result.searchState);
    }
    // Nothing in an empty list lowers the starting value, so without this it would read as fully
    // settled.
    if (kind == DECISION_LIST && list.Empty()) lowest = 0;
}

} // namespace AI
