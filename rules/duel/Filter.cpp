// Filter head, sub-filter tree, walks, counting and evaluation.
#include "rules/duel/Filter.h"

#include "rules/cards/CardSpec.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

#include <algorithm>

namespace VOR {

namespace {

// Both constants are slots read through GetBool on the player characteristics in CanBeTargetedBy.
// This one refuses only an acting player of a different team, while the next one refuses whoever
// acts.
constexpr int32_t PLAYER_CANT_BE_TARGETED_BY_OTHER_TEAM = 19;
constexpr int32_t PLAYER_CANT_BE_TARGETED = 20;

// A null mask means the caller wants no reasons, so callers can pass theirs on unchecked. The bit
// is OR-ed in, which keeps reasons recorded earlier.
void addReason(uint64_t* reasons, int32_t bit)
{
    if (reasons) *reasons |= FilterReasonBit(bit);
}

// An object without a controller yields a null team. In the comparisons below it therefore counts
// as not allied with an acting player who has a team.
CTeam* teamOfObject(const CObject& object)
{
    const CPlayer* controller = object.GetController();
    return controller ? controller->GetTeam() : nullptr;
}

// Asks the duel's event sink whether a listener refuses the target.
bool refusedByListeners(CDuel* duel, int32_t kind, CObject* object, CPlayer* player, CObject* source)
{
    // Without a duel or an event sink nobody can object, so the target is not refused.
    if (!duel || !duel->GetServices().events) return false;
    DuelEvent event = DuelEvent::Of(kind, object, player);
    // The source travels as the second object, so a listener can judge the pair and not the target
    // alone.
    event.secondObject = source;
    return duel->GetServices().events->Consider(*duel, event);
}

} // namespace

// ---- elements ----------------------------------------------------------------------------------

bool CFilterElement::TestPlayer(CPlayer&, uint64_t*) const { return true; }
// An element kind that does not override one of these two tests counts as passed for that sort of
// candidate.
bool CFilterElement::TestObject(CObject&, uint64_t*) const { return true; }

// Asks the elements in list order, counts passes and failures, and lets the mode turn the two
// counts into a verdict. Nested sub-filters come back here through TestObject and TestPlayer, so
// the tree is evaluated recursively.
bool CSubFilter::TestElements(CObject* object, CPlayer* player, uint64_t* reasons) const
{
    int32_t passed = 0;
    int32_t failed = 0;
    uint64_t local = 0;
    // Elements write into a local mask first, because a failing element does not mean that the
    // sub-filter fails. In or-mode, a power element may fail and set bit 32 before a type element
    // passes; the result is true and the caller never sees the bit.
    uint64_t* mask = reasons ? &local : nullptr;
    for (const FilterElementPtr& element : m_elements) {
        bool pass = false;
        // The object wins if both are given. With neither, pass stays false and each element asked
        // counts as failed.
        if (object) pass = element->TestObject(*object, mask);
        else if (player) pass = element->TestPlayer(*player, mask);
        if (pass) {
            ++passed;
            // One pass settles or-mode even when reasons are wanted, since the reasons of a
            // passing sub-filter are dropped anyway.
            if (m_mode == SUBFILTER_OR) break;
        } else {
            ++failed;
            // With a mask the loop goes on, so that the caller learns the reasons of all failing
            // elements and not just of the first.
            if (m_mode == SUBFILTER_AND && !reasons) break;
        }
    }
    // With one pass and two failures, and-mode and none-mode give false, while or, not-all and
    // some-not-all give true. An empty list passes and-mode and none-mode and fails the other
    // three named modes, so an empty and-mode root accepts whatever the head lets through. The
    // early breaks leave the counts incomplete, but only in the two modes whose verdict is already
    // fixed by then.
    bool result = true;
    switch (m_mode) {
    case SUBFILTER_AND: result = failed == 0; break;
    case SUBFILTER_OR: result = passed > 0; break;
    case SUBFILTER_NOT_ALL: result = failed > 0; break;
    case SUBFILTER_NONE: result = passed == 0; break;
    case SUBFILTER_SOME_NOT_ALL: result = passed > 0 && failed > 0; break;
    default: result = true; break;
    }
    if (!result && reasons) *reasons |= local;
    return result;
}

// Compares the element lists without regard to order: the sizes must match, and each element needs
// an equal partner in the other list, looked up in both directions. Nested sub-filters are
// compared recursively through the virtual Equals.
bool CSubFilter::Equals(const CFilterElement& other) const
{
    if (other.KindId() != FILTER_SUBFILTER) return false;
    // The cast relies on the kind check above.
    const auto& theirs = static_cast<const CSubFilter&>(other).m_elements;
    if (theirs.size() != m_elements.size()) return false;
    auto hasEqual = [](const FilterElementPtr& element, const std::vector<FilterElementPtr>& list) {
        return std::any_of(list.begin(), list.end(), [&](const FilterElementPtr& candidate) {
            // The kind ids must be compared first, because an element's Equals expects an element
            // of its own kind.
            return candidate->KindId() == element->KindId() && candidate->Equals(*element);
        });
    };
    for (const FilterElementPtr& element : m_elements)
        if (!hasEqual(element, theirs)) return false;
    // The second direction is needed because of duplicates: A, A against A, B has equal sizes and
    // passes the first loop, but B finds no partner here.
    for (const FilterElementPtr& element : theirs)
        if (!hasEqual(element, m_elements)) return false;
    return true;
}

// ---- filter head -------------------------------------------------------------------------------

CFilter::CFilter(CDuel* duel) : m_duel(duel) {}

// Copying the root clones its elements, unlike CopyFrom, which shares them.
CFilter::CFilter(const CFilter& other) : CLuaClass<CFilter>(other), m_root(other.m_root) { copyHead(other); }

CFilter& CFilter::operator=(const CFilter& other)
{
    // Without this guard a self-assignment would lose the evaluated lists, which copyHead clears.
    if (this == &other) return *this;
    copyHead(other);
    m_root = other.m_root;
    return *this;
}

// Copies each head field by hand, the duel binding included, but not the root, because the callers
// differ in whether they clone or share the elements. A new head field must be added here and in
// Swap, or copies will silently lack it.
void CFilter::copyHead(const CFilter& other)
{
    m_duel = other.m_duel;
    m_zone = other.m_zone;
    m_zonePlayer = other.m_zonePlayer;
    m_invalid = other.m_invalid;
    m_filterType = other.m_filterType;
    // The lists are results of this filter's earlier restrictions and would not fit the head being
    // copied in.
    m_evaluatedObjects.clear();
    m_evaluatedPlayers.clear();
    m_checkTargeting = other.m_checkTargeting;
    m_hint = other.m_hint;
    m_markedOnly = other.m_markedOnly;
    m_wantedMark = other.m_wantedMark;
    m_excludeMoving = other.m_excludeMoving;
    m_portion = other.m_portion;
    m_reversePortion = other.m_reversePortion;
    m_hintRestricts = other.m_hintRestricts;
    m_unique = other.m_unique;
    m_may = other.m_may;
    m_automaticChoice = other.m_automaticChoice;
    m_stackObjectType = other.m_stackObjectType;
}

// Keeps the duel binding, so a cleared filter can be refilled and walked at once. The evaluated
// lists go too, which makes the GetNth getters return null until the next evaluation.
void CFilter::Clear()
{
    m_invalid = false;
    m_filterType = FILTER_TYPE_OBJECTS;
    m_zone = ZONE_BATTLEFIELD;
    m_zonePlayer = nullptr;
    m_portion = 0;
    m_checkTargeting = false;
    m_hint = HINT_NONE;
    m_hintRestricts = false;
    m_may = false;
    m_automaticChoice = false;
    m_stackObjectType = 1;
    m_markedOnly = false;
    m_wantedMark = false;
    m_excludeMoving = false;
    m_evaluatedObjects.clear();
    m_evaluatedPlayers.clear();
    m_root.Clear();
}

// Clear leaves m_duel alone, so the new binding is set separately.
void CFilter::Reset(CDuel* duel)
{
    m_hintRestricts = false;
    Clear();
    m_duel = duel;
}

// Cheaper than assignment: the element pointers are shared, not cloned. Adding to or clearing one
// filter's root list leaves the other's list as it was, but changing a shared element, such as a
// nested sub-filter, would show in both.
void CFilter::CopyFrom(const CFilter& other)
{
    if (this == &other) return;
    copyHead(other);
    m_root.CopyFrom(other.m_root);
}

// Exchanges field by field rather than with std::swap on whole filters, which would go through
// copies, clone the tree and allocate. The CLuaClass base is left out, so script identity stays
// with each filter.
void CFilter::Swap(CFilter& other) noexcept
{
    if (this == &other) return;
    std::swap(m_duel, other.m_duel);
    std::swap(m_zone, other.m_zone);
    std::swap(m_zonePlayer, other.m_zonePlayer);
    std::swap(m_invalid, other.m_invalid);
    std::swap(m_filterType, other.m_filterType);
    m_evaluatedObjects.swap(other.m_evaluatedObjects);
    m_evaluatedPlayers.swap(other.m_evaluatedPlayers);
    std::swap(m_checkTargeting, other.m_checkTargeting);
    std::swap(m_hint, other.m_hint);
    std::swap(m_markedOnly, other.m_markedOnly);
    std::swap(m_wantedMark, other.m_wantedMark);
    std::swap(m_excludeMoving, other.m_excludeMoving);
    m_root.SwapContents(other.m_root);
    std::swap(m_portion, other.m_portion);
    std::swap(m_reversePortion, other.m_reversePortion);
    std::swap(m_hintRestricts, other.m_hintRestricts);
    std::swap(m_unique, other.m_unique);
    std::swap(m_may, other.m_may);
    std::swap(m_automaticChoice, other.m_automaticChoice);
    std::swap(m_stackObjectType, other.m_stackObjectType);
}

// After softening, IsHintRestrictive is false, so both head checks skip the hint even while
// m_hintRestricts is set. The returned value lets a caller put the old hint back with SetHint.
int32_t CFilter::SoftenHint()
{
    const int32_t before = m_hint;
    if (m_hint == HINT_ALLIED_ONLY) m_hint = HINT_ALLIED;
    else if (m_hint == HINT_ENEMY_ONLY) m_hint = HINT_ENEMY;
    return before;
}

// The index is zero-based and refers to the last EvaluateObjects; a negative or too large one
// gives null.
CObject* CFilter::GetNthEvaluatedObject(int32_t n) const
{
    if (n < 0 || n >= static_cast<int32_t>(m_evaluatedObjects.size())) return nullptr;
    return m_evaluatedObjects[n];
}

// The player counterpart, reading the list left by the last EvaluatePlayers.
CPlayer* CFilter::GetNthEvaluatedPlayer(int32_t n) const
{
    if (n < 0 || n >= static_cast<int32_t>(m_evaluatedPlayers.size())) return nullptr;
    return m_evaluatedPlayers[n];
}

// The checks run in a fixed order and stop at the first failure, so the mask names that one only.
// An invalid filter or one that takes no objects refuses without setting a bit.
bool CFilter::passesObjectHead(CObject& object, CObject* source, CPlayer* actingPlayer, uint64_t* reasons) const
{
    if (m_invalid || !(m_filterType & FILTER_TYPE_OBJECTS)) return false;
    const int32_t zone = object.GetZone();
    // ZONE_ANY matches each zone, and a null zone player matches each controller. A token is
    // refused if the filter names a zone other than the battlefield or the stack, even when the
    // token is in that zone.
    if ((m_zone != ZONE_ANY && m_zone != zone) || (m_zonePlayer && object.GetController() != m_zonePlayer) ||
        (m_excludeMoving && object.IsZoneMovePending()) ||
        (object.IsToken() && m_zone != ZONE_ANY && m_zone != ZONE_BATTLEFIELD && m_zone != ZONE_STACK)) {
        addReason(reasons, FILTER_REASON_ZONE);
        return false;
    }
    if (m_markedOnly && m_duel) {
        // An object is marked when its stored mark equals the duel's current one, so a change of
        // the duel's value unmarks objects holding the old one.
        const bool marked = object.GetFilterMark() == m_duel->GetFilterMark();
        // m_wantedMark holds the state that is refused: false, the default, drops unmarked
        // objects, and true, set by SetUnmarkedOnly, drops marked ones.
        if (marked == m_wantedMark) {
            addReason(reasons, FILTER_REASON_IDENTITY);
            return false;
        }
    }
    // Targeting is judged only when both a source and an acting player are known. CanBeTargetedBy
    // sets the reason bit itself.
    if (m_checkTargeting && source && actingPlayer &&
        !CanBeTargetedBy(*this, &object, nullptr, source, actingPlayer, reasons))
        return false;
    if (m_hintRestricts && actingPlayer && IsHintRestrictive()) {
        const bool allied = teamOfObject(object) == actingPlayer->GetTeam();
        // With HINT_ALLIED_ONLY the right side is true, so non-allies are refused. With
        // HINT_ENEMY_ONLY it is false, so allies are refused.
        if (allied != (m_hint == HINT_ALLIED_ONLY)) {
            addReason(reasons, FILTER_REASON_HINT);
            return false;
        }
    }
    return true;
}

// Mirrors the object head without zones, and also refuses players who are out of the game. It
// takes no mask; Test works out the one reason reported for players.
bool CFilter::passesPlayerHead(CPlayer& player, CObject* source, CPlayer* actingPlayer) const
{
    if (m_invalid || !(m_filterType & FILTER_TYPE_PLAYERS) || player.IsOutOfTheGame()) return false;
    if (m_markedOnly && m_duel) {
        const bool marked = player.GetFilterMark() == m_duel->GetFilterMark();
        if (marked == m_wantedMark) return false;
    }
    if (m_checkTargeting && source && actingPlayer &&
        !CanBeTargetedBy(*this, nullptr, &player, source, actingPlayer, nullptr))
        return false;
    if (m_hintRestricts && actingPlayer && IsHintRestrictive()) {
        const bool allied = player.GetTeam() == actingPlayer->GetTeam();
        if (allied != (m_hint == HINT_ALLIED_ONLY)) return false;
    }
    return true;
}

// The head runs before the element tree, so a candidate refused by the head gets no element
// reasons. If both candidates are given, only the object is tested.
bool CFilter::Test(CObject* object, CPlayer* player, CObject* source, CPlayer* actingPlayer, uint64_t* reasons) const
{
    if (!object && !player) return false;
    if (reasons) *reasons = 0;
    if (object) {
        if (!passesObjectHead(*object, source, actingPlayer, reasons)) return false;
        return m_root.TestElements(object, nullptr, reasons);
    }
    // Repeats a check of passesPlayerHead so that a filter that takes no players returns here,
    // before the hint could be reported as the reason.
    if (m_invalid || !(m_filterType & FILTER_TYPE_PLAYERS)) return false;
    if (!passesPlayerHead(*player, source, actingPlayer)) {
        // Only the hint restriction explains a refused player.
        if (reasons && m_hintRestricts && actingPlayer && IsHintRestrictive() && !player->IsOutOfTheGame() &&
            (player->GetTeam() == actingPlayer->GetTeam()) != (m_hint == HINT_ALLIED_ONLY))
            *reasons |= FilterReasonBit(FILTER_REASON_HINT);
        return false;
    }
    return m_root.TestElements(nullptr, player, reasons);
}

// Asks the fixed rules first and the event listeners last, so listeners can only add refusals and
// never lift one. The object is judged if both targets are given; with neither the answer is true.
bool CanBeTargetedBy(const CFilter& filter, CObject* target, CPlayer* targetPlayer, CObject* source,
                     CPlayer* actingPlayer, uint64_t* reasons)
{
    CDuel* duel = filter.GetDuel();
    if (target) {
        // Hexproof, shroud and protection are consulted only for objects on the battlefield.
        // Elsewhere only the stack rule below and the listeners can refuse.
        if (target->GetZone() == ZONE_BATTLEFIELD) {
            const CCardCharacteristics& c = target->GetCharacteristics();
            // Hexproof counts only against an acting player of another team, so the controller's
            // own team can still target the object. Shroud makes no such exception.
            const bool hexproofed = c.GetCounter(CHARACTERISTIC_HEXPROOF) > 0 && actingPlayer &&
                                    actingPlayer->GetTeam() != teamOfObject(*target);
            const bool selfOnStack = source && source == target && source->GetZone() == ZONE_STACK;
            if (c.GetCounter(CHARACTERISTIC_SHROUD) > 0 || hexproofed || selfOnStack) {
                addReason(reasons, FILTER_REASON_TARGETING);
                return false;
            }
            if (target->IsProtectedFrom(source)) {
                addReason(reasons, FILTER_REASON_PROTECTION);
                return false;
            }
        } else if (target->GetZone() == ZONE_STACK && target == source) {
            addReason(reasons, FILTER_REASON_TARGETING);
            return false;
        }
        if (refusedByListeners(duel, EVENT_CARD_CONSIDERED_FOR_TARGETTING, target, nullptr, source)) {
            addReason(reasons, FILTER_REASON_TARGETING);
            return false;
        }
        return true;
    }
    if (targetPlayer) {
        const CPlayerCharacteristics& c = targetPlayer->GetCharacteristics();
        // The player refusals leave the mask untouched.
        if (c.GetBool(PLAYER_CANT_BE_TARGETED)) return false;
        if (c.GetBool(PLAYER_CANT_BE_TARGETED_BY_OTHER_TEAM) && actingPlayer &&
            actingPlayer->GetTeam() != targetPlayer->GetTeam())
            return false;
        if (targetPlayer->IsProtectedFrom(source)) return false;
        return !refusedByListeners(duel, EVENT_PLAYER_CONSIDERED_FOR_TARGETTING, nullptr, targetPlayer, source);
    }
    return true;
}

// ---- walks -------------------------------------------------------------------------------------

int32_t CFilter::walkZone(ObjectCallback callback, void* data, int32_t limit, CObject* source, CPlayer* actingPlayer)
{
    // Walks the lists of one concrete zone held in m_zone. A non-zero callback result ends the
    // whole walk and is returned; zero means it ran to its end or met nothing.
    if (!m_duel) return 0;
    const bool sourceAndActor = source && actingPlayer;
    int32_t result = 0;
    // The portion limits the objects looked at, not the matches, and starts afresh for each list.
    // With a portion of 3 and two players' lists, up to 3 objects are looked at in each, 6 in all.
    // A null entry ends its list. The list is iterated in place, so callbacks must not insert or
    // remove objects in it.
    auto walkList = [&](const ObjectVector& list) {
        int32_t looked = 0;
        for (CObject* object : list) {
            if (m_portion != 0 && looked >= m_portion) break;
            if (!object || result != 0) break;
            ++looked;
            if (!passesObjectHead(*object, sourceAndActor ? source : nullptr, actingPlayer, nullptr)) continue;
            if (!m_root.TestElements(object, nullptr, nullptr)) continue;
            result = callback(*object, data, limit);
        }
    };
    const ZoneNumber zone = static_cast<ZoneNumber>(m_zone);
    // Zones the duel holds as one shared list are walked once; a zone player is then enforced by
    // the controller check in the head.
    if (const ObjectVector* shared = m_duel->GetDuelZone(zone)) {
        walkList(*shared);
        return result;
    }
    const bool playerZone = zone == ZONE_LIBRARY || zone == ZONE_GRAVEYARD || zone == ZONE_HAND;
    // With a zone player only that player's library, graveyard or hand is walked.
    if (playerZone && m_zonePlayer) {
        if (const ObjectVector* list = m_zonePlayer->GetZoneList(zone)) walkList(*list);
        return result;
    }
    for (CPlayer* player : m_duel->GetPlayers()) {
        if (result != 0) break;
        if (const ObjectVector* list = player->GetZoneList(zone)) walkList(*list);
    }
    return result;
}

// Handles one zone directly, or ZONE_ANY by walking the concrete zones in turn. Stack spells are
// left to ForEachMatchingStackObject, whose callback takes the entry instead of the object.
int32_t CFilter::ForEachMatchingObject(ObjectCallback callback, void* data, int32_t limit, CObject* source,
                                       CPlayer* actingPlayer)
{
    if (!(m_filterType & FILTER_TYPE_OBJECTS) || m_zone == ZONE_STACK) return 0;
    if (m_zone != ZONE_ANY) return walkZone(callback, data, limit, source, actingPlayer);
    int32_t result = 0;
    for (int32_t zone = ZONE_BATTLEFIELD; zone <= ZONE_TRANSITION; ++zone) {
        if (zone == ZONE_CEASED || zone == ZONE_STACK) continue; // the stack's run yields nothing
        // walkZone and the head read m_zone, so the filter itself is narrowed for each pass. A
        // callback that reads this filter's zone sees the current one, and one that changes it
        // disturbs the walk.
        m_zone = zone;
        result = walkZone(callback, data, limit, source, actingPlayer);
        if (result != 0) break;
    }
    // Reached after an early stop as well, so the filter again covers any zone. A return inside
    // the loop would leave it narrowed.
    m_zone = ZONE_ANY;
    return result;
}

// Visits only spell entries that have an object; other entries are skipped.
int32_t CFilter::ForEachMatchingStackObject(StackCallback callback, void* data, int32_t limit, CObject* source,
                                            CPlayer* actingPlayer)
{
    if (!m_duel || !(m_filterType & FILTER_TYPE_OBJECTS) || (m_zone != ZONE_ANY && m_zone != ZONE_STACK)) return 0;
    const bool sourceAndActor = source && actingPlayer;
    CStack& stack = m_duel->GetStack();
    // The count is taken once, so a stack that grows during the walk does not lengthen it.
    const int32_t count = static_cast<int32_t>(stack.GetEntries().size());
    int32_t result = 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        // The portion counts stack positions, skipped entries included. With a portion of 2 and a
        // non-spell entry at index 0, at most the spell at index 1 can match.
        if (m_portion != 0 && i >= m_portion) break;
        CStackEntry* entry = stack.GetEntryAt(static_cast<size_t>(i));
        if (!entry || entry->GetKind() != STACK_ENTRY_SPELL || !entry->GetObject()) continue;
        CObject& object = *entry->GetObject();
        if (!passesObjectHead(object, sourceAndActor ? source : nullptr, actingPlayer, nullptr) ||
            !m_root.TestElements(&object, nullptr, nullptr))
            continue;
        result = callback(*entry, data, limit);
    }
    return result;
}

