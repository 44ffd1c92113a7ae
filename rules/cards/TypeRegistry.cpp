/*
 * Fills three id-to-name tables (supertypes, card types, sub-types) from text files under Specs
 * and answers look-ups by name or id. The loaders, registrations and look-ups take m_lock; helpers
 * ending in Locked expect it to be held already. Card types must be loaded before sub-types,
 * because their positions choose the file and id block of each sub-type list, and ordering values
 * come last because they attach to registered names. The last part derives those values from a
 * reference spreadsheet: rows become a graph of links, cycles are cut, and levels are computed and
 * written in the format the loader reads.
 */
#include "rules/cards/TypeRegistry.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlSpreadsheet.h"
#include "engine/system/Format.h"
#include "engine/system/Language.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <atomic>
#include <functional>

namespace VOR {

namespace {

// The registry constructed last. The pointer does not own it, and is null before the first
// construction and after that registry is destroyed.
std::atomic<CTypeRegistry*> g_registry{nullptr};

constexpr const char* SPECS_FOLDER = "Specs";

std::string Narrow(std::wstring_view text) { return qv_WStrToUtf8(text); }

bool SameNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrCompare(a, b, 0) == 0; }

// The three tables keep their names as the entry itself (supertypes) or in the entry.
const std::wstring& EntryName(const std::wstring& name) { return name; }
template <class Entry>
const std::wstring& EntryName(const Entry& entry)
{
    return entry.name;
}

// The first entry of [first, last) (ascending id) whose name equals the given one without regard
// to case; last when there is none.
template <class It>
It FindNoCase(It first, It last, std::wstring_view name)
{
    for (; first != last; ++first)
        if (SameNoCase(EntryName(first->second), name)) break;
    return first;
}

// Leaves id untouched when the name is not found, so a caller may preset a default. When several
// ids carry the name, the lowest one is given.
template <class Map>
bool FindIdNoCase(const Map& table, std::wstring_view name, int32_t& id)
{
    auto it = FindNoCase(table.begin(), table.end(), name);
    if (it == table.end()) return false;
    id = it->first;
    return true;
}

// Returns a copy, not a reference, so the text stays valid after the calling getter has released
// the lock. An unknown id gives an empty string.
template <class Map>
std::wstring NameOfId(const Map& table, int32_t id)
{
    auto it = table.find(id);
    return it == table.end() ? std::wstring() : EntryName(it->second);
}

// Every file of that name below "Specs" in every data root, in search order.
void ForEachSpecsLine(const std::string& fileName, const std::function<void(const std::wstring&, const char*)>& callback)
{
    std::vector<std::string> paths;
    qv_FileSystem_FindDataFiles(
        SPECS_FOLDER, fileName,
        [&](const std::string& path, const std::string&) { paths.push_back(path); }, 0);
    // The search gives each root's own resolved path; the by-name reader would resolve the name
    // again and read the first root's copy every time.
    for (const std::string& path : paths)
        qv_Script_ForEachLineResolved(
            [&](const std::wstring& line) {
                // Blank lines are dropped here, so the callbacks never see an empty name. They get
                // the bare file name, not the path, and that is what load warnings show.
                if (!line.empty()) callback(line, fileName.c_str());
            },
            path);
}

} // namespace

CTypeRegistry::CTypeRegistry() { g_registry.store(this); }

CTypeRegistry::~CTypeRegistry()
{
    CTypeRegistry* self = this;
    // Clears the pointer only if it still names this object; when a newer registry has replaced
    // it, the newer one stays published.
    g_registry.compare_exchange_strong(self, nullptr);
}

CTypeRegistry* CTypeRegistry::Instance() { return g_registry.load(); }

// The format must hold exactly two %s, for a and b. The caller must hold m_lock for writing, since
// the line is also appended to m_warnings.
void CTypeRegistry::Warn(const char* format, const std::string& a, const std::string& b)
{
    std::string line;
    QV::FormatTo(line, format, a.c_str(), b.c_str());
    qv_ScriptLog_Printf("WARNING: %s", line.c_str());
    m_warnings.push_back(std::move(line));
}

