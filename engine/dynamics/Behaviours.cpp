// The registry is one engine-wide record: the 22 trigger types, the behaviour types by group, the
// bindings and the texture-animation pool. Link data larger than a word comes from the size-class
// pools through the link layer; the drivers' init call-backs turn their initial values into it.
#include "engine/dynamics/Behaviours.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <vector>

using namespace qvVec;

namespace {

// Radians in one degree: the waveforms and spins work in degrees, and the sine and cosine calls
// need radians.
constexpr float kDegree = 0.017453292f;
// Must stay in step with the lists in MakeBehaviours: the sizes are answered from this table,
// while qv_DynBehaviours_Behaviour checks against the types really made.
constexpr int kGroupSizes[QV_DYN_GROUPS] = {8, 2, 4, 5, 11, 11, 4, 9};
// The plain partners of the timed types 10..17.
constexpr int kTimedPartners[8] = {1, 2, 3, 5, 6, 7, 8, 9};

// The state shared by registration, lookup, release and the texture-record call-backs. It owns its
// types and bindings through raw pointers, so clearing a vector frees nothing;
// qv_DynBehaviours_Release has to free or destroy each entry first.
struct Registry {
    bool registered = false;
    // Indexed by trigger number from 1; slot 0 stays null, hence the extra element.
    qvDynLinkType* triggers[QV_DYN_TRIGGER_TYPES + 1] = {};
    std::vector<qvDynLinkType*> groups[QV_DYN_GROUPS];
    std::vector<qvDynLinkBinding*> bindings;
    int texturePool = 0;
};

Registry& Reg()
{
    // Built on first use, so no other static object can reach the registry before it exists.
    static Registry registry;
    return registry;
}

QV::Lump* LumpOf(qvDynRef* ref)
{
    // A lump's element sits one pointer past the start of the lump, so stepping back by that much
    // gives the lump. This holds only for elements of lumps: for another kind of element the
    // result points at unrelated memory. Callers that don't test with IsLumpElement rely on being
    // linked to lumps alone.
    return ref ? reinterpret_cast<QV::Lump*>(reinterpret_cast<uint8_t*>(ref) - sizeof(void*)) : nullptr;
}

bool IsLumpElement(qvDynRef* ref)
{
    // With no object class to compare against, nothing counts as a lump, and
    // qv_DynTrigger_PlainCheck then lets the element through.
    const DynElementClass* lumps = qv_DynCtrl_ElementClass(QV_DYN_CLASS_OBJECTS);
    return lumps && qv_DynElement_ElementClass(ref) == lumps;
}

float Now() { return qv_Time_Seconds(); }

// ---- Trigger call-backs ----

void CopyWord(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    *static_cast<uint32_t*>(data) = uint32_t(value);
}

bool PlainUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    // Only the first word of the link data is read, which lets the zone triggers share this update
    // although they hold two words.
    return qv_DynTrigger_PlainCheck(ref, *static_cast<const uint32_t*>(data));
}

void TimedInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    // Builds the whole record first, so the timing fields start from their defaults; the initial
    // value supplies only the force byte, cut to its low 8 bits.
    auto* d = new (data) DynTimedTriggerData{};
    d->force = uint8_t(value);
}

bool TimedUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    return qv_DynTrigger_TimedCheck(ref, *static_cast<DynTimedTriggerData*>(data), Now());
}

// Link data of the trigger that sets bit 0x1000 on the body for as long as the link lives; saved
// keeps the body's flags from before.
struct HoldFlags {
    uint32_t force = 0;
    uint32_t saved = 0;
};

void HoldFlagsInit(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    auto* d = new (data) HoldFlags{};
    d->force = uint32_t(value);
    if (qvPhysicsObject* body = qv_DynLump_Physics(LumpOf(ref))) {
        // The copy has to be taken before the bit is set, or the saved flags would include it.
        d->saved = body->flags;
        body->flags |= 0x1000;
    }
}

void HoldFlagsUnlink(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    const auto* d = static_cast<const HoldFlags*>(data);
    // The saved flags are ORed in, not assigned: bits cleared while the link lived come back, and
    // bits set meanwhile survive. Bit 0x1000 ends clear. For example, saved 0x3 and current 0x1004
    // give 0x7.
    if (qvPhysicsObject* body = qv_DynLump_Physics(LumpOf(ref))) body->flags = (body->flags | d->saved) & ~0x1000u;
}

bool HoldFlagsUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    return qv_DynTrigger_PlainCheck(ref, static_cast<const HoldFlags*>(data)->force);
}

void ZoneInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    auto* words = static_cast<uint32_t*>(data);
    words[0] = uint32_t(value);
    words[1] = 0;
}

// ---- Attribute access ----

