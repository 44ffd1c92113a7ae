// The attack arrows and target markers in a presented duel of the real rules: a spell of two
// targets (a card of this test alone: none of our set has two) shows a marker to each of its
// creatures once its card is on the stack, and the spell leaving the stack takes both, each lump
// freed once; a blocker withdrawn from its attacker takes its arrow, and the attacker left with
// no blocker points at its player again.
#include "game/gfx/sfx/SFXDuelBridge.h"

#include "tests/game/gfx/PresentedBoard.h"
#include "tests/game/gfx/sfx/RootFaces.h"
#include "tests/game/gfx/sfx/TwinSparkCard.h"

#include "tests/rules/duel/TestCard.h"

#include "engine/scene/Lump.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

class SFXOverlayRules : public gfx_test::BoardPresentationFixture {
protected:
    void SetUp() override
    {
        PresentBoard();
        if (HasFatalFailure()) return;
        StartDuel(duel_test::TwoPlayerConfig());
        // Read once the duel has its cards: Twin Spark borrows Blazing Salvo's art, so read
        // before, the main duel's own read of Blazing Salvo would take it for an older version
        // of that card and replace it (and its file is gone by then).
        ASSERT_NE(duel_test::LoadTestCard("TEST_TWIN_SPARK", gfx_test::kTwinSparkCard), nullptr);
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        overlay.makeModel = gfx_test::TargetModel;
        presentation.SetEffects(&bridge);
        bridge.SetPresentation(&presentation);
        bridge.SetOverlay(&overlay);
        bridge.SetSceneAssets(&assets, world);
    }
    void TearDown() override
    {
        bridge.StopAll();
        bridge.SetSceneAssets(nullptr, nullptr);
        bridge.SetOverlay(nullptr);
        presentation.SetEffects(nullptr);
        CastingFixture::TearDown();
    }
    // Frames of the presented duel, the stack left as it is.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            shell.AdvanceGameClock(1.0f / 30.0f);
            Work();
            presentation.Update(shell.GameClockSeconds());
        }
    }
    const std::vector<GFX::TargetMarker>& Markers() { return bridge.Manager().Markers()->Markers(); }
    const std::vector<GFX::AttackArrow>& Arrows() { return bridge.Manager().Arrows()->Arrows(); }

    GFX::SFXDefinitions definitions;
    GFX::SFXDuelBridge bridge{definitions};
    GFX::SFXDuelOverlay overlay;
    GFX::SFXSceneAssets assets;
    QV::Lump* world = qv_Lump_New("WORLD");
    gfx_test::RootFaces faces{bridge};
    GFX::ScopedFaceBuilder scopedFaces{&faces};
};

} // namespace

