// QV::GfxDevice: the graphics device the renderer draws through, shaped like the Direct3D 9
// device its callers were written for (render and sampler states by number, textures with
// levels and faces, surfaces as render targets, vertex buffers locked with discard, shaders
// bound per stage, constant registers c0..c255). Two back ends implement it: the OpenGL 3.3
// device in an SDL window (GLGfxDevice.h) and a recording fake for tests (FakeGfxDevice.h).
// Resources are shared pointers; a surface keeps its texture alive. All calls are made under the
// render lock (RenderLock.h) by the thread that holds it. Every call is counted in calls(), so
// callers and benchmarks can see what reached the device.
#pragma once

#include "engine/render/RenderTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace QV {

struct qvDeviceCaps {
    uint32_t vertexShaderVersion = 0x0300; // major << 8 | minor
    uint32_t pixelShaderVersion = 0x0300;
    int maxVertexShaderConst = 256;
    int maxSimultaneousTextures = 16;
    int maxTextureSize = 8192;
    bool pow2Textures = false;     // sizes must be powers of two
    bool alphaPalettes = false;    // P8 textures with alpha palettes
    bool anisotropicFilter = true; // anisotropic minification and magnification
    bool softwareVertexProcessing = false;
    // Blend factors a target can take as source and destination (bit 1 << (factor - 1)) and the
    // primitive caps (0x800: blend operations other than add).
    uint32_t srcBlendCaps = 0x3FFF;
    uint32_t destBlendCaps = 0x3FFF;
    uint32_t primitiveMiscCaps = 0x800;
    int maxActiveLights = 8;
};

struct qvDeviceViewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct qvRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct qvLockedRect {
    int pitch = 0;
    void* bits = nullptr;
};

struct qvPresentParams {
    int width = 640;
    int height = 480;
    uint32_t backBufferFormat = FMT_X8R8G8B8;
    bool depthStencil = true;
    bool windowed = true;
    // What the display's open asks for: the window's client size (0: the back buffer's), the
    // open flags, the refresh rate (0 or 1: the default), the multisample pair {type, quality}
    // read with flag 0x8, and the display aspect (0: the back buffer's width / height).
    int windowWidth = 0, windowHeight = 0;
    uint32_t flags = 0;
    int refreshRate = 0;
    uint8_t multisample[2] = {};
    float aspect = 0.0f;
    // What the device is made with (filled by the mode choice).
    uint32_t depthFormat = FMT_D24S8;
    int backBufferCount = 1;
    int multisampleType = 0, multisampleQuality = 0;
    bool lockableBackBuffer = false;
    int presentInterval = 0; // swap interval: 0 at once, 1 once a refresh
};

enum class qvShaderStage : uint8_t { vertex,
                                     pixel };

// A shader as the back end takes it: our translated GLSL text and what the translation learned
// (which constant and bool registers it reads, which attributes by semantic, which samplers).
struct qvShaderCode {
    qvShaderStage stage = qvShaderStage::vertex;
    std::string glsl;
    int constantRegisters = 0; // c0 .. c(n-1) are read
    bool usesBool0 = false;
    uint32_t samplerMask = 0; // bit n: register(sN)
    // Vertex shaders: attribute name and the declaration usage and index it is fed from.
    struct Attribute {
        std::string name;
        uint8_t usage = DECLUSAGE_POSITION;
        uint8_t usageIndex = 0;
    };
    std::vector<Attribute> attributes;
    // Vertex shaders: a texture coordinate set the pixel shader reads and this one does not
    // write is fed from set 0 (screen quads carry one set for every stage).
    bool shareFirstSet = false;
};

class GfxTexture;

class GfxSurface {
public:
    virtual ~GfxSurface() = default;
    uint32_t format = FMT_UNKNOWN;
    int width = 0;
    int height = 0;
    uint32_t usage = 0;
    uint32_t pool = POOL_DEFAULT;
    int multisample = 0;
    int level = 0;
    int face = 0;
    std::shared_ptr<GfxTexture> texture; // the owner of a texture level, else none

    virtual int32_t LockRect(qvLockedRect& out, uint32_t flags) = 0;
    virtual int32_t UnlockRect() = 0;
};

class GfxTexture : public std::enable_shared_from_this<GfxTexture> {
public:
    virtual ~GfxTexture() = default;
    bool cube = false;
    uint32_t format = FMT_UNKNOWN;
    int width = 0;
    int height = 0;
    int levels = 1;
    uint32_t usage = 0;
    uint32_t pool = POOL_MANAGED;

