// QV::FakeGfxDevice: a graphics device without a GPU, for tests. It keeps every resource in
// memory (textures and buffers can be locked and read back), records the calls that reach it in
// order, and lets a test set its answers: capabilities, refused formats, a lost device or one
// that waits for a reset, and a failing viewport. Nothing is drawn.
#pragma once

#include "engine/render/GfxDevice.h"

#include <functional>
#include <map>
#include <set>

namespace QV {

struct qvFakeCall {
    qvGfxCall kind;
    uint32_t a = 0, b = 0, c = 0;
};

class FakeGfxDevice : public GfxDevice {
public:
    explicit FakeGfxDevice(const qvPresentParams& params = {});

    // ---- what a test sets ----------------------------------------------------------------------
    qvDeviceCaps& mutableCaps() { return m_caps; }
    void RefuseFormat(uint32_t format) { m_refused.insert(format); }
    void AcceptFormat(uint32_t format) { m_refused.erase(format); }
    // The answer of TestCooperativeLevel (and whether Present reports a lost device).
    void SetCooperativeLevel(int32_t result) { m_cooperative = result; }
    // Called by each TestCooperativeLevel, so a test can change the device's state over time.
    std::function<void(FakeGfxDevice&)> onTest;
    bool failViewport = false;
    bool keepLog = true; // off: calls are only counted (for benchmarks)
    bool failCreate = false;
    // None: shaders made on the fake device are never kept on disk, unless a test names a driver.
    std::string driverIdentity;
    int32_t failReset = 0; // not 0: Reset answers this and leaves the device as it was
    // The multisample types offered (type 0 always), with their quality levels.
    std::map<int, uint32_t> multisampleTypes = {{2, 1}, {4, 1}};

    // ---- what a test reads ---------------------------------------------------------------------
    const std::vector<qvFakeCall>& log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    int resetCount = 0;
    SDL_Window* lastPresentWindow = nullptr; // the destination of the last present (null: own)
    int mipGenerations = 0;
    int surfaceLocks = 0; // lower levels rebuilt by any texture of this device
    int testCount = 0;
    qvDeviceViewport viewport;
    float vsConstants[256][4] = {};
    float psConstants[256][4] = {};
    int psBools[16] = {};
    uint32_t renderStates[QV_RENDER_STATE_COUNT] = {};
    GfxShader* vertexShader = nullptr;
    GfxShader* pixelShader = nullptr;
    GfxSurface* renderTargets[4] = {};
    GfxSurface* depthSurface = nullptr;
    GfxIndexBuffer* indices = nullptr;
    // The arguments of the last indexed draw that was taken.
    struct IndexedDraw {
        uint32_t type = 0;
        int32_t baseVertex = 0;
        uint32_t minIndex = 0, vertexCount = 0, startIndex = 0, primitiveCount = 0;
        bool operator==(const IndexedDraw&) const = default;
    } lastIndexed;
    bool inScene = false;
    // Called by every DrawPrimitive after it is logged (type, first vertex, primitives), so a test
    // can read the vertices drawn through StreamBytes.
    std::function<void(FakeGfxDevice&, uint32_t, uint32_t, uint32_t)> onDraw;
    // The bytes of a vertex stream from its bound offset, and its stride; null when unbound.
    const uint8_t* StreamBytes(uint32_t stream, size_t* size = nullptr, uint32_t* stride = nullptr) const;

    std::string Description() const override { return "fake"; }
    std::string DriverIdentity() const override { return driverIdentity; }
    int32_t TestCooperativeLevel() override;
    int32_t Reset(const qvPresentParams& params) override;
    int32_t BeginScene() override;
    int32_t EndScene() override;
    int32_t Present(SDL_Window* destinationWindow = nullptr) override;
    void EvictManagedResources() override {}
    bool CheckDeviceFormat(uint32_t usage, uint32_t resourceType, uint32_t format) override;
    bool CheckMultiSampleType(uint32_t format, bool windowed, int type, uint32_t& qualityLevels) override;

    int32_t SetRenderState(uint32_t state, uint32_t value) override;
    int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    int32_t SetTexture(uint32_t stage, GfxTexture* texture) override;
    int32_t SetVertexShader(GfxShader* shader) override;
    int32_t SetPixelShader(GfxShader* shader) override;
    int32_t SetVertexDeclaration(GfxVertexDeclaration* declaration) override;
    int32_t SetFVF(uint32_t code) override;
    int32_t SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count) override;
    int32_t SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count) override;
    int32_t SetPixelShaderConstantB(uint32_t first, const int* values, uint32_t count) override;
    int32_t SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    int32_t SetRenderTarget(uint32_t index, GfxSurface* surface) override;
    int32_t SetDepthStencilSurface(GfxSurface* surface) override;
    int32_t SetViewport(const qvDeviceViewport& viewport) override;
    int32_t SetScissorRect(const qvRect& rect) override;
    int32_t SetClipPlane(uint32_t index, const float* plane) override;
    int32_t Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    int32_t DrawPrimitive(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount) override;
    int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) override;
    int32_t SetIndices(GfxIndexBuffer* buffer) override;

    GfxSurfacePtr GetBackBuffer() override { return m_backBuffer; }
    GfxSurfacePtr GetDepthStencilSurface() override { return m_depth; }
    GfxTexturePtr CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format, uint32_t pool, bool cube) override;
    GfxSurfacePtr CreateRenderTarget(int width, int height, uint32_t format, int multisample, int quality) override;
    GfxSurfacePtr CreateDepthStencilSurface(int width, int height, uint32_t format, int multisample, int quality) override;
    GfxSurfacePtr CreateOffscreenPlainSurface(int width, int height, uint32_t format, uint32_t pool) override;
    GfxVertexBufferPtr CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t pool) override;
    GfxIndexBufferPtr CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool) override;
    GfxVertexDeclarationPtr CreateVertexDeclaration(const qvVertexElement* elements) override;
    GfxShaderPtr CreateShader(const qvShaderCode& code) override;
    int32_t GetRenderTargetData(GfxSurface* target, GfxSurface* destination) override;

private:
    void Record(qvGfxCall kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
    std::set<uint32_t> m_refused;
    int32_t m_cooperative = GFX_OK;
    std::vector<qvFakeCall> m_log;
    GfxSurfacePtr m_backBuffer;
    GfxSurfacePtr m_depth;
    GfxVertexBuffer* m_streams[4] = {};
    uint32_t m_streamOffsets[4] = {}, m_streamStrides[4] = {};
};

} // namespace QV
