/*
 * Works out how many bytes rows of texels take in each device format, and copies texels into a
 * texture level on that basis. qv_Format_RowPitch and qv_Format_Rows both count the DXT formats in
 * 4x4 blocks, and GfxTexture::WriteRect needs the two to agree for its copy. No function here
 * keeps state between calls.
 */
#include "engine/render/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace QV {

// Sums in 64 bits, since a large startIndex plus the count could wrap in 32 bits and pass the
// test. With 16-bit indices in 12 bytes, start 3 and count 3 end at 12 and fit; start 4 ends at 14
// and does not.
bool qv_IndexRange_Fits(const GfxIndexBuffer& buffer, uint32_t startIndex, uint32_t indexCount)
{
    const uint64_t end = (uint64_t(startIndex) + indexCount) * buffer.indexSize();
    return end <= buffer.size;
}

int qv_Format_BytesPerPixel(uint32_t format)
{
    switch (format) {
    case FMT_R8G8B8: return 3;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8:
    case FMT_A2B10G10R10:
    case FMT_G16R16:
    case FMT_G16R16F:
    case FMT_R32F:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_D32F_LOCKABLE:
    case FMT_INTZ:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_A2W10V10U10:
    case FMT_INDEX32: return 4;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_A8L8:
    case FMT_V8U8:
    case FMT_A8P8:
    case FMT_L6V5U5:
    case FMT_YUY2:
    case FMT_UYVY:
    case FMT_R16F:
    case FMT_D16:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_INDEX16: return 2;
    case FMT_A16B16G16R16:
    case FMT_A16B16G16R16F:
    case FMT_G32R32F: return 8;
    case FMT_A32B32G32R32F: return 16;
    case FMT_NULL: return 0;
    default: return 1;
    }
}

bool qv_Format_IsCompressed(uint32_t format)
{
    return format == FMT_DXT1 || format == FMT_DXT2 || format == FMT_DXT3 || format == FMT_DXT4 || format == FMT_DXT5;
}

bool qv_Format_IsDepth(uint32_t format)
{
    switch (format) {
    case FMT_D16:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_D32:
    case FMT_D32F_LOCKABLE:
    case FMT_INTZ:
    case FMT_DF16:
    case FMT_DF24: return true;
    default: return false;
    }
}

int qv_Format_RowPitch(uint32_t format, int width)
{
    if (qv_Format_IsCompressed(format)) {
        // Rounds up to whole blocks and gives at least one, even for width 0. Width 5 makes 8 / 4
        // = 2 blocks: 16 bytes in DXT1, 32 in the others.
        const int blocks = ((width < 4 ? 7 : width + 3) / 4);
        return blocks * (format == FMT_DXT1 ? 8 : 16);
    }
    return width * qv_Format_BytesPerPixel(format);
}

int qv_Format_Rows(uint32_t format, int height)
{
    if (qv_Format_IsCompressed(format)) return (height + 3) / 4 > 0 ? (height + 3) / 4 : 1;
    return height;
}

int32_t GfxTexture::WriteRect(int level, int face, int w, int h, const void* rows, int pitch)
{
    if (level < 0 || level >= levels || !rows || w <= 0 || h <= 0) return GFX_ERR_INVALIDCALL;
    // Small levels stop at one texel: a 16x4 texture is 2x1 at level 3, because 4 >> 3 is 0.
    if (w > std::max(width >> level, 1) || h > std::max(height >> level, 1)) return GFX_ERR_INVALIDCALL;
    const int rowBytes = qv_Format_RowPitch(format, w);
    if (rowBytes <= 0 || pitch < rowBytes) return GFX_ERR_INVALIDCALL;
    qvLockedRect r;
    // Locks only after every check has passed, so a refused call leaves no level locked.
    if (LockRect(level, face, r, 0) != GFX_OK) return GFX_ERR_INVALIDCALL;
    const auto* from = static_cast<const uint8_t*>(rows);
    auto* to = static_cast<uint8_t*>(r.bits);
    // Goes row by row because the two pitches may differ; for DXT a row is a row of blocks.
    for (int row = 0; row < qv_Format_Rows(format, h); ++row) {
        std::memcpy(to + size_t(row) * size_t(r.pitch), from + size_t(row) * size_t(pitch), size_t(rowBytes));
    }
    return UnlockRect(level, face);
}

} // namespace QV
