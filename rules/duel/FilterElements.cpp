// The filter element kinds: generic tests (bool, numeric, enum, set, object, name, player, team)
// and the concrete kinds built on them, their script parameters and their equality.
#include "rules/duel/Filter.h"

#include "engine/script/IStack.h"
#include "engine/script/LuaObjectRef.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <string>

namespace VOR {

namespace {

// Returns false in every case, so a test can end in "pass || fail(r, BIT)" and the bit is recorded
// only when the test failed. Bits are OR-ed in, so reasons from earlier tests stay. A null mask or
// a negative bit records nothing.
bool fail(uint64_t* reasons, int32_t bit)
{
    if (reasons && bit >= 0) *reasons |= FilterReasonBit(bit);
    return false;
}

// A number when the next argument is one, else the fallback (nothing consumed).
int32_t lookAheadNumber(IStack& stack, int32_t fallback)
{
    // The type is checked before popping, so an argument of another kind stays on the stack for
    // whoever reads next.
    if (stack.Size() < 1 || !stack.IsNumber(1)) return fallback;
    int32_t value = fallback;
    stack.PopS32(value);
    return value;
}

// The next argument as a bound object of the class: taken when it is one; nil is consumed and
// gives null; anything else is left and gives null.
template <class T>
T* lookAheadReference(IStack& stack, const char* className)
{
    if (stack.Size() < 1) return nullptr;
    if (stack.IsNil(1)) {
        stack.Drop(1);
        return nullptr;
    }
    // An argument of another class is not consumed. The caller gets the same null as for nil and
    // can tell the two apart only by the stack size.
    if (!stack.IsUserType(className, 1)) return nullptr;
    T* out = nullptr;
    qv_Lua_PopTableObject(stack, out);
    return out;
}

// ---- generic tests -----------------------------------------------------------------------------

template <int32_t KIND>
class BoolTest : public CFilterElement {
public:
    int32_t KindId() const override { return KIND; }
    void ReadParams(IStack& stack) override
    {
        // A script that names the kind and gives no bool asks for the true case. This differs from
        // the member's initial false, which holds only for an element that has read no parameters.
        wanted = true;
        if (stack.Size() >= 1 && stack.IsBool(1)) stack.PopBool(wanted);
    }
    void SetParams(const FilterElementParams& params) override { wanted = params.wanted; }
    bool Equals(const CFilterElement& other) const override
    {
        // The cast is unchecked here and in the other Equals methods below. The caller must
        // already know that both elements have the same KindId.
        return static_cast<const BoolTest&>(other).wanted == wanted;
    }
    bool wanted = false;
};

// Compares a number taken from the candidate with a stored value, the candidate on the left. With
// OP_LESS_THAN and value 3, a candidate's 2 passes and its 3 fails. An op outside the six cases
// fails every candidate, while EnumTest and ReferenceTest pass them for an op they don't know.
template <int32_t KIND>
class NumericTest : public CFilterElement {
public:
    int32_t KindId() const override { return KIND; }
    void ReadParams(IStack& stack) override { stack.PopS32(op).PopS32(value); }
    void SetParams(const FilterElementParams& params) override
    {
        op = params.op;
        value = params.value;
    }
    bool Equals(const CFilterElement& other) const override
    {
        const auto& o = static_cast<const NumericTest&>(other);
        return o.op == op && o.value == value;
    }
    bool Compare(int32_t number) const
    {
        switch (op) {
        case OP_EQUALS: return number == value;
        case OP_NOT: return number != value;
        case OP_LESS_THAN: return number < value;
        case OP_GREATER_THAN: return number > value;
        case OP_LESS_THAN_OR_EQUAL_TO: return number <= value;
        case OP_GREATER_THAN_OR_EQUAL_TO: return number >= value;
        default: return false;
        }
    }
    int32_t op = 0;
    int32_t value = 0;
};

// Tests one property the candidate either has or lacks. The concrete kind works out that yes or no
// from value, and Compare only keeps it or turns it round by op. Any op other than OP_EQUALS and
// OP_NOT lets every candidate through. A script that gives no number tests value 0.
template <int32_t KIND>
class EnumTest : public CFilterElement {
public:
    int32_t KindId() const override { return KIND; }
    void ReadParams(IStack& stack) override
    {
        stack.PopS32(op);
        value = lookAheadNumber(stack, 0);
    }
    void SetParams(const FilterElementParams& params) override
    {
        op = params.op;
        value = params.value;
    }
    bool Equals(const CFilterElement& other) const override
    {
        const auto& o = static_cast<const EnumTest&>(other);
        return o.op == op && o.value == value;
    }
    bool Compare(bool has) const
    {
        if (op == OP_EQUALS) return has;
        if (op == OP_NOT) return !has;
        return true;
    }
    int32_t op = 0;
    int32_t value = 0;
};

// Tests a set the candidate carries, in one of two modes. A value other than -1 asks whether the
// set contains that value; -1 means the set is compared with that of the stored object. The
// concrete kinds supply the set operations as callables, and Decide picks which one to call.
template <int32_t KIND>
class EnumSetTest : public CFilterElement {
public:
    int32_t KindId() const override { return KIND; }
    void ReadParams(IStack& stack) override
    {
        stack.PopS32(op);
        // Object and value are reset first, since the branches below set only what they need. Nil
        // and an object both select object mode through -1, nil with no object to compare with. A
        // missing argument leaves 0, which is tested as an ordinary value.
        object = nullptr;
        value = 0;
        if (stack.Size() < 1) return;
        if (stack.IsNil(1)) {
            stack.Drop(1);
            value = -1;
        } else if (stack.IsUserType("__Object", 1)) {
            qv_Lua_PopTableObject(stack, object);
            value = -1;
        } else if (stack.IsNumber(1)) {
            stack.PopS32(value);
        }
    }
    void SetParams(const FilterElementParams& params) override
    {
        op = params.op;
        // Native callers must pass -1 as the value to have the object looked at, because Decide
        // checks the value first.
        value = params.value;
        object = params.object;
    }
    bool Equals(const CFilterElement& other) const override
    {
        const auto& o = static_cast<const EnumSetTest&>(other);
        return o.op == op && o.value == value && o.object == object;
    }
    // has: whether the candidate's set has the value; same/shares: against the element's object.
    template <class Has, class Same, class Shares>
    bool Decide(Has has, Same same, Shares shares) const
    {
        if (value != -1) {
            if (op == OP_EQUALS) return has(value);
            if (op == OP_NOT) return !has(value);
            return true;
        }
        // With nothing to compare against, equality and sharing can't hold, so OP_EQUALS and
        // OP_SHARES fail. OP_SHARES_NONE passes, and so does any other op.
        if (!object) return op == OP_SHARES_NONE || (op != OP_EQUALS && op != OP_SHARES);
        if (op == OP_EQUALS) return same(*object);
        if (op == OP_SHARES) return shares(*object);
        if (op == OP_SHARES_NONE) return !shares(*object);
        return true;
    }
    int32_t op = 0;
    int32_t value = 0;
    CObject* object = nullptr;
};

// Compares pointers, so only the very same object, player or team matches, not one with equal
// contents. The class name comes in as a function because a string literal can't be a template
// argument. SetParams is left to the derived kinds, as each takes a different field of the
// parameters.
template <int32_t KIND, class T, const char* (*NAME)()>
class ReferenceTest : public CFilterElement {
public:
    int32_t KindId() const override { return KIND; }
    void ReadParams(IStack& stack) override
    {
        stack.PopS32(op);
        reference = lookAheadReference<T>(stack, NAME());
    }
    bool Equals(const CFilterElement& other) const override
    {
        const auto& o = static_cast<const ReferenceTest&>(other);
        return o.op == op && o.reference == reference;
    }
    bool Compare(const T* candidate) const
    {
        // Null is an ordinary value on both sides. A null reference with OP_EQUALS picks the
        // candidates that have none, such as objects without a parent in ParentCardElement, and
        // OP_NOT picks those that have one.
        if (op == OP_EQUALS) return candidate == reference;
        if (op == OP_NOT) return candidate != reference;
        return true;
    }
    int32_t op = 0;
    T* reference = nullptr;
};

const char* objectClass() { return "__Object"; }
const char* playerClass() { return "__Player"; }
const char* teamClass() { return "__Team"; }

template <int32_t KIND>
class ObjectTest : public ReferenceTest<KIND, CObject, &objectClass> {
public:
    void SetParams(const FilterElementParams& params) override
    {
        // The base class depends on KIND, so its members are found only through "this->". The
        // classes that derive from a fixed instance, such as TeamElement, can use the plain names.
        this->op = params.op;
        this->reference = params.object;
    }
};
template <int32_t KIND>
class PlayerTest : public ReferenceTest<KIND, CPlayer, &playerClass> {
public:
    void SetParams(const FilterElementParams& params) override
    {
        this->op = params.op;
        this->reference = params.player;
    }
};

// ---- concrete kinds ----------------------------------------------------------------------------

class ZoneElement : public EnumTest<FILTER_ZONE> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(o.GetZone() == value) || fail(r, FILTER_REASON_ZONE);
    }
};

