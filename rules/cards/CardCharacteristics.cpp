/*
 * Keeps the rules state of a card (numbered characteristics, power and toughness, controller,
 * colour, blocking masks, badges, abilities and type sets) and answers questions about it.
 * ResetFrom rebuilds the state from a source set; effects then change it through the setters, many
 * of which do nothing while IsLocked() and behave differently while UntilEndOfTurn() is true.
 * Setters raise m_changed, which ResetFrom tests to skip needless work and clears as its last
 * steps. Type sets and ability lists start as borrowed pointers and are copied when a GetWritable
 * method first needs to change them, so a shared source stays untouched by such changes.
 */
#include "rules/cards/CardCharacteristics.h"

#include "engine/system/Strings.h"

#include <algorithm>
#include <cstring>

namespace VOR {

namespace {

// Compared with the owner's GetZone(). Until-end-of-turn changes of power and toughness, and the
// showing of badges, depend on the battlefield; ResetFrom leaves the controller alone for a card
// in the graveyard.
constexpr int32_t ZONE_BATTLEFIELD = 1;
constexpr int32_t ZONE_GRAVEYARD = 4;

// Badge shown by each characteristic; untilEndOfTurnOnly badges change only while an
// until-end-of-turn effect sets or clears the characteristic.
struct CharacteristicInfo {
    // Null for a row without a script name; FindCharacteristic skips such rows and
    // GetCharacteristicName returns the null to its caller.
    const char* name;
    // Bit number in m_badges and also the index into BADGE_NAMES; -1 means the characteristic has
    // no badge.
    int32_t badge;
    bool untilEndOfTurnOnly;
};

// Indexed directly by characteristic number, so the order of the rows must match the
// CHARACTERISTIC_ constants. Moving a row would give a number another one's name and badge.
// Example: the first row has badge 3, and BADGE_NAMES[3] is "BADGE_DEATHTOUCH". Two rows may share
// a badge, as both must-attack rows do with 38; clearing one of them then clears the bit for both.
constexpr CharacteristicInfo CHARACTERISTICS[CHARACTERISTIC_COUNT] = {
    {"CHARACTERISTIC_DEATHTOUCH", 3, false},
    {"CHARACTERISTIC_DEFENDER", 6, false},
    {"CHARACTERISTIC_DOUBLE_STRIKE", 2, false},
    {"CHARACTERISTIC_FIRST_STRIKE", 0, false},
    {"CHARACTERISTIC_FLASH", -1, false},
    {"CHARACTERISTIC_FLYING", 10, false},
    {"CHARACTERISTIC_HASTE", 14, false},
    {"CHARACTERISTIC_HEXPROOF", 21, false},
    {"CHARACTERISTIC_INTIMIDATE", 24, false},
    {"CHARACTERISTIC_PLAINSWALK", 16, false},
    {"CHARACTERISTIC_ISLANDWALK", 17, false},
    {"CHARACTERISTIC_SWAMPWALK", 18, false},
    {"CHARACTERISTIC_MOUNTAINWALK", 19, false},
    {"CHARACTERISTIC_FORESTWALK", 20, false},
    {"CHARACTERISTIC_LIFELINK", 4, false},
    {"CHARACTERISTIC_REACH", 5, false},
    {"CHARACTERISTIC_SHROUD", 7, false},
    {"CHARACTERISTIC_TRAMPLE", 1, false},
    {"CHARACTERISTIC_VIGILANCE", 13, false},
    {"CHARACTERISTIC_FLANKING", -1, false},
    {"CHARACTERISTIC_PHASING", -1, false},
    {"CHARACTERISTIC_CHANGELING", 35, false},
    {"CHARACTERISTIC_SHADOW", 11, false},
    {"CHARACTERISTIC_FEAR", 15, false},
    {"CHARACTERISTIC_ANNIHILATOR", 25, false},
    {"CHARACTERISTIC_BATTLE_CRY", 26, false},
    {"CHARACTERISTIC_FADING", 27, false},
    {"CHARACTERISTIC_TOTEM_ARMOUR", 28, false},
    {"CHARACTERISTIC_INFECT", 31, false},
    {"CHARACTERISTIC_WITHER", 32, false},
    {"CHARACTERISTIC_INDESTRUCTIBLE", 8, false},
    {"CHARACTERISTIC_UNBLOCKABLE", 9, false},
    {"CHARACTERISTIC_MUST_ATTACK", 38, true},
    {"CHARACTERISTIC_MUST_ATTACK_EACH_TURN", 38, true},
    {"CHARACTERISTIC_MUST_BLOCK", -1, false},
    {"CHARACTERISTIC_CANT_ATTACK", -1, false},
    {"CHARACTERISTIC_CANT_BLOCK", 39, true},
    {"CHARACTERISTIC_CAN_BLOCK_IF_TAPPED", -1, false},
    {"CHARACTERISTIC_CANNOT_ATTACK_ALONE", -1, false},
    {"CHARACTERISTIC_CANNOT_BLOCK_ALONE", -1, false},
    {"CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE", 40, true},
    {"CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE", -1, false},
    {"CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES", -1, false},
    {"CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES", -1, false},
    {"CHARACTERISTIC_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING", -1, false},
    {nullptr, -1, false}, // 45: blockers need flying
    {nullptr, -1, false}, // 46: blockers need flying or reach
    {"CHARACTERISTIC_CANT_BE_PLAYED", -1, false},
    {"CHARACTERISTIC_CANT_USE_ABILITIES", -1, false},
    {"CHARACTERISTIC_CANT_BE_COUNTERED", -1, false},
    {"CHARACTERISTIC_CANT_BE_REGENERATED", -1, false},
    {"CHARACTERISTIC_EXILE_IF_DIES", -1, false},
    {"CHARACTERISTIC_CANT_HAVE_COUNTERS", -1, false},
    {"CHARACTERISTIC_DOESNT_UNTAP", 22, false},
    {"CHARACTERISTIC_COMES_INTO_PLAY_TAPPED", -1, false},
    {"CHARACTERISTIC_DOESNT_DEAL_DAMAGE", -1, false},
    {"CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE", -1, false},
    {"CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE", -1, false},
    {"CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE", 41, true},
    {"CHARACTERISTIC_USE_TOUGHNESS_FOR_COMBAT_DAMAGE", -1, false},
    {"CHARACTERISTIC_CAN_BLOCK_ANY_NUMBER_OF_CREATURES", -1, false},
    {"CHARACTERISTIC_CAN_ATTACK_AS_THOUGH_HAS_HASTE", -1, false},
};

// The index is the badge number, the same number used as a bit position in m_badges and in the
// badge column above, so entries can't be reordered on their own.
constexpr const char* BADGE_NAMES[BADGE_NAME_COUNT] = {
    "BADGE_FIRSTSTRIKE",
    "BADGE_TRAMPLE",
    "BADGE_DOUBLESTRIKE",
    "BADGE_DEATHTOUCH",
    "BADGE_LIFELINK",
    "BADGE_REACH",
    "BADGE_DEFENDER",
    "BADGE_SHROUD",
    "BADGE_INDESTRUCTIBLE",
    "BADGE_UNBLOCKABLE",
    "BADGE_FLYING",
    "BADGE_SHADOW",
    "BADGE_FLASH",
    "BADGE_VIGILANCE",
    "BADGE_HASTE",
    "BADGE_FEAR",
    "BADGE_PLAINS_WALK",
    "BADGE_ISLAND_WALK",
    "BADGE_SWAMP_WALK",
    "BADGE_MOUNTAIN_WALK",
    "BADGE_FOREST_WALK",
    "BADGE_HEXPROOF",
    "BADGE_DOESNT_UNTAP",
    "BADGE_DOESNT_UNTAP_NEXT_TIME",
    "BADGE_INTIMIDATE",
    "BADGE_ANNIHILATOR",
    "BADGE_BATTLE_CRY",
    "BADGE_FADING",
    "BADGE_TOTEM_ARMOR",
    "BADGE_DIES_AT_END_OF_TURN",
    "BADGE_FLANKING",
    "BADGE_INFECT",
    "BADGE_WITHER",
    "BADGE_EXALTED",
    "BADGE_UNDYING",
    "BADGE_CHANGELING",
    "BADGE_BUSHIDO",
    "BADGE_TEMPORARY_CONTROL_CHANGE",
    "BADGE_MUST_ATTACK",
    "BADGE_CANT_BLOCK",
    "BADGE_MUST_BE_BLOCKED",
    "BADGE_PREVENT_ALL_COMBAT_DAMAGE_RECEIVED",
};

// Guards the array accesses by characteristic number, here and in m_counters; callers may pass a
// number straight from a script lookup, including CHARACTERISTIC_NONE.
bool IsNumber(int32_t number) { return number >= 0 && number < CHARACTERISTIC_COUNT; }
// m_badges has 64 bits, and shifting by a negative count or by 64 and more is undefined in C++, so
// such numbers are turned away before the shift.
bool IsBadgeBit(int32_t badge) { return badge >= 0 && badge < 64; }

// Takes 64 bits so that callers can add or subtract two 32-bit values without overflow before the
// result is limited. Example: INT32_MIN plus -1 arrives here intact and comes back as INT32_MIN
// instead of wrapping to a large positive power.
int32_t ClampPower(int64_t value)
{
    if (value > MAX_POWER) return MAX_POWER;
    if (value < INT32_MIN) return INT32_MIN; // no lower bound of the rules, only of the type
    return static_cast<int32_t>(value);
}

} // namespace

CCardCharacteristics::~CCardCharacteristics() = default;

// ---- names --------------------------------------------------------------------------------------

int32_t CCardCharacteristics::FindCharacteristic(std::string_view name)
{
    // A linear search without regard to ASCII case. The null test must come first, as the unnamed
    // rows have nothing to compare with.
    for (int32_t i = 0; i < CHARACTERISTIC_COUNT; ++i)
        if (CHARACTERISTICS[i].name && qv_StrEqualsNoCaseAscii(name, CHARACTERISTICS[i].name)) return i;
    return CHARACTERISTIC_NONE;
}

const char* CCardCharacteristics::GetCharacteristicName(int32_t number)
{
    return IsNumber(number) ? CHARACTERISTICS[number].name : nullptr;
}

int32_t CCardCharacteristics::FindBadge(std::string_view name)
{
    // The index found is the badge number itself, ready for SetBadge; an unknown name gives -1,
    // which IsBadgeBit refuses, so passing the result on unchecked changes nothing.
    for (int32_t i = 0; i < BADGE_NAME_COUNT; ++i)
        if (qv_StrEqualsNoCaseAscii(name, BADGE_NAMES[i])) return i;
    return -1;
}

const char* CCardCharacteristics::GetBadgeName(int32_t number)
{
    return (number >= 0 && number < BADGE_NAME_COUNT) ? BADGE_NAMES[number] : nullptr;
}

// ---- numbered characteristics -------------------------------------------------------------------

void CCardCharacteristics::SetCharacteristic(int32_t number, bool value)
{
    // The lock is tested once here for the whole operation: ApplySideEffects writes the badge bits
    // and several masks directly and relies on this test.
    if (IsLocked()) return;
    m_changed = 1;
    const bool untilEndOfTurn = UntilEndOfTurn();
    if (!IsNumber(number)) return;
    // Runs before the counter of this number changes. The side effects therefore may ask about
    // other characteristics, but must take the new state of this one from value, not from
    // HasCharacteristic.
    ApplySideEffects(number, value, untilEndOfTurn);
    // Clearing drops the counter to 0 whether it was 1 or 2; there is no count of how many effects
    // gave the characteristic. m_highest stays as it is, which costs Hash a longer loop but
    // doesn't alter its result.
    if (!value) {
        m_counters[number] = 0;
        return;
    }
    // The counter is a level: 0 absent, 1 given by an until-end-of-turn effect, 2 given otherwise.
    // A temporary grant doesn't lower a lasting one: 2 stays 2, 0 becomes 1, and a later lasting
    // grant raises 1 to 2. IsIntrinsic depends on this difference.
    if (!untilEndOfTurn) m_counters[number] = 2;
    else if (m_counters[number] == 0) m_counters[number] = 1;
    if (number > m_highest) m_highest = number;
}

// Keeps the badge and the blocking masks in step with a characteristic that is being set or
// cleared. The caller has already checked the lock and the range of number, which indexes the
// table here without another test.
void CCardCharacteristics::ApplySideEffects(int32_t number, bool value, bool untilEndOfTurn)
{
    const CharacteristicInfo& info = CHARACTERISTICS[number];
    // A badge marked untilEndOfTurnOnly is left alone for lasting changes. Example:
    // CHARACTERISTIC_CANT_BLOCK set lastingly leaves badge 39 as it was, while an
    // until-end-of-turn effect turns it on.
    if (info.badge >= 0 && (!info.untilEndOfTurnOnly || untilEndOfTurn)) SetBadgeBit(info.badge, value);
    switch (number) {
    case CHARACTERISTIC_FLYING:
        if (value) {
            // Flying works in both directions: the creature can be blocked just by those that have
            // the flying bit in their ability to block, and it gains that bit itself.
            AddCantBeBlockedExceptBy(BLOCK_ATTR_FLYING);
            m_canBlock |= BLOCK_ATTR_FLYING;
            m_effects |= 1u;
        } else {
            RemoveCantBeBlockedExceptBy(BLOCK_ATTR_FLYING);
            // The flying bit in m_canBlock is shared by flying and reach, so losing one must not
            // take it away while the other is still there. The reach case below makes the matching
            // test.
            if (!HasCharacteristic(CHARACTERISTIC_REACH)) m_canBlock &= ~uint32_t(BLOCK_ATTR_FLYING);
            m_effects &= ~1u;
        }
        break;
    case CHARACTERISTIC_REACH:
        if (value) m_canBlock |= BLOCK_ATTR_FLYING;
        else if (!HasCharacteristic(CHARACTERISTIC_FLYING)) m_canBlock &= ~uint32_t(BLOCK_ATTR_FLYING);
        break;
    case CHARACTERISTIC_CHANGELING:
        // A card without a subtype set needs one before the creature types can be switched. An
        // empty set is adopted as its own, so GetWritableSubType below returns it directly instead
        // of null.
        if (!m_subType && !m_ownSubType) AdoptSubType(std::make_unique<CSubType>(m_owner));
        // Works on the writable set, as the borrowed one may belong to the card spec and be shared
        // with other objects.
        if (CSubType* subTypes = GetWritableSubType()) subTypes->SetAllCreatureTypes(value);
        break;
    case CHARACTERISTIC_FEAR:
        if (value) AddCantBeBlockedExceptBy(BLOCK_ATTR_FEAR);
        else RemoveCantBeBlockedExceptBy(BLOCK_ATTR_FEAR);
        break;
    case CHARACTERISTIC_UNBLOCKABLE:
        // Unblockable is expressed as an except-by entry, so the code that reads those entries
        // needs no separate case for it.
        if (value) AddCantBeBlockedExceptBy(BLOCK_ATTR_NEVER);
        else RemoveCantBeBlockedExceptBy(BLOCK_ATTR_NEVER);
        break;
    case CHARACTERISTIC_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING:
        if (value) m_canOnlyBlock |= BLOCK_ATTR_FLYING;
        else m_canOnlyBlock &= ~uint32_t(BLOCK_ATTR_FLYING);
        break;
    default: break;
    }
}

bool CCardCharacteristics::HasCharacteristic(int32_t number) const
{
    // Level 1 and level 2 both count as having the characteristic; an invalid number answers
    // false.
    return IsNumber(number) && m_counters[number] > 0;
}

int32_t CCardCharacteristics::GetCounter(int32_t number) const { return IsNumber(number) ? m_counters[number] : 0; }

// Tells whether the characteristic was given lastingly (level 2) and isn't covered by a stronger
// one held at the same level. With first strike and double strike both at 2, first strike answers
// false; if double strike is at 1, from a temporary effect, first strike still answers true.
// Hexproof yields to shroud in the same way.
bool CCardCharacteristics::IsIntrinsic(int32_t number) const
{
    if (!IsNumber(number) || m_counters[number] != 2) return false;
    if (number == CHARACTERISTIC_FIRST_STRIKE && m_counters[CHARACTERISTIC_DOUBLE_STRIKE] == 2) return false;
    if (number == CHARACTERISTIC_HEXPROOF && m_counters[CHARACTERISTIC_SHROUD] == 2) return false;
    return true;
}

void CCardCharacteristics::AddInt(int32_t index, int32_t amount)
{
    // There is a single integer, so an index other than 0 is ignored without marking the set as
    // changed.
    if (index != 0 || amount == 0 || IsLocked()) return;
    // Added as unsigned values because signed overflow is undefined in C++; the sum wraps round,
    // so INT32_MAX plus 1 becomes INT32_MIN.
    m_int = static_cast<int32_t>(static_cast<uint32_t>(m_int) + static_cast<uint32_t>(amount));
    m_changed = 1;
}

// ---- power, toughness, loyalty ------------------------------------------------------------------

void CCardCharacteristics::AddPower(int32_t amount)
{
    // An amount of 0 returns before m_changed is set, which spares ResetFrom a rebuild for an
    // effect that did nothing.
    if (IsLocked() || amount == 0) return;
    // An until-end-of-turn change is recorded with the owner as well as applied here. Away from
    // the battlefield it is dropped whole, so the record and m_power don't drift apart.
    if (UntilEndOfTurn()) {
        if (m_owner->GetZone() != ZONE_BATTLEFIELD) return;
        m_owner->AddUntilEndOfTurnPower(amount);
    }
    m_changed = 1;
    // Widened to 64 bits before the addition, so that ClampPower sees the true sum and not a
    // wrapped one.
    m_power = ClampPower(int64_t(m_power) + amount);
}

// Follows the same steps as AddPower, with the owner's separate record for toughness; the two need
// to be changed together.
void CCardCharacteristics::AddToughness(int32_t amount)
{
    if (IsLocked() || amount == 0) return;
    if (UntilEndOfTurn()) {
        if (m_owner->GetZone() != ZONE_BATTLEFIELD) return;
        m_owner->AddUntilEndOfTurnToughness(amount);
    }
    m_changed = 1;
    m_toughness = ClampPower(int64_t(m_toughness) + amount);
}

void CCardCharacteristics::SetPower(int32_t value)
{
    if (IsLocked() || value == m_power) return;
    if (UntilEndOfTurn()) {
        if (m_owner->GetZone() != ZONE_BATTLEFIELD) return;
        // The owner's record holds differences, not absolute values. Setting a power of 2 to 5
        // records +3; setting it to 0 records -2. This must be worked out before m_power is
        // overwritten below.
        m_owner->AddUntilEndOfTurnPower(ClampPower(int64_t(value) - m_power));
    } else if (m_owner) {
        // A lasting value replaces what temporary effects had added, so the owner's record of them
        // is emptied; otherwise that amount would still be on record beside a value that no longer
        // contains it.
        m_owner->ClearUntilEndOfTurnPower();
    }
    m_changed = 1;
    // Just the upper limit is needed here: value is already an int32_t and can't lie below the
    // lower limit that ClampPower applies.
    m_power = std::min(value, MAX_POWER);
}

// The counterpart of SetPower: it records the difference for a temporary change and clears the
// owner's toughness record for a lasting one.
void CCardCharacteristics::SetToughness(int32_t value)
{
    if (IsLocked() || value == m_toughness) return;
    if (UntilEndOfTurn()) {
        if (m_owner->GetZone() != ZONE_BATTLEFIELD) return;
        m_owner->AddUntilEndOfTurnToughness(ClampPower(int64_t(value) - m_toughness));
    } else if (m_owner) {
        m_owner->ClearUntilEndOfTurnToughness();
    }
    m_changed = 1;
    m_toughness = std::min(value, MAX_POWER);
}

// Stores the values as given, without the lock test or the MAX_POWER limit of the other setters.
// The marker VARIABLE_POWER can therefore be kept here; ResetFrom turns it into 0 when it builds a
// state from this set.
void CCardCharacteristics::SetPrintedPowerToughness(int32_t power, int32_t toughness)
{
    m_power = power;
    m_toughness = toughness;
    m_changed = 1;
}

void CCardCharacteristics::SetLoyalty(int32_t value)
{
    if (IsLocked()) return;
    m_loyalty = value;
    m_changed = 1;
}

// ---- controller ---------------------------------------------------------------------------------

void CCardCharacteristics::SetController(ICharacteristicsPlayer* player)
{
    // Setting the controller that is already in effect changes nothing, so repeated calls neither
    // mark the set nor repeat the steps for temporary control.
    if (player != m_effectController) {
        m_effectController = player;
        m_changed = 1;
        // Control gained until end of turn marks the card as worthless to the computer player and
        // shows the control badge. The lock holds back the badge but not the change of controller
        // itself.
        if (m_owner && UntilEndOfTurn()) {
            SetWorthlessToComputer();
            if (!IsLocked() && !HasBadge(BADGE_TEMPORARY_CONTROL_CHANGE)) SetBadge(BADGE_TEMPORARY_CONTROL_CHANGE);
        }
    }
    // Records the first controller set since the remembered one was last cleared, and leaves an
    // existing one in place. ControllerChanged compares against it: after A and then B are set, A
    // is remembered and B is in effect.
    if (!m_rememberedController) m_rememberedController = player;
}

// Answers with the controller set by SetController first, then the one kept by CommitController,
// then the owner's base controller. With fallbackWanted false just the first is considered, so
// null then means that none has been set.
ICharacteristicsPlayer* CCardCharacteristics::GetController(bool fallbackWanted) const
{
    if (m_effectController || !fallbackWanted) return m_effectController;
    if (m_fallbackController) return m_fallbackController;
    return m_owner ? m_owner->GetBaseController() : nullptr;
}

// Reports a change once: it moves the remembered controller forward as it answers. With A
// remembered and B in effect the first call returns true and the next returns false. Without a
// remembered controller there is nothing to compare with, and the answer is false.
bool CCardCharacteristics::ControllerChanged()
{
    if (!m_rememberedController || m_effectController == m_rememberedController) return false;
    m_rememberedController = m_effectController;
    return true;
}

void CCardCharacteristics::RememberController()
{
    // Makes the present controller the new point of comparison, so that ControllerChanged doesn't
    // report the change already made. A null controller leaves the old one remembered.
    if (m_effectController) m_rememberedController = m_effectController;
}

// Copies the controller in effect to m_fallbackController, which ResetFrom carries over a rebuild
// that replaces m_effectController. That is how a committed change of control outlasts the reset.
void CCardCharacteristics::CommitController()
{
    if (!m_effectController || m_effectController == m_fallbackController) return;
    m_fallbackController = m_effectController;
    m_changed = 1;
}

// Sets the controller and forgets both the committed and the remembered one, so GetController
// can't fall back to a controller whose hold has ended. When nothing would differ, m_changed is
// left alone.
void CCardCharacteristics::ReturnControl(ICharacteristicsPlayer* controller)
{
    if (m_effectController == controller && !m_fallbackController && !m_rememberedController) return;
    m_effectController = controller;
    m_fallbackController = nullptr;
    m_rememberedController = nullptr;
    m_changed = 1;
}

bool CCardCharacteristics::HasNoEffectController() const
{
    // A remembered controller makes this true even while m_effectController is set. After
    // ReturnControl with a player it is false, because that call clears the remembered one.
    return m_rememberedController != nullptr || m_effectController == nullptr;
}

// ---- colour -------------------------------------------------------------------------------------

void CCardCharacteristics::RefreshPresentation()
{
    // Objects inside a computer copy raise no refresh; the request goes out just for those outside
    // one. A set without an owner has nobody to ask.
    if (m_owner && !m_owner->IsInComputerCopy()) m_owner->RaisePresentationRefresh();
}

void CCardCharacteristics::SetColour(const CColour& colour)
{
    if (IsLocked()) return;
    // Cleared and refilled through the mask, so the result replaces the old colours; AddColour
    // below adds to them instead.
    m_colour.Clear();
    m_colour.AddMask(colour.GetMask());
    m_changed = 1;
    RefreshPresentation();
}

void CCardCharacteristics::AddColour(int32_t colour)
{
    if (IsLocked()) return;
    m_colour.AddColour(colour);
    m_changed = 1;
    RefreshPresentation();
}

// ---- blocking -----------------------------------------------------------------------------------

#define VOR_MASK_OPERATION(NAME, FIELD, EXPRESSION) \
    void CCardCharacteristics::NAME(uint32_t mask)  \
    {                                               \
        if (IsLocked()) return;                     \
        FIELD = EXPRESSION;                         \
        m_changed = 1;                              \
    }
// Each line defines a setter that does nothing under the lock and otherwise marks the set as
// changed. The Add forms join the mask to the field, the Remove forms take its bits out.
// KeepCantBeBlockedBy differs: the mask names the bits that stay, so 0110 kept with 0010 leaves
// 0010.
VOR_MASK_OPERATION(AddCanBlock, m_canBlock, m_canBlock | mask)
VOR_MASK_OPERATION(AddCantBlock, m_cantBlock, m_cantBlock | mask)
VOR_MASK_OPERATION(AddCanOnlyBlock, m_canOnlyBlock, m_canOnlyBlock | mask)
VOR_MASK_OPERATION(AddCantBeBlockedBy, m_cantBeBlockedBy, m_cantBeBlockedBy | mask)
VOR_MASK_OPERATION(RemoveCanBlock, m_canBlock, m_canBlock & ~mask)
VOR_MASK_OPERATION(RemoveCantBlock, m_cantBlock, m_cantBlock & ~mask)
VOR_MASK_OPERATION(RemoveCanOnlyBlock, m_canOnlyBlock, m_canOnlyBlock & ~mask)
VOR_MASK_OPERATION(KeepCantBeBlockedBy, m_cantBeBlockedBy, m_cantBeBlockedBy& mask)
#undef VOR_MASK_OPERATION

void CCardCharacteristics::AddCantBeBlockedExceptBy(uint32_t mask)
{
    if (IsLocked()) return;
    m_changed = 1;
    // Entries are separate conditions and aren't merged into one mask. Used entries stand at the
    // front, so the first zero is the free place, and finding the mask before it means a duplicate
    // that is not stored twice. When no place is free the new mask is dropped.
    for (uint32_t& entry : m_exceptBy) {
        if (entry == mask) return;
        if (entry == 0) {
            entry = mask;
            return;
        }
    }
}

void CCardCharacteristics::RemoveCantBeBlockedExceptBy(uint32_t mask)
{
    if (IsLocked()) return;
    for (int i = 0; i < MAX_EXCEPT_BY; ++i) {
        if (m_exceptBy[i] != mask) continue;
        // Moves the later entries down over the removed one, so no gap appears in the middle.
        // AddCantBeBlockedExceptBy needs this: it stops at the first zero and would miss a
        // duplicate behind a gap. Example: A, B, C without B becomes A, C, 0.
        for (int j = i; j + 1 < MAX_EXCEPT_BY; ++j) m_exceptBy[j] = m_exceptBy[j + 1];
        m_exceptBy[MAX_EXCEPT_BY - 1] = 0;
        m_changed = 1;
        return;
    }
}

uint32_t CCardCharacteristics::GetCantBeBlockedExceptBy(int32_t index) const
{
    // An unused place and an index out of range both give 0, so a caller can read upwards from 0
    // and stop at the first zero.
    return (index >= 0 && index < MAX_EXCEPT_BY) ? m_exceptBy[index] : 0;
}

uint32_t CCardCharacteristics::GetBlockAttributes() const
{
    // The value is worked out on first request and then reused. The cache fields are written from
    // this const method, and ResetFrom drops the cached value at the end of a rebuild.
    if (m_blockAttributesValid) return m_blockAttributes;
    // Only the five colour bits: any other bit a script set would read as another attribute.
    uint32_t value = m_colour.GetMask() & 0x3Eu;
    // Counted from the colour object and not from the masked bits, as a card of two or more
    // colours needs this attribute beside its single colour bits.
    if (m_colour.CountColours() >= 2) value |= BLOCK_ATTR_MULTICOLOURED;
    if (m_cardType && m_cardType->GetFlag(CARD_TYPE_ARTIFACT)) value |= BLOCK_ATTR_ARTIFACT;
    if (m_supertype && m_supertype->GetFlag(SUPERTYPE_LEGENDARY)) value |= BLOCK_ATTR_LEGENDARY;
    if (HasCharacteristic(CHARACTERISTIC_FLYING)) value |= BLOCK_ATTR_FLYING;
    if (HasCharacteristic(CHARACTERISTIC_SHADOW)) value |= BLOCK_ATTR_SHADOW;
    if (HasCharacteristic(CHARACTERISTIC_REACH)) value |= BLOCK_ATTR_REACH;
    if (HasCharacteristic(CHARACTERISTIC_DEFENDER)) value |= BLOCK_ATTR_DEFENDER;
    m_blockAttributes = value;
    m_blockAttributesValid = 1;
    return value;
}

uint32_t CCardCharacteristics::GetBlockedRequirements() const
{
    // Gathers the conditions this card puts on its blockers as separate bits, so they can hold
    // together: must be blocked if able (2) with at least two blockers (4) gives 6.
    uint32_t bits = 0;
    if (HasCharacteristic(CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE)) bits |= 1;
    if (HasCharacteristic(CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE)) bits |= 2;
    if (HasCharacteristic(CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES)) bits |= 4;
    if (HasCharacteristic(CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES)) bits |= 8;
    return bits;
}

uint32_t CCardCharacteristics::GetBlockerRequirements() const
{
    // The same kind of bit set for this card as a blocker: 1 for must block, 2 for can't block
    // alone, 3 for both. The bit values have their own meaning here and can't be mixed with those
    // of GetBlockedRequirements.
    uint32_t bits = 0;
    if (HasCharacteristic(CHARACTERISTIC_MUST_BLOCK)) bits |= 1;
    if (HasCharacteristic(CHARACTERISTIC_CANNOT_BLOCK_ALONE)) bits |= 2;
    return bits;
}

uint32_t CCardCharacteristics::GetAttackRequirements(bool flag) const
{
    uint32_t bits = 0;
    // The flag switches off just the each-turn form; CHARACTERISTIC_MUST_ATTACK and the list of
    // named players still count when it is set. A list whose players can't be attacked puts no
    // duty on the card.
    bool mustAttack = HasCharacteristic(CHARACTERISTIC_MUST_ATTACK) ||
                      (HasCharacteristic(CHARACTERISTIC_MUST_ATTACK_EACH_TURN) && !flag) ||
                      (m_mustAttackCount > 0 && CanMeetMustAttack());
    // Cards of an automation computer have to attack even without a rule that says so. The player
    // asked is the controller in effect, or the owning player when none is set.
    if (!mustAttack && m_owner) {
        const ICharacteristicsPlayer* player = m_effectController ? m_effectController : m_owner->GetOwnerPlayer();
        mustAttack = player && player->IsAutomationComputer();
    }
    if (mustAttack) bits |= 1;
    if (HasCharacteristic(CHARACTERISTIC_CANNOT_ATTACK_ALONE)) bits |= 2;
    return bits;
}

bool CCardCharacteristics::CanMeetMustAttack() const
{
    if (!m_owner) return false;
    // A single entry that can be met is enough. Entries of a kind other than 0 are passed over,
    // and without an owner there is nobody to ask, so the answer is false.
    for (int32_t i = 0; i < m_mustAttackCount; ++i)
        if (m_mustAttack[i].kind == 0 && m_owner->CanAttackPlayer(m_mustAttack[i].target)) return true;
    return false;
}

// Compares entry by entry, so the same players added in a different order count as different. Just
// the used entries are looked at; leftovers beyond m_mustAttackCount play no part.
bool CCardCharacteristics::MustAttackEquals(const CCardCharacteristics& other) const
{
    if (m_mustAttackCount != other.m_mustAttackCount) return false;
    for (int32_t i = 0; i < m_mustAttackCount; ++i)
        if (m_mustAttack[i].kind != other.m_mustAttack[i].kind || m_mustAttack[i].target != other.m_mustAttack[i].target)
            return false;
    return true;
}

void CCardCharacteristics::AddMustAttackPlayer(ICharacteristicsPlayer* player)
{
    // A player already listed isn't added again, which keeps repeated effects from filling the
    // fixed array. Once MAX_MUST_ATTACK entries are in use a new player is ignored.
    for (int32_t i = 0; i < m_mustAttackCount; ++i)
        if (m_mustAttack[i].kind == 0 && m_mustAttack[i].target == player) return;
    if (m_mustAttackCount >= MAX_MUST_ATTACK) return;
    m_mustAttack[m_mustAttackCount++] = MustAttackEntry{0, player};
}

// ---- badges and effects -------------------------------------------------------------------------

void CCardCharacteristics::SetBadgeBit(int32_t badge, bool value)
{
    if (!IsBadgeBit(badge)) return;
    const uint64_t bit = uint64_t(1) << badge;
    if (value) m_badges |= bit;
    else m_badges &= ~bit;
    m_changed = 1;
}

void CCardCharacteristics::SetBadge(int32_t badge)
{
    if (IsLocked()) return;
    SetBadgeBit(badge, true);
}

void CCardCharacteristics::ClearBadge(int32_t badge)
{
    if (IsLocked()) return;
    SetBadgeBit(badge, false);
}

void CCardCharacteristics::ChangeBadge(int32_t badge, bool value)
{
    // Comparing first keeps m_changed untouched when the badge already has the wanted state.
    // UpdateHeldBadge benefits, as it is called on resets where the hold seldom differs from the
    // badge.
    if (IsLocked() || !IsBadgeBit(badge) || HasBadge(badge) == value) return;
    SetBadgeBit(badge, value);
}

bool CCardCharacteristics::HasBadge(int32_t badge) const
{
    // The shift is made in 64 bits: a plain 1 would be 32 bits wide and could not reach badges
    // from 32 upwards, such as 38 for must attack.
    return IsBadgeBit(badge) && (m_badges & (uint64_t(1) << badge)) != 0;
}

// Decides what is displayed, whereas HasBadge tells what is set. Badges appear just on the
// battlefield, and double strike hides first strike so the two aren't shown side by side; the
// first-strike bit itself stays set.
bool CCardCharacteristics::ShowsBadge(int32_t badge) const
{
    if (!m_owner || m_owner->GetZone() != ZONE_BATTLEFIELD) return false;
    if (badge == BADGE_FIRSTSTRIKE && HasBadge(BADGE_DOUBLESTRIKE)) return false;
    return HasBadge(badge);
}

void CCardCharacteristics::UpdateHeldBadge(const ICharacteristicsOwner* object)
{
    if (!object) return;
    ChangeBadge(BADGE_DOESNT_UNTAP_NEXT_TIME, object->IsHeld());
}

void CCardCharacteristics::SetEffect(int32_t bit)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. Bit 0
    // is also written by the flying case of ApplySideEffects.
    if (bit >= 0 && bit < 32) m_effects |= 1u << bit;
}

