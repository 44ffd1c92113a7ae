/*
 * Turns the events of a duel into lasting statistics and awards. NoteStatisticsEvent works out
 * whose slot an event counts for and adds to m_turns, the current turn's counters, and m_seats,
 * the whole duel's, both indexed by SeatOf. FlushTurnStats carries a turn's totals into the slot's
 * records, while NoteDuelIdle scans the battlefield for high marks. After a win
 * RecordDuelResultStats credits the result and has checkDuelWon test the duel's counters.
 * ResetDuelCounters has to run for each player before a new duel, or old counters carry over.
 */
#include "game/player/DuelStatistics.h"

#include "game/player/Awards.h"
#include "game/player/DeckRecord.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Damage.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <set>
#include <string>

using namespace VOR;

namespace {

// Statistics of the player record.
constexpr int32_t STAT_SPELLS_CAST_W = 22;  // to 26, by colour
// The offset within this block is the position in BASIC_LAND_SUBTYPES, so both must keep the same
// order. It is raised when a land is played.
constexpr int32_t STAT_LANDS_TAPPED_W = 27; // to 31, by basic land type
// Statistics 32 to 34, 36 to 40 and 42 are high marks, written through ReplaceStatIfGreater. 35,
// 41 and 44 are running counts and go through grow().
constexpr int32_t STAT_HIGHEST_LIFE_TOTAL = 32;
constexpr int32_t STAT_MOST_LIFE_GAINED_IN_A_TURN = 33;
constexpr int32_t STAT_HIGHEST_TOTAL_CREATURES_IN_PLAY = 34;
constexpr int32_t STAT_CREATURES_DESTROYED = 35;
constexpr int32_t STAT_MOST_COMBAT_DAMAGE_TO_PLAYERS_IN_ONE_TURN = 36;
constexpr int32_t STAT_MOST_COMBAT_DAMAGE_TO_CREATURES_IN_ONE_TURN = 37;
constexpr int32_t STAT_MOST_DAMAGE_TO_PLAYERS_IN_ONE_TURN = 38;
constexpr int32_t STAT_MOST_DAMAGE_TO_CREATURES_IN_ONE_TURN = 39;
constexpr int32_t STAT_MOST_DAMAGE_DEALT_IN_ONE_TURN = 40;
constexpr int32_t STAT_DAMAGE_DEALT = 41;
constexpr int32_t STAT_HIGHEST_POWER_CREATURE_CONTROLLED = 42;
// The characteristic under which a creature deals combat damage by its toughness.
constexpr int32_t TOUGHNESS_FOR_COMBAT_DAMAGE = 59;
constexpr int32_t STAT_SPELLS_COUNTERED = 44;

// Basic land subtypes in the order Plains, Island, Swamp, Mountain, Forest.
constexpr std::array<int32_t, 5> BASIC_LAND_SUBTYPES = {4007, 4002, 4009, 4006, 4001};

bool hasCardType(const CObject& object, int32_t type)
{
    const CCardType* types = object.GetCharacteristics().GetCardType();
    return types && types->HasType(type);
}

bool hasSubType(const CObject& object, int32_t id)
{
    const CSubType* types = object.GetCharacteristics().GetSubType();
    return types && types->HasType(id);
}

bool hasSupertype(const CObject& object, int32_t id)
{
    const CSupertype* types = object.GetCharacteristics().GetSupertype();
    return types && types->HasSupertype(id);
}

bool isLocalHuman(const CPlayer* player) { return player && player->GetKind() == PLAYER_KIND_LOCAL_HUMAN; }

// -1 stands for a null player or one without local info; slotOf turns it into no slot.
int32_t controllerIndexOf(const CPlayer* player)
{
    return player && player->GetLocalInfo() ? player->GetLocalInfo()->GetControllerIndex() : -1;
}

// An object without a controller counts for its owner, so null comes back only when neither is
// set.
CPlayer* controllerOf(const CObject* object)
{
    if (!object) return nullptr;
    if (CPlayer* controller = object->GetController()) return controller;
    return object->GetOwner();
}

// Whether the player is a local human whose controller index names the slot.
bool namesSlot(const CPlayer* player, const Player* slot)
{
    return isLocalHuman(player) && slot && controllerIndexOf(player) == slot->slotIndex;
}

// Keeps a negative amount from wrapping to a huge value when it is added to an unsigned counter.
uint32_t atLeastZero(int32_t value) { return value > 0 ? uint32_t(value) : 0u; }

} // namespace

// The inner listener is optional; each forwarding method tests it before passing a call on.
CDuelStatistics::CDuelStatistics(Services services, IEventNotices* inner)
    : m_services(std::move(services)), m_inner(inner)
{
}

