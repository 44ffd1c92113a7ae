// Data blocks: a large byte block moved as guaranteed 1 KiB chunks of "qvNmDdDataBlock", after a
// header and before an end message, zlib-compressed when that makes it smaller and checked by
// its FNV-1 hash. 16 chunks are in flight at first, then one more per acknowledgement. The
// receiver keeps one block per sending member: the header fixes its id and length (within a
// bound), every chunk must lie inside that length, and the state goes when the member leaves.
#include "engine/net/DataDistInternal.h"

#include "engine/data/Zip.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Hash.h"

#include <algorithm>
#include <cstring>

namespace {

// Header layout: the message head with the compressed flag in byte 3, offset at 4, block id at 6
// less than the data's 14, that is at 8, sent size at 10, hash at 14 and plain size at 18, so 18 +
// 4 = 22 bytes.
constexpr uint32_t kHeaderLength = 22;
// A chunk has the same first 10 bytes, then up to 1024 bytes of data at 10. Its messages keep this
// full length even when the last one carries less.
constexpr uint32_t kChunkLength = 1036;
constexpr uint32_t kChunkData = 1024;
constexpr uint32_t kFirstChunks = 16;
// Real offsets are never negative, so negative values in the offset field mark the header and the
// end message.
constexpr int32_t kHeaderOffset = -1;
constexpr int32_t kEndOffset = -2;
constexpr uint16_t kEndId = 0xFFFE;

// Queues a message of the block's class and returns its buffer for the caller to fill in, or null
// when DDSend refuses it. The destination comes from blockSend, so member and toSession must be
// set before the first piece.
uint8_t* SendPiece(uint32_t length)
{
    qvDDBlockSend& s = DDLayer().blockSend;
    qvDDSendRequest r;
    r.requestFlags = QV_SEND_LENGTH;
    r.classId = QV_CLASS_DATA_BLOCK;
    r.length = length;
    r.destination = s.toSession ? QV_DEST_SESSION : QV_DEST_MEMBER;
    r.member = s.member;
    return DDSend(r) == 0 ? r.message : nullptr;
}

// Returns false both when the data has run out and when no message could be queued. sent and
// inFlight move only after success, so a refused chunk leaves its offset to be tried at the next
// acknowledgement.
bool SendChunk()
{
    qvDDBlockSend& s = DDLayer().blockSend;
    if (s.sent >= s.data.size()) return false;
    const uint32_t n = std::min<uint32_t>(kChunkData, uint32_t(s.data.size()) - s.sent);
    uint8_t* m = SendPiece(kChunkLength);
    if (!m) return false;
    qv_PutU32(m + 4, s.sent);
    qv_PutU16(m + 8, s.blockId);
    std::memcpy(m + 10, s.data.data() + s.sent, n);
    s.sent += n;
    ++s.inFlight;
    return true;
}

// Runs once nothing is in flight. The end message counts as in flight itself, which keeps a new
// block from starting until it is acknowledged; the data is no longer needed by then and its
// memory is released.
void SendEnd()
{
    qvDDBlockSend& s = DDLayer().blockSend;
    if (uint8_t* m = SendPiece(kChunkLength)) {
        qv_PutU32(m + 4, uint32_t(kEndOffset));
        qv_PutU16(m + 8, kEndId);
        ++s.inFlight;
    }
    s.data.clear();
    s.data.shrink_to_fit();
}

void Abandon()
{
    qvDDBlockSend& s = DDLayer().blockSend;
    s = qvDDBlockSend{};
}

// Takes the block out of the member before the handler runs, so the member holds no receive state
// during the callback. A block that fails its hash or does not inflate is still reported, with
// empty data and length 0.
void Finish(qvDDMember& m)
{
    qvDDLayer& l = DDLayer();
    std::unique_ptr<qvDDBlockReceive> b = std::move(m.block);
    uint32_t length = b->length;
    std::vector<uint8_t> data = std::move(b->buffer);
    // The hash covers the bytes as sent, so it is checked before inflating.
    if (qv_HashBytes(int(length), data.data()) != b->checksum) {
        ++l.drops.badBlocks;
        length = 0;
    } else if (b->compressed) {
        std::vector<uint8_t> plain(b->uncompressedLength);
        if (qv_Zip_Inflate(length, data.data(), plain.data(), b->uncompressedLength)) {
            data = std::move(plain);
            length = b->uncompressedLength;
        } else {
            ++l.drops.badBlocks;
            length = 0;
        }
    }
    if (length == 0) data.clear();
    if (l.blockHandler) l.blockHandler(b->blockId, std::move(data), length, &m, b->bytesReceived);
}

} // namespace

// Returns 0 once the header is queued; the chunks follow from DDOnDataBlockDelivered. A null
// member means the whole session, and null data is accepted only with length 0. The data is
// copied, so the caller may release it on return.
int DDSendDataBlock(qvDDMember* member, uint16_t blockId, const void* data, uint32_t length)
{
    qvDDLayer& l = DDLayer();
    qvDDBlockSend& s = l.blockSend;
    // There is one send state for the whole layer, so a second block is refused until the first is
    // through or abandoned.
    if (s.inFlight > 0) return qv_Fail(QV_NAL_ERR_GENERIC);
    if (!data && length) return qv_Fail(QV_DD_ERR_GENERIC);
    Abandon();
    s.member = member;
    s.toSession = member == nullptr;
    s.blockId = blockId;
    bool compressed = false;
    if (qvZipStream* z = length ? qv_Zip_CreateStream(length, data) : nullptr) {
        if (z->length < length) {
            s.data.assign(z->data, z->data + z->length);
            compressed = true;
        }
        qv_Zip_FreeStream(z);
    }
    if (!compressed) s.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    uint8_t* m = SendPiece(kHeaderLength);
    if (!m) {
        // The error is read before the state is reset, and a zero code is replaced so that a
        // failure is not returned as success.
        const int code = qv_GetLastError();
        Abandon();
        return code ? code : QV_DD_ERR_GENERIC;
    }
    m[3] = compressed ? 1 : 0;
    qv_PutU32(m + 4, uint32_t(kHeaderOffset));
    qv_PutU16(m + 8, blockId);
    qv_PutU32(m + 10, uint32_t(s.data.size()));
    qv_PutU32(m + 14, qv_HashBytes(int(s.data.size()), s.data.data()));
    // The receiver needs the plain size to allocate the inflated block; an uncompressed one sends
    // 0.
    qv_PutU32(m + 18, compressed ? length : 0);
    s.inFlight = 1;
    return 0;
}

