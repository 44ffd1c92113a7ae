// Model files: the writer's bytes against a layout computed here, write-read round trips in every
// coding (records plain and compact, streams as drawn), the reader's fixes of stored bounds, the loader's sharing by name and path, and
// damaged files, which must give the "Box" stand-in without reading past their end.
#include "engine/data/FileSystem.h"
#include "engine/render/Material.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/NameRegistry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unistd.h>

namespace {

// Each method appends to b and returns the object, so a layout reads as one chain in file order.
// The bytes are built without qvSceneWriter, so a mistake in the writer cannot hide in the
// expected image.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // Low byte first: u16(0x2345) appends 45 23. The 32-bit and float forms build on this one, so
    // the order is the same on any host.
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& v3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // A 32-bit length, the characters without a terminator, then zeros up to a multiple of four.
    // "Default" takes 4 + 7 + 1 = 12 bytes. The outer % 4 keeps a length such as 8 from gaining
    // four needless zeros.
    Bytes& name(const char* s)
    {
        const uint32_t n = uint32_t(std::strlen(s));
        u32(n);
        for (uint32_t i = 0; i < n; ++i) u8(uint8_t(s[i]));
        for (uint32_t i = 0; i < (4 - n % 4) % 4; ++i) u8(0);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// A header for a 0x602 body.
std::vector<uint8_t> File602(uint32_t flags, const Bytes& body, uint32_t hash = 0)
{
    Bytes f;
    // Sixteen header bytes: identifier, version, position hash, flags and body size. Tests that
    // leave the hash at 0 still get their model, so the reader does not hold the stored hash
    // against the positions.
    f.u16(0x2345).u16(0x602).u32(hash).u32(flags).u32(uint32_t(body.b.size())).raw(body.b);
    return f.b;
}

QV::Model* Read(const std::vector<uint8_t>& file, const char* path = "MODELS\\Test")
{
    // The error code is global and outlives a call, so it is cleared here; what a test sees
    // afterwards was set by this read. The 77 is a path key that must come back in pathKey.
    qv_SetLastError(0);
    return qv_Model_ReadMDL(path, file.data(), file.size(), 77);
}

bool IsBox(const QV::Model* m)
{
    if (!m || !m->name || std::strcmp(m->name, "Box") != 0 || !m->geometry || m->geometry->vertexCount != 8) return false;
    // Vertices 0 and 6 are taken as opposite corners, at -0.5 and +0.5.
    const qvV3& lo = m->geometry->vertices[0].position;
    const qvV3& hi = m->geometry->vertices[6].position;
    return lo.x == -0.5f && lo.z == -0.5f && hi.x == 0.5f && hi.y == 0.5f; // edge 1.0
}

// One triangle's compiled form, no source geometry: positions (1,2,3), (4,5,6), (7,8,10).
QV::Model* MakeCompiledTriangle()
{
    QV::Model* m = qv_Model_Create(0, 0);
    auto* prep = new qvModelData();
    prep->model = m;
    m->prep = prep;
    // The vertex count has to stand before the streams are sized, because qv_Model_ResizeStreams
    // is passed only the number of streams. The single normal stream means that this model has no
    // tangent or binormal.
    prep->vertexCount = 3;
    prep->vertexFormat = 0x4884; // one position, normal, colour and two texture sets
    qv_Model_ResizeStreams(*prep, 1, 0, 1, 1, 2);
    prep->material_groups.resize(1);
    qvModelGroup& g = prep->material_groups[0];
    g.prep = prep;
    // The middle of the box, (3 + 10) / 2 = 6.5 in z. The radius is half the diagonal: the square
    // root of 9 + 9 + 12.25 is 5.5, which a float holds exactly.
    g.centre = {4, 5, 6.5f};
    g.radius = 5.5f;
    g.boxMin = {1, 2, 3};
    g.boxMax = {7, 8, 10};
    g.tri_strip.vertexCount = 3;
    g.tri_strip.count = 3;
    g.tri_strip.indices = {0, 1, 2};
    prep->triangles.resize(1);
    prep->triangles[0].v[0] = 0;
    prep->triangles[0].v[1] = 1;
    prep->triangles[0].v[2] = 2;
    // The extra 1 in the last z gives (7,8,10). With (7,8,9) the three points would lie on one
    // line and the triangle would have no area. Colours and the first texture coordinate differ by
    // vertex, so swapped records show up.
    for (int i = 0; i < 3; ++i) {
        qvModelVertexWords w;
        w.position = {float(1 + 3 * i), float(2 + 3 * i), float(3 + 3 * i + (i == 2))};
        w.normal = {0, 0, 1};
        w.colour = int32_t(0xFF102030u + uint32_t(i));
        w.uv[0] = 0.5f * float(i);
        w.uv[3] = 1;
        qv_Model_SetVertex(m, i, w);
    }
    // With a single group the model's bounds are that group's bounds.
    m->radius = 5.5f;
    m->boxMin = {1, 2, 3};
    m->boxMax = {7, 8, 10};
    m->centre = {4, 5, 6.5f};
    return m;
}

// Models made or read in a test are mostly left unreleased there; freeing them all after each test
// keeps them out of the next one.
class MdlFile : public ::testing::Test {
protected:
    void TearDown() override { qv_Model_FreeAll(); }
};

TEST_F(MdlFile, OneTriangleFileMatchesTheLayoutByteForByte)
{
    QV::Model* m = MakeCompiledTriangle();
    qvSceneWriter out;
    ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true), 0);

