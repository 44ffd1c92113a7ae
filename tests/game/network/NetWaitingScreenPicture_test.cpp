// The blocking waits' screen drawn by the OpenGL device under Xvfb and llvmpipe at 1280 x 720:
// one frame for each operation's message, with the art we ship (the blue background and the
// framed panel), the shipped English texts and the pulse held at three quarters, compared with
// committed reference pictures (tests/game/network/references/waiting_<operation>_720.png).
// BRANNOC_UPDATE_REFERENCES=1 writes the references instead of comparing.
#include "game/network/NetWaitingScreen.h"

#include "BrannocSourceDir.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"
#include "engine/render/TextureFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace NET;
using namespace QV;

namespace {

constexpr int W = 1280, H = 720;

// One frame onto scene: cleared to black, blended and without depth, draw's 2-D items and texts
// queued and drawn; the scene's pixels read back row by row.
std::vector<uint32_t> DrawFrame(qvtest::GLContext& ctx, qvImage* scene, const std::function<void()>& draw)
{
    qv_Draw2D_ReturnAll();
    qv_Render_SetTargets(&scene, 1, nullptr);
    qvOutputStateDesc blended;
    blended.hasBlend = true;
    blended.alphaBlend = 1;
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState(blended), 0);
    qvDepthStencilDesc off;
    off.depthEnable = 0;
    off.depthWrite = 0;
    qv_StateCache_ApplyDepthStencilRecord(qv_Intern_DepthStencil(off), 0);
    qv_StateCache_SetRenderState(RS_CULLMODE, CULL_NONE);
    ctx.device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    qv_Text_SetRunSink(qv_Draw2D_TextRun);
    draw();
    qv_Text_SetRunSink(nullptr);
    qv_Draw2D_Draw();
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
    std::vector<uint32_t> got(size_t(W) * size_t(H));
    EXPECT_EQ(qv_LockImgMap(scene, -1, true), 0);
    for (int y = 0; y < H; ++y)
        std::memcpy(&got[size_t(y) * size_t(W)], scene->pixels + y * scene->pitch, size_t(W) * 4);
    qv_Image_Unlock(scene, -1);
    return got;
}

// Compares got with tests/game/network/references/<name>.png, or writes it when the references
// are being updated.
void CheckReference(const std::vector<uint32_t>& got, const std::string& name)
{
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/network/references/" + name + ".png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, W, H, false));
        return;
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << "no reference picture " << reference;
    ASSERT_EQ(rw, W);
    ASSERT_EQ(rh, H);
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, W, H, {}, name);
    EXPECT_TRUE(result.passed) << result.message;
}

class NetWaitingScreenPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = W, params.height = H;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        scene = qv_Image_Create("waiting screen picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_TRUE(scene);
        qv_Image_InstallFileReaders();
        ASSERT_EQ(qv_FileSystem_MountFolder(art, "#TEXTURE", 0), 0);
        std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Text/FRONTEND_TEXT.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        ASSERT_FALSE(xml.empty());
        ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), xml.data(), xml.size(), "FRONTEND_TEXT.xml"), 0);
    }
    void TearDown() override
    {
        NetWaitingScreen() = {};
        sink.Release();
        qv_TextTable_Destroy();
        qv_FileSystem_UnmountFolder(art);
        if (scene)
            qv_Image_Release(scene);
        qv_Text_SetRunSink(nullptr);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }

    const std::string art = std::string(BRANNOC_BINARY_DIR) + "/data_gfx";
    qvtest::GLContext* ctx = nullptr;
    qvImage* scene = nullptr;
    CNetWaitingScreenDraw sink;
};

TEST_F(NetWaitingScreenPicture, AFrameOfEachMessageMatchesItsReference)
{
    sink.Load("en", float(W), float(H));
    NetWaitingScreenContext& s = NetWaitingScreen();
    s = {};
    sink.Install(s, "en", float(W), float(H));
    ASSERT_GT(s.backgroundHeight, 0.0f) << "no background in " << art;
    ASSERT_TRUE(s.panelAndFont) << "no panel or font in " << art;
    // Held between the pulse's ends, so that a text drawn at full alpha shows.
    s.pulse = [] { return 0.75f; };
    int presents = 0;
    sink.present = [&] { ++presents; };
    const struct {
        const char* key;
        const char* reference;
    } messages[] = {
        {"CREATE_SESSION_MESSAGE", "waiting_create_720"},
        {"JOINING_SESSION_MESSAGE", "waiting_joining_720"},
        {"SEARCHING_SESSION_MESSAGE", "waiting_searching_720"},
    };
    for (const auto& [key, reference] : messages) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(qv_TextTable_ContainsNarrow(key)) << "the shipped texts lack " << key;
        bool going = false;
        const std::vector<uint32_t> got =
            DrawFrame(*ctx, scene, [&] { going = NetWaitingScreenFrame(key); });
        EXPECT_TRUE(going);
        CheckReference(got, reference);
    }
    EXPECT_EQ(presents, 3);
}

} // namespace