// Two seats to a team: team 1, index 1 gives 3. A seat out of range falls back to its low two
// bits, as 5 & 3 = 1, and may then share counters with another player.
int32_t CDuelStatistics::SeatOf(const CPlayer& player)
{
    const int32_t seat = 2 * player.GetTeamIndex() + player.GetIndexInTeam();
    return seat >= 0 && seat < SEATS ? seat : (seat & 3);
}

// With two teams the base is 1, 4 for planar or 7 for two-headed; with three or four teams 3, or 6
// for planar. A network duel adds 7, a ranked one 14, so a planar ranked duel of two teams gives 4
// + 14 = 18. The highest result is 21, the end of the range checkDuelWon adds up. Other team
// counts give -1, which records nothing.
int32_t CDuelStatistics::ResultStatistic(int32_t teams, int32_t variant, bool network, bool ranked)
{
    int32_t statistic = -1;
    if (teams == 2) statistic = variant == GAME_TYPE_TWO_HEADED ? 7 : variant == GAME_TYPE_PLANAR ? 4
                                                                                                  : 1;
    else if (teams == 3 || teams == 4) statistic = variant == GAME_TYPE_PLANAR ? 6 : 3;
    if (statistic < 0) return -1;
    if (network) statistic += ranked ? 14 : 7;
    return statistic;
}

// Null unless the player has a controller index from 0 to 7 and the slot there has statistics
// loaded. Callers may therefore hold a local human without a slot.
Player* CDuelStatistics::slotOf(const CPlayer* player) const
{
    const int32_t index = controllerIndexOf(player);
    if (index < 0 || index > 7 || !m_services.slot) return nullptr;
    Player* slot = m_services.slot(index);
    return slot && !slot->stats.empty() ? slot : nullptr;
}

// Does nothing for a null slot or one whose table is too short for the index, so callers need not
// test either. The changed mark is set together with the new value.
void CDuelStatistics::grow(Player* slot, int32_t index, int32_t amount) const
{
    if (!slot || slot->statCount <= index) return;
    slot->AddStat(index, amount);
    slot->statisticsChanged = true;
}

// The slot found need not belong to event.player, so cases that reward the event's own player test
// namesSlot as well.
Player* CDuelStatistics::statisticsPlayer(const DuelEvent& event) const
{
    // The first local human of the event's player, second player, object's and second object's
    // controllers decides; an unbound one ends the search with nothing.
    if (isLocalHuman(event.player)) return slotOf(event.player);
    if (isLocalHuman(event.secondPlayer)) return slotOf(event.secondPlayer);
    if (CPlayer* k = controllerOf(event.object); isLocalHuman(k)) return slotOf(k);
    if (CPlayer* k = controllerOf(event.secondObject); isLocalHuman(k)) return slotOf(k);
    return nullptr;
}