// Players have neither zone nor portion here; the head, the elements and the callback's result
// decide the walk.
int32_t CFilter::ForEachMatchingPlayer(PlayerCallback callback, void* data, int32_t limit, CObject* source,
                                       CPlayer* actingPlayer)
{
    if (!m_duel || !(m_filterType & FILTER_TYPE_PLAYERS)) return 0;
    // The source is passed only together with an acting player, but the acting player is passed
    // even alone, because the hint check needs no source.
    const bool sourceAndActor = source && actingPlayer;
    int32_t result = 0;
    for (CPlayer* player : m_duel->GetPlayers()) {
        if (!player || result != 0) break;
        if (!passesPlayerHead(*player, sourceAndActor ? source : nullptr, actingPlayer)) continue;
        if (!m_root.TestElements(nullptr, player, nullptr)) continue;
        result = callback(*player, data, limit);
    }
    return result;
}

namespace {

// Carried through the walks' void pointer, so one total can run across the player walk and the
// object walk.
struct Counting {
    int32_t count = 0;
};
// A template because the three walks hand over different types. It returns 1 to stop once the
// limit is reached; a negative limit never stops.
template <class T>
int32_t countOne(T&, void* data, int32_t limit)
{
    auto* counting = static_cast<Counting*>(data);
    ++counting->count;
    return (limit >= 0 && counting->count >= limit) ? 1 : 0;
}

} // namespace

