// The menu host's costs against plain references: property reads and writes from scripts against
// a plain table field, stepping transitions against a flat loop of the same curves, composing a
// part tree's draw states against a flat loop of matrix products, and reading an animation file
// against copying its bytes.
#include "engine/maths/Ease.h"
#include "engine/maths/Matrix23.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/motion/AnimationData.h"
#include "menu/motion/TransitionManager.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int NoControls() { return 0; }
const char* NoName(int) { return ""; }

void RunLoop(benchmark::State& state, const char* code)
{
    qv_Thread_RecordMainThread();
    QV::CLube lube;
    lube.SetControlSource(&NoControls, &NoName);
    lube.Initialise();
    lua_State* L = lube.ScriptContext().Thread();
    if (luaL_loadstring(L, code) != 0) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    const int function = lua_gettop(L);
    for (auto _ : state) {
        QV::CLuaBudgetScope run(0);
        lua_pushvalue(L, function);
        if (qv_Lua_PCall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

// 1,000,000 reads and writes of a property of "properties".
void BM_PropertyReadWrite(benchmark::State& state)
{
    RunLoop(state, "properties.x = 0 for i = 1, 1000000 do properties.x = properties.x + 1 end");
}
BENCHMARK(BM_PropertyReadWrite)->Unit(benchmark::kMillisecond);

// The same on a plain table field in the same state.
void BM_PlainTableReadWrite(benchmark::State& state)
{
    RunLoop(state, "t = { x = 0 } for i = 1, 1000000 do t.x = t.x + 1 end");
}
BENCHMARK(BM_PlainTableReadWrite)->Unit(benchmark::kMillisecond);

constexpr int kTransitions = 10000;

// 10,000 running ease-in transitions stepped one 16 ms frame.
void BM_TransitionsStep(benchmark::State& state)
{
    std::vector<float> values(kTransitions, 0.0f);
    QV::CTransitionManager manager;
    for (float& v : values) manager.AddTransition(&v, 1 << 30, 100.0f, QV::LUBE_TRANSITION_EASE_IN);
    for (auto _ : state) {
        manager.Update(16);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kTransitions);
}
BENCHMARK(BM_TransitionsStep)->Unit(benchmark::kMicrosecond);

// A flat loop writing the engine's circular ease into the same 10,000 floats.
void BM_TransitionsFlatEase(benchmark::State& state)
{
    std::vector<float> values(kTransitions, 0.0f);
    const utlCircEase ease;
    float time = 0.0f;
    for (auto _ : state) {
        time += 16.0f;
        for (float& v : values) v = ease.EaseIn(time, 0.0f, 100.0f, float(1 << 30));
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kTransitions);
}
BENCHMARK(BM_TransitionsFlatEase)->Unit(benchmark::kMicrosecond);

constexpr int kParts = 1000;

// Draw states of a 1,000-part tree (ten branches of 99 parts under one root) composed by a render.
void BM_PartTreeCompose(benchmark::State& state)
{
    QV::CLubeMenuItemPart root;
    for (int branch = 0; branch < 10; ++branch) {
        auto* top = new QV::CLubeMenuItemPart();
        top->position = {float(branch), 2.0f};
        top->rotation = 5.0f;
        root.AppendChild(top);
        QV::CLubeMenuItemPart* parent = top;
        for (int i = 1; i < 99; ++i) {
            auto* part = new QV::CLubeMenuItemPart();
            part->position = {1.0f, float(i)};
            part->scale = {1.01f, 0.99f};
            parent->AppendChild(part);
            if (i % 10 == 0) parent = part;
        }
    }
    const QV::DrawState start = QV::InitDrawState();
    for (auto _ : state) {
        root.RenderAsRoot(start);
        benchmark::DoNotOptimize(root.drawState);
    }
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_PartTreeCompose)->Unit(benchmark::kMicrosecond);

// The matrix products of the same transforms in a flat loop.
void BM_PartTreeFlatProducts(benchmark::State& state)
{
    std::vector<qvM23> locals(kParts), worlds(kParts);
    for (int i = 0; i < kParts; ++i) {
        const float c = std::cos(0.01f * float(i)), s = std::sin(0.01f * float(i));
        locals[size_t(i)] = qvM23{c * 1.01f, s, -s, c * 0.99f, 1.0f, float(i)};
    }
    for (auto _ : state) {
        qvM23 parent{1, 0, 0, 1, 0, 0};
        for (int i = 0; i < kParts; ++i) {
            qv_M23_MulInto(locals[size_t(i)], parent, worlds[size_t(i)]);
            if (i % 10 == 0) parent = worlds[size_t(i)];
        }
        benchmark::DoNotOptimize(worlds.data());
    }
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_PartTreeFlatProducts)->Unit(benchmark::kMicrosecond);

// A 1 MB animation file: a string table, a curve and sections of mixed instructions.
std::vector<uint8_t> MegabyteFile()
{
    std::vector<uint8_t> out = {1, 0, 0, 0, 0, 0, 0, 0, 2, 3, 'a', 'b', 0, 3, 'c', 'd', 0};
    auto f32 = [&out](float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    };
    uint8_t section = 0;
    while (out.size() < (size_t{1} << 20)) {
        out.push_back(section++);
        for (int i = 0; i < 200; ++i) {
            out.insert(out.end(), {10, 1, 3, 0});
            f32(3.0f);
            out.insert(out.end(), {11, 0x83, 3, 0x81, 0});
            f32(2.5f);
            out.push_back(0);
            f32(70.0f);
        }
        out.insert(out.end(), {100, 0, 0});
    }
    return out;
}

void BM_AnimationFileParse(benchmark::State& state)
{
    const std::vector<uint8_t> file = MegabyteFile();
    QV::LubeAnimationData data;
    for (auto _ : state) {
        if (!QV::AnimationDataLoader::Parse(data, file.data(), file.size(), 1, "bench")) {
            state.SkipWithError("the file does not parse");
            return;
        }
        benchmark::DoNotOptimize(data.Words().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_AnimationFileParse)->Unit(benchmark::kMicrosecond);

// Reading the same bytes: one copy into a buffer.
void BM_AnimationFileCopy(benchmark::State& state)
{
    const std::vector<uint8_t> file = MegabyteFile();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_AnimationFileCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
