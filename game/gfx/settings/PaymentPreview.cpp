/*
 * Follows the card a seat has in focus and works out what paying for it would take, without
 * paying. Update picks a candidate through the view, keeps the old card while it is still being
 * paid for, and asks PlanFor for a plan. PlanFor reuses the seat's cached plan until the thing
 * paid for, its cost or the player's sources change. Marks, pending life and the hint wait until
 * the focus has rested. Cards, plans and pending life are kept per seat, but the change flag and
 * its time are shared by all seats.
 */
#include "game/gfx/settings/PaymentPreview.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Duel.h"
#include "rules/duel/ManaPayment.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace GFX {

namespace {

// Walks the teams in order and answers the first match, or null when no local human plays; Update
// then previews nothing.
VOR::CPlayer* FirstLocalHuman(const VOR::CDuel& duel)
{
    for (int32_t t = 0; t < duel.GetTeamCount(); ++t)
        if (const VOR::CTeam* team = duel.GetTeamAt(t))
            for (VOR::CPlayer* player : team->GetPlayers())
                if (player != nullptr && player->IsLocalHuman())
                    return player;
    return nullptr;
}

bool QueryOpen(const VOR::CDuel& duel, const VOR::CPlayer& player)
{
    // The kind test is a range, so it relies on the order of the query enum: a kind placed between
    // QUERY_TARGET and QUERY_MANA counts as open too.
    for (const VOR::PendingQuery& pending : duel.GetQueryPool().GetPending())
        if (pending.kind >= VOR::QUERY_TARGET && pending.kind <= VOR::QUERY_MANA && pending.query != nullptr &&
            pending.query->GetPlayer() == &player)
            return true;
    return false;
}

bool IsBasicLand(const VOR::CObject& card)
{
    // Either characteristic may be null; such a card counts as not basic, so it can still get a
    // plan.
    const VOR::CCardCharacteristics& c = card.GetCharacteristics();
    return c.GetCardType() != nullptr && c.GetCardType()->HasType(VOR::CARD_TYPE_LAND) && c.GetSupertype() != nullptr &&
           c.GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC);
}

bool IsPlane(const VOR::CObject& card)
{
    const VOR::CCardType* types = card.GetCharacteristics().GetCardType();
    return types != nullptr && types->HasType(VOR::CARD_TYPE_PLANE);
}

// Folds one value into a running hash. The result depends on the order of the values, so the same
// objects in another order give another state.
uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

void PaymentPreview::Plan(const VOR::CPlayer& player, const VOR::CManaCost& cost, const VOR::CObject* paidFor,
                          PaymentPlan& plan)
{
    plan = PaymentPlan{};
    VOR::CManaCost payment;
    bool genericChoice = false;
    // A cost the sources cannot pay previews nothing: no source is marked, no life counted.
    if (!VOR::CManaPayment::ComputePayment(player, cost, 0, payment, genericChoice, paidFor, nullptr) ||
        !VOR::CManaPayment::ChooseSources(player, payment, plan.sources)) {
        plan.sources.clear();
        return;
    }
    // Two life for each symbol: a payment with 2 in this slot gives life 4. The slot is then
    // cleared in a copy, so that what remains is the mana part alone.
    plan.life = 2 * payment.GetSlot(VOR::MANA_ZHORRITE);
    VOR::CManaCost mana = payment;
    mana.ClearSlot(VOR::MANA_ZHORRITE);
    plan.needsMana = !mana.IsEmpty() || plan.life > 0;
}

VOR::CManaCost PaymentPreview::CurrentManaCost(VOR::CObject& card, VOR::CPlayer&)
{
    const VOR::CCardCharacteristics& c = card.GetCharacteristics();
    VOR::CManaCost cost = c.GetManaCost();
    if (c.IsManaCostAdjusted()) {
        cost.Add(c.GetCostIncrease());
        cost.Subtract(c.GetCostReduction());
    }
    return cost;
}

VOR::CManaCost PaymentPreview::DieRollCost(const VOR::CPlayer& player)
{
    VOR::CManaCost cost;
    // The guard keeps a zero or negative count out of the slot, so the cost stays empty and
    // PlanFor answers null for it.
    if (player.GetPlanarDieRollCount() > 0)
        cost.AddToSlot(VOR::MANA_GENERIC, player.GetPlanarDieRollCount());
    return cost;
}

bool PaymentPreview::CanPayGenericMana(const VOR::CPlayer& player, int32_t amount)
{
    VOR::CManaCost cost = DieRollCost(player);
    if (amount > 0)
        cost.AddToSlot(VOR::MANA_GENERIC, amount);
    // An empty cost is payable without asking for sources. After 2 die rolls and with amount 1,
    // the player must be able to pay 3 generic.
    return cost.IsEmpty() || VOR::CManaPayment::CanPayFromSources(player, cost);
}

