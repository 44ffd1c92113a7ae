/*
 * Decodes a vertex format word into the stride, fixed-function code and declaration elements the
 * device needs, and hands out dynamic buffers for such vertices. Declarations sit in one table,
 * where an entry's index plus one is the number callers keep; buffers sit in rings keyed by byte
 * size. A draw runs through qv_DynamicVB_Alloc, writing at the record's write pointer,
 * qv_DynamicVB_Unlock and qv_DynamicVB_Draw. qv_DynamicVB_AgeAll must run once a frame, or buffers
 * do not become old enough for reuse. g_lastFormat links the two halves: allocation takes stride
 * and declaration from it, and releasing or clearing the table invalidates it.
 */
#include "engine/render/VertexFormat.h"

#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"

#include <cstdio>

#include <deque>
#include <map>
#include <memory>

using namespace QV;

// Sums the byte size of each bit field. Format 0x2804 (position, one colour, one texture set)
// gives 12 + 4 + 8 = 24, the same total that the offsets in qv_VertexFormat_Elements reach.
int qv_VertexFormat_Stride(qvVertexFormat f)
{
    auto b = [f](int i, int j) { return int(qv_VF_Bits(f, i, j)); };
    int size = 12 * (b(0, 1) + b(2, 3)) + 4 * b(11, 12) + 2 * b(18, 20);
    size += 4 * ((f & (3u << 9)) ? b(7, 8) : 3 * b(7, 8));
    // A packed set is two 16-bit values (4 bytes), an unpacked one two floats (8 bytes).
    size += b(13, 16) * ((f & QV_VF_PACKED_TEXCOORDS) ? 4 : 8);
    const int bones = b(4, 6);
    // One or two bones fit in one 4-byte element, indices and weights together; three or four need
    // a second one. Bone counts above 4 add nothing, and the elements leave them out too.
    size += bones == 3 || bones == 4 ? 8 : bones == 1 || bones == 2 ? 4
                                                                    : 0;
    // Instance bytes are counted here although the elements place them in stream 1, so for
    // instanced formats the result is larger than the stream 0 data alone. If both matrix flags
    // are set, the 4x4 one wins, as it does in the elements.
    size += (f & QV_VF_INSTANCE_4X4) ? 64 : (f & QV_VF_INSTANCE_4X3) ? 48
                                                                     : 0;
    size += (f & QV_VF_INSTANCE_COLOUR) ? 16 : 0;
    return size;
}

uint32_t qv_VertexFormat_FVF(qvVertexFormat f)
{
    static const uint32_t boneCodes[5] = {FVF_XYZ, FVF_XYZB1, FVF_XYZB2, FVF_XYZB3, FVF_XYZB4};
    uint32_t code = FVF_XYZ;
    const uint32_t bones = qv_VF_Bits(f, 4, 6);
    // Bone counts 5 to 7 would index past boneCodes, so they keep the plain position code, as do
    // screen-space formats.
    if (!(f & QV_VF_PRETRANSFORMED) && bones <= 4) code = boneCodes[bones];
    const uint32_t colours = qv_VF_Colours(f);
    if (colours >= 1) code |= FVF_DIFFUSE;
    if (colours >= 2) code |= FVF_SPECULAR;
    if (qv_VF_Bits(f, 7, 8)) code |= FVF_NORMAL;
    code |= qv_VF_TexSets(f) << FVF_TEXCOUNT_SHIFT;
    return code;
}

