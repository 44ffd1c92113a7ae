// arena: a tournament between seat policies over headless duels of our decks. Each seat gets a
// policy - the computer opponent's search at a difficulty row ("search:<row>", the main job's
// settings: one worker run from the game's thread, a quarter-second frame, a frame's passes
// bounded by the search's measure of work), the simple seat policy ("simple") or a uniformly
// random legal player ("random") - and a deck.
// Over N games the policies rotate through the seats and the decks rotate under them, so each
// policy plays each seat and each deck equally often. It prints, per policy, the wins with a 95 %
// Wilson interval, by seat and by deck; the turn counts (median, range); how the games ended;
// the search's fallbacks per game; and the plays a player would call bad, each with the seed and
// turn of one example. The same seeds give the same tournament (the searches are single-threaded).
//
//   arena [--data <folder>] [--games <n>] [--seed <n>] [-j <n>] [--players 2|4] [--teams]
//         [--policies <p>,<p>[,<p>,<p>]] [--decks <deck>,<deck>[,...]] [--max-turns <n>]
//         [--work-per-frame <n>] [--windows] [--list] [--trace <game>] [--quiet]
//
// --policies gives one policy per seat (default search:0,simple; two policies for four seats
// alternate round the table, or go one to each team); --teams seats four players as two teams
// of two (two-headed: seats 0 and 1 against 2 and 3); -j runs the games in that many
// processes; --work-per-frame bounds a frame's search by its work measure (0: by its passes
// alone; the default is the main job's); --windows keeps the general configuration's interrupt,
// combat-damage and draw windows (the windowed game's; the main job's last no time, so no row
// thinks in them); --list prints a line for each game (its seed, seats,
// winner, turns, fallbacks and the example of a loss blocking could have prevented) before the
// totals; --trace plays game n (from 0) of the tournament alone and prints each turn's life, hand
// and creature counts, the search's plays, the blocks the duel holds at combat damage and each
// change of a life total. Each searching team plays at its own difficulty row (search:0,search:1
// sets two rows against each other; the seats of one team should name one row). Exit code 0 when
// every game ended, 1 otherwise, 2 for a wrong command line.
#include "tools/arena/ArenaSeats.h"

#include "ai/AIPersonalityManager.h"
#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/system/UserFolders.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "tools/DataDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using VOR::CDuel;
using VOR::CObject;
using VOR::CPlayer;

constexpr float FRAME_SECONDS = 0.25f;
constexpr size_t MAX_JOBS = 16;

enum class Kind { SEARCH,
                  SIMPLE,
                  RANDOM };

struct Policy {
    Kind kind = Kind::SIMPLE;
    int32_t row = 0;
    std::string label;
};

bool parsePolicy(const std::string& text, Policy& out)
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

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

bool parseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out)
{
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > high) return false;
    }
    if (value < low) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// ---- one game ----------------------------------------------------------------------------------------

// The plays a player would call bad.
enum BadPlay : int32_t {
    BAD_SAVABLE_LOSS = 0, // lost to combat damage with creatures that could have blocked left idle
    BAD_HELD_CARD,        // ended its turn holding a card it could cast at sorcery speed
    BAD_WASTED_CREATURE,  // an attacker or blocker died in combat and killed nothing
    BAD_HELPED_OPPONENT,  // put its helpful aura on an opponent's creature
    BAD_KINDS
};
const char* const BAD_NAMES[BAD_KINDS] = {
    "losses blocking could have prevented this turn", "turns ended holding a castable sorcery-speed card",
    "attackers or blockers that died and killed nothing", "helpful auras put on an opponent's creature"};

struct GameSpec {
    int32_t index = 0;
    uint32_t seed = 0;
    std::vector<int32_t> policyOfSeat; // index into the tournament's policies
    std::vector<int32_t> deckOfSeat;   // index into the tournament's decks
};

struct GameResult {
    int32_t index = 0;
    bool finished = false;
    int32_t winnerTeam = -1;
    int32_t turns = 0;
    std::string ending;
    int64_t decisions = 0;
    int64_t fallbacks = 0;
    int64_t noResult = 0; // of the fallbacks, those for want of a search result
    // Per duel team: the search's decisions carried out, its fallbacks, and the decisions taken
    // when the think time ran out before the search had settled them (fallbacks included).
    std::array<int64_t, 4> teamDecisions = {};
    std::array<int64_t, 4> teamFallbacks = {};
    std::array<int64_t, 4> teamUnsettled = {};
    int64_t frames = 0;
    double seconds = 0.0;
    // Per policy index: bad plays, with one example each ("seed:turn").
    std::map<int32_t, std::array<int32_t, BAD_KINDS>> bad;
    std::map<int32_t, std::array<std::string, BAD_KINDS>> example;
    std::string error;
};

