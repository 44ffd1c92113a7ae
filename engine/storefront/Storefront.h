// The storefront layer: the services the game reaches through the qv_Steam_* functions and the
// QV::CSteam... classes (user and friends, statistics and achievements, leaderboards, cloud files),
// behind one back-end interface. The local back end keeps identity in a settings file,
// statistics, achievements and boards in SQLite and cloud files in a folder (LocalStorefront.h);
// tests put a scripted double in its place. Back ends answer asynchronous requests by posting
// into a queue, and QV::Storefront::RunCallbacks delivers each answer only on the thread that
// registered the callback or made the request, so the storage thread's pump never runs a
// main-thread handler. Posting and registering may happen on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QV {

enum StorefrontInterface : int {
    STOREFRONT_USER = 0,
    STOREFRONT_FRIENDS = 1,
    STOREFRONT_UTILS = 2,
    STOREFRONT_USER_STATS = 3,
    STOREFRONT_REMOTE_STORAGE = 4,
};

// Global callbacks.
enum StorefrontCallbackKind : int {
    STOREFRONT_OVERLAY_ACTIVATED = 0,
    STOREFRONT_PERSONA_CHANGED = 1,
    STOREFRONT_STATS_RECEIVED = 2,
    STOREFRONT_STATS_STORED = 3,
    STOREFRONT_ACHIEVEMENT_STORED = 4,
    // Lobbies and packets: the back end raises these from PumpNetwork, and the storefront
    // delivers them as broadcasts, so every one runs inside qv_Steam_RunCallbacks.
    STOREFRONT_LOBBY_CREATED = 10,        // result, lobby
    STOREFRONT_LOBBY_MATCH_LIST = 11,     // count (read with LobbyByIndex)
    STOREFRONT_LOBBY_ENTER = 12,          // lobby, response, locked
    STOREFRONT_LOBBY_DATA_UPDATE = 13,    // lobby, user (the lobby itself for lobby data)
    STOREFRONT_LOBBY_CHAT_UPDATE = 14,    // lobby, user changed, changedBy, flags (state change)
    STOREFRONT_P2P_SESSION_REQUEST = 15,  // user
    STOREFRONT_P2P_CONNECT_FAIL = 16,     // user, result
    STOREFRONT_LOBBY_JOIN_REQUESTED = 17, // lobby, user (an invitation taken up)
};

// Answers to a lobby entry.
enum : uint32_t {
    STOREFRONT_ENTER_SUCCESS = 1,
    STOREFRONT_ENTER_DOESNT_EXIST = 2,
    STOREFRONT_ENTER_LOCKED = 3, // not joinable
    STOREFRONT_ENTER_ERROR = 5,  // no answer from the owner
};

// Member changes of a lobby.
enum : uint32_t {
    STOREFRONT_MEMBER_ENTERED = 0x1,
    STOREFRONT_MEMBER_LEFT = 0x2,
    STOREFRONT_MEMBER_DISCONNECTED = 0x4,
};

// Lobby list filters: the lobby's value compared with the filter's.
enum : int {
    STOREFRONT_CMP_LESS_OR_EQUAL = -2,
    STOREFRONT_CMP_LESS = -1,
    STOREFRONT_CMP_EQUAL = 0,
    STOREFRONT_CMP_GREATER = 1,
    STOREFRONT_CMP_GREATER_OR_EQUAL = 2,
    STOREFRONT_CMP_NOT_EQUAL = 3,
};

struct StorefrontLobbyFilter {
    std::string key;
    bool numeric = false;
    int64_t number = 0;
    std::string text;
    int comparison = STOREFRONT_CMP_EQUAL;
    bool distance = false; // a distance filter: every lobby is on this machine, so it is ignored
};

constexpr uint32_t STOREFRONT_PACKET_MAX = 1200; // a peer-to-peer packet's payload
constexpr int STOREFRONT_LOBBY_PUBLIC = 2;       // lobby types
constexpr int STOREFRONT_LOBBY_PRIVATE = 0;

// Storefront results.
enum : int {
    STOREFRONT_RESULT_OK = 1,
    STOREFRONT_RESULT_FAIL = 2,
    STOREFRONT_RESULT_INVALID_PARAM = 8, // a value was refused and reverted
};

