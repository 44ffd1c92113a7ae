// The dynamic-element controller's two hot paths against plain C++: a set of a controlled
// attribute with two dependants (set hub, change call-back, propagation) against a store and two
// plain calls, and the update of 1,000 element links of one trigger type against 1,000 virtual
// calls.
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

struct Record {
    void* first = nullptr;
    QV::DynElementRef ref;
    float values[3] = {};
};

int64_t g_calls = 0;

void Counted(DynClass*, int, qvDynRef*, uint32_t, void*, int) { ++g_calls; }

struct Controller {
    Controller()
    {
        qv_DynCtrl_CreatePools();
        qv_DynLink_CreatePools();
        ec = qv_DynElementClass_Create();
        cls = qv_DynClass_Create(ec);
        for (int i = 0; i < 3; ++i) {
            const int16_t offset = int16_t(offsetof(Record, values) - offsetof(Record, ref) + sizeof(float) * size_t(i));
            qv_DynClass_AddAttribute(cls, qv_DynAttr_Descriptor(4, 4), i ? Counted : nullptr, 1, &offset);
        }
    }
    ~Controller()
    {
        qv_DynClass_Destroy(cls);
        qv_DynElementClass_Destroy(ec);
        qv_DynLink_DestroyPools();
        qv_DynCtrl_DestroyPools();
    }
    DynElementClass* ec = nullptr;
    DynClass* cls = nullptr;
};

// Attribute 0 of one element, tracked for the element, drives attributes 1 and 2 of the same
// element through two class-level dependencies; both have a change call-back.
void BM_SetAttributeTwoDependants(benchmark::State& state)
{
    Controller c;
    Record r;
    qv_DynElement_Create(&r.ref, c.cls);
    qv_DynElement_SetTracked(&r.ref, 0x1);
    qv_DynDependency_Create(nullptr, c.cls, 0x1, nullptr, 0x2, nullptr);
    qv_DynDependency_Create(nullptr, c.cls, 0x1, nullptr, 0x4, nullptr);
    float value = 0;
    for (auto _ : state) {
        value += 1;
        qv_DynElement_SetAttribute(&r.ref, 0, &value, 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
    if (g_calls < int64_t(state.iterations()) * 2) state.SkipWithError("the dependants were not called");
    qv_DynElement_Destroy(&r.ref);
}
BENCHMARK(BM_SetAttributeTwoDependants);

__attribute__((noinline)) void Dependant(float* at)
{
    ++g_calls;
    benchmark::DoNotOptimize(at);
}

// The same work written out: a store and two plain function calls.
void BM_DirectStoreTwoCalls(benchmark::State& state)
{
    Record r;
    float value = 0;
    for (auto _ : state) {
        value += 1;
        r.values[0] = value;
        Dependant(&r.values[1]);
        Dependant(&r.values[2]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectStoreTwoCalls);

bool CountingUpdate(qvDynRef*, qvDynLinkType*, qvDynLinkType*, void* data)
{
    ++*static_cast<int*>(data);
    return false;
}

// 1,000 links of one trigger type run by qv_DynLink_UpdateType: the trigger has no update, each
// behaviour's update counts in the link's own data.
void BM_LinkUpdate1000(benchmark::State& state)
{
    Controller c;
    qvDynLinkCallbacks counting;
    counting.update = CountingUpdate;
    qvDynLinkType* trigger = qv_DynLinkType_Create(0, nullptr);
    qvDynLinkType* behaviour = qv_DynLinkType_CreateBehaviour(4, &counting);
    std::vector<Record> records(1000);
    for (Record& r : records) {
        qv_DynElement_Create(&r.ref, c.cls);
        qv_DynLink_Create(&r.ref, trigger, behaviour, nullptr);
    }
    for (auto _ : state) {
        qv_DynLink_UpdateType(trigger);
        benchmark::ClobberMemory();
    }
    for (Record& r : records) qv_DynElement_Destroy(&r.ref);
    qv_DynLinkType_Destroy(behaviour);
    qv_DynLinkType_Destroy(trigger);
}
BENCHMARK(BM_LinkUpdate1000);

struct IBehaviour {
    virtual ~IBehaviour() = default;
    virtual bool Update() = 0;
};
struct Counter final : IBehaviour {
    int count = 0;
    bool Update() override
    {
        ++count;
        return false;
    }
};

// The same walk as 1,000 virtual calls over separately allocated objects.
void BM_VirtualCalls1000(benchmark::State& state)
{
    std::vector<std::unique_ptr<IBehaviour>> objects;
    for (int i = 0; i < 1000; ++i) objects.push_back(std::make_unique<Counter>());
    for (auto _ : state) {
        for (const auto& o : objects) benchmark::DoNotOptimize(o->Update());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VirtualCalls1000);

} // namespace

BENCHMARK_MAIN();
