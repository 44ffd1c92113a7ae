/*
 * Holds the set-up of a duel and reads its numeric settings from the general configuration. The
 * set-up functions work on the team count, team sizes and player slots, and Validate must accept
 * the record before its counts can be relied on. Settings take a different path: a bad value does
 * not stop the duel but is replaced by a fallback, with a warning logged and collected for the
 * caller.
 */
#include "rules/duel/DuelConfig.h"

#include "engine/data/ConfigFile.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"

#include <string>

namespace VOR {

namespace {

// Limits the team count to what the arrays hold, so the functions that loop over teams can be
// called on a record that Validate has not seen. A negative count becomes 0, which means no teams.
int32_t usedTeams(int32_t teamCount)
{
    if (teamCount < 0) return 0;
    return teamCount > CDuelConfig::MAX_TEAMS ? CDuelConfig::MAX_TEAMS : teamCount;
}

// Warnings are joined by line breaks with none at the end. A null target is allowed and drops the
// text; the log line is written separately by the caller.
void addWarning(std::string* warnings, const std::string& text)
{
    if (warnings) *warnings += std::string(warnings->empty() ? "" : "\n") + text;
}

// One count or size of the general configuration. A value outside its range would make the
// duel grow without bound (a hand of two billion cards, a reservation the machine cannot
// give) or make no sense (a starting life of 0): it is refused like a missing key.
struct SettingRange {
    const wchar_t* key;
    const char* narrowKey;
    int32_t lowest;
    int32_t highest;
    bool required; // a missing key is warned about (the reservations are only a head start)
};

// Reads one setting in four steps: text that is not a number, a fraction, a missing key, a value
// out of range. A fraction is only warned about and the whole number still goes on to the range
// test; the other three end with the fallback.
void readSetting(const QV::CConfigFile* config, const SettingRange& range, int32_t fallback, int32_t& out,
                 std::string* warnings)
{
    // Set first, so that each early return leaves the fallback in out.
    out = fallback;
    int value = 0;
    const std::string source = config ? config->Source() : std::string("GENERAL_CONFIG");
    if (config && config->Has(range.key) && !config->GetInt(range.key, value)) {
        const std::string text = source + ": \"" + range.narrowKey + "\" is not a number; using " + std::to_string(fallback);
        qv_ScriptLog_Printf("WARNING: %s", text.c_str());
        addWarning(warnings, text);
        return;
    }
    // Compares the key read as a float with the same key read as an integer; a difference means
    // that the file holds a fraction.
    if (float written = 0.0f; config && config->GetFloat(range.key, written) && written != static_cast<float>(value)) {
        const std::string text = source + ": \"" + range.narrowKey + "\" is " + std::to_string(written) +
                                 ", not a whole number; using " + std::to_string(value);
        qv_ScriptLog_Printf("WARNING: %s", text.c_str());
        addWarning(warnings, text);
    }
    if (!config || !config->GetInt(range.key, value)) {
        // An optional key may be absent without a word, but a bad value written for it is still
        // reported by the other tests.
        if (!range.required) return;
        qv_ScriptLog_Printf("WARNING: %s: \"%s\" is missing; using %d", source.c_str(), range.narrowKey, fallback);
        addWarning(warnings, source + ": \"" + range.narrowKey + "\" is missing; using " + std::to_string(fallback));
        return;
    }
    // Both ends are allowed. A starting life of 0 is refused because its lowest is 1, while an
    // opening hand of 0 is accepted.
    if (value < range.lowest || value > range.highest) {
        const std::string text = source + ": \"" + range.narrowKey + "\" is " + std::to_string(value) + ", outside " +
                                 std::to_string(range.lowest) + ".." + std::to_string(range.highest) + "; using " +
                                 std::to_string(fallback);
        qv_ScriptLog_Printf("WARNING: %s", text.c_str());
        addWarning(warnings, text);
        return;
    }
    out = value;
}

constexpr SettingRange kLifeTwoHeaded = {L"STARTING_LIFE_THG", "STARTING_LIFE_THG", 1, DuelSettings::MAX_STARTING_LIFE,
                                         true};
constexpr SettingRange kLifeFreeForAll = {L"STARTING_LIFE_FREE_FOR_ALL", "STARTING_LIFE_FREE_FOR_ALL", 1,
                                          DuelSettings::MAX_STARTING_LIFE, true};
constexpr SettingRange kOpeningHand = {L"OPENING_HAND_SIZE", "OPENING_HAND_SIZE", 0, DuelSettings::MAX_OPENING_HAND,
                                       true};
constexpr SettingRange kStackSize = {L"DEFAULT_STACK_SIZE", "DEFAULT_STACK_SIZE", 0, DuelSettings::MAX_STACK_SIZE,
                                     false};
constexpr SettingRange kUndoSize = {L"DEFAULT_UNDO_SIZE", "DEFAULT_UNDO_SIZE", 0, DuelSettings::MAX_UNDO_SIZE, false};

} // namespace

void CDuelConfig::Clear()
{
    *this = CDuelConfig{};
    // Must follow the assignment above, which overwrites every member.
    trailingValue = 1;
}

int32_t CDuelConfig::CountPlayers() const
{
    int32_t total = 0;
    for (int32_t t = 0; t < usedTeams(teamCount); ++t) total += teamSizes[t];
    return total;
}

// With no team or one team there is nothing to compare, so the answer is true.
bool CDuelConfig::AreTeamSizesEqual() const
{
    for (int32_t t = 1; t < usedTeams(teamCount); ++t) {
        if (teamSizes[t] != teamSizes[0]) return false;
    }
    return true;
}

// teamCount must be set before this call. Teams beyond it get size 0, so no old size is left
// behind if the count is raised later.
void CDuelConfig::SetAllTeamSizes(int8_t size)
{
    const int32_t used = usedTeams(teamCount);
    for (int32_t t = 0; t < MAX_TEAMS; ++t) teamSizes[t] = t < used ? size : 0;
}

// Stops at the first fault and describes it in error, which is left untouched on success. The
// order matters: the team count is checked before it bounds the loops, and the team sizes before
// they index the slots.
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
    // Needed besides the size check, because teams that are each within their limit can together
    // exceed the seats.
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
        // 0 takes the configured life; any other value must lie in the configuration's range.
        const int32_t life = teams[t].startingLife;
        // A negative life is refused here as well: -5 is not 0 and lies below 1.
        if (life != 0 && (life < 1 || life > DuelSettings::MAX_STARTING_LIFE)) {
            error = "set-up record: team " + std::to_string(t) + " starts with " + std::to_string(life) +
                    " life, outside 1.." + std::to_string(DuelSettings::MAX_STARTING_LIFE);
            return false;
        }
    }
    for (int32_t t = 0; t < teamCount; ++t) {
        for (int32_t k = 0; k < teamSizes[t]; ++k) {
            const CDuelPlayerSlot& slot = teams[t].slots[k];
            // One comparison covers all the kinds, so it relies on their values lying without gaps
            // between the local human and the computer.
            if (slot.kind < PLAYER_KIND_LOCAL_HUMAN || slot.kind > PLAYER_KIND_COMPUTER) {
                error = "set-up record: team " + std::to_string(t) + " slot " + std::to_string(k) +
                        " has the unknown player kind " + std::to_string(slot.kind);
                return false;
            }
            if (slot.openingHandSize < 0 || slot.openingHandSize > DuelSettings::MAX_OPENING_HAND) {
                error = "set-up record: team " + std::to_string(t) + " slot " + std::to_string(k) +
                        " asks for an opening hand of " + std::to_string(slot.openingHandSize) + " cards; at most " +
                        std::to_string(DuelSettings::MAX_OPENING_HAND);
                return false;
            }
            // Either a deck object or a deck name is enough; whether the name can be found is not
            // tested here.
            if (!slot.deck && slot.deckName.empty()) {
                error = "set-up record: team " + std::to_string(t) + " slot " + std::to_string(k) +
                        " names no deck";
                return false;
            }
        }
    }
    return true;
}