struct StorefrontEvent {
    int kind = 0;
    uint64_t gameId = 0;
    int result = STOREFRONT_RESULT_OK;
    uint64_t user = 0;
    uint32_t flags = 0;
    bool active = false;
    uint64_t lobby = 0;
    uint64_t changedBy = 0;
    uint32_t count = 0;
    uint32_t response = 0;
    bool locked = false;
};

// One downloaded board entry.
struct StorefrontEntry {
    uint64_t user = 0;
    int32_t globalRank = 0;
    int32_t score = 0;
    std::vector<int32_t> details;
};

// Board requests.
enum : int {
    STOREFRONT_BOARD_GLOBAL = 0,
    STOREFRONT_BOARD_AROUND_USER = 1,
    STOREFRONT_BOARD_FRIENDS = 2,
    STOREFRONT_UPLOAD_KEEP_BEST = 1,
    STOREFRONT_UPLOAD_FORCE = 2,
};
constexpr int STOREFRONT_MAX_DETAILS = 64;

using StorefrontFindDone = std::function<void(bool found, uint64_t board)>;
using StorefrontDownloadDone = std::function<void(bool ok, const std::vector<StorefrontEntry>& entries)>;
using StorefrontUploadDone = std::function<void(bool ok)>;

class IStorefrontBackend {
public:
    virtual ~IStorefrontBackend() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool HasInterface(StorefrontInterface which) = 0;

    virtual bool LoggedOn() = 0;
    virtual uint64_t UserId() = 0;
    virtual std::string PersonaName() = 0;                    // UTF-8
    virtual std::string FriendPersonaName(uint64_t user) = 0; // UTF-8; empty while unknown
    virtual uint32_t AppId() = 0;
    virtual void ShowOverlay(const std::string& page, bool webPage) = 0;

    // Statistics and achievements of the user: changes are kept until StoreStats.
    virtual bool RequestCurrentStats() = 0; // answered by STOREFRONT_STATS_RECEIVED
    virtual bool GetAchievement(const std::string& name, bool& achieved) = 0;
    virtual bool SetAchievement(const std::string& name) = 0;
    virtual bool ClearAchievement(const std::string& name) = 0;
    virtual bool SetStat(const std::string& name, int32_t value) = 0;
    virtual bool GetStat(const std::string& name, int32_t& value) = 0;
    virtual bool StoreStats() = 0; // answered by STOREFRONT_STATS_STORED

    // Boards. A request answers once, through the queue, unless the owner cancels first.
    virtual bool FindLeaderboard(const void* owner, const std::string& name, StorefrontFindDone done) = 0;
    virtual bool DownloadEntries(const void* owner, uint64_t board, int request, int start, int end,
                                 StorefrontDownloadDone done) = 0;
    virtual bool UploadScore(const void* owner, uint64_t board, int method, int32_t score, const int32_t* details,
                             int count, StorefrontUploadDone done) = 0;
    virtual int EntryCount(uint64_t board) = 0;

    // Cloud files of the user.
    virtual int FileCount() = 0;
    virtual bool FileNameAndSize(int index, std::string& name, int32_t& size) = 0;
    virtual bool FileExists(const std::string& name) = 0;
    virtual int32_t FileRead(const std::string& name, void* buffer, int32_t size) = 0; // bytes read
    virtual bool FileWrite(const std::string& name, const void* data, int32_t size) = 0;
    virtual int32_t FileSize(const std::string& name) = 0;
    virtual bool GetQuota(uint64_t& total, uint64_t& available) = 0;

