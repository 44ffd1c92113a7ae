/*
 * Keeps a short history of body motion by tick, puts recorded ticks back, and exchanges control
 * inputs and state hashes with other members. RecordTick enters a time in the shared tick table
 * and writes each recorded top-level body, jointed children included, as quantised bytes into the
 * history slot of the same index; ApplyTick finds that index again and unpacks the slot. Table and
 * slots are rings that turn together, so a slot counts only when its own time matches too. Streams
 * carry control inputs to ticks that may not have been simulated yet, and StoreState keeps such
 * inputs when the tick comes. Hash blocks compare recorded bytes at a time the member treats as
 * confirmed, and bodies that differ go into the ring of broken objects.
 */
#include "engine/dynamics/NetStates.h"

#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Quaternion.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/BitPack.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Quantise.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// One body's ring of slots, owned through netHistory until qv_DynNet_FreeHistory. The storage is
// made of 32-bit words so that each slot starts on a 4-byte boundary when SlotAt casts into it.
struct qvDynNetHistory {
    int slotSize = 0;
    std::vector<uint32_t> words; // 25 slots, each slotSize bytes (a multiple of 4)
};

namespace {

constexpr int kMaxDepth = 64; // a hierarchy index is a byte: deeper nesting is not a body tree
// Byte 0 of a hierarchy record. 0x80 says child records follow, 0x40 on a child says another child
// of the same parent comes after it, and a record with any of the low four bits set is refused by
// ApplyHierarchy.
constexpr uint8_t kChildren = 0x80, kSibling = 0x40, kReserved = 0x0F;
constexpr uint32_t kOverlapBit = 0x200; // the flag word's bit 9, carried with the state

// The times of the recorded ticks, shared by all bodies: k is the newest index and -1 marks an
// entry not used yet. AddTick steps k before it writes, so the first tick after a reset lands at
// index 1, not 0.
struct Ticks {
    int k = 0;
    int32_t t[QV_NET_TICKS];
    Ticks() { Reset(); }
    void Reset()
    {
        k = 0;
        for (int32_t& x : t) x = -1;
    }
};

Ticks& T()
{
    static Ticks ticks;
    return ticks;
}

// Held while a state and its control record are written into a slot, while own inputs are
// recorded, and while control records are packed into a stream. It is not recursive, so the
// control hooks called under it must not come back into those functions.
std::mutex& HistoryLock()
{
    static std::mutex lock;
    return lock;
}

// Low byte first, one byte at a time, so the record has the same bytes on any host and p needs no
// alignment.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The record's quantisers, worked here without a call: the same double arithmetic as the
// engine's qv_QuantiseFloat16, qv_DequantiseFloat16 and qv_Quantise30/31 (so the same bits,
// which members compare), with floor and trunc as the integer conversions they equal on these
// ranges. The ranges are the records' constants, all usable.
inline uint16_t Q16(float x, float lo, float hi)
{
    // NaN fails both clamp comparisons and would reach the integer conversion, which is undefined
    // for it. Word 0 stands for lo, so a NaN velocity comes back as the negative end of its range,
    // not as zero.
    if (std::isnan(x)) return 0;
    const double c = double(x) < double(lo) ? double(lo) : (double(x) > double(hi) ? double(hi) : double(x));
    // With lo -1 and hi 1, x = 0 gives 0.5 * 65534 + 0.5 = 32767.5, so word 32767, the exact
    // middle. An even number of steps is what gives zero a word of its own. The largest word made
    // is 65534; 65535 never comes out.
    const double t = (c - double(lo)) / (double(hi) - double(lo)) * 65534.0 + 0.5; // 0.5 .. 65534.5
    const uint32_t q = uint32_t(t);
    return uint16_t(q > 65534u ? 65534u : q);
}

// The division by the step count as a multiplication by its reciprocal: for these two ranges and
// every 16-bit word the same float (a test goes through all of them).
inline float Dq16(uint16_t q, float lo, float hi)
{
    return float(double(lo) + double(q) * (double(hi) - double(lo)) * (1.0 / 65534.0));
}

inline int64_t QSigned(float x, float range, double scale)
{
    if (std::isnan(x)) return 0;
    const double r = double(range);
    const double c = double(x) < -r ? -r : (double(x) > r ? r : double(x));
    const double v = c / r * scale;
    // Halves round away from zero on both sides, so x and -x get opposite values apart from the
    // clipped top end.
    const int64_t rounded = int64_t(c >= 0.0 ? v + 0.5 : v - 0.5); // truncates, as trunc does
    const int64_t top = int64_t(scale);
    // Two's complement has no value for +scale. With scale 2147483648, x = range rounds to
    // 2147483648 and is cut to 2147483647, while x = -range gives -2147483648, which fits.
    return rounded > top - 1 ? top - 1 : (rounded < -top ? -top : rounded);
}

// The signed value is kept in 31 bits, leaving bit 31 free for a flag that the record writer adds.
// For example -range gives -1073741824, which is 0x40000000 after the mask.
inline uint32_t Q30(float x, float range) { return uint32_t(QSigned(x, range, 1073741824.0)) & 0x7FFFFFFFu; }
inline int32_t Q31(float x, float range) { return int32_t(QSigned(x, range, 2147483648.0)); }

// The rotation's quaternion worked here without a call, in values rather than through memory (the
// record's cost was the round trips): the very arithmetic of qv_Quat_Normalise, qv_M34_ToQuat and
// qv_Quat_ToM34, so the same bits.
inline qvQuat Normalised(qvQuat q)
{
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that a NaN length takes this path too. A zero, NaN or
    // overflowing quaternion becomes the identity, which keeps a bad rotation from spreading NaN
    // through the matrix.
    if (!(lengthSq > QV_SMALL_SQ) || !std::isfinite(lengthSq)) return qv_Quat_Identity();
    const float inv = 1.0f / std::sqrt(lengthSq);
    return qvQuat{q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

// Each branch works out one component from the diagonal and divides the others by s, four times
// that component; picking the trace or the largest diagonal entry keeps s away from zero. The
// identity has trace 3, so s = 4 and w = 1. A half turn about X has diagonal 1, -1, -1, so the
// second branch gives s = 4 and x = 1. The component taken from s is positive, which settles the
// choice between q and -q: equal matrices give equal bytes.
inline qvQuat RotationOf(const qvM34& m)
{
    const float r00 = m.X.x, r11 = m.Y.y, r22 = m.Z.z;
    const float trace = r00 + r11 + r22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        return Normalised(qvQuat{(m.Y.z - m.Z.y) / s, (m.Z.x - m.X.z) / s, (m.X.y - m.Y.x) / s, 0.25f * s});
    }
    if (r00 > r11 && r00 > r22) {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        return Normalised(qvQuat{0.25f * s, (m.Y.x + m.X.y) / s, (m.Z.x + m.X.z) / s, (m.Y.z - m.Z.y) / s});
    }
    if (r11 > r22) {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        return Normalised(qvQuat{(m.Y.x + m.X.y) / s, 0.25f * s, (m.Z.y + m.Y.z) / s, (m.Z.x - m.X.z) / s});
    }
    const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
    return Normalised(qvQuat{(m.Z.x + m.X.z) / s, (m.Z.y + m.Y.z) / s, 0.25f * s, (m.X.y - m.Y.x) / s});
}

// The rotation rows of an unpacked record (qv_UnpackQuatToM34's), the position left alone.
inline void UnpackRotation(const uint8_t* in, qvM34& m)
{
    float c[4];
    // v / 65534 in float, through the reciprocal in double: every 16-bit v gives the same float
    // (v / 65534 lies far from any float's rounding boundary; a test goes through all of them).
    for (int i = 0; i < 4; ++i)
        c[i] = float(double(unsigned(in[2 * i]) | unsigned(in[2 * i + 1]) << 8) * (1.0 / 65534.0)) * 2.0f - 1.0f;
    // The four words were rounded separately, so their length is only close to 1. Normalising
    // again keeps the rows built below orthonormal to float precision.
    const qvQuat q = Normalised(qvQuat{c[0], c[1], c[2], c[3]});
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m.X = qvV3{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)};
    m.Y = qvV3{2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)};
    m.Z = qvV3{2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)};
}

