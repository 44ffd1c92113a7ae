// Menu parts drawn by the renderer, on the OpenGL device under Xvfb and llvmpipe, from our own
// assets: the card model (tests/menu/fixtures/model/card.obj packed by mdlpack at test time, its
// face textured with card_face from tools/menuart) shown by a model part turned a quarter about
// Y, against its committed reference; the 4 x 2 sprite sheet drawn by a flipbook, cell by cell;
// the nine-slice frame with its effect image and its glow kill through the real 2-D queue; the
// bar with caps as a wide frame; a video-chat part showing its graphic, then the local picture
// of a synthetic camera through the pictures beside the voice chat, against its reference.
// BRANNOC_UPDATE_REFERENCES=1 writes the reference instead of comparing.
#include "engine/data/FileSystem.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextureFile.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"
#include "engine/system/Clock.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubeMIPAnimation.h"
#include "menu/parts/LubeMIPFrame.h"
#include "menu/parts/LubeMIPModel.h"
#include "menu/parts/LubeMIPVideoChat.h"

#include "BrannocSourceDir.h"
#include "tests/menu/MenuPartFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace QV;

namespace {

namespace fs = std::filesystem;

class FakeClock final : public ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

constexpr int W = 640, H = 360;

const std::string g_images = std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Images/";

// The menu's images by name: our committed texture files.
qvImage* ImageLoader(const char* name)
{
    const std::string key = g_images + name;
    if (!fs::exists(key + ".tdx")) return nullptr;
    return qv_Image_LoadTdx(key.c_str());
}

class MenuNativePictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get(W, H);
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = W, params.height = H;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        qv_Scene_UseRenderMaterials();
        world = qv_World_Create("menu pictures");
        viewport = qv_Viewport_Create(0, W, H);
        viewport->world = world;
        ASSERT_TRUE(qv_Viewport_CreateRenderTarget(viewport, W, H, QV_IMAGE_ARGB8888));
        viewport->ambientColour = 0xFF404040;
        qv_Viewport_SetClipPlanes(viewport, 0.5f, 100.0f);
        qv_Image_SetNameLoader(&ImageLoader);
        LubeImageRegistry::Acquire();
    }
    void TearDown() override
    {
        LubeImageRegistry::Unacquire();
        qv_Image_SetNameLoader(nullptr);
        if (viewport) qv_Viewport_Destroy(viewport);
        for (Material* m : materials) qv_Material_Release(m);
        qv_DynamicVB_ReleasePool();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    // One frame of the part tree into the viewport's picture, read back.
    std::vector<uint32_t> Draw(CLubeMenuItemPart& root)
    {
        const float background[4] = {0.06f, 0.12f, 0.19f, clearAlpha};
        menutest::DrawPartFrame(world, viewport, root, background);
        qvImage* image = viewport->target;
        std::vector<uint32_t> got(size_t(W) * size_t(H));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < H; ++y) std::memcpy(&got[size_t(y * W)], image->pixels + y * image->pitch, size_t(W) * 4);
        qv_Image_Unlock(image, -1);
        return got;
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y * W + x)] & 0xFFFFFFu; }
    static int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }
    static bool Near(uint32_t got, uint32_t want, int tolerance = 12)
    {
        for (int s : {0, 8, 16})
            if (std::abs(Channel(got, s) - Channel(want, s)) > tolerance) return false;
        return true;
    }
    void Compare(std::vector<uint32_t> got, const char* name)
    {
        for (uint32_t& p : got) p |= 0xFF000000u;
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, W, H, false));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, W, H, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }

    float clearAlpha = 1;
    qvtest::GLContext* ctx = nullptr;
    qvWorld* world = nullptr;
    qvViewport* viewport = nullptr;
    std::vector<Material*> materials;
};

