/*
 * Plays one scheduled game as a headless duel and gathers its GameResult. PlayGame builds the duel
 * and then, frame by frame, moves the game clock, lets the scripted seats act, answers open
 * queries and updates the duel. ArenaEvents stands between the duel and its trigger store: it
 * keeps the losers and shows events to BadPlayWatch, which also looks at the duel after each frame
 * and writes into the same result. EncodeResult and DecodeResult carry a result between processes
 * as one line of text.
 */
#include "tools/arena/ArenaGame.h"

#include "tools/arena/ArenaSeats.h"

#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/data/ConfigFile.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Damage.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

namespace arena {

using VOR::CDuel;
using VOR::CObject;
using VOR::CPlayer;

namespace {

// Game time for one Update. The clock moves by this fixed amount, not by real time, so the
// machine's speed does not change what a frame covers.
constexpr float FRAME_SECONDS = 0.25f;

// Takes a null object, or one without a spec, and gives "?", so the trace and DescribeDecision can
// pass what they have.
std::string cardKeyOf(const CObject* object)
{
    return object && object->GetSpec() ? qv_WStrToUtf8(object->GetSpec()->GetKey()) : std::string("?");
}

// The stamp noted earlier must still match: a creature whose stamp has changed since counts as
// gone, even if it is on the battlefield now.
bool onBattlefield(const CObject* object, int32_t stamp)
{
    return object && object->GetZone() == VOR::ZONE_BATTLEFIELD && object->GetZoneChangeStamp() == stamp;
}

// Expects one entry of kinds for each seat, in seat order. The name tables hold four entries, so
// players must not go above 4.
VOR::CDuelConfig makeConfig(const Tournament& t, const GameSpec& game, const std::vector<int32_t>& kinds)
{
    static const wchar_t* const TEAM_NAMES[] = {L"Embergrove", L"Dusktide", L"Sunward", L"Mirewater"};
    static const wchar_t* const SEAT_NAMES[] = {L"Ash", L"Brine", L"Cinder", L"Tide"};
    VOR::CDuelConfig config;
    config.Clear();
    config.gameType = t.teams ? VOR::GAME_TYPE_TWO_HEADED : VOR::GAME_TYPE_FREE_FOR_ALL;
    const int32_t teamCount = t.teams ? 2 : t.players;
    config.teamCount = teamCount;
    for (int32_t team = 0; team < teamCount; ++team) {
        config.teamSizes[size_t(team)] = int8_t(t.teams ? 2 : 1);
        config.teams[size_t(team)].name = TEAM_NAMES[team];
    }
    config.teams[0].turnFlag = 1;
    for (int32_t seat = 0; seat < t.players; ++seat) {
        const int32_t team = TeamOfSeat(t, seat);
        // In a team game seat 3 is team 1, slot 1; in a free-for-all it is team 3, slot 0. This
        // must agree with PlayerOfSeat, which looks players up by the same rule.
        const int32_t slot = t.teams ? seat % 2 : 0;
        VOR::CDuelPlayerSlot& record = config.teams[size_t(team)].slots[size_t(slot)];
        record.name = SEAT_NAMES[seat];
        record.kind = kinds[size_t(seat)];
        record.deckName = t.decks[size_t(game.deckOfSeat[size_t(seat)])];
    }
    return config;
}

// A traced game's line for each turn: every player's life, hand (and the lands in it), lands in
// play and creatures.
void traceTurn(const CDuel& duel)
{
    // The duel counts turns from 0, and the trace shows them from 1, as the bad-play examples and
    // the result's turn count do.
    std::printf("turn %d:", duel.GetTurnStructure().GetTurnNumber() + 1);
    for (CPlayer* player : duel.GetPlayers()) {
        int32_t creatures = 0;
        int32_t lands = 0;
        if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
            for (const CObject* object : *battlefield) {
                // Counted by controller, so a creature that has changed sides is listed under the
                // player who has it now.
                if (object->GetController() != player) continue;
                creatures += object->HasCardType(VOR::CARD_TYPE_CREATURE);
                lands += object->HasCardType(VOR::CARD_TYPE_LAND);
            }
        const int32_t handLands = int32_t(std::count_if(player->GetHand().begin(), player->GetHand().end(),
                                                        [](const CObject* o) { return o->HasCardType(VOR::CARD_TYPE_LAND); }));
        std::printf(" seat %d life %d hand %zu (lands %d) lands %d creatures %d;", player->GetSeatIndex(),
                    player->GetLifeTotal(), player->GetHand().size(), handLands, lands, creatures);
    }
    std::printf("\n");
}

// A traced game's lines for what a frame changed: each life total that moved, and the blocks
// the duel holds when combat damage comes.
void traceChanges(const CDuel& duel, std::vector<int32_t>& life, int32_t& step)
{
    const std::vector<CPlayer*>& players = duel.GetPlayers();
    // New entries start at 0, so the first call prints each starting total as a change, for
    // example "life 0 -> 20".
    life.resize(players.size(), 0);
    const int32_t now = duel.GetTurnStructure().GetStep();
    // step holds the step seen at the last call, so the blocks are printed once, on the first
    // frame found in the damage step.
    if (now != step && now == VOR::STEP_COMBAT_DAMAGE) {
        std::printf("  blocks held:");
        for (const CObject* blocker : duel.GetCombat().GetBlockers())
            for (const CObject* attacker : blocker->GetBlockedAttackers())
                std::printf(" [%s blocks %s]", cardKeyOf(blocker).c_str(), cardKeyOf(attacker).c_str());
        std::printf("\n");
    }
    step = now;
    for (size_t i = 0; i < players.size(); ++i) {
        if (players[i]->GetLifeTotal() == life[i]) continue;
        std::printf("  seat %d life %d -> %d in step %d\n", players[i]->GetSeatIndex(), life[i], players[i]->GetLifeTotal(), now);
        life[i] = players[i]->GetLifeTotal();
    }
}

// A traced game's line for each decision the search carried out (passes left out).
void traceDecision(const VOR::CAIDecision& d)
{
    if (d.kind == VOR::CAIDecision::PASS) return;
    std::printf("  search %s\n", DescribeDecision(d).c_str());
}

// The creatures of the team's players that may attack the player now.
std::vector<const CObject*> possibleAttackers(const CDuel& duel, const VOR::CTeam& team, const CPlayer& target)
{
    std::vector<const CObject*> attackers;
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const CObject* object : *battlefield)
            if (object->GetController() && object->GetController()->GetTeam() == &team &&
                object->HasCardType(VOR::CARD_TYPE_CREATURE) && object->CanAttack(false) && object->CanAttackPlayer(&target))
                attackers.push_back(object);
    return attackers;
}

// Whether the player's team holds a creature that could block now.
bool teamCanBlock(const CDuel& duel, const CPlayer& defender)
{
    // Judges the battlefield as it stands at the call; tapped creatures do not count. Any creature
    // of the team will do, whichever of its players controls it.
    if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
        for (const CObject* object : *battlefield)
            if (object->GetController() && object->GetController()->GetTeam() == defender.GetTeam() &&
                object->HasCardType(VOR::CARD_TYPE_CREATURE) && !object->IsTapped() && object->CanBlock(false))
                return true;
    return false;
}

} // namespace

