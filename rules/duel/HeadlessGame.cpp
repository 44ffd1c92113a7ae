#include "rules/duel/HeadlessGame.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/system/Language.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/DataSet.h"
#include "rules/cards/Deck.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace VOR {

namespace {

constexpr const char* GENERAL_CONFIG = "CONFIGS\\GENERAL_CONFIG.XML";
constexpr size_t CONFIG_LIMIT = 1u << 20;

std::string narrow(const std::wstring& text) { return qv_WStrToUtf8(text); }

std::string playerName(const CPlayer* player) { return player ? narrow(player->GetName()) : std::string("?"); }

// A card as the log names it: by its title, as the player reads it on the card.
std::string cardName(const CObject* object)
{
    const CCardSpec* spec = object ? object->GetSpec() : nullptr;
    return spec ? narrow(spec->GetTitle()) : std::string("a card");
}

// What a spell or ability on the stack targets, from the chest its play decision filled: the
// names, or nothing when it has no targets.
std::string targetNames(const CDataChest* chest)
{
    std::string names;
    for (int32_t n = 0; chest; ++n) {
        const CDataChest* targets = chest->GetNthTargets(n);
        if (!targets) break;
        if (targets->GetTargetDefinitionIndex() < 0) continue;
        for (int32_t k = 0;; ++k) {
            int32_t key = 0;
            if (!targets->GetNthKey(k, key)) break;
            const CPlayer* player = targets->GetPlayerPtr(key);
            const CObject* card = targets->GetCardPtr(key);
            if (!player && !card) continue;
            if (!names.empty()) names += ", ";
            names += player ? playerName(player) : cardName(card);
        }
    }
    return names;
}

std::string lossReason(const CPlayer* player)
{
    if (!player) return "";
    if (player->GetLifeTotal() <= 0) return " (its life is gone)";
    if (player->GetLibraryCount() == 0) return " (its library is empty)";
    return "";
}

std::string powerToughness(const CObject* object)
{
    const CCardCharacteristics& c = object->GetCharacteristics();
    return " (" + std::to_string(c.GetPower()) + "/" + std::to_string(c.GetToughness()) + ")";
}

// The event sink of a headless game: it writes the readable log and hands every event on to the
// duel's trigger store, so the cards' triggers work as in any other duel.
class TraceEvents : public IDuelEvents {
public:
    explicit TraceEvents(std::vector<std::string>& trace, bool steps) : m_trace(trace), m_steps(steps) {}

    bool Consider(CDuel& duel, const DuelEvent& event) override
    {
        return duel.GetTriggerStore().Consider(duel, event);
    }
    bool HasPendingTriggers(const CDuel& duel) const override
    {
        return duel.GetTriggerStore().HasPendingTriggers(duel);
    }
    bool PutPendingTriggersOnStack(CDuel& duel) override
    {
        return duel.GetTriggerStore().PutPendingTriggersOnStack(duel);
    }
    bool CheckPendingTriggers(CDuel& duel) override { return duel.GetTriggerStore().CheckPendingTriggers(duel); }
    void PurgeOutOfZoneTriggers(CDuel& duel) override { duel.GetTriggerStore().PurgeOutOfZoneTriggers(duel); }
    void RemovePlayerTriggers(CDuel& duel, CPlayer& player) override
    {
        duel.GetTriggerStore().RemovePlayerTriggers(duel, player);
    }

    void Fire(CDuel& duel, const DuelEvent& event) override
    {
        Trace(duel, event);
        duel.GetTriggerStore().Fire(duel, event);
    }

