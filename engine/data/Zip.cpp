/*
 * Packs and unpacks deflate data, either a whole buffer at once or piece by piece through a
 * qvDataStream. Whole-buffer inflation demands that the stream yield exactly the stated size and
 * use up all its input; libdeflate tries first, and zlib repeats the work when libdeflate finds
 * the data bad. A data stream holds raw deflate data and is started with qv_DataStream_Init and
 * ended with qv_DataStream_Free. In between, skipping, reading and refilling all advance the same
 * produced count, and they give nothing more once it reaches expected or the stream has failed.
 */
#include "engine/data/Zip.h"

#include "engine/system/FatalError.h"
#include "engine/system/Memory.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

// zlib's internal state points back to its z_stream, so this must not be copied or moved once
// inflateInit2 has run. Keeping it in a block of its own gives it a fixed address.
struct qvDataStreamState {
    z_stream z{};
};

namespace {

// Negative window bits tell zlib that the data is bare deflate, without the zlib header and
// checksum; both forms use a 32 KB window.
constexpr int RAW_WINDOW_BITS = -15;
constexpr int ZLIB_WINDOW_BITS = 15;
constexpr size_t SKIP_SCRATCH = 32 * 1024;
// zlib counts in uInt; feed and drain it in steps that always fit.
constexpr size_t ZLIB_STEP = 1u << 30;

voidpf EngineAlloc(voidpf, uInt items, uInt size)
{
    // Widened before multiplying, so that the product of two uInt values is not cut to 32 bits
    // where size_t is larger.
    const size_t bytes = size_t(items) * size_t(size);
    return qv_Mem_Alloc(bytes ? bytes : 1, QV_MEM_NO_CLASSES);
}

void EngineFree(voidpf, voidpf block) { qv_Mem_Free(block); }

void UseEngineMemory(z_stream& z)
{
    // Has to run before the init call: zlib allocates its state there, and later releases it
    // through the same zfree.
    z.zalloc = EngineAlloc;
    z.zfree = EngineFree;
    z.opaque = nullptr;
}

void SetError(std::string* error, const char* text)
{
    if (error) *error = text;
}

// Feeds more input when zlib has used what it had.
void TopUpInput(z_stream& z, const uint8_t*& next, size_t& left)
{
    // avail_in counts input handed to zlib but not yet used, left counts input not yet handed
    // over. An input of 2.5 GiB goes in as steps of 1, 1 and 0.5 GiB.
    if (z.avail_in != 0 || left == 0) return;
    const size_t step = std::min(left, ZLIB_STEP);
    z.next_in = const_cast<Bytef*>(next);
    z.avail_in = uInt(step);
    next += step;
    left -= step;
}

// Inflates into exactly outSize bytes; the stream must end there, with no input left over.
bool InflateExact(int windowBits, const void* data, size_t size, void* out, size_t outSize,
                  std::string* error)
{
    z_stream z{};
    UseEngineMemory(z);
    if (inflateInit2(&z, windowBits) != Z_OK) {
        SetError(error, "inflate could not be set up");
        return false;
    }
    const uint8_t* nextIn = static_cast<const uint8_t*>(data);
    size_t leftIn = size;
    uint8_t* nextOut = static_cast<uint8_t*>(out);
    size_t leftOut = outSize;
    int status = Z_OK;
    bool ok = false;
    for (;;) {
        TopUpInput(z, nextIn, leftIn);
        if (z.avail_out == 0 && leftOut > 0) {
            const size_t step = std::min(leftOut, ZLIB_STEP);
            z.next_out = nextOut;
            z.avail_out = uInt(step);
            nextOut += step;
            leftOut -= step;
        }
        // With the stated size filled, one more byte of room tells a stream that ends here from
        // one that holds more than it claims.
        uint8_t probe = 0;
        // Room can still be 0 here only when leftOut is 0 too. An outSize of 0 therefore probes
        // from the first round and never touches out.
        const bool probing = z.avail_out == 0;
        if (probing) {
            z.next_out = &probe;
            z.avail_out = 1;
        }
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            // While probing, an untouched probe byte means the size was met exactly. Otherwise the
            // current step must be full and no further step owed; a full step with leftOut above 0
            // is still too short.
            const bool filled = probing ? z.avail_out == 1 : (z.avail_out == 0 && leftOut == 0);
            if (probing && z.avail_out == 0) SetError(error, "inflates to more bytes than stated");
            else if (!filled) SetError(error, "inflates to fewer bytes than stated");
            else if (z.avail_in != 0 || leftIn != 0) SetError(error, "data follows the end of the stream");
            else ok = true;
            break;
        }
        if (probing && z.avail_out == 0) {
            SetError(error, "inflates to more bytes than stated");
            break;
        }
        // inflate gives this code when it can make no progress. Output room is present in every
        // round, so with all input used up the stream must lack its end.
        if (status == Z_BUF_ERROR) {
            SetError(error, z.avail_in == 0 && leftIn == 0 ? "the stream is cut short" : "the stream is corrupt");
            break;
        }
        // A request for a preset dictionary also lands here and is reported as corrupt, since none
        // is ever supplied.
        if (status != Z_OK) {
            SetError(error, status == Z_MEM_ERROR ? "out of memory while inflating" : "the stream is corrupt");
            break;
        }
        // probe lives for one round only. Withdrawing its room keeps zlib from writing through a
        // stale pointer and makes the next round set up a new probe.
        if (probing) z.avail_out = 0;
    }
    inflateEnd(&z);
    return ok;
}

