// The card effects against plain references:
// - loading: 300 effect definitions (two emitters each, over 100 emitter models) read by
//   SFXDefinitions::ParseDefinitionText, against the XML layer parsing the same text into a
//   handler that does nothing;
// - events: SFXManager::OnRulesEvent of an event no object plays, with 100 objects in play that
//   carry four card entries each (the player-wide path: every object's entries are matched),
//   against a loop over the same entries that looks each definition up and compares its first
//   emitter's start codes.
#include "game/gfx/sfx/SFXManager.h"

#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/system/Hash.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string DefinitionText()
{
    std::string text = "<SFXSpecialFX>";
    for (int i = 0; i < 300; ++i) {
        const std::string a = "MODEL_" + std::to_string(i % 100), b = "MODEL_" + std::to_string((i * 7) % 100);
        text += "<SpecialFX name=\"EFFECT_" + std::to_string(i) + "\" killOnStackPop=\"1\">";
        text += "<Emitter name=\"" + a + "\" start=\"SPELL_PLAYED|SPELL_RESOLVED\" finish=\"SPELL_RESOLVED\" attachToCaster=\"1\" finishTime=\"0.5\"/>";
        text += "<Emitter name=\"" + b + "\" start=\"ONSTOP0\" playOnTarget=\"1\" startZoneChange=\"[STACK]GRAVEYARD\" sound=\"zap\"/>";
        text += "</SpecialFX>";
    }
    return text + "</SFXSpecialFX>";
}

void AddModels(GFX::SFXDefinitions& d)
{
    for (int i = 0; i < 100; ++i) d.AddEmitterModel("MODEL_" + std::to_string(i), "SpecialFX\\Emitters\\M");
}

void BM_LoadDefinitions(benchmark::State& state)
{
    const std::string text = DefinitionText();
    for (auto _ : state) {
        GFX::SFXDefinitions d;
        AddModels(d);
        d.ParseDefinitionText(text, "bench.xml");
        benchmark::DoNotOptimize(d.Definitions().size());
    }
}
BENCHMARK(BM_LoadDefinitions)->Unit(benchmark::kMicrosecond);

class NullHandler : public QV::XMLHandler<std::wstring> {};

void BM_LoadReferenceXmlParse(benchmark::State& state)
{
    const std::string text = DefinitionText();
    for (auto _ : state) {
        NullHandler handler;
        benchmark::DoNotOptimize(XML2_Parse(text.data(), text.size(), handler, "bench.xml"));
    }
}
BENCHMARK(BM_LoadReferenceXmlParse)->Unit(benchmark::kMicrosecond);

class BenchWorld : public GFX::ISFXWorld {
public:
    GFX::SFXObjectFacts Facts(const VOR::CObject* object) const override { return facts.at(object); }
    bool CanPlay(uint32_t) const override { return true; }
    int LiveParticles(const void*, int) const override { return 1; }
    std::map<const VOR::CObject*, GFX::SFXObjectFacts> facts;
};

struct EventsSetup {
    GFX::SFXDefinitions d;
    BenchWorld world;
    std::vector<char> storage = std::vector<char>(100);
    EventsSetup()
    {
        AddModels(d);
        d.ParseDefinitionText(DefinitionText(), "bench.xml");
        for (int i = 0; i < 100; ++i) {
            GFX::SFXObjectFacts f;
            f.zone = 1;
            f.ownerSeat = 0;
            for (int k = 0; k < 4; ++k) {
                GFX::CardSfxEntry e;
                e.name = "EFFECT_" + std::to_string((i * 4 + k) % 300);
                e.hash = qv_HashFileName(e.name);
                f.entries.push_back(e);
            }
            world.facts[reinterpret_cast<const VOR::CObject*>(&storage[static_cast<size_t>(i)])] = f;
        }
    }
};

void BM_EventsOnRulesEvent(benchmark::State& state)
{
    EventsSetup s;
    GFX::SFXManager manager(s.d, s.world);
    for (const auto& [object, f] : s.world.facts) manager.OnRulesEvent(GFX::SFXManager::CODE_ZONECHANGE_END, object, {}, -1, 1, -1, false);
    if (manager.InPlay().size() != 100 || !manager.Running().empty()) state.SkipWithError("the board is not as meant");
    for (auto _ : state) manager.OnRulesEvent(28, nullptr, {}, 0, 0, -1, false); // DREW_CARD: nobody plays it
}
BENCHMARK(BM_EventsOnRulesEvent)->Unit(benchmark::kMicrosecond);

void BM_EventsReferenceMatch(benchmark::State& state)
{
    EventsSetup s;
    for (auto _ : state) {
        int matched = 0;
        for (const auto& [object, f] : s.world.facts) {
            const GFX::SFXObjectFacts copy = s.world.Facts(object);
            for (const GFX::CardSfxEntry& e : copy.entries)
                if (const GFX::SFXEffect* d = s.d.Find(e.hash)) matched += d->emitters[0].start.HasCode(28);
        }
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_EventsReferenceMatch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