    void Trace(CDuel& duel, const DuelEvent& event)
    {
        const CTurnStructure& turn = duel.GetTurnStructure();
        switch (event.kind) {
        case EVENT_BEGINNING_OF_TURN:
            NoteTurn(turn);
            break;
        case EVENT_BEGINNING_OF_STEP:
            // A turn enters its UNTAP step before it announces itself: the step is logged
            // under the turn's heading.
            if (turn.GetStep() == STEP_UNTAP) {
                m_untapPending = true;
            } else if (m_steps && turn.GetStep() > 0 && turn.GetStep() < STEP_COUNT) {
                m_trace.push_back(std::string("  ") + CTurnStructure::GetStepName(turn.GetStep()));
            }
            break;
        case EVENT_DREW_CARD:
            if (event.player) {
                m_trace.push_back("  " + playerName(event.player) + " draws " + cardName(event.object) + " (" +
                                  std::to_string(event.player->GetLibraryCount()) + " left in the library)");
            }
            break;
        case EVENT_LAND_PLAYED:
            m_trace.push_back("  " + playerName(event.player) + " plays " + cardName(event.object));
            break;
        case EVENT_SPELL_PLAYED: {
            const std::string targets = targetNames(event.object ? event.object->GetDataChest() : nullptr);
            m_trace.push_back("  " + playerName(event.player ? event.player : event.object ? event.object->GetController()
                                                                                           : nullptr) +
                              " casts " + cardName(event.object) + (targets.empty() ? "" : " targeting " + targets));
            break;
        }
        case EVENT_ABILITY_PLAYED:
            // Abilities are logged where they target something: that is what the player sees.
            if (event.object) {
                const CStackEntry* entry = duel.GetStack().FindEntryById(event.stackEntry);
                const std::string targets = targetNames(entry ? entry->GetDataChest() : nullptr);
                if (!targets.empty()) m_trace.push_back("  " + cardName(event.object) + "'s ability targets " + targets);
            }
            break;
        case EVENT_SPELL_RESOLVED:
            m_trace.push_back("  " + cardName(event.object) + " resolves");
            break;
        case EVENT_DISCARD:
            if (event.player) m_trace.push_back("  " + playerName(event.player) + " discards a card");
            break;
        case EVENT_PLAYER_LOSES_GAME:
            m_trace.push_back("  " + playerName(event.player) + " loses the game" + lossReason(event.player));
            break;
        case EVENT_ATTACKING:
            if (event.object) {
                m_trace.push_back("  " + cardName(event.object) + " attacks " + playerName(event.player) +
                                  powerToughness(event.object));
            }
            break;
        case EVENT_BLOCKS_A_CREATURE:
            if (event.object && event.secondObject) {
                m_trace.push_back("  " + cardName(event.object) + powerToughness(event.object) + " blocks " +
                                  cardName(event.secondObject));
            }
            break;
        case EVENT_PLAYER_LOST_LIFE:
            if (event.player && event.amount && *event.amount > 0) {
                char line[160];
                std::snprintf(line, sizeof line, "  %s loses %d life (%d left)", playerName(event.player).c_str(),
                              *event.amount, event.player->GetLifeTotal());
                m_trace.emplace_back(line);
            }
            break;
        case EVENT_DESTROYED:
            if (event.object) m_trace.push_back("  " + cardName(event.object) + " is destroyed");
            break;
        default:
            break;
        }
    }

