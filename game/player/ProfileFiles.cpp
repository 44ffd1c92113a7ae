#include "game/player/ProfileFiles.h"

#include "game/player/SaveGameManager.h"
#include "game/player/UserOptions.h"

#include "engine/storefront/SteamStorage.h"
#include "engine/system/Console.h"
#include "engine/system/Hash.h"
#include "engine/system/UserFolders.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

ProfileWriteHook g_writeHook = nullptr;
ProfileFreeSpaceHook g_freeSpaceHook = nullptr;

// Room left beside a new profile for the folder's own bookkeeping.
constexpr size_t kSpareBytes = 4096;

// The bytes an unprivileged writer may still use in a folder; -1 when the system cannot say.
int64_t FreeBytes(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

constexpr size_t kNameBytes = 64;
constexpr size_t kSettingsAt = 64;
constexpr size_t kAchievementsAt = kSettingsAt + PLAYER_SETTINGS_SIZE;
constexpr size_t kProgressAt = kAchievementsAt + PLAYER_ACHIEVEMENTS_SIZE;
static_assert(kProgressAt + PLAYER_PROGRESS_SIZE == PROFILE_PAYLOAD_SIZE);
static_assert(PLAYER_SETTINGS_SIZE + PLAYER_ACHIEVEMENTS_SIZE + PLAYER_PROGRESS_SIZE == PROFILE_CLOUD_SIZE);

std::string Errno(int code) { return std::strerror(code); }

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const long wrote = g_writeHook ? g_writeHook(fd, data, size) : static_cast<long>(::write(fd, data, size));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;
            return false;
        }
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// Replaces path with bytes through a synced temporary. With a backup name, the file being
// replaced becomes that backup: a hard link taken before the rename, moved into place after it,
// so the previous profile is never without a name. A failure leaves path and backup as they were.
bool ReplaceFile(const std::string& path, const uint8_t* bytes, size_t size, const std::string& backup, std::string& why)
{
    const std::string temporary = path + ".tmp";
    // A save that cannot fit says so before it touches anything: the temporary is the one new
    // copy it needs (the backup is a link, and the old backup goes only once the new file is in).
    const std::string folder = fs::path(path).parent_path().string();
    const int64_t room = g_freeSpaceHook ? g_freeSpaceHook(folder.c_str()) : FreeBytes(folder);
    if (room >= 0 && static_cast<uint64_t>(room) < size + kSpareBytes) {
        errno = ENOSPC;
        why = "not enough room on the disk: " + std::to_string(room) + " bytes free, " + std::to_string(size + kSpareBytes) +
              " needed";
        return false;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + temporary + ": " + Errno(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes, size);
    int error = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        why = "cannot write " + temporary + ": " + Errno(error);
        return false;
    }
    std::string held;
    if (!backup.empty()) {
        held = backup + ".tmp";
        ::unlink(held.c_str());
        if (::link(path.c_str(), held.c_str()) != 0) held.clear();
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        if (!held.empty()) ::unlink(held.c_str());
        why = "cannot replace " + path + ": " + Errno(error);
        return false;
    }
    if (!held.empty() && ::rename(held.c_str(), backup.c_str()) != 0) {
        qv_Console_PrintLine("WARNING: the backup %s could not be kept: %s", backup.c_str(), Errno(errno).c_str());
        ::unlink(held.c_str());
    }
    // The folder is not synced: a rename lost to a crash leaves the previous profile, whole.
    return true;
}

// The whole file, up to limit bytes (one more tells a longer file); false when it cannot be read.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out, size_t limit, std::string& why)
{
    out.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = Errno(errno);
        return false;
    }
    out.resize(limit + 1);
    const size_t got = std::fread(out.data(), 1, out.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = "read error";
        return false;
    }
    out.resize(got);
    return true;
}

