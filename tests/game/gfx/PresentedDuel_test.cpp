// A whole duel between two computer seats with the presentation attached: it ends, the same
// seed gives the same board, every shown object has its card model, and released models leave
// nothing behind in the shared state.
#include "PresentedDuel.h"

namespace {

using gfx_test::PresentedDuelFixture;

TEST_F(PresentedDuelFixture, AWholeDuelEndsAndTheSameSeedLaysOutTheSameBoard)
{
    const auto first = Play(3);
    ASSERT_TRUE(first.result.error.empty()) << first.result.error;
    EXPECT_TRUE(first.result.finished);
    EXPECT_LT(first.result.frames, 200000);
    EXPECT_FALSE(first.result.winner.empty());
    EXPECT_FALSE(first.boardTrace.empty());
    EXPECT_EQ(first.objectsWithoutModel, 0);
    EXPECT_GT(first.framesBusy, 0); // cards moved, and the rules waited for them
    EXPECT_GT(first.maxTurn, 2);

    const auto second = Play(3);
    EXPECT_EQ(first.result.frames, second.result.frames);
    EXPECT_EQ(first.boardTrace, second.boardTrace);
}

TEST_F(PresentedDuelFixture, ReleasedModelsLeaveNoPointerBehind)
{
    // After every frame, nothing the settings hold points at an object without a live model.
    int64_t stale = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&stale](VOR::CDuel&, GFX::CDuelPresentation& presentation, float) {
        const GFX::GfxSettings* settings = GFX::GfxSettings::Get();
        ASSERT_NE(settings, nullptr);
        auto live = [&presentation](const VOR::CObject* object) {
            for (const GFX::CCard* card : presentation.Cards())
                if (&card->Object() == object)
                    return true;
            return false;
        };
        for (const auto& entry : settings->playedCards.Entries())
            if (!live(entry.card))
                ++stale;
        for (const auto* cards : {&settings->presentedCard, &settings->movedCard, &settings->computerShownCard})
            for (const VOR::CObject* card : *cards)
                if (card != nullptr && !live(card))
                    ++stale;
    };
    const auto run = Play(5, 200000, hooks);
    ASSERT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_EQ(stale, 0);
    // The duel's end released every model: none is left registered.
    EXPECT_EQ(run.liveModelsAtEnd, 0);
}

} // namespace