    // The heading of the turn that has begun (the first turn begins without events).
    void NoteTurn(const CTurnStructure& turn)
    {
        const CTeam* team = turn.GetActiveTeam();
        char line[160];
        std::snprintf(line, sizeof line, "Turn %d: %s", turn.GetTurnNumber() + 1,
                      team ? narrow(team->GetName()).c_str() : "?");
        m_trace.emplace_back(line);
        if (m_steps && (m_untapPending || turn.GetStep() == STEP_UNTAP)) {
            m_trace.push_back(std::string("  ") + CTurnStructure::GetStepName(STEP_UNTAP));
        }
        m_untapPending = false;
    }

private:
    std::vector<std::string>& m_trace;
    bool m_steps;
    bool m_untapPending = false;
};

// ---- the seats' combat ---------------------------------------------------------------------------

bool hasKeyword(const CObject& object, int32_t characteristic)
{
    return object.GetCharacteristics().HasCharacteristic(characteristic);
}

bool strikesFirst(const CObject& object)
{
    return hasKeyword(object, CHARACTERISTIC_FIRST_STRIKE) || hasKeyword(object, CHARACTERISTIC_DOUBLE_STRIKE);
}

// Whether the striker's combat damage alone destroys the victim.
bool kills(const CObject& striker, const CObject& victim)
{
    const int32_t damage = striker.GetCombatDamageAmount();
    if (damage <= 0 || !victim.GetLethalDamage(damage, hasKeyword(striker, CHARACTERISTIC_DEATHTOUCH), false, 0))
        return false;
    return true;
}

// The outcome of one attacker against one blocker, first strike counted.
struct Fight {
    bool attackerDies = false;
    bool blockerDies = false;
};

Fight fight(const CObject& attacker, const CObject& blocker)
{
    Fight result;
    const bool attackerFirst = strikesFirst(attacker) && !strikesFirst(blocker);
    const bool blockerFirst = strikesFirst(blocker) && !strikesFirst(attacker);
    result.blockerDies = kills(attacker, blocker);
    result.attackerDies = kills(blocker, attacker);
    if (attackerFirst && result.blockerDies) result.attackerDies = false;
    if (blockerFirst && result.attackerDies) result.blockerDies = false;
    return result;
}

int32_t worth(const CObject& object)
{
    const CCardCharacteristics& c = object.GetCharacteristics();
    return 2 * c.GetPower() + c.GetToughness();
}

// The defender's creatures that could block now (untapped, able), in battlefield order.
std::vector<CObject*> possibleBlockers(CDuel& duel, const CPlayer& defender)
{
    std::vector<CObject*> blockers;
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return blockers;
    for (CObject* object : *battlefield)
        if (object->GetController() == &defender && object->CanBlock(false)) blockers.push_back(object);
    return blockers;
}

// The players a creature of the player would attack, in turn order from its team's neighbour.
// The duel lists its computer players first, so the list's own order would send every simple seat
// of a free-for-all after the same computer player.
std::vector<CPlayer*> defendersInTurnOrder(CDuel& duel, const CPlayer& player)
{
    std::vector<CPlayer*> defenders;
    const CTeam* own = player.GetTeam();
    if (!own) return defenders;
    const bool reversed = duel.GetTurnStructure().IsTurnOrderReversed();
    CTeam* next = own->GetNeighbourTeam(reversed);
    for (int32_t k = 0; k < duel.GetTeamCount() && next && next != own; ++k) {
        for (CPlayer* each : next->GetPlayers()) defenders.push_back(each);
        next = next->GetNeighbourTeam(reversed);
    }
    return defenders;
}

// The attack policy: a creature attacks the first player it may attack (in turn order from its
// team's neighbour) unless one of that player's creatures could block it, kill it and live; a
// creature whose attack together with the others' would bring the defender's life to 0 attacks
// anyway.
void declareAttacks(CDuel& duel, CPlayer& player)
{
    const std::vector<CObject*>* battlefield = duel.GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    const std::vector<CObject*> permanents = *battlefield;
    std::vector<CObject*> ready;
    for (CObject* object : permanents)
        if (object->GetController() == &player && object->CanAttack(false)) ready.push_back(object);
    const std::vector<CPlayer*> defenders = defendersInTurnOrder(duel, player);
    for (CObject* attacker : ready) {
        CPlayer* defender = nullptr;
        for (CPlayer* each : defenders) {
            if (attacker->CanAttackPlayer(each)) {
                defender = each;
                break;
            }
        }
        if (!defender) continue;
        int32_t total = 0;
        for (const CObject* each : ready) total += each->GetCombatDamageAmount();
        const std::vector<CObject*> blockers = possibleBlockers(duel, *defender);
        // Declared first, so the block check knows whom it attacks; taken back when unsafe.
        attacker->DeclareAttackOnPlayer(defender, false);
        bool unsafe = false;
        for (const CObject* blocker : blockers) {
            if (!blocker->CanBlockAttacker(nullptr, attacker)) continue;
            const Fight outcome = fight(*attacker, *blocker);
            if (outcome.attackerDies && !outcome.blockerDies) unsafe = true;
        }
        const bool lethal = total >= defender->GetLifeTotal() && blockers.size() < ready.size();
        if (unsafe && !lethal) attacker->WithdrawFromCombat(nullptr, false);
    }
}

// The block policy, attackers by falling damage: the cheapest blocker that kills the attacker
// and lives, else one that lives, else one that trades for something worth as much; and when
// the unblocked damage would be the defender's end, the cheapest blocker left takes the hit.
void declareBlocks(CDuel& duel, CPlayer& player)
{
    std::vector<CObject*> attackers;
    for (CObject* attacker : duel.GetCombat().GetAttackers())
        if (attacker->GetAttackedPlayer() == &player) attackers.push_back(attacker);
    std::stable_sort(attackers.begin(), attackers.end(), [](const CObject* a, const CObject* b) {
        return a->GetCombatDamageAmount() > b->GetCombatDamageAmount();
    });
    std::vector<CObject*> free = possibleBlockers(duel, player);
    std::stable_sort(free.begin(), free.end(), [](const CObject* a, const CObject* b) { return worth(*a) < worth(*b); });
    int32_t unblocked = 0;
    std::vector<CObject*> open;
    for (CObject* attacker : attackers) {
        CObject* chosen = nullptr;
        int32_t rank = 0;
        for (CObject* blocker : free) {
            if (!blocker->CanBlockAttacker(nullptr, attacker)) continue;
            const Fight outcome = fight(*attacker, *blocker);
            int32_t r = 0;
            if (outcome.attackerDies && !outcome.blockerDies) r = 3;
            else if (!outcome.blockerDies) r = 2;
            else if (outcome.attackerDies && worth(*attacker) >= worth(*blocker)) r = 1;
            if (r > rank) {
                rank = r;
                chosen = blocker;
            }
        }
        if (chosen) {
            chosen->DeclareBlocker(attacker, false);
            free.erase(std::find(free.begin(), free.end(), chosen));
        } else {
            unblocked += attacker->GetCombatDamageAmount();
            open.push_back(attacker);
        }
    }
    for (CObject* attacker : open) {
        if (unblocked < player.GetLifeTotal()) break;
        for (CObject* blocker : free) {
            if (!blocker->CanBlockAttacker(nullptr, attacker)) continue;
            blocker->DeclareBlocker(attacker, false);
            free.erase(std::find(free.begin(), free.end(), blocker));
            unblocked -= hasKeyword(*attacker, CHARACTERISTIC_TRAMPLE) ? 0 : attacker->GetCombatDamageAmount();
            break;
        }
    }
}

// Cards the policy tried to play this step and the rules refused, so it does not try again.
struct SeatMemory {
    int32_t turn = -1;
    int32_t step = -1;
    std::vector<const CObject*> refused;
};

bool wasRefused(const SeatMemory& memory, const CObject* object)
{
    return std::find(memory.refused.begin(), memory.refused.end(), object) != memory.refused.end();
}

// One play of the main phase for a player: a land while one may be played, else the first
// spell it can afford (the seats' answerer picks its targets). False
// when it has nothing (more) to play.
bool playOne(CPlayer& player, SeatMemory& memory)
{
    for (const bool lands : {true, false}) {
        // A copy: playing moves the card out of the hand.
        const std::vector<CObject*> hand = player.GetHand();
        for (CObject* object : hand) {
            if (object->HasCardType(CARD_TYPE_LAND) != lands || wasRefused(memory, object)) continue;
            if (object->CheckPlayable(&player, nullptr, false, false, false, nullptr, false) != AVAILABILITY_AVAILABLE)
                continue;
            if (object->Play(&player, false, false, false, nullptr)) return true;
            memory.refused.push_back(object);
        }
    }
    return false;
}

// The seat policy: in its main phases the active player plays a land and then casts the
// spells it can afford, one a frame, waiting while a play is under way (the seats' answerer
// answers its questions); then it passes. In combat each seat declares its attacks and blocks once and finishes.
void actForSeats(CDuel& duel, SeatMemory& memory, const CPlayer* only = nullptr)
{
    CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t step = turn.GetStep();
    if (memory.turn != turn.GetTurnNumber() || memory.step != step) {
        memory = SeatMemory{turn.GetTurnNumber(), step, {}};
    }
    if (step == STEP_MAIN_1 || step == STEP_MAIN_2) {
        CTeam* active = turn.GetActiveTeam();
        if (!active) return;
        const bool settled = !duel.GetStack().GetTop() && !duel.IsBusy(true, true);
        for (CPlayer* player : active->GetPlayers()) {
            if (only && player != only) continue;
            if (player->IsOutOfTheGame() || player->HasPassed()) continue;
            if (player->HasDecisions() || !settled) continue; // a play is under way
            if (playOne(*player, memory)) continue;
            player->SetPassed(true);
        }
    } else if (step == STEP_DECLARE_ATTACKERS) {
        if (duel.GetCombat().GetState() != COMBAT_STATE_DECLARING_ATTACKERS || duel.IsBusy(true, true)) return;
        for (CPlayer* player : duel.GetPlayers()) {
            if (only && player != only) continue;
            if (player->GetDeclarationMode() != COMBAT_STATE_DECLARING_ATTACKERS) continue;
            declareAttacks(duel, *player);
            player->FinishDeclaringAttackers(false);
        }
    } else if (step == STEP_DECLARE_BLOCKERS) {
        if (duel.GetCombat().GetState() != COMBAT_STATE_DECLARING_BLOCKERS || duel.IsBusy(true, true)) return;
        for (CPlayer* player : duel.GetPlayers()) {
            if (only && player != only) continue;
            if (player->GetDeclarationMode() != COMBAT_STATE_DECLARING_BLOCKERS) continue;
            declareBlocks(duel, *player);
            player->FinishDeclaringBlockers(false);
        }
    }
}

// The application's side of a headless game's saves: a restored set-up becomes a running duel
// of the game's services, and the frame count, the game clock and the computer opponent's
// difficulty travel as application entries, so a restored run goes on counting, timing and
// thinking where the saved one stood (the game's own difficulty comes from the player's profile,
// which a headless game does not have).
class HeadlessSaves : public CHeadlessSavedDuelHost {
public:
    static constexpr const char* FRAMES_ENTRY = "HEADLESS_FRAMES";
    static constexpr const char* CLOCK_ENTRY = "HEADLESS_CLOCK";
    static constexpr const char* DIFFICULTY_ENTRY = "HEADLESS_DIFFICULTY";

