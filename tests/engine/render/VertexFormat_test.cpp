// Vertex formats: elements, listings, strides and fixed-function codes from one table, the
// declaration table's limits, and the dynamic-buffer pool's sizes, reuse and frame ageing.
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace QV;

namespace {

TEST(VertexFormat, ElementsListingStrideAndCode)
{
    struct Case {
        const char* what;
        qvVertexFormat format;
        const char* listing;
        int stride;
        uint32_t fvf;
    } cases[] = {
        {"screen quad, colour, one set", 0x1u | 1u << 11 | 1u << 13, "dcl_position0 v0\ndcl_color0 v1\ndcl_texcoord0 v2\n", 12 + 4 + 8, FVF_XYZ | FVF_DIFFUSE | 1u << 8},
        {"gamma blur quad", 0x10001, "dcl_position0 v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\ndcl_texcoord2 v3\ndcl_texcoord3 v4\ndcl_texcoord4 v5\ndcl_texcoord5 v6\ndcl_texcoord6 v7\ndcl_texcoord7 v8\n", 76, FVF_XYZ | 8u << 8},
        {"three positions", 0x4u | 0x8u, "dcl_position0 v0\ndcl_position1 v1\ndcl_position2 v2\n", 36, FVF_XYZ},
        {"two bones, normal, two colours", 0x4u | 2u << 4 | 1u << 7 | 2u << 11, "dcl_position0 v0\ndcl_blendindices0 v1\ndcl_normal0 v2\ndcl_color0 v3\ndcl_color1 v4\n", 12 + 4 + 12 + 8, FVF_XYZB2 | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR},
        {"four bones, packed frame", 0x4u | 4u << 4 | 3u << 7 | 1u << 9, "dcl_position0 v0\ndcl_blendindices0 v1\ndcl_blendindices1 v2\ndcl_normal0 v3\ndcl_tangent0 v4\ndcl_binormal0 v5\n", 12 + 8 + 12, FVF_XYZB4 | FVF_NORMAL},
        {"packed sets and extra data", 0x4u | 2u << 13 | QV_VF_PACKED_TEXCOORDS | 3u << 18, "dcl_position0 v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\n", 12 + 8 + 6, FVF_XYZ | 2u << 8},
        {"bones value 5 means none", 0x4u | 5u << 4, "dcl_position0 v0\n", 12, FVF_XYZ},
        {"instanced colour", 0x4u | QV_VF_INSTANCE_4X3 | QV_VF_INSTANCE_COLOUR, "dcl_position0 v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\ndcl_texcoord2 v3\ndcl_color2 v4\n", 12 + 48 + 16, FVF_XYZ},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv_VertexFormat_Listing(c.format), c.listing) << c.what;
        EXPECT_EQ(qv_VertexFormat_Stride(c.format), c.stride) << c.what;
        EXPECT_EQ(qv_VertexFormat_FVF(c.format), c.fvf) << c.what;
        // Stream-0 offsets follow one another from 0.
        uint16_t offset = 0;
        for (const qvVertexElement& e : qv_VertexFormat_Elements(c.format)) {
            if (e.stream != 0) continue;
            EXPECT_EQ(e.offset, offset) << c.what;
            offset = uint16_t(offset + (e.type == DECLTYPE_FLOAT3 ? 12 : e.type == DECLTYPE_FLOAT2 ? 8
                                                                                                   : 4));
        }
    }
    const auto packed = qv_VertexFormat_Elements(0x4u | 1u << 7 | 1u << 9);
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[1].type, DECLTYPE_D3DCOLOR);
    const auto inst = qv_VertexFormat_Elements(0x4u | QV_VF_INSTANCE_4X4);
    ASSERT_EQ(inst.size(), 5u);
    EXPECT_EQ(inst[4].stream, 1);
    EXPECT_EQ(inst[4].offset, 48);
}

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Gfx_SetDevice(&device);
        qv_VertexDeclarations_Clear();
        qv_DynamicVB_ReleasePool();
    }
    void TearDown() override
    {
        qv_DynamicVB_ReleasePool();
        qv_VertexDeclarations_Clear();
        qv_Gfx_SetDevice(nullptr);
    }
    FakeGfxDevice device;
};

