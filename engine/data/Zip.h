// Compression over zlib, with every zlib allocation made through the engine memory manager;
// a whole stream whose unpacked size is known (an archive member, a network data block) is
// inflated by libdeflate instead, with the same bounds and the same errors.
// Two formats are in use and never mixed:
//  - raw deflate (window bits -15, no header or check value): the members of WAD archives and
//    the data streams that read them (qv_DataStream_*);
//  - the zlib format (RFC 1950: a two-byte header, deflate, an Adler-32 check value): the
//    network data blocks of qv_Zip_CreateStream / qv_Zip_Inflate, so a damaged block is caught
//    by the check value even where the transport lets it through.
// Inflating is always bounded by the size the caller states: output never goes past it, and a
// stream that would produce more, or ends short of it, is an error rather than a truncated or
// padded result. Functions here keep no shared state and may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Raw deflate (archive members) -----------------------------------------------------------
// Deflates data as a raw stream. Level 0..9, or -1 for zlib's default. False when zlib fails.
bool qv_Zip_DeflateRaw(const void* data, size_t size, int level, std::vector<uint8_t>& out);
// Inflates a raw stream into exactly outSize bytes at out. False, with a reason when error is
// given, when the stream is corrupt, ends before outSize bytes, or holds more than outSize bytes.
bool qv_Zip_InflateRaw(const void* data, size_t size, void* out, size_t outSize,
                       std::string* error = nullptr);

// ---- zlib format (network data blocks) -------------------------------------------------------
struct qvZipStream {
    uint32_t length = 0; // compressed bytes at data
    uint8_t* data = nullptr;
};
// A record holding the zlib-format compressed form of length bytes, or null when compression
// fails. Free it with qv_Zip_FreeStream.
qvZipStream* qv_Zip_CreateStream(uint32_t length, const void* data);
// Inflates a zlib-format block into the destination, whose size (the uncompressed length) the
// caller knows. True only when the block is intact and fills the destination exactly.
bool qv_Zip_Inflate(uint32_t compressedLength, const void* data, void* destination,
                    uint32_t destinationLength);
void qv_Zip_FreeStream(qvZipStream* stream);

// ---- Data streams (raw deflate, read in steps) -----------------------------------------------
// An inflating stream over compressed bytes that the caller keeps alive until the stream is
// freed. expected is the number of bytes the stream inflates to; nothing past it is produced.
struct qvDataStreamState;
struct qvDataStream {
    const uint8_t* input = nullptr;
    size_t inputSize = 0;
    size_t expected = 0; // inflated size stated by the caller
    size_t produced = 0; // inflated bytes handed out or skipped so far
    bool failed = false; // an inflate error was met; nothing more is produced
    qvDataStreamState* state = nullptr;
    uint8_t* block = nullptr; // the last block from qv_DataStream_Refill
};

// Sets up the stream. A set-up that zlib refuses is the fatal report "DataStream" ("Zip init
// fail"): it only happens when memory is gone.
void qv_DataStream_Init(qvDataStream* stream, const void* compressed, size_t count,
                        size_t expected);
// Frees the stream's zlib state and its block; the stream may be set up again afterwards.
void qv_DataStream_Free(qvDataStream* stream);
// Inflates count bytes (never past the expected size) through a scratch buffer of at most 32 KB
// and discards them, to skip ahead. Stops at an inflate error. Gives the bytes skipped.
size_t qv_DataStream_InflateAll(size_t count, qvDataStream* stream);
// Inflates count bytes (never past the expected size) into out. Gives the bytes produced: fewer
// than count at the expected end or an inflate error (then failed is set).
size_t qv_DataStream_Read(qvDataStream* stream, void* out, size_t count);
// Inflates the rest of the stream (expected less produced) into a new block that the stream owns
// and frees with its next refill or qv_DataStream_Free. Null when nothing is left or the stream
// is corrupt (then failed is set). The block's size is the remainder that was asked for.
uint8_t* qv_DataStream_Refill(qvDataStream* stream);

// The source record of qv_DataStream_ReadFromFile: the block read last, which the caller frees
// with qv_Mem_Free.
struct qvDataSource {
    uint8_t* block = nullptr;
    size_t size = 0;
};
struct qvFile;
// Reads the rest of an engine file (its size less its position), at most count bytes when count
// is above 0, into a new block kept in source (source->size its length). Null when nothing is
// left or the read fails.
uint8_t* qv_DataStream_ReadFromFile(qvDataSource* source, qvFile* file, size_t count);