// The array's size is BAD_KINDS, so a new kind without a text here would leave a null pointer in
// its place.
const char* const BAD_NAMES[BAD_KINDS] = {"losses blocking could have prevented this turn",
                                          "turns ended holding a castable sorcery-speed card",
                                          "attackers or blockers that died and killed nothing",
                                          "helpful auras put on an opponent's creature",
                                          "gang blocks that killed nothing and lost a blocker",
                                          "lethal attacks left undeclared"};

// Accepts "simple", "random" and "search:0" to "search:3". The length test refuses longer text
// such as "search:12". The label is set even when the result is false, and row is set for a search
// policy only.
bool ParsePolicy(const std::string& text, Policy& out)
{
    out.label = text;
    if (text == "simple") out.kind = Kind::SIMPLE;
    else if (text == "random") out.kind = Kind::RANDOM;
    else if (text.rfind("search:", 0) == 0 && text.size() == 8 && text[7] >= '0' && text[7] <= '3') {
        out.kind = Kind::SEARCH;
        out.row = text[7] - '0';
    } else {
        return false;
    }
    return true;
}

// With teams, seats 0 and 1 are team 0 and seats 2 and 3 are team 1. Without them each seat is its
// own team.
int32_t TeamOfSeat(const Tournament& t, int32_t seat) { return t.teams ? seat / 2 : seat; }

// Returns null when the duel has no such team or slot, and callers must allow for that.
CPlayer* PlayerOfSeat(const Tournament& t, const CDuel& duel, int32_t seat)
{
    // A two-headed team's second player has no seat of the duel's own (the duel seats one
    // player a team there).
    const VOR::CTeam* team = duel.GetTeamAt(TeamOfSeat(t, seat));
    const size_t slot = size_t(t.teams ? seat % 2 : 0);
    return team && slot < team->GetPlayers().size() ? team->GetPlayers()[slot] : nullptr;
}

// Policies move round the seats with each game; decks move on only after as many games as there
// are players. A free-for-all thus takes each policy through each seat before the decks change. A
// player count that does not match seatPolicy, or an empty deck list, gives no games.
std::vector<GameSpec> MakeGames(const Tournament& t, const std::vector<int32_t>& seatPolicy, uint32_t firstSeed,
                                uint32_t games)
{
    std::vector<GameSpec> specs;
    if (t.players <= 0 || seatPolicy.size() != size_t(t.players) || t.decks.empty()) return specs;
    for (uint32_t g = 0; g < games; ++g) {
        GameSpec spec;
        spec.index = int32_t(g);
        // Consecutive seeds make a game repeatable from firstSeed and its index alone.
        spec.seed = firstSeed + g;
        // Teams keep their players' policies together: the rotation goes a team at a time.
        const uint32_t shift = t.teams ? 2 * g : g;
        for (int32_t seat = 0; seat < t.players; ++seat) {
            // With four seats, game 1 of a free-for-all gives seat 0 the policy listed for seat 1.
            // With teams the shift is 2, so seats 0 and 1 take the policies of seats 2 and 3 and
            // partners stay together.
            spec.policyOfSeat.push_back(seatPolicy[size_t((uint32_t(seat) + shift) % uint32_t(t.players))]);
            // The integer division holds the decks still for a round: with 2 players and 3 decks,
            // games 0 and 1 use decks 0 and 1, and games 2 and 3 use decks 1 and 2.
            spec.deckOfSeat.push_back(int32_t((size_t(seat) + g / uint32_t(t.players)) % t.decks.size()));
        }
        specs.push_back(spec);
    }
    return specs;
}

// ---- the watch ---------------------------------------------------------------------------------------

BadPlayWatch::BadPlayWatch(const Tournament& t, const GameSpec& game, GameResult& result)
    : m_t(t), m_game(game), m_result(result)
{
}

void BadPlayWatch::Event(CDuel& duel, const VOR::DuelEvent& event)
{
    // Events of any other duel are dropped, since the fights and notes kept here are about the
    // game being judged.
    if (!duel.IsMainDuel()) return;
    switch (event.kind) {
    case VOR::EVENT_BLOCKS_A_CREATURE:
        // Fired as the blocks are declared: a creature that dies in the damage step leaves the
        // combat's lists, so the fights are kept from here.
        if (event.object && event.secondObject) noteBlock(*event.object, *event.secondObject);
        break;
    case VOR::EVENT_ATTACKERS_DECLARED: judgeAttack(duel); break;
    case VOR::EVENT_OBJECT_TAKES_DAMAGE:
        // Only a creature the fight's damage reached died in it (not one a spell removed meanwhile).
        if (event.secondObject && event.damage && event.damage->IsCombat() && !m_fights.empty())
            m_combatDamaged.insert(event.secondObject);
        break;
    default: break;
    }
}

