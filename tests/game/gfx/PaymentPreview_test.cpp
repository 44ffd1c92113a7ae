// The payment preview over presented duels of our card set, the computer playing every seat: a
// seat is stopped once on its own turn with a castable card in hand, its team made local humans
// for that frame, and the preview
// is run over that frame with a view standing in for the controller and the HUD, on a clock of
// the test's own. Checked: the candidate per focus area, the hold rule, the 1.2 s wait, the hint
// at most once per change, the payment marks, the pending life (a mana question with a Zhorrite
// symbol), the planner counted per change, and that the duel's rules state is left as it was.
#include "game/gfx/settings/PaymentPreview.h"

#include "game/gfx/PresentedDuel.h"
#include "rules/duel/DuelDigest.h"

#include "game/gfx/board/Card.h"
#include "rules/duel/PlayerQuerySlots.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

class FakeView : public GFX::IPaymentPreviewView {
public:
    double now = 0.0;
    std::array<int32_t, 4> area = {0, 0, 0, 0};
    std::array<VOR::CObject*, 4> hand = {}, reticule = {}, lastPlayed = {}, queryCard = {};
    std::array<bool, 4> halfZoomed = {};
    VOR::CObject* browser = nullptr;
    const VOR::CObject* pending = nullptr;
    bool die = false;
    std::vector<std::pair<const VOR::CTeam*, int32_t>> hints;

    double SystemSeconds() const override { return now; }
    int32_t FocusArea(int32_t seat) const override { return area[size_t(seat)]; }
    VOR::CObject* QueryCard(int32_t seat) const override { return queryCard[size_t(seat)]; }
    VOR::CObject* BrowserCard(const VOR::CPlayer&) const override { return browser; }
    VOR::CObject* HandCard(int32_t seat, bool& half) const override
    {
        half = halfZoomed[size_t(seat)];
        return hand[size_t(seat)];
    }
    VOR::CObject* LastPlayedCard(int32_t seat) const override { return lastPlayed[size_t(seat)]; }
    VOR::CObject* ReticuleCard(int32_t seat) const override { return reticule[size_t(seat)]; }
    bool DieHighlighted() const override { return die; }
    bool HasPendingActivation(const VOR::CObject& card) const override { return &card == pending; }
    bool ShownAsPlane(const VOR::CObject&) const override { return false; }
    void ShowInGameHint(const VOR::CTeam* team, int32_t kind) override { hints.emplace_back(team, kind); }
};

int32_t Mark(const VOR::CObject* object)
{
    const auto* card = object ? dynamic_cast<const GFX::CCard*>(object->GetCardModel()) : nullptr;
    return card ? card->payment : -99;
}