// ---- filling ----------------------------------------------------------------------------------

void CTypeRegistry::Clear()
{
    Lock guard(m_lock);
    m_supertypes.clear();
    m_cardTypes.clear();
    m_subtypes.clear();
    // -1 marks a basic land whose sub-type has not been registered, and noteBasicLandSubtype
    // relies on it to accept the first id.
    m_basicLands.fill(-1);
    m_nextSupertype = m_nextCardType = m_nextSubtype = 0;
    m_subtypeBlockBase = 0;
    m_warnings.clear();
}

// The order matters: LoadSubtypes walks the card types to find its files, so with an empty card
// type table it would read no sub-types.
void CTypeRegistry::LoadAll()
{
    LoadSupertypes();
    LoadCardTypes();
    LoadSubtypes();
}

void CTypeRegistry::LoadSupertypes()
{
    Lock guard(m_lock);
    // Only the counter goes back to 0; the table is kept. A second read of the same file then
    // steps through the ids already given instead of reporting each name as a duplicate.
    m_nextSupertype = 0;
    ForEachSpecsLine("SuperTypes.txt",
                     [&](const std::wstring& name, const char* file) { RegisterSupertypeLocked(name, file); });
}

void CTypeRegistry::LoadCardTypes()
{
    Lock guard(m_lock);
    m_nextCardType = 0;
    ForEachSpecsLine("Card_Types.txt",
                     [&](const std::wstring& name, const char* file) { RegisterCardTypeLocked(name, file); });
}

void CTypeRegistry::LoadSubtypes()
{
    Lock guard(m_lock);
    m_nextSubtype = 0;
    std::map<int32_t, int32_t> blocksRead; // base -> end, for the positions that share a block
    int32_t position = 0;
    // The map is walked in ascending id, so position counts card types in the order they were
    // registered. Position 2 gets ids from 2000 and the file named after the card type, while 1
    // and 7 share the block at 1000 and 3 and 6 the block at 3000.
    for (auto& [id, entry] : m_cardTypes) {
        int32_t base = SUBTYPE_BLOCK * position;
        std::string file;
        if (position == 1 || position == 7) {
            base = 1000;
            file = "Creature_Types.txt";
        } else if (position == 3 || position == 6) {
            base = 3000;
            file = "Spell_Types.txt";
        } else {
            file = Narrow(entry.name) + "_Types.txt";
        }
        ++position;
        entry.subtypeBase = base;
        auto shared = blocksRead.find(base);
        // Types sharing a block get the same base and end. The first of them read the file, so
        // position 7 copies the end that position 1 recorded.
        if (shared != blocksRead.end()) {
            // Reading the block's file again would give every name the id it already has.
            entry.subtypeEnd = shared->second;
            continue;
        }
        // Both values must be set before the file is read, as RegisterSubtypeLocked takes its next
        // id and its limits from them. They keep the last block read after the loop, so a later
        // RegisterSubtype from code adds to that block.
        m_nextSubtype = base;
        m_subtypeBlockBase = base;
        ForEachSpecsLine(file, [&](const std::wstring& name, const char* from) { RegisterSubtypeLocked(name, from); });
        // The end is one past the last id given: three names in the block at 2000 take 2000 to
        // 2002 and leave an end of 2003.
        entry.subtypeEnd = m_nextSubtype;
        blocksRead[base] = m_nextSubtype;
    }
    LoadSubtypeOrderLocked();
}

// The file is chosen by the current language, so the values stay those of the language in force at
// this call until the orders are loaded again.
void CTypeRegistry::LoadSubtypeOrder()
{
    Lock guard(m_lock);
    LoadSubtypeOrderLocked();
}

void CTypeRegistry::LoadSubtypeOrderLocked()
{
    // Without this reset, a sub-type absent from the new file would keep the value of the previous
    // one.
    for (auto& [id, entry] : m_subtypes) entry.order = 0;
    ForEachSpecsLine(GetOrderingFileName(), [&](const std::wstring& line, const char*) {
        // A line is a name, a comma and a number: "Drake,12" gives Drake the value 12. The split
        // is at the first comma, nothing is trimmed from the name, and a line without a comma is
        // ignored.
        const size_t comma = line.find(L',');
        if (comma == std::wstring::npos) return;
        SetSubtypeOrderLocked(std::wstring_view(line).substr(0, comma),
                              WStringToInt(std::wstring_view(line).substr(comma + 1)));
    });
}

