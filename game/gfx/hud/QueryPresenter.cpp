#include "game/gfx/hud/QueryPresenter.h"

#include "game/gfx/hud/HintManager.h"

#include "engine/data/TextTable.h"

#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"

namespace GFX {

QueryPresenter::~QueryPresenter() { Forget(); }

MessageBox* QueryPresenter::BoxOf(const VOR::CPlayer* player) const
{
    const auto it = m_seats.find(player);
    return it != m_seats.end() && m_boxes.Contains(it->second.shown) ? it->second.shown : nullptr;
}

void QueryPresenter::Forget()
{
    while (!m_seats.empty()) Drop(m_seats.begin()->first);
}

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

int32_t QueryPresenter::PresentPumpQuery(VOR::CQueryPump& query) { return Step(query, true); }

int32_t QueryPresenter::PresentColourQuery(VOR::CQueryColour& query) { return Step(query, false); }

int32_t QueryPresenter::Step(VOR::CQueryBase& query, bool pump)
{
    VOR::CPlayer* player = query.GetPlayer();
    auto it = m_seats.find(player);
    if (it != m_seats.end() && it->second.subject != &query) {
        Drop(player); // a box left from the player's previous question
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
    if (own.IsCancelled() || (boxGone && !own.IsAnswered())) {
        if (pump && m_hints) m_hints->ClearDuelHints(player);
        if (query.IsCancellable()) query.Cancel();
        Drop(player);
        return NONE;
    }
    // 4. Answered: the answer goes into the question.
    if (own.IsAnswered()) {
        if (pump && m_hints) m_hints->ClearDuelHints(player);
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

int32_t QueryPresenter::Update(VOR::CPlayer& player)
{
    const VOR::CPlayerQuerySlots& slots = player.GetQuerySlots();
    VOR::CQueryPump* pump = slots.GetPumpQuery();
    VOR::CQueryColour* colour = slots.GetColourQuery();
    if (pump && !pump->IsAnswered()) {
        if (m_inTransit && m_inTransit(*pump)) return -1;
        if (PresentPumpQuery(*pump) != NONE) return -1;
    }
    if (colour && !colour->IsAnswered()) {
        if (m_inTransit && m_inTransit(*colour)) return -1;
        if (PresentColourQuery(*colour) != NONE) return -1;
    }
    if (!pump && !colour) Drop(&player);
    return 0;
}

} // namespace GFX