void ResetMarks(VOR::CDuel& duel)
{
    if (auto* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (VOR::CObject* object : *battlefield)
            if (auto* card = dynamic_cast<GFX::CCard*>(object->GetCardModel()))
                card->payment = -1;
}

bool IsType(const VOR::CObject& object, int32_t type)
{
    const VOR::CCardType* types = object.GetCharacteristics().GetCardType();
    return types && types->HasType(type);
}

// The frame a scenario runs in: the player's own turn, nothing on the stack, nothing asked, a
// castable non-land card in hand that costs mana, and a basic land on its side of the table.
struct Moment {
    VOR::CPlayer* human = nullptr;
    VOR::CObject* castable = nullptr;
    VOR::CObject* basicLand = nullptr;
    VOR::CObject* other = nullptr; // a second hand card, not castable or of another cost
};

bool FindMoment(VOR::CDuel& duel, VOR::CPlayer& human, Moment& m)
{
    if (duel.GetTurnStructure().GetActiveTeam() != human.GetTeam() || !duel.GetStack().GetEntries().empty() ||
        duel.GetQueryPool().HasPendingQueries() || !human.GetDecisionQueue().IsEmpty())
        return false;
    m = Moment{};
    m.human = &human;
    for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        if (object->GetController() == &human && IsType(*object, VOR::CARD_TYPE_LAND) && !object->IsTapped() &&
            object->GetCharacteristics().GetSupertype() &&
            object->GetCharacteristics().GetSupertype()->HasSupertype(VOR::SUPERTYPE_BASIC))
            m.basicLand = object;
    for (VOR::CObject* object : *human.GetZoneList(VOR::ZONE_HAND)) {
        if (IsType(*object, VOR::CARD_TYPE_LAND))
            continue;
        if (m.castable == nullptr &&
            object->CheckPlayable(&human, nullptr, false, false, false, nullptr, false) == 13 &&
            !GFX::PaymentPreview::CurrentManaCost(*object, human).IsEmpty())
            m.castable = object;
        else if (m.other == nullptr)
            m.other = object;
    }
    return m.castable != nullptr && m.basicLand != nullptr && m.other != nullptr;
}

class PaymentPreviewDuel : public gfx_test::PresentedDuelFixture {
protected:
    // Plays the seed until the human seat reaches a moment, runs the scenario there once and
    // stops the duel soon after.
    // players: how many local humans get a run of their own (at their own first moment).
    void RunAtMoment(const VOR::CDuelConfig& setup, uint32_t seed,
                     const std::function<void(VOR::CDuel&, Moment&)>& scenario, size_t players = 1)
    {
        std::set<const VOR::CPlayer*> done;
        bool ran = false;
        gfx_test::PresentedDuelHooks hooks;
        hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation&, float) {
            if (ran || duel.IsGameOver())
                return;
            for (VOR::CPlayer* player : duel.GetPlayers()) {
                Moment m;
                if (!done.count(player) && FindMoment(duel, *player, m)) {
                    done.insert(player);
                    ran = done.size() >= players;
                    // The computer plays every seat; for the scenario the player's team sits at
                    // this machine.
                    std::vector<std::pair<VOR::CPlayer*, int32_t>> kinds;
                    for (VOR::CPlayer* member : player->GetTeam()->GetPlayers()) {
                        kinds.emplace_back(member, member->GetKind());
                        member->SetKind(VOR::PLAYER_KIND_LOCAL_HUMAN);
                    }
                    scenario(duel, m);
                    for (auto& [member, kind] : kinds) {
                        member->SetKind(kind); // twice: the previous kind as well
                        member->SetKind(kind);
                    }
                    return;
                }
            }
        };
        const gfx_test::PresentedDuelRun run = Play(seed, 6000, hooks, &setup);
        ASSERT_TRUE(run.result.error.empty()) << run.result.error;
        EXPECT_TRUE(ran) << "no frame with a castable card and a basic land for " << players << " player(s); turns "
                         << run.result.turns << " frames " << run.result.frames << " finished " << run.result.finished;
    }
};

