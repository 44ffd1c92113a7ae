// CPlayerCallBack: the menus' script object "player" (class "Vor:Qelm_CPlayerCallBack"): what
// the menu scripts read and change of the local players - profiles and options, progress flags,
// chosen decks, statistics, the sealed tutorial's progress - and the integrity of a deck a
// remote player brings.
//
// What a caller must know:
// - A method chooses its player slot one way (PlayerSlotChoice): the primary profile slot (PP),
//   the primary local slot (PL), profile slot n-1 (Pn), the active slot (CUR), the slot seated as
//   local player 0 (AP), or lobby slot n (LS). Without a slot or its options a method answers
//   the default its row gives, never an error.
// - The lobby's participants come with the network lobby's script side; until it hands them
//   over, lobby slots answer through their profile slots and no deck is checked.
// - "LoadUserOptions", "UpdateUserOptions" and "SaveUserOptions" run the options exchange
//   (PlayerOptionsExchange.h) for the active slot over the services the front end installs.
// - The unlock notices (UnlockNotices.cpp) read and clear what the player just earned; their
//   headings are formatted from the text tables' "UI_UNLOCK_SCREEN_..." texts.
// - Main thread only.
#pragma once

#include "game/PlayerOptionsExchange.h"

#include "engine/script/LuaClass.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPlayerSlots;
struct Player;

enum class PlayerSlotChoice { PRIMARY_PROFILE,
                              PRIMARY_LOCAL,
                              PROFILE_N,
                              CURRENT,
                              ACTIVE,
                              LOBBY };

// The slot a method works on (null: none).
Player* ChoosePlayerSlot(CPlayerSlots* slots, PlayerSlotChoice choice, int32_t n = 0);
// The sum of the slot's statistics 1 to 21 (each only while within its count).
uint32_t GetPlayerCounterTotal(const Player* slot);
// The sum of the first n (at most 22) counters of a counter list.
int64_t GetPlayerCounterTotal(const int32_t* counters, int32_t n);
// The name of statistic n (0-49); null outside.
const char* PlayerStatisticName(int32_t n);
// Whether a deck a participant brings is the deck we hold: both 32-byte digests hashed with
// SHA-256, compared as hexadecimal text without regard to case.
bool DeckDigestsMatch(const std::array<uint8_t, 32>& ours, const std::array<uint8_t, 32>& theirs);
// The deck answer of a lobby slot carrying a participant: 4294967294 when bit 2 of its flags is
// set, else its deck id.
int64_t LobbyParticipantDeckAnswer(uint8_t flags, int32_t deckId);

// An unlock heading: the text's "%s", "%ls" and "%d" (in any mix) take the arguments in order,
// "%%" is a percent sign, anything else is kept as written; at most 255 characters.
std::wstring FormatUnlockText(const std::wstring& format, const std::vector<std::wstring>& arguments);
// The key of a card notice's heading.
const wchar_t* UnlockCardHeadingKey(bool campaign, int32_t count, bool sideboard);
// The heading of a card notice: with a campaign name (and the count, 2 or more), else the count
// alone (2 or more) or nothing.
std::wstring UnlockCardHeading(const std::wstring* campaignName, int32_t count, bool sideboard);

