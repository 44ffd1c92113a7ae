// The effect manager over a world of our own: when effects start, wait, resume and end with the
// rules' events, and what the lists keep.
#include "game/gfx/sfx/SFXManager.h"

#include "engine/system/Hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace GFX;

namespace {

class FakeWorld : public ISFXWorld {
public:
    SFXObjectFacts Facts(const VOR::CObject* object) const override
    {
        const auto found = objects.find(object);
        return found == objects.end() ? SFXObjectFacts{} : found->second;
    }
    bool CanPlay(uint32_t modelHash) const override { return modelHash != qv_HashFileName("BROKEN"); }
    int LiveParticles(const void*, int) const override { return live; }
    bool EntryOnStack(int32_t id, float& p) const override
    {
        const auto found = progress.find(id);
        if (found == progress.end()) return false;
        p = found->second;
        return true;
    }

    std::map<const VOR::CObject*, SFXObjectFacts> objects;
    bool Targets(const VOR::CObject* object, std::vector<SFXTargetList>& lists) const override
    {
        const auto found = targets.find(object);
        if (found == targets.end()) return false;
        lists = found->second;
        return true;
    }
    std::map<int32_t, float> progress; // entries on the stack, with their response progress
    std::map<const VOR::CObject*, std::vector<SFXTargetList>> targets;
    int live = 10;
};

const VOR::CObject* Object(int n)
{
    static char storage[16];
    return reinterpret_cast<const VOR::CObject*>(&storage[n]);
}

CardSfxEntry Entry(const char* name, int32_t ability = -1, int32_t minPower = -1)
{
    CardSfxEntry e;
    e.name = name;
    e.hash = qv_HashFileName(name);
    e.abilityIndex = ability;
    e.powerBoundaryMin = minPower;
    return e;
}

const char* kDefinitions = R"(<SFXSpecialFX>
  <SpecialFX name="GRAVE_SMOKE"><Emitter name="SMOKE" startZoneChange="[BATTLEFIELD]GRAVEYARD"/></SpecialFX>
  <SpecialFX name="CAST_GLOW"><Emitter name="GLOW" start="SPELL_PLAYED" watchStackForEnd="1"/></SpecialFX>
  <SpecialFX name="ABILITY_GLOW"><Emitter name="GLOW" start="ABILITY_PLAYED"/></SpecialFX>
  <SpecialFX name="KICKED_ONLY"><Emitter name="SPARK" start="SPELL_PLAYED" kicked="1"/></SpecialFX>
  <SpecialFX name="HEAVY_HIT"><Emitter name="SPARK" start="COMBAT_DAMAGE_PUSHED"/></SpecialFX>
  <SpecialFX name="BROKEN_FX"><Emitter name="BROKEN" start="DREW_CARD"/><Emitter name="GLOW" start="ONSTOP0"/></SpecialFX>
  <SpecialFX name="DEFAULT_BUFF"><Emitter name="GLOW" start="ONCREATE"/></SpecialFX>
  <SpecialFX name="CONTINUE"><Emitter name="GLOW" start="ONCREATE"/></SpecialFX>
  <SpecialFX name="BOLT"><Emitter name="SPARK" start="SPELL_PLAYED" playOnTarget="1"/><Emitter name="GLOW" start="ONSTOP0"/></SpecialFX>
  <SpecialFX name="HALF_WINDOW"><Emitter name="GLOW" start="SPELL_PLAYED" watchStackForEnd="1" finishTime="0.5"/></SpecialFX>
  <SpecialFX name="ENTERS_WATCHING"><Emitter name="SMOKE" startZoneChange="[STACK]BATTLEFIELD" watchStackForEnd="1"/></SpecialFX>
</SFXSpecialFX>)";

class SFXManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* m : {"SMOKE", "GLOW", "SPARK", "BROKEN"}) defs.AddEmitterModel(m, m);
        ASSERT_TRUE(defs.ParseDefinitionText(kDefinitions, "manager.xml"));
        defs.HashDuelEventNames();
        ASSERT_TRUE(defs.Messages().empty());
    }
    size_t RunningOf(const char* name) const
    {
        size_t n = 0;
        for (const auto& e : manager.Running()) n += e->name == name;
        return n;
    }
    SFXDefinitions defs;
    FakeWorld world;
    SFXManager manager{defs, world};
};

} // namespace

TEST_F(SFXManagerTest, ZoneChangesCastsAbilitiesKickerAndPower)
{
    const VOR::CObject* bear = Object(1);
    world.objects[bear].entries = {Entry("GRAVE_SMOKE"), Entry("CAST_GLOW"), Entry("ABILITY_GLOW", 2), Entry("KICKED_ONLY"), Entry("HEAVY_HIT", -1, 3)};
    world.objects[bear].zone = 4;
    world.objects[bear].previousZone = 1;
    // Every zone change to the graveyard from the battlefield makes a new effect.
    manager.OnRulesEvent(SFXManager::CODE_ZONECHANGE_END, bear, {}, -1, 4, -1, false);
    manager.OnRulesEvent(SFXManager::CODE_ZONECHANGE_END, bear, {}, -1, 4, -1, false);
    EXPECT_EQ(RunningOf("GRAVE_SMOKE"), 2u);
    world.objects[bear].previousZone = 5;
    manager.OnRulesEvent(SFXManager::CODE_ZONECHANGE_END, bear, {}, -1, 4, -1, false);
    EXPECT_EQ(RunningOf("GRAVE_SMOKE"), 2u);

    // Cast: the card entry plays, the kicker-only one does not; for an ability only its entry.
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, bear, {}, -1, 6, 7, false);
    EXPECT_EQ(RunningOf("CAST_GLOW"), 1u);
    EXPECT_EQ(RunningOf("KICKED_ONLY"), 0u);
    const auto* otherAbility = reinterpret_cast<const VOR::CCardAbility*>(Object(9));
    manager.OnRulesEvent(SFX_CODE_ABILITY_PLAYED, bear, {otherAbility, 1, true}, -1, 0, 8, true);
    EXPECT_EQ(RunningOf("ABILITY_GLOW"), 0u);
    manager.OnRulesEvent(SFX_CODE_ABILITY_PLAYED, bear, {otherAbility, 2, true}, -1, 0, 8, true);
    EXPECT_EQ(RunningOf("ABILITY_GLOW"), 1u);
    world.objects[bear].kickerPaid = true;
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, bear, {}, -1, 6, 9, false);
    EXPECT_EQ(RunningOf("KICKED_ONLY"), 1u);

    // Combat damage with a power bound of 3.
    EXPECT_FALSE(manager.StartCombatDamageEffects(bear, 2));
    EXPECT_TRUE(manager.StartCombatDamageEffects(bear, 3));
    EXPECT_EQ(manager.CombatCount(), 1u);
    manager.StopCombatEffects(bear);
    EXPECT_EQ(manager.CombatCount(), 0u);
    world.live = 0;
    manager.Update();
    EXPECT_EQ(RunningOf("HEAVY_HIT"), 0u);
}

