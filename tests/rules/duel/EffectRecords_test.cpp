// The layers of the continuous-effect pass: static abilities and temporary effects of one layer
// applied together in sub-layer and timestamp order on a board where the result shows the order,
// and the control layer's dependencies (who refers to whose source), with loops broken, over
// crafted records.
#include "rules/duel/CastingFixture.h"
#include "rules/duel/TestCard.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/CounterTypeRegistry.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/EffectRecords.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TemporaryEffect.h"

#include <string>
#include <vector>

namespace {

using namespace VOR;

// An enchantment whose static gives every creature card of its controller's in one zone the
// bonus written (a "power, toughness" pair of Lua expressions).
std::string ZoneBanner(const char* filename, int orreryId, const char* zone, const char* bonus)
{
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text=")") +
           filename + R"("/><TITLE/><ORRERYID value=")" + std::to_string(orreryId) + R"("/>
  <TYPE metaname="Enchantment"/>
  <STATIC_ABILITY>
    <FILTER filter_id="0">
      local f = EffectSource():GetFilter()
      f:SetZone()" +
           zone + R"(, EffectController())
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)
    </FILTER>
    <CONTINUOUS_ACTION layer="7c" filter_id="0">
      AddPowerToughness(EffectDC():Get_CardPtr(-1008), )" +
           bonus + R"()
    </CONTINUOUS_ACTION>
  </STATIC_ABILITY>
</Card_V2>
)";
}

// "Creatures you control get +1/+1": a FILTER names what the continuous action works on.
const std::string BANNER = ZoneBanner("TEST_BANNER", 9201, "ZONE_BATTLEFIELD", "1, 1");

// "Enchanted creature has base power and toughness 0/4."
const char* const STONEFORM = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_STONEFORM"/><TITLE/><ORRERYID value="9202"/>
  <TYPE metaname="Enchantment"/><SUB_TYPE metaname="Aura"/>
  <STATIC_ABILITY>
    <CONTINUOUS_ACTION layer="7b">
      local host = EffectSource():GetParent()
      if host ~= nil then
        host:GetCurrentCharacteristics():Power_Set(0)
        host:GetCurrentCharacteristics():Toughness_Set(4)
      end
    </CONTINUOUS_ACTION>
  </STATIC_ABILITY>
</Card_V2>
)";

// One spell, three continuous actions until end of turn: creatures its caster controls now get
// +1/+1, every creature on the battlefield (found again each pass) gets -1/-0, and the creature
// in compartment 0 gets +0/+5.
const char* const RALLY = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_RALLY"/><TITLE/><ORRERYID value="9203"/>
  <TYPE metaname="Instant"/>
  <SPELL_ABILITY>
    <FILTER filter_id="0">
      local f = EffectSource():GetFilter()
      f:SetZone(ZONE_BATTLEFIELD, EffectController())
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)
    </FILTER>
    <FILTER filter_id="1" reevaluates="true">
      local f = EffectSource():GetFilter()
      f:SetZone(ZONE_BATTLEFIELD)
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)
    </FILTER>
    <CONTINUOUS_ACTION layer="7c" filter_id="0">
      AddPowerToughness(EffectDC():Get_CardPtr(-1008), 1, 1)
    </CONTINUOUS_ACTION>
    <CONTINUOUS_ACTION layer="7c" filter_id="1">
      AddPowerToughness(EffectDC():Get_CardPtr(-1008), -1, 0)
    </CONTINUOUS_ACTION>
    <CONTINUOUS_ACTION layer="7c">
      AddPowerToughness(EffectDC():Get_CardPtr(0), 0, 5)
    </CONTINUOUS_ACTION>
    <DURATION simple_duration="UntilEOT"/>
  </SPELL_ABILITY>
</Card_V2>
)";

// "Creature cards in your library get +0/+3": a static that reaches into a hidden zone.
const std::string DEEP_BANNER = ZoneBanner("TEST_DEEP_BANNER", 9204, "ZONE_LIBRARY", "0, 3");