// Builds the elements in the order the vertex bytes lie in memory, since each offset is the sum of
// the sizes before it. For 0x2804 that is position at 0, colour at 12 and texture set 0 at 16.
// Moving an add call changes the layout that vertex writers must follow.
std::vector<qvVertexElement> qv_VertexFormat_Elements(qvVertexFormat f)
{
    std::vector<qvVertexElement> out;
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t size) {
        out.push_back({0, offset, type, 0, usage, index});
        offset = uint16_t(offset + size);
    };
    if (f & (QV_VF_POSITION | 1u)) add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0, 12);
    if (f & QV_VF_TWO_POSITIONS) {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 1, 12);
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 2, 12);
    }
    const uint32_t bones = qv_VF_Bits(f, 4, 6);
    if (bones >= 1 && bones <= 4) add(DECLTYPE_UBYTE4N, DECLUSAGE_BLENDINDICES, 0, 4);
    if (bones == 3 || bones == 4) add(DECLTYPE_UBYTE4N, DECLUSAGE_BLENDINDICES, 1, 4);
    const bool packed = qv_VF_Bits(f, 9, 10) == 1;
    const uint8_t ntype = packed ? DECLTYPE_D3DCOLOR : DECLTYPE_FLOAT3;
    const uint16_t nsize = packed ? 4 : 12;
    switch (qv_VF_Bits(f, 7, 8)) {
    case 1: add(ntype, DECLUSAGE_NORMAL, 0, nsize); break;
    case 2:
        add(ntype, DECLUSAGE_NORMAL, 0, nsize);
        add(ntype, DECLUSAGE_NORMAL, 1, nsize);
        break;
    case 3:
        add(ntype, DECLUSAGE_NORMAL, 0, nsize);
        add(ntype, DECLUSAGE_TANGENT, 0, nsize);
        add(ntype, DECLUSAGE_BINORMAL, 0, nsize);
        break;
    default: break;
    }
    for (uint32_t i = 0; i < qv_VF_Colours(f) && i < 2; ++i) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, uint8_t(i), 4);
    const bool shortTex = (f & QV_VF_PACKED_TEXCOORDS) != 0;
    const uint32_t sets = qv_VF_TexSets(f);
    for (uint32_t i = 0; i < sets; ++i) add(shortTex ? DECLTYPE_SHORT2 : DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, uint8_t(i), shortTex ? 4 : 8);
    // Instance data lives in stream 1, from its own offset 0, after the vertex's texture sets.
    uint16_t instanceOffset = 0;
    // The instance matrix rows continue the texture coordinate numbering, so a format with one set
    // gives a 4x4 matrix the indices 1 to 4 and no usage and index pair occurs twice.
    uint8_t instanceIndex = uint8_t(sets);
    auto instance = [&](uint8_t usage, uint8_t index) {
        out.push_back({1, instanceOffset, DECLTYPE_FLOAT4, 0, usage, index});
        instanceOffset = uint16_t(instanceOffset + 16);
    };
    if (f & QV_VF_INSTANCE_4X4)
        for (int i = 0; i < 4; ++i) instance(DECLUSAGE_TEXCOORD, instanceIndex++);
    else if (f & QV_VF_INSTANCE_4X3)
        for (int i = 0; i < 3; ++i) instance(DECLUSAGE_TEXCOORD, instanceIndex++);
    if (f & QV_VF_INSTANCE_COLOUR) instance(DECLUSAGE_COLOR, 2);
    return out;
}

static const char* UsageName(uint8_t usage)
{
    switch (usage) {
    case DECLUSAGE_POSITION: return "position";
    case DECLUSAGE_BLENDINDICES: return "blendindices";
    case DECLUSAGE_NORMAL: return "normal";
    case DECLUSAGE_TANGENT: return "tangent";
    case DECLUSAGE_BINORMAL: return "binormal";
    case DECLUSAGE_COLOR: return "color";
    case DECLUSAGE_TEXCOORD: return "texcoord";
    default: return "unknown";
    }
}

// The register number is simply the element's place in the list, so stream 1 elements continue the
// count of stream 0.
std::string qv_VertexFormat_Listing(qvVertexFormat format)
{
    std::string listing;
    int reg = 0;
    char line[64];
    for (const qvVertexElement& e : qv_VertexFormat_Elements(format)) {
        snprintf(line, sizeof line, "dcl_%s%i v%i\n", UsageName(e.usage), int(e.usageIndex), reg++);
        listing += line;
    }
    return listing;
}

// ---- declaration table ------------------------------------------------------------------------

namespace {

// One known format. The elements are kept without an end marker; device is null after a release
// until the entry is next used.
struct DeclEntry {
    qvVertexFormat format = 0;
    std::vector<qvVertexElement> elements;
    std::string listing;
    GfxVertexDeclarationPtr device;
};

// The vector may move its entries when a format is added, so a reference or pointer into it holds
// only until the next new format or a clear.
std::vector<DeclEntry>& Table()
{
    static std::vector<DeclEntry> table;
    return table;
}

// The format asked for last, with its stride and declaration number: screen drawing asks for the
// same few formats over and over. Forgotten whenever the table's device objects change.
struct LastFormat {
    // Covers the declaration number. The stride is filled in by qv_DynamicVB_Alloc even while this
    // is still false.
    bool valid = false;
    qvVertexFormat format = 0;
    int stride = 0;
    int declaration = 0;
} g_lastFormat;

// Appends the end marker to a copy, because the device reads the array up to that marker while the
// stored list must stay without it. On failure the entry's device stays null, so a later call
// tries again.
bool MakeDevice(DeclEntry& e)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!device) return false;
    std::vector<qvVertexElement> withEnd = e.elements;
    withEnd.push_back(QV_DECL_END);
    e.device = device->CreateVertexDeclaration(withEnd.data());
    return e.device != nullptr;
}

} // namespace

