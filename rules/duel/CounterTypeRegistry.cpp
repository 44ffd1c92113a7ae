/*
 * Turns counter names into numeric ids by hashing the lower-cased name, and keeps a list of id and
 * name so that an id can be turned back into text. Because the id comes from the name alone,
 * registries agree on ids without sharing state. A counter change compares its type with the four
 * ids registered at construction to find its power and toughness effect.
 */
#include "rules/duel/CounterTypeRegistry.h"

#include "engine/system/Hash.h"
#include "engine/system/Strings.h"
#include "rules/duel/Duel.h"

namespace VOR {

namespace {

std::string narrowed(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    // Characters above 255 become spaces, so a stored name can differ from the one that was
    // hashed.
    for (wchar_t c : wide) out.push_back(static_cast<uint32_t>(c) > 255 ? ' ' : static_cast<char>(c));
    return out;
}

std::wstring widened(std::string_view narrow)
{
    std::wstring out;
    out.reserve(narrow.size());
    // Going through unsigned char keeps bytes from 128 up at 128 to 255 where char is signed.
    for (char c : narrow) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

CCounterTypeRegistry::CCounterTypeRegistry()
{
    m_plusOnePlusOne = Register(L"+1/+1");
    m_plusOnePlusZero = Register(L"+1/+0");
    m_plusZeroPlusOne = Register(L"+0/+1");
    m_minusOneMinusOne = Register(L"-1/-1");
}

uint32_t CCounterTypeRegistry::Register(std::wstring_view name)
{
    std::wstring lower(name);
    qv_WStrLower(lower);
    const uint32_t id = qv_HashWideNoCase(std::wstring_view(lower));
    EnsureRegistered(lower, id);
    return id;
}

uint32_t CCounterTypeRegistry::FindByName(std::string_view name) { return Register(widened(name)); }

// Without registerIt the id is still computed, but GetName answers null for it unless it was
// registered before. A null name counts as empty.
uint32_t CCounterTypeRegistry::GetId(const char* name, bool registerIt)
{
    std::wstring lower = widened(name ? std::string_view(name) : std::string_view());
    qv_WStrLower(lower);
    const uint32_t id = qv_HashWideNoCase(std::wstring_view(lower));
    if (registerIt) EnsureRegistered(lower, id);
    return id;
}

void CCounterTypeRegistry::EnsureRegistered(std::wstring_view lowerName, uint32_t id)
{
    // The first name stored under an id stays.
    if (Find(id)) return;
    m_entries.push_back(CounterTypeEntry{id, narrowed(lowerName), 0});
}

const CounterTypeEntry* CCounterTypeRegistry::Find(uint32_t id) const
{
    for (const CounterTypeEntry& entry : m_entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

const char* CCounterTypeRegistry::GetName(uint32_t id) const
{
    const CounterTypeEntry* entry = Find(id);
    // Points into the entry list, so don't keep it across a registration or copy.
    return entry ? entry->name.c_str() : nullptr;
}

void CCounterTypeRegistry::CopyFromMainDuel(CDuel& duel, const CCounterTypeRegistry* mainRegistry)
{
    m_duel = &duel;
    // Replaces the whole list, dropping names registered only here.
    if (mainRegistry && mainRegistry != this && !duel.IsMainDuel()) m_entries = mainRegistry->m_entries;
}

CCounterChange::CCounterChange(CDuel* duel, uint32_t counterType, int32_t count)
    : m_duel(duel), m_count(count), m_type(counterType)
{
    if (duel) fill(duel->GetCounterTypes());
    else fill(CCounterTypeRegistry());
}

CCounterChange::CCounterChange(const CCounterTypeRegistry& registry, uint32_t counterType, int32_t count)
    : m_duel(registry.GetDuel()), m_count(count), m_type(counterType)
{
    fill(registry);
}

void CCounterChange::fill(const CCounterTypeRegistry& registry)
{
    // Values are for one counter, not multiplied by m_count: three -1/-1 counters still give -1
    // and -1. Other types stay at 0.
    m_power = 0;
    m_toughness = 0;
    if (m_type == registry.PlusOnePlusOne()) {
        m_power = 1;
        m_toughness = 1;
    } else if (m_type == registry.MinusOneMinusOne()) {
        m_power = -1;
        m_toughness = -1;
    } else if (m_type == registry.PlusOnePlusZero()) {
        m_power = 1;
    } else if (m_type == registry.PlusZeroPlusOne()) {
        m_toughness = 1;
    }
}

} // namespace VOR
