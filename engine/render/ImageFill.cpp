/*
 * Fills an image with one colour, a vertical gradient or random colours through one shared path:
 * Prepare vets and locks the image, then Fill asks a callable for each pixel's colour, writes it
 * and unlocks. A clear first tries the device when the image has a surface, and falls back to the
 * pixel path if the device refuses. The random 4x4 texture is a new image passed through the
 * random fill.
 */
#include "engine/render/ImageFill.h"

#include "engine/maths/Random.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderUtil.h"
#include "engine/render/StateCache.h"

namespace {

// The shared preparation: 0 with the image ready for pixel writes (locked, or its CPU buffer
// taken directly, then *direct is set), or the error code.
int Prepare(qvImage* image, bool& locked)
{
    // Set only once the lock has succeeded, so an error return calls for no unlock.
    locked = false;
    if (image->pixelType == QV_IMAGE_PAL16 || image->pixelType == QV_IMAGE_PAL256) return 69;
    if (image->dimension == 4) return 30;
    if (image->flags1 & QV_IMG1_LOCKED) return 13;
    if ((image->flags3 & QV_IMG3_CPU) && !image->systemTexture && !image->texture) {
        // Written straight into the CPU buffer, through the same pixel writes.
        const int r = qv_LockImgMap(image, -1);
        if (r != 0) return r;
        locked = true;
        return 0;
    }
    if (image->pixelType == QV_IMAGE_COMPRESSED) return 30;
    image->flags2 &= uint8_t(~QV_IMG2_SYSTEM_LOCKED);
    if (image->dimension != 2) return 30;
    const int r = qv_LockImgMap(image, -1);
    if (r != 0) return r;
    locked = true;
    return 0;
}

template <class Pixel>
int Fill(qvImage* image, Pixel pixel)
{
    bool locked = false;
    if (const int r = Prepare(image, locked)) return r;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            uint8_t a, r, g, b;
            pixel(x, y, a, r, g, b);
            qv_Image_SetPixel(image, x, y, a, r, g, b);
        }
    // The pixels are written by now, but a failed unlock is still the fill's result.
    return locked ? qv_Image_Unlock(image, -1) : 0;
}

void Split(uint32_t c, uint8_t& a, uint8_t& r, uint8_t& g, uint8_t& b)
{
    a = uint8_t(c >> 24);
    r = uint8_t(c >> 16);
    g = uint8_t(c >> 8);
    b = uint8_t(c);
}

} // namespace

int qv_Image_Clear(qvImage* image, uint32_t argb)
{
    if (!image) return 24;
    QV::GfxDevice* device = qv_Gfx_Device();
    if (image->surface && device) {
        QV::GfxLockGuard lock;
        // The target in use is kept and put back before the clear's result is looked at, so a
        // failed clear does not leave the image bound.
        QV::GfxSurfacePtr previous = device->GetBackBuffer();
        if (device->SetRenderTarget(0, image->surface.get()) == QV::GFX_OK) {
            const int32_t r = device->Clear(QV::CLEAR_TARGET, argb, 1.0f, 0);
            device->SetRenderTarget(0, previous.get());
            if (r == QV::GFX_OK) return 0;
        }
    }
    return Fill(image, [&](int, int, uint8_t& a, uint8_t& r, uint8_t& g, uint8_t& b) { Split(argb, a, r, g, b); });
}

int qv_Image_FillGradient(qvImage* image, const uint32_t* gradient, size_t n)
{
    if (!image) return 24;
    const float height = image->height > 0 ? float(image->height) : 1.0f;
    return Fill(image, [&](int, int y, uint8_t& a, uint8_t& r, uint8_t& g, uint8_t& b) {
        // With a height of 4 the rows ask for 0, 25, 50 and 75; the last row stays below 100.
        Split(qv_Colour_Gradient(gradient, n, 100.0f * float(y) / height), a, r, g, b);
    });
}

int qv_Image_FillRandom(uint32_t seed, qvImage* image)
{
    if (!image) return 24;
    if (seed) qv_Rng_Seed(seed, qv_Random_Shared());
    return Fill(image, [](int, int, uint8_t& a, uint8_t& r, uint8_t& g, uint8_t& b) {
        uint8_t c[4];
        // A draw of 16384 gives 127 and one of 32767 gives 255.
        for (uint8_t& v : c) v = uint8_t(float(qv_Rng_Draw(qv_Random_Shared())) / 32767.0f * 255.0f);
        r = c[0], g = c[1], b = c[2], a = c[3];
    });
}

qvImage* qv_Image_CreateRandom4x4(uint32_t seed)
{
    qvImage* image = qv_Image_Create("random4x4", 4, 4, QV_IMAGE_RGB, 0, 0x0005);
    if (!image) return nullptr;
    // Sixteen pixels take 64 draws from the shared generator, which moves its sequence on for
    // other users.
    if (qv_Image_FillRandom(seed, image) != 0) {
        qv_Image_Release(image);
        return nullptr;
    }
    return image;
}
