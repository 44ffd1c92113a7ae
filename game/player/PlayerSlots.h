// CPlayerSlots: the eight player slots, the four controller seats that drive them, the profile
// list and the per-frame pass that writes changed profiles; the statistics' load and save.
//
// What a caller must know:
// - The slots are made once (InitPlayerSlots) and live as long as the object.
// - The shell's own steps (make a slot's options record, show an error message, apply a slot's
//   volumes, whether statistics saves are held back during a duel, the clock) are hooks the
//   shell installs; without them the options record is made and restored here and the rest do
//   nothing.
// - SaveChangedProfiles writes a changed profile once; a failed write keeps the change flags,
//   is tried again no sooner than a second later and is reported once, until a write succeeds
//   ("UI_SAVEGAME_WRITE_FAILED", or "UI_SAVEGAME_UNWRITABLE" when no folder for it can be made).
//   A profile refused on load is reported once: "UI_SAVEGAME_CORRUPT", or
//   "UI_SAVEGAME_BACKUP_LOADED" when its backup loaded instead. A refused profile leaves its slot
//   without a profile (no options record) and no new one is made in its folder unless the
//   person asks for it (StartNewProfile).
// - RequestProfileSave raises the two profile-save requests: whatever changed a player's options
//   or progress asks for the save through them. The next SaveChangedProfiles first packs the
//   options and progress of every loaded player that is not transient into its save slots (the
//   second request), then writes; the first request, the pending save the menus ask about,
//   stays until every loaded player's profile is written.
// - Everything runs on the main thread except the save-slot manager, which takes its own lock.
#pragma once

#include "game/player/Player.h"
#include "game/player/ProfileFiles.h"
#include "game/player/SaveGameManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ProfileConfig {
    uint32_t flags = 0; // byte 1: CreateDefaultProfile takes controller seat 1's slot
    std::string createMenu = "profile_create";
    std::string mainMenu = "mainmenu";
    std::string backgroundMenu = "background3d";
    std::string coopMenu = "coop_campaign_profile_select";
    int32_t statVersion = PLAYER_STAT_VERSION;
    int32_t statCount = PLAYER_STAT_COUNT;
};

constexpr int32_t SEAT_NONE = -1;
constexpr int32_t SEAT_RELEASED = -3;
constexpr const char16_t* PROFILE_NEW_NAME = u"Ruvizu ZiRizu";

class CPlayerSlots {
public:
    // An empty folder: the user's data folder's profiles.
    explicit CPlayerSlots(std::string profilesFolder = {});
    ~CPlayerSlots();

    struct Hooks {
        std::function<void(CPlayerSlots&, int32_t slot)> createUserOptions;
        std::function<void(const char* key)> showErrorMessage;
        std::function<void(int32_t slot)> applyVolumes;
        std::function<void(int32_t slot)> syncAchievements;
        std::function<bool()> statisticsSuppressed;
        std::function<double()> clock; // seconds, for the write retry
        std::function<void(const std::array<int32_t, 4>&)> menuControllers;
    };
    Hooks hooks;

    void InitPlayerSlots(const ProfileConfig& config);
    const ProfileConfig& Config() const { return m_config; }
    Player* GetPlayer(int32_t n) const;
    CProfileFiles& Files() { return m_files; }
    CSaveGameManager& Saves() { return m_saves; }

    void RefreshProfileList();
    void ResetPlayerSlot(int32_t n);
    Player* FindPlayerSlot(int32_t value, bool useSeat) const;
    void AssignPlayerSeat(int32_t n, int32_t value, bool useSeat);
    void ReleasePlayerSeat(int32_t value, bool useSeat, bool pending);
    void NotifyMenuControllers();
    void SetMenuControllerCallback(std::function<void(const std::array<int32_t, 4>&)> callback);
    void SavePendingSeats();
    void ActivatePendingPlayer();
    const std::array<int32_t, 4>& Seats() const { return m_seats; }
    const std::array<int32_t, 4>& PendingSeats() const { return m_pendingSeats; }
    bool HasPendingSeats() const { return m_pending; }
    int32_t ActiveSlot() const { return m_active; }
    void SetActiveSlot(int32_t n) { m_active = n; }

    void LoadStats(Player& player);
    void SaveStats(Player& player);

    // False when eight profiles are listed, or a profile of the same folder name exists.
    bool CreatePlayerProfile(std::u16string_view name, Player& player);
    Player* CreatePlayerProfileInSlot(int32_t n, std::u16string_view name);
    bool CreateDefaultProfile();
    // Reads the slot's profile (the last listed one, or the cloud copy) and rebuilds what hangs
    // off it: save slots, options, volumes, statistics.
    bool LoadPlayerSlotProfile(int32_t n);
    // The same with list entry index read into the slot.
    bool LoadPlayerSlotListedProfile(int32_t n, int32_t index);
    void SaveProfileIfChanged(Player& player);
    // The person's answers to a notice: a new profile in the slot (in place of a refused one,
    // under its name; the refused copy stays where it was kept), signed in as the primary
    // player when there is none; a failed save tried again at once (true once written).
    Player* StartNewProfile(int32_t n);
    bool RetrySave(int32_t n);
    // The last notice shown through hooks.showErrorMessage: its slot, kind, text key, the file it
    // names and the reason it gives.
    struct ShownNotice {
        int32_t slot = -1;
        Player::Notice kind = Player::Notice::NONE;
        const char* key = "";
        std::string file;
        std::string reason;
    };
    const ShownNotice& LastNotice() const { return m_notice; }
    // Whether the last notice waits for the person's answer; CloseNotice when it has one.
    bool NoticeOpen() const { return m_noticeOpen; }
    void CloseNotice() { m_noticeOpen = false; }
    void SaveChangedProfiles();
    // Why a signed-in profile's changes are not on disk: the reason its last write failed, for
    // the first loaded profile whose write failed and whose changes still wait; "" when every
    // change is written (or only waits for the next pass).
    std::string UnsavedBecause() const;
    // Both requests raised; the frame's save step carries them out.
    void RequestProfileSave() { m_saveRequests = {true, true}; }
    // True from a request until the save step has written every loaded player's profile.
    bool PendingSave() const { return m_saveRequests[0]; }

private:
    void AfterRead(int32_t n);
    double Now() const;

    ProfileConfig m_config;
    std::array<std::unique_ptr<Player>, PLAYER_SLOT_COUNT> m_players;
    CProfileFiles m_files;
    CSaveGameManager m_saves;
    std::array<int32_t, 4> m_seats = {SEAT_NONE, SEAT_NONE, SEAT_NONE, SEAT_NONE};
    std::array<int32_t, 4> m_pendingSeats = {SEAT_RELEASED, SEAT_RELEASED, SEAT_RELEASED, SEAT_RELEASED};
    bool m_pending = false;
    int32_t m_active = -1;
    // [0] a requested save is not written yet; [1] the options are still to be packed.
    std::array<bool, 2> m_saveRequests = {false, false};
    ShownNotice m_notice;
    bool m_noticeOpen = false;
    std::string m_replacingRefused; // the folder StartNewProfile may make a profile in
};

// The text key of a notice: "UI_SAVEGAME_CORRUPT" (refused), "UI_SAVEGAME_BACKUP_LOADED",
// "UI_SAVEGAME_WRITE_FAILED" or "UI_SAVEGAME_UNWRITABLE".
const char* qv_PlayerSlots_NoticeKey(Player::Notice notice);
