// The answerer of tests and headless seats: scripted answers in order, and each kind's default.
#include "rules/duel/QueryAnswerer.h"

#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"

#include <algorithm>
#include <limits>

namespace VOR {

namespace {

// Turns queued test answers, or a computed default, into calls on the duel's open queries. The
// Choose, Distribute, Pay and Cancel methods only append to m_script; nothing is checked until
// Answer pairs an entry with a pending query through fits and hands it to apply. Queries that find
// no entry go to AnswerWithDefault when the mode allows it. Results land in m_log through note,
// which uses the name lookup below for its readable line.
std::string nameOf(const TargetItem& item)
{
    if (item.player) return qv_WStrToUtf8(item.player->GetName());
    const CCardSpec* spec = item.object ? item.object->GetSpec() : nullptr;
    return spec ? qv_WStrToUtf8(spec->GetTitle()) : std::string("a card");
}

} // namespace

// ---- scripts ------------------------------------------------------------------------------------

void CQueryAnswerer::ChooseTargets(CPlayer* player, std::vector<TargetItem> items)
{
    // Queued unchecked: whether the items are legal is decided only when apply passes them to the
    // query.
    Scripted answer;
    answer.player = player;
    answer.kind = TARGETS;
    answer.items = std::move(items);
    m_script.push_back(std::move(answer));
}

void CQueryAnswerer::ChooseObjects(CPlayer* player, const std::vector<CObject*>& objects)
{
    std::vector<TargetItem> items;
    // Order and duplicates are kept as given, and each item has a null player, so this script can
    // never name a player as a target.
    for (CObject* object : objects) items.push_back({object, nullptr});
    ChooseTargets(player, std::move(items));
}

void CQueryAnswerer::Distribute(CPlayer* player, std::vector<std::pair<TargetItem, int32_t>> shares)
{
    Scripted answer;
    answer.player = player;
    answer.kind = SHARES;
    answer.shares = std::move(shares);
    m_script.push_back(std::move(answer));
}

void CQueryAnswerer::ChooseAnswers(CPlayer* player, uint32_t mask)
{
    // The mask widens into the 64-bit value without loss, even with bit 31 set; apply casts it
    // back to 32 bits.
    m_script.push_back({player, MASK, {}, {}, mask});
}

void CQueryAnswerer::ChooseAmount(CPlayer* player, int32_t amount)
{
    m_script.push_back({player, AMOUNT, {}, {}, amount});
}

void CQueryAnswerer::ChooseColour(CPlayer* player, int32_t colour)
{
    m_script.push_back({player, COLOUR, {}, {}, colour});
}

void CQueryAnswerer::PayMana(CPlayer* player, bool paid) { m_script.push_back({player, MANA, {}, {}, paid ? 1 : 0}); }

// Fits every kind, so it is spent on the first open query of the player that reaches it, whatever
// that query asks.
void CQueryAnswerer::Cancel(CPlayer* player) { m_script.push_back({player, CANCEL, {}, {}, 0}); }

// Guards the static_casts in apply: an entry reaches a query only when the kind accepted here
// matches the class it is cast to. A new script kind needs a matching case in both methods.
bool CQueryAnswerer::fits(const Scripted& answer, QueryKind kind)
{
    switch (answer.kind) {
    case TARGETS:
    case SHARES: return kind == QUERY_TARGET;
    case MASK: return kind == QUERY_MESSAGE_BOX;
    case AMOUNT: return kind == QUERY_MESSAGE_BOX || kind == QUERY_PUMP;
    case COLOUR: return kind == QUERY_COLOUR;
    case MANA: return kind == QUERY_MANA;
    case CANCEL: return true;
    }
    return false;
}

bool CQueryAnswerer::apply(const Scripted& answer, CQueryBase& query)
{
    switch (answer.kind) {
    case TARGETS: return static_cast<CQueryTarget&>(query).AnswerChoices(answer.items);
    case SHARES: return static_cast<CQueryTarget&>(query).AnswerDistribution(answer.shares);
    case MASK: return static_cast<CQueryMessageBox&>(query).AnswerMask(static_cast<uint32_t>(answer.value));
    case AMOUNT:
        // An amount fits two kinds of query, so the query's own kind has to pick the cast.
        if (query.GetKind() == QUERY_PUMP) return static_cast<CQueryPump&>(query).AnswerNumber(int32_t(answer.value));
        return static_cast<CQueryMessageBox&>(query).AnswerAmount(int32_t(answer.value));
    case COLOUR: return static_cast<CQueryColour&>(query).AnswerColour(int32_t(answer.value));
    case MANA: return static_cast<CQueryMana&>(query).AnswerPaid(answer.value != 0);
    case CANCEL: return query.Cancel();
    }
    return false;
}

// ---- defaults -----------------------------------------------------------------------------------

std::vector<TargetItem> CQueryAnswerer::DefaultTargets(const CQueryTarget& query)
{
    std::vector<TargetItem> items;
    const std::vector<TargetCandidate>& candidates = query.GetCandidates();
    // As many as the query asks for (an optional query gets them too: a spell wants its targets).
    const size_t wanted = static_cast<size_t>(std::max(std::min(query.GetMinCount(), query.GetMaxCount()), 0));
    // With a minimum of 2, a maximum of 3 and five candidates this takes the first two; a minimum
    // of 0 takes none. The clamp to 0 comes before the cast to size_t, where a negative count
    // would become huge. Too few candidates give a shorter list, which AnswerChoices then judges.
    for (size_t i = 0; i < candidates.size() && items.size() < wanted; ++i) items.push_back(candidates[i].item);
    return items;
}

bool CQueryAnswerer::AnswerWithDefault(CQueryBase& query)
{
    if (query.IsAnswered() || query.IsCancelled() || !query.GetDuel()) return false;
    switch (query.GetKind()) {
    case QUERY_TARGET: {
        auto& target = static_cast<CQueryTarget&>(query);
        if (target.HasFlag(TARGET_DISTRIBUTE)) {
            if (target.GetCandidates().empty()) return false;
            // The whole amount goes to the first candidate: a minimum count of 3 gives it 3, and a
            // minimum of 0 still gives it 1.
            return target.AnswerDistribution({{target.GetCandidates().front().item, std::max(target.GetMinCount(), 1)}});
        }
        return target.AnswerChoices(DefaultTargets(target));
    }
    case QUERY_MESSAGE_BOX: {
        auto& box = static_cast<CQueryMessageBox&>(query);
        // A box without choices asks for a number, so the first item's amount is the answer, or 0
        // when there are no items.
        if (box.GetChoiceCount() == 0)
            return box.AnswerAmount(box.GetItems().empty() ? 0 : box.GetItems().front().amount);
        box.SetDefaultAnswer();
        // No default was selected, so the box stays open instead of being completed without an
        // answer.
        if (box.GetAnswers().empty()) return false;
        box.Complete();
        return true;
    }
    case QUERY_PUMP: {
        auto& pump = static_cast<CQueryPump&>(query);
        // A missing record or a negative maximum both answer 0.
        return pump.AnswerNumber(pump.GetRecord() ? std::max(pump.GetRecord()->maximum, 0) : 0);
    }
    case QUERY_COLOUR: query.Complete(); return true; // the proposed colour stands
    case QUERY_MANA: return static_cast<CQueryMana&>(query).AnswerPaid(true);
    default: return false;
    }
}

// ---- answering ----------------------------------------------------------------------------------

void CQueryAnswerer::note(CQueryBase& query, bool scripted, bool refused)
{
    AnsweredQuery entry;
    entry.player = query.GetPlayer();
    entry.kind = query.GetKind();
    entry.scripted = scripted;
    entry.refused = refused;
    const std::string who = entry.player ? qv_WStrToUtf8(entry.player->GetName()) : std::string("?");
    // The choice is read back from the query's answer chest, not from the script, so scripted and
    // default answers are logged alike and show what the query stored. A null chest is logged as
    // choosing nothing.
    if (query.GetKind() == QUERY_TARGET && !refused) {
        auto& target = static_cast<CQueryTarget&>(query);
        CDataChest* chest = target.GetAnswerChest();
        std::string names;
        for (int32_t n = 0; chest; ++n) {
            int32_t key = 0;
            // Keys are fetched by position until the chest has no further one; the key, not the
            // position, then looks up card, player and share.
            if (!chest->GetNthKey(n, key)) break;
            TargetItem item{chest->GetCardPtr(key), chest->GetPlayerPtr(key)};
            if (item.IsEmpty()) continue;
            entry.chosen.push_back(item);
            if (!names.empty()) names += ", ";
            names += nameOf(item);
            if (target.HasFlag(TARGET_DISTRIBUTE)) names += " (" + std::to_string(chest->GetAssignment(key)) + ")";
        }
        // The ": " added here is cut off again by the size() - 2 below: "Ogre: " becomes "Ogre",
        // giving a line such as "P1 chooses Elf (2) for Ogre".
        const std::string source = target.GetObject() ? nameOf({target.GetObject(), nullptr}) + ": " : std::string();
        entry.text = who + " chooses " + (names.empty() ? std::string("nothing") : names) +
                     (source.empty() ? std::string() : " for " + source.substr(0, source.size() - 2));
    } else {
        entry.text = who + (refused ? " could not answer" : " answers") + " a query";
    }
    m_log.push_back(std::move(entry));
}

// Works from a list gathered once at the start, so a query asked while others are being answered
// waits for the next call.
int32_t CQueryAnswerer::Answer(CDuel& duel)
{
    // A copy: answering may release nothing, but a neighbour may read the list back meanwhile.
    std::vector<CQueryBase*> open;
    for (const PendingQuery& entry : duel.GetQueryPool().GetPending())
        if (!entry.query->IsAnswered() && !entry.query->IsCancelled() && !entry.query->IsSubmitted())
            open.push_back(entry.query);
    int32_t answered = 0;
    for (CQueryBase* query : open) {
        // Another machine's player answers there: with the network layer's gates installed its
        // answer (or the network's default) comes from them.
        if (!query->MayAnswerLocally() && duel.GetQueryPool().GetServices().network) continue;
        CPlayer* player = query->GetPlayer();
        // The search runs from the front and skips entries that do not fit. With a mask and then
        // targets queued for one player, a target query takes the second entry and the mask stays
        // first in line.
        auto scripted = std::find_if(m_script.begin(), m_script.end(), [&](const Scripted& answer) {
            return (!answer.player || answer.player == player) && fits(answer, query->GetKind());
        });
        if (scripted != m_script.end()) {
            // Copied because the erase invalidates the iterator. The entry is used up even when
            // apply refuses it, so a refused answer is not retried, and the query gets no default
            // in this call either.
            const Scripted answer = *scripted;
            m_script.erase(scripted);
            const bool done = apply(answer, *query);
            note(*query, true, !done);
            if (done) ++answered;
            continue;
        }
        // A query without a player passes the computer test and can still get a default.
        if (m_unscripted != DEFAULTS || (player && player->IsComputer())) continue;
        // A default that cannot be given now is tried again on the next call, unnoted.
        if (!AnswerWithDefault(*query)) continue;
        note(*query, false, false);
        ++answered;
    }
    return answered;
}

} // namespace VOR