struct Tournament {
    std::vector<Policy> policies; // one per seat of the first game
    std::vector<std::wstring> decks;
    int32_t players = 2;
    bool teams = false;
    int32_t maxTurns = 200;
    int64_t workPerFrame = AI::MAIN_JOB_WORK_PER_FRAME; // the search's work a frame (0: passes only)
    bool windows = false;                               // the general configuration's window timers, not the main job's zero
    bool trace = false;                                 // print the game's course on standard output (one game, in this process)
};

// The duel numbers its seats team by team: two teams of two hold seats 0, 1 and 2, 3.
int32_t teamOfSeat(const Tournament& t, int32_t seat) { return t.teams ? seat / 2 : seat; }

// The player of a seat, by its team and place in it: a two-headed team's second player has no
// seat of the duel's own (the duel seats one player a team there).
CPlayer* playerOfSeat(const Tournament& t, const CDuel& duel, int32_t seat)
{
    const VOR::CTeam* team = duel.GetTeamAt(teamOfSeat(t, seat));
    const size_t slot = size_t(t.teams ? seat % 2 : 0);
    return team && slot < team->GetPlayers().size() ? team->GetPlayers()[slot] : nullptr;
}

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
        const int32_t team = teamOfSeat(t, seat);
        const int32_t slot = t.teams ? seat % 2 : 0;
        VOR::CDuelPlayerSlot& record = config.teams[size_t(team)].slots[size_t(slot)];
        record.name = SEAT_NAMES[seat];
        record.kind = kinds[size_t(seat)];
        record.deckName = t.decks[size_t(game.deckOfSeat[size_t(seat)])];
    }
    return config;
}

// The trigger store gets every event, so the cards' triggers work; the arena watches a few.
class ArenaEvents : public VOR::IDuelEvents {
public:
    bool Consider(CDuel& duel, const VOR::DuelEvent& event) override { return duel.GetTriggerStore().Consider(duel, event); }
    bool HasPendingTriggers(const CDuel& duel) const override { return duel.GetTriggerStore().HasPendingTriggers(duel); }
    bool PutPendingTriggersOnStack(CDuel& duel) override { return duel.GetTriggerStore().PutPendingTriggersOnStack(duel); }
    bool CheckPendingTriggers(CDuel& duel) override { return duel.GetTriggerStore().CheckPendingTriggers(duel); }
    void PurgeOutOfZoneTriggers(CDuel& duel) override { duel.GetTriggerStore().PurgeOutOfZoneTriggers(duel); }
    void RemovePlayerTriggers(CDuel& duel, CPlayer& player) override
    {
        duel.GetTriggerStore().RemovePlayerTriggers(duel, player);
    }
    void Fire(CDuel& duel, const VOR::DuelEvent& event) override
    {
        if (event.kind == VOR::EVENT_PLAYER_LOSES_GAME && event.player && losses.size() < 8) losses.push_back(event.player);
        duel.GetTriggerStore().Fire(duel, event);
    }
    std::vector<CPlayer*> losses;
};

std::string cardKeyOf(const CObject* object)
{
    return object && object->GetSpec() ? qv_WStrToUtf8(object->GetSpec()->GetKey()) : std::string("?");
}

// Watches the game frame by frame for the bad plays.
class BadPlayWatch {
public:
    BadPlayWatch(const Tournament& t, const GameSpec& game, GameResult& result) : m_t(t), m_game(game), m_result(result)
    {
    }

