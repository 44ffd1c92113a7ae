// The bit packer of replay and network records. Values go into a byte buffer at a running bit
// position (0..7 within the current byte), least significant bit first, each byte filled from
// its bit 0 upwards; when the position wraps past 7 the data pointer moves to the next byte.
// Writing clears the current byte above the position before adding bits, so a buffer is written
// front to back and any old contents beyond the written bits are dropped.
// Each call takes the data pointer and the position, and returns the pointer after the operation
// with the position updated in place. Bad arguments (a null buffer, a position outside 0..7, a
// bit count outside 0..32) write or read nothing, return the pointer unchanged and set the last
// error (30 or 21).
#pragma once

#include <cstddef>
#include <cstdint>

// Stores the low n bits of value (n = 0..32).
uint8_t* qv_BitPack_Write(uint8_t* data, int n, uint32_t value, int& bitPosition);
// Reads n bits (n = 0..32) into out; bits above n are zero.
const uint8_t* qv_BitPack_Read(const uint8_t* data, uint32_t& out, int& bitPosition, int n);

// One bit, one byte (8 bits), or a run of bytes, in the same bit order.
uint8_t* qv_BitPack_WriteBit(uint8_t* data, bool bit, int& bitPosition);
const uint8_t* qv_BitPack_ReadBit(const uint8_t* data, bool& bit, int& bitPosition);
uint8_t* qv_BitPack_WriteByte(uint8_t* data, uint8_t value, int& bitPosition);
const uint8_t* qv_BitPack_ReadByte(const uint8_t* data, uint8_t& value, int& bitPosition);
// Writes count bytes from source into the stream; qv_BitPack_ReadBytes is its reverse.
uint8_t* qv_BitPack_CopyBytes(uint8_t* data, const void* source, size_t count, int& bitPosition);
const uint8_t* qv_BitPack_ReadBytes(const uint8_t* data, void* destination, size_t count, int& bitPosition);
