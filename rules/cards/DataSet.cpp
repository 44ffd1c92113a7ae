// Data sets: definition files, use counts, loading and unloading, card-file reads.
#include "rules/cards/DataSet.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/data/Xml.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace VOR {

namespace {

// Null until a manager is constructed and again once that manager is destroyed; CDataSet::Acquire
// and Release do nothing while it is null.
std::atomic<CDataSetManager*> s_instance{nullptr};

bool SameNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrCompare(a, b, 0) == 0; }

// Key for the sets of loaded file names: names that differ only in case share one key, so
// "Bolt.xml" and "BOLT.XML" count as one file.
std::string UpperKey(const std::string& name)
{
    std::string key = name;
    qv_StrUpperString(key);
    return key;
}

// Element text to a file name: characters above 255 become spaces.
std::string NarrowFileName(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    // The cast to unsigned makes a negative wchar_t count as above 255 too. A character of 233 is
    // kept as one byte, one of 321 becomes a space, so the length does not change.
    for (wchar_t c : text) out += (unsigned(c) > 255) ? ' ' : char(c);
    return out;
}

std::wstring Wide(const std::string& text) { return qv_StrToWStr(text); }

// userData holds exactly the CDataSetManager pointer that ReadDataSetsFile stores before parsing
// starts; the cast is valid for no other type.
CDataSetManager* Manager(XMLScriptHandler& reader) { return static_cast<CDataSetManager*>(reader.userData); }

// Passes the warning to the reader while a data loader exists; without one the text goes straight
// to the script log.
void Warn(XMLScriptHandler& reader, const std::wstring& text)
{
    if (CDataLoader::Instance()) reader.Warn(text);
    else qv_ScriptLog_Printf("%s", qv_WStrToStr(text).c_str());
}

} // namespace

// ---- data sets ------------------------------------------------------------------------------------------

bool CDataSet::Acquire(CDataSet* set)
{
    CDataSetManager* manager = CDataSetManager::Instance();
    if (!set || !manager) return false;
    DataLoaderLock lock;
    // The count goes up before the entries load, so a set reached again through its own inclusions
    // returns here instead of loading without end. Only the step from 0 to 1 loads.
    if (set->m_useCount++ > 0) return true;
    manager->LoadEntries(*set);
    // Counts sets in use, not uses: a set acquired three times adds 1 here, and each set it
    // includes adds its own 1 through LoadEntries.
    ++manager->m_heldCount;
    return true;
}

void CDataSet::Release(CDataSet* set)
{
    CDataSetManager* manager = CDataSetManager::Instance();
    if (!set || !manager) return;
    DataLoaderLock lock;
    // A release without a matching use is ignored, so the count never goes below 0. This also
    // covers holders that release after UnloadAll has set every count to 0.
    if (set->m_useCount <= 0) return;
    if (--set->m_useCount > 0) return;
    // Included sets are released before this set leaves the held count. With A including B the
    // count is 2; releasing A first takes B out (1), then A (0), so UnloadAll runs once, from the
    // outermost release.
    manager->UnloadEntries(*set);
    if (--manager->m_heldCount <= 0) {
        manager->m_heldCount = 0;
        manager->UnloadAll();
    }
}

// Walks the inclusions depth first. File entries match by file name in its exact spelling,
// inclusions by the identity of the set they point to and not by its name.
bool CDataSet::ContainsEntry(const CDataSet* set, const DataSetEntry* entry)
{
    if (!entry) return true;
    if (!set) return false;
    for (const DataSetEntry& held : set->m_entries) {
        if (held.kind != DATASET_ENTRY_INCLUSION) {
            if (entry->kind != DATASET_ENTRY_INCLUSION && held.fileName == entry->fileName) return true;
            continue;
        }
        if (entry->kind == DATASET_ENTRY_INCLUSION && held.included == entry->included) return true;
        if (ContainsEntry(held.included, entry)) return true;
    }
    return false;
}

void CDataSet::MergeEntries(const CDataSet* source, CDataSet* target)
{
    // Source and target must differ, because appending to the vector being walked would invalidate
    // the loop. An inclusion is copied as a pointer; the included set still belongs to the
    // manager.
    if (!source || !target || source == target) return;
    for (const DataSetEntry& entry : source->m_entries)
        if (!ContainsEntry(target, &entry)) target->m_entries.push_back(entry);
}

// ---- the manager ---------------------------------------------------------------------------------------