TEST_F(SFXManagerTest, ResponsesSuspendAndResumeAndTheGraveyardStops)
{
    const VOR::CObject* spell = Object(2);
    const VOR::CObject* response = Object(3);
    world.objects[spell].entries = {Entry("CAST_GLOW")};
    world.objects[response].entries = {Entry("CAST_GLOW")};
    manager.OnRulesEvent(SFX_CODE_STACK_PUSHED, spell, {}, -1, 6, 1, false);
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 1, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    manager.OnRulesEvent(SFX_CODE_STACK_PUSHED, response, {}, -1, 6, 2, false);
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, response, {}, -1, 6, 2, false);
    EXPECT_EQ(manager.SuspendedCount(), 1u);
    EXPECT_TRUE(manager.Running()[0]->suspended);
    manager.OnStackPopped(response, 2);
    EXPECT_EQ(manager.SuspendedCount(), 0u);
    EXPECT_TRUE(manager.Running()[0]->emitters[0].state & SFX_EMITTER_RUNNING);
    // Watched emitters keep their effect while the entry is on the stack, and end with it.
    world.live = 0;
    manager.Update();
    EXPECT_EQ(manager.Running().size(), 1u);
    manager.OnStackPopped(spell, 1);
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());
    EXPECT_EQ(manager.StackDepth(), 0u);

    // A spell waiting behind a response that goes to the graveyard stops.
    world.live = 10;
    manager.OnRulesEvent(SFX_CODE_STACK_PUSHED, spell, {}, -1, 6, 3, false);
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 3, false);
    manager.OnRulesEvent(SFX_CODE_STACK_PUSHED, response, {}, -1, 6, 4, false);
    ASSERT_EQ(manager.SuspendedCount(), 1u);
    manager.OnRulesEvent(SFXManager::CODE_ZONECHANGE_END, spell, {}, -1, 4, -1, false);
    EXPECT_EQ(manager.SuspendedCount(), 0u);
    world.live = 0;
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());
}

TEST_F(SFXManagerTest, DuelEffectsSicknessLeavingAndStopAll)
{
    const VOR::CObject* bear = Object(4);
    world.objects[bear].entries = {Entry("BROKEN_FX"), Entry("GRAVE_SMOKE")};
    world.objects[bear].zone = 1;
    // A missing DEFAULT_SICK is skipped with one line; the buff is reused for its object.
    manager.AddSicknessEffect(bear);
    manager.AddSicknessEffect(bear);
    EXPECT_TRUE(manager.Persistent().empty());
    EXPECT_EQ(defs.Messages(), std::vector<std::string>{"SFX:: no definition for DEFAULT_SICK, not played"});
    manager.PlayBuffEffect(bear);
    manager.PlayBuffEffect(bear);
    manager.PlayPlayerEffect(31, 1);
    manager.PlayPlayerEffect(31, 0);
    EXPECT_EQ(RunningOf("DEFAULT_BUFF"), 1u);
    ASSERT_EQ(RunningOf("CONTINUE"), 1u);

    // An effect whose emitters can never run ends at the next frame.
    manager.OnRulesEvent(28, bear, {}, -1, 0, -1, false);
    EXPECT_EQ(RunningOf("BROKEN_FX"), 1u);
    manager.Update();
    EXPECT_EQ(RunningOf("BROKEN_FX"), 0u);

    // Leaving hands the object's effects over and forgets it everywhere.
    manager.OnRulesEvent(SFXManager::CODE_ZONECHANGE_END, bear, {}, -1, 1, -1, false);
    manager.StartCombatDamageEffects(bear, 1);
    EXPECT_EQ(manager.InPlay().size(), 1u);
    EXPECT_EQ(manager.Damaged().size(), 1u);
    std::vector<std::unique_ptr<SFXRunningEffect>> handOver;
    manager.ObjectLeaving(bear, &handOver);
    EXPECT_EQ(handOver.size(), 1u); // the buff
    EXPECT_TRUE(manager.InPlay().empty());
    EXPECT_TRUE(manager.Damaged().empty());
    manager.AttachObjectEffects(bear, handOver);
    EXPECT_EQ(RunningOf("DEFAULT_BUFF"), 1u);
    manager.ObjectLeaving(bear, nullptr);
    EXPECT_EQ(RunningOf("DEFAULT_BUFF"), 0u);

    manager.StopAll();
    EXPECT_TRUE(manager.Running().empty());
    EXPECT_EQ(manager.StackDepth(), 0u);
    manager.Update();
}

// ---- lumps and sounds ---------------------------------------------------------------------------
namespace {

// Lumps and sounds as numbered handles: which live, how often each file loaded, where placed.
class FakeAssets : public ISFXAssets {
public:
    void* LoadModelLump(const std::string& modelFile) override
    {
        ++loads[modelFile];
        if (modelFile == "BROKEN") return nullptr;
        return New();
    }
    void* CloneLump(void* lump) override
    {
        EXPECT_TRUE(live.count(lump)) << "clone of a freed lump";
        return New();
    }
    void DeleteLump(void* lump) override { EXPECT_EQ(live.erase(lump), 1u) << "lump freed twice"; }
    void PlaceLump(void* lump, const qvV3& point) override { placed[lump] = point; }
    void* LoadSound(const std::string& name, bool loops, bool) override
    {
        if (name == "MISSING.WAV") return nullptr;
        void* sound = New();
        looping[sound] = loops;
        return sound;
    }
    void ReleaseSound(void* sound) override
    {
        EXPECT_EQ(live.erase(sound), 1u) << "sound released twice";
        ++released;
    }
    bool SoundShared(void* sound) const override { return shared.count(sound) != 0; }

