// DeckRecord: a player's own, editable copy of one deck. Cards are held by card index: the
// position of the card in the source deck definition's card list (DeckCardList below), never by
// name. Constructed decks take the definition of their uid as source, sealed decks the pool
// definition "Q77_SEALED_POOL".
//
// What a caller must know:
// - Moves take the first entry with the index and append it at the end of the target list.
// - Counts skip cards whose name or card data cannot be found.
// - Definitions are found through the resolver (SetDeckResolver); by default the loader's deck
//   table. A record whose source is missing keeps its lists.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VOR {
class CDeckDefinition;
class CCardSpec;
} // namespace VOR

struct Player;

constexpr uint8_t DECK_NO_CARD = 255;
constexpr int32_t DECK_BOOSTERS = 9;
constexpr int32_t DECK_BOOSTER_CARDS = 14;
constexpr int32_t DECK_LOCKED_GROUPS = 3;
constexpr int32_t DECK_CARD_LIMIT = 99;
constexpr int32_t DECK_SEALED_SIZE = 40;
constexpr int32_t DECK_CONSTRUCTED_SIZE = 60;
constexpr size_t DECK_NAME_UNITS = 64;
constexpr uint16_t DECK_FLAG_WON = 0x04;
constexpr uint16_t DECK_FLAG_ALWAYS = 0x08;
constexpr uint16_t DECK_FLAG_MANUAL_LANDS = 0x10;
inline const wchar_t* const SEALED_POOL_DECK = L"Q77_SEALED_POOL";

enum DeckKind : int32_t { DECK_KIND_COPY = 0,
                          DECK_KIND_CONSTRUCTED = 1,
                          DECK_KIND_SEALED = 2 };

struct DeckCardEntryRef {
    uint8_t card = DECK_NO_CARD;
    uint8_t unlocked = 0;
    bool operator==(const DeckCardEntryRef&) const = default;
};
using DeckCardVector = std::vector<DeckCardEntryRef>;

// One card of a definition's card list, by position: the definition's own cards first (its
// default list, unlock group 0, owned from the start), then the cards its unlock files add.
struct DeckSourceCard {
    uint8_t index = DECK_NO_CARD;
    int32_t number = -1; // the definition's deck-entry number
    std::wstring name;
    int32_t unlockGroup = 0;
    int32_t unlockId = -1; // promo group number less one, for group 2
    int32_t contentPack = 0;
    bool isDefault = false;
};

// The card list of a definition as records index it. At most 255 cards (index 255 is "none").
class DeckCardList {
public:
    explicit DeckCardList(const VOR::CDeckDefinition* definition);
    const std::vector<DeckSourceCard>& Cards() const { return m_cards; }
    const DeckSourceCard* Find(uint8_t index) const;
    bool GetName(uint8_t index, std::wstring& name) const;

private:
    std::vector<DeckSourceCard> m_cards;
};

class DeckRecord {
public:
    using Resolver = std::function<std::shared_ptr<const VOR::CDeckDefinition>(int32_t uid)>;
    using PoolResolver = std::function<std::shared_ptr<const VOR::CDeckDefinition>()>;
    using CardResolver = std::function<std::shared_ptr<const VOR::CCardSpec>(const std::wstring& name)>;
    // Null restores the defaults (the loader's deck table and card data).
    static void SetDeckResolver(Resolver byUid, PoolResolver pool);
    static void SetCardResolver(CardResolver cards);
    static std::shared_ptr<const VOR::CDeckDefinition> FindDeckByUid(int32_t uid);
    static std::shared_ptr<const VOR::CDeckDefinition> FindSealedPoolDefinition();
    static std::shared_ptr<const VOR::CCardSpec> FindCard(const std::wstring& name);

    explicit DeckRecord(Player* owner = nullptr);

    DeckRecord CopyForProfile() const;
    bool InitFromDefinition(const VOR::CDeckDefinition& definition);
    void InitSealed(int32_t slot);

