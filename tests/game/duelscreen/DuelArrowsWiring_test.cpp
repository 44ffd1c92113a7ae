// The window duel's arrows and payment preview over a person's seat, in presented duels of our
// card set with the computer playing both seats. At a chosen frame the seat of one player is
// made a person's (its team local humans for that frame) and the wiring stands in front of the
// seat's board hooks; the frame hook is then run on a clock of the test's own. Checked: a card
// kept in focus gets its payment sources marked 1 only after 1.2 s, one payment hint per change,
// marks taken off when the focus goes; a spell on the stack gets a board arrow to the card it
// targets, freed when that card goes, with the seat and without one; the seat's own target
// choice gets a controller arrow.
#include "game/duelscreen/DuelArrowsWiring.h"

#include "game/gfx/PresentedBoard.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/controller/PersonSeat.h"

#include "engine/input/InputTestSupport.h"
#include "engine/scene/Lump.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Card lumps of our own for the headless table (it builds no faces): one per object asked for,
// under one root.
struct Lumps {
    QV::Lump* root = qv_Lump_New("table");
    std::map<const VOR::CObject*, QV::Lump*> cards;
    int32_t arrowsMade = 0;
    ~Lumps() { qv_Lump_Destroy(root); }
    QV::Lump* Of(const VOR::CObject* object)
    {
        QV::Lump*& lump = cards[object];
        if (lump == nullptr) {
            lump = qv_Lump_New("card");
            lump->matrix.P = {float(cards.size()), 0.0f, 2.0f};
            qv_Lump_Attach(lump, root);
        }
        return lump;
    }
    GFX::TargetingArrows::CardLumpLookup Lookup()
    {
        return [this](const VOR::CObject* object) { return Of(object); };
    }
    std::function<QV::Lump*()> Maker()
    {
        return [this]() {
            ++arrowsMade;
            return qv_Lump_New("arrow");
        };
    }
};

bool IsType(const VOR::CObject& object, int32_t type) { return object.HasCardType(type); }