    void Frame(CDuel& duel)
    {
        VOR::CTurnStructure& turn = duel.GetTurnStructure();
        const int32_t step = turn.GetStep();
        const int32_t number = turn.GetTurnNumber();
        if (step != m_step || number != m_turn) stepChanged(duel, m_step, step);
        m_step = step;
        m_turn = number;
        const bool settled = !duel.GetStack().GetTop() && !duel.IsBusy(true, true);
        if (step == VOR::STEP_MAIN_2 && settled) noteHeldCards(duel);
        if (step == VOR::STEP_DECLARE_BLOCKERS && duel.GetCombat().GetState() != VOR::COMBAT_STATE_DECLARING_BLOCKERS)
            noteIdleBlockers(duel);
        noteAuras(duel);
    }
    // The game ended with these players' losses.
    void Ended(CDuel& duel, const std::vector<CPlayer*>& losers)
    {
        for (CPlayer* loser : losers)
            if (loser->GetLifeTotal() <= 0 && m_idleBlockersTurn == duel.GetTurnStructure().GetTurnNumber() &&
                m_idleBlockers.count(loser))
                add(duel, *loser, BAD_SAVABLE_LOSS);
    }

private:
    int32_t policyOf(const CDuel& duel, const CPlayer& player) const
    {
        for (int32_t seat = 0; seat < m_t.players; ++seat)
            if (playerOfSeat(m_t, duel, seat) == &player) return m_game.policyOfSeat[size_t(seat)];
        return -1;
    }
    void add(const CDuel& duel, const CPlayer& player, BadPlay kind, const CObject* card = nullptr)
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
    void stepChanged(CDuel& duel, int32_t from, int32_t to)
    {
        if (from == VOR::STEP_MAIN_2 && m_heldBy) {
            add(duel, *m_heldBy, BAD_HELD_CARD, m_heldCard);
            if (m_t.trace)
                std::printf("  seat %d ends its turn holding the castable %s\n", m_heldBy->GetSeatIndex(), cardKeyOf(m_heldCard).c_str());
        }
        m_heldBy = nullptr;
        if (to == VOR::STEP_COMBAT_DAMAGE) {
            m_fights.clear();
            for (CObject* attacker : duel.GetCombat().GetAttackers()) {
                std::vector<CObject*> blockers;
                for (CObject* blocker : duel.GetCombat().GetBlockers()) {
                    const std::vector<CObject*>& blocked = blocker->GetBlockedAttackers();
                    if (std::find(blocked.begin(), blocked.end(), attacker) != blocked.end()) blockers.push_back(blocker);
                }
                if (!blockers.empty()) m_fights.push_back({attacker, blockers, attacker->GetController()});
            }
        }
        if (from == VOR::STEP_COMBAT_DAMAGE || (from >= VOR::STEP_COMBAT_DAMAGE && to < from && !m_fights.empty())) {
            for (const FightRecord& f : m_fights) {
                const bool attackerDied = f.attacker->GetZone() != VOR::ZONE_BATTLEFIELD;
                bool anyBlockerDied = false;
                for (CObject* blocker : f.blockers) anyBlockerDied = anyBlockerDied || blocker->GetZone() != VOR::ZONE_BATTLEFIELD;
                if (attackerDied && !anyBlockerDied && f.attackerController) add(duel, *f.attackerController, BAD_WASTED_CREATURE);
                // A blocker that died and took nothing with it, unless it stood between its player and the end.
                for (CObject* blocker : f.blockers) {
                    CPlayer* owner = blocker->GetOwner();
                    if (blocker->GetZone() != VOR::ZONE_BATTLEFIELD && !attackerDied && owner &&
                        owner->GetLifeTotal() > f.attacker->GetCombatDamageAmount())
                        add(duel, *owner, BAD_WASTED_CREATURE);
                }
            }
            m_fights.clear();
        }
    }
    void noteHeldCards(CDuel& duel)
    {
        m_heldBy = nullptr;
        const VOR::CTeam* active = duel.GetTurnStructure().GetActiveTeam();
        if (!active) return;
        for (CPlayer* player : active->GetPlayers()) {
            if (player->IsOutOfTheGame()) continue;
            for (CObject* object : player->GetHand()) {
                if (object->HasCardType(VOR::CARD_TYPE_LAND) || object->HasCardType(VOR::CARD_TYPE_INSTANT)) continue;
                if (object->CheckPlayable(player, nullptr, false, false, false, nullptr, false) == VOR::AVAILABILITY_AVAILABLE) {
                    m_heldBy = player;
                    m_heldCard = object;
                    return;
                }
            }
        }
    }
    void noteIdleBlockers(CDuel& duel)
    {
        const int32_t turn = duel.GetTurnStructure().GetTurnNumber();
        if (m_idleBlockersTurn == turn) return;
        m_idleBlockersTurn = turn;
        m_idleBlockers.clear();
        const VOR::CCombat& combat = duel.GetCombat();
        for (CObject* attacker : combat.GetAttackers()) {
            CPlayer* defender = attacker->GetAttackedPlayer();
            if (!defender || attacker->WasBlocked()) continue;
            if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
                for (CObject* object : *battlefield)
                    if (object->GetController() && object->GetController()->GetTeam() == defender->GetTeam() &&
                        !object->IsTapped() && object->HasCardType(VOR::CARD_TYPE_CREATURE) &&
                        std::find(combat.GetBlockers().begin(), combat.GetBlockers().end(), object) == combat.GetBlockers().end() &&
                        object->CanBlockAttacker(nullptr, attacker))
                        m_idleBlockers.insert(defender);
        }
    }
    void noteAuras(CDuel& duel)
    {
        const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
        if (!battlefield) return;
        for (CObject* object : *battlefield) {
            const CObject* host = object->GetParentObject();
            if (!host || !object->IsAura()) continue;
            const auto key = std::make_pair(object->GetId(), object->GetZoneChangeStamp());
            if (m_aurasSeen.count(key)) continue;
            m_aurasSeen.insert(key);
            const CPlayer* caster = object->GetController();
            const CPlayer* holder = host->GetController();
            if (caster && holder && caster->GetTeam() != holder->GetTeam() && IsHelpfulCard(*object))
                add(duel, *caster, BAD_HELPED_OPPONENT, object);
        }
    }
    static bool IsHelpfulCard(const CObject& object) { return arena::IsHelpfulCard(object); }

