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
};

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
};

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