    // The services are the game's own, which give the restored duel these saves too.
    HeadlessSaves(const DuelServices& services, CHeadlessShell& shell, bool computerSeats)
        : m_services(services), m_shell(shell), m_computerSeats(computerSeats)
    {
    }
    CDuel* InitDuelPresentation(const CDuelConfig& setup) override
    {
        // The clock stands where the saved run's stood before the restored duel runs anything
        // (the restore starts the computer opponent's think timer).
        if (restoring) m_shell.AdvanceGameClock(Clock() - m_shell.GameClockSeconds());
        duel = CDuel::Create(setup, m_services, m_buildError);
        return duel.get();
    }
    std::string GetBuildError() const override { return m_buildError; }
    void DropRestoredDuel() override { duel.reset(); }
    // A headless game plays its seats one way (the computer opponent's, or the simple policy's
    // local seats); a seat of another kind, or a frame count or clock no run can reach, would
    // leave a duel that stands still until the frame cap.
    bool AcceptsRestore(const CDuelConfig& setup, const std::vector<SavedAppEntry>& saved, std::string& why) const override
    {
        static const char* const kinds[] = {"a local player", "a remote player", "a computer player"};
        static const char* const plural[] = {"local players", "remote players", "computer players"};
        const int32_t wanted = m_computerSeats ? PLAYER_KIND_COMPUTER : PLAYER_KIND_LOCAL_HUMAN;
        for (int32_t t = 0; t < setup.teamCount && t < CDuelConfig::MAX_TEAMS; ++t) {
            for (int32_t k = 0; k < setup.teamSizes[static_cast<size_t>(t)] && k < CDuelConfig::MAX_TEAM_SIZE; ++k) {
                const int32_t kind = setup.teams[static_cast<size_t>(t)].slots[static_cast<size_t>(k)].kind;
                if (kind == wanted) continue;
                why = "team " + std::to_string(t) + " seat " + std::to_string(k) + " is " +
                      (kind >= 0 && kind <= 2 ? kinds[kind] : "of an unknown kind") + ", which this run cannot play (it plays " +
                      plural[wanted] + ")";
                return false;
            }
        }
        for (const SavedAppEntry& entry : saved) {
            if (entry.name == FRAMES_ENTRY && entry.value < 0) {
                why = "the frame count " + std::to_string(entry.value) + " is negative";
                return false;
            }
            const float clock = std::bit_cast<float>(entry.value);
            if (entry.name == CLOCK_ENTRY && !(std::isfinite(clock) && clock >= 0.0f)) {
                why = "the game clock " + std::to_string(clock) + " is not a finite time from 0 on";
                return false;
            }
        }
        return true;
    }
    void Remember(int64_t frames, float clock, int32_t difficulty)
    {
        entries = {{FRAMES_ENTRY, "", static_cast<int32_t>(frames)},
                   {CLOCK_ENTRY, "", std::bit_cast<int32_t>(clock)},
                   {DIFFICULTY_ENTRY, "", difficulty}};
    }
    int64_t Frames() const { return Entry(FRAMES_ENTRY).value_or(0); }
    float Clock() const { return std::bit_cast<float>(Entry(CLOCK_ENTRY).value_or(0)); }
    // A save of an older build has none.
    std::optional<int32_t> Difficulty() const { return Entry(DIFFICULTY_ENTRY); }