void CDuelStatistics::NoteStatisticsEvent(CDuel& duel, bool real, const DuelEvent& event)
{
    // The inner listener hears of each event first, including those ignored below.
    if (m_inner) m_inner->NoteStatisticsEvent(duel, real, event);
    if (!real) {
        // The switches below have no case for this kind, so a countered spell is counted in this
        // branch alone.
        if (event.kind == EVENT_SPELL_BEING_COUNTERED) countered(duel);
        return;
    }
    // The controller of the top stack entry's object, when a local human: whose spell or
    // ability the event happens under.
    CPlayer* topController = nullptr;
    if (!duel.GetStack().IsEmpty())
        if (const CStackEntry* top = duel.GetStack().GetTop(); top && isLocalHuman(controllerOf(top->GetObject())))
            topController = controllerOf(top->GetObject());
    // These cases go by the turn or by the top entry's controller. They stand before the slot
    // lookup because that lookup may end the method, for instance when a computer player
    // sacrifices.
    switch (event.kind) {
    case EVENT_BEGINNING_OF_TURN:
        // Books the turn that has ended before events of the new one add to the counters.
        for (CPlayer* player : duel.GetPlayers())
            if (isLocalHuman(player)) FlushTurnStats(*player);
        break;
    case EVENT_ZONECHANGE_END:
        if (topController && event.object && event.object->GetZone() == ZONE_EXILE &&
            hasCardType(*event.object, CARD_TYPE_CREATURE))
            Awards::AwardAvatar(slotOf(topController), 19);
        break;
    case EVENT_SACRIFICE:
        // The increment stands last in the condition, so only a sacrifice by a player who is not a
        // local human is counted. It goes to the seat of the top entry's controller, not to the
        // one who sacrifices, and adds up over the whole duel.
        if (topController && event.player && !isLocalHuman(event.player) &&
            ++m_seats[size_t(SeatOf(*topController))].sacrificesForced >= 5)
            Awards::AwardTitle(slotOf(topController), 12);
        break;
    default:
        break;
    }
    if (event.kind == EVENT_BEGINNING_OF_TURN) return;
    // Not null from here on; survey and damage use the slot without testing it.
    Player* slot = statisticsPlayer(event);
    if (!slot) return;
    CPlayer* p = event.player;
    // The amount is read only when the event's flag says it carries one; otherwise it is 0.
    const int32_t amount = (event.flags & DUEL_EVENT_AMOUNT) && event.amount ? *event.amount : 0;
    switch (event.kind) {
    case EVENT_PLAYER_GAINED_LIFE:
        if (!p) break;
        m_turns[size_t(SeatOf(*p))].lifeGained += atLeastZero(amount);
        if (slot->statCount > STAT_HIGHEST_LIFE_TOTAL) slot->ReplaceStatIfGreater(STAT_HIGHEST_LIFE_TOTAL, p->GetLifeTotal());
        if (duel.GetTurnStructure().GetPhase() == PHASE_COMBAT) {
            SeatCounters& q = m_seats[size_t(SeatOf(*p))];
            // Adds up over the whole duel, unlike lifeGained, which starts again each turn. Gains
            // of 8 and 12 in two different combats reach the 20.
            q.combatLifeGain += atLeastZero(amount);
            if (q.combatLifeGain >= 20) Awards::AwardAvatar(slot, 22);
        }
        if (namesSlot(p, slot) && p->GetLifeTotal() >= 100) Awards::AwardAvatar(slot, 29);
        break;
    case EVENT_CONTROLLER_CHANGED:
        // Holds when the event's player now controls an object that somebody else owns. Getting
        // back one's own object does not count.
        if (event.object && event.object->GetController() == p && namesSlot(p, slot) &&
            event.object->GetOwner() != event.object->GetController())
            Awards::AwardTitle(slot, 13);
        break;
    case EVENT_DESTROYED:
        if (namesSlot(p, slot)) {
            ++m_seats[size_t(SeatOf(*p))].creaturesKilled;
            grow(slot, STAT_CREATURES_DESTROYED, 1);
        }
        break;
    case EVENT_ZONECHANGE_END:
        if (event.object) survey(duel, *event.object, slot);
        break;
    case EVENT_SACRIFICE:
        if (namesSlot(p, slot)) Awards::AwardTitle(slot, 22);
        break;
    case EVENT_SPELL_PLAYED:
        // The counter belongs to the turn, so five spells spread over two turns do not earn the
        // avatar.
        if (event.object && p && ++m_turns[size_t(SeatOf(*p))].spellsPlayed >= 5) Awards::AwardAvatar(slot, 21);
        break;
    case EVENT_SPELL_RESOLVED:
        // A spell counts once for each of its colours: a white and green one raises statistics 22
        // and 26. A colourless spell raises none.
        if (event.object)
            for (int32_t colour = COLOUR_WHITE; colour <= COLOUR_GREEN; ++colour)
                if (event.object->GetCharacteristics().GetColour().HasColour(colour))
                    grow(slot, STAT_SPELLS_CAST_W + colour - COLOUR_WHITE, 1);
        break;
    case EVENT_LAND_PLAYED:
        // A land with two basic types raises both statistics here, while survey counts it under
        // one type only.
        if (event.object)
            for (size_t i = 0; i < BASIC_LAND_SUBTYPES.size(); ++i)
                if (hasSubType(*event.object, BASIC_LAND_SUBTYPES[i])) grow(slot, STAT_LANDS_TAPPED_W + int32_t(i), 1);
        break;
    case EVENT_PLAYER_TAKES_DAMAGE:
        // Kept for checkDuelWon, where a total of 0 at the end of a won duel earns achievement 8.
        if (p && event.damage) m_seats[size_t(SeatOf(*p))].damageTaken += atLeastZero(event.damage->GetAmount());
        break;
    case EVENT_SOURCE_DEALS_DAMAGE_TO_OBJECT:
    case EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER:
        damage(event, slot);
        break;
    default:
        break;
    }
}

