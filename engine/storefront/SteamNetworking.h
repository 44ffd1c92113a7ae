// Peer-to-peer packets through the storefront: unreliable packets of at most
// STOREFRONT_PACKET_MAX bytes on numbered channels. A user's packets are taken only once its
// session is accepted (sending to a user accepts it); until then they wait and its first raises
// STOREFRONT_P2P_SESSION_REQUEST. Main thread only.
#pragma once

#include <cstdint>

bool qv_Steam_SendP2PPacket(uint64_t user, const void* data, uint32_t size, int channel);
bool qv_Steam_IsP2PPacketAvailable(uint32_t& size, int channel);
// Copies at most capacity bytes; size is what was copied.
bool qv_Steam_ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t& size, uint64_t& user, int channel);
bool qv_Steam_AcceptP2PSessionWithUser(uint64_t user);
bool qv_Steam_CloseP2PSessionWithUser(uint64_t user);
