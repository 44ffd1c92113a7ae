/*
 * Keeps one player's data in memory: the display name, a packed settings block, lifetime
 * statistics and achievement records. Settings are addressed by kind, which SlotOf turns into a
 * byte offset and a type; reading and writing share that mapping, so they agree on the layout, and
 * both refuse until loaded is set. Statistics are 32-bit counters, changed by adding to them or by
 * raising a stored maximum. Storing a setting or changing a statistic raises settingsChanged or
 * statisticsChanged, and nothing here lowers those flags again.
 */
#include "game/player/Player.h"

#include "game/player/UserOptions.h"

#include "engine/system/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The position is the statistic's index, so entries must not be reordered. The win counters run in
// three parallel groups of seven: a 2P win is 1 locally, 8 on the network and 15 when ranked.
const char* const kStatNames[50] = {
    "VERSION",
    "STAT_2P_GAMES_WIN",
    "STAT_3P_GAMES_WIN",
    "STAT_4P_GAMES_WIN",
    "STAT_2P_PLANE_GAMES_WIN",
    "STAT_3P_PLANE_GAMES_WIN",
    "STAT_4P_PLANE_GAMES_WIN",
    "STAT_2HG_GAMES_WIN",
    "STAT_2P_NET_GAMES_WIN",
    "STAT_3P_NET_GAMES_WIN",
    "STAT_4P_NET_GAMES_WIN",
    "STAT_2P_NET_PLANE_GAMES_WIN",
    "STAT_3P_NET_PLANE_GAMES_WIN",
    "STAT_4P_NET_PLANE_GAMES_WIN",
    "STAT_2HG_NET_GAMES_WIN",
    "STAT_2P_RANKED_GAMES_WIN",
    "STAT_3P_RANKED_GAMES_WIN",
    "STAT_4P_RANKED_GAMES_WIN",
    "STAT_2P_RANKED_PLANE_GAMES_WIN",
    "STAT_3P_RANKED_PLANE_GAMES_WIN",
    "STAT_4P_RANKED_PLANE_GAMES_WIN",
    "STAT_2HG_RANKED_GAMES_WIN",
    "STAT_TOTAL_SPELLS_CAST_W",
    "STAT_TOTAL_SPELLS_CAST_U",
    "STAT_TOTAL_SPELLS_CAST_B",
    "STAT_TOTAL_SPELLS_CAST_R",
    "STAT_TOTAL_SPELLS_CAST_G",
    "STAT_TOTAL_LANDS_TAPPED_W",
    "STAT_TOTAL_LANDS_TAPPED_U",
    "STAT_TOTAL_LANDS_TAPPED_B",
    "STAT_TOTAL_LANDS_TAPPED_R",
    "STAT_TOTAL_LANDS_TAPPED_G",
    "STAT_HIGHEST_LIFE_TOTAL",
    "STAT_MOST_LIFE_GAINED_IN_A_TURN",
    "STAT_HIGHEST_TOTAL_CREATURES_IN_PLAY",
    "STAT_CREATURES_DESTROYED_OR_DEALT_LETHAL_DAMAGE_TO",
    "STAT_MOST_COMBAT_DAMAGE_TO_PLAYERS_IN_ONE_TURN",
    "STAT_MOST_COMBAT_DAMAGE_TO_CREATURES_IN_ONE_TURN",
    "STAT_MOST_DAMAGE_TO_PLAYERS_IN_ONE_TURN",
    "STAT_MOST_DAMAGE_TO_CREATURES_IN_ONE_TURN",
    "STAT_MOST_DAMAGE_DEALT_IN_ONE_TURN",
    "STAT_DAMAGE_DEALT",
    "STAT_HIGHEST_POWER_CREATURE_CONTROLLED",
    "STAT_GAMES_PLAYED",
    "STAT_SPELLS_COUNTERED",
    "_UNUSED_STAT_1",
    "_UNUSED_STAT_2",
    "_UNUSED_STAT_3",
    "_UNUSED_STAT_4",
    "_UNUSED_STAT_5",
};

// Where each setting kind lives in the block and its type; -1 offset for kind 23.
struct SettingSlot {
    int32_t offset;
    uint32_t type;
};