// The player's own main phase, nothing on the stack or asked, a castable card in hand that costs
// mana and an untapped land.
bool PaymentMoment(VOR::CDuel& duel, VOR::CPlayer& player, VOR::CObject*& castable)
{
    if (duel.GetTurnStructure().GetActiveTeam() != player.GetTeam() || !duel.GetStack().GetEntries().empty() ||
        duel.GetQueryPool().HasPendingQueries() || !player.GetDecisionQueue().IsEmpty())
        return false;
    bool land = false;
    for (VOR::CObject* object : *duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        land = land || (object->GetController() == &player && IsType(*object, VOR::CARD_TYPE_LAND) && !object->IsTapped());
    if (!land) return false;
    for (VOR::CObject* object : *player.GetZoneList(VOR::ZONE_HAND))
        if (!IsType(*object, VOR::CARD_TYPE_LAND) &&
            object->CheckPlayable(&player, nullptr, false, false, false, nullptr, false) == GFX::CardRow::PLAYABLE &&
            !GFX::PaymentPreview::CurrentManaCost(*object, player).IsEmpty()) {
            castable = object;
            return true;
        }
    return false;
}

// A spell or ability on the stack that targets a card on the battlefield.
bool StackTargetsACard(VOR::CDuel& duel, VOR::CObject*& source, VOR::CObject*& target)
{
    for (const VOR::CStackEntry& entry : duel.GetStack().GetEntries()) {
        const VOR::CDataChest* chest = entry.GetDataChest();
        if (entry.GetObject() == nullptr || chest == nullptr) continue;
        for (int32_t n = 0; const VOR::CDataChest* targets = chest->GetNthTargets(n); ++n)
            for (int32_t k = 0; VOR::CObject* object = targets->GetNthCardPtr(k); ++k)
                if (object != entry.GetObject() && object->GetZone() == VOR::ZONE_BATTLEFIELD) {
                    source = entry.GetObject();
                    target = object;
                    return true;
                }
    }
    return false;
}

class DuelArrowsWiringDuel : public gfx_test::InputDuelFixture {
protected:
    // Plays seeds until the moment comes (found by the test's question), runs the scenario there
    // with the player's seat a person's and the wiring attached, then lets the duel end.
    using Finder = std::function<bool(VOR::CDuel&, VOR::CPlayer&, GFX::CDuelPresentation&)>;
    using Scenario = std::function<void(VOR::CDuel&, VOR::CPlayer&, GFX::CDuelPresentation&, GFX::PersonSeat&, Lumps&)>;
    void RunAtMoment(const Finder& find, const Scenario& scenario)
    {
        const VOR::CDuelConfig setup =
            VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
        bool ran = false;
        for (uint32_t seed : {5u, 3u, 7u, 11u}) {
            gfx_test::PresentedDuelHooks hooks;
            hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float) {
                if (ran || duel.IsGameOver()) return;
                for (VOR::CPlayer* player : duel.GetPlayers()) {
                    if (!find(duel, *player, presentation)) continue;
                    ran = true;
                    std::vector<std::pair<VOR::CPlayer*, int32_t>> kinds;
                    for (VOR::CPlayer* member : player->GetTeam()->GetPlayers()) {
                        kinds.emplace_back(member, member->GetKind());
                        member->SetKind(VOR::PLAYER_KIND_LOCAL_HUMAN);
                    }
                    {
                        GFX::PersonSeat seat(duel, player->GetSeatIndex(), 0);
                        seat.Attach(presentation, 0);
                        Lumps lumps;
                        scenario(duel, *player, presentation, seat, lumps);
                        seat.Detach();
                    }
                    for (auto& [member, kind] : kinds) {
                        member->SetKind(kind); // twice: the previous kind as well
                        member->SetKind(kind);
                    }
                    return;
                }
            };
            const gfx_test::PresentedDuelRun run = Play(seed, 6000, hooks, &setup);
            ASSERT_TRUE(run.result.error.empty()) << run.result.error;
            if (ran) return;
        }
        FAIL() << "no seed reached the moment";
    }
};

