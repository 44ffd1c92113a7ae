// The RC4 stream cipher of enciphered text scripts and of the social poster's player id.
// RC4 here only keeps bytes from casual view: it is broken as a cipher and its keys travel with the
// program, so nothing that needs protecting may rely on it.
// Every call runs the key schedule and then skips offset bytes of keystream, so a byte at stream
// position p is deciphered on its own by passing offset p (the script reader does this for each
// byte). Enciphering and deciphering are the same operation. qvRC4 keeps a running keystream for
// callers that go through a stream in order and want to avoid the schedule per byte.
// A null or empty key, or null data or output with a count above 0, fails with 30.
#pragma once

#include <cstddef>
#include <cstdint>

// Running keystream.
struct qvRC4 {
    uint8_t s[256] = {};
    uint8_t i = 0;
    uint8_t j = 0;
};
int qv_RC4_Init(qvRC4& state, const void* key, size_t keyLength);
void qv_RC4_Skip(qvRC4& state, size_t count);
// out[k] = in[k] XOR the next keystream byte; in and out may be the same buffer.
void qv_RC4_Apply(qvRC4& state, const void* in, void* out, size_t count);

// The core: count bytes of in, at stream position offset, into out (in may equal out) -> 0 or 30.
int qv_Cipher_RC4(const void* key, size_t keyLength, const void* in, void* out, size_t offset, size_t count);

// In place over a stream: the bytes data[offset .. offset + length) at stream position offset.
int qv_Cipher_RC4(const void* key, size_t keyLength, void* data, size_t offset, size_t length);

// Into the caller's buffer held by *outHolder: count bytes from data + offset (stream position
// offset) -> 0 or 30; *outLength, when given, receives the number of bytes written.
int qv_Cipher_RC4(uint8_t* const* outHolder, const void* key, size_t keyLength, const void* data,
                  size_t offset, size_t count, size_t* outLength);
