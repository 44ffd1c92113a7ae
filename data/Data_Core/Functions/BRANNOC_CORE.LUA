-- Constants and helpers shared by the card scripts of the Brannoc data sets.
--
-- The rules engine defines no script constants of its own: zone, step, colour, card type,
-- characteristic, badge and filter numbers are the engine's fixed numbering, published here
-- under the names the card files use for the same keywords (ZONE_BATTLEFIELD in an attribute and
-- in a script mean the same zone). The keyword test of the rules (ScriptKeywords) checks every
-- ZONE_, STEP_, COLOUR_, BADGE_ and CHARACTERISTIC_ value below against the engine's tables.
--
-- The loader runs this file once in every script state, before any card chunk runs, so it must
-- only define globals: no duel exists yet when it runs.

-- ---- zones (active_zone, from_zone, to_zone, filters) -------------------------------------
ZONE_ANY                     = 0
ZONE_BATTLEFIELD             = 1
ZONE_EXILE                   = 2
ZONE_LIBRARY                 = 3
ZONE_GRAVEYARD               = 4
ZONE_HAND                    = 5
ZONE_STACK                   = 6
ZONE_COMMAND_PLANE_DECK      = 8
ZONE_COMMAND_PLANE_ACTIVE    = 9
ZONE_COMMAND_GENERAL         = 10
ZONE_TRANSITION              = 11
ZONE_PLAYER                  = 13
ZONE_BATTLEFIELD_AND_PLAYERS = 14
ZONE_DEFAULT                 = 15

-- ---- steps (Duel():GetStep()) -------------------------------------------------------------
STEP_UNTAP             = 0
STEP_UPKEEP            = 1
STEP_DRAW              = 2
STEP_MAIN_1            = 3
STEP_BEGIN_COMBAT      = 4
STEP_DECLARE_ATTACKERS = 5
STEP_DECLARE_BLOCKERS  = 6
STEP_COMBAT_DAMAGE     = 7
STEP_END_OF_COMBAT     = 8
STEP_MAIN_2            = 9
STEP_END_OF_TURN       = 10
STEP_CLEANUP           = 11

-- ---- colours (colour numbers; the mana slots 1 to 5 use the same numbers) ----------------
COLOUR_COLOURLESS = 0
COLOUR_WHITE      = 1
COLOUR_BLUE       = 2
COLOUR_BLACK      = 3
COLOUR_RED        = 4
COLOUR_GREEN      = 5

-- ---- card types and supertypes (the line order of Specs/Card_Types.txt and SuperTypes.txt) ---
CARD_TYPE_ARTIFACT    = 0
CARD_TYPE_CREATURE    = 1
CARD_TYPE_ENCHANTMENT = 2
CARD_TYPE_INSTANT     = 3
CARD_TYPE_LAND        = 4
CARD_TYPE_STARWARDEN  = 5
CARD_TYPE_SORCERY     = 6
CARD_TYPE_TRIBAL      = 7
CARD_TYPE_PLANE       = 8
CARD_TYPE_PHENOMENON  = 9

SUPERTYPE_BASIC     = 0
SUPERTYPE_LEGENDARY = 1