int32_t CTypeRegistry::RegisterSupertype(std::wstring_view name)
{
    Lock guard(m_lock);
    return RegisterSupertypeLocked(name, "(code)");
}

int32_t CTypeRegistry::RegisterCardType(std::wstring_view name)
{
    Lock guard(m_lock);
    return RegisterCardTypeLocked(name, "(code)");
}

int32_t CTypeRegistry::RegisterSubtype(std::wstring_view name)
{
    Lock guard(m_lock);
    return RegisterSubtypeLocked(name, "(code)");
}

int32_t CTypeRegistry::RegisterSupertypeLocked(std::wstring_view name, const char* file)
{
    // Reading the same file again without a Clear gives every name the id it already has.
    auto again = m_supertypes.find(m_nextSupertype);
    // This test is exact, case included, and looks only at the id due next. With ids 0 and 1
    // filled and the counter back at 0, reading the same two names returns 0 and 1 and leaves the
    // counter at 2.
    if (again != m_supertypes.end() && again->second == name) return m_nextSupertype++;
    // A duplicate returns the first id and does not advance the counter, so it leaves no gap in
    // the ids.
    if (auto known = FindNoCase(m_supertypes.begin(), m_supertypes.end(), name); known != m_supertypes.end()) {
        Warn("%s: supertype '%s' is listed twice; the first one is kept", file, Narrow(name));
        return known->first;
    }
    const int32_t id = m_nextSupertype++;
    m_supertypes.emplace(id, std::wstring(name));
    return id;
}

int32_t CTypeRegistry::RegisterCardTypeLocked(std::wstring_view name, const char* file)
{
    auto again = m_cardTypes.find(m_nextCardType);
    if (again != m_cardTypes.end() && again->second.name == name) return m_nextCardType++;
    if (auto known = FindNoCase(m_cardTypes.begin(), m_cardTypes.end(), name); known != m_cardTypes.end()) {
        Warn("%s: card type '%s' is listed twice; the first one is kept", file, Narrow(name));
        return known->first;
    }
    // A card type is a bit of a 32-bit mask: a 33rd one could never be told apart.
    if (m_nextCardType >= MAX_CARD_TYPES) {
        Warn("%s: card type '%s' refused: no more than 32 card types", file, Narrow(name));
        return NO_ID;
    }
    const int32_t id = m_nextCardType++;
    CardTypeEntry entry;
    entry.name = name;
    m_cardTypes.emplace(id, std::move(entry));
    return id;
}

int32_t CTypeRegistry::RegisterSubtypeLocked(std::wstring_view name, const char* file)
{
    const int32_t blockEnd = m_subtypeBlockBase + SUBTYPE_BLOCK;
    auto again = m_subtypes.find(m_nextSubtype);
    // The bound matters when a block is full: in the block at 1000 the next id is then 2000, whose
    // entry belongs to the following block and must not be taken for a repeat, even if the name is
    // equal.
    if (again != m_subtypes.end() && again->second.name == name && m_nextSubtype < blockEnd) return m_nextSubtype++;
    // The duplicate search covers only the current block, from its base up to blockEnd. The same
    // name may therefore exist in two blocks under two ids, and FindSubtypeByName gives the lower
    // one.
    const auto blockLast = m_subtypes.lower_bound(blockEnd);
    if (auto known = FindNoCase(m_subtypes.lower_bound(m_subtypeBlockBase), blockLast, name); known != blockLast) {
        Warn("%s: sub-type '%s' is listed twice; the first one is kept", file, Narrow(name));
        return known->first;
    }
    // Past the block its ids would belong to the next card type (id / 1000 names the card type).
    if (m_nextSubtype >= blockEnd) {
        Warn("%s: sub-type '%s' refused: no more than 1000 sub-types in one file", file, Narrow(name));
        return NO_ID;
    }
    const int32_t id = m_nextSubtype++;
    SubtypeEntry entry;
    entry.name = name;
    m_subtypes.emplace(id, std::move(entry));
    noteBasicLandSubtype(id, name);
    return id;
}