bool DDDataBlockInFlight() { return DDLayer().blockSend.inFlight > 0; }
void DDSetDataBlockHandler(qvDDBlockHandler handler) { DDLayer().blockHandler = handler; }
// Bounds both the sent and the plain length. It is checked when a header arrives, so a block
// already being received keeps its size.
void DDSetDataBlockLimit(uint32_t bytes) { DDLayer().blockLimit = bytes; }

// Drives the sender: 2500 bytes go out as a header, then chunks at 0, 1024 and 2048. The three
// acknowledgements find no more data, bring inFlight to 0 and release the end message. An empty
// block goes from header straight to end.
int DDOnDataBlockDelivered(const qvDDMessageInfo& info)
{
    qvDDBlockSend& s = DDLayer().blockSend;
    if (s.inFlight <= 0 || info.length < 10) return 0;
    const int32_t offset = int32_t(qv_GetU32(info.message + 4));
    const uint16_t id = qv_GetU16(info.message + 8);
    if (offset == kEndOffset) {
        if (id == kEndId) Abandon(); // the block is through
        return 0;
    }
    // An acknowledgement for a piece with another block id must not change this block's count.
    if (id != s.blockId) return 0;
    --s.inFlight;
    if (offset == kHeaderOffset) {
        for (uint32_t i = 0; i < kFirstChunks && SendChunk(); ++i) {
        }
    } else {
        SendChunk();
    }
    if (s.inFlight == 0) SendEnd();
    return 0;
}

int DDOnDataBlockFailed(const qvDDMessageInfo&)
{
    // A piece that was given up cannot be made good: the block is abandoned, so the sender may
    // start another one.
    Abandon();
    return 0;
}

int DDOnDataBlock(const qvDDMessageInfo& info)
{
    qvDDLayer& l = DDLayer();
    qvDDMember* m = info.sender;
    if (!m || info.length < 10) {
        ++l.drops.badBlocks;
        return 0;
    }
    const uint8_t* p = info.message;
    const int32_t offset = int32_t(qv_GetU32(p + 4));
    const uint16_t id = qv_GetU16(p + 8);
    if (offset == kHeaderOffset) {
        if (info.length < kHeaderLength) return ++l.drops.badBlocks, 0;
        const bool compressed = p[3] != 0;
        const uint32_t length = qv_GetU32(p + 10);
        const uint32_t plain = qv_GetU32(p + 18);
        // Checked before allocating, because both lengths come from the peer and size buffers
        // here. A refused header also drops the block in progress, so chunks that follow are
        // ignored without being counted as bad.
        if (length > l.blockLimit || (compressed && (plain == 0 || plain > l.blockLimit))) {
            ++l.drops.badBlocks;
            m->block.reset();
            return 0;
        }
        auto b = std::make_unique<qvDDBlockReceive>();
        b->blockId = id;
        b->length = length;
        b->checksum = qv_GetU32(p + 14);
        b->compressed = compressed;
        b->uncompressedLength = compressed ? plain : 0;
        // Rounds up: 2500 bytes give 3523 / 1024 = 3 chunks.
        b->chunksOutstanding = (length + kChunkData - 1) / kChunkData;
        b->buffer.assign(length, 0);
        m->block = std::move(b);
        return 0;
    }
    qvDDBlockReceive* b = m->block.get();
    if (!b) return 0; // nothing being received from this member
    if (offset == kEndOffset && id == kEndId) {
        Finish(*m);
        return 0;
    }
    // The sign is tested before the cast to unsigned. An offset equal to the length is refused
    // too, so an empty block accepts no chunk.
    if (offset < 0 || id != b->blockId || uint32_t(offset) >= b->length) {
        ++l.drops.badBlocks;
        return 0;
    }
    // The last chunk is cut to what remains: at offset 2048 of 2500, n is 452 and the message must
    // hold at least 462 bytes. The copy thus ends within the buffer.
    const uint32_t n = std::min<uint32_t>(kChunkData, b->length - uint32_t(offset));
    if (info.length < 10 + n) {
        ++l.drops.badBlocks;
        return 0;
    }
    std::memcpy(b->buffer.data() + offset, p + 10, n);
    b->bytesReceived += n;
    if (b->chunksOutstanding) --b->chunksOutstanding;
    return 0;
}

// The send state holds a plain pointer to its member, so a block addressed to this one is
// abandoned before the pointer goes stale. A block for the session carries on.
void DDBlocksMemberGone(qvDDMember& member)
{
    member.block.reset();
    qvDDBlockSend& s = DDLayer().blockSend;
    if (!s.toSession && s.member == &member) Abandon();
}

void DDBlocksReset() { Abandon(); }
