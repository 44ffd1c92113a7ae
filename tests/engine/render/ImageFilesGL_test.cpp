// Texture files, image maps and PNG pictures on the OpenGL device under Xvfb and llvmpipe: each
// is drawn 1:1 by qv_Render_ImageBlit into a target, and the target must hold the pixels that
// the file stores (as the engine's decoders and libjpeg give them; DXT within the GPU's own
// rounding of the block colours). A texture file queued for the loader is read on the loader
// thread, through its shared context, and then drawn on this one.
#include "GLTestWindow.h"
#include "ImgWriter.h"
#include "TdxWriter.h"
#include "tests/ProgramRun.h"

#include "engine/render/Display.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ImageMap.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"
#include "engine/render/TextureFile.h"
#include "engine/render/VertexFormat.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

// The process's environment block, ending in a null pointer. The S3TC test copies it so that its
// second run inherits the settings of this one, the X display among them.
extern char** environ;

using namespace QV;

namespace {

namespace fs = std::filesystem;

// Builds a picture whose pixels show where they came from: red rises by 4 per column, green by 4
// per row, and blue switches between 40 and 200 in 8 x 8 cells. Pixel (8, 0) is 0xFF2000C8, so a
// shifted, flipped or channel-swapped draw changes the values compared. Alpha is 255 throughout.
qvPicture Drawn()
{
    qvPicture p;
    p.width = p.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) p.argb.push_back(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t((x / 8 + y / 8) % 2 ? 200 : 40));
    return p;
}

// Fixture that puts the engine's display on the shared OpenGL context and owns one 64 x 64 render
// target, the same size as the picture from Drawn(). Tests load an image, pass it to Blit() and
// measure the result with Worst(). The device belongs to the context, so the fixture keeps a plain
// pointer to it.
class ImageFilesGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context outlives a single test, so TearDown() has to give back the target and the
        // back buffer references that the test took, and leaves the device itself alone.
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
        target = qv_Image_Create("blit target", 64, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_TRUE(target);
    }
    void TearDown() override
    {
        qv_Image_Release(target);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    // The image drawn 1:1 into the target, as read back.
    std::vector<uint32_t> Blit(qvImage* image)
    {
        qvScreenPass pass;
        EXPECT_TRUE(qv_Render_ImageBlit(target, image, pass));
        // The scene is ended before the target is locked, so the draw is complete when its pixels
        // are read.
        qv_Display_EndScene();
        std::vector<uint32_t> out(64 * 64);
        EXPECT_EQ(qv_LockImgMap(target, -1, true), 0);
        // Copied row by row because the locked pitch is the image's own and may be more than the
        // 256 bytes that 64 pixels take.
        for (int y = 0; y < 64; ++y) std::memcpy(&out[size_t(y * 64)], target->pixels + y * target->pitch, 64 * 4);
        qv_Image_Unlock(target, -1);
        return out;
    }
    // Gives the largest difference in a single colour channel over all pixels. The shifts are 0, 8
    // and 16, so alpha is not compared: 0xFF102030 against 0x00112233 gives 3, from blue. The want
    // vector must be at least as long as got, whose size sets the loop.
    static int Worst(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
    {
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8) worst = std::max(worst, std::abs(int(got[i] >> shift & 0xFF) - int(want[i] >> shift & 0xFF)));
        return worst;
    }
    qvtest::GLContext* ctx = nullptr;
    GLGfxDevice* device = nullptr;
    qvImage* target = nullptr;
};

