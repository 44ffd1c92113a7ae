// The writer side of texture files, shared by tdxpack and the tests that make their fixtures
// with it: pictures read from and written to PNG, box-filtered mip chains, palettes made from a
// picture's colours, levels encoded in any format of the file's table (DXT1 to DXT5 through
// libsquish, a JPEG stream through libjpeg), an attached block and every flag byte as given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture of 0xAARRGGBB pixels, rows top to bottom.
struct qvPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool qv_Png_Read(const std::string& path, qvPicture& picture, std::string& why);
// The PNG bytes of a picture (RGBA, or RGB without alpha).
std::vector<uint8_t> qv_Png_Encode(const qvPicture& picture, bool alpha);
bool qv_Png_Write(const std::string& path, const qvPicture& picture, bool alpha);

// Level i of a chain made by halving with a 2x2 box filter (a side of 1 stays 1).
std::vector<qvPicture> qv_Picture_MipChain(const qvPicture& picture, int levels);
int qv_Picture_FullChain(int width, int height);

struct qvTdxOptions {
    uint32_t format = 21;     // a device format code of the file's table
    int levels = 1;           // 0: the full chain
    uint8_t textureFlags = 0; // header byte 8, written as given (palette bits for P8 below)
    uint8_t fileFlags = 0;    // header byte 9; 0x02 and 0x10 follow attached and jpeg
    bool attach = false;
    std::vector<uint8_t> attached;
    bool jpeg = false; // one JPEG stream in place of the levels (format 50: a grey stream)
    int jpegQuality = 90;
    int paletteEntries = 256; // P8 and A8P8: 16 or 256, made from the picture's colours
    uint16_t version = 0x200;
};

// The whole file. False with the reason for a format outside the table or a picture that does
// not fit it.
bool qv_Tdx_Write(const qvPicture& picture, const qvTdxOptions& options, std::vector<uint8_t>& out, std::string& why);
// The stored bytes of one level in a format (no palette: P8 and A8P8 take the palette given).
bool qv_Tdx_EncodeLevel(const qvPicture& level, uint32_t format, const std::vector<uint32_t>& palette, std::vector<uint8_t>& out);
// The JPEG stream of a picture (grey: one component).
std::vector<uint8_t> qv_Jpeg_Encode(const qvPicture& picture, int quality, bool grey);
// Up to count distinct colours of a picture in raster order, then grey to fill 256 entries.
std::vector<uint32_t> qv_Palette_FromPicture(const qvPicture& picture, int count);
uint8_t qv_Palette_Nearest(const std::vector<uint32_t>& palette, int count, uint32_t argb);
// A format code from its name ("A8R8G8B8", "DXT1", "P8", ...) or number; 0 when unknown.
uint32_t qv_Tdx_FormatFromName(const std::string& name);