TEST_F(MenuNativePictures, TheCardModelTurnedAQuarterAboutY)
{
    // The model packed from its committed source, its face given the card_face texture.
    const fs::path dir = fs::temp_directory_path() / ("menumodel" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string command = std::string(MDLPACK_PATH) + " " + BRANNOC_SOURCE_DIR + "/tests/menu/fixtures/model/card.obj " +
                                (dir / "card.MDL").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(qv_FileSystem_MountFolder(dir.string(), "#MODEL", 0), 0);
    QV::Model* card = qv_Model_Load("card");
    ASSERT_TRUE(card && card->prep && card->prep->groupCount() == 2);
    qvImage* face = qv_Image_LoadTdx((g_images + "card_face").c_str());
    ASSERT_TRUE(face && face->texture);
    auto* faceMaterial = new Material("CardFace", face);
    qv_Image_Release(face); // the material holds its own
    auto* backMaterial = new Material("CardBack", 0xFF3050B0);
    for (Material* m : {faceMaterial, backMaterial}) {
        m->drawFlags |= 0x8;
        qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
        materials.push_back(m);
    }
    // The file names its materials but carries none of ours: its groups come in the source's
    // order of materials, the face first.
    for (size_t i = 0; i < card->prep->material_groups.size(); ++i) {
        qvModelGroup& g = card->prep->material_groups[i];
        Material* m = i == 0 ? faceMaterial : backMaterial;
        m->AddRef();
        if (g.material) qv_Material_Release(g.material);
        g.material = m;
    }
    Lump* source = qv_Lump_CreateWithObject("card", card);
    card->Release();

    std::vector<uint32_t> straight, turned;
    {
        CLubeMenuItemPart root;
        auto* model = new CLubeMIPModel;
        root.AppendChild(model);
        model->position = {W / 2 - 100, H / 2 - 100};
        model->size = {200, 200};
        model->SetLump(source);
        ASSERT_NE(model->Model(), nullptr);
        qv_World_AddLights(world, model->LightLump()); // as the script's set_lit(true) does
        straight = Draw(root);
        model->rotationY = 90;
        turned = Draw(root);
    }
    qv_Lump_Destroy(source);
    qv_FileSystem_UnmountFolder(dir.string());
    fs::remove_all(dir);

    // Face on, the card stands taller than wide with its red field and green mark showing;
    // turned a quarter it is an edge: a thin upright strip, no face left to see.
    const auto extent = [](const std::vector<uint32_t>& p, int& width, int& height) {
        const uint32_t bg = At(p, 2, 2);
        int x0 = W, x1 = -1, y0 = H, y1 = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!Near(At(p, x, y), bg, 4)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        width = x1 - x0 + 1, height = y1 - y0 + 1;
    };
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    extent(straight, w0, h0);
    extent(turned, w1, h1);
    EXPECT_GT(h0, w0);
    EXPECT_GT(w0, 60);
    EXPECT_LT(w1, w0 / 4);
    EXPECT_NEAR(h1, h0, h0 / 5);
    Compare(turned, "model_90");
    Compare(straight, "model_0");
}

TEST_F(MenuNativePictures, TheFlipbookDrawsTheSheetCellByCell)
{
    // Cells 3 to 6 of the sheet (start 3, count 4, cells counted from 1 in scripts): 50 ms each.
    const uint32_t cells[8] = {0xC82828, 0x28B43C, 0x2846C8, 0xDCC828, 0xB43CBE, 0x28BEBE, 0xE6821E, 0x787878};
    CLubeMenuItemPart root;
    auto* flip = new CLubeMIPAnimation;
    root.AppendChild(flip);
    flip->position = {100, 100};
    flip->SetSpriteSheet("sheet", "", 4, 2, 3, 4);
    // Frames of 50 ms on a fake clock.
    FakeClock clock;
    qv_Time_SetSource(&clock);
    qv_Time_FrameUpdate();
    flip->PlayLoop(1);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        if (frame > 0) {
            clock.ms += 50;
            qv_Time_FrameUpdate();
            root.Update(50);
        }
        const std::vector<uint32_t> p = Draw(root);
        // The cell's colour fills the part away from its white dot near the top-left corner.
        EXPECT_TRUE(Near(At(p, 124, 124), cells[2 + frame])) << std::hex << At(p, 124, 124);
        EXPECT_TRUE(Near(At(p, 108, 108), 0xFFFFFF)) << std::hex << At(p, 108, 108);
        EXPECT_TRUE(Near(At(p, 140, 140), At(p, 2, 2))) << "drawn outside its cell size";
    }
    qv_Time_SetSource(nullptr);
}