TEST_F(PaymentPreviewDuel, TheWaitTheHintAndTheMarksFollowTheFocus)
{
    const VOR::CDuelConfig setup =
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
    RunAtMoment(setup, 5, [](VOR::CDuel& duel, Moment& m) {
        const std::string before = duel_test::DuelDigest(duel);
        const int32_t seat = m.human->GetGlobalIndex();
        GFX::PaymentPreview preview;
        FakeView view;
        view.now = 10.0;
        ResetMarks(duel);

        {
            // Before the engine timer starts the clock reads 0: a change stores 0 and nothing is
            // ever evaluated (0 - 0 is not above the wait).
            GFX::PaymentPreview early;
            FakeView still;
            still.area[size_t(seat)] = GFX::IPaymentPreviewView::AREA_HAND;
            still.hand[size_t(seat)] = m.castable;
            for (int i = 0; i < 3; ++i)
                early.Update(duel, still);
            EXPECT_DOUBLE_EQ(early.ChangeTime(), 0.0);
            EXPECT_TRUE(early.Changed());
            EXPECT_TRUE(still.hints.empty());
            for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
                EXPECT_EQ(Mark(object), -1);
        }

        // Nothing in focus: no change, nothing planned.
        preview.Update(duel, view);
        EXPECT_EQ(preview.PreviewCard(seat), nullptr);
        EXPECT_FALSE(preview.Changed());
        EXPECT_DOUBLE_EQ(preview.ChangeTime(), -1.0);

        // The hand's selected card: a change at 10 s, planned once however many frames follow.
        view.area[size_t(seat)] = GFX::IPaymentPreviewView::AREA_HAND;
        view.hand[size_t(seat)] = m.castable;
        preview.Update(duel, view);
        EXPECT_EQ(preview.PreviewCard(seat), m.castable);
        EXPECT_TRUE(preview.Changed());
        EXPECT_DOUBLE_EQ(preview.ChangeTime(), 10.0);
        EXPECT_EQ(preview.PlansMade(), 1);
        for (double t : {10.5, 11.0, 11.2}) {
            view.now = t;
            preview.Update(duel, view);
        }
        EXPECT_TRUE(view.hints.empty()) << "no hint within 1.2 s";
        EXPECT_TRUE(preview.Changed());
        for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
            EXPECT_EQ(Mark(object), -1) << "no marks before the evaluation";

        // After the rest: one hint for the player's team, the planned sources marked 0.
        view.now = 11.25;
        preview.Update(duel, view);
        ASSERT_EQ(view.hints.size(), 1u);
        EXPECT_EQ(view.hints[0].first, m.human->GetTeam());
        EXPECT_EQ(view.hints[0].second, GFX::PaymentPreview::HINT_PAYMENT);
        EXPECT_FALSE(preview.Changed());
        GFX::PaymentPlan plan;
        GFX::PaymentPreview::Plan(*m.human, GFX::PaymentPreview::CurrentManaCost(*m.castable, *m.human), m.castable,
                                  plan);
        ASSERT_FALSE(plan.sources.empty());
        const std::set<VOR::CObject*> sources(plan.sources.begin(), plan.sources.end());
        for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD)) {
            EXPECT_EQ(Mark(object), sources.count(object) ? 0 : -1) << object->GetId();
            if (sources.count(object)) {
                EXPECT_EQ(object->GetController(), m.human);
                EXPECT_FALSE(object->IsTapped());
            }
        }
        EXPECT_EQ(preview.GetPendingLifePayment(seat), 0);

        // Every later frame evaluates again (the marks follow the plan), but shows no hint.
        ResetMarks(duel);
        for (double t : {11.5, 13.0, 20.0}) {
            view.now = t;
            preview.Update(duel, view);
        }
        EXPECT_EQ(view.hints.size(), 1u);
        EXPECT_EQ(Mark(plan.sources.front()), 0);
        EXPECT_EQ(preview.PlansMade(), 1);

        // A planned source tapped meanwhile: the card can no longer be paid for, so nothing is
        // marked; untapped again, the plan that stood for that board is shown without planning.
        VOR::CObject* tapped = plan.sources.front();
        tapped->SetTapped(true);
        ResetMarks(duel);
        view.now = 21.0;
        preview.Update(duel, view);
        for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
            EXPECT_EQ(Mark(object), -1);
        tapped->SetTapped(false);
        view.now = 22.0;
        preview.Update(duel, view);
        EXPECT_EQ(Mark(tapped), 0);
        EXPECT_EQ(preview.PlansMade(), 1);
        EXPECT_EQ(view.hints.size(), 1u);

        // The hold: a pending activation keeps the card while the focus goes elsewhere.
        view.pending = m.castable;
        view.area[size_t(seat)] = 5;
        preview.Update(duel, view);
        EXPECT_EQ(preview.PreviewCard(seat), m.castable);
        EXPECT_FALSE(preview.Changed());
        view.pending = nullptr;

        // Candidates by focus area, each a change of its own; the plan is made once per card.
        struct Case {
            const char* what;
            int32_t area;
            std::function<void()> place;
            VOR::CObject* expected;
            bool hint;
        };
        const Case cases[] = {
            {"another area", 5, [] {}, nullptr, false},
            {"a basic land under the reticule", GFX::IPaymentPreviewView::AREA_TABLE,
             [&] { view.reticule[size_t(seat)] = m.basicLand; }, m.basicLand, false},
            {"the last played card before the reticule", GFX::IPaymentPreviewView::AREA_TABLE,
             [&] { view.lastPlayed[size_t(seat)] = m.castable; }, m.castable, true},
            {"the browser's selected card", GFX::IPaymentPreviewView::AREA_BROWSER,
             [&] { view.browser = m.basicLand; }, m.basicLand, false},
            {"a half-zoomed hand previews no play cost", GFX::IPaymentPreviewView::AREA_HAND,
             [&] {
                 view.hand[size_t(seat)] = m.castable;
                 view.halfZoomed[size_t(seat)] = true;
             },
             m.castable, false},
            {"the die highlighted with no roll this turn plans nothing", GFX::IPaymentPreviewView::AREA_HAND,
             [&] {
                 view.halfZoomed[size_t(seat)] = false;
                 view.hand[size_t(seat)] = m.other;
                 view.die = true;
             },
             m.other, false},
        };
        double t = 30.0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const size_t hintsBefore = view.hints.size();
            view.area[size_t(seat)] = c.area;
            c.place();
            view.now = t;
            ResetMarks(duel);
            preview.Update(duel, view);
            EXPECT_EQ(preview.PreviewCard(seat), c.expected);
            EXPECT_EQ(preview.GetPendingLifePayment(seat), 0);
            view.now = t + 1.3;
            preview.Update(duel, view);
            view.now = t + 2.0;
            preview.Update(duel, view);
            EXPECT_EQ(view.hints.size(), hintsBefore + (c.hint ? 1u : 0u));
            int32_t marked = 0;
            for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
                marked += Mark(object) == 0 ? 1 : 0;
            EXPECT_EQ(marked > 0, c.hint);
            t += 10.0;
        }
        // No plan beyond the first: when the castable card came back as the last played card
        // the same cost over the same sources stood planned, and the rest have nothing to plan.
        EXPECT_EQ(preview.PlansMade(), 1);
        EXPECT_EQ(duel_test::DuelDigest(duel), before) << "a preview pays, taps and moves nothing";
        ResetMarks(duel);
    });
}

