// VOR::CCardCharacteristics: what a card is, as the rules ask it. The 62 numbered yes/no
// characteristics (flying, trample, cannot block, ...), power, toughness and loyalty, colour,
// controller, card types, supertypes and sub-types, abilities, the blocking masks, the badges the
// presentation shows, the mana cost with its increases and reductions, and the damage shields.
// A card spec holds one set, filled by the card reader and then only read; every
// object holds its own, reset from its card spec's (ResetFrom) and changed by effects.
// Card scripts see a set as "__Characteristics" (CardCharacteristicsScript.cpp).
//
// What a caller must know:
// - An object's set borrows its card spec's type sets and ability list until a change needs
//   its own (copy on write: GetWritableCardType and friends). Borrowed parts are never changed
//   or freed here; a set only ever borrows from a card spec's set, which outlives it.
// - While the owner has no card spec (last-known-information objects) the set is locked:
//   changing operations leave it as it is (the script mask methods excepted, as they always were).
// - The objects, players, abilities and damage shields of the duel are reached through the small
//   interfaces below, which those classes implement.
// - A set belongs to the thread that owns its duel or duel copy; nothing here locks.
// - A card spec's set is shared by every duel and thread, so it is marked read-only for
//   scripts (MarkScriptReadOnly): its getters work, and every script method that would change it
//   or hand out a part that can be changed raises a script error instead.
#pragma once

#include "engine/script/LuaClass.h"
#include "engine/system/Hash.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/cards/ManaCost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IStack;

namespace VOR {

class CCardSpec;
class CCardCharacteristics;
class ICardAbility;

// ---- the duel's side, as the characteristics need it ------------------------------------------

// A player: its id for hashes, its index for the look-at mask, and whether automation drives it.
class ICharacteristicsPlayer {
public:
    virtual ~ICharacteristicsPlayer() = default;
    virtual uint32_t GetUniqueID() const = 0;
    virtual int32_t GetPlayerIndex() const = 0;
    virtual bool IsAutomationComputer() const = 0;
};

// The object whose current characteristics a set is (implemented by the duel's objects).
class ICharacteristicsOwner {
public:
    virtual ~ICharacteristicsOwner() = default;
    virtual bool HasNoCardSpec() const = 0;                  // last-known information: the set is locked
    virtual bool IsApplyingUntilEndOfTurnEffect() const = 0; // the duel applies an "UntilEOT" ability now
    virtual int32_t GetZone() const = 0;                     // 1 battlefield, 4 graveyard, ...
    virtual void AddUntilEndOfTurnPower(int32_t amount) = 0;
    virtual void AddUntilEndOfTurnToughness(int32_t amount) = 0;
    virtual void ClearUntilEndOfTurnPower() = 0;
    virtual void ClearUntilEndOfTurnToughness() = 0;
    virtual ICharacteristicsPlayer* GetBaseController() const = 0;
    virtual ICharacteristicsPlayer* GetOwnerPlayer() const = 0;
    virtual const CCardCharacteristics* GetCurrentCharacteristics() const = 0;
    virtual void MarkCharacteristicsChanged() = 0;
    virtual void RaisePresentationRefresh() = 0;
    virtual bool IsInMainDuel() const = 0;     // the duel's search context is null
    virtual bool IsInComputerCopy() const = 0; // a computer-opponent worker's copy
    virtual bool IsHeld() const = 0;           // will not untap next time
    virtual bool CanAttackPlayer(const ICharacteristicsPlayer* player) const = 0;
    // The ability, object and player of the duel's current script context; false when none.
    virtual bool GetScriptContext(const ICardAbility*& ability, ICharacteristicsOwner*& object,
                                  ICharacteristicsPlayer*& player) const = 0;
    // A triggered ability granted to this object (the trigger store hears of it in the current zone).
    virtual void AnnounceGrantedTrigger(const ICardAbility& ability) = 0;
};

// An ability as the characteristics see it (implemented by the abilities).
class ICardAbility {
public:
    static constexpr int32_t NO_BADGE = -1;
    static constexpr int32_t CAST_KIND_ALTERNATE = 2;