// The rotation as four 16-bit quaternion components (qv_PackM34ToQuat's bytes).
void PackRotation(const qvM34& m, uint8_t* out)
{
    const qvQuat q = RotationOf(m);
    const uint16_t c[4] = {Q16(q.x, -1, 1), Q16(q.y, -1, 1), Q16(q.z, -1, 1), Q16(q.w, -1, 1)};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = uint8_t(c[i]);
        out[2 * i + 1] = uint8_t(c[i] >> 8);
    }
}

// Angular velocity, linear velocity and rotation: 20 bytes.
void WriteMotion(const qvPhysicsObject& b, uint8_t* p)
{
    const qvV3& w = b.angularVelocity;
    const qvV3& v = b.velocity;
    Put16(p + 0, Q16(w.x, -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE));
    Put16(p + 2, Q16(w.y, -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE));
    Put16(p + 4, Q16(w.z, -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE));
    Put16(p + 6, Q16(v.x, -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE));
    Put16(p + 8, Q16(v.y, -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE));
    Put16(p + 10, Q16(v.z, -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE));
    PackRotation(b.physicsMatrix, p + 12);
    // Has to come after the velocities, since it replaces the first angular word. The reader then
    // takes the whole angular velocity as zero, but still reads the linear velocity from its own
    // words.
    if (b.resting) Put16(p + 0, QV_NET_RESTING);
}

// Chooses the matrix a record is written to: for the lump flag the scene matrix, else the lump's
// own, else the physics matrix as without the flag. Callers compare the returned address with
// physicsMatrix to tell whether the start matrix must follow.
qvM34& Target(qvPhysicsObject& b, uint32_t flags)
{
    if (flags & QV_NET_APPLY_TO_LUMP) {
        if (b.sceneMatrix) return *b.sceneMatrix;
        if (b.lump) return b.lump->matrix;
    }
    return b.physicsMatrix;
}

void ReadVelocities(qvPhysicsObject& b, const uint8_t* p, uint32_t flags)
{
    // With this flag the resting state stays as it was too, not just the two velocities.
    if (flags & QV_NET_APPLY_NO_VELOCITY) return;
    if (Get16(p) == QV_NET_RESTING) {
        b.angularVelocity = qvV3{};
        b.resting = 1;
    } else {
        b.angularVelocity = qvV3{Dq16(Get16(p), -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE),
                                 Dq16(Get16(p + 2), -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE),
                                 Dq16(Get16(p + 4), -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE)};
        b.resting = 0;
    }
    b.velocity = qvV3{Dq16(Get16(p + 6), -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE),
                      Dq16(Get16(p + 8), -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE),
                      Dq16(Get16(p + 10), -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE)};
}

// Clears as well as sets, so that going back to an older tick also removes a flag the body gained
// since.
void SetFlagBits(qvPhysicsObject& b, bool sinking, bool overlap)
{
    b.stopSinking = sinking ? 1 : 0;
    if (overlap) b.flags |= kOverlapBit;
    else b.flags &= ~kOverlapBit;
}

// Rotation (8 bytes) then three P30 words with their flag bits.
void ReadSinglePlacement(qvPhysicsObject& b, const uint8_t* p, uint32_t flags)
{
    // p points at the rotation, not at the start of the record: a full single record passes p +
    // 12, past its six velocity words, and a position-only record passes p itself.
    qvM34& m = Target(b, flags);
    UnpackRotation(p, m);
    // Bit 31 of the x word is stopSinking and bit 31 of the y word is the overlap bit; both are
    // masked off before dequantising. Bit 31 of z carries nothing.
    const uint32_t x = Get32(p + 8), y = Get32(p + 12), z = Get32(p + 16);
    m.P = qvV3{qv_Dequantise30(x & 0x7FFFFFFFu, QV_NET_P30_RANGE), qv_Dequantise30(y & 0x7FFFFFFFu, QV_NET_P30_RANGE),
               qv_Dequantise30(z & 0x7FFFFFFFu, QV_NET_P30_RANGE)};
    // start is kept equal to the physics matrix when the body itself is moved. A placement shown
    // only on the lump must not touch it.
    if (&m == &b.physicsMatrix) b.start = m;
    SetFlagBits(b, (x >> 31) != 0, (y >> 31) != 0);
}

// Writes the body and then its children depth first, each record straight after the last. Byte 1
// is the hierarchy index, 2 to 3 the flag bits, 4 to 23 the motion and 24 to 35 the position. A
// parent with two leaf children gives three records whose first bytes are 0x80, 0x40 and 0. On -1
// the buffer may hold part of the tree.
int WriteHierarchy(qvPhysicsObject* b, uint8_t* p, int room)
{
    if (room < QV_NET_HIERARCHY_SIZE) return -1;
    p[0] = 0;
    p[1] = b->hierarchyIndex;
    Put16(p + 2, uint16_t((b->stopSinking ? 1 : 0) | ((b->flags & kOverlapBit) ? 2 : 0)));
    uint8_t motion[20];
    WriteMotion(*b, motion);
    std::memcpy(p + 4, motion, 20);
    Put32(p + 24, uint32_t(Q31(b->physicsMatrix.P.x, QV_NET_P31_RANGE)));
    Put32(p + 28, uint32_t(Q31(b->physicsMatrix.P.y, QV_NET_P31_RANGE)));
    Put32(p + 32, uint32_t(Q31(b->physicsMatrix.P.z, QV_NET_P31_RANGE)));
    int used = QV_NET_HIERARCHY_SIZE;
    if (b->firstChild) p[0] |= kChildren;
    for (qvPhysicsObject* c = b->firstChild; c; c = c->nextSibling) {
        const int n = WriteHierarchy(c, p + used, room - used);
        if (n < 0) return -1;
        // Set by the parent after the call, because the child's own call starts by writing 0 to
        // this byte.
        if (c->nextSibling) p[used] |= kSibling;
        used += n;
    }
    return used;
}

