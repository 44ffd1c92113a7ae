/*
 * Grants achievements, avatars and titles to a player and answers queries about them. Award calls
 * check the row's range and the gate, then change the player's record or options and report
 * through optional callbacks. Those callbacks and the storefront sit in one shared Services value,
 * which functions copy at the point of use, so SetServices and Install may run in either order.
 * With a storefront attached, its answer decides whether an achievement is unlocked; otherwise the
 * player's own entries do.
 */
#include "game/player/Awards.h"

#include "game/player/DeckRecord.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "rules/cards/Deck.h"

#include "engine/data/TextTable.h"
#include "engine/storefront/SteamAchievements.h"

#include <cstdio>
#include <mutex>

namespace {

struct AwardRow {
    int32_t row;
    int32_t value; // storefront number, avatar index or title flag
    int32_t pack;
};

// Rows from 30 on belong to pack 1: row 29 gives pack 0, row 30 gives pack 1. Pack 0 needs no
// installed pack.
AwardRow AchievementRow(int32_t row) { return {row, row, row >= 30 ? 1 : 0}; }
AwardRow AvatarRow(int32_t row) { return {row, row, 0}; }
AwardRow TitleRow(int32_t row) { return {row, row, row >= 21 ? 1 : 0}; }

std::mutex g_lock;
Awards::Services& TheServices()
{
    static Awards::Services services;
    return services;
}

// Returns a copy so that callbacks run after the lock is released; the mutex is not recursive, and
// a callback that came back here with it held would deadlock. The lock covers the Services value
// only, not player data.
Awards::Services Current()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return TheServices();
}

// True means the award is dropped. A missing tutorialRunning counts as not running, but a missing
// packInstalled counts as not installed. Callers rely on the null check here before they
// dereference the player.
bool Gated(const Awards::Services& s, const Player* player, int32_t pack)
{
    if (s.tutorialRunning && s.tutorialRunning()) return true;
    if (!player || player->transient) return true;
    if (pack != 0 && !(s.packInstalled && s.packInstalled(pack))) return true;
    return false;
}

// Entries are three slots wide with the achieved flag in the middle one: entry 2 is read at index
// 7.
bool EntryAchieved(const Player* player, int32_t n)
{
    return player && n >= 0 && n < AWARD_ACHIEVEMENT_ENTRIES && player->achievements[3 * static_cast<size_t>(n) + 1] != 0;
}

// Pads to two digits, so 7 becomes "07". Widening char by char works because the prefixes and
// digits are ASCII.
std::wstring KeyText(const char* prefix, int32_t k)
{
    char key[48];
    std::snprintf(key, sizeof key, "%s%02d", prefix, k);
    const std::string narrow(key);
    return qv_TextTable_Find(std::wstring(narrow.begin(), narrow.end()));
}

// Numbers count from 0 and text keys from 1, so number 0 looks up the key ending in "01".
std::wstring NumberText(const char* prefix, int32_t number)
{
    if (number < 0 || number >= AWARD_ACHIEVEMENT_ROWS) return L"ERROR";
    return KeyText(prefix, AchievementRow(number).row + 1);
}

} // namespace

