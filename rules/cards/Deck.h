// Decks: the deck and unlock files of the data sets, the rules engine's view of a deck
// (CDeckDefinition: card entries, basic land settings, land configuration, statistics, texts and
// the SHA-256 digest of the file), the deck table the data loader keeps (by upper-case name, with
// the version rule and unlock merging), the land-count computation, the play list that draws
// basic lands from the loader's land pool. The duel makes its objects from a definition
// (rules/duel/DeckObjects.h).
//
// What a caller must know:
// - Faults in a deck or unlock file are warned about (CDataLoader::Warn) and skipped; a file that
//   cannot be read is skipped. A deck whose root is not "Deck" is not created.
// - Card names may carry markers: "@" or "|" followed by a digit (the variant) or "F" (variant
//   -1), and "#" (foil). Card look-ups cut the name at the first marker. The same digit is the
//   card's deck level (the library's difficulty filter reads it); "F", another character or no
//   marker give level -1, which that filter never moves.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VOR {

class CDataSet;

struct DeckCardEntry {
    int32_t number = -1; // deck-entry number ("deckOrderId")
    int32_t second = -1;
    std::wstring name; // with any markers
};

struct DeckUnlockEntry {
    int32_t number = 0;
    int32_t unlockOrder = 0;
    std::wstring name;
    int32_t gameMode = 0;
    int32_t contentPack = -1;
};

struct DeckUnlockRecord {
    std::wstring name;
    std::vector<DeckUnlockEntry> entries;
    int32_t uid = 0;
    int32_t deckUid = 0;
    int32_t contentPack = -1;
    int32_t gameMode = 0;
    int32_t version = 0;
    std::wstring dataSetName;
};

// The markers of a card entry's name.
struct CardNameMarkers {
    std::wstring baseName; // cut at the first "@", "|" or "#"
    int32_t variant = 0;
    int32_t level = -1; // the digit after the marker, else -1
    bool foil = false;
};
CardNameMarkers ParseCardNameMarkers(const std::wstring& name);

// The basic lands a player keeps for a deck (a profile's record of it), as the play list reads
// and writes them: five counts, white to green; whether they are the player's own choice; and the
// record's flags word, whose MANUAL_LANDS bit goes with that choice.
struct DeckLandChoice {
    static constexpr uint16_t MANUAL_LANDS = 0x10;
    std::array<uint8_t, 5> counts = {};
    bool given = false;
    uint16_t flags = 0;
};

enum LandColour : int32_t { LAND_WHITE = 0,
                            LAND_BLUE = 1,
                            LAND_BLACK = 2,
                            LAND_RED = 3,
                            LAND_GREEN = 4 };

class CDeckDefinition {
public:
    using Digest = std::array<uint8_t, 32>;
    // What a deck file may ask for: copies of one card (or basic lands of one kind) in one
    // entry, and cards in the whole deck. More is refused with a warning, so a typing slip in a
    // quantity cannot grow the process until the machine gives out.
    static constexpr int32_t MAX_COPIES = 250;
    static constexpr int32_t MAX_DECK_CARDS = 1000;

    CDeckDefinition(std::wstring name, bool isCopy, int32_t version, std::wstring dataSet);
    ~CDeckDefinition() = default;

    // A new definition with the source's settings; card lists, texts and unlocks empty.
    static std::shared_ptr<CDeckDefinition> Copy(const CDeckDefinition& source);
    // Takes the source's settings, availability, awards and texts (deck box, preview card,
    // description) and its personality; name, data set, copy flag and card lists stay.
    void CopySettingsFrom(const CDeckDefinition& source);