void CCardCharacteristics::ClearEffect(int32_t bit)
{
    if (bit >= 0 && bit < 32) m_effects &= ~(1u << bit);
}

// ---- abilities ----------------------------------------------------------------------------------

CAbilityList* CCardCharacteristics::GetWritableAbilities()
{
    // An own list is returned directly, so pointers handed out earlier refer to the same list.
    // Otherwise the borrowed list is copied once, and from then on m_abilities points to the copy.
    if (m_ownAbilities) return m_ownAbilities.get();
    m_changed = 1;
    auto list = m_abilities ? std::make_unique<CAbilityList>(*m_abilities) : std::make_unique<CAbilityList>();
    if (IsLocked()) {
        // The lock keeps the borrowed list; hand out a copy whose changes are dropped.
        m_scratchAbilities = std::move(list);
        // A further call under the lock replaces the scratch copy and destroys the one before, so
        // this pointer must not be kept across calls.
        return m_scratchAbilities.get();
    }
    m_ownAbilities = std::move(list);
    m_abilities = m_ownAbilities.get();
    return m_ownAbilities.get();
}

CAbilityList* CCardCharacteristics::CardFileList(bool grantable)
{
    // Abilities of the card itself go to the ordinary list. The others go to a second list that
    // FindGrantable searches by resource id, and which is copied before its first change in the
    // same way as the first.
    if (!grantable) return GetWritableAbilities();
    if (!m_ownGrantables) {
        m_ownGrantables = m_grantables ? std::make_unique<CAbilityList>(*m_grantables) : std::make_unique<CAbilityList>();
        m_grantables = m_ownGrantables.get();
    }
    return m_ownGrantables.get();
}

