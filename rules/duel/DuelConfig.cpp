#include "rules/duel/DuelConfig.h"

#include "engine/data/ConfigFile.h"
#include "engine/system/Log.h"

#include <string>

namespace VOR {

namespace {

int32_t usedTeams(int32_t teamCount)
{
    if (teamCount < 0) return 0;
    return teamCount > CDuelConfig::MAX_TEAMS ? CDuelConfig::MAX_TEAMS : teamCount;
}

void readSetting(const QV::CConfigFile* config, const wchar_t* key, const char* narrowKey, int32_t fallback,
                 int32_t& out, std::string* warnings)
{
    int value = 0;
    if (config && config->GetInt(key, value)) {
        out = value;
        return;
    }
    out = fallback;
    qv_ScriptLog_Printf("GENERAL_CONFIG: \"%s\" is missing; using %d", narrowKey, fallback);
    if (warnings) {
        *warnings += std::string(warnings->empty() ? "" : "\n") + "\"" + narrowKey + "\" is missing; using " +
                     std::to_string(fallback);
    }
}

} // namespace

void CDuelConfig::Clear()
{
    *this = CDuelConfig{};
    trailingValue = 1;
}

int32_t CDuelConfig::CountPlayers() const
{
    int32_t total = 0;
    for (int32_t t = 0; t < usedTeams(teamCount); ++t) total += teamSizes[t];
    return total;
}

bool CDuelConfig::AreTeamSizesEqual() const
{
    for (int32_t t = 1; t < usedTeams(teamCount); ++t) {
        if (teamSizes[t] != teamSizes[0]) return false;
    }
    return true;
}

void CDuelConfig::SetAllTeamSizes(int8_t size)
{
    const int32_t used = usedTeams(teamCount);
    for (int32_t t = 0; t < MAX_TEAMS; ++t) teamSizes[t] = t < used ? size : 0;
}

bool CDuelConfig::Validate(std::string& error) const
{
    if (teamCount < 1 || teamCount > MAX_TEAMS) {
        error = "set-up record: team count " + std::to_string(teamCount) + " is outside 1..4";
        return false;
    }
    for (int32_t t = 0; t < teamCount; ++t) {
        if (teamSizes[t] < 1 || teamSizes[t] > MAX_TEAM_SIZE) {
            error = "set-up record: team " + std::to_string(t) + " has " + std::to_string(teamSizes[t]) +
                    " players; a team holds 1..4";
            return false;
        }
    }
    const int32_t players = CountPlayers();
    if (players > MAX_SEATS) {
        error = "set-up record: " + std::to_string(players) + " players do not fit the " +
                std::to_string(MAX_SEATS) + " seats";
        return false;
    }
    if (gameType == GAME_TYPE_TWO_HEADED && teamCount < 2) {
        error = "set-up record: the two-headed game needs at least two teams";
        return false;
    }
    for (int32_t t = 0; t < teamCount; ++t) {
        for (int32_t k = 0; k < teamSizes[t]; ++k) {
            const CDuelPlayerSlot& slot = teams[t].slots[k];
            if (slot.kind < PLAYER_KIND_LOCAL_HUMAN || slot.kind > PLAYER_KIND_COMPUTER) {
                error = "set-up record: team " + std::to_string(t) + " slot " + std::to_string(k) +
                        " has the unknown player kind " + std::to_string(slot.kind);
                return false;
            }
            if (!slot.deck && slot.deckName.empty()) {
                error = "set-up record: team " + std::to_string(t) + " slot " + std::to_string(k) +
                        " names no deck";
                return false;
            }
        }
    }
    return true;
}

int32_t CDuelConfig::StartingTeam() const
{
    int32_t starting = 0;
    for (int32_t t = 0; t < usedTeams(teamCount); ++t) {
        if (teams[t].turnFlag != 0) starting = t;
    }
    return starting;
}

int32_t CDuelConfig::GlobalIndex(int32_t team, int32_t slot) const
{
    int32_t index = slot;
    for (int32_t t = 0; t < team && t < MAX_TEAMS; ++t) index += teamSizes[t];
    return index;
}

// ---- settings --------------------------------------------------------------------------------------

DuelSettings DuelSettings::Read(const QV::CConfigFile* config, int32_t gameType, std::string* warnings)
{
    DuelSettings settings;
    if (gameType == GAME_TYPE_TWO_HEADED) {
        readSetting(config, L"STARTING_LIFE_THG", "STARTING_LIFE_THG", DEFAULT_STARTING_LIFE, settings.startingLife, warnings);
    } else {
        readSetting(config, L"STARTING_LIFE_FREE_FOR_ALL", "STARTING_LIFE_FREE_FOR_ALL", DEFAULT_STARTING_LIFE,
                    settings.startingLife, warnings);
    }
    readSetting(config, L"OPENING_HAND_SIZE", "OPENING_HAND_SIZE", DEFAULT_OPENING_HAND, settings.openingHandSize, warnings);
    // The reservations are only a head start: a missing key reserves nothing, quietly.
    int value = 0;
    if (config && config->GetInt(L"DEFAULT_STACK_SIZE", value) && value > 0) settings.stackSize = value;
    value = 0;
    if (config && config->GetInt(L"DEFAULT_UNDO_SIZE", value) && value > 0) settings.undoSize = value;
    return settings;
}

} // namespace VOR