    // The stamp is worked out again here from the position bits. Each vertex's three words are
    // XORed in, then the sum is rotated left by one, so the order of the vertices counts while the
    // order of x, y and z within one does not.
    uint32_t hash = 3;
    const float p[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    for (const auto& v : p) {
        hash ^= std::bit_cast<uint32_t>(v[0]) ^ std::bit_cast<uint32_t>(v[1]) ^ std::bit_cast<uint32_t>(v[2]);
        hash = std::rotl(hash, 1);
    }
    Bytes body;
    // Fifty-two bytes that open the body: three words, of which the third says that render data
    // follows, then radius, box minimum, box maximum and centre.
    body.u32(0).u32(0).u32(1).f32(5.5f).v3(1, 2, 3).v3(7, 8, 10).v3(4, 5, 6.5f);
    // Material count, the material's name, then its library name, here of length 0.
    body.u16(1).name("Default").u32(0);
    // A plain triangle record is two 16-bit fields followed by three absolute vertex indices.
    body.u32(1).u16(0).u16(0).u32(0).u32(1).u32(2);
    body.u32(3);
    // One plain vertex record is 44 bytes: position, normal, four texture floats (two sets) and
    // the colour last.
    for (int i = 0; i < 3; ++i)
        body.v3(p[i][0], p[i][1], p[i][2]).v3(0, 0, 1).f32(0.5f * float(i)).f32(0).f32(0).f32(1).u32(0xFF102030u + uint32_t(i));
    // The group count repeats the material count, and the reader refuses a file in which they
    // differ. Each group holds centre, radius and box, then a strip run and a list run.
    body.u16(1).v3(4, 5, 6.5f).f32(5.5f).v3(1, 2, 3).v3(7, 8, 10);
    // A run is first vertex, vertex count and index count, then the indices as 32-bit words,
    // though memory holds them in 16 bits. An empty run still writes its three counts.
    body.u32(0).u32(3).u32(3).u32(0).u32(1).u32(2); // the strip
    body.u32(0).u32(0).u32(0);                      // no list
    // The body comes to 304 bytes and the file to 320. Comparing whole images also catches stray
    // bytes at the end.
    EXPECT_EQ(out.bytes, File602(0, body, hash));
    // Writing has a side effect on the model: it leaves the new hash in fileStamp.
    EXPECT_EQ(m->fileStamp, hash);
    // the body size is the file size less the 16 header bytes
    EXPECT_EQ(out.bytes[12] | out.bytes[13] << 8, int(out.bytes.size()) - 16);

    QV::Model* back = Read(out.bytes);
    ASSERT_TRUE(back && back->prep);
    EXPECT_STREQ(back->name, "Test");
    EXPECT_EQ(back->fileStamp, hash);
    EXPECT_EQ(back->pathKey, 77u);
    ASSERT_EQ(back->prep->triangleCount(), 1);
    EXPECT_EQ(back->prep->triangles[0].v[2], 2);
    qvModelVertexWords w;
    qv_Model_GetVertex(back, 2, w);
    EXPECT_EQ(w.position.z, 10.0f);
    EXPECT_EQ(uint32_t(w.colour), 0xFF102032u);
    EXPECT_EQ(w.uv[0], 1.0f);
    EXPECT_EQ(back->prep->material_groups[0].tri_strip.indices, (std::vector<uint16_t>{0, 1, 2}));
}

// Writes and reads back a compiled cube in both codings.
TEST_F(MdlFile, RoundTripKeepsBoundsGroupsTrianglesAndVertices)
{
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "plain");
        QV::Model* m = qv_FormMesh_Cube("Crate", 2.0f);
        ASSERT_TRUE(m && m->prep);
        // This bit picks the quantised coding when writing, and the reader sets it again on the
        // model it builds.
        if (compact) m->flags2 |= 0x01;
        qvSceneWriter out;
        ASSERT_EQ(qv_Model_WriteMDL(out, m, true, true), 0);
        QV::Model* back = Read(out.bytes, "MODELS\\Crate");
        ASSERT_TRUE(back && back->prep) << qv_GetLastError();
        EXPECT_EQ(back->geometry, nullptr); // never read from 0x509 on
        // Bounds are stored as floats in both codings, so they must match exactly even in the
        // compact pass.
        EXPECT_EQ(back->radius, m->radius);
        EXPECT_EQ(back->boxMin.x, m->boxMin.x);
        EXPECT_EQ(back->boxMax.y, m->boxMax.y);
        EXPECT_EQ(back->flags2 & 0x01, compact ? 0x01 : 0);
        ASSERT_EQ(back->prep->groupCount(), m->prep->groupCount());
        // Indices and first vertices are whole numbers, which neither coding may round.
        for (int g = 0; g < m->prep->groupCount(); ++g) {
            const auto& a = m->prep->material_groups[size_t(g)];
            const auto& b = back->prep->material_groups[size_t(g)];
            EXPECT_EQ(a.tri_strip.indices, b.tri_strip.indices);
            EXPECT_EQ(a.tri_list.indices, b.tri_list.indices);
            EXPECT_EQ(a.tri_list.firstVertex, b.tri_list.firstVertex);
            EXPECT_EQ(a.radius, b.radius);
        }
        ASSERT_EQ(back->prep->triangleCount(), m->prep->triangleCount());
        for (int t = 0; t < m->prep->triangleCount(); ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(back->prep->triangles[size_t(t)].v[k], m->prep->triangles[size_t(t)].v[k]);
        ASSERT_EQ(back->prep->vertexCount, m->prep->vertexCount);
        // a quantisation step of the position range (2) and of the texture range
        const float posTol = compact ? 2.0f / 65534 * 0.5f + 1e-6f : 0, uvTol = compact ? 1e-4f : 0;
        // A zero tolerance makes EXPECT_NEAR demand equality in the plain pass. In the compact
        // pass a position may be off by half a step, 2 / 65534 / 2 or about 0.000015, plus a
        // little float error. A normal component has one byte for -1 to 1, a step of about 0.008,
        // so 0.02 is ample.
        for (int v = 0; v < m->prep->vertexCount; ++v) {
            qvModelVertexWords a, b;
            qv_Model_GetVertex(m, v, a);
            qv_Model_GetVertex(back, v, b);
            EXPECT_NEAR(a.position.x, b.position.x, posTol);
            EXPECT_NEAR(a.position.z, b.position.z, posTol);
            EXPECT_NEAR(a.normal.y, b.normal.y, compact ? 0.02f : 0);
            EXPECT_NEAR(a.uv[1], b.uv[1], uvTol);
            EXPECT_EQ(a.colour, b.colour);
        }
    }
}

TEST_F(MdlFile, MaterialAndLibraryNamesAreWrittenPerGroup)
{
    QV::Model* m = MakeCompiledTriangle();
    auto* table = new QV::Material("Tabletop");
    // The pointer is put in directly, without taking a reference, so the group must let go of it
    // before the test releases the material.
    m->prep->material_groups[0].material = table;
    qv_Model_SetMaterialLibraryName(table, "Materials\\Wood");
    qvSceneWriter out;
    ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true), 0);
    // The trailing 1 is the triangle count; including it proves that nothing stands between the
    // library name and the triangles.
    Bytes names;
    names.u16(1).name("Tabletop").name("Materials\\Wood").u32(1);
    const auto at = std::search(out.bytes.begin(), out.bytes.end(), names.b.begin(), names.b.end());
    // Sixteen header bytes and the 52 that open the body. Were the pattern absent, the search
    // would give the file's size and the comparison would fail.
    EXPECT_EQ(at - out.bytes.begin(), 16 + 52);
    // No such material file: the group draws without material, the read goes on.
    QV::Model* back = Read(out.bytes);
    ASSERT_TRUE(back && back->prep);
    EXPECT_EQ(back->prep->material_groups[0].material, nullptr);
    // Cleared before Release below, since the fixture frees this model later and must not find a
    // pointer to a material that is gone.
    m->prep->material_groups[0].material = nullptr;
    qv_Model_SetMaterialLibraryName(table, "");
    table->Release();
}