void CCardCharacteristics::AddAbility(const ICardAbility* ability, bool fromCardFile, ICharacteristicsOwner* grantingObject,
                                      ICharacteristicsPlayer* grantingPlayer)
{
    if (IsLocked() || !ability) return;
    m_changed = 1;
    const CAbilityEntry entry{true, false, ability, grantingObject, grantingPlayer};
    // A resource id of -1 marks an ability the card has by itself. One from the card file with
    // another id is merely kept ready for GrantAbility, so it goes to the grantable list and shows
    // no badge yet.
    const bool own = ability->GetResourceId() == -1;
    if (!fromCardFile) GetWritableAbilities()->push_back(entry);
    else CardFileList(!own)->push_back(entry);
    if (ability->GetBadge() != ICardAbility::NO_BADGE && (!fromCardFile || own)) SetBadge(ability->GetBadge());
    if (ability->IsManaAbility()) m_hasManaAbility = 1;
    if (ability->IsUtilityAbility()) {
        m_hasUtilityAbility = 1;
        if (ability->GetCastKind() == ICardAbility::CAST_KIND_ALTERNATE) m_hasAlternateCost = 1;
    }
    if (ability->IsWorthlessToComputer()) SetWorthlessToComputer();
    // A card file's abilities are complete only after the whole file, so the card adds their
    // layers once it has read it.
    if (!fromCardFile && ability->IsStatic()) AddStaticLayers(ability->GetStaticLayers());
}