    virtual ~ICardAbility() = default;
    virtual int32_t GetIdentifier() const = 0;
    virtual int32_t GetResourceId() const = 0; // -1 for an ability the card has itself
    virtual int32_t GetBadge() const = 0;      // NO_BADGE when it shows none
    virtual bool IsManaAbility() const = 0;
    virtual bool IsUtilityAbility() const = 0;
    virtual int32_t GetCastKind() const = 0;
    virtual bool IsWorthlessToComputer() const = 0;
    virtual bool IsTriggered() const = 0;
    virtual bool IsStatic() const = 0;
    virtual uint32_t GetStaticLayers() const = 0; // bits 0..8
    // The printed characteristics of the card this ability belongs to (its grantable list).
    virtual const CCardCharacteristics* GetCardCharacteristics() const = 0;
};

// A prevention or protection shield (the duel's damage rules); copied with the characteristics.
class IDamageShield {
public:
    virtual ~IDamageShield() = default;
    virtual std::unique_ptr<IDamageShield> Clone() const = 0;
};

// One ability of a card, or granted to it.
struct CAbilityEntry {
    bool set = true;
    bool clear = false;
    const ICardAbility* ability = nullptr;
    ICharacteristicsOwner* grantingObject = nullptr; // null for the card's own abilities
    ICharacteristicsPlayer* grantingPlayer = nullptr;
};
using CAbilityList = std::vector<CAbilityEntry>;

// ---- numbers ----------------------------------------------------------------------------------
constexpr int32_t CHARACTERISTIC_COUNT = 62; // 62 also means "none"
constexpr int32_t BADGE_NAME_COUNT = 42;

enum CharacteristicNumber : int32_t {
    CHARACTERISTIC_DEATHTOUCH = 0,
    CHARACTERISTIC_DEFENDER = 1,
    CHARACTERISTIC_DOUBLE_STRIKE = 2,
    CHARACTERISTIC_FIRST_STRIKE = 3,
    CHARACTERISTIC_FLASH = 4,
    CHARACTERISTIC_FLYING = 5,
    CHARACTERISTIC_HASTE = 6,
    CHARACTERISTIC_HEXPROOF = 7,
    CHARACTERISTIC_INTIMIDATE = 8,
    CHARACTERISTIC_LIFELINK = 14,
    CHARACTERISTIC_REACH = 15,
    CHARACTERISTIC_SHROUD = 16,
    CHARACTERISTIC_TRAMPLE = 17,
    CHARACTERISTIC_VIGILANCE = 18,
    CHARACTERISTIC_CHANGELING = 21,
    CHARACTERISTIC_SHADOW = 22,
    CHARACTERISTIC_FEAR = 23,
    CHARACTERISTIC_INDESTRUCTIBLE = 30,
    CHARACTERISTIC_UNBLOCKABLE = 31,
    CHARACTERISTIC_MUST_ATTACK = 32,
    CHARACTERISTIC_MUST_ATTACK_EACH_TURN = 33,
    CHARACTERISTIC_MUST_BLOCK = 34,
    CHARACTERISTIC_CANT_ATTACK = 35,
    CHARACTERISTIC_CANT_BLOCK = 36,
    CHARACTERISTIC_CANNOT_ATTACK_ALONE = 38,
    CHARACTERISTIC_CANNOT_BLOCK_ALONE = 39,
    CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE = 40,
    CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE = 41,
    CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES = 42,
    CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES = 43,
    CHARACTERISTIC_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING = 44,
    CHARACTERISTIC_DOESNT_UNTAP = 53,
    CHARACTERISTIC_NONE = 62,
};

enum BadgeNumber : int32_t {
    BADGE_FIRSTSTRIKE = 0,
    BADGE_DOUBLESTRIKE = 2,
    BADGE_FLYING = 10,
    BADGE_DOESNT_UNTAP_NEXT_TIME = 23,
    BADGE_TEMPORARY_CONTROL_CHANGE = 37,
};

// Bits of the blocking masks.
enum BlockAttributes : uint32_t {
    BLOCK_ATTR_MULTICOLOURED = 0x100,
    BLOCK_ATTR_ARTIFACT = 0x200,
    BLOCK_ATTR_LEGENDARY = 0x400,
    BLOCK_ATTR_NEVER = 0x800, // no creature has it (unblockable)
    BLOCK_ATTR_FLYING = 0x1000000,
    BLOCK_ATTR_SHADOW = 0x2000000,
    BLOCK_ATTR_REACH = 0x4000000,
    BLOCK_ATTR_DEFENDER = 0x8000000,
    BLOCK_ATTR_FEAR = 0x208, // black or artifact
};

constexpr int32_t VARIABLE_POWER = -10000; // "*" in the card file; reads as 0
constexpr int32_t MAX_POWER = 9999;
constexpr int32_t MAX_MUST_ATTACK = 3;
constexpr int32_t MAX_EXCEPT_BY = 3;
// The hash multiplies by the FNV prime from the FNV-1a basis of one NUL byte.
constexpr uint32_t CHARACTERISTICS_HASH_PRIME = QV_FNV32_PRIME;
constexpr uint32_t CHARACTERISTICS_HASH_SEED = QV_FNV32_NUL_BASIS;

class CCardCharacteristics : public CLuaClass<CCardCharacteristics> {
public:
    CCardCharacteristics() = default;
    ~CCardCharacteristics() override;
    // A set is embedded in its holder; whole-set copies go through AssignRaw and ResetFrom.
    CCardCharacteristics(const CCardCharacteristics&) = delete;
    CCardCharacteristics& operator=(const CCardCharacteristics&) = delete;

