// What an object looks like and whether two objects are alike: the appearance the card model
// compares to know when to redraw, and the likeness test that lets the board and the computer
// opponent treat a row of equal permanents as one group.
#include "rules/duel/Object.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace VOR {

// Records how an object looks, reports which parts of two records differ, and decides whether two
// objects can stand for each other. CaptureAppearance fills a record and CompareAppearance turns a
// pair of them into a bit mask; outside the main duel the first leaves its record untouched and
// the second returns 0. IsInterchangeableWith is a chain of early refusals, from controller and
// zone through card, combat, damage, shields and counters to power and toughness. The small
// helpers each answer one link of that chain.
void CObject::CaptureAppearance(ObjectAppearance& record) const
{
    if (m_duel && !m_duel->IsMainDuel()) return;
    const CCardCharacteristics& c = m_characteristics;
    // A missing type set is written as an empty value, so a reused record keeps nothing from an
    // earlier capture.
    record.cardTypes = c.GetCardType() ? c.GetCardType()->GetMask() : 0u;
    record.subtypes = c.GetSubType() ? c.GetSubType()->GetIds() : std::set<int32_t>();
    record.supertypes = c.GetSupertype() ? c.GetSupertype()->GetIds() : std::set<int32_t>();
    for (int i = 0; i < CSupertype::FLAG_COUNT; ++i)
        record.supertypeFlags[size_t(i)] = c.GetSupertype() ? c.GetSupertype()->GetFlag(i) : 0;
    record.colour = c.GetColour().GetMask();
    // The card behind the current characteristics wins over the object's own, so a changed face
    // supplies the art number.
    const CCardSpec* spec = c.GetCardSpec() ? c.GetCardSpec() : m_spec.get();
    record.artNumber = spec ? spec->GetArtNumber() : 0;
    record.abilitySignature = c.AbilityListProduct();
}

// Bit i of the result stands for entry i of the table, so the order of the entries must agree with
// the APPEARANCE_ masks that UpdateCardModel tests. If only sub-types and colour differ, bits 2
// and 4 give 4 + 16 = 20; with all false the loop stops at the first difference and gives 4.
uint32_t CObject::CompareAppearance(const ObjectAppearance& first, const ObjectAppearance& second, bool all) const
{
    if (m_duel && !m_duel->IsMainDuel()) return 0;
    const bool differs[] = {
        first.artNumber != second.artNumber,
        first.cardTypes != second.cardTypes,
        first.subtypes != second.subtypes,
        first.supertypes != second.supertypes,
        first.colour != second.colour,
        first.abilitySignature != second.abilitySignature,
    };
    uint32_t mask = 0;
    for (size_t i = 0; i < std::size(differs); ++i) {
        if (!differs[i]) continue;
        mask |= 1u << i;
        if (!all) break;
    }
    return mask;
}

namespace {

// The basic land sub-types in the order the likeness test asks for them.
constexpr int32_t BASIC_LAND_SUBTYPES[] = {SUBTYPE_PLAINS, SUBTYPE_FOREST, SUBTYPE_SWAMP, SUBTYPE_ISLAND,
                                           SUBTYPE_MOUNTAIN};

bool hasSubtype(const CObject& object, int32_t id)
{
    const CSubType* subtypes = object.GetCharacteristics().GetSubType();
    return subtypes && subtypes->HasType(id);
}

// A land is grouped by the first basic land type the other has, whatever else it is.
bool landsAlike(const CObject& self, const CObject& other)
{
    for (int32_t id : BASIC_LAND_SUBTYPES)
        if (hasSubtype(other, id)) return hasSubtype(self, id);
    // A land without a basic land type matches no other land; only the identity check in
    // IsInterchangeableWith lets it equal itself.
    return false;
}

const CCardSpec* characteristicsSpec(const CObject& object)
{
    return object.GetCharacteristics().GetCardSpec() ? object.GetCharacteristics().GetCardSpec() : object.GetSpec();
}

bool sameCombat(const CObject& self, const CObject& other)
{
    if (self.GetCombatState() != other.GetCombatState()) return false;
    // Attackers group only while both are unblocked and threaten the same player, because a
    // blocker makes its attacker a separate case.
    if (self.IsAttacking())
        return !self.IsAttackingAndBlocked() && !other.IsAttackingAndBlocked() &&
               self.GetAttackedPlayer() == other.GetAttackedPlayer();
    if (self.IsBlocking())
        for (const CObject* attacker : other.GetBlockedAttackers())
            if (!self.IsBlockingAttacker(attacker)) return false;
    return true;
}

bool sameShield(const CDamageShield& a, const CDamageShield& b)
{
    if (a.GetKind() != b.GetKind() || a.GetAmount() != b.GetAmount() || a.ExcludesCombat() != b.ExcludesCombat())
        return false;
    // Two shields without a source test agree and one with and one without do not. This also keeps
    // a null test from being dereferenced below.
    if (!a.GetSourceTest() || !b.GetSourceTest()) return !a.GetSourceTest() && !b.GetSourceTest();
    return a.GetSourceTest()->Equals(*b.GetSourceTest());
}

} // namespace