void CCardCharacteristics::RemoveAbility(const ICardAbility* ability)
{
    if (IsLocked()) return;
    m_changed = 1;
    CAbilityList* list = GetWritableAbilities();
    // Removes the first matching entry and no more: an ability granted twice is still held once
    // afterwards. Entries are compared by pointer, so an equal ability in another object doesn't
    // match.
    auto it = std::find_if(list->begin(), list->end(), [&](const CAbilityEntry& e) { return e.ability == ability; });
    if (it != list->end()) list->erase(it);
}

const ICardAbility* CCardCharacteristics::FindGrantable(int32_t resourceId) const
{
    if (!m_grantables) return nullptr;
    // Returns the first entry with the id; the result points to the ability itself and not into
    // the list, so it doesn't depend on where the list stores its entries.
    for (const CAbilityEntry& entry : *m_grantables)
        if (entry.ability && entry.ability->GetResourceId() == resourceId) return entry.ability;
    return nullptr;
}

void CCardCharacteristics::GrantAbility(int32_t resourceId)
{
    if (!m_owner) return;
    const ICardAbility* granting = nullptr;
    ICharacteristicsOwner* object = nullptr;
    ICharacteristicsPlayer* player = nullptr;
    // The script context names the ability that is granting, its object and its player. The id is
    // then looked up in the characteristics of the granting ability's card, not in those of this
    // card, since the grantable ability was read from that card's file.
    if (!m_owner->GetScriptContext(granting, object, player) || !granting) return;
    const CCardCharacteristics* printed = granting->GetCardCharacteristics();
    const ICardAbility* found = printed ? printed->FindGrantable(resourceId) : nullptr;
    if (!found) return;
    // Object and player are stored in the entry, so GetGrantingPlayer can later tell who granted
    // the ability.
    AddAbility(found, false, object, player);
    if (!m_owner->IsInComputerCopy()) m_owner->RaisePresentationRefresh();
    // Hash includes the ability list just when this flag is set, so a grant has to raise it for
    // the card to differ from an unchanged one.
    m_abilitiesChanged = 1;
    if (found->IsTriggered()) m_owner->AnnounceGrantedTrigger(*found);
    if (found->IsStatic()) m_staticLayers |= found->GetStaticLayers() & 0x1FFu;
}