    void* New()
    {
        void* handle = reinterpret_cast<void*>(++next);
        live.insert(handle);
        return handle;
    }
    uintptr_t next = 0;
    std::set<void*> live, shared;
    std::map<std::string, int> loads;
    std::map<void*, qvV3> placed;
    std::map<void*, bool> looping;
    int released = 0;
};

const char* kAssetDefinitions = R"(<SFXSpecialFX>
  <SpecialFX name="CONTINUE"><Emitter name="GLOW" start="ONCREATE" sound="chime.wav"/></SpecialFX>
  <SpecialFX name="DEFAULT_BUFF"><Emitter name="GLOW" start="ONCREATE"/><Emitter name="SPARK" start="ONCREATE"/></SpecialFX>
  <SpecialFX name="CAST_GLOW"><Emitter name="GLOW" start="SPELL_PLAYED" sound="chime.wav"/><Emitter name="SMOKE" start="ONSTOP0" sound="hum.wav" soundLoops="1"/></SpecialFX>
  <SpecialFX name="BROKEN_CAST"><Emitter name="BROKEN" start="SPELL_PLAYED" sound="missing.wav"/></SpecialFX>
</SFXSpecialFX>)";

class SFXAssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* m : {"SMOKE", "GLOW", "SPARK", "BROKEN"}) defs.AddEmitterModel(m, m);
        ASSERT_TRUE(defs.ParseDefinitionText(kAssetDefinitions, "assets.xml"));
        defs.HashDuelEventNames();
        ASSERT_TRUE(defs.Messages().empty());
        world.objects[Object(1)].entries = {Entry("CAST_GLOW")};
        world.objects[Object(2)].entries = {Entry("BROKEN_CAST")};
    }
    SFXDefinitions defs;
    FakeWorld world;
    FakeAssets assets;
};

} // namespace

TEST_F(SFXAssetsTest, ModelsLoadOnceEmittersCloneAndEveryLumpGoesOnce)
{
    const VOR::CObject* spell = Object(1);
    const uint32_t glow = qv_HashFileName("GLOW"), smoke = qv_HashFileName("SMOKE");
    const uint32_t cast = qv_HashFileName("CAST_GLOW"), buff = qv_HashFileName("DEFAULT_BUFF");
    {
        SFXManager manager(defs, world);
        manager.SetAssets(&assets);
        manager.PrepareForDuel(); // CONTINUE and DEFAULT_BUFF: two models, three emitters
        EXPECT_EQ(assets.loads["GLOW"], 1);
        EXPECT_EQ(manager.LoadedModelCount(), 2u);
        EXPECT_EQ(manager.LoadedEmitterCount(), 3u);
        manager.LoadObjectEffects(spell);
        manager.LoadObjectEffects(spell);
        EXPECT_EQ(assets.loads["GLOW"], 1);
        EXPECT_EQ(assets.loads["SMOKE"], 1);
        EXPECT_TRUE(manager.EmitterLoaded(cast, 0) && manager.EmitterLoaded(cast, 1));
        EXPECT_EQ(assets.live.size(), 3u + 5u); // 3 models, 5 emitters

        // A running effect has its own clones; placing moves only that definition's.
        manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 7, false);
        manager.PlayBuffEffect(spell);
        ASSERT_EQ(manager.Running().size(), 2u);
        const SFXRunningEffect& running = *manager.Running()[0];
        ASSERT_TRUE(running.emitters[0].lump && running.emitters[1].lump);
        EXPECT_NE(running.emitters[0].lump.Get(), running.emitters[1].lump.Get());
        EXPECT_EQ(running.emitters[0].state & SFX_EMITTER_RUNNING, SFX_EMITTER_RUNNING);
        manager.PlaceEffectsAt({1, 2, 3}, cast);
        EXPECT_EQ(assets.placed.size(), 2u);
        EXPECT_EQ(assets.placed[running.emitters[1].lump.Get()].y, 2.0f);
        EXPECT_EQ(assets.live.size(), 8u + 4u);

        // The duel goes: running clones, then the duel-event lumps; the card's stay until it goes.
        manager.StopAll();
        EXPECT_EQ(assets.live.size(), 8u);
        manager.ResetDefinitions();
        EXPECT_FALSE(manager.ModelLoaded(glow));
        EXPECT_FALSE(manager.EmitterLoaded(buff, 0));
        EXPECT_TRUE(manager.EmitterLoaded(cast, 1) && manager.ModelLoaded(smoke));
        manager.ReleaseObjectEffects(spell);
        EXPECT_EQ(manager.LoadedModelCount(), 0u);
        EXPECT_TRUE(assets.live.empty());

        // Loaded again on demand; the destructor frees what a running effect still holds.
        manager.LoadObjectEffects(spell);
        EXPECT_EQ(assets.loads["GLOW"], 2);
        manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 8, false);
        EXPECT_FALSE(assets.live.empty());
    }
    EXPECT_TRUE(assets.live.empty());
}

TEST_F(SFXAssetsTest, AnEmitterWithoutALumpCannotStartAndItsEffectEnds)
{
    SFXManager manager(defs, world);
    manager.SetAssets(&assets);
    // The model's file does not load: tried on each load, never stored.
    manager.LoadObjectEffects(Object(2));
    manager.LoadObjectEffects(Object(2));
    EXPECT_EQ(assets.loads["BROKEN"], 2);
    EXPECT_EQ(manager.LoadedModelCount(), 0u);
    // Effects whose lumps were never loaded (the spell's) cannot start either.
    for (int n : {1, 2}) manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, Object(n), {}, -1, 6, 10 + n, false);
    ASSERT_EQ(manager.Running().size(), 2u);
    for (const auto& effect : manager.Running())
        for (const SFXRunningEmitter& e : effect->emitters) EXPECT_EQ(e.state, 0u) << effect->name;
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());
    EXPECT_TRUE(assets.live.empty());
}

