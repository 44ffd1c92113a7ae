// The older model-file versions, one fixture each, built byte by byte here: where each keeps its
// bounds, colours and groups, the flat format of 0x402 and 0x403, the wrapper, and the limits
// that end a read with the "Box" stand-in.
#include "engine/data/FileSystem.h"
#include "engine/render/Material.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Builds model files of old versions byte by byte, reads them back and checks the resulting model.
// Bytes appends little-endian values and returns itself, so a chain of calls spells out a record
// in file order. Body and Flat make the part after the header, File puts the header in front, and
// Read passes the result to the reader from memory; the last test goes through a mounted folder
// instead. A read may end in a real model, in the one named "Box" or in null, which the tests tell
// apart with IsBox and the last error.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& v3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // Writes exactly width bytes: a shorter string is padded with zeros, a longer one is cut and
    // then has no terminator. An empty string therefore serves as a run of zero bytes.
    Bytes& fixed(const char* s, size_t width)
    {
        for (size_t i = 0; i < width; ++i) u8(i < std::strlen(s) ? uint8_t(s[i]) : 0);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The header of a version: 12 bytes up to 0x506, 16 with the position hash from 0x507 on.
std::vector<uint8_t> File(uint16_t version, uint32_t flags, const Bytes& body)
{
    Bytes f;
    f.u16(0x2345).u16(version);
    if (version > 0x506) f.u32(0xABCD1234);
    f.u32(flags).u32(uint32_t(body.b.size()));
    // The two flat versions carry one more word after the size, so their header is 16 bytes
    // although they have no position hash.
    if (version == 0x402 || version == 0x403) f.u32(0);
    return f.raw(body.b).b;
}

QV::Model* Read(const std::vector<uint8_t>& file)
{
    // The error is cleared first, so a code that a test sees afterwards comes from this read and
    // not from an earlier one.
    qv_SetLastError(0);
    return qv_Model_ReadMDL("Old\\Relic", file.data(), file.size(), 5);
}

// False for null as well, so a failed read that gives no model at all needs its own check.
bool IsBox(const QV::Model* m) { return m && m->name && std::strcmp(m->name, "Box") == 0; }

// A body of 0x503 to 0x509: one triangle over three vertices of the given colour, one group
// whose stored centre is (9, 9, 9) and, from 0x509 on, a stored box of (0..9).
Bytes Body(uint16_t version, uint32_t colour = 0xFF204060u, int faceMaterial = -1)
{
    Bytes b;
    // The face and vertex counts of the geometry section. They must agree with the block at the
    // end of the body, and the caller must also set flag 1 in File when faceMaterial is not
    // negative.
    b.u32(faceMaterial >= 0 ? 1 : 0).u32(faceMaterial >= 0 ? 3 : 0);
    if (version >= 0x506) b.u32(1);
    b.f32(2).v3(0, 0, 0).v3(2, 2, 2).v3(1, 1, 1);
    b.u16(1).fixed("Default", 32);
    b.u32(1);
    // A triangle takes 2 + 12 + 16 = 30 bytes before 0x504 and 2 + 2 + 12 = 16 from then on, so
    // taking the wrong form would shift everything after it.
    if (version < 0x504) b.u16(0).u32(0).u32(1).u32(2).fixed("", 16);
    else b.u16(0).u16(0).u32(0).u32(1).u32(2);
    b.u32(3);
    // The vertices lie at (0,0,0), (2,1,0) and (4,2,0). Their box differs from both the model's
    // stored box and the group's stored values, so a test can tell which source a bound came from.
    for (int i = 0; i < 3; ++i) b.v3(float(2 * i), float(i), 0).v3(0, 0, 1).f32(0).f32(0).f32(0).f32(0).u32(colour);
    b.u16(1).v3(9, 9, 9);
    if (version >= 0x509) b.f32(9).v3(0, 0, 0).v3(9, 9, 9);
    b.u32(0).u32(0).u32(0).u32(0).u32(3).u32(3).u32(0).u32(1).u32(2);
    if (faceMaterial >= 0) { // a geometry section: three vertices, one face
        b.u32(0);
        if (version <= 0x508) b.u32(0);
        for (int i = 0; i < 3; ++i) b.v3(float(2 * i), float(i), 0).u32(1);
        b.f32(0).v3(0, 0, 1).v3(0, 0, 1).v3(0, 0, 1).v3(0, 0, 1).u32(uint32_t(faceMaterial)).u32(1);
        b.u32(0).u32(1).u32(2).u32(0xFF808080u).u32(0xFF808080u).u32(0xFF808080u);
        for (int k = 0; k < 12; ++k) b.f32(0);
        if (version >= 0x505) b.u8(0);
        if (version >= 0x508) b.u32(0);
        b.u32(0).u32(3).u32(0).u32(1).u32(2); // faceOfTriangle, then the render-vertex list
    }
    return b;
}

class MdlLegacy : public ::testing::Test {
protected:
    // Frees the models of each test here, so a test may read several and return early from a
    // failed ASSERT without freeing them itself.
    void TearDown() override { qv_Model_FreeAll(); }
};

TEST_F(MdlLegacy, VersionsKeepTheirBoundsColoursAndGroups)
{
    struct Case {
        uint16_t version;
        // Before 0x507 each colour channel is halved and alpha is forced to FF: 80FF8040 becomes
        // FF7F4020, as FF, 80 and 40 halve to 7F, 40 and 20. From 0x507 on the colour arrives as
        // stored.
        uint32_t stored, read; // render colour
        uint32_t fileStamp;
    } cases[] = {
        {0x503, 0x80FF8040u, 0xFF7F4020u, 0},
        {0x504, 0x80FF8040u, 0xFF7F4020u, 0},
        {0x505, 0x80FF8040u, 0xFF7F4020u, 0},
        {0x506, 0x80FF8040u, 0xFF7F4020u, 0},
        {0x507, 0x80FF8040u, 0x80FF8040u, 0xABCD1234},
        {0x508, 0x80FF8040u, 0x80FF8040u, 0xABCD1234},
        {0x509, 0x80FF8040u, 0x80FF8040u, 0xABCD1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        QV::Model* m = Read(File(c.version, 0, Body(c.version, c.stored)));
        ASSERT_TRUE(m && m->prep && !IsBox(m)) << qv_GetLastError();
        EXPECT_STREQ(m->name, "Relic");
        EXPECT_EQ(m->boxMax.y, 2.0f); // bounds after the counts, with or without the word before them
        // This also guards the word that 0x506 adds: were it not skipped, the radius would be
        // taken from the integer 1 and not from the float 2.
        EXPECT_EQ(m->radius, 2.0f);
        EXPECT_EQ(m->fileStamp, c.fileStamp);
        qvModelVertexWords w;
        qv_Model_GetVertex(m, 1, w);
        EXPECT_EQ(uint32_t(w.colour), c.read);
        EXPECT_EQ(w.position.x, 2.0f);
        ASSERT_EQ(m->prep->triangleCount(), 1);
        EXPECT_EQ(m->prep->triangles[0].v[2], 2);
        const qvModelGroup& g = m->prep->material_groups[0];
        // The vertices span 0..4 in x and 0..2 in y, so the centre is (2, 1) and the radius is
        // half the diagonal, sqrt(2*2 + 1*1). The stored centre of 9 must not show through.
        if (c.version < 0x509) { // recomputed from the positions the indices reach
            EXPECT_EQ(g.boxMin.x, 0.0f);
            EXPECT_EQ(g.boxMax.x, 4.0f);
            EXPECT_EQ(g.centre.x, 2.0f);
            EXPECT_EQ(g.centre.y, 1.0f);
            EXPECT_FLOAT_EQ(g.radius, std::sqrt(5.0f));
        } else {
            EXPECT_EQ(g.centre.x, 9.0f);
            EXPECT_EQ(g.radius, 9.0f);
        }
    }
}

TEST_F(MdlLegacy, GeometryIsKeptBefore0509AndItsColoursHalvedBefore0507)
{
    for (uint16_t version : {uint16_t(0x505), uint16_t(0x507), uint16_t(0x508)}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        QV::Model* m = Read(File(version, 1, Body(version, 0xFF204060u, 0)));
        ASSERT_TRUE(m && m->geometry && !IsBox(m)) << qv_GetLastError();
        EXPECT_EQ(m->geometry->faceCount, 1);
        EXPECT_EQ(m->geometry->faces[0].corner[2], 2);
        // The face colours are stored as FF808080, and 80 halves to 40 for 0x505 while the two
        // later versions keep it.
        EXPECT_EQ(m->geometry->faces[0].colour[1], version < 0x507 ? 0xFF404040u : 0xFF808080u);
        EXPECT_EQ(m->geometry->vertices[2].renderVertices[0], 2);
    }
    // 0x509 walks the faces for their materials only
    QV::Model* kept = Read(File(0x509, 1, Body(0x509, 0xFF204060u, 0)));
    ASSERT_TRUE(kept && !IsBox(kept));
    EXPECT_EQ(kept->geometry, nullptr);
    // Material 1024 ends the read in 0x509 even though the geometry is not kept, which shows that
    // the faces are still checked. The same number passes in 0x508.
    EXPECT_TRUE(IsBox(Read(File(0x509, 1, Body(0x509, 0xFF204060u, 1024)))));
    EXPECT_FALSE(IsBox(Read(File(0x508, 1, Body(0x508, 0xFF204060u, 1024)))));
}

TEST_F(MdlLegacy, OldestBodiesHoldBoundsAndTriangles)
{
    Bytes bounds;
    // The last vector, (7, 7, 7), is a decoy: the centre must come from the box, so z is (-3 + 5)
    // / 2 = 1.
    bounds.u32(0).u32(0).f32(3).v3(-1, -2, -3).v3(1, 2, 5).v3(7, 7, 7);
    QV::Model* m = Read(File(0x501, 0, bounds));
    ASSERT_TRUE(m && !IsBox(m));
    EXPECT_EQ(m->prep, nullptr);
    EXPECT_EQ(m->radius, 3.0f);
    EXPECT_EQ(m->centre.z, 1.0f);

    Bytes b502 = bounds;
    b502.u16(1).fixed("Wood", 32).u32(2);
    // Two records of 30 bytes, in the same form as in 0x503. Their indices reach 4 although the
    // body holds no vertices, and they must be kept as read.
    b502.u16(5000).u32(0).u32(1).u32(2).fixed("", 16).u16(1).u32(2).u32(3).u32(4).fixed("", 16);
    QV::Model* t = Read(File(0x502, 0, b502));
    ASSERT_TRUE(t && t->prep && !IsBox(t));
    ASSERT_EQ(t->prep->triangleCount(), 2);
    EXPECT_EQ(t->prep->triangles[0].group, 0); // 4096 and above become 0
    EXPECT_EQ(t->prep->triangles[1].group, 1);
    EXPECT_EQ(t->prep->triangles[1].v[2], 4);
    EXPECT_EQ(t->prep->vertexCount, 0);
}

// A flat mesh: a square of two faces over four vertices.
Bytes Flat(bool second, uint16_t materials)
{
    Bytes b;
    b.u16(4).u16(2).u16(materials).u32(0).u32(0);
    const float p[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        // A vertex takes 36 bytes, or 44 with the second uv pair that only 0x403 has.
        b.v3(p[i][0], p[i][1], 0).fixed("", 12).f32(p[i][0]).f32(p[i][1]);
        if (second) b.f32(0.5f).f32(0.5f);
        b.u32(0);
    }
    b.u16(0).u16(1).u16(2).fixed("", 12).u16(0);
    b.u16(0).u16(2).u16(3).fixed("", 12).u16(0);
    // Each material name fills 17 bytes, and the number of names must match the count written at
    // the start.
    for (int i = 0; i < materials; ++i) b.fixed("Stone", 17);
    return b;
}

TEST_F(MdlLegacy, FlatMeshesAreCompiledWithWhiteCornersThenHalved)
{
    for (bool second : {false, true}) {
        QV::Model* m = Read(File(second ? 0x403 : 0x402, 0, Flat(second, 1)));
        // Geometry is expected here although the header flags are 0, unlike in the later versions,
        // where the tests set flag 1 for it.
        ASSERT_TRUE(m && m->geometry && m->prep && !IsBox(m)) << qv_GetLastError();
        EXPECT_EQ(m->geometry->faceCount, 2);
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k) {
                // The second uv pair of 0x403 is stored as 0.5, 0.5 but must be dropped, so both
                // versions give zeros here.
                EXPECT_EQ(m->geometry->faces[f].uv[k][2], 0.0f);
                EXPECT_EQ(m->geometry->faces[f].uv[k][3], 0.0f);
                EXPECT_EQ(m->geometry->faces[f].colour[k], 0xFF7F7F7Fu); // after the post-step
            }
        qvModelVertexWords w;
        qv_Model_GetVertex(m, 0, w);
        EXPECT_EQ(uint32_t(w.colour), 0xFFFFFFFFu); // built before it
        EXPECT_EQ(m->prep->triangleCount(), 2);
    }
    // 1024 materials are the most a flat mesh may have; one more gives the "Box" model and error
    // 30.
    EXPECT_TRUE(IsBox(Read(File(0x402, 0, Flat(false, 1025)))));
    EXPECT_EQ(qv_GetLastError(), 30);
    EXPECT_FALSE(IsBox(Read(File(0x402, 0, Flat(false, 1024)))));
}

TEST_F(MdlLegacy, WrapperNeedsSubVersionOne)
{
    for (uint16_t sub : {uint16_t(1), uint16_t(2)}) {
        Bytes f;
        // The wrapper's own 8 bytes replace the usual header: the body follows at once, with
        // neither flags nor a size.
        f.u16(0x1234).u16(0x505).u16(0).u16(sub).raw(Body(0x505).b);
        QV::Model* m = Read(f.b);
        if (sub == 1) {
            ASSERT_TRUE(m && m->prep && !IsBox(m)) << qv_GetLastError();
            EXPECT_EQ(m->boxMax.x, 2.0f);
        } else {
            // An unknown sub-version gives null with error 53, not the "Box" model that a crossed
            // limit gives.
            EXPECT_EQ(m, nullptr);
            EXPECT_EQ(qv_GetLastError(), 53);
        }
    }
}

// The hook is a plain function and cannot hold state, so it leaves the name here. Each call
// overwrites the last, and the test sees only the final lookup.
std::string g_lookedUp;
bool NoteLookup(const char* name)
{
    g_lookedUp = name;
    return true;
}

TEST_F(MdlLegacy, Version0502NamesItsMaterialFilesBesideTheModel)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("mdl_old_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Props");
    ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#MODEL"), 0);
    std::ofstream(root / "Props" / "Wood.MTL") << "x";
    Bytes b;
    b.u32(0).u32(0).f32(3).v3(-1, -2, -3).v3(1, 2, 5).v3(7, 7, 7).u16(1).fixed("Wood", 32).u32(0);
    {
        const std::vector<uint8_t> file = File(0x502, 0, b);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the model is loaded.
        std::ofstream(root / "Props" / "Old.MDL", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    }
    qv_Material_SetLookupHook(NoteLookup);
    g_lookedUp.clear();
    QV::Model* m = qv_Model_Load("Props\\Old");
    // Removed before the checks, so that no later test calls the hook.
    qv_Material_SetLookupHook(nullptr);
    EXPECT_TRUE(m && !IsBox(m));
    EXPECT_NE(g_lookedUp.find("Props"), std::string::npos) << g_lookedUp;
    EXPECT_NE(g_lookedUp.find("Wood"), std::string::npos) << g_lookedUp;
    qv_FileSystem_UnmountFolder(root.string());
    std::filesystem::remove_all(root);
}

} // namespace
