// Transport addresses, the datagram header and the installed-provider list.
#include "engine/net/NAL.h"

#include <arpa/inet.h>
#include <new>

namespace {
// Linked through the providers' own next fields, so an installed provider must stay alive until it
// is uninstalled.
qvNALProvider* s_providers = nullptr;
}

bool qv_NAL_SameAddress(const qvDDAddress& a, const qvDDAddress& b)
{
    if (a.kind != b.kind || a.length != b.length) return false;
    // The length byte can claim up to 255, but data holds 16. Bytes past the length are not
    // compared.
    const size_t n = a.length > 16 ? 16 : a.length;
    return std::memcmp(a.data, b.data, n) == 0;
}

qvDDAddress qv_NAL_Ipv4Address(uint32_t hostAddress, uint16_t port)
{
    // The data bytes hold a sockaddr_in as the wire carries it: family (little-endian 16-bit, as
    // every peer stores it), port and address in network order, 8 zero bytes.
    qvDDAddress a;
    a.kind = QV_ADDR_PROVIDER;
    a.length = 16;
    a.data[0] = 2;
    a.data[1] = 0;
    // High byte first: port 5000 (0x1388) is stored as 0x13, 0x88.
    a.data[2] = uint8_t(port >> 8);
    a.data[3] = uint8_t(port);
    a.data[4] = uint8_t(hostAddress >> 24);
    a.data[5] = uint8_t(hostAddress >> 16);
    a.data[6] = uint8_t(hostAddress >> 8);
    a.data[7] = uint8_t(hostAddress);
    return a;
}

bool qv_NAL_Ipv4Parts(const qvDDAddress& address, uint32_t& hostAddress, uint16_t& port)
{
    // Only the 8 bytes read here are required. On false both outputs keep their old values.
    if (address.kind != QV_ADDR_PROVIDER || address.length < 8 || address.data[0] != 2 || address.data[1] != 0) return false;
    port = uint16_t((address.data[2] << 8) | address.data[3]);
    hostAddress = (uint32_t(address.data[4]) << 24) | (uint32_t(address.data[5]) << 16) |
                  (uint32_t(address.data[6]) << 8) | address.data[7];
    return true;
}

void qv_NAL_WriteHeader(uint8_t* datagram, uint16_t length, uint16_t sequence, uint32_t clockMs)
{
    qv_PutU16(datagram, length);
    qv_PutU16(datagram + 2, sequence);
    qv_PutU32(datagram + 4, QV_DATAGRAM_MARKER);
    qv_PutU32(datagram + 8, clockMs);
}

bool qv_NAL_HeaderValid(const uint8_t* datagram, size_t length)
{
    return datagram && length >= QV_DATAGRAM_HEADER && qv_GetU32(datagram + 4) == QV_DATAGRAM_MARKER;
}

uint32_t qv_NAL_SequenceGap(uint16_t& last, uint16_t sequence)
{
    if (sequence == 0) return 0;
    // 0 can mean nothing seen yet because it is never sent; the first datagram sets the base and
    // counts no loss.
    if (last == 0) {
        last = sequence;
        return 0;
    }
    const uint16_t step = uint16_t(sequence - last);
    if (step == 0 || step >= 0x8000) return 0; // a repeat or an older datagram
    uint32_t gap = uint32_t(step) - 1;
    // From 65535 to 2 the step is 3 and the gap 2, less the skipped 0: one lost datagram, number
    // 1.
    if (sequence < last && gap > 0) --gap; // the sender skips 0 when it wraps
    last = sequence;
    return gap;
}

void qv_NAL_InstallProvider(qvNALProvider& provider)
{
    // Linking a listed provider again would overwrite its next and, at the head, make it point to
    // itself: an endless list.
    for (qvNALProvider* p = s_providers; p; p = p->next)
        if (p == &provider) return;
    provider.next = s_providers;
    s_providers = &provider;
}

bool qv_NAL_UninstallProvider(qvNALProvider& provider)
{
    for (qvNALProvider** p = &s_providers; *p; p = &(*p)->next) {
        if (*p == &provider) {
            *p = provider.next;
            provider.next = nullptr;
            return true;
        }
    }
    return false;
}

qvNALProvider* qv_NAL_FirstProvider() { return s_providers; }

void qv_NAL_FreeConnections(qvNALConnection* head)
{
    while (head) {
        qvNALConnection* next = head->next;
        delete head;
        head = next;
    }
}

qvNALConnection* qv_NAL_AppendConnection(qvNALConnection** head)
{
    qvNALConnection* record = new (std::nothrow) qvNALConnection;
    if (!record) return nullptr;
    // Walks to the last link, so records keep the order they were appended in; *head must be null
    // for an empty list.
    qvNALConnection** tail = head;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
    return record;
}

bool qv_NAL_TakeLoopback(qvDDBundle*& head, qvNALReceiveRecord& record, uint32_t now)
{
    qvDDBundle* b = head;
    if (!b) return false;
    head = b->loopNext;
    b->loopNext = nullptr;
    // The record borrows the bundle's buffer, so the bundle must stay as it is until the datagram
    // is processed; owner tells which one to give back.
    record.datagram = b->buffer.data();
    record.length = b->used;
    record.address.kind = QV_ADDR_LOOPBACK;
    record.owner = b;
    record.senderClock = qv_GetU32(b->buffer.data() + 8);
    record.receiveTime = record.receiveMs = now;
    return true;
}