TEST_F(SFXAssetsTest, SoundsLoadOncePerNameFailuresReportAndStopAllReleases)
{
    SFXManager manager(defs, world);
    manager.SetAssets(&assets);
    world.objects[Object(3)].entries = {Entry("CAST_GLOW"), Entry("CONTINUE")};
    manager.LoadObjectSounds(Object(1));
    manager.LoadObjectSounds(Object(3));
    ASSERT_EQ(manager.LoadedSounds().size(), 2u); // CHIME.WAV and HUM.WAV
    EXPECT_TRUE(assets.looping[manager.LoadedSounds().at("HUM.WAV")]);
    EXPECT_FALSE(assets.looping[manager.LoadedSounds().at("CHIME.WAV")]);
    EXPECT_EQ(manager.ErrorFlags(), 0u);

    manager.LoadObjectSounds(Object(2));
    EXPECT_EQ(manager.ErrorFlags() & 1u, 1u);
    EXPECT_EQ(manager.LoadedSounds().count("MISSING.WAV"), 0u);

    // A shared sound is forgotten, not released.
    void* chime = manager.LoadedSounds().at("CHIME.WAV");
    assets.shared.insert(chime);
    manager.StopAll();
    EXPECT_TRUE(manager.LoadedSounds().empty());
    EXPECT_EQ(assets.released, 1);
    EXPECT_EQ(assets.live.count(chime), 1u);
}

TEST_F(SFXAssetsTest, ShutdownFreesTheStoreAndNothingPlaysAfter)
{
    SFXManager manager(defs, world);
    manager.SetAssets(&assets);
    manager.PrepareForDuel();
    manager.LoadObjectEffects(Object(1));
    manager.LoadObjectSounds(Object(1));
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, Object(1), {}, -1, 6, 7, false);
    manager.AddSicknessEffect(Object(1)); // no DEFAULT_SICK here: skipped
    manager.Shutdown();
    EXPECT_TRUE(assets.live.empty());
    EXPECT_TRUE(manager.Running().empty());
    EXPECT_TRUE(defs.Definitions().empty());
    EXPECT_TRUE(defs.EmitterModels().empty());
    manager.PrepareForDuel();
    manager.LoadObjectEffects(Object(1));
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, Object(1), {}, -1, 6, 8, false);
    manager.PlayPlayerEffect(31, 0);
    EXPECT_TRUE(manager.Running().empty());
    EXPECT_TRUE(assets.live.empty());
    manager.Shutdown(); // twice is harmless
}

TEST_F(SFXManagerTest, StackWatchEndsByResponseProgressOrWithoutAnEntry)
{
    const VOR::CObject* spell = Object(5);
    world.objects[spell].entries = {Entry("HALF_WINDOW"), Entry("CAST_GLOW")};
    world.progress[11] = 0.2f;
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 11, false);
    ASSERT_EQ(manager.Running().size(), 2u);
    world.live = 0;
    manager.Update();
    EXPECT_EQ(manager.Running().size(), 2u);
    // Half the response window: the finishTime 0.5 emitter ends; the other waits for the pop.
    world.progress[11] = 0.5f;
    manager.Update();
    ASSERT_EQ(manager.Running().size(), 1u);
    EXPECT_EQ(manager.Running()[0]->name, "CAST_GLOW");
    world.progress.erase(11); // left the stack without a pop seen
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());

    // A stack-watching emitter of an effect that belongs to no entry ends at its first frame,
    // unless the watch is held (the viewer's timer decides then).
    const VOR::CObject* bear = Object(6);
    world.objects[bear].entries = {Entry("ENTERS_WATCHING")};
    world.objects[bear].zone = 1;
    world.objects[bear].previousZone = 6;
    manager.HoldStackWatch(true);
    manager.OnRulesEvent(SFXManager::CODE_ZONECHANGE_END, bear, {}, -1, 1, -1, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    manager.Update();
    EXPECT_EQ(manager.Running().size(), 1u);
    manager.HoldStackWatch(false);
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());
}

TEST_F(SFXManagerTest, APlayOnTargetEmitterPlaysOncePerTarget)
{
    const VOR::CObject* spell = Object(7);
    world.objects[spell].entries = {Entry("BOLT")};
    int lump = 0;
    world.targets[spell] = {{true, {{Object(8), &lump}, {Object(9), &lump}, {nullptr, nullptr, 1}}}};
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 12, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    const SFXRunningEffect& bolt = *manager.Running()[0];
    EXPECT_EQ(bolt.targets.count, 3);
    ASSERT_EQ(bolt.emitters.size(), 4u); // the spark, its chained glow, two copies
    EXPECT_EQ(bolt.emitters[0].targetSlot, 0);
    for (int i : {2, 3}) {
        EXPECT_TRUE(bolt.emitters[static_cast<size_t>(i)].copy);
        EXPECT_EQ(bolt.emitters[static_cast<size_t>(i)].targetSlot, i - 1);
        EXPECT_EQ(bolt.emitters[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(bolt.emitters[static_cast<size_t>(i)].state & SFX_EMITTER_RUNNING, SFX_EMITTER_RUNNING);
    }
    EXPECT_EQ(bolt.emitters[1].state, 0u); // waits for the spark's stop
    world.live = 0;
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());

    // No targets: nowhere to play, and the effect does not stay.
    world.targets[spell] = {};
    world.live = 10;
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 13, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    EXPECT_EQ(manager.Running()[0]->emitters.size(), 2u);
    EXPECT_EQ(manager.Running()[0]->emitters[0].state, SFX_EMITTER_STARTED);
    world.live = 0;
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());
}

namespace {

// Assets that record where each started emitter's lump was hung.
class HangingAssets : public FakeAssets {
public:
    struct Hung {
        SFXPlacement placement;
        const VOR::CObject* object;
        void* targetLump;
    };
    void Hang(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) override
    {
        EXPECT_TRUE(live.count(lump)) << "a freed lump hung";
        hung[lump] = {placement, object, targetLump};
    }
    std::map<void*, Hung> hung;
};

class PlacingWorld : public FakeWorld {
public:
    bool PlacementFacts(const VOR::CObject*, SFXPlacementFacts& facts) const override
    {
        if (!knows) return false;
        facts.hasCaster = hasCaster;
        facts.playersNotLocal = notLocal;
        return true;
    }
    bool knows = true;
    bool hasCaster = true;
    std::vector<int> notLocal{1, 3};
};

const char* kPlacedDefinitions = R"(<SFXSpecialFX>
  <SpecialFX name="ON_CARD"><Emitter name="GLOW" start="SPELL_PLAYED"/></SpecialFX>
  <SpecialFX name="ON_CASTER"><Emitter name="GLOW" start="SPELL_PLAYED" attachToCaster="1"/></SpecialFX>
  <SpecialFX name="ON_LANDS"><Emitter name="SMOKE" start="SPELL_PLAYED" flags="PLACE_EMITTER_ON_OPPONENTS_LAND_AREA"/></SpecialFX>
  <SpecialFX name="ON_TARGETS"><Emitter name="SPARK" start="SPELL_PLAYED" playOnTarget="1"/></SpecialFX>
</SFXSpecialFX>)";

} // namespace

