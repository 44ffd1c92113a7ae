// The set-up the HUD's picture tests share: the OpenGL device under Xvfb and llvmpipe at a given
// size, a soft-edged white 64 x 64 part for every image, one frame drawn onto an off-screen scene
// and read back, and the comparison with a committed reference picture
// (tests/game/gfx/hud/references/<name>.png). BRANNOC_UPDATE_REFERENCES=1 writes the references
// instead of comparing.
#pragma once

#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderStateOps.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hud_picture {

// A white 64 x 64 picture whose four outer rows fade, so frames and buttons show their colours.
inline qvImage* SoftWhite(const char* name = "box part")
{
    using namespace QV;
    qvImage* image = qv_Image_Create(name, 64, 64, QV_IMAGE_ARGB8888, 0, 0);
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int edge = std::min({x, y, 63 - x, 63 - y});
            qv_Image_SetPixel(image, x, y, uint8_t(edge < 4 ? 120 + edge * 30 : 255), 255, 255, 255);
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    return image;
}

// The shared GL context with the render lock and the pixel-shader level the 2-D queue needs.
// Null (with a failure recorded) when there is no device.
inline qvtest::GLContext* OpenContext()
{
    using namespace QV;
    qvtest::GLContext* ctx = &qvtest::GLContext::Get();
    EXPECT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
    if (!ctx->device)
        return nullptr;
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    return ctx;
}

// The display drawn at w x h on the context's device.
inline bool UseScreen(qvtest::GLContext& ctx, int w, int h)
{
    QV::qvPresentParams params;
    params.width = w, params.height = h;
    return qv_Display_UseDevice(ctx.device.get(), params) == 0;
}

// Releases what a drawn frame leaves bound.
inline void ReleaseTargets()
{
    using namespace QV;
    qv_Text_SetRunSink(nullptr);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}

// One frame onto scene (w x h): cleared to clear, blended and without depth, draw's 2-D items and
// texts queued and drawn; the scene's pixels read back row by row.
inline std::vector<uint32_t> DrawFrame(qvtest::GLContext& ctx, qvImage* scene, int w, int h, uint32_t clear,
                                       const std::function<void()>& draw)
{
    using namespace QV;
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
    ctx.device->Clear(CLEAR_TARGET, clear, 1.0f, 0);
    qv_Text_SetRunSink(qv_Draw2D_TextRun);
    draw();
    qv_Text_SetRunSink(nullptr);
    qv_Draw2D_Draw();
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
    std::vector<uint32_t> got(size_t(w) * size_t(h));
    EXPECT_EQ(qv_LockImgMap(scene, -1, true), 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&got[size_t(y) * size_t(w)], scene->pixels + y * scene->pitch, size_t(w) * 4);
    qv_Image_Unlock(scene, -1);
    return got;
}

// Compares got with references/<name>.png (or writes it when references are being updated).
inline void CheckReference(const std::vector<uint32_t>& got, int w, int h, const std::string& name)
{
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/gfx/hud/references/" + name + ".png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, w, h, false));
        return;
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << "no reference picture " << reference;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, w, h, {}, name);
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace hud_picture
