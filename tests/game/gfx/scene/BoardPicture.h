// The board's pictures for the display tests: the OpenGL device of the render tests' Xvfb
// window at 1280 x 720, one frame of a world's lumps drawn from a camera lump as the frame's
// capture does (world matrices, set-up, capture, each captured item drawn), with full ambient
// light and no lights, and the comparison with our references under tests/game/gfx/references
// (per channel within 8, at most 0.5 % of the pixels outside; BRANNOC_UPDATE_REFERENCES=1
// rewrites them).
#pragma once

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPass.h"
#include "engine/render/ModelGroup.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace board_test {

// The window, the depth surface, the targets and the pictures given to Compare all share this
// size, and references of another size fail the check.
constexpr int kWidth = 1280, kHeight = 720;
// As ARGB this is opaque, with red 32, green 52 and blue 40.
constexpr uint32_t kBackground = 0xFF203428;

// Start comes first, since the drawing and reading methods use the device and world it sets.
// Target then gives an image to render to, Draw fills it, and Pixels reads it as drawn, or
// ThroughTheChain reads what the post-process chain makes of it. Compare holds either result
// against a reference picture, and Stop releases what was made on the way.
struct BoardPicture {
    // False with the reason in error when there is no device.
    bool Start(std::string& error)
    {
        ctx = &qvtest::GLContext::Get(kWidth, kHeight); // the back buffer the chain ends on
        if (!ctx->device) {
            error = "OpenGL device: " + ctx->error;
            return false;
        }
        // Borrowed: the context keeps the ownership of the device.
        device = ctx->device.get();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        QV::qvPresentParams params;
        params.width = kWidth;
        params.height = kHeight;
        if (qv_Display_UseDevice(device, params) != 0) {
            error = "the display does not take the device";
            return false;
        }
        // The vertex shader table, the shader features and the pass flags are global, so they are
        // set to a known state before anything is drawn.
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        qv_Scene_UseRenderMaterials();
        world = qv_World_Find("DefaultWorld");
        return world != nullptr;
    }
    void Stop()
    {
        for (qvImage* i : images)
            qv_Image_Release(i);
        // Emptied so that a second Stop does not release the same images again.
        images.clear();
        depth.reset();
        qv_PostProcess_DestroyChain();
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }

    // Draws every lump under the world's root from the camera on its lump.
    void Draw(qvImage* target, QV::Lump* eye, QV::Camera* camera)
    {
        qv_World_Prepare(world);
        const qvLumpPass pass{qv_World_PassStamp(), world->root, false};
        qvModelSetupContext setup;
        setup.world = world;
        qvCaptureLists lists;
        for (QV::Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root)) {
            // Done before the skip below, so lumps without an object and hidden ones get their
            // world matrix too. The eye's matrix, read further down, is current when the eye hangs
            // under the root.
            qv_Lump_UpdateWorldMatrix(pass, l, pass.stamp);
            if (!l->object || !(l->flags & LUMP_ACTIVE) || (l->flags & LUMP_OBJECT_HIDDEN))
                continue;
            if (l->flags & LUMP_NEEDS_SETUP) {
                l->object->SetupForWorld(&setup, l);
                // Cleared so that later draws of the same world do not repeat the set-up.
                l->flags &= ~LUMP_NEEDS_SETUP;
            }
            // Capture only collects items; they are drawn after the targets are set and cleared,
            // once the walk is done.
            l->object->Capture(l, 1, &lists);
        }
        // Made at the first Draw and kept for later ones until Stop, so targets should have the
        // frame's size.
        if (!depth)
            depth = device->CreateDepthStencilSurface(kWidth, kHeight, QV::FMT_D24S8, 0, 0);
        qv_Render_SetTargets(&target, 1, depth.get());
        device->Clear(QV::CLEAR_TARGET | QV::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
        qv_Shader_SetFrameConstants(2.0f);
        // The same full white goes to the vertex shader constants and to the materials' draw
        // state.
        const float ambient[4] = {1, 1, 1, 1};
        qv_SetVertexShaderConstants(19, ambient, 1);
        std::memcpy(qv_Material_DrawState().ambient, ambient, sizeof ambient);
        const float aspect = float(kWidth) / float(kHeight);
        // Set before the matrices are asked for; 1280 / 720 gives about 1.778.
        qv_Camera_SetAspect(camera, aspect);
        qvModelDrawView view;
        view.view = qv_Camera_GetViewMatrix(camera);
        qvM44 viewProjection;
        qv_Camera_GetViewProjectionForAspect(camera, viewProjection, aspect);
        std::memcpy(view.viewProjection, &viewProjection.m[0][0], sizeof view.viewProjection);
        view.camera = eye->worldMatrix;
        for (const auto& list : lists.lists)
            for (const qvCaptureItem& item : list)
                item.lump->object->Draw(reinterpret_cast<uintptr_t>(&view), reinterpret_cast<uintptr_t>(&item), 0);
        // Applies the default output record, so the last item's output state does not carry over.
        qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
        qv_Display_EndScene();
    }

