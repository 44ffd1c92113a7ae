// MenuItemList: the items of a menu in one order (creation or drawing), with an active count
// that hides the tail. Iteration, counts and the group searches see the active elements only;
// the search by id and Last reach the whole array. The list does not own its items except through
// DeleteAll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QV {

class CLubeMenuItem;

class MenuItemList {
public:
    using Items = std::vector<CLubeMenuItem*>;

    int32_t ActiveCount() const { return m_activeCount; }
    void SetActiveCount(int32_t n);
    size_t HiddenCount() const;
    size_t Count() const { return m_items.size() - HiddenCount(); }
    bool Empty() const { return Count() == 0; }
    CLubeMenuItem* At(size_t index) const { return index < Count() ? m_items[index] : nullptr; }
    const Items& All() const { return m_items; }

    void Append(CLubeMenuItem* item) { m_items.push_back(item); }
    // Takes the item out of the whole array (nothing is deleted); false when it is not there.
    bool Remove(const CLubeMenuItem* item);
    void Clear() { m_items.clear(); }
    void CopyFrom(const MenuItemList& other) { m_items = other.m_items; }

    // 1-based position among the active elements, or 0xFFFFFFFF.
    uint32_t IndexOf(const CLubeMenuItem* item) const;
    // 0-based place among the active elements, or Count().
    size_t Find(const CLubeMenuItem* item) const;
    CLubeMenuItem* FindById(int32_t id) const;
    CLubeMenuItem* First() const;
    CLubeMenuItem* Last() const;
    size_t FirstOfGroup(int32_t group) const; // Count() when none
    size_t LastOfGroup(int32_t group) const;  // Count() when none
    int32_t GroupStartIndex(int32_t group) const;
    int32_t IndexInGroup(int32_t group, const CLubeMenuItem* item) const;
    CLubeMenuItem* NthInGroup(int32_t group, int32_t n) const;
    int32_t CountInGroup(int32_t group) const;
    void MoveToGroupFront(CLubeMenuItem* item, int32_t group);
    void MoveToGroupBack(CLubeMenuItem* item, int32_t group);
    void CopyActive(Items& out) const;
    // Deletes every active element, then empties the array; the active count is kept.
    void DeleteAll();

private:
    Items m_items;
    int32_t m_activeCount = -1;
};

} // namespace QV
