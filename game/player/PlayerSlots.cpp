#include "game/player/PlayerSlots.h"

#include "game/player/UserOptions.h"

#include "engine/system/Console.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

constexpr double kRetrySeconds = 1.0;

bool InRange(int32_t n) { return n >= 0 && n < PLAYER_SLOT_COUNT; }

} // namespace

CPlayerSlots::CPlayerSlots(std::string profilesFolder) : m_files(std::move(profilesFolder)) {}

CPlayerSlots::~CPlayerSlots() = default;

double CPlayerSlots::Now() const
{
    if (hooks.clock) return hooks.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CPlayerSlots::InitPlayerSlots(const ProfileConfig& config)
{
    m_config = config;
    std::array<Player*, 8> table = {};
    for (int32_t n = 0; n < PLAYER_SLOT_COUNT; ++n) {
        auto player = std::make_unique<Player>();
        player->slotIndex = n;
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
    std::fill(p->stats.begin(), p->stats.end(), 0);
    p->statCount = PLAYER_STAT_COUNT;
    p->stats.resize(static_cast<size_t>(p->statCount), 0);
    p->options.reset();
    p->userNumber = -1;
    p->controllerSeat = -1;
}

Player* CPlayerSlots::FindPlayerSlot(int32_t value, bool useSeat) const
{
    for (const auto& p : m_players)
        if (p && (useSeat ? p->controllerSeat : p->userNumber) == value) return p.get();
    return nullptr;
}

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
    if (!InRange(i) || !m_saves.GetSaveSlot(i, 0, slot)) {
        qv_DebugPrintf("ERROR: Couldn't load stats data");
        return;
    }
    const int32_t bytes = player.statCount * 4;
    if (slot.size > bytes) {
        m_saves.TruncateSlot(i, 0, bytes);
        slot.size = bytes;
    }
    player.stats.assign(static_cast<size_t>(player.statCount), 0);
    const size_t have = std::min(static_cast<size_t>(std::max(slot.size, 0)), slot.data.size()) / 4;
    for (size_t k = 0; k < have; ++k) player.stats[k] = static_cast<int32_t>(qv_Player_ReadU32(slot.data.data() + 4 * k));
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
    std::vector<uint8_t> bytes(static_cast<size_t>(player.statCount) * 4);
    for (size_t k = 0; k < player.stats.size() && 4 * k < bytes.size(); ++k)
        qv_Player_WriteU32(bytes.data() + 4 * k, static_cast<uint32_t>(player.stats[k]));
    if (!m_saves.Save(player.slotIndex, {static_cast<uint32_t>(bytes.size()), bytes.data()}, 0, true))
        qv_DebugPrintf("ERROR: Couldn't save stats data");
}

bool CPlayerSlots::CreatePlayerProfile(std::u16string_view name, Player& player)
{
    if (m_files.GetProfileCount() >= PROFILE_LIST_MAX) return false;
    const std::u16string kept(name.substr(0, std::min<size_t>(name.size(), PLAYER_NAME_UNITS - 1)));
    const std::string folder = CProfileFiles::SafeFolderName(kept);
    // A second profile of the same name would share the first one's folder and overwrite it.
    for (const ProfileListEntry& entry : m_files.List())
        if (entry.name == folder) return false;
    std::error_code code;
    if (!m_files.Folder().empty() && std::filesystem::exists(m_files.GetProfileFolderPath(folder) + folder + ".profile", code))
        return false;
    player.SetDisplayName(kept);
    player.fileName = folder;
    player.settings.fill(0);
    player.achievements.fill(0);
    player.loaded = true;
    player.signedIn = true;
    // Written on the next pass, so that a profile made in one run is there in the next.
    player.settingsChanged = true;
    player.cloud = false;
    m_files.AppendToList(folder);
    player.listIndex = m_files.GetProfileCount() - 1;
    return true;
}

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
    if (CreatePlayerProfile(PROFILE_NEW_NAME, *p)) {
        LoadPlayerSlotProfile(index);
        p->loaded = true;
    }
    return true;
}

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
}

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
    AfterRead(n);
    return read;
}

void CPlayerSlots::SaveProfileIfChanged(Player& player)
{
    if (!player.settingsChanged && !player.achievementsChanged) return;
    if (player.transient) {
        player.settingsChanged = player.achievementsChanged = false;
        return;
    }
    if (!player.loaded) return; // nothing of a refused profile is written over its files
    const double now = Now();
    if (player.writeFailureReported && now < player.nextWriteAttempt) return;
    if (m_files.SavePlayerProfile(player)) {
        player.settingsChanged = player.achievementsChanged = false;
        player.writeFailureReported = false;
        return;
    }
    // The flags stay: the change is written as soon as the folder or disk allows it.
    player.nextWriteAttempt = now + kRetrySeconds;
    if (!player.writeFailureReported) {
        player.writeFailureReported = true;
        player.corrupt = true;
    }
}

void CPlayerSlots::SaveChangedProfiles()
{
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
        if (p.statisticsChanged && !(hooks.statisticsSuppressed && hooks.statisticsSuppressed())) {
            SaveStats(p);
            p.statisticsChanged = false;
        }
        SaveProfileIfChanged(p);
        if (p.corrupt) {
            p.corrupt = false;
            if (hooks.showErrorMessage) hooks.showErrorMessage("UI_SAVEGAME_CORRUPT");
        }
    }
    if (!m_saveRequests[0]) return;
    // A write that failed is tried again by a later pass: the save stays pending until then.
    m_saveRequests[0] = std::any_of(m_players.begin(), m_players.end(), [](const auto& p) {
        return p && p->loaded && !p->transient && (p->settingsChanged || p->achievementsChanged);
    });
}
