// Attachments on a headless board with the card scripts running: which attachment may sit on
// which object or player (an Aura's enchant restriction read from its spell's attach
// definition), the attach operations doing nothing when it may not, the restriction built once
// per ability and controller, an attachment that became illegal coming off in the state-based
// actions (an Aura then going to the graveyard), and the two script methods that load a target
// definition into an object's working filter.
#include "rules/duel/CastingFixture.h"
#include "rules/duel/TestCard.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaStack.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Filter.h"

namespace {

using namespace VOR;

// An Aura that enchants players only, with an ability whose scripts load target definitions.
const char* const OATHBRAND = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_OATHBRAND"/><TITLE/><ORRERYID value="9110"/>
  <TYPE metaname="Enchantment"/><SUB_TYPE metaname="Aura"/>
  <SPELL_ABILITY attach_definition="3">
    <TARGET_DEFINITION id="3">
      local f = EffectSource():GetFilter()
      f:Clear()
      f:SetFilterType(FILTER_TYPE_PLAYERS)
    </TARGET_DEFINITION>
  </SPELL_ABILITY>
  <ACTIVATED_ABILITY>
    <TARGET_DEFINITION id="4">
      local f = EffectSource():GetFilter()
      f:Clear()
      f:SetZone(ZONE_BATTLEFIELD)
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_ARTIFACT)
    </TARGET_DEFINITION>
    <RESOLUTION_TIME_ACTION>
      local loaded = EffectSource():LoadTargetDefinition(4)
      EffectDC():Set_Int(1, loaded ~= nil and loaded:Count() or -1)
      EffectDC():Set_Int(2, EffectSource():LoadTargetDefinition(9) == nil and 1 or 0)
      EffectDC():Set_Int(3, EffectSource():LoadTargetDefinitionFromDC(EffectDC()):Count())
      EffectSource():GetFilter():Clear()
      EffectSource():GetFilter():SetFilterType(FILTER_TYPE_PLAYERS)
      EffectDC():Set_Int(4, EffectSource():LoadTargetDefinitionFromDC(nil):Count())
    </RESOLUTION_TIME_ACTION>
  </ACTIVATED_ABILITY>
</Card_V2>
)";

// "Enchant creature you control"; every run of the restriction is counted in a script global.
const char* const TETHER = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_TETHER"/><TITLE/><ORRERYID value="9111"/>
  <TYPE metaname="Enchantment"/><SUB_TYPE metaname="Aura"/>
  <SPELL_ABILITY attach_definition="0">
    <TARGET_DEFINITION id="0">
      PROBE.tether_runs = (PROBE.tether_runs or 0) + 1
      local f = EffectSource():GetFilter()
      f:Clear()
      f:SetZone(ZONE_BATTLEFIELD, EffectController())
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)
    </TARGET_DEFINITION>
  </SPELL_ABILITY>
</Card_V2>
)";

const char* const BOARD = R"(
battlefield ash   maul    card=IRONBOUND_MAUL
hand        ash   mantle  card=WARDENS_MANTLE
hand        ash   brand   card=TEST_OATHBRAND
hand        ash   tether  card=TEST_TETHER
battlefield ash   fort    types=artifact subtypes=2
battlefield ash   bear    types=creature power=2 toughness=2
battlefield brine wolf    types=creature power=2 toughness=2
battlefield ash   land    card=FOREST
battlefield ash   plain   types=artifact subtypes=none
battlefield ash   relic   types=artifact
graveyard   brine dead    types=creature power=1 toughness=1
)";

class AttachmentTest : public duel_test::CastingFixture {
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        RunCount(); // makes the table the tether's script counts in
        for (const auto& [name, text] : {std::pair{"TEST_OATHBRAND", OATHBRAND}, std::pair{"TEST_TETHER", TETHER}})
            ASSERT_NE(duel_test::LoadTestCard(name, text), nullptr) << name;
        ASSERT_TRUE(Board(BOARD));
        // An Aura reaches the battlefield only attached to something.
        for (const auto& [aura, host] : {std::pair{"mantle", "bear"}, std::pair{"brand", ""}, std::pair{"tether", "bear"}}) {
            CObject* object = Get(aura);
            if (*host) object->AttachTo(Get(host));
            else object->AttachToPlayerParent(brine);
            object->PutOntoBattlefield(ash);
            PerformQueuedZoneMoves(*duel);
            ASSERT_EQ(object->GetZone(), ZONE_BATTLEFIELD);
            object->Detach();
        }
    }
    // What the tether's restriction script counted so far.
    int32_t RunCount()
    {
        // The card's script counts in a table of the shared globals (its own globals are its own).
        lua_State* L = duel->GetScriptState()->Thread();
        lua_getglobal(L, "PROBE");
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setglobal(L, "PROBE");
        }
        lua_getfield(L, -1, "tether_runs");
        const int32_t runs = static_cast<int32_t>(lua_tointeger(L, -1));
        lua_pop(L, 2);
        return runs;
    }
};