// Players are counted first, and the object walk continues from their total. With a limit of 3 and
// two matching players, the first matching object brings the count to 3 and ends the walk.
int32_t CFilter::CountUpTo(int32_t limit, CObject* source, CPlayer* actingPlayer)
{
    Counting counting;
    if (m_filterType & FILTER_TYPE_PLAYERS) ForEachMatchingPlayer(&countOne<CPlayer>, &counting, limit, source, actingPlayer);
    // Skips the object walk when the players alone have reached the limit.
    if (limit >= 0 && counting.count >= limit) return counting.count;
    if (m_zone == ZONE_STACK) ForEachMatchingStackObject(&countOne<CStackEntry>, &counting, limit, source, actingPlayer);
    else if (m_filterType & FILTER_TYPE_OBJECTS)
        ForEachMatchingObject(&countOne<CObject>, &counting, limit, source, actingPlayer);
    return counting.count;
}

// The limit of -1 makes countOne return zero each time, so no walk is cut short.
int32_t CFilter::Count(CObject* source, CPlayer* actingPlayer) { return CountUpTo(-1, source, actingPlayer); }

// Rebuilds m_evaluatedObjects from scratch, copies it to out if given and returns its size. A
// filter that takes no objects leaves both lists empty.
int32_t CFilter::EvaluateObjects(CObject* source, CPlayer* actingPlayer, std::vector<CObject*>* out)
{
    m_evaluatedObjects.clear();
    if (m_filterType & FILTER_TYPE_OBJECTS) {
        ForEachMatchingObject(
            [](CObject& object, void* data, int32_t) {
                static_cast<std::vector<CObject*>*>(data)->push_back(&object);
                return 0;
            },
            &m_evaluatedObjects, -1, source, actingPlayer);
        // Both walks can be called unconditionally, as each returns at once for a zone that is not
        // its own. Under ZONE_ANY both contribute, with stack spells after the other objects.
        ForEachMatchingStackObject(
            [](CStackEntry& entry, void* data, int32_t) {
                static_cast<std::vector<CObject*>*>(data)->push_back(entry.GetObject());
                return 0;
            },
            &m_evaluatedObjects, -1, source, actingPlayer);
        // Keeps the first object of each card spec, compared by pointer, in walk order: specs A,
        // B, A leave the first two objects. Objects with a null spec count as equal to each other.
        if (m_unique) {
            std::vector<CObject*> kept;
            kept.reserve(m_evaluatedObjects.size());
            for (CObject* object : m_evaluatedObjects) {
                const bool seen = std::any_of(kept.begin(), kept.end(), [&](const CObject* earlier) {
                    return earlier->GetSpec() == object->GetSpec();
                });
                if (!seen) kept.push_back(object);
            }
            m_evaluatedObjects.swap(kept);
        }
    }
    if (out) *out = m_evaluatedObjects;
    return static_cast<int32_t>(m_evaluatedObjects.size());
}