// "Creature cards in your hand get +0/+3".
const std::string HAND_BANNER = ZoneBanner("TEST_HAND_BANNER", 9205, "ZONE_HAND", "0, 3");

// "Creature cards in your graveyard get +0/+3".
const std::string GRAVE_BANNER = ZoneBanner("TEST_GRAVE_BANNER", 9206, "ZONE_GRAVEYARD", "0, 3");

// "Enchanted creature has 'This creature gets +2/+0'": the aura gives its host a static ability
// (in layer 6) that works in a later layer of the same pass.
const char* const WAR_MARK = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_WAR_MARK"/><TITLE/><ORRERYID value="9207"/>
  <TYPE metaname="Enchantment"/><SUB_TYPE metaname="Aura"/>
  <STATIC_ABILITY>
    <CONTINUOUS_ACTION layer="6">
      local host = EffectSource():GetParent()
      if host ~= nil then host:GetCurrentCharacteristics():GrantAbility(7) end
    </CONTINUOUS_ACTION>
  </STATIC_ABILITY>
  <STATIC_ABILITY resource_id="7">
    <CONTINUOUS_ACTION layer="7c">
      AddPowerToughness(EffectSource(), 2, 0)
    </CONTINUOUS_ACTION>
  </STATIC_ABILITY>
</Card_V2>
)";

// "Creatures you control get +1/+0", by a roll of a die with one face: the static draws a
// random number on every pass.
const std::string DICE_BANNER = ZoneBanner("TEST_DICE_BANNER", 9208, "ZONE_BATTLEFIELD", "Duel():RandomNumberBetween(1, 1), 0");

const char* const BOARD = R"(
battlefield ash   stag    card=THORNVEIL_STAG
battlefield ash   banner  card=TEST_BANNER
hand        ash   stone   card=TEST_STONEFORM
battlefield brine wolf    card=THORNVEIL_STAG
hand        ash   rally   card=TEST_RALLY
hand        ash   calf    card=THORNVEIL_STAG
hand        brine pup     card=THORNVEIL_STAG
hand        ash   deep    card=TEST_DEEP_BANNER
hand        brine mark    card=TEST_WAR_MARK
)";

class EffectLayersTest : public duel_test::CastingFixture {
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        for (const auto& [name, text] : {std::pair{"TEST_BANNER", BANNER.c_str()}, std::pair{"TEST_STONEFORM", STONEFORM},
                                         std::pair{"TEST_RALLY", RALLY}, std::pair{"TEST_DEEP_BANNER", DEEP_BANNER.c_str()},
                                         std::pair{"TEST_WAR_MARK", WAR_MARK}})
            ASSERT_NE(duel_test::LoadTestCard(name, text), nullptr) << name;
        ASSERT_TRUE(Board(BOARD));
        // An Aura reaches the battlefield only attached to something.
        Get("stone")->AttachTo(Get("stag"));
        Get("stone")->PutOntoBattlefield(ash);
        PerformQueuedZoneMoves(*duel);
        ASSERT_EQ(Get("stone")->GetZone(), ZONE_BATTLEFIELD);
        ASSERT_EQ(Get("stone")->GetParentObject(), Get("stag"));
    }
    void TearDown() override
    {
        duel->GetTemporaryEffects().Clear();
        CastingFixture::TearDown();
    }
    std::pair<int32_t, int32_t> PowerToughness(const char* label)
    {
        const CCardCharacteristics& c = Get(label)->GetCharacteristics();
        return {c.GetPower(), c.GetToughness()};
    }
};

