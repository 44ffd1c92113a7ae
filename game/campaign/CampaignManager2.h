// CampaignManager2: owns every campaign (Campaign2, read from "Campaign/*.xml"), answers which
// matches the seat-0 player may play and how far they came, starts a chosen match (a game type for
// the shell, a tutorial lesson, a challenge or an encounter), writes what a won match awards and
// reorders a sealed campaign by the seed of the player's current sealed slot.
//
// What a caller must know:
// - Progress lives in the player's options: one 53-byte record per campaign id 1 to 10 (byte 0
//   id, 1 state 0/1/3, 2 completion, 3 match count, 4 unspent unlocks, 5-28 results of match ids
//   1-24, 29-52 unlocked flags), and for sealed campaigns in the current sealed slot's DeckRecord.
//   A campaign id outside 1-10 has no record; a match id outside the record's count has no state,
//   is unavailable and gets no reward. Unlocked flags exist for ids 1 to 23 only.
// - The shell's side (players, game type, duel loading, encounters, the backdrop plane, the AI
//   difficulty row, metrics, the two profile-save flags) comes through CampaignHooks; an unset
//   hook does nothing or answers none.
// - current and playing match point into the campaign list; LoadCampaigns clears both.
#pragma once

#include "game/campaign/Campaign2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Player;
class UserOptions;
class DeckRecord;

namespace campaign {
class ChallengeManager;
} // namespace campaign

namespace tutorial {
class TutorialManager;
} // namespace tutorial

// Offsets of the options block this manager writes.
namespace CampaignAt {
constexpr size_t RECORD_SIZE = 53;
constexpr size_t PENDING_PROMO = 1022; // 16-bit
constexpr size_t CAMPAIGN_JUST_UNLOCKED = 1036;
constexpr size_t PLANE_JUST_UNLOCKED = 1037;
} // namespace CampaignAt

struct CampaignHooks {
    std::function<Player*()> seatZeroPlayer;
    std::function<Player*()> primaryPlayer; // user number 0
    std::function<int32_t()> seatZeroSlot;  // the player slot of controller seat 0
    std::function<bool(int32_t pack)> packInstalled;
    std::function<void(int32_t type)> setGameType;
    // Starts loading challenge number `position` (a place in the challenge list); false on failure.
    std::function<bool(int32_t position)> startDuelLoading;
    std::function<void(int32_t miniDuelId, bool sealed)> startEncounter;
    // The application record's game type (-1: unchanged) and challenge position.
    std::function<void(int32_t gameType, int32_t position)> setApplicationRecord;
    std::function<void()> selectPlane;
    std::function<int32_t()> aiDifficulty;
    std::function<void(int32_t match, int32_t count, const std::wstring& nameTag)> metricsMatch;
    std::function<void()> requestProfileSave;
};

// The promotional code a promo word gives; 0 for none.
int32_t CampaignPromoCode(const std::wstring& promo);

class CampaignManager2 {
public:
    CampaignManager2();
    ~CampaignManager2();
    CampaignManager2(const CampaignManager2&) = delete;
    CampaignManager2& operator=(const CampaignManager2&) = delete;
    static CampaignManager2* Instance();

    CampaignHooks hooks;
    tutorial::TutorialManager* tutorials = nullptr;
    campaign::ChallengeManager* challenges = nullptr;

    void LoadCampaigns();
    // Puts a campaign into the list (tests, tools).
    void AddCampaign(Campaign2 campaign);
    const Campaign2* FindCampaign(int32_t id) const;
    Campaign2* FindCampaign(int32_t id);
    const std::vector<Campaign2>& Campaigns() const { return m_campaigns; }
    std::vector<Campaign2>& MutableCampaigns() { return m_campaigns; }

    // The record of a campaign, created or refreshed; null for an id outside 1-10.
    static uint8_t* GetCampaignProgress(UserOptions& options, const Campaign2& campaign, const std::function<bool(int32_t)>& packInstalled);
    uint8_t* Progress(UserOptions& options, const Campaign2& campaign) const;

    int32_t GetMatchState(const CampaignMatch2& match) const;
    bool IsMatchAvailable(const CampaignMatch2& match) const;
    bool StartMatch(int32_t campaignId, int32_t matchId, bool start);
    void SelectMatch(CampaignMatch2* match);
    void ApplyMatchRewards(Player* player);
    void RandomiseCampaign(Campaign2& campaign);
    int32_t GetRandomOpponent(const CampaignMatch2& match);
    uint8_t GetUnspentUnlocks(const CampaignMatch2& match) const;
    bool SpendUnlock(const CampaignMatch2& match);

    // Changes whenever the lists are replaced or reordered (script handles of an older one fail).
    uint32_t Generation() const { return m_generation; }
    CampaignMatch2* CurrentMatch() const { return m_current; }
    CampaignMatch2* PlayingMatch() const { return m_playing; }
    void ClearCurrentMatch() { m_current = nullptr; }
    void ClearPlayingMatch() { m_playing = nullptr; }

private:
    UserOptions* SeatZeroOptions() const;
    DeckRecord* CurrentSealedDeck(UserOptions& options) const;
    uint32_t SealedSeed(UserOptions& options) const;
    void SaveProfiles();

    std::vector<Campaign2> m_campaigns;
    CampaignMatch2* m_current = nullptr;
    CampaignMatch2* m_playing = nullptr;
    uint32_t m_generation = 1;
};
