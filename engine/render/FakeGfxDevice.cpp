/*
 * Keeps texture levels, surfaces and buffers as byte vectors, zeroed when made, that can be
 * locked, written and read back. State setters, draws and Create calls go through Record, which
 * counts the call and may log it before its arguments are checked, so refused calls show up too.
 * Create functions hand out shared pointers, whereas bound shaders, streams, indices and targets
 * are held as raw pointers that the caller must keep alive. Failures come from a test's settings,
 * from argument checks, and from lock or scene calls that are not paired.
 */
#include "engine/render/FakeGfxDevice.h"

#include <algorithm>
#include <cstring>

namespace QV {

namespace {

// Memory of one level of one face.
struct FakeLevel {
    std::vector<uint8_t> bytes;
    int pitch = 0;
    // Set by a successful lock and cleared by its unlock; locks do not nest, so a second one is
    // refused.
    bool locked = false;
};

class FakeTexture;

// Either owns its memory or is a view of one texture level. Pitch, bytes and the locked flag all
// sit behind storage, so a level locked through its surface also refuses the texture's own
// LockRect, and the reverse.
class FakeSurface : public GfxSurface {
public:
    FakeLevel own;             // a plain surface's memory
    // Points into this same object by default, so a copied surface would still use the memory of
    // its source; surfaces here are built in place by make_shared.
    FakeLevel* storage = &own; // a texture level's memory lives in the texture
    FakeGfxDevice* owner = nullptr;
    int32_t LockRect(qvLockedRect& out, uint32_t) override
    {
        // Counted before the lock is tried, so a refused lock raises the count as well.
        if (owner) ++owner->surfaceLocks;
        if (storage->locked) return GFX_ERR_INVALIDCALL;
        storage->locked = true;
        out.pitch = storage->pitch;
        out.bits = storage->bytes.data();
        return GFX_OK;
    }
    int32_t UnlockRect() override
    {
        if (!storage->locked) return GFX_ERR_INVALIDCALL;
        storage->locked = false;
        return GFX_OK;
    }
};

// Sizes a level as pitch times the row count the format reports for the height, all bytes zero.
// Both dimensions are raised to at least 1, so a 0 by 0 surface gets the memory of a 1 by 1 one.
void SizeLevel(FakeLevel& level, uint32_t format, int width, int height)
{
    level.pitch = qv_Format_RowPitch(format, std::max(width, 1));
    level.bytes.assign(size_t(level.pitch) * size_t(qv_Format_Rows(format, std::max(height, 1))), 0);
}

class FakeTexture : public GfxTexture {
public:
    std::vector<FakeLevel> store; // face-major: face * levels + level
    // Null for a level or face out of range, which the callers turn into a refused call. In a cube
    // of 3 levels, level 1 of face 2 is entry 2 * 3 + 1 = 7.
    FakeLevel* At(int level, int face)
    {
        if (level < 0 || level >= levels || face < 0 || face >= (cube ? 6 : 1)) return nullptr;
        return &store[size_t(face * levels + level)];
    }
    int32_t LockRect(int level, int face, qvLockedRect& out, uint32_t) override
    {
        FakeLevel* l = At(level, face);
        if (!l || l->locked) return GFX_ERR_INVALIDCALL;
        l->locked = true;
        out.pitch = l->pitch;
        out.bits = l->bytes.data();
        return GFX_OK;
    }
    int32_t UnlockRect(int level, int face) override
    {
        FakeLevel* l = At(level, face);
        if (!l || !l->locked) return GFX_ERR_INVALIDCALL;
        l->locked = false;
        return GFX_OK;
    }
    // Makes a new surface object per call; two surfaces of the same level are distinct objects but
    // share its bytes and its lock.
    GfxSurfacePtr GetSurface(int level, int face) override
    {
        FakeLevel* l = At(level, face);
        if (!l) return nullptr;
        auto s = std::make_shared<FakeSurface>();
        s->storage = l;
        s->owner = owner;
        s->format = format;
        // Halves per level but stops at 1: a width of 8 gives 1 at level 3 and still 1 at level 4,
        // where the shift alone gives 0.
        s->width = std::max(width >> level, 1);
        s->height = std::max(height >> level, 1);
        s->usage = usage;
        s->pool = pool;
        s->level = level;
        s->face = face;
        // Keeps the texture alive as long as the surface, since storage points into the texture's
        // vector. That vector is sized once at creation, so the pointer stays good.
        s->texture = shared_from_this();
        return s;
    }
    // Only counts the request; the bytes of the lower levels stay as they were.
    int32_t GenerateMips() override
    {
        if (owner) ++owner->mipGenerations;
        return GFX_OK;
    }
    FakeGfxDevice* owner = nullptr;
};

class FakeBuffer : public GfxVertexBuffer {
public:
    std::vector<uint8_t> bytes;
    bool locked = false;
    int32_t Lock(uint32_t offset, uint32_t length, void** out, uint32_t) override
    {
        // A length of 0 skips the end check and yields a pointer from the offset on, which may be
        // the very end of the buffer.
        if (locked || offset > bytes.size() || (length && offset + length > bytes.size())) return GFX_ERR_INVALIDCALL;
        locked = true;
        *out = bytes.data() + offset;
        return GFX_OK;
    }
    int32_t Unlock() override
    {
        if (!locked) return GFX_ERR_INVALIDCALL;
        locked = false;
        return GFX_OK;
    }
};

class FakeIndexBuffer : public GfxIndexBuffer {
public:
    std::vector<uint8_t> bytes;
    bool locked = false;
    int32_t Lock(uint32_t offset, uint32_t length, void** out, uint32_t) override
    {
        // The offset is checked first, so the subtraction cannot wrap. In a 12-byte buffer, offset
        // 8 with length 4 fits and length 5 is refused; length 0 passes at any offset up to 12.
        if (locked || offset > bytes.size() || (length && length > bytes.size() - offset)) return GFX_ERR_INVALIDCALL;
        locked = true;
        *out = bytes.data() + offset;
        return GFX_OK;
    }
    int32_t Unlock() override
    {
        if (!locked) return GFX_ERR_INVALIDCALL;
        locked = false;
        return GFX_OK;
    }
};

// Builds a surface that owns its memory, leaving storage at its default. It applies neither
// failCreate nor the refused formats; callers that honour those test them first.
GfxSurfacePtr MakeSurface(FakeGfxDevice* owner, uint32_t format, int width, int height, uint32_t usage, uint32_t pool, int multisample)
{
    auto s = std::make_shared<FakeSurface>();
    s->owner = owner;
    s->format = format;
    s->width = width;
    s->height = height;
    s->usage = usage;
    s->pool = pool;
    s->multisample = multisample;
    SizeLevel(s->own, format, width, height);
    return s;
}

} // namespace

// The back buffer and depth surface are made directly, not through the Create functions, so a new
// device starts with an empty log.
FakeGfxDevice::FakeGfxDevice(const qvPresentParams& params)
{
    m_params = params;
    m_backBuffer = MakeSurface(this, params.backBufferFormat, params.width, params.height, USAGE_RENDERTARGET, POOL_DEFAULT, 0);
    m_depth = MakeSurface(this, FMT_D24S8, params.width, params.height, USAGE_DEPTHSTENCIL, POOL_DEFAULT, 0);
}

void FakeGfxDevice::Record(qvGfxCall kind, uint32_t a, uint32_t b, uint32_t c)
{
    // Counting goes on when the log is off.
    Count(kind);
    if (keepLog) m_log.push_back({kind, a, b, c});
}

int32_t FakeGfxDevice::TestCooperativeLevel()
{
    ++testCount;
    // Runs before the answer is read, so a hook that calls SetCooperativeLevel changes the result
    // of this same call.
    if (onTest) onTest(*this);
    return m_cooperative;
}

// A set failReset wins over everything else, then a lost device is refused. Any other level, such
// as one waiting for a reset, is taken: the level returns to GFX_OK and both default surfaces are
// replaced by zeroed ones of the new size. Recorded render states and shader constants are not
// cleared.
int32_t FakeGfxDevice::Reset(const qvPresentParams& params)
{
    Record(qvGfxCall::reset);
    ++resetCount;
    if (failReset != 0) return failReset;
    if (m_cooperative == GFX_ERR_DEVICELOST) return GFX_ERR_DEVICELOST;
    m_params = params;
    m_cooperative = GFX_OK;
    m_backBuffer = MakeSurface(this, params.backBufferFormat, params.width, params.height, USAGE_RENDERTARGET, POOL_DEFAULT, 0);
    m_depth = MakeSurface(this, FMT_D24S8, params.width, params.height, USAGE_DEPTHSTENCIL, POOL_DEFAULT, 0);
    return GFX_OK;
}

// A scene cannot be opened twice; the refused call is still logged and leaves the open scene open.
int32_t FakeGfxDevice::BeginScene()
{
    Record(qvGfxCall::beginScene);
    if (inScene) return GFX_ERR_INVALIDCALL;
    inScene = true;
    return GFX_OK;
}

int32_t FakeGfxDevice::EndScene()
{
    Record(qvGfxCall::endScene);
    if (!inScene) return GFX_ERR_INVALIDCALL;
    inScene = false;
    return GFX_OK;
}

// Every cooperative level other than GFX_OK is reported as a lost device, including one that only
// waits for a reset. The window is noted even then.
int32_t FakeGfxDevice::Present(SDL_Window* destinationWindow)
{
    Record(qvGfxCall::present);
    lastPresentWindow = destinationWindow;
    return m_cooperative == GFX_OK ? GFX_OK : GFX_ERR_DEVICELOST;
}

// Only the format decides; usage and resource type are ignored.
bool FakeGfxDevice::CheckDeviceFormat(uint32_t, uint32_t, uint32_t format)
{
    return m_refused.count(format) == 0;
}

bool FakeGfxDevice::CheckMultiSampleType(uint32_t format, bool, int type, uint32_t& qualityLevels)
{
    // Zero unless the type is offered. Type 0 gives one level for any format not refused; with the
    // default map, types 2 and 4 also give one and type 8 is refused.
    qualityLevels = 0;
    if (m_refused.count(format)) return false;
    if (type == 0) {
        qualityLevels = 1;
        return true;
    }
    auto it = multisampleTypes.find(type);
    if (it == multisampleTypes.end()) return false;
    qualityLevels = it->second;
    return true;
}

int32_t FakeGfxDevice::SetRenderState(uint32_t state, uint32_t value)
{
    Record(qvGfxCall::renderState, state, value);
    // A state number past the table is logged and accepted but not stored.
    if (state < QV_RENDER_STATE_COUNT) renderStates[state] = value;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    Record(qvGfxCall::samplerState, sampler, state, value);
    return GFX_OK;
}

// Only the stage number reaches the log; which texture was bound is not kept.
int32_t FakeGfxDevice::SetTexture(uint32_t stage, GfxTexture*)
{
    Record(qvGfxCall::texture, stage);
    return GFX_OK;
}

int32_t FakeGfxDevice::SetVertexShader(GfxShader* shader)
{
    Record(qvGfxCall::vertexShader);
    vertexShader = shader;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetPixelShader(GfxShader* shader)
{
    Record(qvGfxCall::pixelShader);
    pixelShader = shader;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetVertexDeclaration(GfxVertexDeclaration*)
{
    Record(qvGfxCall::declaration);
    return GFX_OK;
}

int32_t FakeGfxDevice::SetFVF(uint32_t code)
{
    Record(qvGfxCall::fvf, code);
    return GFX_OK;
}

// The file holds 256 registers of four floats, 16 bytes each. Setting 6 registers from 250 just
// fits, as 250 + 6 = 256; setting 7 is refused and copies nothing.
int32_t FakeGfxDevice::SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    Record(qvGfxCall::vsConstants, first, count);
    if (first + count > 256) return GFX_ERR_INVALIDCALL;
    std::memcpy(vsConstants[first], values, count * 16);
    return GFX_OK;
}

int32_t FakeGfxDevice::SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    Record(qvGfxCall::psConstants, first, count);
    if (first + count > 256) return GFX_ERR_INVALIDCALL;
    std::memcpy(psConstants[first], values, count * 16);
    return GFX_OK;
}

int32_t FakeGfxDevice::SetPixelShaderConstantB(uint32_t first, const int* values, uint32_t count)
{
    Record(qvGfxCall::psBools, first, count);
    // Sixteen flags, each passed as a whole int.
    if (first + count > 16) return GFX_ERR_INVALIDCALL;
    std::memcpy(psBools + first, values, count * sizeof(int));
    return GFX_OK;
}

int32_t FakeGfxDevice::SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Record(qvGfxCall::streamSource, stream, offset, stride);
    // Only streams 0 to 3 are remembered for StreamBytes; a higher one is logged and accepted. A
    // null buffer unbinds its stream.
    if (stream < 4) {
        m_streams[stream] = buffer;
        m_streamOffsets[stream] = offset;
        m_streamStrides[stream] = stride;
    }
    return GFX_OK;
}