// Measures a tree of records from the link bits alone, without a body. Each nested call checks
// that a whole record is left before it reads, so total never passes available and the subtraction
// cannot wrap.
int SizeOf(const uint8_t* p, size_t available, int depth)
{
    if (depth > kMaxDepth || available < size_t(QV_NET_HIERARCHY_SIZE)) return -1;
    if (!(p[0] & kChildren)) return QV_NET_HIERARCHY_SIZE;
    size_t total = QV_NET_HIERARCHY_SIZE;
    for (;;) {
        const int n = SizeOf(p + total, available - total, depth + 1);
        if (n < 0) return -1;
        // The bit belongs to the child just measured, so it is read before total moves past that
        // child.
        const bool more = (p[total] & kSibling) != 0;
        total += size_t(n);
        if (!more) break;
    }
    return int(total);
}

qvPhysicsObject* ChildWithIndex(qvPhysicsObject* b, uint8_t index)
{
    for (qvPhysicsObject* c = b ? b->firstChild : nullptr; c; c = c->nextSibling)
        if (c->hierarchyIndex == index) return c;
    return nullptr;
}

// Returns the bytes the tree of records takes, or -1. With a null body the records are still
// checked and stepped over, which is how a child the body no longer has is skipped without losing
// the place of its siblings. Bodies are set as the walk reaches them, so a -1 from a later record
// leaves the earlier ones already changed.
int ApplyHierarchy(const uint8_t* p, size_t available, qvPhysicsObject* b, uint32_t flags, int depth)
{
    if (depth > kMaxDepth || available < size_t(QV_NET_HIERARCHY_SIZE)) return -1;
    if (p[0] & kReserved) return -1;
    // Matters for the top record: children are looked up by this same index, so for them it agrees
    // already.
    if (b && p[1] != b->hierarchyIndex) return -1;
    if (b) {
        ReadVelocities(*b, p + 4, flags);
        qvM34& m = Target(*b, flags);
        UnpackRotation(p + 16, m);
        m.P = qvV3{qv_Dequantise31(int32_t(Get32(p + 24)), QV_NET_P31_RANGE),
                   qv_Dequantise31(int32_t(Get32(p + 28)), QV_NET_P31_RANGE),
                   qv_Dequantise31(int32_t(Get32(p + 32)), QV_NET_P31_RANGE)};
        if (&m == &b->physicsMatrix) b->start = m;
        const uint16_t bits = Get16(p + 2);
        SetFlagBits(*b, (bits & 1) != 0, (bits & 2) != 0);
    }
    size_t used = QV_NET_HIERARCHY_SIZE;
    if (!(p[0] & kChildren)) return int(used);
    for (;;) {
        if (available - used < size_t(QV_NET_HIERARCHY_SIZE)) return -1;
        const uint8_t* child = p + used;
        qvPhysicsObject* c = ChildWithIndex(b, child[1]);
        const int n = ApplyHierarchy(child, available - used, c, flags, depth + 1);
        if (n < 0) return -1;
        if (c && b) c->state = b->state;
        used += size_t(n);
        if (!(child[0] & kSibling)) break;
    }
    return int(used);
}

// A jointed child always takes the hierarchy record, even when it has no children of its own.
int HierarchySize(const qvPhysicsObject* b)
{
    // Must count the same records as WriteHierarchy, because slot sizes are worked out from this.
    int n = QV_NET_HIERARCHY_SIZE;
    for (const qvPhysicsObject* c = b->firstChild; c; c = c->nextSibling) n += HierarchySize(c);
    return n;
}

qvDynNetSlot* SlotAt(qvDynNetHistory* h, int index)
{
    // A negative index gives null, so the -1 of qv_DynNet_TickIndex can be passed in unchecked.
    if (!h || index < 0 || index >= QV_NET_TICKS) return nullptr;
    return reinterpret_cast<qvDynNetSlot*>(reinterpret_cast<uint8_t*>(h->words.data()) + size_t(index) * size_t(h->slotSize));
}

void ClearSlot(qvDynNetSlot* s) { *s = qvDynNetSlot{}; }

// Visits the top-level bodies with the recorded activity bit. Jointed children are not visited,
// since their state travels inside the record of the body they hang from.
template <class Fn>
void ForRecorded(qvDynWorld* world, Fn fn)
{
    for (QV::Lump* l = world ? world->firstLump : nullptr; l;) {
        qvPhysicsObject* body = qv_DynLump_Physics(l);
        // The link to the next lump is kept in the body, so the walk cannot go on past a lump
        // without one.
        if (!body) break;
        // Read before the call, so that fn may unlink the body it is given.
        QV::Lump* next = body->nextLump;
        if (body->activity & QV_NET_RECORDED) fn(body);
        l = next;
    }
}

} // namespace

// ---- Records --------------------------------------------------------------------------------------

bool qv_DynNet_IsSingle(const qvPhysicsObject* b)
{
    // The short form holds no hierarchy index or child links, so only a body that stands alone can
    // use it. A world joint of a kind other than 0 also forces the hierarchy form.
    return b && !b->parent && !b->firstChild && (!b->jointToWorld || b->jointToWorld->kind == 0);
}

int qv_DynNet_RecordSize(const qvPhysicsObject* b)
{
    if (!b) return 0;
    if (qv_DynNet_IsSingle(b)) return QV_NET_SINGLE_SIZE;
    return HierarchySize(b);
}

int qv_DynNet_WriteState(qvPhysicsObject* b, uint8_t* p, int room, uint8_t& slotFlags)
{
    if (!b || !p) return -1;
    if (qv_DynNet_IsSingle(b)) {
        if (room < QV_NET_SINGLE_SIZE) return -1;
        // The bit is added and never cleared here, so the caller must pass flags that start
        // without it. The bytes do not tell the two forms apart; the reader depends on this bit.
        slotFlags |= QV_NET_SLOT_SINGLE;
        WriteMotion(*b, p);
        const qvV3& at = b->physicsMatrix.P;
        Put32(p + 20, Q30(at.x, QV_NET_P30_RANGE) | (b->stopSinking ? 0x80000000u : 0u));
        Put32(p + 24, Q30(at.y, QV_NET_P30_RANGE) | ((b->flags & kOverlapBit) ? 0x80000000u : 0u));
        Put32(p + 28, Q30(at.z, QV_NET_P30_RANGE));
        return QV_NET_SINGLE_SIZE;
    }
    return WriteHierarchy(b, p, room);
}

int qv_DynNet_GetBufferSize(const uint8_t* p, size_t available, uint8_t slotFlags)
{
    if (!p) return -1;
    const bool position = (slotFlags & QV_NET_SLOT_MODE) == QV_NET_MODE_POSITION;
    if (slotFlags & QV_NET_SLOT_SINGLE) {
        const int n = position ? QV_NET_POSITION_SIZE : QV_NET_SINGLE_SIZE;
        return available >= size_t(n) ? n : -1;
    }
    if (position) return -1; // no position-only form of a hierarchy
    return SizeOf(p, available, 0);
}

// Applies one record and returns its size, or -1 for a short or malformed one. A null body makes
// it a pure size check.
int qv_DynNet_BufferToHierarchy(const uint8_t* p, size_t available, qvPhysicsObject* b, uint32_t flags,
                                uint8_t slotFlags)
{
    if (!p) return -1;
    const bool position = (slotFlags & QV_NET_SLOT_MODE) == QV_NET_MODE_POSITION;
    if (slotFlags & QV_NET_SLOT_SINGLE) {
        if (position) {
            if (available < size_t(QV_NET_POSITION_SIZE)) return -1;
            if (b) ReadSinglePlacement(*b, p, flags);
            return QV_NET_POSITION_SIZE;
        }
        if (available < size_t(QV_NET_SINGLE_SIZE)) return -1;
        if (b) {
            ReadVelocities(*b, p, flags);
            ReadSinglePlacement(*b, p + 12, flags);
        }
        return QV_NET_SINGLE_SIZE;
    }
    if (position) return -1;
    return ApplyHierarchy(p, available, b, flags, 0);
}

