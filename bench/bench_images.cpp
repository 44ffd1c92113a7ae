// Images and text: reading texture files on the fake device against copying their bytes into a
// texture, the JPEG texture file against libjpeg decoding its stream, the image-map codings
// against libpng decoding the same picture, and text laid out and emitted against writing the
// same quads straight from the glyph table and against a bare FreeType-metrics layout of the same
// string in the font the default font was baked from.
#include "ImgWriter.h"
#include "TdxWriter.h"

#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodings.h"
#include "engine/render/JpegDecode.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"
#include "engine/render/TextureFile.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <png.h>
#include <squish.h>

#include <algorithm>
#include <cstring>

using namespace QV;

namespace {

struct Device {
    FakeGfxDevice device;
    Device()
    {
        qv_RenderLock_Create();
        device.keepLog = false;
        qv_Gfx_SetDevice(&device);
    }
};

Device& D()
{
    static Device d;
    return d;
}

qvPicture Picture(int size)
{
    qvPicture p;
    p.width = p.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) p.argb.push_back(0xFF000000u | uint32_t((x / 4) & 255) << 16 | uint32_t((y / 3) & 255) << 8 | uint32_t(((x + y) / 8) & 255));
    return p;
}

// A 2048 x 2048 DXT1 file of 12 levels: the blocks' contents do not matter to the reader.
const std::vector<uint8_t>& Dxt1File()
{
    static std::vector<uint8_t> bytes = [] {
        qvTdxHeader h;
        h.width = h.height = 2048, h.levels = 12, h.format = FMT_DXT1;
        std::vector<uint8_t> b(QV_TDX_HEADER_SIZE);
        qv_Tdx_WriteHeader(h, b.data());
        for (int i = 0; i < 12; ++i) b.resize(b.size() + size_t(qv_Pixel_LevelBytes(FMT_DXT1, uint32_t(std::max(2048 >> i, 1)), uint32_t(std::max(2048 >> i, 1)))), uint8_t(i * 7));
        return b;
    }();
    return bytes;
}

void BM_TdxDxt1_2048(benchmark::State& state)
{
    D();
    const std::vector<uint8_t>& bytes = Dxt1File();
    for (auto _ : state) {
        qvImage* image = qv_Image_NewRecord("bench");
        benchmark::DoNotOptimize(qv_Image_ReadTdxFromMemory(bytes.data(), bytes.size(), image));
        qv_Image_Release(image);
    }
}
BENCHMARK(BM_TdxDxt1_2048)->Unit(benchmark::kMillisecond);

// The reference: a texture made and each level's bytes copied in.
void BM_RawDxt1Upload_2048(benchmark::State& state)
{
    D();
    const std::vector<uint8_t>& bytes = Dxt1File();
    for (auto _ : state) {
        GfxTexturePtr t = D().device.CreateTexture(2048, 2048, 12, 0, FMT_DXT1, POOL_MANAGED, false);
        size_t at = QV_TDX_HEADER_SIZE;
        for (int i = 0; i < 12; ++i) {
            qvLockedRect r;
            t->LockRect(i, 0, r, 0);
            const size_t n = size_t(qv_Pixel_LevelBytes(FMT_DXT1, uint32_t(std::max(2048 >> i, 1)), uint32_t(std::max(2048 >> i, 1))));
            std::memcpy(r.bits, bytes.data() + at, n);
            at += n;
            t->UnlockRect(i, 0);
        }
        benchmark::DoNotOptimize(t.get());
    }
}
BENCHMARK(BM_RawDxt1Upload_2048)->Unit(benchmark::kMillisecond);

// The same file on a device that takes no DXT blocks (a GL driver without S3TC): each level is
// decoded by libsquish and written into an A8R8G8B8 texture.
void BM_TdxDxt1Decoded_2048(benchmark::State& state)
{
    D().device.RefuseFormat(FMT_DXT1);
    const std::vector<uint8_t>& bytes = Dxt1File();
    for (auto _ : state) {
        qvImage* image = qv_Image_NewRecord("bench");
        benchmark::DoNotOptimize(qv_Image_ReadTdxFromMemory(bytes.data(), bytes.size(), image));
        qv_Image_Release(image);
    }
    D().device.AcceptFormat(FMT_DXT1);
}
BENCHMARK(BM_TdxDxt1Decoded_2048)->Unit(benchmark::kMillisecond);

