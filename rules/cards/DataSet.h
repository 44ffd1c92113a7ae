// Data sets: named groups of content loaded and unloaded together - card files, files of
// duel-time texts and other data sets they include. CDataSetManager reads their definitions
// from every "DataSets/*.XML" of the data roots; CDataSet::Acquire takes a set into use and, on
// its first use, loads its files (each card or text file at most once until everything is
// unloaded) and acquires the sets it includes; releasing the last set in use drops every loaded
// card and duel-time text at once. LoadCardFileByName is the one way every card file is read.
//
// What a caller must know:
// - One manager at a time: the constructor publishes it (Instance), the destructor withdraws it.
//   It needs a CDataLoader to exist while it loads cards.
// - Acquire, Release, UnloadAll, LoadCardFileByName and the remember/forget operations take the
//   data loader's (re-entrant) lock themselves; reading the definitions, FindDataSet,
//   ContainsEntry, MergeEntries and Clear's destruction of sets run on the content-load thread
//   while no duel uses data sets.
// - Duel-time texts go into the text table's card map (QV_TEXT_MODE_CARDS), like the cards'
//   own texts; UnloadAll empties that map.
// - Entry file names hold at most 63 characters (".xml" included when it is appended); a longer
//   name is refused with the missing-file-name warning.
#pragma once

#include "rules/cards/CardFileReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace VOR {

class CDataSet;

enum DataSetEntryKind : int32_t {
    DATASET_ENTRY_CARD = 0,
    DATASET_ENTRY_TEXT = 1,
    DATASET_ENTRY_INCLUSION = 2,
};

struct DataSetEntry {
    int32_t kind = DATASET_ENTRY_CARD;
    std::string fileName;         // kinds 0 and 1
    CDataSet* included = nullptr; // kind 2
};

class CDataSet {
public:
    static constexpr size_t MAX_ENTRY_NAME = 63;

    CDataSet(std::wstring name, float version) : m_name(std::move(name)), m_version(version) {}

    // One use more; the first use loads the set's content. False (nothing done) only for a null
    // set or while no manager exists.
    static bool Acquire(CDataSet* set);
    // One use less; the last use of the last set in use unloads everything.
    static void Release(CDataSet* set);
    // Whether the set holds the entry, directly or through its inclusions (null: always).
    static bool ContainsEntry(const CDataSet* set, const DataSetEntry* entry);
    // Appends to target every entry of source it does not contain.
    static void MergeEntries(const CDataSet* source, CDataSet* target);

    const std::wstring& GetName() const { return m_name; }
    float GetVersion() const { return m_version; }
    int32_t GetUseCount() const { return m_useCount; }
    const std::vector<DataSetEntry>& GetEntries() const { return m_entries; }
    void AddEntry(DataSetEntry entry) { m_entries.push_back(std::move(entry)); }

private:
    friend class CDataSetManager;
    int32_t m_useCount = 0;
    std::wstring m_name;
    float m_version = 0.0f;
    std::vector<DataSetEntry> m_entries;
};

class CDataSetManager {
public:
    static constexpr size_t MAX_CARD_FILE_NAME = 121; // "CARDS\" + name refused from 122 characters
    static constexpr size_t MAX_TEXT_PATH = 127;

    CDataSetManager();
    ~CDataSetManager();
    CDataSetManager(const CDataSetManager&) = delete;
    CDataSetManager& operator=(const CDataSetManager&) = delete;

    static CDataSetManager* Instance();

    // Reads every "*.XML" of the data roots' "DataSets" folders, in search order.
    void LoadDataSets();
    void ReadDataSetsFile(const std::string& path, const std::string& fileName);
    // The first set whose name equals it without regard to case; null when none.
    CDataSet* FindDataSet(std::wstring_view name) const;
    const std::vector<std::unique_ptr<CDataSet>>& GetDataSets() const { return m_sets; }
    int32_t GetHeldCount() const { return m_heldCount; }

    // Drops every loaded card and duel-time text; every use count becomes 0.
    void UnloadAll();
    // UnloadAll, then destroys every data set.
    void Clear();

    // Reads "CARDS\" + name (resolved with the type "XML") in the given mode. False, and nothing
    // read, for a name of 122 characters or more.
    static bool LoadCardFileByName(const std::string& name, CardLoadMode mode);
    bool RememberCardFile(const std::string& name);
    bool RememberTextFile(const std::string& name);
    void ForgetCardFiles();
    void ForgetTextFiles();
    // Reads every duel-time text file in use again (the deck editor's close: texts a duel or the
    // editor changed, or files a content pack replaced, come back as the files say).
    void RefreshText();
    const std::vector<std::string>& GetLoadedCardFiles() const { return m_loadedCards; }
    const std::vector<std::string>& GetLoadedTextFiles() const { return m_loadedTexts; }

private:
    friend class CDataSet;
    static void RootStart(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    static void DefinitionStart(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    static void DefinitionEnd(XMLScriptHandler& reader, const std::wstring& name);
    static void EntryStart(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes);
    void FinishDefinition();
    void LoadEntries(CDataSet& set);
    void UnloadEntries(CDataSet& set);
    static bool ResolveTextPath(const std::string& name, std::string& path);

    std::vector<std::unique_ptr<CDataSet>> m_sets;
    std::vector<std::unique_ptr<CDataSet>> m_retired; // replaced or re-read sets, kept for inclusions
    std::unique_ptr<CDataSet> m_current;
    int32_t m_heldCount = 0;
    std::vector<std::string> m_loadedCards;
    std::vector<std::string> m_loadedTexts;
    std::unordered_set<std::string> m_loadedCardKeys; // upper-cased, for the look-up
    std::unordered_set<std::string> m_loadedTextKeys;
};

} // namespace VOR