    // ---- cards ---------------------------------------------------------------------------------
    void AddCard(const std::wstring& name);                     // listed (quantity 0)
    void AddCardName(int32_t number, const std::wstring& name); // main
    bool GetCardName(int32_t number, std::wstring& name) const;
    const DeckUnlockEntry* FindCardEntry(int32_t number) const;
    const std::multimap<int32_t, DeckCardEntry>& GetMainCards() const { return m_mainCards; }
    const std::multimap<int32_t, DeckCardEntry>& GetListedCards() const { return m_listedCards; }
    std::vector<DeckUnlockEntry>& GetUnlockableCards() { return m_unlockable; }
    const std::vector<DeckUnlockEntry>& GetUnlockableCards() const { return m_unlockable; }
    std::vector<DeckUnlockEntry>& GetUnavailableCards() { return m_unavailable; }
    const std::vector<DeckUnlockEntry>& GetUnavailableCards() const { return m_unavailable; }
    int32_t CountMainCards() const { return static_cast<int32_t>(m_mainCards.size()); }

    // ---- lands ---------------------------------------------------------------------------------
    // counts: white, blue, black, red, green. Full card mode. deck (the deck manager's copy with
    // this uid) may be null.
    void ComputeLandCounts(const CDeckDefinition* managed, std::array<int32_t, 5>& counts,
                           int32_t deckSize) const;
    // The basic land counts become counts; that many lands per colour are drawn from the loader's
    // land pool and added as main cards with number -1. Lands the pool cannot give are skipped
    // (the number added is returned).
    int32_t SetColourCounts(const std::array<int32_t, 5>& counts, int32_t duelNumber, int32_t landPool);
    // Adds the deck's basic lands: the choice's counts when the player gave them, else counts
    // worked out for the deck's cards and deckSize, which a choice then keeps (its given flag and
    // MANUAL_LANDS bit cleared). choice may be null. Returns the number of lands added.
    int32_t BuildPlayList(DeckLandChoice* choice, int32_t deckSize, int32_t duelNumber, int32_t landPool,
                          const CDeckDefinition* managed = nullptr);

    // Deck-entry numbers of the main cards by rarity 0, 1, 2 and 4 (other rarities and cards
    // the loader does not know are passed over).
    void GetCardIdsByRarity(std::array<std::vector<int32_t>, 4>& lists) const;

    // ---- fields --------------------------------------------------------------------------------
    const std::wstring& GetName() const { return m_name; }
    bool IsPlaneDeck() const { return m_planeDeck; }
    bool IsCopy() const { return m_isCopy; }
    int32_t GetUid() const { return m_uid; }
    int32_t GetVersion() const { return m_version; }
    int32_t GetContentPack() const { return m_contentPack; }
    void SetContentPack(int32_t pack) { m_contentPack = pack; }
    bool IsAlwaysAvailable() const { return m_alwaysAvailable; }
    bool IsNeverAvailable() const { return m_neverAvailable; }
    // Colour flags, by LandColour.
    bool HasColourFlag(int32_t colour) const;
    const std::array<int32_t, 5>& GetBasicLandCounts() const { return m_basicLands; }
    int32_t GetLandGroup() const { return m_landGroup; }
    const std::array<int32_t, 5>& GetMinimumLands() const { return m_minLands; }
    int32_t GetIgnoreCostOver() const { return m_ignoreCostOver; }
    int32_t GetSpellsThatCountAsLand() const { return m_spellsAsLand; }
    const std::array<int32_t, 5>& GetStatistics() const { return m_statistics; } // size, speed, flex, syn, sum
    bool HasLandfall() const { return m_landfall; }
    bool HasAvatarAward() const { return m_avatarAward; }
    int32_t GetAvatarAwardValue() const { return m_avatarAwardValue; }
    int32_t GetAchievement() const { return m_achievement; }
    int32_t GetSaveDataId() const { return m_saveDataId; }
    const std::wstring& GetPersonalityName() const { return m_personality; }
    const std::wstring& GetDeckBoxImage() const { return m_deckBoxImage; }
    const std::wstring& GetPreviewCard() const { return m_previewCard; }
    const std::wstring& GetDescriptionTag() const { return m_descriptionTag; }
    const std::wstring& GetDataSetName() const { return m_dataSet; }
    const std::string& GetFileName() const { return m_fileName; }
    const Digest& GetDigest() const { return m_digest; }
    void SetLandsComputedWithoutManager(bool on) { m_landsWithoutManager = on; }

private:
    friend class CDeckFileReader;
    friend class CDeckTable;