bool HostExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string UtcStamp(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

bool KeptCharacter(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
    if (c == U' ' || c == U'-' || c == U'_' || c == U'.') return true;
    if (c < 0xA0 || c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    // Letters of other scripts are kept; invisible marks and direction overrides, which would
    // make two folders look alike, are not.
    if ((c >= 0x2000 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF) || c == 0x00AD) return false;
    return true;
}

// What a whole file holds must read whole too: a checksum only says the bytes are the ones
// written. The save slots packed into the settings must unpack within their blobs, and once the
// options have been saved their block and the progress block must carry their valid marks. A
// file that fails is refused like a damaged one: loading it would put defaults in place of what
// it keeps, and the next save would write them over it.
bool CheckContent(const uint8_t* settings, const uint8_t* progress, std::string& why)
{
    uint32_t total = 0;
    std::array<SaveSlot, SAVE_SLOT_COUNT> slots;
    std::string reason;
    const CSaveGameManager::Unpacked unpacked = CSaveGameManager::UnpackSettings(settings, total, slots, reason);
    if (unpacked == CSaveGameManager::Unpacked::DAMAGED) {
        why = "its save slots cannot be read: " + reason;
        return false;
    }
    if (unpacked == CSaveGameManager::Unpacked::EMPTY || slots[1].size == 0) return true;
    if (slots[1].size != static_cast<int32_t>(OPTIONS_BLOCK_SIZE)) {
        why = "its options slot holds " + std::to_string(slots[1].size) + " bytes, not " + std::to_string(OPTIONS_BLOCK_SIZE);
        return false;
    }
    if (slots[1].data[OptionsAt::VALID] != 1) {
        why = "its options block is not marked valid";
        return false;
    }
    if (progress[0] != 1) {
        why = "its progress block is not marked valid";
        return false;
    }
    return true;
}

} // namespace

void qv_Profile_SetWriteHook(ProfileWriteHook hook) { g_writeHook = hook; }
void qv_Profile_SetFreeSpaceHook(ProfileFreeSpaceHook hook) { g_freeSpaceHook = hook; }

bool CProfileFiles::Stamp(const std::string& path, FileStamp& out)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    out.inode = static_cast<uint64_t>(info.st_ino);
    out.timeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    out.size = static_cast<int64_t>(info.st_size);
    return true;
}

void CProfileFiles::NoteGood(const std::string& path)
{
    FileStamp stamp;
    if (Stamp(path, stamp)) m_known[path] = stamp;
    else m_known.erase(path);
}

bool CProfileFiles::KnownGood(const std::string& path) const
{
    const auto it = m_known.find(path);
    FileStamp stamp;
    return it != m_known.end() && Stamp(path, stamp) && stamp == it->second;
}

CProfileFiles::CProfileFiles(std::string folder) : m_folder(std::move(folder)), m_folderFromEnvironment(m_folder.empty())
{
    utcSeconds = [] { return static_cast<int64_t>(std::time(nullptr)); };
}

const std::string& CProfileFiles::FindProfilesFolder()
{
    if (m_folderFromEnvironment) {
        const std::string data = qv_UserFolder_Data();
        m_folder = data.empty() ? std::string() : (fs::path(data) / "profiles").string();
    }
    if (!m_folder.empty()) {
        std::string error;
        if (!qv_UserFolder_Make(m_folder, error)) qv_Console_PrintLine("ERROR: profiles folder: %s", error.c_str());
    }
    return m_folder;
}

std::string CProfileFiles::GetProfileFolderPath(const std::string& name) const { return m_folder + "/" + name + "/"; }

std::string CProfileFiles::ProfilePath(const std::string& name) const { return GetProfileFolderPath(name) + name + ".profile"; }