TEST_F(ImageFilesGLTest, FilesAreDrawnOneToOne)
{
    const qvPicture picture = Drawn();
    struct Case {
        const char* what;
        uint32_t format;
        bool jpeg;
        // The largest channel difference allowed between the drawn pixels and the CPU's decode of
        // the same file, as Worst() measures it.
        int tolerance;
    } cases[] = {
        {"A8R8G8B8", FMT_A8R8G8B8, false, 0},
        {"R5G6B5", FMT_R5G6B5, false, 1 /* the GPU widens 5 and 6 bits with its own rounding */},
        {"A4R4G4B4", FMT_A4R4G4B4, false, 0},
        {"DXT1", FMT_DXT1, false, 3},
        {"DXT5", FMT_DXT5, false, 3},
        {"JPEG", FMT_X8R8G8B8, true, 0},
    };
    for (const Case& c : cases) {
        qvTdxOptions o;
        o.format = c.format;
        o.jpeg = c.jpeg;
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(qv_Tdx_Write(picture, o, bytes, why)) << why;
        qvImage* image = qv_Image_NewRecord(c.what);
        ASSERT_TRUE(qv_Image_ReadTdxFromMemory(bytes.data(), bytes.size(), image)) << c.what << ": " << qv_Image_LastFileError();
        // What the file holds, decoded on the CPU.
        std::vector<uint32_t> want(64 * 64);
        // A JPEG has no raw texels in the file to decode, so the expected pixels come from the
        // texture itself. This case therefore checks that the draw keeps what the loader uploaded,
        // not the JPEG decode.
        if (c.jpeg) {
            std::vector<uint8_t> back;
            ASSERT_TRUE(device->ReadTexture(image->texture.get(), 0, 0, back));
            ASSERT_TRUE(qv_Pixel_Decode(image->texture->format, back.data(), size_t(qv_Format_RowPitch(image->texture->format, 64)), 64, 64, {}, want.data()));
        } else {
            // The texel data starts 16 bytes into the file. The expected pixels are decoded from
            // the stored format and not taken from the source picture, so what the format loses,
            // such as the low bits in R5G6B5, does not count as an error.
            ASSERT_TRUE(qv_Pixel_Decode(c.format, bytes.data() + 16, qv_Pixel_RowBytes(c.format, 64), 64, 64, {}, want.data()));
        }
        const std::vector<uint32_t> got = Blit(image);
        EXPECT_LE(Worst(got, want), c.tolerance) << c.what;
        qv_Image_Release(image);
    }
    {
        qvImgFrame f;
        f.picture = picture;
        f.fileFormat = 0;
        f.method = 2;
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(qv_Img_Write({f}, "", bytes, why)) << why;
        qvImage* map = qv_Image_ReadIMGChunks(bytes.size(), "map", bytes.data());
        ASSERT_TRUE(map) << qv_Image_LastFileError();
        // Compared with the source picture itself at zero tolerance, so writing, reading and
        // drawing the map must together lose no colour.
        EXPECT_EQ(Worst(Blit(map), picture.argb), 0) << "image map";
        qv_Image_Release(map);
    }
    {
        // The PNG goes through the engine's own encoder and back through its reader, and the
        // colours must again come out exactly as they went in.
        const std::vector<uint8_t> png = qv_Png_Encode(picture, false);
        qvImage* image = qv_Image_CreateFromPNG(png.data(), png.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(Worst(Blit(image), picture.argb), 0) << "PNG";
        qv_Image_Release(image);
    }
}

// DXT files on a driver with S3TC go up as the file's blocks; on one without (Mesa told to hide
// the extension, in a second run of this program, since a driver's extensions are fixed for a
// process) they are decoded by libsquish into A8R8G8B8 and drawn exactly as decoded.
TEST_F(ImageFilesGLTest, BlockFilesWithAndWithoutS3tc)
{
    // This variable is set for the second run that this test starts below. It tells the two runs
    // apart and selects which expectations apply.
    const bool hidden = std::getenv("BRANNOC_TEST_S3TC_HIDDEN") != nullptr;
    // Both directions are checked: the first run needs a driver with S3TC, and the second needs
    // the override to have really hidden it. Without this the second run could pass while testing
    // the wrong path.
    ASSERT_EQ(device->s3tcTextures(), !hidden) << device->renderer();
    const qvPicture picture = Drawn();
    for (uint32_t format : {FMT_DXT1, FMT_DXT3, FMT_DXT5}) {
        qvTdxOptions o;
        o.format = format;
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(qv_Tdx_Write(picture, o, bytes, why)) << why;
        qvImage* image = qv_Image_NewRecord("blocks");
        ASSERT_TRUE(qv_Image_ReadTdxFromMemory(bytes.data(), bytes.size(), image)) << qv_Image_LastFileError();
        // Bytes in one row of 4 x 4 blocks. A 64 pixel wide image has 16 blocks across, so DXT1 at
        // 8 bytes a block gives 128, and DXT3 and DXT5 at 16 bytes give 256.
        const size_t row = qv_Pixel_RowBytes(format, 64);
        std::vector<uint8_t> back;
        ASSERT_TRUE(device->ReadTexture(image->texture.get(), 0, 0, back));
        std::vector<uint32_t> want(64 * 64);
        ASSERT_TRUE(qv_Pixel_Decode(format, bytes.data() + 16, row, 64, 64, {}, want.data()));
        if (hidden) {
            EXPECT_EQ(image->texture->format, uint32_t(FMT_A8R8G8B8)) << format;
            EXPECT_EQ(image->flags1 & QV_IMG1_COMPRESSED, 0);
            std::vector<uint32_t> texels(64 * 64);
            // The size must be checked before the copy below, which writes back.size() bytes into
            // a buffer of 64 x 64 texels.
            ASSERT_EQ(back.size(), texels.size() * 4);
            std::memcpy(texels.data(), back.data(), back.size());
            EXPECT_EQ(texels, want) << "the texture holds libsquish's decode";
        } else {
            EXPECT_EQ(image->texture->format, format);
            EXPECT_NE(image->flags1 & QV_IMG1_COMPRESSED, 0);
            // 64 rows of pixels are 16 rows of blocks, so the level takes row x 16 bytes: 2048 for
            // DXT1, 4096 for the other two. The readback must match them byte for byte, which
            // shows that nothing was decoded and packed again on the way.
            EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 16 + std::ptrdiff_t(row * 16))) << "the driver holds the file's blocks";
        }
        // When the texture already holds the CPU's decode, the draw has to be exact. When the GPU
        // decodes the blocks, its rounding may differ by up to 3.
        EXPECT_LE(Worst(Blit(image), want), hidden ? 0 : 3) << format;
        qv_Image_Release(image);
    }
    // The second run ends here. Without this return it would start a further run of itself, and so
    // on without end.
    if (hidden) return;
    // The same test again with the driver's S3TC hidden.
    const fs::path out = fs::temp_directory_path() / ("brannoc-no-s3tc-" + std::to_string(getpid()) + ".out");
    std::vector<std::string> env;
    // The strings are copied because posix_spawn needs one array holding the inherited settings
    // together with the two added ones.
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back("MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_compression_s3tc");
    env.push_back("BRANNOC_TEST_S3TC_HIDDEN=1");
    // These pointers lead into the strings of env, so env must not grow or change from here until
    // the process has been spawned.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The link names the running executable, wherever it was started from, and the filter limits
    // the second run to this one test.
    std::string self = fs::read_symlink("/proc/self/exe").string(), filter = "--gtest_filter=ImageFilesGLTest.BlockFilesWithAndWithoutS3tc";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened on the file first and standard error is then duplicated from it.
    // The order matters: duplicated earlier, standard error would still go to the parent's output
    // and be missing from the failure text.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawn returns an error number and not -1, so 0 is the value that means success.
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended.
    // Polling every 20 ms lets the loop give up after 120 seconds and not hang the test program.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, so that it does not stay behind as a zombie.
            waitpid(pid, &status, 0);
            FAIL() << "the run without S3TC did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // The exit status alone is not enough, since a filter that matches no test can also end with
    // 0. The summary line proves that the one test ran and passed.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// The game itself, started to its main menu, says which way DXT blocks go on its driver: the