void CCardCharacteristics::LoseAllAbilities()
{
    if (IsLocked()) return;
    CAbilityList* list = GetWritableAbilities();
    // The badges must be cleared while the entries still exist, because the list is the only
    // source here for which badges they brought.
    for (const CAbilityEntry& entry : *list)
        if (entry.ability && entry.ability->GetBadge() != ICardAbility::NO_BADGE) ClearBadge(entry.ability->GetBadge());
    list->clear();
    // Goes through SetCharacteristic instead of zeroing the counters, so that the badges and masks
    // tied to these numbers are undone too. Fear, for example, also has its except-by entry
    // removed.
    for (int32_t number = CHARACTERISTIC_SHADOW; number <= CHARACTERISTIC_INDESTRUCTIBLE; ++number)
        SetCharacteristic(number, false);
    RefreshPresentation();
    m_abilitiesChanged = 1;
    m_changed = 1;
}

bool CCardCharacteristics::HasAbility(const ICardAbility* ability) const
{
    if (!m_abilities) return false;
    return std::any_of(m_abilities->begin(), m_abilities->end(), [&](const CAbilityEntry& e) { return e.ability == ability; });
}

ICharacteristicsPlayer* CCardCharacteristics::GetGrantingPlayer(const ICardAbility* ability) const
{
    if (!m_abilities) return nullptr;
    for (const CAbilityEntry& entry : *m_abilities)
        if (entry.ability == ability) return entry.grantingPlayer;
    return nullptr;
}