bool CObject::HasSameDamageShields(const CObject& other) const
{
    const CDamagePreventionList& mine = m_shields;
    const CDamagePreventionList& theirs = other.m_shields;
    if (mine.GetCount() != theirs.GetCount()) return false;
    for (size_t i = 0; i < theirs.GetCount(); ++i) {
        bool found = false;
        for (size_t j = 0; j < mine.GetCount() && !found; ++j) found = sameShield(theirs.GetShield(i), mine.GetShield(j));
        if (!found) return false;
    }
    return true;
}

bool CObject::HasSameCounters(const CObject& other) const
{
    // With equal sizes, finding each of our entries in the other map proves the maps equal, so no
    // second pass the other way is needed.
    if (m_counters.size() != other.m_counters.size()) return false;
    for (const auto& [type, count] : m_counters) {
        const auto found = other.m_counters.find(type);
        // Both are of one duel, so a type and a count change power and toughness alike.
        if (found == other.m_counters.end() || found->second != count) return false;
    }
    return true;
}

bool CObject::IsInterchangeableWith(const CTeam* team, const CObject* other) const
{
    if (!other) return false;
    if (other == this) return true;
    if (GetActingPlayer() != other->GetActingPlayer() || m_owner != other->m_owner || m_zone != other->m_zone)
        return false;
    if (m_duel && !m_duel->IsMainDuel()) {
        // The computer opponent cannot tell apart what its side has not seen.
        const CTeam* reference = team;
        // Without a team from the caller, a search copy judges by the team the computer is
        // searching for.
        if (!reference && m_duel->GetServices().computer)
            reference = m_duel->GetServices().computer->GetSearchingTeam(*m_duel);
        const bool mineSeen = IsRevealedTo(reference);
        const bool theirsSeen = other->IsRevealedTo(reference);
        // Two unseen cards count as alike before anything about them is compared, so the answer
        // gives away nothing hidden. A seen and an unseen card never group.
        if (!mineSeen && !theirsSeen) return true;
        if (mineSeen != theirsSeen) return false;
    }
    if (HasCardType(CARD_TYPE_LAND)) {
        // Lands skip the card comparison, so two Forests printed as different cards can still form
        // one group.
        if (!landsAlike(*this, *other)) return false;
    } else if (characteristicsSpec(*this) != characteristicsSpec(*other)) {
        return false;
    }
    if (IsTapped() != other->IsTapped()) return false;
    if (m_chestReferences > 0 || other->m_chestReferences > 0) return false;
    if (IsSummoningSickCreature() != other->IsSummoningSickCreature()) return false;
    if (!sameCombat(*this, *other)) return false;
    // Anything attached to either object keeps it out of a group, while two objects that are
    // themselves attached must share the same parent.
    if (m_damage != other->m_damage || !m_children.empty() || !other->m_children.empty() ||
        m_parentKind != other->m_parentKind || m_parentObject != other->m_parentObject ||
        m_regenerationShields != other->m_regenerationShields)
        return false;
    if (!HasSameDamageShields(*other) || !HasSameCounters(*other)) return false;
    if (IsCard() != other->IsCard()) return false;
    const CCardCharacteristics& mine = m_characteristics;
    const CCardCharacteristics& theirs = other->m_characteristics;
    // The final values are compared too, since effects can leave two copies of one card with
    // different power or toughness.
    return mine.MustAttackEquals(theirs) && mine.GetPower() == theirs.GetPower() &&
           mine.GetToughness() == theirs.GetToughness();
}

} // namespace VOR