namespace Awards {

void SetServices(Services services)
{
    std::lock_guard<std::mutex> guard(g_lock);
    TheServices() = std::move(services);
}

void Install()
{
    UserOptions::SetAwardHook([](Player* player, DeckAward kind, int32_t id, float progress) {
        // Progress arrives as a fraction and is truncated to whole percent: 0.5 becomes 50, while
        // 0.005 becomes 0 and is then dropped by UpdateAchievementProgress.
        if (kind == DeckAward::Achievement) AwardAchievement(player, id);
        else if (kind == DeckAward::Progress) UpdateAchievementProgress(player, id, static_cast<int32_t>(static_cast<double>(progress) * 100.0));
        else if (const Services s = Current(); s.metricsUnlock) s.metricsUnlock(2, id);
    });
    UserOptions::SetTitleAwardHook([](Player* player, int32_t title) { AwardTitle(player, title); });
}

void AwardAchievement(Player* player, int32_t row)
{
    const Services s = Current();
    if (row < 0 || row >= AWARD_ACHIEVEMENT_ROWS || Gated(s, player, AchievementRow(row).pack)) return;
    if (AwardProfileAchievement(player, AchievementRow(row).value) && s.metricsUnlock) s.metricsUnlock(0, row);
}

// The earlier state must be read before the unlock is queued and the entry written, or a new
// achievement would look old and never get its JUST_ACHIEVEMENTS bit.
bool AwardProfileAchievement(Player* player, int32_t number)
{
    if (number < 0 || number >= AWARD_ACHIEVEMENT_ENTRIES || !player) return false;
    const Services s = Current();
    // Without a storefront the awarded player's own entry says whether it is new.
    const bool already = s.storefront ? s.storefront->IsAchievementUnlocked(number) : EntryAchieved(player, number);
    if (!already && player->options && number < AWARD_ACHIEVEMENT_ROWS)
        player->options->SetMaskBit64(OptionsAt::JUST_ACHIEVEMENTS, number);
    // A refused queue request still counts as achieved when the storefront already has the unlock.
    const bool achieved = s.storefront ? (s.storefront->QueueUnlock(number) || s.storefront->IsAchievementUnlocked(number)) : true;
    player->achievements[3 * static_cast<size_t>(number) + 1] = achieved ? 1 : 0;
    player->achievementsChanged = true;
    return achieved;
}

void AwardAvatar(Player* player, int32_t row)
{
    const Services s = Current();
    if (row < 0 || row >= AWARD_AVATAR_ROWS || Gated(s, player, AvatarRow(row).pack) || !player->options) return;
    UserOptions& o = *player->options;
    const int32_t a = AvatarRow(row).value;
    // Makes the award one-time: a repeat returns before the metrics report, the JUST_AVATARS bit
    // and the refresh, so this test has to precede UnlockAvatarEntry.
    if (o.AvatarEntryLocked(a) != 1) return;
    if (s.metricsUnlock) s.metricsUnlock(3, a);
    o.SetMaskBit64(OptionsAt::JUST_AVATARS, a);
    o.UnlockAvatarEntry(a);
    o.SetAvatarUnlocked(row);
    if (s.refreshFrontEnd) s.refreshFrontEnd();
}

void AwardTitle(Player* player, int32_t row)
{
    const Services s = Current();
    if (row < 0 || row >= AWARD_TITLE_ROWS || Gated(s, player, TitleRow(row).pack) || !player->options) return;
    UserOptions& o = *player->options;
    const int32_t f = TitleRow(row).value;
    if (!o.IsTitleFlagNotSet(f)) return;
    if (s.metricsUnlock) s.metricsUnlock(4, f);
    o.SetMaskBit64(OptionsAt::JUST_TITLES, f);
    o.SetTitleFlag(f);
    o.SetTitleUnlocked(row);
    if (s.refreshFrontEnd) s.refreshFrontEnd();
}

void UpdateAchievementProgress(Player* player, int32_t row, int32_t percent)
{
    if (percent < 1) return;
    const Services s = Current();
    if (row < 0 || row >= AWARD_ACHIEVEMENT_ROWS || Gated(s, player, AchievementRow(row).pack)) return;
    IndicateAchievementProgress(AchievementRow(row).value, percent);
}

// The result tells only that the number is in range; it is true even with no storefront to receive
// the progress.
bool IndicateAchievementProgress(int32_t number, int32_t percent)
{
    if (number < 0 || number >= AWARD_ACHIEVEMENT_ENTRIES) return false;
    const Services s = Current();
    // The service's progress operation: (number, percent).
    if (s.storefront) s.storefront->Reserved6(number, percent);
    return true;
}

bool GetAchievementState(int32_t row)
{
    if (row < 0 || row >= AWARD_ACHIEVEMENT_ROWS) return false;
    const Services s = Current();
    const int32_t n = AchievementRow(row).value;
    if (s.storefront) return s.storefront->IsAchievementUnlocked(n);
    return EntryAchieved(s.primaryPlayer ? s.primaryPlayer() : nullptr, n);
}

// Overwrites in both directions, so an entry the storefront does not confirm is cleared. With no
// storefront the entries stay as they are.
void SyncAchievementsFromStorefront(Player* player)
{
    const Services s = Current();
    if (!s.storefront || !player) return;
    for (int32_t n = 0; n < AWARD_ACHIEVEMENT_ENTRIES; ++n)
        player->achievements[3 * static_cast<size_t>(n) + 1] = s.storefront->IsAchievementUnlocked(n) ? 1 : 0;
}

int32_t CountAchievedEntries(const Player* player)
{
    int32_t n = 0;
    for (int32_t i = 0; i < AWARD_ACHIEVEMENT_ENTRIES; ++i)
        if (EntryAchieved(player, i)) ++n;
    return n;
}

std::wstring GetAchievementNameText(int32_t number) { return NumberText("ACHIEVEMENT_NAME_", number); }
std::wstring GetAchievementDescText(int32_t number) { return NumberText("ACHIEVEMENT_DESC_", number); }
std::wstring GetAchievementHowToText(int32_t number) { return NumberText("ACHIEVEMENT_HOWTO_", number); }
// Takes the key number as it stands, without range check or shift: key 1 finds the same text as
// number 0 in GetAchievementNameText.
std::wstring GetAchievementNameKey(int32_t k) { return KeyText("ACHIEVEMENT_NAME_", k); }
std::wstring GetAchievementDescKey(int32_t k) { return KeyText("ACHIEVEMENT_DESC_", k); }
std::wstring GetAchievementHowToKey(int32_t k) { return KeyText("ACHIEVEMENT_HOWTO_", k); }

// An unknown uid gives an empty string. The shared pointer keeps the deck alive while the view of
// its name is in use.
std::wstring GetDeckDisplayNameText(int32_t deckUid)
{
    std::shared_ptr<const VOR::CDeckDefinition> deck = DeckRecord::FindDeckByUid(deckUid);
    return deck ? qv_TextTable_Get(std::wstring_view(deck->GetName())) : std::wstring();
}

} // namespace Awards