class CharacteristicElement : public EnumTest<FILTER_CHARACTERISTIC> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        // Here value selects which counter to read. Any count above zero means the object has the
        // characteristic, so 1 and 3 are treated alike.
        return Compare(o.GetCharacteristics().GetCounter(value) > 0) || fail(r, FILTER_REASON_CHARACTERISTIC);
    }
};

constexpr int32_t TYPE_VALUE_LAST = 9;

class TypeElement : public EnumSetTest<FILTER_TYPE> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        // Checked ahead of op, so a value past the last type fails every candidate, even under
        // OP_NOT, where a plain "doesn't have it" would pass. It also keeps the shift below within
        // the width of the mask.
        if (value > TYPE_VALUE_LAST) return fail(r, FILTER_REASON_TYPE);
        const uint32_t mask = o.GetCardTypeMask();
        // The mask has one bit per type: type 2 is tested with 1 << 2 = 4, so a mask of 5 has it
        // and a mask of 3 doesn't. The second callable wants identical masks, the third a bit in
        // common.
        const bool pass = Decide([&](int32_t type) { return type >= 0 && (mask & (1u << type)) != 0; },
                                 [&](const CObject& other) { return other.GetCardTypeMask() == mask; },
                                 [&](const CObject& other) {
                                     const uint32_t theirs = other.GetCardTypeMask();
                                     // An element object without card types shares with everything.
                                     return theirs == 0 || (theirs & mask) != 0;
                                 });
        return pass || fail(r, FILTER_REASON_TYPE);
    }
};