    struct FightRecord {
        CObject* attacker;
        std::vector<CObject*> blockers;
        CPlayer* attackerController;
    };
    const Tournament& m_t;
    const GameSpec& m_game;
    GameResult& m_result;
    int32_t m_step = -1;
    int32_t m_turn = -1;
    CPlayer* m_heldBy = nullptr;
    const CObject* m_heldCard = nullptr;
    std::vector<FightRecord> m_fights;
    int32_t m_idleBlockersTurn = -1;
    std::set<CPlayer*> m_idleBlockers;
    std::set<std::pair<uint32_t, int32_t>> m_aurasSeen;
};

// A traced game's line for each turn: every player's life, hand and creatures.
void traceTurn(const CDuel& duel)
{
    std::printf("turn %d:", duel.GetTurnStructure().GetTurnNumber() + 1);
    for (CPlayer* player : duel.GetPlayers()) {
        int32_t creatures = 0;
        if (const std::vector<CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD))
            for (const CObject* object : *battlefield)
                creatures += object->GetController() == player && object->HasCardType(VOR::CARD_TYPE_CREATURE);
        std::printf(" seat %d life %d hand %zu creatures %d;", player->GetSeatIndex(), player->GetLifeTotal(),
                    player->GetHand().size(), creatures);
    }
    std::printf("\n");
}

// A traced game's lines for what a frame changed: each life total that moved, and the blocks
// the duel holds when combat damage comes.
void traceChanges(const CDuel& duel, std::vector<int32_t>& life, int32_t& step)
{
    const std::vector<CPlayer*>& players = duel.GetPlayers();
    life.resize(players.size(), 0);
    const int32_t now = duel.GetTurnStructure().GetStep();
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
    std::printf("  search seat %d: kind %d %s", d.GetSeat(), int(d.kind), d.object ? cardKeyOf(d.object).c_str() : "");
    // An attachment's activation names what it sits on when the search moves it.
    if (d.kind == VOR::CAIDecision::ACTIVATE_ABILITY && d.object && d.object->GetParentObject())
        std::printf(" on %s", cardKeyOf(d.object->GetParentObject()).c_str());
    if (d.kind == VOR::CAIDecision::DECLARE_BLOCKS && d.duel) {
        // What it blocks against: every attacker with its power and toughness.
        std::printf(" facing");
        for (const CObject* attacker : d.duel->GetCombat().GetAttackers())
            std::printf(" %s %d/%d", cardKeyOf(attacker).c_str(), attacker->GetCharacteristics().GetPower(),
                        attacker->GetCharacteristics().GetToughness());
        std::printf(";");
    }
    for (const auto& pairing : d.pairings) {
        std::string what = pairing.attacker ? "blocks " + cardKeyOf(pairing.attacker) : "attacks";
        if (!pairing.attacker && pairing.player) what += " seat " + std::to_string(pairing.player->GetSeatIndex());
        std::printf(" [%s %s]", cardKeyOf(pairing.object).c_str(), what.c_str());
    }
    std::printf("\n");
}

