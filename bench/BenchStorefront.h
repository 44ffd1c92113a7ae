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

// A public lobby of `members` places made by `owner`; its id, from the creation event, which
// stays the last one in `events`.
inline uint64_t NewPublicLobby(QV::LocalStorefront& owner, int members, std::vector<QV::StorefrontEvent>& events)
{
    owner.CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, members);
    owner.PumpNetwork(events);
    return events.back().lobby;
}

} // namespace bench
