// Conversion of whole levels between the device's pixel formats, through 0xAARRGGBB: the
// texture-file reader converts a level the device does not take into the fallback format it
// chose, and the tools write levels in any format from a drawn picture. Every layout of the
// texture-file table is known here; block-compressed levels (DXT1 to DXT5) are decoded and
// encoded by libsquish, for a device whose driver takes no S3TC textures (one that does is given
// the blocks as they are) and for a level converted into a block format. Channels that a format lacks read as 255
// (alpha) or as what the format's own convention gives; signed and bump formats travel as raw
// bytes in the colour channels, so a round trip through them is exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes per pixel of the texture-file layouts (0 for block formats and unknown codes).
int qv_Pixel_Bytes(uint32_t format);
// Whether the format is one the texture file stores (the block formats included).
bool qv_Pixel_Known(uint32_t format);
// Bytes of one stored level of w x h pixels (blocks of 4 x 4 for DXT), or 0 for an unknown format.
uint64_t qv_Pixel_LevelBytes(uint32_t format, uint32_t w, uint32_t h);
// Bytes of one stored row (a block row for DXT).
size_t qv_Pixel_RowBytes(uint32_t format, uint32_t w);
// Stored rows of a level (block rows for DXT).
uint32_t qv_Pixel_Rows(uint32_t format, uint32_t h);

// Decodes w x h pixels stored at src (rows srcPitch bytes apart, block rows for DXT) into argb
// (w x h values). palette: 256 entries 0xAARRGGBB for P8 and A8P8 (grey without one). False for
// a format not known here.
bool qv_Pixel_Decode(uint32_t format, const uint8_t* src, size_t srcPitch, int w, int h, const std::vector<uint32_t>& palette, uint32_t* argb);
// Encodes w x h pixels into dst (rows dstPitch bytes apart; block rows for DXT, fitted by
// libsquish's cluster fit). P8 and A8P8 take the palette index from the blue channel. False for
// unknown formats.
bool qv_Pixel_Encode(uint32_t format, const uint32_t* argb, int w, int h, uint8_t* dst, size_t dstPitch);