TEST_F(PaymentPreviewDuel, AManaQuestionIsPreviewedWithoutAHintAndItsLifeIsCounted)
{
    const VOR::CDuelConfig setup =
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
    RunAtMoment(setup, 5, [](VOR::CDuel& duel, Moment& m) {
        const int32_t seat = m.human->GetGlobalIndex();
        VOR::CPlayer* computer = nullptr;
        for (VOR::CPlayer* player : duel.GetPlayers())
            if (player != m.human)
                computer = player;
        ASSERT_NE(computer, nullptr);
        // A question of the human's: pay {1}{P} for the castable card.
        VOR::CQueryMana* query = duel.GetQueryPool().AcquireManaQuery();
        query->Ask(duel, m.castable, m.human, nullptr, VOR::CManaCost(L"{1}{P}"), false);
        m.human->GetQuerySlots().SetManaQuery(query);
        const std::string before = duel_test::DuelDigest(duel);

        GFX::PaymentPreview preview;
        FakeView view;
        view.area[size_t(seat)] = GFX::IPaymentPreviewView::AREA_HAND;
        view.hand[size_t(seat)] = m.other;
        view.queryCard[size_t(seat)] = m.castable;
        // The computer's seat looks at a card too: it never gets a preview.
        const size_t theirs = size_t(computer->GetGlobalIndex());
        view.area[theirs] = GFX::IPaymentPreviewView::AREA_TABLE;
        view.reticule[theirs] = m.castable;
        view.now = 5.0;
        preview.Update(duel, view);
        EXPECT_EQ(preview.PreviewCard(seat), m.castable) << "an open question follows the query card";
        view.now = 6.5;
        preview.Update(duel, view);
        EXPECT_TRUE(view.hints.empty());
        EXPECT_EQ(preview.GetPendingLifePayment(seat), 2);
        int32_t marked = 0;
        for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
            marked += Mark(object) == 0 ? 1 : 0;
        EXPECT_EQ(marked, 1);

        // The team's reduction: in list order up to the first null.
        const std::vector<const VOR::CPlayer*> both = {computer, m.human};
        const std::vector<const VOR::CPlayer*> cut = {computer, nullptr, m.human};
        EXPECT_EQ(preview.SumPendingLifePayment(&both), 2);
        EXPECT_EQ(preview.SumPendingLifePayment(&cut), 0);
        EXPECT_EQ(preview.SumPendingLifePayment(nullptr), 0);
        EXPECT_EQ(preview.GetPendingLifePayment(-1), 0);
        EXPECT_EQ(preview.GetPendingLifePayment(4), 0);
        EXPECT_EQ(preview.GetPendingLifePayment(computer->GetGlobalIndex()), 0);
        EXPECT_EQ(preview.PreviewCard(computer->GetGlobalIndex()), nullptr);
        EXPECT_EQ(duel_test::DuelDigest(duel), before);

        m.human->GetQuerySlots().SetManaQuery(nullptr);
        duel.GetQueryPool().Release(query);
        ResetMarks(duel);
    });
}