// ---- Tick table -----------------------------------------------------------------------------------

void qv_DynNet_ResetTicks() { T().Reset(); }

int qv_DynNet_TickIndex(int32_t time)
{
    for (int i = 0; i < QV_NET_TICKS; ++i)
        if (T().t[i] == time) return i;
    return -1;
}

// A time already in the table keeps its index and k does not move, so recording a tick again uses
// the same slots. A new time replaces the oldest entry; the bodies' slots at that index still hold
// their old time until they are stored.
int qv_DynNet_AddTick(int32_t time)
{
    const int i = qv_DynNet_TickIndex(time);
    if (i >= 0) return i;
    Ticks& t = T();
    t.k = (t.k + 1) % QV_NET_TICKS;
    t.t[t.k] = time;
    return t.k;
}

int qv_DynNet_CurrentTick() { return T().k; }
int32_t qv_DynNet_TickTime(int index) { return index >= 0 && index < QV_NET_TICKS ? T().t[index] : -1; }

// ---- History --------------------------------------------------------------------------------------

int qv_DynNet_SlotSize(const qvPhysicsObject* b)
{
    if (!b) return 0;
    // Once set, the size holds even if children join later, because slot offsets in an existing
    // history depend on it.
    if (b->netSlotSize) return int(b->netSlotSize);
    const int extra = (b->flags & QV_NET_CARRIES_CONTROLS) ? QV_NET_SLOT_HEADER + QV_NET_CONTROL_RECORD : QV_NET_SLOT_HEADER;
    // Rounds up to a multiple of 4: 45 bytes become 48.
    return (qv_DynNet_RecordSize(b) + extra + 3) & ~3;
}

int qv_DynNet_AllocateHistory(qvPhysicsObject* b)
{
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (b->netHistory) return 0;
    if (!b->netSlotSize) b->netSlotSize = uint32_t(qv_DynNet_SlotSize(b));
    auto* h = new (std::nothrow) qvDynNetHistory;
    if (!h) return qv_Fail(QV_ERR_NO_MEMORY);
    h->slotSize = int(b->netSlotSize);
    h->words.assign(size_t(h->slotSize) / 4 * QV_NET_TICKS, 0);
    b->netHistory = h;
    // The zeroed words are not empty slots yet, since a time of 0 would pass the test for -1 in
    // FindSlot. Each slot is given the defaults of qvDynNetSlot.
    qv_DynNet_ClearHistory(b);
    return 0;
}

void qv_DynNet_FreeHistory(qvPhysicsObject* b)
{
    if (!b) return;
    delete b->netHistory;
    b->netHistory = nullptr;
}

void qv_DynNet_SetSlotSize(int bytes, qvPhysicsObject* b)
{
    if (!b || bytes < QV_NET_SLOT_HEADER) return;
    const uint32_t size = uint32_t(bytes + 3) & ~3u;
    // Slots of another size cannot be read from the old storage, so the recorded ticks are
    // dropped. The next StoreState allocates again with the new size.
    if (b->netHistory && b->netHistory->slotSize != int(size)) qv_DynNet_FreeHistory(b);
    b->netSlotSize = size;
}

void qv_DynNet_ClearHistory(qvPhysicsObject* b)
{
    for (int i = 0; b && b->netHistory && i < QV_NET_TICKS; ++i) ClearSlot(SlotAt(b->netHistory, i));
}

qvDynNetSlot* qv_DynNet_Slot(qvPhysicsObject* b, int index) { return b ? SlotAt(b->netHistory, index) : nullptr; }

qvDynNetSlot* qv_DynNet_FindSlot(qvPhysicsObject* b, int32_t time, int32_t now)
{
    if (!b || !b->netHistory) return nullptr;
    // Time 0 asks for the oldest slot in use. Slots 100000 ms or more ahead of now are passed
    // over, and the sum is made in 64 bits so that a large now does not overflow.
    if (time == 0) {
        qvDynNetSlot* best = nullptr;
        for (int i = 0; i < QV_NET_TICKS; ++i) {
            qvDynNetSlot* s = SlotAt(b->netHistory, i);
            if (s->time == -1 || int64_t(s->time) >= int64_t(now) + 100000) continue;
            if (!best || s->time < best->time) best = s;
        }
        return best;
    }
    // The table only gives the index. The slot may still hold an earlier tick there, if this body
    // was not stored for the new one, so its own time decides.
    qvDynNetSlot* s = SlotAt(b->netHistory, qv_DynNet_TickIndex(time));
    return s && s->time == time ? s : nullptr;
}

namespace {

qvDynNetControlHooks g_controls;

bool CarriesControls(const qvPhysicsObject* b) { return (b->flags & QV_NET_CARRIES_CONTROLS) != 0; }

// Bits at an absolute position, least significant first, bounded by the buffer's size.
struct BitOut {
    uint8_t* data;
    size_t capacity; // bytes
    size_t at = 0;   // bits
    bool failed = false;
    void Put(uint32_t v, int n)
    {
        // A value that does not fit writes nothing and sets failed, which stays set, so a caller
        // can make several writes and test once.
        if (at + size_t(n) > capacity * 8) {
            failed = true;
            return;
        }
        for (int i = 0; i < n; ++i, ++at) {
            const uint8_t m = uint8_t(1u << (at & 7));
            if ((v >> i) & 1u) data[at >> 3] |= m;
            else data[at >> 3] &= uint8_t(~m);
        }
    }
};

struct BitIn {
    const uint8_t* data;
    size_t size; // bytes
    size_t at = 0;
    bool failed = false;
    size_t Left() const { return size * 8 - at; }
    uint32_t Get(int n)
    {
        // A short read uses up the rest and returns 0, so loops on Left() end and failed can be
        // tested after several reads.
        if (Left() < size_t(n)) {
            failed = true;
            at = size * 8;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at) v |= uint32_t((data[at >> 3] >> (at & 7)) & 1u) << i;
        return v;
    }
};

// The bits of a stream from a position, copied to the start of a buffer of their own.
std::vector<uint8_t> AlignedFrom(const BitIn& in)
{
    // Works on a copy, so the caller's position does not move; UnpackStates advances it by the
    // number of bits the decoder says it used. The last byte is filled up with zero bits.
    BitIn copy = in;
    std::vector<uint8_t> out((copy.Left() + 7) / 8, 0);
    for (size_t i = 0; copy.Left() > 0; ++i) {
        const int n = int(std::min<size_t>(8, copy.Left()));
        out[i] = uint8_t(copy.Get(n));
    }
    return out;
}

} // namespace

void qv_DynNet_SetControlHooks(const qvDynNetControlHooks* hooks) { g_controls = hooks ? *hooks : qvDynNetControlHooks{}; }