// Searches by format before testing for a full table, so known formats keep working when no new
// one fits. An entry is added only after the device accepted it, so a refused format uses up no
// number.
int qv_GetVertexDeclaration(qvVertexFormat format)
{
    std::vector<DeclEntry>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].format != format) continue;
        if (!table[i].device && !MakeDevice(table[i])) return 0;
        return int(i) + 1;
    }
    if (table.size() >= QV_MAX_DECLARATIONS) return 0;
    DeclEntry e;
    e.format = format;
    e.elements = qv_VertexFormat_Elements(format);
    e.listing = qv_VertexFormat_Listing(format);
    if (!MakeDevice(e)) return 0;
    table.push_back(std::move(e));
    return int(table.size());
}

// The pointer leads into the table and is valid until the table grows or is cleared.
const std::string* qv_VertexDeclaration_Listing(int number)
{
    if (number < 1 || number > int(Table().size())) return nullptr;
    return &Table()[size_t(number - 1)].listing;
}

// An unknown number or a failed device object leaves the declaration bound before in place.
void qv_StateCache_SetDeclaration(int number)
{
    if (number < 1 || number > int(Table().size())) return;
    DeclEntry& e = Table()[size_t(number - 1)];
    if (!e.device && !MakeDevice(e)) return;
    qv_StateCache_SetDeclarationObject(number, e.device.get());
}

void qv_StateCache_SetDeclarationFor(qvVertexFormat format)
{
    const int number = qv_GetVertexDeclaration(format);
    if (number) qv_StateCache_SetDeclaration(number);
}

// The entries keep their numbers, so numbers stored in pooled buffers stay valid over a device
// reset. The state cache was given raw pointers to these objects and has to forget them once they
// are dropped.
void qv_VertexDeclarations_ReleaseDevice()
{
    g_lastFormat.valid = false;
    for (DeclEntry& e : Table()) e.device.reset();
    qv_StateCache_ForgetDeclaration();
}

// Numbering starts again from 1 afterwards, so a number obtained earlier may then mean another
// format.
void qv_VertexDeclarations_Clear()
{
    g_lastFormat.valid = false;
    Table().clear();
    qv_StateCache_ForgetDeclaration();
}

// ---- dynamic buffers --------------------------------------------------------------------------

namespace {

struct Ring {
    // A deque: records keep their addresses as the ring grows, and a ring walked in order reads
    // memory in order (the records are handed out one after the other, every quad).
    std::deque<qvDynamicVB> records;
    // Index from which the next walk starts, one past the record taken by the last walk.
    size_t next = 0;
    qvDynamicVB* last = nullptr; // the record handed out last
    // Records older than two frames, the only ones the walk may take; counted at each frame's
    // end. While a frame first grows the ring every record is in use, and without this count
    // every allocation would walk the whole ring to find none.
    size_t ready = 0;
};

struct Pool {
    bool created = false;
    // Keyed by buffer size in bytes, rounded up to a multiple of 256; the ordering lets
    // lower_bound find the smallest size that fits.
    std::map<uint32_t, Ring> bySize;
};

Pool& P()
{
    static Pool pool;
    return pool;
}

} // namespace

void qv_DynamicVB_InitPool()
{
    P().created = true;
}