// libdeflate inflates a whole stream whose unpacked size is known about twice as fast as zlib.
// Each thread keeps one decompressor (a fixed block from the system heap, freed when the thread
// ends: it may outlive the engine memory manager's shut-down).
libdeflate_decompressor* ThreadDecompressor()
{
    struct Owner {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Owner() { libdeflate_free_decompressor(d); }
    };
    // A decompressor may not be used by two threads at once, so having one per thread avoids a
    // lock.
    thread_local Owner owner;
    return owner.d;
}

// The whole-stream inflate with the bounds of InflateExact. A stream libdeflate refuses is
// inflated again by zlib, which names the fault (cut short or corrupt) as every other path does;
// that costs time only for damaged data.
bool InflateKnownSize(int windowBits, const void* data, size_t size, void* out, size_t outSize, std::string* error)
{
    libdeflate_decompressor* d = ThreadDecompressor();
    if (!d) return InflateExact(windowBits, data, size, out, outSize, error);
    // Gives libdeflate a valid address when out is null, which goes with an outSize of 0.
    uint8_t none = 0;
    void* target = out ? out : &none;
    size_t usedIn = 0, madeOut = 0;
    // Because madeOut is passed, libdeflate reports a short result as success, so both counts have
    // to be checked below. A stream of 80 bytes stated as 100 comes back as success with madeOut
    // 80.
    const libdeflate_result result =
        windowBits == RAW_WINDOW_BITS ? libdeflate_deflate_decompress_ex(d, data, size, target, outSize, &usedIn, &madeOut)
                                      : libdeflate_zlib_decompress_ex(d, data, size, target, outSize, &usedIn, &madeOut);
    switch (result) {
    case LIBDEFLATE_SUCCESS:
        if (madeOut != outSize) {
            SetError(error, "inflates to fewer bytes than stated");
            return false;
        }
        if (usedIn != size) {
            SetError(error, "data follows the end of the stream");
            return false;
        }
        return true;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        SetError(error, "inflates to more bytes than stated");
        return false;
    default:
        // Starts over from the first input byte and overwrites whatever libdeflate left in out;
        // zlib's verdict is the one returned.
        return InflateExact(windowBits, data, size, out, outSize, error);
    }
}