GameResult playGame(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig)
{
    GameResult result;
    result.index = game.index;
    const auto started = std::chrono::steady_clock::now();
    QV::CConfigFile config = generalConfig;
    if (!t.windows)
        for (const wchar_t* key : {L"INTERRUPT_WINDOW_TIMER", L"COMBAT_DAMAGE_TIMER", L"DRAW_TIMER"}) config.SetFloat(key, 0.0f);
    VOR::CHeadlessShell shell;
    shell.SetGeneralConfig(&config);
    shell.SetFrameSeconds(FRAME_SECONDS);
    shell.SetCalendarSeconds(0);
    ArenaEvents events;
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
        kinds.push_back(search ? VOR::PLAYER_KIND_COMPUTER : VOR::PLAYER_KIND_LOCAL_HUMAN);
        if (search) {
            served |= 1u << teamOfSeat(t, seat);
            row = row < 0 ? policy.row : std::min(row, policy.row);
            teamRows.emplace_back(teamOfSeat(t, seat), policy.row);
        }
    }
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.schedule = true;
    options.singleThreaded = true;
    options.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
    options.searchWorkPerFrame = t.workPerFrame;
    options.servedTeams = served;
    if (t.trace) options.onExecuted = traceDecision;
    AI::CComputerOpponent opponent(options);
    if (served) services.computer = &opponent;

    std::unique_ptr<CDuel> duel = CDuel::Create(makeConfig(t, game, kinds), services, result.error);
    if (!duel) return result;
    const VOR::MulliganAnswerer keepEveryHand = [](CPlayer&, int32_t) { return false; };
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
        CPlayer* player = playerOfSeat(t, *duel, seat);
        if (!player) continue;
        if (kind == Kind::SIMPLE) simpleSeats.push_back(player);
        if (kind == Kind::RANDOM) randomSeats.push_back(player);
    }
    arena::SeatMemory simpleMemory;
    arena::SeatMemory randomMemory;
    std::mt19937 rng(game.seed * 2654435761u + 17u);
    VOR::CQueryAnswerer answerer(VOR::CQueryAnswerer::DEFAULTS);
    BadPlayWatch watch(t, game, result);
    std::vector<int32_t> tracedLife;
    int32_t tracedStep = -1;
    VOR::CTurnStructure& turn = duel->GetTurnStructure();
    const int64_t maxFrames = int64_t(t.maxTurns) * 400;
    while (result.frames < maxFrames && turn.GetTurnNumber() < t.maxTurns) {
        if (turn.IsGameOver() || duel->GetWinner()) break;
        shell.AdvanceGameClock(FRAME_SECONDS);
        if (!simpleSeats.empty()) arena::ActForSeats(*duel, arena::SeatKind::SIMPLE, simpleSeats, simpleMemory, rng);
        if (!randomSeats.empty()) arena::ActForSeats(*duel, arena::SeatKind::RANDOM, randomSeats, randomMemory, rng);
        answerer.Answer(*duel);
        answerer.ClearLog();
        const int32_t turnBefore = turn.GetTurnNumber();
        if (!duel->Update()) break;
        ++result.frames;
        watch.Frame(*duel);
        if (t.trace && turn.GetTurnNumber() != turnBefore) traceTurn(*duel);
        if (t.trace) traceChanges(*duel, tracedLife, tracedStep);
    }
    watch.Ended(*duel, events.losses);
    result.finished = turn.IsGameOver();
    result.turns = turn.GetTurnNumber() + 1;
    if (const VOR::CTeam* winner = duel->GetWinner()) result.winnerTeam = winner->GetIndex();
    if (!result.finished) result.ending = "unfinished (turn limit)";
    else if (result.winnerTeam < 0) result.ending = "draw";
    else {
        result.ending = "other loss";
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
    result.teamDecisions = totals.decisionsOfTeam;
    result.teamFallbacks = totals.fallbacksOfTeam;
    result.teamUnsettled = totals.unsettledOfTeam;
    duel.reset();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// ---- results across processes ----------------------------------------------------------------------

std::string encode(const GameResult& r)
{
    std::ostringstream out;
    out << "R " << r.index << ' ' << r.finished << ' ' << r.winnerTeam << ' ' << r.turns << ' ' << r.decisions << ' '
        << r.fallbacks << ' ' << r.noResult << ' ' << r.frames << ' ' << r.seconds;
    for (size_t team = 0; team < r.teamDecisions.size(); ++team)
        out << ' ' << r.teamDecisions[team] << ' ' << r.teamFallbacks[team] << ' ' << r.teamUnsettled[team];
    out << ' ' << r.bad.size();
    for (const auto& [policy, counts] : r.bad) {
        out << ' ' << policy;
        for (int32_t k = 0; k < BAD_KINDS; ++k) {
            const std::string& example = r.example.at(policy)[size_t(k)];
            out << ' ' << counts[size_t(k)] << ' ' << (example.empty() ? "-" : example);
        }
    }
    std::string ending = r.ending;
    std::replace(ending.begin(), ending.end(), ' ', '_');
    std::string error = r.error.empty() ? "-" : r.error;
    std::replace(error.begin(), error.end(), ' ', '_');
    out << ' ' << ending << ' ' << error << '\n';
    return out.str();
}

bool decode(const std::string& line, GameResult& r)
{
    std::istringstream in(line);
    std::string tag;
    size_t badCount = 0;
    if (!(in >> tag) || tag != "R") return false;
    in >> r.index >> r.finished >> r.winnerTeam >> r.turns >> r.decisions >> r.fallbacks >> r.noResult >> r.frames >> r.seconds;
    for (size_t team = 0; team < r.teamDecisions.size(); ++team)
        in >> r.teamDecisions[team] >> r.teamFallbacks[team] >> r.teamUnsettled[team];
    in >> badCount;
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
    std::replace(r.ending.begin(), r.ending.end(), '_', ' ');
    if (r.error == "-") r.error.clear();
    std::replace(r.error.begin(), r.error.end(), '_', ' ');
    return static_cast<bool>(in);
}

// ---- the report --------------------------------------------------------------------------------------

struct Tally {
    int32_t wins = 0;
    int32_t games = 0;
};

// The 95 % Wilson score interval of wins out of games, in percent.
std::string wilson(const Tally& t)
{
    if (t.games == 0) return "no games";
    const double z = 1.959963984540054;
    const double n = t.games;
    const double p = t.wins / n;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
    char text[96];
    std::snprintf(text, sizeof text, "%d/%d = %.1f %% (95 %% interval %.1f-%.1f %%)", t.wins, t.games, 100 * p,
                  100 * std::max(0.0, centre - half), 100 * std::min(1.0, centre + half));
    return text;
}

int usage()
{
    std::fprintf(stderr, "usage: arena [--data <folder>] [--games <n>] [--seed <n>] [-j <n>] [--players 2|4] [--teams]"
                         " [--policies <p>,<p>[,<p>,<p>]] [--decks <deck>,<deck>[,...]] [--max-turns <n>]"
                         " [--work-per-frame <n>] [--windows] [--list] [--trace <game>] [--quiet]\n"
                         "       policies: search:<row 0..3>, simple, random\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string data = BRANNOC_DATA_DIR;
    uint32_t games = 20;
    uint32_t seed = 1;
    uint32_t jobs = 1;
    uint32_t players = 2;
    uint32_t maxTurns = 200;
    uint32_t workPerFrame = uint32_t(AI::MAIN_JOB_WORK_PER_FRAME);
    bool quiet = false;
    bool list = false;
    int64_t traced = -1; // the game --trace plays alone
    Tournament t;
    std::string policyText = "search:0,simple";
    std::string deckText = "BRANNOC_EMBERGROVE,BRANNOC_DUSKTIDE";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--data") && hasValue) data = argv[++i];
        else if (!std::strcmp(arg, "--games") && hasValue) {
            if (!parseNumber(argv[++i], 1, 1000000, games)) return usage();
        } else if (!std::strcmp(arg, "--seed") && hasValue) {
            if (!parseNumber(argv[++i], 0, 4294967295u, seed)) return usage();
        } else if (!std::strcmp(arg, "-j") && hasValue) {
            if (!parseNumber(argv[++i], 1, MAX_JOBS, jobs)) return usage();
        } else if (!std::strncmp(arg, "-j", 2) && arg[2]) {
            if (!parseNumber(arg + 2, 1, MAX_JOBS, jobs)) return usage();
        } else if (!std::strcmp(arg, "--players") && hasValue) {
            if (!parseNumber(argv[++i], 2, 4, players) || players == 3) return usage();
        } else if (!std::strcmp(arg, "--max-turns") && hasValue) {
            if (!parseNumber(argv[++i], 1, 100000, maxTurns)) return usage();
        } else if (!std::strcmp(arg, "--work-per-frame") && hasValue) {
            if (!parseNumber(argv[++i], 0, 100000000, workPerFrame)) return usage();
        } else if (!std::strcmp(arg, "--teams")) t.teams = true;
        else if (!std::strcmp(arg, "--windows")) t.windows = true;
        else if (!std::strcmp(arg, "--quiet")) quiet = true;
        else if (!std::strcmp(arg, "--list")) list = true;
        else if (!std::strcmp(arg, "--trace") && hasValue) {
            uint32_t index = 0;
            if (!parseNumber(argv[++i], 0, 1000000, index)) return usage();
            traced = index;
        } else if (!std::strcmp(arg, "--policies") && hasValue) policyText = argv[++i];
        else if (!std::strcmp(arg, "--decks") && hasValue) deckText = argv[++i];
        else return usage();
    }
    t.players = int32_t(players);
    t.maxTurns = int32_t(maxTurns);
    t.workPerFrame = workPerFrame;
    if (t.teams && t.players != 4) {
        std::fprintf(stderr, "arena: --teams seats four players\n");
        return 2;
    }
    std::vector<std::string> policyNames = split(policyText);
    // Two policies for four seats: alternating round the table, or one for each team.
    if (policyNames.size() == 2 && t.players == 4) {
        const std::string a = policyNames[0];
        const std::string b = policyNames[1];
        policyNames = t.teams ? std::vector<std::string>{a, a, b, b} : std::vector<std::string>{a, b, a, b};
    }
    if (int32_t(policyNames.size()) != t.players) {
        std::fprintf(stderr, "arena: %zu policies for %d seats\n", policyNames.size(), t.players);
        return 2;
    }
    std::vector<std::string> labels; // the distinct policies, which the report counts by
    std::vector<int32_t> seatPolicy;
    for (const std::string& name : policyNames) {
        Policy policy;
        if (!parsePolicy(name, policy)) {
            std::fprintf(stderr, "arena: the policy '%s' is not search:<0..3>, simple or random\n", name.c_str());
            return 2;
        }
        const auto found = std::find(labels.begin(), labels.end(), name);
        if (found == labels.end()) {
            labels.push_back(name);
            t.policies.push_back(policy);
        }
        seatPolicy.push_back(int32_t(std::find(labels.begin(), labels.end(), name) - labels.begin()));
    }
    for (const std::string& deck : split(deckText)) {
        std::wstring wide;
        for (char c : deck) wide.push_back(static_cast<unsigned char>(c));
        t.decks.push_back(wide);
    }
    if (t.decks.empty()) return usage();

    std::string error;
    if (!qv_UserFolder_UseForLogs("", error)) {
        std::fprintf(stderr, "arena: no folder for the log: %s\n", error.c_str());
        return 1;
    }
    VOR::CHeadlessGame game;
    VOR::CDataLoader::ContentSteps steps;
    AIPersonalityManager::InstallContentSteps(steps);
    game.SetContentSteps(steps);
    game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!game.LoadData(data, error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(qv_File_ResolvePath("CONFIGS\\GENERAL_CONFIG.XML"), bytes, 1u << 20, why)) {
        std::fprintf(stderr, "arena: the general configuration cannot be read: %s\n", why.c_str());
        return 1;
    }
    const QV::CConfigFile generalConfig(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "GENERAL_CONFIG.XML");

    // Game g seats the policies rotated by g and the decks rotated by g / seats, so every policy
    // meets every seat and every deck equally often over a multiple of seats x decks games.
    std::vector<GameSpec> specs;
    for (uint32_t g = 0; g < games; ++g) {
        GameSpec spec;
        spec.index = int32_t(g);
        spec.seed = seed + g;
        for (int32_t seat = 0; seat < t.players; ++seat) {
            // Teams keep their players' policies together: the rotation goes a team at a time.
            const int32_t shift = t.teams ? 2 * int32_t(g) : int32_t(g);
            spec.policyOfSeat.push_back(seatPolicy[size_t((seat + shift) % t.players)]);
            spec.deckOfSeat.push_back(int32_t((size_t(seat) + g / uint32_t(t.players)) % t.decks.size()));
        }
        specs.push_back(spec);
    }

    if (traced >= 0) {
        // One game of the tournament, in this process, with its course on standard output.
        if (size_t(traced) >= specs.size()) return usage();
        t.trace = true;
        const GameResult r = playGame(t, specs[size_t(traced)], generalConfig);
        std::printf("game %lld: winner team %d, %d turns, %s%s%s\n", static_cast<long long>(traced), r.winnerTeam, r.turns,
                    r.ending.c_str(), r.error.empty() ? "" : ", ", r.error.c_str());
        return r.finished ? 0 : 1;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<GameResult> results(specs.size());
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (uint32_t job = 0; job < jobs; ++job) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            FILE* out = fdopen(fds[1], "w");
            for (size_t g = job; g < specs.size(); g += jobs) {
                const std::string line = encode(playGame(t, specs[g], generalConfig));
                std::fputs(line.c_str(), out);
                std::fflush(out);
            }
            std::fclose(out);
            _exit(0);
        }
        close(fds[1]);
        pipes.push_back(fds[0]);
        children.push_back(child);
    }
    size_t received = 0;
    for (int fd : pipes) {
        FILE* in = fdopen(fd, "r");
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, in)) {
            GameResult r;
            if (!decode(buffer, r) || r.index < 0 || size_t(r.index) >= results.size()) continue;
            results[size_t(r.index)] = r;
            ++received;
            if (!quiet) std::fprintf(stderr, "\rarena: %zu of %zu games", received, results.size());
        }
        std::fclose(in);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    if (!quiet) std::fprintf(stderr, "\n");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Per policy: wins, by seat and by deck (a team's win counts for each policy seated in it).
    const size_t policyCount = t.policies.size();
    std::vector<Tally> overall(policyCount);
    std::vector<std::vector<Tally>> bySeat(policyCount, std::vector<Tally>(size_t(t.players)));
    std::vector<std::vector<Tally>> byDeck(policyCount, std::vector<Tally>(t.decks.size()));
    std::vector<int32_t> turns;
    std::map<std::string, int32_t> endings;
    int64_t fallbacks = 0;
    int64_t noResult = 0;
    int64_t decisions = 0;
    int64_t frames = 0;
    int32_t unfinished = 0;
    std::vector<std::array<int32_t, BAD_KINDS>> bad(policyCount, std::array<int32_t, BAD_KINDS>{});
    // Per policy: the search's decisions, fallbacks and unsettled decisions of the teams it holds
    // (a team's are the policy's of its first seat).
    std::vector<std::array<int64_t, 3>> searchCounts(policyCount, std::array<int64_t, 3>{});
    std::vector<std::array<std::string, BAD_KINDS>> example(policyCount);
    for (const GameResult& r : results) {
        if (!r.error.empty()) std::fprintf(stderr, "arena: game %d: %s\n", r.index, r.error.c_str());
        if (!r.finished) ++unfinished;
        turns.push_back(r.turns);
        ++endings[r.ending];
        fallbacks += r.fallbacks;
        noResult += r.noResult;
        decisions += r.decisions;
        frames += r.frames;
        const GameSpec& spec = specs[size_t(r.index)];
        std::vector<bool> teamSeen(r.teamDecisions.size(), false);
        for (int32_t seat = 0; seat < t.players; ++seat) {
            const size_t team = size_t(teamOfSeat(t, seat));
            if (team >= teamSeen.size() || teamSeen[team]) continue;
            teamSeen[team] = true;
            std::array<int64_t, 3>& c = searchCounts[size_t(spec.policyOfSeat[size_t(seat)])];
            c[0] += r.teamDecisions[team];
            c[1] += r.teamFallbacks[team];
            c[2] += r.teamUnsettled[team];
        }
        std::vector<bool> counted(policyCount, false);
        for (int32_t seat = 0; seat < t.players; ++seat) {
            const size_t policy = size_t(spec.policyOfSeat[size_t(seat)]);
            const bool won = r.winnerTeam == teamOfSeat(t, seat);
            Tally& s = bySeat[policy][size_t(seat)];
            Tally& d = byDeck[policy][size_t(spec.deckOfSeat[size_t(seat)])];
            ++s.games;
            ++d.games;
            s.wins += won;
            d.wins += won;
            if (!counted[policy]) {
                // A policy seated twice in one game (teams, or four seats) counts the game once.
                counted[policy] = true;
                ++overall[policy].games;
                bool anyWon = false;
                for (int32_t other = 0; other < t.players; ++other)
                    if (size_t(spec.policyOfSeat[size_t(other)]) == policy && r.winnerTeam == teamOfSeat(t, other)) anyWon = true;
                overall[policy].wins += anyWon;
            }
        }
        for (const auto& [policy, counts] : r.bad)
            for (int32_t k = 0; k < BAD_KINDS; ++k) {
                bad[size_t(policy)][size_t(k)] += counts[size_t(k)];
                if (example[size_t(policy)][size_t(k)].empty()) example[size_t(policy)][size_t(k)] = r.example.at(policy)[size_t(k)];
            }
    }
    if (list) {
        // One line a game: its seed, each seat's policy and deck, the winner, turns, the search's
        // decisions carried out and fallbacks.
        for (const GameResult& r : results) {
            const GameSpec& spec = specs[size_t(r.index)];
            std::printf("game %d seed %u:", r.index, spec.seed);
            for (int32_t seat = 0; seat < t.players; ++seat)
                std::printf(" %s/%s", t.policies[size_t(spec.policyOfSeat[size_t(seat)])].label.c_str(),
                            qv_WStrToUtf8(t.decks[size_t(spec.deckOfSeat[size_t(seat)])]).c_str());
            std::string winner = "none";
            for (int32_t seat = 0; seat < t.players; ++seat)
                if (r.winnerTeam == teamOfSeat(t, seat)) winner = t.policies[size_t(spec.policyOfSeat[size_t(seat)])].label;
            std::printf("; winner %s, %d turns, %lld decisions, %lld fallbacks, %s", winner.c_str(), r.turns,
                        static_cast<long long>(r.decisions), static_cast<long long>(r.fallbacks), r.ending.c_str());
            // A savable loss names its example (seed:turn), so the game can be traced.
            for (const auto& [policy, counts] : r.bad)
                if (counts[BAD_SAVABLE_LOSS] > 0)
                    std::printf(", savable loss of %s at %s", t.policies[size_t(policy)].label.c_str(),
                                r.example.at(policy)[BAD_SAVABLE_LOSS].c_str());
            std::printf("\n");
        }
    }
    std::sort(turns.begin(), turns.end());
    std::printf("%zu games, %d players%s, seeds %u..%u, %.1f s (%.2f games/s, %d jobs)\n", results.size(), t.players,
                t.teams ? " in two teams" : "", seed, seed + games - 1, wall, double(results.size()) / wall, int(jobs));
    for (size_t p = 0; p < policyCount; ++p) {
        std::printf("%s: wins %s\n", t.policies[p].label.c_str(), wilson(overall[p]).c_str());
        for (int32_t seat = 0; seat < t.players; ++seat)
            std::printf("    seat %d: %s\n", seat, wilson(bySeat[p][size_t(seat)]).c_str());
        for (size_t d = 0; d < t.decks.size(); ++d)
            std::printf("    deck %s: %s\n", qv_WStrToUtf8(t.decks[d]).c_str(), wilson(byDeck[p][d]).c_str());
        if (t.policies[p].kind == Kind::SEARCH) {
            const double played = double(std::max(overall[p].games, 1));
            std::printf("    search: %.1f decisions a game, %.2f fallbacks a game, %.2f taken unsettled a game (the think "
                        "time ran out first)\n",
                        double(searchCounts[p][0]) / played, double(searchCounts[p][1]) / played,
                        double(searchCounts[p][2]) / played);
        }
        for (int32_t k = 0; k < BAD_KINDS; ++k) {
            const std::string& e = example[p][size_t(k)];
            std::printf("    %s: %d%s%s\n", BAD_NAMES[k], bad[p][size_t(k)], e.empty() ? "" : ", for example seed:turn[:card] ",
                        e.c_str());
        }
    }
    if (!turns.empty())
        std::printf("turns: median %d, range %d-%d\n", turns[turns.size() / 2], turns.front(), turns.back());
    std::printf("endings:");
    for (const auto& [ending, count] : endings) std::printf(" %s %d;", ending.c_str(), count);
    const double gameCount = results.empty() ? 1.0 : double(results.size());
    std::printf("\nsearch: %.2f fallbacks a game (%.2f for want of a search result), %lld decisions carried out, %.1f "
                "decisions/s of game time per process\n",
                double(fallbacks) / gameCount, double(noResult) / gameCount, static_cast<long long>(decisions),
                wall > 0 ? double(decisions) * double(jobs) / wall / double(jobs) : 0.0);
    (void)frames;
    return unfinished == 0 ? 0 : 1;
}