    // ---- names ---------------------------------------------------------------------------------
    // "CHARACTERISTIC_FLYING" (any case) -> 5; an unknown name -> CHARACTERISTIC_NONE.
    static int32_t FindCharacteristic(std::string_view name);
    static const char* GetCharacteristicName(int32_t number); // null for 45, 46 and out of range
    static int32_t FindBadge(std::string_view name);          // -1 when unknown
    static const char* GetBadgeName(int32_t number);          // null out of range

    // ---- numbered characteristics --------------------------------------------------------------
    void SetCharacteristic(int32_t number, bool value);
    bool HasCharacteristic(int32_t number) const; // false outside 0..61
    int32_t GetCounter(int32_t number) const;     // 0 outside 0..61
    bool IsIntrinsic(int32_t number) const;
    int32_t GetHighestCharacteristic() const { return m_highest; }
    static constexpr int32_t INT_SLOTS = 1; // the one integer slot scripts see
    int32_t GetInt(int32_t index) const { return index == 0 ? m_int : 0; }
    void AddInt(int32_t index, int32_t amount);

    // ---- power, toughness, loyalty -------------------------------------------------------------
    int32_t GetPower() const { return m_power == VARIABLE_POWER ? 0 : m_power; }
    int32_t GetToughness() const { return m_toughness == VARIABLE_POWER ? 0 : m_toughness; }
    bool IsPowerVariable() const { return m_power == VARIABLE_POWER; }
    bool IsToughnessVariable() const { return m_toughness == VARIABLE_POWER; }
    int32_t GetRawPower() const { return m_power; }
    int32_t GetRawToughness() const { return m_toughness; }
    void AddPower(int32_t amount);
    void AddToughness(int32_t amount);
    void SetPower(int32_t value);
    void SetToughness(int32_t value);
    // The card reader's printed values, "*" included (no tallies, no clamp).
    void SetPrintedPowerToughness(int32_t power, int32_t toughness);
    void SetLoyalty(int32_t value);
    int32_t GetLoyalty() const { return m_loyalty; }

    // ---- controller ----------------------------------------------------------------------------
    void SetController(ICharacteristicsPlayer* player);
    ICharacteristicsPlayer* GetController(bool fallbackWanted) const;
    bool ControllerChanged();
    void RememberController();
    void CommitController();
    bool HasNoEffectController() const;
    // The object has left the battlefield and the stack: no control it had there lasts. The
    // effect controller becomes the given player (its owner, or none where the reset gives none)
    // and nothing remembered or kept as a fallback names another.
    void ReturnControl(ICharacteristicsPlayer* controller);
    ICharacteristicsPlayer* GetEffectController() const { return m_effectController; }
    ICharacteristicsPlayer* GetRememberedController() const { return m_rememberedController; }
    ICharacteristicsPlayer* GetFallbackController() const { return m_fallbackController; }

    // ---- colour --------------------------------------------------------------------------------
    CColour& GetColour() { return m_colour; }
    const CColour& GetColour() const { return m_colour; }
    void SetColour(const CColour& colour);
    void AddColour(int32_t colour);

