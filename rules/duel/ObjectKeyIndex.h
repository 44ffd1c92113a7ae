// The duel's objects by key, for its look-ups: an open-addressed table over a power of two of
// slots, probed in a line from the slot a key's multiplicative hash names. The duel asks for an
// object by its key millions of times a game (the undo walks, the search's hand-overs, the copies'
// decisions); its ordered map of the same objects stays for the walks that go in key order.
//
// Removal shifts the entries after the removed one back along their line (no marks left
// behind), so a look-up stops at the first empty slot. The table grows at half full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VOR {

class CObject;

class CObjectKeyIndex {
public:
    CObject* Find(int32_t key) const
    {
        if (m_count == 0) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (!slot.object) return nullptr;
            if (slot.key == key) return slot.object;
        }
    }

    // Puts the object under the key, in place of any object there; a null object removes the key.
    void Set(int32_t key, CObject* object)
    {
        if (!object) {
            Erase(key);
            return;
        }
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        size_t i = home(key);
        while (m_slots[i].object && m_slots[i].key != key) i = (i + 1) & m_mask;
        if (!m_slots[i].object) ++m_count;
        m_slots[i] = {key, object};
    }

    void Erase(int32_t key)
    {
        if (m_count == 0) return;
        size_t hole = home(key);
        while (m_slots[hole].key != key || !m_slots[hole].object) {
            if (!m_slots[hole].object) return;
            hole = (hole + 1) & m_mask;
        }
        // Each later entry of the run whose home does not lie after the hole (along the line up
        // to the entry) moves into the hole, which moves on to where it was.
        for (size_t next = (hole + 1) & m_mask; m_slots[next].object; next = (next + 1) & m_mask) {
            const size_t from = home(m_slots[next].key);
            const bool staysPut = ((next - from) & m_mask) < ((next - hole) & m_mask);
            if (staysPut) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = {};
        --m_count;
    }

    size_t Size() const { return m_count; }

    void Clear()
    {
        m_slots.clear();
        m_count = 0;
        m_mask = 0;
        m_shift = 32;
    }

private:
    struct Slot {
        int32_t key = 0;
        CObject* object = nullptr; // null: the slot is empty
    };

    size_t home(int32_t key) const
    {
        return static_cast<size_t>(static_cast<uint64_t>(static_cast<uint32_t>(key) * 0x9E3779B9u) >> m_shift);
    }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        m_shift = 32;
        for (size_t s = size; s > 1; s >>= 1) --m_shift;
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.object) Set(slot.key, slot.object);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    size_t m_mask = 0;
    uint32_t m_shift = 32;
};

} // namespace VOR
