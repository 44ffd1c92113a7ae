// Engine images (qvImage) as device resources: the record behind every texture, render target,
// depth buffer and CPU-editable picture. This module picks the device format of an image from its
// engine pixel type and use (with the fallback lists when the device refuses one), makes its
// device objects, uploads CPU pixels, locks images for pixel access, writes single pixels and
// palettes, and releases and re-makes the device objects around a device reset. Every device
// call here is made under the render lock. Images are reference-counted; qv_Image_Release of the
// last reference destroys the image.
#pragma once

#include "engine/render/GfxDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Engine pixel types.
enum : uint8_t {
    QV_IMAGE_L8A8 = 1,
    QV_IMAGE_RGB = 2,
    QV_IMAGE_RGB565 = 3,
    QV_IMAGE_ARGB4444 = 4,
    QV_IMAGE_ARGB8888 = 5,
    QV_IMAGE_ARGB1555 = 6,
    QV_IMAGE_RGB332 = 7,
    QV_IMAGE_PAL16 = 10,
    QV_IMAGE_PAL256 = 11,
    QV_IMAGE_ALPHA = 12,
    QV_IMAGE_COMPRESSED = 13, // cannot be locked
    QV_IMAGE_D16 = 14,
    QV_IMAGE_D24 = 15,
    QV_IMAGE_D32 = 16,
    QV_IMAGE_D32F = 17,
    QV_IMAGE_A8 = 19,
    QV_IMAGE_RGB565_TARGET = 21,
    QV_IMAGE_R16F = 34,
    QV_IMAGE_G16R16 = 35,
    QV_IMAGE_G16R16F = 36,
    QV_IMAGE_A16B16G16R16 = 37,
    QV_IMAGE_A16B16G16R16F = 38,
    QV_IMAGE_R32F = 39,
    QV_IMAGE_G32R32F = 40,
    QV_IMAGE_A32B32G32R32F = 41,
    QV_IMAGE_NULL = 53,
    QV_IMAGE_INTZ = 54,
};

// Flag bits of the image record.
enum : uint8_t {
    QV_IMG1_TEXTURE = 0x01,
    QV_IMG1_LOCKED = 0x02,
    QV_IMG1_ONE_BIT_ALPHA = 0x04, // cut-out alpha
    QV_IMG1_GRADED_ALPHA = 0x08,
    QV_IMG1_COMPRESSED = 0x10,
    QV_IMG1_RENDER_TARGET = 0x20,
    QV_IMG1_NO_COMPRESSION = 0x40,
    QV_IMG1_TRUE_COLOUR = 0x80,
    QV_IMG2_JPEG = 0x01,
    QV_IMG2_FULL_SIZE = 0x02, // every stored level kept (no dropping of oversized levels)
    QV_IMG2_FROM_FILE = 0x04, // read from a texture file
    QV_IMG2_SINGLE_LEVEL = 0x08,
    QV_IMG2_FRAME = 0x10, // a frame of a multi-frame image map
    QV_IMG2_SYSTEM_LOCKED = 0x40,
    QV_IMG3_CPU = 0x01,
    QV_IMG3_DEPTH = 0x08,
    QV_IMG3_DYNAMIC = 0x40,
    QV_IMG4_POW2 = 0x01,
    QV_IMG4_LOADED = 0x02, // set by the loader thread when it has finished the image (atomic access)
    QV_IMG4_ALPHA_ONLY = 0x08,
    QV_IMG4_KEEP_10 = 0x10, // a texture file's file flag 0x40, kept for the renderer
};

// Usage flags of qv_Image_Create.
enum : uint32_t { QV_IMAGE_USE_TARGET = 0x80,
                  QV_IMAGE_USE_DEPTH = 0x100 };

enum qvFormatUse : int { QV_USE_TARGET,
                         QV_USE_COMPRESSED,
                         QV_USE_TEXTURE,
                         QV_USE_CPU };

