/*
 * Drives unlocks through the storefront one at a time and answers queries from the states last
 * read back. QueueUnlock only appends an id; Update sends the front one, stores it on a later call
 * and then requests the statistics again. The receipt runs ReadStates, which confirms the unlock
 * and takes it off the queue, or marks it locked so that Update sends it again. m_requested,
 * m_stored and m_received hold the place in this cycle. Statistics skip it: SetStat stores at
 * once.
 */
#include "engine/storefront/SteamAchievements.h"

#include "engine/storefront/Storefront.h"

namespace QV {

std::unique_ptr<CSteamAchievements> CSteamAchievements::Create() { return std::make_unique<CSteamAchievements>(); }

CSteamAchievements::CSteamAchievements()
{
    Storefront& store = Storefront::Instance();
    m_receivedCallback = store.RegisterCallback(STOREFRONT_STATS_RECEIVED, [this](const StorefrontEvent& e) { OnReceived(e.gameId, e.result); });
    m_storedCallback = store.RegisterCallback(STOREFRONT_STATS_STORED, [this](const StorefrontEvent& e) { OnStored(e.gameId, e.result); });
    m_achievementCallback = store.RegisterCallback(STOREFRONT_ACHIEVEMENT_STORED, [](const StorefrontEvent&) {});
}

CSteamAchievements::~CSteamAchievements()
{
    // The callbacks hold this, so they must be gone before the object is.
    Storefront& store = Storefront::Instance();
    store.UnregisterCallback(m_receivedCallback);
    store.UnregisterCallback(m_storedCallback);
    store.UnregisterCallback(m_achievementCallback);
}

int CSteamAchievements::Initialise()
{
    m_stats = Storefront::Instance().Service(STOREFRONT_USER_STATS);
    m_user = Storefront::Instance().Service(STOREFRONT_USER);
    if (!m_stats || !m_user) {
        m_stats = m_user = nullptr;
        return QV_ERR_UNSUPPORTED;
    }
    IStorefrontBackend* utils = Storefront::Instance().Service(STOREFRONT_UTILS);
    // OnReceived and OnStored drop events with another id, so this is set before the first
    // request. The mask keeps the low 24 bits: 0x01000005 becomes 5.
    m_gameId = utils ? (utils->AppId() & 0xFFFFFFu) : 0;
    if (m_user->LoggedOn()) m_requested = m_stats->RequestCurrentStats();
    m_initialised = true;
    return 0;
}

void CSteamAchievements::Update()
{
    if (!m_initialised) return;
    // A request that was refused, or that came back with an error, leaves m_requested false and is
    // repeated here once the user is logged on.
    if (!m_requested) {
        if (!m_user->LoggedOn()) return;
        m_requested = m_stats->RequestCurrentStats();
    }
    // A refused store is tried again on each update, and no further unlock is sent until it is
    // accepted.
    if (!m_stored) {
        m_stored = m_stats->StoreStats();
        if (m_stored) {
            // Request again, so the next receipt says whether the unlock took.
            m_requested = false;
            m_received = false;
        }
        return;
    }
    if (!m_received || m_pending.empty()) return;
    const int id = m_pending.front();
    auto it = m_achievements.find(id);
    // Unregistered ids and repeats of an unlocked one leave the queue here, one per update.
    if (it == m_achievements.end() || it->second.GetState() == QV_ACHIEVEMENT_UNLOCKED) {
        m_pending.erase(m_pending.begin());
        return;
    }
    if (it->second.GetState() == QV_ACHIEVEMENT_LOCKED) {
        m_stats->SetAchievement(it->second.GetName());
        it->second.SetState(QV_ACHIEVEMENT_SENT);
        m_stored = false;
    }
}

void CSteamAchievements::ReadStates()
{
    for (auto& [id, details] : m_achievements) {
        bool achieved = false;
        if (!m_stats->GetAchievement(details.GetName(), achieved)) achieved = false;
        details.SetState(achieved ? QV_ACHIEVEMENT_UNLOCKED : QV_ACHIEVEMENT_LOCKED);
    }
    if (!m_pending.empty()) {
        // Update sends only the front id, so only that one is checked. With 7 and 9 queued, a
        // receipt showing 7 achieved leaves 9 for the next update.
        auto it = m_achievements.find(m_pending.front());
        if (it != m_achievements.end() && it->second.GetState() == QV_ACHIEVEMENT_UNLOCKED) m_pending.erase(m_pending.begin());
    }
    m_received = true;
}

void CSteamAchievements::OnReceived(uint64_t gameId, int result)
{
    if (gameId != m_gameId || !m_stats) return;
    if (result != STOREFRONT_RESULT_OK) {
        m_requested = false;
        return;
    }
    ReadStates();
}

void CSteamAchievements::OnStored(uint64_t gameId, int result)
{
    if (gameId != m_gameId || !m_stats) return;
    if (result == STOREFRONT_RESULT_INVALID_PARAM) ReadStates();
}

void CSteamAchievements::AddAchievement(const std::string& name, int id)
{
    if (m_achievements.count(id) == 0) m_achievements.emplace(id, CSteamAchievementDetails(id, name));
}

void CSteamAchievements::AddAchievementDetails(const IAchievementAndStatDetails& details)
{
    AddAchievement(details.GetName(), details.GetId());
}

bool CSteamAchievements::QueueUnlock(int id)
{
    m_pending.push_back(id);
    return true;
}

bool CSteamAchievements::ClearAchievement(int id)
{
    auto it = m_achievements.find(id);
    if (!m_received || !m_stats || it == m_achievements.end() || it->second.GetState() == QV_ACHIEVEMENT_LOCKED) return false;
    const bool result = m_stats->ClearAchievement(it->second.GetName());
    // The local state turns locked whatever the call returned; the store and new request that
    // follow replace it with the storefront's answer.
    it->second.SetState(QV_ACHIEVEMENT_LOCKED);
    m_stored = false;
    return result;
}

bool CSteamAchievements::IsAchievementUnlocked(int id)
{
    auto it = m_achievements.find(id);
    // A sent unlock already counts here, whereas IsAchievementStored waits for the confirmation.
    // Both answer false from an accepted store until the states are read again.
    return m_received && it != m_achievements.end() && it->second.GetState() != QV_ACHIEVEMENT_LOCKED;
}

bool CSteamAchievements::IsAchievementStored(int id)
{
    auto it = m_achievements.find(id);
    return m_received && it != m_achievements.end() && it->second.GetState() == QV_ACHIEVEMENT_UNLOCKED;
}

int CSteamAchievements::GetState(int id) const
{
    auto it = m_achievements.find(id);
    return it == m_achievements.end() ? -1 : it->second.GetState();
}

void CSteamAchievements::AddStat(const std::string& name, int id)
{
    if (m_statistics.count(id) == 0) m_statistics.emplace(id, CSteamAchievementDetails(id, name));
}

bool CSteamAchievements::SetStat(int id, int32_t value)
{
    auto it = m_statistics.find(id);
    if (!m_stats || it == m_statistics.end()) return false;
    if (!m_stats->SetStat(it->second.GetName(), value)) return false;
    return m_stats->StoreStats();
}

int32_t CSteamAchievements::GetStat(int id)
{
    auto it = m_statistics.find(id);
    int32_t value = 0;
    // A failure reads as 0, the same as a statistic whose value is 0.
    if (!m_stats || it == m_statistics.end() || !m_stats->GetStat(it->second.GetName(), value)) return 0;
    return value;
}

} // namespace QV
