// CDataLoader: the process-wide owner of the rules content - the card-file element table, the
// loaded card specs (by upper-case file name and by Orrery number), the basic land
// pools that decks draw their lands from, the current text key of the card reader, the load
// mode, and the content load and unload sequences. It loads card files on demand when a card is
// first asked for (GetCard), through the data-set layer (DataSet.h).
//
// What a caller must know:
// - One loader at a time: the constructor publishes it (Instance), the destructor withdraws it.
// - The data loader's lock (Lock/Unlock, or DataLoaderLock) is one process-wide re-entrant
//   mutex. It serialises card-file reads, data-set work and the reader's shared state (element
//   table, load mode, current text key); a thread holding it may take it again.
// - The card tables sit under a reader-writer lock of their own: any thread may look cards up
//   (GetCard, the Find operations) while another thread loads; registrations take it briefly.
//   Card specs are handed out as std::shared_ptr, so a card replaced or released while a
//   duel object still holds it stays alive for that holder.
// - GetCard of a loaded card allocates nothing (the upper-cased name is copied into a buffer on
//   the stack); names whose file name would exceed 121 characters load nothing.
// - Warnings from card and data-set files name the file and the element; they go to the script
//   log and the first MAX_WARNINGS stay readable (GetWarnings) until ClearWarnings; the count
//   (GetWarningCount) goes on past them. The same warning at the same known place of the same
//   file, met again by another load mode's pass over the file, is given once.
#pragma once

#include "rules/cards/CardFileReader.h"
#include "rules/cards/CardSpec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VOR {

struct CardFileWarning {
    std::string file;     // the path of the file being read
    std::wstring element; // the element being read when the fault was found
    std::wstring text;    // the warning
    int32_t line = 0;     // the line of the file, 0 when not known
};

// The special-effects registry as the card reader needs it (the presentation supplies one).
class ICardEffectsRegistry {
public:
    virtual ~ICardEffectsRegistry() = default;
    virtual bool EffectsEnabled() const = 0;     // the "sfx_detail" setting
    virtual bool Knows(uint32_t hash) const = 0; // an effect of that name hash exists
    // Called for every entry a card file adds; may rename the entry (name and hash) to a variant
    // of its effect made for the entry's kind.
    virtual void Register(CardEffectRecord& record, const CCardSpec& spec) = 0;
    // The default records every new card spec starts with (by the current setting).
    virtual void DefaultRecords(std::vector<CardEffectRecord>& out) const = 0;
};

class CDataLoader {
public:
    static constexpr size_t MAX_CARD_FILE_NAME = 121; // characters, ".xml" included
    static constexpr int32_t LAND_POOLS = 4;
    static constexpr int32_t LAND_COLOURS = 5; // white, blue, black, red, green
    static constexpr size_t MAX_WARNINGS = 1024;
    // Distinct warnings remembered to give each once; past them every warning counts again.
    static constexpr size_t MAX_WARNING_KEYS = 65536;
    static constexpr size_t WARNING_BUFFER = 1024; // characters a warning is cut to

    CDataLoader();
    ~CDataLoader();
    CDataLoader(const CDataLoader&) = delete;
    CDataLoader& operator=(const CDataLoader&) = delete;

    static CDataLoader* Instance();

    // ---- the lock --------------------------------------------------------------------------------
    static void InitLock() {}
    static void Lock();
    static void Unlock();

    // ---- the card-file element table -------------------------------------------------------------
    void BuildElementTable();
    CardElementDesc& GetElementRow(int32_t row) { return m_elements[row]; }
    // The first named row whose name equals the element's without regard to case, or null.
    CardElementDesc* FindElement(std::wstring_view name);
    // Every attribute value of every row back to its default (each card file starts from them).
    void ResetElementValues();