// Compares the duel with what the last frame left in m_step and m_turn, so those two are updated
// only after the step change and the fights have been dealt with. stepChanged must also run before
// noteHeldCards: it charges the earlier note and then clears it.
void BadPlayWatch::Frame(CDuel& duel)
{
    VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t step = turn.GetStep();
    const int32_t number = turn.GetTurnNumber();
    if (step != m_step || number != m_turn) stepChanged(duel, m_step, step);
    // The fights are over once the turn has left its damage step (a frame may run from the
    // block declaration to the end of combat and beyond).
    if (!m_fights.empty() && (number != m_turn || step > VOR::STEP_COMBAT_DAMAGE || step < VOR::STEP_DECLARE_BLOCKERS))
        judgeFights(duel);
    m_step = step;
    m_turn = number;
    // With something on the stack or the duel busy, a card may be uncastable just for the moment,
    // so hands are judged only when nothing is pending.
    const bool settled = !duel.GetStack().GetTop() && !duel.IsBusy(true, true);
    // Repeated on each settled frame of the step, so the note that counts is the last one before
    // the step is left.
    if (step == VOR::STEP_MAIN_2 && settled) noteHeldCards(duel);
    // Waits until the blocks are made, since before that every possible blocker would look idle.
    if (step == VOR::STEP_DECLARE_BLOCKERS && duel.GetCombat().GetState() != VOR::COMBAT_STATE_DECLARING_BLOCKERS)
        noteIdleBlockers(duel);
    // Looked at while the choice is still open, so that judgeAttack can set the declared attack
    // against what was possible.
    if (step == VOR::STEP_DECLARE_ATTACKERS && duel.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS)
        noteLethalChance(duel);
    noteAuras(duel);
}

// Call it once, after the last frame and while the duel still exists. A game that ends in the
// damage step gets no later frame to close its fights, so they are judged here.
void BadPlayWatch::Ended(CDuel& duel, const std::vector<CPlayer*>& losers)
{
    if (!m_fights.empty()) judgeFights(duel);
    for (CPlayer* loser : losers) {
        // A team that shares its life is noted, and its loss counted, at its first player.
        const VOR::CTeam* team = loser->GetTeam();
        CPlayer* holder = team && team->SharesLife() && team->GetFirstPlayer() ? team->GetFirstPlayer() : loser;
        // Counts only if the idle blockers were noted in the very turn the game ended. Erasing the
        // holder makes a shared life count once, although both of the team's players are among the
        // losers.
        if (loser->GetLifeTotal() <= 0 && m_idleBlockersTurn == duel.GetTurnStructure().GetTurnNumber() &&
            m_idleBlockers.erase(holder) > 0)
            add(duel, *loser, BAD_SAVABLE_LOSS);
    }
}

// Goes through the seats because a player's own seat index does not serve for the second player of
// a two-headed team. Returns -1 when no seat matches, and add then counts nothing.
int32_t BadPlayWatch::policyOf(const CDuel& duel, const CPlayer& player) const
{
    for (int32_t seat = 0; seat < m_t.players; ++seat)
        if (PlayerOfSeat(m_t, duel, seat) == &player) return m_game.policyOfSeat[size_t(seat)];
    return -1;
}

// Counts under the policy, not the seat, so a policy played by several seats has one tally. Only
// the first case is kept as an example, in the form seed:turn:card: seed 7 in the duel's turn 4
// gives "7:5", followed by the card's key if there is one.
void BadPlayWatch::add(const CDuel& duel, const CPlayer& player, BadPlay kind, const CObject* card)
{
    const int32_t policy = policyOf(duel, player);
    if (policy < 0) return;
    auto& counts = m_result.bad[policy];
    auto& examples = m_result.example[policy];
    if (counts[size_t(kind)]++ == 0)
        examples[size_t(kind)] = std::to_string(m_game.seed) + ":" +
                                 std::to_string(duel.GetTurnStructure().GetTurnNumber() + 1) +
                                 (card && card->GetSpec() ? ":" + qv_WStrToUtf8(card->GetSpec()->GetKey()) : "");
}

// The note made on the last settled frame becomes a charge only once the second main phase is
// left. Clearing it on every step change keeps it from being charged twice.
void BadPlayWatch::stepChanged(CDuel& duel, int32_t from, int32_t)
{
    if (from == VOR::STEP_MAIN_2 && m_heldBy) {
        add(duel, *m_heldBy, BAD_HELD_CARD, m_heldCard);
        if (m_t.trace)
            std::printf("  seat %d ends its turn holding the castable %s\n", m_heldBy->GetSeatIndex(), cardKeyOf(m_heldCard).c_str());
    }
    m_heldBy = nullptr;
}

// Groups blocks by attacker, one Fight for each. A blocker reported twice against the same
// attacker is kept once, while one that blocks two attackers stands in two fights.
void BadPlayWatch::noteBlock(CObject& blocker, CObject& attacker)
{
    auto fight = std::find_if(m_fights.begin(), m_fights.end(), [&](const Fight& f) { return f.attacker.object == &attacker; });
    if (fight == m_fights.end()) {
        Fight f;
        // Stamp, controller, power and life are taken now, because by the time the fight is judged
        // the creature may have gone and the life may have changed.
        f.attacker = {&attacker, attacker.GetZoneChangeStamp(), attacker.GetController()};
        f.power = attacker.GetCharacteristics().GetPower();
        f.defenderLife = blocker.GetController() ? blocker.GetController()->GetLifeTotal() : 0;
        m_fights.push_back(f);
        // push_back may move the vector's storage, so the iterator is taken afresh.
        fight = m_fights.end() - 1;
    }
    for (const Combatant& each : fight->blockers)
        if (each.object == &blocker) return;
    fight->blockers.push_back({&blocker, blocker.GetZoneChangeStamp(), blocker.GetController()});
}