int32_t CProfileFiles::EnumerateProfiles()
{
    m_list.clear();
    std::error_code code;
    std::vector<std::string> names;
    for (fs::directory_iterator it(m_folder, code), end; !code && it != end; it.increment(code)) {
        if (!it->is_directory(code)) continue;
        names.push_back(it->path().filename().string());
    }
    // The system lists in no fixed order: name order keeps the list the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (m_list.size() >= static_cast<size_t>(PROFILE_LIST_MAX)) break;
        CleanStrayTemporaries(name);
        const std::string path = ProfilePath(name);
        const bool profile = HostExists(path);
        // A folder with only a refused profile kept aside is listed too: loading it says so.
        if (!profile && !HostExists(path + ".bak") && KeptAside(name).empty()) continue;
        ProfileListEntry entry;
        entry.name = name;
        struct stat info {};
        if (::stat((profile ? path : path + ".bak").c_str(), &info) == 0) entry.writeTime = info.st_mtime;
        m_list.push_back(entry);
    }
    qv_Console_PrintLine("INFO: %d profiles found.", static_cast<int>(m_list.size()));
    return static_cast<int32_t>(m_list.size());
}

std::vector<std::string> CProfileFiles::KeptAside(const std::string& name) const
{
    std::vector<std::string> kept;
    const std::string prefix = name + ".profile.corrupt-";
    std::error_code code;
    for (fs::directory_iterator it(m_folder + "/" + name, code), end; !code && it != end; it.increment(code)) {
        const std::string file = it->path().filename().string();
        if (file.compare(0, prefix.size(), prefix) == 0) kept.push_back(it->path().string());
    }
    // The names carry their UTC time: name order is time order, the newest last.
    std::sort(kept.begin(), kept.end());
    return kept;
}

void CProfileFiles::CleanStrayTemporaries(const std::string& name)
{
    const std::string path = ProfilePath(name);
    // A save killed before its rename leaves its temporary; the profile beside it is whole.
    const std::string temporary = path + ".tmp";
    if (HostExists(temporary) && ::unlink(temporary.c_str()) == 0)
        qv_Console_PrintLine("INFO: removed %s, left by a save that did not finish", temporary.c_str());
    // A save killed between the backup's link and its rename leaves the link. Before the
    // profile's rename it is the profile itself (the same file); after it, it is the previous
    // profile, newer than the backup it was on its way to replace.
    const std::string held = path + ".bak.tmp";
    if (!HostExists(held)) return;
    struct stat heldInfo {
    }, profileInfo{};
    const bool same = ::stat(held.c_str(), &heldInfo) == 0 && ::stat(path.c_str(), &profileInfo) == 0 &&
                      heldInfo.st_ino == profileInfo.st_ino && heldInfo.st_dev == profileInfo.st_dev;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!same && ReadHostFile(held, bytes, PROFILE_FILE_SIZE, why) && CheckLocalImage(bytes, why) &&
        ::rename(held.c_str(), (path + ".bak").c_str()) == 0) {
        qv_Console_PrintLine("INFO: %s, left by a save that did not finish, is the backup now", held.c_str());
        return;
    }
    if (::unlink(held.c_str()) == 0) qv_Console_PrintLine("INFO: removed %s, left by a save that did not finish", held.c_str());
}

bool CProfileFiles::AppendToList(const std::string& name)
{
    if (m_list.size() >= static_cast<size_t>(PROFILE_LIST_MAX)) return false;
    m_list.push_back({name, 0});
    return true;
}

std::string CProfileFiles::SafeFolderName(std::u16string_view name)
{
    const std::wstring wide = qv_Utf16ToWStr(name);
    std::string out;
    bool changed = false;
    for (wchar_t w : wide) {
        char32_t c = static_cast<char32_t>(w);
        if (!KeptCharacter(c) || (out.empty() && c == U'.')) {
            c = U'_';
            changed = true;
        }
        char bytes[4];
        const size_t n = qv_Utf8Encode(c, bytes);
        if (out.size() + n > PROFILE_FOLDER_NAME_MAX) {
            changed = true;
            break;
        }
        out.append(bytes, n);
    }
    if (out.empty()) {
        out = "_";
        changed = true;
    }
    if (changed) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(qv_HashWide(name)));
        out += suffix;
    }
    return out;
}

