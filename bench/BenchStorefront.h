// The local-storefront set-up the session and net-game benchmarks share: a fresh folder under
// /tmp, a started storefront for one user's configuration file, and a public lobby made and its
// id read back.
#pragma once

#include "engine/storefront/LocalStorefront.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A new empty folder /tmp/brannoc-bench-WHAT-XXXXXX; the caller removes it.
inline std::string TempFolder(const char* what)
{
    std::string pattern = std::string("/tmp/brannoc-bench-") + what + "-XXXXXX";
    return mkdtemp(pattern.data());
}

// A started storefront whose user configuration is `name` in the storefront folder.
inline std::unique_ptr<QV::LocalStorefront> StorefrontUser(const char* name)
{
    setenv("BRANNOC_STOREFRONT_USER", name, 1);
    auto store = std::make_unique<QV::LocalStorefront>();
    store->Start();
    unsetenv("BRANNOC_STOREFRONT_USER");
    return store;
}

// The storefront of user "owner.conf" with `count` public lobbies of `members` places made in
// turn; fill(owner, lobby id, i) sets lobby i's data right after it is made.
template <class Fill>
std::unique_ptr<QV::LocalStorefront> OwnerWithLobbies(int count, int members, Fill fill)
{
    auto owner = StorefrontUser("owner.conf");
    std::vector<QV::StorefrontEvent> events;
    for (int i = 0; i < count; ++i) {
        owner->CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, members);
        owner->PumpNetwork(events);
        fill(*owner, events.back().lobby, i);
        events.clear();
    }
    return owner;
}

// One lobby search through the storefront's list request: the lobbies the match-list event
// counts (events is the caller's, left empty).
inline uint32_t SearchLobbies(QV::LocalStorefront& searcher, const std::vector<QV::StorefrontLobbyFilter>& filters,
                              std::vector<QV::StorefrontEvent>& events)
{
    searcher.RequestLobbyList(filters);
    searcher.PumpNetwork(events);
    const uint32_t found = events.empty() ? 0 : events.back().count;
    events.clear();
    return found;
}

} // namespace bench