uint32_t CCardCharacteristics::AbilityListProduct() const
{
    // A product doesn't depend on the order of the list, unlike the hash. Identifiers 1 and 2 give
    // 24 * 25 = 600 in either order; an empty or absent list gives 1. Unsigned arithmetic makes a
    // large product wrap round harmlessly modulo 2^32.
    uint32_t product = 1;
    if (m_abilities)
        for (const CAbilityEntry& entry : *m_abilities)
            if (entry.ability) product *= static_cast<uint32_t>(entry.ability->GetIdentifier()) + 23u;
    return product;
}

void CCardCharacteristics::CollectAbilityEntries(const ICardAbility* ability,
                                                 const std::function<void(const CAbilityEntry&)>& collector) const
{
    // Calling an empty std::function throws, so a missing collector is refused first. The
    // collector runs during the loop over the list and must not add or remove abilities, as that
    // could invalidate the loop's iterators.
    if (!m_abilities || !collector) return;
    for (const CAbilityEntry& entry : *m_abilities)
        if (entry.ability == ability) collector(entry);
}

// Keeps the rule shared by the Adopt methods: when an own part exists, the plain pointer that
// readers use refers to it. Setting one without the other would leave readers on the old data or
// on a freed list.
void CCardCharacteristics::AdoptAbilityList(std::unique_ptr<CAbilityList> list)
{
    m_ownAbilities = std::move(list);
    m_abilities = m_ownAbilities.get();
}

void CCardCharacteristics::AdoptGrantableList(std::unique_ptr<CAbilityList> list)
{
    m_ownGrantables = std::move(list);
    m_grantables = m_ownGrantables.get();
}

// ---- type sets ----------------------------------------------------------------------------------

void CCardCharacteristics::AdoptCardType(std::unique_ptr<CCardType> set)
{
    m_ownCardType = std::move(set);
    m_cardType = m_ownCardType.get();
}

void CCardCharacteristics::AdoptSupertype(std::unique_ptr<CSupertype> set)
{
    m_ownSupertype = std::move(set);
    m_supertype = m_ownSupertype.get();
}

void CCardCharacteristics::AdoptSubType(std::unique_ptr<CSubType> set)
{
    m_ownSubType = std::move(set);
    m_subType = m_ownSubType.get();
}

// The flag copies stay in this set: the card spec's set is shared by every duel copy and
// every thread, so it is never written here.
CCardType* CCardCharacteristics::GetWritableCardType()
{
    // Null when the card has no set, and the own set when one exists. In both cases nothing is
    // copied and m_changed isn't raised, so a caller must test for null.
    if (!m_cardType || m_ownCardType) return m_cardType;
    m_changed = 1;
    auto copy = std::make_unique<CCardType>(*m_cardType);
    copy->SetOwner(m_owner);
    // m_typeFlagCopies is divided between the three sets: card type flags from index 0, subtype
    // fast flags from 8, supertype flags from 16 to 18. They are taken from the fresh copy before
    // the caller can change it, so they hold the flags as they were before the change.
    for (int i = 0; i < 8; ++i) m_typeFlagCopies[i] = copy->GetFlag(i);
    // Under the lock the caller still gets a set to write to, but it isn't adopted: m_cardType
    // stays as it was and the changes are lost with the scratch copy.
    if (IsLocked()) {
        m_scratchCardType = std::move(copy);
        return m_scratchCardType.get();
    }
    AdoptCardType(std::move(copy));
    return m_cardType;
}