    std::unique_ptr<CDuel> duel;

private:
    std::optional<int32_t> Entry(const char* name) const
    {
        for (const SavedAppEntry& entry : entries)
            if (entry.name == name) return entry.value;
        return std::nullopt;
    }
    const DuelServices& m_services;
    CHeadlessShell& m_shell;
    bool m_computerSeats = false;
    std::string m_buildError;
};

bool saveDuel(CDuel& duel, const std::string& path, std::string& error)
{
    std::vector<uint8_t> image;
    duel.BuildSaveBuffer(image);
    if (qv_File_WriteAtomic(path, image.data(), image.size()) != 0) {
        const int code = qv_File_GetWriteSystemError();
        error = "the save " + path + " cannot be written" + (code ? std::string(": ") + std::strerror(code) : std::string());
        return false;
    }
    return true;
}

std::unique_ptr<CDuel> restoreDuel(const std::string& path, HeadlessSaves& saves, std::string& error)
{
    std::vector<uint8_t> image;
    std::string why;
    if (!qv_File_ReadAll(path, image, QV_FILE_LOAD_MAX, why)) {
        error = "the save " + path + " cannot be read: " + why;
        return nullptr;
    }
    saves.SetRestoring(true);
    const int32_t status = CDuel::RestoreFromSaveBuffer(image.data(), image.size(), saves, &why);
    saves.SetRestoring(false);
    // A wrong signature restores nothing and still answers 0.
    if (status != 0 || !saves.duel) {
        error = "the save " + path + " cannot be restored: " + (why.empty() ? "no duel in it" : why);
        return nullptr;
    }
    return std::move(saves.duel);
}

} // namespace