std::vector<uint8_t> CProfileFiles::BuildLocalImage(const Player& player)
{
    std::vector<uint8_t> image(PROFILE_FILE_SIZE, 0);
    uint8_t* payload = image.data() + 8;
    for (size_t i = 0; i < kNameBytes / 2; ++i) qv_Player_WriteU16(payload + 2 * i, player.displayName[i]);
    std::copy(player.settings.begin(), player.settings.end(), payload + kSettingsAt);
    std::copy(player.achievements.begin(), player.achievements.end(), payload + kAchievementsAt);
    std::copy_n(player.progress.begin(), std::min(player.progress.size(), PLAYER_PROGRESS_SIZE), payload + kProgressAt);
    qv_Player_WriteU32(image.data(), static_cast<uint32_t>(PROFILE_PAYLOAD_SIZE));
    qv_Player_WriteU32(image.data() + 4, qv_Fnv1a_32(payload, PROFILE_PAYLOAD_SIZE));
    return image;
}

bool CProfileFiles::CheckLocalImage(const std::vector<uint8_t>& bytes, std::string& why)
{
    if (bytes.size() < 8) {
        why = "the file holds " + std::to_string(bytes.size()) + " bytes, too short for its header";
        return false;
    }
    const uint32_t size = qv_Player_ReadU32(bytes.data());
    if (size != PROFILE_PAYLOAD_SIZE) {
        why = "the size header says " + std::to_string(size) + ", not " + std::to_string(PROFILE_PAYLOAD_SIZE);
        return false;
    }
    if (bytes.size() != PROFILE_FILE_SIZE) {
        why = "the file holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(PROFILE_FILE_SIZE);
        return false;
    }
    const uint32_t stored = qv_Player_ReadU32(bytes.data() + 4);
    const uint32_t actual = qv_Fnv1a_32(bytes.data() + 8, PROFILE_PAYLOAD_SIZE);
    if (stored != actual) {
        char text[96];
        std::snprintf(text, sizeof text, "the checksum is %08x, the payload's is %08x", stored, actual);
        why = text;
        return false;
    }
    return CheckContent(bytes.data() + 8 + kSettingsAt, bytes.data() + 8 + kProgressAt, why);
}

void CProfileFiles::ApplyLocalImage(const std::vector<uint8_t>& bytes, Player& player)
{
    const uint8_t* payload = bytes.data() + 8;
    // The file keeps 32 units of the name: the rest is cleared, so the name ends there.
    player.displayName.fill(0);
    for (size_t i = 0; i < kNameBytes / 2; ++i) player.displayName[i] = qv_Player_ReadU16(payload + 2 * i);
    std::copy_n(payload + kSettingsAt, PLAYER_SETTINGS_SIZE, player.settings.begin());
    std::copy_n(payload + kAchievementsAt, PLAYER_ACHIEVEMENTS_SIZE, player.achievements.begin());
    player.progress.assign(payload + kProgressAt, payload + kProgressAt + PLAYER_PROGRESS_SIZE);
    player.ClearAchievementReservedBytes();
    player.loaded = true;
}

bool CProfileFiles::WriteProfileFile(Player& player)
{
    m_lastError.clear();
    m_lastUnwritable = false;
    if (player.fileName.empty()) {
        m_lastError = "the profile has no file name";
        return false;
    }
    std::string error;
    if (FindProfilesFolder().empty() || !qv_UserFolder_Make(GetProfileFolderPath(player.fileName), error)) {
        // Without its folder no save of this profile can be made, now or later in the run.
        m_lastUnwritable = true;
        m_lastError = m_folder.empty() ? std::string("there is no folder for profiles (no home folder)") : error;
        if (!player.writeFailureReported)
            qv_Console_PrintLine("ERROR: cannot save the profile %s: %s", player.fileName.c_str(), m_lastError.c_str());
        return false;
    }
    const std::string path = ProfilePath(player.fileName);
    // Only a good profile becomes the backup: a damaged one must not push out the last good copy.
    std::vector<uint8_t> current;
    std::string why;
    const bool keep =
        KnownGood(path) || (ReadHostFile(path, current, PROFILE_FILE_SIZE, why) && CheckLocalImage(current, why));
    const std::vector<uint8_t> image = BuildLocalImage(player);
    if (!ReplaceFile(path, image.data(), image.size(), keep ? path + ".bak" : std::string(), why)) {
        m_lastError = why;
        if (!player.writeFailureReported)
            qv_Console_PrintLine("ERROR: cannot save the profile %s: %s", path.c_str(), why.c_str());
        return false;
    }
    NoteGood(path);
    return true;
}

