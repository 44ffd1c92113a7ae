// A model's device buffers on the OpenGL device under the virtual display: made once, filled,
// index buffers only for the runs that hold indices, released.
#include "engine/render/GLTestWindow.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"

#include <gtest/gtest.h>

// Compiles a quad plus one left-out face while a GL device is set, then follows the buffers
// through a repeated ensure, a refill and the release. The lock and the device are set up before
// the compile because the compile itself makes the buffers. They are released before the device
// pointer is cleared.
TEST(ModelBuffersGL, MadeFilledAndReleased)
{
    QV_REQUIRE_GL(ctx);
    qv_RenderLock_Create();
    qv_Gfx_SetDevice(ctx.device.get());
    QV::Model* m = qv_Model_Create(5, 3);
    const qvV3 p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 0}};
    for (int i = 0; i < 5; ++i) m->geometry->vertices[i].position = p[i];
    const int f[3][3] = {{0, 2, 1}, {0, 3, 2}, {4, 4, 4}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m->geometry->faces[i].corner[k] = f[i][k];
    m->geometry->faces[2].faceFlags = 0x1; // left out
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    ASSERT_NE(m->prep->vb, nullptr);
    // Vertex 4 is used only by left-out face 2, so four of the five vertices reach the buffer.
    EXPECT_EQ(m->prep->vb->size, uint32_t(4 * m->prep->vertexStride));
    auto vb = m->prep->vb;
    EXPECT_EQ(qv_ModelData_EnsureVertexBuffer(*m->prep), 0);
    EXPECT_EQ(m->prep->vb, vb);
    EXPECT_EQ(qv_ModelData_FillVertexBuffer(*m->prep), 0);
    const qvModelGroup& g = m->prep->material_groups[0];
    ASSERT_NE(g.tri_strip.buffer, nullptr);
    // The two triangles form one strip of four 16-bit indices: 4 * 2 = 8 bytes.
    EXPECT_EQ(g.tri_strip.buffer->size, 8u);
    EXPECT_EQ(g.tri_list.buffer, nullptr);
    qv_ModelData_ReleaseBuffers(m);
    EXPECT_EQ(m->prep->vb, nullptr);
    m->Release();
    qv_Gfx_SetDevice(nullptr);
}
