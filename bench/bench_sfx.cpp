// The card effects against plain references:
// - loading: 300 effect definitions (two emitters each, over 100 emitter models) read by
//   SFXDefinitions::ParseDefinitionText, against the XML layer parsing the same text into a
//   handler that does nothing;
// - events: SFXManager::OnRulesEvent of an event no object plays, with 100 objects in play that
//   carry four card entries each (the player-wide path: every object's entries are matched),
//   against a loop over the same entries that looks each definition up and compares its first
//   emitter's start codes;
// - frame: SFXManager::Update with 20 running effects of three emitters each (60 looping particle
//   emitters on lumps of their own, every one drawn, each lump's tree walked by the finish check)
//   followed by the particle step of those 60 emitters, against the particle step of the same 60
//   emitters alone.
#include "game/gfx/sfx/SFXManager.h"
#include "game/gfx/sfx/SFXSceneAssets.h"

#include "engine/maths/Random.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/system/Clock.h"
#include "engine/system/Memory.h"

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

// ---- frame ------------------------------------------------------------------------------------

constexpr int FRAME_EFFECTS = 20;
constexpr int FRAME_EMITTERS_EACH = 3;

// A looping emitter of 64 particles at two particles a frame on a lump of its own.
QV::Lump* EmitterLump()
{
    QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(64);
    e->flags = EMITTER_LOOP;
    e->particleLife[0] = e->particleLife[1] = 1.0f;
    e->emissionKeys[0][2] = e->emissionKeys[0][3] = 40.0f;
    e->CalculateStageTimes();
    QV::Lump* lump = qv_Lump_CreateWithObject("SPARK", e);
    e->Release(); // the lump holds it
    return lump;
}

// Each clone is an emitter lump of its own (the engine's pool of copies is not in the count).
class FrameAssets : public GFX::SFXSceneAssets {
public:
    void* LoadModelLump(const std::string&) override { return EmitterLump(); }
    void* CloneLump(void*) override { return EmitterLump(); }
};

class FrameWorld : public GFX::ISFXWorld {
public:
    GFX::SFXObjectFacts Facts(const VOR::CObject* object) const override { return facts.at(object); }
    bool CanPlay(uint32_t) const override { return true; }
    int LiveParticles(const void*, int) const override { return 1; } // looping emitters: the world's answer
    std::map<const VOR::CObject*, GFX::SFXObjectFacts> facts;
};

struct FrameSetup {
    GFX::SFXDefinitions d;
    FrameWorld world;
    FrameAssets assets;
    std::vector<char> storage = std::vector<char>(FRAME_EFFECTS);
    std::vector<QV::DoItAllParticleEmitter*> emitters;
    GFX::SFXManager manager{d, world};
    FrameSetup()
    {
        qv_Time_SetFixedStep(1.0f / 60.0f);
        qv_Time_FrameUpdate();
        qv_Random_Seed(1);
        d.AddEmitterModel("SPARK", "SPARK");
        std::string text = "<SFXSpecialFX>";
        for (int i = 0; i < FRAME_EFFECTS; ++i) {
            text += "<SpecialFX name=\"GLOW_" + std::to_string(i) + "\">";
            for (int k = 0; k < FRAME_EMITTERS_EACH; ++k) text += "<Emitter name=\"SPARK\" start=\"SPELL_PLAYED\"/>";
            text += "</SpecialFX>";
        }
        d.ParseDefinitionText(text + "</SFXSpecialFX>", "frame.xml");
        manager.SetAssets(&assets);
        for (int i = 0; i < FRAME_EFFECTS; ++i) {
            GFX::SFXObjectFacts f;
            f.zone = 1;
            f.ownerSeat = 0;
            GFX::CardSfxEntry e;
            e.name = "GLOW_" + std::to_string(i);
            e.hash = qv_HashFileName(e.name);
            f.entries.push_back(e);
            const auto* object = reinterpret_cast<const VOR::CObject*>(&storage[static_cast<size_t>(i)]);
            world.facts[object] = f;
            manager.LoadObjectEffects(object);
            manager.OnRulesEvent(GFX::SFX_CODE_SPELL_PLAYED, object, {}, 0, 6, -1, false);
        }
        for (const auto& effect : manager.Running())
            for (const GFX::SFXRunningEmitter& e : effect->emitters)
                if (auto* lump = static_cast<QV::Lump*>(e.lump.Get()))
                    if (auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(lump->object)) emitters.push_back(emitter);
        for (int frame = 0; frame < 60; ++frame) Step(); // a second in: every emitter at its steady count
    }
    ~FrameSetup() { qv_Time_SetFixedStep(0); }
    // One frame of the particle system over the effects' emitters, each drawn this frame.
    void Step()
    {
        qv_Time_FrameUpdate();
        const uint32_t frame = qv_Time_FrameCounter();
        for (QV::DoItAllParticleEmitter* e : emitters) {
            e->owner->captureFrame = frame;
            e->Update(0);
        }
    }
    bool AsMeant() const
    {
        return manager.Running().size() == static_cast<size_t>(FRAME_EFFECTS) &&
               emitters.size() == static_cast<size_t>(FRAME_EFFECTS * FRAME_EMITTERS_EACH);
    }
};

void BM_FrameManagerUpdate(benchmark::State& state)
{
    FrameSetup s;
    if (!s.AsMeant()) state.SkipWithError("the effects are not as meant");
    const uint64_t blocksBefore = qv_Mem_ThreadNewCount();
    for (auto _ : state) {
        s.manager.Update();
        s.Step();
    }
    // Blocks asked for over the run (the reference row shows the particle step's own).
    state.counters["blocks"] = static_cast<double>(qv_Mem_ThreadNewCount() - blocksBefore);
    if (!s.AsMeant()) state.SkipWithError("an effect ended while its particles lived");
}
BENCHMARK(BM_FrameManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_FrameReferenceParticles(benchmark::State& state)
{
    FrameSetup s;
    if (!s.AsMeant()) state.SkipWithError("the effects are not as meant");
    const uint64_t blocksBefore = qv_Mem_ThreadNewCount();
    for (auto _ : state) s.Step();
    state.counters["blocks"] = static_cast<double>(qv_Mem_ThreadNewCount() - blocksBefore);
}
BENCHMARK(BM_FrameReferenceParticles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
