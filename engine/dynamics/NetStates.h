// Network state records of bodies and their history. Every 40 ms tick of a network session a
// recorded body's state (velocities, rotation, position, two flag bits) goes into a compact
// little-endian record: 32 bytes for a single body, 36 bytes a body for a jointed hierarchy
// (root, then its children depth first). Each recorded body keeps its last 25 ticks in a history
// whose slots follow one engine-wide tick table; a slot's state data hashes to compare members.
// A car's slot also holds its control record, whose driver inputs travel in the bit-packed state
// streams. Records, history, streams and hashes are pure: the network layer sends them. Reading
// checks every size against the bytes there are. The history lock guards storing into a slot,
// recording own inputs and packing a stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvDynWorld;

// Quantising ranges.
constexpr float QV_NET_ANGULAR_RANGE = 19.634954f; // 6.25 pi, body frame
constexpr float QV_NET_LINEAR_RANGE = 350.0f;      // world
constexpr float QV_NET_P30_RANGE = 1073741.5f;
constexpr float QV_NET_P31_RANGE = 2147483.0f;
constexpr int QV_NET_SINGLE_SIZE = 32;
constexpr int QV_NET_HIERARCHY_SIZE = 36;
constexpr int QV_NET_POSITION_SIZE = 20;
constexpr uint16_t QV_NET_RESTING = 0xFFFF; // the first angular word of a resting body

// Slot flags of a stored state.
enum : uint8_t {
    QV_NET_SLOT_SINGLE = 0x40,
    QV_NET_SLOT_MODE = 0x7,
    QV_NET_MODE_POSITION = 3,
};
// Apply flags.
enum : uint32_t {
    QV_NET_APPLY = 0x1,
    QV_NET_APPLY_TO_LUMP = 0x2, // rotation and position into the lump's matrix
    QV_NET_APPLY_NO_VELOCITY = 0x4,
};

// Whether the body is sent as a single record: no jointed parent or child, and no world joint
// that constrains anything.
bool qv_DynNet_IsSingle(const qvPhysicsObject* body);
int qv_DynNet_RecordSize(const qvPhysicsObject* body); // 32, or 36 a body of its hierarchy
// Writes the body's state (bit 6 of slotFlags set for a single body). Bytes written, or -1 when
// the records do not fit in room.
int qv_DynNet_WriteState(qvPhysicsObject* body, uint8_t* buffer, int room, uint8_t& slotFlags);
// The bytes of the state at buffer (available bytes there). -1 for a truncated buffer, nesting
// deeper than a hierarchy can be, or a position-only hierarchy (not a format).
int qv_DynNet_GetBufferSize(const uint8_t* buffer, size_t available, uint8_t slotFlags);
// Applies the state to the body (null: read past it). Bytes consumed, or -1 for a truncated
// buffer, a hierarchy index that is not the body's, a record with reserved bits set or a
// position-only hierarchy; on -1 the body may hold part of the state of its hierarchy.
int qv_DynNet_BufferToHierarchy(const uint8_t* buffer, size_t available, qvPhysicsObject* body, uint32_t applyFlags,
                                uint8_t slotFlags);

// ---- History ----------------------------------------------------------------------------------

constexpr int QV_NET_TICKS = 25;
constexpr int QV_NET_SLOT_HEADER = 16;
constexpr int QV_NET_CONTROL_RECORD = 52;
constexpr uint32_t QV_NET_RECORDED = 0x8000;            // activity flag: the body takes part
constexpr uint32_t QV_NET_CARRIES_CONTROLS = 0x1000000; // flag word: a car with a control record

// Slot header, at the start of each slot; the state data follows at offset 16.
struct qvDynNetSlot {
    int32_t time = -1; // -1: empty
    uint8_t recordFlags = 0;
    uint8_t state = 0; // 0x1 inputs received, 0x2 own inputs, 0x4 locked, 0x8 provisional, 0x10 records replaced
    uint16_t length = 0;
    int32_t sendMark = 0;
    uint32_t attached = 0; // attached records: none in this system
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + QV_NET_SLOT_HEADER; }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + QV_NET_SLOT_HEADER; }
};
static_assert(sizeof(qvDynNetSlot) == QV_NET_SLOT_HEADER, "the slot header is 16 bytes");

// The tick table: recording a time not in it advances the current index and stores the time.
void qv_DynNet_ResetTicks();
int qv_DynNet_TickIndex(int32_t time); // -1 when not held
int qv_DynNet_AddTick(int32_t time);   // its index
int qv_DynNet_CurrentTick();
int32_t qv_DynNet_TickTime(int index);