TEST_F(PaymentPreviewDuel, OfTwoHumansOnATeamOnlyTheFirstEvaluatedCanHint)
{
    VOR::CDuelConfig setup =
        VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
    setup.gameType = VOR::GAME_TYPE_TWO_HEADED;
    setup.teamSizes = {2, 2, 0, 0};
    setup.teams[0].slots[1] = setup.teams[0].slots[0];
    setup.teams[0].slots[1].name = L"Cinder";
    setup.teams[1].slots[1] = setup.teams[1].slots[0];
    setup.teams[1].slots[1].name = L"Spray";
    int32_t firstRuns = 0, secondRuns = 0;
    RunAtMoment(
        setup, 7,
        [&](VOR::CDuel& duel, Moment& m) {
            const VOR::CTeam* team = m.human->GetTeam();
            ASSERT_EQ(team->GetPlayers().size(), 2u);
            VOR::CPlayer* first = team->GetPlayers()[0];
            VOR::CPlayer* second = team->GetPlayers()[1];
            ASSERT_TRUE(first->IsLocalHuman() && second->IsLocalHuman());
            for (VOR::CPlayer* player : duel.GetPlayers()) {
                EXPECT_EQ(player->IsLocalHuman(), player->GetTeam() == team);
            }
            VOR::CPlayer* other = first == m.human ? second : first;
            // The moment's player looks at its castable card; the teammate at a card it cannot
            // play (the same card: not its own). Both change in one frame; only the first
            // evaluated after the wait can hint, so the hint comes only when that is the payer.
            GFX::PaymentPreview preview;
            FakeView view;
            view.area[size_t(m.human->GetGlobalIndex())] = GFX::IPaymentPreviewView::AREA_TABLE;
            view.area[size_t(other->GetGlobalIndex())] = GFX::IPaymentPreviewView::AREA_TABLE;
            view.reticule[size_t(m.human->GetGlobalIndex())] = m.castable;
            view.reticule[size_t(other->GetGlobalIndex())] = m.castable;
            for (double t : {1.0, 3.0, 4.0}) {
                view.now = t;
                preview.Update(duel, view);
            }
            EXPECT_EQ(preview.PreviewCard(other->GetGlobalIndex()), m.castable);
            EXPECT_EQ(view.hints.size(), first == m.human ? 1u : 0u);
            ++(first == m.human ? firstRuns : secondRuns);
            ResetMarks(duel);
        },
        2);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
}

} // namespace
