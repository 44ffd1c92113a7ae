#include "engine/system/BitPack.h"

#include "engine/system/ErrorCodes.h"

namespace {

bool validArguments(const void* data, int n, int bitPosition)
{
    if (!data) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return false;
    }
    if (n < 0 || n > 32 || bitPosition < 0 || bitPosition > 7) {
        qv_SetLastError(QV_ERR_PARAMETER_RANGE);
        return false;
    }
    return true;
}

} // namespace

uint8_t* qv_BitPack_Write(uint8_t* data, int n, uint32_t value, int& bitPosition)
{
    if (!validArguments(data, n, bitPosition)) return data;
    uint64_t bits = n == 32 ? value : value & ((uint32_t(1) << n) - 1);
    while (n > 0) {
        const int room = 8 - bitPosition;
        const int take = n < room ? n : room;
        const auto keepBelow = uint8_t((1u << bitPosition) - 1);
        *data = uint8_t((*data & keepBelow) | ((bits & ((1u << take) - 1)) << bitPosition));
        bits >>= take;
        n -= take;
        bitPosition += take;
        if (bitPosition == 8) {
            bitPosition = 0;
            ++data;
        }
    }
    return data;
}

const uint8_t* qv_BitPack_Read(const uint8_t* data, uint32_t& out, int& bitPosition, int n)
{
    if (!validArguments(data, n, bitPosition)) return data;
    uint64_t bits = 0;
    int got = 0;
    while (got < n) {
        const int room = 8 - bitPosition;
        const int take = (n - got) < room ? (n - got) : room;
        const uint64_t part = (uint32_t(*data) >> bitPosition) & ((1u << take) - 1);
        bits |= part << got;
        got += take;
        bitPosition += take;
        if (bitPosition == 8) {
            bitPosition = 0;
            ++data;
        }
    }
    out = uint32_t(bits);
    return data;
}

uint8_t* qv_BitPack_WriteBit(uint8_t* data, bool bit, int& bitPosition)
{
    return qv_BitPack_Write(data, 1, bit ? 1u : 0u, bitPosition);
}

const uint8_t* qv_BitPack_ReadBit(const uint8_t* data, bool& bit, int& bitPosition)
{
    uint32_t value = 0;
    const uint8_t* next = qv_BitPack_Read(data, value, bitPosition, 1);
    bit = value != 0;
    return next;
}

uint8_t* qv_BitPack_WriteByte(uint8_t* data, uint8_t value, int& bitPosition)
{
    return qv_BitPack_Write(data, 8, value, bitPosition);
}

const uint8_t* qv_BitPack_ReadByte(const uint8_t* data, uint8_t& value, int& bitPosition)
{
    uint32_t bits = 0;
    const uint8_t* next = qv_BitPack_Read(data, bits, bitPosition, 8);
    value = uint8_t(bits);
    return next;
}

uint8_t* qv_BitPack_CopyBytes(uint8_t* data, const void* source, size_t count, int& bitPosition)
{
    if (count == 0) return data;
    if (!source) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return data;
    }
    const auto* bytes = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* next = qv_BitPack_WriteByte(data, bytes[i], bitPosition);
        if (next == data) return data; // refused: bad buffer or position
        data = next;
    }
    return data;
}

const uint8_t* qv_BitPack_ReadBytes(const uint8_t* data, void* destination, size_t count, int& bitPosition)
{
    if (count == 0) return data;
    if (!destination) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return data;
    }
    auto* bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* next = qv_BitPack_ReadByte(data, bytes[i], bitPosition);
        if (next == data) return data;
        data = next;
    }
    return data;
}