bool DeflateAll(int windowBits, const void* data, size_t size, int level, std::vector<uint8_t>& out)
{
    z_stream z{};
    UseEngineMemory(z);
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // Only a first estimate: where unsigned long has 32 bits a larger size is capped, and the loop
    // below enlarges the buffer if it fills up.
    out.resize(deflateBound(&z, uLong(std::min<size_t>(size, ULONG_MAX))) + 64);
    const uint8_t* nextIn = static_cast<const uint8_t*>(data);
    size_t leftIn = size;
    size_t used = 0;
    int status = Z_OK;
    while (status == Z_OK || status == Z_BUF_ERROR) {
        TopUpInput(z, nextIn, leftIn);
        // deflate needs output room to make progress, so a full buffer is doubled before the call.
        if (used == out.size()) out.resize(out.size() * 2);
        const size_t room = std::min(out.size() - used, ZLIB_STEP);
        z.next_out = out.data() + used;
        z.avail_out = uInt(room);
        // Z_FINISH starts as soon as the last input step is handed over, even if zlib has not used
        // it yet, and stays in force because leftIn never grows. Empty input finishes at once and
        // still gives a valid stream.
        status = deflate(&z, leftIn == 0 ? Z_FINISH : Z_NO_FLUSH);
        used += room - z.avail_out;
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    // On failure out is emptied, so no partial stream is left to be taken for a whole one.
    if (status != Z_STREAM_END) {
        out.clear();
        return false;
    }
    out.resize(used);
    return true;
}

} // namespace

bool qv_Zip_DeflateRaw(const void* data, size_t size, int level, std::vector<uint8_t>& out)
{
    return DeflateAll(RAW_WINDOW_BITS, data, size, level, out);
}

bool qv_Zip_InflateRaw(const void* data, size_t size, void* out, size_t outSize, std::string* error)
{
    return InflateKnownSize(RAW_WINDOW_BITS, data, size, out, outSize, error);
}

qvZipStream* qv_Zip_CreateStream(uint32_t length, const void* data)
{
    if (!data && length) return nullptr;
    std::vector<uint8_t> packed;
    if (!DeflateAll(ZLIB_WINDOW_BITS, data, length, Z_DEFAULT_COMPRESSION, packed)) return nullptr;
    // The length field has 32 bits, and packing can make incompressible data slightly larger than
    // it was.
    if (packed.size() > UINT32_MAX) return nullptr;
    auto* stream = static_cast<qvZipStream*>(qv_Mem_Alloc(sizeof(qvZipStream), QV_MEM_ZERO));
    if (!stream) return nullptr;
    // Allocated as a child of the stream block, so freeing the stream frees the data with it.
    stream->data = static_cast<uint8_t*>(qv_Mem_Alloc(packed.size(), QV_MEM_OWNER, stream));
    if (!stream->data) {
        qv_Mem_Free(stream);
        return nullptr;
    }
    std::memcpy(stream->data, packed.data(), packed.size());
    stream->length = uint32_t(packed.size());
    return stream;
}

bool qv_Zip_Inflate(uint32_t compressedLength, const void* data, void* destination,
                    uint32_t destinationLength)
{
    // A null destination is accepted only for a stated length of 0.
    if (!data || (!destination && destinationLength)) return false;
    return InflateKnownSize(ZLIB_WINDOW_BITS, data, compressedLength, destination, destinationLength, nullptr);
}

void qv_Zip_FreeStream(qvZipStream* stream)
{
    qv_Mem_Free(stream); // its data is a child block
}

// ---- Data streams ----------------------------------------------------------------------------

void qv_DataStream_Init(qvDataStream* stream, const void* compressed, size_t count, size_t expected)
{
    *stream = qvDataStream{};
    // The compressed bytes are not copied, so they must stay in place for as long as the stream is
    // read.
    stream->input = static_cast<const uint8_t*>(compressed);
    stream->inputSize = count;
    stream->expected = expected;
    auto* state = static_cast<qvDataStreamState*>(qv_Mem_Alloc(sizeof(qvDataStreamState), QV_MEM_ZERO));
    if (!state) {
        QV_FATAL("DataStream", "Zip init fail");
        return;
    }
    new (state) qvDataStreamState();
    UseEngineMemory(state->z);
    if (inflateInit2(&state->z, RAW_WINDOW_BITS) != Z_OK) {
        qv_Mem_Free(state);
        QV_FATAL("DataStream", "Zip init fail");
        return;
    }
    // Stored only after zlib is set up. After a failed init it stays null, so StreamReady turns
    // later calls down and qv_DataStream_Free has no zlib state to end.
    stream->state = state;
}

