// UserOptions: a player's options and progress record. Two fixed blocks hold everything that is
// stored: the options block (2784 bytes, save slot 1) and the progress block (17212 bytes, in the
// profile). Both keep their stored layout in memory; the accessors below read and write fields by
// offset, little-endian.
//
// What a caller must know:
// - A new record has the defaults: the option flags' table, volumes 0.6, persona 7, no current
//   deck (0xBE03221F), ratings 1600, sealed slots 0 and 1 unlocked, and 40 sealed-slot seeds
//   drawn from the owner's cloud number with a generator of its own (state x 214013 +
//   2531011, bits 16-30), so the same cloud number always gives the same seeds and the duel's
//   shared generator is not touched.
// - A copy takes only the listed settings of its source (the client id among them); the rest
//   are defaults.
// - Restores refuse a buffer of another size; callers skip one whose valid mark is not 1.
// - Decks: owned records by deck uid and sealed records by slot (0-39). WriteDeckTables puts them
//   into the two blocks before a save, ReadDeckTables takes them back after a restore; stored
//   counts and card indices that do not fit the tables are clamped or skipped and reported
//   (DeckReports), never read past. Sealed boosters are not stored: they come again from the
//   slot's seed, through a generator of their own (the duel's shared generator is untouched).
// - Awards raised by unlocks go through the award hook (SetAwardHook).
#pragma once

#include "game/player/DeckRecord.h"
#include "game/player/SaveGameManager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Player;

constexpr size_t OPTIONS_BLOCK_SIZE = 2784;
constexpr uint32_t OPTIONS_NO_DECK = 0xBE03221Fu;
constexpr int32_t OPTIONS_SEED_COUNT = 40;
constexpr int32_t OPTIONS_TITLE_FLAGS = 64;
constexpr int32_t OPTIONS_ALL_PLANES_TITLE = 21;

// Options block offsets.
namespace OptionsAt {
constexpr size_t CAMPAIGNS = 184;
constexpr size_t CLIENT_ID = 720; // 16 bytes: the metrics client id, all zero for none
constexpr size_t JUST_AVATARS = 736;
constexpr size_t FLAGS_A = 760;
constexpr size_t FLAGS_B = 764;
constexpr size_t SEALED_SLOTS = 768;
constexpr size_t JUST_CARD_DECK = 776;
constexpr size_t PERSONA = 784;
constexpr size_t TITLE = 788;
constexpr size_t CURRENT_DECK = 792;
constexpr size_t MUSIC_VOLUME = 796;
constexpr size_t SFX_VOLUME = 800;
constexpr size_t VOICE_VOLUME = 804;
constexpr size_t HINTS = 808;
constexpr size_t REWARDS = 816;
constexpr size_t MASK_820 = 820;
constexpr size_t AVATARS = 824;
constexpr size_t TITLES = 828;
constexpr size_t MASK_832 = 832;
constexpr size_t CARD_GROUPS = 836;
constexpr size_t SEALED_TUTORIAL = 840;
constexpr size_t SEEDS = 844;
constexpr size_t RATINGS = 1004;
constexpr size_t JUST_DECK = 1018;
constexpr size_t MASK_1024 = 1024;
constexpr size_t MASK_1026 = 1026;
constexpr size_t VALID = 1028;
constexpr size_t SEALED_SLOT = 1029;
constexpr size_t FIRST_SORT = 1030;
constexpr size_t SECOND_SORT = 1031;
constexpr size_t CAMERA_ZOOM = 1032;
constexpr size_t AI_DIFFICULTY = 1033;
constexpr size_t SHADOWS = 1034;
constexpr size_t OWNED_DECK_COUNT = 1038;
constexpr size_t LAST_BOOSTER = 1035;
constexpr size_t JUST_CARD_MARKER = 780;
constexpr size_t JUST_CARD_INDEX = 781;
constexpr size_t JUST_CARD_COUNT = 782;
} // namespace OptionsAt

// Progress block offsets of the deck tables.
namespace ProgressAt {
constexpr size_t SEALED = 36;
constexpr size_t SEALED_ENTRY = 404;
constexpr size_t OWNED_COUNT = 16196;
constexpr size_t OWNED = 16200;
constexpr size_t OWNED_ENTRY = 44;
} // namespace ProgressAt

constexpr int32_t OPTIONS_OWNED_DECKS = 23;
constexpr int32_t OPTIONS_SEALED_SLOTS = 40;
constexpr int32_t OPTIONS_BITSET_CARDS = 80;

// Awards an unlock raises: kind 0 awards achievement id, kind 1 sets its progress (0 to 1), kind 2
// reports that deck uid id was unlocked (for the unlock metrics).
enum class DeckAward { Achievement,
                       Progress,
                       DeckUnlocked };

// One persona as the options record keeps it: a copy of the player-asset store's entry.
struct AvatarRecord {
    std::wstring titleKey;
    std::wstring name;
    std::wstring desc;
    std::string file;
    std::string imagePath;
    uint8_t locked = 0;
    int32_t id = 0;
    int32_t contentPack = 0;
};

