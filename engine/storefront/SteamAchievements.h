// Achievements and integer statistics over the storefront's user statistics. The game registers
// each by storefront name and its own id, queues unlocks and sets statistics. Unlocks go out one
// at a time: an unlock is sent, stored, the statistics are requested again, and only when the
// storefront reports it achieved (state 2) is the next one sent. Update runs once per frame on
// the main thread; the storefront's answers arrive through qv_Steam_RunCallbacks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QV {

class IStorefrontBackend;

enum : int {
    QV_ACHIEVEMENT_LOCKED = 0,
    QV_ACHIEVEMENT_SENT = 1,     // unlock sent, not yet confirmed
    QV_ACHIEVEMENT_UNLOCKED = 2, // confirmed by the storefront
};
constexpr int QV_ERR_UNSUPPORTED = 69;

class IAchievementAndStatDetails {
public:
    virtual int GetId() const = 0;
    virtual int GetState() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual void SetId(int id) = 0;
    virtual void SetState(int state) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual ~IAchievementAndStatDetails() = default;
};

class CSteamAchievementDetails : public IAchievementAndStatDetails {
public:
    CSteamAchievementDetails() = default;
    CSteamAchievementDetails(int id, std::string name) : m_id(id), m_name(std::move(name)) {}
    int GetId() const override { return m_id; }
    int GetState() const override { return m_state; }
    const std::string& GetName() const override { return m_name; }
    void SetId(int id) override { m_id = id; }
    void SetState(int state) override { m_state = state; }
    void SetName(const std::string& name) override { m_name = name; }

private:
    int m_id = -1;
    std::string m_name;
    int m_state = QV_ACHIEVEMENT_LOCKED;
};

class IAchievementsAndStats {
public:
    virtual int Initialise() = 0;
    virtual void Update() = 0;
    virtual void Reserved2() = 0;
    virtual void AddAchievement(const std::string& name, int id) = 0;
    virtual void AddAchievementDetails(const IAchievementAndStatDetails& details) = 0;
    virtual bool QueueUnlock(int id) = 0;
    virtual bool Reserved6(int, int) = 0;
    virtual bool ClearAchievement(int id) = 0;
    virtual bool IsAchievementUnlocked(int id) = 0;
    virtual void Reserved9() = 0;
    virtual bool IsAchievementStored(int id) = 0;
    virtual int GetNumAchievements() = 0;
    virtual int Reserved12() = 0;
    virtual bool IsInitialised() = 0;
    virtual void AddStat(const std::string& name, int id) = 0;
    virtual bool SetStat(int id, int32_t value) = 0;
    virtual int32_t GetStat(int id) = 0;
    virtual int GetFirstPendingUnlock() = 0;
    virtual ~IAchievementsAndStats() = default;
};

class CSteamAchievements : public IAchievementsAndStats {
public:
    static std::unique_ptr<CSteamAchievements> Create();
    CSteamAchievements();
    ~CSteamAchievements() override;
    CSteamAchievements(const CSteamAchievements&) = delete;
    CSteamAchievements& operator=(const CSteamAchievements&) = delete;

    // 0, or 69 when the storefront has no user statistics or user service.
    int Initialise() override;
    void Update() override;
    void Reserved2() override {}
    void AddAchievement(const std::string& name, int id) override;
    void AddAchievementDetails(const IAchievementAndStatDetails& details) override;
    bool QueueUnlock(int id) override;
    bool Reserved6(int, int) override { return true; }
    bool ClearAchievement(int id) override;
    bool IsAchievementUnlocked(int id) override;
    void Reserved9() override {}
    bool IsAchievementStored(int id) override;
    int GetNumAchievements() override { return static_cast<int>(m_achievements.size()); }
    int Reserved12() override { return 0; }
    bool IsInitialised() override { return m_initialised; }
    void AddStat(const std::string& name, int id) override;
    bool SetStat(int id, int32_t value) override;
    int32_t GetStat(int id) override;
    int GetFirstPendingUnlock() override { return m_pending.empty() ? -1 : m_pending.front(); }

    int GetState(int id) const;
    uint64_t GameId() const { return m_gameId; }
    bool Received() const { return m_received; }

private:
    void OnReceived(uint64_t gameId, int result);
    void OnStored(uint64_t gameId, int result);
    void ReadStates();

    IStorefrontBackend* m_stats = nullptr;
    IStorefrontBackend* m_user = nullptr;
    std::map<int, CSteamAchievementDetails> m_achievements;
    std::map<int, CSteamAchievementDetails> m_statistics;
    std::vector<int> m_pending;
    bool m_requested = false;
    bool m_stored = true;
    bool m_received = false;
    bool m_initialised = false;
    uint64_t m_gameId = 0;
    int m_receivedCallback = 0;
    int m_storedCallback = 0;
    int m_achievementCallback = 0;
};

} // namespace QV
