// The compiled form's bytes and buffers: strides and the vertex writer, normal packings, blend
// bytes, the vertex and index buffers on the fake device, group spheres, the format the
// materials need, stream sizing and copies.
#include "engine/scene/ModelData.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Copies the float's bytes as they lie in memory, while the word overload below writes the low
// byte first on any host. The two orders agree on a little-endian machine.
void Put(std::vector<uint8_t>& out, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
}
void Put(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Builds a one-vertex compiled form by hand, without a model or a compile. The stream counts stay
// the same for any format, so the writer finds data for each field a test format asks for. The
// values differ from field to field, so a misplaced one shows up in the bytes.
qvModelData OneVertex(uint32_t format)
{
    qvModelData prep;
    prep.vertexCount = 1;
    prep.vertexFormat = format;
    qv_ModelData_ApplyFormat(prep);
    qv_Model_ResizeStreams(prep, 3, 4, 3, 3, 3);
    prep.positions[0][0] = {1, 2, 3};
    prep.normals[0][0] = {0, 0, 1};
    prep.normals[1][0] = {1, 0, 0};
    prep.normals[2][0] = {0, 1, 0};
    prep.colours[0][0] = 0xFF102030;
    prep.texCoords[0] = {0.25f, 0.5f};
    prep.texCoords[1] = {0.75f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        prep.boneWeight[k][0] = uint8_t(10 + k);
        prep.boneIndex[k][0] = uint8_t(20 + k);
    }
    return prep;
}

} // namespace

// The stride is 12 bytes of position, 36 for three normals, 4 of colour and 16 for two texture
// sets, 68 in all, in that order. The 0xEE fill would expose any byte the writer skipped.
TEST(ModelVertexBytes, DefaultFormatByHand)
{
    qvModelData prep = OneVertex(QV_MODEL_DEFAULT_FORMAT);
    EXPECT_EQ(prep.vertexStride, 68);
    std::vector<uint8_t> want;
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) Put(want, f);
    Put(want, 0xFF102030u);
    for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) Put(want, f);
    std::vector<uint8_t> got(68, 0xEE);
    qv_ModelData_WriteVertex(got.data(), prep, 0);
    EXPECT_EQ(got, want);
}

// In the byte packing 0 becomes 0x7F and 1 becomes 0xFE, with z in the lowest byte. In the
// 11-11-10 packing x takes the low eleven bits as a signed value, so 1 becomes 1023, or 0x3FF.
TEST(ModelVertexBytes, PackingsAndBlendKinds)
{
    EXPECT_EQ(qv_PackNormalBytes({0, 0, 1}), 0x007F7FFEu);
    EXPECT_EQ(qv_PackNormal111110({1, 0, 0}), 0x3FFu);

    // Each row has a 12-byte position followed by one packed field. With three bones, weights and
    // indices each take four bytes and the fourth is left untouched. In the last row texture
    // coordinates 0.25 and 0.5 become the 16-bit words 511 and 1023, low byte first.
    struct Case {
        uint32_t format;
        int stride;
        std::vector<uint8_t> head; // the bytes after the position (0xEE: left as it was)
    } const cases[] = {
        {0x04 | 0x10, 16, {20, 0xFF, 0xFF, 0xFF}},
        {0x04 | 0x20, 16, {10, 11, 20, 21}},
        {0x04 | 0x30, 20, {10, 11, 12, 0xEE, 20, 21, 22, 0xEE}},
        {0x04 | 0x40, 20, {10, 11, 12, 13, 20, 21, 22, 23}},
        {0x04 | 0x80 | 0x200, 16, {0xFE, 0x7F, 0x7F, 0x00}},
        {0x04 | 0x80 | 0x400, 16, {0x00, 0x00, 0xC0, 0x7F}}, // (0, 0, 1): 511 in the top ten bits
        {0x04 | 0x2000 | 0x20000, 16, {0xFF, 0x01, 0xFF, 0x03}},
    };
    for (const Case& k : cases) {
        qvModelData prep = OneVertex(k.format);
        EXPECT_EQ(prep.vertexStride, k.stride) << std::hex << k.format;
        std::vector<uint8_t> got(size_t(k.stride), 0xEE);
        qv_ModelData_WriteVertex(got.data(), prep, 0);
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + 12, got.begin() + 12 + long(k.head.size())), k.head)
            << std::hex << k.format;
    }

    qvModelData prep = OneVertex(0x04 | 0x20);
    const int bones[2] = {3, 5};
    const float half[2] = {0.5f, 0.5f};
    // Half of 255 is 127.5, so the two weights come out as 128 and 127 and still add up to 255.
    // Bone indices are stored doubled, 3 as 6 and 5 as 10. The third weight was 12 from OneVertex,
    // so its zero shows that the unused slot is cleared.
    qv_ModelData_SetBlendBytes(prep, 0, 2, bones, half);
    EXPECT_EQ(prep.boneWeight[0][0], 128);
    EXPECT_EQ(prep.boneWeight[1][0], 127);
    EXPECT_EQ(prep.boneIndex[0][0], 6);
    EXPECT_EQ(prep.boneIndex[1][0], 10);
    EXPECT_EQ(prep.boneWeight[2][0], 0);
}

