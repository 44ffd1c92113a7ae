// The type registry: the one process-wide table of card types, supertypes and sub-types, numbered
// from the type files under "Specs" in every data root when content loads, with the sub-type id
// range of each card type and a display ordering value per sub-type (for the type line).
//
// What a caller must know:
// - Card types and supertypes are numbered 0, 1, 2, ... in file order; a card type's number is
//   also its bit in a 32-bit mask, so a 33rd card type is reported and refused. Sub-types are
//   numbered in blocks of 1000 per card type (see LoadSubtypes); a block holds at most 1000
//   names, the surplus is reported and refused. A name repeated within its kind (within its
//   block, for sub-types) is reported; the first keeps the id and the repeat takes none.
// - Problems are written to the script log and kept in GetLoadWarnings until the next Clear.
// - The application makes one registry at start-up; its constructor publishes it (Instance) and
//   its destructor withdraws it. Any thread may look up while another loads: lookups take the
//   registry's lock for reading, loads for writing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VOR {

class CTypeRegistry {
public:
    static constexpr int32_t MAX_CARD_TYPES = 32;
    static constexpr int32_t SUBTYPE_BLOCK = 1000;
    static constexpr int32_t NO_ID = -1;          // returned for a refused registration
    static constexpr int MAX_ORDER_PASSES = 1000; // levelling passes 0..999 of the ordering tool

    CTypeRegistry();
    ~CTypeRegistry();
    CTypeRegistry(const CTypeRegistry&) = delete;
    CTypeRegistry& operator=(const CTypeRegistry&) = delete;

    // The published registry, or null before it is made and after it is destroyed.
    static CTypeRegistry* Instance();

    // ---- filling (content load) ----------------------------------------------------------------
    void Clear();
    void LoadAll(); // LoadSupertypes, LoadCardTypes, LoadSubtypes
    void LoadSupertypes();
    void LoadCardTypes();
    // Per card type at position P (ascending id): positions 1 and 7 read "Creature_Types.txt" from
    // id 1000, positions 3 and 6 "Spell_Types.txt" from 3000, any other "<name>_Types.txt" from
    // 1000 * P. Two positions sharing a block share its range. Then LoadSubtypeOrder.
    void LoadSubtypes();
    // Every ordering value to 0, then the ordering file of the current language.
    void LoadSubtypeOrder();

    // name -> the new id, or NO_ID when refused (limit reached, or a repeated name: then the
    // first one's id is returned instead).
    int32_t RegisterSupertype(std::wstring_view name);
    int32_t RegisterCardType(std::wstring_view name);
    int32_t RegisterSubtype(std::wstring_view name);

    // ---- lookups -----------------------------------------------------------------------------
    // The first id (ascending) whose name equals the given one without regard to case.
    bool FindTypeByName(std::wstring_view name, int32_t& id) const;
    bool FindSubtypeByName(std::wstring_view name, int32_t& id) const;
    bool FindSupertypeByName(std::wstring_view name, int32_t& id) const;
    // What FindSubtypeByName answers for Plains, Island, Swamp, Mountain and Forest (-1 where it
    // finds none), kept as the sub-types register: the mana rules ask on every count.
    std::array<int32_t, 5> GetBasicLandSubtypes() const;
    // A copy of the name; empty for an id not in the registry.
    std::wstring GetTypeName(int32_t id) const;
    std::wstring GetSubtypeName(int32_t id) const;
    std::wstring GetSupertypeName(int32_t id) const;
    // The card type's sub-type ids [base, end); 0, 0 for a card type not in the registry.
    void GetSubtypeRange(int32_t cardType, int32_t& base, int32_t& end) const;
    bool HasSubtype(int32_t id) const;
    int32_t GetSubtypeOrder(int32_t id) const; // 0 when not in the registry
    // The "less" of a sort by display order: true when both are in the registry and a's order is
    // lower, or when a is in the registry and b is not.
    bool CompareSubtypeOrder(int32_t a, int32_t b) const;
    // Gives the value to the first sub-type whose name equals the given one exactly.
    void SetSubtypeOrder(std::wstring_view name, int32_t value);