void CTypeRegistry::noteBasicLandSubtype(int32_t id, std::wstring_view name)
{
    // The order of this list is the order of the array that GetBasicLandSubtypes returns: index 0
    // is Plains, index 4 is Forest.
    static const wchar_t* const NAMES[5] = {L"Plains", L"Island", L"Swamp", L"Mountain", L"Forest"};
    for (size_t i = 0; i < 5; ++i) {
        // A look-up by name finds the lowest id of that name, whatever order the ids came in.
        if (SameNoCase(name, NAMES[i]) && (m_basicLands[i] < 0 || id < m_basicLands[i])) m_basicLands[i] = id;
    }
}

// ---- lookups ------------------------------------------------------------------------------------

bool CTypeRegistry::FindTypeByName(std::wstring_view name, int32_t& id) const
{
    ReadLock guard(m_lock);
    return FindIdNoCase(m_cardTypes, name, id);
}

bool CTypeRegistry::FindSubtypeByName(std::wstring_view name, int32_t& id) const
{
    ReadLock guard(m_lock);
    return FindIdNoCase(m_subtypes, name, id);
}

std::array<int32_t, 5> CTypeRegistry::GetBasicLandSubtypes() const
{
    ReadLock guard(m_lock);
    return m_basicLands;
}

bool CTypeRegistry::FindSupertypeByName(std::wstring_view name, int32_t& id) const
{
    ReadLock guard(m_lock);
    return FindIdNoCase(m_supertypes, name, id);
}

std::wstring CTypeRegistry::GetTypeName(int32_t id) const
{
    ReadLock guard(m_lock);
    return NameOfId(m_cardTypes, id);
}

std::wstring CTypeRegistry::GetSubtypeName(int32_t id) const
{
    ReadLock guard(m_lock);
    return NameOfId(m_subtypes, id);
}

std::wstring CTypeRegistry::GetSupertypeName(int32_t id) const
{
    ReadLock guard(m_lock);
    return NameOfId(m_supertypes, id);
}

// The range is half open, from base up to but not including end. An unknown card type gives 0 and
// 0, an empty range, so a loop over it does nothing.
void CTypeRegistry::GetSubtypeRange(int32_t cardType, int32_t& base, int32_t& end) const
{
    ReadLock guard(m_lock);
    auto it = m_cardTypes.find(cardType);
    base = it == m_cardTypes.end() ? 0 : it->second.subtypeBase;
    end = it == m_cardTypes.end() ? 0 : it->second.subtypeEnd;
}

bool CTypeRegistry::HasSubtype(int32_t id) const
{
    ReadLock guard(m_lock);
    return m_subtypes.count(id) != 0;
}

int32_t CTypeRegistry::GetSubtypeOrder(int32_t id) const
{
    ReadLock guard(m_lock);
    auto it = m_subtypes.find(id);
    return it == m_subtypes.end() ? 0 : it->second.order;
}

// Usable as a sort predicate: an unregistered id sorts after the registered ones, two unregistered
// ids count as equal, and a registered sub-type without an ordering value has 0 and so comes
// before those with positive values.
bool CTypeRegistry::CompareSubtypeOrder(int32_t a, int32_t b) const
{
    ReadLock guard(m_lock);
    auto ia = m_subtypes.find(a);
    if (ia == m_subtypes.end()) return false;
    auto ib = m_subtypes.find(b);
    if (ib == m_subtypes.end()) return true;
    return ia->second.order < ib->second.order;
}

void CTypeRegistry::SetSubtypeOrder(std::wstring_view name, int32_t value)
{
    Lock guard(m_lock);
    SetSubtypeOrderLocked(name, value);
}

