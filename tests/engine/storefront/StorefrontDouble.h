// A scripted storefront for the tests: start-up that fails, missing services, the results its
// statistics requests answer with, persona names that come back empty a number of times, and
// board entries given by the test. Answers go through the storefront queue like the real ones.
#pragma once

#include "engine/storefront/Storefront.h"

#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamUtility.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace storetest {

class StorefrontDouble : public QV::IStorefrontBackend {
public:
    bool startFails = false;
    bool missing[5] = {};
    std::deque<int> receivedResults; // results of the next requests (1 when empty)
    std::deque<int> storedResults;
    uint32_t appId = 0x12345678;
    uint64_t self = 1000;
    std::map<uint64_t, std::string> names;
    int emptyNames = 0; // the next persona names asked for come back empty
    std::map<std::string, bool> achieved;
    std::vector<std::string> calls;           // "set NAME", "store", "request", "clear NAME"
    std::vector<QV::StorefrontEntry> entries; // what every download answers
    bool findFails = false;
    int lastRequest = -1, lastStart = 0, lastEnd = 0;
    std::map<std::string, int32_t> stats;

    bool Start() override { return !startFails; }
    void Stop() override {}
    bool HasInterface(QV::StorefrontInterface which) override { return !missing[which]; }
    bool LoggedOn() override { return true; }
    uint64_t UserId() override { return self; }
    std::string PersonaName() override { return names[self]; }
    std::string FriendPersonaName(uint64_t user) override
    {
        if (emptyNames > 0) {
            --emptyNames;
            return "";
        }
        return names.count(user) ? names[user] : "user" + std::to_string(user);
    }
    uint32_t AppId() override { return appId; }
    void ShowOverlay(const std::string& page, bool) override { calls.push_back("overlay " + page); }

    bool RequestCurrentStats() override
    {
        calls.push_back("request");
        Broadcast(QV::STOREFRONT_STATS_RECEIVED, Next(receivedResults));
        return true;
    }
    bool GetAchievement(const std::string& name, bool& value) override
    {
        value = achieved[name];
        return true;
    }
    bool SetAchievement(const std::string& name) override
    {
        calls.push_back("set " + name);
        pendingSet.push_back(name);
        return true;
    }
    bool ClearAchievement(const std::string& name) override
    {
        calls.push_back("clear " + name);
        achieved[name] = false;
        return true;
    }
    bool SetStat(const std::string& name, int32_t value) override
    {
        stats[name] = value;
        return true;
    }
    bool GetStat(const std::string& name, int32_t& value) override
    {
        value = stats[name];
        return true;
    }
    bool StoreStats() override
    {
        calls.push_back("store");
        for (const auto& n : pendingSet) achieved[n] = true;
        pendingSet.clear();
        Broadcast(QV::STOREFRONT_STATS_STORED, Next(storedResults));
        return true;
    }
    void Broadcast(int kind, int result, uint64_t gameId = 0)
    {
        QV::StorefrontEvent e;
        e.kind = kind;
        e.gameId = gameId ? gameId : (appId & 0xFFFFFF);
        e.result = result;
        QV::Storefront::Instance().Broadcast(e);
    }

    bool FindLeaderboard(const void* owner, const std::string&, QV::StorefrontFindDone done) override
    {
        const bool ok = !findFails;
        QV::Storefront::Instance().PostResult(owner, [done, ok] { done(ok, ok ? 77 : 0); });
        return true;
    }
    bool DownloadEntries(const void* owner, uint64_t, int request, int start, int end, QV::StorefrontDownloadDone done) override
    {
        lastRequest = request;
        lastStart = start;
        lastEnd = end;
        auto copy = entries;
        QV::Storefront::Instance().PostResult(owner, [done, copy] { done(true, copy); });
        return true;
    }
    bool UploadScore(const void* owner, uint64_t, int, int32_t, const int32_t*, int, QV::StorefrontUploadDone done) override
    {
        QV::Storefront::Instance().PostResult(owner, [done] { done(true); });
        return true;
    }
    int EntryCount(uint64_t) override { return static_cast<int>(entries.size()); }