// Each side's ids are put to the other side, so a match counts whichever side lists the id. The
// last line covers two sets that both have all creature types but found no match through a listed
// id. A missing set shares with nothing.
bool subtypesShare(const CSubType* a, const CSubType* b)
{
    if (!a || !b) return false;
    for (int32_t id : a->GetIds())
        if (b->HasType(id)) return true;
    for (int32_t id : b->GetIds())
        if (a->HasType(id)) return true;
    return a->HasAllCreatureTypes() && b->HasAllCreatureTypes();
}

// A missing set counts as an empty one: null equals null or an empty set, and differs from a set
// with entries.
bool subtypesEqual(const CSubType* a, const CSubType* b)
{
    if (!a || !b) return (!a || a->IsEmpty()) && (!b || b->IsEmpty());
    return a->Equals(*b);
}

class SubtypeElement : public EnumSetTest<FILTER_SUBTYPE> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        // May be null. The value test then answers no, so OP_EQUALS fails and OP_NOT passes.
        const CSubType* mine = o.GetCharacteristics().GetSubType();
        const bool pass =
            Decide([&](int32_t id) { return mine && mine->HasType(id); },
                   [&](const CObject& other) { return subtypesEqual(mine, other.GetCharacteristics().GetSubType()); },
                   [&](const CObject& other) { return subtypesShare(mine, other.GetCharacteristics().GetSubType()); });
        return pass || fail(r, FILTER_REASON_SUBTYPE);
    }
};

