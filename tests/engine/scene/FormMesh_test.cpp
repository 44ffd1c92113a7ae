// Debug meshes of collision forms: the box and cube, the welded sphere, the capsule's triangle
// records, the poly-line node, the half texel, subdivision errors and the lump makers.
#include "engine/scene/FormMesh.h"

#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {
// The reference points into the model's own geometry, so it must not be used after the model's
// Release. The index is not checked.
const qvV3& Vertex(const QV::Model* m, int i) { return m->geometry->vertices[i].position; }
// Corners come back in stored order, so comparing tuples checks the winding and the starting
// corner as well as which vertices are used.
std::tuple<int, int, int> Tri(const QV::Model* m, int f)
{
    const qvModelFace& face = m->geometry->faces[f];
    return {face.corner[0], face.corner[1], face.corner[2]};
}
} // namespace

TEST(FormMesh, BoxAndCube)
{
    const float box[6] = {0, 0, 0, 1, 2, 3};
    QV::Model* m = qv_FormMesh_Box("b", box);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->geometry->vertexCount, 8);
    EXPECT_EQ(m->geometry->faceCount, 12);
    // The six floats are the minimum corner, then the maximum: vertex 6 is the maximum (1, 2, 3)
    // and vertex 0 the minimum.
    EXPECT_EQ(Vertex(m, 6).x, 1);
    EXPECT_EQ(Vertex(m, 6).y, 2);
    EXPECT_EQ(Vertex(m, 6).z, 3);
    EXPECT_EQ(Vertex(m, 0).x, 0);
    EXPECT_EQ(Tri(m, 0), std::make_tuple(0, 2, 1));
    EXPECT_EQ(Tri(m, 11), std::make_tuple(3, 7, 6));
    // Both references look into the model's geometry, so they are read before the Release below.
    const qvModelFace& even = m->geometry->faces[2];
    const qvModelFace& odd = m->geometry->faces[3];
    EXPECT_EQ(even.uv[1][0], 1);
    EXPECT_EQ(even.uv[2][3], 5);
    EXPECT_EQ(odd.uv[1][1], 0);
    EXPECT_EQ(odd.uv[1][2], 5);
    EXPECT_STREQ(m->name, "b");
    ASSERT_NE(m->prep, nullptr); // compiled
    m->Release();

    QV::Model* cube = qv_FormMesh_Cube("Box", 1.0f);
    // The size is the full edge length, centred on the origin: 1 gives corners at -0.5 and 0.5.
    EXPECT_EQ(Vertex(cube, 0).x, -0.5f);
    EXPECT_EQ(Vertex(cube, 6).z, 0.5f);
    EXPECT_STREQ(cube->name, "Box");
    cube->Release();
}

TEST(FormMesh, SphereIsWeldedAndRound)
{
    QV::Model* m = qv_FormMesh_Sphere(2);
    ASSERT_NE(m, nullptr);
    // A closed triangle mesh has 2V - 4 faces: 2 * 102 - 4 = 200. Duplicate vertices left along
    // the seam or at the poles would break this count.
    EXPECT_EQ(m->geometry->vertexCount, 102);
    EXPECT_EQ(m->geometry->faceCount, 200);
    for (int v = 0; v < m->geometry->vertexCount; ++v) {
        const qvV3& p = Vertex(m, v);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.0f, 1e-5f);
    }
    for (int f = 0; f < m->geometry->faceCount; ++f) {
        const qvModelFace& face = m->geometry->faces[f];
        EXPECT_EQ(face.faceFlags, 1);
        // At a pole u has no value of its own (the arc tangent of 0 over 0): its triangles
        // keep the pairwise seam repair's result, which may span more.
        bool pole = false;
        for (int k = 0; k < 3; ++k) {
            const qvV3& p = Vertex(m, face.corner[k]);
            // The test is exact, so it relies on pole vertices having x and z of exactly 0, with
            // no rounding residue.
            pole |= p.x == 0 && p.z == 0;
        }
        // Triangles touching a pole skip u (0) but still have v (1) checked.
        for (int coord = pole ? 1 : 0; coord < 2; ++coord) {
            const float a = face.uv[0][coord], b = face.uv[1][coord], c = face.uv[2][coord];
            EXPECT_LE(std::fmax(a, std::fmax(b, c)) - std::fmin(a, std::fmin(b, c)), 0.5f) << f;
        }
    }
    m->Release();
}