// The control record is the last part of the slot, so its place does not depend on how long the
// state before it is. The slot must come from this body's history, whose slot size is used here. A
// null slot gives null, which UnpackStates relies on.
uint8_t* qv_DynNet_ControlRecord(qvPhysicsObject* b, qvDynNetSlot* slot)
{
    if (!b || !slot || !b->netHistory || !CarriesControls(b)) return nullptr;
    if (b->netHistory->slotSize < QV_NET_SLOT_HEADER + QV_NET_CONTROL_RECORD) return nullptr;
    return reinterpret_cast<uint8_t*>(slot) + b->netHistory->slotSize - QV_NET_CONTROL_RECORD;
}

void qv_DynNet_StoreState(int index, int32_t time, qvPhysicsObject* b)
{
    if (!b || (!b->netHistory && qv_DynNet_AllocateHistory(b) != 0)) return;
    qvDynNetSlot* s = SlotAt(b->netHistory, index);
    if (!s) return;
    bool fresh = true;
    if (s->time == time) {
        // 0x8 marks a slot made ahead by SlotForTick, and storing a real state ends that. 0x1
        // means inputs were received and 0x2 that own inputs were recorded; with either one set
        // the write hook is told the record is not fresh.
        s->state &= uint8_t(~0x8);
        fresh = (s->state & 0x3) == 0;
    } else {
        const uint8_t locked = s->state & 0x4;
        ClearSlot(s);
        s->state = locked;
    }
    if (s->state & 0x4) return; // locked: never overwritten here
    std::lock_guard<std::mutex> guard(HistoryLock());
    s->time = time;
    s->recordFlags = 0;
    // The state may not run into the control record at the end of the slot. A state that does not
    // fit gets length 0, which BufferToHierarchy refuses when the slot is applied.
    int room = b->netHistory->slotSize - QV_NET_SLOT_HEADER;
    if (CarriesControls(b)) room -= QV_NET_CONTROL_RECORD;
    const int n = qv_DynNet_WriteState(b, s->Data(), room, s->recordFlags);
    s->length = uint16_t(n < 0 ? 0 : n);
    // A car's control record: the inputs only while none were received or recorded for the tick.
    if (uint8_t* record = qv_DynNet_ControlRecord(b, s); record && g_controls.write) g_controls.write(b->lump, record, fresh);
}

int qv_DynNet_ApplySlot(int32_t time, int index, qvPhysicsObject* b)
{
    if (!b || !b->netHistory || !(b->activity & QV_NET_RECORDED)) return 0;
    qvDynNetSlot* s = SlotAt(b->netHistory, index);
    if (!s || s->time != time) return 0;
    qv_DynNet_BufferToHierarchy(s->Data(), s->length, b, QV_NET_APPLY, s->recordFlags);
    if (const uint8_t* record = qv_DynNet_ControlRecord(b, s); record && g_controls.apply) g_controls.apply(b->lump, record);
    return 1;
}

qvDynNetSlot* qv_DynNet_SlotForTick(qvPhysicsObject* b, int32_t time, int32_t now)
{
    if (!b || (!b->netHistory && qv_DynNet_AllocateHistory(b) != 0)) return nullptr;
    // Guesses the index AddTick will give this time, counting 40 ms ticks from the newest: with
    // time 1080, now 1000 and current index 3 it is 2 + 3 = 5. If ticks arrive in step, StoreState
    // later finds the same time in that slot and keeps the inputs received for it.
    int index = int((int64_t(time) - now) / 40 + qv_DynNet_CurrentTick()) % QV_NET_TICKS;
    // The remainder keeps the sign of the dividend, so a time far enough back gives a negative
    // index.
    if (index < 0) index += QV_NET_TICKS;
    qvDynNetSlot* s = SlotAt(b->netHistory, index);
    ClearSlot(s);
    s->time = time;
    s->state = 0x8;
    s->sendMark = 0;
    return s;
}

// Stores the current state and applies it straight back, which leaves the body with the rounded
// values of the record, the same ones a later ApplyTick would give it.
void qv_DynNet_ReRecordLatest(qvPhysicsObject* b)
{
    const int k = qv_DynNet_CurrentTick();
    const int32_t t = qv_DynNet_TickTime(k);
    if (!b || t < 0) return;
    qv_DynNet_StoreState(k, t, b);
    qv_DynNet_ApplySlot(t, k, b);
}

void qv_DynNet_RecordOwnInputs(int32_t time, qvDynWorld* world)
{
    ForRecorded(world, [&](qvPhysicsObject* b) {
        if (!(b->flags & QV_NET_LOCAL_CONTROL)) return;
        qvDynNetSlot* s = qv_DynNet_FindSlot(b, time, time);
        // Bit 0x2 lets own inputs be recorded once per tick; a second call must not replace what
        // was recorded first.
        if (!s || (s->state & 0x2)) return;
        {
            std::lock_guard<std::mutex> guard(HistoryLock());
            if (uint8_t* record = qv_DynNet_ControlRecord(b, s); record && g_controls.recordOwn)
                g_controls.recordOwn(b->lump, record);
        }
        s->state |= 0x2;
        b->confirmedTime = std::max(b->confirmedTime, time);
    });
}

namespace {

// Plain pointers that are not owned: an object or source has to be removed from here before it is
// destroyed.
struct NetHolders {
    std::vector<qvDynNetRecordedObject*> objects;
    std::vector<qvDynNetStateSource*> sources;
};

NetHolders& Holders()
{
    static NetHolders holders;
    return holders;
}

template <typename T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Begin and apply walk copies: a holder may leave the lists from its own call.
template <typename T, typename Fn>
void ForEachHolder(const std::vector<T*>& list, Fn fn)
{
    // Each item is looked up in the live list again before its call, so one removed by an earlier
    // call in the same walk is skipped. One added during the walk waits for the next.
    const std::vector<T*> copy = list;
    for (T* item : copy)
        if (std::find(list.begin(), list.end(), item) != list.end()) fn(item);
}

} // namespace

void qv_DynNet_AddRecordedObject(qvDynNetRecordedObject* object) { AddOnce(Holders().objects, object); }
void qv_DynNet_RemoveRecordedObject(qvDynNetRecordedObject* object) { RemoveFrom(Holders().objects, object); }
void qv_DynNet_AddStateSource(qvDynNetStateSource* source) { AddOnce(Holders().sources, source); }
void qv_DynNet_RemoveStateSource(qvDynNetStateSource* source) { RemoveFrom(Holders().sources, source); }
bool qv_DynNet_HasStateSources() { return !Holders().sources.empty(); }

void qv_DynNet_ClearRecordedObjectsAndSources()
{
    Holders().objects.clear();
    Holders().sources.clear();
}

void qv_DynNet_RecordTick(int32_t time, qvDynWorld* world)
{
    // The objects and sources are called before the time enters the tick table, so inside
    // BeginTick the newest tick is still the previous one.
    ForEachHolder(Holders().objects, [&](qvDynNetRecordedObject* o) { o->BeginTick(time); });
    ForEachHolder(Holders().sources, [&](qvDynNetStateSource* s) { s->BeginTick(time); });
    const int index = qv_DynNet_AddTick(time);
    ForRecorded(world, [&](qvPhysicsObject* body) { qv_DynNet_StoreState(index, time, body); });
}