TEST(SFXHangTest, EveryStartedEmitterHangsWhereItsPlacementSays)
{
    struct Case {
        const char* effect;
        bool knows, hasCaster;
        std::vector<SFXParent> parents; // of the emitter, then its copies
        std::vector<int> players;       // LandArea: the players served
    };
    const Case cases[] = {
        {"ON_CARD", true, true, {SFXParent::ObjectCard}, {}},
        {"ON_CASTER", true, true, {SFXParent::Caster}, {}},
        {"ON_CASTER", true, false, {}, {}},                       // no caster: it never runs, its effect ends
        {"ON_CASTER", false, false, {SFXParent::ObjectCard}, {}}, // the world does not say
        {"ON_LANDS", true, true, {SFXParent::LandArea, SFXParent::LandArea}, {1, 3}},
        {"ON_TARGETS", true, true, {SFXParent::TargetSlot, SFXParent::TargetSlot}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + (c.knows ? "" : " unknown") + (c.hasCaster ? "" : " no caster"));
        SFXDefinitions defs;
        for (const char* m : {"SMOKE", "GLOW", "SPARK"}) defs.AddEmitterModel(m, m);
        ASSERT_TRUE(defs.ParseDefinitionText(kPlacedDefinitions, "placed.xml"));
        defs.HashDuelEventNames();
        PlacingWorld world;
        world.knows = c.knows;
        world.hasCaster = c.hasCaster;
        const VOR::CObject* spell = Object(3);
        world.objects[spell].entries = {Entry(c.effect)};
        int first = 0, second = 0;
        world.targets[spell] = {{true, {{Object(4), &first}, {Object(5), &second}}}};
        HangingAssets assets;
        {
            SFXManager manager(defs, world);
            manager.SetAssets(&assets);
            manager.LoadObjectEffects(spell);
            manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 21, false);
            ASSERT_EQ(manager.Running().size(), 1u);
            const SFXRunningEffect& effect = *manager.Running()[0];
            ASSERT_EQ(effect.emitters.size(), std::max<size_t>(c.parents.size(), 1));
            for (size_t i = 0; i < c.parents.size(); ++i) {
                const SFXRunningEmitter& e = effect.emitters[i];
                ASSERT_TRUE(assets.hung.count(e.lump.Get())) << "emitter " << i << " not hung";
                const HangingAssets::Hung& h = assets.hung[e.lump.Get()];
                EXPECT_EQ(h.placement.parent, c.parents[i]);
                EXPECT_EQ(h.object, spell);
                EXPECT_EQ(e.copy, i > 0);
                if (!c.players.empty()) {
                    EXPECT_EQ(h.placement.player, c.players[i]);
                }
                if (c.parents[i] == SFXParent::TargetSlot) {
                    EXPECT_EQ(h.targetLump, i == 0 ? &first : &second);
                }
            }
            if (c.parents.empty()) {
                EXPECT_TRUE(assets.hung.empty());
                EXPECT_EQ(effect.emitters[0].state, SFX_EMITTER_STARTED);
                world.live = 0;
                manager.Update();
                EXPECT_TRUE(manager.Running().empty());
            }
        }
        EXPECT_TRUE(assets.live.empty()) << "every clone freed with the manager";
    }
}

// ---- emitters at run time ---------------------------------------------------------------------
namespace {

// Assets that also play the run-time side: lumps remember the model they were cloned from,
// "PULL" models pull towards a point, a card lump holds one child named "SOCKET", sounds play on
// numbered channels whose slots the assets clear when they stop.
class RuntimeAssets : public HangingAssets {
public:
    void* LoadModelLump(const std::string& modelFile) override
    {
        void* lump = HangingAssets::LoadModelLump(modelFile);
        if (lump) model[lump] = modelFile;
        return lump;
    }
    void* CloneLump(void* lump) override
    {
        void* copy = HangingAssets::CloneLump(lump);
        model[copy] = model[lump];
        return copy;
    }
    bool HangUnderChild(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump,
                        const std::string& childName) override
    {
        if (childName != "SOCKET") return false;
        Hang(lump, placement, object, targetLump);
        return true;
    }
    bool ScanAttractors(void* lump) override { return model[lump] == "PULL"; }
    bool LumpPosition(const void* lump, qvV3& position) const override
    {
        const auto found = positions.find(lump);
        if (found == positions.end()) return false;
        position = found->second;
        return true;
    }
    void BindAttractors(void* lump, const qvV3& point) override { bound[lump] = point; }
    void Reveal(void* lump) override { revealed.insert(lump); }
    void PlaceLumpAtSeat(void* lump, const qvV3& point) override { atSeat[lump] = point; }
    void FaceCamera(void* lump) override { faced.insert(lump); }
    void* PlaySound(void* sound, void** slot) override
    {
        if (!channelsFree) return nullptr;
        --channelsFree;
        void* channel = reinterpret_cast<void*>(1000 + ++plays);
        playing[channel] = slot;
        soundOf[channel] = sound;
        *slot = channel;
        return channel;
    }
    void SetChannelVolume(void* channel, float volume) override { volumes[channel] = volume; }
    void StopChannel(void* channel) override
    {
        const auto found = playing.find(channel);
        ASSERT_NE(found, playing.end()) << "a channel stopped twice";
        *found->second = nullptr; // the channel's end clears its holder
        playing.erase(found);
        ++channelsFree;
    }
    float EffectsVolume() const override { return 0.5f; }
    void RumblePad(int pad, const SFXInstance&) override { rumbled.push_back(pad); }