    // ---- reader state (under the lock) ---------------------------------------------------------
    int32_t GetCardLoadMode() const { return m_loadMode; }
    void SetCardLoadMode(CardLoadMode mode) { m_loadMode = mode; }
    const std::wstring& GetCurrentTextKey() const { return m_currentTextKey; }
    void SetCurrentTextKey(const std::wstring& key) { m_currentTextKey = key; }
    void ClearCurrentTextKey() { m_currentTextKey.clear(); }

    // ---- the duel's side -----------------------------------------------------------------------
    // The duel tells the loader while a main duel exists (the version rule depends on it).
    void SetMainDuelExists(bool exists) { m_mainDuel.store(exists); }
    bool MainDuelExists() const { return m_mainDuel.load(); }
    // What the card reader registers with the main duel while one exists.
    struct DuelHooks {
        std::function<int32_t(std::wstring_view name, int32_t proliferate)> registerCounterType;
        std::function<void(int32_t identifier, const CCardAbility& ability)> registerAbilityIdentifier;
    };
    DuelHooks duelHooks;
    // Without a registry special effects count as switched off.
    void SetEffectsRegistry(ICardEffectsRegistry* registry) { m_effects = registry; }
    ICardEffectsRegistry* GetEffectsRegistry() const { return m_effects; }
    // While the game record asks for default lands, land pool requests take land group 0.
    void SetDefaultLandsOnly(bool on) { m_defaultLands.store(on); }

    // ---- cards -----------------------------------------------------------------------------------
    // The card spec of a card, loading its file when it is not loaded or too light for the
    // mode; null when no file provides it. Markers "@", "|" and "#" and what follows are cut.
    CardSpecPtr GetCard(std::wstring_view name, CardLoadMode mode);
    CardSpecPtr GetCardByName(const wchar_t* name, CardLoadMode mode);
    // The loaded card spec under an upper-case key, without loading; null when none.
    CardSpecPtr FindLoadedCard(std::wstring_view key) const;
    CardSpecPtr FindCardByOrreryId(int32_t number) const; // first in name order
    CardSpecPtr FindCardByNumber(int32_t number) const;   // the card number table
    CardSpecPtr FindCardByArtId(int32_t artNumber) const; // first in name order
    size_t GetCardCount() const;
    size_t GetCardNumberCount() const;
    std::vector<CardSpecPtr> GetLoadedCards() const; // in name order
    // Registers a completed card spec: replaces an older version of the same card (or of a
    // card whose art number is the new one's Orrery number), or drops the new one when an equal
    // or newer version is registered. True when the new one entered the tables.
    bool RegisterCard(const CardSpecPtr& spec);
    // Drops every card spec from the tables and empties the land pools.
    void ReleaseCards();
    void ResetObjectSerials(int32_t duelNumber);
    // Whether a card spec of version v is good enough for the mode (GetCard's reload rule).
    bool IsVersionEnough(int32_t version, CardLoadMode mode) const;

    // ---- land pools ------------------------------------------------------------------------------
    void AddToLandPool(int32_t pool, int32_t colour, const CardSpecPtr& spec);
    // The next basic land of the pool and colour for that duel number (group < 0: any group).
    // Null when the pool is empty or, after one full turn, holds no land of the group.
    CardSpecPtr GetLandPoolEntry(int32_t pool, int32_t landGroup, int32_t colour, int32_t duelNumber);
    void ReplaceInLandPools(const CCardSpec* oldSpec, const CardSpecPtr& newSpec);
    void ClearLandPools();
    void ResetLandPoolCursors(int32_t duelNumber);
    size_t GetLandPoolSize(int32_t pool, int32_t colour) const;

    // ---- per-seat card counters ------------------------------------------------------------------
    // Every loaded card keeps one counter per seat, so what a seat has taken of a card is known
    // without walking its deck. Only loaded cards (by their upper-case key) have counters: the
    // others, and seats out of range, read 0 and change nothing. The duel's set-up clears a
    // seat's counters once it has prepared that seat's deck.
    static constexpr int32_t CARD_COUNTER_SEATS = 4;
    int32_t AddSeatCardCount(int32_t seat, std::wstring_view cardKey, int32_t amount);
    int32_t GetSeatCardCount(int32_t seat, std::wstring_view cardKey) const;
    void ClearSeatCardCounters(int32_t seat);