// Returns 0, with nothing called, for a time no longer in the table. A result of 1 says the tick
// is known, not that each body had a slot for it.
int qv_DynNet_ApplyTick(int32_t time, qvDynWorld* world)
{
    const int index = qv_DynNet_TickIndex(time);
    if (index < 0) return 0;
    ForEachHolder(Holders().objects, [&](qvDynNetRecordedObject* o) { o->ApplyTick(time); });
    ForEachHolder(Holders().sources, [&](qvDynNetStateSource* s) { s->ApplyTick(time); });
    ForRecorded(world, [&](qvPhysicsObject* body) { qv_DynNet_ApplySlot(time, index, body); });
    return 1;
}

// FNV-1, which multiplies before the exclusive or. Members compare these values, so the order of
// the two steps is part of the exchange. No bytes give the starting value 2166136261.
uint32_t qv_DynNet_Fnv1(const uint8_t* data, size_t length)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        h *= 16777619u;
        h ^= data[i];
    }
    return h;
}

// Covers the state bytes alone. The control record and the flags of the slot do not change it.
uint32_t qv_DynNet_SlotHash(const qvDynNetSlot* s) { return s ? qv_DynNet_Fnv1(s->Data(), s->length) : 0; }

// ---- Broken objects ----------------------------------------------------------------------------------

namespace {

// A ring in which read == write means empty, so one entry always stays unused and it holds at most
// QV_NET_BROKEN_RING - 1 lumps.
struct BrokenRing {
    struct Entry {
        QV::Lump* lump = nullptr;
        int32_t time = 0;
    } entries[QV_NET_BROKEN_RING];
    int read = 0, write = 0;
};

BrokenRing& Broken()
{
    static BrokenRing ring;
    return ring;
}

} // namespace

void qv_DynNet_RecordBrokenState(QV::Lump* lump, const qvDynNetSlot* slot)
{
    BrokenRing& r = Broken();
    const int32_t time = slot ? slot->time : -1;
    qv_ScriptLog_Printf("Broken %s, ldt=%u statetime=%d", lump && lump->name ? lump->name : "(unnamed)", qv_Dyn_GetTimeMs(),
                        time);
    const int next = (r.write + 1) % QV_NET_BROKEN_RING;
    if (next == r.read) r.read = (r.read + 1) % QV_NET_BROKEN_RING; // full: the oldest goes
    r.entries[r.write] = {lump, time};
    r.write = next;
}

void qv_DynNet_ClearBrokenRing()
{
    Broken().read = 0;
    Broken().write = 0;
}

int qv_DynNet_BrokenCount()
{
    const BrokenRing& r = Broken();
    // The size is added first because write may have wrapped behind read: read at the last entry
    // and write at 1 gives 2.
    return (r.write - r.read + QV_NET_BROKEN_RING) % QV_NET_BROKEN_RING;
}

QV::Lump* qv_DynNet_TakeBroken(int32_t* time)
{
    BrokenRing& r = Broken();
    if (r.read == r.write) return nullptr;
    const auto e = r.entries[r.read];
    r.read = (r.read + 1) % QV_NET_BROKEN_RING;
    if (time) *time = e.time;
    return e.lump;
}

// ---- Confirmed time and hash blocks -----------------------------------------------------------------

namespace {

// The earliest tick whose inputs changed after the fact, INT32_MAX for none. Hash blocks are
// written for a time no later than this and compared only for earlier times, since states from
// here on may not match their inputs yet.
int32_t g_earliestChange = INT32_MAX;

// Ids travel as 5 bits, so only the low 5 bits of netId are compared: 33 and 1 are the same id
// here. The first match in list order wins.
QV::Lump* LumpWithId(qvDynWorld* world, uint32_t id)
{
    QV::Lump* found = nullptr;
    ForRecorded(world, [&](qvPhysicsObject* b) {
        if (!found && (b->netId & 31u) == id) found = b->lump;
    });
    return found;
}

} // namespace

void qv_DynNet_SetEarliestChange(int32_t time) { g_earliestChange = time; }
void qv_DynNet_LowerEarliestChange(int32_t time) { g_earliestChange = std::min(g_earliestChange, time); }
int32_t qv_DynNet_EarliestChange() { return g_earliestChange; }

// The newest time for which all inputs that count are in. State sources decide alone when there
// are some. Otherwise it is the smallest confirmed time among recorded bodies less than 500 ms
// behind now: with now 2000 and bodies at 1960, 1800 and 1200 it is 1800, so a body that has gone
// silent does not hold the others back.
int32_t qv_DynNet_ConfirmedTime(qvDynWorld* world, int32_t now)
{
    int32_t t = now;
    if (!Holders().sources.empty()) {
        for (qvDynNetStateSource* s : Holders().sources) t = std::min(t, s->LatestTime());
        return t;
    }
    ForRecorded(world, [&](qvPhysicsObject* b) {
        if (int64_t(now) - b->confirmedTime < 500 && b->confirmedTime < t) t = b->confirmedTime;
    });
    return t;
}

// Layout: 32 bits of time, one hash per recorded object at its own width, then 5 bits of id and 11
// of hash per body. The object hashes carry no labels, so members must have the same objects in
// the same order. All is gathered before the size check, so out is untouched when the block does
// not fit.
int qv_DynNet_WriteHashBlock(qvDynWorld* world, int32_t now, uint8_t* out, size_t capacity)
{
    int32_t t = qv_DynNet_ConfirmedTime(world, now);
    if (t == 0 || t == INT32_MAX) return 0;
    t = std::min(t, g_earliestChange);
    if (t == 0) return 0;
    std::vector<std::pair<int, uint32_t>> objectHashes;
    size_t objectBits = 0;
    for (qvDynNetRecordedObject* o : Holders().objects) {
        const int width = std::clamp(o->HashWidth(), 0, 32);
        const uint32_t h = o->HashAt(t);
        if (h == 0) qv_ScriptLog_Printf("Zero hash found");
        // The test for 32 is needed because shifting a 32-bit value by 32 is undefined.
        objectHashes.emplace_back(width, width < 32 ? h & ((1u << width) - 1) : h);
        objectBits += size_t(width);
    }
    const bool sources = !Holders().sources.empty();
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    ForRecorded(world, [&](qvPhysicsObject* b) {
        if (b->netId == 0) return;
        // Without state sources, a body driven elsewhere is left out until its inputs are
        // confirmed up to t, as its recorded state may still rest on assumed ones.
        if (!sources && !(b->flags & QV_NET_LOCAL_CONTROL) && b->confirmedTime < t) return;
        const qvDynNetSlot* slot = qv_DynNet_FindSlot(b, t, now);
        if (!slot || (slot->recordFlags & 0x8)) return;
        entries.emplace_back(b->netId & 31u, qv_DynNet_SlotHash(slot) & 0x7FFu);
    });
    // Whole bytes, rounded up: one 8-bit object hash and one body make 32 + 8 + 16 = 56 bits, so 7
    // bytes.
    const size_t bytes = (32 + objectBits + 16 * entries.size() + 7) / 8;
    if (!out || capacity < bytes) return -1;
    std::memset(out, 0, bytes);
    int bit = 0;
    uint8_t* p = qv_BitPack_Write(out, 32, uint32_t(t), bit);
    for (const auto& [width, hash] : objectHashes)
        if (width > 0) p = qv_BitPack_Write(p, width, hash, bit);
    for (const auto& [id, hash] : entries) {
        p = qv_BitPack_Write(p, 5, id, bit);
        p = qv_BitPack_Write(p, 11, hash, bit);
    }
    return int(bytes);
}

