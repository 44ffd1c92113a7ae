// The car control record and the delta coding of its inputs.
#include "engine/dynamics/vehicle/NetControls.h"

#include "engine/dynamics/NetStates.h"

#include "engine/system/Quantise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Packs a car's simulated state and driver inputs into a 52-byte little-endian record and puts
// them back. Write fills the record; Restore reads back the state and ApplyInputs the controls, so
// a full replay calls both. Encode and decode touch only the input bits (bytes 20 to 23 and parts
// of 28 and 30), turning a run of records into a bit stream in which each record is coded against
// its predecessor. The two sides of each pair must agree on ranges, bit positions and order,
// because the data does not describe itself. The hooks at the end bind all this to lumps.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutF(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}
float GetF(const uint8_t* p)
{
    const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
uint8_t B254(float x) { return uint8_t(std::floor(std::fmin(std::fmax(x, 0.0f), 1.0f) * 254 + 0.5f)); }
uint8_t B126(float x) { return uint8_t(std::floor(std::fmin(std::fmax(x, 0.0f), 1.0f) * 126 + 0.5f)); }
// Reads the low bits of v as a two's complement number by flipping the sign bit and subtracting
// its weight. With 2 bits, 3 becomes (3 ^ 2) - 2 = -1 and 1 becomes 3 - 2 = 1.
int SignExtend(uint32_t v, int bits)
{
    const uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return int(v ^ m) - int(m);
}
// Keeps only the sign, as the 2-bit codes that SignExtend turns back into 1, -1 and 0.
uint32_t SignCode(float v) { return v > 0 ? 1u : v < 0 ? 3u
                                                       : 0u; }
// Upper end of the probe's quantising range. It comes from the car and not from the record, so the
// writing and the restoring car need the same mounts and give.
float ProbeRange(const PhysicsCar* car, int i) { return car->mounts[i].y + car->give[i]; }

// A bit stream over a fixed buffer, least significant bit first.
struct Bits {
    uint8_t* out = nullptr;
    const uint8_t* in = nullptr;
    size_t size = 0, at = 0;
    // Stays set once the buffer is exhausted: the position stops at the end, so later calls fail
    // too. Callers can therefore check once after a group of calls.
    bool failed = false;
    void Put(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i, ++at) {
            if (at / 8 >= size) {
                failed = true;
                return;
            }
            uint8_t& b = out[at / 8];
            // Each byte is cleared when its first bit is reached, so the caller's buffer needs no
            // clearing and the unused bits of the last byte are 0.
            if (at % 8 == 0) b = 0;
            if ((v >> i) & 1) b |= uint8_t(1u << (at % 8));
        }
    }
    uint32_t Get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at) {
            if (at / 8 >= size) {
                failed = true;
                return 0;
            }
            if ((in[at / 8] >> (at % 8)) & 1) v |= 1u << i;
        }
        return v;
    }
};

// Asks in turn whether v is the previous value, 0 or max, and sends the raw byte if none fits.
// Questions that p already answers are left out. From 0 to 254 costs the two bits 0, 1; from 50 to
// 100 costs three 0 bits and 8 raw bits, 11 in all.
void PutByteCode(Bits& b, uint8_t v, uint8_t p, uint8_t max)
{
    if (v == p) return b.Put(1, 1);
    b.Put(0, 1);
    if (v == 0) return b.Put(1, 1); // p is not 0 here
    if (p != 0) b.Put(0, 1);
    if (v == max) return b.Put(1, 1);
    if (p != max) b.Put(0, 1);
    b.Put(v, 8);
}

// Must skip the same questions as PutByteCode for the same p, or every later bit is read out of
// place.
uint8_t GetByteCode(Bits& b, uint8_t p, uint8_t max)
{
    if (b.Get(1)) return p;
    if (p != 0 && b.Get(1)) return 0;
    if (p != max && b.Get(1)) return max;
    return uint8_t(b.Get(8));
}

// The five inputs of a record: throttle, brake byte, lean bits, steer left, steer right.
struct Inputs {
    uint8_t throttle = 0, brake = 0, lean = 0, left = 0, right = 0;
    bool operator==(const Inputs&) const = default;
};
Inputs InputsOf(const uint8_t* r) { return {r[20], r[21], uint8_t(r[30] & 3), r[22], r[23]}; }
// The low four option bits, kept in bits 2 to 5 of byte 28. Mode bits 2 and 3 (mask 0xC) select
// graded steering over on/off steering.
uint8_t ModeOf(const uint8_t* r) { return uint8_t((r[28] >> 2) & 0xF); }

} // namespace

