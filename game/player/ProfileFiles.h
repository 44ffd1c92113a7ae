// The profile files: the profiles folder under the user's data folder and its listing, the
// local ".profile" file with its kept backup, and the cloud copy in the storefront's remote
// storage with its "hash.file".
//
// What a caller must know:
// - The profiles folder is "$XDG_DATA_HOME/Brannoc/profiles" (else ~/.local/share/...); each
//   profile has its own folder named by SafeFolderName of its display name, holding
//   "<folder>.profile" and, after the second save, "<folder>.profile.bak".
// - A local file is exactly 21630 bytes: u32 21622, the FNV-1a of the payload, the payload. A
//   file of another length, size header or checksum is refused, renamed to
//   "<name>.profile.corrupt-<UTC time>", and the backup loads in its place and is written back
//   as the profile. The player's corrupt flag and notice are set for the per-frame pass's
//   message. A file is also refused when what it holds does not read whole: save slots whose
//   lengths leave their blobs, an options slot of another size, a block without its valid mark.
// - A folder holding only a refused copy is still listed; loading it refuses again (the person
//   has not chosen what replaces it), and no new profile is made over it unless asked.
// - A save writes a temporary beside the profile, syncs it, keeps the previous good profile as
//   the backup (a hard link, so nothing is copied) and renames the temporary over the profile.
//   A failed save leaves the old profile and backup as they were.
// - The file layer's own writer matches names without regard to case; profile folders "Ash"
//   and "ash" are two players, so these files are written through the system's calls directly.
// - Everything runs on the main thread.
#pragma once

#include "game/player/Player.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace QV {
class IRemoteStorage;
}

constexpr size_t PROFILE_PAYLOAD_SIZE = 21622;
constexpr size_t PROFILE_FILE_SIZE = 21630;
constexpr size_t PROFILE_CLOUD_SIZE = 21558;
constexpr int32_t PROFILE_LIST_MAX = 8;
constexpr size_t PROFILE_FOLDER_NAME_MAX = 48; // bytes of kept name, before the hash suffix

struct ProfileListEntry {
    std::string name;
    int64_t writeTime = 0; // seconds since 1970 of the profile's last write, 0 when unknown
};

// Stands in for the system's write(2) in tests (a full disk); null restores it.
using ProfileWriteHook = long (*)(int fd, const void* data, size_t size);
void qv_Profile_SetWriteHook(ProfileWriteHook hook);
// Stands in for the free space of a folder in tests (-1: unknown); null restores the system's.
using ProfileFreeSpaceHook = int64_t (*)(const char* folder);
void qv_Profile_SetFreeSpaceHook(ProfileFreeSpaceHook hook);

class CProfileFiles {
public:
    // An empty folder means the user's data folder's "profiles".
    explicit CProfileFiles(std::string folder = {});

    // ---- folders and listing
    // Makes the profiles folder when missing; its path (empty when no data folder can be formed).
    const std::string& FindProfilesFolder();
    const std::string& Folder() const { return m_folder; }
    // The profile's own folder with a trailing "/" (the control bindings live there too).
    std::string GetProfileFolderPath(const std::string& name) const;
    std::string ProfilePath(const std::string& name) const;
    // Lists up to eight profile folders (in name order) holding a profile or only its backup.
    int32_t EnumerateProfiles();
    int32_t GetProfileCount() const { return static_cast<int32_t>(m_list.size()); }
    const std::vector<ProfileListEntry>& List() const { return m_list; }
    // False when eight are listed.
    bool AppendToList(const std::string& name);
    // The copies of a refused profile kept aside in its folder, oldest first.
    std::vector<std::string> KeptAside(const std::string& name) const;
    // What a save killed half-way leaves in a profile's folder: its temporary is removed, the
    // backup's link taken before the rename becomes the backup (when it is the previous profile)
    // or is removed. The listing does this for every folder it lists.
    void CleanStrayTemporaries(const std::string& name);
    void ClearList() { m_list.clear(); }

    // The folder name of a display name: its UTF-8 with only letters, digits, space, "-", "_"
    // and "." kept (others become "_", no leading dot, at most 48 bytes); when anything was
    // changed, "-" and the 8 hex digits of the FNV-1a of the UTF-16 name follow.
    static std::string SafeFolderName(std::u16string_view name);

    // ---- the local file
    static std::vector<uint8_t> BuildLocalImage(const Player& player);
    // Whether bytes are a whole local file; the reason when not.
    static bool CheckLocalImage(const std::vector<uint8_t>& bytes, std::string& why);
    // Copies a checked file's payload into the player (name, settings, achievements, progress).
    static void ApplyLocalImage(const std::vector<uint8_t>& bytes, Player& player);
    bool WriteProfileFile(Player& player);
    // Reads the last listed profile into the player (whichever slot it is).
    bool ReadProfileFile(Player& player);
    // Reads list entry index into the player.
    bool ReadListedProfile(Player& player, int32_t index);

    // ---- the cloud copy
    void SetRemoteStorage(QV::IRemoteStorage* storage) { m_remote = storage; }
    static std::vector<uint8_t> BuildCloudImage(const Player& player);
    static void ApplyCloudImage(const std::vector<uint8_t>& bytes, Player& player);
    static std::string CloudName(const Player& player);
    bool WriteCloudProfile(Player& player);
    bool ReadCloudProfile(Player& player);
    // A cloud file of exactly expected bytes; false when missing, of another size or short.
    bool ReadCloudFile(const Player& player, const std::string& name, size_t expected, std::vector<uint8_t>& out);
    // The checksum "hash.file" holds; false when unavailable.
    bool ReadProfileHash(const Player& player, uint32_t& hash, const std::string& name = "hash.file");
    bool WriteProfileHash(const Player& player, uint32_t hash, const std::string& name = "hash.file");

    // Either form by the player's kind; a transient player is never written.
    bool SavePlayerProfile(Player& player);
    // Why the last write failed, and whether it failed because nothing can be written where the
    // profile lives (no folder for it can be made).
    const std::string& LastError() const { return m_lastError; }
    bool LastFailureUnwritable() const { return m_lastUnwritable; }
    bool ReadPlayerProfile(Player& player);

    // The time corrupt copies are named by (seconds since 1970, UTC); tests fix it.
    std::function<int64_t()> utcSeconds;

private:
    bool LoadLocal(Player& player, const std::string& name);
    bool WriteCloudBytes(const std::string& name, const std::vector<uint8_t>& bytes);
    bool ReadCloudAny(const std::string& name, std::vector<uint8_t>& out);

    // The files this object wrote or loaded whole, by path: while one is unchanged on disk (the
    // same inode, time and size) it is known good without being read again before a save.
    struct FileStamp {
        uint64_t inode = 0;
        int64_t timeNs = 0;
        int64_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static bool Stamp(const std::string& path, FileStamp& out);
    void NoteGood(const std::string& path);
    bool KnownGood(const std::string& path) const;

    std::map<std::string, FileStamp> m_known;
    std::string m_lastError;
    bool m_lastUnwritable = false;
    std::string m_folder;
    bool m_folderFromEnvironment = false;
    std::vector<ProfileListEntry> m_list;
    QV::IRemoteStorage* m_remote = nullptr;
};