// Charges the players for fights that cost a creature and gained nothing, then forgets them. A
// creature died in the fight if it is no longer where it was and combat damage had reached it;
// either sign alone is not enough.
void BadPlayWatch::judgeFights(CDuel& duel)
{
    const auto diedInCombat = [&](const Combatant& c) {
        return !onBattlefield(c.object, c.stamp) && m_combatDamaged.count(c.object) > 0;
    };
    for (const Fight& f : m_fights) {
        const bool attackerDied = diedInCombat(f.attacker);
        int32_t blockersDied = 0;
        for (const Combatant& b : f.blockers) blockersDied += diedInCombat(b);
        // An attacker that died without killing a blocker was thrown away. If a blocker died too
        // it was a trade, and neither side is charged.
        if (attackerDied && blockersDied == 0 && f.attacker.controller) add(duel, *f.attacker.controller, BAD_WASTED_CREATURE);
        if (attackerDied) continue;
        // A blocker that died and took nothing with it, unless it stood between its player and
        // the end (the attacker's damage would have been lethal).
        for (const Combatant& b : f.blockers)
            if (diedInCombat(b) && b.controller && f.defenderLife > f.power)
                add(duel, *b.controller, BAD_WASTED_CREATURE);
        // A gang is the blockers still in the fight when its damage came: one a spell took away
        // after the declaration (to the graveyard, back to the hand) left the others alone.
        int32_t fought = 0;
        // Counts a blocker that is still there or died of the damage. Two declared blockers, one
        // of them removed by a spell, give 1, and the fight is not a gang block.
        for (const Combatant& b : f.blockers) fought += onBattlefield(b.object, b.stamp) || diedInCombat(b);
        // Comes on top of the charge for each lost blocker, once a fight, and goes to the
        // controller of the first blocker.
        if (fought >= 2 && blockersDied > 0 && f.blockers.front().controller)
            add(duel, *f.blockers.front().controller, BAD_LOSING_GANG_BLOCK);
    }
    // Both go together: damage kept from this combat would make a creature that leaves during a
    // later one look as if it had died in it.
    m_fights.clear();
    m_combatDamaged.clear();
}

// Notes the first card found, so a turn is charged for at most one however many are held. The old
// note is dropped first, so a card cast since the last frame is not charged.
void BadPlayWatch::noteHeldCards(CDuel& duel)
{
    m_heldBy = nullptr;
    const VOR::CTeam* active = duel.GetTurnStructure().GetActiveTeam();
    if (!active) return;
    for (CPlayer* player : active->GetPlayers()) {
        if (player->IsOutOfTheGame()) continue;
        for (CObject* object : player->GetHand()) {
            // Instants are left out because they may well be held for another player's turn.
            if (object->HasCardType(VOR::CARD_TYPE_LAND) || object->HasCardType(VOR::CARD_TYPE_INSTANT)) continue;
            if (object->CheckPlayable(player, nullptr, false, false, false, nullptr, false) == VOR::AVAILABILITY_AVAILABLE) {
                m_heldBy = player;
                m_heldCard = object;
                return;
            }
        }
    }
}

namespace {

// The combat damage an unblocked attacker deals its player (both hits of a double striker).
int32_t unblockedDamage(const CObject& attacker)
{
    // Negative power deals no damage, so it counts as 0. A double striker with power 3 gives 6.
    const int32_t power = std::max(0, attacker.GetCharacteristics().GetPower());
    return attacker.GetCharacteristics().GetCounter(VOR::CHARACTERISTIC_DOUBLE_STRIKE) > 0 ? 2 * power : power;
}

// What a block by the creature keeps off its player: all of the attacker's damage, or of a
// trampler's only what the blocker's toughness soaks up.
int32_t damageStopped(const CObject& attacker, const CObject& blocker)
{
    uint32_t attack = 0, defence = 0;
    attacker.GetCombatProfile(0, 0, attack, defence);
    const int32_t damage = unblockedDamage(attacker);
    if (!((attack >> 31) & 1u)) return damage;
    // A trampler with power 5 against toughness 2 has 2 of its damage stopped; without trample all
    // 5 would be.
    return std::min(damage, std::max(0, blocker.GetCharacteristics().GetToughness()));
}

// The most damage the idle creatures could have kept off by each blocking one of the attackers,
// tried over every assignment (a handful of creatures on either side).
int32_t mostStopped(const std::vector<CObject*>& attackers, const std::vector<CObject*>& idle, size_t next,
                    std::vector<bool>& used)
{
    // Decides for the idle creature at next, then recurses for the rest; past the last one nothing
    // more is stopped. With attackers that deal 5 and 3 and one idle creature able to block
    // either, the answer is 5.
    if (next == idle.size()) return 0;
    int32_t best = mostStopped(attackers, idle, next + 1, used); // this one stays back
    for (size_t a = 0; a < attackers.size(); ++a) {
        if (used[a] || !idle[next]->CanBlockAttacker(nullptr, attackers[a])) continue;
        // Marked only for the deeper calls and unmarked after, so that the next choice starts from
        // the same state. The vector is shared by the whole recursion, and the caller passes it in
        // all false.
        used[a] = true;
        best = std::max(best, damageStopped(*attackers[a], *idle[next]) + mostStopped(attackers, idle, next + 1, used));
        used[a] = false;
    }
    return best;
}

// Beyond this many idle creatures the assignments are not tried: any idle blocker counts.
constexpr size_t MOST_IDLE_TRIED = 8;

} // namespace