class SupertypeElement : public EnumSetTest<FILTER_SUPERTYPE> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        const CSupertype* mine = o.GetCharacteristics().GetSupertype();
        // Missing sets are treated as for subtypes. Null equals null or an empty set, while in the
        // sharing test below a null on either side means no overlap, so OP_SHARES_NONE passes.
        auto same = [&](const CObject& other) {
            const CSupertype* theirs = other.GetCharacteristics().GetSupertype();
            if (!mine || !theirs) return (!mine || mine->GetIds().empty()) && (!theirs || theirs->GetIds().empty());
            return mine->Equals(*theirs);
        };
        auto shares = [&](const CObject& other) {
            const CSupertype* theirs = other.GetCharacteristics().GetSupertype();
            return mine && theirs && mine->SharesAny(*theirs);
        };
        const bool pass = Decide([&](int32_t id) { return mine && mine->HasSupertype(id); }, same, shares);
        return pass || fail(r, FILTER_REASON_SUPERTYPE);
    }
};

class ColourElement : public EnumSetTest<FILTER_COLOUR> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        // The element's value is a bit number, not a mask: value 3 tests the bit worth 8. The
        // range check keeps the shift defined. Two objects with an empty mask are the same under
        // OP_EQUALS yet share nothing, unlike card types, where an element object without types
        // shares with everything.
        const uint32_t mask = o.GetCharacteristics().GetColour().GetMask();
        const bool pass = Decide(
            [&](int32_t bit) { return bit >= 0 && bit < 32 && (mask & (1u << bit)) != 0; },
            [&](const CObject& other) { return other.GetCharacteristics().GetColour().GetMask() == mask; },
            [&](const CObject& other) { return (other.GetCharacteristics().GetColour().GetMask() & mask) != 0; });
        return pass || fail(r, FILTER_REASON_COLOUR);
    }
};

// The raw getters can return the VARIABLE_POWER marker instead of a number. Comparing the marker
// itself would give a meaningless order, so it counts as 0 for power and toughness alike: such an
// object passes "less than 1" and fails "greater than 0".
int32_t noneAsZero(int32_t stored) { return stored == VARIABLE_POWER ? 0 : stored; }

class PowerElement : public NumericTest<FILTER_POWER> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(noneAsZero(o.GetCharacteristics().GetRawPower())) || fail(r, FILTER_REASON_POWER);
    }
};

class ToughnessElement : public NumericTest<FILTER_TOUGHNESS> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(noneAsZero(o.GetCharacteristics().GetRawToughness())) || fail(r, FILTER_REASON_TOUGHNESS);
    }
};

class CmcElement : public NumericTest<FILTER_CMC> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        // The mana cost's converted total resets a negative stored value on the object itself.
        return Compare(o.GetCharacteristics().GetManaCost().GetConvertedTotal()) || fail(r, FILTER_REASON_CMC);
    }
};

class NumColoursElement : public NumericTest<FILTER_NUM_COLOURS> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(o.GetCharacteristics().GetColour().CountColours()) || fail(r, FILTER_REASON_COLOUR);
    }
};

class NumTargetsElement : public NumericTest<FILTER_NUM_TARGETS> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(o.CountTargets()) || fail(r, FILTER_REASON_IDENTITY);
    }
};