template <class T>
T* AttributeAs(qvDynRef* ref, int32_t index)
{
    // Yields null when the attribute is missing or smaller than T, so a driver linked with the
    // wrong index does nothing instead of writing past the attribute.
    uint32_t size = 0;
    void* at = qv_DynElement_AttributeAddress(ref, index, &size);
    return at && size >= sizeof(T) ? static_cast<T*>(at) : nullptr;
}

// The value is already in place: the hub only tracks and propagates it.
void Announce(qvDynRef* ref, int32_t index, const void* at)
{
    qv_DynElement_SetAttribute(ref, index, at, 0, 0, nullptr);
}

// ---- Driver data from initial values ----

void IndexedInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    // The initial value is the address of an init record, read only during this call. A null one
    // leaves a default driver. The waveform is converted into the link's own data, so the
    // description need not outlive the call, though the float its source points to must.
    auto* d = new (data) DynIndexedDriver{};
    if (const auto* init = reinterpret_cast<const DynIndexedDriverInit*>(value)) {
        d->index = init->index;
        if (init->wave) d->wave = qv_Waveform_FromDesc(*init->wave);
    }
    // Set even without an init record; DeltaRotationUpdate needs it to take its first value as a
    // reference only.
    d->firstRun = 1;
}

// A straight path from start to start + delta, with the waveform as the position along it: 0 gives
// the start, 1 the end. The texture driver uses only x and y.
struct LineDriver {
    DynWaveform wave;
    qvV3 start{}, delta{};
    int32_t index = 0;
};

void LineInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    auto* d = new (data) LineDriver{};
    if (const auto* init = reinterpret_cast<const DynLineDriverInit*>(value)) {
        if (init->wave) d->wave = qv_Waveform_FromDesc(*init->wave);
        d->start = init->start;
        // Storing the difference saves a subtraction on each update. Start 2 and end 10 give delta
        // 8, so a waveform value of 0.25 lands on 4.
        d->delta = Sub(init->end, init->start);
        d->index = init->index;
    }
}

void WaveInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    auto* w = new (data) DynWaveform{};
    if (const auto* desc = reinterpret_cast<const DynWaveformDesc*>(value)) *w = qv_Waveform_FromDesc(*desc);
}

struct Frequency {
    float inverse = 0;
    int32_t index = 0;
};

void FrequencyInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    auto* d = new (data) Frequency{};
    if (const auto* init = reinterpret_cast<const DynFrequencyInit*>(value)) {
        // A zero period becomes a zero inverse, which SpinAngle turns into a constant angle of 0
        // rather than a division by zero.
        d->inverse = init->period != 0 ? 1 / init->period : 0;
        d->index = init->index;
    }
}

void CopyRowsInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    auto* d = new (data) DynCopyRowsInit{};
    // The source pointer is copied, not the matrix behind it. DriveMatrix reads that matrix at
    // each update, so it has to outlive the link.
    if (const auto* init = reinterpret_cast<const DynCopyRowsInit*>(value)) *d = *init;
}

// One turn a period: the angle (degrees) of the spin at time now.
float SpinAngle(float inverse, float now)
{
    const float turns = now * inverse;
    // Taking off the nearest whole turn keeps the angle within -180 to 180, so it doesn't grow
    // with the clock. With a period of 2 (inverse 0.5) at 3.2 seconds, turns is 1.6, less 2 is
    // -0.4, and the angle is -144 degrees, the same as 216.
    return (turns - std::nearbyint(turns)) * 360;
}

void SetRotation(qvM34& m, int axis, float degrees)
{
    // Kept aside and put back afterwards, so a rotation driver leaves the translation alone
    // whatever the setter writes there.
    const qvV3 position = m.P;
    switch (axis) {
    case 0: qv_M34_SetRotXExact(degrees, m); break;
    case 1: qv_M34_SetRotYExact(degrees, m); break;
    default: qv_M34_SetRotZExact(degrees, m); break;
    }
    m.P = position;
}

void CopyRows(qvM34& to, const qvM34& from, uint32_t flags)
{
    if (flags & 1) to.X = from.X;
    if (flags & 2) to.Y = from.Y;
    if (flags & 4) to.Z = from.Z;
    // Re-orthonormalise the rotation: X, then Y against X, then Z from both.
    to.X = Unit(to.X);
    // Removes from Y its part along X, which needs X to be of unit length already. With X (1, 0,
    // 0) and Y (0.6, 0.8, 0) the dot product is 0.6, leaving (0, 0.8, 0), which becomes (0, 1, 0);
    // Z is then (0, 0, 1).
    to.Y = Unit(Sub(to.Y, Mul(to.X, Dot(to.X, to.Y))));
    to.Z = Cross(to.X, to.Y);
}

// ---- Behaviour updates ----