// A body with render data: one triangle over three vertices, one group, the given bounds.
Bytes Body(float radius, qvV3 lo, qvV3 hi, const char* material = "Default", bool compact = false)
{
    Bytes b;
    // The centre 99, 99, 99 is wrong on purpose: a reader that took the stored centre over would
    // show it at once.
    b.u32(0).u32(0).u32(1).f32(radius).v3(lo.x, lo.y, lo.z).v3(hi.x, hi.y, hi.z).v3(99, 99, 99);
    b.u16(1).name(material).u32(0);
    b.u32(1);
    // The codings differ in order as well as in size. Compact puts the three index steps first, 0,
    // +1, +1 for vertices 0, 1, 2, and the 16-bit fields after them; plain has the 16-bit fields
    // first and absolute indices.
    if (compact) b.u32(0).u32(1).u32(1).u16(0).u16(0);
    else b.u16(0).u16(0).u32(0).u32(1).u32(2);
    b.u32(3);
    if (compact) {
        // Compact vertices are preceded by the ranges they are scaled to: position minimum and
        // maximum, then texture minimum and maximum. Each record is then 21 bytes in place of 44:
        // three 16-bit positions, three normal bytes, four 16-bit texture values and the colour.
        b.v3(0, 0, 0).v3(1, 1, 1).f32(0).f32(1);
        for (int i = 0; i < 3; ++i) b.u16(0).u16(0).u16(0).u8(128).u8(128).u8(255).u16(0).u16(0).u16(0).u16(0).u32(0);
    } else {
        for (int i = 0; i < 3; ++i) b.v3(float(i), 0, 0).v3(0, 0, 1).f32(0).f32(0).f32(0).f32(0).u32(0);
    }
    b.u16(1).v3(0, 0, 0).f32(1).v3(0, 0, 0).v3(1, 1, 1);
    // An empty strip, then a list of three vertices from vertex 0 with three indices.
    b.u32(0).u32(0).u32(0).u32(0).u32(3).u32(3).u32(0).u32(1).u32(2);
    return b;
}

TEST_F(MdlFile, StoredBoundsAreCheckedAndTheCentreRecomputed)
{
    testing::internal::CaptureStdout();
    // Only y is upside down, 4 to 2. The reader swaps the pair and prints one line naming the axis
    // and the path. The centre then comes from the repaired box, (2 + 4) / 2 = 3, and not from the
    // stored 99.
    QV::Model* m = Read(File602(0, Body(1, {-1, 4, -3}, {1, 2, 3})), "MODELS\\Bent");
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m && m->prep);
    EXPECT_EQ(printed, "model has invalid Y bounding box, auto fixing! MODELS\\Bent\n");
    EXPECT_EQ(m->boxMin.y, 2.0f);
    EXPECT_EQ(m->boxMax.y, 4.0f);
    EXPECT_EQ(m->centre.x, 0.0f);
    EXPECT_EQ(m->centre.y, 3.0f);
    EXPECT_EQ(m->centre.z, 0.0f);

    // For a box of edge 3 the 0x02 bit of flags2 is set at radius 10 and clear at 9, with header
    // flag 0x80 or without it. A NaN radius is refused, so the last row looks at the Box, which
    // has render data too and the bit clear.
    struct Case {
        float radius;
        uint32_t flags;
        uint8_t wide;
    } cases[] = {{10, 0, 0x02}, {10, 0x80, 0x02}, {9, 0x80, 0}, {9, 0, 0}, {NAN, 0, 0}};
    for (const Case& c : cases) {
        QV::Model* r = Read(File602(c.flags, Body(c.radius, {0, 0, 0}, {3, 3, 3})));
        ASSERT_TRUE(r && r->prep);
        EXPECT_EQ(r->flags2 & 0x02, c.wide) << c.radius << " " << c.flags;
    }
}

TEST_F(MdlFile, DefaultInAnyCaseLeavesTheGroupWithoutMaterial)
{
    for (const char* name : {"Default", "DEFAULT", "default", "dEfAuLt"}) {
        QV::Model* m = Read(File602(0, Body(1, {0, 0, 0}, {1, 1, 1}, name)));
        ASSERT_TRUE(m && m->prep && !IsBox(m)) << name;
        EXPECT_EQ(m->prep->material_groups[0].material, nullptr);
        EXPECT_EQ(m->prep->triangleCount(), 1);
    }
}

TEST_F(MdlFile, CompactTrianglesAreRunningSumsAndPositionsQuantised)
{
    Bytes b;
    b.u32(0).u32(0).u32(1).f32(1).v3(0, 0, 0).v3(1, 1, 1).v3(0, 0, 0);
    b.u16(1).name("Default").u32(0);
    // The first number is the triangle count. The sum runs on from one triangle to the next: 5,
    // +1, +1 gives 5, 6, 7, then 0, +1, +1 gives 7, 8, 9. The 16-bit fields of both triangles
    // follow after all the steps.
    b.u32(2).u32(5).u32(1).u32(1).u32(0).u32(1).u32(1).u16(0).u16(0).u16(0).u16(0x20);
    // Ten vertices over x -2 to 2, y fixed at 10 and z 0 to 4, with texture coordinates from 0 to
    // 0.5.
    b.u32(10).v3(-2, 10, 0).v3(2, 10, 4).f32(0).f32(0.5f);
    for (int i = 0; i < 10; ++i) {
        // Vertex 0 sits at the low end of each range and the others at the top code, 65534, so
        // both ends of the scale are checked.
        const uint16_t q = i == 0 ? 0 : 65534;
        b.u16(q).u16(q).u16(q).u8(128).u8(128).u8(255).u16(q).u16(0).u16(0).u16(0).u32(0);
    }
    b.u16(1).v3(0, 0, 0).f32(1).v3(0, 0, 0).v3(1, 1, 1);
    // The list starts at vertex 5, and its indices count from there: 0 1 2, 2 3 4 stand for
    // vertices 5 6 7, 7 8 9, the same triangles as above.
    b.u32(0).u32(0).u32(0).u32(5).u32(5).u32(6).u32(0).u32(1).u32(2).u32(2).u32(3).u32(4);
    // Header flag 0x40 marks the compact coding; without it these bytes would be taken for plain
    // records.
    QV::Model* m = Read(File602(0x40, b));
    ASSERT_TRUE(m && m->prep && !IsBox(m)) << qv_GetLastError();
    const auto& t = m->prep->triangles;
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].v[0], 5);
    EXPECT_EQ(t[0].v[1], 6);
    EXPECT_EQ(t[0].v[2], 7);
    EXPECT_EQ(t[1].v[0], 7);
    EXPECT_EQ(t[1].v[1], 8);
    EXPECT_EQ(t[1].v[2], 9);
    EXPECT_EQ(t[1].faceFlags, 0x20);
    qvModelVertexWords first, last;
    qv_Model_GetVertex(m, 0, first);
    qv_Model_GetVertex(m, 9, last);
    EXPECT_EQ(first.position.x, -2.0f);
    EXPECT_EQ(first.position.y, 10.0f);
    EXPECT_EQ(first.uv[0], 0.0f);
    // A value decodes as minimum + range * step * code, worked in double and rounded to float once
    // at the end. The step is very close to 1 / 65534, so the top code gives -2 + 4 = 2. The
    // expected values repeat this arithmetic because another order of rounding could differ in the
    // last bit.
    EXPECT_EQ(last.position.x, float(-2.0 + 4.0 * 1.5259254723787308e-05 * 65534));
    EXPECT_EQ(last.position.y, 10.0f); // a zero range decodes to its minimum
    EXPECT_EQ(last.position.z, float(4.0 * 1.5259254723787308e-05 * 65534));
    EXPECT_EQ(last.uv[0], float(0.5 * 1.5259254723787308e-05 * 65534));
}