// The yes-or-no kinds from here to IsPermanentElement ignore the reason mask. A candidate can fail
// one of them without any bit being set, so an empty mask doesn't prove that it passed.
class IsTappedElement : public BoolTest<FILTER_IS_TAPPED> {
public:
    bool TestObject(CObject& o, uint64_t*) const override { return o.IsTapped() == wanted; }
};
class IsTokenElement : public BoolTest<FILTER_IS_TOKEN> {
public:
    bool TestObject(CObject& o, uint64_t*) const override { return o.IsToken() == wanted; }
};
class IsAttackingElement : public BoolTest<FILTER_IS_ATTACKING> {
public:
    bool TestObject(CObject& o, uint64_t*) const override
    {
        // States 1 and 2 both count as attacking; IsBlockedElement relies on the same pair, and 3
        // is the blocking state. A change to these numbers must reach all three classes.
        const int32_t state = o.GetCombatState();
        return (state == 1 || state == 2) == wanted;
    }
};
class IsBlockingElement : public BoolTest<FILTER_IS_BLOCKING> {
public:
    bool TestObject(CObject& o, uint64_t*) const override { return (o.GetCombatState() == 3) == wanted; }
};
class IsBlockedElement : public BoolTest<FILTER_IS_BLOCKED> {
public:
    bool TestObject(CObject& o, uint64_t*) const override
    {
        CDuel* duel = o.GetDuel();
        // Without a duel there is no step to check, so the test fails for either wanted value.
        if (!duel) return false;
        const TurnStep step = duel->GetTurnStructure().GetStep();
        // Outside the steps from declare blockers to end of combat the answer is false whatever
        // was wanted. A filter for objects that are not blocked therefore finds nothing in, say,
        // the main phase, instead of finding everything.
        if (step < STEP_DECLARE_BLOCKERS || step > STEP_END_OF_COMBAT) return false;
        const int32_t state = o.GetCombatState();
        // Inside those steps, wanted == false passes unblocked attackers and also every object
        // that isn't attacking. A filter for unblocked attackers needs IsAttackingElement beside
        // this one.
        return ((state == 1 || state == 2) && o.WasBlocked()) == wanted;
    }
};
class IsEnchantedElement : public BoolTest<FILTER_IS_ENCHANTED> {
public:
    bool TestObject(CObject& o, uint64_t*) const override { return o.IsEnchanted() == wanted; }
};
class IsPermanentElement : public BoolTest<FILTER_IS_PERMANENT> {
public:
    bool TestObject(CObject& o, uint64_t*) const override
    {
        // Decided by card type alone: whatever is neither an instant nor a sorcery counts. The
        // zone isn't looked at, so a creature card passes wherever it is, and a filter that wants
        // objects in play needs a zone test too.
        const bool permanent = !o.HasCardType(CARD_TYPE_INSTANT) && !o.HasCardType(CARD_TYPE_SORCERY);
        return permanent == wanted;
    }
};

// Compares whole card names, case included. The wanted name is either a stored string or the name
// of a stored object, which takes precedence and is looked up at each test rather than when the
// filter is built.
class CardNameElement : public CFilterElement {
public:
    int32_t KindId() const override { return FILTER_CARD_NAME; }
    void ReadParams(IStack& stack) override
    {
        stack.PopS32(op);
        object = nullptr;
        name.clear();
        if (stack.Size() < 1) return;
        // Lua counts numbers as strings, so the extra check keeps a number from being taken as a
        // name. An argument that fits no branch stays on the stack, and the wanted name is then
        // empty, as it is for nil.
        if (stack.IsNil(1)) stack.Drop(1);
        else if (stack.IsUserType("__Object", 1)) qv_Lua_PopTableObject(stack, object);
        else if (stack.IsString(1) && !stack.IsNumber(1)) stack.PopString(name);
    }
    void SetParams(const FilterElementParams& params) override
    {
        op = params.op;
        object = params.object;
        if (!object && params.name) name = params.name;
    }
    bool Equals(const CFilterElement& other) const override
    {
        const auto& o = static_cast<const CardNameElement&>(other);
        return o.op == op && o.object == object && o.name == name;
    }
    bool TestObject(CObject& candidate, uint64_t* r) const override
    {
        // The name used for an object without a spec. It is static so that the references below
        // have a lasting string to bind to. Two objects that both lack a spec have equal names
        // here and match under OP_EQUALS.
        static const std::string none;
        const std::string& mine = candidate.GetSpec() ? candidate.GetSpec()->GetCardName() : none;
        const std::string& wanted = object ? (object->GetSpec() ? object->GetSpec()->GetCardName() : none) : name;
        bool pass = true;
        if (op == OP_EQUALS) pass = mine == wanted;
        else if (op == OP_NOT) pass = mine != wanted;
        return pass || fail(r, FILTER_REASON_IDENTITY);
    }
    int32_t op = 0;
    CObject* object = nullptr;
    std::string name;
};

