// The engine's random numbers: one 32-bit linear congruential generator,
// state := state x 214013 + 2531011 (mod 2^32), each draw giving (state >> 16) & 0x7FFF (0..32767).
// Draws come from the active generator record: the shared record unless code that needs its own
// sequence (lightning bolts, image noise, the card effects' particles) has made its own record
// active for a while. Each thread has its own active pointer, the shared record until it makes
// another active; the records are not locked: draw only on the main thread.
// Ranges are computed in 64 bits, so any int bounds work; results for ranges above 32768 take at
// most 32768 distinct values, spread evenly across the range.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

struct qvRandomGenerator {
    uint32_t seed = 1;                     // the last seed given
    uint32_t state = 1;                    // the current state
    uint32_t previousState = 0;            // the state before the last re-seed
    qvRandomGenerator* previous = nullptr; // the record that was active before this one
};

constexpr uint32_t QV_RANDOM_MULTIPLIER = 214013u;
constexpr uint32_t QV_RANDOM_INCREMENT = 2531011u;
constexpr int QV_RANDOM_MAX = 0x7FFF;

// The shared record (seed 1 at start) and the active one.
qvRandomGenerator& qv_Random_Shared();
qvRandomGenerator& qv_Random_Active();
// Makes a record active, remembering the one it replaces; Deactivate restores that one.
// Deactivating a record that is not active changes nothing and returns false.
void qv_Random_Activate(qvRandomGenerator& generator);
bool qv_Random_Deactivate(qvRandomGenerator& generator);

// Re-seeds a record: seed and state := value, the old state is kept in previousState.
void qv_Rng_Seed(uint32_t value, qvRandomGenerator& generator);
// Re-seeds the active record.
void qv_Random_Seed(uint32_t value);

// One step of a record's state and its 15-bit draw.
int qv_Rng_Draw(qvRandomGenerator& generator);
int qv_Random_Draw();
// One step giving draw / 32767 in [0, 1] (the lumps' random phase).
float qv_Random_Fraction();

// An integer between the bounds, both included, in either order: lo + (hi - lo + 1) r / 32768.
// Equal bounds give that bound without a draw.
int qv_RandomInt(int a, int b);
// lo + (hi - lo) r / 32768 in [lo, hi): never hi. Equal bounds give a without a draw.
float qv_RandomFloat(float a, float b);
// 0 when both bounds are 0; else qv_RandomFloat drawn again while the result is exactly 0. After
// 64 zero results (a range holding no other float) the bound farther from 0 is returned.
float qv_RandomFloatNonZero(float a, float b);
// 0..range inclusive ((|range| + 1) r / 32768), negated for a negative range; one draw always.
int qv_Rng_Next(int range, qvRandomGenerator& generator);

// A unit vector, uniform on the sphere (z uniform in [-1, 1], then an angle): two draws.
void qv_Rng_RandomUnitV3(qvRandomGenerator& generator, qvV3& out);
void qv_RandomUnitV3(qvV3& out);
// A unit vector whose angle from the axis is uniform between the two angles (degrees), at a
// uniform turn about the axis (one draw for the angle unless the two are equal, one for the
// turn). A zero axis counts as (0, 0, 1).
void qv_RandomDirectionInCone(const qvV3& axis, float minDegrees, float maxDegrees, qvV3& out);