template <class T, bool Round>
bool ScalarUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    const auto* d = static_cast<const DynIndexedDriver*>(data);
    T* at = AttributeAs<T>(ref, d->index);
    if (!at) return false;
    // The cast below doesn't clamp, so the waveform's range must fit the attribute: 300 written to
    // a uint8_t becomes 44. The rounding form turns 2.7 into 3, the other integer form cuts it to
    // 2.
    const float v = qv_Waveform_Now(d->wave);
    if constexpr (std::is_same_v<T, float>) *at = v;
    else *at = T(Round ? std::lround(v) : long(v));
    Announce(ref, d->index, at);
    return false;
}

// Scales the vector to the length the waveform gives and keeps its direction: (3, 4) has length 5,
// so a value of 10 scales it by 2 to (6, 8). A negative value turns it round.
template <int N>
bool LengthUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    const auto* d = static_cast<const DynIndexedDriver*>(data);
    uint32_t size = 0;
    auto* at = static_cast<float*>(qv_DynElement_AttributeAddress(ref, d->index, &size));
    if (!at || size < N * sizeof(float)) return false;
    float length = 0;
    for (int i = 0; i < N; ++i) length += at[i] * at[i];
    length = std::sqrt(length);
    // A zero vector has no direction to scale and stays zero. It follows that once the waveform
    // has brought the length to 0, later values can't restore the vector.
    if (length > 0) {
        const float scale = qv_Waveform_Now(d->wave) / length;
        for (int i = 0; i < N; ++i) at[i] *= scale;
    }
    Announce(ref, d->index, at);
    return false;
}

// The 2-D vector (as about Z), or the 3-D vector about X (0), Y (1) or Z (2).
template <int Axis>
bool DeltaRotationUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    auto* d = static_cast<DynIndexedDriver*>(data);
    const float value = qv_Waveform_Now(d->wave);
    // The vector is turned by the change since the last update, not to an absolute angle, so turns
    // made by others are kept. Going from 30 to 50 degrees adds 20.
    const float change = value - d->previous;
    // Stored before the early returns, so that a first run or a missing attribute never leaves an
    // old reference that would cause a jump later.
    d->previous = value;
    // Without this the first update would turn the vector by the waveform's whole value, since
    // there is no earlier one to compare with.
    if (d->firstRun) {
        d->firstRun = 0;
        return false;
    }
    if (change == 0) return false;
    float* at = static_cast<float*>(qv_DynElement_AttributeAddress(ref, d->index));
    if (!at) return false;
    const float c = std::cos(change * kDegree), s = std::sin(change * kDegree);
    // The two components turned: (a, b) -> (a c - b s, a s + b c).
    const int a = Axis == 0 ? 1 : Axis == 1 ? 2
                                            : 0;
    // The pairs (y, z), (z, x) and (x, y) follow the cyclic order, which gives all three axes the
    // same sense of turning. The z, x order for Y is deliberate in the arithmetic: swapping it
    // would reverse that axis.
    const int b = Axis == 0 ? 2 : Axis == 1 ? 0
                                            : 1;
    // Both old components are read before either is written, because each result needs both.
    const float u = at[a], v = at[b];
    at[a] = u * c - v * s;
    at[b] = u * s + v * c;
    Announce(ref, d->index, at);
    return false;
}

// The kind also fixes the layout of the link data: a LineDriver for the line, a Frequency for the
// spin, a DynIndexedDriver for the rest. TextureUpdate casts on that basis, so each entry in
// MakeBehaviours must pair the kind with the matching size and init.
enum TextureKind { kTexLine,
                   kTexU,
                   kTexV,
                   kTexRotation,
                   kTexSpin };

template <int Kind>
bool TextureUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    int32_t index = 0;
    if constexpr (Kind == kTexLine) index = static_cast<const LineDriver*>(data)->index;
    else if constexpr (Kind == kTexSpin) index = static_cast<const Frequency*>(data)->index;
    else index = static_cast<const DynIndexedDriver*>(data)->index;
    auto* t = AttributeAs<DynTextureMatrix>(ref, index);
    if (!t) return false;
    if constexpr (Kind == kTexLine) {
        const auto* d = static_cast<const LineDriver*>(data);
        const float f = qv_Waveform_Now(d->wave);
        // Row 2 holds the offset of the texture matrix; the rotation kinds write only rows 0 and
        // 1, so an offset driver and a rotation driver can share one matrix.
        t->m[2][0] = d->start.x + d->delta.x * f;
        t->m[2][1] = d->start.y + d->delta.y * f;
    } else if constexpr (Kind == kTexU || Kind == kTexV) {
        t->m[2][Kind == kTexU ? 0 : 1] = qv_Waveform_Now(static_cast<const DynIndexedDriver*>(data)->wave);
    } else {
        const float degrees = Kind == kTexRotation ? qv_Waveform_Now(static_cast<const DynIndexedDriver*>(data)->wave)
                                                   : SpinAngle(static_cast<const Frequency*>(data)->inverse, Now());
        const float c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
        // These four cells are replaced outright, so any scale held in them is lost.
        t->m[0][0] = c;
        t->m[0][1] = s;
        t->m[1][0] = -s;
        t->m[1][1] = c;
    }
    Announce(ref, index, t);
    return false;
}