// A loss counts as one blocking could have prevented when the idle creatures of the defending
// side, each blocking one of the unblocked attackers it may block, would have kept the side's
// life above 0 through this combat's damage. An idle creature that could only have blocked an
// attacker beside another that was lethal alone saved nothing.
void BadPlayWatch::noteIdleBlockers(CDuel& duel)
{
    const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
    // Works once a turn, on the first frame after the blocks are made. The turn is stored even
    // when nothing is found, and Ended checks it so that an older turn's note is not used.
    if (m_idleBlockersTurn == turn) return;
    m_idleBlockersTurn = turn;
    m_idleBlockers.clear();
    const VOR::CCombat& combat = duel.GetCombat();
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (!battlefield) return;
    // The unblocked attackers by whose life they come off: a team that shares its life is one.
    const auto lifeHolder = [](CPlayer* player) {
        const VOR::CTeam* team = player->GetTeam();
        return team && team->SharesLife() && team->GetFirstPlayer() ? team->GetFirstPlayer() : player;
    };
    std::map<CPlayer*, std::vector<CObject*>> unblocked;
    for (CObject* attacker : combat.GetAttackers()) {
        CPlayer* defender = attacker->GetAttackedPlayer();
        // An attacker that attacks no player is left out, since it takes nothing from anyone's
        // life.
        if (defender && !attacker->WasBlocked()) unblocked[lifeHolder(defender)].push_back(attacker);
    }
    for (const auto& [holder, attackers] : unblocked) {
        // Idle means an untapped creature of the defending team that blocks nothing and could
        // legally have blocked at least one of these attackers.
        std::vector<CObject*> idle;
        for (CObject* object : *battlefield)
            if (object->GetController() && object->GetController()->GetTeam() == holder->GetTeam() && !object->IsTapped() &&
                object->HasCardType(VOR::CARD_TYPE_CREATURE) &&
                std::find(combat.GetBlockers().begin(), combat.GetBlockers().end(), object) == combat.GetBlockers().end() &&
                std::any_of(attackers.begin(), attackers.end(),
                            [&](CObject* attacker) { return object->CanBlockAttacker(nullptr, attacker); }))
                idle.push_back(object);
        if (idle.empty()) continue;
        // The number of assignments grows as a power of the number of idle creatures, so a large
        // group is counted as able to save the player without being tried.
        if (idle.size() > MOST_IDLE_TRIED) {
            m_idleBlockers.insert(holder);
            continue;
        }
        int32_t damage = 0;
        for (const CObject* attacker : attackers) damage += unblockedDamage(*attacker);
        std::vector<bool> used(attackers.size(), false);
        // With life 4, unblocked attackers for 5 and 3 and one idle creature that can stop the 5,
        // life would be 4 - (8 - 5) = 1, so the loss could have been prevented. With life 3 it
        // would be 0, and nothing is noted.
        if (holder->GetLifeTotal() - (damage - mostStopped(attackers, idle, 0, used)) > 0) m_idleBlockers.insert(holder);
    }
}

// Looks for auras that are attached and not yet seen. The key joins the id with the zone stamp, so
// an aura that returns under a new stamp is judged again.
void BadPlayWatch::noteAuras(CDuel& duel)
{
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (!battlefield) return;
    for (CObject* object : *battlefield) {
        const CObject* host = object->GetParentObject();
        if (!host || !object->IsAura()) continue;
        const auto key = std::make_pair(object->GetId(), object->GetZoneChangeStamp());
        if (m_aurasSeen.count(key)) continue;
        // Remembered at first sight, before the judgement, so a later change of control over the
        // aura or its host is not charged to anyone.
        m_aurasSeen.insert(key);
        const CPlayer* caster = object->GetController();
        const CPlayer* holder = host->GetController();
        // Teams are compared, not players, so helping a partner's creature is no mistake.
        if (caster && holder && caster->GetTeam() != holder->GetTeam() && IsHelpfulCard(*object))
            add(duel, *caster, BAD_HELPED_OPPONENT, object);
    }
}

// Works once a turn, on the first frame in which attackers are being declared, and keeps for
// judgeAttack the player who had a winning attack.
void BadPlayWatch::noteLethalChance(CDuel& duel)
{
    const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
    if (m_lethalTurn == turn) return;
    m_lethalTurn = turn;
    m_lethalBy = nullptr;
    const VOR::CTeam* active = duel.GetTurnStructure().GetActiveTeam();
    if (!active) return;
    // A defender with no creature that could block loses to attackers whose power reaches its life.
    for (CPlayer* defender : duel.GetPlayers()) {
        if (defender->IsOutOfTheGame() || defender->GetTeam() == active || teamCanBlock(duel, *defender)) continue;
        int32_t power = 0;
        // Plain power, with no doubling for double strike, so the sum is a cautious figure and
        // some lethal attacks go unnoticed.
        for (const CObject* attacker : possibleAttackers(duel, *active, *defender))
            power += std::max(0, attacker->GetCharacteristics().GetPower());
        // The first test keeps out the case of no attackers, where a total of 0 would reach a life
        // of 0 or less.
        if (power > 0 && power >= defender->GetLifeTotal()) {
            m_lethalBy = active->GetActivePlayer();
            return;
        }
    }
}

// Runs on the event of the declaration and does nothing unless noteLethalChance saw a chance in
// the same turn. A turn is judged once.
void BadPlayWatch::judgeAttack(CDuel& duel)
{
    const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
    if (!m_lethalBy || m_lethalTurn != turn || m_lethalJudgedTurn == turn) return;
    m_lethalJudgedTurn = turn;
    // Lethal when the declared attackers' power reaches some blockless defender's life.
    for (CPlayer* defender : duel.GetPlayers()) {
        if (defender->IsOutOfTheGame() || defender->GetTeam() == m_lethalBy->GetTeam() || teamCanBlock(duel, *defender))
            continue;
        int32_t power = 0;
        for (const CObject* attacker : duel.GetCombat().GetAttackers())
            if (attacker->GetAttackedPlayer() == defender) power += std::max(0, attacker->GetCharacteristics().GetPower());
        // Enough against any one blockless defender clears the player, even if it is not the
        // defender the chance was noted for.
        if (power >= defender->GetLifeTotal()) return;
    }
    add(duel, *m_lethalBy, BAD_UNDECLARED_LETHAL);
}

// ---- the event sink ----------------------------------------------------------------------------------

