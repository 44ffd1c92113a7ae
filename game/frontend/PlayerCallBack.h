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

#include "game/frontend/PlayerOptionsExchange.h"

#include "engine/script/LuaClass.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPlayerSlots;
class UserOptions;
struct Player;
namespace VOR {
class CCardSpec;
class CDuel;
class CPlayer;
} // namespace VOR

// What the "player" object reaches beyond the player slots; Defaults() takes each from the
// running game (the main duel, the network game, the content packs, the pads, the awards). An
// unset one answers as its absence does.
struct PlayerCallBackServices {
    std::function<VOR::CDuel*()> mainDuel;
    // The network game type while a network game runs (run level 3); -1 otherwise.
    std::function<int32_t()> networkGameType;
    // The state of a content pack; -1 when it is not known.
    std::function<int32_t(int32_t pack)> packState;
    // Whether the player-asset store holds a picture of persona asset id.
    std::function<bool(uint32_t persona)> personaImage;
    // A short vibration of the pad of that index (above 15: no pad).
    std::function<void(int32_t pad)> rumble;
    // Rebuilds the planar-die cost display of the player (the HUD's; none until it exists).
    std::function<void(VOR::CPlayer& player)> planarDieCost;
    // The award of the leading colour (0-4, W U B R G) of the spells-cast and lands-tapped totals.
    std::function<void(Player* player, int32_t colour)> awardColour;
    // The text key of a backdrop plane's name; empty when no plane manager names it.
    std::function<std::wstring(int32_t plane)> planeNameKey;
    static PlayerCallBackServices Defaults();
};

// The promotion screen after (or before) current that the player may see: within 0 to 10, the
// group 7-9 seen as one from inside it, 5 only while content pack 1 is in state 1, and only
// screens whose bit of the seen mask is set; current when none is.
int32_t NextPromoMenu(const UserOptions* options, int32_t current, bool backwards, const std::function<int32_t(int32_t)>& packState);
// The colour totals of a slot's statistics (spells cast + lands tapped, W U B R G), their sum and
// the leading colour (-1 when every total is 0; the earlier colour on a tie).
struct SpellsAndLands {
    uint32_t sum = 0;
    std::array<uint32_t, 5> totals = {};
    int32_t leading = -1;
};
SpellsAndLands SpellsCastAndLandsTapped(const Player& player);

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
// "%%" is a percent sign, anything else is kept as written; at most `most` characters (255, an
// unlock heading's buffer; a profile notice, which names files, is given its whole length).
std::wstring FormatUnlockText(const std::wstring& format, const std::vector<std::wstring>& arguments, size_t most = 255);
// The key of a card notice's heading.
const wchar_t* UnlockCardHeadingKey(bool campaign, int32_t count, bool sideboard);
// The heading of a card notice: with a campaign name (and the count, 2 or more), else the count
// alone (2 or more) or nothing.
std::wstring UnlockCardHeading(const std::wstring* campaignName, int32_t count, bool sideboard);
// The name of the card of deck entry `entry` of the duel player with that index, its brackets
// removed; "Unknown card" when the duel has no such player or entry, empty without a duel.
std::wstring UnlockedCardName(const VOR::CDuel* duel, int32_t slotIndex, int32_t entry);
// The card of that deck entry, loaded for its summary; null when anything is missing.
std::shared_ptr<VOR::CCardSpec> UnlockedCardSpec(const VOR::CDuel* duel, int32_t slotIndex, int32_t entry);
// A campaign notice: 2 names the first opponent character, any other value the second.
std::wstring UnlockedCampaignText(int32_t campaign);