TEST_F(DeviceFixture, DeclarationTableNumbersFromOneAndStopsAtSixtyFour)
{
    EXPECT_EQ(qv_GetVertexDeclaration(0x4), 1);
    EXPECT_EQ(qv_GetVertexDeclaration(0x4 | 1u << 11), 2);
    EXPECT_EQ(qv_GetVertexDeclaration(0x4), 1);
    EXPECT_EQ(*qv_VertexDeclaration_Listing(1), "dcl_position0 v0\n");
    for (uint32_t i = 2; i < 64; ++i) EXPECT_EQ(qv_GetVertexDeclaration(0x4 | i << 13 | 1u << 11), int(i) + 1);
    EXPECT_EQ(qv_GetVertexDeclaration(0x4 | 1u << 7), 0); // full
    EXPECT_EQ(qv_GetVertexDeclaration(0x4), 1);

    // The cache sends a declaration once; a fixed-function code forgets it.
    device.ResetCallCounts();
    qv_StateCache_SetDeclarationFor(0x4);
    qv_StateCache_SetDeclarationFor(0x4);
    EXPECT_EQ(device.calls()[qvGfxCall::declaration], 1u);
    qv_StateCache_SetFVF(FVF_XYZ);
    EXPECT_EQ(qv_StateCache_CurrentDeclaration(), 0);
    qv_StateCache_SetDeclarationFor(0x4);
    EXPECT_EQ(device.calls()[qvGfxCall::declaration], 2u);

    // Released device declarations are made again on their next use.
    qv_VertexDeclarations_ReleaseDevice();
    device.ResetCallCounts();
    EXPECT_EQ(qv_GetVertexDeclaration(0x4), 1);
    EXPECT_EQ(device.calls()[qvGfxCall::create], 1u);

    qv_VertexDeclarations_Clear();
    device.failCreate = true;
    EXPECT_EQ(qv_GetVertexDeclaration(0x4), 0);
}

TEST_F(DeviceFixture, DynamicBuffersRoundToBlocksAndAreReusedAfterTwoFrames)
{
    const qvVertexFormat fourBytes = 1u << 11;              // one colour: 4 bytes a vertex
    qvDynamicVB* first = qv_DynamicVB_Alloc(fourBytes, 25); // 100 bytes
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->buffer->size, 256u);
    EXPECT_NE(first->write, nullptr);
    EXPECT_EQ(first->lockCount, 1);
    qv_DynamicVB_Unlock(first);
    EXPECT_EQ(first->write, nullptr);

    // The same frame: never the same buffer.
    qvDynamicVB* second = qv_DynamicVB_Alloc(fourBytes, 25);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    qv_DynamicVB_Unlock(second);

    for (int frame = 0; frame < 2; ++frame) qv_DynamicVB_AgeAll();
    qvDynamicVB* early = qv_DynamicVB_Alloc(fourBytes, 50); // 200 bytes, two frames on: not yet
    ASSERT_NE(early, nullptr);
    EXPECT_NE(early, first);
    EXPECT_NE(early, second);
    qv_DynamicVB_Unlock(early);
    EXPECT_EQ(qv_DynamicVB_PoolSize(), 3u);

    qv_DynamicVB_AgeAll(); // three frames for the first two, one for the third
    qvDynamicVB* reused = qv_DynamicVB_Alloc(fourBytes, 50);
    EXPECT_TRUE(reused == first || reused == second);
    EXPECT_EQ(reused->vertexCount, 50);
    EXPECT_EQ(reused->age, 0);
    qv_DynamicVB_Unlock(reused);
    EXPECT_EQ(qv_DynamicVB_PoolSize(), 3u);

    // A larger request never takes a smaller buffer.
    qvDynamicVB* big = qv_DynamicVB_Alloc(fourBytes, 100);
    EXPECT_EQ(big->buffer->size, 512u);
    // A failing device makes the allocation answer none.
    device.failCreate = true;
    EXPECT_EQ(qv_DynamicVB_Alloc(fourBytes, 1000), nullptr);
    EXPECT_EQ(qv_DynamicVB_Alloc(fourBytes, 0), nullptr);
    qv_DynamicVB_ReleasePool(); // the still locked one is unlocked and released
    EXPECT_EQ(qv_DynamicVB_PoolSize(), 0u);
}

