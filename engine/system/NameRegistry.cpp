/*
 * Interns names into a fixed table, groups their indices into sets, maps the rows of one set onto
 * another, and keeps call-backs by name. Set registration passes each record's name through the
 * same interning step as a single name, so sets hold one-byte indices into the table and clearing
 * the table must drop the sets too. Names and sets share one lock, the call-backs have their own.
 * The public functions take the lock and then work through helpers that expect it to be held.
 */
#include "engine/system/NameRegistry.h"

#include "engine/system/ErrorCodes.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- state -----------------------------------------------------------------------------------

struct NameSet {
    // Set last in registration, so a slot whose filling failed part way still counts as free.
    bool used = false;
    std::vector<uint8_t> ids;
    std::vector<uint8_t> extra;                  // empty when none were given
    // Map nodes stay where they are as others are added, so an array handed out earlier keeps its
    // address when another cross index is made.
    std::map<int, std::vector<uint8_t>> crosses; // by the other set's id
};

struct Tables {
    std::recursive_mutex lock;
    // One extra char holds the terminator of a name of full length. The array never moves, so
    // adding names leaves pointers to earlier ones valid.
    char names[QV_NAME_TABLE_SIZE][QV_NAME_LENGTH + 1] = {};
    int nameCount = 0;
    NameSet sets[QV_NAME_SETS];
};

struct Functions {
    std::recursive_mutex lock;
    std::vector<std::pair<std::string, qvNamedFunction>> entries;
};

Tables& tables()
{
    // Built on first use, which the language makes thread-safe, so callers need no set-up step.
    static Tables instance;
    return instance;
}

Functions& functions()
{
    static Functions instance;
    return instance;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// ---- name table ------------------------------------------------------------------------------

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Compares a zero-terminated stored name with a view that need not be terminated. The final test
// rejects a stored name that is merely longer: "arm" does not match a stored "arms".
bool sameName(const char* stored, std::string_view name)
{
    size_t i = 0;
    for (; i < name.size(); ++i)
        if (stored[i] == '\0' || foldAscii(stored[i]) != foldAscii(name[i])) return false;
    return stored[i] == '\0';
}

int findLocked(const Tables& t, std::string_view name)
{
    for (int i = 0; i < t.nameCount; ++i)
        if (sameName(t.names[i], name)) return i;
    return -1;
}

// The caller holds the lock. Looking the name up before testing for a full table lets known names
// still resolve when no more can be added.
int internLocked(Tables& t, std::string_view name)
{
    if (name.empty() || name.size() > size_t(QV_NAME_LENGTH)) return -1;
    const int found = findLocked(t, name);
    if (found >= 0) return found;
    if (t.nameCount == QV_NAME_TABLE_SIZE) return -1;
    std::memcpy(t.names[t.nameCount], name.data(), name.size());
    // Clearing the table resets only the count, so this slot may still hold an older, longer name;
    // the terminator cuts off its tail.
    t.names[t.nameCount][name.size()] = '\0';
    return t.nameCount++;
}

bool validSet(const Tables& t, int set) { return set >= 0 && set < QV_NAME_SETS && t.sets[set].used; }

// ---- name sets -------------------------------------------------------------------------------

// The name in one record: up to its zero, at most 32 characters and never past the record.
std::string_view recordName(const uint8_t* record, int recordSize)
{
    // A record of 12 bytes is read to 12 characters at most, one of 64 bytes to 32. A name that
    // fills its limit needs no zero.
    const size_t limit = size_t(recordSize < QV_NAME_LENGTH ? recordSize : QV_NAME_LENGTH);
    const auto* text = reinterpret_cast<const char*>(record);
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return std::string_view(text, length);
}

// Sets match only with the same indices in the same order, so {3, 5} and {5, 3} are two sets. The
// extra bytes take no part.
int findSetLocked(const Tables& t, const std::vector<uint8_t>& ids)
{
    for (int s = 0; s < QV_NAME_SETS; ++s)
        if (t.sets[s].used && t.sets[s].ids == ids) return s;
    return -1;
}

int freeSetLocked(const Tables& t)
{
    for (int s = 0; s < QV_NAME_SETS; ++s)
        if (!t.sets[s].used) return s;
    return -1;
}

// When an id occurs twice in a set, the first row wins.
int rowOf(const NameSet& set, uint8_t id)
{
    for (size_t r = 0; r < set.ids.size(); ++r)
        if (set.ids[r] == id) return int(r);
    return -1;
}

// The row of a holding b's row, or its nearest ancestor's; a cyclic parent chain in bad data ends
// after as many steps as b has rows.
uint8_t crossEntry(const NameSet& a, const NameSet& b, size_t row)
{
    size_t current = row;
    for (size_t steps = 0; steps <= b.ids.size(); ++steps) {
        const int found = rowOf(a, b.ids[current]);
        if (found >= 0) return uint8_t(found);
        if (b.extra.empty()) break;
        const uint8_t parent = b.extra[current];
        // Besides the no-parent mark, this stops at a parent number beyond b's rows, which would
        // index outside ids on the next step.
        if (parent == QV_NAME_NONE || parent >= b.ids.size()) break;
        current = parent;
    }
    return 0;
}

} // namespace

int qv_NameTable_Intern(std::string_view name)
{
    Tables& t = tables();
    Guard guard(t.lock);
    return internLocked(t, name);
}