int qv_DynNet_ReadHashBlock(qvDynWorld* world, int32_t now, const uint8_t* data, size_t size, const char* member,
                            int memberIndex)
{
    if (!data || size < 4) return -1;
    int bit = 0;
    uint32_t raw = 0;
    const uint8_t* p = qv_BitPack_Read(data, raw, bit, 32);
    const int32_t t = int32_t(raw);
    // A block for a time this member has not confirmed, or from the earliest change on, is not
    // compared; the result is 0, neither an error nor a match.
    if (!(t < g_earliestChange && t <= qv_DynNet_ConfirmedTime(world, now))) return 0;
    size_t used = 32; // bits
    for (qvDynNetRecordedObject* o : std::vector<qvDynNetRecordedObject*>(Holders().objects)) {
        const int width = std::clamp(o->HashWidth(), 0, 32);
        // The bit reader is given no size, so the room is checked here before each read.
        if (size * 8 - used < size_t(width)) return -1;
        uint32_t theirs = 0;
        if (width > 0) p = qv_BitPack_Read(p, theirs, bit, width);
        used += size_t(width);
        const uint32_t mine = o->HashAt(t);
        const uint32_t low = width < 32 ? mine & ((1u << width) - 1) : mine;
        // An own hash of 0 counts as having nothing to compare, so it raises no mismatch.
        if (mine != 0 && low != theirs) o->OnMismatch(memberIndex, t);
    }
    // 16 bits an entry; a last partial byte is padding.
    for (; size * 8 - used >= 16; used += 16) {
        uint32_t id = 0, hash = 0;
        p = qv_BitPack_Read(p, id, bit, 5);
        p = qv_BitPack_Read(p, hash, bit, 11);
        QV::Lump* lump = LumpWithId(world, id);
        qvPhysicsObject* body = qv_DynLump_Physics(lump);
        // Both fields of the entry have been read by now, so skipping an unknown body leaves the
        // next entry in place.
        if (!body) continue;
        const qvDynNetSlot* slot = qv_DynNet_FindSlot(body, t, now);
        if (!slot) {
            qv_ScriptLog_Printf("No state %s st=%d dt=%d", member ? member : "(member)", t, now);
            continue;
        }
        if ((qv_DynNet_SlotHash(slot) & 0x7FFu) != hash) qv_DynNet_RecordBrokenState(lump, slot);
    }
    return 1;
}

void qv_DynNet_FillHooks(qvDynNetHooks& hooks)
{
    hooks.storeStates = [](uint32_t ms) { qv_DynNet_RecordTick(int32_t(ms), qv_DynWorld_Default()); };
    hooks.applyStates = [](uint32_t ms) { return qv_DynNet_ApplyTick(int32_t(ms), qv_DynWorld_Default()) != 0; };
    hooks.recordOwnInputs = [](uint32_t ms) { qv_DynNet_RecordOwnInputs(int32_t(ms), qv_DynWorld_Default()); };
    hooks.newestTime = [](uint32_t& ms) {
        const int32_t t = qv_DynNet_TickTime(qv_DynNet_CurrentTick());
        // The table holds -1 at this index until the first tick is recorded.
        if (t < 0) return false;
        ms = uint32_t(t);
        return true;
    };
}

// ---- State streams ---------------------------------------------------------------------------------