uint64_t PaymentPreview::SourcesState(const VOR::CPlayer& player)
{
    // The permanents the player controls and their tapped state, and the cards in hand (whose
    // colours a generic payment keeps back): a plan stands while none of these changes.
    uint64_t h = 0;
    // The tapped state takes the lowest bit beside the id: object 5 gives 10 untapped and 11
    // tapped, so tapping alone changes the hash.
    if (VOR::CDuel* duel = player.GetDuel())
        if (const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD))
            for (const VOR::CObject* object : *battlefield)
                if (object != nullptr && object->GetController() == &player)
                    h = Mix(h, (uint64_t(object->GetId()) << 1) | (object->IsTapped() ? 1u : 0u));
    // Mixed in even when a list is empty, to keep the battlefield's values apart from the hand's.
    h = Mix(h, 0xA5A5u);
    if (const std::vector<VOR::CObject*>* hand = player.GetZoneList(VOR::ZONE_HAND))
        for (const VOR::CObject* object : *hand)
            if (object != nullptr)
                h = Mix(h, uint64_t(object->GetId()));
    return h;
}

// Answers null for an empty cost, leaving the cache as it was. Otherwise the pointer leads into
// m_plans and its content changes when the seat is planned again or forgotten. The seat is used as
// an index unchecked, so the caller must have checked its range.
const PaymentPlan* PaymentPreview::PlanFor(int32_t seat, const VOR::CPlayer& player, const void* what,
                                           const VOR::CManaCost& cost, const VOR::CObject* paidFor)
{
    if (cost.IsEmpty())
        return nullptr;
    SeatPlan& cached = m_plans[size_t(seat)];
    // The current sources are hashed on every call, even when the cached plan is then reused.
    PlanKey key{what, cost, SourcesState(player)};
    if (!cached.valid || !(cached.key == key)) {
        Plan(player, cost, paidFor, cached.plan);
        cached.key = std::move(key);
        cached.valid = true;
        ++m_plansMade;
    }
    return &cached.plan;
}

VOR::CObject* PaymentPreview::Candidate(IPaymentPreviewView& view, const VOR::CPlayer& player, int32_t seat,
                                        bool queryOpen, bool& halfZoomed)
{
    halfZoomed = false;
    // An open query comes before the focus area, and halfZoomed stays false for it; only the hand
    // row can set it.
    if (queryOpen)
        return view.QueryCard(seat);
    switch (view.FocusArea(seat)) {
    case IPaymentPreviewView::AREA_BROWSER: return view.BrowserCard(player);
    case IPaymentPreviewView::AREA_HAND: return view.HandCard(seat, halfZoomed);
    case IPaymentPreviewView::AREA_TABLE:
        if (VOR::CObject* played = view.LastPlayedCard(seat))
            return played;
        return view.ReticuleCard(seat);
    default: return nullptr;
    }
}

// True while the card is the front source of the player's decisions, the object of the pump query
// or waiting for an activation. Update then keeps it although the focus has moved on.
bool PaymentPreview::Held(const VOR::CPlayer& player, const VOR::CObject& card, const IPaymentPreviewView& view)
{
    if (player.GetDecisionQueue().FrontSource() == &card)
        return true;
    if (const VOR::CQueryBase* pump = player.GetQuerySlots().GetPumpQuery(); pump != nullptr && pump->GetObject() == &card)
        return true;
    return view.HasPendingActivation(card);
}