CSupertype* CCardCharacteristics::GetWritableSupertype()
{
    if (!m_supertype || m_ownSupertype) return m_supertype;
    m_changed = 1;
    auto copy = std::make_unique<CSupertype>(*m_supertype);
    copy->SetOwner(m_owner);
    // Supertype flags start at index 16, after those of card type and subtype; the last one, 18,
    // is the upper limit GetTypeFlagCopy accepts.
    for (int i = 0; i < 3; ++i) m_typeFlagCopies[16 + i] = copy->GetFlag(i);
    if (IsLocked()) {
        m_scratchSupertype = std::move(copy);
        return m_scratchSupertype.get();
    }
    AdoptSupertype(std::move(copy));
    return m_supertype;
}

CSubType* CCardCharacteristics::GetWritableSubType()
{
    if (!m_subType || m_ownSubType) return m_subType;
    m_changed = 1;
    auto copy = std::make_unique<CSubType>(*m_subType);
    copy->SetOwner(m_owner);
    for (int i = 0; i < CSubType::FAST_FLAG_COUNT; ++i) m_typeFlagCopies[8 + i] = copy->GetFastFlag(i);
    if (IsLocked()) {
        m_scratchSubType = std::move(copy);
        return m_scratchSubType.get();
    }
    AdoptSubType(std::move(copy));
    return m_subType;
}

uint8_t CCardCharacteristics::GetTypeFlagCopy(int32_t index) const
{
    return (index >= 0 && index < 19) ? m_typeFlagCopies[index] : 0;
}

// ---- mana cost ----------------------------------------------------------------------------------

void CCardCharacteristics::AdjustManaCost(int32_t kind, int32_t amount)
{
    if (IsLocked() || amount == 0) return;
    m_costAdjusted = 1;
    m_changed = 1;
    // Increases and reductions are kept apart, both as positive amounts, so +2 and -1 stay visible
    // as 2 and 1 instead of a net 1. INT32_MIN has no positive counterpart in 32 bits, so it is
    // stored as INT32_MAX.
    if (amount > 0) m_costIncrease.AddToSlot(kind, amount);
    else m_costReduction.AddToSlot(kind, amount == INT32_MIN ? INT32_MAX : -amount);
}

void CCardCharacteristics::ClearManaCostAdjustments()
{
    // Without an adjustment there is nothing to reset, and returning early leaves m_changed alone.
    if (IsLocked() || !m_costAdjusted) return;
    m_costAdjusted = 0;
    m_costIncrease.Reset();
    m_costReduction.Reset();
    m_changed = 1;
}

const IDamageShield* CCardCharacteristics::GetDamageShield(size_t index) const
{
    return index < m_damageShields.size() ? m_damageShields[index].get() : nullptr;
}

// ---- hints and presentation ---------------------------------------------------------------------

void CCardCharacteristics::SetWorthlessToComputer()
{
    // m_changed is raised just on the first call; repeating the hint causes no further rebuild.
    // The mark is set even under the lock, which AddAbility has tested before calling but
    // SetController has not.
    if (!m_worthless) m_changed = 1;
    m_worthless = 1;
}

void CCardCharacteristics::SetDamageImmuneToComputer()
{
    if (!m_damageImmune) m_changed = 1;
    m_damageImmune = 1;
}

void CCardCharacteristics::SetPresentationController(ICharacteristicsPlayer* player)
{
    if (player == m_presentationController) return;
    m_presentationController = player;
    m_changed = 1;
}

void CCardCharacteristics::AddMayLookAt(int32_t playerIndex)
{
    // One bit for each player index, so 32 players fit. The limit also keeps the shift defined;
    // MayLookAt uses the same limits and answers false outside them.
    if (playerIndex < 0 || playerIndex >= 32) return;
    m_mayLookAt |= 1u << playerIndex;
    m_changed = 1;
}

bool CCardCharacteristics::MayLookAt(const ICharacteristicsPlayer* player) const
{
    if (!player) return false;
    const int32_t index = player->GetPlayerIndex();
    return index >= 0 && index < 32 && (m_mayLookAt & (1u << index)) != 0;
}

// ---- whole-set operations -----------------------------------------------------------------------

uint32_t CCardCharacteristics::Hash() const
{
    const uint32_t P = CHARACTERISTICS_HASH_PRIME;
    uint32_t h = static_cast<uint32_t>(m_power) ^ CHARACTERISTICS_HASH_SEED;
    h *= P;
    h ^= static_cast<uint32_t>(m_toughness);
    // Mixes in the numbers that are present, not their levels, so a temporary and a lasting grant
    // hash alike. m_highest spares the walk over numbers that have not been set. The ascending
    // order makes the result independent of the order in which they were given.
    for (int32_t number = 0; number <= m_highest && number < CHARACTERISTIC_COUNT; ++number) {
        if (m_counters[number] == 0) continue;
        h *= P;
        h ^= static_cast<uint32_t>(number);
    }
    h = (h * P) ^ (m_cardType ? m_cardType->GetMask() : 0u);
    if (m_effectController) h = (h * P) ^ m_effectController->GetUniqueID();
    // The list is included just after a recorded change; until then the abilities don't
    // contribute. Its order matters here, and an entry without an ability counts as 0.
    if (m_abilitiesChanged && m_abilities)
        for (const CAbilityEntry& entry : *m_abilities)
            h = (h * P) ^ static_cast<uint32_t>(entry.ability ? entry.ability->GetIdentifier() : 0);
    return h;
}

// Copies the state but not m_owner, which OwnCopiesOfBorrowedParts still needs as the owner of
// this set. It ends by taking over m_changed from the source, so that ResetFrom has to settle the
// flag itself.
void CCardCharacteristics::AssignRaw(const CCardCharacteristics& source)
{
    // Copying onto itself would clear the shields before reading them and destroy the own sets the
    // plain pointers refer to.
    if (&source == this) return;
    // The content no longer comes from the last reset, so the shortcut in ResetFrom must not rely
    // on it.
    m_resetSource = nullptr;
    m_damageShields.clear();
    for (const auto& shield : source.m_damageShields)
        if (shield) m_damageShields.push_back(shield->Clone());

    std::copy(std::begin(source.m_counters), std::end(source.m_counters), m_counters);
    m_highest = source.m_highest;
    m_int = source.m_int;
    m_power = source.m_power;
    m_toughness = source.m_toughness;
    m_loyalty = source.m_loyalty;
    m_colour.Clear();
    m_colour.AddMask(source.m_colour.GetMask());
    m_fallbackController = source.m_fallbackController;
    m_effectController = source.m_effectController;
    m_rememberedController = source.m_rememberedController;

    // The own parts go before the source's pointers are taken over. From here until
    // OwnCopiesOfBorrowedParts has run, the set merely borrows from the source.
    m_ownCardType.reset();
    m_ownSupertype.reset();
    m_ownSubType.reset();
    m_ownAbilities.reset();
    m_ownGrantables.reset();
    m_cardType = source.m_cardType;
    m_supertype = source.m_supertype;
    m_subType = source.m_subType;
    m_abilities = source.m_abilities;
    m_grantables = source.m_grantables;
    OwnCopiesOfBorrowedParts(source);
    std::copy(std::begin(source.m_typeFlagCopies), std::end(source.m_typeFlagCopies), m_typeFlagCopies);

    m_hasManaAbility = source.m_hasManaAbility;
    m_hasUtilityAbility = source.m_hasUtilityAbility;
    m_hasAlternateCost = source.m_hasAlternateCost;
    m_staticLayers = source.m_staticLayers;
    m_abilitiesChanged = source.m_abilitiesChanged;
    m_badges = source.m_badges;
    m_effects = source.m_effects;
    m_canBlock = source.m_canBlock;
    m_cantBlock = source.m_cantBlock;
    m_canOnlyBlock = source.m_canOnlyBlock;
    std::copy(std::begin(source.m_mustAttack), std::end(source.m_mustAttack), m_mustAttack);
    m_mustAttackCount = source.m_mustAttackCount;
    std::copy(std::begin(source.m_exceptBy), std::end(source.m_exceptBy), m_exceptBy);
    m_cantBeBlockedBy = source.m_cantBeBlockedBy;
    m_additionalBlocks = source.m_additionalBlocks;
    m_blockAttributesValid = source.m_blockAttributesValid;
    m_blockAttributes = source.m_blockAttributes;
    m_cardSpec = source.m_cardSpec;
    m_mayLookAt = source.m_mayLookAt;
    m_worthless = source.m_worthless;
    m_damageImmune = source.m_damageImmune;
    m_presentationController = source.m_presentationController;
    m_changed = source.m_changed;
    m_manaCost = source.m_manaCost;
}