bool CProfileFiles::ReadProfileFile(Player& player)
{
    const int32_t last = GetProfileCount() - 1;
    if (last < 0) return false;
    return ReadListedProfile(player, last);
}

bool CProfileFiles::ReadListedProfile(Player& player, int32_t index)
{
    if (index < 0 || index >= GetProfileCount()) return false;
    const std::string name = m_list[static_cast<size_t>(index)].name;
    if (!LoadLocal(player, name)) return false;
    player.listIndex = index;
    player.fileName = name;
    return true;
}

bool CProfileFiles::LoadLocal(Player& player, const std::string& name)
{
    const std::string path = ProfilePath(name);
    const std::string backup = path + ".bak";
    std::vector<uint8_t> bytes;
    std::string why;
    if (!HostExists(path) && !HostExists(backup)) {
        // Only a copy kept aside by an earlier refusal: the person has not chosen yet what comes
        // in its place, so the refusal is said again rather than a new profile made quietly.
        const std::vector<std::string> kept = KeptAside(name);
        if (!kept.empty()) {
            qv_Console_PrintLine("ERROR: the profile %s was refused before; kept as %s", path.c_str(), kept.back().c_str());
            player.corrupt = true;
            player.notice = Player::Notice::REFUSED;
            player.noticeFile = kept.back();
            player.noticeReason = "it was refused when it was last loaded";
        }
        // Neither file otherwise: a profile made in this run and not written yet.
        return false;
    }
    if (HostExists(path)) {
        if (ReadHostFile(path, bytes, PROFILE_FILE_SIZE, why) && CheckLocalImage(bytes, why)) {
            ApplyLocalImage(bytes, player);
            NoteGood(path);
            return true;
        }
        // Refused: kept aside under its own name for the player, never overwritten.
        std::string kept = path + ".corrupt-" + UtcStamp(utcSeconds());
        for (int n = 2; HostExists(kept); ++n) kept = path + ".corrupt-" + UtcStamp(utcSeconds()) + "-" + std::to_string(n);
        if (::rename(path.c_str(), kept.c_str()) != 0) kept = path;
        qv_Console_PrintLine("ERROR: the profile %s is damaged (%s); kept as %s", path.c_str(), why.c_str(), kept.c_str());
        player.noticeFile = kept;
    } else {
        qv_Console_PrintLine("ERROR: the profile %s is missing", path.c_str());
        why = "the file is missing";
        player.noticeFile = path;
    }
    player.corrupt = true;
    player.notice = Player::Notice::REFUSED;
    player.noticeReason = why;
    if (!HostExists(backup)) {
        qv_Console_PrintLine("ERROR: the profile %s has no backup", path.c_str());
        return false;
    }
    std::string backupWhy;
    if (!ReadHostFile(backup, bytes, PROFILE_FILE_SIZE, backupWhy) || !CheckLocalImage(bytes, backupWhy)) {
        qv_Console_PrintLine("ERROR: the backup %s is damaged too (%s)", backup.c_str(), backupWhy.c_str());
        player.noticeReason = why + "; its backup too: " + backupWhy;
        return false;
    }
    ApplyLocalImage(bytes, player);
    player.notice = Player::Notice::BACKUP_LOADED;
    qv_Console_PrintLine("INFO: the profile %s was loaded from its backup", path.c_str());
    if (ReplaceFile(path, bytes.data(), bytes.size(), std::string(), why))
        NoteGood(path);
    else
        qv_Console_PrintLine("ERROR: the backup could not be written back: %s", why.c_str());
    return true;
}

