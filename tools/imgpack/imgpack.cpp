// imgpack: makes an image map (".IMG") from PNG pictures, one frame each.
//
//   imgpack <out.img> [--format <0-6|9>] [--method none|0|1|2] [--cube] [--attach <file>]
//           [--flags-a <byte>] [--flags-b <byte>] [--name <text>] <picture.png>...
//
// File pixel formats: 0 and 5 RGB, 1 and 6 ARGB (5 and 6 coded as byte planes), 2 alpha, 3 a
// 16-colour and 4 a 256-colour palette of the picture's first distinct colours, 9 two bytes
// (alpha, red). Methods: 0 runs, 1 a bit tree of Huffman codes, 2 the predictive code. --cube
// makes one cube map of six pictures. The attached block goes with the first frame.
#include "ImgWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

static int Usage()
{
    std::fprintf(stderr, "usage: imgpack <out.img> [--format F] [--method none|0|1|2] [--cube] [--attach FILE]\n"
                         "               [--flags-a B] [--flags-b B] [--name TEXT] <picture.png>...\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    qvImgFrame base;
    bool cube = false;
    std::string name;
    std::vector<std::string> pictures;
    std::vector<uint8_t> attached;
    bool attach = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--format" && more) base.fileFormat = uint8_t(std::atoi(argv[++i]));
        else if (a == "--method" && more) {
            ++i;
            base.method = std::strcmp(argv[i], "none") == 0 ? -1 : std::atoi(argv[i]);
        } else if (a == "--cube") cube = true;
        else if (a == "--attach" && more) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "imgpack: cannot read %s\n", argv[i]);
                return 1;
            }
            attach = true;
            attached.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (a == "--flags-a" && more) base.flagsA = uint8_t(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--flags-b" && more) base.flagsB = uint8_t(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--name" && more) name = argv[++i];
        else if (a.rfind("--", 0) == 0) return Usage();
        else pictures.push_back(a);
    }
    if (pictures.empty() || (cube && pictures.size() != 6)) return Usage();
    std::vector<qvImgFrame> frames;
    for (const std::string& path : pictures) {
        qvImgFrame f = base;
        std::string why;
        if (!qv_Png_Read(path, f.picture, why)) {
            std::fprintf(stderr, "imgpack: %s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
        if (cube) f.flagsA |= 0x80;
        if (frames.empty() && attach) f.attach = true, f.attached = attached;
        frames.push_back(std::move(f));
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_Img_Write(frames, name, bytes, why)) {
        std::fprintf(stderr, "imgpack: %s\n", why.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "imgpack: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu frame(s), %zu bytes\n", argv[1], frames.size(), bytes.size());
    return 0;
}