    std::map<const void*, std::string> model;
    std::map<const void*, qvV3> positions;
    std::map<void*, qvV3> bound;
    std::set<void*> revealed;
    std::map<void*, qvV3> atSeat;
    std::set<void*> faced;
    std::map<void*, void**> playing;
    std::map<void*, void*> soundOf;
    std::map<void*, float> volumes;
    std::vector<int> rumbled;
    int channelsFree = 8;
    int plays = 0;
};

class RuntimeWorld : public PlacingWorld {
public:
    bool ObjectPosition(const VOR::CObject* object, qvV3& position) const override
    {
        const auto found = objectPositions.find(object);
        if (found == objectPositions.end()) return false;
        position = found->second;
        return true;
    }
    bool RumbleFacts(const VOR::CObject*, SFXRumbleFacts& facts) const override
    {
        facts = rumble;
        return true;
    }
    bool CombatTarget(const VOR::CObject*, qvV3& point, int& seat) const override
    {
        if (!fighting) return false;
        point = combatPoint;
        seat = combatSeat;
        return true;
    }
    std::map<const VOR::CObject*, qvV3> objectPositions;
    SFXRumbleFacts rumble;
    bool fighting = false;
    qvV3 combatPoint{};
    int combatSeat = -1;
};

const char* kRuntimeDefinitions = R"(<SFXSpecialFX>
  <SpecialFX name="PULLED"><Emitter name="PULL" start="SPELL_PLAYED"/></SpecialFX>
  <SpecialFX name="SELF_PULL"><Emitter name="PULL" start="SPELL_PLAYED" selfTarget="1"/></SpecialFX>
  <SpecialFX name="ON_TARGET"><Emitter name="GLOW" start="SPELL_PLAYED" playOnTarget="1"/></SpecialFX>
  <SpecialFX name="IN_SOCKET"><Emitter name="GLOW" start="SPELL_PLAYED" attachToChild="socket"/></SpecialFX>
  <SpecialFX name="NO_SOCKET"><Emitter name="GLOW" start="SPELL_PLAYED" attachToChild="hilt"/><Emitter name="SMOKE" start="ONSTOP0"/></SpecialFX>
  <SpecialFX name="CHARGE"><Emitter name="PULL" start="SPELL_PLAYED" watchStackForMove="1"/></SpecialFX>
  <SpecialFX name="CHARGE_ON"><Emitter name="GLOW" start="SPELL_PLAYED" watchStackForMove="1" playOnTarget="1"/></SpecialFX>
  <SpecialFX name="DEFAULT_BUFF"><Emitter name="GLOW" start="ONCREATE"/><Emitter name="SMOKE" start="ONSTART0"/></SpecialFX>
  <SpecialFX name="FACING"><Emitter name="GLOW" start="SPELL_PLAYED" attachToFace="1"/></SpecialFX>
  <SpecialFX name="FACING_WORLD"><Emitter name="GLOW" start="SPELL_PLAYED" attachToFace="1" attachToWorld="1"/></SpecialFX>
  <SpecialFX name="CHIMING"><Emitter name="GLOW" start="SPELL_PLAYED" finish="DREW_CARD" sound="chime.wav" rumbleTarget="CASTER" lowDuration="0.5"/></SpecialFX>
</SFXSpecialFX>)";

class SFXRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* m : {"PULL", "GLOW", "SMOKE"}) defs.AddEmitterModel(m, m);
        ASSERT_TRUE(defs.ParseDefinitionText(kRuntimeDefinitions, "runtime.xml"));
        defs.HashDuelEventNames();
        ASSERT_TRUE(defs.Messages().empty());
        manager.SetAssets(&assets);
    }
    SFXRunningEffect& Cast(const char* effect)
    {
        world.objects[spell].entries = {Entry(effect)};
        manager.LoadObjectEffects(spell);
        manager.LoadObjectSounds(spell);
        manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, spell, {}, -1, 6, 21, false);
        EXPECT_EQ(manager.Running().size(), 1u);
        return *manager.Running().back();
    }
    const VOR::CObject* spell = Object(6);
    int firstCard = 0, secondCard = 0;
    SFXDefinitions defs;
    RuntimeWorld world;
    RuntimeAssets assets;
    SFXManager manager{defs, world};
};

} // namespace

// Each emitter of a pulling model pulls towards its own target slot: the card's lump where it
// stands (kept while a lump is not placed yet), a player's seat point, a slot beyond the targets
// as the first; selfTarget pulls to its own card; a placed-on-target emitter moves to its target.
TEST_F(SFXRuntimeTest, AttractorsPullTowardsTheirOwnTargetsEachFrame)
{
    manager.SeatPoints().Update(2, 0, 0, 2.0f, [](float, float, float) { return qvV3{5, 0, -7}; });
    world.targets[spell] = {{true, {{Object(4), &firstCard}, {nullptr, nullptr, 2}}}};
    assets.positions[&firstCard] = {1, 0, 2};
    SFXRunningEffect& effect = Cast("PULLED");
    manager.Update(1.0f);
    ASSERT_EQ(effect.emitters.size(), 2u) << "a copy for the second target";
    EXPECT_TRUE(effect.emitters[0].definition.flags & SFX_EMITTER_HAS_ATTRACTOR);
    void* own = effect.emitters[0].lump.Get();
    void* copy = effect.emitters[1].lump.Get();
    EXPECT_EQ(assets.hung[own].placement.parent, SFXParent::ObjectCard);
    EXPECT_EQ(assets.bound[own].x, 1.0f);
    EXPECT_EQ(assets.bound[copy].x, 5.0f); // the player's seat point
    EXPECT_EQ(assets.bound[copy].z, -7.0f);
    EXPECT_TRUE(assets.revealed.count(own) && assets.revealed.count(copy)) << "a pull towards a target shows";

    // The card's lump not placed yet (x = 0, z = 0): the pull stays where it was.
    assets.positions[&firstCard] = {0, 3, 0};
    manager.Update(1.1f);
    EXPECT_EQ(assets.bound[own].x, 1.0f);
    assets.positions[&firstCard] = {4, 0, 4};
    manager.Update(1.2f);
    EXPECT_EQ(assets.bound[own].x, 4.0f);
    // A slot beyond the targets there are pulls as the first one.
    effect.targets.count = 1;
    manager.Update(1.3f);
    EXPECT_EQ(assets.bound[copy].x, 4.0f);

    manager.StopAll();
    world.objectPositions[spell] = {-2, 0, 9};
    SFXRunningEffect& self = Cast("SELF_PULL");
    manager.Update(2.0f);
    EXPECT_EQ(assets.bound[self.emitters[0].lump.Get()].z, 9.0f);
    EXPECT_FALSE(assets.revealed.count(self.emitters[0].lump.Get())) << "only a pull towards a target slot shows its lump";

    manager.StopAll();
    assets.positions[&secondCard] = {6, 1, 6};
    world.targets[spell] = {{true, {{Object(5), &secondCard}}}};
    SFXRunningEffect& placed = Cast("ON_TARGET");
    manager.Update(3.0f);
    void* lump = placed.emitters[0].lump.Get();
    EXPECT_FALSE(placed.emitters[0].definition.flags & SFX_EMITTER_HAS_ATTRACTOR);
    EXPECT_EQ(assets.bound.count(lump), 0u);
    EXPECT_EQ(assets.placed[lump].x, 6.0f);
}