TEST_F(MenuNativePictures, TheFrameKeepsItsBordersAndCarriesItsEffectImage)
{
    CLubeMenuItemPart root;
    auto* frame = new CLubeMIPFrame;
    root.AppendChild(frame);
    frame->position = {40, 40};
    frame->size = {300, 200};
    frame->SetFill("frame");
    const float tile = 16;
    frame->SetTileSize(&tile, 1);
    frame->killGlow = 0;
    clearAlpha = 0;
    std::vector<uint32_t> plain = Draw(root);
    // The border keeps its 16 pixels along a 300-wide frame: light at 5 in, the dark line at 15,
    // the middle dark blue.
    EXPECT_TRUE(Near(At(plain, 200, 45), 0xC0C2D6, 40)) << std::hex << At(plain, 200, 45);
    EXPECT_TRUE(Near(At(plain, 200, 55), 0x14141E, 20)) << std::hex << At(plain, 200, 55);
    EXPECT_TRUE(Near(At(plain, 200, 140), 0x1E285A, 12)) << std::hex << At(plain, 200, 140);
    // Nothing killed: the frame writes its alpha for the glow pass.
    EXPECT_EQ(plain[size_t(140 * W + 200)] >> 24, 0xFFu);

    // The effect image over the same grid: by default its alpha masks the frame (the shine is
    // opaque: nothing changes); under the chrome-edge program its colour takes over where it
    // is opaque, grey in the middle and a white band along the diagonal.
    frame->SetEffectFill("frame_shine");
    const std::vector<uint32_t> masked = Draw(root);
    EXPECT_TRUE(Near(At(masked, 100, 210), At(plain, 100, 210), 2)) << std::hex << At(masked, 100, 210);
    frame->pixelShader = CLubeMIPFrame::CHROME_EDGE_SHADER;
    const std::vector<uint32_t> shone = Draw(root);
    EXPECT_TRUE(Near(At(shone, 100, 210), 0x606060, 16)) << std::hex << At(shone, 100, 210);
    EXPECT_TRUE(Near(At(shone, 190, 140), 0xFFFFFF, 16)) << std::hex << At(shone, 190, 140);

    // Glow kill: the colours are drawn, the target's alpha (what the glow pass reads) is left as
    // cleared.
    frame->killGlow = 1;
    const std::vector<uint32_t> killed = Draw(root);
    EXPECT_EQ(At(killed, 200, 140), At(shone, 200, 140));
    EXPECT_EQ(killed[size_t(140 * W + 200)] >> 24, 0u) << "the alpha stays as cleared";
    EXPECT_EQ(qv_Draw2D_SetColourWrite(1), 1) << "the queue's colour writes are restored after the frame";
}

TEST_F(MenuNativePictures, TheBarsCapsKeepTheirSizeAlongAWideFrame)
{
    // The bar (64 x 16: 8-pixel red caps round a striped amber middle) as a frame of 300 x 16
    // with borders of 8 across and none down: the caps stay 8 pixels wide, the middle stretches.
    CLubeMenuItemPart root;
    auto* bar = new CLubeMIPFrame;
    root.AppendChild(bar);
    bar->position = {40, 280};
    bar->size = {300, 16};
    bar->SetFill("bar");
    const float tiles[2] = {8, 0};
    bar->SetTileSize(tiles, 2);
    const std::vector<uint32_t> p = Draw(root);
    for (int x : {43, 336}) EXPECT_TRUE(Near(At(p, x, 288), 0xBE1E1E, 24)) << x << ": " << std::hex << At(p, x, 288);
    for (int x : {60, 190, 320}) {
        const uint32_t c = At(p, x, 288);
        EXPECT_TRUE(Channel(c, 16) > 200 && Channel(c, 8) > 130 && Channel(c, 0) < 60) << x << ": " << std::hex << c;
    }
    EXPECT_TRUE(Near(At(p, 200, 276), At(p, 2, 2), 2)) << "nothing above the bar";
}

