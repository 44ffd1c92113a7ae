// The car's 52-byte control record of a network tick: the driver inputs of the tick and the car
// state a re-simulation after a rewind needs, and the delta coding that sends only the inputs.
// The owning member quantises its own inputs into the record and applies them back, so that it
// drives with exactly what the others receive.
#pragma once

#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/vehicle/PhysicsCar.h"

#include <cstddef>
#include <cstdint>

constexpr size_t QV_CAR_CONTROL_SIZE = 52;

// With inputs, writes the input fields; then, unless the car stepped this frame, the state fields.
void qv_CarControl_Write(const PhysicsCar* car, uint8_t* record, bool inputs);
// Sets the state of the lump's car from the record. 0; 1 when the lump has no car.
int qv_CarControl_Restore(const uint8_t* record, QV::Lump* lump);
// Sets the lump's car's inputs from the record (mode 3: the compact first word). 0; 1 without a car.
// Nothing (0) while the network has state sources: they carry the inputs.
int qv_CarControl_ApplyInputs(const uint8_t* record, int mode, QV::Lump* lump);
// Writes the inputs of n records as a bit stream at the position; returns the bits written, or -1
// when they do not fit in capacity bytes.
int qv_CarControl_EncodeInputs(const uint8_t* const* records, int n, uint8_t* out, size_t capacity);
// Reads n records' inputs back into records (state fields untouched). The bits read, or -1 when
// the stream ends early. changedAt (when given) takes the first record whose inputs differ from
// what it held, or n when none do.
int qv_CarControl_DecodeInputs(uint8_t* const* records, int n, const uint8_t* in, size_t size, int* changedAt = nullptr);

// The state history's hooks for the cars' records: write (the lump's car), record own inputs
// (written with the inputs and applied back), apply (restore, then the inputs), and the input
// coding. The network layer installs them with qv_DynNet_SetControlHooks.
qvDynNetControlHooks qv_CarControl_NetHooks();