// Credits the controller of the object on top of the stack, so it has to run while that entry is
// still there. An empty stack or a controller who is not a local human counts nothing.
void CDuelStatistics::countered(CDuel& duel)
{
    if (duel.GetStack().IsEmpty()) return;
    const CStackEntry* top = duel.GetStack().GetTop();
    CPlayer* k = top ? controllerOf(top->GetObject()) : nullptr;
    if (!isLocalHuman(k)) return;
    Player* slot = slotOf(k);
    if (!slot || slot->statCount <= STAT_SPELLS_COUNTERED) return;
    grow(slot, STAT_SPELLS_COUNTERED, 1);
    const uint32_t count = uint32_t(slot->GetStat(STAT_SPELLS_COUNTERED));
    // Below the goal the award's progress is shown in percent: 10 countered spells give 10 * 100 /
    // 25 = 40.
    if (count >= 25) Awards::AwardAchievement(slot, 24);
    else Awards::UpdateAchievementProgress(slot, 24, int32_t(count * 100u / 25u));
}

void CDuelStatistics::survey(CDuel& duel, CObject& object, Player* slot)
{
    // Called after each zone change, so an object that ended up anywhere but on the battlefield is
    // turned away here.
    if (object.GetZone() != ZONE_BATTLEFIELD) return;
    if (hasCardType(object, CARD_TYPE_INSTANT) || hasCardType(object, CARD_TYPE_SORCERY)) return;
    CPlayer* k = controllerOf(&object);
    if (!k) return;
    // These counters remember each creature that entered during the duel, also those that have
    // left since. The counts further down are taken anew from the battlefield and describe only
    // what is there now.
    SeatCounters& q = m_seats[size_t(SeatOf(*k))];
    if (hasCardType(object, CARD_TYPE_CREATURE)) {
        ++q.creaturesEntered;
        if (hasSubType(object, 1003)) ++q.subtype1003Entered;
        if (hasSubType(object, 1091)) ++q.subtype1091Entered;
    }
    int32_t creatures = 0, of1214 = 0, of1045 = 0, ofSupertype1 = 0, permanents = 0;
    // A set, so several copies of one card count once towards the seven different names.
    std::set<std::string> names1171; // by card name
    std::array<int32_t, 5> lands = {};
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD)) {
        for (CObject* x : *battlefield) {
            if (!x || x->GetController() != object.GetController()) continue;
            if (hasCardType(*x, CARD_TYPE_CREATURE)) {
                ++creatures;
                if (hasSubType(*x, 1171) && x->GetSpec()) names1171.insert(x->GetSpec()->GetCardName());
                of1214 += hasSubType(*x, 1214);
                of1045 += hasSubType(*x, 1045);
                ofSupertype1 += hasSupertype(*x, 1);
            }
            // Land, creature or other: whatever is neither instant nor sorcery counts towards the
            // 40 permanents, the object that has just entered included.
            if (!hasCardType(*x, CARD_TYPE_INSTANT) && !hasCardType(*x, CARD_TYPE_SORCERY)) ++permanents;
            if (hasCardType(*x, CARD_TYPE_LAND) && hasSupertype(*x, 0))
                for (size_t i = 0; i < BASIC_LAND_SUBTYPES.size(); ++i)
                    if (hasSubType(*x, BASIC_LAND_SUBTYPES[i])) {
                        ++lands[i]; // a land counts once, under its first type
                        break;
                    }
        }
    }
    if (slot->statCount > STAT_HIGHEST_TOTAL_CREATURES_IN_PLAY)
        slot->ReplaceStatIfGreater(STAT_HIGHEST_TOTAL_CREATURES_IN_PLAY, creatures);
    if (permanents >= 40) Awards::AwardAchievement(slot, 19);
    int32_t sum = 0;
    // One basic type has to reach 17 for the achievement. The avatar looks at the sum instead, so
    // four lands of each type, 20 in all, are enough for it.
    for (int32_t count : lands) {
        if (count >= 17) {
            Awards::AwardAchievement(slot, 21);
            break;
        }
        sum += count;
    }
    if (sum >= 20) Awards::AwardAvatar(slot, 23);
    if (names1171.size() >= 7) Awards::AwardAchievement(slot, 22);
    if (q.subtype1003Entered >= 5) Awards::AwardTitle(slot, 11);
    if (of1045 >= 5) Awards::AwardTitle(slot, 10);
    if (of1214 >= 13) Awards::AwardTitle(slot, 17);
    if (ofSupertype1 >= 5) Awards::AwardTitle(slot, 25);
}

