// The engine's hashes. Every value here may be stored in a file or compared with a peer, so each
// algorithm is fixed to the bit: FNV-1 and FNV-1a in 32 and 64 bits, the name hashes built on them
// and the file-name hash of the resource registries. FNV-1 multiplies then XORs, FNV-1a XORs then
// multiplies; the two are kept apart by name and must not be swapped.
// Wide hashes run over UTF-16 code units (characters above U+FFFF as surrogate pairs), the low
// byte of each unit first, so a text hashes the same whether it arrives as narrow text (widened
// byte by byte, each byte the character of that value), as wchar_t or as UTF-16. Characters are
// read as the UTF-16 conversions of Utf.h read them: a lone surrogate or a value beyond U+10FFFF
// counts as U+FFFD, so converting a text never changes its hash.
// All functions are pure and thread-safe; a null text hashes as the empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint32_t QV_FNV32_BASIS = 0x811C9DC5u;     // 2166136261
constexpr uint32_t QV_FNV32_PRIME = 0x01000193u;     // 16777619
constexpr uint32_t QV_FNV32_NUL_BASIS = 0x050C5D1Fu; // 84696351: FNV-1a of one NUL byte
constexpr uint64_t QV_FNV64_BASIS = 0xCBF29CE484222325ull;
constexpr uint64_t QV_FNV64_PRIME = 0x00000100000001B3ull;

constexpr size_t QV_HASH64_RECORD_SIZE = 80; // the shader-key record hashed by qv_Hash64

// Plain FNV over bytes. The seed continues an earlier hash, so a record can be hashed in pieces.
uint32_t qv_Fnv1_32(const void* data, size_t length, uint32_t seed = QV_FNV32_BASIS);
uint32_t qv_Fnv1a_32(const void* data, size_t length, uint32_t seed = QV_FNV32_BASIS);
uint64_t qv_Fnv1_64(const void* data, size_t length, uint64_t seed = QV_FNV64_BASIS);
uint64_t qv_Fnv1a_64(const void* data, size_t length, uint64_t seed = QV_FNV64_BASIS);

// One 32-bit word as its four little-endian bytes, for hashes over words that peers compare
// whatever the host byte order.
uint32_t qv_Fnv1_32Word(uint32_t hash, uint32_t word);
uint32_t qv_Fnv1a_32Word(uint32_t hash, uint32_t word);

// 32-bit FNV-1 of a network data block; a length of 0 or less gives the basis.
uint32_t qv_HashBytes(int length, const void* data);
// 64-bit FNV-1 of a shader-key record (80 bytes unless told otherwise).
uint64_t qv_Hash64(const void* record, size_t length = QV_HASH64_RECORD_SIZE);

// Case-insensitive name hash of narrow text: from the NUL basis, each byte with A-Z folded to
// lower case is sign-extended from 8 bits before it is XORed in (so bytes above 0x7F differ from
// the wide hashes), then multiplied by the prime.
uint32_t qv_HashNoCase(const char* text);
uint32_t qv_HashNoCase(std::string_view text);

// Case-sensitive FNV-1a from the standard basis over both bytes of every UTF-16 unit.
uint32_t qv_HashWide(const wchar_t* text);
uint32_t qv_HashWide(std::wstring_view text);
uint32_t qv_HashWide(std::u16string_view text);
uint32_t qv_HashWide(std::string_view narrow); // widened byte by byte

// Case-insensitive FNV-1a from the NUL basis: A-Z folded to lower case (ASCII only), the low byte
// of each UTF-16 unit, then its high byte only when that is not zero. For ASCII it equals
// qv_HashNoCase.
uint32_t qv_HashWideNoCase(const wchar_t* text);
uint32_t qv_HashWideNoCase(std::wstring_view text);
uint32_t qv_HashWideNoCase(std::u16string_view text);
uint32_t qv_HashWideNoCase(std::string_view narrow); // widened byte by byte

// File-name hash of the resource registries: from 0, four characters at a time with bit 0x20
// cleared (so case does not matter) packed little-endian into a word (a short last group padded
// with zeros), XORed in, then the hash rotated left by one. "/" and "\" hash differently, so a
// path must be in its normalised backslash form first: qv_HashDataPath does that.
uint32_t qv_HashFileName(const char* name);
uint32_t qv_HashFileName(std::string_view name);
// The key the file layer and the registries store for a data path: every "/" taken as "\".
uint32_t qv_HashDataPath(std::string_view path);
