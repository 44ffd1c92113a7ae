/*
 * Puts a player's number, colour and target questions on screen as message boxes and carries the
 * answers back into the rules. Update is polled for a player and tries the three kinds in turn;
 * each poll moves a question by one step at most: open a box, wait, or take over its answer or
 * cancellation. The box does not work on the rules' question itself but on a separate
 * CQueryMessageBox owned by the player's entry in m_seats, and Drop must cut that link before the
 * entry goes. A target question may pass through several boxes, the zone browser or the table, and
 * m_zones remembers the zone choice after its box is gone.
 */
#include "game/gfx/hud/QueryPresenter.h"

#include "game/gfx/hud/HintManager.h"

#include "engine/data/TextTable.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>

namespace GFX {

namespace {

// A question of the main duel of a network game that the player backed out of counts as the
// player's answer, as a submission does, so that the peers keep the same count: once, so not when
// the box's CANCEL already counted its own question (counted).
void BackOut(VOR::CQueryBase& query, bool counted)
{
    // Cancel runs first whatever counted says, because the question has to be cancelled in either
    // case; only the counting for the peers is skipped. A Cancel that is refused is not counted.
    if (!query.Cancel() || counted) return;
    VOR::CDuel* duel = query.GetDuel();
    VOR::CPlayer* player = query.GetPlayer();
    if (!duel || !player || !duel->IsMainDuel()) return;
    const VOR::INetworkServices* game = duel->GetServices().network;
    if (!game || !game->IsNetworkGame()) return;
    if (VOR::IQueryNetwork* network = duel->GetQueryPool().GetServices().network) network->CountRemoteQuery(query, *player);
}

} // namespace

// Closes the boxes still open through the manager, so the manager must still exist when the
// presenter goes.
QueryPresenter::~QueryPresenter() { Forget(); }

// The seat keeps a plain pointer to a box the manager owns and may already have destroyed.
// Contains is asked before the pointer is given out, and a box that went reads as null.
MessageBox* QueryPresenter::BoxOf(const VOR::CPlayer* player) const
{
    const auto it = m_seats.find(player);
    return it != m_seats.end() && m_boxes.Contains(it->second.shown) ? it->second.shown : nullptr;
}

void QueryPresenter::Forget()
{
    while (!m_seats.empty()) Drop(m_seats.begin()->first);
    // The zone choices go separately, since an entry in m_zones can exist for a player who has no
    // seat.
    m_zones.clear();
}

// Closes the player's box and destroys the seat together with the question the box was working on.
// References to the seat or its box question are dead afterwards, so callers copy what they still
// need first. Does nothing for a player without a seat.
void QueryPresenter::Drop(const VOR::CPlayer* player)
{
    const auto it = m_seats.find(player);
    if (it == m_seats.end()) return;
    if (MessageBox* box = it->second.shown; box && m_boxes.Contains(box)) {
        // The box forgets its question before the question goes.
        box->SetQuery(nullptr);
        if (!box->IsClosing()) box->Close();
    }
    m_seats.erase(it);
}

// Makes the seat, its own question and the box for it. The result is not null, but its shown is
// null when the manager gave no box, so callers test that before touching the box. Only subject,
// box and shown are set here; an earlier seat has to be dropped first, or its stage and flags
// would carry over.
QueryPresenter::Seat* QueryPresenter::Open(VOR::CQueryBase& query, int32_t layout, const std::wstring& title,
                                           const std::wstring& body, int32_t choices)
{
    VOR::CPlayer* player = query.GetPlayer();
    Seat& seat = m_seats[player];
    seat.subject = &query;
    seat.box = std::make_unique<VOR::CQueryMessageBox>();
    seat.box->SetContext(query.GetDuel(), player, query.GetObject(), query.GetAbility());
    // The box takes its choices from its question when it is made.
    for (int32_t i = 1; i <= choices; ++i) {
        VOR::MessageBoxChoice choice;
        choice.value = i;
        seat.box->CopyAnswer(choice, false);
    }
    // The two members are shared by all seats and overwritten by the next Open, which is why
    // copyTexts is set below: each box needs its own copy.
    m_title = title, m_body = body;
    MessageBoxContent content;
    MessageBoxContent_Init(content);
    content.ownerPlayer = player;
    content.query = seat.box.get();
    content.titles = &m_title;
    content.bodies = m_body.empty() ? nullptr : &m_body;
    content.copyTexts = true;
    seat.shown = m_boxes.Show(layout, content);
    return &seat;
}

// Opens nothing itself: it only clears away the box of a different, earlier question. The new
// question gets its box at the next Update.
void QueryPresenter::ShowQuery(VOR::CQueryBase& query)
{
    const auto it = m_seats.find(query.GetPlayer());
    if (it != m_seats.end() && it->second.subject != &query) Drop(query.GetPlayer());
}

int32_t QueryPresenter::PresentPumpQuery(VOR::CQueryPump& query) { return Step(query, true); }

int32_t QueryPresenter::PresentColourQuery(VOR::CQueryColour& query) { return Step(query, false); }

// Shared by the number and the colour question and called again on each poll. OPEN means the box
// still waits, ANSWERED that the question has its answer, and NONE that there is nothing left to
// wait for, which lets Update go on to the next kind.
int32_t QueryPresenter::Step(VOR::CQueryBase& query, bool pump)
{
    VOR::CPlayer* player = query.GetPlayer();
    auto it = m_seats.find(player);
    if (it != m_seats.end() && it->second.subject != &query) {
        Drop(player); // a box left from the player's previous question
        // Drop has erased the entry, so the iterator must not be used again; end makes step 2 open
        // a new box.
        it = m_seats.end();
    }
    // 1. Finished by its asker: the box goes.
    if (query.IsSubmitted() || query.IsCancelled()) {
        Drop(player);
        return NONE;
    }
    // 2. A box for the question.
    if (it == m_seats.end()) {
        if (pump) {
            auto& number = static_cast<VOR::CQueryPump&>(query);
            Seat* seat = Open(query, QUERY_LAYOUT_PUMP, qv_TextTable_Find(L"NUM_PUMPS"), qv_TextTable_Find(L"OUT_OF_PUMPS"), 0);
            seat->box->SetCancellable(true);
            // The counter belongs to choice 0 and is given 0 and the record's maximum; a question
            // without a record gets no counter.
            if (seat->shown && number.GetRecord()) seat->shown->SetChoiceCounter(0, number.GetRecord()->maximum, 0);
        } else {
            // White, blue, black, red and green: the layout's five pictured choices.
            Seat* seat = Open(query, QUERY_LAYOUT_COLOUR, qv_TextTable_Find(L"CHOOSE_MESSAGE"), std::wstring(), 5);
            seat->box->SetCancellable(query.IsCancellable());
            if (seat->shown && !query.IsCancellable()) seat->shown->RemoveItemsWithKey(MB_KEY_CANCEL);
        }
        return OPEN;
    }
    Seat& seat = it->second;
    VOR::CQueryMessageBox& own = *seat.box;
    // 3. Closed without an answer: the player backed out.
    const bool boxGone = !seat.shown || !m_boxes.Contains(seat.shown) || seat.shown->IsClosing();
    // A box that is closing because it was answered is not a cancellation, hence the test of
    // IsAnswered; that case falls through to step 4.
    if (own.IsCancelled() || (boxGone && !own.IsAnswered())) {
        if (pump && m_hints) m_hints->ClearDuelHints(player);
        // A question that may not be cancelled only loses its box here. It stays unanswered, so
        // the next poll opens a new one.
        if (query.IsCancellable()) BackOut(query, own.IsCancelled());
        Drop(player);
        return NONE;
    }
    // 4. Answered: the answer goes into the question.
    if (own.IsAnswered()) {
        if (pump && m_hints) m_hints->ClearDuelHints(player);
        // The box answers with the index of the choice, from 0, while colours count from 1: index
        // 0 becomes colour 1, white, and index 4 becomes colour 5, green. For a number question
        // the value is passed as it is. An empty answer is passed on as -1, or 0 for a colour.
        const int32_t answer = own.GetAnswers().empty() ? -1 : own.GetAnswers().front();
        const bool taken = pump ? static_cast<VOR::CQueryPump&>(query).AnswerNumber(answer)
                                : static_cast<VOR::CQueryColour&>(query).AnswerColour(answer + 1);
        if (!taken) return OPEN;
        Drop(player);
        if (m_focusHand) m_focusHand(player);
        return ANSWERED;
    }
    // 5. Answered elsewhere (the network): the box closes.
    if (query.IsAnswered()) {
        Drop(player);
        return ANSWERED;
    }
    return OPEN;
}

// ---- target questions ----------------------------------------------------------------------------

VOR::CPlayer* QueryPresenter::ChosenZonePlayer(const VOR::CPlayer* player) const
{
    // Null both when no zone choice is under way and when none has been made yet.
    const auto it = m_zones.find(player);
    return it != m_zones.end() ? it->second.zonePlayer : nullptr;
}

namespace {
bool SearchedZone(int32_t zone) { return zone == VOR::ZONE_LIBRARY || zone == VOR::ZONE_GRAVEYARD || zone == VOR::ZONE_HAND; }

// Lists the players team by team and stops at four. The position in this list is the index the box
// answers with, so the seat keeps the list to turn an answer back into a player.
std::vector<VOR::CPlayer*> DuelPlayers(const VOR::CDuel* duel)
{
    std::vector<VOR::CPlayer*> listed;
    if (duel)
        for (int32_t t = 0; t < duel->GetTeamCount() && listed.size() < 4; ++t)
            if (const VOR::CTeam* team = duel->GetTeamAt(t))
                for (VOR::CPlayer* p : team->GetPlayers())
                    if (listed.size() < 4) listed.push_back(p);
    return listed;
}
} // namespace

// Whose library, graveyard or hand: one item a player; a player whose zone holds no card the
// query accepts is listed disabled.
bool QueryPresenter::ShowWhoseZone(VOR::CQueryTarget& query)
{
    const int32_t zone = query.GetFilter().GetZone();
    const std::vector<VOR::CPlayer*> listed = DuelPlayers(query.GetDuel());
    Seat* seat = Open(query, QUERY_LAYOUT_PLAYERS, qv_TextTable_Find(L"CHOOSE_MESSAGE"), std::wstring(), int32_t(listed.size()));
    seat->stage = STAGE_ZONE;
    seat->listed = listed;
    // Exactly one player has to be named.
    seat->box->SetAnswerRange(1, 1);
    seat->box->SetCancellable(query.IsCancellable());
    std::vector<bool> enabled(listed.size(), false);
    for (const VOR::TargetCandidate& c : query.GetCandidates()) {
        const VOR::CObject* o = c.item.object;
        if (!o || o->GetZone() != zone) continue;
        // The owner decides whose zone a card counts for. One accepted card is enough to enable
        // its player.
        const auto at = std::find(listed.begin(), listed.end(), o->GetOwner());
        if (at != listed.end()) enabled[size_t(at - listed.begin())] = true;
    }
    int32_t first = -1;
    for (size_t i = 0; i < listed.size(); ++i) {
        // Enabled is written twice, here to the question and below to the box, because the box
        // took its choices when it was made and does not see later changes to the question.
        seat->box->GetChoices()[i].enabled = enabled[i];
        // Starts on the first enabled player, but the query's second player replaces that one if
        // enabled. With players 0 and 1 both enabled and player 1 the second player, first goes
        // from 0 to 1.
        if (enabled[i] && (first < 0 || listed[i] == query.GetSecondPlayer())) first = int32_t(i);
        if (!seat->shown) continue;
        seat->shown->SetChoiceText(int32_t(i), listed[i]->GetName(), m_avatar ? m_avatar(*listed[i]) : 0, int32_t(i), true);
        seat->shown->Choices()[i].enabled = enabled[i];
    }
    if (seat->shown) {
        if (first >= 0) seat->shown->SetSelection(first, false);
        seat->shown->RemoveItemsWithKey(MB_KEY_BACK);
        if (!query.IsCancellable()) seat->shown->RemoveItemsWithKey(MB_KEY_CANCEL);
        if (!query.CanSubmit()) seat->shown->RemoveItemsWithKey(MB_KEY_FINISH_SELECTION);
    }
    return true;
}

// Opens the browser row once per choice and reports BROWSER from then on. Without a browser hook
// the choice is made on the table. If the hook refuses, OPEN is returned and the next poll tries
// again; the sound plays only on the poll that opens the row.
int32_t QueryPresenter::Browse(VOR::CQueryTarget& query, ZoneChoice& choice)
{
    if (choice.open) return BROWSER;
    if (!m_openBrowser) return TABLE;
    const int32_t zone = query.GetFilter().GetZone();
    if (!m_openBrowser(query.GetPlayer(), zone, choice.zonePlayer)) return OPEN;
    choice.open = true;
    if (m_playSound && zone == VOR::ZONE_LIBRARY) m_playSound(SOUND_LIBRARY);
    if (m_playSound && zone == VOR::ZONE_GRAVEYARD) m_playSound(SOUND_GRAVEYARD);
    return BROWSER;
}

// Chooses between two boxes: the panel asking for creatures or players when the candidates hold
// both, and the list of players otherwise. The previous seat is passed when its panel was just
// answered with players, which leads straight to the list. When no candidate is a player, no box
// is opened and the caller finds no seat.
void QueryPresenter::ShowMultipleChoice(VOR::CQueryTarget& query, Seat* previous)
{
    VOR::CPlayer* player = query.GetPlayer();
    const bool distribute = query.HasFlag(VOR::TARGET_DISTRIBUTE);
    bool creatures = false, players = false, anyPlayer = false, anyObject = false;
    for (const VOR::TargetCandidate& c : query.GetCandidates()) {
        if (c.item.object) {
            anyObject = true;
            // A target already chosen does not count as open to choice, except when something is
            // distributed, where the same target may be picked again.
            creatures = creatures || distribute || !query.IsChosen(c.item.object);
        }
        if (c.item.player) {
            anyPlayer = true;
            players = players || distribute || !query.IsPlayerChosen(c.item.player);
        }
    }
    // Both flags are read before Drop, which destroys the previous seat.
    const bool kindAnswered = previous && previous->kindAnswered;
    const bool playersOnly = previous && previous->stage == STAGE_PANEL && previous->kindAnswered;
    if (previous) Drop(player);
    if (anyObject && anyPlayer && !playersOnly) {
        Seat* seat = Open(query, QUERY_LAYOUT_CREATURES_OR_PLAYERS, qv_TextTable_Find(L"CHOOSE_CREAUTRES_PLAYERS"),
                          std::wstring(), 2);
        seat->stage = STAGE_PANEL;
        seat->box->GetChoices()[0].enabled = creatures;
        seat->box->GetChoices()[1].enabled = players;
        seat->box->SetCancellable(query.IsCancellable());
        if (seat->shown) {
            seat->shown->SetChoiceText(0, qv_TextTable_Find(L"MCQ_CREATURES"), 0, 0, false);
            seat->shown->SetChoiceText(1, qv_TextTable_Find(L"MCQ_PLAYERS"), 0, 1, false);
            seat->shown->Choices()[0].enabled = creatures;
            seat->shown->Choices()[1].enabled = players;
            if (!query.IsCancellable()) seat->shown->RemoveItemsWithKey(MB_KEY_CANCEL);
        }
        return;
    }
    if (!anyPlayer) return; // nothing for a list: the table
    // The duel's players in order, at most four.
    std::vector<VOR::CPlayer*> listed;
    if (const VOR::CDuel* duel = query.GetDuel())
        for (int32_t t = 0; t < duel->GetTeamCount() && listed.size() < 4; ++t)
            if (const VOR::CTeam* team = duel->GetTeamAt(t))
                for (VOR::CPlayer* p : team->GetPlayers())
                    if (listed.size() < 4) listed.push_back(p);
    auto candidate = [&query](const VOR::CPlayer* p) {
        for (const VOR::TargetCandidate& c : query.GetCandidates())
            if (c.item.player == p) return true;
        return false;
    };
    // The candidates were gathered when the question was asked; a player who left the game or
    // can no longer be targeted since is listed disabled (the rules' own player test, anew).
    auto targetable = [&query](VOR::CPlayer* p) {
        if (query.HasGivenList()) return !p->IsOutOfTheGame();
        return query.GetFilter().Test(nullptr, p, query.GetObject(), query.GetPlayer(), nullptr);
    };
    // What is still missing, but at least 1: with a maximum of 3 and one target chosen it is 2.
    const int32_t needed = std::max(query.GetMaxCount() - int32_t(query.GetChoices().size()), 1);
    Seat* seat = Open(query, QUERY_LAYOUT_PLAYERS, qv_TextTable_Find(L"CHOOSE_MESSAGE"), std::wstring(), int32_t(listed.size()));
    seat->stage = STAGE_PLAYERS;
    seat->kindAnswered = kindAnswered;
    seat->listed = listed;
    // After the panel the list takes one pick at a time, since the panel comes back while more may
    // be chosen. Without the panel all missing picks are asked for at once, though no more than
    // there are players listed.
    const int32_t picks = kindAnswered ? 1 : std::min(needed, int32_t(listed.size()));
    seat->box->SetAnswerRange(picks, picks);
    // After the panel the list can be cancelled even when the question can not, because cancelling
    // then only leads back to the panel.
    seat->box->SetCancellable(query.IsCancellable() || kindAnswered);
    std::vector<bool> enabled(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        enabled[i] = candidate(listed[i]) && (distribute || !query.IsPlayerChosen(listed[i])) && targetable(listed[i]);
        seat->box->GetChoices()[i].enabled = enabled[i];
        if (!seat->shown) continue;
        seat->shown->SetChoiceText(int32_t(i), listed[i]->GetName(), m_avatar ? m_avatar(*listed[i]) : 0, int32_t(i), true);
        seat->shown->Choices()[i].enabled = enabled[i];
    }
    // The selection starts on the query's first candidate player (the rules' preferred one) that
    // may still be picked; without one on the first item that may.
    int32_t first = -1;
    for (const VOR::TargetCandidate& c : query.GetCandidates()) {
        if (!c.item.player) continue;
        const auto at = std::find(listed.begin(), listed.end(), c.item.player);
        if (at != listed.end() && enabled[size_t(at - listed.begin())]) {
            first = int32_t(at - listed.begin());
            break;
        }
    }
    for (size_t i = 0; first < 0 && i < listed.size(); ++i)
        if (enabled[i]) first = int32_t(i);
    if (seat->shown && first >= 0) seat->shown->SetSelection(first, false);
    if (seat->shown) {
        if (!query.CanSubmit()) seat->shown->RemoveItemsWithKey(MB_KEY_FINISH_SELECTION);
        if (!seat->box->IsCancellable()) seat->shown->RemoveItemsWithKey(MB_KEY_CANCEL);
    }
}

// Moves a target question by one step. TABLE hands the picking to the table and BROWSER to the
// zone row; the other results mean the same as in Step. A zone entry without a seat means that a
// zone is being browsed, and a seat means that a box, or the choice on the table after the panel,
// is under way.
int32_t QueryPresenter::PresentTargetQuery(VOR::CQueryTarget& query)
{
    VOR::CPlayer* player = query.GetPlayer();
    auto it = m_seats.find(player);
    if (it != m_seats.end() && it->second.subject != &query) {
        Drop(player);
        it = m_seats.end();
    }
    if (query.IsSubmitted() || query.IsCancelled()) {
        Drop(player);
        m_zones.erase(player);
        return NONE;
    }
    if (query.IsAnswered()) {
        Drop(player);
        m_zones.erase(player);
        return ANSWERED;
    }
    // A zone searched for a player still to be named: whose zone first, then the browser row.
    const bool whoseZone = SearchedZone(query.GetFilter().GetZone()) && !query.GetFilter().GetZonePlayer() &&
                           !query.HasFlag(VOR::TARGET_LOOK_ONLY);
    auto zone = m_zones.find(player);
    // An entry left from the player's earlier question must not answer for this one.
    if (zone != m_zones.end() && zone->second.query != &query) {
        m_zones.erase(zone);
        zone = m_zones.end();
    }
    if (zone != m_zones.end() && it == m_seats.end()) {
        // Browsing goes on while go-back flag 0 is set. The flag only matters when the player was
        // named through the box: a zone player fixed by the filter has asked unset, and there is
        // no earlier step to return to.
        if (!zone->second.asked || query.HasGoBackFlag(0)) return Browse(query, zone->second);
        // Stepped back out of the named player's zone: its row closes and whose zone, again.
        const bool opened = zone->second.open;
        m_zones.erase(zone);
        if (opened && m_closeBrowser) m_closeBrowser(player);
        ShowWhoseZone(query);
        return OPEN;
    }
    if (it == m_seats.end()) {
        bool objects = false, players = false;
        for (const VOR::TargetCandidate& c : query.GetCandidates()) objects = objects || c.item.object, players = players || c.item.player;
        // With both objects and players among the candidates, the panel has to come before any
        // question about a zone.
        if (whoseZone && !(objects && players)) {
            ShowWhoseZone(query);
        } else if (SearchedZone(query.GetFilter().GetZone()) && query.GetFilter().GetZonePlayer() && !players && m_openBrowser) {
            // A named player's zone: browsed at once.
            ZoneChoice& choice = m_zones[player];
            choice = ZoneChoice{&query, query.GetFilter().GetZonePlayer(), false};
            return Browse(query, choice);
        } else {
            ShowMultipleChoice(query, nullptr);
        }
        it = m_seats.find(player);
        // No seat means that ShowMultipleChoice had no players to list. Nothing is remembered in
        // that case, so each poll decides anew and gives TABLE again while the candidates stay the
        // same.
        return it == m_seats.end() ? TABLE : OPEN;
    }
    Seat& seat = it->second;
    // The seat outlives its panel here only to remember that the player chose creatures. Go-back
    // flag 1 stays set while the picking goes on, and once it is cleared the panel returns.
    if (seat.tableTargeting) {
        if (query.HasGoBackFlag(1)) return TABLE;
        // Stepped back out of the choice on the table: which kind, again.
        Drop(player);
        ShowMultipleChoice(query, nullptr);
        return OPEN;
    }
    VOR::CQueryMessageBox& own = *seat.box;
    const bool boxGone = !seat.shown || !m_boxes.Contains(seat.shown) || seat.shown->IsClosing();
    if (own.IsCancelled() || (boxGone && !own.IsAnswered())) {
        // Backed out of the list after the panel: the panel comes again.
        if (seat.stage == STAGE_PLAYERS && seat.kindAnswered) {
            Drop(player);
            ShowMultipleChoice(query, nullptr);
            return OPEN;
        }
        // A question that may not be cancelled is submitted with whatever has been chosen so far,
        // so it still comes to an end.
        if (query.IsCancellable()) BackOut(query, own.IsCancelled());
        else query.Submit();
        Drop(player);
        return NONE;
    }
    if (!own.IsAnswered()) return OPEN;
    // Copied, because Drop destroys the box question that holds the answers while they are still
    // needed below.
    const std::vector<int32_t> answers = own.GetAnswers();
    if (seat.stage == STAGE_ZONE) {
        // The chosen player's zone is browsed; no player named: the query ends as it stands.
        const std::vector<VOR::CPlayer*> listed = seat.listed;
        Drop(player);
        const int32_t index = answers.empty() ? -1 : answers.front();
        if (index < 0 || index >= int32_t(listed.size())) {
            query.Finish();
            return ANSWERED;
        }
        ZoneChoice& choice = m_zones[player];
        // The last value sets asked, which allows stepping back to the question of whose zone.
        // Flag 0 must be set along with it: with asked set and the flag clear, the next poll would
        // take the entry as stepped back and ask again.
        choice = ZoneChoice{&query, listed[size_t(index)], false, true};
        query.SetGoBackFlag(0, true);
        query.SetGoBackValue(index);
        return Browse(query, choice);
    }
    if (seat.stage == STAGE_PANEL) {
        if (answers.empty()) {
            query.Finish();
            Drop(player);
            return ANSWERED;
        }
        if (answers.front() == 1) {
            // Set before the call, because ShowMultipleChoice reads it from this seat to skip the
            // panel. The call drops the seat, so nothing of it may be used afterwards.
            seat.kindAnswered = true;
            ShowMultipleChoice(query, &seat);
            return OPEN;
        }
        // Creatures: the player picks them on the table.
        seat.tableTargeting = true;
        query.SetGoBackFlag(1, true);
        // The box is cut off from the question, but the seat is kept, as tableTargeting has to
        // last until the picking on the table ends.
        if (seat.shown && m_boxes.Contains(seat.shown)) seat.shown->SetQuery(nullptr);
        return TABLE;
    }
    // The players list: each pick is a chosen player.
    const bool kindAnswered = seat.kindAnswered;
    const std::vector<VOR::CPlayer*> listed = seat.listed;
    for (const int32_t index : answers)
        if (index >= 0 && index < int32_t(listed.size())) query.AddPlayerChoice(listed[size_t(index)]);
    Drop(player);
    // With a maximum of 3 and one player picked after the panel, the panel comes again, so
    // creatures and players can be mixed. Once the maximum is reached the question is finished.
    if (kindAnswered && int32_t(query.GetChoices().size()) < query.GetMaxCount()) {
        ShowMultipleChoice(query, nullptr); // more to choose: which kind, again
        return OPEN;
    }
    query.Finish();
    if (m_focusHand) m_focusHand(player);
    return ANSWERED;
}

// Returns -1 while a box, the browser or a question in transit keeps the player busy, and also on
// the poll that takes an answer. It returns 1 when targets are to be picked on the table, and 0
// when nothing is asked. The number question comes before colour, and colour before target; a
// later kind is reached only when the earlier ones are absent, answered or gave NONE.
int32_t QueryPresenter::Update(VOR::CPlayer& player)
{
    const VOR::CPlayerQuerySlots& slots = player.GetQuerySlots();
    VOR::CQueryPump* pump = slots.GetPumpQuery();
    VOR::CQueryColour* colour = slots.GetColourQuery();
    if (pump && !pump->IsAnswered()) {
        // A question that the hook reports as in transit is neither shown nor stepped, but it
        // still holds back the kinds after it.
        if (m_inTransit && m_inTransit(*pump)) return -1;
        if (PresentPumpQuery(*pump) != NONE) return -1;
    }
    if (colour && !colour->IsAnswered()) {
        if (m_inTransit && m_inTransit(*colour)) return -1;
        if (PresentColourQuery(*colour) != NONE) return -1;
    }
    VOR::CQueryTarget* target = slots.GetTargetQuery();
    if (target && !target->IsAnswered()) {
        if (m_inTransit && m_inTransit(*target)) return -1;
        const int32_t result = PresentTargetQuery(*target);
        if (result == TABLE) return 1;
        if (result != NONE) return -1;
    }
    // The seat is shared by all three kinds, so it goes only when none of them is left. The zone
    // choice belongs to the target question alone and goes as soon as that is missing or answered.
    if (!pump && !colour && !target) Drop(&player);
    if (!target || target->IsAnswered()) m_zones.erase(&player);
    return 0;
}

} // namespace GFX