// Sub-layer decides first (setting before adding, counters last); within a sub-layer a static
// ability and a temporary effect go by age, whichever kind is older.
TEST_F(EffectLayersTest, StaticsAndTemporaryEffectsApplyTogetherByLayerAndAge)
{
    enum Age { NONE,
               OLDER,
               NEWER };
    struct Case {
        const char* what;
        int32_t kind; // of the temporary effect
        int32_t power, toughness;
        Age age; // of the temporary effect against the aura's static
        int32_t counters;
        std::pair<int32_t, int32_t> stag;
    } cases[] = {
        {"the aura's base 0/4, then the banner's +1/+1", TEMPORARY_EFFECT_SET_PT, 0, 0, NONE, 0, {1, 5}},
        {"a newer set of 5/5 overrides the aura", TEMPORARY_EFFECT_SET_PT, 5, 5, NEWER, 0, {6, 6}},
        {"an older set of 5/5 is overridden by the aura", TEMPORARY_EFFECT_SET_PT, 5, 5, OLDER, 0, {1, 5}},
        {"an older +2/+0 still comes after every set", TEMPORARY_EFFECT_ADD_PT, 2, 0, OLDER, 0, {3, 5}},
        {"counters come after sets and changes", TEMPORARY_EFFECT_SET_PT, 5, 5, NEWER, 2, {8, 8}},
    };
    CObject* stag = Get("stag");
    const int32_t auraStamp = Get("stone")->GetZoneChangeStamp();
    ASSERT_GT(auraStamp, 1);
    const int32_t plusOne = static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        duel->GetTemporaryEffects().Clear();
        if (c.age != NONE) {
            TemporaryEffectValues values;
            values.kind = c.kind;
            values.source = stag;
            values.player = ash;
            values.affectedObject = stag;
            values.value2 = c.power;
            values.value3 = c.toughness;
            values.id = c.age == OLDER ? 1 : auraStamp + 1000;
            ASSERT_NE(duel->GetTemporaryEffects().Add(values, nullptr, false), nullptr);
        }
        if (c.counters > stag->GetCounterCount(plusOne)) stag->AddCounters(plusOne, c.counters - stag->GetCounterCount(plusOne));
        duel->GetStateBasedActions().ReevaluateContinuousEffects();
        EXPECT_EQ(PowerToughness("stag"), c.stag);
        EXPECT_EQ(PowerToughness("wolf"), (std::pair{2, 2})) << "the banner works for its controller only";
    }
}

// The banner finds what it works on when its layer comes: a creature that arrives counts at the
// next pass, and one that leaves stops counting.
TEST_F(EffectLayersTest, AStaticFindsItsObjectsEachPass)
{
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("stag"), (std::pair{1, 5}));
    Get("stone")->Detach();
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("stag"), (std::pair{3, 3})) << "off its host the aura sets nothing";
    Get("banner")->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("stag"), (std::pair{2, 2})) << "a static of the graveyard does nothing";
}

// A static ability given in one layer works in the later layers of the same pass, on an object
// that had none when the pass began (the pass looks again for objects with statics after a layer
// where something applied), and goes when its giver does.
TEST_F(EffectLayersTest, AStaticGivenInOneLayerWorksInTheLaterLayersOfThatPass)
{
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    ASSERT_EQ(PowerToughness("wolf"), (std::pair{2, 2}));
    ASSERT_EQ(Get("wolf")->GetCharacteristics().GetStaticLayers(), 0u);
    Get("mark")->AttachTo(Get("wolf"));
    Get("mark")->PutOntoBattlefield(brine);
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(Get("mark")->GetParentObject(), Get("wolf"));
    for (int pass = 0; pass < 2; ++pass) {
        duel->GetStateBasedActions().ReevaluateContinuousEffects();
        EXPECT_EQ(PowerToughness("wolf"), (std::pair{4, 2})) << "pass " << pass;
    }
    Get("mark")->Detach();
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("wolf"), (std::pair{2, 2})) << "off its host the aura gives nothing";
}