TEST_F(AttachmentTest, WhatMayBeAttachedToWhat)
{
    struct Case {
        const char* attachment;
        const char* target; // an object label, "ash" or "brine" for a player
        bool legal;
    };
    const Case cases[] = {
        {"maul", "bear", true},
        {"maul", "land", false},
        {"maul", "dead", false},
        {"maul", "maul", false},
        {"maul", "brine", false},
        {"fort", "land", true},
        {"fort", "bear", false},
        {"fort", "ash", false},
        {"mantle", "bear", true},
        {"mantle", "wolf", true},
        {"mantle", "land", false}, // enchant creature
        {"mantle", "relic", false},
        {"mantle", "dead", false},
        {"mantle", "brine", false},
        {"brand", "brine", true},
        {"brand", "ash", true},
        {"brand", "bear", false}, // enchant player
        {"tether", "bear", true},
        {"tether", "wolf", false}, // enchant creature you control
        {"tether", "ash", false},
        {"plain", "bear", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attachment) + " on " + c.target);
        CObject* attachment = Get(c.attachment);
        const bool toPlayer = std::string(c.target) == "ash" || std::string(c.target) == "brine";
        CObject* target = toPlayer ? nullptr : Get(c.target);
        CPlayer* player = toPlayer ? (std::string(c.target) == "ash" ? ash : brine) : nullptr;
        EXPECT_EQ(attachment->CanBeAttachedTo(target, player), c.legal);
        if (target) attachment->AttachWhenLegal(target);
        else attachment->AttachToPlayerWhenLegal(player);
        EXPECT_EQ(attachment->GetParentObject() == target && attachment->GetParentPlayer() == player, c.legal);
        attachment->Detach();
    }
    EXPECT_FALSE(Get("maul")->CanBeAttachedTo(nullptr, nullptr));
}

TEST_F(AttachmentTest, TheRestrictionIsBuiltOncePerAbilityAndController)
{
    CObject* tether = Get("tether");
    CObject* bear = Get("bear");
    CObject* wolf = Get("wolf");
    const int32_t before = RunCount();
    EXPECT_TRUE(tether->CanBeAttachedTo(bear, nullptr));
    EXPECT_FALSE(tether->CanBeAttachedTo(wolf, nullptr));
    EXPECT_EQ(RunCount(), before + 1) << "the second ask reads the kept restriction";

    // The working filter, reset, ends up holding the kept restriction.
    tether->GetFilter().SetFilterType(FILTER_TYPE_PLAYERS);
    tether->PrepareAttachFilter(true);
    EXPECT_EQ(tether->GetFilter().GetFilterType(), FILTER_TYPE_OBJECTS);
    EXPECT_EQ(tether->GetFilter().GetZonePlayer(), ash);
    EXPECT_EQ(RunCount(), before + 1);

    // Under Brine's control "you control" means Brine.
    tether->GetCharacteristics().SetController(brine);
    EXPECT_TRUE(tether->CanBeAttachedTo(wolf, nullptr));
    EXPECT_FALSE(tether->CanBeAttachedTo(bear, nullptr));
    EXPECT_EQ(RunCount(), before + 2);
}

TEST_F(AttachmentTest, AnAttachmentThatBecameIllegalComesOffAndAnAuraGoesToTheGraveyard)
{
    CObject* bear = Get("bear");
    CObject* maul = Get("maul");
    CObject* mantle = Get("mantle");
    CObject* brand = Get("brand");
    maul->AttachWhenLegal(bear);
    mantle->AttachWhenLegal(bear);
    brand->AttachToPlayerWhenLegal(brine);
    ASSERT_EQ(maul->GetParentObject(), bear);
    ASSERT_EQ(mantle->GetParentObject(), bear);
    ASSERT_EQ(brand->GetParentPlayer(), brine);
    duel->GetStateBasedActions().CheckStateBasedActions();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(mantle->GetParentObject(), bear) << "legal attachments stay";
    ASSERT_EQ(brand->GetParentPlayer(), brine);

    // The bear stops being a creature: neither Equipment nor an "enchant creature" Aura may sit
    // on it any more; Brine gains protection from the brand.
    CCardType* types = bear->GetCharacteristics().GetWritableCardType();
    types->Clear();
    types->AddType(CARD_TYPE_ARTIFACT);
    brine->AddProtectionShield();
    ASSERT_TRUE(brine->IsProtectedFrom(brand));
    for (int pass = 0; pass < 3; ++pass) {
        duel->GetStateBasedActions().CheckStateBasedActions();
        PerformQueuedZoneMoves(*duel);
    }
    EXPECT_EQ(maul->GetParentObject(), nullptr);
    EXPECT_EQ(maul->GetZone(), ZONE_BATTLEFIELD) << "Equipment stays, unattached";
    EXPECT_EQ(mantle->GetParentObject(), nullptr);
    EXPECT_EQ(mantle->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(brand->GetParentPlayer(), nullptr);
    EXPECT_EQ(brand->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(bear->GetZone(), ZONE_BATTLEFIELD);
}

// The script methods: a target definition of the running ability fills the object's working
// filter (nil for one the ability lacks); a chest's target definition does the same, and nil or
// a chest without one leaves the filter as it is.
TEST_F(AttachmentTest, ScriptsLoadTargetDefinitionsIntoTheWorkingFilter)
{
    CObject* brand = Get("brand");
    const CAbility* ability = brand->GetAbilitySet().FindByIndex(1);
    ASSERT_NE(ability, nullptr);
    CDataChestRef chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(0));
    chest->AttachTargetDefinition(const_cast<CAbility*>(ability), 4);
    ability->RunAction(ability->GetActions(1).at(0).script, ash, chest.get());
    EXPECT_EQ(chest->GetInt(1), 4) << "the four artifacts on the battlefield";
    EXPECT_EQ(chest->GetInt(2), 1) << "no definition 9";
    EXPECT_EQ(chest->GetInt(3), 4);
    EXPECT_EQ(chest->GetInt(4), 2) << "nil keeps the filter: the two players";
}

} // namespace