// attachToChild hangs under the named lump; a name not there stops the emitter at once, starts
// nothing chained to it, and its effect finishes.
TEST_F(SFXRuntimeTest, AChildNotFoundStopsTheEmitterAndEndsItsEffect)
{
    SFXRunningEffect& found = Cast("IN_SOCKET");
    EXPECT_TRUE(found.emitters[0].state & SFX_EMITTER_RUNNING);
    EXPECT_TRUE(assets.hung.count(found.emitters[0].lump.Get()));
    manager.StopAll();

    SFXRunningEffect& missing = Cast("NO_SOCKET");
    EXPECT_EQ(missing.emitters[0].state, SFX_EMITTER_STOPPING | SFX_EMITTER_STARTED);
    EXPECT_FALSE(assets.hung.count(missing.emitters[0].lump.Get()));
    EXPECT_FALSE(missing.emitters[1].state & SFX_EMITTER_STARTED) << "its stop chain never runs";
    world.live = 0;
    manager.Update(1.0f);
    EXPECT_TRUE(manager.Running().empty());
}

// A started emitter's sound plays at the effects volume; its stop fades it out over 0.4 s and
// the effect waits for the fade; a sound with no channel to play on is reported once; a running
// emitter freed with its effect stops its channel; the caster's pad rumbles.
TEST_F(SFXRuntimeTest, SoundsPlayFadeOutAndStopWithTheirEmitters)
{
    world.rumble.players = {{true, true, SFX_INPUT_PAD, 3}, {true, true, SFX_INPUT_PAD, 1}};
    world.rumble.caster = 1;
    SFXRunningEffect& effect = Cast("CHIMING");
    ASSERT_EQ(assets.playing.size(), 1u);
    void* channel = assets.playing.begin()->first;
    EXPECT_EQ(assets.soundOf[channel], manager.LoadedSounds().at("CHIME.WAV"));
    EXPECT_FLOAT_EQ(assets.volumes[channel], 0.5f);
    EXPECT_EQ(assets.rumbled, std::vector<int>{1});

    world.live = 0;
    manager.OnRulesEvent(28, spell, {}, -1, 0, -1, false); // its finish
    EXPECT_TRUE(effect.emitters[0].state & SFX_EMITTER_STOPPING);
    manager.Update(5.0f); // the fade's first frame
    manager.Update(5.2f);
    EXPECT_EQ(manager.Running().size(), 1u) << "the effect waits for its sound";
    EXPECT_GT(assets.volumes[channel], 0.0f);
    EXPECT_LT(assets.volumes[channel], 0.5f);
    manager.Update(5.45f);
    EXPECT_TRUE(assets.playing.empty()) << "faded out: stopped";
    manager.Update(5.5f);
    EXPECT_TRUE(manager.Running().empty());

    // No channel: one message naming the emitter, and the emitter runs silent.
    assets.channelsFree = 0;
    SFXRunningEffect& silent = Cast("CHIMING");
    EXPECT_TRUE(silent.emitters[0].state & SFX_EMITTER_RUNNING);
    ASSERT_EQ(defs.Messages().size(), 1u);
    EXPECT_EQ(defs.Messages()[0], "SFX:: ERROR! Failed to play sound in emitter GLOW (#0)");
    manager.StopAll();

    // Freed while it plays: its channel stops first.
    assets.channelsFree = 8;
    Cast("CHIMING");
    EXPECT_EQ(assets.playing.size(), 1u);
    manager.StopAll();
    EXPECT_TRUE(assets.playing.empty());
}

