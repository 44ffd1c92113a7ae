/*
 * Forwards packet and session calls to the storefront back end, looked up afresh each time, and
 * answers false while the storefront is not started. No state is kept here.
 */
#include "engine/storefront/SteamNetworking.h"

#include "engine/storefront/Storefront.h"

namespace {

QV::IStorefrontBackend* Started()
{
    QV::Storefront& store = QV::Storefront::Instance();
    return store.Started() ? store.Backend() : nullptr;
}

} // namespace

bool qv_Steam_SendP2PPacket(uint64_t user, const void* data, uint32_t size, int channel)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->SendP2PPacket(user, data, size, channel);
}

bool qv_Steam_IsP2PPacketAvailable(uint32_t& size, int channel)
{
    // Zeroed before the lookup, so size is defined even when there is no started storefront to
    // ask.
    size = 0;
    QV::IStorefrontBackend* b = Started();
    return b && b->P2PPacketAvailable(size, channel);
}

bool qv_Steam_ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t& size, uint64_t& user, int channel)
{
    // Both outputs are cleared first; without a started storefront the caller sees size 0 and user
    // 0 beside the false.
    size = 0;
    user = 0;
    QV::IStorefrontBackend* b = Started();
    return b && b->ReadP2PPacket(buffer, capacity, size, user, channel);
}

bool qv_Steam_AcceptP2PSessionWithUser(uint64_t user)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->AcceptP2PSession(user);
}

bool qv_Steam_CloseP2PSessionWithUser(uint64_t user)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->CloseP2PSession(user);
}
