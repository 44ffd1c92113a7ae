// PaymentPreview: for every human playing at this machine, what paying for the card that player
// is looking at would take - the permanents it would tap (their card models get payment mark 0)
// and the life it would pay for Zhorrite symbols (kept per seat for the HUD). Once the focus has
// rested on one card for more than 1.2 s on the system clock, the in-game payment hint (18) may
// be shown, at most once per change of the previewed card.
//
// What a caller must know:
// - Update once a frame, as the first step of the query presentation's frame hook, before that
//   hook turns payment marks of 0 into 1 and every other into -1.
// - The view answers what the controller, the HUD and the board know (focus areas, rows, the
//   reticule, the die); the preview reads the rules only through const questions and plans
//   with CManaPayment::ComputePayment and ChooseSources, so it pays, taps and changes nothing in
//   the duel. Update holds a VOR::CManaSourceScope, so the sources are counted once a frame.
//   A plan is made when the previewed card (or the cost asked about) changes, not every
//   frame; it is made again when the player's mana sources change (tapped, untapped, come or go).
// - The object pointers kept are borrowed: Forget drops one that goes away.
#pragma once

#include "rules/cards/ManaCost.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CTeam;
} // namespace VOR

namespace GFX {

// What the preview asks of the controller, the HUD and the board, per seat.
class IPaymentPreviewView {
public:
    enum FocusArea : int32_t { AREA_BROWSER = 2,
                               AREA_HAND = 3,
                               AREA_TABLE = 10 };
    virtual ~IPaymentPreviewView() = default;
    // Seconds since the engine timer started, 0 before it starts.
    virtual double SystemSeconds() const = 0;
    virtual int32_t FocusArea(int32_t seat) const = 0;
    // The card the controller presents for the seat's open query.
    virtual VOR::CObject* QueryCard(int32_t seat) const = 0;
    // The selected card of the player's browser row (the last row when several); null for none.
    virtual VOR::CObject* BrowserCard(const VOR::CPlayer& player) const = 0;
    // The selected card of the hand row of the seat's focus target player, null when the
    // selected index is out of range; halfZoomed: that row's state is one of the half zooms.
    virtual VOR::CObject* HandCard(int32_t seat, bool& halfZoomed) const = 0;
    // The card of the last-played display's shown entry, null when it shows none.
    virtual VOR::CObject* LastPlayedCard(int32_t seat) const = 0;
    // The card under the seat's reticule (a library entity: the top card of that library).
    virtual VOR::CObject* ReticuleCard(int32_t seat) const = 0;
    // The planar die's activator model exists and its highlight is on.
    virtual bool DieHighlighted() const = 0;
    // The card has an ability activation pending with a count above 0 (the query presentation
    // retries it).
    virtual bool HasPendingActivation(const VOR::CObject& card) const = 0;
    // The card model is shown as a plane of the planar deck (display kind 3).
    virtual bool ShownAsPlane(const VOR::CObject& card) const = 0;
    // The in-game hint of the kind for the team (remember false, not at the anchor).
    virtual void ShowInGameHint(const VOR::CTeam* team, int32_t kind) = 0;
};

// A payment as planned: nothing of it is paid.
struct PaymentPlan {
    bool needsMana = false;
    int32_t life = 0;
    std::vector<VOR::CObject*> sources;
};

class PaymentPreview {
public:
    static constexpr int32_t SEAT_COUNT = 4;
    static constexpr int32_t HINT_PAYMENT = 18;
    static constexpr double REST_SECONDS = 1.2;

    // Plans a payment of the cost for the player: the mana that pays it, the permanents tapped
    // for it and 2 life per Zhorrite symbol; paidFor: the object being paid for (its colours are
    // not kept back). Changes nothing.
    static void Plan(const VOR::CPlayer& player, const VOR::CManaCost& cost, const VOR::CObject* paidFor,
                     PaymentPlan& plan);
    // The cost the card would be played for now: its mana cost with its increases and
    // reductions.
    static VOR::CManaCost CurrentManaCost(VOR::CObject& card, VOR::CPlayer& player);
    // Generic mana of the player's planar die rolls this turn; empty for 0 or fewer.
    static VOR::CManaCost DieRollCost(const VOR::CPlayer& player);
    // Whether the player could pay the generic amount on top of the die roll cost.
    static bool CanPayGenericMana(const VOR::CPlayer& player, int32_t amount);

    // One frame for the local human players of the local human's duel team.
    void Update(VOR::CDuel& duel, IPaymentPreviewView& view);

    // The sum over the list, in order, up to its end or its first null entry; 0 without a list.
    int32_t SumPendingLifePayment(const std::vector<const VOR::CPlayer*>* players) const;
    int32_t GetPendingLifePayment(int32_t seat) const;
    VOR::CObject* PreviewCard(int32_t seat) const;
    bool Changed() const { return m_changed; }
    double ChangeTime() const { return m_changeTime; }
    // How many plans were made (a plan is made once per change of what is paid for).
    int64_t PlansMade() const { return m_plansMade; }
    // Drops every pointer to the object.
    void Forget(const VOR::CObject* object);

private:
    // What the seat's plan was made for, so that it is made again only on a change.
    struct PlanKey {
        const void* what = nullptr; // the card, the query or the player (die roll)
        VOR::CManaCost cost;
        uint64_t sourcesState = 0;
        bool operator==(const PlanKey& other) const
        {
            return what == other.what && sourcesState == other.sourcesState && cost.Equals(other.cost);
        }
    };
    struct SeatPlan {
        bool valid = false;
        PlanKey key;
        PaymentPlan plan;
    };
    const PaymentPlan* PlanFor(int32_t seat, const VOR::CPlayer& player, const void* what, const VOR::CManaCost& cost,
                               const VOR::CObject* paidFor);
    static uint64_t SourcesState(const VOR::CPlayer& player);
    static VOR::CObject* Candidate(IPaymentPreviewView& view, const VOR::CPlayer& player, int32_t seat, bool queryOpen,
                                   bool& halfZoomed);
    static bool Held(const VOR::CPlayer& player, const VOR::CObject& card, const IPaymentPreviewView& view);

    std::array<VOR::CObject*, SEAT_COUNT> m_previous = {};
    std::array<VOR::CObject*, SEAT_COUNT> m_card = {};
    std::array<int32_t, SEAT_COUNT> m_pendingLife = {};
    std::array<SeatPlan, SEAT_COUNT> m_plans;
    double m_changeTime = -1.0;
    bool m_changed = false;
    int64_t m_plansMade = 0;
};

} // namespace GFX