// Takes a consumed or aged buffer from the smallest ring that can supply one, else creates a
// buffer. The caller must write its vertices, unlock and then draw. Null comes back for no device,
// a bad count or stride, more than 64 MiB, or a failed create or lock.
qvDynamicVB* qv_DynamicVB_Alloc(qvVertexFormat format, int count)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!g_lastFormat.valid || g_lastFormat.format != format) g_lastFormat = {false, format, qv_VertexFormat_Stride(format), 0};
    const int stride = g_lastFormat.stride;
    // The product is formed in 64 bits, so a huge count cannot wrap round the limit; after this
    // test it fits the 32-bit size below.
    if (!device || count <= 0 || stride <= 0 || uint64_t(count) * uint64_t(stride) > (64u << 20)) return nullptr;
    qv_DynamicVB_InitPool();
    GfxLockGuard lock;
    const uint32_t size = uint32_t(count) * uint32_t(stride);
    qvDynamicVB* found = nullptr;
    Pool& pool = P();
    Ring* ring0 = nullptr;
    for (auto it = pool.bySize.lower_bound(size); it != pool.bySize.end() && !found; ++it) {
        Ring& ring = it->second;
        // A buffer the device copied at its draw needs no wait for the GPU: the one handed out
        // last is taken again while its memory is still in the cache.
        if (ring.last && ring.last->lockCount == 0 && ring.last->buffer->Consumed()) {
            found = ring.last;
            ring0 = &ring;
            break;
        }
        // Walked from where the last record was taken: in a steady frame the next record is the
        // oldest, so the first look finds it. The wrap is a compare, not a division (every quad).
        if (ring.ready == 0) continue;
        const size_t count = ring.records.size();
        size_t i = ring.next < count ? ring.next : 0;
        for (size_t n = 0; n < count; ++n) {
            qvDynamicVB* r = &ring.records[i];
            if (++i == count) i = 0;
            // The ready count includes records that are still locked, so a ring with ready records
            // may still yield none and the search moves on to the next larger size.
            if (r->age > 2 && r->lockCount == 0) {
                found = r;
                ring.next = i;
                ring0 = &ring;
                break;
            }
        }
    }
    if (!found) {
        // Rounding lets nearby sizes share a ring: 100 vertices of 24 bytes need 2400 bytes and
        // get 2560, which a later request for 2500 can use too.
        const uint32_t rounded = (size + 255u) & ~255u;
        uint32_t usage = USAGE_DYNAMIC | USAGE_WRITEONLY;
        if (device->caps().softwareVertexProcessing) usage |= USAGE_SOFTWAREPROCESSING;
        GfxVertexBufferPtr buffer = device->CreateVertexBuffer(rounded, usage, POOL_DEFAULT);
        if (!buffer) return nullptr;
        ring0 = &P().bySize[rounded];
        ring0->records.emplace_back();
        found = &ring0->records.back();
        found->buffer = std::move(buffer);
    }
    ring0->last = found;
    // Done before the age is reset, to keep ready equal to the number of records older than two
    // frames. A new record has age 0 and was not counted.
    if (found->age > 2) --ring0->ready;
    found->stride = stride;
    found->format = format;
    found->vertexCount = count;
    if (!g_lastFormat.valid) {
        g_lastFormat.declaration = qv_GetVertexDeclaration(format);
        g_lastFormat.valid = g_lastFormat.declaration != 0; // a full table is asked again
    }
    found->declaration = g_lastFormat.declaration;
    found->age = 0;
    found->lockCount = 0;
    // A reused buffer may still be bound from its last draw; the streams are emptied so that it is
    // not bound while it is written. qv_DynamicVB_Draw binds it again.
    for (uint32_t s = 0; s < 3; ++s) qv_StateCache_SetStreamSource(s, nullptr, 0, 0);
    void* bits = nullptr;
    // The discard lock gives up the old contents, so the caller must write every vertex it will
    // draw. If it fails, the record stays in its ring with age 0 and no lock.
    if (found->buffer->Lock(0, 0, &bits, LOCK_DISCARD | LOCK_NOSYSLOCK) != GFX_OK) return nullptr;
    found->write = static_cast<uint8_t*>(bits);
    ++found->lockCount;
    return found;
}

// Ignores a buffer that is not locked, so a second call does no harm. The write pointer is void
// from here on.
void qv_DynamicVB_Unlock(qvDynamicVB* vb)
{
    if (!vb || vb->lockCount <= 0) return;
    GfxLockGuard lock;
    --vb->lockCount;
    vb->write = nullptr;
    vb->buffer->Unlock();
}

// A buffer handed out with age 0 reaches 3 at the third call and then passes the age test of the
// allocator. The ready count is rebuilt from nothing here, so it cannot drift.
void qv_DynamicVB_AgeAll()
{
    for (auto& [size, ring] : P().bySize) {
        ring.ready = 0;
        for (qvDynamicVB& r : ring.records)
            if (++r.age > 2) ++ring.ready;
    }
}

// Binds no vertex shader and does not unlock; both are up to the caller. With declaration number 0
// the declaration bound before stays in use.
void qv_DynamicVB_Draw(qvDynamicVB* vb, uint32_t type, uint32_t firstVertex, uint32_t primitiveCount, int builtInPixelShader)
{
    GfxDevice* device = qv_Gfx_Device();
    if (!vb || !vb->buffer || primitiveCount == 0 || !device) return;
    if (vb->declaration) qv_StateCache_SetDeclaration(vb->declaration);
    qv_PixelShader_SetBuiltIn(builtInPixelShader);
    qv_StateCache_SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
    device->DrawPrimitive(type, firstVertex, primitiveCount);
}

// Destroys every record, so pointers from qv_DynamicVB_Alloc are dead afterwards, locked or not.
void qv_DynamicVB_ReleasePool()
{
    GfxLockGuard lock;
    GfxDevice* device = qv_Gfx_Device();
    // Sent whatever the cache believes: the device must hold no stream of a released buffer.
    if (device)
        for (uint32_t s = 0; s < 3; ++s) device->SetStreamSource(s, nullptr, 0, 0);
    for (auto& [size, ring] : P().bySize)
        for (qvDynamicVB& r : ring.records)
            if (r.lockCount > 0) r.buffer->Unlock();
    P().bySize.clear();
    P().created = false;
}

size_t qv_DynamicVB_PoolSize()
{
    size_t n = 0;
    for (const auto& [size, ring] : P().bySize) n += ring.records.size();
    return n;
}