// Matrix drivers: kind 0 line, 1..3 one translation component, 4..6 rotation, 7..9 spin, 10 rows.
template <int Kind>
void DriveMatrix(qvM34& m, const void* data)
{
    // Shared by attribute matrices and body matrices. The data must be the bare driver for the
    // kind, which is why MatrixData strips the index off first; the body drivers store no index
    // and pass their data straight in.
    if constexpr (Kind == 0) {
        const auto* d = static_cast<const LineDriver*>(data);
        m.P = Add(d->start, Mul(d->delta, qv_Waveform_Now(d->wave)));
    } else if constexpr (Kind >= 1 && Kind <= 3) {
        (&m.P.x)[Kind - 1] = qv_Waveform_Now(*static_cast<const DynWaveform*>(data));
    } else if constexpr (Kind >= 4 && Kind <= 6) {
        SetRotation(m, Kind - 4, qv_Waveform_Now(*static_cast<const DynWaveform*>(data)));
    } else if constexpr (Kind >= 7 && Kind <= 9) {
        SetRotation(m, Kind - 7, SpinAngle(static_cast<const Frequency*>(data)->inverse, Now()));
    } else {
        const auto* d = static_cast<const DynCopyRowsInit*>(data);
        // A null source leaves the matrix as it is, without even the re-orthonormalising.
        if (d->source) CopyRows(m, *d->source, d->flags);
    }
}

// The matrix drivers of an attribute keep an index beside their waveform.
template <int Kind>
const void* MatrixData(const void* data, int32_t& index)
{
    if constexpr (Kind == 0) index = static_cast<const LineDriver*>(data)->index;
    else if constexpr (Kind >= 7 && Kind <= 9) index = static_cast<const Frequency*>(data)->index;
    else if constexpr (Kind == 10) index = static_cast<const DynCopyRowsInit*>(data)->index;
    else {
        const auto* d = static_cast<const DynIndexedDriver*>(data);
        index = d->index;
        // DriveMatrix expects a plain waveform for kinds 1 to 6, so it gets the one inside the
        // indexed driver. The other kinds carry their index within a record that DriveMatrix reads
        // whole.
        return &d->wave;
    }
    return data;
}

// Finds the index in the link data, edits the matrix in place, then announces it. The order
// matters: Announce passes on the value it finds at the address.
template <int Kind>
bool MatrixUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    int32_t index = 0;
    const void* driver = MatrixData<Kind>(data, index);
    qvM34* m = AttributeAs<qvM34>(ref, index);
    if (!m) return false;
    DriveMatrix<Kind>(*m, driver);
    Announce(ref, index, m);
    return false;
}

template <int Kind>
bool BodyUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void* data)
{
    qvPhysicsObject* body = qv_DynLump_Physics(LumpOf(ref));
    if (!body) return false;
    if constexpr (Kind == 10) {
        // The row copy works on a local matrix and hands the result to the attribute hub. The
        // other kinds write straight into the body, so they have to mark the physics matrix as
        // pending themselves.
        qvM34 m = body->physicsMatrix;
        DriveMatrix<Kind>(m, data);
        qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_PHYSICS_MATRIX, &m, 0, 0, nullptr);
    } else {
        DriveMatrix<Kind>(body->physicsMatrix, data);
        body->pendingAttributes |= qv_DynAttr_Bit(QV_DYN_ATTR_PHYSICS_MATRIX);
    }
    return false;
}

void CallInit(qvDynRef*, qvDynLinkType*, qvDynLinkType*, uintptr_t value, void* data)
{
    // The initial value is the function's address itself, not a pointer to a record as with the
    // drivers. Its bits are stored here and read back as a DynCallFn by CallUpdate.
    std::memcpy(data, &value, sizeof value);
}

// The one behaviour that passes a result on: the function's own return value goes back to the link
// layer, where the drivers return false. A null function counts as false.
bool CallUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType* trigger, void* data)
{
    DynCallFn fn = nullptr;
    std::memcpy(&fn, data, sizeof fn);
    return fn && fn(ref, trigger);
}

template <bool Set>
bool FlagsUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void*)
{
    if (qvPhysicsObject* body = qv_DynLump_Physics(LumpOf(ref))) {
        if (Set) body->flags |= QV_DYN_FLAG_BEHAVIOUR_BITS;
        else body->flags &= ~QV_DYN_FLAG_BEHAVIOUR_BITS;
    }
    return false;
}

