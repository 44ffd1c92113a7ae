// Field-by-field writers and checked readers of the set-up records.
#include "game/network/NetSetupMessages.h"

#include "engine/net/DataDist.h"

#include <cstring>

namespace NET {

namespace {

// Packs lobby and match set-up records into messages at fixed byte offsets and unpacks them again.
// A writer fills only its own fields and gets no length, so the caller supplies a buffer of the
// full message size and sets the header bytes itself. Its reader mirrors the offsets, tests the
// length before touching a byte, and returns false with the output unchanged when it refuses.
// Moving a field therefore means changing writer, reader and length constant together.
bool SlotOrNone(uint8_t slot) { return slot < 4 || slot == NET_NO_SLOT; }

// Only the low 16 bits count: 0x0000FFFF gives -1 and 0x00010002 gives 2.
int32_t SignExtend16(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }

} // namespace

// The fields end at byte 47 of the 64; bytes 48 to 63 keep whatever the caller's buffer held.
void NetWriteStartLoading(uint8_t* m, const NetStartLoadingRecord& r)
{
    std::memcpy(m + 4, r.matchSettings, 8);
    qv_PutU32(m + 12, uint32_t(r.reservedPlayers));
    qv_PutU32(m + 16, uint32_t(r.playersInGame));
    qv_PutU32(m + 20, uint32_t(r.memberLimit));
    std::memcpy(m + 24, r.clientId, 16);
    std::memcpy(m + 40, r.guid, 8);
}

bool NetReadStartLoading(const uint8_t* m, size_t length, NetStartLoadingRecord& r)
{
    if (length < NET_LEN_START_LOADING) return false;
    std::memcpy(r.matchSettings, m + 4, 8);
    r.reservedPlayers = SignExtend16(qv_GetU32(m + 12));
    r.playersInGame = SignExtend16(qv_GetU32(m + 16));
    r.memberLimit = SignExtend16(qv_GetU32(m + 20));
    std::memcpy(r.clientId, m + 24, 16);
    std::memcpy(r.guid, m + 40, 8);
    return true;
}

void NetWriteStatus(uint8_t* m, const NetStatusRecord& r)
{
    m[2] = r.netState;
    m[3] = r.step;
    m[4] = r.camera;
    m[5] = r.sessionIdPlusOne;
    // Bytes 6 and 8 are constants that NetReadStatus skips; they still take up their places, so
    // statusKey stays at 7 and isGuest at 9.
    m[6] = 2;
    m[7] = r.statusKey;
    m[8] = 2;
    m[9] = r.isGuest;
    m[10] = r.turnStartMarkB;
    m[11] = r.hasMicrophone;
    m[12] = r.lobbyWord;
    m[13] = r.gateValue;
    std::memcpy(m + 14, r.slotBytes, 4);
}

bool NetReadStatus(const uint8_t* m, size_t length, NetStatusRecord& r)
{
    if (length < NET_LEN_STATUS) return false;
    r.netState = m[2];
    r.step = m[3];
    r.camera = m[4];
    r.sessionIdPlusOne = m[5];
    r.statusKey = m[7];
    r.isGuest = m[9];
    r.turnStartMarkB = m[10];
    r.hasMicrophone = m[11];
    r.lobbyWord = m[12];
    r.gateValue = m[13];
    std::memcpy(r.slotBytes, m + 14, 4);
    return true;
}

void NetWriteLocalSpec(uint8_t* m, const NetLocalSpec& r)
{
    // Mode 2, countMinusOne 3 and secondValue 1 give 0x20 | 0x0C | 0x01 = 0x2D. The masks stop an
    // oversized value from spilling into its neighbour's bits.
    m[2] = uint8_t(((r.matchMode & 0x7) << 4) | ((r.countMinusOne & 0x3) << 2) | (r.secondValue & 0x3));
    m[3] = r.matchMode == 1 ? 2 : 1;
    // Derived from the mode, so the reader takes the mode from byte 2 and ignores this byte.
    m[4] = uint8_t(((r.teamSizes[0] & 3) << 6) | ((r.teamSizes[1] & 3) << 4) | ((r.teamSizes[2] & 3) << 2) | (r.teamSizes[3] & 3));
    // The seed fills bytes 5 to 8, which is why the single bytes resume at 9.
    qv_PutU32(m + 5, r.seed);
    m[9] = r.setupByte;
    m[10] = r.sealed;
    m[11] = r.setupByte2;
    m[12] = 7;
}

bool NetReadLocalSpec(const uint8_t* m, size_t length, NetLocalSpec& r)
{
    if (length < NET_LEN_LOCAL_SPEC) return false;
    r.matchMode = uint8_t((m[2] >> 4) & 0x7);
    r.countMinusOne = uint8_t((m[2] >> 2) & 0x3);
    r.secondValue = uint8_t(m[2] & 0x3);
    // The first team sits in the top two bits: 0xA0 reads back as sizes 2, 2, 0, 0. Two bits hold
    // 0 to 3 at most.
    r.teamSizes[0] = uint8_t((m[4] >> 6) & 3);
    r.teamSizes[1] = uint8_t((m[4] >> 4) & 3);
    r.teamSizes[2] = uint8_t((m[4] >> 2) & 3);
    r.teamSizes[3] = uint8_t(m[4] & 3);
    r.seed = qv_GetU32(m + 5);
    r.setupByte = m[9];
    r.sealed = m[10];
    r.setupByte2 = m[11];
    return true;
}

int32_t NetGameTypeFromSpec(const NetLocalSpec& r)
{
    // The record carries the count less one, so two bits cover 1 to 4.
    const int layout = r.countMinusOne + 1;
    if (r.matchMode == 0) {
        // The sealed flag matters only for a count of two in mode 0; with three or four it is
        // ignored.
        if (layout == 2) return r.sealed ? 10 : 2;
        if (layout == 3 || layout == 4) return layout;
    } else if (r.matchMode == 2 && layout >= 2) {
        // Counts 2, 3 and 4 become types 7, 8 and 9; a count of 1 falls through to -1.
        return 5 + layout;
    }
    return -1;
}

void NetWriteContentSpec(uint8_t* m, const uint32_t mask[4])
{
    // The four words start at bytes 4, 8, 12 and 16, ending exactly at the 20-byte length.
    for (int i = 0; i < 4; ++i) qv_PutU32(m + 4 + 4 * i, mask[i]);
}

bool NetReadContentSpec(const uint8_t* m, size_t length, uint32_t mask[4])
{
    if (length < NET_LEN_CONTENT_SPEC) return false;
    for (int i = 0; i < 4; ++i) mask[i] = qv_GetU32(m + 4 + 4 * i);
    return true;
}

void NetWriteSlotAssigning(uint8_t* m, const NetSlotAssignment& r)
{
    // The slot goes out three times, in bytes 4, 6 and 7; NetReadSlotAssigning uses only byte 4.
    m[4] = r.slot;
    m[5] = r.sessionIdPlusOne;
    m[6] = r.slot;
    m[7] = r.slot;
}

bool NetReadSlotAssigning(const uint8_t* m, size_t length, NetSlotAssignment& r)
{
    // The length test must stay first, since it keeps m[4] from being read in a shorter message.
    // Slots 0 to 3 and 255 pass, 4 to 254 are refused.
    if (length < NET_LEN_SLOT_ASSIGNING || !SlotOrNone(m[4])) return false;
    r.slot = m[4];
    r.sessionIdPlusOne = m[5];
    return true;
}

void NetWriteSlotType(uint8_t* m, uint16_t slot, uint16_t type)
{
    qv_PutU16(m + 4, slot);
    qv_PutU16(m + 6, type);
}

bool NetReadSlotType(const uint8_t* m, size_t length, uint16_t& slot, uint16_t& type)
{
    if (length < NET_LEN_SETTING) return false;
    // Read into locals first, so that a bad type does not leave the caller with a new slot and an
    // old type.
    const uint16_t s = qv_GetU16(m + 4), t = qv_GetU16(m + 6);
    if (s > 3 || t < 1 || t > 8) return false; // four slots; slot types 1 to 8
    slot = s;
    type = t;
    return true;
}

void NetWriteWord(uint8_t* m, uint32_t value) { qv_PutU32(m + 4, value); }

// Checks the length only; whether the value makes sense is for the caller to decide.
bool NetReadWord(const uint8_t* m, size_t length, uint32_t& value)
{
    if (length < NET_LEN_SETTING) return false;
    value = qv_GetU32(m + 4);
    return true;
}

void NetWriteCampaign(uint8_t* m, uint32_t campaign, uint32_t match)
{
    qv_PutU32(m + 4, campaign);
    qv_PutU32(m + 8, match);
}

bool NetReadCampaign(const uint8_t* m, size_t length, uint32_t& campaign, uint32_t& match)
{
    if (length < NET_LEN_CAMPAIGN) return false;
    campaign = qv_GetU32(m + 4);
    match = qv_GetU32(m + 8);
    return true;
}

void NetWriteDeckInfo(uint8_t* m, const NetDeckInfo& r)
{
    m[4] = r.sessionId;
    qv_PutU32(m + 8, r.deckUid);
    m[12] = r.deckByte;
    m[13] = r.deckFlags;
    std::memcpy(m + 14, r.block, 32);
}

// The short form has no card list: cards, extra and cardCount keep what the record held before,
// which matters when a record is reused.
bool NetReadDeckInfo(const uint8_t* m, size_t length, NetDeckInfo& r)
{
    if (length < NET_LEN_DECK_INFO) return false;
    r.sessionId = m[4];
    r.deckUid = qv_GetU32(m + 8);
    r.deckByte = m[12];
    r.deckFlags = m[13];
    std::memcpy(r.block, m + 14, 32);
    return true;
}

// The deck fields lie four bytes further on than in the short form (deckUid at 12, not 8), so the
// two forms cannot share a reader. cardCount is written as it stands and must be at most 100, or
// the receiving reader refuses the message.
void NetWriteDeckDetails(uint8_t* m, const NetDeckInfo& r)
{
    m[4] = r.sessionId;
    qv_PutU32(m + 12, r.deckUid);
    m[16] = r.deckByte;
    m[17] = r.deckFlags;
    std::memcpy(m + 18, r.block, 32);
    std::memcpy(m + 52, r.cards, 100);
    std::memcpy(m + 152, r.extra, 5);
    m[157] = r.cardCount;
}

bool NetReadDeckDetails(const uint8_t* m, size_t length, NetDeckInfo& r)
{
    // The card list holds 100 entries: a larger count would read past it.
    if (length < NET_LEN_DECK_DETAILS || m[157] > 100) return false;
    r.sessionId = m[4];
    r.deckUid = qv_GetU32(m + 12);
    r.deckByte = m[16];
    r.deckFlags = m[17];
    std::memcpy(r.block, m + 18, 32);
    std::memcpy(r.cards, m + 52, 100);
    std::memcpy(r.extra, m + 152, 5);
    r.cardCount = m[157];
    return true;
}

void NetWriteRequestDeckInfo(uint8_t* m, const NetDeckRequest& r)
{
    for (int i = 0; i < 4; ++i) {
        // Id and flag alternate, one pair per slot: slot 2 uses bytes 8 and 9.
        m[4 + 2 * i] = r.sessionId[i];
        m[5 + 2 * i] = r.requestFlag[i];
    }
}

bool NetReadRequestDeckInfo(const uint8_t* m, size_t length, NetDeckRequest& r)
{
    if (length < NET_LEN_REQUEST_DECK_INFO) return false;
    for (int i = 0; i < 4; ++i) {
        r.sessionId[i] = m[4 + 2 * i];
        r.requestFlag[i] = m[5 + 2 * i];
    }
    return true;
}

void NetWritePlayerDetails(uint8_t* m, const uint8_t details[20]) { std::memcpy(m + 4, details, 20); }

bool NetReadPlayerDetails(const uint8_t* m, size_t length, uint8_t details[20])
{
    if (length < NET_LEN_PLAYER_DETAILS) return false;
    std::memcpy(details, m + 4, 20);
    return true;
}

void NetWriteSwitchSlots(uint8_t* m, uint8_t a, uint8_t b)
{
    m[5] = a;
    m[6] = b;
}

bool NetReadSwitchSlots(const uint8_t* m, size_t length, uint8_t& a, uint8_t& b)
{
    // Both seats must be real ones, 0 to 3; unlike in a slot assignment, 255 is refused here.
    if (length < NET_LEN_SWITCH_SLOTS || m[5] > 3 || m[6] > 3) return false;
    a = m[5];
    b = m[6];
    return true;
}

void NetWriteToggleSwitch(uint8_t* m, uint8_t sessionId) { m[4] = sessionId; }

bool NetReadToggleSwitch(const uint8_t* m, size_t length, uint8_t& sessionId)
{
    if (length < NET_LEN_TOGGLE_SWITCH) return false;
    sessionId = m[4];
    return true;
}

} // namespace NET