-- ---- characteristics (INTRINSIC characteristic="..."; 45 and 46 have no name) -------------
CHARACTERISTIC_DEATHTOUCH = 0
CHARACTERISTIC_DEFENDER = 1
CHARACTERISTIC_DOUBLE_STRIKE = 2
CHARACTERISTIC_FIRST_STRIKE = 3
CHARACTERISTIC_FLASH = 4
CHARACTERISTIC_FLYING = 5
CHARACTERISTIC_HASTE = 6
CHARACTERISTIC_HEXPROOF = 7
CHARACTERISTIC_INTIMIDATE = 8
CHARACTERISTIC_PLAINSWALK = 9
CHARACTERISTIC_ISLANDWALK = 10
CHARACTERISTIC_SWAMPWALK = 11
CHARACTERISTIC_MOUNTAINWALK = 12
CHARACTERISTIC_FORESTWALK = 13
CHARACTERISTIC_LIFELINK = 14
CHARACTERISTIC_REACH = 15
CHARACTERISTIC_SHROUD = 16
CHARACTERISTIC_TRAMPLE = 17
CHARACTERISTIC_VIGILANCE = 18
CHARACTERISTIC_FLANKING = 19
CHARACTERISTIC_PHASING = 20
CHARACTERISTIC_CHANGELING = 21
CHARACTERISTIC_SHADOW = 22
CHARACTERISTIC_FEAR = 23
CHARACTERISTIC_ANNIHILATOR = 24
CHARACTERISTIC_BATTLE_CRY = 25
CHARACTERISTIC_FADING = 26
CHARACTERISTIC_TOTEM_ARMOUR = 27
CHARACTERISTIC_INFECT = 28
CHARACTERISTIC_WITHER = 29
CHARACTERISTIC_INDESTRUCTIBLE = 30
CHARACTERISTIC_UNBLOCKABLE = 31
CHARACTERISTIC_MUST_ATTACK = 32
CHARACTERISTIC_MUST_ATTACK_EACH_TURN = 33
CHARACTERISTIC_MUST_BLOCK = 34
CHARACTERISTIC_CANT_ATTACK = 35
CHARACTERISTIC_CANT_BLOCK = 36
CHARACTERISTIC_CAN_BLOCK_IF_TAPPED = 37
CHARACTERISTIC_CANNOT_ATTACK_ALONE = 38
CHARACTERISTIC_CANNOT_BLOCK_ALONE = 39
CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE = 40
CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE = 41
CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES = 42
CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES = 43
CHARACTERISTIC_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING = 44
CHARACTERISTIC_CANT_BE_PLAYED = 47
CHARACTERISTIC_CANT_USE_ABILITIES = 48
CHARACTERISTIC_CANT_BE_COUNTERED = 49
CHARACTERISTIC_CANT_BE_REGENERATED = 50
CHARACTERISTIC_EXILE_IF_DIES = 51
CHARACTERISTIC_CANT_HAVE_COUNTERS = 52
CHARACTERISTIC_DOESNT_UNTAP = 53
CHARACTERISTIC_COMES_INTO_PLAY_TAPPED = 54
CHARACTERISTIC_DOESNT_DEAL_DAMAGE = 55
CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE = 56
CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE = 57
CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE = 58
CHARACTERISTIC_USE_TOUGHNESS_FOR_COMBAT_DAMAGE = 59
CHARACTERISTIC_CAN_BLOCK_ANY_NUMBER_OF_CREATURES = 60
CHARACTERISTIC_CAN_ATTACK_AS_THOUGH_HAS_HASTE = 61

-- ---- badges (bits of the badge mask; Characteristics:Badge_Set) --------------------------
BADGE_FIRSTSTRIKE = 0
BADGE_TRAMPLE = 1
BADGE_DOUBLESTRIKE = 2
BADGE_DEATHTOUCH = 3
BADGE_LIFELINK = 4
BADGE_REACH = 5
BADGE_DEFENDER = 6
BADGE_SHROUD = 7
BADGE_INDESTRUCTIBLE = 8
BADGE_UNBLOCKABLE = 9
BADGE_FLYING = 10
BADGE_SHADOW = 11
BADGE_FLASH = 12
BADGE_VIGILANCE = 13
BADGE_HASTE = 14
BADGE_FEAR = 15
BADGE_PLAINS_WALK = 16
BADGE_ISLAND_WALK = 17
BADGE_SWAMP_WALK = 18
BADGE_MOUNTAIN_WALK = 19
BADGE_FOREST_WALK = 20
BADGE_HEXPROOF = 21
BADGE_DOESNT_UNTAP = 22
BADGE_DOESNT_UNTAP_NEXT_TIME = 23
BADGE_INTIMIDATE = 24
BADGE_ANNIHILATOR = 25
BADGE_BATTLE_CRY = 26
BADGE_FADING = 27
BADGE_TOTEM_ARMOR = 28
BADGE_DIES_AT_END_OF_TURN = 29
BADGE_FLANKING = 30
BADGE_INFECT = 31
BADGE_WITHER = 32
BADGE_EXALTED = 33
BADGE_UNDYING = 34
BADGE_CHANGELING = 35
BADGE_BUSHIDO = 36
BADGE_TEMPORARY_CONTROL_CHANGE = 37
BADGE_MUST_ATTACK = 38
BADGE_CANT_BLOCK = 39
BADGE_MUST_BE_BLOCKED = 40
BADGE_PREVENT_ALL_COMBAT_DAMAGE_RECEIVED = 41

-- ---- filters ------------------------------------------------------------------------------
FILTER_TYPE_OBJECTS = 1
FILTER_TYPE_PLAYERS = 16

-- Element kinds of Filter:Add(kind, ...); 0 is a nested sub-filter.
FE_SUBFILTER     = 0
FE_ZONE          = 1
FE_CHARACTERISTIC = 2
FE_TYPE          = 3
FE_SUBTYPE       = 4
FE_SUPERTYPE     = 5
FE_COLOUR        = 6
FE_POWER         = 7
FE_TOUGHNESS     = 8
FE_CMC           = 9
FE_NUM_COLOURS   = 10
FE_NUM_TARGETS   = 11
FE_IS_TAPPED     = 12
FE_IS_TOKEN      = 13
FE_IS_ATTACKING  = 14
FE_IS_BLOCKING   = 15
FE_IS_BLOCKED    = 16
FE_IS_ENCHANTED  = 17
FE_IS_PERMANENT  = 18
FE_CARD_NAME     = 19
FE_CARD_INSTANCE = 20
FE_PARENT_CARD   = 21
FE_CONTROLLER    = 22
FE_OWNER         = 23
FE_PARENT_PLAYER = 24
FE_PLAYER_ATTACKED = 25
FE_PLAYER_INSTANCE = 26
FE_TEAM          = 27
FE_LUA_CONDITION = 28