    virtual int32_t LockRect(int level, int face, qvLockedRect& out, uint32_t flags) = 0;
    virtual int32_t UnlockRect(int level, int face) = 0;
    virtual std::shared_ptr<GfxSurface> GetSurface(int level, int face) = 0;
    // Rebuilds levels 1.. from level 0 with a box filter.
    virtual int32_t GenerateMips() = 0;
    // Writes width x height texels at the top-left corner of a level from the caller's rows
    // (pitch bytes apart) without handing out a lock: for data replaced whole and often, such as
    // movie frames. Here it locks, copies and unlocks; a back end may send the rows straight on.
    // Refused for a level that is locked, a block that does not fit or too small a pitch.
    virtual int32_t WriteRect(int level, int face, int width, int height, const void* rows, int pitch);
};

class GfxVertexBuffer {
public:
    virtual ~GfxVertexBuffer() = default;
    uint32_t size = 0;
    uint32_t usage = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    // True when a draw has already taken every byte of the last unlock and nothing will read this
    // storage again (a buffer the device copies at its draw): it may be filled again at once. A
    // buffer the GPU reads in place answers false, so its users wait until the GPU is done.
    virtual bool Consumed() const { return false; }
};

// Indices of 16 or 32 bits (FMT_INDEX16, FMT_INDEX32) into the streams' vertices.
class GfxIndexBuffer {
public:
    virtual ~GfxIndexBuffer() = default;
    uint32_t size = 0;
    uint32_t usage = 0;
    uint32_t format = FMT_INDEX16;
    uint32_t indexSize() const { return format == FMT_INDEX32 ? 4u : 2u; }
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
};

class GfxShader {
public:
    virtual ~GfxShader() = default;
    qvShaderCode code;
};

class GfxVertexDeclaration {
public:
    virtual ~GfxVertexDeclaration() = default;
    std::vector<qvVertexElement> elements; // without the end marker
};

using GfxTexturePtr = std::shared_ptr<GfxTexture>;
using GfxSurfacePtr = std::shared_ptr<GfxSurface>;
using GfxVertexBufferPtr = std::shared_ptr<GfxVertexBuffer>;
using GfxIndexBufferPtr = std::shared_ptr<GfxIndexBuffer>;
using GfxShaderPtr = std::shared_ptr<GfxShader>;
using GfxVertexDeclarationPtr = std::shared_ptr<GfxVertexDeclaration>;

// What reached the device, per kind of call.
enum class qvGfxCall : uint8_t {
    renderState,
    samplerState,
    texture,
    vertexShader,
    pixelShader,
    declaration,
    fvf,
    vsConstants,
    psConstants,
    psBools,
    streamSource,
    draw,
    clear,
    renderTarget,
    depthSurface,
    viewport,
    scissor,
    clipPlane,
    beginScene,
    endScene,
    present,
    reset,
    create,
    lock,
    indices,
    count_
};

struct qvGfxCallCounts {
    uint64_t byKind[static_cast<int>(qvGfxCall::count_)] = {};
    uint64_t total = 0;
    uint64_t operator[](qvGfxCall kind) const { return byKind[static_cast<int>(kind)]; }
};