class CardInstanceElement : public ObjectTest<FILTER_CARD_INSTANCE> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override { return Compare(&o) || fail(r, FILTER_REASON_IDENTITY); }
};
class ParentCardElement : public ObjectTest<FILTER_PARENT_CARD> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(o.GetParentObject()) || fail(r, FILTER_REASON_IDENTITY);
    }
};
class ControllerElement : public PlayerTest<FILTER_CONTROLLER> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(o.GetController()) || fail(r, FILTER_REASON_CONTROLLER);
    }
};
class OwnerElement : public PlayerTest<FILTER_OWNER> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override { return Compare(o.GetOwner()) || fail(r, FILTER_REASON_OWNER); }
};
class ParentPlayerElement : public PlayerTest<FILTER_PARENT_PLAYER> {
public:
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        return Compare(o.GetParentPlayer()) || fail(r, FILTER_REASON_IDENTITY);
    }
};
class PlayerAttackedElement : public PlayerTest<FILTER_PLAYER_ATTACKED> {
public:
    // A Starwarden's attacker attacks the Starwarden's controller.
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        // The attack itself is part of the condition, so a plain Compare on the attacked player
        // wouldn't do. Under OP_NOT both an attacker of someone else and an object that isn't
        // attacking pass.
        const bool attacksIt = o.IsAttacking() && o.GetAttackedPlayer() == this->reference;
        if (op == OP_EQUALS) return attacksIt || fail(r, FILTER_REASON_IDENTITY);
        if (op == OP_NOT) return !attacksIt || fail(r, FILTER_REASON_IDENTITY);
        return true;
    }
};
class PlayerInstanceElement : public PlayerTest<FILTER_PLAYER_INSTANCE> {
public:
    bool TestPlayer(CPlayer& p, uint64_t*) const override { return Compare(&p); }
};
// Works on objects and players alike: an object is judged by its controller's team, a player by
// their own. An object without a controller is compared as having no team, so with a team given it
// fails OP_EQUALS and passes OP_NOT.
class TeamElement : public ReferenceTest<FILTER_TEAM, CTeam, &teamClass> {
public:
    void SetParams(const FilterElementParams& params) override
    {
        op = params.op;
        reference = nullptr; // native callers name no team
    }
    bool TestObject(CObject& o, uint64_t* r) const override
    {
        const CPlayer* controller = o.GetController();
        return Compare(controller ? controller->GetTeam() : nullptr) || fail(r, FILTER_REASON_CONTROLLER);
    }
    bool TestPlayer(CPlayer& p, uint64_t*) const override { return Compare(p.GetTeam()); }
};

// A numbered FILTER_CONDITION block of the ability whose script built the filter, asked about
// each candidate with the candidate under -1008 (an object) or -1009 (a player).
class LuaConditionElement : public CFilterElement {
public:
    ~LuaConditionElement() override
    {
        if (chest) chest->Release();
    }
    int32_t KindId() const override { return FILTER_LUA_CONDITION; }
    void ReadParams(IStack& stack) override
    {
        stack.PopS32(condition);
        player = nullptr;
        if (stack.Size() >= 1) {
            if (stack.IsNil(1)) stack.Drop(1);
            else player = qv_Lua_PopTableObjectOrNil<CPlayer>(stack);
        }
        // Without a player the element has no context: it fails every candidate.
        if (!player) return;
        duel = player->GetDuel();
        if (duel) {
            // The object and ability are taken from the effect context once, while the building
            // script runs, and kept for run(), which may be called when another effect is current.
            // If the context has no object, the ability stays null and each candidate fails.
            const DuelEffectContext& context = duel->GetEffectContext();
            object = context.object;
            ability = object ? object->ObtainAbility(context.ability) : nullptr;
        }
        if (stack.Size() >= 1 && stack.IsUserType("__DataChest", 1)) {
            CDataChest* given = qv_Lua_PopTableObjectOrNil<CDataChest>(stack);
            // run() writes the candidate into the chest it uses, so the script's values are copied
            // into a scratch chest and its own chest is left unwritten. The copy needs the duel,
            // which supplies the scratch chests.
            if (given && !chest && duel) {
                chest = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
                chest->CopyFromSilently(given);
            }
        }
    }
    void SetParams(const FilterElementParams&) override {}
    bool Equals(const CFilterElement& other) const override
    {
        const auto& o = static_cast<const LuaConditionElement&>(other);
        // Chest contents aren't compared, so an element that carries a chest equals nothing, not
        // even itself.
        if (chest || o.chest) return false;
        return o.player == player && o.condition == condition;
    }
    bool TestObject(CObject& o, uint64_t* r) const override { return run(&o, nullptr) || fail(r, FILTER_REASON_IDENTITY); }
    bool TestPlayer(CPlayer& p, uint64_t* r) const override { return run(nullptr, &p) || fail(r, FILTER_REASON_IDENTITY); }