void qv_CarControl_Write(const PhysicsCar* car, uint8_t* r, bool inputs)
{
    if (inputs) {
        r[20] = B254(car->throttle);
        // The handbrake shares the byte as its top bit, which is why the brake itself has only 0
        // to 126.
        r[21] = uint8_t(B126(car->brake) | (car->handbrake != 0 ? 0x80 : 0));
        const bool analog = car->options & (QV_CAR_SCALED_KEYS | QV_CAR_ANALOG_STEERING);
        r[22] = analog ? B254(car->steerLeft) : (car->steerLeft != 0 ? 254 : 0);
        r[23] = analog ? B254(car->steerRight) : (car->steerRight != 0 ? 254 : 0);
        // Byte 28 is shared with skidSteer in its low two bits, so the input part and the state
        // part each preserve the other's bits.
        r[28] = uint8_t((r[28] & ~0x3C) | ((car->options & 0xF) << 2));
        r[30] = uint8_t((r[30] & ~3) | (uint32_t(int(car->leanInput)) & 3));
    }
    // From here on is state. When the flag is set, the record keeps the state it already held and
    // only the inputs above are new.
    if (car->steppedThisFrame) return;
    const CarEngine* e = car->engine;
    Put16(r + 0, qv_QuantiseFloat16(e->w, 0, 2000));
    Put16(r + 2, qv_QuantiseFloat16(car->shaftSpeed, -600, 600));
    for (int i = 0; i < 4; ++i) {
        Put16(r + 4 + 2 * i, qv_QuantiseFloat16(car->spin[i], -600, 600));
        Put16(r + 12 + 2 * i, qv_QuantiseFloat16(car->probe[i], 0, ProbeRange(car, i)));
    }
    Put16(r + 24, qv_QuantiseFloat16(car->curvature, -car->maxCurvature, car->maxCurvature));
    // The gear takes four bits as a signed number, so -8 to 7 survive; -1 is stored as 15. The
    // lock fields have two bits each and hold -2 to 1.
    r[26] = uint8_t((car->driveState & 3) | ((uint32_t(e->gear) & 0xF) << 2) | ((uint32_t(car->lockFront) & 3) << 6));
    r[27] = uint8_t((uint32_t(car->lockRear) & 3) | ((uint32_t(car->lockMid) & 3) << 2) | (SignCode(car->slideFront) << 4) |
                    (SignCode(car->slideRear) << 6));
    r[28] = uint8_t((r[28] & 0x3C) | (uint32_t(int(car->skidSteer)) & 3));
    uint8_t b29 = 0;
    for (int i = 0; i < 4; ++i)
        if (car->maxExtension[i] != 0) b29 |= uint8_t(1u << i);
    b29 |= uint8_t((car->clutchDown ? 1 : 0) << 4);
    // Three bits, so only counts from 0 to 7 come back unchanged.
    b29 |= uint8_t((uint32_t(car->sleepCounter) & 7) << 5);
    r[29] = b29;
    r[31] = car->airTime;
    PutF(r + 32, e->brakeTimer);
    PutF(r + 36, e->engineBrakeTimer);
    PutF(r + 40, car->startSlip[0]);
    PutF(r + 44, car->startSlip[1]);
    Put16(r + 48, qv_QuantiseFloat16(car->leanState, -3, 3));
    Put16(r + 50, qv_QuantiseFloat16(car->oldTraction, 0, 1));
}