#define BRANNOC_PLAYER_METHODS(X)            \
    X(ResetSavedDevice)                      \
    X(StartDeviceEnumeration)                \
    X(ShowSignInMessage)                     \
    X(DownloadTitleDataX360)                 \
    X(IsPlayerValid)                         \
    X(SetSeenBioScreen)                      \
    X(SeenBioScreen)                         \
    X(GetAndroidID)                          \
    X(SetPrimaryPlayer)                      \
    X(GetDifficulty)                         \
    X(GetAvatarID)                           \
    X(GetVoiceEnabled)                       \
    X(isChatDisabled)                        \
    X(GetPlayedPreviousGame)                 \
    X(isThisTitleLocked)                     \
    X(isThisAvatarLocked)                    \
    X(GetQ76RewardScreenShown)               \
    X(SetQ76RewardScreenShown)               \
    X(GetFirstEncounterLaunch)               \
    X(SetFirstEncounterLaunch)               \
    X(FirstCampaignLoad)                     \
    X(SetFirstCampaignLoad)                  \
    X(FirstSealedLoad)                       \
    X(SetFirstSealedLoad)                    \
    X(GetRatedAppFlag)                       \
    X(SetRatedAppFlag)                       \
    X(FirstRun)                              \
    X(SetFirstRun)                           \
    X(ResetHints)                            \
    X(SetTraveledToPlane)                    \
    X(GetPlayerCurrentDeck)                  \
    X(SetPlayerCurrentDeck)                  \
    X(SetPlayerCurrentSlot)                  \
    X(GetPlayerDeckUID)                      \
    X(GetDeckUIDFromSlotID)                  \
    X(SetSpecificSlotDeck)                   \
    X(GetNextDeckAfterPrimaryPlayersCurrent) \
    X(GetPlayerName)                         \
    X(CheckForDeckCorruption)                \
    X(ReportPlayerNamesWithCorruptDecks)     \
    X(GetNumGamesWon)                        \
    X(GetMostCreaturesInPlay)                \
    X(GetHighestPowerCreatureControlled)     \
    X(GetMaxDamageDoneInATurn)               \
    X(GetHighestLifeTotal)                   \
    X(GetNumGamesPlayed)                     \
    X(GetStatValue)                          \
    X(GetStatName)                           \
    X(NewSealedTutorialProgress)             \
    X(SetSealedTutorialProgress)             \
    X(ClearSealedTutorialProgress)           \
    X(CheckSealedTutorialProgress)           \
    X(GetSealedTutorialProgress)             \
    X(LoadUserOptions)                       \
    X(UpdateUserOptions)                     \
    X(SaveUserOptions)                       \
    X(SetJustUnlockedCardInfo)               \
    X(GetJustUnlockedCardInfo)               \
    X(GetJustUnlockedCardText)               \
    X(SetJustUnlockedDeck)                   \
    X(GetJustUnlockedDeck)                   \
    X(GetJustUnlockedDeckText)               \
    X(GetJustUnlockedTitle)                  \
    X(ClearJustUnlockedTitles)               \
    X(GetJustUnlockedAvatar)                 \
    X(ClearJustUnlockedAvatars)              \
    X(GetJustUnlockedAchievement)            \
    X(ClearJustUnlockedAchievements)

class CPlayerCallBack : public CLuaClass<CPlayerCallBack> {
public:
    explicit CPlayerCallBack(std::function<CPlayerSlots*()> slots = {});
    ~CPlayerCallBack() override;
    CPlayerCallBack(const CPlayerCallBack&) = delete;
    CPlayerCallBack& operator=(const CPlayerCallBack&) = delete;
    static CPlayerCallBack* Instance();
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CPlayerCallBack"; }
    static const char* LuaGlobalName() { return "player"; }
    static const LuaMethodEntry<CPlayerCallBack>* LuaMethods();
    void SetOptionsServices(OptionsExchangeServices services) { m_exchange = std::move(services); }
    // The exchange for the active slot; false without its options.
    bool PushUserOptions();
    bool PullUserOptions();

#define BRANNOC_PLAYER_DECLARE(name) int name(IStack& stack);
    BRANNOC_PLAYER_METHODS(BRANNOC_PLAYER_DECLARE)
#undef BRANNOC_PLAYER_DECLARE

private:
    Player* slot(PlayerSlotChoice choice, int32_t n = 0) const;
    int optionBit(IStack& stack, PlayerSlotChoice choice, int32_t bit, bool otherwise);
    int setOptionBit(IStack& stack, PlayerSlotChoice choice, int32_t bit);
    int statistic(IStack& stack, int32_t index);
    int justBit(IStack& stack, size_t mask);
    int clearMask(size_t mask);
    std::function<CPlayerSlots*()> m_slots;
    OptionsExchangeServices m_exchange;
};