CDataSetManager::CDataSetManager() { s_instance.store(this); }

CDataSetManager::~CDataSetManager()
{
    CDataSetManager* self = this;
    // Withdraws the pointer only if it still names this manager, so destroying an older manager
    // leaves a newer one published. The exchange needs a local variable because it writes the
    // found value back on failure.
    s_instance.compare_exchange_strong(self, nullptr);
}

CDataSetManager* CDataSetManager::Instance() { return s_instance.load(); }

void CDataSetManager::LoadDataSets()
{
    // Sets read earlier stay alive until Clear: sets read later may still include them.
    for (std::unique_ptr<CDataSet>& set : m_sets) m_retired.push_back(std::move(set));
    m_sets.clear();
    // Each file is parsed at once, in the order found. That order matters: an inclusion resolves
    // only to a set already finished, and of two equal versions the first one read stays.
    qv_FileSystem_FindDataFiles(
        "DataSets", "*.XML",
        [this](const std::string& path, const std::string& name) { ReadDataSetsFile(path, name); }, 0);
}

void CDataSetManager::ReadDataSetsFile(const std::string& path, const std::string& fileName)
{
    XMLScriptHandler reader(path, fileName, RootStart, nullptr);
    reader.userData = this;
    if (XML2_Load(path.c_str(), reader) != 0) {
        const QV::XMLParseError& error = XML2_LastError();
        // Definitions completed before the fault are already in m_sets and stay there, since each
        // is stored at its own end tag.
        reader.Warn(L"The data-set file is not well-formed (line " + std::to_wstring(error.line) + L": " +
                    qv_StrToWStr(error.message) + L"): the data sets after the fault are left out");
    }
    m_current.reset(); // a definition cut off by a malformed file is not kept
}

// Accepts only a DataSets root and hooks the definition handlers onto its frame; any other root is
// warned about and skipped whole, so the file adds no sets.
void CDataSetManager::RootStart(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes)
{
    if (SameNoCase(name, L"DataSets")) {
        reader.TopFrame().onChildStart = DefinitionStart;
        reader.TopFrame().onChildEnd = DefinitionEnd;
        return;
    }
    Warn(reader, L"Non-DataSets ('" + name + L"') in DataSets file '" + Wide(reader.GetFilePath()) + L"'");
    XMLScriptHandler::SkipElement(reader, name, attributes);
}

void CDataSetManager::DefinitionStart(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes)
{
    CDataSetManager* manager = Manager(reader);
    // Cleared before any check, so a definition refused below leaves nothing for FinishDefinition
    // to store.
    manager->m_current.reset();
    const std::wstring path = Wide(reader.GetFilePath());
    if (!SameNoCase(name, L"DATASET_DEFINITION")) {
        Warn(reader, L"Tag other than DATASET_DEFINITION in DataSets file '" + path + L"'");
        XMLScriptHandler::SkipElement(reader, name, attributes);
        return;
    }
    const int nameIndex = attributes.getIndex(L"name");
    if (nameIndex < 0) {
        Warn(reader, L"No name in DataSet in DataSets file '" + path + L"'");
        XMLScriptHandler::SkipElement(reader, name, attributes);
        return;
    }
    // A definition without a version counts as 0, so it replaces no set whose version is 0 or
    // higher.
    float version = 0.0f;
    const int versionIndex = attributes.getIndex(L"version");
    if (versionIndex >= 0) version = XMLScriptHandler::ReadFloat(attributes.getValue(versionIndex));
    manager->m_current = std::make_unique<CDataSet>(attributes.getValue(nameIndex), version);
    reader.TopFrame().onChildStart = EntryStart;
    reader.TopFrame().onChildEnd = nullptr;
}

void CDataSetManager::DefinitionEnd(XMLScriptHandler& reader, const std::wstring&) { Manager(reader)->FinishDefinition(); }

// Moves the finished definition into m_sets, keeping one set per name without regard to case. With
// version 1.0 stored, another 1.0 is dropped, while 1.5 retires the stored set and takes its
// place.
void CDataSetManager::FinishDefinition()
{
    if (!m_current) return;
    auto found = std::find_if(m_sets.begin(), m_sets.end(),
                              [this](const std::unique_ptr<CDataSet>& set) { return SameNoCase(set->GetName(), m_current->GetName()); });
    if (found != m_sets.end()) {
        if (m_current->GetVersion() <= (*found)->GetVersion()) {
            m_current.reset();
            return;
        }
        // The older version may be included by sets read since: it stays alive until Clear.
        m_retired.push_back(std::move(*found));
        m_sets.erase(found);
    }
    m_sets.push_back(std::move(m_current));
}