// Books one hit by a source that the slot's player controls. Damage from other sources ends at the
// namesSlot test, so it reaches neither the counters nor the statistics.
void CDuelStatistics::damage(const DuelEvent& event, Player* slot)
{
    CObject* source = event.object;
    const CDamage* record = event.damage;
    if (!source || !record) return;
    CPlayer* k = controllerOf(source);
    if (!namesSlot(k, slot)) return;
    const uint32_t a = atLeastZero(record->GetAmount());
    TurnCounters& t = m_turns[size_t(SeatOf(*k))];
    SeatCounters& q = m_seats[size_t(SeatOf(*k))];
    t.damageDealt += a;
    grow(slot, STAT_DAMAGE_DEALT, int32_t(a));
    const bool combat = record->IsCombat();
    if (event.kind == EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER) {
        t.damageToPlayers += a;
        if (combat) {
            // Counts only damage from a source that is tapped at the moment it deals it. Ten of it
            // within one turn earn avatar 24.
            if (source->IsTapped()) t.flaggedCombatDamageToPlayers += a;
            t.combatDamageToPlayers += a;
            q.combatDamageToPlayers += a;
        } else {
            t.otherDamageToPlayers += a;
            q.otherDamageToPlayers += a;
            // Tests this single hit; the totals of the turn and of the duel are tested at the end
            // of the method.
            if (a >= 10) Awards::AwardAchievement(slot, 36);
        }
    } else if (CObject* damaged = event.secondObject) {
        const int32_t toughness = damaged->GetCharacteristics().GetToughness();
        const int32_t marked = damaged->GetDamage();
        // What the creature could still take before this hit. Toughness 5 with 3 marked leaves 2,
        // so a hit of 2 or more counts as a kill. The comparison comes before the subtraction
        // because the result is unsigned.
        const uint32_t remaining = marked < toughness ? uint32_t(toughness - marked) : 0u;
        if (remaining <= a) {
            ++q.creaturesKilled;
            grow(slot, STAT_CREATURES_DESTROYED, 1);
        }
        t.damageToCreatures += a;
        if (combat) t.combatDamageToCreatures += a;
    }
    // Gives the award at the goal and reports a percentage below it: 1250 of 5000 damage is 25.
    // The product is formed only for values below the goal, so it stays under 500000 and cannot
    // overflow.
    auto progress = [slot](int32_t index, int32_t row, int32_t goal) {
        if (slot->statCount <= index) return;
        const uint32_t value = uint32_t(slot->GetStat(index));
        if (value >= uint32_t(goal)) Awards::AwardAchievement(slot, row);
        else Awards::UpdateAchievementProgress(slot, row, int32_t(value * 100u / uint32_t(goal)));
    };
    progress(STAT_DAMAGE_DEALT, 10, 5000);
    progress(STAT_CREATURES_DESTROYED, 16, 300);
    // The same kind of damage is measured twice: 20 over the whole duel for the title, 10 within
    // one turn for the avatar.
    if (q.otherDamageToPlayers >= 20) Awards::AwardTitle(slot, 19);
    if (t.otherDamageToPlayers >= 10) Awards::AwardAvatar(slot, 20);
    if (t.flaggedCombatDamageToPlayers >= 10) Awards::AwardAvatar(slot, 24);
}

void CDuelStatistics::ShowEventHint(CDuel& duel, int32_t event, CPlayer* player, CObject* object, int32_t amount)
{
    if (m_inner) m_inner->ShowEventHint(duel, event, player, object, amount);
}

void CDuelStatistics::NoteSpecialEffectEvent(CDuel& duel, int32_t entry, int32_t event, CPlayer* player,
                                             CObject* object, CObject* target, int32_t toZone)
{
    if (m_inner) m_inner->NoteSpecialEffectEvent(duel, entry, event, player, object, target, toZone);
}

void CDuelStatistics::NoteStackPopped(CDuel& duel, int32_t entry, bool real)
{
    if (m_inner) m_inner->NoteStackPopped(duel, entry, real);
}