// Two outcomes are kept apart: a header that is no model file's, or one with an empty body, gives
// null, while a recognised file that yields no model gives the Box.
TEST_F(MdlFile, FilesWithoutAModelGiveTheBoxOrNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool box;
        int error;
    };
    Bytes noRender;
    // With the third word 0 there is no render data, and the bounds are left out too; the material
    // count follows directly. This is no error, so the code stays 0.
    noRender.u32(0).u32(0).u32(0).u16(0);
    Bytes zeroBody;
    zeroBody.u16(0x2345).u16(0x602).u32(0).u32(0).u32(0);
    Bytes badId;
    badId.u16(0x2346).u16(0x602).u32(0).u32(0).u32(4).u32(0);
    Bytes unknown;
    // 0x602 and 0x603 are read; 0x604 is the first number past them and has an error code of its
    // own, 59.
    unknown.u16(0x2345).u16(0x604).u32(0).u32(0).u32(4).u32(0);
    const Case cases[] = {
        {"no render data, no geometry", File602(0, noRender), true, 0},
        {"body size 0", zeroBody.b, false, 30},
        {"identifier", badId.b, false, 30},
        {"unknown version", unknown.b, true, 59},
    };
    for (const Case& c : cases) {
        QV::Model* m = Read(c.file);
        EXPECT_EQ(IsBox(m), c.box) << c.what;
        if (!c.box) {
            EXPECT_EQ(m, nullptr) << c.what;
        }
        EXPECT_EQ(qv_GetLastError(), c.error) << c.what;
    }
}

// ---- a compact skinned file, and damaged copies of it ----------------------------------------

struct SkinnedFile {
    uint16_t bones = 3, maxInfluences = 4, root = 0;
    // For each bone its parent, first child and next sibling, 255 for none. Bone 0 has child 2,
    // whose sibling is 1, so both others hang from the root.
    uint8_t links[3][3] = {{255, 2, 255}, {0, 255, 255}, {0, 255, 1}};
    uint16_t groupCount = 1;
    // Added to the running sum after 0 and 1, so 1 gives vertex 2. A 2 gives index 3, past the
    // three vertices, and -5 gives -4.
    int32_t thirdIndexDelta = 1;
    // Where vertex 2's five influences begin. From 3 they end at 8, the total; from 4 they would
    // end at 9.
    uint32_t firstOfLast = 3;
    // Bone of the eighth and last influence, the fifth of vertex 2.
    uint16_t lastBone = 2;

    std::vector<uint8_t> Build() const
    {
        Bytes b;
        b.u32(0).u32(0).u32(1).f32(2).v3(0, 0, 0).v3(2, 2, 2).v3(1, 1, 1);
        b.u16(1).name("Default").u32(0);
        b.u32(1).u32(0).u32(1).u32(uint32_t(thirdIndexDelta)).u16(0).u16(0);
        b.u32(3).v3(0, 0, 0).v3(2, 2, 2).f32(0).f32(1);
        for (int i = 0; i < 3; ++i)
            b.u16(uint16_t(i * 30000)).u16(0).u16(0).u8(128).u8(255).u8(128).u16(0).u16(0).u16(0).u16(0).u32(0xFFFFFFFF);
        // The file always lists one material and one group's data, so any other groupCount
        // contradicts the material count.
        b.u16(groupCount).v3(1, 1, 1).f32(2).v3(0, 0, 0).v3(2, 2, 2);
        b.u32(0).u32(0).u32(0).u32(0).u32(3).u32(3).u32(0).u32(1).u32(2);
        // The skin section starts with bone count, most influences per vertex and root bone.
        b.u16(bones).u16(maxInfluences).u16(root);
        const char* names[3] = {"Root", "Arm", "Hand"};
        // Bone names end in a zero byte, without a length or padding, unlike material names. At
        // most three bones are written, so a larger count promises data that the file does not
        // hold.
        for (int i = 0; i < bones && i < 3; ++i) {
            for (const char* c = names[i]; *c; ++c) b.u8(uint8_t(*c));
            b.u8(0);
        }
        for (int i = 0; i < bones && i < 3; ++i) b.v3(-1, -1, -1).v3(1, 1, 1).v3(0, float(i), 0).u8(links[i][0]).u8(links[i][1]).u8(links[i][2]);
        // Eight words a bone: a rotation with no turn, a translation of i along y and a zero. This
        // is what puts bone 2's y at bindPose[8 * 2 + 5].
        for (int i = 0; i < bones && i < 3; ++i) b.f32(0).f32(0).f32(0).f32(1).v3(0, float(i), 0).u32(0);
        // vertex 0: one influence; 1: two; 2: five (more than the blend bytes hold)
        b.u16(1).u16(0).u32(0).u16(2).u16(0).u32(1).u16(5).u16(0).u32(firstOfLast);
        // Total influences, 1 + 2 + 5. The bones and then the weights follow as two separate
        // arrays of this length.
        b.u32(8);
        for (uint16_t bone : {uint16_t(0), uint16_t(0), uint16_t(1), uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(1), lastBone}) b.u16(bone);
        for (float w : {1.0f, 0.25f, 0.75f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}) b.f32(w);
        // Flag 0x40 is the compact coding and 0x20 goes with the skin section.
        return File602(0x60, b);
    }
};

