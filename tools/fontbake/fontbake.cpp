// fontbake: renders a TrueType font through FreeType into a font file: one glyph page (an image
// map of ARGB pixels, white with the glyphs' coverage as alpha) whose attached block is the
// glyph table.
//
//   fontbake <font.ttf> <out.img> [--size <pixels>] [--version 0|1|6|8] [--cell <w>x<h>]
//            [--page <w>x<h>] [--first <code>] [--count <n>] [--also <hex>,<hex>...] [--reverse] [--discs]
//   fontbake <font.ttf> --default-source <DefaultFontData.cpp> [--size <pixels>]
//
// Versions 0 and 1 put codes 0..127 in fixed cells (x, y, advance); version 6 puts 256 codes in
// cells of a 16 x 16 grid; version 8 packs the glyphs of --first .. --first + --count - 1 in rows
// and stores each with its code, and --also adds the codes it lists (hexadecimal: our texts' dashes,
// quotes and ellipsis beyond Latin-1); the table is in rising code order (--reverse stores it in
// falling order; --discs draws each character cut out of a disc, a symbol font's glyphs). A page
// too small for every glyph is an error, not a font with glyphs left out. The default
// source is the engine's built-in font: 128 cells of 8 x 15 on a 256 x 64 one-bit page.
#include "ImgWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    int size = 12;
    int version = 8;
    int cellW = 8, cellH = 15;
    int pageW = 256, pageH = 64;
    int first = 32, count = 95;
    std::vector<uint32_t> also;
    bool reverse = false;
    bool discs = false;
};

void Put(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put(out, v);
}

struct Baked {
    int advance = 0, left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> coverage;
};

Baked Render(FT_Face face, uint32_t code)
{
    Baked b;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return b;
    const FT_GlyphSlot g = face->glyph;
    b.advance = int(g->advance.x >> 6);
    b.left = g->bitmap_left, b.top = g->bitmap_top;
    b.w = int(g->bitmap.width), b.h = int(g->bitmap.rows);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) b.coverage.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x]);
    return b;
}

// A symbol glyph: a disc as tall as the capitals with the character cut out of it, the way the
// game's mana symbols read inside a line of text.
Baked RenderDisc(FT_Face face, uint32_t code, int size)
{
    Baked b;
    const int d = std::max(4, size * 3 / 4);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1, d * 3 / 4)));
    Baked letter = Render(face, code);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    if (letter.w == 0) return b;
    b.w = b.h = d;
    b.left = 1, b.top = d;
    b.advance = d + 2;
    const float r = float(d) / 2.0f;
    // The letter's box centred in the disc.
    const int ox = (d - letter.w) / 2, oy = (d - letter.h) / 2;
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            int inside = 0; // of 16 samples
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float fx = float(x) + (float(sx) + 0.5f) / 4.0f - r, fy = float(y) + (float(sy) + 0.5f) / 4.0f - r;
                    if (fx * fx + fy * fy <= r * r) ++inside;
                }
            int cut = 0;
            const int lx = x - ox, ly = y - oy;
            if (lx >= 0 && ly >= 0 && lx < letter.w && ly < letter.h) cut = letter.coverage[size_t(ly * letter.w + lx)];
            b.coverage.push_back(uint8_t(std::max(0, inside * 255 / 16 - cut)));
        }
    return b;
}

void Blit(qvPicture& page, const Baked& b, int x0, int y0)
{
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            const int px = x0 + x, py = y0 + y;
            if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
            const uint32_t a = b.coverage[size_t(y * b.w + x)];
            uint32_t& p = page.argb[size_t(py) * size_t(page.width) + size_t(px)];
            p = std::max(p >> 24, a) << 24 | 0xFFFFFFu;
        }
}

// Cells of w x h from the top-left, the glyph on a baseline at the ascender.
void FixedCells(FT_Face face, qvPicture& page, int count, int cellW, int cellH, std::vector<int>& advances)
{
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int cols = page.width / cellW;
    for (int i = 0; i < count; ++i) {
        const Baked b = i >= 32 ? Render(face, uint32_t(i)) : Baked{};
        const int x = (i % cols) * cellW, y = (i / cols) * cellH;
        advances.push_back(std::min(b.advance, cellW));
        if (!b.coverage.empty()) Blit(page, b, x + b.left, y + ascender - b.top);
    }
}

