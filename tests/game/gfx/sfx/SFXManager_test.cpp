// The effect manager over a world of our own: when effects start, wait, resume and end with the
// rules' events, and what the lists keep.
#include "game/gfx/sfx/SFXManager.h"

#include "engine/system/Hash.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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

    std::map<const VOR::CObject*, SFXObjectFacts> objects;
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