OP_EQUALS                   = 0
OP_NOT                      = 1
OP_LESS_THAN                = 4
OP_GREATER_THAN             = 5
OP_LESS_THAN_OR_EQUAL_TO    = 6
OP_GREATER_THAN_OR_EQUAL_TO = 7

-- ---- data chest keys the rules write for a running effect ---------------------------------
DC_KEY_TRIGGER_OBJECT       = -1000
DC_KEY_TRIGGER_PLAYER       = -1001
DC_KEY_SECONDARY_OBJECT     = -1002
DC_KEY_DAMAGE               = -1010
DC_KEY_EFFECT_SOURCE_LKI    = -1014
DC_KEY_TRIGGER_OBJECT_LKI   = -1015
DC_KEY_SECONDARY_OBJECT_LKI = -1016

-- ---- context helpers ------------------------------------------------------------------------
-- The running duel sits at integer key 5 of the state's globals.
function Duel()
  return _G[5]
end

function EffectSource()
  return Duel():GetCurrentObject()
end

function EffectController()
  return Duel():EffectController()
end

function EffectDC()
  return Duel():EffectDataChest()
end

function TriggerObject()
  return EffectDC():Get_CardPtr(DC_KEY_TRIGGER_OBJECT)
end

-- The player the trigger's event was about (the one who rolled the planar die, who encountered a
-- phenomenon ...).
function TriggerPlayer()
  return EffectDC():Get_PlayerPtr(DC_KEY_TRIGGER_PLAYER)
end

function SecondaryObject()
  return EffectDC():Get_CardPtr(DC_KEY_SECONDARY_OBJECT)
end

-- Last-known information of the objects of the effect; the loader looks for these names to mark
-- the abilities whose scripts need it.
function EffectSourceLKI()
  return EffectDC():Get_CardPtr(DC_KEY_EFFECT_SOURCE_LKI)
end

function TriggerObjectLKI()
  return EffectDC():Get_CardPtr(DC_KEY_TRIGGER_OBJECT_LKI)
end

function SecondaryObjectLKI()
  return EffectDC():Get_CardPtr(DC_KEY_SECONDARY_OBJECT_LKI)
end

-- ---- targets ----------------------------------------------------------------------------------
-- The chosen target of a compartment: the object and the player (at most one of them is set).
function FirstTarget(compartment)
  local targets = EffectDC():Get_Targets(compartment or 0)
  if targets == nil then
    return nil, nil
  end
  return targets:Get_CardPtr(0), targets:Get_PlayerPtr(0)
end

-- Deals damage from the effect's source to the chosen creature or player of a compartment. A
-- target that has gone (or an amount of 0 or less, as X = 0 gives) deals nothing.
function DealDamageToFirstTarget(compartment, amount)
  if amount == nil or amount <= 0 then
    return
  end
  local card, player = FirstTarget(compartment)
  if card ~= nil then
    EffectSource():DealDamageTo(amount, card)
  elseif player ~= nil then
    EffectSource():DealDamageTo(amount, player)
  end
end

-- ---- characteristics ----------------------------------------------------------------------------
-- Adds to the current power and toughness of an object (a continuous action of layer 7c); nothing
-- for a missing object, such as an aura or equipment that is not attached.
function AddPowerToughness(card, power, toughness)
  if card == nil then
    return
  end
  local characteristics = card:GetCurrentCharacteristics()
  if characteristics == nil then
    return
  end
  if power ~= 0 then
    characteristics:Power_Add(power)
  end
  if toughness ~= 0 then
    characteristics:Toughness_Add(toughness)
  end
end

-- ---- turn structure -------------------------------------------------------------------------------
function IsStep(step)
  return Duel():GetStep() == step
end

-- ---- players --------------------------------------------------------------------------------------
-- Calls action(player) for each player of the duel on another team than the given player.
function ForEachOpponent(player, action)
  local duel = Duel()
  local team = player:GetTeam()
  for index = 0, duel:GetNumberOfPlayers() - 1 do
    local other = duel:GetNthPlayer(index)
    if other ~= nil and other:GetTeam() ~= team then
      action(other)
    end
  end
end