// If several teams carry the flag, the last one wins; if none does, team 0 starts.
int32_t CDuelConfig::StartingTeam() const
{
    int32_t starting = 0;
    for (int32_t t = 0; t < usedTeams(teamCount); ++t) {
        if (teams[t].turnFlag != 0) starting = t;
    }
    return starting;
}

// Seats are numbered team after team. With sizes 2, 1 and 2, slot 1 of team 2 gets 1 + 2 + 1 = 4.
// The slot is not compared with the size of its team.
int32_t CDuelConfig::GlobalIndex(int32_t team, int32_t slot) const
{
    int32_t index = slot;
    for (int32_t t = 0; t < team && t < MAX_TEAMS; ++t) index += teamSizes[t];
    return index;
}

// ---- settings --------------------------------------------------------------------------------------

namespace {

// A timer key as the turn structure reads it: missing is 0, quietly.
void checkSeconds(const QV::CConfigFile& config, const wchar_t* key, std::string& warnings)
{
    if (!config.Has(key)) return;
    const std::string name = qv_WStrToUtf8(key);
    float seconds = 0.0f;
    std::string text;
    if (!config.GetFloat(key, seconds)) {
        // Written as a negated range test so that a NaN, which fails both comparisons, is also
        // reported.
        text = config.Source() + ": \"" + name + "\" is not a number; using 0";
    } else if (!(seconds >= 0.0f && seconds <= DuelSettings::MAX_TIMER_SECONDS)) {
        text = config.Source() + ": \"" + name + "\" is " + std::to_string(seconds) + " seconds, outside 0.." +
               std::to_string(static_cast<int>(DuelSettings::MAX_TIMER_SECONDS)) + "; using 0";
    } else {
        return;
    }
    qv_ScriptLog_Printf("WARNING: %s", text.c_str());
    addWarning(&warnings, text);
}

} // namespace