struct CHeadlessGame::Data {
    qvTextTable* table = nullptr;
    CTypeRegistry registry;
    CDataLoader loader;
    CDataSetManager sets;
    std::optional<QV::CConfigFile> config; // the general configuration as shipped
    std::vector<std::string> configWarnings;
    std::vector<std::string> scriptErrors; // of the games run, each text once
    // The card scripts' states, with the shared function files run in each: without them no
    // card script of the duel would run.
    std::unique_ptr<CScriptSystem> scripts;
    int32_t scriptStates = 2;
    bool loaded = false;
    CDataLoader::ContentSteps steps;
    bool contentStepsRan = false;

    ~Data()
    {
        if (contentStepsRan && steps.unloadPersonalities) steps.unloadPersonalities();
        if (!loaded) return;
        CDeckTable::Instance().Clear();
        loader.ClearLandPools();
        sets.Clear();
        qv_TextTable_Destroy();
        qv_FileSystem_Reset();
    }
};

CHeadlessGame::CHeadlessGame() : m_data(std::make_unique<Data>()) {}
CHeadlessGame::~CHeadlessGame() = default;

void CHeadlessGame::SetContentSteps(const CDataLoader::ContentSteps& steps) { m_data->steps = steps; }

void CHeadlessGame::SetScriptStateCount(int32_t count) { m_data->scriptStates = CScriptSystem::ClampStateCount(count); }