class UserOptions {
public:
    // The display quality tier the "shadows" default takes.
    explicit UserOptions(Player* owner, const UserOptions* source = nullptr, uint8_t displayTier = 1);

    // Asked for the title that travelling to every plane awards (the award code installs it).
    static void SetTitleAwardHook(std::function<void(Player*, int32_t)> hook);
    // The persona list a new record copies (the shell installs the player-asset store's).
    static void SetPersonaSource(std::function<std::vector<AvatarRecord>()> source);

    void SetDefaults(const UserOptions* source, Player* owner);
    void ClearJustUnlocked();
    std::vector<uint8_t> SnapshotProgress();
    std::vector<uint8_t> SnapshotOptions();
    const std::vector<uint8_t>& Snapshot() const { return m_snapshot; }
    bool RestoreProgress(SlotData block);
    bool RestoreOptions(SlotData block);
    // The load path: save slot 1 (valid mark 1) and the progress copy (mark 1) of the slot.
    void RestoreFromSaveSlots(CSaveGameManager& saves, int32_t slot);
    // The save path: the progress block into the player through the manager, the options block
    // as save slot 1 (packed at once when saveNow).
    bool SaveToSaveSlots(CSaveGameManager& saves, int32_t slot, bool saveNow);

    uint16_t GetRating(int32_t gameType) const;
    void SetRating(int32_t gameType, uint16_t rating);
    int32_t GetRatingChange(int32_t gameType, uint16_t opponentRating, bool won) const;

    void SetTravelledToPlane(int32_t plane);
    bool HasTravelledToAllPlanes() const;

    bool IsHintShown(int32_t n) const;
    void SetHintShown(int32_t n);
    void ClearHintsShown();
    bool IsSealedTutorialBit(int32_t n) const;
    void SetSealedTutorialBit(int32_t n);
    void ClearSealedTutorial();
    bool IsTitleUnlocked(int32_t n) const;
    void SetTitleUnlocked(int32_t n);
    bool IsAvatarUnlocked(int32_t n) const;
    void SetAvatarUnlocked(int32_t n);
    bool IsRewardAwarded(int32_t n) const;
    void SetRewardAwarded(int32_t n, bool on);
    bool IsMask820(int32_t n) const;
    void SetMask820(int32_t n);
    bool IsMask1024(int32_t n) const;
    void SetMask1024(int32_t n, bool on);
    bool IsMask1026(int32_t n) const;
    void SetMask1026(int32_t n, bool on);
    // Flags A (bits 0-31) and B (bits 32-63) as one word.
    bool IsOptionFlag(int32_t n) const;
    void SetOptionFlag(int32_t n, bool on);
    bool IsTitleFlagNotSet(int32_t n) const;
    void SetTitleFlag(int32_t n);
    void CreateTitleFlags();

    // A bit of a 64-bit mask of the options block (the just-unlocked masks).
    bool IsMaskBit64(size_t at, int32_t bit) const { return bit >= 0 && bit < 64 && (U64(at) >> bit & 1u) != 0; }
    void SetMaskBit64(size_t at, int32_t bit)
    {
        if (bit >= 0 && bit < 64) SetU64(at, U64(at) | uint64_t{1} << bit);
    }
    // Entry n of the avatar list: 1 locked, 0 unlocked, -1 no such entry.
    int32_t AvatarEntryLocked(int32_t n) const;
    void UnlockAvatarEntry(int32_t n);
    // After a restore: the avatars and titles the unlocked masks name (rows of the award tables:
    // avatars 0-29 and titles 0-25, each naming the entry or flag of its own number).
    void ApplyUnlockMasks();
    void BuildAvatarList();
    const std::vector<AvatarRecord>& Avatars() const { return m_avatars; }
    int32_t GetOwnedDeckCount() const;
    // The owner's cloud number; without an owner the name hash of one of five names.
    static uint32_t GetSeedBase(const Player* owner);
    void ReleaseDecks();

