// Player: one player slot's record - the display name, the typed settings block, the achievement
// entries, the progress block of the options record, the statistics and the flags that tell the
// per-frame pass what to write. The blocks keep their stored byte layouts in memory (little-endian,
// wide text as UTF-16LE), so the profile file is assembled from them without conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UserOptions;

constexpr int32_t PLAYER_SLOT_COUNT = 8;
constexpr size_t PLAYER_NAME_UNITS = 64;            // the display name, UTF-16 units
constexpr size_t PLAYER_SETTINGS_SIZE = 4196;       // the settings block
constexpr size_t PLAYER_ACHIEVEMENT_COUNT = 50;     // entries of 3 bytes
constexpr size_t PLAYER_ACHIEVEMENTS_SIZE = 150;    // the achievement block
constexpr size_t PLAYER_PROGRESS_SIZE = 17212;      // the options record's progress block
constexpr int32_t PLAYER_SETTING_KIND_MAX = 26;     // kinds 0..26
constexpr size_t PLAYER_SETTING_STRING_UNITS = 255; // kind 2, without its terminator
constexpr size_t PLAYER_SETTING_BLOB_SIZE = 1024;   // kinds 24..26
constexpr int32_t PLAYER_STAT_VERSION = 3;          // entry 0 of the statistics
constexpr int32_t PLAYER_STAT_COUNT = 51;
constexpr const char16_t* PLAYER_DEFAULT_NAME = u" < Default Player > ";

// The exchange record of one setting.
struct SettingValue {
    enum Type : uint32_t { INTEGER = 0,
                           REAL = 2,
                           TEXT = 4,
                           BLOB = 5 };
    uint32_t type = INTEGER;
    int32_t integer = 0;
    float real = 0.0f;
    std::u16string text;           // TEXT: the string (at most 255 units are stored)
    const uint8_t* blob = nullptr; // BLOB: the bytes (into the block when read)
    uint32_t length = 0;           // BLOB: their count
};

// The name of statistic index (0..49), or null for an index without one.
const char* qv_Player_StatName(int32_t index);

struct Player {
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int32_t slotIndex = 0;
    std::array<char16_t, PLAYER_NAME_UNITS> displayName = {}; // terminated unless all 64 are used
    std::string fileName;                                     // the profile's folder name, or the cloud number
    int32_t userNumber = -1;                                  // 0: the primary player
    int32_t controllerSeat = -1;                              // 0..3 or -1
    std::array<uint8_t, PLAYER_SETTINGS_SIZE> settings = {};
    std::array<uint8_t, PLAYER_ACHIEVEMENTS_SIZE> achievements = {};
    std::vector<uint8_t> progress; // PLAYER_PROGRESS_SIZE bytes unless a save replaced it
    bool loaded = false;
    bool signedIn = false;
    bool settingsChanged = false;
    bool achievementsChanged = false;
    bool statisticsChanged = false;
    bool corrupt = false; // a message about the profile waits for the per-frame pass
    // What that message tells the person, the file it names (where a refused profile was kept)
    // and the reason it gives.
    enum class Notice : int32_t { NONE,
                                  REFUSED,       // the profile could not be loaded at all
                                  BACKUP_LOADED, // refused, and its backup loaded in its place
                                  WRITE_FAILED,  // a save failed; it is tried again
                                  UNWRITABLE,    // no save can be made where profiles live
                                  REPAIRED };    // loaded, values out of range put right
    Notice notice = Notice::NONE;
    std::string noticeFile;
    std::string noticeReason;
    int32_t statCount = PLAYER_STAT_COUNT;
    std::vector<int32_t> stats;
    std::unique_ptr<UserOptions> options;
    bool transient = false; // never written (a remote player's data)
    bool cloud = false;     // lives in the storefront's cloud storage
    int32_t listIndex = -1;
    uint32_t cloudNumber = 0;

    // Save retries: a failed write keeps the change flags and is tried again no sooner than a
    // second later; the failure is reported once until a write succeeds.
    double nextWriteAttempt = 0.0;
    bool writeFailureReported = false;
    bool cloudHashPending = false; // the cloud copy is written but its "hash.file" is not
    uint32_t cloudHashValue = 0;

    std::u16string DisplayName() const;
    // Keeps the first 63 units and a terminator.
    void SetDisplayName(std::u16string_view name);
    bool IsDefaultName() const;

    // False for a kind above 26, a slot without a profile, or a blob whose stored length is
    // larger than its 1024-byte block (a damaged profile: nothing of it is handed out).
    bool GetSetting(int32_t kind, SettingValue& out) const;
    // False for a kind above 26 or a slot without a profile. A value of another type than the
    // kind's, or kind 23, changes nothing and still answers true. A blob above 1024 bytes is
    // refused (false, nothing changed): the block has no room for it.
    bool SetSetting(int32_t kind, const SettingValue& value);

    int32_t GetStat(int32_t index) const;
    void AddStat(int32_t index, int32_t amount);
    // Raises the statistic when value is greater compared as unsigned 32-bit numbers.
    void ReplaceStatIfGreater(int32_t index, int32_t value);

    // Zero-fills the achievement entries' byte 0, which no reader keeps.
    void ClearAchievementReservedBytes();
};

// The length word a settings block stores for blob kind 24-26, unchecked (0 for another kind):
// what a profile's checks compare with the block.
uint32_t qv_Player_StoredBlobLength(const uint8_t* settings, int32_t kind);

// Little-endian field access over a byte block.
inline uint32_t qv_Player_ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void qv_Player_WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t qv_Player_ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void qv_Player_WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