    int32_t condition = 0;
    CPlayer* player = nullptr;
    CDuel* duel = nullptr;
    CObject* object = nullptr;
    CAbility* ability = nullptr;
    CDataChest* chest = nullptr; // private: one reference of its own

private:
    bool run(CObject* candidate, CPlayer* candidatePlayer) const
    {
        // Every missing piece counts as a failed condition: no ability or duel, no block under
        // this number, or a block without a script.
        if (!ability || !duel) return false;
        const auto& blocks = ability->GetFilterConditions();
        auto it = blocks.find(condition);
        if (it == blocks.end() || !it->second.HasScript()) return false;
        // Holds the temporary chest when the element has none of its own. Adopt takes over the
        // reference that Acquire returned, and it is given up when this function ends, after the
        // script has run.
        CDataChestRef own;
        CDataChest* used = chest;
        if (!used) {
            own = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
            used = own.get();
        }
        // Both keys are written on each run, one of them with null, so the script can tell an
        // object candidate from a player and never sees the one before.
        used->SetCardPtr(CHEST_KEY_ITERATED_OBJECT, candidate, true);
        used->SetPlayerPtr(CHEST_KEY_ITERATED_PLAYER, candidatePlayer, true);
        const bool holds =
            duel->RunScriptCondition(object, player, used, it->second.chunk.get(), &ability->GetDeclared());
        // A private chest outlives this call, so the candidate is taken out again and no pointer
        // to it stays behind between runs.
        used->RemoveCompartment(CHEST_KEY_ITERATED_OBJECT, true);
        used->RemoveCompartment(CHEST_KEY_ITERATED_PLAYER, true);
        return holds;
    }
};

// Every leaf kind is made through this, so a filter copy can clone the element it holds without
// knowing its kind.
template <class T>
class Cloneable final : public T {
public:
    FilterElementPtr Clone() const override { return std::make_shared<Cloneable>(*this); }
};

// The one place where a kind number becomes a class, so a new kind needs a case here. An unknown
// number gives null, which AddElement passes on without adding anything.
FilterElementPtr makeElement(int32_t kind)
{
    switch (kind) {
    // The only kind not wrapped in Cloneable. It starts as an AND group, and the caller or
    // ReadParams may change the mode afterwards.
    case FILTER_SUBFILTER: return std::make_shared<CSubFilter>(SUBFILTER_AND);
    case FILTER_ZONE: return std::make_shared<Cloneable<ZoneElement>>();
    case FILTER_CHARACTERISTIC: return std::make_shared<Cloneable<CharacteristicElement>>();
    case FILTER_TYPE: return std::make_shared<Cloneable<TypeElement>>();
    case FILTER_SUBTYPE: return std::make_shared<Cloneable<SubtypeElement>>();
    case FILTER_SUPERTYPE: return std::make_shared<Cloneable<SupertypeElement>>();
    case FILTER_COLOUR: return std::make_shared<Cloneable<ColourElement>>();
    case FILTER_POWER: return std::make_shared<Cloneable<PowerElement>>();
    case FILTER_TOUGHNESS: return std::make_shared<Cloneable<ToughnessElement>>();
    case FILTER_CMC: return std::make_shared<Cloneable<CmcElement>>();
    case FILTER_NUM_COLOURS: return std::make_shared<Cloneable<NumColoursElement>>();
    case FILTER_NUM_TARGETS: return std::make_shared<Cloneable<NumTargetsElement>>();
    case FILTER_IS_TAPPED: return std::make_shared<Cloneable<IsTappedElement>>();
    case FILTER_IS_TOKEN: return std::make_shared<Cloneable<IsTokenElement>>();
    case FILTER_IS_ATTACKING: return std::make_shared<Cloneable<IsAttackingElement>>();
    case FILTER_IS_BLOCKING: return std::make_shared<Cloneable<IsBlockingElement>>();
    case FILTER_IS_BLOCKED: return std::make_shared<Cloneable<IsBlockedElement>>();
    case FILTER_IS_ENCHANTED: return std::make_shared<Cloneable<IsEnchantedElement>>();
    case FILTER_IS_PERMANENT: return std::make_shared<Cloneable<IsPermanentElement>>();
    case FILTER_CARD_NAME: return std::make_shared<Cloneable<CardNameElement>>();
    case FILTER_CARD_INSTANCE: return std::make_shared<Cloneable<CardInstanceElement>>();
    case FILTER_PARENT_CARD: return std::make_shared<Cloneable<ParentCardElement>>();
    case FILTER_CONTROLLER: return std::make_shared<Cloneable<ControllerElement>>();
    case FILTER_OWNER: return std::make_shared<Cloneable<OwnerElement>>();
    case FILTER_PARENT_PLAYER: return std::make_shared<Cloneable<ParentPlayerElement>>();
    case FILTER_PLAYER_ATTACKED: return std::make_shared<Cloneable<PlayerAttackedElement>>();
    case FILTER_PLAYER_INSTANCE: return std::make_shared<Cloneable<PlayerInstanceElement>>();
    case FILTER_TEAM: return std::make_shared<Cloneable<TeamElement>>();
    case FILTER_LUA_CONDITION: return std::make_shared<Cloneable<LuaConditionElement>>();
    default: return nullptr;
    }
}

} // namespace