    int FileCount() override { return 0; }
    bool FileNameAndSize(int, std::string&, int32_t&) override { return false; }
    bool FileExists(const std::string& name) override
    {
        calls.push_back("exists " + name);
        return false;
    }
    int32_t FileRead(const std::string&, void*, int32_t) override { return 0; }
    bool FileWrite(const std::string&, const void*, int32_t) override { return false; }
    int32_t FileSize(const std::string&) override { return 0; }
    bool GetQuota(uint64_t& total, uint64_t& available) override
    {
        total = available = 0;
        return true;
    }

    // One lobby of this user's, kept in memory: its writes are recorded in calls ("data K=V",
    // "joinable 0"), and lobbyData may be changed behind the caller's back.
    uint64_t lobby = 0;
    std::map<std::string, std::string> lobbyData;
    bool CreateLobby(int, int) override
    {
        lobby = QV::qv_Storefront_LobbyId(4242);
        QV::StorefrontEvent e;
        e.kind = QV::STOREFRONT_LOBBY_CREATED;
        e.lobby = lobby;
        raised.push_back(e);
        return true;
    }
    bool SetLobbyData(uint64_t id, const std::string& key, const std::string& value) override
    {
        calls.push_back("data " + key + "=" + value);
        if (id != lobby) return false;
        lobbyData[key] = value;
        return true;
    }
    std::string LobbyData(uint64_t id, const std::string& key) override
    {
        return id == lobby && lobbyData.count(key) ? lobbyData[key] : "";
    }
    // The lobby's game server (a user id; 0 names none).
    uint64_t gameServer = 0;
    bool LobbyGameServer(uint64_t id, uint32_t& ip, uint16_t& port, uint64_t& server) override
    {
        if (id != lobby || !gameServer) return false;
        ip = 0;
        port = 0;
        server = gameServer;
        return true;
    }
    bool SetLobbyJoinable(uint64_t, bool joinable) override
    {
        calls.push_back(joinable ? "joinable 1" : "joinable 0");
        return true;
    }
    // The lobby's members and this user's friends; an invitation is recorded ("invite <user>").
    std::vector<uint64_t> members, friends;
    int LobbyMemberCount(uint64_t id) override { return id == lobby ? int(members.size()) : 0; }
    uint64_t LobbyMemberByIndex(uint64_t id, int index) override
    {
        return id == lobby && index >= 0 && size_t(index) < members.size() ? members[size_t(index)] : 0;
    }
    std::vector<uint64_t> Friends() override { return friends; }
    bool InviteUserToLobby(uint64_t id, uint64_t user) override
    {
        calls.push_back("invite " + std::to_string(user));
        return id == lobby;
    }
    std::vector<QV::StorefrontEvent> raised; // handed over by the next pump
    void PumpNetwork(std::vector<QV::StorefrontEvent>& events) override
    {
        events.insert(events.end(), raised.begin(), raised.end());
        raised.clear();
    }

private:
    static int Next(std::deque<int>& q)
    {
        if (q.empty()) return QV::STOREFRONT_RESULT_OK;
        const int r = q.front();
        q.pop_front();
        return r;
    }
    std::vector<std::string> pendingSet;
};

// Installs a double (or the local store in a fresh folder) and starts it.
inline StorefrontDouble* UseDouble()
{
    auto d = std::make_unique<StorefrontDouble>();
    StorefrontDouble* raw = d.get();
    QV::Storefront::Instance().SetBackend(std::move(d));
    return raw;
}

// A local store in a fresh folder of its own, started.
class LocalStoreFolder {
public:
    LocalStoreFolder()
    {
        char pattern[] = "/tmp/brannoc-store-XXXXXX";
        path = mkdtemp(pattern);
        setenv("BRANNOC_STOREFRONT_DIR", path.c_str(), 1);
        // Every test's store has our own application id, whatever the shell that runs it sets.
        unsetenv("BRANNOC_STOREFRONT_APP_ID");
        Restart();
    }
    ~LocalStoreFolder()
    {
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
        unsetenv("BRANNOC_STOREFRONT_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A new process's view: a fresh back end on the same folder.
    void Restart()
    {
        qv_Steam_Shutdown();
        auto local = std::make_unique<QV::LocalStorefront>();
        store = local.get();
        QV::Storefront::Instance().SetBackend(std::move(local));
        started = qv_Steam_Initialise("game.exe") == 0;
    }
    std::string path;
    QV::LocalStorefront* store = nullptr;
    bool started = false;
};

} // namespace storetest
