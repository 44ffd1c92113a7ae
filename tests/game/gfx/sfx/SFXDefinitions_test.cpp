// The effect definitions: the definition files' cases with their messages, the defaults file's
// version rule, the duel-event names, the target colours and the card entries' variants.
#include "game/gfx/sfx/SFXDefinitions.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/system/Hash.h"
#include "engine/system/Strings.h"
#include "rules/cards/CoreDataFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace GFX;

namespace {

// Feeds definition, defaults and config texts to SFXDefinitions and checks the stored effects, the
// flags and codes of their emitters, and the exact messages. Most tests parse text from memory,
// while the loading tests write small data roots into a temporary folder, or mount the shipped
// data, and call LoadAll. Emitter models have to be known before definitions are parsed, and
// definitions before a defaults list, because names that cannot be resolved are dropped. The
// registry tests build on the result: a registry hands out the default records, and card entries
// are switched to an alternate definition where their kind needs one.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string File(const std::string& body) { return "<SFXSpecialFX>" + body + "</SFXSpecialFX>"; }

void AddModels(SFXDefinitions& d)
{
    d.AddEmitterModel("Spark_Burst", "SpecialFX\\Emitters\\Spark_Burst");
    d.AddEmitterModel("GLOW_RING", "SpecialFX\\Emitters\\Glow_Ring");
    // An emitter built on this model comes out marked as a target model with an empty modelFile,
    // unlike those built on the two above.
    d.AddEmitterModel("BEAM_TARGET", "SpecialFX\\Emitters\\Beam_Target");
}

struct DefinitionCase {
    const char* what;
    std::vector<std::string> files; // read in order, each with a fresh parse state
    // Compared as a whole and in order over all files of the case, so an extra, missing or
    // reordered message fails it.
    std::vector<std::string> messages;
    std::function<void(const SFXDefinitions&)> check;
};

// Returns the single emitter of a definition, as a reference into the store. It uses EXPECT checks
// because ASSERT returns without a value and cannot be used in a function that has to return one.
const SFXInstance& OnlyEmitter(const SFXDefinitions& d, const char* name)
{
    // Static, so that the reference returned for a missing definition stays good after the call
    // and the case's other checks can still run.
    static const SFXInstance none;
    const SFXEffect* e = d.Find(name);
    EXPECT_NE(e, nullptr) << name;
    if (!e) return none;
    EXPECT_EQ(e->emitters.size(), 1u) << name;
    return e->emitters.empty() ? none : e->emitters.front();
}

} // namespace