TEST_F(SFXOverlayRules, TheSpellShowsAMarkerToEachTargetUntilItLeavesTheStack)
{
    ASSERT_TRUE(Board("hand        ash   spark card=TEST_TWIN_SPARK\n"
                      "battlefield ash   m1    card=MOUNTAIN\n"
                      "battlefield brine left  card=RIDGE_BRUTE\n"
                      "battlefield brine right card=RIDGE_BRUTE\n"
                      "battlefield brine other card=RIDGE_BRUTE"));
    VOR::CObject *spark = Get("spark"), *left = Get("left"), *right = Get("right");
    Frames(2);
    answerer.ChooseTargets(ash, {{left, nullptr}, {right, nullptr}});
    ASSERT_TRUE(spark->Play(ash, false, false, false, nullptr)) << ash->GetLastDecisionRefusal();
    for (int i = 0; i < 120 && Markers().size() < 2; ++i) Frames(1);
    ASSERT_EQ(spark->GetZone(), VOR::ZONE_STACK);
    ASSERT_EQ(Markers().size(), 2u) << "one marker a target";

    std::set<const VOR::CObject*> aimed;
    for (const GFX::TargetMarker& m : Markers()) {
        aimed.insert(m.target);
        EXPECT_EQ(m.source, spark);
        ASSERT_NE(m.lump, nullptr);
        EXPECT_EQ(static_cast<QV::Lump*>(m.lump)->parent, overlay.CardLump(spark)) << "hung under the spell's card";
        EXPECT_EQ(m.targetLump, overlay.CardLump(m.target));
    }
    EXPECT_EQ(aimed, (std::set<const VOR::CObject*>{left, right}));
    const GFX::SFXMarkerSerials* serials = bridge.Manager().EntryMarkerSerials(Markers()[0].stackEntryId);
    ASSERT_NE(serials, nullptr);
    EXPECT_NE((*serials)[0], 0);
    EXPECT_NE((*serials)[1], 0);
    EXPECT_EQ((*serials)[2], 0);

    // A spell's markers wait for its card to be shown on the stack; then each reaches from the
    // spell's card to its own target: its z axis is the way there.
    const std::pair<const VOR::CObject*, qvV3> places[] = {{spark, {0, 0, -5}}, {left, {-3, 0, 4}}, {right, {3, 0, 4}}};
    for (const auto& [card, at] : places) {
        auto* lump = static_cast<QV::Lump*>(overlay.CardLump(card));
        ASSERT_NE(lump, nullptr);
        lump->matrix.P = at;
    }
    for (int i = 0; i < 120 && !(Markers()[0].active && Markers()[1].active); ++i) Frames(1);
    ASSERT_EQ(Markers().size(), 2u);
    EXPECT_TRUE(Markers()[0].active && Markers()[1].active) << "shown once the spell's card is on the stack";
    Frames(1);
    for (const GFX::TargetMarker& m : Markers()) {
        qvM34 pose;
        qv_Lump_GetRelativeMatrix(static_cast<QV::Lump*>(m.lump)->parent, static_cast<QV::Lump*>(m.lump), pose);
        const qvV3 from = overlay.Position(m.lump), to = overlay.Position(m.targetLump);
        const float way = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y) + (to.z - from.z) * (to.z - from.z));
        ASSERT_GT(way, 0.01f) << "the targets' cards lie apart from the spell's";
        EXPECT_NEAR(std::sqrt(qv_V3_LengthSq(pose.Z)), way, 1e-3f * std::max(1.0f, way));
    }

    // The spell resolves and leaves the stack: both markers go, their lumps with them.
    const size_t lumpsWithMarkers = overlay.LumpCount();
    EXPECT_TRUE(Settle());
    Frames(2);
    EXPECT_NE(spark->GetZone(), VOR::ZONE_STACK);
    EXPECT_TRUE(Markers().empty());
    EXPECT_EQ(overlay.LumpCount() + 2, lumpsWithMarkers);
}

TEST_F(SFXOverlayRules, AWithdrawnBlockerTakesItsArrowAndTheAttackerPointsAtItsPlayerAgain)
{
    ASSERT_TRUE(Board("battlefield ash   att   card=RIDGE_BRUTE\n"
                      "battlefield brine first card=RIDGE_BRUTE\n"
                      "battlefield brine second card=RIDGE_BRUTE"));
    VOR::CObject *att = Get("att"), *first = Get("first"), *second = Get("second");
    Frames(2);
    duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
    att->DeclareAttackOnPlayer(brine, false);
    duel->GetCombat().FinishAttackDeclaration();
    Frames(1);
    duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_BLOCKERS);
    first->DeclareBlocker(att, false);
    second->DeclareBlocker(att, false);
    duel->GetCombat().FinishBlockDeclaration(nullptr, false);
    Frames(1);
    auto pointsAt = [&] {
        std::set<const VOR::CObject*> to;
        for (const GFX::AttackArrow& a : Arrows()) {
            EXPECT_EQ(a.attacker, att);
            to.insert(a.toPlayer ? nullptr : a.blocker);
        }
        return to;
    };
    ASSERT_EQ(pointsAt(), (std::set<const VOR::CObject*>{first, second})) << "an arrow to each blocker";

    first->WithdrawFromCombat(att, false);
    Frames(1);
    EXPECT_EQ(pointsAt(), (std::set<const VOR::CObject*>{second}));
    second->WithdrawFromCombat(att, false);
    Frames(1);
    ASSERT_FALSE(att->IsAttackingAndBlocked());
    EXPECT_EQ(pointsAt(), (std::set<const VOR::CObject*>{nullptr})) << "back to the player";
    EXPECT_EQ(overlay.LumpCount(), Arrows().size()) << "each withdrawn arrow's lump freed";
}