    size_t GetSupertypeCount() const;
    size_t GetCardTypeCount() const;
    size_t GetSubtypeCount() const;
    std::vector<std::string> GetLoadWarnings() const;

    // "SubtypeOrderingData_" + the current language's code + ".txt".
    static std::string GetOrderingFileName();
    static const char* OrderingLanguageCode(int languageType);

    // ---- the ordering tool (development) -----------------------------------------------------
    // A link graph over sub-type ids: a link X -> Y counts the type lines in which Y stands
    // before X. Levels follow from the links; cycles and opposite links are cut first.
    struct LinkNode {
        int32_t id = 0;
        std::map<int32_t, int32_t> links; // target id -> count
        int32_t level = -1;
        bool visiting = false;
    };
    using SubtypeLinkGraph = std::map<int32_t, LinkNode>;

    // Reads "SubtypesRef.xml", cuts reflexive and cyclic links, levels the graph and writes the
    // ordering file of the current language to outputPath (the plain name when empty). The
    // registry keeps the new levels as its ordering values. False when the spreadsheet does not
    // read or the file cannot be written.
    bool LoadSubtypeReferences(const std::string& outputPath = std::string());
    bool ReadSubtypeReferenceXml(SubtypeLinkGraph& graph, const char* fileName) const;
    // Adds the links of one localised type line (sub-types split at "SUBTYPE_SEPARATOR").
    void AddReferenceLine(SubtypeLinkGraph& graph, std::wstring_view line) const;
    void RemoveReflexiveLinks(SubtypeLinkGraph& graph) const;
    void ComputeSubtypeOrder(SubtypeLinkGraph& graph);
    // The ordering file: "name,value" lines (UTF-8) for every sub-type whose value is not 0.
    bool WriteSubtypeOrder(const std::string& path) const;
    // The spreadsheet column of a language type's type lines.
    static int ReferenceColumn(int languageType);

private:
    struct CardTypeEntry {
        int32_t subtypeBase = 0;
        int32_t subtypeEnd = 0;
        std::wstring name;
    };
    struct SubtypeEntry {
        std::wstring name;
        int32_t order = 0;
    };
    struct CycleState {
        bool open = false; // a cycle is being unwound
        int32_t closing = 0;
        bool haveWeakest = false;
        int32_t owner = 0;
        int32_t target = 0;
        int32_t count = 0;
    };

    using Lock = std::unique_lock<std::shared_mutex>;
    using ReadLock = std::shared_lock<std::shared_mutex>;

    int32_t RegisterSupertypeLocked(std::wstring_view name, const char* file);
    int32_t RegisterCardTypeLocked(std::wstring_view name, const char* file);
    int32_t RegisterSubtypeLocked(std::wstring_view name, const char* file);
    void LoadSubtypeOrderLocked();
    void SetSubtypeOrderLocked(std::wstring_view name, int32_t value);
    void Warn(const char* format, const std::string& a, const std::string& b = std::string());
    void RemoveCyclicLinks(SubtypeLinkGraph& graph, int32_t node, CycleState& state) const;
    void noteBasicLandSubtype(int32_t id, std::wstring_view name);

    mutable std::shared_mutex m_lock;
    std::map<int32_t, std::wstring> m_supertypes;
    int32_t m_nextSupertype = 0;
    std::map<int32_t, CardTypeEntry> m_cardTypes;
    int32_t m_nextCardType = 0;
    std::map<int32_t, SubtypeEntry> m_subtypes;
    int32_t m_nextSubtype = 0;
    int32_t m_subtypeBlockBase = 0; // the block being read
    std::array<int32_t, 5> m_basicLands = {-1, -1, -1, -1, -1};
    std::vector<std::string> m_warnings;
};

// The subtype id of each basic land type (Plains, Island, Swamp, Mountain, Forest, in that
// order); -1 where the registry has none or there is no registry.
std::array<int32_t, 5> BasicLandSubtypes();

} // namespace VOR