// Queues a zero linear and a zero angular set action rather than touching the body's velocities
// here. Either is skipped if the queue gives no action.
bool StopUpdate(qvDynRef* ref, qvDynLinkType*, qvDynLinkType*, void*)
{
    QV::Lump* lump = LumpOf(ref);
    for (int32_t kind : {QV_DYN_ACT_SET_LINEAR, QV_DYN_ACT_SET_ANGULAR})
        if (qvDynAction* a = qv_DynForce_Queue(lump, kind, true)) a->v = qv_DynForce_Zero();
    return false;
}

// Texture-animation records: the data goes to the material's texture animation, which the
// renderer reads; the link itself never acts. Each link holds a record of the shared pool.
struct TextureRecord {
    DynIndexedDriver driver;
    void* record = nullptr;
};

void TextureRecordInit(qvDynRef* ref, qvDynLinkType* behaviour, qvDynLinkType* trigger, uintptr_t value, void* data)
{
    auto* d = new (data) TextureRecord{};
    IndexedInit(ref, behaviour, trigger, value, &d->driver);
    // The pool's blocks are the size of a DynIndexedDriver, which the copy below relies on. If no
    // block can be had, the link still exists but holds no record.
    if (Reg().texturePool) d->record = qv_Pool_Alloc(Reg().texturePool, QV_MEM_ZERO);
    if (d->record) std::memcpy(d->record, &d->driver, sizeof d->driver);
}

void TextureRecordUnlink(qvDynRef*, qvDynLinkType*, qvDynLinkType*, void* data)
{
    auto* d = static_cast<TextureRecord*>(data);
    // The pool is looked up again because it may be gone by the time a link is undone; its id is
    // then 0 and there is nothing to give back to.
    if (d->record && Reg().texturePool) qv_Pool_Free(Reg().texturePool, d->record);
    d->record = nullptr;
}

bool NeverActs(qvDynRef*, qvDynLinkType*, qvDynLinkType*, void*) { return false; }

// ---- Registration ----

struct TypeDesc {
    // Bytes of link data for the type. The init and update of one entry must agree with this size,
    // as nothing checks it; a size of 0 goes with a null init.
    uint32_t size;
    qvDynLinkInitFn init;
    qvDynLinkUpdateFn update;
    qvDynLinkUnlinkFn unlink = nullptr;
};

bool MakeGroup(int group, std::initializer_list<TypeDesc> types)
{
    for (const TypeDesc& t : types) {
        qvDynLinkCallbacks callbacks;
        callbacks.init = t.init;
        callbacks.update = t.update;
        callbacks.unlink = t.unlink;
        qvDynLinkType* type = qv_DynLinkType_CreateBehaviour(t.size, &callbacks);
        if (!type) return false;
        // The position in the vector is the member number used for lookup, so the order of the
        // list is part of the interface. Types made before a failure stay in the registry for
        // qv_DynBehaviours_Release to destroy.
        Reg().groups[group].push_back(type);
    }
    return true;
}

bool MakeTriggers()
{
    Registry& r = Reg();
    for (int n = 1; n <= QV_DYN_TRIGGER_TYPES; ++n) {
        qvDynLinkCallbacks callbacks;
        uint32_t size = sizeof(uint32_t);
        // Triggers 10 to 17 are the timed forms of the plain ones listed in kTimedPartners: 10
        // goes with 1 and 13 with 5. Occasion 4 has no timed form.
        if (n >= 10 && n <= 17) {
            callbacks.init = TimedInit;
            callbacks.update = TimedUpdate;
            size = sizeof(DynTimedTriggerData);
        } else if (n == QV_DYN_TRIGGER_HOLD_FLAGS) {
            callbacks.init = HoldFlagsInit;
            callbacks.update = HoldFlagsUpdate;
            callbacks.unlink = HoldFlagsUnlink;
            size = sizeof(HoldFlags);
        } else if (n >= QV_DYN_TRIGGER_IN_ZONE) {
            callbacks.init = ZoneInit;
            callbacks.update = PlainUpdate;
            size = 2 * sizeof(uint32_t);
        } else {
            callbacks.init = CopyWord;
            callbacks.update = PlainUpdate;
        }
        r.triggers[n] = qv_DynLinkType_Create(size, &callbacks);
        if (!r.triggers[n]) return false;
    }
    return true;
}