// driver's S3TC, or libsquish when Mesa is told to hide the extension.
TEST(ImageFilesProgram, TheGameTakesS3tcWhereTheDriverHasItAndDecodesWhereNot)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    const fs::path home = fs::temp_directory_path() / ("qv_s3tc_program_" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same pid is cleared first, so the game
    // starts from an empty home.
    fs::remove_all(home);
    fs::create_directories(home);
    struct Case {
        const char* name;
        bool hidden;
        const char* line;
    } cases[] = {
        {"s3tc", false, "textures: DXT blocks taken by the driver (S3TC)"},
        {"no_s3tc", true, "textures: DXT blocks decoded by libsquish (the driver has no S3TC)"},
    };
    for (const Case& c : cases) {
        // The override surrounds just the construction of the run and is removed right after it,
        // so the test program's own environment is left without it for whatever follows.
        if (c.hidden) setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc", 1);
        ProgramRun run({"-window", "-quit-after", "60", "-instance", std::string("s3tc") + c.name + std::to_string(::getpid())}, home, c.name);
        if (c.hidden) unsetenv("MESA_EXTENSION_OVERRIDE");
        // The main menu's focus line shows that startup has got far enough. The run is then
        // stopped before its output is searched for the texture line.
        EXPECT_TRUE(run.WaitFor("focus item: menus.frontend.main_menu", 120)) << run.Output();
        run.Stop();
        EXPECT_NE(run.Output().find(c.line), std::string::npos) << c.name << ": " << run.Output();
    }
    fs::remove_all(home);
}