void CTypeRegistry::SetSubtypeOrderLocked(std::wstring_view name, int32_t value)
{
    // The match is exact, case included, and stops at the lowest id of that name. A name that is
    // not registered changes nothing, which is why the sub-types must be loaded before the orders.
    for (auto& [id, entry] : m_subtypes) {
        if (entry.name == name) {
            entry.order = value;
            return;
        }
    }
}

size_t CTypeRegistry::GetSupertypeCount() const
{
    ReadLock guard(m_lock);
    return m_supertypes.size();
}

size_t CTypeRegistry::GetCardTypeCount() const
{
    ReadLock guard(m_lock);
    return m_cardTypes.size();
}

size_t CTypeRegistry::GetSubtypeCount() const
{
    ReadLock guard(m_lock);
    return m_subtypes.size();
}

std::vector<std::string> CTypeRegistry::GetLoadWarnings() const
{
    ReadLock guard(m_lock);
    return m_warnings;
}

// The codes are parts of file names, for loading as well as for the default output of the ordering
// tool: Japanese uses SubtypeOrderingData_jp-JA.txt. Changing one means renaming the data file
// too.
const char* CTypeRegistry::OrderingLanguageCode(int languageType)
{
    switch (languageType) {
    case QV_LANGUAGE_FRENCH: return "fr-FR";
    case QV_LANGUAGE_GERMAN: return "de-DE";
    case QV_LANGUAGE_SPANISH: return "es-ES";
    case QV_LANGUAGE_ITALIAN: return "it-IT";
    case QV_LANGUAGE_JAPANESE: return "jp-JA";
    case QV_LANGUAGE_KOREAN: return "ko-KR";
    case QV_LANGUAGE_RUSSIAN: return "ru-RU";
    case QV_LANGUAGE_PORTUGUESE: return "pt-BR";
    default: return "en-US";
    }
}

std::string CTypeRegistry::GetOrderingFileName()
{
    return std::string("SubtypeOrderingData_") + OrderingLanguageCode(qv_CurrentLanguageType()) + ".txt";
}

// ---- the ordering tool --------------------------------------------------------------------------

int CTypeRegistry::ReferenceColumn(int languageType)
{
    switch (languageType) {
    case QV_LANGUAGE_FRENCH: return 4;
    case QV_LANGUAGE_GERMAN: return 3;
    case QV_LANGUAGE_SPANISH: return 10;
    case QV_LANGUAGE_ITALIAN: return 5;
    case QV_LANGUAGE_JAPANESE: return 6;
    case QV_LANGUAGE_KOREAN: return 7;
    case QV_LANGUAGE_RUSSIAN: return 9;
    case QV_LANGUAGE_PORTUGUESE: return 8;
    default: return 0;
    }
}

// Cycles must be cut before the levels are computed, because the nodes of a cycle would wait for
// each other and never get a level. An unreadable sheet returns false before any order changes;
// after that the registry holds the new orders even if writing them fails.
bool CTypeRegistry::LoadSubtypeReferences(const std::string& outputPath)
{
    SubtypeLinkGraph graph;
    if (!ReadSubtypeReferenceXml(graph, "SubtypesRef.xml")) return false;
    RemoveReflexiveLinks(graph);
    ComputeSubtypeOrder(graph);
    return WriteSubtypeOrder(outputPath.empty() ? GetOrderingFileName() : outputPath);
}

bool CTypeRegistry::ReadSubtypeReferenceXml(SubtypeLinkGraph& graph, const char* fileName) const
{
    // A development file: looked for in the data roots first, then as the file layer names it.
    std::string path;
    if (!qv_FileSystem_ResolveDataPath(fileName, path)) path = fileName;
    QV::XMLSSHandler sheet;
    if (XML2_Load(path.c_str(), sheet) != 0) return false;
    const size_t column = static_cast<size_t>(ReferenceColumn(qv_CurrentLanguageType()));
    for (size_t row = 1; row < sheet.RowCount(); ++row) {
        const std::wstring& cell = sheet.Row(row).Cell(column);
        if (!cell.empty()) AddReferenceLine(graph, cell);
    }
    return true;
}