bool MakeBehaviours()
{
    constexpr uint32_t kIndexed = sizeof(DynIndexedDriver), kLine = sizeof(LineDriver);
    constexpr uint32_t kWave = sizeof(DynWaveform), kFrequency = sizeof(Frequency), kRows = sizeof(DynCopyRowsInit);
    constexpr uint32_t kRecord = sizeof(TextureRecord);
    // Entries are found by position: a new one belongs at the end of its group, with kGroupSizes
    // raised to match. Moving the first call entry would break qv_DynBehaviours_QueueCall, which
    // asks for member 0.
    return MakeGroup(QV_DYN_GROUP_SCALAR, {{kIndexed, IndexedInit, ScalarUpdate<uint8_t, true>},
                                           {kIndexed, IndexedInit, ScalarUpdate<int8_t, true>},
                                           {kIndexed, IndexedInit, ScalarUpdate<uint16_t, true>},
                                           {kIndexed, IndexedInit, ScalarUpdate<int16_t, true>},
                                           {kIndexed, IndexedInit, ScalarUpdate<int32_t, true>},
                                           {kIndexed, IndexedInit, ScalarUpdate<uint32_t, true>},
                                           {kIndexed, IndexedInit, ScalarUpdate<int32_t, false>},
                                           {kIndexed, IndexedInit, ScalarUpdate<float, false>}}) &&
           MakeGroup(QV_DYN_GROUP_VECTOR_LENGTH,
                     {{kIndexed, IndexedInit, LengthUpdate<2>}, {kIndexed, IndexedInit, LengthUpdate<3>}}) &&
           MakeGroup(QV_DYN_GROUP_DELTA_ROTATION, {{kIndexed, IndexedInit, DeltaRotationUpdate<2>},
                                                   {kIndexed, IndexedInit, DeltaRotationUpdate<2>},
                                                   {kIndexed, IndexedInit, DeltaRotationUpdate<1>},
                                                   {kIndexed, IndexedInit, DeltaRotationUpdate<0>}}) &&
           MakeGroup(QV_DYN_GROUP_TEXTURE_MATRIX, {{kLine, LineInit, TextureUpdate<kTexLine>},
                                                   {kIndexed, IndexedInit, TextureUpdate<kTexU>},
                                                   {kIndexed, IndexedInit, TextureUpdate<kTexV>},
                                                   {kIndexed, IndexedInit, TextureUpdate<kTexRotation>},
                                                   {kFrequency, FrequencyInit, TextureUpdate<kTexSpin>}}) &&
           MakeGroup(QV_DYN_GROUP_MATRIX,
                     {{kLine, LineInit, MatrixUpdate<0>}, {kIndexed, IndexedInit, MatrixUpdate<1>}, {kIndexed, IndexedInit, MatrixUpdate<2>}, {kIndexed, IndexedInit, MatrixUpdate<3>}, {kIndexed, IndexedInit, MatrixUpdate<4>}, {kIndexed, IndexedInit, MatrixUpdate<5>}, {kIndexed, IndexedInit, MatrixUpdate<6>}, {kFrequency, FrequencyInit, MatrixUpdate<7>}, {kFrequency, FrequencyInit, MatrixUpdate<8>}, {kFrequency, FrequencyInit, MatrixUpdate<9>}, {kRows, CopyRowsInit, MatrixUpdate<10>}}) &&
           MakeGroup(QV_DYN_GROUP_LUMP_BODY,
                     {{kLine, LineInit, BodyUpdate<0>}, {kWave, WaveInit, BodyUpdate<1>}, {kWave, WaveInit, BodyUpdate<2>}, {kWave, WaveInit, BodyUpdate<3>}, {kWave, WaveInit, BodyUpdate<4>}, {kWave, WaveInit, BodyUpdate<5>}, {kWave, WaveInit, BodyUpdate<6>}, {kFrequency, FrequencyInit, BodyUpdate<7>}, {kFrequency, FrequencyInit, BodyUpdate<8>}, {kFrequency, FrequencyInit, BodyUpdate<9>}, {kRows, CopyRowsInit, BodyUpdate<10>}}) &&
           MakeGroup(QV_DYN_GROUP_CALL, {{sizeof(DynCallFn), CallInit, CallUpdate},
                                         {0, nullptr, FlagsUpdate<true>},
                                         {0, nullptr, FlagsUpdate<false>},
                                         {0, nullptr, StopUpdate}}) &&
           MakeGroup(QV_DYN_GROUP_TEXTURE_ANIMATION, {{kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink},
                                                      {kRecord, TextureRecordInit, NeverActs, TextureRecordUnlink}});
}

// Every driver with the engine's reset occasion (flag 0); the scalar and matrix drivers also with
// the per-frame update (flag 1).
bool MakeBindings()
{
    Registry& r = Reg();
    for (int group = QV_DYN_GROUP_SCALAR; group <= QV_DYN_GROUP_LUMP_BODY; ++group) {
        for (qvDynLinkType* type : r.groups[group]) {
            // Only these two groups get a second binding, so each of their types adds two entries
            // in a row, reset first and then frame update; types in the other groups of this range
            // add one.
            const bool both = group == QV_DYN_GROUP_SCALAR || group == QV_DYN_GROUP_MATRIX;
            for (int trigger : {DynHook_ResetCounters, DynHook_FrameUpdate}) {
                if (trigger == DynHook_FrameUpdate && !both) continue;
                qvDynLinkBinding* b = qv_DynLink_Binding(type, r.triggers[trigger], trigger == DynHook_FrameUpdate);
                if (!b) return false;
                r.bindings.push_back(b);
            }
        }
    }
    return true;
}

} // namespace