TEST_F(DuelArrowsWiringDuel, TheFocusedCardsSourcesAreMarkedAfterTheRest)
{
    VOR::CObject* card = nullptr;
    RunAtMoment(
        [&](VOR::CDuel& duel, VOR::CPlayer& player, GFX::CDuelPresentation&) { return PaymentMoment(duel, player, card); },
        [&](VOR::CDuel& duel, VOR::CPlayer& player, GFX::CDuelPresentation& presentation, GFX::PersonSeat& seat, Lumps& lumps) {
            double now = 20.0;
            GAME::DuelArrowsWiring wiring(duel, presentation, &seat, nullptr, lumps.Maker(), {}, lumps.Lookup());
            wiring.View()->SetClock([&now] { return now; });
            wiring.Attach();
            EXPECT_EQ(lumps.arrowsMade, 2 * GFX::TargetingArrows::SLOT_COUNT);
            // A stale mark from an earlier frame is taken off by the first pass.
            GFX::CCard* stale = *presentation.Cards().begin();
            stale->payment = 7;

            const int32_t s = player.GetSeatIndex();
            seat.Controller().SetFocusMode(s, GFX::AREA_HAND, s);
            // The computer's seat shows no hand row: the person's seat opens it.
            GFX::CardRow& row = presentation.Table().GetHandRow(s);
            ASSERT_TRUE(row.Begin(&player, VOR::ZONE_HAND));
            for (size_t i = 0; i < row.Cards().size(); ++i)
                if (&row.Cards()[i]->Object() == card) row.selected = int32_t(i);
            ASSERT_EQ(&row.GetSelectedCard()->Object(), card);

            auto marked = [&] {
                std::set<const VOR::CObject*> out;
                for (GFX::CCard* model : presentation.Cards())
                    if (model->payment == 1) out.insert(&model->Object());
                    else EXPECT_EQ(model->payment, -1);
                return out;
            };
            for (double t : {20.0, 20.6, 21.2}) {
                now = t;
                wiring.QueryPresenterFrameHook();
                EXPECT_TRUE(marked().empty()) << "marked at " << t << " s";
            }
            EXPECT_EQ(wiring.Preview().PreviewCard(player.GetGlobalIndex()), card);
            EXPECT_EQ(stale->payment, -1);
            EXPECT_EQ(wiring.View()->HintsAsked(), 0);

            now = 21.3;
            wiring.QueryPresenterFrameHook();
            const std::set<const VOR::CObject*> sources = marked();
            ASSERT_FALSE(sources.empty());
            for (const VOR::CObject* source : sources) {
                EXPECT_EQ(source->GetController(), &player);
                EXPECT_FALSE(source->IsTapped()) << "the preview taps nothing";
            }
            EXPECT_EQ(wiring.View()->HintsAsked(), 1);
            // The marks stand while the focus stays; no second hint.
            now = 25.0;
            wiring.QueryPresenterFrameHook();
            EXPECT_EQ(marked(), sources);
            EXPECT_EQ(wiring.View()->HintsAsked(), 1);
            EXPECT_EQ(wiring.ZhorriteLifeTotalReduction(player.GetTeam()), 0);
            // The die's highlight as the seat's pointer switched it (resting on the die, then off).
            for (const bool onDie : {true, false}) {
                seat.Controller().Pointer().dieHighlighted = onDie;
                EXPECT_EQ(wiring.View()->DieHighlighted(), onDie);
            }

            // The focus leaves the hand: every mark is off in the next pass.
            seat.Controller().SetFocusMode(s, GFX::AREA_GRAVEYARD, s);
            now = 27.0;
            wiring.QueryPresenterFrameHook();
            EXPECT_TRUE(marked().empty());
            EXPECT_EQ(wiring.Preview().PreviewCard(player.GetGlobalIndex()), nullptr);
            for (GFX::CCard* model : presentation.Cards())
                model->payment = -1;
            wiring.Detach();
            row.Close();
        });
}

// With the person's seat and without one (a watched or network duel: the board's pool alone, in
// front of whatever hooks the presentation has).
TEST_F(DuelArrowsWiringDuel, ASpellOnTheStackPointsAtItsTarget)
{
    for (const bool withSeat : {true, false}) {
        SCOPED_TRACE(withSeat ? "with the seat" : "without a seat");
        VOR::CObject* source = nullptr;
        VOR::CObject* target = nullptr;
        RunAtMoment(
            [&](VOR::CDuel& duel, VOR::CPlayer& player, GFX::CDuelPresentation&) {
                return duel.GetPlayers().front() == &player && StackTargetsACard(duel, source, target);
            },
            [&](VOR::CDuel& duel, VOR::CPlayer&, GFX::CDuelPresentation& presentation, GFX::PersonSeat& seat, Lumps& lumps) {
                GFX::IBoardHooks* before = presentation.Table().Hooks();
                GAME::DuelArrowsWiring wiring(duel, presentation, withSeat ? &seat : nullptr, nullptr, lumps.Maker(), {},
                                              lumps.Lookup());
                EXPECT_EQ(lumps.arrowsMade, (withSeat ? 2 : 1) * GFX::TargetingArrows::SLOT_COUNT);
                EXPECT_EQ(wiring.View() != nullptr, withSeat);
                wiring.Attach();
                EXPECT_EQ(presentation.Table().Hooks(), &wiring);
                // The table's pass: the board's arrows hidden first, set by the frame hook, aimed after.
                for (int frame = 0; frame < 2; ++frame) {
                    wiring.HideAllBoardArrows();
                    wiring.QueryPresenterFrameHook();
                    wiring.AfterFrame();
                }
                GFX::TargetingArrows& board = wiring.BoardArrows();
                ASSERT_TRUE(board.Shown(0));
                EXPECT_EQ(board.Slot(0).source, source);
                EXPECT_EQ(board.Slot(0).targetLump, lumps.Of(target));
                EXPECT_EQ(board.Slot(0).arrowLump->parent, lumps.Of(source)) << "the arrow hangs under its spell";
                EXPECT_EQ(wiring.ControllerArrows().ShownCount(), 0) << "the seat chooses nothing";
                // Aimed: the arrow's length is the distance from the spell to its target.
                const qvV3 from = lumps.Of(source)->matrix.P, to = lumps.Of(target)->matrix.P;
                const qvM34 aim = GFX::TargetingArrows::AimMatrix(from, to, GFX::TargetingArrows::BOARD_STRETCH);
                EXPECT_NEAR(board.Slot(0).arrowLump->matrix.P.x, aim.P.x, 1e-5f);
                // The target's card goes: its arrow comes off at once, and is not set again while the
                // target's lump is gone.
                wiring.ForgetObject(target);
                EXPECT_FALSE(board.Shown(0));
                EXPECT_EQ(board.Slot(0).arrowLump->parent, nullptr);
                wiring.Detach();
                EXPECT_EQ(board.ShownCount(), 0);
                EXPECT_EQ(presentation.Table().Hooks(), before) << "the hooks it stood in front of are back";
            });
    }
}