TEST(ModelGroups, SphereFromTheListedVertices)
{
    qvModelGroup g;
    g.boxMin = {0, 0, 0};
    g.boxMax = {2, 2, 0};
    const std::vector<qvV3> candidates{{9, 9, 9}, {0, 0, 0}, {2, 0, 0}, {1, 2, 0}};
    // Indices are relative to first vertex 1, so 0, 1, 2 pick candidates 1 to 3, and the range 1
    // to 4 counts three vertices. The centre is the middle of the box, (1, 1, 0), and the farthest
    // listed vertex is sqrt(2) away. Counting the unlisted (9, 9, 9) would give a radius of about
    // 14.5.
    qv_ModelGroup_SetTriangleList(g, nullptr, 1, 4, {0, 1, 2}, candidates);
    EXPECT_FLOAT_EQ(g.centre.x, 1);
    EXPECT_FLOAT_EQ(g.centre.y, 1);
    EXPECT_FLOAT_EQ(g.radius, std::sqrt(2.0f));
    EXPECT_EQ(g.tri_list.vertexCount, 3);
    EXPECT_EQ(g.tri_list.indices, (std::vector<uint16_t>{0, 1, 2}));
    qvModelGroup empty;
    qv_ModelGroup_SetTriangleList(empty, nullptr, 0, 0, {}, candidates);
    EXPECT_EQ(empty.radius, 0);
}

namespace {
// Lock reports failure with a negative result and leaves the data pointer unset, so a caller has
// to test the result before writing.
struct FailingVertexBuffer : QV::GfxVertexBuffer {
    int32_t Lock(uint32_t, uint32_t, void**, uint32_t) override { return -1; }
    int32_t Unlock() override { return 0; }
};

// Both triangles share the 0-2 diagonal and wind the same way, which lets the compile join them
// into one strip of four indices.
QV::Model* Quad()
{
    QV::Model* m = qv_Model_Create(4, 2);
    const qvV3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) m->geometry->vertices[i].position = p[i];
    const int f[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) m->geometry->faces[i].corner[k] = f[i][k];
    return m;
}
} // namespace

TEST(ModelBuffers, OnTheFakeDevice)
{
    QV::Model* m = Quad();
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0); // no device: no buffers, no error
    ASSERT_NE(m->prep, nullptr);
    EXPECT_EQ(m->prep->vb, nullptr);
    EXPECT_EQ(qv_ModelData_EnsureVertexBuffer(*m->prep), 0);
    EXPECT_EQ(qv_ModelData_FillVertexBuffer(*m->prep), 0);

    qv_RenderLock_Create();
    QV::FakeGfxDevice device;
    qv_Gfx_SetDevice(&device);
    ASSERT_EQ(qv_Model_RecreateBuffers(m), 0);
    // This shared pointer keeps the first buffer alive through the swaps below. Declared after the
    // device, it is destroyed before it.
    auto vb = m->prep->vb;
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->size, uint32_t(m->prep->vertexCount * m->prep->vertexStride));
    EXPECT_EQ(qv_ModelData_EnsureVertexBuffer(*m->prep), 0);
    EXPECT_EQ(m->prep->vb, vb); // large enough: reused
    const qvModelGroup& g = m->prep->material_groups[0];
    EXPECT_EQ(g.tri_strip.count, 4);
    EXPECT_NE(g.tri_strip.buffer, nullptr);
    EXPECT_EQ(g.tri_list.buffer, nullptr); // an empty list gets no buffer
    // The renderer draws the compiled group as it is: its strip, counted in the frame statistics.
    qvDeviceResources& stats = qv_DeviceResources();
    // The statistics record is shared, so it is zeroed to count this draw alone. A strip of four
    // indices draws 4 - 2 = 2 triangles.
    stats.primitivesDrawn = stats.verticesDrawn = 0;
    EXPECT_TRUE(qv_ModelGroup_Draw(m->prep->material_groups[0]));
    EXPECT_EQ(stats.primitivesDrawn, 2);
    EXPECT_EQ(stats.verticesDrawn, g.tri_strip.vertexCount);
    EXPECT_EQ(device.calls()[QV::qvGfxCall::draw], 1u);

    // The buffer holds the written vertices.
    void* data = nullptr;
    ASSERT_GE(vb->Lock(0, 0, &data, 0), 0);
    std::vector<uint8_t> first(size_t(m->prep->vertexStride));
    qv_ModelData_WriteVertex(first.data(), *m->prep, 0);
    EXPECT_EQ(std::memcmp(data, first.data(), first.size()), 0);
    vb->Unlock();

    // A lock that fails gives 12 and keeps the refresh pending.
    m->prep->vb = std::make_shared<FailingVertexBuffer>();
    // The size is far above what four vertices need, so the reuse rule has no cause to replace
    // this buffer.
    m->prep->vb->size = 1 << 20;
    m->geometry->vertices[0].position.z = 5;
    qv_Model_RefreshPositions(m);
    EXPECT_TRUE(m->prep->state & QV_PREP_BUFFERS_TO_REFRESH);
    EXPECT_EQ(qv_ModelData_FillVertexBuffer(*m->prep), 12);
    // The position stream takes the new z even though the lock failed; only the device copy lags
    // behind, which is what the pending flag records.
    EXPECT_EQ(m->prep->positions[0][m->geometry->vertices[0].renderVertices[0]].z, 5);
    m->prep->vb.reset();
    qv_Model_RefreshPositions(m);
    EXPECT_FALSE(m->prep->state & QV_PREP_BUFFERS_TO_REFRESH);

    qv_ModelData_ReleaseBuffers(m);
    EXPECT_EQ(m->prep->vb, nullptr);
    EXPECT_EQ(m->prep->material_groups[0].tri_strip.buffer, nullptr);
    // The device lives on this test's stack, so the global pointer has to be cleared before the
    // test returns.
    qv_Gfx_SetDevice(nullptr);
    m->Release();
}