TEST_F(MdlFile, SkinSectionFillsTheSkinRefreshesBlendBytesAndRegistersBoneNames)
{
    QV::Model* m = Read(SkinnedFile{}.Build());
    ASSERT_TRUE(m && m->prep && m->prep->skin) << qv_GetLastError();
    const qvModelSkin& skin = *m->prep->skin;
    EXPECT_EQ(skin.boneCount, 3);
    EXPECT_STREQ(skin.BoneName(2), "Hand");
    // The first three bytes of a record are the links from the file: parent, child and sibling.
    EXPECT_EQ(skin.BoneRecord(1)[0], 0);
    EXPECT_EQ(skin.BoneRecord(0)[1], 2);
    EXPECT_EQ(skin.BoneRecord(2)[2], 1);
    EXPECT_EQ(skin.BoneRecord(2)[3], 0xFF);
    EXPECT_EQ(skin.vertexInfluences[2].count, 5);
    EXPECT_EQ(skin.bindPose[8 * 2 + 5], 2.0f);
    ASSERT_GE(skin.boneNameSet, 0);
    EXPECT_STREQ(qv_NameSet_RowName(skin.boneNameSet, 1), "Arm");
    EXPECT_EQ(qv_NameSet_Extra(skin.boneNameSet, 2), 0);
    // blend bytes: bones doubled, weights in 255ths summing to 255
    const qvModelData& p = *m->prep;
    // Streams are indexed by influence slot first and vertex second, so [1][1] is the second
    // influence of vertex 1: bone 1, doubled to 2.
    ASSERT_FALSE(p.boneIndex[3].empty());
    EXPECT_EQ(p.boneIndex[1][1], 2);
    // 0.25 * 255 is 63.75 and rounds to 64; 0.75 * 255 is 191.25 and becomes 191. Together they
    // make 255.
    EXPECT_EQ(p.boneWeight[0][1], 64);
    EXPECT_EQ(p.boneWeight[1][1], 191);
    EXPECT_EQ(p.boneIndex[2][2], 4);
    EXPECT_EQ(p.boneIndex[3][2], 2); // the fifth influence has no byte
    EXPECT_EQ(p.boneWeight[0][0], 255);

    // and the writer gives the same section back
    qvSceneWriter out;
    // The source flag is set before the write, and the model read back from those bytes must then
    // carry a skin.
    m->flags |= QV_MODEL_SKIN_SOURCE;
    ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true), 0);
    QV::Model* again = Read(out.bytes);
    ASSERT_TRUE(again && again->prep && again->prep->skin);
    EXPECT_EQ(again->prep->skin->influenceWeight, skin.influenceWeight);
    EXPECT_EQ(again->prep->skin->hierarchy, skin.hierarchy);
}

TEST_F(MdlFile, DamagedFilesGiveTheBoxWithError30)
{
    const std::vector<uint8_t> whole = SkinnedFile{}.Build();
    // Without this check a mistake in Build would pass unseen, as the loop below expects the Box
    // at each length anyway.
    ASSERT_FALSE(IsBox(Read(whole)));
    // The cuts start once identifier and version are whole and go up to one byte short of the end,
    // so each field and each boundary between fields is cut at least once.
    for (size_t cut = 4; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        QV::Model* m = Read(part);
        ASSERT_TRUE(IsBox(m)) << "cut at " << cut;
        ASSERT_EQ(qv_GetLastError(), 30) << "cut at " << cut;
        // A Box comes back for each cut; releasing it here keeps hundreds of them from piling up
        // until the fixture frees the rest.
        m->Release();
    }
    struct Case {
        const char* what;
        SkinnedFile file;
    };
    std::vector<Case> cases;
    // Starts from a fresh valid file each time, so the changes do not add up from case to case.
    auto add = [&](const char* what, auto change) {
        SkinnedFile f;
        change(f);
        cases.push_back({what, f});
    };
    add("triangle index past the vertices", [](SkinnedFile& f) { f.thirdIndexDelta = 2; });
    add("negative triangle index", [](SkinnedFile& f) { f.thirdIndexDelta = -5; });
    add("group count against material count", [](SkinnedFile& f) { f.groupCount = 2; });
    add("parent byte past the bones", [](SkinnedFile& f) { f.links[1][0] = 3; });
    add("sibling byte past the bones", [](SkinnedFile& f) { f.links[2][2] = 7; });
    add("root past the bones", [](SkinnedFile& f) { f.root = 3; });
    add("influence run past the influences", [](SkinnedFile& f) { f.firstOfLast = 4; });
    add("influence bone past the bones", [](SkinnedFile& f) { f.lastBone = 3; });
    // Ninety is the most the reader takes. The file built for this case still holds the data of
    // three bones.
    add("more than 90 bones", [](SkinnedFile& f) { f.bones = 91; });
    add("influence count above four", [](SkinnedFile& f) { f.maxInfluences = 5; });
    for (const Case& c : cases) {
        QV::Model* m = Read(c.file.Build());
        EXPECT_TRUE(IsBox(m)) << c.what;
        EXPECT_EQ(qv_GetLastError(), 30) << c.what;
    }
    // counts and lengths past the end
    Bytes huge;
    // A name length close to 2^32. The name would start at byte 74, and 74 + 0xFFFFFFF0 is 58 in
    // 32 bits, so a check that adds in 32 bits would find it inside the file.
    huge.u32(0).u32(0).u32(1).f32(1).v3(0, 0, 0).v3(1, 1, 1).v3(0, 0, 0).u16(1).u32(0xFFFFFFF0);
    Bytes manyTriangles;
    // Four times 0x40000000 is 2^32, which is 0 in 32 bits, so a size worked out from this count
    // must be formed in a wider type or tested by division.
    manyTriangles.u32(0).u32(0).u32(1).f32(1).v3(0, 0, 0).v3(1, 1, 1).v3(0, 0, 0).u16(1).name("Default").u32(0).u32(0x40000000);
    for (const Bytes* b : {&huge, &manyTriangles}) {
        EXPECT_TRUE(IsBox(Read(File602(0x40, *b))));
        EXPECT_EQ(qv_GetLastError(), 30);
    }
}