struct qvImage {
    std::string name;
    int requestedTail = -1; // where the name the caller asked for begins in name (ImageMap.h)
    int16_t width = 0;
    int16_t height = 0;
    uint8_t pixelType = 0;
    uint8_t multisampleType = 0;
    uint8_t multisampleQuality = 0;
    uint8_t levels = 0;
    uint8_t reductionShift = 0;
    uint8_t flags1 = 0, flags2 = 0, flags3 = 0, flags4 = 0;
    uint32_t dimension = 2; // 2 = 2-D, 4 = cube
    uint32_t format = QV::FMT_UNKNOWN;
    bool srgb = false;
    QV::GfxTexturePtr texture;
    QV::GfxTexturePtr systemTexture;
    QV::GfxSurfacePtr surface;
    QV::GfxSurfacePtr scratch;
    std::vector<uint32_t> palette;  // 256 entries 0xAARRGGBB, or none
    std::vector<uint8_t> cpuPixels; // a CPU image without a system texture
    uint8_t* pixels = nullptr;      // while locked
    int pitch = 0;
    int bytesPerPixel = 0;
    int lockedFace = -1;
    int references = 1;
    // Frames of one image map share the head's count; a sub-image samples its source (an atlas)
    // inside subRect (uL, vT, uR, vB) and holds one reference to it.
    qvImage* nextFrame = nullptr;
    qvImage* previousFrame = nullptr;
    qvImage* source = nullptr;
    float subRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t mapValue = 100;       // an image map chunk's value
    std::vector<uint8_t> attached; // the attached block of a texture file or image map chunk
    // A queued texture file's bytes: owned, or inside a resident archive that pendingKeepAlive
    // holds; a negative size means pendingSize bytes of raw deflate inflating to pendingFullSize.
    std::vector<uint8_t> pendingBytes;
    const uint8_t* pendingData = nullptr;
    int64_t pendingSize = 0;
    uint64_t pendingFullSize = 0;
    std::shared_ptr<const void> pendingKeepAlive;
};

// ---- formats ------------------------------------------------------------------------------------
// The format the table gives an engine pixel type for a use, before fallbacks (FMT_UNKNOWN: none).
uint32_t qv_Image_TableFormat(uint8_t pixelType, qvFormatUse use, bool oneBitAlpha, bool trueColour, bool palettes);
// The first format of the fallback list of wanted that the device takes for the use.
uint32_t qv_Format_TextureFallback(uint32_t wanted, bool noCompression);
uint32_t qv_Format_TargetFallback(uint32_t wanted);
uint32_t qv_Format_DepthFallback(uint32_t wanted);
// The table format of the image's use, through its fallback list; a DXT result marks it compressed.
uint32_t qv_Image_ChooseFormat(qvImage& image);
// Pixel type and bytes per pixel set back from the device format.
void qv_Image_SetPixelFormat(qvImage& image, bool jpeg = false);
int qv_D3D_BytesPerPixel(uint32_t format);
int qv_D3D_RowPitch(uint32_t format, int width);

// ---- lifetime -------------------------------------------------------------------------------------
qvImage* qv_Image_Create(const char* name, int width, int height, uint8_t pixelType, int sampleSetting, uint32_t usage);
// A CPU image (pixels kept in a CPU buffer or system-memory texture until uploaded).
qvImage* qv_Image_CreateCPU(const char* name, int width, int height, uint8_t pixelType);
// The image of that name (compared without regard to case), or none; no reference is added.
qvImage* qv_Image_Find(const char* name);
// Every loaded image in the order made, each frame of a chain on its own; the visit must not make
// or destroy images.
void qv_Image_ForEach(void (*visit)(const qvImage* image, void* user), void* user);
// The image of that name with one more reference, or, when none is loaded yet, what the
// installed name loader makes of it (none without a loader: the file readers install it).
qvImage* qv_Image_Load(const char* name);
void qv_Image_SetNameLoader(qvImage* (*load)(const char* name));
// Counts are kept by the first frame of a frame chain; a sub-image's source is counted with it.
// AddRef gives the last count incremented; Release the head's count left (0: destroyed, and with
// it every frame of the chain).
int qv_Image_AddRef(qvImage* image);
int qv_Image_Release(qvImage* image);
// A new image record of no size, without device objects, marked loaded, on the image list (the
// texture-file and image-map readers fill it).
qvImage* qv_Image_NewRecord(const char* name);
size_t qv_Image_Count();

int qv_Image_CreateDeviceObjects(qvImage* image);
int qv_Image_Upload(qvImage* image);
void qv_Image_ReleaseDeviceObjects(qvImage* image);
void qv_Image_ReleaseAllDeviceObjects();
void qv_Image_ReleaseBeforeReset();
void qv_Image_RecreateAfterReset();
// The device is asked for power-of-two sizes, palettes and CPU copies as these switches say.
void qv_Image_SetKeepCPUCopies(bool on);

// ---- pixel access ---------------------------------------------------------------------------------
int qv_LockImgMap(qvImage* image, int face, bool readOnly = false);
int qv_Image_Unlock(qvImage* image, int face);
int qv_Image_SetPixel(qvImage* image, int x, int y, uint8_t a, uint8_t r, uint8_t g, uint8_t b);
int qv_Image_SetPalette(qvImage* image, const uint8_t* colours, int count);
int qv_Image_ClearSurface(qvImage* image);

// Binds the image's texture on a stage through the state cache (none for a null image).
void qv_StateCache_SetTextureStage(int stage, const qvImage* image);