// A camera of four coloured quarters (red, green over blue, yellow), or the same turned half
// round once turned is set; a new frame only when asked for one.
class QuarterCamera final : public IVideoCapture {
public:
    static constexpr uint32_t kQuarters[4] = {0xFFD02020, 0xFF20C040, 0xFF2040D0, 0xFFE0D030};
    bool ReadFrame(qvVideoPicture& frame) override
    {
        if (!fresh) return false;
        fresh = false;
        frame.width = 64, frame.height = 48;
        frame.pixels.resize(64 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const int quarter = (y >= 24 ? 2 : 0) + (x >= 32 ? 1 : 0);
                frame.pixels[size_t(y * 64 + x)] = kQuarters[turned ? 3 - quarter : quarter];
            }
        return true;
    }
    bool fresh = true;
    bool turned = false;
};

TEST_F(MenuNativePictures, AVideoChatPartShowsItsGraphicOrTheLocalCamera)
{
    CLubeMenuItemPart root;
    auto* chat = new CLubeMIPVideoChatGraphic;
    root.AppendChild(chat);
    CLubeMIPGraphic& g = chat->Graphic();
    ASSERT_TRUE(g.SetImageByName("card_face", false));
    // The part's own place, the graphic's size.
    chat->position = {60, 60};
    g.size = {160, 120};
    VideoPictures pictures;
    CLubeVideoPictureImages images(pictures);
    qv_LubeVideo_SetPictures(&images);
    // The middle of each quarter of the part.
    const int xs[2] = {100, 180}, ys[2] = {90, 150};
    const auto quarters = [&](const std::vector<uint32_t>& p, bool turned) {
        for (int q = 0; q < 4; ++q) {
            const uint32_t want = QuarterCamera::kQuarters[turned ? 3 - q : q] & 0xFFFFFFu;
            const uint32_t got = At(p, xs[q % 2], ys[q / 2]);
            if (!Near(got, want)) return ::testing::AssertionFailure() << "quarter " << q << ": " << std::hex << got;
        }
        return ::testing::AssertionSuccess();
    };

    // No camera: -2 draws the graphic's own image, as -1 does.
    chat->playerId = CLubeMIPVideoChatGraphic::LOCAL_PLAYER;
    const std::vector<uint32_t> graphic = Draw(root);
    EXPECT_FALSE(quarters(graphic, false));
    chat->playerId = CLubeMIPVideoChatGraphic::NO_PLAYER;
    EXPECT_EQ(Draw(root), graphic);

    // The camera's frame is the local picture: -2 shows it over the whole part, -1 still the
    // graphic.
    QuarterCamera camera;
    pictures.SetCapture(&camera);
    pictures.Update();
    chat->playerId = CLubeMIPVideoChatGraphic::LOCAL_PLAYER;
    const std::vector<uint32_t> local = Draw(root);
    EXPECT_TRUE(quarters(local, false));
    EXPECT_TRUE(Near(At(local, 40, 40), At(local, 2, 2), 2)) << "drawn outside the part";
    EXPECT_EQ(Draw(root), local);
    EXPECT_EQ(images.Uploads(), 1) << "a frame shown twice is written once";
    chat->playerId = CLubeMIPVideoChatGraphic::NO_PLAYER;
    EXPECT_EQ(Draw(root), graphic);

    // A new frame is shown at the next draw; the camera gone, the graphic again.
    camera.turned = camera.fresh = true;
    pictures.Update();
    chat->playerId = CLubeMIPVideoChatGraphic::LOCAL_PLAYER;
    EXPECT_TRUE(quarters(Draw(root), true));
    EXPECT_EQ(images.Uploads(), 2);
    pictures.SetCapture(nullptr);
    EXPECT_EQ(Draw(root), graphic);
    qv_LubeVideo_SetPictures(nullptr);
    Compare(local, "video_chat_local");
}

} // namespace