#define BRANNOC_PLAYER_METHODS(X)             \
    X(ResetSavedDevice)                       \
    X(StartDeviceEnumeration)                 \
    X(ShowSignInMessage)                      \
    X(DownloadTitleDataX360)                  \
    X(IsPlayerValid)                          \
    X(SetSeenBioScreen)                       \
    X(SeenBioScreen)                          \
    X(GetAndroidID)                           \
    X(SetPrimaryPlayer)                       \
    X(GetDifficulty)                          \
    X(CreateProfile)                          \
    X(HasProfile)                             \
    X(ProfileWaitsForChoice)                  \
    X(GetProfileNotice)                       \
    X(GetProfileNoticeText)                   \
    X(AnswerProfileNotice)                    \
    X(GetUnsavedProfileText)                  \
    X(GetAvatarID)                            \
    X(GetVoiceEnabled)                        \
    X(isChatDisabled)                         \
    X(GetPlayedPreviousGame)                  \
    X(isThisTitleLocked)                      \
    X(isThisAvatarLocked)                     \
    X(GetQ76RewardScreenShown)                \
    X(SetQ76RewardScreenShown)                \
    X(GetFirstEncounterLaunch)                \
    X(SetFirstEncounterLaunch)                \
    X(FirstCampaignLoad)                      \
    X(SetFirstCampaignLoad)                   \
    X(FirstSealedLoad)                        \
    X(SetFirstSealedLoad)                     \
    X(GetRatedAppFlag)                        \
    X(SetRatedAppFlag)                        \
    X(FirstRun)                               \
    X(SetFirstRun)                            \
    X(SecondRun)                              \
    X(ResetHints)                             \
    X(GetCurrentPromoMenu)                    \
    X(ClearCurrentPromoMenu)                  \
    X(GetNextPromoMenu)                       \
    X(SetTraveledToPlane)                     \
    X(RumblePrimaryPlayerController)          \
    X(GetPlayerCurrentDeck)                   \
    X(SetPlayerCurrentDeck)                   \
    X(SetPlayerCurrentSlot)                   \
    X(GetPlayerDeckUID)                       \
    X(GetDeckUIDFromSlotID)                   \
    X(SetSpecificSlotDeck)                    \
    X(GetNextDeckAfterPrimaryPlayersCurrent)  \
    X(GetPlayerName)                          \
    X(GetPlayerDetails)                       \
    X(ChangeSinglePlayerCampaignAIDeck)       \
    X(CheckForDeckCorruption)                 \
    X(ReportPlayerNamesWithCorruptDecks)      \
    X(GetNumGamesWon)                         \
    X(GetNumberOfRiftwalkGamesWon)            \
    X(GetNum2HGGamesWon)                      \
    X(GetMostCreaturesInPlay)                 \
    X(GetHighestPowerCreatureControlled)      \
    X(GetMaxDamageDoneInATurn)                \
    X(GetHighestLifeTotal)                    \
    X(GetNumGamesPlayed)                      \
    X(GetStatValue)                           \
    X(GetStatName)                            \
    X(GetNumOfSpellsCastAndLandsTapped)       \
    X(IsOutOfGame)                            \
    X(UpdatePlanarDieRollCost)                \
    X(HasPlayerBeatenTavika)                  \
    X(SkipTutorialMatches)                    \
    X(SetupTutorialMatchAvailability)         \
    X(NewSealedTutorialProgress)              \
    X(SetSealedTutorialProgress)              \
    X(ClearSealedTutorialProgress)            \
    X(CheckSealedTutorialProgress)            \
    X(GetSealedTutorialProgress)              \
    X(LoadUserOptions)                        \
    X(UpdateUserOptions)                      \
    X(SaveUserOptions)                        \
    X(SetJustUnlockedCardInfo)                \
    X(GetJustUnlockedCardInfo)                \
    X(GetSpecificPlayersJustUnlockedCardInfo) \
    X(GetJustUnlockedCard)                    \
    X(GetJustUnlockedCardText)                \
    X(SetJustUnlockedDeck)                    \
    X(GetJustUnlockedDeck)                    \
    X(GetSpecificPlayersJustUnlockedDeck)     \
    X(GetJustUnlockedDeckText)                \
    X(SetJustUnlockedBooster)                 \
    X(GetJustUnlockedBooster)                 \
    X(GetJustUnlockedTitle)                   \
    X(ClearJustUnlockedTitles)                \
    X(GetJustUnlockedAvatar)                  \
    X(ClearJustUnlockedAvatars)               \
    X(GetJustUnlockedAchievement)             \
    X(ClearJustUnlockedAchievements)          \
    X(SetJustUnlockedPlane)                   \
    X(GetJustUnlockedPlane)                   \
    X(GetJustUnlockedPlaneText)               \
    X(SetJustUnlockedCampaign)                \
    X(GetJustUnlockedCampaign)                \
    X(GetJustUnlockedCampaignText)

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
    void SetServices(PlayerCallBackServices services) { m_services = std::move(services); }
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
    int setJustByte(IStack& stack, size_t at);
    bool sealedGame() const;
    // Raises the application's profile-save requests (nothing without the slots).
    void requestProfileSave() const;
    UserOptions* lobbyOptions(int32_t n);
    std::function<CPlayerSlots*()> m_slots;
    OptionsExchangeServices m_exchange;
    PlayerCallBackServices m_services = PlayerCallBackServices::Defaults();
};