// No type check is needed here, because the walk yields nothing when the filter takes no players.
// The out list is a copy and survives the next evaluation.
int32_t CFilter::EvaluatePlayers(CObject* source, CPlayer* actingPlayer, std::vector<CPlayer*>* out)
{
    m_evaluatedPlayers.clear();
    ForEachMatchingPlayer(
        [](CPlayer& player, void* data, int32_t) {
            static_cast<std::vector<CPlayer*>*>(data)->push_back(&player);
            return 0;
        },
        &m_evaluatedPlayers, -1, source, actingPlayer);
    if (out) *out = m_evaluatedPlayers;
    return static_cast<int32_t>(m_evaluatedPlayers.size());
}

// With no source or acting player, targeting and the hint do not narrow the objects counted.
int32_t CFilter::ChromaCount(int32_t colour)
{
    struct Chroma {
        int32_t colour;
        int32_t total;
    } chroma{colour, 0};
    ForEachMatchingObject(
        [](CObject& object, void* data, int32_t) {
            auto* c = static_cast<Chroma*>(data);
            if (!object.GetSpec()) return 0;
            // The cost comes from the card's spec, not from the object's current characteristics;
            // objects without a spec add nothing.
            const CManaCost& cost = object.GetSpec()->GetCharacteristics().GetManaCost();
            c->total += cost.GetSlot(c->colour);
            for (const auto& [symbol, count] : cost.GetHybridEntries())
                if (symbol.GetFirstKind() == c->colour || symbol.GetSecondKind() == c->colour) c->total += count;
            return 0;
        },
        &chroma, -1, nullptr, nullptr);
    return chroma.total;
}

// Compares the fields listed here and the root's elements. The duel, marks, hint, flags and
// evaluated lists play no part.
bool CFilter::Equals(const CFilter& other) const
{
    return m_zone == other.m_zone && m_zonePlayer == other.m_zonePlayer && m_filterType == other.m_filterType &&
           m_portion == other.m_portion && m_stackObjectType == other.m_stackObjectType && m_root.Equals(other.m_root);
}

} // namespace VOR
