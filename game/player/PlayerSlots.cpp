/*
 * Keeps the table of player slots and moves each profile between its files, the save slots and
 * memory. InitPlayerSlots has to run first, since until then GetPlayer has no players to give.
 * Loading lets the profile files fill a Player, and AfterRead then rebuilds what depends on it:
 * options, volumes, statistics and achievements. Saving is driven by change flags:
 * SaveChangedProfiles puts requested options and changed statistics into the save slots, writes
 * the changed profiles and raises waiting notices. A controller seat is recorded both in the
 * player and in m_seats, and the menu callback hears of changes to the latter.
 */
#include "game/player/PlayerSlots.h"

#include "game/player/UserOptions.h"

#include "engine/system/Console.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

constexpr double kRetrySeconds = 1.0;

bool InRange(int32_t n) { return n >= 0 && n < PLAYER_SLOT_COUNT; }

} // namespace

CPlayerSlots::CPlayerSlots(std::string profilesFolder) : m_files(std::move(profilesFolder)) {}

CPlayerSlots::~CPlayerSlots() = default;

// Only differences between two readings matter, so a steady clock serves and a change of the
// system time cannot stretch or cut the retry wait. A clock hook must count in seconds, as
// kRetrySeconds is added to its value.
double CPlayerSlots::Now() const
{
    if (hooks.clock) return hooks.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Builds every Player anew, so a pointer obtained before a second call must not be used after it.
// The save slots hold plain pointers to the players and are therefore given the new table here.
void CPlayerSlots::InitPlayerSlots(const ProfileConfig& config)
{
    m_config = config;
    std::array<Player*, 8> table = {};
    for (int32_t n = 0; n < PLAYER_SLOT_COUNT; ++n) {
        auto player = std::make_unique<Player>();
        player->slotIndex = n;
        // At least one entry, because LoadStats writes the version to entry 0 without checking the
        // size.
        player->statCount = std::max(config.statCount, 1);
        player->stats.assign(static_cast<size_t>(player->statCount), 0);
        table[static_cast<size_t>(n)] = player.get();
        m_players[static_cast<size_t>(n)] = std::move(player);
    }
    m_saves.SetPlayers(table);
    RefreshProfileList();
}

Player* CPlayerSlots::GetPlayer(int32_t n) const { return InRange(n) ? m_players[static_cast<size_t>(n)].get() : nullptr; }

void CPlayerSlots::RefreshProfileList()
{
    m_files.ClearList();
    m_files.FindProfilesFolder();
    // The old indices point into the list just cleared; they are dropped before the folder is
    // enumerated again.
    for (auto& player : m_players)
        if (player) player->listIndex = -1;
    m_files.EnumerateProfiles();
}

void CPlayerSlots::ResetPlayerSlot(int32_t n)
{
    Player* p = GetPlayer(n);
    if (!p) return;
    p->slotIndex = n;
    p->SetDisplayName(PLAYER_DEFAULT_NAME);
    p->settings.fill(0);
    p->achievements.fill(0);
    p->loaded = p->signedIn = p->settingsChanged = p->achievementsChanged = p->statisticsChanged = false;
    p->transient = false;
    // The fill clears the entries already there; the zero given to resize reaches only those it
    // adds.
    std::fill(p->stats.begin(), p->stats.end(), 0);
    p->statCount = PLAYER_STAT_COUNT;
    p->stats.resize(static_cast<size_t>(p->statCount), 0);
    p->options.reset();
    p->userNumber = -1;
    p->controllerSeat = -1;
}

// Returns the first match in slot order. A value of -1 finds the lowest slot that has no seat or
// user number.
Player* CPlayerSlots::FindPlayerSlot(int32_t value, bool useSeat) const
{
    for (const auto& p : m_players)
        if (p && (useSeat ? p->controllerSeat : p->userNumber) == value) return p.get();
    return nullptr;
}

// AssignPlayerSeat(2, 1, true) sets player 2's controllerSeat to 1 and m_seats[1] to 2. An
// unchanged value returns early, without a callback. A user number, or a seat outside 0 to 3, is
// kept in the player alone.
void CPlayerSlots::AssignPlayerSeat(int32_t n, int32_t value, bool useSeat)
{
    Player* p = GetPlayer(n);
    if (!p) return;
    int32_t& field = useSeat ? p->controllerSeat : p->userNumber;
    if (field == value) return;
    field = value;
    if (useSeat && value >= 0 && value < 4) {
        m_seats[static_cast<size_t>(value)] = n;
        NotifyMenuControllers();
    }
}

// Takes the value from every player that holds it, not just the first. With pending set, the seat
// is marked SEAT_RELEASED instead of SEAT_NONE, so the callback can tell the two apart. The
// callback runs even if no player held the seat.
void CPlayerSlots::ReleasePlayerSeat(int32_t value, bool useSeat, bool pending)
{
    for (auto& p : m_players) {
        if (!p) continue;
        int32_t& field = useSeat ? p->controllerSeat : p->userNumber;
        if (field == value) field = -1;
    }
    if (useSeat && value >= 0 && value < 4) {
        m_seats[static_cast<size_t>(value)] = pending ? SEAT_RELEASED : SEAT_NONE;
        NotifyMenuControllers();
    }
}

void CPlayerSlots::NotifyMenuControllers()
{
    if (hooks.menuControllers) hooks.menuControllers(m_seats);
}

void CPlayerSlots::SetMenuControllerCallback(std::function<void(const std::array<int32_t, 4>&)> callback)
{
    hooks.menuControllers = std::move(callback);
}

void CPlayerSlots::SavePendingSeats()
{
    m_pendingSeats = m_seats;
    m_pending = true;
}

// Puts back the seats SavePendingSeats copied, once per copy. Entries that name no slot are
// skipped, as are players already in their seat. The callback runs after each seat, so it can see
// a table that is only partly restored.
void CPlayerSlots::ActivatePendingPlayer()
{
    if (!m_pending) return;
    for (int32_t s = 0; s < 4; ++s) {
        const int32_t i = m_pendingSeats[static_cast<size_t>(s)];
        Player* p = GetPlayer(i);
        if (!p || p->controllerSeat == s) continue;
        p->controllerSeat = s;
        m_seats[static_cast<size_t>(s)] = i;
        NotifyMenuControllers();
    }
    m_pendingSeats.fill(SEAT_RELEASED);
    m_pending = false;
}

void CPlayerSlots::LoadStats(Player& player)
{
    const int32_t i = player.slotIndex;
    qv_DebugPrintf("Player::LoadStats for player %d", i);
    SaveSlot slot;
    // Save slot 0 of a player holds the statistics as consecutive little-endian 32-bit words.
    if (!InRange(i) || !m_saves.GetSaveSlot(i, 0, slot)) {
        qv_DebugPrintf("ERROR: Couldn't load stats data");
        // A profile that never saved its statistics starts them at the current version: saved
        // without it, they would be reset at the next load.
        player.stats.assign(static_cast<size_t>(player.statCount), 0);
        player.stats[0] = m_config.statVersion;
        return;
    }
    // With 51 statistics the limit is 204 bytes: a slot of 240 is cut to 204, in the store and in
    // the local copy alike.
    const int32_t bytes = player.statCount * 4;
    if (slot.size > bytes) {
        m_saves.TruncateSlot(i, 0, bytes);
        slot.size = bytes;
    }
    player.stats.assign(static_cast<size_t>(player.statCount), 0);
    // Bounded by both the stated size and the bytes really present, with a negative size taken as
    // 0. The division drops a partial word: 10 bytes give 2 entries, and the rest stay zero.
    const size_t have = std::min(static_cast<size_t>(std::max(slot.size, 0)), slot.data.size()) / 4;
    for (size_t k = 0; k < have; ++k) player.stats[k] = static_cast<int32_t>(qv_Player_ReadU32(slot.data.data() + 4 * k));
    // Counters of another version are discarded, not converted; only the new version number is
    // kept.
    if (player.stats[0] != m_config.statVersion) {
        qv_DebugPrintf("Stats version changed: Loaded v%d, Current v%d.  Resetting stats", player.stats[0], m_config.statVersion);
        std::fill(player.stats.begin(), player.stats.end(), 0);
        player.stats[0] = m_config.statVersion;
    }
}

void CPlayerSlots::SaveStats(Player& player)
{
    if (player.transient) return;
    qv_DebugPrintf("Player::SaveStats for player %d", player.slotIndex);
    // Sized by statCount and zero-filled, so entries missing from a shorter stats vector are
    // stored as 0.
    std::vector<uint8_t> bytes(static_cast<size_t>(player.statCount) * 4);
    for (size_t k = 0; k < player.stats.size() && 4 * k < bytes.size(); ++k)
        qv_Player_WriteU32(bytes.data() + 4 * k, static_cast<uint32_t>(player.stats[k]));
    if (!m_saves.Save(player.slotIndex, {static_cast<uint32_t>(bytes.size()), bytes.data()}, 0, true))
        qv_DebugPrintf("ERROR: Couldn't save stats data");
}

// Every refusal comes before the first write to the player, so false leaves the slot as it was. On
// success nothing is on disk yet: settingsChanged makes a later SaveChangedProfiles write the
// files.
bool CPlayerSlots::CreatePlayerProfile(std::u16string_view name, Player& player)
{
    if (m_files.GetProfileCount() >= PROFILE_LIST_MAX) return false;
    // Cut to 63 units, what SetDisplayName keeps, so that the folder name and the display name
    // come from the same text.
    const std::u16string kept(name.substr(0, std::min<size_t>(name.size(), PLAYER_NAME_UNITS - 1)));
    const std::string folder = CProfileFiles::SafeFolderName(kept);
    // A second profile of the same name would share the first one's folder and overwrite it.
    for (const ProfileListEntry& entry : m_files.List())
        if (entry.name == folder && folder != m_replacingRefused) return false;
    // Also catches a profile on disk that the list does not know, and applies even when a refused
    // profile is replaced. The error_code form of exists answers false instead of throwing when
    // the path cannot be examined.
    std::error_code code;
    if (!m_files.Folder().empty() && std::filesystem::exists(m_files.GetProfileFolderPath(folder) + folder + ".profile", code))
        return false;
    // A refused profile of this name is kept aside in that folder: a new profile takes its name
    // only when the person chose to start one in its place (StartNewProfile).
    if (!m_files.Folder().empty() && folder != m_replacingRefused && !m_files.KeptAside(folder).empty()) {
        qv_Console_PrintLine("INFO: no new profile is made as %s: a refused profile of that name waits for the player's choice",
                             folder.c_str());
        return false;
    }
    player.SetDisplayName(kept);
    player.fileName = folder;
    player.settings.fill(0);
    player.achievements.fill(0);
    player.loaded = true;
    player.signedIn = true;
    // Written on the next pass, so that a profile made in one run is there in the next.
    player.settingsChanged = true;
    player.cloud = false;
    player.notice = Player::Notice::NONE;
    // The folder may be listed already (only its refused copy in it).
    int32_t listed = -1;
    for (size_t i = 0; i < m_files.List().size(); ++i)
        if (m_files.List()[i].name == folder) listed = static_cast<int32_t>(i);
    if (listed < 0) {
        m_files.AppendToList(folder);
        listed = m_files.GetProfileCount() - 1;
    }
    player.listIndex = listed;
    return true;
}

Player* CPlayerSlots::StartNewProfile(int32_t n)
{
    Player* p = GetPlayer(n);
    if (!p) return nullptr;
    // In place of a refused profile: its folder's name (the display name was not read), else
    // the default name.
    const bool replacing = p->notice == Player::Notice::REFUSED && !p->loaded && !p->fileName.empty();
    const std::string folder = replacing ? p->fileName : std::string();
    const std::u16string name = replacing ? qv_WStrToUtf16(qv_Utf8ToWStr(folder)) : std::u16string(PROFILE_NEW_NAME);
    // Lifts the list check and the kept-aside check in CreatePlayerProfile for this one name. It
    // is cleared right after the call, on failure too, so that a later creation meets the full
    // checks.
    m_replacingRefused = folder.empty() ? CProfileFiles::SafeFolderName(name) : folder;
    const bool made = CreatePlayerProfile(name, *p);
    m_replacingRefused.clear();
    if (!made) return nullptr;
    // CreatePlayerProfile derives the folder from the name through SafeFolderName; the refused
    // profile's exact folder name is put back here.
    if (!folder.empty()) p->fileName = folder;
    AfterRead(n);
    p->loaded = true;
    // User number 0 and seat 0 are given only while no player holds them, so a primary player
    // already present is not displaced.
    if (FindPlayerSlot(0, false) == nullptr) AssignPlayerSeat(n, 0, false);
    if (FindPlayerSlot(0, true) == nullptr) AssignPlayerSeat(n, 0, true);
    qv_Console_PrintLine("INFO: a new profile %s was started; the refused one stays where it was kept", p->fileName.c_str());
    return p;
}

// Unlike StartNewProfile this does not run AfterRead, so the slot's options and statistics stay as
// they were.
Player* CPlayerSlots::CreatePlayerProfileInSlot(int32_t n, std::u16string_view name)
{
    Player* p = GetPlayer(n);
    if (!p || !CreatePlayerProfile(name, *p)) return nullptr;
    return p;
}

bool CPlayerSlots::CreateDefaultProfile()
{
    if (m_files.GetProfileCount() >= PROFILE_LIST_MAX) return false;
    int32_t index = -1;
    // The shift binds before the mask, so this tests bits 8 to 15: flags of 0x0100 take the seat 1
    // path, 0x00FF the active player. An empty seat 1 falls back to the first player that still
    // has the default name.
    if ((m_config.flags >> 8 & 0xFFu) != 0) {
        index = m_seats[1];
        if (index == SEAT_NONE) {
            for (const auto& p : m_players)
                if (p && p->IsDefaultName()) {
                    index = p->slotIndex;
                    break;
                }
            if (index == SEAT_NONE) return false;
        }
    } else {
        index = m_active;
    }
    Player* p = GetPlayer(index);
    if (!p) return false;
    // The new profile is not written yet when LoadPlayerSlotProfile tries to read it, so loaded is
    // set again afterwards whatever the read made of it.
    if (CreatePlayerProfile(PROFILE_NEW_NAME, *p)) {
        LoadPlayerSlotProfile(index);
        p->loaded = true;
    }
    return true;
}

// The slot number must be valid, as the player is dereferenced unchecked. The save slots are
// cleared first, so that options and statistics are not restored from the slot's previous profile.
// A createUserOptions hook takes over the whole default step, restoring included.
void CPlayerSlots::AfterRead(int32_t n)
{
    m_saves.ClearPlayer(n);
    Player& p = *GetPlayer(n);
    if (hooks.createUserOptions) {
        hooks.createUserOptions(*this, n);
    } else {
        p.options = std::make_unique<UserOptions>(&p);
        p.options->RestoreFromSaveSlots(m_saves, n);
    }
    if (hooks.applyVolumes) hooks.applyVolumes(n);
    LoadStats(p);
    if (hooks.syncAchievements) hooks.syncAchievements(n);
    // Values out of range were put right on reading: the person is told what was changed (a
    // notice of this read already waiting, a refusal or a backup, is the one said).
    if (p.loaded && p.options && !p.options->Repairs().empty() && !p.corrupt) {
        const std::vector<std::string>& repairs = p.options->Repairs();
        std::string said;
        // Five repairs read as the first three joined by semicolons, then "; and 2 more".
        constexpr size_t kSaid = 3;
        for (size_t i = 0; i < repairs.size() && i < kSaid; ++i) said += (i ? "; " : "") + repairs[i];
        if (repairs.size() > kSaid) said += "; and " + std::to_string(repairs.size() - kSaid) + " more";
        p.notice = Player::Notice::REPAIRED;
        p.noticeReason = said;
        p.noticeFile = m_files.ProfilePath(p.fileName);
        p.corrupt = true;
    }
}

// True says only that the slot exists, whatever the read gave; LoadPlayerSlotListedProfile is the
// one that returns the read's result.
bool CPlayerSlots::LoadPlayerSlotProfile(int32_t n)
{
    Player* p = GetPlayer(n);
    if (!p) return false;
    m_files.ReadPlayerProfile(*p);
    AfterRead(n);
    return true;
}

bool CPlayerSlots::LoadPlayerSlotListedProfile(int32_t n, int32_t index)
{
    Player* p = GetPlayer(n);
    if (!p) return false;
    p->cloud = false;
    const bool read = m_files.ReadListedProfile(*p, index);
    // A read can answer false and still leave the player loaded. Then the slot is completed
    // through AfterRead as usual, and only the return value tells of the failure.
    if (!read && !p->loaded) {
        // Nothing was loaded: the slot holds no profile, so nothing may look as if it kept what
        // the person does (no options record for the deck editor to save into). The name the
        // refusal is about stays for its message and for a new profile in its place.
        if (index >= 0 && index < m_files.GetProfileCount()) {
            p->fileName = m_files.List()[static_cast<size_t>(index)].name;
            p->listIndex = index;
        }
        p->options.reset();
        m_saves.ClearPlayer(n);
        return false;
    }
    AfterRead(n);
    return read;
}

void CPlayerSlots::SaveProfileIfChanged(Player& player)
{
    if (!player.settingsChanged && !player.achievementsChanged) return;
    // A transient player's flags are dropped, or they would stay set with no write ever to clear
    // them.
    if (player.transient) {
        player.settingsChanged = player.achievementsChanged = false;
        return;
    }
    if (!player.loaded) return; // nothing of a refused profile is written over its files
    const double now = Now();
    // The wait applies only after a reported failure: one at 10.0 seconds holds back every pass
    // before 11.0. The first write after a success is never delayed.
    if (player.writeFailureReported && now < player.nextWriteAttempt) return;
    if (m_files.SavePlayerProfile(player)) {
        player.settingsChanged = player.achievementsChanged = false;
        player.writeFailureReported = false;
        return;
    }
    // The flags stay: the change is written as soon as the folder or disk allows it.
    player.nextWriteAttempt = now + kRetrySeconds;
    // One notice for each run of failures; a successful write clears the mark, so the next failure
    // is reported again.
    if (!player.writeFailureReported) {
        player.writeFailureReported = true;
        player.corrupt = true;
        player.notice = m_files.LastFailureUnwritable() ? Player::Notice::UNWRITABLE : Player::Notice::WRITE_FAILED;
        player.noticeFile = player.cloud ? CProfileFiles::CloudName(player) : m_files.ProfilePath(player.fileName);
        player.noticeReason = m_files.LastError();
    }
}

// Empty means that no failed write is outstanding. A failure without a recorded reason therefore
// gives "unknown", which cannot be mistaken for that. The first such slot in order is the one
// named.
std::string CPlayerSlots::UnsavedBecause() const
{
    for (const auto& slot : m_players) {
        if (!slot || !slot->loaded || slot->transient || !slot->writeFailureReported) continue;
        if (slot->settingsChanged || slot->achievementsChanged) return slot->noticeReason.empty() ? "unknown" : slot->noticeReason;
    }
    return {};
}

// Tries at once, without the wait that SaveProfileIfChanged keeps. True also covers a profile with
// nothing to write. A failure leaves the change flags set, moves the next automatic attempt a
// second on and refreshes the reason in this slot's notice, without queuing another.
bool CPlayerSlots::RetrySave(int32_t n)
{
    Player* p = GetPlayer(n);
    if (!p || !p->loaded || p->transient) return false;
    if (!p->settingsChanged && !p->achievementsChanged) return true;
    if (m_files.SavePlayerProfile(*p)) {
        p->settingsChanged = p->achievementsChanged = false;
        p->writeFailureReported = false;
        return true;
    }
    p->nextWriteAttempt = Now() + kRetrySeconds;
    p->noticeReason = m_files.LastError();
    if (m_notice.slot == n) m_notice.reason = p->noticeReason;
    return false;
}

// REFUSED and NONE both fall to the default key, so a notice always has a text.
const char* qv_PlayerSlots_NoticeKey(Player::Notice notice)
{
    switch (notice) {
    case Player::Notice::BACKUP_LOADED: return "UI_SAVEGAME_BACKUP_LOADED";
    case Player::Notice::WRITE_FAILED: return "UI_SAVEGAME_WRITE_FAILED";
    case Player::Notice::UNWRITABLE: return "UI_SAVEGAME_UNWRITABLE";
    case Player::Notice::REPAIRED: return "UI_SAVEGAME_REPAIRED";
    default: return "UI_SAVEGAME_CORRUPT";
    }
}

void CPlayerSlots::SaveChangedProfiles()
{
    // Options go into the save slots before the loop that writes the profiles, so the same pass
    // can carry them to disk.
    if (m_saveRequests[1]) {
        m_saveRequests[1] = false;
        for (auto& slot : m_players) {
            if (!slot || !slot->loaded || slot->transient || !slot->options) continue;
            if (!slot->options->SaveToSaveSlots(m_saves, slot->slotIndex, true))
                qv_Console_PrintLine("ERROR: the options of player %d could not be put into the profile", static_cast<int>(slot->slotIndex));
        }
    }
    for (auto& slot : m_players) {
        if (!slot) continue;
        Player& p = *slot;
        // While the hook suppresses statistics the flag stays set, and a pass after that saves
        // them. Saving comes before SaveProfileIfChanged so that the write can include them.
        if (p.statisticsChanged && !(hooks.statisticsSuppressed && hooks.statisticsSuppressed())) {
            SaveStats(p);
            p.statisticsChanged = false;
        }
        SaveProfileIfChanged(p);
        // Tested after the save, so a write that failed just now is reported in this pass. The
        // flag is cleared first, so each notice is raised once.
        if (p.corrupt) {
            p.corrupt = false;
            m_notice = {p.slotIndex, p.notice, qv_PlayerSlots_NoticeKey(p.notice), p.noticeFile, p.noticeReason};
            m_noticeOpen = true;
            if (hooks.showErrorMessage) hooks.showErrorMessage(m_notice.key);
            else qv_Console_PrintLine("WARNING: %s (%s) is not shown: no message hook", m_notice.key, m_notice.reason.c_str());
        }
    }
    if (!m_saveRequests[0]) return;
    // A write that failed is tried again by a later pass: the save stays pending until then.
    m_saveRequests[0] = std::any_of(m_players.begin(), m_players.end(), [](const auto& p) {
        // Takes the same players SaveProfileIfChanged would write. A refused or transient profile
        // is left out, since its flags could otherwise hold the request open with no write to end
        // it.
        return p && p->loaded && !p->transient && (p->settingsChanged || p->achievementsChanged);
    });
}
