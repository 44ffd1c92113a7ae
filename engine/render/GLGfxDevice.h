// QV::GLGfxDevice: the graphics device over OpenGL 3.3 core in an SDL window. The Direct3D
// conventions the renderer relies on are settled here once: every target, the back buffer
// included, is a framebuffer object drawn with Y flipped (row 0 is the top, as Direct3D has it),
// and Present blits the back buffer upright into the window; winding, scissor and viewport
// follow from that. Translated vertex shaders carry the half-pixel offset of Direct3D's pixel
// centres; D3DCOLOR vertex data is read as normalised BGRA; the alpha test and clip plane 0 are
// injected into every program. Programs are linked per (vertex, pixel) pair and cached.
// The device is never lost: Reset releases and re-makes the back buffer, multisampled when the
// parameters ask for smoothing (with as many samples as the driver offers up to the count asked;
// the picture is resolved into the back buffer's texture before it is presented, read or copied,
// and a copy from a multisampled target resolves it too). The thread that made the
// device draws; one loader thread may create and fill textures and buffers through a shared
// context, each creation fenced so its first use waits for it.
#pragma once

#include "engine/render/GfxDevice.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace QV {

class GLGfxDevice : public GfxDevice {
public:
    // Makes the contexts on window (which must have been made with SDL_WINDOW_OPENGL). None with
    // the reason in error when OpenGL 3.3 core cannot be had.
    static std::unique_ptr<GLGfxDevice> Create(SDL_Window* window, const qvPresentParams& params, std::string& error);
    ~GLGfxDevice() override;
    // The renderer string of the driver ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& renderer() const;
    // The GL internal format, pixel format and type a device format is stored in; false when the
    // format is not taken.
    static bool GLForm(uint32_t format, uint32_t& internal, uint32_t& pixelFormat, uint32_t& type);
    // The device's answer of CheckDeviceFormat, from the format table alone (before a device exists).
    static bool FormatUsable(uint32_t usage, uint32_t format);
    // The multisample types every OpenGL 3.3 device offers (up to four samples), one quality each.
    static bool GuaranteedMultiSampleType(int type, uint32_t& qualityLevels);
    // Whether the driver takes DXT blocks (GL_EXT_texture_compression_s3tc). Without it the
    // block formats are refused, and texture files in them are decoded to A8R8G8B8 on the CPU.
    bool s3tcTextures() const;
    // The PCI ids of the GPU from GLX_MESA_query_renderer, 0 where the driver does not say.
    uint32_t vendorId() const;
    uint32_t deviceId() const;
    // What the GPU holds of one level of a texture, in the texture's own layout.
    bool ReadTexture(GfxTexture* texture, int level, int face, std::vector<uint8_t>& out);
    // Texture detail for every sampler, on top of what each asks: 0 (low) skips the largest level
    // of a texture that has smaller ones (half the texels each way), 1 draws the levels as asked,
    // 2 (high) reads half a level sharper. Kept across resets; 1 at first.
    void SetTextureDetail(int level);
    int textureDetail() const;
    // Links the pair now (normally done at the first draw); false with the log in error.
    bool LinkProgram(GfxShader* vertex, GfxShader* pixel, std::string& error);

    std::string Description() const override;
    int32_t TestCooperativeLevel() override;
    int32_t Reset(const qvPresentParams& params) override;
    int32_t BeginScene() override;
    int32_t EndScene() override;
    int32_t Present(SDL_Window* destinationWindow = nullptr) override;
    void EvictManagedResources() override;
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
    int32_t CopyToTarget(GfxSurface* source) override;
    int32_t DrawPrimitive(uint32_t type, uint32_t firstVertex, uint32_t primitiveCount) override;
    int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) override;
    int32_t SetIndices(GfxIndexBuffer* buffer) override;
    GfxSurfacePtr GetBackBuffer() override;
    GfxSurfacePtr GetDepthStencilSurface() override;
    GfxTexturePtr CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format, uint32_t pool, bool cube) override;
    GfxSurfacePtr CreateRenderTarget(int width, int height, uint32_t format, int multisample, int quality) override;
    GfxSurfacePtr CreateDepthStencilSurface(int width, int height, uint32_t format, int multisample, int quality) override;
    GfxSurfacePtr CreateOffscreenPlainSurface(int width, int height, uint32_t format, uint32_t pool) override;
    GfxVertexBufferPtr CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t pool) override;
    GfxIndexBufferPtr CreateIndexBuffer(uint32_t size, uint32_t usage, uint32_t format, uint32_t pool) override;
    GfxVertexDeclarationPtr CreateVertexDeclaration(const qvVertexElement* elements) override;
    GfxShaderPtr CreateShader(const qvShaderCode& code) override;
    GfxShaderPtr CreateKnownShader(const qvShaderCode& code) override;
    std::string DriverIdentity() const override;
    int32_t GetRenderTargetData(GfxSurface* target, GfxSurface* destination) override;

    struct Impl;

private:
    GLGfxDevice();
    std::unique_ptr<Impl> m;
};

} // namespace QV