// Callers check the range first, because the default branch computes an offset for whatever kind
// it gets.
SettingSlot SlotOf(int32_t kind)
{
    switch (kind) {
    case 0: return {0, SettingValue::INTEGER};
    case 1: return {4, SettingValue::INTEGER};
    case 2: return {8, SettingValue::TEXT};
    case 3: return {520, SettingValue::INTEGER};
    case 4: return {524, SettingValue::REAL};
    case 23: return {-1, SettingValue::INTEGER};
    case 24: return {1112, SettingValue::BLOB};
    case 25: return {2140, SettingValue::BLOB};
    case 26: return {3168, SettingValue::BLOB};
    // Four bytes per kind: kind 5 is at 528 and kind 22 at 528 + 17 * 4 = 596, ending before the
    // first blob at 1112.
    default: return {528 + (kind - 5) * 4, SettingValue::INTEGER}; // kinds 5..22
    }
}

} // namespace

const char* qv_Player_StatName(int32_t index) { return index >= 0 && index < 50 ? kStatNames[index] : nullptr; }

Player::Player() : progress(PLAYER_PROGRESS_SIZE, 0), stats(PLAYER_STAT_COUNT, 0) { SetDisplayName(PLAYER_DEFAULT_NAME); }

Player::~Player() = default;

// Stops at the first zero unit, or takes the whole array if there is none.
std::u16string Player::DisplayName() const
{
    const auto end = std::find(displayName.begin(), displayName.end(), u'\0');
    return std::u16string(displayName.begin(), end);
}

void Player::SetDisplayName(std::u16string_view name)
{
    // Clearing first keeps the tail of a longer earlier name from surviving; the copy then stops
    // one unit short, so a terminator remains.
    displayName.fill(0);
    const size_t n = std::min(name.size(), PLAYER_NAME_UNITS - 1);
    std::copy_n(name.begin(), n, displayName.begin());
}

