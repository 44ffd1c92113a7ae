// Timed value transitions: the built-in curves at chosen times, custom curves from animation
// data, one entry a float, and the optional script arguments of a setter.
#include "engine/data/FileSystem.h"
#include "engine/script/LuaState.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/motion/TransitionManager.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using QV::CTransitionManager;

TEST(Transitions, CurvesAtTimes)
{
    struct Case {
        uint32_t kind;
        // The amount is relative to the start: 2 and 3 end at 5. For kind 2 it is a rate per
        // millisecond.
        float start, amount;
        int32_t duration;
        std::vector<int32_t> steps; // elapsed milliseconds of each update
        std::vector<float> values;  // the value after each
        bool running;               // still running after the last step
    };
    // Kind 1 shows the plain case: 250 of 1000 ms gives 10 * 0.25 = 2.5, and the last step, which
    // runs to 1400 ms, stops at 10. Kinds 8 and 9 end back at their start value. Kinds 11 and 12
    // go on past their duration, and kind 2 adds 0.5 * 10 = 5 a step without an end.
    const Case cases[] = {
        {0, 2, 3, 0, {16}, {5}, false},
        {1, 0, 10, 1000, {250, 250, 900}, {2.5f, 5, 10}, false},
        {3, 0, 10, 1000, {500, 600}, {10 - 10 * (1 - std::sqrt(0.75f)), 10}, false},
        {4, 0, 10, 1000, {500, 500}, {10 * (1 - std::sqrt(0.75f)), 10}, false},
        {5, 0, 10, 1000, {500, 500}, {5, 10}, false},
        {6, 0, 10, 1000, {500, 500}, {5, 10}, false},
        {7, 0, 10, 1000, {900, 100}, {10 * (1 - std::fabs(std::cos(90 * 0.017453292f))) / (1 - 0.17364818f), 10}, false},
        {8, 1, 10, 1000, {100, 300, 300, 300}, {6, 11, 8.5f, 1}, false},
        {9, 0, 10, 1000, {500, 500}, {10, 0}, false},
        {10, 0, 10, 1000, {500, 500}, {10, -10}, false},
        {11, 0, 10, 1000, {250, 250, 500, 250}, {5, 10, 0, 5}, true},
        {12, 0, 10, 1000, {400, 100, 500, 400}, {0, 10, 10, 0}, true},
        {13, 0, 10, 1000, {500, 500}, {5, 10}, false},
        {14, 0, 10, 1000, {999, 1}, {0, 10}, false},
        {30, 0, 10, 1000, {500, 500}, {0, 10}, false},
        {2, 1, 0.5f, 0, {10, 10}, {6, 11}, true},
    };
    for (const Case& c : cases) {
        CTransitionManager manager;
        float value = c.start;
        // The float's address identifies the entry, and Update writes through it, so the float
        // must exist while its transition runs.
        manager.AddTransition(&value, c.duration, c.amount, c.kind);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Update returns true even in the step that finishes the transition; it returns false
            // once it finds nothing to run.
            EXPECT_TRUE(manager.Update(c.steps[i])) << "kind " << c.kind;
            EXPECT_NEAR(value, c.values[i], 1e-4f) << "kind " << c.kind << " step " << i;
        }
        EXPECT_EQ(manager.IsTransitioning(&value), c.running) << "kind " << c.kind;
    }
}

TEST(Transitions, BounceOvershootsItsEnd)
{
    CTransitionManager manager;
    float value = 0;
    manager.AddTransition(&value, 1000, 10, 7);
    float highest = 0;
    for (int i = 0; i < 100; ++i) {
        manager.Update(10);
        highest = std::max(highest, value);
    }
    // At 900 ms the curve of kind 7 stands at 10 / (1 - 0.17364818), about 12.1, and the steps of
    // 10 ms land on that time.
    EXPECT_GT(highest, 12.0f);
    EXPECT_EQ(value, 10.0f);
}

