/*
 * Keeps an ordered array of menu item pointers and answers searches over its leading, active part.
 * A count of -1 makes the whole array active; otherwise HiddenCount turns the count into a tail
 * length, Count subtracts it, and the index loops stay below the result. The two moves combine
 * Find with a group boundary and rotate the pointers in place, so they never touch the hidden
 * tail.
 */
#include "menu/system/MenuItemList.h"

#include "menu/system/LubeMenuItem.h"

#include <algorithm>

namespace QV {

// Clamps to the size at the time of the call; a negative n restores -1. With five items, 9 is
// stored as 5, so a sixth item appended later is hidden.
void MenuItemList::SetActiveCount(int32_t n)
{
    if (m_activeCount == -1 && n == -1) return;
    m_activeCount = std::min<int64_t>(n, int64_t(m_items.size())) < 0 ? -1 : int32_t(std::min<int64_t>(n, int64_t(m_items.size())));
}

size_t MenuItemList::HiddenCount() const
{
    if (m_activeCount < 0) return 0;
    // Remove and Clear can leave the stored count above the size; returning 0 then keeps the
    // unsigned subtraction from wrapping.
    return size_t(m_activeCount) >= m_items.size() ? 0 : m_items.size() - size_t(m_activeCount);
}

// The active count is not adjusted: with five items and three active, taking out index 1 makes the
// old index 3 active.
bool MenuItemList::Remove(const CLubeMenuItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) return false;
    m_items.erase(it);
    return true;
}

uint32_t MenuItemList::IndexOf(const CLubeMenuItem* item) const
{
    const size_t n = Count();
    for (size_t i = 0; i < n; ++i)
        if (m_items[i] == item) return uint32_t(i + 1);
    return 0xFFFFFFFFu;
}

size_t MenuItemList::Find(const CLubeMenuItem* item) const
{
    const size_t n = Count();
    for (size_t i = 0; i < n; ++i)
        if (m_items[i] == item) return i;
    return n;
}

CLubeMenuItem* MenuItemList::FindById(int32_t id) const
{
    if (Count() == 0) return nullptr;
    for (CLubeMenuItem* item : m_items)
        if (item && item->id == id) return item;
    return nullptr;
}

CLubeMenuItem* MenuItemList::First() const { return Count() ? m_items.front() : nullptr; }
CLubeMenuItem* MenuItemList::Last() const { return Count() ? m_items.back() : nullptr; }

size_t MenuItemList::FirstOfGroup(int32_t group) const
{
    const size_t n = Count();
    // -1 means any group here and in LastOfGroup; the index and count methods below compare it as
    // an ordinary group value.
    if (group == -1) return 0;
    for (size_t i = 0; i < n; ++i)
        if (m_items[i] && m_items[i]->group == group) return i;
    return n;
}

size_t MenuItemList::LastOfGroup(int32_t group) const
{
    const size_t n = Count();
    if (n == 0) return 0;
    if (group == -1) return n - 1;
    for (size_t i = n; i-- > 0;)
        if (m_items[i] && m_items[i]->group == group) return i;
    return n;
}

int32_t MenuItemList::GroupStartIndex(int32_t group) const
{
    const size_t n = Count();
    for (size_t i = 0; i < n; ++i)
        if (m_items[i] && m_items[i]->group == group) return int32_t(i);
    return -1;
}

int32_t MenuItemList::IndexInGroup(int32_t group, const CLubeMenuItem* item) const
{
    const size_t n = Count();
    int32_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!m_items[i] || m_items[i]->group != group) continue;
        if (m_items[i] == item) return k;
        ++k;
    }
    return -1;
}

CLubeMenuItem* MenuItemList::NthInGroup(int32_t group, int32_t n) const
{
    const size_t count = Count();
    int32_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!m_items[i] || m_items[i]->group != group) continue;
        if (k++ == n) return m_items[i];
    }
    return nullptr;
}

int32_t MenuItemList::CountInGroup(int32_t group) const
{
    const size_t n = Count();
    int32_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (m_items[i] && m_items[i]->group == group) ++k;
    return k;
}

// Moves an item only towards the end, onto the place of the group's last member. With A, B, C, D,
// from 0 and to 2 give B, C, A, D.
void MenuItemList::MoveToGroupFront(CLubeMenuItem* item, int32_t group)
{
    const size_t from = Find(item);
    const size_t to = LastOfGroup(group);
    if (from >= Count() || to >= Count() || from >= to) return;
    std::rotate(m_items.begin() + long(from), m_items.begin() + long(from) + 1, m_items.begin() + long(to) + 1);
}

// The reverse move, onto the group's first place: from 3 and to 1 turn A, B, C, D into A, D, B, C.
void MenuItemList::MoveToGroupBack(CLubeMenuItem* item, int32_t group)
{
    const size_t from = Find(item);
    const size_t to = FirstOfGroup(group);
    if (from >= Count() || to >= Count() || to >= from) return;
    std::rotate(m_items.begin() + long(to), m_items.begin() + long(from), m_items.begin() + long(from) + 1);
}

void MenuItemList::CopyActive(Items& out) const
{
    out.clear();
    out.insert(out.end(), m_items.begin(), m_items.begin() + long(Count()));
}

void MenuItemList::DeleteAll()
{
    const size_t n = Count();
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) delete m_items[i];
    m_items.clear();
}

} // namespace QV