// Its reference: libsquish decoding every level's blocks into one RGBA buffer, nothing else.
void BM_SquishDecode_2048(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Dxt1File();
    std::vector<uint8_t> rgba(size_t(2048) * 2048 * 4);
    for (auto _ : state) {
        size_t at = QV_TDX_HEADER_SIZE;
        for (int i = 0; i < 12; ++i) {
            const int side = std::max(2048 >> i, 1);
            squish::DecompressImage(rgba.data(), side, side, bytes.data() + at, squish::kDxt1);
            at += size_t(qv_Pixel_LevelBytes(FMT_DXT1, uint32_t(side), uint32_t(side)));
        }
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_SquishDecode_2048)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& JpegFile()
{
    static std::vector<uint8_t> bytes = [] {
        qvTdxOptions o;
        o.jpeg = true;
        o.format = FMT_X8R8G8B8;
        std::vector<uint8_t> b;
        std::string why;
        qv_Tdx_Write(Picture(1024), o, b, why);
        return b;
    }();
    return bytes;
}

void BM_TdxJpeg_1024(benchmark::State& state)
{
    D();
    const std::vector<uint8_t>& bytes = JpegFile();
    for (auto _ : state) {
        qvImage* image = qv_Image_NewRecord("bench");
        benchmark::DoNotOptimize(qv_Image_ReadTdxFromMemory(bytes.data(), bytes.size(), image));
        qv_Image_Release(image);
    }
}
BENCHMARK(BM_TdxJpeg_1024)->Unit(benchmark::kMillisecond);

extern "C" int CopyRow(void* context, int y, const uint8_t* row, int width)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    std::memcpy(out->data() + size_t(y) * size_t(width) * 3, row, size_t(width) * 3);
    return 0;
}

void BM_LibjpegStream_1024(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = JpegFile();
    std::vector<uint8_t> out(1024 * 1024 * 3);
    char why[200];
    for (auto _ : state) benchmark::DoNotOptimize(qv_Jpeg_Decode(bytes.data() + 16, bytes.size() - 16, 1024, 1024, QV_JPEG_RGB, CopyRow, &out, why, sizeof why));
}
BENCHMARK(BM_LibjpegStream_1024)->Unit(benchmark::kMillisecond);

// The four byte planes of a 1024 x 1024 picture in a coding.
struct Planes {
    std::vector<std::vector<uint8_t>> coded;
    std::vector<uint8_t> png;
};

const Planes& Coded(int method)
{
    static Planes planes[3];
    Planes& p = planes[method];
    if (p.png.empty()) {
        const qvPicture picture = Picture(1024);
        for (int c = 0; c < 4; ++c) {
            std::vector<uint8_t> channel;
            for (uint32_t px : picture.argb) channel.push_back(uint8_t(px >> (8 * (3 - c))));
            p.coded.push_back(method == 0 ? qv_Img_EncodeRuns(channel.data(), channel.size(), 1) : qv_Img_EncodePredictive(channel, 1024, 1));
        }
        p.png = qv_Png_Encode(picture, true);
    }
    return p;
}

void BM_RunLength_1024(benchmark::State& state)
{
    const Planes& p = Coded(0);
    std::vector<uint8_t> out(1024 * 1024 * 4);
    for (auto _ : state)
        for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(qv_Image_DecodeRunsPlane(out.size() - size_t(c), p.coded[size_t(c)].size(), out.data() + c, p.coded[size_t(c)].data()));
}
BENCHMARK(BM_RunLength_1024)->Unit(benchmark::kMillisecond);

void BM_Predictive_1024(benchmark::State& state)
{
    const Planes& p = Coded(2);
    std::vector<uint8_t> out(1024 * 1024 * 4);
    for (auto _ : state)
        for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(qv_Image_DecodePredictive(out.data() + c, out.size() - size_t(c), p.coded[size_t(c)].data(), p.coded[size_t(c)].size(), 1024 * 1024 * 4, 1024, 4));
}
BENCHMARK(BM_Predictive_1024)->Unit(benchmark::kMillisecond);

void BM_LibpngPicture_1024(benchmark::State& state)
{
    const Planes& p = Coded(0);
    std::vector<uint8_t> out(1024 * 1024 * 4);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, p.png.data(), p.png.size());
        image.format = PNG_FORMAT_BGRA;
        benchmark::DoNotOptimize(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
    }
}
BENCHMARK(BM_LibpngPicture_1024)->Unit(benchmark::kMillisecond);