// Gathers warnings without keeping any value. It goes through the same ranges and fallbacks as
// Read, so the value named in a warning is the one Read will use. Both life keys are checked
// because the game type is not known here.
void DuelSettings::CheckGeneralConfig(const QV::CConfigFile* config, std::string& warnings)
{
    int32_t ignored = 0;
    readSetting(config, kLifeFreeForAll, DEFAULT_STARTING_LIFE, ignored, &warnings);
    readSetting(config, kLifeTwoHeaded, DEFAULT_STARTING_LIFE, ignored, &warnings);
    readSetting(config, kOpeningHand, DEFAULT_OPENING_HAND, ignored, &warnings);
    readSetting(config, kStackSize, 0, ignored, &warnings);
    readSetting(config, kUndoSize, 0, ignored, &warnings);
    // Without a configuration the three required settings above have already been reported as
    // missing; the timers may be absent, so there is nothing to add.
    if (!config) return;
    for (const wchar_t* key : {L"INTERRUPT_WINDOW_TIMER", L"COMBAT_DAMAGE_TIMER", L"DRAW_TIMER", L"GAME_OVER_TIMEOUT"})
        checkSeconds(*config, key, warnings);
}

// Only the life key of the given game type is read, so a fault in the other one does not show up
// here. Null is accepted for config, which gives the fallbacks, and for warnings, which leaves
// them in the log alone.
DuelSettings DuelSettings::Read(const QV::CConfigFile* config, int32_t gameType, std::string* warnings)
{
    DuelSettings settings;
    readSetting(config, gameType == GAME_TYPE_TWO_HEADED ? kLifeTwoHeaded : kLifeFreeForAll, DEFAULT_STARTING_LIFE,
                settings.startingLife, warnings);
    readSetting(config, kOpeningHand, DEFAULT_OPENING_HAND, settings.openingHandSize, warnings);
    readSetting(config, kStackSize, 0, settings.stackSize, warnings);
    readSetting(config, kUndoSize, 0, settings.undoSize, warnings);
    return settings;
}

} // namespace VOR