namespace {

// The tick length in ms. SlotForTick counts with the same 40, and the two have to agree for
// received inputs to land in the right slots.
constexpr int32_t kTick = 40;
constexpr int kStreamSlots = 50; // the most slots one received block reaches

// The slot holding exactly the time (a time of 0 is a tick like any other here).
qvDynNetSlot* ExactSlot(qvPhysicsObject* b, int32_t time)
{
    qvDynNetSlot* s = b->netHistory ? SlotAt(b->netHistory, qv_DynNet_TickIndex(time)) : nullptr;
    return s && s->time == time ? s : nullptr;
}

bool OwnerHears(const qvPhysicsObject* b, const qvDynNetDestination& d)
{
    // netOwner counts from 1, with 0 for no owner. For netOwner 3 and destination member 1 the
    // test is bit 1 of interest[2].
    const int owner = int(b->netOwner) - 1;
    if (owner < 0 || owner >= d.members || !d.interest) return false;
    return d.member >= 0 && d.member < 32 && (d.interest[owner] >> d.member) & 1u;
}

// The control records' inputs (not to the car's owner), then the attached-record section: no
// attached records are kept here, so the section is its closing 0 bit.
bool PackStates(qvPhysicsObject* b, qvDynNetSlot* const* slots, int n, bool own, BitOut& out)
{
    if (!own && g_controls.encode) {
        std::vector<const uint8_t*> records(size_t(n), nullptr);
        for (int i = 0; i < n; ++i) records[size_t(i)] = qv_DynNet_ControlRecord(b, slots[i]);
        // The encoder needs a record for each tick, so one missing record refuses the whole block.
        if (std::find(records.begin(), records.end(), nullptr) != records.end()) return false;
        std::vector<uint8_t> bits(64 + size_t(n) * 8, 0);
        const int used = g_controls.encode(records.data(), n, bits.data(), bits.size());
        if (used < 0) return false;
        // Copied bit by bit because the stream is seldom at a byte boundary here. The encoder
        // returns a count of bits, not bytes.
        for (int i = 0; i < used; ++i) out.Put((bits[size_t(i) >> 3] >> (i & 7)) & 1u, 1);
    }
    out.Put(0, 1);
    return !out.failed;
}

// One body's block: 5 bits of id, 4 of age in ticks behind a, then the packed inputs. A plain
// block covers 8 ticks and leaves its count out; a resend block starts with 5 zero bits and adds a
// 4-bit count. The owner gets the header without inputs, since it made them itself.
void WriteBlock(qvPhysicsObject* b, int32_t a, int32_t sendTime, const qvDynNetDestination& d, BitOut& out)
{
    if (!CarriesControls(b) || !b->netHistory) return;
    const bool own = int(b->netOwner) == d.member + 1;
    int32_t start = d.lastSent, end = sendTime;
    if (!own) {
        const qvDynNetSlot* from = ExactSlot(b, start);
        // The slot of the last stream's tick remembers the last input tick sent with it, so this
        // block goes on from the tick after. Without a mark it starts at the oldest slot held.
        if (from && from->sendMark) {
            start = from->sendMark + kTick;
        } else {
            const qvDynNetSlot* oldest = qv_DynNet_FindSlot(b, 0, a);
            if (!oldest) return;
            start = oldest->time;
        }
        end = std::min(sendTime, b->confirmedTime);
    }
    // With end 1000 a plain block covers 720 to 1000, repeating ticks already sent. If the
    // receiver still needs 600, the block becomes a resend from 600 with count 10; it never
    // reaches back more than 15 ticks, the most 4 bits can say.
    int32_t first = end - 7 * kTick;
    bool resend = false;
    if (start < first) {
        resend = true;
        first = std::max(start, end - 15 * kTick);
    }
    std::vector<qvDynNetSlot*> slots;
    for (int32_t t = first; t <= end; t += kTick) {
        qvDynNetSlot* s = ExactSlot(b, t);
        if (!s) { // a gap: the block starts after it
            resend = true;
            slots.clear();
            first = t + kTick;
            continue;
        }
        slots.push_back(s);
    }
    qvDynNetSlot* atA = ExactSlot(b, a);
    if (first > end) {
        // Nothing to send. The mark is the tick before first, so the next block, which adds one
        // tick to it, starts at first.
        if (atA) atA->sendMark = first - kTick;
        return;
    }
    const int32_t age = (a - end) / kTick, count = (end - first) / kTick;
    // Age and count each travel in 4 bits, so a block that needs 16 or more is not written.
    if (a < end || age >= 16 || count >= 16) return;
    if (!own && atA) atA->sendMark = end;
    const size_t began = out.at;
    if (resend) out.Put(0, 5);
    out.Put(b->netId & 31u, 5);
    out.Put(uint32_t(age), 4);
    if (resend) out.Put(uint32_t(count), 4);
    bool packed = false;
    {
        std::lock_guard<std::mutex> guard(HistoryLock());
        packed = PackStates(b, slots.data(), int(slots.size()), own, out);
    }
    // When the inputs cannot be packed, the header already written is taken back and the stream
    // goes on as if this body had no block. After an overflow the position does not matter, as
    // WriteStream returns -1.
    if (!packed && !out.failed) out.at = began;
}

// The received inputs of count + 1 ticks into their slots' control records (scratch records for
// ticks without a slot), the later slots without inputs given the last ones, then the attached
// section. False for a truncated block or attached records.
bool UnpackStates(qvPhysicsObject* b, int32_t start, int count, qvDynNetSlot* const* slots, int n, BitIn& in)
{
    // A locally controlled body is sent no inputs, so none may be read. This has to match the
    // owner test in WriteBlock, or the bits after the header would be misread.
    if (!(b->flags & QV_NET_LOCAL_CONTROL) && g_controls.decode) {
        const int ticks = count + 1;
        std::vector<std::vector<uint8_t>> scratch(static_cast<size_t>(ticks));
        std::vector<uint8_t*> records(size_t(ticks), nullptr);
        for (int i = 0; i < ticks; ++i) {
            qvDynNetSlot* s = i < n ? slots[i] : nullptr;
            if (s) s->state |= 0x1;
            records[size_t(i)] = qv_DynNet_ControlRecord(b, s);
            // The decoder wants a place for each tick, so a tick without a slot decodes into a
            // scratch record that is then dropped.
            if (!records[size_t(i)]) {
                scratch[size_t(i)].assign(QV_NET_CONTROL_RECORD, 0);
                records[size_t(i)] = scratch[size_t(i)].data();
            }
        }
        b->confirmedTime = std::max(b->confirmedTime, start + count * kTick);
        const std::vector<uint8_t> bits = AlignedFrom(in);
        // Starts at ticks, which stands for no change. If the decoder reports index 3 for a block
        // starting at 720, the earliest change is lowered to 720 + 3 * 40 = 840.
        int changedAt = ticks;
        const int used = g_controls.decode(records.data(), ticks, bits.data(), bits.size(), &changedAt);
        if (used < 0 || size_t(used) > in.Left()) return false;
        in.at += size_t(used);
        if (changedAt < ticks) qv_DynNet_LowerEarliestChange(start + changedAt * kTick);
        const uint8_t* last = records[size_t(ticks - 1)];
        // Slots past the block, up to now, carry the last received input forward: bytes 20 to 23
        // and bits 2 to 5 of byte 28. The rest of each record stays, and slots with inputs of
        // their own are passed over.
        for (int i = ticks; i < n; ++i) {
            uint8_t* r = slots[i] ? qv_DynNet_ControlRecord(b, slots[i]) : nullptr;
            if (!r || (slots[i]->state & 0x1)) continue;
            std::memcpy(r + 20, last + 20, 4);
            r[28] = uint8_t((r[28] & ~0x3C) | (last[28] & 0x3C));
        }
    }
    // Attached records: a 1 bit would start a group that only an attached-record reader can read.
    return in.Get(1) == 0 && !in.failed;
}

} // namespace

int qv_DynNet_WriteStream(qvDynWorld* world, int32_t a, int32_t b, qvDynNetDestination& destination, uint8_t* out,
                          size_t capacity)
{
    if (!out && capacity) return -1;
    BitOut bits{out, capacity};
    ForRecorded(world, [&](qvPhysicsObject* body) {
        if (!bits.failed && OwnerHears(body, destination)) WriteBlock(body, a, b, destination, bits);
    });
    if (bits.failed) return -1;
    // Zero bits fill the last byte. There are at most 7 of them, which is why ReadStream stops
    // once no more than 7 bits are left.
    if (bits.at & 7) bits.Put(0, int(8 - (bits.at & 7)));
    // Reached only when the whole stream fitted; after a failure the next stream still starts from
    // the earlier tick.
    destination.lastSent = a;
    return int(bits.at / 8);
}

int qv_DynNet_ReadStream(qvDynWorld* world, int32_t r, int32_t now, const uint8_t* data, size_t size)
{
    if (!data && size) return -1;
    BitIn in{data, size};
    while (in.Left() > 7) {
        uint32_t id = in.Get(5);
        const bool resend = id == 0;
        // No block is sent for a real id of 0, so a leading 0 can announce a resend block, whose
        // id and count follow. Without it the count is 7, the 8 ticks of a plain block.
        if (resend) id = in.Get(5);
        qvPhysicsObject* body = qv_DynLump_Physics(LumpWithId(world, id));
        if (in.failed || id == 0 || !body) return -1;
        const int32_t age = int32_t(in.Get(4));
        const int count = resend ? int(in.Get(4)) : 7;
        if (in.failed) return -1;
        // The sender's times: a block reaching outside the clock's range is refused.
        const int64_t end64 = int64_t(r) - int64_t(age) * kTick, start64 = end64 - int64_t(count) * kTick;
        // The room left above end64 lets the loop below step t up to kStreamSlots times without
        // overflowing.
        if (start64 < INT32_MIN || end64 > int64_t(INT32_MAX) - int64_t(kStreamSlots) * kTick) return -1;
        const int32_t end = int32_t(end64), start = int32_t(start64);
        std::vector<qvDynNetSlot*> slots;
        // Runs on past the block to now, so that UnpackStates can carry the last input into ticks
        // already simulated.
        for (int32_t t = start; (t <= end || t <= now) && int(slots.size()) < kStreamSlots; t += kTick) {
            qvDynNetSlot* s = ExactSlot(body, t);
            // A tick still to come gets a slot made ahead for its inputs. A past tick without one
            // stays null, since its state was not recorded or has been overwritten.
            if (!s && t > now) s = qv_DynNet_SlotForTick(body, t, now);
            slots.push_back(s);
        }
        if (!UnpackStates(body, start, count, slots.data(), int(slots.size()), in)) return -1;
        // Repeated here because UnpackStates raises the confirmed time only when it decodes
        // inputs, and a locally controlled body skips that.
        body->confirmedTime = std::max(body->confirmedTime, end);
    }
    return int((in.at + 7) / 8);
}