    // ---- blocking ------------------------------------------------------------------------------
    void AddCanBlock(uint32_t mask);
    void AddCantBlock(uint32_t mask);
    void AddCanOnlyBlock(uint32_t mask);
    void AddCantBeBlockedBy(uint32_t mask);
    void RemoveCanBlock(uint32_t mask);
    void RemoveCantBlock(uint32_t mask);
    void RemoveCanOnlyBlock(uint32_t mask);
    void KeepCantBeBlockedBy(uint32_t mask); // ANDs the mask in
    uint32_t GetCanBlock() const { return m_canBlock; }
    uint32_t GetCantBlock() const { return m_cantBlock; }
    uint32_t GetCanOnlyBlock() const { return m_canOnlyBlock; }
    uint32_t GetCantBeBlockedBy() const { return m_cantBeBlockedBy; }
    void AddCantBeBlockedExceptBy(uint32_t mask);
    void RemoveCantBeBlockedExceptBy(uint32_t mask);
    uint32_t GetCantBeBlockedExceptBy(int32_t index) const;
    uint32_t GetBlockAttributes() const;
    uint32_t GetBlockedRequirements() const;
    uint32_t GetBlockerRequirements() const;
    uint32_t GetAttackRequirements(bool flag) const;
    bool CanMeetMustAttack() const;
    bool MustAttackEquals(const CCardCharacteristics& other) const;
    // Adds {0, player} unless an equal entry is present or three are in use (no changed flag).
    void AddMustAttackPlayer(ICharacteristicsPlayer* player);
    int32_t GetMustAttackCount() const { return m_mustAttackCount; }
    // The player a must-attack entry names; null for an entry of another kind or out of range.
    ICharacteristicsPlayer* GetMustAttackPlayer(int32_t index) const
    {
        if (index < 0 || index >= m_mustAttackCount || m_mustAttack[index].kind != 0) return nullptr;
        return m_mustAttack[index].target;
    }
    int32_t GetAdditionalBlocks() const { return m_additionalBlocks; }
    void AddAdditionalBlocks(int32_t count) { m_additionalBlocks += count; }

    // ---- badges and effects --------------------------------------------------------------------
    void SetBadge(int32_t badge);
    void ClearBadge(int32_t badge);
    void ChangeBadge(int32_t badge, bool value);
    bool HasBadge(int32_t badge) const;
    bool ShowsBadge(int32_t badge) const;
    uint64_t GetBadges() const { return m_badges; }
    void UpdateHeldBadge(const ICharacteristicsOwner* object);
    void SetEffect(int32_t bit);
    void ClearEffect(int32_t bit);
    bool HasFlyingEffect() const { return (m_effects & 1u) != 0; }
    uint32_t GetEffects() const { return m_effects; }

    // ---- abilities -----------------------------------------------------------------------------
    void AddAbility(const ICardAbility* ability, bool fromCardFile, ICharacteristicsOwner* grantingObject,
                    ICharacteristicsPlayer* grantingPlayer);
    void RemoveAbility(const ICardAbility* ability);
    void GrantAbility(int32_t resourceId);
    void LoseAllAbilities();
    bool HasAbility(const ICardAbility* ability) const;
    ICharacteristicsPlayer* GetGrantingPlayer(const ICardAbility* ability) const;
    uint32_t AbilityListProduct() const;
    void CollectAbilityEntries(const ICardAbility* ability, const std::function<void(const CAbilityEntry&)>& collector) const;
    const CAbilityList* GetAbilities() const { return m_abilities; }
    const CAbilityList* GetGrantableAbilities() const { return m_grantables; }
    // The grantable ability with that resource id, or null.
    const ICardAbility* FindGrantable(int32_t resourceId) const;
    void AdoptAbilityList(std::unique_ptr<CAbilityList> list);
    void AdoptGrantableList(std::unique_ptr<CAbilityList> list);
    CAbilityList* GetWritableAbilities();
    bool HasManaAbility() const { return m_hasManaAbility != 0; }
    bool HasUtilityAbility() const { return m_hasUtilityAbility != 0; }
    bool HasAlternateCostAbility() const { return m_hasAlternateCost != 0; }
    bool AbilitiesChanged() const { return m_abilitiesChanged != 0; }
    uint32_t GetStaticLayers() const { return m_staticLayers; }
    // Layers 0..8 some static ability of the set works in (the card file's, granted or copied).
    void AddStaticLayers(uint32_t layers) { m_staticLayers |= layers & 0x1FFu; }