// The pass leaves out the library cards it left as printed while nothing touched them since, yet
// every card reads right: one an effect finds in the library is changed at once (as a reveal
// would show it), and one that moves in or out (drawn, put back) is evaluated where it lands.
TEST_F(EffectLayersTest, LibraryCardsLeftOutOfThePassStillReadRight)
{
    CStateBasedActions& pass = duel->GetStateBasedActions();
    CObject* calf = Get("calf");
    calf->PutOntoBattlefield(ash);
    PerformQueuedZoneMoves(*duel);
    pass.ReevaluateContinuousEffects();
    ASSERT_EQ(PowerToughness("calf"), (std::pair{3, 3})) << "the banner's +1/+1 on the battlefield";
    struct Step {
        const char* what;
        const char* move; // "library", "hand", "deep" (the deep banner onto the battlefield), "deep off"
        std::pair<int32_t, int32_t> calf;
        bool leftOut; // the calf is a library card the pass passes over from now on
    } steps[] = {
        {"put into the library it is printed again", "library", {2, 2}, true},
        {"and stays so, passed over", "", {2, 2}, true},
        {"the deep banner finds it there", "deep", {2, 5}, false},
        {"and keeps finding it", "", {2, 5}, false},
        {"drawn, it leaves the deep banner's reach", "hand", {2, 2}, false},
        {"put back, the deep banner finds it again", "library", {2, 5}, false},
        {"the deep banner gone, it is printed", "deep off", {2, 2}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string move = step.move;
        if (move == "library") calf->PutInLibrary(ash, 0);
        if (move == "hand") calf->PutInHand();
        if (move == "deep") Get("deep")->PutOntoBattlefield(ash);
        if (move == "deep off") Get("deep")->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        pass.ReevaluateContinuousEffects();
        pass.ReevaluateContinuousEffects();
        EXPECT_EQ(PowerToughness("calf"), step.calf);
        EXPECT_EQ(calf->GetController(), ash);
        EXPECT_EQ(calf->GetSettledStamp() == calf->GetZoneChangeStamp(), step.leftOut);
    }
}

class EffectLayersInACopyTest : public EffectLayersTest {
protected:
    void SetUp() override
    {
        EffectLayersTest::SetUp();
        if (HasFatalFailure()) return;
        // The same board in a search copy, which takes the next script state.
        copyContext = &context;
        StartDuel(duel_test::TwoPlayerConfig());
        if (HasFatalFailure()) return;
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
        ASSERT_NE(duel_test::LoadTestCard("TEST_HAND_BANNER", HAND_BANNER), nullptr);
        ASSERT_NE(duel_test::LoadTestCard("TEST_GRAVE_BANNER", GRAVE_BANNER), nullptr);
        ASSERT_TRUE(Board(BOARD));
    }
    int32_t context = 1;
};

// A search copy's pass leaves out the printed cards in hands and graveyards too while nothing
// touched them since, and every card still reads right: one an effect finds there is changed at
// once, and one that moves is evaluated where it lands.
TEST_F(EffectLayersInACopyTest, HandAndGraveyardCardsLeftOutOfThePassStillReadRight)
{
    ASSERT_FALSE(duel->IsMainDuel());
    CStateBasedActions& pass = duel->GetStateBasedActions();
    CObject* calf = Get("calf");
    duel_test::BoardBuilder more(*duel);
    ASSERT_TRUE(more.Build("graveyard ash hand_banner card=TEST_HAND_BANNER\n"
                           "exile ash grave_banner card=TEST_GRAVE_BANNER\n"));
    CObject* banner = more.Get("hand_banner");
    CObject* graveBanner = more.Get("grave_banner");
    struct Step {
        const char* what;
        const char* move; // "banner" (the hand banner onto the battlefield) or "banner off", the same
                          // with "grave banner"; "graveyard", "hand": the calf's moves
        std::pair<int32_t, int32_t> calf;
        bool leftOut;
    } steps[] = {
        {"in the hand it is printed, passed over", "", {2, 2}, true},
        {"the hand banner finds it there", "banner", {2, 5}, false},
        {"and keeps finding it", "", {2, 5}, false},
        {"put into the graveyard, it leaves the banner's reach and is printed there", "graveyard", {2, 2}, true},
        {"the graveyard banner finds it there", "grave banner", {2, 5}, false},
        {"and keeps finding it", "", {2, 5}, false},
        {"the graveyard banner gone, it is printed again", "grave banner off", {2, 2}, true},
        {"back in the hand, the hand banner finds it again", "hand", {2, 5}, false},
        {"the banner gone, it is printed", "banner off", {2, 2}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string move = step.move;
        if (move == "banner") banner->PutOntoBattlefield(ash);
        if (move == "banner off") banner->PutInGraveyard();
        if (move == "grave banner") graveBanner->PutOntoBattlefield(ash);
        if (move == "grave banner off") graveBanner->Exile();
        if (move == "graveyard") calf->PutInGraveyard();
        if (move == "hand") calf->PutInHand();
        PerformQueuedZoneMoves(*duel);
        pass.ReevaluateContinuousEffects();
        pass.ReevaluateContinuousEffects();
        EXPECT_EQ(PowerToughness("calf"), step.calf);
        EXPECT_EQ(calf->GetController(), ash);
        EXPECT_EQ(calf->GetSettledStamp() == calf->GetZoneChangeStamp(), step.leftOut);
    }
    // Brine's card in hand is left out as printed all along.
    EXPECT_EQ(Get("pup")->GetSettledStamp(), Get("pup")->GetZoneChangeStamp());
}

// A line's run after walks back takes the last walk's end pass for its own only when that pass
// is the last one, came after the walks began, read nothing but the position (no random draw, no
// look at the history, whose undone records it still saw) and no zone change waits; every case
// leaves the characteristics a fresh pass makes of the position.
TEST_F(EffectLayersInACopyTest, ARunAfterAWalkPassesAgainUnlessTheWalksPassIsProvablyTheSame)
{
    ASSERT_NE(duel_test::LoadTestCard("TEST_DICE_BANNER", DICE_BANNER), nullptr);
    CStateBasedActions& pass = duel->GetStateBasedActions();
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CTurnStructure& turn = duel->GetTurnStructure();
    struct Case {
        const char* what;
        bool dice;        // the dice banner on the battlefield at the position walked to
        bool steps;       // the history walked over holds step changes (which ask for a pass)
        bool passBetween; // a pass runs after the walk
        bool sinceAfter;  // the run's count of passes is taken after the walk
        bool passes;      // the run passes again
    } cases[] = {
        {"the walk's end pass stands", false, true, false, false, false},
        {"a walk over no step change ends with no pass", false, false, false, false, true},
        {"a pass ran after the walk", false, true, true, false, true},
        {"the walk came before the run's count", false, true, false, true, true},
        {"the walk's pass drew a random number", true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        duel_test::BoardBuilder more(*duel);
        ASSERT_TRUE(more.Build(c.dice ? "battlefield ash dice card=TEST_DICE_BANNER\n" : "hand ash dice card=TEST_DICE_BANNER\n"));
        PerformQueuedZoneMoves(*duel);
        pass.ReevaluateContinuousEffects();
        const std::pair<int32_t, int32_t> stag = {c.dice ? 4 : 3, 3};
        ASSERT_EQ(PowerToughness("stag"), stag);
        const int32_t start = undo.GetRecordCount();

        // On through the combat steps (on the way back each asks for a pass), the banner gone.
        if (c.steps)
            for (TurnStep step : {STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, STEP_END_OF_COMBAT, STEP_MAIN_2}) turn.EnterStep(step);
        Get("banner")->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        pass.ReevaluateContinuousEffects();
        ASSERT_EQ(PowerToughness("stag").second, 2);

        uint64_t since = pass.GetPassCount();
        ASSERT_TRUE(duel->UndoToPosition(start));
        if (c.passBetween) pass.ReevaluateContinuousEffects();
        if (c.sinceAfter) since = pass.GetPassCount();
        const uint64_t before = pass.GetPassCount();
        pass.ReevaluateAfterWalk(since);
        EXPECT_EQ(pass.GetPassCount() != before, c.passes);
        EXPECT_EQ(PowerToughness("stag"), stag);
        pass.ReevaluateContinuousEffects();
        EXPECT_EQ(PowerToughness("stag"), stag) << "what a fresh pass makes of the position";

        // The next case starts from the main phase again with the dice banner gone.
        if (c.steps) turn.EnterStep(STEP_MAIN_1);
        more.Get("dice")->Exile();
        PerformQueuedZoneMoves(*duel);
        pass.ReevaluateContinuousEffects();
    }
}

// A card knows the layers its static abilities work in, so the pass walks only the objects that
// have a static in the layer at hand; a spell's continuous actions are not a static's.
TEST_F(EffectLayersTest, CardsKnowTheLayersOfTheirStatics)
{
    struct Case {
        const wchar_t* card;
        uint32_t layers;
    } cases[] = {{L"TEST_BANNER", 1u << 7}, {L"TEST_STONEFORM", 1u << 7}, {L"TEST_RALLY", 0}, {L"THORNVEIL_STAG", 0}};
    for (const Case& c : cases) {
        CardSpecPtr spec = CDataLoader::Instance()->FindLoadedCard(c.card);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->GetCharacteristics().GetStaticLayers(), c.layers) << c.card;
    }
    EXPECT_EQ(Get("banner")->GetCharacteristics().GetStaticLayers(), 1u << 7) << "an object's come from its card";
}

// The pass runs the banner's FILTER in the banner's working filter. A target filter the banner
// is building there at the time (an activation of its own asking for targets) is the same after
// the pass, its evaluated candidates included, and the static still finds its creatures.
TEST_F(EffectLayersTest, AStaticsFilterLeavesItsSourcesWorkingFilterAlone)
{
    CFilter& working = Get("banner")->GetFilter();
    working.Clear();
    working.SetZone(ZONE_BATTLEFIELD, brine);
    working.SetCheckTargeting(true);
    working.EvaluateObjects(Get("banner"), ash, nullptr);
    const std::vector<CObject*> candidates = working.GetEvaluatedObjects();
    ASSERT_EQ(candidates, (std::vector<CObject*>{Get("wolf")}));
    const CFilter before(working);

    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("stag"), (std::pair{1, 5})) << "the banner's static still applies";
    EXPECT_TRUE(working.Equals(before));
    EXPECT_EQ(working.GetZonePlayer(), brine);
    EXPECT_TRUE(working.IsRootEmpty());
    EXPECT_EQ(working.GetEvaluatedObjects(), candidates);
}

// An aura whose continuous action is the given script (for the shortcut's test below).
std::string Mantle(const char* filename, int orreryId, const char* script)
{
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text=")") +
           filename + R"("/><TITLE/><ORRERYID value=")" + std::to_string(orreryId) + R"("/>
  <TYPE metaname="Enchantment"/><SUB_TYPE metaname="Aura"/>
  <STATIC_ABILITY>
    <CONTINUOUS_ACTION layer="7c">)" +
           script + R"(</CONTINUOUS_ACTION>
  </STATIC_ABILITY>