// ---- Waveforms ----

DynWaveform qv_Waveform_FromDesc(const DynWaveformDesc& desc)
{
    // Converts minimum and maximum into base and amplitude, so evaluation is one multiply and one
    // add. A range of 2 to 6 gives base 2 and amplitude 4.
    DynWaveform w;
    w.kind = desc.kind;
    w.period = desc.period;
    w.phase = desc.phase;
    w.base = desc.minimum;
    w.maximum = desc.maximum;
    w.amplitude = desc.maximum - desc.minimum;
    w.duty = desc.duty;
    w.mix = desc.mix;
    w.source = desc.source;
    return w;
}

float WaveformEvaluator(const DynWaveform& w, float seconds)
{
    // The midpoint of the range: base 2 and amplitude 4 give 4, whatever the time.
    if (w.kind == QV_WAVE_CONSTANT) return w.base + w.amplitude * 0.5f;
    // The source float is read afresh each time and scales the amplitude; a null source counts as
    // 0 and gives the base.
    if (w.kind == QV_WAVE_SOURCE) return w.base + w.amplitude * (w.source ? *w.source : 0.0f);
    // A zero period stands still at the phase.
    const float p = (w.period != 0 ? seconds / w.period : 0.0f) + w.phase;
    // Position within the cycle. Using floor keeps it positive for negative times as well: -0.25
    // becomes 0.75.
    float c = p - std::floor(p);
    while (c < 0) c += 1;
    // Rounding can lift a tiny negative position to exactly 1, which belongs to the start of the
    // next cycle. Written as a negated test, it also sends a NaN to 0.
    if (!(c < 1)) c = 0;
    if (w.duty != 0) {
        // The duty moves the point of the cycle that counts as its middle. With duty 0.5, g is
        // 0.75: positions 0 to 0.75 are squeezed into the first half and the rest stretched over
        // the second, so 0.375 becomes 0.25 and 0.875 becomes 0.75. Duty 0 would change nothing
        // and is skipped.
        const float g = (w.duty + 1) * 0.5f;
        if (c < g) c = c / g * 0.5f;
        else if (g == 1) c = 0.5f;
        else c = (c - g) / (1 - g) * 0.5f + 0.5f;
    }
    // The quarter-cycle shift starts the sine at its lowest point: 0 at the start, 0.5 at a
    // quarter and 1 at the middle of the cycle.
    const auto sine = [](float x) { return (std::sin((x - 0.25f) * 360 * kDegree) + 1) * 0.5f; };
    float v = 0;
    switch (w.kind) {
    case QV_WAVE_RAMP: v = c; break;
    case QV_WAVE_TRIANGLE:
        v = c < 0.25f ? 4 * c : c < 0.75f ? 1 - 4 * (c - 0.25f)
                                          : -4 * (1 - c);
        break;
    // Low first, then high. The duty sets the split: at 0.5 the wave stays low for three quarters
    // of the period.
    case QV_WAVE_SQUARE: v = c < 0.5f ? 0.0f : 1.0f; break;
    case QV_WAVE_SINE: v = sine(c); break;
    case QV_WAVE_BLEND: {
        // This triangle rises from 0 to 1 at mid-cycle and falls back, in step with the sine, so
        // the blend keeps a single peak. A mix of 1 is all triangle, -1 all sine, and 0 half of
        // each.
        const float tri = c < 0.5f ? 2 * c : 2 * (1 - c);
        v = (w.mix + 1) / 2 * tri + (1 - w.mix) / 2 * sine(c);
        break;
    }
    default: v = 0;
    }
    return w.base + w.amplitude * v;
}

float qv_Waveform_Now(const DynWaveform& w) { return WaveformEvaluator(w, Now()); }

// ---- Triggers ----

bool qv_DynTrigger_PlainCheck(qvDynRef* ref, uint32_t force)
{
    // Force passes at once, and elements that aren't lumps always pass. A lump needs at least one
    // of the two bits in 0xC000; if its flags can't be found it doesn't act. The class test must
    // come before LumpOf, which is valid for lumps only.
    if (force) return true;
    if (!IsLumpElement(ref)) return true;
    const uint32_t* flags = qv_DynLump_Flags(LumpOf(ref));
    return flags && (*flags & 0xC000);
}