bool ArenaEvents::Consider(CDuel& duel, const VOR::DuelEvent& event) { return duel.GetTriggerStore().Consider(duel, event); }
// The sink keeps no triggers of its own: each call goes to the store of the duel that was passed
// in.
bool ArenaEvents::HasPendingTriggers(const CDuel& duel) const { return duel.GetTriggerStore().HasPendingTriggers(duel); }
bool ArenaEvents::PutPendingTriggersOnStack(CDuel& duel) { return duel.GetTriggerStore().PutPendingTriggersOnStack(duel); }
bool ArenaEvents::CheckPendingTriggers(CDuel& duel) { return duel.GetTriggerStore().CheckPendingTriggers(duel); }
void ArenaEvents::PurgeOutOfZoneTriggers(CDuel& duel) { duel.GetTriggerStore().PurgeOutOfZoneTriggers(duel); }
void ArenaEvents::RemovePlayerTriggers(CDuel& duel, CPlayer& player) { duel.GetTriggerStore().RemovePlayerTriggers(duel, player); }

// The loss and the watch come before the trigger store, so the watch sees the duel before the
// store has dealt with the event. The losers are kept in the order they lost, eight at most, as
// pointers that are good only while the duel exists.
void ArenaEvents::Fire(CDuel& duel, const VOR::DuelEvent& event)
{
    if (event.kind == VOR::EVENT_PLAYER_LOSES_GAME && event.player && losses.size() < 8) losses.push_back(event.player);
    if (watch) watch->Event(duel, event);
    duel.GetTriggerStore().Fire(duel, event);
}

// ---- a decision as text ------------------------------------------------------------------------------

std::string DescribeDecision(const VOR::CAIDecision& d)
{
    // CompareRows tells two decisions apart by this text alone, so a detail left out here cannot
    // count as a difference, and anything that varies between identical games would make replays
    // look diverged.
    std::string text = "seat " + std::to_string(d.GetSeat()) + ": ";
    if (d.kind == VOR::CAIDecision::PASS) return text + "pass";
    text += "kind " + std::to_string(int(d.kind));
    if (d.object) text += " " + cardKeyOf(d.object);
    // An attachment's activation names what it sits on when the search moves it.
    if (d.kind == VOR::CAIDecision::ACTIVATE_ABILITY && d.object && d.object->GetParentObject())
        text += " on " + cardKeyOf(d.object->GetParentObject());
    if (d.kind == VOR::CAIDecision::DECLARE_BLOCKS && d.duel) {
        // What it blocks against: every attacker with its power and toughness.
        text += " facing";
        for (const CObject* attacker : d.duel->GetCombat().GetAttackers())
            text += " " + cardKeyOf(attacker) + " " + std::to_string(attacker->GetCharacteristics().GetPower()) + "/" +
                    std::to_string(attacker->GetCharacteristics().GetToughness());
        text += ";";
    }
    for (const auto& pairing : d.pairings) {
        // A pairing with an attacker is a block; one without is an attack, followed by the seat it
        // goes to if a player is named.
        std::string what = pairing.attacker ? "blocks " + cardKeyOf(pairing.attacker) : "attacks";
        if (!pairing.attacker && pairing.player) what += " seat " + std::to_string(pairing.player->GetSeatIndex());
        text += " [" + cardKeyOf(pairing.object) + " " + what + "]";
    }
    return text;
}

// ---- one game ----------------------------------------------------------------------------------------

GameResult PlayGame(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig)
{
    return PlayGame(t, game, generalConfig, nullptr);
}