    void copyAttributes(const CDeckDefinition& source);

    std::wstring m_name;
    bool m_planeDeck = false;
    std::multimap<int32_t, DeckCardEntry> m_mainCards;
    std::multimap<int32_t, DeckCardEntry> m_listedCards;
    std::vector<DeckUnlockEntry> m_unlockable;
    std::vector<DeckUnlockEntry> m_unavailable;
    std::wstring m_dataSet;
    bool m_isCopy = false;
    int32_t m_uid = -1;
    bool m_alwaysAvailable = false;
    bool m_neverAvailable = false;
    std::array<bool, 5> m_colourFlags = {}; // white, blue, black, red, green
    int32_t m_contentPack = -1;
    bool m_landsWithoutManager = true;
    std::array<int32_t, 5> m_basicLands = {};
    int32_t m_version = 0;
    int32_t m_landGroup = 0;
    std::array<int32_t, 5> m_minLands = {};
    int32_t m_ignoreCostOver = -1;
    int32_t m_spellsAsLand = 0;
    std::array<int32_t, 5> m_statistics = {};
    bool m_landfall = false;
    bool m_avatarAward = false;
    int32_t m_avatarAwardValue = -1;
    int32_t m_achievement = -1;
    std::wstring m_personality;
    std::wstring m_deckBoxImage;
    std::wstring m_previewCard;
    std::wstring m_descriptionTag;
    std::string m_fileName;
    int32_t m_saveDataId = -1;
    Digest m_digest = {};
};

// The loader's deck and unlock tables.
class CDeckTable {
public:
    static CDeckTable& Instance();

    // Reads one deck file (path as the file layer finds it). False when nothing was entered.
    bool ReadDeckFile(const std::string& path, const std::string& fileName);
    // The same from bytes already in memory (tools and tests).
    bool ReadDeckText(const std::string& bytes, const std::string& fileName, int32_t contentPackSeed);
    bool ReadUnlockFile(const std::string& path, const std::string& fileName);
    bool ReadUnlockText(const std::string& bytes, const std::string& fileName);
    // Every "*.xml" of the data roots' "Decks" and "Unlocks" folders, then the merge. Returns the
    // number of decks in the table.
    int32_t ReadAll();
    // Unlock entries into the decks they name (installed content packs: only pack 0 here).
    void MergeUnlocks();

    // The deck by name (any case); null when none.
    std::shared_ptr<CDeckDefinition> FindDeck(const std::wstring& name) const;
    // The deck of that uid (the first by upper-case name when several share it); null when none.
    std::shared_ptr<CDeckDefinition> FindDeckByUid(int32_t uid) const;
    // Every deck, by upper-case name.
    std::vector<std::shared_ptr<CDeckDefinition>> GetDecks() const;
    // Why the deck file of that name (any case) was left out when it was read ("Decks\X.xml
    // line 3: mismatched tag"); null when no file of that name failed.
    const std::string* FindDeckFailure(const std::wstring& name) const;
    const DeckUnlockRecord* FindUnlock(int32_t uid) const;
    size_t GetDeckCount() const { return m_decks.size(); }
    void Clear();

private:
    // False when an equal or newer version of the deck is already in the table.
    bool enterDeck(std::shared_ptr<CDeckDefinition> deck);
    void enterUnlock(std::unique_ptr<DeckUnlockRecord> record);

    std::map<std::wstring, std::shared_ptr<CDeckDefinition>> m_decks;
    std::map<int32_t, std::unique_ptr<DeckUnlockRecord>> m_unlocks;
    std::map<std::wstring, std::string> m_failures; // by the upper-case deck name
};

// The deck size of a game: 40 for the sealed game types, else 60.
int32_t DeckSizeForGame(int32_t gameRecordType, bool sealedNetworkGame);

} // namespace VOR