// A card spec's set lives as long as any object of its card, so borrowing from it is safe;
// an object's own parts die with that object, so they are copied.
void CCardCharacteristics::OwnCopiesOfBorrowedParts(const CCardCharacteristics& source)
{
    // An owner tells an object's set from a card spec's. Without one the borrowed pointers are
    // kept, even to parts the source owns.
    if (!source.m_owner) return;
    if (source.m_ownCardType) AdoptCardType(std::make_unique<CCardType>(*source.m_ownCardType));
    if (source.m_ownSupertype) AdoptSupertype(std::make_unique<CSupertype>(*source.m_ownSupertype));
    if (source.m_ownSubType) AdoptSubType(std::make_unique<CSubType>(*source.m_ownSubType));
    if (source.m_ownAbilities) AdoptAbilityList(std::make_unique<CAbilityList>(*source.m_ownAbilities));
    if (source.m_ownGrantables) AdoptGrantableList(std::make_unique<CAbilityList>(*source.m_ownGrantables));
    if (m_cardType) m_cardType->SetOwner(m_owner);
    if (m_ownSupertype) m_ownSupertype->SetOwner(m_owner);
    if (m_ownSubType) m_ownSubType->SetOwner(m_owner);
}

void CCardCharacteristics::ResetFrom(const CCardCharacteristics& source, ICharacteristicsOwner* owner, bool force)
{
    // A set that nothing has touched since its last reset is already right; force is for callers
    // that want the owner's present state taken in regardless.
    if (!m_changed && !force) return;
    // The shortcut needs the same owner, since the type sets hold a pointer to it, and a different
    // source object, since a set reset from itself has nothing recorded to compare with.
    if (force && &source != this && owner == m_owner && IsResetFrom(source)) {
        // Still what the last reset from this set made of it: only what the reset takes from
        // the owner's state now is done again (the continuous effects reset every object on
        // every pass, and most of them nothing changed).
        m_effectController = source.m_effectController;
        if (owner && owner->GetZone() != ZONE_GRAVEYARD) SetController(owner->GetBaseController());
        m_rememberedController = nullptr;
        m_damageShields.clear();
        // The held badge is changed only when it differs from the owner's hold (what the
        // update itself leaves alone otherwise).
        if (owner && ((m_badges >> BADGE_DOESNT_UNTAP_NEXT_TIME) & 1u) != uint64_t(owner->IsHeld())) UpdateHeldBadge(owner);
        m_blockAttributesValid = 0;
        m_changed = 0;
        return;
    }
    // These belong to the object's own history, and AssignRaw is about to overwrite them with the
    // source's values, so they are saved here and put back after it.
    ICharacteristicsPlayer* remembered = m_rememberedController;
    ICharacteristicsPlayer* fallback = m_fallbackController;
    const uint8_t abilitiesChanged = m_abilitiesChanged;
    const bool same = &source == this;
    // Moved out before AssignRaw, which would otherwise destroy them. When the source is this set,
    // the parts stay where they are, as they are the very content to keep.
    std::unique_ptr<CCardType> keptCardType = same ? nullptr : std::move(m_ownCardType);
    std::unique_ptr<CSupertype> keptSupertype = same ? nullptr : std::move(m_ownSupertype);
    std::unique_ptr<CSubType> keptSubType = same ? nullptr : std::move(m_ownSubType);
    std::unique_ptr<CAbilityList> keptAbilities = same ? nullptr : std::move(m_ownAbilities);

    if (!same) AssignRaw(source);
    m_rememberedController = remembered;
    m_fallbackController = fallback;
    m_abilitiesChanged = abilitiesChanged;
    m_owner = owner;
    // A variable value is stored as a marker in the source and must not be used as a number; it
    // starts at 0 here and effects can then set or add to it.
    if (m_power == VARIABLE_POWER) m_power = 0;
    if (m_toughness == VARIABLE_POWER) m_toughness = 0;

    // Sets this one already owned are refilled in place, so script proxies of them stay valid.
    if (keptCardType && m_cardType && !m_ownCardType) {
        *keptCardType = *m_cardType;
        // Refilled and adopted again, the set object keeps its address while its content comes
        // from the source. This is done just when the source's set is merely borrowed at this
        // point, as an own copy would already be in place.
        AdoptCardType(std::move(keptCardType));
    }
    if (keptSupertype && m_supertype && !m_ownSupertype) {
        *keptSupertype = *m_supertype;
        AdoptSupertype(std::move(keptSupertype));
    }
    if (keptSubType && m_subType && !m_ownSubType) {
        *keptSubType = *m_subType;
        AdoptSubType(std::move(keptSubType));
    }
    if (keptAbilities && m_abilities && !m_ownAbilities) {
        *keptAbilities = *m_abilities;
        AdoptAbilityList(std::move(keptAbilities));
    }
    // The owner may have changed with this reset, so the own sets are pointed to the new one.
    if (m_ownCardType) m_ownCardType->SetOwner(owner);
    if (m_ownSupertype) m_ownSupertype->SetOwner(owner);
    if (m_ownSubType) m_ownSubType->SetOwner(owner);

    // Runs after the assignment, which brought in the source's controller. In the graveyard the
    // source's value is kept.
    if (owner && owner->GetZone() != ZONE_GRAVEYARD) SetController(owner->GetBaseController());
    // SetController above may have filled the remembered controller again, so it is cleared after
    // that call. Without force it stays, and ControllerChanged can still report a change across
    // the reset.
    if (force) m_rememberedController = nullptr;
    // Drops the shields AssignRaw cloned from the source; a freshly reset state begins without
    // any.
    m_damageShields.clear();
    UpdateHeldBadge(owner);
    m_blockAttributesValid = 0;
    // Must follow the steps above: SetController and UpdateHeldBadge can raise the flag, and a
    // flag left set would make the next unforced reset rebuild everything.
    m_changed = 0;
    // Remembers the source for the shortcut at the top. It comes after AssignRaw, which clears the
    // field.
    m_resetSource = same ? nullptr : &source;
}

} // namespace VOR