TEST(FormMesh, CapsuleRecords)
{
    QV::Model* m = qv_FormMesh_Capsule(1, 3, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->geometry->vertexCount, 306);
    EXPECT_EQ(m->geometry->faceCount, 288);
    EXPECT_STREQ(m->name, "tic_tac");
    EXPECT_EQ(Tri(m, 0), std::make_tuple(9, 1, 10));
    // The second set of 153 vertices starts at index 153: 157 is 153 + 4 and 166 is 153 + 13.
    EXPECT_EQ(Tri(m, 7), std::make_tuple(157, 166, 4));
    // These are face 0's corners moved up by 153, with the last two swapped, so the winding is
    // reversed.
    EXPECT_EQ(Tri(m, 9), std::make_tuple(162, 163, 154));
    // The last 32 records name vertex 0 three times and cover no area, yet faceCount includes
    // them: 256 + 32 = 288.
    for (int f = 256; f < 288; ++f) EXPECT_EQ(Tri(m, f), std::make_tuple(0, 0, 0)) << f;
    float lo = 1e9f, hi = -1e9f;
    for (int v = 0; v < 306; ++v) {
        lo = std::fmin(lo, Vertex(m, v).x);
        hi = std::fmax(hi, Vertex(m, v).x);
    }
    // With radius 1 and length 3 the caps are centred at x = 0 and x = 3, so the ends lie at 0 - 1
    // and 3 + 1.
    EXPECT_NEAR(lo, -1, 1e-6f);
    EXPECT_NEAR(hi, 4, 1e-6f);
    EXPECT_EQ(m->geometry->faces[0].uv[1][0], 1.0f / 32); // vertex 1: parallel 1
    m->Release();
}

TEST(FormMesh, NodeHalfTexelAndSubdivision)
{
    QV::Model* node = qv_FormMesh_PolyLineNode(1, 2, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Vertex(node, 0).y, 2);
    EXPECT_NEAR(Vertex(node, 1).x, 0, 1e-6f);
    EXPECT_NEAR(Vertex(node, 1).z, 1, 1e-6f);
    EXPECT_EQ(Tri(node, 0), std::make_tuple(0, 2, 1));
    // Faces 0 and 10 share the edge between vertices 1 and 2 and run along it in opposite
    // directions, which keeps their winding consistent.
    EXPECT_EQ(Tri(node, 10), std::make_tuple(22, 1, 2));
    EXPECT_EQ(node->geometry->faces[0].faceFlags, 1);
    EXPECT_EQ(node->geometry->faces[10].faceFlags, 2);
    EXPECT_FLOAT_EQ(node->geometry->faces[0].uv[0][1], 0.001953125f);
    node->Release();

    qvModelMaterialHooks hooks;
    // The hook only tests the pointer for null, so the made-up address 1 can stand for a material.
    hooks.firstLayerSize = [](const QV::Material* m) { return m ? 256 : 0; };
    qv_Model_SetMaterialHooks(hooks);
    EXPECT_EQ(qv_FormMesh_HalfTexel(reinterpret_cast<QV::Material*>(1)), 0.001953125f);
    // The hook reports size 0 here, yet the result is still 0.5 / 256, the same as for a 256 texel
    // layer.
    EXPECT_EQ(qv_FormMesh_HalfTexel(nullptr), 0.001953125f);
    // The hooks outlive this test unless cleared, and later tests would then see the fake size.
    qv_Model_SetMaterialHooks({});

    EXPECT_EQ(qv_FormMesh_Subdivide(1, nullptr), 72);
    QV::Model* bare = qv_Model_Create(0, 0);
    EXPECT_EQ(qv_FormMesh_Subdivide(1, bare), 76);
    bare->Release();
    const float box[6] = {0, 0, 0, 1, 1, 1};
    QV::Model* m = qv_FormMesh_Box("b", box);
    // Zero passes succeed and change nothing, so the same box can serve for the single pass below.
    EXPECT_EQ(qv_FormMesh_Subdivide(0, m), 0);
    EXPECT_EQ(m->geometry->faceCount, 12);
    EXPECT_EQ(qv_FormMesh_Subdivide(1, m), 0);
    // One pass splits each triangle into four: 12 * 4 = 48. Neighbours share their midpoints, so
    // 18 vertices are added, not 36.
    EXPECT_EQ(m->geometry->faceCount, 48);
    EXPECT_EQ(m->geometry->vertexCount, 26); // 8 corners, 12 edge midpoints, 6 face diagonals
    m->Release();
}

TEST(FormMesh, LumpMakers)
{
    struct Case {
        QV::Lump* lump;
        const char* name;
    } cases[] = {
        {qv_FormLump_Sphere(1), "sphere"},
        {qv_FormLump_HalfSpace(5, 5), "half_space"},
        {qv_FormLump_Capsule(1, 0, 2), "Tic Tac"},
        {qv_FormLump_Diamond(1, 2, 1, nullptr), "PolyLineDiamond"},
        {qv_FormLump_PolyLineNode(1, 2, nullptr), "PolyLineNode"},
    };
    for (const Case& k : cases) {
        ASSERT_NE(k.lump, nullptr) << k.name;
        EXPECT_STREQ(k.lump->name, k.name);
        ASSERT_NE(k.lump->object, nullptr);
        // The count excludes the first holder, so 0 means that the maker has given up its own
        // reference and the lump's remains.
        EXPECT_EQ(k.lump->object->RefCount(), 0) << "the lump holds the only reference";
        EXPECT_TRUE(k.lump->flags & LUMP_ACTIVE);
        qv_Lump_Destroy(k.lump);
    }
}