void CDuelStatistics::NoteDuelIdle(CDuel& duel)
{
    if (m_inner) m_inner->NoteDuelIdle(duel);
    // The team of the first local human in player order is the one surveyed. Without a local human
    // the scan is skipped, after the inner listener has been told.
    const CTeam* team = nullptr;
    for (CPlayer* player : duel.GetPlayers())
        if (isLocalHuman(player)) {
            team = player->GetTeam();
            break;
        }
    if (!team) return;
    // High marks of one player for a single scan. They start at 0 on each call and are compared
    // with the goals once the whole battlefield has been read.
    struct Recorded {
        CPlayer* player = nullptr;
        Player* slot = nullptr;
        int32_t highestPower = 0;
        int32_t totalPower = 0;
        int32_t highest2000 = 0;
        int32_t highest1 = 0;
        int32_t highestCounters = 0;
    };
    std::array<Recorded, 4> recorded;
    size_t count = 0;
    // The slot may be null here. The awards turn away a missing player by themselves, and the
    // closing loop skips such an entry before it touches statistics.
    for (CPlayer* player : team->GetPlayers())
        if (isLocalHuman(player) && count < recorded.size()) recorded[count++] = {player, slotOf(player)};
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    // VARIABLE_POWER is a marker and no quantity, so it counts as 0 in sums and comparisons.
    auto value = [](int32_t v) { return v == VARIABLE_POWER ? 0 : v; };
    for (CObject* x : *battlefield) {
        if (!x) continue;
        for (size_t i = 0; i < count; ++i) {
            Recorded& r = recorded[i];
            if (x->GetController() != r.player) continue;
            const CCardCharacteristics& c = x->GetCharacteristics();
            // Power and toughness as combat reads them: switched while the characteristic says so.
            const bool switched = c.HasCharacteristic(TOUGHNESS_FOR_COMBAT_DAMAGE);
            // While switched, p holds the toughness, so a 2/12 creature counts with 12 for the
            // goals below. t is the toughness in both cases.
            const int32_t p = value(switched ? c.GetToughness() : c.GetPower());
            const int32_t t = value(c.GetToughness());
            if (p > 0) {
                if (x->IsAttacking() && p >= 10) Awards::AwardAchievement(r.slot, 34);
                if (p >= 20) Awards::AwardTitle(r.slot, 24);
                if (const CCardSpec* spec = x->GetSpec()) {
                    const CCardCharacteristics& printed = spec->GetCharacteristics();
                    // Both values must exceed the printed ones by 10 or more: a card printed 2/2
                    // has to stand at 12/12 at least. A card that grew in power alone does not
                    // qualify.
                    if (p - value(printed.GetPower()) >= 10 && t - value(printed.GetToughness()) >= 10)
                        Awards::AwardTitle(r.slot, 23);
                }
                r.totalPower += p;
                r.highestPower = std::max(r.highestPower, p);
            }
            if (hasCardType(*x, CARD_TYPE_CREATURE)) {
                int32_t of2000 = 0, of1 = 0;
                for (CObject* child : x->GetChildren()) {
                    if (!child) continue;
                    // A child of subtype 2000 counts only while the same player controls it; one
                    // of subtype 1, on the next line, counts whoever controls it.
                    of2000 += hasSubType(*child, 2000) && child->GetController() == r.player;
                    of1 += hasSubType(*child, 1);
                }
                r.highest2000 = std::max(r.highest2000, of2000);
                r.highest1 = std::max(r.highest1, of1);
            }
            int32_t counters = 0;
            // Counters of all kinds on one object are added up: 6 of one kind and 4 of another
            // make the 10 needed. Counters on different objects are not combined.
            for (const auto& [kind, amount] : x->GetCounters()) counters += amount;
            r.highestCounters = std::max(r.highestCounters, counters);
        }
    }
    // Runs after the scan because the total power is complete only then. The highest values are
    // taken for a single object, the total over everything the player controls with a power above
    // 0.
    for (size_t i = 0; i < count; ++i) {
        const Recorded& r = recorded[i];
        if (!r.slot) continue;
        if (r.slot->statCount > STAT_HIGHEST_POWER_CREATURE_CONTROLLED)
            r.slot->ReplaceStatIfGreater(STAT_HIGHEST_POWER_CREATURE_CONTROLLED, r.highestPower);
        if (r.totalPower >= 50) Awards::AwardTitle(r.slot, 15);
        if (r.highest2000 >= 3) Awards::AwardTitle(r.slot, 16);
        if (r.highestCounters >= 10) Awards::AwardAchievement(r.slot, 9);
        if (r.highest1 >= 2) Awards::AwardAchievement(r.slot, 35);
    }
}

void CDuelStatistics::ResetDuelCounters(CPlayer& player)
{
    // What the last duel unlocked stops being new: the three masks, the unlocked card, the
    // unlocked deck and its marker byte.
    if (Player* slot = slotOf(&player); slot && slot->options) {
        UserOptions& o = *slot->options;
        // The end at 760 takes in the eight bytes of the mask that starts at JUST_ACHIEVEMENTS,
        // 752.
        for (size_t at = OptionsAt::JUST_AVATARS; at < 760; ++at) o.SetByte(at, 0);
        for (size_t at = OptionsAt::JUST_CARD_DECK; at < 783; ++at) o.SetByte(at, 0);
        o.SetByte(1018, 0);
        o.SetByte(1019, 0);
        o.SetByte(1035, 0);
    }
    const size_t seat = size_t(SeatOf(player));
    // Cleared for every player, since opponents have a seat of their own; only local humans have
    // their turn counters reset and flushed below.
    m_seats[seat] = {};
    if (isLocalHuman(&player)) {
        // Cleared before the flush, so that leftovers of the last duel do not become records. The
        // flush can then raise only the highest life total, from the life the player starts with.
        m_turns[seat] = {};
        FlushTurnStats(player);
    }
}

