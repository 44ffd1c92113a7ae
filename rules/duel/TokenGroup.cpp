// The token objects of one card spec.
#include "rules/duel/TokenGroup.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"

namespace VOR {

namespace {

bool isParked(const CObject& object) { return object.GetZone() == ZONE_ANY || object.GetZone() == ZONE_CEASED; }

} // namespace

CTokenGroup::CTokenGroup(CardSpecPtr spec) : m_spec(std::move(spec)) {}

// Goes through DeleteAll so the objects leave the duel's map while they still exist; letting the
// entries die alone would leave dangling pointers there.
CTokenGroup::~CTokenGroup() { DeleteAll(); }

CObject* CTokenGroup::GetAt(int32_t index) const
{
    if (index < 0 || index >= Size()) return nullptr;
    return m_entries[static_cast<size_t>(index)].object.get();
}

int32_t CTokenGroup::CountLive() const
{
    int32_t live = 0;
    for (const Entry& entry : m_entries)
        if (!isParked(*entry.object)) ++live;
    return live;
}

CObject* CTokenGroup::FindFree(const std::function<bool(const CObject&)>& held) const
{
    // The zone and owner tests run first, so held is asked only about tokens that are otherwise
    // free. Testing held itself matters because calling an empty std::function throws.
    for (const Entry& entry : m_entries)
        if (isParked(*entry.object) && !entry.object->GetOwner() && !(held && held(*entry.object)))
            return entry.object.get();
    return nullptr;
}

CObject* CTokenGroup::FindByKey(int32_t key) const
{
    for (const Entry& entry : m_entries)
        if (static_cast<int32_t>(entry.object->GetId()) == key) return entry.object.get();
    return nullptr;
}

CObject* CTokenGroup::Add(std::unique_ptr<CObject> token)
{
    // MAX_OBJECTS is not checked here. The returned pointer survives later growth of the vector,
    // since an entry owns its object through a pointer.
    m_entries.push_back(Entry{std::move(token), false});
    return m_entries.back().object.get();
}

bool CTokenGroup::MarkForRecreation(int32_t key)
{
    for (Entry& entry : m_entries) {
        if (static_cast<int32_t>(entry.object->GetId()) != key) continue;
        entry.recordCreationAgain = true;
        return true;
    }
    return false;
}

bool CTokenGroup::TakeRecreationMark(const CObject* token)
{
    for (Entry& entry : m_entries) {
        if (entry.object.get() != token) continue;
        // The mark is good for one use: a second call for the same token returns false.
        const bool marked = entry.recordCreationAgain;
        entry.recordCreationAgain = false;
        return marked;
    }
    return false;
}

void CTokenGroup::DeleteAll()
{
    for (Entry& entry : m_entries) {
        CObject* object = entry.object.get();
        CDuel* duel = object->GetDuel();
        const int32_t key = static_cast<int32_t>(object->GetId());
        // The key is released only if the map still leads to this very object, so another object
        // registered under the same key keeps its place.
        if (duel && duel->FindObjectByKey(key) == object) duel->UnregisterObject(key);
    }
    m_entries.clear();
}

} // namespace VOR