// Puts back the state only; the inputs are left to qv_CarControl_ApplyInputs. Returns 1 when the
// lump has no car.
int qv_CarControl_Restore(const uint8_t* r, QV::Lump* lump)
{
    PhysicsCar* car = qv_CarList_Find(lump);
    if (!car) return 1;
    CarEngine* e = car->engine;
    car->steppedThisFrame = 0;
    e->w = qv_DequantiseFloat16(Get16(r + 0), 0, 2000);
    // rpm is not in the record and is derived again from w, radians per second to turns per minute
    // (60 / 2 pi): 100 gives about 955.
    e->rpm = e->w * 9.549296f;
    car->shaftSpeed = qv_DequantiseFloat16(Get16(r + 2), -600, 600);
    for (int i = 0; i < 4; ++i) {
        car->spin[i] = qv_DequantiseFloat16(Get16(r + 4 + 2 * i), -600, 600);
        car->probe[i] = qv_DequantiseFloat16(Get16(r + 12 + 2 * i), 0, ProbeRange(car, i));
    }
    car->curvature = qv_DequantiseFloat16(Get16(r + 24), -car->maxCurvature, car->maxCurvature);
    car->driveState = r[26] & 3;
    e->gear = SignExtend(r[26] >> 2, 4);
    car->lockFront = int8_t(SignExtend(r[26] >> 6, 2));
    car->lockRear = int8_t(SignExtend(r[27], 2));
    car->lockMid = int8_t(SignExtend(r[27] >> 2, 2));
    car->slideFront = float(SignExtend(r[27] >> 4, 2));
    car->slideRear = float(SignExtend(r[27] >> 6, 2));
    car->skidSteer = float(SignExtend(r[28], 2));
    // Only zero or nonzero was recorded, so a set bit restores the full probe range whatever the
    // extension was.
    for (int i = 0; i < 4; ++i) car->maxExtension[i] = (r[29] >> i) & 1 ? ProbeRange(car, i) : 0;
    car->clutchDown = (r[29] >> 4) & 1;
    car->sleepCounter = (r[29] >> 5) & 7;
    car->airTime = r[31];
    e->brakeTimer = GetF(r + 32);
    e->engineBrakeTimer = GetF(r + 36);
    car->startSlip[0] = GetF(r + 40);
    car->startSlip[1] = GetF(r + 44);
    car->leanState = qv_DequantiseFloat16(Get16(r + 48), -3, 3);
    car->oldTraction = qv_DequantiseFloat16(Get16(r + 50), 0, 1);
    return 0;
}

int qv_CarControl_ApplyInputs(const uint8_t* r, int mode, QV::Lump* lump)
{
    if (qv_DynNet_HasStateSources()) return 0; // the sources carry the inputs
    PhysicsCar* car = qv_CarList_Find(lump);
    if (!car) return 1;
    // In mode 3 the record is instead one packed 32-bit word, with curvature in the low five bits
    // and throttle, brake and handbrake as single bits. Options and lean input are left as they
    // are.
    if (mode == 3) {
        const uint32_t w = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
        const float max = car->maxCurvature;
        // Dividing by 30 makes code 15 the centre, 0 full left and 30 full right. With max 0.3,
        // code 20 gives -0.3 + 0.6 * 20 / 30 = 0.1.
        car->curvature = -max + 2 * max * float(w & 0x1F) / 30;
        car->throttle = (w >> 5) & 1 ? 1.0f : 0.0f;
        car->brake = (w >> 6) & 1 ? 1.0f : 0.0f;
        car->handbrake = (w >> 7) & 1 ? 1.0f : 0.0f;
        // Steering is the square of the curvature's share of the maximum: 0.1 of 0.3 gives about
        // 0.11. The test avoids dividing by zero.
        const float c2 = max > 0 ? car->curvature * car->curvature / (max * max) : 0;
        const bool analog = car->options & QV_CAR_ANALOG_STEERING;
        car->steerLeft = analog && car->curvature < 0 ? c2 : 0;
        car->steerRight = analog && car->curvature > 0 ? c2 : 0;
        return 0;
    }
    car->throttle = r[20] / 254.0f;
    car->brake = (r[21] & 0x7F) / 126.0f;
    car->handbrake = (r[21] & 0x80) ? 1.0f : 0.0f;
    // These are mode bits 2 and 3 of the record. The car's own options are replaced only further
    // down, so they must not be consulted here.
    if ((r[28] >> 4) & 3) {
        car->steerLeft = r[22] / 254.0f;
        car->steerRight = r[23] / 254.0f;
    } else {
        car->steerLeft = r[22] ? 1.0f : 0.0f;
        car->steerRight = r[23] ? 1.0f : 0.0f;
    }
    car->options = (car->options & ~0xFu) | ((r[28] >> 2) & 0xF);
    car->leanInput = float(SignExtend(r[30], 2));
    return 0;
}