void PaymentPreview::Update(VOR::CDuel& duel, IPaymentPreviewView& view)
{
    // Last frame's cards are saved before clearing, since the loop compares against them. A seat
    // the loop skips therefore ends with no card.
    m_previous = m_card;
    m_card.fill(nullptr);
    // The frame only asks the rules: the players' mana sources are counted once for all its
    // questions (the playability checks, the plan, the sources' choice).
    const VOR::CManaSourceScope sources(duel);
    const VOR::CPlayer* local = FirstLocalHuman(duel);
    const VOR::CTeam* team = local != nullptr ? local->GetTeam() : nullptr;
    if (team == nullptr)
        return;
    for (VOR::CPlayer* player : team->GetPlayers()) {
        if (player == nullptr || player->GetKind() != 0)
            continue;
        const int32_t seat = player->GetGlobalIndex();
        if (seat < 0 || seat >= SEAT_COUNT)
            continue;
        const bool queryOpen = QueryOpen(duel, *player);
        bool halfZoomed = false;
        VOR::CObject* candidate = Candidate(view, *player, seat, queryOpen, halfZoomed);

        // Keep the card being paid for; otherwise follow the candidate.
        VOR::CObject* previous = m_previous[size_t(seat)];
        if (previous != nullptr && Held(*player, *previous, view)) {
            m_card[size_t(seat)] = previous;
        } else {
            // Losing the card counts as a change too. The seat's life drops to 0 at once and comes
            // back only after the rest time, while a held card skips this and keeps the running
            // time.
            if (candidate != previous) {
                m_changed = true;
                m_changeTime = view.SystemSeconds();
                m_pendingLife[size_t(seat)] = 0;
            }
            m_card[size_t(seat)] = candidate;
        }
        VOR::CObject* card = m_card[size_t(seat)];

        bool hintAllowed = true;
        const PaymentPlan* plan = nullptr;
        // One source of cost is chosen, in this order: the open query, the highlighted die, then
        // the card. A query other than a mana query leaves the plan null, and no hint is shown
        // during any of them.
        if (queryOpen) {
            hintAllowed = false;
            if (const VOR::CQueryMana* mana = player->GetQuerySlots().GetManaQuery())
                plan = PlanFor(seat, *player, mana, mana->GetCost(), mana->GetObject());
        } else if (view.DieHighlighted()) {
            // Before the first roll the cost is empty: the check passes, but PlanFor answers null
            // and nothing is marked.
            if (CanPayGenericMana(*player, 0))
                plan = PlanFor(seat, *player, player, DieRollCost(*player), nullptr);
        } else if (card != nullptr && !IsBasicLand(*card)) {
            // A half-zoomed card gets no plan for its own cost, but the plane test below still
            // applies. Die roll plans use the player as their key, so both ways to them share one
            // cached plan.
            if (!halfZoomed && card->CheckPlayable(player, nullptr, false, false, false, nullptr, false) == CardRow::PLAYABLE)
                plan = PlanFor(seat, *player, card, CurrentManaCost(*card, *player), card);
            else if (IsPlane(*card) && CanPayGenericMana(*player, 0) && view.ShownAsPlane(*card))
                plan = PlanFor(seat, *player, player, DieRollCost(*player), nullptr);
        }

        // After a change at 10.0 s nothing is marked up to and including 11.2 s. The plan is
        // already made in that time, but its results are held back.
        if (view.SystemSeconds() - m_changeTime > REST_SECONDS) {
            const bool anything = plan != nullptr && (!plan->sources.empty() || plan->life > 0);
            if (anything && m_changed && plan->needsMana && hintAllowed)
                view.ShowInGameHint(player->GetTeam(), HINT_PAYMENT);
            // Cleared whether or not the hint was shown, so a card that becomes payable later
            // brings no hint until the next change.
            m_changed = false;
            if (plan != nullptr)
                for (VOR::CObject* source : plan->sources)
                    if (auto* model = dynamic_cast<CCard*>(source->GetCardModel()))
                        model->payment = 0;
            m_pendingLife[size_t(seat)] = plan != nullptr ? plan->life : 0;
        }
    }
}

int32_t PaymentPreview::SumPendingLifePayment(const std::vector<const VOR::CPlayer*>* players) const
{
    if (players == nullptr)
        return 0;
    int32_t sum = 0;
    for (const VOR::CPlayer* player : *players) {
        if (player == nullptr)
            break;
        sum += GetPendingLifePayment(player->GetGlobalIndex());
    }
    return sum;
}

int32_t PaymentPreview::GetPendingLifePayment(int32_t seat) const
{
    return seat >= 0 && seat < SEAT_COUNT ? m_pendingLife[size_t(seat)] : 0;
}

VOR::CObject* PaymentPreview::PreviewCard(int32_t seat) const
{
    return seat >= 0 && seat < SEAT_COUNT ? m_card[size_t(seat)] : nullptr;
}

void PaymentPreview::Forget(const VOR::CObject* object)
{
    if (object == nullptr)
        return;
    // Update copies m_card into m_previous, so a pointer left here would be passed to Held on the
    // next frame.
    for (auto* cards : {&m_previous, &m_card})
        for (VOR::CObject*& card : *cards)
            if (card == object)
                card = nullptr;
    // The whole entry is reset, key included: a new object at the same address could otherwise
    // match the old key and get a plan with stale sources.
    for (SeatPlan& seat : m_plans) {
        if (std::find(seat.plan.sources.begin(), seat.plan.sources.end(), object) != seat.plan.sources.end() ||
            seat.key.what == object)
            seat = SeatPlan{};
    }
}

} // namespace GFX
