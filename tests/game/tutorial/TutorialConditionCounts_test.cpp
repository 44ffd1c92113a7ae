// The optional actions' condition counts in whole headless games of our two decks under a lesson
// that waits on a long timer: a count is made again only once the duel has changed, conditions
// with the same filter share one count, and every frame each condition answers what a count made
// afresh on that frame answers.
#include "game/tutorial/TutorialHooks.h"

#include "game/tutorial/TutorialManager.h"
#include "game/tutorial/TutorialPresentation.h"
#include "tests/game/tutorial/LessonOverDuel.h"

#include "engine/data/FileSystem.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using namespace tutorial;
namespace fs = std::filesystem;

// The lesson's world without its seats.
class DuelWorld : public tutorial_test::DuelWorld {
public:
    void* HumanSeat() override { return nullptr; }
    void* ComputerSeat() override { return nullptr; }
};

using tutorial_test::Forward;

// The conditions never hold (no count reaches 1000), so each is asked every frame.
std::string Never(const std::string& filters, const std::string& countCondition = "")
{
    return "<optional_action><condition>" + filters + R"(<test result_count="1000" operator="OP_GREATER_THAN")" +
           (countCondition.empty() ? "" : " count_condition=\"" + countCondition + "\"") + "/></condition><then><message tag=\"O\"/></then></optional_action>";
}

TEST(TutorialConditionCountsTest, CountsFollowTheDuelAndAreMadeOnlyWhenItChanged)
{
    const fs::path root = fs::temp_directory_path() / ("brannoc_counts_" + std::to_string(::getpid()));
    fs::create_directories(root / "Tutorial");
    const std::string creatures = R"(<filter type="FE_ZONE" int_value="ZONE_BATTLEFIELD"/><filter type="FE_TYPE" int_value="CARD_TYPE_CREATURE"/>)";
    const std::string lands = R"(<filter type="FE_ZONE" int_value="ZONE_BATTLEFIELD"/><filter type="FE_TYPE" int_value="CARD_TYPE_LAND"/>)";
    std::ofstream(root / "Tutorial" / "counts.xml") << R"(<tutorial id="950"><actions><timer time="100000" tag="W"/></actions><optional_actions>)"
                                                    << Never(creatures) << Never(creatures) << Never(creatures, "ABLE_TO_ATTACK")
                                                    << Never(R"(<filter type="FE_ZONE" int_value="ZONE_HAND"/>)")
                                                    << Never(lands + R"(<filter type="FE_IS_TAPPED" bool_value="TRUE"/>)") << "</optional_actions></tutorial>\n";

    VOR::CHeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.LoadData((fs::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string(), error)) << error;
    // Mounted once the core data has loaded (which sets the data root up afresh).
    ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#DATA"), 0);

    DuelWorld world;
    Forward forward;
    TutorialManager manager(world, forward);
    RecordingTutorialPresentation screen;
    TutorialHooks hooks(manager, screen, [&world] { return world.duel; });
    forward.to = &hooks;
    // Counts made afresh: hooks of a manager without a lesson, so nothing is shared or kept.
    DuelWorld referenceWorld;
    Forward referenceForward;
    TutorialManager referenceManager(referenceWorld, referenceForward);
    TutorialHooks reference(referenceManager, screen, [&world] { return world.duel; });
    referenceForward.to = &reference;

    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(manager.SelectTutorial(950));
        const int64_t countsBefore = hooks.CountsMade();
        int64_t frames = 0, evaluated = 0, unchangedFrames = 0, madeOnUnchangedFrames = 0;
        std::set<int32_t> creatureCounts, tappedLandCounts;
        TutorialDuelStamp last;
        int64_t mismatches = 0;
        VOR::HeadlessGameOptions options;
        options.seed = seed;
        options.tutorial = &hooks;
        options.onStarted = [&world](VOR::CDuel& duel) { world.duel = &duel; };
        options.onFrame = [&](VOR::CDuel& duel) {
            if (!manager.IsActive()) return;
            const int64_t before = hooks.CountsMade();
            manager.Update();
            // The waiting lesson's lock-step would hold the turn: kept off, the game plays on.
            manager.SwitchLockstepOff();
            const TutorialDuelStamp now = TutorialHooks::StampOf(duel);
            if (now == last) {
                ++unchangedFrames;
                madeOnUnchangedFrames += hooks.CountsMade() - before;
            }
            last = now;
            ++frames;
            VOR::CFilter filter(&duel);
            for (const TutorialOptionalAction& o : manager.Script()->optionalActions) {
                ASSERT_FALSE(o.fired);
                TutorialOptionalAction fresh = o;
                for (TutorialCondition& c : fresh.conditions) c.counted = false;
                EXPECT_FALSE(reference.EvaluateConditions(fresh, filter));
                for (size_t i = 0; i < o.conditions.size(); ++i) {
                    ASSERT_TRUE(o.conditions[i].counted);
                    EXPECT_TRUE(o.conditions[i].countedAt == now) << "asked on this frame";
                    mismatches += o.conditions[i].count != fresh.conditions[i].count ? 1 : 0;
                    ++evaluated;
                }
            }
            const auto& optional = manager.Script()->optionalActions;
            creatureCounts.insert(optional[0].conditions[0].count);
            tappedLandCounts.insert(optional[4].conditions[0].count);
            EXPECT_EQ(optional[0].conditions[0].count, optional[1].conditions[0].count);
        };
        const VOR::HeadlessGameResult result = game.Run(options);
        world.duel = nullptr;
        manager.Reset();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(mismatches, 0) << "of " << evaluated << " answers";
        EXPECT_GE(creatureCounts.size(), 2u) << "the battlefield's creatures changed during the game";
        EXPECT_GE(tappedLandCounts.size(), 2u) << "lands were tapped and untapped";
        EXPECT_EQ(madeOnUnchangedFrames, 0) << unchangedFrames << " frames left the duel as it was";
        // The two conditions with the same filter are counted once a frame at most, and frames
        // that left the duel as it was count nothing.
        EXPECT_LE(hooks.CountsMade() - countsBefore, 4 * (frames - unchangedFrames));
    }
    qv_FileSystem_UnmountFolder(root.string());
    fs::remove_all(root);
}

} // namespace