void CDataSetManager::EntryStart(XMLScriptHandler& reader, const std::wstring& name, const XMLWideAttributes& attributes)
{
    CDataSetManager* manager = Manager(reader);
    CDataSet* set = manager->m_current.get();
    if (!set) return;
    const std::wstring path = Wide(reader.GetFilePath());
    const bool cards = SameNoCase(name, L"CARDS");
    if (cards || SameNoCase(name, L"TEXT")) {
        const int index = attributes.getIndex(L"filename");
        std::string fileName = index >= 0 ? NarrowFileName(attributes.getValue(index)) : std::string();
        // Only card names get the extension, and only when they hold no dot at all. The length
        // check comes after it: 59 characters grow to 63 and fit, 60 grow to 64 and are refused.
        if (cards && index >= 0 && fileName.find('.') == std::string::npos) fileName += ".xml";
        // A name that does not fit the entry is refused like a missing one.
        if (index < 0 || fileName.size() > CDataSet::MAX_ENTRY_NAME) {
            Warn(reader, L"No filename in card dataset '" + set->GetName() + L"' in file '" + path + L"'");
            return;
        }
        set->AddEntry(DataSetEntry{cards ? DATASET_ENTRY_CARD : DATASET_ENTRY_TEXT, fileName, nullptr});
        return;
    }
    if (SameNoCase(name, L"DATASET_INCLUSION")) {
        const int index = attributes.getIndex(L"name");
        if (index < 0) {
            Warn(reader, L"No name in inclusion dataset '" + set->GetName() + L"' in file '" + path + L"'");
            return;
        }
        const std::wstring& included = attributes.getValue(index);
        // The set being read is not in m_sets until its end tag, so an included set must be
        // defined earlier, in this file or in one read before it. The entry stores a plain
        // pointer, which is why replaced sets are retired and not destroyed.
        if (CDataSet* found = manager->FindDataSet(included)) set->AddEntry(DataSetEntry{DATASET_ENTRY_INCLUSION, {}, found});
        else
            Warn(reader, L"Can't find inclusion dataset '" + included + L"' in dataset '" + set->GetName() + L"' file '" +
                             path + L"'");
        return;
    }
    Warn(reader, L"Unknown entry in DataSet '" + set->GetName() + L"' in DataSets file '" + path + L"'");
}

CDataSet* CDataSetManager::FindDataSet(std::wstring_view name) const
{
    for (const std::unique_ptr<CDataSet>& set : m_sets)
        if (SameNoCase(set->GetName(), name)) return set.get();
    return nullptr;
}

// ---- loading and unloading ------------------------------------------------------------------------------

bool CDataSetManager::ResolveTextPath(const std::string& name, std::string& path)
{
    // The prefix takes 14 characters, which leaves 113 for the name. Entry names read from
    // definition files have at most 63, so they reach 77 at most.
    std::string relative = "TEXT_DUELTIME\\" + name;
    if (relative.size() > MAX_TEXT_PATH) return false;
    return qv_FileSystem_ResolveDataPath(relative, path, "XML");
}

void CDataSetManager::LoadEntries(CDataSet& set)
{
    for (const DataSetEntry& entry : set.m_entries) {
        switch (entry.kind) {
        case DATASET_ENTRY_CARD:
            // The name is remembered before the file is read, and whatever the read gives. A card
            // file listed by several sets is therefore read once, until ForgetCardFiles.
            if (RememberCardFile(entry.fileName)) LoadCardFileByName(entry.fileName, CARD_LOAD_FULL);
            break;
        case DATASET_ENTRY_TEXT:
            if (RememberTextFile(entry.fileName)) {
                std::string path;
                qvTextTable* table = qv_TextTable_Instance();
                if (table && ResolveTextPath(entry.fileName, path)) {
                    // The mode decides which map of the text table receives the texts. It belongs
                    // to the shared table, so the previous mode is put back straight after the
                    // load.
                    const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_CARDS);
                    qv_XML_LoadTable(table, path.c_str());
                    qv_TextTable_SetMode(table, previous);
                }
            }
            break;
        case DATASET_ENTRY_INCLUSION: CDataSet::Acquire(entry.included); break;
        default: break;
        }
    }
}