// Turns one type line into links from each sub-type to those written before it. For a line reading
// A, B, C, node B gets a link to A, and C gets links to A and B; each further line with the same
// sequence raises the counts by one.
void CTypeRegistry::AddReferenceLine(SubtypeLinkGraph& graph, std::wstring_view line) const
{
    const std::wstring separator = qv_TextTable_Get(std::wstring_view(L"SUBTYPE_SEPARATOR"));
    // An empty separator would be found at the start position every time, and the splitting loop
    // below would never move on.
    if (separator.empty()) return;
    std::vector<std::wstring> pieces;
    for (size_t start = 0;;) {
        const size_t at = line.find(separator, start);
        pieces.emplace_back(line.substr(start, at == std::wstring_view::npos ? std::wstring_view::npos : at - start));
        qv_WStrUpper(pieces.back());
        if (at == std::wstring_view::npos) break;
        start = at + separator.size();
    }
    std::vector<int32_t> ids;
    {
        // Pieces are localised texts, so each is matched by looking up the text of the registered
        // sub-types until one agrees, both sides in upper case. A piece that matches none is left
        // out, and its neighbours are linked as if it were not there.
        ReadLock guard(m_lock);
        for (const std::wstring& piece : pieces) {
            for (const auto& [id, entry] : m_subtypes) {
                std::wstring key = L"CARD_SUBTYPE_" + entry.name;
                qv_WStrUpper(key); // text keys are upper case
                std::wstring text = qv_TextTable_Find(key);
                qv_WStrUpper(text);
                if (text == piece) {
                    ids.push_back(id);
                    break;
                }
            }
        }
    }
    for (size_t i = ids.size(); i-- > 0;) {
        // The node is created even for the first sub-type, which has no links, because
        // ComputeSubtypeOrder gives levels only to nodes in the graph.
        LinkNode& node = graph[ids[i]];
        node.id = ids[i];
        for (size_t j = 0; j < i; ++j) ++node.links[ids[j]];
    }
}

void CTypeRegistry::RemoveReflexiveLinks(SubtypeLinkGraph& graph) const
{
    // Cut links are first marked with a count of 0 and erased in the next loop, since erasing here
    // could remove the entry being visited. With A to B seen 5 times and B to A twice, A to B is
    // cut; on a tie, the link met first in the walk goes.
    for (auto& [id, node] : graph) {
        for (auto& [target, count] : node.links) {
            if (count <= 0) continue;
            auto other = graph.find(target);
            if (other == graph.end()) continue;
            auto back = other->second.links.find(id);
            if (back == other->second.links.end() || back->second <= 0) continue;
            // The link seen more often is the one cut; a self link meets itself and always goes.
            if (back->second > count) back->second = 0;
            else count = 0;
        }
    }
    for (auto& [id, node] : graph) {
        const std::wstring owner = GetSubtypeName(id);
        std::erase_if(node.links, [&](const auto& link) {
            if (link.second != 0) return false;
            qv_DebugPrintf("Removing %ls %ls reflexive link", GetSubtypeName(link.first).c_str(), owner.c_str());
            return true;
        });
    }
    // Each node serves as a starting point, because a walk reaches only what its start links to.
    // The node that closes a cycle lies on the current path, so the cycle is resolved before the
    // walk returns here.
    for (auto& [id, node] : graph) {
        CycleState state;
        RemoveCyclicLinks(graph, id, state);
    }
}