</Card_V2>
)";
}

// An action that only adds to its host's or its own power and toughness is carried out by the
// duel without the interpreter; each reads as the same action written so that it runs as a
// script (a comment after it): on its host, off it, on itself, and a zero amount left alone.
TEST_F(EffectLayersTest, APowerToughnessShortcutDoesWhatItsScriptDoes)
{
    struct Case {
        const char* what;
        const char* shortcut;
        const char* script;
        bool attached;
        std::pair<int32_t, int32_t> wolf, aura;
    } cases[] = {
        {"on its host", "AddPowerToughness(EffectSource():GetParent(), 1, 2)", "AddPowerToughness(EffectSource():GetParent(), 1, 2) -- as a script", true, {3, 4}, {0, 0}},
        {"a loss on its host", "\n  AddPowerToughness( EffectSource() : GetParent() , -2 , 0 );\n", "AddPowerToughness(EffectSource():GetParent(), -2, 0) -- as a script", true, {0, 2}, {0, 0}},
        {"off any host", "AddPowerToughness(EffectSource():GetParent(), 1, 2)", "AddPowerToughness(EffectSource():GetParent(), 1, 2) -- as a script", false, {2, 2}, {0, 0}},
        {"on itself", "AddPowerToughness(EffectSource(), 0, 3)", "AddPowerToughness(EffectSource(), 0, 3) -- as a script", true, {2, 2}, {0, 3}},
    };
    int orrery = 9300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const char* text : {c.shortcut, c.script}) {
            const std::string name = "TEST_MANTLE_" + std::to_string(orrery);
            ASSERT_NE(duel_test::LoadTestCard(name.c_str(), Mantle(name.c_str(), orrery, text)), nullptr);
            ++orrery;
            duel_test::BoardBuilder more(*duel);
            ASSERT_TRUE(more.Build("hand ash mantle card=" + name + "\n"));
            CObject* mantle = more.Get("mantle");
            // An Aura enters only attached; one off its host is taken off after.
            mantle->AttachTo(Get("wolf"));
            mantle->PutOntoBattlefield(ash);
            PerformQueuedZoneMoves(*duel);
            if (!c.attached) mantle->Detach();
            ASSERT_EQ(mantle->GetZone(), ZONE_BATTLEFIELD);
            const int32_t failures = duel->GetScriptFailureCount();
            for (int pass = 0; pass < 2; ++pass) {
                duel->GetStateBasedActions().ReevaluateContinuousEffects();
                const CCardCharacteristics& aura = mantle->GetCharacteristics();
                EXPECT_EQ(PowerToughness("wolf"), c.wolf) << text << ", pass " << pass;
                EXPECT_EQ((std::pair{aura.GetPower(), aura.GetToughness()}), c.aura) << text << ", pass " << pass;
                seen.push_back(PowerToughness("wolf"));
            }
            EXPECT_EQ(duel->GetScriptFailureCount(), failures) << text;
            mantle->Exile();
            PerformQueuedZoneMoves(*duel);
            duel->GetStateBasedActions().ReevaluateContinuousEffects();
            EXPECT_EQ(PowerToughness("wolf"), (std::pair{2, 2})) << "gone with its aura: " << text;
        }
        EXPECT_EQ(seen[0], seen[2]);
    }
}