// Size and stride are written only on success, so a caller must test the result first. An offset
// equal to the buffer's size succeeds with 0 bytes left.
const uint8_t* FakeGfxDevice::StreamBytes(uint32_t stream, size_t* size, uint32_t* stride) const
{
    if (stream >= 4 || !m_streams[stream]) return nullptr;
    // Holds only for buffers made by this device's CreateVertexBuffer, whose real type is
    // FakeBuffer.
    const auto* buffer = static_cast<const FakeBuffer*>(m_streams[stream]);
    const uint32_t offset = m_streamOffsets[stream];
    if (offset > buffer->bytes.size()) return nullptr;
    if (size) *size = buffer->bytes.size() - offset;
    if (stride) *stride = m_streamStrides[stream];
    return buffer->bytes.data() + offset;
}

int32_t FakeGfxDevice::SetIndices(GfxIndexBuffer* buffer)
{
    Record(qvGfxCall::indices, buffer ? buffer->size : 0, buffer ? buffer->format : 0);
    indices = buffer;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetRenderTarget(uint32_t index, GfxSurface* surface)
{
    Record(qvGfxCall::renderTarget, index);
    // Target 0 must stay bound; 1 to 3 may be cleared with null.
    if (index >= 4 || (index == 0 && !surface)) return GFX_ERR_INVALIDCALL;
    renderTargets[index] = surface;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetDepthStencilSurface(GfxSurface* surface)
{
    Record(qvGfxCall::depthSurface);
    depthSurface = surface;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetViewport(const qvDeviceViewport& v)
{
    Record(qvGfxCall::viewport, v.width, v.height);
    // The failed call is logged, and the viewport of the last good call stays in place.
    if (failViewport) return GFX_ERR_INVALIDCALL;
    viewport = v;
    return GFX_OK;
}

int32_t FakeGfxDevice::SetScissorRect(const qvRect&)
{
    Record(qvGfxCall::scissor);
    return GFX_OK;
}

int32_t FakeGfxDevice::SetClipPlane(uint32_t index, const float*)
{
    Record(qvGfxCall::clipPlane, index);
    return GFX_OK;
}

int32_t FakeGfxDevice::Clear(uint32_t flags, uint32_t argb, float, uint32_t stencil)
{
    // The depth value is left out, as a log entry has room for three words.
    Record(qvGfxCall::clear, flags, argb, stencil);
    return GFX_OK;
}

int32_t FakeGfxDevice::DrawPrimitive(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount)
{
    Record(qvGfxCall::draw, type, firstVertex, primitiveCount);
    // Called after logging but before returning, while the streams of this draw are still bound.
    if (onDraw) onDraw(*this, type, firstVertex, primitiveCount);
    return GFX_OK;
}

// Logged as the same kind as DrawPrimitive, with the start index in the place of the first vertex.
// Unlike that call it checks its input: an index buffer must be bound and the indices the
// primitives need must lie inside it. A refused draw leaves lastIndexed unchanged, and onDraw is
// not called.
int32_t FakeGfxDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    Record(qvGfxCall::draw, type, startIndex, primitiveCount);
    uint32_t count = 0;
    if (!indices || !qv_Primitive_VertexCount(type, primitiveCount, count) || !qv_IndexRange_Fits(*indices, startIndex, count)) return GFX_ERR_INVALIDCALL;
    lastIndexed = {type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount};
    return GFX_OK;
}

GfxTexturePtr FakeGfxDevice::CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format, uint32_t pool, bool cube)
{
    Record(qvGfxCall::create, format, uint32_t(width), uint32_t(height));
    if (failCreate || width <= 0 || height <= 0 || m_refused.count(format)) return nullptr;
    auto t = std::make_shared<FakeTexture>();
    t->owner = this;
    int full = 1;
    // Counts levels until both sides are down to 1: 8 by 4 goes through 4 by 2 and 2 by 1 to 1 by
    // 1, so full is 4.
    for (int w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1) ++full;
    t->cube = cube;
    t->format = format;
    t->width = width;
    t->height = height;
    // Zero, a negative count or one beyond the full chain all mean the full chain.
    t->levels = levels <= 0 || levels > full ? full : levels;
    t->usage = usage;
    t->pool = pool;
    const int faces = cube ? 6 : 1;
    t->store.resize(size_t(faces * t->levels));
    for (int f = 0; f < faces; ++f)
        for (int l = 0; l < t->levels; ++l) SizeLevel(t->store[size_t(f * t->levels + l)], format, std::max(width >> l, 1), std::max(height >> l, 1));
    return t;
}

GfxSurfacePtr FakeGfxDevice::CreateRenderTarget(int width, int height, uint32_t format, int multisample, int)
{
    Record(qvGfxCall::create, format, uint32_t(width), uint32_t(height));
    if (failCreate || width <= 0 || height <= 0 || m_refused.count(format)) return nullptr;
    return MakeSurface(this, format, width, height, USAGE_RENDERTARGET, POOL_DEFAULT, multisample);
}

GfxSurfacePtr FakeGfxDevice::CreateDepthStencilSurface(int width, int height, uint32_t format, int multisample, int)
{
    Record(qvGfxCall::create, format, uint32_t(width), uint32_t(height));
    if (failCreate || width <= 0 || height <= 0 || m_refused.count(format)) return nullptr;
    return MakeSurface(this, format, width, height, USAGE_DEPTHSTENCIL, POOL_DEFAULT, multisample);
}

// Does not consult the refused formats, unlike textures, render targets and depth surfaces.
GfxSurfacePtr FakeGfxDevice::CreateOffscreenPlainSurface(int width, int height, uint32_t format, uint32_t pool)
{
    Record(qvGfxCall::create, format, uint32_t(width), uint32_t(height));
    if (failCreate || width <= 0 || height <= 0) return nullptr;
    return MakeSurface(this, format, width, height, 0, pool, 0);
}

GfxVertexBufferPtr FakeGfxDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t)
{
    Record(qvGfxCall::create, size);
    if (failCreate || size == 0) return nullptr;
    auto b = std::make_shared<FakeBuffer>();
    b->size = size;
    b->usage = usage;
    b->bytes.assign(size, 0);
    return b;
}