namespace {
// The pointer is never followed, only read as a number, so any format word can stand in for a
// material.
uint32_t FormatByAddress(const QV::Material* m) { return uint32_t(reinterpret_cast<uintptr_t>(m)); }
} // namespace

TEST(ModelFormats, MaterialsStreamsAndCopies)
{
    qvModelMaterialHooks hooks;
    hooks.vertexFormat = FormatByAddress; // a "material" here is its own format word
    qv_Model_SetMaterialHooks(hooks);
    qvModelData prep;
    EXPECT_EQ(qv_Model_MaterialVertexFormat(prep), QV_MODEL_DEFAULT_FORMAT);
    prep.material_groups.resize(2);
    prep.material_groups[0].material = reinterpret_cast<QV::Material*>(uintptr_t(0x04 | 0x100 | 0x200 | 0x2000));
    prep.material_groups[1].material = reinterpret_cast<QV::Material*>(uintptr_t(0x08 | 0x80 | 0x20000 | 0x4000));
    // The formats are merged field by field, not simply ORed. 0x08 replaces 0x04, 0x100 replaces
    // 0x80 and 0x4000 replaces 0x2000, while 0x200 and 0x20000 are each kept though only one group
    // asks for them.
    EXPECT_EQ(qv_Model_MaterialVertexFormat(prep), uint32_t(0x08 | 0x100 | 0x200 | 0x4000 | 0x20000));
    // The hooks are global, so they are put back before the quad below is compiled and before
    // other tests run.
    qv_Model_SetMaterialHooks({});

    prep.vertexCount = 10;
    qv_Model_ResizeStreams(prep, 2, 2, 3, 1, 2);
    // Per vertex this is 24 + 2 + 2 + 36 + 4 + 16 = 84 bytes, so 840 for ten.
    EXPECT_EQ(prep.memoryBytes, 10 * (2 * 12 + 2 + 2 + 3 * 12 + 4 + 2 * 8));
    // Shrinking empties the streams past the new counts, and the total is worked out afresh: 10 *
    // 32 = 320 bytes.
    qv_Model_ResizeStreams(prep, 1, 0, 1, 0, 1);
    EXPECT_TRUE(prep.positions[1].empty());
    EXPECT_TRUE(prep.boneIndex[0].empty());
    EXPECT_TRUE(prep.normals[2].empty());
    EXPECT_TRUE(prep.colours[0].empty());
    EXPECT_EQ(prep.positions[0].size(), 10u);
    EXPECT_EQ(prep.memoryBytes, 10 * (12 + 12 + 8));

    QV::Model* source = Quad();
    qv_Model_UpdateVertexBuffers(source, QV_MODEL_COMPILE_ALL);
    QV::Model* copy = qv_Model_Create(0, 0);
    ASSERT_EQ(qv_Model_CopyRenderData(copy, source, false), 0);
    ASSERT_NE(copy->prep, source->prep);
    EXPECT_EQ(copy->prep->model, copy);
    ASSERT_EQ(copy->prep->positions[0].size(), source->prep->positions[0].size());
    EXPECT_EQ(std::memcmp(copy->prep->positions[0].data(), source->prep->positions[0].data(), 12 * source->prep->positions[0].size()), 0);
    // The groups' back pointers must name the copy's own form; one still naming the source would
    // dangle once the source is released.
    EXPECT_EQ(copy->prep->material_groups[0].prep, copy->prep);
    EXPECT_EQ(qv_Model_Checksum(copy, true, true), qv_Model_Checksum(source, true, true));
    qvModelVertexWords v;
    // The whole vertex is read first, so that writing it back changes only x. The source staying
    // unchanged shows that the copy owns its streams.
    qv_Model_GetVertex(copy, 1, v);
    v.position.x = 42;
    qv_Model_SetVertex(copy, 1, v);
    EXPECT_EQ(copy->prep->positions[0][1].x, 42);
    EXPECT_NE(source->prep->positions[0][1].x, 42);
    copy->Release();
    source->Release();
}
