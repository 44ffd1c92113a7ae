// Duels one after another, 200 turns in all, with the presentation attached: after every frame
// nothing the shared state, the table or a reticule holds points at a model that went, and each
// duel's end leaves no model registered. Run under the sanitizers it is the presentation's leak
// and stale-pointer soak. The 200 turns are four cases of at least 50 each, side by side: a case
// plays every fourth seed from its own first one (11 to 14) until its share is played.
#include "PresentedDuel.h"

#include <set>

namespace {

using gfx_test::PresentedDuelFixture;

constexpr int32_t kTurnsInAll = 200;
constexpr int32_t kCases = 4;

class PresentedDuelSoak : public PresentedDuelFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PresentedDuelSoak, ItsShareOfTwoHundredTurnsLeavesNothingBehind)
{
    int64_t stale = 0, frames = 0;
    int32_t turns = 0, duels = 0;
    gfx_test::PresentedDuelHooks hooks;
    hooks.afterPresentation = [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
        ++frames;
        const GFX::GfxSettings* settings = GFX::GfxSettings::Get();
        ASSERT_NE(settings, nullptr);
        std::set<const VOR::CObject*> live;
        for (const GFX::CCard* card : presentation.Cards())
            live.insert(&card->Object());
        for (const auto& entry : settings->playedCards.Entries())
            stale += live.count(entry.card) != 0 ? 0 : 1;
        for (const auto* cards : {&settings->presentedCard, &settings->movedCard, &settings->computerShownCard})
            for (const VOR::CObject* card : *cards)
                stale += card == nullptr || live.count(card) != 0 ? 0 : 1;
        if (settings->hoveredCard != nullptr)
            stale += live.count(settings->hoveredCard) != 0 ? 0 : 1;
        // Every reticule walks the battlefield; what it holds must stay the table's.
        GFX::TableView& table = presentation.Table();
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            GFX::Reticule& reticule = table.GetReticule(player->GetSeatIndex());
            if (GFX::TableEntity* current = reticule.Current())
                stale += current->card != nullptr && presentation.Cards().count(current->card) != 0 &&
                                 table.FindEntityForCard(current->card->Object()) == current
                             ? 0
                             : 1;
            const VOR::ObjectVector* field = player->GetZoneList(VOR::ZONE_BATTLEFIELD);
            if (field != nullptr && !field->empty() && frames % 7 == 0) {
                VOR::CObject* object = (*field)[size_t(frames / 7) % field->size()];
                reticule.MoveTo(table.FindEntityForCard(*object), now);
                reticule.SetPending(table.FindEntityForCard(*field->back()));
            }
        }
    };
    for (uint32_t seed = GetParam(); turns < kTurnsInAll / kCases && seed < 60 + GetParam(); seed += kCases) {
        const auto run = Play(seed, 200000, hooks);
        ASSERT_TRUE(run.result.error.empty()) << "seed " << seed << ": " << run.result.error;
        EXPECT_EQ(run.liveModelsAtEnd, 0) << "seed " << seed;
        EXPECT_EQ(run.objectsWithoutModel, 0) << "seed " << seed;
        turns += run.maxTurn;
        ++duels;
    }
    EXPECT_GE(turns, kTurnsInAll / kCases);
    EXPECT_EQ(stale, 0);
    RecordProperty("duels", std::to_string(duels));
}

INSTANTIATE_TEST_SUITE_P(Quarters, PresentedDuelSoak, ::testing::Values(11u, 12u, 13u, 14u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return "FromSeed" + std::to_string(info.param); });

} // namespace