// Where two compiled forms differ, bit for bit ("" when they do not): format, counts, every
// stream, the triangles and the groups' runs.
std::string FirstDifference(const qvModelData& a, const qvModelData& b)
{
    // Sizes first, so memcmp never runs past the shorter array, and empty arrays never reach it.
    // Comparing bytes is stricter than comparing floats: 0 and -0 differ, while equal NaN bits
    // match.
    const auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    if (a.vertexFormat != b.vertexFormat) return "vertex format";
    if (a.vertexCount != b.vertexCount) return "vertex count";
    if (a.memoryBytes != b.memoryBytes) return "memory bytes";
    for (int k = 0; k < 3; ++k) {
        if (!same(a.positions[k], b.positions[k])) return "positions " + std::to_string(k);
        if (!same(a.normals[k], b.normals[k])) return "normals " + std::to_string(k);
        if (!same(a.colours[k], b.colours[k])) return "colours " + std::to_string(k);
        if (!same(a.texCoords[k], b.texCoords[k])) return "texture set " + std::to_string(k);
    }
    for (int k = 0; k < 4; ++k)
        if (!same(a.boneIndex[k], b.boneIndex[k]) || !same(a.boneWeight[k], b.boneWeight[k])) return "blend bytes";
    if (!same(a.triangles, b.triangles)) return "triangles";
    if (a.groupCount() != b.groupCount()) return "group count";
    for (size_t g = 0; g < a.material_groups.size(); ++g) {
        const qvModelGroup &x = a.material_groups[g], &y = b.material_groups[g];
        // A pointer to member lets one test serve the strip and the list. Run counts and indices
        // are compared in full; of the group's bounds only radius, box maximum z and centre x are
        // looked at.
        for (auto run : {&qvModelGroup::tri_strip, &qvModelGroup::tri_list})
            if ((x.*run).indices != (y.*run).indices || (x.*run).firstVertex != (y.*run).firstVertex ||
                (x.*run).vertexCount != (y.*run).vertexCount || (x.*run).count != (y.*run).count)
                return "group " + std::to_string(g) + " runs";
        if (x.radius != y.radius || x.boxMax.z != y.boxMax.z || x.centre.x != y.centre.x) return "group bounds";
    }
    return {};
}

std::vector<uint8_t> Written(QV::Model* m, qvMdlLayout layout)
{
    qvSceneWriter out;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and will not
    // compile in a function that has one. After a failure the caller still gets whatever bytes
    // were written.
    EXPECT_EQ(qv_Model_WriteMDL(out, m, false, true, layout), 0);
    return out.bytes;
}

