#include "engine/system/Cipher.h"

#include "engine/system/ErrorCodes.h"

#include <utility>

int qv_RC4_Init(qvRC4& state, const void* key, size_t keyLength)
{
    if (!key || keyLength == 0) return qv_Fail(QV_ERR_INVALID_PARAM);
    const auto* k = static_cast<const uint8_t*>(key);
    for (int n = 0; n < 256; ++n) state.s[n] = uint8_t(n);
    uint8_t j = 0;
    for (int n = 0; n < 256; ++n) {
        j = uint8_t(j + state.s[n] + k[size_t(n) % keyLength]);
        std::swap(state.s[n], state.s[j]);
    }
    state.i = 0;
    state.j = 0;
    return QV_OK;
}

namespace {

inline uint8_t nextKeyByte(qvRC4& st)
{
    st.i = uint8_t(st.i + 1);
    st.j = uint8_t(st.j + st.s[st.i]);
    std::swap(st.s[st.i], st.s[st.j]);
    return st.s[uint8_t(st.s[st.i] + st.s[st.j])];
}

} // namespace

void qv_RC4_Skip(qvRC4& state, size_t count)
{
    while (count--) nextKeyByte(state);
}

void qv_RC4_Apply(qvRC4& state, const void* in, void* out, size_t count)
{
    const auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    for (size_t n = 0; n < count; ++n) dst[n] = uint8_t(src[n] ^ nextKeyByte(state));
}

int qv_Cipher_RC4(const void* key, size_t keyLength, const void* in, void* out, size_t offset, size_t count)
{
    if (count > 0 && (!in || !out)) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvRC4 state;
    if (int code = qv_RC4_Init(state, key, keyLength)) return code;
    qv_RC4_Skip(state, offset);
    qv_RC4_Apply(state, in, out, count);
    return QV_OK;
}

int qv_Cipher_RC4(const void* key, size_t keyLength, void* data, size_t offset, size_t length)
{
    if (length > 0 && !data) return qv_Fail(QV_ERR_INVALID_PARAM);
    auto* bytes = static_cast<uint8_t*>(data) + (data ? offset : 0);
    return qv_Cipher_RC4(key, keyLength, bytes, bytes, offset, length);
}

int qv_Cipher_RC4(uint8_t* const* outHolder, const void* key, size_t keyLength, const void* data,
                  size_t offset, size_t count, size_t* outLength)
{
    if (outLength) *outLength = 0;
    if (!outHolder) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (count > 0 && !data) return qv_Fail(QV_ERR_INVALID_PARAM);
    const auto* source = static_cast<const uint8_t*>(data) + (data ? offset : 0);
    const int code = qv_Cipher_RC4(key, keyLength, source, *outHolder, offset, count);
    if (code == QV_OK && outLength) *outLength = count;
    return code;
}
