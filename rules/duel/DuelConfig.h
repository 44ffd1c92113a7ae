// CDuelConfig: the set-up record a duel is built from - the game type, up to four teams of up to
// four players, and per player its name, kind, deck and opening hand. The front end, the network,
// the automation harness and save files fill one; the duel copies it whole at construction.
//
// What a caller must know:
// - In memory this is an ordinary C++ record; the fixed sizes (STORED_SIZE and the team and slot
//   sizes) belong to the stored form that save images and network messages carry.
// - Validate before use: a duel refuses a record whose team count, team sizes or seats fall
//   outside the seat table (CDuel::Create reports the reason). Team sizes beyond the team count
//   are ignored by every count.
// - The local-player record and the deck definition of a slot are shared: copying the record (the
//   duel keeps a copy) shares them, and the last holder frees them.
// - Clear() empties everything and sets the trailing value to 1, as a freshly made record has.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace QV {
class CConfigFile;
}

namespace VOR {

class CDeckDefinition;
class CPlayerLocalInfo;

// Player kinds of a slot (and of a player).
enum PlayerKind : int32_t {
    PLAYER_KIND_LOCAL_HUMAN = 0,
    PLAYER_KIND_REMOTE_HUMAN = 1,
    PLAYER_KIND_COMPUTER = 2,
};

// Game types of the set-up record; any other value plays as free-for-all.
enum GameType : int32_t {
    GAME_TYPE_FREE_FOR_ALL = 0,
    GAME_TYPE_TWO_HEADED = 1,
    GAME_TYPE_PLANAR = 2,
};

struct CDuelPlayerSlot {
    std::wstring name;
    std::shared_ptr<CPlayerLocalInfo> localInfo; // local human players only
    std::wstring deckName;
    int32_t playerFlag = 0; // non-zero sets the player's flag
    int32_t kind = PLAYER_KIND_LOCAL_HUMAN;
    int32_t openingHandSize = 0;           // 0: the configured size
    std::shared_ptr<CDeckDefinition> deck; // null: the deck is named only
    std::wstring persona;
    bool computer = false; // created in the computer pass

    // Words of the stored slot that no rule reads, named by where they sit; kept unchanged so a
    // slot read from a save image or a network message is written back as it came.
    struct StoredWords {
        int32_t afterLocalInfo = 0;
        int32_t afterPlayerFlag = 0;
        std::array<int32_t, 2> afterPersona = {};
    } stored;

    // A computer slot: kind 2 or the computer flag.
    bool IsComputer() const { return kind == PLAYER_KIND_COMPUTER || computer; }
};

struct CDuelTeamRecord {
    std::wstring name;
    int32_t startingLife = 0; // 0: the configured starting life
    int32_t turnFlag = 0;     // non-zero: this team starts
    std::array<CDuelPlayerSlot, 4> slots;
};

class CDuelConfig {
public:
    static constexpr int32_t MAX_TEAMS = 4;
    static constexpr int32_t MAX_TEAM_SIZE = 4;
    static constexpr int32_t MAX_SEATS = 4;       // the duel's seat table
    static constexpr int32_t STORED_SIZE = 19188; // the stored form, in bytes
    static constexpr int32_t STORED_TEAM_SIZE = 4728;
    static constexpr int32_t STORED_SLOT_SIZE = 1052;
    static constexpr int32_t SAVED_VERSION = 1003; // the version a saved copy carries

    int32_t version = 0;
    int32_t gameType = GAME_TYPE_FREE_FOR_ALL;
    // The second and third header words of the stored record, copied into the duel
    // (CDuel::GetSetupValueB/C) and otherwise kept unchanged.
    int32_t setupValueB = 0;
    int32_t setupValueC = 0;
    int32_t teamCount = 0;
    std::array<int8_t, 4> teamSizes = {};
    std::array<CDuelTeamRecord, 4> teams;
    int32_t trailingValue = 1;

    CDuelConfig() = default;

    void Clear();
    // Sum of the sizes of the first team-count teams (the count kept within 0..4).
    int32_t CountPlayers() const;
    bool AreTeamSizesEqual() const;
    // The first team-count teams get the size; the others up to four get 0.
    void SetAllTeamSizes(int8_t size);

    // True when the record can build a duel; otherwise false with the reason in error.
    bool Validate(std::string& error) const;
    // The team the game starts with: the last team whose turn flag is set, else team 0.
    int32_t StartingTeam() const;
    // The global player index (seat order) of slot k of team t: the sizes of the teams before t
    // plus k.
    int32_t GlobalIndex(int32_t team, int32_t slot) const;
};

// The general configuration values a duel is built with.
struct DuelSettings {
    static constexpr int32_t DEFAULT_STARTING_LIFE = 20;
    static constexpr int32_t DEFAULT_OPENING_HAND = 7;
    // The ranges a value must lie in (a starting life from 1, the others from 0).
    static constexpr int32_t MAX_STARTING_LIFE = 1000000;
    static constexpr int32_t MAX_OPENING_HAND = 100;
    static constexpr int32_t MAX_STACK_SIZE = 4096;
    static constexpr int32_t MAX_UNDO_SIZE = 250000;
    int32_t startingLife = DEFAULT_STARTING_LIFE;
    int32_t openingHandSize = DEFAULT_OPENING_HAND;
    int32_t stackSize = 0;
    int32_t undoSize = 0;
    // Reads the keys for the game type; a missing life or hand key, or any value outside its
    // range, takes its default and logs a warning naming the file and the key (into warnings as
    // well when given). A missing size reserves nothing, quietly. A null file gives the
    // defaults with warnings.
    static DuelSettings Read(const QV::CConfigFile* config, int32_t gameType, std::string* warnings = nullptr);
    // The timers (seconds): a value outside 0..MAX_TIMER_SECONDS is taken as 0.
    static constexpr float MAX_TIMER_SECONDS = 600.0f;
    // Checks every numeric key of the general configuration, of both game types and the
    // timers, as a duel would read them: each value of the wrong kind or outside its range is
    // one warning line (file, key, value, what is used instead), also logged.
    static void CheckGeneralConfig(const QV::CConfigFile* config, std::string& warnings);
};

} // namespace VOR