// Ignores case for A to Z alone, by adding 32 ('A' 65 becomes 'a' 97); other characters must match
// exactly.
bool Player::IsDefaultName() const
{
    const std::u16string name = DisplayName();
    const std::u16string_view def = PLAYER_DEFAULT_NAME;
    if (name.size() != def.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t a = name[i], b = def[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// On a bad kind or an unloaded player, out is left untouched; past that check it is reset before
// being filled.
bool Player::GetSetting(int32_t kind, SettingValue& out) const
{
    if (kind < 0 || kind > PLAYER_SETTING_KIND_MAX || !loaded) return false;
    out = SettingValue{};
    const SettingSlot slot = SlotOf(kind);
    if (slot.offset < 0) return true; // kind 23: no storage, an integer 0
    const uint8_t* p = settings.data() + slot.offset;
    out.type = slot.type;
    switch (slot.type) {
    case SettingValue::INTEGER: out.integer = static_cast<int32_t>(qv_Player_ReadU32(p)); break;
    case SettingValue::REAL: out.real = std::bit_cast<float>(qv_Player_ReadU32(p)); break;
    case SettingValue::TEXT:
        // The bound covers the terminator's place too, so text without a zero unit still ends the
        // loop.
        for (size_t i = 0; i <= PLAYER_SETTING_STRING_UNITS; ++i) {
            const char16_t unit = qv_Player_ReadU16(p + 2 * i);
            if (unit == 0) break;
            out.text.push_back(unit);
        }
        break;
    case SettingValue::BLOB: {
        const uint32_t length = qv_Player_ReadU32(p + PLAYER_SETTING_BLOB_SIZE);
        // A stored length the blob's block cannot hold comes from a damaged or hand-made profile:
        // handed out, it would send the reader past the blob into the next one and beyond the
        // settings block. The blob is refused instead.
        if (length > PLAYER_SETTING_BLOB_SIZE) {
            out = SettingValue{};
            return false;
        }
        // Not a copy: the pointer leads into this player's settings block, so a later SetSetting
        // of the same kind changes the bytes behind it.
        out.blob = p;
        out.length = length;
        break;
    }
    }
    return true;
}

// Returns the length word that follows the blob's bytes exactly as stored, without GetSetting's
// limit check; kinds that are not blobs give 0.
uint32_t qv_Player_StoredBlobLength(const uint8_t* settings, int32_t kind)
{
    if (kind < 24 || kind > PLAYER_SETTING_KIND_MAX) return 0;
    return qv_Player_ReadU32(settings + SlotOf(kind).offset + PLAYER_SETTING_BLOB_SIZE);
}

bool Player::SetSetting(int32_t kind, const SettingValue& value)
{
    if (kind < 0 || kind > PLAYER_SETTING_KIND_MAX || !loaded) return false;
    const SettingSlot slot = SlotOf(kind);
    // Kind 23 and a value of the wrong type are accepted but dropped: the result is true, yet
    // neither the block nor settingsChanged is touched.
    if (slot.offset < 0 || value.type != slot.type) return true;
    uint8_t* p = settings.data() + slot.offset;
    switch (slot.type) {
    case SettingValue::INTEGER: qv_Player_WriteU32(p, static_cast<uint32_t>(value.integer)); break;
    case SettingValue::REAL: qv_Player_WriteU32(p, std::bit_cast<uint32_t>(value.real)); break;
    case SettingValue::TEXT: {
        // Zeroing the whole field both terminates the text and removes what a longer earlier one
        // left behind.
        std::memset(p, 0, 2 * (PLAYER_SETTING_STRING_UNITS + 1));
        const size_t n = std::min(value.text.size(), PLAYER_SETTING_STRING_UNITS);
        for (size_t i = 0; i < n; ++i) qv_Player_WriteU16(p + 2 * i, value.text[i]);
        break;
    }
    case SettingValue::BLOB:
        // Checked before anything is written, so a refused blob leaves the old one whole. A null
        // pointer is fine when the length is 0.
        if (value.length > PLAYER_SETTING_BLOB_SIZE || (value.length > 0 && !value.blob)) return false;
        // memmove, since the source may be a blob pointer from GetSetting, which lies in this same
        // block. Bytes beyond the new length keep their old content; the length word marks where
        // the data ends.
        if (value.length > 0) std::memmove(p, value.blob, value.length);
        qv_Player_WriteU32(p + PLAYER_SETTING_BLOB_SIZE, value.length);
        break;
    }
    settingsChanged = true;
    return true;
}

// An index must lie below both statCount and the vector's size; otherwise the answer is 0, the
// same as for an untouched counter.
int32_t Player::GetStat(int32_t index) const
{
    return index >= 0 && index < statCount && static_cast<size_t>(index) < stats.size() ? stats[static_cast<size_t>(index)] : 0;
}

void Player::AddStat(int32_t index, int32_t amount)
{
    if (index < 0 || index >= statCount || static_cast<size_t>(index) >= stats.size()) return;
    int32_t& entry = stats[static_cast<size_t>(index)];
    // Adding as unsigned makes overflow wrap instead of being undefined: 2147483647 + 1 is stored
    // as -2147483648.
    entry = static_cast<int32_t>(static_cast<uint32_t>(entry) + static_cast<uint32_t>(amount));
    statisticsChanged = true;
}

void Player::ReplaceStatIfGreater(int32_t index, int32_t value)
{
    if (index < 0 || index >= statCount || static_cast<size_t>(index) >= stats.size()) return;
    int32_t& entry = stats[static_cast<size_t>(index)];
    // Compared as unsigned, to match counters that wrapped in AddStat: a stored -2147483648 counts
    // as 2147483648 and beats 5. An equal value changes nothing and leaves the flag alone.
    if (static_cast<uint32_t>(value) <= static_cast<uint32_t>(entry)) return;
    // Index 50 has no name in the table: its message names the index instead.
    if (const char* name = qv_Player_StatName(index))
        qv_DebugPrintf("ReplaceStatIfGreater '%s', old=%d, new=%d", name, entry, value);
    else
        qv_DebugPrintf("ReplaceStatIfGreater '#%d', old=%d, new=%d", index, entry, value);
    entry = value;
    statisticsChanged = true;
}

void Player::ClearAchievementReservedBytes()
{
    // Records are three bytes long; this zeroes the first of each (offsets 0, 3, 6 and so on) and
    // keeps the other two.
    for (size_t i = 0; i < PLAYER_ACHIEVEMENT_COUNT; ++i) achievements[3 * i] = 0;
}
