// Immediate drawing of a lump subtree on the OpenGL device under the virtual display, compared
// with its reference picture: two models of a small tree, a checkerboard and a flat colour, drawn
// with their materials forced into the fixed state.
#include "engine/render/Display.h"
#include "engine/render/GLTestWindow.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/PictureCheck.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpImmediate.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SceneMaterials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace QV;

namespace {

// A quad from (x0, y0) to (x1, y1) at depth z, facing the viewer, texture corners 0..1.
Model* Quad(float x0, float y0, float x1, float y1, float z, Material* material)
{
    Model* m = qv_Model_Create(4, 2);
    const qvV3 p[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    // v runs against y: the corners at y0 take v = 1 and those at y1 take v = 0, so the texture's
    // v = 0 edge lies along the quad's larger y.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) m->geometry->vertices[i].position = p[i];
    // Both triangles share the diagonal from corner 0 to corner 2 and run clockwise with x to the
    // right and y up. Swapping two indices of one triangle would turn it to face the other way.
    const int faces[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 3; ++k) {
            m->geometry->faces[f].corner[k] = faces[f][k];
            // Texture coordinates belong to a face's corner, not to the vertex, so they are looked
            // up through the vertex index. Corner 2 gets (1, 0) in both triangles, which keeps the
            // texture continuous across the diagonal.
            m->geometry->faces[f].uv[k][0] = uv[faces[f][k]][0];
            m->geometry->faces[f].uv[k][1] = uv[faces[f][k]][1];
        }
        m->geometry->faces[f].material = material;
    }
    // Compiling comes after positions, faces and materials are filled in, since it works from
    // them. A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the model is still returned.
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    EXPECT_EQ(qv_Model_RecreateBuffers(m), 0);
    return m;
}

} // namespace

TEST(LumpImmediateGL, ASubtreeDrawnAtOnceMatchesItsReference)
{
    QV_REQUIRE_GL(ctx);
    GLGfxDevice* device = ctx.device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.height = 256;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    qv_VertexShaderTable_Reset();
    qv_Scene_UseRenderMaterials();
    // Both are globals, so a value left by an earlier test in the same process would otherwise
    // carry into this draw.
    qvShaderFeatures = 0;
    qvRenderPassFlags = 0;

    qvImage* checker = qv_Image_Create("immediate_checker", 64, 64, QV_IMAGE_ARGB8888, 0, 0);
    // The flag is set before the device objects are created again, so that creation sees it.
    checker->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(checker);
    ASSERT_EQ(qv_Image_CreateDeviceObjects(checker), 0);
    ASSERT_EQ(qv_LockImgMap(checker, -1), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Squares are 8 pixels wide: pixel (0, 0) gives 0 + 0, even and dark; pixel (8, 0)
            // gives 1 + 0, odd and light.
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            qv_Image_SetPixel(checker, x, y, 255, dark ? 30 : 220, dark ? 60 : 200, dark ? 140 : 60);
        }
    ASSERT_EQ(qv_Image_Unlock(checker, -1), 0);
    Material* board = new Material("ImmediateBoard", checker);
    Material* flat = new Material("ImmediateFlat", 0xFFD04020u);
    // Unlit: the picture shows the immediate draw, not the lighting, and no lights are loaded
    // (lit, the models would carry normals and come out black).
    for (Material* m : {board, flat}) {
        m->drawFlags &= ~0x8u;
        qv_Material_Rebuild(m, QV_MATERIAL_REBUILD_ALL);
    }

    Lump* root = qv_Lump_New("root");
    Model* left = Quad(-0.8f, -0.6f, 0.1f, 0.7f, 0.5f, board);
    qv_Lump_SetObject(root, left);
    // The lump keeps the model for the draw below; this gives up only the reference that came from
    // Quad.
    left->Release();
    Lump* child = qv_Lump_New("child");
    Model* right = Quad(0.0f, -0.3f, 0.6f, 0.4f, 0.25f, flat);
    qv_Lump_SetObject(child, right);
    right->Release();
    // The turn is about the child's origin, which lies on the quad's left edge (x = 0, y between
    // -0.3 and 0.4), not about the quad's centre.
    qv_M34_SetRotZ(20, child->matrix); // the child's own rotation turns its quad
    qv_Lump_AttachLast(child, root);

    qvImage* scene = qv_Image_Create("immediate_scene", 256, 256, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    qv_Render_SetTargets(&scene, 1, nullptr);
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    // Packed texture coordinates of the model writer: 2047.9375 to one.
    const float kUnpack = 1.0f / 2047.9375f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The last argument counts vectors of four floats, so this passes the first twelve values of
    // identity.
    qv_SetVertexShaderConstants(16, identity, 3);
    const float util0[4] = {0, 0.5f, 2, 1}, util1[4] = {0, 0, 0, 1}, util2[4] = {1, kUnpack, kUnpack, 0};
    qv_SetVertexShaderConstants(0, util0, 1);
    qv_SetVertexShaderConstants(1, util1, 1);
    qv_SetVertexShaderConstants(2, util2, 1);
    qvImmediateView view;
    view.position = {0.1f, 0, 0};
    view.viewProjection = identity;
    // Each quad has a single material and so forms one group: one draw for root and one for child.
    EXPECT_EQ(qv_Lump_DrawSubtreeImmediate(root, &view), 2);
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();

    std::vector<uint32_t> got(256 * 256);
    ASSERT_EQ(qv_LockImgMap(scene, -1, true), 0);
    // Rows are copied one at a time because the image's pitch may be more than 256 * 4 = 1024
    // bytes, while got is packed: row 2 starts at element 512.
    for (int y = 0; y < 256; ++y) std::memcpy(&got[size_t(y * 256)], scene->pixels + y * scene->pitch, 256 * 4);
    qv_Image_Unlock(scene, -1);
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/scene/references/lump_immediate.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    // The null test comes first because a std::string cannot be built from a null pointer. Only
    // the exact value 1 rewrites the reference, and such a run compares nothing.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, 256, 256, true));
    } else {
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, 256, 256, {}, "lump_immediate");
        EXPECT_TRUE(result.passed) << result.message;
    }
    // Destroying root takes child with it. The lumps go before the materials because their models'
    // faces point at board and flat.
    qv_Lump_Destroy(root);
    qv_Material_Release(board);
    qv_Material_Release(flat);
    qv_Image_Release(checker);
    qv_Image_Release(scene);
    qv_VertexShaderTable_Release();
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}