void qv_DataStream_Free(qvDataStream* stream)
{
    if (!stream) return;
    if (stream->state) {
        // Must come before the state is freed, as zlib finds its own blocks and the free function
        // through z.
        inflateEnd(&stream->state->z);
        qv_Mem_Free(stream->state);
    }
    qv_Mem_Free(stream->block);
    stream->state = nullptr;
    stream->block = nullptr;
}

namespace {

// Inflates up to size bytes into out. Gives the bytes produced; marks the stream failed on a
// corrupt stream, or on one that ends or runs dry before its expected size.
size_t StreamInflate(qvDataStream* stream, uint8_t* out, size_t size)
{
    z_stream& z = stream->state->z;
    size_t done = 0;
    while (done < size && !stream->failed) {
        if (z.avail_in == 0) {
            // next_in stands just past the input used so far, so its distance from the start
            // serves as the input counter. It is null before the first feed, which counts as 0.
            const size_t consumed = size_t(z.next_in ? z.next_in - stream->input : 0);
            const size_t left = stream->inputSize - consumed;
            if (left == 0) {
                stream->failed = true;
                break;
            }
            z.next_in = const_cast<Bytef*>(stream->input + consumed);
            z.avail_in = uInt(std::min(left, ZLIB_STEP));
        }
        const size_t room = std::min(size - done, ZLIB_STEP);
        z.next_out = out + done;
        z.avail_out = uInt(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        done += room - z.avail_out;
        if (status == Z_STREAM_END) {
            // Callers never ask for more than expected - produced, so an end before size bytes
            // means the stream is shorter than promised.
            if (done < size) stream->failed = true;
            break;
        }
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0)) stream->failed = true;
    }
    // Counted after a failure too, so produced matches the bytes that really came out.
    stream->produced += done;
    return done;
}

bool StreamReady(const qvDataStream* stream)
{
    // Callers rely on produced being below expected here: it keeps expected - produced from
    // wrapping.
    return stream && stream->state && !stream->failed && stream->produced < stream->expected;
}

} // namespace

size_t qv_DataStream_InflateAll(size_t count, qvDataStream* stream)
{
    if (!StreamReady(stream)) return 0;
    // With expected 100 and produced 90, a request for 50 is cut to 10.
    count = std::min(count, stream->expected - stream->produced);
    uint8_t scratch[SKIP_SCRATCH];
    size_t skipped = 0;
    // Deflate data cannot be entered in the middle, so skipped bytes are inflated into scratch and
    // dropped. Skipping 70000 takes steps of 32768, 32768 and 4464.
    while (skipped < count && !stream->failed) {
        const size_t step = std::min(count - skipped, SKIP_SCRATCH);
        const size_t got = StreamInflate(stream, scratch, step);
        skipped += got;
        if (got < step) break;
    }
    return skipped;
}

size_t qv_DataStream_Read(qvDataStream* stream, void* out, size_t count)
{
    if (!StreamReady(stream) || !out) return 0;
    // May give fewer bytes than asked for, at the expected end or on a failure; stream->failed
    // tells the two apart.
    return StreamInflate(stream, static_cast<uint8_t*>(out), std::min(count, stream->expected - stream->produced));
}

uint8_t* qv_DataStream_Refill(qvDataStream* stream)
{
    if (!StreamReady(stream)) return nullptr;
    // The previous block goes first, so pointers into it end here. A call on a finished stream
    // returns earlier and leaves the last block alive until qv_DataStream_Free.
    qv_Mem_Free(stream->block);
    stream->block = nullptr;
    const size_t rest = stream->expected - stream->produced;
    auto* block = static_cast<uint8_t*>(qv_Mem_Alloc(rest, QV_MEM_NO_CLASSES));
    // Nothing has been inflated yet and the stream is not marked failed, so a later call can still
    // deliver the rest.
    if (!block) return nullptr;
    // Bytes of an incomplete block are already counted in produced and cannot be had again, so the
    // stream is marked failed.
    if (StreamInflate(stream, block, rest) < rest) {
        qv_Mem_Free(block);
        stream->failed = true;
        return nullptr;
    }
    stream->block = block;
    return block;
}