// Raises the slot's records where this turn beat them, then starts the turn's counters again.
// Calling it twice is harmless to the records: the second call has only zeros and the present life
// total to offer.
void CDuelStatistics::FlushTurnStats(CPlayer& player)
{
    TurnCounters& t = m_turns[size_t(SeatOf(player))];
    if (Player* slot = slotOf(&player)) {
        auto raise = [slot](int32_t index, uint32_t value) {
            if (slot->statCount > index) slot->ReplaceStatIfGreater(index, int32_t(value));
        };
        raise(STAT_MOST_COMBAT_DAMAGE_TO_PLAYERS_IN_ONE_TURN, t.combatDamageToPlayers);
        raise(STAT_MOST_COMBAT_DAMAGE_TO_CREATURES_IN_ONE_TURN, t.combatDamageToCreatures);
        raise(STAT_MOST_DAMAGE_TO_PLAYERS_IN_ONE_TURN, t.damageToPlayers);
        raise(STAT_MOST_DAMAGE_TO_CREATURES_IN_ONE_TURN, t.damageToCreatures);
        raise(STAT_MOST_DAMAGE_DEALT_IN_ONE_TURN, t.damageDealt);
        raise(STAT_MOST_LIFE_GAINED_IN_A_TURN, t.lifeGained);
        // A negative life total survives the cast to unsigned and back in raise, so it compares as
        // negative and does not set a record.
        raise(STAT_HIGHEST_LIFE_TOTAL, uint32_t(player.GetLifeTotal()));
    }
    // Done even without a slot, or the next turn would go on adding to this one's totals.
    t = {};
}

// Records the result for a win by a team with a local human. With no winner, or a winning team
// without one, it returns before any statistic or flush.
void CDuelStatistics::RecordDuelResultStats(CDuel& duel, const CTeam* winner)
{
    if (!winner || !winner->HasLocalHuman()) return;
    const bool network = m_services.networkGame && m_services.networkGame();
    const bool ranked = network && m_services.rankedNetworkGame && m_services.rankedNetworkGame();
    const int32_t statistic = ResultStatistic(duel.GetTeamCount(), duel.GetConfig().gameType, network, ranked);
    if (statistic < 0) return;
    // Only the winning team's local humans are credited with the win: a local human of another
    // team (a second player on this machine) lost.
    for (CPlayer* player : duel.GetPlayers()) {
        if (!isLocalHuman(player)) continue;
        Player* slot = slotOf(player);
        const bool won = player->GetTeam() == winner;
        if (won && slot) {
            // Comes before checkDuelWon, whose sum of wins has to include this duel.
            grow(slot, statistic, 1);
            if (player->GetDeck() && slot->options) {
                DeckRecord* record = slot->options->FindOwnedDeckFor(player->GetDeck().get());
                // Marks the deck the player used as won (DECK_FLAG_WON), before checkDuelWon asks
                // whether all decks of a pack have won.
                if (record) record->flags |= 0x04;
            }
        }
        // Called for each local human on the winning team even when slotOf found none, so the
        // service can be handed a null slot.
        if (won && m_services.applyMatchRewards) m_services.applyMatchRewards(slot);
        // Also done for local humans who lost. For the winner it has to precede checkDuelWon,
        // which reads statistic 40, the most damage dealt in one turn, and would otherwise miss
        // the last turn. The duel counters in m_seats are not touched by it.
        FlushTurnStats(*player);
        if (slot && won) checkDuelWon(duel, *player, *slot);
    }
}