// The body's history: 25 slots of the slot size (the record size + 16, + 68 for a car). 0; 14.
int qv_DynNet_AllocateHistory(qvPhysicsObject* body);
void qv_DynNet_FreeHistory(qvPhysicsObject* body);
void qv_DynNet_SetSlotSize(int bytes, qvPhysicsObject* body); // rounded up to 4; a history of another size goes
void qv_DynNet_ClearHistory(qvPhysicsObject* body);
int qv_DynNet_SlotSize(const qvPhysicsObject* body);
qvDynNetSlot* qv_DynNet_Slot(qvPhysicsObject* body, int index);
// time 0: the slot with the smallest valid time (before now + 100000); else the slot of the
// time's tick, when it holds that time.
qvDynNetSlot* qv_DynNet_FindSlot(qvPhysicsObject* body, int32_t time, int32_t now);
// Stores the body's state for the tick at index (a locked slot is left alone).
void qv_DynNet_StoreState(int index, int32_t time, qvPhysicsObject* body);
// Applies the slot of the tick to the body: 1, or 0 when the slot holds another time.
int qv_DynNet_ApplySlot(int32_t time, int index, qvPhysicsObject* body);
// Every recorded body of the world: its state stored for the tick (the tick added to the table).
void qv_DynNet_RecordTick(int32_t time, qvDynWorld* world);
// Every recorded body of the world takes its state of the tick. 1, or 0 when the table has no such tick.
int qv_DynNet_ApplyTick(int32_t time, qvDynWorld* world);
// FNV-1 over the slot's state data.
uint32_t qv_DynNet_SlotHash(const qvDynNetSlot* slot);
uint32_t qv_DynNet_Fnv1(const uint8_t* data, size_t length);

// ---- Cars' control records ----------------------------------------------------------------------

// A car's slot holds its 52-byte control record at the slot's end, after the state. The vehicle
// library supplies what the records hold (qv_CarControl_NetHooks); without hooks a car's record
// stays as it is and its state alone is stored, applied and sent.
struct qvDynNetControlHooks {
    // The lump's car into the record: the inputs too when asked, the state unless it stepped.
    void (*write)(QV::Lump* lump, uint8_t* record, bool inputs) = nullptr;
    // The owner's own inputs quantised into the record and applied back to its car.
    void (*recordOwn)(QV::Lump* lump, uint8_t* record) = nullptr;
    // The record's state and inputs given to the lump's car.
    void (*apply)(QV::Lump* lump, const uint8_t* record) = nullptr;
    // The inputs of n records as a bit stream from the start of out: bits written, -1 when they
    // do not fit; and its reverse (bits read, -1 when the stream ends early; changedAt the first
    // record whose inputs changed, n when none did).
    int (*encode)(const uint8_t* const* records, int n, uint8_t* out, size_t capacity) = nullptr;
    int (*decode)(uint8_t* const* records, int n, const uint8_t* in, size_t size, int* changedAt) = nullptr;
};
void qv_DynNet_SetControlHooks(const qvDynNetControlHooks* hooks);           // null: none
uint8_t* qv_DynNet_ControlRecord(qvPhysicsObject* body, qvDynNetSlot* slot); // null unless the body carries controls

// The slot of a tick ahead of or behind the current one, made ready for received data: cleared,
// the time set, marked provisional. Null without a history.
qvDynNetSlot* qv_DynNet_SlotForTick(qvPhysicsObject* body, int32_t time, int32_t now);
// Stores and applies the body's state for the newest tick of the table.
void qv_DynNet_ReRecordLatest(qvPhysicsObject* body);
// Every locally controlled recorded body with a slot of the time whose own inputs are not in yet:
// its inputs recorded into the slot (and applied back), its confirmed time raised to the time.
void qv_DynNet_RecordOwnInputs(int32_t time, qvDynWorld* world);

// ---- State streams -------------------------------------------------------------------------------

// One receiving member: its index (a body's owner is the owning member's index + 1), the time
// last sent to it, and the members' interest masks (bit i: member i hears of that member's objects).
struct qvDynNetDestination {
    int member = 0;
    int32_t lastSent = 0;
    const uint32_t* interest = nullptr;
    int members = 0;
};
// The state stream for a member: a block for every car whose owner's interest takes in the
// destination, covering the ticks not yet sent (8 ticks, or a resend of up to 16 reaching back
// at most 600 ms): resend escape, 5-bit id, 4-bit age, the resend's 4-bit count, the control
// records' inputs (not to the car's own owner), the attached-record section (a 0 bit). now is the
// session time a, b the sending time. Bytes written (the last byte padded), -1 when capacity is
// too small; the destination's last-sent time becomes a.
int qv_DynNet_WriteStream(qvDynWorld* world, int32_t a, int32_t b, qvDynNetDestination& destination, uint8_t* out,
                          size_t capacity);