bool qv_DynTrigger_TimedCheck(qvDynRef* ref, DynTimedTriggerData& d, float now)
{
    // An interval of 0 means no timing, leaving the plain check alone.
    if (d.interval != 0) {
        if (d.next == 0) {
            // A next of 0 marks a timer not yet started; the first call starts it and goes on to
            // the plain check. With interval 2 and a first call at 10, next becomes 12; calls
            // before 14 are refused, and at 14 next moves to 14, so the following one is due at
            // 16.
            d.next = now + d.interval;
        } else if (now - d.next >= d.interval) {
            // A long silence resumes five intervals back, not from every missed one.
            if ((now - d.next) / d.interval > 5) d.next = now - 5 * d.interval;
            else d.next += d.interval;
        } else {
            return false;
        }
    }
    // The mark has already moved by now, so a due time is used up even when the lump's flags then
    // refuse it.
    return qv_DynTrigger_PlainCheck(ref, d.force);
}

// ---- The registry ----

int qv_DynBehaviours_GroupSize(int group) { return group >= 0 && group < QV_DYN_GROUPS ? kGroupSizes[group] : 0; }

int qv_DynBehaviours_Register()
{
    Registry& r = Reg();
    if (r.registered || qv_DynLink_PoolLive(0) < 0) return qv_Fail(QV_ERR_INVALID_PARAM);
    // Set before anything is built, because qv_DynBehaviours_Release returns at once when the flag
    // is clear and so couldn't clean up after a failure below. The triggers and behaviours must
    // both exist before MakeBindings, which joins them.
    r.registered = true;
    r.texturePool = qv_Pool_Create(sizeof(DynIndexedDriver), 16, 1);
    if (!MakeTriggers() || !MakeBehaviours() || !MakeBindings() || !r.texturePool) {
        qv_DynBehaviours_Release();
        return qv_Fail(QV_ERR_NO_MEMORY);
    }
    return QV_OK;
}

void qv_DynBehaviours_Release()
{
    Registry& r = Reg();
    if (!r.registered) return;
    // Undone in the reverse of the order of making: bindings before the types they join,
    // behaviours before triggers, and the texture pool last. The cleared fields allow a later
    // registration to start afresh.
    for (auto it = r.bindings.rbegin(); it != r.bindings.rend(); ++it) qv_Mem_Free(*it);
    r.bindings.clear();
    for (int group = QV_DYN_GROUPS - 1; group >= 0; --group) {
        for (auto it = r.groups[group].rbegin(); it != r.groups[group].rend(); ++it) qv_DynLinkType_Destroy(*it);
        r.groups[group].clear();
    }
    for (int n = QV_DYN_TRIGGER_TYPES; n >= 1; --n) {
        qv_DynLinkType_Destroy(r.triggers[n]);
        r.triggers[n] = nullptr;
    }
    if (r.texturePool) qv_Pool_Destroy(r.texturePool);
    r.texturePool = 0;
    r.registered = false;
}

bool qv_DynBehaviours_Registered() { return Reg().registered; }

qvDynLinkType* qv_DynBehaviours_Trigger(int number)
{
    // Also null before registration and after release, as the slots are then empty.
    return number >= 1 && number <= QV_DYN_TRIGGER_TYPES ? Reg().triggers[number] : nullptr;
}

qvDynLinkType* qv_DynBehaviours_Behaviour(int group, int member)
{
    if (group < 0 || group >= QV_DYN_GROUPS) return nullptr;
    const auto& types = Reg().groups[group];
    return member >= 0 && member < int(types.size()) ? types[size_t(member)] : nullptr;
}

int qv_DynBehaviours_BindingCount() { return int(Reg().bindings.size()); }

const qvDynLinkBinding* qv_DynBehaviours_Binding(int i)
{
    const auto& b = Reg().bindings;
    return i >= 0 && i < int(b.size()) ? b[size_t(i)] : nullptr;
}

int qv_DynBehaviours_TextureRecordsLive()
{
    // Tells a missing pool (-1) from one with no records in use (0).
    return Reg().texturePool ? qv_Pool_LiveBlocks(Reg().texturePool) : -1;
}

int qv_DynHook_Run(int occasion)
{
    if (occasion < 1 || occasion > 9 || !Reg().registered) return qv_Fail(QV_ERR_INVALID_PARAM);
    qv_DynLink_UpdateType(Reg().triggers[occasion]);
    // The plain trigger runs first, then its timed partner: occasion 5 updates trigger 5 and then
    // trigger 13, since the entry 5 stands at index 3. Triggers above 17 are not run from here.
    for (int i = 0; i < 8; ++i)
        if (kTimedPartners[i] == occasion) qv_DynLink_UpdateType(Reg().triggers[10 + i]);
    return QV_OK;
}

qvDynLink* qv_DynBehaviours_QueueCall(qvDynRef* ref, int occasion, DynCallFn fn)
{
    qvDynLinkType* trigger = qv_DynBehaviours_Trigger(occasion);
    qvDynLinkType* call = qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 0);
    // Before registration both lookups give null, so this returns null as well instead of making a
    // link.
    if (!trigger || !call || !fn) return nullptr;
    return qv_DynLink_Create(ref, trigger, call, reinterpret_cast<const void*>(fn));
}