// A file laid out as drawn reads into the very compiled form the record file gives (the tangent
// frame the records' read computes is the one the drawn file carries, whether or not the model
// written had its frame filled), from an aligned image or not.
TEST_F(MdlFile, DrawnFileGivesTheCompiledFormOfTheRecordFileBitForBit)
{
    struct Case {
        const char* what;
        std::function<QV::Model*()> make;
    } cases[] = {
        {"a cube (its frame streams never filled)", [] { return qv_FormMesh_Cube("Crate", 2.0f); }},
        {"one triangle without frame streams", [] { return MakeCompiledTriangle(); }},
        {"a skinned file's model", [] {
             QV::Model* m = Read(SkinnedFile{}.Build());
             m->flags |= QV_MODEL_SKIN_SOURCE;
             // Left set, the bit would send the record file through the quantiser while the drawn
             // file holds the floats, and the two could not agree bit for bit.
             m->flags2 &= uint8_t(~0x01); // its records plain, not quantised
             return m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV::Model* m = c.make();
        ASSERT_TRUE(m && m->prep);
        // One model is written in both layouts, so any difference after reading comes from the
        // layout and not from the source.
        const std::vector<uint8_t> records = Written(m, qvMdlLayout::Records), drawn = Written(m, qvMdlLayout::AsDrawn);
        // Drawn files carry version 0x603, the record files 0x602.
        EXPECT_EQ(drawn[2] | drawn[3] << 8, 0x603);
        QV::Model* fromRecords = Read(records, "MODELS\\Records");
        QV::Model* fromDrawn = Read(drawn, "MODELS\\Drawn");
        ASSERT_TRUE(fromRecords && fromRecords->prep && !IsBox(fromRecords));
        ASSERT_TRUE(fromDrawn && fromDrawn->prep && !IsBox(fromDrawn)) << qv_GetLastError();
        EXPECT_EQ(FirstDifference(*fromRecords->prep, *fromDrawn->prep), "");
        // Bits 7 and 8 of the format count the normal streams. The triangle is made with 0x4884,
        // which gives 1 there; after either read it is 3, since normal, tangent and binormal are
        // all filled.
        EXPECT_EQ(((fromDrawn->prep->vertexFormat >> 7) & 3), 3u); // the default format's tangent frame
        EXPECT_EQ(fromDrawn->fileStamp, fromRecords->fileStamp);
        EXPECT_EQ(fromDrawn->radius, fromRecords->radius);
        EXPECT_EQ(fromDrawn->flags2, fromRecords->flags2);
        EXPECT_EQ(bool(fromDrawn->prep->skin), bool(fromRecords->prep->skin));
        if (fromDrawn->prep->skin) {
            EXPECT_EQ(fromDrawn->prep->skin->influenceWeight, fromRecords->prep->skin->influenceWeight);
        }
        // The same bytes one place off their alignment.
        std::vector<uint8_t> shifted(drawn.size() + 1);
        // The image starts at an odd address, so streams aligned in the file are not aligned in
        // memory. The reader must give the same result here without relying on the padding.
        std::memcpy(shifted.data() + 1, drawn.data(), drawn.size());
        QV::Model* fromShifted = qv_Model_ReadMDL("MODELS\\Shifted", shifted.data() + 1, drawn.size(), 77);
        ASSERT_TRUE(fromShifted && fromShifted->prep && !IsBox(fromShifted));
        EXPECT_EQ(FirstDifference(*fromRecords->prep, *fromShifted->prep), "");
        // Written again from either read, the file is the same.
        EXPECT_EQ(Written(fromDrawn, qvMdlLayout::AsDrawn), Written(fromRecords, qvMdlLayout::AsDrawn));
    }
}

// A drawn file cut anywhere, or with its stream counts or its counts past its end, gives the Box
// with error 30.
TEST_F(MdlFile, DamagedDrawnFilesGiveTheBoxWithError30)
{
    QV::Model* m = Read(SkinnedFile{}.Build());
    ASSERT_TRUE(m && m->prep);
    // Set so that the drawn file carries the skin section too, and the cuts below run through it.
    m->flags |= QV_MODEL_SKIN_SOURCE;
    const std::vector<uint8_t> whole = Written(m, qvMdlLayout::AsDrawn);
    ASSERT_FALSE(IsBox(Read(whole)));
    for (size_t cut = 4; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        QV::Model* back = Read(part);
        ASSERT_TRUE(IsBox(back)) << "cut at " << cut;
        ASSERT_EQ(qv_GetLastError(), 30) << "cut at " << cut;
        back->Release();
    }
    // The drawn section follows the one material name ("Default") of this file.
    const size_t at = 16 + 12 + 40 + 2 + 12 + 4;
    ASSERT_EQ(whole[at] | whole[at + 1] << 8, 3); // the vertex count
    ASSERT_EQ(whole[at + 8], 1);                  // one position stream, three normal streams
    ASSERT_EQ(whole[at + 9], 3);
    // Byte at + 12 holds how many padding bytes come before the streams. Three vertices take 36
    // bytes in a position or normal stream, so the tangents come after one position and one normal
    // stream, with the binormals behind them.
    const size_t streams = at + 13 + whole[at + 12], tangents = streams + 2 * 36, binormals = tangents + 36;
    const size_t triangles = binormals + 36 + 3 * 4 + 2 * 3 * 8; // past the colour and two texture streams
    const auto f32 = [](float f) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &f, 4);
        return b;
    };
    // Low byte first, matching the file.
    const auto u32 = [](uint32_t w) { return std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; };
    // Each case overwrites a few bytes of the good file at a fixed place. For example tangents +
    // 12 + 4 is vertex 1's y. In the last case the run starts at 2147483638 and has 2147483640
    // vertices; the end, 4294967278, would be -18 as a signed 32-bit number and so look smaller
    // than the vertex count.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* said;
    } cases[] = {
        {"no position stream", at + 8, {0}, "vertex streams 0 positions"},
        {"four normal streams", at + 9, {4}, "vertex streams 1 positions, 4 normals"},
        {"vertices past the end", at, {0xFF, 0xFF, 0xFF, 0x0F}, "268435455 vertices past the file's end"},
        {"vertex count above the largest", at, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295 vertices past the file's end"},
        {"triangles past the end", at + 4, {0x00, 0x00, 0x00, 0x40}, "1073741824 triangles past the file's end"},
        {"a padding wider than the alignment", at + 12, {16}, "vertex stream padding of 16 bytes"},
        {"a NaN tangent", tangents + 12 + 4, f32(std::numeric_limits<float>::quiet_NaN()), "vertex 1 tangent not a number"},
        {"a binormal far past unit length", binormals + 24, f32(-40.0f), "vertex 2 binormal out of range"},
        {"an infinite texture coordinate", binormals + 36 + 12 + 8, f32(std::numeric_limits<float>::infinity()), "vertex 1 texture coordinate not a number"},
        {"a triangle index past the vertices", triangles + 8, u32(3), "triangle 0 vertex index 3 (3 vertices)"},
        {"a triangle's group past the groups", triangles + 12, {1, 0}, "triangle 0 material group 1 (1 groups)"},
        {"a list index past its run", triangles + 16 + 2 + 40 + 12 + 12 + 2, {9, 0}, "index 9 of a run of 3 vertices"}, // no strip
        {"a run whose end is past the largest count", triangles + 16 + 2 + 40 + 12, {0xF6, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0x7F}, "index run of vertices 2147483638 to 4294967278 (3 vertices)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that only one field is damaged at a time. The patch never
        // changes the file's length.
        std::vector<uint8_t> file = whole;
        std::memcpy(file.data() + c.offset, c.bytes.data(), c.bytes.size());
        ::testing::internal::CaptureStderr();
        QV::Model* back = Read(file, "MODELS\\Broken");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(IsBox(back));
        EXPECT_EQ(qv_GetLastError(), 30);
        // Searched for and not compared whole, so other text on standard error does not fail the
        // test. The path and the field must both be named.
        EXPECT_NE(said.find(std::string("model MODELS\\Broken refused: ") + c.said), std::string::npos) << said;
    }
}

// A file whose values are no numbers, or whose indices point past its vertices, gives the Box
// with error 30 and one line on standard error naming the file and the field, in either layout.
TEST_F(MdlFile, NonFiniteValuesAndIndicesPastTheVerticesAreRefusedByName)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The damage is done to the model and then written, so one table serves both layouts without
    // byte offsets. Texture coordinates lie in pairs: [2] is vertex 1's first value and [5] is
    // vertex 2's second. Infinity is reported as "not a number" too; finite values that are too
    // large are "out of range".
    struct Case {
        const char* what;
        std::function<void(QV::Model*)> change;
        const char* said;
    } cases[] = {
        {"a NaN position", [&](QV::Model* m) { m->prep->positions[0][1].y = nan; }, "vertex 1 position not a number"},
        {"an infinite position", [&](QV::Model* m) { m->prep->positions[0][2].x = -inf; }, "vertex 2 position not a number"},
        {"a NaN normal", [&](QV::Model* m) { m->prep->normals[0][0].z = nan; }, "vertex 0 normal not a number"},
        {"a NaN texture coordinate", [&](QV::Model* m) { m->prep->texCoords[0][2] = nan; }, "vertex 1 texture coordinate not a number"},
        {"a position past the coordinate limit", [&](QV::Model* m) { m->prep->positions[0][1].x = 2e5f; }, "vertex 1 position out of range"},
        {"a normal far past unit length", [&](QV::Model* m) { m->prep->normals[0][0].z = -20.0f; }, "vertex 0 normal out of range"},
        {"a texture coordinate past a million repeats", [&](QV::Model* m) { m->prep->texCoords[0][5] = 2e6f; }, "vertex 2 texture coordinate out of range"},
        {"a NaN radius", [&](QV::Model* m) { m->radius = nan; }, "radius or bounding box not a number"},
        {"an infinite box", [&](QV::Model* m) { m->boxMax.z = inf; }, "radius or bounding box not a number"},
        {"a NaN group centre", [&](QV::Model* m) { m->prep->material_groups[0].centre.x = nan; }, "material group 0 centre, radius or box not a number"},
        {"a triangle index past the vertices", [&](QV::Model* m) { m->prep->triangles[0].v[2] = 3; }, "triangle 0 vertex index 3 (3 vertices)"},
        {"a negative triangle index", [&](QV::Model* m) { m->prep->triangles[0].v[0] = -1; }, "triangle 0 vertex index -1 (3 vertices)"},
        {"a strip index past its run", [&](QV::Model* m) { m->prep->material_groups[0].tri_strip.indices[1] = 7; }, "index 7 of a run of 3 vertices"},
    };
    for (const qvMdlLayout layout : {qvMdlLayout::Records, qvMdlLayout::AsDrawn})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(layout == qvMdlLayout::AsDrawn ? "as drawn" : "records");
            QV::Model* m = MakeCompiledTriangle();
            c.change(m);
            qvSceneWriter out;
            // The writer must accept the bad values and return 0: refusing them is the reader's
            // work, and the test needs the damaged bytes.
            ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true, layout), 0);
            m->Release();
            ::testing::internal::CaptureStderr();
            QV::Model* back = Read(out.bytes, "MODELS\\Broken");
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(IsBox(back));
            EXPECT_EQ(qv_GetLastError(), 30);
            EXPECT_NE(said.find(std::string("model MODELS\\Broken refused: ") + c.said), std::string::npos) << said;
        }
    // The same file unchanged reads, and says nothing.
    for (const qvMdlLayout layout : {qvMdlLayout::Records, qvMdlLayout::AsDrawn}) {
        // The counterpart to the cases above: it shows that the limits do not catch an ordinary
        // model, and that a good read prints nothing.
        QV::Model* m = MakeCompiledTriangle();
        qvSceneWriter out;
        ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true, layout), 0);
        m->Release();
        ::testing::internal::CaptureStderr();
        QV::Model* back = Read(out.bytes, "MODELS\\Whole");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(back && back->prep);
        EXPECT_FALSE(IsBox(back));
    }
}