    // ---- type sets -----------------------------------------------------------------------------
    const CCardType* GetCardType() const { return m_cardType; }
    const CSupertype* GetSupertype() const { return m_supertype; }
    const CSubType* GetSubType() const { return m_subType; }
    bool IsCardTypeShared() const { return m_cardType && !m_ownCardType; }
    bool IsSupertypeShared() const { return m_supertype && !m_ownSupertype; }
    bool IsSubTypeShared() const { return m_subType && !m_ownSubType; }
    void AdoptCardType(std::unique_ptr<CCardType> set);
    void AdoptSupertype(std::unique_ptr<CSupertype> set);
    void AdoptSubType(std::unique_ptr<CSubType> set);
    // The set held after making a borrowed one this set's own; null when there is none. A locked
    // set hands out a scratch copy whose changes go nowhere.
    CCardType* GetWritableCardType();
    CSupertype* GetWritableSupertype();
    CSubType* GetWritableSubType();
    // The per-type flags copied when a set was made writable: card types 0..7, sub-types 8..15,
    // supertypes 16..18.
    uint8_t GetTypeFlagCopy(int32_t index) const;

    // ---- mana cost -----------------------------------------------------------------------------
    void SetManaCost(const CManaCost& cost) { m_manaCost = cost; }
    const CManaCost& GetManaCost() const { return m_manaCost; }
    const CManaCost& GetCostIncrease() const { return m_costIncrease; }
    const CManaCost& GetCostReduction() const { return m_costReduction; }
    bool IsManaCostAdjusted() const { return m_costAdjusted != 0; }
    void AdjustManaCost(int32_t kind, int32_t amount);
    void ClearManaCostAdjustments();

    // ---- damage shields ------------------------------------------------------------------------
    void AddDamageShield(std::unique_ptr<IDamageShield> shield) { m_damageShields.push_back(std::move(shield)); }
    size_t GetDamageShieldCount() const { return m_damageShields.size(); }
    const IDamageShield* GetDamageShield(size_t index) const;
    void ClearDamageShields() { m_damageShields.clear(); }

    // ---- hints and presentation ----------------------------------------------------------------
    void SetWorthlessToComputer();
    void SetDamageImmuneToComputer();
    bool IsWorthlessToComputer() const { return m_worthless != 0; }
    bool IsDamageImmuneToComputer() const { return m_damageImmune != 0; }
    void SetPresentationController(ICharacteristicsPlayer* player);
    ICharacteristicsPlayer* GetPresentationController() const { return m_presentationController; }
    void AddMayLookAt(int32_t playerIndex);
    bool MayLookAt(const ICharacteristicsPlayer* player) const;

    // ---- owner, source, state ------------------------------------------------------------------
    ICharacteristicsOwner* GetOwner() const { return m_owner; }
    bool IsLocked() const { return m_owner && m_owner->HasNoCardSpec(); }
    const CCardSpec* GetCardSpec() const { return m_cardSpec; }
    void SetCardSpec(const CCardSpec* spec) { m_cardSpec = spec; }
    bool IsChanged() const { return m_changed != 0; }
    void MarkChanged() { m_changed = 1; }
    // Scripts may only read this set from now on. Not copied by AssignRaw or ResetFrom: an
    // object's own set stays writable.
    void MarkScriptReadOnly() { m_scriptReadOnly = 1; }
    bool IsScriptReadOnly() const { return m_scriptReadOnly != 0; }

    uint32_t Hash() const;
    // Copies every characteristic of source but its cost adjustments; type sets and lists are
    // borrowed from a card spec's set (no owner) and copied from any other.
    void AssignRaw(const CCardCharacteristics& source);
    void ResetFrom(const CCardCharacteristics& source, ICharacteristicsOwner* owner, bool force);
    // The forced reset's quick path, for an owner that hands over what that path reads of it:
    // whether it takes its base controller (not in a graveyard), that controller and its hold. False,
    // with nothing changed, where the full reset must run: the set is not still what the last
    // reset from source made of it, or the controller it takes would meet an until-end-of-turn
    // effect being applied (mayApplyUntilEndOfTurn). In the header: the continuous effects reset
    // every object on every pass, most of them through here, without a call into the owner.
    bool QuickResetFrom(const CCardCharacteristics& source, const ICharacteristicsOwner* owner, bool takesController,
                        ICharacteristicsPlayer* baseController, bool held, bool mayApplyUntilEndOfTurn)
    {
        if (&source == this || owner != m_owner || !IsResetFrom(source)) return false;
        ICharacteristicsPlayer* controller = source.m_effectController;
        if (takesController && baseController != controller) {
            if (mayApplyUntilEndOfTurn) return false;
            controller = baseController;
        }
        m_effectController = controller;
        m_rememberedController = nullptr;
        m_damageShields.clear();
        // The held badge is changed only when it differs from the owner's hold.
        if (((m_badges >> BADGE_DOESNT_UNTAP_NEXT_TIME) & 1u) != uint64_t(held)) UpdateHeldBadge(owner);
        m_blockAttributesValid = 0;
        m_changed = 0;
        return true;
    }
    // Whether the set is still exactly what the last ResetFrom made of source, a card spec's set.
    // A card spec's set (the one set scripts may only read) never changes once its card is
    // loaded, and every change of this set marks it (the effect bits, the must-attack list and
    // the colour, which scripts reach without a mark, are compared). Any other source may have
    // changed since, so it always takes the full reset. In the header: every pass asks it of
    // every object it resets.
    bool IsResetFrom(const CCardCharacteristics& source) const
    {
        return m_resetSource == &source && source.m_scriptReadOnly && !source.m_owner && !m_changed &&
               m_effects == source.m_effects && m_mustAttackCount == source.m_mustAttackCount &&
               m_colour.GetMask() == source.m_colour.GetMask();
    }