TEST_F(ImageFilesGLTest, AQueuedFileIsReadOnTheLoaderAndDrawnHere)
{
    const qvPicture picture = Drawn();
    qvTdxOptions o;
    o.format = FMT_A8R8G8B8;
    o.levels = 0;
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(qv_Tdx_Write(picture, o, bytes, why)) << why;
    const std::string path = (std::filesystem::temp_directory_path() / ("glqueued" + std::to_string(getpid()))).string();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the loader can open it. The extension is added here while LoadTdx is given
    // the path without it.
    std::ofstream(path + ".tdx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The readers are installed before asynchronous loading begins, so the loader thread has them
    // when the image is queued.
    qv_Image_InstallFileReaders();
    qv_ImageLoader_BeginAsync();
    qvImage* image = qv_Image_LoadTdx(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 0);
    // Blocks until the loader has finished this image. The texture and width checked below are
    // filled in by the loader thread, so they must not be relied on before this returns.
    qv_Image_WaitForLoader(image);
    qv_ImageLoader_EndAsync(true);
    ASSERT_TRUE(image->texture) << qv_Image_LastFileError();
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(Worst(Blit(image), picture.argb), 0);
    qv_Image_Release(image);
    std::remove((path + ".tdx").c_str());
}

// The run sink standing in for the 2-D queue: each run's glyph triangles drawn with its page,
// textured and vertex-coloured, alpha-blended.
TEST_F(ImageFilesGLTest, TextIsDrawnThroughTheRunSink)
{
    qvImage* scene = qv_Image_Create("text scene", 256, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(scene);
    qv_Render_SetTargets(&scene, 1, nullptr);
    qvOutputStateDesc blended;
    blended.hasBlend = true;
    blended.alphaBlend = 1;
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState(blended), 0);
    qvDepthStencilDesc off;
    // Depth testing and writing are off and culling is disabled, so neither depth values nor the
    // winding of the glyph triangles can remove text from the target.
    off.depthEnable = 0;
    off.depthWrite = 0;
    qv_StateCache_ApplyDepthStencilRecord(qv_Intern_DepthStencil(off), 0);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const qvFont* font = qv_Font_GetDefault();
    ASSERT_TRUE(font->page && font->page->texture) << "the default font's page on this device";
    int runs = 0;
    // The lambda receives each run's page and vertices. An ASSERT inside it leaves just the
    // lambda, so a failure is recorded but the test goes on after the draw call.
    qv_Text_SetRunSink([&](const qvTextRun& run, const qvGlyphVertex* v, size_t n) {
        // The format has to describe qvGlyphVertex exactly, because the vertices are copied into
        // the buffer as raw bytes and drawn with the stride of this format.
        const qvVertexFormat format = 0x1u | 1u << 11 | 1u << 13; // position, colour, one texture coordinate
        qvDynamicVB* vb = qv_DynamicVB_Alloc(format, int(n));
        ASSERT_NE(vb, nullptr);
        std::memcpy(vb->write, v, n * sizeof *v);
        qv_DynamicVB_Unlock(vb);
        qv_VertexShader_SelectScreenSpace(format, false);
        qv_PixelShader_SetBuiltIn(16);
        qv_StateCache_SetTextureStage(0, run.page);
        device->SetStreamSource(0, vb->buffer.get(), 0, uint32_t(vb->stride));
        // A triangle list uses three vertices per triangle, so 6 vertices make 2 triangles.
        ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(n / 3)), GFX_OK);
        ++runs;
    });
    qv_Text_SetContinuation(false);
    qvTextPlacement p;
    // These two entries are the offset: the text starts at x = 4 and y = 8, which the position
    // checks below build on.
    p.m[4] = 4, p.m[5] = 8;
    qv_Font_DrawTransformed(p, 0, font, L"The quick brown fox @C(1)jumps", -1, 0);
    // The sink holds references to this function's locals, such as runs, so it is removed before
    // they go out of scope.
    qv_Text_SetRunSink(nullptr);
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
    EXPECT_EQ(runs, 2) << "one run before the colour code, one after";
    std::vector<uint32_t> got(256 * 64);
    ASSERT_EQ(qv_LockImgMap(scene, -1, true), 0);
    for (int y = 0; y < 64; ++y) std::memcpy(&got[size_t(y * 256)], scene->pixels + y * scene->pitch, 256 * 4);
    qv_Image_Unlock(scene, -1);
    // "jumps" starts at 4 + 20 x 8 = 164: white ink before it, red ink from there.
    int white = 0, red = 0, misplaced = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t c = got[size_t(y * 256 + x)];
            const int r = int(c >> 16 & 255), g = int(c >> 8 & 255);
            // Bright red with bright green counts as white ink, and bright red with little green
            // as red ink; dimmer edge pixels fall in neither group. Ink is misplaced when it lies
            // outside rows 8 to 22 or on the wrong side of column 164. A red pixel at (170, 10) is
            // in place, one at (100, 10) is not.
            if (r > 128 && g > 128) white += 1, misplaced += x >= 164 || y < 8 || y >= 8 + 15;
            else if (r > 128 && g < 64) red += 1, misplaced += x < 164 || y < 8 || y >= 8 + 15;
        }
    // The minimum counts are needed because an empty target would have no misplaced ink either.
    EXPECT_GT(white, 150);
    EXPECT_GT(red, 40);
    EXPECT_EQ(misplaced, 0);
    qv_Image_Release(scene);
}

} // namespace