// ---- the cloud copy ------------------------------------------------------------------------------

std::vector<uint8_t> CProfileFiles::BuildCloudImage(const Player& player)
{
    std::vector<uint8_t> image(PROFILE_CLOUD_SIZE, 0);
    std::copy(player.settings.begin(), player.settings.end(), image.begin());
    std::copy(player.achievements.begin(), player.achievements.end(), image.begin() + PLAYER_SETTINGS_SIZE);
    std::copy_n(player.progress.begin(), std::min(player.progress.size(), PLAYER_PROGRESS_SIZE),
                image.begin() + PLAYER_SETTINGS_SIZE + PLAYER_ACHIEVEMENTS_SIZE);
    return image;
}

void CProfileFiles::ApplyCloudImage(const std::vector<uint8_t>& bytes, Player& player)
{
    std::copy_n(bytes.begin(), PLAYER_SETTINGS_SIZE, player.settings.begin());
    std::copy_n(bytes.begin() + PLAYER_SETTINGS_SIZE, PLAYER_ACHIEVEMENTS_SIZE, player.achievements.begin());
    const auto progress = bytes.begin() + PLAYER_SETTINGS_SIZE + PLAYER_ACHIEVEMENTS_SIZE;
    player.progress.assign(progress, progress + PLAYER_PROGRESS_SIZE);
    player.ClearAchievementReservedBytes();
    player.loaded = true;
}

std::string CProfileFiles::CloudName(const Player& player) { return std::to_string(player.cloudNumber) + ".profile"; }

bool CProfileFiles::WriteCloudBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    QV::IRemoteStorageFile* file = m_remote->OpenFile(name);
    if (!file) return false;
    const bool ok = file->Write(bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
    m_remote->CloseFile(file);
    return ok;
}

bool CProfileFiles::ReadCloudAny(const std::string& name, std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_remote || !m_remote->FileExists(name)) return false;
    QV::IRemoteStorageFile* file = m_remote->OpenFile(name);
    if (!file) return false;
    int32_t size = 0;
    file->GetSize(size);
    bool ok = size >= 0 && size <= static_cast<int32_t>(PROFILE_CLOUD_SIZE * 4);
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = size == 0 || file->Read(out.data(), size) == 0;
    }
    m_remote->CloseFile(file);
    if (!ok) out.clear();
    return ok;
}

bool CProfileFiles::ReadCloudFile(const Player& player, const std::string& name, size_t expected, std::vector<uint8_t>& out)
{
    out.clear();
    if (!player.cloud || !m_remote || !m_remote->FileExists(name)) return false;
    QV::IRemoteStorageFile* file = m_remote->OpenFile(name);
    if (!file) return false;
    int32_t size = 0;
    file->GetSize(size);
    bool ok = size >= 0 && static_cast<size_t>(size) == expected;
    if (ok) {
        out.resize(expected);
        ok = file->Read(out.data(), static_cast<int32_t>(expected)) == 0;
    }
    m_remote->CloseFile(file);
    if (!ok) out.clear();
    return ok;
}

bool CProfileFiles::ReadProfileHash(const Player& player, uint32_t& hash, const std::string& name)
{
    hash = 0;
    if (player.transient) return false;
    std::vector<uint8_t> bytes;
    if (!ReadCloudFile(player, name, 4, bytes)) return false;
    hash = qv_Player_ReadU32(bytes.data());
    return true;
}

bool CProfileFiles::WriteProfileHash(const Player& player, uint32_t hash, const std::string& name)
{
    if (player.transient || !player.cloud || !m_remote) return false;
    std::vector<uint8_t> bytes(4);
    qv_Player_WriteU32(bytes.data(), hash);
    return WriteCloudBytes(name, bytes);
}