// Plays the game to its end, to a limit, or until a hook returns false. hooks may be null. When
// the duel cannot be made or does not become ready, the result comes back with its error set and
// no play in it.
GameResult PlayGame(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig, const GameHooks* hooks)
{
    GameResult result;
    result.index = game.index;
    const auto started = std::chrono::steady_clock::now();
    // A copy, so that zeroing the timers below leaves the caller's configuration as it was.
    QV::CConfigFile config = generalConfig;
    if (!t.windows)
        for (const wchar_t* key : {L"INTERRUPT_WINDOW_TIMER", L"COMBAT_DAMAGE_TIMER", L"DRAW_TIMER"}) config.SetFloat(key, 0.0f);
    // The shell, the events, the watch and the opponent are declared before the duel, which is
    // handed pointers to them; on an early return the duel is therefore destroyed first.
    VOR::CHeadlessShell shell;
    shell.SetGeneralConfig(&config);
    shell.SetFrameSeconds(FRAME_SECONDS);
    shell.SetCalendarSeconds(0);
    ArenaEvents events;
    BadPlayWatch watch(t, game, result);
    events.watch = &watch;
    VOR::DuelServices services;
    services.shell = &shell;
    services.events = &events;
    services.combat = &AI::CombatDeclarations::Instance();

    std::vector<int32_t> kinds;
    uint32_t served = 0;
    int32_t row = -1; // the lowest row of the searching seats: the duel's own
    std::vector<std::pair<int32_t, int32_t>> teamRows;
    for (int32_t seat = 0; seat < t.players; ++seat) {
        const Policy& policy = t.policies[size_t(game.policyOfSeat[size_t(seat)])];
        const bool search = policy.kind == Kind::SEARCH;
        // Seats that do not search are entered as local humans, so the computer opponent leaves
        // them to ActForSeats and the query answerer.
        kinds.push_back(search ? VOR::PLAYER_KIND_COMPUTER : VOR::PLAYER_KIND_LOCAL_HUMAN);
        if (search) {
            // One bit a team: searching teams 0 and 2 give 1 + 4 = 5.
            served |= 1u << TeamOfSeat(t, seat);
            row = row < 0 ? policy.row : std::min(row, policy.row);
            teamRows.emplace_back(TeamOfSeat(t, seat), policy.row);
        }
    }
    // The callback needs the opponent, but the opponent is built from the options that hold the
    // callback. The pointer closes the circle: it is null until the opponent exists, and the
    // callback tests it.
    AI::CComputerOpponent* opponentSeen = nullptr;
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.schedule = true;
    // Replaying a game from its seed, as CompareRows does, depends on this: threads would finish
    // in a varying order.
    options.singleThreaded = true;
    options.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
    options.searchWorkPerFrame = t.workPerFrame;
    options.servedTeams = served;
    int64_t executed = 0;
    bool stopped = false;
    options.onExecuted = [&](const VOR::CAIDecision& d) {
        if (t.trace) traceDecision(d);
        if (hooks && hooks->executed && d.duel) {
            DecisionNote note;
            // Numbers the executed decisions of all teams from 0, passes included. CompareRows
            // uses the number as a position in its recorded list.
            note.index = executed;
            note.team = d.decidingPlayer && d.decidingPlayer->GetTeam() ? d.decidingPlayer->GetTeam()->GetIndex() : -1;
            note.turn = d.duel->GetTurnStructure().GetTurnNumber();
            note.step = d.duel->GetTurnStructure().GetStep();
            note.text = DescribeDecision(d);
            note.score = d.score;
            note.secondScore = d.secondScore;
            note.searchState = d.searchState;
            // Only sets a flag. The loop reads it after the current Update has returned, so the
            // hook may still be called for further decisions of that frame.
            if (!hooks->executed(*d.duel, note)) stopped = true;
        }
        ++executed;
        const VOR::CTeam* team = d.decidingPlayer ? d.decidingPlayer->GetTeam() : nullptr;
        // The times are kept for four teams, so an index outside 0 to 3 must not get past this
        // line.
        if (!team || !d.duel || !opponentSeen || team->GetIndex() < 0 || team->GetIndex() >= 4) return;
        const double seconds = opponentSeen->ElapsedThinkSeconds(*d.duel);
        // Stored as whole ten-thousandths of a second: 0.0123 seconds becomes 123.
        result.teamThinkTimes[size_t(team->GetIndex())].push_back(int32_t(std::lround(seconds * 10000.0)));
    };
    AI::CComputerOpponent opponent(options);
    opponentSeen = &opponent;
    if (served) services.computer = &opponent;

    std::unique_ptr<CDuel> duel = CDuel::Create(makeConfig(t, game, kinds), services, result.error);
    if (!duel) return result;
    const VOR::MulliganAnswerer keepEveryHand = [](CPlayer&, int32_t) { return false; };
    // The duel's own row comes first and the rows of single teams after it. If both players of a
    // team search, the later seat's row is the one that stays.
    if (served) duel->SetAIDifficulty(row);
    // Each searching team plays at its own row, so two rows can meet in one duel.
    for (const auto& [team, teamRow] : teamRows) duel->SetTeamDifficulty(team, teamRow);
    duel->StartGame(true, true, game.seed, &keepEveryHand);
    if (!duel->WaitUntilReady()) {
        result.error = "the duel did not become ready";
        return result;
    }
    std::vector<CPlayer*> simpleSeats;
    std::vector<CPlayer*> randomSeats;
    for (int32_t seat = 0; seat < t.players; ++seat) {
        const Kind kind = t.policies[size_t(game.policyOfSeat[size_t(seat)])].kind;
        CPlayer* player = PlayerOfSeat(t, *duel, seat);
        if (!player) continue;
        if (kind == Kind::SIMPLE) simpleSeats.push_back(player);
        if (kind == Kind::RANDOM) randomSeats.push_back(player);
    }
    SeatMemory simpleMemory;
    SeatMemory randomMemory;
    // Seeded from the game's seed, so random seats make the same choices when the game is played
    // again. The product wraps in 32 bits, which is well defined for unsigned numbers.
    std::mt19937 rng(game.seed * 2654435761u + 17u);
    VOR::CQueryAnswerer answerer(VOR::CQueryAnswerer::DEFAULTS);
    std::vector<int32_t> tracedLife;
    int32_t tracedStep = -1;
    VOR::CTurnStructure& turn = duel->GetTurnStructure();
    // A second limit beside the turn count, for a duel that keeps updating without reaching a new
    // turn: 50 turns allow 20000 frames.
    const int64_t maxFrames = int64_t(t.maxTurns) * 400;
    while (!stopped && result.frames < maxFrames && turn.GetTurnNumber() < t.maxTurns) {
        if (turn.IsGameOver() || duel->GetWinner()) break;
        // The order within a frame matters: the clock moves first, then the seats act and the
        // queries are answered, so that Update finds the frame's input in place. The watch comes
        // last, to see what the frame did.
        shell.AdvanceGameClock(FRAME_SECONDS);
        if (!simpleSeats.empty()) ActForSeats(*duel, SeatKind::SIMPLE, simpleSeats, simpleMemory, rng);
        if (!randomSeats.empty()) ActForSeats(*duel, SeatKind::RANDOM, randomSeats, randomMemory, rng);
        answerer.Answer(*duel);
        answerer.ClearLog();
        // Kept from before the update, so that the turn line is printed once, on the frame in
        // which the number changes.
        const int32_t turnBefore = turn.GetTurnNumber();
        if (!duel->Update()) break;
        ++result.frames;
        watch.Frame(*duel);
        if (t.trace && turn.GetTurnNumber() != turnBefore) traceTurn(*duel);
        if (t.trace) traceChanges(*duel, tracedLife, tracedStep);
    }
    watch.Ended(*duel, events.losses);
    // Stays false however the loop was left before the game was over: by the turn limit, the frame
    // limit, a hook or an Update that returned false.
    result.finished = turn.IsGameOver();
    result.turns = turn.GetTurnNumber() + 1;
    if (const VOR::CTeam* winner = duel->GetWinner()) result.winnerTeam = winner->GetIndex();
    if (!result.finished) result.ending = "unfinished (turn limit)";
    else if (result.winnerTeam < 0) result.ending = "draw";
    else {
        result.ending = "other loss";
        // Each loser with a recognised cause overwrites the text, so in a game with several losers
        // the last of them decides. For one loser, life is tested before the library and the
        // library before poison.
        for (CPlayer* loser : events.losses) {
            if (loser->GetLifeTotal() <= 0) result.ending = "life gone";
            else if (loser->GetLibraryCount() == 0) result.ending = "library empty";
            else if (loser->GetPoisonCounters() > 0) result.ending = "poison";
        }
    }
    const AI::ComputerOpponentTotals totals = opponent.GetTotals();
    result.decisions = totals.decisions;
    result.fallbacks = totals.fallbacks;
    result.noResult = totals.noResultFallbacks;
    result.watchdog = totals.watchdogPasses;
    result.teamDecisions = totals.decisionsOfTeam;
    result.teamFallbacks = totals.fallbacksOfTeam;
    result.teamUnsettled = totals.unsettledOfTeam;
    // The watch is unhooked first, so events fired while the duel is taken down do not reach it.
    // The losers' pointers end with the duel, and nothing below uses them.
    events.watch = nullptr;
    duel.reset();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// ---- results across processes ----------------------------------------------------------------------

std::string EncodeResult(const GameResult& r)
{
    // Writes one line of fields parted by spaces. DecodeResult reads them by position, so a field
    // added or moved here must be added or moved there as well. "-" stands for an empty string,
    // which the reader's >> could not pick up as a field.
    std::ostringstream out;
    out << "R " << r.index << ' ' << r.finished << ' ' << r.winnerTeam << ' ' << r.turns << ' ' << r.decisions << ' '
        << r.fallbacks << ' ' << r.noResult << ' ' << r.watchdog << ' ' << r.frames << ' ' << r.seconds;
    for (size_t team = 0; team < r.teamDecisions.size(); ++team)
        out << ' ' << r.teamDecisions[team] << ' ' << r.teamFallbacks[team] << ' ' << r.teamUnsettled[team];
    for (const std::vector<int32_t>& times : r.teamThinkTimes) {
        // The length goes first because the lists differ in size and the reader has no other way
        // to find their end.
        out << ' ' << times.size();
        for (int32_t time : times) out << ' ' << time;
    }
    out << ' ' << r.bad.size();
    for (const auto& [policy, counts] : r.bad) {
        out << ' ' << policy;
        for (int32_t k = 0; k < BAD_KINDS; ++k) {
            const auto examples = r.example.find(policy);
            const std::string example = examples == r.example.end() ? "" : examples->second[size_t(k)];
            out << ' ' << counts[size_t(k)] << ' ' << (example.empty() ? "-" : example);
        }
    }
    std::string ending = r.ending.empty() ? "-" : r.ending;
    // Spaces would split the text into several fields: "life gone" travels as "life_gone". An
    // underscore in the original comes back as a space.
    std::replace(ending.begin(), ending.end(), ' ', '_');
    std::string error = r.error.empty() ? "-" : r.error;
    std::replace(error.begin(), error.end(), ' ', '_');
    out << ' ' << ending << ' ' << error << '\n';
    return out.str();
}

// Returns false for a line with another tag, a count that is too large or a field that cannot be
// read. r may then be partly filled, so use it only on true. Bad-play entries are added to those r
// already holds, so pass in a fresh one.
bool DecodeResult(const std::string& line, GameResult& r)
{
    // Counts come from another process of ours, but a line cut short or garbled must not make
    // the report allocate without bound.
    constexpr size_t MOST_ENTRIES = 1u << 20;
    std::istringstream in(line);
    std::string tag;
    size_t badCount = 0;
    if (!(in >> tag) || tag != "R") return false;
    in >> r.index >> r.finished >> r.winnerTeam >> r.turns >> r.decisions >> r.fallbacks >> r.noResult >> r.watchdog >> r.frames >> r.seconds;
    for (size_t team = 0; team < r.teamDecisions.size(); ++team)
        in >> r.teamDecisions[team] >> r.teamFallbacks[team] >> r.teamUnsettled[team];
    for (std::vector<int32_t>& times : r.teamThinkTimes) {
        size_t count = 0;
        // Checked before the resize, because the count itself sets how much is allocated.
        if (!(in >> count) || count > MOST_ENTRIES) return false;
        times.resize(count);
        for (int32_t& time : times) in >> time;
    }
    if (!(in >> badCount) || badCount > MOST_ENTRIES) return false;
    for (size_t i = 0; i < badCount; ++i) {
        int32_t policy = 0;
        in >> policy;
        for (int32_t k = 0; k < BAD_KINDS; ++k) {
            std::string example;
            in >> r.bad[policy][size_t(k)] >> example;
            r.example[policy][size_t(k)] = example == "-" ? "" : example;
        }
    }
    in >> r.ending >> r.error;
    if (r.ending == "-") r.ending.clear();
    std::replace(r.ending.begin(), r.ending.end(), '_', ' ');
    if (r.error == "-") r.error.clear();
    std::replace(r.error.begin(), r.error.end(), '_', ' ');
    // A failed read leaves the stream failed, and the reads after it do nothing, so this one test
    // covers all those above that were not checked.
    return static_cast<bool>(in);
}

// ---- the interval --------------------------------------------------------------------------------------

Interval Wilson(int32_t wins, int32_t games)
{
    // With no games the default interval goes back, which also avoids a division by zero. For 8
    // wins in 10 the share is 0.8, the centre about 0.717 and the half width about 0.227, so the
    // interval runs from about 0.490 to 0.943: its centre is drawn towards one half.
    Interval out;
    if (games <= 0) return out;
    const double z = 1.959963984540054;
    const double n = games;
    const double p = wins / n;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
    out.share = p;
    // With no wins or nothing but wins a bound falls exactly on 0 or 1, and rounding could push it
    // just outside; the limits prevent that.
    out.low = std::max(0.0, centre - half);
    out.high = std::min(1.0, centre + half);
    return out;
}

std::string WilsonText(int32_t wins, int32_t games)
{
    // Tested here because a share of no games would print as if it were a real result. For 8 wins
    // in 10 the text reads "8/10 = 80.0 % (95 % interval 49.0-94.3 %)".
    if (games <= 0) return "no games";
    const Interval i = Wilson(wins, games);
    char text[96];
    std::snprintf(text, sizeof text, "%d/%d = %.1f %% (95 %% interval %.1f-%.1f %%)", wins, games, 100 * i.share,
                  100 * i.low, 100 * i.high);
    return text;
}

} // namespace arena