int qv_NameTable_Find(std::string_view name)
{
    Tables& t = tables();
    Guard guard(t.lock);
    return findLocked(t, name);
}

int qv_NameTable_Count()
{
    Tables& t = tables();
    Guard guard(t.lock);
    return t.nameCount;
}

const char* qv_NameTable_Name(int index)
{
    Tables& t = tables();
    Guard guard(t.lock);
    return (index >= 0 && index < t.nameCount) ? t.names[index] : nullptr;
}

void qv_NameTable_Clear()
{
    Tables& t = tables();
    Guard guard(t.lock);
    t.nameCount = 0;
    // The sets hold indices into the table and would name the wrong entries once those are reused.
    // Assigning a fresh set also frees its cross indices.
    for (NameSet& set : t.sets) set = NameSet();
}

int16_t qv_NameSet_Register(const void* names, int count, int recordSize, const void* extra)
{
    if (!names || count < 1 || count > QV_NAME_SET_ROWS || recordSize < 1) return -1;
    Tables& t = tables();
    Guard guard(t.lock);
    try {
        const auto* records = static_cast<const uint8_t*>(names);
        std::vector<uint8_t> ids(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r) {
            const int id = internLocked(t, recordName(records + size_t(r) * size_t(recordSize), recordSize));
            // One refused name fails the whole set, but names interned from earlier records stay
            // in the table.
            if (id < 0) return -1;
            // The table has 256 entries, so an index fits a byte.
            ids[size_t(r)] = uint8_t(id);
        }
        const int existing = findSetLocked(t, ids);
        // Returns before extra is read: the set keeps the extra bytes of its first registration.
        if (existing >= 0) return int16_t(existing);
        const int slot = freeSetLocked(t);
        if (slot < 0) return -1;
        NameSet& set = t.sets[slot];
        if (extra) {
            const auto* bytes = static_cast<const uint8_t*>(extra);
            set.extra.resize(size_t(count));
            // Steps by the record size, as the names do: with records of 36 bytes, rows 0, 1 and 2
            // read offsets 0, 36 and 72 from extra.
            for (int r = 0; r < count; ++r) set.extra[size_t(r)] = bytes[size_t(r) * size_t(recordSize)];
        }
        set.ids = std::move(ids);
        set.used = true;
        return int16_t(slot);
    } catch (const std::bad_alloc&) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return -1;
    }
}

const uint8_t* qv_NameSet_CrossIndex(int a, int b)
{
    Tables& t = tables();
    Guard guard(t.lock);
    if (!validSet(t, a) || !validSet(t, b)) return nullptr;
    NameSet& setA = t.sets[a];
    const auto kept = setA.crosses.find(b);
    if (kept != setA.crosses.end()) return kept->second.data();
    try {
        const NameSet& setB = t.sets[b];
        std::vector<uint8_t> map(setB.ids.size());
        for (size_t row = 0; row < map.size(); ++row) map[row] = crossEntry(setA, setB, row);
        // Moving the vector into the map keeps its buffer, and the pointer returned is the one
        // later requests get from the lookup above.
        return setA.crosses.emplace(b, std::move(map)).first->second.data();
    } catch (const std::bad_alloc&) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
}

int qv_NameSet_Length(int set)
{
    Tables& t = tables();
    Guard guard(t.lock);
    return validSet(t, set) ? int(t.sets[set].ids.size()) : -1;
}

const char* qv_NameSet_RowName(int set, int row)
{
    Tables& t = tables();
    Guard guard(t.lock);
    if (!validSet(t, set) || row < 0 || size_t(row) >= t.sets[set].ids.size()) return nullptr;
    const uint8_t id = t.sets[set].ids[size_t(row)];
    if (id == QV_NAME_NONE) return nullptr;
    return t.names[id];
}

uint8_t qv_NameSet_Extra(int set, int row)
{
    Tables& t = tables();
    Guard guard(t.lock);
    // Testing against the extra bytes instead of the ids also covers a set registered without
    // them, where the size is 0.
    if (!validSet(t, set) || row < 0 || size_t(row) >= t.sets[set].extra.size()) return QV_NAME_NONE;
    return t.sets[set].extra[size_t(row)];
}

// ---- named functions -------------------------------------------------------------------------

int qv_NameRegistry_Add(qvNamedFunction function, std::string_view name)
{
    if (!function || name.empty()) return qv_Fail(QV_ERR_INVALID_PARAM);
    Functions& f = functions();
    Guard guard(f.lock);
    try {
        // Replacing in place keeps one entry per name, so the lookup's first match is the only
        // one.
        for (auto& entry : f.entries) {
            if (entry.first == name) {
                entry.second = function;
                return QV_OK;
            }
        }
        f.entries.emplace_back(std::string(name), function);
        return QV_OK;
    } catch (const std::bad_alloc&) {
        return qv_Fail(QV_ERR_NO_MEMORY);
    }
}

qvNamedFunction qv_NameRegistry_Find(std::string_view name)
{
    Functions& f = functions();
    Guard guard(f.lock);
    for (const auto& entry : f.entries)
        if (entry.first == name) return entry.second;
    return nullptr;
}

void qv_NameRegistry_FreeAll()
{
    Functions& f = functions();
    Guard guard(f.lock);
    f.entries.clear();
    // Clearing alone keeps the vector's capacity; this asks for that memory back as well.
    f.entries.shrink_to_fit();
}