    // "CARD_TYPE_..." / "COMPOUND_TYPE_..." then the sub-types, localised (TypeLine.cpp).
    static void BuildTypeLine(const CCardCharacteristics& characteristics, std::wstring& out);

    // ---- script class "__Characteristics" -----------------------------------------------------
    // Script methods that take a player read it through the reader the player class installs
    // (a "__Player" proxy is that class's own); until then a player argument is a script error.
    using ScriptPlayerReader = ICharacteristicsPlayer* (*)(IStack& stack);
    static void SetScriptPlayerReader(ScriptPlayerReader reader);

    static const char* LuaClassName() { return "__Characteristics"; }
    static const LuaMethodEntry<CCardCharacteristics>* LuaMethods();
    static const char* LuaGlobalName() { return "__Characteristics"; }

    int LuaBoolGet(IStack& s);
    int LuaBoolSet(IStack& s);
    int LuaIntGet(IStack& s);
    int LuaIntAdd(IStack& s);
    int LuaPowerGet(IStack& s);
    int LuaPowerSet(IStack& s);
    int LuaPowerAdd(IStack& s);
    int LuaToughnessGet(IStack& s);
    int LuaToughnessSet(IStack& s);
    int LuaToughnessAdd(IStack& s);
    int LuaSwitchPowerToughness(IStack& s);
    int LuaCanBlockSet(IStack& s);
    int LuaCantBlockSet(IStack& s);
    int LuaCanOnlyBlockSet(IStack& s);
    int LuaCanBlockClear(IStack& s);
    int LuaCantBlockClear(IStack& s);
    int LuaCanOnlyBlockClear(IStack& s);
    int LuaCantBeBlockedBySet(IStack& s);
    int LuaCantBeBlockedExceptBySet(IStack& s);
    int LuaCantBeBlockedByClear(IStack& s);
    int LuaCanOnlyBeBlockedByClear(IStack& s);
    int LuaMustAttackPlayer(IStack& s);
    int LuaBadgeSet(IStack& s);
    int LuaBadgeClear(IStack& s);
    int LuaFXSet(IStack& s);
    int LuaFXClear(IStack& s);
    int LuaSubTypeGetWritable(IStack& s);
    int LuaSuperTypeGetWritable(IStack& s);
    int LuaCardTypeGetWritable(IStack& s);
    int LuaGrantAbility(IStack& s);
    int LuaLoseAllAbilities(IStack& s);
    int LuaCanBlockAdditionalCreature(IStack& s);
    int LuaCanLookAtWhileFaceDown(IStack& s);
    int LuaAISetWorthless(IStack& s);
    int LuaAISetDamageImmune(IStack& s);
    int LuaSetGFXController(IStack& s);
    int LuaColourGet(IStack& s);
    int LuaColourSet(IStack& s);
    int LuaColourAdd(IStack& s);

private:
    struct MustAttackEntry {
        int32_t kind = 0; // 0: a player
        ICharacteristicsPlayer* target = nullptr;
    };