// A lump that cannot count its particles hands the world its run-out time: the effect ends when
// the world says that time is over, not before.
TEST(SFXRunOutTest, ALumpThatCannotCountIsTimedByItsRunOut)
{
    class TimedAssets : public FakeAssets {
    public:
        float RunOutSeconds(void*) const override { return 0.8f; }
    };
    class TimingWorld : public FakeWorld {
    public:
        int LiveParticlesWithin(const void*, int, float runOut) const override
        {
            asked = runOut;
            return now < runOut ? 1 : 0;
        }
        mutable float asked = 0;
        float now = 0;
    };
    SFXDefinitions defs;
    defs.AddEmitterModel("GLOW", "GLOW");
    ASSERT_TRUE(defs.ParseDefinitionText(kDefinitions, "manager.xml"));
    defs.HashDuelEventNames();
    TimingWorld world;
    world.live = 0; // the plain answer would end it at once
    TimedAssets assets;
    SFXManager manager(defs, world);
    manager.SetAssets(&assets);
    const VOR::CObject* card = Object(2);
    world.objects[card].entries = {Entry("ABILITY_GLOW")};
    manager.LoadObjectEffects(card);
    manager.OnRulesEvent(SFX_CODE_ABILITY_PLAYED, card, {}, -1, 0, -1, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    EXPECT_FLOAT_EQ(manager.Running()[0]->emitters[0].runOut, 0.8f);
    world.now = 0.5f;
    manager.Update(0.5f);
    EXPECT_EQ(manager.Running().size(), 1u);
    EXPECT_FLOAT_EQ(world.asked, 0.8f);
    world.now = 0.9f;
    manager.Update(0.9f);
    EXPECT_TRUE(manager.Running().empty());
}

// An emitter that watches its object's move follows the fight while there is one: it pulls to
// (or is placed at) the card the object fights, or the seat point of the player it attacks;
// out of combat it pulls to its target slot again.
TEST_F(SFXRuntimeTest, AMoveWatchingEmitterFollowsItsObjectsFight)
{
    manager.SeatPoints().Update(1, 0, 0, 2.0f, [](float, float, float) { return qvV3{-3, 0, 8}; });
    world.targets[spell] = {{true, {{Object(4), &firstCard}}}};
    assets.positions[&firstCard] = {1, 0, 2};
    world.progress[21] = 0.2f; // its entry waits on the stack: the watch keeps it running
    SFXRunningEffect& effect = Cast("CHARGE");
    void* lump = effect.emitters[0].lump.Get();
    world.fighting = true;
    world.combatPoint = {7, 0, 7};
    manager.Update(1.0f);
    EXPECT_EQ(assets.bound[lump].x, 7.0f) << "the card it fights";
    world.combatSeat = 1;
    manager.Update(1.1f);
    EXPECT_EQ(assets.bound[lump].z, 8.0f) << "the player it attacks";
    world.fighting = false;
    manager.Update(1.2f);
    EXPECT_EQ(assets.bound[lump].x, 1.0f) << "out of the fight: its target";

    manager.StopAll();
    world.fighting = true;
    world.combatSeat = -1;
    SFXRunningEffect& placed = Cast("CHARGE_ON");
    manager.Update(2.0f);
    EXPECT_EQ(assets.placed[placed.emitters[0].lump.Get()].x, 7.0f);
}

// An emitter its effect's suspension holds, started again (its effect begun once more), hangs and
// runs its start chain, then is held again at once: it does not run until the resumption.
TEST_F(SFXRuntimeTest, ASuspendedEmitterStartedAgainIsHeldAgainAtOnce)
{
    const VOR::CObject* creature = Object(7);
    manager.PrepareForDuel();
    manager.PlayBuffEffect(creature);
    ASSERT_EQ(manager.Running().size(), 1u);
    SFXRunningEffect& effect = *manager.Running()[0];
    ASSERT_EQ(effect.emitters.size(), 2u);
    ASSERT_TRUE(effect.emitters[0].state & SFX_EMITTER_RUNNING);
    ASSERT_TRUE(effect.emitters[1].state & SFX_EMITTER_RUNNING) << "chained to the first's start";

    // Held as a response's suspension leaves it; its chained emitter has not run yet.
    effect.suspended = true;
    effect.emitters[0].state = SFX_EMITTER_STOPPING | SFX_EMITTER_SUSPENDED;
    effect.emitters[1].state = 0;
    assets.hung.clear();
    manager.PlayBuffEffect(creature);
    ASSERT_EQ(manager.Running().size(), 1u) << "the running effect begins again";
    EXPECT_EQ(effect.emitters[0].state, SFX_EMITTER_STOPPING | SFX_EMITTER_SUSPENDED);
    EXPECT_TRUE(assets.hung.count(effect.emitters[0].lump.Get())) << "hung as any start";
    EXPECT_TRUE(effect.emitters[1].state & SFX_EMITTER_RUNNING) << "its start chain ran";
    world.live = 0;
    manager.Update(1.0f);
    EXPECT_EQ(manager.Running().size(), 1u) << "a held emitter keeps its effect";

    // An emitter that was not held starts as before.
    manager.StopAll();
    manager.PlayBuffEffect(creature);
    EXPECT_EQ(manager.Running()[0]->emitters[0].state, SFX_EMITTER_RUNNING | SFX_EMITTER_STARTED);
}

// Turned placements: attachToFace turns the lump to the camera before it hangs (attachToWorld
// goes first); an emitter placed on a seat it faces (the viewer's seat target), or at the seat of
// the player its object attacks, is turned there; a player target of a spell is not.
TEST_F(SFXRuntimeTest, FaceAndSeatPlacementsAreTurned)
{
    SFXRunningEffect& facing = Cast("FACING");
    EXPECT_TRUE(assets.faced.count(facing.emitters[0].lump.Get()));
    EXPECT_TRUE(assets.hung.count(facing.emitters[0].lump.Get()));
    manager.StopAll();
    SFXRunningEffect& world_ = Cast("FACING_WORLD");
    EXPECT_FALSE(assets.faced.count(world_.emitters[0].lump.Get()));
    EXPECT_EQ(assets.hung[world_.emitters[0].lump.Get()].placement.parent, SFXParent::WorldRoot);
    manager.StopAll();

    manager.SeatPoints().Update(1, 0, 0, 2.0f, [](float, float, float) { return qvV3{-3, 0, 8}; });
    world.progress[21] = 0.2f; // the spell's entry waits on the stack
    struct Case {
        const char* name;
        bool facingTarget;
        bool fighting;
        bool turned;
    } cases[] = {
        {"a seat target it faces", true, false, true},
        {"a player target", false, false, false},
        {"the player its object attacks", false, true, true},
    };
    for (const Case& c : cases) {
        SFXTarget seat;
        seat.seat = 1;
        seat.facing = c.facingTarget;
        world.targets[spell] = {{true, {seat}}};
        world.fighting = c.fighting;
        world.combatSeat = 1;
        assets.atSeat.clear();
        assets.placed.clear();
        SFXRunningEffect& effect = Cast(c.fighting ? "CHARGE_ON" : "ON_TARGET");
        void* lump = effect.emitters[0].lump.Get();
        if (c.facingTarget) {
            EXPECT_EQ(assets.atSeat[lump].z, 8.0f) << c.name << ": turned from its start";
        }
        assets.atSeat.clear();
        manager.Update(1.0f);
        EXPECT_EQ(assets.atSeat.count(lump), c.turned ? 1u : 0u) << c.name;
        EXPECT_EQ(assets.placed.count(lump), c.turned ? 0u : 1u) << c.name;
        if (c.turned) {
            EXPECT_EQ(assets.atSeat[lump].x, -3.0f) << c.name;
        }
        manager.StopAll();
    }
}
