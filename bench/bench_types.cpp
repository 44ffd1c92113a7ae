// Type registry lookups (the card reader turns every TYPE and SUB_TYPE name into an id through
// them), the characteristics hash and reset that the duel runs per object and re-evaluation,
// and the type line.
#include "engine/data/TextTable.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/TypeLine.h"
#include "rules/cards/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A registry the size of the shipped set: 10 card types, 40 creature sub-types.
VOR::CTypeRegistry& Registry()
{
    // The registry is built on the first call and kept for the life of the process: the pointer is
    // never deleted, so no destructor runs at exit.
    static VOR::CTypeRegistry* registry = [] {
        auto* r = new VOR::CTypeRegistry();
        for (const wchar_t* name : {L"Basic", L"Legendary", L"Snowbound", L"Ancient"}) r->RegisterSupertype(name);
        for (const wchar_t* name : {L"Artifact", L"Creature", L"Enchantment", L"Instant", L"Land", L"Starwarden",
                                    L"Sorcery", L"Tribal", L"Plane", L"Phenomenon"})
            r->RegisterCardType(name);
        // The names run from Race0 to Race39 while the lookups below ask in lower case, so a hit
        // depends on the search ignoring case.
        for (int i = 0; i < 40; ++i) r->RegisterSubtype(L"Race" + std::to_wstring(i));
        return r;
    }();
    return *registry;
}

void BM_FindSubtypeFirst(benchmark::State& state)
{
    VOR::CTypeRegistry& r = Registry();
    int32_t id = 0;
    for (auto _ : state) benchmark::DoNotOptimize(r.FindSubtypeByName(L"race0", id));
}
BENCHMARK(BM_FindSubtypeFirst);

void BM_FindSubtypeLast(benchmark::State& state)
{
    VOR::CTypeRegistry& r = Registry();
    int32_t id = 0;
    // race39 was registered last and race0 first, so the gap between the two timings shows how far
    // a lookup depends on registration order.
    for (auto _ : state) benchmark::DoNotOptimize(r.FindSubtypeByName(L"race39", id));
}
BENCHMARK(BM_FindSubtypeLast);

// A 3/3 creature with sub-types 0 and 1, flying and vigilance. Each Adopt call takes over a
// unique_ptr, so the parts belong to the set afterwards.
struct Printed {
    VOR::CCardCharacteristics set;
    Printed()
    {
        auto types = std::make_unique<VOR::CCardType>();
        types->AddType(VOR::CARD_TYPE_CREATURE);
        set.AdoptCardType(std::move(types));
        auto subs = std::make_unique<VOR::CSubType>();
        subs->AddSubtype(0);
        subs->AddSubtype(1);
        set.AdoptSubType(std::move(subs));
        set.AdoptSupertype(std::make_unique<VOR::CSupertype>());
        set.SetPrintedPowerToughness(3, 3);
        set.SetCharacteristic(VOR::CHARACTERISTIC_FLYING, true);
        set.SetCharacteristic(VOR::CHARACTERISTIC_VIGILANCE, true);
    }
};

void BM_CharacteristicsHash(benchmark::State& state)
{
    Printed printed;
    for (auto _ : state) benchmark::DoNotOptimize(printed.set.Hash());
}
BENCHMARK(BM_CharacteristicsHash);

void BM_ResetFromCardSpec(benchmark::State& state)
{
    Printed printed;
    VOR::CCardCharacteristics object;
    for (auto _ : state) {
        // The mark is set again on each pass, so every reset starts from an object flagged as
        // changed; its cost is within the measured time.
        object.MarkChanged();
        object.ResetFrom(printed.set, nullptr, false);
        benchmark::DoNotOptimize(object.GetPower());
    }
}
BENCHMARK(BM_ResetFromCardSpec);

void BM_BuildTypeLine(benchmark::State& state)
{
    // The result is dropped: the call makes sure the registry exists even when a filter runs this
    // benchmark alone.
    Registry();
    qv_TextTable_Create(1);
    Printed printed;
    std::wstring out;
    for (auto _ : state) {
        VOR::BuildTypeLine(printed.set, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildTypeLine);

} // namespace

BENCHMARK_MAIN();