    // ---- languages -------------------------------------------------------------------------------
    static const wchar_t* CurrentLanguageTextCode(); // "fr-FR" ... "en-US"
    static bool MatchesLanguage(const wchar_t* code);

    // ---- content -----------------------------------------------------------------------------
    // Every "*.LOL" of the data roots' "Functions" folders, else every "*.LUA" there.
    static std::vector<std::string> FindFunctionFiles();
    // Hands each function file to the loader given (the rules script system); the number handed.
    int LoadFunctionFiles(const std::function<bool(const std::string& path)>& loadFile);
    // Steps of the content sequences that belong to other parts of the game, run in their place.
    struct ContentSteps {
        std::function<void()> loadPersonalities;
        std::function<void()> unloadPersonalities;
        std::function<void()> readDecksAndUnlocks; // read decks, read unlocks, merge
        std::function<void()> clearDecksAndUnlocks;
        std::function<void()> refreshProfiles;
        std::function<void()> rebuildDeckList;
    };
    void SetContentSteps(ContentSteps steps) { m_steps = std::move(steps); }
    // Personalities, data sets, type tables, decks and unlocks, resident texts, deck list.
    void LoadContent();
    // Personalities, data sets, type tables, decks and unlocks, resident texts (cards stay).
    void UnloadContent();
    void ReloadDecksAndUnlocks();
    static void ForEachResidentTextFile(const std::function<void(const std::string& path)>& callback);
    const std::vector<std::string>& GetResidentTextFiles() const { return m_residentFiles; }

    // ---- warnings --------------------------------------------------------------------------------
    // line and column: where the reader stood (0 when not known); they tell a fault met again by
    // another pass over the file from a second fault of the same kind.
    void Warn(const std::string& file, const std::wstring& element, const std::wstring& text, int32_t line = 0,
              int32_t column = 0);
    std::vector<CardFileWarning> GetWarnings() const;
    size_t GetWarningCount() const;
    void ClearWarnings();

private:
    using CardTable = std::map<std::wstring, CardSpecPtr, std::less<>>;

    CardSpecPtr FindLoadedLocked(std::wstring_view key) const;
    CardTable::const_iterator FindByArtLocked(int32_t artNumber) const;

    CardElementDesc m_elements[CARD_ELEMENT_ROWS];
    int32_t m_loadMode = CARD_LOAD_FULL;
    std::wstring m_currentTextKey;
    std::atomic<bool> m_mainDuel{false};
    std::atomic<bool> m_defaultLands{false};
    ICardEffectsRegistry* m_effects = nullptr;

    mutable std::shared_mutex m_tableLock; // card tables and land pools
    CardTable m_cards;
    std::map<int32_t, CardSpecPtr> m_cardNumbers;
    std::vector<CardSpecPtr> m_landPools[LAND_POOLS][LAND_COLOURS];
    int32_t m_landCursors[LAND_COLOURS][CARD_DUEL_NUMBERS] = {};
    std::map<std::wstring, std::array<int32_t, CARD_COUNTER_SEATS>, std::less<>> m_seatCardCounts;

    ContentSteps m_steps;
    std::vector<std::string> m_residentFiles;

    mutable std::mutex m_warningLock;
    std::vector<CardFileWarning> m_warnings;
    std::set<std::string> m_warningKeys; // warnings given since ClearWarnings, each once
    size_t m_warningTotal = 0;
};

// Holds the data loader's lock for a scope.
class DataLoaderLock {
public:
    DataLoaderLock() { CDataLoader::Lock(); }
    ~DataLoaderLock() { CDataLoader::Unlock(); }
    DataLoaderLock(const DataLoaderLock&) = delete;
    DataLoaderLock& operator=(const DataLoaderLock&) = delete;
};

} // namespace VOR
