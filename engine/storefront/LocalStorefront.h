// The local storefront: the back end that stands in for an online store on one machine. The
// user's identity (user id, persona name, application id) is read from "storefront.conf" in the
// user's configuration folder ($XDG_CONFIG_HOME/Brannoc), which is written with a fresh id the
// first time (with the application id STOREFRONT_LOCAL_APP_ID, unless BRANNOC_STOREFRONT_APP_ID
// gives another; that variable also overrides the file's "app_id"); users, friends, statistics, achievements, boards and their entries live in the
// SQLite database "storefront.db" of the data folder ($XDG_DATA_HOME/Brannoc), and cloud files
// in "cloud/<user id>/" beside it. BRANNOC_STOREFRONT_DIR, when set, holds all three instead
// (tests); BRANNOC_STOREFRONT_USER names another identity file in the configuration folder (a
// plain file name; its persona is the name without ".conf"), so several users of one machine
// share one store. Lobbies and peer-to-peer packets are LocalLobbies.h. Statements are prepared with bound parameters only; a store writes in one
// transaction. Board scores rank descending, ties by the earlier upload. Cloud names holding "/",
// "\\", "..", a NUL, a leading drive ("C:") or more than 260 characters are refused, and so is a
// link in the folder that leads out of it; names are matched without regard to case. Requests
// answer through the storefront queue. Used from the main thread and the storage thread under
// one lock. A store that SQLite cannot read (a damaged page, a file that is no database) is
// reported on the console with the file's name and SQLite's message, and every call answers
// with a failure from then on: the file is closed untouched, for the player to recover.
#pragma once

#include "engine/storefront/Storefront.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

namespace QV {

class LocalLobbies;

constexpr size_t STOREFRONT_CLOUD_NAME_MAX = 260;
// The application id of the local store: ours, small and standing for no product.
constexpr uint32_t STOREFRONT_LOCAL_APP_ID = 100;

// Whether a cloud file name is one the local store accepts.
bool qv_Storefront_CloudNameValid(const std::string& name);

class LocalStorefront : public IStorefrontBackend {
public:
    LocalStorefront();
    ~LocalStorefront() override;

    bool Start() override;
    void Stop() override;
    bool HasInterface(StorefrontInterface) override { return m_db != nullptr; }

    bool LoggedOn() override { return m_db != nullptr; }
    uint64_t UserId() override { return m_db ? m_user : 0; }
    std::string PersonaName() override { return m_persona; }
    std::string FriendPersonaName(uint64_t user) override;
    uint32_t AppId() override { return m_app; }
    void ShowOverlay(const std::string& page, bool webPage) override;

    bool RequestCurrentStats() override;
    bool GetAchievement(const std::string& name, bool& achieved) override;
    bool SetAchievement(const std::string& name) override;
    bool ClearAchievement(const std::string& name) override;
    bool SetStat(const std::string& name, int32_t value) override;
    bool GetStat(const std::string& name, int32_t& value) override;
    bool StoreStats() override;

    bool FindLeaderboard(const void* owner, const std::string& name, StorefrontFindDone done) override;
    bool DownloadEntries(const void* owner, uint64_t board, int request, int start, int end,
                         StorefrontDownloadDone done) override;
    bool UploadScore(const void* owner, uint64_t board, int method, int32_t score, const int32_t* details, int count,
                     StorefrontUploadDone done) override;
    int EntryCount(uint64_t board) override;

    int FileCount() override;
    bool FileNameAndSize(int index, std::string& name, int32_t& size) override;
    bool FileExists(const std::string& name) override;
    int32_t FileRead(const std::string& name, void* buffer, int32_t size) override;
    bool FileWrite(const std::string& name, const void* data, int32_t size) override;
    int32_t FileSize(const std::string& name) override;
    bool GetQuota(uint64_t& total, uint64_t& available) override;

    bool CreateLobby(int type, int maxMembers) override;
    bool JoinLobby(uint64_t lobby) override;
    void LeaveLobby(uint64_t lobby) override;
    bool RequestLobbyList(const std::vector<StorefrontLobbyFilter>& filters) override;
    uint64_t LobbyByIndex(int index) override;
    bool SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value) override;
    std::string LobbyData(uint64_t lobby, const std::string& key) override;
    bool SetLobbyJoinable(uint64_t lobby, bool joinable) override;
    bool SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server) override;
    bool LobbyGameServer(uint64_t lobby, uint32_t& ip, uint16_t& port, uint64_t& server) override;
    int LobbyMemberCount(uint64_t lobby) override;
    uint64_t LobbyMemberByIndex(uint64_t lobby, int index) override;
    uint64_t LobbyOwner(uint64_t lobby) override;
    bool InviteUserToLobby(uint64_t lobby, uint64_t user) override;
    std::vector<uint64_t> Friends() override;
    bool ListenForLobbyEvents() override; // opens the directory's socket (its endpoint registered)
    bool SendP2PPacket(uint64_t user, const void* data, uint32_t size, int channel) override;
    bool P2PPacketAvailable(uint32_t& size, int channel) override;
    bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t& size, uint64_t& user, int channel) override;
    bool AcceptP2PSession(uint64_t user) override;
    bool CloseP2PSession(uint64_t user) override;
    void PumpNetwork(std::vector<StorefrontEvent>& events) override;

    // The lobby directory and packets (null before Start); tests script its clock with
    // SetNetworkClock (milliseconds every process of the machine reads alike).
    LocalLobbies* Lobbies() { return m_lobbies.get(); }
    void SetNetworkClock(std::function<int64_t()> clock);

    // Local administration, for tools and tests: users and friendships.
    bool AddUser(uint64_t user, const std::string& persona);
    bool AddFriend(uint64_t user, uint64_t other);
    // Entries of a board for another user, as that user's upload would make them.
    bool UploadFor(uint64_t user, uint64_t board, int method, int32_t score);
    const std::string& Folder() const { return m_folder; }

private:
    bool LoadIdentity(const std::string& path, const std::string& named);
    bool Exec(const char* sql);
    // Opens the database and checks it before anything writes to it.
    bool OpenStore();
    // Reports a failed statement (what it did, SQLite's message) and returns false; a store found
    // damaged is closed at once, so nothing is written over it.
    bool Failed(const char* what, int rc);
    // Every entry of a board, best first; false (reported) when they cannot be read.
    bool Ranked(uint64_t board, std::vector<StorefrontEntry>& out);
    std::vector<std::string> CloudNames();
    // The host path of a cloud file (want: QV_PATH_FILE to read, QV_PATH_PARENT to write), false
    // for a refused name or one that would lead out of the user's folder.
    bool CloudPath(const std::string& name, int want, std::string& host) const;

    std::recursive_mutex m_lock;
    sqlite3* m_db = nullptr;
    std::unique_ptr<LocalLobbies> m_lobbies;
    std::function<int64_t()> m_netClock;
    uint64_t m_user = 0;
    std::string m_persona;
    uint32_t m_app = 0;
    std::string m_folder;                          // data folder
    std::string m_dbPath;                          // the database file
    std::string m_cloud;                           // this user's cloud folder
    std::string m_cloudRoot;                       // the same, canonical ("" when it cannot be made)
    int64_t m_uploadClock = 0;                     // orders uploads of equal scores
    std::map<std::string, int32_t> m_stats;        // as read and changed since
    std::map<std::string, bool> m_achievements;    //
    std::map<std::string, int32_t> m_changedStats; // not yet stored
    std::map<std::string, bool> m_changedAchieved; //
    bool m_received = false;
};

} // namespace QV