// Returns the number of bits written, not bytes, or -1 when the buffer is too small. Ten idle
// records of one mode take 3 header bits, 4 mode bits and 10 repeat bits: 17 bits, or 3 bytes.
int qv_CarControl_EncodeInputs(const uint8_t* const* records, int n, uint8_t* out, size_t capacity)
{
    Bits b;
    b.out = out;
    b.size = capacity;
    // A first pass finds what the whole run can omit: a repeated mode, and brake or lean that is
    // zero throughout.
    bool modeVaries = false, brake = false, lean = false;
    for (int i = 0; i < n; ++i) {
        if (ModeOf(records[i]) != ModeOf(records[0])) modeVaries = true;
        if (records[i][21]) brake = true;
        if (records[i][30] & 3) lean = true;
    }
    b.Put(modeVaries, 1);
    b.Put(brake, 1);
    b.Put(lean, 1);
    // The first record is compared with all-zero inputs, and the decoder has to start from the
    // same values.
    Inputs prev{};
    for (int i = 0; i < n; ++i) {
        const uint8_t* r = records[i];
        const uint8_t mode = ModeOf(r);
        if (i == 0 || modeVaries) b.Put(mode, 4);
        const Inputs now = InputsOf(r);
        if (now == prev) {
            b.Put(1, 1);
            continue;
        }
        b.Put(0, 1);
        PutByteCode(b, now.throttle, prev.throttle, 254);
        if (brake) PutByteCode(b, now.brake, prev.brake, 126);
        if (lean) b.Put(now.lean, 2);
        if (mode & 0xC) {
            PutByteCode(b, now.left, prev.left, 254);
            PutByteCode(b, now.right, prev.right, 254);
        } else {
            // On/off steering sends only whether each side is nonzero; the decoder returns 254 for
            // a set bit, the value Write stores in this mode.
            b.Put((now.left ? 1u : 0u) | (now.right ? 2u : 0u), 2);
        }
        prev = now;
    }
    return b.failed ? -1 : int(b.at);
}

// Overwrites the inputs and mode of existing records and leaves their state alone. Returns the
// bits read, or -1 if the input ends early. changedAt, which may be null, receives the first index
// whose inputs or mode differ from what was held, or n if none do.
int qv_CarControl_DecodeInputs(uint8_t* const* records, int n, const uint8_t* in, size_t size, int* changedAt)
{
    Bits b;
    b.in = in;
    b.size = size;
    const bool modeVaries = b.Get(1), brake = b.Get(1), lean = b.Get(1);
    Inputs prev{};
    uint8_t mode = 0;
    int changed = n;
    for (int i = 0; i < n && !b.failed; ++i) {
        if (i == 0 || modeVaries) mode = uint8_t(b.Get(4));
        Inputs now = prev;
        if (!b.Get(1)) {
            now.throttle = GetByteCode(b, prev.throttle, 254);
            now.brake = brake ? GetByteCode(b, prev.brake, 126) : 0;
            now.lean = lean ? uint8_t(b.Get(2)) : 0;
            if (mode & 0xC) {
                now.left = GetByteCode(b, prev.left, 254);
                now.right = GetByteCode(b, prev.right, 254);
            } else {
                const uint32_t bits = b.Get(2);
                now.left = bits & 1 ? 254 : 0;
                now.right = bits & 2 ? 254 : 0;
            }
        }
        // Tested before the record is touched, so a cut-off record stays as it was, while those
        // before it keep their decoded values.
        if (b.failed) break;
        uint8_t* r = records[i];
        const Inputs held = InputsOf(r);
        if (!(held == now) || ModeOf(r) != mode) changed = std::min(changed, i);
        r[20] = now.throttle;
        r[21] = now.brake;
        r[22] = now.left;
        r[23] = now.right;
        r[28] = uint8_t((r[28] & ~0x3C) | (mode << 2));
        r[30] = uint8_t((r[30] & ~3) | now.lean);
        prev = now;
    }
    if (changedAt) *changedAt = changed;
    return b.failed ? -1 : int(b.at);
}

qvDynNetControlHooks qv_CarControl_NetHooks()
{
    qvDynNetControlHooks h;
    h.write = [](QV::Lump* lump, uint8_t* record, bool inputs) {
        if (const PhysicsCar* car = qv_CarList_Find(lump)) qv_CarControl_Write(car, record, inputs);
    };
    h.recordOwn = [](QV::Lump* lump, uint8_t* record) {
        const PhysicsCar* car = qv_CarList_Find(lump);
        if (!car) return;
        qv_CarControl_Write(car, record, true);
        // Applying the record straight back makes the car run on the rounded inputs the record
        // holds, not on the finer originals.
        qv_CarControl_ApplyInputs(record, 0, lump);
    };
    h.apply = [](QV::Lump* lump, const uint8_t* record) {
        if (qv_CarControl_Restore(record, lump) == 0) qv_CarControl_ApplyInputs(record, 0, lump);
    };
    h.encode = qv_CarControl_EncodeInputs;
    h.decode = qv_CarControl_DecodeInputs;
    return h;
}