// Undoes texts and inclusions only. Card entries are left alone on purpose of the shared tables:
// cards stay loaded until UnloadAll drops them together.
void CDataSetManager::UnloadEntries(CDataSet& set)
{
    for (const DataSetEntry& entry : set.m_entries) {
        if (entry.kind == DATASET_ENTRY_TEXT) {
            std::string path;
            if (qvTextTable* table = qv_TextTable_Instance(); table && ResolveTextPath(entry.fileName, path))
                qv_TextTable_RemoveFile(table, path.c_str());
        } else if (entry.kind == DATASET_ENTRY_INCLUSION) {
            CDataSet::Release(entry.included);
        }
    }
}

void CDataSetManager::UnloadAll()
{
    DataLoaderLock lock;
    if (qvTextTable* table = qv_TextTable_Instance()) qv_TextTable_ClearMap(table, QV_TEXT_MODE_CARDS);
    if (CDataLoader* loader = CDataLoader::Instance()) loader->ReleaseCards();
    ForgetCardFiles();
    ForgetTextFiles();
    m_heldCount = 0;
    // Retired sets are reset as well, since sets still in use may include them. A count left above
    // 0 would make the next Acquire return without loading anything.
    for (const std::unique_ptr<CDataSet>& set : m_sets) set->m_useCount = 0;
    for (const std::unique_ptr<CDataSet>& set : m_retired) set->m_useCount = 0;
}

void CDataSetManager::Clear()
{
    // Must come first, because UnloadAll still walks the sets. Afterwards every CDataSet pointer
    // handed out by FindDataSet or kept in an entry is invalid.
    UnloadAll();
    m_current.reset();
    m_sets.clear();
    m_retired.clear();
}

bool CDataSetManager::LoadCardFileByName(const std::string& name, CardLoadMode mode)
{
    CDataLoader* loader = CDataLoader::Instance();
    if (!loader || name.size() > MAX_CARD_FILE_NAME) return false;
    DataLoaderLock lock;
    std::string path;
    // A file that cannot be resolved still returns true; false means only that no loader exists or
    // the name is too long.
    if (!qv_FileSystem_ResolveDataPath("CARDS\\" + name, path, "XML")) return true;
    // The load mode is loader state shared by all reads, so it is set under the lock for this file
    // and put to CARD_LOAD_FULL after it.
    loader->SetCardLoadMode(mode);
    CCardSpec::LoadCardFile(path, name);
    loader->SetCardLoadMode(CARD_LOAD_FULL);
    return true;
}

bool CDataSetManager::RememberCardFile(const std::string& name)
{
    DataLoaderLock lock;
    // The key set answers whether the name is new; the list beside it keeps the spelling and order
    // of loading. Both must change together.
    if (!m_loadedCardKeys.insert(UpperKey(name)).second) return false;
    m_loadedCards.push_back(name);
    return true;
}

bool CDataSetManager::RememberTextFile(const std::string& name)
{
    DataLoaderLock lock;
    if (!m_loadedTextKeys.insert(UpperKey(name)).second) return false;
    m_loadedTexts.push_back(name);
    return true;
}

void CDataSetManager::ForgetCardFiles()
{
    DataLoaderLock lock;
    m_loadedCards.clear();
    m_loadedCardKeys.clear();
}

void CDataSetManager::ForgetTextFiles()
{
    DataLoaderLock lock;
    qvTextTable* table = qv_TextTable_Instance();
    // The names are needed to resolve the paths, so the texts leave the table before the lists are
    // cleared.
    for (const std::string& name : m_loadedTexts) {
        std::string path;
        if (table && ResolveTextPath(name, path)) qv_TextTable_RemoveFile(table, path.c_str());
    }
    m_loadedTexts.clear();
    m_loadedTextKeys.clear();
}

void CDataSetManager::RefreshText()
{
    DataLoaderLock lock;
    qvTextTable* table = qv_TextTable_Instance();
    if (!table) return;
    const int previous = qv_TextTable_SetMode(table, QV_TEXT_MODE_CARDS);
    for (const std::string& name : m_loadedTexts) {
        std::string path;
        // A file that no longer resolves is passed over before the removal, so its old texts stay
        // in the table. For the others the old texts go first, then the file is read again.
        if (!ResolveTextPath(name, path)) continue;
        qv_TextTable_RemoveFile(table, path.c_str());
        qv_XML_LoadTable(table, path.c_str());
    }
    qv_TextTable_SetMode(table, previous);
}

} // namespace VOR