int DefaultSource(FT_Face face, const char* path, const std::string& command)
{
    qvPicture page;
    page.width = 256, page.height = 64;
    page.argb.assign(256 * 64, 0);
    std::vector<int> advances;
    FixedCells(face, page, 128, 8, 15, advances);
    std::FILE* f = std::fopen(path, "w");
    if (!f) return 1;
    std::fprintf(f, "// The built-in default font: DejaVu Sans Mono (fonts-dejavu-core) in 8 x 15 cells, made by\n//   %s\n// Do not edit: run the command again.\n", command.c_str());
    std::fprintf(f, "#include \"engine/render/DefaultFontData.h\"\n\n// clang-format off\nconst int16_t qv_DefaultFontGlyphs[128][3] = {\n");
    for (int i = 0; i < 128; ++i) std::fprintf(f, "    {%d, %d, %d},%s", (i % 32) * 8, (i / 32) * 15, advances[size_t(i)], i % 4 == 3 ? "\n" : "");
    std::fprintf(f, "};\n\nconst uint32_t qv_DefaultFontBits[64][8] = {\n");
    for (int y = 0; y < 64; ++y) {
        std::fprintf(f, "    {");
        for (int w = 0; w < 8; ++w) {
            uint32_t bits = 0;
            for (int b = 0; b < 32; ++b)
                if ((page.argb[size_t(y) * 256 + size_t(w * 32 + b)] >> 24) >= 128) bits |= 1u << b;
            std::fprintf(f, "0x%08X%s", bits, w < 7 ? ", " : "");
        }
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n// clang-format on\n");
    return std::fclose(f) == 0 ? 0 : 1;
}

std::vector<uint8_t> Bake(FT_Face face, const Options& o, qvPicture& page)
{
    page.width = o.pageW, page.height = o.pageH;
    page.argb.assign(size_t(o.pageW) * size_t(o.pageH), 0x00FFFFFFu);
    std::vector<uint8_t> block;
    const float W = float(o.pageW), H = float(o.pageH);
    const int ascender = int(face->size->metrics.ascender >> 6), descender = int(-face->size->metrics.descender >> 6);
    if (o.version <= 1) {
        std::vector<int> advances;
        FixedCells(face, page, 128, o.cellW, o.cellH, advances);
        Put(block, uint32_t(o.version) << 16 | uint32_t(o.cellH));
        const int cols = o.pageW / o.cellW;
        for (int i = 0; i < 128; ++i) Put(block, uint32_t((i % cols) * o.cellW)), Put(block, uint32_t((i / cols) * o.cellH)), Put(block, uint32_t(advances[size_t(i)]));
        return block;
    }
    if (o.version == 6) {
        const int cw = o.pageW / 16, ch = o.pageH / 16;
        Put(block, 6u << 16);
        float widestDigit = 0, widest = 0;
        for (int i = 0; i < 256; ++i) {
            const Baked b = i >= 32 ? Render(face, uint32_t(i)) : Baked{};
            const int x = (i % 16) * cw, y = (i / 16) * ch;
            if (!b.coverage.empty()) Blit(page, b, x, y);
            const bool present = b.w > 0;
            PutF(block, present ? float(x) / W : 0), PutF(block, present ? float(x + b.w) / W : 0);
            PutF(block, present ? float(y) / H : 0), PutF(block, present ? float(y + b.h) / H : 0);
            PutF(block, float(b.advance)), PutF(block, float(b.left)), PutF(block, float(b.top));
            widest = std::max(widest, float(b.advance));
            if (i >= '0' && i <= '9') widestDigit = std::max(widestDigit, float(b.advance));
        }
        for (float v : {widestDigit, widest, 0.0f, 0.0f, float(ascender), float(descender), float(ascender), float(descender)}) PutF(block, v);
        return block;
    }
    struct Placed {
        uint32_t code;
        Baked b;
        int x, y;
    };
    std::vector<Placed> placed;
    std::vector<uint32_t> codes;
    for (int c = o.first; c < o.first + o.count; ++c) codes.push_back(uint32_t(c));
    for (uint32_t c : o.also)
        if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    std::sort(codes.begin(), codes.end());
    int x = 1, y = 1, row = 0;
    for (uint32_t c : codes) {
        Baked b = o.discs ? RenderDisc(face, c, o.size) : Render(face, c);
        if (o.discs && b.w == 0) continue; // a symbol font has no blank glyphs
        if (x + b.w + 1 > o.pageW) x = 1, y += row + 1, row = 0;
        if (y + b.h + 1 > o.pageH) {
            std::fprintf(stderr, "fontbake: the page is full at code %u: give a larger --page\n", unsigned(c));
            return {};
        }
        placed.push_back({c, b, x, y});
        Blit(page, b, x, y);
        x += b.w + 1, row = std::max(row, b.h);
    }
    if (o.reverse) std::reverse(placed.begin(), placed.end());
    Put(block, uint32_t(o.version) << 16);
    Put(block, 0), Put(block, 0), Put(block, 0);
    Put(block, uint32_t(placed.size()));
    float widestDigit = 0, widest = 0;
    for (const Placed& p : placed) {
        widest = std::max(widest, float(p.b.advance));
        if (p.code >= '0' && p.code <= '9') widestDigit = std::max(widestDigit, float(p.b.advance));
    }
    PutF(block, widestDigit), PutF(block, widest), PutF(block, 0), PutF(block, 0);
    PutF(block, float(ascender));
    if (o.version == 8) PutF(block, 0); // baseline offset
    PutF(block, float(descender)), PutF(block, float(ascender)), PutF(block, float(descender));
    for (const Placed& p : placed) {
        PutF(block, float(p.x) / W), PutF(block, float(p.x + p.b.w) / W), PutF(block, float(p.y) / H), PutF(block, float(p.y + p.b.h) / H);
        PutF(block, float(p.b.advance)), PutF(block, float(p.b.left)), PutF(block, float(p.b.top));
        Put(block, p.code);
        PutF(block, 0);
    }
    return block;
}

bool Size(const char* text, int& w, int& h)
{
    return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

// "2014,2026": hexadecimal codes, each above 0 and below 0x110000.
bool Codes(const char* text, std::vector<uint32_t>& out)
{
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        char* end = nullptr;
        const unsigned long code = std::strtoul(item.c_str(), &end, 16);
        if (item.empty() || *end != '\0' || code == 0 || code >= 0x110000) return false;
        out.push_back(uint32_t(code));
        start = comma + 1;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: fontbake <font.ttf> <out.img> [--size PX] [--version 0|1|6|8] [--cell WxH] [--page WxH]\n"
                         "                [--first CODE] [--count N] [--also HEX,HEX...] [--reverse] [--discs]\n"
                         "       fontbake <font.ttf> --default-source <file.cpp> [--size PX]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    Options o;
    const char* defaultSource = nullptr;
    const char* out = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--size" && more) o.size = std::atoi(argv[++i]);
        else if (a == "--version" && more) o.version = std::atoi(argv[++i]);
        else if (a == "--cell" && more) {
            if (!Size(argv[++i], o.cellW, o.cellH)) return Usage();
        } else if (a == "--page" && more) {
            if (!Size(argv[++i], o.pageW, o.pageH)) return Usage();
        } else if (a == "--first" && more) o.first = std::atoi(argv[++i]);
        else if (a == "--count" && more) o.count = std::atoi(argv[++i]);
        else if (a == "--also" && more) {
            if (!Codes(argv[++i], o.also)) return Usage();
        } else if (a == "--reverse") o.reverse = true;
        else if (a == "--discs") o.discs = true;
        else if (a == "--default-source" && more) defaultSource = argv[++i];
        else if (a.rfind("--", 0) != 0 && !out) out = argv[i];
        else return Usage();
    }
    if ((!out && !defaultSource) || !(o.version <= 1 || o.version == 6 || o.version == 7 || o.version == 8) || o.size <= 0) return Usage();
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "fontbake: cannot read %s\n", argv[1]);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(o.size));
    if (defaultSource) {
        std::string command = "fontbake";
        for (int i = 1; i < argc; ++i) command += std::string(" ") + (i == 1 ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf" : argv[i]);
        const int rc = DefaultSource(face, defaultSource, command);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return rc;
    }
    qvPicture page;
    const std::vector<uint8_t> block = Bake(face, o, page);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (block.empty()) return 1;
    qvImgFrame frame;
    frame.picture = page;
    frame.fileFormat = 1;
    frame.method = 0;
    frame.attach = true;
    frame.attached = block;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_Img_Write({frame}, "", bytes, why)) {
        std::fprintf(stderr, "fontbake: %s\n", why.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(out, "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fontbake: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: version %d, %zu bytes of glyph table\n", out, o.version, block.size());
    return 0;
}