bool CHeadlessGame::LoadData(const std::string& dataRoot, std::string& error)
{
    qv_SetLanguage(QV_LANGUAGE_ENGLISH);
    CScriptSystem::InstallScriptHooks();
    qv_FileSystem_SetDataRoot(dataRoot);
    qv_FileSystem_Reset();
    const std::string configPath = qv_File_ResolvePath(GENERAL_CONFIG);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(configPath, bytes, CONFIG_LIMIT, why)) {
        error = std::string("the general configuration ") + GENERAL_CONFIG + " cannot be read (looked for it in " +
                (std::filesystem::path(dataRoot) / "CONFIGS").string() + "): " + why;
        return false;
    }
    // A duel on built-in defaults would look like a duel on the shipped values: refuse it.
    m_data->config.emplace(reinterpret_cast<const char*>(bytes.data()), bytes.size(), GENERAL_CONFIG);
    if (!m_data->config->IsRead()) {
        error = std::string("the general configuration ") + configPath + " cannot be used: " +
                m_data->config->ReadError();
        m_data->config.reset();
        return false;
    }
    std::string settingsWarnings;
    DuelSettings::CheckGeneralConfig(&*m_data->config, settingsWarnings);
    m_data->configWarnings.clear();
    for (size_t start = 0; start < settingsWarnings.size();) {
        const size_t end = std::min(settingsWarnings.find('\n', start), settingsWarnings.size());
        m_data->configWarnings.push_back(settingsWarnings.substr(start, end - start));
        start = end + 1;
    }
    m_data->table = qv_TextTable_Create(QV_LANGUAGE_ENGLISH);
    // The personas come first, as in the game's own content load.
    if (m_data->steps.loadPersonalities && !m_data->contentStepsRan) {
        m_data->steps.loadPersonalities();
        m_data->contentStepsRan = true;
    }
    m_data->registry.LoadAll();
    m_data->sets.LoadDataSets();
    m_data->scripts = std::make_unique<CScriptSystem>(m_data->scriptStates);
    m_data->scripts->RegisterRulesClasses();
    bool functionsRan = true;
    m_data->loader.LoadFunctionFiles([&](const std::string& path) {
        // The scripts' own file loading reads data paths, not host ones.
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        const std::string dataPath = "#DATA:Functions\\" + name;
        functionsRan = functionsRan && m_data->scripts->RunFileInAllStates(dataPath.c_str()) == 0;
        return functionsRan;
    });
    if (!functionsRan) {
        error = "the card script functions under " + dataRoot + " do not run";
        return false;
    }
    CDeckTable::Instance().Clear();
    if (CDeckTable::Instance().ReadAll() <= 0) {
        error = "no decks under " + dataRoot;
        return false;
    }
    m_data->loaded = true;
    return true;
}

std::vector<std::string> CHeadlessGame::GetDataWarnings() const
{
    std::vector<std::string> lines = m_data->configWarnings;
    lines.insert(lines.end(), m_data->scriptErrors.begin(), m_data->scriptErrors.end());
    for (const CardFileWarning& warning : m_data->loader.GetWarnings()) {
        std::string line = warning.file;
        if (warning.line > 0) line += ":" + std::to_string(warning.line);
        if (!warning.element.empty()) line += ", <" + narrow(warning.element) + ">";
        lines.push_back(line + ": " + narrow(warning.text));
    }
    return lines;
}

size_t CHeadlessGame::GetDataWarningCount() const
{
    return m_data->configWarnings.size() + m_data->scriptErrors.size() + m_data->loader.GetWarningCount();
}