class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    const qvDeviceCaps& caps() const { return m_caps; }
    const qvGfxCallCounts& calls() const { return m_calls; }
    void ResetCallCounts() { m_calls = {}; }
    // A short name of the back end and its renderer ("fake", "OpenGL llvmpipe ...").
    virtual std::string Description() const = 0;
    // The driver that compiles this device's shaders, as "vendor | renderer | version" (empty
    // where nothing is compiled). Compiled shaders kept on disk hold for this driver only.
    virtual std::string DriverIdentity() const { return {}; }

    // ---- device lifecycle --------------------------------------------------------------------
    virtual int32_t TestCooperativeLevel() = 0;
    virtual int32_t Reset(const qvPresentParams& params) = 0;
    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    // Shows the back buffer in the device window, or in destinationWindow when one is given
    // (a window made for OpenGL like the device's).
    virtual int32_t Present(SDL_Window* destinationWindow = nullptr) = 0;
    virtual void EvictManagedResources() = 0;
    virtual bool CheckDeviceFormat(uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
    // Whether targets of a format can be drawn with a multisample type (0 for none), and how
    // many quality levels the type has.
    virtual bool CheckMultiSampleType(uint32_t format, bool windowed, int type, uint32_t& qualityLevels) = 0;
    int backBufferWidth() const { return m_params.width; }
    int backBufferHeight() const { return m_params.height; }
    // The samples a pixel of the back buffer has (0: one; smoothing is off).
    int multisampleType() const { return m_params.multisampleType; }

    // ---- state -------------------------------------------------------------------------------
    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetTexture(uint32_t stage, GfxTexture* texture) = 0;
    virtual int32_t SetVertexShader(GfxShader* shader) = 0;
    virtual int32_t SetPixelShader(GfxShader* shader) = 0;
    virtual int32_t SetVertexDeclaration(GfxVertexDeclaration* declaration) = 0;
    virtual int32_t SetFVF(uint32_t code) = 0;
    virtual int32_t SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count) = 0;
    virtual int32_t SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count) = 0;
    virtual int32_t SetPixelShaderConstantB(uint32_t first, const int* values, uint32_t count) = 0;
    virtual int32_t SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual int32_t SetIndices(GfxIndexBuffer* buffer) = 0;
    virtual int32_t SetRenderTarget(uint32_t index, GfxSurface* surface) = 0;
    virtual int32_t SetDepthStencilSurface(GfxSurface* surface) = 0;
    virtual int32_t SetViewport(const qvDeviceViewport& viewport) = 0;
    virtual int32_t SetScissorRect(const qvRect& rect) = 0;
    virtual int32_t SetClipPlane(uint32_t index, const float* plane) = 0;

    // ---- drawing -----------------------------------------------------------------------------
    virtual int32_t Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    // Copies a colour surface of the first target's size over that target, texel for pixel, as
    // it is (no blending, no filter, no scissor). Refused by a device that cannot copy so.
    virtual int32_t CopyToTarget(GfxSurface* source)
    {
        (void)source;
        return GFX_ERR_INVALIDCALL;
    }
    virtual int32_t DrawPrimitive(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount) = 0;
    // Draws primitiveCount primitives from the bound index buffer, from startIndex on, each index
    // offset by baseVertex. minIndex and vertexCount bound the vertices used (a hint). Refused
    // without an index buffer or when the indices run past its end.
    virtual int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;

    // ---- resources ---------------------------------------------------------------------------
    virtual GfxSurfacePtr GetBackBuffer() = 0;
    virtual GfxSurfacePtr GetDepthStencilSurface() = 0;
    virtual GfxTexturePtr CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format, uint32_t pool, bool cube) = 0;
    virtual GfxSurfacePtr CreateRenderTarget(int width, int height, uint32_t format, int multisample, int quality) = 0;
    virtual GfxSurfacePtr CreateDepthStencilSurface(int width, int height, uint32_t format, int multisample, int quality) = 0;
    virtual GfxSurfacePtr CreateOffscreenPlainSurface(int width, int height, uint32_t format, uint32_t pool) = 0;
    virtual GfxVertexBufferPtr CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t pool) = 0;
    // format FMT_INDEX16 or FMT_INDEX32; none for another format or a size of 0.
    virtual GfxIndexBufferPtr CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool) = 0;
    virtual GfxVertexDeclarationPtr CreateVertexDeclaration(const qvVertexElement* elements) = 0;
    virtual GfxShaderPtr CreateShader(const qvShaderCode& code) = 0;
    // A shader whose code this driver (the same DriverIdentity) accepted before: the shader cache
    // hands these over, and a device may skip its check compile for them.
    virtual GfxShaderPtr CreateKnownShader(const qvShaderCode& code) { return CreateShader(code); }
    // Copies a render target into a system-memory surface of its size and format.
    virtual int32_t GetRenderTargetData(GfxSurface* target, GfxSurface* destination) = 0;

protected:
    void Count(qvGfxCall kind)
    {
        ++m_calls.byKind[static_cast<int>(kind)];
        ++m_calls.total;
    }
    qvDeviceCaps m_caps;
    qvPresentParams m_params;
    qvGfxCallCounts m_calls;
};

// The vertices (or indices) that primitiveCount primitives of type take; false for an unknown type.
inline bool qv_Primitive_VertexCount(uint32_t type, uint32_t n, uint32_t& vertices)
{
    switch (type) {
    case PT_POINTLIST: vertices = n; return true;
    case PT_LINELIST: vertices = n * 2; return true;
    case PT_LINESTRIP: vertices = n ? n + 1 : 0; return true;
    case PT_TRIANGLELIST: vertices = n * 3; return true;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: vertices = n ? n + 2 : 0; return true;
    default: return false;
    }
}
// Whether an indexed draw's indices lie inside an index buffer of the given size.
bool qv_IndexRange_Fits(const GfxIndexBuffer& buffer, uint32_t startIndex, uint32_t indexCount);

// Texel layout facts the back ends and the image code share.
int qv_Format_BytesPerPixel(uint32_t format);
bool qv_Format_IsCompressed(uint32_t format);
bool qv_Format_IsDepth(uint32_t format);
// Bytes of one row of a level: block rows for the compressed formats.
int qv_Format_RowPitch(uint32_t format, int width);
// Rows of a level as stored: block rows for the compressed formats.
int qv_Format_Rows(uint32_t format, int height);

} // namespace QV
