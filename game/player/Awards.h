// Awards: storefront achievements, avatars and titles given to a player slot, progress towards an
// achievement, and the front end's questions about achievements. The award tables are fixed.
//
// What a caller must know:
// - Every award passes the gates first: no tutorial running, a player that is present and not
//   transient, a row inside its table, and the row's content pack (when not 0) installed. A
//   blocked award does nothing, silently.
// - The storefront's achievements service is optional (SetStorefront(nullptr)): without it an
//   award counts as achieved at once, the state query reads the primary player's entries and
//   progress goes nowhere.
// - Install() routes the options record's deck unlocks and its all-planes title here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace QV {
class IAchievementsAndStats;
}
struct Player;

constexpr int32_t AWARD_ACHIEVEMENT_ROWS = 38;
constexpr int32_t AWARD_AVATAR_ROWS = 30;
constexpr int32_t AWARD_TITLE_ROWS = 26;
constexpr int32_t AWARD_ACHIEVEMENT_ENTRIES = 50;

namespace OptionsAt {
constexpr size_t JUST_TITLES = 744;
constexpr size_t JUST_ACHIEVEMENTS = 752;
} // namespace OptionsAt

namespace Awards {

struct Services {
    QV::IAchievementsAndStats* storefront = nullptr;
    std::function<bool()> tutorialRunning;           // unset: no tutorial runs
    std::function<bool(int32_t pack)> packInstalled; // unset: only pack 0
    std::function<Player*()> primaryPlayer;          // unset: none
    std::function<void()> refreshFrontEnd;           // the front end's two refresh flags
    // An unlock for the metrics: kind 0 an achievement (its row), 2 a deck (its uid), 3 an avatar
    // (its index), 4 a title (its flag).
    std::function<void(int32_t kind, int32_t number)> metricsUnlock;
};
void SetServices(Services services);
void Install();

void AwardAchievement(Player* player, int32_t row);
void AwardAvatar(Player* player, int32_t row);
void AwardTitle(Player* player, int32_t row);
bool AwardProfileAchievement(Player* player, int32_t number);
void UpdateAchievementProgress(Player* player, int32_t row, int32_t percent);
bool IndicateAchievementProgress(int32_t number, int32_t percent);
bool GetAchievementState(int32_t row);
void SyncAchievementsFromStorefront(Player* player);
int32_t CountAchievedEntries(const Player* player);
// The storefront number's row's texts; "ERROR" for a number no row carries.
std::wstring GetAchievementNameText(int32_t number);
std::wstring GetAchievementDescText(int32_t number);
std::wstring GetAchievementHowToText(int32_t number);
// The texts keyed by k itself (01 to 38).
std::wstring GetAchievementNameKey(int32_t k);
std::wstring GetAchievementDescKey(int32_t k);
std::wstring GetAchievementHowToKey(int32_t k);
std::wstring GetDeckDisplayNameText(int32_t deckUid);

} // namespace Awards