    // ---- decks ---------------------------------------------------------------------------------
    static void SetAwardHook(std::function<void(Player*, DeckAward, int32_t id, float progress)> hook);
    void WriteDeckTables();
    void ReadDeckTables();
    void RebuildFromSummaries(const std::function<bool(int32_t pack)>& packInstalled = {});
    bool UnlockDeck(const VOR::CDeckDefinition* definition, bool alwaysAvailable);
    // The achievement update of the deck code (6: a deck with 30 unlocked cards opened).
    void AwardDeckAchievement(int32_t id) { Award(DeckAward::Achievement, id, 0.0f); }
    void UnlockAlwaysAvailableDecks();
    void RefreshDecks();
    bool UnlockCards(DeckRecord* record, int32_t deckUid, uint8_t card, int32_t group, bool quiet, bool toSideboard);
    bool UnlockCardGroup(int32_t deckUid, int32_t group, DeckRecord* record);
    bool UnlockNextCard();
    bool UnlockNextCardQuiet();
    uint8_t GetFirstLockedCard(const VOR::CDeckDefinition* definition, int32_t group) const;
    bool UnlockSealedDeck(int32_t slot);
    // False when the slot has no record or the pool cannot give nine boosters (reported).
    bool GenerateSealedPool(int32_t slot);
    bool OpenNextBooster(int32_t slot);
    bool AddSealedBoosters(int32_t slot, int32_t count);
    uint8_t GetLastOpenedBooster(int32_t slot) const;
    bool RecordSealedWin(int32_t slot, int32_t match, bool addBooster);
    bool IsSealedMatchWon(int32_t slot, int32_t match) const;
    DeckRecord* FindDeck(int32_t slot);
    DeckRecord* FindDeckExtra(uint32_t deckUid);
    DeckRecord* FindOwnedDeckFor(const VOR::CDeckDefinition* definition);
    bool IsDeckOwned(uint32_t deckUid) const;
    bool IsDeckFlagged(uint32_t deckUid) const;
    bool HasWonWithAllPackDecks(int32_t pack) const;
    bool IsSealedSlotUnlocked(int32_t slot) const;
    // Puts a record into its map (constructed and copies by uid, sealed by slot), replacing one there.
    void ImportDeck(const DeckRecord& record);
    const std::map<uint32_t, DeckRecord>& OwnedDecks() const { return m_owned; }
    const std::map<int32_t, DeckRecord>& SealedDecks() const { return m_sealed; }
    std::array<uint8_t, 2> JustUnlocked() const { return m_justUnlocked; }
    const std::vector<std::string>& DeckReports() const { return m_deckReports; }
    // Of those, the values of the profile itself that were out of range and put right on reading
    // (not the faults of our data, such as a pool definition that is missing).
    const std::vector<std::string>& Repairs() const { return m_repairs; }
    std::vector<uint8_t>& MutableProgressBlock() { return m_progress; }

    uint32_t OptionFlagsA() const { return U32(OptionsAt::FLAGS_A); }
    uint8_t Byte(size_t at) const { return m_options[at]; }
    // A place of the options block written in place (the campaign progress records).
    uint8_t* BlockAt(size_t at) { return at < m_options.size() ? m_options.data() + at : nullptr; }
    void SetByte(size_t at, uint8_t v) { m_options[at] = v; }
    uint32_t U32(size_t at) const;
    void SetU32(size_t at, uint32_t v);
    float Float(size_t at) const;
    void SetFloat(size_t at, float v);
    uint32_t Seed(int32_t n) const { return n >= 0 && n < OPTIONS_SEED_COUNT ? U32(OptionsAt::SEEDS + 4 * static_cast<size_t>(n)) : 0; }
    // The metrics client id the online services know this profile by (all zero: none yet). A
    // copied record keeps its source's, so a guest reports under the primary profile's id.
    std::array<uint8_t, 16> ClientId() const;
    void SetClientId(const std::array<uint8_t, 16>& id);

    const std::array<uint8_t, OPTIONS_BLOCK_SIZE>& OptionsBlock() const { return m_options; }
    const std::vector<uint8_t>& ProgressBlock() const { return m_progress; }
    Player* Owner() const { return m_owner; }
    // The promotion screen the front end shows next (0: none); not part of the stored record.
    uint16_t pendingPromotionScreen = 0;

private:
    uint64_t U64(size_t at) const;
    void SetU64(size_t at, uint64_t v);
    void SetBit32(size_t at, int32_t n, bool on);
    bool Bit32(size_t at, int32_t n) const { return (U32(at) >> n & 1u) != 0; }

    Player* m_owner = nullptr;
    uint8_t m_displayTier = 1;
    std::vector<uint8_t> m_snapshot;
    std::array<uint8_t, OPTIONS_BLOCK_SIZE> m_options = {};
    std::vector<uint8_t> m_progress;
    std::array<uint8_t, OPTIONS_TITLE_FLAGS> m_titleFlags = {};
    std::vector<AvatarRecord> m_avatars;
    std::array<uint8_t, 2> m_justUnlocked = {};
    std::map<uint32_t, DeckRecord> m_owned;
    std::map<int32_t, DeckRecord> m_sealed;
    std::vector<std::string> m_deckReports;
    std::vector<std::string> m_repairs;
    // The sealed pool's cards by rarity (common, uncommon, rare, mythic), kept while the pool
    // definition and every card read for it are the ones in use.
    struct PoolRarities {
        std::weak_ptr<const VOR::CDeckDefinition> pool;
        std::vector<std::weak_ptr<const VOR::CCardSpec>> specs;
        std::array<std::vector<uint8_t>, 4> lists;
    };
    PoolRarities m_poolRarities;

    const std::array<std::vector<uint8_t>, 4>& sealedPoolRarities(const std::shared_ptr<const VOR::CDeckDefinition>& pool);
    void ReportDeckFault(std::string text);
    // Drops a stored land choice that takes the deck past the card limit (reported).
    void CheckStoredLands(DeckRecord& record);
    // Puts the option values a restored block may hold out of range back into it (reported).
    void CheckOptionRanges();
    // A fault of the sealed pool definition itself: the slot's report, and the script log's
    // line once a run (every slot of every profile meets the same fault).
    void ReportPoolFault(const std::string& fault, int32_t slot);
    void Award(DeckAward kind, int32_t id, float progress);
};