// ---- the loader ---------------------------------------------------------------------------------

class MdlLoad : public MdlFile {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root = std::filesystem::temp_directory_path() / ("mdl_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "Props");
        std::filesystem::create_directories(root / "Other");
        ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#MODEL"), 0);
        QV::Model* m = qv_FormMesh_Cube("Crate", 1.0f);
        qvSceneWriter out;
        ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true), 0);
        // The same bytes go under two folders: equal names, different paths. Each stream closes at
        // the end of its pass, so both files are complete before a test loads them.
        for (const char* path : {"Props/Crate.MDL", "Other/Crate.MDL"}) {
            std::ofstream file(root / path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(out.bytes.data()), long(out.bytes.size()));
        }
        m->Release();
    }
    // This replaces the base version without calling it, so the models are freed here as well. The
    // mount is taken away before the folder behind it is deleted.
    void TearDown() override
    {
        qv_Model_FreeAll();
        qv_FileSystem_UnmountFolder(root.string());
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(MdlLoad, SameNameAndPathShareOneModel)
{
    QV::Model* a = qv_Model_Load("Props\\Crate");
    ASSERT_TRUE(a && !IsBox(a));
    EXPECT_STREQ(a->name, "Crate");
    // The count is taken relative to this value, so the test does not depend on how many
    // references a first load leaves.
    const int count = a->RefCount();
    // Other case, same file: the loader returns the model it already has and adds one reference.
    QV::Model* b = qv_Model_Load("props\\CRATE");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount(), count + 1);
    QV::Model* other = qv_Model_Load("Other\\Crate");
    ASSERT_TRUE(other);
    EXPECT_NE(other, a);
    // From here on the loaded model may not be handed out again, so the same path must give a new
    // one. It may not be the other folder's Crate either, although the name is equal.
    a->flags |= QV_MODEL_NEVER_SHARED;
    QV::Model* fresh = qv_Model_Load("Props\\Crate");
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, other);
    // A missing file gives null and error 20, not the Box, which is kept for files that are found
    // but cannot be read.
    qv_SetLastError(0);
    EXPECT_EQ(qv_Model_Load("Props\\Missing"), nullptr);
    EXPECT_EQ(qv_GetLastError(), 20);
}

// Global because the hook is a plain function without a context argument, so it has nowhere else
// to leave what it saw.
std::string g_folderDuringRead;
bool NoteFolder(const char*)
{
    qv_FileSystem_GetVariable("CURRENT_MDL_FOLDER", g_folderDuringRead);
    return true;
}

TEST_F(MdlLoad, ModelFolderIsSetDuringTheReadOnly)
{
    // A material beside the model: its look-up runs inside the read and sees the folder variable.
    std::ofstream(root / "Props" / "Skin.MT2") << "x";
    QV::Model* m = MakeCompiledTriangle();
    // The name refers to the model's own folder through a variable, which has a value only while a
    // model file is being read.
    auto* skin = new QV::Material("[CURRENT_MDL_FOLDER]\\Skin");
    m->prep->material_groups[0].material = skin;
    qvSceneWriter out;
    ASSERT_EQ(qv_Model_WriteMDL(out, m, false, true), 0);
    // As the group holds the pointer without a reference, it is cleared before the material is
    // released.
    m->prep->material_groups[0].material = nullptr;
    skin->Release();
    {
        // The inner block closes the file, and so flushes it, before the load below opens it.
        std::ofstream file(root / "Props" / "Tri.MDL", std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.bytes.data()), long(out.bytes.size()));
    }
    qv_Material_SetLookupHook(NoteFolder);
    g_folderDuringRead.clear();
    QV::Model* loaded = qv_Model_Load("Props\\Tri");
    // Taken off before the first assertion, which may leave the test early and would otherwise
    // keep the hook in place for later tests.
    qv_Material_SetLookupHook(nullptr);
    ASSERT_TRUE(loaded && !IsBox(loaded));
    EXPECT_EQ(g_folderDuringRead, "#MODEL:Props");
    // A value that the look-up has to overwrite; had the call left the string alone, "unchanged"
    // would show it.
    std::string after = "unchanged";
    qv_FileSystem_GetVariable("CURRENT_MDL_FOLDER", after);
    EXPECT_EQ(after, "");
}

TEST_F(MdlLoad, LumpModelsSaveIntoTheOutputFolder)
{
    QV::Lump* lump = qv_Lump_New("Holder");
    EXPECT_EQ(qv_Lump_SaveModel(lump, 0x10000), 30); // no model carried
    // The file takes its name from the model, "Saved", and not from the lump, "Holder", as the
    // load below shows.
    lump->object = qv_FormMesh_Cube("Saved", 1.0f);
    qv_Model_SetOutputFolder((root / "Props").c_str());
    ASSERT_EQ(qv_Lump_SaveModel(lump, 0x10001), 0);
    // The output folder is global, so it is reset here and later saves do not go to this test's
    // temporary folder.
    qv_Model_SetOutputFolder("");
    QV::Model* back = qv_Model_Load("Props\\Saved");
    ASSERT_TRUE(back && !IsBox(back));
    // Six faces of two triangles each.
    EXPECT_EQ(back->prep->triangleCount(), 12);
    qv_Lump_Destroy(lump);
}

} // namespace