    bool UntilEndOfTurn() const { return m_owner && m_owner->IsApplyingUntilEndOfTurnEffect(); }
    void RefreshPresentation();
    void ApplySideEffects(int32_t number, bool value, bool untilEndOfTurn);
    void SetBadgeBit(int32_t badge, bool value);
    CAbilityList* CardFileList(bool grantable);
    // Makes a set that came with AssignRaw from an object's set this set's own copy.
    void OwnCopiesOfBorrowedParts(const CCardCharacteristics& source);
    static ICharacteristicsPlayer* PopPlayerOrNil(IStack& s);
    // The method table's entry for a script method that changes the set (or hands out a part
    // that can be changed): raises on a read-only set, else calls the method.
    template <int (CCardCharacteristics::*Method)(IStack&)>
    static int ScriptWritable(CCardCharacteristics& self, IStack& s);

    ICharacteristicsOwner* m_owner = nullptr;
    int32_t m_counters[CHARACTERISTIC_COUNT] = {};
    int32_t m_highest = 0;
    int32_t m_int = 0;
    int32_t m_power = 0;
    int32_t m_toughness = 0;
    int32_t m_loyalty = 0;
    CColour m_colour;
    ICharacteristicsPlayer* m_fallbackController = nullptr;
    ICharacteristicsPlayer* m_effectController = nullptr;
    ICharacteristicsPlayer* m_rememberedController = nullptr;

    CCardType* m_cardType = nullptr;
    std::unique_ptr<CCardType> m_ownCardType;
    CSupertype* m_supertype = nullptr;
    std::unique_ptr<CSupertype> m_ownSupertype;
    CSubType* m_subType = nullptr;
    std::unique_ptr<CSubType> m_ownSubType;
    // Handed out by GetWritable* on a locked set: changes to it are dropped.
    std::unique_ptr<CCardType> m_scratchCardType;
    std::unique_ptr<CSupertype> m_scratchSupertype;
    std::unique_ptr<CSubType> m_scratchSubType;
    std::unique_ptr<CAbilityList> m_scratchAbilities;
    uint8_t m_typeFlagCopies[19] = {};

    uint8_t m_hasManaAbility = 0;
    uint8_t m_hasUtilityAbility = 0;
    uint8_t m_hasAlternateCost = 0;
    uint32_t m_staticLayers = 0;

    const CAbilityList* m_abilities = nullptr;
    std::unique_ptr<CAbilityList> m_ownAbilities;
    uint8_t m_abilitiesChanged = 0;
    const CAbilityList* m_grantables = nullptr;
    std::unique_ptr<CAbilityList> m_ownGrantables;

    uint64_t m_badges = 0;
    uint32_t m_effects = 0;
    uint32_t m_canBlock = 0;
    uint32_t m_cantBlock = 0;
    uint32_t m_canOnlyBlock = 0;
    MustAttackEntry m_mustAttack[MAX_MUST_ATTACK];
    int32_t m_mustAttackCount = 0;
    uint32_t m_exceptBy[MAX_EXCEPT_BY] = {};
    uint32_t m_cantBeBlockedBy = 0;
    int32_t m_additionalBlocks = 0;
    mutable uint8_t m_blockAttributesValid = 0;
    mutable uint32_t m_blockAttributes = 0;
    const CCardSpec* m_cardSpec = nullptr;
    uint32_t m_mayLookAt = 0;
    uint8_t m_worthless = 0;
    uint8_t m_damageImmune = 0;
    ICharacteristicsPlayer* m_presentationController = nullptr;
    uint8_t m_changed = 1;
    // The set the last ResetFrom copied (a card spec's), while nothing else was assigned since.
    const CCardCharacteristics* m_resetSource = nullptr;
    uint8_t m_scriptReadOnly = 0;

    uint8_t m_costAdjusted = 0;
    CManaCost m_costIncrease;
    CManaCost m_costReduction;
    CManaCost m_manaCost;
    std::vector<std::unique_ptr<IDamageShield>> m_damageShields;
};

// A characteristic named in code by its keyword, looked up on first use (the characteristics'
// table is the authority for the numbers). Call it for the number: CHARACTERISTIC_NONE for an
// unknown name.
class CCharacteristicRef {
public:
    explicit constexpr CCharacteristicRef(const char* name) : m_name(name) {}
    int32_t operator()() const
    {
        int32_t number = m_number.load(std::memory_order_relaxed);
        if (number == UNRESOLVED) {
            number = CCardCharacteristics::FindCharacteristic(m_name);
            m_number.store(number, std::memory_order_relaxed);
        }
        return number;
    }

private:
    static constexpr int32_t UNRESOLVED = -1000;
    const char* m_name;
    mutable std::atomic<int32_t> m_number{UNRESOLVED};
};

} // namespace VOR