TEST(Transitions, OneEntryAFloat)
{
    CTransitionManager manager;
    float xy[2] = {0, 0};
    manager.AddTransition(&xy[0], 1000, 10, 1);
    manager.Update(500);
    // Moving by 0 starts nothing and leaves the running move alone.
    manager.AddTransition(&xy[0], 1000, 0, 1);
    // The rate is still that of the first move, 10 over 1000 ms.
    EXPECT_NEAR(manager.GetRate(&xy[0]), 0.01f, 1e-7f);
    // A second transition replaces the first from where the value is now.
    manager.AddTransition(&xy[0], 100, 5, 1);
    EXPECT_EQ(manager.Count(), 1u);
    manager.Update(100);
    EXPECT_NEAR(xy[0], 10.0f, 1e-5f);
    EXPECT_FALSE(manager.Update(16));

    // A move without a time while one runs stops it where it is and adds at once.
    manager.SetPair(xy, 100, 50, 1000, 1);
    EXPECT_EQ(manager.Count(), 2u);
    manager.Update(500);
    manager.SetValue(&xy[0], 0, 0, 1);
    EXPECT_EQ(xy[0], 0.0f);
    EXPECT_FALSE(manager.IsTransitioning(&xy[0]));
    EXPECT_TRUE(manager.IsTransitioning(&xy[1]));
    // The second float moves by 0, which leaves its running transition alone.
    manager.MovePair(xy, 10, 0, 0, 1);
    EXPECT_EQ(xy[0], 10.0f);
    manager.Update(16); // the immediate entry ends; the running one goes on
    EXPECT_FALSE(manager.IsTransitioning(&xy[0]));
    EXPECT_TRUE(manager.RemoveTransition(&xy[1]));
    // The entry is already gone, so a second removal reports false.
    EXPECT_FALSE(manager.RemoveTransition(&xy[1]));
    float colour[4] = {0, 0, 0, 0};
    const float to[4] = {255, 128, 64, 32};
    manager.SetQuad(colour, to, 0, 1);
    EXPECT_EQ(colour[1], 128.0f);
    manager.SetValue(&colour[0], 0, 1000, 2); // kind 2 through a setter writes at once
    EXPECT_EQ(colour[0], 0.0f);
    // Neither the setter without a time nor the one with kind 2 leaves an entry behind.
    EXPECT_EQ(manager.Count(), 0u);
}

TEST(Transitions, CustomCurves)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path root = fs::temp_directory_path() / ("brannoc-trans-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // One curve (id 64) through (0,0) (0.25,0) (0.75,1) (1,1), one empty section.
    std::vector<uint8_t> file = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x99, 1, 64, 4};
    for (float f : {0.0f, 0.0f, 0.25f, 0.0f, 0.75f, 1.0f, 1.0f, 1.0f}) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        file.insert(file.end(), b, b + 4);
    }
    for (uint8_t b : {0, 100, 0, 0}) file.push_back(b);
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before the manager reads it.
    std::ofstream(root / "curve.BIN", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#LUBE_ANIMATION", 0), 0);
    QV::LubeAnimationDataManager& data = QV::LubeAnimationDataManager::Acquire();
    QV::LubeAnimationData* record = data.Require("curve");
    ASSERT_NE(record, nullptr);

    CTransitionManager manager;
    float value = 0;
    // A custom kind carries the file id in its upper 16 bits and the curve id, 64, in the lower
    // ones. The curve is symmetric about its middle, so half the time gives half the amount, 5.
    manager.AddTransition(&value, 1000, 10, uint32_t(record->FileId()) << 16 | 64);
    manager.Update(500);
    EXPECT_NEAR(value, 5.0f, 1e-5f);
    manager.Update(500);
    EXPECT_EQ(value, 10.0f);
    // A curve that is not loaded lands on the end value at the next update.
    float other = 1;
    // No file with id 7 is loaded, so 1 + 10 = 11 is reached after 1 ms in spite of the 1000 ms
    // asked for.
    manager.AddTransition(&other, 1000, 10, 7u << 16 | 64);
    manager.Update(1);
    EXPECT_EQ(other, 11.0f);
    EXPECT_FALSE(manager.IsTransitioning(&other));

    // The record goes back before the data manager does, and the folder is unmounted before it is
    // deleted.
    data.Release(record);
    QV::LubeAnimationDataManager::Unacquire();
    qv_FileSystem_UnmountFolder(root.string());
    fs::remove_all(root);
}

TEST(Transitions, ScriptArguments)
{
    QV::CLuaState state;
    lua_State* L = state.GetLuaThread();
    struct Case {
        std::vector<double> arguments;
        int32_t duration;
        uint32_t kind;
    };
    // Times are given in seconds and cut to whole milliseconds: 0.0015 becomes 1. With a time but
    // no kind, the kind is 1; with no arguments both stay 0.
    const Case cases[] = {
        {{}, 0, 0},
        {{0.0015}, 1, 1},
        {{0.5, 11}, 500, 11},
        {{2.0, 0}, 2000, 0},
    };
    for (const Case& c : cases) {
        lua_settop(L, 0);
        for (double a : c.arguments) lua_pushnumber(L, a);
        int32_t duration = 0;
        uint32_t kind = 0;
        QV::qv_Lube_ReadTransitionArguments(state, duration, kind);
        EXPECT_EQ(duration, c.duration) << c.arguments.size();
        EXPECT_EQ(kind, c.kind) << c.arguments.size();
        // The call takes its arguments off the Lua stack.
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

} // namespace