void CDuelStatistics::checkDuelWon(CDuel& duel, CPlayer& player, Player& slot)
{
    const SeatCounters& q = m_seats[size_t(SeatOf(player))];
    PlayingMatch playing;
    // A challengeInProgress service, when set, decides alone. Otherwise a match of type 1 is a
    // challenge, and with neither service there is none.
    const bool challenge = m_services.challengeInProgress ? m_services.challengeInProgress()
                                                          : m_services.playingMatch && m_services.playingMatch(playing) &&
                                                                playing.type == 1;
    if (!challenge) {
        // Duel-long counters of 0 are the condition in this block: a win without combat damage to
        // players, and one without a creature killed.
        if (q.combatDamageToPlayers == 0) Awards::AwardAchievement(&slot, 11);
        if (q.creaturesKilled == 0) Awards::AwardAchievement(&slot, 17);
    }
    // Statistics 1 to 21 are the places ResultStatistic can name, so their sum is the number of
    // wins over all kinds of duel. A shorter table is added up as far as it goes.
    uint32_t wins = 0;
    for (int32_t i = 1; i <= 21 && i < slot.statCount; ++i) wins += uint32_t(slot.GetStat(i));
    auto progress = [&slot, wins](int32_t row, uint32_t goal) {
        // Ten wins report 40 percent towards the goal of 25 and 13 towards that of 75, as the
        // division rounds down.
        if (wins >= goal) Awards::AwardAchievement(&slot, row);
        else if (wins > 0) Awards::UpdateAchievementProgress(&slot, row, int32_t(wins * 100u / goal));
    };
    progress(14, 25);
    progress(23, 75);
    if (!challenge && q.damageTaken == 0) Awards::AwardAchievement(&slot, 8);
    if (player.GetDeck() && player.GetDeck()->GetUid() == 9) Awards::AwardTitle(&slot, 14);
    if (player.MulliganedToOne()) Awards::AwardAvatar(&slot, 16);
    const CTurnStructure& turn = duel.GetTurnStructure();
    // The duel was won in a combat phase of another team's turn. Without an active team there is
    // no award.
    if (turn.GetPhase() == PHASE_COMBAT && turn.GetActiveTeam() && turn.GetActiveTeam() != player.GetTeam())
        Awards::AwardAvatar(&slot, 25);
    if (!challenge && player.GetLifeTotal() == 1) {
        Awards::AwardAvatar(&slot, 27);
        Awards::AwardAchievement(&slot, 37);
    }
    if (slot.options && slot.options->HasWonWithAllPackDecks(0)) Awards::AwardAchievement(&slot, 12);
    if (slot.options && slot.options->HasWonWithAllPackDecks(1)) Awards::AwardAchievement(&slot, 32);
    // The first test keeps a duel without any creature from qualifying, as 0 == 0 would otherwise
    // hold.
    if (!challenge && q.creaturesEntered != 0 && q.subtype1091Entered == q.creaturesEntered) Awards::AwardTitle(&slot, 18);
    // A network duel is finished here: the return keeps it from the match types and the two-headed
    // test below.
    if (m_services.networkGame && m_services.networkGame()) {
        Awards::AwardAchievement(&slot, 2);
        // One opponent on a team without a local human is enough; the loop stops there, so the
        // avatar is given once.
        for (CPlayer* other : duel.GetPlayers())
            if (other->GetTeam() && !other->GetTeam()->HasLocalHuman() && m_services.opponentHasAvatar28 &&
                m_services.opponentHasAvatar28(*other)) {
                Awards::AwardAvatar(&slot, 28);
                break;
            }
        return;
    }
    PlayingMatch m;
    if (!m_services.playingMatch || !m_services.playingMatch(m)) return;
    if (m.type == 1) {
        Awards::AwardAchievement(&slot, 0);
        // Statistic 40 is the player's best turn in any duel, so the 200 may have been passed
        // before this match.
        if (m.match == 7 && slot.statCount > 40 && uint32_t(slot.GetStat(40)) > 200) Awards::AwardAchievement(&slot, 7);
    } else if (m.type == 12 && m.opponents == 1 && m.allies == 1) {
        Awards::AwardAchievement(&slot, 4);
    } else if (m.type == 13) {
        Awards::AwardAchievement(&slot, 1);
        if (m.sealedBoss) Awards::AwardAchievement(&slot, 5);
    }
    // Reached only when playingMatch supplied a match. Each team's size is compared with that of
    // team 0: 2 and 2 earn the achievement, 2 and 1 do not.
    if (duel.GetTeamCount() > 0 && duel.GetConfig().gameType == GAME_TYPE_TWO_HEADED) {
        bool equal = true;
        for (int32_t i = 1; i < duel.GetTeamCount(); ++i)
            equal = equal && duel.GetConfig().teamSizes[size_t(i)] == duel.GetConfig().teamSizes[0];
        if (equal) Awards::AwardAchievement(&slot, 3);
    }
}

// Rewards losing one particular match. The team needs a local human, and campaign, match, type and
// plane must all agree; any other loss returns without effect.
void CDuelStatistics::RecordTeamLoss(const CTeam& team)
{
    PlayingMatch m;
    if (!team.HasLocalHuman() || !m_services.playingMatch || !m_services.playingMatch(m)) return;
    if (m.campaign != 1 || m.match != 3 || m.type != 12 || m.plane != 1) return;
    // A team that is not attached to a duel has no players to go through, so nothing is awarded.
    if (CDuel* duel = team.GetDuel())
        for (CPlayer* player : duel->GetPlayers())
            if (isLocalHuman(player))
                if (Player* slot = slotOf(player)) Awards::AwardAchievement(slot, 18);
}