// 10,000 glyphs: 100 lines of 100 characters.
const std::wstring& Text()
{
    static std::wstring text = [] {
        std::wstring t;
        for (int line = 0; line < 50; ++line) t += std::wstring(100, L'A' + wchar_t(line % 26)) + L"\n";
        return t;
    }();
    return text;
}

void BM_TextLayoutEmit_10000(benchmark::State& state)
{
    D();
    size_t vertices = 0;
    qv_Text_SetRunSink([&](const qvTextRun&, const qvGlyphVertex*, size_t n) { vertices += n; });
    qv_Text_SetContinuation(false);
    qvTextPlacement p;
    const qvFont* font = qv_Font_GetDefault();
    for (auto _ : state) {
        qv_Font_DrawTransformed(p, 0, font, Text(), -1, 0);
        qv_Font_DrawTransformed(p, 0, font, Text(), -1, 0);
    }
    benchmark::DoNotOptimize(vertices);
    qv_Text_SetRunSink(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_TextLayoutEmit_10000)->Unit(benchmark::kMicrosecond);

// The reference: the same quads written from the glyph table, no layout.
void BM_QuadsFromGlyphTable_10000(benchmark::State& state)
{
    const qvFont* font = qv_Font_GetDefault();
    std::vector<qvGlyphVertex> out(10000 * 6);
    for (auto _ : state) {
        size_t n = 0;
        float y = 0;
        for (int line = 0; line < 100; ++line, y += 21) {
            float x = 0;
            for (int c = 0; c < 100; ++c) {
                const qvGlyph& g = font->Glyphs()[size_t('A' + line % 26)];
                const float l = x - 0.5f, r = l + (g.uR - g.uL) * 256, t = y, b = y + (g.vB - g.vT) * 64 - 0.5f;
                const qvGlyphVertex q[4] = {{l, t, 0, 0xFFFFFFFF, g.uL, g.vT}, {r, t, 0, 0xFFFFFFFF, g.uR, g.vT}, {r, b, 0, 0xFFFFFFFF, g.uR, g.vB}, {l, b, 0, 0xFFFFFFFF, g.uL, g.vB}};
                for (int k : {0, 1, 2, 0, 2, 3}) out[n++] = q[k];
                x += g.advance;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_QuadsFromGlyphTable_10000)->Unit(benchmark::kMicrosecond);

// The FreeType anchor: the same string laid out by FreeType's own metrics in the face and size the
// default font was baked from (DejaVu Sans Mono, 13 pixels): each character's glyph index and
// unhinted advance asked of FreeType (its fast path, the horizontal metrics table), the pen moved by
// it and by the face's line height at a line break, and the same six vertices a glyph written, their
// texture stops from the glyph table, as the engine's emitter writes them.
void BM_FreeTypeMetricsLayout_10000(benchmark::State& state)
{
    static const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFace, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans Mono not installed (fonts-dejavu-core)");
        if (library) FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 13);
    const qvFont* font = qv_Font_GetDefault();
    const std::wstring& text = Text();
    std::vector<qvGlyphVertex> out(10000 * 6);
    const float lineStep = float((face->size->metrics.height + 32) >> 6);
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            size_t n = 0;
            float x = 0, y = 0;
            for (wchar_t c : text) {
                if (c == L'\n') {
                    x = 0, y += lineStep;
                    continue;
                }
                const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
                FT_Fixed advance = 0;
                FT_Get_Advance(face, index, FT_LOAD_NO_HINTING, &advance);
                const qvGlyph& g = font->Glyphs()[size_t(c) & 127];
                const float l = x - 0.5f, r = l + (g.uR - g.uL) * 256, t = y, b = y + (g.vB - g.vT) * 64 - 0.5f;
                const qvGlyphVertex q[4] = {{l, t, 0, 0xFFFFFFFF, g.uL, g.vT}, {r, t, 0, 0xFFFFFFFF, g.uR, g.vT}, {r, b, 0, 0xFFFFFFFF, g.uR, g.vB}, {l, b, 0, 0xFFFFFFFF, g.uL, g.vB}};
                for (int k : {0, 1, 2, 0, 2, 3}) out[n++] = q[k];
                x += float((advance + 0x8000) >> 16);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_FreeTypeMetricsLayout_10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