GfxIndexBufferPtr FakeGfxDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t)
{
    Record(qvGfxCall::create, size, format);
    // An index buffer must be 16 or 32 bit.
    if (failCreate || size == 0 || (format != FMT_INDEX16 && format != FMT_INDEX32)) return nullptr;
    auto b = std::make_shared<FakeIndexBuffer>();
    b->size = size;
    b->usage = usage;
    b->format = format;
    b->bytes.assign(size, 0);
    return b;
}

GfxVertexDeclarationPtr FakeGfxDevice::CreateVertexDeclaration(const qvVertexElement* elements)
{
    Record(qvGfxCall::create);
    if (failCreate) return nullptr;
    auto d = std::make_shared<GfxVertexDeclaration>();
    // The list ends at an element with stream 255, which is not stored; without that end mark the
    // loop would run past the array.
    for (const qvVertexElement* e = elements; e->stream != 255; ++e) d->elements.push_back(*e);
    return d;
}

GfxShaderPtr FakeGfxDevice::CreateShader(const qvShaderCode& code)
{
    Record(qvGfxCall::create);
    if (failCreate) return nullptr;
    auto s = std::make_shared<GfxShader>();
    // Nothing is compiled: any code makes a shader.
    s->code = code;
    return s;
}

// Checks that both surfaces exist and match in size, but copies no pixels and records nothing.
int32_t FakeGfxDevice::GetRenderTargetData(GfxSurface* target, GfxSurface* destination)
{
    if (!target || !destination || target->width != destination->width || target->height != destination->height) return GFX_ERR_INVALIDCALL;
    return GFX_OK;
}

} // namespace QV