TEST_F(DuelArrowsWiringDuel, TheSeatsChosenTargetGetsAControllerArrow)
{
    // The moment a spell waits on its target question: answered by the computer at once, so the
    // question is asked again here of the person, from the spell on the stack.
    VOR::CObject* source = nullptr;
    VOR::CObject* target = nullptr;
    RunAtMoment(
        [&](VOR::CDuel& duel, VOR::CPlayer& player, GFX::CDuelPresentation&) {
            return duel.GetPlayers().front() == &player && StackTargetsACard(duel, source, target);
        },
        [&](VOR::CDuel& duel, VOR::CPlayer& player, GFX::CDuelPresentation& presentation, GFX::PersonSeat& seat, Lumps& lumps) {
            const std::vector<VOR::CObject*> given{target};
            VOR::CDataChestRef picked = VOR::CDataChestRef::Adopt(duel.GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
            VOR::CQueryTarget* query = duel.GetQueryPool().AcquireTargetQuery();
            VOR::TargetQueryRequest request;
            request.player = &player;
            request.source = source;
            request.given = &given;
            request.answer = picked.get();
            query->ChooseTarget(duel, request);
            ASSERT_EQ(seat.Hooks().OpenTargetQuery(), query);
            GAME::DuelArrowsWiring wiring(duel, presentation, &seat, nullptr, lumps.Maker(), {}, lumps.Lookup());
            wiring.Attach();
            wiring.QueryPresenterFrameHook();
            wiring.AfterFrame();
            EXPECT_EQ(wiring.ControllerArrows().ShownCount(), 0) << "nothing chosen yet";
            query->AddChoice(target);
            wiring.QueryPresenterFrameHook();
            wiring.AfterFrame();
            GFX::TargetingArrows& arrows = wiring.ControllerArrows();
            ASSERT_TRUE(arrows.Shown(0));
            EXPECT_EQ(arrows.Slot(0).source, source);
            EXPECT_EQ(arrows.Slot(0).targetLump, lumps.Of(target));
            EXPECT_EQ(arrows.ShownCount(), 1);
            // The choice taken back: the arrow is freed in the next frame.
            query->RemoveChoice(target);
            wiring.QueryPresenterFrameHook();
            wiring.AfterFrame();
            EXPECT_EQ(arrows.ShownCount(), 0);
            wiring.Detach();
            duel.GetQueryPool().Release(query);
        });
}

} // namespace