// A spell's temporary effects each apply their own actions: a fixed FILTER's to the objects it
// matched on resolution, a reevaluating FILTER's to what it matches at each pass, the unfiltered
// one's once. Creatures that arrive later meet only the reevaluating one.
TEST_F(EffectLayersTest, TemporaryEffectsApplyEachActionToItsOwnFilter)
{
    Get("stone")->Detach();
    CObject* rally = Get("rally");
    ASSERT_FALSE(rally->GetSpec()->GetAbilities().empty());
    CAbility* ability = rally->ObtainAbility(rally->GetSpec()->GetAbilities().front().get());
    ASSERT_NE(ability, nullptr);
    {
        CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
        chest->SetCardPtr(0, Get("wolf"));
        ActionRunState run;
        EXPECT_FALSE(ability->Resolve(rally, chest.get(), ash, run));
    }
    EXPECT_EQ(duel->GetTemporaryEffects().Count(), 3u) << "unfiltered, the stag for FILTER 0, FILTER 1 reevaluating";
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("stag"), (std::pair{3, 4})) << "banner +1/+1, FILTER 0 +1/+1, FILTER 1 -1/-0";
    EXPECT_EQ(PowerToughness("wolf"), (std::pair{1, 7})) << "FILTER 1 -1/-0, the unfiltered +0/+5";
    for (const char* label : {"calf", "pup"}) {
        Get(label)->PutOntoBattlefield(Get(label)->GetOwner());
        PerformQueuedZoneMoves(*duel);
        ASSERT_EQ(Get(label)->GetZone(), ZONE_BATTLEFIELD);
    }
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(PowerToughness("calf"), (std::pair{2, 3})) << "banner +1/+1, FILTER 1 -1/-0; FILTER 0 was fixed";
    EXPECT_EQ(PowerToughness("pup"), (std::pair{1, 2})) << "FILTER 1 finds it";
    EXPECT_EQ(PowerToughness("stag"), (std::pair{3, 4}));
    EXPECT_EQ(PowerToughness("wolf"), (std::pair{1, 7}));
}