// Depth-first: when the walk meets a node on its own path, the cycle is unwound back to that
// node, remembering its weakest link, which the node then removes.
void CTypeRegistry::RemoveCyclicLinks(SubtypeLinkGraph& graph, int32_t nodeId, CycleState& state) const
{
    // Self links must be gone by now: one would name this node as the closing one just as the call
    // returns, and no caller further up would match it.
    LinkNode& node = graph[nodeId];
    node.visiting = true;
    auto it = node.links.begin();
    while (it != node.links.end()) {
        const int32_t target = it->first;
        auto targetNode = graph.find(target);
        if (targetNode == graph.end()) {
            ++it;
            continue;
        }
        if (targetNode->second.visiting) {
            // The link that closes the cycle is the first candidate for the weakest. The callers
            // compare their own links with it as the recursion unwinds towards the closing node.
            state = CycleState{true, target, true, nodeId, target, it->second};
            node.visiting = false;
            return;
        }
        RemoveCyclicLinks(graph, target, state);
        if (state.open) {
            // Take A to B seen 3 times, B to C once and C to A twice. C opens the cycle with 2, B
            // replaces that with its 1, A keeps it, and A, being the closing node, removes B to C.
            // On a tie the earlier candidate stays.
            if (!state.haveWeakest || it->second < state.count) {
                state.haveWeakest = true;
                state.owner = nodeId;
                state.target = target;
                state.count = it->second;
            }
            if (state.closing != nodeId) {
                node.visiting = false;
                return;
            }
            const bool own = state.owner == nodeId;
            qv_DebugPrintf("Removing %ls %ls cyclic link", GetSubtypeName(state.target).c_str(),
                           GetSubtypeName(state.owner).c_str());
            auto& ownerLinks = graph[state.owner].links;
            const int32_t removedTarget = state.target;
            ownerLinks.erase(removedTarget);
            // The state must be closed again, or the next recursive call to return would look as
            // if it had found a cycle.
            state = CycleState{};
            // If the link cut was this node's own, it is the one the iterator stood on, so the
            // iterator is no longer valid and the walk restarts from the first link. Otherwise it
            // goes on with the link after this target.
            if (own) it = node.links.begin();
            else it = node.links.upper_bound(target);
            continue;
        }
        ++it;
    }
    node.visiting = false;
}

void CTypeRegistry::ComputeSubtypeOrder(SubtypeLinkGraph& graph)
{
    // A level of -1 means not placed yet. Pass 0 places the nodes without links, and each later
    // pass those whose targets were all placed before it. With B linked to A, and C to A and B,
    // the levels are A 0, B 1 and C 2.
    for (auto& [id, node] : graph) node.level = -1;
    for (int32_t pass = 0; pass < MAX_ORDER_PASSES; ++pass) {
        std::vector<int32_t> levelled;
        bool pending = false;
        for (auto& [id, node] : graph) {
            if (node.level != -1) continue;
            bool ready = true;
            for (const auto& [target, count] : node.links) {
                auto t = graph.find(target);
                if (t == graph.end()) continue;
                if (t->second.level < 0 || t->second.level >= pass) {
                    ready = false;
                    break;
                }
            }
            if (ready) levelled.push_back(id);
            else pending = true;
        }
        // Set after the pass, so a target levelled in this same pass does not count.
        for (int32_t id : levelled) graph[id].level = pass;
        if (!pending) break;
    }
    // The graph belongs to the caller, so the write lock is needed only for copying the levels.
    // Sub-types absent from the graph end with 0, the same as nodes on the first level.
    Lock guard(m_lock);
    for (auto& [id, entry] : m_subtypes) entry.order = 0;
    for (const auto& [id, node] : graph) {
        auto it = m_subtypes.find(id);
        if (it != m_subtypes.end()) it->second.order = node.level;
    }
}

bool CTypeRegistry::WriteSubtypeOrder(const std::string& path) const
{
    std::string text;
    {
        ReadLock guard(m_lock);
        for (const auto& [id, entry] : m_subtypes) {
            // Zero is left out because the loader sets each order to 0 before it reads the file,
            // so a missing line means the same.
            if (entry.order == 0) continue;
            // UTF-8, the encoding the ordering reader decodes, so every name reads back.
            text += Narrow(entry.name);
            text += ',';
            text += std::to_string(entry.order);
            text += '\n';
        }
    }
    // The text is complete by now and the lock released, so look-ups do not wait for the disk.
    return qv_File_WriteAtomic(path, text.data(), text.size()) == 0;
}

// Without a registry the answer is the same as from one with no basic lands registered, so callers
// need to handle only -1.
std::array<int32_t, 5> BasicLandSubtypes()
{
    if (CTypeRegistry* registry = CTypeRegistry::Instance()) return registry->GetBasicLandSubtypes();
    return {-1, -1, -1, -1, -1};
}

} // namespace VOR