TEST(SFXDefinitionsTest, DefinitionFileCases)
{
    const std::vector<DefinitionCase> cases = {
        {"the first definition of a name wins",
         {File(R"(<SpecialFX name="Bolt"><Emitter name="spark_burst" start="SPELL_PLAYED"/></SpecialFX>)"),
          File(R"(<SpecialFX name="BOLT"><Emitter name="glow_ring" start="SPELL_PLAYED"/><Emitter name="glow_ring" start="SPELL_PLAYED"/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             EXPECT_EQ(d.Definitions().size(), 1u);
             // Effect names are found in any letter case, and the emitter's name is stored in
             // capitals. SPARK_BURST also shows that the first file's emitter stayed.
             EXPECT_EQ(OnlyEmitter(d, "bolt").name, "SPARK_BURST");
             EXPECT_EQ(d.Find("BOLT")->hash, qv_HashFileName("BOLT"));
         }},
        {"playFromGraveyard before name loses the flag, after name keeps it",
         {File(R"(<SpecialFX playFromGraveyard="1" name="EARLY"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/></SpecialFX>)"
               R"(<SpecialFX name="LATE" playFromGraveyard="1" killOnStackPop="2" colour="red"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/></SpecialFX>)")},
         {"Unexplained attribute in SFX element"},
         [](const SFXDefinitions& d) {
             EXPECT_EQ(d.Find("EARLY")->flags, 0u);
             // The value "2" counts as set for killOnStackPop, so a flag attribute need not be
             // exactly 1. The colour attribute is the one that gives the message.
             EXPECT_EQ(d.Find("LATE")->flags, SFX_EFFECT_PLAY_FROM_GRAVEYARD | SFX_EFFECT_KILL_ON_STACK_POP);
         }},
        {"ability kinds in brackets",
         {File(R"(<SpecialFX name="A"><Emitter name="GLOW_RING" start="[ACTIVATED]ABILITY_PLAYED"/></SpecialFX>)"
               R"(<SpecialFX name="T"><Emitter name="GLOW_RING" start=" [triggered]ability_played "/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             const SFXInstance& a = OnlyEmitter(d, "A");
             // The kind in brackets selects the event code as well as the ability kind. For
             // ABILITY_PLAYED, [ACTIVATED] gives code 6 with kind 2, and [triggered] gives code 48
             // with kind 1. Letter case and outer spaces make no difference.
             EXPECT_EQ(a.start.codeCount, 1u);
             EXPECT_EQ(a.start.codes[0], 6u);
             EXPECT_EQ(a.start.abilityKind, 2u);
             const SFXInstance& t = OnlyEmitter(d, "T");
             EXPECT_EQ(t.start.codes[0], 48u);
             EXPECT_EQ(t.start.abilityKind, 1u);
         }},
        {"ONSTOP2 chains and ends the list",
         {File(R"(<SpecialFX name="CHAIN"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/><Emitter name="GLOW_RING" start="ONSTOP2|SPELL_PLAYED" finish="ONCREATE"/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             const SFXInstance& e = d.Find("CHAIN")->emitters.at(1);
             EXPECT_TRUE(e.flags & SFX_EMITTER_START_ON_STOP);
             // ONCREATE sets this start flag even though it is written in the finish list.
             EXPECT_TRUE(e.flags & SFX_EMITTER_START_ON_CREATE);
             // Taken from the digit at the end of ONSTOP2.
             EXPECT_EQ(e.chainIndex, 2);
             EXPECT_EQ(e.start.codeCount, 1u);
             // The chaining word leaves one entry holding SFX_NO_CODE and ends the list, so the
             // SPELL_PLAYED behind it does not become a second way to start.
             EXPECT_EQ(e.start.codes[0], SFX_NO_CODE);
             EXPECT_FALSE(e.start.HasCode(SFX_CODE_SPELL_PLAYED));
         }},
        {"five codes and eight zone pairs at most; unknown later tokens skipped",
         {File(R"(<SpecialFX name="MANY"><Emitter name="GLOW_RING" start="DREW_CARD|BOGUS|DISCARD|CYCLED|DESTROYED|SACRIFICE|LAND_PLAYED" )"
               R"(startZoneChange="HAND|[LIBRARY]GRAVEYARD|EXILE|STACK|BATTLEFIELD|ZONE_HAND|LIBRARY|GRAVEYARD|EXILE"/></SpecialFX>)"
               R"(<SpecialFX name="PUSHED"><Emitter name="GLOW_RING" start="STACK_PUSHED|nonsense|SPELL_PLAYED|SPELL_PUSHED|DREW_CARD"/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             const SFXInstance& e = OnlyEmitter(d, "MANY");
             // BOGUS takes up no place. DREW_CARD, DISCARD, CYCLED, DESTROYED and SACRIFICE fill
             // the five places, and LAND_PLAYED is dropped.
             EXPECT_EQ(e.start.codeCount, 5u);
             EXPECT_EQ(e.start.codes[0], 28u);
             EXPECT_EQ(e.start.codes[4], 45u);
             EXPECT_FALSE(e.start.HasCode(50));
             // Nine zones are listed and the last is dropped without a message.
             EXPECT_EQ(e.start.zonePairCount, 8u);
             EXPECT_EQ(e.start.toZones[1], 4u);
             // [LIBRARY]GRAVEYARD gives the pair from 3 to 4. A zone without brackets has 0 as its
             // from zone, as the first pair shows.
             EXPECT_EQ(e.start.fromZones[1], 3u);
             EXPECT_EQ(e.start.fromZones[0], 0u);
             // The sixth token, ZONE_HAND, gives 5, the same number that [HAND] gives in a later
             // case, so both spellings name one zone.
             EXPECT_EQ(e.start.toZones[5], 5u);
             const SFXInstance& p = OnlyEmitter(d, "PUSHED");
             // STACK_PUSHED, SPELL_PLAYED and SPELL_PUSHED are kept and "nonsense" is skipped.
             // DREW_CARD is missing although two places are free: SPELL_PUSHED ends the list.
             EXPECT_EQ(p.start.codeCount, 3u);
             EXPECT_EQ(p.start.codes[0], 55u);
             EXPECT_EQ(p.start.codes[1], 46u);
             // SPELL_PUSHED is stored as the finalise event, with a flag on the emitter to tell it
             // from that event used in other ways.
             EXPECT_EQ(p.start.codes[2], SFX_CODE_FINALISE_STACK_OBJECT);
             EXPECT_TRUE(p.flags & SFX_EMITTER_SPELL_PUSHED);
         }},
        {"list faults: unknown first token, empty, spaces, broken brackets",
         {File(R"(<SpecialFX name="U"><Emitter name="GLOW_RING" start="BOGUS|SPELL_PLAYED"/></SpecialFX>)"
               R"(<SpecialFX name="E"><Emitter name="GLOW_RING" start="" finish="SPELL_PLAYED|  "/></SpecialFX>)"
               R"(<SpecialFX name="S"><Emitter name="GLOW_RING" start="   |SPELL_PLAYED"/></SpecialFX>)"
               R"(<SpecialFX name="K"><Emitter name="GLOW_RING" start="[ACTIVATED ABILITY_PLAYED"/></SpecialFX>)"
               R"(<SpecialFX name="Z"><Emitter name="GLOW_RING" startZoneChange="" endZoneChange="[GRAVEYARD BATTLEFIELD"/></SpecialFX>)")},
         {"SFX:: ERROR! Unknown trigger: BOGUS", "SFX:: ERROR! Empty trigger", "SFX:: ERROR! Empty trigger - all spaces",
          "SFX:: ERROR! Empty trigger - all spaces",
          "SFX:: ERROR! Something's gone wrong with the specific ABILITY_PLAYED trigger", "SFX:: ERROR! Empty zone trigger",
          "SFX:: ERROR! Something's gone wrong with the come from zone"},
         [](const SFXDefinitions& d) { EXPECT_TRUE(d.Definitions().empty()); }},
        {"finishTime clamped; watchStackForMove forces 1",
         {File(R"(<SpecialFX name="F"><Emitter name="GLOW_RING" start="SPELL_PLAYED" finishTime="1.5"/>)"
               R"(<Emitter name="GLOW_RING" start="SPELL_PLAYED" finishTime="-2"/>)"
               R"(<Emitter name="GLOW_RING" start="SPELL_PLAYED" finishTime="0.25"/>)"
               R"(<Emitter name="GLOW_RING" start="SPELL_PLAYED" finishTime="0.3" watchStackForMove="1"/>)"
               R"(<Emitter name="GLOW_RING" start="SPELL_PLAYED" watchStackForEnd="1" watchStackForMove="1"/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             const auto& e = d.Find("F")->emitters;
             ASSERT_EQ(e.size(), 5u);
             // The time is held between 0 and 1: 1.5 becomes 1, -2 becomes 0 and 0.25 is kept. The
             // fourth emitter asks for 0.3 but gets 1, because it also watches the stack for a
             // move.
             EXPECT_FLOAT_EQ(e[0].finishTime, 1.0f);
             EXPECT_FLOAT_EQ(e[1].finishTime, 0.0f);
             EXPECT_FLOAT_EQ(e[2].finishTime, 0.25f);
             EXPECT_FLOAT_EQ(e[3].finishTime, 1.0f);
             EXPECT_TRUE(e[3].flags & SFX_EMITTER_WATCH_STACK_FOR_MOVE);
             EXPECT_TRUE(e[4].flags & SFX_EMITTER_WATCH_STACK_FOR_END);
             // With watchStackForEnd already read, the watchStackForMove after it adds no flag. An
             // emitter with the move attribute alone does get the move flag.
             EXPECT_FALSE(e[4].flags & SFX_EMITTER_WATCH_STACK_FOR_MOVE);
         }},
        {"kicked, sound, flags, rumble and the other attributes",
         {File(R"(<SpecialFX name="K"><Emitter name="GLOW_RING" start="SPELL_PLAYED" kicked="5" sound="Zap_Low" soundLoops="1" )"
               R"(flags="PLACE_EMITTER_ON_OPPONENTS_LAND_AREA" rumbleTarget="caster" lowStrength="0.5" highDuration="0.2" )"
               R"(attachToChild="Head" attachToFace="1" moveTime="3" tweenMove="0"/>)"
               R"(<Emitter name="GLOW_RING" start="SPELL_PLAYED" kicked="1" flags="PLACE_ATTACTOR_ON_OWNSELF" rumbleTarget="NOBODY"/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             const auto& e = d.Find("K")->emitters;
             ASSERT_EQ(e.size(), 2u);
             // Values above 2 are brought down to 2, here from 5.
             EXPECT_EQ(e[0].kicked, 2);
             EXPECT_EQ(e[0].soundName, "ZAP_LOW");
             EXPECT_TRUE(e[0].soundLoops);
             // The whole value is compared, so a bit set by any other attribute would fail. As no
             // message is expected, moveTime and tweenMove must be accepted silently.
             EXPECT_EQ(e[0].flags, SFX_EMITTER_ON_OPPONENTS_LAND | SFX_EMITTER_ATTACH_TO_CHILD | SFX_EMITTER_ATTACH_TO_FACE);
             EXPECT_EQ(e[0].childName, "HEAD");
             EXPECT_EQ(e[0].rumbleTarget, SFXRumbleTarget::Caster);
             EXPECT_FLOAT_EQ(e[0].lowStrength, 0.5f);
             EXPECT_FLOAT_EQ(e[0].highDuration, 0.2f);
             EXPECT_EQ(e[1].kicked, 1);
             // The flag is written in the text with exactly this spelling, which the parser has to
             // match.
             EXPECT_EQ(e[1].flags, SFX_EMITTER_SELF_TARGET);
             // An unknown rumble target falls back to None and gives no message.
             EXPECT_EQ(e[1].rumbleTarget, SFXRumbleTarget::None);
         }},
        {"unknown models and finish-only emitters are dropped; a zone start is enough",
         {File(R"(<SpecialFX name="M"><Emitter name="NO_SUCH_MODEL" start="SPELL_PLAYED"/><Emitter name="GLOW_RING" finish="SPELL_RESOLVED"/>)"
               R"(<Emitter name="Beam_Target" startZoneChange="[HAND]BATTLEFIELD" start=""/></SpecialFX>)"
               R"(<SpecialFX name="GONE"><Emitter name="NO_SUCH_MODEL" start="SPELL_PLAYED"/></SpecialFX>)")},
         {"SFX:: ERROR! Empty trigger"},
         [](const SFXDefinitions& d) {
             // A definition whose emitters were all dropped is not stored at all.
             EXPECT_EQ(d.Find("GONE"), nullptr);
             // Of the three emitters, the first has no model and the second has no start, which
             // leaves the third.
             const SFXInstance& e = OnlyEmitter(d, "M");
             EXPECT_EQ(e.name, "BEAM_TARGET");
             EXPECT_TRUE(e.isTargetModel);
             EXPECT_TRUE(e.modelFile.empty());
             // The empty start attribute gives the expected message, but the emitter stays because
             // the zone pair can start it.
             EXPECT_EQ(e.start.zonePairCount, 1u);
             EXPECT_EQ(e.start.fromZones[0], 5u);
             EXPECT_EQ(e.start.toZones[0], 1u);
         }},
        {"a file broken off inside a definition does not change the next file",
         {R"(<SFXSpecialFX><SpecialFX name="HALF"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/>)",
          File(R"(<SpecialFX name="WHOLE"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/></SpecialFX>)")},
         {},
         [](const SFXDefinitions& d) {
             // A definition is stored when its closing tag is read, so one that is cut off leaves
             // nothing behind, though its emitter was complete.
             EXPECT_EQ(d.Find("HALF"), nullptr);
             EXPECT_NE(d.Find("WHOLE"), nullptr);
         }},
        {"elements outside the root element are not read; nesting inside it is",
         {R"(<Other><SpecialFX name="OUT"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/></SpecialFX></Other>)",
          R"(<Root><sfxspecialfx><Group><specialfx NAME="IN"><emitter NAME="glow_ring" START="spell_played"/></specialfx></Group></sfxspecialfx></Root>)"},
         {},
         [](const SFXDefinitions& d) {
             EXPECT_EQ(d.Find("OUT"), nullptr);
             // Element names, attribute names and trigger words are all read in any letter case.
             EXPECT_EQ(OnlyEmitter(d, "IN").start.codes[0], 46u);
         }},
    };
    for (const DefinitionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store for each case: with a shared one, the first definition of a reused name
        // such as K would win over the later case's.
        SFXDefinitions d;
        AddModels(d);
        for (size_t i = 0; i < c.files.size(); ++i) d.ParseDefinitionText(c.files[i], "case_" + std::to_string(i) + ".xml");
        EXPECT_EQ(d.Messages(), c.messages);
        // Whatever the parser accepts must also pass the check made for effects built by hand.
        for (const auto& [hash, effect] : d.Definitions()) EXPECT_TRUE(SFXDefinitions::Validate(*effect)) << effect->name;
        // Some checks use Find without testing for null, so a definition missing there ends the
        // program instead of failing one case.
        c.check(d);
    }
}

TEST(SFXDefinitionsTest, ValidateRefusesCodesOutsideTheEventTable)
{
    SFXEffect effect;
    effect.name = "BUILT";
    effect.emitters.emplace_back();
    effect.emitters[0].start.codeCount = 1;
    effect.emitters[0].start.codes[0] = 46;
    EXPECT_TRUE(SFXDefinitions::Validate(effect));
    // 86 is the lowest code tried here that is refused, while 46 passes. The largest value shows
    // that the comparison must treat codes as unsigned.
    for (uint32_t bad : {86u, 200u, 0xFFFFFFFFu}) {
        effect.emitters[0].start.codes[0] = bad;
        EXPECT_FALSE(SFXDefinitions::Validate(effect)) << bad;
    }
    // The start code is made good again, so that the finish list's count is the only reason left
    // to refuse.
    effect.emitters[0].start.codes[0] = 46;
    // Six codes are one more than a trigger list can hold.
    effect.emitters[0].finish.codeCount = 6;
    EXPECT_FALSE(SFXDefinitions::Validate(effect));
    // An effect without emitters is refused as well, which matches the parser dropping such
    // definitions.
    effect.emitters.clear();
    EXPECT_FALSE(SFXDefinitions::Validate(effect));
}

TEST(SFXDefinitionsTest, DefaultsFileVersionsAndLists)
{
    SFXDefinitions d;
    AddModels(d);
    d.ParseDefinitionText(File(R"(<SpecialFX name="CAST_GLOW"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/></SpecialFX>)"
                               R"(<SpecialFX name="SUMMON_SPARK"><Emitter name="SPARK_BURST" start="SPELL_RESOLVED"/></SpecialFX>)"),
                          "defs.xml");
    // The list has three parts: cast_glow is kept, the blank one gives a message, and UNDEFINED is
    // left out silently because no definition has that name.
    d.ParseDefaultsText(R"(<DefaultSpecialFX version="5"><DEFAULT_SFX list="cast_glow|   |UNDEFINED"/>)"
                        R"(<REQUIRED_SFX list="SUMMON_SPARK"/></DefaultSpecialFX>)",
                        "v5.xml");
    EXPECT_EQ(d.DefaultVersion(), 5);
    ASSERT_EQ(d.DefaultEffects().size(), 1u);
    // The record keeps the name as the list spells it, while its hash equals that of the capital
    // form, so lookups still find the effect.
    EXPECT_EQ(d.DefaultEffects()[0].name, "cast_glow");
    EXPECT_EQ(d.DefaultEffects()[0].hash, qv_HashFileName("CAST_GLOW"));
    // A default effect belongs to the card as a whole; -1 stands for no ability and no lower power
    // bound.
    EXPECT_EQ(d.DefaultEffects()[0].abilityIndex, -1);
    EXPECT_EQ(d.DefaultEffects()[0].powerBoundaryMin, -1);
    EXPECT_EQ(d.Messages(), std::vector<std::string>{"SFX:: ERROR! Empty trigger - all spaces"});
    ASSERT_EQ(d.RequiredEffects().size(), 1u);

    // An older version is ignored whole; a newer one replaces only the lists it holds.
    d.ParseDefaultsText(R"(<DefaultSpecialFX version="3"><DEFAULT_SFX list="SUMMON_SPARK"/></DefaultSpecialFX>)", "v3.xml");
    EXPECT_EQ(d.DefaultVersion(), 5);
    // Version 3 is below the stored 5, so its list must not have replaced this one.
    EXPECT_EQ(d.DefaultEffects()[0].name, "cast_glow");
    d.ParseDefaultsText(R"(<DefaultSpecialFX version="7"><DEFAULT_SFX list="SUMMON_SPARK|CAST_GLOW"/></DefaultSpecialFX>)", "v7.xml");
    EXPECT_EQ(d.DefaultVersion(), 7);
    ASSERT_EQ(d.DefaultEffects().size(), 2u);
    EXPECT_EQ(d.DefaultEffects()[0].name, "SUMMON_SPARK");
    // The file of version 7 has no REQUIRED_SFX element, so the list from version 5 stays.
    EXPECT_EQ(d.RequiredEffects().size(), 1u);

    // The registry hands out the list by the setting.
    SFXCardRegistry registry(d);
    std::vector<VOR::CardEffectRecord> out;
    registry.DefaultRecords(out);
    EXPECT_EQ(out.size(), 2u);
    registry.SetEnabled(false);
    registry.DefaultRecords(out);
    // With effects switched off, the required list is handed out in place of the defaults. The
    // size falls from 2 to 1, so the vector is replaced and not added to.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "SUMMON_SPARK");
    EXPECT_FALSE(registry.EffectsEnabled());
    // Whether a definition exists does not depend on the setting, so this holds while effects are
    // off.
    EXPECT_TRUE(registry.Knows(qv_HashFileName("CAST_GLOW")));
    EXPECT_FALSE(registry.Knows(qv_HashFileName("UNDEFINED")));
}

TEST(SFXDefinitionsTest, DuelEventNamesAndTargetColours)
{
    SFXDefinitions d;
    // The names have to be hashed before their hashes can be looked up by index.
    d.HashDuelEventNames();
    EXPECT_EQ(d.DuelEventNames().size(), SFX_DUEL_EVENTS);
    EXPECT_EQ(d.DuelEventHash(0), qv_HashFileName("DEFAULT_SICK"));
    EXPECT_EQ(d.DuelEventHash(31), qv_HashFileName("CONTINUE"));
    EXPECT_EQ(d.DuelEventHash(34), qv_HashFileName("CHAOS_ROLL"));
    // The 35 names take the indices 0 to 34, and an index past them gives 0 rather than reading
    // beyond the table.
    EXPECT_EQ(d.DuelEventHash(35), 0u);
    // The name map and the index lookup must agree on the same hash.
    EXPECT_EQ(d.DuelEventNames().at("STARWARD"), d.DuelEventHash(33));

    const std::string config = R"(<CONFIG><ENTRY KEY="TARGET_RED" TYPE="FLOAT" VALUE="0.9"/>)"
                               R"(<ENTRY KEY="TARGET_GREEN" TYPE="FLOAT" VALUE="0.2"/><ENTRY KEY="TARGET_ALPHA" TYPE="FLOAT" VALUE="1"/>)"
                               R"(<ENTRY KEY="UNHIGHLIGHT_TARGET_BLUE" TYPE="FLOAT" VALUE="0.5"/></CONFIG>)";
    QV::CConfigFile file(config.data(), config.size(), "general.xml");
    ASSERT_TRUE(file.IsRead()) << file.ReadError();
    d.LoadTargetColours(file);
    // TARGET_BLUE is not in the config, so blue is 0. The other three come from their keys.
    EXPECT_EQ(d.ArrowToPlayerColour(), (SFXColour{0.9f, 0.2f, 0.0f, 1.0f}));
    EXPECT_EQ(d.ArrowToBlockerColour(), d.ArrowToPlayerColour());
    // Only the blue key of the dim colour is given, so red, green and alpha are all 0.
    EXPECT_EQ(d.DimArrowToPlayerColour(), (SFXColour{0.0f, 0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(d.DimArrowToBlockerColour(), d.DimArrowToPlayerColour());
}

TEST(SFXDefinitionsTest, CardEntriesGetAlternateDefinitions)
{
    SFXDefinitions d;
    AddModels(d);
    d.ParseDefinitionText(File(R"(<SpecialFX name="Resolve_Flash"><Emitter name="GLOW_RING" start="ABILITY_RESOLVED|DREW_CARD"/>)"
                               R"(<Emitter name="SPARK_BURST" start="ONSTOP0" finish="ABILITY_RESOLVED"/></SpecialFX>)"
                               R"(<SpecialFX name="CAST_GLOW"><Emitter name="GLOW_RING" start="SPELL_PLAYED"/></SpecialFX>)"),
                          "defs.xml");
    // Later checks count from here, to show how many alternate definitions were added.
    const size_t before = d.Definitions().size();

    CardSfxEntry card{"Resolve_Flash", qv_HashFileName("RESOLVE_FLASH")};
    // The card's entry is changed in place. The effect starts on an ability event, but the entry
    // belongs to the card itself, so it is moved to a definition that starts on the spell event.
    d.RegisterCardDefinition(card);
    EXPECT_EQ(card.name, "RESOLVE_FLASH_ALTERNATE");
    EXPECT_EQ(card.hash, qv_HashFileName("RESOLVE_FLASH_ALTERNATE"));
    const SFXEffect* alternate = d.Find(card.hash);
    ASSERT_NE(alternate, nullptr);
    EXPECT_EQ(alternate->name, "RESOLVE_FLASH_ALTERNATE");
    ASSERT_EQ(alternate->emitters.size(), 2u);
    EXPECT_EQ(alternate->emitters[0].start.codes[0], SFX_CODE_SPELL_RESOLVED);
    // DREW_CARD has no ability or spell form and is copied as it is.
    EXPECT_EQ(alternate->emitters[0].start.codes[1], 28u);
    EXPECT_EQ(alternate->emitters[1].finish.codes[0], SFX_CODE_ABILITY_RESOLVED); // only start codes map
    // The alternate is a separate copy, and entries that need the ability form can still use the
    // original.
    EXPECT_EQ(d.Find("RESOLVE_FLASH")->emitters[0].start.codes[0], SFX_CODE_ABILITY_RESOLVED);
    EXPECT_EQ(d.Definitions().size(), before + 1);

    // A second card reuses it; a fitting entry stays as it is; an unknown one is left alone.
    CardSfxEntry second{"resolve_flash", qv_HashFileName("RESOLVE_FLASH")};
    d.RegisterCardDefinition(second);
    EXPECT_EQ(second.hash, card.hash);
    // The alternate made for the first card was found by its hash, so the store did not grow.
    EXPECT_EQ(d.Definitions().size(), before + 1);
    // The effect already starts on SPELL_PLAYED, which fits a card's own entry.
    CardSfxEntry fits{"CAST_GLOW", qv_HashFileName("CAST_GLOW")};
    d.RegisterCardDefinition(fits);
    EXPECT_EQ(fits.name, "CAST_GLOW");
    CardSfxEntry unknown{"NOTHING", qv_HashFileName("NOTHING")};
    d.RegisterCardDefinition(unknown);
    EXPECT_EQ(unknown.name, "NOTHING");

    // An ability's entry on a spell effect gets the ability form.
    CardSfxEntry ability{"CAST_GLOW", qv_HashFileName("CAST_GLOW"), 1};
    d.RegisterCardDefinition(ability);
    EXPECT_EQ(ability.name, "CAST_GLOW_ALTERNATE");
    EXPECT_EQ(d.Find(ability.hash)->emitters[0].start.codes[0], SFX_CODE_ABILITY_PLAYED);
    // Two alternates in all: the spell form of RESOLVE_FLASH and the ability form of CAST_GLOW.
    EXPECT_EQ(d.Definitions().size(), before + 2);
}

// The whole load over two data roots: emitter models and definitions found in both, the first
// of a name winning, the defaults file read after the definitions.
class SFXLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/brannoc_sfx_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // The path is resolved first, so that it still matches where the temporary folder is
        // reached through a link.
        m_root = fs::canonical(pattern);
        qv_FileSystem_SetDataRoot((m_root / "data").string());
        qv_FileSystem_Reset();
    }
    void TearDown() override
    {
        // The file system's state is shared by the whole process. Mounts are dropped and the usual
        // root is set again before the folder is deleted, so that later tests do not look in a
        // folder that is gone.
        qv_FileSystem_Reset();
        qv_FileSystem_SetDataRoot("data");
        fs::remove_all(m_root);
    }
    fs::path m_root;
};

TEST_F(SFXLoadTest, LoadAllAcrossDataRoots)
{
    // The model files are empty, since recording a model needs its name and path but not its
    // content.
    Write(m_root / "data/SpecialFX/Emitters/Spark_Burst.cnt", "");
    Write(m_root / "data/SpecialFX/Emitters/Glow/Glow_Ring.cnt", "");
    // Two folders below Emitters, one deeper than the search goes, so this model stays unknown.
    Write(m_root / "data/SpecialFX/Emitters/Glow/Deeper/Too_Deep.cnt", "");
    Write(m_root / "data/SpecialFX/SpecialFX/Core.xml",
          File(R"(<SpecialFX name="BOLT"><Emitter name="SPARK_BURST" start="SPELL_PLAYED"/></SpecialFX>)"));
    // A broken file among the good ones must not stop the others from loading.
    Write(m_root / "data/SpecialFX/SpecialFX/Broken.xml", "<SFXSpecialFX><SpecialFX name=");
    Write(m_root / "data/SpecialFX/Default_Card_SFX.xml",
          R"(<DefaultSpecialFX version="2"><DEFAULT_SFX list="BOLT|RING"/></DefaultSpecialFX>)");
    // The same model name as in the first root but in capitals, so that it must count as one
    // model.
    Write(m_root / "dlc/SpecialFX/Emitters/SPARK_BURST.cnt", "");
    Write(m_root / "dlc/SpecialFX/SpecialFX/Extra.xml",
          File(R"(<SpecialFX name="BOLT"><Emitter name="GLOW_RING" start="DREW_CARD"/></SpecialFX>)"
               R"(<SpecialFX name="RING"><Emitter name="GLOW_RING" start="DREW_CARD"/><Emitter name="TOO_DEEP" start="DREW_CARD"/></SpecialFX>)"));
    Write(m_root / "dlc/SpecialFX/Default_Card_SFX.xml",
          R"(<DefaultSpecialFX version="1"><DEFAULT_SFX list="RING"/></DefaultSpecialFX>)");
    // The second root has to be mounted before LoadAll, which searches the roots known at that
    // time.
    ASSERT_EQ(qv_FileSystem_MountFolder((m_root / "dlc").string(), "#DATA", 5, 0), 0);

    SFXDefinitions d;
    d.LoadAll(nullptr);
    // SPARK_BURST, found in both roots, counts once, and GLOW_RING is the other.
    EXPECT_EQ(d.EmitterModels().size(), 2u);
    const SFXInstance* spark = d.FindModel(qv_HashFileName("SPARK_BURST"));
    ASSERT_NE(spark, nullptr);
    // A model's own record starts with kicked at 2, the value an emitter keeps unless its
    // attribute changes it.
    EXPECT_EQ(spark->kicked, 2);
    EXPECT_EQ(d.FindModel(qv_HashFileName("GLOW_RING"))->modelFile, "SpecialFX\\Emitters\\Glow\\Glow_Ring");
    ASSERT_NE(d.Find("BOLT"), nullptr);
    ASSERT_NE(d.Find("RING"), nullptr);
    // The emitter that names TOO_DEEP was dropped, and the one on GLOW_RING remains. Its model is
    // in the other root, so the models of all roots must be read before any definition.
    EXPECT_EQ(d.Find("RING")->emitters.size(), 1u);
    // Which root is first is the mount order's business; one BOLT stays, whole.
    EXPECT_EQ(d.Find("BOLT")->emitters.size(), 1u);
    EXPECT_EQ(d.DuelEventNames().size(), SFX_DUEL_EVENTS);
    EXPECT_GE(d.DefaultVersion(), 1);
    EXPECT_FALSE(d.DefaultEffects().empty());
}

// Our shipped effect set: every definition loads against the packed emitter models without a
// message, all 35 duel-event effects exist, and the cards of our set that name effects get their
// entries, an activated ability's cast effect in its ability form.
class SFXShippedDataTest : public cards_test::CoreDataFixture {};

TEST_F(SFXShippedDataTest, OurEffectSetLoadsAndCardsGetTheirEntries)
{
    // The config file below is read through this mount, so the folder has to be mounted first.
    ASSERT_EQ(qv_FileSystem_MountFolder(std::string(BRANNOC_BINARY_DIR) + "/data_gfx", "#DATA", 5, 0), 0);
    QV::CConfigFile config("CONFIGS\\GENERAL_CONFIG.XML");
    ASSERT_TRUE(config.IsRead()) << config.ReadError();
    SFXDefinitions d;
    d.LoadAll(&config);
    // The text after the check is evaluated only if the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(d.Messages().empty()) << d.Messages().front();
    EXPECT_GE(d.EmitterModels().size(), 7u);
    // A missing effect is reported by its event name rather than by a bare hash.
    for (size_t i = 0; i < SFX_DUEL_EVENTS; ++i) EXPECT_NE(d.Find(d.DuelEventHash(i)), nullptr) << SFXDefinitions::DUEL_EVENT_NAMES[i];
    // The 35 event effects and at least 14 more, so 49 or more in all.
    EXPECT_GE(d.Definitions().size(), SFX_DUEL_EVENTS + 14);
    EXPECT_EQ(d.DefaultVersion(), 1);
    EXPECT_EQ(d.DefaultEffects().size(), 4u);
    EXPECT_EQ(d.RequiredEffects().size(), 1u);
    EXPECT_TRUE(d.TargetColoursLoaded());
    EXPECT_GT(d.ArrowToPlayerColour().alpha, d.DimArrowToPlayerColour().alpha);
    const SFXEffect* kicker = d.Find("KICKER_FLARE");
    ASSERT_NE(kicker, nullptr);
    // The same effect has one emitter with kicked 1 and one with 0, so it can look different for a
    // kicked and an unkicked spell.
    EXPECT_EQ(kicker->emitters.at(0).kicked, 1);
    EXPECT_EQ(kicker->emitters.at(1).kicked, 0);

    SFXCardRegistry registry(d);
    // The loader must have the registry before the cards are loaded, because their effect records
    // are filled in from it.
    loader.SetEffectsRegistry(&registry);
    struct Expect {
        const wchar_t* card;
        std::vector<std::string> names; // after the defaults
    };
    const std::vector<Expect> cards = {
        {L"BLAZING_SALVO", {"FIRE_BOLT"}},
        {L"EMBERLASH_VOLLEY", {"FIRE_VOLLEY", "KICKER_FLARE"}},
        {L"BANISHING_TIDE", {"BANISH_TIDE", "TARGET_BEAM"}},
        {L"DAWNSHIELD_BLESSING", {"HEALING_LIGHT"}},
        {L"EMBERCOIL_SHAMAN", {"CAST_GLOW_ALTERNATE"}},
        {L"CARRION_BAT", {"TRIGGER_PULSE"}},
    };
    for (const Expect& c : cards) {
        SCOPED_TRACE(qv_WStrToStr(c.card));
        VOR::CardSpecPtr spec = loader.GetCard(c.card, VOR::CARD_LOAD_FULL);
        ASSERT_NE(spec, nullptr);
        const auto& records = spec->GetEffectRecords();
        // An assertion, since the loop below indexes the records by these sizes. EMBERLASH_VOLLEY,
        // for example, has 4 defaults and 2 of its own, so 6 are expected.
        ASSERT_EQ(records.size(), d.DefaultEffects().size() + c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            // The defaults come first, so with four of them a card's first own effect is at index
            // 4.
            const VOR::CardEffectRecord& r = records[d.DefaultEffects().size() + i];
            EXPECT_EQ(r.name, c.names[i]);
            EXPECT_EQ(r.hash, qv_HashFileName(c.names[i]));
            EXPECT_NE(d.Find(r.hash), nullptr);
        }
    }
    const SFXEffect* alternate = d.Find("CAST_GLOW_ALTERNATE");
    ASSERT_NE(alternate, nullptr);
    // EMBERCOIL_SHAMAN names its effect for an activated ability, so the loading of that card made
    // this copy with the ability's event as its start.
    EXPECT_EQ(alternate->emitters.at(0).start.codes[0], SFX_CODE_ABILITY_PLAYED);
    // The registry is a local object and the loader keeps using what it was given, so it is taken
    // away before it goes out of scope.
    loader.SetEffectsRegistry(nullptr);
}

// An art folder not mounted yet: its emitter models are recorded as a mounted root's would be
// (the folder's own files, then its immediate sub-folders', none deeper), after those known.
TEST_F(SFXLoadTest, EmitterModelsOfAFolderNotMounted)
{
    Write(m_root / "art/SpecialFX/Emitters/Spark_Burst.cnt", "");
    // Not a model file, so it must be passed over.
    Write(m_root / "art/SpecialFX/Emitters/notes.txt", "");
    // The extension is in capitals here and must still be recognised.
    Write(m_root / "art/SpecialFX/Emitters/Glow/Glow_Ring.CNT", "");
    Write(m_root / "art/SpecialFX/Emitters/Glow/Deeper/Too_Deep.cnt", "");
    SFXDefinitions d;
    d.AddEmitterModel("SPARK_BURST", "SpecialFX\\Emitters\\Earlier");
    // The result counts the models newly recorded. Spark_Burst is already known and Too_Deep is
    // too far down, which leaves Glow_Ring.
    EXPECT_EQ(d.LoadEmittersFrom((m_root / "art").string()), 1);
    EXPECT_EQ(d.EmitterModels().size(), 2u);
    EXPECT_EQ(d.FindModel(qv_HashFileName("SPARK_BURST"))->modelFile, "SpecialFX\\Emitters\\Earlier"); // the first wins
    ASSERT_NE(d.FindModel(qv_HashFileName("GLOW_RING")), nullptr);
    // The path is kept relative to the art folder, with backslashes and without the extension,
    // just as for a mounted root.
    EXPECT_EQ(d.FindModel(qv_HashFileName("GLOW_RING"))->modelFile, "SpecialFX\\Emitters\\Glow\\Glow_Ring");
    EXPECT_EQ(d.FindModel(qv_HashFileName("TOO_DEEP")), nullptr);
    // A folder that does not exist adds nothing and is not an error.
    EXPECT_EQ(d.LoadEmittersFrom((m_root / "nothing").string()), 0);
}