// Frames that grow the pool and frames that reuse it: each frame gets distinct buffers, a buffer
// comes back three frames on, and one still locked is passed over, so the pool settles at three
// frames' worth plus the locked one.
TEST_F(DeviceFixture, AGrowingPoolSettlesAtThreeFramesAndPassesOverALockedBuffer)
{
    const qvVertexFormat fourBytes = 1u << 11;
    constexpr int N = 200;
    qvDynamicVB* held = qv_DynamicVB_Alloc(fourBytes, 25); // never unlocked
    ASSERT_NE(held, nullptr);
    for (int frame = 0; frame < 8; ++frame) {
        std::set<qvDynamicVB*> seen;
        for (int i = 0; i < N; ++i) {
            qvDynamicVB* vb = qv_DynamicVB_Alloc(fourBytes, 25);
            ASSERT_NE(vb, nullptr);
            EXPECT_NE(vb, held);
            EXPECT_TRUE(seen.insert(vb).second) << "frame " << frame << ", buffer " << i;
            qv_DynamicVB_Unlock(vb);
        }
        qv_DynamicVB_AgeAll();
        EXPECT_EQ(qv_DynamicVB_PoolSize(), size_t(std::min(frame + 1, 3) * N + 1)) << "frame " << frame;
    }
    qv_DynamicVB_Unlock(held);
}

// The streams the cache left unset are not unset again; a set buffer or an invalidation makes
// the next unset reach the device.
TEST_F(DeviceFixture, StreamUnsetsAreSentOnlyWhenAStreamMayBeSet)
{
    device.ResetCallCounts();
    for (int i = 0; i < 3; ++i) qv_StateCache_SetStreamSource(1, nullptr, 0, 0);
    EXPECT_EQ(device.calls()[qvGfxCall::streamSource], 1u);
    qvDynamicVB* vb = qv_DynamicVB_Alloc(0x1u | 1u << 11, 4);
    ASSERT_NE(vb, nullptr);
    qv_DynamicVB_Unlock(vb);
    EXPECT_EQ(device.calls()[qvGfxCall::streamSource], 3u); // streams 0 and 2; 1 was unset
    qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 2, -1);
    EXPECT_EQ(device.calls()[qvGfxCall::streamSource], 4u);
    qv_DynamicVB_Unlock(qv_DynamicVB_Alloc(0x1u | 1u << 11, 4));
    EXPECT_EQ(device.calls()[qvGfxCall::streamSource], 5u); // only stream 0 was set since
    qv_StateCache_Invalidate();
    qv_StateCache_SetStreamSource(1, nullptr, 0, 0);
    EXPECT_EQ(device.calls()[qvGfxCall::streamSource], 6u);
}

TEST_F(DeviceFixture, DrawingARecordBindsItsStreamAndSkipsEmptyDraws)
{
    qvDynamicVB* vb = qv_DynamicVB_Alloc(0x1u | 1u << 11, 4);
    ASSERT_NE(vb, nullptr);
    qv_DynamicVB_Unlock(vb);
    device.ClearLog();
    qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 0, -1);
    qv_DynamicVB_Draw(nullptr, PT_TRIANGLESTRIP, 0, 2, -1);
    EXPECT_TRUE(device.log().empty());
    qv_DynamicVB_Draw(vb, PT_TRIANGLESTRIP, 0, 2, -1);
    ASSERT_FALSE(device.log().empty());
    EXPECT_EQ(device.log().back().kind, qvGfxCall::draw);
    EXPECT_EQ(device.log().back().c, 2u);
}

} // namespace