void CSubFilter::ReadParams(IStack& stack) { m_mode = lookAheadNumber(stack, SUBFILTER_AND); }

// Copying the vector alone would share the elements between both groups, and a parameter changed
// through one would show in the other. Each element is cloned instead, nested groups included.
CSubFilter::CSubFilter(const CSubFilter& other) : CFilterElement(other), CLuaClass<CSubFilter>(other), m_mode(other.m_mode)
{
    m_elements.reserve(other.m_elements.size());
    for (const FilterElementPtr& element : other.m_elements) m_elements.push_back(element->Clone());
}

CSubFilter& CSubFilter::operator=(const CSubFilter& other)
{
    if (this == &other) return *this;
    m_mode = other.m_mode;
    // The clones are built aside and swapped in at the end, because other may be a group nested
    // inside this one. Emptying m_elements first could destroy the source while it is being read.
    // The old elements go when the local vector does.
    std::vector<FilterElementPtr> elements;
    elements.reserve(other.m_elements.size());
    for (const FilterElementPtr& element : other.m_elements) elements.push_back(element->Clone());
    m_elements.swap(elements);
    return *this;
}

// The returned pointer and the list share one element, so parameters set through it afterwards
// take effect in the group. Until then the element holds its default values.
FilterElementPtr CSubFilter::AddElement(int32_t kind)
{
    FilterElementPtr element = makeElement(kind);
    if (element) m_elements.push_back(element);
    return element;
}

FilterElementPtr CSubFilter::AddElementWithParams(int32_t kind, const FilterElementParams& params)
{
    FilterElementPtr element = AddElement(kind);
    if (element) element->SetParams(params);
    return element;
}

// Collects the colours asked for by the root's own elements. Nested groups aren't entered, and the
// AND or OR mode plays no part. Only OP_EQUALS counts: elements for bits 1 and 3 give 2 | 8 = 10,
// while one with OP_NOT adds nothing. A result of 0 means no colour was named this way.
uint32_t CFilter::GetColourMask() const
{
    uint32_t mask = 0;
    for (const FilterElementPtr& element : m_root.GetElements()) {
        if (element->KindId() != FILTER_COLOUR) continue;
        const auto& colour = static_cast<const ColourElement&>(*element);
        if (colour.op != OP_EQUALS) continue;
        // A stored object contributes all its current colours. Without one, the range check also
        // leaves out the -1 that a nil argument stores.
        if (colour.object) mask |= colour.object->GetCharacteristics().GetColour().GetMask();
        else if (colour.value >= 0 && colour.value < 32) mask |= 1u << colour.value;
    }
    return mask;
}

} // namespace VOR
