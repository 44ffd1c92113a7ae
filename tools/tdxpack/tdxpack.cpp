// tdxpack: makes a texture file (".tdx") from a PNG picture.
//
//   tdxpack <picture.png> <texture.tdx> [--format <name or code>] [--levels <n>|full]
//           [--palette 16|256] [--jpeg [--quality <1-100>]] [--attach <file>]
//           [--texture-flags <byte>] [--file-flags <byte>]
//
// Formats are the device formats of the file's table by name (A8R8G8B8, R5G6B5, DXT1 ... DXT5,
// P8, L8, YUY2, ...) or code. Mip levels are box-filtered from the picture; DXT blocks are
// libsquish's (cluster fit); P8 and A8P8 get a palette of the picture's first distinct colours.
// --jpeg stores one JPEG stream instead of levels (with --format L8 a grey one). The flag bytes
// go into the header as given, beside the bits the options above set.
#include "TdxWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

static int Usage()
{
    std::fprintf(stderr, "usage: tdxpack <picture.png> <texture.tdx> [--format F] [--levels N|full] [--palette 16|256]\n"
                         "               [--jpeg [--quality Q]] [--attach FILE] [--texture-flags B] [--file-flags B]\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    qvTdxOptions o;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--format" && more) {
            o.format = qv_Tdx_FormatFromName(argv[++i]);
            if (!o.format) {
                std::fprintf(stderr, "tdxpack: unknown format %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--levels" && more) {
            ++i;
            o.levels = std::strcmp(argv[i], "full") == 0 ? 0 : std::atoi(argv[i]);
        } else if (a == "--palette" && more) {
            o.paletteEntries = std::atoi(argv[++i]) == 16 ? 16 : 256;
        } else if (a == "--jpeg") {
            o.jpeg = true;
        } else if (a == "--quality" && more) {
            o.jpegQuality = std::atoi(argv[++i]);
        } else if (a == "--attach" && more) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "tdxpack: cannot read %s\n", argv[i]);
                return 1;
            }
            o.attach = true;
            o.attached.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (a == "--texture-flags" && more) {
            o.textureFlags = uint8_t(std::strtoul(argv[++i], nullptr, 0));
        } else if (a == "--file-flags" && more) {
            o.fileFlags = uint8_t(std::strtoul(argv[++i], nullptr, 0));
        } else {
            return Usage();
        }
    }
    qvPicture picture;
    std::string why;
    if (!qv_Png_Read(argv[1], picture, why)) {
        std::fprintf(stderr, "tdxpack: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    if (o.jpeg && o.format != 50) o.format = 22;
    std::vector<uint8_t> bytes;
    if (!qv_Tdx_Write(picture, o, bytes, why)) {
        std::fprintf(stderr, "tdxpack: %s\n", why.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "tdxpack: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %dx%d, %zu bytes\n", argv[2], picture.width, picture.height, bytes.size());
    return 0;
}