HeadlessGameResult CHeadlessGame::Run(const HeadlessGameOptions& options)
{
    HeadlessGameResult result;
    if (!m_data->loaded) {
        result.error = "the data is not loaded";
        return result;
    }
    QV::CConfigFile config = *m_data->config;
    if (options.fast) {
        for (const wchar_t* key : {L"INTERRUPT_WINDOW_TIMER", L"COMBAT_DAMAGE_TIMER", L"DRAW_TIMER"})
            config.SetFloat(key, 0.0f);
    }

    CHeadlessShell shell;
    shell.SetGeneralConfig(&config);
    shell.SetFrameSeconds(options.frameSeconds);
    shell.SetCalendarSeconds(0);
    TraceEvents events(result.trace, options.traceSteps);
    DuelServices services;
    services.shell = &shell;
    services.events = &events;
    services.computer = options.computer;
    services.combat = options.combatSearches;
    services.notices = options.notices;
    if (options.playerData) services.playerData = options.playerData;
    if (options.network) services.network = options.network;
    if (options.tutorial) services.tutorial = options.tutorial;
    if (options.presentation) services.presentation = options.presentation;
    HeadlessSaves saves(services, shell, options.computer != nullptr);
    services.saves = &saves;

    std::unique_ptr<CDuel> duel;
    if (options.restoreFile.empty()) {
        const int32_t kind = options.computer ? PLAYER_KIND_COMPUTER : PLAYER_KIND_LOCAL_HUMAN;
        duel = CDuel::Create(options.setup ? *options.setup : TwoSeatConfig(options.deckA, options.deckB, kind, kind), services,
                             result.error);
        if (!duel) return result;
        const MulliganAnswerer keepEveryHand = [](CPlayer&, int32_t) { return false; };
        if (options.computer) duel->SetAIDifficulty(options.difficulty);
        duel->StartGame(true, true, options.seed, &keepEveryHand);
        if (!duel->WaitUntilReady()) {
            result.error = "the duel did not become ready";
            return result;
        }
    } else {
        duel = restoreDuel(options.restoreFile, saves, result.error);
        if (!duel) return result;
        result.frames = saves.Frames();
        if (options.computer) duel->SetAIDifficulty(saves.Difficulty().value_or(options.difficulty));
    }

    if (options.onStarted) options.onStarted(*duel);
    CTurnStructure& turn = duel->GetTurnStructure();
    if (options.restoreFile.empty()) events.NoteTurn(turn);
    SeatMemory memory;
    // The seats answer their queries with each query's default (the first target in its order).
    CQueryAnswerer seats(CQueryAnswerer::DEFAULTS);
    while (result.frames < options.maxFrames) {
        if (turn.IsGameOver() || duel->GetWinner()) break;
        // The save is taken between frames, on the first frame of its turn.
        if (options.saveAtTurn > 0 && !result.saved && turn.GetTurnNumber() + 1 >= options.saveAtTurn) {
            saves.Remember(result.frames, shell.GameClockSeconds(), duel->GetDifficulty());
            if (!saveDuel(*duel, options.saveFile, result.error)) return result;
            result.saved = true;
            result.savedTraceLines = result.trace.size();
            result.savedFrames = result.frames;
        }
        shell.AdvanceGameClock(options.frameSeconds);
        if (!options.callerPlaysLocalSeats) {
            if (!options.computer) actForSeats(*duel, memory);
            seats.Answer(*duel);
            for (const AnsweredQuery& answered : seats.GetLog())
                if (answered.kind == QUERY_TARGET) result.trace.push_back("  " + answered.text);
            seats.ClearLog();
        }
        const bool held = options.holdUpdate && options.holdUpdate(*duel);
        if (!held) {
            if (!duel->Update()) break;
            ++result.updates;
        }
        ++result.frames;
        if (options.onFrame) options.onFrame(*duel);
    }
    // The card scripts' errors are shown with the data's warnings.
    for (const std::string& text : duel->GetScriptErrors()) {
        const std::string line = "card script: " + text;
        if (std::find(m_data->scriptErrors.begin(), m_data->scriptErrors.end(), line) == m_data->scriptErrors.end())
            m_data->scriptErrors.push_back(line);
    }
    result.finished = turn.IsGameOver();
    result.turns = turn.GetTurnNumber() + 1;
    if (const CTeam* winner = duel->GetWinner()) result.winner = winner->GetName();
    result.trace.push_back(result.winner.empty() ? std::string("No winner")
                                                 : "Winner: " + narrow(result.winner));
    return result;
}

CDuelConfig TwoSeatConfig(const std::wstring& deckA, const std::wstring& deckB, int32_t kindA, int32_t kindB)
{
    CDuelConfig config;
    config.Clear();
    config.gameType = GAME_TYPE_FREE_FOR_ALL;
    config.teamCount = 2;
    config.teamSizes = {1, 1, 0, 0};
    config.teams[0].name = L"Embergrove";
    config.teams[0].turnFlag = 1;
    config.teams[0].slots[0].name = L"Ash";
    config.teams[0].slots[0].kind = kindA;
    config.teams[0].slots[0].deckName = deckA;
    config.teams[1].name = L"Dusktide";
    config.teams[1].slots[0].name = L"Brine";
    config.teams[1].slots[0].kind = kindB;
    config.teams[1].slots[0].deckName = deckB;
    return config;
}

struct CSimpleSeat::Memory : SeatMemory {};

CSimpleSeat::CSimpleSeat() : m_memory(std::make_unique<Memory>()) {}
CSimpleSeat::~CSimpleSeat() = default;

void CSimpleSeat::Act(CDuel& duel, CPlayer& player) { actForSeats(duel, *m_memory, &player); }

void SimpleSeatAttacks(CDuel& duel, CPlayer& player)
{
    declareAttacks(duel, player);
}

void SimpleSeatBlocks(CDuel& duel, CPlayer& player)
{
    declareBlocks(duel, player);
}

} // namespace VOR
