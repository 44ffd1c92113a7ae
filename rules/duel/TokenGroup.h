// VOR::CTokenGroup: every token object a duel has made for one card spec, in creation order.
// Tokens cease to exist when they leave the battlefield, but their objects stay in the group,
// parked in zone 7 without an owner, and the next token of the same card reuses one (with its
// key) instead of making a new object. The duel owns its groups (CDuel::GetTokenGroups) and makes
// tokens through its token operations (TokenCreation.cpp); a group alone never moves an object.
//
// What a caller must know:
// - A group holds at most MAX_OBJECTS objects; the duel refuses a new one beyond that.
// - DeleteAll takes every object out of the duel's object map before destroying it.
#pragma once

#include "rules/cards/CardSpec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VOR {

class CObject;

class CTokenGroup {
public:
    static constexpr int32_t MAX_OBJECTS = 100;

    explicit CTokenGroup(CardSpecPtr spec);
    ~CTokenGroup();
    CTokenGroup(const CTokenGroup&) = delete;
    CTokenGroup& operator=(const CTokenGroup&) = delete;

    const CCardSpec* GetSpec() const { return m_spec.get(); }
    const CardSpecPtr& GetSpecPtr() const { return m_spec; }
    int32_t Size() const { return static_cast<int32_t>(m_entries.size()); }
    CObject* GetAt(int32_t index) const; // null outside 0..Size()-1

    // Tokens in a zone other than 0 and 7.
    int32_t CountLive() const;
    // The first token in zone 0 or 7 without an owner that held does not keep (something still
    // refers to it); null when every one is in use.
    CObject* FindFree(const std::function<bool(const CObject&)>& held = {}) const;
    CObject* FindByKey(int32_t key) const;
    // The group takes the object; returns it.
    CObject* Add(std::unique_ptr<CObject> token);
    // The creation record of a token was taken back: its next use records the creation again.
    bool MarkForRecreation(int32_t key);
    // Reads and clears the token's flag.
    bool TakeRecreationMark(const CObject* token);
    void DeleteAll();

private:
    struct Entry {
        std::unique_ptr<CObject> object;
        bool recordCreationAgain = false;
    };
    CardSpecPtr m_spec;
    std::vector<Entry> m_entries;
};

} // namespace VOR