bool CProfileFiles::WriteCloudProfile(Player& player)
{
    if (!m_remote || !player.cloud) return false;
    const std::string name = CloudName(player);
    const std::vector<uint8_t> image = BuildCloudImage(player);
    // The copy being replaced becomes the cloud backup when it checks against its hash.
    std::vector<uint8_t> current;
    uint32_t hash = 0;
    if (!player.cloudHashPending && ReadCloudFile(player, name, PROFILE_CLOUD_SIZE, current) &&
        ReadProfileHash(player, hash) && qv_Fnv1a_32(current.data(), current.size()) == hash) {
        if (WriteCloudBytes(name + ".bak", current)) WriteProfileHash(player, hash, "hash.bak");
    }
    m_lastError.clear();
    m_lastUnwritable = false;
    if (!WriteCloudBytes(name, image)) {
        m_lastError = "the storefront's cloud storage refused the profile";
        if (!player.writeFailureReported) qv_Console_PrintLine("ERROR: cannot save the cloud profile %s", name.c_str());
        return false;
    }
    // Until "hash.file" matches, the copy would be refused on the next read: the save stays pending.
    player.cloudHashPending = true;
    player.cloudHashValue = qv_Fnv1a_32(image.data(), image.size());
    if (!WriteProfileHash(player, player.cloudHashValue)) {
        m_lastError = "the storefront's cloud storage refused hash.file";
        if (!player.writeFailureReported) qv_Console_PrintLine("ERROR: cannot save hash.file for the cloud profile %s", name.c_str());
        return false;
    }
    player.cloudHashPending = false;
    return true;
}

bool CProfileFiles::ReadCloudProfile(Player& player)
{
    if (!m_remote || !player.cloud) return false;
    const std::string name = CloudName(player);
    if (!m_remote->FileExists(name)) return false; // a new account: nothing to refuse
    std::vector<uint8_t> bytes;
    uint32_t hash = 0;
    std::string why;
    if (!ReadCloudFile(player, name, PROFILE_CLOUD_SIZE, bytes))
        why = "it is not " + std::to_string(PROFILE_CLOUD_SIZE) + " bytes long";
    else if (!ReadProfileHash(player, hash))
        why = "hash.file is missing or not 4 bytes long";
    else if (qv_Fnv1a_32(bytes.data(), bytes.size()) != hash)
        why = "its checksum does not match hash.file";
    else
        CheckContent(bytes.data(), bytes.data() + PLAYER_SETTINGS_SIZE + PLAYER_ACHIEVEMENTS_SIZE, why);
    if (why.empty()) {
        ApplyCloudImage(bytes, player);
        return true;
    }
    std::vector<uint8_t> refused;
    if (ReadCloudAny(name, refused)) WriteCloudBytes(name + ".corrupt", refused);
    qv_Console_PrintLine("ERROR: the cloud profile %s is refused (%s); kept as %s.corrupt", name.c_str(), why.c_str(), name.c_str());
    player.corrupt = true;
    player.notice = Player::Notice::REFUSED;
    player.noticeFile = name + ".corrupt";
    player.noticeReason = why;
    std::string backupWhy;
    if (ReadCloudFile(player, name + ".bak", PROFILE_CLOUD_SIZE, bytes) && ReadProfileHash(player, hash, "hash.bak") &&
        qv_Fnv1a_32(bytes.data(), bytes.size()) == hash &&
        CheckContent(bytes.data(), bytes.data() + PLAYER_SETTINGS_SIZE + PLAYER_ACHIEVEMENTS_SIZE, backupWhy)) {
        ApplyCloudImage(bytes, player);
        player.notice = Player::Notice::BACKUP_LOADED;
        qv_Console_PrintLine("INFO: the cloud profile %s was loaded from its backup", name.c_str());
        return true;
    }
    qv_Console_PrintLine("ERROR: the cloud profile %s has no good backup", name.c_str());
    return false;
}

bool CProfileFiles::SavePlayerProfile(Player& player)
{
    if (player.transient) return true;
    return player.cloud ? WriteCloudProfile(player) : WriteProfileFile(player);
}

bool CProfileFiles::ReadPlayerProfile(Player& player)
{
    return player.cloud ? ReadCloudProfile(player) : ReadProfileFile(player);
}
