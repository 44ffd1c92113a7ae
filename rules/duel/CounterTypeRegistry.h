// CCounterTypeRegistry: the counter types a duel has met. A counter type is named by a 32-bit id,
// the case-insensitive wide name hash of the lower-cased name, so card scripts, card files and the
// presentation can name any kind of counter without a fixed list; the registry turns an id back
// into its name. CCounterChange describes one change of counters with the power and toughness it
// brings per counter.
//
// What a caller must know:
// - Any case of a name gives the same id. The first name registered for an id stays; two names
//   that hash alike are not told apart. Entries are never removed.
// - The four types that change power and toughness are registered first, in the order
//   "+1/+1", "+1/+0", "+0/+1", "-1/-1".
// - Stored names are narrow and lower case; characters above 255 become spaces.
// - One registry per duel, used by the thread that runs that duel; a computer opponent's copy of
//   the duel copies the main duel's entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VOR {

class CDuel;

struct CounterTypeEntry {
    uint32_t id = 0;
    std::string name;
    int32_t value = 0;
};

class CCounterTypeRegistry {
public:
    CCounterTypeRegistry();

    // Lower-cases, hashes and registers; returns the id.
    uint32_t Register(std::wstring_view name);
    // The same for a narrow name, widened byte by byte; registers it too.
    uint32_t FindByName(std::string_view name);
    // The id of a narrow name; registers it only when asked.
    uint32_t GetId(const char* name, bool registerIt);
    // Appends {id, name, 0} unless an entry has the id already. name is lower case.
    void EnsureRegistered(std::wstring_view lowerName, uint32_t id);

    const CounterTypeEntry* Find(uint32_t id) const;
    // Null for an id never registered.
    const char* GetName(uint32_t id) const;
    const std::vector<CounterTypeEntry>& GetEntries() const { return m_entries; }

    // Binds the registry to its duel; a copy of the main duel made for the computer opponent
    // starts from the main duel's entries.
    void CopyFromMainDuel(CDuel& duel, const CCounterTypeRegistry* mainRegistry);
    CDuel* GetDuel() const { return m_duel; }

    uint32_t PlusOnePlusOne() const { return m_plusOnePlusOne; }
    uint32_t PlusOnePlusZero() const { return m_plusOnePlusZero; }
    uint32_t PlusZeroPlusOne() const { return m_plusZeroPlusOne; }
    uint32_t MinusOneMinusOne() const { return m_minusOneMinusOne; }

private:
    CDuel* m_duel = nullptr;
    uint32_t m_plusOnePlusOne = 0;
    uint32_t m_plusOnePlusZero = 0;
    uint32_t m_plusZeroPlusOne = 0;
    uint32_t m_minusOneMinusOne = 0;
    std::vector<CounterTypeEntry> m_entries;
};

// One change of counters: how many were added (negative: removed), of which type, and what each
// counter does to power and toughness.
class CCounterChange {
public:
    static constexpr int32_t MAX_COUNT = 9999; // counters of one type on one object

    CCounterChange(CDuel* duel, uint32_t counterType, int32_t count);
    // Without a duel: the built-in ids are compared with those of the given registry.
    CCounterChange(const CCounterTypeRegistry& registry, uint32_t counterType, int32_t count);

    CDuel* GetDuel() const { return m_duel; }
    int32_t GetCount() const { return m_count; }
    uint32_t GetCounterType() const { return m_type; }
    int32_t GetPowerPerCounter() const { return m_power; }
    int32_t GetToughnessPerCounter() const { return m_toughness; }
    int32_t GetPowerChange() const { return m_power * m_count; }
    int32_t GetToughnessChange() const { return m_toughness * m_count; }

    bool operator==(const CCounterChange& other) const
    {
        return m_count == other.m_count && m_type == other.m_type && m_power == other.m_power &&
               m_toughness == other.m_toughness;
    }

private:
    void fill(const CCounterTypeRegistry& registry);

    CDuel* m_duel = nullptr;
    int32_t m_count = 0;
    uint32_t m_type = 0;
    int32_t m_power = 0;
    int32_t m_toughness = 0;
};

} // namespace VOR
