// The block check of the combat record: evasion of the attacker, blocking restrictions of both
// creatures and landwalk, each refusal with its own reason bit.
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

namespace VOR {

namespace {

// Characteristics without a script keyword: evasion that only fliers (or fliers and reach) meet.
constexpr int32_t BLOCKED_ONLY_BY_FLYING = 45;
constexpr int32_t BLOCKED_ONLY_BY_FLYING_OR_REACH = 46;
constexpr uint32_t COLOUR_BITS = 0x3E;

bool has(const CObject* object, int32_t characteristic)
{
    return object->GetCharacteristics().HasCharacteristic(characteristic);
}

// The "can't be blocked except by" entries that flying, fear and unblockable put on a creature
// have reason bits of their own; a required mask is only another rule when no keyword explains it.
bool isKeywordRequirement(const CObject* attacker, uint32_t mask)
{
    return (mask == BLOCK_ATTR_FLYING && has(attacker, CHARACTERISTIC_FLYING)) ||
           (mask == BLOCK_ATTR_FEAR && has(attacker, CHARACTERISTIC_FEAR)) ||
           (mask == BLOCK_ATTR_NEVER && has(attacker, CHARACTERISTIC_UNBLOCKABLE));
}

// What a blocker offers against a required mask: its own attributes (colours, artifact, flying,
// ...) and the attributes it can block although it lacks them (reach can block fliers).
uint32_t blockerQualities(const CObject* blocker)
{
    const CCardCharacteristics& c = blocker->GetCharacteristics();
    return c.GetBlockAttributes() | c.GetCanBlock();
}

bool controlsLandOfType(const CDuel& duel, const CPlayer* player, int32_t subtype)
{
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield || !player) return false;
    for (const CObject* object : *battlefield) {
        if (object->GetController() != player || !object->HasCardType(CARD_TYPE_LAND)) continue;
        const CSubType* subtypes = object->GetCharacteristics().GetSubType();
        if (subtypes && subtypes->HasType(subtype)) return true;
    }
    return false;
}

// In the two-headed game a landwalker walks past the lands of the whole defending team.
bool defenderControlsLandOfType(const CDuel& duel, const CPlayer* defender, int32_t subtype)
{
    if (!defender) return false;
    if (duel.IsTwoHeaded() && defender->GetTeam()) {
        for (const CPlayer* member : defender->GetTeam()->GetPlayers())
            if (controlsLandOfType(duel, member, subtype)) return true;
        return false;
    }
    return controlsLandOfType(duel, defender, subtype);
}

struct Landwalk {
    int32_t characteristic;
    int32_t subtype;
    uint64_t reason;
};

// In the order the rules are tried.
constexpr Landwalk LANDWALKS[] = {
    {9, SUBTYPE_PLAINS, BLOCK_REFUSED_PLAINSWALK},
    {10, SUBTYPE_ISLAND, BLOCK_REFUSED_ISLANDWALK},
    {11, SUBTYPE_SWAMP, BLOCK_REFUSED_SWAMPWALK},
    {12, SUBTYPE_MOUNTAIN, BLOCK_REFUSED_MOUNTAINWALK},
    {13, SUBTYPE_FOREST, BLOCK_REFUSED_FORESTWALK},
};

} // namespace

bool CCombat::CheckBlock(const CObject* attacker, const CObject* blocker, uint64_t* reasons) const
{
    if (!attacker || !blocker) return false;
    uint64_t found = 0;
    // Without a reason record the first broken rule settles it.
    auto refuse = [&](uint64_t bit) {
        found |= bit;
        return reasons == nullptr;
    };

    const CCardCharacteristics& a = attacker->GetCharacteristics();
    const CCardCharacteristics& b = blocker->GetCharacteristics();
    const bool blockerFlies = has(blocker, CHARACTERISTIC_FLYING);
    const bool blockerReaches = has(blocker, CHARACTERISTIC_REACH);

    if (has(attacker, CHARACTERISTIC_FLYING) && !blockerFlies && !blockerReaches) {
        if (refuse(BLOCK_REFUSED_FLYING)) return false;
    }
    const bool blockerIsArtifact = blocker->HasCardType(CARD_TYPE_ARTIFACT);
    const bool intimidated = has(attacker, CHARACTERISTIC_INTIMIDATE) && !blockerIsArtifact &&
                             !b.GetColour().SharesAny(a.GetColour());
    const bool feared = has(attacker, CHARACTERISTIC_FEAR) && !blockerIsArtifact &&
                        !b.GetColour().HasColour(COLOUR_BLACK);
    if (intimidated || feared) {
        if (refuse(BLOCK_REFUSED_FEAR)) return false;
    }
    if (has(attacker, CHARACTERISTIC_UNBLOCKABLE)) {
        if (refuse(BLOCK_REFUSED_UNBLOCKABLE)) return false;
    }
    // Protection from the blocker's qualities keeps it from blocking as it keeps its damage off.
    if (const_cast<CObject*>(attacker)->IsProtectedFrom(blocker)) {
        if (refuse(BLOCK_REFUSED_PROTECTION)) return false;
    }
    CDuel& duel = *m_duel;
    DuelEvent evasion = DuelEvent::Of(EVENT_EVASION_TEST, const_cast<CObject*>(attacker), blocker->GetController());
    evasion.secondObject = const_cast<CObject*>(blocker);
    evasion.flags |= DUEL_EVENT_SECOND_OBJECT;
    if (duel.Events().Consider(duel, evasion)) {
        if (refuse(BLOCK_REFUSED_EVASION_RULE)) return false;
    }

    const uint32_t qualities = blockerQualities(blocker);
    bool exceptBy = (has(attacker, BLOCKED_ONLY_BY_FLYING) && !blockerFlies) ||
                    (has(attacker, BLOCKED_ONLY_BY_FLYING_OR_REACH) && !blockerFlies && !blockerReaches);
    for (int32_t i = 0; i < MAX_EXCEPT_BY && !exceptBy; ++i) {
        const uint32_t mask = a.GetCantBeBlockedExceptBy(i);
        if (mask == 0) break;
        if (isKeywordRequirement(attacker, mask)) continue;
        if ((mask & qualities) == 0) exceptBy = true;
    }
    if (exceptBy && refuse(BLOCK_REFUSED_EXCEPT_BY)) return false;

    const uint32_t blockerAttributes = b.GetBlockAttributes();
    const uint32_t attackerAttributes = a.GetBlockAttributes();
    if ((a.GetCantBeBlockedBy() & blockerAttributes) != 0) {
        if (refuse(BLOCK_REFUSED_BY_ATTACKER)) return false;
    }
    if ((b.GetCantBlock() & attackerAttributes) != 0) {
        if (refuse(BLOCK_REFUSED_BY_BLOCKER)) return false;
    }
    if (b.GetCanOnlyBlock() != 0 && (b.GetCanOnlyBlock() & attackerAttributes) == 0) {
        if (refuse(BLOCK_REFUSED_ONLY_BLOCKS)) return false;
    }

    const CPlayer* defender = attacker->GetAttackedPlayer();
    for (const Landwalk& walk : LANDWALKS) {
        if (!has(attacker, walk.characteristic)) continue;
        if (defenderControlsLandOfType(duel, defender, walk.subtype) && refuse(walk.reason)) return false;
    }

    if (reasons) {
        *reasons |= found;
        if (*reasons != 0) return false;
    } else if (found != 0) {
        return false;
    }
    DuelEvent legal = evasion;
    duel.Events().Fire(duel, legal);
    return true;
}

} // namespace VOR