    // The frame's end as the window's frame has it: the scene image through the post-process
    // chain onto the back buffer, with the renderer's glow mode on or off; the back buffer read.
    std::vector<uint32_t> ThroughTheChain(qvImage* scene, bool glow)
    {
        qv_PostProcess_CreateChain();
        if (glow)
            qv_Render_GlowOn();
        else
            qv_Render_GlowOff();
        qv_Display_BeginScene();
        qv_PostProcess_Apply(scene);
        qv_Display_EndScene();
        // The glow mode outlives this call, so it is switched off whatever was asked for.
        qv_Render_GlowOff();
        std::vector<uint32_t> out(size_t(kWidth) * size_t(kHeight));
        QV::GfxSurfacePtr back = device->GetBackBuffer();
        // The pixels are read through a system memory copy, made with the back buffer's own size
        // and format to match the transfer.
        QV::GfxSurfacePtr copy =
            device->CreateOffscreenPlainSurface(back->width, back->height, back->format, QV::POOL_SYSTEMMEM);
        EXPECT_EQ(device->GetRenderTargetData(back.get(), copy.get()), QV::GFX_OK);
        QV::qvLockedRect r;
        EXPECT_EQ(copy->LockRect(r, QV::LOCK_READONLY), QV::GFX_OK);
        // Copied row by row because the pitch may be larger than the row's bytes; row 2 starts at
        // out[2560]. Both limits keep the copy inside the smaller picture, and whatever a smaller
        // back buffer does not cover stays zero and ends as opaque black.
        for (int y = 0; y < kHeight && y < back->height; ++y)
            std::memcpy(&out[size_t(y * kWidth)], static_cast<const uint8_t*>(r.bits) + y * r.pitch,
                        size_t(std::min(kWidth, back->width)) * 4);
        copy->UnlockRect();
        for (uint32_t& p : out)
            p |= 0xFF000000u; // the back buffer keeps no alpha
        return out;
    }

    // Gives the image at its own size with its alpha untouched, and takes four bytes for each
    // pixel.
    std::vector<uint32_t> Pixels(qvImage* image)
    {
        std::vector<uint32_t> out(size_t(image->width) * size_t(image->height));
        EXPECT_EQ(qv_LockImgMap(image, -1, true), 0);
        for (int y = 0; y < image->height; ++y)
            std::memcpy(&out[size_t(y * image->width)], image->pixels + y * image->pitch, size_t(image->width) * 4);
        qv_Image_Unlock(image, -1);
        return out;
    }
    // The fatal checks and the skip return from this function only, so the calling test runs on
    // after them.
    void Compare(const std::vector<uint32_t>& got, const char* name)
    {
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/gfx/references/" + name + ".png";
        const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
        // Only the exact value 1 rewrites the reference; the test is then reported as skipped,
        // since nothing was compared.
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(qvtest::WritePng(reference, got, kWidth, kHeight, false));
            GTEST_SKIP() << "reference written: " << reference;
        }
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        qvtest::PictureRule rule;
        // A channel of 100 against 108 is still within the tolerance, while 109 is outside.
        rule.tolerance = 8;
        rule.windowLimit = 64;
        // Of the frame's 921600 pixels, 5 in a thousand is 4608.
        rule.totalPerMille = 5;
        rule.compareAlpha = false;
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, kWidth, kHeight, rule, name);
        EXPECT_TRUE(result.passed) << result.message;
    }
    qvImage* Target(const char* name)
    {
        qvImage* image = qv_Image_Create(name, kWidth, kHeight, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        // The list holds the image for Stop to release, so callers neither release it nor use it
        // after Stop.
        images.push_back(image);
        return image;
    }

    qvtest::GLContext* ctx = nullptr;
    QV::GfxDevice* device = nullptr;
    qvWorld* world = nullptr;
    QV::GfxSurfacePtr depth;
    std::vector<qvImage*> images;
};

} // namespace board_test