    // ---- moves ---------------------------------------------------------------------------------
    static bool MoveCard(uint8_t index, DeckCardVector& from, DeckCardVector& to);
    bool MoveToMain(uint8_t index) { return MoveCard(index, sideboard, main); }
    bool MoveToSideboard(uint8_t index) { return MoveCard(index, main, sideboard); }
    void MarkUnlocked(uint8_t index);
    bool ResetToDefault();
    // False when the group lacks the card; else wentToSideboard tells where it went.
    bool UnlockCard(int32_t group, uint8_t index, bool toSideboard, bool* wentToSideboard = nullptr);
    void RebuildLockedGroups();
    void DropLockedEntries();

    // ---- save point ----------------------------------------------------------------------------
    void SetSavePoint();
    void RestoreSavePoint();
    bool HasChangedSinceSavePoint() const;

    // ---- counts --------------------------------------------------------------------------------
    int32_t CountNonCreatureSpells() const;
    // creatures, all other cards (lands included)
    std::array<int32_t, 2> CountCreatures() const;
    std::array<int32_t, 7> ManaCurve() const;
    bool IsMythic(uint8_t index) const;
    void UpdateColourDistribution();
    std::vector<int32_t> RareArtIds() const;
    void UpdateSealedLandCounts();
    bool IsOverCardLimit();
    // The background of a sealed slot among the backgrounds the other slots use.
    void ChooseBackground(const std::vector<int32_t>& otherSlotsBackgrounds);

    // ---- accessors -----------------------------------------------------------------------------
    int32_t MainSize() const { return static_cast<int32_t>(main.size()); }
    int32_t SideboardSize() const { return static_cast<int32_t>(sideboard.size()); }
    int32_t LockedSize() const;
    static int32_t CardAt(const DeckCardVector& list, int32_t n);
    static int32_t UnlockedAt(const DeckCardVector& list, int32_t n);
    int32_t BoosterCardAt(int32_t b, int32_t n) const;
    int32_t BoosterSize(int32_t b) const;
    int32_t LockedCardAt(int32_t n) const;
    int32_t LandCount(int32_t colour) const { return colour >= 0 && colour < 5 ? landCounts[static_cast<size_t>(colour)] : 0; }
    int32_t LandTotal() const;
    bool HasNoLands() const { return LandTotal() == 0; }
    int32_t ColourCount(int32_t colour) const { return colour >= 0 && colour < 6 ? colourCounts[static_cast<size_t>(colour)] : 0; }
    int32_t OpenedBoosters() const { return (MainSize() + SideboardSize()) / DECK_BOOSTER_CARDS; }
    int32_t BoostersLeft() const;
    bool ContainsCard(uint8_t index) const;
    void SetLandCounts(const std::array<uint8_t, 5>& counts, bool manual);
    void SetManualLands(bool manual);
    void SetName(const std::wstring& name);
    const wchar_t* Name() const { return name.data(); }

    // The source definition: by uid, or the pool for sealed decks.
    std::shared_ptr<const VOR::CDeckDefinition> Source() const;
    // Lands for a deck of the target size from the main cards and the given definition; the
    // counts are stored as automatic ones.
    bool ComputeAutomaticLands(const VOR::CDeckDefinition& source, int32_t deckSize);

    DeckCardVector main;
    DeckCardVector sideboard;
    std::array<uint8_t, 5> landCounts = {};
    DeckCardVector savedMain;
    DeckCardVector savedSideboard;
    std::array<uint8_t, 5> savedLandCounts = {};
    uint8_t manualLands = 0;
    uint8_t savedManualLands = 0;
    std::array<DeckCardVector, DECK_LOCKED_GROUPS> lockedGroups;
    uint8_t unlockedCount = 0;
    std::array<wchar_t, DECK_NAME_UNITS> name = {};
    std::array<DeckCardVector, DECK_BOOSTERS> boosters;
    float strength = 0.0f;
    int32_t opponentIndex = -1;
    int32_t backgroundArtId = 0;
    uint8_t boosterCount = 0;
    uint8_t deckBox = 0;
    uint8_t matchesWon = 0;
    std::array<uint8_t, 6> colourCounts = {};
    uint8_t totalCards = 0;
    int32_t kind = DECK_KIND_COPY;
    int32_t uid = 0;
    uint16_t flags = 0;
    uint16_t contentPack = 0;
    Player* owner = nullptr;
};
