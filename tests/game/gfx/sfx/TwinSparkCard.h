#pragma once
// Twin Spark ("TEST_TWIN_SPARK"), a card of the tests alone (none of our set has a spell of two
// targets): an instant for {R} that chooses two target creatures and deals 1 damage to the
// first. Its card definition as a card file of the data holds it, with our English texts.

namespace gfx_test {

inline constexpr const char* kTwinSparkCard = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2 version="1" ExportVersion="1">
  <FILENAME text="TEST_TWIN_SPARK"/>
  <CARDNAME text="TEST_TWIN_SPARK"/>
  <TITLE><LOCALISED_TEXT LanguageCode="en-US"><![CDATA[Twin Spark]]></LOCALISED_TEXT></TITLE>
  <TYPELINE><LOCALISED_TEXT LanguageCode="en-US"><![CDATA[Instant]]></LOCALISED_TEXT></TYPELINE>
  <ORRERYID value="7191"/>
  <ARTID value="7088"/>
  <COLLECTORNUMBER value="191"/>
  <RARITY metaname="C"/>
  <FRAMECOLOUR name="R"/>
  <CASTING_COST cost="{R}"/>
  <TYPE metaname="Instant"/>
  <SPELL_ABILITY>
    <LOCALISED_TEXT LanguageCode="en-US"><![CDATA[Choose two target creatures. Twin Spark deals 1 damage to the first.]]></LOCALISED_TEXT>
    <TARGET_DEFINITION id="0"><![CDATA[
      local f = EffectSource():GetFilter()
      f:Clear()
      f:SetZone(ZONE_BATTLEFIELD)
      f:Add(FE_TYPE, OP_EQUALS, CARD_TYPE_CREATURE)
    ]]></TARGET_DEFINITION>
    <TARGET definition="0" compartment="0" count="2"/>
    <RESOLUTION_TIME_ACTION><![CDATA[
      DealDamageToFirstTarget(0, 1)
    ]]></RESOLUTION_TIME_ACTION>
    <AI_SIMPLIFIED_TARGETING compartment="0" hint="HINT_ENEMY"/>
  </SPELL_ABILITY>
  <AI_BASE_SCORE zone="ZONE_HAND" score="150"/>
</Card_V2>
)";

} // namespace gfx_test