    // Lobbies. Creating, joining and listing answer through PumpNetwork's events; the rest
    // answers at once. Only a lobby's owner writes its data, joinable state and game server.
    // A back end without lobbies refuses every call.
    virtual bool CreateLobby(int /*type*/, int /*maxMembers*/) { return false; }
    virtual bool JoinLobby(uint64_t /*lobby*/) { return false; }
    virtual void LeaveLobby(uint64_t /*lobby*/) {}
    virtual bool RequestLobbyList(const std::vector<StorefrontLobbyFilter>& /*filters*/) { return false; }
    virtual uint64_t LobbyByIndex(int /*index*/) { return 0; }
    virtual bool SetLobbyData(uint64_t /*lobby*/, const std::string& /*key*/, const std::string& /*value*/) { return false; }
    virtual std::string LobbyData(uint64_t /*lobby*/, const std::string& /*key*/) { return ""; }
    virtual bool SetLobbyJoinable(uint64_t /*lobby*/, bool /*joinable*/) { return false; }
    virtual bool SetLobbyGameServer(uint64_t /*lobby*/, uint32_t /*ip*/, uint16_t /*port*/, uint64_t /*server*/)
    {
        return false;
    }
    virtual bool LobbyGameServer(uint64_t /*lobby*/, uint32_t& /*ip*/, uint16_t& /*port*/, uint64_t& /*server*/)
    {
        return false;
    }
    virtual int LobbyMemberCount(uint64_t /*lobby*/) { return 0; }
    virtual uint64_t LobbyMemberByIndex(uint64_t /*lobby*/, int /*index*/) { return 0; }
    virtual uint64_t LobbyOwner(uint64_t /*lobby*/) { return 0; }
    // Invites a user into a lobby this user is a member of: the invitee's storefront raises
    // STOREFRONT_LOBBY_JOIN_REQUESTED (lobby, inviter), as a player taking up an invitation does.
    virtual bool InviteUserToLobby(uint64_t /*lobby*/, uint64_t /*user*/) { return false; }
    // The users this user is friends with.
    virtual std::vector<uint64_t> Friends() { return {}; }
    // Makes this user reachable for lobby events before it hosts or joins (invitations), as a
    // storefront client is while it runs. False when it cannot be.
    virtual bool ListenForLobbyEvents() { return false; }

    // Peer-to-peer packets: unreliable, at most STOREFRONT_PACKET_MAX bytes. Packets of a user
    // whose session is not accepted wait until AcceptP2PSession; sending to a user accepts its.
    virtual bool SendP2PPacket(uint64_t /*user*/, const void* /*data*/, uint32_t /*size*/, int /*channel*/) { return false; }
    virtual bool P2PPacketAvailable(uint32_t& /*size*/, int /*channel*/) { return false; }
    virtual bool ReadP2PPacket(void* /*buffer*/, uint32_t /*capacity*/, uint32_t& /*size*/, uint64_t& /*user*/,
                               int /*channel*/)
    {
        return false;
    }
    virtual bool AcceptP2PSession(uint64_t /*user*/) { return false; }
    virtual bool CloseP2PSession(uint64_t /*user*/) { return false; }

    // Reads what arrived, keeps the lobbies up and hands over the events raised since.
    virtual void PumpNetwork(std::vector<StorefrontEvent>& /*events*/) {}
};

// A valid storefront id by the layout user and lobby ids share: universe 1, an individual (type
// 1, instance at most 4) or a lobby (type 8, the lobby instance flag), and a non-zero account.
bool qv_Storefront_IdValid(uint64_t id);
bool qv_Storefront_IsLobbyId(uint64_t id);
uint64_t qv_Storefront_LobbyId(uint32_t account);

class Storefront {
public:
    static Storefront& Instance();

    // The back end in use (the local one unless a test sets another); null restores the local one.
    void SetBackend(std::unique_ptr<IStorefrontBackend> backend);
    IStorefrontBackend* Backend();
    // The back end when it has started and offers the interface, else null.
    IStorefrontBackend* Service(StorefrontInterface which);
    // Whether the back end started (qv_Steam_Initialise).
    bool Started() const { return m_started; }
    void SetStarted(bool started) { m_started = started; }

    // A global callback for the calling thread; the id unregisters it.
    int RegisterCallback(int kind, std::function<void(const StorefrontEvent&)> handler);
    void UnregisterCallback(int id);
    // Queues an event for every callback registered for its kind.
    void Broadcast(const StorefrontEvent& event);
    // Queues an answer for the thread that is making the request now.
    void PostResult(const void* owner, std::function<void()> deliver);
    // Drops the owner's undelivered answers (its object is going away).
    void CancelResults(const void* owner);
    // Delivers what is queued for the calling thread, in order.
    static void RunCallbacks();
    void Run();
    size_t Pending();

private:
    Storefront() = default;
    struct Callback {
        int id;
        int kind;
        std::thread::id thread;
        std::shared_ptr<std::function<void(const StorefrontEvent&)>> handler;
    };
    struct Item {
        const void* owner = nullptr; // call results
        int callback = 0;            // broadcasts: the callback id
        std::thread::id thread;
        std::function<void()> deliver;
    };
    std::recursive_mutex m_lock;
    std::unique_ptr<IStorefrontBackend> m_backend;
    std::vector<Callback> m_callbacks;
    std::vector<Item> m_queue;
    int m_nextId = 1;
    bool m_started = false;
};

} // namespace QV