// Reads a member's stream sent at its time r: the inputs go into the slots of their ticks (new
// provisional slots for ticks ahead), the confirmed times rise, a changed input lowers the
// earliest change time. Bytes consumed, or -1 for an unknown id, a truncated block or attached
// records (which nothing here reads); blocks before a failing one stay applied.
int qv_DynNet_ReadStream(qvDynWorld* world, int32_t r, int32_t now, const uint8_t* data, size_t size);

// ---- Broken objects --------------------------------------------------------------------------------

// A body whose state hash differs from a member's: logged ("Broken name, ldt=.. statetime=..")
// and kept in a ring of 128 records (read and write positions) for re-synchronisation. Removing a
// body from a world empties the ring.
constexpr int QV_NET_BROKEN_RING = 128;
void qv_DynNet_RecordBrokenState(QV::Lump* lump, const qvDynNetSlot* slot);
void qv_DynNet_ClearBrokenRing();
int qv_DynNet_BrokenCount();                   // records between the read and the write position
QV::Lump* qv_DynNet_TakeBroken(int32_t* time); // the oldest record, or null when the ring is empty

// ---- Recorded objects and state sources ---------------------------------------------------------

// A further holder of per-tick state besides the bodies (the network layer's and the game's): it
// begins and applies ticks with the bodies, and its hash at a tick travels in the hash block.
struct qvDynNetRecordedObject {
    virtual ~qvDynNetRecordedObject() = default;
    virtual void BeginTick(int32_t time) = 0;
    virtual void ApplyTick(int32_t time) = 0;
    virtual uint32_t HashAt(int32_t time) = 0;
    virtual int HashWidth() = 0; // bits of the hash sent, 0..32
    virtual void OnMismatch(int member, int32_t time) = 0;
};
// A member's source of states: with any, the confirmed time is the smallest of their latest times,
// recording and applying a tick also begin and apply each source, and the cars' inputs are not
// applied from their control records (the sources carry them).
struct qvDynNetStateSource {
    virtual ~qvDynNetStateSource() = default;
    virtual int32_t LatestTime() = 0;
    virtual void BeginTick(int32_t time) = 0;
    virtual void ApplyTick(int32_t time) = 0;
};
// Both lists are held, not owned, in the order added; adding one twice keeps one entry. The
// network layer empties them when its session ends (Clear).
void qv_DynNet_AddRecordedObject(qvDynNetRecordedObject* object);
void qv_DynNet_RemoveRecordedObject(qvDynNetRecordedObject* object);
void qv_DynNet_AddStateSource(qvDynNetStateSource* source);
void qv_DynNet_RemoveStateSource(qvDynNetStateSource* source);
bool qv_DynNet_HasStateSources();
void qv_DynNet_ClearRecordedObjectsAndSources();

// ---- Confirmed time and hash blocks -----------------------------------------------------------

// The earliest tick whose inputs changed since it was last consumed (lowered by changes of past
// data, raised by the network layer once it has re-simulated); INT32_MAX at first.
void qv_DynNet_SetEarliestChange(int32_t time);
void qv_DynNet_LowerEarliestChange(int32_t time);
int32_t qv_DynNet_EarliestChange();
// With state sources, the smallest of their latest times (never later than now); without, the
// smallest confirmed time of the world's recorded bodies confirmed less than 500 ms before now,
// now when there are none.
int32_t qv_DynNet_ConfirmedTime(qvDynWorld* world, int32_t now);
constexpr uint32_t QV_NET_LOCAL_CONTROL = 0x800000; // the flag word: this member makes the inputs
// The hash block: the checked time t (32 bits), each recorded object's hash at t in its hash
// width ("Zero hash found" logged for a zero), then for each recorded body with a network id
// (any with state sources, else locally controlled or confirmed at t or later) whose slot of t
// holds a state, its 5-bit id and the low 11 bits of the slot's FNV-1 hash. Bytes written (0:
// nothing to check), or -1 when capacity is too small.
int qv_DynNet_WriteHashBlock(qvDynWorld* world, int32_t now, uint8_t* out, size_t capacity);
// Checks a member's hash block: a recorded object whose own non-zero hash differs hears of it
// (OnMismatch with memberIndex), a body whose slot hash differs goes in the broken-object ring.
// 1; 0 when t is not checkable here; -1 for a block shorter than its time and object hashes.
int qv_DynNet_ReadHashBlock(qvDynWorld* world, int32_t now, const uint8_t* data, size_t size, const char* member,
                            int memberIndex = -1);

// The world step's session hooks for the default world's state history: storing a tick's states,
// applying them, and the newest time in the tick table. The network layer adds its own
// (session state, sending, fixes).
void qv_DynNet_FillHooks(struct qvDynNetHooks& hooks);