// Crafted control-layer records over objects of the duel: the order follows the dependencies
// where they hold and the timestamps elsewhere.
class EffectDependencyTest : public duel_test::ScriptedDuelFixture {
protected:
    CObject* Card(int32_t i) { return ash->GetLibrary().at(size_t(i)); }
};

TEST_F(EffectDependencyTest, ControlLayerOrderFollowsDependencies)
{
    // Each record: its source card, what it applies to (-1 none), whether independent, its
    // timestamp and sub-layer, and a card held in its chest under a key (none when -1).
    struct Spec {
        int32_t source, appliesTo;
        bool independent;
        int32_t timestamp;
        int32_t sublayer = 0;
        int32_t chestCard = -1, chestKey = 0;
        int32_t attachedTo = -1; // the card its source is attached to
    };
    struct Case {
        const char* what;
        std::vector<Spec> records;
        std::vector<int32_t> order; // record numbers in the order they apply
    } cases[] = {
        {"no dependencies: by timestamp", {{0, -1, false, 20}, {1, -1, false, 10}}, {1, 0}},
        {"an older record waits for one that applies to its source", {{0, -1, false, 10}, {1, 0, false, 20}}, {1, 0}},
        {"an independent record does not wait", {{0, -1, true, 10}, {1, 0, false, 20}}, {0, 1}},
        {"a chest holding the source makes a dependency", {{0, -1, false, 10}, {1, -1, false, 20, 0, 0, 3}}, {1, 0}},
        {"a reserved key of the chest does not", {{0, -1, false, 10}, {1, -1, false, 20, 0, 0, -1011}}, {0, 1}},
        {"a record whose source is attached to the source goes first", {{0, -1, false, 10}, {1, -1, false, 20, 0, -1, 0, 0}}, {1, 0}},
        {"unless its action is independent", {{0, -1, false, 10}, {1, -1, true, 20, 0, -1, 0, 0}}, {0, 1}},
        {"each on the other's source: the loop is broken, timestamps decide", {{0, 1, false, 20}, {1, 0, false, 10}}, {1, 0}},
        {"a loop of three is broken, a record outside it keeps its dependency",
         {{0, 1, false, 10}, {1, 2, false, 20}, {2, 0, false, 30}, {3, -1, false, 5}, {4, 3, false, 40}},
         {0, 1, 2, 4, 3}},
        {"a chain applies from its end", {{0, -1, false, 10}, {1, 0, false, 20}, {2, 1, false, 30}}, {2, 1, 0}},
        {"sub-layers come before dependencies", {{0, -1, false, 10, 1}, {1, 0, false, 20, 2}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEffectRecords records(*duel);
        std::vector<CDataChestRef> chests;
        for (size_t i = 0; i < c.records.size(); ++i) {
            const Spec& spec = c.records[i];
            EffectRecord record;
            record.kind = EFFECT_RECORD_TEMPORARY; // no effect: nothing is applied
            record.layer = LAYER_CONTROL;
            record.sublayer = spec.sublayer;
            record.source = Card(spec.source);
            record.object = spec.appliesTo >= 0 ? Card(spec.appliesTo) : nullptr;
            record.independent = spec.independent;
            record.timestamp = spec.timestamp;
            if (spec.attachedTo >= 0) Card(spec.source)->AttachTo(Card(spec.attachedTo));
            if (spec.chestCard >= 0) {
                record.chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
                record.chest->SetCardPtr(spec.chestKey, Card(spec.chestCard), true);
            }
            records.Add(std::move(record));
        }
        records.FindDependencies();
        records.RemoveDependencyLoops();
        records.Sort();
        std::vector<int32_t> order;
        for (const EffectRecord& record : records.Get()) {
            for (size_t i = 0; i < c.records.size(); ++i)
                if (record.source == Card(c.records[i].source)) order.push_back(static_cast<int32_t>(i));
        }
        EXPECT_EQ(order, c.order);
        records.Apply(nullptr);
        for (const Spec& spec : c.records)
            if (spec.attachedTo >= 0) Card(spec.source)->Detach();
    }
}

} // namespace
